// Bloom and star: texture sizes, the constants of the Gaussians and the star, source
// texture checks, and the pass sequence of a render as the device log shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/post_effect_bloom_star.h"
#include "tests/engine/render/post_effect_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

// --- constants ----------------------------------------------------------------------------

TEST(BloomStarConstantsTest, StarWeightsMatchTheTable) {
  // Line, pass, sample -> offset (u, v) and rgb weight, for a 322 x 182 star source.
  const struct {
    uint32_t uLine, uPass, uSample;
    float fU, fV;
    float fR, fG, fB;
  } table[] = {
      {0, 0, 0, 0.0f, 0.0f, 0.315f, 0.315f, 0.315f},
      {0, 0, 1, 0.000393743711f, 0.00149391394f, 0.3099333f, 0.3099333f, 0.3099333f},
      {0, 0, 3, 0.00118123113f, 0.00448174183f, 0.3000432f, 0.3000432f, 0.3000432f},
      {0, 0, 7, 0.00275620598f, 0.0104573976f, 0.2811996f, 0.2811996f, 0.2811996f},
      {1, 2, 0, 0.0f, 0.0f, 0.88f, 0.88f, 0.88f},
      {1, 2, 1, 0.0540407131f, -0.0445839033f, 1.013433f, 0.767454f, 0.767454f},
      {1, 2, 3, 0.162122139f, -0.13375171f, 0.8382159f, 0.6953382f, 0.8858418f},
      {1, 2, 7, 0.378284992f, -0.312087323f, 0.6963038f, 0.7855735f, 0.6963038f},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << "line " << t.uLine << " pass " << t.uPass << " sample " << t.uSample);
    // One call fills all eight samples of a pass; each table row picks one of them.
    float offsets[8][4];
    float weights[8][4];
    BloomStarStarPass(t.uLine, t.uPass, 322, 182, offsets, weights);
    EXPECT_NEAR(offsets[t.uSample][0], t.fU, 1e-7f);
    EXPECT_NEAR(offsets[t.uSample][1], t.fV, 1e-7f);
    EXPECT_NEAR(weights[t.uSample][0], t.fR, 2e-6f);
    EXPECT_NEAR(weights[t.uSample][1], t.fG, 2e-6f);
    EXPECT_NEAR(weights[t.uSample][2], t.fB, 2e-6f);
    // The fourth component must be exactly 0, so the weights add nothing to alpha.
    EXPECT_EQ(weights[t.uSample][3], 0.0f);
  }
}

// Samples past the limit must be zeroed in offset and weight together: a zero offset with its
// weight kept would count the centre again.
TEST(BloomStarConstantsTest, StarSamplesReachingTheEdgeAreDropped) {
  // A tiny source makes the later passes' steps long: every sample at 0.9 or beyond
  // in u or v has offset and weight 0.
  float offsets[8][4];
  float weights[8][4];
  BloomStarStarPass(0, 2, 8, 8, offsets, weights);
  // Starts at 1 because sample 0 has no offset and cannot reach the edge; it must keep its weight,
  // as checked last.
  for (int s = 1; s < 8; ++s) {
    EXPECT_EQ(offsets[s][0], 0.0f) << s;
    EXPECT_EQ(offsets[s][1], 0.0f) << s;
    EXPECT_EQ(weights[s][0], 0.0f) << s;
  }
  EXPECT_GT(weights[0][0], 0.0f);
}

