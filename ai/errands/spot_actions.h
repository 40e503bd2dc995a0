// Stage-action spots: an officer whose destination or opponent stands high above the
// ground approaches a battle spot (its key kept in target slot 0), draws a place in the
// spot's queue, then steps onto it and presses button 2 to start the stage action.
// Three variants: the officer's own climb and the climb after its opponent (first spot
// table), and the way out of a water area (second table). Two more actions answer the
// motions such a stage action plays.
//
// The spot's place numbers live in m_nActionParam: 50..59 admitted to the queue, 60..99
// admitted to the spot.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;
struct S_BATTLE_SPOT;

inline constexpr int32_t ACT_MOTION_PRESS_B2 = 1;
inline constexpr int32_t ACT_MOTION_PUSH_135 = 3;
inline constexpr int32_t ACT_SPOT_APPROACH = 18;
inline constexpr int32_t ACT_SPOT_QUEUE = 19;
inline constexpr int32_t ACT_SPOT_USE = 20;
inline constexpr int32_t ACT_SPOT_APPROACH_OPPONENT = 21;
inline constexpr int32_t ACT_SPOT_QUEUE_OPPONENT = 22;
inline constexpr int32_t ACT_SPOT_USE_OPPONENT = 23;
inline constexpr int32_t ACT_WATER_SPOT_APPROACH = 24;
inline constexpr int32_t ACT_WATER_SPOT_QUEUE = 25;
inline constexpr int32_t ACT_WATER_SPOT_USE = 26;

// The spot named by target slot 0 in the table the action uses (the second table for
// 24..26, else the first); null when the key names no spot in use.
S_BATTLE_SPOT* FindOfficerSpot(const S_OFFICER_AI& officer);

int32_t DecideMotionPressB2(S_OFFICER_AI& officer);
void ExecuteMotionPressB2(S_OFFICER_AI& officer);
int32_t DecideMotionPush135(S_OFFICER_AI& officer);
void ExecuteMotionPush135(S_OFFICER_AI& officer);
int32_t DecideSpotApproach(S_OFFICER_AI& officer);
int32_t DecideSpotQueue(S_OFFICER_AI& officer);
int32_t DecideSpotUse(S_OFFICER_AI& officer);
int32_t DecideSpotApproachOpponent(S_OFFICER_AI& officer);
int32_t DecideSpotQueueOpponent(S_OFFICER_AI& officer);
int32_t DecideSpotUseOpponent(S_OFFICER_AI& officer);
int32_t DecideWaterSpotApproach(S_OFFICER_AI& officer);
int32_t DecideWaterSpotQueue(S_OFFICER_AI& officer);
int32_t DecideWaterSpotUse(S_OFFICER_AI& officer);
// The approach of 18 and 24 (the table and the water steps by the action id).
void ExecuteSpotApproach(S_OFFICER_AI& officer);
// 21: special kinds and riders hold back from the opponent; the others approach.
void ExecuteSpotApproachOpponent(S_OFFICER_AI& officer);
// Shared by 19, 22 and 25; 20, 23 and 26.
void ExecuteSpotQueue(S_OFFICER_AI& officer);
void ExecuteSpotUse(S_OFFICER_AI& officer);
