// Frames of the model world on its real channels, with the workers running: node
// matrices are complete only after step D and then equal the same commands run on the
// main thread; a full output block leaves the entry without matrices for the frame; the
// player camera's snapshot reports the posed nodes only after step D; a body with a
// cloth sheet steps it once a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/scene/model_entry.h"
#include "actor/view_actor_services_impl.h"
#include "battle/core/game_mode_state.h"
#include "engine/scene/cloth/cloth_sheet.h"
#include "engine/system/dx9_system.h"
#include "engine/system/safe_memory_allocator.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tests/support/scoped_game_heap.h"
#include "tests/support/watchdog.h"

namespace {

using namespace motion_commands_test;

class ModelWorldFrames : public MotionCommandsTest {
 protected:
  void SetUp() override {
    MotionCommandsTest::SetUp();
    // The world's blocks and channels come from a heap of its own size.
    m_pRegion.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegion)));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(m_Heap.Initialize(m_pRegion.get(), kRegion, 4, 4, 16));
    m_pWorld = std::make_unique<CActModelWorld>();
    ASSERT_TRUE(m_pWorld->Setup(&m_Heap));
    ASSERT_EQ(m_pWorld->m_aOutput[0].dwSize, CActModelWorld::kOutputBlockSize);
    m_pEntry = m_pWorld->FindFreeEntry();
    ASSERT_NE(m_pEntry, nullptr);
    m_pEntry->m_pOwner = &m_Actor;
    m_pEntry->m_bKind = kEntryKindBody;
    m_pEntry->m_cChannel = 2;
    m_pEntry->m_wFlags = kEntryInUse;
    m_Actor.m_pModelObj = m_pEntry;
    m_Actor.m_vAnchorPos[0] = 100.0f;
    m_Actor.m_vAnchorPos[2] = -50.0f;
    m_Actor.m_fYaw = 0.4f;
    const float vCloth[4] = {};
    BindModelEntry(m_pEntry, &m_Heap, m_pModel, nullptr, vCloth);
    m_pWorld->InsertEntry(m_pEntry);
  }
  void TearDown() override {
    m_pWorld->EndBattle();
    m_pWorld->Release();
    m_pWorld.reset();
    m_Heap.Detach();
    MotionCommandsTest::TearDown();
  }

  // The frame's commands run on this thread into its own matrices.
  std::vector<S_MATRIX44> Direct() {
    std::vector<S_MATRIX44> nodes(kNodes);
    zeb2::S_MODEL_OBJECT object;
    object.pModelData = m_pModel;
    object.pNodeMatrices = nodes.data();
    Half h(16384);
    EXPECT_TRUE(h.writer.BeginRecord(object));
    EXPECT_TRUE(h.writer.CopyRestPose());
    m_Actor.WriteMotionCommands(&h.writer, 0);
    EXPECT_TRUE(h.writer.SetPose());
    EXPECT_TRUE(h.writer.UpdateHierarchy(&m_pEntry->m_mRoot));
    h.writer.EndRecord();
    zeb2::CModelCommandRunner runner(nullptr);
    EXPECT_TRUE(runner.RunHalf(h.half.pData, h.half.dwWritten, 1, false));
    return nodes;
  }

  static constexpr size_t kRegion = 24u << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> m_pRegion{nullptr, &std::free};
  zeb2::CSafeMemoryAllocator m_Heap;
  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
  std::unique_ptr<CActModelWorld> m_pWorld;
  CModelObj* m_pEntry = nullptr;
};

