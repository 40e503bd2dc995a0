// The cloth base-object, collision and sheet tests' scene: one of the sheet models (a
// root node 0 and a node 1 beneath it, a grid sheet hanging from node 0, collision sets
// of shapes the test describes) loaded, and a model object posing the nodes under a root
// matrix the test sets. The set's allocator counts its calls, so a test can tell that a
// step allocates nothing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"
#include "engine/scene/cloth/cloth_collision.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/cloth/cloth_sheet.h"
#include "engine/scene/model/model_object.h"
#include "tests/engine/scene/cloth/cloth_sheet_model.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace cloth_sheet_test {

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
