// How the horse AI moves a horse nobody rides, through the same channel as an officer:
// the button set (nothing, button 4 or button 5, each pressed and held) and the facing
// wish of its record. Stopping, facing, walking along a heading, moving or running to
// a point over the battlefield's areas through the horse's waypoint chain, steering
// round obstacles, and warping out of the players' sight.
//
// The horse's area is never stored: each operation takes it from the position.
#pragma once

#include <cstdint>

class CHorseActions;
struct S_HORSE_AI;

// Horse action in which a horse only turns (it is being freed from where it stuck).
inline constexpr int32_t kHorseActUnstick = 14;

// The gait writes.
void StopHorse(CHorseActions* pContext);
void FaceHorse(CHorseActions* pContext, float fHeading);
void WalkHorseToward(CHorseActions* pContext, float fHeading);
// One draw: on 10 of 100 a heading more than pi/4 off stops the horse to turn in place.
bool TurnHorseIfNeeded(CHorseActions* pContext, float fHeading);
bool TurnHorseIfAngleAbove(CHorseActions* pContext, float fHeading, float fLimit);
void WalkHorseOnHeading(CHorseActions* pContext, float fHeading);
// False once arrived (in the target area within the arrival distance), nothing written;
// true while on the way. RunHorseTo runs on button 5, without random turn or look-ahead.
bool MoveHorseTo(CHorseActions* pContext, const float (&vTarget)[4], uint32_t dwTargetArea, float fArrival);
bool RunHorseTo(CHorseActions* pContext, const float (&vTarget)[4], uint32_t dwTargetArea, float fArrival);
// Asks the horse pass to move the horse to the point (on the floor there): refused for a
// horse in a split area cell, and when a player's officer is nearer than the minimum to
// the horse or to the point.
bool WarpHorseTo(CHorseActions* pContext, const float (&vPoint)[4], float fMinimum);
// The horse's waypoint chain: the officers' chain with the horse's settings.
bool ChooseHorseWaypoint(CHorseActions* pContext, float (&vOut)[4], uint32_t* pdwArea, const float (&vTarget)[4],
                         uint32_t dwTargetArea);
// The officers' steering with a probe of 300 and the sense of the pool index; sets no flag.
float SteerHorseAround(CHorseActions* pContext, float fHeading);
