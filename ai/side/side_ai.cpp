/*
 * Runs the siege work of one side's AI record: posts where workers raise the completion of siege
 * object parts, posts that fire, and the handing out of unit roles and watched members.
 * UpdateSideAi drives it with a step holding the frame number and the unit and officer AI records.
 * It steps the posts first, then roles, watched members and the defender check. A post is a slot
 * (kinds 1 to 3 here) or a kind-5 assignment, and S_SIDE_POST wraps either so that closing and
 * reopening share code. Most periodic work is gated by frame number modulo a period, so a skipped
 * frame number loses that turn.
 */
#include "ai/side/side_ai.h"

#include <algorithm>

#include "app/core/game_random.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_plan_rect.h"
#include "ai/unit/unit_engagement.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "stage/managers/stage_siege_manager.h"

namespace {

// Also the modulus that staggers slot work by target number in MeasureSlotWork.
constexpr uint32_t kSideAiSecondFrames = 60;
// Period of the officer count around a closed kind-5 post, offset by its target: target 3 counts
// on frames 3, 123, 243.
constexpr uint32_t kSideAiOfferFrames = 120;
constexpr uint32_t kSideAiWatchFrames = 1800;
constexpr float kSideAiPlayerNear = 3000.0f;
constexpr double kKind5CountRadius = 500.0;
// Parts of the siege object that the posts work on.
constexpr uint32_t kKind1Part = 2;
// First parts of the groups; a post's target number is added, so kind-2 target 2 works on part 5
// and kind-3 target 2 on part 45.
constexpr uint32_t kKind2FirstPart = 3;
constexpr uint32_t kKind3FirstPart = 43;
constexpr uint32_t kKind5FirstPart = 23;
// Out of play for the watched units of kinds 1 and 2 (the watched members use the
// unit's whole out-of-play set).
constexpr uint8_t kPostWatchOutBits = 0x5;
// Roles: the attackers' share, drawn by percent.
constexpr uint32_t kAttackerRoleMax = 4;
// Cumulative percents, where an entry equal to the one before it gives its role no share. The draw
// yields role 0 at 30%, role 2 at 20%, role 4 at 20% and role 5 at 30%; roles 1 and 3 never come
// from it.
constexpr uint8_t kSideRoleTable[6] = {30, 30, 50, 50, 70, 100};
constexpr uint8_t kDefenderRole = 1;
// Role troops: the watched units of kinds 1 and 2, the members the watch picks from.
constexpr uint32_t kKind1RoleTroop = 1;
constexpr uint32_t kKind2RoleTroop = 2;
constexpr uint32_t kPickRoleTroop = 4;
constexpr uint32_t kWatchRoleTroop = 5;
// Bounds the member scans and sizes the held-position arrays, so it must not be smaller than
// kNoWatchedMember, below which a watched number counts as set.
constexpr uint32_t kRoleTroopPositions = 10;
// Watched member numbers: 0-2 the kind-1 target's, 3 + i kind-2 target i's.
constexpr uint32_t kKind1WatchFirst = 0;
constexpr uint32_t kKind1WatchCount = 3;
// The kind-2 numbers follow the kind-1 numbers in the plan's m_nValue, so changing
// kKind1WatchCount means moving this too.
constexpr uint32_t kKind2WatchFirst = 3;
constexpr uint32_t kKind2WatchCount = 4;
// Officer actions counted around a fired kind-5 post.
constexpr int32_t kKind5CrewAction = 127;
constexpr int32_t kKind5LoaderAction = 128;
constexpr int32_t kKind5GuardAction = 3;


// The part's completion value; false when the stage has no such object or part.
bool ReadSideAiPartCompletion(const S_SIDE_PLAN& plan, uint32_t dwPart, int32_t* pnValue) {
  const CStageSiegeManager* pSiege = CStageSiegeManager::Get();
  return pSiege != nullptr && pSiege->GetPartPercent(GetSidePlanSiegeObject(plan), dwPart, pnValue);
}

// Member n of role troop r; none (300) without the troop or past its members.
uint32_t SideAiRoleMember(const S_SIDE_PLAN& plan, uint32_t dwRole, uint32_t dwMember) {
  const S_TROOP* pTroop = GetSidePlanRoleTroop(plan, dwRole);
  return pTroop != nullptr ? GetTroopMemberUnit(*pTroop, dwMember) : kAiNoUnit;
}

// No battle state or a unit number past the array counts as out. A watched unit that does not
// exist therefore leaves its post open rather than closed.
bool IsSideAiUnitOut(uint32_t dwUnit, uint8_t byBits) {
  const CBattleState* pState = GetBattleState();
  return pState == nullptr || dwUnit >= kUnitCount || (pState->m_Unit[dwUnit].m_byFlags & byBits) != 0;
}

bool IsPlayerNearSideAiPoint(const float (&vPoint)[4]) {
  return GetNearestPlayerDistance(GetPlayerInfo(), vPoint) < kSideAiPlayerNear;
}

// Lowers the cooldown by one on frames divisible by 60 and stops at 0, so a cooldown of 5 lasts
// about five seconds at 60 frames per second.
void LowerSideAiCooldown(S_SIDE_AI_SLOT* pSlot, uint32_t dwFrame) {
  if (dwFrame % kSideAiSecondFrames == 0 && pSlot->m_byCooldown > 0) --pSlot->m_byCooldown;
}

uint8_t SideAiSaturatedIncrement(uint8_t byValue) {
  return byValue < 255 ? static_cast<uint8_t>(byValue + 1) : byValue;
}

// Work measured on the slot goes onto its part: the completion value up by the count,
// the progress up by the boost, and the post engaged.
void ApplySideAiSlotWork(S_SIDE_AI_SLOT* pSlot, const S_SIDE_PLAN& plan, uint32_t dwPart, const S_SIDE_AI_STEP& step) {
  // Measuring comes before both additions because the boost depends on the part's completion still
  // being 0. The measurement fails on frames that are not this slot's turn, and then nothing is
  // added or marked.
  S_SLOT_WORK work;
  if (!MeasureSlotWork(*pSlot, step, &work)) return;
  AddSidePlanPartPercent(plan, dwPart, work.nCount);
  AddSidePlanPartValue(plan, dwPart, static_cast<int32_t>(work.fBoost));
  pSlot->m_byFlags |= kSidePostEngaged;
}

// The common step of the kind-1 and kind-2 posts: closed while their watched unit of
// the defenders is in play, worked on while it is out.
void UpdateSideAiWatchedSlot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step, uint32_t dwRole, uint32_t dwPart,
                       int32_t (*pfnProgress)(const S_SIDE_PLAN&, uint32_t)) {
  if ((pSlot->m_byFlags & kSidePostActive) == 0) return;
  LowerSideAiCooldown(pSlot, step.dwFrame);
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pSlot->m_byPlan);
  if (pPlan == nullptr) return;
  // The slot's target number doubles as the member number in the role troop, so each target has
  // its own watched unit.
  const bool bWatchedOut = IsSideAiUnitOut(SideAiRoleMember(*pPlan, dwRole, pSlot->m_byTarget), kPostWatchOutBits);
  const S_SIDE_POST post{pSlot, nullptr};
  if ((pSlot->m_byFlags & kSidePostClosed) != 0) {
    // The watched unit has gone out: the post reopens with no workers and a fresh cooldown, and
    // 100 is taken off the part's completion. This happens once per closing, since the next call
    // finds the post open.
    if (bWatchedOut) {
      ReopenSidePost(post);
      AddSidePlanPartPercent(*pPlan, dwPart, -100);
    }
    return;
  }
  // A watched unit back in play closes the post before any work is measured, so its workers add
  // nothing on this frame.
  if (!bWatchedOut) {
    CloseSidePost(post);
    return;
  }
  float vTarget[4];
  GetSidePlanTargetPosition(*pSlot, vTarget);
  // Workers are refreshed before they are counted, so the work below rests on this frame's list.
  RefreshSlotWorkers(step.unitAi, pSlot->m_Worker, IsPlayerNearSideAiPoint(vTarget));
  ApplySideAiSlotWork(pSlot, *pPlan, dwPart, step);
  // Only a post that has been worked on can fall back: when its progress value is below 1 it
  // reopens, losing its workers. Reopening also clears the engaged mark, so this does not repeat
  // until new work is applied.
  if ((pSlot->m_byFlags & kSidePostEngaged) != 0 && pfnProgress(*pPlan, pSlot->m_byTarget) < 1) ReopenSidePost(post);
}

