/*
 * Loads model files that are built in memory and checks what the loader makes of them: the filled
 * tables, the heap or device buffers, and the refusal of malformed input. Most tests take
 * RichModel(), change a field or two, turn the result into bytes with BuildM1g and hand them to
 * Load or ExpectRefused; others patch the built bytes directly. Load's second argument chooses
 * device buffers, and without it the vertex and index data stay on the scene's heap. A loaded
 * model holds one reference, which must be released before the heap and the live device objects
 * are compared with their state before the load.
 */
#include "engine/scene/model/model_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "platform/gfx.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace {

using tools::BuildM1g;
using tools::M1gFile;

// Adds nothing to the shared fixture; the type of its own gives these tests their own suite name.
class ModelDataTest : public ModelSceneTest {};

// Length of the x, y and z part of one matrix row; the fourth float is left out. Rows lie one
// after the other, so row 2 reads m[8], m[9] and m[10].
float RowLength(const S_MATRIX44& m, int nRow) {
  const float* p = &m.m[nRow * 4];
  return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// Table sizes are checked with ASSERT before their items are read, so a table that came out too
// short ends the test instead of being indexed past its end.
TEST_F(ModelDataTest, RichModelFillsEveryTable) {
  const M1gFile file = RichModel();
  CModelData* pData = Load(BuildM1g(file));
  ASSERT_NE(pData, nullptr);
  const CModelData& d = *pData;
  // The caller gets the only reference, so the single Release at the end must free the whole
  // model.
  EXPECT_EQ(d.GetRefCount(), 1);
  EXPECT_EQ(d.m_pOwner, m_pScene);
  EXPECT_EQ(d.m_nBoneTable, -1);
  EXPECT_EQ(d.m_byFlag, 1);
  EXPECT_EQ(d.m_vBoundMin.y, -2.0f);
  EXPECT_EQ(d.m_vBoundMax.z, 3.0f);
  EXPECT_EQ(d.m_vBoundMin.w, 1.0f);
  EXPECT_EQ(d.m_vBoundMax.w, 1.0f);

  ASSERT_EQ(d.m_Materials.dwCount, 2u);
  EXPECT_EQ(d.m_Materials[1].adwWords[S_MODEL_MATERIAL::kShaderKeyWord], 0x701u);
  // The address itself is tested, modulo 16. The bind matrices and the rest poses below have to
  // meet the same 16-byte alignment.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d.m_Materials.pItems) % 16, 0u);

  ASSERT_EQ(d.m_TextureSets.dwCount, 1u);
  const S_MODEL_TEXTURE_SET& set = d.m_TextureSets[0];
  EXPECT_EQ(set.wCount, 2u);
  EXPECT_EQ(set.wChannels, 1u);
  EXPECT_EQ(set.nSpecial, -1);
  EXPECT_EQ(set.aItems[1].wTexture, 4u);
  EXPECT_EQ(set.aItems[1].wLayoutD, 6u);

  ASSERT_EQ(d.m_ParamLists.dwCount, 1u);
  ASSERT_EQ(d.m_ParamLists[0].dwCount, 2u);
  const S_MODEL_PARAM_ITEM& named = d.m_ParamLists[0][0];
  EXPECT_STREQ(named.pszName, "g_Tint");
  EXPECT_EQ(named.head.wP0, 0x0102u);
  // The size has to be known as 16 before the compare reads that many bytes.
  ASSERT_EQ(named.dwValueSize, 16u);
  EXPECT_EQ(std::memcmp(named.pValue, TestBytes(16, 9).data(), 16), 0);
  // An item with neither name nor value gets null pointers, not pointers to empty data, so code
  // that walks a list has to test them.
  const S_MODEL_PARAM_ITEM& empty = d.m_ParamLists[0][1];
  EXPECT_EQ(empty.head.wKind, 1u);
  EXPECT_EQ(empty.pszName, nullptr);
  EXPECT_EQ(empty.pValue, nullptr);

  ASSERT_EQ(d.m_VertexBuffers.dwCount, 2u);
  const S_MODEL_VERTEX_BUFFER& vb = d.m_VertexBuffers[1];
  EXPECT_EQ(vb.dwStride, 8u);
  EXPECT_EQ(vb.dwVertexCount, 4u);
  // Loaded without device buffers, the data sits in a heap block and the stream stays null. The
  // block's size is stride times count, here 8 x 4 = 32 bytes.
  EXPECT_EQ(vb.pStream, nullptr);
  ASSERT_NE(vb.pHeap, nullptr);
  EXPECT_EQ(vb.pHeap->anHead[0], -1);
  EXPECT_EQ(vb.pHeap->anHead[1], -1);
  EXPECT_EQ(vb.pHeap->dwSize, 32u);
  EXPECT_EQ(std::memcmp(vb.pHeap->GetData(), TestBytes(32, 2).data(), 32), 0);

  ASSERT_EQ(d.m_IndexBuffers.dwCount, 2u);
  // Six bytes of 16-bit indices and two of padding, then the 32-bit buffer.
  EXPECT_EQ(d.m_IndexBuffers[0].dwSize, 6u);
  EXPECT_EQ(d.m_IndexBuffers[0].pHeap->dwBitsPerIndex, 16u);
  const S_MODEL_INDEX_BUFFER& ib1 = d.m_IndexBuffers[1];
  EXPECT_EQ(ib1.dwIndexCount, 6u);
  EXPECT_EQ(ib1.dwBitsPerIndex, 32u);
  // Compared as raw 32-bit values, 24 bytes in all; indices narrowed to 16 bits would not match.
  const uint32_t adwExpected[6] = {0, 1, 2, 2, 1, 3};
  EXPECT_EQ(std::memcmp(ib1.pHeap->GetData(), adwExpected, sizeof(adwExpected)), 0);

  ASSERT_EQ(d.m_Declarations.dwCount, 1u);
  const S_MODEL_DECLARATION& decl = d.m_Declarations[0];
  EXPECT_EQ(decl.dwBufferCount, 2u);
  // A declaration names its vertex buffers by their index in m_VertexBuffers; with two buffers, 1
  // is the last valid value.
  EXPECT_EQ(decl.pdwBuffers[1], 1u);
  ASSERT_NE(decl.pHeap, nullptr);
  EXPECT_EQ(decl.pHeap->dwElementCount, 2u);
  EXPECT_EQ(reinterpret_cast<const S_DX9_VERTEX_ELEMENT*>(decl.pHeap->GetData())[1].byUsage, 5u);

  ASSERT_EQ(d.m_Palettes.dwCount, 3u);
  EXPECT_EQ(d.m_Palettes[2].dwCount, 3u);
  // The top bit marks a bind matrix of the parent model and the low bits are its index, here 5.
  // The cast lets the signed field be compared with that bit pattern.
  EXPECT_EQ(static_cast<uint32_t>(d.m_Palettes[2].pItems[1].nBind), 0x80000005u);

  ASSERT_EQ(d.m_DrawRecords.dwCount, 4u);
  EXPECT_EQ(d.m_DrawRecords[1].rec.dwCallCount, 2u);
  EXPECT_EQ(d.m_DrawRecords[1].pCalls[0].dwIndexCount, 6u);
  EXPECT_EQ(d.m_DrawRecords[3].rec.dwFlags, kDrawFlagOwnMaterial | kDrawFlagNoPalette);

  ASSERT_EQ(d.m_BindMatrices.dwCount, 3u);
  EXPECT_EQ(d.m_BindMatrices[2].m[5], 205.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d.m_BindMatrices.pItems) % 16, 0u);

  ASSERT_EQ(d.m_dwSkeletonCount, 1u);
  const S_MODEL_SKELETON& sk = d.m_aSkeletons[0];
  EXPECT_EQ(sk.dwFlags, kSkeletonFlagScale);
  EXPECT_EQ(sk.wNodeCount, 4u);
  EXPECT_EQ(sk.wAnimatedCount, 4u);
  ASSERT_EQ(sk.wBoneMapLength, 5u);
  // The bone map leads from a bone number to a node, with -1 for a bone that has no node. It may
  // be longer than the node list: five entries for four nodes here.
  EXPECT_EQ(sk.pnBoneMap[1], -1);
  EXPECT_EQ(sk.pnBoneMap[4], 3);
  // Parents come before their children, as for node 2 with parent 1, so a single forward pass can
  // find each parent already done.
  EXPECT_EQ(sk.pRestPoses[2].nParent, 1);
  EXPECT_EQ(sk.pRestPoses[3].afPosition[2], 1.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sk.pRestPoses) % 16, 0u);

  ASSERT_EQ(d.m_Locators.dwCount, 1u);
  EXPECT_EQ(d.m_Locators[0].dwKind, 1u);
  ASSERT_EQ(d.m_Locators[0].dwCount, 2u);
  const S_MODEL_LOCATOR& loc = d.m_Locators[0].pRecords[1];
  EXPECT_EQ(loc.dwType, 3u);
  // The three axis rows are compared with a tolerance because their lengths go through a square
  // root; the translation below is compared exactly.
  EXPECT_NEAR(RowLength(loc.matrix, 0), 2.0f, 1e-5f);
  EXPECT_NEAR(RowLength(loc.matrix, 1), 3.0f, 1e-5f);
  EXPECT_NEAR(RowLength(loc.matrix, 2), 4.0f, 1e-5f);
  EXPECT_EQ(loc.matrix.m[12], 13.0f);  // the translation row is kept
  EXPECT_EQ(d.GetCollisionSet(0), &d.m_Locators[0]);
  // An index past the last locator set gives null instead of a pointer beyond the table.
  EXPECT_EQ(d.GetCollisionSet(1), nullptr);

  EXPECT_EQ(d.m_Cloth.dwSheetCount, 1u);
  EXPECT_EQ(d.m_Cloth.dwChainCount, 1u);
  pData->Release();
  ExpectHeapAtBaseline();
}

