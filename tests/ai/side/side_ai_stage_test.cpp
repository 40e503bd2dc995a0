// The side AI's frame over the stage's real siege manager: a side plan whose siege
// object 32 has part 2 (the kind-1 target), part 3 (kind 2, target 0), part 43 (kind 3,
// target 0) and parts 23 and 24 (kind 5, targets 0 and 1), each a placed stage object
// of the placement file's types. The posts open and close with their targets, soldiers'
// work raises the parts' completion values and progress, kind-5 posts fire, units get
// their plan roles and the defenders' leaving the plan rectangle drops the workers.
#include "ai/side/side_ai.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "app/core/game_random.h"
#include "ai/side/side_ai_record.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_stage_services.h"
#include "battle/troops/player_info.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/ai_units_fixture.h"
#include "tools/stage/placement_writer.h"

namespace {

using ai_test::AiUnitsTest;

constexpr uint32_t kSiegeObject = 32;
constexpr uint32_t kSlotWorkerType = 300;
constexpr uint32_t kCrewWorkerType = 301;
// Index under which SetUp writes the worker unit's job record and which the unit then names in
// m_dwJob.
constexpr uint32_t kWorkerJob = 2;
constexpr uint32_t kWorkerUnit = 12;   // attacker: members 1-2 slot workers, 3 crew
constexpr uint32_t kDefenderTroop = 1;
constexpr uint32_t kDefenderUnit = 20;
// The target is the middle of the plan rectangle, which runs from 40000 to 60000 on both axes. The
// valid plan points share this spot.
constexpr float kTargetX = 50000.0f;
constexpr float kTargetZ = 50000.0f;

// Placement types: the main part, part 2, the kind-2, kind-3 and kind-5 parts.
enum : uint32_t { kTypeMainPart, kTypePart2, kTypeKind2, kTypeKind3, kTypeKind5, kTypeCount };

// Fixture that drives the side AI by hand, one numbered frame at a time, over a real siege manager
// and a placement file built in memory. SetUp has to finish the parts and plan points before it
// activates the side. A test then usually calls Start, seats workers with Work, and picks frames
// with Run. If SetUp fails fatally, gtest skips the test body but still runs TearDown.
class SideAiStageTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aTypes.resize(kTypeCount);
    writer.aTypes[kTypeMainPart].kind = 1, writer.aTypes[kTypeMainPart].hitResponse = 1;
    // The siegeRole numbers do not follow the post kinds: the kind-2 part has role 1, the kind-3
    // part role 5 and the kind-5 parts role 6.
    writer.aTypes[kTypePart2].siegeRole = 2, writer.aTypes[kTypePart2].startState = 3;
    writer.aTypes[kTypeKind2].siegeRole = 1, writer.aTypes[kTypeKind2].startState = 3;
    writer.aTypes[kTypeKind3].siegeRole = 5, writer.aTypes[kTypeKind3].startState = 3;
    writer.aTypes[kTypeKind5].siegeRole = 6;
    writer.aTypes[kTypeKind5].kind = 1, writer.aTypes[kTypeKind5].hitResponse = 1;
    // One part per type, in type order, so a part's index equals its type's index. AddPart relies
    // on this when it sets dwType and dwPart to the same number.
    for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    m_pSiege = CStageSiegeManager::Create();
    ASSERT_NE(m_pSiege, nullptr);
    ASSERT_TRUE(m_pSiege->AllocateObjects());
    RegisterStageServices();
    AddPart(kTypeMainPart, 1);
    AddPart(kTypePart2, 2);
    AddPart(kTypeKind2, 3);
    AddPart(kTypeKind3, 43);
    AddPart(kTypeKind5, 23);
    AddPart(kTypeKind5, 24);

