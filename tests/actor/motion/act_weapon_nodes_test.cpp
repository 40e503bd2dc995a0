// Weapon node dynamics: the chain's lag and link length, the cord's sag and pendants,
// the record pool, the chain motions, and the character actors' EvaluateSkeleton over
// writer-built body and weapon entries whose node output is complete.
#include "actor/motion/act_weapon_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace weapon_nodes_test {
namespace {

// Checks how weapon nodes follow their animation, first by calling the evaluators on hand-made
// matrices and records, then through an actor's EvaluateSkeleton. The evaluators change the node
// array in place and copy the result into the weapon's record, which the next frame lags from. A
// first-frame byte in the record switches that lag off until a frame has been evaluated. Matrices
// hold their X axis in elements 0 to 2 and their position in 12 to 14, so the tests read a node's
// aim and place straight from those elements.
S_MATRIX44 At(float x, float y, float z) { return S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }
float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// A chain along +x: node k at x = 20 k.
std::vector<S_MATRIX44> Chain(uint32_t dwCount = kChainNodes) {
  std::vector<S_MATRIX44> v(dwCount);
  for (uint32_t k = 0; k < dwCount; ++k) v[k] = At(20.0f * static_cast<float>(k), 0, 0);
  return v;
}

// An empty previous chain copies nothing and leaves the matrices that InitWeaponNodeRecord set.
// The copy stops at 20 nodes however long the chain is.
S_WEAPON_NODE_RECORD Record(uint8_t byKind, const std::vector<S_MATRIX44>& previous, bool bFirst) {
  S_WEAPON_NODE_RECORD r;
  InitWeaponNodeRecord(&r);
  r.bInUse = 1;
  r.bKind = byKind;
  for (uint32_t k = 0; k < previous.size() && k < 20; ++k) r.amNodes[k] = previous[k];
  r.bFirstFrame = bFirst ? 1 : 0;
  return r;
}

// Node 10 jumps 100 up while last frame's chain stood still: it moves 10 (0.1 of it),
// then the link rule pulls it to 20 from node 9, and node 9 is aimed at it.
void ExpectJumpLagged(const S_MATRIX44* N, const S_WEAPON_NODE_RECORD& r) {
  // The lagged node stands 20 along and 10 up from node 9, a distance of about 22.36. Scaled back
  // to 20, it ends near x 197.89, y 8.94.
  const float fLength = Length(20, 10, 0);
  EXPECT_NEAR(N[10].m[12], 180.0f + 20.0f * 20.0f / fLength, 1e-3f);
  EXPECT_NEAR(N[10].m[13], 20.0f * 10.0f / fLength, 1e-3f);
  EXPECT_NEAR(Length(N[10].m[12] - N[9].m[12], N[10].m[13] - N[9].m[13], N[10].m[14] - N[9].m[14]), 20.0f, 1e-3f);
  // Node 9's X axis is the unit vector towards node 10, about (0.894, 0.447).
  EXPECT_NEAR(N[9].m[0], 20.0f / fLength, 1e-4f);
  EXPECT_NEAR(N[9].m[1], 10.0f / fLength, 1e-4f);
  EXPECT_NEAR(N[8].m[0], 1.0f, 1e-5f) << "node 8 still points along the unmoved chain";
  EXPECT_EQ(r.bFirstFrame, 0);
  for (uint32_t k = 0; k < kChainNodes; ++k) {
    // The record must hold the final nodes, after the link rule and the aiming, since the next
    // frame starts its lag from them. They are copies, so the comparison is exact.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(r.amNodes[k].m[c], N[k].m[c]) << k << " " << c;
  }
}

TEST(WeaponChain, ANodeJumpIsLaggedThenKeptAtLinkLength) {
  std::vector<S_MATRIX44> N = Chain();
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeChain, Chain(), false);
  N[10].m[13] += 100.0f;
  ASSERT_TRUE(EvaluateWeaponChainNodes(N.data(), kChainNodes, &r, true));
  ExpectJumpLagged(N.data(), r);
}

