/*
 * Turns a troop's tactical order into a movement state. DecideTroopOrders picks the order from the
 * override reason or the campaign. On later thinks the handler of that order checks its target
 * again and either writes a movement state or resets the order to 0, which brings the decision
 * step back. Everything passes through the S_TROOP_AI record in the context, so the handlers keep
 * no state of their own. The Announce functions only post requests and change neither order nor
 * movement.
 */
#include "ai/orders/troop_tactical.h"

#include <span>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/destination_choices.h"
#include "ai/route/route_walks.h"
#include "ai/orders/troop_campaign.h"
#include "ai/orders/troop_movement.h"
#include "ai/orders/troop_order_support.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/unit/troop_at_hand.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// Leader life ratio below which a falling-back troop keeps going; at or above it, only a lost
// level keeps the order alive.
constexpr float kTacticHealthyLife = 0.6f;
// Ground distance that counts as being at a point. MoveToPoint includes the limit itself, while
// the two hold handlers treat exactly 500 as not there yet.
constexpr float kTacticArrivalReach = 500.0f;
constexpr float kTacticFallBackCall = 4000.0f;
constexpr float kTacticNearPlayerQuiet = 4000.0f;
constexpr float kTacticNearPlayerCall = 10000.0f;
// Counted in frames: 3600 frames make the first minute at 60 per second.
constexpr uint32_t kTacticFirstMinute = 3600;
constexpr uint32_t kTacticHoldCampaign = 4;
constexpr uint16_t kTacticTroopWithdrawn = 1u << 3;

// Announcement request kinds.
constexpr uint32_t kTacticCallFallBack = 2;
constexpr uint32_t kTacticCallMeetPlayer = 3;
constexpr uint32_t kTacticCallSpotNearPlayer = 11;
constexpr uint32_t kTacticCallAdvanceWithPlayer = 12;
constexpr uint32_t kTacticCallAdvanceOnBase = 13;
constexpr uint32_t kTacticCallAdvanceOnSpot = 14;
constexpr uint32_t kTacticCallHoldNearPlayer = 15;

// Override reasons the decision reads.
constexpr uint32_t kTacticReasonWithdraw = 1;
constexpr uint32_t kTacticReasonMailbox = 2;
constexpr uint32_t kTacticReasonSideMessage = 3;
constexpr uint32_t kTacticReasonFallBack = 4;
constexpr uint32_t kTacticReasonMeetPlayer = 5;

// Each public handler tests this first, directly or through MayTroopAnnounce, since the helpers
// dereference both pointers without a test.
bool TacticReady(const S_TROOP_THINK_CONTEXT& context) {
  return context.m_pRecord != nullptr && context.m_pWorld != nullptr;
}

// Gives an empty span when the side records are absent, so no null pointer is paired with a
// nonzero count.
std::span<const S_SIDE_AI> TacticSideAi(const S_TROOP_THINK_WORLD& world) {
  return world.m_pSideAi != nullptr ? std::span<const S_SIDE_AI>(world.m_pSideAi, kSideCount)
                                    : std::span<const S_SIDE_AI>();
}

// Pairs the pointer with the full count without a test, so the census has to be present.
CensusRecords TacticCensus(const S_TROOP_THINK_WORLD& world) { return CensusRecords(world.m_pCensus, kCensusCount); }

void TacticClear(S_TROOP_AI* pRecord) { SetTacticalOrder(pRecord, 0); }

// A friendly base to fall back to: it exists, is not on alert, and the way there meets
// no hostile base or block. 20 otherwise.
uint32_t TacticFallBackBase(const S_TROOP_THINK_CONTEXT& context) {
  const S_TROOP_AI& record = *context.m_pRecord;
  const uint32_t dwSide = GetOrderTroopSide(record);
  // The range test comes first in the condition below, so the alert and route lookups run only
  // with a real base number.
  const uint32_t dwBase = FindNearestFriendlyBase(record.m_byNode, dwSide);
  if (dwBase >= kBaseCount || IsOrderBaseOnAlert(dwBase) ||
      RouteMeetsHostileBaseOrBlock(TacticSideAi(*context.m_pWorld), dwSide, record.m_byNode, GetOrderBaseNode(dwBase),
                                   false)) {
    return kAiNoBase;
  }
  return dwBase;
}

