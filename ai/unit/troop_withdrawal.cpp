/*
 * Takes the members and officers of a troop off the field and answers whether a troop still has a
 * member in action or with its leader. The two steps and the full removal share one shape: walk
 * the member list, gather a unit's officers into a local array, withdraw them one by one, then
 * read the troop's finished bit again, because removing a member may have ended the troop. A
 * marked troop leaves through its own side's exit cells, the far-officer step withdraws only
 * officers, and the full removal clears the units too.
 */
#include "ai/unit/troop_withdrawal.h"

#include <algorithm>

#include "ai/route/area_node_spawn.h"
#include "ai/unit/member_steps.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint16_t kWithdrawTroopUnplaced = 1u << 0;
constexpr uint16_t kWithdrawTroopFinished = 1u << 2;
constexpr uint16_t kWithdrawTroopMarked = 1u << 3;
constexpr uint16_t kWithdrawTroopDynamic = 1u << 1;  // flags2
constexpr uint8_t kWithdrawUnitUnplaced = 1u << 0;
constexpr uint8_t kWithdrawUnitNoLeader = 1u << 1;
constexpr uint8_t kWithdrawUnitOutOfAction = 1u << 2;
constexpr float kWithdrawFarDistance = 5000.0f;
constexpr int32_t kWithdrawStrayAreaStatus = 1;

bool WithdrawTroopStops(const S_TROOP& troop) { return (troop.m_wFlags & kWithdrawTroopFinished) != 0; }

bool WithdrawUnitInAction(const S_UNIT& unit) {
  return (unit.m_byFlags & (kWithdrawUnitUnplaced | kWithdrawUnitOutOfAction)) == 0;
}

// The officer entries linked to the unit, by index. Collected before any is withdrawn,
// since a withdrawal may unlink the officer from its unit.
uint32_t WithdrawCollectOfficers(const CBattleState& state, const S_UNIT& unit, uint32_t (&adwEntry)[S_UNIT::kLinkCapacity]) {
  uint32_t dwCount = 0;
  for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr && dwCount < S_UNIT::kLinkCapacity;
       pNode = unit.m_Links.GetNext(pNode)) {
    const auto* pEntry = reinterpret_cast<const S_OFFICER_ENTRY*>(pNode->m_Payload);
    // Only payloads that point into the officer entry array are taken; the index comes from the
    // distance to the array's start, so a pointer outside it must be skipped.
    if (pEntry < state.m_OfficerEntry || pEntry >= state.m_OfficerEntry + kOfficerEntryCount) continue;
    adwEntry[dwCount++] = static_cast<uint32_t>(pEntry - state.m_OfficerEntry);
  }
  return dwCount;
}

// The member leaves through its own side's gate: its abstract soldiers and its leader
// go with it, its embodied fighters stay until their officers are withdrawn.
void WithdrawUnitAtExit(uint32_t dwUnit, S_UNIT& unit) {
  const int64_t nCap = unit.m_dwWord7;
  // Signed 64-bit arithmetic keeps the unsigned count from wrapping: 10 alive less 4 leaves 6, and
  // 3 less 4 clamps to 0.
  unit.m_dwWord8 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{unit.m_dwWord8} - unit.m_dwWord17, 0, nCap));
  unit.m_dwWord13 = 0;
  unit.m_dwWord17 = 0;
  // Bit 0 in the first mask but not the second is a leader who is not embodied; he leaves here and
  // costs one more soldier, so 6 becomes 5. The test must run before the masks are combined below,
  // which clears that bit.
  if ((unit.m_dwFirstMask & 1u) != 0 && (unit.m_dwSecondMask & 1u) == 0) {
    unit.m_dwWord8 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{unit.m_dwWord8} - 1, 0, nCap));
    unit.m_dwStrength = 0;
    MarkUnitDefeated(dwUnit, kUnitCount, true);
  }
  // Keeps only the embodied fighters: masks 0111 and 0110 leave 0110. RetireUnitIfEmpty follows,
  // when count and mask are both up to date.
  unit.m_dwFirstMask &= unit.m_dwSecondMask;
  RetireUnitIfEmpty(dwUnit);
}

int32_t WithdrawUnitKind(uint32_t dwUnitType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

}  // namespace

