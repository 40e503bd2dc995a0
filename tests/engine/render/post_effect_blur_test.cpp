// Motion blur and feedback blur: capture/render balance, the strength and trail
// opacity arithmetic, the draws they send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/post_effect_blur.h"
#include "tests/engine/render/post_effect_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

using PostEffectBlurTest = PostEffectTest;

// The table fixes the weight as a thousandth of the strength with the strength held to 0..30: 10
// gives 0.01, while 45 gives the same 0.03 as 30. Negative strengths and NaN both end at 0, which
// means no blur.
TEST(PostEffectBlurMathTest, MotionBlurStrengthIsClamped) {
  const struct {
    float fStrength;
    float fWeight;
  } cases[] = {{45.0f, 0.03f}, {30.0f, 0.03f}, {10.0f, 0.01f}, {0.0f, 0.0f}, {-3.0f, 0.0f},
               {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CPostEffectMotionBlur::LerpWeight(c.fStrength), c.fWeight) << c.fStrength;
}

// Covers the two conversions of the trail: strength to opacity, then opacity to a byte. A strength
// of 1 is worth one byte step (1/255), and passing true as the second argument gives 0 whatever
// the strength.
TEST(PostEffectBlurMathTest, TrailOpacity) {
  EXPECT_LT(CPostEffectFeedBackBlur::TrailAlpha(0.0f, false), 1e-30f);
  EXPECT_NEAR(CPostEffectFeedBackBlur::TrailAlpha(1.0f, false), 1.0f / 255.0f, 1e-6f);
  // Even a huge strength stops one byte step short of opaque.
  EXPECT_FLOAT_EQ(CPostEffectFeedBackBlur::TrailAlpha(1e6f, false), 254.0f / 255.0f);
  EXPECT_EQ(CPostEffectFeedBackBlur::TrailAlpha(5.0f, true), 0.0f);
  EXPECT_EQ(CPostEffectFeedBackBlur::TrailAlpha(std::numeric_limits<float>::quiet_NaN(), false), 0.0f);
  const struct {
    float fAlpha;
    uint32_t uByte;
  } bytes[] = {{0.0f, 0u}, {1.0f / 255.0f, 1u}, {254.0f / 255.0f, 254u}, {2.0f, 255u}, {-1.0f, 0u},
               {std::numeric_limits<float>::quiet_NaN(), 0u}};
  // Exact bytes are required, so 254/255 must come back as 254 despite float rounding; 2.0
  // saturates at 255, and -1.0 and NaN give 0.
  for (const auto& b : bytes) EXPECT_EQ(CPostEffectFeedBackBlur::AlphaByte(b.fAlpha), b.uByte) << b.fAlpha;
}

TEST_F(PostEffectBlurTest, MotionBlurDrawsOneZoomPassAndPopsOnlyItsCapture) {
  CDX9Texture* pCapture = MakeTarget(1280, 720);
  CPostEffectMotionBlur* pBlur = CPostEffectMotionBlur::Create(m_pDevice, m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pBlur, nullptr);
  // Until a capture texture is set, both halves of the effect refuse to run.
  EXPECT_FALSE(pBlur->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  EXPECT_FALSE(pBlur->Render(10.0f));
  pBlur->SetCaptureTexture(pCapture);
  // The address of the current target set serves as the stack level: getting the same pointer back
  // after the render means every push was popped.
  const S_DX9_GD_TARGET_SET* pBefore = Top();

  ASSERT_TRUE(pBlur->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  ASSERT_TRUE(pBlur->Render(45.0f));
  EXPECT_EQ(Top(), pBefore);
  // The log was last cleared in SetUp, so this covers the capture as well: target and clear for
  // the capture, then program, return to the destination and a single draw.
  EXPECT_EQ(PassSequence(), "TCPTD");
  EXPECT_FLOAT_EQ(PixelConstant(0)[0], 0.03f);
  EXPECT_EQ(PixelConstant(1), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
  // Clamp addressing, linear filtering, no mip filter.
  const S_DX9_GD_SAMPLER_SETTINGS& sampler = pCapture->GetEntry()->Sampler;
  // Only the low byte is compared; the upper bits of wAddress do not matter here.
  EXPECT_EQ(sampler.wAddress & 0xFFu, 0x11u);
  EXPECT_EQ(sampler.wFilter, 0x011u);

  // Without its capture the render reports failure and pops nothing.
  Log().Clear();
  // The earlier Render used up the capture, so a second one needs its own BeginCapture first.
  EXPECT_FALSE(pBlur->Render(10.0f));
  EXPECT_EQ(Top(), pBefore);
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);
  // The fixture's TearDown releases only what MakeTarget made, so the effect has to be released
  // here while the device still exists.
  CDX9System::ReleaseResource(pBlur);
}

TEST_F(PostEffectBlurTest, FeedBackBlurBlendsLastFrameThenCopiesToTheDestination) {
  CDX9Texture* pBuffer0 = MakeTarget(1280, 720);
  CDX9Texture* pBuffer1 = MakeTarget(1280, 720);
  CDX9Texture* pSmall = MakeTarget(640, 360);
  CPostEffectFeedBackBlur* pBlur = CPostEffectFeedBackBlur::Create(m_pDevice, m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pBlur, nullptr);
  // Both buffers must match in size: 640x360 beside 1280x720 is refused.
  EXPECT_FALSE(pBlur->SetBuffers(pBuffer0, pSmall));
  ASSERT_TRUE(pBlur->SetBuffers(pBuffer0, pBuffer1));
  const S_DX9_GD_TARGET_SET* pBefore = Top();
  const uint8_t byBlend = m_pDevice->GetAlphaBlendState();
  const uint32_t dwBlendMode = m_pDevice->GetBlendMode();

  ASSERT_TRUE(pBlur->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  // Each capture flips the index before it pushes a target, so the first one lands in buffer 1 and
  // buffer 0 counts as the last frame.
  EXPECT_EQ(pBlur->GetBufferIndex(), 1u);
  EXPECT_EQ(Top()->pColor[0], pBuffer1->GetSurface(0));
  Log().Clear();
  ASSERT_TRUE(pBlur->Render(1.0f, 4.0f, false));
  EXPECT_EQ(Top(), pBefore);
  // Two 2D draws: the trail into the current buffer, then the copy to the destination.
  const auto draws = Calls(GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 2u);
  const auto targets = Calls(GfxCall::SetRenderTarget);
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets.back().p[0], pBefore->pColor[0]->GetD3DSurface());
  // Last frame's buffer is read first, the current one second.
  std::vector<const void*> bound;
  // The log also records calls that unbind a texture with null; these are skipped so that only the
  // textures read remain, in order.
  for (const auto& r : Calls(GfxCall::SetTexture)) {
    if (r.p[0] != nullptr) bound.push_back(r.p[0]);
  }
  EXPECT_EQ(bound, (std::vector<const void*>{pBuffer0->GetD3DTexture(), pBuffer1->GetD3DTexture()}));
  // The pass states are back as they were.
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), byBlend);
  EXPECT_EQ(m_pDevice->GetBlendMode(), dwBlendMode);

  // The next capture uses the other buffer.
  ASSERT_TRUE(pBlur->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  EXPECT_EQ(Top()->pColor[0], pBuffer0->GetSurface(0));
  ASSERT_TRUE(pBlur->Render(1.0f, 4.0f, true));
  EXPECT_EQ(Top(), pBefore);
  CDX9System::ReleaseResource(pBlur);
}

TEST_F(PostEffectBlurTest, FeedBackBlurWithoutColourTargetFlipsTheIndexAndFails) {
  CDX9Texture* pBuffer0 = MakeTarget(1280, 720);
  CDX9Texture* pBuffer1 = MakeTarget(1280, 720);
  CPostEffectFeedBackBlur* pBlur = CPostEffectFeedBackBlur::Create(m_pDevice, m_pDevice->GetDeviceAllocator());
  ASSERT_NE(pBlur, nullptr);
  ASSERT_TRUE(pBlur->SetBuffers(pBuffer0, pBuffer1));
  ASSERT_TRUE(m_pDevice->PushDepthTarget(nullptr, false));
  const S_DX9_GD_TARGET_SET* pDepthOnly = Top();
  EXPECT_FALSE(pBlur->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  // The index moves on even though the capture fails, while the target stack stays as it was.
  EXPECT_EQ(pBlur->GetBufferIndex(), 1u);
  EXPECT_EQ(Top(), pDepthOnly);
  Log().Clear();
  EXPECT_FALSE(pBlur->Render(1.0f, 0.0f, false));
  EXPECT_EQ(Top(), pDepthOnly);
  EXPECT_EQ(Log().Count(GfxCall::DrawIndexedPrimitive), 0u);
  // Undoes the test's own depth-only push, as neither failed call popped it.
  m_pDevice->PopRenderTargets();
  CDX9System::ReleaseResource(pBlur);
}

}  // namespace
}  // namespace zeb2
