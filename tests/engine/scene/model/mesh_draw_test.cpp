// Drawing layer entries of a model object with a shader on the headless device: the
// skinning variant and palette uploads, material and texture inputs, the record's
// parameters, the geometry and the per-instance streams.
#include "engine/scene/model/mesh_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/support/shader_assembler.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2 {
namespace {

using namespace model_object_test;
using plat::GfxCall;
using plat::GfxLogRecord;

constexpr uint32_t kTintIndex = 0;
const S_SHADER_PARAM_ENTRY kOwnEntries[] = {{"g_Tint", kShaderParamVertex, kShaderParamFloat4, 0}};
const S_SHADER_PARAM_DESC kOwnDesc = {nullptr, 0, 1, kOwnEntries};

// Records the skinning requests it is asked to match and the parameter hook's calls.
class CRecordingShader : public CStandardShader {
 public:
  struct Hook {
    uintptr_t a, b, c;
  };
  static const S_SHADER_PARAM_DESC* GetOwnParamDesc() { return &kOwnDesc; }
  bool MatchKey2(const S_SHADER_KEY2_REQUEST& request) override {
    m_key2.push_back(request);
    return CStandardShader::MatchKey2(request);
  }
  bool HandleRequest(uintptr_t a, uintptr_t b, uintptr_t c) override {
    m_hooks.push_back({a, b, c});
    return true;
  }
  std::vector<S_SHADER_KEY2_REQUEST> m_key2;
  std::vector<Hook> m_hooks;
};

class MeshDrawTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, 1u << 20, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_pScene->SetLayerName(0, "STD");
    for (uint32_t i = 0; i < kSkinnedNodes; ++i) m_aNodes[i] = Translation(static_cast<float>(i), 10.0f * i, 0);
  }
  void TearDown() override {
    if (m_bInScene) m_pDevice->EndScene();
    m_Object.ReleaseResources();
    m_Parent.ReleaseResources();
    if (m_pShader != nullptr) CDX9System::ReleaseResource(m_pShader);
    if (m_pScene != nullptr) {
      EXPECT_EQ(m_pScene->Release(), 0);
    }
    DeviceTest::TearDown();
  }

  // Loads the model with device buffers and shows group dwGroup of it.
  void UseModel(const tools::M1gFile& file, uint32_t dwGroup = 0) {
    CModelData* pData = LoadModel(m_pScene, file, true);
    ASSERT_NE(pData, nullptr);
    m_Object.SetResources(pData, nullptr, nullptr, nullptr);
    pData->Release();
    m_Object.dwGroup = dwGroup;
    m_Object.pNodeMatrices = m_aNodes.data();
    m_State.pMatrices = m_aNodes.data();
  }

  // A vertex program reading the palette (c0, twelve rows) and g_Tint (c20); skinning
  // variants without a palette and with up to 16 matrices; two material variants.
  void MakeShader() {
    tools::SLhszLibrary lib;
    lib.aVertexPrograms.push_back(plat_test::AssembleProgram(
        "vs_2_0\ndcl_position v0\nmov oPos, v0\n",
        {plat_test::FloatVector("mL2W", 0, 12), plat_test::FloatVector("g_Tint", 20)}));
    lib.aPixelPrograms.push_back(
        plat_test::AssembleProgram("ps_2_0\nmov oC0, c0\n", {plat_test::FloatVector("cDiff", 0)}));
    lib.aPasses.push_back({});
    lib.aKey2 = {S_SHADER_KEY2_RECORD{1, 0, 0, 0}, S_SHADER_KEY2_RECORD{1, 0, 16, 0}};
    lib.aKey3 = {S_SHADER_KEY3_RECORD{0xF, 0x1111}, S_SHADER_KEY3_RECORD{0xF, 0x2222}};
    m_abyLibrary = tools::BuildLhszLibrary(lib);
    CByteArrayInputStream stream;
    stream.Open(m_abyLibrary.data(), 0, static_cast<uint32_t>(m_abyLibrary.size()));
    m_pShader = CreateShader<CRecordingShader>(m_pDevice, &stream);
    ASSERT_NE(m_pShader, nullptr);
    ASSERT_TRUE(m_pShader->Begin());
    ASSERT_TRUE(m_pShader->SetPass(0));
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    m_bInScene = true;
    Log().Clear();
  }

  void Draw(uint32_t dwEntry, const S_SG_PRIMSET_DRAW_STATE* pState = nullptr) {
    const S_MODEL_MESH_GROUP* pGroup = m_Object.GetGroup();
    ASSERT_NE(pGroup, nullptr);
    S_SG_PRIMSET set = {&pGroup->pEntries[dwEntry], pState != nullptr ? pState : &m_State, &m_Cache};
    m_Object.DrawMeshes(&set, m_pDevice, m_pShader);
  }

  // Uploads of the palette rows (vertex constants from register 0).
  std::vector<GfxLogRecord> PaletteUploads() const {
    std::vector<GfxLogRecord> out;
    for (const GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF))
      if (r.a[0] == 0) out.push_back(r);
    return out;
  }

  CScene* m_pScene = nullptr;
  bool m_bInScene = false;
  std::vector<uint8_t> m_abyLibrary;
  CRecordingShader* m_pShader = nullptr;
  std::array<S_MATRIX44, kSkinnedNodes> m_aNodes{};
  CModelObject m_Object;
  CModelObject m_Parent;
  S_SG_PRIMSET_DRAW_STATE m_State{};
  S_MESH_DRAW_CACHE m_Cache;
};