// Checks the 13-tap filter first and then the 7-tap blur in both directions, including which
// texture size the offsets are divided by.
TEST(BloomStarConstantsTest, GaussiansAreNormalisedAndPlaced) {
  float offsets[13][4];
  float weights[13];
  BloomStarGauss5x5(322, 182, offsets, weights);
  float sum = 0.0f;
  for (float w : weights) sum += w;
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // The centre tap (x = y = 0) is the 7th of the 13 and the heaviest.
  EXPECT_EQ(offsets[6][0], 0.0f);
  EXPECT_EQ(offsets[6][1], 0.0f);
  // Follows from the sum being 1: weights of exp(-r^2 / 2) for one centre, four taps at distance
  // 1, four diagonal ones and four at distance 2 add up to 5.43898, and 1 / 5.43898 = 0.183858.
  EXPECT_NEAR(weights[6], 0.183858f, 1e-5f);
  EXPECT_FLOAT_EQ(offsets[0][1], -2.0f / 182.0f);  // (0, -2)
  // The tap two texels away has r^2 = 4, hence exp(-2), about 0.0249 after scaling.
  EXPECT_NEAR(weights[0], 0.183858f * std::exp(-2.0f), 1e-6f);

  float offsets7[7][4];
  float weights7[7][4];
  // True blurs along u and takes the texture's width; false, further down, blurs along v and takes
  // the height.
  BloomStarGaussBlur(true, 162, offsets7, weights7);
  // Twice a Gaussian of standard deviation 3 at its centre: 2 * 0.13298 = 0.26596.
  EXPECT_NEAR(weights7[0][0], 2.0f / std::sqrt(18.0f * 3.14159265f), 1e-6f);
  // Taps come in pairs, positive then negative, and lie halfway between two texels, so that one
  // filtered read covers both.
  const float texels[7] = {0.0f, 1.5f, -1.5f, 3.5f, -3.5f, 5.5f, -5.5f};
  for (int i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(offsets7[i][0], texels[i] / 162.0f) << i;
    EXPECT_EQ(offsets7[i][1], 0.0f) << i;
    EXPECT_EQ(weights7[i][3], 1.0f) << i;
  }
  const auto G = [](float x) { return std::exp(-x * x / 18.0f) / std::sqrt(18.0f * 3.14159265f); };
  // The tap at 3.5 stands for texels 3 and 4, so its weight is the sum of both, doubled like the
  // centre: 2 * (0.08066 + 0.05467) = 0.27065.
  EXPECT_NEAR(weights7[3][1], 2.0f * (G(3.0f) + G(4.0f)), 1e-6f);
  BloomStarGaussBlur(false, 92, offsets7, weights7);
  // The same distances, now on v with u left at 0.
  EXPECT_FLOAT_EQ(offsets7[1][1], 1.5f / 92.0f);
  EXPECT_EQ(offsets7[1][0], 0.0f);
}

// --- the effect ---------------------------------------------------------------------------------

class BloomStarTest : public PostEffectTest {
 protected:
  // The effect is released before the base TearDown runs, while the device it was made on still
  // exists. The pointer stays null when a test's creation failed.
  void TearDown() override {
    if (m_pEffect != nullptr) CDX9System::ReleaseResource(m_pEffect);
    m_pEffect = nullptr;
    PostEffectTest::TearDown();
  }
  static uint32_t Width(CDX9Texture* p) { return p->GetEntry()->wWidth; }
  static uint32_t Height(CDX9Texture* p) { return p->GetEntry()->wHeight; }

  // Owned by the fixture: a test that creates a second effect releases the first one itself.
  CPostEffectBloomStar* m_pEffect = nullptr;
};

