/*
 * Turns a character record's stored fields into its level, stats and abilities, and puts fields
 * read from a save back in range. Experience drives the level through a threshold table, and the
 * new level drives the growth index, which may take a random draw. Stats and abilities are worked
 * out on each call from the record, the built-in tables and the registered battle rules, and are
 * not written back. While no rules are registered, the results lack the parts that need them.
 */
#include "app/save/chara_record.h"

#include <algorithm>
#include <iterator>

#include "app/core/game_random.h"
#include "app/save/horse_record.h"

namespace {

// Experience needed for each next level: 1,000 to 16,000 by 1,000, 18,000 to 48,000 by
// 2,000, 51,000 to 96,000 by 3,000, then 99,999.
constexpr uint32_t kExperienceThresholds[kCharaMaxLevel] = {
    1000,  2000,  3000,  4000,  5000,  6000,  7000,  8000,  9000,  10000, 11000, 12000, 13000,
    14000, 15000, 16000, 18000, 20000, 22000, 24000, 26000, 28000, 30000, 32000, 34000, 36000,
    38000, 40000, 42000, 44000, 46000, 48000, 51000, 54000, 57000, 60000, 63000, 66000, 69000,
    72000, 75000, 78000, 81000, 84000, 87000, 90000, 93000, 96000, 99999};

// How far the growth index may advance at each level.
constexpr uint32_t kGrowthWidths[kCharaMaxLevel] = {1, 1, 1, 1, 4, 4, 2, 2, 2, 2, 4, 4, 4, 2, 2, 4, 4,
                                                    4, 2, 2, 4, 4, 4, 4, 4, 2, 2, 4, 4, 4, 4, 4, 2, 2,
                                                    2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3};

// dwCount must not pass 49, the table's length. For level 5 the sum is 1 + 1 + 1 + 1 + 4 = 8.
constexpr uint32_t SumGrowthWidths(uint32_t dwCount) {
  uint32_t dwSum = 0;
  for (uint32_t i = 0; i < dwCount; ++i) dwSum += kGrowthWidths[i];
  return dwSum;
}
constexpr uint32_t kFullGrowthIndex = SumGrowthWidths(kCharaMaxLevel);
static_assert(kFullGrowthIndex == 153);

// The character whose full growth index is one higher than everyone else's.
constexpr uint32_t kCharaWithExtraGrowth = 37;

// Base stats 0 to 3 of characters 0 to 40.
constexpr uint16_t kCharaBaseStats[kCharaCount][4] = {
    {276, 276, 276, 286}, {286, 253, 286, 286}, {254, 296, 248, 258}, {267, 268, 274, 294},
    {259, 284, 258, 272}, {266, 289, 266, 258}, {257, 294, 256, 252}, {240, 282, 252, 244},
    {265, 266, 290, 272}, {260, 262, 280, 288}, {274, 279, 278, 288}, {284, 259, 292, 284},
    {288, 250, 296, 274}, {252, 298, 246, 264}, {262, 277, 260, 284}, {242, 300, 242, 242},
    {297, 262, 297, 297}, {297, 240, 294, 270}, {280, 256, 270, 274}, {275, 264, 272, 280},
    {246, 281, 268, 256}, {269, 243, 264, 300}, {261, 292, 254, 280}, {282, 249, 284, 296},
    {263, 269, 270, 266}, {290, 252, 260, 292}, {279, 270, 272, 278}, {250, 278, 250, 254},
    {273, 257, 284, 276}, {268, 274, 254, 262}, {278, 255, 288, 274}, {268, 260, 274, 276},
    {272, 245, 270, 290}, {270, 272, 262, 248}, {256, 290, 250, 268}, {294, 241, 282, 260},
    {264, 273, 262, 266}, {255, 288, 264, 246}, {244, 285, 244, 240}, {248, 280, 240, 244},
    {251, 286, 252, 250}};

constexpr uint32_t kBaseStatMax = 1000;
constexpr uint32_t kUnitStatMax = 500;
constexpr uint32_t kLevelBonusPerLevel = 12;
// Words of a character's unit-type row that hold its base stats 4 to 6.
constexpr uint32_t kUnitTypeStatWord = 10;

// Skill table entries that a character picked without a history starts with.
constexpr uint32_t kStartingSkillEntryA = 31;
constexpr uint32_t kStartingSkillEntryB = 32;
constexpr uint32_t kDefaultExperience = 14000;

// Ability bits: skills below 78, the weapon's ten bits from 57, the horse's eleven from 67.
constexpr uint32_t kAbilityFromSkillsEnd = 78;
constexpr uint32_t kWeaponAbilityBase = 57;
constexpr uint32_t kWeaponAbilityCount = 10;
constexpr uint32_t kHorseAbilityBase = 67;
constexpr uint32_t kHorseAbilityCount = 11;

constexpr uint32_t kDifficultyPercent[5] = {100, 100, 125, 150, 150};

// dwSkill must stay below 64, the width of the shifted word; the callers loop from 0 to 48.
bool IsSkillLearned(const S_CHARA_RECORD& record, uint32_t dwSkill) {
  return ((record.m_qwSkills >> dwSkill) & 1u) != 0;
}

// Makes no bounds check: callers must keep dwBit below 80, and the sources here end at 77. Bit 67
// lands in byte 8 at bit 3. Bits are only added, so one granted by both a skill and the weapon
// simply stays set.
void SetAbility(uint8_t (&abyAbilities)[kAbilitySetBytes], uint32_t dwBit) {
  abyAbilities[dwBit / 8] = static_cast<uint8_t>(abyAbilities[dwBit / 8] | (1u << (dwBit % 8)));
}

}  // namespace

