// The side plans' siege task over a set-up battle and the stage's real siege manager:
// plan 0 belongs to side 0, its siege object 32 (a gate: main part 1, part 2 and
// kind-2 part 3) stands at (4000, 2000) facing +x on the border between area node 0
// (cells x 0-3) and node 1 (cells x 4-7), and its rectangle covers x 4000-8000,
// z 0-4000. Side 1's troop 1 starts outside it; player 0's actor stands where the
// test puts it.
#include "ai/rules/siege_plan_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <numbers>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/route/route_search.h"
#include "ai/rules/role_troops.h"
#include "battle/core/side_plan.h"
#include "battle/events/event_manager.h"
#include "battle/records/area_records.h"
#include "battle/troops/record_operations.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/rules/announcement_fixture.h"
#include "tests/ai/unit/troop_setup_fixture.h"
#include "tools/stage/placement_writer.h"

namespace {

using troop_setup_test::TroopSetupTest;

// The object number goes with the plan's side: side 0 has 32 here, and the test of a plan without
// its object gives the plan side 2 and so looks for 34. AddPart stores it in each piece, so that
// the manager finds the parts under it.
constexpr uint32_t kSiegeTaskObject = 32;
constexpr uint32_t kSiegeTaskPlayerActor = 5;
constexpr uint32_t kSiegeTaskDefender = 1;

// A link's flag and kind widened to 32 bits. The defaulted equality lets one check compare both,
// so {0, 1} reads as flag 0 and kind 1.
struct S_SIEGE_LINK_BYTES {
  uint32_t m_dwFlag;
  uint32_t m_dwKind;
  bool operator==(const S_SIEGE_LINK_BYTES&) const = default;
};

// The tests run in small steps: they place troops and the player, set states by hand where the way
// there does not matter, call one function of battle_ai and then read the plan, the links, the
// pieces and the queued messages. SetUp leaves plan 0 idle, with nobody in its rectangle.
class SiegePlanTaskTest : public TroopSetupTest {
 protected:
  // The values index aTypes, and because SetUp makes one part for each type in the same order,
  // they are part indices too. AddPart relies on this when it stores one number as both type and
  // part.
  enum : uint32_t { kTypeMain, kTypePart2, kTypeKind2, kTypeCount };

  void SetUp() override {
    TroopSetupTest::SetUp();
    for (uint32_t n : {1u, 2u, 3u, 4u, 13u}) m_aTemplates[n] = TemplateRow(3);
    m_aTemplates[12] = TemplateRow(6);
    OpenBattle({{0, Row(0, 15, 15, {{335, 1}})}, {kSiegeTaskDefender, Row(1, 15, 25, {{336, 1}})}});
    // A fatal assertion inside a helper returns from that helper only, so SetUp has to ask for
    // itself whether the battle opened before it builds on it.
    if (HasFatalFailure()) return;

    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aTypes.resize(kTypeCount);
    writer.aTypes[kTypeMain].kind = 1, writer.aTypes[kTypeMain].hitResponse = 1;
    writer.aTypes[kTypePart2].siegeRole = 2, writer.aTypes[kTypePart2].startState = 3;
    writer.aTypes[kTypeKind2].siegeRole = 1, writer.aTypes[kTypeKind2].startState = 3;
    for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    // The built bytes go into a member, not a local, so the buffer whose address BindSections
    // receives lives as long as the fixture.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    m_pSiege = CStageSiegeManager::Create();
    ASSERT_NE(m_pSiege, nullptr);
    ASSERT_TRUE(m_pSiege->AllocateObjects());
    RegisterStageServices();
    // With 40000 hit points the half mark of the main part is 20000, the value the half-damage
    // test works around. The last number is the part's percentage; parts 2 and 3 begin at 50,
    // short of the 100 that brings their crews back.
    AddPart(kTypeMain, 1, 40000.0f, 100);
    AddPart(kTypePart2, 2, 160.0f, 50);
    AddPart(kTypeKind2, 3, 80.0f, 50);

    m_pEvents = std::make_unique<CEventManager>();
    m_pEvents->Init();
    SetEventManager(m_pEvents.get());
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);

