// The stage scene: its empty state, the release of everything a battle gave it back
// to the heap and the engine, and the action-point queries on placed objects.
#include "stage/world/stage_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <vector>

#include "app/core/game_heap.h"
#include "engine/system/dx9_system.h"
#include "stage/world/opl.h"
#include "tests/engine/scene/model/coordinator_fixture.h"
#include "tools/stage/placement_writer.h"

namespace {

using zeb2::coordinator_test::CoordinatorTest;
using zeb2::coordinator_test::LayeredModelFile;

// Each test gets a game heap of its own: a fresh region is laid in SetUp, and TearDown compares
// the free bytes with the count taken right after laying it. A block that a test leaves allocated
// therefore fails that test and not a later one.
class StageSceneTest : public CoordinatorTest {
 protected:
  static constexpr size_t kHeapSize = 16u << 20;
  void SetUp() override {
    CoordinatorTest::SetUp();
    // The alignment matches the 16 that HeapArray asks for, and the size is a multiple of it, as
    // aligned_alloc requires.
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    m_dwHeapFree = GetGameHeap().GetFreeBytes();
  }
  void TearDown() override {
    // The scene and the placement table go first, so that blocks they still own are back before
    // the free bytes are compared. The region is forgotten before its memory is freed, or the heap
    // would keep pointing into it.
    CStageScene::Destroy();
    COpl::Destroy();
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapFree) << "game-heap blocks left behind";
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pRegion);
    CoordinatorTest::TearDown();
  }
  template <typename T>
  static T* HeapArray(size_t n) {
    // This is raw storage with no constructor run, so the caller must write an element before
    // anything reads it. The null check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    void* p = GameHeapAlloc(16, sizeof(T) * n);
    EXPECT_NE(p, nullptr);
    return static_cast<T*>(p);
  }

  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwHeapFree = 0;
};

TEST_F(StageSceneTest, ANewSceneIsEmpty) {
  CStageScene* pScene = CStageScene::Create();
  ASSERT_NE(pScene, nullptr);
  EXPECT_EQ(CStageScene::Create(), pScene) << "one scene";
  EXPECT_EQ(pScene->m_nStage, -1);
  for (int32_t n : pScene->m_anStageShaderSlot) EXPECT_EQ(n, -1);
  EXPECT_EQ(pScene->m_nSkyPlaneShaderSlot, -1);
  EXPECT_EQ(pScene->m_pPlacedObjects, nullptr);
  EXPECT_EQ(pScene->m_byWater, 0);
  EXPECT_EQ(pScene->m_ShaderFiles.dwCount, 0u);
  // The last entry is checked because a clearing loop that stops short would miss it.
  EXPECT_EQ(pScene->m_aFrameModels[CStageScene::kFrameModelCount - 1].pModelData, nullptr);
}