S_CHARA_RECORD::S_CHARA_RECORD() { Reset(0); }

void S_CHARA_RECORD::Reset(uint32_t dwId) {
  m_qwSkills = 0;
  for (S_WEAPON_SLOT& slot : m_weaponSlots) slot = S_WEAPON_SLOT{};
  // In 64 bits, so a stray large id cannot wrap into a weapon id.
  const uint64_t qwWeapon = static_cast<uint64_t>(dwId) * 3u;
  // Character 40 gets weapon 120; id 58 gives 174, which is the empty slot again. Without the
  // wider type, id 1431655766 would wrap to weapon 2.
  if (qwWeapon <= kWeaponIdEmpty) m_weaponSlots[0].m_dwWeaponId = static_cast<uint32_t>(qwWeapon);
  m_dwCharaId = dwId;
  m_dwVariant = 0;
  m_dwGrowthIndex = 0;
  m_dwLevel = 0;
  m_dwExperience = 0;
  m_dwBattleWord = 0;
  m_dwCurrentSlot = 0;
  m_byUnlocked = 0;
  // Padding is cleared too, so two records reset for the same id match byte for byte.
  m_byPadding[0] = m_byPadding[1] = m_byPadding[2] = 0;
}

// Counts on from the current level, so the level never falls even if experience is below its
// threshold. A rise over several levels draws the growth index once, for the final level.
bool S_CHARA_RECORD::UpdateLevel() {
  const uint32_t dwOld = m_dwLevel;
  // Also keeps a level above 49 from being used as a table index.
  if (dwOld >= kCharaMaxLevel) return false;
  uint32_t dwNew = dwOld;
  while (dwNew < kCharaMaxLevel && m_dwExperience >= kExperienceThresholds[dwNew]) ++dwNew;
  if (dwNew <= dwOld) return false;
  m_dwLevel = dwNew;
  if (dwNew == kCharaMaxLevel) {
    // GetGrowthIndex does not know the character, so the top level is settled here: 154 for
    // character 37, 153 for the others.
    m_dwGrowthIndex = m_dwCharaId == kCharaWithExtraGrowth ? kFullGrowthIndex + 1 : kFullGrowthIndex;
  } else {
    m_dwGrowthIndex = GetGrowthIndex(dwNew);
  }
  return true;
}

void S_CHARA_RECORD::LearnSkill(uint32_t dwBit) {
  // The 64-bit one is needed for bits 32 and up; the bound leaves bits 49 to 63 untouched.
  if (dwBit < kCharaSkillCount) m_qwSkills |= uint64_t{1} << dwBit;
}

