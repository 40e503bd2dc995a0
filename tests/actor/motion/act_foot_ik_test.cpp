// Foot IK: the leg solver over a small two-legged skeleton and test grounds (flat,
// stepped, sloped, broken), the overrides it leaves checked by posing the chain the
// way the model worker applies them, the list's room rule through the entry's gate, and
// the body drop reaching the actor's node-1 offset.
#include "actor/motion/act_foot_ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/services/act_ground_query.h"

namespace foot_ik_test {
namespace {

S_VECTOR4 V(float x, float y, float z, float w = 1.0f) { return {x, y, z, w}; }

// A human skeleton reduced to the IK's nodes: the hips 95 above the anchor, each leg a
// thigh and a shin of 45 down with the knee bent forward by 15 (or straight), feet 5
// above the anchor at x = +10 (left) and -10 (right).
struct STestSkeleton : IIKPoseSource {
  S_VECTOR4 vAngles = V(0, 0, 0, 0);
  S_VECTOR4 vAnchor = V(0, 0, 0);
  float fRefHeight = 0.0f;
  std::map<uint32_t, std::pair<S_QUATERNION, S_VECTOR4>> nodes;
  // Ground under a point: height and normal; flat at 0 unless replaced.
  std::function<void(const S_VECTOR4&, float*, S_VECTOR4*)> ground = [](const S_VECTOR4&, float* h, S_VECTOR4* n) {
    *h = 0.0f;
    *n = V(0, 1, 0, 0);
  };

  explicit STestSkeleton(bool bStraight = false) {
    const S_QUATERNION q = {0, 0, 0, 1};
    const float fBend = bStraight ? 0.0f : 15.0f;
    nodes[1] = {q, V(0, 100, 0)};
    nodes[2] = {q, V(0, 0, 0)};
    for (int s : {1, -1}) {
      const uint32_t hip = s > 0 ? 5 : 6;
      nodes[hip] = {q, V(10.0f * static_cast<float>(s), -5, 0)};
      nodes[hip + 6] = {q, V(0, -45, fBend)};
      nodes[hip + 10] = {q, V(0, -45, -fBend)};
    }
  }
  // Left foot (x > 0) and right foot over grounds of their own.
  void SetGrounds(float fLeft, float fRight, S_VECTOR4 vNormal = V(0, 1, 0, 0)) {
    ground = [=](const S_VECTOR4& p, float* h, S_VECTOR4* n) {
      *h = p.x > 0.0f ? fLeft : fRight;
      *n = vNormal;
    };
  }