TEST(WeaponChain, FirstFrameAndNonChainMotions) {
  // First frame: no lag, the jump is only shortened to the link length.
  std::vector<S_MATRIX44> N = Chain();
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeChain, {}, true);
  N[10].m[13] += 100.0f;
  ASSERT_TRUE(EvaluateWeaponChainNodes(N.data(), kChainNodes, &r, true));
  // Node 10 keeps its full jump and is 101.98 from node 9, so shortening to 20 leaves y near
  // 19.61. With lag it would end near 8.94, as in the test before.
  const float fLength = Length(20, 100, 0);
  EXPECT_NEAR(N[10].m[13], 20.0f * 100.0f / fLength, 1e-3f);
  EXPECT_EQ(r.bFirstFrame, 0);

  // Not a chain motion: the nodes as animated, stored; the first-frame byte kept.
  N = Chain();
  N[10].m[13] += 100.0f;
  r = Record(kWeaponNodeChain, {}, true);
  const std::vector<S_MATRIX44> before = N;
  ASSERT_TRUE(EvaluateWeaponChainNodes(N.data(), kChainNodes, &r, false));
  EXPECT_EQ(N[10].m[13], 100.0f);
  EXPECT_EQ(r.amNodes[10].m[13], 100.0f);
  // The byte stays set so that the first chain motion to follow still starts without lag.
  EXPECT_EQ(r.bFirstFrame, 1);
}

TEST(WeaponNodes, TooFewListedNodesRunNothing) {
  std::vector<S_MATRIX44> N = Chain(kChainNodes - 1);
  N[9].m[13] = 55.0f;
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeChain, {}, false);
  // A refused call must leave both the nodes and the record alone; node 9's y of 55 would show up
  // in the record if it were stored before the count check.
  EXPECT_FALSE(EvaluateWeaponChainNodes(N.data(), kChainNodes - 1, &r, true));
  EXPECT_FALSE(EvaluateWeaponCordNodes(N.data(), kCordNodes - 1, At(0, 0, 0), &r, false));
  EXPECT_EQ(N[9].m[13], 55.0f);
  EXPECT_EQ(r.amNodes[9].m[13], 0.0f);
  EXPECT_EQ(r.bFirstFrame, 0);
}

