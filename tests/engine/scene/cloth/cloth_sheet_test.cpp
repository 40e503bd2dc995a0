#include "engine/scene/cloth/cloth_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/engine/scene/cloth/cloth_sheet_fixture.h"

namespace zeb2 {
namespace cloth_sheet_test {
namespace {

constexpr float kDt60 = 1.0f / 60.0f;

float Dist(const S_VECTOR4& a, const S_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

bool AllFinite(const CClothObject& s) {
  for (uint32_t i = 0; i < s.GetParticleCount(); ++i) {
    const S_VECTOR4& x = s.GetPositions()[i];
    const S_VECTOR4& v = s.GetVelocities()[i];
    if (!std::isfinite(x.x + x.y + x.z + v.x + v.y + v.z)) return false;
  }
  return true;
}

TEST_F(ClothSheetTest, RecordsThatCannotRunAreRefused) {
  struct Case {
    const char* pszName;
    uint16_t wMultiplier;
    float fRateBase;
    float fSettleTime;
    float fSettleStep;
    bool bAccepted;
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"plain", 1, 60.0f, 0.0f, 0.0f, true},
      {"settling", 2, 60.0f, 0.5f, 0.01f, true},
      {"multiplier 0", 0, 60.0f, 0.0f, 0.01f, false},
      {"rate base 0", 1, 0.0f, 0.0f, 0.01f, false},
      {"negative rate", 1, -60.0f, 0.0f, 0.01f, false},
      {"rate NaN", 1, kNaN, 0.0f, 0.01f, false},
      {"settle step 0", 1, 60.0f, 1.0f, 0.0f, false},
      {"settle step negative", 1, 60.0f, 1.0f, -0.1f, false},
      {"settle step NaN", 1, 60.0f, 1.0f, kNaN, false},
      {"settle time infinite", 1, 60.0f, std::numeric_limits<float>::infinity(), 0.1f, false},
      {"endless settling", 1, 60.0f, 1e9f, 0.01f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    SheetModel m;
    tools::M1gSheet sheet = MakeSheet(m);
    sheet.rec.wSubStepMultiplier = c.wMultiplier;
    sheet.rec.fRateBase = c.fRateBase;
    sheet.rec.fSettleTime = c.fSettleTime;
    sheet.rec.fSettleStep = c.fSettleStep;
    ASSERT_TRUE(LoadSheetModel(m, sheet));
    const int32_t nBlocks = CDX9System::GetAllocator()->CountBlocks();
    CClothObject* p = MakeSheetObject();
    EXPECT_EQ(p != nullptr, c.bAccepted);
    if (p != nullptr) {
      p->Step(kDt60, nullptr);  // the first step resets and settles
      EXPECT_TRUE(AllFinite(*p));
    } else {
      EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), nBlocks);
    }
    DropModel();
  }
}

TEST_F(ClothSheetTest, CreationFailsCleanlyWithoutMemory) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  m_Counting->m_bFail = true;
  EXPECT_EQ(MakeSheetObject(), nullptr);
  m_Counting->m_bFail = false;
  CClothObject* p = MakeSheetObject(true, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetBlockSize(), CClothObject::ComputeBlockSize(p->GetSheet(), m_pData, 4, true));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->GetPositions()) % 16, 0u);
  EXPECT_GE(m_Buffer.dwCapacity, p->ComputeScratchSize());
  EXPECT_EQ(m_Handle.dwUsers, 1u);
  p->Release();
  m_Sheets.clear();
  EXPECT_EQ(m_Handle.dwUsers, 0u);
}

TEST_F(ClothSheetTest, APinnedOnlySheetFollowsTheSkeletonWithZeroVelocities) {
  SheetModel m;
  m.dwRows = 3;
  m.dwPinnedRows = 3;
  m.nSkinNode = 1;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->GetPinnedCount(), p->GetParticleCount());
  for (int f = 0; f < 30; ++f) {
    const S_VECTOR4 offset = {std::sin(0.3f * f) * 20.0f, 3.0f * f, 0, 0};
    Pose(Translation(5.0f * f, 0, 0), offset);
    p->Step(kDt60, nullptr);
    for (uint32_t i = 0; i < p->GetParticleCount(); ++i) {
      const S_VECTOR4& rest = p->GetSheet().pRestPositions[i];
      const S_VECTOR4& x = p->GetPositions()[i];
      ASSERT_NEAR(x.x, rest.x + offset.x, 1e-3f) << "frame " << f;
      ASSERT_NEAR(x.y, rest.y + offset.y, 1e-3f);
      ASSERT_EQ(x.w, 1.0f);
      const S_VECTOR4& v = p->GetVelocities()[i];
      ASSERT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f) << "frame " << f;
    }
  }
}