bool TacticDecideWithdraw(S_TROOP_THINK_CONTEXT& context) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_TROOP* pTroop = GetOrderTroop(*pRecord);
  // The override reason alone is not enough: the troop's own flag must still be set, else the
  // campaign decides.
  if (pTroop == nullptr || (pTroop->m_wFlags & kTacticTroopWithdrawn) == 0) return false;
  float vPoint[4];
  uint32_t dwNode = pRecord->m_byNode;
  const float vAt[4] = {pRecord->m_vPos[0], pRecord->m_vPos[1], pRecord->m_vPos[2], pRecord->m_vPos[3]};
  FindNearestGatewayNode(TacticSideAi(*context.m_pWorld), pRecord->m_byNode, GetOrderTroopSide(*pRecord), vAt, vPoint,
                         &dwNode);
  // Kind 9 is the march, which repeats this node and point as movement state 4 and has no arrival
  // test, so the troop keeps this goal.
  SetTacticalOrderPoint(pRecord, 9, dwNode, vPoint);
  return true;
}

bool TacticDecideFallBack(S_TROOP_THINK_CONTEXT& context) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  // The base found here only proves that a retreat is possible and names it in the call. Order 8
  // stores no base; TroopTacticFallBack searches again on each run, so the goal can change on the
  // way.
  const uint32_t dwBase = TacticFallBackBase(context);
  if (dwBase >= kBaseCount) return false;
  SetTacticalOrder(pRecord, 8);
  const S_TROOP_AI* pContact = pRecord->m_pContact;
  // The call for help goes out only when the contact is active, numbered below kScenarioTroopCount
  // and no farther than 4000. The order stands either way.
  if (pContact != nullptr && (pContact->m_dwFlags & kTroopAiActive) != 0 && pContact->m_dwTroop < kScenarioTroopCount &&
      GetGroundDistance(pContact->m_vPos, pRecord->m_vPos) <= kTacticFallBackCall) {
    PostOrderRequest(*context.m_pWorld, kTacticCallFallBack, pRecord->m_dwTroop, kAiNoTroop, dwBase);
    MarkOrderTroopPosted(*pRecord);
  }
  return true;
}

bool TacticDecideMeetPlayer(S_TROOP_THINK_CONTEXT& context) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_TROOP_AI* pContact = pRecord->m_pContact;
  if (pContact == nullptr || !IsPlayerTroopAi(*pContact)) return false;
  const uint32_t dwPlayerTroop = pContact->m_dwTroop;
  // Order 3 is the pursuit, so the player's troop stays the target for as long as
  // TroopTacticPursue finds it active and hostile.
  SetTacticalOrderTroop(pRecord, 3, dwPlayerTroop);
  pRecord->m_dwFlags |= kTroopAiPlayerDuel;
  PostOrderRequest(*context.m_pWorld, kTacticCallMeetPlayer, pRecord->m_dwTroop, dwPlayerTroop, kAiNoBase);
  MarkOrderTroopPosted(*pRecord);
  return true;
}

}  // namespace

// A reason whose own decision fails breaks out of the switch instead of returning, so the troop
// still gets a campaign order in the same step.
void DecideTroopOrders(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  // Both flags are dropped at the start of each decision, so a side event role does not carry over
  // into the next order.
  pRecord->m_dwFlags &= ~(kTroopAiDecisionStep | kTroopAiInSideEvent);
  switch (context.m_dwOverride) {
    case kTacticReasonWithdraw:
      if (TacticDecideWithdraw(context)) return;
      break;
    case kTacticReasonMailbox:
    case kTacticReasonSideMessage:
      if (context.m_pClaimed != nullptr) {
        TakeMessageOrders(context);
        // A message can leave the order at 0. Then it decided nothing about tactics, and the
        // campaign order below has to fill in.
        if (pRecord->m_dwTacticalOrder != 0) return;
      }
      break;
    case kTacticReasonFallBack:
      if (TacticDecideFallBack(context)) return;
      break;
    case kTacticReasonMeetPlayer:
      if (TacticDecideMeetPlayer(context)) return;
      break;
    default:
      break;
  }
  RunTroopCampaignOrder(context);
}

// The cheap record tests come before the player loop. One player on a hostile side is enough to
// silence the troop, whichever player that is.
bool MayTroopAnnounce(const S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return false;
  const S_TROOP_AI& record = *context.m_pRecord;
  const S_TROOP* pTroop = GetOrderTroop(record);
  if (context.m_pWorld->m_dwFrame < kTacticFirstMinute || record.m_dwTroop >= kScenarioTroopCount ||
      record.m_bySidePlan != kAiNoSide || pTroop == nullptr || !IsTroopTypeNamedOfficer(*pTroop)) {
    return false;
  }
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < info.m_dwPlayerCount && p < kMaxPlayers; ++p) {
    const int32_t nSide = info.m_Player[p].m_nSide;
    // A negative side is skipped before the cast, since -1 would turn into 4294967295 as a side
    // number.
    if (nSide >= 0 && IsSideHostile(pTroop->m_dwSide, static_cast<uint32_t>(nSide))) return false;
  }
  return true;
}

