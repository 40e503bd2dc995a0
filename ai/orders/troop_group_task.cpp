/*
 * Runs one troop's group upkeep: first a step for each member unit, then a fixed series of steps
 * for the troop as a whole. The steps come from a table, and the default one joins the functions
 * below with those of other modules. They share the troop record and change it in place, so their
 * order matters: a leader replaced late in the pass moves the troop's position only after the
 * anchor was updated. The halt and challenge modes suspend most troop steps but not the withdrawal
 * and far-officer steps.
 */
#include "ai/orders/troop_group_task.h"

#include <algorithm>
#include <cmath>

#include "ai/orders/troop_call_steps.h"
#include "ai/orders/troop_refill.h"
#include "ai/troop/troop_release.h"
#include "ai/troop/troop_think.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/troop_withdrawal.h"
#include "ai/world/ai_records.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint16_t kGroupFlagUnplaced = 1u << 0;
constexpr uint16_t kGroupFlagFinished = 1u << 2;
constexpr uint16_t kGroupFlagHalted = 1u << 3;
constexpr uint16_t kGroupFlagReleased = 1u << 5;
// Bits 0 to 2, which include unplaced and finished. The mask below adds the halted bit, so a
// halted troop keeps its level and its gauges stop running down.
constexpr uint16_t kGroupFlagsOutOfPlay = 0x7;
constexpr uint16_t kGroupFlagsLevelHeld = 0xf;
constexpr uint16_t kGroupFlags2Garrison = 1u << 2;
constexpr uint8_t kGroupUnitUnplaced = 1u << 0;
constexpr uint8_t kGroupUnitOutOfAction = 1u << 2;

constexpr uint32_t kGroupLeaderRaiseLimit = 800;
constexpr uint32_t kGroupLeaderRaise = 10;
constexpr uint32_t kGroupLeaderValueMax = 1000;

constexpr uint32_t kGroupAnchorPeriod = 10;
constexpr float kGroupAnchorSnap = 1000.0f;
constexpr float kGroupAnchorStep = 1000.0f;
constexpr float kGroupAnchorFar = 1500.0f;
constexpr float kGroupAnchorFarSnap = 5000.0f;
constexpr float kGroupAnchorTrail = 5000.0f;

constexpr uint32_t kGroupFullRespawnTimer = 180;
// One entry for each gauge, added while that gauge is above zero. Running gauges add up: gauges 0
// and 2 together give +1.
constexpr int32_t kGroupLevelChange[S_TROOP::kGaugeCount] = {2, 1, -1, -1, -2};
constexpr int32_t kGroupLevelMax = 4;

// The refill and withdrawal steps take the troop record by pointer.
void GroupRefillStep(const S_TROOP_THINK_WORLD&, S_TROOP& troop) { TroopRefillStep(&troop); }
void GroupWithdrawAtExitStep(const S_TROOP_THINK_WORLD&, S_TROOP& troop) { WithdrawAtExitStep(&troop); }
void GroupDropFarOfficersStep(const S_TROOP_THINK_WORLD&, S_TROOP& troop) { DropFarOfficersStep(&troop); }

bool GroupTroopInContact(const S_TROOP_THINK_WORLD& world, const S_TROOP& troop) {
  return world.m_pTroopAi != nullptr && troop.m_dwIndex < kTroopCount &&
         (world.m_pTroopAi[troop.m_dwIndex].m_dwFlags & kTroopAiInContact) != 0;
}

void GroupCopyPoint(float (&vTo)[4], const float (&vFrom)[4]) { std::copy(vFrom, vFrom + 4, vTo); }

}  // namespace

const S_TROOP_GROUP_STEPS& GetTroopGroupSteps() {
  static constexpr S_TROOP_GROUP_STEPS kSteps{TroopMemberStep,
                                             RaiseTroopLeaderValue,
                                             UpdateTroopAnchor,
                                             TroopEncounterStep,
                                             GroupRefillStep,
                                             ReplaceDefeatedTroopLeader,
                                             UpdateTroopLevel,
                                             TroopCallStep,
                                             GroupWithdrawAtExitStep,
                                             GroupDropFarOfficersStep};
  return kSteps;
}

void TroopGroupThinkTask(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop) {
  TroopGroupThinkTask(world, dwTroop, GetTroopGroupSteps());
}

