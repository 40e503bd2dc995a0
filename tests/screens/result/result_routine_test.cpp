// The battle result screen driven frame by frame on the sample game data, with results
// written by hand: the order of the pages, the tally's count, skill points, weapon and
// horse rewards with their choices and undo, horse growth, the unlock announcements,
// the commit into the game data, leaving before it, and a missing pack.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/battle_texts.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tests/screens/result/result_fixture.h"
#include "tools/link_data_writer.h"

namespace result_test {
namespace {

constexpr uint32_t kChara = 0;
constexpr uint32_t kChara2 = 1;

// The noun serves as the horse's tag: tests set a different one for each horse and later read it
// back from the stable to see which horse landed in which stall.
S_HORSE_RECORD Horse(int32_t nBreed, int32_t nNoun, int32_t nExperience = 0) {
  S_HORSE_RECORD horse;
  horse.m_iBreed = nBreed;
  horse.m_iNameNoun = nNoun;
  horse.m_iExperience = nExperience;
  return horse;
}

// The element ends up as the slot's badge and the level as its power bonus, so the tests of those
// two fields depend on the values set here.
S_WEAPON_REWARD Weapon(uint32_t dwId, uint32_t dwLevel = 0) {
  S_WEAPON_REWARD reward;
  reward.m_dwWeaponId = dwId;
  reward.m_dwLevel = dwLevel;
  reward.m_dwElement = 1;
  return reward;
}

using ResultRoutineTest = ResultTest;

TEST_F(ResultRoutineTest, OnePlayerWithNothingWonGoesFromTheTallyStraightToTheCommit) {
  SetUpPlayer(0, kChara);
  GetGameFlow()->m_iMode = 2;  // story: no save question
  // Set beforehand so that the check near the end can show the commit clearing it; a flag that was
  // never set would prove nothing.
  GetGameData()->m_InterimSave.SetValid(true);
  Start();
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(m_Music.m_adwRequests, std::vector<uint32_t>{kResultMusicTrack});
  // The predicate itself steps a frame with decide once the tally reaches its waiting step. It
  // reads the state after that step, so the loop ends as soon as the skill page is entered and the
  // count below starts there.
  ASSERT_TRUE(RunUntil([&] {
    if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
    return m_Routine.m_dwState == CResultRoutine::kStateSkills;
  }, 1000));
  // From the tally's end, each other page ends at its first step: one frame each.
  std::vector<uint32_t> adwStates;
  // The state is recorded before each step, so the list begins with the skill page, 2, and ends
  // with 7. The sixth step then leaves 7 for the closing state.
  for (int32_t i = 0; i < 6; ++i) {
    adwStates.push_back(m_Routine.m_dwState);
    Step();
  }
  EXPECT_EQ(adwStates, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(m_Routine.m_dwState, CResultRoutine::kStateClosing);
  EXPECT_EQ(m_Music.m_adwStops.back(), 200u);
  EXPECT_EQ(GetMessageBox()->m_nAnswer, CMessageBox::kNoQuestion) << "the story mode never asks to save";
  EXPECT_FALSE(GetGameData()->m_InterimSave.IsValid());
  ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }, 60));
  EXPECT_EQ(m_Routine.m_iResult, 0);
}

// Idles far longer than the tally's opening takes, to show that sub-state 2 is a real wait and not
// a timed one, then lets the run finish from there.
TEST_F(ResultRoutineTest, TheTallyNeedsItsTwoDecides) {
  SetUpPlayer(0, kChara);
  GetGameFlow()->m_iMode = 2;
  Start();
  // Without input the screen stays on the tally for good.
  for (int32_t i = 0; i < 400; ++i) Step();
  EXPECT_EQ(m_Routine.m_dwState, CResultRoutine::kStateTally);
  EXPECT_EQ(m_Routine.m_nSub, 2);
  EXPECT_TRUE(m_Routine.IsPortraitShown());
  EXPECT_EQ(m_Routine.m_nPageTitle, kResultPageTally);
  const std::vector<S_VISIT> visits = PlayThrough();
  EXPECT_TRUE(m_Routine.IsFinished());
  // The long wait did not leave the tally, so the recorded run has to begin on that page.
  EXPECT_EQ(visits.front().dwState, CResultRoutine::kStateTally);
}