  void GetRootFrame(S_VECTOR4* pvAngles, S_VECTOR4* pvAnchor) override {
    *pvAngles = vAngles;
    *pvAnchor = vAnchor;
  }
  void GetNodeTransform(uint32_t dwNode, S_QUATERNION* pq, S_VECTOR4* pv) override {
    auto it = nodes.find(dwNode);
    *pq = it != nodes.end() ? it->second.first : S_QUATERNION{0, 0, 0, 1};
    *pv = it != nodes.end() ? it->second.second : V(0, 0, 0);
  }
  void GetGround(const S_VECTOR4& p, float* h, S_VECTOR4* n) override { ground(p, h, n); }
  float GetRefHeight() override { return fRefHeight; }
};

S_POSE_OVERRIDES EmptyList(uint32_t dwCount = 0) {
  S_POSE_OVERRIDES list{};
  list.dwCount = dwCount;
  return list;
}

const S_QUATERNION* FindOverride(const S_POSE_OVERRIDES& list, int16_t nNode) {
  for (uint32_t i = 0; i < list.dwCount; ++i) {
    if (list.aEntries[i].wBone == static_cast<uint16_t>(nNode)) {
      return reinterpret_cast<const S_QUATERNION*>(list.aEntries[i].pVector);
    }
  }
  return nullptr;
}

// World matrix of a leg's foot with the list's overrides applied the way the model
// worker applies them (post-rotate: motion · q; set: q), the body lowered by the drop.
S_MATRIX44 PosedFoot(STestSkeleton& s, const S_POSE_OVERRIDES& list, const int8_t (&acLeg)[3], float fDrop) {
  S_MATRIX44 m;
  ComposeRotateTranslate(&m, &s.vAngles, &s.vAnchor);
  auto step = [&](uint32_t node, const S_QUATERNION& q) {
    S_VECTOR4 t = s.nodes[node].second;
    if (node == 1) t.y -= fDrop;
    S_MATRIX44 local;
    Matrix44FromQuatPosition(&local, &q, &t);
    Matrix44Multiply(&m, &m, &local);
  };
  step(1, s.nodes[1].first);
  step(2, s.nodes[2].first);
  for (uint32_t i = 0; i < 3; ++i) {
    const auto node = static_cast<uint32_t>(acLeg[i]);
    S_QUATERNION q = s.nodes[node].first;
    const S_QUATERNION* pOverride = FindOverride(list, acLeg[i]);
    EXPECT_NE(pOverride, nullptr) << "node " << node;
    if (pOverride != nullptr) {
      if (kIKLegModes[i] == zeb2::kPosePostRotate) {
        QuatMultiply(&q, &q, pOverride);
      } else {
        q = *pOverride;
      }
    }
    step(node, q);
  }
  return m;
}

// --- the chain operations ---------------------------------------------------------------

TEST(FootIKLeg, ChainMatricesFollowTheRootAndTheJoints) {
  STestSkeleton s;
  s.vAnchor = V(1000, 20, -300);
  s.vAngles = V(0, 1.5707964f, 0, 0);  // turned a quarter about y
  CIKLeg leg(&s);
  leg.EvaluateRoot();
  leg.SetLegChain(kIKLeftLeg);
  // The hips 95 above the anchor; the left hip's x offset turned onto -z by the yaw.
  const S_MATRIX44 hip = leg.GetChainMatrix(0);
  EXPECT_NEAR(hip.m[12], 1000.0f, 1e-3f);
  EXPECT_NEAR(hip.m[13], 115.0f, 1e-3f);
  EXPECT_NEAR(hip.m[14], -310.0f, 1e-3f);
  const S_MATRIX44 foot = leg.GetChainMatrix(2);
  EXPECT_NEAR(foot.m[13], 25.0f, 1e-3f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(leg.GetKeptFootMatrix().m[i], foot.m[i]) << i;
}

TEST(FootIKLeg, FlatGroundLeavesTheLegAsAnimated) {
  STestSkeleton s;
  CIKLeg leg(&s);
  leg.EvaluateRoot();
  leg.SetLegChain(kIKLeftLeg);
  float g = -1.0f;
  EXPECT_NEAR(leg.Solve(kIKSweeps, &g, 0.0f), 0.0f, 1e-4f);
  EXPECT_EQ(g, 0.0f);
  for (uint32_t i = 0; i < 3; ++i) {
    const S_QUATERNION& q = leg.GetJoint(i).qCorrection;
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f) << "joint " << i;
  }
}

TEST(FootIKLeg, CcdBendsTheLegToAReachableTarget) {
  STestSkeleton s;
  CIKLeg leg(&s);
  leg.EvaluateRoot();
  leg.SetLegChain(kIKLeftLeg);
  // Reachable: 10 above and 10 forward of the animated foot. Each sweep brings it
  // closer; enough sweeps get within the stop distance.
  const S_VECTOR4 t = V(10, 15, 10);
  const float fOne = leg.SolveCCD(1, t);
  EXPECT_LT(fOne, std::sqrt(200.0f));
  EXPECT_LE(leg.SolveCCD(60, t), kIKCloseEnough);
  const S_MATRIX44 foot = leg.GetChainMatrix(2);
  EXPECT_NEAR(foot.m[12], t.x, 1.0f);
  EXPECT_NEAR(foot.m[13], t.y, 1.0f);
  EXPECT_NEAR(foot.m[14], t.z, 1.0f);
  // Out of reach: the distance left is reported after the sweeps are used up.
  leg.PrepareChain();
  EXPECT_GT(leg.SolveCCD(kIKSweeps, V(10, -200, 0)), 100.0f);
}

// --- both legs ---------------------------------------------------------------------------

TEST(FootIK, FlatGroundAddsSixOverridesAndDoesNotLowerTheBody) {
  STestSkeleton s;
  S_POSE_OVERRIDES list = EmptyList(3);
  float fDrop = -1.0f;
  ASSERT_TRUE(SolveFootIK(&s, &list, &fDrop));
  EXPECT_NEAR(fDrop, 0.0f, 1e-4f);
  ASSERT_EQ(list.dwCount, 9);
  const int16_t anNodes[6] = {5, 11, 15, 6, 12, 16};
  const uint8_t abyModes[6] = {8, 8, 7, 8, 8, 7};
  for (uint32_t i = 0; i < 6; ++i) {
    const zeb2::S_POSE_OVERRIDE& e = list.aEntries[3 + i];
    EXPECT_EQ(e.wBone, anNodes[i]);
    EXPECT_EQ(e.byMode, abyModes[i]);
    EXPECT_EQ(e.pVector, &list.avRotation[3 + i]) << "the value lives in the list";
    // Hips and knees unturned; the feet set to their animated rotation.
    EXPECT_NEAR(std::fabs(e.pVector->w), 1.0f, 1e-5f) << "entry " << i;
  }
}

// The body drops by the trial residual of the lower foot; both feet then end near their
// targets (seven sweeps of CCD get within a few units of a leg this straight).
TEST(FootIK, AStepDownIsReachedWithTheOverridesAsTheWorkerAppliesThem) {
  for (const float fStep : {4.0f, 10.0f, 20.0f}) {
    SCOPED_TRACE(fStep);
    STestSkeleton s;
    s.SetGrounds(-fStep, 0.0f);
    S_POSE_OVERRIDES list = EmptyList();
    float fDrop = 0.0f;
    ASSERT_TRUE(SolveFootIK(&s, &list, &fDrop));
    EXPECT_EQ(list.dwCount, 6);
    // Both feet kept 5 above the ground under them (within the CCD's stop distance).
    const S_MATRIX44 left = PosedFoot(s, list, kIKLeftLeg, fDrop);
    const S_MATRIX44 right = PosedFoot(s, list, kIKRightLeg, fDrop);
    EXPECT_GT(fDrop, 0.0f);
    EXPECT_LT(fDrop, fStep);
    EXPECT_NEAR(left.m[13], 5.0f - fStep, 2.5f);
    EXPECT_NEAR(right.m[13], 5.0f, 2.5f);
    // The posed feet are where the solver put them.
    CIKLeg leg(&s);
    leg.SetRootDrop(fDrop);
    leg.EvaluateRoot();
    leg.SetLegChain(kIKLeftLeg);
    float g = 0.0f;
    leg.Solve(kIKSweeps, &g, -fDrop);
    const S_MATRIX44 solved = leg.GetChainMatrix(2);
    for (int c = 12; c < 15; ++c) EXPECT_NEAR(solved.m[c], left.m[c], 1e-3f) << c;
    // The feet keep their world orientation on flat ground.
    EXPECT_NEAR(left.m[5], 1.0f, 1e-3f);
    EXPECT_NEAR(right.m[5], 1.0f, 1e-3f);
  }
}

TEST(FootIK, FeetTurnToTheSlope) {
  STestSkeleton s;
  S_VECTOR4 n = V(0.3f, 1.0f, -0.2f, 0.0f);
  const float fLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = V(n.x / fLength, n.y / fLength, n.z / fLength, 0.0f);
  s.SetGrounds(0.0f, 0.0f, n);
  S_POSE_OVERRIDES list = EmptyList();
  float fDrop = 0.0f;
  ASSERT_TRUE(SolveFootIK(&s, &list, &fDrop));
  for (const auto* pLeg : {&kIKLeftLeg, &kIKRightLeg}) {
    const S_MATRIX44 foot = PosedFoot(s, list, *pLeg, fDrop);
    // The foot's up axis (its second row) lies along the ground normal.
    EXPECT_NEAR(foot.m[4], n.x, 1e-3f);
    EXPECT_NEAR(foot.m[5], n.y, 1e-3f);
    EXPECT_NEAR(foot.m[6], n.z, 1e-3f);
  }
}

// Straight legs over grounds below the actor's floor: the feet cannot reach, so the
// residual is exactly the depth.
TEST(FootIK, ResidualAndGroundDifferenceLimits) {
  struct Case {
    const char* pName;
    bool bStraight;
    float fLeft, fRight;
    bool bSolved;
    float fDrop;
  };
  const Case aCases[] = {
      {"both 30 below: residual exactly 30 solves", true, -30.0f, -30.0f, true, 30.0f},
      {"both 31 below: residual 31", true, -31.0f, -31.0f, false, 0.0f},
      {"one foot 30 below: difference exactly 30", true, -30.0f, 0.0f, true, 30.0f},
      {"a 40-unit ledge", false, -40.0f, 0.0f, false, 0.0f},
      {"a 40-unit ledge, other side", false, 0.0f, -40.0f, false, 0.0f},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    STestSkeleton s(c.bStraight);
    s.SetGrounds(c.fLeft, c.fRight);
    S_POSE_OVERRIDES list = EmptyList(7);
    list.avRotation[7] = V(9, 9, 9, 9);
    float fDrop = -1.0f;
    EXPECT_EQ(SolveFootIK(&s, &list, &fDrop), c.bSolved);
    EXPECT_EQ(list.dwCount, c.bSolved ? 13 : 7);
    EXPECT_EQ(fDrop, c.fDrop);
    if (!c.bSolved) {
      EXPECT_EQ(list.avRotation[7].x, 9.0f) << "nothing written past the count";
    }
  }
}

TEST(FootIK, GroundThatCannotBeStoodOnFailsTheLeg) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* pName;
    float fHeight;
    S_VECTOR4 vNormal;
  };
  const Case aCases[] = {
      {"wall normal", 0.0f, V(1, 0, 0, 0)},
      {"normal y just below the limit", 0.0f, V(1, 0.9e-4f, 0, 0)},
      {"normal facing down", 0.0f, V(0, -1, 0, 0)},
      {"NaN normal", 0.0f, V(kNaN, kNaN, kNaN, 0)},
      {"NaN height", kNaN, V(0, 1, 0, 0)},
      {"infinite height", kInf, V(0, 1, 0, 0)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    STestSkeleton s;
    s.ground = [&](const S_VECTOR4& p, float* h, S_VECTOR4* n) {
      *h = p.x > 0.0f ? c.fHeight : 0.0f;
      *n = p.x > 0.0f ? c.vNormal : V(0, 1, 0, 0);
    };
    S_POSE_OVERRIDES list = EmptyList(50);
    float fDrop = -1.0f;
    EXPECT_FALSE(SolveFootIK(&s, &list, &fDrop));
    EXPECT_EQ(list.dwCount, 50);
    EXPECT_EQ(fDrop, 0.0f);
  }
  // Just at the limit the leg is still solved (far out of reach).
  STestSkeleton s;
  s.SetGrounds(0.0f, 0.0f, V(0, 1e-4f, 0, 0));
  CIKLeg leg(&s);
  leg.EvaluateRoot();
  leg.SetLegChain(kIKLeftLeg);
  float g = 0.0f;
  const float r = leg.Solve(kIKSweeps, &g, 0.0f);
  EXPECT_TRUE(std::isfinite(r));
  EXPECT_GT(r, kIKMaxResidual);
}

// --- the actor -----------------------------------------------------------------------------

// Flat ground at a fixed height under every point.
struct SFlatGround : IActGroundQuery {
  float fHeight = 0.0f;
  void GetGroundAt(const float (&)[4], S_GROUND_HIT* pHit) override {
    pHit->fHeight = fHeight;
    pHit->vNormal[0] = 0.0f;
    pHit->vNormal[1] = 1.0f;
    pHit->vNormal[2] = 0.0f;
  }
  bool StageCollPushOut(CActData*, const float (&)[4], const float (&)[4], S_STAGE_PUSH_OUT*) override { return false; }
  void ReactToWall(CActData*, const S_STAGE_PUSH_OUT&) override {}
  void ReactToPlatform(CActData*, float) override {}
};

class FootIKActorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetActGroundQuery(&m_Ground);
    m_Actor.SetOps(&g_ActHumanOps);
    m_Actor.Activate();
  }
  void TearDown() override { SetActGroundQuery(nullptr); }

  SFlatGround m_Ground;
  CActData m_Actor;
};