void TroopGroupThinkTask(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop, const S_TROOP_GROUP_STEPS& steps) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  if (troop.m_dwSide >= kSideCount) return;
  if ((troop.m_wFlags & kGroupFlagFinished) != 0) {
    // The released bit keeps a finished troop from being released again on later passes.
    if ((troop.m_wFlags & kGroupFlagReleased) == 0) ReleaseTroop(dwTroop, false);
    return;
  }
  if ((troop.m_wFlags & kGroupFlagUnplaced) != 0) return;

  // The count is read again each time: a member step may change the list.
  if (steps.m_pfnMemberStep != nullptr) {
    for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
      if (S_UNIT* pUnit = FindBattleUnit(troop.m_Members.m_pElement[i])) steps.m_pfnMemberStep(*pUnit, troop);
    }
  }

  const auto run = [&](PFN_TROOP_GROUP_STEP pfnStep) {
    // A null entry in the table skips that step.
    if (pfnStep != nullptr) pfnStep(world, troop);
  };
  if (!GetGameModeState().TestFlags(kGameModeFlagHaltAll | kGameModeFlagChallenge)) {
    run(steps.m_pfnRaiseLeaderValue);
    run(steps.m_pfnUpdateAnchor);
    run(steps.m_pfnEncounter);
    run(steps.m_pfnRefill);
    run(steps.m_pfnReplaceLeader);
    run(steps.m_pfnUpdateLevel);
    run(steps.m_pfnCall);
  }
  run(steps.m_pfnWithdrawAtExit);
  run(steps.m_pfnDropFarOfficers);
}

void TroopMemberStep(S_UNIT& unit, const S_TROOP& troop) {
  // Unplaced and out-of-action units are left alone, and so are the members of a halted troop.
  if ((unit.m_byFlags & (kGroupUnitUnplaced | kGroupUnitOutOfAction)) != 0) return;
  if ((troop.m_wFlags & kGroupFlagHalted) != 0) return;
  if (GetGameModeState().TestFlags(kGameModeFlagHaltAll)) return;
  HandOverUnitFighters(unit.m_dwIndex);
  // The hand-over may have taken the unit out of play.
  if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) CompactFighterSlots(unit.m_dwIndex);
}

void RaiseTroopLeaderValue(const S_TROOP_THINK_WORLD& world, S_TROOP& troop) {
  if ((troop.m_wFlags & kGroupFlagsOutOfPlay) != 0 || GroupTroopInContact(world, troop)) return;
  S_UNIT* pLeader = FindBattleUnit(GetTroopMemberUnit(troop, troop.m_dwLeaderPosition));
  if (pLeader == nullptr) return;
  if ((pLeader->m_dwFirstMask & 1u) == 0 || (pLeader->m_dwSecondMask & 1u) != 0) return;
  // The limit is tested before the raise, so 800 still becomes 810 and the next pass leaves it
  // there. The value therefore climbs by 10 a pass and stops just above 800, well short of 1000.
  if (pLeader->m_dwStrength > kGroupLeaderRaiseLimit) return;
  pLeader->m_dwStrength = std::min(pLeader->m_dwStrength + kGroupLeaderRaise, kGroupLeaderValueMax);
}

// Lets m_vGoal trail the troop's position, with the response depending on the ground distance
// between them. Up to 1000 it snaps to the troop, below 1500 it moves 1000 closer, up to 5000 it
// snaps again, and beyond that it is placed at a limited distance behind.
void UpdateTroopAnchor(const S_TROOP_THINK_WORLD&, S_TROOP& troop) {
  const uint32_t dwNow = GetBattleTimeSeconds();
  // The gate is the battle clock, not a count of calls: nothing happens unless the current second
  // is a multiple of 10.
  if (dwNow % kGroupAnchorPeriod != 0) return;
  const float d = GetGroundDistance(troop.m_vPos, troop.m_vGoal);
  if (d < kGroupAnchorFar) {
    if (d <= kGroupAnchorSnap) {
      GroupCopyPoint(troop.m_vGoal, troop.m_vPos);
      return;
    }
    const float h = GetHeadingBetween(troop.m_vPos, troop.m_vGoal);  // anchor toward the troop
    // The distance here is above 1000 and below 1500, so a full step cannot overshoot the troop:
    // from 1200 the anchor ends 200 away.
    troop.m_vGoal[0] += std::sin(h) * kGroupAnchorStep;
    troop.m_vGoal[2] += std::cos(h) * kGroupAnchorStep;
    troop.m_vGoal[3] = 1.0f;
    return;
  }
  // Stamped only when the anchor lags by 1500 or more; the two nearer cases leave the old time.
  troop.m_dwTimeStamp = dwNow;
  if (d <= kGroupAnchorFarSnap) {
    GroupCopyPoint(troop.m_vGoal, troop.m_vPos);
    return;
  }
  // The new gap is the excess over 5000, itself capped at 5000. A lag of 7000 shrinks to 2000, and
  // one of 12000 to 5000.
  const float s = std::min(d - kGroupAnchorFarSnap, kGroupAnchorTrail);
  const float h = GetHeadingBetween(troop.m_vGoal, troop.m_vPos);  // troop toward the old anchor
  troop.m_vGoal[0] = troop.m_vPos[0] + std::sin(h) * s;
  troop.m_vGoal[1] = troop.m_vPos[1];
  troop.m_vGoal[2] = troop.m_vPos[2] + std::cos(h) * s;
  troop.m_vGoal[3] = 1.0f;
}

