// What the scene-coordinator tests draw with: a scene whose layers 0 to 7 are named
// "K0" to "K7" (and layer 8 "STD"), the shader state manager, a light environment, shaders of one or more
// passes (each pass with its own pixel program, so the device log shows which pass
// drew), models whose layer entries name those layers, and an allocator of exact heap
// blocks so that AddressSanitizer sees any write past a coordinator's buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/model/scene_coordinator.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/shader_assembler.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2::coordinator_test {

constexpr uint32_t kLayers = 8;

// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "text" + std::string.
inline std::string NumberedText(const char* pszText, uint32_t dwNumber) {
  std::string s = pszText;
  s += std::to_string(dwNumber);
  return s;
}

inline std::string LayerName(uint32_t dwLayer) { return NumberedText("K", dwLayer); }

// Every block its own heap allocation of the exact size; counts the live ones and can
// be told to refuse.
class CExactAllocator final : public IMemoryAllocator {
 public:
  ~CExactAllocator() override {
    for (void* p : m_Live) std::free(p);
  }
  uint32_t GetLargestFreeSize() override { return 0x7FFFFFFFu; }
  uint32_t GetUsedSize() override { return 0; }
  uint32_t GetCapacity() override { return 0x7FFFFFFFu; }
  void* AllocAligned(size_t nSize, size_t nAlignment) override {
    if (m_bFail || nSize == 0) return nullptr;
    const size_t nAlign = nAlignment < 16 ? 16 : nAlignment;
    // aligned_alloc wants a multiple of the alignment; the slack stays unpoisoned, so
    // sizes used by the tests are multiples of 16.
    void* p = std::aligned_alloc(nAlign, (nSize + nAlign - 1) / nAlign * nAlign);
    if (p != nullptr) m_Live.insert(p);
    return p;
  }
  void* Alloc(size_t nSize) override { return AllocAligned(nSize, 16); }
  void* ReallocAligned(void*, size_t, size_t) override { return nullptr; }
  void* Realloc(void*, size_t) override { return nullptr; }
  void Free(void* p) override {
    if (p == nullptr) return;
    m_Live.erase(p);
    std::free(p);
    ++m_nFrees;
  }
  int32_t CountBlocks() override { return static_cast<int32_t>(m_Live.size()); }

  bool m_bFail = false;
  int m_nFrees = 0;

 private:
  std::set<void*> m_Live;
};

// A model with one one-node skeleton and `dwGroups` identical kind-0 mesh groups: layer
// entries on the layers of `a` (opaque part) and `b` (translucent part), each with one
// draw record of one triangle. `kind1` gives the layers of a kind-1 group after each
// kind-0 group (none when empty).
inline tools::M1gFile LayeredModelFile(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                       const std::vector<uint32_t>& kind1 = {}, uint32_t dwGroups = 1,
                                       uint32_t dwPartKind = 0) {
  tools::M1gFile f;
  f.materials.push_back(S_MODEL_MATERIAL{});
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, std::vector<uint8_t>(64, 0)});
  tools::M1gDeclaration decl;
  decl.buffers = {0};
  decl.elements.push_back(S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, 0, 0});
  f.declarations.push_back(decl);
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, {0, 1, 2}});
  S_M1G_DRAW_RECORD r{};
  r.dwFlags = kDrawFlagOwnMaterial | kDrawFlagNoPalette;
  r.dwPalette = kModelNoIndex;
  r.dwParamList = kModelNoIndex;
  r.dwTextureSet = kModelNoIndex;
  f.drawRecords.push_back(tools::M1gDrawRecord{r, {S_M1G_DRAW_CALL{3, 0, 3, 0, 3}}});
  auto entries = [dwPartKind](const std::vector<uint32_t>& layers) {
    std::vector<tools::M1gLayerEntry> out;
    for (uint32_t dwLayer : layers) out.push_back(tools::M1gLayerEntry{LayerName(dwLayer), dwPartKind, 0, {0}});
    return out;
  };
  for (uint32_t g = 0; g < dwGroups; ++g) {
    tools::M1gMeshGroup group;
    group.a = entries(a);
    group.b = entries(b);
    f.meshGroups.push_back(group);
  }
  if (!kind1.empty()) {
    for (uint32_t g = 0; g < dwGroups; ++g) {
      tools::M1gMeshGroup group;
      group.dwKind = 1;
      group.a = entries(kind1);
      f.meshGroups.push_back(group);
    }
  }
  tools::M1gSkeleton skeleton;
  skeleton.boneMap = {0};
  skeleton.restPoses = {tools::M1gRestPose(-1, 0, 0, 0)};
  f.skeletons.push_back(skeleton);
  return f;
}

class CoordinatorTest : public DeviceTest {
 protected:
  using CPlainCoordinator = CSceneCoordinatorTemplate<S_SG_PRIMSET_BUCKETS<CModelObject>>;

