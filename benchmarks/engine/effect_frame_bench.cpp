// The effect layer's frame on one thread (the base of its 0.3 ms share of the battle
// frame): 48 effect objects from the writer's catalogue (billboards, six line trails, six
// blades and a firework, about 2,000 live particles) stepped, submitted and built into one
// display-list slot (target 0.2 ms a frame). Allocation-free from the first second on:
// the test beside the catalogue's checks the heaps.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/objects/effect_display_list.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tools/engine/effect/effect_catalogue.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace {

using namespace zeb2;

constexpr size_t kFrameRegionSize = 24 << 20;
constexpr uint32_t kFrameObjects = 48;

uint32_t FrameEntry(uint32_t i) {
  static constexpr uint32_t kBillboards[] = {tools::kEffectSparks, tools::kEffectSmoke, tools::kEffectSwirl,
                                             tools::kEffectMagnetic, tools::kEffectFountain};
  if (i == 0) return tools::kEffectFirework;
  if (i <= 6) return tools::kEffectLineTrail;
  if (i <= 12) return tools::kEffectBlade;
  return kBillboards[i % 5];
}

S_CAMERA FrameCamera() {
  S_CAMERA c{};
  c.m_vEye = {0.0f, 2.0f, -15.0f, 1.0f};
  c.m_fNear = 1.0f;
  c.m_fFar = 1000.0f;
  c.m_mView = kIdentity;
  c.m_mView.m[13] = -2.0f;
  c.m_mView.m[14] = 15.0f;
  S_MATRIX44 p{};
  p.m[0] = 0.75f;
  p.m[5] = 1.0f;
  p.m[10] = c.m_fFar / (c.m_fFar - c.m_fNear);
  p.m[11] = 1.0f;
  p.m[14] = -c.m_fNear * c.m_fFar / (c.m_fFar - c.m_fNear);
  c.m_mProjection = p;
  c.m_fFieldOfView = 1.5707964f;
  c.m_fAspect = 4.0f / 3.0f;
  Matrix44Multiply(&c.m_mViewProjection, &p, &c.m_mView);
  return c;
}

struct SFrameBench {
  bool Start() {
    pRegion = plat::GlobalAlloc(plat::GMEM_FIXED, kFrameRegionSize);
    heap.Initialize(pRegion, kFrameRegionSize, 4, 4, 16);
    if (!device.StartDevice()) return false;
    CEffect::RegisterKind(kEffectKindParticle, &CParticleEffect::kKind);
    const S_EFFECT_SYSTEM_PARAMETERS params{4096, 12 << 20, 0, 1 << 20};
    pSystem = CEffectSystem::Create(device.pDevice, &params, &heap);
    if (!pSystem) return false;
    for (uint32_t i = 0; i < tools::kEffectCatalogueCount; ++i) {
      tools::CEffectDataWriter writer;
      writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, tools::BuildEffectImage(i));
      const std::vector<uint8_t> bytes = writer.Build();
      CByteArrayInputStream stream;
      if (!stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()))) return false;
      data.push_back(CEffectData::Load(&stream, pSystem->GetHeapB()));
      if (!data.back()) return false;
    }
    for (uint32_t i = 0; i < kFrameObjects; ++i) {
      objects.push_back(CEffectObject::Create(data[FrameEntry(i)], nullptr, pSystem->GetHeapB(), pSystem->GetBuddyHeap(), 0));
      if (!objects.back()) return false;
    }
    pList = pSystem->CreateDisplayList(4096, 1, nullptr);
    return pList != nullptr;
  }
  void Stop() {
    if (pList) pList->Release();
    for (CEffectObject* p : objects)
      if (p) p->Release();
    for (CEffectData* p : data)
      if (p) p->Release();
    if (pSystem) pSystem->Release();
    device.StopDevice();
    heap.Detach();
    if (pRegion) plat::GlobalFree(pRegion);
  }
  // One frame: every object stepped and submitted, the slot built. The live count.
  uint32_t Frame() {
    uint32_t dwLive = 0;
    CEffectSystem::BeginFrame(1, pList, &camera, nullptr, nullptr);
    for (CEffectObject* pObject : objects) {
      auto* pEffect = static_cast<CParticleEffect*>(pObject->GetContainer(0)->GetEffect(0));
      pEffect->StepSystem(1.0f / 60.0f);
      uint32_t n = 0, dwBytes = 0;
      pEffect->GetStatistics(&n, &dwBytes);
      dwLive += n;
      CEffectObject::Submit(pList, pObject);
    }
    pSystem->EndRegistration(pList);
    return dwLive;
  }
  // The slot is drawn outside the measured frame: the device's part is the renderer's.
  void Draw() { pSystem->DrawDisplayList(pList, nullptr, 0); }

  void* pRegion = nullptr;
  CMemoryAllocator heap;
  bench::SHeadlessDevice device;
  CEffectSystem* pSystem = nullptr;
  std::vector<CEffectData*> data;
  std::vector<CEffectObject*> objects;
  CDX9EffectDisplayList* pList = nullptr;
  S_CAMERA camera = FrameCamera();
};

void BM_EffectFrame(benchmark::State& state) {
  SFrameBench bench;
  if (!bench.Start()) {
    state.SkipWithError("the effect system or its objects could not be made");
    bench.Stop();
    return;
  }
  // Into the steady state: ten seconds of frames.
  uint32_t dwLive = 0;
  for (int i = 0; i < 600; ++i) {
    dwLive = bench.Frame();
    bench.Draw();
  }
  for (auto _ : state) {
    dwLive = bench.Frame();
    state.PauseTiming();
    bench.Draw();
    state.ResumeTiming();
  }
  state.counters["live"] = static_cast<double>(dwLive);
  bench.Stop();
}
BENCHMARK(BM_EffectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
