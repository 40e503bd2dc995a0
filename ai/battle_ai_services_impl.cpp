#include "ai/battle_ai_services_impl.h"

#include <cstring>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_row_queries.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/battle_world.h"
#include "ai/rules/base_task.h"
#include "ai/rules/battle_announcements.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/officer_targets.h"
#include "ai/rules/officer_defeat.h"
#include "ai/rules/player_rules.h"
#include "ai/rules/siege_plan_task.h"
#include "ai/orders/troop_group_task.h"
#include "ai/troop/troop_think.h"
#include "ai/route/route_search.h"
#include "ai/troop/troop_calls.h"
#include "ai/troop/troop_release.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/troop_redeploy.h"
#include "ai/unit/troop_setup.h"
#include "ai/unit/troop_withdrawal.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/debug_print.h"

namespace {

// One bit per call, for the once-only reports.
enum E_CALL : uint32_t {
  kCallTimeUp,
  kCallRouteState,
  kCallAllLinksRow,
  kCallKoEvent,
  kCallKoReaction,
  kCallDispatch,
  kCallUnitRecord,
  kCallUnitState,
  kCallMemberPlace,
  kCallNavCell,
  kCallPickOfficer,
  kCallTroopFlags,
  kCallSetTroopFlags,
  kCallTroopTroop,
  kCallClearTroopFlags,
  kCallStartOfficer,
  kCallStopOfficer,
  kCallModeByte,
  kCallScriptedOrder,
  kCallDeployTroop,
  kCallPlaceTroop,
  kCallChangeSide,
  kCallWithdraw,
  kCallFinishPlan,
  kCallWeakenUnit,
  kCallWeakenOfficer,
  kCallUnitAfterMove,
  kCallOfficerDefeated,
  kCallDropItem,
  kCallInvalidateRoutes,
  kCallSetupTroop,
  kCallTroopTask,
  kCallBaseTask,
  kCallPlanTask,
  kCallPlayers,
  kCallMessageEvent,
  kCallResetRoutes,
  kCallResetUnit,
  kCallTroopMessage,
  kCallReserve,
  kCallBaseClaim,
  kCallWithdrawOfficer,  // the actors' officer removal and vanish notices
};

constexpr const char* kNoWorld = "there is no battle world";
constexpr const char* kNoRouteSearch = "there is no route search";

}  // namespace

void CBattleAiServices::SayOnce(uint32_t dwBit, const char* pCall, const char* pWhy, const char* pEffect) {
  const uint64_t qwBit = uint64_t{1} << dwBit;
  if ((m_qwSaid.fetch_or(qwBit, std::memory_order_relaxed) & qwBit) != 0) return;
  zeb2::DebugPrintf("%s: %s; %s\n", pCall, pWhy, pEffect);
}

CBattleWorld* CBattleAiServices::World(uint32_t dwBit, const char* pCall, const char* pEffect) {
  CBattleWorld* pWorld = GetBattleWorld();
  if (pWorld == nullptr) SayOnce(dwBit, pCall, kNoWorld, pEffect);
  return pWorld;
}

// ---- answered from the world's records ------------------------------------------------

bool CBattleAiServices::HasBattleWorld() { return GetBattleWorld() != nullptr; }

bool CBattleAiServices::GetUnitAiRecord(uint32_t dwUnit, S_UNIT_AI_VIEW* pOut) {
  CBattleWorld* pWorld = World(kCallUnitRecord, "GetUnitAiRecord", "no unit has an AI record");
  if (pWorld == nullptr || pOut == nullptr || dwUnit >= kUnitCount) return false;
  const S_UNIT_AI& record = pWorld->m_UnitAi[dwUnit];
  if ((record.m_dwFlags & kUnitAiActive) == 0) return false;
  for (int i = 0; i < 4; ++i) pOut->m_vPos[i] = record.m_vPos[i];
  pOut->m_dwAreaNode = record.m_byNode;
  pOut->m_dwFlags = record.m_dwFlags;
  return true;
}

