/*
 * Checks the battle's ground-plane geometry: headings, points along a heading, distances, the area
 * at a position, a free point in an area and the turned slot offsets of a job. The heading
 * functions run without a battle. The area and troop queries read a block that the fixture makes,
 * with the mode flags cleared and a fixed seed, and the slot offsets read a job table that is
 * filled before the test and emptied after it. The last test makes the battle queries with no
 * block and expects their answers for none.
 */
#include "battle/core/battle_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "battle/core/area_grid.h"
#include "battle/tables/param_tables.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tools/battle/param_table_writer.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kPiF = std::numbers::pi_v<float>;

// The heading runs from the second position to the first, is 0 along +z and grows towards +x.
TEST(BattleGeometry, HeadingsBetweenPositions) {
  const float vB[4] = {5000.0f, 40.0f, 7000.0f, 1.0f};
  struct Case {
    float m_fDx, m_fDz;
    float m_fHeading;
  };
  const Case aCases[] = {
      {0, 10, 0.0f},
      {10, 0, kPiF / 2},   // along +x
      {0, -10, kPiF},      // along -z: pi itself, not wrapped to -pi
      {-10, 0, -kPiF / 2},
      {10, 10, kPiF / 4},
      {-10, -10, -3 * kPiF / 4},
      {0, 0, 0.0f},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(::testing::Message() << c.m_fDx << ", " << c.m_fDz);
    const float vA[4] = {vB[0] + c.m_fDx, 900.0f, vB[2] + c.m_fDz, 1.0f};
    EXPECT_FLOAT_EQ(GetHeadingBetween(vA, vB), c.m_fHeading);
  }
  const float vA[4] = {vB[0], 0.0f, vB[2] - 10.0f, 1.0f};
  EXPECT_GT(GetHeadingBetween(vA, vB), 0.0f) << "pi stays positive";
}

// The result is meant for the range above -pi up to pi, but a whole turn is added or taken off
// once at most, so 5 pi comes out as 3 pi. Callers have to pass a heading no more than a turn out
// of range.
TEST(BattleGeometry, HeadingWrapMakesOneCorrectionInDoublePrecision) {
  struct Case {
    double m_dIn;
    double m_dOut;
  };
  const Case aCases[] = {
      {3 * kPi / 2, -kPi / 2},
      {-kPi, kPi},
      {kPi, kPi},
      {-3 * kPi / 2, kPi / 2},
      {0.5, 0.5},
      {-0.5, -0.5},
      {2 * kPi, 0.0},
      {5 * kPi, 3 * kPi},  // one correction only
      {-5 * kPi, -3 * kPi},
  };
  for (const Case& c : aCases) {
    EXPECT_FLOAT_EQ(WrapHeading(c.m_dIn), static_cast<float>(c.m_dOut)) << c.m_dIn;
  }
  // The float nearest pi lies above pi: as a heading it is a hair past the half turn.
  EXPECT_LT(WrapHeading(kPiF), 0.0f);
  EXPECT_GT(WrapHeading(-kPiF), 0.0f);
}

TEST(BattleGeometry, PointAlongHeading) {
  const float vStart[4] = {1000.0f, 77.0f, 2000.0f, 1.0f};
  float vOut[4];
  GetPointAlongHeading(vStart, 0.0f, 200.0f, vOut);
  EXPECT_EQ(vOut[0], 1000.0f);
  EXPECT_EQ(vOut[1], 77.0f);
  EXPECT_EQ(vOut[2], 2200.0f);
  EXPECT_EQ(vOut[3], 1.0f);

  GetPointAlongHeading(vStart, kPiF / 2, 100.0f, vOut);
  EXPECT_NEAR(vOut[0], 1100.0f, 1e-3f);
  EXPECT_NEAR(vOut[2], 2000.0f, 1e-3f);

  // The length 50 * sqrt(2) on a diagonal moves 50 along each axis, here both backwards: 1000 - 50
  // = 950 and 2000 - 50 = 1950.
  GetPointAlongHeading(vStart, -3 * kPiF / 4, std::sqrt(2.0f) * 50.0f, vOut);
  EXPECT_NEAR(vOut[0], 950.0f, 1e-3f);
  EXPECT_NEAR(vOut[2], 1950.0f, 1e-3f);

  // In place.
  float vPoint[4] = {10.0f, 1.0f, 20.0f, 1.0f};
  // Input and output are the same array, so the function must not need an input it has already
  // overwritten.
  GetPointAlongHeading(vPoint, kPiF, 5.0f, vPoint);
  EXPECT_NEAR(vPoint[0], 10.0f, 1e-5f);
  EXPECT_NEAR(vPoint[2], 15.0f, 1e-5f);
  EXPECT_EQ(vPoint[1], 1.0f);
}