    S_SIDE_PLAN& plan = Plan();
    ResetSidePlan(plan);
    plan.m_nSide = 0;
    // Every role gets a troop of its own from the spare pool, so RoleTroop gives a usable troop
    // index for each role even before anything is deployed.
    for (int32_t& nTroop : plan.m_nTroop) nTroop = static_cast<int32_t>(PopSpareTroop());
    SetPoint(plan.m_Object, 4000.0f, 2000.0f, static_cast<float>(std::numbers::pi / 2));
    SetPoint(plan.m_Part2, 5000.0f, 1000.0f, 0.25f);
    SetPoint(plan.m_Group1[0], 6000.0f, 3000.0f, 0.5f);
    SetPoint(plan.m_Group2[0], 7000.0f, 1000.0f, 0.75f);
    plan.m_nGroup1Count = 1;
    plan.m_nGroup2Count = 1;
    plan.m_nRectX0 = 4000;
    plan.m_nRectZ0 = 0;
    plan.m_nRectX1 = 8000;
    plan.m_nRectZ1 = 4000;
    PlayerOnSide(1);
    // (0, 0) lies left of the rectangle's x0 of 4000. Messages that wait for a player in the
    // rectangle therefore stay out until a test moves him in.
    PlayerAt(0.0f, 0.0f);
  }

  // Registered pointers are taken back before the members they point at are destroyed, and the
  // stage singletons go in the reverse of their creation: siege manager, pieces manager, then the
  // bound file.
  void TearDown() override {
    SetBattleActionMgr(nullptr);
    // The framework runs TearDown even after a fatal failure in SetUp, and then the event manager
    // may not have been made yet.
    if (m_pEvents) m_pEvents->EndBattle();
    SetEventManager(nullptr);
    CRouteSearch::Destroy();
    RegisterBattleStageServices(nullptr);
    CStageSiegeManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    TroopSetupTest::TearDown();
  }

  // Registers one piece of the siege object, with its own group state for hit points and
  // percentage, and reads it back through the manager to prove that it landed under the wanted
  // part number. Call it only after COpl is bound and the manager has allocated its objects.
  void AddPart(uint32_t dwType, int32_t nPart, float fValue, int32_t nPercent) {
    // The piece keeps a pointer to this group and the manager is given the piece's address.
    // Appending to a deque does not move its elements; in a vector, the next part could leave both
    // pointers dangling.
    S_STAGE_GROUP_STATE& group = m_Groups.emplace_back();
    group.fHitPoints = group.fMaxHitPoints = fValue;
    group.nPercent = nPercent;
    S_COLL_PIECE& object = m_Objects.emplace_back();
    object.pInstance = COpl::Get()->GetInstance(0);
    object.pMember = COpl::Get()->GetGroupMember(0, 0);
    object.dwType = object.dwPart = dwType;
    object.pGroup = &group;
    object.nGimmickGroup = static_cast<int32_t>(kSiegeTaskObject);
    object.nGimmickIndex = nPart;
    m_pSiege->RegisterObject(&object);
    ASSERT_EQ(m_pSiege->GetPart(kSiegeTaskObject, static_cast<uint32_t>(nPart)), &object) << nPart;
  }

  static void SetPoint(S_SIDE_PLAN_POINT& point, float fX, float fZ, float fHeading) {
    point.m_vPos[0] = fX;
    point.m_vPos[1] = 0.0f;
    point.m_vPos[2] = fZ;
    point.m_vPos[3] = 1.0f;
    point.m_fHeading = fHeading;
    point.m_bValid = 1;
  }

  static S_SIDE_PLAN& Plan(uint32_t p = 0) { return State().m_SidePlan[p]; }
  // Turns a role into a troop index by reading the plan at each call, so it follows any change of
  // the plan's troop list. A test that must notice an exchanged troop has to remember the old
  // index itself.
  static uint32_t RoleTroop(uint32_t r) { return static_cast<uint32_t>(Plan().m_nTroop[r]); }
  S_COLL_PIECE& Main() { return *m_pSiege->GetPart(kSiegeTaskObject, 1); }
  S_STAGE_GROUP_STATE& Part(uint32_t p) { return *m_pSiege->GetPart(kSiegeTaskObject, p)->pGroup; }

  // The player's side decides who counts as friendly: on side 1 he stands with the defenders, on
  // side 0 with the plan's own side, the attackers. Tests that need the second case switch him
  // before they call Defend.
  static void PlayerOnSide(uint32_t dwSide) {
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 1;
    info.m_Player[0].m_nSide = static_cast<int32_t>(dwSide);
    info.m_Player[0].m_nOfficer = static_cast<int32_t>(kSiegeTaskPlayerActor);
  }
  // Writes the actor's m_vPrevPos, since the player's place in the rectangle is taken from there.
  // The height stays as it was.
  void PlayerAt(float fX, float fZ) {
    m_pActors->m_aOfficer[kSiegeTaskPlayerActor].m_vPrevPos[0] = fX;
    m_pActors->m_aOfficer[kSiegeTaskPlayerActor].m_vPrevPos[2] = fZ;
  }
  // Moves the troop's own position and leaves its members where they are. That is enough for the
  // rectangle checks here, which react to this call alone.
  static void MoveTroop(uint32_t t, float fX, float fZ) {
    Troop(t).m_vPos[0] = fX;
    Troop(t).m_vPos[2] = fZ;
  }