// The entry asks for room for the joint count (6) first; StepIK refuses a list without
// it too, leaving it as it was.
TEST_F(FootIKActorTest, ARoomForSixIsNeeded) {
  EXPECT_EQ(m_Actor.GetKind(), kIKJointCount);
  struct Case {
    uint32_t dwCount;
    bool bAdded;
  };
  for (const Case& c : {Case{0, true}, Case{94, true}, Case{95, false}, Case{100, false}}) {
    SCOPED_TRACE(c.dwCount);
    S_POSE_OVERRIDES list = EmptyList(c.dwCount);
    EXPECT_EQ(list.HasRoom(m_Actor.GetKind()), c.bAdded);
    EXPECT_EQ(m_Actor.StepIK(&list), c.bAdded);
    EXPECT_EQ(list.dwCount, c.bAdded ? c.dwCount + 6 : c.dwCount);
  }
}

TEST_F(FootIKActorTest, TheBodyDropLowersTheNodeOneOffsetTheWorkerReads) {
  // Without a motion every node sits at the anchor: the feet cannot reach ground 12
  // below the actor's floor, so the body drops by 12.
  m_Ground.fHeight = -12.0f;
  m_Actor.m_fGroundHeight = 0.0f;
  S_ACT_WORKER_OVERRIDES& set = m_Actor.m_aWorkerOverrides[1];
  set.dwLastUse = 5;
  set.vRootOffset = V(1, 2, 3, 0);
  set.rootEntry = {1, zeb2::kPoseAddPosition, 0, &set.vRootOffset};
  m_Actor.m_aWorkerOverrides[0].vRootOffset = V(0, 7, 0, 0);
  m_Actor.m_aWorkerOverrides[0].rootEntry = {1, zeb2::kPoseAddPosition, 0, &m_Actor.m_aWorkerOverrides[0].vRootOffset};
  m_Actor.m_aNodeOverride[2].afValue[1] = 2.0f;
  S_POSE_OVERRIDES list = EmptyList();
  ASSERT_TRUE(m_Actor.StepIK(&list));
  EXPECT_EQ(list.dwCount, 6);
  EXPECT_NEAR(set.vRootOffset.y, 2.0f - 12.0f, 1e-4f);
  EXPECT_EQ(set.vRootOffset.x, 1.0f);
  EXPECT_NEAR(m_Actor.m_aNodeOverride[2].afValue[1], 2.0f - 12.0f, 1e-4f);
  EXPECT_EQ(m_Actor.m_aWorkerOverrides[0].vRootOffset.y, 7.0f) << "the older half is not touched";

  // A failed frame leaves the offset alone.
  m_Ground.fHeight = -40.0f;
  list = EmptyList();
  EXPECT_FALSE(m_Actor.StepIK(&list));
  EXPECT_EQ(list.dwCount, 0);
  EXPECT_NEAR(set.vRootOffset.y, -10.0f, 1e-4f);
}

