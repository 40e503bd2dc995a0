// Model objects: rest and given poses, combining node matrices, the hierarchy with and
// without a parent instance, bind poses, the palette output, the attachment interface
// and the resources an object holds.
#include "engine/scene/model/model_object.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/system/dx9_system.h"
#include "engine/scene/model/mesh_draw.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"

namespace zeb2 {
namespace {

using namespace model_object_test;

// Checks how a model object turns poses into world matrices and palettes, and how it counts the
// resources it holds. The fixture loads a skinned parent model and a two-part child model, and
// points two objects at matrix arrays that it owns itself. A typical pose test writes local
// matrices, lets UpdateHierarchy chain them in place into world space, then compares the array
// with values worked out by hand. Local matrices therefore have to be written again before another
// hierarchy update, and a parent has to be updated before the child that hangs from it.
class ModelObjectTest : public ModelSceneTest {
 protected:
  void SetUp() override {
    // The base class goes first because LoadModel needs its m_pScene.
    ModelSceneTest::SetUp();
    m_pSkinned = LoadModel(m_pScene, SkinnedModelFile());
    ASSERT_NE(m_pSkinned, nullptr);
    m_pChild = LoadModel(m_pScene, ChildModelFile());
    ASSERT_NE(m_pChild, nullptr);
    m_Object.pModelData = m_pSkinned;
    m_Object.pNodeMatrices = m_aNodes.data();
    m_ChildObject.pModelData = m_pChild;
    m_ChildObject.pNodeMatrices = m_aChildNodes.data();
    // A scale of -9 appears in no expected result, so a node that a call failed to write shows up
    // in the comparison.
    m_aNodes.fill(Scaling(-9));
    m_aChildNodes.fill(Scaling(-9));
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT in SetUp, so either model can still be null here.
    // The models are released before the base class takes down its own state.
    if (m_pSkinned != nullptr) m_pSkinned->Release();
    if (m_pChild != nullptr) m_pChild->Release();
    ModelSceneTest::TearDown();
  }

  // The parent at its bind pose in world space (identity world).
  void PoseParent() {
    // The reset writes local matrices and the update makes them world matrices. With the identity
    // world, nodes 1, 2 and 3 end at (0,1,0), (-2,1,0) and (0,0,3), all turned 90 degrees; the
    // child tests build on these positions.
    m_Object.ResetToBindPose();
    m_Object.UpdateHierarchy(&kIdentity);
  }

