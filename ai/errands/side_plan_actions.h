// The side-plan task actions (ids 122-144): an officer that a side's plan tasks marches
// with its unit, then works at the plan's targets by its group class. This header holds
// the whole decision table, the hub, march and holding executions, and the helpers every
// side-plan action shares (the tasking side's records, slot keys, the active link).
#pragma once

#include <cstdint>

#include "ai/side/side_ai.h"

struct S_OFFICER_AI;
struct S_SIDE_AI;
struct S_SIDE_PLAN;

enum : int32_t {
  ACT_PLAN_MARCH = 122,
  ACT_PLAN_ADVANCE = 123,
  ACT_PLAN_JOIN_OFFICER = 124,
  ACT_PLAN_ESCORT_OFFICER = 125,
  ACT_PLAN_POST_QUEUE = 126,
  ACT_PLAN_POST_QUEUE_2 = 127,
  ACT_PLAN_POST_USE = 128,
  ACT_PLAN_FACE_OPPONENT = 129,
  ACT_PLAN_FIND_SLOT = 130,
  ACT_PLAN_MAN_SLOT = 131,
  ACT_PLAN_FIND_ASSIGNMENT = 132,
  ACT_PLAN_TAKE_ASSIGNMENT = 133,
  ACT_PLAN_DELIVER = 134,
  ACT_PLAN_HOLD_UNIT_GOAL = 135,
  ACT_PLAN_HOLD_DESTINATION = 136,
  ACT_PLAN_HOLD_DESTINATION_2 = 137,
  ACT_PLAN_RALLY = 138,
  ACT_PLAN_OBJECT_REACH = 139,
  ACT_PLAN_FALL_BACK = 140,
  ACT_PLAN_READY = 141,
  ACT_PLAN_AIM_POINT = 142,
  ACT_PLAN_READY_2 = 143,
  ACT_PLAN_AIM_POINT_2 = 144,
};

// ---- shared helpers -------------------------------------------------------------------

// The officer's plan side is one of 0-2 (3 = no task).
bool HasPlanSide(const S_OFFICER_AI& officer);
// Side AI record s (0-2) of the bound world; null for s of 3 or more or without a world.
S_SIDE_AI* GetSideAiOfSide(uint32_t dwSide);
// The tasking side's side AI and side plan; null when the officer has no plan side.
S_SIDE_AI* GetOfficerPlanSideAi(const S_OFFICER_AI& officer);
const S_SIDE_PLAN* GetOfficerSidePlan(const S_OFFICER_AI& officer);
// The side (battle side 0-2, 3 = none) of the officer's battle-state entry.
uint32_t GetOfficerBattleSide(const S_OFFICER_AI& officer);
// A slot key: side << 16 | kind << 8 | index.
int32_t MakeSidePlanSlotKey(uint32_t dwSide, uint32_t dwKind, uint32_t dwIndex);
// The post a slot key names. None for -1, a side of 3 or more, or an index past its
// kind's count (4, 1, 4, 10, 1, 20 for kinds 0-5); a kind above 5 names the side's
// kind-4 slot. *pdwSide (when given) receives the key's side.
S_SIDE_POST ResolveSidePlanSlotKey(int32_t nKey, uint32_t* pdwSide = nullptr);
// The linked officer exists and its record is active.
bool HasActiveLinkedOfficer(const S_OFFICER_AI& officer);
// Horizontal distance to the linked officer (call only with an active link).
float GetLinkedOfficerDistance(const S_OFFICER_AI& officer);
// Where an officer waits by the side's kind-3 slots: of the active slot nearest to it,
// the stand point its id's parity names, and that point's area node. False (the
// officer's own place written, when it is active) without an active slot.
bool GetPlanSlotApproachPoint(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode, uint32_t dwOfficer);

// ---- decisions (all of 122-144) -------------------------------------------------------

int32_t DecidePlanMarch(S_OFFICER_AI& officer);
int32_t DecidePlanAdvance(S_OFFICER_AI& officer);
int32_t DecidePlanJoinOfficer(S_OFFICER_AI& officer);
int32_t DecidePlanEscortOfficer(S_OFFICER_AI& officer);
int32_t DecidePlanPostQueue(S_OFFICER_AI& officer);
int32_t DecidePlanPostQueue2(S_OFFICER_AI& officer);
int32_t DecidePlanPostUse(S_OFFICER_AI& officer);
int32_t DecidePlanFaceOpponent(S_OFFICER_AI& officer);
int32_t DecidePlanFindSlot(S_OFFICER_AI& officer);
int32_t DecidePlanManSlot(S_OFFICER_AI& officer);
int32_t DecidePlanFindAssignment(S_OFFICER_AI& officer);
int32_t DecidePlanTakeAssignment(S_OFFICER_AI& officer);
int32_t DecidePlanDeliver(S_OFFICER_AI& officer);
int32_t DecidePlanHoldUnitGoal(S_OFFICER_AI& officer);
int32_t DecidePlanHoldDestination(S_OFFICER_AI& officer);
int32_t DecidePlanHoldDestination2(S_OFFICER_AI& officer);
int32_t DecidePlanRally(S_OFFICER_AI& officer);
int32_t DecidePlanObjectReach(S_OFFICER_AI& officer);
int32_t DecidePlanFallBack(S_OFFICER_AI& officer);
int32_t DecidePlanReady(S_OFFICER_AI& officer);
int32_t DecidePlanAimPoint(S_OFFICER_AI& officer);
int32_t DecidePlanReady2(S_OFFICER_AI& officer);
int32_t DecidePlanAimPoint2(S_OFFICER_AI& officer);

// Decisions 126-128 first ask whether the high-post task is over; that test lives
// with those actions' executions, which hand it in when they register. Without one the
// task is never over.
using PFN_HIGH_POST_TASK_OVER = bool (*)(S_OFFICER_AI& officer);
void SetHighPostTaskOverTest(PFN_HIGH_POST_TASK_OVER pfnTest);

// ---- diversion tests of 123 -----------------------------------------------------------

// The officer in target-officer slot 0 stands 1000 or more away and the plan's
// defending side (join) or attacking side (escort) is not the officer's own.
bool NeedsJoinPlanOfficer(const S_OFFICER_AI& officer);
bool NeedsEscortPlanOfficer(const S_OFFICER_AI& officer);
// A defending foot soldier of a high-post unit with a stand point at least 500 above it
// takes the nearest closed delivery post: its key goes to target slot 2.
bool TryTakeHighPost(S_OFFICER_AI& officer);

// ---- executions -----------------------------------------------------------------------

void ExecutePlanMarch(S_OFFICER_AI& officer);
void ExecutePlanAdvance(S_OFFICER_AI& officer);
void ExecutePlanJoinOfficer(S_OFFICER_AI& officer);
void ExecutePlanEscortOfficer(S_OFFICER_AI& officer);
void ExecutePlanFaceOpponent(S_OFFICER_AI& officer);
void ExecutePlanHoldUnitGoal(S_OFFICER_AI& officer);
void ExecutePlanHoldDestination(S_OFFICER_AI& officer);  // 136 and 137
void ExecutePlanReady(S_OFFICER_AI& officer);            // 141, 143 and 27
