#include "ai/orders/troop_refill.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "app/core/game_random.h"
#include "ai/route/area_node_spawn.h"
#include "ai/navigation/navigation_map.h"
#include "ai/side/side_plan_rect.h"
#include "ai/troop/base_strength.h"
#include "ai/unit/troop_setup.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"

namespace {

// Leader and soldier value percent of each value table: tables 0-2 are the weaker
// refills at a base whose effect favours the troop's enemy, table 3 the full values.
constexpr uint32_t kRefillLeaderPercent[] = {85, 80, 75, 100};
constexpr uint32_t kRefillSoldierPercent[] = {65, 60, 55, 100};

constexpr uint16_t kRefillTroopBusy = 0xf;  // unplaced, withdrawing, finished, marked
constexpr uint16_t kRefillFromScenario = 1u << 0;
constexpr uint8_t kRefillUnitUnplaced = 1u << 0;
constexpr uint8_t kRefillUnitNoLeader = 1u << 1;
constexpr uint8_t kRefillUnitOutOfAction = 1u << 2;
constexpr uint8_t kRefillUnitStatusBits = 0xf;
constexpr uint32_t kRefillPeriodSeconds = 10;
constexpr uint32_t kRefillPreferredSlot = 1;  // garrison slot state whose member models first
constexpr uint32_t kRefillMaxSlots = 30;
constexpr uint32_t kRefillMaxJob = 28;
constexpr uint32_t kRefillMaxUnitType = 466;
constexpr uint32_t kRefillMaxRespawned = 29;
constexpr uint32_t kRefillFullValue = 1000;
constexpr int32_t kRefillGuardKind = 18;     // a garrison's guard, upgraded at a weak large base
constexpr int32_t kRefillDrawnKind = 1;      // generic officer, drawn by difficulty
constexpr int32_t kRefillGuardForm = 356;
constexpr int32_t kRefillLargeBaseValue = 99;
constexpr uint32_t kRefillNoSpecialMember = 10;

uint32_t RefillBit(uint32_t dwSlot) { return dwSlot < 32 ? 1u << dwSlot : 0u; }

int32_t RefillTypeKind(uint32_t dwType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

uint32_t RefillGarrisonBase(const S_TROOP& troop) {
  if ((troop.m_wFlags2 & kTroopFlags2Garrison) == 0 || troop.m_dwIndex < kFirstBaseTroop) return kBaseCount;
  return std::min(troop.m_dwIndex - kFirstBaseTroop, kBaseCount);
}

// A plan-role troop refills only while its plan still runs and its post calls for it.
bool RefillPlanAllows(const CBattleState& state, const S_TROOP& troop) {
  if ((troop.m_wFlags2 & kTroopFlags2Dynamic) == 0) return true;
  const uint32_t dwPlan = FindSidePlanOfTroopAnyRole(troop.m_dwIndex);
  if (dwPlan >= kSideCount) return true;
  if (state.m_SidePlan[dwPlan].m_nState == S_SIDE_PLAN::kStateFinished) return false;
  if ((troop.m_wFlags2 & kTroopFlags2Role0) != 0 && CountSideTroopsInPlanRect(troop.m_dwSide, dwPlan, false, nullptr) < 1) {
    return false;
  }
  constexpr uint16_t kRole5 = kTroopFlags2Role0 << 5;
  if ((troop.m_wFlags2 & kRole5) != 0 && CountSideTroopsInPlanRect(troop.m_dwSide, dwPlan, true, nullptr) >= 2) return false;
  return true;
}

// The unit the reserve is copied from: at a garrison the last leaderless member on a
// preferred slot, else a member drawn from all but the reserve.
uint32_t RefillPickModel(const CBattleState& state, const S_TROOP& troop, uint32_t dwGarrisonBase) {
  const uint32_t dwCandidates = troop.m_Members.m_dwCount - 1;
  if (dwGarrisonBase < kBaseCount) {
    const S_BASE& base = state.m_Base[dwGarrisonBase];
    uint32_t dwModel = kUnitCount;
    for (uint32_t i = 0; i < std::min(dwCandidates, S_BASE::kPointCount); ++i) {
      const uint32_t dwUnit = troop.m_Members.m_pElement[i];
      if (dwUnit < kUnitCount && base.m_Point[i].m_dwState == kRefillPreferredSlot &&
          (state.m_Unit[dwUnit].m_byFlags & kRefillUnitNoLeader) != 0) {
        dwModel = dwUnit;
      }
    }
    if (dwModel < kUnitCount) return dwModel;
  }
  return troop.m_Members.m_pElement[RandomInt(dwCandidates)];
}

void RefillStartUnitAi(uint32_t dwUnit) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld == nullptr || dwUnit >= kUnitCount) return;
  StartUnitAiRecord(&pWorld->m_pUnitAi[dwUnit], dwUnit, std::span<S_TROOP_AI, kTroopCount>(pWorld->m_pTroopAi, kTroopCount),
                    pWorld->m_pNavMap != nullptr ? &pWorld->m_pNavMap->GetHash() : nullptr);
}