class BattleGeometryTest : public BattleBlockTest {};

TEST_F(BattleGeometryTest, TroopDistanceIsOnTheGroundPlane) {
  float(&vA)[4] = m_pState->m_Troop[3].m_vPos;
  float(&vB)[4] = m_pState->m_Troop[79].m_vPos;
  // The offsets 300 and 400 give sqrt(90000 + 160000) = 500; the height difference of 5000 must
  // not count.
  vA[0] = 1000.0f, vA[1] = 0.0f, vA[2] = 1000.0f;
  vB[0] = 1300.0f, vB[1] = 5000.0f, vB[2] = 1400.0f;
  EXPECT_FLOAT_EQ(GetTroopDistance(3, 79), 500.0f);
  EXPECT_FLOAT_EQ(GetTroopDistance(79, 3), 500.0f);
  EXPECT_EQ(GetTroopDistance(3, 3), 0.0f);
  // A number past troop 79 gives the largest finite float in either place, so such a troop
  // compares as the farthest.
  EXPECT_EQ(GetTroopDistance(3, 80), 3.4028235e38f);
  EXPECT_EQ(GetTroopDistance(1000, 3), 3.4028235e38f);
}

TEST_F(BattleGeometryTest, AreaIdAtACellWithAndWithoutTheSplitTest) {
  SetCell(3, 7, 11, 22, 1);
  const float vFirstPart[4] = {3900.0f, 0.0f, 7900.0f, 1.0f};
  const float vRest[4] = {3100.0f, 0.0f, 7100.0f, 1.0f};
  EXPECT_EQ(GetAreaIdAt(vFirstPart), 11u);
  EXPECT_EQ(GetAreaIdAt(vRest), 22u);
  EXPECT_EQ(GetAreaIdAtCell(vFirstPart, true), 11u);
  EXPECT_EQ(GetAreaIdAtCell(vFirstPart, false), 22u);
  EXPECT_EQ(GetAreaIdAtCell(vRest, true), 22u);

  // The stage is asked about the point high above the position.
  SetCell(3, 7, 11, 22, 5);
  GetGameModeState().SetFlagBits(kGameModeFlagStageLoaded);
  CBattleStageDouble stage;
  stage.m_dwCellFlags = 0x2;
  stage.m_bGround = true;
  const float vLow[4] = {3500.0f, -20.0f, 7500.0f, 0.0f};
  EXPECT_EQ(GetAreaIdAtCell(vLow, false), 22u);
  EXPECT_TRUE(stage.m_aCalls.empty());
  EXPECT_EQ(GetAreaIdAtCell(vLow, true), 11u);
  ASSERT_EQ(stage.m_aCalls.size(), 3u);
  const auto& ground = stage.m_aCalls.back();
  EXPECT_EQ(ground.m_Name, "ground");
  EXPECT_EQ(ground.m_vPosition[0], 3500.0f);
  // The query keeps x and z but replaces the height -20 with 10000 and the fourth component 0 with
  // 1.
  EXPECT_EQ(ground.m_vPosition[1], 10000.0f);
  EXPECT_EQ(ground.m_vPosition[2], 7500.0f);
  EXPECT_EQ(ground.m_vPosition[3], 1.0f);
}

