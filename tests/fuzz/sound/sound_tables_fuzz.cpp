// The sound managers' tables: the input holds the common sound file, the sound-effect
// index and the voice index (as sound_tables_seed.h packs them); the writer's sound-effect
// data and voice data files stay fixed. Each run writes the archive, starts the
// managers, plays every sound-effect id plain and positional, loads every voice the
// index counts (capped) and plays it, runs a few frames, and shuts them down: the game
// heap and the sound pool must be back where they were.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/archive/link_data_archive.h"
#include "platform/clock.h"
#include "sound/effects/se_manager.h"
#include "sound/music/bgm_manager.h"
#include "sound/sound_manager.h"
#include "sound/voices/voice_manager.h"
#include "tests/fuzz/sound/sound_device_fuzz_support.h"
#include "tests/fuzz/sound/sound_tables_seed.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"

namespace {

constexpr uint32_t kPoolSize = 0x1000000;
constexpr uint32_t kVoicesTried = 64;
fuzz::CFuzzSoundDevice g_Sound;

std::span<const uint8_t> Part(const uint8_t* pData, size_t nSize, size_t* pnAt, uint32_t dwWanted) {
  const size_t nLeft = nSize - *pnAt;
  const size_t n = dwWanted < nLeft ? dwWanted : nLeft;
  std::span<const uint8_t> part(pData + *pnAt, n);
  *pnAt += n;
  return part;
}

void Frame() {
  UpdateSoundEffects();
  if (CBGMManager* p = GetBGMManager()) p->Update();
  if (CVoiceManager* p = GetVoiceManager()) p->Update();
  g_Sound.Service();
  plat::Sleep(16);
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  plat::UseVirtualClock();
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  fuzz::SoundTablesData();
  g_Sound.Start(kPoolSize);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SSoundTablesData& fixed = fuzz::SoundTablesData();
  size_t nAt = 0;
  const uint32_t dwCommon = fuzz::PeekU32(pData, nSize, 0);
  const uint32_t dwSeIndex = fuzz::PeekU32(pData, nSize, 4);
  nAt = nSize < 8 ? nSize : 8;
  const std::span<const uint8_t> common = Part(pData, nSize, &nAt, dwCommon);
  const std::span<const uint8_t> seIndex = Part(pData, nSize, &nAt, dwSeIndex);
  const std::span<const uint8_t> voiceIndex(pData + nAt, nSize - nAt);
  CLinkDataWriter writer;
  writer.SetPlain(0, common);
  writer.SetPlain(1, seIndex);
  writer.SetPlain(2, fixed.se.data);
  writer.SetPlain(3, voiceIndex);
  writer.SetPlain(1571, fixed.voices.data);
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  InitSound();
  if (CSEManager* pSe = GetSEManager()) {
    const float vAt[4] = {10.0f, 0.0f, 20.0f, 1.0f};
    for (uint32_t id = 0; id <= kSeIdCount; ++id) {
      PlaySE(id, 1.0f, kSeFlagUrgent);
      PlaySEPositional(vAt, id, kSeFlagIgnoreCooldown);
      if (id % 97 == 0) Frame();
    }
    pSe->BindCharacterBank(13 + 41);
  }
  if (CVoiceManager* pVoices = GetVoiceManager()) {
    pVoices->SetBackgroundLoading(false);
    for (uint32_t v = 0; v < kVoicesTried; ++v) {
      pVoices->StopAll();
      if (PlayVoice(v, v & 1, 1.0f, 0.0f, 0.0f)) Frame();
    }
  }
  for (int i = 0; i < 4; ++i) Frame();
  ShutdownSound();
  GetLinkDataArchive()->Close();
  g_Sound.RequireNothingKept();
  return 0;
}
