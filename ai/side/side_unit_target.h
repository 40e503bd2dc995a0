// The destination of a unit whose troop works for a side plan, from the side AI's
// places: the unit AI reaches it through its goal world (ChooseUnitMoveTarget).
#pragma once

#include <cstdint>
#include <span>

struct S_SIDE_AI;
struct S_UNIT_AI;

// Point, area node and facing by the troop's plan-role bits: the rally points (rally
// leader, bit 4), the unit's own place (bits 6, 7), the places at the plan's kind-1
// anchor or kind-2 targets for a watched member (bits 8, 9), else the side's formation
// points in front of the kind-4 target (far for the defender, near for the attacker;
// a holding unit whose troop's goal node does not open onto that point keeps the
// troop's goal). False without a side plan or when the troop side is neither side of
// the plan.
bool ChooseSidePlanUnitTarget(std::span<const S_SIDE_AI> sideAi, const S_UNIT_AI* pRecord, float (&vOut)[4],
                              uint32_t* pdwNode, float* pfFacing);
