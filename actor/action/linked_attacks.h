// Linked attacks: an attack that seizes its target and plays a paired animation, the
// attacker one motion and the victim the matching motion from the attacker's unit data.
// A link is two actors that are each other's parent, the attacker with actor flag 4,
// the victim with flag 5 (both with flag 6 for the variant link). Also the end of a
// player's weapon clash.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;
struct S_CLASH_RECORD;

// The arcs in front of the attacker in which a victim can be seized.
inline constexpr float kLinkFollowUpArc = 1.0471975803375244f;  // 60 degrees
inline constexpr float kLinkThrowArc = 3.14159265358979f;

// A grab's follow-up (its attack motion hit): links the victim with the attacker's
// current motion + 1. False when the victim cannot be linked.
bool TryLinkFollowUp(CActData* pAttacker, CActData* pVictim);
// A wolf's pin: links the victim with motion 330 and clears its struggle count.
bool TryLinkThrow(CActData* pAttacker, CActData* pVictim);
// Bearing from the attacker to the victim and its offset from the attacker's yaw, both
// in (-pi, pi]; true when the victim lies within the arc (|offset| <= arc / 2).
bool TestLinkBearing(const CActData* pAttacker, const CActData* pVictim, float fArc, float* pfBearing,
                     float* pfOffset);
// Whether a stage object or wall lies on the straight line between the two positions
// (the actor's move test with no radius).
bool IsLineBlocked(CActData* pActor, const S_VECTOR4& vFrom, const S_VECTOR4& vTo);
// Links the two: both at the attacker's position facing each other along the bearing,
// partners with their flags, the attacker in motion m and the victim in the link
// motion of m's attack row, changed at once (bImmediate) or queued to start now.
void StartLinkedMotions(CActData* pAttacker, CActData* pVictim, int16_t nMotion, float fBearing, bool bImmediate);
// Ends the actor's link: the actor goes down (278) when its life is below 1, else to
// neutral when asked; the partner goes down or to neutral. Both then carry no link
// flags and no partner. Nothing unless the actor has a partner and both carry a link
// flag.
void ReleaseLink(CActData* pActor, bool bToNeutral);
// Ends the clash the actor (in the clash motion 416) fights with its partner: the
// player's clash record is released, both going to neutral or recoiling.
void EndClash(CActData* pActor, bool bToNeutral);
// The clash release: the player and its opponent (while active) queue motion 124 (0
// with bToNeutral) at their current frames, and the record is cleared.
void ReleaseClash(S_CLASH_RECORD* pRecord, CActData* pPlayer, bool bToNeutral);
