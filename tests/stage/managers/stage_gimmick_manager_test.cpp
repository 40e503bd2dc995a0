// The gimmick manager: counts and blocks by stage, registration by number, role and
// group (and what it refuses), the frame order, the accessors, the attack line and
// the command table; the switch kinds and the water level.
#include "stage/managers/stage_gimmick_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "battle/core/game_mode_state.h"
#include "stage/collision/cell_maps.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_surface.h"
#include "tests/stage/managers/gimmick_fixture.h"
#include "tools/stage/placement_writer.h"

namespace {

using namespace gimmick_test;

using StageGimmickManagerTest = GimmickStageTest;

// Counts have two sources, the placed objects and the stage number. No marker or group switch
// object is placed here, so the eight markers and the one group switch exist because the stage is
// 13.
TEST_F(StageGimmickManagerTest, CountsComeFromThePlacedObjectsAndTheStage) {
  Place(kTypeGateMain, 0x40, 0);
  Place(kTypeGateMain, 0x40, 1);
  Place(kTypeTurret, 0x49, 0);
  Place(kTypeCartBody, 0x4a, 0);
  Place(kTypeCartBody, 0x4b, 0);
  Place(kTypeCartBody, 0x4b, 1);
  Place(kTypeHazardSurface, -1, -1);
  Place(kTypeBreakable, 0x42, 0);
  Place(kTypeMover, 0x47, 0);
  Place(kTypePlain, 0x47, 1);  // not kind 20: no mover
  Place(kTypePlain, 0x48, 0);
  Place(kTypeVariant1, 0x4d, 3);
  Place(kTypeShipAttached, 0x46, 0);
  Place(kTypeVesselAttached, 0x45, 0);
  CStageGimmickManager* m = BuildStage(13);
  // Selector s answers for group 0x40 + s. Selector 11 is group 0x4b, where two cart bodies are
  // placed, so it gives 2; selector 7 is group 0x47, where one of the two objects is of kind 20,
  // so it gives 1. Selector 6 gives 4 from a single attached object, because a stage with ships
  // gets the whole set of four ship records.
  const uint32_t aExpected[14] = {2, 8, 1, 0, 1, 1, 4, 1, 1, 1, 1, 2, 1, 1};
  for (uint32_t s = 0; s < 14; ++s) EXPECT_EQ(m->GetValue(s), aExpected[s]) << "selector " << s;
  EXPECT_EQ(m->GetValue(14), 0u);
  EXPECT_EQ(m->GetValue(0xffffffffu), 0u);
  EXPECT_EQ(m->m_nBaseSwitchCount, 2u);
  EXPECT_EQ(m->m_nStage, 13u);
  EXPECT_NE(m->m_pShips, nullptr);
  EXPECT_NE(m->m_pVessel, nullptr);
  EXPECT_EQ(m->m_pVolley, nullptr);
}

// The same manager is allocated again for each case, so a case also checks that the one before it
// left nothing behind: stage 16 makes a volley block and stage 3, right after it, must have none,
// while stage 12 must drop the three base switches of stage 7.
TEST_F(StageGimmickManagerTest, EachStageAddsItsOwnRecords) {
  struct Case {
    int32_t nStage;
    uint32_t nMarkers, nGroupSwitches, nBaseSwitches;
    uint8_t bWater;
    float fShift;
    bool bVolley;
  } const aCases[] = {
      {0, 2, 0, 0, 0, 0.0f, false},   {2, 0, 0, 0, 1, 400.0f, false}, {4, 0, 0, 1, 0, 0.0f, false},
      {5, 0, 1, 0, 0, 0.0f, false},   {7, 0, 3, 3, 0, 0.0f, false},   {12, 0, 0, 0, 1, 500.0f, false},
      {13, 8, 1, 2, 0, 0.0f, false},  {16, 0, 0, 0, 0, 0.0f, true},   {3, 0, 0, 0, 0, 0.0f, false},
  };
  CStageGimmickManager* m = BuildStage(0);
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.nStage);
    ASSERT_TRUE(m->Allocate(static_cast<uint32_t>(c.nStage), CStageActionManager::Get()->GetCounts()));
    EXPECT_EQ(m->GetValue(1), c.nMarkers);
    EXPECT_EQ(m->GetValue(4), c.nGroupSwitches);
    EXPECT_EQ(m->m_nBaseSwitchCount, c.nBaseSwitches);
    EXPECT_EQ(m->m_bWaterLevel, c.bWater);
    EXPECT_EQ(m->GetValue(3), c.bWater);
    EXPECT_EQ(m->m_fWaterShift, c.fShift);
    EXPECT_EQ(m->m_pVolley != nullptr, c.bVolley);
    EXPECT_EQ(m->m_nStage, static_cast<uint32_t>(c.nStage));
    for (uint32_t i = 0; i < c.nMarkers; ++i) EXPECT_EQ(m->m_pMarkers[i].m_nIndex, i);
  }
}