  // The fixture owns one reference to each model from loading; the two plain objects below borrow
  // the pointers without adding their own.
  CModelData* m_pSkinned = nullptr;
  CModelData* m_pChild = nullptr;
  std::array<S_MATRIX44, kSkinnedNodes> m_aNodes{};
  std::array<S_MATRIX44, 4> m_aChildNodes{};
  S_MODEL_OBJECT m_Object;
  S_MODEL_OBJECT m_ChildObject;
};

// Compares the translation row alone, so a wrong rotation passes here unless it moves a node
// further down the chain.
void ExpectTranslation(const S_MATRIX44& m, float x, float y, float z, const char* pszWhat) {
  EXPECT_NEAR(m.m[12], x, 1e-5f) << pszWhat;
  EXPECT_NEAR(m.m[13], y, 1e-5f) << pszWhat;
  EXPECT_NEAR(m.m[14], z, 1e-5f) << pszWhat;
}

// --- poses and hierarchy --------------------------------------------------------------------------

TEST_F(ModelObjectTest, BindPoseChainsDownTheSkeletonFromTheWorld) {
  m_Object.ResetToBindPose();
  EXPECT_TRUE(MatrixNear(m_aNodes[0], RotationZ90()));
  EXPECT_TRUE(MatrixEq(m_aNodes[2], Translation(0, 2, 0)));
  const S_MATRIX44 world = Translation(10, 0, 0);
  m_Object.UpdateHierarchy(&world);
  // (0,2,0) + (1,0,0) turned 90 degrees about z, then moved by the world.
  ExpectTranslation(m_aNodes[2], 8, 1, 0, "node 2");
  // Node 4 adds up to (1,1,1) + (0,0,3) = (1,1,4) below the root; the turn makes it (-1,1,4) and
  // the world adds 10 to x.
  ExpectTranslation(m_aNodes[4], 9, 1, 4, "node 4");
  EXPECT_TRUE(MatrixNear(m_aNodes[1], RotationZ90(10, 1, 0)));
}

TEST_F(ModelObjectTest, BoundWorldReplacesTheGivenWorld) {
  const S_MATRIX44 bound = Translation(0, 0, 7);
  // The object keeps the address, not a copy made here, so the matrix has to outlive the hierarchy
  // update.
  m_Object.pBoundWorld = &bound;
  m_Object.ResetToBindPose();
  const S_MATRIX44 world = Translation(100, 0, 0);
  m_Object.UpdateHierarchy(&world);
  ExpectTranslation(m_aNodes[0], 0, 0, 7, "root");
  ExpectTranslation(m_aNodes[3], 0, 0, 10, "node 3");
}

TEST_F(ModelObjectTest, ScaledHierarchyScalesTranslationsByTheParentAndRowsByTheNode) {
  // One scale per node, indexed like the node matrices. Nodes left at 1 behave as in the unscaled
  // update.
  std::array<S_VECTOR4, kSkinnedNodes> scales;
  scales.fill(S_VECTOR4{1, 1, 1, 0});
  scales[0] = {2, 2, 2, 0};
  scales[1] = {1, 3, 1, 0};
  m_Object.ResetToBindPose();
  m_Object.UpdateHierarchyScaled(&kIdentity, scales.data());
  // Node 1: (1,0,0) x 2 turned -> (0,2,0); node 2: (0,2,0) x 3 turned -> (-6,0,0) + (0,2,0).
  ExpectTranslation(m_aNodes[1], 0, 2, 0, "node 1");
  // The factor 3 comes from node 1, the direct parent. The root's factor 2 is not multiplied in as
  // well, which would give x = -12.
  ExpectTranslation(m_aNodes[2], -6, 2, 0, "node 2");
  const float afRow0OfRoot[4] = {0, 2, 0, 0};
  // Row 1 of the turned node is (-1,0,0), times its own y scale 3. It is -3 and not -6 because the
  // root's scale does not pass down into the rows of its children.
  const float afRow1OfNode1[4] = {-3, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(m_aNodes[0].m[c], afRow0OfRoot[c], 1e-6f);
    EXPECT_NEAR(m_aNodes[1].m[4 + c], afRow1OfNode1[c], 1e-6f);
  }
}

TEST_F(ModelObjectTest, SkeletonScaleFlagBuildsRestPosesWithScale) {
  tools::M1gFile file = SkinnedModelFile(kSkeletonFlagScale);
  // The y scale of node 1 lands in m[5], the middle diagonal element, because that node's rest
  // rotation is the identity.
  file.skeletons[0].restPoses[1].afScale[1] = 4.0f;
  CModelData* pData = LoadModel(m_pScene, file);
  ASSERT_NE(pData, nullptr);
  m_Object.pModelData = pData;
  m_Object.ResetToBindPose();
  EXPECT_FLOAT_EQ(m_aNodes[1].m[5], 4.0f);
  // The object goes back to the fixture's model before pData is released, so it is not left
  // pointing at released data.
  m_Object.pModelData = m_pSkinned;
  m_Object.ResetToBindPose();
  EXPECT_FLOAT_EQ(m_aNodes[1].m[5], 1.0f);
  pData->Release();
}

TEST_F(ModelObjectTest, ReplacingWithTheRestPoseMatricesEqualsTheBindPose) {
  std::array<S_MATRIX44, kSkinnedNodes> rest;
  const S_MODEL_SKELETON* pSkeleton = m_Object.GetSkeleton();
  ASSERT_NE(pSkeleton, nullptr);
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) S_MODEL_OBJECT::PoseToMatrix(pSkeleton, pSkeleton->pRestPoses[i], &rest[i]);
  m_Object.ApplyNodeMatrices(kNodeCombineReplace, rest.data());
  // A copy is needed because the object writes into m_aNodes, which is overwritten next. The fill
  // with scale 3 makes sure the following call really writes each matrix instead of leaving equal
  // values behind.
  std::array<S_MATRIX44, kSkinnedNodes> replaced = m_aNodes;
  m_aNodes.fill(Scaling(3));
  m_Object.ResetToBindPose();
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) EXPECT_TRUE(MatrixEq(replaced[i], m_aNodes[i])) << "node " << i;
  // A pose array does the same.
  m_aNodes.fill(Scaling(3));
  m_Object.SetPose(pSkeleton->pRestPoses);
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) EXPECT_TRUE(MatrixEq(replaced[i], m_aNodes[i])) << "node " << i;
}

