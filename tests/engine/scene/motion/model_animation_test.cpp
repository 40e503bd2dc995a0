// Motions applied to a model object: single motions and blends straight into node
// matrices, and the pose scratch operations.
#include "engine/system/math_values.h"
#include "engine/scene/motion/model_animation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/scene/motion/motion_data.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/a1g_builder.h"

namespace zeb2 {
namespace {

using namespace model_object_test;


// Bones of the skinned model: 1 -> node 1, 3 -> node 2, 2 maps to no node, 99 lies
// beyond the map.
struct TrackValues {
  // The bone number in the file, which the model maps to a node; it is not a node index.
  uint32_t dwBone;
  std::vector<float> afValues;  // one constant curve per value
};

// Builds a file of one entry with one track per element of tracks. The curves are constant, so a
// pose does not depend on the time it is sampled at. The flags are written as given and not
// matched to dwKind; the weight test uses that to put quaternion tracks into a motion with flags
// 0.
tools::A1gFile MotionFile(uint32_t dwKind, uint8_t byFlags, const std::vector<TrackValues>& tracks,
                          float fLength = 2.0f) {
  tools::A1gEntry entry;
  for (const TrackValues& t : tracks) entry.aTracks.push_back(tools::A1gConstantTrack(dwKind, t.dwBone, t.afValues, fLength));
  tools::A1gFile file;
  file.byFlags = byFlags;
  file.fLength = fLength;
  file.aEntries = {entry};
  return file;
}

// Divides by the length of the four values, so they must not all be zero. For (0.1, 0.2, 0.3, 0.9)
// the squares add up to 0.95 and each value is divided by about 0.975.
S_VECTOR4 Normalised(float x, float y, float z, float w) {
  const float f = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / f, y / f, z / f, w / f};
}

class ModelAnimationTest : public ModelSceneTest {
 protected:
  // The base comes first because the model is loaded into its scene. m_Object keeps a bare pointer
  // to m_aNodes, so tests refill that array in place and read results from it.
  void SetUp() override {
    ModelSceneTest::SetUp();
    m_pModel = LoadModel(m_pScene, SkinnedModelFile());
    ASSERT_NE(m_pModel, nullptr);
    m_Object.pModelData = m_pModel;
    m_Object.pNodeMatrices = m_aNodes.data();
    m_aNodes.fill(kSentinel);
  }
  // Motions and model go before the base class releases the scene, since their memory comes from
  // the scene's heap. This also runs after an assertion in SetUp has failed, when m_pModel can
  // still be null.
  void TearDown() override {
    for (CMotionData* p : m_motions) p->Release();
    if (m_pModel != nullptr) m_pModel->Release();
    ModelSceneTest::TearDown();
  }

  // Hides the base class's Load for model files. A loaded motion is noted in m_motions and
  // released in TearDown, so tests must not release it themselves. The check is an EXPECT because
  // a fatal assertion cannot be used in a function that returns a value; callers assert on the
  // pointer.
  CMotionData* Load(const tools::A1gFile& file) {
    const std::vector<uint8_t> abyFile = tools::BuildA1gFile(file);
    CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    CMotionData* p = m_pScene->LoadMotionData(&stream);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m_motions.push_back(p);
    return p;
  }

  // The node matrices after applying a motion to sentinel nodes.
  std::array<S_MATRIX44, kSkinnedNodes> Applied(const CMotionData* pMotion, float fTime) {
    // Without the refill, a node this motion does not drive would still show the matrix of an
    // earlier call. The array is returned by value, so the results of several calls can be kept
    // and compared.
    m_aNodes.fill(kSentinel);
    ApplyMotion(&m_Object, pMotion, fTime, 0);
    return m_aNodes;
  }

