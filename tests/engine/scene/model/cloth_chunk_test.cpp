/*
 * Builds model files in memory, loads them through a scene and checks the cloth tables that come
 * out. Most tests take the fixture's rich model, edit its sheets, chains or raw chunk words, build
 * it and look at m_Cloth, or expect the whole model to be refused. Raw chunks from ClothChunk
 * reach layouts that the builder's own sheets and chains do not give. The last fixture sets up its
 * own memory and a scene without a device, to try the largest sheet and one particle more.
 */
#include "engine/scene/model/cloth_chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/system/memory_allocator.h"
#include "engine/scene/model/model_data.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace {

using tools::BuildM1g;
using tools::M1gFile;

class ClothChunkTest : public ModelSceneTest {};

// A raw "ONUN" body from words.
tools::M1gChunk ClothChunk(const std::vector<uint32_t>& adwWords) {
  tools::M1gChunk chunk{kModelTagCloth, 0, {}};
  chunk.body.resize(adwWords.size() * 4);
  // The data pointer of an empty vector may be null, which memcpy must not be given even for zero
  // bytes.
  if (!adwWords.empty()) std::memcpy(chunk.body.data(), adwWords.data(), chunk.body.size());
  return chunk;
}

TEST_F(ClothChunkTest, SheetAndChainRecordsWithTheirArrays) {
  M1gFile f = RichModel();
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  const S_CLOTH_TABLES& t = pData->m_Cloth;
  ASSERT_EQ(t.dwSheetCount, 1u);
  const S_CLOTH_SHEET& sheet = t.pSheets[0];
  EXPECT_EQ(sheet.rec.dwParticleCount, 9u);
  EXPECT_EQ(sheet.rec.dwPinnedCount, 3u);
  EXPECT_EQ(sheet.rec.dwVStripCount, 3u);
  EXPECT_EQ(sheet.rec.dwUStripCount, 2u);
  EXPECT_EQ(sheet.rec.fRateBase, 60.0f);
  EXPECT_EQ(sheet.rec.wSubStepMultiplier, 1u);
  EXPECT_EQ(sheet.rec.byBoundaryHinges, 1u);
  // The sheet is a 3 by 3 grid numbered along U, so particle 4 is row 1, column 1, one spacing of
  // 5 across and one down. Its neighbours follow from that: 3 before it in the row, 7 below it.
  // Particle 8 ends its row, hence the -1.
  EXPECT_EQ(sheet.pRestPositions[4].x, 5.0f);
  EXPECT_EQ(sheet.pRestPositions[4].y, -5.0f);
  EXPECT_EQ(sheet.pRestPositions[4].w, 1.0f);
  EXPECT_EQ(sheet.pNeighbours[4].nPrevU, 3);
  EXPECT_EQ(sheet.pNeighbours[4].nNextV, 7);
  EXPECT_EQ(sheet.pNeighbours[8].nNextU, -1);
  EXPECT_EQ(sheet.pNeighbours[4].fRestNextV, 5.0f);
  EXPECT_EQ(sheet.pSkins[2].dwInfluenceCount, 1u);
  EXPECT_EQ(sheet.pSkins[2].afNormal[2], 1.0f);
  // The starts of the V strips come first, one for each of the 3 columns, so entry 3 is the first
  // U start. The pinned row 0 has no U strip, which leaves rows 1 and 2.
  EXPECT_EQ(sheet.pdwStripStarts[3], 3u);  // first U strip: row 1
  EXPECT_EQ(sheet.pdwCollisionSets[0], 0u);
  for (const void* p : {static_cast<const void*>(sheet.pRestPositions), static_cast<const void*>(sheet.pSkins)}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
  // The sheet's bone map is palette 0; its collision set the locator entry.
  EXPECT_EQ(pData->GetBoneMap(sheet.rec.dwBoneMap), &pData->m_Palettes[0]);

  ASSERT_EQ(t.dwChainCount, 1u);
  const S_CLOTH_CHAIN& chain = t.pChains[0];
  EXPECT_EQ(chain.rec.dwTipNode, 0xFFFFFFFFu);
  ASSERT_EQ(chain.rec.dwJointCount, 2u);
  EXPECT_EQ(chain.pJoints[1].dwNode, 2u);
  EXPECT_EQ(chain.pJoints[1].fRestLength, 4.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chain.pJoints) % 16, 0u);
  EXPECT_EQ(chain.pdwCollisionSets[0], 0u);
  pData->Release();
}

TEST_F(ClothChunkTest, AChunkWithoutSubBlocksGivesEmptyTables) {
  M1gFile f = RichModel();
  f.sheets.clear();
  f.chains.clear();
  // Each test or case here that clears the sheets also sets these two part kinds to 0.
  f.meshGroups[0].b[0].dwPartKind = 0;
  f.meshGroups[1].b[0].dwPartKind = 0;
  // Asks for the chunk although no sheet or chain is left to put in it.
  f.bClothChunk = true;
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_Cloth.dwSheetCount, 0u);
  EXPECT_EQ(pData->m_Cloth.dwChainCount, 0u);
  EXPECT_EQ(pData->m_Cloth.pSheets, nullptr);
  EXPECT_EQ(pData->m_Cloth.pChains, nullptr);
  pData->Release();
}

