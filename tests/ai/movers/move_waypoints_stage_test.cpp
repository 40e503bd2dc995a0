// The waypoint chain over the mini stage: area nodes painted over its ground, a
// navigation map with scattered obstacles and the route search built over them; many
// seeded moves of officers and horses to random targets keep every waypoint and
// position finite and on the map, first through the chain alone, then through the
// movers with a simple actor that walks the records by the buttons and wishes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "app/core/game_random.h"
#include "ai/horses/horse_movers.h"
#include "ai/movers/move_waypoints.h"
#include "ai/movers/mover_probes.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/battle_world.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/route_search.h"
#include "ai/route/stage_probes.h"
#include "battle/core/battle_state.h"
#include "stage/stage_lifecycle.h"
#include "tests/stage/mini_stage_fixture.h"

namespace {

constexpr uint32_t kStageCells = 8;  // area cells of the mini stage's ground
constexpr uint32_t kWaypointOfficers = 20;
constexpr uint32_t kWaypointHorses = 10;

// Four nodes on the quadrants of the 8 x 8 area cells: 1 (low x, low z), 2 (high x),
// 3 (high z), 4 (both high). Links 1-2, 1-3 and 3-4 are open; 2-4 has flag 1.
class WaypointMiniStageTest : public stage_test::MiniStageTest {
 protected:
  void SetUp() override {
    MiniStageTest::SetUp();
    OpenMiniStage(stage_test::S_MINI_STAGE_OPTIONS{});
    ASSERT_TRUE(StageInit(m_pStage));
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    m_pWorld = std::make_unique<CBattleWorld>();
    for (uint32_t x = 0; x < kStageCells; ++x)
      for (uint32_t z = 0; z < kStageCells; ++z) {
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + z];
        cell.m_byFirstNode = 128;
        cell.m_byDefaultNode = static_cast<uint8_t>(1 + (x >= 4 ? 1 : 0) + (z >= 4 ? 2 : 0));
        cell.m_bySplit = 0;
        cell.m_byFlags = 0xff;  // every link slot a way out and back
        m_aCells[cell.m_byDefaultNode].push_back(static_cast<uint16_t>(z * kAreaGridSize + x));
      }
    uint32_t dwPool = 0;
    for (uint32_t n = 1; n <= 4; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_vPos[0] = (n == 2 || n == 4) ? 6000.0f : 2000.0f;
      node.m_vPos[2] = n >= 3 ? 6000.0f : 2000.0f;
      node.m_Cells.Attach(m_pState->m_awAreaCellPool + dwPool, static_cast<uint32_t>(m_aCells[n].size()));
      dwPool += static_cast<uint32_t>(m_aCells[n].size());
      for (uint16_t w : m_aCells[n]) node.m_Cells.Append(w);
    }
    Link(1, 0, 2, 0, 2);
    Link(1, 1, 3, 0, 2);
    Link(3, 1, 4, 0, 2);
    Link(2, 1, 4, 1, 1);
    // Obstacles: a seeded scatter of plane-0 cells and a short wall in node 1.
    static uint8_t aPlane0[kNavPlaneBytes];
    static uint8_t aPlane1[kNavPlaneBytes];
    std::fill(std::begin(aPlane0), std::end(aPlane0), 0);
    std::fill(std::begin(aPlane1), std::end(aPlane1), 0);
    std::mt19937 scatter(76);
    for (int i = 0; i < 120; ++i) Mark(aPlane0, scatter() % 32, scatter() % 32);
    for (uint32_t z = 2; z < 12; ++z) Mark(aPlane0, 8, z);
    m_pWorld->m_NavMap.Build(std::span<const uint8_t, kNavPlaneBytes>(aPlane0),
                             std::span<const uint8_t, kNavPlaneBytes>(aPlane1));
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
    m_pWorld->m_Region[0].m_byKind = kRegionListEnd;
    m_Context = {&m_pWorld->m_NavMap, &m_pWorld->m_RouteCache, m_pWorld->m_Region, m_pWorld->m_BaseAi};
  }
  void TearDown() override {
    CRouteSearch::Destroy();
    m_pWorld.reset();
    if (m_pState != nullptr) DestroyBattleState();
    MiniStageTest::TearDown();
  }
  void Link(uint8_t a, uint32_t sa, uint8_t b, uint32_t sb, uint8_t byFlag) {
    m_pState->m_AreaNode[a].m_Link[sa] = {b, byFlag, 2};
    m_pState->m_AreaNode[b].m_Link[sb] = {a, byFlag, 2};
  }
  static void Mark(uint8_t (&plane)[kNavPlaneBytes], uint32_t x, uint32_t z) {
    const uint32_t dwBit = z * kNavGridSize + x;
    plane[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CBattleWorld> m_pWorld;
  std::vector<uint16_t> m_aCells[5];
  S_WAYPOINT_CONTEXT m_Context;
};

bool IsOnMapPoint(const float (&v)[4]) {
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return v[0] >= 0.0f && v[0] <= kMapClampMax && v[2] >= 0.0f && v[2] <= kMapClampMax;
}

// The actor's part, for the test: a step of at most 250 toward the waypoint.
void StepToward(float (&vPos)[4], const float (&vWay)[4]) {
  const float fDistance = GetDistanceXZ(vPos, vWay);
  if (fDistance <= 250.0f) {
    vPos[0] = vWay[0];
    vPos[2] = vWay[2];
  } else {
    OffsetPositionByAngle(vPos, GetYawTo(vPos, vWay), 250.0f, vPos);
  }
  ClampToMapBounds(vPos);
}

TEST_F(WaypointMiniStageTest, SeededMovesKeepEveryWaypointAndPositionOnTheMap) {
  std::vector<S_OFFICER_AI> officers(kWaypointOfficers);
  std::vector<S_HORSE_AI> horses(kWaypointHorses);
  std::mt19937 random(2026);
  std::uniform_real_distribution<float> onStage(0.0f, 7999.0f);
  std::uniform_real_distribution<float> onMap(0.0f, 95999.0f);
  for (uint32_t i = 0; i < kWaypointOfficers; ++i) {
    InitOfficerAiRecord(&officers[i], i);
    officers[i].m_vPos[0] = onStage(random);
    officers[i].m_vPos[2] = onStage(random);
    officers[i].m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officers[i].m_vPos));
  }
  for (uint32_t i = 0; i < kWaypointHorses; ++i) {
    InitHorseAiRecord(&horses[i], i);
    horses[i].m_vPos[0] = onStage(random);
    horses[i].m_vPos[2] = onStage(random);
  }
  uint32_t dwSteps = 0;
  uint32_t dwMoved = 0;  // thinks whose waypoint lies away from the mover
  for (uint32_t dwMove = 0; dwMove < 10000; ++dwMove) {
    const bool bFar = random() % 10 == 0;
    const float vTarget[4] = {bFar ? onMap(random) : onStage(random), 0.0f, bFar ? onMap(random) : onStage(random),
                              1.0f};
    const uint32_t dwTargetArea = GetAreaNodeOfRecord(vTarget);
    const uint32_t dwWho = random() % (kWaypointOfficers + kWaypointHorses);
    for (int nThink = 0; nThink < 4; ++nThink) {
      float vWay[4];
      uint32_t dwArea = 0;
      if (dwWho < kWaypointOfficers) {
        S_OFFICER_AI& officer = officers[dwWho];
        if (nThink == 3)
          ChooseFollowWaypoint(m_Context, &officer, vTarget, dwTargetArea, vWay, &dwArea);
        else
          ChooseMoveWaypoint(m_Context, &officer, vWay, &dwArea, vTarget, dwTargetArea);
        ASSERT_TRUE(IsOnMapPoint(vWay)) << "move " << dwMove;
        dwMoved += GetDistanceXZ(officer.m_vPos, vWay) > 1.0f ? 1 : 0;
        StepToward(officer.m_vPos, vWay);
        ASSERT_TRUE(IsOnMapPoint(officer.m_vPos)) << "move " << dwMove;
        officer.m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officer.m_vPos));
        if (random() % 8 == 0) officer.m_dwFlags &= ~(kOfficerAiStoredAreaCell | kOfficerAiStoredNavCell);
      } else {
        S_HORSE_AI& horse = horses[dwWho - kWaypointOfficers];
        S_WAYPOINT_MOVER mover = MakeHorseWaypointMover(&horse);
        ChooseMoveWaypoint(m_Context, mover, vWay, &dwArea, vTarget, dwTargetArea);
        ASSERT_TRUE(IsOnMapPoint(vWay)) << "move " << dwMove;
        dwMoved += GetDistanceXZ(horse.m_vPos, vWay) > 1.0f ? 1 : 0;
        StepToward(horse.m_vPos, vWay);
        ASSERT_TRUE(IsOnMapPoint(horse.m_vPos)) << "move " << dwMove;
        horse.m_dwFlags &= ~kHorseAiNoRoute;
      }
      EXPECT_LE(dwArea, 128u);
      ++dwSteps;
    }
  }
  EXPECT_EQ(dwSteps, 40000u);
  EXPECT_GT(dwMoved, dwSteps / 2) << "the movers mostly get somewhere";
}

