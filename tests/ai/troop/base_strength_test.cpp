#include "ai/troop/base_strength.h"

#include <gtest/gtest.h>

#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "ai/unit/troop_setup.h"
#include "tests/ai/unit/refill_fixture.h"

namespace ai_test {
namespace {

constexpr uint32_t kStrengthTestBase = 2;
constexpr uint32_t kStrengthTestGarrison = kFirstBaseTroop + kStrengthTestBase;

class BaseStrengthTest : public RefillTest {
 protected:
  void SetUp() override {
    RefillTest::SetUp();
    S_BASE& base = State().m_Base[kStrengthTestBase];
    base.m_dwSide = 0;
    base.m_dwKind = 0;  // held
    base.m_dwPlaceKind = 1;
    base.m_nValue = 15;
    // The garrison at full strength: four soldiers of a respawn maximum of four.
    S_TROOP& garrison = MakeTroop(kStrengthTestGarrison, 0, 0.0f, 500.0f);
    TroopRespawnMax(garrison) = 4;
    AddMember(kStrengthTestGarrison, kJobFour, 0.0f, 500.0f);
  }
  // Troop t of side 0 in the side's troop list, resident on the base, with one member
  // of four soldiers.
  S_TROOP& MakeResident(uint32_t dwTroop) {
    S_TROOP& troop = MakeTroop(dwTroop, 0, 0.0f, 500.0f);
    troop.m_dwBase = kStrengthTestBase;
    AddMember(dwTroop, kJobFour, 0.0f, 500.0f);
    State().m_Side[0].m_TroopList.Append(static_cast<uint8_t>(dwTroop));
    return troop;
  }
};

// Value plus the owner's troops in the base: 30 and their soldiers each, a player's
// troop 1, the commander 200 more; troops elsewhere, out of play or of another side
// add nothing.
TEST_F(BaseStrengthTest, TheBaseValueAndTheOwnersResidentTroopsAddUp) {
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15) << "kind 1 at its value, no one inside";
  MakeResident(20);
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15 + 34);
  MakeResident(21).m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15 + 34 + 1);
  State().m_Side[0].m_dwCommanderTroop = 20;
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15 + 34 + 1 + 200);
  MakeResident(22).m_dwBase = 5;
  MakeResident(23).m_wFlags = 1u << 2;  // finished
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15 + 34 + 1 + 200);
}

// A garrison that lost soldiers lowers the strength by as many; a sum below 0 raises
// the value by the deficit and reads 0. While the battle is set up the kind's value.
TEST_F(BaseStrengthTest, GarrisonLossesLowerItAndADeficitIsPaidFromTheValue) {
  Unit(State().m_Troop[kStrengthTestGarrison].m_Members.m_pElement[0]).m_dwWord8 = 1;  // lost 3
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 12);
  State().m_Base[kStrengthTestBase].m_dwKind = 1;  // captured: the garrison does not count
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15);
  State().m_Base[kStrengthTestBase].m_dwKind = 0;
  State().m_Base[kStrengthTestBase].m_nValue = 1;
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 0);
  EXPECT_EQ(State().m_Base[kStrengthTestBase].m_nValue, 3) << "raised by the deficit of 2";
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 0);

  GetGameModeState().SetFlagBits(kGameModeFlagSetup);
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 15);
  State().m_Base[kStrengthTestBase].m_dwPlaceKind = 5;
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 200);
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  EXPECT_EQ(GetBaseStrength(kStrengthTestBase), 0) << "a resumed battle counts as in play";
  EXPECT_EQ(GetBaseStrength(kBaseCount), 0);
}

TEST_F(BaseStrengthTest, RallyNodeIsTheGatewayUnlessOnAlert) {
  S_BASE& base = State().m_Base[kStrengthTestBase];
  base.m_dwPlaceNode = 4;
  base.m_dwPlaceSlot = 7;
  State().m_BaseSlot[7].m_byNode = 2;
  base.m_byFlag = 0;
  EXPECT_EQ(GetBaseRallyNode(kStrengthTestBase), 2u);
  base.m_byFlag = 1;
  EXPECT_EQ(GetBaseRallyNode(kStrengthTestBase), 4u);
  base.m_byFlag = 0;
  base.m_dwPlaceSlot = kBaseSlotCount;
  EXPECT_EQ(GetBaseRallyNode(kStrengthTestBase), 4u);
  EXPECT_EQ(GetBaseRallyNode(kBaseCount), kAreaNodeCount);
}

TEST_F(BaseStrengthTest, Kind17MemberIsTheLastInPlayOne) {
  constexpr uint32_t kSpecialType = 341;
  GetUnitTypeData(kSpecialType)->m_nWord[S_UNIT_TYPE::kWordKind] = 17;
  EXPECT_EQ(GetTroopKind17MemberNumber(kStrengthTestGarrison), 10u);
  const uint32_t dwA = AddMember(kStrengthTestGarrison, kJobFour, 0.0f, 500.0f);
  const uint32_t dwB = AddMember(kStrengthTestGarrison, kJobFour, 0.0f, 500.0f);
  Unit(dwA).m_dwUnitType = kSpecialType;
  Unit(dwB).m_dwUnitType = kSpecialType;
  EXPECT_EQ(GetTroopKind17MemberNumber(kStrengthTestGarrison), 2u);
  Unit(dwB).m_byFlags = 1u << 2;
  EXPECT_EQ(GetTroopKind17MemberNumber(kStrengthTestGarrison), 1u);
  EXPECT_EQ(GetTroopKind17MemberNumber(kTroopCount), 10u);
}

}  // namespace
}  // namespace ai_test
