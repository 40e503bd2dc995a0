// Models with cloth sheets for the cloth base-object, collision and sheet tests: a root
// node 0 and a node 1 beneath it (the carrier of collision shapes), a grid sheet hanging
// from node 0 with its pinned rows skinned to node 0, and collision sets of shapes the
// test describes. A model object poses the nodes under a root matrix the test sets. The
// set's allocator counts its calls, so a test can tell that a step allocates nothing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/dx9_system.h"
#include "engine/render/memory_allocator.h"
#include "engine/render/safe_memory_allocator.h"
#include "engine/scene/cloth_collision.h"
#include "engine/scene/cloth_object.h"
#include "engine/scene/cloth_sheet.h"
#include "engine/scene/model_object.h"
#include "tests/engine/scene/model_object_fixture.h"
#include "tests/engine/scene/test_model_fixture.h"
#include "tools/m1g_builder.h"

namespace zeb2 {
namespace cloth_sheet_test {

constexpr S_MATRIX44 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

inline S_MATRIX44 Translation(float x, float y, float z) {
  S_MATRIX44 m = kIdentity;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// Row-vector rotation about z by an angle, then a translation.
inline S_MATRIX44 RotationZ(float fAngle, float tx = 0, float ty = 0, float tz = 0) {
  const float c = std::cos(fAngle);
  const float s = std::sin(fAngle);
  return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1}};
}

// An ellipsoid (type 0) with radii r about a centre, or a cylinder (type 1) along x.
inline S_MODEL_LOCATOR Shape(uint32_t dwType, uint32_t dwNode, float x, float y, float z, float r,
                             float fHalfLength = 0.0f) {
  S_MODEL_LOCATOR s{};
  s.dwType = dwType;
  s.dwNode = dwNode;
  const float rx = dwType == 1 && fHalfLength > 0.0f ? fHalfLength : r;
  s.afLengths[0] = rx;
  s.afLengths[1] = r;
  s.afLengths[2] = r;
  s.matrix = {{rx, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, x, y, z, 1}};
  return s;
}

// Holds an object's lock for a scope.
class ObjectLock {
 public:
  explicit ObjectLock(const CClothBaseObject& object) : m_Object(object) { m_Object.Lock(); }
  ~ObjectLock() { m_Object.Unlock(); }
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  const CClothBaseObject& m_Object;
};

// Forwards to the engine allocator and counts the calls.
class CountingAllocator final : public IMemoryAllocator {
 public:
  explicit CountingAllocator(IMemoryAllocator* pInner) : m_pInner(pInner) {}
  uint32_t GetLargestFreeSize() override { return m_pInner->GetLargestFreeSize(); }
  uint32_t GetUsedSize() override { return m_pInner->GetUsedSize(); }
  uint32_t GetCapacity() override { return m_pInner->GetCapacity(); }
  void* AllocAligned(size_t nSize, size_t nAlignment) override {
    ++m_nCalls;
    return m_bFail ? nullptr : m_pInner->AllocAligned(nSize, nAlignment);
  }
  void* Alloc(size_t nSize) override {
    ++m_nCalls;
    return m_bFail ? nullptr : m_pInner->Alloc(nSize);
  }
  void* ReallocAligned(void* p, size_t nSize, size_t nAlignment) override {
    ++m_nCalls;
    return m_pInner->ReallocAligned(p, nSize, nAlignment);
  }
  void* Realloc(void* p, size_t nSize) override {
    ++m_nCalls;
    return m_pInner->Realloc(p, nSize);
  }
  void Free(void* p) override {
    ++m_nCalls;
    m_pInner->Free(p);
  }
  int32_t CountBlocks() override { return m_pInner->CountBlocks(); }

  int m_nCalls = 0;
  bool m_bFail = false;

