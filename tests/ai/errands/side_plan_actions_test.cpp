// The side-plan task actions: the decision table of 122-144 and its way out when the
// plan lets the officer go, the march, the skirmish step of 123, the join and escort
// diversions, the high-post test, the facing and ready actions, slot keys and the strike
// on the plan's siege object.
#include "ai/errands/side_plan_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/errands/side_plan_object.h"
#include "ai/errands/side_plan_posts.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/side/side_ai_record.h"
#include "ai/side/side_plan_points.h"
#include "battle/core/side_plan.h"
#include "engine/system/math_values.h"
#include "tests/actor/action_effects_double.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace side_plan_actions_test {

using officer_action_test::Bit;

constexpr uint32_t kOfficer = 10;  // side 1, tasked by plan 0
constexpr uint32_t kFoe = 11;      // side 0
constexpr uint32_t kOtherTroop = 7;
constexpr uint8_t kArea = 5;
constexpr float kNoFacing = zeb2::kTwoPi;
constexpr float kPiF = zeb2::kPi;

class SidePlanActionsTest : public officer_action_test::OfficerActionTest {
 protected:
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    for (S_SIDE_PLAN& plan : m_pState->m_SidePlan) plan.m_nSide = 3;
    // Plan 0: side 0 attacks, side 1 defends.
    S_SIDE_PLAN& plan = m_pState->m_SidePlan[0];
    plan.m_nSide = 0;
    plan.m_nAttacker = 1;
    plan.m_nState = S_SIDE_PLAN::kStateAttack;
    Activate(kOfficer, 1, 8, 10000.0f, 0.0f, 10000.0f);
    Activate(kFoe, 0, 8, 10000.0f, 0.0f, 13000.0f);
    for (uint32_t id : {kOfficer, kFoe}) {
      Record(id).m_nAreaId = kArea;
      UnitAi(id).m_byNode = kArea;
    }
    S_OFFICER_AI& officer = Record(kOfficer);
    officer.m_nPlanSide = 0;
    officer.m_nGroupClass = 0;
    officer.m_nRole = 3;  // no role chooser: the role choices keep
    m_dwFrame = 1000;
    officer.m_dwActionFrame = m_dwFrame;
    SetHighPostTaskOverTest(nullptr);
  }
  void TearDown() override {
    SetHighPostTaskOverTest(nullptr);
    OfficerActionTest::TearDown();
  }

  void Link(uint32_t dwId, uint32_t dwTo) {
    Record(dwId).m_pLinked = &Record(dwTo);
    Record(dwId).m_dwFlags |= kOfficerAiLinked;
  }
  // The officer's unit is a side-plan unit whose troop holds its own place: the
  // destination is the unit AI record's position and facing.
  void GiveDestination(float x, float z, float fFacing) {
    S_UNIT_AI& unit = UnitAi(kOfficer);
    unit.m_bySidePlan = 0;
    unit.m_vPos[0] = x;
    unit.m_vPos[2] = z;
    unit.m_fFacing = fFacing;
    m_pState->m_Unit[kOfficer].m_dwTroop = kOtherTroop;
    m_pState->m_Troop[kOtherTroop].m_wFlags2 = static_cast<uint16_t>(Bit(6));
  }
  int32_t Decide(int32_t nId) {
    S_OFFICER_AI& officer = Record(kOfficer);
    officer.m_nAction = nId;
    return GetOfficerActionHandlers(nId).m_pfnDecide(officer);
  }
  bool IsDone() const { return (m_pRecords->officers[kOfficer].m_dwFlags & kOfficerAiDone) != 0; }
};

