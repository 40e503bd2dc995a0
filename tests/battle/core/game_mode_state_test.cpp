/*
 * Checks the battle's mode word and the values kept beside it. Bits are changed directly or
 * through posted requests that wait for a commit, and the phase is read off the resulting word.
 * The frame clock calls the battle AI at the time limit and stops once a halt is committed. The
 * later tests start a battle from the game flow, resume one from a saved image and restart one in
 * place. Each test steps its own state object, but those that begin a battle also go through the
 * global flow and game data, so they share a fixture that puts these back.
 */
#include "battle/core/game_mode_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "tests/battle/services/battle_ai_double.h"

namespace {

// The shifted 1 is unsigned so that bit 31 is well defined; n must stay below 32.
constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

TEST(GameModeState, AFreshStateHasTheDefaultLimitAndNoOutcome) {
  const CGameModeState state;
  EXPECT_EQ(state.m_dwFlags, 0u);
  EXPECT_EQ(state.m_dwSetRequests, 0u);
  EXPECT_EQ(state.m_dwClearRequests, 0u);
  EXPECT_EQ(state.m_dwPrevFlags, 0u);
  EXPECT_EQ(state.m_dwFrame, 0u);
  EXPECT_EQ(state.m_dwTimeLimit, 324000u);
  // 5 is the highest outcome code. Since the smaller code wins, any decision from 0 to 4 replaces
  // it.
  EXPECT_EQ(state.m_nOutcome, 5);
  EXPECT_EQ(state.m_nSavesLeft, 0);
  EXPECT_EQ(&GetGameModeState(), &GetGameModeState());
}

TEST(GameModeStateCommit, RequestsTakeEffectTogetherAndASetAndClearedBitEndsClear) {
  CGameModeState state;
  state.SetFlagBits(Bit(12) | Bit(17));
  state.PostSetRequest(Bit(3) | Bit(8));
  // Bit 8 is both set and cleared, and bit 17 is already on. Sets go in first and clears last: 12,
  // 17, 3 and 8 together, less 8 and 17, leaves 12 and 3.
  state.PostClearRequest(Bit(8) | Bit(17));
  // Nothing changes before the commit.
  EXPECT_EQ(state.GetFlags(), Bit(12) | Bit(17));

  state.CommitRequests();
  EXPECT_EQ(state.GetFlags(), Bit(12) | Bit(3));
  EXPECT_EQ(state.m_dwPrevFlags, Bit(12) | Bit(17));
  EXPECT_EQ(state.GetSetRequests(), 0u);
  EXPECT_EQ(state.GetClearRequests(), 0u);

  // A commit with nothing posted still copies the current word to the previous one, so a change
  // shows as a difference between the two for one commit only.
  state.CommitRequests();
  EXPECT_EQ(state.GetFlags(), Bit(12) | Bit(3));
  EXPECT_EQ(state.m_dwPrevFlags, Bit(12) | Bit(3));
}

TEST(GameModeStateCommit, APauseIsDroppedWhileAnyBlockingStateRuns) {
  // Bits that forbid a pause, and bits that do not.
  struct {
    uint32_t dwOther;
    bool bPauseKept;
  } const cases[] = {
      {Bit(1), false},  {Bit(2), false},  {Bit(3), false},  {Bit(9), false},  {Bit(10), false},
      {Bit(11), false}, {Bit(20), false}, {Bit(21), false}, {Bit(22), false}, {0, true},
      {Bit(0), true},   {Bit(4), true},   {Bit(12), true},  {Bit(14), true},  {Bit(17), true},
      {Bit(19), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "other bits 0x" << std::hex << c.dwOther);
    CGameModeState state;
    // Asked in the same frame.
    state.PostSetRequest(Bit(5) | Bit(6) | c.dwOther);
    state.CommitRequests();
    // Bits 5 and 6 are dropped together, and the state that blocked them is still committed.
    EXPECT_EQ(state.GetFlags(), c.bPauseKept ? (Bit(5) | Bit(6) | c.dwOther) : c.dwOther);
  }

  // A pause that already runs is closed too when such a state begins.
  CGameModeState state;
  state.PostSetRequest(Bit(5));
  state.CommitRequests();
  ASSERT_EQ(state.GetFlags(), Bit(5));
  state.PostSetRequest(Bit(10));
  state.CommitRequests();
  EXPECT_EQ(state.GetFlags(), Bit(10));
}

// Several phase bits may be on at once and the first match decides: bit 7, then 8, 6, 9 and 19.
// Bits 10, 11, 12 and 17 choose no phase and leave it at play.
TEST(GameModeStateCommit, ThePhaseFollowsTheCommittedWordInOrder) {
  struct {
    uint32_t dwFlags;
    E_BATTLE_PHASE ePhase;
  } const cases[] = {
      {0, kBattlePhasePlay},
      {Bit(12) | Bit(17), kBattlePhasePlay},
      {Bit(7) | Bit(8) | Bit(5), kBattlePhaseBriefing},
      {Bit(8) | Bit(6) | Bit(9), kBattlePhaseLoading},
      {Bit(6) | Bit(9) | Bit(19), kBattlePhasePause},
      {Bit(9) | Bit(19), kBattlePhaseMovie},
      {Bit(19), kBattlePhaseRestart},
      {Bit(10) | Bit(11), kBattlePhasePlay},
  };
  for (const auto& c : cases) {
    CGameModeState state;
    // Written directly, because a commit would drop bit 6 beside bit 9 and the row that ranks
    // pause above movie could not be built.
    state.SetFlagBits(c.dwFlags);
    EXPECT_EQ(state.GetRequestedPhase(), c.ePhase) << std::hex << c.dwFlags;
  }
}

TEST(GameModeStateClock, TheTimeUpIsCalledOnceAndTheClockStopsAfterTheHalt) {
  CGameModeState state;
  CBattleAiDouble ai(&state);
  // The third step reaches the limit and calls the AI. The halt is committed in the same round, so
  // the seven remaining steps leave the frame at 3 and make no second call.
  state.m_dwTimeLimit = 3;

  // One frame: clock step, then the screen's commit.
  for (int i = 0; i < 10; ++i) {
    state.AdvanceBattleClock();
    state.CommitRequests();
  }
  EXPECT_EQ(ai.m_nTimeUpCalls, 1);
  ASSERT_EQ(ai.m_adwTimeUpFrames.size(), 1u);
  EXPECT_EQ(ai.m_adwTimeUpFrames[0], 3u);
  EXPECT_EQ(state.m_dwFrame, 3u);
  EXPECT_TRUE(state.TestFlags(kGameModeFlagHaltAll));
}

TEST(GameModeStateClock, AHaltOrderedEarlierStopsTheClockBeforeTheLimit) {
  CGameModeState state;
  CBattleAiDouble ai(&state);
  state.m_dwTimeLimit = 2;
  state.AdvanceBattleClock();
  state.PostSetRequest(kGameModeFlagHaltAll);  // the event script's halt
  state.CommitRequests();
  // With a limit of 2, the first of these steps would reach the time-up if the committed halt did
  // not hold the clock at 1.
  for (int i = 0; i < 5; ++i) state.AdvanceBattleClock();
  EXPECT_EQ(state.m_dwFrame, 1u);
  EXPECT_EQ(ai.m_nTimeUpCalls, 0);
}

TEST(GameModeStateClock, WithoutTheAiTheTimeUpDoesNothing) {
  // An AI service still registered here would receive the time-up, so the test stops at once if
  // there is one. The flags staying 0 below shows that the halt comes from the AI's side and not
  // from the clock itself.
  ASSERT_EQ(GetBattleAiServices(), nullptr);
  CGameModeState state;
  state.m_dwTimeLimit = 1;
  state.AdvanceBattleClock();
  state.CommitRequests();
  EXPECT_EQ(state.m_dwFrame, 1u);
  EXPECT_EQ(state.GetFlags(), 0u);
}

TEST(GameModeStateOutcome, TheSmallerCodeWinsAndEveryDecisionRequestsBattleOver) {
  CGameModeState state;
  state.DecideOutcome(3);
  EXPECT_EQ(state.m_nOutcome, 3);
  EXPECT_EQ(state.GetSetRequests(), kGameModeFlagBattleOver);
  // The commit empties the set requests. The battle-over request found further down must therefore
  // come from the later calls with 4 and 3, although neither changes the outcome.
  state.CommitRequests();
  state.DecideOutcome(4);
  EXPECT_EQ(state.m_nOutcome, 3);
  state.DecideOutcome(3);
  EXPECT_EQ(state.m_nOutcome, 3);
  EXPECT_EQ(state.GetSetRequests(), kGameModeFlagBattleOver);
  state.DecideOutcome(1);
  EXPECT_EQ(state.m_nOutcome, 1);
}

// Battles begin from the game flow and the game data; both are put back afterwards.
class GameModeBeginTest : public testing::Test {
 protected:
  void SetUp() override {
    // The copy has to come before the reset, or the tear-down would put back a reset flow.
    m_SavedFlow = *GetGameFlow();
    std::memcpy(m_abySavedRules, GetGameData()->m_InterimSave.m_abyRules, sizeof(m_abySavedRules));
    GetGameFlow()->Reset();
  }
  void TearDown() override {
    *GetGameFlow() = m_SavedFlow;
    std::memcpy(GetGameData()->m_InterimSave.m_abyRules, m_abySavedRules, sizeof(m_abySavedRules));
  }
  static void StoreImage(const S_GAME_MODE_IMAGE& image) {
    std::memcpy(GetGameData()->m_InterimSave.m_abyRules + kGameModeImageOffset, &image, sizeof(image));
  }

