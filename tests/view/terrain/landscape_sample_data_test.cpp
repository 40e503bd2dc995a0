// Stage 0's grounds in the sample game data: they load, build and take their textures
// as the stage build will use them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/texture_file.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

namespace landscape_test {
namespace {

using Terrain::Landscape;

const tools::S_SAMPLE_ENTRY* Find(const std::vector<tools::S_SAMPLE_ENTRY>& entries, uint32_t dwId) {
  for (const tools::S_SAMPLE_ENTRY& e : entries) {
    if (e.dwId == dwId) return &e;
  }
  return nullptr;
}

zeb2::CDX9TexContext* LoadTextures(const std::vector<uint8_t>& aby, zeb2::CDX9GraphicsDevice* pDevice) {
  zeb2::CByteArrayInputStream stream;
  stream.Open(aby.data(), 0, static_cast<uint32_t>(aby.size()));
  return zeb2::LoadTextureFile(&stream, pDevice, 0);
}

TEST_F(LandscapeTest, StageZerosGroundsAndTexturesAreInTheSampleData) {
  const std::vector<tools::S_SAMPLE_ENTRY>& entries = test_support::SampleEntries();
  EXPECT_TRUE(
      std::is_sorted(entries.begin(), entries.end(),
                     [](const tools::S_SAMPLE_ENTRY& a, const tools::S_SAMPLE_ENTRY& b) { return a.dwId < b.dwId; }));
  const tools::S_SAMPLE_ENTRY* pNear = Find(entries, 526);
  const tools::S_SAMPLE_ENTRY* pFar = Find(entries, 549);
  const tools::S_SAMPLE_ENTRY* pTexture = Find(entries, 572);
  const tools::S_SAMPLE_ENTRY* pLow = Find(entries, 595);
  const tools::S_SAMPLE_ENTRY* pFarTexture = Find(entries, 618);
  ASSERT_TRUE(pNear && pFar && pTexture && pLow && pFarTexture);
  EXPECT_EQ(pNear->name, "stage/ground/stage00.sdf");
  EXPECT_EQ(pFar->name, "stage/ground/stage00far.sdf");
  EXPECT_EQ(pTexture->name, "stage/ground/stage00.g1t");
  EXPECT_EQ(pLow->name, "stage/ground/stage00low.g1t");
  EXPECT_EQ(pFarTexture->name, "stage/ground/stage00far.g1t");

  Landscape* pGround = LoadAndBuild(pNear->bytes);
  ASSERT_NE(pGround, nullptr);
  ASSERT_NE(pGround->m_ppPatches, nullptr);
  EXPECT_EQ(pGround->m_bDistanceLod, 0);
  EXPECT_EQ(pGround->m_nCellsX, 160);
  zeb2::CDX9TexContext* pSet = LoadTextures(pTexture->bytes, m_pDevice);
  zeb2::CDX9TexContext* pLowSet = LoadTextures(pLow->bytes, m_pDevice);
  ASSERT_NE(pSet, nullptr);
  ASSERT_NE(pLowSet, nullptr);
  // Layer textures first, then one blend map per texture group the cells use.
  EXPECT_EQ(pSet->GetCount(), pGround->m_nLayers + 2);
  EXPECT_EQ(pLowSet->GetCount(), 1u);
  pGround->SetTexture(pSet);
  pGround->SetSecondTexture(pLowSet);
  // Every patch has lists of every level in the file, and every tile entry names a layer.
  for (int32_t p = 0; p < pGround->m_nPatchesX * pGround->m_nPatchesZ; ++p) {
    const Terrain::S_LANDSCAPE_PATCH& patch = *pGround->m_ppPatches[p];
    for (int32_t l = 0; l < pGround->m_nLevels; ++l) {
      EXPECT_GT(patch.m_nLevelIndexCount[l][0], 2u) << p << " level " << l;
      EXPECT_GT(patch.m_nLevelSkirtIndexCount[l], 2u) << p << " level " << l;
    }
    EXPECT_GT(patch.m_nTileLayers, 0u);
  }

  bool bLoaded = false;
  Landscape* pFarGround = Load(pFar->bytes, true, &bLoaded);
  ASSERT_TRUE(bLoaded);
  pFarGround->ClearPatchMarks();
  pFarGround->BuildPatchBuffers();
  zeb2::CDX9TexContext* pFarSet = LoadTextures(pFarTexture->bytes, m_pDevice);
  ASSERT_NE(pFarSet, nullptr);
  EXPECT_EQ(pFarSet->GetCount(), pFarGround->m_nLayers + 1);
  pFarGround->SetTexture(pFarSet);
  // The far ground is centred on the near one (as the stage build places it): its
  // extent in near cells is wider than the near ground.
  EXPECT_GT(pFarGround->m_nExtentX * pFarGround->m_fCellSize, pGround->m_nCellsX * 250.0f);

  Destroy(pFarGround);
  Destroy(pGround);
  pSet->Release();
  pLowSet->Release();
  pFarSet->Release();
  ExpectBaseline();
}

}  // namespace
}  // namespace landscape_test
