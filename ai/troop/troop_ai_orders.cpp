/*
 * Writes a troop AI record's orders and the places they lead to, on four levels: campaign,
 * tactical, movement and step. The target setters send node and point through OrdersRouteChecked,
 * which may put a path point in place of the goal, so the stored node need not be the one passed
 * in. The plain tactical and movement setters aim at the troop's own place and clear troop and
 * spot; their troop, spot and point variants call them first and then overwrite what they need, so
 * that order matters.
 */
#include "ai/troop/troop_ai_orders.h"

#include <algorithm>
#include <cstring>

#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"

namespace {

// Second flag word bits 5-7: troops that keep to their given targets.
constexpr uint16_t kOrdersNoRouteCheck = 0xe0;
constexpr uint8_t kOrdersNoGateway = 24;

void OrdersCopyPoint(float (&vOut)[4], const float (&vIn)[4]) { std::memcpy(vOut, vIn, sizeof(vOut)); }
void OrdersResetPoint(float (&vOut)[4]) {
  static constexpr float kOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  OrdersCopyPoint(vOut, kOrigin);
}
// Clamped before the cut to a byte: a node of 300 becomes 128 (none), where a bare cast would give
// 44.
uint8_t OrdersNode(uint32_t dwNode) { return static_cast<uint8_t>(std::min<uint32_t>(dwNode, kAiNoNode)); }

// The route check: the path point toward the node when the troop walks the graph and one
// is found; the given target otherwise.
void OrdersRouteChecked(const S_TROOP_AI& record, uint32_t dwNode, const float (&vPoint)[4], uint8_t* pbyNode,
                  float (&vOut)[4]) {
  const CBattleState* pState = GetBattleState();
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pState != nullptr && pWorld != nullptr && record.m_dwTroop < kTroopCount &&
      (pState->m_Troop[record.m_dwTroop].m_wFlags2 & kOrdersNoRouteCheck) == 0) {
    float vFound[4];
    uint32_t dwFound = kAiNoNode;
    if (GetPathPointTowardNode(*pWorld->m_pNavMap, vPoint, dwNode, true, vFound, &dwFound)) {
      OrdersCopyPoint(vOut, vFound);
      *pbyNode = OrdersNode(dwFound);
      return;
    }
  }
  OrdersCopyPoint(vOut, vPoint);
  *pbyNode = OrdersNode(dwNode);
}

// A copy of the record's own place, so a setter may overwrite the record's points.
struct S_ORDERS_PLACE {
  uint32_t m_dwNode;
  float m_vPos[4];
};
S_ORDERS_PLACE OrdersOwnPlace(const S_TROOP_AI& record) {
  S_ORDERS_PLACE place{record.m_byNode, {}};
  OrdersCopyPoint(place.m_vPos, record.m_vPos);
  return place;
}

}  // namespace

void SetCampaignTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4]) {
  // vPoint may be the very array the result goes to, the record's m_vCampaignPoint; the copy keeps
  // source and destination of the memcpy apart. The other target setters do the same for their
  // points.
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  OrdersRouteChecked(*pRecord, dwNode, vGiven, &pRecord->m_byCampaignNode, pRecord->m_vCampaignPoint);
}

void SetTacticalTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4]) {
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  OrdersRouteChecked(*pRecord, dwNode, vGiven, &pRecord->m_byTacticalNode, pRecord->m_vTacticalPoint);
}

void SetMovementTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4]) {
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  OrdersRouteChecked(*pRecord, dwNode, vGiven, &pRecord->m_byMoveNode, pRecord->m_vMovePoint);
}

void SetStepTarget(S_TROOP_AI* pRecord, uint32_t dwNode, const float (&vPoint)[4], float fFacing) {
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  OrdersRouteChecked(*pRecord, dwNode, vGiven, &pRecord->m_byStepNode, pRecord->m_vStepPoint);
  // The facing is stored as given, even when the route check put a path point in place of the
  // goal.
  pRecord->m_fStepFacing = fFacing;
}

