/*
 * Builds troop records and their member units from set-up rows. The scenario and garrison builders
 * follow the same course: they re-initialise the record, fill it from the row or base and the
 * side's defaults, draw units from the free-unit ring, spawn them, move the troop's anchor to the
 * leader and restart the troop AI. A template troop becomes an adjusted row copy that goes through
 * the scenario builder, after which its order is written over the fresh AI record. A finished
 * troop must be released before its record is re-initialised, and while a save is being resumed
 * the AI records are left alone.
 */
#include "ai/unit/troop_setup.h"

#include <algorithm>
#include <cstring>

#include "ai/navigation/destination_choices.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_release.h"
#include "ai/unit/member_steps.h"
#include "ai/world/troop_ai_table.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint32_t kSetupPersonNone = 394;
constexpr int32_t kSetupPersonMax = 393;
constexpr int32_t kSetupUnitTypeMax = 466;
constexpr int32_t kSetupJobMax = 28;
constexpr int32_t kSetupCampaignKindMax = 8;
constexpr int32_t kSetupLevelMax = 4;
constexpr int32_t kSetupDisbandMax = 2;
constexpr int32_t kSetupMapMax = 95999;
constexpr int32_t kSetupUnitKind8 = 8;
constexpr uint32_t kSetupGarrisonPerson = 378;
constexpr uint32_t kSetupGarrisonLevel = 2;
constexpr uint32_t kSetupGarrisonCampaign = 5;
constexpr uint32_t kSetupGarrisonSlotEnd = 6;
constexpr uint32_t kSetupFirstGarrisonTroop = 60;
constexpr uint32_t kSetupPlainDynamicLimit = 6;
constexpr uint32_t kSetupTroopFlagFinished = 1u << 2;
constexpr uint32_t kSetupTroopFlagReleased = 1u << 5;
constexpr uint32_t kSetupModeResuming = 1u << 18;
constexpr float kSetupDegToRad = 0.017453292f;
constexpr float kSetupRadToDeg = 57.29578f;
constexpr float kSetupProbeHeight = 10000.0f;

int32_t SetupClamp(int32_t n, int32_t nLow, int32_t nHigh) { return std::clamp(n, nLow, nHigh); }

bool IsResuming() { return GetGameModeState().TestFlags(kSetupModeResuming); }

// The troop's AI record, or null without a battle world.
S_TROOP_AI* SetupTroopAiRecord(uint32_t dwTroop) { return FindTroopAiRecord(dwTroop); }

// A row value of -1 takes the side's default; both are clamped to the range.
uint32_t RowOrDefault(int32_t nRow, uint32_t dwDefault, int32_t nMax) {
  // Only -1 asks for the default; other negative values clamp to 0. With a maximum of 17, a row
  // value of 30 gives 17, -5 gives 0, and -1 with a side default of 20 gives 17.
  if (nRow == -1) return static_cast<uint32_t>(std::min<uint32_t>(dwDefault, static_cast<uint32_t>(nMax)));
  return static_cast<uint32_t>(SetupClamp(nRow, 0, nMax));
}

// Person id of a row: -1 takes the person id of member entry 0's unit type.
uint32_t RowPersonId(const S_TROOP_TEMPLATE& row) {
  if (row.m_nNameIndex != -1) return static_cast<uint32_t>(SetupClamp(row.m_nNameIndex, 0, kSetupPersonMax));
  if (row.m_Member[0].m_nUnitType < 0) return kSetupPersonNone;
  const S_UNIT_TYPE* pType =
      GetUnitTypeData(static_cast<uint32_t>(std::min(row.m_Member[0].m_nUnitType, kSetupUnitTypeMax)));
  if (pType == nullptr) return kSetupPersonNone;
  return static_cast<uint32_t>(SetupClamp(pType->m_nWord[S_UNIT_TYPE::kWordType], 0, kSetupPersonMax));
}

bool IsUnitTypeOfKind8(uint32_t dwUnitType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  return pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordKind] == kSetupUnitKind8;
}

// Pops a unit for the troop and lists it; 300 when the ring is empty or the list is
// full (the unit then stays in the ring).
uint32_t TakeMemberUnit(CBattleState& state, S_TROOP& troop) {
  if (state.m_SpawnPools.m_FreeUnits.m_dwCount == 0 || troop.m_Members.m_dwCount >= troop.m_Members.m_dwCapacity) {
    return kUnitCount;
  }
  const uint32_t dwUnit = PopFreeUnit();
  if (dwUnit >= kUnitCount) return kUnitCount;
  troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
  return dwUnit;
}

