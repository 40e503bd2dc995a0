// The run-time patch builder: triangle lists by level, skirts, window strips and the
// patch draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/view/terrain/landscape_fixture.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/terrain/landscape_patch_vertices.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

using Indices = std::vector<uint16_t>;

// A one-patch distance-mode ground of n = 5 whose node table the test writes itself.
class PatchListTest : public LandscapeTest {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    tools::SdfGround g = MakeGround(4, 4, 5, 2, 1);
    m_awCells = g.awCellWords;
    m_Ground = g;
  }
  void TearDown() override {
    Destroy(m_pLand);
    m_pLand = nullptr;
    ExpectBaseline();
    LandscapeTest::TearDown();
  }
  // Loads the ground with the current cells and sets the given node-centre bits.
  S_LANDSCAPE_PATCH* Make(std::initializer_list<std::pair<int32_t, uint32_t>> nodes) {
    m_Ground.awCellWords = m_awCells;
    m_pLand = LoadAndBuild(tools::BuildSdfFile(m_Ground));
    S_LANDSCAPE_PATCH* pPatch = m_pLand->GetPatch(0, 0);
    std::memset(pPatch->m_pNodeTable->m_pEntries, 0, 25 * 4);
    for (const auto& [nIndex, uBits] : nodes) pPatch->m_pNodeTable->m_pEntries[nIndex] = uBits;
    return pPatch;
  }
  Indices GroupList(const S_LANDSCAPE_PATCH* pPatch, int32_t nGroup) const {
    return ReadIndices(pPatch->m_pGroupIndex[nGroup][pPatch->m_nIndexSel], pPatch->m_nGroupIndexCount[nGroup]);
  }
  uint16_t& Cell(int32_t x, int32_t z) { return m_awCells[static_cast<size_t>(z * 4 + x)]; }

  tools::SdfGround m_Ground;
  std::vector<uint16_t> m_awCells;
  Landscape* m_pLand = nullptr;
};

constexpr int32_t kRoot = 12;   // (2, 2)
constexpr int32_t kTL = 6;      // (1, 1)
constexpr int32_t kTR = 8;      // (3, 1)
constexpr int32_t kBL = 16;     // (1, 3)
constexpr int32_t kBR = 18;     // (3, 3)

TEST_F(PatchListTest, AnUndividedPatchIsTwoTrianglesPerGroupPresentAroundIt) {
  Cell(3, 3) |= tools::SdfLayerBit(2, 1);
  S_LANDSCAPE_PATCH* pPatch = Make({});
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 1);
  EXPECT_EQ(pPatch->m_nLevel, 1);
  EXPECT_EQ(pPatch->m_nIndexSel, 1);
  // Shapes 20 (BR, TR, TL) and 21 (TL, BL, BR).
  EXPECT_EQ(GroupList(pPatch, 0), (Indices{24, 4, 0, 0, 20, 24}));
  EXPECT_EQ(GroupList(pPatch, 2), (Indices{24, 4, 0, 0, 20, 24}));
  EXPECT_EQ(pPatch->m_nGroupIndexCount[1], 0u);
  EXPECT_EQ(pPatch->m_nGroupIndexCount[3], 0u);
  // Only the four corners are used on the border, at level 1.
  for (const int32_t v : {0, 4, 20, 24}) EXPECT_EQ(pPatch->m_pNodeTable->m_pEntries[v], 0b10u) << v;
  EXPECT_EQ(pPatch->m_pNodeTable->m_pEntries[2], 0u);
  // The next rebuild writes the other stream of each pair.
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  EXPECT_EQ(pPatch->m_nIndexSel, 0);
}