TEST_F(ModelWorldFrames, NodeMatricesAfterStepDEqualDirectSampling) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  for (uint32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    m_Actor.m_fMotionFrame = 10.0f + 7.0f * static_cast<float>(f);
    m_pWorld->PostMotionUpdates();
    EXPECT_EQ(m_pEntry->m_wFlags & kEntryNodesComplete, 0);
    m_pWorld->PostNodeUpdates();
    m_pWorld->PostRiderUpdates();
    EXPECT_EQ(m_pEntry->m_wFlags & kEntryNodesComplete, 0) << "not complete before step D";
    m_pWorld->CompleteFrame();
    ASSERT_NE(m_pEntry->m_wFlags & kEntryNodesComplete, 0);
    ASSERT_NE(m_pEntry->m_Model.pNodeMatrices, nullptr);
    const std::vector<S_MATRIX44> direct = Direct();
    for (uint32_t n = 0; n < kNodes; ++n) {
      EXPECT_TRUE(zeb2::model_object_test::MatrixNear(m_pEntry->m_Model.pNodeMatrices[n], direct[n], 1e-3f)) << n;
    }
    // The node map answers listed nodes; a node past it gives the root matrix.
    const CModelObjectPair pair(m_pEntry);
    EXPECT_EQ(pair.GetNodeMatrix(5), &m_pEntry->m_Model.pNodeMatrices[5]);
    EXPECT_EQ(pair.GetNodeMatrix(kNodes + 3), &m_pEntry->m_mRoot);
    // A body whose level has 60 nodes caches its hit nodes.
    EXPECT_TRUE(CacheHitNodes(m_pEntry));
    EXPECT_TRUE(zeb2::model_object_test::MatrixNear(m_pEntry->m_amHitNodes[12], direct[1]));
    m_pWorld->FlipChannels();
  }
  // The output blocks alternate between frames.
  EXPECT_NE(m_pWorld->m_aOutput[0].dwUsed, 0u);
  EXPECT_NE(m_pWorld->m_aOutput[1].dwUsed, 0u);
}

TEST_F(ModelWorldFrames, AFullOutputBlockLeavesTheEntryWithoutMatricesForTheFrame) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  for (S_NODE_OUTPUT_BLOCK& block : m_pWorld->m_aOutput) block.dwSize = 64;
  m_pWorld->PostMotionUpdates();
  m_pWorld->PostNodeUpdates();
  m_pWorld->PostRiderUpdates();
  m_pWorld->CompleteFrame();
  EXPECT_EQ(m_pEntry->m_Model.pNodeMatrices, nullptr);
  EXPECT_EQ(m_pEntry->m_wFlags & kEntryNodesComplete, 0);
  EXPECT_FALSE(CacheHitNodes(m_pEntry));
  EXPECT_EQ(m_pEntry->m_wFlags & kEntryHitNodesCached, 0) << "no stale cache read as fresh";
  EXPECT_EQ(CModelObjectPair(m_pEntry).GetNodeMatrix(1), nullptr);
  m_pWorld->FlipChannels();
  for (uint32_t i = 0; i < CActModelWorld::kChannelCount; ++i) {
    EXPECT_EQ(m_pWorld->m_apChannels[i]->GetAbortedHalves(), 0u);
  }
  for (S_NODE_OUTPUT_BLOCK& block : m_pWorld->m_aOutput) block.dwSize = CActModelWorld::kOutputBlockSize;
}

// The first player's actor plays the fixture actor's motion from the same spot, on an
// entry of its own, and is carried by the fixture actor (its parent).
class ModelWorldCameraFrames : public ModelWorldFrames {
 protected:
  void SetUp() override {
    ModelWorldFrames::SetUp();
    m_pActWorld = std::make_unique<CActWorld>();
    m_pActWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pActWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pPlayer = &m_pActWorld->m_aPlayer[0];
    m_pPlayer->SetOps(TallHumanOps());
    m_pPlayer->Activate();
    m_pPlayer->m_pUnitData = m_pUnit.get();
    m_pPlayer->m_pMotionData = m_pCur;
    m_pPlayer->m_nMotion = m_Actor.m_nMotion;
    std::copy(std::begin(m_Actor.m_vAnchorPos), std::end(m_Actor.m_vAnchorPos), std::begin(m_pPlayer->m_vAnchorPos));
    m_pPlayer->m_fYaw = m_Actor.m_fYaw;
    m_pPlayer->m_pParent = &m_Actor;
    m_pPlayerEntry = m_pWorld->FindFreeEntry();
    ASSERT_NE(m_pPlayerEntry, nullptr);
    m_pPlayerEntry->m_pOwner = m_pPlayer;
    m_pPlayerEntry->m_bKind = kEntryKindBody;
    m_pPlayerEntry->m_cChannel = 1;
    m_pPlayerEntry->m_wFlags = kEntryInUse;
    m_pPlayer->m_pModelObj = m_pPlayerEntry;
    const float vCloth[4] = {};
    BindModelEntry(m_pPlayerEntry, &m_Heap, m_pModel, nullptr, vCloth);
    m_pWorld->InsertEntry(m_pPlayerEntry);
  }
  void TearDown() override {
    m_pWorld->EndBattle();
    SetBattleActionMgr(nullptr);
    ModelWorldFrames::TearDown();
  }