TEST_F(BloomStarTest, TextureSizesFor1280x720And1366Wide) {
  m_pEffect = CPostEffectBloomStar::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), 1280, 720, false);
  ASSERT_NE(m_pEffect, nullptr);
  CDX9PostEffectBloomStar* p = m_pEffect->GetImpl();
  EXPECT_EQ(p->GetWorkWidth(), 1280u);
  EXPECT_EQ(p->GetWorkHeight(), 720u);
  // Quarter size is 1280 / 4 = 320 and eighth size 1280 / 8 = 160. Textures with a border of one
  // texel on each side are two larger, 322 and 162.
  const struct {
    CDX9Texture* pTexture;
    uint32_t w, h;
  } sizes[] = {{p->GetScaledScene(), 320, 180}, {p->GetBright(), 322, 182},  {p->GetBloomSource(), 322, 182},
               {p->GetStar(), 320, 180},        {p->GetBloomA(), 162, 92},   {p->GetBloomB(), 162, 92},
               {p->GetBloomResult(), 160, 90},  {p->GetStarPass()->GetIntermediate(0), 320, 180},
               {p->GetStarPass()->GetIntermediate(1), 320, 180}};
  for (const auto& s : sizes) {
    ASSERT_NE(s.pTexture, nullptr);
    EXPECT_EQ(Width(s.pTexture), s.w);
    EXPECT_EQ(Height(s.pTexture), s.h);
    EXPECT_EQ(s.pTexture->GetEntry()->GetFormatCode(), kDX9FormatA8B8G8R8);
  }
  EXPECT_TRUE(p->UsesLinearDownscale());
  // The pointer is about to be overwritten and TearDown releases only the last effect.
  CDX9System::ReleaseResource(m_pEffect);

  m_pEffect = CPostEffectBloomStar::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), 1366, 768, true);
  ASSERT_NE(m_pEffect, nullptr);
  p = m_pEffect->GetImpl();
  // The working width drops from 1366 to 1360, which divides evenly by 4 and 8: 340 and 170
  // columns, or 172 with the border. The height of 768 needs no cut.
  EXPECT_EQ(p->GetWorkWidth(), 1360u);
  EXPECT_EQ(p->GetWorkHeight(), 768u);
  EXPECT_EQ(Width(p->GetScaledScene()), 340u);
  EXPECT_EQ(Width(p->GetBloomA()), 172u);
  EXPECT_EQ(Width(p->GetBloomResult()), 170u);
  // The floating-point scene reduction with the flag, 8-bit for the rest.
  EXPECT_EQ(p->GetScaledScene()->GetEntry()->GetFormatCode(), kDX9FormatA16B16G16R16F);
  EXPECT_EQ(p->GetBright()->GetEntry()->GetFormatCode(), kDX9FormatA8B8G8R8);
  EXPECT_FALSE(p->UsesLinearDownscale());
}

TEST_F(BloomStarTest, A1366WideSourceIsReducedFromItsCentred1360Columns) {
  m_pEffect = CPostEffectBloomStar::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), 1366, 768, false);
  ASSERT_NE(m_pEffect, nullptr);
  ASSERT_TRUE(m_pEffect->SetSourceTexture(MakeTarget(1366, 768)));
  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  // Cleared after the capture so that the log holds only the calls made by Render.
  Log().Clear();
  ASSERT_TRUE(m_pEffect->Render(S_BLOOM_STAR_PARAM{1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0, 0}));
  // The first quad's texture parameters: 1360 of 1366 columns from column 3.
  std::vector<float> texParam;
  // Later quads may write the same register, so only the first write to register 1 is kept.
  for (const plat::GfxLogRecord& r : Calls(GfxCall::SetVertexShaderConstantF)) {
    if (r.a[0] == 1 && texParam.empty()) texParam = r.f;
  }
  // Stops here if no such write was logged, since the elements are read next.
  ASSERT_EQ(texParam.size(), 4u);
  // Scale in the first two values, offset in the last two. The six spare columns are split evenly,
  // so u runs from 3 / 1366 to 1363 / 1366.
  EXPECT_FLOAT_EQ(texParam[0], 1360.0f / 1366.0f);
  EXPECT_FLOAT_EQ(texParam[1], 1.0f);
  EXPECT_FLOAT_EQ(texParam[2], 3.0f / 1366.0f);
  EXPECT_FLOAT_EQ(texParam[3], 0.0f);
}

// Each failed creation must return null, and the allocator's block count shows whether anything
// was left behind.
TEST_F(BloomStarTest, CreationFailsCleanlyWithoutFloatingPointTargets) {
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  for (plat::GfxFormatSupport& f : config.adapters[0].formats) {
    // Takes away the format that the scene reduction uses when the last argument of Create is
    // true.
    if (f.format == plat::D3DFMT_A16B16G16R16F) f.bRenderTarget = false;
  }
  plat::GfxSetHostConfig(config);
  IMemoryAllocator* pAllocator = m_pDevice->GetDeviceAllocator();
  // The baseline for both later counts; the device's own blocks are in it.
  const int32_t nBlocks = pAllocator->CountBlocks();
  EXPECT_EQ(CPostEffectBloomStar::Create(m_pDevice, pAllocator, 1280, 720, true), nullptr);
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
  // Too small for the eighth-size textures.
  EXPECT_EQ(CPostEffectBloomStar::Create(m_pDevice, pAllocator, 7, 720, false), nullptr);
  // A failing texture late in the creation releases everything made before it.
  config.dwCreateResourceFailSkip = 5;
  // The configuration still lacks the floating-point target, so the creation below passes false
  // and fails only through the resource failure asked for here.
  config.dwCreateResourceFailures = 1;
  plat::GfxSetHostConfig(config);
  EXPECT_EQ(CPostEffectBloomStar::Create(m_pDevice, pAllocator, 1280, 720, false), nullptr);
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocks);
}