// The reserve member: listed after the members, out of action from the start, with
// one empty slot for the refill to fill. Only when a unit and list room are left.
void AddReserveMember(CBattleState& state, uint32_t dwTroop) {
  S_TROOP& troop = state.m_Troop[dwTroop];
  // Read before TakeMemberUnit, whose append raises the count: after four members numbered 0 to 3
  // the reserve gets number 4.
  const uint32_t dwNumber = troop.m_Members.m_dwCount;
  const uint32_t dwUnit = TakeMemberUnit(state, troop);
  if (dwUnit >= kUnitCount) return;
  S_UNIT& unit = state.m_Unit[dwUnit];
  unit.m_dwTroop = std::min(dwTroop, kTroopCount);
  UnitMemberNumber(unit) = dwNumber;
  UnitCapacity(unit) = 1;
  UnitSecondMax(unit) = 0;
  unit.m_dwFirstMask = 0;
  unit.m_dwSecondMask = 0;
  UnitSoldiersAlive(unit) = 0;
  unit.m_dwStrength = 0;
  UnitSecondValue(unit) = 0;
  UnitRespawnedCount(unit) = 0;
  unit.m_byFlags = kUnitFlagsOutOfAction;
  // Set only once a unit has been listed, so a troop that found no unit or list room is not marked
  // as having a reserve.
  troop.m_wFlags2 |= kTroopFlags2Reserve;
}

// The leader member's record, or null for a troop without members.
S_UNIT* LeaderMember(CBattleState& state, const S_TROOP& troop) {
  if (troop.m_Members.m_dwCount == 0) return nullptr;
  const uint32_t dwUnit = GetTroopLeaderUnit(troop);
  return dwUnit < kUnitCount ? &state.m_Unit[dwUnit] : nullptr;
}

void SetupCopy4(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

// A troop that finished and was not yet released gives its members back first.
void ReleaseIfFinished(const S_TROOP& troop, uint32_t dwTroop) {
  // Reads the flags of the old record, so callers run this before InitTroopRecord; a troop already
  // released is not released a second time.
  if ((troop.m_wFlags & kSetupTroopFlagFinished) != 0 && (troop.m_wFlags & kSetupTroopFlagReleased) == 0) {
    ReleaseTroop(dwTroop, false);
  }
}

}  // namespace

uint32_t CountRowMembers(const S_TROOP_TEMPLATE& row) {
  // Stops at the first -1, so entries behind a gap are ignored: unit types 5, 7, -1, 9 count as 2.
  // Other negative types still count and are clamped to 0 when the member is spawned.
  uint32_t n = 0;
  while (n < S_TROOP::kMemberCapacity && row.m_Member[n].m_nUnitType != -1) ++n;
  return n;
}

uint32_t PickFormationForRow(const S_TROOP_TEMPLATE& row) {
  // The leader's entry is counted by the starting 1 and not looked up. With four members whose
  // jobs after the first have form counts 2, 1 and 3, c ends at 3 and the result is 1; formation 2
  // never comes from here.
  uint32_t c = 1;
  const uint32_t dwCount = CountRowMembers(row);
  for (uint32_t i = 1; i < dwCount; ++i) {
    const S_JOB_DATA* pJob = GetJobData(static_cast<uint32_t>(SetupClamp(row.m_Member[i].m_nValue, 0, kSetupJobMax)));
    if (pJob != nullptr && pJob->m_nFormCount > 1) ++c;
  }
  return c % 2;
}

