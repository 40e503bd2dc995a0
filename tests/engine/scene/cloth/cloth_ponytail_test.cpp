// Ponytail chains: records refused at load, the one-joint pendulum, a chain hanging and
// swinging without stiffness, the anchor spring, a tip node holding the strand's end,
// sub-step counting and the stall cap, resets (requested and after a root jump), the
// node-matrix output, the group mask and a sphere the strand rests on.
#include "engine/scene/cloth/cloth_ponytail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/engine/scene/cloth/cloth_chain_fixture.h"

namespace zeb2 {
namespace {

using namespace cloth_chain_test;

class PonytailTest : public ChainTest {
 protected:
  void TearDown() override {
    if (m_pChain != nullptr) m_pChain->Release();
    m_pChain = nullptr;
    ChainTest::TearDown();
  }

  CPonytailObject* Build(const ChainModel& m, const tools::M1gChain& chain) {
    EXPECT_TRUE(LoadChainModel(m, chain));
    if (m_pData == nullptr) return nullptr;
    m_pChain = MakeChainObject();
    return m_pChain;
  }

  // Runs frames of 1/60 s for the given simulated time; returns the lowest y the free
  // end reached and the smallest and largest x it had.
  struct Track {
    float fMinY = 1e30f;
    float fMinX = 1e30f;
    float fMaxX = -1e30f;
  };
  Track Run(float fSeconds, const S_MATRIX44& root = kIdentity) {
    Track t;
    const int nFrames = static_cast<int>(fSeconds * 60.0f + 0.5f);
    for (int i = 0; i < nFrames; ++i) {
      Pose(root);
      Frame(m_pChain, m_Object, 1.0f / 60.0f);
      const S_VECTOR4 e = m_pChain->GetFreeEnd();
      t.fMinY = std::min(t.fMinY, e.y);
      t.fMinX = std::min(t.fMinX, e.x);
      t.fMaxX = std::max(t.fMaxX, e.x);
    }
    return t;
  }

  // Every segment within tolerance of its rest length and starting where the previous
  // one ends.
  void ExpectConnected(float fTolerance) {
    for (uint32_t k = 0; k < m_pChain->GetJointCount(); ++k) {
      const S_PONYTAIL_JOINT& joint = m_pChain->GetJoint(k);
      EXPECT_NEAR(joint.fLength, joint.fRestLength, fTolerance) << "segment " << k;
      if (k + 1 < m_pChain->GetJointCount()) {
        const S_VECTOR4 end = {joint.matrix.m[12] + joint.matrix.m[0] * joint.fLength,
                               joint.matrix.m[13] + joint.matrix.m[1] * joint.fLength,
                               joint.matrix.m[14] + joint.matrix.m[2] * joint.fLength, 1.0f};
        EXPECT_LT(Distance(end, JointStart(*m_pChain, k + 1)), 1e-3f) << "joint " << k;
      }
    }
  }

