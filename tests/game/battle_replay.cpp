#include "tests/game/battle_replay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <stdlib.h>

#include "actor/combat/hit_reactions.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_snapshot.h"
#include "app/app_states.h"
#include "app/core/background_job.h"
#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "game/battle/battle_load_job.h"
#include "platform/input.h"
#include "screens/battle_menus.h"
#include "tests/game/attract_demo_run.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

namespace game_test {

namespace {

using Clock = std::chrono::steady_clock;

// The shuffle: a worker waits a little before a record, longer or shorter by a draw of
// its own generator (seeded from the run's seed and the worker's tag), so the workers
// of a frame finish in an order that changes from frame to frame and run to run.
std::atomic<uint32_t> g_dwShuffleSeed{1};

void ShuffleBeforeRecord(uint32_t dwWorkerTag, uint32_t dwRecord) {
  thread_local uint32_t t_dwState = 0;
  thread_local uint32_t t_dwSeed = 0;
  const uint32_t dwSeed = g_dwShuffleSeed.load(std::memory_order_relaxed);
  if (t_dwSeed != dwSeed || t_dwState == 0) {
    t_dwSeed = dwSeed;
    t_dwState = dwSeed * 2654435761u ^ (dwWorkerTag + 1) * 40503u ^ 0x9E3779B9u;
  }
  t_dwState ^= t_dwState << 13;
  t_dwState ^= t_dwState >> 17;
  t_dwState ^= t_dwState << 5;
  const uint32_t r = (t_dwState + dwRecord) % 8;
  if (r < 2) {
    std::this_thread::sleep_for(std::chrono::microseconds(5 + 10 * r));
  } else if (r < 5) {
    std::this_thread::yield();
  }
}

// A loading screen and menus that answer as the battle screen's own fallbacks do
// (the load's end, "go on"), the loading screen drawing three numbers of the game
// generator on every frame it shows, as a loading screen's particles would.
class CDrawingLoadingScreen final : public IBattleMenus {
 public:
  bool CreateLoadingScreen() override { return true; }
  void DestroyLoadingScreen() override {}
  void BeginLoadingScreen() override {}
  int32_t UpdateLoadingScreen() override {
    for (int i = 0; i < 3; ++i) DrawRandom();
    return IsBackgroundJobDone() ? 1 : 0;
  }
  void DrawLoadingScreen() override {}
  bool CreatePauseMenu() override { return true; }
  void ReleasePauseMenu() override {}
  void OpenPauseMenu(int32_t nMode) override { m_nMode = nMode; }
  int32_t GetPauseMenuMode() override { return m_nMode; }
  int32_t UpdatePauseMenu() override { return 1; }
  void DrawPauseMenu() override {}
  bool CreateTimedBattleMenu() override { return true; }
  void DestroyTimedBattleMenu() override {}
  void OpenTimedBattleMenu() override {}
  int32_t UpdateTimedBattleMenu() override { return 1; }
  void DrawTimedBattleMenu() override {}

 private:
  int32_t m_nMode = kPauseMenuBriefing;
};

// The sample game data, written once for every replay of the process.
class CSampleDataFolder {
 public:
  ~CSampleDataFolder() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }
  const std::filesystem::path& Get() {
    if (m_dir.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "tv_replay_data_XXXXXX").string();
      if (::mkdtemp(pattern.data()) != nullptr) {
        m_dir = pattern;
        test_support::WriteSampleGameData(m_dir);
      }
    }
    return m_dir;
  }

 private:
  std::filesystem::path m_dir;
};
CSampleDataFolder g_SampleData;

void SleepAfterLoadStep(int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

// A capture of the running battle that leaves the battle as it found it: the count of
// saves left and the actors' snapshot (which a resumed battle reads) are put back.
void CaptureQuietly(CInterimSave* pSave) {
  const int32_t nSavesLeft = GetGameModeState().m_nSavesLeft;
  auto pKeep = std::make_unique<S_ACT_SNAPSHOT>();
  std::memcpy(pKeep.get(), &GetActSnapshot().m_Image, sizeof(S_ACT_SNAPSHOT));
  pSave->Capture();
  GetGameModeState().m_nSavesLeft = nSavesLeft;
  std::memcpy(&GetActSnapshot().m_Image, pKeep.get(), sizeof(S_ACT_SNAPSHOT));
}

}  // namespace

