// The side-plan task actions that bind an officer to one post of its side's plan, or
// send it against the plan's main target:
// - the high-post sequence (126 queue for a number, 127 queue again, 128 use the post),
//   which works on a kind-5 assignment named by the key in target slot 2;
// - slot manning (130 find a slot, 131 man it holding button 18 until it closes);
// - assignments (132 find a closed kind-3 slot, 133 take it, 134 deliver to a kind-5
//   assignment);
// - the rally cycle (138 rally, then 139 reach the plan's stage object and act on it,
//   140 fall back, alternating) and the aim actions (142, 144: button 14 held at a plan
//   point until the motion allows the shot).
//
// A side-plan key: bits 0-7 the index, 8-15 the kind (above 5: the side's kind-4 slot),
// 16-31 the side. 126-128 take the side from the key, 131, 133 and 134 from the
// officer's plan side. A key whose side is 3 or more, or whose index lies past its
// kind's posts, names nothing and the action finishes.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// True (the high-post task is abandoned) when the key is none or not of kind 5, when
// the assignment it names is not both in use and open, or when an active linked
// officer stands less than 500 away. No linked officer keeps the task.
bool IsHighPostTaskOver(S_OFFICER_AI& officer);

void ExecutePlanPostQueue(S_OFFICER_AI& officer);       // 126
void ExecutePlanPostQueue2(S_OFFICER_AI& officer);      // 127
void ExecutePlanPostUse(S_OFFICER_AI& officer);         // 128
void ExecutePlanFindSlot(S_OFFICER_AI& officer);        // 130
void ExecutePlanManSlot(S_OFFICER_AI& officer);         // 131
void ExecutePlanFindAssignment(S_OFFICER_AI& officer);  // 132
void ExecutePlanTakeAssignment(S_OFFICER_AI& officer);  // 133
void ExecutePlanDeliver(S_OFFICER_AI& officer);         // 134
void ExecutePlanRally(S_OFFICER_AI& officer);           // 138
void ExecutePlanObjectReach(S_OFFICER_AI& officer);     // 139
void ExecutePlanFallBack(S_OFFICER_AI& officer);        // 140
void ExecutePlanAimPoint(S_OFFICER_AI& officer);        // 142
void ExecutePlanAimPoint2(S_OFFICER_AI& officer);       // 144
