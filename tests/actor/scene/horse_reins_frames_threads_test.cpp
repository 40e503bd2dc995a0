// A ridden horse on the model world's real channels: the rider's hand holds the rein
// end its motion names, so after the frame's rider pass the horse's rein-end node is
// the rider's hand node. (Models of up to 127 nodes: the hands are nodes 125 and 126.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "actor/scene/act_model_world.h"
#include "actor/action_mgr.h"
#include "actor/scene/act_reins.h"
#include "actor/scene/model_entry.h"
#include "engine/system/safe_memory_allocator.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/support/scoped_game_heap.h"
#include "tests/support/watchdog.h"
#include "tools/engine/m1g_builder.h"

namespace {

using namespace motion_commands_test;

constexpr uint32_t kReinsFrameNodes = 127;

class HorseReinsFrames : public MotionCommandsTest {
 protected:
  void SetUp() override {
    MotionCommandsTest::SetUp();
    tools::M1gFile f;
    f.bGeometry = true;
    f.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < kReinsFrameNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      // Every node hangs from the root at a height of its own.
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, static_cast<float>(n), 0.0f));
    }
    f.skeletons.push_back(skeleton);
    m_pBigModel = zeb2::model_object_test::LoadModel(m_pScene, f);
    ASSERT_NE(m_pBigModel, nullptr);

    m_pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(m_Heap.Initialize(m_pRegion.get(), kRegion, 4, 4, 16));
    m_pWorld = std::make_unique<CActModelWorld>();
    ASSERT_TRUE(m_pWorld->Setup(&m_Heap));
    m_Mgr.m_pModelWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);

    m_Horse.Activate();
    m_Horse.m_pUnitData = m_pUnit.get();
    m_Horse.m_pMotionData = m_pCur;
    m_Horse.m_nMotion = 0;
    m_Horse.m_vAnchorPos[0] = 400.0f;
    m_Actor.m_nMotion = 68;
    m_Actor.m_vAnchorPos[0] = 100.0f;
    m_pRiderEntry = AddEntry(&m_Actor, kEntryKindBody);
    m_pHorseEntry = AddEntry(&m_Horse, kEntryKindHorse);
    ASSERT_TRUE(m_pRiderEntry != nullptr && m_pHorseEntry != nullptr);
  }
  void TearDown() override {
    m_Horse.Deactivate();
    SetBattleActionMgr(nullptr);
    m_pWorld->EndBattle();
    m_pWorld->Release();
    m_pWorld.reset();
    m_Heap.Detach();
    if (m_pBigModel != nullptr) m_pBigModel->Release();
    MotionCommandsTest::TearDown();
  }
  CModelObj* AddEntry(CActData* pOwner, uint8_t bKind) {
    CModelObj* p = m_pWorld->FindFreeEntry();
    if (p == nullptr) return nullptr;
    p->m_pOwner = pOwner;
    p->m_bKind = bKind;
    p->m_cChannel = 1;
    p->m_wFlags = kEntryInUse;
    pOwner->m_pModelObj = p;
    const float vCloth[4] = {};
    BindModelEntry(p, &m_Heap, m_pBigModel, nullptr, vCloth);
    m_pWorld->InsertEntry(p);
    return p;
  }
  // One frame, and the flip after it that waits for the rider pass.
  void Frame() {
    m_pWorld->PostMotionUpdates();
    m_pWorld->PostNodeUpdates();
    m_pWorld->PostRiderUpdates();
    m_pWorld->CompleteFrame();
    m_pWorld->FlipChannels();
  }

  static constexpr size_t kRegion = 24u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> m_pRegion{nullptr, &std::free};
  zeb2::CSafeMemoryAllocator m_Heap;
  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
  std::unique_ptr<CActModelWorld> m_pWorld;
  CActionMgr m_Mgr;
  zeb2::CModelData* m_pBigModel = nullptr;
  CActHorse m_Horse;
  CModelObj* m_pRiderEntry = nullptr;
  CModelObj* m_pHorseEntry = nullptr;
};

TEST_F(HorseReinsFrames, TheHeldReinEndFollowsTheRidersHand) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  // Binding the horse's entry gave its reins the entry.
  ASSERT_NE(m_Horse.m_pReins, nullptr);
  EXPECT_EQ(m_Horse.m_pReins->m_pHorseModel, m_pHorseEntry);

  // Riderless: the horse's own rein end.
  Frame();
  ASSERT_NE(m_pHorseEntry->m_Model.pNodeMatrices, nullptr);
  ASSERT_NE(m_pRiderEntry->m_Model.pNodeMatrices, nullptr);
  EXPECT_FALSE(zeb2::model_object_test::MatrixNear(m_pHorseEntry->m_Model.pNodeMatrices[38],
                                                   m_pRiderEntry->m_Model.pNodeMatrices[126], 1e-3f));
  const S_MATRIX44 ownEnd38 = m_pHorseEntry->m_Model.pNodeMatrices[38];
  const S_MATRIX44 ownEnd39 = m_pHorseEntry->m_Model.pNodeMatrices[39];

  // Mounted in a motion that holds rein end 38 only (second flag word bit 19).
  m_pUnit->m_aMotionRows[68].adwFlags[1] = 1u << 19;
  m_Horse.m_pRider = &m_Actor;
  m_Actor.m_pMount = &m_Horse;
  m_Horse.TakeReins();
  ASSERT_TRUE(m_Horse.IsOccupied());
  Frame();
  ASSERT_NE(m_pHorseEntry->m_Model.pNodeMatrices, nullptr);
  const S_MATRIX44* pHorseNodes = m_pHorseEntry->m_Model.pNodeMatrices;
  const S_MATRIX44* pRiderNodes = m_pRiderEntry->m_Model.pNodeMatrices;
  EXPECT_TRUE(zeb2::model_object_test::MatrixNear(pHorseNodes[38], pRiderNodes[126], 1e-5f));
  EXPECT_FALSE(zeb2::model_object_test::MatrixNear(pHorseNodes[38], ownEnd38, 1e-3f));
  EXPECT_TRUE(zeb2::model_object_test::MatrixNear(pHorseNodes[39], ownEnd39, 1e-5f)) << "rein end 39 stays on the horse";
}

}  // namespace
