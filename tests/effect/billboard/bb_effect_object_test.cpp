// The billboard screen effects: the manager's fifteen objects and their set-ups, a
// missing shader, the steps of the three kinds (the concentration's strength over two
// seconds, the noise's random offset), the screen value and placement of a view, and
// the draw into the frame-buffer copy.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "actor/core/act_base.h"
#include "app/core/game_random.h"
#include "effect/billboard/bb_effect_manager.h"
#include "effect/billboard/bb_effect_object.h"
#include "effect/shaders/billboard_effect_shaders.h"
#include "engine/scene/camera.h"
#include "tests/effect/effect_draw_fixture.h"
#include "view/core/view_set.h"

namespace effect_draw_test {
namespace {

using Effect::CBBConcentrationEffectObject;
using Effect::CBBEffectManager;
using Effect::CBBEffectObject;
using Effect::CBBHNoiseEffectObject;
using Effect::CBBShimmerEffectObject;
using plat::GfxCall;

// Fixture for the objects of the three kinds. A test that draws or checks a shader first puts the
// shaders into their items, then runs the set-up, then gives the object a target and a time step,
// and at last draws. Tests that only step an object or compute a placement skip all but that part.
class BillboardTest : public EffectDrawTest {
 protected:
  // To be called before CreateObjects or Setup: an object takes its shader during its set-up, and
  // a set-up without one fails.
  void AddBillboardShaders() {
    m_pNoise = AddShader<Effect::CBBHNoiseEffectShader>(Effect::kShaderItemBBHNoise, Library());
    m_pShimmer = AddShader<Effect::CBBShimmerEffectShader>(Effect::kShaderItemBBShimmer, Library());
    m_pConcentration =
        AddShader<Effect::CBBConcentrationEffectShader>(Effect::kShaderItemBBConcentration, Library());
  }
  uint32_t HeapUsed() const { return m_Resources.pHeap->GetUsedSize(); }