TEST_F(ResultRoutineTest, TwoPlayersSeeTheirOwnPagesInTurnThenTheSharedOnes) {
  SetUpPlayer(0, kChara);
  SetUpPlayer(1, kChara2);
  GainLevels(0, 1);
  GainLevels(1, 1);
  CGameFlow& flow = *GetGameFlow();
  flow.m_iMode = 2;
  CGameData& data = *GetGameData();
  // Each player rides a horse of their own, so both have something for the growth page. The two
  // horses fill stalls 0 and 1, which makes stall 2 the first free one for the reward.
  data.m_aHorseRecord[0] = Horse(0, 1);
  data.m_aHorseRecord[1] = Horse(1, 2);
  flow.m_aiHorse[0] = 0;
  flow.m_aiHorse[1] = 1;
  S_BATTLE_RESULT& result = flow.m_RewardsRecord;
  result.m_aWeapon[0] = Weapon(10);
  // Both players' weapon rewards share one array: player 1's list starts kWeaponRewardsPerPlayer
  // entries in, so an entry written at index 1 would belong to player 0.
  result.m_aWeapon[kWeaponRewardsPerPlayer] = Weapon(11);
  result.m_aHorse[0] = Horse(2, 3);
  result.m_dwUnlockBits = 1u << 3;
  Start();
  EXPECT_EQ(m_Routine.m_byTwoPlayers, 1);
  const std::vector<S_VISIT> visits = PlayThrough();
  ASSERT_TRUE(m_Routine.IsFinished());
  // Each pair is a state and the player it runs for. States 1 to 4 run once for player 0 and again
  // for player 1; states 5 to 7 run once for both, with the player number still at 1. In story
  // mode 10 follows 7 directly.
  const std::vector<S_VISIT> expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1},
                                         {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {10, 1}};
  EXPECT_EQ(visits, expected);
  // What both players did reached the game data.
  // Each character's record starts with one weapon: the reward takes slot 1.
  EXPECT_EQ(data.m_aCharaRecord[kChara].m_weaponSlots[1].m_dwWeaponId, 10u);
  EXPECT_EQ(data.m_aCharaRecord[kChara2].m_weaponSlots[1].m_dwWeaponId, 11u);
  EXPECT_NE(data.m_aCharaRecord[kChara].m_qwSkills, 0u) << "the skill point was spent";
  EXPECT_EQ(data.m_aHorseRecord[2].m_iBreed, 2) << "the won horse took the first free stall";
}

// Walks the tally through its two presses: the first opens the counting, the second adds what is
// left in one step, and a further one closes the page.
TEST_F(ResultRoutineTest, DecideDuringTheCountAddsTheRestAtOnceWithTheLevelUpsAsSkillPoints) {
  SetUpPlayer(0, kChara, 10);
  GetGameFlow()->m_iMode = 2;
  // A bonus over three thresholds.
  const uint32_t dwExperience = GetGameFlow()->m_aCharacter[0].m_dwExperience;
  // The sum lands one point past threshold 12. Starting at level 10, that passes thresholds 10, 11
  // and 12, so three levels are gained and the level becomes 13.
  const uint32_t dwBonus = GetExperienceThreshold(12) - dwExperience + 1;
  // A guard for the sample data: the test expects the whole bonus to be counted, so the bonus must
  // stay within the tally's limit.
  ASSERT_LE(dwBonus, kTallyMaxBonus);
  GetGameFlow()->m_RewardsRecord.m_aScore[0].m_dwBonusExperience = dwBonus;
  Start();
  ASSERT_TRUE(RunUntilSub(CResultRoutine::kStateTally, 2, 400));
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_Tally.m_aPanel[0].IsShown(); }));
  Step(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_Tally.m_aPanel[2].IsShown(); }));
  Step();  // one counting frame: four points, with the tick
  EXPECT_EQ(m_Routine.m_Tally.m_Count.m_dwCounted, kTallyStepPoints);
  EXPECT_EQ(m_Se.Count(kTallySeTick), 1u);
  // Forgets the tick of the slow frame, so that the list checked below holds just the sounds of
  // the fast step.
  m_Se.m_adwPlayed.clear();
  Step(kDecide);
  EXPECT_EQ(m_Routine.m_Tally.m_Count.m_dwCounted, dwBonus);
  EXPECT_EQ(m_Routine.m_adwLevelsGained[0], 3u);
  EXPECT_EQ(m_Routine.m_aChara[0].m_dwLevel, 13u);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{kTallySeLevelUp}) << "no tick on the fast step";
  EXPECT_EQ(m_Routine.m_Tally.m_byLevelUp, 1);
  EXPECT_EQ(m_Routine.m_nSub, 4) << "closing needs a further press";
  Step(kDecide);
  EXPECT_EQ(m_Routine.m_nSub, 5);
  ASSERT_TRUE(RunUntilSub(CResultRoutine::kStateSkills, 2));
  // The levels gained in the tally arrive on the skill page as points, one for each level.
  EXPECT_EQ(m_Routine.m_Skills.m_Learn.m_dwPoints, 3u);
}

