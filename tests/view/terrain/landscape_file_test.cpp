// The ground file's loader: what a good file gives the landscape and its patches, the
// files it refuses, truncated and damaged files, and the landscape's accessors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "view/terrain/landscape_reader.h"
#include "view/terrain/terrain_geometry_buffer.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

// A window-mode ground of 3 × 2 patches whose last column and row reach past the grid.
tools::SdfGround MakeMixedGround() {
  // With 16 cells to a patch, 40 × 24 cells need 2.5 × 1.5 patches, rounded up to 3 × 2. The grid
  // therefore ends halfway through the last patch column and the last patch row.
  tools::SdfGround g = MakeGround(40, 24, 17, 3);
  // One list for each patch, in row-major order. Patch 3 lists no layer and patch 4 names layer 1
  // before layer 0, so an empty list and an unsorted one both have to come through unchanged.
  g.aTiles = {{0}, {1}, {0, 1}, {}, {1, 0}, {0}};
  g.anMapValues[0] = 7;
  g.anMapValues[1] = -3;
  g.fMapSpanX = 123.0f;
  g.fMapSpanZ = 456.0f;
  // Thirteen distinct values, 0.5 to 12.5, so a field filled from the wrong slot shows up.
  for (int32_t i = 0; i < 13; ++i) g.afMaterial[i] = 0.5f + static_cast<float>(i);
  // The height depends on x alone: 10 + 3x, from 10 at x = 0 to 130 at x = 40. The tests work out
  // their expected heights from this formula.
  g.awHeights = tools::SdfRampHeights(g.VertsX(), g.VertsZ(), 10, 3);
  g.adwColors.resize(static_cast<size_t>(g.VertsX() * g.VertsZ()));
  // The low bits of a colour hold the index of its own record, so a vertex read back tells which
  // record it was filled from. The last index is 41 × 25 - 1 = 1024, far below the alpha bits.
  for (size_t v = 0; v < g.adwColors.size(); ++v) g.adwColors[v] = 0xFF000000u | static_cast<uint32_t>(v);
  // Every seventh cell gets a different word. The row is 40 cells long, which 7 does not divide,
  // so the pattern shifts from row to row and a wrong row stride would not compare equal.
  for (size_t c = 0; c < g.awCellWords.size(); ++c) {
    g.awCellWords[c] = static_cast<uint16_t>(tools::kSdfCellDrawn | (c % 7 == 0 ? tools::SdfLayerBit(1, 2) : 1u));
  }
  return g;
}

// The landscape holds nothing a failed load could have left.
void ExpectEmpty(const Landscape& land) {
  // The load fills these members at different stages, so checking them together covers a refusal
  // at an early chunk as well as one after the patches were made.
  EXPECT_EQ(land.m_ppPatches, nullptr);
  EXPECT_EQ(land.m_pHeights, nullptr);
  EXPECT_EQ(land.m_bHeightsLoaded, 0);
  EXPECT_EQ(land.m_pCellWords, nullptr);
  EXPECT_EQ(land.m_pLayers, nullptr);
  EXPECT_EQ(land.m_nLayers, 0u);
  EXPECT_EQ(land.m_pTexContext, nullptr);
  EXPECT_EQ(land.m_pVertexDecl, nullptr);
  // Looking at group 0 of every slot goes through the accessor, which picks the buffer by the
  // current selector.
  for (int32_t s = 0; s < Terrain::kSharedSlotCount; ++s) EXPECT_EQ(land.GetSharedIndexStream(s, 0), nullptr);
}