void SetUpTroopFromRow(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& row, bool bReserve,
                       uint32_t dwFormation, uint32_t dwAreaNode) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return;
  CBattleState& state = *pState;
  if (dwFormation == kFormationChoose) dwFormation = PickFormationForRow(row);

  S_TROOP& troop = state.m_Troop[dwTroop];
  InitTroopRecord(&troop, dwTroop);
  dwSide = std::min(dwSide, kSideCount - 1);
  troop.m_dwSide = dwSide;
  TroopRespawnInPlace(troop) = row.m_nWord32 != 0 ? 1 : 0;
  // The place is kept on the map: a row may come from a script or an outside file.
  troop.m_vPos[0] = static_cast<float>(SetupClamp(row.m_nX, 0, kSetupMapMax));
  troop.m_vPos[1] = 0.0f;
  troop.m_vPos[2] = static_cast<float>(SetupClamp(row.m_nZ, 0, kSetupMapMax));
  troop.m_vPos[3] = 1.0f;
  TroopHeading(troop) = static_cast<float>(row.m_nHeading) * kSetupDegToRad;
  TroopDisbandMode(troop) = static_cast<uint32_t>(SetupClamp(row.m_nWord28, 0, kSetupDisbandMax));
  TroopFormation(troop) = std::min(dwFormation, kFormationChoose);
  troop.m_dwLevel = troop.m_dwLevelCopy = static_cast<uint32_t>(SetupClamp(row.m_nState, 0, kSetupLevelMax));

  const S_BATTLE_SIDE& side = state.m_Side[dwSide];
  troop.m_dwTypeWord = RowPersonId(row);
  TroopAppearanceC(troop) = RowOrDefault(row.m_nValueA, side.m_dwAppearance, 17);
  TroopAppearanceB(troop) = RowOrDefault(row.m_nLevel, side.m_dwAttributeB, 3);
  TroopAppearanceA(troop) = RowOrDefault(row.m_nValueB, side.m_dwAttributeA, 5);
  if (row.m_nKeepPlayerStart != 0) troop.m_wFlags |= kTroopFlagUnplaced;

  if (dwAreaNode == kAreaNodeCount) {
    const float vProbe[4] = {troop.m_vPos[0], kSetupProbeHeight, troop.m_vPos[2], 1.0f};
    dwAreaNode = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(vProbe)), vProbe);
  }

  // Members: the leader at the troop's place, the others around the leader. A ring
  // that runs dry ends the list there.
  const uint32_t dwCount = CountRowMembers(row);
  // Starts at the row's place and moves to the leader once that member is spawned, because the
  // others gather around where the leader really stands. If no unit could be drawn it keeps the
  // row's place, which then becomes the troop's anchor.
  float vOrigin[4];
  SetupCopy4(vOrigin, troop.m_vPos);
  uint32_t dwOriginNode = dwAreaNode;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint32_t dwUnit = TakeMemberUnit(state, troop);
    if (dwUnit >= kUnitCount) break;
    const S_MEMBER_FORM form{static_cast<uint32_t>(SetupClamp(row.m_Member[i].m_nUnitType, 0, kSetupUnitTypeMax)),
                             static_cast<uint32_t>(SetupClamp(row.m_Member[i].m_nValue, 0, kSetupJobMax))};
    SpawnTroopMember(dwUnit, dwTroop, i, form, vOrigin, dwOriginNode);
    if (i == 0) {
      SetupCopy4(vOrigin, state.m_Unit[dwUnit].m_vPos);
      dwOriginNode = state.m_Unit[dwUnit].m_dwAreaNode;
    }
  }
  // Comes after the loop because the reserve must be the last in the list; when the members have
  // used up the ring or the list, the troop simply goes without.
  if (bReserve) AddReserveMember(state, dwTroop);

  const S_UNIT* pLeader = LeaderMember(state, troop);
  troop.m_dwUnitType = pLeader != nullptr ? pLeader->m_dwUnitType : kUnitTypeNone;
  SetupCopy4(troop.m_vPos, vOrigin);
  SetupCopy4(troop.m_vGoal, vOrigin);
  TroopRespawnValue(troop) = 0;
  // Taken after all spawns, so a troop cut short by an empty ring gets its maximum from the
  // members it really has, not from those the row asked for.
  TroopRespawnMax(troop) = CountTroopSoldiers(dwTroop);
  if (IsUnitTypeOfKind8(troop.m_dwUnitType)) troop.m_wFlags2 |= kTroopFlags2Kind8;

  // A resumed battle gets its records built but keeps the AI state as it stands, since a restart
  // here would overwrite it.
  if (IsResuming()) return;
  // The members' unit AI starts with the troop's: a unit AI record without its troop AI
  // never thinks, so the troop would stand for the whole battle.
  if (S_TROOP_AI* pRecord = SetupTroopAiRecord(dwTroop)) {
    pRecord->m_dwTroop = dwTroop;
    RestartTroopAi(pRecord);
    pRecord->m_dwCampaignOrder = static_cast<uint32_t>(SetupClamp(row.m_nValueC, 0, kSetupCampaignKindMax));
  }
}

