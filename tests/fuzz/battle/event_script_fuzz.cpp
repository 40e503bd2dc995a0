// The battle event script as the battle set-up loads it from the scenario file and as
// an interim save brings its event part back: every event checked at load, a few
// frames run with messages that close at once, the part saved and restored, and the
// runtime region and game heap given back whole.
//
// Input: one byte choosing the reader (even: an event section; odd: the event part of
// a snapshot, restored over the seed script), then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/services/battle_hud_services.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "tests/fuzz/battle/event_script_seed.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

uint32_t g_dwHeapFree = 0;

void RunFrames(CEventManager& manager) {
  for (int nFrame = 0; nFrame < 4; ++nFrame) {
    manager.Update();
    const S_EVENT_RUNNER& runner = manager.GetRunner();
    fuzz::Require(runner.m_dwActionIndex <= runner.m_dwActionCount, "a runner past its actions");
    fuzz::Require(manager.GetVoice().m_dwState <= S_EVENT_VOICE_MESSAGE::kShown, "a voiced line in no state");
    // A waiting event resumes once the wait is over.
    manager.SetWaitCounter(0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 1) return 0;
  CBattleState* pState = CreateBattleState();
  fuzz::Require(pState != nullptr, "battle-state block not made");
  {
    CEventManager manager;
    SetEventManager(&manager);
    manager.Init();
    const std::vector<uint8_t> bytes(pData + 1, pData + nSize);
    std::vector<uint8_t> seedScript;
    if ((pData[0] & 1u) == 0) {
      manager.LoadEvents(bytes);
      RunFrames(manager);
    } else {
      seedScript = fuzz::BuildEventScriptSeed();
      fuzz::Require(manager.LoadEvents(seedScript), "the seed script does not load");
      std::vector<uint8_t> snapshot(kEventSnapshotSize, 0);
      if (!bytes.empty()) {
        std::memcpy(snapshot.data(), bytes.data(), bytes.size() < snapshot.size() ? bytes.size() : snapshot.size());
      }
      manager.RestoreFromSnapshot(snapshot);
      RunFrames(manager);
    }
    std::vector<uint8_t> saved(kEventSnapshotSize);
    fuzz::Require(manager.SaveToSnapshot(saved), "the event part does not save");
    fuzz::Require(manager.RestoreFromSnapshot(saved), "the saved event part does not restore");
    std::vector<uint8_t> again(kEventSnapshotSize);
    fuzz::Require(manager.SaveToSnapshot(again), "the event part does not save twice");
    fuzz::Require(saved == again, "a restored event part does not save as it was");
    manager.EndBattle();
    SetEventManager(nullptr);
  }
  DestroyBattleState();
  GetGameModeState().ClearFlagBits(~0u);
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
