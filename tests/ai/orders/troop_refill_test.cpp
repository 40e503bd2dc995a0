#include "ai/orders/troop_refill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "ai/route/area_node_spawn.h"
#include "ai/unit/troop_setup.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "tests/ai/unit/refill_fixture.h"

namespace ai_test {
namespace {

constexpr uint8_t kRefillTestNoLeader = 1u << 1;
constexpr uint8_t kRefillTestOut = 1u << 2;
constexpr uint32_t kRefillTestTroop = 10;
constexpr uint32_t kRefillTestBase = 3;
constexpr uint32_t kRefillTestGarrison = kFirstBaseTroop + kRefillTestBase;

class TroopRefillTest : public RefillTest {
 protected:
  void SetUp() override {
    RefillTest::SetUp();
    S_BASE& base = State().m_Base[kRefillTestBase];
    base.m_dwSide = 0;
    base.m_dwKind = 0;       // held
    base.m_dwPlaceKind = 1;  // kind value 15
    base.m_dwPlaceSlot = kBaseSlotCount;
    base.m_dwPlaceNode = 1;
    base.m_nValue = 100;
    base.m_dwSide2 = kSideCount;
  }

  // Troop t of side 0 with the reserve flag: a model of the job whose present slots are
  // the mask, then the reserve, out of action.
  S_TROOP& MakeReserveTroop(uint32_t dwTroop, uint16_t wFlags2, uint32_t dwJob, uint32_t dwModelMask, uint32_t* pdwModel,
                            uint32_t* pdwReserve) {
    State().m_SpawnPools.Rebuild();
    S_TROOP& troop = MakeTroop(dwTroop, 0, 7500.0f, 500.0f);
    troop.m_wFlags2 = static_cast<uint16_t>(kTroopFlags2Reserve | wFlags2);
    TroopRespawnMax(troop) = 10;
    *pdwModel = AddMember(dwTroop, dwJob, 2500.0f, 500.0f, 1);
    Unit(*pdwModel).m_dwFirstMask = dwModelMask;
    Unit(*pdwModel).m_dwWord8 = static_cast<uint32_t>(std::popcount(dwModelMask));
    *pdwReserve = AddMember(dwTroop, dwJob, 2500.0f, 500.0f, 1);
    Unit(*pdwReserve).m_byFlags = kRefillTestNoLeader | kRefillTestOut;
    Unit(*pdwReserve).m_dwWord8 = 0;
    return troop;
  }
  static void AtSecond(uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; }
};

// The reserve comes back on the first second the troop's period allows: every tenth
// second for a scenario troop, every second for a garrison. The cost goes to the
// garrison's base, or to the base a scenario troop stands in and its respawn counter.
TEST_F(TroopRefillTest, AReserveRefillsOnTheFirstQualifyingSecond) {
  struct S_CASE {
    const char* m_pName;
    bool m_bGarrison;
    uint32_t m_dwSecond;
    bool m_bRefills;
  };
  const S_CASE aCases[] = {
      {"scenario troop, second 10", false, 10, true},
      {"scenario troop, second 11", false, 11, false},
      {"garrison, second 11", true, 11, true},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    const uint32_t dwTroop = c.m_bGarrison ? kRefillTestGarrison : kRefillTestTroop;
    uint32_t dwModel = 0;
    uint32_t dwReserve = 0;
    S_TROOP& troop = MakeReserveTroop(dwTroop, c.m_bGarrison ? uint16_t{kTroopFlags2Garrison} : uint16_t{S_TROOP::kFlags2FromScenario},
                                      kJobFour, 0x3, &dwModel, &dwReserve);
    TroopRespawnInPlace(troop) = c.m_bGarrison ? 0 : 1;
    if (!c.m_bGarrison) troop.m_dwBase = kRefillTestBase;  // resident there
    State().m_Base[kRefillTestBase].m_nValue = 100;
    AtSecond(c.m_dwSecond);
    TroopRefillStep(&troop);
    const S_UNIT& r = Unit(dwReserve);
    if (!c.m_bRefills) {
      EXPECT_NE(r.m_byFlags & kRefillTestOut, 0);
      EXPECT_EQ(TroopRespawnValue(troop), 0u);
      continue;
    }
    // The model kept its leader and lost slots 2 and 3: two soldiers come back.
    EXPECT_EQ(r.m_byFlags & kRefillTestOut, 0);
    EXPECT_EQ(r.m_dwWord8, 2u);
    EXPECT_EQ(r.m_dwFirstMask, 0xcu);
    EXPECT_EQ(troop.m_dwUnitA, dwReserve);
    EXPECT_EQ(troop.m_dwUnitB, dwModel);
    EXPECT_EQ(State().m_Base[kRefillTestBase].m_nValue, 98);
    EXPECT_EQ(TroopRespawnValue(troop), c.m_bGarrison ? 0u : 2u);
  }
}

TEST_F(TroopRefillTest, NothingComesBackWhileTheTroopIsBusyOrTheModelLacksNothing) {
  struct S_CASE {
    const char* m_pName;
    uint16_t m_wFlags;
    uint32_t m_dwModelMask;
    uint32_t m_dwModelAlive;  // 99: as many as the mask
    bool m_bReserveOut;
    bool m_bRefills;
  };
  const S_CASE aCases[] = {
      {"model lost a slot", 0, 0x7, 99, true, true},
      {"troop withdrawing", 1u << 1, 0x7, 99, true, false},
      {"troop marked", 1u << 3, 0x7, 99, true, false},
      {"model complete", 0, 0xf, 99, true, false},
      {"every slot present, one fighter short", 0, 0xf, 3, true, false},
      {"reserve already in play", 0, 0x7, 99, false, false},
  };
  AtSecond(20);
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    uint32_t dwModel = 0;
    uint32_t dwReserve = 0;
    S_TROOP& troop = MakeReserveTroop(kRefillTestTroop, S_TROOP::kFlags2FromScenario, kJobFour, c.m_dwModelMask, &dwModel,
                                      &dwReserve);
    TroopRespawnInPlace(troop) = 1;
    troop.m_wFlags = c.m_wFlags;
    if (c.m_dwModelAlive != 99) Unit(dwModel).m_dwWord8 = c.m_dwModelAlive;
    if (!c.m_bReserveOut) Unit(dwReserve).m_byFlags = 0;
    const uint32_t dwReserveMask = Unit(dwReserve).m_dwFirstMask;
    TroopRefillStep(&troop);
    EXPECT_EQ(TroopRespawnValue(troop), c.m_bRefills ? 1u : 0u);
    if (!c.m_bRefills) {
      EXPECT_EQ(Unit(dwReserve).m_dwFirstMask, dwReserveMask);
    }
  }
}

// A garrison's refill costs its base: value 5 less seven fighters leaves -2. At a base
// whose effect favours the troop's enemy the leader comes back at the effect level's
// value (level 0: 850).
TEST_F(TroopRefillTest, AGarrisonPaysItsBaseAndAHostileEffectWeakensTheRefill) {
  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwEffectSide;
    uint32_t m_dwLeaderValue;
  };
  const S_CASE aCases[] = {{"no effect", kSideCount, 1000}, {"own side's effect", 0, 1000}, {"enemy's effect", 1, 850}};
  AtSecond(7);
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    S_BASE& base = State().m_Base[kRefillTestBase];
    base.m_nValue = 5;
    base.m_dwSide2 = c.m_dwEffectSide;
    base.m_dwWord = 0;
    uint32_t dwModel = 0;
    uint32_t dwReserve = 0;
    // The model has only slot 7 left: a leader and six soldiers come back.
    S_TROOP& troop = MakeReserveTroop(kRefillTestGarrison, kTroopFlags2Garrison, kJobEight, 0x80, &dwModel, &dwReserve);
    TroopRefillStep(&troop);
    EXPECT_EQ(base.m_nValue, -2);
    EXPECT_EQ(Unit(dwReserve).m_dwStrength, c.m_dwLeaderValue);
    EXPECT_EQ(Unit(dwReserve).m_dwAreaNode, 1u) << "the base's own node: it names no gateway";
  }
}

