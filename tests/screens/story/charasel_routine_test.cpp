// The character select driven frame by frame on a pack made by the project's writer:
// one player or two one after the other, the join, back to the first player, costumes,
// the challenge record on the panel, the model view's turning, and what back leaves of
// the music.
#include "screens/story/charasel_routine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "actor/interface_act_mgr.h"
#include "battle/tables/character_tables.h"
#include "tests/screens/story/charasel_fixture.h"

namespace charasel_test {
namespace {

// Selector 2 begins with the first player and leaves the join open. Since nobody joins, one
// confirm is enough to finish, and the second id stays 41.
TEST_F(CharaSelRoutineTest, WithoutAJoinTheFirstPlayersConfirmEndsWithTheSecondNone) {
  WriteData();
  Unlock({3, 10, 20});
  Start(3, 2, 41, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  EXPECT_EQ(m_Music.m_dwTrack, 26u);
  EXPECT_EQ(m_Routine.m_Lists.CurrentChara(), 10) << "the cursor starts on character 10";
  EXPECT_EQ(m_Routine.m_bySelectionActive, 1) << "a second player may join";
  // RunUntilSelect returns before running a frame in the ready state, so the panel is still empty
  // here; the next Frame fills it.
  EXPECT_EQ(m_Routine.m_iPanelChara, 41) << "the panel waits for the first select frame";
  Frame();
  EXPECT_EQ(m_Routine.m_iPanelChara, 10);
  EXPECT_EQ(m_Routine.m_iPanelState, CCharaSelRoutine::kShown);
  Frame(kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 9u);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(m_Args.characterId[0], 10);
  EXPECT_EQ(m_Args.characterId[1], 41);
  EXPECT_FALSE(m_Music.m_bPlaying) << "a choice stops the music before the screen ends";
  m_Routine.Release();
  EXPECT_EQ(GetInterfaceActMgr(), nullptr) << "the menu scene goes with the screen";
}

// Walks the two-player path and its way back: join, first choice, back by the second player, first
// choice again, second choice.
TEST_F(CharaSelRoutineTest, AfterAJoinTheSecondPlayerChoosesWithoutTheFirstsCharacterAndBackReturns) {
  WriteData();
  Unlock({3, 10, 20});
  Start(3, 2, 41, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  // The fourth argument goes to the second player's record, which is where the join is read.
  Frame(0, 0, 0, kJoin);
  EXPECT_EQ(m_Routine.m_bySecondJoined, 1);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 10u);
  Frame(0, 0, 0, kJoin);
  // The whole play history is counted, so a second join press that played the sound again would
  // give 2.
  EXPECT_EQ(std::count(m_Se.m_adwPlayed.begin(), m_Se.m_adwPlayed.end(), 10u), 1) << "once";

  Frame(kConfirm);
  ASSERT_TRUE(RunUntilSelect(1));
  // Until then the choice is held in m_aiChara, which lets the second player's back undo it
  // without touching the caller's arguments.
  EXPECT_EQ(m_Args.characterId[0], 41) << "the arguments are written only when the screen ends";
  EXPECT_EQ(m_Routine.m_aiChara[0], 10);
  EXPECT_FALSE(m_Routine.m_Lists.Contains(10)) << "the first player's character is not on offer";
  EXPECT_TRUE(m_Routine.m_Lists.Contains(3));
  EXPECT_TRUE(m_Routine.m_Lists.Contains(20));
  EXPECT_NE(m_Routine.m_iBadgeState, CCharaSelRoutine::kHidden);
  EXPECT_EQ(m_Routine.m_iBadgeChara, 10);
  EXPECT_EQ(m_Routine.m_Frame.m_nCaptionId, 1);
  // The first player's buttons do nothing now.
  Frame(kConfirm);
  // While the second player picks, only the second record counts; otherwise this confirm would
  // have ended the state.
  EXPECT_EQ(m_Routine.m_iState, CCharaSelRoutine::kSelect);

  // Back by the second player: the first chooses again.
  Frame(0, 0, 0, kBack);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 3u);
  ASSERT_TRUE(RunUntilSelect(0));
  EXPECT_TRUE(m_Routine.m_Lists.Contains(10));
  // Stepping back to the first player stays inside the screen, so the music goes on, unlike a back
  // that leaves.
  EXPECT_TRUE(m_Music.m_bPlaying);
  Frame(kConfirm);
  ASSERT_TRUE(RunUntilSelect(1));
  // Either 3 or 20 may be under the cursor, so the expected id is read before the confirm instead
  // of being fixed.
  const int32_t iSecond = m_Routine.m_Lists.CurrentChara();
  Frame(0, 0, 0, kConfirm);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(m_Args.characterId[0], 10);
  EXPECT_EQ(m_Args.characterId[1], iSecond);
  m_Routine.Release();
}

// Selector 1 goes straight to the second player, with the first player's character taken from the
// arguments. Character 0 is used, so an id of zero must count as a real choice.
TEST_F(CharaSelRoutineTest, TheSecondPlayerAloneSeesTheFirstsCharacterOnTheBadge) {
  WriteData();
  Unlock({0, 3, 10});
  Start(2, 1, 0, 41);
  ASSERT_TRUE(RunUntilSelect(1));
  EXPECT_FALSE(m_Routine.m_Lists.Contains(0));
  EXPECT_EQ(m_Routine.m_iBadgeChara, 0);
  EXPECT_EQ(m_Routine.m_bySelectionActive, 0) << "no join while the second player picks";
  // The fifth argument is the second record's repeat, which moves that player's cursor; the first
  // record stays empty.
  Frame(0, 0, 0, 0, kNext);
  Frame(0, 0, 0, kConfirm);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(m_Args.characterId[0], 0);
  EXPECT_NE(m_Args.characterId[1], 41);
  m_Routine.Release();
}

// Characters 10 and 11 sit on either side of the limit, levels 23 and 24, so one cursor step goes
// from one costume to two.
TEST_F(CharaSelRoutineTest, CostumesFromLevelValue24ReachTheGameDataAtOnce) {
  WriteData();
  Unlock({10, 11});
  GetGameData()->m_aCharaRecord[10].m_dwLevel = 23;
  GetGameData()->m_aCharaRecord[11].m_dwLevel = 24;
  Start(3, 0, 10, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  EXPECT_EQ(GuideText(), 12u) << "one costume";
  Frame(kCostume);
  // The press is ignored with one costume: the saved variant stays 0.
  EXPECT_EQ(GetGameData()->m_aCharaRecord[10].m_dwVariant, 0u);

  // Character 11 (same army) has two.
  ASSERT_EQ(GetCharacterArmyGroup(10), GetCharacterArmyGroup(11));
  Frame(0, 0, kNext);
  EXPECT_EQ(m_Routine.m_Lists.CurrentChara(), 11);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 1u);
  EXPECT_EQ(GuideText(), 11u);
  Frame(kCostume);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 2u);
  EXPECT_EQ(GetGameData()->m_aCharaRecord[11].m_dwVariant, 1u);
  // The costume press changes the game data first; one more frame lets the panel's copy catch up.
  Frame();
  EXPECT_EQ(m_Routine.m_PanelRecord.m_dwVariant, 1u) << "the panel shows the new colour";
  Frame(kCostume);
  EXPECT_EQ(GetGameData()->m_aCharaRecord[11].m_dwVariant, 0u);

