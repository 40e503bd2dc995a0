#include "ai/world/region_entries.h"

#include <gtest/gtest.h>

#include "tests/battle/core/battle_block_fixture.h"

namespace {

S_REGION_ENTRY Entry(uint8_t byKind, uint16_t wAX, uint16_t wAZ, uint16_t wBX, uint16_t wBZ,
                     std::initializer_list<uint8_t> rectA, std::initializer_list<uint8_t> rectB) {
  S_REGION_ENTRY entry{};
  entry.m_byKind = byKind;
  entry.m_wPointA[0] = wAX;
  entry.m_wPointA[1] = wAZ;
  entry.m_wPointB[0] = wBX;
  entry.m_wPointB[1] = wBZ;
  std::copy(rectA.begin(), rectA.end(), entry.m_byRectA);
  std::copy(rectB.begin(), rectB.end(), entry.m_byRectB);
  return entry;
}

class RegionEntriesTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    for (S_REGION_ENTRY& entry : m_Entries) entry = Entry(kRegionListEnd, 0, 0, 0, 0, {}, {});
    // A gate between cells 10-11 (area 1 beyond side A) and 12-13 (area 2 beyond side B).
    SetCell(10, 5, 128, 1, 0);
    SetCell(12, 5, 128, 2, 0);
    m_Entries[0] = Entry(kRegionKindGate, 105, 55, 125, 55, {10, 5, 11, 6}, {12, 5, 13, 6});
  }
  S_REGION_ENTRY m_Entries[kRegionEntryCount];
};

TEST_F(RegionEntriesTest, AGateIsFoundFromEitherSide) {
  float vNear[4] = {};
  float vFar[4] = {};
  // In rectangle A heading for area 2 (rectangle B's lowest cell): near A, far B.
  ASSERT_TRUE(FindRegionEntryKind0(m_Entries, vNear, vFar, 11, 6, 2));
  EXPECT_FLOAT_EQ(vNear[0], 10500.0f);
  EXPECT_FLOAT_EQ(vFar[0], 12500.0f);
  EXPECT_FLOAT_EQ(vFar[2], 5500.0f);
  EXPECT_FLOAT_EQ(vFar[3], 1.0f);
  // In rectangle B heading for area 1: near B, far A.
  ASSERT_TRUE(FindRegionEntryKind0(m_Entries, vNear, vFar, 12, 5, 1));
  EXPECT_FLOAT_EQ(vNear[0], 12500.0f);
  EXPECT_FLOAT_EQ(vFar[0], 10500.0f);
  // Toward an area neither rectangle leads to, or from outside both.
  EXPECT_FALSE(FindRegionEntryKind0(m_Entries, vNear, vFar, 11, 6, 1));
  EXPECT_FALSE(FindRegionEntryKind0(m_Entries, vNear, vFar, 14, 5, 2));
}

TEST_F(RegionEntriesTest, TheListEndsAtKind255) {
  m_Entries[0].m_byKind = kRegionListEnd;
  m_Entries[1] = Entry(kRegionKindGate, 105, 55, 125, 55, {10, 5, 11, 6}, {12, 5, 13, 6});
  float vNear[4] = {};
  float vFar[4] = {};
  EXPECT_FALSE(FindRegionEntryKind0(m_Entries, vNear, vFar, 11, 6, 2));
  // A short span is read no further than it reaches.
  EXPECT_FALSE(FindRegionEntryKind0(std::span<const S_REGION_ENTRY>(m_Entries, 0), vNear, vFar, 11, 6, 2));
}

TEST_F(RegionEntriesTest, PassagesAndRegions) {
  m_Entries[1] = Entry(kRegionKindPassage, 30, 40, 50, 60, {1, 1, 3, 3}, {3, 3, 6, 6});
  m_Entries[2] = Entry(kRegionKindRegion, 70, 80, 90, 100, {20, 20, 21, 21}, {22, 20, 23, 21});
  float vOut[4] = {};
  const float vA[4] = {1500.0f, 0.0f, 2500.0f, 1.0f};   // cell (1, 2)
  const float vB[4] = {5500.0f, 0.0f, 5500.0f, 1.0f};   // cell (5, 5)
  const float vAB[4] = {3500.0f, 0.0f, 3500.0f, 1.0f};  // cell (3, 3): in both rectangles
  const struct {
    const float (*m_pA)[4];
    const float (*m_pB)[4];
    bool m_bFound;
  } kPassages[] = {{&vA, &vB, true}, {&vB, &vA, false}, {&vA, &vAB, false}};
  for (const auto& c : kPassages) {
    EXPECT_EQ(FindRegionEntryKind1(m_Entries, vOut, *c.m_pA, *c.m_pB), c.m_bFound);
  }
  ASSERT_TRUE(FindRegionEntryKind1(m_Entries, vOut, vA, vB));
  EXPECT_FLOAT_EQ(vOut[0], 3000.0f);
  EXPECT_FLOAT_EQ(vOut[2], 4000.0f);

  const float vInA[4] = {20500.0f, 0.0f, 21500.0f, 1.0f};
  const float vInB[4] = {23500.0f, 0.0f, 20500.0f, 1.0f};
  const float vOutside[4] = {99999.0f, 0.0f, -5.0f, 1.0f};  // clamped to cell (95, 0)
  ASSERT_TRUE(FindRegionEntryKind2(m_Entries, vOut, vInA));
  EXPECT_FLOAT_EQ(vOut[0], 7000.0f);
  ASSERT_TRUE(FindRegionEntryKind2(m_Entries, vOut, vInB));
  EXPECT_FLOAT_EQ(vOut[0], 9000.0f);
  EXPECT_FLOAT_EQ(vOut[2], 10000.0f);
  EXPECT_FALSE(FindRegionEntryKind2(m_Entries, vOut, vOutside));
}

}  // namespace
