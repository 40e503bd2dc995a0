// The side plans' siege task: each side may own a plan, an assault on a place guarded
// by a siege object of the stage's siege manager that stands on the area link between
// the area behind it and the area in front of it. The task watches the plan's
// rectangle: the first other side whose troop enters it becomes the defending side
// and gets its role troops; the task then moves the siege object, holds or opens the
// area links through it, advances the plan through its states (0 quiet, 1 defended,
// 2 defenders in place, 3 ended), brings back the defenders' crews of restored parts
// and posts the plan's battle messages.
//
// Plan fields: attacking side (the plan's own) m_nSide, 3 = no plan; defending side
// m_nAttacker, 3 = none yet; role troops m_nTroop (80 = none; roles 0, 1, 2 and 4 the
// defenders', 3 and 5 the attackers'); the gate-only flag m_bDone; the message
// countdown m_nTimer with its reload m_nTimerPeriod; the watched member numbers
// m_nValue (0-2 for the part-2 point, 3 + i for kind-2 target i; below 10 names a
// member of role troop 5); the warning flags m_byFlag (0 for the part-2 point, 1 + i
// for kind-2 target i); the half-damage flag m_bHalfReported.
//
// A plan whose siege object is missing reads every object state as false: nothing
// moves, and the rest of the steps go on. Plans of 3 or more, or calls without a
// battle, do nothing. Main thread only (the set-up also on the loading job).
#pragma once

#include <cstdint>

struct S_SIDE_PLAN;

namespace battle_ai {

// Sides and troops that name nobody.
inline constexpr uint32_t kSiegePlanNoSide = 3;
inline constexpr uint32_t kSiegePlanNoTroop = 80;
// Watched units farther than this from their point count as present, not near.
inline constexpr float kSiegeWatchNear = 2000.0f;
// Distance of the gate's link points before and behind the siege object.
inline constexpr float kSiegeGateLinkReach = 200.0f;

// The scheduler's callback for plan p (= side), every 60 frames.
void SidePlanTask(uint32_t dwPlan);
// Advances the plan's state: break, defenders' arrival, defenders in place, taken.
void SiegePlanStep(uint32_t dwPlan);
// Gate-only plans at rest: the object follows whether another side stands in the
// rectangle, and the links with it.
void QuietSiegeGateStep(uint32_t dwPlan);
// The part-2 crew leader back at the part-2 point once the part is restored.
void ReviveSiegeCrewLeader(uint32_t dwPlan);
// The kind-2 crew members back once their parts are restored.
void ReviveSiegeCrewMembers(uint32_t dwPlan);
// Warnings about the attackers at the part-2 point and at the kind-2 targets.
void WatchSiegePart2Point(uint32_t dwPlan);
void WatchSiegeTargetPoints(uint32_t dwPlan);
// The defenders' periodic calls and the half-damage message.
void SiegeProgressMessages(uint32_t dwPlan);

// Battle load: fills the plans' targets from their siege objects; unless the battle
// resumes, returns the role troops of plans without a siege to the pool (their gates
// held) and deploys the siege plans' attacking role troops. Nothing when the loading
// job is asked to stop.
void SetUpSidePlans();
// Sends the guard troops home, marks the attackers' troop finished, state 3, gate open.
void EndSidePlan(uint32_t dwPlan);

// The gate's forward and backward links {2, 2}; with bInvalidate the route search is
// invalidated and the link change counters raised.
void SetPlanGateLinksOpen(uint32_t dwPlan, bool bInvalidate);
// One-way: forward {0, 1}, backward {1, 0}; else both {1, 1}. With bOneWay the route
// search is invalidated and the link change counters raised.
void SetPlanGateLinksHeld(uint32_t dwPlan, bool bOneWay);

// The plan's target entry 1 (the part-2 point) is present.
bool IsSiegePlan(const S_SIDE_PLAN& plan);
// The defending side is set and player 0's side does not fight it.
bool IsPlanDefenderFriendly(const S_SIDE_PLAN& plan);
// Player 0's side fights the plan's attacking side.
bool IsPlanAttackerHostile(const S_SIDE_PLAN& plan);
// Some siege plan with an attacking side has ended (state 3).
bool IsAnySiegePlanEnded();

}  // namespace battle_ai