// Each value set in MakeMixedGround is followed into the landscape, then into the shared streams,
// then into the six patches. The ground is near and in window mode, so the shared index streams
// exist and the patches have no group streams of their own.
TEST_F(LandscapeTest, AGoodFileFillsTheLandscapeAndItsPatches) {
  const tools::SdfGround g = MakeMixedGround();
  tools::SdfOffsets offsets;
  const std::vector<uint8_t> abyFile = tools::BuildSdfFile(g, &offsets);
  bool bLoaded = false;
  // The second argument asks for a far ground; false here means heights, cell words and shared
  // streams are expected to stay. The outcome of the load comes back through the flag, separately
  // from the landscape pointer.
  Landscape* pLand = Load(abyFile, false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  const Landscape& land = *pLand;

  EXPECT_EQ(land.m_bDistanceLod, 0);
  EXPECT_EQ(land.m_bShared, 0);
  EXPECT_EQ(land.m_nExtentX, 40);
  EXPECT_EQ(land.m_nExtentZ, 24);
  EXPECT_EQ(land.m_nCellsX, 40);
  EXPECT_EQ(land.m_nCellsZ, 24);
  EXPECT_EQ(land.m_fCellSize, 250.0f);
  EXPECT_EQ(land.m_fInvCellSize, 0.004f);
  EXPECT_EQ(land.m_nPatchVerts, 17);
  EXPECT_EQ(land.m_nLevels, 3);
  // The patch counts are rounded up: 40 / 16 gives 3 and 24 / 16 gives 2. The vertex counts below
  // are one more than the cells and do not include the overhang of the last patches.
  EXPECT_EQ(land.m_nPatchesX, 3);
  EXPECT_EQ(land.m_nPatchesZ, 2);
  EXPECT_EQ(land.m_nVertsX, 41);
  EXPECT_EQ(land.m_nVertsZ, 25);
  // Construction defaults the load leaves alone.
  EXPECT_EQ(land.m_nLodRadius, 30);
  EXPECT_EQ(land.m_nCamCellX, -1);
  EXPECT_EQ(land.m_nCamCellZ, -1);
  EXPECT_EQ(land.m_fShadowFadeNear, 3750.0f);
  EXPECT_EQ(land.m_fShadowFadeFar, 7500.0f);
  EXPECT_EQ(land.m_vBaseColor.x, 0.019921875f);
  EXPECT_EQ(land.m_vBaseColor.w, 0.75f);
  EXPECT_EQ(land.m_vOrigin.w, 1.0f);
  EXPECT_EQ(land.m_nShadowMode, 1u);
  EXPECT_EQ(land.m_bDrawSkirts, 1);
  EXPECT_EQ(land.m_bBaseMap, 0);
  EXPECT_EQ(land.m_nLastSlot, -1);

  ASSERT_EQ(land.m_nLayers, 2u);
  EXPECT_EQ(land.m_pLayers[0].fTileU, 500.0f);
  EXPECT_EQ(land.m_pLayers[0].fTileV, 750.0f);
  EXPECT_EQ(land.m_pLayers[1].fTileU, 1000.0f);
  EXPECT_EQ(land.m_anMapValues[0], 7);
  EXPECT_EQ(land.m_anMapValues[1], -3);
  EXPECT_EQ(land.m_fMapSpanX, 123.0f);
  EXPECT_EQ(land.m_fMapSpanZ, 456.0f);
  // The comparison starts at the chunk's own head, so the member mirrors the file's bytes from the
  // tag onwards and its layout must keep matching the chunk.
  EXPECT_EQ(std::memcmp(&land.m_Material, abyFile.data() + offsets.dwMaterial, sizeof(land.m_Material)), 0);
  // The scalar is the last of the thirteen material values: 0.5 + 12.
  EXPECT_EQ(land.m_Material.fScalar, 12.5f);
  ASSERT_NE(land.m_pCellWords, nullptr);
  // 40 × 24 = 960 words in the file's row order, without the overhanging cells of the last
  // patches.
  EXPECT_EQ(std::vector<uint16_t>(land.m_pCellWords, land.m_pCellWords + 40 * 24), g.awCellWords);
  ASSERT_NE(land.m_pHeights, nullptr);
  EXPECT_EQ(land.m_bHeightsLoaded, 1);
  // The stored field has one height for each grid vertex, 41 × 25 = 1025, not one for each patch
  // vertex. Neighbouring patches share their border heights here.
  EXPECT_EQ(std::vector<uint16_t>(land.m_pHeights, land.m_pHeights + 41 * 25), g.awHeights);
  ASSERT_NE(land.m_pTexContext, nullptr);
  EXPECT_EQ(land.m_pTexContext->GetCapacity(), 4u);
  ASSERT_NE(land.m_pVertexDecl, nullptr);

  // Window mode: the 25 × 4 × 2 shared streams of (n / 2)² × 24 indices.
  for (int32_t s = 0; s < Terrain::kSharedSlotCount; ++s) {
    for (int32_t grp = 0; grp < 4; ++grp) {
      for (int32_t b = 0; b < 2; ++b) {
        ASSERT_NE(land.m_pSharedIndex[s][grp][b], nullptr);
        // With n = 17 the half is 8 after integer division, so a stream holds 8 × 8 × 24 = 1536
        // indices.
        EXPECT_EQ(land.m_pSharedIndex[s][grp][b]->m_dwIndexCount, 8u * 8u * 24u);
        EXPECT_TRUE(land.m_pSharedIndex[s][grp][b]->m_bDynamic);
      }
    }
  }

  // The patch array is row-major with three to a row: p = 4 is column 1 of row 1.
  for (int32_t p = 0; p < 6; ++p) {
    SCOPED_TRACE("patch " + std::to_string(p));
    const S_LANDSCAPE_PATCH& patch = *land.m_ppPatches[p];
    EXPECT_EQ(patch.m_pLandscape, pLand);
    EXPECT_EQ(patch.m_nVerts, 17);
    EXPECT_EQ(patch.m_nLevels, 3);
    EXPECT_EQ(patch.m_bMark, 1);
    EXPECT_EQ(patch.m_bVisible, 1);
    EXPECT_EQ(patch.m_bDistanceLod, 0);
    ASSERT_NE(patch.m_pVertexStream, nullptr);
    // (n + 8) × n vertices of 32 bytes: 17 × 17 for the surface and 8 × 17 more for the skirts,
    // 425 in all or 13,600 bytes.
    EXPECT_EQ(patch.m_pVertexStream->m_dwSize, 25u * 17u * 32u);
    // In window mode the group streams belong to the landscape and are shared, so the patch's own
    // slots stay null.
    EXPECT_EQ(patch.m_pGroupIndex[0][0], nullptr);
    EXPECT_EQ(patch.m_pSkirtIndex[0], nullptr);
    ASSERT_NE(patch.m_pNodeTable, nullptr);
    EXPECT_EQ(patch.m_pNodeTable->m_nSize, 17);
    // Tile lists in row-major order with the layers' tile sizes.
    ASSERT_EQ(patch.m_nTileLayers, g.aTiles[p].size());
    // Entry k of the patch must be entry k of the file's list. The tile sizes are looked up
    // through the layer number, so for patch 4 the first entry carries the sizes of layer 1.
    for (uint32_t k = 0; k < patch.m_nTileLayers; ++k) {
      EXPECT_EQ(patch.m_pTileLayers[k].m_dwLayer, g.aTiles[p][k]);
      EXPECT_EQ(patch.m_pTileLayers[k].m_fTileU, g.aLayers[g.aTiles[p][k]].fTileU);
      EXPECT_EQ(patch.m_pTileLayers[k].m_fTileV, g.aLayers[g.aTiles[p][k]].fTileV);
    }
    // The file's lists of every level, as 16-bit static streams.
    for (int32_t l = 0; l < 3; ++l) {
      // The expected lists come from the same generator the ground builder offers for a regular
      // patch, here 17 vertices a side and 3 levels, so every level is compared index by index.
      const tools::SdfPatchLists lists = tools::SdfRegularPatchLists(17, 3, l);
      ASSERT_EQ(patch.m_nLevelIndexCount[l][0], lists.adwStrip.size());
      // The second surface list of a regular patch is empty. An empty list has a count of 0 and no
      // stream at all, so code that draws it must look at the count or the pointer first.
      EXPECT_EQ(patch.m_nLevelIndexCount[l][1], 0u);
      EXPECT_EQ(patch.m_pLevelIndex[l][1], nullptr);
      ASSERT_EQ(patch.m_nLevelSkirtIndexCount[l], lists.adwSkirt.size());
      EXPECT_FALSE(patch.m_pLevelIndex[l][0]->m_bDynamic);
      const std::vector<uint16_t> strip = ReadIndices(patch.m_pLevelIndex[l][0], patch.m_nLevelIndexCount[l][0]);
      const std::vector<uint16_t> skirt = ReadIndices(patch.m_pLevelSkirtIndex[l], patch.m_nLevelSkirtIndexCount[l]);
      // The file stores 32-bit indices and the stream 16-bit ones. Widening the stream's copy lets
      // the two be compared without narrowing the expected values.
      EXPECT_EQ(std::vector<uint32_t>(strip.begin(), strip.end()), lists.adwStrip);
      EXPECT_EQ(std::vector<uint32_t>(skirt.begin(), skirt.end()), lists.adwSkirt);
    }
  }
  Destroy(pLand);
  ExpectBaseline();
}

// Vertices of an overhanging patch are made from clamped grid records, but their position is not
// clamped. The cases take a corner inside the grid, the last grid vertex, one step past in x, one
// step past in z, and the far corner of the patch.
TEST_F(LandscapeTest, GridVerticesArePackedFromTheRecordsAndPastTheGridTheyAreFlat) {
  const tools::SdfGround g = MakeMixedGround();
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  // Patch (2, 1) starts at grid vertex (32, 16); its columns past x = 40 and rows past
  // z = 24 lie outside the grid.
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(2, 1);
  struct SCase {
    int32_t i, j;
  };
  for (const SCase c : {SCase{0, 0}, SCase{8, 8}, SCase{9, 3}, SCase{3, 9}, SCase{16, 16}}) {
    SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
    const int32_t x = 32 + c.i;
    const int32_t z = 16 + c.j;
    const bool bInside = x <= 40 && z <= 24;
    // The nearest grid record. Case (9, 3) is vertex (41, 19), which clamps to (40, 19) and record
    // 19 × 41 + 40 = 819; case (16, 16) clamps to the last record, 1024.
    const size_t record = static_cast<size_t>(std::min(z, 24) * 41 + std::min(x, 40));
    const Terrain::S_LANDSCAPE_VERTEX v = ReadVertex(pPatch, c.j * 17 + c.i);
    // Outside the grid the height is 0 and not that of the clamped record, although the colour
    // below does come from that record.
    const uint32_t h = bInside ? g.awHeights[record] : 0u;
    // The packed position has x in bits 0 to 9, z in bits 10 to 19 and the height in bits 20 to
    // 31. Case (0, 0) gives 32 | 16 << 10 | 106 << 20.
    EXPECT_EQ(v.dwPacked, static_cast<uint32_t>(x) | static_cast<uint32_t>(z) << 10 | h << 20);
    // The texture coordinates run on past the grid, up to 48 and 32 at the patch's far corner, so
    // the texture mapping does not bunch up at the border.
    EXPECT_EQ(v.afTexCoord[0], static_cast<float>(x));
    EXPECT_EQ(v.afTexCoord[1], static_cast<float>(z));
    EXPECT_EQ(v.dwColor, g.adwColors[record]);
    EXPECT_EQ(v.abyMorph[0], 127);
    EXPECT_EQ(v.abyMorph[3], 127);
    EXPECT_NEAR(v.afNormal[1], 1.0f, 1e-3f);
  }
  // The box: grid space, one cell past the last vertex line, heights of the patch's own
  // vertices (the ones past the grid count with 0).
  EXPECT_EQ(pPatch->m_vBoxMin.x, 32.0f * 250.0f);
  EXPECT_EQ(pPatch->m_vBoxMin.z, 16.0f * 250.0f);
  // The patch's last vertex line is 32 + 16 = 48, and one more cell gives 49.
  EXPECT_EQ(pPatch->m_vBoxMax.x, 49.0f * 250.0f);
  EXPECT_EQ(pPatch->m_vBoxMax.z, 33.0f * 250.0f);
  // The lowest record under this patch is 10 + 3 × 32 = 106, yet the minimum is 0 because of the
  // flat vertices past the grid.
  EXPECT_EQ(pPatch->m_vBoxMin.y, 0.0f);
  EXPECT_EQ(pPatch->m_vBoxMax.y, static_cast<float>(10 + 3 * 40));
  EXPECT_EQ(pPatch->m_vBoxMin.w, 1.0f);
  Destroy(pLand);
  ExpectBaseline();
}

// In distance mode each patch owns dynamic index streams, two of each kind, that are filled while
// running. The level lists, which window mode takes from the file, stay empty here.
TEST_F(LandscapeTest, DistanceModeMakesRunTimeStreamsAndReadsNoLists) {
  tools::SdfGround g = MakeGround(32, 32, 17, 4, 1);
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  EXPECT_EQ(pLand->m_bDistanceLod, 1);
  // The shared streams serve the window mode of a near ground; here the accessor has nothing to
  // give out.
  EXPECT_EQ(pLand->GetSharedIndexStream(0, 0), nullptr);
  for (int32_t p = 0; p < 4; ++p) {
    const S_LANDSCAPE_PATCH& patch = *pLand->m_ppPatches[p];
    EXPECT_EQ(patch.m_bDistanceLod, 1);
    for (int32_t grp = 0; grp < 4; ++grp) {
      for (int32_t b = 0; b < 2; ++b) {
        ASSERT_NE(patch.m_pGroupIndex[grp][b], nullptr);
        // This is a size in bytes: 8 × 8 × 24 indices of 2 bytes make 3072 for each stream, the
        // same number of indices as a shared stream of window mode.
        EXPECT_EQ(patch.m_pGroupIndex[grp][b]->m_dwSize, 8u * 8u * 48u);
        EXPECT_TRUE(patch.m_pGroupIndex[grp][b]->m_bDynamic);
      }
    }
    for (int32_t b = 0; b < 2; ++b) {
      ASSERT_NE(patch.m_pSkirtIndex[b], nullptr);
      // For n = 17 the skirt stream has room for 8 × 17 + 16 = 152 indices.
      EXPECT_EQ(patch.m_pSkirtIndex[b]->m_dwIndexCount, 8u * 17u + 16u);
    }
    // The loop covers every level slot and not just the four in use, so a slot left unset would be
    // noticed as well.
    for (int32_t l = 0; l < Terrain::kMaxLevels; ++l) {
      EXPECT_EQ(patch.m_pLevelIndex[l][0], nullptr);
      EXPECT_EQ(patch.m_pLevelSkirtIndex[l], nullptr);
    }
  }
  Destroy(pLand);
  ExpectBaseline();
}

// A far ground needs its heights and cell words only until its patch buffers are built. The order
// is therefore load, set the origin, build; an origin set afterwards would find no heights left to
// place the patches with.
TEST_F(LandscapeTest, AFarGroundReadsItsListsAndDropsHeightsAndCellsOnceBuilt) {
  tools::SdfGround g = MakeGround(32, 16, 9, 2);
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), true, &bLoaded);
  ASSERT_TRUE(bLoaded);
  EXPECT_EQ(pLand->m_bFar, 1);
  EXPECT_EQ(pLand->GetSharedIndexStream(0, 0), nullptr);
  // Patch (3, 1) is the last of the 4 × 2, and level 1 is the last of its two levels, so lists
  // near the end of the file were reached.
  EXPECT_GT(pLand->GetPatch(3, 1)->m_nLevelIndexCount[1][0], 0u);
  // The origin is different on each axis and has to be set before the build, since the build adds
  // it to the patch centres.
  pLand->m_vOrigin = S_VECTOR4{-1000.0f, 5.0f, 2000.0f, 1.0f};
  pLand->ClearPatchMarks();
  pLand->BuildPatchBuffers();
  EXPECT_EQ(pLand->m_pHeights, nullptr);
  EXPECT_EQ(pLand->m_pCellWords, nullptr);
  EXPECT_EQ(pLand->m_bHeightsLoaded, 0);
  // The centres were placed before the heights went, with the origin added.
  EXPECT_EQ(pLand->GetPatch(1, 0)->m_vCenter.x, 12.0f * 250.0f - 1000.0f);
  EXPECT_EQ(pLand->GetPatch(1, 0)->m_vCenter.y, 105.0f);
  EXPECT_EQ(pLand->GetPatch(1, 0)->m_vCenter.z, 4.0f * 250.0f + 2000.0f);
  // Without heights a second build does nothing.
  pLand->BuildPatchBuffers();
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, PatchCentresReadTheHeightUpToTheLastVertexLineAndRadiiCoverHalfAPatch) {
  tools::SdfGround g = MakeGround(36, 24, 17, 3);
  // The height is 2x, so a centre's height tells at which grid column it was read.
  g.awHeights = tools::SdfRampHeights(g.VertsX(), g.VertsZ(), 0, 2);
  Landscape* pLand = LoadAndBuild(tools::BuildSdfFile(g));
  ASSERT_NE(pLand, nullptr);
  // Half a patch is 8 cells or 2000 units. The radius is the half diagonal, about 2828.4, plus a
  // fixed margin of 300, and does not depend on the heights.
  const float fRadius = std::sqrt(2.0f * 2000.0f * 2000.0f) + 300.0f;
  struct SCase {
    int32_t c, r;
    float fX, fHeight, fZ;
  };
  const SCase aCases[] = {
      {0, 0, 8.0f, 16.0f, 8.0f},
      {1, 1, 24.0f, 48.0f, 24.0f},  // z = 24 is the last vertex line: still read
      {2, 0, 40.0f, 0.0f, 8.0f},    // x = 40 lies past the 36 cells: height 0
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(std::to_string(c.c) + "," + std::to_string(c.r));
    const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(c.c, c.r);
    EXPECT_EQ(pPatch->m_vCenter.x, c.fX * 250.0f);
    EXPECT_EQ(pPatch->m_vCenter.y, c.fHeight);
    EXPECT_EQ(pPatch->m_vCenter.z, c.fZ * 250.0f);
    EXPECT_EQ(pPatch->m_vCenter.w, 1.0f);
    EXPECT_EQ(pPatch->m_fRadius, fRadius);
  }
  // A near ground keeps its heights.
  EXPECT_NE(pLand->m_pHeights, nullptr);
  // Patch state: reset and marks.
  pLand->GetPatch(1, 1)->m_bVisible = 0;
  pLand->GetPatch(1, 1)->m_nLevel = 2;
  pLand->GetPatch(1, 1)->m_fDistance = 9.0f;
  pLand->GetPatch(1, 1)->m_bMark = 1;
  pLand->ResetPatchState();
  pLand->ClearPatchMarks();
  EXPECT_EQ(pLand->GetPatch(1, 1)->m_bVisible, 1);
  EXPECT_EQ(pLand->GetPatch(1, 1)->m_nLevel, 0);
  EXPECT_EQ(pLand->GetPatch(1, 1)->m_fDistance, 0.0f);
  EXPECT_EQ(pLand->GetPatch(1, 1)->m_bMark, 0);
  Destroy(pLand);
  ExpectBaseline();
}

