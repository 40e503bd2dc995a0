// The second view's copy of a ground, and grounds made while the game heap runs short.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "view/terrain/landscape_patch_indices.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

// The ground has 24 by 16 cells in patches of 9 vertices, so 8 cells, a side: 24 / 8 = 3 by 16 / 8
// = 2 patches. The six tile lists match them one to one, the fifth being empty, and the ramp holds
// one height for each vertex. Mode 0 gives a ground with shared window index streams, mode 1 one
// whose patches have index lists of their own.
tools::SdfGround CloneGround(uint32_t dwMode) {
  tools::SdfGround g = MakeGround(24, 16, 9, 3, dwMode);
  g.aTiles = {{0}, {1}, {0, 1}, {1, 0}, {}, {0}};
  g.awHeights = tools::SdfRampHeights(g.VertsX(), g.VertsZ(), 5, 7);
  return g;
}

TEST_F(LandscapeTest, AClonesPatchesShareTheSourcesStreamsAndBorrowItsTablesAndLists) {
  Landscape* pSource = LoadAndBuild(tools::BuildSdfFile(CloneGround(0)));
  ASSERT_NE(pSource, nullptr);
  // Set on the live object after the build, so the clone's z of 3 shows that the source's present
  // origin is copied.
  pSource->m_vOrigin = S_VECTOR4{1.0f, 2.0f, 3.0f, 1.0f};
  Landscape* pClone = Landscape::Clone(pSource, m_pDevice);
  ASSERT_NE(pClone, nullptr);
  const Landscape& c = *pClone;
  EXPECT_EQ(c.m_bShared, 1);
  EXPECT_EQ(c.m_bFar, 0);
  EXPECT_EQ(c.m_bDistanceLod, 0);
  EXPECT_EQ(c.m_fCellSize, pSource->m_fCellSize);
  EXPECT_EQ(c.m_fInvCellSize, pSource->m_fInvCellSize);
  EXPECT_EQ(c.m_nCellsX, 24);
  EXPECT_EQ(c.m_nPatchesX, 3);
  EXPECT_EQ(c.m_nPatchesZ, 2);
  EXPECT_EQ(c.m_vOrigin.z, 3.0f);
  EXPECT_EQ(c.m_nCamCellX, -1);
  EXPECT_EQ(c.m_nLastSlot, -1);
  // Addresses are compared here, not contents: both grounds read the same tables, so a change made
  // through one is seen by the other.
  EXPECT_EQ(c.m_pHeights, pSource->m_pHeights);
  EXPECT_EQ(c.m_bHeightsLoaded, 1);
  EXPECT_EQ(c.m_pCellWords, pSource->m_pCellWords);
  EXPECT_EQ(c.m_pLayers, pSource->m_pLayers);
  EXPECT_EQ(c.m_nLayers, 2u);
  EXPECT_EQ(c.m_nVertsX, 25);
  EXPECT_EQ(c.m_fMapSpanX, pSource->m_fMapSpanX);
  EXPECT_EQ(std::memcmp(&c.m_Material, &pSource->m_Material, sizeof(c.m_Material)), 0);
  EXPECT_EQ(c.m_pTexContext, pSource->m_pTexContext);
  // One reference is the source's and one the clone's; destroying the clone must bring the count
  // back to 1.
  EXPECT_EQ(c.m_pTexContext->GetRefCount(), 2);
  EXPECT_EQ(c.m_pVertexDecl, pSource->m_pVertexDecl);
  EXPECT_EQ(c.m_pTexture, nullptr);
  // Its own window streams.
  ASSERT_NE(c.GetSharedIndexStream(0, 0), nullptr);
  EXPECT_NE(c.GetSharedIndexStream(0, 0), pSource->GetSharedIndexStream(0, 0));
  for (int32_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    const S_LANDSCAPE_PATCH& from = *pSource->m_ppPatches[p];
    const S_LANDSCAPE_PATCH& to = *c.m_ppPatches[p];
    EXPECT_EQ(to.m_bShared, 1);
    EXPECT_EQ(to.m_pLandscape, pClone);
    EXPECT_EQ(to.m_pVertexStream, from.m_pVertexStream);
    EXPECT_EQ(from.m_pVertexStream->GetRefCount(), 2);
    EXPECT_EQ(to.m_pNodeTable, from.m_pNodeTable);
    EXPECT_EQ(to.m_pTileLayers, from.m_pTileLayers);
    EXPECT_EQ(to.m_nTileLayers, from.m_nTileLayers);
    for (int32_t l = 0; l < 3; ++l) {
      EXPECT_EQ(to.m_pLevelIndex[l][0], from.m_pLevelIndex[l][0]);
      EXPECT_EQ(to.m_nLevelIndexCount[l][0], from.m_nLevelIndexCount[l][0]);
      EXPECT_EQ(to.m_pLevelSkirtIndex[l], from.m_pLevelSkirtIndex[l]);
      EXPECT_EQ(from.m_pLevelSkirtIndex[l]->GetRefCount(), 2);
    }
    EXPECT_EQ(to.m_vCenter.x, from.m_vCenter.x);
    EXPECT_EQ(to.m_vBoxMax.y, from.m_vBoxMax.y);
    EXPECT_EQ(to.m_fRadius, from.m_fRadius);
    EXPECT_EQ(to.m_bMark, 1);
    EXPECT_EQ(to.m_bVisible, 1);
  }
  // The clone goes first here, so that the source's counts can still be read; the next test
  // destroys the two in the opposite order.
  Destroy(pClone);
  EXPECT_EQ(pSource->m_pTexContext->GetRefCount(), 1);
  EXPECT_EQ(pSource->m_ppPatches[0]->m_pVertexStream->GetRefCount(), 1);
  Destroy(pSource);
  ExpectBaseline();
}

