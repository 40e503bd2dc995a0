// The life of a side AI record: its reset values and its activation for a side plan in
// use.
#pragma once

#include <cstdint>

struct S_SIDE_AI;

// Start count 0, no plan, no roles handed out, no flags; every post: workers cleared,
// no kind, no plan, target 0, no flags, no cooldown. The place offers, fire countdown
// and counts of the assignments stay as they are.
void ResetSideAi(S_SIDE_AI* pSide);
// Marks the record active for plan dwPlan and opens a post for every present target of
// S_SIDE_PLAN dwPlan: active bit, plan, target index within its kind, kind. Nothing for
// a plan of 3 or more.
void ActivateSideAi(S_SIDE_AI* pSide, uint32_t dwPlan);
