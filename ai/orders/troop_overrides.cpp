/*
 * Decides when a troop must abandon its current orders, and how a troop reacts once a player
 * engages it. CheckTroopOverrides runs its tests from most to least urgent, stops at the first
 * that holds, records the reason in the think context and resets the troop's order and movement
 * state. The tests read shared battle state, player info and AI world records. The fall-back and
 * meet-player helpers use the battle state unchecked, so they rely on the guards at the top of
 * CheckTroopOverrides. OnPlayerEngagesTroop is a separate entry that marks the troop and may post
 * a request.
 */
#include "ai/orders/troop_overrides.h"

#include <span>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/rules/battle_requests.h"
#include "ai/orders/troop_campaign.h"
#include "ai/navigation/destination_choices.h"
#include "ai/route/route_search.h"
#include "ai/route/route_walks.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/unit/troop_at_hand.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"

namespace {

// Troop indices are split by range: below 36 are officer troops with mailboxes, 60 and up are
// treated as garrisons, and 36 to 59 get neither treatment.
constexpr uint32_t kOverrideOfficerTroops = 36;
constexpr uint32_t kOverrideGarrisonTroops = 60;
constexpr uint32_t kOverrideFallBackOrder = 8;
constexpr uint32_t kOverrideWithdrawOrder = 9;
constexpr uint32_t kOverridePursueOrder = 3;
constexpr uint32_t kOverrideMemberScan = 10;
constexpr uint32_t kOverrideDrawRange = 300;
constexpr uint32_t kOverrideEngageTimer = 4;  // the fifth modifier timer
constexpr uint32_t kOverrideEngagedSeconds = 60;
constexpr uint16_t kOverrideTroopWithdrawn = 1u << 3;
constexpr uint16_t kOverrideTroopEngaged = 1u << 9;
constexpr float kOverrideHealthy = 0.4f;
constexpr float kOverrideSoldierShare = 0.4f;
constexpr float kOverrideInContactLife = 0.2f;
constexpr float kOverrideMeetLife = 0.7f;

bool OverrideGameMode(uint32_t dwFlag) { return (GetGameModeState().m_dwFlags & dwFlag) != 0; }

// Gives null when there is no battle state or the index is out of range, so callers must test the
// result.
const S_TROOP* OverrideTroopOf(const S_TROOP_AI& record) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && record.m_dwTroop < kTroopCount ? &pState->m_Troop[record.m_dwTroop] : nullptr;
}

void OverrideClear(S_TROOP_AI* pRecord) {
  SetTacticalOrder(pRecord, 0);
  SetMovementState(pRecord, 0);
}

// The battle state keeps no alert byte for a base apart from its usable byte, so no
// base is on alert for the fall-back.
bool IsFallBackBaseOnAlert(const S_BASE& base) {
  (void)base;
  return false;
}

// Answers false whenever it can't tell: a missing node at either end or an unfinished route search
// counts as reachable, so a troop never loses its orders over costs still being worked out.
bool IsMovementTargetUnreachable(const S_TROOP_AI& record) {
  if (record.m_byMoveNode >= kAiNoNode || record.m_byNode >= kAiNoNode) return false;
  if (!IsRouteSearchComplete(g_pRouteSearch)) return false;
  return GetCurrentRouteCost(record.m_byNode, record.m_byMoveNode, true) == kRouteUnreached;
}

// Either sign is enough: the withdrawn flag on the battle troop, or the withdraw order on the AI
// record. The order still counts when the battle troop can't be looked up.
bool IsTroopWithdrawing(const S_TROOP_AI& record) {
  const S_TROOP* pTroop = OverrideTroopOf(record);
  return (pTroop != nullptr && (pTroop->m_wFlags & kOverrideTroopWithdrawn) != 0) ||
         record.m_dwTacticalOrder == kOverrideWithdrawOrder;
}

