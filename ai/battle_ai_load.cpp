#include "ai/battle_ai_load.h"

#include <cstring>
#include <new>
#include <vector>

#include "ai/battle_world.h"
#include "ai/officer/officer_spatial_hash.h"
#include "ai/rules/battle_rule_tasks.h"
#include "ai/rules/officer_defeat.h"
#include "ai/rules/siege_plan_task.h"
#include "ai/route/route_search.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit/base_start.h"
#include "ai/unit/unit_ai_record.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_ai_services.h"
#include "engine/system/debug_print.h"

namespace {

bool g_bAiLoadNoWorldSaid = false;
// A plan's watched-member slot that names no member.
constexpr int32_t kAiLoadNoWatchedMember = 10;

CBattleWorld* AiLoadWorld(const char* pCaller) {
  CBattleWorld* pWorld = GetBattleWorld();
  if (pWorld == nullptr && !g_bAiLoadNoWorldSaid) {
    g_bAiLoadNoWorldSaid = true;
    zeb2::DebugPrintf("%s: no battle world; the battle runs without AI\n", pCaller);
  }
  return pWorld;
}

// The route search in full; created first when the battle has none yet.
void AiLoadBuildRoutes(bool bInvalidate, CRouteQueryCache* pCache) {
  if (!CRouteSearch::Create()) return;
  if (bInvalidate) g_pRouteSearch->Invalidate(pCache);
  g_pRouteSearch->BuildAll();
}

void AiLoadRuleTasks(CBattleWorld& world) {
  CBattleState* pState = GetBattleState();
  RegisterBattleRuleTasks(pState != nullptr ? &pState->m_CoarseGrid : nullptr, &world.m_Messages);
}

void AiLoadRestartPlan(S_SIDE_PLAN& plan) {
  plan.m_nState = S_SIDE_PLAN::kStateIdle;
  plan.m_nAttacker = static_cast<int32_t>(kSideCount);
  plan.m_nTimer = 0;
  for (int32_t& nValue : plan.m_nValue) nValue = kAiLoadNoWatchedMember;
  std::memset(plan.m_byFlag, 0, sizeof(plan.m_byFlag));
  plan.m_byFlag[0] = 1;
  plan.m_bHalfReported = 0;
}

}  // namespace

void LoadBattleAi() {
  CBattleWorld* pWorld = AiLoadWorld("LoadBattleAi");
  if (pWorld == nullptr) return;
  battle_ai::SetUpgradeItemReserve(0);
  // The census bases and the seeded spots read route rows, so the routes come first.
  AiLoadBuildRoutes(false, &pWorld->m_RouteCache);
  pWorld->RunLoadStep();
  InitBaseGatesAtStart();
  InitBaseGarrisonsAtStart();
  battle_ai::SetUpSidePlans();
  AiLoadRuleTasks(*pWorld);
}

void RestartBattleAi() {
  CBattleWorld* pWorld = AiLoadWorld("RestartBattleAi");
  if (pWorld == nullptr) return;
  battle_ai::SetUpgradeItemReserve(0);
  // The state's restart has set its troops up again, which started their troop and unit
  // AI; the world's restart clears every record, so those of the troops in play are
  // kept across it (else the retried battle would have no troop that thinks).
  // The hash's tracked units were filed by those unit starts too and go with them.
  const std::vector<S_TROOP_AI> troopAi(std::begin(pWorld->m_TroopAi), std::end(pWorld->m_TroopAi));
  const std::vector<S_UNIT_AI> unitAi(std::begin(pWorld->m_UnitAi), std::end(pWorld->m_UnitAi));
  COfficerSpatialHash& hash = pWorld->m_NavMap.GetHash();
  uint16_t awTracked[COfficerSpatialHash::kTrackedCount];
  for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) awTracked[i] = hash.GetTrackedUnit(i);
  pWorld->Restart();
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    if ((troopAi[t].m_dwFlags & kTroopAiActive) != 0 && IsTroopInPlay(t)) pWorld->m_TroopAi[t] = troopAi[t];
  }
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    if ((unitAi[u].m_dwFlags & kUnitAiActive) != 0 && IsUnitInPlay(u)) pWorld->m_UnitAi[u] = unitAi[u];
  }
  for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) {
    const uint32_t dwUnit = awTracked[i];
    if (dwUnit < kUnitCount && (pWorld->m_UnitAi[dwUnit].m_dwFlags & kUnitAiActive) != 0) {
      hash.SetTrackedUnit(i, dwUnit);
    }
  }
  pWorld->m_AttackParties.~CAttackPartyTable();
  new (&pWorld->m_AttackParties) CAttackPartyTable();
  AiLoadBuildRoutes(true, &pWorld->m_RouteCache);
  pWorld->SeedBattleSpots();
  // The state's restart took the garrison troops off with the others: the bases get
  // their gates and garrisons again, as at load, or a retried battle has none.
  InitBaseGatesAtStart();
  InitBaseGarrisonsAtStart();

  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // The plans start over as the set-up left them: quiet, no defending side yet, no
  // watched member, no warning or message given; then set up again with their troops.
  // What the event script sets (the gate-only flag, the countdown's period) stays.
  for (S_SIDE_PLAN& plan : pState->m_SidePlan) AiLoadRestartPlan(plan);
  battle_ai::SetUpSidePlans();
  // The plan tasks as the battle's set-up registers them, after the sides', troops'
  // and bases' tasks the state's restart registered again.
  if (GetBattleAiServices() != nullptr) {
    for (uint32_t s = 0; s < kSideCount; ++s) {
      if (static_cast<uint32_t>(pState->m_SidePlan[s].m_nSide) < kSideCount) {
        RegisterStaggeredTask(pState->m_dwTaskCounter, SidePlanTask, s);
      }
    }
  }
  // Spawned troops, the pending spawn and the outposts of the last try are gone with
  // its troops; the rule tasks place the outposts again.
  pState->m_CoarseGrid = CCoarseCellGrid();
  AiLoadRuleTasks(*pWorld);
}