void WithdrawAtExitStep(S_TROOP* pTroop) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pTroop == nullptr) return;
  if ((pTroop->m_wFlags & kWithdrawTroopMarked) == 0 || (pTroop->m_wFlags & (kWithdrawTroopUnplaced | kWithdrawTroopFinished)) != 0) {
    return;
  }
  const uint32_t dwSide = pTroop->m_dwSide;
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    if (dwUnit >= kUnitCount) continue;
    S_UNIT& unit = pState->m_Unit[dwUnit];
    if (!WithdrawUnitInAction(unit)) continue;
    uint32_t adwEntry[S_UNIT::kLinkCapacity];
    const uint32_t dwEntries = WithdrawCollectOfficers(*pState, unit, adwEntry);
    for (uint32_t e = 0; e < dwEntries; ++e) {
      float vActor[4];
      // Officers are judged by their actor's position, the unit by its own further down; vActor is
      // only read when the first call has succeeded.
      if (GetOfficerActorPosition(pState->m_OfficerEntry[adwEntry[e]], vActor) && IsExitCellForSide(dwSide, vActor)) {
        ::WithdrawOfficer(adwEntry[e]);
      }
    }
    // The flag is read again because withdrawing the officers may already have put the unit out of
    // action.
    if ((unit.m_byFlags & kWithdrawUnitOutOfAction) == 0 && IsExitCellForSide(dwSide, unit.m_vPos)) {
      WithdrawUnitAtExit(dwUnit, unit);
    }
    if (WithdrawTroopStops(*pTroop)) break;
  }
}

void DropFarOfficersStep(S_TROOP* pTroop) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pTroop == nullptr || (pTroop->m_wFlags & (kWithdrawTroopUnplaced | kWithdrawTroopFinished)) != 0) {
    return;
  }
  const bool bChallenge = GetGameModeState().TestFlags(kGameModeFlagChallenge);
  if (!bChallenge) {
    const int32_t nKind = WithdrawUnitKind(pTroop->m_dwUnitType);
    // Outside challenge mode only dynamic troops of kinds 9 to 11 go on; in challenge mode the
    // kind does not matter.
    if ((pTroop->m_wFlags2 & kWithdrawTroopDynamic) == 0 || nKind < 9 || nKind > 11) return;
  }
  const CPlayerInfo& players = GetPlayerInfo();
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    if (dwUnit >= kUnitCount) continue;
    const S_UNIT& unit = pState->m_Unit[dwUnit];
    if (!WithdrawUnitInAction(unit)) continue;
    uint32_t adwEntry[S_UNIT::kLinkCapacity];
    const uint32_t dwEntries = WithdrawCollectOfficers(*pState, unit, adwEntry);
    for (uint32_t e = 0; e < dwEntries; ++e) {
      const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[adwEntry[e]];
      float vActor[4];
      // Without its actor the officer stands nowhere to be measured from.
      if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagMarked) == 0 || !GetOfficerActorPosition(entry, vActor)) continue;
      // A distance of exactly 5000 already drops the officer.
      bool bDrop = GetNearestPlayerDistance(players, vActor) >= kWithdrawFarDistance;
      if (!bDrop && bChallenge) {
        const uint32_t dwNode = GetOfficerEntryAreaId(entry);
        // The node is checked first so that an officer in no area does not index past the node
        // table.
        bDrop = dwNode < kAreaNodeCount && pState->m_AreaNode[dwNode].m_nStatus == kWithdrawStrayAreaStatus;
      }
      if (bDrop) ::WithdrawOfficer(adwEntry[e]);
    }
    if (WithdrawTroopStops(*pTroop)) break;
  }
}

void RemoveTroopOfficers(uint32_t dwTroop) {
  CBattleState* pState = GetBattleState();
  S_TROOP* pTroop = FindBattleTroop(dwTroop);
  if (pTroop == nullptr || (pTroop->m_wFlags & (kWithdrawTroopUnplaced | kWithdrawTroopFinished)) != 0) return;
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    if (dwUnit >= kUnitCount) continue;
    const S_UNIT& unit = pState->m_Unit[dwUnit];
    // A unit whose fighters are all abstract has no officer on the field to take away.
    if (unit.m_dwFirstMask == 0 || unit.m_dwSecondMask != 0) {
      uint32_t adwEntry[S_UNIT::kLinkCapacity];
      const uint32_t dwEntries = WithdrawCollectOfficers(*pState, unit, adwEntry);
      for (uint32_t e = 0; e < dwEntries; ++e) ::WithdrawOfficer(adwEntry[e]);
    }
    RemoveUnitFromPlay(dwUnit);
    if (WithdrawTroopStops(*pTroop)) break;
  }
}

bool AllTroopMembersOutOfAction(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  const S_TROOP* pTroop = FindBattleTroop(dwTroop);
  if (pTroop == nullptr) return false;
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    // An empty member list gives true, an unknown troop false. A reserve starts out of action when
    // the troop is built, so an unused one does not hold the answer back.
    if (dwUnit < kUnitCount && (pState->m_Unit[dwUnit].m_byFlags & kWithdrawUnitOutOfAction) == 0) return false;
  }
  return true;
}

bool AllTroopMembersWithoutLeader(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  const S_TROOP* pTroop = FindBattleTroop(dwTroop);
  if (pTroop == nullptr) return false;
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    // Tests the leader bit alone, so a unit that has lost its leader but is still in action counts
    // here, though not in AllTroopMembersOutOfAction.
    if (dwUnit < kUnitCount && (pState->m_Unit[dwUnit].m_byFlags & kWithdrawUnitNoLeader) == 0) return false;
  }
  return true;
}
