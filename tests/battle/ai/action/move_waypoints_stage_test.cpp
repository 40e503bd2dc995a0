// The waypoint chain over the mini stage: area nodes painted over its ground, a
// navigation map with scattered obstacles and the route search built over them; many
// seeded moves of officers and horses to random targets keep every waypoint and
// position finite and on the map.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "battle/ai/action/move_waypoints.h"
#include "battle/ai/battle_world.h"
#include "battle/ai/officer/horse_ai_record.h"
#include "battle/ai/officer/officer_ai_record.h"
#include "battle/ai/route/ai_geometry.h"
#include "battle/ai/route/area_node_lookup.h"
#include "battle/ai/route/route_search.h"
#include "battle/state/core/battle_state.h"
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
  // Stage, battle state, area nodes and links are in place before BuildAll runs. Each ASSERT that
  // fails returns from here at once; gtest then skips the test body but still calls TearDown,
  // which must cope with a half-built fixture.
  void SetUp() override {
    MiniStageTest::SetUp();
    OpenMiniStage(stage_test::S_MINI_STAGE_OPTIONS{});
    ASSERT_TRUE(StageInit(m_pStage));
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    m_pWorld = std::make_unique<CBattleWorld>();
    for (uint32_t x = 0; x < kStageCells; ++x)
      for (uint32_t z = 0; z < kStageCells; ++z) {
        // The cell table is indexed by x first, while the cell words kept for the nodes put z
        // first. Cell x 5, z 2 sits at 5 * kAreaGridSize + 2, but its word is 2 * kAreaGridSize +
        // 5.
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + z];
        cell.m_byFirstNode = 128;
        // The quadrant gives the node number: x 5, z 6 makes 1 + 1 + 2 = 4.
        cell.m_byDefaultNode = static_cast<uint8_t>(1 + (x >= 4 ? 1 : 0) + (z >= 4 ? 2 : 0));
        cell.m_bySplit = 0;
        cell.m_byFlags = 0xff;  // every link slot a way out and back
        m_aCells[cell.m_byDefaultNode].push_back(static_cast<uint16_t>(z * kAreaGridSize + x));
      }
    // The four nodes share one pool in consecutive slices. Each quadrant has 16 cells, so the
    // slices start at 0, 16, 32 and 48 and do not overlap.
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
    // Each call names a free slot on both nodes; reusing one would overwrite the earlier link.
    Link(1, 0, 2, 0, 2);
    Link(1, 1, 3, 0, 2);
    Link(3, 1, 4, 0, 2);
    Link(2, 1, 4, 1, 1);
    // Obstacles: a seeded scatter of plane-0 cells and a short wall in node 1.
    static uint8_t aPlane0[kNavPlaneBytes];
    static uint8_t aPlane1[kNavPlaneBytes];
    // The planes are static and keep their bits from one SetUp to the next, and Mark only sets
    // bits, so both are cleared first.
    std::fill(std::begin(aPlane0), std::end(aPlane0), 0);
    std::fill(std::begin(aPlane1), std::end(aPlane1), 0);
    std::mt19937 scatter(76);
    // A cell drawn twice does no harm, as Mark ORs its bit in.
    for (int i = 0; i < 120; ++i) Mark(aPlane0, scatter() % 32, scatter() % 32);
    for (uint32_t z = 2; z < 12; ++z) Mark(aPlane0, 8, z);
    m_pWorld->m_NavMap.Build(std::span<const uint8_t, kNavPlaneBytes>(aPlane0),
                             std::span<const uint8_t, kNavPlaneBytes>(aPlane1));
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
    m_pWorld->m_Region[0].m_byKind = kRegionListEnd;
    // The context points into the world, so it is usable only until TearDown resets m_pWorld.
    m_Context = {&m_pWorld->m_NavMap, &m_pWorld->m_RouteCache, m_pWorld->m_Region, m_pWorld->m_BaseAi};
  }
  void TearDown() override {
    CRouteSearch::Destroy();
    m_pWorld.reset();
    // The state is null when SetUp stopped before creating it.
    if (m_pState != nullptr) DestroyBattleState();
    MiniStageTest::TearDown();
  }
  // Writes both directions, so a link can be followed from either node.
  void Link(uint8_t a, uint32_t sa, uint8_t b, uint32_t sb, uint8_t byFlag) {
    m_pState->m_AreaNode[a].m_Link[sa] = {b, byFlag, 2};
    m_pState->m_AreaNode[b].m_Link[sb] = {a, byFlag, 2};
  }
  // Bits run along x within a row of z, lowest bit first: x 10, z 0 is bit 10, which is byte 1,
  // mask 4.
  static void Mark(uint8_t (&plane)[kNavPlaneBytes], uint32_t x, uint32_t z) {
    const uint32_t dwBit = z * kNavGridSize + x;
    plane[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CBattleWorld> m_pWorld;
  // Indexed by node number, 1 to 4; entry 0 stays empty.
  std::vector<uint16_t> m_aCells[5];
  S_WAYPOINT_CONTEXT m_Context;
};

// All four components must be finite, but only x and z are held to the map's range, both ends
// included.
bool IsOnMapPoint(const float (&v)[4]) {
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return v[0] >= 0.0f && v[0] <= kMapClampMax && v[2] >= 0.0f && v[2] <= kMapClampMax;
}

// The actor's part, for the test: a step of at most 250 toward the waypoint.
void StepToward(float (&vPos)[4], const float (&vWay)[4]) {
  const float fDistance = GetDistanceXZ(vPos, vWay);
  // Landing exactly on a near waypoint avoids stepping past it: from 600 away the distance goes to
  // 350, 100, then 0.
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
    // One move in ten draws its target from the wide range, where it falls inside the 8000-wide
    // stage only about once in 144 draws.
    const bool bFar = random() % 10 == 0;
    const float vTarget[4] = {bFar ? onMap(random) : onStage(random), 0.0f, bFar ? onMap(random) : onStage(random),
                              1.0f};
    const uint32_t dwTargetArea = GetAreaNodeOfRecord(vTarget);
    // Values 0 to 19 pick an officer and 20 to 29 a horse, so 23 is horses[3].
    const uint32_t dwWho = random() % (kWaypointOfficers + kWaypointHorses);
    for (int nThink = 0; nThink < 4; ++nThink) {
      float vWay[4];
      uint32_t dwArea = 0;
      if (dwWho < kWaypointOfficers) {
        S_OFFICER_AI& officer = officers[dwWho];
        // The fourth think of a move takes the follow path. The two functions order their
        // arguments differently: the target comes before the outputs here and after them in the
        // other.
        if (nThink == 3)
          ChooseFollowWaypoint(m_Context, &officer, vTarget, dwTargetArea, vWay, &dwArea);
        else
          ChooseMoveWaypoint(m_Context, &officer, vWay, &dwArea, vTarget, dwTargetArea);
        ASSERT_TRUE(IsOnMapPoint(vWay)) << "move " << dwMove;
        // Measured before the step, which may land on the waypoint and leave no distance to count.
        dwMoved += GetDistanceXZ(officer.m_vPos, vWay) > 1.0f ? 1 : 0;
        StepToward(officer.m_vPos, vWay);
        ASSERT_TRUE(IsOnMapPoint(officer.m_vPos)) << "move " << dwMove;
        // The step may have crossed into another node, so the area is looked up again before the
        // next think.
        officer.m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(officer.m_vPos));
        // About one think in eight drops the stored cells, so later thinks run both with and
        // without them. This draw happens for officers only; moving or removing it changes every
        // later move of the seeded sequence.
        if (random() % 8 == 0) officer.m_dwFlags &= ~(kOfficerAiStoredAreaCell | kOfficerAiStoredNavCell);
      } else {
        S_HORSE_AI& horse = horses[dwWho - kWaypointOfficers];
        // Made anew for each think, after the previous step has changed the horse's position.
        S_WAYPOINT_MOVER mover = MakeHorseWaypointMover(&horse);
        ChooseMoveWaypoint(m_Context, mover, vWay, &dwArea, vTarget, dwTargetArea);
        ASSERT_TRUE(IsOnMapPoint(vWay)) << "move " << dwMove;
        dwMoved += GetDistanceXZ(horse.m_vPos, vWay) > 1.0f ? 1 : 0;
        StepToward(horse.m_vPos, vWay);
        ASSERT_TRUE(IsOnMapPoint(horse.m_vPos)) << "move " << dwMove;
        // Cleared so that a think that found no route does not mark the next one.
        horse.m_dwFlags &= ~kHorseAiNoRoute;
      }
      EXPECT_LE(dwArea, 128u);
      ++dwSteps;
    }
  }
  // 10000 moves of 4 thinks each.
  EXPECT_EQ(dwSteps, 40000u);
  EXPECT_GT(dwMoved, dwSteps / 2) << "the movers mostly get somewhere";
}

}  // namespace
