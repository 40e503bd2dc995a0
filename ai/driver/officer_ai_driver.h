// The officer action machine: the start and stop of an officer's action record, its
// per-frame refreshes, and the driver that steps all 150 records each battle frame,
// lets each one think on its schedule, dispatches its action by id and hands its
// buttons and facing wish to its actor.
#pragma once

#include <cstdint>

class CAttackPartyTable;
struct S_OFFICER_AI;

// Activates the record of an officer placed on the field as a member of unit
// dwUnitIndex. A unit index of 300 or more leaves the record inactive (with a
// diagnostic).
void StartOfficerAi(S_OFFICER_AI* pRecord, uint32_t dwUnitIndex);
// Deactivates the record of an officer taken off the field: a pending side-plan delivery
// close to its point counts as delivered, the hash node is unlinked and the record
// returns to its start state.
void StopOfficerAi(S_OFFICER_AI* pRecord);
// Copies the actor's position (each component clamped to 0..95999) and facing, and the
// area node under it.
void RefreshOfficerAiPosition(S_OFFICER_AI* pRecord);
// The movement check of every 30 frames: marks the officer standing (bit 18) when it
// moved less than its limit since the last check while a facing was watched.
void CheckOfficerAiMovement(S_OFFICER_AI* pRecord);
// The between-think decay of the pad commands: the facing wish lasts while bit 9 is set,
// the held buttons while bit 10 is set; presses last one frame.
void ReleaseHolds(S_OFFICER_AI* pRecord);

// One record's frame (skips an inactive record).
void StepOfficer(CAttackPartyTable& table, S_OFFICER_AI& record);
// The current record's decision: the next action id (the current id when it lies
// outside 0..144, or when the decision names an id outside it).
int32_t DecideAction(CAttackPartyTable& table);
// Enters action nId afresh unless it is the current one and not done.
void SetAction(CAttackPartyTable& table, int32_t nId);
// Runs the current record's execution handler (nothing for ids outside 0..144).
void ExecuteAction(CAttackPartyTable& table, int32_t nId);
// Reloads the current record's think timer after a think.
void SetThinkTimer(CAttackPartyTable& table);
// Hands the current record's facing wish and buttons to its actor and puts the actor on
// its spot when bit 26 asks for it.
void ApplyToActor(CAttackPartyTable& table);
// Once every 120 frames: is some computer officer in its special attack or powered up.
void UpdateSpecialFlag(CAttackPartyTable& table);