SBattleReplay RunBattleReplay(const std::filesystem::path& dirTemp, const SBattleReplaySpec& spec) {
  SBattleReplay replay;
  const Clock::time_point start = Clock::now();
  Clock::time_point battleStart = start;
  const uint32_t dwFirst = spec.pResume != nullptr ? spec.pResume->dwFrame : 0;

  S_MODEL_WORKER_OPTIONS workers;
  workers.dwModelWorkers = spec.dwModelWorkers;
  workers.dwClothWorkers = spec.dwClothWorkers;
  workers.pfnRecordHook = spec.bShuffle ? &ShuffleBeforeRecord : nullptr;
  g_dwShuffleSeed.store(spec.dwShuffleSeed, std::memory_order_relaxed);
  SetModelWorkerOptions(workers);
  CDrawingLoadingScreen menus;
  if (spec.bSlowLoad) GetBattleLoadOptions().pfnStepDone = &SleepAfterLoadStep;

  SAttractDemoOptions options;
  options.dirData = spec.dirData.empty() ? g_SampleData.Get() : spec.dirData;
  options.bDrawBattle = spec.bDraw;
  options.framesOwed = spec.framesOwed;
  options.dwQuitAfterBattleFrames = spec.dwFrames;
  options.atBattleSetup = [&] { SetRandomSeed(spec.dwSeed); };
  options.atBattleStart = [&] {
    if (const SResumePoint* pResume = spec.pResume) {
      // What the save does not carry, as it was when the battle was captured.
      SetRandomSeed(pResume->dwRandomSeed);
      SetGuardMotionCounter(pResume->wGuardCounter);
      replay.pResumedStart = std::make_unique<CInterimSave>();
      CaptureQuietly(replay.pResumedStart.get());
      // The resumed battle before its first frame, to compare with the captured frame's.
      if (spec.bDigest) replay.pDigest->TakeFrame(dwFirst);
    }
    for (const SPadStep& step : spec.keys) {
      if (step.dwFrame != 0) continue;
      if (step.bDown) {
        plat::input::Script().PressKey(step.byScanCode);
      } else {
        plat::input::Script().ReleaseKey(step.byScanCode);
      }
    }
    replay.dwSeedAtFirstFrame = GetRandomSeed();
    battleStart = Clock::now();
  };
  options.atBattleFrame = [&](uint32_t dwFrame) {
    replay.dwBattleFrames = dwFrame;
    if (dwFrame > spec.dwFrames) return;
    if (spec.bDigest && spec.bCountersOnly) {
      replay.pDigest->CountFrame(dwFirst + dwFrame);
    } else if (spec.bDigest) {
      replay.pDigest->TakeFrame(dwFirst + dwFrame);
    }
    if (spec.atFrame) spec.atFrame(dwFrame);
    if (std::find(spec.captureAt.begin(), spec.captureAt.end(), dwFrame) != spec.captureAt.end()) {
      SResumePoint point;
      point.dwFrame = dwFrame;
      point.dwRandomSeed = GetRandomSeed();
      point.wGuardCounter = GetGuardMotionCounter();
      CInterimSave& save = GetGameData()->m_InterimSave;
      save.Capture();
      point.pSave = std::make_unique<CInterimSave>();
      std::memcpy(static_cast<void*>(point.pSave.get()), &save, sizeof(CInterimSave));
      replay.captured.push_back(std::move(point));
    }
    for (const SPadStep& step : spec.keys) {
      if (step.dwFrame != dwFrame) continue;
      if (step.bDown) {
        plat::input::Script().PressKey(step.byScanCode);
      } else {
        plat::input::Script().ReleaseKey(step.byScanCode);
      }
    }
    if (dwFrame == spec.dwFrames) replay.fBattleSeconds = std::chrono::duration<double>(Clock::now() - battleStart).count();
  };
  options.play = [&] {
    // In place of the game's loading screen, which waits for confirm after the load of
    // a battle that is not a demo: the test's, or none (the battle starts with the load).
    RegisterBattleMenus(spec.bLoadingScreenDraws ? &menus : nullptr);
    S_BATTLE_ARGS args;
    args.demo = spec.bDemo;
    if (const SResumePoint* pResume = spec.pResume) {
      // The game data holds the save, as the save file it was read from did; the flow
      // comes back from it as the interim save's resume takes it back.
      CInterimSave& save = GetGameData()->m_InterimSave;
      std::memcpy(static_cast<void*>(&save), pResume->pSave.get(), sizeof(CInterimSave));
      uint32_t dwSize = 0;
      const uint8_t* pbyFlow = save.GetSection(kInterimSaveFlow, &dwSize);
      GetGameFlow()->RestoreImage(pbyFlow, dwSize);
      args.resume = true;
    } else if (IGameFlowDriver* pDriver = GetGameFlowDriver()) {
      const bool bTwo = spec.iCharacter2 >= 0 && spec.iCharacter2 < 41;
      pDriver->PrepareDemoBattle(0, static_cast<uint32_t>(spec.iCharacter), bTwo ? static_cast<uint32_t>(spec.iCharacter2) : 41,
                                 bTwo ? 2 : 1);
      GetGameFlow()->m_iDifficulty = spec.iDifficulty;
    }
    RunRoutineOfKind(kRoutineBattle, &args);
  };

  const SAttractDemoRun run = RunSampleGame(dirTemp, options);
  replay.bStarted = run.bStarted;
  replay.sStopReason = run.sStopReason;

  plat::input::Script().Reset();
  GetBattleLoadOptions().pfnStepDone = nullptr;
  RegisterBattleMenus(nullptr);
  SetModelWorkerOptions({});
  replay.fSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  return replay;
}

}  // namespace game_test