TEST_F(ModelDataTest, MeshGroupsResolveLayersAndPaletteBases) {
  CModelData* pData = Load(BuildM1g(RichModel()));
  ASSERT_NE(pData, nullptr);
  const S_MODEL_MESH_GROUP_TABLE& t = pData->m_MeshGroups;
  ASSERT_EQ(t.dwCount, 2u);
  EXPECT_EQ(t.dwKind0Count, 1u);
  EXPECT_EQ(t.dwKind1Count, 1u);
  // Both kind pointers are views into the one ppGroups array, with the kind-0 groups first. The
  // kind-1 view therefore begins at index dwKind0Count, which is 1 here.
  EXPECT_EQ(t.ppKind0, &t.ppGroups[0]);
  EXPECT_EQ(t.ppKind1, &t.ppGroups[1]);
  const S_MODEL_MESH_GROUP& g0 = *t.ppKind0[0];
  // The file holds a skeleton index; loading turns it into a pointer to the same object that
  // GetNodeSet returns.
  EXPECT_EQ(g0.pSkeleton, &pData->m_aSkeletons[0]);
  EXPECT_EQ(pData->GetNodeSet(0), &pData->m_aSkeletons[0]);
  EXPECT_EQ(pData->GetNodeSet(1), nullptr);
  EXPECT_EQ(pData->GetGroup(0), &g0);
  ASSERT_EQ(g0.dwACount, 1u);
  ASSERT_EQ(g0.dwBCount, 1u);
  // The A entries come first in pEntries and the B entries follow, so with one of each, index 1 is
  // the first B entry. Layer names have already been turned into layer numbers.
  EXPECT_EQ(g0.pEntries[0].nLayer, 0);
  EXPECT_EQ(g0.pEntries[1].nLayer, 4);
  EXPECT_EQ(g0.pEntries[1].dwPartKind, 1u);
  // Entry 0: palette 0 (two items) used twice in a row counts once, then palette 1 (one
  // item); entry 1 starts after those three with palette 2 (three items).
  EXPECT_EQ(g0.pEntries[0].dwBasePalette, 0u);
  EXPECT_EQ(g0.pEntries[1].dwBasePalette, 3u);
  EXPECT_EQ(g0.dwPaletteTotal, 6u);
  ASSERT_EQ(g0.pEntries[0].dwCount, 3u);
  EXPECT_EQ(g0.pEntries[0].pdwDrawRecords[2], 2u);
  // Geometry "2400" carries the bind ranges in the group head.
  EXPECT_EQ(g0.dwOwnBindMin, 11u);
  EXPECT_EQ(g0.dwParentBindRange, 14u);
  // The kind-1 group takes the kind-0 group's palette layout.
  const S_MODEL_MESH_GROUP& g1 = *t.ppKind1[0];
  EXPECT_EQ(g1.dwKind, 1u);
  EXPECT_EQ(g1.dwPaletteTotal, 6u);
  EXPECT_EQ(g1.pEntries[0].dwBasePalette, 0u);
  EXPECT_EQ(g1.pEntries[1].dwBasePalette, 3u);
  pData->Release();
}

