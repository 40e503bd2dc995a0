// Placed effect instances: culling of placements against the view, the depth-ordered
// list, a list without room, and a batch registered through the effect channel's kind-3
// command and built into a display list with the placement matrices applied.
#include "engine/effect/effect_placement_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "platform/clock.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2 {
namespace {

using test::CTestEffect;

S_MATRIX44 Translation(float x, float y, float z) {
  S_MATRIX44 m = kIdentity;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

class EffectPlacementBatchTest : public DeviceTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    DeviceTest::SetUp();
    const S_EFFECT_SYSTEM_PARAMETERS params{4096, 1 << 18, 0, 0};
    m_pSystem = CEffectSystem::Create(m_pDevice, &params);
    ASSERT_NE(m_pSystem, nullptr);
    tools::CEffectDataWriter writer;
    const size_t c0 = writer.AddContainer();
    writer.AddParticleEffect(c0, test::HeadAt(0.0f), test::Body(0));  // one quad at the origin
    m_pData = test::LoadEffectData(writer.Build(), m_pSystem->GetHeapB());
    ASSERT_NE(m_pData, nullptr);
    for (auto*& p : m_apObjects) {
      p = CEffectObject::Create(m_pData, nullptr, m_pSystem->GetHeapB(), m_pSystem->GetBuddyHeap(), 0);
      ASSERT_NE(p, nullptr);
    }
    m_Camera.SetFromCamera(&m_CameraRecord);
  }
  void TearDown() override {
    for (auto* p : m_apObjects) {
      if (p != nullptr) p->Release();
    }
    if (m_pData != nullptr) m_pData->Release();
    if (m_pSystem != nullptr) m_pSystem->Release();
    DeviceTest::TearDown();
    plat::UseRealClock();
  }

  // A batch in m_Block with the list room, one record per object given and 16 nodes.
  S_EFFECT_PLACEMENT_BATCH* MakeBatch(uint32_t dwRoom, uint32_t dwRecords) {
    m_Block.assign(EffectPlacementBatchBytes(dwRoom, dwRecords, 16) / sizeof(std::max_align_t) + 1, {});
    return EffectPlacementBatchInit(m_Block.data(), m_Block.size() * sizeof(std::max_align_t), dwRoom, dwRecords, 16);
  }
  static std::vector<const S_MATRIX44*> Listed(const S_EFFECT_PLACEMENT_BATCH* pBatch) {
    std::vector<const S_MATRIX44*> out;
    for (const auto* p = pBatch->pList; p != pBatch->pListEnd; ++p) out.push_back(p->pMatrix);
    return out;
  }

  test::CTestEffectKind m_Kind;
  CEffectSystem* m_pSystem = nullptr;
  CEffectData* m_pData = nullptr;
  CEffectObject* m_apObjects[2] = {};
  const S_CAMERA m_CameraRecord = test::LookAlongZ({0, 0, -10, 1}, 1.0f, 100.0f);
  CEffectCamera m_Camera;
  std::vector<std::max_align_t> m_Block;
};

TEST_F(EffectPlacementBatchTest, APointAtTheViewCentreIsVisibleOnlyBetweenNearAndFar) {
  // The eye is at z = -10, near 1, far 100: visible for z in (-9, 90).
  struct SCase {
    float z;
    bool bVisible;
  };
  const SCase cases[] = {{-9.5f, false}, {-8.5f, true}, {0.0f, true}, {89.0f, true}, {91.0f, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.z);
    S_EFFECT_PLACEMENT_BATCH* pBatch = MakeBatch(4, 1);
    ASSERT_NE(pBatch, nullptr);
    const S_MATRIX44 m = Translation(0.0f, 0.0f, c.z);
    pBatch->pRecords[0] = {m_apObjects[0], &m, 0.0f, 0, 1};
    test::CRecordingEngine engine;
    EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
    EXPECT_EQ(pBatch->dwListedCount, c.bVisible ? 1u : 0u);
    ASSERT_EQ(engine.m_Added.size(), c.bVisible ? 1u : 0u);
    if (c.bVisible) {
      // A transform node under the placement matrix, at the placement's depth.
      const auto* pNode = static_cast<const S_EFFECT_TRANSFORM_NODE*>(engine.m_Added[0].pItem);
      EXPECT_EQ(pNode->dwKind, kEffectPrimTransform);
      EXPECT_EQ(pNode->pMatrix, &m);
      EXPECT_EQ(pNode->pSubPrimitive, &static_cast<CTestEffect*>(m_apObjects[0]->GetContainer(0)->GetEffect(0))->m_Quad);
      EXPECT_NEAR(engine.m_Added[0].fDepth, (c.z + 10.0f) / 100.0f, 1e-5f);
    }
  }
}

