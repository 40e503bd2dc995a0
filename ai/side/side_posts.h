// How the rest of the AI deals with a side's posts: putting a soldier into a post,
// finding the post a soldier holds already, picking a post to send somebody to, the
// operations on one post, and the questions about the side plans (does a troop belong
// to a plan, which plan names it in a role, does an area link cross a plan's gate,
// does an officer's duty fit a post kind).
//
// A soldier is named by (unit, member number) and joins with the officer-AI record that
// embodies it (150 when none). A post's handle is side x 65536 + kind x 256 + index; -1
// is no post. A slot is open for joining when it is active, not closed, its cooldown is
// 0 and its kind is 1, 2 or 3; an assignment when it is active, not closed, its fire
// countdown idle (255) and its kind 5. A unit of 300 or more, or a member of 30 or
// more, joins nothing.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"

struct S_OFFICER_AI;

inline constexpr int32_t kNoSidePost = -1;

// ---- joining and finding (each gives the post's handle or -1) ----------------------------

// The kind-1 slot; a soldier of a player's side only while the plan's part-2 warning flag
// is clear.
int32_t JoinKind1Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// Kind-2 slots 0-3 in order; a soldier of a player's side only where the target's
// warning flag is clear.
int32_t JoinKind2Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// Kind-3 slots 0-9 in order.
int32_t JoinKind3Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// Kind-3 slots 0-9 that are active and closed (cooldown not asked).
int32_t JoinClosedKind3Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// With n active assignments: from a random start (no draw for one), assignments 0 to
// n - 1 once each.
int32_t JoinKind5Assignment(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// Refused while the side's defenders are absent. Otherwise kinds 3, 1, 2; 1, 3, 2; or
// 2, 1, 3 by the unit's place in its troop's member list mod 3; the first join wins.
int32_t JoinSidePost(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// The open post (kind-2 slots, kind-3 slots, then the kind-1 slot) holding the soldier;
// its worker takes the officer.
int32_t FindOpenPostOfWorker(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// The active closed kind-3 slot holding the soldier; its worker takes the officer.
int32_t FindClosedKind3PostOfWorker(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// The open assignment holding the soldier; its worker takes the officer.
int32_t FindKind5PostOfWorker(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);

// ---- post choices ----------------------------------------------------------------------

// Some assignment open for joining has no worker at all.
bool HasVacantKind5Assignment(const S_SIDE_AI& side);
// Among the assignments open for joining without a worker whose point 250 behind the
// target is at least 3000 from the nearest player's actor (any, with no player), one at
// random (no draw for one): its index. False when none.
bool PickVacantKind5Assignment(const S_SIDE_AI& side, uint32_t* pdwIndex);
// The same over the active closed kind-3 slots, by their target's distance.
bool PickFarClosedKind3Slot(const S_SIDE_AI& side, uint32_t* pdwIndex);
// Which of the plan's watched member numbers 0-2 (3-6) holds the member position: 0-2
// (0-3), the lower on a tie; 3 (4) when none.
uint32_t FindKind1WatchedIndex(const S_SIDE_AI& side, uint32_t dwPosition);
uint32_t FindKind2WatchedIndex(const S_SIDE_AI& side, uint32_t dwPosition);

// ---- one post ----------------------------------------------------------------------------

// A closed kind-3 slot reopened (bits 1 and 2 cleared, workers cleared, cooldown 5) and
// its part's completion value lowered by 100. False, changing nothing, for any other
// slot.
bool ReleaseKind3Slot(S_SIDE_AI_SLOT* pSlot);
// The kind-4 slot's siege object worn by n: its value lowered by n while that leaves
// it above 0; else its motion started. Nothing for another slot.
void WearKind4Target(const S_SIDE_AI_SLOT& slot, int32_t n);
// An active kind-4 slot whose siege object stands (it has one) neither broken nor
// closed.
bool IsKind4SlotOpen(const S_SIDE_AI_SLOT& slot);
// The worker (0-3) holding the soldier, which takes the officer; 4 when none does.
uint32_t UpdateSlotTripleValue(S_SIDE_WORKER (&workers)[kPostWorkerCount], uint32_t dwUnit, uint32_t dwMember,
                               uint32_t dwOfficer);

// ---- side-plan predicates ------------------------------------------------------------

// The troop's role by its second flag word (bits 0x10 to 0x200 for roles 0-5, the
// lowest set wins), then the first plan with an attacking side whose role troop of that
// role is the troop; 3 when none.
uint32_t FindSidePlanOfTroopRole(uint32_t dwTroop);
// Whether troop t (with its troop-AI record t) belongs to the side AI's plan: an
// attacking-side troop as role troop 3 or 5, a defending-side troop as role troop 0,
// 1, 2 or 4, or any troop of those sides, its record not active, near the plan's gate
// while the plan is active. Never for an inactive side AI, a plan without attacking
// side, or an ended plan.
bool IsTroopInSidePlan(const S_SIDE_AI& side, std::span<const S_TROOP_AI> troopAi, uint32_t dwTroop);
// Whether a troop or officer at the position in the area node stands near the plan's
// gate: the node and the area 200 ahead of the kind-4 target close by all links
// (within 1500), and the position at most 10000 from the point 200 ahead.
bool IsTroopNearSidePlanGate(const S_SIDE_AI& side, const float (&vPosition)[4], uint32_t dwNode);
// While the side AI is active and its plan not ended: {a, b} is the pair of areas
// behind and ahead of the kind-4 target, in either order.
bool IsSidePlanGateLink(const S_SIDE_AI& side, uint32_t dwNodeA, uint32_t dwNodeB);
// The officer-AI record is active and its duty byte fits the kind: 0 -> 4, 1 -> 8,
// 2 -> 5, 4 -> 2, 5 -> 3; kind 3 fits none.
bool IsOfficerOnDutyForKind(std::span<const S_OFFICER_AI> officerAi, uint32_t dwOfficer, uint32_t dwKind);