  S_VIEW_ACTOR_SNAPSHOT Snapshot() {
    S_VIEW_ACTOR_SNAPSHOT snap{};
    EXPECT_TRUE(m_Services.GetPlayerActorSnapshot(0, &snap));
    return snap;
  }
  static void ExpectNoNodes(const S_VIEW_ACTOR_SNAPSHOT& snap) {
    EXPECT_EQ(snap.bModelPosed, 0);
    EXPECT_EQ(snap.bHasNode1, 0);
    EXPECT_EQ(snap.bHasNode22, 0);
    EXPECT_EQ(snap.parent.bHasNode1, 0);
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pActWorld;
  CActPlayer* m_pPlayer = nullptr;
  CModelObj* m_pPlayerEntry = nullptr;
  CViewActorServices m_Services;
};

TEST_F(ModelWorldCameraFrames, TheSnapshotReportsNodes1And22OfThePosedEntryOnlyAfterStepD) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  ExpectNoNodes(Snapshot());
  for (uint32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    m_Actor.m_fMotionFrame = m_pPlayer->m_fMotionFrame = 10.0f + 7.0f * static_cast<float>(f);
    m_pWorld->PostMotionUpdates();
    ExpectNoNodes(Snapshot());
    m_pWorld->PostNodeUpdates();
    m_pWorld->PostRiderUpdates();
    ExpectNoNodes(Snapshot());
    m_pWorld->CompleteFrame();
    const std::vector<S_MATRIX44> direct = Direct();
    const S_VIEW_ACTOR_SNAPSHOT snap = Snapshot();
    EXPECT_EQ(snap.bModelPosed, 1);
    ASSERT_EQ(snap.bHasNode1, 1);
    EXPECT_TRUE(zeb2::model_object_test::MatrixNear(snap.mNode1, direct[1], 1e-3f));
    ASSERT_EQ(snap.bHasNode22, 1);
    EXPECT_NEAR(snap.vNode22.x, direct[22].m[12], 1e-3f);
    EXPECT_NEAR(snap.vNode22.y, direct[22].m[13], 1e-3f);
    EXPECT_NEAR(snap.vNode22.z, direct[22].m[14], 1e-3f);
    // The parent's node 1 comes from its own entry.
    ASSERT_EQ(snap.parent.bHasNode1, 1);
    EXPECT_NEAR(snap.parent.vNode1.x, m_pEntry->m_Model.pNodeMatrices[1].m[12], 1e-5f);
    EXPECT_NEAR(snap.parent.vNode1.y, m_pEntry->m_Model.pNodeMatrices[1].m[13], 1e-5f);
    m_pWorld->FlipChannels();
  }
  // A frame whose output block was full leaves the entry unposed: no nodes reported.
  for (S_NODE_OUTPUT_BLOCK& block : m_pWorld->m_aOutput) block.dwSize = 64;
  m_pWorld->PostMotionUpdates();
  m_pWorld->PostNodeUpdates();
  m_pWorld->PostRiderUpdates();
  m_pWorld->CompleteFrame();
  ExpectNoNodes(Snapshot());
  m_pWorld->FlipChannels();
  for (S_NODE_OUTPUT_BLOCK& block : m_pWorld->m_aOutput) block.dwSize = CActModelWorld::kOutputBlockSize;
}