// The unused target parameter gives it the same signature as GetSidePlanGroup1Value, so both fit
// the progress callback of UpdateSideAiWatchedSlot.
int32_t SideAiKind1Progress(const S_SIDE_PLAN& plan, uint32_t) { return GetSidePlanPartValue(plan); }

// The unit's place in its own troop's member list; none (10) when it is not there.
uint32_t SideAiMemberPosition(uint32_t dwUnit) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount) return kNoWatchedMember;
  const uint32_t dwTroop = pState->m_Unit[dwUnit].m_dwTroop;
  if (dwTroop >= kTroopCount) return kNoWatchedMember;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  // Looks at no more than the first ten members, so a unit further down the list has no position.
  for (uint32_t n = 0; n < troop.m_Members.m_dwCount && n < kRoleTroopPositions; ++n) {
    if (GetTroopMemberUnit(troop, n) == dwUnit) return n;
  }
  return kNoWatchedMember;
}

// Both negative numbers and 10 or more mean unset. Passing this test is what makes a number usable
// as an index into the held-position arrays.
bool IsSideAiWatchedSet(int32_t nValue) { return nValue >= 0 && nValue < kNoWatchedMember; }

// Puts the position in the first unset kind-1 number. False when the kind-1 post is inactive or
// its three numbers are set, which lets StoreWatchedMember try kind 2.
bool StoreKind1WatchedMember(S_SIDE_AI* pSide, S_SIDE_PLAN* pPlan, int32_t nPosition) {
  if ((pSide->m_Kind1.m_byFlags & kSidePostActive) == 0) return false;
  for (uint32_t i = kKind1WatchFirst; i < kKind1WatchFirst + kKind1WatchCount; ++i) {
    if (!IsSideAiWatchedSet(pPlan->m_nValue[i])) {
      pPlan->m_nValue[i] = nPosition;
      return true;
    }
  }
  return false;
}

