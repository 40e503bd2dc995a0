/*
 * Puts soldiers into a side's posts, finds the post a soldier already holds, picks posts by
 * vacancy or distance from the players, and answers questions about the side plans. The joining
 * and finding functions change the worker lists inside the S_SIDE_AI they are given and hand back
 * a post handle. They share the open and closed tests below, and JoinSidePost chains the joins of
 * kinds 1, 2 and 3. Plans and troops come from the current battle state; where it is absent, the
 * plan questions answer false or no plan.
 */
#include "ai/side/side_posts.h"

#include <cstdint>
#include <iterator>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_plan_points.h"
#include "ai/world/side_workers.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_stage_services.h"
#include "battle/troops/player_info.h"

namespace {

enum : uint32_t { kPostKind0 = 0, kPostKind1 = 1, kPostKind2 = 2, kPostKind3 = 3, kPostKind4 = 4, kPostKind5 = 5 };

constexpr float kPostPlayerFar = 3000.0f;
// The kind-3 targets' parts follow one another from here: target 2 is part 45.
constexpr uint32_t kFirstKind3PostPart = 43;
constexpr int32_t kReleasedPartDrop = -100;
// Flag 0 belongs to the kind-1 target and the flags from 1 on to the kind-2 targets, so kind-2
// target 2 is tested at flag 3.
constexpr uint32_t kPart2WarningFlag = 0;
constexpr uint32_t kFirstKind2WarningFlag = 1;
constexpr uint32_t kWatchedKind1First = 0;
constexpr uint32_t kWatchedKind1Count = 3;
constexpr uint32_t kWatchedKind2First = 3;
constexpr uint32_t kWatchedKind2Count = 4;
constexpr uint32_t kWatchedPositionCount = 10;
constexpr uint32_t kMainSiegePart = 1;
constexpr float kGateAhead = 200.0f;
constexpr float kGateReach = 10000.0f;
// Role bits of a troop's second flag word: 0x10 for role 0 up to 0x200 for role 5.
constexpr uint16_t kFirstRoleBit = 0x10;
constexpr uint32_t kRoleCount = 6;
// Returned where a plan number is expected: plans run from 0 to 2, so 3 cannot be one. It is no
// marker among roles, since 3 is a valid role.
constexpr uint32_t kNoRole = 3;
// The duty byte that fits each post kind; 0 fits none.
constexpr uint8_t kDutyOfKind[6] = {4, 8, 5, 0, 2, 3};

// All wanted bits must be set, so asking for active | closed demands both at once.
bool HasFlags(uint8_t byFlags, uint8_t byWanted) { return (byFlags & byWanted) == byWanted; }

bool IsSlotOpenForJoining(const S_SIDE_AI_SLOT& slot) {
  return HasFlags(slot.m_byFlags, kSidePostActive) && (slot.m_byFlags & kSidePostClosed) == 0 &&
         slot.m_byCooldown == 0 && (slot.m_byKind == kPostKind1 || slot.m_byKind == kPostKind2 || slot.m_byKind == kPostKind3);
}

bool IsAssignmentOpenForJoining(const S_SIDE_AI_ASSIGNMENT& post) {
  return HasFlags(post.m_byFlags, kSidePostActive) && (post.m_byFlags & kSidePostClosed) == 0 &&
         post.m_byFireCountdown == kKind5FireIdle && post.m_byKind == kPostKind5;
}

// Open and closed exclude each other: a slot that passes here never passes IsSlotOpenForJoining.
bool IsClosedKind3Slot(const S_SIDE_AI_SLOT& slot) {
  return HasFlags(slot.m_byFlags, kSidePostActive | kSidePostClosed) && slot.m_byKind == kPostKind3;
}

// The handle's side part is the side AI's plan number: kind 3, index 2 of plan 1 gives 65536 + 768
// + 2 = 66306.
int32_t PostHandle(const S_SIDE_AI& side, uint32_t dwKind, uint32_t dwIndex) {
  return MakeSidePostHandle(side.m_byPlan, dwKind, dwIndex);
}

// The soldier as a worker names it; false for a unit or member out of range. An
// officer past the records is none.
bool IsSoldier(uint32_t dwUnit, uint32_t dwMember) { return dwUnit < kAiNoUnit && dwMember < kWorkerNoMember; }
uint32_t OfficerOrNone(uint32_t dwOfficer) { return dwOfficer < kAiNoOfficer ? dwOfficer : kAiNoOfficer; }

bool Join(SideWorkers& workers, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  return AddSlotWorker(workers, kPostWorkerCount, dwUnit, dwMember, OfficerOrNone(dwOfficer));
}

// The troop record of the unit; null for a unit or troop out of range.
const S_TROOP* TroopOfUnit(uint32_t dwUnit) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount) return nullptr;
  const uint32_t dwTroop = pState->m_Unit[dwUnit].m_dwTroop;
  return dwTroop < kTroopCount ? &pState->m_Troop[dwTroop] : nullptr;
}