void SetUpBaseGarrison(uint32_t dwBase, const float (*pvRally)[4], float fHeading, uint32_t dwAreaNode) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return;
  CBattleState& state = *pState;
  const S_BASE& base = state.m_Base[dwBase];
  // Preset to the full slot count, so a base without an end slot uses every one. Slot states 1, 3,
  // 6, 2 give n = 2: the slot behind the end mark is not used.
  uint32_t n = S_BASE::kPointCount;
  for (uint32_t i = 0; i < S_BASE::kPointCount; ++i) {
    if (base.m_Point[i].m_dwState == kSetupGarrisonSlotEnd) {
      n = i;
      break;
    }
  }
  const uint32_t dwTroop = kSetupFirstGarrisonTroop + dwBase;
  const uint32_t dwOwner = base.m_dwSide;
  S_TROOP& troop = state.m_Troop[dwTroop];
  if (dwOwner < kSideCount) {
    S_INDEX_LIST8& list = state.m_Side[dwOwner].m_ThirdList;
    // A garrison rebuilt without a release is listed once.
    if (!list.Contains(static_cast<uint8_t>(dwTroop))) list.Append(static_cast<uint8_t>(dwTroop));
  }
  ReleaseIfFinished(troop, dwTroop);

  InitTroopRecord(&troop, dwTroop);
  const uint32_t dwSide = std::min(dwOwner, kSideCount - 1);
  const S_BATTLE_SIDE& side = state.m_Side[dwSide];
  troop.m_dwSide = dwSide;
  TroopRespawnInPlace(troop) = 0;
  TroopDisbandMode(troop) = 0;
  TroopFormation(troop) = n % 2;
  troop.m_dwTypeWord = kSetupGarrisonPerson;
  TroopAppearanceA(troop) = std::min(side.m_dwAttributeA, 5u);
  TroopAppearanceB(troop) = std::min(side.m_dwAttributeB, 3u);
  TroopAppearanceC(troop) = std::min(side.m_dwAppearance, 17u);
  troop.m_wFlags2 |= kTroopFlags2Garrison | kTroopFlags2Bit11;
  troop.m_dwLevel = troop.m_dwLevelCopy = kSetupGarrisonLevel;

  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t dwUnit = TakeMemberUnit(state, troop);
    if (dwUnit >= kUnitCount) break;
    SpawnGarrisonMember(dwUnit, dwBase, dwTroop, i, pvRally, fHeading, dwAreaNode);
  }
  AddReserveMember(state, dwTroop);

  if (const S_UNIT* pLeader = LeaderMember(state, troop)) {
    troop.m_dwUnitType = pLeader->m_dwUnitType;
    SetupCopy4(troop.m_vPos, pLeader->m_vPos);
    SetupCopy4(troop.m_vGoal, pLeader->m_vPos);
    TroopHeading(troop) = pLeader->m_fValue6;
  }
  TroopRespawnValue(troop) = 0;
  TroopRespawnMax(troop) = CountTroopSoldiers(dwTroop);

  if (IsResuming()) return;
  // The members' unit AI starts with the troop's: a unit AI record without its troop AI
  // never thinks, so the troop would stand for the whole battle.
  if (S_TROOP_AI* pRecord = SetupTroopAiRecord(dwTroop)) {
    pRecord->m_dwTroop = dwTroop;
    RestartTroopAi(pRecord);
    pRecord->m_dwCampaignOrder = kSetupGarrisonCampaign;
  }
}

void DeployTemplateTroop(uint32_t dwTemplate, uint32_t dwTroop, uint32_t dwSide, const float (&vPosition)[4],
                         float fHeading, const S_TEMPLATE_ORDER& order, uint32_t dwAreaNode) {
  CBattleState* pState = GetBattleState();
  const S_TMPARMY_DATA* pTemplate = GetTmpArmyData(dwTemplate);
  if (pState == nullptr || pTemplate == nullptr || dwTroop >= kTroopCount || dwSide >= kSideCount) return;
  CBattleState& state = *pState;
  ReleaseIfFinished(state.m_Troop[dwTroop], dwTroop);
  const bool bReserve = dwTemplate == 1 || dwTemplate == 12 || dwTemplate == 13;
  const uint32_t dwFormation = dwTemplate == 13 ? 2 : kFormationChoose;

  // A copy, because the template table serves later deployments too and must not take on this
  // one's place and side.
  S_TROOP_TEMPLATE row = *pTemplate;
  S_INDEX_LIST8& list = state.m_Side[dwSide].m_SpareList;
  if (!list.Contains(static_cast<uint8_t>(dwTroop))) list.Append(static_cast<uint8_t>(dwTroop));
  // Clamped while still a float, because converting a float outside the integer's range is
  // undefined. An x of -3.5 becomes 0 and 100000 becomes 95999.
  row.m_nX = static_cast<int32_t>(std::clamp(vPosition[0], 0.0f, static_cast<float>(kSetupMapMax)));
  row.m_nZ = static_cast<int32_t>(std::clamp(vPosition[2], 0.0f, static_cast<float>(kSetupMapMax)));
  // The row holds whole degrees and the cast cuts towards zero, so the troop may end up almost one
  // degree off: 1.0 radian is 57.3 degrees, stored as 57, and comes back as about 0.995.
  row.m_nHeading = static_cast<int32_t>(fHeading * kSetupRadToDeg);
  row.m_nSide = static_cast<int32_t>(dwSide);
  row.m_nValueC = static_cast<int32_t>(std::min<uint32_t>(order.m_dwCampaignKind, kSetupCampaignKindMax));
  SetUpTroopFromRow(dwTroop, dwSide, row, bReserve, dwFormation, dwAreaNode);
  // Set after the build, since SetUpTroopFromRow starts the record afresh and would drop the bit.
  state.m_Troop[dwTroop].m_wFlags2 |= kTroopFlags2Dynamic;

  if (IsResuming()) return;
  if (S_TROOP_AI* pRecord = SetupTroopAiRecord(dwTroop)) {
    // The builder has just restarted this AI record, so the order goes in afterwards; written
    // earlier it would have to survive that restart.
    pRecord->m_dwTacticalOrder = order.m_dwTacticalKind;
    // The record keeps the spot in one byte: 300 is stored as 255 instead of wrapping to 44.
    pRecord->m_byTacticalSpot = static_cast<uint8_t>(std::min<uint32_t>(order.m_dwSpot, 255));
    pRecord->m_byTacticalNode = static_cast<uint8_t>(std::min<uint32_t>(order.m_dwNode, kAreaNodeCount));
    pRecord->m_dwCampaignOrder = order.m_dwCampaignKind;
    pRecord->m_dwTacticalTroop = kTroopCount;
    SetupCopy4(pRecord->m_vTacticalPoint, order.m_vTarget);
  }
}

