// The operations on the officer action AI's shared block that the battle AI defines:
// the twelve attack parties (officers that gather on a line in front of a target
// officer and strike together), the battle-wide stand-off (soldiers of two sides kept
// around two officers that met at a quiet area node, as a ring or as two lines) and the
// spread points around it.
//
// Officers are named by their officer AI index (0-149, 150 none); an index of 150 or
// more names nobody and is never used to index the records. An officer's side and unit
// type are those of its officer entry in the battle state (the entry with the record's
// id); without a battle state an officer has no side (3) and no unit type.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/attack_party_table.h"

class CNavigationMap;
struct S_OFFICER_AI;

// The sound effect of a stand-off in progress, played three times after its start.
inline constexpr uint32_t kStandoffSoundEffect = 285;
// Frames between the end of a stand-off (its header reset) and the next start.
inline constexpr uint32_t kStandoffRestFrames = 7200;
// Frames a finished stand-off winds down before the header goes idle.
inline constexpr uint32_t kStandoffWindDownFrames = 240;
// Frames of a claimed cooldown.
inline constexpr uint8_t kStandoffCooldownFrames = 180;
// Hold values that UpdateLineStandoffHolds gives officers of parameter set B.
inline constexpr int32_t kStandoffHold = 600;
inline constexpr int32_t kStandoffNoHold = -1;

// ---- Attack parties ------------------------------------------------------------------------

// The party's frame: timer + 1, members whose records went inactive leave their slot
// (the count stays), then the party closes or is dissolved by its ready marks and timer.
void UpdateAttackParty(S_ATTACK_PARTY* pParty, std::span<const S_OFFICER_AI> officers);
// Officer a asks to join (or open) the party against target t; a joining officer must be
// of the party's side, aim at its target and stand within fMaxDistance of its position.
// An empty party opens at most once per 60 frames, by a draw on a's level.
bool JoinAttackParty(S_ATTACK_PARTY* pParty, const S_OFFICER_AI& a, const S_OFFICER_AI& t, float fMaxDistance);
// Every slot holding the officer is emptied (the count lowered once for each, not below 0).
void LeaveAttackParty(S_ATTACK_PARTY* pParty, uint32_t dwOfficer);
void SetAttackPartyMemberReady(S_ATTACK_PARTY* pParty, uint32_t dwOfficer);
// The ready mark of the officer's first slot; false when it holds none.
bool IsAttackPartyMemberReady(const S_ATTACK_PARTY& party, uint32_t dwOfficer);
// The offset (w 0) of the officer's place on the party line, turned by the party angle;
// slot 0's place when it holds none.
void GetAttackPartySlotOffset(const S_ATTACK_PARTY& party, uint32_t dwOfficer, float (&vOut)[4]);

// ---- Stand-offs ----------------------------------------------------------------------------

// Officer a meets hostile officer b: the header starts a ring (line) stand-off around b
// when it has rested long enough, b stands in a quiet, clear area node and the soldiers
// there form a ring (lines). False, the header unchanged, otherwise.
bool StartRingStandoff(S_STANDOFF_HEADER* pHeader, const S_OFFICER_AI& a, const S_OFFICER_AI& b,
                       std::span<const S_OFFICER_AI> officers, const CNavigationMap& map, uint32_t dwFrame);
bool StartLineStandoff(S_STANDOFF_HEADER* pHeader, const S_OFFICER_AI& a, const S_OFFICER_AI& b,
                       std::span<const S_OFFICER_AI> officers, const CNavigationMap& map, uint32_t dwFrame);
// The formation tests over the active records at node n (soldiers) or near the position
// (officers), from side s's point of view.
bool IsRingStandoffFormed(std::span<const S_OFFICER_AI> officers, uint32_t dwNode, const float (&vPos)[4],
                          uint32_t dwMinFriends, uint32_t dwSide);
bool IsLineStandoffFormed(std::span<const S_OFFICER_AI> officers, uint32_t dwNode, const float (&vPos)[4],
                          uint32_t dwSide);
// Whether a running stand-off is over (checked once a second).
bool IsRingStandoffOver(const S_STANDOFF_HEADER& header, std::span<S_OFFICER_AI> officers, uint32_t dwFrame);
bool IsLineStandoffOver(const S_STANDOFF_HEADER& header, std::span<S_OFFICER_AI> officers, uint32_t dwFrame);
// The once-a-second steps of a running stand-off: finished when it is over; a line
// stand-off also hands out holds and counts the seconds the nearest player stays away.
void StepRingStandoff(S_STANDOFF_HEADER* pHeader, std::span<S_OFFICER_AI> officers, uint32_t dwFrame);
void StepLineStandoff(S_STANDOFF_HEADER* pHeader, std::span<S_OFFICER_AI> officers, uint32_t dwFrame);
// The officers of parameter set B (active, role 1) hold (600) or let go (-1): near the
// stand-off, one officer hostile to the nearest player holds, and of the others those of
// a player's unit hold and one more while that player is far.
void UpdateLineStandoffHolds(const S_STANDOFF_HEADER& header, std::span<S_OFFICER_AI> officers);
// The header's cooldown claimed (180 frames); false when the header is idle or the
// cooldown runs.
bool ClaimStandoffCooldown(S_STANDOFF_HEADER* pHeader);
// Place id of a unit of the side on a circle of the radius around the stand-off: in a
// ring 36 places 10 degrees apart; in a line 15 places facing the stand-off's hostile
// side, or opposite them for its own side. Clamped to the map. False when idle.
bool GetSpreadPositionAroundPoint(float (&vOut)[4], const S_STANDOFF_HEADER& header, uint32_t dwSide, float fRadius,
                                  uint32_t dwId);
