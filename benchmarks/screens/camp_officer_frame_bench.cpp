// Frames of the camp's officer page. BM_CampOfficerPageFrame: update, layouts and queue
// with the ring stepping along its group every 16 frames, so the officer changes, the
// data panel is laid out for each officer and the ring turns; no texture pack, no device
// and no menu scene (the layouts do the same arithmetic on primitives without textures,
// and the queue is emptied without drawing). BM_CampOfficerPageFrameWithModel: the whole
// camp on the sample data (pack, fonts, sheet) on the headless device, the officer's
// model loaded from the sample actors on the background job and shown, each frame
// updated and drawn (the present between frames is not timed). The budget of a frame with the model is 300
// microseconds. The "heap_bytes" and "malloc_bytes" counters are what the steady frames
// left taken of the game heap and of the C heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "actor/interface_act_mgr.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "battle/tables/param_tables.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tools/link_data_writer.h"
#include "tools/sample/sample_data.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/camp/camp_routine.h"
#include "ui/draw/prim_queue.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr size_t kCampBenchHeapSize = 4u << 20;

void BM_CampOfficerPageFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kCampBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kCampBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  CGameData* pData = GetGameData();
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    pData->m_aCharaRecord[c].Reset(c);
    pData->m_aCharaRecord[c].m_byUnlocked = c >= 10 && c <= 14 ? 1 : 0;
    pData->m_aCharaRecord[c].m_dwLevel = 30;
  }
  // Routines are made in blocks, never with the global new.
  constexpr size_t kBlock = (sizeof(CCampRoutine) + 63) / 64 * 64;
  void* pBlock = std::aligned_alloc(64, kBlock);
  auto* pCamp = new (pBlock) CCampRoutine;
  if (pQueue == nullptr) {
    state.SkipWithError("no queue");
  } else {
    // The camp's set-up without its pack: the widgets and the page bound, the officer
    // page entered.
    pCamp->m_Command.Setup(nullptr, nullptr, nullptr, 7, 0.0f);
    pCamp->m_List.m_nState = kWidgetHidden;
    pCamp->m_Popup.m_dwState = CBitListPopup::kStateHidden;
    pCamp->m_OfficerPage.OpenOfficerPage(pCamp);
    pCamp->m_HorsePage.BindHorsePage(&pCamp->m_List, &pCamp->m_Popup);
    pCamp->m_dwTopState = CCampRoutine::kTopIdle;
    pCamp->EnterMode(CCampRoutine::kModeOfficer);
    for (int32_t i = 0; i < 200 && pCamp->m_OfficerPage.m_dwSelState != CCampOfficerPage::kSelChoosing; ++i) {
      pCamp->Update();
      pCamp->Draw();
      pQueue->Flush();
    }
    if (pCamp->m_OfficerPage.m_dwSelState != CCampOfficerPage::kSelChoosing) {
      state.SkipWithError("the selection was not reached");
    }
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    const size_t nMallocBefore = mallinfo2().uordblks;
    uint32_t dwFrame = 0;
    for (auto _ : state) {
      // Right along the group and back at its end.
      const bool bRight = (dwFrame / 64) % 2 == 0;
      GetInputRecord(0).repeat = dwFrame % 16 == 0 ? InputBit(bRight ? 14 : 13) : 0;
      pCamp->Update();
      pCamp->Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      ++dwFrame;
    }
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    state.counters["malloc_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(nMallocBefore);
    if (GetGameHeap().GetFreeBytes() != dwHeapBefore) state.SkipWithError("the steady frames took game-heap bytes");
    ResetInputRecords();
  }
  pCamp->m_OfficerPage.CloseOfficerPage();
  pCamp->~CCampRoutine();
  std::free(pBlock);
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_CampOfficerPageFrame)->Unit(benchmark::kMicrosecond);

// The set-up the game's start-up makes for the front end, on a folder of the sample
// data's files (the stages' left out).
struct SCampWorld {
  static constexpr size_t kSystemBlock = 1u << 20;
  static constexpr size_t kHeapRegion = 64u << 20;
  void* pSystemBlock = nullptr;
  void* pHeapRegion = nullptr;
  void* pEngineBlock = nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  zeb2::S_DX9_GD_CREATE_PARAM param{};
  std::filesystem::path folder;
  std::filesystem::path previous;

