#include "ai/unit/troop_withdrawal.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/battle_ai_services_impl.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/ai/unit/refill_fixture.h"

namespace ai_test {
namespace {

constexpr uint16_t kWithdrawTestFinished = 1u << 2;
constexpr uint16_t kWithdrawTestMarked = 1u << 3;
constexpr uint16_t kWithdrawTestDynamic = 1u << 1;
constexpr uint8_t kWithdrawTestNoLeader = 1u << 1;
constexpr uint8_t kWithdrawTestOutOfAction = 1u << 2;
constexpr uint32_t kWithdrawTestTroop = 10;
// Cell (20, 0) is the exit: gateway slot 5 with no base.
constexpr float kExitX = 20500.0f;
constexpr float kFieldX = 30500.0f;

using WithdrawAtExitTest = RefillTest;

// At its own side's exit a member leaves with its abstract soldiers and its leader
// (defeated quietly); officers standing there are withdrawn, others stay; once every
// member is out the troop is finished.
TEST_F(WithdrawAtExitTest, MembersAndOfficersAtTheExitLeaveAndTheTroopFinishes) {
  MakeGatewayCell(20, 0, 5, kBaseCount);
  S_TROOP& troop = MakeTroop(kWithdrawTestTroop, 0, kExitX, 500.0f);
  troop.m_wFlags |= kWithdrawTestMarked;
  const uint32_t dwA = AddMember(kWithdrawTestTroop, kJobFour, kExitX, 500.0f);
  const uint32_t dwB = AddMember(kWithdrawTestTroop, kJobFour, kExitX, 500.0f);
  const uint32_t dwReserve = AddMember(kWithdrawTestTroop, kJobFour, kFieldX, 500.0f);
  Unit(dwReserve).m_byFlags = kWithdrawTestNoLeader | kWithdrawTestOutOfAction;
  Unit(dwReserve).m_dwWord8 = 0;
  // B's slot 3 is embodied by officer 40, who stands at the exit; slot 2 by officer 41
  // out on the field.
  Embody(dwB, 3, 40, kExitX, 600.0f);
  Embody(dwB, 2, 41, kFieldX, 600.0f);
  Unit(dwB).m_dwWord17 = 1;  // the one soldier left abstract

  WithdrawAtExitStep(&troop);
  EXPECT_EQ(m_Withdraw.m_adwWithdrawn, std::vector<uint32_t>{40});
  // A: everything abstract, so it is empty and out.
  EXPECT_EQ(Unit(dwA).m_dwWord8, 0u);
  EXPECT_EQ(Unit(dwA).m_dwStrength, 0u);
  EXPECT_NE(Unit(dwA).m_byFlags & kWithdrawTestNoLeader, 0);
  EXPECT_NE(Unit(dwA).m_byFlags & kWithdrawTestOutOfAction, 0);
  EXPECT_EQ(Unit(dwA).m_dwFirstMask, 0u);
  // B: its abstract soldier and leader are gone, its embodied fighters stay in play.
  EXPECT_EQ(Unit(dwB).m_dwWord8, 2u);
  EXPECT_EQ(Unit(dwB).m_dwWord13, 0u);
  EXPECT_EQ(Unit(dwB).m_dwWord17, 0u);
  EXPECT_EQ(Unit(dwB).m_dwFirstMask, 0xcu);
  EXPECT_EQ(Unit(dwB).m_byFlags & kWithdrawTestOutOfAction, 0);
  EXPECT_EQ(troop.m_wFlags & kWithdrawTestFinished, 0) << "B still has fighters";

  // B's last fighters are taken off as their officers go; the next step finishes it.
  Unit(dwB).m_dwWord8 = 0;
  Unit(dwB).m_dwFirstMask = 0;
  Unit(dwB).m_dwSecondMask = 0;
  WithdrawAtExitStep(&troop);
  EXPECT_NE(troop.m_wFlags & kWithdrawTestFinished, 0);
  const std::vector<uint32_t> adwAfter = m_Withdraw.m_adwWithdrawn;
  WithdrawAtExitStep(&troop);
  EXPECT_EQ(m_Withdraw.m_adwWithdrawn, adwAfter) << "a finished troop does nothing";
}

TEST_F(WithdrawAtExitTest, OnlyAWithdrawingTroopAtItsOwnSidesExitLeaves) {
  struct S_CASE {
    const char* m_pName;
    bool m_bMarked;
    uint32_t m_dwGateBase;  // base of the gateway slot
    uint32_t m_dwBaseSide;  // owner of that base
    bool m_bLeaves;
  };
  const S_CASE aCases[] = {
      {"no mark", false, kBaseCount, 0, false},
      {"gate without base", true, kBaseCount, 0, true},
      {"gate of an own base", true, 4, 0, true},
      {"gate of the enemy's base", true, 4, 1, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    State().m_SpawnPools.Rebuild();
    MakeGatewayCell(20, 0, 5, c.m_dwGateBase);
    State().m_Base[4].m_dwSide = c.m_dwBaseSide;
    S_TROOP& troop = MakeTroop(kWithdrawTestTroop, 0, kExitX, 500.0f);
    if (c.m_bMarked) troop.m_wFlags |= kWithdrawTestMarked;
    const uint32_t dwA = AddMember(kWithdrawTestTroop, kJobFour, kExitX, 500.0f);
    WithdrawAtExitStep(&troop);
    EXPECT_EQ(Unit(dwA).m_dwWord8 == 0, c.m_bLeaves);
  }
}

using DropFarOfficersTest = RefillTest;

// A stray officer is taken off from 5,000 on; nearer it stays, unless in the challenge
// mode its area has status 1. Officers without the stray mark stay however far.
TEST_F(DropFarOfficersTest, StrayOfficersFarFromEveryPlayerAreWithdrawn) {
  struct S_CASE {
    const char* m_pName;
    float m_fDistance;
    bool m_bStray;
    bool m_bChallenge;
    int32_t m_nAreaStatus;
    bool m_bDropped;
  };
  const S_CASE aCases[] = {
      {"exactly 5,000", 5000.0f, true, false, 0, true},
      {"just nearer", 4999.0f, true, false, 0, false},
      {"not stray", 9000.0f, false, false, 0, false},
      {"challenge, near, status 1", 1000.0f, true, true, 1, true},
      {"challenge, near, status 0", 1000.0f, true, true, 0, false},
      {"status 1 outside the challenge", 1000.0f, true, false, 1, false},
  };
  CPlayerInfo& players = GetPlayerInfo();
  players.m_dwPlayerCount = 1;
  players.m_Player[0].m_nOfficer = 100;
  PlaceActor(100, 10500.0f, 500.0f);
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    State().m_SpawnPools.Rebuild();
    m_Withdraw.m_adwWithdrawn.clear();
    GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    if (c.m_bChallenge) GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
    S_TROOP& troop = MakeTroop(kWithdrawTestTroop, 1, 0.0f, 500.0f);
    troop.m_wFlags2 |= kWithdrawTestDynamic;
    troop.m_dwUnitType = kSoldierType;
    GetUnitTypeData(kSoldierType)->m_nWord[S_UNIT_TYPE::kWordKind] = 10;
    const uint32_t dwA = AddMember(kWithdrawTestTroop, kJobFour, 10500.0f, 500.0f, 5);
    // The officer stands east of the player; at 1,000 that is cell (11, 0) of node 5.
    S_OFFICER_ENTRY& entry = Embody(dwA, 1, 41, 10500.0f + c.m_fDistance, 500.0f);
    if (c.m_bStray) entry.m_byFlags |= S_OFFICER_ENTRY::kFlagMarked;
    for (S_AREA_NODE& node : State().m_AreaNode) node.m_nStatus = c.m_nAreaStatus;
    DropFarOfficersStep(&troop);
    EXPECT_EQ(m_Withdraw.m_adwWithdrawn.size(), c.m_bDropped ? 1u : 0u);
    for (S_AREA_NODE& node : State().m_AreaNode) node.m_nStatus = 0;
  }
}

// Outside the challenge mode only dynamic troops of unit kinds 9-11 drop officers.
TEST_F(DropFarOfficersTest, OnlyDynamicTroopsOfKindsNineToElevenTakePart) {
  struct S_CASE {
    int32_t m_nKind;
    bool m_bDynamic;
    bool m_bDropped;
  };
  const S_CASE aCases[] = {{8, true, false}, {9, true, true}, {11, true, true}, {12, true, false}, {10, false, false}};
  GetPlayerInfo().m_dwPlayerCount = 0;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_nKind);
    State().m_SpawnPools.Rebuild();
    m_Withdraw.m_adwWithdrawn.clear();
    S_TROOP& troop = MakeTroop(kWithdrawTestTroop, 1, 0.0f, 500.0f);
    if (c.m_bDynamic) troop.m_wFlags2 |= kWithdrawTestDynamic;
    troop.m_dwUnitType = kSoldierType;
    GetUnitTypeData(kSoldierType)->m_nWord[S_UNIT_TYPE::kWordKind] = c.m_nKind;
    const uint32_t dwA = AddMember(kWithdrawTestTroop, kJobFour, 0.0f, 500.0f);
    Embody(dwA, 1, 41, 80000.0f, 500.0f).m_byFlags |= S_OFFICER_ENTRY::kFlagMarked;
    DropFarOfficersStep(&troop);  // no player has an actor: every officer is far
    EXPECT_EQ(m_Withdraw.m_adwWithdrawn.size(), c.m_bDropped ? 1u : 0u);
  }
}

