// The save and load screen driven frame by frame: the list's cursor and scrolling, the
// rows a slot shows (with the values of a damaged save file checked), the save and leave
// questions, and loading a slot into the game flow.
#include "screens/story/saveload_routine.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/tables/battle_texts.h"
#include "tests/screens/story/saveload_fixture.h"

namespace saveload_test {
namespace {

TEST(SaveRowCellsTest, SlotValuesAreCheckedBeforeTheyPickACell) {
  struct S_CASE {
    int32_t iCharacter, iDifficulty, iStages;
    bool bUsed;
    int32_t iDifficultyCell, iStage, iBattle;
    bool bComplete;
  };
  const S_CASE kCases[] = {
      {17, 1, 1, false, -1, -1, -1, false},  // the empty slot
      {99, 1, 1, false, -1, -1, -1, false},  // no such character: empty
      {-1, 1, 1, false, -1, -1, -1, false},
      {0, 2, 1, true, 2, 0, 1, false},  // character 0's first stage: scenario 1, battle 1
      {0, 4, 6, true, 4, 5, 18, true},  // its sixth: scenario 43, battle 18, the banner
      {0, 5, 0, true, -1, -1, -1, false},  // stage 0 would read column -1
      {0, 7, 7, true, -1, -1, -1, false},
      {16, 0, 6, true, 0, 5, 1, true},  // scenario 2 of battle 1
  };
  for (const S_CASE& c : kCases) {
    S_SAVE_SLOT slot;
    slot.m_iCampaign = c.iCharacter;
    slot.m_iDifficulty = c.iDifficulty;
    slot.m_iStep = c.iStages;
    const S_SAVE_ROW_CELLS cells = GetSaveRowCells(slot);
    EXPECT_EQ(cells.m_bUsed, c.bUsed) << c.iCharacter;
    if (!c.bUsed) continue;
    EXPECT_EQ(cells.m_iDifficulty, c.iDifficultyCell) << c.iCharacter << " " << c.iDifficulty;
    EXPECT_EQ(cells.m_iStage, c.iStage) << c.iStages;
    EXPECT_EQ(cells.m_iBattle, c.iBattle) << c.iStages;
    EXPECT_EQ(cells.m_bComplete, c.bComplete) << c.iStages;
  }
}

// The story's six scenarios of every character, as the save list names their battles;
// the one table the campaign flow plays them from.
TEST(SaveRowCellsTest, TheStoryScenariosAreTheCampaignTable) {
  const int32_t kStory[17][6] = {
      {1, 3, 8, 13, 22, 43},   {0, 8, 13, 15, 29, 41},   {15, 26, 29, 35, 43, 12}, {8, 13, 15, 22, 38, 41},
      {1, 8, 15, 26, 38, 43},  {1, 6, 10, 16, 19, 33},   {10, 19, 29, 33, 39, 42}, {6, 10, 16, 18, 34, 42},
      {16, 19, 23, 29, 39, 42}, {0, 1, 4, 20, 30, 24},   {1, 14, 18, 27, 34, 36},  {0, 1, 8, 16, 31, 44},
      {0, 3, 7, 14, 34, 36},   {14, 16, 18, 27, 36, 44}, {0, 7, 14, 18, 34, 44},   {5, 25, 21, 37, 32, 11},
      {5, 9, 40, 17, 28, 2}};
  for (int32_t c = 0; c < 17; ++c) {
    for (int32_t s = 0; s < 6; ++s) EXPECT_EQ(GetCampaignScenario(c, s), kStory[c][s]) << c << " " << s;
  }
}

TEST_F(SaveLoadTest, TheCursorStartsOnTheLastSlotWithItsRowVisible) {
  struct S_CASE {
    uint32_t dwLast;
    int32_t iCursor, iTop;
  };
  for (const S_CASE& c : {S_CASE{20, 0, 0}, S_CASE{19, 19, 15}, S_CASE{7, 7, 5}, S_CASE{1, 1, 0}}) {
    GetGameData()->m_dwLastSlot = c.dwLast;
    Start(kSaveLoadModeLoad);
    ASSERT_TRUE(RunUntilList());
    EXPECT_EQ(m_Routine.m_iCursor, c.iCursor) << c.dwLast;
    EXPECT_EQ(m_Routine.m_iTop, c.iTop) << c.dwLast;
    m_Routine.Release();
  }
}

TEST_F(SaveLoadTest, MovingPastTheVisibleRowsScrollsAndUpFromTheFirstWraps) {
  GetGameData()->m_dwLastSlot = 4;
  Start(kSaveLoadModeLoad);
  ASSERT_TRUE(RunUntilList());
  EXPECT_EQ(m_Routine.m_iTop, 2);
  for (int32_t i = 0; i < 4; ++i) Step(kUp);
  ASSERT_EQ(m_Routine.m_iCursor, 0);
  ASSERT_EQ(m_Routine.m_iTop, 0);
  for (int32_t i = 0; i < 4; ++i) Step(kDown);
  ASSERT_EQ(m_Routine.m_iCursor, 4);
  EXPECT_EQ(m_Routine.m_iListState, CRavokSaveLoadRoutine::kListShown);

  // Down from 4 scrolls one row over 8 frames, six rows laid while it does.
  m_Se.m_adwPlayed.clear();
  Frame(0, kDown);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{1});
  EXPECT_EQ(m_Routine.m_iTop, 1);
  EXPECT_EQ(m_Routine.m_iListState, CRavokSaveLoadRoutine::kListScrolling);
  EXPECT_EQ(m_Routine.m_iRowsLaid, 6);
  for (int32_t i = 0; i < 7; ++i) Frame();
  EXPECT_EQ(m_Routine.m_iListState, CRavokSaveLoadRoutine::kListShown);
  EXPECT_EQ(m_Routine.m_iRowsLaid, 5);

