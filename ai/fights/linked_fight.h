// The close fight of an officer with its linked opponent (action ids 45-109): the
// decision table that every id of the group reads, the engagement action 45 that leads
// into the fight, the attack-party entry tests and choosers, and the small steps the
// fight actions' execution handlers share (clear, finish, start window, approach, face,
// region detour, step timer, queue and finish, the action-effect cue).
//
// Distances here are horizontal between two records' positions: the x and z
// differences in double precision, the sum of their squares rounded to float before the
// square root. The range fields of the AI kind (S_AI_KIND_RANGE) are whole numbers
// compared as floats.
#pragma once

#include <cstdint>

#include "ai/horses/horse_officer_actions.h"

#include "ai/driver/officer_action_table.h"

struct S_OFFICER_AI;
struct S_ATTACK_PARTY;

// Ids of the group that the decisions and executions name.
enum : int32_t {
  ACT_ENGAGE = 45,
  ACT_R0_FACE_OFF = 46,
  ACT_R0_COMBO = 52,
  ACT_R0_SPECIAL_FINISH = 54,
  ACT_R0_DASH_CHARGE = 58,
  ACT_R0_GUARD_WAIT = 62,
  ACT_PARTY_CHARGE = 63,
  ACT_PARTY_CHARGE_SECOND = 64,
  ACT_PARTY_STRIKE = 65,
  ACT_PARTY_FOLLOW_CHARGE = 66,
  ACT_R2_RETURN_TO_UNIT = 67,
  ACT_R2_VISIT_OFFICER = 68,
  ACT_R1_FACE_OFF = 69,
  ACT_PARTY_VOLLEY = 73,
  ACT_R6_FACE_OFF = 74,
  ACT_R6_COMBO = 79,
  ACT_R6_SPECIAL_FINISH = 81,
  ACT_R6_GUARD_HOLD = 83,
  ACT_R6_RIDE_PAST = 84,
  ACT_PARTY_RIDE_CHARGE = 85,
  ACT_PARTY_RIDE_ON = 86,
  ACT_R7_PURSUE = 87,
  ACT_R16_FACE_OFF = 88,
  ACT_R16_COMBO = 94,
  ACT_R16_SPECIAL_FINISH = 96,
  ACT_R16_DASH_CHARGE = 97,
  ACT_PARTY_R16_CHARGE = 98,
  ACT_PARTY_R16_STRIKE = 99,
  ACT_R11_FACE_OFF = 100,
  ACT_R14_FACE_OFF = 104,
  ACT_R12_FACE_OFF = 106,
  ACT_R13_FACE_OFF = 108,
};
inline constexpr int32_t kLinkedFightFirstId = 45;
inline constexpr int32_t kLinkedFightLastId = 109;

// ---- The decision table ------------------------------------------------------------------

// One step of a decision, tried in the row's order; the first that answers an id ends
// the decision.
enum class ELinkedFightRule : uint8_t {
  kEnd,                  // no more rules
  kLinkedAttack,         // ChooseLinkedAttackAction below 145: that
  kPartyAction,          // ChoosePartyAction below 145: that
  kR16PartyAction,       // ChooseR16PartyAction below 145: that
  kVolleyParty,          // TryJoinVolleyParty: 73
  kRideParty,            // TryJoinRideParty: 85
  kTargetInReach,        // IsTargetInReach: 13 (dismount)
  kLinkedAwayFromAlert,  // the linked officer is away from the alert point: 84
  kBeyondLeash,          // d > wLeash: 45
  kCloseSpecial,         // d <= wClose and ChooseRoleSpecialAction below 145: that
  kJobBand,              // 500 <= d <= 1500 and ChooseJobAction below 145: that
};
// What a row answers once the action is done (the own id while it is not).
enum class ELinkedFightDone : uint8_t {
  kNext,          // the row's next id
  kFollowUp,      // the stored follow-up when below 145, else the row's next id
  kPartyCharge,   // 66 for AI kind 1, else 42
};

inline constexpr uint32_t kLinkedFightMaxRules = 7;

struct S_LINKED_FIGHT_DECISION_ROW {
  int32_t m_nId;
  bool m_bLinkTest;  // a lost link answers 0 first
  bool m_bGuard;     // a side-plan task or parameter set B answers 0
  ELinkedFightRule m_Rules[kLinkedFightMaxRules];
  ELinkedFightDone m_Done;
  int32_t m_nNext;
  // The ids whose decision is its own routine (45, 68, 100): called after the link test
  // and guard, in place of the rules and done form.
  PFN_OFFICER_DECIDE m_pfnSpecial;
};