TEST_F(ModelDataTest, PaletteBaseRestartsTheRepeatRuleAtEachEntry) {
  M1gFile f = RichModel();
  // Both entries use palette 0 only: the second entry's first record counts again.
  f.meshGroups[0].a[0].drawRecords = {0, 1};
  f.meshGroups[0].b[0].drawRecords = {1, 0};
  // Only the kind-0 group is kept, as a kind-1 group would merely take over its layout.
  f.meshGroups.resize(1);
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  const S_MODEL_MESH_GROUP& g0 = *pData->GetGroup(0);
  EXPECT_EQ(g0.pEntries[1].dwBasePalette, 2u);
  EXPECT_EQ(g0.dwPaletteTotal, 4u);
  pData->Release();
}

TEST_F(ModelDataTest, OldGeometryUsesShortHeadsAndComputesBindRanges) {
  M1gFile f = RichModel();
  f.dwGeometryVersion = MakeModelTag("0300");
  f.vertexBuffers[0].dwUsage = 1;  // not written in 12-byte heads
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_dwGeometryVersion, MakeModelTag("0300"));
  // The builder was given usage 1, but the short head has no room for it, so the loader has to
  // fill in 0.
  EXPECT_EQ(pData->m_VertexBuffers[0].dwUsage, 0u);
  // The contents show that the head was read at its shorter length: with a wrong head size these
  // 64 bytes would be taken from a shifted position.
  EXPECT_EQ(std::memcmp(pData->m_VertexBuffers[0].pHeap->GetData(), TestBytes(64, 1).data(), 64), 0);
  EXPECT_EQ(pData->m_IndexBuffers[1].dwUsage, 0u);
  const S_MODEL_MESH_GROUP& g0 = *pData->GetGroup(0);
  // Own binds 0..2 over palettes 0, 1 and 2; the parent's bind 5 once.
  EXPECT_EQ(g0.dwOwnBindMin, 0u);
  // A range counts both ends: 2 - 0 + 1 = 3. For the parent's single bind 5 the minimum is 5 and
  // the range 1.
  EXPECT_EQ(g0.dwOwnBindRange, 3u);
  EXPECT_EQ(g0.dwParentBindMin, 5u);
  EXPECT_EQ(g0.dwParentBindRange, 1u);
  EXPECT_EQ(g0.dwPaletteTotal, 6u);
  pData->Release();

  // Between "1400" and "2400": 36-byte heads, ranges still computed (no parent binds).
  f.dwGeometryVersion = MakeModelTag("2000");
  // Replaces the parent's bind 5 by the model's own bind 2. No parent bind is left, so that
  // minimum and range must both be 0, while the own range stays 3.
  f.palettes[2][1].nBind = 2;
  pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->GetGroup(0)->dwParentBindMin, 0u);
  EXPECT_EQ(pData->GetGroup(0)->dwParentBindRange, 0u);
  EXPECT_EQ(pData->GetGroup(0)->dwOwnBindRange, 3u);
  pData->Release();
}

TEST_F(ModelDataTest, DeviceBuffersAreFilledFromTheFileAndReleasedWithTheModel) {
  M1gFile f = RichModel();
  f.declarations.push_back(f.declarations[0]);  // equal declarations are shared
  // Taken before the load, so that the count after Release shows whether a device object was left
  // behind.
  const uint32_t dwLiveBefore = plat::GfxLiveObjectCount();
  CModelData* pData = Load(BuildM1g(f), true);
  ASSERT_NE(pData, nullptr);
  const S_MODEL_VERTEX_BUFFER& vb = pData->m_VertexBuffers[0];
  ASSERT_NE(vb.pStream, nullptr);
  EXPECT_EQ(vb.pHeap, nullptr);
  EXPECT_EQ(vb.pStream->m_dwSize, 64u);
  const void* pBytes = vb.pStream->Lock(0, 0, 0);
  ASSERT_NE(pBytes, nullptr);
  EXPECT_EQ(std::memcmp(pBytes, TestBytes(64, 1).data(), 64), 0);
  // The lock is given back before the model and its stream are released.
  vb.pStream->Unlock();
  const S_MODEL_INDEX_BUFFER& ib = pData->m_IndexBuffers[1];
  ASSERT_NE(ib.pStream, nullptr);
  EXPECT_EQ(ib.pStream->m_dwIndexCount, 6u);
  // The index size is in bytes: 32 bits per index give 4.
  EXPECT_EQ(ib.pStream->m_dwIndexSize, 4u);
  const uint16_t* pw = static_cast<const uint16_t*>(pData->m_IndexBuffers[0].pStream->Lock(0, 0, 0));
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw[2], 2u);
  pData->m_IndexBuffers[0].pStream->Unlock();
  ASSERT_NE(pData->m_Declarations[0].pDecl, nullptr);
  // Two equal declarations in the file end up as one device object. Both table entries point to
  // it, and the live count must still return to its start after the release.
  EXPECT_EQ(pData->m_Declarations[0].pDecl, pData->m_Declarations[1].pDecl);
  EXPECT_GT(plat::GfxLiveObjectCount(), dwLiveBefore);
  pData->Release();
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwLiveBefore);
  ExpectHeapAtBaseline();
}