class ResultSkillTest : public ResultTest {
 protected:
  // Player 0 with dwPoints skill points, at the skill page's input step with the panel shown.
  void OpenSkills(uint32_t dwPoints, uint64_t qwMask = 0) {
    // The mask goes into both the saved record and the flow's copy, so the two agree when the
    // screen starts. It is written after the player is set up, which fills in the flow's record,
    // and before the levels are gained.
    SetUpPlayer(0, kChara);
    GetGameData()->m_aCharaRecord[kChara].m_qwSkills = qwMask;
    GetGameFlow()->m_aCharacter[0].m_qwSkills = qwMask;
    GainLevels(0, dwPoints);
    GetGameFlow()->m_iMode = 2;
    Start();
    ASSERT_TRUE(RunUntil([&] {
      if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
      // Waiting for the sub-state alone is not enough: the panel has to be shown as well before a
      // test sends its first press.
      return m_Routine.m_dwState == CResultRoutine::kStateSkills && m_Routine.m_nSub == 2 && Shown();
    }, 1000));
  }
  bool Shown() const { return m_Routine.m_Skills.m_Panel.m_dwState == CSkillTreePanel::kStateShown; }
  // Called between presses, because learning a skill or moving the cursor can take the panel out
  // of its shown state for some frames.
  bool WaitShown() { return RunUntil([&] { return Shown(); }, 200); }
  const S_SKILL_LEARNING& Learn() const { return m_Routine.m_Skills.m_Learn; }
};

TEST_F(ResultSkillTest, LearnUndoAndTheLastPointFollowTheGuide) {
  OpenSkills(2);
  EXPECT_EQ(Guide(), kSkillGuideLearn);
  m_Se.m_adwPlayed.clear();
  Step(kUndo);  // nothing to take back yet
  EXPECT_EQ(Learn().m_dwPoints, 2u);
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());

  // The cursor starts on a root: learnable.
  const uint32_t dwColumn = m_Routine.m_Skills.m_dwColumn, dwRow = m_Routine.m_Skills.m_dwRow;
  // Turns the cursor's cell into a node index, which is also the bit of the skill in the mask. The
  // assertion after it rules out an empty cell, whose result would be no valid shift below.
  const uint32_t dwNode = FindSkillNodeAtGrid(GetSkillTreeData(), kChara, dwColumn, dwRow);
  ASSERT_LT(dwNode, kSkillLearnNodes);
  Step(kDecide);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{kResultSeDecide});
  EXPECT_EQ(Learn().m_dwPoints, 1u);
  EXPECT_EQ(Learn().m_qwMask, uint64_t{1} << dwNode);
  EXPECT_EQ(Guide(), kSkillGuideLearnOrUndo);
  ASSERT_TRUE(WaitShown());

  // An empty cell refuses.
  Step(0, 0, kRight);
  ASSERT_TRUE(WaitShown());
  ASSERT_EQ(FindSkillNodeAtGrid(GetSkillTreeData(), kChara, m_Routine.m_Skills.m_dwColumn, m_Routine.m_Skills.m_dwRow),
            kSkillNodeNone);
  m_Se.m_adwPlayed.clear();
  Step(kDecide);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{kResultSeRefused});
  EXPECT_EQ(Learn().m_dwPoints, 1u);

  // Undo gives back exactly the mask and the point.
  Step(kUndo);
  EXPECT_EQ(Learn().m_dwPoints, 2u);
  EXPECT_EQ(Learn().m_qwMask, 0u);
  EXPECT_EQ(Guide(), kSkillGuideLearn);

  // Two roots take both points: the guide says done, and decide closes.
  Step(0, 0, kLeft);
  ASSERT_TRUE(WaitShown());
  Step(kDecide);
  ASSERT_TRUE(WaitShown());
  Step(0, 0, kDown);
  ASSERT_TRUE(WaitShown());
  Step(kDecide);
  EXPECT_EQ(Learn().m_dwPoints, 0u);
  EXPECT_EQ(Guide(), kSkillGuideDone);
  const uint64_t qwLearned = Learn().m_qwMask;
  EXPECT_EQ(__builtin_popcountll(qwLearned), 2);
  ASSERT_TRUE(WaitShown());
  // With no points left the same button changes its meaning: it closes the page and no longer
  // tries to learn, although the cursor is on a node.
  Step(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_dwState == CResultRoutine::kStateWeapons; }, 200));
  // The page works on its own mask; leaving it hands the result to the screen's character record.
  EXPECT_EQ(m_Routine.m_aChara[0].m_qwSkills, qwLearned);
}

