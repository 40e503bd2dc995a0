// The officer's short fighting moves around its main fight: guarding while its motion
// asks for it, a counter-strike, the rally cry, the mounted guard toward a player, the
// special attack with its charge, waiting in guard for an opening, single strikes at
// the nearest player's officer or the opponent, and backing off. Each id has a decision
// (what follows once the officer thinks) and an execution (the think's pad commands).
#pragma once

#include <cstdint>

#include "ai/driver/officer_action_ids.h"

struct S_OFFICER_AI;

inline constexpr int32_t ACT_MOTION_GUARD = 2;
inline constexpr int32_t ACT_MOTION_PRESS_B0 = 4;
inline constexpr int32_t ACT_RALLY_CRY = 9;
inline constexpr int32_t ACT_MOUNTED_GUARD_PLAYER = 31;
inline constexpr int32_t ACT_RAVOK_ATTACK = 36;
inline constexpr int32_t ACT_BACK_OFF_NEAR_PLAYER = 40;

// The effect of the rally cry (played at the actor) and the charge effect of the special
// attack (an action effect bound to the actor).
inline constexpr uint32_t kRallyCryEffectType = 119;
inline constexpr uint32_t kRavokChargeEffectKind = 53;

int32_t DecideMotionGuard(S_OFFICER_AI& officer);
void ExecuteMotionGuard(S_OFFICER_AI& officer);
int32_t DecideMotionPressB0(S_OFFICER_AI& officer);
void ExecuteMotionPressB0(S_OFFICER_AI& officer);
// Clears the rally marks (flag bits 14 and 15) once done.
int32_t DecideRallyCry(S_OFFICER_AI& officer);
void ExecuteRallyCry(S_OFFICER_AI& officer);
int32_t DecideMountedGuardPlayer(S_OFFICER_AI& officer);
void ExecuteMountedGuardPlayer(S_OFFICER_AI& officer);
int32_t DecideRavokAttack(S_OFFICER_AI& officer);
void ExecuteRavokAttack(S_OFFICER_AI& officer);
int32_t DecideGuardWait(S_OFFICER_AI& officer);
void ExecuteGuardWait(S_OFFICER_AI& officer);
int32_t DecideStrikeNearPlayer(S_OFFICER_AI& officer);
void ExecuteStrikeNearPlayer(S_OFFICER_AI& officer);
int32_t DecideBackOffNearPlayer(S_OFFICER_AI& officer);
void ExecuteBackOffNearPlayer(S_OFFICER_AI& officer);
int32_t DecideStrikeLinked(S_OFFICER_AI& officer);
void ExecuteStrikeLinked(S_OFFICER_AI& officer);