TEST_F(SidePlanActionsTest, TheDecisionTableNamesWhatFollowsEachAction) {
  RegisterOfficerActions();
  // The high-post task's own end test belongs to the posts (tested there); here the task
  // never ends, so 126-128 show their table forms.
  SetHighPostTaskOverTest([](S_OFFICER_AI&) { return false; });
  struct S_RESTORE_HIGH_POST_TEST {
    ~S_RESTORE_HIGH_POST_TEST() { SetHighPostTaskOverTest(&IsHighPostTaskOver); }
  } restoreHighPostTest;
  struct S_CASE {
    int32_t nId;
    bool bDone;
    uint8_t byClass;
    int32_t nNext;
    int32_t nExpected;
  };
  const S_CASE cases[] = {
      {122, false, 0, 145, 122}, {122, true, 0, 145, 123}, {122, true, 1, 145, 129}, {122, true, 2, 145, 130},
      {122, true, 3, 145, 132},  {122, true, 4, 145, 138}, {122, true, 5, 145, 141}, {122, true, 6, 145, 136},
      {122, true, 7, 145, 135},  {122, true, 8, 145, 143}, {122, true, 9, 145, 137}, {122, true, 10, 145, 122},
      {123, false, 0, 145, 123}, {123, true, 0, 145, 122}, {123, true, 0, 60, 60},    {124, false, 0, 145, 124},
      {124, true, 0, 145, 122},  {125, true, 0, 145, 122}, {126, false, 0, 145, 126}, {126, true, 0, 145, 127},
      {127, true, 0, 145, 128},  {128, false, 0, 145, 128}, {128, true, 0, 145, 0},   {130, true, 0, 145, 131},
      {131, false, 0, 145, 131}, {131, true, 0, 145, 42},  {132, true, 0, 145, 133}, {133, true, 0, 145, 0},
      {134, false, 0, 145, 134}, {134, true, 0, 145, 0},   {135, false, 0, 145, 135}, {135, true, 0, 145, 122},
      {136, true, 0, 61, 61},    {137, true, 0, 145, 122}, {138, true, 0, 145, 139}, {139, true, 0, 145, 140},
      {140, false, 0, 145, 140}, {140, true, 0, 145, 139}, {141, true, 0, 145, 142}, {142, true, 0, 145, 42},
      {143, true, 0, 145, 144},  {144, false, 0, 145, 144}, {144, true, 0, 145, 42},
  };
  S_OFFICER_AI& officer = Record(kOfficer);
  for (const S_CASE& c : cases) {
    officer.m_dwFlags = kOfficerAiActive | (c.bDone ? kOfficerAiDone : 0u);
    officer.m_nGroupClass = c.byClass;
    officer.m_nNextAction = c.nNext;
    officer.m_nTarget[2] = 0x00000503;
    const int32_t nResult = Decide(c.nId);
    EXPECT_EQ(nResult, c.nExpected) << "action " << c.nId << (c.bDone ? " done" : "") << ", class " << int{c.byClass};
    // The slot and assignment actions let their key go once done.
    const bool bReleases = c.bDone && (c.nId == 131 || c.nId == 133 || c.nId == 134);
    EXPECT_EQ(officer.m_nTarget[2], bReleases ? -1 : 0x00000503) << "action " << c.nId;
  }
}

TEST_F(SidePlanActionsTest, EveryActionReturnsToIdleOnceThePlanLetsTheOfficerGo) {
  RegisterOfficerActions();
  S_OFFICER_AI& officer = Record(kOfficer);
  officer.m_nOfficer[0] = kFoe;
  Place(kFoe, 10000.0f, 0.0f, 15000.0f);
  for (int32_t nId = ACT_PLAN_MARCH; nId <= ACT_PLAN_AIM_POINT_2; ++nId) {
    for (bool bDone : {false, true}) {
      officer.m_nPlanSide = 0;
      officer.m_dwFlags = kOfficerAiActive | (bDone ? kOfficerAiDone : 0u);
      officer.m_nPlanSide = kOfficerAiNoPlanSide;
      EXPECT_EQ(Decide(nId), ACT_IDLE) << "action " << nId << (bDone ? " done" : "");
    }
  }
  // The diversions of 123 hold back too.
  EXPECT_FALSE(NeedsJoinPlanOfficer(officer));
  EXPECT_FALSE(NeedsEscortPlanOfficer(officer));
  EXPECT_FALSE(TryTakeHighPost(officer));
  // The march finishes at once, and so does the loop of 139 and 140 on its next think.
  officer.m_dwFlags = kOfficerAiActive;
  ExecutePlanMarch(officer);
  EXPECT_TRUE(IsDone());
  officer.m_nPlanSide = 0;
  officer.m_dwFlags = kOfficerAiActive | kOfficerAiDone;
  EXPECT_EQ(Decide(139), 140);
  EXPECT_EQ(Decide(140), 139);
  officer.m_nPlanSide = kOfficerAiNoPlanSide;
  EXPECT_EQ(Decide(140), ACT_IDLE);
}

