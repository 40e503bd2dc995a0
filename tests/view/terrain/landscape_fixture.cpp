/*
 * Gives each terrain test a freshly laid game heap and engine allocator, and records their usage
 * and the device's object count as a baseline. Landscapes are then created, loaded from bytes in
 * memory and, for a near or far ground, given their patch buffers. Grounds made through Ground are
 * remembered and destroyed at tear-down, while the other loaders leave that to the caller. The
 * free functions make a flat ground description and copy vertices and indices back out of device
 * buffers for checking.
 */
#include "tests/view/terrain/landscape_fixture.h"

#include <cstring>

#include "engine/system/byte_array_stream.h"
#include "tests/support/reused_block.h"

namespace landscape_test {

void LandscapeTest::SetUp() {
  DeviceTest::SetUp();
  using test_support::EReusedBlock;
  using test_support::ReusedBlock;
  ASSERT_TRUE(GetGameHeap().LayRegion(ReusedBlock(EReusedBlock::kHeapRegion, kHeapRegionSize), kHeapRegionSize));
  ASSERT_TRUE(GetGameHeap().InitEngineAllocator(
      ReusedBlock(EReusedBlock::kEngineBlock, CGameHeap::kEngineHeapBlockSize + 4084)));
  // The baseline is taken after both set-ups, so what the region, the allocator and the base
  // fixture's device use is already counted in it.
  m_dwHeapFree = GetGameHeap().GetFreeBytes();
  m_dwEngineUsed = GetGameHeap().GetEngineAllocator()->GetUsedSize();
  m_nEngineBlocks = GetGameHeap().GetEngineAllocator()->CountBlocks();
  m_dwLiveObjects = plat::GfxLiveObjectCount();
}

void LandscapeTest::TearDown() {
  // Grounds go first, while the heap, the engine allocator and the device they were built with
  // still exist.
  DestroyGrounds();
  g_pLandscape = nullptr;
  GetGameHeap().ReleaseEngineAllocator();
  GetGameHeap().ForgetRegion();
  DeviceTest::TearDown();
}

Terrain::Landscape* LandscapeTest::Load(const std::vector<uint8_t>& abyFile, bool bFar, bool* pbLoaded) {
  Terrain::Landscape* pLandscape = Terrain::Landscape::Create();
  EXPECT_NE(pLandscape, nullptr);
  if (pLandscape == nullptr) return nullptr;
  pLandscape->m_bFar = bFar ? 1 : 0;
  zeb2::CByteArrayInputStream stream;
  static const uint8_t kNoBytes = 0;  // an empty file still has a base
  // data() may be null for an empty vector, so the stream gets the address of a static byte with a
  // length of 0.
  EXPECT_TRUE(stream.Open(abyFile.empty() ? &kNoBytes : abyFile.data(), 0, static_cast<uint32_t>(abyFile.size())));
  const bool bLoaded = pLandscape->LoadSdf(&stream, m_pDevice);
  // A failed load is not a test failure here: the landscape is still returned, and the caller must
  // destroy it either way.
  if (pbLoaded != nullptr) *pbLoaded = bLoaded;
  return pLandscape;
}

Terrain::Landscape* LandscapeTest::LoadAndBuild(const std::vector<uint8_t>& abyFile) {
  bool bLoaded = false;
  Terrain::Landscape* pLandscape = Load(abyFile, false, &bLoaded);
  EXPECT_TRUE(bLoaded);
  if (pLandscape == nullptr) return nullptr;
  pLandscape->ClearPatchMarks();
  pLandscape->BuildPatchBuffers();
  pLandscape->ResetPatchState();
  return pLandscape;
}

Terrain::Landscape* LandscapeTest::Ground(const tools::SdfGround& g, bool bFar, bool bKeepMarks) {
  bool bLoaded = false;
  Terrain::Landscape* pLandscape = Load(tools::BuildSdfFile(g), bFar, &bLoaded);
  EXPECT_TRUE(bLoaded);
  if (pLandscape == nullptr) return nullptr;
  // Recorded before the build, so tear-down destroys it even when the load failed.
  m_Grounds.push_back(pLandscape);
  if (!bKeepMarks) pLandscape->ClearPatchMarks();
  pLandscape->BuildPatchBuffers();
  pLandscape->ResetPatchState();
  return pLandscape;
}

void LandscapeTest::DestroyGrounds() {
  for (Terrain::Landscape* p : m_Grounds) Destroy(p);
  // Emptying the list lets a test call this early without tear-down deleting the same grounds
  // twice.
  m_Grounds.clear();
}

// Meaningful only once the test's landscapes are destroyed. EXPECT rather than ASSERT reports
// every figure that differs.
void LandscapeTest::ExpectBaseline(const std::string& context) const {
  SCOPED_TRACE(context);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapFree) << "game heap";
  EXPECT_EQ(GetGameHeap().GetEngineAllocator()->GetUsedSize(), m_dwEngineUsed) << "engine allocator";
  EXPECT_EQ(GetGameHeap().GetEngineAllocator()->CountBlocks(), m_nEngineBlocks) << "engine allocator blocks";
  EXPECT_EQ(plat::GfxLiveObjectCount(), m_dwLiveObjects) << "device objects";
}