    S_SIDE_PLAN& plan = Plan();
    plan.m_nSide = 0;
    plan.m_nAttacker = 1;
    plan.m_nState = S_SIDE_PLAN::kStateAttack;
    // The defenders count as present while inside this square. The presence test takes them out of
    // it by moving x to 1000.
    plan.m_nRectX0 = plan.m_nRectZ0 = 40000;
    plan.m_nRectX1 = plan.m_nRectZ1 = 60000;
    // Activation opens posts for valid points, so these must be filled before ActivateSideAi runs.
    // A point marked valid later needs another activation, as the test with the missing part 44
    // shows.
    for (S_SIDE_PLAN_POINT* pPoint : {&plan.m_Object, &plan.m_Part2, &plan.m_Group1[0], &plan.m_Group3[0],
                                      &plan.m_Group4[0], &plan.m_Group4[1]}) {
      pPoint->m_vPos[0] = kTargetX;
      pPoint->m_vPos[2] = kTargetZ;
      pPoint->m_vPos[3] = 1.0f;
      pPoint->m_fHeading = 0.0f;
      pPoint->m_bValid = 1;
    }
    ResetSideAi(&Side());
    ActivateSideAi(&Side(), 0);

    // The variant word sets a member's worker class. It is why the tests seat members 1 and 2 at
    // kind-1 to kind-3 posts and member 3 at kind-5 posts.
    UnitType(kSlotWorkerType).m_nWord[S_UNIT_TYPE::kWordVariant] = kSlotWorkerClass;
    UnitType(kCrewWorkerType).m_nWord[S_UNIT_TYPE::kWordVariant] = kAssignmentWorkerClass;
    JobFileRecord job{};
    // Four members, matching the unit's m_dwWord7 and the four bits of its first mask. Member n's
    // type is word 68 + n, so member 3 is word 71.
    job[0] = 4;
    job[69] = job[70] = kSlotWorkerType;  // members 1, 2
    job[71] = kCrewWorkerType;            // member 3
    WriteJobs({{kWorkerJob, job}});
    SetHostile(0, 1);
    SetHostile(1, 0);
    // The attackers' worker unit, its members 1-3 present but not on the field.
    PlaceTroop(0, 0, 1, 10000.0f, 10000.0f);
    PlaceUnit(kWorkerUnit, 0, 1, 10000.0f, 10000.0f);
    S_UNIT& unit = m_pState->m_Unit[kWorkerUnit];
    unit.m_dwJob = kWorkerJob;
    unit.m_dwWord7 = 4;
    // Bits 0 to 3 make all four members present, while the second mask puts member 0 alone on the
    // field. That leaves members 1 to 3 free to serve as workers.
    unit.m_dwFirstMask = 0xf;
    unit.m_dwSecondMask = 0x1;
    // The defenders: one troop in the plan rectangle, in the side's troop list.
    PlaceTroop(kDefenderTroop, 1, 1, kTargetX, kTargetZ);
    PlaceUnit(kDefenderUnit, kDefenderTroop, 1, kTargetX, kTargetZ);
    m_pState->m_Troop[kDefenderTroop].m_vPos[0] = kTargetX;
    m_pState->m_Troop[kDefenderTroop].m_vPos[2] = kTargetZ;
    m_pState->m_Side[1].m_TroopList.Append(static_cast<uint8_t>(kDefenderTroop));
  }
  // Undoes SetUp in reverse: the stage services are unregistered before the managers behind them
  // are destroyed, and the base fixture goes last.
  void TearDown() override {
    RegisterBattleStageServices(nullptr);
    CStageSiegeManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    AiUnitsTest::TearDown();
  }

  // Part p of siege object 32: value 100 of 5000, completion 50, at rest.
  void AddPart(uint32_t dwType, int32_t nPart) {
    S_STAGE_GROUP_STATE& group = m_Groups.emplace_back();
    group.fHitPoints = 100.0f;
    group.fMaxHitPoints = 5000.0f;
    group.nPercent = 50;
    S_COLL_PIECE& object = m_Objects.emplace_back();
    object.pInstance = COpl::Get()->GetInstance(0);
    object.pMember = COpl::Get()->GetGroupMember(0, 0);
    object.dwType = object.dwPart = dwType;
    object.pGroup = &group;
    // The siege object number and the part number are the pair by which GetPart finds this object
    // again. The assertion below checks that lookup.
    object.nGimmickGroup = static_cast<int32_t>(kSiegeObject);
    object.nGimmickIndex = nPart;
    m_pSiege->RegisterObject(&object);
    ASSERT_EQ(m_pSiege->GetPart(kSiegeObject, static_cast<uint32_t>(nPart)), &object) << nPart;
  }
  // The part must have been added, as the pointer is not tested. The result is a reference to the
  // state the AI itself works on, so a test can both set and read values through it.
  S_STAGE_GROUP_STATE& Part(uint32_t dwPart) { return *m_pSiege->GetPart(kSiegeObject, dwPart)->pGroup; }

  S_SIDE_PLAN& Plan() { return m_pState->m_SidePlan[0]; }
  S_SIDE_AI& Side() { return World().m_SideAi[0]; }
  // The frame number is the only clock the AI sees, so tests can jump from one frame to a much
  // later one without running those between.
  S_SIDE_AI_STEP Step(uint32_t dwFrame) { return {World().m_UnitAi, World().m_OfficerAi, dwFrame}; }
  // Frames a to b - 1 of the side AI.
  void Run(uint32_t a, uint32_t b) {
    // The end is exclusive: Run(60, 61) runs frame 60 alone, and Run(61, 121) includes frame 120.
    for (uint32_t f = a; f < b; ++f) UpdateSideAi(&Side(), Step(f));
  }
  // Spends frame 0 on the starting frame, which does no post work, so tests go on from frame 1.
  void Start() {
    UpdateSideAi(&Side(), Step(0));
    ASSERT_NE(Side().m_byFlags & kSideAiStarted, 0);
  }
  // Seats a member of the worker unit in the first place directly, bypassing the AI's own
  // recruiting. The officer field is set to none because the worker is a unit member.
  static void Work(SideWorkers& workers, uint32_t dwMember) {
    workers[0] = {static_cast<uint16_t>(kWorkerUnit), static_cast<uint16_t>(kAiNoOfficer),
                  static_cast<uint16_t>(dwMember)};
  }
  // A place is free when its unit is kAiNoUnit; the officer and member fields are not looked at.
  static bool HasWorker(const SideWorkers& workers) {
    for (const S_SIDE_WORKER& worker : workers)
      if (worker.m_wUnit != kAiNoUnit) return true;
    return false;
  }

  // The placement bytes bound to COpl. They are a member so that they last until TearDown has
  // destroyed COpl.
  std::vector<uint8_t> m_File;
  // Deques, because emplace_back leaves references to earlier elements valid. Objects point at
  // their groups and the siege manager is given the objects' addresses; a growing vector would
  // move them.
  std::deque<S_STAGE_GROUP_STATE> m_Groups;
  std::deque<S_COLL_PIECE> m_Objects;
  CStageSiegeManager* m_pSiege = nullptr;
};

