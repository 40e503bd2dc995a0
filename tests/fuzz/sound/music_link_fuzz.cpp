// Bytes as the loose music link file ".\bgm\BGMLink.g1l": read by the music manager's
// Init, then every id 0 to 40 requested (looping and once) over 30 updates each (16 ms
// of the virtual clock apiece), a pause and resume and a file-read hold among them; the
// manager is released and the sound pool must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "app/core/game_heap.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/memory_allocator.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "sound/music/bgm_manager.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kPoolSize = 0x400000;
uint8_t* g_pRegion = nullptr;
zeb2::CMemoryAllocator g_Heap;
zeb2::CSoundDevice* g_pDevice = nullptr;
uint32_t g_dwPoolUsed = 0;
uint32_t g_dwHeapFree = 0;

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  plat::UseVirtualClock();
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  std::filesystem::create_directories("bgm");
  const size_t nRegion = kPoolSize + 0x100000;
  g_pRegion = static_cast<uint8_t*>(std::aligned_alloc(64, nRegion));
  fuzz::Require(g_pRegion && g_Heap.Initialize(g_pRegion, nRegion, 4, 4, 16), "sound heap");
  zeb2::S_SOUND_DEVICE_DESC desc{};
  desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  desc.dwCoopLevel = plat::DSSCL_PRIORITY;
  desc.dwSampleRate = 49152;
  desc.wChannels = 2;
  desc.wBitsPerSample = 16;
  desc.dwPoolSize = kPoolSize;
  g_pDevice = zeb2::CSoundDevice::Create(0, desc, &g_Heap);
  fuzz::Require(g_pDevice != nullptr, "sound device");
  g_dwPoolUsed = g_pDevice->GetPool()->GetUsedSize();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  fuzz::WriteFile("bgm/BGMLink.g1l", std::span<const uint8_t>(pData, nSize));
  CBGMManager* pBgm = CBGMManager::Create();
  fuzz::Require(pBgm != nullptr, "music manager");
  pBgm->Init();
  for (int32_t id = 0; id <= 40; ++id) {
    pBgm->Request(id, (id & 1) != 0);
    for (int i = 0; i < 30; ++i) {
      pBgm->Update();
      if (i == 10) pBgm->SuspendForFileRead();
      if (i == 11) pBgm->ResumeAfterFileRead();
      if (i == 20 && id % 8 == 0) {
        pBgm->SaveAndStop();
        pBgm->ResumeSaved();
      }
      XolDeviceUpdate(g_pDevice->GetLibraryDevice());
      plat::Sleep(16);
    }
  }
  DestroyBGMManager();
  g_pDevice->CollectStreamsets();
  fuzz::Require(g_pDevice->GetPool()->GetUsedSize() == g_dwPoolUsed, "sound pool memory leaked");
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
