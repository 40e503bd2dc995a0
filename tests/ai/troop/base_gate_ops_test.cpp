// A base's gates and garrison slots over the stage's real base manager on a
// writer-built placement file: the base set up from its entry's places, gates that
// open and close with their objects and area links, holds by friendly players, hostile
// officers inside, broken gates, slots turned toward the nearest hostile base, and the
// load steps (hostile leaders in front of a gate, resume, held-back AI, a stop request).
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "app/core/background_job.h"
#include "ai/rules/base_task.h"
#include "ai/troop/base_gate_ops.h"
#include "ai/unit/base_start.h"
#include "ai/unit/troop_setup.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/base_record.h"
#include "battle/troops/record_operations.h"
#include "engine/system/dx9_system.h"
#include "stage/managers/base_post_operations.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tools/stage/placement_writer.h"

namespace {

using ai_test::AiUnitsTest;

// Base 0 of side 0 (kind 0) on node 10, cell (20, 20). Gate 0 stands at (20500, 21500)
// facing +z into node 11, gate 1 at (21500, 20500) facing +x into node 12. Its main
// building at (20000, 0, 20000) has five stage-action points (three spawn points and
// the two generated points), its one further part three (the candidate points).
constexpr uint32_t kGateBase = 0;
constexpr uint8_t kGateBaseNode = 10;
constexpr uint8_t kGateFront0 = 11;
constexpr uint8_t kGateFront1 = 12;
constexpr uint8_t kGateOwnEntryNode = 13;
constexpr uint32_t kGateOwnEntry = 0;
constexpr float kGateMainX = 20000.0f;
constexpr float kGateMainZ = 20000.0f;

enum : uint32_t { kGateOplGate, kGateOplMain, kGateOplPart, kGateOplTypeCount };

// Part-space action point n of a part: position, yaw.
struct S_GATE_TEST_POINT {
  float fX, fZ, fYaw;
};
constexpr S_GATE_TEST_POINT kGateMainPoints[] = {
    {100.0f, 100.0f, 0.5f}, {200.0f, 100.0f, 1.0f}, {300.0f, 100.0f, -1.0f}, {400.0f, 400.0f, 2.0f}, {500.0f, 400.0f, 3.0f}};
// Candidates: near gate 1's front, near gate 0's front, and farther off.
constexpr S_GATE_TEST_POINT kGatePartPoints[] = {{1600.0f, 500.0f, 0.25f}, {500.0f, 1600.0f, -0.25f}, {3000.0f, 3000.0f, 1.5f}};

void SetGatePartPoints(S_OPL_PART* pPart, const S_GATE_TEST_POINT* pPoints, uint32_t dwCount) {
  pPart->nActionCount = static_cast<int16_t>(dwCount);
  for (uint32_t i = 0; i < dwCount; ++i) {
    pPart->avPoint[S_OPL_PART::kFirstActionPoint + i] = {pPoints[i].fX, 0.0f, pPoints[i].fZ, 1.0f};
    pPart->avPoint[S_OPL_PART::kFirstActionAngles + i] = {0.0f, pPoints[i].fYaw, 0.0f, 0.0f};
  }
}

class BaseGateOpsTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    m_dwSavedFlags = GetGameModeState().m_dwFlags;
    GetGameModeState().m_dwFlags = 0;

    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aInstances.push_back(tools::MakeOplInstance(0, {20500.0f, 0.0f, 21500.0f, 1.0f}));
    writer.aInstances.push_back(tools::MakeOplInstance(0, {21500.0f, 0.0f, 20500.0f, 1.0f}));
    writer.aInstances.back().vRotation = {0.0f, static_cast<float>(std::numbers::pi / 2), 0.0f, 0.0f};
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    for (uint32_t t = 0; t < kGateOplTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    SetGatePartPoints(&writer.aParts[kGateOplMain], kGateMainPoints, 5);
    SetGatePartPoints(&writer.aParts[kGateOplPart], kGatePartPoints, 3);
    writer.aParts[kGateOplPart].nActionNumber = 3;
    writer.aTypes.resize(kGateOplTypeCount);
    writer.aTypes[kGateOplGate].kind = 1, writer.aTypes[kGateOplGate].hitResponse = 1;
    writer.aTypes[kGateOplMain].kind = 19;
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    m_pManager = CStageBaseManager::Create();
    ASSERT_NE(m_pManager, nullptr);
    ASSERT_TRUE(m_pManager->AllocateEntries());
    m_aGroups.reserve(8);
    m_aObjects.reserve(8);
    Make(kGateOplMain, 0, 0, {kGateMainX, 0.0f, kGateMainZ, 1.0f});
    Make(kGateOplGate, 1, 1, {0.0f, 0.0f, 0.0f, 1.0f});
    Make(kGateOplGate, 2, 2, {0.0f, 0.0f, 0.0f, 1.0f});
    Make(kGateOplPart, 0, 0, {kGateMainX, 0.0f, kGateMainZ, 1.0f});

    // The area graph: the base's node with a link to each gate's front node.
    SetCell(20, 20, kGateBaseNode);
    SetCell(20, 21, kGateFront0);
    SetCell(21, 20, kGateFront1);
    m_pState->m_AreaNode[kGateBaseNode].m_Link[0] = {kGateFront0, 2, 2};
    m_pState->m_AreaNode[kGateBaseNode].m_Link[1] = {kGateFront1, 2, 2};
    m_pState->m_AreaNode[kGateFront0].m_Link[0] = {kGateBaseNode, 2, 2};
    m_pState->m_AreaNode[kGateFront1].m_Link[0] = {kGateBaseNode, 2, 2};
    m_pState->m_AreaNode[kGateBaseNode].m_byBaseIndex = kGateBase;
    m_pState->m_BaseSlot[kGateOwnEntry].m_byNode = kGateOwnEntryNode;

    SetHostile(0, 1);
    SetHostile(1, 0);
    S_BASE& base = Base();
    base.m_dwIndex = kGateBase;
    base.m_dwSide = 0;
    base.m_dwKind = 0;
    base.m_dwPlaceKind = 0;
    base.m_dwPlaceNode = kGateBaseNode;
    base.m_dwPlaceSlot = kGateOwnEntry;

    m_Parts = {World().m_TroopAi, World().m_UnitAi, World().m_OfficerAi, World().m_Census, &World().m_NavMap,
               World().m_BaseAi};
    BindAiWorldParts(&m_Parts);
  }
  void TearDown() override {
    BindAiWorldParts(nullptr);
    CStageBaseManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    GetGameModeState().m_dwFlags = m_dwSavedFlags;
    AiUnitsTest::TearDown();
  }