void AnnounceHoldNearPlayer(const S_TROOP_THINK_CONTEXT& context) {
  if (!MayTroopAnnounce(context)) return;
  const S_TROOP_AI& record = *context.m_pRecord;
  // A troop in contact or on the hold campaign order stays silent.
  if ((record.m_dwFlags & kTroopAiInContact) != 0 || record.m_dwCampaignOrder == kTacticHoldCampaign) return;
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    const uint32_t dwTroop = GetOrderPlayerTroop(p);
    if (dwTroop < kTroopCount && IsFriendlyTroopAtHand(record, dwTroop)) {
      PostOrderRequest(*context.m_pWorld, kTacticCallHoldNearPlayer, record.m_dwTroop, kAiNoTroop, kAiNoBase);
      // One friendly player's troop at hand is enough; returning here keeps it to one request per
      // call, even with several players near.
      return;
    }
  }
}

void AnnounceSpotNearPlayer(const S_TROOP_THINK_CONTEXT& context) {
  if (!MayTroopAnnounce(context)) return;
  const S_TROOP_AI& record = *context.m_pRecord;
  // The post waits until the loop has seen every player, because a later one can veto it. With
  // players at 6000 and 3000, the first sets the flag and the second returns without a request.
  bool bPost = false;
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    const S_TROOP_AI* pPlayer = GetOrderTroopAi(*context.m_pWorld, GetOrderPlayerTroop(p));
    if (pPlayer == nullptr) continue;
    const float fDistance = GetGroundDistance(pPlayer->m_vPos, record.m_vPos);
    // A player this close sees the troop anyway.
    if (fDistance <= kTacticNearPlayerQuiet) return;
    if (fDistance <= kTacticNearPlayerCall) bPost = true;
  }
  if (bPost) PostOrderRequest(*context.m_pWorld, kTacticCallSpotNearPlayer, record.m_dwTroop, kAiNoTroop, kAiNoBase);
}

void AnnounceSpotAdvance(const S_TROOP_THINK_CONTEXT& context) {
  if (!MayTroopAnnounce(context)) return;
  const S_TROOP_AI& record = *context.m_pRecord;
  const uint32_t dwSpot = record.m_byTacticalSpot;
  const uint32_t dwSpotNode = GetOrderSpotNode(*context.m_pWorld, dwSpot);
  // Nothing to announce without a target spot, or when the troop already stands in the spot's
  // node.
  if (dwSpot >= kAiNoSpot || record.m_byNode == dwSpotNode) return;
  const S_TROOP_AI* pNearest = nullptr;
  float fNearest = 0.0f;
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    const uint32_t dwTroop = GetOrderPlayerTroop(p);
    const S_TROOP_AI* pPlayer = GetOrderTroopAi(*context.m_pWorld, dwTroop);
    if (pPlayer == nullptr || !IsFriendlyTroopAtHand(record, dwTroop)) continue;
    const float fDistance = GetGroundDistance(pPlayer->m_vPos, record.m_vPos);
    // The strict comparison keeps the lower player index when two are equally far.
    if (pNearest == nullptr || fDistance < fNearest) {
      pNearest = pPlayer;
      fNearest = fDistance;
    }
  }
  // A player already in the spot's node needs no call to advance there.
  if (pNearest == nullptr || pNearest->m_byNode == dwSpotNode) return;
  // The random draw varies the call: one result names the nearest player's troop, the others speak
  // of the target alone.
  if (RandomInt(3) == 0) {
    PostOrderRequest(*context.m_pWorld, kTacticCallAdvanceWithPlayer, record.m_dwTroop, pNearest->m_dwTroop, kAiNoBase);
  } else {
    // Spot numbers below kBaseCount are bases and share their numbering; higher ones are other
    // spots.
    const uint32_t dwKind = dwSpot < kBaseCount ? kTacticCallAdvanceOnBase : kTacticCallAdvanceOnSpot;
    PostOrderRequest(*context.m_pWorld, dwKind, record.m_dwTroop, kAiNoTroop, kAiNoBase);
  }
}

