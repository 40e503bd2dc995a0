// What the officers' and horses' movers ask of the battle around them: the officer's
// actor and unit, the stage and navigation probes ahead, the waypoint chains and the
// players' whereabouts. One table of entry points, filled with the battle's own
// answers; a test swaps single entries to put a mover in a chosen situation and puts
// the table back afterwards (RestoreMoverProbes).
//
// Blocked senses: every "ahead" probe answers true when the way is NOT open.
#pragma once

#include <cstdint>

struct S_HORSE_AI;
struct S_OFFICER_AI;
struct S_WAYPOINT_CONTEXT;

struct S_MOVER_PROBES {
  // The officer's unit kind (its entry's unit type); -1 when it cannot be read.
  int32_t (*pfnUnitKind)(const S_OFFICER_AI* pOfficer);
  // The officer's side index; 3 when it has none.
  uint32_t (*pfnOfficerSide)(const S_OFFICER_AI* pOfficer);
  bool (*pfnIsRiding)(const S_OFFICER_AI* pOfficer);
  bool (*pfnIsInIdleMotion)(const S_OFFICER_AI* pOfficer);
  // A drop (one-way ledge or fall) 200 ahead along the yaw, looked for from the
  // position or, with bFromAhead, from 100 ahead of it.
  bool (*pfnIsDropAhead)(const float (&vPosition)[4], float fYaw, bool bFromAhead);
  // The point distance ahead lies on a navigation cell of the static obstacle plane.
  bool (*pfnIsNavPointAheadBlocked)(const float (&vPosition)[4], float fYaw, float fDistance);
  // The stage's pieces keep a unit from moving from the position to the point.
  bool (*pfnIsStageLineBlocked)(const float (&vFrom)[4], const float (&vTo)[4]);
  // Whether a step along the yaw brings the officer's unit nearer the units listed
  // around it (the wide turn's approach test).
  bool (*pfnCanApproachAlongHeading)(const S_OFFICER_AI* pOfficer, float fYaw);
  bool (*pfnIsCellCenterInSoukaArea)(uint32_t dwCellX, uint32_t dwCellZ);
  bool (*pfnValidateGroundPosition)(const float (&vPosition)[4]);
  // The waypoint chains: the next waypoint and its area toward the target. The move
  // chains answer whether the mover must steer round obstacles.
  bool (*pfnChooseMoveWaypoint)(S_OFFICER_AI* pOfficer, float (&vOut)[4], uint32_t* pdwArea,
                                const float (&vTarget)[4], uint32_t dwTargetArea);
  void (*pfnChooseFollowWaypoint)(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                                  float (&vOut)[4], uint32_t* pdwArea);
  bool (*pfnChooseHorseWaypoint)(S_HORSE_AI* pHorse, float (&vOut)[4], uint32_t* pdwArea,
                                 const float (&vTarget)[4], uint32_t dwTargetArea);
  // The area node under a position (cell, then the cell's split) and the split kind of
  // its area cell (0 whole; anything else split or off the field).
  uint32_t (*pfnAreaIdAt)(const float (&vPosition)[4]);
  uint32_t (*pfnAreaCellSplit)(const float (&vPosition)[4]);
  // Distance from the position to the nearest player's officer, and the nearest player's
  // distance as the player records give it; the largest float with no player's officer.
  float (*pfnNearestPlayerOfficerDistance)(const float (&vPosition)[4]);
  float (*pfnNearestPlayerDistance)(const float (&vPosition)[4]);
  // The top walkable surface under the point, probed from above every surface.
  float (*pfnFloorHeightAt)(const float (&vPosition)[4]);
};

// The table the movers use.
S_MOVER_PROBES& GetMoverProbes();
// The battle's own answers.
const S_MOVER_PROBES& GetDefaultMoverProbes();
void RestoreMoverProbes();

// The battle world's parts the waypoint chains read, bound by the world while it
// exists; unbound, the chains see the bound navigation map alone (no route cache, no
// region entries, no gate requests).
void BindMoverWaypointContext(const S_WAYPOINT_CONTEXT* pContext);
const S_WAYPOINT_CONTEXT* GetMoverWaypointContext();