  // Up from 0 wraps to 19 in one scroll to the last five rows.
  for (int32_t i = 0; i < 5; ++i) Step(kUp);
  ASSERT_EQ(m_Routine.m_iCursor, 0);
  Frame(0, kUp);
  EXPECT_EQ(m_Routine.m_iCursor, 19);
  EXPECT_EQ(m_Routine.m_iPrevTop, 0);
  EXPECT_EQ(m_Routine.m_iTop, 15);
  EXPECT_EQ(m_Routine.m_iListState, CRavokSaveLoadRoutine::kListScrolling);
  Frame();
  EXPECT_FLOAT_EQ(m_Routine.GetListPosition(), 15.0f * 2.0f * 0.125f);
  m_Routine.Release();
}

TEST_F(SaveLoadTest, AUsedSlotShowsItsCellsAndASixStageSlotItsBanner) {
  UseSlot(0, 3, 2, 6);
  UseSlot(1, 5, 5, 2);
  GetGameData()->m_dwLastSlot = 0;
  Start(kSaveLoadModeLoad);
  ASSERT_TRUE(RunUntilList());
  const S_SAVE_ROW& complete = m_Routine.m_aRow[0];
  EXPECT_FALSE(complete.m_Banner.m_Prim.IsHidden());
  EXPECT_FALSE(complete.m_Difficulty.m_Prim.IsHidden());
  EXPECT_TRUE(complete.m_Empty.m_Prim.IsHidden());
  const S_SAVE_ROW& second = m_Routine.m_aRow[1];
  EXPECT_TRUE(second.m_Banner.m_Prim.IsHidden());
  EXPECT_TRUE(second.m_Difficulty.m_Prim.IsHidden()) << "difficulty 5 shows no cell";
  EXPECT_FALSE(second.m_Stage.m_Prim.IsHidden());
  const S_SAVE_ROW& empty = m_Routine.m_aRow[2];
  EXPECT_FALSE(empty.m_Empty.m_Prim.IsHidden());
  EXPECT_TRUE(empty.m_Icon.m_Prim.IsHidden());
  m_Routine.Release();
}

// Used slots that hold no stage won, seven stages and a difficulty past the strip (a
// load refuses such a file; the screen does not rely on it): the rows show the slot
// without the cells those values would pick.
TEST_F(SaveLoadTest, SlotValuesPastTheStripsShowTheSlotWithoutTheCellsTheyWouldMisread) {
  CGameData written;
  const int32_t kSlots[][3] = {{2, 1, 0}, {4, 9, 7}, {6, 2, 6}};
  for (uint32_t s = 0; s < 3; ++s) {
    written.m_aSaveSlot[s].m_iCampaign = kSlots[s][0];
    written.m_aSaveSlot[s].m_iDifficulty = kSlots[s][1];
    written.m_aSaveSlot[s].m_iStep = kSlots[s][2];
  }
  written.m_dwLastSlot = 0;
  *GetGameData() = written;
  Start(kSaveLoadModeLoad);
  ASSERT_TRUE(RunUntilList());
  const S_SAVE_ROW& none = m_Routine.m_aRow[0];
  EXPECT_FALSE(none.m_Icon.m_Prim.IsHidden());
  EXPECT_TRUE(none.m_Stage.m_Prim.IsHidden()) << "no stage won: no stage cell";
  EXPECT_TRUE(none.m_Battle.m_Prim.IsHidden());
  const S_SAVE_ROW& past = m_Routine.m_aRow[1];
  EXPECT_TRUE(past.m_Stage.m_Prim.IsHidden());
  EXPECT_TRUE(past.m_Banner.m_Prim.IsHidden());
  EXPECT_TRUE(past.m_Difficulty.m_Prim.IsHidden());
  const S_SAVE_ROW& whole = m_Routine.m_aRow[2];
  EXPECT_FALSE(whole.m_Stage.m_Prim.IsHidden());
  EXPECT_FALSE(whole.m_Banner.m_Prim.IsHidden());
  m_Routine.Release();
}

TEST_F(SaveLoadTest, LoadingAnEmptySlotIsRefusedAndAUsedOneGoesIntoTheFlow) {
  UseSlot(3, 9, 3, 4);
  GetGameData()->m_dwLastSlot = 20;
  Start(kSaveLoadModeLoad);
  EXPECT_EQ(m_Music.m_dwTrack, 27u);
  ASSERT_TRUE(RunUntilList());
  m_Se.m_adwPlayed.clear();
  Frame(kDecide);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{5});
  EXPECT_EQ(m_Routine.m_iState, CRavokSaveLoadRoutine::kList);
  for (int32_t i = 0; i < 3; ++i) Step(kDown);
  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_iState, CRavokSaveLoadRoutine::kLeaving);
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(GetGameFlow()->m_SaveBlock.m_iCampaign, 9);
  EXPECT_EQ(GetGameFlow()->m_SaveBlock.m_iStep, 4);
  EXPECT_EQ(GetGameData()->m_dwLastSlot, 3u);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }));
  m_Routine.Release();
}