bool StoreKind2WatchedMember(S_SIDE_AI* pSide, S_SIDE_PLAN* pPlan, int32_t nPosition) {
  // A random start spreads positions over the four targets. With s = 2 the order is 3, 0, 1, 2;
  // the mask wraps correctly only because the count is 4.
  const uint32_t s = DrawRandom() & 3u;
  for (uint32_t k = 1; k <= kKind2WatchCount; ++k) {
    const uint32_t dwSlot = (s + k) & 3u;
    if ((pSide->m_Kind2[dwSlot].m_byFlags & kSidePostActive) == 0) continue;
    int32_t& nValue = pPlan->m_nValue[kKind2WatchFirst + dwSlot];
    if (!IsSideAiWatchedSet(nValue)) {
      nValue = nPosition;
      return true;
    }
  }
  return false;
}

void StoreWatchedMember(S_SIDE_AI* pSide, S_SIDE_PLAN* pPlan, uint32_t dwUnit) {
  const int32_t nPosition = static_cast<int32_t>(SideAiMemberPosition(dwUnit));
  if (nPosition >= kNoWatchedMember) return;
  // Even odds decide which group is tried first; the other group is tried only when the first has
  // no room.
  if (RandomInt(100) < 50) {
    if (!StoreKind1WatchedMember(pSide, pPlan, nPosition)) StoreKind2WatchedMember(pSide, pPlan, nPosition);
  } else {
    if (!StoreKind2WatchedMember(pSide, pPlan, nPosition)) StoreKind1WatchedMember(pSide, pPlan, nPosition);
  }
}

// Unsets watched numbers whose position is past the end of role troop 5 or whose unit is out of
// play, which frees them for refilling. Without that troop the numbers stay as they are.
void ValidateWatchedMembers(S_SIDE_PLAN* pPlan) {
  const S_TROOP* pTroop = GetSidePlanRoleTroop(*pPlan, kWatchRoleTroop);
  if (pTroop == nullptr) return;
  for (int32_t& nValue : pPlan->m_nValue) {
    if (!IsSideAiWatchedSet(nValue)) continue;
    const uint32_t dwPosition = static_cast<uint32_t>(nValue);
    if (dwPosition >= pTroop->m_Members.m_dwCount ||
        IsSideAiUnitOut(GetTroopMemberUnit(*pTroop, dwPosition), S_UNIT::kFlagsOutOfPlay)) {
      nValue = kNoWatchedMember;
    }
  }
}

// A random in-play member of role troop 4; none (300).
uint32_t PickRandomRoleTroopMember(const S_SIDE_PLAN& plan) {
  const S_TROOP* pTroop = GetSidePlanRoleTroop(plan, kPickRoleTroop);
  if (pTroop == nullptr) return kAiNoUnit;
  const uint32_t s = RandomInt(kRoleTroopPositions);
  // Tries the ten positions once, beginning after s and ending on s itself: s = 7 gives 8, 9, 0
  // and so on up to 7. Positions past the member count are skipped.
  for (uint32_t k = 1; k <= kRoleTroopPositions; ++k) {
    const uint32_t dwPosition = (s + k) % kRoleTroopPositions;
    if (dwPosition >= pTroop->m_Members.m_dwCount) continue;
    const uint32_t dwUnit = GetTroopMemberUnit(*pTroop, dwPosition);
    if (!IsSideAiUnitOut(dwUnit, S_UNIT::kFlagsOutOfPlay)) return dwUnit;
  }
  return kAiNoUnit;
}

