/*
 * Advances one battle base by a step per BaseThinkTask call. The pass first counts the named
 * troops of the sides inside, and those counts then steer capture, regeneration, the gates and the
 * item. The order of steps matters because they hand work on through S_BASE: capture sets the kind
 * and the countdown that the garrison steps read. Troop records carry the rest of the state,
 * namely residence in m_dwBase and the halted flag that stops a garrison or repair troop.
 * Out-of-range values such as kBaseCount, kSideCount and kMaxPlayers stand for none.
 */
#include "ai/rules/base_task.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "actor/kinds/act_items.h"
#include "app/core/game_random.h"
#include "ai/rules/battle_announcements.h"
#include "ai/rules/player_rules.h"
#include "ai/troop/base_gate_ops.h"
#include "ai/troop/base_strength.h"
#include "ai/unit/troop_setup.h"
#include "ai/unit/troop_withdrawal.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/rules/side_tasks.h"
#include "battle/services/battle_stage_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"
#include "stage/managers/base_post_operations.h"

namespace {

constexpr uint32_t kBaseTaskGarrisonTroop = 60;  // troop 60 + b guards base b
constexpr uint32_t kBaseTaskHeld = 0;
constexpr uint32_t kBaseTaskCaptured = 1;
constexpr uint32_t kBaseTaskArmyNone = 17;
constexpr uint32_t kBaseTaskSlotPeriod = 30;  // battle seconds between garrison slot turns

constexpr uint16_t kBaseTaskTroopUnplaced = 1u << 0;
constexpr uint16_t kBaseTaskTroopFinished = 1u << 2;
constexpr uint16_t kBaseTaskTroopHalted = 1u << 3;
// Bits 0 to 2. This is stricter than kBaseTaskTroopAway, which leaves out bit 1: a troop with just
// bit 1 set passes TaskTroopInPlay but fails a test against this mask.
constexpr uint16_t kBaseTaskTroopOutOfPlay = 0x7;
// Bits 0 to 3, so a halted troop is ruled out as well. BaseRegenStep uses it to leave a halted
// garrison's fighter unchanged.
constexpr uint16_t kBaseTaskTroopLevelHeld = 0xf;
constexpr uint16_t kBaseTaskTroopAway = kBaseTaskTroopUnplaced | kBaseTaskTroopFinished;
constexpr uint8_t kBaseTaskUnitAway = (1u << 0) | (1u << 2);


// Gate repair per second of a base effect, by the effect's level.
constexpr int32_t kBaseTaskEffectPercent[] = {10, 20, 35};
// The item each base kind offers its holder (20 = none).
constexpr uint32_t kBaseTaskItemKind[] = {2, 20, 1, 3, 20, 3, 2};
constexpr uint32_t kBaseTaskItemNone = 20;
constexpr uint32_t kBaseTaskItemRival = 0;  // given instead while a rival stands inside

constexpr int32_t kBaseTaskCaptureLoss = 25;  // side strength lost with a base
// The garrison's special fighter turns into the form's base fighter.
constexpr int32_t kBaseTaskRegenForm = 366;
constexpr uint32_t kBaseTaskRegenLastType = 466;
constexpr int32_t kBaseTaskRegenFrom = 99;

// The repair troop's template and order.
constexpr uint32_t kBaseTaskRepairTemplate = 0;
constexpr uint32_t kBaseTaskRepairCampaign = 8;
constexpr uint32_t kBaseTaskRepairTactical = 11;

// A troop in play for the base task: neither unplaced nor finished.
bool TaskTroopInPlay(const S_TROOP& troop) { return (troop.m_wFlags & kBaseTaskTroopAway) == 0; }

// Gives kBaseCount for an invalid node or a missing battle state. The clamp folds larger stored
// values into that same result, so callers need one comparison against kBaseCount.
uint32_t TaskBaseOfNode(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return kBaseCount;
  return std::min<uint32_t>(pState->m_AreaNode[dwNode].m_byBaseIndex, kBaseCount);
}

// A missing event manager counts as busy, so TaskMayAnnounce then stays silent.
bool TaskEventBusy() {
  const CEventManager* pManager = GetEventManager();
  return pManager == nullptr || pManager->IsBusy();
}

// The entry and exit announcements speak only to a player standing in a base on
// alert, for a computer troop, while no event runs.
bool TaskMayAnnounce(const S_TROOP& troop, uint32_t dwBase) {
  const S_BASE* pBase = FindBattleBase(dwBase);
  return pBase != nullptr && (troop.m_wFlags2 & S_TROOP::kFlags2PlayerTroop) == 0 && !TaskEventBusy() &&
         IsAnyPlayerInBaseNode(dwBase) && pBase->m_byFlag != 0 && pBase->m_dwKind == kBaseTaskHeld;
}

// An invalid side yields an empty mask, so BaseCaptureStep finds no rival for a base without a
// valid owner.
uint32_t TaskHostileMask(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwSide < kSideCount ? pState->m_Side[dwSide].m_dwHostileMask : 0u;
}

// Every troop of the side's troop and spare lists, in or out of play.
void TaskForEachSideTroop(uint32_t dwSide, PFN_TROOP_CALLBACK pfnCallback, void* pContext) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwSide >= kSideCount) return;
  const S_BATTLE_SIDE& side = pState->m_Side[dwSide];
  for (const S_INDEX_LIST8* pList : {&side.m_TroopList, &side.m_SpareList}) {
    for (uint32_t i = 0; i < pList->m_dwCount; ++i) {
      if (pList->m_pElement[i] < kTroopCount) pfnCallback(&pState->m_Troop[pList->m_pElement[i]], pContext);
    }
  }
}