  // An object of the part and type with group 0, placement instance dwInstance, life 300
  // of 300, at rest in its placed pose, registered with the base manager.
  S_COLL_PIECE* Make(uint32_t dwType, uint32_t dwInstance, int32_t nIndex, const S_VECTOR4& vPosition) {
    m_aGroups.push_back(S_STAGE_GROUP_STATE{});
    S_STAGE_GROUP_STATE* pGroup = &m_aGroups.back();
    pGroup->fHitPoints = pGroup->fMaxHitPoints = 300.0f;
    pGroup->dwGroup = 0;
    m_aObjects.push_back(S_COLL_PIECE{});
    S_COLL_PIECE* pObject = &m_aObjects.back();
    pObject->pInstance = COpl::Get()->GetInstance(dwInstance);
    pObject->pMember = COpl::Get()->GetGroupMember(0, 0);
    pObject->dwType = pObject->dwPart = dwType;
    pObject->pGroup = pGroup;
    pObject->nGimmickGroup = static_cast<int32_t>(kGateBase);
    pObject->nGimmickIndex = nIndex;
    pObject->vPosition = vPosition;
    pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    pObject->vModelMin = pObject->vLocalMin = {-1.0f, -1.0f, -1.0f, 1.0f};
    pObject->vModelMax = pObject->vLocalMax = {1.0f, 1.0f, 1.0f, 1.0f};
    ClassifyStageObject(pObject);
    UpdateMovingObjectTransform(pObject);
    m_pManager->RegisterObject(pObject);
    return pObject;
  }
  void SetCell(uint32_t cx, uint32_t cz, uint8_t byNode) {
    S_AREA_CELL& cell = m_pState->m_AreaCell[cx * 96 + cz];
    cell.m_byDefaultNode = byNode;
    cell.m_bySplit = 0;
  }
  S_BASE& Base() { return m_pState->m_Base[kGateBase]; }
  S_COLL_PIECE& GateObject(uint32_t g) { return m_aObjects[1 + g]; }
  const S_AREA_LINK& Link(uint8_t byFrom, uint32_t dwSlot) { return m_pState->m_AreaNode[byFrom].m_Link[dwSlot]; }
  // Both links through gate g read the value (flag and kind).
  void ExpectGateLinks(uint32_t g, uint8_t byValue) {
    const S_AREA_LINK& out = Link(kGateBaseNode, g);
    const S_AREA_LINK& back = Link(g == 0 ? kGateFront0 : kGateFront1, 0);
    EXPECT_EQ(out.m_byFlag, byValue) << "gate " << g;
    EXPECT_EQ(out.m_byKind, byValue) << "gate " << g;
    EXPECT_EQ(back.m_byFlag, byValue) << "gate " << g;
    EXPECT_EQ(back.m_byKind, byValue) << "gate " << g;
  }
  static float Heading(uint32_t dwBits) { return std::bit_cast<float>(dwBits); }
  void SetUpBase() { ASSERT_TRUE(SetUpBaseStage(&Base())); }
  // A side-1 troop in play whose leader (unit u) stands on the node.
  void PlaceHostileLeader(uint32_t dwTroop, uint32_t dwUnit, uint8_t byNode) {
    PlaceTroop(dwTroop, 1, byNode, 0.0f, 0.0f);
    PlaceUnit(dwUnit, dwTroop, byNode, 0.0f, 0.0f);
    m_pState->m_Unit[dwUnit].m_dwAreaNode = byNode;
    m_pState->m_Troop[dwTroop].m_dwLeaderPosition = 0;
  }
  static constexpr uint32_t kNoCounts[3] = {0, 0, 0};

