/*
 * Exercises a spatial hash that files officers by navigation cell, folding a grid of 384 by 384
 * cells, each 250 units wide, into 256 linked lists. Positions, active bits and kinds come from
 * FakeOfficerRecords, while sides come from the battle state of the base fixture. Rebuild hands
 * the records to the hash and must come before Update, which files one officer under its current
 * cell. Tests can change a record without calling Update, which leaves a stale entry and shows
 * what the queries check for themselves. The last tests cover the tracked unit slots, unit counts
 * and side masks kept by the same object.
 */
#include "ai/officer/officer_spatial_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/battle/core/battle_block_fixture.h"

namespace {

// Officer records as the hash sees them: a position, an active bit and a kind.
class FakeOfficerRecords final : public IOfficerHashRecords {
 public:
  // Every officer starts inactive at the origin, so a test sees only those it has placed.
  FakeOfficerRecords() {
    for (auto& v : m_vPos) {
      v[0] = v[1] = v[2] = 0.0f;
      v[3] = 1.0f;
    }
  }
  auto GetOfficerPosition(uint32_t dwOfficer) const -> const float (&)[4] override {
    // Counting in a const method needs the mutable counter; the bucket walk test uses it to see
    // how many nodes were looked at.
    ++m_dwPositionReads;
    return m_vPos[dwOfficer];
  }
  bool IsOfficerActive(uint32_t dwOfficer) const override { return m_bActive[dwOfficer]; }
  bool IsOfficerCloseCombatKind(uint32_t dwOfficer) const override { return m_bCloseCombat[dwOfficer]; }

  // Three parallel arrays indexed by officer number, without a range check. Writing to them does
  // not notify the hash.
  float m_vPos[kOfficerEntryCount][4];
  bool m_bActive[kOfficerEntryCount] = {};
  bool m_bCloseCombat[kOfficerEntryCount] = {};
  mutable uint32_t m_dwPositionReads = 0;
};

class OfficerSpatialHashTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because Place writes sides through the battle state it provides.
    BattleBlockTest::SetUp();
    m_pHash = std::make_unique<COfficerSpatialHash>();
    m_pHash->Rebuild(&m_Records);
  }

  // Places an active officer in the middle of navigation cell (x, z) of a side and files it.
  void Place(uint32_t dwOfficer, uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwSide = 0, bool bCloseCombat = false) {
    float(&v)[4] = m_Records.m_vPos[dwOfficer];
    // The middle of the cell keeps clear of its edges: cell 3 gives 875, between 750 and 1000.
    v[0] = static_cast<float>(dwCellX * 250 + 125);
    v[2] = static_cast<float>(dwCellZ * 250 + 125);
    m_Records.m_bActive[dwOfficer] = true;
    m_Records.m_bCloseCombat[dwOfficer] = bCloseCombat;
    m_pState->m_OfficerEntry[dwOfficer].m_dwSide = dwSide;
    // Update comes last because it files the officer by the position and active bit it finds at
    // that moment.
    m_pHash->Update(dwOfficer);
  }
  // Both corners are inclusive, so equal corners mean one cell. The coordinates are signed to let
  // a window start below zero.
  std::vector<uint32_t> Walk(int64_t nX0, int64_t nZ0, int64_t nX1, int64_t nZ1) const {
    std::vector<uint32_t> officers;
    m_pHash->WalkWindow(nX0, nZ0, nX1, nZ1, [&](uint32_t dwOfficer) { officers.push_back(dwOfficer); });
    return officers;
  }
  // The officers of a bucket's list, front first.
  std::vector<uint32_t> Bucket(uint32_t dwBucket) const {
    std::vector<uint32_t> officers;
    // The head is a node without an officer, so the walk starts behind it. The size limit ends the
    // loop on a list that runs in a circle: it then returns 151 entries, more than the 150
    // officers could fill.
    for (const auto* pNode = m_pHash->GetBucketHead(dwBucket).m_pNext; pNode != nullptr && officers.size() <= 150;
         pNode = pNode->m_pNext) {
      officers.push_back(pNode->m_dwOfficer);
    }
    return officers;
  }

  // Declared before m_pHash and so destroyed after it, because the hash keeps a pointer to these
  // records.
  FakeOfficerRecords m_Records;
  std::unique_ptr<COfficerSpatialHash> m_pHash;
};

using Ids = std::vector<uint32_t>;

