// The display list and effect objects on the headless device: 4,096 registrations and
// the closing EndRegistration that chains and builds them (budget 0.15 ms); an empty
// frame's BeginFrame with its EndRegistration (budget 5 us for BeginFrame); the time
// step of 64 effect objects of 4 containers (budget 10 us). Each reports the bytes the
// engine's and the device's allocators gained over its run ("allocated"), which must
// stay 0: a steady frame allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/object/effect.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace {

using namespace zeb2;

namespace display_list_bench {

// Each benchmark starts an SListBench, which brings up the device, the effect system and a display
// list, and stops it on the failing path as well as the normal one. The list benchmarks run the
// same cycle of BeginFrame, AddEffect and EndRegistration and differ in which parts run with the
// clock paused. The time-step benchmark takes its allocators from the same fixture. It puts
// CStepEffect in the particle kind's place before it loads its data, and puts the earlier kind
// back once the objects are gone.
constexpr uint32_t kListPrimitives = 4096;

struct SListBench {
  bench::SHeadlessDevice device;
  CEffectSystem* pSystem = nullptr;
  CDX9EffectDisplayList* pList = nullptr;
  std::vector<S_EFFECT_QUAD_PRIM> quads = std::vector<S_EFFECT_QUAD_PRIM>(kListPrimitives);
  std::vector<float> depths = std::vector<float>(kListPrimitives);
  S_CAMERA camera{};

  // Returns at the first step that fails and leaves the later pointers null. Stop checks for that,
  // so it can follow a failed Start.
  bool Start() {
    if (!device.StartDevice()) return false;
    const S_EFFECT_SYSTEM_PARAMETERS params{4096, 0, 0, 0x100000};
    pSystem = CEffectSystem::Create(device.pDevice, &params);
    if (pSystem == nullptr) return false;
    pList = pSystem->CreateDisplayList(kListPrimitives, 2, nullptr);
    if (pList == nullptr) return false;
    camera.m_mView = kIdentity;
    camera.m_mProjection = kIdentity;
    camera.m_mViewProjection = kIdentity;
    camera.m_fNear = 1.0f;
    camera.m_fFar = 1000.0f;
    camera.m_fFieldOfView = 1.0f;
    camera.m_fAspect = 1.0f;
    for (uint32_t i = 0; i < kListPrimitives; ++i) {
      S_EFFECT_QUAD_PRIM& q = quads[i];
      q.shape.head.dwKind = kEffectPrimQuad;
      q.shape.head.wFormat = 1;
      q.shape.dwColor = 0xFF808080u;
      q.shape.fWidth = q.shape.fHeight = 1.0f;
      q.shape.fU1 = q.shape.fV1 = 1.0f;
      // Lays the quads out on a 64 by 64 grid at z = 10: i = 130 lands at (2, 2).
      q.vPosition = {static_cast<float>(i % 64), static_cast<float>(i / 64), 10.0f, 1.0f};
      // The multiplier is odd, so modulo 4096 it maps the 4096 indices to 4096 different steps:
      // the depths arrive shuffled, with no two alike. For i = 1 the step is 2481, a depth of
      // about 0.602. All depths lie from 0.002 to just under 0.992.
      depths[i] = 0.002f + 0.99f * static_cast<float>((i * 2654435761u) % 4096u) / 4096.0f;
    }
    return true;
  }
  // Releases in the reverse order of Start, since the list came from the system and the system was
  // created on the device. The pointers are not cleared, so call it once for each fixture.
  void Stop() {
    if (pList != nullptr) pList->Release();
    if (pSystem != nullptr) pSystem->Release();
    device.StopDevice();
  }
  // Adds up what both allocators hold at this moment, so the difference of two calls is the net
  // growth: a block taken and given back in between does not show. It reads through the device, so
  // call it before Stop.
  uint64_t AllocatedBytes() const {
    return uint64_t{device.pDevice->GetDeviceAllocator()->GetUsedSize()} + CDX9System::GetAllocator()->GetUsedSize();
  }
};

void BM_AddEffect4096AndEndRegistration(benchmark::State& state) {
  SListBench b;
  if (!b.Start()) {
    state.SkipWithError("no device");
    b.Stop();
    return;
  }
  const uint64_t qwBefore = b.AllocatedBytes();
  for (auto _ : state) {
    // BeginFrame opens the frame that the registrations go into. It has its own benchmark, so it
    // stays out of this time.
    state.PauseTiming();
    b.pList->BeginFrame(1, &b.camera, nullptr, nullptr);
    state.ResumeTiming();
    for (uint32_t i = 0; i < kListPrimitives; ++i) b.pList->AddEffect(&b.quads[i], b.depths[i], nullptr);
    b.pSystem->EndRegistration(b.pList);
  }
  state.counters["allocated"] = static_cast<double>(b.AllocatedBytes() - qwBefore);
  state.counters["records"] = b.pList->GetSlot(b.pList->GetCurrentSlotIndex()).dwRecordCount;
  b.Stop();
}
BENCHMARK(BM_AddEffect4096AndEndRegistration)->Unit(benchmark::kMicrosecond);

// The registrations alone, without the chain and the build.
void BM_AddEffect4096(benchmark::State& state) {
  SListBench b;
  if (!b.Start()) {
    state.SkipWithError("no device");
    b.Stop();
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    b.pList->BeginFrame(1, &b.camera, nullptr, nullptr);
    state.ResumeTiming();
    for (uint32_t i = 0; i < kListPrimitives; ++i) b.pList->AddEffect(&b.quads[i], b.depths[i], nullptr);
    state.PauseTiming();
    // Each BeginFrame is still paired with its EndRegistration, so the next pass starts from a
    // closed frame.
    b.pSystem->EndRegistration(b.pList);
    state.ResumeTiming();
  }
  b.Stop();
}
BENCHMARK(BM_AddEffect4096)->Unit(benchmark::kMicrosecond);

void BM_BeginFrameOfAnEmptyFrame(benchmark::State& state) {
  SListBench b;
  if (!b.Start()) {
    state.SkipWithError("no device");
    b.Stop();
    return;
  }
  const uint64_t qwBefore = b.AllocatedBytes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.pList->BeginFrame(1, &b.camera, nullptr, nullptr));
    state.PauseTiming();
    b.pSystem->EndRegistration(b.pList);
    state.ResumeTiming();
  }
  state.counters["allocated"] = static_cast<double>(b.AllocatedBytes() - qwBefore);
  b.Stop();
}
BENCHMARK(BM_BeginFrameOfAnEmptyFrame)->Unit(benchmark::kMicrosecond);

