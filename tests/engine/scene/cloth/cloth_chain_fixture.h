// Models with ponytail chains for the chain, cloth-set and worker-channel tests: a root
// node, a chain of joint nodes running along +x from the root's origin, and optionally a
// tip node and a sphere the chain may collide with. The model object poses its nodes at
// their rest poses in a world the test moves by the root node's matrix.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/cloth/cloth_ponytail.h"
#include "engine/scene/model/model_object.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace cloth_chain_test {

constexpr uint32_t kMaxNodes = 16;

struct ChainModel {
  uint32_t dwJoints = 1;
  float fLength = 10.0f;
  bool bTip = false;          // node J + 1 at the strand's rest end, the chain's tip
  bool bSphere = false;       // a kind-1 collision set with one sphere on node 0
  float afSphere[4] = {};     // centre x, y, z and radius
  bool bSecondNodeSet = false;  // a second kind-0 group whose skeleton lacks the last joint
};

// Node 0 the root; nodes 1..J the joints (node 1 at the root's origin, each next one
// fLength further along +x); node J + 1 the tip.
inline tools::M1gFile ChainModelFile(const ChainModel& m, const tools::M1gChain& chain) {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  const uint32_t dwNodes = m.dwJoints + 1 + (m.bTip ? 1 : 0);
  for (uint32_t n = 0; n < dwNodes; ++n) skeleton.boneMap.push_back(static_cast<int16_t>(n));
  skeleton.restPoses.push_back(tools::M1gRestPose(-1, 0, 0, 0));
  skeleton.restPoses.push_back(tools::M1gRestPose(0, 0, 0, 0));
  for (uint32_t k = 1; k < m.dwJoints; ++k) {
    skeleton.restPoses.push_back(tools::M1gRestPose(static_cast<int32_t>(k), m.fLength, 0, 0));
  }
  if (m.bTip) skeleton.restPoses.push_back(tools::M1gRestPose(static_cast<int32_t>(m.dwJoints), m.fLength, 0, 0));
  f.skeletons.push_back(skeleton);
  if (m.bSecondNodeSet) {
    tools::M1gSkeleton second = skeleton;
    second.boneMap.back() = -1;
    if (m.bTip) second.boneMap[m.dwJoints] = -1;
    f.skeletons.push_back(second);
    tools::M1gMeshGroup g;
    g.dwSkeleton = 1;
    f.meshGroups.push_back(g);
  }
  tools::M1gChain c = chain;
  if (m.bSphere) {
    tools::M1gLocatorEntry entry;
    entry.dwKind = kClothOwnCollisionKind;
    S_MODEL_LOCATOR sphere{};
    sphere.dwType = 0;
    sphere.dwNode = 0;
    const float r = m.afSphere[3];
    sphere.afLengths[0] = sphere.afLengths[1] = sphere.afLengths[2] = r;
    sphere.matrix = {{r, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, m.afSphere[0], m.afSphere[1], m.afSphere[2], 1}};
    entry.records.push_back(sphere);
    f.locators.push_back(entry);
    c.collisionSets = {0};
  }
  f.chains.push_back(c);
  return f;
}

// A chain record for the model: rate 60, no settling, no drag unless given.
inline tools::M1gChain MakeChain(const ChainModel& m, float fStiffness = 0.0f, float fDrag = 0.0f) {
  tools::M1gChain c = tools::MakeM1gChain(0, 1, m.dwJoints, m.fLength);
  c.rec.fDrag = fDrag;
  c.rec.fTorsionStiffness = fStiffness;
  c.rec.fFirstBendStiffness = fStiffness;
  c.rec.fSecondBendStiffness = fStiffness;
  c.rec.fStretchFactor = 1.5f;
  c.rec.fSettleTime = 0.0f;
  c.rec.fCollisionGlide = 0.0f;
  if (m.bTip) c.rec.dwTipNode = m.dwJoints + 1;
  return c;
}

// A scene, one model with a chain, a model object posed at rest under a root matrix the
// test sets, and a work buffer of the test's own.
class ChainTest : public ModelSceneTest {
 protected:
  void TearDown() override {
    DropModel();
    ModelSceneTest::TearDown();
  }

  void DropModel() {
    if (m_pData != nullptr) m_pData->Release();
    m_pData = nullptr;
    m_Object.SetModelData(nullptr);
    if (m_Buffer.pBlock != nullptr) CDX9System::GetAllocator()->Free(m_Buffer.pBlock);
    m_Buffer = S_CLOTH_WORK_BUFFER{};
  }

  bool LoadChainModel(const ChainModel& m, const tools::M1gChain& chain) {
    m_Model = m;
    m_pData = model_object_test::LoadModel(m_pScene, ChainModelFile(m, chain));
    if (m_pData == nullptr) return false;
    m_Object.SetModelData(m_pData);
    m_Object.pNodeMatrices = m_aNodes.data();
    m_Buffer.pAllocator = CDX9System::GetAllocator();
    m_Handle.pAllocator = CDX9System::GetAllocator();
    m_Handle.pBuffer = &m_Buffer;
    Pose(kIdentity);
    return true;
  }

  // Every node at its rest pose under the root matrix; the tip node moved by vTipOffset.
  void Pose(const S_MATRIX44& root, S_VECTOR4 vTipOffset = {}) {
    m_Object.ResetToBindPose();
    m_Object.UpdateHierarchy(&root);
    if (m_Model.bTip) {
      S_MATRIX44& tip = m_aNodes[m_Model.dwJoints + 1];
      tip.m[12] += vTipOffset.x;
      tip.m[13] += vTipOffset.y;
      tip.m[14] += vTipOffset.z;
    }
  }

  CPonytailObject* MakeChainObject(bool bThreaded = false) {
    if (m_pData->m_Cloth.dwChainCount == 0) return nullptr;
    return CPonytailObject::Create(&m_Handle, &m_pData->m_Cloth.pChains[0], m_pData, &m_Object, nullptr, 0,
                                   bThreaded);
  }

  // One frame: the input pushed from the model object, then the step.
  static void Frame(CPonytailObject* pChain, const S_MODEL_OBJECT& object, float fDt) {
    pChain->PushInput(object);
    pChain->Step(fDt);
  }

  static S_VECTOR4 JointStart(const CPonytailObject& chain, uint32_t k) {
    const S_MATRIX44& m = chain.GetJoint(k).matrix;
    return {m.m[12], m.m[13], m.m[14], 1.0f};
  }
  static float Distance(const S_VECTOR4& a, const S_VECTOR4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }

  ChainModel m_Model;
  CModelData* m_pData = nullptr;
  CModelObject m_Object;
  std::array<S_MATRIX44, kMaxNodes> m_aNodes{};
  S_CLOTH_WORK_BUFFER m_Buffer;
  S_CLOTH_WORK_BUFFER_HANDLE m_Handle;
};

}  // namespace cloth_chain_test
}  // namespace zeb2
