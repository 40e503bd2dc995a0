// The placement services: the boarding point on a docked boat's deck edges (a
// writer-built boat part on a water stage), the random point of a ring, and the
// game-mode and stage questions.
#include "actor/core/act_placement_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor/action_mgr.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/managers/vessel_fixture.h"
#include "tools/stage/placement_writer.h"
#include "view/terrain/landscape.h"

namespace {

// One boat whose part has four deck edges around a 200 x 80 deck at height 30: edge 0
// along +z (x from -100 to 100), edge 1 along +x, edge 2 along -z, edge 3 along -x.
class BoatEdgeTest : public stage_test::VesselStageTest {
 protected:
  void SetUp() override {
    VesselStageTest::SetUp();
    const S_VECTOR4 aCorner[4] = {{-100, 30, 40, 1}, {100, 30, 40, 1}, {100, 30, -40, 1}, {-100, 30, -40, 1}};
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aParts.push_back(tools::MakeOplPart(2));
    for (uint32_t k = 0; k < 4; ++k) {
      writer.aParts[0].avPoint[14 + k] = aCorner[k];
      writer.aParts[0].avPoint[18 + k] = aCorner[(k + 1) % 4];
    }
    writer.aTypes.resize(3);
    m_File = writer.Build();
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    m_dwBoat = LaunchBoat({}, {});
    m_pObject = CStageBoatManager::Get()->GetBoat(m_dwBoat)->m_pObject;
    ASSERT_NE(m_pObject, nullptr);
    m_pObject->pMember = COpl::Get()->GetGroupMember(0, 0);
    m_pObject->dwPart = 0;
    g_pLandscape = &m_Ground;
  }
  void TearDown() override {
    g_pLandscape = nullptr;
    VesselStageTest::TearDown();
  }

