// What a unit does for one think in a given behaviour mode: each behaviour stores its
// mode, decides the move goal (point, area node, goal facing), sets or clears the moving
// flag and usually steps the waypoint toward the goal. The unit strategy AI walks the
// unit along the waypoint while the moving flag is set.
//
// Every function takes the unit think context; the unit is its record, T the record's
// troop AI, O the unit's area node. Goals go through SetUnitMoveGoal, which may move
// them out of a gateway node or onto a path point.
#pragma once

#include <cstdint>

#include "ai/unit/unit_think_context.h"

struct S_SIDE_AI;

// A new mode restarts the behaviour timer and puts the waypoint at the unit (moving and
// cached cell cleared); the mode is stored either way.
void SetUnitBehaviourMode(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode);
// The waypoint and its area from NextUnitWaypoint.
void StepUnitWaypoint(S_UNIT_THINK_CONTEXT& context);
// True outside a garrison troop; for a garrison unit, the target stands in the base's
// node or the unit's post area.
bool IsTargetInGarrisonGround(const S_UNIT_THINK_CONTEXT& context);
// The unit is on the field as an actor: bit 0 set in both member masks of its S_UNIT.
bool IsUnitEmbodied(const S_UNIT_AI* pRecord);

// One behaviour per mode (0-16); modes 17 and above run nothing.
void RunUnitBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode);

void RunIdleBehaviour(S_UNIT_THINK_CONTEXT& context);          // 0
void RunGoToPostBehaviour(S_UNIT_THINK_CONTEXT& context);      // 1
void RunTroopGoalBehaviour(S_UNIT_THINK_CONTEXT& context);     // 2
void RunRejoinTroopBehaviour(S_UNIT_THINK_CONTEXT& context);   // 3
void RunSpotBehaviour(S_UNIT_THINK_CONTEXT& context);          // 4
void RunFightBehaviour(S_UNIT_THINK_CONTEXT& context);         // 5
void RunHoldBehaviour(S_UNIT_THINK_CONTEXT& context);          // 6
void RunGateBehaviour(S_UNIT_THINK_CONTEXT& context);          // 7
void RunTroopState10Behaviour(S_UNIT_THINK_CONTEXT& context);  // 8
// Modes 9-12: walk to the side-plan move target.
void RunPlanMoveBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode);
void RunPlanRallyBehaviour(S_UNIT_THINK_CONTEXT& context);     // 13
void RunPlanFarRallyBehaviour(S_UNIT_THINK_CONTEXT& context);  // 14
// Modes 15 and 16: stand with the unit's facing.
void RunPlanStandBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode);

// The side AI's rally points sit above the unit AI; they are registered at start-up.
// Unregistered, a rally behaviour stays where the unit is.
struct S_UNIT_BEHAVIOUR_HOOKS {
  void (*m_pfnGetSideAiRallyPoint)(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode,
                                   float* pfFacing) = nullptr;
  void (*m_pfnGetSideAiRallyPointFar)(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode,
                                      float* pfFacing) = nullptr;
};
void SetUnitBehaviourHooks(const S_UNIT_BEHAVIOUR_HOOKS& hooks);
const S_UNIT_BEHAVIOUR_HOOKS& GetUnitBehaviourHooks();
