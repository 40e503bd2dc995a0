// The base task's gate and garrison-slot steps: keeping each gate's state, its stage
// object's motion and the area links through it in step, holding gates open for
// friendly players and for hostile officers inside, marking destroyed gates broken,
// and turning the garrison slots toward the nearest hostile base.
//
// Fields of S_BASE these steps use beyond their names: capture state m_dwKind (0 held,
// 1 captured, 2 no owner), alert flag m_byFlag, gate slot index m_dwWord2 and the two
// extra slot indices m_dwWordPair (9 = none), the candidate points m_vPosition with
// their headings in m_dwPositionWord (float bits) and their count m_dwWord3. A gate's
// hold countdown is its gate command word (S_POST::m_dwWord): the troop AI's open
// request 4 holds it open the same four seconds as a friendly player. A garrison
// slot's heading is S_POINT::m_dwWord (float bits).
//
// The gate object's placed pose is the open gate: the base manager's OpenGate (object
// motion 0 toward 2) lowers it and its CloseGate (2 back toward 0) raises it again.
// Main thread, and the battle load on the job thread while the main thread waits.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"

// Gate states of S_BASE::S_POST::m_dwState.
inline constexpr uint32_t kGateNone = 0;
inline constexpr uint32_t kGateClosed = 1;
inline constexpr uint32_t kGateOpen = 2;
inline constexpr uint32_t kGateBroken = 3;
// Seconds a gate stays held open after the last reason to hold it.
inline constexpr uint32_t kGateHoldSeconds = 4;
// How near (horizontal) a friendly player holds a gate open.
inline constexpr float kGatePlayerReach = 300.0f;

// The link from the base's node toward the area 200 ahead of the gate, and the link
// back, open (flag and kind 2) or closed (1).
void SetGateLinksOpen(uint32_t dwBase, uint32_t dwGate);
void SetGateLinksClosed(uint32_t dwBase, uint32_t dwGate);

// A closed gate whose object rests raised (state 2) and is not broken starts opening:
// links open, state 2. Nothing otherwise.
void OpenBaseGate(uint32_t dwBase, uint32_t dwGate);
// An open gate whose object rests in its placed pose (state 0) and is not broken
// starts closing: links closed, state 1. Nothing otherwise.
void CloseBaseGate(uint32_t dwBase, uint32_t dwGate);
// OpenBaseGate for every gate the base has.
void OpenAllBaseGates(uint32_t dwBase);

// Every gate that is neither absent nor broken and whose object is destroyed becomes
// broken, its links open.
void MarkBrokenGates(uint32_t dwBase);
// Each player of a side that does not fight the owner holds the first gate within
// reach of its character for four seconds; then every hold counts down one second.
void PlayerNearGatesStep(uint32_t dwBase);
// The once-a-second gate decision: every gate opens while named officers of another
// side stand inside (adwCounts, one per side) or the base was just captured;
// otherwise a gate whose hold ran out closes when the base AI wants it closed, and any
// other gate opens. Sets the alert flag.
void UpdateBaseGates(const uint32_t (&adwCounts)[kSideCount], uint32_t dwBase);
// The garrison troop is in play and in contact, or a side the owner fights is marked
// near the node of the base's census record.
bool IsGarrisonAlerted(uint32_t dwBase);

// For a held base with a gate slot: the gate slot goes 200 ahead of the gate nearest
// (by open-links route) the nearest hostile base in play, or without one, of the gate
// farthest from the owner's own gate-table node; for base kinds 0 and 2 the extra
// slots take the candidate points nearest that point, each point used once. An extra
// slot with no unused candidate left keeps its place.
void UpdateGarrisonSlots(uint32_t dwBase);