// The troop's side decides, not who leads it. An unknown unit counts as no player's soldier, so
// the warning flags do not hold it back.
bool IsPlayersSoldier(uint32_t dwUnit) {
  const S_TROOP* pTroop = TroopOfUnit(dwUnit);
  return pTroop != nullptr && IsPlayerSide(pTroop->m_dwSide);
}

// The unit's place in its troop's member list; 0 when the list does not hold it.
uint32_t MemberPlaceOfUnit(uint32_t dwUnit) {
  const S_TROOP* pTroop = TroopOfUnit(dwUnit);
  if (pTroop == nullptr) return 0;
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    if (pTroop->m_Members.m_pElement[i] == dwUnit) return i;
  }
  // An unlisted unit shares this answer with the first member, so JoinSidePost gives it the first
  // order, kinds 3, 1, 2.
  return 0;
}

// Warning flag n of the side's plan; clear without a plan.
bool IsWarningSet(const S_SIDE_AI& side, uint32_t n) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  return pPlan != nullptr && n < S_SIDE_PLAN::kFlagCount && pPlan->m_byFlag[n] != 0;
}

bool IsFarFromPlayers(const float (&vPosition)[4]) {
  // Exactly 3000 counts as far. The negated less-than also takes a distance that is not a number
  // as far.
  return !(GetNearestPlayerDistance(GetPlayerInfo(), vPosition) < kPostPlayerFar);
}

bool HasNoWorker(const SideWorkers& workers) {
  for (const S_SIDE_WORKER& worker : workers) {
    if (worker.m_wUnit != kAiNoUnit) return false;
  }
  return true;
}

// One of the candidates at random (no draw for one); false for none.
bool PickOneOf(const uint32_t* pdwCandidates, uint32_t dwCount, uint32_t* pdwIndex) {
  // *pdwIndex stays unwritten here, so callers must look at the result before they read it.
  if (dwCount == 0) return false;
  // The list holds post indices, and the draw is a place in that list: with candidates 2, 5, 7 a
  // draw of 1 gives post 5.
  const uint32_t dwPick = pdwCandidates[RandomInt(dwCount)];
  if (pdwIndex != nullptr) *pdwIndex = dwPick;
  return true;
}

// The result counts from dwFirst, and dwCount itself means not found. For kind 2, which starts at
// 3, a match in m_nValue[4] gives 1.
uint32_t FindWatchedIndex(const S_SIDE_AI& side, uint32_t dwPosition, uint32_t dwFirst, uint32_t dwCount) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  if (pPlan == nullptr || dwPosition >= kWatchedPositionCount) return dwCount;
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (pPlan->m_nValue[dwFirst + i] == static_cast<int32_t>(dwPosition)) return i;
  }
  return dwCount;
}


bool IsSideOfPlan(int32_t nSide) { return nSide >= 0 && nSide < static_cast<int32_t>(kSideCount); }

// A negative entry in the plan matches no troop, because both callers first limit dwTroop to less
// than kTroopCount. dwRole is used as an index unchecked, so it must be 0 to 5.
bool IsRoleTroop(const S_SIDE_PLAN& plan, uint32_t dwRole, uint32_t dwTroop) {
  return plan.m_nTroop[dwRole] == static_cast<int32_t>(dwTroop);
}

}  // namespace

// ---- joining and finding ---------------------------------------------------------------

int32_t JoinKind1Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  S_SIDE_AI_SLOT& slot = pSide->m_Kind1;
  if (!IsSlotOpenForJoining(slot)) return kNoSidePost;
  if (IsPlayersSoldier(dwUnit) && IsWarningSet(*pSide, kPart2WarningFlag)) return kNoSidePost;
  return Join(slot.m_Worker, dwUnit, dwMember, dwOfficer) ? PostHandle(*pSide, kPostKind1, 0) : kNoSidePost;
}