// The tile chunk is read entry by entry, and entries have different lengths. An entry without a
// patch must still be consumed, or the chunks behind it would be read from the wrong place.
TEST_F(LandscapeTest, TileEntriesPastThePatchGridAreReadAndDroppedAndWithoutLayersNoneAreRead) {
  {
    SCOPED_TRACE("more entries than patches");
    tools::SdfGround g = MakeGround(16, 16, 9, 2);  // 2 × 2 patches
    // Seven entries for four patches: entries 0 to 3 go to the patches in row-major order and
    // entries 4 to 6 are dropped.
    g.aTiles = {{0}, {1}, {0, 1}, {1}, {0, 1}, {1}, {0}};
    bool bLoaded = false;
    Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
    ASSERT_TRUE(bLoaded);
    // Patch (1, 1) has index 3 and so gets {1}; patch (0, 1) has index 2 and gets {0, 1}. Column
    // comes first in GetPatch.
    EXPECT_EQ(pLand->GetPatch(1, 1)->m_nTileLayers, 1u);
    EXPECT_EQ(pLand->GetPatch(1, 1)->m_pTileLayers[0].m_dwLayer, 1u);
    EXPECT_EQ(pLand->GetPatch(0, 1)->m_nTileLayers, 2u);
    // The chunks after the tiles were read in step.
    EXPECT_EQ(pLand->m_fMapSpanX, 16.0f * 250.0f);
    EXPECT_GT(pLand->GetPatch(1, 1)->m_nLevelIndexCount[1][0], 0u);
    Destroy(pLand);
  }
  {
    SCOPED_TRACE("no layers, a tile count that says 5");
    tools::SdfGround g = MakeGround(16, 16, 9, 2);
    g.aLayers.clear();
    g.aTiles = {{0}, {1}};
    // The stated count is set apart from the two lists given. With no layers it is not acted on;
    // reading five entries here would eat into the chunks that follow.
    g.nTileCount = 5;
    bool bLoaded = false;
    Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
    ASSERT_TRUE(bLoaded);
    EXPECT_EQ(pLand->m_pLayers, nullptr);
    for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(pLand->m_ppPatches[p]->m_nTileLayers, 0u);
    Destroy(pLand);
  }
  ExpectBaseline();
}