  std::vector<uint8_t> m_File;
  std::vector<S_STAGE_GROUP_STATE> m_aGroups;
  std::vector<S_COLL_PIECE> m_aObjects;
  CStageBaseManager* m_pManager = nullptr;
  S_AI_WORLD_PARTS m_Parts;
  uint32_t m_dwSavedFlags = 0;
};

TEST_F(BaseGateOpsTest, TheStageSetUpGetsTheEntrysPlaces) {
  InitBaseGatesAtStart();
  const S_BASE& base = Base();
  // Gates: pose from the placement, open, front nodes from the point 200 ahead.
  EXPECT_EQ(base.m_Post[0].m_dwState, kGateOpen);
  EXPECT_EQ(base.m_Post[1].m_dwState, kGateOpen);
  EXPECT_EQ(base.m_Post[0].m_dwAreaNode, kGateFront0);
  EXPECT_EQ(base.m_Post[1].m_dwAreaNode, kGateFront1);
  EXPECT_EQ(base.m_Post[2].m_dwState, kGateNone);

  // Slots: three spawn points (state 1), the two generated points (5), the point
  // ahead of gate 0 (0), the first two candidates (4); the list ends after them.
  struct {
    float fX, fZ, fYaw;
    uint32_t dwState;
  } const aSlots[] = {{20100.0f, 20100.0f, 0.5f, 1},   {20200.0f, 20100.0f, 1.0f, 1},  {20300.0f, 20100.0f, -1.0f, 1},
                      {20400.0f, 20400.0f, 2.0f, 5},   {20500.0f, 20400.0f, 3.0f, 5},  {20500.0f, 21700.0f, 0.0f, 0},
                      {21600.0f, 20500.0f, 0.25f, 4}, {20500.0f, 21600.0f, -0.25f, 4}};
  for (uint32_t i = 0; i < std::size(aSlots); ++i) {
    const S_BASE::S_POINT& slot = base.m_Point[i];
    EXPECT_NEAR(slot.m_vPos[0], aSlots[i].fX, 0.01f) << "slot " << i;
    EXPECT_NEAR(slot.m_vPos[2], aSlots[i].fZ, 0.01f) << "slot " << i;
    EXPECT_EQ(slot.m_vPos[3], 1.0f) << "slot " << i;
    EXPECT_NEAR(Heading(slot.m_dwWord), aSlots[i].fYaw, 1e-5f) << "slot " << i;
    EXPECT_EQ(slot.m_dwState, aSlots[i].dwState) << "slot " << i;
  }
  EXPECT_EQ(base.m_Point[8].m_dwState, 6u);
  EXPECT_EQ(base.m_dwWord2, 5u) << "gate slot";
  EXPECT_EQ(base.m_dwWordPair[0], 6u);
  EXPECT_EQ(base.m_dwWordPair[1], 7u);
  // Candidates with their headings and count.
  EXPECT_EQ(base.m_dwWord3, 3u);
  for (uint32_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(base.m_vPosition[c][0], kGateMainX + kGatePartPoints[c].fX, 0.01f) << c;
    EXPECT_EQ(base.m_vPosition[c][3], 1.0f) << c;
    EXPECT_NEAR(Heading(base.m_dwPositionWord[c]), kGatePartPoints[c].fYaw, 1e-5f) << c;
  }
  // No hostile leader in front: the gates stay open, their objects at rest.
  EXPECT_EQ(GateObject(0).dwMotionState, 0u);
  ExpectGateLinks(0, 2);

  // A base of kind 1 has no generated points: all five building points are spawns.
  Base().m_dwPlaceKind = 1;
  const S_BASE_STAGE_PLACES places = CollectBaseStagePlaces(Base());
  EXPECT_EQ(places.dwSpawnPointCount, 5u);
  EXPECT_FALSE(places.generatePoint);
  EXPECT_EQ(places.dwPositionCount, 3u);
  // A base without an entry in use offers nothing and is not set up.
  S_BASE& bare = m_pState->m_Base[7];
  bare.m_dwIndex = 7;
  EXPECT_EQ(CollectBaseStagePlaces(bare).dwSpawnPointCount, 0u);
  EXPECT_FALSE(SetUpBaseStage(&bare));
  EXPECT_EQ(bare.m_Point[0].m_dwState, 6u);
}

