/*
 * Checks the horse reward rules on hand-made records, with no screen or game state behind them:
 * how many rewards count, which stall is free, and how a reward enters a full stable. Records are
 * built by breed and model, and the model number then tells which horse ended up in which stall.
 */
#include "screens/result/result_horses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/save/battle_result.h"
#include "app/save/horse_record.h"

namespace {

S_HORSE_RECORD HorseOfBreed(int32_t iBreed, int32_t iModel) {
  S_HORSE_RECORD horse;
  horse.m_iBreed = iBreed;
  horse.m_iModel = iModel;
  return horse;
}

TEST(ResultHorseRewardsTest, FourRewardsIntoThreeFreeStallsAskForTheFourth) {
  S_BATTLE_RESULT result;
  for (uint32_t i = 0; i < kHorseRewardCount; ++i) result.m_aHorse[i] = HorseOfBreed(2, 70 + static_cast<int32_t>(i));
  ASSERT_EQ(CountHorseRewards(result), 4u);
  S_HORSE_RECORD aStable[kHorseRecordCount];
  for (uint32_t i = 0; i < 5; ++i) aStable[i] = HorseOfBreed(1, 60 + static_cast<int32_t>(i));
  S_HORSE_CHOICES choices;
  choices.Start(aStable);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(choices.TakeIntoFreeSlot(result.m_aHorse[i]));
  EXPECT_EQ(choices.m_aHorse[5].m_iModel, 70);
  EXPECT_EQ(choices.m_aHorse[7].m_iModel, 72);
  // Stalls 0 to 4 were filled by hand and 5 to 7 by the first three rewards, so the fourth finds
  // none. The choice counts stalls from 1: 2 means index 1, and 9 lies past the eighth stall.
  EXPECT_FALSE(choices.TakeIntoFreeSlot(result.m_aHorse[3]));
  // Stall 1 (say, the ridden horse) is released for the fourth, then taken back.
  EXPECT_TRUE(choices.Choose(result.m_aHorse[3], 2));
  EXPECT_EQ(choices.m_aHorse[1].m_iModel, 73);
  EXPECT_TRUE(choices.Undo());
  EXPECT_EQ(choices.m_aHorse[1].m_iModel, 61);
  EXPECT_FALSE(choices.Undo());
  EXPECT_FALSE(choices.Choose(result.m_aHorse[3], 9));
}

TEST(ResultHorseRewardsTest, TheListStopsAtTheFirstEmptyEntryAndStrayKindsAreEmpty) {
  S_BATTLE_RESULT result;
  EXPECT_EQ(CountHorseRewards(result), 0u);
  // Breed 0 is a real kind and counts.
  result.m_aHorse[0] = HorseOfBreed(0, 60);
  result.m_aHorse[2] = HorseOfBreed(3, 60);  // after an empty entry: not offered
  EXPECT_EQ(CountHorseRewards(result), 1u);
  S_HORSE_RECORD aStable[kHorseRecordCount];
  for (S_HORSE_RECORD& horse : aStable) horse = HorseOfBreed(5, 60);
  EXPECT_EQ(FindFreeHorseSlot(aStable), 8u);
  // A negative breed also reads as an empty stall.
  aStable[4].m_iBreed = -3;
  EXPECT_EQ(FindFreeHorseSlot(aStable), 4u);
}

}  // namespace
