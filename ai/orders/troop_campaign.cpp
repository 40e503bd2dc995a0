/*
 * Turns a troop's lasting campaign order into its next tactical order, and lets the troops of a
 * side compete for that side's queued messages. Each handler reads the campaign target from the
 * troop's AI record and ends by setting one tactical order; several hand over to another handler
 * when their own target fails. BidForSideMessage must run before TakeMessageOrders, because the
 * record it leaves in the context is what the second one acts on. The claims live in the shared
 * messages themselves, so a later bidder sees and may beat an earlier one.
 */
#include "ai/orders/troop_campaign.h"

#include <algorithm>
#include <cstring>

#include "ai/route/ai_geometry.h"
#include "ai/navigation/destination_choices.h"
#include "ai/orders/troop_order_support.h"
#include "ai/orders/troop_side_events.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// One above the full score, so this request for a distance score cannot be mistaken for a real
// score, which stays within 0 to 10000.
constexpr uint32_t kCampaignByDistance = 10001;
constexpr uint32_t kCampaignFullScore = 10000;
constexpr float kCampaignHealthyLife = 0.7f;
constexpr float kCampaignThreatReach = 3000.0f;
constexpr float kCampaignPlayersAway = 5000.0f;
constexpr uint32_t kCampaignThreatCount = 2;
constexpr uint32_t kCampaignFirstGarrison = 60;
constexpr uint32_t kCampaignAdvance = 1;
constexpr uint16_t kCampaignTroopWithdrawn = 1u << 3;

bool CampaignReady(const S_TROOP_THINK_CONTEXT& context) {
  return context.m_pRecord != nullptr && context.m_pWorld != nullptr;
}

// Does not test the census pointer: callers check m_pCensus for null first.
CensusRecords CampaignCensus(const S_TROOP_THINK_WORLD& world) { return CensusRecords(world.m_pCensus, kCensusCount); }

// The campaign kind kept, its target none.
void CampaignClearTarget(S_TROOP_AI* pRecord) { SetCampaignOrder(pRecord, pRecord->m_dwCampaignOrder); }

// Accepts null, so the result of a record lookup can be passed in directly.
bool CampaignIsActive(const S_TROOP_AI* pRecord) {
  return pRecord != nullptr && (pRecord->m_dwFlags & kTroopAiActive) != 0;
}

// Where kinds 3 and 4 hold: the centre of the campaign spot's node, else the campaign
// node and point, else the troop's own place.
void CampaignHoldTarget(const S_TROOP_THINK_CONTEXT& context, uint32_t* pdwNode, float (&vOut)[4]) {
  const S_TROOP_AI& record = *context.m_pRecord;
  // The order is spot, then node, then own place. The last branch needs no target, so a troop
  // whose campaign target was cleared holds where it stands.
  if (record.m_byCampaignSpot < kAiNoSpot) {
    *pdwNode = GetOrderSpotNode(*context.m_pWorld, record.m_byCampaignSpot);
    GetOrderNodeCentre(*pdwNode, vOut);
  } else if (record.m_byCampaignNode < kAiNoNode) {
    *pdwNode = record.m_byCampaignNode;
    // vOut is a reference to an array, so sizeof covers all four floats; with a plain pointer
    // parameter it would give only the size of a pointer.
    std::memcpy(vOut, record.m_vCampaignPoint, sizeof(vOut));
  } else {
    *pdwNode = record.m_byNode;
    std::memcpy(vOut, record.m_vPos, sizeof(vOut));
  }
}

void CampaignNearestCapturableSpot(S_TROOP_THINK_CONTEXT& context) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  // A missing census counts as no spot found, which leads to tactical order 0 below.
  const uint32_t dwSpot =
      context.m_pWorld->m_pCensus != nullptr
          ? FindNearestCapturableSpot(CampaignCensus(*context.m_pWorld), GetOrderTroopSide(*pRecord), pRecord->m_byNode)
          : kAiNoSpot;
  if (dwSpot < kAiNoSpot) {
    SetTacticalOrderSpot(pRecord, 1, dwSpot);
  } else {
    SetTacticalOrder(pRecord, 0);
  }
}