// Which positions the watched numbers of a group hold.
void MarkSideAiWatchedHeld(const S_SIDE_PLAN& plan, uint32_t dwFirst, uint32_t dwCount,
                           bool (&abHeld)[kRoleTroopPositions],
                           bool* pbAllSet) {
  *pbAllSet = true;
  for (uint32_t i = dwFirst; i < dwFirst + dwCount; ++i) {
    if (IsSideAiWatchedSet(plan.m_nValue[i])) {
      // The index stays within the array because the set test has already limited the number to 0
      // to 9.
      abHeld[plan.m_nValue[i]] = true;
    } else {
      *pbAllSet = false;
    }
  }
}

// Free means that the position has a member in play; whether a watched number already holds it is
// for the caller to test.
bool IsSideAiRolePositionFree(const S_TROOP& troop, uint32_t dwPosition) {
  return dwPosition < troop.m_Members.m_dwCount &&
         !IsSideAiUnitOut(GetTroopMemberUnit(troop, dwPosition), S_UNIT::kFlagsOutOfPlay);
}

// Gives at most one position per call, the lowest one in play that kind 1 does not hold. Kind 1
// has priority: a position held by kind 2 can still be chosen.
void FillKind1WatchedMember(S_SIDE_AI* pSide, S_SIDE_PLAN* pPlan) {
  bool abKind1[kRoleTroopPositions] = {};
  bool abKind2[kRoleTroopPositions] = {};
  bool bAllSet = false;
  bool bIgnored = false;
  MarkSideAiWatchedHeld(*pPlan, kKind1WatchFirst, kKind1WatchCount, abKind1, &bAllSet);
  MarkSideAiWatchedHeld(*pPlan, kKind2WatchFirst, kKind2WatchCount, abKind2, &bIgnored);
  const S_TROOP* pTroop = GetSidePlanRoleTroop(*pPlan, kWatchRoleTroop);
  if (bAllSet || pTroop == nullptr) return;
  for (uint32_t p = 0; p < kRoleTroopPositions; ++p) {
    if (abKind1[p] || !IsSideAiRolePositionFree(*pTroop, p)) continue;
    StoreKind1WatchedMember(pSide, pPlan, static_cast<int32_t>(p));
    // A position must not stay in both groups, so kind-2 numbers equal to p are unset.
    // FillKind2WatchedMember, which runs next, can then give them another position.
    if (abKind2[p]) {
      for (uint32_t i = kKind2WatchFirst; i < kKind2WatchFirst + kKind2WatchCount; ++i) {
        if (pPlan->m_nValue[i] == static_cast<int32_t>(p)) pPlan->m_nValue[i] = kNoWatchedMember;
      }
    }
    return;
  }
}

// The same search as for kind 1, but it passes over positions held by either group, so it takes
// nothing away from kind 1.
void FillKind2WatchedMember(S_SIDE_AI* pSide, S_SIDE_PLAN* pPlan) {
  bool abKind1[kRoleTroopPositions] = {};
  bool abKind2[kRoleTroopPositions] = {};
  bool bIgnored = false;
  bool bAllSet = false;
  MarkSideAiWatchedHeld(*pPlan, kKind1WatchFirst, kKind1WatchCount, abKind1, &bIgnored);
  MarkSideAiWatchedHeld(*pPlan, kKind2WatchFirst, kKind2WatchCount, abKind2, &bAllSet);
  const S_TROOP* pTroop = GetSidePlanRoleTroop(*pPlan, kWatchRoleTroop);
  if (bAllSet || pTroop == nullptr) return;
  for (uint32_t p = 0; p < kRoleTroopPositions; ++p) {
    if (abKind1[p] || abKind2[p] || !IsSideAiRolePositionFree(*pTroop, p)) continue;
    StoreKind2WatchedMember(pSide, pPlan, static_cast<int32_t>(p));
    return;
  }
}

}  // namespace

// Packs side, kind and index as side * 65536 + kind * 256 + index: side 1, kind 3, index 5 gives
// 66309. Kind and index must stay below 256 or they spill into the field above.
int32_t MakeSidePostHandle(uint32_t dwSide, uint32_t dwKind, uint32_t dwIndex) {
  return static_cast<int32_t>(dwSide * 65536 + dwKind * 256 + dwIndex);
}

// A valid result has exactly one of its two pointers set: the assignment for kind 5, the slot for
// the other kinds. An unknown kind or an index out of range gives an empty post, while kind 4
// ignores the index.
S_SIDE_POST GetSideAiSlot(S_SIDE_AI* pSide, uint32_t dwKind, uint32_t dwIndex) {
  if (pSide == nullptr) return {};
  switch (dwKind) {
    case 0: return dwIndex < S_SIDE_AI::kKind0Count ? S_SIDE_POST{&pSide->m_Kind0[dwIndex], nullptr} : S_SIDE_POST{};
    case 1: return dwIndex == 0 ? S_SIDE_POST{&pSide->m_Kind1, nullptr} : S_SIDE_POST{};
    case 2: return dwIndex < S_SIDE_AI::kKind2Count ? S_SIDE_POST{&pSide->m_Kind2[dwIndex], nullptr} : S_SIDE_POST{};
    case 3: return dwIndex < S_SIDE_AI::kKind3Count ? S_SIDE_POST{&pSide->m_Kind3[dwIndex], nullptr} : S_SIDE_POST{};
    case 4: return S_SIDE_POST{&pSide->m_Kind4, nullptr};
    case 5:
      return dwIndex < S_SIDE_AI::kAssignmentCount ? S_SIDE_POST{nullptr, &pSide->m_Assignment[dwIndex]}
                                                   : S_SIDE_POST{};
    default: return {};
  }
}