TEST_F(FootIKActorTest, OnlyHumansSolve) {
  CActHorse horse;
  horse.Activate();
  S_POSE_OVERRIDES list = EmptyList();
  EXPECT_FALSE(horse.StepIK(&list));
  EXPECT_EQ(list.dwCount, 0);
}

TEST(GroundHeightMasked, AsksWithTheFullMaskAndAnswersFlatWithoutAProvider) {
  struct SRecorder : SFlatGround {
    uint8_t byKind = 0;
    void GetGroundAt(const float (&v)[4], S_GROUND_HIT* pHit) override {
      byKind = pHit->bKind;
      SFlatGround::GetGroundAt(v, pHit);
      pHit->vNormal[0] = 0.6f;
      pHit->vNormal[1] = 0.8f;
    }
  } recorder;
  recorder.fHeight = 33.0f;
  SetActGroundQuery(&recorder);
  S_VECTOR4 n{};
  EXPECT_EQ(GetGroundHeightMasked(V(1, 2, 3), &n), 33.0f);
  EXPECT_EQ(recorder.byKind, 0x3f);
  EXPECT_EQ(n.x, 0.6f);
  EXPECT_EQ(n.y, 0.8f);
  SetActGroundQuery(nullptr);
  EXPECT_EQ(GetGroundHeightMasked(V(1, 2, 3), &n), 0.0f);
  EXPECT_EQ(n.y, 1.0f);
}

}  // namespace
}  // namespace foot_ik_test