  // The link a -> b's bytes; {99, 99} when there is none.
  static S_SIEGE_LINK_BYTES Link(uint32_t a, uint32_t b) {
    for (const S_AREA_LINK& link : State().m_AreaNode[a].m_Link) {
      if (link.m_byNeighbour == b) return {link.m_byFlag, link.m_byKind};
    }
    return {99, 99};
  }
  static uint32_t LinkChanges() { return State().m_CoarseGrid.m_dwLinkChangeCount; }

  // The message numbers of the queued runtime events, in order.
  std::vector<uint32_t> Messages() const {
    // The queue is read through its snapshot: a header, a count, then the entries one after
    // another. The entries differ in length, so each must be measured before the next one can be
    // found.
    std::vector<uint8_t> snapshot(kEventSnapshotSize);
    EXPECT_TRUE(m_pEvents->SaveToSnapshot(snapshot));
    std::vector<uint32_t> out;
    size_t at = sizeof(S_EVENT_SNAPSHOT_HEADER);
    const uint32_t dwCount = ann_test::WordAt(snapshot, at);
    at += 4;
    for (uint32_t i = 0; i < dwCount; ++i) {
      const uint32_t dwNumber = ann_test::WordAt(snapshot, at);
      // An entry without the runtime bit is its number word alone, so the walk moves on by 4
      // bytes. An entry with the bit has a size word and that many bytes behind it: a size of 40
      // moves the walk on by 48.
      if ((dwNumber & kRuntimeEventBit) == 0) {
        at += 4;
        continue;
      }
      const uint32_t dwSize = ann_test::WordAt(snapshot, at + 4);
      const ann_test::S_QUEUED_EVENT event = ann_test::DecodeQueued(std::vector<uint8_t>(
          snapshot.begin() + static_cast<ptrdiff_t>(at + 8), snapshot.begin() + static_cast<ptrdiff_t>(at + 8 + dwSize)));
      // The message number is the second word of the last block in the event's first list. An
      // event with an empty list is reported as 0 and not dropped, so the number of results still
      // equals the number of runtime events.
      out.push_back(event.m_First.empty() ? 0u : event.m_First.back()[1]);
      at += 8 + dwSize;
    }
    return out;
  }
  void ClearMessages() {
    m_pEvents->EndBattle();
    m_pEvents->Init();
  }

  // The plan taken to state 1 by side 1's troop in the rectangle.
  void Defend() {
    // One troop of side 1 inside the rectangle and a single run of the task are enough to leave
    // the idle state. The troop stays at (6000, 2000) afterwards, so tests about losing the place
    // must move it out again.
    MoveTroop(kSiegeTaskDefender, 6000.0f, 2000.0f);
    battle_ai::SidePlanTask(0);
    ASSERT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack);
  }
  static void AllMembersOut(uint32_t t) {
    // Flags 6 set bits 4 and 2 and leave bit 1 clear. Under the mask 5 used by the crew test this
    // gives 4, a member that is out of action.
    for (uint32_t n = 0; n < Troop(t).m_Members.m_dwCount; ++n) Member(t, n).m_byFlags = 6;
  }

  std::vector<uint8_t> m_File;
  std::deque<S_STAGE_GROUP_STATE> m_Groups;
  std::deque<S_COLL_PIECE> m_Objects;
  CStageSiegeManager* m_pSiege = nullptr;
  std::unique_ptr<CEventManager> m_pEvents;
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
};

TEST_F(SiegePlanTaskTest, GateLinksHeldOneWayThenOpenInvalidatingAndCounting) {
  ASSERT_TRUE(CRouteSearch::Create());
  g_pRouteSearch->BuildAll();
  ASSERT_NE(g_pRouteSearch->m_byPublished, 0);
  // The counter is compared by its growth from here, because opening the battle and building the
  // routes may already have moved it.
  const uint32_t dwChanges = LinkChanges();

  battle_ai::SetPlanGateLinksHeld(0, true);
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{0, 1})) << "forward: behind the object toward the area ahead";
  EXPECT_EQ(Link(1, 0), (S_SIEGE_LINK_BYTES{1, 0}));
  EXPECT_EQ(LinkChanges(), dwChanges + 1);
  EXPECT_EQ(g_pRouteSearch->m_byPublished, 0) << "the route search rebuilds its rows";

  // The rows are built again before the next call. The call above left m_byPublished at 0, so
  // without this the check that holding both ways keeps the rows valid could not succeed.
  g_pRouteSearch->BuildAll();
  battle_ai::SetPlanGateLinksHeld(0, false);
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{1, 1}));
  EXPECT_EQ(Link(1, 0), (S_SIEGE_LINK_BYTES{1, 1}));
  EXPECT_EQ(LinkChanges(), dwChanges + 1) << "held both ways: no invalidation";
  EXPECT_NE(g_pRouteSearch->m_byPublished, 0);

  // The second argument decides about invalidation, not about the links: both calls write {2, 2},
  // but only the one with true raises the change count and drops the published rows.
  battle_ai::SetPlanGateLinksOpen(0, false);
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{2, 2}));
  EXPECT_EQ(Link(1, 0), (S_SIEGE_LINK_BYTES{2, 2}));
  EXPECT_EQ(LinkChanges(), dwChanges + 1);
  battle_ai::SetPlanGateLinksOpen(0, true);
  EXPECT_EQ(LinkChanges(), dwChanges + 2);
  EXPECT_EQ(g_pRouteSearch->m_byPublished, 0);
  EXPECT_EQ(Link(0, 2), (S_SIEGE_LINK_BYTES{1, 1})) << "other links stay";
}