// The side bits are not read, so the caller must pass the record of the side the handle was made
// for. Handle 66309 gives kind 3, index 5; kinds above 5 are taken as kind 4, and a negative
// handle names no post.
S_SIDE_POST GetSideAiSlotByHandle(S_SIDE_AI* pSide, int32_t nHandle) {
  if (nHandle < 0) return {};
  const uint32_t dwKind = (static_cast<uint32_t>(nHandle) >> 8) & 0xffu;
  const uint32_t dwIndex = static_cast<uint32_t>(nHandle) & 0xffu;
  return GetSideAiSlot(pSide, dwKind > 5 ? 4u : dwKind, dwIndex);
}


// Clears the closed and engaged marks together, empties the worker list and starts the reopen
// cooldown. Other fields, such as an assignment's fire countdown, are left alone.
void ReopenSidePost(S_SIDE_POST post) {
  if (!post) return;
  post.Flags() &= static_cast<uint8_t>(~(kSidePostClosed | kSidePostEngaged));
  ClearSideWorkers(post.Workers());
  post.Cooldown() = kSidePostReopenCooldown;
}

// Drops the workers but keeps the engaged mark and the cooldown; only reopening resets those.
void CloseSidePost(S_SIDE_POST post) {
  if (!post) return;
  post.Flags() |= kSidePostClosed;
  ClearSideWorkers(post.Workers());
}

// Fills pWork with what the slot's workers achieve on its turn; it is zeroed first, so a false
// return leaves no old numbers in it. It only measures, and ApplySideAiSlotWork makes the changes.
bool MeasureSlotWork(const S_SIDE_AI_SLOT& slot, const S_SIDE_AI_STEP& step, S_SLOT_WORK* pWork) {
  *pWork = S_SLOT_WORK{};
  // Each target gets one turn in 60 frames, staggered to spread the load: target 2 works on frames
  // 2, 62 and 122.
  if (step.dwFrame % kSideAiSecondFrames != slot.m_byTarget % kSideAiSecondFrames) return false;
  int32_t nFactor = 0;
  uint32_t dwPart = 0;
  switch (slot.m_byKind) {
    case 1: nFactor = 1, dwPart = kKind1Part; break;
    case 2: nFactor = 1, dwPart = kKind2FirstPart + slot.m_byTarget; break;
    case 3: nFactor = 3, dwPart = kKind3FirstPart + slot.m_byTarget; break;
    default: return false;
  }
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(slot.m_byPlan);
  int32_t nCompletion = 0;
  // Without the part there is nothing to work on.
  if (pPlan == nullptr || !ReadSideAiPartCompletion(*pPlan, dwPart, &nCompletion)) return false;
  const int32_t nWorking = static_cast<int32_t>(CountSlotWorkers(step.officerAi, slot.m_Worker));
  // One percent per working worker, or three for kind 3, capped at 100: five workers on a kind-3
  // post give 15.
  pWork->nCount = std::min<int32_t>(nWorking * nFactor, 100);
  // The first work on a part at 0 completion also lifts its progress value by 1000. Without that
  // lift, a value below 1 would make the caller reopen the post just after engaging it.
  if (nCompletion == 0 && pWork->nCount > 0) pWork->fBoost = 1000.0f;
  return pWork->nCount != 0 || pWork->fBoost >= 1.0f;
}

void UpdateKind1Slot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step) {
  UpdateSideAiWatchedSlot(pSlot, step, kKind1RoleTroop, kKind1Part, SideAiKind1Progress);
}

void UpdateKind2Slot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step) {
  // Target i watches member i of role troop 2 and works on part 3 + i.
  UpdateSideAiWatchedSlot(pSlot, step, kKind2RoleTroop, kKind2FirstPart + pSlot->m_byTarget, GetSidePlanGroup1Value);
}