// The bucket is x modulo 16 plus 16 times z modulo 16. For cell (383, 383) both remainders are 15,
// which gives 15 + 240 = 255.
TEST(OfficerSpatialHashCells, BucketsFoldCellsModulo16AndPositionsClampToTheGrid) {
  EXPECT_EQ(COfficerSpatialHash::GetBucketOfCell(0, 0), 0u);
  EXPECT_EQ(COfficerSpatialHash::GetBucketOfCell(16, 16), 0u);
  EXPECT_EQ(COfficerSpatialHash::GetBucketOfCell(1, 0), 1u);
  EXPECT_EQ(COfficerSpatialHash::GetBucketOfCell(0, 1), 16u);
  EXPECT_EQ(COfficerSpatialHash::GetBucketOfCell(383, 383), 255u);

  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  // The grid ends at 384 * 250 = 96000, so 95999 is still in cell 383 and 96000 is clamped to it.
  // A NaN coordinate lands in cell 0 without disturbing the other axis.
  struct Case {
    float fX, fZ;
    uint32_t dwX, dwZ;
  } cases[] = {
      {0.0f, 0.0f, 0, 0},           {249.9f, 250.0f, 0, 1},  {95999.0f, 95750.0f, 383, 383},
      {96000.0f, 1e30f, 383, 383},  {-1.0f, -1e30f, 0, 0},   {fNaN, 500.0f, 0, 2},
      {fInf, -fInf, 383, 0},
  };
  for (const Case& c : cases) {
    const float v[4] = {c.fX, 0.0f, c.fZ, 1.0f};
    const S_NAV_CELL_COORDS cell = GetNavCellCoords(v);
    EXPECT_EQ(cell.m_dwX, c.dwX) << c.fX;
    EXPECT_EQ(cell.m_dwZ, c.dwZ) << c.fZ;
  }
}

TEST_F(OfficerSpatialHashTest, CellsSharingABucketAreToldApartByTheirPositions) {
  Place(3, 0, 0);
  Place(7, 16, 16);
  EXPECT_EQ(Bucket(0), (Ids{7, 3}));  // the latest re-file in front

  // The window covers cell (16, 16) and so reads bucket 0, where officer 3 is filed too; its
  // position in cell (0, 0) keeps it out.
  EXPECT_EQ(Walk(15, 15, 17, 17), (Ids{7}));
  EXPECT_EQ(m_pHash->CountSideOfficersAround(16, 16, 0), 1u);
  EXPECT_EQ(m_pHash->QueryWindow(16, 16, 1, 0), 1u);
  EXPECT_EQ(m_pHash->CountSideOfficersAround(0, 0, 0), 1u);
}

TEST_F(OfficerSpatialHashTest, AnInactiveOfficerIsFiledInCellZeroAndNeverCounted) {
  Place(4, 16, 16);
  Place(5, 0, 0);
  Place(6, 20, 3);
  // The bits are cleared without an Update, so all three entries stay where they were filed.
  m_Records.m_bActive[4] = false;
  m_Records.m_bActive[5] = false;
  m_Records.m_bActive[6] = false;
  // Before the re-file the stale entry is passed over by the active check alone.
  EXPECT_EQ(m_pHash->CountSideOfficersAround(20, 3, 0), 0u);

  m_pHash->Update(4);
  m_pHash->Update(6);
  // Officer 5 was already in bucket 0. Updating 4 moves it to the front, then 6 arrives from its
  // old bucket and goes in front of both.
  EXPECT_EQ(Bucket(0), (Ids{6, 4, 5}));
  EXPECT_TRUE(Bucket(COfficerSpatialHash::GetBucketOfCell(20, 3)).empty());

  for (auto [dwX, dwZ] : {std::pair{0u, 0u}, std::pair{16u, 16u}, std::pair{20u, 3u}}) {
    EXPECT_EQ(m_pHash->CountSideOfficersAround(dwX, dwZ, 0), 0u);
    EXPECT_EQ(m_pHash->QueryWindow(dwX, dwZ, 20, 0), 0u);
  }
}

TEST_F(OfficerSpatialHashTest, QueryWindowAtTheCornerWalksOnlyCellsZeroToTwo) {
  Place(0, 0, 0);
  Place(1, 2, 2);
  Place(2, 0, 2);
  Place(3, 2, 0);
  // Outside the window, some in the window's buckets or where a wrapped window would look.
  Place(10, 3, 1);
  Place(11, 1, 3);
  Place(12, 18, 2);
  Place(13, 2, 18);
  Place(14, 382, 382);
  Place(15, 383, 0);
  // Officers 12 and 13 share bucket 34 with cell (2, 2), and officer 14 stands where -2 would land
  // if it wrapped around the grid. Only officers 0 to 3 count.
  EXPECT_EQ(m_pHash->QueryWindow(0, 0, 2, 0), 4u);
  EXPECT_EQ(Walk(-2, -2, 2, 2), (Ids{0, 3, 2, 1}));  // rows of z, each by increasing x

  // The far corner clips the same way.
  EXPECT_EQ(m_pHash->QueryWindow(383, 383, 1, 0), 1u);
  EXPECT_EQ(m_pHash->QueryWindow(383, 0, 0, 0), 1u);
  // A radius wider than the grid covers it all.
  EXPECT_EQ(m_pHash->QueryWindow(100, 100, 0xffffffffu, 0), 10u);
}