int32_t JoinKind2Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  const bool bPlayers = IsPlayersSoldier(dwUnit);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind2Count; ++i) {
    S_SIDE_AI_SLOT& slot = pSide->m_Kind2[i];
    if (!IsSlotOpenForJoining(slot)) continue;
    // Passes over this target only: with the flag of target 1 set, targets 2 and 3 are still
    // tried.
    if (bPlayers && IsWarningSet(*pSide, kFirstKind2WarningFlag + i)) continue;
    if (Join(slot.m_Worker, dwUnit, dwMember, dwOfficer)) return PostHandle(*pSide, kPostKind2, i);
  }
  return kNoSidePost;
}

int32_t JoinKind3Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) {
    S_SIDE_AI_SLOT& slot = pSide->m_Kind3[i];
    // Join changes the worker list, so the open test must come first. When Join fails, the search
    // goes on to the next slot.
    if (IsSlotOpenForJoining(slot) && Join(slot.m_Worker, dwUnit, dwMember, dwOfficer)) {
      return PostHandle(*pSide, kPostKind3, i);
    }
  }
  return kNoSidePost;
}

int32_t JoinClosedKind3Slot(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) {
    S_SIDE_AI_SLOT& slot = pSide->m_Kind3[i];
    if (IsClosedKind3Slot(slot) && Join(slot.m_Worker, dwUnit, dwMember, dwOfficer)) {
      return PostHandle(*pSide, kPostKind3, i);
    }
  }
  return kNoSidePost;
}

int32_t JoinKind5Assignment(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  uint32_t n = 0;
  for (const S_SIDE_AI_ASSIGNMENT& post : pSide->m_Assignment) {
    // Closed assignments and those with a running countdown count too, so that n spans the whole
    // active range; the loop below passes over them.
    if (HasFlags(post.m_byFlags, kSidePostActive)) ++n;
  }
  // Also keeps the remainder below from dividing by zero.
  if (n == 0) return kNoSidePost;
  // The plan's kind-5 targets come first in their list, so the active assignments are
  // 0 to n - 1.
  const uint32_t s = RandomInt(n);
  // The search begins one past the draw and ends on it: with n = 4 and s = 2 the order is 3, 0, 1,
  // 2.
  for (uint32_t k = 1; k <= n; ++k) {
    const uint32_t i = (s + k) % n;
    S_SIDE_AI_ASSIGNMENT& post = pSide->m_Assignment[i];
    if (IsAssignmentOpenForJoining(post) && Join(post.m_Worker, dwUnit, dwMember, dwOfficer)) {
      return PostHandle(*pSide, kPostKind5, i);
    }
  }
  return kNoSidePost;
}

int32_t JoinSidePost(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || (pSide->m_byFlags & kSideAiDefendersAbsent) != 0) return kNoSidePost;
  using PFN_JOIN = int32_t (*)(S_SIDE_AI*, uint32_t, uint32_t, uint32_t);
  static constexpr PFN_JOIN kOrder[3][3] = {
      {JoinKind3Slot, JoinKind1Slot, JoinKind2Slot},
      {JoinKind1Slot, JoinKind3Slot, JoinKind2Slot},
      {JoinKind2Slot, JoinKind1Slot, JoinKind3Slot},
  };
  // Neighbours in a troop start with different kinds, which spreads them over the posts: the
  // member at place 4 takes row 1 and tries kinds 1, 3, 2. Kind-5 assignments are not tried here.
  for (PFN_JOIN pfnJoin : kOrder[MemberPlaceOfUnit(dwUnit) % 3]) {
    const int32_t nHandle = pfnJoin(pSide, dwUnit, dwMember, dwOfficer);
    if (nHandle != kNoSidePost) return nHandle;
  }
  return kNoSidePost;
}

