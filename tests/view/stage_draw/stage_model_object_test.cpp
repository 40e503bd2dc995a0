// Stage model objects and the stage's coordinators: the modulation colour, releasing
// and binding models, the alpha-reference renders over stage model objects, and the
// device settings of the stage passes.
#include "view/stage_draw/stage_model_object.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

#include "app/display_mode.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tests/view/view_fixture.h"
#include "view/stage_draw/scene_coordinator_stage.h"
#include "view/stage_draw/stage_render_utils.h"

namespace {

using zeb2::coordinator_test::CoordinatorTest;
using zeb2::coordinator_test::LayeredModelFile;
using plat::GfxCall;

using CStageCoordinator = CAlphaRefSceneCoordinatorStage<CStageModelPrimSet>;
using CPlainStageCoordinator = CAlphaRefSceneCoordinatorStage<CPlainModelPrimSet>;

class StageModelTest : public CoordinatorTest {};

TEST_F(StageModelTest, AStageObjectStartsWhiteAndReleasesOnlyItsModels) {
  zeb2::CModelData* pData = Model(LayeredModelFile({0}, {}));
  CStageModelObject* pObject = Object<CStageModelObject>(pData);
  for (float f : pObject->m_afColour) EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(pObject->nAttachBone, -1);
  EXPECT_EQ(pObject->pBoundWorld, nullptr);
  // The count is read here instead of being assumed, so the check after the release is about the
  // one reference the object gives up, however many the fixture's helpers hold.
  const int32_t nRefs = pData->GetRefCount();
  const S_MATRIX44 world{};
  zeb2::CModelObject parent;
  pObject->pBoundWorld = &world;
  pObject->pParent = parent.GetRecord();
  // The record memory belongs to this vector. The release is expected to forget the pointer and
  // set the count to 0, while the vector frees the bytes when the test ends.
  std::vector<uint8_t> records(48);
  pObject->m_pDrawRecords = records.data();
  pObject->m_dwDrawRecordCount = 1;

  // Through the engine object's release, as the stage teardown calls it.
  static_cast<zeb2::CModelObject*>(pObject)->ReleaseResources();
  EXPECT_EQ(pData->GetRefCount(), nRefs - 1);
  EXPECT_EQ(pObject->pModelData, nullptr);
  EXPECT_EQ(pObject->m_pDrawRecords, nullptr);
  EXPECT_EQ(pObject->m_dwDrawRecordCount, 0u);
  EXPECT_EQ(pObject->pBoundWorld, &world);
  EXPECT_EQ(pObject->pParent, parent.GetRecord());
  // Both pointers lead to locals of this test. They are cleared before the locals go out of scope,
  // so the object is not left pointing at dead stack memory.
  pObject->pParent = nullptr;
  pObject->pBoundWorld = nullptr;
  pData->Release();
}

TEST_F(StageModelTest, BindingAModelHoldsItAndItsMaterialsWithTheFilterSetting) {
  zeb2::CModelData* pData = Model(LayeredModelFile({0}, {}));
  zeb2::CModelData* pOther = Model(LayeredModelFile({1}, {}));
  zeb2::CDX9TexContext* pTextures = m_pDevice->CreateTexContext(2, 2, 0);
  ASSERT_NE(pTextures, nullptr);
  pTextures->ResetEntryPointers();
  // The upper four bits carry a pattern that the binding must keep. With texture filter 1, 0xA000
  // has to become 0xA211: the leading A stays and the lower twelve bits take the setting.
  for (uint32_t i = 0; i < 2; ++i) pTextures->GetEntry(i)->Sampler.wFilter = 0xA000;
  const int32_t nSaved = GetGameData()->m_Settings.m_iTextureFilter;
  GetGameData()->m_Settings.m_iTextureFilter = 1;  // linear, linear, linear mip

  CStageModelObject object;
  // The object first holds pOther, which gives the bind a previous model to let go: pOther's count
  // then falls back to 1, the reference the test itself owns.
  object.SetResources(pOther, nullptr, nullptr, nullptr);
  BindStageModel(&object, pData, pTextures);
  EXPECT_EQ(object.pModelData, pData);
  EXPECT_EQ(object.pTextureList, pTextures);
  EXPECT_EQ(object.pResourceA, nullptr);
  EXPECT_EQ(object.pExtraStreams, nullptr);
  EXPECT_EQ(pOther->GetRefCount(), 1) << "the previous model was released";
  EXPECT_EQ(pData->GetRefCount(), 2);
  EXPECT_EQ(pTextures->GetRefCount(), 2);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(pTextures->GetEntry(i)->Sampler.wFilter, 0xA211);
  // Binding what it holds keeps it.
  BindStageModel(&object, pData, pTextures);
  // One reference is the test's and one the object's. A bind that took a new reference without
  // giving up the old one would show 3 here.
  EXPECT_EQ(pData->GetRefCount(), 2);
  object.ReleaseModels();
  EXPECT_EQ(pData->GetRefCount(), 1);
  EXPECT_EQ(pTextures->GetRefCount(), 1);
  GetGameData()->m_Settings.m_iTextureFilter = nSaved;
  pData->Release();
  pOther->Release();
  zeb2::CDX9System::ReleaseResource(pTextures);
}

TEST_F(StageModelTest, StageCoordinatorsHaveATableOf1024Buckets) {
  CStageCoordinator coordinator;
  ASSERT_TRUE(SetupStageCoordinatorBuffers(&coordinator, &m_Allocator, 10, 6));
  const zeb2::S_SG_PRIMSET_BASE& set = coordinator.GetPrimSet();
  EXPECT_EQ(set.dwBucketCount, 1024u);
  // The distance shows the layout of one block: 1024 bucket pointers, then ten items, then the
  // draw states. With 8-byte pointers the bucket part alone is 8192 bytes.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set.pDrawStates) - reinterpret_cast<const uint8_t*>(set.ppBuckets),
            static_cast<ptrdiff_t>(1024 * sizeof(void*) + 10 * sizeof(zeb2::S_SG_PRIMSET_ITEM)));
  EXPECT_EQ(coordinator.m_dwAlphaRef, 0u);
  EXPECT_EQ(set.nEntryCount, -1);
}