  // In the model view: guide 13, the costume changes without a new load.
  Frame(kModel);
  EXPECT_EQ(m_Routine.m_iState, CCharaSelRoutine::kModelView);
  EXPECT_EQ(GuideText(), 13u);
  EXPECT_EQ(m_Routine.m_iModelChara, 11);
  // The ring needs some frames to reach state 11, the model view at rest. The limit of 40 keeps a
  // stuck ring from hanging the test.
  for (int32_t i = 0; i < 40 && m_Routine.m_Ring.m_nState != 11; ++i) Frame();
  Frame(kCostume);
  EXPECT_EQ(GetGameData()->m_aCharaRecord[11].m_dwVariant, 1u);
  EXPECT_EQ(m_Routine.m_iCostume, 1);
  // The model's character is unchanged after the costume press, so only m_iCostume moved.
  EXPECT_EQ(m_Routine.m_iModelChara, 11);
  m_Routine.Release();
}

// Follows one yaw value through the turn, the return to the ring and a second showing of the same
// model.
TEST_F(CharaSelRoutineTest, TheModelTurnsWithTheStickAndBackReturnsToTheRing) {
  WriteData();
  Unlock({10});
  Start(3, 0, 10, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  Frame(kModel);
  EXPECT_EQ(GuideText(), 14u);
  EXPECT_EQ(m_Routine.m_byModelShown, 1);
  EXPECT_EQ(m_Routine.m_iPortraitCurrent, 41) << "the portrait fades out";
  for (int32_t i = 0; i < 40 && m_Routine.m_Ring.m_nState != 11; ++i) Frame();
  ASSERT_EQ(m_Routine.m_Ring.m_nState, 11);
  GetInputRecord(0).cameraX = 200;
  // Update is called directly, without Frame, and the stick is set again after each call so every
  // update sees it deflected. Ten updates of 3 degrees make 30.
  for (int32_t i = 0; i < 10; ++i) {
    m_Routine.Update();
    GetInputRecord(0).cameraX = 200;
  }
  EXPECT_NEAR(m_Routine.m_fYaw, 10 * kCharaSelTurnStep, 1e-4f);
  GetInputRecord(0).cameraX = 0;
  m_Routine.Update();
  // One update with the stick at the other end takes a step back, from 30 to 27 degrees.
  EXPECT_NEAR(m_Routine.m_fYaw, 9 * kCharaSelTurnStep, 1e-4f);
  // Frame does not reset the stick, so it must be put back to its rest value 127 or the model
  // would go on turning in the frames below.
  GetInputRecord(0).cameraX = 127;

  Frame(kBack);
  EXPECT_EQ(m_Routine.m_iState, CCharaSelRoutine::kSelect);
  EXPECT_EQ(m_Routine.m_byModelShown, 0);
  EXPECT_EQ(m_Routine.m_iPortraitCurrent, 10);
  EXPECT_EQ(GuideText(), 12u);
  ASSERT_TRUE(RunUntilSelect(0));
  // Showing the same character again keeps its turn.
  Frame(kModel);
  EXPECT_NEAR(m_Routine.m_fYaw, 9 * kCharaSelTurnStep, 1e-4f);
  m_Routine.Release();
}

// Mode 4 takes the panel's figures from the challenge record. The saved level 40 and experience
// 90000 are chosen to differ from it, so a mix-up would show.
TEST_F(CharaSelRoutineTest, TheChallengeShowsItsRecordWithoutLevelAndExperience) {
  WriteData();
  Unlock({10});
  GetGameData()->m_aCharaRecord[10].m_dwLevel = 40;
  GetGameData()->m_aCharaRecord[10].m_dwExperience = 90000;
  Start(4, 0, 10, 41, true);
  ASSERT_TRUE(RunUntilSelect(0));
  Frame();
  EXPECT_EQ(m_Routine.m_PanelRecord.m_dwExperience, 14000u) << "the challenge record, not the saved one";
  EXPECT_EQ(m_Routine.m_PanelRecord.m_dwLevel, 14u);
  for (const CPrimSprt& sprite : m_Routine.m_Panel.m_aLevel) EXPECT_TRUE(sprite.m_Prim.IsHidden());
  EXPECT_TRUE(m_Routine.m_Panel.m_Rank.m_Head.m_Prim.IsHidden());
  EXPECT_TRUE(m_Routine.m_Panel.m_Experience.m_Head.m_Prim.IsHidden());
  // The stat rows remain visible; only the level, rank and experience parts are hidden.
  EXPECT_FALSE(m_Routine.m_Panel.m_aStat[0].m_Head.m_Prim.IsHidden());

  // Back with the keep-music flag: result 1 and the music goes on past Release.
  Frame(kBack);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  // Leaving by back keeps the id that was passed in.
  EXPECT_EQ(m_Args.characterId[0], 10);
  m_Routine.Release();
  EXPECT_TRUE(m_Music.m_bPlaying);
  // Counting stops catches a stop followed by a restart, which the playing flag alone would miss.
  EXPECT_EQ(m_Music.m_nStops, 0);
}

// The counterpart of the challenge test: mode 3 shows the level on the panel, and without the keep
// flag back fades the music out.
TEST_F(CharaSelRoutineTest, BackWithoutTheKeepFlagStopsTheMusicAndLeavesWithOne) {
  WriteData();
  Unlock({10});
  GetGameData()->m_aCharaRecord[10].m_dwLevel = 30;
  Start(3, 2, 41, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  Frame();
  EXPECT_FALSE(m_Routine.m_Panel.m_aLevel[0].m_Prim.IsHidden());
  Frame(kBack);
  // The fade is requested in the same frame as the back press, before the screen has finished.
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  m_Routine.Release();
  EXPECT_FALSE(m_Music.m_bPlaying);
}

TEST_F(CharaSelRoutineTest, TrackAlreadyPlayingIsKept) {
  WriteData();
  Unlock({10});
  m_Music.Request(26, true, 1.0f);
  // The count is taken after the test's own request, so an equal count after Start means the
  // screen made none.
  const int32_t nRequests = m_Music.m_nRequests;
  Start(3, 0, 10, 41);
  EXPECT_EQ(m_Music.m_nRequests, nRequests);
  EXPECT_EQ(m_Music.m_nStops, 0);
  m_Routine.Release();
}

// No character is unlocked, so the lists are empty. Confirm, army change, cursor step and model
// view must all leave the select state as it is.
TEST_F(CharaSelRoutineTest, WithNothingSelectableOnlyBackLeaves) {
  WriteData();
  Start(3, 2, 41, 41);
  ASSERT_TRUE(RunUntilSelect(0));
  Frame(kConfirm);
  Frame(0, kArmyNext);
  Frame(0, 0, kNext);
  Frame(kModel);
  EXPECT_EQ(m_Routine.m_iState, CCharaSelRoutine::kSelect);
  // With no character under the cursor there is no record to show, so the panel stays hidden.
  EXPECT_EQ(m_Routine.m_iPanelState, CCharaSelRoutine::kHidden);
  Frame(kBack);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  m_Routine.Release();
}

// The archive opens but lacks the pack, so Init itself ends the screen: it is finished before any
// frame runs.
TEST_F(CharaSelRoutineTest, AMissingPackEndsTheScreenWithOneAndReleasesTheScene) {
  WriteData(false);
  Unlock({10});
  Start(3, 2, 41, 41);
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  // Release is called after a failed start too, and the menu scene must be gone afterwards.
  m_Routine.Release();
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
}

}  // namespace
}  // namespace charasel_test