  // A motion whose tracks of bones 1 and 3 run linearly over [0, 2] (Euler angles and
  // position), with tracks that drive nothing: an unmapped bone, a bone beyond the
  // map and a camera track on bone 0.
  CMotionData* RunningMotion() {
    // Constant values of 1 on the two bones without a node: if either track reached a node, that
    // node would lose its sentinel or its expected matrix.
    tools::A1gFile file = MotionFile(kMotionTrackEulerPos, 0, {{2, {1, 1, 1, 1, 1, 1}}, {99, {1, 1, 1, 1, 1, 1}}});
    tools::A1gTrack running;
    running.dwKind = kMotionTrackEulerPos;
    running.dwBone = 1;
    // The first three curves are the angles and the last three the position, each starting at 0.
    // At time 1 of 2 they are halfway: angles (0.2, 0.1, 0.3) and position (1, 2, 3).
    const float afTo[6] = {0.4f, 0.2f, 0.6f, 2.0f, 4.0f, 6.0f};
    for (float f : afTo) running.aCurves.push_back(tools::A1gLinearCurve(0.0f, f, 2.0f));
    file.aEntries[0].aTracks.push_back(running);
    // push_back stored a copy, so changing the bone here gives a second track with the same curves
    // and leaves the first on bone 1.
    running.dwBone = 3;
    file.aEntries[0].aTracks.push_back(running);
    std::vector<float> afCamera(8, 5.0f);
    file.aEntries[0].aTracks.push_back(tools::A1gConstantTrack(kMotionTrackCamera, 0, afCamera, 2.0f));
    return Load(file);
  }

