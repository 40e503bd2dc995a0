// The cloth-model draw pass of the billboard effects: what it takes at the battle's
// set-up and gives back at its end, the words it reserves ahead of the model's entry,
// the cases that draw nothing (another view, no body model, no capture texture, a
// refused clear), a pass without a scratch list, and a model drawn into the capture
// texture's pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "app/core/game_heap.h"
#include "effect/billboard/bb_effect_object.h"
#include "effect/billboard/wb_draw_manager.h"
#include "effect/shaders/billboard_effect_shaders.h"
#include "engine/scene/model/model_data.h"
#include "engine/system/memory_allocator.h"
#include "platform/gl/gfx_picture.h"
#include "tests/effect/effect_draw_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tools/engine/m1g_builder.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace effect_draw_test {
namespace {

using Effect::CWBDrawManager;
using plat::GfxCall;

// The engine allocator, refusing its n-th allocation (counted from 1; 0 refuses none).
class CRefusingAllocator final : public zeb2::IMemoryAllocator {
 public:
  // The number picks which request fails. With 2, the manager gets its coordinator's buffer, which
  // it asks for first, but not the scratch list.
  explicit CRefusingAllocator(uint32_t dwRefuse) : m_dwRefuse(dwRefuse) {}
  uint32_t GetLargestFreeSize() override { return Inner()->GetLargestFreeSize(); }
  uint32_t GetUsedSize() override { return Inner()->GetUsedSize(); }
  uint32_t GetCapacity() override { return Inner()->GetCapacity(); }
  void* AllocAligned(size_t nSize, size_t nAlignment) override {
    // The count is raised before the comparison, so the first request is number 1. A refused
    // request is counted too, and the ones after it go through again.
    return ++m_dwCount == m_dwRefuse ? nullptr : Inner()->AllocAligned(nSize, nAlignment);
  }
  // Goes through AllocAligned so that both kinds of request share one count.
  void* Alloc(size_t nSize) override { return AllocAligned(nSize, 16); }
  // Reallocation is refused outright; code that relied on it would fail under this allocator.
  void* ReallocAligned(void*, size_t, size_t) override { return nullptr; }
  void* Realloc(void*, size_t) override { return nullptr; }
  // Blocks belong to the engine allocator, so they go back to it and show in its block count.
  void Free(void* p) override { Inner()->Free(p); }
  int32_t CountBlocks() override { return Inner()->CountBlocks(); }

 private:
  static zeb2::IMemoryAllocator* Inner() { return GetGameHeap().GetEngineAllocator(); }
  uint32_t m_dwRefuse;
  uint32_t m_dwCount = 0;
};

// A model of one triangle over the whole screen on layer "K0" (positions straight to
// clip space), and a shader on that layer that paints it red.
class ClothDrawTest : public EffectDrawTest {
 protected:
  // Builds from the outside in: the views with their scene, the shader on the scene's layer, then
  // the model and the actor that leads to it. A failed ASSERT stops here with later members still
  // null, which TearDown has to cope with.
  void SetUp() override {
    EffectDrawTest::SetUp();
    if (HasFatalFailure()) return;
    m_pViews = CreateBattleViewSet();
    ASSERT_NE(m_pViews, nullptr);
    ASSERT_TRUE(m_pViews->Setup(8u << 20, false));
    m_pViews->GetPlayerView(0)->UpdateMatrices();
    m_pViews->GetPlayerView(1)->UpdateMatrices();
    zeb2::CScene* pScene = m_pViews->m_pBattleScene;
    // The name must equal the one in the model's layer entry, or the model's mesh would not belong
    // to the layer that has the shader.
    pScene->SetLayerName(0, "K0");

    tools::SLhszLibrary lib;
    lib.aVertexPrograms.push_back(tools::AssembleShaderProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n",
                                                               {tools::ShaderFloat4("g_A", 0)}));
    lib.aPixelPrograms.push_back(tools::AssembleShaderProgram("ps_2_0\ndef c1, 1, 0, 0, 1\nmov oC0, c1\n",
                                                              {tools::ShaderFloat4("cDiff", 0)}));
    lib.aPasses.push_back({});
    const std::vector<uint8_t> abyLibrary = tools::BuildLhszLibrary(lib);
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyLibrary.data(), 0, static_cast<uint32_t>(abyLibrary.size()));
    m_pShader = zeb2::CreateShader<zeb2::CStandardShader>(m_pDevice, &stream);
    ASSERT_NE(m_pShader, nullptr);
    // The scene now refers to the shader, so the layer has to be emptied before the shader is
    // released.
    pScene->SetLayerList(0, m_pShader);

