// Depth of field: the focus lookup, the depth vectors, targets per quality mode and
// the pass sequences of both modes from the device log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/render/post_effect_dof.h"
#include "tests/engine/render/post_effect_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

// A camera 10 units from its target, near plane fNear, far 1000, 60° field of view.
S_CAMERA FocusCamera(float fScale, float fNear = 1.0f) {
  S_CAMERA camera{};
  camera.m_vEye = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  camera.m_vTarget = S_VECTOR4{0.0f, 6.0f, 8.0f, 1.0f};
  camera.m_fNear = fNear;
  camera.m_fFar = 1000.0f;
  camera.m_fFieldOfView = 1.0471976f;
  camera.m_fExtra = fScale;
  return camera;
}

// The depth-buffer value of a view depth Z.
float DepthOf(float fZ, float fNear, float fFar) { return (fFar - fNear * fFar / fZ) / (fFar - fNear); }

TEST(DOFLookupTest, SharpAtTheFocusBlurryAwayFromIt) {
  // The texel whose depth is the focus distance is fully sharp.
  const uint32_t uFocusIndex = static_cast<uint32_t>(std::lround(DepthOf(10.0f, 1.0f, 1000.0f) * 255.0f));
  const float fAtIndex = 1.0f * 1000.0f / (1000.0f - uFocusIndex / 255.0f * 999.0f);
  ASSERT_NEAR(fAtIndex, 10.0f, 0.5f);
  EXPECT_EQ(DOFLookupValue(uFocusIndex, fAtIndex, 1.0f, 1000.0f, 1.0471976f, 20.0f, 720), 255u);
  // Near plane with the focus far beyond: small.
  const uint32_t uNear = DOFLookupValue(0, 500.0f, 1.0f, 1000.0f, 1.0471976f, 20.0f, 720);
  EXPECT_LT(uNear, 10u);
  // Sharpness falls off on both sides of the focus.
  const uint32_t uBefore = DOFLookupValue(uFocusIndex - 40, fAtIndex, 1.0f, 1000.0f, 1.0471976f, 20.0f, 720);
  const uint32_t uBeyond = DOFLookupValue(uFocusIndex + 10, fAtIndex, 1.0f, 1000.0f, 1.0471976f, 20.0f, 720);
  EXPECT_LT(uBefore, 255u);
  EXPECT_LT(uBeyond, 255u);
}

TEST(DOFLookupTest, DegenerateCamerasGiveBytesNotGarbage) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float fFocus, fNear, fFar, fFov, fScale;
  } cases[] = {
      {0.0f, 1.0f, 1000.0f, 1.0f, 20.0f},  // eye on the target
      {10.0f, 1.0f, 1000.0f, 0.0f, 20.0f},  // no field of view
      {kNaN, 1.0f, 1000.0f, 1.0f, 20.0f},
      {10.0f, 1.0f, 1.0f, 1.0f, 20.0f},     // near = far
      {10.0f, 1.0f, 1000.0f, 1.0f, kInf},
      {10.0f, 1.0f, 1000.0f, 1.0f, 0.0f},   // no blur at all
  };
  for (const auto& c : cases) {
    for (uint32_t i : {0u, 128u, 255u}) {
      const uint32_t v = DOFLookupValue(i, c.fFocus, c.fNear, c.fFar, c.fFov, c.fScale, 720);
      EXPECT_LE(v, 255u);
    }
  }
  EXPECT_EQ(DOFLookupValue(128, kNaN, 1.0f, 1000.0f, 1.0f, 20.0f, 720), 0u);
  // No field of view or the eye on the focus: an infinite blur, nothing sharp.
  EXPECT_EQ(DOFLookupValue(128, 0.0f, 1.0f, 1000.0f, 1.0f, 20.0f, 720), 0u);
  EXPECT_EQ(DOFLookupValue(128, 10.0f, 1.0f, 1000.0f, 0.0f, 20.0f, 720), 0u);
  EXPECT_EQ(DOFLookupValue(128, 0.0f, 1.0f, 1000.0f, 0.0f, 0.0f, 720), 0u);
  EXPECT_EQ(DOFLookupValue(128, 10.0f, 1.0f, 1000.0f, 1.0f, 0.0f, 720), 255u);
}

TEST(DOFLookupTest, DepthDotVectors) {
  float v[4];
  DOFDepthDotVector(1, v);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{0.0f, 1.5199185e-05f, 0.0038909914f, 0.99609381f}));
  DOFDepthDotVector(3, v);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{1.5199185e-05f, 0.0038909914f, 0.99609381f, 0.0f}));
}

