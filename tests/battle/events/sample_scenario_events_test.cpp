// The event script of the sample data's one battle whose end depends on the character
// the first player plays, run by the event manager as a battle runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "tests/battle/services/event_services_double.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_story.h"

namespace {

class SampleScenarioEventsTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    m_pManager = new CEventManager();
    m_pManager->Init();
    SetEventManager(m_pManager);
    CGameModeState& mode = GetGameModeState();
    m_nSavedOutcome = mode.m_nOutcome;
    m_dwSavedFlags = mode.GetFlags();
    mode.m_nOutcome = kOutcomeUndecided;
    mode.ClearFlagBits(kGameModeFlagHaltAll | kGameModeFlagOpeningCamera | kGameModeFlagBattleOver);
  }
  void TearDown() override {
    m_pManager->EndBattle();
    delete m_pManager;
    SetEventManager(nullptr);
    CGameModeState& mode = GetGameModeState();
    mode.m_nOutcome = m_nSavedOutcome;
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    BattlePlayersTest::TearDown();
  }

  struct S_END {
    int32_t nOutcome = kOutcomeUndecided;
    uint32_t dwFrame = 0;  // the frame of the script that decided it
  };

  // Runs the scenario's script with the first player playing the character, a frame at
  // a time, until the battle is decided or dwFrames have run.
  S_END RunScript(const tools::S_SAMPLE_SCENARIO_EVENTS& events, int32_t nCharacter, uint32_t dwFrames) {
    // A fresh manager, as each battle has.
    m_pManager->EndBattle();
    m_pManager->Init();
    SetUpPlayer(0, 0, 0).m_nCharacter = nCharacter;
    m_Script = tools::BuildSampleScenario(events).m_abyEventScript;
    EXPECT_TRUE(m_pManager->LoadEvents(m_Script));
    m_pManager->RunStartEvents();
    const CGameModeState& mode = GetGameModeState();
    for (uint32_t dwFrame = 1; dwFrame <= dwFrames; ++dwFrame) {
      m_pManager->Update();
      if (mode.m_nOutcome != kOutcomeUndecided) return {mode.m_nOutcome, dwFrame};
    }
    return {};
  }

  CEventHudDouble m_Hud;
  CEventSoundDouble m_Sound;
  CEventAiDouble m_Ai;
  CEventManager* m_pManager = nullptr;
  std::vector<uint8_t> m_Script;
  int32_t m_nSavedOutcome = kOutcomeUndecided;
  uint32_t m_dwSavedFlags = 0;
};

constexpr uint32_t kFramesPerSecond = 60;

// The battle a player can lose: the character select's first character loses it when
// the clock shows its seconds, any other wins it then.
TEST_F(SampleScenarioEventsTest, TheLosableBattleIsLostByItsCharacterAndWonByAnyOther) {
  tools::S_SAMPLE_SCENARIO events;
  for (const tools::S_SAMPLE_SCENARIO& scenario : tools::SampleStoryScenarios()) {
    if (scenario.iScenario == tools::kSampleLostScenario[0]) events = scenario;
  }
  ASSERT_EQ(events.iScenario, tools::kSampleLostScenario[0]);
  struct S_CASE {
    int32_t nCharacter;
    int32_t nOutcome;
  };
  for (const S_CASE& c : {S_CASE{tools::kSampleLosingCharacter, tools::kSampleBattleOutcomeLost},
                          S_CASE{1, tools::kSampleBattleOutcomeWon}, S_CASE{11, tools::kSampleBattleOutcomeWon}}) {
    SCOPED_TRACE(c.nCharacter);
    GetGameModeState().m_nOutcome = kOutcomeUndecided;
    const S_END end = RunScript(events.events, c.nCharacter, 20 * kFramesPerSecond);
    EXPECT_EQ(end.nOutcome, c.nOutcome);
    EXPECT_GE(end.dwFrame, tools::kSampleBattleWonSeconds * kFramesPerSecond);
  }
}

}  // namespace