// The translations (fourth float of each row) of the palette matrices in an upload.
std::vector<float> UploadedTranslations(const GfxLogRecord& r) {
  std::vector<float> out;
  for (size_t k = 3; k < r.f.size(); k += 4) out.push_back(r.f[k]);
  return out;
}

TEST_F(MeshDrawTest, RecordsSharingAPaletteUploadItOnce) {
  UseModel(SkinnedModelFile());
  MakeShader();
  Draw(0);  // R0 P0, R1 P0, R2 P1
  const std::vector<GfxLogRecord> uploads = PaletteUploads();
  ASSERT_EQ(uploads.size(), 2u);
  // P0: node 1 (1,10,0) alone, then bind 1 (scale 2) and node 2 (2,20,0).
  EXPECT_EQ(UploadedTranslations(uploads[0]), (std::vector<float>{1, 10, 0, 2, 20, 0}));
  EXPECT_FLOAT_EQ(uploads[0].f[12], 2.0f);
  // P1: bind 2 (5,0,0) and node 3 (3,30,0).
  EXPECT_EQ(UploadedTranslations(uploads[1]), (std::vector<float>{8, 30, 0}));
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 3u);

  // The same palette for another instance record is sent again.
  Log().Clear();
  S_SG_PRIMSET_DRAW_STATE other = m_State;
  Draw(0, &other);
  EXPECT_EQ(PaletteUploads().size(), 2u);
}

TEST_F(MeshDrawTest, ARecordWithoutPaletteAsksForTheUnskinnedVariant) {
  UseModel(SkinnedModelFile());
  MakeShader();
  Draw(0);
  ASSERT_FALSE(m_pShader->m_key2.empty());
  EXPECT_EQ(m_pShader->m_key2.back().dwMatrices, 2u);
  EXPECT_EQ(m_pShader->GetKeyIndex(2), 1u);
  m_pShader->m_key2.clear();
  Log().Clear();
  Draw(1);  // R3 (P1, drawn without palette), R2 (P1)
  ASSERT_EQ(m_pShader->m_key2.size(), 2u);
  EXPECT_EQ(m_pShader->m_key2[0].dwMatrices, 0u);
  EXPECT_EQ(m_pShader->m_key2[0].dwWeights, 1u);
  EXPECT_EQ(m_pShader->m_key2[1].dwMatrices, 1u);
  // R2's palette is still the one bound by the previous entry: nothing is sent.
  EXPECT_TRUE(PaletteUploads().empty());
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 2u);
}