 private:
  IMemoryAllocator* m_pInner;
};

struct SheetModel {
  uint32_t dwColumns = 4;
  uint32_t dwRows = 4;
  float fSpacing = 5.0f;
  uint32_t dwPinnedRows = 1;
  std::vector<S_MODEL_LOCATOR> ownShapes;    // a kind-1 set the sheet binds to its model
  std::vector<S_MODEL_LOCATOR> otherShapes;  // a kind-2 set for other models' shapes
  bool bSecondNodeSet = false;               // a second node set without node 1
  int32_t nSkinNode = 0;                     // the node the pinned particles follow
};

// The sheet's own record: no settling, rate 60, the grid's coefficients.
inline tools::M1gSheet MakeSheet(const SheetModel& m) {
  tools::M1gSheet s = tools::MakeM1gSheetGrid(m.dwColumns, m.dwRows, m.fSpacing, m.dwPinnedRows, 0);
  s.rec.dwRootNode = 0;
  return s;
}

inline tools::M1gFile SheetModelFile(const SheetModel& m, const tools::M1gSheet& sheet) {
  tools::M1gFile f;
  f.bGeometry = true;
  f.palettes.push_back({{0, m.nSkinNode, m.nSkinNode}});
  f.bindMatrices.push_back(kIdentity);
  tools::M1gSkeleton skeleton;
  skeleton.boneMap = {0, 1};
  skeleton.restPoses.push_back(tools::M1gRestPose(-1, 0, 0, 0));
  skeleton.restPoses.push_back(tools::M1gRestPose(0, 0, 0, 0));
  f.skeletons.push_back(skeleton);
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  if (m.bSecondNodeSet) {
    tools::M1gSkeleton second = skeleton;
    second.boneMap = {0, -1};
    f.skeletons.push_back(second);
    tools::M1gMeshGroup g;
    g.dwSkeleton = 1;
    f.meshGroups.push_back(g);
  }
  tools::M1gSheet s = sheet;
  if (!m.ownShapes.empty()) {
    f.locators.push_back(tools::M1gLocatorEntry{kClothOwnCollisionKind, m.ownShapes});
    s.collisionSets.push_back(static_cast<uint32_t>(f.locators.size() - 1));
  }
  if (!m.otherShapes.empty()) {
    f.locators.push_back(tools::M1gLocatorEntry{2, m.otherShapes});
    s.collisionSets.push_back(static_cast<uint32_t>(f.locators.size() - 1));
  }
  f.sheets.push_back(s);
  return f;
}

// A scene, one model with one sheet, a model object posed under a root matrix and a
// work buffer of the test's own.
class ClothSheetTest : public ModelSceneTest {
 protected:
  void TearDown() override {
    DropModel();
    ModelSceneTest::TearDown();
  }

  void DropModel() {
    for (CClothObject* p : m_Sheets) p->Release();
    m_Sheets.clear();
    if (m_pData != nullptr) m_pData->Release();
    m_pData = nullptr;
    m_Object.SetModelData(nullptr);
    if (m_Buffer.pBlock != nullptr) CDX9System::GetAllocator()->Free(m_Buffer.pBlock);
    m_Buffer = S_CLOTH_WORK_BUFFER{};
  }

  bool LoadSheetModel(const SheetModel& m, const tools::M1gSheet& sheet) {
    m_pData = model_object_test::LoadModel(m_pScene, SheetModelFile(m, sheet));
    if (m_pData == nullptr) return false;
    m_Object.SetModelData(m_pData);
    m_Object.pNodeMatrices = m_aNodes;
    m_Counting = std::make_unique<CountingAllocator>(CDX9System::GetAllocator());
    m_Buffer.pAllocator = CDX9System::GetAllocator();
    m_Handle.pAllocator = m_Counting.get();
    m_Handle.pBuffer = &m_Buffer;
    Pose(kIdentity);
    return true;
  }
  bool LoadSheetModel(const SheetModel& m) { return LoadSheetModel(m, MakeSheet(m)); }

  // Every node at rest under the root matrix, node 1 moved by an offset.
  void Pose(const S_MATRIX44& root, S_VECTOR4 vNode1 = {}) {
    m_Object.ResetToBindPose();
    m_Object.UpdateHierarchy(&root);
    m_aNodes[1].m[12] += vNode1.x;
    m_aNodes[1].m[13] += vNode1.y;
    m_aNodes[1].m[14] += vNode1.z;
  }

  CClothObject* MakeSheetObject(bool bThreaded = false, uint32_t dwExtra = 0) {
    if (m_pData->m_Cloth.dwSheetCount == 0) return nullptr;
    CClothObject* p =
        CClothObject::Create(&m_Handle, &m_pData->m_Cloth.pSheets[0], m_pData, &m_Object, nullptr, dwExtra, bThreaded);
    if (p != nullptr) m_Sheets.push_back(p);
    return p;
  }

  // The largest particle speed.
  static float MaxSpeed(const CClothObject& sheet) {
    float f = 0.0f;
    for (uint32_t i = 0; i < sheet.GetParticleCount(); ++i) {
      const S_VECTOR4& v = sheet.GetVelocities()[i];
      f = std::fmax(f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    }
    return f;
  }

  CModelData* m_pData = nullptr;
  CModelObject m_Object;
  S_MATRIX44 m_aNodes[4] = {kIdentity, kIdentity, kIdentity, kIdentity};
  std::unique_ptr<CountingAllocator> m_Counting;
  S_CLOTH_WORK_BUFFER m_Buffer;
  S_CLOTH_WORK_BUFFER_HANDLE m_Handle;
  std::vector<CClothObject*> m_Sheets;
};

}  // namespace cloth_sheet_test
}  // namespace zeb2