TEST_F(PatchListTest, ACoarserNeighbourDropsTheEdgesMidpoint) {
  // The root and its top-left child subdivided at level 0; every neighbour of the child
  // is coarser (the siblings) or missing (the outer border).
  S_LANDSCAPE_PATCH* pPatch = Make({{kRoot, 1}, {kTL, 1}});
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  EXPECT_EQ(GroupList(pPatch, 0), (Indices{
                                      6, 12, 2,    // child: shape 16 (C, BR, TR), right midpoint left out
                                      6, 2, 0,     // 17 (C, TR, TL)
                                      6, 0, 10,    // 18 (C, TL, BL)
                                      6, 10, 12,   // 19 (C, BL, BR)
                                      12, 24, 4,   // root right edge, two leaves: 16
                                      12, 4, 2,    // top edge, one leaf (TR): its fan 1 (C, TR, T)
                                      12, 10, 20,  // left edge, one leaf (BL): its fan 4 (C, L, BL)
                                      12, 20, 24,  // bottom edge, two leaves: 19
                                  }));
  // Border marks: the vertices the level's triangles use.
  std::set<int32_t> used;
  for (int32_t v = 0; v < 25; ++v) {
    if ((pPatch->m_pNodeTable->m_pEntries[v] & 1u) != 0 && (v % 5 == 0 || v % 5 == 4 || v < 5 || v >= 20))
      used.insert(v);
  }
  EXPECT_EQ(used, (std::set<int32_t>{0, 2, 4, 10, 20, 24}));
  // The skirt: per run its first pair, the pairs of the used border vertices, its last
  // pair (top, right, bottom, left; surface and base copies from index 25).
  Terrain::BuildPatchSkirt(pPatch, 0);
  EXPECT_EQ(ReadIndices(pPatch->m_pSkirtIndex[pPatch->m_nSkirtSel], pPatch->m_nSkirtIndexCount),
            (Indices{25, 26, 25, 26, 29, 30, 33, 34, 33, 34,    // top: (0,0), (2,0), (4,0)
                     35, 36, 35, 36, 43, 44, 43, 44,            // right: (4,0), (4,4)
                     45, 46, 45, 46, 53, 54, 53, 54,            // bottom: (4,4), (0,4)
                     55, 56, 55, 56, 59, 60, 63, 64, 63, 64}));  // left: (0,4), (0,2), (0,0)
}

TEST_F(PatchListTest, AHoleBesideACoarserNeighbourLeavesTheHoleOpenAndTheDrawnCellWhole) {
  Cell(1, 1) = tools::SdfLayerBit(0, 0);  // the child's bottom-right cell is a hole
  S_LANDSCAPE_PATCH* pPatch = Make({{kRoot, 1}, {kTL, 1}});
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  const Indices list = GroupList(pPatch, 0);
  ASSERT_GE(list.size(), 12u);
  // Neither shape 16 nor 19 (each would cover half the hole); the hole's quadrant emits
  // nothing. The top-right cell keeps its right half as fan 0 (C, R, TR), the
  // bottom-left cell its bottom half as fan 5 (C, BL, B).
  EXPECT_EQ(Indices(list.begin(), list.begin() + 12), (Indices{
                                                          6, 2, 0,    // 17
                                                          6, 0, 10,   // 18
                                                          6, 7, 2,    // fan 0 of the top-right cell
                                                          6, 10, 11,  // fan 5 of the bottom-left cell
                                                      }));
  // The root's part is as before.
  EXPECT_EQ(Indices(list.begin() + 12, list.end()), (Indices{12, 24, 4, 12, 4, 2, 12, 10, 20, 12, 20, 24}));
}

TEST_F(PatchListTest, SubdividedNeighboursSplitEachCellOnItsDiagonalAndASplitCodeFlipsIt) {
  Cell(1, 1) |= tools::SdfSpecialCode(2);  // the top-left child's bottom-right cell: the other diagonal
  Cell(2, 2) |= tools::SdfSpecialCode(3);  // the bottom-right child's top-left cell: code 3 keeps the default
  S_LANDSCAPE_PATCH* pPatch = Make({{kRoot, 1}, {kTL, 1}, {kTR, 1}, {kBL, 1}, {kBR, 1}});
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  const Indices list = GroupList(pPatch, 0);
  ASSERT_EQ(list.size(), 72u);
  // The top-left child: right and bottom neighbours (siblings) subdivided, top and left
  // missing.
  // Children go top-right, top-left, bottom-left, bottom-right; the top-left one is second.
  EXPECT_EQ(Indices(list.begin() + 18, list.begin() + 36), (Indices{
                                                          6, 2, 0,    // 17 along the outer top edge
                                                          6, 0, 10,   // 18 along the outer left edge
                                                          6, 7, 2,    // top-right cell: fan 0
                                                          6, 10, 11,  // bottom-left cell: fan 5
                                                          6, 11, 12,  // bottom-right cell, flipped: 6 (C, B, BR)
                                                          6, 12, 7,   //   and 7 (C, BR, R)
                                                      }));
  // The bottom-right child (3, 3): outer right and bottom edges merged, its top-right
  // cell fans 1, its top-left cell (2, 2) takes the default pair 10 + 11, its
  // bottom-left cell fans 4.
  EXPECT_EQ(pPatch->m_nGroupIndexCount[0], 4u * 18u);
  EXPECT_EQ(Indices(list.end() - 18, list.end()), (Indices{
                                                      18, 24, 14,  // 16
                                                      18, 22, 24,  // 19
                                                      18, 14, 13,  // fan 1 (C, TR, T)
                                                      18, 13, 17,  // 10 (C, T, L)
                                                      13, 12, 17,  // 11 (T, TL, L)
                                                      18, 17, 22,  // fan 4 (C, L, BL)
                                                  }));
}