TEST_F(ClothSheetTest, SubStepsFollowTheRateWithTheRemainderCarried) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  p->Step(kDt60, nullptr);  // the reset
  ASSERT_FALSE(p->IsResetRequested());
  struct Case {
    float fDt;
    std::vector<uint32_t> steps;
  };
  const Case cases[] = {
      {1.0f / 60.0f, {1, 1, 1, 1}},
      {1.0f / 40.0f, {2, 1, 2, 1, 2, 1}},
      {1.0f / 240.0f, {0, 1, 0, 0, 0, 1}},  // 0.25 + 0.5 rounds down until the carry adds up
      {2.0f, {6, 6}},                       // a stall: at most 0.1 s a frame, the rest dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fDt);
    for (size_t f = 0; f < c.steps.size(); ++f) {
      p->Step(c.fDt, nullptr);
      EXPECT_EQ(p->GetLastSubSteps(), c.steps[f]) << "frame " << f;
    }
    EXPECT_LT(std::fabs(p->GetTimeAccumulator()), 0.5f / 60.0f + 1e-6f);
  }
  EXPECT_EQ(p->GetTimeAccumulator(), 0.0f);  // after the stall
  EXPECT_TRUE(AllFinite(*p));
}

TEST_F(ClothSheetTest, AResetPlacesTheClothAtRestOneSubStepIntoItsFall) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  Pose(Translation(100, 200, 300));  // the root may be anywhere: all is root-local
  p->Step(kDt60, nullptr);
  EXPECT_FALSE(p->IsResetRequested());
  for (uint32_t i = p->GetPinnedCount(); i < p->GetParticleCount(); ++i) {
    const S_VECTOR4& rest = p->GetSheet().pRestPositions[i];
    const S_VECTOR4& x = p->GetPositions()[i];
    EXPECT_NEAR(x.y, rest.y, 0.5f);  // about g·h² below at most
    EXPECT_NEAR(x.x, rest.x, 0.05f);
    EXPECT_EQ(p->GetVelocities()[i].y, 0.0f);
  }
  EXPECT_EQ(m_Buffer.pTop, m_Buffer.pBlock);  // every scratch block popped
}

TEST_F(ClothSheetTest, AHanging16By16SheetSettles) {
  SheetModel m;
  m.dwColumns = 16;
  m.dwRows = 16;
  m.fSpacing = 4.0f;
  // Laid out level (V along +z) from its pinned row: it falls, swings down and must
  // come to rest hanging.
  tools::M1gSheet sheet = MakeSheet(m);
  for (S_VECTOR4& x : sheet.restPositions) x = {x.x, 0.0f, -x.y, 1.0f};
  for (S_CLOTH_SKIN& skin : sheet.skins) {
    skin.afNormal[1] = 1.0f;
    skin.afNormal[2] = 0.0f;
  }
  // 120 sub-steps per second: at 60 the top links of sixteen rows hanging under their
  // own weight are as stiff across as one sub-step can integrate, and a zig-zag there
  // never dies out.
  sheet.rec.wSubStepMultiplier = 2;
  ASSERT_TRUE(LoadSheetModel(m, sheet));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  float fFastest = 0.0f;
  for (int f = 0; f < 300; ++f) {
    p->Step(kDt60, nullptr);
    fFastest = std::fmax(fFastest, MaxSpeed(*p));
  }
  EXPECT_GT(fFastest, 100.0f);  // it did swing
  EXPECT_LT(MaxSpeed(*p), 0.5f);
  EXPECT_TRUE(AllFinite(*p));
  // Hanging: the bottom row well below the pinned one, every link at most stretched to
  // the limit.
  const S_VECTOR4& bottom = p->GetPositions()[p->GetParticleCount() - 1];
  EXPECT_NEAR(bottom.x, 60.0f, 1.0f);
  EXPECT_LT(bottom.y, -50.0f);
  for (uint32_t i = 16; i < p->GetParticleCount(); ++i) {
    EXPECT_LE(Dist(p->GetPositions()[i], p->GetPositions()[i - 16]), 4.0f * 1.1f + 1e-3f);
  }
}