TEST_F(EffectPlacementBatchTest, TheRadiusWidensTheViewAndPlacementsOffScreenAreSkipped) {
  S_EFFECT_PLACEMENT_BATCH* pBatch = MakeBatch(4, 2);
  ASSERT_NE(pBatch, nullptr);
  // 30 to the side at 10 in front of the eye lies outside a 60-degree view...
  const S_MATRIX44 aSide[] = {Translation(30.0f, 0.0f, 0.0f)};
  pBatch->pRecords[0] = {m_apObjects[0], aSide, 0.0f, 0, 1};
  // ...unless its radius reaches into it; a record with no placements is skipped.
  pBatch->pRecords[1] = {m_apObjects[1], aSide, 0.0f, 0, 0};
  test::CRecordingEngine engine;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_EQ(pBatch->dwListedCount, 0u);
  pBatch->pRecords[0].fRadius = 25.0f;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_EQ(pBatch->dwListedCount, 1u);
  EXPECT_EQ(engine.m_Added.size(), 1u);
}

TEST_F(EffectPlacementBatchTest, EqualDepthsKeepTheirOrderAndTheNearestIsSubmittedFirst) {
  S_EFFECT_PLACEMENT_BATCH* pBatch = MakeBatch(8, 2);
  ASSERT_NE(pBatch, nullptr);
  const S_MATRIX44 a[] = {Translation(0, 0, 20), Translation(-1, 0, 5), Translation(1, 0, 5)};
  const S_MATRIX44 b[] = {Translation(0, 0, 5), Translation(0, 0, -5)};
  pBatch->pRecords[0] = {m_apObjects[0], a, 0.0f, 0, 3};
  pBatch->pRecords[1] = {m_apObjects[1], b, 0.0f, 0, 2};
  test::CRecordingEngine engine;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  // Depth of (±1, 0, 5) and (0, 0, 5) is the same: found order stays.
  const std::vector<const S_MATRIX44*> expected = {&b[1], &a[1], &a[2], &b[0], &a[0]};
  EXPECT_EQ(Listed(pBatch), expected);
  ASSERT_EQ(engine.m_Added.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(static_cast<const S_EFFECT_TRANSFORM_NODE*>(engine.m_Added[i].pItem)->pMatrix, expected[i]) << i;
  }
  // The test effect's depth comes through the placed camera: the placement's own.
  EXPECT_NEAR(engine.m_Added[0].fDepth, 0.05f, 1e-5f);
  EXPECT_NEAR(engine.m_Added[4].fDepth, 0.30f, 1e-5f);
  // The next frame starts a new list and reuses the nodes.
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_EQ(Listed(pBatch), expected);
  EXPECT_EQ(engine.m_Added[5].pItem, engine.m_Added[0].pItem);
}

TEST_F(EffectPlacementBatchTest, AListWithoutRoomForEveryVisiblePlacementSubmitsNothing) {
  S_EFFECT_PLACEMENT_BATCH* pBatch = MakeBatch(3, 1);
  ASSERT_NE(pBatch, nullptr);
  const S_MATRIX44 a[] = {Translation(0, 0, 1), Translation(0, 0, 2), Translation(0, 0, 3), Translation(0, 0, 4)};
  pBatch->pRecords[0] = {m_apObjects[0], a, 0.0f, 0, 4};
  test::CRecordingEngine engine;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_TRUE(engine.m_Added.empty());
  EXPECT_EQ(pBatch->dwListedCount, 0u);
  EXPECT_EQ(static_cast<CTestEffect*>(m_apObjects[0]->GetContainer(0)->GetEffect(0))->m_nSubmits, 0);
  // Three fit.
  pBatch->pRecords[0].wCount = 3;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_EQ(engine.m_Added.size(), 3u);
  // A direct insert into a full list is refused.
  EXPECT_FALSE(EffectPlacementInsert(pBatch, &pBatch->pRecords[0], 0.0f, &a[0]));
}