// A level cord from node 2 at the origin to the hand 60 along x.
TEST(WeaponCord, ALevelCordSagsNineInTheMiddleAndEndsAtTheHand) {
  std::vector<S_MATRIX44> N(kCordNodes, At(0, 0, 0));
  const S_MATRIX44 hand = At(60, 0, 0);
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeCord, {}, true);
  ASSERT_TRUE(EvaluateWeaponCordNodes(N.data(), kCordNodes, hand, &r, false));
  // Points at t = 1/6 ... 5/6 sag by 9 (1 - c / 9), c = 4, 1, 0, 1, 4: nodes 4, 6, ... 12.
  const float afSag[5] = {9.0f * 5 / 9, 9.0f * 8 / 9, 9.0f, 9.0f * 8 / 9, 9.0f * 5 / 9};
  for (uint32_t k = 1; k <= 5; ++k) {
    // The five points go to the even nodes 4 to 12, at x = 60 k / 6. For k = 1 the sag is 9 (1 - 4
    // / 9) = 5, so node 4 lies at (10, -5); for k = 3 node 8 lies at (30, -9).
    const S_MATRIX44& n = N[2 + 2 * k];
    EXPECT_NEAR(n.m[12], 10.0f * static_cast<float>(k), 1e-4f) << k;
    EXPECT_NEAR(n.m[13], -afSag[k - 1], 1e-4f) << k;
  }
  // Node 14 is the sixth step, t = 1, where the sag is zero and the cord meets the hand.
  EXPECT_NEAR(N[14].m[12], 60.0f, 1e-4f);
  EXPECT_NEAR(N[14].m[13], 0.0f, 1e-4f);
  // Node 3 sits at the weapon and points at the first point.
  const float fFirst = Length(10, -5, 0);
  EXPECT_NEAR(N[3].m[0], 10.0f / fFirst, 1e-4f);
  EXPECT_NEAR(N[3].m[1], -5.0f / fFirst, 1e-4f);
  // Node 15 takes the hand's whole matrix, orientation included.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(N[15].m[c], hand.m[c]);
  // The first pendant hangs 14 along the hand's X axis, pointing straight down; the
  // second 20 along the first's.
  EXPECT_NEAR(N[17].m[12], 74.0f, 1e-4f);
  EXPECT_NEAR(N[17].m[1], -1.0f, 1e-4f);
  EXPECT_NEAR(N[19].m[13], -20.0f, 1e-4f);
  EXPECT_NEAR(N[19].m[1], -1.0f, 1e-4f);
  EXPECT_EQ(r.bFirstFrame, 0);
  EXPECT_EQ(r.amNodes[8].m[13], N[8].m[13]);

  // Next frame the hand rises 20: each point moves half way from last frame's.
  const float fBefore = N[8].m[13];
  std::vector<S_MATRIX44> M(kCordNodes, At(0, 0, 0));
  ASSERT_TRUE(EvaluateWeaponCordNodes(M.data(), kCordNodes, At(60, 20, 0), &r, false));
  // The middle of the straight line is now 10 high, and the expected depth below it is half the 20
  // rise plus the 9 of a level cord, 19 in all. That gives -9, and averaging it with last frame's
  // -9 leaves the middle at -9.
  const float fNew = 10.0f - (0.5f * 20.0f + 9.0f);
  EXPECT_NEAR(M[8].m[13], 0.5f * fNew + 0.5f * fBefore, 1e-4f);
}

TEST(WeaponCord, AWeaponPlayingItsOwnMotionKeepsItsNodes) {
  std::vector<S_MATRIX44> N = Chain(kCordNodes);
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeCord, {}, true);
  ASSERT_TRUE(EvaluateWeaponCordNodes(N.data(), kCordNodes, At(0, 50, 0), &r, true));
  // Node 15 stays at 15 * 20 = 300; taking the hand's matrix would have put it at x = 0. The
  // record still receives the nodes as animated.
  EXPECT_EQ(N[15].m[12], 300.0f);
  EXPECT_EQ(r.amNodes[19].m[12], 380.0f);
  EXPECT_EQ(r.bFirstFrame, 1);
}

TEST(WeaponNodes, ChainMotions) {
  struct Case {
    int32_t nMotion;
    bool bChain;
  };
  // The cases sit mostly in neighbouring pairs around a change, such as 5 and 6, 63 and 64 or 421
  // and 422, so a bound moved by one there fails.
  const Case aCases[] = {{0, true},     {5, true},     {6, false},    {58, true},   {59, false},  {63, false},
                         {64, true},    {134, true},   {135, false},  {255, false}, {256, true},  {319, true},
                         {320, false},  {355, false},  {356, true},   {405, false}, {406, true},  {407, true},
                         {408, false},  {418, false},  {419, true},   {421, true},  {422, false}};
  for (const Case& c : aCases) EXPECT_EQ(IsChainMotion(c.nMotion), c.bChain) << c.nMotion;
}

