// A battle-state block with a battle world's records, the players' records put back
// afterwards, and helpers that place troops and their units: each unit its S_UNIT in
// the troop, its AI record active and linked to the troop's AI record, on the field as
// an actor (member 0 present and materialised).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/battle_world.h"
#include "battle/tables/param_tables.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tools/battle/param_table_writer.h"

namespace ai_test {

class AiUnitsTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
  }
  void TearDown() override {
    if (m_bJobsWritten) ParseJobFile(nullptr, 0);  // the table zeroed again, as other tests find it
    m_pWorld.reset();
    BattlePlayersTest::TearDown();
  }

  CBattleWorld& World() { return *m_pWorld; }

  // Troop t of the side, in play, its AI record active at the node and position.
  S_TROOP_AI& PlaceTroop(uint32_t dwTroop, uint32_t dwSide, uint8_t byNode, float fX, float fZ) {
    S_TROOP& troop = m_pState->m_Troop[dwTroop];
    troop.m_dwSide = dwSide;
    troop.m_wFlags = 0;
    S_TROOP_AI& record = World().m_TroopAi[dwTroop];
    record.m_dwTroop = dwTroop;
    record.m_dwFlags = kTroopAiActive;
    record.m_byNode = byNode;
    record.m_vPos[0] = fX;
    record.m_vPos[2] = fZ;
    return record;
  }
  // Unit u joins troop t (appended to its members) at the node and position.
  S_UNIT_AI& PlaceUnit(uint32_t dwUnit, uint32_t dwTroop, uint8_t byNode, float fX, float fZ) {
    S_UNIT& unit = m_pState->m_Unit[dwUnit];
    unit.m_dwTroop = dwTroop;
    unit.m_dwJob = 0;
    unit.m_dwFirstMask = unit.m_dwSecondMask = 1;
    unit.m_vPos[0] = fX;
    unit.m_vPos[2] = fZ;
    S_TROOP& troop = m_pState->m_Troop[dwTroop];
    if (troop.m_Members.m_dwCount < troop.m_Members.m_dwCapacity) {
      troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
    }
    S_UNIT_AI& record = World().m_UnitAi[dwUnit];
    record.m_dwUnit = dwUnit;
    record.m_dwFlags = kUnitAiActive;
    record.m_pTroopAi = &World().m_TroopAi[dwTroop];
    record.m_byNode = byNode;
    record.m_vPos[0] = fX;
    record.m_vPos[2] = fZ;
    return record;
  }
  // Job rows from writer-made records (every other row a plain row of one form).
  void WriteJobs(const std::vector<std::pair<uint32_t, JobFileRecord>>& rows) {
    std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : aJobs) job[0] = 1;
    for (const auto& [dwRow, record] : rows) aJobs[dwRow] = record;
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
    m_bJobsWritten = true;
  }
  void SetHostile(uint32_t dwSide, uint32_t dwOther) {
    m_pState->m_Side[dwSide].m_dwHostileMask |= 1u << dwOther;
  }
  // Open-links cost a -> b in the published rows (no route search runs here).
  void SetRouteCost(uint32_t dwFrom, uint32_t dwTo, uint16_t wCost) {
    m_pState->m_AreaNode[dwFrom].m_wRoute[2][dwTo] = wCost;
  }

  std::unique_ptr<CBattleWorld> m_pWorld;
  bool m_bJobsWritten = false;
};

}  // namespace ai_test