TEST_F(SidePlanActionsTest, TheHighPostTaskEndsWhenItsTestSaysSo) {
  RegisterOfficerActions();
  SetHighPostTaskOverTest([](S_OFFICER_AI& officer) { return officer.m_nActionParam == 1; });
  Record(kOfficer).m_nActionParam = 1;
  for (int32_t nId : {126, 127, 128}) EXPECT_EQ(Decide(nId), ACT_IDLE) << nId;
  Record(kOfficer).m_nActionParam = 0;
  for (int32_t nId : {126, 127, 128}) EXPECT_EQ(Decide(nId), nId) << nId;
}

// The officer's current motion has row flag 40.
class SidePlanFlag40Test : public SidePlanActionsTest {
 protected:
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitMotionRowFlags(file, 1, 0, Bit(40 - 32));
  }
};

TEST_F(SidePlanFlag40Test, ACarrierGoesStraightToDelivering) {
  RegisterOfficerActions();
  S_OFFICER_AI& officer = Record(kOfficer);
  officer.m_nGroupClass = 3;
  officer.m_dwFlags = kOfficerAiActive | kOfficerAiDone;
  EXPECT_EQ(Decide(122), ACT_PLAN_DELIVER);
  officer.m_dwFlags = kOfficerAiActive;
  EXPECT_EQ(Decide(132), ACT_PLAN_DELIVER) << "even before the search is done";
  officer.m_dwFlags = kOfficerAiActive | kOfficerAiDone;
  EXPECT_EQ(Decide(133), ACT_PLAN_DELIVER);
}

TEST_F(SidePlanActionsTest, BeforeThePlanStartsAnOpponentWithin2000EndsTheMarch) {
  S_OFFICER_AI& officer = Record(kOfficer);
  GiveDestination(10000.0f, 20000.0f, 0.0f);
  Link(kOfficer, kFoe);
  struct S_CASE {
    float fFoeDistance;
    bool bDone;
  };
  for (const S_CASE& c : {S_CASE{1999.0f, true}, S_CASE{2000.0f, false}}) {
    Place(kFoe, 10000.0f, 0.0f, 10000.0f - c.fFoeDistance);
    officer.m_dwFlags = kOfficerAiActive | kOfficerAiLinked;
    ExecutePlanMarch(officer);
    EXPECT_EQ(IsDone(), c.bDone) << c.fFoeDistance;
  }

  // Officers that wait for the plan where they stand finish at once.
  officer.m_pLinked = nullptr;
  for (uint8_t byClass : {5, 7, 8}) {
    officer.m_nGroupClass = byClass;
    officer.m_dwFlags = kOfficerAiActive;
    ExecutePlanMarch(officer);
    EXPECT_TRUE(IsDone()) << int{byClass};
  }
  // At the destination and facing its way, the march ends; without one, at once.
  officer.m_nGroupClass = 0;
  GiveDestination(10000.0f, 10500.0f, 0.0f);
  officer.m_dwFlags = kOfficerAiActive;
  ExecutePlanMarch(officer);
  EXPECT_TRUE(IsDone());
  UnitAi(kOfficer).m_bySidePlan = kAiNoSide;
  officer.m_dwFlags = kOfficerAiActive;
  ExecutePlanMarch(officer);
  EXPECT_TRUE(IsDone());
}

