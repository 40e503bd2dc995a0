// Small questions the officer action AI keeps asking about an officer: which motion
// its actor plays, whether that motion or its attack row carries a flag, whether the
// officer rides or is stunned, what kind of unit it is and what that kind means for
// its reach and aim, and a few tests of its action record.
//
// Nothing is cached: every call looks the actor up by the officer id (FindOfficerActor)
// and reads the unit kind afresh from the unit type of the officer's entry in the
// battle state. The queries change nothing, except that PassesLifeAndTimeDraw may take
// one draw of the game random generator.
//
// An officer whose actor cannot be found (an id outside 0-149, no actor manager)
// answers false and the neutral value; one whose unit type cannot be read (no battle,
// no unit type) counts as a kind outside every named kind range. A motion number
// outside the unit data's rows has no row flag.
#pragma once

#include <cstdint>

#include "engine/system/math_values.h"

struct S_OFFICER_AI;

// The pitch limit that means "no limit"; callers compare against exactly this value.
inline constexpr float kNoAimPitchLimit = zeb2::kTwoPi;

// --- motion and attack tests on an officer's actor -----------------------------------------
// Attack flags 6 and 13 of the current motion, by officer id.
bool IsOfficerAttackFlag6Set(int32_t nOfficer);
bool IsOfficerAttackFlag13Set(int32_t nOfficer);
// Attack flag 4 of the current motion; flag 4, 6 or 13.
bool IsAttackFlag4Set(const S_OFFICER_AI* pOfficer);
bool IsAttackFlag4Or6Or13Set(const S_OFFICER_AI* pOfficer);
// Row flag n of the current motion.
bool IsMotionFlag0Set(const S_OFFICER_AI* pOfficer);
bool IsMotionFlag9Set(const S_OFFICER_AI* pOfficer);
bool IsMotionFlag13Set(const S_OFFICER_AI* pOfficer);
bool IsMotionFlag14Set(const S_OFFICER_AI* pOfficer);
bool IsMotionFlag22Set(const S_OFFICER_AI* pOfficer);
bool IsMotionFlag23Set(const S_OFFICER_AI* pOfficer);
bool IsMotionFlag40Set(const S_OFFICER_AI* pOfficer);
// Row flag 2 while the actor is not dazed (actor flag 23 clear).
bool IsMotionFlag2Active(const S_OFFICER_AI* pOfficer);
// Row flag 11 after at least 120 frames in motion 5.
bool IsHoldingMotionFlag11(const S_OFFICER_AI* pOfficer);
// The current motion is one of the named motions.
bool IsInMotion12(const S_OFFICER_AI* pOfficer);
bool IsInMotion22Or23(const S_OFFICER_AI* pOfficer);
bool IsInMotion0Or68(const S_OFFICER_AI* pOfficer);
bool IsInMotion0Or56To58(const S_OFFICER_AI* pOfficer);
bool IsInMotion364To372(const S_OFFICER_AI* pOfficer);
// Motion 157 or 158 for a unit kind other than 23 and 26.
bool IsInMotion157Or158(const S_OFFICER_AI* pOfficer);
// Motions 0, 31, 44, 68, 86, 91; for kinds other than 23 and 26 also 158 and 178.
bool IsInIdleMotion(const S_OFFICER_AI* pOfficer);
// Kinds 23 and 26: motion 144 only. Others: motions 5, 6, 36, 69, 70, 163, or riding
// a horse (the actor's horse pointer set) whose current motion is 36.
bool IsInRecoveryMotion(const S_OFFICER_AI* pOfficer);
// A fighter kind in the named motions.
bool IsFighterInMotion340To347(const S_OFFICER_AI* pOfficer);
bool IsFighterInMotion348(const S_OFFICER_AI* pOfficer);
bool IsFighterInMotion416To418(const S_OFFICER_AI* pOfficer);
// A fighter kind in the charge motion of its charge level as the damage counts it
// (341, 343, 345, 347 for levels 0-3).
bool IsFighterInChargedMotion(const S_OFFICER_AI* pOfficer);
// Fighters: motion 339 or 419; kind 27: 419; other foot kinds: 322, 325, 327, 329, 330.
bool IsInFinishMotion(const S_OFFICER_AI* pOfficer);
// Row flag 18 of the current motion, or motion 64-67.
bool IsRiding(const S_OFFICER_AI* pOfficer);
// Row flag 17 of the current motion; or riding a horse whose current motion has row
// flag 17 in the horse's own unit data. Without a horse pointer only the officer's
// own motion answers.
bool IsStunned(const S_OFFICER_AI* pOfficer);
// Any of the actor's three status countdowns (frenzy, slow, mark) runs.
bool HasStatusTimer(const S_OFFICER_AI* pOfficer);
// The current motion's attack hit count is at least n.
bool HasHitCountAtLeast(const S_OFFICER_AI* pOfficer, int32_t nCount);