// The worker is seated before the plan runs, so the unchanged value shows that the AI did nothing,
// not that nobody was there to work.
TEST_F(SideAiStageTest, OnlyAnActivePlanRunsAndItsFirstFrameOnlyStarts) {
  Work(Side().m_Kind3[0].m_Worker, 1);
  for (int32_t nState : {S_SIDE_PLAN::kStateIdle, S_SIDE_PLAN::kStateFinished}) {
    Plan().m_nState = nState;
    // Covers frames 0, 60 and 120, three frames on which an active post could have worked.
    Run(0, 121);
    EXPECT_EQ(Side().m_dwStartCount, 0u) << nState;
    EXPECT_EQ(Side().m_byFlags, kSideAiActive) << nState;
    EXPECT_EQ(Part(43).nPercent, 50) << nState;
  }
  Plan().m_nState = S_SIDE_PLAN::kStateAttack;
  Run(0, 1);
  EXPECT_EQ(Side().m_dwStartCount, 1u);
  EXPECT_EQ(Side().m_byFlags, kSideAiActive | kSideAiStarted);
  EXPECT_EQ(Part(43).nPercent, 50) << "the starting frame does no work, though it is the post's frame";
  Run(60, 61);
  EXPECT_EQ(Part(43).nPercent, 53);
  EXPECT_EQ(Side().m_dwStartCount, 1u);
}