// A mailbox slot holds a message for this troop only if its addressee equals the troop's own
// index. Mailbox A wins over B when both do. The result points into the queue itself, which keeps
// ownership.
S_BATTLE_MESSAGE* FindTroopRequestMessage(const S_TROOP_THINK_CONTEXT& context) {
  const S_TROOP_AI& record = *context.m_pRecord;
  if (context.m_pWorld == nullptr || context.m_pWorld->m_pMessages == nullptr) return nullptr;
  if (OverrideGameMode(kGameModeFlagDemo) && IsPlayerTroopAi(record)) return nullptr;
  const uint32_t t = record.m_dwTroop;
  if (t >= kOverrideOfficerTroops) return nullptr;
  CBattleMessageQueue& queue = *context.m_pWorld->m_pMessages;
  if (queue.m_MailboxA[t].m_dwAddressee == t) return &queue.m_MailboxA[t];
  if (queue.m_MailboxB[t].m_dwAddressee == t) return &queue.m_MailboxB[t];
  return nullptr;
}

// A player's troop stands near: for a troop of a player's side only when in contact and
// nearly beaten; for the others by a one-in-300 chance. Never inside a base of a side
// that does not fight the troop.
bool IsPlayerTroopAtHand(const S_TROOP_AI& record) {
  const CBattleState& state = *GetBattleState();
  const S_TROOP& troop = state.m_Troop[record.m_dwTroop];
  const CPlayerInfo& info = GetPlayerInfo();
  const bool bPlayerSide = troop.m_dwSide < kSideCount &&
                           (static_cast<uint32_t>(info.m_Player[0].m_nSide) == troop.m_dwSide ||
                            static_cast<uint32_t>(info.m_Player[1].m_nSide) == troop.m_dwSide);
  bool bDraw = true;
  if (bPlayerSide) {
    // A player-side troop out of contact skips the random draw and goes straight to the distance
    // tests. One in contact is rejected above 0.2 leader life, and at or below it still has to
    // pass the draw.
    if ((record.m_dwFlags & kTroopAiInContact) == 0) {
      bDraw = false;
    } else if (GetTroopLeaderLifeRatio(record) > kOverrideInContactLife) {
      return false;
    }
  }
  if (bDraw && RandomInt(kOverrideDrawRange) != 0) return false;
  if (record.m_byNode < kAiNoNode) {
    const uint32_t dwBase = state.m_AreaNode[record.m_byNode].m_byBaseIndex;
    if (dwBase < kBaseCount) {
      const uint32_t dwOwner = state.m_Base[dwBase].m_dwSide;
      // A base without a valid owner doesn't block; only an owner not hostile to the troop does.
      if (dwOwner < kSideCount && !state.IsSideHostile(dwOwner, troop.m_dwSide)) return false;
    }
  }
  for (uint32_t i = 0; i < info.m_dwPlayerCount && i < kMaxPlayers; ++i) {
    const int32_t nTroop = info.m_Player[i].m_nTroop;
    if (nTroop < 0 || static_cast<uint32_t>(nTroop) >= kTroopCount) continue;
    const uint32_t dwTroop = static_cast<uint32_t>(nTroop);
    if (IsHostileTroopAtHand(record, dwTroop) || IsFriendlyTroopAtHand(record, dwTroop)) return true;
  }
  return false;
}

// A healthy troop qualifies by its level: two or more below its base level, or one
// below with fewer than 0.4 of its soldiers left.
bool IsTroopWorn(const S_TROOP_AI& record, const S_TROOP& troop) {
  if (troop.m_dwLevelCopy > 2) return false;
  // Signed 64-bit arithmetic keeps the difference from wrapping when the copy is the larger. With
  // a copy of 2, level 4 gives 2 and is worn at once, level 3 gives 1 and goes on to the soldier
  // count, and level 2 gives 0 and is not worn.
  const int64_t d = int64_t{troop.m_dwLevel} - int64_t{troop.m_dwLevelCopy};
  if (d >= 2) return true;
  if (d < 1) return false;
  const CBattleState& state = *GetBattleState();
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld == nullptr || pWorld->m_pUnitAi == nullptr || troop.m_Members.m_pElement == nullptr) return false;
  uint64_t qwAlive = 0;
  uint64_t qwSlots = 0;
  const uint32_t dwCount = troop.m_Members.m_dwCount < kOverrideMemberScan ? troop.m_Members.m_dwCount : kOverrideMemberScan;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint32_t dwUnit = troop.m_Members.m_pElement[i];
    // The troop's m_dwUnitA is left out of the sums, as are inactive units and those far from the
    // troop, so only members actually present weigh in.
    if (dwUnit >= kUnitCount || dwUnit == troop.m_dwUnitA) continue;
    const S_UNIT_AI& unitAi = pWorld->m_pUnitAi[dwUnit];
    if ((unitAi.m_dwFlags & kUnitAiActive) == 0 || (unitAi.m_dwFlags & kUnitAiFarFromTroop) != 0) continue;
    qwAlive += state.m_Unit[dwUnit].m_dwWord8;
    qwSlots += state.m_Unit[dwUnit].m_dwWord7;
  }
  (void)record;
  // With no slots counted the troop isn't worn, which also avoids dividing by zero. For example,
  // 30 of 100 gives 0.3 and passes, while 50 of 100 doesn't.
  return qwSlots != 0 && static_cast<double>(qwAlive) / static_cast<double>(qwSlots) < kOverrideSoldierShare;
}