TEST_F(SaveLoadTest, SavingOverAUsedSlotAsksTheSameQuestionAndNoReturnsToTheList) {
  UseSlot(1, 2, 1, 3);
  GetGameData()->m_dwLastSlot = 0;
  for (int32_t iSlot : {0, 1}) {
    Start(kSaveLoadModeSave);
    ASSERT_TRUE(RunUntilList());
    if (iSlot == 1) Step(kDown);
    Frame(kDecide);
    EXPECT_EQ(m_Routine.m_iState, CRavokSaveLoadRoutine::kSaving);
    ASSERT_TRUE(RunUntilQuestion());
    EXPECT_EQ(Box()->m_nCursor, 0) << "the answer cursor on yes";
    EXPECT_FLOAT_EQ(Box()->m_fY, 96.0f * static_cast<float>(iSlot) + 143.0f + 120.0f);
    Box()->m_nAnswer = CMessageBox::kDeclined;
    ASSERT_TRUE(RunUntil([&] { return m_Routine.m_iState == CRavokSaveLoadRoutine::kList; }));
    EXPECT_NE(GetButtonGuide()->m_nState, 11) << "the guide is shown again";
    EXPECT_EQ(GetGameData()->m_aSaveSlot[0].m_iCampaign, 17) << "nothing was saved";
    m_Routine.Release();
  }
}

TEST_F(SaveLoadTest, BackInSaveModeAsksToLeaveAndYesEndsWithOne) {
  Start(kSaveLoadModeSave);
  ASSERT_TRUE(RunUntilList());
  Frame(kBack);
  EXPECT_EQ(m_Routine.m_iState, CRavokSaveLoadRoutine::kLeaveAsk);
  ASSERT_TRUE(RunUntilQuestion());
  EXPECT_EQ(Box()->m_nCursor, 1) << "the answer cursor on no";
  EXPECT_FLOAT_EQ(Box()->m_fY, 264.0f);
  Box()->m_nAnswer = CMessageBox::kDeclined;
  ASSERT_TRUE(RunUntilList());
  Frame(kBack);
  ASSERT_TRUE(RunUntilQuestion());
  Box()->m_nAnswer = CMessageBox::kAccepted;
  ASSERT_TRUE(RunUntil([&] { return m_Routine.IsFinished(); }));
  EXPECT_EQ(m_Routine.m_iResult, 1);
  m_Routine.Release();
}

TEST_F(SaveLoadTest, TheSaveQuestionStandsBesideTheCursorRow) {
  GetGameData()->m_dwLastSlot = 19;
  Start(kSaveLoadModeSave);
  ASSERT_TRUE(RunUntilList());
  // Slot 19 is the fifth visible row: the box goes above it.
  EXPECT_FLOAT_EQ(m_Routine.GetSaveQuestionY(), 96.0f * 4.0f + 143.0f - 186.0f);
  m_Routine.Release();
}

}  // namespace
}  // namespace saveload_test
