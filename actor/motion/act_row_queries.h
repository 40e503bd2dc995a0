// Small questions about an actor's motion and attack rows, and the power mode that
// scales its attack. The actor, combat and AI code ask them; they hold no state.
// Motion numbers outside the unit data's rows (negative, 512 and up) test false.
#pragma once

#include <cstdint>

class CActData;

// Whether the row of motion n (any motion, not only the current one) has any bit of
// mask A in its first flag word or any bit of mask B in its second.
bool TestMotionRowFlags(const CActData* pActor, int32_t nMotion, uint32_t dwMaskA, uint32_t dwMaskB);
// Whether the current motion is an attack motion (320-511) whose attack row has any
// bit of mask A in its first flag word or any bit of mask B in its second.
bool TestAttackRecordFlags(const CActData* pActor, uint32_t dwMaskA, uint32_t dwMaskB);
// Attack flags 6 and 13 of the current motion.
bool IsAttackFlag6Set(const CActData* pActor);
bool IsAttackFlag13Set(const CActData* pActor);
// Whether the queued next motion's row has row flag 21, or else the pending (second
// queue) motion's row.
bool HasNextMotionFlag21(const CActData* pActor);

// The actor of an officer id (0-149) in the active actor manager's world: the player's
// actor when it carries that officer number, else the officer slot. Null outside
// 0-149 or without a world. Whether the actor is in play is not asked.
CActData* FindOfficerActor(int32_t nOfficer);

// The power mode by which the actor's attack power is scaled (0 normal, 1-4 raised).
// The setter does nothing for an officer id without an actor; the getter answers 0
// there and the test false.
void SetActorPowerMode(int32_t nOfficer, uint8_t byMode);
uint8_t GetActorPowerMode(int32_t nOfficer);
bool IsActorPowerMode(int32_t nOfficer, int32_t nMode);