TEST_F(BaseGateOpsTest, GatesCloseForTheBaseAiAndOpenForHostileOfficersInside) {
  SetUpBase();
  World().m_BaseAi[kGateBase].m_byThreatenedGates = 0x1;  // the base AI wants gate 0 closed
  UpdateBaseGates(kNoCounts, kGateBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateClosed);
  EXPECT_EQ(GateObject(0).dwMotionState, 1u) << "lowering from its placed pose";
  ExpectGateLinks(0, 1);
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateOpen);
  ExpectGateLinks(1, 2);
  EXPECT_EQ(Base().m_byFlag, 0) << "no alert";

  // While the object still moves nothing more happens; once it rests lowered, named
  // officers of side 1 inside open every gate, the wanted one too.
  const uint32_t adwHostile[3] = {0, 1, 0};
  UpdateBaseGates(adwHostile, kGateBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateClosed);
  GateObject(0).dwMotionState = 2;
  UpdateBaseGates(adwHostile, kGateBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateOpen);
  EXPECT_EQ(GateObject(0).dwMotionState, 3u) << "raising back";
  ExpectGateLinks(0, 2);
  EXPECT_EQ(Base().m_byFlag, 1) << "alert while hostile officers are inside";

  // Own officers inside count for nothing; a base just captured opens its gates.
  GateObject(0).dwMotionState = 0;
  const uint32_t adwOwn[3] = {3, 0, 0};
  UpdateBaseGates(adwOwn, kGateBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateClosed);
  GateObject(0).dwMotionState = 2;
  Base().m_dwKind = 1;
  UpdateBaseGates(kNoCounts, kGateBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateOpen);
}