TEST_F(SidePlanActionsTest, EscortsStandAtEitherSideOfTheEscortedFacingByIdParity) {
  constexpr uint32_t kEscorted = 20;
  constexpr uint32_t kOddEscort = 13;
  Activate(kEscorted, 1, 8, 30000.0f, 0.0f, 30000.0f, 0.5f);
  Activate(kOddEscort, 1, 8, 0.0f, 0.0f, 0.0f);
  struct S_CASE {
    uint32_t dwEscort;
    float fTurn;       // of the place tried
    float fDistance;   // from the escorted officer
    bool bArrived;
  };
  const S_CASE cases[] = {
      {kOfficer, kPiF / 4.0f, 200.0f, true},     {kOfficer, -kPiF / 4.0f, 200.0f, false},
      {kOddEscort, -kPiF / 4.0f, 200.0f, true},  {kOddEscort, kPiF / 4.0f, 200.0f, false},
      {kOfficer, kPiF / 4.0f, 395.0f, true},     {kOfficer, kPiF / 4.0f, 405.0f, false},
  };
  for (const S_CASE& c : cases) {
    float vPlace[4];
    OffsetPositionByAngle(Record(kEscorted).m_vPos, 0.5f + c.fTurn, c.fDistance, vPlace);
    Place(c.dwEscort, vPlace[0], 0.0f, vPlace[2]);
    S_OFFICER_AI& escort = Record(c.dwEscort);
    // The escort counts as in the area of the spot it aims at.
    float vSpot[4];
    OffsetPositionByAngle(Record(kEscorted).m_vPos, 0.5f + ((c.dwEscort & 1u) == 0 ? kPiF : -kPiF) / 4.0f, 200.0f,
                          vSpot);
    uint32_t dwMain = 0, dwPart = 0;
    GetAreaNodeAt(vSpot, &dwMain, &dwPart);
    escort.m_nAreaId = static_cast<uint8_t>(dwMain < 128 ? dwMain : dwPart);
    escort.m_nOfficer[0] = kEscorted;
    escort.m_dwFlags = kOfficerAiActive;
    ExecutePlanEscortOfficer(escort);
    EXPECT_EQ((escort.m_dwFlags & kOfficerAiDone) != 0, c.bArrived)
        << "escort " << c.dwEscort << " at turn " << c.fTurn << ", " << c.fDistance << " out";
  }
  // An escorted officer that is gone ends the escort.
  Record(kEscorted).m_dwFlags = 0;
  Record(kOfficer).m_dwFlags = kOfficerAiActive;
  ExecutePlanEscortOfficer(Record(kOfficer));
  EXPECT_TRUE(IsDone());
}

TEST_F(SidePlanActionsTest, JoinAndEscortAreNeededFrom1000OutForAnotherPlanSide) {
  constexpr uint32_t kLeader = 20;
  Activate(kLeader, 1, 8, 10000.0f, 0.0f, 11000.0f);
  S_OFFICER_AI& officer = Record(kOfficer);
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[0];
  struct S_CASE {
    const char* pszName;
    int32_t nOwner, nTarget;
    int32_t nOfficer;
    float fDistance;
    bool bJoin, bEscort;
  };
  // The officer is on side 1.
  const S_CASE cases[] = {
      {"1000 out, both sides others", 0, 2, kLeader, 1000.0f, true, true},
      {"999 out", 0, 2, kLeader, 999.0f, false, false},
      {"the defending side is the officer's", 0, 1, kLeader, 1000.0f, false, true},
      {"the attacking side is the officer's", 1, 2, kLeader, 1000.0f, true, false},
      {"nobody in slot 0", 0, 2, 150, 5000.0f, false, false},
  };
  for (const S_CASE& c : cases) {
    plan.m_nSide = c.nOwner;
    plan.m_nAttacker = c.nTarget;
    officer.m_nOfficer[0] = c.nOfficer;
    Place(kLeader, 10000.0f, 0.0f, 10000.0f + c.fDistance);
    EXPECT_EQ(NeedsJoinPlanOfficer(officer), c.bJoin) << c.pszName;
    EXPECT_EQ(NeedsEscortPlanOfficer(officer), c.bEscort) << c.pszName;
  }
  // Decision 123 diverts to the join first.
  plan.m_nSide = 0;
  plan.m_nAttacker = 2;
  officer.m_nOfficer[0] = kLeader;
  Place(kLeader, 10000.0f, 0.0f, 12000.0f);
  RegisterOfficerActions();
  EXPECT_EQ(Decide(123), ACT_PLAN_JOIN_OFFICER);
  // The join walks until within 500 of the officer, then ends.
  officer.m_dwFlags = kOfficerAiActive;
  Record(kLeader).m_nAreaId = kArea;
  ExecutePlanJoinOfficer(officer);
  EXPECT_FALSE(IsDone());
  Place(kLeader, 10000.0f, 0.0f, 10500.0f);
  ExecutePlanJoinOfficer(officer);
  EXPECT_TRUE(IsDone());
}

