/*
 * Checks what releasing or withdrawing a troop does to the battle state around it. A release
 * empties the member list, resets the units and returns their indices to the free ring, then takes
 * the troop off its side's list according to the bits in m_wFlags2. Withdrawal instead keeps the
 * troop and copies its AI campaign order into it. The tests set those bits and the references to
 * the troop by hand first, then look for whatever still points at it.
 */
#include "ai/troop/troop_release.h"

#include <gtest/gtest.h>

#include "battle/troops/record_operations.h"
#include "tests/ai/unit/member_steps_fixture.h"

namespace ai_test {
namespace {

using TroopReleaseTest = MemberStepsTest;

TEST_F(TroopReleaseTest, ReleaseEmptiesTheMembersUnlessAScenarioTroopKeepsThem) {
  S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
  troop.m_wFlags2 = 1;  // scenario troop, disband mode 0
  const uint32_t a = AddMember(10, kJobFour, 100.0f, 500.0f);
  const uint32_t b = AddMember(10, kJobFour, 200.0f, 500.0f);
  // Taken once both members exist, so the later rise of 2 comes from the release alone.
  const uint32_t dwFree = State().m_SpawnPools.m_FreeUnits.m_dwCount;
  // Without the second argument set, a scenario troop in disband mode 0 keeps both members and bit
  // 5 stays clear.
  ReleaseTroop(10, false);
  EXPECT_EQ(troop.m_Members.m_dwCount, 2u);
  EXPECT_EQ(troop.m_wFlags & (1u << 5), 0u);

  ReleaseTroop(10, true);
  EXPECT_NE(troop.m_wFlags & (1u << 5), 0u);
  EXPECT_EQ(troop.m_Members.m_dwCount, 0u);
  // The stored indices are zeroed as well as the count, so no old unit number stays behind in the
  // storage.
  EXPECT_EQ(troop.m_awMemberStorage[0], 0u);
  EXPECT_EQ(State().m_SpawnPools.m_FreeUnits.m_dwCount, dwFree + 2);
  for (uint32_t u : {a, b}) {
    EXPECT_EQ(Unit(u).m_dwUnitType, kUnitTypeNone);
    EXPECT_EQ(Unit(u).m_dwTroop, kTroopCount);
    EXPECT_EQ(Unit(u).m_dwWord7, 1u);
    // The reset must keep the unit's own index, or the record would no longer match its slot in
    // the array.
    EXPECT_EQ(Unit(u).m_dwIndex, u);
  }
}

TEST_F(TroopReleaseTest, ReleaseIntoAFullRingDropsTheIndicesButResetsTheUnits) {
  MakeTroop(10, 0, 0.0f, 500.0f);
  const uint32_t a = AddMember(10, kJobFour, 100.0f, 500.0f);
  // Rebuilding after the member was added fills the ring to kUnitCount, so the released index
  // finds no room. The count must stay there, while the unit is still detached from its troop.
  State().m_SpawnPools.Rebuild();
  ReleaseTroop(10, true);
  EXPECT_EQ(State().m_SpawnPools.m_FreeUnits.m_dwCount, kUnitCount);
  EXPECT_EQ(Unit(a).m_dwTroop, kTroopCount);
}

TEST_F(TroopReleaseTest, GarrisonAndDynamicTroopsLeaveTheirSideLists) {
  S_TROOP& garrison = MakeTroop(63, 0, 0.0f, 500.0f);
  garrison.m_wFlags2 = 1u << 2;
  State().m_Side[0].m_ThirdList.Append(61);
  State().m_Side[0].m_ThirdList.Append(63);
  // Troop 63 sits between two others, so its removal must close the gap: 61, 63, 65 becomes 61,
  // 65.
  State().m_Side[0].m_ThirdList.Append(65);
  ReleaseTroop(63, false);
  ASSERT_EQ(State().m_Side[0].m_ThirdList.m_dwCount, 2u);
  EXPECT_EQ(State().m_Side[0].m_ThirdList.m_pElement[1], 65u);

  // A dynamic troop frees its repair base, its spawned record and the side's event
  // troop, and returns to the spare ring reset.
  const uint32_t t = State().m_SpawnPools.m_SpareTroops.Pop(kTroopCount);
  // kTroopCount here would mean that the ring had no spare troop to give.
  ASSERT_LT(t, kTroopCount);
  S_TROOP& dynamic = MakeTroop(t, 1, 0.0f, 500.0f);
  dynamic.m_wFlags2 = 1u << 1;
  AddMember(t, kJobFour, 100.0f, 500.0f);
  State().m_Side[1].m_SpareList.Append(static_cast<uint8_t>(t));
  State().m_Base[3].m_dwTroop = t;
  State().m_Side[1].m_dwWord18 = t;
  CCoarseCellGrid& grid = State().m_CoarseGrid;
  // The two grids are numbered differently. The spawned record's cell is z-major, 2 * 24 + 5 = 53,
  // while the outpost array is x-major, 5 * 24 + 2 = 122. The release has to turn 53 back into x
  // 5, z 2 to clear the right outpost.
  grid.m_SpawnedTroop[4] = {t, 12, 24 * 2 + 5};  // cell x 5, z 2
  CCoarseCellGrid::S_OUTPOST& outpost = grid.m_Outpost[5 * 24 + 2];
  outpost.m_byControl = 70;
  outpost.m_byTroop = static_cast<uint8_t>(t);
  // Counted after the pop above, so the expected gain of 1 is this troop coming back.
  const uint32_t dwSpares = State().m_SpawnPools.m_SpareTroops.m_dwCount;
  ReleaseTroop(t, false);
  EXPECT_FALSE(State().m_Side[1].m_SpareList.Contains(static_cast<uint8_t>(t)));
  EXPECT_EQ(State().m_Base[3].m_dwTroop, kTroopCount);
  EXPECT_EQ(State().m_Side[1].m_dwWord18, kTroopCount);
  EXPECT_EQ(grid.m_SpawnedTroop[4].m_dwTroop, kTroopCount);
  EXPECT_EQ(grid.m_SpawnedTroop[4].m_dwCell, CCoarseCellGrid::kCellCount);
  EXPECT_EQ(outpost.m_byControl, 0);
  EXPECT_EQ(outpost.m_byTroop, kTroopCount);
  EXPECT_EQ(dynamic.m_dwSide, kSideCount) << "the record is reset";
  EXPECT_EQ(State().m_SpawnPools.m_SpareTroops.m_dwCount, dwSpares + 1);

  // A side-plan troop only leaves the list.
  const uint32_t p = State().m_SpawnPools.m_SpareTroops.Pop(kTroopCount);
  S_TROOP& plan = MakeTroop(p, 1, 0.0f, 500.0f);
  // Bit 6 beside bit 1 stops the work after the list removal, so the record still names side 1
  // instead of being reset to kSideCount.
  plan.m_wFlags2 = (1u << 1) | (1u << 6);
  State().m_Side[1].m_SpareList.Append(static_cast<uint8_t>(p));
  FreeDynamicTroop(p);
  EXPECT_FALSE(State().m_Side[1].m_SpareList.Contains(static_cast<uint8_t>(p)));
  EXPECT_EQ(plan.m_dwSide, 1u);
}

TEST_F(TroopReleaseTest, SmallOperations) {
  uint8_t abyStorage[4];
  S_INDEX_LIST8 list;
  list.Attach(abyStorage, 4);
  for (uint8_t v : {5, 7, 5, 9}) list.Append(v);
  // 5, 7, 5, 9 becomes 7, 5, 9: the order is kept and the second 5 stays.
  EXPECT_TRUE(RemoveByteValue(&list, 5));
  ASSERT_EQ(list.m_dwCount, 3u);
  EXPECT_EQ(list.m_pElement[0], 7u);
  EXPECT_EQ(list.m_pElement[1], 5u) << "only the first occurrence goes";
  EXPECT_FALSE(RemoveByteValue(&list, 42));
  EXPECT_FALSE(RemoveByteValue(nullptr, 1));

  MakeTroop(10, 0, 0.0f, 500.0f);
  AddMember(10, kJobFour, 0.0f, 500.0f);
  const uint32_t b = AddMember(10, kJobFour, 0.0f, 500.0f);
  Unit(b).m_dwWord8 = 1;
  EXPECT_EQ(CountTroopSoldiers(10), 5u);
  EXPECT_EQ(CountTroopSoldiers(kTroopCount), 0u);

  EXPECT_NE(SetTroopWithdrawMark(10)->m_wFlags & 8u, 0u);
  EXPECT_EQ(ClearTroopWithdrawMark(10)->m_wFlags & 8u, 0u);
  // An index past the last troop gives a null pointer, so callers must check before using the
  // result.
  EXPECT_EQ(SetTroopWithdrawMark(kTroopCount), nullptr);
}

TEST_F(TroopReleaseTest, WithdrawalTakesTheCampaignSnapshotAndMarksByMode) {
  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwModeFlags;
    bool m_bWithdrawing, m_bMarked;
    uint32_t m_dwStrength;
  };
  // A plain battle both withdraws and marks, and the mark is what costs the side 25 strength.
  // Challenge mode withdraws without the mark, so the side stays at 100, and a halt blocks both.
  const S_CASE aCases[] = {
      {"battle", 0, true, true, 75},
      {"challenge", kGameModeFlagChallenge, true, false, 100},
      {"halted", kGameModeFlagHaltAll, false, false, 100},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    S_TROOP& troop = MakeTroop(10, 0, 0.0f, 500.0f);
    troop.m_wFlags2 = 1;
    troop.m_dwBase = 4;
    // Put back on every pass, since the battle case lowers it to 75.
    State().m_Side[0].m_dwStrength = 100;
    S_TROOP_AI& ai = World().m_TroopAi[10];
    ai.m_dwCampaignOrder = 2;
    ai.m_dwCampaignTroop = 7;
    ai.m_byCampaignSpot = 12;
    ai.m_byCampaignNode = 3;
    // The fractions show that the snapshot truncates: 1234.7 is stored as 1234, not 1235.
    ai.m_vCampaignPoint[0] = 1234.7f;
    ai.m_vCampaignPoint[2] = 88.2f;
    GetGameModeState().SetFlagBits(c.m_dwModeFlags);
    EnterTroopWithdrawal(10, 5);
    EnterTroopWithdrawal(10, 5);  // once marked, the side loses no more
    GetGameModeState().ClearFlagBits(c.m_dwModeFlags);
    EXPECT_EQ((troop.m_wFlags & 2u) != 0, c.m_bWithdrawing);
    EXPECT_EQ((troop.m_wFlags & 8u) != 0, c.m_bMarked);
    EXPECT_EQ(State().m_Side[0].m_dwStrength, c.m_dwStrength);
    // A halted battle takes no snapshot, so there is nothing more to compare.
    if (!c.m_bWithdrawing) continue;
    EXPECT_EQ(troop.m_dwKind, 2u);
    EXPECT_EQ(troop.m_dwWord2, 7u);
    EXPECT_EQ(troop.m_dwWord3, 12u);
    EXPECT_EQ(troop.m_dwAreaNode, 3u);
    EXPECT_EQ(troop.m_dwWord5, 1234u);
    EXPECT_EQ(troop.m_dwWord6, 88u);
    // The mark also detaches the troop from base 4; without it the base is kept.
    EXPECT_EQ(troop.m_dwBase, c.m_bMarked ? kBaseCount : 4u);
  }
}

TEST_F(TroopReleaseTest, AKoAmongAnotherSidesTroopsAdvancesThatSidesAlert) {
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  player.m_nSide = 0;
  player.m_nHomeSide = 1;
  S_BATTLE_SIDE& side = State().m_Side[1];
  side.m_dwAlertStep = 0;
  side.m_AlertCounter = {0, 9999};
  OnPlayerKoFollowUp(0);
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 180u);
  player.m_nHomeSide = 0;
  OnPlayerKoFollowUp(0);
  // The second call adds nothing: the counter stays at 180 rather than reaching 360.
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 180u) << "around its own side the troops are scored instead";
  OnPlayerKoFollowUp(2);  // no such player: nothing
}

}  // namespace
}  // namespace ai_test