void TaskCollectOnNode(uint32_t dwSide, S_TROOPS_ON_NODE* pList) {
  ForEachSideMember(dwSide, CollectTroopsOnNodeCallback, pList, kSideListTroops | kSideListSpares);
}

void SetResidenceCallback(S_TROOP* pTroop, void* pContext) {
  if (pTroop != nullptr) pTroop->m_dwBase = *static_cast<const uint32_t*>(pContext);
}

// Sets the halted bit and leaves the troop in play, so SpawnRepairTroop can clear the bit again
// later. A troop that is unplaced or finished is left as it is.
void TaskHaltTroop(uint32_t dwTroop) {
  if (S_TROOP* pTroop = FindBattleTroop(dwTroop); pTroop != nullptr && TaskTroopInPlay(*pTroop)) {
    pTroop->m_wFlags |= kBaseTaskTroopHalted;
  }
}

// Context for CountUnitOnBaseCallback. The base is input; the count must start at 0 because the
// callback adds to it.
struct S_BASE_TASK_UNITS_ON_BASE {
  uint32_t m_dwBase;
  uint32_t m_dwCount;
};

void CountUnitOnBaseCallback(S_UNIT* pUnit, void* pContext) {
  auto* pCount = static_cast<S_BASE_TASK_UNITS_ON_BASE*>(pContext);
  if (pUnit != nullptr && (pUnit->m_byFlags & kBaseTaskUnitAway) == 0 &&
      TaskBaseOfNode(pUnit->m_dwAreaNode) == pCount->m_dwBase) {
    ++pCount->m_dwCount;
  }
}

// An invalid node gives (0, 0, 0, 1), so vOut is filled either way.
void TaskNodePosition(uint32_t dwNode, float (&vOut)[4]) {
  const CBattleState* pState = GetBattleState();
  const float* pv = pState != nullptr && dwNode < kAreaNodeCount ? pState->m_AreaNode[dwNode].m_vPos : nullptr;
  for (uint32_t i = 0; i < 4; ++i) vOut[i] = pv != nullptr ? pv[i] : (i == 3 ? 1.0f : 0.0f);
}

// Looks at the sides other than the owner without consulting the hostile mask. With owner 0,
// counts of {3, 0, 1} give true and {3, 0, 0} give false.
bool TaskRivalInside(const BASE_SIDE_COUNTS& counts, uint32_t dwOwner) {
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (s != dwOwner && counts[s] > 0) return true;
  }
  return false;
}

}  // namespace

// The table is static, so the returned reference stays valid after the call.
const S_BASE_TASK_GATE_STEPS& GetBaseTaskGateSteps() {
  static constexpr S_BASE_TASK_GATE_STEPS kSteps{MarkBrokenGates, PlayerNearGatesStep, UpdateBaseGates,
                                                 UpdateGarrisonSlots};
  return kSteps;
}

