/*
 * Checks how an officer picks its next action when idle or after action 42, what an idle think
 * does to it, and when the spot errands are over. Most tests set fields of the officer, its unit,
 * troop or horse by hand and call one function directly, without running whole thinks. Prepare
 * gives two officers on opposite sides, each standing at its unit's place with nothing to do, so
 * that an answer other than idle comes from what a case changed. Tests that go through a table of
 * cases must therefore undo or overwrite each case before the next.
 */
#include "ai/errands/main_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "engine/system/math_values.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace main_choice_test {

using officer_action_test::Bit;

constexpr uint32_t kOfficer = 10;
constexpr uint32_t kOther = 11;
constexpr uint8_t kArea = 5;
// The value of the wanted facing when no heading is wanted.
constexpr float kNoFacing = zeb2::kTwoPi;

class MainChoiceTest : public officer_action_test::OfficerActionTest {
 protected:
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    Prepare();
  }

  // Both officers started afresh, and what the cases below change put back.
  void Prepare() {
    m_pState->m_Troop[TroopAi(0).m_dwTroop].m_wFlags2 = 0;
    // Side 3 stands for no plan in these tests; GiveSidePlanRole puts a plan to use by writing the
    // plan's own index here.
    for (S_SIDE_PLAN& plan : m_pState->m_SidePlan) plan.m_nSide = 3;
    InitHorseAiRecord(&HorseAi(4), 4);
    m_pWorld->m_aHorse[4].m_pRider = nullptr;
    // A blank unit drops flags and goals left by an earlier case; its number is lost with them and
    // has to be written again.
    UnitAi(kOfficer) = S_UNIT_AI{};
    UnitAi(kOfficer).m_dwUnit = kOfficer;
    // Member 0 is the leader, measured against the unit's move goal. Other members are measured
    // against their stand point.
    m_pState->m_OfficerEntry[kOfficer].m_dwMember = 0;
    // Activation must come before the loop below, which copies the positions it sets. The two
    // officers end up 300 apart along x.
    Activate(kOfficer, 0, 8, 10000.0f, 0.0f, 10000.0f);
    Activate(kOther, 1, 8, 10300.0f, 0.0f, 10000.0f);
    // Both stand at their unit's place.
    for (uint32_t id : {kOfficer, kOther}) {
      S_OFFICER_AI& record = Record(id);
      record.m_nAreaId = kArea;
      S_UNIT_AI& unit = UnitAi(id);
      // With goal and position equal and the area the same, the distance to the unit's place is 0,
      // so neither officer counts as away.
      for (int i = 0; i < 4; ++i) unit.m_vMoveGoal[i] = record.m_vPos[i];
      unit.m_byMoveGoalNode = kArea;
    }
    m_dwFrame = 1000;
    // The action starts at the current frame, so the idle time is 0 until a test moves the clock.
    Record(kOfficer).m_dwActionFrame = m_dwFrame;
  }

  // Sets both the pointer and the flag. For the link to count, the officer it leads to must be
  // active as well.
  void Link(uint32_t dwId, uint32_t dwTo) {
    Record(dwId).m_pLinked = &Record(dwTo);
    Record(dwId).m_dwFlags |= kOfficerAiLinked;
  }
  // Officer kOfficer's troop plays role r of side plan p.
  void GiveSidePlanRole(uint32_t dwPlan, uint32_t dwRole) {
    const uint32_t dwTroop = TroopAi(0).m_dwTroop;
    m_pState->m_Troop[dwTroop].m_wFlags2 = static_cast<uint16_t>(0x10u << dwRole);
    m_pState->m_SidePlan[dwPlan].m_nSide = static_cast<int32_t>(dwPlan);
    m_pState->m_SidePlan[dwPlan].m_nTroop[dwRole] = static_cast<int32_t>(dwTroop);
  }
  uint64_t Buttons(uint32_t dwId) { return GetOfficerButtons(Record(dwId)); }
};