// The node of the nearest commander troop (by open-links route) of a side that fights
// this troop's side; 128 when none.
uint32_t CampaignHostileCommanderNode(const S_TROOP_THINK_CONTEXT& context) {
  const S_TROOP_AI& record = *context.m_pRecord;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = GetOrderTroopSide(record);
  if (pState == nullptr) return kAiNoNode;
  const S_TROOP_AI* pBest = nullptr;
  uint32_t dwBest = 0;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (!pState->IsSideHostile(s, dwSide)) continue;
    const S_TROOP_AI* pLeader = GetOrderTroopAi(*context.m_pWorld, pState->m_Side[s].m_dwCommanderTroop);
    if (!CampaignIsActive(pLeader)) continue;
    const uint32_t dwCost = GetOpenRouteDistance(record.m_byNode, pLeader->m_byNode);
    // The strict comparison keeps the lower side index when two commanders are equally far by
    // route.
    if (pBest == nullptr || dwCost < dwBest) {
      pBest = pLeader;
      dwBest = dwCost;
    }
  }
  return pBest != nullptr && pBest->m_byNode < kAiNoNode ? pBest->m_byNode : kAiNoNode;
}

bool CampaignIsPlayerSlot(uint32_t dwTroop, uint32_t dwPlayer) { return GetOrderPlayerTroop(dwPlayer) == dwTroop; }

}  // namespace

// Picks the hostile scenario troop with the lowest weighted route cost and gives order 3 against
// it, or advances when none qualifies. It searches only while IsOrderAiDrivingPlayers holds;
// otherwise the troop gets order 0.
void TroopCampaignHunt(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (!IsOrderAiDrivingPlayers()) {
    SetTacticalOrder(pRecord, 0);
    return;
  }
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = GetOrderTroopSide(*pRecord);
  // Player 0's troop favours even-numbered troops, player 1's odd ones, any other even.
  const uint32_t dwParity = CampaignIsPlayerSlot(pRecord->m_dwTroop, 0)   ? 0
                            : CampaignIsPlayerSlot(pRecord->m_dwTroop, 1) ? 1
                                                                          : 2;
  uint32_t dwWinner = kAiNoTroop;
  uint32_t dwBest = 0;
  for (uint32_t i = 0; pState != nullptr && i < kScenarioTroopCount; ++i) {
    const S_TROOP_AI* pOther = GetOrderTroopAi(*context.m_pWorld, i);
    if (!CampaignIsActive(pOther) || (pOther->m_dwFlags & kTroopAiNoTarget) != 0) continue;
    const S_TROOP& troop = pState->m_Troop[i];
    if ((troop.m_wFlags & kCampaignTroopWithdrawn) != 0 || !pState->IsSideHostile(dwSide, troop.m_dwSide)) continue;
    uint32_t dwCost = GetOpenRouteDistance(pRecord->m_byNode, pOther->m_byNode);
    // Troops of the favoured parity count at a tenth of their cost, which spreads the two players'
    // troops over different targets. For player 0's troop, number 4 at cost 5000 weighs 500 and
    // beats number 7 at cost 600. Parity 2 has a clear low bit, so it favours even numbers just as
    // 0 does.
    if (((i ^ dwParity) & 1u) == 0) dwCost /= 10;
    if (dwWinner == kAiNoTroop || dwCost < dwBest) {
      dwWinner = i;
      dwBest = dwCost;
    }
  }
  if (dwWinner < kTroopCount) {
    SetTacticalOrderTroop(pRecord, 3, dwWinner);
  } else {
    TroopCampaignAdvance(context);
  }
}