TEST_F(SideAiStageTest, OneWorkerAtAKind3PostAddsThreeASecond) {
  Start();
  // Passes the post's work frames 60 and 120 with nobody seated.
  Run(1, 180);
  EXPECT_EQ(Part(43).nPercent, 50) << "no worker, no work";
  Work(Side().m_Kind3[0].m_Worker, 1);
  Run(180, 181);
  EXPECT_EQ(Part(43).nPercent, 53);
  Run(181, 240);
  EXPECT_EQ(Part(43).nPercent, 53) << "only the post's frame of the second counts";
  Run(240, 241);
  EXPECT_EQ(Part(43).nPercent, 56);
  EXPECT_EQ(Part(43).fHitPoints, 100.0f) << "a standing part's progress is not raised";
  EXPECT_NE(Side().m_Kind3[0].m_byFlags & kSidePostEngaged, 0);

  // 99 + 3 would be 102, so this reaches the upper limit.
  Part(43).nPercent = 99;
  Run(300, 301);
  EXPECT_EQ(Part(43).nPercent, 100) << "held at 100";
  // Closing does not wait for the post's work frame: frame 301 already sees the 100 written in
  // frame 300.
  Run(301, 302);
  EXPECT_NE(Side().m_Kind3[0].m_byFlags & kSidePostClosed, 0) << "a finished part closes its post";
  EXPECT_FALSE(HasWorker(Side().m_Kind3[0].m_Worker));
  Part(43).nPercent = 70;
  Run(302, 303);
  EXPECT_EQ(Side().m_Kind3[0].m_byFlags & (kSidePostClosed | kSidePostEngaged), 0) << "reopened below 100";
  EXPECT_EQ(Side().m_Kind3[0].m_byCooldown, kSidePostReopenCooldown);
  // Frames 303 to 359 contain no multiple of 60, so the cooldown stands still until frame 360.
  Run(303, 360);
  EXPECT_EQ(Side().m_Kind3[0].m_byCooldown, kSidePostReopenCooldown);
  Run(360, 361);
  EXPECT_EQ(Side().m_Kind3[0].m_byCooldown, kSidePostReopenCooldown - 1) << "one less a second";
}

TEST_F(SideAiStageTest, FirstWorkOnADestroyedPartAddsAThousandProgressOnce) {
  Start();
  // Both values at zero make the part destroyed. Since the post is not engaged yet, zero progress
  // does not drop its worker here, unlike later in this test.
  Part(43).nPercent = 0;
  Part(43).fHitPoints = 0.0f;
  Work(Side().m_Kind3[0].m_Worker, 1);
  Run(60, 61);
  EXPECT_EQ(Part(43).nPercent, 3);
  EXPECT_EQ(Part(43).fHitPoints, 1000.0f);
  // Includes work frame 120, which takes completion from 3 to 6.
  Run(61, 121);
  EXPECT_EQ(Part(43).nPercent, 6);
  EXPECT_EQ(Part(43).fHitPoints, 1000.0f) << "later seconds add nothing to the progress";
  // Once the progress is spent the engaged post opens again, its workers dropped.
  Part(43).fHitPoints = 0.0f;
  Run(121, 122);
  EXPECT_EQ(Side().m_Kind3[0].m_byFlags & (kSidePostClosed | kSidePostEngaged), 0);
  EXPECT_FALSE(HasWorker(Side().m_Kind3[0].m_Worker));
  EXPECT_EQ(Side().m_Kind3[0].m_byCooldown, kSidePostReopenCooldown);
}

TEST_F(SideAiStageTest, APostWithoutItsPartStartsNothing) {
  // Kind-3 target 1 names part 44, which the siege object lacks.
  Plan().m_Group3[1] = Plan().m_Group3[0];
  ActivateSideAi(&Side(), 0);
  Start();
  S_SIDE_AI_SLOT& slot = Side().m_Kind3[1];
  Work(slot.m_Worker, 1);
  // Passes work frames 60 and 120 with a worker seated, so only the missing part can explain the
  // lack of work.
  Run(1, 122);
  EXPECT_EQ(slot.m_byFlags, kSidePostActive) << "open, never engaged";
  EXPECT_TRUE(HasWorker(slot.m_Worker));
  S_SLOT_WORK work;
  EXPECT_FALSE(MeasureSlotWork(slot, Step(1), &work));
}