TEST_F(SiegePlanTaskTest, QuietUntilAnotherSideEntersTheRectangleEdgesIncluded) {
  struct S_CASE {
    float m_fX, m_fZ;
    bool m_bInside;
  };
  // x0 and z0 belong to the rectangle, x1 and z1 do not.
  const S_CASE aCases[] = {{8000.0f, 2000.0f, false}, {6000.0f, 4000.0f, false}, {3999.9f, 2000.0f, false},
                           {4000.0f, 0.0f, true}};
  // The cases share one plan and its state carries over, so the inside case has to be last: it
  // moves the plan to state 1, and an outside case after it would no longer find the plan idle.
  for (const S_CASE& c : aCases) {
    MoveTroop(kSiegeTaskDefender, c.m_fX, c.m_fZ);
    battle_ai::SidePlanTask(0);
    EXPECT_EQ(Plan().m_nState, c.m_bInside ? S_SIDE_PLAN::kStateAttack : S_SIDE_PLAN::kStateIdle)
        << c.m_fX << ", " << c.m_fZ;
  }
}

TEST_F(SiegePlanTaskTest, TheAttackersOwnTroopsNeverStartTheDefence) {
  // Troop 0 is of side 0, the plan's own side. The 3 in m_nAttacker below means that no defending
  // side has been fixed yet.
  MoveTroop(0, 6000.0f, 2000.0f);
  for (int i = 0; i < 3; ++i) battle_ai::SidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateIdle);
  EXPECT_EQ(Plan().m_nAttacker, 3);
  EXPECT_EQ(Main().dwMotionState, 0u);
}

TEST_F(SiegePlanTaskTest, FirstDefenceFixesTheDefendingSideDeploysItsRolesAndHoldsTheGate) {
  Defend();
  const S_SIDE_PLAN& plan = Plan();
  // Despite its name, m_nAttacker receives the side that defends the place, here side 1, whose
  // troop walked in.
  EXPECT_EQ(plan.m_nAttacker, 1);
  EXPECT_EQ(plan.m_nTimer, 0) << "the defending side was not set yet when the countdown was loaded";
  // These four roles belong to the defenders and deploy with the first defence. Roles 3 and 5 are
  // the attackers' and deploy when the plans are set up, as the last test shows.
  for (uint32_t r : {0u, 1u, 2u, 4u}) {
    EXPECT_EQ(Troop(RoleTroop(r)).m_dwSide, 1u) << "role " << r;
    EXPECT_GT(Troop(RoleTroop(r)).m_Members.m_dwCount, 0u) << "role " << r;
  }
  EXPECT_EQ(Main().dwMotionState, 1u) << "the object starts toward state 2";
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{0, 1}));
  EXPECT_EQ(Link(1, 0), (S_SIEGE_LINK_BYTES{1, 0}));
  EXPECT_EQ(Part(2).dwSide, 1u) << "the parts go to the defenders";
}

TEST_F(SiegePlanTaskTest, ALaterDefenceLoadsTheCountdownOnlyForFriendlyDefenders) {
  for (uint32_t dwPlayerSide : {1u, 0u}) {
    PlayerOnSide(dwPlayerSide);
    Plan().m_nState = S_SIDE_PLAN::kStateIdle;
    // With the defending side already known, the step can tell friend from foe when it loads the
    // countdown. The starting timer of 7 is neither 60 nor 0, so both results prove that the step
    // wrote it.
    Plan().m_nAttacker = 1;
    Plan().m_nTimer = 7;
    MoveTroop(kSiegeTaskDefender, 6000.0f, 2000.0f);
    battle_ai::SiegePlanStep(0);
    EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack);
    EXPECT_EQ(Plan().m_nTimer, dwPlayerSide == 1 ? 60 : 0) << "player on side " << dwPlayerSide;
  }
}

