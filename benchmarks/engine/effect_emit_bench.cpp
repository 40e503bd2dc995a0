// An emitter of a box on one effect worker: 4,096 billboard particles spawned through
// Emit, each through a spawn link with a count expression and a velocity (a point shape:
// the shapes' sampling has its own benchmark) into a kind-0 unit
// whose initialisers start the frame animation, place the particle and give it its
// velocity (target 0.4 ms). The unit keeps its block: the steady emission allocates
// nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/emit/effect_emit_validator.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace {

// SEmitBench writes a unit, a spawn link and an emitter into one byte image, copies it into its
// own heap, validates it, and initialises and resets the records. Each iteration empties the unit
// with the clock paused, then asks the emitter for 4,096 particles in a single call. After the
// loop the benchmark checks that the unit holds exactly that many and that the heap is as full as
// before.
constexpr size_t kEmitRegionSize = 8 << 20;
constexpr uint32_t kEmitParticles = 4096;

struct SEmitBench {
  SEmitBench() : pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, kEmitRegionSize)) {
    heap.Initialize(pRegion, kEmitRegionSize, 4, 4, 16);
    std::vector<uint8_t> bytes;
    tools::CEffectEmitWriter w(&bytes);
    tools::SEffectUnitSpec spec;
    spec.dwCapacityA = 64;
    spec.dwCapacityB = 64;
    spec.dwParticleSize = 160;
    spec.attributes = {{6, 96}, {10, 112}};
    spec.ops = {{0, 0}, {1, 0}, {2, 2}};
    spec.dwFrames = 4;
    // The records are written from the inside out: the link needs the unit's position and the
    // emitter needs the link's. Positions are kept as offsets, because the vector may move its
    // bytes as it grows.
    const size_t nUnit = tools::WriteEffectUnit(&bytes, spec).nUnitAt;
    const size_t nLink = w.SpawnLink({}, nUnit);
    {
      tools::CEffectExpressionWriter e(&bytes);
      const size_t nStream = e.ExpressionBlockHead();
      // The count expression is the constant 1, so each unit of the emitted amount gives one
      // particle: 4096 × 1 = 4096, the number checked after the loop.
      e.Immediate(1.0f);
      w.PointExpression(nLink + tools::kEffectSpawnLinkWriterCountAt, nStream);
    }
    tools::CEffectElementWriter elements(&bytes);
    const tools::EffectMatrix velocity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    w.PointLink(nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt, elements.Shape(10, std::vector<float>{}, velocity));
    const size_t nShape = elements.Shape(1, std::vector<float>{2, 1, 2});
    const std::vector<size_t> links = {nLink};
    const size_t nEmitter = w.Emitter({.dwFlags = zeb2::kEffectEmitterEnabled}, nShape, links, {});
    w.Finish();
    pImage = static_cast<uint8_t*>(heap.Alloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), pImage);
    // The offsets become pointers only now, into the heap copy, which stays in place for the life
    // of the bench.
    pUnit = pImage + nUnit;
    pLink = pImage + nLink;
    pEmitter = pImage + nEmitter;
    const zeb2::S_EFFECT_ELEMENT_DATA data{pImage, pImage + bytes.size()};
    const uint8_t* const units[] = {pUnit};
    const uint8_t* const linkList[] = {pLink};
    // The chain stops at the first failure, so the unit is initialised only after all three
    // records have passed. The link is checked against the list of units, and the emitter against
    // the list of links.
    bValid = zeb2::ValidateEffectUnit(pUnit, data) && zeb2::ValidateEffectSpawnLink(pLink, data, units) &&
             zeb2::ValidateEffectEmitter(pEmitter, data, linkList) && zeb2::EffectUnitInitialise(pUnit, &heap);
    if (!bValid) return;
    zeb2::EffectUnitReset(pUnit);
    zeb2::EffectSpawnLinkClearRunWords(pLink);
    zeb2::EffectSpawnLinkReset(pLink);
    zeb2::EffectEmitterClearRunWords(pEmitter);
    zeb2::EffectEmitterReset(pEmitter);
  }
  // The unit's pools go back while the heap is still attached, and the region is freed last. The
  // image is not freed separately: it goes with the region.
  ~SEmitBench() {
    if (pUnit) zeb2::EffectUnitReleasePools(pUnit);
    heap.Detach();
    plat::GlobalFree(pRegion);
  }
  void* pRegion;
  zeb2::CMemoryAllocator heap;
  uint8_t* pImage = nullptr;
  uint8_t* pUnit = nullptr;
  uint8_t* pLink = nullptr;
  uint8_t* pEmitter = nullptr;
  bool bValid = false;
};

void BM_EffectEmit4096Billboards(benchmark::State& state) {
  SEmitBench bench;
  if (!bench.bValid) {
    state.SkipWithError("no emitter");
    return;
  }
  // Taken after the constructor, so the image and what initialising the unit took do not count.
  // The first emission does count.
  const uint32_t dwUsed = bench.heap.GetUsedSize();
  for (auto _ : state) {
    state.PauseTiming();
    // Without this reset the particles of earlier passes could still be in the unit, and the count
    // check expects those of one emission.
    zeb2::EffectUnitReset(bench.pUnit);
    state.ResumeTiming();
    zeb2::EffectEmitterEmit(bench.pEmitter, static_cast<float>(kEmitParticles), 0.0f);
  }
  uint32_t dwCount = 0;
  zeb2::EffectUnitCountParticles(bench.pUnit, &dwCount, nullptr);
  if (dwCount != kEmitParticles) state.SkipWithError("not every particle was spawned");
  if (bench.heap.GetUsedSize() != dwUsed) state.SkipWithError("a steady emission allocated");
  state.SetItemsProcessed(int64_t(state.iterations()) * kEmitParticles);
}
BENCHMARK(BM_EffectEmit4096Billboards)->Unit(benchmark::kMicrosecond);

}  // namespace
