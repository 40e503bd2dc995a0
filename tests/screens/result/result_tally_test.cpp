/*
 * Runs the result page's experience count frame by frame without a screen, then checks the text of
 * the battle time. A count is started from a score, and each step moves part of the bonus into the
 * character's experience and the shown total, reporting a tick, a level gained and the end of the
 * count. The caller owns the frame number, the character and the sum of gained levels, so the
 * tests can set each of them freely.
 */
#include "screens/result/result_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/save/battle_result.h"
#include "app/save/chara_record.h"

namespace {

// UpdateLevel has to follow the experience, so that the level agrees with it before a count
// starts; otherwise the level-up checks would begin from the wrong level.
S_CHARA_RECORD Chara(uint32_t dwExperience) {
  S_CHARA_RECORD chara;
  chara.Reset(0);
  chara.m_dwExperience = dwExperience;
  chara.UpdateLevel();
  return chara;
}

S_PLAYER_SCORE Score(uint32_t dwBattlePoints, uint32_t dwBonus) {
  S_PLAYER_SCORE score;
  score.m_dwBattlePoints = dwBattlePoints;
  score.m_dwBonusExperience = dwBonus;
  return score;
}

TEST(ResultTallyCountTest, ABonusOfZeroIsReachedAtTheFirstFrameWithoutATick) {
  S_CHARA_RECORD chara = Chara(100);
  const S_PLAYER_SCORE score = Score(500, 0);
  S_TALLY_COUNT count;
  count.Start(score);
  uint32_t dwGained = 0;
  // Frame 1 ticks when there is a bonus to count, as the next test shows; with none, the same
  // frame must stay silent and still end the count.
  const S_TALLY_COUNT_STEP step = count.Step(score, 1, false, &chara, &dwGained);
  EXPECT_TRUE(step.bReached);
  EXPECT_FALSE(step.bTick);
  EXPECT_FALSE(step.bLevelUp);
  EXPECT_EQ(chara.m_dwExperience, 100u);
  EXPECT_EQ(count.m_dwTotalShown, 500u);
  EXPECT_EQ(dwGained, 0u);
}

TEST(ResultTallyCountTest, CountsFourPointsAFrameAndTicksEveryThirdFrame) {
  S_CHARA_RECORD chara = Chara(0);
  const S_PLAYER_SCORE score = Score(1000, 10);
  S_TALLY_COUNT count;
  count.Start(score);
  uint32_t dwGained = 0;
  std::string ticks;
  uint32_t dwFrame = 0;
  S_TALLY_COUNT_STEP step;
  do {
    // The frame number starts at 1, and a bonus of 10 is counted as 4, 8, 10. Of these three
    // frames just the first ticks.
    step = count.Step(score, ++dwFrame, false, &chara, &dwGained);
    ticks += step.bTick ? 'T' : '.';
  } while (!step.bReached);
  EXPECT_EQ(dwFrame, 3u) << "4 + 4 + 2";
  EXPECT_EQ(ticks, "T..");
  EXPECT_EQ(chara.m_dwExperience, 10u);
  EXPECT_EQ(count.m_dwCounted, 10u);
  EXPECT_EQ(count.m_dwTotalShown, 1010u);
}

TEST(ResultTallyCountTest, DecideCountsTheRestAtOnceAndStillLevelsUp) {
  const uint32_t dwThreshold = GetExperienceThreshold(0);
  // One point below the first threshold, so the character is still at level 0 and any bonus at all
  // crosses it.
  S_CHARA_RECORD chara = Chara(dwThreshold - 1);
  ASSERT_EQ(chara.m_dwLevel, 0u);
  const S_PLAYER_SCORE score = Score(0, 3000);
  S_TALLY_COUNT count;
  count.Start(score);
  uint32_t dwGained = 0;
  const S_TALLY_COUNT_STEP step = count.Step(score, 1, true, &chara, &dwGained);
  EXPECT_TRUE(step.bReached);
  EXPECT_FALSE(step.bTick) << "the fast count has no tick";
  EXPECT_TRUE(step.bLevelUp);
  EXPECT_EQ(chara.m_dwExperience, dwThreshold - 1 + 3000);
  EXPECT_EQ(count.m_dwCounted, 3000u);
}

TEST(ResultTallyCountTest, ABonusOverSeveralThresholdsGainsAllTheirLevels) {
  S_CHARA_RECORD chara = Chara(GetExperienceThreshold(0));
  const uint32_t dwLevel = chara.m_dwLevel;
  // Level n + 1 begins at threshold n, so experience equal to the threshold of dwLevel + 2 means
  // level dwLevel + 3. One step therefore gains three levels, and dwGained goes from 1 to 4.
  const uint32_t dwBonus = GetExperienceThreshold(dwLevel + 2) - chara.m_dwExperience;
  ASSERT_LE(dwBonus, kTallyMaxBonus) << "the table's low levels are close together";
  const S_PLAYER_SCORE score = Score(0, dwBonus);
  S_TALLY_COUNT count;
  count.Start(score);
  uint32_t dwGained = 1;  // a level gained before this count stays counted
  const S_TALLY_COUNT_STEP step = count.Step(score, 2, true, &chara, &dwGained);
  EXPECT_TRUE(step.bLevelUp);
  EXPECT_EQ(chara.m_dwLevel, dwLevel + 3);
  EXPECT_EQ(dwGained, 4u);
}

TEST(ResultTallyCountTest, CapsKeepExperienceBonusAndTotalInRange) {
  struct Case {
    const char* pszName;
    uint32_t dwExperience;
    uint32_t dwBattlePoints;
    uint32_t dwBonus;
    uint32_t dwExperienceAfter;
    uint32_t dwCountedAfter;
    uint32_t dwTotalAfter;
  };
  // The limits act separately. With 99,990 experience and a bonus of 40, experience stops at
  // 99,999 while the counted bonus and the total still reach 40. With 27,000 points and a bonus of
  // 6,500, the sum of 33,500 is shown as 27,500, yet the experience gets the full 6,500.
  const Case aCases[] = {
      {"experience at the top stays", 99999, 100, 40, 99999, 40, 140},
      {"experience stops at the top", 99990, 0, 40, 99999, 40, 40},
      {"total stops at 27,500", 0, 27000, 6500, 6500, 6500, 27500},
      {"points above the cap show the cap", 0, 40000, 8, 8, 8, 27500},
      {"a bonus above 6,500 counts to the cap", 0, 0, 9000, 6500, 6500, 6500},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    S_CHARA_RECORD chara = Chara(c.dwExperience);
    const S_PLAYER_SCORE score = Score(c.dwBattlePoints, c.dwBonus);
    S_TALLY_COUNT count;
    count.Start(score);
    uint32_t dwGained = 0;
    S_TALLY_COUNT_STEP step;
    uint32_t dwFrame = 0;
    do {
      step = count.Step(score, ++dwFrame, false, &chara, &dwGained);
      // Stops a count that never ends. The longest case takes 6,500 / 4 = 1,625 frames.
      ASSERT_LE(dwFrame, 2000u);
    } while (!step.bReached);
    // A further frame (the page waits for decide) changes nothing.
    count.Step(score, ++dwFrame, true, &chara, &dwGained);
    EXPECT_EQ(chara.m_dwExperience, c.dwExperienceAfter);
    EXPECT_EQ(count.m_dwCounted, c.dwCountedAfter);
    EXPECT_EQ(count.m_dwTotalShown, c.dwTotalAfter);
  }
}

TEST(ResultTallyTimeTest, FormatsMinutesSecondsAndHundredths) {
  struct Case {
    uint32_t dwFrames;
    const char* pszText;
  };
  // Sixty frames make a second, and hundredths are rounded down: 30 frames give 50, and 59 give 98
  // (98.33). Minutes are padded to two places with a space and grow to three when needed.
  const Case aCases[] = {{0, " 0'00\"00"}, {3600 * 5 + 60 * 7 + 30, " 5'07\"50"}, {3600 * 123 + 59, "123'00\"98"}};
  for (const Case& c : aCases) {
    char szText[16];
    const size_t n = FormatTallyBattleTime(c.dwFrames, szText, sizeof szText);
    EXPECT_STREQ(szText, c.pszText);
    EXPECT_EQ(n, std::string(c.pszText).size());
  }
}

}  // namespace