bool CanSpawnTemplateTroop(uint32_t dwSide, uint32_t dwMemberCount) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwSide >= kSideCount) return false;
  if (pState->m_SpawnPools.m_SpareTroops.m_dwCount == 0) return false;
  const S_INDEX_LIST8& list = pState->m_Side[dwSide].m_SpareList;
  uint32_t dwPlain = 0;
  for (uint32_t i = 0; i < list.m_dwCount; ++i) {
    const uint32_t dwTroop = list.m_pElement[i];
    // Any plan-role bit keeps a troop out of the count: a side with seven listed troops, two of
    // them with a role, has five plain ones and stays under the limit of six.
    if (dwTroop < kTroopCount && (pState->m_Troop[dwTroop].m_wFlags2 & kTroopFlags2PlanRoles) == 0) ++dwPlain;
  }
  if (dwPlain >= kSetupPlainDynamicLimit) return false;
  // The reserve is not part of the count that AllocateTemplateTroop passes. A template with four
  // entries is accepted with exactly four units in the ring, and its reserve then finds none left.
  return pState->m_SpawnPools.m_FreeUnits.m_dwCount >= dwMemberCount;
}

uint32_t AllocateTemplateTroop(uint32_t dwTemplate, uint32_t dwSide) {
  const S_TMPARMY_DATA* pTemplate = GetTmpArmyData(dwTemplate);
  if (pTemplate == nullptr || !CanSpawnTemplateTroop(dwSide, CountRowMembers(*pTemplate))) return kTroopCount;
  return PopSpareTroop();
}

uint32_t FindNearestBaseOfSide(uint32_t dwSide, uint32_t dwNode, uint32_t* pdwBase) {
  const CBattleState* pState = GetBattleState();
  // Without a battle state this yields kBaseCount, so the function returns before pState is used
  // to read the base.
  const uint32_t dwBase = pState != nullptr && dwSide < kSideCount ? FindNearestFriendlyBase(dwNode, dwSide)
                                                                    : kBaseCount;
  if (pdwBase != nullptr) *pdwBase = std::min(dwBase, kBaseCount);
  if (dwBase >= kBaseCount) return kAreaNodeCount;
  return std::min(pState->m_Base[dwBase].m_dwPlaceNode, kAreaNodeCount);
}

void AddUnitSoldiersAlive(S_UNIT* pUnit, int32_t n) {
  // The sum is done in signed 64 bits because the stored count is unsigned: 3 alive with n = -5
  // gives -2, clamped to 0, where unsigned arithmetic would wrap to a huge number. 8 alive plus 5
  // in a unit of 10 gives 10.
  const int64_t nAlive = static_cast<int64_t>(UnitSoldiersAlive(*pUnit)) + n;
  UnitSoldiersAlive(*pUnit) = static_cast<uint32_t>(std::clamp<int64_t>(nAlive, 0, UnitCapacity(*pUnit)));
}