    const std::vector<uint8_t> abyModel = tools::BuildM1g(ModelFile());
    // The same stream object is opened again, now on the model's bytes; the shader has been
    // created from the library's bytes by then.
    stream.Open(abyModel.data(), 0, static_cast<uint32_t>(abyModel.size()));
    m_pModel = pScene->LoadModelData(&stream, true);
    ASSERT_NE(m_pModel, nullptr);
    m_Entry.m_Model.SetModelData(m_pModel);
    // Actor and entry are both members of the fixture, so this pointer stays valid for the whole
    // test.
    m_Actor.m_pModelObj = &m_Entry;
  }
  // Undoes the set-up with users going before what they use: the manager, the entry's hold on the
  // model, the model, the shader, the capture texture, and the views last. The null checks serve a
  // set-up that stopped halfway.
  void TearDown() override {
    m_Manager.Release();
    m_Entry.m_Model.ReleaseResources();
    if (m_pModel != nullptr) m_pModel->Release();
    if (m_pShader != nullptr) {
      // Takes the shader off the layer first, so the scene isn't left pointing at a released one.
      if (m_pViews != nullptr && m_pViews->m_pBattleScene != nullptr) m_pViews->m_pBattleScene->SetLayerList(0, nullptr);
      zeb2::CDX9System::ReleaseResource(m_pShader);
    }
    if (m_pTargets != nullptr && m_pTargets->apTarget[1] != nullptr) {
      zeb2::CDX9System::ReleaseResource(m_pTargets->apTarget[1]);
      // Cleared so that the base fixture's tear-down finds no pointer to a released texture.
      m_pTargets->apTarget[1] = nullptr;
    }
    if (m_pViews != nullptr) {
      m_pViews->ReleaseBattleScene();
      DestroyBattleViewSet();
    }
    EffectDrawTest::TearDown();
  }

  // The smallest model the pass can draw: one material, one vertex and one index buffer, one draw
  // record on one layer, and a skeleton of one bone.
  static tools::M1gFile ModelFile() {
    tools::M1gFile f;
    f.materials.push_back(zeb2::S_MODEL_MATERIAL{});
    // One triangle is enough for the whole screen: its long side runs from (3, -1) to (-1, 3)
    // along x + y = 2 and just touches the corner (1, 1) of clip space. Every vertex takes 16
    // bytes, the stride given below.
    const float afVertices[3][4] = {{-1.0f, -1.0f, 0.5f, 0.0f}, {3.0f, -1.0f, 0.5f, 0.0f}, {-1.0f, 3.0f, 0.5f, 0.0f}};
    std::vector<uint8_t> abyVertices(sizeof afVertices);
    std::memcpy(abyVertices.data(), afVertices, sizeof afVertices);
    f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, abyVertices});
    tools::M1gDeclaration decl;
    decl.buffers = {0};
    decl.elements.push_back(zeb2::S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, 0, 0});
    f.declarations.push_back(decl);
    f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, {0, 1, 2}});
    zeb2::S_M1G_DRAW_RECORD r{};
    // The model brings its own material and uses no bone palette; the palette, parameter list and
    // texture set are marked as absent to match.
    r.dwFlags = zeb2::kDrawFlagOwnMaterial | zeb2::kDrawFlagNoPalette;
    r.dwPalette = zeb2::kModelNoIndex;
    r.dwParamList = zeb2::kModelNoIndex;
    r.dwTextureSet = zeb2::kModelNoIndex;
    f.drawRecords.push_back(tools::M1gDrawRecord{r, {zeb2::S_M1G_DRAW_CALL{3, 0, 3, 0, 3}}});
    tools::M1gMeshGroup group;
    // Carries the layer name that the scene's layer 0 was given in SetUp.
    group.a.push_back(tools::M1gLayerEntry{"K0", 0, 0, {0}});
    f.meshGroups.push_back(group);
    tools::M1gSkeleton skeleton;
    skeleton.boneMap = {0};
    skeleton.restPoses = {tools::M1gRestPose(-1, 0, 0, 0)};
    f.skeletons.push_back(skeleton);
    return f;
  }

  // The capture texture the pass draws into.
  zeb2::CDX9Texture* AddCaptureTexture() {
    // Slot 1 is the capture texture's place among the targets. It stays empty until a test calls
    // this, which is how the case without a texture is made.
    m_pTargets->apTarget[1] =
        m_pDevice->CreateRenderTargetTexture(kTargetWidth, kTargetHeight, 1, zeb2::kDX9FormatA8R8G8B8, 0);
    // EXPECT and not ASSERT, because a fatal check can't be used in a function that returns a
    // value.
    EXPECT_NE(m_pTargets->apTarget[1], nullptr);
    return m_pTargets->apTarget[1];
  }
  // The capture texture's pixels as the picture back end drew them.
  std::vector<uint32_t> CapturePixels() const {
    std::vector<uint32_t> argb;
    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_TRUE(plat::GfxReadSurface(m_pTargets->apTarget[1]->GetSurface(0)->GetD3DSurface(), &argb, &w, &h));
    return argb;
  }
  // Read before and after to show that the manager's blocks are given back; blocks taken through
  // the refusing allocator are counted here too.
  int32_t EngineBlocks() const { return GetGameHeap().GetEngineAllocator()->CountBlocks(); }

  CBattleViewSet* m_pViews = nullptr;
  zeb2::CStandardShader* m_pShader = nullptr;
  zeb2::CModelData* m_pModel = nullptr;
  CModelObj m_Entry;
  CActData m_Actor;
  CWBDrawManager m_Manager;
};

