// The particle effect on one thread: StepSystem of one effect holding 1,024 live
// particles moved by gravity, drag and a noise force, with two curve tracks and a frame
// animation (target 60 us a step), its SubmitUnits (target 30 us), and the evaluation
// of a vector-source group of three children (target 150 ns).
#include <benchmark/benchmark.h>

#include <vector>

#include "benchmarks/engine/effect_bench_engine.h"
#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_motion_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace {

constexpr size_t kRegionSize = 16 << 20;
// Serves both as the burst size and as the exact live count checked afterwards. The unit's
// capacities, 16 * 64 = 1,024, have to keep up with it.
constexpr uint32_t kSystemParticles = 1024;

struct SParticleBench {
  // Assembles the effect image back to front: the unit first, then the tracks, forces, link and
  // emitter that refer to it by offset. It then loads the image and fills it with one burst;
  // bValid is true only if all of that worked.
  SParticleBench() : pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, kRegionSize)) {
    heap.Initialize(pRegion, kRegionSize, 4, 4, 16);
    std::vector<uint8_t> b;
    tools::CEffectEmitWriter emit(&b);
    tools::CEffectMotionWriter motion(&b);
    tools::CEffectElementWriter elements(&b);
    tools::SEffectImageSpec spec;
    tools::SEffectUnitSpec unit;
    unit.dwCapacityA = 16;
    unit.dwCapacityB = 64;
    unit.dwParticleSize = 256;
    // At 1/60 s a step this life lasts 60 million steps, so the particle count stays constant
    // while StepSystem is measured.
    unit.fLife = 1.0e6f;
    unit.dwFrames = 4;
    unit.attributes = {{6, 96}, {10, 112}, {12, 128}, {27, 192}, {9, 208}, {28, 224}, {3, 228}, {30, 232}, {31, 236}};
    unit.ops = {{0, 0}, {1, 5}, {2, 2}, {5, 1}, {5, 2}};
    const size_t nUnit = tools::WriteEffectUnit(&b, unit).nUnitAt;
    spec.units.push_back(nUnit);
    tools::SEffectCurveSpec curve;
    curve.afP = {0.0f, 1.0f, 2.0f, 3.0f, 0, 0, 0};
    // The offset 232 is the one listed with attribute 30 above, and 236 below is the one listed
    // with attribute 31. Moving either attribute means changing its track too.
    const size_t nTrack0 = elements.CurveTrack(0, 232, 92, curve);
    // Kind 1 runs over the age normalised by the life.
    const size_t nTrack1 = elements.CurveTrack(1, 236, 92, curve, 88);
    tools::ByteWriter w(&b);
    // The table is made of 32-bit words, so the position is aligned before it is recorded as the
    // table's start.
    w.AlignTo(4);
    const size_t nTable = w.GetSize();
    // Each entry holds the distance from its own position to its track, hence the + 4 for the
    // second. The tracks were written earlier, so the distances are negative: with the table at
    // 1200 and the second track at 1100, the entry is 1100 - 1204 = -104.
    w.WriteI32(static_cast<int32_t>(nTrack0 - nTable));
    w.WriteI32(static_cast<int32_t>(nTrack1 - (nTable + 4)));
    // Patches the unit written earlier; the count must equal the number of entries in the table.
    w.PutU32At(nUnit + zeb2::kEffectUnitTrackCountAt, 2);
    motion.Point(nUnit + zeb2::kEffectUnitTrackTableAt, nTable);
    const size_t nGravity = motion.Force(0, {0, -9.8f, 0, 0});
    const size_t nDrag = motion.Force(2);
    const size_t nNoise = motion.NoiseForce(2, 1.0f, 0.5f);
    const size_t forces[] = {nGravity, nDrag, nNoise};
    motion.Point(nUnit + zeb2::kEffectUnitIntegratorAt, motion.ForceIntegrator(forces));
    const size_t nLink = emit.SpawnLink({}, nUnit);
    spec.spawnLinks.push_back(nLink);
    tools::CEffectExpressionWriter e(&b);
    // Three fields of the link each get their own constant expression of 1.
    for (size_t nField : {size_t{36}, size_t{64}, size_t{72}}) {
      const size_t nStream = e.ExpressionBlockHead();
      e.Immediate(1.0f);
      emit.PointExpression(nLink + nField, nStream);
    }
    const size_t nShape = elements.Shape(1, std::vector<float>{1.0f, 1.0f, 1.0f});
    tools::SEffectEmitterSpec emitter;
    const size_t links[] = {nLink};
    spec.emitters.push_back(emit.Emitter(emitter, nShape, links, {}));
    tools::FinishEffectImage(&b, emit.ImageAt(), spec);
    tools::CEffectDataWriter file;
    file.AddEffect(file.AddContainer(), zeb2::kEffectKindParticle, {}, b);
    tools::SEffectDataLayout layout;
    bytes = file.Build(&layout);
    zeb2::CEffect::RegisterKind(zeb2::kEffectKindParticle, &zeb2::CParticleEffect::kKind);
    pEffect = static_cast<zeb2::CParticleEffect*>(zeb2::CEffect::Create(zeb2::kEffectKindParticle, &heap));
    bValid = pEffect && pEffect->Load(bytes.data() + layout.recordAt[0][0] + 4, &heap, nullptr);
    if (!bValid) return;
    pEffect->EmitBurst(static_cast<float>(kSystemParticles));
    uint32_t n = 0, dwBytes = 0;
    pEffect->GetStatistics(&n, &dwBytes);
    bValid = n == kSystemParticles;
    // With the translation in the last row, this gives w = z + 1 and a depth of 0.01 z + 0.1, so a
    // particle at z = 0 has w = 1 and depth 0.1.
    camera.viewProjection = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.01f, 1, 0, 0, 0.1f, 1}};
    camera.fScaleX = camera.fScaleY = 0.1f;
  }
  // The effect was allocated from the heap, so it is destroyed while the heap still stands; the
  // region goes last.
  ~SParticleBench() {
    if (pEffect) pEffect->Destroy(zeb2::kEffectDestroyFree);
    heap.Detach();
    plat::GlobalFree(pRegion);
  }
  void* pRegion;
  zeb2::CMemoryAllocator heap;
  std::vector<uint8_t> bytes;
  zeb2::CParticleEffect* pEffect = nullptr;
  zeb2::S_EFFECT_UNIT_CAMERA camera{};
  bool bValid = false;
};