TEST_F(MeshDrawTest, APaletteOutputIsBoundInsteadOfBuilt) {
  UseModel(SkinnedModelFile());
  std::vector<float> output(12 * 4);
  m_Object.ComputeNodeMatrices(output.data());
  m_State.pOutput = output.data();
  // The node matrices now differ from what the output was computed from: only the
  // output is read.
  for (S_MATRIX44& m : m_aNodes) m = Scaling(9);
  MakeShader();
  Draw(0);
  const std::vector<GfxLogRecord> uploads = PaletteUploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].f, std::vector<float>(output.begin(), output.begin() + 24));
  EXPECT_EQ(uploads[1].f, std::vector<float>(output.begin() + 24, output.begin() + 36));
  // Entry B starts at its own base; its first palette (P1, at output matrix 3) equals
  // the one bound, so nothing more is sent.
  Log().Clear();
  Draw(1);
  EXPECT_TRUE(PaletteUploads().empty());
  // After the cache is cleared entry B binds its own rows.
  m_Cache.Reset();
  Log().Clear();
  Draw(1);
  const std::vector<GfxLogRecord> again = PaletteUploads();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].f, std::vector<float>(output.begin() + 36, output.begin() + 48));
}

TEST_F(MeshDrawTest, MaterialsComeFromThisModelOrTheParents) {
  UseModel(SkinnedModelFile(), 1);  // R4 (own material 0), R5 (the parent's material 1)
  CModelData* pParentData = LoadModel(m_pScene, SkinnedModelFile(), true);
  ASSERT_NE(pParentData, nullptr);
  m_Parent.SetResources(pParentData, nullptr, nullptr, nullptr);
  pParentData->Release();
  std::array<S_MATRIX44, kSkinnedNodes> parentNodes;
  parentNodes.fill(kIdentity);
  m_Parent.pNodeMatrices = parentNodes.data();
  MakeShader();
  CShaderStateManager* pManager = m_pShader->GetStateManager();
  Draw(0);  // no parent: R5 binds no material
  EXPECT_EQ(pManager->GetMaterialWord(), 0x1111u);
  m_Object.pParent = &m_Parent;
  m_Cache.Reset();
  Draw(0);
  EXPECT_EQ(pManager->GetMaterialWord(), 0x2222u);
  EXPECT_EQ(m_pShader->GetKeyIndex(3), 1u);
}

TEST_F(MeshDrawTest, TextureSetsGoToTheShaderWithTheObjectsTexturesAndBase) {
  UseModel(SkinnedModelFile());
  CDX9TexContext* pTextures = m_pDevice->CreateTexContext(4, 4, 0);
  ASSERT_NE(pTextures, nullptr);
  m_Object.SetSecondResource(pTextures);
  CDX9System::ReleaseResource(pTextures);
  m_Object.dwTextureBase = 2;
  MakeShader();
  Draw(0);
  EXPECT_EQ(m_pShader->GetBoundTextures(), pTextures);
  EXPECT_EQ(m_pShader->GetInputDesc().wItemCount, 1u);
  EXPECT_EQ(m_pShader->GetInputDesc().aItems[0].wTexture, 2u);
  EXPECT_EQ(m_Cache.dwLastTextureBase, 2u);
  m_pShader->End();  // lets the shader's reference to the textures go
}