// Each case starts from a good ground and spoils one thing. The load must say no, and the
// landscape it leaves must be as empty as one never loaded and still accept calls, including its
// own destruction.
TEST_F(LandscapeTest, FilesTheGroundCannotHoldAreRefusedAndLeaveNothingBehind) {
  struct SCase {
    const char* pszName;
    // Runs before the file is built, for changes the builder carries through the whole file, such
    // as a different grid or a count that disagrees with its data.
    std::function<void(tools::SdfGround&)> ground;
    // Runs on the finished bytes, for values the builder is not asked to write, such as a wrong
    // tag.
    std::function<void(std::vector<uint8_t>&, const tools::SdfOffsets&)> bytes;
  };
  auto noBytes = [](std::vector<uint8_t>&, const tools::SdfOffsets&) {};
  auto noGround = [](tools::SdfGround&) {};
  // Makes an edit that overwrites one 32-bit word. The chunk is named by a pointer to its offset
  // member because the offsets are known only after the file is built; dwPlus counts bytes from
  // the chunk's head.
  auto putWord = [](uint32_t tools::SdfOffsets::*field, uint32_t dwPlus, uint32_t dwValue) {
    return [=](std::vector<uint8_t>& aby, const tools::SdfOffsets& o) {
      tools::SdfPutU32(aby, o.*field + dwPlus, dwValue);
    };
  };
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  // Two patch sizes test the vertex limit. 257 gives 265 × 257 = 68,105 vertices, more than a
  // 16-bit index can name. For 2^30 + 1 the same product wrapped to signed 32 bits is
  // -2,147,483,639, which would slip under an upper limit, so the size has to be refused before
  // such arithmetic counts.
  const SCase aCases[] = {
      {"patch size 16", noGround, putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutPatchVertsField, 16)},
      {"patch size 1", noGround, putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutPatchVertsField, 1)},
      {"patch size 257: (n + 8) n > 65,536", noGround,
       putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutPatchVertsField, 257)},
      {"patch size 2^30 + 1", noGround,
       putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutPatchVertsField, (1u << 30) + 1)},
      {"a negative level count", noGround,
       putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutLevelsField, static_cast<uint32_t>(-1))},
      {"nine levels", noGround, putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutLevelsField, 9)},
      {"cell size 0", [](tools::SdfGround& g) { g.fCellSize = 0.0f; }, noBytes},
      {"negative cell size", [](tools::SdfGround& g) { g.fCellSize = -250.0f; }, noBytes},
      {"cell size NaN", noGround, [=](std::vector<uint8_t>& a, const tools::SdfOffsets& o) {
         // Every ordered comparison with NaN is false, so a check that merely refuses sizes of 0
         // or less would let it through.
         tools::SdfPutFloat(a, o.dwLayout + tools::kSdfLayoutCellSizeField, fNaN);
       }},
      {"infinite cell size", noGround, [=](std::vector<uint8_t>& a, const tools::SdfOffsets& o) {
         // Infinity is greater than 0 and passes a plain sign check, so the size also has to be
         // finite.
         tools::SdfPutFloat(a, o.dwLayout + tools::kSdfLayoutCellSizeField, fInf);
       }},
      {"no cells along x", noGround, putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutCellsXField, 0)},
      {"negative cells along z", noGround, putWord(&tools::SdfOffsets::dwLayout, tools::kSdfLayoutCellsXField + 4,
                                                   static_cast<uint32_t>(-16))},
      {"a grid of 1,025 vertices", [](tools::SdfGround& g) {
         // The overhang decides here. Patches of 2 cells need 512 to cover 1023 cells, so their
         // vertices run to x = 1024, one more than the 10 bits of the packed position can hold,
         // although the grid itself ends at 1023.
         g.nCellsX = 1023;
         g.nCellsZ = 2;
         g.nPatchVerts = 3;
         g.nLevels = 1;
         // The height and cell arrays are sized by the grid, so they are made anew after the
         // change. Otherwise the file would be refused for its counts and not for its extent.
         g.awHeights = tools::SdfFlatHeights(g.VertsX(), g.VertsZ(), 0);
         g.awCellWords = tools::SdfCellWords(g.nCellsX, g.nCellsZ, tools::kSdfCellDrawn | 1);
       }, noBytes},
      {"one cell word short", [](tools::SdfGround& g) { g.nCellCount = 16 * 16 - 1; }, noBytes},
      {"one vertex too many", [](tools::SdfGround& g) { g.nVertexCount = 17 * 17 + 1; }, noBytes},
      {"a tile entry longer than the layers", [](tools::SdfGround& g) { g.aTiles = {{0}, {0, 1, 0}}; }, noBytes},
      {"a tile entry naming a missing layer", [](tools::SdfGround& g) { g.aTiles = {{0}, {2}}; }, noBytes},
      {"a dropped tile entry naming a missing layer", [](tools::SdfGround& g) {
         // Four patches but five entries. The fifth belongs to no patch and would be dropped, yet
         // its layer number is still checked.
         g.aTiles = {{0}, {0}, {0}, {0}, {5}};
       }, noBytes},
      {"a layer count the file cannot hold", [](tools::SdfGround& g) { g.nLayerCount = 0xFFFFFFFF; }, noBytes},
      {"a tile count the file cannot hold", [](tools::SdfGround& g) {
         g.aTiles = {{0}};
         // One entry is written while the count claims over two billion, so the count cannot be
         // trusted for an allocation or a loop before it is held against the file's size.
         g.nTileCount = 0x7FFFFFFF;
       }, noBytes},
      {"file tag", noGround, [](std::vector<uint8_t>& a, const tools::SdfOffsets&) { a[0] = 'X'; }},
      {"file version", noGround, [](std::vector<uint8_t>& a, const tools::SdfOffsets&) { a[7] = '1'; }},
      {"layout tag", noGround, putWord(&tools::SdfOffsets::dwLayout, 0, 0)},
      {"layout version", noGround, putWord(&tools::SdfOffsets::dwLayout, 4, 0x30313030)},
      {"layer tag", noGround, putWord(&tools::SdfOffsets::dwLayerHead, 0, 0)},
      {"tile version", noGround, putWord(&tools::SdfOffsets::dwTileHead, 4, 0)},
      {"map tag", noGround, putWord(&tools::SdfOffsets::dwMap, 0, 0)},
      {"material version", noGround, putWord(&tools::SdfOffsets::dwMaterial, 4, 0)},
      {"cell version 0010", noGround, putWord(&tools::SdfOffsets::dwCellHead, 4, 0x30313030)},
      {"vertex tag", noGround, putWord(&tools::SdfOffsets::dwVertexHead, 0, 0)},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // Ground and bytes are made afresh for every case, so no change carries over to the next one.
    tools::SdfGround g = MakeGround(16, 16, 9, 2);
    g.aTiles = {{0}, {1}, {0, 1}, {}};
    c.ground(g);
    tools::SdfOffsets offsets;
    std::vector<uint8_t> aby = tools::BuildSdfFile(g, &offsets);
    c.bytes(aby, offsets);
    // Starts as true, so a load that leaves the flag untouched fails the check below.
    bool bLoaded = true;
    Landscape* pLand = Load(aby, false, &bLoaded);
    // A refused load still hands back the landscape, and the caller still has to destroy it.
    ASSERT_NE(pLand, nullptr);
    EXPECT_FALSE(bLoaded);
    ExpectEmpty(*pLand);
    // What a refused landscape is asked to do later does nothing.
    pLand->ClearPatchMarks();
    pLand->BuildPatchBuffers();
    pLand->ResetPatchState();
    // There is nothing to copy from a refused landscape, so cloning answers with null and not with
    // an empty landscape.
    EXPECT_EQ(Landscape::Clone(pLand, m_pDevice), nullptr);
    Destroy(pLand);
    ExpectBaseline(c.pszName);
  }
}