TEST_F(ModelObjectTest, CombineModes) {
  // N turns 90 degrees about z and moves by (1,0,0); M moves by (0,5,0) and scales by 2.
  S_MATRIX44 m = Translation(0, 5, 0);
  m.m[0] = m.m[5] = m.m[10] = 2;
  struct Case {
    uint32_t dwMode;
    S_MATRIX44 expected;
  };
  S_MATRIX44 postRotation = RotationZ90(2, 5, 0);  // N · M: rows scaled, then moved
  // Elements 3 and 7 are the w column and keep their value. The translation starts at element 12,
  // outside the loop: (1,0,0) x 2 + (0,5,0) = (2,5,0) is already in the constructor call.
  for (int i = 0; i < 11; ++i) postRotation.m[i] *= (i % 4 == 3) ? 1.0f : 2.0f;
  // This mode takes the combined rows but leaves no translation, neither the node's (1,0,0) nor
  // the given (0,5,0).
  S_MATRIX44 rotationOnly = RotationZ90();
  for (int i = 0; i < 11; ++i) rotationOnly.m[i] *= (i % 4 == 3) ? 1.0f : 2.0f;
  S_MATRIX44 pre = RotationZ90(1, 0, 0);  // M · N: (0,5,0) turned to (-5,0,0), plus (1,0,0)
  // The rows of M are 2 on the diagonal and pass through the turn: (2,0,0) becomes (0,2,0) and
  // (0,2,0) becomes (-2,0,0).
  pre.m[1] = 2;
  pre.m[4] = -2;
  pre.m[10] = 2;
  pre.m[12] = -4;
  // Mode 9 matches no combine mode and must leave the node as it was. The scale-offset mode keeps
  // the node's rotation rows without the factor 2, and here its offset comes out as zero.
  const Case cases[] = {
      {kNodeCombinePost, postRotation}, {kNodeCombineRotation, rotationOnly}, {kNodeCombinePre, pre},
      {kNodeCombineReplace, m},         {kNodeCombineScaleOffset, RotationZ90(0, 0, 0)}, {9, RotationZ90(1, 0, 0)},
  };
  for (const Case& c : cases) {
    std::array<S_MATRIX44, kSkinnedNodes> given;
    given.fill(m);
    // The nodes are refilled for each mode because the call combines in place. No hierarchy update
    // follows, so all five nodes must give the same result.
    m_aNodes.fill(RotationZ90(1, 0, 0));
    m_Object.ApplyNodeMatrices(c.dwMode, given.data());
    for (uint32_t i = 0; i < kSkinnedNodes; ++i) {
      EXPECT_TRUE(MatrixNear(m_aNodes[i], c.expected)) << "mode " << c.dwMode << " node " << i;
    }
  }
}