TEST_F(SidePlanActionsTest, TheAdvanceTurnsFirstAndStepsOnlyEvery30Frames) {
  S_OFFICER_AI& officer = Record(kOfficer);
  Link(kOfficer, kFoe);
  Place(kFoe, 10000.0f, 0.0f, 10300.0f);  // straight ahead along +z
  // Facing away: the think only turns, restarts the step timer and draws nothing.
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPiF);
  officer.m_dwActionTimer = 12;
  SetRandomSeed(555);
  ExecutePlanAdvance(officer);
  EXPECT_NE(officer.m_fWantFacing, kNoFacing);
  EXPECT_EQ(officer.m_dwActionTimer, 0u);
  EXPECT_EQ(GetRandomSeed(), 555u) << "a turning think queues nothing";
  EXPECT_FALSE(IsDone());
  // Facing the opponent with the timer run out: the defence step, held for 30 frames.
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, 0.0f);
  ExecutePlanAdvance(officer);
  EXPECT_EQ(officer.m_dwActionTimer, 30u);
  EXPECT_NE(GetRandomSeed(), 555u);
  EXPECT_FALSE(IsDone());
  // While the timer runs, a think that needs no turn does nothing.
  officer.m_dwActionTimer = 25;
  const uint32_t dwSeed = GetRandomSeed();
  ExecutePlanAdvance(officer);
  EXPECT_EQ(officer.m_dwActionTimer, 25u);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  // ... and one that must turn turns and starts the timer over.
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, -kPiF / 2.0f);
  ExecutePlanAdvance(officer);
  EXPECT_EQ(officer.m_dwActionTimer, 0u);
  EXPECT_NE(officer.m_fWantFacing, kNoFacing);

  // Without an opponent it walks to the unit's destination and ends there.
  officer.m_pLinked = nullptr;
  officer.m_dwFlags = kOfficerAiActive;
  GiveDestination(10000.0f, 10200.0f, -kPiF / 2.0f);
  ExecutePlanAdvance(officer);
  EXPECT_TRUE(IsDone());
}

// A defending foot soldier of a high-post unit, with plan 0's kind-0 target 0 (its
// stand point) and kind-5 target 0 (a closed delivery post) present.
class SidePlanHighPostTest : public SidePlanActionsTest {
 protected:
  void SetUp() override {
    SidePlanActionsTest::SetUp();
    if (HasFatalFailure()) return;
    S_SIDE_PLAN& plan = m_pState->m_SidePlan[0];
    SetEntry(plan.m_Group2[0], 10000.0f, 11000.0f);
    SetEntry(plan.m_Group4[0], 10000.0f, 12000.0f);
    plan.m_nGroup2Count = 1;
    plan.m_nGroup4Count = 1;
    ResetSideAi(&Side());
    ActivateSideAi(&Side(), 0);
    Side().m_Assignment[0].m_byFlags |= kSidePostActive | kSidePostClosed;
    // Role troop 3 with a member in play lets the stand point be picked.
    constexpr uint32_t kRoleTroop = 9;
    constexpr uint32_t kRoleUnit = 90;
    plan.m_nTroop[3] = kRoleTroop;
    m_pState->m_Troop[kRoleTroop].m_Members.Append(static_cast<uint16_t>(kRoleUnit));
    m_pState->m_Unit[kRoleUnit].m_dwTroop = kRoleTroop;
    m_pState->m_Unit[kRoleUnit].m_byFlags = 0;
    m_pState->m_OfficerEntry[kOfficer].m_dwMember = 1;
    UnitAi(kOfficer).m_byPlanRole = 1;
  }
  static void SetEntry(S_SIDE_PLAN_POINT& entry, float x, float z) {
    entry.m_vPos[0] = x;
    entry.m_vPos[1] = 0.0f;
    entry.m_vPos[2] = z;
    entry.m_vPos[3] = 1.0f;
    entry.m_fHeading = 0.0f;
    entry.m_bValid = 1;
  }
  S_SIDE_AI& Side() { return m_pRecords->sides[0]; }
  // The officer able to take the post again, 500 below the stand point.
  void Restore() {
    m_pState->m_SidePlan[0].m_nSide = 0;
    SetKind(kOfficer, 8);
    m_pState->m_OfficerEntry[kOfficer].m_dwMember = 1;
    m_pState->m_Troop[kOtherTroop].m_Members.m_dwCount = 0;
    Record(kOfficer).m_pLinked = nullptr;
    Record(kOfficer).m_nTarget[2] = -1;
    UnitAi(kOfficer).m_byPlanRole = 1;
    Side().m_Assignment[0].m_byFlags = kSidePostActive | kSidePostClosed;
    Place(kOfficer, 10000.0f, -500.0f, 10000.0f);
  }
};