// The fixture's 60-node body with a cloth sheet hanging from its root node.
class ModelWorldClothFrames : public ModelWorldFrames {
 protected:
  void SetUp() override {
    ModelWorldFrames::SetUp();
    tools::M1gFile f;
    f.bGeometry = true;
    // The group shows the sheet, so the sheet steps with it.
    tools::M1gMeshGroup group;
    group.a.push_back(tools::M1gLayerEntry{"STD", zeb2::kClothPartKindSheet, 0, {}});
    f.meshGroups.push_back(group);
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < kNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, 1.0f, 0.0f));
    }
    f.skeletons.push_back(skeleton);
    f.palettes.push_back({{0, 0, 0}});
    f.bindMatrices.push_back(zeb2::kIdentity);
    tools::M1gSheet sheet = tools::MakeM1gSheetGrid(4, 4, 5.0f, 1, 0);
    sheet.rec.dwRootNode = 0;
    f.sheets.push_back(sheet);
    m_pClothModel = zeb2::model_object_test::LoadModel(m_pScene, f);
    ASSERT_NE(m_pClothModel, nullptr);
    const float vCloth[4] = {};
    BindModelEntry(m_pEntry, &m_Heap, m_pClothModel, nullptr, vCloth);
    ASSERT_NE(m_pEntry->m_Model.GetClothSet(), nullptr);
    m_pSheet = m_pEntry->m_Model.GetClothSet()->GetSheet(0);
    ASSERT_NE(m_pSheet, nullptr);
  }
  void TearDown() override {
    GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
    SetActBattleRunning(false);
    m_pWorld->EndBattle();
    if (m_pClothModel != nullptr) m_pClothModel->Release();
    ModelWorldFrames::TearDown();
  }

  // Steps A to D of one frame; the cloth flag after step B.
  bool Frame() {
    m_pWorld->PostMotionUpdates();
    EXPECT_EQ(m_pEntry->m_wFlags & kEntryClothStepped, 0) << "cleared by step A";
    m_pWorld->PostNodeUpdates();
    const bool bStepped = (m_pEntry->m_wFlags & kEntryClothStepped) != 0;
    m_pWorld->PostRiderUpdates();
    m_pWorld->CompleteFrame();
    m_pWorld->FlipChannels();
    return bStepped;
  }
  // The sheet's particles, read once the frame is complete.
  std::vector<S_VECTOR4> Particles() const {
    const S_VECTOR4* p = m_pSheet->GetPositions();
    return std::vector<S_VECTOR4>(p, p + m_pSheet->GetParticleCount());
  }
  static bool AllFinite(const std::vector<S_VECTOR4>& v) {
    for (const S_VECTOR4& p : v) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
  }

  zeb2::CModelData* m_pClothModel = nullptr;
  zeb2::CClothObject* m_pSheet = nullptr;
};

TEST_F(ModelWorldClothFrames, TheSheetStepsOnceAFrameAndStandsStillWhileTheBattleTimeStops) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  m_Actor.m_fMotionFrame = 10.0f;
  ASSERT_TRUE(Frame());
  const std::vector<S_VECTOR4> first = Particles();
  ASSERT_TRUE(AllFinite(first));
  for (uint32_t f = 0; f < 2; ++f) EXPECT_TRUE(Frame()) << f;
  const std::vector<S_VECTOR4> running = Particles();
  ASSERT_TRUE(AllFinite(running));
  // A sixtieth of a second at the sheet's rate 60: one sub-step a frame; the sheet
  // settles from its rest pose.
  EXPECT_EQ(m_pSheet->GetLastSubSteps(), 1u);
  const uint32_t dwLast = m_pSheet->GetParticleCount() - 1;
  EXPECT_GT(std::fabs(running[dwLast].z - first[dwLast].z), 1e-3f);

  // With the battle's time stopped the steps are still posted, with a zero time step.
  SetActBattleRunning(true);
  GetGameModeState().SetFlagBits(kGameModeFlagTimeStop);
  EXPECT_EQ(GetClothTimeStep(), 0.0f);
  for (uint32_t f = 0; f < 2; ++f) EXPECT_TRUE(Frame()) << f;
  const std::vector<S_VECTOR4> stopped = Particles();
  for (uint32_t i = 0; i <= dwLast; ++i) {
    EXPECT_EQ(stopped[i].x, running[i].x) << i;
    EXPECT_EQ(stopped[i].y, running[i].y) << i;
    EXPECT_EQ(stopped[i].z, running[i].z) << i;
  }
  GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
  EXPECT_FLOAT_EQ(GetClothTimeStep(), 1.0f / 60.0f);
  for (uint32_t f = 0; f < 2; ++f) EXPECT_TRUE(Frame()) << f;
  const std::vector<S_VECTOR4> resumed = Particles();
  EXPECT_TRUE(AllFinite(resumed));
  EXPECT_GT(std::fabs(resumed[dwLast].z - running[dwLast].z), 1e-3f) << "moving again";
}

}  // namespace
