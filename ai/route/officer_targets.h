// Which officers may be engaged at all, and which stand near a point for a side to
// aim at: the filters with which the side AI and the stage's turrets pick a target
// officer. They read the officer's troop through its unit AI record and the area
// links and route rows of the battle state.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/officer_ai_record.h"

// The officer may be engaged: active; its troop has no bit 17; in movement state 9 only
// with officer flag 23; not in action 37; not role 18; not holding a base site
// (IsOnBaseSiteCellOfOwnArea).
bool IsAvailableOfficer(const S_OFFICER_AI& officer);
// The officer is one side s may attack from the position in area dwArea: active; its
// area within 1,500 of dwArea (AreNodesWithin1500), both areas real and, when they
// differ, joined by an open (2/2) link of dwArea's node; available; hostile to s;
// within 2,000 of the position on the ground plane and no more than pi/4 above or
// below it.
bool IsHostileOfficerNearPoint(const S_OFFICER_AI& officer, uint32_t dwArea, uint32_t dwSide,
                               const float (&vPosition)[4]);
// A target for side s near the reference position: one draw of the game generator mod
// 150 picks the first record to look at, then the records are visited in turn (wrapping
// at 150); the first for which IsHostileOfficerNearPoint holds, from the reference's
// area node, gives its position to vOut. False, vOut untouched, when none does.
bool PickAttackableOfficerFromRandomStart(std::span<const S_OFFICER_AI, kOfficerAiCount> officers, uint32_t dwSide,
                                          const float (&vReference)[4], float (&vOut)[4]);