// Covers the case where points can never be spent. Without it a player who has learned everything
// would be stuck on the page, since decide otherwise closes once the points are gone.
TEST_F(ResultSkillTest, PointsLeftWithNothingLearnableLetDecideClose) {
  // One bit shifted up and then lowered by one sets all the bits below it: with 3 nodes it would
  // be 8 - 1 = 7, binary 111. Here it marks each learnable node as known.
  OpenSkills(2, (uint64_t{1} << kSkillLearnNodes) - 1);
  Step(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_dwState == CResultRoutine::kStateWeapons; }, 200));
  EXPECT_EQ(m_Routine.m_aChara[0].m_qwSkills, (uint64_t{1} << kSkillLearnNodes) - 1);
}

class ResultWeaponTest : public ResultTest {
 protected:
  void SetUpWeapons(std::initializer_list<uint32_t> slots, std::initializer_list<S_WEAPON_REWARD> rewards) {
    SetUpPlayer(0, kChara);
    S_CHARA_RECORD& record = GetGameFlow()->m_aCharacter[0];
    // A fresh record already holds one weapon, so all the slots are emptied first; the ids passed
    // in then fill them from slot 0.
    for (S_WEAPON_SLOT& slot : record.m_weaponSlots) slot = S_WEAPON_SLOT{};
    uint32_t i = 0;
    for (uint32_t id : slots) record.m_weaponSlots[i++].m_dwWeaponId = id;
    // Copies the edited record back into the saved data, so that the flow and the game data start
    // with the same slots.
    GetGameData()->m_aCharaRecord[kChara] = record;
    i = 0;
    for (const S_WEAPON_REWARD& r : rewards) GetGameFlow()->m_RewardsRecord.m_aWeapon[i++] = r;
    GetGameFlow()->m_iMode = 2;
    Start();
    ASSERT_TRUE(RunUntil([&] {
      if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
      return m_Routine.m_dwState == CResultRoutine::kStateWeapons;
    }, 1000));
  }
  // Frames until an offer waits (sub-state 3 or 4 with the item shown) or the last question.
  bool WaitOffer() {
    // Sub-state 3 offers a weapon while a slot is free and 4 when none is. Both also need the item
    // in its choosing state before a press is sent. Sub-state 6 is the last question and ends the
    // wait by itself.
    return RunUntil([&] {
      const int32_t n = m_Routine.m_nSub;
      return ((n == 3 || n == 4) && m_Routine.m_Weapons.m_Sel.m_Sel.m_nState == kSelStateChoosing) || n == 6;
    });
  }
  uint32_t SlotId(uint32_t i) const { return m_Routine.m_Weapons.m_Choices.m_aSlot[i].m_dwWeaponId; }
};

TEST_F(ResultWeaponTest, SevenRewardsFillTheFirstSevenEmptySlots) {
  SetUpWeapons({}, {Weapon(20), Weapon(21), Weapon(22), Weapon(23), Weapon(24), Weapon(25), Weapon(26)});
  for (uint32_t k = 0; k < 7; ++k) {
    ASSERT_TRUE(WaitOffer());
    EXPECT_EQ(m_Routine.m_nSub, 3);
    EXPECT_EQ(Guide(), 30u);
    Step(kDecide);
  }
  ASSERT_TRUE(WaitOffer());
  EXPECT_EQ(m_Routine.m_nSub, 6);
  EXPECT_EQ(Guide(), 2u);
  // Taking a weapon into an empty slot is not recorded as a choice, so after seven of them there
  // is still nothing to undo and the question stays open.
  Step(kUndo);  // no choice to take back
  EXPECT_EQ(m_Routine.m_nSub, 6);
  Step(kDecide);
  // Compares with greater than, not with the next state, because pages with nothing to show pass
  // within a frame and the screen may be further on.
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_dwState > CResultRoutine::kStateWeapons; }));
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(m_Routine.m_aChara[0].m_weaponSlots[i].m_dwWeaponId, 20 + i);
  EXPECT_EQ(m_Routine.m_aChara[0].m_weaponSlots[7].m_dwWeaponId, kWeaponIdEmpty);
  EXPECT_EQ(m_Routine.m_aChara[0].m_weaponSlots[0].m_dwBadge, 1u) << "the reward's element is the slot's badge";
}

