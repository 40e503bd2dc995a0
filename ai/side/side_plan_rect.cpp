/*
 * Counts a side's troops inside a plan's rectangle and tests whether a player's actor stands
 * there. The troop count walks the side's lists through ForEachSideMember, whose callback adds up
 * its results in a record on the caller's stack. The player test finds the actors by officer
 * number in the active action manager's world. Both take the rectangle from the battle state's
 * plan and answer 0 or false without one.
 */
#include "ai/side/side_plan_rect.h"

#include <algorithm>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// Every list of a side: its troops, its dynamic troops and its garrisons.
constexpr uint32_t kRectAllSideLists = kSideListTroops | kSideListSpares | kSideListThird;

// Handed to the callback as an untyped pointer, so the walk's argument and the callback's cast
// must both name this type.
struct S_RECT_COUNT {
  const S_SIDE_PLAN* m_pPlan;
  bool m_bSkipPlayerTroops;
  uint32_t m_dwCount;
  uint32_t m_dwLast;
};

void CountTroopInRect(S_TROOP* pTroop, void* pArgument) {
  S_RECT_COUNT& count = *static_cast<S_RECT_COUNT*>(pArgument);
  if (count.m_bSkipPlayerTroops && (pTroop->m_wFlags2 & S_TROOP::kFlags2PlayerTroop) != 0) return;
  if (!IsInSidePlanRect(*count.m_pPlan, pTroop->m_vPos)) return;
  ++count.m_dwCount;
  count.m_dwLast = pTroop->m_dwIndex;
}

}  // namespace

uint32_t CountSideTroopsInPlanRect(uint32_t dwSide, uint32_t dwPlan, bool bSkipPlayerTroops, uint32_t* pdwLast) {
  // Written before the checks, so a refused call also leaves the no-troop value there.
  if (pdwLast != nullptr) *pdwLast = kAiNoTroop;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwSide >= kSideCount || dwPlan >= kSideCount) return 0;
  S_RECT_COUNT count{&pState->m_SidePlan[dwPlan], bSkipPlayerTroops, 0, kAiNoTroop};
  ForEachSideMember(dwSide, CountTroopInRect, &count, kRectAllSideLists);
  if (pdwLast != nullptr) *pdwLast = count.m_dwLast;
  return count.m_dwCount;
}

bool IsPlayerInPlanRect(uint32_t dwPlan) {
  const CBattleState* pState = GetBattleState();
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pState == nullptr || dwPlan >= kSideCount || pMgr == nullptr || pMgr->m_pActWorld == nullptr) return false;
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = std::min(info.m_dwPlayerCount, kMaxPlayers);
  for (uint32_t i = 0; i < dwPlayers; ++i) {
    const int32_t nOfficer = info.m_Player[i].m_nOfficer;
    // A number outside the officer range skips this player only; the later ones are still tried.
    if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kAiNoOfficer)) continue;
    const CActData* pActor = pMgr->m_pActWorld->FindActorByNumber(nOfficer);
    if (pActor != nullptr && IsInSidePlanRect(pState->m_SidePlan[dwPlan], pActor->m_vPrevPos)) return true;
  }
  return false;
}
