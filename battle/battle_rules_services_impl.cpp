/*
 * Adapts the battle tables and stat rules to the rules service interface, each method forwarding
 * to the free function of the same name. The leading :: is essential, since the bare name would
 * find the method itself. The two row getters return the row's words, or null when there is no
 * row.
 */
#include "battle/battle_rules_services_impl.h"

#include "battle/save/battle_snapshot.h"
#include "battle/tables/character_tables.h"
#include "battle/tables/param_tables.h"

const uint32_t* CBattleRulesServices::GetSkillData(uint32_t dwCharacter) {
  const S_SKILL_DATA* pRow = ::GetSkillData(dwCharacter);
  return pRow ? pRow->m_dwEffect : nullptr;
}

const uint32_t* CBattleRulesServices::GetUnitTypeData(uint32_t dwRow) {
  const S_UNIT_TYPE* pRow = ::GetUnitTypeData(dwRow);
  // The words as unsigned values; both are views of the same 32-bit words.
  return pRow ? reinterpret_cast<const uint32_t*>(pRow->m_nWord) : nullptr;
}

void CBattleRulesServices::AddStatsClamped(S_STAT_BLOCK* pTarget, const S_STAT_BLOCK* pAddend) {
  ::AddStatsClamped(pTarget, pAddend);
}

void CBattleRulesServices::GetSkillStatBonus(uint32_t dwEffect, S_STAT_BLOCK* pOut) {
  ::GetSkillStatBonus(dwEffect, pOut);
}

uint32_t CBattleRulesServices::GetSkillBitIndex(uint32_t dwEffect) { return ::GetSkillBitIndex(dwEffect); }

uint32_t CBattleRulesServices::GetCharacterArmyGroup(uint32_t dwCharacter) {
  return ::GetCharacterArmyGroup(dwCharacter);
}

// The static object outlives the call, so the registered pointer stays valid.
void RegisterBattleStateServices() {
  static CBattleRulesServices s_services;
  RegisterBattleRulesServices(&s_services);
  RegisterBattleSnapshotHooks();
}