TEST_F(SiegePlanTaskTest, GuardsInTheRectangleBringState2WithMessage41) {
  Defend();
  // Defend leaves the object in motion state 1, on its way; here it is put at rest in state 2 by
  // hand. What is left to decide is where role troop 0 stands: x 3000 is outside, x 5000 inside.
  Main().dwMotionState = 2;
  MoveTroop(RoleTroop(0), 3000.0f, 2000.0f);
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack) << "role troop 0 still outside";
  ClearMessages();
  MoveTroop(RoleTroop(0), 5000.0f, 2000.0f);
  battle_ai::SiegePlanStep(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateInRect);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{41}));
}

TEST_F(SiegePlanTaskTest, FriendlyAttackersTakeThePlaceOnceTheCrewsAreDown) {
  PlayerOnSide(0);
  Defend();
  MoveTroop(kSiegeTaskDefender, 1000.0f, 1000.0f);
  for (uint32_t r : {0u, 4u}) MoveTroop(RoleTroop(r), 1000.0f, 1000.0f);
  Main().dwMotionState = 2;
  // The conditions are met one at a time. First only role troop 1 is down, then role troop 2 as
  // well but with a downed crew inside the rectangle, and only when the rectangle is empty of
  // defenders does the plan go back to idle.
  AllMembersOut(RoleTroop(1));
  battle_ai::SiegePlanStep(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack) << "the kind-2 crews still stand";

  AllMembersOut(RoleTroop(2));
  MoveTroop(RoleTroop(1), 5000.0f, 1000.0f);  // a downed crew in the rectangle counts
  battle_ai::SiegePlanStep(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack) << "a defending troop stands in the rectangle";

  MoveTroop(RoleTroop(1), 1000.0f, 1000.0f);
  MoveTroop(RoleTroop(2), 1000.0f, 1000.0f);
  ClearMessages();
  battle_ai::SiegePlanStep(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateIdle);
  EXPECT_NE(Troop(RoleTroop(0)).m_wFlags & S_TROOP::kFlagHalted, 0) << "the guards withdraw";
  EXPECT_NE(Troop(RoleTroop(4)).m_wFlags & S_TROOP::kFlagHalted, 0);
  EXPECT_EQ(Main().dwMotionState, 3u) << "the object goes back toward state 0";
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{2, 2}));
  EXPECT_EQ(Link(1, 0), (S_SIEGE_LINK_BYTES{2, 2}));
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{42}));

  // The defenders come back: same side, no new troops, the guards called back.
  Main().dwMotionState = 0;
  // The guard's index is remembered so that a newly deployed troop in role 0 would show. The
  // returning defenders must reuse the old troop, with its halted flag cleared.
  const uint32_t dwGuard = RoleTroop(0);
  MoveTroop(kSiegeTaskDefender, 6000.0f, 2000.0f);
  battle_ai::SiegePlanStep(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack);
  EXPECT_EQ(RoleTroop(0), dwGuard);
  EXPECT_EQ(Troop(dwGuard).m_wFlags & S_TROOP::kFlagHalted, 0);
  EXPECT_EQ(Troop(RoleTroop(4)).m_wFlags & S_TROOP::kFlagHalted, 0);
}

TEST_F(SiegePlanTaskTest, DefendersInPlaceLoseThePlaceToo) {
  PlayerOnSide(0);
  Defend();
  // The same loss of the place, but starting from state 2, in which the guards had already reached
  // the rectangle.
  Plan().m_nState = S_SIDE_PLAN::kStateInRect;
  MoveTroop(kSiegeTaskDefender, 1000.0f, 1000.0f);
  for (uint32_t r : {0u, 1u, 2u, 4u}) MoveTroop(RoleTroop(r), 1000.0f, 1000.0f);
  AllMembersOut(RoleTroop(1));
  AllMembersOut(RoleTroop(2));
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateIdle);
}

TEST_F(SiegePlanTaskTest, HostileAttackersNeverTakeThePlace) {
  Defend();  // player 0 on side 1 fights side 0
  // Everything the friendly attackers needed is met here: the rectangle is empty and both crews
  // are down. Only the player's side differs, so it alone keeps the plan in state 1.
  MoveTroop(kSiegeTaskDefender, 1000.0f, 1000.0f);
  for (uint32_t r : {0u, 1u, 2u, 4u}) MoveTroop(RoleTroop(r), 1000.0f, 1000.0f);
  AllMembersOut(RoleTroop(1));
  AllMembersOut(RoleTroop(2));
  battle_ai::SiegePlanStep(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack);
}

