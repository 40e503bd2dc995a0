// The 2D layer's program pack "ui/ctrl2d_sh.bin" as the primitive queue loads it: the
// input is archive file 4, read through the archive by the queue's loader, which makes
// the transform and pixel programs; then the transform is set and cleared and each
// combine mode that binds a pixel program is chosen. The queue's programs are released
// and the device must hold no more objects than before.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "ui/draw/prim_queue.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
CPrimQueue* g_pQueue = nullptr;
uint32_t g_dwHeapFree = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  g_pDevice = fuzz::UseDevice();
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  CLinkDataWriter().Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  g_pQueue = CPrimQueue::Create();
  fuzz::Require(g_pQueue != nullptr, "primitive queue not created");
  g_pQueue->Release();
  GetLinkDataArchive()->Close();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  CLinkDataWriter writer;
  writer.SetPlain(kCtrl2DProgramFileId, std::span<const uint8_t>(pData, nSize));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");

  g_pQueue->LoadPrograms();
  const bool bPrograms = g_pQueue->GetVertexProgram() != nullptr;
  for (uint32_t i = 1; i <= 3; ++i) {
    fuzz::Require((g_pQueue->GetPixelProgram(i) != nullptr) == bPrograms, "a pack made only some of its programs");
  }
  if (g_pDevice->BeginScene(0xFF000000u, 1.0f)) {
    g_pQueue->ApplyBaseStates(g_pDevice);
    g_pQueue->SetTransform(g_pDevice, 1.0f, 1.0f, 8.0f, 4.0f);
    for (uint32_t uMode = 4; uMode <= 6; ++uMode) g_pQueue->SetCombineMode(g_pDevice, uMode);
    g_pQueue->ClearTransform(g_pDevice);
    g_pQueue->SetCombineMode(g_pDevice, 0);
    g_pDevice->EndScene();
  }
  g_pQueue->Release();
  GetLinkDataArchive()->Close();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  fuzz::RequireResourcesBack(mark, "program pack");
  return 0;
}
