// What keeps a pass of motion commands over many actors cheap without changing what it
// writes: a node's swing height from the two matrix rows it needs equals the one from
// the full matrix products, and the track look-ups a scope remembers give the same
// samples and commands as searching every time.
#include "actor/motion/act_motion_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/system/math_helpers.h"
#include "tests/actor/motion/act_motion_fixture.h"

namespace motion_commands_test {
namespace {

// The swing height through whole matrices: the previous and current up vectors, the
// shortest arc between them, and the forward axis turned by that arc.
float SwingThroughMatrices(const S_QUATERNION& qPrev, const S_QUATERNION& qCur) {
  const S_VECTOR4 vUp = {0.0f, 1.0f, 0.0f, 0.0f};
  const S_VECTOR4 vForward = {0.0f, 0.0f, 1.0f, 0.0f};
  S_MATRIX44 m;
  S_VECTOR4 vPrevUp, vCurUp, vTurned;
  QuatToMatrix(&m, &qPrev);
  Vec4TransformNormal(&vPrevUp, &m, &vUp);
  QuatToMatrix(&m, &qCur);
  Vec4TransformNormal(&vCurUp, &m, &vUp);
  S_QUATERNION qArc;
  QuatFromTwoVectors(&qArc, &vPrevUp, &vCurUp);
  QuatToMatrix(&m, &qArc);
  Vec4TransformNormal(&vTurned, &m, &vForward);
  return vTurned.y;
}

// Equal to the bit, but for the sign of a zero (which no sign test can see).
::testing::AssertionResult SameHeight(float fFast, float fFull) {
  if (std::isnan(fFast) && std::isnan(fFull)) return ::testing::AssertionSuccess();
  uint32_t a = 0, b = 0;
  std::memcpy(&a, &fFast, 4);
  std::memcpy(&b, &fFull, 4);
  if (a == b || (fFast == 0.0f && fFull == 0.0f)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << fFast << " against " << fFull;
}

TEST(NodeSwingHeight, EqualsTheFullMatrixProducts) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const S_QUATERNION qUp = {0.0f, 0.0f, 0.0f, 1.0f};
  const struct {
    const char* pszName;
    S_QUATERNION qPrev;
    S_QUATERNION qCur;
  } kCases[] = {
      {"no turn", qUp, qUp},
      {"leaning forward", qUp, AxisQuat(1.0f, 0.0f, 0.0f, 0.5f)},
      {"leaning back", qUp, AxisQuat(1.0f, 0.0f, 0.0f, -0.5f)},
      {"a turn about the up axis only", qUp, AxisQuat(0.0f, 1.0f, 0.0f, 1.2f)},
      {"upside down", qUp, AxisQuat(0.0f, 0.0f, 1.0f, 3.14159265f)},
      {"nearly upside down", AxisQuat(1.0f, 0.0f, 0.0f, 0.1f), AxisQuat(1.0f, 0.0f, 0.0f, 3.1f)},
      {"negated quaternion", AxisQuat(0.6f, 0.0f, 0.8f, 0.7f), {-0.0f, 0.0f, -0.0f, -1.0f}},
      {"unnormalised angles as a quaternion", {0.3f, -0.2f, 0.5f, 1.0f}, {1.1f, 0.4f, -0.9f, 1.0f}},
      {"just inside the small range", {2.0f, -2.0f, 2.0f, 2.0f}, {-2.0f, 2.0f, 1.0f, 2.0f}},
      {"large components", {3.0e19f, 0.0f, 0.0f, 1.0f}, qUp},
      {"a component the matrix overflows on", qUp, {0.0f, 1.0e30f, 0.0f, 1.0f}},
      {"infinite", {kInf, 0.0f, 0.0f, 1.0f}, qUp},
      {"not a number", qUp, {0.0f, kNaN, 0.0f, 1.0f}},
  };
  for (const auto& c : kCases) {
    EXPECT_TRUE(SameHeight(GetNodeSwingHeight(c.qPrev, c.qCur), SwingThroughMatrices(c.qPrev, c.qCur))) << c.pszName;
  }
  // Rotations as motions give them, and unnormalised ones around that size.
  std::mt19937 rng(55);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> wide(-2.5f, 2.5f);
  for (int i = 0; i < 20000; ++i) {
    S_QUATERNION q[2];
    for (S_QUATERNION& r : q) {
      if (i % 2 == 0) {
        r = {unit(rng), unit(rng), unit(rng), unit(rng)};
        QuatNormalize(&r, &r);
      } else {
        r = {wide(rng), wide(rng), wide(rng), wide(rng)};
      }
    }
    ASSERT_TRUE(SameHeight(GetNodeSwingHeight(q[0], q[1]), SwingThroughMatrices(q[0], q[1]))) << "draw " << i;
  }
}

// Node 1's rotation and position and nodes 2, 19 and 59 of every test motion at a few
// frames, and one node no track drives.
struct Samples {
  std::vector<float> af;
  std::vector<bool> abFound;
};

Samples SampleNodes(const std::vector<const CMotionData*>& apMotions) {
  Samples s;
  for (const CMotionData* pMotion : apMotions) {
    for (float fFrame : {0.0f, 17.5f, 60.0f, 200.0f}) {
      for (uint32_t dwNode : {1u, 2u, 19u, 59u, 60u}) {
        S_QUATERNION q;
        S_VECTOR4 v;
        s.abFound.push_back(EvaluateMotionNode(pMotion, fFrame, dwNode, &q, &v));
        s.af.insert(s.af.end(), {q.x, q.y, q.z, q.w, v.x, v.y, v.z, v.w});
      }
    }
  }
  return s;
}

TEST_F(MotionCommandsTest, TrackLookupScopeSamplesAsSearchingEachTime) {
  const std::vector<const CMotionData*> apMotions = {m_pCur, m_pPrev, m_pOlder};
  const Samples searched = SampleNodes(apMotions);
  Samples remembered;
  {
    const CMotionTrackLookupScope scope;
    // Twice: the second pass is served from what the first remembered.
    SampleNodes(apMotions);
    remembered = SampleNodes(apMotions);
    // An inner scope serves and then hands back to the outer one.
    {
      const CMotionTrackLookupScope inner;
      EXPECT_EQ(SampleNodes(apMotions).af, searched.af);
    }
    EXPECT_EQ(SampleNodes(apMotions).af, searched.af);
  }
  EXPECT_EQ(remembered.af, searched.af);
  EXPECT_EQ(remembered.abFound, searched.abFound);
  EXPECT_FALSE(searched.abFound[4]) << "node 60 has no track";
}

TEST_F(MotionCommandsTest, TrackLookupScopeTellsMotionsAndNodesApart) {
  // More motions and nodes than the scope has slots: clashing look-ups must still
  // find their own track.
  std::vector<const CMotionData*> apMotions = {m_pCur, m_pPrev, m_pOlder};
  for (int i = 0; i < 5; ++i) apMotions.push_back(Load(MotionFile(0.2f * static_cast<float>(i) - 0.9f)));
  for (const CMotionData* p : apMotions) ASSERT_NE(p, nullptr);
  CMotionTrackLookupScope scope;
  for (const CMotionData* pMotion : apMotions) {
    ASSERT_EQ(pMotion->GetTrackCount(0), kNodes);
    for (uint32_t n = 0; n < kNodes; ++n) {
      uint32_t dwBone = 0;
      const zeb2::S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, n, &dwBone);
      ASSERT_EQ(dwBone, n);
      EXPECT_EQ(scope.Find(pMotion, n), pTrack) << "node " << n;
    }
  }
  // Nodes 46,368 apart fall in one slot for any motion (the hash spreads nearby nodes
  // of a motion apart, so only such a distance meets).
  const zeb2::S_MOTION_TRACK* pNode1 = m_pCur->GetTrack(0, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(scope.Find(m_pCur, 1), pNode1);
    EXPECT_EQ(scope.Find(m_pCur, 1 + 46368), nullptr) << "a node far past the skeleton";
  }
  // Asked again after every slot was overwritten, in the other order.
  for (auto it = apMotions.rbegin(); it != apMotions.rend(); ++it) {
    for (uint32_t n = kNodes; n-- > 0;) EXPECT_EQ(scope.Find(*it, n), (*it)->GetTrack(0, n)) << "node " << n;
    EXPECT_EQ(scope.Find(*it, kNodes), nullptr) << "a node no track drives";
  }
}

TEST_F(MotionCommandsTest, AttackBlendWritesTheSameCommandsUnderALookupScope) {
  // Nodes 2 and 19 swing apart, so the pair is written too.
  const S_QUATERNION qUp = {0.0f, 0.0f, 0.0f, 1.0f};
  const S_QUATERNION qFore = AxisQuat(1.0f, 0.0f, 0.0f, 0.5f);
  const S_QUATERNION qBack = AxisQuat(1.0f, 0.0f, 0.0f, -0.5f);
  CMotionData* pPrev = Load(MotionFile(-0.7f, &qUp, &qUp));
  CMotionData* pApart = Load(MotionFile(0.5f, &qFore, &qBack));
  ASSERT_TRUE(pPrev && pApart);
  StartBlend();
  m_Actor.m_pPrevMotion = pPrev;
  m_Actor.m_pMotionData = pApart;
  m_Actor.m_nMotion = 400;
  m_Actor.m_pOlderMotion = m_pOlder;
  m_Actor.m_fOlderFrame = 22.0f;
  m_Actor.m_fOlderWeight = 0.4f;
  m_pUnit->m_aMotionRows[7].adwFlags[0] = kRowTurnHalf;
  // The opcodes, their times and weights, the override entries they point at, and
  // what the actor keeps of its overrides.
  auto write = [&] {
    Half h;
    EXPECT_TRUE(h.writer.BeginRecord(zeb2::S_MODEL_OBJECT{}));
    m_Actor.WriteMotionCommands(&h.writer, 0);
    std::vector<float> af;
    for (const Command& c : h.Commands()) {
      af.push_back(c.byOpcode);
      if (c.byOpcode == zeb2::kModelCmdSampleMotionTrack) af.push_back(c.F32(8));
      if (c.byOpcode == zeb2::kModelCmdSampleMotionTrackMasked) af.insert(af.end(), {c.F32(16), c.F32(20)});
      if (c.byOpcode == zeb2::kModelCmdApplyPoseOverrides) {
        for (uint32_t i = 0; i < c.U32(0); ++i) {
          const zeb2::S_POSE_OVERRIDE& e = c.Entries()[i];
          af.insert(af.end(), {static_cast<float>(e.wBone), static_cast<float>(e.byMode), e.pVector->x,
                               e.pVector->y, e.pVector->z, e.pVector->w});
        }
      }
    }
    for (const S_ACT_NODE_OVERRIDE& o : m_Actor.m_aNodeOverride) {
      af.insert(af.end(), {static_cast<float>(o.byInUse), o.afValue[0], o.afValue[1], o.afValue[2], o.afValue[3]});
    }
    return af;
  };
  const std::vector<float> searched = write();
  EXPECT_EQ(m_Actor.m_aNodeOverride[0].byInUse, 1) << "the pair was written";
  const CMotionTrackLookupScope scope;
  const std::vector<float> remembered = write();
  ASSERT_EQ(remembered.size(), searched.size());
  EXPECT_EQ(std::memcmp(remembered.data(), searched.data(), searched.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace motion_commands_test
