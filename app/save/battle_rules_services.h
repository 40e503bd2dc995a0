// What the game data and the character records use of the battle rules: the skill
// and unit-type tables, the stat arithmetic and the characters' army groups. The
// battle rules sit above this library, so they implement this interface and
// register it at start-up; until then GetBattleRulesServices() is null.
#pragma once

#include <cstdint>

// Seven stats: 0 to 3 capped at 1,000, 4 to 6 at 500 by the stat addition.
struct S_STAT_BLOCK {
  uint32_t dwStat[7];
};
static_assert(sizeof(S_STAT_BLOCK) == 28);

class IBattleRulesServices {
 public:
  virtual ~IBattleRulesServices() = default;

  // The 49 skill effect ids of character 0 to 40 (one per skill bit of its record).
  virtual const uint32_t* GetSkillData(uint32_t dwCharacter) = 0;
  // The eighteen 32-bit words of unit-type row 0 to 466; for a character id, words
  // 10 to 12 are its base stats 4 to 6.
  virtual const uint32_t* GetUnitTypeData(uint32_t dwRow) = 0;
  // pTarget += addend, each stat capped (0 to 3 at 1,000, 4 to 6 at 500).
  virtual void AddStatsClamped(S_STAT_BLOCK* pTarget, const S_STAT_BLOCK* pAddend) = 0;
  // The stat bonus of a skill effect (all zero for effects without one).
  virtual void GetSkillStatBonus(uint32_t dwEffect, S_STAT_BLOCK* pOut) = 0;
  // The ability bit (0 to 77) a skill effect grants; 78 or more for none.
  virtual uint32_t GetSkillBitIndex(uint32_t dwEffect) = 0;
  // The army group (0 to 3) whose list holds the character; 4 when none does.
  virtual uint32_t GetCharacterArmyGroup(uint32_t dwCharacter) = 0;
};

void RegisterBattleRulesServices(IBattleRulesServices* pServices);
IBattleRulesServices* GetBattleRulesServices();
