/*
 * Reads and writes officer and horse AI records in the current battle world, checking that a world
 * exists before touching it.
 */
#include "ai/actor_ai_services_impl.h"

#include "ai/battle_world.h"
#include "engine/system/debug_print.h"

bool CActorAiServices::HasWorld(const char* pCall) {
  if (GetBattleWorld() != nullptr) return true;
  // The exchange returns the old value, so one caller prints even when several fail together; the
  // three calls share the flag.
  if (!m_bSaidNoWorld.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: there is no battle world; the actors get no AI answers\n", pCall);
  }
  return false;
}

bool CActorAiServices::GetOfficerAiLevel(uint32_t dwOfficer, uint8_t* pbyLevel) {
  if (!HasWorld("GetOfficerAiLevel") || dwOfficer >= kOfficerAiCount || pbyLevel == nullptr) return false;
  const S_OFFICER_AI& record = GetBattleWorld()->m_OfficerAi[dwOfficer];
  if ((record.m_dwFlags & kOfficerAiActive) == 0) return false;
  *pbyLevel = record.m_nLevel;
  return true;
}

void CActorAiServices::SetHorseOwner(uint32_t dwHorse, uint32_t dwOwner) {
  // The leading :: picks the free function, since the plain name would find this member.
  if (HasWorld("SetHorseOwner")) ::SetHorseOwner(GetBattleWorld(), dwHorse, dwOwner);
}

void CActorAiServices::SetOfficerLastAttacker(uint32_t dwTarget, uint32_t dwAttacker) {
  if (!HasWorld("SetOfficerLastAttacker") || dwTarget >= kOfficerAiCount || dwAttacker >= kOfficerAiCount) return;
  CBattleWorld& world = *GetBattleWorld();
  // Points into the same world's record array, so it is valid only while that world lives.
  world.m_OfficerAi[dwTarget].m_pRemembered = &world.m_OfficerAi[dwAttacker];
}