bool CBattleAiServices::IsNavCellBlocked(uint32_t dwX, uint32_t dwZ) {
  CBattleWorld* pWorld = World(kCallNavCell, "IsNavCellBlocked", "no navigation cell is blocked");
  if (pWorld == nullptr) return false;
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwX / 4, dwZ / 4});
  return pWorld->m_NavMap.IsCellBlocked(dwX, dwZ, cell.m_byDefaultNode);
}

uint32_t CBattleAiServices::GetTroopAiFlags(uint32_t dwTroop) {
  CBattleWorld* pWorld = World(kCallTroopFlags, "GetTroopAiFlags", "a troop's AI flags read 0");
  return pWorld != nullptr && dwTroop < kTroopCount ? pWorld->m_TroopAi[dwTroop].m_dwFlags : 0u;
}

void CBattleAiServices::SetTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) {
  CBattleWorld* pWorld = World(kCallSetTroopFlags, "SetTroopAiFlags", "the flags are not set");
  if (pWorld != nullptr && dwTroop < kTroopCount) pWorld->m_TroopAi[dwTroop].m_dwFlags |= dwBits;
}

void CBattleAiServices::ClearTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) {
  CBattleWorld* pWorld = World(kCallClearTroopFlags, "ClearTroopAiFlags", "the flags are not cleared");
  if (pWorld != nullptr && dwTroop < kTroopCount) pWorld->m_TroopAi[dwTroop].m_dwFlags &= ~dwBits;
}

uint32_t CBattleAiServices::GetTroopAiTroop(uint32_t dwTroop) {
  CBattleWorld* pWorld = World(kCallTroopTroop, "GetTroopAiTroop", "a troop's AI troop reads 80");
  return pWorld != nullptr && dwTroop < kTroopCount ? pWorld->m_TroopAi[dwTroop].m_dwTroop : kAiNoTroop;
}

void CBattleAiServices::SetActorModeByte(uint32_t dwActor, uint32_t dwMode) {
  // Power modes 0 (normal) to 4.
  constexpr uint32_t kLastPowerMode = 4;
  if (World(kCallModeByte, "SetActorModeByte", "the mode byte is left alone") == nullptr) return;
  if (dwActor >= kOfficerAiCount || dwMode > kLastPowerMode) return;
  SetActorPowerMode(static_cast<int32_t>(dwActor), static_cast<uint8_t>(dwMode));
}

void CBattleAiServices::ResetUnitAi(uint32_t dwUnit) {
  CBattleWorld* pWorld = World(kCallResetUnit, "ResetUnitAi", "the unit's AI record is not reset");
  if (pWorld == nullptr || dwUnit >= kUnitCount) return;
  StartUnitAiRecord(&pWorld->m_UnitAi[dwUnit], dwUnit, pWorld->m_TroopAi, &pWorld->m_NavMap.GetHash());
}

// ---- the route search -----------------------------------------------------------------

CRouteSearch* CBattleAiServices::RouteSearch(uint32_t dwBit, const char* pCall, const char* pEffect) {
  if (g_pRouteSearch == nullptr) SayOnce(dwBit, pCall, kNoRouteSearch, pEffect);
  return g_pRouteSearch;
}

// The two next sources stand where the state names its two node bytes: both 128 once
// both tables are finished. Ready is the published flag; there are no alternate tables.
S_ROUTE_SEARCH_STATE CBattleAiServices::GetRouteSearchState() {
  S_ROUTE_SEARCH_STATE state;
  const CRouteSearch* pSearch = RouteSearch(kCallRouteState, "GetRouteSearchState", "the published rows answer");
  if (pSearch == nullptr) return state;
  state.m_abyBlockedNode[0] = pSearch->m_byNextOpenSource;
  state.m_abyBlockedNode[1] = pSearch->m_byNextAllSource;
  state.m_byReady = pSearch->m_byPublished;
  state.m_byAlternate = 0;
  return state;
}

void CBattleAiServices::BuildAllLinksRow(uint32_t dwSourceNode) {
  if (CRouteSearch* pSearch = RouteSearch(kCallAllLinksRow, "BuildAllLinksRow", "the row is not rebuilt")) {
    pSearch->BuildAllLinksRow(dwSourceNode);
  }
}