// --- unit-kind predicates -------------------------------------------------------------------
bool IsFighterKind(const S_OFFICER_AI* pOfficer);          // 6-21
bool IsCloseCombatKind(const S_OFFICER_AI* pOfficer);      // 6-21, 27
bool IsKind9To21(const S_OFFICER_AI* pOfficer);            // 9-21
bool IsOtherFootKind(const S_OFFICER_AI* pOfficer);        // outside 6-21, not 23, 26, 27
bool IsRangedKind(const S_OFFICER_AI* pOfficer);           // 3, 4, 22, 24, 25, 32, 33
bool IsFixedAimKind(const S_OFFICER_AI* pOfficer);         // 22, 24, 25
bool IsNotKind22To28Or33(const S_OFFICER_AI* pOfficer);    // outside 22-28 and 33
// The same for an active officer; an inactive one is false without the kind read.
bool IsActiveNotKind22To28Or33(const S_OFFICER_AI* pOfficer);
// Kinds 5, 22-31, 33; any other kind when riding.
bool IsSpecialKindOrRiding(const S_OFFICER_AI* pOfficer);

// --- kind values ----------------------------------------------------------------------------
// The distance at which one stops short of the officer: 100 while riding, else 400 for
// kinds 22-26 and 50 for the rest.
float GetStopDistance(const S_OFFICER_AI* pOfficer);
// Upward aim limit: 0.4712389 rad for kinds 3, 4, 24, 25, 32; kNoAimPitchLimit else.
float GetMaxAimPitch(const S_OFFICER_AI* pOfficer);
// Downward aim limit: -pi/4 for kinds 3, 4, 24, 25; kNoAimPitchLimit else.
float GetMinAimPitch(const S_OFFICER_AI* pOfficer);
// The nearest a ranged officer shoots: 2000 for kind 22; -1 (none) for the rest.
float GetMinRangedDistance(const S_OFFICER_AI* pOfficer);

// --- action-record predicates ---------------------------------------------------------------
// Active, and group class 4 or 5, or 2 in action 131, or 3 in action 134.
bool IsGroupClassBusy(const S_OFFICER_AI* pOfficer);
// Active, group class 0, not a close-combat kind, not riding, not of a player's unit.
bool IsUngroupedSupportOfficer(const S_OFFICER_AI* pOfficer);
// Byte 9 of the job row of the officer's unit is not 0.
bool IsJobByte9Set(const S_OFFICER_AI* pOfficer);
// The officer's area node exists and has status 3 or 4.
bool IsInStatus3Or4Area(const S_OFFICER_AI* pOfficer);
// The officer is linked to an opponent whose record is active.
bool IsLinkedActive(const S_OFFICER_AI* pOfficer);
// Whether a hurt officer that has waited long enough may act: at a life ratio of at
// most 0.25, after 15 seconds; at most 0.5, after 30 seconds and a draw of 50 or more
// (of 100); above, after 30 seconds and a draw of 75 or more. The generator is drawn
// only on the paths that reach the draw.
bool PassesLifeAndTimeDraw(const S_OFFICER_AI* pOfficer);