TEST_F(OfficerSpatialHashTest, QueryWindowSkipsCloseCombatKindsWhereCountSideOfficersAroundDoesNot) {
  Place(20, 10, 10, 0, false);
  Place(21, 10, 10, 0, true);
  Place(22, 11, 9, 0, true);
  Place(23, 9, 11, 1, false);
  Place(24, 10, 12, 0, false);  // beyond the 3 x 3 cells
  struct Case {
    uint32_t dwSide;
    uint32_t dwQuery, dwAround;
  } cases[] = {{0, 1, 3}, {1, 1, 1}, {2, 0, 0}, {3, 0, 0}};
  // For side 0, QueryWindow counts only officer 20, while CountSideOfficersAround also takes the
  // close combat officers 21 and 22. Side 1 has officer 23 alone, so both agree.
  for (const Case& c : cases) {
    EXPECT_EQ(m_pHash->QueryWindow(10, 10, 1, c.dwSide), c.dwQuery) << "side " << c.dwSide;
    EXPECT_EQ(m_pHash->CountSideOfficersAround(10, 10, c.dwSide), c.dwAround) << "side " << c.dwSide;
  }
  EXPECT_EQ(m_pHash->QueryWindow(10, 10, 2, 0), 2u);
}

TEST_F(OfficerSpatialHashTest, AnOfficerThatWalkedOnIsFoundOnlyAfterItsReFile) {
  Place(30, 5, 5);
  Place(31, 5, 5);
  Place(32, 5, 5);
  m_Records.m_vPos[31][0] = 6 * 250 + 10;  // into cell (6, 5)
  // Officer 31 is still filed under cell (5, 5), but its x of 1510 now belongs to cell 6. The old
  // cell rejects it by position, and the new cell reads another bucket, so neither walk finds it.
  EXPECT_EQ(Walk(5, 5, 5, 5), (Ids{32, 30}));
  EXPECT_TRUE(Walk(6, 5, 6, 5).empty());

  m_pHash->Update(31);  // out of the middle of its list
  EXPECT_EQ(Bucket(COfficerSpatialHash::GetBucketOfCell(5, 5)), (Ids{32, 30}));
  EXPECT_EQ(Walk(6, 5, 6, 5), (Ids{31}));
  m_pHash->Update(32);  // the front of its list, re-filed in place
  m_pHash->Update(30);
  EXPECT_EQ(Bucket(COfficerSpatialHash::GetBucketOfCell(5, 5)), (Ids{30, 32}));
  // The back link of the first node points to the bucket head, and the links must be right in both
  // directions after nodes were taken from the middle, front and end.
  EXPECT_EQ(m_pHash->GetNode(30).m_pPrev, &m_pHash->GetBucketHead(COfficerSpatialHash::GetBucketOfCell(5, 5)));
  EXPECT_EQ(m_pHash->GetNode(32).m_pPrev, &m_pHash->GetNode(30));

  m_pHash->Update(150);  // no such officer
  EXPECT_EQ(Walk(0, 0, 383, 383), (Ids{30, 32, 31}));
}

TEST_F(OfficerSpatialHashTest, WalksCountNothingWithoutRecordsOrBattleBlock) {
  Place(40, 8, 8);
  // Without records there is no position to read, so Update files the officer in cell 0 and
  // queries count nobody, even over the whole grid.
  m_pHash->Rebuild(nullptr);
  m_pHash->Update(40);
  EXPECT_EQ(Bucket(0), (Ids{40}));
  EXPECT_EQ(m_pHash->QueryWindow(0, 0, 400, 0), 0u);

  m_pHash->Rebuild(&m_Records);
  // Rebuild emptied the lists, so the officer has to be filed again before it can be found.
  m_pHash->Update(40);
  EXPECT_EQ(m_pHash->QueryWindow(8, 8, 0, 0), 1u);
  // The global is put back at the end for the fixture's tear-down; EXPECT_EQ does not leave the
  // test on failure, so that line is reached.
  CBattleState* pState = g_pBattleState;
  g_pBattleState = nullptr;
  EXPECT_EQ(m_pHash->QueryWindow(8, 8, 0, 0), 0u);
  EXPECT_EQ(m_pHash->CountSideOfficersAround(8, 8, 0), 0u);
  g_pBattleState = pState;
}

TEST_F(OfficerSpatialHashTest, ABucketWalkStopsAfter150Nodes) {
  for (uint32_t i = 0; i < 150; ++i) Place(i, 0, 0);
  // Filing the officers reads positions too, so the counter restarts here and then shows one read
  // per node of the walk.
  m_Records.m_dwPositionReads = 0;
  EXPECT_EQ(m_pHash->QueryWindow(0, 0, 0, 0), 150u);
  EXPECT_EQ(m_Records.m_dwPositionReads, 150u);
}