TEST_F(ClothDrawTest, CreateTakesTheCoordinatorAndScratchListAndReleaseGivesThemBack) {
  const int32_t nBlocks = EngineBlocks();
  ASSERT_TRUE(m_Manager.Create());
  const zeb2::S_SG_ENTRY_BUFFER& scratch = m_Manager.GetScratch();
  ASSERT_NE(scratch.pBase, nullptr);
  // An empty list is not one of zero words: it has one word in use, a 0 at the cursor, and this is
  // also the state a finished pass must return to.
  EXPECT_EQ(scratch.pCursor, scratch.pBase);
  EXPECT_EQ(scratch.pBase[0], 0u);
  EXPECT_EQ(scratch.dwUsed, 1u);
  EXPECT_EQ(scratch.dwCapacity, CWBDrawManager::kScratchWords);
  const zeb2::S_SG_PRIMSET_BASE& set = m_Manager.GetCoordinator().GetPrimSet();
  EXPECT_NE(set.ppBuckets, nullptr);
  EXPECT_EQ(set.dwBucketCount, 128u);
  EXPECT_EQ(set.dwRecordCapacity, 15u);
  EXPECT_EQ(set.dwDrawStateCapacity, 1u);
  // Two blocks, one for the coordinator and one for the scratch list.
  EXPECT_EQ(EngineBlocks(), nBlocks + 2);
  ASSERT_TRUE(m_Manager.Release());
  EXPECT_EQ(m_Manager.GetScratch().dwCapacity, 0u);
  EXPECT_EQ(m_Manager.GetCoordinator().GetPrimSet().ppBuckets, nullptr);
  EXPECT_EQ(EngineBlocks(), nBlocks);
  // A second release finds nothing to give back and still reports true, which TearDown relies on
  // after tests that release by themselves.
  ASSERT_TRUE(m_Manager.Release());

  // A scratch list that cannot be had leaves count and capacity 0.
  CRefusingAllocator refusing(2);
  // The creation still reports true when only the scratch list is refused; a caller has to look at
  // the capacity to notice.
  ASSERT_TRUE(m_Manager.Create(&refusing));
  EXPECT_EQ(m_Manager.GetScratch().dwUsed, 0u);
  EXPECT_EQ(m_Manager.GetScratch().dwCapacity, 0u);
  EXPECT_NE(m_Manager.GetCoordinator().GetPrimSet().ppBuckets, nullptr);
  // Released here because the allocator is a local of this test and is gone by the time TearDown
  // runs.
  m_Manager.Release();
  EXPECT_EQ(EngineBlocks(), nBlocks);
}

