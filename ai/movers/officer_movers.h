// How an officer's execution handler moves it, once per think: walk toward a point,
// toward its linked opponent or along a heading, turn toward a heading, or advance with
// its guard up. A mover asks the waypoint chain for the next waypoint, decides whether
// the officer has arrived, turns it in place when the way ahead is blocked or the
// heading too far off, and otherwise writes the walking buttons (button 2 with the
// heading as facing wish on foot, button 4 while riding). The steering search bends a
// straight run round obstacles.
//
// Every mover works on the officer record its action group is stepping. Headings follow
// atan2(dx, dz); wrapped differences lie in (-pi, pi]. Distances are horizontal.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// Heading off by more than this: turn in place before walking.
inline constexpr float kMoverTurnLimit = 0.78539816f;  // pi / 4
inline constexpr float kMoverFineTurnLimit = 0.39269908f;  // pi / 8

// False once the officer stands in the target area within the stop distance of the
// target; true while it is on its way, whatever it did this think. Unit kinds 23 and
// 26 move with MoveTowardPositionAlt.
bool MoveTowardPosition(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                        float fStopDistance);
// False, writing nothing, without a linked officer; else MoveTowardPosition toward it.
bool MoveTowardLinked(S_OFFICER_AI* pOfficer, float fStopDistance);
// MoveTowardPosition with the guard up: the officer walks holding button 2, guards when
// blocked and when its waypoint lies within 120 in its own cell; no random turn.
bool MoveTowardPositionGuarded(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                               float fStopDistance);
// One walking step along the heading.
void WalkTowardHeading(S_OFFICER_AI* pOfficer, float fHeading);
// False within 500 of a target in the officer's own area; else turns it (no button)
// toward the follow chain's next waypoint and answers true.
bool FaceTowardPositionWide(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea);
// The mover of unit kinds 23 and 26, which only turn toward their waypoint.
bool MoveTowardPositionAlt(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                           float fStopDistance);
// Turning of unit kinds 23 and 26: beyond pi/8 outside an idle motion the officer waits
// for its motion to end; otherwise it faces h (B18 also presses button 18).
void TurnTowardHeading(S_OFFICER_AI* pOfficer, float fHeading);
void TurnTowardHeadingB18(S_OFFICER_AI* pOfficer, float fHeading);
// Faces h with the guard held, unless h lies beyond pi/8 of the back direction while a
// non-idle motion plays (then it waits).
void TurnOrGuard(S_OFFICER_AI* pOfficer, float fHeading);
// Turns in place toward h when h is more than the limit off the facing; answers that.
bool TurnIfAngleAbove(S_OFFICER_AI* pOfficer, float fLimit, float fHeading);
// TurnIfAngleAbove toward the linked officer; false without one.
bool TurnTowardLinked(S_OFFICER_AI* pOfficer, float fLimit);
// One draw: on 20 of 100 a heading more than pi/4 off turns the officer in place.
bool TryRandomTurn(S_OFFICER_AI* pOfficer, float fHeading);
// Stops the officer: units told to stand (unit-AI bit 12) hold button 15.
void StopOfficerMove(S_OFFICER_AI* pOfficer);
// The heading to walk: h when the probe point ahead is open, else the first of seven
// quarter turns in the officer's side's sense that is open, else a random heading;
// a searched heading sets flag bit 5.
float SteerAroundObstacles(S_OFFICER_AI* pOfficer, float fHeading);