// Has no watched unit: the part's own completion closes the post at 100 and reopens it when it
// drops below.
void UpdateKind3Slot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step) {
  if ((pSlot->m_byFlags & kSidePostActive) == 0) return;
  LowerSideAiCooldown(pSlot, step.dwFrame);
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pSlot->m_byPlan);
  if (pPlan == nullptr) return;
  const uint32_t dwPart = kKind3FirstPart + pSlot->m_byTarget;
  // Stays 0 without a siege manager, so the post then counts as unfinished.
  int32_t nCompletion = 0;
  ReadSideAiPartCompletion(*pPlan, dwPart, &nCompletion);
  float vTarget[4];
  GetSidePlanTargetPosition(*pSlot, vTarget);
  const bool bPlayerNear = IsPlayerNearSideAiPoint(vTarget);
  const S_SIDE_POST post{pSlot, nullptr};
  if ((pSlot->m_byFlags & kSidePostClosed) != 0) {
    // Unlike kinds 1 and 2, a closed kind-3 post still refreshes a worker list, using the
    // assignment rules.
    RefreshAssignmentWorkers(step.unitAi, pSlot->m_Worker, bPlayerNear);
    if (nCompletion < 100) ReopenSidePost(post);
    return;
  }
  // Tested before this frame's work, so work that brings the part to 100 closes the post on the
  // next call.
  if (nCompletion >= 100) {
    CloseSidePost(post);
    return;
  }
  RefreshSlotWorkers(step.unitAi, pSlot->m_Worker, bPlayerNear);
  ApplySideAiSlotWork(pSlot, *pPlan, dwPart, step);
  if ((pSlot->m_byFlags & kSidePostEngaged) != 0 && GetSidePlanGroup3Value(*pPlan, pSlot->m_byTarget) < 1) {
    ReopenSidePost(post);
  }
}

// The post is closed, its workers dropped and its countdown set idle even when the plan or siege
// manager is absent. The idle countdown matters later: reopening does not touch it, and a leftover
// 0 would fire again at once.
void FireKind5Assignment(S_SIDE_AI_ASSIGNMENT* pAssignment) {
  pAssignment->m_byFlags |= kSidePostClosed;
  ClearSideWorkers(pAssignment->m_Worker);
  pAssignment->m_byFireCountdown = kKind5FireIdle;
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pAssignment->m_byPlan);
  CStageSiegeManager* pSiege = CStageSiegeManager::Get();
  if (pPlan == nullptr || pSiege == nullptr) return;
  const uint32_t dwObject = GetSidePlanSiegeObject(*pPlan);
  const uint32_t dwPart = kKind5FirstPart + pAssignment->m_byTarget;
  pSiege->RestorePart(dwObject, dwPart);
  pSiege->ClearPartAction(dwObject, dwPart);
}

// Recounts from zero the active officers doing one of the three actions within 500 of the target's
// rear point, the edge included. Distance uses components 0 and 2 only.
void CountOfficersAtKind5Target(S_SIDE_AI_ASSIGNMENT* pAssignment, const S_SIDE_AI_STEP& step) {
  pAssignment->m_bySeenAction127 = pAssignment->m_bySeenAction128 = pAssignment->m_bySeenAction3 = 0;
  float vPoint[4];
  GetSidePlanRearPointB(*pAssignment, vPoint);
  for (const S_OFFICER_AI& officer : step.officerAi) {
    if ((officer.m_dwFlags & kOfficerAiActive) == 0) continue;
    uint8_t* pbyCount = nullptr;
    switch (officer.m_nAction) {
      case kKind5CrewAction: pbyCount = &pAssignment->m_bySeenAction127; break;
      case kKind5LoaderAction: pbyCount = &pAssignment->m_bySeenAction128; break;
      case kKind5GuardAction: pbyCount = &pAssignment->m_bySeenAction3; break;
      default: continue;
    }
    const double dx = static_cast<double>(officer.m_vPos[0]) - vPoint[0];
    const double dz = static_cast<double>(officer.m_vPos[2]) - vPoint[2];
    // Squares are compared to avoid a root, and the count stops at 255 instead of wrapping to 0.
    if (dx * dx + dz * dz <= kKind5CountRadius * kKind5CountRadius) *pbyCount = SideAiSaturatedIncrement(*pbyCount);
  }
}