// Works in two stages: first it settles the node to head for, then it looks for a spot to take on
// the way there. Only when no such spot exists does it order the troop straight at the campaign
// target, and the nearest capturable spot is the last resort.
void TroopCampaignAdvance(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_TROOP_THINK_WORLD& world = *context.m_pWorld;
  const uint32_t dwSide = GetOrderTroopSide(*pRecord);
  // Later tests overwrite earlier ones, so a campaign node wins over a target troop, and a troop
  // over a spot.
  uint32_t dwToward = kAiNoNode;
  if (pRecord->m_byCampaignSpot < kAiNoSpot) {
    const S_AREA_PRESENCE* pSpot = GetOrderSpot(world, pRecord->m_byCampaignSpot);
    if (pSpot != nullptr && IsOrderSpotCapturable(*pSpot, dwSide)) {
      dwToward = GetOrderSpotNode(world, pRecord->m_byCampaignSpot);
    } else {
      // The spot can no longer be captured by this side. Clearing the record matters because the
      // fallbacks further down read it again and would otherwise still send the troop there.
      CampaignClearTarget(pRecord);
    }
  }
  if (pRecord->m_dwCampaignTroop < kTroopCount) {
    const S_TROOP_AI* pTarget = GetOrderTroopAi(world, pRecord->m_dwCampaignTroop);
    if (IsActiveHostileTroop(pTarget, *pRecord)) {
      dwToward = pTarget->m_byNode;
    } else {
      CampaignClearTarget(pRecord);
    }
  }
  if (pRecord->m_byCampaignNode < kAiNoNode) dwToward = pRecord->m_byCampaignNode;
  if (dwToward >= kAiNoNode) {
    // With no target of its own the troop heads for the nearest hostile commander. That node stays
    // local and is not stored in the record, so it is worked out afresh on the next call.
    dwToward = CampaignHostileCommanderNode(context);
    if (dwToward >= kAiNoNode) {
      CampaignNearestCapturableSpot(context);
      return;
    }
  }
  const uint32_t dwNext =
      world.m_pCensus != nullptr ? FindNextSpotTowardNode(CampaignCensus(world), dwSide, pRecord->m_byNode, dwToward,
                                                          (pRecord->m_dwFlags & kTroopAiAllLinksAdvance) != 0)
                                 : kAiNoSpot;
  // A spot on the way comes before the target itself, even when the target is a troop or a point.
  if (dwNext < kAiNoSpot) {
    SetTacticalOrderSpot(pRecord, 1, dwNext);
    return;
  }
  if (pRecord->m_byCampaignSpot < kAiNoSpot) {
    SetTacticalOrderSpot(pRecord, 1, pRecord->m_byCampaignSpot);
    return;
  }
  if (pRecord->m_dwCampaignTroop < kTroopCount) {
    SetTacticalOrderTroop(pRecord, 3, pRecord->m_dwCampaignTroop);
    return;
  }
  if (pRecord->m_byCampaignNode < kAiNoNode) {
    // A point is finished once reached: the target is dropped and the troop turns to the nearest
    // capturable spot. Without this it would be ordered back to the same point on each call.
    if (!HasReachedCampaignTarget(*pRecord)) {
      SetTacticalOrderPoint(pRecord, 2, pRecord->m_byCampaignNode, pRecord->m_vCampaignPoint);
      return;
    }
    CampaignClearTarget(pRecord);
  }
  CampaignNearestCapturableSpot(context);
}

void TroopCampaignSupport(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = GetOrderTroopSide(*pRecord);
  // One active scenario troop on a side not hostile to this one, with campaign order 1, is enough.
  // The supporter then gets order 2 at its own hold target, not at the advancing troop. If nobody
  // advances, it advances itself.
  for (uint32_t i = 0; pState != nullptr && i < kScenarioTroopCount; ++i) {
    const S_TROOP_AI* pOther = GetOrderTroopAi(*context.m_pWorld, i);
    if (!CampaignIsActive(pOther) || pState->IsSideHostile(dwSide, pState->m_Troop[i].m_dwSide) ||
        pOther->m_dwCampaignOrder != kCampaignAdvance) {
      continue;
    }
    uint32_t dwNode = kAiNoNode;
    float vPoint[4];
    CampaignHoldTarget(context, &dwNode, vPoint);
    SetTacticalOrderPoint(pRecord, 2, dwNode, vPoint);
    return;
  }
  TroopCampaignAdvance(context);
}

void TroopCampaignEscort(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (pRecord->m_dwCampaignTroop < kTroopCount) {
    const S_TROOP_AI* pTarget = GetOrderTroopAi(*context.m_pWorld, pRecord->m_dwCampaignTroop);
    // The escorted troop must be active and not hostile. Once it fails either test the target is
    // cleared, and the hold that follows falls through to the troop's own place.
    if (CampaignIsActive(pTarget) && !IsTroopAiHostile(*pTarget, *pRecord)) {
      SetTacticalOrderTroop(pRecord, 7, pRecord->m_dwCampaignTroop);
      return;
    }
    CampaignClearTarget(pRecord);
  }
  TroopCampaignHold(context);
}

void TroopCampaignHold(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return;
  uint32_t dwNode = kAiNoNode;
  float vPoint[4];
  CampaignHoldTarget(context, &dwNode, vPoint);
  SetTacticalOrderPoint(context.m_pRecord, 5, dwNode, vPoint);
}

void TroopCampaignGarrison(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  // Garrison troops map one to one onto spots by index: troop 60 keeps spot 0 and troop 75 keeps
  // spot 15. A troop below 60 has no such spot and gets order 0.
  if (pRecord->m_dwTroop >= kCampaignFirstGarrison && pRecord->m_dwTroop < kTroopCount) {
    SetTacticalOrderSpot(pRecord, 10, pRecord->m_dwTroop - kCampaignFirstGarrison);
  } else {
    SetTacticalOrder(pRecord, 0);
  }
}

void TroopCampaignSidePlanPoint(S_TROOP_THINK_CONTEXT& context) {
  if (CampaignReady(context)) SetTacticalOrder(context.m_pRecord, 12);
}