// A ground without detail levels has no index lists in the file, in either mode.
TEST_F(LandscapeTest, AGroundWithoutLevelsLoadsInEitherModeAndReadsNoLists) {
  // The fifth argument of MakeGround is the mode word of the file; 0 is window mode and 1 distance
  // mode.
  for (const uint32_t dwMode : {0u, 1u}) {
    SCOPED_TRACE(dwMode == 0 ? "window mode" : "distance mode");
    tools::SdfGround g = MakeGround(16, 16, 9, 0, dwMode);
    g.awHeights = tools::SdfRampHeights(g.VertsX(), g.VertsZ(), 10, 3);
    tools::SdfOffsets offsets;
    const std::vector<uint8_t> abyFile = tools::BuildSdfFile(g, &offsets);
    ASSERT_TRUE(offsets.adwListHeads.empty());
    // 17 × 17 vertex records of 20 bytes, 5780 in all, come last. Any attempt to read a list would
    // run into the end of the file.
    ASSERT_EQ(offsets.dwSize, offsets.dwVertices + 17u * 17u * 20u) << "the file ends with its vertices";
    bool bLoaded = false;
    Landscape* pLand = Load(abyFile, false, &bLoaded);
    ASSERT_TRUE(bLoaded);
    EXPECT_EQ(pLand->m_nLevels, 0);
    EXPECT_EQ(pLand->m_bDistanceLod, dwMode != 0 ? 1 : 0);
    ASSERT_NE(pLand->m_pHeights, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(pLand->m_pHeights, pLand->m_pHeights + 17 * 17), g.awHeights);
    pLand->ClearPatchMarks();
    pLand->BuildPatchBuffers();
    pLand->ResetPatchState();
    ASSERT_EQ(pLand->m_nPatchesX * pLand->m_nPatchesZ, 4);
    for (int32_t p = 0; p < 4; ++p) {
      SCOPED_TRACE("patch " + std::to_string(p));
      const S_LANDSCAPE_PATCH& patch = *pLand->m_ppPatches[p];
      EXPECT_EQ(patch.m_nLevels, 0);
      for (int32_t l = 0; l < Terrain::kMaxLevels; ++l) {
        EXPECT_EQ(patch.m_pLevelIndex[l][0], nullptr);
        EXPECT_EQ(patch.m_pLevelIndex[l][1], nullptr);
        EXPECT_EQ(patch.m_pLevelSkirtIndex[l], nullptr);
      }
      // No level subdivides anything; the vertices are there all the same.
      const uint32_t* pEntries = Terrain::PatchNodeEntries(&patch);
      ASSERT_NE(pEntries, nullptr);
      // The table has 9 × 9 = 81 entries for a patch of 9 vertices a side. The mask keeps the
      // level bits and ignores whatever else an entry holds.
      for (int32_t v = 0; v < 81; ++v) EXPECT_EQ(pEntries[v] & Terrain::kNodeLevelMask, 0u) << v;
      // Local vertex (3, 5) of patch p, moved by 8 cells for each patch column and row. For p = 3
      // that is grid vertex (11, 13) with a height of 10 + 33 = 43.
      const int32_t x = (p % 2) * 8 + 3;
      const int32_t z = (p / 2) * 8 + 5;
      EXPECT_EQ(ReadVertex(&patch, 5 * 9 + 3).dwPacked,
                static_cast<uint32_t>(x) | static_cast<uint32_t>(z) << 10 | static_cast<uint32_t>(10 + 3 * x) << 20);
    }
    // A level count of 0 must also survive cloning, where there are no level streams to copy.
    Landscape* pClone = Landscape::Clone(pLand, m_pDevice);
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(pClone->m_nLevels, 0);
    Destroy(pClone);
    Destroy(pLand);
  }
  ExpectBaseline();
}

// The height field is 16-bit; only the packed vertex position has 12 bits of height.
TEST_F(LandscapeTest, HeightsPastTwelveBitsLoadWholeAndTheDrawnVertexStopsAt4095) {
  tools::SdfGround g = MakeGround(8, 8, 9, 2);
  // A scale other than 1 separates the two readings below: GetVertexHeight answers with the scaled
  // value, the packed vertex carries the raw one.
  g.fHeightScale = 0.5f;
  struct STall {
    int32_t x, z;
    uint16_t wHeight;
    uint32_t uPacked;  // the height the vertex is drawn at
  };
  const STall aTall[] = {{1, 1, 4095, 4095}, {2, 1, 4096, 4095}, {3, 1, 5000, 4095}, {4, 1, 65535, 4095},
                         {5, 1, 4094, 4094}};
  // The ground is a single patch, so index z × 9 + x is the same in the grid and in the patch. The
  // heights around the 4095 limit show that 4094 and 4095 pass unchanged and 4096 is the first to
  // be held back.
  for (const STall& t : aTall) g.awHeights[static_cast<size_t>(t.z * 9 + t.x)] = t.wHeight;
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  pLand->ClearPatchMarks();
  pLand->BuildPatchBuffers();
  EXPECT_EQ(std::vector<uint16_t>(pLand->m_pHeights, pLand->m_pHeights + 81), g.awHeights);
  for (const STall& t : aTall) {
    SCOPED_TRACE("height " + std::to_string(t.wHeight));
    // The accessor reads the full 16-bit field: 65,535 gives 32,767.5, although the same vertex is
    // drawn at 4095.
    EXPECT_EQ(pLand->GetVertexHeight(t.x, t.z), static_cast<float>(t.wHeight) * 0.5f);
    // Grid x and z keep their bits; the height is held at the largest the word holds
    // rather than losing its high bits (4,096 would be drawn at 0).
    EXPECT_EQ(ReadVertex(pLand->GetPatch(0, 0), t.z * 9 + t.x).dwPacked,
              static_cast<uint32_t>(t.x) | static_cast<uint32_t>(t.z) << 10 | t.uPacked << 20);
  }
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, TheLargestPackableGridLoads) {
  // 1,023 vertices along x: coordinates 0 to 1,022 fit the packed position.
  tools::SdfGround g = MakeGround(1022, 2, 3, 1);
  g.awHeights = tools::SdfRampHeights(g.VertsX(), g.VertsZ(), 0, 4);
  for (uint16_t& h : g.awHeights) h = static_cast<uint16_t>(std::min<int32_t>(h, 4095));
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  EXPECT_EQ(pLand->m_nPatchesX, 511);
  // Patch 510 starts at x = 510 × 2 = 1020, and vertex 2 of its first row is x = 1022. Its z is 0,
  // so the expected word has just x and the height 4 × 1022 = 4088.
  const Terrain::S_LANDSCAPE_VERTEX v = ReadVertex(pLand->GetPatch(510, 0), 2);
  EXPECT_EQ(v.dwPacked, 1022u | 4088u << 20);
  Destroy(pLand);
  ExpectBaseline();
}