// Empties worker entries whose soldier has its bit in both unit masks but is not embodied by the
// officer the entry names. Entries with an inactive unit or no member are left for the refresh to
// handle.
void DropStrayKind5Workers(S_SIDE_AI_ASSIGNMENT* pAssignment, const S_SIDE_AI_STEP& step) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (S_SIDE_WORKER& worker : pAssignment->m_Worker) {
    const uint32_t dwUnit = worker.m_wUnit;
    const uint32_t dwMember = worker.m_wMember;
    if (dwUnit >= kUnitCount || dwUnit >= step.unitAi.size() || (step.unitAi[dwUnit].m_dwFlags & kUnitAiActive) == 0) {
      continue;
    }
    const S_UNIT& unit = pState->m_Unit[dwUnit];
    // Must come before the shift, because the number for no member is not a bit position.
    if (dwMember >= kWorkerNoMember) continue;
    const uint32_t dwBit = 1u << dwMember;
    if ((unit.m_dwFirstMask & dwBit) == 0 || (unit.m_dwSecondMask & dwBit) == 0) continue;
    // A soldier on the field is held by the officer that embodies it, or by nobody.
    const uint32_t dwOfficer = worker.m_wOfficer;
    // The order of the tests matters: the index is checked against both limits before the officer
    // arrays are read. The officer must then be active, belong to this unit and embody this very
    // member.
    const bool bStray = dwOfficer >= kOfficerAiCount || dwOfficer >= step.officerAi.size() ||
                        (step.officerAi[dwOfficer].m_dwFlags & kOfficerAiActive) == 0 ||
                        step.officerAi[dwOfficer].m_pUnitAi != &step.unitAi[dwUnit] ||
                        pState->m_OfficerEntry[dwOfficer].m_dwMember != dwMember;
    if (bStray) worker = S_SIDE_WORKER{};
  }
}

// An open post keeps its workers current and runs its countdown; a closed one waits for its group
// value to reach 0, then reopens. While waiting it periodically counts nearby officers and renews
// its places.
void UpdateKind5Assignment(S_SIDE_AI_ASSIGNMENT* pAssignment, const S_SIDE_AI_STEP& step) {
  if ((pAssignment->m_byFlags & kSidePostActive) == 0) return;
  if ((pAssignment->m_byFlags & kSidePostClosed) == 0) {
    float vRear[4];
    GetSidePlanRearPointB(*pAssignment, vRear);
    RefreshAssignmentWorkers(step.unitAi, pAssignment->m_Worker, IsPlayerNearSideAiPoint(vRear));
    DropStrayKind5Workers(pAssignment, step);
    if (pAssignment->m_byFireCountdown == kKind5FireIdle) return;
    // One step per call, with firing on the call after 0 is reached: a countdown of 2 goes to 1,
    // then 0, and the third call fires.
    if (pAssignment->m_byFireCountdown > 0) {
      --pAssignment->m_byFireCountdown;
    } else {
      FireKind5Assignment(pAssignment);
    }
    return;
  }
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pAssignment->m_byPlan);
  if (pPlan == nullptr) return;
  if (GetSidePlanGroup4Value(*pPlan, pAssignment->m_byTarget) == 0) {
    ReopenSidePost(S_SIDE_POST{nullptr, pAssignment});
    return;
  }
  if (step.dwFrame % kSideAiOfferFrames != pAssignment->m_byTarget % kSideAiOfferFrames) return;
  CountOfficersAtKind5Target(pAssignment, step);
  // Places are renewed only while officers are lacking: one when nobody does action 128, and five
  // when fewer than five do action 127. Otherwise the earlier values stay.
  if (pAssignment->m_bySeenAction128 == 0) {
    pAssignment->m_nSecondPlaces = 1;
    pAssignment->m_nSecondNumber = 10;
  }
  if (pAssignment->m_bySeenAction127 < 5) {
    pAssignment->m_nFirstPlaces = 5;
    pAssignment->m_nFirstNumber = 0;
  }
}

// Once a second, gives a role to at most one randomly found unit of this plan.
void AssignSideRoles(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step) {
  if (step.dwFrame % kSideAiSecondFrames != 0) return;
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pSide->m_byPlan);
  if (pPlan == nullptr) return;
  S_UNIT_AI* pUnit = nullptr;
  // Ten draws limit the cost, so a second can pass without a match. The first active unit of the
  // plan ends the search even if it already has a role, in which case nothing is handed out.
  for (uint32_t draw = 0; draw < 10 && pUnit == nullptr; ++draw) {
    const uint32_t r = RandomInt(kUnitCount);
    if (r >= step.unitAi.size()) continue;
    S_UNIT_AI& candidate = step.unitAi[r];
    if ((candidate.m_dwFlags & kUnitAiActive) != 0 && candidate.m_bySidePlan == pSide->m_byPlan) pUnit = &candidate;
  }
  if (pUnit == nullptr || pUnit->m_byPlanRole < kUnitNoPlanRole) return;
  const uint32_t dwSide = GetUnitTroopSide(pUnit);
  if (dwSide >= kSideCount) return;
  if (static_cast<int32_t>(dwSide) == pPlan->m_nSide) {
    // The limit of four applies to the side in m_nSide only; units of the m_nAttacker side get
    // their fixed role without being counted.
    if (pSide->m_byRolesHandedOut >= kAttackerRoleMax) return;
    const uint32_t p = RandomInt(100);
    // Steps past entries not above p: p = 55 passes 30, 30, 50 and 50 and stops at role 4. The
    // bound of 5 keeps k inside the table.
    uint8_t k = 0;
    while (k < 5 && p >= kSideRoleTable[k]) ++k;
    pUnit->m_byPlanRole = k;
    pSide->m_byRolesHandedOut = SideAiSaturatedIncrement(pSide->m_byRolesHandedOut);
  } else if (static_cast<int32_t>(dwSide) == pPlan->m_nAttacker) {
    pUnit->m_byPlanRole = kDefenderRole;
  }
}