bool ShouldTroopFallBack(const S_TROOP_THINK_CONTEXT& context) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (OverrideGameMode(kGameModeFlagChallenge) || pRecord->m_dwTacticalOrder == kOverrideFallBackOrder ||
      !IsFreeOfficerTroop(*pRecord)) {
    return false;
  }
  const CBattleState& state = *GetBattleState();
  const S_TROOP& troop = state.m_Troop[pRecord->m_dwTroop];
  // Leader life of 0.4 or less qualifies by itself; above that the troop must be worn.
  if (GetTroopLeaderLifeRatio(*pRecord) > kOverrideHealthy && !IsTroopWorn(*pRecord, troop)) return false;
  // A troop with movement state 0 may fall back with no player near. The player test comes first,
  // so its random draw can be used up even then.
  if (!IsPlayerTroopAtHand(*pRecord) && pRecord->m_dwMoveState != 0) return false;
  if (pRecord->m_byNode >= kAiNoNode) return false;
  const uint32_t dwBase = FindNearestFriendlyBase(pRecord->m_byNode, troop.m_dwSide);
  if (dwBase >= kBaseCount || IsFallBackBaseOnAlert(state.m_Base[dwBase])) return false;
  const std::span<const S_SIDE_AI> sideAi =
      context.m_pWorld != nullptr && context.m_pWorld->m_pSideAi != nullptr
          ? std::span<const S_SIDE_AI>(context.m_pWorld->m_pSideAi, kSideCount)
          : std::span<const S_SIDE_AI>();
  // The way to the base must be clear too, or falling back would lead the troop into a hostile
  // base or a block. Without side records the check gets an empty span.
  if (RouteMeetsHostileBaseOrBlock(sideAi, troop.m_dwSide, pRecord->m_byNode, state.m_Base[dwBase].m_dwPlaceNode,
                                   false)) {
    return false;
  }
  return true;
}

bool ShouldTroopMeetPlayer(const S_TROOP_THINK_CONTEXT& context) {
  const S_TROOP_AI& record = *context.m_pRecord;
  if (OverrideGameMode(kGameModeFlagChallenge) || !IsFreeOfficerTroop(record)) return false;
  if (GetTroopLeaderLifeRatio(record) < kOverrideMeetLife) return false;
  if (record.m_pContact == nullptr || !IsPlayerTroopAi(*record.m_pContact)) return false;
  const uint32_t dwPlayerTroop = record.m_pContact->m_dwTroop;
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld == nullptr || pWorld->m_pTroopAi == nullptr || pWorld->m_pOfficerAi == nullptr) return false;
  // One pursuer per player troop: any active officer troop already holding the pursue order
  // against this player rules the meeting out.
  for (uint32_t t = 0; t < kOverrideOfficerTroops; ++t) {
    const S_TROOP_AI& other = pWorld->m_pTroopAi[t];
    if ((other.m_dwFlags & kTroopAiActive) != 0 && other.m_dwTacticalOrder == kOverridePursueOrder &&
        other.m_dwTacticalTroop == dwPlayerTroop) {
      return false;
    }
  }
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t p = static_cast<uint32_t>(info.m_Player[0].m_nTroop) == dwPlayerTroop ? 0 : 1;
  const int32_t nOfficer = info.m_Player[p].m_nOfficer;
  if (nOfficer < 0 || static_cast<uint32_t>(nOfficer) >= kAiNoOfficer) return false;
  return (pWorld->m_pOfficerAi[nOfficer].m_dwFlags & kOfficerAiAwayFromAlertPoint) != 0;
}

}  // namespace