TEST_F(BloomStarTest, SourceTextureMustMatchFormatAndSize) {
  m_pEffect = CPostEffectBloomStar::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), 1280, 720, false);
  ASSERT_NE(m_pEffect, nullptr);
  // Each refused call has a single thing wrong: the format, then the height, then the missing
  // texture.
  EXPECT_FALSE(m_pEffect->SetSourceTexture(MakeTarget(1280, 720, kDX9FormatA16B16G16R16F)));
  EXPECT_FALSE(m_pEffect->SetSourceTexture(MakeTarget(1280, 360)));
  EXPECT_FALSE(m_pEffect->SetSourceTexture(nullptr));
  // Without a source the capture has nothing to push.
  EXPECT_FALSE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  CDX9Texture* pSource = MakeTarget(1280, 720);
  EXPECT_TRUE(m_pEffect->SetSourceTexture(pSource));
  // One reference is the test's and one the effect's, so the effect keeps its source alive by
  // itself.
  EXPECT_EQ(pSource->GetRefCount(), 2);
  // The other 8-bit layout (the battle's targets) reads alike.
  EXPECT_TRUE(m_pEffect->SetSourceTexture(MakeTarget(1280, 720, kDX9FormatA8R8G8B8)));
}

// Follows a full render through the device log: which surface each quad went to, how often targets
// were cleared, and what state was left behind.
TEST_F(BloomStarTest, RenderRunsEveryPassAndLeavesTheStackBalanced) {
  m_pEffect = CPostEffectBloomStar::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), 1280, 720, false);
  ASSERT_NE(m_pEffect, nullptr);
  CDX9Texture* pSource = MakeTarget(1280, 720);
  ASSERT_TRUE(m_pEffect->SetSourceTexture(pSource));
  CDX9PostEffectBloomStar* p = m_pEffect->GetImpl();
  // BeginCapture pushes the source as target and Render pops it again, so the same entry must be
  // on top afterwards.
  const S_DX9_GD_TARGET_SET* pBefore = Top();
  const S_BLOOM_STAR_PARAM param{1.0f, 0.5f, 0.8f, 0.6f, 1.0f, 1, 1};

  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  Log().Clear();
  ASSERT_TRUE(m_pEffect->Render(param));
  EXPECT_EQ(Top(), pBefore);

  // Each pass draws one quad into its own target: downscale, bright, 5x5, halving,
  // three bloom passes, 4 x 3 star passes, then the final pass on the destination.
  std::vector<const void*> drawTargets;
  const void* pTarget = nullptr;
  for (const plat::GfxLogRecord& r : Log().Records()) {
    // The log lists calls in order, so the last surface set on target 0 is the one the next draw
    // writes to.
    if (r.eCall == GfxCall::SetRenderTarget && r.a[0] == 0) pTarget = r.p[0];
    if (r.eCall == GfxCall::DrawPrimitive) drawTargets.push_back(pTarget);
  }
  // The log records raw device surfaces, so the effect's textures are reduced to the same pointers
  // before comparing.
  const auto S = [](CDX9Texture* t) -> const void* { return t->GetSurface(0)->GetD3DSurface(); };
  // The bloom passes alternate between A and B, so that each reads one texture while it draws into
  // the other.
  std::vector<const void*> expected = {S(p->GetScaledScene()), S(p->GetBright()), S(p->GetBloomSource()),
                                       S(p->GetBloomA()),      S(p->GetBloomB()), S(p->GetBloomA()),
                                       S(p->GetBloomResult())};
  // Each line runs its first two passes through the intermediates and adds its third to the star
  // texture. With the seven passes before and the final one that makes 7 + 12 + 1 = 20 draws.
  for (int line = 0; line < 4; ++line) {
    expected.push_back(S(p->GetStarPass()->GetIntermediate(0)));
    expected.push_back(S(p->GetStarPass()->GetIntermediate(1)));
    expected.push_back(S(p->GetStar()));
  }
  // The final pass goes to the target that was current before the capture began.
  expected.push_back(pBefore->pColor[0]->GetD3DSurface());
  EXPECT_EQ(drawTargets, expected);
  // The star texture is cleared by the first line only: 7 + 4 x 2 + 1 clears.
  EXPECT_EQ(Log().Count(GfxCall::Clear), 16u);
  // Final pass: the scene on 0, star on 1, bloom on 2, scales in c0..c2.
  EXPECT_FLOAT_EQ(PixelConstant(0)[0], 1.0f);
  EXPECT_FLOAT_EQ(PixelConstant(1)[0], 0.8f);
  EXPECT_FLOAT_EQ(PixelConstant(2)[0], 0.6f);
  // Passes into bordered textures draw under a scissor that keeps their border.
  bool bBrightInner = false, bBloomInner = false;
  for (const plat::GfxLogRecord& r : Calls(GfxCall::SetScissorRect)) {
    // Left, top, right and bottom: one texel in from each side of 322 x 182, and below likewise
    // for 162 x 92.
    if (r.i == std::vector<int32_t>{1, 1, 321, 181}) bBrightInner = true;
    if (r.i == std::vector<int32_t>{1, 1, 161, 91}) bBloomInner = true;
  }
  EXPECT_TRUE(bBrightInner);
  EXPECT_TRUE(bBloomInner);
  uint32_t v = 0;
  // The last value written must switch the scissor off, or later drawing would be cut to a pass's
  // rectangle.
  EXPECT_TRUE(LastRenderState(plat::D3DRS_SCISSORTESTENABLE, &v));
  EXPECT_EQ(v, 0u);
  // Everything the passes bound is unbound again.
  for (uint32_t stage = 0; stage < 6; ++stage) {
    // Starts from a value that is not null, so a GetTexture that wrote nothing would fail the
    // check instead of passing it.
    plat::IGfxBaseTexture* pBound = reinterpret_cast<plat::IGfxBaseTexture*>(1);
    D3D()->GetTexture(stage, &pBound);
    EXPECT_EQ(pBound, nullptr) << stage;
  }
}