TEST_F(SiegePlanTaskTest, ABrokenObjectEndsThePlanFromAnyState) {
  Plan(1).m_nSide = 1;
  Plan(1).m_nState = S_SIDE_PLAN::kStateFinished;  // no siege: never counts as an ended siege
  EXPECT_FALSE(battle_ai::IsAnySiegePlanEnded());
  struct S_CASE {
    int32_t m_nState;
    std::vector<uint32_t> m_Messages;
  };
  // An idle plan ends without a message, while states 1 and 2 each queue message 10. The links
  // open in all three cases.
  for (const S_CASE& c : {S_CASE{0, {}}, S_CASE{1, {10}}, S_CASE{2, {10}}}) {
    ClearMessages();
    Plan().m_nState = c.m_nState;
    Main().dwDamageState = 2;
    battle_ai::SidePlanTask(0);
    EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateFinished) << c.m_nState;
    EXPECT_EQ(Messages(), c.m_Messages) << c.m_nState;
    EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{2, 2}));
    EXPECT_TRUE(battle_ai::IsAnySiegePlanEnded());
  }
}

TEST_F(SiegePlanTaskTest, EndingSendsTheGuardsAndTheAttackersTroopHome) {
  Defend();
  // Set by hand, because this test does not run the set-up that deploys role troop 5 for the
  // attackers. Role troop 1 is a crew and must stay unhalted although the plan ends.
  Troop(RoleTroop(5)).m_dwSide = 0;
  Troop(RoleTroop(1)).m_dwSide = 1;
  battle_ai::EndSidePlan(0);
  for (uint32_t r : {0u, 4u, 5u}) EXPECT_NE(Troop(RoleTroop(r)).m_wFlags & S_TROOP::kFlagHalted, 0) << r;
  EXPECT_EQ(Troop(RoleTroop(1)).m_wFlags & S_TROOP::kFlagHalted, 0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateFinished);
}

TEST_F(SiegePlanTaskTest, AnEndedPlanReturnsItsObjectToState0UnlessBroken) {
  Plan().m_nState = S_SIDE_PLAN::kStateFinished;
  Main().dwMotionState = 2;
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Main().dwMotionState, 3u);
  // The first run has already sent the object to motion state 3, so it is put back to 2. With the
  // object broken, the same task must now leave it there.
  Main().dwMotionState = 2;
  Main().dwDamageState = 2;
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Main().dwMotionState, 2u);
}

TEST_F(SiegePlanTaskTest, APlanWithoutItsObjectRunsItsStepsAndMovesNothing) {
  Plan().m_nSide = 2;  // object 34: not on this stage
  Defend();
  EXPECT_EQ(Main().dwMotionState, 0u);
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{0, 1})) << "the gate's links are the plan's, not the object's";
  ClearMessages();
  MoveTroop(RoleTroop(0), 5000.0f, 2000.0f);
  // The state changes only once in the three runs, so message 41 must appear once. A missing
  // object must not be taken for one with no hit points left, which would add message 52.
  for (int i = 0; i < 3; ++i) battle_ai::SidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateInRect);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{41})) << "no half-damage message for a missing object";
  Plan().m_nState = S_SIDE_PLAN::kStateIdle;
  Plan().m_bDone = 1;
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateIdle) << "gate-only: the quiet step has no object to move";
}

TEST_F(SiegePlanTaskTest, HalfDamageIsReportedOnce) {
  Defend();
  Plan().m_nState = S_SIDE_PLAN::kStateInRect;
  Part(1).fHitPoints = 20000.0f;  // exactly half: not below
  ClearMessages();
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{}));
  Part(1).fHitPoints = 19999.0f;
  battle_ai::SidePlanTask(0);
  // The second run below the half mark must add nothing: m_bHalfReported was set by the first.
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{52}));
  EXPECT_EQ(Plan().m_bHalfReported, 1);
}