TEST_F(ClothDrawTest, ThePassDrawsTheModelIntoTheCaptureTextureAndPopsItsTarget) {
  ASSERT_TRUE(m_Manager.Create());
  AddCaptureTexture();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  Log().Clear();
  ASSERT_TRUE(m_Manager.DrawModel(0, &m_Actor));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  const std::vector<plat::GfxLogRecord> clears = Log().Filter(GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  // Colour and depth are cleared in one call, the colour to 0, so pixels the model does not cover
  // hold no colour and no alpha.
  EXPECT_EQ(clears[0].a[1], static_cast<uint32_t>(plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER));
  EXPECT_EQ(clears[0].a[2], 0u);
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 1u);
  // The reserved words: given back, the second of them left holding their count.
  const zeb2::S_SG_ENTRY_BUFFER& scratch = m_Manager.GetScratch();
  // The cursor is back at the base and one word is in use, so the next pass starts from the same
  // state and the list does not fill up over the frames.
  EXPECT_EQ(scratch.pCursor, scratch.pBase);
  EXPECT_EQ(scratch.dwUsed, 1u);
  EXPECT_EQ(scratch.pBase[1], CWBDrawManager::kReservedWords);
  EXPECT_EQ(scratch.pBase[CWBDrawManager::kReservedWords], 0u) << "the word after them";
  // The count is -1 between frames; another value here would mean that the pass began a frame
  // without ending it.
  EXPECT_EQ(m_Manager.GetCoordinator().GetPrimSet().nEntryCount, -1) << "no frame left open";

  // Again next frame, for view 1 as well.
  Log().Clear();
  // The passes run one after the other through the same coordinator and scratch list, so the
  // second works only if the first left both ready.
  ASSERT_TRUE(m_Manager.DrawModel(1, &m_Actor));
  ASSERT_TRUE(m_Manager.DrawModel(0, &m_Actor));
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 2u);
}

TEST_F(ClothDrawTest, CasesThatDrawNothingStillReportTrue) {
  ASSERT_TRUE(m_Manager.Create());
  CActData bodiless;
  struct S_CASE {
    const char* pszName;
    uint32_t dwView;
    CActData* pActor;
    bool bTexture;
  };
  // Each case lacks one thing the pass needs and has the others, so the reason for drawing nothing
  // is known.
  const S_CASE cases[] = {
      {"view 2", 2, &m_Actor, true},
      {"no actor", 0, nullptr, true},
      {"no body model", 0, &bodiless, true},
      {"no capture texture", 0, &m_Actor, false},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The first three cases share one texture; the last case releases it and empties the slot.
    if (c.bTexture && m_pTargets->apTarget[1] == nullptr) AddCaptureTexture();
    if (!c.bTexture && m_pTargets->apTarget[1] != nullptr) {
      zeb2::CDX9System::ReleaseResource(m_pTargets->apTarget[1]);
      m_pTargets->apTarget[1] = nullptr;
    }
    const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
    Log().Clear();
    // True here means that nothing went wrong, not that something was drawn.
    EXPECT_TRUE(m_Manager.DrawModel(c.dwView, c.pActor));
    EXPECT_EQ(Count(GfxCall::Clear), 0u);
    EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);
    EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
    EXPECT_EQ(m_Manager.GetCoordinator().GetPrimSet().nEntryCount, -1) << "no frame left open";
    EXPECT_EQ(m_Manager.GetScratch().dwUsed, 1u);
  }
}

TEST_F(ClothDrawTest, ARefusedClearLeavesTheTargetStackAndDrawsNothing) {
  ASSERT_TRUE(m_Manager.Create());
  AddCaptureTexture();
  // Outside the device's scene the clear is refused.
  m_pDevice->EndScene();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  Log().Clear();
  EXPECT_TRUE(m_Manager.DrawModel(0, &m_Actor));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  // The refusal comes before the clear reaches the graphics log, so none is recorded. The pass
  // must still pop its target and leave no frame open, as the checks around this one demand.
  EXPECT_EQ(Count(GfxCall::Clear), 0u);
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);
  EXPECT_EQ(m_Manager.GetCoordinator().GetPrimSet().nEntryCount, -1);
  // Opened again so that the tear-down meets the device in its scene, as it does after the other
  // tests.
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
}

TEST_F(ClothDrawTest, WithoutAScratchListNothingIsReservedAndThePassStillRuns) {
  CRefusingAllocator refusing(2);
  // Request 2 is the scratch list, so the coordinator is complete and the pass can begin its
  // frame.
  ASSERT_TRUE(m_Manager.Create(&refusing));
  AddCaptureTexture();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  Log().Clear();
  EXPECT_TRUE(m_Manager.DrawModel(0, &m_Actor));
  EXPECT_EQ(Count(GfxCall::Clear), 1u) << "the texture is still cleared";
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u) << "the model had no words to go into";
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  // The pass must not advance a cursor or a count that has no memory behind it, so both stay null
  // and 0.
  EXPECT_EQ(m_Manager.GetScratch().pCursor, nullptr);
  EXPECT_EQ(m_Manager.GetScratch().dwUsed, 0u);
  m_Manager.Release();  // before the allocator the coordinator's buffer came from goes
}

