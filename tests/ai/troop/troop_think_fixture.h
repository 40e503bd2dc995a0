// A battle-state block with a battle world's records bound for the troop think: every
// troop AI record at its reset values, the world's parts reachable by index, a request
// block, and helpers that put a troop with its leader on a node. The game-mode flags
// are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ai/rules/battle_requests.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/troop/troop_think.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/ai_units_fixture.h"

namespace ai_test {

class TroopThinkTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    m_dwSavedModeFlags = GetGameModeState().m_dwFlags;
    GetGameModeState().m_dwFlags = 0;
    for (uint32_t t = 0; t < kTroopCount; ++t) ResetTroopAiRecord(&World().m_TroopAi[t], t);
    m_Parts = {World().m_TroopAi, World().m_UnitAi, World().m_OfficerAi, World().m_Census, &World().m_NavMap};
    BindAiWorldParts(&m_Parts);
    ASSERT_TRUE(CBattleRequestBlock::Create());
  }
  void TearDown() override {
    CBattleRequestBlock::Destroy();
    BindAiWorldParts(nullptr);
    GetGameModeState().m_dwFlags = m_dwSavedModeFlags;
    AiUnitsTest::TearDown();
  }

  S_TROOP_THINK_WORLD ThinkWorld(uint32_t dwFrame = 0) {
    S_TROOP_THINK_WORLD world;
    world.m_pTroopAi = World().m_TroopAi;
    world.m_pUnitAi = World().m_UnitAi;
    world.m_pCensus = World().m_Census;
    world.m_pSideAi = World().m_SideAi;
    world.m_pSideEvent = World().m_SideEvent;
    world.m_pMessages = &World().m_Messages;
    world.m_pRequests = GetBattleRequestBlock();
    world.m_dwFrame = dwFrame;
    return world;
  }

  // Troop t of the side with leader unit u, both at (x, z) in the node; the troop AI
  // and unit AI records active and linked, the unit's value 1000. The troop keeps to
  // its given targets (no path-point search over an empty map).
  S_TROOP_AI& Troop(uint32_t dwTroop, uint32_t dwSide, uint8_t byNode, float fX, float fZ, uint32_t dwLeader) {
    S_TROOP_AI& record = PlaceTroop(dwTroop, dwSide, byNode, fX, fZ);
    PlaceUnit(dwLeader, dwTroop, byNode, fX, fZ);
    S_UNIT& unit = m_pState->m_Unit[dwLeader];
    unit.m_dwAreaNode = byNode;
    unit.m_dwStrength = 1000;
    unit.m_dwOfficerEntry = kAiNoOfficer;
    m_pState->m_Troop[dwTroop].m_dwLeaderPosition = 0;
    m_pState->m_Troop[dwTroop].m_wFlags2 = 1u << 6;
    return record;
  }
  // Unit a of one troop fights unit b of another.
  void Fight(uint32_t dwUnit, uint32_t dwTarget) {
    S_UNIT_AI& unit = World().m_UnitAi[dwUnit];
    unit.m_dwFlags |= kUnitAiHasTarget;
    unit.m_pTarget = &World().m_UnitAi[dwTarget];
  }
  CBattleRequestBlock& Requests() { return *GetBattleRequestBlock(); }

  S_AI_WORLD_PARTS m_Parts;
  uint32_t m_dwSavedModeFlags = 0;
};

}  // namespace ai_test