// Records are counted from the placed objects and then filled by the object's number, so the two
// can disagree. A number outside the count is dropped while the slot it paid for stays null, and
// code that walks the records has to expect a null object.
TEST_F(StageGimmickManagerTest, RecordsAreFilledAtTheirNumbersAndDataOutsideTheRoomIsRefused) {
  S_COLL_PIECE* pBreak1 = Place(kTypeBreakable, 0x42, 1);
  S_COLL_PIECE* pBreak0 = Place(kTypeBreakable, 0x42, 0);
  Place(kTypeBreakable, 0x42, 2);  // only two destructible objects: numbers 0 and 1
  S_COLL_PIECE* pMover = Place(kTypeMover, 0x47, 0);
  S_COLL_PIECE* pAppear = Place(kTypePlain, 0x48, 0);
  Place(kTypePlain, 0x48, 7);       // past the one appearing object
  Place(kTypeMover, 0x47, -1);      // a negative number is far out of range
  // Variants are not filled by number: with two records number 9 would be out of range, yet it is
  // accepted, because a variant takes the next free record.
  S_COLL_PIECE* pVariantB = Place(kTypeVariant2, 0x4d, 9);
  S_COLL_PIECE* pVariantA = Place(kTypeVariant1, 0x4d, 1);
  S_COLL_PIECE* pGuardian = Place(kTypeGuardian, -1, -1);
  Place(kTypeVolleyLauncher, -1, -1);  // stage 13 has no volley block
  Place(kTypeHazardMover, -1, -1);     // nor a hazard for the moving part
  Place(kTypePlain, 0x41, 8);          // eight marked movers: 0 to 7
  CStageGimmickManager* m = BuildStage(13);
  ASSERT_EQ(m->m_nBreakableCount, 3u);
  EXPECT_EQ(m->m_pBreakables[0].m_pObject, pBreak0);
  EXPECT_EQ(m->m_pBreakables[1].m_pObject, pBreak1);
  EXPECT_EQ(m->m_nMoverCount, 2u) << "both group-0x47 objects of kind 20 are counted";
  EXPECT_EQ(m->m_pMovers[0].m_pObject, pMover);
  EXPECT_EQ(m->m_pMovers[1].m_pObject, nullptr);
  EXPECT_EQ(m->m_nAppearCount, 2u);
  EXPECT_EQ(m->m_pAppear[0].m_pObject, pAppear);
  EXPECT_EQ(m->m_pAppear[1].m_pObject, nullptr);
  ASSERT_EQ(m->m_nVariantUsed, 2u);
  EXPECT_EQ(m->m_pVariants[0].m_pObject, pVariantB) << "registration order, whatever the numbers";
  EXPECT_EQ(m->m_pVariants[1].m_pObject, pVariantA);
  EXPECT_EQ(m->m_pGuardian, pGuardian);
  EXPECT_EQ(m->m_pVolley, nullptr);
  // The moving part alone does not create a hazard; the tests that have one place a hazard
  // surface.
  EXPECT_EQ(m->m_pHazard, nullptr);
}