  CPonytailObject* m_pChain = nullptr;
};

TEST_F(PonytailTest, RecordsThatCannotRunAreRefused) {
  struct Case {
    const char* pszName;
    uint8_t byMultiplier;
    float fRateBase;
    float fSettleTime;
    float fSettleStep;
    bool bAccepted;
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Case aCases[] = {
      {"multiplier 0", 0, 60.0f, 0.0f, 0.0f, false},
      {"rate base 0", 1, 0.0f, 0.0f, 0.0f, false},
      {"negative rate", 1, -60.0f, 0.0f, 0.0f, false},
      {"NaN rate", 1, kNaN, 0.0f, 0.0f, false},
      {"settling with step 0", 1, 60.0f, 0.5f, 0.0f, false},
      {"settling with a negative step", 1, 60.0f, 0.5f, -0.01f, false},
      {"settling with a NaN step", 1, 60.0f, 0.5f, kNaN, false},
      {"no settling, step 0", 1, 60.0f, 0.0f, 0.0f, true},
      {"settling", 2, 30.0f, 0.1f, 1.0f / 60.0f, true},
  };
  ChainModel m;
  ASSERT_TRUE(LoadChainModel(m, MakeChain(m)));
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    S_CLOTH_CHAIN chain = m_pData->m_Cloth.pChains[0];
    chain.rec.bySubStepMultiplier = c.byMultiplier;
    chain.rec.fRateBase = c.fRateBase;
    chain.rec.fSettleTime = c.fSettleTime;
    chain.rec.fSettleStep = c.fSettleStep;
    CPonytailObject* p = CPonytailObject::Create(&m_Handle, &chain, m_pData, &m_Object, nullptr, 0, false);
    EXPECT_EQ(p != nullptr, c.bAccepted);
    if (p != nullptr) {
      Frame(p, m_Object, 1.0f / 60.0f);
      p->Release();
    }
  }
}

TEST_F(PonytailTest, OneJointWithoutStiffnessSwingsLikeAPendulum) {
  ChainModel m;
  ASSERT_NE(Build(m, MakeChain(m)), nullptr);
  // Horizontal at rest; released, it swings down through the bottom and up the other
  // side, keeping its length and its fixed start.
  const Track t = Run(1.5f);
  EXPECT_NEAR(t.fMinY, -m.fLength, 0.3f);
  EXPECT_LT(t.fMinX, -0.6f * m.fLength) << "it swings to the far side";
  ExpectConnected(0.05f);
  EXPECT_LT(Distance(JointStart(*m_pChain, 0), {0, 0, 0, 1}), 1e-5f);
}

TEST_F(PonytailTest, AnchorSpringHoldsOneJointNearItsRestDirection) {
  ChainModel m;
  ASSERT_NE(Build(m, MakeChain(m, 0.0f, 0.5f)), nullptr);
  const Track free = Run(3.0f);
  m_pChain->Release();
  m_pChain = nullptr;
  DropModel();

  ASSERT_NE(Build(m, MakeChain(m, 40.0f, 0.5f)), nullptr);
  Run(3.0f);
  const S_VECTOR4 e = m_pChain->GetFreeEnd();
  EXPECT_GT(e.x, 0.5f * m.fLength) << "still mostly along its rest direction";
  EXPECT_GT(e.y, free.fMinY + 1.0f) << "sags less than the free chain";
  ExpectConnected(0.05f);
}

TEST_F(PonytailTest, ChainWithoutStiffnessHangsUnderGravity) {
  ChainModel m;
  m.dwJoints = 4;
  m.fLength = 5.0f;
  ASSERT_NE(Build(m, MakeChain(m, 0.0f, 0.3f)), nullptr);
  const Track t = Run(0.5f);
  EXPECT_LT(t.fMinY, -5.0f) << "it falls";
  EXPECT_LT(t.fMinX, 15.0f) << "and swings in";
  Run(8.0f);
  // Damped by the air it ends hanging straight down from its fixed start.
  const S_VECTOR4 e = m_pChain->GetFreeEnd();
  EXPECT_NEAR(e.x, 0.0f, 1.5f);
  EXPECT_NEAR(e.y, -20.0f, 1.0f);
  ExpectConnected(0.2f);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_LT(m_pChain->GetJoint(k).matrix.m[1], -0.9f) << "segment " << k << " points down";
}

TEST_F(PonytailTest, TipNodeHoldsTheEndWhileTheMiddleSwings) {
  ChainModel m;
  m.dwJoints = 4;
  m.fLength = 5.0f;
  m.bTip = true;
  ASSERT_NE(Build(m, MakeChain(m, 0.0f, 0.1f)), nullptr);
  ASSERT_TRUE(m_pChain->HasTip());
  float fMiddleLowest = 0.0f;
  for (int i = 0; i < 120; ++i) {
    // The tip moves toward the root and down, so the strand has slack to swing.
    const float f = std::min(1.0f, static_cast<float>(i) / 60.0f);
    const S_VECTOR4 offset = {-6.0f * f, -4.0f * f, 2.0f * f, 0.0f};
    Pose(kIdentity, offset);
    Frame(m_pChain, m_Object, 1.0f / 60.0f);
    const S_VECTOR4 expected = {20.0f + offset.x, offset.y, offset.z, 1.0f};
    ASSERT_LT(Distance(m_pChain->GetFreeEnd(), expected), 1e-3f) << "frame " << i;
    fMiddleLowest = std::min(fMiddleLowest, JointStart(*m_pChain, 2).y);
  }
  EXPECT_LT(fMiddleLowest, -5.0f) << "the middle sags and swings under gravity";
  EXPECT_LT(Distance(JointStart(*m_pChain, 0), {0, 0, 0, 1}), 1e-5f);
}

TEST_F(PonytailTest, SubStepsFollowTheRateAndAreCappedAfterAStall) {
  ChainModel m;
  ASSERT_NE(Build(m, MakeChain(m)), nullptr);
  Frame(m_pChain, m_Object, 1.0f / 60.0f);  // the reset at the first step
  // 1.5 sub-steps a frame, rounded to nearest with the remainder carried: one or two
  // each frame, none lost over many frames.
  uint32_t dwTotal = 0;
  for (int i = 0; i < 40; ++i) {
    Frame(m_pChain, m_Object, 1.0f / 40.0f);
    const uint32_t n = m_pChain->GetLastSubSteps();
    EXPECT_TRUE(n == 1 || n == 2) << "frame " << i << ": " << n;
    dwTotal += n;
    EXPECT_LE(std::fabs(m_pChain->GetTimeAccumulator()), 0.5f / 60.0f + 1e-5f);
  }
  EXPECT_EQ(dwTotal, 60u);
  for (int i = 0; i < 3; ++i) {
    Frame(m_pChain, m_Object, 1.0f / 60.0f);
    EXPECT_EQ(m_pChain->GetLastSubSteps(), 1u);
  }

  Frame(m_pChain, m_Object, 2.0f);
  EXPECT_EQ(m_pChain->GetLastSubSteps(), 6u) << "0.1 s worth at 60 per second";
  EXPECT_EQ(m_pChain->GetTimeAccumulator(), 0.0f) << "the rest of the stall is dropped";
}

TEST_F(PonytailTest, ResetPutsTheChainBackAtRest) {
  ChainModel m;
  m.dwJoints = 3;
  ASSERT_NE(Build(m, MakeChain(m)), nullptr);
  Run(0.5f);
  ASSERT_LT(m_pChain->GetFreeEnd().y, -5.0f);
  m_pChain->RequestReset();
  Frame(m_pChain, m_Object, 1.0f / 60.0f);
  // Back along +x, one sub-step into its fall at most.
  const S_VECTOR4 e = m_pChain->GetFreeEnd();
  EXPECT_NEAR(e.x, 30.0f, 0.1f);
  EXPECT_NEAR(e.y, 0.0f, 0.1f);
  EXPECT_FALSE(m_pChain->IsResetRequested());
}

TEST_F(PonytailTest, RootJumpBeyondTheLimitResetsAroundTheNewRoot) {
  ChainModel m;
  m.dwJoints = 2;
  ASSERT_NE(Build(m, MakeChain(m)), nullptr);
  Run(0.5f);
  ASSERT_LT(m_pChain->GetFreeEnd().y, -5.0f);
  const S_MATRIX44 far = model_object_test::Translation(5000.0f, 0.0f, 0.0f);
  Pose(far);
  Frame(m_pChain, m_Object, 1.0f / 60.0f);
  // Root-local: at rest again instead of dragged through the jump.
  EXPECT_NEAR(m_pChain->GetFreeEnd().x, 20.0f, 0.1f);
  EXPECT_NEAR(m_pChain->GetFreeEnd().y, 0.0f, 0.1f);
  EXPECT_NEAR(m_pChain->GetRootMatrix().m[12], 5000.0f, 1e-3f);
}

TEST_F(PonytailTest, JointsAreWrittenIntoTheNodeMatricesUnderTheRoot) {
  ChainModel m;
  m.dwJoints = 2;
  ASSERT_NE(Build(m, MakeChain(m)), nullptr);
  const S_MATRIX44 root = model_object_test::Translation(100.0f, 50.0f, -20.0f);
  for (int i = 0; i < 10; ++i) {
    Pose(root);
    Frame(m_pChain, m_Object, 1.0f / 60.0f);
  }
  for (uint32_t k = 0; k < 2; ++k) {
    const S_MATRIX44& node = m_aNodes[1 + k];
    const S_MATRIX44& joint = m_pChain->GetJoint(k).matrix;
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(node.m[i], joint.m[i]) << "joint " << k << " element " << i;
    EXPECT_FLOAT_EQ(node.m[12], joint.m[12] + 100.0f);
    EXPECT_FLOAT_EQ(node.m[13], joint.m[13] + 50.0f);
    EXPECT_FLOAT_EQ(node.m[14], joint.m[14] - 20.0f);
  }
  EXPECT_LT(m_aNodes[2].m[13], 50.0f - 1.0f) << "the second joint has fallen";
}

TEST_F(PonytailTest, GroupMaskExcludesNodeSetsWithoutTheJoints) {
  ChainModel m;
  m.dwJoints = 2;
  m.bSecondNodeSet = true;
  ASSERT_NE(Build(m, MakeChain(m)), nullptr);
  EXPECT_EQ(m_pChain->GetGroupMask(), 0x2u);
}

TEST_F(PonytailTest, StrandRestsOnACollisionSphere) {
  ChainModel m;
  m.dwJoints = 3;
  m.fLength = 5.0f;
  m.bSphere = true;
  // A sphere of radius 6 under the middle of the horizontal strand.
  m.afSphere[0] = 8.0f;
  m.afSphere[1] = -8.0f;
  m.afSphere[3] = 6.0f;
  ASSERT_NE(Build(m, MakeChain(m, 0.0f, 0.5f)), nullptr);
  for (int i = 0; i < 180; ++i) {
    Frame(m_pChain, m_Object, 1.0f / 60.0f);
    for (uint32_t k = 1; k < 3; ++k) {
      const S_VECTOR4 p = JointStart(*m_pChain, k);
      ASSERT_GT(Distance(p, {8.0f, -8.0f, 0.0f, 1.0f}), 6.0f - 0.3f) << "joint " << k << " frame " << i;
    }
  }
  // Without the sphere the strand would hang straight down from the origin.
  EXPECT_GT(JointStart(*m_pChain, 2).x, 3.0f);
}

TEST_F(PonytailTest, RestShapeKeepsTheBendBetweenJoints) {
  // Joint 1 turned 90 degrees about z at rest: the strand bends from +x to +y. Without
  // gravity, stiff springs hold that bend with the rest-shape flag and straighten the
  // strand without it.
  for (const bool bRestShape : {true, false}) {
    SCOPED_TRACE(bRestShape ? "rest shape kept" : "no rest shape");
    ChainModel m;
    m.dwJoints = 2;
    tools::M1gChain chain = MakeChain(m, 5.0f, 0.5f);
    chain.rec.fGravityScale = 0.0f;
    chain.rec.byRestShape = bRestShape ? 1 : 0;
    tools::M1gFile f = ChainModelFile(m, chain);
    S_MODEL_REST_POSE& pose = f.skeletons[0].restPoses[2];
    pose.afRotation[2] = 0.70710678f;
    pose.afRotation[3] = 0.70710678f;
    m_Model = m;
    m_pData = model_object_test::LoadModel(m_pScene, f);
    ASSERT_NE(m_pData, nullptr);
    m_Object.SetModelData(m_pData);
    m_Object.pNodeMatrices = m_aNodes.data();
    m_Buffer.pAllocator = CDX9System::GetAllocator();
    m_Handle.pAllocator = CDX9System::GetAllocator();
    m_Handle.pBuffer = &m_Buffer;
    m_pChain = MakeChainObject();
    ASSERT_NE(m_pChain, nullptr);
    Run(4.0f);
    const S_MATRIX44& second = m_pChain->GetJoint(1).matrix;
    if (bRestShape) {
      EXPECT_NEAR(second.m[1], 1.0f, 0.05f) << "still along +y";
    } else {
      EXPECT_NEAR(second.m[0], 1.0f, 0.05f) << "straightened along +x";
    }
    EXPECT_NEAR(m_pChain->GetJoint(0).matrix.m[0], 1.0f, 0.05f) << "the first joint keeps its anchor";
    ExpectConnected(0.05f);
    m_pChain->Release();
    m_pChain = nullptr;
    DropModel();
  }
}

TEST_F(PonytailTest, LimitPointKeepsTheFirstSegmentOutOfItsRegion) {
  // Limit bit 1 puts a region below the horizontal first segment: its end stops short of
  // falling past it.
  ChainModel m;
  tools::M1gChain chain = MakeChain(m, 0.0f, 0.5f);
  chain.rec.byLimitPoints = 0x2;
  chain.rec.fLimitStiffness = 1.0f;
  ASSERT_NE(Build(m, chain), nullptr);
  ASSERT_EQ(m_pChain->GetLimitCount(), 1u);
  const S_PONYTAIL_LIMIT& limit = m_pChain->GetLimit(0);
  EXPECT_NEAR(limit.vPoint.y, -m.fLength, 1e-4f);
  EXPECT_NEAR(limit.fRadius, 1.41421356f * m.fLength, 1e-3f);
  const Track t = Run(3.0f);
  EXPECT_GT(t.fMinY, -0.8f * m.fLength) << "a free pendulum reaches -L";
  const float r = Distance(m_pChain->GetFreeEnd(), limit.vPoint);
  EXPECT_GT(r, 0.75f * limit.fRadius) << "held near the edge of the region";
}

}  // namespace
}  // namespace zeb2