TEST_F(BloomStarTest, BloomAndStarOffDrawOnlyTheReductionAndTheScene) {
  m_pEffect = CPostEffectBloomStar::Create(m_pDevice, m_pDevice->GetDeviceAllocator(), 1280, 720, false);
  ASSERT_NE(m_pEffect, nullptr);
  ASSERT_TRUE(m_pEffect->SetSourceTexture(MakeTarget(1280, 720)));
  const S_DX9_GD_TARGET_SET* pBefore = Top();
  // The last two values switch bloom and star off. The 0.9 before them is the scene's scale, which
  // the final pass takes in c0.
  const S_BLOOM_STAR_PARAM param{1.0f, 0.5f, 0.8f, 0.6f, 0.9f, 0, 0};
  ASSERT_TRUE(m_pEffect->BeginCapture(CDX9GraphicsDevice::kClearColor, 0, 1.0f, 0));
  Log().Clear();
  ASSERT_TRUE(m_pEffect->Render(param));
  EXPECT_EQ(Top(), pBefore);
  // The 20 draws of a full render less twelve star passes and three bloom passes.
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 5u);
  EXPECT_FLOAT_EQ(PixelConstant(0)[0], 0.9f);

  // Render without its capture: nothing popped, nothing drawn, failure reported.
  Log().Clear();
  // The first Render used up the capture, so this one finds none open and must leave the target
  // stack alone.
  EXPECT_FALSE(m_pEffect->Render(param));
  EXPECT_EQ(Top(), pBefore);
  EXPECT_EQ(Log().Count(GfxCall::DrawPrimitive), 0u);
}

}  // namespace
}  // namespace zeb2
