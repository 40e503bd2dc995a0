// Accessors beside the camera math: node matrices of model objects, whether their pose
// is ready, the effect handle's none value and blocks given back to the game heap.
#include "view/core/camera_math.h"

#include <gtest/gtest.h>

#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/view/view_fixture.h"

namespace {

using view_test::ViewTest;

// Looks up node matrices, pose readiness, effect handles and heap blocks against a real scene and
// skinned model. SetUp creates the scene on the base fixture's device, gives the loaded model to
// m_Object and fills m_aNodes, but leaves pNodeMatrices for each test to attach. TearDown releases
// the object before the scene, and the scene before the base fixture.
class CameraMathTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    m_pScene = zeb2::CScene::Create(m_pDevice, 1u << 20, nullptr);
    ASSERT_NE(m_pScene, nullptr);
    m_pScene->SetLayerName(0, "STD");
    zeb2::CModelData* pData = zeb2::model_object_test::LoadModel(m_pScene, zeb2::model_object_test::SkinnedModelFile());
    ASSERT_NE(pData, nullptr);
    m_Object.SetResources(pData, nullptr, nullptr, nullptr);
    pData->Release();
    for (uint32_t i = 0; i < 5; ++i) m_aNodes[i] = zeb2::model_object_test::Translation(float(i), 0, 0);
  }
  void TearDown() override {
    m_Object.ReleaseResources();
    // TearDown also runs when an assertion ended SetUp early, so the scene may still be null.
    if (m_pScene != nullptr) zeb2::CDX9System::ReleaseResource(m_pScene);
    ViewTest::TearDown();
  }
  zeb2::CScene* m_pScene = nullptr;
  zeb2::CModelObject m_Object;
  S_MATRIX44 m_aNodes[5] = {};
};

// The skinned model's bone map: 0 -> 0, 1 -> 1, 2 -> none, 3 -> 2, 4 -> 3, 5 -> 4.
TEST_F(CameraMathTest, NodeMatricesThroughTheBoneMapAndTheWorldMatrixBeyondIt) {
  EXPECT_EQ(GetModelNodeMatrix(&m_Object, 1), nullptr) << "no node matrices yet";
  m_Object.pNodeMatrices = m_aNodes;
  const struct {
    // Node 5 maps to bone 4 and yields &m_aNodes[4]. Node 2 has no bone, 6 and 600 lie past the
    // map and -1 before it, so all four fall back to matrix 0.
    int32_t nNode;
    int32_t nMatrix;
  } kCases[] = {{0, 0}, {1, 1}, {3, 2}, {5, 4}, {2, 0}, {6, 0}, {600, 0}, {-1, 0}};
  for (const auto& c : kCases) EXPECT_EQ(GetModelNodeMatrix(&m_Object, c.nNode), &m_aNodes[c.nMatrix]) << c.nNode;
  // With a bound world matrix, that is the object's world matrix.
  const S_MATRIX44 world = zeb2::model_object_test::Translation(7, 8, 9);
  m_Object.pBoundWorld = &world;
  EXPECT_EQ(GetModelNodeMatrix(&m_Object, 6), &world);
  EXPECT_EQ(GetModelNodeMatrix(&m_Object, 3), &m_aNodes[2]);
  // The bound matrix is a local of this test, while m_Object lives on into TearDown, so the
  // pointer is cleared first.
  m_Object.pBoundWorld = nullptr;
}

TEST_F(CameraMathTest, APoseIsReadyWithNodeMatricesAndFlagBitOne) {
  EXPECT_FALSE(TestModelObjectFlagBit1(nullptr));
  m_Object.m_dwObjectFlags = zeb2::CModelObject::kObjectFlagPosed;
  EXPECT_FALSE(TestModelObjectFlagBit1(&m_Object));
  m_Object.pNodeMatrices = m_aNodes;
  EXPECT_TRUE(TestModelObjectFlagBit1(&m_Object));
  // The matrices are still attached here, so the flag alone makes the answer false.
  m_Object.m_dwObjectFlags = 0x1;
  EXPECT_FALSE(TestModelObjectFlagBit1(&m_Object));
}

TEST_F(CameraMathTest, EffectHandlesStartAsNoneAndBlocksGoBackToTheHeap) {
  CEffectHandle aHandles[3];
  for (const CEffectHandle& h : aHandles) EXPECT_TRUE(h.IsNone());
  EXPECT_EQ(aHandles[1].m_nHandle, -1);
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  void* pBlock = GameHeapAlloc(16, 1000);
  ASSERT_NE(pBlock, nullptr);
  FreeToGameHeap(pBlock);
  FreeToGameHeap(nullptr);
  // Equal counts show that the whole block came back and that freeing null changed nothing.
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
}

}  // namespace
