// Monotone and sepia: capture and render keep the target stack balanced, the weight
// reaches the program clamped, and a render without its capture draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/post_effect_tone.h"
#include "tests/engine/render/post_effect_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

using PostEffectToneTest = PostEffectTest;

TEST_F(PostEffectToneTest, CaptureAndRenderLeaveTheStackAsTheyFoundIt) {
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  for (int nKind = 0; nKind < 2; ++nKind) {
    SCOPED_TRACE(nKind == 0 ? "monotone" : "sepia");
    // Both branches of the conditional need one common type; the cast on the first gives it, and
    // the second converts to the base class.
    CPostEffectToneBase* pEffect =
        nKind == 0 ? static_cast<CPostEffectToneBase*>(CPostEffectMonotone::Create(m_pDevice, m_pDevice->GetDeviceAllocator()))
                   : CPostEffectSepia::Create(m_pDevice, m_pDevice->GetDeviceAllocator());
    ASSERT_NE(pEffect, nullptr);
    // Without a capture texture there is no surface to push, so the capture is refused and the
    // target stack stays as it was.
    EXPECT_FALSE(pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));  // no texture yet
    pEffect->SetCaptureTexture(pCapture);
    const S_DX9_GD_TARGET_SET* pBefore = Top();
    // Cleared before the capture, so that the sequence checked below covers capture and render
    // together.
    Log().Clear();
    ASSERT_TRUE(pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor | CDX9GraphicsDevice::kClearDepth, 0, 1.0f, 0));
    EXPECT_EQ(Top()->pColor[0], pCapture->GetSurface(0));
    ASSERT_TRUE(pEffect->Render(0.5f));
    EXPECT_EQ(Top(), pBefore);
    // Capture: target and clear; render: back to the destination, program, one quad.
    EXPECT_EQ(PassSequence(), "TCPTD");
    // Register 0 is where both tone programs keep fLerpWeight, so one check serves both kinds.
    EXPECT_FLOAT_EQ(PixelConstant(0)[0], 0.5f);
    const auto textures = Calls(GfxCall::SetTexture);
    // Two calls: the capture texture is bound for the quad and then unbound. Left bound, it would
    // still be a shader input when the next capture makes it the render target.
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].p[0], pCapture->GetD3DTexture());
    EXPECT_EQ(textures[1].p[0], nullptr);
    // A second render has no capture to pop.
    Log().Clear();
    EXPECT_FALSE(pEffect->Render(0.5f));
    EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);
    EXPECT_EQ(Top(), pBefore);
    CDX9System::ReleaseResource(pEffect);
  }
}

TEST_F(PostEffectToneTest, TwoEffectsShareOneQuadProgram) {
  IMemoryAllocator* pAllocator = m_pDevice->GetDeviceAllocator();
  CPostEffectMonotone* pMonotone = CPostEffectMonotone::Create(m_pDevice, pAllocator);
  CPostEffectSepia* pSepia = CPostEffectSepia::Create(m_pDevice, pAllocator);
  ASSERT_NE(pMonotone, nullptr);
  ASSERT_NE(pSepia, nullptr);
  CPostEffectVS* pShared = CPostEffectVS::GetShared(pAllocator, m_pDevice);
  ASSERT_NE(pShared, nullptr);
  // Each effect holds its own reference, so either can be released first without taking the quad
  // program from the other.
  EXPECT_EQ(pShared->GetRefCount(), 3);  // both effects and this look-up
  // Both draw with the same vertex program.
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  pMonotone->SetCaptureTexture(pCapture);
  pSepia->SetCaptureTexture(pCapture);
  std::vector<const void*> programs;
  // The elements of the braced list must have the same type, hence a cast on both.
  for (CPostEffectToneBase* p : {static_cast<CPostEffectToneBase*>(pMonotone), static_cast<CPostEffectToneBase*>(pSepia)}) {
    ASSERT_TRUE(p->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
    Log().Clear();
    // Starts from no vertex program, so Render has to send the bind itself. Otherwise the second
    // effect could find the shared program already set and leave no call in the log.
    m_pDevice->SetVertexShader(nullptr);
    ASSERT_TRUE(p->Render(1.0f));
    const auto calls = Calls(GfxCall::SetVertexShader);
    ASSERT_FALSE(calls.empty());
    programs.push_back(calls.back().p[0]);
  }
  EXPECT_EQ(programs[0], programs[1]);
  // Equality between the effects is not enough: the program must also be the one that the shared
  // look-up returns.
  EXPECT_EQ(programs[0], pShared->GetProgram()->GetD3DShader());
  CDX9System::ReleaseResource(pMonotone);
  // The monotone effect gave back exactly one reference, leaving the sepia effect's and the
  // look-up's.
  EXPECT_EQ(pShared->GetRefCount(), 2);
  CDX9System::ReleaseResource(pSepia);
  CDX9System::ReleaseResource(pShared);
}

// Out-of-range weights go to the nearer end, 1.5 to 1 and -0.25 to 0. NaN compares false with
// everything, so a plain pair of comparisons could let it through; here it must arrive as 0.
TEST_F(PostEffectToneTest, WeightIsClampedToZeroToOne) {
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  CPostEffectMonotone* pEffect = CPostEffectMonotone::Create(m_pDevice, m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pEffect, nullptr);
  pEffect->SetCaptureTexture(pCapture);
  const struct {
    float fIn;
    float fOut;
  } cases[] = {{0.0f, 0.0f}, {1.5f, 1.0f}, {-0.25f, 0.0f}, {0.75f, 0.75f},
               {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) {
    // Render uses up the capture, so each weight needs a new one.
    ASSERT_TRUE(pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
    ASSERT_TRUE(pEffect->Render(c.fIn));
    // Exact comparison is fine, because 0, 0.75 and 1 have exact float values and the clamp does
    // no arithmetic on them.
    EXPECT_EQ(PixelConstant(0)[0], c.fOut) << c.fIn;
  }
  CDX9System::ReleaseResource(pEffect);
}

TEST_F(PostEffectToneTest, PassStatesAreRestoredAfterTheRender) {
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  CPostEffectSepia* pEffect = CPostEffectSepia::Create(m_pDevice, m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pEffect, nullptr);
  pEffect->SetCaptureTexture(pCapture);
  // Switched on beforehand, since a restore could not be told from a state that had been off all
  // along.
  m_pDevice->SetAlphaBlendEnable(true);
  m_pDevice->SetZEnable(true);
  m_pDevice->SetZWriteEnable(true);
  ASSERT_TRUE(pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  Log().Clear();
  ASSERT_TRUE(pEffect->Render(1.0f));
  // Off for the quad, back on afterwards.
  std::vector<uint32_t> blend;
  // Collects the values sent for alpha blending in order. The log was cleared after the capture
  // began, so just the render's own changes count.
  for (const auto& [state, value] : SentRenderStates()) {
    if (state == plat::D3DRS_ALPHABLENDENABLE) blend.push_back(value);
  }
  // Exactly one 0 and then one 1: a missing restore would give {0}, and a missing switch-off would
  // leave the leading 0 out.
  EXPECT_EQ(blend, (std::vector<uint32_t>{0, 1}));
  // Also checks the device's own record of the states, which has to agree with what was sent for
  // later changes to work from the right values.
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 1);
  EXPECT_EQ(m_pDevice->GetZEnableState(), 1);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 1);
  CDX9System::ReleaseResource(pEffect);
}

}  // namespace
}  // namespace zeb2