TEST_F(SideAiStageTest, AWatchedPostIsClosedWhileItsDefenderStandsAndReopensWhenItFalls) {
  // Role troop 1 is the troop the kind-1 post watches. Its member 0 is the defender unit placed in
  // SetUp.
  Plan().m_nTroop[1] = static_cast<int32_t>(kDefenderTroop);
  Part(2).nPercent = 60;
  Start();
  Run(1, 2);
  EXPECT_NE(Side().m_Kind1.m_byFlags & kSidePostClosed, 0) << "member 0 of role troop 1 is in play";
  // Status bit 2 takes the unit out of play, so the next frame reopens the post and lowers its
  // part: 60 - 100 is -40, held at 0.
  m_pState->m_Unit[kDefenderUnit].m_byFlags = 0x4;
  Run(2, 3);
  EXPECT_EQ(Side().m_Kind1.m_byFlags & kSidePostClosed, 0);
  EXPECT_EQ(Side().m_Kind1.m_byCooldown, kSidePostReopenCooldown);
  EXPECT_EQ(Part(2).nPercent, 0) << "lowered by 100, held at 0";
  m_pState->m_Unit[kDefenderUnit].m_byFlags = 0x2;
  Run(3, 4);
  EXPECT_NE(Side().m_Kind1.m_byFlags & kSidePostClosed, 0) << "status bit 1 alone leaves the unit in play";
}

// A missing member read as 0 would name unit 0, which stands in play, and would wrongly close the
// post.
TEST_F(SideAiStageTest, AWatchedMemberPastTheTroopsCountIsNoneNotUnitZero) {
  // Unit 0 stands in play, but role troop 1 has no members: its member 0 is none.
  PlaceTroop(3, 1, 1, kTargetX, kTargetZ);
  m_pState->m_Unit[0].m_byFlags = 0;
  Plan().m_nTroop[1] = 3;
  Start();
  Run(1, 2);
  EXPECT_EQ(Side().m_Kind1.m_byFlags & kSidePostClosed, 0);
}

TEST_F(SideAiStageTest, AKind2PostWithoutRoleTroopIsWorkedUntilItsProgressIsSpent) {
  Part(3).nPercent = 0;
  Part(3).fHitPoints = 0.0f;
  Start();
  Work(Side().m_Kind2[0].m_Worker, 2);
  Run(60, 61);
  EXPECT_EQ(Part(3).nPercent, 1) << "one worker, one a second";
  EXPECT_EQ(Part(3).fHitPoints, 1000.0f);
  // 0.4 rounds to 0, so the progress counts as spent although the stored value is still above
  // zero.
  Part(3).fHitPoints = 0.4f;  // read rounded, as the plan reads its parts
  Run(61, 62);
  EXPECT_EQ(Side().m_Kind2[0].m_byFlags & (kSidePostClosed | kSidePostEngaged), 0);
  EXPECT_FALSE(HasWorker(Side().m_Kind2[0].m_Worker));
}

TEST_F(SideAiStageTest, AKind5PostFiresOnlyWhenItsCountdownRunsOut) {
  Start();
  S_SIDE_AI_ASSIGNMENT& post = Side().m_Assignment[0];
  Work(post.m_Worker, 3);
  Part(23).fHitPoints = 0.0f;
  Part(23).nPercent = 40;
  // Both kind-5 parts start with an open request, so the end of the test can tell a reset of part
  // 23 from a reset of both.
  Part(23).dwRequest = kStageRequestBeOpen;
  Part(24).dwRequest = kStageRequestBeOpen;
  Run(1, 400);
  EXPECT_EQ(post.m_byFlags, kSidePostActive) << "an idle countdown never fires";
  EXPECT_TRUE(HasWorker(post.m_Worker)) << "a crew member keeps its place";

  // The countdown runs by frames, not seconds: frame 400 takes 1 to 0 without firing, and frame
  // 401 finds 0 and fires.
  post.m_byFireCountdown = 1;
  Run(400, 401);
  EXPECT_EQ(post.m_byFireCountdown, 0);
  EXPECT_EQ(post.m_byFlags, kSidePostActive);
  Run(401, 402);
  EXPECT_EQ(post.m_byFlags, kSidePostActive | kSidePostClosed) << "0 fires in the same frame";
  EXPECT_EQ(post.m_byFireCountdown, kKind5FireIdle);
  EXPECT_FALSE(HasWorker(post.m_Worker));
  EXPECT_EQ(Part(23).fHitPoints, 5000.0f) << "the part restored";
  EXPECT_EQ(Part(23).nPercent, 0);
  EXPECT_EQ(Part(23).dwRequest, kStageRequestClosed);
  EXPECT_EQ(Part(24).dwRequest, kStageRequestBeOpen) << "the other kind-5 part untouched";
}

