// The load-time patch builder: detail node tables, edge vertices and morph values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/view/terrain/landscape_fixture.h"
#include "view/terrain/landscape_patch_vertices.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

uint32_t Entry(const Landscape& land, int32_t c, int32_t r, int32_t i, int32_t j) {
  const S_LANDSCAPE_PATCH* pPatch = land.GetPatch(c, r);
  return pPatch->m_pNodeTable->m_pEntries[j * pPatch->m_nVerts + i];
}
uint32_t Bits(const Landscape& land, int32_t c, int32_t r, int32_t i, int32_t j) {
  return Entry(land, c, r, i, j) & Terrain::kNodeLevelMask;
}

// One row of the node-table table: a ground, and the level bits expected at some nodes.
struct SNodeCase {
  const char* pszName;
  int32_t nCells;       // square ground of one patch unless larger
  int32_t nPatchVerts;
  int32_t nLevels;
  std::vector<uint16_t> (*pfnHeights)(int32_t nVerts);
  void (*pfnCells)(std::vector<uint16_t>& awCells, int32_t nCells);
  struct SExpect {
    int32_t i, j;
    uint32_t uBits;
  };
  std::vector<SExpect> aExpect;
};

std::vector<uint16_t> Flat(int32_t nVerts) { return tools::SdfFlatHeights(nVerts, nVerts, 300); }
// A spike at the centre of the size-3 node (1, 1): its own error is the spike's height.
std::vector<uint16_t> Spike4(int32_t nVerts) { return tools::SdfSpikeHeights(nVerts, nVerts, 0, 1, 1, 4); }
std::vector<uint16_t> Spike5(int32_t nVerts) { return tools::SdfSpikeHeights(nVerts, nVerts, 0, 1, 1, 5); }
std::vector<uint16_t> Spike2At5(int32_t nVerts) { return tools::SdfSpikeHeights(nVerts, nVerts, 0, 5, 3, 2); }
std::vector<uint16_t> Spike3At5(int32_t nVerts) { return tools::SdfSpikeHeights(nVerts, nVerts, 0, 5, 3, 3); }
void NoCells(std::vector<uint16_t>&, int32_t) {}
void HoleAt2x2(std::vector<uint16_t>& aw, int32_t nCells) { aw[static_cast<size_t>(2 * nCells + 2)] &= 0xBFFF; }
void SpecialAt5x0(std::vector<uint16_t>& aw, int32_t) { aw[5] |= tools::SdfSpecialCode(3); }

TEST_F(LandscapeTest, NodeLevelBitsFollowTheErrorThresholdsAndTheSpecialCellRule) {
  const SNodeCase aCases[] = {
      // A flat patch is two triangles at every level: no bit anywhere.
      {"flat", 16, 17, 3, &Flat, &NoCells, {}},
      // L = 3: thresholds 4, 2, 1. A step of exactly T does not subdivide, T + 1 does;
      // the ancestors (2, 2) of size 5, (4, 4) of size 9 and the root follow.
      {"spike 4 = T0", 16, 17, 3, &Spike4, &NoCells, {{1, 1, 0b110}, {2, 2, 0b110}, {4, 4, 0b110}, {8, 8, 0b110}}},
      {"spike 5 = T0 + 1", 16, 17, 3, &Spike5, &NoCells, {{1, 1, 0b111}, {2, 2, 0b111}, {8, 8, 0b111}, {3, 1, 0}}},
      // L = 5: thresholds 16, 8, 4, 2, 1; node (5, 3) of size 3.
      {"spike 2 = T3", 16, 17, 5, &Spike2At5, &NoCells, {{5, 3, 0b10000}, {6, 2, 0b10000}, {3, 3, 0}}},
      {"spike 3 = T3 + 1", 16, 17, 5, &Spike3At5, &NoCells, {{5, 3, 0b11000}, {4, 4, 0b11000}, {8, 8, 0b11000}}},
      // L = 1: the only threshold is 1 and level 0 is among the two finest, so a hole
      // subdivides down to it; the same-size neighbours around it follow.
      {"L = 1, a hole", 8, 9, 1, &Flat, &HoleAt2x2, {{3, 3, 1}, {1, 3, 1}, {5, 3, 1}, {3, 1, 1}, {3, 5, 1},
                                                    {2, 2, 1}, {4, 4, 1}, {7, 7, 0}}},
      // L = 3: the special rule holds at levels 1 and 2 only.
      {"L = 3, a special cell", 16, 17, 3, &Flat, &SpecialAt5x0, {{5, 1, 0b110}, {7, 1, 0b110}, {3, 1, 0b110},
                                                                  {6, 2, 0b110}, {8, 8, 0b110}, {15, 15, 0}}},
  };
  for (const SNodeCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    tools::SdfGround g = MakeGround(c.nCells, c.nCells, c.nPatchVerts, c.nLevels);
    g.awHeights = c.pfnHeights(g.VertsX());
    c.pfnCells(g.awCellWords, c.nCells);
    Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
    ASSERT_NE(pLand, nullptr);
    const int32_t n = c.nPatchVerts;
    if (c.aExpect.empty()) {
      for (int32_t v = 0; v < n * n; ++v) EXPECT_EQ(Bits(*pLand, 0, 0, v % n, v / n), 0u) << v;
    }
    for (const auto& e : c.aExpect) {
      EXPECT_EQ(Bits(*pLand, 0, 0, e.i, e.j), e.uBits) << "node " << e.i << "," << e.j;
    }
    Destroy(pLand);
    ExpectBaseline();
  }
}