TEST_F(StageSceneTest, ReleasedTheSceneLeavesHeapAndEngineAtTheirBaseline) {
  zeb2::CModelData* pModel = Model(LayeredModelFile({0}, {}));
  ASSERT_NE(pModel, nullptr);
  const int32_t nRefs = pModel->GetRefCount();
  // Taken while the model already exists and before the scene does, so the model's own memory is
  // in both readings and only what the scene adds can make them differ.
  const uint32_t dwEngineUsed = zeb2::CDX9System::GetAllocator()->GetUsedSize();

  CStageScene* pScene = CStageScene::Create();
  ASSERT_NE(pScene, nullptr);
  pScene->m_Passes.Setup(S_STAGE_DRAW_PARAMS::Make(false, 0), S_STAGE_DRAW_MODE{}, true, true);
  pScene->m_Passes.GetGrid().Setup(pScene->m_Passes.GetParams().fFarLimit, false);
  // What a battle's set-up gives it.
  pScene->m_adwModelSetCount[0] = 3;
  pScene->m_apModelSet[0] = HeapArray<SIndexedRef>(3);
  for (uint32_t i = 0; i < 3; ++i) {
    // The slot is written directly and not through AssignCountedRef, so the reference that Release
    // will drop has to be added by hand.
    zeb2::CDX9System::AddRefResource(pModel);
    pScene->m_apModelSet[0][i] = SIndexedRef{pModel, static_cast<int32_t>(i)};
  }
  pScene->m_dwPlacedObjectCount = 2;
  pScene->m_pPlacedObjects = HeapArray<S_COLL_PIECE>(2);
  pScene->m_pGroupTable = HeapArray<S_STAGE_GROUP_STATE>(2);
  for (uint32_t i = 0; i < 2; ++i) {
    // The heap memory is raw, so the whole piece is cleared first; otherwise the model entries not
    // set below would hold garbage pointers when the scene is released. Object 0 fills entry 0 and
    // object 1 entry 1, so more than one entry is covered.
    pScene->m_pPlacedObjects[i] = S_COLL_PIECE{};
    zeb2::CDX9System::AddRefResource(pModel);
    pScene->m_pPlacedObjects[i].apModel[i] = pModel;
  }
  pScene->m_pCollisionFile = HeapArray<uint8_t>(1000);
  pScene->m_ShaderFiles.apbyData[0] = HeapArray<uint8_t>(64);
  pScene->m_ShaderFiles.adwSize[0] = 64;
  pScene->m_ShaderFiles.dwCount = 1;
  BindStageModel(&pScene->m_aPlacedModels[5], pModel, nullptr);
  BindStageModel(&pScene->m_aFrameModels[1215], pModel, nullptr);
  pScene->m_nStage = 4;
  pScene->m_byStageShadow = 1;
  // Three from the model set, two from the placed objects and two from the bound stage models: 3 +
  // 2 + 2 = 7.
  EXPECT_EQ(pModel->GetRefCount(), nRefs + 7);

  // Release empties the scene but leaves the object itself usable, which is why its fields can
  // still be read here. The heap is back at its baseline only after Destroy.
  pScene->Release();
  EXPECT_EQ(pModel->GetRefCount(), nRefs);
  EXPECT_EQ(pScene->m_nStage, -1);
  EXPECT_EQ(pScene->m_apModelSet[0], nullptr);
  EXPECT_EQ(pScene->m_dwPlacedObjectCount, 0u);
  EXPECT_EQ(pScene->m_ShaderFiles.dwCount, 0u);
  EXPECT_EQ(pScene->m_byStageShadow, 0);
  CStageScene::Destroy();
  EXPECT_EQ(CStageScene::Get(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapFree);
  EXPECT_EQ(zeb2::CDX9System::GetAllocator()->GetUsedSize(), dwEngineUsed);
  // The test's own reference goes last, since it keeps the model alive for the count checks above.
  pModel->Release();
}

TEST_F(StageSceneTest, ACountedSlotHoldsOneReference) {
  zeb2::CModelData* pModel = Model(LayeredModelFile({0}, {}));
  ASSERT_NE(pModel, nullptr);
  const int32_t nRefs = pModel->GetRefCount();
  SIndexedRef slot;
  EXPECT_EQ(AssignCountedRef(&slot, pModel, 7), 7);
  EXPECT_EQ(pModel->GetRefCount(), nRefs + 1);
  // Assigning the model already held changes the index from 7 to 8 but must leave the count alone;
  // one more reference here would never be dropped.
  EXPECT_EQ(AssignCountedRef(&slot, pModel, 8), 8) << "the same model again";
  EXPECT_EQ(pModel->GetRefCount(), nRefs + 1);
  // A null reference empties the slot, and the result is -1 whatever index was passed, here 9.
  EXPECT_EQ(AssignCountedRef(&slot, nullptr, 9), -1);
  EXPECT_EQ(slot.pRef, nullptr);
  EXPECT_EQ(pModel->GetRefCount(), nRefs);
  pModel->Release();
}

// Builds a table with one instance and three parts: one with three actions, one with a count above
// the limit and one with a negative count. A test picks a part by setting dwPart on the object,
// which starts at part 0.
class ActionPointTest : public StageSceneTest {
 protected:
  void SetUp() override {
    StageSceneTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    S_OPL_PART part = tools::MakeOplPart(0);
    part.nActionCount = 3;
    // The points lie in three runs of eight, starting at 30, 38 and 46: position, angles and
    // second position. Action 2 is therefore at 32, 40 and 48.
    part.avPoint[30 + 2] = {1.0f, 2.0f, 3.0f, 1.0f};
    // The w of 9 differs from the object's 0.5, so the result shows which of the two was taken.
    part.avPoint[38 + 2] = {0.1f, 0.2f, 0.3f, 9.0f};
    part.avPoint[46 + 2] = {0.0f, 0.0f, 10.0f, 1.0f};
    S_OPL_PART many = tools::MakeOplPart(0);
    many.nActionCount = 12;
    S_OPL_PART negative = tools::MakeOplPart(0);
    negative.nActionCount = -1;
    writer.aParts = {part, many, negative};
    // Kept in a member so that the bytes outlive SetUp while the table is bound to them.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    m_Object = S_COLL_PIECE{};
    m_Object.pInstance = COpl::Get()->GetInstance(0);
    m_Object.vPosition = {100.0f, 0.0f, 50.0f, 1.0f};
    m_Object.vBaseRotation = {0.0f, static_cast<float>(std::numbers::pi / 2), 0.0f, 0.5f};
    // The matrix is composed from the rotation and position, so both must be set before this call.
    ComposeRotateTranslate(&m_Object.mWorld, &m_Object.vBaseRotation, &m_Object.vPosition);
  }
  std::vector<uint8_t> m_File;
  S_COLL_PIECE m_Object{};
};

TEST_F(ActionPointTest, APointGoesThroughTheObjectsMatrix) {
  S_VECTOR4 point, angles, second;
  ASSERT_TRUE(GetPlacedObjectActionPoint(&m_Object, 2, &point, &angles, &second));
  // Turned a quarter about y: (1, 2, 3) becomes (3, 2, -1), then moved.
  EXPECT_NEAR(point.x, 103.0f, 1e-4f);
  EXPECT_NEAR(point.y, 2.0f, 1e-4f);
  EXPECT_NEAR(point.z, 49.0f, 1e-4f);
  // The same quarter turn takes (0, 0, 10) to (10, 0, 0), and adding the position (100, 0, 50)
  // gives x 110 and z 50.
  EXPECT_NEAR(second.x, 110.0f, 1e-4f);
  EXPECT_NEAR(second.z, 50.0f, 1e-4f);
  EXPECT_FLOAT_EQ(angles.x, 0.1f);
  // Angles do not go through the matrix: the object's rotation is added to them component by
  // component, so only y changes here, to about 1.77.
  EXPECT_FLOAT_EQ(angles.y, 0.2f + static_cast<float>(std::numbers::pi / 2));
  EXPECT_FLOAT_EQ(angles.z, 0.3f);
  EXPECT_EQ(angles.w, 0.5f) << "w from the object's angles";
  EXPECT_EQ(GetPlacedObjectActionCount(&m_Object), 3);
  // Valid action indices run from 0 to 7, so 8 is the first one refused.
  EXPECT_FALSE(GetPlacedObjectActionPoint(&m_Object, 8, &point, &angles, &second));
  // A part outside the table reads as zeros (w too, so no translation).
  m_Object.dwPart = 7;
  // The call still succeeds for such a part, and outputs the caller does not want may be null.
  // With w at 0 the object's position is not added, so the point is zero and not (100, 0, 50).
  ASSERT_TRUE(GetPlacedObjectActionPoint(&m_Object, 2, &point, nullptr, nullptr));
  const S_VECTOR4 kZero{};
  EXPECT_TRUE(Vec4Equal(&point, &kZero));
  EXPECT_EQ(GetPlacedObjectActionCount(&m_Object), 0);
  m_Object.dwPart = 1;
  EXPECT_EQ(GetPlacedObjectActionCount(&m_Object), 8) << "at most the eight points a part has";
  // The negative count of the third part reads as 0, so a loop over the actions does not run.
  m_Object.dwPart = 2;
  EXPECT_EQ(GetPlacedObjectActionCount(&m_Object), 0);
}

TEST_F(ActionPointTest, AnObjectWithoutPlacementAnswersFalseAndWritesNothing) {
  m_Object.pInstance = nullptr;
  // A mark other than zero is needed, because zeros are what a part outside the table gives and
  // would hide a write.
  const S_VECTOR4 kMark{-7.0f, -7.0f, -7.0f, -7.0f};
  S_VECTOR4 point = kMark, angles = kMark, second = kMark;
  EXPECT_FALSE(GetPlacedObjectActionPoint(&m_Object, 2, &point, &angles, &second));
  EXPECT_TRUE(Vec4Equal(&point, &kMark));
  EXPECT_TRUE(Vec4Equal(&angles, &kMark));
  EXPECT_TRUE(Vec4Equal(&second, &kMark));
  EXPECT_EQ(GetPlacedObjectActionCount(&m_Object), 0);
}

}  // namespace
