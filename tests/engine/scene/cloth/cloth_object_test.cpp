#include "engine/scene/cloth/cloth_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "tests/engine/scene/cloth/cloth_sheet_fixture.h"

namespace zeb2 {
namespace cloth_sheet_test {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace cloth_object_test {


float Len(const S_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// --- work buffer ---------------------------------------------------------------------------

class WorkBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16));
    m_Buffer.pAllocator = &m_Heap;
  }
  void TearDown() override {
    if (m_Buffer.pBlock != nullptr) m_Heap.Free(m_Buffer.pBlock);
  }
  std::vector<uint8_t> m_Region = std::vector<uint8_t>(1 << 20);
  CMemoryAllocator m_Heap;
  S_CLOTH_WORK_BUFFER m_Buffer;
};

TEST_F(WorkBufferTest, TheFirstReservationTakesAtLeast64KiBAndALargerOneExactly) {
  ASSERT_TRUE(ReserveWorkBuffer(&m_Buffer, 1000));
  EXPECT_EQ(m_Buffer.dwCapacity, 65536u);
  EXPECT_EQ(m_Heap.CountBlocks(), 1);
  uint8_t* pFirst = m_Buffer.pBlock;
  ASSERT_TRUE(ReserveWorkBuffer(&m_Buffer, 60000));
  EXPECT_EQ(m_Buffer.pBlock, pFirst);  // fits: kept
  ASSERT_TRUE(ReserveWorkBuffer(&m_Buffer, 70000));
  EXPECT_EQ(m_Buffer.dwCapacity, 70000u);
  EXPECT_EQ(m_Buffer.pTop, m_Buffer.pBlock);
  EXPECT_EQ(m_Heap.CountBlocks(), 1);  // the old block went back

  S_CLOTH_WORK_BUFFER_HANDLE handle{&m_Heap, &m_Buffer, 0};
  EXPECT_TRUE(AcquireWorkBuffer(&handle, 100));
  EXPECT_EQ(handle.dwUsers, 1u);
  ReleaseWorkBufferUse(&handle);
  ReleaseWorkBufferUse(&handle);
  EXPECT_EQ(handle.dwUsers, 0u);
}