// The getters take a kind and an index and read one record, while the setters take the kind alone
// and write all its records. The values live in the object's group state, not in the manager's
// record, so the checks go through pGroup.
TEST_F(StageGimmickManagerTest, LifeAndSideFamilyReadsOneRecordAndWritesTheWholeKind) {
  S_COLL_PIECE* pBreak = Place(kTypeBreakable, 0x42, 0);
  Place(kTypeBreakable, 0x42, 1);
  S_COLL_PIECE* pMover = Place(kTypeMover, 0x47, 0);
  S_COLL_PIECE* pGuardian = Place(kTypeGuardian, -1, -1);
  S_COLL_PIECE* pLauncher = Place(kTypeVolleyLauncher, -1, -1);
  Place(kTypeHazardSurface, -1, -1);
  CStageGimmickManager* m = BuildStage(16);
  pBreak->pGroup->fHitPoints = 40.0f;
  pGuardian->pGroup->dwSide = 2;

  float f = 0.0f;
  int32_t n = 0;
  EXPECT_TRUE(m->GetGimmickLife(0x42, 0, &f));
  EXPECT_EQ(f, 40.0f);
  EXPECT_TRUE(m->GetGimmickMaxLife(0x47, 0, &f));
  EXPECT_EQ(f, 100.0f);
  EXPECT_TRUE(m->GetGimmickSide(0x4c, 7, &n)) << "the guardian, whatever the index";
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(m->GetGimmickLife(0x42, 2, &f)) << "past the records";
  EXPECT_FALSE(m->GetGimmickLife(0x40, 0, &f)) << "no gates";
  EXPECT_FALSE(m->GetGimmickLife(0x49, 0, &f)) << "turrets have a side only";
  EXPECT_FALSE(m->GetGimmickSide(0x41, 0, &n)) << "not in the family";

  EXPECT_TRUE(m->SetGimmickLife(0x42, 7.0f));
  EXPECT_TRUE(m->SetGimmickMaxLife(0x42, 9.0f));
  // This setter takes a float and stores its bit pattern in an unsigned word, so the check below
  // compares bits; a numeric conversion would leave 1 there instead.
  EXPECT_TRUE(m->SetGimmickWord5(0x47, 1.0f));
  EXPECT_TRUE(m->SetGimmickSide(0x4c, 1));
  // Getter and setter differ on an empty kind: reading gate 0 fails for want of a record, while
  // writing the gates succeeds with nothing to write. A false from the setters below means that
  // the kind is outside the family.
  EXPECT_TRUE(m->SetGimmickSide(0x40, 1)) << "a listed kind without records";
  EXPECT_FALSE(m->SetGimmickLife(0x43, 1.0f));
  EXPECT_FALSE(m->SetGimmickSide(0x4d, 1));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(m->m_pBreakables[i].m_pObject->pGroup->fHitPoints, 7.0f);
    EXPECT_EQ(m->m_pBreakables[i].m_pObject->pGroup->fMaxHitPoints, 9.0f);
  }
  EXPECT_EQ(pMover->pGroup->dwThird, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(pGuardian->pGroup->dwSide, 1u);
  EXPECT_EQ(pLauncher->pGroup->dwSide, 1u) << "the volley launchers take the hazard's side";
}

// The search goes by kind and not by distance. The first line runs along x from -100 to 2000 and
// meets the cart at 0 long before the trigger at 1000, yet the trigger is the answer. Ended at 100
// the line misses the trigger and the cart is found.
TEST_F(StageGimmickManagerTest, AttackLineFindsShipTriggersThenStandingCartBodies) {
  S_COLL_PIECE* pTrigger = Place(kTypeShipTrigger, -1, -1, {1000.0f, 0.0f, 0.0f, 1.0f});
  S_COLL_PIECE* pCart = Place(kTypeCartBody, 0x4b, 0, {0.0f, 0.0f, 0.0f, 1.0f});
  Place(kTypeShipAttached, 0x46, 0);
  CStageGimmickManager* m = BuildStage(3);
  ASSERT_EQ(m->m_nShipCount, 4u);
  ASSERT_EQ(m->m_anCartCount[1], 1u);
  // Records filled by hand: the kinds' own registration is tested with the kinds.
  m->m_pShips[2].m_pTrigger = pTrigger;
  m->m_apCarts[1][0].m_pBody = pCart;

  S_COLL_PIECE* pHit = nullptr;
  EXPECT_TRUE(m->TestAttackLine({-100.0f, 0.0f, 0.0f, 1.0f}, {2000.0f, 0.0f, 0.0f, 1.0f}, &pHit));
  EXPECT_EQ(pHit, pTrigger) << "ships before carts";
  EXPECT_TRUE(m->TestAttackLine({-100.0f, 0.0f, 0.0f, 1.0f}, {100.0f, 0.0f, 0.0f, 1.0f}, &pHit));
  EXPECT_EQ(pHit, pCart);
  // This line crosses the cart at height 55. With 50 added to the top of the box, a body just 5
  // high is already reached at this height.
  EXPECT_TRUE(m->TestAttackLine({0.0f, 55.0f, -100.0f, 1.0f}, {0.0f, 55.0f, 100.0f, 1.0f}, &pHit))
      << "the box's top is raised by 50";
  pCart->dwKind = kStageKindRemoved;
  pHit = nullptr;
  EXPECT_FALSE(m->TestAttackLine({-100.0f, 0.0f, 0.0f, 1.0f}, {100.0f, 0.0f, 0.0f, 1.0f}, &pHit));
  EXPECT_EQ(pHit, nullptr);
}