TEST(WeaponNodes, ThePoolHandsOutFifteenRecords) {
  S_WEAPON_NODE_RECORD pool[kWeaponNodeRecordCount];
  for (S_WEAPON_NODE_RECORD& r : pool) {
    r.bInUse = 1;
    // A value other than the reset one, so the check for 1 below proves that the matrices are
    // rewritten as well as the bytes.
    r.amNodes[3].m[0] = 7.0f;
  }
  InitWeaponNodeRecords(pool, kWeaponNodeRecordCount);
  for (const S_WEAPON_NODE_RECORD& r : pool) {
    EXPECT_EQ(r.bInUse, 0);
    EXPECT_EQ(r.bKind, kWeaponNodeNone);
    EXPECT_EQ(r.bFirstFrame, 1);
    EXPECT_EQ(r.amNodes[3].m[0], 1.0f);
  }
  for (uint32_t i = 0; i < kWeaponNodeRecordCount; ++i) {
    S_WEAPON_NODE_RECORD* p = AllocWeaponNodeRecord(pool, kWeaponNodeRecordCount, i % 2);
    // Records are handed out in index order, and taking one must mark it in use, or the next call
    // would return the same record.
    ASSERT_EQ(p, &pool[i]);
    EXPECT_EQ(p->bKind, i % 2);
  }
  EXPECT_EQ(AllocWeaponNodeRecord(pool, kWeaponNodeRecordCount, 0), nullptr);
  // Clearing the in-use byte is all it takes to give a record back. The first-frame byte is
  // cleared too, so that its reset on the next allocation can be seen.
  pool[4].bInUse = 0;
  pool[4].bFirstFrame = 0;
  S_WEAPON_NODE_RECORD* p = AllocWeaponNodeRecord(pool, kWeaponNodeRecordCount, 1);
  ASSERT_EQ(p, &pool[4]);
  EXPECT_EQ(p->bFirstFrame, 1) << "reset when taken";
}

// --- through the actor's EvaluateSkeleton -------------------------------------------------

class EvaluateSkeletonTest : public zeb2::ModelSceneTest {
 protected:
  void SetUp() override {
    ModelSceneTest::SetUp();
    m_pBodyModel = LoadFlat(45);
    m_pWeaponModel = LoadFlat(kCordNodes);
    ASSERT_TRUE(m_pBodyModel && m_pWeaponModel);
    m_Actor.SetOps(&g_ActHumanOps);
    m_Actor.Activate();
    m_Weapon.Activate();
    m_Actor.m_pWeapon = &m_Weapon;
    m_Actor.m_pModelObj = &m_Body;
    m_Weapon.m_pModelObj = &m_WeaponEntry;
    Bind(&m_Body, m_pBodyModel, &m_aBodyNodes);
    Bind(&m_WeaponEntry, m_pWeaponModel, &m_aWeaponNodes);
  }
  void TearDown() override {
    // The entries are fixture members and outlive this call, so they let go of the models before
    // those are released. The models go before the base TearDown because they were loaded through
    // its scene.
    m_Body.m_Model.pModelData = nullptr;
    m_WeaponEntry.m_Model.pModelData = nullptr;
    m_pBodyModel->Release();
    m_pWeaponModel->Release();
    ModelSceneTest::TearDown();
  }
  // Builds a skeleton of one root with the other nodes directly below it, all resting at the
  // origin. Only the node count matters, as the tests write the matrices themselves.
  zeb2::CModelData* LoadFlat(uint32_t dwNodes) {
    tools::M1gFile f;
    f.bGeometry = true;
    f.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < dwNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, 0.0f, 0.0f));
    }
    f.skeletons.push_back(skeleton);
    return zeb2::model_object_test::LoadModel(m_pScene, f);
  }
  // The entry points into the caller's vector, which must not be resized afterwards. The model is
  // set first because the node count is asked of the entry.
  static void Bind(CModelObj* pEntry, zeb2::CModelData* pModel, std::vector<S_MATRIX44>* pNodes) {
    pEntry->m_Model.pModelData = pModel;
    pNodes->assign(pEntry->GetNodeCount(), At(0, 0, 0));
    pEntry->m_Model.pNodeMatrices = pNodes->data();
    pEntry->m_wFlags |= kEntryInUse | kEntryNodesComplete;
  }

  zeb2::CModelData* m_pBodyModel = nullptr;
  zeb2::CModelData* m_pWeaponModel = nullptr;
  CActData m_Actor;
  CActWeapon m_Weapon;
  CModelObj m_Body, m_WeaponEntry;
  std::vector<S_MATRIX44> m_aBodyNodes, m_aWeaponNodes;
};