void InitTroopAiFromTroop(S_TROOP_AI* pRecord, uint32_t dwTroop) {
  if (pRecord == nullptr) return;
  ResetTroopAiRecord(pRecord, dwTroop);
  if (!IsTroopInPlay(dwTroop)) return;
  pRecord->m_dwFlags |= kTroopAiActive;
  // The position must be synced before the place is copied, since the three targets below start
  // from it. The campaign target is not set here.
  SyncTroopAiPosition(pRecord);
  const S_ORDERS_PLACE place = OrdersOwnPlace(*pRecord);
  SetTacticalTarget(pRecord, place.m_dwNode, place.m_vPos);
  SetMovementTarget(pRecord, place.m_dwNode, place.m_vPos);
  SetStepTarget(pRecord, place.m_dwNode, place.m_vPos, pRecord->m_fFacing);
}

// Unlike the plain tactical and movement setters, this leaves no place at all rather than the
// troop's own.
void SetCampaignOrder(S_TROOP_AI* pRecord, uint32_t dwKind) {
  pRecord->m_dwCampaignOrder = dwKind;
  pRecord->m_dwCampaignTroop = kAiNoTroop;
  pRecord->m_byCampaignSpot = kAiNoSpot;
  pRecord->m_byCampaignNode = kAiNoNode;
  OrdersResetPoint(pRecord->m_vCampaignPoint);
}

void SetCampaignOrderAtNode(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwNode, const float (&vPoint)[4]) {
  // SetCampaignOrder resets m_vCampaignPoint to the origin, so a caller passing that array would
  // lose its point without this copy.
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  SetCampaignOrder(pRecord, dwKind);
  SetCampaignTarget(pRecord, dwNode, vGiven);
  const CBattleState* pState = GetBattleState();
  // The node is read back from the record because the route check may have stored another than
  // dwNode.
  const uint32_t dwAt = pRecord->m_byCampaignNode;
  if (pState == nullptr || dwAt >= kAreaNodeCount || pState->m_AreaNode[dwAt].m_byBaseSlot >= kOrdersNoGateway) return;
  float vPlain[4];
  uint32_t dwPlain = kAiNoNode;
  // A node with a base slot below 24 is replaced by the nearest plain node, itself route-checked;
  // if none is found the first target stands.
  if (FindNearestPlainNode(dwAt, vPlain, &dwPlain)) SetCampaignTarget(pRecord, dwPlain, vPlain);
}

void SetTacticalOrder(S_TROOP_AI* pRecord, uint32_t dwKind) {
  pRecord->m_dwTacticalOrder = dwKind;
  const S_ORDERS_PLACE place = OrdersOwnPlace(*pRecord);
  SetTacticalTarget(pRecord, place.m_dwNode, place.m_vPos);
  pRecord->m_dwTacticalTroop = kAiNoTroop;
  pRecord->m_byTacticalSpot = kAiNoSpot;
}

void SetTacticalOrderTroop(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwTroop) {
  SetTacticalOrder(pRecord, dwKind);
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  pRecord->m_byTacticalSpot = kAiNoSpot;
  pRecord->m_dwTacticalTroop = std::min<uint32_t>(dwTroop, kAiNoTroop);
  // For a troop number outside the table the target stays at the troop's own place, as
  // SetTacticalOrder left it.
  if (pWorld == nullptr || dwTroop >= kTroopCount) return;
  const S_TROOP_AI& target = pWorld->m_pTroopAi[dwTroop];
  const float vAt[4] = {target.m_vPos[0], target.m_vPos[1], target.m_vPos[2], target.m_vPos[3]};
  // The target is a snapshot: it does not follow the other troop until a target is set again.
  SetTacticalTarget(pRecord, target.m_byNode, vAt);
}