TEST_F(PatchListTest, NeighboursAcrossAPatchBorderAreReadFromTheNextPatch) {
  // Two patches side by side; at level 0 patch (1, 0)'s left size-3 node subdivided
  // makes patch (0, 0)'s right child fan along that border instead of merging.
  m_Ground = MakeGround(8, 4, 5, 2, 1);
  m_awCells = m_Ground.awCellWords;
  m_Ground.awCellWords = m_awCells;
  m_pLand = LoadAndBuild(tools::BuildSdfFile(m_Ground));
  S_LANDSCAPE_PATCH* pA = m_pLand->GetPatch(0, 0);
  S_LANDSCAPE_PATCH* pB = m_pLand->GetPatch(1, 0);
  std::memset(pA->m_pNodeTable->m_pEntries, 0, 100);
  std::memset(pB->m_pNodeTable->m_pEntries, 0, 100);
  pA->m_pNodeTable->m_pEntries[kRoot] = 1;
  pA->m_pNodeTable->m_pEntries[kTR] = 1;
  Terrain::RebuildPatchIndexLists(pA, 0, 0, 0);
  const Indices merged = GroupList(pA, 0);
  EXPECT_EQ(Indices(merged.begin(), merged.begin() + 3), (Indices{8, 14, 4}));  // child (3, 1): 16
  pB->m_pNodeTable->m_pEntries[kTL] = 1;  // (1, 1) of patch (1, 0): the child's right neighbour
  // The neighbouring patch's own level plays no part, only its bit at this level.
  pB->m_nLevel = 1;
  Terrain::RebuildPatchIndexLists(pA, 0, 0, 0);
  const Indices split = GroupList(pA, 0);
  // Child (3, 1): top 17, left 18, bottom 19 merged; right neighbour subdivided: the
  // top-right cell fans 0 (C, R, TR), the bottom-right cell fans 7 (C, BR, R).
  EXPECT_EQ(Indices(split.begin(), split.begin() + 15), (Indices{8, 4, 2, 8, 2, 12, 8, 12, 14, 8, 9, 4, 8, 14, 9}));
}

TEST_F(PatchListTest, ListsGoOnlyToTheGroupsAroundEachTriangle) {
  // Group 1 only in cell (3, 3): the fans and merged shapes whose rectangles reach it.
  Cell(3, 3) |= tools::SdfLayerBit(1, 0);
  S_LANDSCAPE_PATCH* pPatch = Make({{kRoot, 1}, {kTL, 1}});
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  // Root shapes with column ranges reaching x = 2 + 2 = 4 (clamped to 3) and rows to 4:
  // 16 (rows -2..2 → 0..4) and 19 (columns -2..2, rows 0..2).
  EXPECT_EQ(GroupList(pPatch, 1), (Indices{12, 24, 4, 12, 20, 24}));
}