TEST_F(MainChoiceTest, TheIdleChoiceTakesTheFirstRuleThatApplies) {
  struct S_CASE {
    const char* pszName;
    std::function<void()> pfnSetUp;
    int32_t nExpected;
  };
  // The rules are tried in order, so a case that meets several shows which one wins. The functions
  // are only stored here and run later, each on a freshly prepared state.
  const S_CASE cases[] = {
      {"nothing to do", [] {}, ACT_IDLE},
      {"plan task, set B and a live link",
       [this] {
         // Set B with a live link alone gives 110 in the next case, so 122 shows that the plan
         // task comes first.
         this->Record(kOfficer).m_nPlanSide = 1;
         this->Record(kOfficer).m_dwFlags |= kOfficerAiParameterSetB;
         this->Link(kOfficer, kOther);
       },
       122},
      {"set B and a live link",
       [this] {
         this->Record(kOfficer).m_dwFlags |= kOfficerAiParameterSetB;
         this->Link(kOfficer, kOther);
       },
       110},
      {"a live link and gate duty",
       [this] {
         // Gate duty alone gives 16, but with a live opponent the answer is 45.
         this->Link(kOfficer, kOther);
         this->Record(kOfficer).m_nRole = 3;
       },
       45},
      {"a link to an inactive record is no link",
       [this] {
         // The officer keeps its pointer and its link flag; only the other record goes inactive,
         // and that is enough to void the link.
         this->Link(kOfficer, kOther);
         this->Record(kOther).m_dwFlags &= ~kOfficerAiActive;
       },
       ACT_IDLE},
      {"gate duty", [this] { this->Record(kOfficer).m_nRole = 3; }, 16},
      {"role 11 of a plan troop",
       [this] {
         this->Record(kOfficer).m_nRole = 11;
         this->GiveSidePlanRole(2, 3);
       },
       33},
      {"role 11 without a plan", [this] { this->Record(kOfficer).m_nRole = 11; }, ACT_IDLE},
      {"an own horse to fetch", [this] { this->Record(kOfficer).m_nHorse = 4; }, 12},
      {"an own horse not to be fetched",
       [this] {
         // The flag overrides an otherwise free horse. Prepare sets the horse record up again, so
         // it does not reach the next case.
         this->Record(kOfficer).m_nHorse = 4;
         this->HorseAi(4).m_dwFlags |= kHorseAiNotToBeFetched;
       },
       ACT_IDLE},
      {"an own horse with a rider",
       [this] {
         this->Record(kOfficer).m_nHorse = 4;
         this->m_pWorld->m_aHorse[4].m_pRider = &this->Actor(kOther);
       },
       ACT_IDLE},
      {"a leader in another area than its place",
       [this] { this->UnitAi(kOfficer).m_byMoveGoalNode = kArea + 1; },
       28},
      {"a leader 501 from its place", [this] { this->UnitAi(kOfficer).m_vMoveGoal[0] += 501.0f; }, 28},
      {"a leader 500 from its place", [this] { this->UnitAi(kOfficer).m_vMoveGoal[0] += 500.0f; },
       ACT_IDLE},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Must come before the case's own set-up, which it would otherwise wipe out.
    Prepare();
    c.pfnSetUp();
    EXPECT_EQ(DecideIdle(Record(kOfficer)), c.nExpected);
  }
}

TEST_F(MainChoiceTest, AMemberIsAwayUnlessItsMemberPointIsWithinReachOfItsArea) {
  m_pState->m_OfficerEntry[kOfficer].m_dwMember = 2;
  S_UNIT_AI& unit = UnitAi(kOfficer);
  unit.m_byStandNode = kArea;
  for (int i = 0; i < 4; ++i) unit.m_vStand[i] = Record(kOfficer).m_vPos[i];
  // 999 off along z is still in place and the 2 added below make it 1001, so a member's limit lies
  // around 1000 where a leader's is 500.
  unit.m_vStand[2] += 999.0f;
  EXPECT_FALSE(IsAwayFromUnitPlace(Record(kOfficer)));
  unit.m_vStand[2] += 2.0f;
  EXPECT_TRUE(IsAwayFromUnitPlace(Record(kOfficer)));
}

TEST_F(MainChoiceTest, ADefeatedOfficerGetsNoButtonsNorFacing) {
  S_OFFICER_AI& officer = Record(kOfficer);
  officer.m_nRole = 18;
  // A target officer is what makes an idle officer turn in the next test. Here role 18 has to win
  // over it.
  officer.m_nOfficer[1] = kOther;
  // Buttons, facing and both keep flags are set beforehand, so the checks below show that the idle
  // think clears them.
  SetOfficerButtons(officer, kOfficerButton0);
  officer.m_fWantFacing = 1.0f;
  officer.m_dwFlags |= kOfficerAiKeepFacing | kOfficerAiKeepMovement;
  ExecuteIdle(officer);
  EXPECT_EQ(Buttons(kOfficer), 0u);
  EXPECT_EQ(officer.m_fWantFacing, kNoFacing);
  EXPECT_EQ(officer.m_dwFlags & (kOfficerAiKeepFacing | kOfficerAiKeepMovement | kOfficerAiDone), 0u);
}

