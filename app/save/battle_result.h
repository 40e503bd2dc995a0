// The results and rewards of the last battle: each player's score, the weapons and
// horses won, the growth of each player's horse and the unlocks earned. The battle's end
// fills it, the battle result screen shows it and writes it into the game data. It lives
// inside the game flow, and so inside the interim save's flow section: its layout is a
// file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"

constexpr uint32_t kResultPlayerCount = 2;
constexpr uint32_t kWeaponRewardsPerPlayer = 7;
constexpr uint32_t kWeaponRewardCount = kWeaponRewardsPerPlayer * kResultPlayerCount;
constexpr uint32_t kHorseRewardCount = 4;
// A horse's growth steps in one battle: its record at each of them.
constexpr uint32_t kHorseGrowthStepCount = 5;
// An element value of this or more: the weapon has none.
constexpr uint32_t kWeaponElementNone = 3;

// One player's score; the comments give the caps the computation keeps.
struct S_PLAYER_SCORE {
  uint32_t m_dwKoCount = 0;
  uint32_t m_dwPointsKind1 = 0;         // at most 1,500
  uint32_t m_dwDefeatedOfficers = 0;
  uint32_t m_dwMissionsDone = 0;        // bit m: mission m (0 to 2) of the battle is done
  uint32_t m_dwPointsKind2 = 0;         // at most 3,000
  uint32_t m_dwPointsKind0 = 0;         // at most 16,500
  uint32_t m_dwBattlePoints = 0;        // the three points, at most 21,000
  uint32_t m_dwBattleTime = 0;          // frames
  uint32_t m_dwTimeBonus = 0;           // at most 4,500
  uint32_t m_dwScoreWord = 0;
  uint32_t m_dwScoreWordBonus = 0;      // at most 2,000
  uint32_t m_dwBonusExperience = 0;     // time bonus + score-word bonus, at most 6,500
  uint32_t m_dwTotal = 0;               // bonus experience + battle points, at most 27,500
};
static_assert(sizeof(S_PLAYER_SCORE) == 52);
static_assert(offsetof(S_PLAYER_SCORE, m_dwMissionsDone) == 12);
static_assert(offsetof(S_PLAYER_SCORE, m_dwTotal) == 48);

struct S_WEAPON_REWARD {
  uint32_t m_dwWeaponId = kWeaponIdEmpty;     // 174 = none
  uint32_t m_dwLevel = 0;
  uint32_t m_dwElement = kWeaponElementNone;  // 3 = none
  uint32_t m_dwAbilityBits = 0;
};
static_assert(sizeof(S_WEAPON_REWARD) == 16);

// The growth of one player's horse in this battle.
struct S_HORSE_GROWTH {
  S_HORSE_RECORD m_aStep[kHorseGrowthStepCount];  // the horse at each growth step passed
  uint32_t m_dwMountedKoCount = 0;
  uint32_t m_dwMountedKoBonus = 0;  // at most 1,000
  uint32_t m_dwScoreBonus = 0;      // 200 to 1,000
  uint32_t m_dwGrowthTotal = 0;     // at most 2,000
};
static_assert(sizeof(S_HORSE_GROWTH) == 316);
static_assert(offsetof(S_HORSE_GROWTH, m_dwMountedKoCount) == 300);

// Member initialisers are the reset values.
struct S_BATTLE_RESULT {
  S_PLAYER_SCORE m_aScore[kResultPlayerCount];
  S_WEAPON_REWARD m_aWeapon[kWeaponRewardCount];  // seven per player, player 1's first
  S_HORSE_RECORD m_aHorse[kHorseRewardCount];
  S_HORSE_GROWTH m_aHorseGrowth[kResultPlayerCount];
  uint32_t m_dwUnlockBits = 0;     // bit i (0 to 16): story i opens
  uint32_t m_dwMaxLevelBits = 0;   // bit p: player p's character reaches the top level
  uint32_t m_dwUnlockedChara = kCharaNone;  // 41 = none
  uint8_t m_byFirstStory = 0;      // no story had been completed before this battle
  uint8_t m_byLastGroupPending = 0;  // every army group but the player's has a completed story
  uint8_t m_abyPadding[2] = {};
};
static_assert(sizeof(S_BATTLE_RESULT) == 1216);
static_assert(offsetof(S_BATTLE_RESULT, m_aScore) == 0);
static_assert(offsetof(S_BATTLE_RESULT, m_aWeapon) == 104);
static_assert(offsetof(S_BATTLE_RESULT, m_aHorse) == 328);
static_assert(offsetof(S_BATTLE_RESULT, m_aHorseGrowth) == 568);
static_assert(offsetof(S_BATTLE_RESULT, m_dwUnlockBits) == 1200);
static_assert(offsetof(S_BATTLE_RESULT, m_dwMaxLevelBits) == 1204);
static_assert(offsetof(S_BATTLE_RESULT, m_dwUnlockedChara) == 1208);
static_assert(offsetof(S_BATTLE_RESULT, m_byFirstStory) == 1212);
static_assert(offsetof(S_BATTLE_RESULT, m_byLastGroupPending) == 1213);
static_assert(std::is_trivially_copyable_v<S_BATTLE_RESULT>);
static_assert(std::has_unique_object_representations_v<S_BATTLE_RESULT>);

// Back to the reset values: scores 0, no weapons, default horses, no unlocks.
inline void ResetBattleResult(S_BATTLE_RESULT* pResult) { *pResult = S_BATTLE_RESULT{}; }

// A weapon won becomes a slot of the character's weapon list word for word: the reward's
// level is the slot's power bonus, its element the badge.
inline S_WEAPON_SLOT WeaponRewardToSlot(const S_WEAPON_REWARD& reward) {
  S_WEAPON_SLOT slot;
  slot.m_dwWeaponId = reward.m_dwWeaponId;
  slot.m_dwPowerBonus = reward.m_dwLevel;
  slot.m_dwBadge = reward.m_dwElement;
  slot.m_dwAbilityBits = reward.m_dwAbilityBits;
  return slot;
}