// ---- The movers over the mini stage ---------------------------------------------------

constexpr uint32_t kStageMoverOfficers = 24;
constexpr uint32_t kStageMoverHorses = 12;
constexpr int kStageMoverThinks = 10;  // thinks per move at most
// What the stand-in actor does in one think: turn toward the wish by at most a third
// of a half turn, then walk, ride or run along its facing.
constexpr float kStageMoverTurnRate = 1.0471976f;
constexpr float kStageMoverWalk = 120.0f;
constexpr float kStageMoverRide = 250.0f;
constexpr float kStageMoverRun = 320.0f;
constexpr float kStageMoverNoFacing = 6.2831853f;

// The actor's state the movers ask for; there are no actors on this stage.
int32_t g_anStageMoverKind[kStageMoverOfficers];
bool g_abStageMoverRiding[kStageMoverOfficers];

bool IsStageMoverWish(float fWish) {
  return std::isfinite(fWish) && (fWish == kStageMoverNoFacing || std::fabs(fWish) <= 3.1416f);
}

// Turns the facing toward the wish (2 pi: none) and steps along it by fSpeed. The step
// itself must be a number; the world then keeps the body on the map, as the records'
// positions always are.
void StageMoverTurnAndStep(float (&vPos)[4], float* pfFacing, float fWish, float fSpeed) {
  if (fWish != kStageMoverNoFacing) {
    const float fDelta = WrapAngleDelta(fWish, *pfFacing);
    const float fTurn = std::fmax(-kStageMoverTurnRate, std::fmin(kStageMoverTurnRate, fDelta));
    *pfFacing = WrapAngleDelta(*pfFacing, -fTurn);
  }
  ASSERT_TRUE(std::isfinite(*pfFacing));
  const float fX = vPos[0] + fSpeed * std::sin(*pfFacing);
  const float fZ = vPos[2] + fSpeed * std::cos(*pfFacing);
  ASSERT_TRUE(std::isfinite(fX) && std::isfinite(fZ)) << fX << ", " << fZ;
  vPos[0] = std::fmax(0.0f, std::fmin(kMapClampMax, fX));
  vPos[2] = std::fmax(0.0f, std::fmin(kMapClampMax, fZ));
}