TEST_F(BaseGateOpsTest, AFriendlyPlayerWithinReachHoldsTheGateOpen) {
  SetUpBase();
  World().m_BaseAi[kGateBase].m_byThreatenedGates = 0x1;
  CBattleActorDouble actors;
  // Seconds the gate stays open after the player stood there: the near second and
  // the three the hold counts down (four in all), or none.
  struct {
    uint32_t dwSide;
    float fDistance;
    uint32_t dwOpenAfter;
  } const aCases[] = {{0, 299.0f, 3}, {0, 300.0f, 3}, {0, 301.0f, 0}, {1, 100.0f, 0}};
  for (const auto& c : aCases) {
    Base().m_Post[0].m_dwState = kGateOpen;
    Base().m_Post[0].m_dwWord = 0;
    GateObject(0).dwMotionState = 0;
    SetUpPlayer(0, c.dwSide, 40);
    actors.m_Actors[40].m_vPos[0] = Base().m_Post[0].m_vPos[0];
    actors.m_Actors[40].m_vPos[2] = Base().m_Post[0].m_vPos[2] + c.fDistance;
    PlayerNearGatesStep(kGateBase);
    UpdateBaseGates(kNoCounts, kGateBase);
    actors.m_Actors[40].m_vPos[2] = 60000.0f;  // gone
    uint32_t dwOpen = 0;
    while (Base().m_Post[0].m_dwState == kGateOpen && dwOpen < 10) {
      ++dwOpen;
      PlayerNearGatesStep(kGateBase);
      UpdateBaseGates(kNoCounts, kGateBase);
    }
    EXPECT_EQ(dwOpen, c.dwOpenAfter) << "side " << c.dwSide << " at " << c.fDistance;
    EXPECT_EQ(Base().m_Post[0].m_dwState, kGateClosed);
  }
  // The troop AI's open request holds the gate the same way.
  Base().m_Post[0].m_dwState = kGateOpen;
  GateObject(0).dwMotionState = 0;
  Base().m_Post[0].m_dwWord = kGateHoldSeconds;
  PlayerNearGatesStep(kGateBase);
  UpdateBaseGates(kNoCounts, kGateBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateOpen);
  EXPECT_EQ(Base().m_Post[0].m_dwWord, 3u);
}