TEST_F(OfficerSpatialHashTest, TrackedUnitsTakeTheFirstFreeSlotOnce) {
  m_pHash->AddTrackedUnit(12);
  m_pHash->AddTrackedUnit(12);
  m_pHash->AddTrackedUnit(300);
  EXPECT_EQ(m_pHash->GetTrackedUnit(0), 12u);
  EXPECT_EQ(m_pHash->GetTrackedUnit(1), 300u);

  // Unit 300 marks a free slot. Units 101 to 115 fill slots 1 to 15 behind unit 12, so all 16 are
  // taken and unit 299 is turned away.
  for (uint32_t i = 1; i < 16; ++i) m_pHash->AddTrackedUnit(100 + i);
  m_pHash->AddTrackedUnit(299);  // the 17th
  for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(m_pHash->GetTrackedUnit(i), 100 + i);
  EXPECT_EQ(m_pHash->GetTrackedUnit(16), 300u);

  // The argument is a slot, not a unit. Unit 108 sits in slot 8, behind the gap, so the search for
  // a duplicate must not stop at the first free slot.
  m_pHash->DropTrackedUnit(5);
  m_pHash->AddTrackedUnit(108);  // still present: no second copy
  m_pHash->AddTrackedUnit(299);
  EXPECT_EQ(m_pHash->GetTrackedUnit(5), 299u);
}

TEST_F(OfficerSpatialHashTest, UnitCountsSaturateAndSideBitsCoverSidesZeroToTwo) {
  const S_AREA_CELL_COORDS cell{95, 3};
  // The count stops at 255; an 8-bit counter that wrapped would show 300 - 256 = 44.
  for (int i = 0; i < 300; ++i) m_pHash->AddUnitToCell(cell);
  m_pHash->AddUnitToCell({96, 0});
  EXPECT_EQ(m_pHash->GetUnitCount(cell), 255u);
  EXPECT_EQ(m_pHash->GetUnitCount({3, 95}), 0u);
  m_pHash->ClearUnitCounts();
  EXPECT_EQ(m_pHash->GetUnitCount(cell), 0u);

  m_pHash->MarkSideNear(7, 0);
  m_pHash->MarkSideNear(7, 2);
  m_pHash->MarkSideNear(7, 3);
  m_pHash->MarkSideNear(7, 31);
  m_pHash->MarkSideNear(128, 1);
  // Sides 0 and 2 set bits 0 and 2, while sides 3 and 31 leave no trace. Area 128 is out of range:
  // marking it does nothing and reading it gives 0.
  EXPECT_EQ(m_pHash->GetSidesNear(7), 0b101u);
  EXPECT_EQ(m_pHash->GetSidesNear(128), 0u);
  m_pHash->ClearSidesNear(7);
  EXPECT_EQ(m_pHash->GetSidesNear(7), 0u);
}

TEST_F(OfficerSpatialHashTest, RebuildEmptiesEverythingAndRebuildKeepSidesKeepsTheSideMasks) {
  Place(50, 4, 4);
  m_pHash->AddTrackedUnit(9);
  m_pHash->AddUnitToCell({1, 1});
  m_pHash->MarkSideNear(3, 1);

  m_pHash->RebuildKeepSides(&m_Records);
  EXPECT_TRUE(Bucket(COfficerSpatialHash::GetBucketOfCell(4, 4)).empty());
  EXPECT_EQ(m_pHash->GetNode(50).m_pPrev, nullptr);
  EXPECT_EQ(m_pHash->GetNode(50).m_pNext, nullptr);
  EXPECT_EQ(m_pHash->GetTrackedUnit(0), 300u);
  EXPECT_EQ(m_pHash->GetUnitCount({1, 1}), 0u);
  EXPECT_EQ(m_pHash->GetSidesNear(3), 0b10u);
  // The officer is still active at cell (4, 4) in the records, but a rebuild files nobody, so it
  // stays uncounted until its next Update.
  EXPECT_EQ(m_pHash->QueryWindow(4, 4, 0, 0), 0u);

  Place(50, 4, 4);
  m_pHash->AddTrackedUnit(9);
  // The mask of area 3 has survived until here, so the zero below is the work of the full Rebuild.
  m_pHash->Rebuild(&m_Records);
  EXPECT_EQ(m_pHash->GetSidesNear(3), 0u);
  EXPECT_EQ(m_pHash->GetTrackedUnit(0), 300u);
  EXPECT_EQ(m_pHash->QueryWindow(4, 4, 0, 0), 0u);
  for (uint32_t b = 0; b < COfficerSpatialHash::kBucketCount; ++b) EXPECT_TRUE(Bucket(b).empty());
}

}  // namespace