// The floor under a position: the highest surface the stage has there.
void StageMoverOnFloor(float (&vPos)[4]) {
  const float vHigh[4] = {vPos[0], kHighProbeHeight, vPos[2], 1.0f};
  vPos[1] = GetTopSurfaceHeight(vHigh);
}

// The officer's actor for one think: buttons 2 (walk) and 4 (ride) move it along its
// facing, then the frame drops what the record does not keep.
void ActStageOfficer(S_OFFICER_AI& officer) {
  const uint64_t qwButtons = GetOfficerButtons(officer);
  float fSpeed = 0.0f;
  if ((qwButtons & kOfficerButton4) != 0) fSpeed = kStageMoverRide;
  else if ((qwButtons & kOfficerButton2) != 0) fSpeed = kStageMoverWalk;
  ASSERT_NO_FATAL_FAILURE(StageMoverTurnAndStep(officer.m_vPos, &officer.m_fFacing, officer.m_fWantFacing, fSpeed));
  StageMoverOnFloor(officer.m_vPos);
  if ((officer.m_dwFlags & kOfficerAiKeepFacing) == 0) officer.m_fWantFacing = kStageMoverNoFacing;
  if ((officer.m_dwFlags & kOfficerAiKeepMovement) == 0) SetOfficerButtons(officer, 0);
}

