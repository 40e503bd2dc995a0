// One flush of the primitive queue holding 1,023 ranges of three primitives each
// (3,069 primitives: a sprite, a drop-shadowed sprite and an untextured quad), on the
// headless device at 1920 x 1080. Measures the walk, the state caches and the
// placement of every primitive into the device's 2D batch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/link_data_writer.h"
#include "ui/draw/prim.h"
#include "ui/draw/prim_queue.h"

namespace {

using zeb2::CDX9GraphicsDevice;
using zeb2::CDX9System;

constexpr size_t kQueueSystemBlockSize = 8u << 20;
constexpr size_t kPrimHeapRegionSize = 64u << 20;

// A screen element: its primitives lie back to back and are queued as one range.
struct SElement {
  CPrimSprt m_Back;
  CPrimSprt m_Label;
  CPrimQuad m_Bar;
};
static_assert(sizeof(SElement) == PrimRunBytes<CPrimSprt, CPrimSprt, CPrimQuad>());

void BM_FlushOf1023Ranges(benchmark::State& state) {
  void* pBlock = std::aligned_alloc(4096, kQueueSystemBlockSize);
  void* pRegion = std::aligned_alloc(4096, kPrimHeapRegionSize);
  CDX9System* pSystem = CDX9System::Create(pBlock, kQueueSystemBlockSize);
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.dwLogLimit = 1024;  // keep the call log bounded over millions of calls
  plat::GfxSetHostConfig(config);
  void* pEngineBlock = std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084);
  // The game heap with its engine allocator and the background job, as the archive
  // needs them.
  GetGameHeap().LayRegion(pRegion, kPrimHeapRegionSize);
  GetGameHeap().InitEngineAllocator(pEngineBlock);
  CBackgroundJob::GetInstance().Create();
  SetLinkDataLoadingFlag(0);
  SetLinkDataStartupMode(false);
  const int32_t iSavedResolution = GetGameData()->m_Settings.m_iResolution;
  GetGameData()->m_Settings.m_iResolution = 9;

  // The archive with the program pack, in a folder of its own.
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "prim_queue_bench";
  std::filesystem::create_directories(folder);
  CLinkDataWriter writer;
  writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
  writer.Write(folder);
  std::filesystem::current_path(folder);

  const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
  zeb2::S_DX9_GD_CREATE_PARAM param =
      *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
  CDX9GraphicsDevice* pDevice = CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
  const zeb2::S_DX9_GD_DISPLAY_MODE mode{1920, 1080, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                         1920, 1080, 0};
  CPrimQueue* pQueue = nullptr;
  if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) {
    state.SkipWithError("no device");
  } else if (!GetLinkDataArchive()->Open()) {
    state.SkipWithError("no archive");
  } else if ((pQueue = CPrimQueue::Create()) == nullptr) {
    state.SkipWithError("no queue");
  } else {
    pDevice->ResetRenderStates();
    pDevice->BeginScene(0xFF000000u, 1.0f);
    std::vector<SElement> elements(CPrimQueue::kMaxRanges);
    for (size_t i = 0; i < elements.size(); ++i) {
      SElement& e = elements[i];
      const float x = static_cast<float>((i * 37) % 1200);
      const float y = static_cast<float>((i * 11) % 680);
      e.m_Back.m_fX0 = x, e.m_Back.m_fY0 = y, e.m_Back.m_fX1 = x + 64, e.m_Back.m_fY1 = y + 32;
      e.m_Label = e.m_Back;
      e.m_Label.m_Prim.SetShadow(1);
      e.m_Label.m_dwColor = 0xFF20C0E0u;
      const float afPos[8] = {x, y + 30, x + 64, y + 30, x, y + 34, x + 64, y + 34};
      for (int k = 0; k < 8; ++k) e.m_Bar.m_afPos[k] = afPos[k];
      e.m_Bar.m_Prim.SetCombineMode(3);
    }
    for (auto _ : state) {
      for (SElement& e : elements) pQueue->AddRange(PrimHeader(&e.m_Back), sizeof e);
      pQueue->Flush();
    }
    pDevice->EndScene();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(elements.size() * 3));
  }
  CPrimQueue::Destroy();
  if (pDevice != nullptr) pDevice->Release();
  CloseLinkDataArchive();
  CloseBackgroundJob();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  GetGameData()->m_Settings.m_iResolution = iSavedResolution;
  GetGameHeap().ReleaseEngineAllocator();
  GetGameHeap().ForgetRegion();
  plat::GfxResetHostConfig();
  while (CDX9System* p = CDX9System::GetInstance()) CDX9System::ReleaseResource(p);
  std::free(pEngineBlock);
  std::free(pRegion);
  std::free(pBlock);
}
BENCHMARK(BM_FlushOf1023Ranges);

}  // namespace
