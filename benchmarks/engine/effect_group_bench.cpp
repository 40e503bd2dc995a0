// Group and strip units on one thread: the build of one ribbon of 16 history points into
// a display-list slot (target 0.5 us), and the update of a group of 64 particles, each
// emitting through two sub-emitters into a kind-0 child unit (target 10 us a step, the
// children's update and the emissions included).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/render/effect_vertex_builder.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_group_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace {

using namespace zeb2;

// Each fixture takes one region of this size and runs its own engine heap inside it, so the image,
// the unit's pools and the loaded effect all have to fit in 8 MiB.
constexpr size_t kGroupRegionSize = 8 << 20;
// The unit's point count, the particle size and the vertex count checked after the build all
// derive from this one value, so change it here only.
constexpr uint16_t kRibbonPoints = 16;

// A ribbon unit of one particle whose ring is full, in the reservation.
struct SRibbonBench {
  // Writes a unit image into a vector, copies it into the heap, prepares it in place, spawns one
  // particle and walks it along a path. A failed step returns early with bValid false, so a caller
  // must test bValid before using pParticle.
  SRibbonBench() : pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, kGroupRegionSize)) {
    heap.Initialize(pRegion, kGroupRegionSize, 4, 4, 16);
    tools::SEffectUnitSpec spec;
    spec.dwKind = 4;
    spec.wPoints = kRibbonPoints;
    spec.fSpacing = 0.02f;
    spec.fLife = 1.0e6f;
    // The particle has to hold its whole point ring, so its size comes from the same function that
    // later bounds the memset.
    spec.dwParticleSize = EffectStripParticleSize(4, kRibbonPoints);
    std::vector<uint8_t> bytes;
    tools::CEffectEmitWriter emit(&bytes);
    // The layout gives byte offsets rather than pointers, because the vector may move its storage
    // while it grows. They become addresses only once the finished image has been copied.
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    tools::SEffectImageSpec image;
    image.units.push_back(layout.nUnitAt);
    tools::FinishEffectImage(&bytes, emit.ImageAt(), image);
    pImage = static_cast<uint8_t*>(heap.Alloc(bytes.size()));
    // The vector dies with the constructor, while the unit is used for the whole benchmark, so the
    // unit lives in this heap copy.
    std::copy(bytes.begin(), bytes.end(), pImage);
    pUnit = pImage + layout.nUnitAt;
    EffectUnitClearRunWords(pUnit);
    // The && lets initialisation run only on a unit that passed validation.
    bValid = ValidateEffectUnit(pUnit, {pImage, pImage + bytes.size()}) && EffectUnitInitialise(pUnit, &heap);
    if (!bValid) return;
    EffectUnitReset(pUnit);
    const S_MATRIX44 m = kIdentity;
    const S_VECTOR4 at{0, 0, 0, 1};
    pParticle = EffectUnitSpawn(pUnit, {nullptr, nullptr, &m, &at, nullptr}, 0.0f);
    bValid = pParticle != nullptr;
    if (!bValid) return;
    // Keeps the first 48 bytes as the spawn left them and zeroes the rest of the particle. It must
    // run before the stores below, since it would wipe any field lying past byte 48.
    std::memset(pParticle + 48, 0, EffectStripParticleSize(4, kRibbonPoints) - 48);
    EffectStoreFloat(pParticle, kEffectStripOpacityAt, 1.0f);
    EffectStoreFloat(pParticle, kEffectStripWidthAt, 0.3f);
    EffectStoreFloat(pParticle, kEffectStripLifeAt, 1.0e6f);
    EffectStoreU32(pParticle, kEffectStripColourAt, 0xFFFFFFFFu);
    // A curved path: the ring fills with points along it.
    for (int i = 1; i <= 60; ++i) {
      // t runs from 0.01 to 0.6 along a helix of radius 1. Each step moves the particle about 0.01
      // * sqrt(17) = 0.041, twice the spacing of 0.02, so 60 steps are ample for 16 points.
      const float t = 0.01f * static_cast<float>(i);
      const S_VECTOR4 to{std::sin(4.0f * t), t, 10.0f + std::cos(4.0f * t), 1.0f};
      std::memcpy(pParticle + kEffectStripPositionAt, &to, sizeof to);
      // The step is given no position, only the particle, so the new position has to be stored
      // first.
      EffectStripHistoryStep(pUnit, pParticle, 0.01f);
    }
  }
  // The pools go first because the unit that owns them lies inside pImage. The heap is detached
  // before its region is given back.
  ~SRibbonBench() {
    if (pUnit && bValid) EffectUnitReleasePools(pUnit);
    if (pImage) heap.Free(pImage);
    heap.Detach();
    plat::GlobalFree(pRegion);
  }
  void* pRegion;
  CMemoryAllocator heap;
  uint8_t* pImage = nullptr;
  uint8_t* pUnit = nullptr;
  uint8_t* pParticle = nullptr;
  bool bValid = false;
};