TEST_F(TroopRefillTest, APlanTroopRefillsOnlyWhileItsPlanRuns) {
  AtSecond(30);
  for (const int32_t nState : {S_SIDE_PLAN::kStateAttack, S_SIDE_PLAN::kStateFinished}) {
    SCOPED_TRACE(nState);
    uint32_t dwModel = 0;
    uint32_t dwReserve = 0;
    S_TROOP& troop = MakeReserveTroop(40, kTroopFlags2Dynamic, kJobFour, 0x7, &dwModel, &dwReserve);
    TroopRespawnInPlace(troop) = 1;
    S_SIDE_PLAN& plan = State().m_SidePlan[0];
    plan.m_nSide = 0;
    plan.m_nTroop[2] = 40;
    plan.m_nState = nState;
    TroopRefillStep(&troop);
    EXPECT_EQ((Unit(dwReserve).m_byFlags & kRefillTestOut) == 0, nState != S_SIDE_PLAN::kStateFinished);
  }
}

using RespawnFromModelTest = TroopRefillTest;

// A model without its leader gives a leader at the table's value and soldiers with the
// table's share of the job's pool: 300 x 2 / 3 = 200 at full value, 65 percent with
// table 0. A table beyond 3 reads as 3.
TEST_F(RespawnFromModelTest, ValueTablesSetTheLeaderValueAndThePoolShare) {
  struct S_CASE {
    uint32_t m_dwTable;
    uint32_t m_dwLeader;
    uint32_t m_dwPool;
  };
  const S_CASE aCases[] = {{0, 850, 130}, {2, 750, 110}, {3, 1000, 200}, {7, 1000, 200}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_dwTable);
    uint32_t dwModel = 0;
    uint32_t dwReserve = 0;
    MakeReserveTroop(kRefillTestTroop, 0, kJobFour, 0x2, &dwModel, &dwReserve);
    EXPECT_EQ(RespawnMemberFromModel(dwModel, dwReserve, 1, c.m_dwTable), 3u);
    const S_UNIT& r = Unit(dwReserve);
    EXPECT_EQ(r.m_dwStrength, c.m_dwLeader);
    EXPECT_EQ(r.m_dwWord13, c.m_dwPool);
    EXPECT_EQ(r.m_dwFirstMask, 0xdu);
    EXPECT_EQ(r.m_dwSecondMask, 0u);
    EXPECT_EQ(r.m_dwWord8, 3u);
    EXPECT_EQ(r.m_dwWord17, 2u);
    EXPECT_EQ(r.m_dwOfficerEntry, kOfficerEntryCount);
    EXPECT_EQ(r.m_byFlags & (kRefillTestNoLeader | kRefillTestOut), 0);
  }
}

