// Moves without a unit destination: out of water areas, off blocked navigation cells
// and gimmick cells, out of marked regions; the water roam, the endless wander, the
// retreat that keeps away from the players, and the two short walks that follow up
// obstacle steering.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

inline constexpr int32_t ACT_LEAVE_WATER_AREA = 6;
inline constexpr int32_t ACT_LEAVE_PLANE1_CELL = 7;
inline constexpr int32_t ACT_LEAVE_GIMMICK_CELL = 30;
inline constexpr int32_t ACT_LEAVE_REGION = 32;
inline constexpr int32_t ACT_ROAM_WATER = 34;
inline constexpr int32_t ACT_WANDER = 35;
inline constexpr int32_t ACT_AVOID_PLAYERS = 37;
inline constexpr int32_t ACT_WALK_ON = 43;
inline constexpr int32_t ACT_VEER = 44;

// One draw of the game generator as a heading: whole degrees 0..359, wrapped into
// (-pi, pi].
float DrawRandomHeading();

int32_t DecideLeaveWaterArea(S_OFFICER_AI& officer);
void ExecuteLeaveWaterArea(S_OFFICER_AI& officer);
int32_t DecideLeavePlane1Cell(S_OFFICER_AI& officer);
void ExecuteLeavePlane1Cell(S_OFFICER_AI& officer);
int32_t DecideLeaveGimmickCell(S_OFFICER_AI& officer);
void ExecuteLeaveGimmickCell(S_OFFICER_AI& officer);
int32_t DecideLeaveRegion(S_OFFICER_AI& officer);
void ExecuteLeaveRegion(S_OFFICER_AI& officer);
// Idle once the officer has an active opponent or the roam is done.
int32_t DecideRoamWater(S_OFFICER_AI& officer);
void ExecuteRoamWater(S_OFFICER_AI& officer);
// Always the wander itself: only an override or a restart ends it.
int32_t DecideWander(S_OFFICER_AI& officer);
void ExecuteWander(S_OFFICER_AI& officer);
int32_t DecideAvoidPlayers(S_OFFICER_AI& officer);
void ExecuteAvoidPlayers(S_OFFICER_AI& officer);
int32_t DecideWalkOn(S_OFFICER_AI& officer);
void ExecuteWalkOn(S_OFFICER_AI& officer);
int32_t DecideVeer(S_OFFICER_AI& officer);
void ExecuteVeer(S_OFFICER_AI& officer);