void BM_StripRibbonBuild(benchmark::State& state) {
  SRibbonBench ribbon;
  bench::SHeadlessDevice device;
  if (!ribbon.bValid || !device.StartDevice()) {
    state.SkipWithError("no ribbon or no device");
    return;
  }
  S_EFFECT_DISPLAY_SLOT slot{};
  // Four records match the limit of 4 passed to Build; the ribbon needs just one.
  std::vector<S_EFFECT_DRAW_RECORD> records(4);
  slot.pVertexStream = device.pDevice->CreateVertexStream(256 * sizeof(S_EFFECT_VERTEX), 1, nullptr);
  slot.pRecords = records.data();
  slot.camera.m_mView = kIdentity;
  slot.camera.m_mProjection = kIdentity;
  slot.camera.m_mViewProjection = kIdentity;
  EffectDrawContextInit(&slot.context);
  EffectDrawContextSetLights(&slot.context, nullptr);
  EffectDrawContextUpdate(&slot.context, slot.camera.m_mView);
  // The lock is held across the whole loop, so the timing covers the build alone and not locking.
  slot.pLocked = static_cast<S_EFFECT_VERTEX*>(slot.pVertexStream->Lock(0, 0, 0));
  // The chain has a single entry, and it points at the item embedded in the particle, not at the
  // particle's start.
  const S_EFFECT_REGISTRATION chain{ribbon.pParticle + kEffectStripItemAt, nullptr, nullptr, 0.5f};
  CEffectVertexBuilder builder;
  for (auto _ : state) {
    builder.Build(&chain, &slot, 4);
    benchmark::DoNotOptimize(slot.pLocked[0].dwColor0);
  }
  // Expects two vertices for each ring point and two more: 2 * 16 + 2 = 34. The record count must
  // still be 1 after many iterations, so a Build that appended to the slot instead of starting it
  // over would fail here.
  if (slot.dwRecordCount != 1 || slot.pRecords[0].GetVertexCount() != 2u * kRibbonPoints + 2u)
    state.SkipWithError("the ribbon was not built whole");
  slot.pVertexStream->Unlock();
  // Unbinds the stream so that the device no longer refers to it when it is released.
  device.pDevice->SetStreamSource(0, nullptr, 0, 0);
  CDX9System::ReleaseResource(slot.pVertexStream);
  device.StopDevice();
}
BENCHMARK(BM_StripRibbonBuild)->Unit(benchmark::kNanosecond);