TEST_F(SideAiStageTest, AFiredKind5PostRenewsItsOffersEveryTwoSecondsAndReopensWhenSpent) {
  Start();
  S_SIDE_AI_ASSIGNMENT& post = Side().m_Assignment[0];
  // Fires directly, without the countdown, to put the post in its closed state.
  FireKind5Assignment(&post);
  // 250 behind the target (facing 0) lies at z 49750.
  S_OFFICER_AI& crew = World().m_OfficerAi[5];
  crew.m_dwFlags = kOfficerAiActive;
  crew.m_nAction = 127;
  crew.m_vPos[0] = kTargetX;
  // The distance is measured from z 49750. This officer stands at 50249, 499 away and counted; the
  // other stands at 49249, 501 away and ignored.
  crew.m_vPos[2] = kTargetZ - 250.0f + 499.0f;
  S_OFFICER_AI& far = World().m_OfficerAi[6];
  far = crew;
  far.m_nAction = 128;
  far.m_vPos[2] = kTargetZ - 250.0f - 501.0f;
  // Passes frame 60 without any offer, which shows that the interval is 120 frames.
  Run(1, 120);
  EXPECT_EQ(post.m_nFirstPlaces, 0);
  EXPECT_EQ(post.m_nSecondNumber, -1);
  Run(120, 121);
  EXPECT_EQ(post.m_bySeenAction127, 1);
  EXPECT_EQ(post.m_bySeenAction128, 0) << "501 away is not counted";
  EXPECT_EQ(post.m_nFirstPlaces, 5);
  EXPECT_EQ(post.m_nFirstNumber, 0);
  EXPECT_EQ(post.m_nSecondPlaces, 1);
  EXPECT_EQ(post.m_nSecondNumber, 10);

  Part(23).fHitPoints = 0.0f;
  Run(121, 122);
  EXPECT_EQ(post.m_byFlags, kSidePostActive) << "reopened once the progress is spent";
  EXPECT_EQ(post.m_byCooldown, kSidePostReopenCooldown);
}

// Calls the manager directly. Clearing the request keeps the completion at 40, whereas firing a
// kind-5 post also sets it to 0.
TEST_F(SideAiStageTest, ClearPartActionZeroesOnlyThatPart) {
  for (uint32_t p : {23u, 24u}) Part(p).dwRequest = kStageRequestBeOpen;
  Part(23).nPercent = 40;
  EXPECT_TRUE(m_pSiege->ClearPartAction(kSiegeObject, 23));
  EXPECT_EQ(Part(23).dwRequest, kStageRequestClosed);
  EXPECT_EQ(Part(23).nPercent, 40);
  EXPECT_EQ(Part(24).dwRequest, kStageRequestBeOpen);
  EXPECT_FALSE(m_pSiege->ClearPartAction(kSiegeObject, 25)) << "no such part";
  EXPECT_FALSE(m_pSiege->ClearPartAction(kSiegeObject + 1, 23)) << "no such object";
}