TEST_F(BaseGateOpsTest, ADestroyedGateIsBrokenWithItsLinksOpen) {
  SetUpBase();
  World().m_BaseAi[kGateBase].m_byThreatenedGates = 0x3;
  UpdateBaseGates(kNoCounts, kGateBase);
  ASSERT_EQ(Base().m_Post[1].m_dwState, kGateClosed);
  ExpectGateLinks(1, 1);
  ASSERT_TRUE(m_pManager->BreakGate(kGateBase, 1));
  ASSERT_GT(GateObject(1).dwDamageState, 1u);
  MarkBrokenGates(kGateBase);
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateBroken);
  ExpectGateLinks(1, 2);
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateClosed) << "an intact gate is left alone";
  // A broken gate takes no hold, no opening and no closing.
  CBattleActorDouble actors;
  SetUpPlayer(0, 0, 40);
  actors.m_Actors[40].m_vPos[0] = Base().m_Post[1].m_vPos[0];
  actors.m_Actors[40].m_vPos[2] = Base().m_Post[1].m_vPos[2];
  PlayerNearGatesStep(kGateBase);
  EXPECT_EQ(Base().m_Post[1].m_dwWord, 0u);
  const uint32_t adwHostile[3] = {0, 0, 2};
  UpdateBaseGates(adwHostile, kGateBase);
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateBroken);
  // Marked once: a second pass changes nothing.
  MarkBrokenGates(kGateBase);
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateBroken);

  // Once the object stands again the base task's repair step reopens the gate as 2,
  // and the gate steps take it up again: the base AI's wish closes it.
  GateObject(1).dwDamageState = 0;
  GateObject(1).dwMotionState = 0;
  Base().m_byFlag = 0;
  RepairTroopStep(kGateBase);
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateOpen);
  ExpectGateLinks(1, 2);
  SetUpPlayer(0, 0, 40);
  actors.m_Actors[40].m_vPos[2] = 60000.0f;
  PlayerNearGatesStep(kGateBase);
  UpdateBaseGates(kNoCounts, kGateBase);
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateClosed);
  ExpectGateLinks(1, 1);
}

TEST_F(BaseGateOpsTest, TheGarrisonIsAlertedByContactOrHostilesNearItsCensusNode) {
  EXPECT_FALSE(IsGarrisonAlerted(kGateBase));
  // The garrison troop in play and in contact.
  S_TROOP_AI& garrison = PlaceTroop(60, 0, kGateBaseNode, 0.0f, 0.0f);
  garrison.m_dwFlags |= kTroopAiInContact;
  EXPECT_TRUE(IsGarrisonAlerted(kGateBase));
  m_pState->m_Troop[60].m_wFlags = 0x4;  // out of play
  EXPECT_FALSE(IsGarrisonAlerted(kGateBase));
  // A side the owner fights marked near the node of the base's census record; a
  // friendly side does not count.
  World().m_Census[kGateBase].m_byNode = kGateBaseNode;
  World().m_NavMap.GetHash().MarkSideNear(kGateBaseNode, 0);
  EXPECT_FALSE(IsGarrisonAlerted(kGateBase));
  World().m_NavMap.GetHash().MarkSideNear(kGateBaseNode, 1);
  EXPECT_TRUE(IsGarrisonAlerted(kGateBase));
  UpdateBaseGates(kNoCounts, kGateBase);
  EXPECT_EQ(Base().m_byFlag, 1);
  // Out-of-range bases are refused everywhere.
  EXPECT_FALSE(IsGarrisonAlerted(kBaseCount));
  UpdateBaseGates(kNoCounts, kBaseCount);
  UpdateGarrisonSlots(kBaseCount);
  MarkBrokenGates(kBaseCount);
  PlayerNearGatesStep(kBaseCount);
  OpenBaseGate(kGateBase, 4);
  CloseBaseGate(kGateBase, 4);
}