TEST_F(SiegePlanTaskTest, DefendCountdownWaitsForAPlayerInTheRectangle) {
  Defend();
  Plan().m_nTimer = 0;
  ClearMessages();
  for (int i = 0; i < 3; ++i) battle_ai::SiegeProgressMessages(0);
  EXPECT_EQ(Plan().m_nTimer, 0) << "without a player it stays 0";
  EXPECT_TRUE(Messages().empty());
  PlayerAt(5000.0f, 2000.0f);
  // With a player inside, a timer of 0 queues message 43 and loads 60. The reloading call does not
  // count down itself; the next one does, to 59.
  battle_ai::SiegeProgressMessages(0);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{43}));
  EXPECT_EQ(Plan().m_nTimer, 60);
  battle_ai::SiegeProgressMessages(0);
  EXPECT_EQ(Plan().m_nTimer, 59);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(SiegePlanTaskTest, CrewCallCountdownInState2ForFriendlyAttackers) {
  PlayerOnSide(0);
  Defend();
  MoveTroop(kSiegeTaskDefender, 1000.0f, 1000.0f);
  for (uint32_t r : {0u, 1u, 2u, 4u}) MoveTroop(RoleTroop(r), 1000.0f, 1000.0f);
  Plan().m_nState = S_SIDE_PLAN::kStateInRect;
  // Two calls take the timer from 2 to 0 without a message. It then rests at 0 until a player
  // stands in the rectangle, and only that call queues message 51 and reloads 60.
  Plan().m_nTimer = 2;
  ClearMessages();
  battle_ai::SiegeProgressMessages(0);
  EXPECT_EQ(Plan().m_nTimer, 1);
  battle_ai::SiegeProgressMessages(0);
  EXPECT_EQ(Plan().m_nTimer, 0) << "no player: no reload";
  PlayerAt(7000.0f, 3000.0f);
  battle_ai::SiegeProgressMessages(0);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{51}));
  EXPECT_EQ(Plan().m_nTimer, 60);
}

TEST_F(SiegePlanTaskTest, WatchedUnitAt2000IsNearThePart2Point) {
  Defend();  // player 0 defends: the attackers are hostile
  DeployPlanRoleTroop3(0);
  const uint32_t t5 = RoleTroop(5);
  Troop(t5).m_dwSide = 0;
  Troop(t5).m_wFlags = 0;
  const uint32_t u = PopFreeUnit();
  // An index of kUnitCount or more would reach past the unit array below.
  ASSERT_LT(u, kUnitCount);
  Troop(t5).m_Members.Append(static_cast<uint16_t>(u));
  S_UNIT& watched = State().m_Unit[u];
  watched.m_byFlags = 0;
  watched.m_dwTroop = t5;
  Plan().m_nValue[0] = 0;
  Plan().m_byFlag[0] = 0;
  const uint32_t t1 = RoleTroop(1);
  // Flags 4 put the leader of crew troop 1 out of action, and part 2 is set to 0 percent next, so
  // the watch runs with the crew of part 2 down.
  Member(t1, Troop(t1).m_dwLeaderPosition).m_byFlags = 4;
  Part(2).nPercent = 0;
  PlayerAt(5000.0f, 2000.0f);

  watched.m_vPos[0] = 5000.0f;
  // The part 2 point is (5000, 1000). A unit at z 3000.5 is 2000.5 away and outside; at z 3000 it
  // is exactly 2000 away, which still counts as near.
  watched.m_vPos[2] = 3000.5f;  // just beyond 2000
  ClearMessages();
  battle_ai::WatchSiegePart2Point(0);
  EXPECT_EQ(Plan().m_byFlag[0], 0);

  watched.m_vPos[2] = 3000.0f;  // exactly 2000
  battle_ai::WatchSiegePart2Point(0);
  EXPECT_EQ(Plan().m_byFlag[0], 1);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{46}));

  // The unit leaves: the warning drops; the unit is still there, so no message 44,
  // and role troop 3 is called.
  watched.m_vPos[2] = 9000.0f;
  ClearMessages();
  battle_ai::WatchSiegePart2Point(0);
  EXPECT_EQ(Plan().m_byFlag[0], 0);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{50}));

  // Warned again, and the unit falls: nobody is present, so the defenders hear 44.
  Plan().m_byFlag[0] = 1;
  // Flags 5 set bits 4 and 1, so the unit is no longer present. The warning then ends with message
  // 44 in front of the call 50, where a unit that merely walked away gave 50 alone.
  watched.m_byFlags = 5;
  ClearMessages();
  battle_ai::WatchSiegePart2Point(0);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{44, 50}));
}

TEST_F(SiegePlanTaskTest, RestoredPartsBringTheirCrewsBack) {
  Defend();
  const uint32_t t1 = RoleTroop(1);
  const uint32_t t2 = RoleTroop(2);
  Member(t1, 0).m_byFlags = 6;
  Member(t2, 0).m_byFlags = 6;
  // 99 percent is one short of restored, so both calls must leave the crews down: flags 6 masked
  // with 5 give 4. At 100 the same calls clear those bits.
  Part(2).nPercent = 99;
  Part(3).nPercent = 99;
  battle_ai::ReviveSiegeCrewLeader(0);
  battle_ai::ReviveSiegeCrewMembers(0);
  EXPECT_EQ(Member(t1, 0).m_byFlags & 5, 4);
  EXPECT_EQ(Member(t2, 0).m_byFlags & 5, 4);

  Part(2).nPercent = 100;
  Part(3).nPercent = 100;
  battle_ai::ReviveSiegeCrewLeader(0);
  battle_ai::ReviveSiegeCrewMembers(0);
  EXPECT_EQ(Member(t1, 0).m_byFlags & 5, 0);
  // The revived leader is put on the plan's part 2 point, and the troop takes over that point's
  // position and heading: 5000, 1000 and 0.25 as given in SetUp.
  EXPECT_FLOAT_EQ(Member(t1, 0).m_vPos[0], 5000.0f);
  EXPECT_FLOAT_EQ(Troop(t1).m_vPos[2], 1000.0f);
  EXPECT_FLOAT_EQ(Troop(t1).m_fWord10, 0.25f);
  EXPECT_EQ(Member(t2, 0).m_byFlags & 5, 0);
}