// The noise and shimmer billboards have their target drawn into the capture texture
// before their own quad; the concentration does not read it.
TEST_F(ClothDrawTest, TheNoiseAndShimmerBillboardsDrawTheirTargetFirst) {
  ASSERT_TRUE(m_Manager.Create());
  zeb2::CDX9Texture* pCapture = AddCaptureTexture();
  const std::vector<uint8_t> abyLibrary = Library();
  AddShader<Effect::CBBHNoiseEffectShader>(Effect::kShaderItemBBHNoise, abyLibrary);
  AddShader<Effect::CBBShimmerEffectShader>(Effect::kShaderItemBBShimmer, abyLibrary);
  AddShader<Effect::CBBConcentrationEffectShader>(Effect::kShaderItemBBConcentration, abyLibrary);
  // Set before the objects' set-ups below, which receive these resources and with them the manager
  // that draws their target.
  m_Resources.pModelDraw = &m_Manager;
  Effect::CBBHNoiseEffectObject noise;
  Effect::CBBShimmerEffectObject shimmer;
  Effect::CBBConcentrationEffectObject concentration;
  struct S_CASE {
    const char* pszName;
    Effect::CBBEffectObject* pObject;
    bool bDrawsTarget;
  };
  const S_CASE cases[] = {{"noise", &noise, true}, {"shimmer", &shimmer, true}, {"concentration", &concentration, false}};
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_TRUE(c.pObject->Setup(m_Resources));
    c.pObject->SetTarget(&m_Actor);
    c.pObject->Advance(0.5f);
    // Cleared after the set-up and the step, so the counts below belong to the draw alone.
    Log().Clear();
    EXPECT_TRUE(c.pObject->Draw(0));
    // The render targets in the order the draw made them current.
    std::vector<const void*> aTargets;
    for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetRenderTarget))
      if (r.a[0] == 0) aTargets.push_back(r.p[0]);
    const void* pCaptureSurface = pCapture->GetSurface(0)->GetD3DSurface();
    if (c.bDrawsTarget) {
      ASSERT_FALSE(aTargets.empty());
      EXPECT_EQ(aTargets.front(), pCaptureSurface) << "the capture texture first";
    } else {
      // The capture texture must not turn up at any point of the concentration's draw, not merely
      // not first.
      EXPECT_EQ(std::count(aTargets.begin(), aTargets.end(), pCaptureSurface), 0);
    }
    EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), c.bDrawsTarget ? 1u : 0u) << "the target's model";
    EXPECT_EQ(Count(GfxCall::DrawPrimitive), 1u) << "the billboard's quad";
    // Lets the object go of its resources while the manager and the shaders still stand.
    c.pObject->ReleaseResources();
  }
}

// Drawn through the picture back end, which rasterises what the headless device accepts.
class ClothDrawPictureTest : public ClothDrawTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    // Chosen before the base set-up, so that whatever the device does from its start goes through
    // the picture back end.
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
    // Set once the back end is chosen. If the requirement above leaves this function early, the
    // flag stays false and TearDown clears nothing.
    m_bPicture = true;
    ClothDrawTest::SetUp();
  }
  void TearDown() override {
    ClothDrawTest::TearDown();
    // After the base tear-down, so the resources are released while the back end they were drawn
    // with is still there.
    if (m_bPicture) plat::GfxClearPicture();
  }
  bool m_bPicture = false;
};

TEST_F(ClothDrawPictureTest, AModelDrawnIntoTheCaptureTextureChangesItsPixels) {
  ASSERT_TRUE(m_Manager.Create());
  AddCaptureTexture();
  ASSERT_TRUE(m_Manager.DrawModel(0, &m_Actor));
  const std::vector<uint32_t> drawn = CapturePixels();
  ASSERT_EQ(drawn.size(), size_t{kTargetWidth} * kTargetHeight);
  // The pixels lie row by row, so this is the middle of the middle row, well inside the triangle
  // that covers the screen.
  EXPECT_TRUE(plat_test::ColourNear(drawn[(kTargetHeight / 2) * kTargetWidth + kTargetWidth / 2], {255, 0, 0, 255}))
      << "the model's colour";
  // Without a body model the texture is left as it was.
  CActData bodiless;
  ASSERT_TRUE(m_Manager.DrawModel(0, &bodiless));
  // Equal pixels show that the pass stops before its clear; a clear to 0 would have wiped the red.
  EXPECT_EQ(CapturePixels(), drawn);
}

}  // namespace
}  // namespace effect_draw_test