TEST_F(RespawnFromModelTest, AModelWithItsLeaderGivesALeaderlessUnitAtTheNodeFacingTheTroop) {
  uint32_t dwModel = 0;
  uint32_t dwReserve = 0;
  MakeReserveTroop(kRefillTestTroop, 0, kJobFour, 0x3, &dwModel, &dwReserve);
  Unit(dwModel).m_dwSecondMask = 0x1;  // its leader on the field as an actor
  EXPECT_EQ(RespawnMemberFromModel(dwModel, dwReserve, 1, kRefillFullValues), 2u);
  const S_UNIT& r = Unit(dwReserve);
  EXPECT_NE(r.m_byFlags & kRefillTestNoLeader, 0);
  EXPECT_EQ(r.m_dwFirstMask, 0xcu);
  EXPECT_EQ(r.m_dwSecondMask, 0u);
  EXPECT_EQ(r.m_dwStrength, 0u);
  float vSpawn[4];
  GetAreaNodeSpawnPoint(1, vSpawn);
  EXPECT_EQ(r.m_vPos[0], vSpawn[0]);
  EXPECT_EQ(r.m_vPos[2], vSpawn[2]);
  // The troop stands 5,000 east of node 1's first cell.
  EXPECT_NEAR(r.m_fValue6, std::numbers::pi_v<float> / 2, 1e-6f);
  EXPECT_EQ(r.m_dwAreaNode, 1u);
}

// The pool share divides by the job's fighters less one, never by 0: a one-fighter
// job divides by 1, its pool of 0 gives a share of 0, raised to the floor of 1.
TEST_F(RespawnFromModelTest, AOneFighterJobNeverDividesByZero) {
  uint32_t dwModel = 0;
  uint32_t dwReserve = 0;
  MakeReserveTroop(kRefillTestTroop, 0, kJobOne, 0x1, &dwModel, &dwReserve);
  Unit(dwModel).m_dwWord7 = 4;  // four slots, as a unit carried over from another job
  Unit(dwModel).m_dwWord14 = 300;
  EXPECT_EQ(RespawnMemberFromModel(dwModel, dwReserve, 1, kRefillFullValues), 3u);
  EXPECT_EQ(Unit(dwReserve).m_dwWord13, 1u);
  EXPECT_EQ(RespawnMemberFromModel(dwModel, dwModel, 1, 3), 0u) << "a unit is not its own model";
  EXPECT_EQ(RespawnMemberFromModel(kUnitCount, dwReserve, 1, 3), 0u);
}

// A garrison guard (kind 18) comes back as the elite guard at a large base that has
// lost its strength and its special fighter (kind 17); otherwise as itself.
TEST_F(RespawnFromModelTest, AWeakLargeBaseUpgradesItsGuard) {
  constexpr uint32_t kSpecialType = 341;
  struct S_CASE {
    const char* m_pName;
    uint32_t m_dwPlaceKind;
    bool m_bSpecial;
    bool m_bUpgraded;
  };
  const S_CASE aCases[] = {
      {"large base", 0, false, true},
      {"small base", 1, false, false},
      {"special fighter alive", 0, true, false},
  };
  GetUnitTypeData(kSoldierType)->m_nWord[S_UNIT_TYPE::kWordKind] = 18;
  GetUnitTypeData(kSpecialType)->m_nWord[S_UNIT_TYPE::kWordKind] = 17;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    S_BASE& base = State().m_Base[kRefillTestBase];
    base.m_dwPlaceKind = c.m_dwPlaceKind;
    base.m_nValue = 0;
    uint32_t dwModel = 0;
    uint32_t dwReserve = 0;
    S_TROOP& troop = MakeReserveTroop(kRefillTestGarrison, kTroopFlags2Garrison, kJobFour, 0xe, &dwModel, &dwReserve);
    troop.m_dwFormBlock = 2;
    if (c.m_bSpecial) Unit(AddMember(kRefillTestGarrison, kJobFour, 2500.0f, 500.0f)).m_dwUnitType = kSpecialType;
    RespawnMemberFromModel(dwModel, dwReserve, 1, kRefillFullValues);
    const uint32_t dwExpected = c.m_bUpgraded ? static_cast<uint32_t>(RemapFormId(356, 2)) : kSoldierType;
    EXPECT_EQ(Unit(dwReserve).m_dwUnitType, std::min(dwExpected, 466u));
  }
}

}  // namespace
}  // namespace ai_test