TEST_F(ResultWeaponTest, FullSlotsAskForAChoiceAndUndoAtTheLastQuestionRestoresTheSlots) {
  SetUpWeapons({1, 2, 3, 4, 5, 6, 7, 8}, {Weapon(30), Weapon(31), S_WEAPON_REWARD{}, Weapon(33)});
  ASSERT_TRUE(WaitOffer());
  // Weapon 33 stands behind an empty entry and is never offered, so two offers remain of the four
  // entries.
  EXPECT_EQ(m_Routine.m_Weapons.m_dwCount, 2u) << "the list stops at the first empty reward";
  EXPECT_EQ(m_Routine.m_nSub, 4);
  EXPECT_EQ(Guide(), 31u);
  EXPECT_EQ(m_Routine.m_Weapons.m_Sel.m_Sel.m_byNotice, 1);
  // The list has nine rows: row 0 is the offered weapon and rows 1 to 8 are slots 0 to 7. After
  // the wrap, one press down returns to row 0 and the next reaches row 1, slot 0.
  Step(0, 0, kUp);  // wraps from 0 to 8
  EXPECT_EQ(m_Routine.m_Weapons.m_dwCursor, 8u);
  Step(0, 0, kDown);
  Step(0, 0, kDown);
  EXPECT_EQ(m_Routine.m_Weapons.m_dwCursor, 1u);
  Step(kDecide);  // slot 0 gives way to weapon 30
  ASSERT_TRUE(WaitOffer());
  EXPECT_EQ(SlotId(0), 30u);
  // The guide changes from 31 to 32 because the replacement just made can be undone.
  EXPECT_EQ(Guide(), 32u);
  Step(kDecide);  // cursor 0: the offered weapon 31 is given up, still a choice
  ASSERT_TRUE(WaitOffer());
  EXPECT_EQ(m_Routine.m_nSub, 6);
  EXPECT_EQ(Guide(), 36u);
  // Replacing slot 0 was the first choice and giving up weapon 31 the second. Both are counted, so
  // a refusal can be taken back as well.
  EXPECT_EQ(m_Routine.m_Weapons.m_Choices.m_dwChoices, 2u);

  Step(kUndo);  // back to the offer of weapon 31 with the slots before that choice
  ASSERT_TRUE(WaitOffer());
  EXPECT_EQ(m_Routine.m_nSub, 4);
  EXPECT_EQ(m_Routine.m_Weapons.m_dwCurrent, 1u);
  EXPECT_EQ(m_Routine.m_Weapons.m_Choices.m_dwChoices, 1u);
  // One undo reverts one choice: weapon 30 from the first stays in slot 0.
  EXPECT_EQ(SlotId(0), 30u);
  // Each offer opens with the cursor on row 0, so two presses down reach row 2, which is slot 1.
  Step(0, 0, kDown);
  Step(0, 0, kDown);
  Step(kDecide);  // slot 1 gives way to weapon 31
  ASSERT_TRUE(WaitOffer());
  Step(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_dwState > CResultRoutine::kStateWeapons; }));
  const S_WEAPON_SLOT(&slots)[kCharaWeaponSlotCount] = m_Routine.m_aChara[0].m_weaponSlots;
  EXPECT_EQ(slots[0].m_dwWeaponId, 30u);
  EXPECT_EQ(slots[1].m_dwWeaponId, 31u);
  EXPECT_EQ(slots[2].m_dwWeaponId, 3u);
}

// Stalls 0 to 4 are occupied, so three of the four rewards go straight into stalls 5 to 7 and the
// last must displace a horse. The test picks the one being ridden, to show that it may be
// released.
TEST_F(ResultRoutineTest, FourHorsesWithThreeFreeStallsAskForTheFourthAndReplaceARiddenHorse) {
  SetUpPlayer(0, kChara);
  CGameFlow& flow = *GetGameFlow();
  flow.m_iMode = 2;
  CGameData& data = *GetGameData();
  for (int32_t i = 0; i < 5; ++i) data.m_aHorseRecord[i] = Horse(i % 6, i + 1);
  flow.m_aiHorse[0] = 2;
  for (int32_t k = 0; k < 4; ++k) flow.m_RewardsRecord.m_aHorse[k] = Horse(5, 20 + k);
  Start();
  std::vector<uint32_t> adwGuides;
  ASSERT_TRUE(RunUntil([&] {
    if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
    // The player rides a horse, so the growth page stops for input here and must be closed before
    // the reward page is reached.
    if (m_Routine.m_dwState == CResultRoutine::kStateHorseGrowth && m_Routine.m_nSub == 2) Step(kDecide);
    return m_Routine.m_dwState == CResultRoutine::kStateHorses;
  }, 2000));
  CResultHorseRewardPage& page = m_Routine.m_Horses;
  const auto WaitOffer = [&] {
    return RunUntil([&] {
      const int32_t n = m_Routine.m_nSub;
      return ((n == 3 || n == 4) && page.m_Sel.m_Sel.m_nState == kSelStateChoosing) || n == 6;
    });
  };
  for (int32_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(WaitOffer());
    EXPECT_EQ(m_Routine.m_nSub, 3);
    EXPECT_EQ(Guide(), 33u);
    Step(kDecide);
  }
  ASSERT_TRUE(WaitOffer());
  EXPECT_EQ(m_Routine.m_nSub, 4);
  EXPECT_EQ(Guide(), 34u) << "no choice yet: no undo offered";
  // Taking horses into free stalls leaves no choice behind, so undo changes nothing and the offer
  // stays open.
  Step(kUndo, 0, 0);
  EXPECT_EQ(m_Routine.m_nSub, 4);
  // Player 1's input is not read on this page.
  Step(kDecide, 0, 0, 1);
  EXPECT_EQ(m_Routine.m_nSub, 4);
  for (int32_t i = 0; i < 3; ++i) Step(0, 0, kDown);
  Step(kDecide);  // row 3: stall 2, the ridden horse
  ASSERT_TRUE(WaitOffer());
  EXPECT_EQ(m_Routine.m_nSub, 6);
  EXPECT_EQ(Guide(), 36u);
  Step(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_dwState >= CResultRoutine::kStateClosing; }));
  // The nouns run from 20 to 23 in reward order, so 23 is the fourth horse.
  EXPECT_EQ(data.m_aHorseRecord[2].m_iNameNoun, 23) << "the ridden horse was released for the fourth";
  EXPECT_EQ(data.m_aHorseRecord[5].m_iNameNoun, 20);
  EXPECT_EQ(data.m_aHorseRecord[6].m_iNameNoun, 21);
  EXPECT_EQ(data.m_aHorseRecord[7].m_iNameNoun, 22);
}