void BaseThinkTask(uint32_t dwBase) { BaseThinkTask(dwBase, GetBaseTaskGateSteps()); }

void BaseThinkTask(uint32_t dwBase, const S_BASE_TASK_GATE_STEPS& gates) {
  if (GetGameModeState().TestFlags(kGameModeFlagHaltAll) || FindBattleBase(dwBase) == nullptr) return;
  BASE_SIDE_COUNTS counts{};
  // Taken once and shared by the later steps. The counts stay as they are when BaseCaptureStep
  // changes the owner, and the steps after it compare them with the new owner.
  CountNamedTroopsInBase(dwBase, counts);
  BaseEffectStep(dwBase);
  // Capture runs before GarrisonStep, so with the old garrison still in play the capturing pass
  // also takes the first second off the countdown: a length of 10 stands at 9 when that pass ends.
  BaseCaptureStep(dwBase, counts);
  BaseRegenStep(counts, dwBase);
  GarrisonStep(dwBase);
  if (gates.m_pfnMarkBrokenGates != nullptr) gates.m_pfnMarkBrokenGates(dwBase);
  RepairTroopStep(dwBase);
  if (gates.m_pfnPlayerNearGates != nullptr) gates.m_pfnPlayerNearGates(dwBase);
  if (gates.m_pfnUpdateBaseGates != nullptr) gates.m_pfnUpdateBaseGates(counts, dwBase);
  BaseItemStep(dwBase, counts);
  if (GetBattleTimeSeconds() % kBaseTaskSlotPeriod == 0 && gates.m_pfnUpdateGarrisonSlots != nullptr) {
    gates.m_pfnUpdateGarrisonSlots(dwBase);
  }
}

void CountNamedTroopsInBase(uint32_t dwBase, BASE_SIDE_COUNTS& counts) {
  // Cleared before the state check, so a missing battle state returns zeros instead of whatever
  // the caller's array held.
  counts[0] = counts[1] = counts[2] = 0;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  S_BASE_PRESENCE presence{dwBase, counts};
  for (uint32_t s = 0; s < kSideCount; ++s) {
    // Sides whose army is 17 or above are skipped, so their troops are neither counted nor given a
    // residence here.
    if (pState->m_Side[s].m_dwArmy < kBaseTaskArmyNone) ForEachSideTroop(s, BasePresenceCallback, &presence);
  }
}

// Does two jobs in one visit. It counts the troop if its leader stands in the base asked for, but
// it updates the residence for whichever base the leader is in, so the pass of one base can also
// record an entry or exit at another.
void BasePresenceCallback(S_TROOP* pTroop, void* pContext) {
  const auto* pPresence = static_cast<const S_BASE_PRESENCE*>(pContext);
  const CBattleState* pState = GetBattleState();
  if (pTroop == nullptr || pPresence == nullptr || pState == nullptr) return;
  S_TROOP& troop = *pTroop;
  // A troop out of play loses its residence without an exit announcement.
  if ((troop.m_wFlags & kBaseTaskTroopOutOfPlay) != 0) {
    troop.m_dwBase = kBaseCount;
    return;
  }
  if (!IsTroopTypeNamedOfficer(troop)) return;

  const uint32_t b = TaskBaseOfNode(GetTroopLeaderArea(troop));
  if (b < kBaseCount) {
    // The count comes before the owner test on the next line, so troops in a rival's base are
    // counted although they get no residence. BaseCaptureStep depends on this to see the
    // attackers.
    if (b == pPresence->m_dwBase && troop.m_dwSide < kSideCount) ++pPresence->m_pdwCounts[troop.m_dwSide];
    if (pState->m_Base[b].m_dwSide != troop.m_dwSide || troop.m_dwBase == b) return;
    // Residence is stored before the announcement test. An entry that may not be announced now is
    // therefore not announced on a later pass either, because the troop already counts as
    // resident.
    troop.m_dwBase = b;
    if (TaskMayAnnounce(troop, b)) AnnounceBaseEntry(troop.m_dwIndex, b);
    return;
  }
  const uint32_t r = troop.m_dwBase;
  if (r >= kBaseCount) return;
  // The base has changed hands since the troop took residence, so the residence is dropped
  // silently.
  if (pState->m_Base[r].m_dwSide != troop.m_dwSide) {
    troop.m_dwBase = kBaseCount;
    return;
  }
  // A leader stepping out alone is no exit: the residence lasts until no member in play stands on
  // the base.
  if (CountTroopMembersOnBase(troop.m_dwIndex, r) != 0) return;
  troop.m_dwBase = kBaseCount;
  if (TaskMayAnnounce(troop, r)) AnnounceBaseExit(troop.m_dwIndex, r);
}