TEST_F(EvaluateSkeletonTest, TheChainOfTheFirstWeaponLagsInAChainMotion) {
  ASSERT_EQ(m_WeaponEntry.GetNodeCount(), kCordNodes);
  // Motion 0 is a chain motion and 6 is not, so the same jump is lagged in one pass and kept in
  // the other.
  for (const int16_t nMotion : {0, 6}) {
    SCOPED_TRACE(nMotion);
    S_WEAPON_NODE_RECORD r = Record(kWeaponNodeChain, Chain(), false);
    m_Weapon.m_pWeaponNode = &r;
    m_Actor.m_nMotion = nMotion;
    const std::vector<S_MATRIX44> chain = Chain();
    // The weapon has kCordNodes matrices; the chain fills the front of them and is written afresh
    // for each pass, since evaluation changes it in place.
    std::copy(chain.begin(), chain.end(), m_aWeaponNodes.begin());
    m_aWeaponNodes[10].m[13] += 100.0f;
    m_Actor.EvaluateSkeleton();
    if (nMotion == 6) {
      EXPECT_EQ(m_aWeaponNodes[10].m[13], 100.0f) << "motion 6: the chain follows the motion";
      EXPECT_EQ(r.amNodes[10].m[13], 100.0f);
    } else {
      ExpectJumpLagged(m_aWeaponNodes.data(), r);
    }
  }
}

TEST_F(EvaluateSkeletonTest, TheCordRunsToTheBodysHand) {
  m_Actor.m_pWeapon = nullptr;
  // The weapon moves to the second slot with the first one empty, so this also covers a cord
  // weapon held only there.
  m_Actor.m_pWeapon2 = &m_Weapon;
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeCord, {}, true);
  m_Weapon.m_pWeaponNode = &r;
  // With the weapon's nodes at the origin this is the level cord of the direct test, hence the
  // same 9 of sag at node 8.
  m_aBodyNodes[kCordHandNode] = At(60, 0, 0);
  m_Actor.EvaluateSkeleton();
  EXPECT_NEAR(m_aWeaponNodes[8].m[13], -9.0f, 1e-4f);
  EXPECT_EQ(m_aWeaponNodes[15].m[12], 60.0f);
}

TEST_F(EvaluateSkeletonTest, NothingRunsWithoutCompletedEntriesOrARecord) {
  S_WEAPON_NODE_RECORD r = Record(kWeaponNodeChain, Chain(), false);
  m_aWeaponNodes[10].m[13] = 100.0f;
  m_Actor.m_nMotion = 0;
  // No record, a record of kind none, a body without this frame's matrices, an
  // incomplete weapon entry.
  m_Actor.EvaluateSkeleton();
  r.bKind = kWeaponNodeNone;
  m_Weapon.m_pWeaponNode = &r;
  m_Actor.EvaluateSkeleton();
  r.bKind = kWeaponNodeChain;
  // The chain needs no matrix from the body, yet an incomplete body still stops it.
  m_Body.m_wFlags &= ~kEntryNodesComplete;
  m_Actor.EvaluateSkeleton();
  m_Body.m_wFlags |= kEntryNodesComplete;
  // The weapon entry keeps its flags here; the null matrix pointer alone has to stop the run.
  m_WeaponEntry.m_Model.pNodeMatrices = nullptr;
  m_Actor.EvaluateSkeleton();
  EXPECT_EQ(m_aWeaponNodes[10].m[13], 100.0f);
  EXPECT_EQ(r.amNodes[10].m[13], 0.0f);
  m_WeaponEntry.m_Model.pNodeMatrices = m_aWeaponNodes.data();
  // With every condition restored the same call moves the node, which shows that the earlier calls
  // were held back by what each had missing.
  m_Actor.EvaluateSkeleton();
  EXPECT_LT(m_aWeaponNodes[10].m[13], 100.0f);
}

}  // namespace
}  // namespace weapon_nodes_test
