/*
 * Runs the slow upkeep of one battle side: strength drift, alert counters and the calling in of
 * reserve troops. SideTask checks whether the side takes part at all and then runs the three steps
 * in a fixed order, while AdvanceSideAlert is a separate entry for feeding the alert. Feeding and
 * ticking work against each other on the same counter, countdown and step in the side record. Each
 * public function looks its side up again and does nothing without a battle state or with a side
 * number out of range.
 */
#include "battle/rules/side_tasks.h"

#include <algorithm>
#include <cstddef>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_ai_services.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "engine/system/debug_print.h"
#include "engine/system/memory_allocator.h"

namespace {

constexpr uint32_t kArmyNone = 17;
constexpr uint32_t kAlertThreshold = 240;
constexpr uint32_t kAlertDrawRange = 180;
constexpr int32_t kAlertFeed = 180;
constexpr uint16_t kTroopFlagReserve = 1u << 2;

// Callers rely on the null result for both cases, a missing battle state and a bad side number.
// DeployReserves uses the state pointer only after this has returned a side.
S_BATTLE_SIDE* SideOf(uint32_t dwSide) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwSide < kSideCount ? &pState->m_Side[dwSide] : nullptr;
}

// The countdown's maximum serves as its reset value: a maximum of 300 restarts it at 180, one of
// 100 at 100. A maximum of 0 leaves the countdown stopped.
uint32_t CappedReset(const S_BATTLE_SIDE& side) {
  return std::min(side.m_AlertCountdown.m_dwMax, kAlertCountdownCap);
}

// The announcement of an alert step: the side's army by name, in its team colour.
void AnnounceAlert(uint32_t dwSide, uint32_t dwMessage) {
  CEventManager* pManager = GetEventManager();
  const S_BATTLE_SIDE* pSide = SideOf(dwSide);
  if (pManager == nullptr || pSide == nullptr) return;
  pManager->CreateRuntimeEvent(dwSide, kSideCount, dwMessage, kSideAnnouncementId, 2, pSide->m_dwArmy, 5, 0, nullptr);
}

// Named officers in the field who do not lead their troop: the reserve's leaders.
struct S_LEADER_COLLECTION {
  uint16_t* m_pwUnits;
  uint32_t m_dwCount;
};

// Callback for ForEachActiveSideUnit. Once the list is full, further units are passed over, so the
// 16-bit list cannot run past its part of the buffer.
void CollectReserveLeader(S_UNIT* pUnit, void* pArgument) {
  auto* pLeaders = static_cast<S_LEADER_COLLECTION*>(pArgument);
  if (pLeaders->m_dwCount >= kReserveLeaderCapacity || IsUnitTroopLeader(*pUnit)) return;
  if (!IsUnitTypeNamedOfficer(pUnit->m_dwUnitType)) return;
  pLeaders->m_pwUnits[pLeaders->m_dwCount++] = static_cast<uint16_t>(pUnit->m_dwIndex);
}

// A list of one needs no random draw, and the test also keeps the remainder from dividing by 0.
uint32_t DrawIndex(uint32_t n) { return n < 2 ? 0u : DrawRandom() % n; }

}  // namespace

void SideTask(uint32_t dwSide) {
  const S_BATTLE_SIDE* pSide = SideOf(dwSide);
  if (pSide == nullptr) return;
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagHaltAll)) return;
  if (pSide->m_dwArmy >= kArmyNone || (pSide->m_byFlags & S_BATTLE_SIDE::kFlagAllTroopsOut) != 0) return;
  // Frame / 60 is the whole second, so frames 360 to 419 (second 6) pass and frames 420 to 479 do
  // not. The drift runs once per passing second only because the task comes every 60 frames.
  if (mode.m_dwFrame / 60 % 6 == 0) DriftSideStrength(dwSide);
  TickSideCounters(dwSide);
  DeployReserves(dwSide);
}

void DriftSideStrength(uint32_t dwSide) {
  const S_BATTLE_SIDE* pSide = SideOf(dwSide);
  // A negative side turns into a huge unsigned number, which SideOf rejects.
  const uint32_t dwFirst = static_cast<uint32_t>(GetPlayerInfo().m_Player[0].m_nSide);
  const S_BATTLE_SIDE* pFirst = SideOf(dwFirst);
  if (pSide == nullptr || pFirst == nullptr || dwSide == dwFirst) return;
  // Both values are made signed before the subtraction: 500 against 800 must give -300, not a
  // wrapped unsigned number.
  const int32_t nDifference = static_cast<int32_t>(pSide->m_dwStrength) - static_cast<int32_t>(pFirst->m_dwStrength);
  if (nDifference < -199) {
    ChangeSideStrength(dwSide, 2);
  } else if (nDifference <= 200) {
    ChangeSideStrength(dwSide, 1);
  }
}