TEST_F(SidePlanHighPostTest, AStandPointAtLeast500AboveGivesTheNearestClosedPost) {
  S_OFFICER_AI& officer = Record(kOfficer);
  // The stand point lies on the ground: the officer's height sets the rise.
  Place(kOfficer, 10000.0f, -499.0f, 10000.0f);
  EXPECT_FALSE(TryTakeHighPost(officer)) << "499 above";
  EXPECT_EQ(officer.m_nTarget[2], -1);
  Place(kOfficer, 10000.0f, -500.0f, 10000.0f);
  ASSERT_TRUE(TryTakeHighPost(officer)) << "500 above";
  EXPECT_EQ(officer.m_nTarget[2], MakeSidePlanSlotKey(0, 5, 0));

  struct S_CASE {
    const char* pszName;
    std::function<void()> pfnSetUp;
  };
  const S_CASE refusals[] = {
      {"the officer's side owns the plan", [this] { m_pState->m_SidePlan[0].m_nSide = 1; }},
      {"a special kind", [this] { SetKind(kOfficer, 24); }},
      {"the unit's leader leading its troop",
       [this] {
         m_pState->m_OfficerEntry[kOfficer].m_dwMember = 0;
         m_pState->m_Unit[kOfficer].m_dwTroop = kOtherTroop;
         m_pState->m_Troop[kOtherTroop].m_Members.Append(static_cast<uint16_t>(kOfficer));
         m_pState->m_Troop[kOtherTroop].m_dwLeaderPosition = 0;
       }},
      {"an opponent 499 away",
       [this] {
         Link(kOfficer, kFoe);
         Place(kFoe, 10000.0f, 0.0f, 10499.0f);
       }},
      {"not a high-post unit", [this] { UnitAi(kOfficer).m_byPlanRole = 0; }},
      {"no closed post", [this] { Side().m_Assignment[0].m_byFlags = kSidePostActive; }},
  };
  for (const S_CASE& c : refusals) {
    Restore();
    c.pfnSetUp();
    EXPECT_FALSE(TryTakeHighPost(Record(kOfficer))) << c.pszName;
    EXPECT_EQ(Record(kOfficer).m_nTarget[2], -1) << c.pszName;
  }
  Restore();
  EXPECT_TRUE(TryTakeHighPost(Record(kOfficer))) << "each case puts back what it changed";
}