TEST_F(LandscapeTest, ANodesErrorIsItsLargestDeviationAndCoversItsChildrenAndTouchingNeighbourChildren) {
  tools::SdfGround g = MakeGround(16, 16, 17, 3);
  g.awHeights = tools::SdfFlatHeights(17, 17, 0);
  auto h = [&](int32_t x, int32_t z) -> uint16_t& { return g.awHeights[static_cast<size_t>(z * 17 + x)]; };
  h(9, 5) = 7;    // centre of size-3 node (9, 5), inside size-5 node (10, 6)
  h(4, 13) = 11;  // the right midpoint of size-3 node (3, 13): deviation 11 - mid(0, 0)
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  const auto error = [&](int32_t i, int32_t j) { return Entry(*pLand, 0, 0, i, j) >> Terrain::kNodeErrorShift; };
  EXPECT_EQ(error(9, 5), 7u);
  EXPECT_EQ(error(10, 6), 7u);   // its parent
  EXPECT_EQ(error(12, 4), 7u);   // parent's parent (size 9)
  EXPECT_EQ(error(8, 8), 11u);   // the root sees both
  // Size-5 node (6, 6) touches (10, 6)'s children (9, 5) and (9, 7): it takes 7 too.
  EXPECT_EQ(error(6, 6), 7u);
  EXPECT_EQ(error(3, 13), 11u);
  EXPECT_EQ(error(5, 13), 11u);  // the size-3 neighbour shares that midpoint
  EXPECT_EQ(error(13, 13), 0u);
  // Level bits with thresholds 4, 2, 1.
  EXPECT_EQ(Bits(*pLand, 0, 0, 9, 5), 0b111u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 13, 13), 0u);
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, ErrorsPastTheGridUseClampedHeightsWhileThoseVerticesAreFlat) {
  // 12 cells with 9-vertex patches: the second patch column reaches to x = 16.
  tools::SdfGround g = MakeGround(12, 8, 9, 3);
  g.awHeights = tools::SdfFlatHeights(13, 9, 0);
  g.awHeights[static_cast<size_t>(3 * 13 + 12)] = 9;  // last grid column, z = 3
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(1, 0);
  // Vertex (13, 3), local (5, 3), lies past the grid: height 0.
  EXPECT_EQ(ReadVertex(pPatch, 3 * 9 + 5).dwPacked >> 20, 0u);
  EXPECT_EQ(ReadVertex(pPatch, 3 * 9 + 4).dwPacked >> 20, 9u);
  // Node (5, 3) of size 3 is centred past the grid; clamped, its centre is (12, 3) and
  // its error that vertex's 9.
  EXPECT_EQ(Entry(*pLand, 1, 0, 5, 3) >> Terrain::kNodeErrorShift, 9u);
  EXPECT_EQ(Bits(*pLand, 1, 0, 5, 3), 0b111u);
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, EdgeVerticesPairASurfaceCopyMovedHalfACellInWithABaseCopyAtHeightZero) {
  tools::SdfGround g = MakeGround(8, 8, 9, 2);
  g.awHeights = tools::SdfRampHeights(9, 9, 20, 5);
  g.adwColors.resize(81);
  for (size_t v = 0; v < 81; ++v) g.adwColors[v] = 0xAB000000u | static_cast<uint32_t>(v);
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  const int32_t n = 9;
  struct SRun {
    const char* pszName;
    int32_t e;
    float fDu, fDv;
  };
  for (const SRun run : {SRun{"top", 0, 0.0f, 0.5f}, SRun{"right", 1, -0.5f, 0.0f}, SRun{"bottom", 2, 0.0f, -0.5f},
                         SRun{"left", 3, 0.5f, 0.0f}}) {
    SCOPED_TRACE(run.pszName);
    for (int32_t k = 0; k < n; ++k) {
      int32_t i = 0;
      int32_t j = 0;
      switch (run.e) {
        case 0: i = k; j = 0; break;
        case 1: i = n - 1; j = k; break;
        case 2: i = n - 1 - k; j = n - 1; break;
        default: i = 0; j = n - 1 - k; break;
      }
      const Terrain::S_LANDSCAPE_VERTEX grid = ReadVertex(pPatch, j * n + i);
      const Terrain::S_LANDSCAPE_VERTEX surface = ReadVertex(pPatch, n * n + 2 * n * run.e + 2 * k);
      const Terrain::S_LANDSCAPE_VERTEX base = ReadVertex(pPatch, n * n + 2 * n * run.e + 2 * k + 1);
      EXPECT_EQ(surface.dwPacked, grid.dwPacked);
      EXPECT_EQ(surface.afTexCoord[0], static_cast<float>(i) + run.fDu);
      EXPECT_EQ(surface.afTexCoord[1], static_cast<float>(j) + run.fDv);
      EXPECT_EQ(surface.afNormal[0], grid.afNormal[0]);
      EXPECT_EQ(surface.dwColor, grid.dwColor);
      EXPECT_EQ(base.dwPacked, static_cast<uint32_t>(i) | static_cast<uint32_t>(j) << 10);
      EXPECT_EQ(base.afNormal[0], 0.0f);
      EXPECT_EQ(base.afNormal[1], 1.0f);
      EXPECT_EQ(base.afNormal[2], 0.0f);
      EXPECT_EQ(base.afTexCoord[0], static_cast<float>(i));
      EXPECT_EQ(base.afTexCoord[1], static_cast<float>(j));
      for (uint8_t by : base.abyMorph) EXPECT_EQ(by, 127);
      EXPECT_EQ(base.dwColor, grid.dwColor);
    }
  }
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, MorphValuesAreTheHeightAboveTheCoarserSurfaceAndBorderMidpointsShareThem) {
  // n = 5, L = 2: thresholds 2 and 1. The root (error 2) subdivides first at level 1,
  // its children (error 1) never.
  tools::SdfGround g = MakeGround(4, 4, 5, 2);
  g.awHeights = tools::SdfFlatHeights(5, 5, 0);
  g.awHeights[2 * 5 + 2] = 2;  // centre
  g.awHeights[2 * 5 + 4] = 1;  // right border midpoint
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  EXPECT_EQ(Bits(*pLand, 0, 0, 2, 2), 0b10u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 1, 1), 0u);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  EXPECT_EQ(ReadVertex(pPatch, 2 * 5 + 2).abyMorph[1], 127 + 2);
  EXPECT_EQ(ReadVertex(pPatch, 2 * 5 + 4).abyMorph[1], 127 + 1);
  EXPECT_EQ(ReadVertex(pPatch, 2 * 5 + 0).abyMorph[1], 127);
  // The right edge run's surface copy of (4, 2) carries the same byte.
  EXPECT_EQ(ReadVertex(pPatch, 25 + 2 * 5 + 2 * 2).abyMorph[1], 127 + 1);
  // Level 0 never has morph values.
  for (int32_t v = 0; v < 25; ++v) EXPECT_EQ(ReadVertex(pPatch, v).abyMorph[0], 127) << v;
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, APlateauPastTwelveBitsIsDrawnFlatAt4095WithoutMorphing) {
  // The ground of the test above raised by 6,000: the same level bits (the heights keep
  // their full value), but the mesh is drawn at 4,095 throughout, so no vertex moves
  // as its patch changes level.
  tools::SdfGround g = MakeGround(4, 4, 5, 2);
  g.fHeightScale = 2.0f;
  g.awHeights = tools::SdfFlatHeights(5, 5, 6000);
  g.awHeights[2 * 5 + 2] = 6002;  // centre
  g.awHeights[2 * 5 + 4] = 6001;  // right border midpoint
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  ASSERT_NE(pLand->GetPatch(0, 0), nullptr);
  EXPECT_EQ(Bits(*pLand, 0, 0, 2, 2), 0b10u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 1, 1), 0u);
  EXPECT_EQ(Entry(*pLand, 0, 0, 2, 2) >> Terrain::kNodeErrorShift, 2u);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  for (int32_t v = 0; v < 25 + 8 * 5; ++v) {
    const Terrain::S_LANDSCAPE_VERTEX vertex = ReadVertex(pPatch, v);
    for (uint8_t by : vertex.abyMorph) EXPECT_EQ(by, 127) << v;
    if (v < 25) {
      EXPECT_EQ(vertex.dwPacked >> 20, 4095u) << v;
    }
  }
  // The patch is culled around the height it is drawn at.
  EXPECT_EQ(pPatch->m_vCenter.y, 4095.0f * 2.0f);
  EXPECT_EQ(pLand->GetVertexHeight(2, 2), 6002.0f * 2.0f);
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, WithSixLevelsOnlyLevelsUpToThreeGetMorphValues) {
  // n = 33, L = 6: thresholds 32, 16, 8, 4, 2, 1. A pyramid of spikes makes nodes
  // subdivide first at every level.
  tools::SdfGround g = MakeGround(32, 32, 33, 6);
  g.awHeights = tools::SdfFlatHeights(33, 33, 0);
  struct SSpike {
    int32_t x, z;
    uint16_t h;
  };
  // Centres of size-3 nodes; each spike's own error is its height.
  for (const SSpike s : {SSpike{1, 1, 40}, SSpike{29, 3, 20}, SSpike{3, 29, 10}, SSpike{17, 17, 6},
                         SSpike{21, 11, 3}, SSpike{11, 23, 2}}) {
    g.awHeights[static_cast<size_t>(s.z * 33 + s.x)] = s.h;
  }
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  // First levels of the spikes' size-3 nodes: 40 > 32 at 0, 20 > 16 at 1, 10 at 2, 6 at
  // 3, 3 at 4, 2 at 5.
  EXPECT_EQ(Bits(*pLand, 0, 0, 1, 1), 0b111111u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 29, 3), 0b111110u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 3, 29), 0b111100u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 17, 17), 0b111000u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 21, 11), 0b110000u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 11, 23), 0b100000u);
  // A vertex first used at level k >= 1 (k <= 3) has its morph byte k; at levels 4 and 5
  // none. The spike centres themselves are new vertices of their size-3 nodes.
  EXPECT_NE(ReadVertex(pPatch, 3 * 33 + 29).abyMorph[1], 127);
  EXPECT_NE(ReadVertex(pPatch, 29 * 33 + 3).abyMorph[2], 127);
  EXPECT_NE(ReadVertex(pPatch, 17 * 33 + 17).abyMorph[3], 127);
  for (const int32_t v : {11 * 33 + 21, 23 * 33 + 11}) {
    const Terrain::S_LANDSCAPE_VERTEX vertex = ReadVertex(pPatch, v);
    for (uint8_t by : vertex.abyMorph) EXPECT_EQ(by, 127) << v;
  }
  // No vertex holds a level-0 byte.
  for (int32_t v = 0; v < 33 * 33 + 8 * 33; ++v) EXPECT_EQ(ReadVertex(pPatch, v).abyMorph[0], 127) << v;
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, NodesOnEitherSideOfAPatchBorderSeeEachOther) {
  // Two 9-vertex patches side by side, L = 3 (thresholds 4, 2, 1). A spike of 6 at the
  // centre of patch (1, 0)'s node (1, 3) subdivides it at level 0. The node of patch
  // (0, 0) across the border, size 5 at (6, 2), touches that node's parent's children
  // and follows it; inside one patch that is the rule for every neighbour.
  tools::SdfGround g = MakeGround(16, 8, 9, 3);
  g.awHeights = tools::SdfFlatHeights(17, 9, 0);
  g.awHeights[static_cast<size_t>(3 * 17 + 9)] = 6;
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  EXPECT_EQ(Bits(*pLand, 1, 0, 1, 3), 0b111u);
  EXPECT_EQ(Bits(*pLand, 1, 0, 2, 2), 0b111u);
  EXPECT_EQ(Bits(*pLand, 0, 0, 6, 2), 0b111u);
  EXPECT_EQ(Entry(*pLand, 0, 0, 6, 2) >> Terrain::kNodeErrorShift, 6u);
  // The one-patch build reads the neighbour's table as it stands and agrees with the
  // whole-ground build once both tables exist.
  std::vector<uint32_t> awBefore(pLand->GetPatch(0, 0)->m_pNodeTable->m_pEntries,
                                 pLand->GetPatch(0, 0)->m_pNodeTable->m_pEntries + 81);
  Terrain::BuildPatchNodeTable(pLand->GetPatch(0, 0), 0, 0, 17, 9, pLand->m_pHeights);
  for (int32_t v = 0; v < 81; ++v) {
    // Border marks belong to the index emission; node centres must agree.
    if (v % 9 == 0 || v % 9 == 8 || v / 9 == 0 || v / 9 == 8) continue;
    EXPECT_EQ(pLand->GetPatch(0, 0)->m_pNodeTable->m_pEntries[v], awBefore[static_cast<size_t>(v)]) << v;
  }
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, AMarkedPatchIsFullyDetailedAtTheTwoFinestLevels) {
  tools::SdfGround g = MakeGround(8, 8, 9, 4);
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  pLand->BuildPatchBuffers();  // the marks are still set
  for (int32_t j = 1; j < 9; j += 2) {
    for (int32_t i = 1; i < 9; i += 2) EXPECT_EQ(Bits(*pLand, 0, 0, i, j) & 0b1111u, 0b1100u) << i << "," << j;
  }
  EXPECT_EQ(Bits(*pLand, 0, 0, 4, 4) & 0b1111u, 0b1100u);
  pLand->ClearPatchMarks();
  pLand->BuildPatchBuffers();
  EXPECT_EQ(Bits(*pLand, 0, 0, 4, 4), 0u);
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, MorphAccessorsStayInsideThePatchAndLevelsZeroToThree) {
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(MakeGround(8, 8, 9, 2)));
  ASSERT_NE(pLand, nullptr);
  S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  // Without a locked stream: reads 0, writes nothing.
  EXPECT_EQ(Terrain::GetMorphValue(pPatch, 1, 1, 1), 0);
  Terrain::SetMorphValue(pPatch, 1, 1, 1, 50);
  pPatch->m_pLockedVerts = static_cast<uint8_t*>(pPatch->m_pVertexStream->Lock(0, 0, 0));
  ASSERT_NE(pPatch->m_pLockedVerts, nullptr);
  EXPECT_EQ(Terrain::GetMorphValue(pPatch, 1, 1, 1), 0);
  Terrain::SetMorphValue(pPatch, 1, 1, 1, 500);
  EXPECT_EQ(Terrain::GetMorphValue(pPatch, 1, 1, 1), 127);
  Terrain::SetMorphValue(pPatch, 1, 1, 2, -500);
  EXPECT_EQ(Terrain::GetMorphValue(pPatch, 1, 1, 2), -127);
  Terrain::SetMorphValue(pPatch, 1, 1, 4, 9);
  Terrain::SetMorphValue(pPatch, 9, 1, 0, 9);
  Terrain::SetMorphValue(pPatch, -1, 1, 0, 9);
  EXPECT_EQ(Terrain::GetMorphValue(pPatch, 1, 1, 4), 0);
  EXPECT_EQ(Terrain::GetMorphValue(pPatch, 9, 1, 0), 0);
  pPatch->m_pVertexStream->Unlock();
  pPatch->m_pLockedVerts = nullptr;
  const Terrain::S_LANDSCAPE_VERTEX v = ReadVertex(pPatch, 10);
  EXPECT_EQ(v.abyMorph[0], 127);
  EXPECT_EQ(v.abyMorph[1], 254);
  EXPECT_EQ(v.abyMorph[2], 0);
  EXPECT_EQ(v.abyMorph[3], 127);
  Destroy(pLand);
  ExpectBaseline();
}

}  // namespace
}  // namespace landscape_test