TEST_F(PatchListTest, WritesStopAtTheStreamsEndAndMissingPartsAreSkipped) {
  S_LANDSCAPE_PATCH* pPatch = Make({{kRoot, 1}, {kTL, 1}, {kTR, 1}, {kBL, 1}, {kBR, 1}});
  // Nothing without a node table.
  Terrain::S_PATCH_NODE_TABLE* pTable = pPatch->m_pNodeTable;
  pPatch->m_pNodeTable = nullptr;
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  Terrain::BuildPatchSkirt(pPatch, 0);
  EXPECT_EQ(pPatch->m_nGroupIndexCount[0], 0u);
  pPatch->m_pNodeTable = pTable;
  // A stream of 12 indices: the first child's first four triangles, then nothing more.
  zeb2::CDX9IndexStream* pSmall = m_pDevice->CreateIndexStream(12 * 2, 1, 1, nullptr);
  zeb2::CDX9IndexStream* pSaved = pPatch->m_pGroupIndex[0][1];
  pPatch->m_pGroupIndex[0][1] = pSmall;
  pPatch->m_nIndexSel = 0;
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 0);
  EXPECT_EQ(pPatch->m_nIndexSel, 1);
  EXPECT_EQ(pPatch->m_nGroupIndexCount[0], 12u);
  EXPECT_EQ(GroupList(pPatch, 0), (Indices{8, 14, 4, 8, 4, 2, 8, 2, 7, 8, 7, 12}));
  pPatch->m_pGroupIndex[0][1] = pSaved;
  pSmall->Release();
  // Levels outside the table do nothing.
  Terrain::RebuildPatchIndexLists(pPatch, 0, 0, 8);
  Terrain::BuildPatchSkirt(pPatch, -1);
  EXPECT_EQ(pPatch->m_nIndexSel, 1);
}

// --- window strips ------------------------------------------------------------------------

class WindowStripTest : public LandscapeTest {
 protected:
  // A window-mode ground of one 9-vertex patch with the given cells.
  S_LANDSCAPE_PATCH* Make(const std::vector<uint16_t>& awCells) {
    tools::SdfGround g = MakeGround(8, 8, 9, 2);
    g.awCellWords = awCells;
    m_pLand = LoadAndBuild(tools::BuildSdfFile(g));
    return m_pLand->GetPatch(0, 0);
  }
  void TearDown() override {
    Destroy(m_pLand);
    ExpectBaseline();
    LandscapeTest::TearDown();
  }
  Indices Strip(int32_t nSlot, int32_t nGroup) const {
    return ReadIndices(m_pLand->GetSharedIndexStream(nSlot, nGroup), m_pLand->m_nSharedIndexCount[nSlot][nGroup]);
  }
  Landscape* m_pLand = nullptr;
};

constexpr uint16_t kDrawn0 = tools::kSdfCellDrawn | tools::SdfLayerBit(0, 0);

TEST_F(WindowStripTest, RowsOfCellsBecomeStripsJoinedByDegenerateTriangles) {
  std::vector<uint16_t> aw(64, kDrawn0);
  aw[1 * 8 + 0] = tools::SdfLayerBit(0, 0);            // row 1 starts with a hole
  aw[2 * 8 + 2] = kDrawn0 | tools::SdfSpecialCode(2);  // row 2: a split cell mid-row
  aw[3 * 8 + 3] = tools::kSdfCellDrawn | tools::SdfLayerBit(1, 0);  // row 3: another group only
  S_LANDSCAPE_PATCH* pPatch = Make(aw);
  m_pLand->m_nLastSlot = -1;
  // Columns 0..3, rows 0..3 of the window.
  Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 0, 0, 4, 4);
  EXPECT_EQ(pPatch->m_nLevel, 1);
  EXPECT_EQ(pPatch->m_nIndexSel, 0);
  EXPECT_EQ(m_pLand->m_nLastSlot, 0);
  EXPECT_EQ(Strip(0, 0), (Indices{
                             0, 9, 1, 10, 2, 11, 3, 12, 4, 13,                  // row 0: one strip
                             13, 10, 10, 19, 11, 20, 12, 21, 13, 22,            // row 1 from its first drawn cell
                             22, 18, 18, 27, 19, 28, 20, 29,                    // row 2 up to the split cell
                             29, 29, 29, 30, 20, 21,                            //   the split cell (p + n first)
                             21, 21, 21, 30, 22, 31,                            //   and a new strip after it
                             31, 27, 27, 36, 28, 37, 29, 38, 30, 39,            // row 3 up to the other group's cell
                         }));
  // Every join is two indices: every cell adds an even count, so a strip never ends on an
  // odd one, and each real triangle starts at an even position with the strip's winding.
  const Indices strip = Strip(0, 0);
  for (size_t t = 0; t + 2 < strip.size(); ++t) {
    const uint16_t a = strip[t], b = strip[t + 1], c = strip[t + 2];
    if (a == b || b == c || a == c) continue;
    const int32_t ax = a % 9, az = a / 9, bx = b % 9, bz = b / 9, cx = c % 9, cz = c / 9;
    int32_t nCross = (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
    if (t % 2 == 1) nCross = -nCross;
    EXPECT_LT(nCross, 0) << "triangle at " << t;
  }
  EXPECT_EQ(Strip(0, 1), (Indices{30, 39, 31, 40}));
  EXPECT_EQ(m_pLand->m_nSharedIndexCount[0][2], 0u);
}