TEST_F(ClothSheetTest, AStepCallsNoAllocator) {
  SheetModel m;
  m.dwColumns = 8;
  m.dwRows = 8;
  m.ownShapes = {Shape(kClothShapeEllipsoid, 1, 15, -20, 2, 6)};
  m.otherShapes = {Shape(kClothShapeCylinder, 0, 10, -30, 0, 3, 10)};
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject(true, 2);
  ASSERT_NE(p, nullptr);
  p->AddCollisionSets(&m_Object, 2);
  ASSERT_TRUE(p->HasActiveCollision());
  const int nCalls = m_Counting->m_nCalls;
  const int32_t nBlocks = CDX9System::GetAllocator()->CountBlocks();
  for (int f = 0; f < 120; ++f) {
    Pose(RotationZ(0.01f * f, 2.0f * f, 0, 0), {0, std::sin(0.1f * f) * 5.0f, 0, 0});
    if (f == 60) p->RequestReset();
    p->PushInput(m_Object);
    p->FlipFrame(1);
    p->Step(f % 3 == 0 ? 1.0f / 30.0f : kDt60, p->AcquireInput());
    ASSERT_EQ(m_Buffer.pTop, m_Buffer.pBlock);
  }
  EXPECT_EQ(m_Counting->m_nCalls, nCalls);
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), nBlocks);
  EXPECT_TRUE(AllFinite(*p));
}

TEST_F(ClothSheetTest, TheReservedScratchHoldsEveryPushOfAStep) {
  // Large enough that the reservation is above the 64 KiB minimum and so exact: the
  // skinning and the collision scratch must both fit, or the pinned rows would stay at
  // rest and the sphere would be passed through.
  SheetModel m;
  m.dwColumns = 40;
  m.dwRows = 40;
  m.fSpacing = 1.0f;
  m.nSkinNode = 1;
  const S_VECTOR4 centre = {20.0f, -20.0f, 8.0f, 1.0f};
  m.ownShapes = {Shape(kClothShapeEllipsoid, 1, centre.x, centre.y, centre.z, 5.0f)};
  tools::M1gSheet sheet = MakeSheet(m);
  sheet.rec.wSubStepMultiplier = 2;
  ASSERT_TRUE(LoadSheetModel(m, sheet));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  ASSERT_GT(p->ComputeScratchSize(), 65536u);
  EXPECT_EQ(m_Buffer.dwCapacity, p->ComputeScratchSize());
  float fDeepest = 0.0f;
  for (int f = 0; f < 60; ++f) {
    // Node 1 carries both the pinned row and the sphere, which moves through the cloth.
    const S_VECTOR4 offset = {0, 0, -0.25f * static_cast<float>(f), 0};
    Pose(kIdentity, offset);
    p->Step(kDt60, nullptr);
    for (uint32_t i = 0; i < p->GetPinnedCount(); ++i) {
      ASSERT_NEAR(p->GetPositions()[i].z, offset.z, 1e-4f);
    }
    const S_VECTOR4 c = {centre.x, centre.y, centre.z + offset.z, 1};
    for (uint32_t i = p->GetPinnedCount(); i < p->GetParticleCount(); ++i) {
      fDeepest = std::fmax(fDeepest, 5.0f - Dist(p->GetPositions()[i], c));
    }
  }
  EXPECT_LT(fDeepest, 0.5f);
  EXPECT_EQ(m_Buffer.pTop, m_Buffer.pBlock);
}

TEST_F(ClothSheetTest, InputRecordsAndTheNodeSourceGiveTheSameCloth) {
  SheetModel m;
  m.dwColumns = 5;
  m.dwRows = 6;
  m.nSkinNode = 1;
  m.ownShapes = {Shape(kClothShapeEllipsoid, 1, 10, -12, 3, 4)};
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* pDirect = MakeSheetObject(false);
  CClothObject* pThreaded = MakeSheetObject(true);
  ASSERT_NE(pDirect, nullptr);
  ASSERT_NE(pThreaded, nullptr);
  for (int f = 0; f < 90; ++f) {
    Pose(RotationZ(0.02f * f, 1.5f * f, 0, 0), {std::sin(0.2f * f) * 3.0f, 0, 0, 0});
    pThreaded->PushInput(m_Object);
    pThreaded->FlipFrame(1);
    pDirect->Step(kDt60, nullptr);
    pThreaded->Step(kDt60, pThreaded->AcquireInput());
    EXPECT_EQ(pThreaded->GetFrameFlag(), 0u);
  }
  const size_t nBytes = pDirect->GetParticleCount() * sizeof(S_VECTOR4);
  EXPECT_EQ(std::memcmp(pDirect->GetPositions(), pThreaded->GetPositions(), nBytes), 0);
  EXPECT_EQ(std::memcmp(pDirect->GetVelocities(), pThreaded->GetVelocities(), nBytes), 0);
}