  bool Start() {
    char szTemplate[] = "/tmp/camp_bench_XXXXXX";
    const char* pFolder = ::mkdtemp(szTemplate);
    if (pFolder == nullptr) return false;
    folder = pFolder;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pSystemBlock = std::aligned_alloc(4096, kSystemBlock);
    pHeapRegion = std::aligned_alloc(4096, kHeapRegion);
    pEngineBlock = std::aligned_alloc(4096, (CGameHeap::kEngineHeapBlockSize + 4084 + 4095) / 4096 * 4096);
    if (zeb2::CDX9System::Create(pSystemBlock, kSystemBlock) == nullptr) return false;
    if (!GetGameHeap().LayRegion(pHeapRegion, kHeapRegion) || !GetGameHeap().InitEngineAllocator(pEngineBlock)) return false;
    if (!CBackgroundJob::GetInstance().Create()) return false;
    plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
    config.dwLogLimit = 1024;  // keep the call log bounded
    plat::GfxSetHostConfig(config);
    GetGameData()->m_Settings.m_iResolution = 9;  // 1920 x 1080
    const plat::HWND hWnd = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    param = *zeb2::MakeDeviceCreateParam(
        hWnd, hWnd, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    pDevice = zeb2::CDX9GraphicsDevice::Create(GetGameHeap().GetEngineAllocator(), &param,
                                               zeb2::CDX9System::GetInstance());
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{2000, 1200, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8,
                                           0,    0,    0, 2000, 1200, 0};
    if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) return false;
    pDevice->ResetRenderStates();
    pDevice->SetViewport(1920, 1080, 40, 60, 0.0f, 1.0f);
    if (!pDevice->BeginScene(0xFF000000u, 1.0f)) return false;
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : tools::BuildSampleEntries()) {
      if (entry.name.rfind("stage/", 0) != 0) writer.SetPlain(entry.dwId, entry.bytes);
    }
    writer.Write(folder);
    if (!GetLinkDataArchive()->Open()) return false;
    if (CPrimQueue::Create() == nullptr || CUiCommonResources::Create() == nullptr || CUiFontSet::Create() == nullptr ||
        CButtonGuide::Create() == nullptr) {
      return false;
    }
    LoadParamTables();
    return CSkillTreeData::Create() != nullptr && GetSkillTreeData()->Load();
  }
  void Present() {
    pDevice->EndScene();
    pDevice->GetD3DDevice()->Present(nullptr, nullptr, nullptr, nullptr);
    pDevice->BeginScene(0xFF000000u, 1.0f);
  }
  void Stop() {
    CSkillTreeData::Destroy();
    CButtonGuide::Destroy();
    CUiFontSet::Destroy();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    GetLinkDataArchive()->Close();
    if (pDevice != nullptr) {
      if (pDevice->IsSceneOpen()) pDevice->EndScene();
      pDevice->Release();
    }
    RequestBackgroundJobStop();
    while (!IsBackgroundJobDone()) {
      ServeBackgroundJobDeviceAccess();
      plat::Sleep(1);
    }
    CloseLinkDataArchive();
    CloseBackgroundJob();
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    if (!previous.empty()) std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::free(pEngineBlock);
    std::free(pHeapRegion);
    std::free(pSystemBlock);
  }
};

void BM_CampOfficerPageFrameWithModel(benchmark::State& state) {
  SCampWorld world;
  constexpr size_t kBlock = (sizeof(CCampRoutine) + 63) / 64 * 64;
  void* pBlock = std::aligned_alloc(64, kBlock);
  CCampRoutine* pCamp = nullptr;
  if (!world.Start()) {
    state.SkipWithError("the front end's set-up failed");
  } else {
    CGameData* pData = GetGameData();
    for (uint32_t c = 0; c < kCharaCount; ++c) {
      pData->m_aCharaRecord[c].Reset(c);
      pData->m_aCharaRecord[c].m_byUnlocked = c == 10 ? 1 : 0;  // a sample battle officer
      pData->m_aCharaRecord[c].m_dwLevel = 30;
    }
    pCamp = new (pBlock) CCampRoutine;
    pCamp->Init(nullptr);
    pCamp->m_dwTopState = CCampRoutine::kTopIdle;
    pCamp->m_Command.m_nState = kWidgetHidden;
    pCamp->EnterMode(CCampRoutine::kModeOfficer);
    auto frame = [&] {
      pCamp->Update();
      pCamp->Draw();
      GetPrimQueue()->Flush();
      world.Present();
    };
    CInterfaceActMgr* pScene = pCamp->m_OfficerPage.m_pScene;
    for (int32_t i = 0; i < 20000 && pScene != nullptr && pScene->m_nLoadState != kInterfaceLoadShown; ++i) {
      frame();
      plat::Sleep(1);
    }
    if (pScene == nullptr || pScene->m_nLoadState != kInterfaceLoadShown || pCamp->m_OfficerPage.m_byModelVisible == 0) {
      state.SkipWithError("the officer's model was not shown");
    } else {
      for (int32_t i = 0; i < 60; ++i) frame();
      const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
      const size_t nMallocBefore = mallinfo2().uordblks;
      // The present (the device's clear and copy of the back buffer) is the device's
      // cost, outside the frame's.
      for (auto _ : state) {
        pCamp->Update();
        pCamp->Draw();
        GetPrimQueue()->Flush();
        state.PauseTiming();
        world.Present();
        state.ResumeTiming();
      }
      state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
      state.counters["malloc_bytes"] =
          static_cast<double>(mallinfo2().uordblks) - static_cast<double>(nMallocBefore);
    }
    pCamp->Release();
    pCamp->~CCampRoutine();
  }
  std::free(pBlock);
  world.Stop();
}
BENCHMARK(BM_CampOfficerPageFrameWithModel)->Unit(benchmark::kMicrosecond);

}  // namespace
