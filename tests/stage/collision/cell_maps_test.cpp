/*
 * Checks the cell maps, grids that split a stage's ground into squares of 250 units. The fixture
 * drives most tests in a fixed order: Build makes clear writers, the test marks cells, Install
 * writes the images, hands them to the map set and answers whether they pass its check. Queries or
 * body sweeps then run against the installed maps. The water level is a global that these queries
 * read, so it is reset around each fixture test. Two plain tests cover the coordinate and
 * half-cell rules that the other expectations build on.
 */
#include "stage/collision/cell_maps.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "stage/collision/coll_sweep.h"
#include "tools/stage/cell_map_writer.h"

namespace {

// A ground point at height 0: x picks the column and z the row, so At(1300, 600) lies in column 5,
// row 2.
S_VECTOR4 At(float x, float z) { return S_VECTOR4{x, 0.0f, z, 1.0f}; }

// A stage's map set built by the writer; variants optional.
class CellMapsTest : public ::testing::Test {
 protected:
  // The water level outlives a test, so a value left by an earlier one would switch later queries
  // to the high-water maps.
  void SetUp() override { g_StageWaterLevel = S_STAGE_WATER_LEVEL{}; }
  void TearDown() override {
    m_Maps.Release();
    g_StageWaterLevel = S_STAGE_WATER_LEVEL{};
  }
  // Every map w x h with the given fill, then installed.
  void Build(uint32_t w, uint32_t h, bool bVariants) {
    // Starts from clear cells and installs nothing: marks must be set after this call and before
    // Install, which writes the writers' state of that moment.
    m_NoEnter = CCellMapWriter(w, h);
    m_Area = CCellMapWriter(w, h);
    m_Slope = CCellMapWriter(w, h);
    m_Flags = CCellMapWriter(w, h);
    m_Step = CCellMapWriter(w, h);
    m_bVariants = bVariants;
    if (bVariants) {
      m_SlopeHigh = CCellMapWriter(w, h);
      m_FlagsHigh = CCellMapWriter(w, h);
      m_StepHigh = CCellMapWriter(w, h);
    }
  }
  bool Install() {
    // Each slot has its own layout. The flag and step maps are written differently from the grid
    // maps, so a slot given another layout's image would be read wrongly.
    m_Images[CCellMaps::kNoEnter] = m_NoEnter.Write(ECellMapLayout::kGrid);
    m_Images[CCellMaps::kArea] = m_Area.Write(ECellMapLayout::kGrid);
    m_Images[CCellMaps::kSlope] = m_Slope.Write(ECellMapLayout::kGrid);
    m_Images[CCellMaps::kFlags] = m_Flags.Write(ECellMapLayout::kFlags);
    m_Images[CCellMaps::kStep] = m_Step.Write(ECellMapLayout::kStep);
    if (m_bVariants) {
      m_Images[CCellMaps::kSlopeHigh] = m_SlopeHigh.Write(ECellMapLayout::kGrid);
      m_Images[CCellMaps::kFlagsHigh] = m_FlagsHigh.Write(ECellMapLayout::kFlags);
      m_Images[CCellMaps::kStepHigh] = m_StepHigh.Write(ECellMapLayout::kStep);
    }
    // Runs after all images are written, because assigning a vector can move its bytes and the map
    // set is given a raw pointer and a size.
    for (auto& [slot, image] : m_Images) m_Maps.SetImage(slot, image.data(), image.size());
    return m_Maps.Check();
  }