TEST_F(ModelObjectTest, NodeOverridesSkipBonesThatMapToNoNode) {
  // Entries name bones, not nodes. The map is {0, 1, -1, 2, 3, 4}, so bone 5 reaches node 4 and
  // bone 3 reaches node 2.
  const S_MATRIX44 m = Translation(1, 2, 3);
  const S_NODE_OVERRIDE entries[] = {
      {1, kNodeCombineReplace, 0, &m},   // node 1
      {2, kNodeCombineReplace, 0, &m},   // maps to no node
      {99, kNodeCombineReplace, 0, &m},  // beyond the map
      {5, kNodeCombinePost, 0, &m},      // node 4
      {3, 7, 0, &m},                     // unknown mode
  };
  m_aNodes.fill(kIdentity);
  m_Object.ApplyNodeOverrides(entries, 5);
  EXPECT_TRUE(MatrixEq(m_aNodes[1], m));
  // Post-multiplying the identity by m gives m itself, so this node looks the same as the replaced
  // one.
  EXPECT_TRUE(MatrixEq(m_aNodes[4], m));
  for (uint32_t i : {0u, 2u, 3u}) EXPECT_TRUE(MatrixEq(m_aNodes[i], kIdentity)) << "node " << i;
}

TEST_F(ModelObjectTest, ParentPartsHangFromTheParentsNodes) {
  // The parent has to be in world space first, because the child multiplies by the parent's node
  // matrices as they are at that moment.
  PoseParent();
  m_ChildObject.pParent = &m_Object;
  m_ChildObject.ResetToBindPose();
  // Nodes of the later part are not animated: they keep their matrices from before.
  m_aChildNodes[2] = Translation(0, 0, 2);
  m_aChildNodes[3] = Translation(0, 1, 0);
  const S_MATRIX44 world = Translation(100, 0, 0);
  m_ChildObject.UpdateHierarchy(&world);  // ignored with a parent
  // Part 0 hangs from the parent's node 2 (rest-pose word 2), part 1 from the parent's
  // bone 4 (node 3).
  ExpectTranslation(m_aChildNodes[0], -2, 1, 1, "child node 0");
  // (1,0,0) turned by the parent gives (0,1,0), added to child node 0 at (-2,1,1).
  ExpectTranslation(m_aChildNodes[1], -2, 2, 1, "child node 1");
  ExpectTranslation(m_aChildNodes[2], 0, 0, 5, "child node 2");
  // (0,1,0) turned gives (-1,0,0), added to child node 2 at (0,0,5).
  ExpectTranslation(m_aChildNodes[3], -1, 0, 5, "child node 3");

  // The attach bone takes over for the first part only.
  struct Case {
    int32_t nBone;
    S_VECTOR4 vRoot;
  };
  // Bone 1 is the parent's node 1 at (0,1,0), so the root's rest offset (0,0,1) lands at (0,1,1).
  // An unmapped bone or the negative -5 leaves the root at that offset, and does not fall back to
  // rest-pose word 2, which would give (-2,1,1).
  const Case cases[] = {{1, {0, 1, 1, 1}}, {2, {0, 0, 1, 1}}, {-5, {0, 0, 1, 1}}};  // bone 2 maps to no node
  for (const Case& c : cases) {
    m_ChildObject.nAttachBone = c.nBone;
    m_ChildObject.ResetToBindPose();
    // The update works in place, so the local matrix must be restored on each pass. Otherwise z
    // would start at 5 and grow to 8.
    m_aChildNodes[2] = Translation(0, 0, 2);
    m_ChildObject.UpdateHierarchy(&kIdentity);
    ExpectTranslation(m_aChildNodes[0], c.vRoot.x, c.vRoot.y, c.vRoot.z, "attached root");
    ExpectTranslation(m_aChildNodes[2], 0, 0, 5, "second part");
  }
}

TEST_F(ModelObjectTest, WithoutParentOnlyTheAnimatedNodesAreChained) {
  m_ChildObject.ResetToBindPose();
  m_aChildNodes[2] = Translation(0, 0, 2);
  m_aChildNodes[3] = Translation(0, 1, 0);
  const S_MATRIX44 world = Translation(10, 0, 0);
  m_ChildObject.UpdateHierarchy(&world);
  // Without a parent instance the root's rest-pose word 2 is not followed; the root hangs from the
  // given world instead.
  ExpectTranslation(m_aChildNodes[0], 10, 0, 1, "root");
  ExpectTranslation(m_aChildNodes[1], 11, 0, 1, "node 1");
  EXPECT_TRUE(MatrixEq(m_aChildNodes[2], Translation(0, 0, 2)));
  EXPECT_TRUE(MatrixEq(m_aChildNodes[3], Translation(0, 1, 0)));
}

