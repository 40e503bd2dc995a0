// The actor draw pass of one view: SubmitView sorting 400 entries (bodies, weapons and
// horses, a fifth of them fading) into the view's coordinators and laying out their
// draw lists; budget 0.25 ms. And a view's blob shadows: 100 soldiers added and drawn
// through the headless device; budget 0.05 ms of CPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "actor/scene/act_blob_shadows.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "app/save/game_data.h"
#include "benchmarks/bench_game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "tools/engine/m1g_builder.h"
#include "tools/sample/stage/sample_blob_shadow.h"

namespace {

// Plain heap blocks for the model world's buffers.
class CDrawPassBenchAllocator final : public zeb2::IMemoryAllocator {
 public:
  uint32_t GetLargestFreeSize() override { return 0x7FFFFFFFu; }
  uint32_t GetUsedSize() override { return 0; }
  uint32_t GetCapacity() override { return 0x7FFFFFFFu; }
  // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up
  // after the alignment is raised to at least 16: 20 bytes at alignment 4 become 32 at 16. A size
  // of zero gives null.
  void* AllocAligned(size_t nSize, size_t nAlignment) override {
    const size_t nAlign = nAlignment < 16 ? 16 : nAlignment;
    return nSize == 0 ? nullptr : std::aligned_alloc(nAlign, (nSize + nAlign - 1) / nAlign * nAlign);
  }
  void* Alloc(size_t nSize) override { return AllocAligned(nSize, 16); }
  // Blocks cannot grow here: both realloc calls return null and leave the old block allocated.
  void* ReallocAligned(void*, size_t, size_t) override { return nullptr; }
  void* Realloc(void*, size_t) override { return nullptr; }
  void Free(void* p) override { std::free(p); }
  int32_t CountBlocks() override { return 0; }
};

// The triangle's mesh group gets one entry in each of two layers, DP0 and DP1, the names Start
// gives to the scene's layers 0 and 1.
std::vector<uint8_t> DrawPassBenchModel() {
  tools::M1gFile f = tools::OneTriangleModel();
  f.meshGroups[0].a.push_back(tools::M1gLayerEntry{"DP0", 0, 0, {0}});
  f.meshGroups[0].b.push_back(tools::M1gLayerEntry{"DP1", 0, 0, {0}});
  return tools::BuildM1g(f);
}

struct SDrawPassBench : bench::SHeadlessDevice {
  CDrawPassBenchAllocator allocator;
  zeb2::CScene* pScene = nullptr;
  zeb2::CShaderStateManager* pManager = nullptr;
  zeb2::CModelData* pData = nullptr;
  bench::CBenchGameHeap gameHeap;  // the model world's entry pools
  std::unique_ptr<CActModelWorld> pWorld;

  // Stops at the first step that fails and returns false without undoing the earlier ones. Stop
  // checks each pointer, so the caller runs it after a failure too.
  bool Start() {
    if (!StartDevice()) return false;
    pManager = zeb2::CShaderStateManager::GetOrCreate(pDevice, nullptr);
    pScene = zeb2::CScene::Create(pDevice, 1u << 20, nullptr);
    if (pManager == nullptr || pScene == nullptr) return false;
    pScene->SetLayerName(0, "DP0");
    pScene->SetLayerName(1, "DP1");
    const std::vector<uint8_t> file = DrawPassBenchModel();
    zeb2::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, static_cast<uint32_t>(file.size()));
    pData = pScene->LoadModelData(&stream, true);
    pWorld = std::make_unique<CActModelWorld>();
    if (pData == nullptr || !pWorld->Setup(&allocator, false)) return false;
    // The fixed seed gives the same distances and fades in every run, which keeps timings
    // comparable.
    std::mt19937 random(56);
    for (uint32_t i = 0; i < 400; ++i) {
      CModelObj* p = &pWorld->m_aEntries[i];
      p->m_wFlags = kEntryInUse;
      p->m_Model.SetModelData(pData);
      // Of the 400 entries 80 are weapons (i = 4, 9, 14...), 8 are horses (0, 50, 100...) and 312
      // are bodies.
      p->m_bKind = i % 5 == 4 ? kEntryKindWeapon : (i % 50 == 0 ? kEntryKindHorse : kEntryKindBody);
      p->m_wModelId = static_cast<uint16_t>(i % 12);
      p->m_abDistance[0] = static_cast<uint8_t>(random() % 128);
      // About one entry in five gets 8, half the value of the rest.
      p->m_afFade[0] = random() % 5 == 0 ? 8.0f : 16.0f;
      // A weapon's index is at least 4 and ends in 4 or 9, so the entry before it exists, is
      // already filled in and is a body, never a weapon or a horse.
      if (p->m_bKind == kEntryKindWeapon) p->m_pParentEntry = &pWorld->m_aEntries[i - 1];
      pWorld->InsertEntry(p);
    }
    return true;
  }
  // Teardown runs from user to used: the world, whose entries refer to the model data, goes before
  // that data, then the scene and the state manager, and the device last. The allocator and the
  // game heap are members, so they are still alive when the world returns its memory.
  void Stop() {
    if (pWorld != nullptr) {
      pWorld->EndBattle();
      pWorld->Release();
    }
    pWorld.reset();
    if (pData != nullptr) pData->Release();
    if (pScene != nullptr) zeb2::CDX9System::ReleaseResource(pScene);
    if (pManager != nullptr) zeb2::CDX9System::ReleaseResource(pManager);
    StopDevice();
  }
};