class DOFTest : public PostEffectTest {
 protected:
  void TearDown() override {
    if (m_pEffect != nullptr) CDX9System::ReleaseResource(m_pEffect);
    m_pEffect = nullptr;
    PostEffectTest::TearDown();
  }
  void Make(uint32_t uQuality, uint32_t uScreens = 1) {
    m_pEffect = CPostEffectDOF::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), uQuality, 1280, 720, 3, true,
                                       uScreens);
    ASSERT_NE(m_pEffect, nullptr);
    m_pScene = MakeTarget(1280, 720);
    m_pDepth = MakeTarget(1280, 720);
    m_pEffect->GetImpl()->SetSceneTexture(m_pScene);
    m_pEffect->GetImpl()->SetDepthTexture(m_pDepth);
  }
  // Lookup texel i of a screen's current lookup texture (red channel).
  uint32_t LookupTexel(uint32_t uScreen, uint32_t uIndex) {
    CDX9PostEffectDOF* p = m_pEffect->GetImpl();
    CDX9Texture* pLookup = p->GetLookup(uScreen, p->GetLookupIndex());
    void* pBits = nullptr;
    EXPECT_NE(pLookup->LockRect(&pBits, 0, 0), 0);
    uint8_t texel[4] = {};
    std::memcpy(texel, static_cast<uint8_t*>(pBits) + 4 * uIndex, 4);
    pLookup->UnlockRect(0);
    EXPECT_EQ(texel[0], texel[1]);
    EXPECT_EQ(texel[0], texel[2]);
    EXPECT_EQ(texel[3], 255);
    return texel[0];
  }
  // Targets of the draws, in order.
  // pApplied: the target the device had when the log was cleared.
  std::vector<const void*> DrawTargets(const void* pApplied) const {
    std::vector<const void*> targets;
    const void* pTarget = pApplied;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == GfxCall::SetRenderTarget && r.a[0] == 0) pTarget = r.p[0];
      if (r.eCall == GfxCall::DrawPrimitive) targets.push_back(pTarget);
    }
    return targets;
  }
  static const void* S(CDX9Texture* p) { return p->GetSurface(0)->GetD3DSurface(); }

  CPostEffectDOF* m_pEffect = nullptr;
  CDX9Texture* m_pScene = nullptr;
  CDX9Texture* m_pDepth = nullptr;
};

TEST_F(DOFTest, FocusUpdateWritesTheLookupAndFlipsTheIndex) {
  Make(1, 2);
  CDX9PostEffectDOF* p = m_pEffect->GetImpl();
  EXPECT_EQ(p->GetLookupIndex(), 0u);
  // The near plane at the focus distance: texel 0 lies exactly at the focus.
  ASSERT_TRUE(m_pEffect->UpdateFocus(FocusCamera(20.0f, 10.0f), 1));
  EXPECT_EQ(p->GetLookupIndex(), 1u);
  EXPECT_EQ(LookupTexel(1, 0), 255u);
  EXPECT_LT(LookupTexel(1, 200), 255u);
  EXPECT_LT(LookupTexel(1, 255), 10u);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(LookupTexel(1, i), DOFLookupValue(i, 10.0f, 10.0f, 1000.0f, 1.0471976f, 20.0f, 720)) << i;
  }
  // Twice in a frame: the same index as none.
  ASSERT_TRUE(m_pEffect->UpdateFocus(FocusCamera(20.0f), 1));
  EXPECT_EQ(p->GetLookupIndex(), 0u);
  // A screen beyond the count has no texture to write.
  EXPECT_FALSE(m_pEffect->UpdateFocus(FocusCamera(20.0f), 2));
}