// Without a search the cache of route answers still goes: they belong to the old graph.
void CBattleAiServices::InvalidateRouteSearch() {
  CBattleWorld* pWorld = GetBattleWorld();
  CRouteQueryCache* pCache = pWorld != nullptr ? &pWorld->m_RouteCache : nullptr;
  if (CRouteSearch* pSearch = RouteSearch(kCallInvalidateRoutes, "InvalidateRouteSearch", "no row is rebuilt")) {
    pSearch->Invalidate(pCache);
  } else if (pCache != nullptr) {
    pCache->Clear();
  }
}

// The variant start's reset is the invalidated state: no row done, nothing published,
// the cache emptied, the rows rebuilt by the frames that follow.
void CBattleAiServices::ResetRouteSearch() {
  CBattleWorld* pWorld = GetBattleWorld();
  CRouteQueryCache* pCache = pWorld != nullptr ? &pWorld->m_RouteCache : nullptr;
  if (CRouteSearch* pSearch = RouteSearch(kCallResetRoutes, "ResetRouteSearch", "no row is rebuilt")) {
    pSearch->Invalidate(pCache);
  } else if (pCache != nullptr) {
    pCache->Clear();
  }
}

// ---- not part of the AI yet: the answers of the battle state without the AI -----------

// Without a world the officers are still halted and the battle still ends: both live
// in the battle state.
void CBattleAiServices::OnBattleTimeUp() { battle_ai::OnBattleTimeUp(); }


void CBattleAiServices::OnPlayerKoMilestone(uint32_t dwPlayer) {
  if (World(kCallKoReaction, "OnPlayerKoMilestone", "no side reacts") == nullptr) return;
  OnPlayerKoFollowUp(dwPlayer);
}


void CBattleAiServices::UpdateUnitAiState(uint32_t dwUnit) {
  if (World(kCallUnitState, "UpdateUnitAiState", "the unit's record is not refreshed") == nullptr) return;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount) return;
  // A unit whose leader slot emptied is leaderless now; a unit left without soldiers
  // leaves the fight.
  const S_UNIT& unit = pState->m_Unit[dwUnit];
  constexpr uint8_t kNoLeader = 1u << 1;
  if ((unit.m_byFlags & kNoLeader) == 0 && (unit.m_dwFirstMask & 1u) == 0) MarkUnitDefeated(dwUnit, kUnitCount, true);
  RetireUnitIfEmpty(dwUnit);
}

bool CBattleAiServices::ProposeMemberPlace(uint32_t dwUnit, uint32_t dwMember, uint32_t, float (&vPlace)[4]) {
  CBattleWorld* pWorld = World(kCallMemberPlace, "ProposeMemberPlace", "no place is proposed");
  if (pWorld == nullptr || dwUnit >= kUnitCount || IsPlayerUnit(dwUnit)) return false;
  const S_UNIT_AI& record = pWorld->m_UnitAi[dwUnit];
  if ((record.m_dwFlags & kUnitAiActive) == 0) return false;
  // The member's formation slot around the record, turned to the record's facing.
  float vOffset[4];
  GetUnitFormationOffset(&record, dwMember, record.m_fFacing, vOffset);
  float vCandidate[4] = {static_cast<float>(static_cast<double>(record.m_vPos[0]) + vOffset[0]), record.m_vPos[1],
                         static_cast<float>(static_cast<double>(record.m_vPos[2]) + vOffset[2]), 1.0f};
  ClampToMapBounds(vCandidate);
  vCandidate[3] = 1.0f;
  if (GetAreaNodeNearNode(record.m_byNode, vCandidate) >= kAreaNodeCount) return false;
  for (int i = 0; i < 4; ++i) vPlace[i] = vCandidate[i];
  return true;
}

bool CBattleAiServices::PickOfficerFromRandomStart(uint32_t dwSide, float (&vPosition)[4]) {
  CBattleWorld* pWorld = World(kCallPickOfficer, "PickOfficerFromRandomStart", "no target is found");
  if (pWorld == nullptr) return false;
  // The incoming position is the reference the target must stand near; the answer
  // overwrites it.
  const float vReference[4] = {vPosition[0], vPosition[1], vPosition[2], vPosition[3]};
  return PickAttackableOfficerFromRandomStart(pWorld->m_OfficerAi, dwSide, vReference, vPosition);
}