TEST_F(WindowStripTest, EachPatchOfTheWindowTakesTheNextSlotAndTheTwentySixthNone) {
  S_LANDSCAPE_PATCH* pPatch = Make(std::vector<uint16_t>(64, kDrawn0));
  m_pLand->m_nLastSlot = -1;
  m_pLand->m_nBufferSel = 1;
  for (int32_t s = 0; s < Terrain::kSharedSlotCount; ++s) {
    Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 0, 0, 1, 8);
    EXPECT_EQ(pPatch->m_nIndexSel, s);
  }
  EXPECT_EQ(ReadIndices(m_pLand->m_pSharedIndex[24][0][1], 4), (Indices{0, 9, 1, 10}));
  EXPECT_EQ(m_pLand->m_nSharedIndexCount[24][0], 18u);
  Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 0, 0, 1, 8);
  EXPECT_EQ(pPatch->m_nIndexSel, -1);
  Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 0, 0, 1, 8);
  EXPECT_EQ(pPatch->m_nIndexSel, -1);
  // A window reaching past the patch keeps to its cells.
  m_pLand->m_nLastSlot = -1;
  Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 7, -5, 20, 20);
  EXPECT_EQ(Strip(0, 0), (Indices{63, 72, 64, 73, 65, 74, 66, 75, 67, 76, 68, 77, 69, 78, 70, 79, 71, 80}));
}

TEST_F(WindowStripTest, AWholePatchOfSplitCellsFitsItsStreamAndAShortStreamIsNeverOverrun) {
  S_LANDSCAPE_PATCH* pPatch = Make(std::vector<uint16_t>(64, kDrawn0 | tools::SdfSpecialCode(2)));
  m_pLand->m_nLastSlot = -1;
  Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 0, 0, 8, 8);
  // Four indices for the first cell and six (a join of two, then four) for each other:
  // 6 (n - 1)² - 2 of the 6 (n - 1)² a shared stream holds.
  EXPECT_EQ(m_pLand->m_nSharedIndexCount[0][0], 6u * 64u - 2u);
  EXPECT_EQ(m_pLand->GetSharedIndexStream(0, 0)->m_dwIndexCount, 6u * 64u);
  // A stream of ten indices takes the first ten and no more.
  zeb2::CDX9IndexStream* pSmall = m_pDevice->CreateIndexStream(10 * 2, 1, 1, nullptr);
  ASSERT_NE(pSmall, nullptr);
  zeb2::CDX9IndexStream* pSaved = m_pLand->m_pSharedIndex[0][0][0];
  m_pLand->m_pSharedIndex[0][0][0] = pSmall;
  m_pLand->m_nLastSlot = -1;
  Terrain::BuildWindowStrips(pPatch, 1, 0, 0, 0, 0, 8, 8);
  EXPECT_EQ(m_pLand->m_nSharedIndexCount[0][0], 10u);
  EXPECT_EQ(Strip(0, 0), (Indices{9, 10, 0, 1, 1, 10, 10, 11, 1, 2}));
  m_pLand->m_pSharedIndex[0][0][0] = pSaved;
  pSmall->Release();
}

// --- draws ------------------------------------------------------------------------------