TEST_F(BaseGateOpsTest, SlotsTurnTowardTheNearestHostileBaseElseAwayFromTheOwnEntry) {
  SetUpBase();
  S_BASE& base = Base();
  // Two hostile bases in play; the one on node 21 is nearer by route, and gate 1's
  // front is nearer to it.
  for (uint32_t j : {1u, 2u}) {
    m_pState->m_Base[j].m_dwSide = 1;
    m_pState->m_Base[j].m_dwKind = 0;
    m_pState->m_Base[j].m_dwPlaceNode = 19 + j;
  }
  SetRouteCost(kGateBaseNode, 20, 500);
  SetRouteCost(kGateBaseNode, 21, 300);
  SetRouteCost(kGateFront0, 21, 100);
  SetRouteCost(kGateFront1, 21, 50);
  UpdateGarrisonSlots(kGateBase);
  float vAhead[4];
  float fHeading = 0.0f;
  ASSERT_TRUE(GetBaseEntryPointAhead(base, 1, vAhead, &fHeading));
  EXPECT_EQ(base.m_Point[5].m_vPos[0], vAhead[0]);
  EXPECT_EQ(base.m_Point[5].m_vPos[2], vAhead[2]);
  EXPECT_EQ(Heading(base.m_Point[5].m_dwWord), fHeading);
  // Extra slots: the candidate nearest gate 1's front, then the nearest of the rest.
  EXPECT_NEAR(base.m_Point[6].m_vPos[0], kGateMainX + kGatePartPoints[0].fX, 0.01f);
  EXPECT_NEAR(Heading(base.m_Point[6].m_dwWord), kGatePartPoints[0].fYaw, 1e-5f);
  EXPECT_NEAR(base.m_Point[7].m_vPos[0], kGateMainX + kGatePartPoints[1].fX, 0.01f);

  // No hostile base in play: away from the own gate-table node (gate 0's front is the
  // farther from it).
  for (uint32_t j : {1u, 2u}) m_pState->m_Base[j].m_dwKind = 2;
  SetRouteCost(kGateOwnEntryNode, kGateFront0, 900);
  SetRouteCost(kGateOwnEntryNode, kGateFront1, 400);
  UpdateGarrisonSlots(kGateBase);
  ASSERT_TRUE(GetBaseEntryPointAhead(base, 0, vAhead, &fHeading));
  EXPECT_EQ(base.m_Point[5].m_vPos[2], vAhead[2]);
  EXPECT_NEAR(base.m_Point[6].m_vPos[0], kGateMainX + kGatePartPoints[1].fX, 0.01f) << "nearest gate 0's front";
  EXPECT_NEAR(base.m_Point[7].m_vPos[0], kGateMainX + kGatePartPoints[0].fX, 0.01f);

  // One candidate for two extra slots: the second keeps its place.
  base.m_dwWord3 = 1;
  base.m_Point[7].m_vPos[0] = 123.0f;
  UpdateGarrisonSlots(kGateBase);
  EXPECT_NEAR(base.m_Point[6].m_vPos[0], kGateMainX + kGatePartPoints[0].fX, 0.01f);
  EXPECT_EQ(base.m_Point[7].m_vPos[0], 123.0f);

  // A captured base, or one without a gate slot, is left as it is.
  base.m_Point[5].m_vPos[0] = 7.0f;
  base.m_dwKind = 1;
  UpdateGarrisonSlots(kGateBase);
  base.m_dwKind = 0;
  base.m_dwWord2 = 9;
  UpdateGarrisonSlots(kGateBase);
  EXPECT_EQ(base.m_Point[5].m_vPos[0], 7.0f);
}

TEST_F(BaseGateOpsTest, AtStartGatesWithAHostileLeaderInFrontStartClosed) {
  // A leader out of play, or of a side the owner does not fight, closes nothing.
  PlaceHostileLeader(5, 40, kGateFront1);
  for (int i = 0; i < 2; ++i) {
    m_pState->m_Troop[5].m_wFlags = i == 0 ? 0x1 : 0;
    m_pState->m_Troop[5].m_dwSide = i == 1 ? 2 : 1;
    InitBaseGatesAtStart();
    EXPECT_EQ(Base().m_Post[1].m_dwState, kGateOpen) << i;
    EXPECT_EQ(GateObject(1).dwMotionState, 0u) << i;
  }
  m_pState->m_Troop[5].m_wFlags = 0;
  m_pState->m_Troop[5].m_dwSide = 1;
  InitBaseGatesAtStart();
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateClosed);
  ExpectGateLinks(1, 1);
  EXPECT_EQ(GateObject(1).dwMotionState, 1u) << "set moving";
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateOpen);
  ExpectGateLinks(0, 2);
}