namespace {

// What a leader's start resets of its unit's movement.
struct S_UNIT_MOVEMENT {
  float vWaypoint[4];
  uint8_t byWaypointNode;
  uint8_t byActionRequest;
  uint32_t dwFlags;
  int32_t anActionSlot[3];
};
constexpr uint32_t kUnitMovementFlags = kUnitAiMoving | kUnitAiCachedCell | kUnitAiStuck;

S_UNIT_MOVEMENT TakeUnitMovement(const S_UNIT_AI& unit) {
  S_UNIT_MOVEMENT m;
  std::memcpy(m.vWaypoint, unit.m_vWaypoint, sizeof(m.vWaypoint));
  m.byWaypointNode = unit.m_byWaypointNode;
  m.byActionRequest = unit.m_byActionRequest;
  m.dwFlags = unit.m_dwFlags & kUnitMovementFlags;
  std::memcpy(m.anActionSlot, unit.m_nActionSlot, sizeof(m.anActionSlot));
  return m;
}

void PutUnitMovement(const S_UNIT_MOVEMENT& m, S_UNIT_AI* pUnit) {
  std::memcpy(pUnit->m_vWaypoint, m.vWaypoint, sizeof(m.vWaypoint));
  pUnit->m_byWaypointNode = m.byWaypointNode;
  pUnit->m_byActionRequest = m.byActionRequest;
  pUnit->m_dwFlags = (pUnit->m_dwFlags & ~kUnitMovementFlags) | m.dwFlags;
  std::memcpy(pUnit->m_nActionSlot, m.anActionSlot, sizeof(m.anActionSlot));
}

}  // namespace

void CBattleAiServices::StartOfficerAi(uint32_t dwUnit) {
  CBattleWorld* pWorld = World(kCallStartOfficer, "StartOfficerAi", "the officer's record is not started");
  const CBattleState* pState = GetBattleState();
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pWorld == nullptr || pState == nullptr || dwUnit >= kUnitCount) return;
  // Officers placed again by a resume find their unit's AI record as the save left it,
  // movement included: a leader's start must not throw that movement away, or the
  // resumed battle would go on from other waypoints than the saved one.
  const bool bResumed = GetGameModeState().TestFlags(kGameModeFlagResume);
  S_UNIT_AI& unitAi = pWorld->m_UnitAi[dwUnit];
  const S_UNIT_MOVEMENT saved = TakeUnitMovement(unitAi);
  // The unit's officers just placed on the field: entries of the unit whose actor is in
  // play and whose record has not started yet.
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[i];
    S_OFFICER_AI& record = pWorld->m_OfficerAi[i];
    if (entry.m_dwUnit != dwUnit || entry.m_dwActor != i || (record.m_dwFlags & kOfficerAiActive) != 0) continue;
    const CActData* pActor = pMgr != nullptr && pMgr->m_pActWorld != nullptr
                                 ? pMgr->m_pActWorld->FindActorByNumber(static_cast<int32_t>(i))
                                 : nullptr;
    if (pActor == nullptr || pActor->m_bActive == 0) continue;
    ::StartOfficerAi(&record, dwUnit);
    if (bResumed) PutUnitMovement(saved, &unitAi);
  }
}

void CBattleAiServices::StopOfficerAi(uint32_t dwEntry) {
  CBattleWorld* pWorld = World(kCallStopOfficer, "StopOfficerAi", "the officer's record is not stopped");
  if (pWorld == nullptr || dwEntry >= kOfficerAiCount) return;
  ::StopOfficerAi(&pWorld->m_OfficerAi[dwEntry]);
}