TEST_F(LandscapeTest, PatchDrawsBindTheVerticesAndDrawTheirListsOnlyWithADeclaration) {
  // A distance-mode and a window-mode ground side by side in one test.
  Landscape* pDistance = LoadAndBuild(tools::BuildSdfFile(MakeGround(8, 8, 9, 2, 1)));
  Landscape* pWindow = LoadAndBuild(tools::BuildSdfFile(MakeGround(8, 8, 9, 2, 0)));
  ASSERT_NE(pDistance, nullptr);
  ASSERT_NE(pWindow, nullptr);
  S_LANDSCAPE_PATCH* pD = pDistance->GetPatch(0, 0);
  S_LANDSCAPE_PATCH* pW = pWindow->GetPatch(0, 0);
  Terrain::RebuildPatchIndexLists(pD, 0, 0, 1);
  Terrain::BuildPatchSkirt(pD, 1);
  pWindow->m_nLastSlot = -1;
  Terrain::BuildWindowStrips(pW, 1, 0, 0, 0, 0, 8, 8);
  pW->m_nLevel = 1;

  Log().Clear();
  Terrain::DrawPatchSurface(m_pDevice, pD, 0, false);
  EXPECT_TRUE(Calls(plat::GfxCall::DrawIndexedPrimitive).empty()) << "no declaration set";

  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->SetVertexDeclaration(pDistance->m_pVertexDecl);
  const uint32_t dwDraws = m_pDevice->GetDrawCount();
  Log().Clear();
  Terrain::DrawPatchSurface(m_pDevice, pD, 0, false);  // a list of the group
  Terrain::DrawPatchSurface(m_pDevice, pD, 3, false);  // no triangles in group 3
  Terrain::DrawPatchSkirt(m_pDevice, pD);
  Terrain::DrawPatchSurface(m_pDevice, pW, 0, false);  // the shared strip of its slot
  Terrain::DrawPatchSurface(m_pDevice, pW, 0, true);   // the file's strip of level 1
  Terrain::DrawPatchSkirt(m_pDevice, pW);              // the file's skirt of level 1
  const std::vector<plat::GfxLogRecord> draws = Calls(plat::GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 5u);
  EXPECT_EQ(m_pDevice->GetDrawCount(), dwDraws + 5);
  const tools::SdfPatchLists file = tools::SdfRegularPatchLists(9, 2, 1);
  struct SDraw {
    uint32_t uType, uVerts, uPrims;
  };
  const SDraw aExpected[] = {
      {plat::D3DPT_TRIANGLELIST, 81, pD->m_nGroupIndexCount[0] / 3},
      {plat::D3DPT_TRIANGLESTRIP, 17 * 9, pD->m_nSkirtIndexCount - 2},
      {plat::D3DPT_TRIANGLESTRIP, 81, pWindow->m_nSharedIndexCount[0][0] - 2},
      {plat::D3DPT_TRIANGLESTRIP, 81, static_cast<uint32_t>(file.adwStrip.size()) - 2},
      {plat::D3DPT_TRIANGLESTRIP, 17 * 9, static_cast<uint32_t>(file.adwSkirt.size()) - 2},
  };
  for (size_t d = 0; d < draws.size(); ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(draws[d].hr, plat::D3D_OK);  // the device found every index inside the vertices
    EXPECT_EQ(draws[d].a[0], aExpected[d].uType);
    EXPECT_EQ(draws[d].a[3], aExpected[d].uVerts);
    EXPECT_EQ(draws[d].a[4], 0u);
    EXPECT_EQ(draws[d].a[5], aExpected[d].uPrims);
  }
  const std::vector<plat::GfxLogRecord> sources = Calls(plat::GfxCall::SetStreamSource);
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources[0].a[0], 0u);
  // A patch without a slot, and one of the 26th window place, draws no shared strip.
  pW->m_nIndexSel = -1;
  Log().Clear();
  Terrain::DrawPatchSurface(m_pDevice, pW, 0, false);
  EXPECT_TRUE(Calls(plat::GfxCall::DrawIndexedPrimitive).empty());
  m_pDevice->EndScene();
  // Unbind everything, on the device object too, before the grounds go.
  m_pDevice->SetVertexDeclaration(nullptr);
  m_pDevice->SetStreamSource(0, nullptr, 0, 0);
  m_pDevice->SetIndexStream(nullptr);
  D3D()->SetStreamSource(0, nullptr, 0, 0);
  D3D()->SetIndices(nullptr);
  D3D()->SetVertexDeclaration(nullptr);
  Destroy(pDistance);
  Destroy(pWindow);
  ExpectBaseline();
}

// --- the mesh over random grounds -------------------------------------------------------

struct STriangle {
  int32_t ax, az, bx, bz, cx, cz;  // global grid coordinates
};