int32_t FindOpenPostOfWorker(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  // kAiNoUnit marks a free worker entry, so it must be turned away before the search compares
  // units.
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  const uint32_t dwNewOfficer = OfficerOrNone(dwOfficer);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind2Count; ++i) {
    S_SIDE_AI_SLOT& slot = pSide->m_Kind2[i];
    // UpdateSlotTripleValue writes the officer when it finds the soldier, so the open test stands
    // before it and workers of other slots remain untouched. A result of 4 is its not-found value.
    // A call without an officer replaces the stored one with kAiNoOfficer.
    if (IsSlotOpenForJoining(slot) && UpdateSlotTripleValue(slot.m_Worker, dwUnit, dwMember, dwNewOfficer) < 4) {
      return PostHandle(*pSide, kPostKind2, i);
    }
  }
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) {
    S_SIDE_AI_SLOT& slot = pSide->m_Kind3[i];
    if (IsSlotOpenForJoining(slot) && UpdateSlotTripleValue(slot.m_Worker, dwUnit, dwMember, dwNewOfficer) < 4) {
      return PostHandle(*pSide, kPostKind3, i);
    }
  }
  S_SIDE_AI_SLOT& kind1 = pSide->m_Kind1;
  if (IsSlotOpenForJoining(kind1) && UpdateSlotTripleValue(kind1.m_Worker, dwUnit, dwMember, dwNewOfficer) < 4) {
    return PostHandle(*pSide, kPostKind1, 0);
  }
  return kNoSidePost;
}

int32_t FindClosedKind3PostOfWorker(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) {
    S_SIDE_AI_SLOT& slot = pSide->m_Kind3[i];
    if (IsClosedKind3Slot(slot) &&
        UpdateSlotTripleValue(slot.m_Worker, dwUnit, dwMember, OfficerOrNone(dwOfficer)) < 4) {
      return PostHandle(*pSide, kPostKind3, i);
    }
  }
  return kNoSidePost;
}

int32_t FindKind5PostOfWorker(S_SIDE_AI* pSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pSide == nullptr || !IsSoldier(dwUnit, dwMember)) return kNoSidePost;
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
    S_SIDE_AI_ASSIGNMENT& post = pSide->m_Assignment[i];
    if (IsAssignmentOpenForJoining(post) &&
        UpdateSlotTripleValue(post.m_Worker, dwUnit, dwMember, OfficerOrNone(dwOfficer)) < 4) {
      return PostHandle(*pSide, kPostKind5, i);
    }
  }
  return kNoSidePost;
}

// ---- post choices ----------------------------------------------------------------------

bool HasVacantKind5Assignment(const S_SIDE_AI& side) {
  // The distance to the players is not asked, so true here does not promise that
  // PickVacantKind5Assignment finds an assignment.
  for (const S_SIDE_AI_ASSIGNMENT& post : side.m_Assignment) {
    if (IsAssignmentOpenForJoining(post) && HasNoWorker(post.m_Worker)) return true;
  }
  return false;
}

bool PickVacantKind5Assignment(const S_SIDE_AI& side, uint32_t* pdwIndex) {
  uint32_t adwCandidate[S_SIDE_AI::kAssignmentCount];
  uint32_t dwCount = 0;
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
    const S_SIDE_AI_ASSIGNMENT& post = side.m_Assignment[i];
    // Both tests come before the rear point is worked out, so the distance is measured only for
    // assignments that could be chosen.
    if (!IsAssignmentOpenForJoining(post) || !HasNoWorker(post.m_Worker)) continue;
    float vRear[4];
    GetSidePlanRearPointB(post, vRear);
    if (IsFarFromPlayers(vRear)) adwCandidate[dwCount++] = i;
  }
  return PickOneOf(adwCandidate, dwCount, pdwIndex);
}

bool PickFarClosedKind3Slot(const S_SIDE_AI& side, uint32_t* pdwIndex) {
  uint32_t adwCandidate[S_SIDE_AI::kKind3Count];
  uint32_t dwCount = 0;
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) {
    const S_SIDE_AI_SLOT& slot = side.m_Kind3[i];
    if (!IsClosedKind3Slot(slot)) continue;
    float vTarget[4];
    GetSidePlanTargetPosition(slot, vTarget);
    if (IsFarFromPlayers(vTarget)) adwCandidate[dwCount++] = i;
  }
  return PickOneOf(adwCandidate, dwCount, pdwIndex);
}

uint32_t FindKind1WatchedIndex(const S_SIDE_AI& side, uint32_t dwPosition) {
  return FindWatchedIndex(side, dwPosition, kWatchedKind1First, kWatchedKind1Count);
}