  // A matrix that none of the motions here produces. A node that still equals it exactly was not
  // written.
  static constexpr S_MATRIX44 kSentinel = {{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}};
  CModelData* m_pModel = nullptr;
  // One reference to each loaded motion, given back in TearDown.
  std::vector<CMotionData*> m_motions;
  std::array<S_MATRIX44, kSkinnedNodes> m_aNodes{};
  S_MODEL_OBJECT m_Object;
};

// --- straight into node matrices -------------------------------------------------------------------

TEST_F(ModelAnimationTest, OnlyTracksOfMappedBonesDriveNodes) {
  CMotionData* pMotion = RunningMotion();
  ASSERT_NE(pMotion, nullptr);
  // Time 1 is the middle of the running tracks. Bones 1 and 3 carry the same curves, so nodes 1
  // and 2 must get the same matrix.
  const auto nodes = Applied(pMotion, 1.0f);
  const S_VECTOR4 vAngles = {0.2f, 0.1f, 0.3f, 0};
  const S_VECTOR4 vPosition = {1, 2, 3, 1};
  S_MATRIX44 expected;
  ComposeRotateTranslate(&expected, &vAngles, &vPosition);
  EXPECT_TRUE(MatrixNear(nodes[1], expected));
  EXPECT_TRUE(MatrixNear(nodes[2], expected));
  // The remaining nodes have no track of their own and must keep the sentinel, not fall back to a
  // rest pose.
  for (uint32_t i : {0u, 3u, 4u}) EXPECT_TRUE(MatrixEq(nodes[i], kSentinel)) << "node " << i;
}

TEST_F(ModelAnimationTest, TimesAreClampedToTheMotion) {
  CMotionData* pMotion = RunningMotion();
  ASSERT_NE(pMotion, nullptr);
  const auto atZero = Applied(pMotion, 0.0f);
  const auto atEnd = Applied(pMotion, pMotion->GetLength());
  // The two ends have to differ, or the comparisons below would hold even if the time were
  // ignored.
  EXPECT_FALSE(MatrixNear(atZero[1], atEnd[1]));
  // Anything before the start reads as time 0, and so does a time that is not a number. The match
  // is exact, so the clamped time must be the same value and not just a close one.
  for (float fTime : {-1.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(MatrixEq(Applied(pMotion, fTime)[1], atZero[1])) << fTime;
  }
  // 2.0 is already past the end, because a loaded motion's length is the file's length less about
  // 0.000012. It must therefore give exactly the matrix of GetLength().
  for (float fTime : {2.0f, 5.0f, std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(MatrixEq(Applied(pMotion, fTime)[1], atEnd[1])) << fTime;
  }
}

// Checks both ends of the blend weight for each way of storing a rotation, with and without scale.
// At weight 0 the result must be motion A and at weight 1 motion B, exactly, so the blend may not
// add rounding of its own at its ends.
TEST_F(ModelAnimationTest, WeightZeroOrOneEqualsTheSingleMotion) {
  struct Case {
    const char* what;
    uint32_t dwKind;
    uint8_t byFlags;
    std::vector<float> a;
    std::vector<float> b;
  };
  const S_VECTOR4 qa = Normalised(0.1f, 0.2f, 0.3f, 0.9f);
  const S_VECTOR4 qb = Normalised(-0.3f, 0.5f, 0.1f, 0.7f);
  // The values of a track follow the order scale, rotation, position, leaving out the parts its
  // kind lacks. The last case has quaternion tracks but flags of 0, so the blend has to cope with
  // tracks that do not follow from the motion's flags.
  const Case cases[] = {
      {"euler angles", kMotionTrackEulerPos, 0, {0.1f, 0.2f, 0.3f, 1, 2, 3}, {0.5f, -0.4f, 0.2f, -1, 0, 4}},
      {"quaternions", kMotionTrackQuatPos, 0x20, {qa.x, qa.y, qa.z, qa.w, 1, 2, 3}, {qb.x, qb.y, qb.z, qb.w, 3, 2, 1}},
      {"quaternions and scale",
       kMotionTrackScaleQuatPos,
       0x30,
       {1, 2, 3, qa.x, qa.y, qa.z, qa.w, 1, 2, 3},
       {2, 1, 0.5f, qb.x, qb.y, qb.z, qb.w, 3, 2, 1}},
      {"euler angles and scale", kMotionTrackScaleEulerPos, 0x10, {1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 2, 3},
       {3, 1, 2, 0.4f, 0.1f, 0.2f, 0, 0, 1}},
      {"quaternion tracks of a motion of angles", kMotionTrackQuatPos, 0, {qa.x, qa.y, qa.z, qa.w, 1, 2, 3},
       {qb.x, qb.y, qb.z, qb.w, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMotionData* pA = Load(MotionFile(c.dwKind, c.byFlags, {{1, c.a}, {3, c.a}}));
    CMotionData* pB = Load(MotionFile(c.dwKind, c.byFlags, {{1, c.b}, {3, c.b}}));
    ASSERT_TRUE(pA != nullptr && pB != nullptr);
    const auto onlyA = Applied(pA, 0.5f);
    const auto onlyB = Applied(pB, 1.5f);
    // If A and B gave the same pose, a blend that mixed up its ends would still pass.
    EXPECT_FALSE(MatrixNear(onlyA[1], onlyB[1]));
    for (float fWeight : {0.0f, 1.0f}) {
      m_aNodes.fill(kSentinel);
      // The times follow the order of the motions: 0.5 belongs to A and 1.5 to B, as in the single
      // runs above.
      ApplyMotionWeighted(&m_Object, pA, pB, 0.5f, 1.5f, fWeight, 0, 0);
      const auto& expected = fWeight == 0.0f ? onlyA : onlyB;
      // The loop takes in the undriven nodes too: these must still hold the sentinel after a
      // blend, as they do after a single motion.
      for (uint32_t i = 0; i < kSkinnedNodes; ++i) {
        EXPECT_TRUE(MatrixEq(m_aNodes[i], expected[i])) << "weight " << fWeight << " node " << i;
      }
    }
  }
}

// Angles (x, y, z) and (x + π, π - y, z + π) are the same rotation. B's triple (-3, 3, -3) lies
// about 3 radians from A on every axis, while its equivalent (0.142, 0.142, 0.142) lies within
// 0.16. Halfway to the equivalent is about (0.121, 0.171, 0.221); averaging the raw angles would
// give (-1.45, 1.6, -1.35), a very different pose.
TEST_F(ModelAnimationTest, EulerBlendTakesTheNearerEquivalentAngles) {
  CMotionData* pA = Load(MotionFile(kMotionTrackEuler, 0, {{1, {0.1f, 0.2f, 0.3f}}}));
  CMotionData* pB = Load(MotionFile(kMotionTrackEuler, 0, {{1, {-3.0f, 3.0f, -3.0f}}}));
  ASSERT_TRUE(pA != nullptr && pB != nullptr);
  const S_VECTOR4 vPosition = {1, 0, 0, 1};  // node 1's rest position
  const S_VECTOR4 vB = {-3.0f, 3.0f, -3.0f, 0};
  const S_VECTOR4 vAlternative = {-3.0f + kPi, kPi - 3.0f, -3.0f + kPi, 0};
  // The alternative triple is the same rotation.
  S_MATRIX44 mB;
  S_MATRIX44 mAlternative;
  ComposeRotateTranslate(&mB, &vB, &vPosition);
  ComposeRotateTranslate(&mAlternative, &vAlternative, &vPosition);
  // Confirms that both triples give one matrix, since the expected result below is built on that.
  EXPECT_TRUE(MatrixNear(mB, mAlternative));
  ApplyMotionWeighted(&m_Object, pA, pB, 0, 0, 0.5f, 0, 0);
  const S_VECTOR4 vHalf = {(0.1f + vAlternative.x) / 2, (0.2f + vAlternative.y) / 2, (0.3f + vAlternative.z) / 2, 0};
  S_MATRIX44 expected;
  ComposeRotateTranslate(&expected, &vHalf, &vPosition);
  EXPECT_TRUE(MatrixNear(m_aNodes[1], expected));
}

// Rotations are the identity in both motions, so the x translation alone shows where a node's pose
// came from: node 1 has 1 in A and 3 in B, node 2 has 2 in A and 4 in B.
TEST_F(ModelAnimationTest, TheBoneMaskPicksEitherMotionOrTheBlend) {
  CMotionData* pA = Load(MotionFile(kMotionTrackQuatPos, 0x20, {{1, {0, 0, 0, 1, 1, 0, 0}}, {3, {0, 0, 0, 1, 2, 0, 0}}}));
  CMotionData* pB = Load(MotionFile(kMotionTrackQuatPos, 0x20, {{1, {0, 0, 0, 1, 3, 0, 0}}, {3, {0, 0, 0, 1, 4, 0, 0}}}));
  ASSERT_TRUE(pA != nullptr && pB != nullptr);
  // Indexed by bone number, not by node, so bone 3's entry controls node 2. All zero means that no
  // node is written.
  std::array<uint8_t, 6> mask{};
  ApplyMotionBlend(&m_Object, mask.data(), pA, pB, 0, 0, 0.5f, 0, 0);
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) EXPECT_TRUE(MatrixEq(m_aNodes[i], kSentinel)) << "node " << i;
  struct Case {
    uint8_t byBone1;
    uint8_t byBone3;
    float fNode1;
    float fNode2;
  };
  // Mask 1 takes motion A, 2 takes motion B and 3 blends the two: at weight 0.5, node 1 gets (1 +
  // 3) / 2 = 2 and node 2 gets (2 + 4) / 2 = 3. In the last case mask 4 leaves node 2 alone, so
  // the expected 7 is the sentinel and not a blend.
  const Case cases[] = {{1, 2, 1, 4}, {2, 1, 3, 2}, {3, 3, 2, 3}, {3, 4, 2, 7}};
  for (const Case& c : cases) {
    m_aNodes.fill(kSentinel);
    mask[1] = c.byBone1;
    mask[3] = c.byBone3;
    ApplyMotionBlend(&m_Object, mask.data(), pA, pB, 0, 0, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(m_aNodes[1].m[12], c.fNode1) << int{c.byBone1};
    EXPECT_FLOAT_EQ(m_aNodes[2].m[12], c.fNode2) << int{c.byBone3};
  }
}

// --- pose scratch -----------------------------------------------------------------------------------

class PoseScratchTest : public ModelAnimationTest {
 protected:
  // The scratch does not own its records: it is a pointer to m_aRecords and a count. The records
  // start as zeros, so tests fill them, mostly with CopyRestPose, before they sample or blend.
  void SetUp() override {
    ModelAnimationTest::SetUp();
    m_Scratch = {m_aRecords.data(), static_cast<uint32_t>(m_aRecords.size())};
  }
  std::array<S_MODEL_REST_POSE, kSkinnedNodes> m_aRecords{};
  S_POSE_SCRATCH m_Scratch{};
};

TEST_F(PoseScratchTest, RestPoseThroughTheScratchEqualsTheBindPose) {
  CopyRestPose(&m_Object, &m_Scratch);
  SetPoseFromScratch(&m_Object, &m_Scratch);
  // Copied because the reset below writes its matrices to the same m_aNodes.
  const auto fromScratch = m_aNodes;
  m_Object.ResetToBindPose();
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) EXPECT_TRUE(MatrixEq(fromScratch[i], m_aNodes[i])) << "node " << i;
}

TEST_F(PoseScratchTest, SampledPosesGiveTheMotionsMatrices) {
  const S_VECTOR4 q = Normalised(0.1f, 0.2f, 0.3f, 0.9f);
  CMotionData* pQuat = Load(MotionFile(kMotionTrackQuatPos, 0x20, {{1, {q.x, q.y, q.z, q.w, 1, 2, 3}}, {99, {0, 0, 0, 1, 0, 0, 0}}}));
  CMotionData* pEuler = Load(MotionFile(kMotionTrackEulerPos, 0, {{3, {0.3f, -0.2f, 0.1f, 0, 2, 0}}}));
  ASSERT_TRUE(pQuat != nullptr && pEuler != nullptr);
  CopyRestPose(&m_Object, &m_Scratch);
  // Each call writes only the records of the nodes its own tracks drive, so the second motion adds
  // to the pose of the first. The track of bone 99 has no node and is passed over.
  SampleMotionTrack(&m_Object, &m_Scratch, pQuat, 1.0f, 0);
  SampleMotionTrack(&m_Object, &m_Scratch, pEuler, 1.0f, 0);
  // Sampling replaces the record's parent index with a mark, which tells sampled records from
  // those still at rest.
  EXPECT_EQ(m_aRecords[1].nParent, kPoseSampledMark);
  EXPECT_EQ(m_aRecords[2].nParent, kPoseSampledMark);
  EXPECT_EQ(m_aRecords[3].nParent, 0);  // still the rest pose
  SetPoseFromScratch(&m_Object, &m_Scratch);
  // Kept as a copy, since ApplyMotion writes over m_aNodes.
  const auto fromPose = m_aNodes;
  ApplyMotion(&m_Object, pQuat, 1.0f, 0);
  ApplyMotion(&m_Object, pEuler, 1.0f, 0);
  EXPECT_TRUE(MatrixEq(fromPose[1], m_aNodes[1]));
  // Angles are kept in the pose as the quaternion of the same rotation.
  EXPECT_TRUE(MatrixNear(fromPose[2], m_aNodes[2]));
}

TEST_F(PoseScratchTest, BlendingMovesThePoseTowardsTheSample) {
  // A quarter turn about z with x position 3, against node 1's rest pose of no turn and x position
  // 1.
  CMotionData* pMotion = Load(MotionFile(kMotionTrackQuatPos, 0x20, {{1, {0, 0, 0.7071068f, 0.7071068f, 3, 0, 0}}}));
  ASSERT_NE(pMotion, nullptr);
  CopyRestPose(&m_Object, &m_Scratch);
  const auto rest = m_aRecords;
  // Weight 0 must leave every byte of the records as it was, parent indices included.
  BlendMotionTrack(&m_Object, &m_Scratch, pMotion, 0, 0.0f, 0);
  EXPECT_EQ(std::memcmp(&rest, &m_aRecords, sizeof(rest)), 0);
  // Position goes from 1 to 1 + 0.5 * (3 - 1) = 2. Half of the 90 degree turn is 45 degrees, whose
  // quaternion has z = sin(22.5°), about 0.383.
  BlendMotionTrack(&m_Object, &m_Scratch, pMotion, 0, 0.5f, 0);
  EXPECT_FLOAT_EQ(m_aRecords[1].afPosition[0], 2.0f);  // halfway from 1 to 3
  EXPECT_NEAR(m_aRecords[1].afRotation[2], std::sin(kPi / 8), 1e-5f);  // a quarter turn halved
  // Unlike sampling, blending does not put the sampled mark in the parent index.
  EXPECT_EQ(m_aRecords[1].nParent, rest[1].nParent);
  // Starts from the half-blended pose, not from rest: weight 1 must reach the motion's pose from
  // wherever the record stands.
  BlendMotionTrack(&m_Object, &m_Scratch, pMotion, 0, 1.0f, 0);
  SetPoseFromScratch(&m_Object, &m_Scratch);
  const S_MATRIX44 blended = m_aNodes[1];
  ApplyMotion(&m_Object, pMotion, 0, 0);
  EXPECT_TRUE(MatrixNear(blended, m_aNodes[1]));
}

TEST_F(PoseScratchTest, MaskedSamplingCopiesBlendsOrSkips) {
  CMotionData* pMotion =
      Load(MotionFile(kMotionTrackQuatPos, 0x20, {{1, {0, 0, 0, 1, 5, 0, 0}}, {3, {0, 0, 0, 1, 5, 0, 0}}, {4, {0, 0, 0, 1, 5, 0, 0}}}));
  ASSERT_NE(pMotion, nullptr);
  CopyRestPose(&m_Object, &m_Scratch);
  // Indexed by bone: bone 1 has 2, bone 3 has 3 and bone 4 has 1. The codes mean what they do when
  // two motions are blended, with the pose in the scratch in the place of the first motion, so 1
  // keeps the pose as it is.
  const std::array<uint8_t, 6> mask = {0, 2, 0, 3, 1, 0};
  SampleMotionTrackMasked(&m_Object, &m_Scratch, mask.data(), pMotion, 0, 0.5f, 0);
  EXPECT_FLOAT_EQ(m_aRecords[1].afPosition[0], 5.0f);  // copied
  EXPECT_EQ(m_aRecords[1].nParent, kPoseSampledMark);
  EXPECT_FLOAT_EQ(m_aRecords[2].afPosition[0], 2.5f);  // halfway from 0
  EXPECT_FLOAT_EQ(m_aRecords[3].afPosition[0], 0.0f);  // mask 1 skips
}

TEST_F(PoseScratchTest, PoseOverridesEditTheRecordOfTheirBone) {
  const S_VECTOR4 v = {2, 3, 4, 0};
  const S_VECTOR4 qTurn = {0, 0, 0.7071068f, 0.7071068f};
  const S_VECTOR4 qIdentity = {0, 0, 0, 1};
  struct Case {
    uint8_t byMode;
    const S_VECTOR4* pVector;
    std::array<float, 3> position;
    std::array<float, 3> scale;
    std::array<float, 4> rotation;
  };
  // Node 1 starts at scale (1,1,1), no rotation, position (1,0,0).
  const Case cases[] = {
      {kPoseSetPosition, &v, {2, 3, 4}, {1, 1, 1}, {0, 0, 0, 1}},
      {kPoseAddPosition, &v, {3, 3, 4}, {1, 1, 1}, {0, 0, 0, 1}},
      {kPoseScalePosition, &v, {2, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}},
      {kPoseSetScale, &v, {1, 0, 0}, {2, 3, 4}, {0, 0, 0, 1}},
      {kPoseAddScale, &v, {1, 0, 0}, {3, 4, 5}, {0, 0, 0, 1}},
      {kPoseMultiplyScale, &v, {1, 0, 0}, {2, 3, 4}, {0, 0, 0, 1}},
      {kPoseSetRotation, &qTurn, {1, 0, 0}, {1, 1, 1}, {0, 0, 0.7071068f, 0.7071068f}},
      {kPosePostRotate, &qTurn, {1, 0, 0}, {1, 1, 1}, {0, 0, 0.7071068f, 0.7071068f}},
      {kPosePreRotate, &qTurn, {1, 0, 0}, {1, 1, 1}, {0, 0, 0.7071068f, 0.7071068f}},
      {0, &v, {1, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    // Back to the rest pose for each case, or the adding and multiplying modes would build on the
    // case before.
    CopyRestPose(&m_Object, &m_Scratch);
    // Bone 2 has no node and bone 40 lies beyond the map. Both entries must be passed over without
    // writing any record.
    const S_POSE_OVERRIDE entries[] = {{1, c.byMode, 0, c.pVector}, {2, kPoseSetPosition, 0, &v}, {40, kPoseSetPosition, 0, &v}};
    ApplyPoseOverrides(&m_Object, &m_Scratch, entries, 3);
    const S_MODEL_REST_POSE& r = m_aRecords[1];
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(r.afPosition[k], c.position[k]) << "mode " << int{c.byMode};
      EXPECT_FLOAT_EQ(r.afScale[k], c.scale[k]) << "mode " << int{c.byMode};
    }
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.afRotation[k], c.rotation[k], 1e-6f) << "mode " << int{c.byMode};
  }
  // A set rotation followed by the identity applied after it stays as it was set.
  CopyRestPose(&m_Object, &m_Scratch);
  const S_POSE_OVERRIDE entries[] = {{1, kPoseSetRotation, 0, &qTurn}, {1, kPosePostRotate, 0, &qIdentity}};
  // Entries for the same bone take effect in list order. The bytes are compared exactly, so
  // turning by the identity may not even round the rotation that was set.
  ApplyPoseOverrides(&m_Object, &m_Scratch, entries, 2);
  EXPECT_EQ(std::memcmp(m_aRecords[1].afRotation, &qTurn, 16), 0);
  // Bone 2 maps to no node: no other record changed.
  EXPECT_FLOAT_EQ(m_aRecords[2].afPosition[0], 0.0f);
}

TEST_F(PoseScratchTest, CopyOutAndBackRestoresTheScratch) {
  for (size_t i = 0; i < m_aRecords.size(); ++i) {
    // The parent index and the x position depend on i, so records copied to the wrong place would
    // be noticed.
    m_aRecords[i] = Pose(static_cast<int32_t>(i), 1.5f * i, -2.0f, 3.25f, S_QUATERNION{0.5f, -0.5f, 0.5f, 0.5f});
  }
  const auto original = m_aRecords;
  std::array<S_MODEL_REST_POSE, kSkinnedNodes> saved{};
  // The third argument gives the direction: 1 copies from the scratch to the caller's array, 0
  // copies back into the scratch.
  CopyPose(&m_Object, &m_Scratch, 1, saved.data());
  // Wipes the scratch, so that only the copy back can bring the old values in again.
  m_aRecords.fill(Pose(9, 9, 9, 9));
  CopyPose(&m_Object, &m_Scratch, 0, saved.data());
  EXPECT_EQ(std::memcmp(&original, &m_aRecords, sizeof(original)), 0);
}

TEST_F(PoseScratchTest, NodesBeyondTheScratchAreLeftOut) {
  // The track that does not fit comes first, to show that passing over it does not end the
  // sampling: bone 1 after it still gets its record.
  CMotionData* pMotion = Load(MotionFile(kMotionTrackQuatPos, 0x20, {{5, {0, 0, 0, 1, 5, 0, 0}}, {1, {0, 0, 0, 1, 6, 0, 0}}}));
  ASSERT_NE(pMotion, nullptr);
  std::vector<S_MODEL_REST_POSE> small(3, Pose(7, 7, 7, 7));
  // Room for nodes 0 to 2 only. The count has to bound each write and read, as the model has more
  // nodes than this.
  S_POSE_SCRATCH scratch = {small.data(), 3};
  SampleMotionTrack(&m_Object, &scratch, pMotion, 0, 0);  // bone 5 is node 4
  EXPECT_FLOAT_EQ(small[1].afPosition[0], 6.0f);
  CopyRestPose(&m_Object, &scratch);
  SetPoseFromScratch(&m_Object, &scratch);
  EXPECT_TRUE(MatrixEq(m_aNodes[4], kSentinel));
  // The caller's array has a record for each node, but only the three in the scratch may be
  // copied; record 3 keeps its 8.
  std::vector<S_MODEL_REST_POSE> out(kSkinnedNodes, Pose(8, 8, 8, 8));
  CopyPose(&m_Object, &scratch, 1, out.data());
  EXPECT_EQ(out[3].nParent, 8);
}

}  // namespace
}  // namespace zeb2