TEST_F(ClothSheetTest, AThreadedStepNeverWritesTheLastFinishedFrame) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject(true);
  ASSERT_NE(p, nullptr);
  p->Step(kDt60, nullptr);
  const size_t nBytes = p->GetParticleCount() * sizeof(S_VECTOR4);
  for (int f = 0; f < 10; ++f) {
    const S_VECTOR4* pFinished = p->GetPositions();
    const std::vector<S_VECTOR4> finished(pFinished, pFinished + p->GetParticleCount());
    p->FlipFrame(1);
    EXPECT_EQ(p->GetFrameFlag(), 1u);
    const S_VECTOR4* pOut0 = p->GetOutput(0);
    p->Step(kDt60, nullptr);
    EXPECT_EQ(p->GetFrameFlag(), 0u);
    EXPECT_EQ(p->GetPreviousPositions(), pFinished);
    EXPECT_NE(p->GetPositions(), pFinished);
    EXPECT_EQ(std::memcmp(pFinished, finished.data(), nBytes), 0);
    EXPECT_NE(p->GetOutput(0), pOut0);  // the step swaps the references back
  }
  // A step with no time only tracks the root.
  const std::vector<S_VECTOR4> before(p->GetPositions(), p->GetPositions() + p->GetParticleCount());
  Pose(Translation(0, 7, 0));
  p->Step(0.0f, nullptr);
  EXPECT_EQ(std::memcmp(p->GetPositions(), before.data(), nBytes), 0);
  EXPECT_EQ(p->GetRootMatrix().m[13], 7.0f);
}

TEST_F(ClothSheetTest, ATeleportResetsOnlyWithTheLimitCheckOn) {
  SheetModel m;
  ASSERT_TRUE(LoadSheetModel(m));
  for (bool bCheck : {true, false}) {
    SCOPED_TRACE(bCheck);
    CClothObject* p = MakeSheetObject();
    ASSERT_NE(p, nullptr);
    p->SetLimitCheck(bCheck);
    Pose(kIdentity);
    for (int f = 0; f < 120; ++f) p->Step(kDt60, nullptr);
    Pose(Translation(3000, 0, 0));
    p->Step(kDt60, nullptr);
    // Reset: back at rest around the new root, one sub-step into the fall. Dragged: the
    // free particles lag far behind the root in its local space.
    float fWorst = 0.0f;
    for (uint32_t i = p->GetPinnedCount(); i < p->GetParticleCount(); ++i) {
      fWorst = std::fmax(fWorst, Dist(p->GetPositions()[i], p->GetSheet().pRestPositions[i]));
    }
    if (bCheck) {
      EXPECT_LT(fWorst, 0.5f);
    } else {
      EXPECT_GT(fWorst, 1.0f);
    }
    EXPECT_TRUE(AllFinite(*p));
  }
}

TEST_F(ClothSheetTest, ASphereSweptThroughTheClothPushesItAside) {
  // A sphere on node 1 starts in front of the hanging cloth and sweeps through its
  // plane and back. Bound, it pushes the cloth aside (the strips may pull a particle a
  // little way in after the contacts); disabled, it passes through.
  for (bool bActive : {true, false}) {
    SCOPED_TRACE(bActive);
    SheetModel m;
    m.dwColumns = 8;
    m.dwRows = 10;
    m.fSpacing = 3.0f;
    const S_VECTOR4 centre = {10.5f, -15.0f, 12.0f, 1.0f};
    m.ownShapes = {Shape(kClothShapeEllipsoid, 1, centre.x, centre.y, centre.z, 6.0f)};
    tools::M1gSheet sheet = MakeSheet(m);
    sheet.rec.wSubStepMultiplier = 2;
    ASSERT_TRUE(LoadSheetModel(m, sheet));
    CClothObject* p = MakeSheetObject();
    ASSERT_NE(p, nullptr);
    p->GetCollisionBindings()[0].dwActive = bActive ? 1u : 0u;
    EXPECT_EQ(p->HasActiveCollision(), bActive);
    float fDeepest = 0.0f;
    for (int f = 0; f < 240; ++f) {
      const float dz = -12.0f * std::sin(0.03f * static_cast<float>(f));
      Pose(kIdentity, {0, 0, dz, 0});
      p->Step(kDt60, nullptr);
      const S_VECTOR4 c = {centre.x, centre.y, centre.z + dz, 1};
      for (uint32_t i = p->GetPinnedCount(); i < p->GetParticleCount(); ++i) {
        fDeepest = std::fmax(fDeepest, 6.0f - Dist(p->GetPositions()[i], c));
      }
    }
    if (bActive) {
      EXPECT_LT(fDeepest, 0.6f);
    } else {
      EXPECT_GT(fDeepest, 3.0f);
    }
    EXPECT_TRUE(AllFinite(*p));
    DropModel();
  }
}

}  // namespace
}  // namespace cloth_sheet_test
}  // namespace zeb2