// The unit type of a re-created leader: the model's, except that a guard at a large
// base that has lost most of its strength and its special fighter comes back as the
// base's elite guard, and a generic officer is drawn again by difficulty.
uint32_t RefillLeaderType(const S_TROOP& troop, uint32_t dwModelType) {
  int64_t nType = dwModelType;
  const int32_t nKind = RefillTypeKind(dwModelType);
  if (nKind == kRefillGuardKind) {
    const CBattleState* pState = GetBattleState();
    const uint32_t b = RefillGarrisonBase(troop);
    if (b < kBaseCount && GetBaseKindValue(pState->m_Base[b].m_dwPlaceKind) > kRefillLargeBaseValue &&
        GetBaseStrength(b) < kRefillLargeBaseValue && GetTroopKind17MemberNumber(troop.m_dwIndex) == kRefillNoSpecialMember) {
      nType = RemapFormId(kRefillGuardForm, troop.m_dwFormBlock);
    }
  } else if (nKind == kRefillDrawnKind) {
    nType = PickUnitTypeByDifficulty(troop.m_dwFormBlock);
  }
  return static_cast<uint32_t>(std::clamp<int64_t>(nType, 0, kRefillMaxUnitType));
}

}  // namespace

uint32_t RespawnMemberFromModel(uint32_t dwModel, uint32_t dwTarget, uint32_t dwNode, uint32_t dwValueTable) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwModel >= kUnitCount || dwTarget >= kUnitCount || dwModel == dwTarget) return 0;
  const S_UNIT& u = pState->m_Unit[dwModel];
  if (u.m_dwTroop >= kTroopCount) return 0;
  S_TROOP& troop = pState->m_Troop[u.m_dwTroop];
  const uint32_t k = std::min(dwValueTable, kRefillFullValues);
  troop.m_dwUnitA = dwTarget;
  troop.m_dwUnitB = dwModel;

  S_UNIT& r = pState->m_Unit[dwTarget];
  InitUnitFromSpawn(&r, u);
  float vSpawn[4];
  GetAreaNodeSpawnPoint(dwNode, vSpawn);
  std::copy(std::begin(vSpawn), std::end(vSpawn), r.m_vPos);
  r.m_fValue6 = GetHeadingBetween(troop.m_vPos, vSpawn);
  r.m_dwWord8 = 0;
  r.m_dwWord13 = 0;
  r.m_dwWord17 = 0;
  r.m_dwStrength = 0;
  r.m_dwAreaNode = std::min(dwNode, kAreaNodeCount - 1);
  r.m_byFlags &= static_cast<uint8_t>(~kRefillUnitStatusBits);
  uint32_t dwCount = 0;

  if ((u.m_dwFirstMask & 1u) != 0) {
    // The model still has its leader: the copy comes back with soldiers only.
    r.m_byFlags |= kRefillUnitNoLeader;
    r.m_dwFirstMask &= ~1u;
    r.m_dwSecondMask &= ~1u;
    r.m_dwOfficerEntry = kOfficerEntryCount;
  } else {
    r.m_dwUnitType = RefillLeaderType(troop, u.m_dwUnitType);
    r.m_dwWord8 = std::min(r.m_dwWord7, 1u);
    r.m_dwFirstMask |= 1u;
    r.m_dwSecondMask &= ~1u;
    r.m_dwOfficerEntry = kOfficerEntryCount;
    r.m_dwStrength = std::min(kRefillLeaderPercent[k] * kRefillFullValue / 100, kRefillFullValue);
    dwCount = 1;
  }

  uint32_t c = 0;
  const uint32_t dwCap = std::min(u.m_dwWord7, kRefillMaxSlots);
  for (uint32_t s = 1; s < dwCap; ++s) {
    const uint32_t dwBit = RefillBit(s);
    if ((u.m_dwFirstMask & dwBit) == 0) {
      r.m_dwFirstMask |= dwBit;
      r.m_dwSecondMask &= ~dwBit;
      ++c;
    } else {
      r.m_dwFirstMask &= ~dwBit;
      r.m_dwSecondMask &= ~dwBit;
    }
  }

  if (c > 0) {
    const S_JOB_DATA* pJob = GetJobData(std::min(u.m_dwJob, kRefillMaxJob));
    // Unsigned throughout, as the pool share has always been worked out: a job of no
    // fighters makes f - 1 the largest value and the share 0, and the divisor is never 0.
    const uint32_t f = pJob != nullptr ? static_cast<uint32_t>(pJob->m_nFormCount) : 0u;
    const uint32_t g = pJob != nullptr ? static_cast<uint32_t>(pJob->m_nValue1) : 0u;
    const uint32_t dwDivisor = std::max(f - 1u, 1u);
    const uint32_t dwShare = g * c / dwDivisor * kRefillSoldierPercent[k] / 100u;
    r.m_dwWord13 = std::min(std::max(dwShare, 1u), r.m_dwWord14);
    r.m_dwWord8 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{r.m_dwWord8} + c, 0, r.m_dwWord7));
    r.m_dwWord17 = std::min(c, kRefillMaxRespawned);
    dwCount += c;
  }

  RefillStartUnitAi(dwTarget);
  return dwCount;
}