// With 3 seconds left, three passes restore the gates while counting down to 0, and the fourth
// switches the effect off without a gain.
void BaseEffectStep(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || pBase->m_dwSide2 >= kSideCount) return;
  S_BASE& base = *pBase;
  if (base.m_Gauge2.m_dwValue == 0) {
    SetBaseEnabled(dwBase, false);
    base.m_dwSide2 = kSideCount;
    return;
  }
  --base.m_Gauge2.m_dwValue;
  // Levels above 2 use the last entry, 35 percent, which keeps the index inside the table.
  const int32_t nPercent = kBaseTaskEffectPercent[std::min<uint32_t>(base.m_dwWord, std::size(kBaseTaskEffectPercent) - 1)];
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    const uint32_t dwState = base.m_Post[g].m_dwState;
    if (dwState == kGateNone || dwState == kGateBroken || IsBaseObjectBusy(base, g)) continue;
    // Multiplies before dividing and keeps whole units: a maximum of 1500 at level 1 gains 1500 *
    // 20 / 100 = 300.
    const int32_t nGain = GetBaseObjectMax(base, g) * nPercent / 100;
    AddBaseObjectValue(base, g, static_cast<float>(nGain));
  }
}

// Finds the hostile sides present, settles the winner, moves the residences and then rewrites the
// base. The old owner is saved first because several steps still need it after the winner is
// known.
void BaseCaptureStep(uint32_t dwBase, const BASE_SIDE_COUNTS& counts) {
  CBattleState* pState = GetBattleState();
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || GetBaseStrength(dwBase) > 0) return;
  S_BASE& base = *pBase;
  const uint32_t dwOldOwner = base.m_dwSide;
  const uint32_t dwHostile = TaskHostileMask(dwOldOwner);
  uint32_t dwFirst = kSideCount;
  uint32_t dwSecond = kSideCount;
  // Collects up to two rivals. With hostile mask 0b110 and counts {4, 0, 2}, side 1 has nobody
  // inside, so dwFirst becomes 2 and dwSecond stays kSideCount.
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if ((dwHostile >> s & 1u) == 0 || counts[s] == 0) continue;
    if (dwFirst == kSideCount) {
      dwFirst = s;
    } else {
      dwSecond = s;
    }
  }
  if (dwFirst == kSideCount) return;

  // The old garrison and repair troop stop where they are.
  TaskHaltTroop(kBaseTaskGarrisonTroop + dwBase);
  TaskHaltTroop(base.m_dwTroop);

  const uint32_t dwNode = base.m_dwPlaceNode;
  uint8_t abyOwner[S_TROOPS_ON_NODE::kCapacity];
  uint8_t abyFirst[S_TROOPS_ON_NODE::kCapacity];
  uint8_t abySecond[S_TROOPS_ON_NODE::kCapacity];
  // These lists take leaders standing exactly on the base's place node. That is narrower than the
  // counts, which accept a node whenever its base index matches.
  S_TROOPS_ON_NODE owner{abyOwner, 0, dwNode};
  S_TROOPS_ON_NODE first{abyFirst, 0, dwNode};
  S_TROOPS_ON_NODE second{abySecond, 0, dwNode};
  TaskCollectOnNode(dwOldOwner, &owner);
  TaskCollectOnNode(dwFirst, &first);
  if (dwSecond < kSideCount) TaskCollectOnNode(dwSecond, &second);

  uint32_t dwNew = dwFirst;
  uint32_t dwPlayer = kMaxPlayers;
  if (dwSecond == kSideCount) {
    dwPlayer = FindPlayerOfSideInNode(dwFirst, dwNode);
  } else {
    // Each rival's chance goes with its troops on the base's node; a player standing
    // there wins the base for his side whatever the draw.
    const uint32_t r = RandomInt(first.m_dwCount + second.m_dwCount);
    // With 3 troops against 1, draws 0 to 2 pick dwFirst and 3 picks dwSecond.
    dwNew = r < first.m_dwCount ? dwFirst : dwSecond;
    dwPlayer = FindPlayerOfSideInNode(dwFirst, dwNode);
    // The first rival is looked up first, so with players of both rivals on the node the
    // lower-numbered side wins.
    if (dwPlayer < kMaxPlayers) {
      dwNew = dwFirst;
    } else {
      dwPlayer = FindPlayerOfSideInNode(dwSecond, dwNode);
      if (dwPlayer < kMaxPlayers) dwNew = dwSecond;
    }
  }

  uint32_t dwThisBase = dwBase;
  // Old residents are cleared, then the winners are entered directly. Since their residence
  // already equals this base, BasePresenceCallback raises no entry announcement for them
  // afterwards.
  TaskForEachSideTroop(dwOldOwner, ClearTroopBaseCallback, &dwThisBase);
  const S_TROOPS_ON_NODE& winners = dwNew == dwFirst ? first : second;
  for (uint32_t i = 0; i < winners.m_dwCount; ++i) SetResidenceCallback(&pState->m_Troop[winners.m_pbyTroops[i]], &dwThisBase);

  if (dwPlayer < kMaxPlayers) {
    const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
    // A player on his home side scores the troops around him. If he fights for another side, the
    // alert of his valid home side advances instead.
    if (player.m_nSide == static_cast<int32_t>(dwNew)) {
      if (player.m_nSide == player.m_nHomeSide) {
        ScoreTroopsAroundPlayer(dwPlayer);
      } else if (player.m_nHomeSide >= 0 && player.m_nHomeSide < static_cast<int32_t>(kSideCount)) {
        AdvanceSideAlert(static_cast<uint32_t>(player.m_nHomeSide));
      }
    }
  }

  ChangeSideStrength(dwOldOwner, -kBaseTaskCaptureLoss);
  // The owner is written before SyncBasePostSides runs, as that call receives just the base and
  // has to find the new side in it.
  base.m_dwSide = dwNew;
  base.m_nValue = std::clamp(GetBaseKindValue(base.m_dwPlaceKind), -S_BASE::kValueLimit, S_BASE::kValueLimit);
  base.m_dwKind = kBaseTaskCaptured;
  // The gates take the new owner's side; they open through the gate step while the
  // base waits for its new garrison.
  SyncBasePostSides(base);
  // Starts the countdown at its full length; GarrisonClearStep runs it down before the old
  // garrison's officers are removed.
  base.m_Gauge3.m_dwValue = base.m_Gauge3.m_dwMax;
  AnnounceBaseCapture(dwNew, dwBase, dwPlayer);
}