TEST_F(SidePlanHighPostTest, TheSlotApproachPointIsTheNearestSlotsStandPointByIdParity) {
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[0];
  SetEntry(plan.m_Group3[0], 20000.0f, 20000.0f);
  SetEntry(plan.m_Group3[1], 10000.0f, 11000.0f);  // nearer to the officers
  SetEntry(plan.m_Group3Points[2], 9800.0f, 11000.0f);
  SetEntry(plan.m_Group3Points[3], 10200.0f, 11000.0f);
  plan.m_nGroup3Count = 2;
  ResetSideAi(&Side());
  ActivateSideAi(&Side(), 0);
  constexpr uint32_t kOddOfficer = 13;
  Activate(kOddOfficer, 1, 8, 10000.0f, 0.0f, 10000.0f);
  struct S_CASE {
    uint32_t dwOfficer;
    float fX;
  };
  for (const S_CASE& c : {S_CASE{kOfficer, 9800.0f}, S_CASE{kOddOfficer, 10200.0f}}) {
    float v[4] = {};
    uint32_t dwNode = 0;
    ASSERT_TRUE(GetPlanSlotApproachPoint(Side(), v, &dwNode, c.dwOfficer)) << c.dwOfficer;
    EXPECT_FLOAT_EQ(v[0], c.fX) << c.dwOfficer;
    EXPECT_NEAR(v[2], 10930.0f, 0.01f) << "70 behind the stand entry";
    EXPECT_EQ(dwNode, GetAreaNodeOfRecord(v));
  }
  // Without an active slot, or for an officer not in play, there is none; the officer's
  // own place is written so that a walk there stands still.
  for (S_SIDE_AI_SLOT& slot : Side().m_Kind3) slot.m_byFlags = 0;
  float v[4] = {};
  uint32_t dwNode = 0;
  EXPECT_FALSE(GetPlanSlotApproachPoint(Side(), v, &dwNode, kOfficer));
  EXPECT_EQ(v[2], 10000.0f);
  EXPECT_EQ(dwNode, kArea);
  EXPECT_FALSE(GetPlanSlotApproachPoint(Side(), v, &dwNode, 150));
}

TEST_F(SidePlanActionsTest, FacingTheOpponentNeverEndsForRolesOtherThan2And8) {
  RegisterOfficerActions();
  S_OFFICER_AI& officer = Record(kOfficer);
  UnitAi(kOfficer).m_vPos[0] = 20000.0f;  // far from its unit
  UnitAi(kOfficer).m_vPos[2] = 20000.0f;
  struct S_CASE {
    uint8_t byRole;
    int32_t nExpected;
  };
  for (const S_CASE& c : {S_CASE{2, 67}, S_CASE{8, 67}, S_CASE{0, 129}, S_CASE{5, 129}, S_CASE{9, 129}}) {
    officer.m_nRole = c.byRole;
    officer.m_dwFlags = kOfficerAiActive | kOfficerAiDone;
    EXPECT_EQ(Decide(129), c.nExpected) << "role " << int{c.byRole};
  }
  // The execution turns toward the opponent or stands; it never sets the done bit.
  officer.m_dwFlags = kOfficerAiActive;
  Link(kOfficer, kFoe);
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, kPiF);
  ExecutePlanFaceOpponent(officer);
  EXPECT_NE(officer.m_fWantFacing, kNoFacing);
  Place(kOfficer, 10000.0f, 0.0f, 10000.0f, 0.0f);
  ExecutePlanFaceOpponent(officer);
  EXPECT_EQ(officer.m_fWantFacing, kNoFacing);
  EXPECT_FALSE(IsDone());
}

TEST_F(SidePlanActionsTest, HoldingWalksBackToTheUnitGoalWhenAloneOrBeyond1500) {
  S_OFFICER_AI& officer = Record(kOfficer);
  S_UNIT_AI& unit = UnitAi(kOfficer);
  unit.m_vMoveGoal[0] = 10000.0f;
  unit.m_vMoveGoal[2] = 12000.0f;
  unit.m_byMoveGoalNode = kArea;
  // Alone, 2000 from the goal: walks there, and is never done.
  officer.m_dwFlags = kOfficerAiActive;
  ExecutePlanHoldUnitGoal(officer);
  EXPECT_FALSE(IsDone());
  // With an opponent but 1501 from the goal: walks back as well, no step taken.
  Link(kOfficer, kFoe);
  Place(kFoe, 10000.0f, 0.0f, 10300.0f);
  unit.m_vMoveGoal[2] = 11501.0f;
  officer.m_dwActionTimer = 0;
  ExecutePlanHoldUnitGoal(officer);
  EXPECT_EQ(officer.m_dwActionTimer, 0u);
  // Within 1500: the skirmish step.
  unit.m_vMoveGoal[2] = 11500.0f;
  ExecutePlanHoldUnitGoal(officer);
  EXPECT_EQ(officer.m_dwActionTimer, 30u);
  // At the goal without an opponent: stands, never done.
  officer.m_pLinked = nullptr;
  unit.m_vMoveGoal[2] = 10000.0f;
  ExecutePlanHoldUnitGoal(officer);
  EXPECT_EQ(GetOfficerButtons(officer), 0u);
  EXPECT_FALSE(IsDone());
}

