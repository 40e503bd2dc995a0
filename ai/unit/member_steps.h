// Unit-level operations that the troop logic shares: the two member steps the group
// AI runs once a second (a unit without its leader hands its fighters to a troop mate;
// fighters move down into the lowest free slots of their kind), the per-frame copy of
// each troop's leader place into the troop, the placement of new troop and garrison
// members, revival, removal, the event script's percentage damage, and the two
// end-of-unit operations every defeat passes through. Also the restart of a troop's
// AI with its members' unit AI.
//
// Units are named by index (300 = none); an index out of range does nothing. Main
// thread only, inside the battle frame.
#pragma once

#include <cstdint>

struct S_TROOP_AI;

inline constexpr uint32_t kHandOverDistance = 3000;
inline constexpr uint32_t kDamageValueFloor = 500;

// A member's form: its unit type and job id.
struct S_MEMBER_FORM {
  uint32_t m_dwUnitType;
  uint32_t m_dwJob;
};

// --- member steps -----------------------------------------------------------------

// A unit without its leader hands its fighters to a troop mate (or, as the troop's last
// respawn, to its template unit), then leaves the fight when it is left empty.
void HandOverUnitFighters(uint32_t dwUnit);
// Moves one fighter down into the lowest free slot of the same kind.
void CompactFighterSlots(uint32_t dwUnit);
// Every embodied fighter of source S that has a free slot of its kind in D moves to D;
// the leader first, when it is embodied.
void MoveEmbodiedFighters(uint32_t dwDest, uint32_t dwSource);
// One embodied fighter (officer entry) from slot i of S to slot j of D.
void MoveEmbodiedFighter(uint32_t dwSource, uint32_t dwEntry, uint32_t dwDest, uint32_t dwDestSlot,
                         uint32_t dwSourceSlot);
// S's abstract leader and as many abstract soldiers as D has room for move to D,
// with their share of the soldier pools.
void TransferAbstractFighters(uint32_t dwSource, uint32_t dwDest);

// --- per frame -----------------------------------------------------------------------

// Every troop with a side and not finished takes its leader's position and heading.
void TrackTroopLeaders();

// --- placement and repair --------------------------------------------------------------

// Unit u becomes member m of troop t with the form's unit type and job, standing at
// its formation point around the origin (the origin itself when that point lies in no
// node linked from node n).
void SpawnTroopMember(uint32_t dwUnit, uint32_t dwTroop, uint32_t dwMember, const S_MEMBER_FORM& form,
                      const float (&vOrigin)[4], uint32_t dwNode);
// Unit u becomes garrison member m of troop t at base b: one of the three forms of the
// base slot's kind (one draw), at the given position or the slot's own.
void SpawnGarrisonMember(uint32_t dwUnit, uint32_t dwBase, uint32_t dwTroop, uint32_t dwMember,
                         const float (*pvPosition)[4], float fHeading, uint32_t dwNode);
// The area node at p when it is node r or a node r links to (flag byte 2, kind byte
// 2); 128 otherwise and for a point off the map.
uint32_t GetAreaNodeNearNode(uint32_t dwNode, const float (&vPosition)[4]);
// Back to full strength with every slot abstract; placed at the position when one is
// given; its unit AI started.
void ReviveUnit(uint32_t dwUnit, float fHeading, const float (*pvPosition)[4]);
// Defeats the leader quietly and empties the unit.
void RemoveUnitFromPlay(uint32_t dwUnit);
// The event script's damage: value down percent x 10 (not below 500), soldier pool
// down percent of its maximum (not below the capacity).
void DamageUnitByPercent(uint32_t dwUnit, uint32_t dwPercent);

// --- end of a unit -----------------------------------------------------------------------

// The unit's leader is defeated by unit dwDefeater (300 = none); unless bQuiet the
// defeat is announced. The troop hooks (siege crew count, withdrawal of a leaderless
// troop) run either way.
void MarkUnitDefeated(uint32_t dwUnit, uint32_t dwDefeater, bool bQuiet);
// A unit without soldiers alive leaves the fight; its troop finishes when every member
// has.
void RetireUnitIfEmpty(uint32_t dwUnit);

// The troop's AI record started again from the troop, and the unit AI of its first
// members (at most 10, up to the first index of 300 or more).
void RestartTroopAi(S_TROOP_AI* pRecord);

// --- calls to higher parts ---------------------------------------------------------------

// The announcements of a defeat and of a siege crew's count sit above the unit AI;
// they are registered at start-up. Unregistered, nothing is announced.
struct S_MEMBER_STEP_HOOKS {
  bool (*m_pfnAnnounceOfficerDefeat)(uint32_t dwDefeated, uint32_t dwDefeater) = nullptr;
  void (*m_pfnAnnounceSiegeCrewCount)(uint32_t dwUnit) = nullptr;
};
void SetMemberStepHooks(const S_MEMBER_STEP_HOOKS& hooks);
const S_MEMBER_STEP_HOOKS& GetMemberStepHooks();