TEST_F(MeshDrawTest, ParameterItemsSetTheShadersParametersOrCallItsHook) {
  tools::M1gFile file = SkinnedModelFile();
  auto item = [](uint16_t wKind, uint16_t wHint, const std::string& name, std::vector<uint8_t> value) {
    tools::M1gParamItem i;
    i.wKind = wKind;
    i.wP0 = wHint;
    i.name = name;
    i.value = std::move(value);
    return i;
  };
  std::vector<uint8_t> tint(16);
  const float afTint[4] = {1, 2, 3, 4};
  std::memcpy(tint.data(), afTint, 16);
  file.paramLists.push_back({item(0, 0xFFFF, "g_Missing", tint), item(0, 0x0100, "g_Tint", tint),
                             item(1, 7, "hook", {9, 8, 7}), item(5, 0, "other", {1})});
  file.drawRecords[0].rec.dwParamList = 0;
  UseModel(file);
  MakeShader();
  Draw(0);
  const S_SHADER_PARAM* pTint = m_pShader->GetParamBlock()->GetParam(kTintIndex);
  ASSERT_NE(pTint, nullptr);
  EXPECT_EQ(std::vector<float>(pTint->value.af, pTint->value.af + 4), (std::vector<float>{1, 2, 3, 4}));
  ASSERT_EQ(m_pShader->m_hooks.size(), 1u);
  EXPECT_EQ(m_pShader->m_hooks[0].a, 7u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(m_pShader->m_hooks[0].b), "\x09\x08\x07", 3), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(m_pShader->m_hooks[0].c), "hook");
  // The tint reached the program; every record was drawn.
  bool bSent = false;
  for (const GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF))
    bSent |= r.a[0] == 20 && r.f.size() >= 4 && r.f[0] == 1 && r.f[3] == 4;
  EXPECT_TRUE(bSent);
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 3u);
}

TEST_F(MeshDrawTest, GeometryIsBoundAndEveryCallDrawn) {
  tools::M1gFile file = SkinnedModelFile();
  file.drawRecords[2].calls.push_back(S_M1G_DRAW_CALL{3, 0, 4, 0, 3});
  UseModel(file);
  MakeShader();
  Draw(0);
  const std::vector<GfxLogRecord> draws = Calls(GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[3].a[3], 4u);  // vertex count of the record's second call
  for (const GfxLogRecord& r : draws) EXPECT_EQ(r.hr, plat::D3D_OK);
  const std::vector<GfxLogRecord> streams = Calls(GfxCall::SetStreamSource);
  ASSERT_FALSE(streams.empty());
  EXPECT_EQ(streams[0].a[0], 0u);
  EXPECT_EQ(streams[0].a[2], 16u);
  EXPECT_FALSE(Calls(GfxCall::SetIndices).empty());
  EXPECT_FALSE(Calls(GfxCall::SetVertexDeclaration).empty());
}

TEST_F(MeshDrawTest, ModelsKeptAsHeapDataDrawNothing) {
  CModelData* pData = LoadModel(m_pScene, SkinnedModelFile(), false);
  ASSERT_NE(pData, nullptr);
  m_Object.SetResources(pData, nullptr, nullptr, nullptr);
  pData->Release();
  m_Object.pNodeMatrices = m_aNodes.data();
  MakeShader();
  Draw(0);
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 0u);
  EXPECT_EQ(PaletteUploads().size(), 2u);
}

TEST_F(MeshDrawTest, ExtraStreamsAreBoundAtTheInstanceOffsetAndDrawnInstanced) {
  UseModel(SkinnedModelFile());
  CModelExtraStreams* pStreams = CModelExtraStreams::Create(m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pStreams, nullptr);
  CDX9VertexStream* pA = m_pDevice->CreateVertexStream(256, 0, nullptr);
  CDX9VertexStream* pB = m_pDevice->CreateVertexStream(256, 0, nullptr);
  ASSERT_TRUE(pA != nullptr && pB != nullptr);
  pStreams->dwCount = 1;
  pStreams->adwStreamNumbers[0] = 1;
  pStreams->SetBuffer(0, 0, pA, 8);
  pStreams->SetBuffer(1, 0, pB, 32);
  pStreams->bySet = 1;
  CDX9System::ReleaseResource(pA);
  CDX9System::ReleaseResource(pB);
  m_Object.SetResources(m_Object.pModelData, nullptr, nullptr, pStreams);
  CDX9System::ReleaseResource(pStreams);
  m_State.wFlags = S_SG_PRIMSET_DRAW_STATE::kFlagExtraStreams;
  m_State.wInstanceStart = 3;
  m_State.wInstanceCount = 2;
  MakeShader();
  Draw(0);
  bool bBound = false;
  for (const GfxLogRecord& r : Calls(GfxCall::SetStreamSource)) {
    if (r.a[0] == 1) {
      EXPECT_EQ(r.a[1], 96u);  // 3 x stride 32
      EXPECT_EQ(r.a[2], 32u);
      bBound = true;
    }
  }
  EXPECT_TRUE(bBound);
  EXPECT_FALSE(Calls(GfxCall::SetStreamSourceFreq).empty());
  EXPECT_EQ(m_pDevice->GetDrawCount(), 3u);
}