// Runs every 1800 frames, and only while the plan is in its in-rectangle state.
void UpdateWatchedMembers(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step) {
  if (step.dwFrame % kSideAiWatchFrames != 0) return;
  S_SIDE_PLAN* pPlan = GetSidePlanAt(pSide->m_byPlan);
  if (pPlan == nullptr || pPlan->m_nState != S_SIDE_PLAN::kStateInRect) return;
  // Validation comes first so that numbers of lost members are free to be filled in the same pass.
  ValidateWatchedMembers(pPlan);
  // Against a player side the lowest free positions are taken in order, up to one for each kind;
  // otherwise one random member is stored. The sign test guards the cast to unsigned.
  if (pPlan->m_nAttacker >= 0 && IsPlayerSide(static_cast<uint32_t>(pPlan->m_nAttacker))) {
    // Kind 1 goes first because it may take a position from kind 2, which can then be replaced at
    // once.
    FillKind1WatchedMember(pSide, pPlan);
    FillKind2WatchedMember(pSide, pPlan);
    return;
  }
  const uint32_t dwUnit = PickRandomRoleTroopMember(*pPlan);
  if (dwUnit < kUnitCount) StoreWatchedMember(pSide, pPlan, dwUnit);
}

// Tracks whether the side in m_nAttacker has troops inside the plan's rectangle. Workers are
// dropped only when presence turns to absence, not on each later check.
void CheckDefenderPresence(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step) {
  if (step.dwFrame % kSideAiSecondFrames != 0) return;
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pSide->m_byPlan);
  if (pPlan == nullptr || pPlan->m_nAttacker < 0 || pPlan->m_nAttacker >= static_cast<int32_t>(kSideCount)) return;
  uint32_t dwLast = kAiNoTroop;
  const uint32_t dwCount =
      CountSideTroopsInPlanRect(static_cast<uint32_t>(pPlan->m_nAttacker), pSide->m_byPlan, false, &dwLast);
  if ((pSide->m_byFlags & kSideAiDefendersAbsent) != 0) {
    // Their return only clears the mark; the dropped workers are not put back here.
    if (dwCount > 0) pSide->m_byFlags &= static_cast<uint8_t>(~kSideAiDefendersAbsent);
    return;
  }
  if (dwCount > 0) return;
  pSide->m_byFlags |= kSideAiDefendersAbsent;
  // Only posts of kinds 1, 2 and 3 lose their workers; the kind-5 assignments keep theirs.
  ClearSideWorkers(pSide->m_Kind1.m_Worker);
  for (S_SIDE_AI_SLOT& slot : pSide->m_Kind2) ClearSideWorkers(slot.m_Worker);
  for (S_SIDE_AI_SLOT& slot : pSide->m_Kind3) ClearSideWorkers(slot.m_Worker);
}

// Steps an active record whose plan is active; any other is left untouched. Call it once per
// frame, since the kind-5 countdown counts calls while the other timing reads the frame number.
void UpdateSideAi(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step) {
  if (pSide == nullptr || (pSide->m_byFlags & kSideAiActive) == 0) return;
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(pSide->m_byPlan);
  if (pPlan == nullptr || !IsSidePlanActive(*pPlan)) return;
  // The first call with an active plan only marks the start and counts it; the posts begin on the
  // next call.
  if ((pSide->m_byFlags & kSideAiStarted) == 0) {
    ++pSide->m_dwStartCount;
    pSide->m_byFlags |= kSideAiStarted;
    return;
  }
  // Posts run before the watched numbers and the defender check change, so those changes reach the
  // posts on the next call.
  UpdateKind1Slot(&pSide->m_Kind1, step);
  for (S_SIDE_AI_SLOT& slot : pSide->m_Kind2) UpdateKind2Slot(&slot, step);
  for (S_SIDE_AI_SLOT& slot : pSide->m_Kind3) UpdateKind3Slot(&slot, step);
  for (S_SIDE_AI_ASSIGNMENT& assignment : pSide->m_Assignment) UpdateKind5Assignment(&assignment, step);
  AssignSideRoles(pSide, step);
  UpdateWatchedMembers(pSide, step);
  CheckDefenderPresence(pSide, step);
}