TEST_F(SideAiStageTest, AtMostFourAttackersGetRolesAndEveryDefenderRoleOne) {
  // Setting m_bySidePlan to 0 ties these units to plan 0. Unit 120 is left without that and must
  // stay without a role.
  for (uint32_t u = 100; u < 108; ++u) PlaceUnit(u, 0, 1, 0.0f, 0.0f).m_bySidePlan = 0;
  PlaceTroop(2, 1, 1, 0.0f, 0.0f);
  for (uint32_t u = 110; u < 114; ++u) PlaceUnit(u, 2, 1, 0.0f, 0.0f).m_bySidePlan = 0;
  PlaceUnit(120, 2, 1, 0.0f, 0.0f);  // of no plan
  // A fixed seed makes the random role draws the same on every run.
  SetRandomSeed(67);
  for (uint32_t f = 1; f < 60; ++f) AssignSideRoles(&Side(), Step(f));
  EXPECT_EQ(World().m_UnitAi[100].m_byPlanRole, kUnitNoPlanRole) << "only once a second";
  // Runs frames 60 to 180000 in steps of 60, enough rounds for the random draws to hand out all
  // four attacker roles.
  for (uint32_t s = 1; s <= 3000; ++s) AssignSideRoles(&Side(), Step(s * 60));
  uint32_t dwAttackerRoles = 0;
  for (uint32_t u = 100; u < 108; ++u) {
    const uint8_t byRole = World().m_UnitAi[u].m_byPlanRole;
    if (byRole == kUnitNoPlanRole) continue;
    ++dwAttackerRoles;
    EXPECT_TRUE(byRole == 0 || byRole == 2 || byRole == 4 || byRole == 5) << u << " " << int{byRole};
  }
  EXPECT_EQ(dwAttackerRoles, 4u);
  // The counter covers attackers only; the four defenders with role 1 are not in it.
  EXPECT_EQ(Side().m_byRolesHandedOut, 4);
  for (uint32_t u = 110; u < 114; ++u) EXPECT_EQ(World().m_UnitAi[u].m_byPlanRole, 1) << u;
  EXPECT_EQ(World().m_UnitAi[120].m_byPlanRole, kUnitNoPlanRole);
}

TEST_F(SideAiStageTest, DefendersLeavingTheRectangleDropTheWorkersOnce) {
  // Seats workers at one post of each kind under test. No post update runs in this test, so only
  // CheckDefenderPresence can remove them.
  auto fill = [this] {
    Work(Side().m_Kind1.m_Worker, 1);
    Work(Side().m_Kind2[0].m_Worker, 1);
    Work(Side().m_Kind3[0].m_Worker, 1);
    Work(Side().m_Assignment[0].m_Worker, 3);
  };
  fill();
  CheckDefenderPresence(&Side(), Step(60));
  EXPECT_EQ(Side().m_byFlags & kSideAiDefendersAbsent, 0);
  EXPECT_TRUE(HasWorker(Side().m_Kind3[0].m_Worker));

  S_TROOP& defender = m_pState->m_Troop[kDefenderTroop];
  defender.m_vPos[0] = 1000.0f;
  CheckDefenderPresence(&Side(), Step(61));
  EXPECT_EQ(Side().m_byFlags & kSideAiDefendersAbsent, 0) << "once a second";
  CheckDefenderPresence(&Side(), Step(120));
  EXPECT_NE(Side().m_byFlags & kSideAiDefendersAbsent, 0);
  EXPECT_FALSE(HasWorker(Side().m_Kind1.m_Worker));
  EXPECT_FALSE(HasWorker(Side().m_Kind2[0].m_Worker));
  EXPECT_FALSE(HasWorker(Side().m_Kind3[0].m_Worker));
  EXPECT_TRUE(HasWorker(Side().m_Assignment[0].m_Worker)) << "kind-5 crews stay";
  EXPECT_EQ(Side().m_Kind3[0].m_byFlags, kSidePostActive) << "the posts' flags stay";

  // The absent flag is already set, so the refilled places survive frame 180. The workers are
  // dropped only on the change from present to absent.
  fill();
  CheckDefenderPresence(&Side(), Step(180));
  EXPECT_TRUE(HasWorker(Side().m_Kind3[0].m_Worker)) << "not cleared again while they stay away";
  // Coming back clears the flag, which arms the check again for the next departure.
  defender.m_vPos[0] = kTargetX;
  CheckDefenderPresence(&Side(), Step(240));
  EXPECT_EQ(Side().m_byFlags & kSideAiDefendersAbsent, 0);
  EXPECT_TRUE(HasWorker(Side().m_Kind3[0].m_Worker));
  defender.m_wFlags = 0x1;  // out of play counts as gone
  CheckDefenderPresence(&Side(), Step(300));
  EXPECT_FALSE(HasWorker(Side().m_Kind3[0].m_Worker));
}