void CBattleAiServices::PostScriptedOrder(const S_SCRIPTED_ORDER& order) {
  CBattleWorld* pWorld = World(kCallScriptedOrder, "PostScriptedOrder", "the order is not posted");
  if (pWorld == nullptr) return;
  // A troop's order for its mailbox (or, for no troop of the scenario, a general
  // record); the value is the order's target spot and the area its target node.
  S_BATTLE_MESSAGE message;
  for (uint32_t i = 0; i < 4; ++i) message.m_vPoint[i] = order.m_vPos[i];
  message.m_dwAddressee = order.m_dwTroop;
  message.m_dwCampaignOrder = order.m_dwOrder[0];
  message.m_dwTacticalOrder = order.m_dwOrder[1];
  message.m_dwTargetTroop = order.m_dwTarget;
  message.m_dwState = 0;
  message.m_dwLifetime = order.m_dwLifetime;
  message.m_byTargetSpot = order.m_byValue;
  message.m_byTargetNode = order.m_byArea;
  pWorld->m_Messages.Post(message);
}

void CBattleAiServices::DeployTroopAt(uint32_t dwTroop, const float (*pvPosition)[4]) {
  if (World(kCallDeployTroop, "DeployTroopAt", "the troop is not deployed") == nullptr) return;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= CScenarioArmy::kTemplateCount) return;
  // At a given place the troop faces as its row does.
  constexpr float kRadiansPerDegree = 0.017453292f;
  ::DeployTroopAt(dwTroop, pvPosition, static_cast<float>(pState->m_Army.m_Troop[dwTroop].m_nHeading) * kRadiansPerDegree);
}

void CBattleAiServices::PlaceTroopAt(uint32_t dwTroop, const float (*pvPosition)[4]) {
  if (World(kCallPlaceTroop, "PlaceTroopAt", "the troop is not placed") == nullptr) return;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return;
  ::PlaceTroopAt(dwTroop, pvPosition, pState->m_Troop[dwTroop].m_fWord10);
}

void CBattleAiServices::ChangeTroopSide(uint32_t dwTroop, uint32_t dwSide) {
  if (World(kCallChangeSide, "ChangeTroopSide", "the troop keeps its side") == nullptr) return;
  ::ChangeTroopSide(dwTroop, dwSide);
}

void CBattleAiServices::WithdrawTroopMembers(uint32_t dwTroop) {
  if (World(kCallWithdraw, "WithdrawTroopMembers", "no member is withdrawn") == nullptr) return;
  RemoveTroopOfficers(dwTroop);
}

void CBattleAiServices::FinishSidePlan(uint32_t dwPlan) {
  if (World(kCallFinishPlan, "FinishSidePlan", "the side plan is not finished") == nullptr) return;
  battle_ai::EndSidePlan(dwPlan);
}

void CBattleAiServices::WeakenUnit(uint32_t dwUnit, uint32_t dwPercent) {
  if (World(kCallWeakenUnit, "WeakenUnit", "the unit is not weakened") == nullptr) return;
  DamageUnitByPercent(dwUnit, dwPercent);
}

void CBattleAiServices::WeakenOfficer(uint32_t dwEntry, uint32_t dwPercent) {
  if (World(kCallWeakenOfficer, "WeakenOfficer", "the officer is not weakened") == nullptr) return;
  battle_ai::DamageOfficerByPercent(dwEntry, dwPercent);
}

void CBattleAiServices::ResetUnitAfterMove(uint32_t dwUnit) {
  CBattleWorld* pWorld = World(kCallUnitAfterMove, "ResetUnitAfterMove", "the unit is not reset");
  CBattleState* pState = GetBattleState();
  if (pWorld == nullptr || pState == nullptr || dwUnit >= kUnitCount) return;
  // Back at full strength, every fighter abstract, no officer on the field.
  S_UNIT& unit = pState->m_Unit[dwUnit];
  unit.m_dwWord8 = unit.m_dwWord7;
  unit.m_dwWord13 = unit.m_dwWord14;
  unit.m_dwOfficerEntry = kOfficerEntryCount;
  unit.m_dwSecondMask = 0;
  StartUnitAiRecord(&pWorld->m_UnitAi[dwUnit], dwUnit, pWorld->m_TroopAi, &pWorld->m_NavMap.GetHash());
}

void CBattleAiServices::OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) {
  if (World(kCallOfficerDefeated, "OnOfficerDefeated", "the defeat is not handled") == nullptr) return;
  battle_ai::OnOfficerDefeated(dwDefeater, dwDefeated, bAttached, bWithdrawn);
}