// A particle effect whose one listed unit is a group of 64 particles; each emits one
// child a second through each of its two sub-emitters; the children live 0.5 s (64 on
// average, born in bursts since the group particles were born together).
struct SGroupBench {
  SGroupBench() : pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, kGroupRegionSize)) {
    heap.Initialize(pRegion, kGroupRegionSize, 4, 4, 16);
    std::vector<uint8_t> b;
    tools::CEffectEmitWriter emit(&b);
    tools::CEffectElementWriter elements(&b);
    tools::SEffectImageSpec spec;
    tools::SEffectUnitSpec child;
    child.dwCapacityA = 1;
    child.dwCapacityB = 256;
    child.dwParticleSize = 128;
    child.fLife = 0.5f;
    child.byLifeFlags = 1;
    child.attributes = {{6, 96}, {26, 112}};
    child.ops = {{0, 0}, {1, 0}, {4, 0}};
    const size_t nChild = tools::WriteEffectUnit(&b, child).nUnitAt;
    // The child goes into the nested list, not the listed units. That leaves the group as listed
    // unit 0, which is the index fetched after loading.
    spec.nestedUnits.push_back(nChild);
    // Gives a spawn link a constant count of 1: the block head marks where the stream starts, the
    // immediate fills it, and the link's count field is pointed at it.
    auto count = [&](size_t nLink) {
      tools::CEffectExpressionWriter e(&b);
      const size_t nStream = e.ExpressionBlockHead();
      e.Immediate(1.0f);
      emit.PointExpression(nLink + tools::kEffectSpawnLinkWriterCountAt, nStream);
    };
    const size_t nChildLink = emit.SpawnLink({}, nChild);
    count(nChildLink);
    tools::SEffectGroupSpec group;
    group.dwCapacityB = 64;
    // One rate per sub-emitter: 64 particles * 2 rates * 1 a second * 0.5 s of life gives the 64
    // children expected on average.
    group.rates = {1.0f, 1.0f};
    group.ops = {{0, 2}};
    const size_t nGroup = tools::WriteEffectGroup(&b, group).nUnitAt;
    spec.units.push_back(nGroup);
    const size_t nPoint = elements.Shape(10, {});
    const size_t links[] = {nChildLink};
    const size_t subs[] = {tools::WriteEffectSubEmitter(&b, nGroup, 1, 0, nPoint, links),
                           tools::WriteEffectSubEmitter(&b, nGroup, 1, 1, nPoint, links)};
    const size_t children[] = {nChild};
    tools::WriteEffectGroupTables(&b, nGroup, subs, links, children, {});
    // A second link lets the effect's own emitter spawn group particles; the first one spawns
    // children.
    const size_t nLink = emit.SpawnLink({}, nGroup);
    count(nLink);
    spec.spawnLinks.push_back(nLink);
    tools::SEffectEmitterSpec emitter;
    const size_t groupLinks[] = {nLink};
    spec.emitters.push_back(emit.Emitter(emitter, elements.Shape(10, {}), groupLinks, {}));
    tools::FinishEffectImage(&b, emit.ImageAt(), spec);
    tools::CEffectDataWriter file;
    file.AddEffect(file.AddContainer(), kEffectKindParticle, {}, b);
    tools::SEffectDataLayout layout;
    bytes = file.Build(&layout);
    // The kind has to be registered before Create can make an effect of it.
    CEffect::RegisterKind(kEffectKindParticle, &CParticleEffect::kKind);
    pEffect = static_cast<CParticleEffect*>(CEffect::Create(kEffectKindParticle, &heap));
    bValid = pEffect && pEffect->Load(bytes.data() + layout.recordAt[0][0] + 4, &heap, nullptr);
    if (!bValid) return;
    pGroup = EffectImageElement(pEffect->GetImage(), kEffectListUnits, 0);
    pEffect->EmitBurst(64.0f);
    uint32_t n = 0;
    EffectUnitCountParticles(pGroup, &n, nullptr);
    // The measurement means something only with the full group alive, so any other count marks the
    // fixture invalid.
    bValid = n == 64;
    // Into the steady state: as many children born as die each step.
    for (int i = 0; i < 120 && bValid; ++i) EffectUnitUpdate(pGroup, 1.0f / 60.0f, true);
  }
  ~SGroupBench() {
    if (pEffect) pEffect->Destroy(kEffectDestroyFree);
    heap.Detach();
    plat::GlobalFree(pRegion);
  }
  void* pRegion;
  CMemoryAllocator heap;
  std::vector<uint8_t> bytes;
  CParticleEffect* pEffect = nullptr;
  uint8_t* pGroup = nullptr;
  bool bValid = false;
};

void BM_GroupUpdate(benchmark::State& state) {
  SGroupBench bench;
  if (!bench.bValid) {
    state.SkipWithError("the group did not load");
    return;
  }
  // Updates the group unit directly instead of stepping the effect, so the effect's own emitter
  // stays out of the measured time.
  for (auto _ : state) EffectUnitUpdate(bench.pGroup, 1.0f / 60.0f, true);
}
BENCHMARK(BM_GroupUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