TEST_F(LandscapeTest, ADistanceModeCloneWritesItsOwnListsIntoTheSharedNodeTable) {
  Landscape* pSource = LoadAndBuild(tools::BuildSdfFile(CloneGround(1)));
  ASSERT_NE(pSource, nullptr);
  Landscape* pClone = Landscape::Clone(pSource, m_pDevice);
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(pClone->GetSharedIndexStream(0, 0), nullptr);
  S_LANDSCAPE_PATCH* pFrom = pSource->GetPatch(1, 1);
  S_LANDSCAPE_PATCH* pTo = pClone->GetPatch(1, 1);
  for (int32_t g = 0; g < 4; ++g) {
    ASSERT_NE(pTo->m_pGroupIndex[g][0], nullptr);
    EXPECT_NE(pTo->m_pGroupIndex[g][0], pFrom->m_pGroupIndex[g][0]);
  }
  ASSERT_NE(pTo->m_pSkirtIndex[1], nullptr);
  EXPECT_NE(pTo->m_pSkirtIndex[1], pFrom->m_pSkirtIndex[1]);
  // The clone's lists at level 2 mark the border vertices they use in the shared table;
  // the source's own lists are untouched.
  Terrain::RebuildPatchIndexLists(pTo, 8, 8, 2);
  Terrain::BuildPatchSkirt(pTo, 2);
  EXPECT_GT(pTo->m_nGroupIndexCount[0], 0u);
  EXPECT_EQ(pFrom->m_nGroupIndexCount[0], 0u);
  // Bit 2 (1 << 2 = 4) belongs to level 2. The clone's rebuild set it, yet it is read through the
  // source's pointer, which shows that the node table is one object.
  EXPECT_NE(pFrom->m_pNodeTable->m_pEntries[0] & 0b100u, 0u);
  EXPECT_GT(pTo->m_nSkirtIndexCount, 0u);
  // The source releases first: the clone's streams and its own lists stay valid.
  Destroy(pSource);
  // pFrom went with the source and must not be read from here on. pTo belongs to the clone, and
  // its vertex stream has dropped from two references to one.
  EXPECT_EQ(pTo->m_pVertexStream->GetRefCount(), 1);
  Destroy(pClone);
  ExpectBaseline();
}

TEST_F(LandscapeTest, AFarGroundClonedAfterItsBuildHasNoHeights) {
  bool bLoaded = false;
  Landscape* pFar = Load(tools::BuildSdfFile(CloneGround(0)), true, &bLoaded);
  ASSERT_TRUE(bLoaded);
  pFar->ClearPatchMarks();
  pFar->BuildPatchBuffers();
  Landscape* pClone = Landscape::Clone(pFar, m_pDevice);
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(pClone->m_bFar, 1);
  EXPECT_EQ(pClone->m_pHeights, nullptr);
  EXPECT_EQ(pClone->m_bHeightsLoaded, 0);
  EXPECT_EQ(pClone->m_pCellWords, nullptr);
  EXPECT_EQ(pClone->GetSharedIndexStream(0, 0), nullptr);
  // Nothing to build from: the clone keeps its copied centres.
  pClone->BuildPatchBuffers();
  // With null heights the build must return without touching the patches, or the centres would no
  // longer equal the source's.
  EXPECT_EQ(pClone->GetPatch(2, 1)->m_vCenter.x, pFar->GetPatch(2, 1)->m_vCenter.x);
  Destroy(pClone);
  Destroy(pFar);
  ExpectBaseline();
}