// Command numbers fall into two ranges, 0 to 0x13 for the bases and 0x40 to 0x4d for the gimmick
// kinds. 0x14 and 0x3f are the edges of the gap between them, and 0x4e is the first number past
// the end.
TEST_F(StageGimmickManagerTest, CommandsOutsideTheTableAndKindsWithoutRecords) {
  CStageGimmickManager* m = BuildStage(3);
  for (uint32_t nCommand : {0x14u, 0x3fu, 0x4eu, 0xffu}) {
    EXPECT_FALSE(m->RunCommand(nCommand, 0, 0)) << nCommand;
    EXPECT_FALSE(m->TestCommand(nCommand, 0, 0)) << nCommand;
  }
  for (uint32_t nKind = 0x40; nKind <= 0x4c; ++nKind) {
    EXPECT_FALSE(m->TestCommand(nKind, 0, 0)) << nKind;
    EXPECT_FALSE(m->TestCommand(nKind, 0, 1)) << nKind;
  }
  EXPECT_TRUE(m->RunCommand(0x4d, 0, 1)) << "the variant run always answers true";
  EXPECT_TRUE(m->TestCommand(0x4d, 0, 1)) << "no selector: true";
  // Condition and command disagree when the stage has no base switches, so a true from the
  // condition does not mean that the switch exists.
  EXPECT_TRUE(m->TestCommand(3, 0, 0)) << "a base switch has no condition";
  EXPECT_FALSE(m->RunCommand(3, 0, 0)) << "no base switches on this stage";
  EXPECT_EQ(m->GetShipAttachedCount(0), 0u);
  EXPECT_EQ(m->GetVesselAttachedCount(), 0u);
}

// Release drops the blocks but leaves the counts, so after it a count above zero no longer proves
// that a record is there. Code that loops over a count has to test the block pointer as well.
TEST_F(StageGimmickManagerTest, ReleaseFreesEveryBlockAndKeepsTheCounts) {
  Place(kTypeGateMain, 0x40, 0);
  Place(kTypeShipAttached, 0x46, 0);
  Place(kTypeVesselAttached, 0x45, 0);
  Place(kTypeTurret, 0x49, 0);
  Place(kTypeCartBody, 0x4a, 0);
  Place(kTypeCartBody, 0x4b, 0);
  Place(kTypeHazardSurface, -1, -1);
  Place(kTypeBreakable, 0x42, 0);
  Place(kTypeMover, 0x47, 0);
  Place(kTypePlain, 0x48, 0);
  Place(kTypeVariant1, 0x4d, 0);
  CStageGimmickManager* m = BuildStage(13);
  m->Update();
  uint32_t aBefore[14];
  for (uint32_t s = 0; s < 14; ++s) aBefore[s] = m->GetValue(s);
  m->Release();
  for (uint32_t s = 0; s < 14; ++s) EXPECT_EQ(m->GetValue(s), aBefore[s]) << s;
  EXPECT_EQ(m->m_pGates, nullptr);
  EXPECT_EQ(m->m_pShips, nullptr);
  EXPECT_EQ(m->m_pVessel, nullptr);
  EXPECT_EQ(m->m_pTurrets, nullptr);
  EXPECT_EQ(m->m_apCarts[0], nullptr);
  EXPECT_EQ(m->m_apCarts[1], nullptr);
  EXPECT_EQ(m->m_pHazard, nullptr);
  EXPECT_EQ(m->m_pMarkers, nullptr);
  EXPECT_EQ(m->m_pGroupSwitches, nullptr);
  EXPECT_EQ(m->m_pBaseSwitches, nullptr);
  EXPECT_EQ(m->m_pVariants, nullptr);
  // Counts without blocks: nothing reads a freed block.
  EXPECT_TRUE(m->Update());
  // The loop stops at 0x4c because the variant command answers true even when it has no records.
  for (uint32_t nCommand = 0x40; nCommand <= 0x4c; ++nCommand) {
    EXPECT_FALSE(m->RunCommand(nCommand, 0, 0)) << nCommand;
    EXPECT_FALSE(m->TestCommand(nCommand, 0, 0)) << nCommand;
  }
  float f = 0.0f;
  EXPECT_FALSE(m->GetGimmickLife(0x42, 0, &f));
  EXPECT_FALSE(m->TestAttackLine({0, 0, 0, 1}, {1, 0, 0, 1}, nullptr));
}

// An attached object's number picks its ship, here ship 1. A ship's list holds eight objects and
// the vessel's six, so the ninth and the seventh are turned away and the counts stay at the limit.
TEST_F(StageGimmickManagerTest, FullAttachedListsRefuseFurtherObjects) {
  for (int i = 0; i < 9; ++i) Place(kTypeShipAttached, 0x46, 1);
  for (int i = 0; i < 7; ++i) Place(kTypeVesselAttached, 0x45, 0);
  CStageGimmickManager* m = BuildStage(3);
  EXPECT_EQ(m->GetShipAttachedCount(1), 8u);
  EXPECT_EQ(m->GetShipAttachedCount(0), 0u);
  EXPECT_EQ(m->GetShipAttachedCount(4), 0u);
  EXPECT_EQ(m->GetVesselAttachedCount(), 6u);
}

