#include "ai/unit/troop_setup.h"

#include <gtest/gtest.h>

#include <bit>

#include "app/core/game_random.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/unit/troop_setup_fixture.h"

namespace {

using troop_setup_test::TroopSetupTest;

TEST_F(TroopSetupTest, BattleStartBuildsScenarioTroopsFromTheirRows) {
  // Troop 0 becomes player 0's; troop 3 is the side-1 troop under test.
  TroopDefinitionFileRecord first = Row(1, 35, 15, {{335, 1}, {336, 2}, {337, 3}});
  first[kTroopDefValueC] = 12;  // campaign kind beyond 8
  TroopDefinitionFileRecord ten = Row(1, 55, 15, {{350, 0}, {351, 0}, {352, 0}, {353, 0}, {354, 0},
                                                  {355, 0}, {356, 0}, {357, 0}, {358, 0}, {359, 0}},
                                      7);
  OpenBattle({{0, Row(0, 80, 80, {{338, 0}})}, {3, first}, {1, ten}});

  // Person id -1 takes the leader's unit type's; appearance from the side's defaults.
  const S_TROOP& t0 = Troop(3);
  EXPECT_EQ(t0.m_dwTypeWord, 335u);
  EXPECT_EQ(t0.m_dwUnitType, 335u);
  EXPECT_EQ(t0.m_dwSide, 1u);
  EXPECT_EQ(t0.m_dwVariant, 5u);
  EXPECT_EQ(t0.m_dwFormBlock, 1u);
  EXPECT_EQ(t0.m_dwAppearance, 4u);
  EXPECT_EQ(t0.m_dwLevel, 2u);
  EXPECT_EQ(t0.m_dwLevelCopy, 2u);
  // Jobs with first values 1, 2, 3: c = 1 + 2 (the leader's is not counted), 3 mod 2.
  EXPECT_EQ(t0.m_dwWord21, 1u);

  // Members by formation row 1: member 1 in the openly linked node 1, member 2's point
  // lies in node 2, which node 0 holds shut, so it stands at the origin.
  ASSERT_EQ(t0.m_Members.m_dwCount, 4u);
  const S_UNIT& leader = Member(3, 0);
  EXPECT_FLOAT_EQ(leader.m_vPos[0], 3500.0f);
  EXPECT_FLOAT_EQ(leader.m_vPos[2], 1500.0f);
  EXPECT_EQ(leader.m_dwAreaNode, 0u);
  EXPECT_FLOAT_EQ(Member(3, 1).m_vPos[0], 5500.0f);
  EXPECT_EQ(Member(3, 1).m_dwAreaNode, 1u);
  EXPECT_FLOAT_EQ(Member(3, 2).m_vPos[0], 3500.0f);
  EXPECT_FLOAT_EQ(Member(3, 2).m_vPos[2], 1500.0f);
  EXPECT_EQ(Member(3, 2).m_dwAreaNode, 0u);

  // The reserve: listed last, out of action, one empty slot, and marked on the troop.
  const S_UNIT& reserve = Member(3, 3);
  EXPECT_EQ(reserve.m_dwTroop, 3u);
  EXPECT_EQ(reserve.m_dwWord5, 3u);
  EXPECT_EQ(reserve.m_dwWord7, 1u);
  EXPECT_EQ(reserve.m_dwWord8, 0u);
  EXPECT_EQ(reserve.m_dwWord14, 0u);
  EXPECT_EQ(reserve.m_dwFirstMask | reserve.m_dwSecondMask, 0u);
  EXPECT_EQ(reserve.m_byFlags, 6u);
  EXPECT_NE(t0.m_wFlags2 & kTroopFlags2Reserve, 0u);

  // Anchor at the leader, respawn counter {0, soldiers alive 1 + 2 + 3}.
  EXPECT_FLOAT_EQ(t0.m_vGoal[0], 3500.0f);
  EXPECT_EQ(t0.m_dwWord29, 0u);
  EXPECT_EQ(t0.m_dwWord30, 6u);
  // The troop AI starts at the leader with the row's campaign kind, clamped.
  EXPECT_NE(TroopAi(3).m_dwFlags & kTroopAiActive, 0u);
  EXPECT_EQ(TroopAi(3).m_dwCampaignOrder, 8u);
  EXPECT_EQ(TroopAi(3).m_byNode, 0u);

  // Ten entries fill the list: the reserve is not taken, no unit is lost.
  const S_TROOP& t1 = Troop(1);
  EXPECT_EQ(t1.m_dwTypeWord, 7u);
  ASSERT_EQ(t1.m_Members.m_dwCount, 10u);
  EXPECT_EQ(t1.m_wFlags2 & kTroopFlags2Reserve, 0u);
  EXPECT_EQ(Member(1, 9).m_dwUnitType, 359u);
  EXPECT_EQ(Member(1, 9).m_byFlags & 6u, 0u);
  uint32_t dwOfTroop1 = 0;
  for (const S_UNIT& unit : State().m_Unit) dwOfTroop1 += unit.m_dwTroop == 1 ? 1 : 0;
  EXPECT_EQ(dwOfTroop1, 10u);  // no unlisted reserve written
  
}

TEST_F(TroopSetupTest, SetUpStopsTakingMembersWhenTheFreeUnitRingRunsDry) {
  OpenBattle({});
  S_INDEX_RING& ring = State().m_SpawnPools.m_FreeUnits;
  while (ring.m_dwCount > 2) PopFreeUnit();
  const S_TROOP_TEMPLATE row = [] {
    S_TROOP_TEMPLATE r{};
    r.m_nSide = 0;
    r.m_nX = 1500;
    r.m_nZ = 1500;
    r.m_nValueA = r.m_nLevel = r.m_nValueB = -1;
    r.m_nState = 9;  // a level beyond 4
    for (int32_t i = 0; i < 10; ++i) r.m_Member[i] = {i < 4 ? 340 + i : -1, 1};
    return r;
  }();
  SetUpTroopFromRow(40, 0, row, true, kFormationChoose, 128);
  const S_TROOP& troop = Troop(40);
  ASSERT_EQ(troop.m_Members.m_dwCount, 2u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_LT(troop.m_Members.m_pElement[i], kUnitCount);
  EXPECT_EQ(troop.m_wFlags2 & kTroopFlags2Reserve, 0u);
  EXPECT_EQ(troop.m_dwLevel, 4u);
  EXPECT_EQ(ring.m_dwCount, 0u);
}

TEST_F(TroopSetupTest, TemplateTroopsAreLimitedToSixPlainOnesPerSide) {
  m_aTemplates[5] = TemplateRow(3);
  OpenBattle({});
  EXPECT_TRUE(CanSpawnTemplateTroop(0, 3));
  EXPECT_FALSE(CanSpawnTemplateTroop(0, kUnitCount + 1));
  EXPECT_FALSE(CanSpawnTemplateTroop(3, 1));

  // Six plain dynamic troops: the seventh is refused, and no spare troop is taken.
  const float vPos[4] = {3500.0f, 0.0f, 1500.0f, 1.0f};
  const S_TEMPLATE_ORDER order{4, 0, 100, 128, {3500.0f, 0.0f, 1500.0f, 1.0f}};
  for (uint32_t i = 0; i < 6; ++i) {
    const uint32_t t = AllocateTemplateTroop(5, 0);
    ASSERT_LT(t, kTroopCount);
    DeployTemplateTroop(5, t, 0, vPos, 0.0f, order, 128);
    EXPECT_NE(Troop(t).m_wFlags2 & kTroopFlags2Dynamic, 0u);
  }
  const uint32_t dwSpares = State().m_SpawnPools.m_SpareTroops.m_dwCount;
  EXPECT_EQ(AllocateTemplateTroop(5, 0), kTroopCount);
  EXPECT_EQ(State().m_SpawnPools.m_SpareTroops.m_dwCount, dwSpares);
  EXPECT_TRUE(CanSpawnTemplateTroop(1, 3));  // the other side is not counted

  // A side-plan troop among them does not count toward the six.
  const uint8_t byFirst = State().m_Side[0].m_SpareList.m_pElement[0];
  Troop(byFirst).m_wFlags2 |= kTroopFlags2Role0 << 3;
  EXPECT_TRUE(CanSpawnTemplateTroop(0, 3));
}

TEST_F(TroopSetupTest, TemplateTroopTakesPlaceHeadingAndTacticalOrder) {
  m_aTemplates[13] = TemplateRow(3);
  OpenBattle({});
  const uint32_t t = AllocateTemplateTroop(13, 1);
  ASSERT_LT(t, kTroopCount);
  const float vPos[4] = {5600.7f, 0.0f, 1400.2f, 1.0f};
  const S_TEMPLATE_ORDER order{11, 6, 4, 1, {5500.0f, 0.0f, 1500.0f, 1.0f}};
  DeployTemplateTroop(13, t, 1, vPos, 0.5f, order, 128);
  const S_TROOP& troop = Troop(t);
  EXPECT_EQ(troop.m_dwSide, 1u);
  EXPECT_TRUE(State().m_Side[1].m_SpareList.Contains(static_cast<uint8_t>(t)));
  EXPECT_FLOAT_EQ(Member(t, 0).m_vPos[0], 5600.0f);  // whole units
  EXPECT_FLOAT_EQ(Member(t, 0).m_vPos[2], 1400.0f);
  EXPECT_FLOAT_EQ(troop.m_fWord10, 28.0f * 0.017453292f);  // 28.6 degrees, truncated
  EXPECT_EQ(troop.m_dwWord21, 2u);                            // template 13's formation
  ASSERT_EQ(troop.m_Members.m_dwCount, 4u);                   // template 13 takes a reserve
  const S_TROOP_AI& ai = TroopAi(t);
  EXPECT_EQ(ai.m_dwCampaignOrder, 11u);  // unclamped on the record
  EXPECT_EQ(ai.m_dwTacticalOrder, 6u);
  EXPECT_EQ(ai.m_byTacticalSpot, 4u);
  EXPECT_EQ(ai.m_byTacticalNode, 1u);
  EXPECT_EQ(ai.m_dwTacticalTroop, kTroopCount);
  EXPECT_FLOAT_EQ(ai.m_vTacticalPoint[0], 5500.0f);
}

TEST_F(TroopSetupTest, GarrisonDrawsItsMembersFromTheBaseSpaceTable) {
  OpenBattle({});
  std::vector<BaseSpaceFileRecord> aSpaces(kBaseSpaceCount);
  for (uint32_t k = 0; k < kBaseSpaceCount; ++k) {
    for (uint32_t c = 0; c < 3; ++c) {
      aSpaces[k][2 * c] = 2;                                       // job 2: two fighters
      aSpaces[k][2 * c + 1] = static_cast<int32_t>(400 + 3 * k + c);  // unit type tells kind and choice
    }
  }
  const std::vector<uint8_t> abySpaces = BuildBaseSpaceFile(aSpaces);
  ASSERT_TRUE(ParseBaseSpaceFile(abySpaces.data(), abySpaces.size()));
  S_BASE& base = State().m_Base[4];
  base.m_dwSide = 1;
  const uint32_t adwKind[3] = {0, 1, 2};
  for (uint32_t i = 0; i < 3; ++i) {
    base.m_Point[i].m_vPos[0] = 1200.0f + 100.0f * static_cast<float>(i);
    base.m_Point[i].m_vPos[2] = 1300.0f;
    base.m_Point[i].m_vPos[3] = 1.0f;
    base.m_Point[i].m_dwWord = std::bit_cast<uint32_t>(0.5f);
    base.m_Point[i].m_dwState = adwKind[i];
  }
  base.m_Point[3].m_dwState = 6;  // the list ends: three members

  SetRandomSeed(777);
  uint32_t adwDraw[3];
  for (uint32_t& dwDraw : adwDraw) dwDraw = DrawRandom() % 3;
  SetRandomSeed(777);
  SetUpBaseGarrison(4, nullptr, 0.0f, 128);

  const uint32_t t = 64;
  const S_TROOP& troop = Troop(t);
  EXPECT_TRUE(State().m_Side[1].m_ThirdList.Contains(static_cast<uint8_t>(t)));
  EXPECT_EQ(troop.m_dwSide, 1u);
  EXPECT_EQ(troop.m_dwTypeWord, 378u);
  EXPECT_EQ(troop.m_dwWord21, 1u);  // 3 slots: 3 mod 2
  EXPECT_EQ(troop.m_wFlags2 & (kTroopFlags2Garrison | kTroopFlags2Bit11 | kTroopFlags2Reserve),
            kTroopFlags2Garrison | kTroopFlags2Bit11 | kTroopFlags2Reserve);
  ASSERT_EQ(troop.m_Members.m_dwCount, 4u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Member(t, i).m_dwUnitType, 400 + 3 * adwKind[i] + adwDraw[i]) << "member " << i;
    EXPECT_FLOAT_EQ(Member(t, i).m_vPos[0], 1200.0f + 100.0f * static_cast<float>(i));
  }
  EXPECT_EQ(Member(t, 3).m_byFlags, 6u);
  EXPECT_FLOAT_EQ(troop.m_vPos[0], 1200.0f);
  EXPECT_FLOAT_EQ(troop.m_vGoal[0], 1200.0f);
  EXPECT_FLOAT_EQ(troop.m_fWord10, 0.5f);
  EXPECT_EQ(troop.m_dwWord29, 0u);
  EXPECT_EQ(troop.m_dwWord30, 6u);  // three members of two soldiers
  EXPECT_EQ(TroopAi(t).m_dwCampaignOrder, 5u);

  // Built again, the garrison is listed once.
  SetUpBaseGarrison(4, nullptr, 0.0f, 128);
  uint32_t dwListed = 0;
  const S_INDEX_LIST8& list = State().m_Side[1].m_ThirdList;
  for (uint32_t i = 0; i < list.m_dwCount; ++i) dwListed += list.m_pElement[i] == t ? 1 : 0;
  EXPECT_EQ(dwListed, 1u);
}

TEST_F(TroopSetupTest, NearestBaseOfSideAndSoldierCounts) {
  OpenBattle({});
  uint32_t dwBase = 0;
  EXPECT_EQ(FindNearestBaseOfSide(0, 0, &dwBase), 128u);
  EXPECT_EQ(dwBase, 20u);
  S_BASE& base = State().m_Base[2];
  base.m_dwSide = 0;
  base.m_dwKind = 0;
  base.m_dwPlaceNode = 1;
  base.m_dwPlaceSlot = 0;
  EXPECT_EQ(FindNearestBaseOfSide(0, 0, &dwBase), 1u);
  EXPECT_EQ(dwBase, 2u);
  EXPECT_EQ(FindNearestBaseOfSide(1, 0, nullptr), 128u);

  S_UNIT unit;
  unit.m_dwWord7 = 5;
  unit.m_dwWord8 = 2;
  struct {
    int32_t n;
    uint32_t dwAlive;
  } const aCases[] = {{2, 4}, {9, 5}, {-3, 2}, {-10, 0}};
  for (const auto& c : aCases) {
    AddUnitSoldiersAlive(&unit, c.n);
    EXPECT_EQ(unit.m_dwWord8, c.dwAlive) << c.n;
  }
}

}  // namespace