// The end of the vertices is the dividing line. A cut before it refuses the ground; a cut at or
// behind it loads the ground, and the lists that are not wholly there come out empty.
TEST_F(LandscapeTest, EveryTruncatedPrefixIsRefusedOrLosesOnlyTheListsPastTheCut) {
  tools::SdfGround g = MakeGround(16, 8, 9, 2);
  g.aTiles = {{0}, {1, 0}};
  tools::SdfOffsets offsets;
  const std::vector<uint8_t> abyFile = tools::BuildSdfFile(g, &offsets);
  // Two patches of 8 cells make 17 × 9 grid vertices, each a record of 20 bytes. The assertion
  // below holds the lists to starting right behind them.
  const uint32_t dwVerticesEnd = offsets.dwVertices + 17u * 9u * 20u;
  ASSERT_EQ(offsets.adwListHeads.front(), dwVerticesEnd);
  // The layer records and tile entries are not known before the patches exist; a file
  // shorter than the rest of the ground by more than them makes nothing on the device.
  const uint32_t dwVariable =
      (offsets.dwTileHead - offsets.dwLayerHead - 20) + (offsets.dwMap - offsets.dwTileHead - 20);
  // Cuts at and around every chunk head, tile entry and list end (the reader's decisions
  // all fall there) and a sample of the bytes in between.
  std::vector<uint32_t> adwBoundaries = {0,
                                         offsets.dwLayout,
                                         offsets.dwLayerHead,
                                         offsets.dwTileHead,
                                         offsets.dwMap,
                                         offsets.dwMaterial,
                                         offsets.dwCellHead,
                                         offsets.dwVertexHead,
                                         offsets.dwVertices,
                                         dwVerticesEnd,
                                         dwVerticesEnd - std::min(dwVariable, dwVerticesEnd)};
  adwBoundaries.insert(adwBoundaries.end(), offsets.adwTileEntries.begin(), offsets.adwTileEntries.end());
  // A list is a head of 24 bytes followed by 4 bytes for each index, so the second boundary is the
  // byte just after the list's last index.
  for (const uint32_t dwHead : offsets.adwListHeads) {
    adwBoundaries.push_back(dwHead);
    adwBoundaries.push_back(dwHead + 24u + 4u * tools::SdfGetU32(abyFile, dwHead + tools::kSdfCountField));
  }
  std::set<uint32_t> cuts;
  // The offsets run from 4 bytes before a boundary to 47 bytes after it. The test for dwAt + d >=
  // 4 comes first because the subtraction is unsigned: at boundary 0 it would otherwise wrap to a
  // huge size.
  for (const uint32_t dwAt : adwBoundaries)  // 4 bytes before to past the widest head's fields
    for (uint32_t d = 0; d < 52; ++d)
      if (dwAt + d >= 4 && dwAt + d - 4 < abyFile.size()) cuts.insert(dwAt + d - 4);
  // A step of 53 leaves a remainder of 1 when divided by 4, so successive samples fall on
  // different byte positions within a word.
  for (uint32_t uSize = 0; uSize < abyFile.size(); uSize += 53) cuts.insert(uSize);
  cuts.insert(static_cast<uint32_t>(abyFile.size()) - 1);
  for (const uint32_t uSize : cuts) {
    SCOPED_TRACE("prefix of " + std::to_string(uSize) + " bytes");
    const std::vector<uint8_t> aby(abyFile.begin(), abyFile.begin() + uSize);
    // The log is cleared before each load, so the resource calls counted below belong to this
    // prefix alone.
    Log().Clear();
    bool bLoaded = false;
    Landscape* pLand = Load(aby, false, &bLoaded);
    ASSERT_NE(pLand, nullptr);
    if (uSize < dwVerticesEnd) {
      EXPECT_FALSE(bLoaded);
      ExpectEmpty(*pLand);
      // Nothing was made on the device for a file that cannot hold its ground.
      if (uSize + dwVariable < dwVerticesEnd) {
        EXPECT_TRUE(Calls(plat::GfxCall::CreateResource).empty());
      }
    } else {
      ASSERT_TRUE(bLoaded);
      // Lists wholly before the cut are there; those the cut reaches are empty.
      for (int32_t l = 0; l < 2; ++l) {
        for (int32_t p = 0; p < 2; ++p) {
          // Kinds 0 and 1 are the two surface lists of a patch and kind 2 is its skirt list.
          for (int32_t k = 0; k < 3; ++k) {
            const uint32_t dwHead = offsets.ListHead(l, p, k);
            const S_LANDSCAPE_PATCH& patch = *pLand->m_ppPatches[p];
            const uint32_t uCount = k < 2 ? patch.m_nLevelIndexCount[l][k] : patch.m_nLevelSkirtIndexCount[l];
            // Read from the whole file, since the prefix may end before this list's count.
            const uint32_t uStored = tools::SdfGetU32(abyFile, dwHead + tools::kSdfCountField);
            // A cut exactly at the end of a list still leaves it whole. One byte less and the list
            // must be empty, not shortened, as a partial strip would draw wrong triangles.
            const bool bWhole = dwHead + 24u + 4u * uStored <= uSize;
            EXPECT_EQ(uCount, bWhole ? uStored : 0u) << "level " << l << " patch " << p << " kind " << k;
          }
        }
      }
    }
    Destroy(pLand);
    ExpectBaseline();
  }
}

