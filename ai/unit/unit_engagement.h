// The small tests the unit AI's decisions rest on: who is a player's unit, who leads a
// troop, who fights at all, and whether a unit may engage another unit (the engagement
// rules with their three leashes).
//
// A unit is named by its S_UNIT_AI record; T is the record's troop AI (its order kind is
// the tactical kind, its state the movement state, its target troop the movement
// troop). The job row is the job.bin row of the unit's S_UNIT. Distances are x-z
// distances. Every test answers false for a null record, a record without a troop AI
// link where T is read, or without a battle. Tests that look at another troop's AI
// record, or at the world's player marks, are handed the world's tables. Whether a
// side's enemies stand in a census record is the census's IsFlaggedByHostileSide.
#pragma once

#include <cstdint>
#include <span>

struct S_AREA_PRESENCE;
struct S_TROOP_AI;
struct S_UNIT_AI;

// ---- Sides and players ------------------------------------------------------------------

// The census record's side is a side (not 3) that the side does not fight.
bool IsSideNotHostileTo(uint32_t dwSide, const S_AREA_PRESENCE& census);
// The candidate's troop side is one the unit's troop side fights.
bool IsUnitHostileTo(const S_UNIT_AI* pCandidate, const S_UNIT_AI* pUnit);
// 0 or 1 when the unit is that player's unit, else 2.
uint32_t GetPlayerSlotOfUnit(uint32_t dwUnit);
bool IsPlayerUnit(uint32_t dwUnit);
// The unit is a player's and that player's mark (the world's per-player byte) is set.
bool IsMarkedPlayerUnit(std::span<const uint8_t, 2> playerMarks, const S_UNIT_AI* pRecord);
// The side of the unit's troop; 3 when it has none.
uint32_t GetUnitTroopSide(const S_UNIT_AI* pRecord);

// ---- Unit state ---------------------------------------------------------------------------

// The member at the troop's leader position is this unit (a position past the member
// count names no unit).
bool IsTroopLeader(const S_UNIT_AI* pRecord);
// The unit's node is a node (below 128) of status 3 or 4.
bool IsUnitInStatus3Or4Node(const S_UNIT_AI* pRecord);
// The unit's area cell has a gateway entry and the cell's main node is the unit's node.
bool IsUnitInGatewayCell(const S_UNIT_AI* pRecord);
// T's flag bit 18 or 5, a side plan, or tactical kind 9.
bool UnitRoutesOverAllLinks(const S_UNIT_AI* pRecord);
// T's movement state 4 and nothing blocks the unit ahead.
bool IsTroopAdvancingFreely(const S_UNIT_AI* pRecord);
// Job byte 9 clear and T holds (tactical kind 5 or 6, or movement state 3).
bool IsUnitHoldingGround(const S_UNIT_AI* pRecord);
// The job's move speed is 0 or its byte 9 is set.
bool IsUnitImmobile(const S_UNIT_AI* pRecord);
bool IsUnitJobFlagged(const S_UNIT_AI* pRecord);
// The troop's plan-role bits are its flags2 bits 4-9. Bit 5 set and the unit leads the
// troop.
bool IsRallyTroopLeader(const S_UNIT_AI* pRecord);
bool IsTroopRoleBit9Set(const S_UNIT_AI* pRecord);
bool IsTroopRoleBit7Set(const S_UNIT_AI* pRecord);
// In the move goal's node and at most 200 from the move goal.
bool IsUnitAtMoveGoal(const S_UNIT_AI* pRecord);

// ---- Engagement ---------------------------------------------------------------------------

// Whether the unit looks for targets at all.
bool CanUnitSeekTarget(const S_UNIT_AI* pUnit);
// Whether the candidate may be anybody's target.
bool IsUnitTargetable(const S_UNIT_AI* pCandidate);
// The test shared by the two below: a targetable hostile candidate, reached by a flag-2
// link unless the job ignores adjacency, in the same embodied or abstract state.
bool CanUnitReach(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate);
// A known target, a troop member, the nearest player.
bool CanUnitEngage(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate);
// A candidate of the scan over all hostile troops (side, hostility and activity of its
// troop checked by the scan).
bool CanUnitEngageCandidate(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit,
                            const S_UNIT_AI* pCandidate);

// The leashes: the self leash 8000 for the current target, else 6000; the troop leash
// 6000 around the escorted troop (the self leash when that troop's record, from the
// world's troop AI records, is none or inactive); the post leash around the unit's
// post.
bool IsWithinSelfLeash(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate);
bool IsWithinTroopLeash(std::span<const S_TROOP_AI> troopAi, const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate);
bool IsWithinPostLeash(const S_UNIT_AI* pUnit, const S_UNIT_AI* pCandidate);