TEST_F(ModelDataTest, AStreamThatDeliversSmallPiecesLoadsTheSameModel) {
  const std::vector<uint8_t> abyFile = BuildM1g(RichModel());
  // Hands the file over in short reads, so the loader has to go on reading until it has the bytes
  // it asked for.
  PiecewiseModelStream stream(abyFile);
  CModelData* pData = m_pScene->LoadModelData(&stream, true);
  ASSERT_NE(pData, nullptr);
  // The cloth chunk lies behind the locators, so a correct particle count here also shows that no
  // earlier short read moved the read position.
  EXPECT_EQ(pData->m_Cloth.pSheets[0].rec.dwParticleCount, 9u);
  EXPECT_EQ(pData->GetGroup(0)->dwPaletteTotal, 6u);
  pData->Release();
}

TEST_F(ModelDataTest, OnlyTheCountsChunkGivesAnEmptyModel) {
  M1gFile f;
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  // Without bounds in the file the box collapses to the origin. Only x, y and z are checked, as w
  // is no part of the extent.
  for (float v : {pData->m_vBoundMin.x, pData->m_vBoundMin.y, pData->m_vBoundMin.z, pData->m_vBoundMax.x,
                  pData->m_vBoundMax.y, pData->m_vBoundMax.z}) {
    EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(pData->m_MeshGroups.dwCount, 0u);
  EXPECT_EQ(pData->m_DrawRecords.dwCount, 0u);
  EXPECT_EQ(pData->m_Cloth.pSheets, nullptr);
  EXPECT_EQ(pData->m_dwSkeletonCount, 0u);
  pData->Release();
  ExpectHeapAtBaseline();
}

// Each case puts something the loader does not use ahead of the content it needs. The skipped
// chunks hold 37, 8 and 0 bytes, so odd and empty contents are both stepped over by their stated
// size.
TEST_F(ModelDataTest, SkippedChunksAndHeaderBytes) {
  struct Case {
    const char* pszName;
    std::function<void(M1gFile&)> edit;
  };
  const Case aCases[] = {
      {"NM1G", [](M1gFile& f) { f.leadingChunks.push_back({kModelTagNodes, 0, TestBytes(37, 3)}); }},
      {"unknown tag", [](M1gFile& f) { f.leadingChunks.push_back({MakeModelTag("QQQQ"), 5, TestBytes(8, 1)}); }},
      {"empty unknown chunk", [](M1gFile& f) { f.leadingChunks.push_back({MakeModelTag("ZZ1G"), 0, {}}); }},
      {"longer header", [](M1gFile& f) { f.dwHeaderExtra = 20; }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // Starts from a fresh model in each round, so the edits of earlier cases do not add up.
    M1gFile f = RichModel();
    c.edit(f);
    // Everything after the skipped bytes is still read; a trailing unknown chunk too.
    f.extraChunks.push_back({MakeModelTag("ZZZZ"), 0, TestBytes(5, 0)});
    CModelData* pData = Load(BuildM1g(f));
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->m_Cloth.dwSheetCount, 1u);
    EXPECT_EQ(pData->m_dwSkeletonCount, 1u);
    pData->Release();
  }
  ExpectHeapAtBaseline();
}

TEST_F(ModelDataTest, LocatorChunkWithoutLocatorsIsSkippedToItsSize) {
  M1gFile f = RichModel();
  f.bLocatorsPresent = false;
  // Sheets and chains refer to locator sets, which this model no longer has, so their references
  // have to go as well.
  f.sheets[0].collisionSets.clear();
  f.chains[0].collisionSets.clear();
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_Locators.dwCount, 0u);
  // The cloth chunk after the skipped content was read.
  EXPECT_EQ(pData->m_Cloth.dwChainCount, 1u);
  pData->Release();
}

TEST_F(ModelDataTest, ALocatorRowOfLengthZeroStaysAsItIs) {
  M1gFile f = RichModel();
  S_MODEL_LOCATOR& loc = f.locators[0].records[0];
  // Clears row 1, the floats m[4] to m[7]. Scaling such a row by the inverse of its length would
  // divide by zero and leave NaN, which does not compare equal to 0.
  for (int c = 0; c < 4; ++c) loc.matrix.m[4 + c] = 0.0f;
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  const S_MATRIX44& m = pData->m_Locators[0].pRecords[0].matrix;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[4 + c], 0.0f);
  // The neighbouring row still gets its length, so only the zero row is passed over.
  EXPECT_NEAR(RowLength(m, 0), 2.0f, 1e-5f);
  pData->Release();
}

// Passed to LayerCallback as its argument: bRegister tells the callback what to do, the other
// fields record what it was given. The kind starts at 99, which no test expects, so a matching
// value can only come from a call.
struct LayerCallbackLog {
  CScene* pScene = nullptr;
  bool bRegister = false;
  int nCalls = 0;
  std::string name;
  uint32_t dwKind = 99;
};

// Called by the loader with the file's layer entry when the scene does not know the name.
// Registering the name before returning is what lets the load go on.
void LayerCallback(const void* pNameRecord, uint32_t dwKind, void* pArgument) {
  auto* pLog = static_cast<LayerCallbackLog*>(pArgument);
  const auto* pRecord = static_cast<const S_M1G_LAYER_ENTRY_HEAD*>(pNameRecord);
  ++pLog->nCalls;
  // The name field is not terminated when it is completely filled, so the length is capped at the
  // size of the array. A plain string copy would read on into the fields behind it.
  pLog->name.assign(pRecord->achName, strnlen(pRecord->achName, sizeof(pRecord->achName)));
  pLog->dwKind = dwKind;
  // The copy in the log is terminated, unlike the field in the record. Layer 9 is the number the
  // test later looks for in the loaded entry.
  if (pLog->bRegister) pLog->pScene->SetLayerName(9, pLog->name.c_str());
}