// The horse's actor: button 4 walks, button 5 runs; a warp puts it on its goal.
void ActStageHorse(S_HORSE_AI& horse) {
  if ((horse.m_dwFlags & kHorseAiWarp) != 0) {
    for (int i = 0; i < 4; ++i) horse.m_vPos[i] = horse.m_vGoal[i];
    horse.m_dwFlags &= ~kHorseAiWarp;
  }
  const uint64_t qwButtons = horse.m_dwButtons[0] | (uint64_t{horse.m_dwButtons[1]} << 32);
  float fSpeed = 0.0f;
  if ((qwButtons & kOfficerButtonGuard) != 0) fSpeed = kStageMoverRun;
  else if ((qwButtons & kOfficerButton4) != 0) fSpeed = kStageMoverWalk;
  ASSERT_NO_FATAL_FAILURE(StageMoverTurnAndStep(horse.m_vPos, &horse.m_fFacing, horse.m_fWantFacing, fSpeed));
  StageMoverOnFloor(horse.m_vPos);
  if ((horse.m_dwFlags & kHorseAiKeepFacing) == 0) horse.m_fWantFacing = kStageMoverNoFacing;
  if ((horse.m_dwFlags & kHorseAiKeepMovement) == 0) horse.m_dwButtons[0] = horse.m_dwButtons[1] = 0;
}

// The movers read the battle's own probes (the stage, the navigation map and the chains
// over the bound context); only the actor's kind and mount come from the test.
class MoversMiniStageTest : public WaypointMiniStageTest {
 protected:
  void SetUp() override {
    WaypointMiniStageTest::SetUp();
    m_dwSavedSeed = GetRandomSeed();
    SetRandomSeed(7676);
    BindMoverWaypointContext(&m_Context);
    S_MOVER_PROBES& probes = GetMoverProbes();
    probes.pfnUnitKind = [](const S_OFFICER_AI* p) { return g_anStageMoverKind[p->m_nId % kStageMoverOfficers]; };
    probes.pfnIsRiding = [](const S_OFFICER_AI* p) { return g_abStageMoverRiding[p->m_nId % kStageMoverOfficers]; };
  }
  void TearDown() override {
    RestoreMoverProbes();
    BindMoverWaypointContext(nullptr);
    SetRandomSeed(m_dwSavedSeed);
    WaypointMiniStageTest::TearDown();
  }
  uint32_t m_dwSavedSeed = 0;
};