TEST_F(ClothChunkTest, BytesAfterRecordsAndSubBlocksAreSkipped) {
  M1gFile f = RichModel();
  f.dwSubBlockExtra = 20;
  f.dwClothChunkExtra = 12;
  // A chunk after the cloth chunk: its head is only found when the extra bytes were
  // skipped exactly.
  f.extraChunks.push_back({kModelTagNodes, 0, TestBytes(6, 1)});
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_Cloth.pChains[0].rec.dwJointCount, 2u);
  // Particle 8 is in the last row, so the one before it along V is 8 - 3 = 5. Reading it correctly
  // shows that the extra bytes did not shift the arrays.
  EXPECT_EQ(pData->m_Cloth.pSheets[0].pNeighbours[8].nPrevV, 5);
  pData->Release();

  // Sheets only.
  f.chains.clear();
  // The extra bytes are still in place for this second build.
  pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_Cloth.dwChainCount, 0u);
  EXPECT_EQ(pData->m_Cloth.pChains, nullptr);
  pData->Release();
}

TEST_F(ClothChunkTest, ASheetWithoutPinnedParticlesHasNoSkins) {
  M1gFile f = RichModel();
  f.sheets[0] = tools::MakeM1gSheetGrid(2, 3, 1.0f, 0, 0);
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  const S_CLOTH_SHEET& sheet = pData->m_Cloth.pSheets[0];
  EXPECT_EQ(sheet.rec.dwPinnedCount, 0u);
  // An array with a count of zero comes back as a null pointer, so code that uses the skins has to
  // look at the count or the pointer first.
  EXPECT_EQ(sheet.pSkins, nullptr);
  EXPECT_EQ(sheet.rec.dwCollisionSetCount, 0u);
  EXPECT_EQ(sheet.pdwCollisionSets, nullptr);
  pData->Release();
}

TEST_F(ClothChunkTest, SubBlocksOfOtherKindsAreTheirKindWordOnly) {
  M1gFile f = RichModel();
  f.sheets.clear();
  f.chains.clear();
  f.meshGroups[0].b[0].dwPartKind = 0;
  f.meshGroups[1].b[0].dwPartKind = 0;
  // Three sub-blocks: kind 7, kind 0x00050000 + 7 (high bits not read), then an empty
  // chain sub-block whose high kind bits are set.
  f.extraChunks.push_back(ClothChunk({3, 7, 0x00050007u, 0xABCD0002u, 12, 0}));
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_Cloth.dwChainCount, 0u);
  pData->Release();
}