void BM_SubmitView400Entries(benchmark::State& state) {
  SDrawPassBench bench;
  // Every entry drawn: no crowd limit.
  const int32_t iCrowdLimit = GetGameData()->m_Settings.m_iActorDetailLimit;
  // The settings are shared by the process; the old limit is put back at the end, on the failure
  // path as well.
  GetGameData()->m_Settings.m_iActorDetailLimit = 0;
  if (!bench.Start()) {
    state.SkipWithError("no device, scene, model or world");
  } else {
    for (auto _ : state) {
      // The same entries are submitted each time, with nothing inserted or removed between
      // iterations.
      bench.pWorld->SubmitView(0);
      benchmark::DoNotOptimize(bench.pWorld->m_aOpaqueCloth[0].GetPrimSet().pRecords);
    }
    const zeb2::S_SG_PRIMSET_BASE& opaque = bench.pWorld->m_aOpaqueCloth[0].GetPrimSet();
    const zeb2::S_SG_PRIMSET_BASE& translucent = bench.pWorld->m_aTranslucentCloth[0].GetPrimSet();
    // Either coordinator can hold records under both totals, so all four are added. They are read
    // after the loop and describe the last submission.
    state.counters["records"] = static_cast<double>(opaque.dwOpaqueTotal + opaque.dwTranslucentTotal +
                                                    translucent.dwOpaqueTotal + translucent.dwTranslucentTotal);
  }
  bench.Stop();
  GetGameData()->m_Settings.m_iActorDetailLimit = iCrowdLimit;
}
BENCHMARK(BM_SubmitView400Entries)->Unit(benchmark::kMicrosecond);

struct CDrawPassBenchSoldier : CActHuman {
  CDrawPassBenchSoldier() { SetOps(&g_ActHumanOps); }
};

void BM_BlobShadows100(benchmark::State& state) {
  bench::SHeadlessDevice device;
  auto pShadows = std::make_unique<CActBlobShadows>();
  std::vector<std::unique_ptr<CDrawPassBenchSoldier>> soldiers;
  // EndScene is called only in the branch where BeginScene succeeded, which keeps the pair
  // matched.
  if (!device.StartDevice() || !device.pDevice->BeginScene(0xFF000000u, 1.0f)) {
    state.SkipWithError("no device");
  } else {
    pShadows->LoadShadowShaders(device.pDevice);  // no archive: the disc alone
    const std::vector<uint8_t> vs = tools::BuildBlobShadowVertexProgram();
    const std::vector<uint8_t> ps = tools::BuildBlobShadowPixelProgram();
    // The programs are built in memory and put straight into the shadow object's fields, so the
    // constant handles must be looked up by hand too, and only when the vertex program was
    // created.
    pShadows->m_pVertexProgram = device.pDevice->CreateVertexShader(vs.data(), vs.size());
    pShadows->m_pPixelProgram = device.pDevice->CreatePixelShader(ps.data(), ps.size());
    if (pShadows->m_pVertexProgram != nullptr) {
      pShadows->m_hMatL2C = pShadows->m_pVertexProgram->GetConstantByName(nullptr, "g_matL2C");
      pShadows->m_hShadowParams = pShadows->m_pVertexProgram->GetConstantByName(nullptr, "g_vShadowParams");
    }
    pShadows->m_fDarkness = 0.6f;
    for (uint32_t i = 0; i < 100; ++i) {
      soldiers.push_back(std::make_unique<CDrawPassBenchSoldier>());
      CDrawPassBenchSoldier& s = *soldiers.back();
      s.m_nOfficer = static_cast<int16_t>(i);
      // Soldiers stand 30 apart along x, from 0 to 2,970, at seven repeating heights from 0 to
      // 240: number 10 is at x = 300, y = 120. The ground normal points straight up.
      s.m_vPos[0] = static_cast<float>(i) * 30.0f;
      s.m_vPos[1] = static_cast<float>(i % 7) * 40.0f;
      s.m_vGroundNormal[1] = 1.0f;
    }
    S_MATRIX44 mViewProjection{};
    // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal, which makes an identity matrix.
    for (uint32_t i = 0; i < 16; i += 5) mViewProjection.m[i] = 1.0f;
    for (auto _ : state) {
      // Clearing first makes every iteration add and draw the same 100 shadows instead of piling
      // them onto the last ones. The add and the draw must name the same view, here 1.
      pShadows->ClearShadows();
      for (auto& p : soldiers) pShadows->AddActorShadow(1, p.get());
      pShadows->Draw(1, mViewProjection);
    }
    device.pDevice->EndScene();
  }
  // The shaders were created by the device, so they are released before it is stopped.
  pShadows->ReleaseShadowShaders();
  pShadows.reset();
  if (device.pDevice != nullptr) device.StopDevice();
}
BENCHMARK(BM_BlobShadows100)->Unit(benchmark::kMicrosecond);

}  // namespace
