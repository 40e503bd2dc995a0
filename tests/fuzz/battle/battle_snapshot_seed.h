// The battle that the battle_snapshot target unpacks into, and the battle its seeds
// capture: a block as the set-up leaves it (used and unused area nodes, bases in the
// battle and out of it, the side plans' limits) and a battle under way on it.
#pragma once

#include <cstdint>

#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace fuzz {

// Builds a repeatable battle in two steps. The first resets the record tables and sets area node
// statuses, base kinds and side limits; the second puts troops, units, officer entries and scores
// on top. Run them in that order, since the reset reinitialises the same side, troop, unit and
// officer records that the second step fills.
inline void LayOutSnapshotBattle(CBattleState& state) {
  for (uint32_t s = 0; s < kSideCount; ++s) InitBattleSide(&state.m_Side[s], s);
  for (uint32_t t = 0; t < kTroopCount; ++t) InitTroopRecord(&state.m_Troop[t], t);
  for (uint32_t u = 0; u < kUnitCount; ++u) InitUnitRecord(&state.m_Unit[u], u);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) state.m_OfficerEntry[e].Reset(e);
  // Nodes 0 to 63 cycle through statuses 0 to 5, so node 8 gets 2; all later nodes get 6.
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) state.m_AreaNode[n].m_nStatus = n < 64 ? static_cast<int32_t>(n % 6) : 6;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    state.m_Base[b].m_dwIndex = b;
    state.m_Base[b].m_dwKind = b < 12 ? b % 2 : 2;
  }
  for (uint32_t s = 0; s < kSideCount; ++s) {
    state.m_Side[s].m_dwMarkedMax = 3;
    state.m_SidePlan[s].m_nTimerPeriod = 120;
    state.m_SidePlan[s].m_nCountMax = 60;
  }
  state.m_SidePlan[0].m_nTroop[0] = 38;
}

inline void PlaySnapshotBattle(CBattleState& state) {
  for (uint32_t t = 0; t < 6; ++t) {
    S_TROOP& troop = state.m_Troop[t];
    // Even troops join side 0 and odd ones side 1, three each.
    troop.m_dwSide = t % 2;
    troop.m_vPos[0] = 4000.0f * static_cast<float>(t + 1);
    troop.m_vPos[2] = 30000.0f;
    state.m_Side[t % 2].m_TroopList.Append(static_cast<uint8_t>(t));
    for (uint32_t m = 0; m < 4; ++m) {
      // The pops take no state argument, so the state passed in must be the battle they draw from.
      const uint32_t dwUnit = PopFreeUnit();
      state.m_Unit[dwUnit].m_dwTroop = t;
      troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
      const uint32_t dwEntry = PopFreeOfficerEntry();
      state.m_OfficerEntry[dwEntry].m_dwUnit = dwUnit;
      state.m_OfficerEntry[dwEntry].m_dwMember = 0;
      AppendUnitLink(&state.m_Unit[dwUnit], &state.m_OfficerEntry[dwEntry]);
    }
  }
  const uint32_t dwSpare = PopSpareTroop();
  state.m_Troop[dwSpare].m_dwSide = 2;
  state.m_Side[2].m_SpareList.Append(static_cast<uint8_t>(dwSpare));
  // Touches 13 nodes, 0 to 60; the highest link is to 61, still below 64.
  for (uint32_t n = 0; n < 64; n += 5) {
    state.m_AreaNode[n].m_byOwner = static_cast<uint8_t>(n % 3);
    state.m_AreaNode[n].m_byHold = static_cast<uint8_t>(n);
    state.m_AreaNode[n].m_Link[0] = {static_cast<uint8_t>(n + 1), 1, 2};
  }
  // The cast comes before the subtraction to keep it signed: base 0 gets -4000, base 11 gets 3700.
  for (uint32_t b = 0; b < 12; ++b) state.m_Base[b].m_nValue = static_cast<int32_t>(b * 700) - 4000;
  state.m_CoarseGrid.m_Outpost[30] = {10, 11, 4, 1, 70, 2, 1};
  state.m_CoarseGrid.m_SpawnedTroop[0] = {37, 90, 30};
  const float vPlace[4] = {12000.0f, 0.0f, 13000.0f, 1.0f};
  state.m_Log.AddMark(vPlace);
  state.m_Log.AddPartyEntry(3, 0, 1, 0, 1, 2, 1, 300);
  state.m_Roster[0] = {5, 1};
  state.m_SideExtra[0].m_bHasAreas = 1;
  CPlayerInfo& info = GetPlayerInfo();
  info.m_Player[0].m_nTroop = 0;
  info.m_Player[0].m_nSide = 0;
  AddPlayerKoCount(&info.m_Player[0], 150);
}

}  // namespace fuzz