// Works in stages: go to a staging spot, wait there, then switch to occupying. The choice is made
// anew on each run, so a changed census can change the staging spot midway.
void TroopTacticTakeSpot(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwSpot = pRecord->m_byTacticalSpot;
  const uint32_t dwSpotNode = GetOrderSpotNode(*context.m_pWorld, dwSpot);
  if (dwSpotNode >= kAiNoNode) {
    TacticClear(pRecord);
    return;
  }
  uint32_t dwStaging = FindStagingSpot(TacticCensus(*context.m_pWorld), pRecord->m_byNode, dwSpot);
  // With no staging spot found, the target stands in for it, so the tests below need no separate
  // case.
  if (dwStaging >= kAiNoSpot) dwStaging = dwSpot;
  const uint32_t dwStagingNode = GetOrderSpotNode(*context.m_pWorld, dwStaging);
  if (ShouldLeaveSpotWait(context, dwSpot, dwStaging)) {
    // Only the order changes here. No movement state is set, so TroopTacticOccupySpot gives the
    // actual movement when order 4 is run.
    SetTacticalOrderSpot(pRecord, 4, dwSpot);
  } else if (!AreNodesWithin1500(pRecord->m_byNode, dwSpotNode) && pRecord->m_byNode != dwStagingNode &&
             dwStagingNode < kAiNoNode) {
    // Reached only while the troop is neither near the target's node nor in the staging node. An
    // open route cost of 1600 leads here; 1400 leads to the waiting state below.
    float vPoint[4];
    PickOrderPointInNode(*pRecord, dwStagingNode, vPoint);
    SetMovementStatePoint(pRecord, 5, dwStagingNode, vPoint);
  } else {
    // State 3 carries the final target, not the staging spot.
    SetMovementStateSpot(pRecord, 3, dwSpot);
    AnnounceSpotNearPlayer(context);
  }
}

void TroopTacticMoveToPoint(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwContested =
      context.m_pWorld->m_pCensus != nullptr
          ? FindContestedSpot(TacticCensus(*context.m_pWorld), pRecord->m_byNode, GetOrderTroopSide(*pRecord))
          : kAiNoSpot;
  // A contested spot takes priority over the march: the order becomes 4 and the old destination is
  // given up, even if the troop has just arrived.
  if (dwContested < kAiNoSpot) {
    SetTacticalOrderSpot(pRecord, 4, dwContested);
  } else if (pRecord->m_byNode == pRecord->m_byTacticalNode &&
             GetGroundDistance(pRecord->m_vPos, pRecord->m_vTacticalPoint) <= kTacticArrivalReach) {
    // Arrival needs both the right node and a distance of at most 500, so a point just across a
    // node border does not end the order early.
    TacticClear(pRecord);
  } else {
    SetMovementStatePoint(pRecord, 5, pRecord->m_byTacticalNode, pRecord->m_vTacticalPoint);
  }
}

void TroopTacticPursue(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwTarget = pRecord->m_dwTacticalTroop;
  // The target is looked up and tested again on each run, so the pursuit ends once it is gone,
  // inactive or no longer hostile.
  if (IsActiveHostileTroop(GetOrderTroopAi(*context.m_pWorld, dwTarget), *pRecord)) {
    SetMovementStateTroop(pRecord, 6, dwTarget);
  } else {
    TacticClear(pRecord);
  }
}

void TroopTacticOccupySpot(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_AREA_PRESENCE* pSpot = GetOrderSpot(*context.m_pWorld, pRecord->m_byTacticalSpot);
  const uint32_t dwSpotNode = GetOrderSpotNode(*context.m_pWorld, pRecord->m_byTacticalSpot);
  // The order also ends when the side can no longer capture the spot, which is the normal way out
  // after success. The presence record is tested for null before it is dereferenced.
  if (pSpot == nullptr || dwSpotNode >= kAiNoNode || !IsOrderSpotCapturable(*pSpot, GetOrderTroopSide(*pRecord))) {
    TacticClear(pRecord);
    return;
  }
  float vPoint[4];
  PickOrderPointInNode(*pRecord, dwSpotNode, vPoint);
  SetMovementStatePoint(pRecord, 5, dwSpotNode, vPoint);
  AnnounceSpotAdvance(context);
}

void TroopTacticHoldPoint(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (pRecord->m_byTacticalNode >= kAiNoNode) {
    TacticClear(pRecord);
    return;
  }
  // At 499 the troop holds with state 1; at 500 it still moves with state 5. The order survives
  // both, so a troop pushed off its point walks back.
  if (GetGroundDistance(pRecord->m_vPos, pRecord->m_vTacticalPoint) < kTacticArrivalReach) {
    SetMovementStatePoint(pRecord, 1, pRecord->m_byTacticalNode, pRecord->m_vTacticalPoint);
    AnnounceHoldNearPlayer(context);
  } else {
    SetMovementStatePoint(pRecord, 5, pRecord->m_byTacticalNode, pRecord->m_vTacticalPoint);
  }
}

