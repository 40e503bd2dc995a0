/*
 * Each check tests whether one troop can take up its side's running event and, if so, gives the
 * record its part, may start a level timer and may post an announcement. CheckSideEventForTroop is
 * the entry: it validates the world, troop, kind and side, bundles them into an S_EVENT_CHECK and
 * calls the check from a table indexed by kind. The side's S_SIDE_EVENT is shared by its troops:
 * checks read its success count, and the entry raises that count only after a check returns true.
 */
#include "ai/orders/troop_side_events.h"

#include <span>

#include "ai/rules/battle_requests.h"
#include "ai/rules/role_troops.h"
#include "ai/navigation/destination_choices.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"

namespace {

constexpr uint32_t kEventTimerLevel2 = 0;  // first modifier timer: level + 2
constexpr uint32_t kEventTimerLevel1 = 1;  // second modifier timer: level + 1
constexpr uint8_t kEventConfirmed = 1u << 0;
constexpr uint8_t kEventFinalSucceeded = 1u << 1;
constexpr uint8_t kEventMostSuccesses = 5;

// Holds references only, so it must not outlive the call that builds it. The record and troop are
// writable through it, while the event is read-only: confirming and counting stay with
// CheckSideEventForTroop.
struct S_EVENT_CHECK {
  const S_TROOP_THINK_WORLD& m_World;
  S_TROOP_AI& m_Record;
  S_TROOP& m_Troop;
  const S_SIDE_EVENT& m_Event;
};

// Sets the gauge outright instead of adding to it, capped at the gauge's maximum: 300 against a
// maximum of 120 gives 120.
void EventRunTimer(S_TROOP& troop, uint32_t dwTimer, uint32_t dwSeconds) {
  S_BOUNDED_VALUE& timer = troop.m_Gauge[dwTimer];
  timer.m_dwValue = dwSeconds < timer.m_dwMax ? dwSeconds : timer.m_dwMax;
}

// Refused requests are ignored: the event runs all the same.
void EventPost(const S_EVENT_CHECK& c, uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond, uint32_t dwBase) {
  if (c.m_World.m_pRequests != nullptr) c.m_World.m_pRequests->Post(dwKind, dwTroop, dwSecond, dwBase);
}

// A push for the nearest capturable spot.
bool CheckSideEventKind1(const S_EVENT_CHECK& c) {
  // Without a census or a valid node there is nothing to search from, so the result is the no-spot
  // value and takes the refusal path below.
  const uint32_t dwSpot =
      c.m_World.m_pCensus != nullptr && c.m_Record.m_byNode < kAiNoNode
          ? FindNearestCapturableSpot(CensusRecords(c.m_World.m_pCensus, kCensusCount), c.m_Troop.m_dwSide,
                                      c.m_Record.m_byNode)
          : kAiNoSpot;
  if (dwSpot >= kAiNoSpot) {
    // Order 0 sends the troop back to the decision step, so a refused event does not leave it on
    // an order without a target.
    SetTacticalOrder(&c.m_Record, 0);
    return false;
  }
  c.m_Record.m_dwFlags |= kTroopAiInSideEvent;
  c.m_Record.m_byTacticalSpot = static_cast<uint8_t>(dwSpot);
  EventRunTimer(c.m_Troop, kEventTimerLevel2, 60);
  EventPost(c, 4, c.m_Record.m_dwTroop, kAiNoTroop, kAiNoBase);
  return true;
}

// A march on a friendly base near the troop.
bool CheckSideEventKind2(const S_EVENT_CHECK& c) {
  const uint32_t dwBase =
      c.m_Record.m_byNode < kAiNoNode ? FindFriendlyBaseNearNode(c.m_Troop.m_dwSide, c.m_Record.m_byNode) : kAiNoBase;
  if (dwBase >= kAiNoBase) {
    SetTacticalOrder(&c.m_Record, 0);
    return false;
  }
  c.m_Record.m_dwFlags |= kTroopAiInSideEvent;
  // The base number goes into the spot field, which base orders such as TroopTacticGoToBase read
  // as a base.
  c.m_Record.m_byTacticalSpot = static_cast<uint8_t>(dwBase);
  EventRunTimer(c.m_Troop, kEventTimerLevel2, 120);
  EventPost(c, 5, c.m_Record.m_dwTroop, kAiNoTroop, dwBase);
  return true;
}

// The hunt for a player's troop.
bool CheckSideEventKind3(const S_EVENT_CHECK& c) {
  c.m_Record.m_dwFlags |= kTroopAiInSideEvent;
  EventRunTimer(c.m_Troop, kEventTimerLevel2, 300);
  EventPost(c, 6, c.m_Record.m_dwTroop, c.m_Record.m_dwTacticalTroop, kAiNoBase);
  return true;
}

// A new event troop at the base the notice named.
bool CheckSideEventKind4(const S_EVENT_CHECK& c) {
  // The base is copied out first, because the order is reset below and the announcement still
  // needs the number.
  const uint32_t dwBase = c.m_Record.m_byTacticalSpot;
  const uint32_t dwNew = dwBase < kAiNoBase ? SpawnEventTroopAtBase(c.m_Troop.m_dwSide, dwBase) : kAiNoTroop;
  if (dwNew >= kAiNoTroop) return false;
  // The flag goes to the new troop, not to the one that ran the check. The latter is released to
  // order 0 and movement state 0 and gets no timer.
  if (c.m_World.m_pTroopAi != nullptr) c.m_World.m_pTroopAi[dwNew].m_dwFlags |= kTroopAiInSideEvent;
  SetTacticalOrder(&c.m_Record, 0);
  SetMovementState(&c.m_Record, 0);
  EventPost(c, 7, c.m_Record.m_dwTroop, kAiNoTroop, dwBase);
  return true;
}

// The assault on the players' commander troop.
bool CheckSideEventKind5(const S_EVENT_CHECK& c) {
  c.m_Record.m_dwFlags |= kTroopAiInSideEvent;
  EventRunTimer(c.m_Troop, kEventTimerLevel1, 300);
  // The count is raised only after this check returns, so it is still 0 for the first troop that
  // succeeds. Later troops join without a second announcement.
  if (c.m_Event.m_bySuccesses == 0) EventPost(c, 8, c.m_Record.m_dwTroop, c.m_Record.m_dwTacticalTroop, kAiNoBase);
  return true;
}

// The rally around the side's own commander, for at most five troops.
bool CheckSideEventKind6(const S_EVENT_CHECK& c) {
  // Counts 0 to 4 pass and 5 is refused, which gives the limit of five.
  if (c.m_Event.m_bySuccesses >= kEventMostSuccesses) return false;
  c.m_Record.m_dwFlags |= kTroopAiInSideEvent;
  EventRunTimer(c.m_Troop, kEventTimerLevel1, 300);
  const uint32_t x = c.m_Record.m_dwTacticalTroop;
  if (x >= kTroopCount || c.m_World.m_pTroopAi == nullptr || (c.m_World.m_pTroopAi[x].m_dwFlags & kTroopAiActive) == 0) {
    return false;
  }
  // The announcement names the commander's troop in both places, not the troop that joined.
  if (c.m_Event.m_bySuccesses == 0) EventPost(c, 9, x, x, kAiNoBase);
  return true;
}

using PFN_SIDE_EVENT_CHECK = bool (*)(const S_EVENT_CHECK& c);
// Indexed directly by kind, so the order of entries is the kind number. A new kind goes at the
// end, and the entry's range test follows the array size.
constexpr PFN_SIDE_EVENT_CHECK kSideEventChecks[] = {
    nullptr,  // kind 0 posts no notice, so no troop takes it up
    CheckSideEventKind1, CheckSideEventKind2, CheckSideEventKind3,
    CheckSideEventKind4, CheckSideEventKind5, CheckSideEventKind6,
};

}  // namespace

bool CheckSideEventForTroop(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop, uint32_t dwKind) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || world.m_pTroopAi == nullptr || world.m_pSideEvent == nullptr) return false;
  // Kind 0 has to be refused here because its table entry is null and would be called below.
  if (dwTroop >= kTroopCount || dwKind == 0 || dwKind >= std::size(kSideEventChecks)) return false;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  if (troop.m_dwSide >= kSideCount) return false;
  S_SIDE_EVENT& event = world.m_pSideEvent[troop.m_dwSide];
  const S_EVENT_CHECK check{world, world.m_pTroopAi[dwTroop], troop, event};
  if (!kSideEventChecks[dwKind](check)) return false;
  event.m_byFlags |= kEventConfirmed;
  // Stops at 255 so that the byte cannot wrap to 0, which would make kinds 5 and 6 announce again.
  if (event.m_bySuccesses < 255) ++event.m_bySuccesses;
  if (dwKind == 5 || dwKind == 6) event.m_byFlags |= kEventFinalSucceeded;
  return true;
}