TEST_F(StageModelTest, TheAlphaReferenceRenderTestsTheSecondWindowAgainstItsReference) {
  MakeShader({0, 1});
  zeb2::CModelData* pData = Model(LayeredModelFile({0}, {1}));
  CStageModelObject* pObject = Object<CStageModelObject>(pData);
  pData->Release();
  pObject->m_afColour[3] = 0.25f;
  CStageCoordinator* pCoordinator = Coordinator<CStageCoordinator>(kStageCoordinatorBuckets, 8, 8);
  pCoordinator->m_dwAlphaRef = kStageOpaqueAlphaRef;
  ASSERT_TRUE(zeb2::SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  // Culling off in pass kind 0 only.
  ASSERT_TRUE(zeb2::SceneCoordinatorPushModelAtBucket(pCoordinator, pObject, 3, zeb2::kPrimSetGroupKind0,
                                                      zeb2::kPrimSetModeSplit, zeb2::kPrimSetFlagNoCullOpaque, 0,
                                                      pObject->m_afColour));
  zeb2::SceneCoordinatorBuildDrawList(pCoordinator);
  // The draw state points at the object's own colour array rather than at a copy, so the array has
  // to stay alive and in place until the render is done.
  EXPECT_EQ(pCoordinator->GetPrimSet().pDrawStates[0].pColour, pObject->m_afColour);
  // The render has to put culling back to this value, and the depth function is set so that the
  // test can show the render leaves it alone.
  m_pDevice->SetCullMode(plat::D3DCULL_CW);
  m_pDevice->SetZFunc(7);
  BeginDraw();
  static_cast<zeb2::ISceneCoordinator*>(pCoordinator)->Render(m_pScene);

  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 2u);
  // The number is written out, so a changed kStageOpaqueAlphaRef fails here. Reference and compare
  // function are still set on the device after the render returns.
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 150u);
  EXPECT_EQ(m_pDevice->GetAlphaFunc(), zeb2::kPrimSetCompareGreater);
  uint32_t dwValue = 0;
  EXPECT_FALSE(LastRenderState(plat::D3DRS_ZFUNC, &dwValue)) << "depth states are the caller's";
  // Both windows are drawn with pass kind 0: culling goes off for the translucent one
  // as well, and comes back after each window.
  std::vector<uint32_t> cull;
  for (const auto& [state, value] : SentRenderStates())
    if (state == plat::D3DRS_CULLMODE) cull.push_back(value);
  EXPECT_EQ(cull, (std::vector<uint32_t>{plat::D3DCULL_NONE, plat::D3DCULL_CW, plat::D3DCULL_NONE, plat::D3DCULL_CW}));
  EXPECT_EQ(m_pDevice->GetCullMode(), plat::D3DCULL_CW);
}