void BaseRegenStep(const BASE_SIDE_COUNTS& counts, uint32_t dwBase) {
  CBattleState* pState = GetBattleState();
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || pBase->m_dwKind != kBaseTaskHeld || TaskRivalInside(counts, pBase->m_dwSide)) return;
  S_BASE& base = *pBase;
  const int32_t nKindValue = GetBaseKindValue(base.m_dwPlaceKind);
  // Widened to 64 bits so that adding 1 cannot overflow. With a kind value of 300, 99 becomes 100
  // and 350 drops to 300.
  const int64_t nRaised = std::min<int64_t>(int64_t{base.m_nValue} + 1, nKindValue);
  base.m_nValue = static_cast<int32_t>(std::clamp<int64_t>(nRaised, -S_BASE::kValueLimit, S_BASE::kValueLimit));
  if (base.m_nValue <= kBaseTaskRegenFrom) return;

  S_TROOP& garrison = pState->m_Troop[kBaseTaskGarrisonTroop + dwBase];
  if ((garrison.m_wFlags & kBaseTaskTroopLevelHeld) != 0) return;
  const uint32_t m = GetTroopKind17MemberNumber(garrison.m_dwIndex);
  if (m >= S_TROOP::kMemberCapacity) return;
  const uint32_t u = GetTroopMemberUnit(garrison, m);
  if (u >= kUnitCount) return;
  S_UNIT& unit = pState->m_Unit[u];
  // A member that is away, or that has an officer entry, keeps its unit type.
  if ((unit.m_byFlags & kBaseTaskUnitAway) != 0 || unit.m_dwOfficerEntry < kOfficerEntryCount) return;
  const int32_t nType = RemapFormId(kBaseTaskRegenForm, garrison.m_dwFormBlock);
  // A negative remap result becomes 0 and large ones stop at 466. Later passes write the same type
  // again, so nothing has to record that the change was made.
  unit.m_dwUnitType = std::min(static_cast<uint32_t>(std::max(nType, 0)), kBaseTaskRegenLastType);
}