// Damage in a list costs that list and not the ground, so every case still loads. Whether the
// later lists survive depends on the damaged list still telling its true length.
TEST_F(LandscapeTest, DamagedListsAreLeftEmptyWithoutReadingPastTheFile) {
  tools::SdfGround g = MakeGround(16, 8, 9, 2);
  tools::SdfOffsets offsets;
  const std::vector<uint8_t> abyFile = tools::BuildSdfFile(g, &offsets);
  // 9 × 9 vertices; 80 is the last index a surface list may hold. The limit below is (9 + 8) × 9 =
  // 153, as skirts also use the vertices behind the surface.
  const uint32_t uGrid = 81;          // the surface lists' vertices
  const uint32_t uStream = 17u * 9u;  // the skirts' (edge vertices included)
  struct SCase {
    const char* pszName;
    int32_t nLevel, nPatch, nKind;
    // Receives the file's bytes and the offset of the damaged list's head. The count sits 16 bytes
    // into the head and the first index 24 bytes in.
    std::function<void(std::vector<uint8_t>&, uint32_t)> damage;
    bool bOthersIntact;  // the lists after the damaged one still load
  };
  const SCase aCases[] = {
      {"strip index = grid vertices", 0, 1, 0,
       [&](std::vector<uint8_t>& a, uint32_t h) { tools::SdfPutU32(a, h + 24 + 4, uGrid); }, true},
      {"strip index 0x10000 (would wrap to 0)", 1, 0, 0,
       [](std::vector<uint8_t>& a, uint32_t h) { tools::SdfPutU32(a, h + 24, 0x10000); }, true},
      {"skirt index = stream vertices", 0, 0, 2,
       [&](std::vector<uint8_t>& a, uint32_t h) { tools::SdfPutU32(a, h + 24 + 8, uStream); }, true},
      {"another tag with a count of 0", 1, 1, 1,
       [](std::vector<uint8_t>& a, uint32_t h) { tools::SdfPutU32(a, h, 0x12345678); }, true},
      {"a count past the end of the file", 0, 0, 0,
       [](std::vector<uint8_t>& a, uint32_t h) { tools::SdfPutU32(a, h + 16, 0x40000000); }, false},
      {"a count that reaches into the next chunk", 0, 0, 0,
       [](std::vector<uint8_t>& a, uint32_t h) {
         // Three indices too many are 12 bytes taken from the next list's head. The file is long
         // enough for that, so a check against its size does not catch it.
         tools::SdfPutU32(a, h + 16, tools::SdfGetU32(a, h + 16) + 3);
       }, false},
      {"another version with indices behind it", 0, 1, 2,
       [](std::vector<uint8_t>& a, uint32_t h) { tools::SdfPutU32(a, h + 4, 0); }, false},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    std::vector<uint8_t> aby = abyFile;
    // The offsets were taken from the undamaged file; they hold for the copy since the damage
    // overwrites bytes in place and moves nothing.
    c.damage(aby, offsets.ListHead(c.nLevel, c.nPatch, c.nKind));
    bool bLoaded = false;
    Landscape* pLand = Load(aby, false, &bLoaded);
    ASSERT_TRUE(bLoaded);
    const S_LANDSCAPE_PATCH& patch = *pLand->m_ppPatches[c.nPatch];
    if (c.nKind < 2) {
      EXPECT_EQ(patch.m_nLevelIndexCount[c.nLevel][c.nKind], 0u);
      EXPECT_EQ(patch.m_pLevelIndex[c.nLevel][c.nKind], nullptr);
    } else {
      EXPECT_EQ(patch.m_nLevelSkirtIndexCount[c.nLevel], 0u);
      EXPECT_EQ(patch.m_pLevelSkirtIndex[c.nLevel], nullptr);
    }
    // The skirt list of level 1 in patch 1 stands for the others. None of the cases marked as
    // intact damages that list itself.
    if (c.bOthersIntact) {
      EXPECT_EQ(pLand->m_ppPatches[1]->m_nLevelSkirtIndexCount[1],
                tools::SdfRegularPatchLists(9, 2, 1).adwSkirt.size());
    }
    Destroy(pLand);
    ExpectBaseline();
  }
}

TEST_F(LandscapeTest, AListOfNoIndicesMakesNoStream) {
  tools::SdfGround g = MakeGround(8, 8, 9, 1);
  // One level with one patch, holding an empty first list, a triangle in the second, and a skirt.
  // Indices 81 and 82 lie past the 81 surface vertices, which a skirt list may do.
  g.aaLists = {{tools::SdfPatchLists{{}, {0, 9, 1}, {81, 82}}}};
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  const S_LANDSCAPE_PATCH& patch = *pLand->GetPatch(0, 0);
  EXPECT_EQ(patch.m_pLevelIndex[0][0], nullptr);
  EXPECT_EQ(patch.m_nLevelIndexCount[0][0], 0u);
  EXPECT_EQ(ReadIndices(patch.m_pLevelIndex[0][1], 3), (std::vector<uint16_t>{0, 9, 1}));
  EXPECT_EQ(ReadIndices(patch.m_pLevelSkirtIndex[0], 2), (std::vector<uint16_t>{81, 82}));
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, ACellWordIsClampedToTheGridAndSquaresAndRectanglesReadClampedCells) {
  tools::SdfGround g = MakeGround(8, 6, 9, 2);
  // Cells are row-major with 8 to a row. The lambda returns a reference, so the three special
  // words can be assigned straight into the ground before the file is built.
  auto word = [&](int32_t x, int32_t z) -> uint16_t& { return g.awCellWords[static_cast<size_t>(z * 8 + x)]; };
  word(7, 5) = tools::kSdfCellDrawn | tools::SdfLayerBit(3, 1);  // corner: group 3
  // A hole is a word without the drawn flag. It keeps its layer bit, which the group check further
  // down relies on.
  word(2, 3) = tools::SdfLayerBit(0, 0);                           // a hole
  word(5, 0) = tools::kSdfCellDrawn | tools::SdfSpecialCode(1);    // special
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(g), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  const Landscape& land = *pLand;
  EXPECT_EQ(land.GetCellWord(7, 5), &land.m_pCellWords[5 * 8 + 7]);
  // x and z are clamped separately: (100, 100) becomes the corner (7, 5), while (-3, 2) moves only
  // in x.
  EXPECT_EQ(land.GetCellWord(100, 100), land.GetCellWord(7, 5));
  EXPECT_EQ(land.GetCellWord(-3, 2), land.GetCellWord(0, 2));
  EXPECT_EQ(land.GetCellWord(4, -1), land.GetCellWord(4, 0));

  // Squares against a reading of every cell through the clamped accessor.
  struct SSquare {
    int32_t nSize, x, z;
  };
  const SSquare aSquares[] = {{3, 3, 4}, {3, 4, 4}, {3, 6, 1}, {3, 6, 2}, {5, 5, 3},
                              {5, 7, 3}, {5, 2, 2}, {3, 6, -5}, {3, 9, 9}, {9, 4, 4}, {1, 2, 3}};
  for (const SSquare& s : aSquares) {
    SCOPED_TRACE(std::to_string(s.nSize) + " at " + std::to_string(s.x) + "," + std::to_string(s.z));
    bool bExpected = false;
    // The square is centred on a vertex, not on a cell, and covers h cells on either side: size 3
    // at x = 3 covers cells 2 and 3, size 5 covers 1 to 4. For size 1 the half is 0 and both loops
    // are empty.
    const int32_t h = s.nSize / 2;
    for (int32_t z = s.z - h; z <= s.z + h - 1; ++z) {
      for (int32_t x = s.x - h; x <= s.x + h - 1; ++x) {
        const uint16_t w = *land.GetCellWord(x, z);
        // A cell counts if it carries a special code (a bit of 0x3000 set) or is not drawn (0x4000
        // clear).
        bExpected = bExpected || (w & 0x3000) != 0 || (w & 0x4000) == 0;
      }
    }
    EXPECT_EQ(land.TestCellSquare(s.nSize, s.x, s.z), bExpected);
  }
  EXPECT_TRUE(land.TestCellSquare(3, 3, 4));   // cells (2..3, 3..4): the hole
  EXPECT_FALSE(land.TestCellSquare(3, 4, 4));  // cells (3..4, 3..4)
  EXPECT_TRUE(land.TestCellSquare(3, 6, -5));  // clamped onto row 0: the special cell
  EXPECT_FALSE(land.TestCellSquare(1, 2, 3));  // size 1 covers no cell

  EXPECT_TRUE(land.TestCellGroup(3, 7, 5));
  EXPECT_TRUE(land.TestCellGroup(3, 50, 50));
  // Cell (6, 5) is right beside the corner but has no layer in group 3, so the check does not
  // spill over to neighbours.
  EXPECT_FALSE(land.TestCellGroup(3, 6, 5));
  EXPECT_TRUE(land.TestCellGroup(0, 2, 3));  // a hole keeps its layers
  // The groups are 0 to 3, so group 4 answers false.
  EXPECT_FALSE(land.TestCellGroup(4, 0, 0));
  // The bounds are given as x from, x to, z from, z to, and both ends are included. Columns 6 to 7
  // and rows 4 to 5 take in the corner cell; columns 0 to 6 below just miss it.
  EXPECT_TRUE(land.TestCellGroupInRect(3, 6, 7, 4, 5));
  EXPECT_FALSE(land.TestCellGroupInRect(3, 0, 6, 0, 5));
  EXPECT_TRUE(land.TestCellGroupInRect(3, 9, 20, 9, 20));  // clamped onto the corner
  // The corner's word was replaced as a whole, so it has a layer in group 3 and none in group 0.
  EXPECT_FALSE(land.TestCellGroupInRect(0, 7, 7, 5, 5));
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, SharedIndexStreamsFollowTheBufferSelector) {
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(MakeGround(16, 16, 9, 2)), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  // Slot 24 and group 3 are the highest valid pair. The selector is still 0 after a load, which
  // picks the first of the two buffers.
  EXPECT_EQ(pLand->GetSharedIndexStream(24, 3), pLand->m_pSharedIndex[24][3][0]);
  pLand->m_nBufferSel = 1;
  EXPECT_EQ(pLand->GetSharedIndexStream(7, 2), pLand->m_pSharedIndex[7][2][1]);
  // The slot is checked at both ends and the group at its upper end; an index outside gives null
  // and reads nothing past the array.
  EXPECT_EQ(pLand->GetSharedIndexStream(25, 0), nullptr);
  EXPECT_EQ(pLand->GetSharedIndexStream(-1, 0), nullptr);
  EXPECT_EQ(pLand->GetSharedIndexStream(0, 4), nullptr);
  Destroy(pLand);
  ExpectBaseline();
}

