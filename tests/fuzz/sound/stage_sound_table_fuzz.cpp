// Bytes as stage 0's sound table (archive file 901): the battle sound manager is created
// over a battle of two players (its banks from the writer's fixed sound-effect files),
// loads the table, and runs 600 battle frames while the players walk across the table's
// points, with the frame's sound step each frame; then it is destroyed and the sound
// managers shut down: the game heap and the sound pool must be back where they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/archive/link_data_archive.h"
#include "platform/clock.h"
#include "sound/battle/battle_sound_manager.h"
#include "sound/battle/battle_sound_world.h"
#include "sound/effects/se_manager.h"
#include "sound/sound_manager.h"
#include "tests/fuzz/sound/sound_device_fuzz_support.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "tools/sound/se_data_writer.h"

namespace {

constexpr uint32_t kPoolSize = 0x1000000;
constexpr uint32_t kFrames = 600;
fuzz::CFuzzSoundDevice g_Sound;

// Two players walking diagonally through the stage's middle, the second one turning.
class CWalkingWorld final : public IBattleSoundWorld {
 public:
  uint32_t GetModeFlags() override { return kBattleSoundModeTwoPlayers; }
  uint32_t GetBattleFrame() override { return dwFrame; }
  bool IsBattleLoaded() override { return true; }
  uint32_t GetStage() override { return 0; }
  uint32_t CollectCharacters(uint32_t* pdwOut, uint32_t nMax) override {
    if (nMax > 0) pdwOut[0] = 41;
    return nMax > 0 ? 1 : 0;
  }
  bool GetPlayerPosition(uint32_t dwPlayer, float (&v)[4]) override {
    const float t = static_cast<float>(dwFrame) * 20.0f;
    v[0] = 38000.0f + t + 3000.0f * static_cast<float>(dwPlayer);
    v[1] = 0.0f;
    v[2] = 38000.0f + t * (dwPlayer ? 0.5f : 1.0f);
    v[3] = 1.0f;
    return true;
  }
  float GetViewYaw(uint32_t dwView) override { return dwView ? static_cast<float>(dwFrame) * 0.01f : 0.3f; }
  bool GetAreaAt(const float (&v)[4], S_BATTLE_SOUND_AREA* pArea) override {
    const uint32_t dwCell = static_cast<uint32_t>(v[0]) / 1000;
    *pArea = {static_cast<uint8_t>(dwCell % 20), {static_cast<uint8_t>(dwCell % 4), 3, 3},
              static_cast<uint8_t>(dwCell * 13)};
    return dwCell % 3 != 0;
  }
  bool IsInActiveAreaMarker(const float (&v)[4]) override { return v[0] > 45000.0f; }
  uint32_t CountOfficers(uint32_t x, uint32_t z, uint32_t r, uint32_t side) override {
    return (x + z + r + side + dwFrame / 50) % 12;
  }
  bool GetActor(int32_t nActor, S_BATTLE_SOUND_ACTOR* p) override {
    if (nActor < 0 || nActor > 3) return false;
    *p = {{40000.0f, 0.0f, 40000.0f + 100.0f * static_cast<float>(nActor), 1.0f},
          nActor == 3 ? 15u : 0u, nActor == 0 ? 0 : -1, nActor == 3 ? 1 : -1, 41};
    return true;
  }
  void UpdateListener() override {}
  bool UsesSecondStageVariant() override { return (dwFrame / 120) % 2 == 1; }
  bool IsPlayerSide(uint32_t dwSide) override { return dwSide == 0; }

  uint32_t dwFrame = 0;
};

const tools::SeDataFiles& SeFiles() {
  static const tools::SeDataFiles files = [] {
    std::vector<uint32_t> ids;
    for (uint32_t id = 260; id <= 315; ++id) ids.push_back(id);
    for (uint32_t s = 0; s < 19; ++s) ids.push_back(316 + 19 * 41 + s);
    return tools::BuildSeDataFiles(tools::SeProgramsForIds(ids));
  }();
  return files;
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  plat::UseVirtualClock();
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  SeFiles();
  g_Sound.Start(kPoolSize);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CLinkDataWriter writer;
  writer.SetPlain(tools::kSeIndexFileId, SeFiles().index);
  writer.SetPlain(tools::kSeDataFileId, SeFiles().data);
  writer.SetPlain(901, std::span<const uint8_t>(pData, nSize));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  InitSound();
  CWalkingWorld world;
  CreateBattleSound(&world);
  CBattleSoundManager* pManager = GetBattleSound();
  fuzz::Require(pManager != nullptr, "battle sound manager");
  const float vAt[4] = {40000.0f, 0.0f, 40000.0f, 1.0f};
  for (uint32_t f = 0; f < kFrames; ++f) {
    world.dwFrame = f;
    pManager->UpdateTwoPlayerMapping();
    if (f % 50 == 0) {
      pManager->PlayActionSound(f % 250, vAt, static_cast<int32_t>(f / 50 % 5), 1.0f, nullptr);
      pManager->QueueCharacterVoice(static_cast<int32_t>(f % 4), f % 20, 1.0f);
    }
    pManager->Update();
    UpdateSoundEffects();
    g_Sound.Service();
    plat::Sleep(16);
  }
  DestroyBattleSound();
  ShutdownSound();
  GetLinkDataArchive()->Close();
  g_Sound.RequireNothingKept();
  return 0;
}