void GarrisonStep(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr) return;
  GarrisonClearStep(dwBase);
  RebuildGarrisonStep(dwBase);
  // Read after both steps, so a garrison rebuilt in this pass can end the captured state at once.
  const S_TROOP& garrison = *FindBattleTroop(kBaseTaskGarrisonTroop + dwBase);
  // The side test is essential: the halted old garrison can still pass the flag test, since mask
  // 0x7 has no halted bit, and it must not count as the new owner's.
  if (pBase->m_dwKind == kBaseTaskCaptured && (garrison.m_wFlags & kBaseTaskTroopOutOfPlay) == 0 &&
      garrison.m_dwSide == pBase->m_dwSide) {
    pBase->m_dwKind = kBaseTaskHeld;
    pBase->m_Gauge3.m_dwValue = 0;
  }
}

// A countdown of 2 takes two passes to reach 0; the third removes the officers if the garrison is
// still in play.
void GarrisonClearStep(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || pBase->m_dwKind == kBaseTaskHeld) return;
  const S_TROOP& garrison = *FindBattleTroop(kBaseTaskGarrisonTroop + dwBase);
  if (pBase->m_Gauge3.m_dwValue == 0 && TaskTroopInPlay(garrison)) {
    RemoveTroopOfficers(garrison.m_dwIndex);
  } else if (pBase->m_Gauge3.m_dwValue > 0) {
    --pBase->m_Gauge3.m_dwValue;
  }
}

// Does nothing while the garrison is in play, so after a capture the old one has to leave first.
// The base's kind is not tested: a held base without its garrison is rebuilt too.
void RebuildGarrisonStep(uint32_t dwBase) {
  const S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || TaskTroopInPlay(*FindBattleTroop(kBaseTaskGarrisonTroop + dwBase))) return;
  const uint32_t dwRally = GetBaseRallyNode(dwBase);
  if (dwRally >= kAreaNodeCount) {
    // A base without a node has no rally point: its slots place the garrison.
    SetUpBaseGarrison(dwBase, nullptr, 0.0f, kAreaNodeCount);
    return;
  }
  float vRally[4];
  float vBase[4];
  TaskNodePosition(dwRally, vRally);
  TaskNodePosition(pBase->m_dwPlaceNode, vBase);
  SetUpBaseGarrison(dwBase, &vRally, GetHeadingBetween(vBase, vRally), dwRally);
}

void RepairTroopStep(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || pBase->m_dwKind != kBaseTaskHeld) return;
  S_BASE& base = *pBase;
  if (base.m_byFlag != 0) {
    RetireRepairTroop(dwBase);
    return;
  }
  bool bStillBusy = false;
  // Gates are judged one by one. If gates 0 and 1 are both broken and only gate 1 is busy, gate 0
  // opens while gate 1 still calls for the repair troop.
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    if (base.m_Post[g].m_dwState != kGateBroken) continue;
    if (IsBaseObjectBusy(base, g)) {
      bStillBusy = true;
    } else {
      base.m_Post[g].m_dwState = kGateOpen;
    }
  }
  if (bStillBusy) {
    SpawnRepairTroop(dwBase);
  } else {
    RetireRepairTroop(dwBase);
  }
}

// Keeps the troop's index in the base, so SpawnRepairTroop can set the same troop going again.
void RetireRepairTroop(uint32_t dwBase) {
  if (const S_BASE* pBase = FindBattleBase(dwBase)) TaskHaltTroop(pBase->m_dwTroop);
}

