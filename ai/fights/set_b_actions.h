// The fight of parameter-set-B officers (flag bit 19, no side-plan task) around the
// stand-off header point: each takes a gathering place by its stance, faces its linked
// opponent from there, queues one-shot attacks and may join the table's attack parties.
// Action ids 110-121; their decisions and executions work on the record being stepped.
//
// Distances are horizontal. dA is the distance from the officer to the header point and
// hA the heading to it; the header states met here are the ring (0) and the line (1). An
// officer counts as marked while m_nActionParam holds the stand-off hold (600).
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

enum : int32_t {
  ACT_SETB_GATHER = 110,
  ACT_SETB_HOLD_FACE = 111,
  ACT_SETB_STRIKE = 112,
  ACT_SETB_HIGH_STRIKE = 113,
  ACT_SETB_AIM_SHOT = 114,
  ACT_SETB_PARTY_STRIKE = 115,
  ACT_SETB_PARTY_VOLLEY = 116,
  ACT_SETB_FACE_OFF = 117,
  ACT_SETB_CIRCLE = 118,
  ACT_SETB_HOLD = 119,
  ACT_SETB_WATCH = 120,
  ACT_SETB_ORBIT = 121,
};
inline constexpr int32_t kSetBFirstId = 110;
inline constexpr int32_t kSetBLastId = 121;

// The aim error of 114 is drawn from at most this distance, so 2e + 1 stays small.
inline constexpr float kSetBAimDistanceCap = 20000.0f;

int32_t DecideSetBGather(S_OFFICER_AI& officer);
int32_t DecideSetBHoldFace(S_OFFICER_AI& officer);
int32_t DecideSetBStrike(S_OFFICER_AI& officer);
int32_t DecideSetBHighStrike(S_OFFICER_AI& officer);
int32_t DecideSetBAimShot(S_OFFICER_AI& officer);
int32_t DecideSetBPartyStrike(S_OFFICER_AI& officer);
int32_t DecideSetBPartyVolley(S_OFFICER_AI& officer);
int32_t DecideSetBFaceOff(S_OFFICER_AI& officer);
int32_t DecideSetBCircle(S_OFFICER_AI& officer);
int32_t DecideSetBHold(S_OFFICER_AI& officer);
int32_t DecideSetBWatch(S_OFFICER_AI& officer);
int32_t DecideSetBOrbit(S_OFFICER_AI& officer);

void ExecuteSetBGather(S_OFFICER_AI& officer);
void ExecuteSetBHoldFace(S_OFFICER_AI& officer);
void ExecuteSetBStrike(S_OFFICER_AI& officer);
void ExecuteSetBHighStrike(S_OFFICER_AI& officer);
void ExecuteSetBAimShot(S_OFFICER_AI& officer);
void ExecuteSetBPartyStrike(S_OFFICER_AI& officer);
void ExecuteSetBPartyVolley(S_OFFICER_AI& officer);
void ExecuteSetBFaceOff(S_OFFICER_AI& officer);
void ExecuteSetBCircle(S_OFFICER_AI& officer);
void ExecuteSetBHold(S_OFFICER_AI& officer);
void ExecuteSetBWatch(S_OFFICER_AI& officer);
// Walks round the header point at 1000..1500 (+85 degrees off hA in an even header
// state, -85 in an odd one); finishes outside that band.
void ExecuteSetBOrbit(S_OFFICER_AI& officer);

// Party entry tests of 110 and 111 (true = the officer joined): AI kinds 0-2 join the
// kind's middle party against an opponent in front within 800, outside a line
// stand-off; AI kind 3 joins the volley party within its reach.
bool TryJoinSetBStrikeParty(const S_OFFICER_AI& officer);
bool TryJoinSetBVolleyParty(const S_OFFICER_AI& officer);
// The officer's gathering place by its stance (spread round the header at 1000, 500 or
// 800, or 1300 out from it on the officer's side); its own position for another stance
// or while the header gives no spread point. Kept on the map.
void GetSetBGatherPoint(const S_OFFICER_AI& officer, float (&vOut)[4]);
