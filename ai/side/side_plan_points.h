// Where a side's posts send people: each post of a side AI stands for one target entry
// of its side plan, and these functions turn it into points on the battlefield — the
// target's own place and facing, stand points beside it, points behind it, the side's
// rally and formation points in front of its siege object (the kind-4 target), and
// target points picked in front of an officer. The officer action AI, the unit AI, the
// troop AI and the unit strategy AI use them as move destinations.
//
// A post's entry by kind: kind 0 -> 6 + index, 1 -> 1, 2 -> 2 + index, 3 -> 10 + index,
// 5 -> 20 + index, 4 and any other -> 0. Stand points: 40-43 beside the kind-1 target,
// 44 + 4 x index + n beside kind-2 target index, 60 + 2 x index + n beside kind-3
// target index. A point behind a target lies along its facing + pi; every made point
// keeps x, y, z within 0 .. 95999 with w 1. A point's area node is the main node of its
// area cell unless said otherwise. A post without a plan (plan 3), or whose index lies
// outside its kind's list, reads the origin (0, 0, 0, 1) with facing 0.
#pragma once

#include <cstdint>

#include "ai/world/ai_records.h"

struct S_SIDE_PLAN;
struct S_SIDE_PLAN_POINT;
struct S_TROOP;

// The plan's 80 target entries in their order: the object (0), part 2 (1), the kind-2
// targets (2-5), kind 0 (6-9), kind 3 (10-19), kind 5 (20-39), the kind-1 stand points
// (40-43), the kind-2 stand points (44-59) and the kind-3 stand points (60-79).
inline constexpr uint32_t kSidePlanEntryCount = 80;
// Entry n of the plan; null for n of 80 or more.
const S_SIDE_PLAN_POINT* GetSidePlanEntry(const S_SIDE_PLAN& plan, uint32_t n);
// The battle's side plan n; null without a battle or for plan 3.
S_SIDE_PLAN* GetSidePlanAt(uint32_t dwPlan);
// The battle's side plan of the side AI; null without a battle or for plan 3.
const S_SIDE_PLAN* GetSideAiPlan(const S_SIDE_AI& side);
// The plan's role troop r (0-5); null without a battle or a troop in that role.
const S_TROOP* GetSidePlanRoleTroop(const S_SIDE_PLAN& plan, uint32_t dwRole);
// The siege object of the plan's attacking side; 0 (no object) for a plan not in use.
uint32_t GetSidePlanSiegeObject(const S_SIDE_PLAN& plan);

// What names a post's target: kind, plan and index within the kind. Slots and
// assignments convert to it, so every function below takes either.
struct S_SIDE_POST_TARGET {
  S_SIDE_POST_TARGET(const S_SIDE_AI_SLOT& slot)
      : m_dwKind(slot.m_byKind), m_dwPlan(slot.m_byPlan), m_dwIndex(slot.m_byTarget) {}
  S_SIDE_POST_TARGET(const S_SIDE_AI_ASSIGNMENT& post)
      : m_dwKind(post.m_byKind), m_dwPlan(post.m_byPlan), m_dwIndex(post.m_byTarget) {}
  uint32_t m_dwKind;
  uint32_t m_dwPlan;
  uint32_t m_dwIndex;
};

// The post's target entry: its position, its facing.
void GetSidePlanTargetPosition(const S_SIDE_POST_TARGET& post, float (&vOut)[4]);
float GetSidePlanTargetFacing(const S_SIDE_POST_TARGET& post);
// Stand point n of the post's target: kind 2 -> entry 44 + 4 x index + n (n 0-3);
// kind 3 -> entry 60 + 2 x index + n (n 0-1) moved 70 behind the entry, the entry's own
// facing kept; any other kind -> entry 40 + n (n 0-3). A stand number outside its range
// reads the origin.
void GetSidePlanTargetPose(const S_SIDE_POST_TARGET& post, uint32_t n, float (&vOut)[4], float* pfFacing);
// 150 behind kind-3 entry 10 + index, with that entry's facing.
void GetSidePlanRearPoint(const S_SIDE_POST_TARGET& post, float (&vOut)[4], float* pfFacing);
// 250 behind kind-5 entry 20 + index.
void GetSidePlanRearPointB(const S_SIDE_POST_TARGET& post, float (&vOut)[4]);
// 400 behind kind-5 entry 20 + index, with that entry's facing.
void GetSidePlanRearPointC(const S_SIDE_POST_TARGET& post, float (&vOut)[4], float* pfFacing);
// From GetSidePlanRearPointB, 800 further along the post's own target facing + pi.
void GetSidePlanOffsetPoint(const S_SIDE_POST_TARGET& post, float (&vOut)[4]);

// 2200 (far: 3000) ahead of the kind-4 target along its facing, that point's area node
// and the facing from it back to the target (0 when the two coincide).
void GetSideAiRallyPoint(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing);
void GetSideAiRallyPointFar(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing);
// 1000 ahead of the kind-4 target (far: 3000 when member k has bit 2, else 2000),
// shifted sideways by +1000, -1000, +2000, -2000 for k & 3 (x gains d cos f, z loses
// d sin f), and its area node.
void GetSideFormationPointNear(const S_SIDE_AI& side, uint32_t k, float (&vOut)[4], uint32_t* pdwNode);
void GetSideFormationPointFar(const S_SIDE_AI& side, uint32_t k, float (&vOut)[4], uint32_t* pdwNode);

// False unless kind-0 slot index is active; else its target position and the first-part
// node of the area cell under it, or the cell's main node when that is 128 or more.
bool GetKind0TargetPoint(const S_SIDE_AI& side, uint32_t dwIndex, float (&vOut)[4], uint32_t* pdwNode);
// False unless kind-2 slot index is active; else its target position and the main node
// of the area cell under it.
bool GetKind2TargetPoint(const S_SIDE_AI& side, uint32_t dwIndex, float (&vOut)[4], uint32_t* pdwNode);
// The leader of role troop 1 while the plan is active and that leader is in play: its
// position and area node; else, with the kind-1 slot active, the kind-1 target and its
// cell's main node; else false.
bool GetKind1AnchorPoint(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode);

// The active kind-3 slot whose target is nearest to the position (the first of equals):
// its target and node; false when none is active.
bool FindNearestActivePlanSlot(const S_SIDE_AI& side, const float (&vFrom)[4], float (&vOut)[4], uint32_t* pdwNode);
// The active, closed assignment whose point 250 behind its target is nearest to the
// position (the first of equals): its handle (side x 65536 + 5 x 256 + index), -1 when
// none.
int32_t FindNearestClosedKind5Assignment(const S_SIDE_AI& side, const float (&vFrom)[4]);

// Target points in front of an officer at vFrom looking along fFacing. A point's height
// becomes the top surface height under it; it passes when the yaw to it lies within
// pi/4 of the facing (pi/6 for the stand point) and its elevation within pi/4. The
// kind-2 and kind-0 pickers draw one random start among their targets when there are
// two or more; none when there are fewer.
bool PickKind1TargetPoint(const S_SIDE_AI& side, const float (&vFrom)[4], float fFacing, float (&vOut)[4],
                          uint32_t* pdwNode);
bool PickKind2TargetPoint(const S_SIDE_AI& side, const float (&vFrom)[4], float fFacing, float (&vOut)[4],
                          uint32_t* pdwNode);
bool PickSidePlanStandPoint(const S_SIDE_AI& side, const float (&vFrom)[4], float fFacing, bool bTestFacing,
                            bool bTestElevation, float (&vOut)[4], uint32_t* pdwNode);