uint32_t FindKind2WatchedIndex(const S_SIDE_AI& side, uint32_t dwPosition) {
  return FindWatchedIndex(side, dwPosition, kWatchedKind2First, kWatchedKind2Count);
}

// ---- one post ----------------------------------------------------------------------------

bool ReleaseKind3Slot(S_SIDE_AI_SLOT* pSlot) {
  // The target is range-checked because it becomes a part number below: targets 0 to 9 give parts
  // 43 to 52.
  if (pSlot == nullptr || pSlot->m_byKind != kPostKind3 || (pSlot->m_byFlags & kSidePostClosed) == 0 ||
      pSlot->m_byTarget >= S_SIDE_AI::kKind3Count) {
    return false;
  }
  // The slot's plan and target are read after this call, so reopening must leave them in place.
  // The slot is reopened even when its plan cannot be found; only the part's change is then
  // skipped.
  ReopenSidePost(S_SIDE_POST{pSlot, nullptr});
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pSlot->m_byPlan);
  if (pPlan != nullptr) AddSidePlanPartPercent(*pPlan, kFirstKind3PostPart + pSlot->m_byTarget, kReleasedPartDrop);
  return true;
}

// Asks only for the kind; whether the slot is active and its object still stands is what
// IsKind4SlotOpen answers.
void WearKind4Target(const S_SIDE_AI_SLOT& slot, int32_t n) {
  if (slot.m_byKind != kPostKind4) return;
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(slot.m_byPlan);
  if (pPlan == nullptr) return;
  // Widened to 64 bits so the subtraction cannot overflow. With a value of 50 and n = 30 the first
  // call leaves 20; the second would reach -10, so it starts the motion and does not lower the
  // value. Reaching exactly 0 starts the motion too.
  if (static_cast<int64_t>(GetSidePlanObjectValue(*pPlan)) - n > 0) {
    AddSidePlanObjectValue(*pPlan, -n);
  } else {
    SiegeStartObjectMotion(GetSidePlanSiegeObject(*pPlan));
  }
}

bool IsKind4SlotOpen(const S_SIDE_AI_SLOT& slot) {
  if (!HasFlags(slot.m_byFlags, kSidePostActive) || slot.m_byKind != kPostKind4) return false;
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(slot.m_byPlan);
  // Without its siege object the slot has nothing to wear down.
  if (pPlan == nullptr || !SiegeHasPart(GetSidePlanSiegeObject(*pPlan), kMainSiegePart)) return false;
  return !IsSidePlanObjectBroken(*pPlan) && !IsSidePlanObjectClosed(*pPlan);
}

uint32_t UpdateSlotTripleValue(S_SIDE_WORKER (&workers)[kPostWorkerCount], uint32_t dwUnit, uint32_t dwMember,
                               uint32_t dwOfficer) {
  for (uint32_t i = 0; i < kPostWorkerCount; ++i) {
    // Unit and member together name the soldier; the officer is no part of the match, being the
    // field that gets replaced.
    if (workers[i].m_wUnit == dwUnit && workers[i].m_wMember == dwMember) {
      // The number is limited before it is narrowed to 16 bits: 65540 would otherwise be stored as
      // officer 4.
      workers[i].m_wOfficer = static_cast<uint16_t>(OfficerOrNone(dwOfficer));
      return i;
    }
  }
  return kPostWorkerCount;
}

// ---- side-plan predicates ------------------------------------------------------------

uint32_t FindSidePlanOfTroopRole(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return kNoRole;
  const uint16_t wFlags2 = pState->m_Troop[dwTroop].m_wFlags2;
  uint32_t dwRole = kRoleCount;
  // Only one role is kept: a troop with bits 0x20 and 0x80 counts as role 1, and a plan that names
  // it only in role 3 is not found.
  for (uint32_t r = 0; r < kRoleCount; ++r) {
    if ((wFlags2 & (kFirstRoleBit << r)) != 0) {
      dwRole = r;
      break;
    }
  }
  if (dwRole == kRoleCount) return kNoRole;
  for (uint32_t p = 0; p < kSideCount; ++p) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[p];
    // The flag bit alone is not enough: the plan must name this very troop in the same role.
    if (IsSideOfPlan(plan.m_nSide) && IsRoleTroop(plan, dwRole, dwTroop)) return p;
  }
  return kNoRole;
}