// The vessel has its record with or without ships, but its frame step needs them. With ships the
// first frame takes it from state 0 to 1, where it waits and a command may set it off; without
// them it stays in 0 and refuses.
TEST_F(StageGimmickManagerTest, VesselStepsOnlyOnAStageWithShips) {
  for (bool bShips : {false, true}) {
    SCOPED_TRACE(bShips);
    // The framework sets the fixture up once per test, so the second pass has to rebuild it by
    // hand, or the objects of the first pass would still be placed.
    TearDown();
    SetUp();
    Place(kTypeVesselHull, 0x45, 0, {58000.0f, 2600.0f, 30500.0f, 1.0f});
    Place(kTypeVesselAttached, 0x45, 0, {58000.0f, 2600.0f, 30500.0f, 1.0f});
    if (bShips) Place(kTypeShipAttached, 0x46, 0);
    CStageGimmickManager* m = BuildStage(3);
    ASSERT_NE(m->m_pVessel, nullptr);
    m->Update();
    EXPECT_EQ(m->m_pVessel->m_nState, bShips ? 1u : 0u);
    EXPECT_EQ(m->RunCommand(0x45, 0, 0), bShips) << "sets off only from waiting";
    float fRatio = -1.0f;
    // Progress numbers 0 to 3 are the ships and 4 is the vessel. Where there are ships, the
    // command just above has set it off, hence 2.
    EXPECT_EQ(m->GetGimmickProgress(4, &fRatio), bShips ? 2u : 5u);
  }
}

TEST_F(StageGimmickManagerTest, BattleOverStopsTurretsCartsAndHazardEveryFrame) {
  Place(kTypeTurret, 0x49, 0);
  Place(kTypeTurret, 0x49, 1);
  Place(kTypeCartBody, 0x4a, 0);
  Place(kTypeCartBody, 0x4b, 0);
  Place(kTypeHazardSurface, -1, -1);
  Place(kTypeGuardian, -1, -1);
  CStageGimmickManager* m = BuildStage(3);
  m->Update();
  ASSERT_TRUE(m->RunCommand(0x49, 0, 0));
  ASSERT_TRUE(m->RunCommand(0x4a, 0, 0));
  ASSERT_TRUE(m->RunCommand(0x4c, 0, 0));
  EXPECT_TRUE(m->TestCommand(0x4a, 0, 0));
  EXPECT_TRUE(m->TestCommand(0x4c, 0, 0));
  // The flag lives in global game state that outlasts the fixture. It has to be cleared at the end
  // of the test, or it would stop the gimmicks of tests that run later in the same process.
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  for (int f = 0; f < 3; ++f) {
    m->Update();
    EXPECT_TRUE(m->TestCommand(0x49, 0, 1));
    EXPECT_TRUE(m->TestCommand(0x4a, 0, 1));
    EXPECT_TRUE(m->TestCommand(0x4b, 0, 1));
    EXPECT_TRUE(m->TestCommand(0x4c, 0, 1));
    EXPECT_FALSE(m->RunCommand(0x49, 0, 0)) << "turret 0 no longer waits to start";
  }
  GetGameModeState().ClearFlagBits(kGameModeFlagBattleOver);
}

// ---- Switches and water level ----

TEST_F(StageGimmickManagerTest, DestructibleObjectBreaksByCommandOrByLosingItsLife) {
  S_COLL_PIECE* pA = Place(kTypeBreakable, 0x42, 0);
  S_COLL_PIECE* pB = Place(kTypeBreakable, 0x42, 1);
  CStageGimmickManager* m = BuildStage(3);
  EXPECT_FALSE(m->RunCommand(0x42, 0, 0)) << "state 0 until the first frame";
  m->Update();
  // Choice 1 stands for the repair, not for being intact: it is false on an untouched object and,
  // as seen below, true between the repair command and the next frame.
  EXPECT_TRUE(m->TestCommand(0x42, 0, 1) == false);
  EXPECT_TRUE(m->RunCommand(0x42, 0, 0));
  EXPECT_EQ(pA->dwDamageState, 2u);
  EXPECT_TRUE(m->TestCommand(0x42, 0, 0));
  EXPECT_FALSE(m->RunCommand(0x42, 0, 0)) << "already broken";

  // Half a point of life already counts as destroyed, so the limit lies above 0.5 and not at zero.
  // The loss is noticed in the frame step, not when the life changes.
  pB->pGroup->fHitPoints = 0.5f;  // worn down by attacks
  m->Update();
  EXPECT_TRUE(m->TestCommand(0x42, 1, 0)) << "broken without a command";

  EXPECT_TRUE(m->RunCommand(0x42, 1, 1));
  // The repair refills the life at once. Without that the next frame would find 0.5 again and
  // break the object anew.
  EXPECT_EQ(pB->pGroup->fHitPoints, pB->pGroup->fMaxHitPoints);
  EXPECT_TRUE(m->TestCommand(0x42, 1, 1));
  m->Update();
  EXPECT_FALSE(m->TestCommand(0x42, 1, 1)) << "standing again";
  EXPECT_FALSE(m->RunCommand(0x42, 5, 0)) << "no such record";
}

