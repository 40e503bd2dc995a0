// What the base AI rows do with their bases' four gates: keep the soldiers working on a
// broken gate and turn their work into repair progress, mark the gates hostile troops
// close in on (the base task opens and closes gates from these marks), answer the unit
// and officer AI's questions about gates, and open a gate for a troop that walks
// through it into or out of a base not hostile to it.
//
// A gate entry names its base and gate; the gate's fields are the base's post of that
// number (state 0 no gate, 1 closed, 2 open, 3 broken; its word is the gate command,
// 4 asking the gate to open) and its stage object is the post's object. A base's
// capture state is S_BASE::m_dwKind, its effect side m_dwSide2 and the effect's seconds
// left m_Gauge2.m_dwValue. The world's records are handed in as spans indexed like the
// battle state's troops, units and officers.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/officer_ai_record.h"
#include "ai/world/ai_records.h"

// A worker claim or a gate found: base * 256 + gate; none.
inline constexpr int32_t kNoGateClaim = -1;
// FindGateByNode's none.
inline constexpr uint32_t kNoBaseGate = kBaseGateCount;
// The gate command that asks a gate to open.
inline constexpr uint32_t kGateCommandOpen = 4;

// The records a row's frame step reads: the world's troop, unit and officer AI records
// and its frame counter.
struct S_BASE_AI_STEP {
  std::span<const S_TROOP_AI> troopAi;
  std::span<const S_UNIT_AI> unitAi;
  std::span<const S_OFFICER_AI> officerAi;
  uint32_t dwFrame = 0;
};

// Every frame, for each entry of an active row before the row's own step: a broken gate
// whose stage object is busy keeps its workers (refreshed; a player within 3000 of the
// gate counts as near) and gains the working count (at most 100) on its progress on
// the gate's frame slot, frame mod 60 = gate mod 60; once the object is no longer busy
// the entry turns idle and its workers are cleared.
void UpdateBaseAiGate(S_BASE_GATE_AI* pEntry, const S_BASE_AI_STEP& step);
// On the row's frame (frame mod 24 = base mod 24), for a base with an owner: the gates
// threatened by troops hostile to the owner. A troop in the base's node threatens every
// gate; a troop whose node is within 1500 of the base's threatens each gate it reaches
// by route no farther than the base's node and stands within 8000 of. The scan stops
// once every gate is threatened.
void UpdateBaseAiRow(S_BASE_AI* pRow, const S_BASE_AI_STEP& step);

// A place among the workers of the first entry under repair (active, idle 0) that
// takes the soldier: base * 256 + gate, or -1.
int32_t ClaimGateWorker(S_BASE_AI* pRow, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// The first worker of an entry under repair with this unit and member takes the
// officer: base * 256 + gate, or -1.
int32_t RefreshGateWorker(S_BASE_AI* pRow, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// n off the gate object's value; the stage breaks the gate when nothing would be left.
void DamageBaseGate(const S_BASE_GATE_AI& entry, int32_t nAmount);
// The entry is active, its gate is closed and its stage object is not busy.
bool IsBaseGateIdleClosed(const S_BASE_GATE_AI& entry);
// The gate's position; (0, 0, 0, 1) for an entry of no base.
void GetBaseGatePosition(const S_BASE_GATE_AI& entry, float (&vOut)[4]);
// Flank point k (mod 4) beside the gate, in the gate's frame, kept on the map, and the
// facing across the gate toward it.
void GetBaseGateFlankPosition(const S_BASE_GATE_AI& entry, uint32_t dwFlank, float (&vPoint)[4], float* pfFacing);
// The first gate of the row's base with a gate state whose gate node is the node; 4
// when none.
uint32_t FindGateByNode(const S_BASE_AI& row, uint32_t dwNode);
// The base has an owner that the side does not fight.
bool IsBaseFriendlyToSide(const S_BASE_AI& row, uint32_t dwSide);
// Every gate of the base has its threatened bit (true for a base without gates).
bool AreAllGatesThreatened(const S_BASE_AI& row);
void ThreatenAllGates(S_BASE_AI* pRow);
// A base in play carries the effect of a side that fights s with more than 58 seconds
// left.
bool IsFreshHostileEffectOnBase(const S_BASE_AI& row, uint32_t dwSide);
// The base whose garrison troop (60 + b) officer record i belongs to; 20 otherwise.
uint32_t GetOfficerGarrisonBase(std::span<const S_OFFICER_AI> officerAi, uint32_t dwOfficer);
// A troop t of side s steps from node a into node b: when one of them is a base's node
// and the other the node of one of its gates, and the base is not hostile to s, the
// gate command becomes 4 (open), unless a garrison troop crosses at its own base, the
// gate's object is busy, or the player nearest the gate is of a side the base is not
// friendly to and stands within 4000 of it. Without players the player test is
// skipped.
void OnTroopCrossesArea(std::span<const S_BASE_AI> rows, uint32_t dwNodeA, uint32_t dwNodeB, uint32_t dwTroop,
                        uint32_t dwSide);