void BM_ParticleStepSystem(benchmark::State& state) {
  SParticleBench bench;
  if (!bench.bValid) {
    state.SkipWithError("the particle effect did not load");
    return;
  }
  for (auto _ : state) bench.pEffect->StepSystem(1.0f / 60.0f);
}
BENCHMARK(BM_ParticleStepSystem)->Unit(benchmark::kMicrosecond);

void BM_ParticleSubmitUnits(benchmark::State& state) {
  SParticleBench bench;
  if (!bench.bValid) {
    state.SkipWithError("the particle effect did not load");
    return;
  }
  bench::CCountingEffectEngine engine;
  // Nothing steps the effect here, so each iteration submits the particles just as the burst left
  // them.
  for (auto _ : state) bench.pEffect->SubmitUnits(&engine, bench.camera);
}
BENCHMARK(BM_ParticleSubmitUnits)->Unit(benchmark::kMicrosecond);

void BM_EvaluateVectorGroup(benchmark::State& state) {
  std::vector<uint8_t> b;
  tools::CEffectMotionWriter w(&b);
  const size_t nGroup = w.Group(3);
  w.ChildOf(nGroup, 0, w.PointSource({0, 0, 0, 0}, 1.0f, 1.0f));
  w.ChildOf(nGroup, 1, w.Axial(6, {0, 0, 0, 0}, {0, 1, 0, 0}, 1.0f, 1.0f));
  w.ChildOf(nGroup, 2, w.Constant({0, 1, 0, 0}));
  // Taken only after the last child is written, because each write may move the vector's storage.
  uint8_t* pGroup = b.data() + nGroup;
  zeb2::ResetVectorSource(pGroup);
  S_VECTOR4 p{2.0f, 0.5f, 1.0f, 0.0f};
  for (auto _ : state) {
    S_VECTOR4 v;
    zeb2::EvaluateVectorSource(pGroup, &v, p);
    benchmark::DoNotOptimize(v);
    // Shifts the input a little so that no two evaluations in a row see the same point. Floats
    // near 2 lie about 2.4e-7 apart, so the addition is not rounded away.
    p.x += 1.0e-6f;
  }
}
BENCHMARK(BM_EvaluateVectorGroup)->Unit(benchmark::kNanosecond);

}  // namespace
