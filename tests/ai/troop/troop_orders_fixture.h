// The troop order handlers' battle: the member steps' battle (six area nodes in a row,
// node n centred at (2000 n + 500, 500), nodes 2 and 3 walls) with every census record
// unused, sides 0 and 1 fighting each other and side 2 fighting nobody, no players'
// troops and no commanders. Troops are made with one leader each, keep to their given
// targets (second flag word bit 6: no path-point search) and are started from their
// leaders; route costs are written by the test (unwritten ones read 0).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ai/rules/battle_requests.h"
#include "ai/orders/troop_order_handlers.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_think.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/member_steps_fixture.h"

namespace ai_test {

class TroopOrdersTest : public MemberStepsTest {
 protected:
  static constexpr uint32_t kNamedLeader = 100;
  static constexpr uint16_t kFixedTargets = 1u << 6;
  static constexpr uint32_t kBaseOutOfPlay = 6;

  void SetUp() override {
    MemberStepsTest::SetUp();
    m_dwSavedModeFlags = GetGameModeState().m_dwFlags;
    CPlayerInfo& info = GetPlayerInfo();
    m_dwSavedPlayerCount = info.m_dwPlayerCount;
    for (uint32_t p = 0; p < kMaxPlayers; ++p) {
      m_anSavedPlayerTroop[p] = info.m_Player[p].m_nTroop;
      m_anSavedPlayerSide[p] = info.m_Player[p].m_nSide;
      info.m_Player[p].m_nTroop = static_cast<int32_t>(kTroopCount);
      info.m_Player[p].m_nSide = 3;
    }
    info.m_dwPlayerCount = 1;
    GetGameModeState().m_dwFlags &= ~kAiDrivesPlayers;
    for (S_AREA_PRESENCE& spot : World().m_Census) spot = S_AREA_PRESENCE{};
    CBattleState& state = State();
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    state.m_Side[2].m_dwHostileMask = 0;
    for (S_BATTLE_SIDE& side : state.m_Side) side.m_dwCommanderTroop = kTroopCount;
    for (S_AREA_NODE& node : state.m_AreaNode) {
      node.m_byBaseIndex = static_cast<uint8_t>(kBaseCount);
      node.m_byBaseSlot = static_cast<uint8_t>(kBaseSlotCount);
    }
    for (S_BASE& base : state.m_Base) {
      base.m_dwKind = kBaseOutOfPlay;
      base.m_dwPlaceSlot = kBaseSlotCount;
      base.m_dwPlaceNode = kAiNoNode;
    }
    for (S_TROOP_AI& record : World().m_TroopAi) record.m_dwFlags &= ~kTroopAiActive;
    m_Requests.ResetRequests();
    CBattleWorld& world = World();
    m_View.m_pTroopAi = world.m_TroopAi;
    m_View.m_pUnitAi = world.m_UnitAi;
    m_View.m_pCensus = world.m_Census;
    m_View.m_pSideAi = world.m_SideAi;
    m_View.m_pSideEvent = world.m_SideEvent;
    m_View.m_pMessages = &world.m_Messages;
    m_View.m_pRequests = &m_Requests;
    m_View.m_dwFrame = 0;
  }
  void TearDown() override {
    GetGameModeState().m_dwFlags = m_dwSavedModeFlags;
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = m_dwSavedPlayerCount;
    for (uint32_t p = 0; p < kMaxPlayers; ++p) {
      info.m_Player[p].m_nTroop = m_anSavedPlayerTroop[p];
      info.m_Player[p].m_nSide = m_anSavedPlayerSide[p];
    }
    MemberStepsTest::TearDown();
  }