TEST_F(ModelObjectTest, AParentThatFollowsItsChildIsRefusedAtLoad) {
  tools::M1gFile file = SkinnedModelFile();
  // With parents stored before their children, one ascending pass finds each parent already in
  // world space. Node 1 under node 3 breaks that order. The first root of the child model may
  // still carry word 2, as that names a node of the parent instance.
  file.skeletons[0].restPoses[1].nParent = 3;
  EXPECT_EQ(LoadModel(m_pScene, file), nullptr);
  file.skeletons[0].restPoses[1].nParent = 1;  // its own parent
  EXPECT_EQ(LoadModel(m_pScene, file), nullptr);
}

// --- bind pose ------------------------------------------------------------------------------------

TEST_F(ModelObjectTest, BoneMatrixIsTheBindPoseInModelSpace) {
  S_MATRIX44 out;
  m_aNodes.fill(Scaling(5));  // animation does not matter
  m_Object.GetBoneMatrix(0, &out);
  S_MATRIX44 rest0;
  S_MODEL_OBJECT::PoseToMatrix(m_Object.GetSkeleton(), m_Object.GetSkeleton()->pRestPoses[0], &rest0);
  EXPECT_TRUE(MatrixEq(out, rest0));
  m_Object.GetBoneMatrix(3, &out);  // node 2
  // The chain runs over rest poses: (0,2,0) + (1,0,0) = (1,2,0), turned to (-2,1,0).
  EXPECT_TRUE(MatrixNear(out, RotationZ90(-2, 1, 0)));
  m_Object.GetBoneMatrix(2, &out);  // no node
  EXPECT_TRUE(MatrixEq(out, kIdentity));

  // Through the parent: child part 0 hangs from the parent's node 2, part 1 from its node 3.
  m_ChildObject.pParent = &m_Object;
  m_ChildObject.GetBoneMatrix(1, &out);
  // Node 1 is at (1,0,1) within its part; the turn gives (0,1,1) and the parent's node 2 adds
  // (-2,1,0). The parent was never posed here, so its rest poses must supply the chain too.
  EXPECT_TRUE(MatrixNear(out, RotationZ90(-2, 2, 1)));
  m_ChildObject.GetBoneMatrix(3, &out);
  EXPECT_TRUE(MatrixNear(out, RotationZ90(-1, 0, 5)));
  S_MATRIX44 viaParent;
  // The parent bit sends the query to the parent's own bone map, so bone 3 means the parent's node
  // 2 and not child node 3.
  m_ChildObject.GetBoneMatrix(kP | 3, &viaParent);
  m_Object.GetBoneMatrix(3, &out);
  EXPECT_TRUE(MatrixEq(viaParent, out));
}

// --- palette output ---------------------------------------------------------------------------------

std::array<float, 12> Rows(const S_MATRIX44& m) {
  return {m.m[0], m.m[4], m.m[8], m.m[12], m.m[1], m.m[5], m.m[9], m.m[13], m.m[2], m.m[6], m.m[10], m.m[14]};
}