TEST_F(MainChoiceTest, AnIdleOfficerTurnsToItsTargetOfficerThenIsDone) {
  S_OFFICER_AI& officer = Record(kOfficer);
  officer.m_nOfficer[1] = kOther;
  // Both this and the action parameter start at something other than -1, so that the reset is
  // visible.
  officer.m_nTarget[1] = 7;
  officer.m_nActionParam = 3;
  // The target on the officer's own x and z: heading 0.
  Place(kOther, 10000.0f, 50.0f, 10000.0f);
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, 1.0f);
  ExecuteIdle(officer);
  EXPECT_EQ(officer.m_fWantFacing, 0.0f);
  EXPECT_FALSE(IsActionDone(officer));
  EXPECT_EQ(officer.m_nActionParam, -1);
  EXPECT_EQ(officer.m_nTarget[1], -1);

  // Facing it within pi/8: nothing to turn, the action is done.
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, 0.3f);
  ExecuteIdle(officer);
  EXPECT_TRUE(IsActionDone(officer));
  EXPECT_EQ(officer.m_fWantFacing, kNoFacing);
  EXPECT_EQ(Buttons(kOfficer), 0u);
}

TEST_F(MainChoiceTest, WalkingStopsOnlyAfter180FramesIdle) {
  // A unit told to stand: stopping holds button 15, which shows when the stop came.
  UnitAi(kOfficer).m_dwFlags |= kUnitAiLongIdle;
  S_OFFICER_AI& officer = Record(kOfficer);
  // The action began at frame 1000. At 1180 exactly 180 frames have passed and the stop does not
  // come yet; at 1181 it does.
  m_dwFrame = officer.m_dwActionFrame + 180;
  ExecuteIdle(officer);
  EXPECT_EQ(Buttons(kOfficer), 0u);
  m_dwFrame = officer.m_dwActionFrame + 181;
  ExecuteIdle(officer);
  EXPECT_EQ(Buttons(kOfficer), kOfficerButton15);
  EXPECT_FALSE(IsActionDone(officer));
}

TEST_F(MainChoiceTest, TheSettleFollowUpNamesPlanSetBOrOpponentActions) {
  struct S_CASE {
    uint8_t byPlanSide;
    uint8_t byGroupClass;
    bool bSetB;
    uint8_t byStance;
    bool bLinked;
    uint8_t byRole;
    int32_t nExpected;
  };
  // Plan sides 0 to 2 decide first: the first case also has set B and a link, yet gives 123. With
  // side 3, set B comes next and the stance picks 117 or 110. Without set B the role picks the
  // action against a live opponent, so role 6 gives 74, while role 3 or no link gives 0.
  const S_CASE cases[] = {
      {0, 0, true, 1, true, 0, 123}, {0, 6, false, 0, false, 0, 136}, {2, 7, false, 0, false, 0, 135},
      {1, 9, false, 0, false, 0, 137}, {1, 4, false, 0, false, 0, 122}, {3, 0, true, 1, true, 0, 117},
      {3, 0, true, 2, true, 0, 110},   {3, 0, false, 0, true, 0, 46},   {3, 0, false, 0, true, 9, 46},
      {3, 0, false, 0, true, 1, 69},   {3, 0, false, 0, true, 5, 69},   {3, 0, false, 0, true, 6, 74},
      {3, 0, false, 0, true, 10, 74},  {3, 0, false, 0, true, 7, 87},   {3, 0, false, 0, true, 16, 88},
      {3, 0, false, 0, true, 17, 88},  {3, 0, false, 0, true, 3, 0},    {3, 0, false, 0, false, 0, 0},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE("plan " + std::to_string(c.byPlanSide) + " class " + std::to_string(c.byGroupClass) + " role " +
                 std::to_string(c.byRole));
    S_OFFICER_AI& officer = Record(kOfficer);
    officer.m_nPlanSide = c.byPlanSide;
    officer.m_nGroupClass = c.byGroupClass;
    officer.m_nStance = c.byStance;
    officer.m_nRole = c.byRole;
    // Assigned outright and not added to, so the flags of the case before are gone. This loop does
    // not call Prepare, so each case has to write all the fields it varies.
    officer.m_dwFlags = kOfficerAiActive | (c.bSetB ? kOfficerAiParameterSetB : 0u);
    officer.m_pLinked = c.bLinked ? &Record(kOther) : nullptr;
    if (c.bLinked) officer.m_dwFlags |= kOfficerAiLinked;
    EXPECT_EQ(ChooseAfterAction42(officer), c.nExpected);
  }
}

