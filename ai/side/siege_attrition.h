// A running siege worn down in numbers while no player is there to fight it: every five
// seconds per side plan (frame mod 300 = side), the plan's work shifts to a kind-5 crew
// now and then, the attackers' role troop 3 and the defenders' leader of role troop 1
// lose value, and the plan's siege object wears while role troop 3 is gone. The plan's
// attacking side is S_SIDE_PLAN::m_nSide and its defending side m_nAttacker, as the
// side AI reads them. Main thread only; the draws are the game generator's, in the
// order of the steps.
#pragma once

#include <cstdint>

#include "ai/side/unit_strategy_actions.h"

// The frame step for side plan s: runs the four steps below, in order, when the plan has
// an attacker, is in state 2 and the frame is the side's.
void StepSideSiegeAttrition(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide);

// One time in twenty, with no kind-5 crew gathering: a far closed kind-3 slot released
// and a vacant kind-5 assignment set to fire.
void ShiftSideWorkToKind5(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide);
// With no player in the plan rectangle: one abstract-led member of role troop 3 loses the
// defenders' pressure from its value.
void WearRoleTroop3(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide);
// 25 for each computer troop of the defending side in the plan (two at most), doubled
// without a player defending, four times while another plan's siege is over.
int32_t GetDefenderPressure(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide);
// With no player in the rectangle and role troop 3 still in play: the abstract leader of
// role troop 1 loses 200-350 value.
void WearRole1Leader(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide);
// With role troop 3 gone and the leader of role troop 1 abstract: the plan's siege
// object worn through its kind-4 post.
void WearPlanSiegeObject(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwSide);