// The row of an id 45..109; null for any other id.
const S_LINKED_FIGHT_DECISION_ROW* GetLinkedFightDecisionRow(int32_t nId);
// The one decision of every id of the group: reads the current action's row.
int32_t DecideLinkedFight(S_OFFICER_AI& officer);

// ---- Engagement (45) ---------------------------------------------------------------------
int32_t DecideEngage(S_OFFICER_AI& officer);
void ExecuteEngage(S_OFFICER_AI& officer);

// ---- Shared reads ------------------------------------------------------------------------
// No linked officer, or its record inactive.
bool IsLinkLost(const S_OFFICER_AI& officer);
// The distance to the linked officer (as above); 0 without one.
float GetLinkedDistance(const S_OFFICER_AI& officer);
// wReach of the officer's AI kind plus the linked officer's stop distance.
float GetApproachDistance(const S_OFFICER_AI& officer);
// The officer's unit kind (its officer entry's unit type); 0xFFFFFFFF when unknown.
uint32_t GetOfficerUnitKind(const S_OFFICER_AI& officer);

// ---- Execution conventions ---------------------------------------------------------------
// Clear: no facing wish, bits 9 and 10 cleared, no buttons. (Finish is FinishAction.)
void ClearFightCommand(S_OFFICER_AI& officer);
// The start window of N frames is over: the action's age is above N.
bool IsPastStartWindow(const S_OFFICER_AI& officer, uint32_t dwFrames);
// Approach: MoveTowardPosition to the linked officer (its area) with the distance; true
// while still walking (the handler ends this think). False without a link.
bool ApproachLinked(S_OFFICER_AI& officer, float fDistance);
// Face: turn toward the heading (or the linked officer) when more than pi/8 off; true
// when a facing wish was set (the handler ends this think).
bool FaceHeading(S_OFFICER_AI& officer, float fHeading);
bool FaceLinked(S_OFFICER_AI& officer);
// The heading to the linked officer (0 when they share x and z, or without a link).
float GetHeadingToLinked(const S_OFFICER_AI& officer);
// Region detour: a kind-1 passage between the officer's and the linked officer's cells
// is walked to (radius 200); true while on the way.
bool TryRegionDetour(S_OFFICER_AI& officer);
// Step timer: the action timer still runs.
bool IsStepTimerRunning(const S_OFFICER_AI& officer);
// The done bit alone, after a press the actor is to carry out this frame (a finish
// would clear the press).
void MarkActionDone(S_OFFICER_AI& officer);
// Queue and finish: clear, the done bit, the follow-up id.
void QueueAndFinish(S_OFFICER_AI& officer, int32_t nNext);
// The action-effect cue of the guard counters: the action timer set to 30 and, unless
// the officer is a player's unit in a demonstration battle, a kind-51 action effect
// started on its actor unless one is attached already.
void RunActionEffectCue(S_OFFICER_AI& officer);
inline constexpr uint32_t kGuardCueEffectKind = 51;

// ---- Attack parties ----------------------------------------------------------------------
// Stay back from the linked officer rather than crowd it.
bool ShouldHoldOffLinked(const S_OFFICER_AI& officer);
// The officer's AI kind may use attack parties at all.
bool CanUseAttackParty(const S_OFFICER_AI& officer);
// The moment allows joining: link held, in front of the linked officer, which is not in
// a flag-13 attack or a flag-23 motion, and may be attacked.
bool CanJoinPartyNow(const S_OFFICER_AI& officer);
// The AI kind's party records; null when the kind has none (or without a world).
S_ATTACK_PARTY* GetPartyNear(const S_OFFICER_AI& officer);
S_ATTACK_PARTY* GetPartyMid(const S_OFFICER_AI& officer);
S_ATTACK_PARTY* GetPartyFar(const S_OFFICER_AI& officer);
S_ATTACK_PARTY* GetVolleyParty(const S_OFFICER_AI& officer);
S_ATTACK_PARTY* GetR16PartyNear(const S_OFFICER_AI& officer);
S_ATTACK_PARTY* GetR16PartyFar(const S_OFFICER_AI& officer);
S_ATTACK_PARTY* GetRideParty(const S_OFFICER_AI& officer);
// The party whose slots hold the officer among the given one; null when the party is
// null or no slot holds the officer (the party actions then finish).
S_ATTACK_PARTY* GetPartyHolding(S_ATTACK_PARTY* pParty, const S_OFFICER_AI& officer);
// 63, 64 or 65 by the distance band (near, mid, far party), or 145.
int32_t ChoosePartyAction(const S_OFFICER_AI& officer);
// 98 or 99 (role 16's near and far parties), or 145.
int32_t ChooseR16PartyAction(const S_OFFICER_AI& officer);
bool TryJoinVolleyParty(const S_OFFICER_AI& officer);
bool TryJoinRideParty(const S_OFFICER_AI& officer);
