// The unit think's calls above it, as the providers register them, in a set-up battle:
// an ambushed troop leader's sync reaches its troop's reaction to the player.
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/battle_ai_providers.h"
#include "ai/battle_world_snapshot.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_think_context.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/ai_battle_fixture.h"

namespace {

// Opens a battle, registers the provider hooks and runs a single record sync on troop 0's leader,
// then reads the outcome from troop 0's AI record. The unit think hooks and the player record are
// global state, so the fixture restores or resets them after the test.
class UnitThinkWorldTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    // Taken before the test body registers the providers, so TearDown can put back the table that
    // was in force.
    m_SavedHooks = GetUnitThinkHooks();
  }
  void TearDown() override {
    SetUnitThinkHooks(m_SavedHooks);
    RegisterBattleWorldSnapshotHooks(nullptr);
    S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
    // The counts lie one past the last valid index, so the player record no longer points at a
    // troop or unit of this battle.
    player.m_nTroop = static_cast<int32_t>(kTroopCount);
    player.m_nUnit = static_cast<int32_t>(kUnitCount);
    AiBattleTest::TearDown();
  }
  S_UNIT_THINK_HOOKS m_SavedHooks;
};

TEST_F(UnitThinkWorldTest, AnAmbushedLeadersSyncMakesItsTroopReactToThePlayer) {
  OpenBattle();
  RegisterBattleAiProviders();
  ASSERT_NE(GetUnitThinkHooks().m_pfnOnPlayerEngagesTroop, nullptr);
  const uint32_t dwLeader = GetTroopMemberUnit(State().m_Troop[0], State().m_Troop[0].m_dwLeaderPosition);
  const uint32_t dwPlayer = GetTroopMemberUnit(State().m_Troop[1], State().m_Troop[1].m_dwLeaderPosition);
  // Both results index the unit arrays below, so an out-of-range one has to end the test here.
  ASSERT_LT(dwLeader, kUnitCount);
  ASSERT_LT(dwPlayer, kUnitCount);
  PlaceUnit(dwLeader, 0, 0, 0.0f);
  PlaceUnit(dwPlayer, 1, 0, 0.0f);
  State().m_Unit[dwLeader].m_dwFirstMask = State().m_Unit[dwLeader].m_dwSecondMask = 1;
  State().m_Unit[dwPlayer].m_dwFirstMask = State().m_Unit[dwPlayer].m_dwSecondMask = 1;
  for (uint32_t u : {dwLeader, dwPlayer}) StartUnitAiRecord(&World().m_UnitAi[u], u, World().m_TroopAi, nullptr);
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  // The player is troop 1's leader, the same unit the ambushed leader targets below.
  player.m_nTroop = 1;
  player.m_nUnit = static_cast<int32_t>(dwPlayer);

  S_UNIT_AI& unit = World().m_UnitAi[dwLeader];
  unit.m_pTarget = &World().m_UnitAi[dwPlayer];
  unit.m_dwFlags |= kUnitAiHasTarget | kUnitAiAmbush;
  S_TROOP_AI& troop = World().m_TroopAi[0];
  // Starting from 0 shows that the 60 seconds checked at the end come from the sync.
  ASSERT_EQ(troop.m_byEngagedSeconds, 0);
  S_UNIT_THINK_CONTEXT context;
  SyncUnitAiRecord(context, &unit);
  EXPECT_NE(troop.m_dwFlags & kTroopAiPlayerEngaged, 0u);
  EXPECT_EQ(troop.m_byEngagedSeconds, 60);
}

}  // namespace