void KeepCharaRecordInRange(S_CHARA_RECORD& record, uint32_t dwHighestId, uint32_t dwDefaultId,
                            CSaveRangePass& pass) {
  const S_WEAPON_SLOT empty;
  for (S_WEAPON_SLOT& slot : record.m_weaponSlots) {
    // The slot's other words belong to its weapon: without one they mean nothing.
    if (!pass.Keep(slot.m_dwWeaponId, 0, kWeaponIdEmpty, empty.m_dwWeaponId, "weapon id")) slot = empty;
    pass.Keep(slot.m_dwBadge, 0, kWeaponBadgeNone, empty.m_dwBadge, "weapon element");
  }
  pass.Keep(record.m_dwCharaId, 0, dwHighestId, dwDefaultId, "character id");
  pass.Keep(record.m_dwVariant, 0, 1, 0, "costume");
  // The bound is 154 for every character, so that the one extra step of character 37 is kept.
  pass.Keep(record.m_dwGrowthIndex, 0, kFullGrowthIndex + 1, 0, "growth index");
  pass.Keep(record.m_dwLevel, 0, kCharaMaxLevel, 0, "level");
  pass.Keep(record.m_dwCurrentSlot, 0, kCharaWeaponSlotCount - 1, 0, "weapon slot");
}

const char* FindCharaRecordValueOutOfRange(const S_CHARA_RECORD& record, uint32_t dwHighestId) {
  // Runs the repair routine itself on a copy, so the check and the repair cannot disagree about a
  // range. The record stays unchanged, and the default id 0 never reaches it.
  return FindFirstValueOutOfRange(record, [dwHighestId](S_CHARA_RECORD& copy, CSaveRangePass& pass) {
    KeepCharaRecordInRange(copy, dwHighestId, 0, pass);
  });
}

uint32_t GetExperienceThreshold(uint32_t dwLevel) {
  return dwLevel < kCharaMaxLevel ? kExperienceThresholds[dwLevel] : 99999u;
}

uint32_t GetGrowthIndex(uint32_t dwLevel) {
  if (dwLevel >= kCharaMaxLevel) return kFullGrowthIndex;
  // Each level owns its own stretch of indices. Level 14 starts at 34 and has width 2, giving 34
  // or 35; level 15 starts at 36.
  uint32_t dwIndex = SumGrowthWidths(dwLevel);
  const uint32_t dwWidth = kGrowthWidths[dwLevel];
  // A width of 1 leaves no choice, so no random number is used up.
  if (dwWidth >= 2) dwIndex += DrawRandom() % dwWidth;
  return dwIndex;
}

void BuildDefaultCharaRecord(S_CHARA_RECORD* pRecord, uint32_t dwId,
                             const S_CHARA_RECORD (&gameDataRecords)[kCharaCount]) {
  // Must come first: it clears the level, from which UpdateLevel then climbs to 14, and the skills
  // learned below.
  pRecord->Reset(dwId);
  pRecord->m_dwExperience = kDefaultExperience;
  pRecord->UpdateLevel();
  IBattleRulesServices* pRules = GetBattleRulesServices();
  const uint32_t* pdwSkills = (pRules != nullptr && dwId < kCharaCount) ? pRules->GetSkillData(dwId) : nullptr;
  if (pdwSkills != nullptr) {
    for (uint32_t k = 0; k < kCharaSkillCount; ++k) {
      // The match is on the table's entry, but the bit learned is its position k, which depends on
      // the character's table.
      if (pdwSkills[k] == kStartingSkillEntryA || pdwSkills[k] == kStartingSkillEntryB) pRecord->LearnSkill(k);
    }
  }
  const S_CHARA_RECORD& stored = gameDataRecords[dwId < kCharaCount ? dwId : 0];
  // Any other stored value leaves the costume 0 set by the reset.
  if (stored.m_dwVariant < 2) pRecord->m_dwVariant = stored.m_dwVariant;
}

S_STAT_BLOCK GetCharaBaseStats(uint32_t dwId) {
  S_STAT_BLOCK block{};
  if (dwId >= kCharaCount) return block;
  for (uint32_t i = 0; i < 4; ++i) block.dwStat[i] = std::min<uint32_t>(kCharaBaseStats[dwId][i], kBaseStatMax);
  IBattleRulesServices* pRules = GetBattleRulesServices();
  const uint32_t* pdwUnit = pRules != nullptr ? pRules->GetUnitTypeData(dwId) : nullptr;
  if (pdwUnit != nullptr) {
    // Words 10, 11 and 12 go to stats 4, 5 and 6; these stay 0 when there are no rules or no row.
    for (uint32_t i = 0; i < 3; ++i) block.dwStat[4 + i] = std::min(pdwUnit[kUnitTypeStatWord + i], kUnitStatMax);
  }
  return block;
}