  void SetUp() override {
    DeviceTest::SetUp();
    m_pScene = CScene::Create(m_pDevice, 1u << 20, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    for (uint32_t i = 0; i < kLayers; ++i) m_pScene->SetLayerName(i, LayerName(i).c_str());
    m_pScene->SetLayerName(kLayers, "STD");  // the layer of the model-object fixture's models
    m_pManager = CShaderStateManager::GetOrCreate(m_pDevice, nullptr);
    ASSERT_NE(m_pManager, nullptr);
    m_pContext = m_pScene->CreateSceneContext(0x8001);
    ASSERT_NE(m_pContext, nullptr);
    m_EntryWords.assign(1u << 16, 0);
    InitEntryBuffer(&m_EntryBuffer, m_EntryWords.data(), m_EntryWords.size() * 4);
  }

  void TearDown() override {
    EndDraw();
    TakeBackEntryBuffer(&m_EntryBuffer);
    m_Coordinators.clear();
    for (auto& p : m_Objects) p->ReleaseResources();
    m_Objects.clear();
    if (m_pContext != nullptr) CDX9System::ReleaseResource(m_pContext);
    m_pContext = nullptr;
    if (m_pScene != nullptr) {
      EXPECT_EQ(CDX9System::ReleaseResource(m_pScene), 0);
    }
    m_pScene = nullptr;
    for (CShader* p : m_Shaders) CDX9System::ReleaseResource(p);
    m_Shaders.clear();
    if (m_pManager != nullptr) CDX9System::ReleaseResource(m_pManager);
    m_pManager = nullptr;
    DeviceTest::TearDown();
  }

  // A standard shader of `dwPasses` passes, pass p drawing with pixel program p, bound
  // as the shader of the layers given. The test keeps one reference.
  template <class TShader = CStandardShader>
  TShader* MakeShader(const std::vector<uint32_t>& layers, uint32_t dwPasses = 1, bool bPerRecord = false) {
    tools::SLhszLibrary lib;
    lib.dwPassCount = dwPasses;
    lib.aVertexPrograms.push_back(
        plat_test::AssembleProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", {plat_test::FloatVector("g_A", 0)}));
    for (uint32_t p = 0; p < dwPasses; ++p) {
      lib.aPixelPrograms.push_back(plat_test::AssembleProgram(
          NumberedText("ps_2_0\nmov oC0, c", p) + "\n", {plat_test::FloatVector("cDiff", p)}));
      lib.aPasses.push_back({});
    }
    for (uint32_t p = 0; p < dwPasses; ++p)
      lib.aTechniques.push_back(tools::SLhszTechnique{0, static_cast<int16_t>(p), p});
    m_Libraries.push_back(tools::BuildLhszLibrary(lib));
    CByteArrayInputStream stream;
    stream.Open(m_Libraries.back().data(), 0, static_cast<uint32_t>(m_Libraries.back().size()));
    TShader* pShader = CreateShader<TShader>(m_pDevice, &stream);
    EXPECT_NE(pShader, nullptr);
    if (pShader == nullptr) return nullptr;
    if (bPerRecord) pShader->SetFlags(CShader::kFlagDrawPerRecord);
    for (uint32_t dwLayer : layers) m_pScene->SetLayerList(dwLayer, pShader);
    m_Shaders.push_back(pShader);
    return pShader;
  }

  // The model with device buffers; null (and a failure) when it cannot be read.
  CModelData* Model(const tools::M1gFile& file) {
    const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
    CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    CModelData* pData = m_pScene->LoadModelData(&stream, true);
    EXPECT_NE(pData, nullptr);
    return pData;
  }

  // A model object of the test showing group dwGroup of the model data.
  template <class TObject = CModelObject>
  TObject* Object(CModelData* pData, uint32_t dwGroup = 0) {
    auto p = std::make_unique<TObject>();
    TObject* pObject = p.get();
    pObject->SetResources(pData, nullptr, nullptr, nullptr);
    pObject->dwGroup = dwGroup;
    pObject->pNodeMatrices = &m_Node;
    m_Objects.push_back(std::move(p));
    return pObject;
  }

  // A coordinator of the test with buffers from the exact allocator.
  template <class TCoordinator = CPlainCoordinator>
  TCoordinator* Coordinator(uint32_t dwBuckets = 16, uint32_t dwRecords = 64, uint32_t dwStates = 64) {
    auto p = std::make_unique<TCoordinator>();
    TCoordinator* pCoordinator = p.get();
    EXPECT_TRUE(SetupSceneCoordinatorBuffers(pCoordinator, &m_Allocator, dwBuckets, dwRecords, dwStates));
    m_Coordinators.push_back(std::move(p));
    return pCoordinator;
  }

  // Opens a picture: the device scene, then the scene with the camera and fog record.
  void BeginDraw(const uint32_t* pFog = nullptr) {
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    m_bDeviceScene = true;
    S_CAMERA camera{};
    camera.m_fNear = 1.0f;
    camera.m_fFar = 100.0f;
    ASSERT_TRUE(m_pScene->Begin(&camera, pFog, m_pContext));
    Log().Clear();
  }
  void EndDraw() {
    if (m_pScene != nullptr && m_pScene->IsDrawing()) m_pScene->End();
    if (m_bDeviceScene) m_pDevice->EndScene();
    m_bDeviceScene = false;
  }

  // The pixel program in force at each draw of the log.
  std::vector<const void*> ProgramAtEachDraw() const {
    std::vector<const void*> out;
    const void* pCurrent = nullptr;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == plat::GfxCall::SetPixelShader) pCurrent = r.p[0];
      if (r.eCall == plat::GfxCall::DrawIndexedPrimitive) out.push_back(pCurrent);
    }
    return out;
  }

  CScene* m_pScene = nullptr;
  CShaderStateManager* m_pManager = nullptr;
  CSceneContext* m_pContext = nullptr;
  CExactAllocator m_Allocator;
  std::vector<uint32_t> m_EntryWords;
  S_SG_ENTRY_BUFFER m_EntryBuffer;
  S_MATRIX44 m_Node = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  std::vector<std::vector<uint8_t>> m_Libraries;
  std::vector<CShader*> m_Shaders;
  std::vector<std::unique_ptr<CModelObject>> m_Objects;
  std::vector<std::unique_ptr<ISceneCoordinator>> m_Coordinators;
  bool m_bDeviceScene = false;
};

}  // namespace zeb2::coordinator_test