void CheckTroopOverrides(S_TROOP_THINK_CONTEXT& context) {
  context.m_dwOverride = kTroopNoOverride;
  S_TROOP_AI* pRecord = context.m_pRecord;
  if (pRecord == nullptr || GetBattleState() == nullptr || pRecord->m_dwTroop >= kTroopCount) return;
  uint32_t dwReason = kTroopNoOverride;
  // The order of this chain matters beyond priority: bidding for a side message and the random
  // draw in the fall-back test happen only when every earlier test has failed.
  if (IsMovementTargetUnreachable(*pRecord)) {
    dwReason = kTroopOverrideUnreachable;
  } else if (IsTroopWithdrawing(*pRecord)) {
    dwReason = kTroopOverrideWithdrawing;
  } else if (S_BATTLE_MESSAGE* pMessage = FindTroopRequestMessage(context); pMessage != nullptr) {
    context.m_pClaimed = pMessage;
    dwReason = kTroopOverrideMailbox;
  } else if (BidForSideMessage(context) && context.m_pClaimed != nullptr) {
    dwReason = kTroopOverrideSideMessage;
  } else if (ShouldTroopFallBack(context)) {
    dwReason = kTroopOverrideFallBack;
  } else if (ShouldTroopMeetPlayer(context)) {
    dwReason = kTroopOverrideMeetPlayer;
  }
  // With no reason found, the troop's order and movement state stay as they were.
  if (dwReason == kTroopNoOverride) return;
  context.m_dwOverride = dwReason;
  OverrideClear(pRecord);
}

void OnPlayerEngagesTroop(const S_TROOP_THINK_WORLD& world, S_TROOP_AI* pRecord, uint32_t dwPlayerTroop, bool bStrong) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwTroop >= kTroopCount) return;
  if (OverrideGameMode(kGameModeFlagChallenge) || pRecord->m_bySidePlan < kAiNoSide || !IsPlayerTroop(dwPlayerTroop)) {
    return;
  }
  const uint32_t t = pRecord->m_dwTroop;
  S_TROOP& troop = pState->m_Troop[t];
  uint32_t dwPost = kBattleRequestFree;  // none
  if ((pRecord->m_dwFlags & kTroopAiGradeRaised) == 0) {
    pRecord->m_dwFlags |= kTroopAiPlayerEngaged;
    S_BOUNDED_VALUE& timer = troop.m_Gauge[kOverrideEngageTimer];
    const uint32_t dwSeconds = bStrong ? 30u : 15u;
    // The timer is capped by its own maximum: a strong engagement asks for 30, but with a maximum
    // of 20 it is set to 20.
    timer.m_dwValue = dwSeconds < timer.m_dwMax ? dwSeconds : timer.m_dwMax;
    bool bPost = t < kOverrideOfficerTroops;
    if (t >= kOverrideGarrisonTroops) {
      bPost = true;
      // A garrison troop stays silent when an active officer troop not hostile to it stands on the
      // same node. Without troop records nothing is found and it posts.
      for (uint32_t o = 0; o < kOverrideOfficerTroops && world.m_pTroopAi != nullptr; ++o) {
        const S_TROOP_AI& officer = world.m_pTroopAi[o];
        if ((officer.m_dwFlags & kTroopAiActive) != 0 && !IsTroopAiHostile(officer, *pRecord) &&
            officer.m_byNode == pRecord->m_byNode) {
          bPost = false;
          break;
        }
      }
    }
    if (bPost) dwPost = 0;
  } else if (t < kOverrideOfficerTroops) {
    // A troop whose grade is already raised skips the engaged flag and timer; if it is an officer
    // troop it posts request 1 instead of 0.
    dwPost = 1;
  }
  // A refused post leaves the troop's marks set all the same.
  if (dwPost != kBattleRequestFree && world.m_pRequests != nullptr) {
    world.m_pRequests->Post(dwPost, t, dwPlayerTroop, kBaseCount);
  }
  // Reached whether or not the grade was raised, so every accepted engagement restarts the 60
  // seconds.
  pRecord->m_byEngagedSeconds = kOverrideEngagedSeconds;
  troop.m_wFlags |= kOverrideTroopEngaged;
}
