#include "stage/battle_stage_services_impl.h"

#include <gtest/gtest.h>

#include "coll_test_support.h"
#include "stage/collision/coll_sweep.h"
#include "stage/view_stage_services_impl.h"
#include "tests/view/terrain/landscape_fixture.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace battle_stage_services_impl_test {

using landscape_test::LandscapeTest;
using landscape_test::MakeGround;

// A 16 x 16-cell stage whose no-entry map blocks column 8 (x 2,000 to 2,250) whole and
// the half of cell (4, 4) at its low-x, high-z side.
class StageServicesTest : public LandscapeTest {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    CCellMapWriter noEnter(16, 16);
    for (uint32_t r = 0; r < 16; ++r) noEnter.Set(8, r, 1);
    noEnter.Set(4, 4, 2);
    CCellMapWriter flags(16, 16);
    flags.SetBit(2, 2, 1);
    flags.SetBit(2, 2, 2);
    m_NoEnter = noEnter.Write(ECellMapLayout::kGrid);
    m_Plain = CCellMapWriter(16, 16).Write(ECellMapLayout::kGrid);
    m_Flags = flags.Write(ECellMapLayout::kFlags);
    m_Step = CCellMapWriter(16, 16).Write(ECellMapLayout::kStep);
    m_Maps.SetImage(CCellMaps::kNoEnter, m_NoEnter.data(), m_NoEnter.size());
    m_Maps.SetImage(CCellMaps::kArea, m_Plain.data(), m_Plain.size());
    m_Maps.SetImage(CCellMaps::kSlope, m_Plain.data(), m_Plain.size());
    m_Maps.SetImage(CCellMaps::kFlags, m_Flags.data(), m_Flags.size());
    m_Maps.SetImage(CCellMaps::kStep, m_Step.data(), m_Step.size());
    ASSERT_TRUE(m_Maps.Check());
    RegisterStageServices();
    RegisterViewStageServices(GetStageViewServices());
  }
  void TearDown() override {
    g_pCellMaps = nullptr;
    RegisterViewStageServices(nullptr);
    RegisterBattleStageServices(nullptr);
    if (m_pLand != nullptr) Destroy(m_pLand);
    LandscapeTest::TearDown();
  }
  std::vector<uint8_t> m_NoEnter, m_Plain, m_Flags, m_Step;
  CCellMaps m_Maps;
  Terrain::Landscape* m_pLand = nullptr;
};

TEST_F(StageServicesTest, TheGroundsMoveClippingStopsAtTheNoEntryWalls) {
  m_pLand = LoadAndBuild(tools::BuildSdfFile(MakeGround(16, 16, 9, 2)));
  ASSERT_NE(m_pLand, nullptr);
  S_VECTOR4 vOut{}, vWall{};
  // No stage built yet: no wall.
  EXPECT_FALSE(m_pLand->ClipMoveToCellWalls(P4(1900, 0, 1000), P4(2100, 0, 1000), &vOut, &vWall, 30.0f, false));
  g_pCellMaps = &m_Maps;
  // Head-on into the blocked column: the body stops where it started.
  ASSERT_TRUE(m_pLand->ClipMoveToCellWalls(P4(1900, 0, 1000), P4(2100, 0, 1000), &vOut, &vWall, 30.0f, false));
  EXPECT_EQ(vOut.x, 1900.0f);
  EXPECT_EQ(vOut.z, 1000.0f);
  // At an angle: it slides along the wall and stays out of the column.
  ASSERT_TRUE(m_pLand->ClipMoveToCellWalls(P4(1900, 0, 1000), P4(2050, 0, 1150), &vOut, &vWall, 30.0f, false));
  EXPECT_LE(vOut.x + 30.0f, 2000.0f + 1e-3f);
  EXPECT_GT(vOut.z, 1000.0f);
  EXPECT_EQ(vWall.x, -1.0f);
  // Across the half cell's diagonal from its free side.
  ASSERT_TRUE(m_pLand->ClipMoveToCellWalls(P4(1200, 0, 1050), P4(1050, 0, 1200), &vOut, &vWall, 20.0f, false));
  EXPECT_FALSE(m_Maps.IsNoEnterBlocked(vOut));
  // A move in the open meets nothing.
  EXPECT_FALSE(m_pLand->ClipMoveToCellWalls(P4(500, 0, 500), P4(700, 0, 600), &vOut, &vWall, 30.0f, false));
}

TEST_F(StageServicesTest, BattleStateAndCameraQueriesReadTheStage) {
  const float v[4] = {600, 0, 600, 1};
  const float vBlocked[4] = {2100, 0, 600, 1};
  EXPECT_FALSE(TestCellFlag(1, v)) << "no stage built";
  EXPECT_FALSE(IsNoEnterBlocked(vBlocked));
  g_pCellMaps = &m_Maps;
  EXPECT_TRUE(TestCellFlag(1, v));
  EXPECT_TRUE(IsNoEnterBlocked(vBlocked));
  EXPECT_TRUE(TestCellFlag(2, P4(600, 0, 600)));
  EXPECT_FALSE(TestCellFlag(6, P4(600, 0, 600)));

  // A box piece under (600, 600) on the camera's and the battle state's queries.
  CCollTestStage stage;
  const uint32_t dwBox = stage.AddType(S_COLL_TYPE{1, 0, 1, 0, 0, 0, 1});
  stage.AddPiece(P4(550, 0, 550), P4(650, 80, 650), dwBox);
  stage.Build();
  float h = 0;
  S_VECTOR4 n{};
  EXPECT_TRUE(StageCollFindGround(P4(600, 100, 600), &h, &n));
  EXPECT_EQ(h, 80.0f);
  EXPECT_TRUE(StageCollFindCameraGround(P4(600, 100, 600), &h, &n));
  EXPECT_TRUE(StageCollGetFloorHeight(P4(600, 10, 600), &h)) << "a box top overhead";
  float vNormal[4] = {};
  AdvanceCollQueryStamp();
  EXPECT_TRUE(StageCollFindGround(v, &h, vNormal));
  uint32_t dwKind = 9;
  AdvanceCollQueryStamp();
  EXPECT_TRUE(StageCollGetFloorInfo(v, &h, &dwKind));
  EXPECT_EQ(dwKind, 1u);
  EXPECT_FALSE(SiegeIsObjectRegistered(32));
}

}  // namespace battle_stage_services_impl_test
}  // namespace