void TroopTacticHoldSpot(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwSpotNode = GetOrderSpotNode(*context.m_pWorld, pRecord->m_byTacticalSpot);
  if (dwSpotNode >= kAiNoNode) {
    TacticClear(pRecord);
    return;
  }
  // The order names a spot and not a point, so a point in its node is picked on each run and
  // serves both the distance test and the movement state.
  float vPoint[4];
  PickOrderPointInNode(*pRecord, dwSpotNode, vPoint);
  const uint32_t dwState = GetGroundDistance(pRecord->m_vPos, vPoint) >= kTacticArrivalReach ? 5 : 1;
  SetMovementStatePoint(pRecord, dwState, dwSpotNode, vPoint);
}

void TroopTacticEscort(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_TROOP_AI* pTarget = GetOrderTroopAi(*context.m_pWorld, pRecord->m_dwTacticalTroop);
  // The reverse of the pursuit's test: the target must be active and not hostile, so an escort
  // ends if the sides turn on each other.
  if (pTarget != nullptr && (pTarget->m_dwFlags & kTroopAiActive) != 0 && !IsTroopAiHostile(*pTarget, *pRecord)) {
    SetMovementStateTroop(pRecord, 8, pTarget->m_dwTroop);
  } else {
    TacticClear(pRecord);
  }
}

void TroopTacticFallBack(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwLevel = GetOrderTroopLevel(*pRecord);
  // Either cause is enough. Level 1 with base level 2 counts as weak, but level 2 with base level
  // 3 does not, because only levels 0 and 1 are considered.
  const bool bWeak = GetTroopLeaderLifeRatio(*pRecord) < kTacticHealthyLife ||
                     (dwLevel < 2 && dwLevel < GetOrderTroopBaseLevel(*pRecord));
  // A recovered troop gets the no-base value, so recovery and the lack of a reachable base leave
  // through the same branch, and the route check is skipped when it is not needed.
  const uint32_t dwBase = bWeak ? TacticFallBackBase(context) : kAiNoBase;
  if (dwBase >= kBaseCount) {
    TacticClear(pRecord);
    return;
  }
  const uint32_t dwBaseNode = GetOrderBaseNode(dwBase);
  if (pRecord->m_byNode == dwBaseNode) {
    // In the base's node the troop changes to state 2 but keeps order 8, so its strength is judged
    // again on the next run.
    SetMovementState(pRecord, 2);
  } else {
    float vCentre[4];
    GetOrderNodeCentre(dwBaseNode, vCentre);
    SetMovementStatePoint(pRecord, 4, dwBaseNode, vCentre);
  }
}

// Sets the state without testing the node, so whoever gives order 9 must supply a valid node and
// point, as TacticDecideWithdraw does.
void TroopTacticMarch(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  SetMovementStatePoint(pRecord, 4, pRecord->m_byTacticalNode, pRecord->m_vTacticalPoint);
}

void TroopTacticGarrison(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  // The spot is passed on untested, and the order is not dropped here.
  SetMovementStateSpot(context.m_pRecord, 9, context.m_pRecord->m_byTacticalSpot);
}

void TroopTacticGoToBase(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwBase = pRecord->m_byTacticalSpot;
  const uint32_t dwBaseNode = GetOrderBaseNode(dwBase);
  if (dwBaseNode >= kAiNoNode) {
    TacticClear(pRecord);
  } else if (pRecord->m_byNode == dwBaseNode) {
    // State 10 takes over once the troop is in the base's node; until then it heads for the node's
    // centre with state 4.
    SetMovementStateSpot(pRecord, 10, dwBase);
  } else {
    float vCentre[4];
    GetOrderNodeCentre(dwBaseNode, vCentre);
    SetMovementStatePoint(pRecord, 4, dwBaseNode, vCentre);
  }
}

// The movement state carries no target here, and the order stays as it is. The same holds for
// TroopTacticRally.
void TroopTacticSidePlanPoint(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  SetMovementState(context.m_pRecord, 11);
}

void TroopTacticRally(S_TROOP_THINK_CONTEXT& context) {
  if (!TacticReady(context)) return;
  SetMovementState(context.m_pRecord, 12);
}
