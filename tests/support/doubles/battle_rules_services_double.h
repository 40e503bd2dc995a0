// The battle rules' answers when there are no rules: no skill or unit-type rows, stats
// left as they are, no skill bonus or ability bit, every character in no army group.
// Test doubles derive from it and override only what their test looks at.
#pragma once

#include <cstdint>

#include "app/save/battle_rules_services.h"

class CBattleRulesServicesDouble : public IBattleRulesServices {
 public:
  const uint32_t* GetSkillData(uint32_t) override { return nullptr; }
  const uint32_t* GetUnitTypeData(uint32_t) override { return nullptr; }
  void AddStatsClamped(S_STAT_BLOCK*, const S_STAT_BLOCK*) override {}
  void GetSkillStatBonus(uint32_t, S_STAT_BLOCK* pOut) override { *pOut = {}; }
  uint32_t GetSkillBitIndex(uint32_t) override { return 78; }
  uint32_t GetCharacterArmyGroup(uint32_t) override { return 4; }
};
