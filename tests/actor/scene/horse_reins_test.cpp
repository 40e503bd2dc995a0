// The reins: the rein ends a rider's motion holds follow its hands, the rest of the
// horse's nodes are the horse model's, anything unusable answers the identity, and the
// held ends reach the model worker as one node-override command.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/kinds/act_horse.h"
#include "actor/scene/act_reins.h"
#include "engine/system/math_values.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace {

using motion_commands_test::Half;
using zeb2::model_object_test::MatrixEq;

constexpr uint32_t kReinsNodes = 130;
constexpr uint32_t kRiderRowBit18 = 1u << 18;  // second flag word: holds rein end 39
constexpr uint32_t kRiderRowBit19 = 1u << 19;  // second flag word: holds rein end 38

class HorseReinsTest : public zeb2::ModelSceneTest {
 protected:
  void SetUp() override {
    ModelSceneTest::SetUp();
    tools::M1gFile f;
    f.bGeometry = true;
    f.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < kReinsNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, 1.0f, 0.0f));
    }
    f.skeletons.push_back(skeleton);
    m_pModel = zeb2::model_object_test::LoadModel(m_pScene, f);
    ASSERT_NE(m_pModel, nullptr);
    for (uint32_t n = 0; n < kReinsNodes; ++n) {
      m_aHorseNodes[n] = zeb2::TestMatrix(static_cast<float>(n));
      m_aRiderNodes[n] = zeb2::TestMatrix(1000.0f + static_cast<float>(n));
    }
    for (CModelObj* p : {&m_HorseEntry, &m_RiderEntry}) p->m_Model.SetModelData(m_pModel);
    m_HorseEntry.m_Model.pNodeMatrices = m_aHorseNodes.data();
    m_RiderEntry.m_Model.pNodeMatrices = m_aRiderNodes.data();

    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pHorse = &m_pWorld->m_aHorse[0];
    m_pHorse->Activate();
    m_pRider = m_pWorld->CreateKindInOfficerSlot(0, 1);
    ASSERT_NE(m_pRider, nullptr);
    m_pRider->Activate();
    m_pRider->m_pUnitData = m_pUnit.get();
    m_pRider->m_nMotion = 68;
    m_pRider->m_pModelObj = &m_RiderEntry;
    m_pHorse->m_pModelObj = &m_HorseEntry;
  }
  void TearDown() override {
    m_pHorse->Deactivate();
    SetBattleActionMgr(nullptr);
    for (CModelObj* p : {&m_HorseEntry, &m_RiderEntry}) {
      p->m_Model.pNodeMatrices = nullptr;
      p->m_Model.ReleaseResources();
    }
    if (m_pModel != nullptr) m_pModel->Release();
    ModelSceneTest::TearDown();
  }
  // The rider mounts in a motion whose second flag word holds the bits.
  void Mount(uint32_t dwWordB) {
    m_pUnit->m_aMotionRows[68].adwFlags[1] = dwWordB;
    m_pHorse->m_pRider = m_pRider;
    m_pRider->m_pMount = m_pHorse;
    m_pHorse->TakeReins();
  }

  zeb2::CModelData* m_pModel = nullptr;
  std::vector<S_MATRIX44> m_aHorseNodes = std::vector<S_MATRIX44>(kReinsNodes);
  std::vector<S_MATRIX44> m_aRiderNodes = std::vector<S_MATRIX44>(kReinsNodes);
  CModelObj m_HorseEntry;
  CModelObj m_RiderEntry;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_Mgr;
  CActHorse* m_pHorse = nullptr;
  CActData* m_pRider = nullptr;
};

TEST_F(HorseReinsTest, TheRidersMotionChoosesWhichReinEndsItsHandsHold) {
  ASSERT_TRUE(BindHorseReins(m_pHorse, &m_HorseEntry));
  const CReinsAttachment* pReins = m_pHorse->m_pReins;
  ASSERT_NE(pReins, nullptr);
  EXPECT_FALSE(m_pHorse->IsOccupied());

  // Bit 19 without bit 18: only rein end 38, on the right hand (node 126).
  Mount(kRiderRowBit19);
  EXPECT_EQ(pReins->m_anSideState[0], kReinsHeldRight);
  EXPECT_EQ(pReins->m_anSideState[1], kReinsFree);
  EXPECT_TRUE(m_pHorse->IsOccupied());
  EXPECT_FALSE(m_pHorse->IsAvailable());
  EXPECT_EQ(pReins->GetNodeMatrixPointer(38), &m_aRiderNodes[126]);
  EXPECT_EQ(pReins->GetNodeMatrixPointer(39), &m_aHorseNodes[39]);
  EXPECT_EQ(pReins->GetNodeMatrixPointer(7), &m_aHorseNodes[7]);

  // Both bits: the left hand (node 125) takes rein end 39 as well.
  Mount(kRiderRowBit18 | kRiderRowBit19);
  EXPECT_EQ(pReins->GetNodeMatrixPointer(38), &m_aRiderNodes[126]);
  EXPECT_EQ(pReins->GetNodeMatrixPointer(39), &m_aRiderNodes[125]);

  // Neither: the horse is ridden but nothing is held, so it is not occupied.
  Mount(0);
  EXPECT_FALSE(m_pHorse->IsOccupied());
  EXPECT_EQ(pReins->GetNodeMatrixPointer(38), &m_aHorseNodes[38]);

  // Dismounting lets go of the rider's model.
  Mount(kRiderRowBit19);
  m_pHorse->Dismount(false);
  EXPECT_EQ(pReins->m_pRiderModel, nullptr);
  EXPECT_FALSE(m_pHorse->IsOccupied());
  EXPECT_EQ(pReins->GetNodeMatrixPointer(38), &m_aHorseNodes[38]);
}

