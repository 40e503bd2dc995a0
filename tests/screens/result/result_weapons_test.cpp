/*
 * Follows won weapons from the battle result into a character's eight slots. The rewards are first
 * split by player, then put into free slots; once no slot is free, each reward needs a choice,
 * which can be undone. The tests give every weapon its own id where it matters, so an id found in
 * a slot tells which reward or old weapon is there.
 */
#include "screens/result/result_weapons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/save/battle_result.h"
#include "app/save/chara_record.h"

namespace {

TEST(ResultWeaponRewardsTest, EachPlayerHasSevenAndTheListStopsAtTheFirstEmptyEntry) {
  S_BATTLE_RESULT result;
  for (uint32_t i = 0; i < kWeaponRewardCount; ++i) result.m_aWeapon[i].m_dwWeaponId = 10 + i;
  // Index 10 is emptied. Player 1's list starts at index 7 with id 17, so it keeps the ids 17, 18
  // and 19, although the entries after the gap are filled.
  result.m_aWeapon[kWeaponRewardsPerPlayer + 3].m_dwWeaponId = kWeaponIdEmpty;  // player 1's fourth
  const S_WEAPON_REWARD* pFirst = nullptr;
  EXPECT_EQ(GetPlayerWeaponRewards(result, 0, &pFirst), 7u);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst[0].m_dwWeaponId, 10u);
  EXPECT_EQ(GetPlayerWeaponRewards(result, 1, &pFirst), 3u) << "entries after an empty one are not offered";
  EXPECT_EQ(pFirst[0].m_dwWeaponId, 17u);
  EXPECT_EQ(GetPlayerWeaponRewards(result, 2, &pFirst), 0u);
  // A player index past the second clears the pointer too, so the one from the call before does
  // not linger.
  EXPECT_EQ(pFirst, nullptr);
  EXPECT_EQ(GetPlayerWeaponRewards(S_BATTLE_RESULT{}, 0, &pFirst), 0u);
}

TEST(ResultWeaponRewardsTest, SevenRewardsFillEightEmptySlotsFromTheFirst) {
  S_CHARA_RECORD chara;
  for (S_WEAPON_SLOT& slot : chara.m_weaponSlots) slot = S_WEAPON_SLOT{};
  S_BATTLE_RESULT result;
  for (uint32_t i = 0; i < kWeaponRewardsPerPlayer; ++i) result.m_aWeapon[i] = {20 + i, 1, 0, 0};
  const S_WEAPON_REWARD* pFirst = nullptr;
  const uint32_t n = GetPlayerWeaponRewards(result, 0, &pFirst);
  for (uint32_t i = 0; i < n; ++i) {
    // The search runs again after each stored reward, since the slot just filled must no longer
    // count as free.
    const uint32_t dwFree = FindFreeWeaponSlot(chara.m_weaponSlots);
    ASSERT_EQ(dwFree, i);
    chara.m_weaponSlots[dwFree] = WeaponRewardToSlot(pFirst[i]);
  }
  EXPECT_EQ(FindFreeWeaponSlot(chara.m_weaponSlots), 7u);
  chara.m_weaponSlots[7].m_dwWeaponId = 5;
  // The slot count itself is the answer for "none free", so it must be checked before it is used
  // as an index.
  EXPECT_EQ(FindFreeWeaponSlot(chara.m_weaponSlots), 8u) << "eight held: the player must choose";
  chara.m_weaponSlots[2].m_dwWeaponId = 0xFFFFFFFFu;
  EXPECT_EQ(FindFreeWeaponSlot(chara.m_weaponSlots), 2u) << "any id past the table is an empty slot";
}

// Eight held weapons with the ids 100 to 107, none of them equal to a reward's id in these tests.
S_WEAPON_CHOICES FullSlots() {
  S_WEAPON_SLOT aSlots[kCharaWeaponSlotCount];
  for (uint32_t i = 0; i < kCharaWeaponSlotCount; ++i) aSlots[i].m_dwWeaponId = 100 + i;
  S_WEAPON_CHOICES choices;
  choices.Start(aSlots);
  return choices;
}

TEST(ResultWeaponChoicesTest, FullSlotsAskAChoiceAndGivingUpTheRewardCountsAsOne) {
  S_WEAPON_CHOICES choices = FullSlots();
  const S_WEAPON_REWARD a{1, 2, 0, 0};
  const S_WEAPON_REWARD b{3, 0, 1, 0};
  EXPECT_FALSE(choices.TakeIntoFreeSlot(a));
  EXPECT_TRUE(choices.Choose(a, 0)) << "row 0: the reward is given up";
  EXPECT_EQ(choices.m_dwChoices, 1u);
  EXPECT_EQ(choices.m_aSlot[0].m_dwWeaponId, 100u);
  // Row 0 is the reward itself, so row n stands for slot n - 1: row 8 replaces slot 7, and row 9
  // is refused without being counted.
  EXPECT_TRUE(choices.Choose(b, 8));
  EXPECT_EQ(choices.m_aSlot[7].m_dwWeaponId, 3u);
  EXPECT_EQ(choices.m_aSlot[7].m_dwBadge, 1u);
  EXPECT_FALSE(choices.Choose(b, 9));
  EXPECT_EQ(choices.m_dwChoices, 2u);
}

TEST(ResultWeaponChoicesTest, UndoRestoresTheSlotsBeforeTheLastChoice) {
  S_WEAPON_CHOICES choices = FullSlots();
  EXPECT_FALSE(choices.Undo()) << "nothing to take back";
  const S_WEAPON_CHOICES before = choices;
  ASSERT_TRUE(choices.Choose(S_WEAPON_REWARD{1, 0, 0, 0}, 3));
  // Copies are kept because both choices hit the same slot: slot 2 goes from 102 to 1 to 2, and
  // each undo must bring back the step before, not the starting weapon.
  const S_WEAPON_CHOICES afterFirst = choices;
  ASSERT_TRUE(choices.Choose(S_WEAPON_REWARD{2, 0, 0, 0}, 3));
  EXPECT_EQ(choices.m_aSlot[2].m_dwWeaponId, 2u);
  EXPECT_TRUE(choices.Undo());
  EXPECT_EQ(std::memcmp(choices.m_aSlot, afterFirst.m_aSlot, sizeof choices.m_aSlot), 0);
  EXPECT_TRUE(choices.Undo());
  EXPECT_EQ(std::memcmp(choices.m_aSlot, before.m_aSlot, sizeof choices.m_aSlot), 0);
  EXPECT_EQ(choices.m_dwChoices, 0u);
  // The seven choices fit just because the undos also took the count back to 0; the eighth is
  // refused.
  for (uint32_t i = 0; i < kWeaponRewardsPerPlayer; ++i) EXPECT_TRUE(choices.Choose(S_WEAPON_REWARD{i, 0, 0, 0}, 1));
  EXPECT_FALSE(choices.Choose(S_WEAPON_REWARD{9, 0, 0, 0}, 1)) << "no more choices than rewards";
}

}  // namespace