TEST_F(StageGimmickManagerTest, MoverOpensAtOnceOrAfterItsMotion) {
  // Choices come in pairs: 0 opens and 1 closes at once, 2 opens and 3 closes through the motion.
  // One mover is used for the instant pair and the other for the slow pair.
  S_COLL_PIECE* pSnap = Place(kTypeMover, 0x47, 0);
  S_COLL_PIECE* pSlow = Place(kTypeMover, 0x47, 1);
  CStageGimmickManager* m = BuildStage(3);
  CStageActionManager* pActions = CStageActionManager::Get();

  EXPECT_TRUE(m->RunCommand(0x47, 0, 0));
  EXPECT_TRUE(m->TestCommand(0x47, 0, 0)) << "open in the same frame";
  EXPECT_EQ(pSnap->dwMotionState, kStageMotionOpen);
  EXPECT_FALSE(m->RunCommand(0x47, 0, 2)) << "only from closed";

  EXPECT_TRUE(m->RunCommand(0x47, 1, 2));
  EXPECT_FALSE(m->TestCommand(0x47, 1, 2));
  int nFrames = 0;
  // The action manager drives the motion, so its update is the one to run; the gimmick manager has
  // no frame in this test, and the condition finds the motion's end by itself. The limit of 1000
  // keeps a motion that never ends from hanging the test.
  while (!m->TestCommand(0x47, 1, 2) && nFrames < 1000) {
    EXPECT_NE(pSlow->dwMotionState, kStageMotionOpen) << "the record follows the motion's end";
    pActions->Update();
    ++nFrames;
  }
  EXPECT_GT(nFrames, 1);
  EXPECT_EQ(pSlow->dwMotionState, kStageMotionOpen);

  EXPECT_TRUE(m->RunCommand(0x47, 1, 3));
  EXPECT_FALSE(m->TestCommand(0x47, 1, 3));
  for (nFrames = 0; !m->TestCommand(0x47, 1, 3) && nFrames < 1000; ++nFrames) pActions->Update();
  EXPECT_EQ(pSlow->dwMotionState, kStageMotionClosed);
  EXPECT_TRUE(m->RunCommand(0x47, 0, 1));
  EXPECT_TRUE(m->TestCommand(0x47, 0, 1));
  EXPECT_EQ(pSnap->dwMotionState, kStageMotionClosed);

  EXPECT_TRUE(m->RunCommand(0x47, 0, 0));
  m->ResetMovers();
  EXPECT_EQ(m->m_pMovers[0].m_nState, 0u) << "the stage restart clears the movers";
}

TEST_F(StageGimmickManagerTest, AppearingObjectShowsAndHides) {
  S_COLL_PIECE* p = Place(kTypePlain, 0x48, 0);
  // The object is taken out of the world before the stage is built, so it starts as hidden and the
  // first command it accepts is the one that shows it.
  p->dwKind = kStageKindRemoved;
  CStageGimmickManager* m = BuildStage(3);
  EXPECT_FALSE(m->RunCommand(0x48, 0, 1)) << "already hidden";
  EXPECT_TRUE(m->RunCommand(0x48, 0, 0));
  EXPECT_EQ(p->dwKind, kStageKindStanding);
  EXPECT_TRUE(m->TestCommand(0x48, 0, 0));
  EXPECT_TRUE(m->RunCommand(0x48, 0, 1));
  EXPECT_EQ(p->dwKind, kStageKindRemoved);
  EXPECT_TRUE(m->TestCommand(0x48, 0, 1));
}