TEST_F(StageModelTest, AlphaTestedAndTranslucentDrawsUseTheCoordinatorsReference) {
  MakeShader({0, 1});
  zeb2::CModelData* pData = Model(LayeredModelFile({0}, {1}));
  zeb2::CModelObject* pObject = Object(pData);
  pData->Release();
  CPlainStageCoordinator* pCoordinator = Coordinator<CPlainStageCoordinator>(kStageCoordinatorBuckets, 8, 8);
  pCoordinator->m_dwAlphaRef = 77;
  ASSERT_TRUE(zeb2::SceneCoordinatorBeginFrame(pCoordinator, &m_EntryBuffer));
  ASSERT_TRUE(zeb2::SceneCoordinatorInsertModel(pCoordinator, pObject, 0.5f, 0, nullptr));
  zeb2::SceneCoordinatorBuildDrawList(pCoordinator);
  // Alpha testing starts switched off, so the state of 1 read further down shows that it was
  // switched on since.
  m_pDevice->SetAlphaTestEnable(false);
  BeginDraw();
  SceneCoordinatorDrawAlphaTested(pCoordinator, m_pScene);
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 2u);
  EXPECT_EQ(m_pDevice->GetAlphaRef(), 77u);
  EXPECT_EQ(m_pDevice->GetAlphaTestState(), 1u);
  // The log is emptied so that the next count covers the translucent draw alone: the alpha-tested
  // call issued two draws for the same list, this one issues a single draw.
  Log().Clear();
  SceneCoordinatorDrawTranslucent(pCoordinator, m_pScene);
  EXPECT_EQ(Calls(GfxCall::DrawIndexedPrimitive).size(), 1u);
}

TEST_F(StageModelTest, RepeatedClipPlaneValuesReachNoDevice) {
  const float afPlane[4] = {0, -1, 0, 25};
  SetClipPlaneEnable(m_pDevice, 2);
  SetClipPlane0(m_pDevice, afPlane);
  Log().Clear();
  SetClipPlaneEnable(m_pDevice, 2);
  SetClipPlane0(m_pDevice, afPlane);
  EXPECT_EQ(Log().Size(), 0u);
  // A changed value still goes through, as exactly one render state. This shows that the empty log
  // above comes from the repeated values and not from calls that never send.
  SetClipPlaneEnable(m_pDevice, 0);
  EXPECT_EQ(SentRenderStates().size(), 1u);
}

TEST_F(StageModelTest, ThePackedVariantIsTheAmbientRecordOfAnEnvironmentThatHasOne) {
  EXPECT_EQ(GetPackedVariant(nullptr), nullptr);
  zeb2::CSceneContext* pWithout = m_pScene->CreateSceneContext(0x0001);
  ASSERT_NE(pWithout, nullptr);
  EXPECT_EQ(GetPackedVariant(pWithout), nullptr);
  ASSERT_NE(GetPackedVariant(m_pContext), nullptr);
  m_pContext->SetAmbientColor(S_VECTOR4{0.1f, 0.2f, 0.3f, 1});
  EXPECT_EQ(GetPackedVariant(m_pContext)->y, 0.2f);
  zeb2::CDX9System::ReleaseResource(pWithout);
}

class StageHeapTest : public view_test::ViewTest {};

TEST_F(StageHeapTest, ObjectArraysLiveInAlignedGameHeapBlocks) {
  // The block is raw memory for three objects, so the constructors run by placement new and each
  // object is taken down again before the block is freed. Free receives a plain address and could
  // not do that.
  void* pBlock = AllocAligned16(3 * sizeof(CStageModelObject));
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pBlock) % 16, 0u);
  auto* pObjects = static_cast<CStageModelObject*>(pBlock);
  for (uint32_t i = 0; i < 3; ++i) new (&pObjects[i]) CStageModelObject();
  for (uint32_t i = 0; i < 3; ++i) DestroyModelAttachment(&pObjects[i]);
  GetGameHeap().Free(pBlock);
  // A const array without an initialiser compiles only because SIndexedRef sets its own defaults:
  // a null reference and the value -1.
  const SIndexedRef aRefs[2];
  for (const SIndexedRef& r : aRefs) {
    EXPECT_EQ(r.pRef, nullptr);
    EXPECT_EQ(r.nValue, -1);
  }
}

}  // namespace
