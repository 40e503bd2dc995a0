// Effect units of kind 0 on one effect worker: the update of 4,096 particles with a
// frame animation and two curve tracks (target 50 ns a particle), and the cull with
// registration (target 30 ns a particle). Once the unit holds its block, the steady
// frames allocate nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchmarks/engine/effect_bench_engine.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace {

constexpr size_t kUnitRegionSize = 8 << 20;
constexpr uint32_t kUnitParticles = 4096;

// A kind-0 unit of 4,096 particles with two curve tracks, copied into the reservation.
struct SUnitBench {
  // The heap is laid over one block of 8 MiB, and the unit image and whatever EffectUnitInitialise
  // takes both come out of it. Any failure leaves bValid false, which each benchmark tests before
  // it touches the unit.
  SUnitBench() : pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, kUnitRegionSize)) {
    heap.Initialize(pRegion, kUnitRegionSize, 4, 4, 16);
    tools::SEffectUnitSpec spec;
    // 64 x 64 gives the 4,096 of kUnitParticles; change them together, since the item counts take
    // that many particles for granted.
    spec.dwCapacityA = 64;
    spec.dwCapacityB = 64;
    spec.dwParticleSize = 112;
    // The offsets 96 and 100 return as arguments of the two curve tracks below, so both places
    // have to agree.
    spec.attributes = {{30, 96}, {31, 100}};
    spec.dwFrames = 4;
    std::vector<uint8_t> bytes;
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    tools::CEffectElementWriter elements(&bytes);
    tools::SEffectCurveSpec curve;
    curve.afP = {0.0f, 1.0f, 2.0f, 3.0f, 0, 0, 0};
    const size_t nTrack0 = elements.CurveTrack(0, 96, 92, curve);
    const size_t nTrack1 = elements.CurveTrack(1, 100, 92, curve);
    tools::ByteWriter w(&bytes);
    w.AlignTo(4);
    const size_t nTableAt = w.GetSize();
    // Each entry is an offset from its own position, and the second entry sits 4 bytes further on.
    // With the table at 400 and track 1 at 300 it holds 300 - 404 = -104; tracks precede the
    // table, so entries are negative.
    w.WriteI32(static_cast<int32_t>(nTrack0 - nTableAt));
    w.WriteI32(static_cast<int32_t>(nTrack1 - (nTableAt + 4)));
    w.PutU32At(layout.nUnitAt + zeb2::kEffectUnitTrackCountAt, 2);
    // This offset too counts from the field that holds it, so the links still hold once the bytes
    // are copied to another address.
    w.PutI32At(layout.nUnitAt + zeb2::kEffectUnitTrackTableAt,
               static_cast<int32_t>(nTableAt - (layout.nUnitAt + zeb2::kEffectUnitTrackTableAt)));
    pImage = static_cast<uint8_t*>(heap.Alloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), pImage);
    pUnit = pImage + layout.nUnitAt;
    // The order matters: initialisation runs only on an image that has passed validation.
    bValid = zeb2::ValidateEffectUnit(pUnit, {pImage, pImage + bytes.size()}) && zeb2::EffectUnitInitialise(pUnit, &heap);
    if (!bValid) return;
    zeb2::EffectUnitReset(pUnit);
    for (uint32_t i = 0; i < kUnitParticles; ++i) {
      uint8_t* p = zeb2::EffectUnitSpawn(pUnit, zeb2::S_EFFECT_SPAWN_CONTEXT{}, 0.0f);
      if (!p) break;
      zeb2::EffectStoreFloat(p, 36, 1.0f);
      zeb2::EffectStoreFloat(p, 40, 1.0f);
      // Lays the particles out as a 64 x 64 grid with a spacing of 0.1. Particle 200 is column 8,
      // row 3, and gets -2.2 and -2.7.
      zeb2::EffectStoreFloat(p, 64, float(i % 64) * 0.1f - 3.0f);
      zeb2::EffectStoreFloat(p, 68, float(i / 64) * 0.1f - 3.0f);
      zeb2::EffectStoreFloat(p, 72, 0.5f);
      zeb2::EffectStoreFloat(p, 76, 1.0f);
    }
  }
  // The pools go back while the heap still stands, and the region under it is freed last. The
  // image has no free of its own; it goes with the region.
  ~SUnitBench() {
    if (pUnit) zeb2::EffectUnitReleasePools(pUnit);
    heap.Detach();
    plat::GlobalFree(pRegion);
  }
  void* pRegion;
  zeb2::CMemoryAllocator heap;
  uint8_t* pImage = nullptr;
  uint8_t* pUnit = nullptr;
  bool bValid = false;
};

void BM_EffectUnitUpdateKind0(benchmark::State& state) {
  SUnitBench bench;
  if (!bench.bValid) {
    state.SkipWithError("no unit");
    return;
  }
  // Taken after the setup, so only what the updates themselves allocate can change it.
  const uint32_t dwUsed = bench.heap.GetUsedSize();
  for (auto _ : state) zeb2::EffectUnitUpdate(bench.pUnit, 1.0e-6f, false);
  if (bench.heap.GetUsedSize() != dwUsed) state.SkipWithError("a steady update allocated");
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnitParticles);
}
BENCHMARK(BM_EffectUnitUpdateKind0);

void BM_EffectUnitCullAndRegister(benchmark::State& state) {
  SUnitBench bench;
  if (!bench.bValid) {
    state.SkipWithError("no unit");
    return;
  }
  zeb2::S_EFFECT_UNIT_CAMERA camera{};
  // With translation in elements 12 to 14, this keeps x and y, scales z by 0.1 and copies z into
  // w: (1, 2, 0.5, 1) becomes (1, 2, 0.05, 0.5).
  camera.viewProjection = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 1, 0, 0, 0, 0}};
  camera.fScaleX = camera.fScaleY = 1.0f;
  bench::CCountingEffectEngine engine;
  for (auto _ : state) zeb2::EffectUnitSubmitPoint(bench.pUnit, &engine, camera);
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnitParticles);
}
BENCHMARK(BM_EffectUnitCullAndRegister);

}  // namespace
