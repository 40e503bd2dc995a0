// Building troops from set-up rows: a scenario troop at the battle's start, a base's
// garrison troop, and a troop made during the battle from one of the 16 tmparmy
// templates, with the limits on how many template troops a side may hold.
//
// A row is an S_TROOP_TEMPLATE as the table readers leave it (position in units,
// heading in degrees, level in its state word). The troop record's words that the AI
// gives a meaning are named by the accessors below; the member units are placed by the
// member placement (SpawnTroopMember, SpawnGarrisonMember).
#pragma once

#include <cstdint>

#include "battle/records/battle_records.h"
#include "battle/tables/troop_template.h"

// ---- troop and unit words the set-up and the member steps share ---------------------

// Troop flags2 bits.
enum : uint16_t {
  kTroopFlags2Dynamic = 1u << 1,         // made during the battle from a template
  kTroopFlags2Garrison = 1u << 2,        // a base's garrison troop
  kTroopFlags2Role0 = 1u << 4,           // side-plan role r is bit 4 + r (roles 0-5)
  kTroopFlags2PlanRoles = 0x3f0,         // bits 4-9
  kTroopFlags2Reserve = 1u << 10,        // the last member is the reserve for refills
  kTroopFlags2Bit11 = 1u << 11,          // no withdrawal when the leader falls
  kTroopFlags2KeepWhenEmpty = 1u << 12,  // not finished when its members retire
  kTroopFlags2Kind8 = 1u << 13,          // its unit type is of kind 8
};
// Troop flags bit 0: not placed on the field.
inline constexpr uint16_t kTroopFlagUnplaced = 1u << 0;
// Unit flag byte of a member out of action: without leader and out of action.
inline constexpr uint8_t kUnitFlagsOutOfAction = 6;

inline float& TroopHeading(S_TROOP& troop) { return troop.m_fWord10; }
inline uint32_t& TroopDisbandMode(S_TROOP& troop) { return troop.m_dwWord20; }
inline uint32_t& TroopFormation(S_TROOP& troop) { return troop.m_dwWord21; }  // 0-2; 3 none
inline uint32_t& TroopRespawnValue(S_TROOP& troop) { return troop.m_dwWord29; }
inline uint32_t& TroopRespawnMax(S_TROOP& troop) { return troop.m_dwWord30; }
inline uint8_t& TroopRespawnInPlace(S_TROOP& troop) { return troop.m_byFlag39; }
// Appearance A (0-5), B (the form block, 0-3) and C (0-17); the side defaults are
// S_BATTLE_SIDE::m_dwAttributeA, m_dwAttributeB and m_dwAppearance.
inline uint32_t& TroopAppearanceA(S_TROOP& troop) { return troop.m_dwVariant; }
inline uint32_t& TroopAppearanceB(S_TROOP& troop) { return troop.m_dwFormBlock; }
inline uint32_t& TroopAppearanceC(S_TROOP& troop) { return troop.m_dwAppearance; }

inline uint32_t& UnitMemberNumber(S_UNIT& unit) { return unit.m_dwWord5; }
inline uint32_t& UnitCapacity(S_UNIT& unit) { return unit.m_dwWord7; }
inline uint32_t& UnitSoldiersAlive(S_UNIT& unit) { return unit.m_dwWord8; }
inline uint32_t& UnitSecondValue(S_UNIT& unit) { return unit.m_dwWord13; }
inline uint32_t& UnitSecondMax(S_UNIT& unit) { return unit.m_dwWord14; }
inline uint32_t& UnitRespawnedCount(S_UNIT& unit) { return unit.m_dwWord17; }

// ---- set-up ---------------------------------------------------------------------------

// Formation kind 3 asks the set-up to choose one; area node 128 takes it from the
// troop's position.
inline constexpr uint32_t kFormationChoose = 3;

// Builds troop t of the side (at most 2) from the row: the record re-initialised and
// filled, the members taken from the free-unit ring while it has units and placed in
// formation, with bReserve one more unit as the out-of-action reserve when the member
// list has room, the anchor at the leader and the respawn counter {0, soldiers}; unless
// an interim save is resumed the troop AI record restarts with the row's campaign kind.
// Nothing for a troop of 80 or more.
void SetUpTroopFromRow(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& row, bool bReserve,
                       uint32_t dwFormation, uint32_t dwAreaNode);
// c = 1 plus one for each member entry after the first whose job row's first value is
// above 1; c mod 2.
uint32_t PickFormationForRow(const S_TROOP_TEMPLATE& row);
// Base b's garrison troop (60 + b) rebuilt at its garrison slots (pvRally null) or at
// the rally position: one member per slot before the first slot of state 6, a reserve,
// campaign kind 5.
void SetUpBaseGarrison(uint32_t dwBase, const float (*pvRally)[4], float fHeading, uint32_t dwAreaNode);
// The tactical order handed to a deployed template troop.
struct S_TEMPLATE_ORDER {
  uint32_t m_dwCampaignKind;
  uint32_t m_dwTacticalKind;
  uint32_t m_dwSpot;
  uint32_t m_dwNode;
  float m_vTarget[4];
};
// Troop t made from template n for side s at the position and heading (radians), as a
// dynamic troop; templates 1, 12 and 13 take a reserve, template 13 formation 2. The
// caller got t from AllocateTemplateTroop.
void DeployTemplateTroop(uint32_t dwTemplate, uint32_t dwTroop, uint32_t dwSide, const float (&vPosition)[4],
                         float fHeading, const S_TEMPLATE_ORDER& order, uint32_t dwAreaNode);
// A spare troop for template n of side s; 80 when CanSpawnTemplateTroop refuses.
uint32_t AllocateTemplateTroop(uint32_t dwTemplate, uint32_t dwSide);
// A spare troop is left, the side holds fewer than 6 plain dynamic troops (side-plan
// troops do not count) and the free-unit ring holds the members.
bool CanSpawnTemplateTroop(uint32_t dwSide, uint32_t dwMemberCount);
// Member entries of the row before the first unit type -1 (at most 10).
uint32_t CountRowMembers(const S_TROOP_TEMPLATE& row);

// ---- small battle-state operations ----------------------------------------------------

// Among the side's bases in play with a gateway entry, the area node nearest the node
// by route; 128 (base 20) when none. pdwBase may be null.
uint32_t FindNearestBaseOfSide(uint32_t dwSide, uint32_t dwNode, uint32_t* pdwBase);
// Soldiers alive + n, kept within 0 and the unit's capacity.
void AddUnitSoldiersAlive(S_UNIT* pUnit, int32_t n);