TEST_F(LandscapeTest, TextureSetsAreHeldWithTheFilterSettingApplied) {
  bool bLoaded = false;
  Landscape* pLand = Load(tools::BuildSdfFile(MakeGround(16, 16, 9, 2)), false, &bLoaded);
  ASSERT_TRUE(bLoaded);
  zeb2::CDX9TexContext* pFirst = m_pDevice->CreateTexContext(2, 2, 0);
  zeb2::CDX9TexContext* pSecond = m_pDevice->CreateTexContext(1, 1, 0);
  ASSERT_NE(pFirst, nullptr);
  ASSERT_NE(pSecond, nullptr);
  // Sets bits above the filter fields in entry 0 alone, so the two entries show that those bits
  // are kept where present and not added elsewhere.
  pFirst->GetEntry(0)->Sampler.wFilter = 0x7000;
  pLand->SetTexture(pFirst);
  EXPECT_EQ(pLand->m_pTexture, pFirst);
  // One reference is the test's own from creation and the second is the landscape's.
  EXPECT_EQ(pFirst->GetRefCount(), 2);
  // The default setting (2): linear magnification and minification, linear mips; the
  // entry's own top bits stay.
  EXPECT_EQ(pFirst->GetEntry(0)->Sampler.wFilter, 0x7211);
  EXPECT_EQ(pFirst->GetEntry(1)->Sampler.wFilter, 0x0211);
  pLand->SetTexture(pFirst);  // the same set again stays alive
  EXPECT_EQ(pFirst->GetRefCount(), 2);
  // Null does not clear the slot; the set held before stays in place.
  pLand->SetTexture(nullptr);
  EXPECT_EQ(pLand->m_pTexture, pFirst);
  pLand->SetSecondTexture(pSecond);
  // The same set now sits in both slots and counts twice: the test's reference plus two make 3.
  // The set it replaced falls back to the test's single reference.
  pLand->SetTexture(pSecond);
  EXPECT_EQ(pFirst->GetRefCount(), 1);
  EXPECT_EQ(pSecond->GetRefCount(), 3);
  Destroy(pLand);
  // The destroy gives back both slots' references, leaving the test's own, which the releases
  // below drop.
  EXPECT_EQ(pSecond->GetRefCount(), 1);
  pFirst->Release();
  pSecond->Release();
  ExpectBaseline();
}

// Direct3D 9 accepts the no-overwrite flag for dynamic buffers only, so the lock flags must follow
// how the stream was created: the third argument here is 0 for static and 1 for dynamic.
TEST_F(LandscapeTest, GeometryLocksTakeTheFlagsOfTheStreamsUsage) {
  zeb2::CDX9IndexStream* pStatic = m_pDevice->CreateIndexStream(64, 1, 0, nullptr);
  zeb2::CDX9IndexStream* pDynamic = m_pDevice->CreateIndexStream(64, 1, 1, nullptr);
  ASSERT_NE(pStatic, nullptr);
  ASSERT_NE(pDynamic, nullptr);
  // Leaves out whatever creating the streams logged, so the records counted below come from the
  // two locks.
  Log().Clear();
  void* pData = nullptr;
  LockGeometryBuffer(pStatic, &pData, kGeometryLockWrite);
  ASSERT_NE(pData, nullptr);
  pStatic->Unlock();
  LockGeometryBuffer(pDynamic, &pData, kGeometryLockWrite);
  ASSERT_NE(pData, nullptr);
  pDynamic->Unlock();
  const std::vector<plat::GfxLogRecord> locks = Calls(plat::GfxCall::Lock);
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0].a[1], 64u);
  EXPECT_EQ(locks[0].a[2], 0u);
  EXPECT_EQ(locks[1].a[2], plat::D3DLOCK_NOOVERWRITE);
  // An unknown mode and a missing stream lock nothing.
  pData = pStatic;
  LockGeometryBuffer(pStatic, &pData, 7);
  EXPECT_EQ(pData, nullptr);
  LockGeometryBuffer(nullptr, &pData, kGeometryLockWrite);
  EXPECT_EQ(pData, nullptr);
  EXPECT_EQ(Calls(plat::GfxCall::Lock).size(), 2u);
  pStatic->Release();
  pDynamic->Release();
}

TEST_F(LandscapeTest, AReaderOverAnUnsizedStreamStillStopsAtTheEnd) {
  // A stream that does not tell its size: counts cannot be checked up front, but short
  // reads still end the load cleanly.
  class CDripStream final : public zeb2::IInputStream {
   public:
    // The stream keeps a reference to the bytes and no copy, so the vector has to outlive it. In
    // the loop below both live for one round, the vector declared first.
    explicit CDripStream(const std::vector<uint8_t>& aby) : m_aby(aby) {}
    // A return of 0 marks the end, and the byte is then left unwritten.
    int32_t ReadByte(uint8_t* pByte) override {
      if (m_uPos >= m_aby.size()) return 0;
      *pByte = m_aby[m_uPos++];
      return 1;
    }

   private:
    const std::vector<uint8_t>& m_aby;
    size_t m_uPos = 0;
  };
  tools::SdfGround g = MakeGround(16, 8, 9, 2);
  tools::SdfOffsets offsets;
  const std::vector<uint8_t> abyFile = tools::BuildSdfFile(g, &offsets);
  // The four sizes end inside the cell words, inside the vertices, inside a list (24 bytes of
  // head, one index and 2 bytes of the next) and at the end of the file. The first two are refused
  // and the other two load.
  for (const uint32_t uSize : {offsets.dwCellHead + 30, offsets.dwVertices + 100, offsets.ListHead(1, 1, 0) + 30,
                               offsets.dwSize}) {
    SCOPED_TRACE(uSize);
    const std::vector<uint8_t> aby(abyFile.begin(), abyFile.begin() + uSize);
    CDripStream stream(aby);
    // The landscape is created and loaded by hand because the stream type matters here.
    Landscape* pLand = Landscape::Create();
    ASSERT_NE(pLand, nullptr);
    const bool bLoaded = pLand->LoadSdf(&stream, m_pDevice);
    EXPECT_EQ(bLoaded, uSize > offsets.dwVertices + 100);
    const uint32_t uStrip = static_cast<uint32_t>(tools::SdfRegularPatchLists(9, 2, 1).adwStrip.size());
    if (bLoaded) {
      // Patch (1, 0) has index 1, the patch whose level 1 strip the third size cuts. Without a
      // known size the loader notices only when a read falls short, and must then drop the indices
      // it already has.
      EXPECT_EQ(pLand->GetPatch(1, 0)->m_nLevelIndexCount[1][0], uSize == offsets.dwSize ? uStrip : 0u);
    }
    Destroy(pLand);
    ExpectBaseline();
  }
}

}  // namespace
}  // namespace landscape_test
