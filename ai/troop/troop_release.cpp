/*
 * Dissolves troops, starts withdrawals and keeps the lists and grid records that name a troop in
 * step with it. A release first empties the member list and gives the units back, then passes a
 * dynamic troop on to be unlinked from its side, base and outpost before its record returns to the
 * spare ring. A withdrawal instead keeps the troop and copies its campaign order from the AI
 * record into the troop record. All of it works directly on the global battle state, and invalid
 * troop numbers are ignored.
 */
#include "ai/troop/troop_release.h"

#include <algorithm>
#include <cmath>

#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/rules/side_tasks.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"

namespace {

constexpr uint16_t kReleaseFlagWithdrawing = 1u << 1;
constexpr uint16_t kReleaseFlagMarked = 1u << 3;
constexpr uint16_t kReleaseFlagReleased = 1u << 5;
constexpr uint16_t kReleaseFlags2Scenario = 1u << 0;
constexpr uint16_t kReleaseFlags2Dynamic = 1u << 1;
constexpr uint16_t kReleaseFlags2Garrison = 1u << 2;
constexpr uint16_t kReleaseFlags2PlanRoles = 0x3f0;  // bits 4-9
constexpr int32_t kReleaseStrengthLoss = -25;

S_TROOP* ReleaseTroopRecord(uint32_t dwTroop) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwTroop < kTroopCount ? &pState->m_Troop[dwTroop] : nullptr;
}

// An outpost's place in the grid's column-by-column storage.
uint32_t ReleaseOutpostSlot(uint32_t dwCell) {
  // Swaps row and column: in a grid 24 wide, cell 51 is column 3 of row 2 and lands in slot 3 * 24
  // + 2 = 74.
  return (dwCell % CCoarseCellGrid::kGridSize) * CCoarseCellGrid::kGridSize + dwCell / CCoarseCellGrid::kGridSize;
}

}  // namespace

bool RemoveByteValue(S_INDEX_LIST8* pList, uint8_t byValue) {
  if (pList == nullptr || pList->m_pElement == nullptr) return false;
  for (uint32_t i = 0; i < pList->m_dwCount; ++i) {
    if (pList->m_pElement[i] != byValue) continue;
    // The ranges overlap, which a forward copy allows because the destination starts before the
    // source. Removing the last entry copies nothing.
    std::copy(pList->m_pElement + i + 1, pList->m_pElement + pList->m_dwCount, pList->m_pElement + i);
    --pList->m_dwCount;
    return true;
  }
  return false;
}

void AddUnitSoldiers(S_UNIT* pUnit, void* pSum) {
  if (pUnit != nullptr && pSum != nullptr) *static_cast<uint32_t*>(pSum) += pUnit->m_dwWord8;
}

uint32_t CountTroopSoldiers(uint32_t dwTroop) {
  const S_TROOP* pTroop = ReleaseTroopRecord(dwTroop);
  uint32_t dwSum = 0;
  if (pTroop != nullptr) ForEachTroopMember(*pTroop, AddUnitSoldiers, &dwSum);
  return dwSum;
}

void ReleaseSpawnedTroopRecord(uint32_t dwRecord) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwRecord >= CCoarseCellGrid::kSpawnedTroopCount) return;
  CCoarseCellGrid& grid = pState->m_CoarseGrid;
  CCoarseCellGrid::S_SPAWNED_TROOP& record = grid.m_SpawnedTroop[dwRecord];
  // The troop's members are gone by now, so the outpost is left with no control.
  if (record.m_dwCell < CCoarseCellGrid::kCellCount) {
    CCoarseCellGrid::S_OUTPOST& outpost = grid.m_Outpost[ReleaseOutpostSlot(record.m_dwCell)];
    outpost.m_byControl = 0;
    outpost.m_byReady = 0;
    outpost.m_byTroop = static_cast<uint8_t>(kTroopCount);
  }
  // Overwritten last, because the outpost above is found through the cell number that this line
  // replaces with the no-cell value.
  record = {kTroopCount, 0, CCoarseCellGrid::kCellCount};
}

void FreeDynamicTroop(uint32_t dwTroop) {
  CBattleState* pState = GetBattleState();
  S_TROOP* pTroop = ReleaseTroopRecord(dwTroop);
  if (pTroop == nullptr) return;
  // Read before the record is reset further down, since the side is needed to clean up the side's
  // own entries.
  const uint32_t dwSide = pTroop->m_dwSide;
  if (dwSide < kSideCount) RemoveByteValue(&pState->m_Side[dwSide].m_SpareList, static_cast<uint8_t>(dwTroop));
  // A troop with any of the plan bits keeps its record and its number; it has only left the spare
  // list by this point.
  if ((pTroop->m_wFlags2 & kReleaseFlags2PlanRoles) != 0) return;
  for (S_BASE& base : pState->m_Base) {
    if (base.m_dwTroop == dwTroop) {
      base.m_dwTroop = kTroopCount;
      break;
    }
  }
  for (uint32_t r = 0; r < CCoarseCellGrid::kSpawnedTroopCount; ++r) {
    if (pState->m_CoarseGrid.m_SpawnedTroop[r].m_dwTroop == dwTroop) {
      ReleaseSpawnedTroopRecord(r);
      break;
    }
  }
  if (dwSide < kSideCount && pState->m_Side[dwSide].m_dwWord18 == dwTroop) pState->m_Side[dwSide].m_dwWord18 = kTroopCount;
  // The reset comes before the hand-back, so the number enters the spare ring with its record
  // already empty and with nothing searched above still naming it.
  InitTroopRecord(pTroop, dwTroop);
  ReleaseSpareTroop(dwTroop);
}