  CGameFlow m_SavedFlow;
  uint8_t m_abySavedRules[sizeof(S_GAME_MODE_IMAGE)];
};

TEST_F(GameModeBeginTest, ANewBattleTakesTheFlowAndStartsAFreshClock) {
  // Mode 2 gives bit 12, mode 3 bit 13, mode 4 bit 14, and mode 12 bits 13 and 15. A second
  // character other than 41 adds bit 0, a demo adds bits 1 and 15, and bit 16 is on in every row.
  struct {
    int32_t iMode, iStep, iScenario, iStage, iDifficulty, iSecondChara;
    bool bDemo;
    uint32_t dwFlags;
    int32_t nLevel, nSaves;
  } const cases[] = {
      {2, 3, 13, 6, 0, 41, false, Bit(12) | Bit(16), 3, 4},
      {2, 6, 33, 13, 1, 41, false, Bit(12) | Bit(16), 5, 3},
      {3, 0, 2, 1, 2, 7, false, Bit(13) | Bit(0) | Bit(16), 5, 1},
      {3, 0, 17, 7, 3, 41, true, Bit(13) | Bit(1) | Bit(15) | Bit(16), 3, 1},
      {4, 0, 49, 22, 4, 40, false, Bit(14) | Bit(0) | Bit(16), 0, 0},
      {12, 0, 47, 21, 1, 41, false, Bit(13) | Bit(15) | Bit(16), 9, 3},  // level untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.iMode << " scenario " << c.iScenario);
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iMode = c.iMode;
    pFlow->m_SaveBlock.m_iStep = c.iStep;
    pFlow->m_iScenario = c.iScenario;
    pFlow->m_iStage = c.iStage;
    pFlow->m_iDifficulty = c.iDifficulty;
    pFlow->m_aiCharacterId[1] = c.iSecondChara;

    CGameModeState state;
    // Leftovers of an earlier battle, pending requests included, show that the start overwrites
    // them. The level of 9 is the marker for mode 12, the one row where it must survive.
    state.m_nLevel = 9;
    state.m_dwFrame = 77;
    state.m_dwTimeLimit = 5;
    state.m_nOutcome = 1;
    state.SetFlagBits(Bit(3) | Bit(17));
    state.PostSetRequest(Bit(4));
    state.PostClearRequest(Bit(5));
    state.BeginBattle(false, c.bDemo);

    EXPECT_EQ(state.GetFlags(), c.dwFlags);
    EXPECT_EQ(state.GetSetRequests(), 0u);
    EXPECT_EQ(state.GetClearRequests(), 0u);
    EXPECT_EQ(state.m_dwPrevFlags, 0u);
    EXPECT_EQ(state.m_dwFrame, 0u);
    EXPECT_EQ(state.m_dwTimeLimit, 324000u);
    EXPECT_EQ(state.m_nOutcome, 5);
    EXPECT_EQ(state.m_nStage, c.iStage);
    EXPECT_EQ(state.m_nScenario, c.iScenario);
    EXPECT_EQ(state.m_nDifficulty, c.iDifficulty);
    EXPECT_EQ(state.m_nLevel, c.nLevel);
    EXPECT_EQ(state.m_nSavesLeft, c.nSaves);
  }
}

TEST_F(GameModeBeginTest, InterimSavesByDifficulty) {
  struct {
    // Each capture spends one save: difficulty 1 goes from 3 to 2 to 1. Difficulty 0 stays at 4,
    // and a count of 0 does not go negative. Difficulty 5, beyond the last valid one, gets no
    // saves.
    int32_t iDifficulty, nSaves, nAfterTwoCaptures;
  } const cases[] = {{0, 4, 4}, {1, 3, 1}, {2, 1, 0}, {3, 1, 0}, {4, 0, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "difficulty " << c.iDifficulty);
    GetGameFlow()->m_iDifficulty = c.iDifficulty;
    CGameModeState state;
    state.BeginBattle(false, false);
    EXPECT_EQ(state.m_nSavesLeft, c.nSaves);
    S_GAME_MODE_IMAGE image;
    state.CaptureForInterimSave(&image);
    state.CaptureForInterimSave(&image);
    EXPECT_EQ(state.m_nSavesLeft, c.nAfterTwoCaptures);
    // The image holds the count after the spending, so loading it does not give the save back.
    EXPECT_EQ(image.m_nSavesLeft, c.nAfterTwoCaptures);
  }
}

TEST_F(GameModeBeginTest, TheImageIsElevenWordsInOrder) {
  CGameModeState state;
  state.SetFlagBits(Bit(12) | Bit(17));
  state.PostSetRequest(Bit(3));
  state.PostClearRequest(Bit(9));
  state.m_nStage = 6;
  state.m_nScenario = 14;
  state.m_nDifficulty = 1;
  state.m_nLevel = 2;
  state.m_dwFrame = 5000;
  state.m_dwTimeLimit = 9000;
  state.m_nOutcome = 5;
  state.m_nSavesLeft = 3;
  S_GAME_MODE_IMAGE image;
  state.CaptureForInterimSave(&image);

  uint32_t adwWords[11];
  std::memcpy(adwWords, &image, sizeof(adwWords));
  // The order is flags, set requests, clear requests, stage, scenario, difficulty, level, frame,
  // time limit, outcome and saves left. Requests are stored uncommitted, and the last word is 2
  // because the capture spent one of the 3 saves. A changed order would misread existing images.
  const uint32_t adwExpected[11] = {Bit(12) | Bit(17), Bit(3), Bit(9), 6, 14, 1, 2, 5000, 9000, 5, 2};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(adwWords[i], adwExpected[i]) << "word " << i;
}

TEST_F(GameModeBeginTest, AResumeKeepsTheSavedBattleAndSwapsTheRunningBits) {
  CGameModeState source;
  source.SetFlagBits(Bit(5) | Bit(6) | Bit(8) | Bit(12) | Bit(17) | Bit(20) | Bit(2));
  source.PostSetRequest(Bit(11));
  source.m_nStage = 6;
  source.m_nScenario = 14;
  source.m_nDifficulty = 3;
  source.m_nLevel = 2;
  source.m_dwFrame = 5000;
  source.m_dwTimeLimit = 9000;
  source.m_nOutcome = 4;
  source.m_nSavesLeft = 1;
  S_GAME_MODE_IMAGE image;
  // Unlike the capture, this writes the image without spending a save, so the count is still 1
  // after the resume.
  source.WriteImage(&image);
  StoreImage(image);

  // The flow of another game must not matter.
  GetGameFlow()->m_iMode = 4;
  GetGameFlow()->m_iStage = 1;
  CGameModeState state;
  state.BeginBattle(true, false);
  // Bits 5, 6, 17 and 20 are dropped and 16 and 18 added, while 2, 8 and 12 carry over. The
  // previous word keeps the saved flags as they were.
  EXPECT_EQ(state.GetFlags(), Bit(2) | Bit(8) | Bit(12) | Bit(16) | Bit(18));
  EXPECT_EQ(state.m_dwPrevFlags, source.GetFlags());
  EXPECT_EQ(state.GetSetRequests(), Bit(11));
  EXPECT_EQ(state.m_nStage, 6);
  EXPECT_EQ(state.m_nScenario, 14);
  EXPECT_EQ(state.m_nDifficulty, 3);
  EXPECT_EQ(state.m_nLevel, 2);
  EXPECT_EQ(state.m_dwFrame, 5000u);
  EXPECT_EQ(state.m_dwTimeLimit, 9000u);
  EXPECT_EQ(state.m_nOutcome, 4);
  EXPECT_EQ(state.m_nSavesLeft, 1);
}

TEST_F(GameModeBeginTest, AResumeFromACorruptSavePutsEveryValueInRange) {
  struct {
    int32_t nStage, nScenario, nDifficulty, nLevel, nOutcome, nSaves;
    int32_t nExpStage, nExpScenario, nExpDifficulty, nExpLevel, nExpOutcome, nExpSaves;
  } const cases[] = {
      {23, 50, 5, 6, 6, 5, 22, 49, 4, 5, 5, 4},
      {-1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0},
      {0x7FFFFFFF, INT32_MIN, 1000, 77, 0x40000000, 99, 22, 0, 4, 5, 5, 4},
      {22, 49, 4, 5, 5, 4, 22, 49, 4, 5, 5, 4},
  };
  for (const auto& c : cases) {
    // Bits 23 to 31 are not in use and must be masked out of all three flag words. Frame and time
    // limit have no invalid value, so even 0xFFFFFFFF and 0 are taken as they are.
    S_GAME_MODE_IMAGE image = {0xFF800000u | Bit(3), 0xFFFFFFFFu, 0x80000000u | Bit(1),
                               c.nStage, c.nScenario, c.nDifficulty, c.nLevel, 0xFFFFFFFFu, 0, c.nOutcome, c.nSaves};
    StoreImage(image);
    CGameModeState state;
    state.BeginBattle(true, false);
    EXPECT_EQ(state.GetFlags(), Bit(3) | Bit(16) | Bit(18));
    EXPECT_EQ(state.m_dwPrevFlags, Bit(3));
    EXPECT_EQ(state.GetSetRequests(), kGameModeFlagsUsed);
    EXPECT_EQ(state.GetClearRequests(), Bit(1));
    EXPECT_EQ(state.m_nStage, c.nExpStage);
    EXPECT_EQ(state.m_nScenario, c.nExpScenario);
    EXPECT_EQ(state.m_nDifficulty, c.nExpDifficulty);
    EXPECT_EQ(state.m_nLevel, c.nExpLevel);
    EXPECT_EQ(state.m_nOutcome, c.nExpOutcome);
    EXPECT_EQ(state.m_nSavesLeft, c.nExpSaves);
    EXPECT_EQ(state.m_dwFrame, 0xFFFFFFFFu);
    EXPECT_EQ(state.m_dwTimeLimit, 0u);
  }
}

TEST(GameModeStateRestart, TheRestartResetsClockAndOutcomeAndReloadsTheStage) {
  CGameModeState state;
  state.SetFlagBits(Bit(0) | Bit(12) | Bit(17) | Bit(19));
  state.m_dwFrame = 1234;
  state.m_nOutcome = 2;
  state.m_nScenario = 9;
  state.m_nSavesLeft = 3;

  state.BeginRestart();
  // Bit 17 gives way to bit 16 for the length of the restart, and the end swaps them back. Neither
  // call clears bit 19, so the requested phase remains restart until something else clears it.
  EXPECT_EQ(state.GetFlags(), Bit(0) | Bit(12) | Bit(16) | Bit(19));
  EXPECT_EQ(state.m_dwFrame, 0u);
  EXPECT_EQ(state.m_nOutcome, 5);
  state.EndRestart();
  EXPECT_EQ(state.GetFlags(), Bit(0) | Bit(12) | Bit(17) | Bit(19));
  EXPECT_EQ(state.m_nScenario, 9);
  // A restart does not refund interim saves already spent.
  EXPECT_EQ(state.m_nSavesLeft, 3);
}

}  // namespace
