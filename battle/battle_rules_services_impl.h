// The battle rules' side of IBattleRulesServices: the game data and the character
// records reach the parameter tables and the stat arithmetic through it.
#pragma once

#include "app/save/battle_rules_services.h"

class CBattleRulesServices final : public IBattleRulesServices {
 public:
  const uint32_t* GetSkillData(uint32_t dwCharacter) override;
  const uint32_t* GetUnitTypeData(uint32_t dwRow) override;
  void AddStatsClamped(S_STAT_BLOCK* pTarget, const S_STAT_BLOCK* pAddend) override;
  void GetSkillStatBonus(uint32_t dwEffect, S_STAT_BLOCK* pOut) override;
  uint32_t GetSkillBitIndex(uint32_t dwEffect) override;
  uint32_t GetCharacterArmyGroup(uint32_t dwCharacter) override;
};

// Registers the one CBattleRulesServices with the application core, and the battle
// snapshot as the capture of the interim save's rules section; start-up calls it
// before the game data is read.
void RegisterBattleStateServices();