void TroopRefillStep(S_TROOP* pTroop) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pTroop == nullptr || (pTroop->m_wFlags2 & kTroopFlags2Reserve) == 0) return;
  const uint32_t dwGarrisonBase = RefillGarrisonBase(*pTroop);
  const bool bGarrison = (pTroop->m_wFlags2 & kTroopFlags2Garrison) != 0;
  if (!bGarrison && GetBattleTimeSeconds() % kRefillPeriodSeconds != 0) return;
  if ((pTroop->m_wFlags & kRefillTroopBusy) != 0) return;
  if (!RefillPlanAllows(*pState, *pTroop)) return;

  // The reserve is the last member, waiting out of action.
  const uint32_t dwMembers = std::min(pTroop->m_Members.m_dwCount, S_TROOP::kMemberCapacity);
  if (dwMembers < 2) return;
  const uint32_t dwReserve = pTroop->m_Members.m_pElement[dwMembers - 1];
  if (dwReserve >= kUnitCount || (pState->m_Unit[dwReserve].m_byFlags & (kRefillUnitUnplaced | kRefillUnitOutOfAction)) == 0) {
    return;
  }

  const uint32_t dwModel = RefillPickModel(*pState, *pTroop, dwGarrisonBase);
  if (dwModel >= kUnitCount || dwModel == dwReserve) return;
  const S_UNIT& model = pState->m_Unit[dwModel];
  const uint32_t dwCap = std::min(model.m_dwWord7, kRefillMaxSlots);
  const uint32_t dwCapMask = dwCap >= 32 ? ~0u : (1u << dwCap) - 1u;
  if (model.m_dwWord8 >= model.m_dwWord7 || (model.m_dwFirstMask & dwCapMask) == dwCapMask) return;

  uint32_t dwNode = kAreaNodeCount;
  uint32_t dwBase = kBaseCount;
  if (TroopRespawnInPlace(*pTroop) != 0) {
    dwNode = model.m_dwAreaNode;
  } else if (bGarrison && dwGarrisonBase < kBaseCount) {
    dwBase = dwGarrisonBase;
    dwNode = GetBaseRallyNode(dwGarrisonBase);
  }
  if (dwNode >= kAreaNodeCount) dwNode = FindNearestBaseOfSide(pTroop->m_dwSide, GetTroopLeaderArea(*pTroop), &dwBase);
  if (dwNode >= kAreaNodeCount) return;

  // A refill at a base whose effect favours the troop's enemy comes back weaker.
  uint32_t k = kRefillFullValues;
  if (dwBase < kBaseCount) {
    const S_BASE& base = pState->m_Base[dwBase];
    if (base.m_dwSide2 < kSideCount && IsSideHostile(pTroop->m_dwSide, base.m_dwSide2)) k = base.m_dwWord;
  }
  const uint32_t n = RespawnMemberFromModel(dwModel, dwReserve, dwNode, k);

  // Dynamic troops pay nothing.
  const int32_t nCost = static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
  if (bGarrison && dwGarrisonBase < kBaseCount) AddBaseValue(&pState->m_Base[dwGarrisonBase], -nCost);
  if ((pTroop->m_wFlags2 & kRefillFromScenario) != 0) {
    if (pTroop->m_dwBase < kBaseCount) AddBaseValue(&pState->m_Base[pTroop->m_dwBase], -nCost);
    S_BOUNDED_VALUE counter{TroopRespawnValue(*pTroop), TroopRespawnMax(*pTroop)};
    TroopRespawnValue(*pTroop) = AddToBoundedCounter(&counter, nCost);
  }
}