void TroopCampaignRally(S_TROOP_THINK_CONTEXT& context) {
  if (CampaignReady(context)) SetTacticalOrder(context.m_pRecord, 13);
}

void TroopCampaignStand(S_TROOP_THINK_CONTEXT& context) {
  if (CampaignReady(context)) SetTacticalOrder(context.m_pRecord, 0);
}

// ---- Side messages ---------------------------------------------------------------------------

uint32_t ScoreEventMessage(const S_BATTLE_MESSAGE& message, const S_TROOP_THINK_CONTEXT& context) {
  // A message without a side event is open to any kind of troop, so this test comes before the
  // officer test and leaves the choice to distance alone.
  if (message.m_dwSideEvent >= kAiNoSideEvent) return kCampaignByDistance;
  if (!CampaignReady(context)) return 0;
  const S_TROOP_AI& record = *context.m_pRecord;
  const S_TROOP* pTroop = GetOrderTroop(record);
  // From here on only named officers among the scenario troops can score.
  if (record.m_dwTroop >= kScenarioTroopCount || pTroop == nullptr || !IsTroopTypeNamedOfficer(*pTroop)) return 0;
  const float fLife = GetTroopLeaderLifeRatio(record);
  const uint32_t dwLevel = GetOrderTroopLevel(record);
  switch (message.m_dwSideEvent) {
    case 0:
      return kCampaignByDistance;
    case 1:
      return IsFreeOfficerTroop(record) && fLife >= kCampaignHealthyLife && dwLevel <= 2 ? kCampaignFullScore : 0;
    case 2: {
      // Needs at least two active hostile troops within 3000, the limit included. The nearest base
      // by route then cancels the score if its owner is not hostile; a hostile base or one without
      // a valid owner does not.
      if (!IsFreeOfficerTroop(record) || dwLevel > 2) return 0;
      uint32_t dwThreats = 0;
      for (uint32_t i = 0; i < kScenarioTroopCount; ++i) {
        const S_TROOP_AI* pOther = GetOrderTroopAi(*context.m_pWorld, i);
        if (CampaignIsActive(pOther) && IsTroopAiHostile(*pOther, record) &&
            GetGroundDistance(pOther->m_vPos, record.m_vPos) <= kCampaignThreatReach) {
          ++dwThreats;
        }
      }
      if (dwThreats < kCampaignThreatCount) return 0;
      // A friendly base nearby already covers the troop.
      const CBattleState* pState = GetBattleState();
      const uint32_t dwBase = FindNearestBaseByRoute(record.m_byNode);
      if (pState != nullptr && dwBase < kBaseCount) {
        const uint32_t dwOwner = pState->m_Base[dwBase].m_dwSide;
        if (dwOwner < kSideCount && !pState->IsSideHostile(dwOwner, pTroop->m_dwSide)) return 0;
      }
      return kCampaignFullScore;
    }
    case 3:
      return IsFreeOfficerTroop(record) && fLife >= kCampaignHealthyLife &&
                     GetNearestPlayerDistance(GetPlayerInfo(), record.m_vPos) > kCampaignPlayersAway
                 ? kCampaignByDistance
                 : 0;
    case 4:
      // Unlike its neighbours this event does not ask for a free officer, only for a life ratio of
      // at least 0.7.
      return fLife >= kCampaignHealthyLife ? kCampaignByDistance : 0;
    case 5:
      return IsFreeOfficerTroop(record) && fLife >= kCampaignHealthyLife ? kCampaignFullScore : 0;
    default:  // 6
      return IsFreeOfficerTroop(record) ? kCampaignFullScore : 0;
  }
}

uint32_t ScoreMessageByDistance(const S_BATTLE_MESSAGE& message, const S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context)) return 0;
  uint32_t dwTarget = message.m_byTargetNode;
  // The target is resolved as troop, then spot, then node. A valid troop number without a record
  // gives no place at all, so the message is passed over instead of falling back to its spot or
  // node.
  if (const S_TROOP_AI* pTarget = GetOrderTroopAi(*context.m_pWorld, message.m_dwTargetTroop); pTarget != nullptr) {
    dwTarget = pTarget->m_byNode;
  } else if (message.m_dwTargetTroop < kTroopCount) {
    dwTarget = kAiNoNode;
  } else if (message.m_byTargetSpot < kAiNoSpot) {
    dwTarget = GetOrderSpotNode(*context.m_pWorld, message.m_byTargetSpot);
  }
  // Without a place to go the distance means nothing: passed over.
  if (dwTarget >= kAiNoNode) return 0;
  const uint32_t dwCost = GetOpenRouteDistance(context.m_pRecord->m_byNode, dwTarget);
  // A route cost of 2500 scores 9750. The cap at 10000 keeps the unsigned subtraction from
  // wrapping, so costs of 100000 and more score 0 and the message is passed over.
  return kCampaignFullScore - std::min(dwCost / 10, kCampaignFullScore);
}