namespace {
// The node of census spot n and the node's centre; node 128 and the origin for a spot
// without node.
void OrdersSpotPlace(uint32_t dwSpot, uint32_t* pdwNode, float (&vOut)[4]) {
  const CBattleState* pState = GetBattleState();
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  *pdwNode = kAiNoNode;
  // The defaults go in first so that each early return leaves node and point as a consistent none.
  OrdersResetPoint(vOut);
  if (pState == nullptr || pWorld == nullptr || dwSpot >= kCensusCount) return;
  const uint32_t dwNode = pWorld->m_pCensus[dwSpot].m_byNode;
  if (dwNode >= kAreaNodeCount) return;
  *pdwNode = dwNode;
  OrdersCopyPoint(vOut, pState->m_AreaNode[dwNode].m_vPos);
}
}  // namespace

void SetTacticalOrderSpot(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwSpot) {
  SetTacticalOrder(pRecord, dwKind);
  pRecord->m_dwTacticalTroop = kAiNoTroop;
  pRecord->m_byTacticalSpot = static_cast<uint8_t>(std::min<uint32_t>(dwSpot, kAiNoSpot));
  uint32_t dwNode = kAiNoNode;
  float vAt[4];
  OrdersSpotPlace(dwSpot, &dwNode, vAt);
  // A spot without node sends node 128 and the origin through, so the own place set above does not
  // survive, unlike with a troop number outside the table.
  SetTacticalTarget(pRecord, dwNode, vAt);
}

void SetTacticalOrderPoint(S_TROOP_AI* pRecord, uint32_t dwKind, uint32_t dwNode, const float (&vPoint)[4]) {
  // Taken before SetTacticalOrder, which overwrites m_vTacticalPoint with a target for the troop's
  // own place.
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  SetTacticalOrder(pRecord, dwKind);
  pRecord->m_dwTacticalTroop = kAiNoTroop;
  pRecord->m_byTacticalSpot = kAiNoSpot;
  SetTacticalTarget(pRecord, dwNode, vGiven);
}

// Drops the former movement goal along with its troop and spot, so nothing of the old state
// lingers under the new one. The step target is left alone.
void SetMovementState(S_TROOP_AI* pRecord, uint32_t dwState) {
  pRecord->m_dwMoveState = dwState;
  const S_ORDERS_PLACE place = OrdersOwnPlace(*pRecord);
  SetMovementTarget(pRecord, place.m_dwNode, place.m_vPos);
  pRecord->m_dwMoveTroop = kAiNoTroop;
  pRecord->m_byMoveSpot = kAiNoSpot;
}

void SetMovementStateTroop(S_TROOP_AI* pRecord, uint32_t dwState, uint32_t dwTroop) {
  SetMovementState(pRecord, dwState);
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  pRecord->m_byMoveSpot = kAiNoSpot;
  pRecord->m_dwMoveTroop = std::min<uint32_t>(dwTroop, kAiNoTroop);
  if (pWorld == nullptr || dwTroop >= kTroopCount) return;
  const S_TROOP_AI& target = pWorld->m_pTroopAi[dwTroop];
  const float vAt[4] = {target.m_vPos[0], target.m_vPos[1], target.m_vPos[2], target.m_vPos[3]};
  SetMovementTarget(pRecord, target.m_byNode, vAt);
}

void SetMovementStateSpot(S_TROOP_AI* pRecord, uint32_t dwState, uint32_t dwSpot) {
  SetMovementState(pRecord, dwState);
  pRecord->m_dwMoveTroop = kAiNoTroop;
  pRecord->m_byMoveSpot = static_cast<uint8_t>(std::min<uint32_t>(dwSpot, kAiNoSpot));
  uint32_t dwNode = kAiNoNode;
  float vAt[4];
  OrdersSpotPlace(dwSpot, &dwNode, vAt);
  SetMovementTarget(pRecord, dwNode, vAt);
}

void SetMovementStatePoint(S_TROOP_AI* pRecord, uint32_t dwState, uint32_t dwNode, const float (&vPoint)[4]) {
  // The copy must precede SetMovementState, which writes a target for the own place into
  // m_vMovePoint.
  const float vGiven[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  SetMovementState(pRecord, dwState);
  pRecord->m_dwMoveTroop = kAiNoTroop;
  pRecord->m_byMoveSpot = kAiNoSpot;
  SetMovementTarget(pRecord, dwNode, vGiven);
}