TEST_F(ResultRoutineTest, HorseGrowthCountsBothGainsAndTakesTheFormOfTheHighestLevel) {
  SetUpPlayer(0, kChara);
  CGameFlow& flow = *GetGameFlow();
  flow.m_iMode = 2;
  CGameData& data = *GetGameData();
  data.m_aHorseRecord[4] = Horse(1, 7, 900);
  flow.m_aiHorse[0] = 4;
  S_HORSE_GROWTH& growth = flow.m_RewardsRecord.m_aHorseGrowth[0];
  // Gives the form of each level its own first stat, 100 for level 0 up to 500 for level 4, so the
  // value read later tells which form was taken.
  for (int32_t s = 0; s < 5; ++s) growth.m_aStep[s] = Horse(1, 7, 0), growth.m_aStep[s].m_iStat[0] = 100 * (s + 1);
  growth.m_dwMountedKoCount = 30;
  growth.m_dwMountedKoBonus = 600;
  // The two gains add up to 600 + 800 = 1,400, which takes the horse from 900 to 2,300 experience.
  growth.m_dwScoreBonus = 800;  // 900 + 1,400 passes levels 1 and 2
  Start();
  ASSERT_TRUE(RunUntil([&] {
    if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
    return m_Routine.m_dwState == CResultRoutine::kStateHorseGrowth && m_Routine.m_Growth.m_aPanel[0].IsShown();
  }, 1000));
  Step();
  EXPECT_EQ(m_Routine.m_Growth.m_Count.m_dwCountedA, 4u) << "gain A first";
  EXPECT_EQ(m_Routine.m_Growth.m_Count.m_dwCountedB, 0u);
  // Decide adds what is left of both gains at once. Two levels are passed in that step and the
  // form jumps to the later one: stat 300, not 200. The forms hold 0 experience, so the 2,300
  // shows that taking one keeps the horse's own count.
  Step(kDecide);
  EXPECT_EQ(m_Routine.m_Growth.m_Horse.m_iExperience, 2300);
  EXPECT_EQ(m_Routine.m_Growth.m_Horse.m_iStat[0], 300) << "the form of level 2";
  EXPECT_EQ(m_Routine.m_Growth.m_byLevelUp, 1);
  Step(kDecide);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_dwState >= CResultRoutine::kStateClosing; }));
  EXPECT_EQ(data.m_aHorseRecord[4].m_iExperience, 2300);
  EXPECT_EQ(data.m_aHorseRecord[4].m_iStat[0], 300);
}