// A switch runs one way through its states: on requested, on, off requested, and off as state 4. A
// command just places the request; the next frame applies it to all objects placed with the
// switch's number, and until then the condition is false.
TEST_F(StageGimmickManagerTest, GroupSwitchTurnsItsObjectsOnThenOffForGood) {
  S_COLL_PIECE* pA = Place(kTypePlain, 0x44, 1);
  S_COLL_PIECE* pB = Place(kTypePlain, 0x44, 1);
  S_COLL_PIECE* pOther = Place(kTypePlain, 0x44, 2);
  CStageGimmickManager* m = BuildStage(7);
  ASSERT_EQ(m->m_nGroupSwitchCount, 3u);
  EXPECT_FALSE(m->RunCommand(0x44, 1, 1)) << "off only when on";
  EXPECT_TRUE(m->RunCommand(0x44, 1, 0));
  EXPECT_FALSE(m->TestCommand(0x44, 1, 0));
  m->Update();
  EXPECT_EQ(pA->dwEffectSwitch, 1u);
  EXPECT_EQ(pB->dwEffectSwitch, 1u);
  EXPECT_EQ(pOther->dwEffectSwitch, 0u);
  EXPECT_TRUE(m->TestCommand(0x44, 1, 0));
  EXPECT_TRUE(m->RunCommand(0x44, 1, 1));
  m->Update();
  EXPECT_EQ(pA->dwEffectSwitch, 0u);
  EXPECT_TRUE(m->TestCommand(0x44, 1, 1));
  EXPECT_FALSE(m->RunCommand(0x44, 1, 0)) << "a switch in state 4 never turns on";
  m->Update();
  EXPECT_EQ(pA->dwEffectSwitch, 0u);
  EXPECT_FALSE(m->RunCommand(0x44, 3, 0)) << "no such switch";
}

// Objects that share a number are alternatives. The first command for number 2 stores the choice,
// the next frame applies it by removing the other variant's objects, and a later command is
// accepted but changes nothing.
TEST_F(StageGimmickManagerTest, VariantSelectorsTakeOnlyTheFirstChoice) {
  S_COLL_PIECE* pOne = Place(kTypeVariant1, 0x4d, 2);
  S_COLL_PIECE* pTwo = Place(kTypeVariant2, 0x4d, 2);
  S_COLL_PIECE* pElse = Place(kTypeVariant1, 0x4d, 3);
  CStageGimmickManager* m = BuildStage(3);
  EXPECT_TRUE(m->TestCommand(0x4d, 2, 1)) << "nothing chosen yet";
  // Choices count from 0 while the type variants count from 1, so choice 1 keeps the variant 2
  // object and removes the variant 1 object.
  EXPECT_TRUE(m->RunCommand(0x4d, 2, 1));
  EXPECT_FALSE(m->TestCommand(0x4d, 2, 1)) << "chosen, not applied";
  m->Update();
  EXPECT_TRUE(m->TestCommand(0x4d, 2, 1));
  EXPECT_EQ(pOne->dwKind, kStageKindRemoved) << "variant 1 is type variant number 2";
  EXPECT_EQ(pTwo->dwKind, kStageKindStanding);
  EXPECT_EQ(pElse->dwKind, kStageKindStanding) << "another number is left alone";
  EXPECT_TRUE(m->RunCommand(0x4d, 2, 0));
  m->Update();
  EXPECT_EQ(pOne->dwKind, kStageKindRemoved) << "a selector never chooses again";
  EXPECT_EQ(pTwo->dwKind, kStageKindStanding);
}

// The command number is the base's number. Stage 7 lists bases 6, 7 and 8 for records 0, 1 and 2.
// The record also stores the base it was given, which is how base 5 can be switched through record
// 0 although it is not listed.
TEST_F(StageGimmickManagerTest, BaseSwitchesPickTheirRecordByStageAndSwitchTheBase) {
  ASSERT_NE(CStageBaseManager::Create(), nullptr);
  S_COLL_PIECE* pBase8 = Place(kTypeBaseMain, 8, 0);
  S_COLL_PIECE* pBase5 = Place(kTypeBaseMain, 5, 0);
  CStageGimmickManager* m = BuildStage(7);
  ASSERT_EQ(m->FindBaseSwitch(8), &m->m_pBaseSwitches[2]);
  ASSERT_EQ(m->FindBaseSwitch(6), &m->m_pBaseSwitches[0]);
  ASSERT_EQ(m->FindBaseSwitch(5), &m->m_pBaseSwitches[0]) << "a base off the list uses record 0";

  EXPECT_FALSE(m->RunCommand(8, 0, 1)) << "disable while not enabled";
  EXPECT_EQ(m->m_pBaseSwitches[2].m_nState, 0u);
  EXPECT_TRUE(m->RunCommand(8, 0, 0));
  EXPECT_TRUE(m->RunCommand(5, 0, 0));
  m->Update();
  EXPECT_EQ(pBase8->dwEffectSwitch, 1u);
  EXPECT_EQ(pBase5->dwEffectSwitch, 1u);
  EXPECT_TRUE(m->RunCommand(8, 0, 1));
  m->Update();
  EXPECT_EQ(pBase8->dwEffectSwitch, 0u);
  EXPECT_EQ(m->m_pBaseSwitches[2].m_nState, 4u);

  struct Case {
    uint32_t nStage, nBase;
    int nRecord;  // -1: none
  } const aCases[] = {{4, 9, 0}, {13, 6, 1}, {13, 3, 0}, {13, 8, 0}, {7, 7, 1}, {3, 8, -1}, {12, 0, -1}};
  // The list changes with the stage: base 6 is record 0 on stage 7 but record 1 on stage 13, where
  // base 8 falls back on record 0. Stages 3 and 12 have no records, so the lookup gives null and
  // the command fails.
  for (const Case& c : aCases) {
    ASSERT_TRUE(m->Allocate(c.nStage, CStageActionManager::Get()->GetCounts()));
    S_GIMMICK_BASE_SWITCH* p = m->FindBaseSwitch(c.nBase);
    EXPECT_EQ(p, c.nRecord < 0 ? nullptr : &m->m_pBaseSwitches[c.nRecord]) << c.nStage << " " << c.nBase;
    EXPECT_EQ(m->RunCommand(c.nBase, 0, 0), c.nRecord >= 0);
  }
}

