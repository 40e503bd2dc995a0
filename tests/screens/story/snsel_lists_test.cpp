// The scenario select's model: lists from the available scenarios, the difficulties on
// offer, the picture's opening geometry and the record texts' caps.
#include "screens/story/snsel_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/save/game_data.h"

namespace {

// Commanders 0 to 3 in groups 0 to 3, and so on round.
uint32_t GroupOf(uint32_t dwCharacter) { return dwCharacter % 4; }

// Clears both sets of flags before setting the listed ones, so the arguments name the whole set
// whatever a new CGameData starts with. The numbers index the record arrays directly and must stay
// in range.
std::unique_ptr<CGameData> DataWith(std::initializer_list<int32_t> available, std::initializer_list<int32_t> completed = {}) {
  auto pData = std::make_unique<CGameData>();
  for (S_SCENARIO_RECORD& record : pData->m_aScenarioRecord) record.m_byAvailable = 0;
  for (S_CAMPAIGN_RECORD& record : pData->m_aCampaignRecord) record.m_byCompleted = 0;
  for (int32_t n : available) pData->m_aScenarioRecord[n].m_byAvailable = 1;
  for (int32_t c : completed) pData->m_aCampaignRecord[c].m_byCompleted = 1;
  return pData;
}

TEST(SnSelListsTest, BattlesFollowTheirFirstAvailableScenarioAndThePreselectionPicksTheSlot) {
  // The order given is deliberately not ascending: scenario 0 leads to battle 0, scenario 3 to
  // battle 2 and 22 to 25 to battle 11, so three slots come out in battle order. Preselected
  // scenario 24 lies in the third, slot 2.
  const auto pData = DataWith({25, 0, 22, 23, 24, 3});
  S_SNSEL_LISTS lists;
  BuildSnSelLists(*pData, 24, &GroupOf, &lists);
  ASSERT_EQ(lists.m_iBattleCount, 3);
  EXPECT_EQ(lists.m_aSlot[0].m_iBattle, 0);
  EXPECT_EQ(lists.m_aSlot[1].m_iBattle, 2);
  EXPECT_EQ(lists.m_aSlot[2].m_iBattle, 11);
  // Battle 11 holds four scenarios, in number order; unused slots stay "none".
  EXPECT_EQ(lists.m_aSlot[2].m_iScenarioCount, 4);
  EXPECT_EQ(lists.m_aSlot[2].m_aiScenario[0], 22);
  EXPECT_EQ(lists.m_aSlot[2].m_aiScenario[3], 25);
  EXPECT_EQ(lists.m_aSlot[0].m_aiScenario[1], kSnSelScenarioNone);
  EXPECT_EQ(lists.m_iBattleSlot, 2);
  // No difficulty is passed to the build, so index 1 is what the lists hold right after it.
  EXPECT_EQ(lists.m_iDifficultyIndex, 1);

  // A preselection that is not available (or none) selects the first battle.
  for (int32_t iPre : {1, kSnSelScenarioNone, -1}) {
    // The same lists object is built again while it still holds slot 2 from above, so slot 0 shows
    // that a rebuild resets the selection.
    BuildSnSelLists(*pData, iPre, &GroupOf, &lists);
    EXPECT_EQ(lists.m_iBattleSlot, 0) << iPre;
  }
}

TEST(SnSelListsTest, OnlyScenarioZeroGivesOneBattleOfOneScenario) {
  const auto pData = DataWith({0});
  S_SNSEL_LISTS lists;
  BuildSnSelLists(*pData, 0, &GroupOf, &lists);
  EXPECT_EQ(lists.m_iBattleCount, 1);
  EXPECT_EQ(lists.SelectedScenarioCount(), 1);
  EXPECT_EQ(lists.SelectedScenario(), 0);
  // Steps among one entry stay put.
  EXPECT_EQ(WrapSnSelIndex(0, 1, 1), 0);
  // The arguments are index, step and count: 0 - 1 falls below the range and wraps to the last
  // entry, which with a count of 1 is 0 again.
  EXPECT_EQ(WrapSnSelIndex(0, -1, 1), 0);
}

TEST(SnSelListsTest, DifficultiesFollowTheCompletedCampaigns) {
  struct S_CASE {
    std::initializer_list<int32_t> completed;
    int32_t iCount;
  };
  // Three difficulties are there from the start, one completed campaign adds the fourth, and the
  // fifth needs all four groups. GroupOf takes the remainder by 4, so 4, 5, 6 and 11 fall in
  // groups 0, 1, 2 and 3.
  const S_CASE kCases[] = {
      {{}, 3},
      {{0}, 4},
      {{0, 1}, 4},         // groups 0 and 1 only
      {{0, 1, 2, 3}, 5},   // every group
      {{4, 5, 6, 11}, 5},  // every group through other commanders
  };
  for (const S_CASE& c : kCases) {
    const auto pData = DataWith({0}, c.completed);
    S_SNSEL_LISTS lists;
    BuildSnSelLists(*pData, 0, &GroupOf, &lists);
    ASSERT_EQ(lists.m_iDifficultyCount, c.iCount);
    for (int32_t d = 0; d < c.iCount; ++d) EXPECT_EQ(lists.m_aiDifficulty[d], d);
  }
  // Left from the first of four wraps to the last.
  EXPECT_EQ(WrapSnSelIndex(0, -1, 4), 3);
  EXPECT_EQ(WrapSnSelIndex(3, 1, 4), 0);
}

TEST(SnSelListsTest, TablesAnswerNoneOutsideTheirScenarios) {
  // 44 and 45 straddle the upper end of the battle table, and -1 lies below its start.
  EXPECT_EQ(GetSnSelScenarioBattle(44), 18);
  EXPECT_EQ(GetSnSelScenarioBattle(45), kSnSelBattleNone);
  EXPECT_EQ(GetSnSelScenarioBattle(-1), kSnSelBattleNone);
  EXPECT_EQ(GetSnSelScenarioLevel(2), 5);
  EXPECT_EQ(GetSnSelScenarioArmy(37, 2), 5);
  EXPECT_EQ(GetSnSelScenarioArmy(50, 0), kSnSelArmyNone);
}

TEST(SnSelListsTest, PictureBarsAndClipOpenInTwoMoves) {
  struct S_CASE {
    int32_t iCounter;
    float fBarX, fUpper, fLower;
    int32_t nClipY, nClipH;
  };
  // By count 20 the bars have slid 1024 to the left with the clip still closed at 392. By 32 they
  // have parted by 211 up and 207 down; count 26 is halfway, hence 105.5 and 103.5. The clip stays
  // centred on 392: 288 + 208 / 2 and 184 + 416 / 2.
  const S_CASE kCases[] = {
      {0, 1740.8f, 392.0f, 392.0f, 392, 0},
      {20, 716.8f, 392.0f, 392.0f, 392, 0},
      {26, 716.8f, 392.0f - 105.5f, 392.0f + 103.5f, 288, 208},
      {32, 716.8f, 181.0f, 599.0f, 184, 416},
  };
  for (const S_CASE& c : kCases) {
    const S_SNSEL_PICTURE_FRAME frame = GetSnSelPictureFrame(kSnSelPictureOpening, c.iCounter);
    EXPECT_NEAR(frame.m_fBarX, c.fBarX, 0.01f) << c.iCounter;
    EXPECT_NEAR(frame.m_fUpperY, c.fUpper, 0.01f) << c.iCounter;
    EXPECT_NEAR(frame.m_fLowerY, c.fLower, 0.01f) << c.iCounter;
    EXPECT_EQ(frame.m_nClipY, c.nClipY) << c.iCounter;
    EXPECT_EQ(frame.m_nClipHeight, c.nClipH) << c.iCounter;
  }
}

TEST(SnSelListsTest, AChangeFadesTheOldPictureOutAndZoomsTheNewOneIn) {
  S_SNSEL_PICTURE_SLOT slots[2];
  GetSnSelPictureSlots(kSnSelPictureChanging, 0, slots);
  EXPECT_EQ(slots[0].m_dwAlpha, 255u);
  EXPECT_EQ(slots[1].m_dwAlpha, 0u);
  // The new picture starts on a centred window of the texture, 128 + 768 + 128 = 1024, and widens
  // to the full 1024 once shown.
  EXPECT_FLOAT_EQ(slots[1].m_fTexW, 768.0f);
  EXPECT_FLOAT_EQ(slots[1].m_fTexX, 128.0f);
  EXPECT_FLOAT_EQ(slots[1].m_fTexH, 312.0f);
  GetSnSelPictureSlots(kSnSelPictureShown, 0, slots);
  EXPECT_EQ(slots[0].m_dwAlpha, 0u);
  EXPECT_EQ(slots[1].m_dwAlpha, 255u);
  EXPECT_FLOAT_EQ(slots[1].m_fTexW, 1024.0f);
  EXPECT_FLOAT_EQ(slots[1].m_fTexY, 0.0f);
}

TEST(SnSelListsTest, RecordTextsAreCapped) {
  char sz[32];
  // Times count 60 to the second, so 90 minutes are 324000 and this value is one past the cap.
  FormatSnSelRecordTime(sz, sizeof(sz), 324001);
  EXPECT_EQ(std::string(sz), "90'00\"00");
  // 7199 counts are 119 seconds and 59 left over; 59 * 100 / 60 cuts to 98. Minutes below ten are
  // padded with a space.
  FormatSnSelRecordTime(sz, sizeof(sz), 3600 + 59 * 60 + 59);
  EXPECT_EQ(std::string(sz), " 1'59\"98");
  FormatSnSelCount(sz, sizeof(sz), 100000, 99999);
  EXPECT_EQ(std::string(sz), "99999");
  FormatSnSelCount(sz, sizeof(sz), 12000, 9999);
  EXPECT_EQ(std::string(sz), "9999");
}

}  // namespace