TEST_F(ResultRoutineTest, UnlocksAreAnnouncedInOrderAndOnlyPlayerZeroClosesThem) {
  SetUpPlayer(0, kChara);
  SetUpPlayer(1, kChara2);
  CGameFlow& flow = *GetGameFlow();
  flow.m_iMode = 2;
  S_BATTLE_RESULT& result = flow.m_RewardsRecord;
  // The bits are set out of order on purpose; the announcements must come in ascending order of
  // bit: 1, 4, 9.
  result.m_dwUnlockBits = (1u << 9) | (1u << 1) | (1u << 4);
  result.m_dwUnlockedChara = 30;
  // Bits 0 and 1 stand for the two players, so each of their characters gets an announcement of
  // its own.
  result.m_dwMaxLevelBits = 3;
  result.m_byFirstStory = 1;
  Start();
  ASSERT_TRUE(RunUntil([&] {
    if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) {
      // The tally reads the pad of the player it is showing, so the press goes to whichever player
      // is current.
      Step(kDecide, 0, 0, m_Routine.m_dwPlayer);
    }
    return m_Routine.m_dwState == CResultRoutine::kStateUnlocks;
  }, 2000));
  std::vector<S_UNLOCK_ANNOUNCEMENT> shown;
  while (m_Routine.m_dwState == CResultRoutine::kStateUnlocks) {
    // Leaving the unlock state also ends the wait. Without that, the wait after the last popup
    // would run out of frames and fail.
    ASSERT_TRUE(RunUntil([&] {
      return m_Routine.m_dwState != CResultRoutine::kStateUnlocks || m_Routine.m_Unlocks.m_PopupState.IsShown();
    }));
    if (m_Routine.m_dwState != CResultRoutine::kStateUnlocks) break;
    shown.push_back(m_Routine.m_Unlocks.m_Shown);
    Step(kDecide, 0, 0, 1);
    EXPECT_TRUE(m_Routine.m_Unlocks.m_PopupState.IsShown()) << "player 1's decide does not close it";
    Step(kDecide);
    // Keeps a popup that never goes away from looping forever.
    ASSERT_LT(shown.size(), 10u);
  }
  // Three unlock bits, one character, two highest levels and the first story make seven.
  ASSERT_EQ(shown.size(), 7u);
  const uint32_t adwMessage[] = {14, 14, 14, 15, 16, 16, 17};
  const uint32_t adwValue[] = {1, 4, 9, 30, kChara, kChara2, kUnlockNoCharacter};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].dwMessage, adwMessage[i]) << i;
    EXPECT_EQ(shown[i].dwValue, adwValue[i]) << i;
  }
  EXPECT_EQ(m_Routine.m_nPageTitle, kResultPageUnlocks);
}

TEST_F(ResultRoutineTest, NoUnlockShowsNoPopupAndKeepsTheTitle) {
  SetUpPlayer(0, kChara);
  GetGameFlow()->m_iMode = 2;
  Start();
  ASSERT_TRUE(RunUntil([&] {
    if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
    return m_Routine.m_dwState >= CResultRoutine::kStateUnlocks;
  }, 1000));
  // Read before the page gets its frame, so the comparison shows that an empty unlock page leaves
  // the title of the page before it.
  const int32_t nTitle = m_Routine.m_nPageTitle;
  Step();
  EXPECT_GT(m_Routine.m_dwState, CResultRoutine::kStateUnlocks);
  EXPECT_TRUE(m_Routine.m_Unlocks.m_PopupState.IsHidden());
  EXPECT_EQ(m_Routine.m_nPageTitle, nTitle);
}

// Puts one recognisable value into each part of the result and checks after a full run where each
// one landed.
TEST_F(ResultRoutineTest, TheCommitWritesTheRecordsHorsesScenarioAndUnlocks) {
  SetUpPlayer(0, kChara);
  CGameFlow& flow = *GetGameFlow();
  flow.m_iMode = 2;
  CGameData& data = *GetGameData();
  data.m_InterimSave.SetValid(true);
  S_BATTLE_RESULT& result = flow.m_RewardsRecord;
  result.m_aScore[0].m_dwBonusExperience = 500;
  result.m_aScore[0].m_dwKoCount = 77;
  result.m_aScore[0].m_dwTotal = 1234;
  result.m_aScore[0].m_dwBattleTime = 3600;
  result.m_aWeapon[0] = Weapon(40, 5);
  result.m_aHorse[0] = Horse(3, 9);
  result.m_dwUnlockBits = 1u << 2;
  const uint32_t dwExperience = flow.m_aCharacter[0].m_dwExperience;
  // The scenario indexes the record array below, so a negative one has to stop the test here.
  const int32_t nScenario = GetGameModeState().m_nScenario;
  ASSERT_GE(nScenario, 0);
  Start();
  PlayThrough();
  ASSERT_TRUE(m_Routine.IsFinished());
  const S_CHARA_RECORD& record = data.m_aCharaRecord[kChara];
  struct Row {
    const char* pszWhat;
    int64_t nGot, nWant;
  };
  const Row rows[] = {
      {"experience", record.m_dwExperience, dwExperience + 500},
      {"weapon id", record.m_weaponSlots[1].m_dwWeaponId, 40},
      {"weapon power bonus", record.m_weaponSlots[1].m_dwPowerBonus, 5},
      {"flow record experience", flow.m_aCharacter[0].m_dwExperience, dwExperience + 500},
      {"horse won", data.m_aHorseRecord[0].m_iNameNoun, 9},
      {"interim save valid", data.m_InterimSave.IsValid() ? 1 : 0, 0},
      {"scenario KO count", data.m_aScenarioRecord[nScenario].m_dwKoCount, 77},
      {"scenario best total", data.m_aScenarioRecord[nScenario].m_dwScore, 1234},
      {"scenario best time", data.m_aScenarioRecord[nScenario].m_dwTime, 3600},
      {"story 2 opened", data.m_aCampaignRecord[2].m_byAvailable, 1},
      {"character 2 playable", data.m_aCharaRecord[2].m_byUnlocked, 1},
  };
  for (const Row& row : rows) EXPECT_EQ(row.nGot, row.nWant) << row.pszWhat;
}