// The loads share one scene and one log, so their order matters: nCalls goes from 1 to 2 and then
// stays there, because the name is registered from the third load on.
TEST_F(ModelDataTest, AnUnknownLayerFailsUnlessTheCallbackRegistersIt) {
  M1gFile f = RichModel();
  f.meshGroups[1].b[0].name = "WATER_SURFACE_16";  // sixteen characters, no terminator
  const std::vector<uint8_t> abyFile = BuildM1g(f);

  // No callback.
  EXPECT_EQ(Load(abyFile), nullptr);
  ExpectHeapAtBaseline();

  // A callback that does not register the layer.
  LayerCallbackLog log;
  log.pScene = m_pScene;
  m_pScene->SetLayerCallback(LayerCallback, &log);
  // Loading with device buffers means that the refusal also has to give up what was created before
  // the unknown layer was met.
  EXPECT_EQ(Load(abyFile, true), nullptr);
  EXPECT_EQ(log.nCalls, 1);
  EXPECT_EQ(log.name, "WATER_SURFACE_16");
  EXPECT_EQ(log.dwKind, 1u);
  ExpectHeapAtBaseline();

  // A callback that registers it.
  log.bRegister = true;
  CModelData* pData = Load(abyFile, true);
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(log.nCalls, 2);
  EXPECT_EQ(pData->m_MeshGroups.ppKind1[0]->pEntries[1].nLayer, 9);
  pData->Release();
  // Known now: no further call.
  pData = Load(abyFile);
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(log.nCalls, 2);
  pData->Release();
}

TEST_F(ModelDataTest, EveryTruncatedPrefixFailsAndLeavesTheHeapAsItWas) {
  const std::vector<uint8_t> abyFile = BuildM1g(RichModel());
  const uint32_t dwLiveBefore = plat::GfxLiveObjectCount();
  for (bool bDevice : {false, true}) {
    // Runs through each length from the empty file to one byte short of the whole, so loading is
    // cut off at every possible read.
    for (size_t n = 0; n < abyFile.size(); ++n) {
      const std::vector<uint8_t> abyPrefix(abyFile.begin(), abyFile.begin() + static_cast<std::ptrdiff_t>(n));
      CModelData* pData = Load(abyPrefix, bDevice);
      EXPECT_EQ(pData, nullptr) << "prefix " << n << (bDevice ? " (device)" : " (heap)");
      // A model that loads against expectation is released, so the check below measures only what
      // the loader itself left behind.
      if (pData != nullptr) pData->Release();
      if (m_pScene->GetHeap()->GetUsedSize() != m_dwBaseUsed ||
          plat::GfxLiveObjectCount() != dwLiveBefore) {
        ADD_FAILURE() << "prefix " << n << " left memory or device objects behind";
        // Leaves only the inner loop: whatever was left behind would make each longer prefix fail
        // as well, while the other buffer mode is still tried.
        break;
      }
    }
  }
  ExpectHeapAtBaseline();
  // The whole file still loads.
  CModelData* pData = Load(abyFile, true);
  ASSERT_NE(pData, nullptr);
  pData->Release();
}

TEST_F(ModelDataTest, BadHeadersAreRefused) {
  struct Case {
    const char* pszName;
    size_t nOffset;
    uint32_t dwValue;
  };
  // Each case overwrites one 32-bit word of a good file. The first chunk starts at byte 24, so its
  // tag is at 24 and its size at 24 + 8 = 32. A version on either side of the accepted one is
  // refused.
  const Case aCases[] = {
      {"magic", 0, MakeModelTag("_M2G")},
      {"older version", 4, MakeModelTag("2200")},
      {"newer version", 4, MakeModelTag("2400")},
      {"header size below 24", 12, 20},
      {"first chunk not FM1G", 24, kModelTagGeometry},
      {"FM1G shorter than its counts", 32, 100},
  };
  const std::vector<uint8_t> abyGood = BuildM1g(RichModel());
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    std::vector<uint8_t> aby = abyGood;
    // Copied byte by byte because a position in a byte vector need not be aligned for a 32-bit
    // write.
    std::memcpy(&aby[c.nOffset], &c.dwValue, 4);
    EXPECT_EQ(Load(aby), nullptr);
    ExpectHeapAtBaseline();
  }
}

// Gives the offset of the first place where the four bytes occur, at any alignment. Adding 4 to i,
// instead of taking 4 from the size, keeps the unsigned arithmetic from wrapping when the data is
// shorter than a tag.
size_t FindTag(const std::vector<uint8_t>& aby, uint32_t dwTag) {
  for (size_t i = 0; i + 4 <= aby.size(); ++i) {
    if (std::memcmp(&aby[i], &dwTag, 4) == 0) return i;
  }
  // Records the failure without ending the test; the fatal googletest macros can only be used in
  // functions that return void.
  ADD_FAILURE() << "tag not found";
  return 0;
}