void TickSideCounters(uint32_t dwSide) {
  S_BATTLE_SIDE* pSide = SideOf(dwSide);
  if (pSide == nullptr) return;
  if (IsPlayerSide(dwSide)) {
    AddToBoundedCounter(&pSide->m_PlayerSideCounter, 1);
    return;
  }
  AddToBoundedCounter(&pSide->m_AlertCounter, 1);
  // A countdown already at 0 is stopped. Testing that first keeps the decrement from wrapping
  // below 0; only the tick from 1 to 0 goes on to lower the step.
  if (pSide->m_AlertCountdown.m_dwValue == 0 || --pSide->m_AlertCountdown.m_dwValue != 0) return;
  // Left alone for a whole countdown: one step down and the feeding starts again.
  const uint32_t dwFrom = pSide->m_dwAlertStep;
  if (dwFrom > 0) --pSide->m_dwAlertStep;
  // At step 0 the countdown stays stopped until AdvanceSideAlert restarts it. A fall from step 2
  // to 1 starts another countdown, so a neglected side keeps falling step by step.
  pSide->m_AlertCountdown.m_dwValue = pSide->m_dwAlertStep == 0 ? 0u : CappedReset(*pSide);
  pSide->m_AlertCounter.m_dwValue = 0;
  if (dwFrom == kAlertStepMax) AnnounceAlert(dwSide, kAlertMessageDown);
}

void AdvanceSideAlert(uint32_t dwSide) {
  S_BATTLE_SIDE* pSide = SideOf(dwSide);
  if (pSide == nullptr) return;
  if (pSide->m_dwAlertStep < kAlertStepMax) {
    // Both draws are taken whenever the step can still rise.
    const uint32_t r1 = DrawRandom() % kAlertDrawRange;
    const uint32_t r2 = DrawRandom() % kAlertDrawRange;
    // The counter is tested before it is fed. Fed from 0 without ticks, it reads 0, 180 and 360 on
    // the first three calls, and 360 passes only if the draws add up to less than 120.
    if (pSide->m_AlertCounter.m_dwValue > kAlertThreshold + r1 + r2) {
      ++pSide->m_dwAlertStep;
      pSide->m_AlertCountdown.m_dwValue = CappedReset(*pSide);
      pSide->m_AlertCounter.m_dwValue = 0;
      if (pSide->m_dwAlertStep == kAlertStepMax) AnnounceAlert(dwSide, kAlertMessageTop);
      return;
    }
  }
  // The top step ends up here too, so steady calls hold a side at the top by restarting its
  // countdown.
  pSide->m_AlertCountdown.m_dwValue = CappedReset(*pSide);
  AddToBoundedCounter(&pSide->m_AlertCounter, kAlertFeed);
}

void DeployReserves(uint32_t dwSide) {
  CBattleState* pState = GetBattleState();
  S_BATTLE_SIDE* pSide = SideOf(dwSide);
  if (pSide == nullptr) return;

  // The lists live in the battle's shared list buffer, else in a block of the engine
  // allocator given back at the end.
  uint8_t* pBuffer = pState->m_Mission.m_pListBuffer;
  // Set only when the buffer is allocated here, so it also marks ownership: the Free at the end is
  // skipped for the shared buffer. Every way out after the allocation has to pass that Free.
  zeb2::IMemoryAllocator* pAllocator = nullptr;
  if (pBuffer == nullptr) {
    pAllocator = GetGameHeap().GetEngineAllocator();
    pBuffer = pAllocator != nullptr ? static_cast<uint8_t*>(pAllocator->Alloc(kReserveListBytes)) : nullptr;
    if (pBuffer == nullptr) {
      zeb2::DebugPrintf("DeployReserves(%u): no memory for the reserve lists\n", dwSide);
      return;
    }
  }
  uint8_t* pbyTroops = pBuffer;
  auto* pwLeaders = reinterpret_cast<uint16_t*>(pBuffer + kReserveLeaderOffset);
  uint32_t dwTroops = 0;
  uint32_t dwLeaders = 0;

  const S_INDEX_LIST8& list = pSide->m_TroopList;
  for (uint32_t i = 0; i < list.m_dwCount && dwTroops < kReserveTroopCapacity; ++i) {
    if (list.m_pElement[i] >= kTroopCount) continue;
    S_TROOP& troop = pState->m_Troop[list.m_pElement[i]];
    if ((troop.m_wFlags & kTroopFlagReserve) != 0 && TroopReserveWord(troop) != 0) {
      pbyTroops[dwTroops++] = list.m_pElement[i];
    }
  }
  // Leaders are gathered only when a reserve troop exists, so a leader count above 0 also means
  // that the troop list is not empty for the draw below.
  if (dwTroops != 0) {
    S_LEADER_COLLECTION leaders{pwLeaders, 0};
    ForEachActiveSideUnit(dwSide, CollectReserveLeader, &leaders);
    dwLeaders = leaders.m_dwCount;
  }
  if (dwLeaders != 0) {
    S_BOUNDED_VALUE& reserve = pSide->m_Reserve;
    AddToBoundedCounter(&reserve, 1);
    if (reserve.m_dwValue >= reserve.m_dwMax) {
      const uint32_t dwTroop = pbyTroops[DrawIndex(dwTroops)];
      const uint32_t dwUnit = pwLeaders[DrawIndex(dwLeaders)];
      // When the deployment fails the counter is not emptied, so a later call can try again with
      // new draws.
      if (DeployReserveTroop(dwTroop, dwUnit)) reserve.m_dwValue = 0;
    }
  }
  if (pAllocator != nullptr) pAllocator->Free(pBuffer);
}