// Earns experience, a skill point and a weapon, then quits on the weapon page. The gains live in
// the screen's own copies until the commit, so the saved data must not change at all.
TEST_F(ResultRoutineTest, LeavingBeforeTheCommitLeavesTheGameDataUntouched) {
  SetUpPlayer(0, kChara);
  GainLevels(0, 1);
  GetGameFlow()->m_RewardsRecord.m_aWeapon[0] = Weapon(50);
  GetGameFlow()->m_RewardsRecord.m_aScore[0].m_dwBonusExperience = 300;
  Start();  // marks the screen's music unlocked
  // The snapshot has to come after the start, which itself changes the game data; taken earlier,
  // the comparison would fail on that change.
  const auto pBefore = std::make_unique<CGameData>(*GetGameData());
  ASSERT_TRUE(RunUntil([&] {
    if (m_Routine.m_dwState == CResultRoutine::kStateTally && m_Routine.m_nSub >= 2) Step(kDecide);
    if (m_Routine.m_dwState == CResultRoutine::kStateSkills && m_Routine.m_nSub == 2) Step(kDecide);
    return m_Routine.m_dwState == CResultRoutine::kStateWeapons;
  }, 2000));
  EXPECT_FALSE(m_Routine.IsFinished());
  // A quit from the host finishes the screen at once from the middle of a page, with result 2
  // where a completed run gives 0.
  m_Host.m_bQuit = true;
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 2);
  m_Routine.Release();
  // Compares the whole object byte by byte after the release, so a late write during the release
  // would show up too.
  EXPECT_EQ(std::memcmp(GetGameData(), pBefore.get(), sizeof(CGameData)), 0);
}

TEST_F(ResultRoutineTest, ReleaseGivesThePackBackAndTheHeapReturnsToItsBaseline) {
  SetUpPlayer(0, kChara);
  // The baseline is read before the start, which loads the pack. Equal free bytes at the end mean
  // that the frames in between left nothing behind on the game heap either.
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  Start();
  ASSERT_NE(m_Routine.m_pPack, nullptr);
  for (int32_t i = 0; i < 100; ++i) Step();
  m_Routine.Release();
  EXPECT_EQ(m_Routine.m_pPack, nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
}

TEST_F(ResultRoutineTest, WithoutItsPackTheScreenCommitsAtOnceAndEnds) {
  SetUpPlayer(0, kChara);
  GetGameFlow()->m_RewardsRecord.m_aWeapon[0] = Weapon(60);
  GetGameFlow()->m_RewardsRecord.m_aScore[0].m_dwBonusExperience = 10;
  const uint32_t dwBefore = GetGameFlow()->m_aCharacter[0].m_dwExperience;
  // The archive is closed, replaced by one with a single 16-byte entry, and opened again. The
  // screen then finds no pack of its own, and this must be in place before it starts.
  GetLinkDataArchive()->Close();
  CLinkDataWriter writer;
  writer.SetPlain(0, std::vector<uint8_t>(16, 0));
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  Start();
  EXPECT_EQ(m_Routine.m_pPack, nullptr);
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(m_Routine.m_byCommitted, 1);
  // Nothing won is lost: the bonus is counted whole and the weapon takes a free slot.
  const S_CHARA_RECORD& record = GetGameData()->m_aCharaRecord[kChara];
  EXPECT_EQ(record.m_dwExperience, dwBefore + 10);
  EXPECT_EQ(record.m_weaponSlots[1].m_dwWeaponId, 60u);
  // A further frame and a draw must still work on a finished screen that has no pack.
  Step();
  m_Routine.Draw();
  EXPECT_TRUE(m_Routine.IsFinished());
}

}  // namespace
}  // namespace result_test