TEST_F(WorkBufferTest, PushesAreAlignedRoundedAndPopInReverse) {
  ASSERT_TRUE(ReserveWorkBuffer(&m_Buffer, 4096));
  const struct {
    uint32_t dwSize;
    uint32_t dwTaken;
  } cases[] = {{0, 16}, {12, 16}, {13, 32}, {16, 32}, {100, 112}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dwSize);
    uint8_t* pTop = m_Buffer.pTop;
    void* p = PushWorkBuffer(&m_Buffer, c.dwSize);
    ASSERT_EQ(p, pTop);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(m_Buffer.pTop - pTop, c.dwTaken);
  }
  uint8_t* pBefore = m_Buffer.pTop;
  void* pA = PushWorkBuffer(&m_Buffer, 48);
  void* pB = PushWorkBuffer(&m_Buffer, 20);
  std::memset(pA, 0xAB, 48);  // the caller's bytes never touch the back links
  std::memset(pB, 0xCD, 20);
  PopWorkBuffer(&m_Buffer);
  EXPECT_EQ(m_Buffer.pTop, static_cast<uint8_t*>(pA) + 64);
  PopWorkBuffer(&m_Buffer);
  EXPECT_EQ(m_Buffer.pTop, pBefore);
  // A push beyond what is left is refused and changes nothing.
  EXPECT_EQ(PushWorkBuffer(&m_Buffer, 65536), nullptr);
  EXPECT_EQ(PushWorkBuffer(&m_Buffer, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(m_Buffer.pTop, pBefore);
  S_CLOTH_WORK_BUFFER empty;
  EXPECT_EQ(PushWorkBuffer(&empty, 16), nullptr);
}

// --- rotation vector -------------------------------------------------------------------------

TEST(ClothRotationVector, AngleTimesAxisOverTheBranches) {
  S_VECTOR4 v = RotationVector(kIdentity);
  EXPECT_EQ(Len(v), 0.0f);
  for (float fAngle : {0.01f, 0.5f, 1.2f, 1.4f, 2.0f, 3.0f}) {
    SCOPED_TRACE(fAngle);
    v = RotationVector(RotationZ(fAngle));
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // Up to about 76 degrees 2·tan(θ/2), exact to first order; beyond, π − 2·cos(θ/2),
    // which meets it there and reaches π at the half turn.
    if (fAngle < 1.3f) {
      EXPECT_NEAR(v.z, 2.0f * std::tan(fAngle / 2), 1e-4f);
    } else {
      EXPECT_NEAR(v.z, kPi - 2.0f * std::cos(fAngle / 2), 1e-4f);
    }
  }
  // A half turn about z: no antisymmetric part, the axis from the diagonal.
  const S_MATRIX44 half = {{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  v = RotationVector(half);
  EXPECT_NEAR(std::fabs(v.z), kPi, 1e-4f);
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  // A half turn about (1, 1, 0) / √2.
  const S_MATRIX44 diag = {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}};
  v = RotationVector(diag);
  EXPECT_NEAR(v.x, kPi / std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(v.y, kPi / std::sqrt(2.0f), 1e-4f);
}

TEST(ClothRotationVector, APlaneMatrixIsMadeOrthonormalKeepingItsNormal) {
  S_MATRIX44 m = {{2, 0, 0.5f, 0, 0.2f, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1}};
  OrthonormalizePlane(&m);
  EXPECT_FLOAT_EQ(m.m[10], 1.0f);  // z direction kept
  for (int r = 0; r < 3; ++r) {
    const S_VECTOR4 row = {m.m[r * 4], m.m[r * 4 + 1], m.m[r * 4 + 2], 0};
    EXPECT_NEAR(Len(row), 1.0f, 1e-6f);
  }
  EXPECT_NEAR(m.m[0] * m.m[4] + m.m[1] * m.m[5] + m.m[2] * m.m[6], 0.0f, 1e-6f);
  EXPECT_EQ(m.m[12], 7.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

// --- root frame ------------------------------------------------------------------------------

class ClothObjectTest : public ClothSheetTest {};

TEST_F(ClothObjectTest, FrameMotionIsZeroAfterAResetAndFollowsTheRoot) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  const float dt = 1.0f / 60.0f;
  p->ResetRootFrame(nullptr);
  // The root jumps far between reset and the first frame: still no acceleration.
  Pose(Translation(1000, 0, 0));
  S_CLOTH_FRAME_MOTION fm;
  ASSERT_TRUE(p->ComputeFrameMotion(&fm, dt, 1.0f / dt, nullptr));
  EXPECT_EQ(Len(fm.vAcceleration), 0.0f);
  EXPECT_FLOAT_EQ(fm.vGravity.y, -980.0f);
  // Constant velocity: the acceleration is what the root's velocity had not predicted;
  // once it moves steadily there is none.
  p->ResetRootFrame(nullptr);
  for (int f = 1; f <= 3; ++f) {
    Pose(Translation(1000 + 10.0f * f, 0, 0));
    ASSERT_TRUE(p->ComputeFrameMotion(&fm, dt, 1.0f / dt, nullptr));
  }
  EXPECT_NEAR(fm.vAcceleration.x, 0.0f, 1.0f);
  EXPECT_NEAR(p->GetRootVelocity().x, 600.0f, 0.1f);
  EXPECT_NEAR(fm.vAir.x, -600.0f, 0.1f);  // still air seen from the moving frame
  // A turned root: everything comes out in root-local axes.
  p->SetWind({0, 50, 0, 0});
  p->ResetRootFrame(nullptr);
  Pose(RotationZ(kPi / 2));
  p->ResetRootFrame(nullptr);
  ASSERT_TRUE(p->ComputeFrameMotion(&fm, dt, 1.0f / dt, nullptr));
  EXPECT_NEAR(fm.vGravity.x, -980.0f, 1e-3f);  // world -y is local -x after a quarter turn
  EXPECT_NEAR(fm.vAir.x, 50.0f, 1e-3f);
}

TEST_F(ClothObjectTest, AJumpBeyondTheLimitFailsOnlyWithTheCheckOn) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  const float dt = 1.0f / 60.0f;
  for (bool bCheck : {true, false}) {
    SCOPED_TRACE(bCheck);
    p->SetLimitCheck(bCheck);
    Pose(kIdentity);
    p->ResetRootFrame(nullptr);
    S_CLOTH_FRAME_MOTION fm;
    ASSERT_TRUE(p->ComputeFrameMotion(&fm, dt, 1.0f / dt, nullptr));
    // 100 units in one frame from rest: 360000 per second squared.
    Pose(Translation(100, 0, 0));
    EXPECT_EQ(p->ComputeFrameMotion(&fm, dt, 1.0f / dt, nullptr), !bCheck);
  }
  p->SetLimitCheck(true);
  p->ResetRoot(nullptr);  // clears the reset every new object starts with
  EXPECT_FALSE(p->IsResetRequested());
  p->CheckAcceleration({1e5f, 0, 0, 0});
  EXPECT_FALSE(p->IsResetRequested());
  p->CheckAcceleration({2e5f, 0, 0, 0});
  EXPECT_TRUE(p->IsResetRequested());
}

TEST_F(ClothObjectTest, UpdateRootFrameTracksVelocityOnlyForAPositiveTime) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  p->ResetRootFrame(nullptr);
  Pose(Translation(0, 3, 0));
  p->UpdateRootFrame(0.0f, nullptr);
  EXPECT_EQ(p->GetRootVelocity().y, 0.0f);
  EXPECT_EQ(p->GetRootMatrix().m[13], 3.0f);
  EXPECT_EQ(p->GetRootInverse().m[13], -3.0f);
  EXPECT_NE(p->GetFlags() & CClothBaseObject::kFlagRootJustReset, 0u);
  Pose(RotationZ(0.1f, 0, 6, 0));
  p->UpdateRootFrame(0.5f, nullptr);
  EXPECT_FLOAT_EQ(p->GetRootVelocity().y, 6.0f);
  EXPECT_NEAR(p->GetRootAngularVelocity().z, 0.2f, 1e-3f);
  EXPECT_EQ(p->GetFlags() & CClothBaseObject::kFlagRootJustReset, 0u);
}

// --- input records -----------------------------------------------------------------------------

TEST_F(ClothObjectTest, InputRecordsAlternateAndMapNodesThroughTheNodeSet) {
  SheetModel m;
  m.ownShapes = {Shape(0, 1, 0, 0, 0, 2)};
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject(true);
  ASSERT_NE(p, nullptr);
  // Nothing pushed yet: the worker reads the model object directly.
  EXPECT_EQ(p->AcquireInput(), nullptr);
  p->PushInput(m_Object);  // record 0
  p->PushInput(m_Object);  // record 1
  S_CLOTH_INPUT* pA = p->AcquireInput();
  S_CLOTH_INPUT* pB = p->AcquireInput();
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  EXPECT_NE(pA, pB);
  EXPECT_EQ(p->AcquireInput(), pA);
  EXPECT_EQ(pA->pNodeMatrices, m_aNodes);
  EXPECT_EQ(pA->pRootMatrix, &m_aNodes[0]);
  EXPECT_EQ(pA->dwRemapLength, 2u);
  EXPECT_EQ(pA->pParentNodeMatrices, nullptr);
  ObjectLock guard(*p);
  ASSERT_EQ(p->GetCollisionBindingCount(), 1u);
  EXPECT_EQ(pA->ppBindingMatrices[0], &m_aNodes[1]);

  Pose(Translation(1, 2, 3), {4, 0, 0, 0});
  S_MATRIX44 node;
  p->GetCurrentNodeMatrix(1, pA, &node);
  EXPECT_EQ(node.m[12], 5.0f);
  p->GetCurrentNodeMatrix(7, pA, &node);  // beyond the remap table
  EXPECT_TRUE(model_object_test::MatrixEq(node, kIdentity));
  p->GetCurrentNodeMatrix(kClothParentBit | 0, pA, &node);  // no parent
  EXPECT_TRUE(model_object_test::MatrixEq(node, kIdentity));
}

// --- collision bindings --------------------------------------------------------------------------

TEST_F(ClothObjectTest, BindingsAreUniqueGrowBeyondTheBlockAndCanBeRemoved) {
  SheetModel m;
  m.ownShapes = {Shape(0, 1, 0, -10, 0, 2)};
  for (int i = 0; i < 20; ++i) m.otherShapes.push_back(Shape(0, 0, 0, -5.0f * i, 0, 1));
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject(true);
  ASSERT_NE(p, nullptr);
  // The block holds room for the 21 listed shapes; the own (kind 1) shape is bound.
  EXPECT_GE(p->GetCollisionCapacity(), 21u);
  EXPECT_EQ(p->GetCollisionBindingCount(), 1u);
  p->SetCollisionSets(p->GetSheet().rec.dwCollisionSetCount, p->GetSheet().pdwCollisionSets);
  EXPECT_EQ(p->GetCollisionBindingCount(), 1u);  // the same shape and source: once

  p->PushInput(m_Object);
  p->ResetRoot(nullptr);  // with no reset pending new bindings get their matrices
  CModelObject other;
  other.SetModelData(m_pData);
  S_MATRIX44 aOther[2] = {kIdentity, kIdentity};
  other.pNodeMatrices = aOther;
  const uint32_t dwCapacity = p->GetCollisionCapacity();
  const int nCalls = m_Counting->m_nCalls;
  p->AddCollisionSets(&other, 2);
  EXPECT_EQ(p->GetCollisionBindingCount(), 21u);
  p->AddCollisionSets(&m_Object, 2);  // the same shapes on another source
  EXPECT_EQ(p->GetCollisionBindingCount(), 41u);
  EXPECT_GT(p->GetCollisionCapacity(), dwCapacity);
  EXPECT_GT(m_Counting->m_nCalls, nCalls);  // the table moved to a block of its own
  {
    ObjectLock guard(*p);
    S_CLOTH_INPUT* pInput = p->AcquireInput();
    ASSERT_NE(pInput, nullptr);
    const S_CLOTH_COLLISION_BINDING* b = p->GetCollisionBindings();
    EXPECT_EQ(b[0].pShape->dwNode, 1u);
    EXPECT_EQ(b[1].pSource, &other);
    EXPECT_EQ(pInput->ppBindingMatrices[1], &aOther[0]);
    EXPECT_EQ(pInput->ppBindingMatrices[40], &m_aNodes[0]);
    // A new binding's shape matrix is the shape in root space: sphere 19 at y = -95.
    EXPECT_FLOAT_EQ(b[20].shapeMatrix.m[13], -95.0f);
    EXPECT_EQ(b[20].dwActive, 1u);
  }
  p->RemoveCollisionSets(2);
  EXPECT_EQ(p->GetCollisionBindingCount(), 1u);
  EXPECT_EQ(p->GetCollisionBindings()[0].pShape->dwNode, 1u);
  EXPECT_TRUE(p->HasActiveCollision());
  p->ClearCollisionBindings();
  EXPECT_EQ(p->GetCollisionBindingCount(), 0u);
  EXPECT_FALSE(p->HasActiveCollision());
  other.SetModelData(nullptr);
}

TEST_F(ClothObjectTest, AGrowthTheAllocatorRefusesAddsNothing) {
  SheetModel m;
  for (int i = 0; i < 3; ++i) m.otherShapes.push_back(Shape(0, 0, 0, 0, 0, 1));
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject(false);
  ASSERT_NE(p, nullptr);
  p->AddCollisionSets(&m_Object, 2);
  EXPECT_EQ(p->GetCollisionBindingCount(), 3u);
  ASSERT_LT(p->GetCollisionCapacity(), 6u);
  CModelObject other;
  other.SetModelData(m_pData);
  m_Counting->m_bFail = true;
  p->AddCollisionSets(&other, 2);  // would need room for six
  m_Counting->m_bFail = false;
  EXPECT_EQ(p->GetCollisionBindingCount(), 3u);
  other.SetModelData(nullptr);
}

// --- group mask -----------------------------------------------------------------------------------

TEST_F(ClothObjectTest, NodeSetsLackingANodeOfTheSheetExcludeIt) {
  SheetModel m;
  m.bSecondNodeSet = true;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetGroupMask(), 0u);  // root and bone-map node 0 are in both sets
  DropModel();

  m.ownShapes = {Shape(0, 1, 0, 0, 0, 1)};  // a shape on node 1, which set 1 lacks
  ASSERT_TRUE(LoadSheetModel(m));
  p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetGroupMask(), 0x2u);
  // A new parent model requests a reset and keeps the bits.
  p->ResetRoot(nullptr);
  ASSERT_FALSE(p->IsResetRequested());
  p->SetParentModelData(m_pData);
  EXPECT_TRUE(p->IsResetRequested());
  EXPECT_EQ(p->GetParentModelData(), m_pData);
  EXPECT_EQ(p->GetGroupMask(), 0x2u);
  p->SetParentModelData(nullptr);
}

}  // namespace cloth_object_test
}  // namespace
}  // namespace cloth_sheet_test
}  // namespace zeb2