// A command just changes the mode. The next frame moves the surfaces by the stage's shift and
// swaps the water objects together, so the two cannot be seen out of step.
TEST_F(StageGimmickManagerTest, WaterLevelMovesEverySurfaceAndSwapsItsObjectsInOneFrame) {
  tools::COplwWriter water;
  water.aWaters.resize(2);
  water.aWaters[0].vPosition = {100.0f, 20.0f, 0.0f, 1.0f};
  water.aWaters[1].vPosition = {-300.0f, 35.0f, 50.0f, 1.0f};
  const std::vector<uint8_t> image = water.Build();
  ASSERT_NE(COplw::Create(), nullptr);
  ASSERT_TRUE(COplw::Get()->BindImage(image.data(), image.size()));
  std::vector<S_STAGE_WATER_SURFACE> aSurfaces(2);
  for (uint32_t i = 0; i < 2; ++i) {
    aSurfaces[i].vPosition = water.aWaters[i].vPosition;
    aSurfaces[i].vLocalMin = {-10.0f, -1.0f, -10.0f, 1.0f};
    aSurfaces[i].vLocalMax = {10.0f, 0.0f, 10.0f, 1.0f};
  }
  CStageScene::Get()->m_pWaterSurfaces = aSurfaces.data();
  S_COLL_PIECE* pLow = Place(kTypeStartState1, 0x43, 0);
  S_COLL_PIECE* pHigh = Place(kTypeStartState2, 0x43, 0);
  pHigh->dwKind = kStageKindRemoved;
  CStageGimmickManager* m = BuildStage(12);
  const CCellMaps maps;

  EXPECT_FALSE(m->RunCommand(0x43, 0, 1)) << "lower only at high water";
  EXPECT_TRUE(m->TestCommand(0x43, 0, 1));
  // The index is ignored, as a stage has one water level; 9 works as well as 0.
  EXPECT_TRUE(m->RunCommand(0x43, 9, 0));
  EXPECT_FALSE(maps.IsHighWater()) << "rising";
  m->Update();
  // Stage 12 shifts by 500, so 20 becomes 520 and 35 becomes 535. A second frame that raised again
  // would give 1020.
  EXPECT_EQ(aSurfaces[0].vPosition.y, 520.0f);
  EXPECT_EQ(aSurfaces[1].vPosition.y, 535.0f);
  EXPECT_FLOAT_EQ(aSurfaces[1].region.vMax.y, 535.0f) << "the matrix and bounds follow";
  EXPECT_FLOAT_EQ(aSurfaces[1].region.vMin.x, -310.0f);
  EXPECT_FLOAT_EQ(aSurfaces[1].region.fSize, 20.0f);
  EXPECT_EQ(pLow->dwKind, kStageKindStanding);
  EXPECT_EQ(pHigh->dwKind, kStageKindRemoved) << "start state 2 leaves at high water";
  EXPECT_TRUE(m->TestCommand(0x43, 0, 0));
  EXPECT_TRUE(maps.IsHighWater()) << "the cell maps read their variants";
  m->Update();
  EXPECT_EQ(aSurfaces[0].vPosition.y, 520.0f) << "one raise";

  EXPECT_TRUE(m->RunCommand(0x43, 0, 1));
  m->Update();
  EXPECT_EQ(aSurfaces[0].vPosition.y, 20.0f);
  EXPECT_EQ(pHigh->dwKind, kStageKindStanding);
  EXPECT_EQ(pLow->dwKind, kStageKindRemoved);
  EXPECT_FALSE(maps.IsHighWater());
  EXPECT_TRUE(m->TestCommand(0x43, 0, 1));

  ASSERT_TRUE(m->Allocate(3, CStageActionManager::Get()->GetCounts()));
  EXPECT_FALSE(m->RunCommand(0x43, 0, 0)) << "no water level on this stage";
}

}  // namespace