TEST_F(MoversMiniStageTest, SeededMovesKeepEveryWishAndPositionFiniteAndOnTheMap) {
  std::vector<S_OFFICER_AI> officers(kStageMoverOfficers);
  std::vector<S_HORSE_AI> horses(kStageMoverHorses);
  std::mt19937 random(76);
  std::uniform_real_distribution<float> onStage(0.0f, 7999.0f);
  std::uniform_real_distribution<float> onMap(0.0f, 95999.0f);
  std::uniform_real_distribution<float> anyHeading(-3.14159f, 3.14159f);
  for (uint32_t i = 0; i < kStageMoverOfficers; ++i) {
    InitOfficerAiRecord(&officers[i], i);
    officers[i].m_vPos[0] = onStage(random);
    officers[i].m_vPos[2] = onStage(random);
    officers[i].m_fFacing = anyHeading(random);
    StageMoverOnFloor(officers[i].m_vPos);
    officers[i].m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officers[i].m_vPos));
    g_anStageMoverKind[i] = i % 10 == 7 ? 23 : 10;
    g_abStageMoverRiding[i] = i % 3 == 1;
  }
  for (uint32_t i = 0; i < kStageMoverHorses; ++i) {
    InitHorseAiRecord(&horses[i], i);
    horses[i].m_vPos[0] = onStage(random);
    horses[i].m_vPos[2] = onStage(random);
    horses[i].m_fFacing = anyHeading(random);
    StageMoverOnFloor(horses[i].m_vPos);
  }
  const float kStops[] = {100.0f, 200.0f, 300.0f, 500.0f};
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  uint32_t dwThinks = 0;
  uint32_t dwMoved = 0;    // thinks after which the mover stood elsewhere
  uint32_t dwArrived = 0;  // moves that ended with the mover's "arrived"
  for (uint32_t dwMove = 0; dwMove < 10000; ++dwMove) {
    const uint32_t dwWho = random() % (kStageMoverOfficers + kStageMoverHorses);
    const uint32_t dwMover = random() % 5;
    float* pvPos = dwWho < kStageMoverOfficers ? officers[dwWho].m_vPos : horses[dwWho - kStageMoverOfficers].m_vPos;
    // Mostly on the stage; some anywhere on the map, a few past the map's edge from
    // near it, a few not numbers.
    const uint32_t dwWhere = random() % 100;
    float vTarget[4] = {onStage(random), 0.0f, onStage(random), 1.0f};
    if (dwWhere >= 98) {
      vTarget[dwWhere == 98 ? 0 : 2] = dwWhere == 98 ? kNaN : -kInf;
    } else if (dwWhere >= 94) {
      // The mover is set down within 300 of an edge; the target lies 700 beyond it.
      const uint32_t dwAxis = dwWhere & 1u ? 2u : 0u;
      const bool bHigh = random() % 2 != 0;
      const float fDepth = static_cast<float>(random() % 300);
      pvPos[0] = onMap(random);
      pvPos[2] = onMap(random);
      pvPos[dwAxis] = bHigh ? kMapClampMax - fDepth : fDepth;
      vTarget[0] = pvPos[0] + static_cast<float>(random() % 2000) - 1000.0f;
      vTarget[2] = pvPos[2] + static_cast<float>(random() % 2000) - 1000.0f;
      vTarget[dwAxis] = bHigh ? kMapClampMax + 700.0f : -700.0f;
      if (dwWho < kStageMoverOfficers) officers[dwWho].m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officers[dwWho].m_vPos));
    } else if (dwWhere >= 85) {
      vTarget[0] = onMap(random);
      vTarget[2] = onMap(random);
    }
    const uint32_t dwTargetArea =
        std::isfinite(vTarget[0]) && std::isfinite(vTarget[2]) ? GetAreaNodeOfRecord(vTarget) : 128u;
    const float fStop = kStops[random() % 4];
    SCOPED_TRACE(testing::Message() << "move " << dwMove << " mover " << dwWho << " kind " << dwMover);
    if (dwWho < kStageMoverOfficers) {
      S_OFFICER_AI& officer = officers[dwWho];
      // A new move is an action change: the pending cells go.
      officer.m_dwFlags &= ~(kOfficerAiStoredAreaCell | kOfficerAiStoredNavCell | kOfficerAiNoRoute);
      officer.m_nAction = random() % 8 == 0 ? 44 : 0;
      S_OFFICER_AI& linked = officers[(dwWho + 1 + random() % (kStageMoverOfficers - 1)) % kStageMoverOfficers];
      officer.m_pLinked = dwMover == 1 && random() % 10 != 0 ? &linked : nullptr;
      for (int nThink = 0; nThink < kStageMoverThinks; ++nThink) {
        const float vBefore[4] = {officer.m_vPos[0], officer.m_vPos[1], officer.m_vPos[2], 1.0f};
        bool bOnWay = true;
        switch (dwMover) {
          case 0: bOnWay = MoveTowardPosition(&officer, vTarget, dwTargetArea, fStop); break;
          case 1: bOnWay = MoveTowardLinked(&officer, fStop); break;
          case 2: WalkTowardHeading(&officer, SteerAroundObstacles(&officer, GetYawTo(officer.m_vPos, vTarget))); break;
          case 3: bOnWay = MoveTowardPositionGuarded(&officer, vTarget, dwTargetArea, fStop); break;
          default: bOnWay = FaceTowardPositionWide(&officer, vTarget, dwTargetArea); break;
        }
        ++dwThinks;
        ASSERT_TRUE(IsStageMoverWish(officer.m_fWantFacing)) << officer.m_fWantFacing;
        ASSERT_NO_FATAL_FAILURE(ActStageOfficer(officer));
        ASSERT_TRUE(IsOnMapPoint(officer.m_vPos)) << officer.m_vPos[0] << ", " << officer.m_vPos[2];
        officer.m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officer.m_vPos));
        dwMoved += GetDistanceXZ(vBefore, officer.m_vPos) > 1.0f ? 1 : 0;
        if (!bOnWay) {
          ++dwArrived;
          break;
        }
      }
    } else {
      S_HORSE_AI& horse = horses[dwWho - kStageMoverOfficers];
      CHorseActions context;
      context.m_pCurrent = &horse;
      horse.m_dwFlags &= ~(kHorseAiPendingAreaCell | kHorseAiPendingNavCell | kHorseAiNoRoute);
      horse.m_nAction = random() % 8 == 0 ? kHorseActUnstick : 0;
      for (int nThink = 0; nThink < kStageMoverThinks; ++nThink) {
        const float vBefore[4] = {horse.m_vPos[0], horse.m_vPos[1], horse.m_vPos[2], 1.0f};
        bool bOnWay = true;
        switch (dwMover) {
          case 0:
          case 1: bOnWay = MoveHorseTo(&context, vTarget, dwTargetArea, fStop); break;
          case 2: bOnWay = RunHorseTo(&context, vTarget, dwTargetArea, fStop); break;
          case 3: WalkHorseOnHeading(&context, SteerHorseAround(&context, GetYawTo(horse.m_vPos, vTarget))); break;
          default:
            // No player's officer on this field: the warp is refused only for a point
            // that is not a number or a horse in a split cell.
            bOnWay = false;
            if (WarpHorseTo(&context, vTarget, 0.0f)) {
              ASSERT_TRUE(IsOnMapPoint(horse.m_vGoal));
            }
            break;
        }
        ++dwThinks;
        ASSERT_TRUE(IsStageMoverWish(horse.m_fWantFacing)) << horse.m_fWantFacing;
        ASSERT_NO_FATAL_FAILURE(ActStageHorse(horse));
        ASSERT_TRUE(IsOnMapPoint(horse.m_vPos)) << horse.m_vPos[0] << ", " << horse.m_vPos[2];
        dwMoved += GetDistanceXZ(vBefore, horse.m_vPos) > 1.0f ? 1 : 0;
        if (!bOnWay) {
          ++dwArrived;
          break;
        }
      }
    }
    if (dwWhere >= 94 && dwWhere < 98) {
      // Off the stage's nodes there is no route: the next move starts on the stage again.
      pvPos[0] = onStage(random);
      pvPos[2] = onStage(random);
      if (dwWho < kStageMoverOfficers) officers[dwWho].m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officers[dwWho].m_vPos));
    }
  }
  EXPECT_GT(dwThinks, 10000u);
  EXPECT_GT(dwMoved, dwThinks / 3) << "the movers mostly get somewhere";
  EXPECT_GT(dwArrived, 200u) << "and some of them arrive";
}

}  // namespace
