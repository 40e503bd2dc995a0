// The unit's decision tree and the handlers of its behaviour modes. Entry 0 of
// UnitBehaviourTable decides afresh; entries 1-16 re-test their own mode's condition
// each think and run that mode's behaviour, or fall back to the idle behaviour, which
// stores mode 0 so that the next think decides again.
//
// Every function takes the unit think context; the unit is its record, T the record's
// troop AI, O the unit's area node. A side plan of 3 (none) makes every plan test false.
#pragma once

#include <cstdint>

#include "ai/unit/unit_think_context.h"
#include "ai/world/ai_records.h"

// One table entry, index = behaviour mode.
using PFN_UNIT_BEHAVIOUR_HANDLER = void (*)(S_UNIT_THINK_CONTEXT& context);
extern const PFN_UNIT_BEHAVIOUR_HANDLER UnitBehaviourTable[kUnitModeCount];

// Runs entry dwMode of UnitBehaviourTable; a mode of 17 or more runs nothing.
void RunUnitBehaviourEntry(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode);

// Mode 0: plan modes first (14 before 13), then troop state 10, fight, hold and fight,
// go to post, else idle.
void RunUnitDecision(S_UNIT_THINK_CONTEXT& context);

// ---- conditions -------------------------------------------------------------------------

// False when T's movement state is 10 and O is the move-goal area; else the target is
// not engageable.
bool IsMoveToPostWanted(const S_UNIT_THINK_CONTEXT& context);
// The first step from O toward the plan point's node is a base node or a passable link.
bool ShouldPlanAdvance(const S_UNIT_THINK_CONTEXT& context);
// Role bit 8 / 9: no plan point, or the unit is already at it.
bool ShouldPlanHoldIn(const S_UNIT_THINK_CONTEXT& context);
bool ShouldPlanHoldOut(const S_UNIT_THINK_CONTEXT& context);
// Role bit 5 and the troop's leader / role bit 4: no plan point, or O close to its node.
bool ShouldPlanRally(const S_UNIT_THINK_CONTEXT& context);
bool ShouldPlanFarRally(const S_UNIT_THINK_CONTEXT& context);
// Role bit 6 / 7.
bool ShouldPlanStandA(const S_UNIT_THINK_CONTEXT& context);
bool ShouldPlanStandB(const S_UNIT_THINK_CONTEXT& context);

// Leave tests of the sticky modes. Mode 7: a 10 % draw, else no closed gate within 2000.
bool ShouldLeaveGate(const S_UNIT_THINK_CONTEXT& context);
// Mode 4: O is no wall or gate node, or the unit is on the field as an actor.
bool ShouldLeaveSpot(const S_UNIT_THINK_CONTEXT& context);
// Mode 3: the mirror of the rejoin test, left within 2000 of the post.
bool ShouldLeaveRejoin(const S_UNIT_THINK_CONTEXT& context);