// Leaves uRoom bytes of the game heap free; returns the filler block.
void* FillHeap(uint32_t uRoom) {
  const uint32_t uFree = GetGameHeap().GetFreeBytes();
  // Without this check the unsigned subtraction below would wrap to a huge size. With 10000 bytes
  // free and uRoom 48 the filler takes 9888, so 112 remain, less whatever the heap itself uses for
  // the block.
  if (uFree <= uRoom + 64) return nullptr;
  return GetGameHeap().AllocAligned(uFree - uRoom - 64, 16);
}

TEST_F(LandscapeTest, LoadsAndClonesThatRunOutOfHeapLeaveNothingBehind) {
  const std::vector<uint8_t> abyFile = tools::BuildSdfFile(CloneGround(1));
  // Enough room for everything, measured once.
  uint32_t uLoadNeed = 0;
  uint32_t uCloneNeed = 0;
  {
    const uint32_t uBefore = GetGameHeap().GetFreeBytes();
    Landscape* pSource = LoadAndBuild(abyFile);
    ASSERT_NE(pSource, nullptr);
    uLoadNeed = uBefore - GetGameHeap().GetFreeBytes();
    Landscape* pClone = Landscape::Clone(pSource, m_pDevice);
    ASSERT_NE(pClone, nullptr);
    // Free bytes before, less the load's share, less what is free now. With 1000 at first, 700
    // after the load and 600 after the clone, the load needs 300 and the clone 1000 - 300 - 600 =
    // 100.
    uCloneNeed = uBefore - uLoadNeed - GetGameHeap().GetFreeBytes();
    Destroy(pClone);
    Destroy(pSource);
    ExpectBaseline("measuring");
  }
  int32_t nRefusedLoads = 0;
  // Each round gives the load 48 bytes more, so the allocation that fails moves step by step
  // through the whole load. The sweep ends at the first success; the extra 256 bytes allow for
  // needs above the measured net use.
  for (uint32_t uRoom = 0; uRoom < uLoadNeed + 256; uRoom += 48) {
    void* pFiller = FillHeap(uRoom);
    ASSERT_NE(pFiller, nullptr);
    // The landscape object itself comes from the heap too.
    Landscape* pLand = Landscape::Create();
    bool bLoaded = false;
    // In the smallest rooms even the object cannot be made. Such a round is not counted as a
    // refused load, but it must still leave the heap at its baseline.
    if (pLand != nullptr) {
      zeb2::CByteArrayInputStream stream;
      ASSERT_TRUE(stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size())));
      bLoaded = pLand->LoadSdf(&stream, m_pDevice);
      if (!bLoaded) {
        ++nRefusedLoads;
        EXPECT_EQ(pLand->m_ppPatches, nullptr) << uRoom;
        EXPECT_EQ(pLand->m_pHeights, nullptr) << uRoom;
      }
    }
    Destroy(pLand);
    GetGameHeap().Free(pFiller);
    ExpectBaseline("load with " + std::to_string(uRoom) + " bytes");
    if (bLoaded) break;
  }
  // Guards the sweep itself: if the first rooms were already large enough, the failure paths would
  // hardly have been tried.
  EXPECT_GT(nRefusedLoads, 10);
  int32_t nRefusedClones = 0;
  Landscape* pSource = LoadAndBuild(abyFile);
  ASSERT_NE(pSource, nullptr);
  // The source stays alive through the clone sweep, so the free bytes with it loaded are the mark
  // to return to, not the fixture's baseline.
  const uint32_t uSourceFree = GetGameHeap().GetFreeBytes();
  for (uint32_t uRoom = 0; uRoom < uCloneNeed + 256; uRoom += 32) {
    void* pFiller = FillHeap(uRoom);
    ASSERT_NE(pFiller, nullptr);
    Landscape* pClone = Landscape::Clone(pSource, m_pDevice);
    if (pClone == nullptr) ++nRefusedClones;
    Destroy(pClone);
    GetGameHeap().Free(pFiller);
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), uSourceFree) << uRoom;
    if (pClone != nullptr) break;
  }
  EXPECT_GT(nRefusedClones, 5);
  // Every stream the source shared is back to one reference.
  EXPECT_EQ(pSource->GetPatch(0, 0)->m_pVertexStream->GetRefCount(), 1);
  EXPECT_EQ(pSource->m_pTexContext->GetRefCount(), 1);
  Destroy(pSource);
  ExpectBaseline();
}

}  // namespace
}  // namespace landscape_test