TEST_F(MeshDrawTest, ClothEntriesHandTheSheetsPassWordToTheSkinningRequest) {
  tools::M1gFile file = SkinnedModelFile();
  file.sheets.push_back(tools::MakeM1gSheetGrid(3, 3, 5.0f, 1, 0));
  file.meshGroups[1].b.push_back(tools::M1gLayerEntry{"STD", kClothPartKindSheet, 0, {0}});
  UseModel(file, 1);
  MakeShader();
  const S_MODEL_MESH_GROUP* pGroup = m_Object.GetGroup();
  ASSERT_NE(pGroup, nullptr);
  S_SG_PRIMSET set = {&pGroup->pEntries[1], &m_State, &m_Cache};
  m_Object.DrawMeshesWithPass(&set, m_pDevice, m_pShader);
  ASSERT_FALSE(m_pShader->m_key2.empty());
  EXPECT_EQ(m_pShader->m_key2.back().dwExtra, 9u);  // the sheet's particles
}

TEST(MeshDrawParameterTest, ArrayItemsFillTheirElementRangeFromUnalignedValues) {
  const S_SHADER_PARAM_ENTRY entries[] = {{"g_Array", kShaderParamVertex, kShaderParamFloat4, 4},
                                          {"g_Count", kShaderParamVertex, kShaderParamInt, 0}};
  const S_SHADER_PARAM_DESC desc = {nullptr, 0, 2, entries};
  std::vector<uint64_t> memory((CShaderParamBlock::GetSize(&desc) + 7) / 8);
  CShaderParamBlock* pBlock = CShaderParamBlock::Construct(memory.data(), &desc);
  ASSERT_NE(pBlock, nullptr);
  std::array<float, 16> storage{};
  ASSERT_TRUE(pBlock->BindArray(0, storage.data(), sizeof(storage)));

  // Three float4 values one byte into a buffer; the item asks for five from element 1.
  std::vector<uint8_t> bytes(1 + 48);
  for (uint32_t k = 0; k < 12; ++k) {
    const float f = static_cast<float>(k + 1);
    std::memcpy(bytes.data() + 1 + 4 * k, &f, 4);
  }
  S_MODEL_PARAM_ITEM item{};
  item.head.wP1 = 1;
  item.head.wP2 = 5;
  item.pValue = bytes.data() + 1;
  item.dwValueSize = 48;
  SetShaderParameterFromItem(pBlock, 0, item);
  const std::array<float, 16> expected = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(storage, expected);
  EXPECT_NE(pBlock->GetDirtyMask() & 1u, 0u);

  // A single int; a value shorter than one element sets nothing.
  const int32_t n = 42;
  std::memcpy(bytes.data() + 1, &n, 4);
  item.dwValueSize = 4;
  SetShaderParameterFromItem(pBlock, 1, item);
  EXPECT_EQ(pBlock->GetParam(1)->value.an[0], 42);
  item.dwValueSize = 2;
  std::memcpy(bytes.data() + 1, &expected[5], 4);
  SetShaderParameterFromItem(pBlock, 1, item);
  EXPECT_EQ(pBlock->GetParam(1)->value.an[0], 42);
}

}  // namespace
}  // namespace zeb2
