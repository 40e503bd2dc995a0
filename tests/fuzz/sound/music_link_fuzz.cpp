// Bytes as the loose music link file ".\bgm\BGMLink.g1l": read by the music manager's
// Init, then every id 0 to 40 requested (looping and once) over 30 updates each (16 ms
// of the virtual clock apiece), a pause and resume and a file-read hold among them; the
// manager is released and the sound pool must be back where it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/clock.h"
#include "sound/music/bgm_manager.h"
#include "tests/fuzz/sound/sound_device_fuzz_support.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kPoolSize = 0x400000;
fuzz::CFuzzSoundDevice g_Sound;

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  plat::UseVirtualClock();
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  std::filesystem::create_directories("bgm");
  g_Sound.Start(kPoolSize);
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
      g_Sound.Service();
      plat::Sleep(16);
    }
  }
  DestroyBGMManager();
  g_Sound.RequireNothingKept();
  return 0;
}
