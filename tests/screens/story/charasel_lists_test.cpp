/*
 * Checks the calculations behind the character select by calling them directly, without running
 * the screen. List building takes game data made by CharaDataWith and an army lookup passed as a
 * function, so grouping does not depend on the real character tables. One S_CHARASEL_LISTS is
 * refilled by successive builds, which also shows that nothing of an earlier build survives. The
 * remaining tests feed boundary values to the costume, portrait, yaw and panel functions and
 * compare the results with worked numbers.
 */
#include "screens/story/charasel_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "app/save/game_data.h"

namespace {

// Armies of the characters in this fixture: tens.
uint32_t CharaArmyByTens(uint32_t dwCharacter) { return dwCharacter < 40 ? dwCharacter / 10 : 4; }

// The order of the ids does not matter, since each one only sets a flag in its own record.
CGameData CharaDataWith(std::initializer_list<int32_t> selectable) {
  CGameData data;
  for (S_CHARA_RECORD& record : data.m_aCharaRecord) record.m_byUnlocked = 0;
  for (int32_t c : selectable) data.m_aCharaRecord[c].m_byUnlocked = 1;
  return data;
}

TEST(CharaSelListsTest, SelectableCharactersByArmyWithoutTheExcludedOne) {
  const CGameData data = CharaDataWith({31, 1, 2, 10, 12, 40});
  S_CHARASEL_LISTS lists;
  BuildCharaSelLists(data, kCharaSelCharaNone, kCharaSelCharaNone, &CharaArmyByTens, &lists);
  // Armies without a selectable character take no slot: ids 0, 1 and 3 fill slots 0 to 2, and army
  // 2 is skipped.
  ASSERT_EQ(lists.m_iArmyCount, 3);  // 40 has no army
  EXPECT_EQ(lists.m_aiArmyId[0], 0);
  EXPECT_EQ(lists.m_aiArmyId[1], 1);
  EXPECT_EQ(lists.m_aiArmyId[2], 3);
  EXPECT_EQ(lists.m_aiCharaCount[0], 2);
  EXPECT_EQ(lists.CurrentChara(), 10);  // character 10 first

  // Player 2 picking after player 1 took 10: 10 is not offered, the preselection is.
  BuildCharaSelLists(data, 10, 31, &CharaArmyByTens, &lists);
  EXPECT_FALSE(lists.Contains(10));
  EXPECT_TRUE(lists.Contains(12));
  EXPECT_EQ(lists.CurrentChara(), 31);
  // Slot 1 is army 1, which held 10 and 12; leaving out 10 makes its count 1.
  EXPECT_EQ(lists.m_aiCharaCount[1], 1);

  // A preselection that is not listed leaves the cursor on 10, or on the first entry.
  BuildCharaSelLists(data, kCharaSelCharaNone, 5, &CharaArmyByTens, &lists);
  EXPECT_EQ(lists.CurrentChara(), 10);
  BuildCharaSelLists(data, 10, 10, &CharaArmyByTens, &lists);
  // Here 10 is both excluded and preselected. The exclusion wins, so the cursor falls to the first
  // entry, character 1.
  EXPECT_EQ(lists.CurrentChara(), 1);
}

TEST(CharaSelListsTest, NothingSelectableGivesNoCharacter) {
  const CGameData data = CharaDataWith({});
  S_CHARASEL_LISTS lists;
  BuildCharaSelLists(data, kCharaSelCharaNone, 3, &CharaArmyByTens, &lists);
  EXPECT_EQ(lists.m_iArmyCount, 0);
  EXPECT_EQ(lists.CurrentCount(), 0);
  EXPECT_EQ(lists.CurrentChara(), kCharaSelCharaNone);
}

TEST(CharaSelCostumeTest, TwoCostumesFromLevelValue24AndClampedRecordValues) {
  struct Case {
    uint32_t dwLevel, dwVariant;
    uint32_t dwCount, dwShown, dwAfterStep;
    uint32_t dwGuide, dwModelGuide;
  };
  // Level 23 with variant 1 still shows costume 1, because a single costume only blocks the
  // change. Variant 7 counts as 1, so its step gives 0.
  const Case cases[] = {
      {0, 0, 1, 0, 0, 12, 14},
      {23, 1, 1, 1, 1, 12, 14},   // below 24: no change
      {24, 0, 2, 0, 1, 11, 13},
      {49, 1, 2, 1, 0, 11, 13},
      {900, 7, 2, 1, 0, 11, 13},  // damaged values: level 49, costume 1
  };
  for (const Case& c : cases) {
    S_CHARA_RECORD record;
    record.m_dwLevel = c.dwLevel;
    record.m_dwVariant = c.dwVariant;
    EXPECT_EQ(GetCharaSelCostumeCount(record), c.dwCount) << c.dwLevel;
    EXPECT_EQ(GetCharaSelCostume(record), c.dwShown) << c.dwLevel;
    EXPECT_LE(GetCharaSelLevel(record), 49u);
    const bool bTwo = c.dwCount == 2;
    // The step writes to the record, so the count, costume and level are read before it.
    EXPECT_EQ(StepCharaSelCostume(&record), bTwo) << c.dwLevel;
    EXPECT_EQ(record.m_dwVariant, c.dwAfterStep) << c.dwLevel;
    EXPECT_EQ(GetCharaSelGuideText(false, bTwo), c.dwGuide);
    EXPECT_EQ(GetCharaSelGuideText(true, bTwo), c.dwModelGuide);
  }
}

// The fade runs from step 0 to 8: the old portrait's alpha falls from 255 to 0 while the new one
// shrinks from 1.3 to 1.2 times 680.
TEST(CharaSelPortraitTest, CrossFadeScalesAlphasAndAnchors) {
  S_CHARASEL_PORTRAIT prev{}, cur{};
  LayoutCharaSelPortraits(0, 10, 0, &prev, &cur);
  EXPECT_EQ(prev.m_fAlpha, 255.0f);
  EXPECT_EQ(cur.m_fAlpha, 0.0f);
  EXPECT_NEAR(cur.m_fWidth, 680.0f * 1.3f, 1e-3f);
  EXPECT_NEAR(prev.m_fWidth, 680.0f * 1.2f, 1e-3f);
  // The anchor pixel of character 0 (296 of 680) stays on x 640 whatever the scale.
  EXPECT_NEAR(prev.m_fLeft + 296.0f * 1.2f, 640.0f, 1e-3f);
  EXPECT_NEAR(cur.m_fLeft + 266.0f * 1.3f, 640.0f, 1e-3f);
  EXPECT_NEAR(cur.m_fTop + cur.m_fHeight / 2, 308.0f, 1e-3f);

  LayoutCharaSelPortraits(0, 10, 4, &prev, &cur);
  EXPECT_NEAR(prev.m_fAlpha, 127.5f, 1e-3f);
  // Halfway, the scale is 1.3 - 0.1 * 0.7071 = 1.2293, about 836 wide. The square root makes the
  // shrink quick at first and slow at the end.
  EXPECT_NEAR(cur.m_fWidth, 680.0f * (1.3f - 0.1f * std::sqrt(0.5f)), 1e-2f);

  LayoutCharaSelPortraits(0, 40, 8, &prev, &cur);
  EXPECT_EQ(prev.m_fAlpha, 0.0f);
  EXPECT_EQ(cur.m_fAlpha, 255.0f);
  EXPECT_NEAR(cur.m_fWidth, 680.0f * 1.2f, 1e-3f);
  EXPECT_NEAR(cur.m_fLeft + 384.0f * 1.2f, 640.0f, 1e-3f);
  EXPECT_EQ(GetCharaSelPortraitAnchor(41), 0.5f);
}

TEST(CharaSelModelTest, StickTurnsBeforeTheKeysAndTheYawWraps) {
  constexpr float kStep = 3.0f * std::numbers::pi_v<float> / 180.0f;
  struct Case {
    uint8_t byStick;
    bool bPageDown, bDelete;
    float fTurn;
  };
  // 127 is the stick at rest, and only then do the keys count, page down before delete. Any
  // deflection turns a full 3 degrees: 128 and 255 give the same step.
  const Case cases[] = {
      {128, false, false, kStep},  {255, false, true, kStep},   {126, true, false, -kStep},
      {0, false, false, -kStep},   {127, true, false, kStep},   {127, false, true, -kStep},
      {127, true, true, kStep},    {127, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(StepCharaSelYaw(0.5f, c.byStick, c.bPageDown, c.bDelete), 0.5f + c.fTurn, 1e-6f)
        << int(c.byStick) << c.bPageDown << c.bDelete;
  }
  const float fPi = std::numbers::pi_v<float>;
  // The step is about 0.0524, so pi - 0.01 passes pi by 0.0424 and comes out at -pi + 0.0424.
  EXPECT_NEAR(StepCharaSelYaw(fPi - 0.01f, 200, false, false), -fPi + kStep - 0.01f, 1e-5f);
  EXPECT_NEAR(StepCharaSelYaw(-fPi + 0.01f, 10, false, false), fPi - kStep + 0.01f, 1e-5f);
  // Sixty frames of stick: half a turn (either end of the range).
  float fYaw = 0.0f;
  for (int32_t i = 0; i < 60; ++i) fYaw = StepCharaSelYaw(fYaw, 255, false, false);
  EXPECT_NEAR(std::fabs(fYaw), fPi, 1e-3f);
}

// The tops are 340 for eight rows and 436 for five, so both panels end at 604. Each height equals
// 32 a row plus 8.
TEST(CharaSelPanelTest, RowsBadgeAlphas) {
  EXPECT_EQ(GetCharaSelPanelRows(false), 8);
  EXPECT_EQ(GetCharaSelPanelRows(true), 5);
  EXPECT_EQ(GetCharaSelPanelTop(false), 604.0f - 264.0f);
  EXPECT_EQ(GetCharaSelPanelTop(true), 604.0f - 168.0f);
  EXPECT_EQ(GetCharaSelBadgeAlpha(0), 0);
  EXPECT_EQ(GetCharaSelBadgeAlpha(1), 224);
  EXPECT_EQ(GetCharaSelBadgeAlpha(2), 255);
  EXPECT_EQ(GetCharaSelBadgeAlpha(30), 255);
}

}  // namespace