void SpawnRepairTroop(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr) return;
  S_BASE& base = *pBase;
  // While m_dwTroop names a troop, no second one is made; if that troop is in play, its halt is
  // lifted.
  if (S_TROOP* pRepair = FindBattleTroop(base.m_dwTroop)) {
    if (TaskTroopInPlay(*pRepair)) pRepair->m_wFlags &= static_cast<uint16_t>(~kBaseTaskTroopHalted);
    return;
  }
  const bool bBroken = std::any_of(std::begin(base.m_Post), std::end(base.m_Post),
                                   [](const S_BASE::S_POST& post) { return post.m_dwState == kGateBroken; });
  if (!bBroken) return;
  const uint32_t dwFrom = FindNearestBaseOfSide(base.m_dwSide, base.m_dwPlaceNode, nullptr);
  if (dwFrom >= kAreaNodeCount) return;
  float vFrom[4];
  float vBase[4];
  TaskNodePosition(dwFrom, vFrom);
  TaskNodePosition(base.m_dwPlaceNode, vBase);
  const uint32_t t = AllocateTemplateTroop(kBaseTaskRepairTemplate, base.m_dwSide);
  if (t >= kTroopCount) return;
  S_TEMPLATE_ORDER order{kBaseTaskRepairCampaign, kBaseTaskRepairTactical, dwBase, base.m_dwPlaceNode, {}};
  std::copy(std::begin(vBase), std::end(vBase), order.m_vTarget);
  DeployTemplateTroop(kBaseTaskRepairTemplate, t, base.m_dwSide, vFrom, GetHeadingBetween(vBase, vFrom), order,
                      dwFrom);
  // Stored last. The early returns above leave m_dwTroop unchanged, so a later pass can try again.
  base.m_dwTroop = t;
}

void BaseItemStep(uint32_t dwBase, const BASE_SIDE_COUNTS& counts) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || pBase->m_dwPlaceKind >= std::size(kBaseTaskItemKind)) return;
  S_BASE& base = *pBase;
  const uint32_t dwItem = kBaseTaskItemKind[base.m_dwPlaceKind];
  // Kinds 1 and 4 hold 20 in the item table and leave before the countdown moves.
  if (base.m_dwPlaceKind == 1 || base.m_dwPlaceKind == 4) return;
  // Runs down whoever owns the base. If it reaches 0 under another side it stays there, and the
  // item drops on the first pass that finds player 0's side as owner.
  if (base.m_Gauge.m_dwValue > 0) --base.m_Gauge.m_dwValue;
  if (base.m_Gauge.m_dwValue != 0 || dwItem >= kBaseTaskItemNone) return;
  if (GetPlayerInfo().m_Player[0].m_nSide != static_cast<int32_t>(base.m_dwSide)) return;
  const uint32_t dwKind = TaskRivalInside(counts, base.m_dwSide) ? kBaseTaskItemRival : dwItem;
  // With a period of 90 the third argument is 90 * 60 = 5400. The countdown then restarts at 90,
  // so the next drop is 90 passes away.
  DropItemAt(base.m_vUnnamed, dwKind, static_cast<float>(base.m_Gauge.m_dwMax) * 60.0f, 0.0f);
  base.m_Gauge.m_dwValue = base.m_Gauge.m_dwMax;
}

uint32_t CountTroopMembersOnBase(uint32_t dwTroop, uint32_t dwBase) {
  const S_TROOP* pTroop = FindBattleTroop(dwTroop);
  if (pTroop == nullptr || dwBase >= kBaseCount) return 0;
  S_BASE_TASK_UNITS_ON_BASE count{dwBase, 0};
  ForEachActiveTroopMember(*pTroop, CountUnitOnBaseCallback, &count);
  return count.m_dwCount;
}

// Once 36 entries are stored, further troops are left out, which keeps the caller's array in
// bounds.
void CollectTroopsOnNodeCallback(S_TROOP* pTroop, void* pContext) {
  auto* pList = static_cast<S_TROOPS_ON_NODE*>(pContext);
  if (pTroop == nullptr || pList == nullptr || pList->m_dwCount >= S_TROOPS_ON_NODE::kCapacity) return;
  if (GetTroopLeaderArea(*pTroop) != pList->m_dwNode) return;
  pList->m_pbyTroops[pList->m_dwCount++] = static_cast<uint8_t>(pTroop->m_dwIndex);
}

void ClearTroopBaseCallback(S_TROOP* pTroop, void* pContext) {
  if (pTroop != nullptr && pContext != nullptr && pTroop->m_dwBase == *static_cast<const uint32_t*>(pContext)) {
    pTroop->m_dwBase = kBaseCount;
  }
}