TEST_F(MainChoiceTest, TheSpotErrandsEndWhenTheirSpotOrPlaceIsGone) {
  S_OFFICER_AI& officer = Record(kOfficer);
  // A reference into the first spot table, so writing through it changes what the errand finds
  // when it looks up key 1234.
  S_BATTLE_SPOT& spot = m_pRecords->spots.m_A[2];
  spot.m_nKey = 1234;
  spot.m_byNode = kArea;
  spot.m_vPos[0] = 10500.0f;
  spot.m_vPos[2] = 10000.0f;
  UnitAi(kOfficer).m_dwFlags |= kUnitAiWallPost;
  officer.m_nTarget[0] = 1234;
  // 500 from the spot along x and 600 high. The errand needs a height of at least about 500, and
  // the last case fails with 499.
  Place(kOfficer, 10000.0f, 600.0f, 10000.0f);
  // The errand holds before anything is broken, so each case below ends it by its one change.
  EXPECT_FALSE(IsHighSpotTaskOver(officer));

  struct S_CASE {
    const char* pszName;
    std::function<void()> pfnBreak;
  };
  // Each case removes one condition. The far spot at 11001 is 1001 away from the officer at 10000.
  const S_CASE cases[] = {
      {"no wall post", [this] { this->UnitAi(kOfficer).m_dwFlags &= ~kUnitAiWallPost; }},
      {"a live opponent", [this] { this->Link(kOfficer, kOther); }},
      {"no spot key", [this] { this->Record(kOfficer).m_nTarget[0] = -1; }},
      {"the spot freed", [this] { this->m_pRecords->spots.m_A[2].m_byNode = kOfficerAiNoArea; }},
      {"the spot far", [this] { this->m_pRecords->spots.m_A[2].m_vPos[0] = 11001.0f; }},
      {"on the ground", [this] { this->Place(kOfficer, 10000.0f, 499.0f, 10000.0f); }},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The cases change the spot, the officer or the unit flags, so all three are saved here and
    // put back after the check.
    const S_BATTLE_SPOT saved = spot;
    const S_OFFICER_AI savedOfficer = officer;
    const uint32_t dwUnitFlags = UnitAi(kOfficer).m_dwFlags;
    c.pfnBreak();
    EXPECT_TRUE(IsHighSpotTaskOver(officer));
    spot = saved;
    officer = savedOfficer;
    UnitAi(kOfficer).m_dwFlags = dwUnitFlags;
    Place(kOfficer, 10000.0f, 600.0f, 10000.0f);
  }

  // The spot under the opponent: it must stand high and near the spot.
  Link(kOfficer, kOther);
  // 100 from the spot at 10500 and 700 high, so the errand goes on.
  Place(kOther, 10400.0f, 700.0f, 10000.0f);
  EXPECT_FALSE(IsLinkedHighSpotTaskOver(officer));
  Place(kOther, 10400.0f, 100.0f, 10000.0f);
  EXPECT_TRUE(IsLinkedHighSpotTaskOver(officer));
  // High enough again, but 1100 from the spot, so this time distance ends it.
  Place(kOther, 11600.0f, 700.0f, 10000.0f);
  EXPECT_TRUE(IsLinkedHighSpotTaskOver(officer));
  // And going to the post ends for a live opponent.
  EXPECT_TRUE(IsHorseTaskOver(officer));
}

TEST_F(MainChoiceTest, TheWaterSpotErrandNeedsAWaterAreaAndASpotOfTheSecondTable) {
  S_OFFICER_AI& officer = Record(kOfficer);
  S_BATTLE_SPOT& spot = m_pRecords->spots.m_B[0];
  spot.m_nKey = 77;
  spot.m_byNode = kArea;
  officer.m_nTarget[0] = 77;
  // Statuses 3 and 4 both count as water here, and 2 does not.
  m_pState->m_AreaNode[kArea].m_nStatus = 3;
  EXPECT_FALSE(IsAreaSpotTaskOver(officer));
  m_pState->m_AreaNode[kArea].m_nStatus = 4;
  EXPECT_FALSE(IsAreaSpotTaskOver(officer));
  m_pState->m_AreaNode[kArea].m_nStatus = 2;
  EXPECT_TRUE(IsAreaSpotTaskOver(officer));
  // Water again, so that the missing area alone ends the errand.
  m_pState->m_AreaNode[kArea].m_nStatus = 3;
  officer.m_nAreaId = kOfficerAiNoArea;
  EXPECT_TRUE(IsAreaSpotTaskOver(officer));
  officer.m_nAreaId = kArea;
  // A special kind gives up; the key of a first-table spot names nothing here.
  SetKind(kOfficer, 5);
  EXPECT_TRUE(IsAreaSpotTaskOver(officer));
  // Back to the kind Prepare gives, so the last check rests on the freed spot. Its key still
  // matches, but a spot without a node no longer counts.
  SetKind(kOfficer, 8);
  spot.m_byNode = kOfficerAiNoArea;
  EXPECT_TRUE(IsAreaSpotTaskOver(officer));
}

// The tests above call DecideIdle and ExecuteIdle directly. This one checks that the action table
// leads to the same two functions.
TEST_F(MainChoiceTest, ActionZeroIsRegistered) {
  const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(ACT_IDLE);
  EXPECT_EQ(handlers.m_pfnDecide, &DecideIdle);
  EXPECT_EQ(handlers.m_pfnExecute, &ExecuteIdle);
}

}  // namespace main_choice_test