bool IsTroopInSidePlan(const S_SIDE_AI& side, std::span<const S_TROOP_AI> troopAi, uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  if (pState == nullptr || pPlan == nullptr || dwTroop >= kTroopCount || (side.m_byFlags & kSideAiActive) == 0 ||
      !IsSideOfPlan(pPlan->m_nSide) || pPlan->m_nState == S_SIDE_PLAN::kStateFinished) {
    return false;
  }
  const S_SIDE_PLAN& plan = *pPlan;
  // A signed 64-bit copy compares correctly with the plan's signed side numbers; a negative one
  // cannot turn into a large unsigned value.
  const int64_t qwSide = pState->m_Troop[dwTroop].m_dwSide;
  // The plan's attacking side is m_nSide, its defending side m_nAttacker.
  if (qwSide == plan.m_nSide) {
    if (IsRoleTroop(plan, 3, dwTroop) || IsRoleTroop(plan, 5, dwTroop)) return true;
  } else if (IsSideOfPlan(plan.m_nAttacker) && qwSide == plan.m_nAttacker) {
    for (uint32_t dwRole : {0u, 1u, 2u, 4u}) {
      if (IsRoleTroop(plan, dwRole, dwTroop)) return true;
    }
  } else {
    // A troop of the remaining side never belongs to the plan, even at its gate. Troops of the two
    // plan sides without a fitting role go on to the gate test.
    return false;
  }
  // Role troops were accepted above without their troop-AI record. From here on the record is
  // read, so the index must lie inside the span.
  if (!IsSidePlanActive(plan) || dwTroop >= troopAi.size()) return false;
  const S_TROOP_AI& record = troopAi[dwTroop];
  // The gate test uses the position and node kept in the troop-AI record, not those of the
  // battle's troop.
  return (record.m_dwFlags & kTroopAiActive) == 0 && IsTroopNearSidePlanGate(side, record.m_vPos, record.m_byNode);
}

bool IsTroopNearSidePlanGate(const S_SIDE_AI& side, const float (&vPosition)[4], uint32_t dwNode) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  if (pPlan == nullptr) return false;
  const S_SIDE_PLAN_POINT& gate = pPlan->m_Object;
  // Both tests must pass: ground distance alone would accept a position that is near in a straight
  // line while its area is not close by links.
  if (!AreNodesWithin1500AllLinks(dwNode, GetAreaIdAhead(gate))) return false;
  float vAhead[4];
  GetPointAlongHeading(gate.m_vPos, gate.m_fHeading, kGateAhead, vAhead);
  return GetGroundDistance(vPosition, vAhead) <= kGateReach;
}

bool IsSidePlanGateLink(const S_SIDE_AI& side, uint32_t dwNodeA, uint32_t dwNodeB) {
  const S_SIDE_PLAN* pPlan = GetSideAiPlan(side);
  // Only the finished state rules a plan out; unlike the gate test in IsTroopInSidePlan, this does
  // not ask IsSidePlanActive.
  if (pPlan == nullptr || (side.m_byFlags & kSideAiActive) == 0 || pPlan->m_nState == S_SIDE_PLAN::kStateFinished) {
    return false;
  }
  const uint32_t dwBehind = GetAreaIdBehind(pPlan->m_Object);
  const uint32_t dwAhead = GetAreaIdAhead(pPlan->m_Object);
  // With area 12 behind and 15 ahead, (12, 15) and (15, 12) match, while (12, 12) does not.
  return (dwNodeA == dwBehind && dwNodeB == dwAhead) || (dwNodeA == dwAhead && dwNodeB == dwBehind);
}

bool IsOfficerOnDutyForKind(std::span<const S_OFFICER_AI> officerAi, uint32_t dwOfficer, uint32_t dwKind) {
  if (dwOfficer >= kAiNoOfficer || dwOfficer >= officerAi.size() || dwKind >= std::size(kDutyOfKind)) return false;
  const S_OFFICER_AI& record = officerAi[dwOfficer];
  const uint8_t byDuty = kDutyOfKind[dwKind];
  // The test for 0 keeps kind 3, which has no duty, from matching a record whose m_nGroupClass is
  // 0.
  return (record.m_dwFlags & kOfficerAiActive) != 0 && byDuty != 0 && record.m_nGroupClass == byDuty;
}