bool BidForSideMessage(S_TROOP_THINK_CONTEXT& context) {
  // Cleared first so that a failed bid cannot leave the message of an earlier one for
  // TakeMessageOrders.
  context.m_pClaimed = nullptr;
  if (!CampaignReady(context) || context.m_pWorld->m_pMessages == nullptr) return false;
  const uint32_t dwTroop = context.m_pRecord->m_dwTroop;
  const uint32_t dwSide = GetOrderTroopSide(*context.m_pRecord);
  for (S_BATTLE_MESSAGE& message : context.m_pWorld->m_pMessages->m_General) {
    // Tested before side and score, so a troop takes a message it has claimed or is addressed by,
    // whatever it would score now.
    if (message.m_dwClaimant == dwTroop || message.m_dwAddressee == dwTroop) {
      context.m_pClaimed = &message;
      return true;
    }
    if (dwSide >= kSideCount || message.m_bySide != dwSide) continue;
    uint32_t dwScore = ScoreEventMessage(message, context);
    if (dwScore == kCampaignByDistance) dwScore = ScoreMessageByDistance(message, context);
    if (dwScore == 0) continue;
    if (message.m_byDecided != 0) {
      context.m_pClaimed = &message;
      return true;
    }
    // Only a strictly higher score displaces a claimant: against a claim of 9750 a bid of 9900
    // wins and another 9750 does not.
    if (message.m_dwClaimant >= kTroopCount || message.m_dwClaimScore < dwScore) {
      message.m_dwClaimant = dwTroop;
      message.m_dwClaimScore = dwScore;
    }
    // Claiming is not taking. The scan stops here with false, and a claim that still stands is
    // picked up by the claimant test in a later bid. Stopping also keeps the troop from claiming
    // several messages in one pass.
    return false;
  }
  return false;
}

void TakeMessageOrders(S_TROOP_THINK_CONTEXT& context) {
  if (!CampaignReady(context) || context.m_pClaimed == nullptr) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_BATTLE_MESSAGE& message = *context.m_pClaimed;
  if (message.m_dwCampaignOrder < kAiNoCampaignOrder) {
    const uint32_t dwKind = message.m_dwCampaignOrder;
    if (message.m_dwTargetTroop < kTroopCount) {
      // The kind must be set before the target, because SetCampaignOrder leaves the order without
      // one and would wipe a target written earlier.
      SetCampaignOrder(pRecord, dwKind);
      pRecord->m_dwCampaignTroop = message.m_dwTargetTroop;
    } else if (message.m_byTargetSpot < kAiNoSpot) {
      SetCampaignOrder(pRecord, dwKind);
      pRecord->m_byCampaignSpot = message.m_byTargetSpot;
    } else if (message.m_byTargetNode < kAiNoNode) {
      SetCampaignOrderAtNode(pRecord, dwKind, message.m_byTargetNode, message.m_vPoint);
    } else {
      SetCampaignOrder(pRecord, dwKind);
    }
    // Tactical order 0 ends what the troop was doing, so that the new campaign order can decide
    // its next tactical order.
    SetTacticalOrder(pRecord, 0);
    SetMovementState(pRecord, 0);
    return;
  }
  // A message without a tactical kind leaves the troop to decide.
  const uint32_t dwKind = message.m_dwTacticalOrder < kAiNoTacticalOrder ? message.m_dwTacticalOrder : 0;
  if (message.m_dwTargetTroop < kTroopCount) {
    SetTacticalOrderTroop(pRecord, dwKind, message.m_dwTargetTroop);
  } else if (message.m_byTargetSpot < kAiNoSpot) {
    SetTacticalOrderSpot(pRecord, dwKind, message.m_byTargetSpot);
  } else if (message.m_byTargetNode < kAiNoNode) {
    SetTacticalOrderPoint(pRecord, dwKind, message.m_byTargetNode, message.m_vPoint);
  } else {
    SetTacticalOrder(pRecord, dwKind);
  }
  SetMovementState(pRecord, 0);
  // Reached only by messages with tactical orders, as the campaign branch has already returned.
  // The check runs after the troop's new order and movement state are in place.
  if (message.m_dwSideEvent < kAiNoSideEvent) {
    CheckSideEventForTroop(*context.m_pWorld, pRecord->m_dwTroop, message.m_dwSideEvent);
  }
}