S_STAT_BLOCK ComputeCharaStats(const S_CHARA_RECORD& record) {
  S_STAT_BLOCK block = GetCharaBaseStats(record.m_dwCharaId);
  IBattleRulesServices* pRules = GetBattleRulesServices();
  // The capped addition belongs to the rules, so without them even the level bonus is left out.
  if (pRules == nullptr) return block;

  // In 64 bits: a level read from a save may be anything.
  const uint32_t dwBonus =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{kLevelBonusPerLevel} * record.m_dwLevel, kBaseStatMax));
  // At level 14 the bonus is 168, so character 0's base stat of 276 becomes 444. Stats 4 to 6 do
  // not grow with the level.
  const S_STAT_BLOCK levelBonus{{dwBonus, dwBonus, dwBonus, dwBonus, 0, 0, 0}};
  pRules->AddStatsClamped(&block, &levelBonus);

  const uint32_t* pdwSkills = record.m_dwCharaId < kCharaCount ? pRules->GetSkillData(record.m_dwCharaId) : nullptr;
  if (pdwSkills == nullptr) return block;
  for (uint32_t k = 0; k < kCharaSkillCount; ++k) {
    if (!IsSkillLearned(record, k)) continue;
    S_STAT_BLOCK skillBonus{};
    pRules->GetSkillStatBonus(pdwSkills[k], &skillBonus);
    pRules->AddStatsClamped(&block, &skillBonus);
  }
  return block;
}

void ComputeCharaAbilities(const S_CHARA_RECORD& record, uint32_t dwHorse,
                           const S_HORSE_RECORD (&horses)[kHorseRecordCount],
                           uint8_t (&abyAbilities)[kAbilitySetBytes]) {
  // The array is the caller's and SetAbility never clears a bit, so old contents would otherwise
  // remain.
  std::fill(std::begin(abyAbilities), std::end(abyAbilities), uint8_t{0});

  IBattleRulesServices* pRules = GetBattleRulesServices();
  const uint32_t* pdwSkills =
      (pRules != nullptr && record.m_dwCharaId < kCharaCount) ? pRules->GetSkillData(record.m_dwCharaId) : nullptr;
  if (pdwSkills != nullptr) {
    for (uint32_t k = 0; k < kCharaSkillCount; ++k) {
      if (!IsSkillLearned(record, k)) continue;
      const uint32_t dwBit = pRules->GetSkillBitIndex(pdwSkills[k]);
      // A bit index of 78 or more means the skill grants no ability, and is skipped.
      if (dwBit < kAbilityFromSkillsEnd) SetAbility(abyAbilities, dwBit);
    }
  }

  const uint32_t dwSlot = record.m_dwCurrentSlot < kCharaWeaponSlotCount ? record.m_dwCurrentSlot : 0;
  const S_WEAPON_SLOT& weapon = record.m_weaponSlots[dwSlot];
  // An empty slot's ability bits are ignored, whatever a save left in them.
  if (weapon.m_dwWeaponId < kWeaponIdEmpty) {
    // Stopping at ten bits matters: bit 10 would land on 67, the horse's first ability.
    for (uint32_t b = 0; b < kWeaponAbilityCount; ++b) {
      if ((weapon.m_dwAbilityBits >> b) & 1u) SetAbility(abyAbilities, kWeaponAbilityBase + b);
    }
  }

  // An index of 8 or more adds no horse abilities.
  if (dwHorse < kHorseRecordCount) {
    const S_HORSE_RECORD& horse = horses[dwHorse];
    // A negative breed is as much "no horse" as an empty stall.
    if (horse.m_iBreed >= 0 && horse.m_iBreed < kHorseBreedCount) {
      // Unsigned, so that shifting right brings in zeros even if the stored value is negative.
      const uint32_t dwSkills = static_cast<uint32_t>(horse.m_iSkills);
      for (uint32_t b = 0; b < kHorseAbilityCount; ++b) {
        if ((dwSkills >> b) & 1u) SetAbility(abyAbilities, kHorseAbilityBase + b);
      }
    }
  }
}

uint32_t ScaleByDifficulty(uint32_t dwValue, uint32_t dwDifficulty) {
  if (dwDifficulty >= std::size(kDifficultyPercent)) return dwValue;
  // In 64 bits, so a large value saturates instead of wrapping round.
  const uint64_t qwScaled = uint64_t{dwValue} * kDifficultyPercent[dwDifficulty] / 100u;
  return static_cast<uint32_t>(std::min<uint64_t>(qwScaled, UINT32_MAX));
}