TEST_F(EffectPlacementBatchTest, NodesRunningOutDropTheRestAndABatchWithoutAListDoesNothing) {
  std::vector<std::max_align_t> block(EffectPlacementBatchBytes(4, 1, 2) / sizeof(std::max_align_t) + 1);
  S_EFFECT_PLACEMENT_BATCH* pBatch =
      EffectPlacementBatchInit(block.data(), block.size() * sizeof(std::max_align_t), 4, 1, 2);
  ASSERT_NE(pBatch, nullptr);
  EXPECT_EQ(EffectPlacementBatchInit(block.data(), EffectPlacementBatchBytes(4, 1, 2) - 1, 4, 1, 2), nullptr);
  const S_MATRIX44 a[] = {Translation(0, 0, 1), Translation(0, 0, 2), Translation(0, 0, 3)};
  pBatch->pRecords[0] = {m_apObjects[0], a, 0.0f, 0, 3};
  test::CRecordingEngine engine;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_EQ(pBatch->dwListedCount, 3u);
  EXPECT_EQ(engine.m_Added.size(), 2u);
  pBatch->pList = nullptr;
  EffectPlacementBatchSubmit(pBatch, &engine, &m_Camera);
  EXPECT_EQ(engine.m_Added.size(), 2u);
}

TEST_F(EffectPlacementBatchTest, AChannelCommandBuildsEachPlacementsQuadWhereItsMatrixPutsIt) {
  CDX9EffectDisplayList* pList = m_pSystem->CreateDisplayList(128, 2, nullptr);
  ASSERT_NE(pList, nullptr);
  const CEffectChannel::S_PARAMETERS channelParams{16, 3, 0};
  CEffectChannel* pChannel = CEffectChannel::Create(CDX9System::GetAllocator(), m_pSystem, &channelParams);
  ASSERT_NE(pChannel, nullptr);

  S_EFFECT_PLACEMENT_BATCH* pBatch = MakeBatch(4, 1);
  ASSERT_NE(pBatch, nullptr);
  const S_MATRIX44 a[] = {Translation(3, 0, 20), Translation(-2, 1, 10), Translation(500, 0, 10)};
  pBatch->pRecords[0] = {m_apObjects[0], a, 0.5f, 0, 3};

  ASSERT_EQ(CEffectSystem::BeginFrame(1, pList, &m_CameraRecord, nullptr, nullptr), pList);
  pChannel->StartFrame(pList);
  pChannel->GetRing()->Push(
      CCommandRing::Record{pBatch, 0, 0.0f, CCommandRing::kFlagSubmit, CEffectChannel::kKindPlacementBatch});
  pChannel->PostFrameEnd();
  pChannel->Release();  // joins the worker: the frame has been registered and built

  const S_EFFECT_DISPLAY_SLOT& slot = pList->GetSlot(pList->GetCurrentSlotIndex());
  ASSERT_EQ(slot.dwState, kEffectSlotReady);
  ASSERT_EQ(slot.dwRecordCount, 2u);  // the third placement lies outside the view
  const auto* pVertices = static_cast<const S_EFFECT_VERTEX*>(slot.pVertexStream->Lock(0, 0, 0));
  ASSERT_NE(pVertices, nullptr);
  // Far to near; each quad's centre is the mean of its four corners.
  const float expected[2][3] = {{3, 0, 20}, {-2, 1, 10}};
  for (uint32_t r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const uint32_t first = slot.pRecords[r].dwFirstVertex;
    EXPECT_EQ(slot.pRecords[r].GetVertexCount(), 4u);
    float centre[3] = {};
    for (uint32_t k = 0; k < 4; ++k) {
      centre[0] += pVertices[first + k].x / 4;
      centre[1] += pVertices[first + k].y / 4;
      centre[2] += pVertices[first + k].z / 4;
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], expected[r][i], 1e-4f);
  }
  slot.pVertexStream->Unlock();
  pList->Release();
}

}  // namespace
}  // namespace zeb2