TEST_F(BaseGateOpsTest, HeldBackOrResumedTheStartClosesNothing) {
  PlaceHostileLeader(5, 40, kGateFront1);
  GetGameModeState().m_dwFlags = kGameModeFlagChallenge;  // bit 14
  InitBaseGatesAtStart();
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateOpen) << "set up, not closed";
  InitBaseGarrisonsAtStart();
  EXPECT_EQ(m_pState->m_Troop[60].m_wFlags2 & kTroopFlags2Garrison, 0);

  // Resuming: the gates keep their saved states and a running effect is switched on.
  Base().m_Post[1].m_dwState = kGateClosed;
  Base().m_dwSide2 = 1;
  GetGameModeState().m_dwFlags = kGameModeFlagResume;
  InitBaseGatesAtStart();
  EXPECT_EQ(Base().m_Post[1].m_dwState, kGateClosed);
  EXPECT_EQ(GateObject(1).dwMotionState, 0u);
  bool bEnabled = false;
  ASSERT_TRUE(m_pManager->IsBaseEnabled(kGateBase, &bEnabled));
  EXPECT_TRUE(bEnabled);
  const float fSlot = Base().m_Point[5].m_vPos[0];
  Base().m_Point[5].m_vPos[0] = fSlot + 1.0f;
  InitBaseGarrisonsAtStart();
  EXPECT_EQ(Base().m_Point[5].m_vPos[0], fSlot + 1.0f) << "no slot turning when resuming";
}

TEST_F(BaseGateOpsTest, GarrisonsAtStartTurnTheSlotsAndRaiseTheGarrison) {
  InitBaseGatesAtStart();
  Base().m_Point[5].m_vPos[0] = 1.0f;
  InitBaseGarrisonsAtStart();
  EXPECT_EQ(Base().m_Point[5].m_vPos[0], 20500.0f) << "ahead of gate 0, away from the own entry";
  const S_TROOP& garrison = m_pState->m_Troop[60];
  EXPECT_EQ(garrison.m_dwSide, 0u);
  EXPECT_NE(garrison.m_wFlags2 & kTroopFlags2Garrison, 0);
  EXPECT_EQ(m_pState->m_Troop[61].m_wFlags2 & kTroopFlags2Garrison, 0) << "base 1 is not in play";
}

// The load's job asked to stop before the base steps run: they do nothing.
std::atomic<bool> g_bGateJobGo{false};
std::atomic<bool> g_bGateJobSawStop{false};
void GateStopJob() {
  while (!g_bGateJobGo.load()) std::this_thread::yield();
  g_bGateJobSawStop = IsBackgroundJobStopRequested();
  InitBaseGatesAtStart();
  InitBaseGarrisonsAtStart();
}

TEST_F(BaseGateOpsTest, AStopRequestLeavesTheBasesAsTheyAre) {
  PlaceHostileLeader(5, 40, kGateFront1);
  g_bGateJobGo = false;
  // The job's locks and thread come from an engine system of the test's own.
  struct S_GATE_BLOCK_FREE {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  constexpr size_t kGateBlockSize = 1024 * 1024;
  std::unique_ptr<uint8_t, S_GATE_BLOCK_FREE> pBlock(static_cast<uint8_t*>(std::aligned_alloc(4096, kGateBlockSize)));
  const bool bOwnSystem = zeb2::CDX9System::GetInstance() == nullptr;
  if (bOwnSystem) {
    ASSERT_NE(zeb2::CDX9System::Create(pBlock.get(), kGateBlockSize), nullptr);
  }
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  ASSERT_TRUE(StartBackgroundJob(&GateStopJob));
  RequestBackgroundJobStop();
  g_bGateJobGo = true;
  StopBackgroundJob();
  CloseBackgroundJob();
  if (bOwnSystem) {
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
  }
  EXPECT_TRUE(g_bGateJobSawStop.load());
  EXPECT_EQ(Base().m_Post[0].m_dwState, kGateNone) << "not set up";
  EXPECT_EQ(Base().m_Point[0].m_dwState, 6u);
  EXPECT_EQ(m_pState->m_Troop[60].m_wFlags2 & kTroopFlags2Garrison, 0);
}

}  // namespace