void ExpectPaletteMatrix(const std::vector<float>& out, uint32_t dwIndex, const S_MATRIX44& m) {
  const std::array<float, 12> expected = Rows(m);
  for (uint32_t k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(out[12 * dwIndex + k], expected[k]) << "matrix " << dwIndex << " float " << k;
}

TEST_F(ModelObjectTest, PaletteOutputFollowsTheEntriesAndSkipsRepeats) {
  // A distinct translation per node lets each output matrix tell which node it was built from.
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) m_aNodes[i] = Translation(static_cast<float>(i), 10.0f * i, 0);
  const S_MODEL_MESH_GROUP* pGroup = m_Object.GetGroup();
  ASSERT_NE(pGroup, nullptr);
  // Entry A needs two matrices for P0 and one for P1, and entry B one more for P1. That makes 4 in
  // total, with entry B starting at index 3.
  ASSERT_EQ(pGroup->dwPaletteTotal, 4u);
  ASSERT_EQ(pGroup->pEntries[1].dwBasePalette, 3u);
  // Room for one matrix more than the total, filled with -1, so a write past the end of the
  // palette is noticed.
  std::vector<float> out(12 * 5, -1.0f);
  m_Object.pPaletteOutput = out.data();
  m_Object.ComputeNodeMatrices();
  // The bind matrix applies first, so its factor 2 scales the rows but not the node's translation
  // (2,20,0).
  S_MATRIX44 scaled = Scaling(2);  // bind 1 (scale 2) then node 2
  scaled.m[12] = 2;
  scaled.m[13] = 20;
  ExpectPaletteMatrix(out, 0, Translation(1, 10, 0));  // P0: node 1 alone
  ExpectPaletteMatrix(out, 1, scaled);                 // P0: bind 1 · node 2
  ExpectPaletteMatrix(out, 2, Translation(8, 30, 0));  // P1: bind 2 · node 3 (R1 repeats P0)
  ExpectPaletteMatrix(out, 3, Translation(8, 30, 0));  // entry B starts again with P1; R2 repeats it
  for (uint32_t k = 48; k < out.size(); ++k) EXPECT_EQ(out[k], -1.0f) << "past the palette total";
}

TEST_F(ModelObjectTest, ParentPaletteItemsReadTheParentsMatricesAndBinds) {
  for (uint32_t i = 0; i < kSkinnedNodes; ++i) m_aNodes[i] = Translation(static_cast<float>(i), 0, 0);
  std::array<S_MATRIX44, kSkinnedNodes> childNodes;
  // The child's own nodes sit at z = 50, so reading them in place of the parent's would show in
  // the result.
  childNodes.fill(Translation(0, 0, 50));
  S_MODEL_OBJECT child;
  child.pModelData = m_pSkinned;
  child.dwGroup = 1;
  child.pNodeMatrices = childNodes.data();
  std::vector<float> out(48, -1.0f);  // P2, then P0 of the record with the parent's material
  child.ComputeNodeMatrices(out.data());
  ExpectPaletteMatrix(out, 0, kIdentity);  // no parent: nothing to read
  ExpectPaletteMatrix(out, 1, kIdentity);
  child.pParent = &m_Object;
  child.ComputeNodeMatrices(out.data());
  ExpectPaletteMatrix(out, 0, Translation(1, 0, 0));  // the parent's node 1
  S_MATRIX44 scaled = Scaling(2);                     // the parent's bind 1, then its node 2
  scaled.m[12] = 2;
  ExpectPaletteMatrix(out, 1, scaled);
}

// --- attachment interface ---------------------------------------------------------------------------