using RemoveTroopOfficersTest = RefillTest;

// Members with an embodied fighter (or none at all) give up their officers; every
// member leaves play and the troop finishes. The battle AI's WithdrawTroopMembers is
// this operation.
TEST_F(RemoveTroopOfficersTest, EmbodiedOfficersAreWithdrawnAndEveryMemberLeaves) {
  for (const bool bThroughServices : {false, true}) {
    SCOPED_TRACE(bThroughServices ? "through the services" : "direct");
    State().m_SpawnPools.Rebuild();
    m_Withdraw.m_adwWithdrawn.clear();
    S_TROOP& troop = MakeTroop(kWithdrawTestTroop, 0, 0.0f, 500.0f);
    const uint32_t dwAbstract = AddMember(kWithdrawTestTroop, kJobFour, 0.0f, 500.0f);
    const uint32_t dwEmbodied = AddMember(kWithdrawTestTroop, kJobFour, 0.0f, 500.0f);
    Embody(dwEmbodied, 0, 42, 0.0f, 500.0f);
    Embody(dwEmbodied, 2, 43, 0.0f, 500.0f);
    if (bThroughServices) {
      CBattleAiServices services;
      services.WithdrawTroopMembers(kWithdrawTestTroop);
    } else {
      RemoveTroopOfficers(kWithdrawTestTroop);
    }
    EXPECT_EQ(m_Withdraw.m_adwWithdrawn, (std::vector<uint32_t>{42, 43}));
    for (uint32_t u : {dwAbstract, dwEmbodied}) {
      EXPECT_NE(Unit(u).m_byFlags & kWithdrawTestOutOfAction, 0) << u;
      EXPECT_EQ(Unit(u).m_dwWord8, 0u) << u;
    }
    EXPECT_NE(troop.m_wFlags & kWithdrawTestFinished, 0);
    EXPECT_TRUE(AllTroopMembersOutOfAction(kWithdrawTestTroop));
    EXPECT_TRUE(AllTroopMembersWithoutLeader(kWithdrawTestTroop));
  }
}

TEST_F(RemoveTroopOfficersTest, MemberTestsReadEveryMemberAndRefuseNoTroop) {
  MakeTroop(kWithdrawTestTroop, 0, 0.0f, 500.0f);
  EXPECT_TRUE(AllTroopMembersOutOfAction(kWithdrawTestTroop)) << "an empty list";
  EXPECT_TRUE(AllTroopMembersWithoutLeader(kWithdrawTestTroop));
  const uint32_t dwA = AddMember(kWithdrawTestTroop, kJobFour, 0.0f, 500.0f);
  AddMember(kWithdrawTestTroop, kJobFour, 0.0f, 500.0f);
  Unit(dwA).m_byFlags = kWithdrawTestNoLeader | kWithdrawTestOutOfAction;
  EXPECT_FALSE(AllTroopMembersOutOfAction(kWithdrawTestTroop));
  EXPECT_FALSE(AllTroopMembersWithoutLeader(kWithdrawTestTroop));
  EXPECT_FALSE(AllTroopMembersOutOfAction(kTroopCount));
  RemoveTroopOfficers(kTroopCount);  // no troop: nothing happens
}

}  // namespace
}  // namespace ai_test