TEST_F(ModelDataTest, RecordsThatContradictThemselvesAreRefused) {
  const std::vector<uint8_t> abyGood = BuildM1g(RichModel());
  struct Case {
    const char* pszName;
    std::function<void(std::vector<uint8_t>&)> patch;
  };
  // Chunk heads are 12 bytes long with the size at offset 8, and that size includes the head.
  // Hence 11 is too small for any chunk, and 12 + 4 + 64 = 80 has room for the count and one bind
  // matrix where the file has three.
  const auto put = [](std::vector<uint8_t>& aby, size_t nAt, uint32_t dw) { std::memcpy(&aby[nAt], &dw, 4); };
  const Case aCases[] = {
      {"rest poses inside the bone map",
       [&](std::vector<uint8_t>& aby) { put(aby, FindTag(aby, kModelTagSkeleton) + 12, 30); }},
      {"parameter item shorter than its name",
       [&](std::vector<uint8_t>& aby) {
         // The first four letters of "g_Tint" serve as the search key. The item's size field lies
         // 16 bytes before the name, so a size of 10 ends the item before its name begins.
         const uint32_t dwName = MakeModelTag("g_Ti");
         put(aby, FindTag(aby, dwName) - 16, 10);
       }},
      {"chunk size below its head",
       [&](std::vector<uint8_t>& aby) { put(aby, FindTag(aby, kModelTagBindMatrices) + 8, 11); }},
      {"chunk smaller than its content",
       [&](std::vector<uint8_t>& aby) { put(aby, FindTag(aby, kModelTagBindMatrices) + 8, 12 + 4 + 64); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    std::vector<uint8_t> aby = abyGood;
    c.patch(aby);
    for (bool bDevice : {false, true}) {
      EXPECT_EQ(Load(aby, bDevice), nullptr);
      ExpectHeapAtBaseline();
    }
  }
}

// A short file must not get the memory its buffer heads claim: a vertex or index
// buffer is made only once its chunk and the file are seen to hold its bytes.
TEST_F(ModelDataTest, BuffersAreMadeOnlyWhenTheFileHoldsTheirBytes) {
  // With a stride of 16 these 64 bytes are four vertices, so a count of 5 already asks for 80
  // bytes.
  const std::vector<uint8_t> abyVertices = TestBytes(64, 0x31);
  M1gFile vertexFile;
  vertexFile.vertexBuffers.push_back({16, 0, abyVertices});
  M1gFile indexFile;
  indexFile.indexBuffers.push_back({16, 0, {0x1357, 0x2468, 0x0ACE, 0x1BDF}});
  // The four 16-bit indices above as they lie in the file, low byte first. The search below needs
  // this byte form.
  const uint8_t abyIndices[] = {0x57, 0x13, 0x68, 0x24, 0xCE, 0x0A, 0xDF, 0x1B};

  struct Case {
    const char* pszName;
    const M1gFile* pFile;
    std::vector<uint8_t> abyData;  // the buffer's bytes, which follow its head
    uint32_t dwCountBack;          // the count field lies this far before them
    uint32_t dwCount;
    bool bHugeChunk;  // the chunk claims 4 GiB, so only the file's size bounds the buffer
  };
  // The large counts stay just under 2 GiB: 0x07FFFFFF vertices of 16 bytes are 2,147,483,632
  // bytes, and 0x3FFFFFFF indices of 2 bytes are 2,147,483,646. Neither product wraps in 32 bits,
  // so only a comparison with the bytes at hand can refuse them.
  const Case aCases[] = {
      {"vertices one past the chunk", &vertexFile, abyVertices, 8, 5, false},
      {"2 GiB of vertices", &vertexFile, abyVertices, 8, 0x07FFFFFF, false},
      {"2 GiB of vertices in a 4 GiB chunk", &vertexFile, abyVertices, 8, 0x07FFFFFF, true},
      {"vertices one past the file", &vertexFile, abyVertices, 8, 5, true},
      {"indices one past the chunk", &indexFile, {std::begin(abyIndices), std::end(abyIndices)}, 12, 6, false},
      {"2 GiB of indices in a 4 GiB chunk", &indexFile, {std::begin(abyIndices), std::end(abyIndices)}, 12,
       0x3FFFFFFF, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    std::vector<uint8_t> aby = BuildM1g(*c.pFile);
    // Finds the buffer by its contents; the count field then lies a fixed distance before it, 8
    // bytes for vertices and 12 for indices.
    const auto at = std::search(aby.begin(), aby.end(), c.abyData.begin(), c.abyData.end());
    ASSERT_NE(at, aby.end());
    const size_t nCount = static_cast<size_t>(at - aby.begin()) - c.dwCountBack;
    // Loads the unpatched file first in both modes, so that a refusal further down can only come
    // from the changed count or chunk size.
    for (bool bDevice : {false, true}) {
      CModelData* pData = Load(aby, bDevice);
      ASSERT_NE(pData, nullptr) << "the file as built loads";
      pData->Release();
    }
    std::memcpy(&aby[nCount], &c.dwCount, 4);
    if (c.bHugeChunk) {
      // With nearly 4 GiB claimed, the chunk no longer limits its contents and the end of the file
      // is the only bound left.
      const uint32_t dwSize = 0xFFFFFFF0u;
      std::memcpy(&aby[FindTag(aby, kModelTagGeometry) + 8], &dwSize, 4);
    }
    for (bool bDevice : {false, true}) {
      // Clears the log so that the calls examined below come from this load alone.
      Log().Clear();
      CModelData* pData = Load(aby, bDevice);
      EXPECT_EQ(pData, nullptr);
      if (pData != nullptr) pData->Release();
      ExpectHeapAtBaseline();
      // A null result is not enough: a buffer created and then dropped would also leave the heap
      // and the result as expected. The log shows whether one was requested, with the resource
      // type in a[0] and the size in a[1].
      for (const plat::GfxLogRecord& r : Calls(plat::GfxCall::CreateResource)) {
        EXPECT_NE(r.a[0], plat::D3DRTYPE_VERTEXBUFFER) << "a vertex buffer of " << r.a[1] << " bytes was asked for";
        EXPECT_NE(r.a[0], plat::D3DRTYPE_INDEXBUFFER) << "an index buffer of " << r.a[1] << " bytes was asked for";
      }
    }
  }
}

TEST_F(ModelDataTest, BlockSizeFollowsTheCountsAndRefusesOverflow) {
  const M1gFile f = RichModel();
  const auto counts = tools::ComputeM1gCounts(f);
  uint32_t adw[kModelCountTotal];
  std::copy(counts.begin(), counts.end(), adw);
  // The size worked out from the counts alone has to equal the block size of the model loaded from
  // the same contents.
  const uint64_t nSize = ComputeModelDataBlockSize(adw);
  ASSERT_GT(nSize, sizeof(CModelData));
  EXPECT_EQ(nSize % 16, 0u);
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->GetBlockSize(), nSize);
  pData->Release();

  // Each count adds room in proportion.
  for (uint32_t i = 0; i < kModelCountTotal; ++i) {
    uint32_t adwMore[kModelCountTotal];
    std::copy(adw, adw + kModelCountTotal, adwMore);
    // Even at one byte per item, 1000 more items cannot disappear in the rounding to a multiple of
    // 16.
    adwMore[i] += 1000;
    EXPECT_GT(ComputeModelDataBlockSize(adwMore), nSize) << "count " << i;
  }
  // Sizes beyond what a heap can hold, including the product of two counts.
  uint32_t adwHuge[kModelCountTotal] = {};
  // 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32 bits and make the table look empty. A
  // result of 0 is how the function reports a size it refuses.
  adwHuge[kCountSkeletons] = 0x10000;
  adwHuge[kCountMaxNodes] = 0x10000;
  EXPECT_EQ(ComputeModelDataBlockSize(adwHuge), 0u);
  // A product whose 48-fold would wrap 64 bits.
  adwHuge[kCountSkeletons] = 0xFFFFFFFFu;
  adwHuge[kCountMaxNodes] = 0x0AAAAAABu;
  EXPECT_EQ(ComputeModelDataBlockSize(adwHuge), 0u);
  uint32_t adwAll[kModelCountTotal];
  std::fill(adwAll, adwAll + kModelCountTotal, 0xFFFFFFFFu);
  EXPECT_EQ(ComputeModelDataBlockSize(adwAll), 0u);

  M1gFile huge = RichModel();
  // Each mask bit makes the builder write the given count in place of the real one, so here the
  // file itself carries the huge value.
  huge.dwCountOverrideMask = 1u << kCountMaterials;
  huge.adwCountOverride[kCountMaterials] = 0xFFFFFFFFu;
  ExpectRefused(huge);
}

TEST_F(ModelDataTest, CountsTooSmallForTheContentAreRefused) {
  const M1gFile rich = RichModel();
  {
    SCOPED_TRACE("all counts zero");
    M1gFile f = rich;
    // Selects the override for each count while the override values are left at zero.
    f.dwCountOverrideMask = 0xFFFFFFFFu;
    ExpectRefused(f);
  }
  // Tables whose entries outweigh the slack of the formula.
  struct Case {
    uint32_t dwCount;
    std::function<void(M1gFile&)> grow;
  };
  // The tables grow far beyond the old counts; the 8 x 8 grid, for example, has 64 particles where
  // the sheet it replaces has 9.
  const Case aCases[] = {
      {kCountMaterials, [](M1gFile& f) { f.materials.resize(40); }},
      {kCountBindMatrices, [](M1gFile& f) { f.bindMatrices.resize(40); }},
      {kCountDrawCalls, [](M1gFile& f) { f.drawRecords[0].calls.resize(60, f.drawRecords[0].calls[0]); }},
      {kCountSheetParticles, [](M1gFile& f) { f.sheets[0] = tools::MakeM1gSheetGrid(8, 8, 1.0f, 1, 0); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.dwCount);
    M1gFile f = rich;
    // The count is taken before the table grows and then written to the file, so the file holds
    // more items than it announces room for.
    const uint32_t dwBefore = tools::ComputeM1gCounts(f)[c.dwCount];
    c.grow(f);
    f.dwCountOverrideMask = 1u << c.dwCount;
    f.adwCountOverride[c.dwCount] = dwBefore;
    ExpectRefused(f);
  }
}

TEST_F(ModelDataTest, LimitsAndIndicesOutOfRangeAreRefused) {
  struct Case {
    const char* pszName;
    std::function<void(M1gFile&)> edit;
  };
  // Most index cases use the first value past a table, such as 2 with two vertex buffers, 3 with
  // three palettes and 4 with four draw records, so a check that is off by one would let them
  // through.
  const Case aCases[] = {
      {"nine textures in a set", [](M1gFile& f) { f.textureSets[0].items.resize(9); }},
      {"seventeen declaration elements",
       [](M1gFile& f) { f.declarations[0].elements.resize(17, f.declarations[0].elements[0]); }},
      {"seventeen declaration buffers", [](M1gFile& f) { f.declarations[0].buffers.resize(17, 0); }},
      {"declaration buffer index", [](M1gFile& f) { f.declarations[0].buffers[1] = 2; }},
      {"nine skeletons", [](M1gFile& f) { f.skeletons.resize(9, f.skeletons[0]); }},
      {"palette of 49 items", [](M1gFile& f) { f.palettes[1].resize(49, f.palettes[1][0]); }},
      {"palette bind index", [](M1gFile& f) { f.palettes[1][0].nBind = 3; }},
      {"palette matrix node", [](M1gFile& f) { f.palettes[1][0].nMatrix = 4; }},
      {"palette matrix node equal to the bone node", [](M1gFile& f) { f.palettes[1][0] = {0, 4, 4}; }},
      {"draw record declaration", [](M1gFile& f) { f.drawRecords[2].rec.dwDeclaration = 1; }},
      {"draw record index buffer", [](M1gFile& f) { f.drawRecords[2].rec.dwIndexBuffer = 2; }},
      {"draw record palette", [](M1gFile& f) { f.drawRecords[2].rec.dwPalette = 3; }},
      {"draw record own material", [](M1gFile& f) { f.drawRecords[2].rec.dwMaterial = 2; }},
      {"draw record texture set", [](M1gFile& f) { f.drawRecords[2].rec.dwTextureSet = 1; }},
      {"draw record parameter list", [](M1gFile& f) { f.drawRecords[2].rec.dwParamList = 1; }},
      {"draw call past the indices", [](M1gFile& f) { f.drawRecords[0].calls[0].dwStartIndex = 1; }},
      {"draw call index count wraps",
       [](M1gFile& f) {
         // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which would pass a plain check of the sum against
         // the index count.
         f.drawRecords[0].calls[0].dwStartIndex = 0xFFFFFFFFu;
         f.drawRecords[0].calls[0].dwIndexCount = 2;
       }},
      {"draw call past the vertices", [](M1gFile& f) { f.drawRecords[0].calls[0].dwMinIndex = 2; }},
      {"layer entry draw record", [](M1gFile& f) { f.meshGroups[0].a[0].drawRecords[0] = 4; }},
      {"mesh group skeleton", [](M1gFile& f) { f.meshGroups[1].dwSkeleton = 1; }},
      {"mesh group kind 2", [](M1gFile& f) { f.meshGroups[1].dwKind = 2; }},
      {"kinds interleaved",
       [](M1gFile& f) {
         // The kinds now run 0, 1, 0, 1. Their numbers are equal, so only the order breaks the
         // rule that the kind-0 groups come first.
         f.meshGroups.push_back(f.meshGroups[0]);
         f.meshGroups.push_back(f.meshGroups[1]);
       }},
      {"more kind-1 than kind-0 groups", [](M1gFile& f) { f.meshGroups.push_back(f.meshGroups[1]); }},
      {"kind-1 group with more entries", [](M1gFile& f) { f.meshGroups[1].b.push_back(f.meshGroups[1].b[0]); }},
      {"cloth part with no such sheet", [](M1gFile& f) { f.meshGroups[0].b[0].dwSheet = 1; }},
      {"index bits 24", [](M1gFile& f) { f.indexBuffers[1].dwBits = 24; }},
      {"bone map past the nodes", [](M1gFile& f) { f.skeletons[0].boneMap[2] = 4; }},
      {"parent after its child", [](M1gFile& f) { f.skeletons[0].restPoses[1].nParent = 2; }},
      {"parent is itself", [](M1gFile& f) { f.skeletons[0].restPoses[2].nParent = 2; }},
      {"second root", [](M1gFile& f) { f.skeletons[0].restPoses[3].nParent = -1; }},
      {"parts larger than the skeleton", [](M1gFile& f) { f.skeletons[0].partSizes = {0, 4}; }},
      {"second geometry chunk with materials again",
       [](M1gFile& f) {
         // Builds a geometry body by hand: 36 bytes whose byte 32 holds the number of sections,
         // then the four words of that one section. As a leading chunk it is read first, so the
         // model's own geometry chunk becomes the second.
         std::vector<uint8_t> body(36, 0);
         body[32] = 1;  // one section
         for (uint32_t dw : {1u, 16u, 0u, 0u}) {
           const auto* p = reinterpret_cast<const uint8_t*>(&dw);
           body.insert(body.end(), p, p + 4);
         }
         f.leadingChunks.push_back({kModelTagGeometry, MakeModelTag("2400"), body});
       }},
      {"second bind-matrix chunk", [](M1gFile& f) { f.extraChunks.push_back({kModelTagBindMatrices, 0, {0, 0, 0, 0}}); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    M1gFile f = RichModel();
    c.edit(f);
    ExpectRefused(f);
  }
}

TEST_F(ModelDataTest, OptionalIndicesAndSkeletonPartsLoad) {
  M1gFile f = RichModel();
  // A record without palette, texture set or parameter list, with a parent material.
  S_M1G_DRAW_RECORD& rec = f.drawRecords[2].rec;
  rec.dwPalette = kModelNoIndex;
  rec.dwTextureSet = kModelNoIndex;
  rec.dwParamList = kModelNoIndex;
  // Clearing the flags also clears kDrawFlagOwnMaterial, so the material index refers to the
  // parent. That is why 77 loads although this model has only two materials.
  rec.dwFlags = 0;
  rec.dwMaterial = 77;
  // Six nodes: part 0 has four animated nodes, part 1 a root and one node; the root
  // of part 1 names a node of the parent instance.
  tools::M1gSkeleton& sk = f.skeletons[0];
  // A part's size leaves out its root: (3 + 1) + (1 + 1) = 6 nodes, the four there were and the
  // two added below.
  sk.partSizes = {3, 1};
  // This is node 4, the root of part 1. Its parent 7 lies beyond the six nodes, which is allowed
  // because it counts in the parent instance; the next node names 4 as its parent within this
  // skeleton.
  sk.restPoses.push_back(tools::M1gRestPose(7, 0, 0, 0));
  sk.restPoses.push_back(tools::M1gRestPose(4, 0, 1, 0));
  // An item that is a node's matrix alone uses no bind matrix, whatever its bind index;
  // the bone node of an item with a bind matrix is not a matrix index.
  f.palettes[0][1] = {99, 5, 5};
  // Bone node 70 is out of range but unused as an index; matrix node 1 and bind 0 are the values
  // that must be valid.
  f.palettes[0][0] = {0, 70, 1};
  CModelData* pData = Load(BuildM1g(f));
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_aSkeletons[0].wNodeCount, 6u);
  EXPECT_EQ(pData->m_aSkeletons[0].wAnimatedCount, 4u);
  EXPECT_EQ(pData->m_aSkeletons[0].pwPartSizes[1], 1u);
  // Palette 1 no longer counts: entry 0 holds palette 0 only.
  const S_MODEL_MESH_GROUP& g0 = *pData->GetGroup(0);
  EXPECT_EQ(g0.pEntries[1].dwBasePalette, 2u);
  // Entry 1 adds the three items of palette 2 to the two of palette 0: 2 + 3 = 5.
  EXPECT_EQ(g0.dwPaletteTotal, 5u);
  pData->Release();
}

}  // namespace
}  // namespace zeb2