bool Contains(const STriangle& t, double x, double z) {
  auto side = [](double px, double pz, double qx, double qz, double rx, double rz) {
    return (qx - px) * (rz - pz) - (qz - pz) * (rx - px);
  };
  const double d1 = side(t.ax, t.az, t.bx, t.bz, x, z);
  const double d2 = side(t.bx, t.bz, t.cx, t.cz, x, z);
  const double d3 = side(t.cx, t.cz, t.ax, t.az, x, z);
  return (d1 < 0 && d2 < 0 && d3 < 0) || (d1 > 0 && d2 > 0 && d3 > 0);
}

TEST_F(LandscapeTest, AtEveryLevelThePatchesCoverTheGroundOnceAndAgreeOnTheirBorders) {
  constexpr int32_t n = 9;
  constexpr int32_t nPatches = 3;
  constexpr int32_t nCells = nPatches * (n - 1);
  constexpr int32_t L = 4;
  // Sample points of a cell that no triangle edge of the shapes passes through.
  const double adSample[4][2] = {{0.3, 0.1}, {0.9, 0.3}, {0.7, 0.9}, {0.1, 0.7}};
  for (uint32_t uSeed = 1; uSeed <= 12; ++uSeed) {
    SCOPED_TRACE("seed " + std::to_string(uSeed));
    std::mt19937 rng(uSeed);
    tools::SdfGround g = MakeGround(nCells, nCells, n, L, 1);
    for (uint16_t& h : g.awHeights) h = static_cast<uint16_t>(rng() % 6 == 0 ? rng() % 24 : rng() % 3);
    std::vector<bool> abHole(static_cast<size_t>(nCells * nCells));
    for (size_t c = 0; c < g.awCellWords.size(); ++c) {
      uint16_t w = tools::SdfLayerBit(0, 0);
      const uint32_t r = rng() % 100;
      abHole[c] = r < 4;
      if (!abHole[c]) w |= tools::kSdfCellDrawn;
      if (r >= 4 && r < 8) w |= tools::SdfSpecialCode(2);
      if (r >= 8 && r < 10) w |= tools::SdfSpecialCode(3);
      g.awCellWords[c] = w;
    }
    Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
    ASSERT_NE(pLand, nullptr);
    for (int32_t k = 0; k < L; ++k) {
      SCOPED_TRACE("level " + std::to_string(k));
      const bool bHolesOpen = k >= L - 2;
      std::vector<STriangle> triangles;
      // Per patch the border vertices (global) its triangles use.
      std::vector<std::set<std::pair<int32_t, int32_t>>> used(nPatches * nPatches);
      for (int32_t r = 0; r < nPatches; ++r) {
        for (int32_t c = 0; c < nPatches; ++c) {
          S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(c, r);
          const int32_t x0 = c * (n - 1);
          const int32_t z0 = r * (n - 1);
          Terrain::RebuildPatchIndexLists(pPatch, x0, z0, k);
          const Indices list =
              ReadIndices(pPatch->m_pGroupIndex[0][pPatch->m_nIndexSel], pPatch->m_nGroupIndexCount[0]);
          ASSERT_EQ(list.size() % 3, 0u);
          for (size_t t = 0; t < list.size(); t += 3) {
            STriangle tri{x0 + list[t] % n,     z0 + list[t] / n,     x0 + list[t + 1] % n,
                          z0 + list[t + 1] / n, x0 + list[t + 2] % n, z0 + list[t + 2] / n};
            // One winding for every triangle (negative in x-right, z-down terms).
            const int32_t nCross = (tri.bx - tri.ax) * (tri.cz - tri.az) - (tri.bz - tri.az) * (tri.cx - tri.ax);
            ASSERT_LT(nCross, 0);
            triangles.push_back(tri);
            for (int32_t v = 0; v < 3; ++v) {
              const int32_t i = list[t + v] % n;
              const int32_t j = list[t + v] / n;
              if (i == 0 || j == 0 || i == n - 1 || j == n - 1) used[r * nPatches + c].insert({x0 + i, z0 + j});
            }
          }
          // The skirt hangs from exactly the border vertices used, each once.
          Terrain::BuildPatchSkirt(pPatch, k);
          const Indices skirt = ReadIndices(pPatch->m_pSkirtIndex[pPatch->m_nSkirtSel], pPatch->m_nSkirtIndexCount);
          std::set<std::pair<int32_t, int32_t>> hung;
          for (size_t s = 0; s < skirt.size(); s += 2) {
            const int32_t e = (skirt[s] - n * n) / (2 * n);
            const int32_t step = (skirt[s] - n * n - 2 * n * e) / 2;
            const int32_t aI[4] = {step, n - 1, n - 1 - step, 0};
            const int32_t aJ[4] = {0, step, n - 1, n - 1 - step};
            hung.insert({x0 + aI[e], z0 + aJ[e]});
          }
          std::set<std::pair<int32_t, int32_t>> expected = used[r * nPatches + c];
          for (const auto& corner : {std::pair{x0, z0}, std::pair{x0 + n - 1, z0}, std::pair{x0, z0 + n - 1},
                                     std::pair{x0 + n - 1, z0 + n - 1}}) {
            expected.insert(corner);  // each run's first and last pair
          }
          EXPECT_EQ(hung, expected) << "skirt of patch " << c << "," << r;
        }
      }
      // Every point of a drawn cell under exactly one triangle; holes open at the two
      // finest levels, drawn over at the coarser ones.
      double dArea = 0.0;
      for (const STriangle& t : triangles) {
        dArea += 0.5 * std::abs((t.bx - t.ax) * (t.cz - t.az) - (t.bz - t.az) * (t.cx - t.ax));
      }
      // Coverage counts of every sample point, from the cells under each triangle's box.
      std::vector<int32_t> anCover(static_cast<size_t>(nCells * nCells * 4), 0);
      for (const STriangle& t : triangles) {
        const int32_t xLo = std::min({t.ax, t.bx, t.cx}), xHi = std::max({t.ax, t.bx, t.cx});
        const int32_t zLo = std::min({t.az, t.bz, t.cz}), zHi = std::max({t.az, t.bz, t.cz});
        for (int32_t z = std::max(zLo, 0); z < std::min(zHi, nCells); ++z) {
          for (int32_t x = std::max(xLo, 0); x < std::min(xHi, nCells); ++x) {
            for (int32_t s = 0; s < 4; ++s) {
              if (Contains(t, x + adSample[s][0], z + adSample[s][1]))
                ++anCover[static_cast<size_t>((z * nCells + x) * 4 + s)];
            }
          }
        }
      }
      size_t nOpen = 0;
      for (int32_t z = 0; z < nCells; ++z) {
        for (int32_t x = 0; x < nCells; ++x) {
          const bool bOpen = bHolesOpen && abHole[static_cast<size_t>(z * nCells + x)];
          nOpen += bOpen ? 1 : 0;
          for (int32_t s = 0; s < 4; ++s) {
            ASSERT_EQ(anCover[static_cast<size_t>((z * nCells + x) * 4 + s)], bOpen ? 0 : 1)
                << "cell " << x << "," << z;
          }
        }
      }
      EXPECT_EQ(dArea, static_cast<double>(nCells * nCells - nOpen));
      // Neighbouring patches use the same vertices of their common border, apart from
      // the corners of open holes, which one side may leave out.
      auto touchesHole = [&](int32_t x, int32_t z) {
        if (!bHolesOpen) return false;
        for (int32_t dz = -1; dz <= 0; ++dz) {
          for (int32_t dx = -1; dx <= 0; ++dx) {
            const int32_t cx = x + dx, cz = z + dz;
            if (cx >= 0 && cz >= 0 && cx < nCells && cz < nCells && abHole[static_cast<size_t>(cz * nCells + cx)]) {
              return true;
            }
          }
        }
        return false;
      };
      for (int32_t r = 0; r < nPatches; ++r) {
        for (int32_t c = 0; c < nPatches; ++c) {
          for (const auto& [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}}) {
            if (c + dc >= nPatches || r + dr >= nPatches) continue;
            const auto& a = used[r * nPatches + c];
            const auto& b = used[(r + dr) * nPatches + c + dc];
            for (int32_t t = 0; t < n; ++t) {
              const int32_t x = dc != 0 ? (c + 1) * (n - 1) : c * (n - 1) + t;
              const int32_t z = dc != 0 ? r * (n - 1) + t : (r + 1) * (n - 1);
              if (touchesHole(x, z)) continue;
              EXPECT_EQ(a.count({x, z}), b.count({x, z})) << "border vertex " << x << "," << z;
            }
          }
        }
      }
    }
    Destroy(pLand);
  }
  ExpectBaseline();
}

}  // namespace
}  // namespace landscape_test