  CCellMapWriter m_NoEnter{1, 1}, m_Area{1, 1}, m_Slope{1, 1}, m_Flags{1, 1}, m_Step{1, 1};
  CCellMapWriter m_SlopeHigh{1, 1}, m_FlagsHigh{1, 1}, m_StepHigh{1, 1};
  bool m_bVariants = false;
  // Holds the bytes whose pointers went to m_Maps. It is declared before m_Maps and so destroyed
  // after it, and TearDown releases the maps before either goes.
  std::map<uint32_t, std::vector<uint8_t>> m_Images;
  CCellMaps m_Maps;
};

// The quotient is cut toward zero, so -249 / 250 still gives cell 0, while -300 / 250 gives -1 and
// ends on the last cell, 383. Coordinates past the far edge, infinity and NaN end there too:
// 96,000 / 250 = 384 becomes 383.
TEST(CellMapIndexTest, CoordinatesToCells) {
  struct Case {
    float f;
    uint32_t dwExpected;
  } cases[] = {
      {250.0f, 1u},     {249.99f, 0u},  {-100.0f, 0u},       {-249.0f, 0u},   {-300.0f, 383u},
      {96000.0f, 383u}, {1e9f, 383u},   {-1e30f, 383u},      {95999.0f, 383u}, {0.0f, 0u},
      {1e30f, 383u},    {std::numeric_limits<float>::infinity(), 383u}, {std::numeric_limits<float>::quiet_NaN(), 383u},
  };
  for (const Case& c : cases) EXPECT_EQ(CellMapIndex(c.f, 384), c.dwExpected) << c.f;
}

// With lx and lz measured from the cell's corner, code 2 blocks where lz >= lx and code 3 where lx
// > lz; code 4 blocks where lx + lz < 250 and code 5 from 250 up. Each pair thus splits the cell
// with no gap or overlap, and a point on the diagonal belongs to code 2 or 5. Code 1 blocks the
// whole cell; 0 and the unused values 6 and 255 block nothing.
TEST(CellCodeTest, HalfCellCodesAtTheirPointsAndDiagonals) {
  // Cell (3, 5): corner x0 = 750, z0 = 1250.
  const float x0 = 750.0f, z0 = 1250.0f;
  struct Case {
    uint8_t byCode;
    float lx, lz;
    bool bBlocked;
  } cases[] = {
      {2, 10, 200, true},  {2, 200, 10, false}, {2, 100, 100, true},   // on the diagonal code 2 blocks
      {3, 10, 200, false}, {3, 200, 10, true},  {3, 100, 100, false},  // and code 3 does not
      {4, 10, 10, true},   {4, 240, 240, false}, {4, 100, 150, false}, // lx + lz = 250
      {5, 10, 10, false},  {5, 240, 240, true},  {5, 100, 150, true},
      {1, 125, 125, true}, {0, 125, 125, false}, {6, 125, 125, false}, {255, 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCellCodeBlocked(c.byCode, x0 + c.lx, z0 + c.lz, 3, 5), c.bBlocked)
        << "code " << int(c.byCode) << " at " << c.lx << "," << c.lz;
  }
}

TEST_F(CellMapsTest, MapsAnswerAtTheirCells) {
  Build(384, 384, false);
  m_NoEnter.Set(1, 0, 1);
  // Marks the last column, where both a coordinate below -250 and one at the far edge must land.
  m_NoEnter.Set(383, 0, 1);
  m_Area.Set(2, 2, 7);
  // Code 2 makes the slope cell half steep. Its corner is (1000, 1000), so (1010, 1200) has lz 200
  // >= lx 10 and is steep, while (1200, 1010) is not.
  m_Slope.Set(4, 4, 2);
  m_Flags.SetBit(5, 5, 3);
  // One byte holds two step values: 0x5A answers its low half, 10, when the flag is false and its
  // high half, 5, when it is true.
  m_Step.Set(6, 6, 0x5A);
  ASSERT_TRUE(Install());
  EXPECT_TRUE(m_Maps.IsNoEnterBlocked(At(250.0f, 10)));
  EXPECT_FALSE(m_Maps.IsNoEnterBlocked(At(249.9f, 10)));
  EXPECT_FALSE(m_Maps.IsNoEnterBlocked(At(-100.0f, 10)));
  EXPECT_TRUE(m_Maps.IsNoEnterBlocked(At(-300.0f, 10))) << "wraps to the last column";
  EXPECT_TRUE(m_Maps.IsNoEnterBlocked(At(96000.0f, 10)));
  EXPECT_FALSE(m_Maps.IsSoukaCellClear(At(600, 600)));
  EXPECT_TRUE(m_Maps.IsSoukaCellClear(At(100, 600)));
  EXPECT_TRUE(m_Maps.IsSteepSlope(At(1010, 1200)));
  EXPECT_FALSE(m_Maps.IsSteepSlope(At(1200, 1010)));
  EXPECT_TRUE(m_Maps.TestCellFlag(3, At(1300, 1300)));
  EXPECT_FALSE(m_Maps.TestCellFlag(2, At(1300, 1300)));
  EXPECT_TRUE(m_Maps.TestCellFlagAtCell(5, 5, 3));
  EXPECT_FALSE(m_Maps.TestCellFlagAtCell(4000, 4000, 3)) << "clamped to the last cell";
  uint32_t dwLow = 0, dwHigh = 0;
  EXPECT_TRUE(m_Maps.GetStepValue(At(1600, 1600), false, &dwLow));
  EXPECT_TRUE(m_Maps.GetStepValue(At(1600, 1600), true, &dwHigh));
  EXPECT_EQ(dwLow, 10u);
  EXPECT_EQ(dwHigh, 5u);
  EXPECT_EQ(m_Maps.GetSlopeCellValue(4, 4), 2);
  // Unlike the flag query above, which clamps 4000 to the last cell, the slope value is not taken
  // from the nearest cell: index 384 is one past the end and gives 0.
  EXPECT_EQ(m_Maps.GetSlopeCellValue(384, 4), 0) << "a row off the grid reads nothing";
  EXPECT_EQ(m_Maps.GetSlopeCellValue(4, 0xFFFFFFFFu), 0);
}

TEST_F(CellMapsTest, EitherAndBothEndsReadASharedCellOnce) {
  Build(8, 8, false);
  // Cell (1, 1) carries both bits and cell (2, 1) only bit 5, so the two queries give different
  // answers and read counts for the same pair of points.
  m_Flags.SetBit(1, 1, 4);
  m_Flags.SetBit(1, 1, 5);
  m_Flags.SetBit(2, 1, 5);
  ASSERT_TRUE(Install());
  struct Case {
    S_VECTOR4 a, b;
    bool bEither4, bBoth5;
    uint64_t qwReadsEither, qwReadsBoth;
  } cases[] = {
      {At(300, 300), At(400, 450), true, true, 1, 1},    // one shared cell
      {At(100, 100), At(120, 130), false, false, 1, 1},  // one shared clear cell
      {At(100, 300), At(300, 300), true, false, 2, 1},   // the second end suffices for either
      {At(300, 300), At(600, 300), true, true, 1, 2},    // both need both
      {At(600, 300), At(900, 300), false, false, 2, 2},
  };
  for (const Case& c : cases) {
    // The counter adds up over calls, so it is cleared before each query. From (100, 300) to (300,
    // 300), the either-end query reads two cells because the first is clear, while the both-ends
    // query stops after that one.
    m_Maps.m_qwCellReads = 0;
    EXPECT_EQ(m_Maps.TestCellFlagAtEitherEnd(c.a, c.b, 4), c.bEither4);
    EXPECT_EQ(m_Maps.m_qwCellReads, c.qwReadsEither);
    m_Maps.m_qwCellReads = 0;
    EXPECT_EQ(m_Maps.TestCellFlagAtBothEnds(c.a, c.b), c.bBoth5);
    EXPECT_EQ(m_Maps.m_qwCellReads, c.qwReadsBoth);
  }
}

TEST_F(CellMapsTest, HighWaterReadsTheVariantsOfSlopeFlagAndStepOnly) {
  Build(16, 16, true);
  // The no-entry and area maps have no high-water variant, so their marks must give the same
  // answers at every water level.
  m_NoEnter.Set(0, 0, 1);
  m_Area.Set(0, 0, 1);
  m_SlopeHigh.Set(0, 0, 1);
  m_FlagsHigh.SetBit(0, 0, 6);
  // The first StepByte argument is the value read with the flag false, so 3 shows that the variant
  // was read and 1 that the normal map was.
  m_StepHigh.Set(0, 0, CCellMapWriter::StepByte(3, 9));
  m_Step.Set(0, 0, CCellMapWriter::StepByte(1, 2));
  ASSERT_TRUE(Install());
  const S_VECTOR4 v = At(100, 100);
  // Gathers five answers into one tuple, so a single comparison shows which maps switched and that
  // the last two did not.
  auto read = [&]() {
    uint32_t dwStep = 0;
    m_Maps.GetStepValue(v, false, &dwStep);
    return std::make_tuple(m_Maps.IsSteepSlope(v), m_Maps.TestCellFlag(6, v), dwStep, m_Maps.IsNoEnterBlocked(v),
                           m_Maps.IsSoukaCellClear(v));
  };
  EXPECT_EQ(read(), std::make_tuple(false, false, 1u, true, false)) << "no water level";
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{1, 1};
  EXPECT_EQ(read(), std::make_tuple(false, false, 1u, true, false)) << "rising water reads the normal maps";
  // Variants are read only with the first field 1 and the second 2; the cases around this one
  // change one field at a time.
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{1, 2};
  EXPECT_EQ(read(), std::make_tuple(true, true, 3u, true, false)) << "high water";
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{0, 2};
  EXPECT_EQ(read(), std::make_tuple(false, false, 1u, true, false)) << "a mode without a water level";
}

TEST_F(CellMapsTest, HighWaterWithoutVariantMapsReadsTheNormalMaps) {
  Build(4, 4, false);
  m_Slope.Set(0, 0, 1);
  ASSERT_TRUE(Install());
  // High water is set but no variant slot was filled, so the query must fall back to the normal
  // slope map.
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{1, 2};
  EXPECT_TRUE(m_Maps.IsSteepSlope(At(10, 10)));
}

TEST_F(CellMapsTest, DamagedMapsAreRefused) {
  struct Case {
    const char* pszName;
    uint32_t dwSlot;
    int nCut;            // bytes cut off the end
    // As 0 means keep, the value 0xFFFF0000 stands for a real size of 0. A zero width needs no
    // cell bytes, so a length test alone would accept it; the check has to refuse the size itself.
    uint32_t dwWidth;    // 0: keep
    uint32_t dwHeight;
  } cases[] = {
      {"no-entry one byte short", CCellMaps::kNoEnter, 1, 0, 0},
      {"no-entry without its header", CCellMaps::kNoEnter, 100000, 0, 0},
      {"area short", CCellMaps::kArea, 1, 0, 0},
      {"slope short", CCellMaps::kSlope, 3, 0, 0},
      {"flags short of the no-entry map's size", CCellMaps::kFlags, 1, 0, 0},
      {"step short", CCellMaps::kStep, 1, 0, 0},
      {"step header cut", CCellMaps::kStep, 100000, 0, 0},
      {"high-water slope short", CCellMaps::kSlopeHigh, 1, 0, 0},
      {"high-water flags short", CCellMaps::kFlagsHigh, 1, 0, 0},
      {"high-water step short", CCellMaps::kStepHigh, 1, 0, 0},
      {"no-entry width 0", CCellMaps::kNoEnter, 0, 0xFFFF0000u, 8},
      {"slope height 0", CCellMaps::kSlope, 0, 8, 0xFFFF0000u},
      {"no-entry claims more rows than it holds", CCellMaps::kNoEnter, 0, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    Build(8, 8, true);
    // The whole set must pass first, so that the later refusal can come only from the one damaged
    // image.
    ASSERT_TRUE(Install());
    std::vector<uint8_t>& image = m_Images[c.dwSlot];
    if (c.dwWidth != 0 || c.dwHeight != 0) {
      // Width and height sit at byte 4 in a step image and at byte 0 in the no-entry and slope
      // images. Each is stored low byte first, and the sizes here fit in that byte.
      const size_t at = c.dwSlot == CCellMaps::kStep || c.dwSlot == CCellMaps::kStepHigh ? 4 : 0;
      const uint32_t w = c.dwWidth == 0xFFFF0000u ? 0 : c.dwWidth, h = c.dwHeight == 0xFFFF0000u ? 0 : c.dwHeight;
      image[at] = static_cast<uint8_t>(w);
      image[at + 1] = 0;
      image[at + 2] = static_cast<uint8_t>(h);
      image[at + 3] = 0;
    }
    // A cut larger than the image empties it instead of letting the subtraction wrap around to a
    // huge size.
    image.resize(c.nCut >= static_cast<int>(image.size()) ? 0 : image.size() - c.nCut);
    // An empty image is handed over as one byte so the slot is not empty.
    if (image.empty()) image.push_back(0);
    m_Maps.SetImage(c.dwSlot, image.data(), image.size() == 1 && c.nCut >= 100000 ? 1 : image.size());
    EXPECT_FALSE(m_Maps.Check());
    m_Maps.Release();
  }
}

TEST_F(CellMapsTest, LoadTakesTheStagesFilesInOrderAndStopsAtAMissingOne) {
  Build(8, 8, true);
  Install();
  // Static so that the loader callbacks can reach them without capturing anything.
  static std::map<uint32_t, std::vector<uint8_t>>* s_pFiles;
  static std::vector<uint32_t> s_Asked;
  std::map<uint32_t, std::vector<uint8_t>> files;
  // Keys each image by the archive id that the map set will ask for with stage 12.
  for (auto& [slot, image] : m_Images) files[CCellMaps::FileId(slot, 12)] = image;
  s_pFiles = &files;
  s_Asked.clear();
  CCellMaps::SetLoader(
      [](uint32_t dwId, size_t* pdwSize) -> uint8_t* {
        // Recorded before the lookup, so a missing file's id also appears, as the last one asked
        // for.
        s_Asked.push_back(dwId);
        auto it = s_pFiles->find(dwId);
        if (it == s_pFiles->end()) return nullptr;
        *pdwSize = it->second.size();
        // Each load gets its own copy, which the second callback frees with the matching delete[];
        // the stored files stay intact for the next load.
        auto* p = new uint8_t[it->second.size()];
        std::copy(it->second.begin(), it->second.end(), p);
        return p;
      },
      [](uint8_t* p) { delete[] p; });
  CCellMaps maps;
  EXPECT_TRUE(maps.Load(12));
  // The five normal maps come first, then the three variants.
  EXPECT_EQ(s_Asked, (std::vector<uint32_t>{653, 699, 722, 747, 772, 734, 759, 784}));
  maps.Release();
  s_Asked.clear();
  EXPECT_FALSE(maps.Load(5)) << "stage 5's files are not there";
  // Stage 5 is 7 below stage 12, so its first id is 653 - 7 = 646; nothing is asked for after that
  // failure.
  EXPECT_EQ(s_Asked, (std::vector<uint32_t>{646}));
  maps.Release();
  files.erase(722);  // stage 12's cell flags
  s_Asked.clear();
  EXPECT_FALSE(maps.Load(12));
  EXPECT_EQ(s_Asked, (std::vector<uint32_t>{653, 699, 722}));
  maps.Release();
  // Removes the callbacks, since they read the local file map that ends with this test.
  CCellMaps::SetLoader(nullptr, nullptr);
}

// A body swept against one cell's blocked part.
struct SBodyCase {
  const char* pszName;
  uint8_t byCode;
  // True when the body starts in the tested cell, where only the diagonal can be a wall; false
  // when it comes from another cell and can also meet the cell's edges.
  bool bOwnCell;
  S_VECTOR4 vStart, vEnd;
  bool bHit;
};

TEST_F(CellMapsTest, BodiesMeetTheWallsOfTheBlockedPart) {
  // Cell (2, 2): x and z from 500 to 750.
  const SBodyCase cases[] = {
      {"own code 2: from the free half toward the blocked half", 2, true, At(700, 550), At(560, 690), true},
      {"own code 2: moving away", 2, true, At(700, 550), At(740, 510), false},
      {"own code 2: the centre in the blocked half is not tested", 2, true, At(520, 700), At(510, 740), false},
      {"own code 5: toward the far corner", 5, true, At(550, 550), At(700, 700), true},
      {"own code 1 has no wall inside", 1, true, At(600, 600), At(700, 700), false},
      {"other code 1: its box", 1, false, At(400, 600), At(520, 600), true},
      {"other code 1: passing by", 1, false, At(400, 300), At(600, 300), false},
      {"other code 3: the x-edge at 750 from +x", 3, false, At(800, 520), At(720, 520), true},
      {"other code 3: the diagonal from the free side", 3, false, At(520, 700), At(640, 600), true},
      {"other code 4: the z-edge at 500 from -z", 4, false, At(520, 420), At(520, 520), true},
  };
  for (const SBodyCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    Build(4, 4, false);
    m_NoEnter.Set(2, 2, c.byCode);
    ASSERT_TRUE(Install());
    // A fresh sweep for each case, since a hit changes its displacement and flags. The body
    // reaches 20 units around its centre.
    S_COLL_SWEEP body;
    InitCollSweep(&body, c.vStart, c.vEnd, 20.0f, 0);
    const bool bHit = c.bOwnCell ? m_Maps.TestBodyInOwnCell(2, 2, &body, false) : m_Maps.TestBodyAgainstCell(2, 2, &body, false);
    EXPECT_EQ(bHit, c.bHit);
    EXPECT_EQ(body.byHit != 0, c.bHit);
    // A body marked blocked has no slid end to check.
    if (c.bHit && !body.byBlocked) {
      // The slid end keeps the body outside the blocked part.
      const S_VECTOR4 vEnd{body.vStart.x + body.vDisplacement.x, 0, body.vStart.z + body.vDisplacement.z, 1};
      // For a full cell the end must stay about 20 units off the box; 19.9 leaves room for
      // rounding, so an end at x = 480 passes. For the half codes only the centre is checked
      // against the blocked part.
      EXPECT_FALSE(c.byCode == 1 ? (vEnd.x > 500 - 19.9f && vEnd.x < 750 + 19.9f && vEnd.z > 500 - 19.9f && vEnd.z < 750 + 19.9f)
                                 : IsCellCodeBlocked(c.byCode, vEnd.x, vEnd.z, 2, 2));
    }
    m_Maps.Release();
  }
  // The slope map joins only when asked, and only when the no-entry map found nothing.
  Build(4, 4, false);
  // The no-entry map stays clear here, so a hit can come only from the slope map.
  m_Slope.Set(2, 2, 1);
  ASSERT_TRUE(Install());
  S_COLL_SWEEP body;
  InitCollSweep(&body, At(400, 600), At(520, 600), 20.0f, 0);
  EXPECT_FALSE(m_Maps.TestBodyAgainstCell(2, 2, &body, false));
  EXPECT_TRUE(m_Maps.TestBodyAgainstCell(2, 2, &body, true));
  // The grid has columns 0 to 3, so 4 is the first one outside; 0xFFFFFFFF is what stepping below
  // index 0 gives. Both must answer no hit, not use the nearest cell.
  EXPECT_FALSE(m_Maps.TestBodyAgainstCell(4, 2, &body, true)) << "a column off the grid";
  EXPECT_FALSE(m_Maps.TestBodyInOwnCell(2, 0xFFFFFFFFu, &body, true));
}

}  // namespace