TEST_F(SideAiStageTest, WatchedMembersComeFromRoleTroopFiveWhenAPlayerDefends) {
  // Role troop 5: the attackers' troop 0 with members 12, 30, 31 (31 out of play).
  PlaceUnit(30, 0, 1, 0.0f, 0.0f);
  PlaceUnit(31, 0, 1, 0.0f, 0.0f);
  // Bit 1 counts as out of play here, though the kind-1 post's own watch treats a unit with only
  // this bit as still in play.
  m_pState->m_Unit[31].m_byFlags = 0x2;
  Plan().m_nTroop[5] = 0;
  Plan().m_nState = S_SIDE_PLAN::kStateInRect;
  // m_nValue[0] is the kind-1 target's position and m_nValue[3 + t] that of kind-2 target t, so
  // index 4 is target 1 and index 5 target 2.
  Plan().m_nValue[4] = 0;  // kind-2 target 1 watches position 0
  Plan().m_nValue[5] = 2;  // out of play: dropped
  // The player is put on side 1, the defenders' side, which this choice of watched members
  // requires.
  GetPlayerInfo().m_Player[0].m_nSide = 1;
  UpdateWatchedMembers(&Side(), Step(1799));
  EXPECT_EQ(Plan().m_nValue[5], 2) << "every 1800 frames";
  // Position 2 is out of play, leaving 0 and 1. The kind-1 target takes 0 away from kind-2 target
  // 1, and 1 goes to kind-2 target 0.
  UpdateWatchedMembers(&Side(), Step(1800));
  EXPECT_EQ(Plan().m_nValue[0], 0) << "the first free position goes to the kind-1 target";
  EXPECT_EQ(Plan().m_nValue[4], kNoWatchedMember) << "and leaves the kind-2 number that held it";
  EXPECT_EQ(Plan().m_nValue[5], kNoWatchedMember);
  EXPECT_EQ(Plan().m_nValue[3], 1) << "position 1 to the only active kind-2 post";
  for (uint32_t i : {1u, 2u, 6u}) EXPECT_EQ(Plan().m_nValue[i], kNoWatchedMember) << i;
}

// Needs no fixture, as it compares only the addresses of posts inside one side record.
TEST(SideAiSlotTest, HandlesNameTheirPost) {
  S_SIDE_AI side;
  struct Case {
    int32_t handle;
    // An untyped pointer, because kind-5 posts are of another type than the rest.
    const void* want;
  };
  const Case cases[] = {
      {MakeSidePostHandle(2, 0, 3), &side.m_Kind0[3]},
      {MakeSidePostHandle(0, 1, 0), &side.m_Kind1},
      {MakeSidePostHandle(1, 2, 1), &side.m_Kind2[1]},
      {MakeSidePostHandle(0, 3, 9), &side.m_Kind3[9]},
      {MakeSidePostHandle(0, 4, 7), &side.m_Kind4},
      {MakeSidePostHandle(0, 5, 19), &side.m_Assignment[19]},
      {MakeSidePostHandle(0, 6, 2), &side.m_Kind4},  // a kind above 5
      {MakeSidePostHandle(0, 0, 4), nullptr},
      {MakeSidePostHandle(0, 1, 1), nullptr},
      {MakeSidePostHandle(0, 3, 10), nullptr},
      {MakeSidePostHandle(0, 5, 20), nullptr},
      {-1, nullptr},
  };
  // The side number in a handle does not pick the record: handles made for sides 0, 1 and 2 all
  // resolve within the side passed in. Kind 4 has a single post, so its index is ignored.
  for (const Case& c : cases) {
    const S_SIDE_POST post = GetSideAiSlotByHandle(&side, c.handle);
    // A found post fills one of the two pointers, by its kind. For a bad handle both are null,
    // which matches the nullptr cases.
    const void* got = post.pSlot != nullptr ? static_cast<const void*>(post.pSlot) : post.pAssignment;
    EXPECT_EQ(got, c.want) << c.handle;
  }
  // The side sits above bit 16, the kind in the next byte and the index in the lowest: 131072 +
  // 1280 + 3 = 132355.
  EXPECT_EQ(MakeSidePostHandle(2, 5, 3), 2 * 65536 + 5 * 256 + 3);
  // Lookup by kind is stricter than lookup by handle, where a kind above 5 falls back to the
  // kind-4 post.
  EXPECT_FALSE(GetSideAiSlot(&side, 6, 0)) << "no kind 6 by kind";
  EXPECT_EQ(GetSideAiSlot(&side, 5, 4).pAssignment, &side.m_Assignment[4]);
}

}  // namespace