TEST_F(DOFTest, QualityOneTargetsAndPassSequence) {
  Make(1);
  CDX9PostEffectDOF* p = m_pEffect->GetImpl();
  ASSERT_NE(p->GetQuarterA(), nullptr);
  EXPECT_EQ(p->GetQuarterA()->GetEntry()->wWidth, 320u);
  EXPECT_EQ(p->GetQuarterA()->GetEntry()->wHeight, 180u);
  EXPECT_EQ(p->GetQuarterB()->GetEntry()->wWidth, 320u);
  EXPECT_EQ(p->GetFullTarget(), nullptr);
  ASSERT_TRUE(m_pEffect->UpdateFocus(FocusCamera(20.0f), 0));

  const S_DX9_GD_TARGET_SET* pBefore = Top();
  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  Log().Clear();
  ASSERT_TRUE(m_pEffect->Render(0));
  EXPECT_EQ(Top(), pBefore);
  // Depth merge into the scene, downscale, blur, final onto the destination.
  EXPECT_EQ(DrawTargets(S(m_pScene)), (std::vector<const void*>{S(m_pScene), S(p->GetQuarterA()), S(p->GetQuarterB()),
                                                     pBefore->pColor[0]->GetD3DSurface()}));
  EXPECT_EQ(Log().Count(GfxCall::Clear), 2u);  // the quarters only; the scene keeps its colour
  EXPECT_FLOAT_EQ(PixelConstant(0)[0], kDOFCutoffQuality1);
  // The merge wrote alpha only; all channels are written again afterwards.
  std::vector<uint32_t> masks;
  for (const auto& [state, value] : SentRenderStates()) {
    if (state == plat::D3DRS_COLORWRITEENABLE) masks.push_back(value);
  }
  ASSERT_GE(masks.size(), 2u);
  EXPECT_EQ(masks.front(), static_cast<uint32_t>(plat::D3DCOLORWRITEENABLE_ALPHA));
  EXPECT_EQ(masks.back(), 0xFu);
  // The 16-point quad read the scene with 2x2 texel taps.
  EXPECT_EQ(VertexConstant(2), (std::vector<float>{1.0f / 1280.0f, 1.0f / 720.0f, 0.0f, 0.0f}));
}

TEST_F(DOFTest, QualityZeroBlursAcrossThenDown) {
  Make(0);
  CDX9PostEffectDOF* p = m_pEffect->GetImpl();
  ASSERT_NE(p->GetFullTarget(), nullptr);
  EXPECT_EQ(p->GetQuarterA(), nullptr);
  const S_DX9_GD_TARGET_SET* pBefore = Top();
  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  Log().Clear();
  ASSERT_TRUE(m_pEffect->Render(0));
  EXPECT_EQ(Top(), pBefore);
  EXPECT_EQ(DrawTargets(S(m_pScene)), (std::vector<const void*>{S(m_pScene), S(p->GetFullTarget()),
                                                     pBefore->pColor[0]->GetD3DSurface()}));
  EXPECT_FLOAT_EQ(PixelConstant(0)[0], kDOFCutoffQuality0);
  EXPECT_EQ(PixelConstant(1), (std::vector<float>{0.0f, 0.5f / 720.0f, 0.0f, 0.0f}));
}

TEST_F(DOFTest, RenderWithoutDepthDrawsNothingButKeepsTheStackBalanced) {
  Make(1);
  m_pEffect->GetImpl()->SetDepthTexture(nullptr);
  const S_DX9_GD_TARGET_SET* pBefore = Top();
  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  Log().Clear();
  EXPECT_FALSE(m_pEffect->Render(0));
  EXPECT_EQ(Top(), pBefore);
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);
  // Without its capture a render pops nothing.
  EXPECT_FALSE(m_pEffect->Render(0));
  EXPECT_EQ(Top(), pBefore);
}

TEST_F(DOFTest, DepthCaptureUsesTheDepthTextureAsSecondTarget) {
  Make(1);
  CDX9PostEffectDOF* p = m_pEffect->GetImpl();
  p->SetDepthCapture(true);
  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  ASSERT_EQ(Top()->uColorCount, 2u);
  EXPECT_EQ(Top()->pColor[1], m_pDepth->GetSurface(0));
  ASSERT_TRUE(m_pEffect->Render(0));
  p->SetDepthTexture(nullptr);
  EXPECT_FALSE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
}

TEST_F(DOFTest, CreationRefusesWhatItCannotDraw) {
  IMemoryAllocator* pAllocator = m_pDevice->GetDeviceAllocator();
  const int32_t nBlocks = pAllocator->CountBlocks();
  EXPECT_EQ(CPostEffectDOF::Create(m_pDevice, pAllocator, 2, 1280, 720, 3, true, 1), nullptr);
  EXPECT_EQ(CPostEffectDOF::Create(m_pDevice, pAllocator, 1, 3, 720, 3, true, 1), nullptr);
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  config.dwCreateResourceFailSkip = 3;
  config.dwCreateResourceFailures = 1;
  plat::GfxSetHostConfig(config);
  EXPECT_EQ(CPostEffectDOF::Create(m_pDevice, pAllocator, 1, 1280, 720, 3, true, 2), nullptr);
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
}

}  // namespace
}  // namespace zeb2
