#include "ai/troop/base_strength.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ai/troop/troop_release.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/record_operations.h"

namespace {

// The fixed value of each base kind: the most a base regenerates to and its strength
// while the battle is being set up.
constexpr int32_t kBaseStrengthKindValue[] = {100, 15, 60, 120, 30, 200, 100};
constexpr uint32_t kBaseStrengthGarrisonTroop = 60;  // troop 60 + b guards base b
constexpr uint32_t kBaseStrengthHeld = 0;            // capture state of a held base
constexpr int64_t kBaseStrengthPerTroop = 30;
constexpr int64_t kBaseStrengthPerPlayerTroop = 1;
constexpr int64_t kBaseStrengthCommander = 200;
constexpr uint16_t kBaseStrengthPlayerTroop = 1u << 3;  // troop flags2
constexpr int32_t kBaseStrengthSpecialKind = 17;
constexpr uint32_t kBaseStrengthNoMember = 10;

}  // namespace

int32_t GetBaseKindValue(uint32_t dwKind) {
  return dwKind < std::size(kBaseStrengthKindValue) ? kBaseStrengthKindValue[dwKind] : 0;
}

void BaseStrengthCallback(S_TROOP* pTroop, void* pContext) {
  const CBattleState* pState = GetBattleState();
  auto* pSum = static_cast<S_BASE_STRENGTH_SUM*>(pContext);
  if (pState == nullptr || pTroop == nullptr || pSum == nullptr || pTroop->m_dwBase != pSum->m_dwBase) return;
  if ((pTroop->m_wFlags2 & kBaseStrengthPlayerTroop) != 0) {
    pSum->m_nSum += kBaseStrengthPerPlayerTroop;
    return;
  }
  pSum->m_nSum += kBaseStrengthPerTroop + CountTroopSoldiers(pTroop->m_dwIndex);
  if (pTroop->m_dwSide < kSideCount && pState->m_Side[pTroop->m_dwSide].m_dwCommanderTroop == pTroop->m_dwIndex) {
    pSum->m_nSum += kBaseStrengthCommander;
  }
}

int32_t GetBaseStrength(uint32_t dwBase) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return 0;
  S_BASE& base = pState->m_Base[dwBase];
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagSetup) && !mode.TestFlags(kGameModeFlagResume)) return GetBaseKindValue(base.m_dwPlaceKind);
  S_BASE_STRENGTH_SUM sum{dwBase, base.m_nValue};
  // Garrisons are counted below, by what they have lost; the other troops by who
  // stands in the base.
  ForEachSideMember(base.m_dwSide, BaseStrengthCallback, &sum, kSideListTroops | kSideListSpares);
  if (base.m_dwKind == kBaseStrengthHeld) {
    const S_TROOP& garrison = pState->m_Troop[kBaseStrengthGarrisonTroop + dwBase];
    sum.m_nSum += int64_t{CountTroopSoldiers(garrison.m_dwIndex)} - int64_t{garrison.m_dwWord30};
  }
  if (sum.m_nSum >= 0) return static_cast<int32_t>(std::min<int64_t>(sum.m_nSum, INT32_MAX));
  // A deficit is paid from the base's value so the strength never reads below 0.
  AddBaseValue(&base, static_cast<int32_t>(std::min<int64_t>(-sum.m_nSum, INT32_MAX)));
  return 0;
}

uint32_t GetBaseRallyNode(uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return kAreaNodeCount;
  const S_BASE& base = pState->m_Base[dwBase];
  // A base on alert keeps its reinforcements inside, away from the gate.
  if (base.m_dwPlaceSlot < kBaseSlotCount && base.m_byFlag == 0) return pState->m_BaseSlot[base.m_dwPlaceSlot].m_byNode;
  return std::min(base.m_dwPlaceNode, kAreaNodeCount);
}

void FindKind17MemberCallback(S_UNIT* pUnit, void* pContext) {
  if (pUnit == nullptr || pContext == nullptr) return;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pUnit->m_dwUnitType);
  if (pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordKind] == kBaseStrengthSpecialKind) {
    *static_cast<uint32_t*>(pContext) = pUnit->m_dwWord5;
  }
}

uint32_t GetTroopKind17MemberNumber(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  uint32_t dwMember = kBaseStrengthNoMember;
  if (pState != nullptr && dwTroop < kTroopCount) {
    ForEachActiveTroopMember(pState->m_Troop[dwTroop], FindKind17MemberCallback, &dwMember);
  }
  return dwMember;
}