TEST_F(SiegePlanTaskTest, GateOnlyPlanFollowsWhoStandsInTheRectangle) {
  // A set m_bDone makes the plan gate-only: its object and links follow whoever stands in the
  // rectangle, but the plan's state stays idle and the link change count does not move.
  Plan().m_bDone = 1;
  MoveTroop(kSiegeTaskDefender, 6000.0f, 2000.0f);
  const uint32_t dwChanges = LinkChanges();
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateIdle) << "a gate-only plan stays quiet";
  EXPECT_EQ(Main().dwMotionState, 1u);
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{1, 1}));
  EXPECT_EQ(LinkChanges(), dwChanges);

  Main().dwMotionState = 2;
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Main().dwMotionState, 2u) << "at rest in state 2 while the troop stays";
  MoveTroop(kSiegeTaskDefender, 1000.0f, 1000.0f);
  battle_ai::SidePlanTask(0);
  EXPECT_EQ(Main().dwMotionState, 3u);
  EXPECT_EQ(Link(0, 1), (S_SIEGE_LINK_BYTES{2, 2}));
  EXPECT_EQ(LinkChanges(), dwChanges);
}

TEST_F(SiegePlanTaskTest, HaltedBattleRunsNoTask) {
  GetGameModeState().SetFlagBits(kGameModeFlagHaltAll);
  MoveTroop(kSiegeTaskDefender, 6000.0f, 2000.0f);
  m_Services.RunSidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateIdle);
  GetGameModeState().ClearFlagBits(kGameModeFlagHaltAll);
  // The same scene without the halt flag does start the defence, which proves that the flag alone
  // held the first call back.
  m_Services.RunSidePlanTask(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateAttack);
  m_Services.FinishSidePlan(0);
  EXPECT_EQ(Plan().m_nState, S_SIDE_PLAN::kStateFinished);
}

TEST_F(SiegePlanTaskTest, SetUpReturnsUnusedRoleTroopsAndDeploysTheAttackers) {
  // Plan 1 has no siege object: its role troops go back to the pool and its gate is
  // held. Plan 0 is a siege: the attackers' role troops 3 and 5 deploy.
  S_SIDE_PLAN& other = Plan(1);
  ResetSidePlan(other);
  other.m_nSide = 1;
  other.m_nTroop[2] = static_cast<int32_t>(PopSpareTroop());
  const uint32_t dwPooled = static_cast<uint32_t>(other.m_nTroop[2]);
  Troop(dwPooled).m_dwSide = 1;
  // Counted after the troop was taken from the pool, so its return must show as one more. Its
  // index is kept above because the set-up overwrites the plan's entry with kTroopCount, which
  // stands for no troop.
  const uint32_t dwFree = State().m_SpawnPools.m_SpareTroops.m_dwCount;
  battle_ai::SetUpSidePlans();

  EXPECT_EQ(other.m_nTroop[2], static_cast<int32_t>(kTroopCount));
  EXPECT_EQ(Troop(dwPooled).m_dwSide, 3u);
  EXPECT_EQ(State().m_SpawnPools.m_SpareTroops.m_dwCount, dwFree + 1);
  EXPECT_EQ(FindSidePlanOfTroopAnyRole(dwPooled), 3u);

  const S_SIDE_PLAN& plan = Plan();
  ASSERT_TRUE(battle_ai::IsSiegePlan(plan)) << "part 2 found on the object";
  EXPECT_EQ(Troop(RoleTroop(3)).m_dwSide, 0u);
  EXPECT_EQ(Troop(RoleTroop(5)).m_dwSide, 0u) << "player 0 fights the attackers";
  EXPECT_EQ(plan.m_nValue[0], 0);
  EXPECT_EQ(plan.m_nValue[2], 2);
  EXPECT_EQ(plan.m_nValue[3], 3);
  EXPECT_EQ(plan.m_byFlag[0], 1);
  EXPECT_EQ(plan.m_byFlag[1], 1);
}

}  // namespace
