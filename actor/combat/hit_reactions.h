// What a hit does to its target once it has been sized, guarded and applied: a guard
// motion, a flinch, a knock-back or launch, a fall from a horse, the bleeding, dizzy
// and crumple states, a down motion, or only a short pause of the motion; the knock
// direction and speeds, the speed of the reaction motion, and the vibration, spark and
// hit feedback. Trample and body-contact hits have their own short reactions.
//
// The operations act on a received attack (received_attack.h) that is being applied,
// on its target unless said otherwise; each React... operation returns true.
#pragma once

#include <cstdint>

class CActData;
class CReceivedAttack;
struct S_ATTACK_ROW;

// Height classes of a hit point and bearing classes of a hit direction.
enum : uint32_t {
  kHitHeightHigh = 0,
  kHitHeightMiddle = 1,
  kHitHeightLow = 2,
};
enum : uint32_t {
  kHitBearingFront = 0,
  kHitBearingBack = 1,
  kHitBearingSideA = 2,  // the relative direction toward the source is positive
  kHitBearingSideB = 3,
};

// --- plain-value classes and tables ----------------------------------------------------

// Low (2) up to one third of the body height above the base, middle (1) up to two
// thirds, else high (0).
uint32_t GetHitHeightClass(float fHitHeight, float fBodyHeight, float fBaseHeight);
// Four-way bearing of a hit pushing along fHitYaw against a body facing fFacingYaw: the
// direction toward the source relative to the facing, front within pi/4, back from
// 3pi/4, else 3 on the negative side and 2 on the positive one.
uint32_t GetHitBearingClass(float fHitYaw, float fFacingYaw);
// The guard motion of a height class, guard value and front (false) or back (true).
// Values above 9 use the row of 0. Each result of 365 or 371 reads and advances the
// program's one guard counter; an odd count turns 365 into 367 and 371 into 372.
int16_t ChooseGuardMotion(uint32_t dwHeightClass, uint32_t dwGuardValue, bool bBack);
// The guard counter (0 at start, never reset: neither a battle's restart nor its
// interim save carries it). The setter is for tests that resume a battle.
uint16_t GetGuardMotionCounter();
void SetGuardMotionCounter(uint16_t wCount);

// The flinch bytes of hit entry dwEntry: byte 12 (unless 0xff) the knock speed (at
// least 0), byte 13 (signed, unless 0xff) the knock rise; the knock yaw the wrapped yaw.
void ApplyFlinchParams(CActData* pTarget, const S_ATTACK_ROW* pRow, uint32_t dwEntry, float fYaw);

// --- the reaction of a received attack -------------------------------------------------

// Reaction of an attack hit (hit kind 0).
void ChooseReaction(CReceivedAttack* pAttack);
// Reactions of a trample (hit kind 1) and of a body contact (hit kind 2); the body
// contact sizes and applies its damage first and requests its feedback itself.
void ApplyTrample(CReceivedAttack* pAttack);
void ApplyBodyContact(CReceivedAttack* pAttack);
// Vibration, hit spark and the hit manager's feedback, for a player target or one whose
// model is seen in a view.
void RequestHitFeedback(CReceivedAttack* pAttack);

bool ReactDown(CReceivedAttack* pAttack);
bool ReactGuard(CReceivedAttack* pAttack);
bool ReactGuardRiding(CReceivedAttack* pAttack);
bool ReactRiding(CReceivedAttack* pAttack, bool bMustFall);
bool ReactFlinch(CReceivedAttack* pAttack);
bool ReactKnockBack(CReceivedAttack* pAttack);
bool ReactOnStageObject(CReceivedAttack* pAttack);
bool ReactBeast(CReceivedAttack* pAttack);
// A downed siege engine throws its crew off; nothing without a crew.
bool ThrowOffCrew(CReceivedAttack* pAttack);

// The bleeding, dizzy and crumple states; true when the state was entered.
bool TryBleed(CReceivedAttack* pAttack);
bool TryDizzy(CReceivedAttack* pAttack, bool bAlways, bool bImmediate);
bool TryCrumple(CReceivedAttack* pAttack, bool bAlways, bool bImmediate);
// The hit only pauses the target's motion.
bool IsHitStopOnly(CReceivedAttack* pAttack);

// Reaction motions chosen from the struck hit entry.
int16_t ChooseFlinchMotion(CReceivedAttack* pAttack);
int16_t ChooseKnockMotion(CReceivedAttack* pAttack, bool bDowned);
int16_t ChooseKnockMotionAlt(CReceivedAttack* pAttack);

// Classes of the hit against the target.
uint32_t GetHeightClass(CReceivedAttack* pAttack);
uint32_t GetBearingClass(CReceivedAttack* pAttack);
uint32_t GetFrontBackClass(CReceivedAttack* pAttack);  // 0 front, 1 back
uint32_t GetSideClass(CReceivedAttack* pAttack);       // 1 when the source lies on the negative side

// Scales the reaction motion's speed by the hit (for motions that ask for it); a motion
// without frames resets the speed.
void SetReactionSpeed(CReceivedAttack* pAttack, int16_t nMotion);