  Effect::CBBHNoiseEffectShader* m_pNoise = nullptr;
  Effect::CBBShimmerEffectShader* m_pShimmer = nullptr;
  Effect::CBBConcentrationEffectShader* m_pConcentration = nullptr;
};

TEST_F(BillboardTest, TheManagerMakesFiveObjectsOfEachKindAndGivesTheirMemoryBack) {
  AddBillboardShaders();
  // Read after the shaders are added, so what they may have taken is not part of the comparison
  // with the later readings.
  const uint32_t dwUsed = HeapUsed();
  {
    // The inner scope ends the manager's life before the last heap reading, which makes that
    // reading a check of the destructor.
    CBBEffectManager manager;
    manager.CreateObjects(m_Resources);
    EXPECT_GT(HeapUsed(), dwUsed) << "the objects come from the hub heap";
    for (uint32_t j = 0; j < CBBEffectManager::kPerKind; ++j) {
      SCOPED_TRACE(j);
      // The first index is the kind (0 noise, 1 shimmer, 2 concentration), the second the object
      // within it. The cast gives null both for a missing object and for one of another kind, so
      // one check covers both.
      EXPECT_NE(dynamic_cast<CBBHNoiseEffectObject*>(manager.GetObject(0, j)), nullptr);
      EXPECT_NE(dynamic_cast<CBBShimmerEffectObject*>(manager.GetObject(1, j)), nullptr);
      EXPECT_NE(dynamic_cast<CBBConcentrationEffectObject*>(manager.GetObject(2, j)), nullptr);
      EXPECT_EQ(manager.GetObject(0, j)->GetShader(), m_pNoise);
      EXPECT_EQ(manager.GetObject(1, j)->GetShader(), m_pShimmer);
      EXPECT_EQ(manager.GetObject(2, j)->GetShader(), m_pConcentration);
    }
    const CBBEffectObject* pNoise = manager.GetObject(0, 0);
    ASSERT_NE(pNoise->GetVertexStream(), nullptr);
    // Four vertices of 28 bytes: four position floats (16), the colour (4) and two texture floats
    // (8), so 4 * 28 = 112.
    EXPECT_EQ(pNoise->GetVertexStream()->m_dwSize, 112u);
    const auto* pQuad = static_cast<const Effect::S_EFFECT_QUAD_VERTEX*>(pNoise->GetVertexStream()->Lock(0, 0, 0));
    ASSERT_NE(pQuad, nullptr);
    // 300 x 300 about the origin at depth 0, white, texture 0 to 1.
    for (uint32_t i = 0; i < 4; ++i) {
      // The absolute value leaves the order of the corners open; the texture checks below tie u
      // and v to the signs instead. The corner (-150, 150) must have the texture position (0, 0),
      // and (150, -150) must have (1, 1).
      EXPECT_EQ(std::fabs(pQuad[i].afPosition[0]), 150.0f);
      EXPECT_EQ(std::fabs(pQuad[i].afPosition[1]), 150.0f);
      EXPECT_EQ(pQuad[i].afPosition[2], 0.0f);
      EXPECT_EQ(pQuad[i].dwColour, 0xFFFFFFFFu);
      EXPECT_EQ(pQuad[i].afUV[0], pQuad[i].afPosition[0] > 0.0f ? 1.0f : 0.0f);
      EXPECT_EQ(pQuad[i].afUV[1], pQuad[i].afPosition[1] > 0.0f ? 0.0f : 1.0f);
    }
    pNoise->GetVertexStream()->Unlock();
    // The frame-buffer copy; the concentration adds the first effect texture.
    ASSERT_EQ(pNoise->GetTextureList()->GetCapacity(), 1u);
    EXPECT_EQ(pNoise->GetTextureList()->GetEntry(0), m_pTargets->apTarget[0]->GetEntry());
    // Index 4 is the last of the five, so the end of the row is known to be set up as well as its
    // start.
    const CBBEffectObject* pConcentration = manager.GetObject(2, 4);
    ASSERT_EQ(pConcentration->GetTextureList()->GetCapacity(), 2u);
    EXPECT_EQ(pConcentration->GetTextureList()->GetEntry(0), m_pTargets->apTarget[0]->GetEntry());
    EXPECT_EQ(pConcentration->GetTextureList()->GetEntry(1), EffectTexture(0));
    manager.ReleaseObjects();
    EXPECT_EQ(manager.GetObject(0, 0), nullptr);
    // The memory has to be back right after the release, while the manager itself still lives; the
    // reading after the scope covers the second round, which has no explicit release.
    EXPECT_EQ(HeapUsed(), dwUsed);
    // Made again for the next playing phase, and let go by the destructor.
    manager.CreateObjects(m_Resources);
  }
  EXPECT_EQ(HeapUsed(), dwUsed);
}

TEST_F(BillboardTest, AMissingShaderFailsTheSetUpAndTheDrawDrawsNothing) {
  // Only the shimmer's item has a shader.
  m_pShimmer = AddShader<Effect::CBBShimmerEffectShader>(Effect::kShaderItemBBShimmer, Library());
  CBBHNoiseEffectObject noise;
  EXPECT_FALSE(noise.Setup(m_Resources));
  EXPECT_EQ(noise.GetShader(), nullptr);
  CBBShimmerEffectObject shimmer;
  EXPECT_TRUE(shimmer.Setup(m_Resources));

  // The view set and the target below are supplied so that the missing shader is what is left to
  // stop the draw.
  CBattleViewSet* pViews = CreateBattleViewSet();
  ASSERT_NE(pViews, nullptr);
  ASSERT_TRUE(pViews->Setup(8u << 20, false));
  CActData target;
  noise.SetTarget(&target);
  Log().Clear();
  EXPECT_FALSE(noise.Draw(0));
  EXPECT_EQ(Count(GfxCall::DrawPrimitive), 0u);
  // The draw gives up before it changes the render target, so there is nothing to pop on this
  // path.
  EXPECT_EQ(Count(GfxCall::SetRenderTarget), 0u);
  // The manager keeps an object whose set-up failed.
  CBBEffectManager manager;
  manager.CreateObjects(m_Resources);
  // A caller of the manager therefore can't take a non-null object as proof of a usable one; its
  // shader may still be null.
  EXPECT_NE(manager.GetObject(0, 0), nullptr);
  EXPECT_EQ(manager.GetObject(0, 0)->GetShader(), nullptr);
  manager.ReleaseObjects();
  pViews->ReleaseBattleScene();
  DestroyBattleViewSet();
}

TEST_F(BillboardTest, TheConcentrationRisesAndFallsOverOneSecondAndRestsForTheNext) {
  CBBConcentrationEffectObject object;
  struct S_POINT {
    float fClock;
    float fStrength;
  };
  // Steps of 1/4 second: sin(t pi) clamped to 0 to 1.
  const std::array<S_POINT, 9> points = {{{0.25f, 0.70710678f},
                                          {0.5f, 1.0f},
                                          {0.75f, 0.70710678f},
                                          {1.0f, 0.0f},
                                          {1.25f, 0.0f},
                                          {1.5f, 0.0f},
                                          {1.75f, 0.0f},
                                          {2.0f, 0.0f},
                                          {2.25f, 0.70710678f}}};
  // One object runs through all the points, so their order matters: the clock adds up the steps
  // and is not wrapped, reading 2.25 and not 0.25 at the last point. Between 1 and 2 the sine is
  // negative, as at 1.25 with -0.707, and the clamp holds the strength at 0.
  for (const S_POINT& p : points) {
    ASSERT_TRUE(object.Advance(0.25f));
    SCOPED_TRACE(p.fClock);
    EXPECT_FLOAT_EQ(object.GetClock(), p.fClock);
    // An absolute tolerance, because the sine of a rounded pi is not exactly 0 and a comparison in
    // float steps would reject that small rest.
    EXPECT_NEAR(object.GetConstants()[5], p.fStrength, 1e-5f);
    EXPECT_EQ(object.GetConstants()[2], 1.2f);
    EXPECT_EQ(object.GetConstants()[3], 1.2f);
    EXPECT_EQ(object.GetConstants()[4], 1.2f);
  }
}

TEST_F(BillboardTest, TheNoiseStepDrawsOneRandomOffsetAndTheShimmerStepHasFixedValues) {
  CBBHNoiseEffectObject noise;
  SetRandomSeed(99);
  // The queued draws fix the offsets: 0 gives the lower end, -0.3, and 49152, which is 0.75 of
  // 65536, gives -0.3 + 0.75 * 0.6 = 0.15.
  const std::array<uint32_t, 2> adwDraws = {0, 49152};
  ASSERT_TRUE(QueueRandomDraws(adwDraws));
  ASSERT_TRUE(noise.Advance(0.5f));
  // The seed moves on even when the value comes from the queue. One step of the generator from 99,
  // wrapped to 32 bits, is 1873839200; a second draw in the same step would have moved it further.
  EXPECT_EQ(GetRandomSeed(), 99u * 1103515245u + 12345u) << "one draw a step";
  EXPECT_EQ(noise.GetConstants()[0], 0.5f);
  EXPECT_FLOAT_EQ(noise.GetConstants()[2], -0.3f);
  ASSERT_TRUE(noise.Advance(0.25f));
  EXPECT_EQ(noise.GetConstants()[0], 0.75f);
  EXPECT_FLOAT_EQ(noise.GetConstants()[2], 0.15f);
  // The end pointer is exclusive, so this compares the constants 3 to 6, which stay the same while
  // the clock in 0 and the offset in 2 change.
  EXPECT_EQ(std::vector<float>(noise.GetConstants() + 3, noise.GetConstants() + 7),
            (std::vector<float>{2.0f, 2.0f, 5.0f, 0.5f}));

  CBBShimmerEffectObject shimmer;
  const uint32_t dwSeed = GetRandomSeed();
  ASSERT_TRUE(shimmer.Advance(1.5f));
  // The shimmer must leave the shared random sequence alone, or every later draw from it would
  // shift.
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_EQ(shimmer.GetConstants()[0], 1.5f);
  EXPECT_EQ(std::vector<float>(shimmer.GetConstants() + 3, shimmer.GetConstants() + 8),
            (std::vector<float>{0.2f, 2.0f, 2.0f, 0.1f, 0.5f}));
}

TEST_F(BillboardTest, TheScreenValueAndThePlacementFaceTheCameraFromAboveTheTarget) {
  zeb2::CCamera camera;
  // Eye and look-at point share x and y, so the camera looks straight along -z and +x lies to the
  // right on the screen.
  const S_VECTOR4 eye{300.0f, 120.0f, 1000.0f, 1.0f};
  const S_VECTOR4 look{300.0f, 120.0f, 0.0f, 1.0f};
  camera.Setup(&eye, &look, zeb2::GetVec4UnitY(), 0.0f, 0.61086524f, 64.0f, 150000.0f, 16.0f / 9.0f, 1.0f);
  camera.Update(true, true);
  // On the camera's axis: the middle of the screen; to its right, further right.
  EXPECT_NEAR(CBBEffectObject::ComputeScreenX(S_VECTOR4{300.0f, 0.0f, 0.0f, 1.0f}, camera), 0.5f, 1e-6f);
  // The points lie at y = 0, below the axis at 120, and are moved only in x, so a difference in
  // the result comes from x alone.
  EXPECT_GT(CBBEffectObject::ComputeScreenX(S_VECTOR4{400.0f, 0.0f, 0.0f, 1.0f}, camera), 0.5f);
  EXPECT_LT(CBBEffectObject::ComputeScreenX(S_VECTOR4{200.0f, 0.0f, 0.0f, 1.0f}, camera), 0.5f);

  // The raised point (300, 120, 0) moved 80 towards the eye.
  S_MATRIX44 m;
  CBBEffectObject::ComputePlacement(&m, S_VECTOR4{300.0f, 0.0f, 0.0f, 1.0f}, camera);
  // Elements 12 to 14 hold the translation. The target point (300, 0, 0) is raised by 120, and the
  // eye then lies straight along +z from it, so the 80 go wholly into z.
  EXPECT_FLOAT_EQ(m.m[12], 300.0f);
  EXPECT_FLOAT_EQ(m.m[13], 120.0f);
  EXPECT_FLOAT_EQ(m.m[14], 80.0f);
  // Its rotation undoes the view's: the quad faces the camera.
  S_MATRIX44 mBack;
  Matrix44Multiply(&mBack, &camera.m_mView, &m);
  // Only the upper three by three part is compared. The translation of the product is not zero,
  // since the quad stands 1000 - 80 = 920 in front of the eye.
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(mBack.m[4 * r + c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
}

TEST_F(BillboardTest, TheDrawPutsTheQuadIntoTheFrameBufferCopyWithTheKindsConstants) {
  AddBillboardShaders();
  CBattleViewSet* pViews = CreateBattleViewSet();
  ASSERT_NE(pViews, nullptr);
  ASSERT_TRUE(pViews->Setup(8u << 20, false));
  // Brings the view's matrices up to date before the draw places the quad by them.
  pViews->GetPlayerView(0)->UpdateMatrices();
  CActData target;
  target.m_vPos[0] = 0.0f;
  target.m_vPos[1] = 0.0f;
  target.m_vPos[2] = 0.0f;

  CBBConcentrationEffectObject object;
  ASSERT_TRUE(object.Setup(m_Resources));
  EXPECT_FALSE(object.Draw(0)) << "no target yet";
  object.SetTarget(&target);
  // Half a second puts the strength at its peak, sin(pi / 2) = 1, which is the 1.0 expected as the
  // sixth value of the shader's area.
  ASSERT_TRUE(object.Advance(0.5f));
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  Log().Clear();
  EXPECT_TRUE(object.Draw(0));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "the target is popped again";
  const std::vector<plat::GfxLogRecord> draws = Log().Filter(GfxCall::DrawPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].hr, plat::D3D_OK);
  EXPECT_EQ(draws[0].a[0], plat::D3DPT_TRIANGLESTRIP);
  // Two triangles in a strip use the four vertices of the quad.
  EXPECT_EQ(draws[0].a[2], 2u);
  std::vector<const void*> aTargets;
  for (const plat::GfxLogRecord& rec : Log().Filter(GfxCall::SetRenderTarget)) aTargets.push_back(rec.p[0]);
  ASSERT_FALSE(aTargets.empty());
  // The first target set is the frame-buffer copy; later records may come from putting the earlier
  // target back.
  EXPECT_EQ(aTargets.front(), m_pTargets->apTarget[0]->GetSurface(0)->GetD3DSurface());
  // The screen value twice and the colour reach the shader's area; the eye looks
  // along the target's line, so the value is the middle of the screen.
  const float* pArea = m_pConcentration->GetParameters();
  EXPECT_NEAR(pArea[0], 0.5f, 1e-5f);
  EXPECT_EQ(pArea[1], pArea[0]);
  EXPECT_EQ(std::vector<float>(pArea + 2, pArea + 6), (std::vector<float>{1.2f, 1.2f, 1.2f, 1.0f}));
  // Moved 80 towards the view's eye (0, 116, -600) from (0, 120, 0).
  const float fLength = std::sqrt(600.0f * 600.0f + 4.0f * 4.0f);
  EXPECT_NEAR(object.GetPlacement().m[13], 120.0f - 80.0f * 4.0f / fLength, 1e-4f);
  EXPECT_NEAR(object.GetPlacement().m[14], -80.0f * 600.0f / fLength, 1e-4f);
  EXPECT_FALSE(object.Draw(2)) << "no such view";
  pViews->ReleaseBattleScene();
  DestroyBattleViewSet();
}

}  // namespace
}  // namespace effect_draw_test