TEST_F(ClothChunkTest, RecordsThatBreakTheirOwnArraysAreRefused) {
  struct Case {
    const char* pszName;
    std::function<void(M1gFile&)> edit;
  };
  // Each edit is made on a fresh rich model, so a refusal comes from that edit alone. With nine
  // particles, 9 is the first index out of range, and -1 is the one negative value allowed,
  // meaning no neighbour.
  const Case aCases[] = {
      {"more pinned than particles", [](M1gFile& f) { f.sheets[0].skins.resize(10, f.sheets[0].skins[0]); }},
      {"neighbour past the particles", [](M1gFile& f) { f.sheets[0].neighbours[4].nNextU = 9; }},
      {"neighbour below -1", [](M1gFile& f) { f.sheets[0].neighbours[4].nPrevV = -2; }},
      {"five influences", [](M1gFile& f) { f.sheets[0].skins[1].dwInfluenceCount = 5; }},
      {"strip start past the particles", [](M1gFile& f) { f.sheets[0].uStrips[0] = 9; }},
      {"V strip that loops",
       [](M1gFile& f) {
         // Every index here is in range, so a range check passes; only following the links from
         // the strip start shows that the strip has no end.
         f.sheets[0].neighbours[6].nNextV = 0;  // 0 -> 3 -> 6 -> 0
       }},
      {"U strip that loops", [](M1gFile& f) { f.sheets[0].neighbours[5].nNextU = 3; }},
      {"skin bone past the bone map", [](M1gFile& f) { f.sheets[0].skins[0].abyBones[0] = 2; }},
      {"second influence past the bone map",
       [](M1gFile& f) {
         // The count has to go up as well, since with one influence the second bone index is not
         // in use.
         f.sheets[0].skins[0].dwInfluenceCount = 2;
         f.sheets[0].skins[0].abyBones[1] = 2;
       }},
      {"sheet collision set", [](M1gFile& f) { f.sheets[0].collisionSets[0] = 1; }},
      {"chain collision set", [](M1gFile& f) { f.chains[0].collisionSets.push_back(1); }},
      {"two sheet sub-blocks",
       [](M1gFile& f) {
         f.extraChunks.clear();
         // The builder's own cloth chunk is switched off, leaving the raw one below.
         f.bClothChunk = false;
         f.sheets.clear();
         f.chains.clear();
         f.meshGroups[0].b[0].dwPartKind = 0;
         f.meshGroups[1].b[0].dwPartKind = 0;
         // Both sub-blocks are well formed, kind 1 with 12 bytes and no records; the repeated kind
         // is what gets refused.
         f.extraChunks.push_back(ClothChunk({2, 1, 12, 0, 1, 12, 0}));
       }},
      {"sub-block size below its head",
       [](M1gFile& f) {
         f.sheets.clear();
         f.chains.clear();
         f.meshGroups[0].b[0].dwPartKind = 0;
         f.meshGroups[1].b[0].dwPartKind = 0;
         // The head of a sub-block is three words, 12 bytes, so a size of 8 would end inside it.
         f.extraChunks.push_back(ClothChunk({1, 2, 8, 0}));
       }},
      {"sub-block larger than the chunk",
       [](M1gFile& f) {
         f.sheets.clear();
         f.chains.clear();
         f.meshGroups[0].b[0].dwPartKind = 0;
         f.meshGroups[1].b[0].dwPartKind = 0;
         // The whole body is 16 bytes, far less than the 400 announced.
         f.extraChunks.push_back(ClothChunk({1, 2, 400, 0}));
       }},
      {"records larger than their sub-block", [](M1gFile& f) {
         f.sheets.clear();
         f.chains.clear();
         f.meshGroups[0].b[0].dwPartKind = 0;
         f.meshGroups[1].b[0].dwPartKind = 0;
         // One chain record announced in a 12-byte sub-block, its bytes after it.
         std::vector<uint32_t> adw = {1, 2, 12, 1};
         // These 64 bytes lie inside the chunk but outside the sub-block, so a check against the
         // end of the chunk alone would not catch the record.
         adw.resize(adw.size() + 16, 0);
         f.extraChunks.push_back(ClothChunk(adw));
       }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    M1gFile f = RichModel();
    c.edit(f);
    ExpectRefused(f);
  }
}

TEST_F(ClothChunkTest, AnAbsentBoneMapLeavesTheSkinsUnchecked) {
  M1gFile f = RichModel();
  f.sheets[0].rec.dwBoneMap = 7;  // no such palette
  // Bone 2 is already refused against the sheet's usual map. Here there is no map to give a limit,
  // so even 200 loads, and callers must expect null from GetBoneMap.
  f.sheets[0].skins[0].abyBones[0] = 200;
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->GetBoneMap(7), nullptr);
  pData->Release();
}

// Particle counts up to 32,767 load; one more is refused (bend springs address
// particles with 16-bit indices).
class ClothParticleLimitTest : public testing::Test {
 protected:
  void SetUp() override {
    m_Region.resize(16u << 20);
    ASSERT_TRUE(m_Allocator.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16));
    m_pScene = CScene::Create(nullptr, 12u << 20, &m_Allocator);
    ASSERT_NE(m_pScene, nullptr);
  }
  void TearDown() override {
    // The scene was created with this allocator, so it has to go before the allocator is detached.
    if (m_pScene != nullptr) m_pScene->Release();
    m_Allocator.Detach();
  }
  // A single strand of dwCount particles, none pinned, linked along V.
  static M1gFile Strand(uint32_t dwCount) {
    M1gFile f;
    tools::M1gSheet sheet = tools::MakeM1gSheetGrid(1, dwCount, 1.0f, 0, 0);
    f.sheets.push_back(sheet);
    return f;
  }
  CModelData* Load(const std::vector<uint8_t>& aby) {
    CByteArrayInputStream stream;
    stream.Open(aby.data(), 0, static_cast<uint32_t>(aby.size()));
    // This scene has no device, so the model is loaded without device buffers.
    return m_pScene->LoadModelData(&stream, false);
  }

  // Members are destroyed in reverse order, so the memory outlives the allocator that manages it.
  std::vector<uint8_t> m_Region;
  CMemoryAllocator m_Allocator;
  CScene* m_pScene = nullptr;
};

TEST_F(ClothParticleLimitTest, At32767ParticlesAndOneMore) {
  CModelData* pData = Load(BuildM1g(Strand(kClothMaxParticles)));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_Cloth.pSheets[0].rec.dwParticleCount, 32767u);
  EXPECT_EQ(pData->m_Cloth.pSheets[0].pNeighbours[32766].nNextV, -1);
  pData->Release();
  // Taken after the first model is gone: the refused load must give back whatever it had
  // allocated. Its 32,768 particles are one more than a signed 16-bit value can count.
  const uint32_t dwUsed = m_pScene->GetHeap()->GetUsedSize();
  EXPECT_EQ(Load(BuildM1g(Strand(kClothMaxParticles + 1))), nullptr);
  EXPECT_EQ(m_pScene->GetHeap()->GetUsedSize(), dwUsed);
}

}  // namespace
}  // namespace zeb2
