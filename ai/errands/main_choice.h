// Action 0, the idle officer: its decision is the main choice, which names the action an
// officer with nothing to do takes up next; its execution keeps the officer still or
// turned toward its target officer. Beside it the shared abandon tests of the spot and
// post errands and the follow-up chooser of the settle pause, which all send officers
// back through this choice.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// The decision and execution of action 0.
int32_t DecideIdle(S_OFFICER_AI& officer);
void ExecuteIdle(S_OFFICER_AI& officer);

// The main choice's tests.
// The leader is off its unit's second point (other area or above 500); a member is not
// within reach (1000, same or linked area) of its member point.
bool IsAwayFromUnitPlace(S_OFFICER_AI& officer);
// The officer owns a horse, is on foot, and the horse has no rider and is not busy
// (its record's bit 10 clear).
bool CanFetchOwnHorse(S_OFFICER_AI& officer);
// Role 11 and the officer's troop leads a side plan.
bool IsSidePlanTroopRole11(S_OFFICER_AI& officer);

// Abandon tests: true sends the errand back to idle.
bool IsHighSpotTaskOver(S_OFFICER_AI& officer);        // 18-20: the high stage-action spot
bool IsLinkedHighSpotTaskOver(S_OFFICER_AI& officer);  // 21-23: the spot under the opponent
bool IsAreaSpotTaskOver(S_OFFICER_AI& officer);        // 24-26: the water-area spot
bool IsHorseTaskOver(S_OFFICER_AI& officer);           // 28: going to the post

// What follows a finished settle pause: a side-plan task, a parameter-set-B action, an
// opponent action by role, or 0.
int32_t ChooseAfterAction42(S_OFFICER_AI& officer);