tools::SdfGround MakeGround(int32_t nCellsX, int32_t nCellsZ, int32_t nPatchVerts, int32_t nLevels, uint32_t dwMode) {
  tools::SdfGround g;
  g.dwMode = dwMode;
  g.nCellsX = nCellsX;
  g.nCellsZ = nCellsZ;
  g.nPatchVerts = nPatchVerts;
  g.nLevels = nLevels;
  g.aLayers = {tools::SdfLayer{500.0f, 750.0f}, tools::SdfLayer{1000.0f, 1000.0f}};
  // Heights go per vertex, words per cell. Neighbouring patches share their edge vertices: 8 cells
  // in 5-vertex patches make 8 / 4 = 2 patches a side.
  g.awHeights = tools::SdfFlatHeights(g.VertsX(), g.VertsZ(), 100);
  g.awCellWords = tools::SdfCellWords(nCellsX, nCellsZ, tools::kSdfCellDrawn | tools::SdfLayerBit(0, 0));
  return g;
}

// Returns an all-zero vertex when there is no buffer or the lock fails. nIndex is not
// range-checked, so it must lie within the stream.
Terrain::S_LANDSCAPE_VERTEX ReadVertex(const Terrain::S_LANDSCAPE_PATCH* pPatch, int32_t nIndex) {
  Terrain::S_LANDSCAPE_VERTEX v{};
  void* pData = nullptr;
  if (pPatch->m_pVertexStream == nullptr || pPatch->m_pVertexStream->GetD3DBuffer() == nullptr) return v;
  if (plat::GfxFailed(pPatch->m_pVertexStream->GetD3DBuffer()->Lock(0, 0, &pData, plat::D3DLOCK_READONLY))) return v;
  std::memcpy(&v, static_cast<const uint8_t*>(pData) + static_cast<size_t>(nIndex) * sizeof(v), sizeof(v));
  pPatch->m_pVertexStream->GetD3DBuffer()->Unlock();
  return v;
}

std::vector<uint16_t> ReadIndices(zeb2::CDX9IndexStream* pStream, uint32_t uCount) {
  std::vector<uint16_t> aw;
  if (pStream == nullptr || pStream->GetD3DBuffer() == nullptr) return aw;
  void* pData = nullptr;
  if (plat::GfxFailed(pStream->GetD3DBuffer()->Lock(0, 0, &pData, plat::D3DLOCK_READONLY))) return aw;
  const auto* pw = static_cast<const uint16_t*>(pData);
  // Capped at the stream's own count, so the result can be shorter than asked: 6 wanted from a
  // stream of 4 gives 4. The copy is made before Unlock, which ends the pointer's validity.
  aw.assign(pw, pw + std::min(uCount, pStream->m_dwIndexCount));
  pStream->GetD3DBuffer()->Unlock();
  return aw;
}

}  // namespace landscape_test