TEST_F(ModelObjectTest, AttachmentOperationsReadTheNodeOfABone) {
  CModelObject object;
  object.pModelData = m_pSkinned;
  object.pNodeMatrices = m_aNodes.data();
  // Both the local object and TearDown release this model, so the pointer assigned directly above
  // needs a reference of its own.
  CDX9System::AddRefResource(m_pSkinned);  // the object releases what it holds
  object.ResetToBindPose();
  const S_MATRIX44 world = Translation(0, 0, 4);
  object.UpdateHierarchy(&world);
  const IModelAttachment& attachment = object;
  S_MATRIX44 out;
  attachment.GetNodeMatrix(3, &out);
  EXPECT_TRUE(MatrixEq(out, m_aNodes[2]));
  // The pointer leads into the object's live node array, so it sees later changes to the matrix.
  EXPECT_EQ(attachment.GetNodeMatrixPointer(3), &m_aNodes[2]);
  S_MATRIX44 inverse;
  attachment.GetNodeInverseMatrix(3, &inverse);
  S_MATRIX44 product;
  Matrix44Multiply(&product, &inverse, &m_aNodes[2]);
  EXPECT_TRUE(MatrixNear(product, kIdentity));
  const S_MATRIX44 local = Translation(1, 0, 0);
  attachment.MultiplyNodeMatrix(3, &out, &local);  // (1,0,0) at node 2: turned to (0,1,0), plus (-2,1,4)
  ExpectTranslation(out, -2, 2, 4, "multiplied");
  // Bones that map to no node, and the parent's bones without a parent.
  for (uint32_t dwBone : {2u, 6u, kP | 1u}) {
    // The scale of 3 shows that the identity is really written and out is not just left alone.
    out = Scaling(3);
    attachment.GetNodeMatrix(dwBone, &out);
    EXPECT_TRUE(MatrixEq(out, kIdentity)) << dwBone;
    EXPECT_EQ(attachment.GetNodeMatrixPointer(dwBone), nullptr) << dwBone;
    attachment.MultiplyNodeMatrix(dwBone, &out, &local);
    // With no node the bone counts as the identity, so the product is the local matrix unchanged.
    EXPECT_TRUE(MatrixEq(out, local)) << dwBone;
  }
  object.pParent = &m_ChildObject;
  EXPECT_EQ(attachment.GetNodeMatrixPointer(kP | 1u), &m_aChildNodes[1]);
}

// --- resources --------------------------------------------------------------------------------------

TEST_F(ModelObjectTest, ResourcesAreCountedAndReleased) {
  CDX9TexContext* pTextures = m_pDevice->CreateTexContext(1, 1, 0);
  ASSERT_NE(pTextures, nullptr);
  CModelExtraStreams* pStreams = CModelExtraStreams::Create(m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pStreams, nullptr);
  const S_MATRIX44 bound = kIdentity;
  {
    CModelObject object;
    object.SetResources(m_pSkinned, pTextures, m_pChild, pStreams);
    EXPECT_EQ(m_pSkinned->GetRefCount(), 2);
    EXPECT_EQ(pTextures->GetRefCount(), 2);
    EXPECT_EQ(m_pChild->GetRefCount(), 2);
    EXPECT_EQ(pStreams->GetRefCount(), 2);
    // Setting the same resources again keeps one reference each.
    object.SetResources(m_pSkinned, pTextures, m_pChild, pStreams);
    EXPECT_EQ(m_pSkinned->GetRefCount(), 2);
    object.SetModelData(m_pChild);
    EXPECT_EQ(m_pSkinned->GetRefCount(), 1);
    // Three holders: the fixture, the third resource slot and now the model data slot. The object
    // counts each slot separately, even for the same model.
    EXPECT_EQ(m_pChild->GetRefCount(), 3);
    object.SetSecondResource(nullptr);
    EXPECT_EQ(pTextures->GetRefCount(), 1);
    object.pParent = &m_Object;
    object.pBoundWorld = &bound;
    object.ReleaseResources();
    // Both slots that held the child model let go, leaving the fixture's reference.
    EXPECT_EQ(m_pChild->GetRefCount(), 1);
    EXPECT_EQ(pStreams->GetRefCount(), 1);
    EXPECT_EQ(object.pModelData, nullptr);
    EXPECT_EQ(object.pParent, nullptr);
    EXPECT_EQ(object.pBoundWorld, nullptr);
    // Filled again after the release, so that the destructor has references to drop; null is
    // accepted for the two middle slots.
    object.SetResources(m_pSkinned, nullptr, nullptr, pStreams);
  }
  // The object's end drops what it still held.
  EXPECT_EQ(m_pSkinned->GetRefCount(), 1);
  EXPECT_EQ(pStreams->GetRefCount(), 1);
  // These drop the references that the test got from creating the two resources.
  CDX9System::ReleaseResource(pStreams);
  CDX9System::ReleaseResource(pTextures);
}

}  // namespace
}  // namespace zeb2