void ReleaseTroop(uint32_t dwTroop, bool bAlways) {
  CBattleState* pState = GetBattleState();
  S_TROOP* pTroop = ReleaseTroopRecord(dwTroop);
  if (pTroop == nullptr) return;
  // With bAlways false, a scenario troop whose m_dwWord20 is 0 keeps its members and flags
  // untouched.
  if (!bAlways && (pTroop->m_wFlags2 & kReleaseFlags2Scenario) != 0 && pTroop->m_dwWord20 == 0) return;
  pTroop->m_wFlags |= kReleaseFlagReleased;
  // The units must be reset and queued while the list still holds their numbers; entries outside
  // the unit range are passed over.
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    if (dwUnit >= kUnitCount) continue;
    InitUnitRecord(&pState->m_Unit[dwUnit], dwUnit);
    pState->m_SpawnPools.m_FreeUnits.Push(dwUnit);  // a full ring drops the index
  }
  std::fill(pTroop->m_awMemberStorage, pTroop->m_awMemberStorage + S_TROOP::kMemberCapacity, uint16_t{0});
  // Zero is itself a valid unit number, so it is this count, not the cleared storage, that makes
  // the list empty.
  pTroop->m_Members.m_dwCount = 0;
  if ((pTroop->m_wFlags2 & kReleaseFlags2Dynamic) != 0) {
    // Comes after the member work because FreeDynamicTroop may reset the record pTroop points at,
    // which must not be relied on afterwards.
    FreeDynamicTroop(dwTroop);
  } else if ((pTroop->m_wFlags2 & kReleaseFlags2Garrison) != 0 && pTroop->m_dwSide < kSideCount) {
    RemoveByteValue(&pState->m_Side[pTroop->m_dwSide].m_ThirdList, static_cast<uint8_t>(dwTroop));
  }
}

void EnterTroopWithdrawal(uint32_t dwTroop, uint32_t dwTarget) {
  S_TROOP* pTroop = ReleaseTroopRecord(dwTroop);
  if (pTroop == nullptr) return;
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagHaltAll)) return;
  pTroop->m_wFlags |= kReleaseFlagWithdrawing;
  if (!mode.TestFlags(kGameModeFlagChallenge)) {
    pTroop->m_dwTroopLink = dwTarget;
    pTroop->m_dwBase = kBaseCount;
    // Tested before the mark is set below, so a second call for the same troop does not take
    // another 25 from the side's strength.
    if ((pTroop->m_wFlags & kReleaseFlagMarked) == 0 && (pTroop->m_wFlags2 & kReleaseFlags2Scenario) != 0 &&
        pTroop->m_dwSide < kSideCount) {
      ChangeSideStrength(pTroop->m_dwSide, kReleaseStrengthLoss);
    }
    pTroop->m_wFlags |= kReleaseFlagMarked;
  }
  // The campaign order is kept so a later redeployment takes it up again.
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  // Without the AI world only the snapshot is left out; the flags and links set above stay.
  if (pWorld == nullptr) return;
  const S_TROOP_AI& ai = pWorld->m_pTroopAi[dwTroop];
  pTroop->m_dwKind = ai.m_dwCampaignOrder;
  pTroop->m_dwWord2 = ai.m_dwCampaignTroop;
  pTroop->m_dwWord3 = ai.m_byCampaignSpot;
  pTroop->m_dwAreaNode = ai.m_byCampaignNode;
  // Going through a signed integer keeps negative coordinates defined: -1200.7 becomes -1200 and
  // is stored as 4294966096, which a cast back to signed recovers.
  pTroop->m_dwWord5 = static_cast<uint32_t>(static_cast<int32_t>(ai.m_vCampaignPoint[0]));
  pTroop->m_dwWord6 = static_cast<uint32_t>(static_cast<int32_t>(ai.m_vCampaignPoint[2]));
}

S_TROOP* SetTroopWithdrawMark(uint32_t dwTroop) {
  S_TROOP* pTroop = ReleaseTroopRecord(dwTroop);
  if (pTroop != nullptr) pTroop->m_wFlags |= kReleaseFlagMarked;
  return pTroop;
}

S_TROOP* ClearTroopWithdrawMark(uint32_t dwTroop) {
  S_TROOP* pTroop = ReleaseTroopRecord(dwTroop);
  // The complement is computed as an int, so the cast brings the mask back to the 16 bits of the
  // flags.
  if (pTroop != nullptr) pTroop->m_wFlags &= static_cast<uint16_t>(~kReleaseFlagMarked);
  return pTroop;
}

void OnPlayerKoFollowUp(uint32_t dwPlayer) {
  if (dwPlayer >= kMaxPlayers) return;
  const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  if (player.m_nHomeSide == player.m_nSide) {
    ScoreTroopsAroundPlayer(dwPlayer);
  } else if (player.m_nHomeSide >= 0 && player.m_nHomeSide < static_cast<int32_t>(kSideCount)) {
    // Both bounds were tested on the signed value, so the cast cannot turn a negative side into a
    // large index.
    AdvanceSideAlert(static_cast<uint32_t>(player.m_nHomeSide));
  }
}
