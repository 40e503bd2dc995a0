// The troops a side plan deploys for its siege: six roles, each made from a tmparmy
// template at the plan's target entries and marked with the role's flags2 bit; the
// event troop a side's event sends out from a base; and the plan-side announcements
// and outpost updates that follow a troop's members.
//
// Plans are the battle state's three side plans: attacking side S_SIDE_PLAN::m_nSide
// (3 = the plan is not in use), defending side m_nAttacker (3 = none yet), role troops
// m_nTroop. Target entry 0 is the siege object's place, 1 the part-2 point, 2-5 the
// kind-2 targets (m_Group1, count m_nGroup1Count), 6-9 the kind-0 targets (m_Group2,
// count m_nGroup2Count).
#pragma once

#include <cstdint>

#include "battle/records/coarse_cell_grid.h"

// Each deploys the role's troop when the role's target entry is present (entry 1 for
// roles 0, 1, 4 and 5, entry 2 for role 2, entry 6 for role 3). Role 4 starts from
// the given troop. Nothing for a plan of 3 or more or a role troop of 80.
void DeployPlanRoleTroop0(uint32_t dwPlan);
void DeployPlanRoleTroop1(uint32_t dwPlan);
void DeployPlanRoleTroop2(uint32_t dwPlan);
void DeployPlanRoleTroop3(uint32_t dwPlan);
void DeployPlanRoleTroop4(uint32_t dwPlan, uint32_t dwFromTroop);
void DeployPlanRoleTroop5(uint32_t dwPlan);

// Template 14 deployed for side s from base b's gate (or its node when the base is on
// alert or has no gate) toward the base; it becomes the side's event troop. 80 when
// the side may not spawn one.
uint32_t SpawnEventTroopAtBase(uint32_t dwSide, uint32_t dwBase);

// For a unit of unit-type kind 15 whose troop serves a plan in use, while a player
// stands in the plan's rectangle: the plan's crew-count message with the troop's
// members in action.
void AnnounceSiegeCrewCount(uint32_t dwUnit);

// The outpost of the record's cell from its troop: control := the percentage of the
// troop's soldiers left (0 for a finished troop or one without members), ready when
// it is 100, no stationed troop. Nothing for a record without an outpost cell.
void UpdateOutpostFromSpawnedTroop(const CCoarseCellGrid::S_SPAWNED_TROOP& record);
