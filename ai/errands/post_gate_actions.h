// The errands that keep an officer where its unit, troop, base or side plan wants it:
// holding the unit's post, returning to the unit, the boost turn and hold, going to the
// post or formation slot, clearing the plan troop's path, the side plan's rally point,
// and the three base actions (striking a gate, guarding a gate's flank spot, firing out
// of an assaulted garrison base).
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

inline constexpr int32_t ACT_HOLD_UNIT_POST = 5;
inline constexpr int32_t ACT_RETURN_TO_UNIT = 8;
inline constexpr int32_t ACT_BOOST_FACE = 10;
inline constexpr int32_t ACT_BOOST_HOLD = 11;
inline constexpr int32_t ACT_ATTACK_GATE = 15;
inline constexpr int32_t ACT_GUARD_GATE = 16;
inline constexpr int32_t ACT_BASE_DEFENCE_FIRE = 17;
inline constexpr int32_t ACT_GO_TO_POST = 28;
inline constexpr int32_t ACT_CLEAR_TROOP_PATH = 29;
inline constexpr int32_t ACT_RALLY_SIDE_PLAN = 33;

int32_t DecideHoldUnitPost(S_OFFICER_AI& officer);
void ExecuteHoldUnitPost(S_OFFICER_AI& officer);
int32_t DecideReturnToUnit(S_OFFICER_AI& officer);
void ExecuteReturnToUnit(S_OFFICER_AI& officer);
int32_t DecideBoostFace(S_OFFICER_AI& officer);
void ExecuteBoostFace(S_OFFICER_AI& officer);
int32_t DecideBoostHold(S_OFFICER_AI& officer);
void ExecuteBoostHold(S_OFFICER_AI& officer);
int32_t DecideGoToPost(S_OFFICER_AI& officer);
void ExecuteGoToPost(S_OFFICER_AI& officer);
int32_t DecideClearTroopPath(S_OFFICER_AI& officer);
void ExecuteClearTroopPath(S_OFFICER_AI& officer);
int32_t DecideRallySidePlan(S_OFFICER_AI& officer);
void ExecuteRallySidePlan(S_OFFICER_AI& officer);
int32_t DecideAttackGate(S_OFFICER_AI& officer);
void ExecuteAttackGate(S_OFFICER_AI& officer);
int32_t DecideGuardGate(S_OFFICER_AI& officer);
void ExecuteGuardGate(S_OFFICER_AI& officer);
int32_t DecideBaseDefenceFire(S_OFFICER_AI& officer);
void ExecuteBaseDefenceFire(S_OFFICER_AI& officer);
