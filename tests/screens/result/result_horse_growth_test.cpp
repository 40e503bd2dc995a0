/*
 * Checks how a horse's battle gains are counted into its experience, and which form it takes on
 * passing a level threshold. Each test builds a growth table and a horse, then calls Step on a
 * fresh count, either frame by frame or with the flag that finishes the count in one call. The
 * count keeps the running totals while the horse record receives the experience, so both are
 * checked.
 */
#include "screens/result/result_horse_growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/save/battle_result.h"
#include "app/save/horse_record.h"

namespace {

// Growth gains A and B with form n marked by its model word (60 + n) and stat 0 (100 + n).
S_HORSE_GROWTH Growth(uint32_t dwGainA, uint32_t dwGainB) {
  S_HORSE_GROWTH growth;
  for (int32_t n = 0; n < static_cast<int32_t>(kHorseGrowthStepCount); ++n) {
    growth.m_aStep[n].m_iBreed = 1;
    // The model word tells which form was applied: 62 after a step means form 2.
    growth.m_aStep[n].m_iModel = 60 + n;
    growth.m_aStep[n].m_iStat[0] = 100 + n;
    growth.m_aStep[n].m_iExperience = 12345;  // replaced by the counted experience
  }
  growth.m_dwMountedKoBonus = dwGainA;
  growth.m_dwScoreBonus = dwGainB;
  return growth;
}

S_HORSE_RECORD Horse(int32_t iExperience) {
  S_HORSE_RECORD horse;
  horse.m_iBreed = 1;
  horse.m_iExperience = iExperience;
  return horse;
}

TEST(ResultHorseGrowthTest, GainsOfZeroEndAtTheFirstFrame) {
  const S_HORSE_GROWTH growth = Growth(0, 0);
  S_HORSE_RECORD horse = Horse(700);
  S_HORSE_GROWTH_COUNT count;
  const S_HORSE_GROWTH_STEP step = count.Step(growth, 1, false, &horse);
  EXPECT_TRUE(step.bReached);
  EXPECT_FALSE(step.bTick);
  EXPECT_EQ(horse.m_iExperience, 700);
}

TEST(ResultHorseGrowthTest, GainACountsBeforeGainBFourPointsAFrame) {
  const S_HORSE_GROWTH growth = Growth(6, 5);
  S_HORSE_RECORD horse = Horse(0);
  S_HORSE_GROWTH_COUNT count;
  std::string trace;
  uint32_t dwFrame = 0;
  S_HORSE_GROWTH_STEP step;
  // The frame number passed in starts at 1, and the limit of 10 ends the loop if the count never
  // does.
  do {
    step = count.Step(growth, ++dwFrame, false, &horse);
    trace += std::to_string(count.m_dwCountedA) + "/" + std::to_string(count.m_dwCountedB) + (step.bTick ? "T " : " ");
    ASSERT_LE(dwFrame, 10u);
  } while (!step.bReached);
  // Gain A's last 2 points take a whole frame: the 2 left over from that frame's 4 do not go to
  // gain B.
  EXPECT_EQ(trace, "4/0T 6/0 6/4 6/5T ");
  EXPECT_EQ(horse.m_iExperience, 11);
  EXPECT_EQ(count.m_dwTotal, 11u);
}

TEST(ResultHorseGrowthTest, LevelsTakeTheFormOfTheHighestStageReached) {
  struct Case {
    const char* pszName;
    int32_t iExperience;
    uint32_t dwGainA;
    uint32_t dwGainB;
    bool bLevelUp;
    int32_t iModelAfter;  // 60 + form, or the horse's own 60 when it keeps its form
    int32_t iExperienceAfter;
  };
  // The second row goes from 900 to 2100 in one step and takes form 2 directly, skipping form 1.
  // The fourth would reach 6990 but is held at 5000.
  const Case aCases[] = {
      {"one threshold", 990, 20, 0, true, 61, 1010},
      {"a step over two thresholds", 900, 1000, 200, true, 62, 2100},
      {"5,000 stays with its form", 5000, 300, 300, false, 60, 5000},
      {"the top is reached and kept", 4990, 1000, 1000, true, 64, 5000},
      {"no threshold", 100, 50, 50, false, 60, 200},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const S_HORSE_GROWTH growth = Growth(c.dwGainA, c.dwGainB);
    S_HORSE_RECORD horse = Horse(c.iExperience);
    S_HORSE_GROWTH_COUNT count;
    const S_HORSE_GROWTH_STEP step = count.Step(growth, 1, true, &horse);
    EXPECT_TRUE(step.bReached);
    EXPECT_EQ(step.bLevelUp, c.bLevelUp);
    EXPECT_EQ(horse.m_iModel, c.iModelAfter);
    EXPECT_EQ(horse.m_iExperience, c.iExperienceAfter);
    // The total counts the full gains even where the experience stops at 5000.
    EXPECT_EQ(count.m_dwTotal, c.dwGainA + c.dwGainB);
  }
}

TEST(ResultHorseGrowthTest, GainsAboveTheirCapsStillEnd) {
  // The second gain is too large for a signed 32-bit integer; each gain is cut to 1000, giving
  // 2000 in all.
  const S_HORSE_GROWTH growth = Growth(70000, 4000000000u);
  S_HORSE_RECORD horse = Horse(0);
  S_HORSE_GROWTH_COUNT count;
  const S_HORSE_GROWTH_STEP step = count.Step(growth, 1, true, &horse);
  EXPECT_TRUE(step.bReached);
  EXPECT_EQ(count.m_dwCountedA, 1000u);
  EXPECT_EQ(count.m_dwCountedB, 1000u);
  EXPECT_EQ(count.m_dwTotal, 2000u);
  EXPECT_EQ(horse.m_iExperience, 2000);
}

}  // namespace
