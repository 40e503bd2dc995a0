// A battle-state block with the players' records, the game-mode values, the game
// flow's players and the unit-type rows a test changes all put back afterwards, so
// that the program-wide objects do not leak from one test into the next.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "app/game_flow.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/core/battle_block_fixture.h"

class BattlePlayersTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    // Troops, units and officer entries named by their indices, as the battle set-up
    // leaves them.
    for (uint32_t t = 0; t < kTroopCount; ++t) m_pState->m_Troop[t].m_dwIndex = t;
    for (uint32_t u = 0; u < kUnitCount; ++u) m_pState->m_Unit[u].m_dwIndex = u;
    for (uint32_t e = 0; e < kOfficerEntryCount; ++e) m_pState->m_OfficerEntry[e].Reset(e);
    ResetPlayers();
    CGameModeState& mode = GetGameModeState();
    m_nSavedDifficulty = mode.m_nDifficulty;
    m_nSavedLevel = mode.m_nLevel;
    m_nSavedScenario = mode.m_nScenario;
    mode.m_nDifficulty = 0;
    mode.m_nLevel = 0;
    mode.m_nScenario = 0;
    m_SavedFlow = *GetGameFlow();
  }
  void TearDown() override {
    ResetPlayers();
    for (const auto& [dwRow, row] : m_SavedTypes) *GetUnitTypeData(dwRow) = row;
    CGameModeState& mode = GetGameModeState();
    mode.m_nDifficulty = m_nSavedDifficulty;
    mode.m_nLevel = m_nSavedLevel;
    mode.m_nScenario = m_nSavedScenario;
    *GetGameFlow() = m_SavedFlow;
    BattleBlockTest::TearDown();
  }

  static void ResetPlayers() {
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 0;
    for (S_PLAYER_RECORD& record : info.m_Player) {
      ResetPlayerRecord(&record);
      std::fill(std::begin(record.m_abSkills), std::end(record.m_abSkills), uint8_t{0});
    }
  }

  // A unit-type row the test may change; it is put back at the end.
  S_UNIT_TYPE& UnitType(uint32_t dwRow) {
    S_UNIT_TYPE* pRow = GetUnitTypeData(dwRow);
    if (m_SavedTypes.count(dwRow) == 0) m_SavedTypes[dwRow] = *pRow;
    return *pRow;
  }

  // Player p of the battle on a side with its officer entry (its actor number) and
  // unit; the player count grows to take it.
  S_PLAYER_RECORD& SetUpPlayer(uint32_t p, uint32_t dwSide, uint32_t dwOfficer, uint32_t dwUnit = 300) {
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = std::max(info.m_dwPlayerCount, p + 1);
    S_PLAYER_RECORD& record = info.m_Player[p];
    record.m_nPlayerNo = static_cast<int32_t>(p);
    record.m_nSide = static_cast<int32_t>(dwSide);
    record.m_nOfficer = static_cast<int32_t>(dwOfficer);
    record.m_nUnit = static_cast<int32_t>(dwUnit);
    record.m_nUnitType = static_cast<int32_t>(465 + p);
    record.m_nCharacter = static_cast<int32_t>(p);
    return record;
  }

  std::map<uint32_t, S_UNIT_TYPE> m_SavedTypes;
  CGameFlow m_SavedFlow;
  int32_t m_nSavedDifficulty = 0;
  int32_t m_nSavedLevel = 0;
  int32_t m_nSavedScenario = 0;
};