void ReplaceDefeatedTroopLeader(const S_TROOP_THINK_WORLD&, S_TROOP& troop) {
  if ((troop.m_wFlags2 & kGroupFlags2Garrison) == 0) return;
  // A leader slot past the member list names no leader: it is replaced like a fallen one.
  const S_UNIT* pLeader = FindBattleUnit(GetTroopMemberUnit(troop, troop.m_dwLeaderPosition));
  if (pLeader != nullptr && (pLeader->m_byFlags & kGroupUnitOutOfAction) == 0) return;
  // The first member in list order that is still in action takes over, and the troop copies its
  // type, position and m_fValue6. If there is none, the troop stays as it was.
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    const S_UNIT* pUnit = FindBattleUnit(troop.m_Members.m_pElement[i]);
    if (pUnit == nullptr || (pUnit->m_byFlags & kGroupUnitOutOfAction) != 0) continue;
    troop.m_dwLeaderPosition = i;
    troop.m_dwUnitType = pUnit->m_dwUnitType;
    GroupCopyPoint(troop.m_vPos, pUnit->m_vPos);
    troop.m_fWord10 = pUnit->m_fValue6;
    return;
  }
}

void UpdateTroopLevel(const S_TROOP_THINK_WORLD& world, S_TROOP& troop) {
  if ((troop.m_wFlags & kGroupFlagsLevelHeld) != 0) return;
  uint32_t& dwRespawn = troop.m_dwWord29;
  const uint32_t dwRespawnMax = troop.m_dwWord30;
  S_BOUNDED_VALUE(&timer)[S_TROOP::kGaugeCount] = troop.m_Gauge;
  // A troop that used up its respawns is weakened for a while.
  if (dwRespawn == dwRespawnMax) timer[2].m_dwValue = std::min(timer[2].m_dwMax, kGroupFullRespawnTimer);
  if (!GroupTroopInContact(world, troop) && CountTroopSoldiers(troop.m_dwIndex) == dwRespawnMax) dwRespawn = 0;
  if (timer[0].m_dwValue != 0 || timer[1].m_dwValue != 0) dwRespawn = 0;

  // m_dwLevel is the base and is not changed; the effective level goes to m_dwLevelCopy, so it
  // returns to the base once the gauges are empty.
  const int32_t nBase = static_cast<int32_t>(troop.m_dwLevel);
  int32_t nLevel = nBase;
  for (uint32_t i = 0; i < S_TROOP::kGaugeCount; ++i) {
    if (timer[i].m_dwValue == 0) continue;
    nLevel += kGroupLevelChange[i];
    // Counted down before the extremes are tested below, so a gauge on its last unit still shifts
    // the level but no longer holds an extreme.
    --timer[i].m_dwValue;
  }
  nLevel = std::clamp(nLevel, 0, kGroupLevelMax);
  if (nLevel == nBase) {
    troop.m_dwLevelCopy = static_cast<uint32_t>(nLevel);
  } else if (nLevel == 0) {
    // The extremes hold only while the timer that drives them is still running.
    troop.m_dwLevelCopy = timer[4].m_dwValue != 0 ? 0u : 1u;
  } else if (nLevel == kGroupLevelMax) {
    // Level 4 needs gauge 0. A base of 3 raised by gauge 1 alone also reaches 4 here but is stored
    // as 3.
    troop.m_dwLevelCopy = timer[0].m_dwValue != 0 ? 4u : 3u;
  } else {
    troop.m_dwLevelCopy = static_cast<uint32_t>(nLevel);
  }
}