TEST_F(SidePlanActionsTest, SlotKeysNameOnlySlotsThatExist) {
  S_SIDE_AI& side = m_pRecords->sides[1];
  struct S_CASE {
    int32_t nKey;
    const void* pExpected;
  };
  const S_CASE cases[] = {
      {-1, nullptr},
      {MakeSidePlanSlotKey(3, 0, 0), nullptr},
      {MakeSidePlanSlotKey(1, 0, 3), &side.m_Kind0[3]},
      {MakeSidePlanSlotKey(1, 0, 4), nullptr},
      {MakeSidePlanSlotKey(1, 1, 0), &side.m_Kind1},
      {MakeSidePlanSlotKey(1, 1, 1), nullptr},
      {MakeSidePlanSlotKey(1, 2, 4), nullptr},
      {MakeSidePlanSlotKey(1, 3, 9), &side.m_Kind3[9]},
      {MakeSidePlanSlotKey(1, 3, 10), nullptr},
      {MakeSidePlanSlotKey(1, 4, 0), &side.m_Kind4},
      {MakeSidePlanSlotKey(1, 4, 1), nullptr},
      {MakeSidePlanSlotKey(1, 5, 19), &side.m_Assignment[19]},
      {MakeSidePlanSlotKey(1, 5, 20), nullptr},
      {MakeSidePlanSlotKey(1, 9, 7), &side.m_Kind4},
  };
  for (const S_CASE& c : cases) {
    uint32_t dwSide = 99;
    const S_SIDE_POST post = ResolveSidePlanSlotKey(c.nKey, &dwSide);
    const void* pGot = post.pSlot != nullptr ? static_cast<const void*>(post.pSlot) : post.pAssignment;
    EXPECT_EQ(pGot, c.pExpected) << std::hex << c.nKey;
    if (c.pExpected != nullptr) {
      EXPECT_EQ(dwSide, 1u) << std::hex << c.nKey;
    }
  }
}

TEST_F(SidePlanActionsTest, ReadyEndsAtOnceAndServesTheNoOperationAction) {
  RegisterOfficerActions();
  for (int32_t nId : {int32_t{ACT_NOP}, int32_t{ACT_PLAN_READY}, int32_t{ACT_PLAN_READY_2}}) {
    EXPECT_EQ(GetOfficerActionHandlers(nId).m_pfnExecute, &ExecutePlanReady) << nId;
  }
  S_OFFICER_AI& officer = Record(kOfficer);
  SetOfficerButtons(officer, 0x5);
  ExecutePlanReady(officer);
  EXPECT_TRUE(IsDone());
  EXPECT_EQ(GetOfficerButtons(officer), 0u);
  // Every decision of the group is in the table.
  for (int32_t nId = ACT_PLAN_MARCH; nId <= ACT_PLAN_AIM_POINT_2; ++nId) {
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnDecide, nullptr) << nId;
  }
}

TEST_F(SidePlanActionsTest, StrikingThePlanObjectStartsTheStrikersEffectOnce) {
  actor_test::CActionEffectsDouble effects;
  RegisterActorEffectServices(&effects);
  CModelObj model;
  Actor(kOfficer).m_pModelObj = &model;
  Actor(kOfficer).m_bActive = 1;
  ActOnSidePlanObject(0, kOfficer);
  ActOnSidePlanObject(0, kOfficer);
  ASSERT_EQ(effects.aStarted.size(), 1u);
  EXPECT_EQ(effects.aStarted[0].first, &Actor(kOfficer));
  EXPECT_EQ(effects.aStarted[0].second, 37u);
  // No side, or no officer: nothing starts.
  Actor(kFoe).m_pModelObj = &model;
  Actor(kFoe).m_bActive = 1;
  ActOnSidePlanObject(3, kFoe);
  ActOnSidePlanObject(0, 150);
  EXPECT_EQ(effects.aStarted.size(), 1u);
  RegisterActorEffectServices(nullptr);
  Actor(kOfficer).m_pModelObj = nullptr;
  Actor(kFoe).m_pModelObj = nullptr;
}

}  // namespace side_plan_actions_test