TEST_F(BattleGeometryTest, FreePointInAnArea) {
  struct Case {
    const char* m_pszName;
    std::vector<std::pair<uint32_t, uint32_t>> m_Cells;  // (x, z)
    std::vector<uint8_t> m_abySplit;                     // per listed cell
    uint8_t m_byCellZeroSplit;
    // How many random numbers the pick uses: with split cells one per cell up to 10, so three cost
    // 3 and twelve cost 10, but none for a single cell, an empty list or a first cell with split
    // 5.
    uint32_t m_dwDraws;
    bool m_bOwnPosition;
  };
  const Case aCases[] = {
      {"one plain cell", {{40, 8}}, {0}, 6, 0, false},
      {"one split cell", {{40, 8}}, {2}, 6, 0, true},
      {"first cell's boundary is the stage's", {{40, 8}, {41, 8}}, {5, 0}, 6, 0, true},
      {"no cells", {}, {}, 6, 0, true},
      {"no cells, cell 0 the stage's", {}, {}, 5, 0, true},
      {"twelve split cells",
       {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2}, {12, 2}},
       {1, 2, 3, 4, 6, 7, 1, 2, 3, 4, 6, 9},
       6,
       10,
       true},
      {"three split cells", {{1, 2}, {2, 2}, {3, 2}}, {1, 2, 3}, 6, 3, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.m_pszName);
    S_AREA_NODE& node = m_pState->m_AreaNode[30];
    node.m_vPos[0] = 77000.0f, node.m_vPos[1] = 12.0f, node.m_vPos[2] = 5000.0f, node.m_vPos[3] = 1.0f;
    // The cases share the start of the pool; SetNodeCells would hand out further entries with each
    // call.
    node.m_Cells.Attach(m_pState->m_awAreaCellPool, static_cast<uint32_t>(c.m_Cells.size()));
    for (size_t i = 0; i < c.m_Cells.size(); ++i) {
      const auto [dwX, dwZ] = c.m_Cells[i];
      node.m_Cells.Append(static_cast<uint16_t>(dwZ * 96 + dwX));
      SetCell(dwX, dwZ, 30, 31, c.m_abySplit[i]);
    }
    SetCell(0, 0, 30, 31, c.m_byCellZeroSplit);

    uint32_t dwExpectedSeed = GetRandomSeed();
    // Repeats the generator's own step on the seed, so comparing seeds afterwards counts the draws
    // without touching the generator.
    for (uint32_t d = 0; d < c.m_dwDraws; ++d) dwExpectedSeed = dwExpectedSeed * 1103515245u + 12345u;
    float vPoint[4] = {-1, -1, -1, -1};
    EXPECT_TRUE(PickFreePointInArea(30, vPoint));
    EXPECT_EQ(GetRandomSeed(), dwExpectedSeed) << "draws";
    if (c.m_bOwnPosition) {
      EXPECT_EQ(vPoint[0], 77000.0f);
      EXPECT_EQ(vPoint[1], 12.0f);
      EXPECT_EQ(vPoint[2], 5000.0f);
      EXPECT_EQ(vPoint[3], 1.0f);
    } else {
      EXPECT_EQ(vPoint[0], c.m_Cells[0].first * 1000.0f + 500.0f);
      EXPECT_EQ(vPoint[1], 0.0f);
      EXPECT_EQ(vPoint[2], c.m_Cells[0].second * 1000.0f + 500.0f);
      EXPECT_EQ(vPoint[3], 1.0f);
    }
  }
}

TEST_F(BattleGeometryTest, FreePointTakesTheFirstPlainCellTheDrawsPick) {
  // Cells listed as z * 96 + x; their records lie at x * 96 + z.
  SetNodeCells(8, {{10, 60}, {11, 60}, {12, 61}, {13, 61}});
  SetCell(10, 60, 8, 9, 1);
  SetCell(11, 60, 8, 9, 3);
  SetCell(12, 61, 8, 9, 0);
  SetCell(13, 61, 8, 9, 4);
  SetCell(60, 10, 8, 9, 0);  // the transposed cells, plain: must not be read
  SetCell(60, 11, 8, 9, 0);
  SetCell(61, 13, 8, 9, 0);
  for (uint32_t dwSeed : {1u, 77u, 4000u, 123456789u}) {
    SetRandomSeed(dwSeed);
    uint32_t dwDraws = 0;
    while (DrawRandom() % 4 != 2) ++dwDraws;
    ++dwDraws;
    SetRandomSeed(dwSeed);
    float vPoint[4];
    ASSERT_TRUE(PickFreePointInArea(8, vPoint));
    // Four listed cells allow four draws. A hit among them gives the centre of cell (12, 61),
    // 12500 and 61500; a later one comes too late and the node's own position is used.
    if (dwDraws <= 4) {
      EXPECT_EQ(vPoint[0], 12500.0f) << dwSeed;
      EXPECT_EQ(vPoint[2], 61500.0f) << dwSeed;
    } else {
      EXPECT_EQ(vPoint[0], m_pState->m_AreaNode[8].m_vPos[0]) << dwSeed;
    }
  }

  float vPoint[4] = {5, 5, 5, 5};
  EXPECT_FALSE(PickFreePointInArea(128, vPoint));
  EXPECT_EQ(vPoint[0], 0.0f);
  EXPECT_EQ(vPoint[3], 1.0f);
}

class JobSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<JobFileRecord> aRows(kJobCount);
    for (JobFileRecord& row : aRows) row[0] = 1;
    // Job 4: slot 2 at x 3, z -2; slot 29 at x -8, z 8. File words 8 + slot (x) and
    // 38 + slot (z).
    aRows[4][8 + 2] = 3;
    aRows[4][38 + 2] = -2;
    // Slot 29 is the last one: its x is word 8 + 29 = 37, right before slot 0's z at word 38.
    aRows[4][8 + 29] = -8;
    aRows[4][38 + 29] = 8;
    const auto abyFile = BuildJobFile(aRows);
    ASSERT_TRUE(ParseJobFile(abyFile.data(), abyFile.size()));
  }
  // A failed load leaves the table zeroed, as the other tests expect it.
  void TearDown() override { EXPECT_FALSE(ParseJobFile(nullptr, 0)); }
};

TEST_F(JobSlotTest, SlotOffsetsTurnWithTheHeading) {
  float vOffset[4];
  ASSERT_TRUE(GetJobSlotOffset(4, 2, 0.0f, vOffset));
  // The file's slot offsets are in hundreds, so 3 and -2 become 300 and -200.
  EXPECT_EQ(vOffset[0], 300.0f);
  EXPECT_EQ(vOffset[1], 0.0f);
  EXPECT_EQ(vOffset[2], -200.0f);
  EXPECT_EQ(vOffset[3], 0.0f);

  // A quarter turn: x' = x cos a + z sin a, z' = z cos a - x sin a.
  ASSERT_TRUE(GetJobSlotOffset(4, 2, kPiF / 2, vOffset));
  // With cos 0 and sin 1 the new x is the old z, -200, and the new z is minus the old x, -300.
  EXPECT_NEAR(vOffset[0], -200.0f, 1e-3f);
  EXPECT_NEAR(vOffset[2], -300.0f, 1e-3f);
  EXPECT_EQ(vOffset[1], 0.0f);
  EXPECT_EQ(vOffset[3], 0.0f);

  ASSERT_TRUE(GetJobSlotOffset(4, 29, kPiF, vOffset));
  EXPECT_NEAR(vOffset[0], 800.0f, 1e-3f);
  EXPECT_NEAR(vOffset[2], -800.0f, 1e-3f);

  ASSERT_TRUE(GetJobSlotOffset(4, 0, 1.0f, vOffset));
  EXPECT_EQ(vOffset[0], 0.0f);
  EXPECT_EQ(vOffset[2], 0.0f);

  // 0xffffffff is what -1 becomes as an unsigned number; it has to be refused like job 29 and slot
  // 30, and the offset cleared to zeros.
  for (const auto& [dwJob, dwSlot] : {std::pair{29u, 0u}, {4u, 30u}, {0xffffffffu, 2u}, {4u, 1000u}}) {
    float vNone[4] = {9, 9, 9, 9};
    EXPECT_FALSE(GetJobSlotOffset(dwJob, dwSlot, 0.0f, vNone)) << dwJob << " " << dwSlot;
    for (const float f : vNone) EXPECT_EQ(f, 0.0f);
  }
}

TEST(BattleGeometryWithoutBattle, QueriesAnswerNone) {
  // The answers below apply while no block exists, so a block left behind by an earlier test has
  // to stop this one.
  ASSERT_EQ(GetBattleState(), nullptr);
  const float vPosition[4] = {3500.0f, 0.0f, 7500.0f, 1.0f};
  EXPECT_EQ(GetAreaIdAt(vPosition), 128u);
  EXPECT_EQ(GetAreaIdAtCell(vPosition, false), 128u);
  EXPECT_EQ(GetTroopDistance(0, 1), 3.4028235e38f);
  float vPoint[4];
  EXPECT_FALSE(PickFreePointInArea(0, vPoint));
}

}  // namespace