  std::vector<uint8_t> m_File;
  uint32_t m_dwBoat = 0;
  S_COLL_PIECE* m_pObject = nullptr;
  Terrain::Landscape m_Ground;
};

TEST_F(BoatEdgeTest, TheNearestEdgeTakesTheProjection) {
  struct S_CASE {
    S_VECTOR4 vPosition;
    S_VECTOR4 vPoint;
    float fYaw;
  };
  const S_CASE aCases[] = {
      // Off the +z side: edge 0 (x grows along it; up x edge points to -z).
      {{10, 30, 300, 1}, {10, 30, 40, 1}, zeb2::kPi},
      // Off the -z side: edge 2.
      {{-20, 0, -250, 1}, {-20, 30, -40, 1}, 0.0f},
      // Off the +x side: edge 1 (z falls along it; up x edge points to +x... turned).
      {{300, 30, 10, 1}, {100, 30, 10, 1}, -zeb2::kHalfPi},
      // Above the deck: every edge takes the projection, the nearest (edge 0) wins.
      {{0, 30, 30, 1}, {0, 30, 40, 1}, zeb2::kPi},
  };
  for (const S_CASE& c : aCases) {
    uint8_t byKind = 0;
    S_VECTOR4 vPoint{};
    S_VECTOR4 vAngles{1, 1, 1, 1};
    ASSERT_TRUE(FindBoatEdgePoint(c.vPosition, &byKind, &vPoint, &vAngles)) << c.vPosition.x;
    EXPECT_EQ(byKind, 0x40 | m_dwBoat);
    EXPECT_NEAR(vPoint.x, c.vPoint.x, 0.01f);
    EXPECT_NEAR(vPoint.y, c.vPoint.y, 0.01f);
    EXPECT_NEAR(vPoint.z, c.vPoint.z, 0.01f);
    EXPECT_EQ(vAngles.x, 0.0f);
    EXPECT_NEAR(std::fabs(vAngles.y), std::fabs(c.fYaw), 1e-5f) << c.vPosition.x;
    if (std::fabs(c.fYaw) < 3.0f) {
      EXPECT_NEAR(vAngles.y, c.fYaw, 1e-5f);
    }
    EXPECT_GT(vAngles.y, -zeb2::kPi);  // wrapped into (-pi, pi]
    EXPECT_EQ(vAngles.z, 0.0f);
    EXPECT_EQ(vAngles.w, 0.0f);
  }
}

TEST_F(BoatEdgeTest, NoBoardingPointLeavesTheOutputs) {
  uint8_t byKind = 0x3f;
  S_VECTOR4 vPoint{7, 7, 7, 7};
  S_VECTOR4 vAngles{7, 7, 7, 7};
  const auto ExpectNone = [&](const S_VECTOR4& vPosition, const char* pszWhy) {
    EXPECT_FALSE(FindBoatEdgePoint(vPosition, &byKind, &vPoint, &vAngles)) << pszWhy;
    EXPECT_EQ(byKind, 0x3f) << pszWhy;
    EXPECT_EQ(vPoint.x, 7.0f) << pszWhy;
    EXPECT_EQ(vAngles.y, 7.0f) << pszWhy;
  };
  // Beyond the 500 search range.
  ExpectNone({0, 30, 520, 1}, "far");
  // Off a corner: no edge takes the projection.
  ExpectNone({300, 30, 300, 1}, "corner");
  // No ground.
  g_pLandscape = nullptr;
  ExpectNone({10, 30, 300, 1}, "no ground");
  g_pLandscape = &m_Ground;
  // No water on the stage.
  CStageScene::Get()->m_byWater = 0;
  ExpectNone({10, 30, 300, 1}, "no water");
  CStageScene::Get()->m_byWater = 1;
  // The boat was taken out of use.
  ASSERT_TRUE(CStageBoatManager::Get()->DisableBoat(m_dwBoat));
  ExpectNone({10, 30, 300, 1}, "free boat");
}

TEST_F(BoatEdgeTest, ADegenerateEdgeIsSkipped) {
  // Edge 0 shrunk to a point (shorter than 1.19e-5): the point off the +z side now
  // lands on the -z edge instead of dividing by nothing.
  std::vector<uint8_t> file;
  {
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aParts.push_back(tools::MakeOplPart(2));
    const S_VECTOR4 aCorner[4] = {{-100, 30, 40, 1}, {100, 30, 40, 1}, {100, 30, -40, 1}, {-100, 30, -40, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
      writer.aParts[0].avPoint[14 + k] = aCorner[k];
      writer.aParts[0].avPoint[18 + k] = aCorner[(k + 1) % 4];
    }
    writer.aParts[0].avPoint[18] = {-100.0f, 30.0f, 40.000004f, 1.0f};
    writer.aTypes.resize(3);
    file = writer.Build();
  }
  ASSERT_TRUE(COpl::Get()->BindSections(file.data(), file.size()));
  m_pObject->pMember = COpl::Get()->GetGroupMember(0, 0);
  uint8_t byKind = 0;
  S_VECTOR4 vPoint{};
  S_VECTOR4 vAngles{};
  ASSERT_TRUE(FindBoatEdgePoint({10, 30, 60, 1}, &byKind, &vPoint, &vAngles));
  EXPECT_TRUE(std::isfinite(vPoint.x));
  EXPECT_NEAR(vPoint.z, -40.0f, 0.01f);
  EXPECT_NEAR(vAngles.y, 0.0f, 1e-5f);
}

TEST_F(BoatEdgeTest, TheStageSceneFlagIsTheShadowMapFlagWhenThereIsGround) {
  EXPECT_FALSE(IsStageSceneFlagSet());
  CStageScene::Get()->m_byStageShadow = 1;
  EXPECT_TRUE(IsStageSceneFlagSet());
  g_pLandscape = nullptr;
  CStageScene::Get()->m_byStageShadow = 0;
  EXPECT_TRUE(IsStageSceneFlagSet());  // no ground
}

// --- RandomPointInRing --------------------------------------------------------------------

TEST(RandomPointInRing, TwoDrawsAngleThenDistance) {
  const S_VECTOR4 vCentre = {100.0f, 55.0f, -40.0f, 0.25f};
  for (uint32_t dwSeed : {1u, 77u, 123456u, 0xdeadbeefu}) {
    SetRandomSeed(dwSeed);
    const uint32_t r1 = DrawRandom();
    const uint32_t r2 = DrawRandom();
    const uint32_t dwAfter = GetRandomSeed();
    SetRandomSeed(dwSeed);
    S_VECTOR4 v{};
    RandomPointInRing(vCentre, 100.0f, 300.0f, &v);
    EXPECT_EQ(GetRandomSeed(), dwAfter);
    const double fAngle = (180.0 - r1 * 360.0 / 65536.0) * 3.14159265358979 / 180.0;
    const double fDistance = 100.0 + 200.0 * r2 / 65536.0;
    EXPECT_NEAR(v.x, 100.0 + fDistance * std::sin(fAngle), 0.01);
    EXPECT_NEAR(v.z, -40.0 + fDistance * std::cos(fAngle), 0.01);
    EXPECT_EQ(v.y, 55.0f);
    EXPECT_EQ(v.w, 0.25f);
    const float fRadius = std::hypot(v.x - 100.0f, v.z + 40.0f);
    EXPECT_GE(fRadius, 99.99f);
    EXPECT_LT(fRadius, 300.0f);
  }
}

// --- game-mode and stage questions ----------------------------------------------------

class GameModeQueryTest : public testing::Test {
 protected:
  // Both ends clear the shared state: a test of another suite that ran a battle in this
  // program may have left it set.
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    SetActBattleState(nullptr);
    SetActBattleRunning(false);
    CGameModeState& state = GetGameModeState();
    state.m_dwFlags = 0;
    state.m_dwSetRequests = 0;
    state.m_nStage = 0;
  }
  CBattleState* FakeState() { return reinterpret_cast<CBattleState*>(&m_Storage); }
  alignas(16) uint8_t m_Storage[16] = {};
};

TEST_F(GameModeQueryTest, TimedStagesNeedABattleStateAndTheChallengeBit) {
  struct S_CASE {
    bool bState;
    bool bChallenge;
    int32_t nStage;
    bool b22;
    bool bNot20;
  };
  const S_CASE aCases[] = {
      {true, true, 22, true, true},   {true, true, 20, false, false}, {true, true, 5, false, true},
      {true, false, 22, false, false}, {false, true, 22, false, false},
  };
  for (const S_CASE& c : aCases) {
    SetActBattleState(c.bState ? FakeState() : nullptr);
    GetGameModeState().m_dwFlags = c.bChallenge ? kGameModeFlagChallenge : kGameModeFlagFreeMode;
    GetGameModeState().m_nStage = c.nStage;
    EXPECT_EQ(IsTimedStage22(), c.b22) << c.bState << c.bChallenge << c.nStage;
    EXPECT_EQ(IsTimedStageNot20(), c.bNot20) << c.bState << c.bChallenge << c.nStage;
  }
}

TEST_F(GameModeQueryTest, TheTimeStopIsAskedOnlyWhileABattleRuns) {
  RequestModeFlag20();
  EXPECT_EQ(GetGameModeState().GetSetRequests(), 0u);
  SetActBattleRunning(true);
  RequestModeFlag20();
  EXPECT_EQ(GetGameModeState().GetSetRequests(), kGameModeFlagTimeStop);
  // A request, not a change: the word moves at the commit.
  EXPECT_FALSE(GetGameModeState().TestFlags(kGameModeFlagTimeStop));
}

}  // namespace
