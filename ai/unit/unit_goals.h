// Where a unit's points come from: the setters of its move goal, post and stand point
// (each moved out of gateway nodes and onto a reachable path point), the placement
// helpers a behaviour asks for (garrison slots, formation offsets, attack range) and the
// destination of a unit whose troop works for a side plan.
//
// A unit is named by its S_UNIT_AI record; T is the record's troop AI. Distances are
// x-z distances. Without a battle state every helper answers its none value.
#pragma once

#include <cstdint>
#include <span>

class CNavigationMap;
class CRouteQueryCache;
struct S_BASE_AI;
struct S_SIDE_AI;
struct S_UNIT_AI;

// A side-plan unit's destination: point, area node, facing; false when it has none.
using PFN_CHOOSE_UNIT_MOVE_TARGET = bool (*)(std::span<const S_SIDE_AI> sideAi, const S_UNIT_AI* pRecord,
                                             float (&vOut)[4], uint32_t* pdwNode, float* pfFacing);

// The pieces of the battle world the unit's goals and waypoints work on; the world
// fills it from its own members (MakeUnitGoalWorld). A null map skips the path-point
// moves and the stand counts; a null cache fails the cached-query step. The side
// plan's places sit above the unit AI: the world hands in the side part's chooser.
struct S_UNIT_GOAL_WORLD {
  CNavigationMap* m_pNavMap = nullptr;
  CRouteQueryCache* m_pRouteCache = nullptr;
  std::span<const S_BASE_AI> m_BaseAi;  // 20, the gate rows the crossing step asks
  std::span<const S_SIDE_AI> m_SideAi;  // 3, read by the side-plan chooser
  PFN_CHOOSE_UNIT_MOVE_TARGET m_pfnChooseMoveTarget = nullptr;
};

// The unit forgets where it was walking: waypoint := position, waypoint area := its
// node, action request 0, action slots -1, flags moving, cached cell and stuck clear.
void ResetUnitAiTarget(S_UNIT_AI* pRecord);

// The three goal setters. The requested (point, node) leaves a gateway node for the
// nearest plain node (not for tactical kind 9, nor in scenario 49 for a troop with
// flag bit 16); a mobile unit that is neither a wall post nor a rally-troop leader then
// takes the path point toward the node (move goal, post) or a free stand cell (stand
// point). The stand setter moves the unit's count in the hash's per-cell unit counts
// from the old stand cell to the new one.
void SetUnitMoveGoal(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, const float (&vPoint)[4], uint32_t dwNode,
                     float fFacing);
void SetUnitPostGoal(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, const float (&vPoint)[4], uint32_t dwNode);
void SetUnitStandGoal(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, const float (&vPoint)[4], uint32_t dwNode,
                      float fFacing);

// The node's centre point and the node; (0, 0, 0, 1) and 128 for an id of 128 or more.
void GetAreaNodePoint(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwNode);
// The job row's attack range (hundreds of units, read unsigned) in units; 0 without a job.
float GetUnitAttackRange(const S_UNIT_AI* pRecord);
// The job row's formation offset of the slot, (x, 0, z, 0) in units, turned by the
// angle: x' = z sin a + x cos a, z' = z cos a - x sin a. Zero for a slot past 29 or
// without a job.
void GetUnitFormationOffset(const S_UNIT_AI* pRecord, uint32_t dwSlot, float fAngle, float (&vOut)[4]);
// A garrison unit (troop 60-79): its base's area node and its post area; else 128, 128.
void GetGarrisonBaseInfo(const S_UNIT_AI* pRecord, uint32_t* pdwBaseNode, uint32_t* pdwPostNode);
// The post, its area and the facing to take there: the base slot's heading (member
// number mod 9) for a garrison unit, else the unit's facing.
void GetUnitPostPlacement(const S_UNIT_AI* pRecord, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing);
// The centre of a rectangle, each sum halved toward zero.
void GetRectCentre(int32_t nX0, int32_t nZ0, int32_t nX1, int32_t nZ1, int32_t* pnX, int32_t* pnZ);

// Where a unit of a side-plan troop goes (the world's side-plan chooser,
// ChooseSidePlanUnitTarget): the rally points, its own place, the places at the plan's
// watched members, or the side's formation points in front of the kind-4 target.
// False without a chooser, when the unit has no side plan or its troop side is neither
// the plan's attacker nor its defender.
bool ChooseUnitMoveTarget(const S_UNIT_GOAL_WORLD& world, const S_UNIT_AI* pRecord, float (&vOut)[4],
                          uint32_t* pdwNode, float* pfFacing);