TEST_F(HorseReinsTest, UnusableNodesAnswerTheIdentity) {
  ASSERT_TRUE(BindHorseReins(m_pHorse, &m_HorseEntry));
  const CReinsAttachment& reins = *m_pHorse->m_pReins;
  S_MATRIX44 m = zeb2::TestMatrix(-3.0f);
  // Past the model's node tables.
  EXPECT_TRUE(MatrixEq(*reins.GetNodeMatrixPointer(500), zeb2::kIdentity));
  reins.GetNodeMatrix(500, &m);
  EXPECT_TRUE(MatrixEq(m, zeb2::kIdentity));
  // A parent node id without a parent.
  const uint32_t dwParentNode = zeb2::IModelAttachment::kParentBoneFlag | 3u;
  EXPECT_FALSE(reins.IsUsable(dwParentNode));
  EXPECT_TRUE(MatrixEq(*reins.GetNodeMatrixPointer(dwParentNode), zeb2::kIdentity));
  const S_MATRIX44 in = zeb2::TestMatrix(5.0f);
  reins.MultiplyNodeMatrix(dwParentNode, &m, &in);
  EXPECT_TRUE(MatrixEq(m, in));
  // A usable node answers the horse's matrix.
  reins.GetNodeMatrix(9, &m);
  EXPECT_TRUE(MatrixEq(m, m_aHorseNodes[9]));
  // No model data: nothing is usable, the rein ends included.
  CReinsAttachment bare;
  bare.m_pRiderModel = &m_RiderEntry;
  bare.m_anSideState[0] = kReinsHeldRight;
  EXPECT_TRUE(MatrixEq(*bare.GetNodeMatrixPointer(38), zeb2::kIdentity));
  bare.GetNodeInverseMatrix(38, &m);
  EXPECT_TRUE(MatrixEq(m, zeb2::kIdentity));
  bare.GetBoneMatrix(38, &m);
  EXPECT_TRUE(MatrixEq(m, zeb2::kIdentity));
}

TEST_F(HorseReinsTest, HeldReinEndsReachTheWorkerAsOneNodeOverrideCommand) {
  ASSERT_TRUE(BindHorseReins(m_pHorse, &m_HorseEntry));
  CReinsAttachment& reins = *m_pHorse->m_pReins;
  Mount(kRiderRowBit18 | kRiderRowBit19);
  Half h;
  ASSERT_TRUE(h.writer.BeginRecord(*m_HorseEntry.m_Model.GetRecord()));
  EXPECT_EQ(reins.PostNodeOverrides(&h.writer), 2u);
  h.writer.EndRecord();
  EXPECT_EQ(h.Opcodes(), std::vector<uint8_t>{zeb2::kModelCmdApplyNodeOverrides});
  zeb2::CModelCommandRunner runner(nullptr);
  ASSERT_TRUE(runner.RunHalf(h.half.pData, h.half.dwWritten, 1, false));
  EXPECT_TRUE(MatrixEq(m_aHorseNodes[38], m_aRiderNodes[126]));
  EXPECT_TRUE(MatrixEq(m_aHorseNodes[39], m_aRiderNodes[125]));
  EXPECT_TRUE(MatrixEq(m_aHorseNodes[40], zeb2::TestMatrix(40.0f)));

  // Nothing held: no command.
  Mount(0);
  Half empty;
  ASSERT_TRUE(empty.writer.BeginRecord(*m_HorseEntry.m_Model.GetRecord()));
  EXPECT_EQ(reins.PostNodeOverrides(&empty.writer), 0u);
  EXPECT_TRUE(empty.Opcodes().empty());
}

TEST_F(HorseReinsTest, ReinsComeFromAPoolAndSurviveAReset) {
  ASSERT_TRUE(BindHorseReins(m_pHorse, &m_HorseEntry));
  CReinsAttachment* pReins = m_pHorse->m_pReins;
  Mount(kRiderRowBit19);
  m_pHorse->Reset();
  EXPECT_EQ(m_pHorse->m_pReins, pReins);
  EXPECT_EQ(pReins->m_pHorseModel, nullptr);
  EXPECT_EQ(pReins->m_anSideState[0], kReinsFree);
  EXPECT_FLOAT_EQ(m_pHorse->m_fBonusHoldTimer, -1.0f);
  // Deactivation hands them back; the next horse may take them.
  m_pHorse->Deactivate();
  EXPECT_EQ(m_pHorse->m_pReins, nullptr);
  CActHorse& other = m_pWorld->m_aHorse[1];
  other.Activate();
  ASSERT_TRUE(BindHorseReins(&other, &m_HorseEntry));
  EXPECT_NE(other.m_pReins, nullptr);
  other.Deactivate();
  m_pHorse->Activate();
}

}  // namespace