  // Troop t of the side, its one member leading at (x, z) in the node, started; level 2
  // of base level 2, a named officer leads it, full life.
  S_TROOP_AI& MakeAiTroop(uint32_t dwTroop, uint32_t dwSide, uint32_t dwNode, float fX, float fZ = 500.0f) {
    S_TROOP& troop = MakeTroop(dwTroop, dwSide, fX, fZ);
    troop.m_wFlags2 = kFixedTargets;
    troop.m_dwUnitType = kNamedLeader;
    AddMember(dwTroop, kJobOne, fX, fZ, dwNode);
    troop.m_dwLeaderPosition = 0;
    S_TROOP_AI& record = World().m_TroopAi[dwTroop];
    InitTroopAiFromTroop(&record, dwTroop);
    return record;
  }
  // The troop's leader unit AI in play and linked to the troop, so the troop counts as
  // at hand for others.
  static void ReadyLeader(uint32_t dwTroop) {
    const uint32_t dwUnit = GetTroopMemberUnit(State().m_Troop[dwTroop], 0);
    S_UNIT_AI& leader = World().m_UnitAi[dwUnit];
    leader.m_dwUnit = dwUnit;
    leader.m_dwFlags = kUnitAiActive;
    leader.m_pTroopAi = &World().m_TroopAi[dwTroop];
    leader.m_byNode = World().m_TroopAi[dwTroop].m_byNode;
    std::memcpy(leader.m_vPos, World().m_TroopAi[dwTroop].m_vPos, sizeof(leader.m_vPos));
  }
  // The leader's value, which the life ratio reads (1000 = full life).
  static void SetLife(uint32_t dwTroop, uint32_t dwValue) {
    Unit(GetTroopMemberUnit(State().m_Troop[dwTroop], 0)).m_dwStrength = dwValue;
  }
  static void SetLevels(uint32_t dwTroop, uint32_t dwBase, uint32_t dwCurrent) {
    State().m_Troop[dwTroop].m_dwLevel = dwBase;
    State().m_Troop[dwTroop].m_dwLevelCopy = dwCurrent;
  }
  // Both route tables, both directions, working and published rows.
  static void SetRoute(uint32_t dwA, uint32_t dwB, uint16_t wCost) {
    for (uint32_t r = 0; r < S_AREA_NODE::kRouteRowCount; ++r) {
      State().m_AreaNode[dwA].m_wRoute[r][dwB] = wCost;
      State().m_AreaNode[dwB].m_wRoute[r][dwA] = wCost;
    }
  }
  static void SetSpot(uint32_t dwSpot, uint32_t dwNode, uint32_t dwOwner) {
    S_AREA_PRESENCE& spot = World().m_Census[dwSpot];
    spot = S_AREA_PRESENCE{};
    spot.m_byNode = static_cast<uint8_t>(dwNode);
    spot.m_byBaseSide = static_cast<uint8_t>(dwOwner);
  }
  // Base b of the side in play at the node, with gateway entry 5 (at node 0) unless none.
  static S_BASE& SetBase(uint32_t dwBase, uint32_t dwSide, uint32_t dwNode, bool bGateway = true) {
    S_BASE& base = State().m_Base[dwBase];
    base.m_dwKind = 0;
    base.m_dwSide = dwSide;
    base.m_dwPlaceNode = dwNode;
    base.m_dwPlaceSlot = bGateway ? 5 : kBaseSlotCount;
    base.m_byFlag = 0;
    State().m_BaseSlot[5].m_byNode = 0;
    return base;
  }
  static float NodeX(uint32_t dwNode) { return static_cast<float>(2000 * dwNode + 500); }

  S_TROOP_THINK_CONTEXT Context(S_TROOP_AI& record, uint32_t dwOverride = kTroopNoOverride) {
    S_TROOP_THINK_CONTEXT context;
    context.m_pRecord = &record;
    context.m_dwOverride = dwOverride;
    context.m_pHandlers = &GetTroopOrderHandlers();
    context.m_pWorld = &m_View;
    return context;
  }
  uint32_t PostedCount() const {
    uint32_t dwCount = 0;
    for (const S_BATTLE_REQUEST& request : m_Requests.m_Request) dwCount += request.m_byKind != kBattleRequestFree;
    return dwCount;
  }

  static constexpr uint32_t kAiDrivesPlayers = 1u << 1;

  S_TROOP_THINK_WORLD m_View;
  CBattleRequestBlock m_Requests;
  uint32_t m_dwSavedModeFlags = 0;
  uint32_t m_dwSavedPlayerCount = 0;
  int32_t m_anSavedPlayerTroop[kMaxPlayers] = {};
  int32_t m_anSavedPlayerSide[kMaxPlayers] = {};
};

}  // namespace ai_test