// An effect of the particle kind's place that only counts its steps (the particle
// effect is not part of this measurement).
class CStepEffect final : public CEffect {
 public:
  explicit CStepEffect(uint32_t dwKind) : CEffect(dwKind) {}
  // Builds the effect in memory the caller provides, which has to hold sizeof(CStepEffect) bytes.
  // That is the size registered next to this function in kKind.
  static CEffect* Construct(void* pMemory, uint32_t dwKind) { return new (pMemory) CStepEffect(dwKind); }
  // Lets the base class read its part, then skips the payload without using it. The payload's
  // first word is taken as its size counted from the payload's start, that word included: a size
  // of 16 returns pPayload + 16.
  const uint8_t* Load(const uint8_t* pRecord, IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pContext) override {
    const uint8_t* pPayload = CEffect::Load(pRecord, pAllocator, pContext);
    uint32_t dwSize = 0;
    std::memcpy(&dwSize, pPayload, sizeof dwSize);
    return pPayload + dwSize;
  }
  void Update(float fTimeStep) override { m_fTime += fTimeStep; }
  // The effect does not report an end, however much time the iterations add up to.
  bool IsAlive() override { return true; }
  float m_fTime = 0.0f;
};

void BM_AdvanceTime64ObjectsOf4Containers(benchmark::State& state) {
  SListBench b;
  if (!b.Start()) {
    state.SkipWithError("no device");
    b.Stop();
    return;
  }
  static constexpr CEffect::S_KIND kKind{sizeof(CStepEffect), &CStepEffect::Construct};
  CEffect::S_KIND previous{};
  // This has to come before the data is loaded and the objects are made, so that they get
  // CStepEffect. The kind it replaces is kept in previous for the end of the benchmark.
  CEffect::RegisterKind(kEffectKindParticle, &kKind, &previous);
  tools::CEffectDataWriter writer;
  // Four containers of two effects each: with 64 objects, one iteration makes 256 AdvanceTime
  // calls over 512 effects.
  for (int c = 0; c < 4; ++c) {
    const size_t n = writer.AddContainer();
    writer.AddParticleEffect(n, {});
    writer.AddParticleEffect(n, {});
  }
  const std::vector<uint8_t> bytes = writer.Build();
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  CEffectData* pData = CEffectData::Load(&stream, CDX9System::GetAllocator());
  std::vector<CEffectObject*> objects;
  // If the data did not load, the loop body does not run and the list stays empty, which ends in
  // the "no objects" error below.
  for (int i = 0; pData != nullptr && i < 64; ++i) {
    CEffectObject* p = CEffectObject::Create(pData, nullptr, CDX9System::GetAllocator(), nullptr, 0);
    if (p != nullptr) objects.push_back(p);
  }
  // One object short and the time would be for a smaller load, so nothing is measured.
  if (objects.size() == 64) {
    const uint64_t qwBefore = b.AllocatedBytes();
    for (auto _ : state) {
      for (CEffectObject* p : objects) {
        for (uint32_t c = 0; c < p->GetContainerCount(); ++c) p->GetContainer(c)->AdvanceTime(1.0f / 60.0f);
      }
      benchmark::ClobberMemory();
    }
    state.counters["allocated"] = static_cast<double>(b.AllocatedBytes() - qwBefore);
  } else {
    state.SkipWithError("no objects");
  }
  // The objects go before the data they were made from, and both before Stop, because their memory
  // came from the system's allocator.
  for (CEffectObject* p : objects) p->Release();
  if (pData != nullptr) pData->Release();
  // A null pfnConstruct means that no kind was registered before, so null is passed instead of an
  // empty record.
  CEffect::RegisterKind(kEffectKindParticle, previous.pfnConstruct ? &previous : nullptr);
  b.Stop();
}
BENCHMARK(BM_AdvanceTime64ObjectsOf4Containers)->Unit(benchmark::kMicrosecond);

}  // namespace display_list_bench

}  // namespace