void CBattleAiServices::DropOfficerItem(uint32_t dwEntry) {
  if (World(kCallDropItem, "DropOfficerItem", "no item is dropped") == nullptr) return;
  battle_ai::DropOfficerItem(dwEntry);
}

// The actors' removal of a downed officer and of one whose body vanished: both take
// the officer out through the AI's withdrawal, which drops what its defeat chose.
bool CBattleAiServices::WithdrawOfficer(uint32_t dwEntry) {
  if (World(kCallWithdrawOfficer, "WithdrawOfficer", "nobody is withdrawn") == nullptr) return false;
  return battle_ai::WithdrawOfficer(dwEntry);
}

void CBattleAiServices::OnOfficerVanished(uint32_t dwEntry) {
  if (World(kCallWithdrawOfficer, "OnOfficerVanished", "nobody is withdrawn") == nullptr) return;
  battle_ai::WithdrawOfficer(dwEntry);
}

// The scenario's definition is the troop's set-up row: reserve, formation kind and area
// node as the caller gives them (1, 3 = choose, 128 = from the position).
void CBattleAiServices::SetupTroopAi(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& definition,
                                     uint32_t dwReserve, uint32_t dwFormation, uint32_t dwAreaNode) {
  SetUpTroopFromRow(dwTroop, dwSide, definition, dwReserve != 0, dwFormation, dwAreaNode);
}

void CBattleAiServices::RunTroopTask(uint32_t dwTroop) {
  CBattleWorld* pWorld = World(kCallTroopTask, "RunTroopTask", "the troop task does not run");
  if (pWorld == nullptr) return;
  S_TROOP_THINK_WORLD world = MakeTroopThinkWorld(*pWorld);
  TroopGroupThinkTask(world, dwTroop);
}

void CBattleAiServices::RunBaseTask(uint32_t dwBase) {
  if (World(kCallBaseTask, "RunBaseTask", "the base task does not run") == nullptr) return;
  BaseThinkTask(dwBase);
}

void CBattleAiServices::RunSidePlanTask(uint32_t dwPlan) {
  if (World(kCallPlanTask, "RunSidePlanTask", "the side-plan task does not run") == nullptr) return;
  battle_ai::SidePlanTask(dwPlan);
}

void CBattleAiServices::StepBattlePlayers() {
  if (World(kCallPlayers, "StepBattlePlayers", "the players' battle step does not run") == nullptr) return;
  UpdatePlayerRules();
}


bool CBattleAiServices::PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) {
  if (World(kCallTroopMessage, "PostTroopMessage", "the announcement is not taken") == nullptr) return false;
  // Nothing is queued here: the caller stamps the message class and announces.
  return IsTroopCallReady(dwTroop, dwMessage);
}

bool CBattleAiServices::DeployReserveTroop(uint32_t dwTroop, uint32_t dwLeaderUnit) {
  if (World(kCallReserve, "DeployReserveTroop", "no reserve is deployed") == nullptr) return false;
  return FormTroopFromUnit(dwTroop, dwLeaderUnit);
}

// ---- the announcements -------------------------------------------------------------------

void CBattleAiServices::PostKoMilestoneEvent(uint32_t dwPlayer, uint32_t dwValue) {
  AnnounceKoMilestone(dwPlayer, dwValue);
}

void CBattleAiServices::AnnounceTroopDispatch(uint32_t dwMode, uint32_t dwTroop, uint32_t dwPlayer) {
  AnnounceRallyChoice(dwMode, dwTroop, dwPlayer);
}

// Only the gimmick's two messages, 37 (off) and 38 (on), are battle-message events.
bool CBattleAiServices::PostBattleMessageEvent(uint32_t dwMessage) {
  constexpr uint32_t kGimmickOff = 37;
  constexpr uint32_t kGimmickOn = 38;
  if (dwMessage != kGimmickOff && dwMessage != kGimmickOn) return false;
  return AnnounceGimmickState(dwMessage == kGimmickOn);
}

void CBattleAiServices::PostBaseClaimEvent(uint32_t dwTroop, uint32_t dwBase, uint32_t dwPickedTroop) {
  AnnounceBaseThreat(dwTroop, dwBase, dwPickedTroop);
}
