/*
 * Checks how CEffectRenderTarget is made, copies depth and is composed over the frame, using the
 * device's log and pixel readback. A successful CopyDepth makes the small colour and depth
 * surfaces the device's current target set; Compose, or Release while a copy is pending, puts the
 * earlier set back. The tests therefore take the pointer from GetCurrentTargetSet before the call
 * and compare it afterwards. The log is cleared just before the call under test, so that its
 * counts cover that call alone.
 */
#include "effect/weather/effect_render_target.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/dx9_device_resources.h"
#include "tests/effect/effect_hub_fixture.h"
#include "effect/weather/weather_display_list.h"
#include "tools/effect/copy_depth_program.h"

namespace {

using Effect::CEffectRenderTarget;

class EffectRenderTargetTest : public effect_test::EffectHubTest {
 protected:
  // The target goes before the base teardown, while m_pDevice is still in use. Tests that release
  // it themselves bring a second Release here, so that call has to be harmless.
  void TearDown() override {
    m_Target.Release();
    EffectHubTest::TearDown();
  }

  // Builds the program in memory, so no archive file is needed. The getters are checked as well
  // because Create also succeeds when only the program could be made.
  void CreateTarget() {
    const std::vector<uint8_t> code = tools::BuildCopyDepthProgram();
    ASSERT_TRUE(m_Target.Create(code.data(), code.size()));
    ASSERT_NE(m_Target.GetColorTarget(), nullptr);
    ASSERT_NE(m_Target.GetDepthSurface(), nullptr);
  }
  // Works on a copy of the host configuration and writes it back whole, for every adapter that
  // lists the format. The change outlasts the call, so a test that turns support off has to turn
  // it on again.
  static void SetRenderTargetSupport(plat::D3DFORMAT format, bool bOn) {
    plat::GfxHostConfig config = plat::GfxGetHostConfig();
    for (plat::GfxAdapterConfig& adapter : config.adapters)
      for (plat::GfxFormatSupport& support : adapter.formats)
        if (support.format == format) support.bRenderTarget = bOn;
    plat::GfxSetHostConfig(config);
  }
  // Valid only between CreateTarget and Release, as the colour target is dereferenced unchecked.
  plat::IGfxSurface* SmallColour() const { return m_Target.GetColorTarget()->GetSurface(0)->GetD3DSurface(); }
  // Follows the current target set: while a depth copy is pending this is the small surface, so
  // the frame must be read before CopyDepth or after Compose.
  plat::IGfxSurface* FrameColour() const { return m_pDevice->GetCurrentTargetSet()->pColor[0]->GetD3DSurface(); }
  // A failed read is reported as a test failure and yields 0, so an expected 0 cannot hide it.
  uint32_t Pixel(plat::IGfxSurface* pSurface, uint32_t x, uint32_t y) const {
    uint32_t dwArgb = 0;
    EXPECT_TRUE(plat::GfxReadPixel(pSurface, x, y, &dwArgb));
    return dwArgb;
  }

  // Sums the four draw calls, so the tests do not depend on which of them a sprite uses.
  size_t Draws() const {
    return Log().Count(plat::GfxCall::DrawPrimitive) + Log().Count(plat::GfxCall::DrawIndexedPrimitive) +
           Log().Count(plat::GfxCall::DrawPrimitiveUP) + Log().Count(plat::GfxCall::DrawIndexedPrimitiveUP);
  }

  CEffectRenderTarget m_Target;
};

TEST_F(EffectRenderTargetTest, LoadReadsTheProgramFileAndMakesTheQuarterTarget) {
  // The program must be in the file set before WriteFiles, since Load takes it from the written
  // archive.
  File(Effect::kCopyDepthProgramFileId) = tools::BuildCopyDepthProgram();
  WriteFiles();
  ASSERT_TRUE(m_Target.Load(false));
  ASSERT_NE(m_Target.GetCopyProgram(), nullptr);
  const zeb2::CDX9Surface* pColour = m_Target.GetColorTarget()->GetSurface(0);
  EXPECT_EQ(pColour->GetWidth(), 320u);
  EXPECT_EQ(pColour->GetHeight(), 180u);
  EXPECT_EQ(pColour->GetFormatCode(), 1u);
  EXPECT_EQ(m_Target.GetDepthSurface()->GetFormatCode(), 5u);
  EXPECT_EQ(m_Target.GetDepthSurface()->GetWidth(), 320u);
  EXPECT_FALSE(m_Target.GetDepthSurface()->IsLinked()) << "not one of the device's own surfaces";
  EXPECT_TRUE(m_Target.Release());
  EXPECT_EQ(m_Target.GetCopyProgram(), nullptr);
  EXPECT_EQ(m_Target.GetColorTarget(), nullptr);
  EXPECT_EQ(m_Target.GetDepthSurface(), nullptr);
}

TEST_F(EffectRenderTargetTest, AMissingOrDamagedProgramFailsTheLoad) {
  WriteFiles();
  EXPECT_FALSE(m_Target.Load(false)) << "no file";
  // The archive from the first half is closed before the files are written again with the cut
  // program.
  GetLinkDataArchive()->Close();
  std::vector<uint8_t> code = tools::BuildCopyDepthProgram();
  code.resize(code.size() / 2);
  File(Effect::kCopyDepthProgramFileId) = code;
  WriteFiles();
  // Counted after the files are written and right before Load, so a failed load must free whatever
  // device objects it made on the way.
  const uint32_t dwLive = plat::GfxLiveObjectCount();
  EXPECT_FALSE(m_Target.Load(false)) << "a cut program";
  EXPECT_EQ(m_Target.GetColorTarget(), nullptr);
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwLive);
}

TEST_F(EffectRenderTargetTest, WithoutSuchRenderTargetsTheTargetIsRefusedAndTheStackKept) {
  SetRenderTargetSupport(plat::D3DFMT_A8R8G8B8, false);
  const std::vector<uint8_t> code = tools::BuildCopyDepthProgram();
  ASSERT_TRUE(m_Target.Create(code.data(), code.size())) << "only the program is required";
  // Support is back before the checks, yet the colour target stays null: the choice was made in
  // Create and is not tried again by CopyDepth.
  SetRenderTargetSupport(plat::D3DFMT_A8R8G8B8, true);
  EXPECT_EQ(m_Target.GetColorTarget(), nullptr);
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  EXPECT_FALSE(m_Target.CopyDepth(nullptr));
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  m_Target.Compose();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "no composition without a depth copy";
}

TEST_F(EffectRenderTargetTest, ARefusedClearLeavesTheStackAsItWas) {
  CreateTarget();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  ASSERT_TRUE(m_pDevice->Begin2D());
  EXPECT_FALSE(m_Target.CopyDepth(nullptr)) << "no clear in 2D mode";
  m_pDevice->End2D();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  m_pDevice->EndScene();
  // Read anew after EndScene, so the check covers CopyDepth alone and not what ending the scene
  // does to the set.
  pBefore = m_pDevice->GetCurrentTargetSet();
  EXPECT_FALSE(m_Target.CopyDepth(nullptr)) << "no clear outside a scene";
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  // Opens a scene again, so that teardown finds one open as it was when the test began.
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
}

TEST_F(EffectRenderTargetTest, CopyDepthWithoutASourceClearsTheTargetAndMakesItCurrent) {
  CreateTarget();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  // Known values for both states, to be found again once the copy has been composed.
  m_pDevice->SetZFunc(3);
  m_pDevice->SetAlphaBlendEnable(true);
  Log().Clear();
  ASSERT_TRUE(m_Target.CopyDepth(nullptr));
  const zeb2::S_DX9_GD_TARGET_SET* pSet = m_pDevice->GetCurrentTargetSet();
  ASSERT_NE(pSet, pBefore);
  EXPECT_EQ(pSet->pColor[0], m_Target.GetColorTarget()->GetSurface(0));
  EXPECT_EQ(pSet->pDepth, m_Target.GetDepthSurface());
  // The first and last pixels of the 320 by 180 surface, so a clear limited to a smaller area
  // would show.
  EXPECT_EQ(Pixel(SmallColour(), 0, 0), 0u);
  EXPECT_EQ(Pixel(SmallColour(), 319, 179), 0u);
  float fDepth = 0.0f;
  // Depth starts at 0 and stencil at 7, both unlike the expected 1 and 0, so values left unwritten
  // cannot pass.
  uint32_t dwStencil = 7;
  ASSERT_TRUE(plat::GfxReadDepthStencil(m_Target.GetDepthSurface()->GetD3DSurface(), 160, 90, &fDepth, &dwStencil));
  EXPECT_EQ(fDepth, 1.0f);
  EXPECT_EQ(dwStencil, 0u);
  EXPECT_EQ(Draws(), 0u);
  // Only one copy may be pending. A second one fails, and the single Compose below is still enough
  // to bring the earlier set back.
  EXPECT_FALSE(m_Target.CopyDepth(nullptr)) << "the first copy still waits for its composition";
  m_Target.Compose();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  EXPECT_EQ(m_pDevice->GetZFunc(), 3u);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 1u);
}

TEST_F(EffectRenderTargetTest, CopyDepthDrawsTheSourceThroughTheProgramAndRestoresTheStates) {
  CreateTarget();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  zeb2::CDX9Texture* pSource = m_pDevice->CreateTexture(64, 64, 1, 1);
  ASSERT_NE(pSource, nullptr);
  m_pDevice->SetZFunc(3);
  m_pDevice->SetAlphaBlendEnable(true);
  Log().Clear();
  ASSERT_TRUE(m_Target.CopyDepth(pSource->GetEntry()));
  EXPECT_EQ(Draws(), 1u);
  bool bProgram = false;
  // One non-null pixel shader is enough; null records only unbind a shader and are passed over.
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetPixelShader)) bProgram = bProgram || r.p[0] != nullptr;
  EXPECT_TRUE(bProgram) << "the sprite draws with the copy program";
  // Checked before Compose, unlike in the test without a source, so CopyDepth has to restore these
  // states itself after its draw.
  EXPECT_EQ(m_pDevice->GetZFunc(), 3u);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 1u);
  m_Target.Compose();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore);
  zeb2::CDX9System::ReleaseResource(pSource);
}

TEST_F(EffectRenderTargetTest, ComposeAddsABlackTargetWithoutChangingTheFrame) {
  CreateTarget();
  ASSERT_TRUE(m_pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor, 0xFF4080C0u, 1.0f, 0));
  // Taken before CopyDepth, while FrameColour still means the frame. Adding black leaves each
  // channel as it is, for example 0x40 + 0 = 0x40.
  const uint32_t dwFrame = Pixel(FrameColour(), 100, 100);
  const uint32_t dwBlend = m_pDevice->GetBlendMode();
  ASSERT_TRUE(m_Target.CopyDepth(nullptr));
  Log().Clear();
  m_Target.Compose();
  EXPECT_EQ(Pixel(FrameColour(), 100, 100), dwFrame);
  uint32_t dwSrc = 0, dwDest = 0;
  // Keeps the last source factor but the first destination factor, so a later restore does not
  // replace the latter. Direct3D blend factors start at 1, which lets 0 mean that none was seen
  // yet.
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetRenderState)) {
    if (r.a[0] == plat::D3DRS_SRCBLEND) dwSrc = r.a[1];
    if (r.a[0] == plat::D3DRS_DESTBLEND && dwDest == 0) dwDest = r.a[1];
  }
  EXPECT_EQ(dwSrc == plat::D3DBLEND_ONE || dwDest == plat::D3DBLEND_ONE, true) << "one, one: additive";
  EXPECT_EQ(Draws(), 1u);
  EXPECT_EQ(m_pDevice->GetBlendMode(), dwBlend);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 1u);
}

TEST_F(EffectRenderTargetTest, ReleasingAPendingCopyTakesItsTargetsOffTheStack) {
  CreateTarget();
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  ASSERT_TRUE(m_Target.CopyDepth(nullptr));
  m_Target.Release();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "the stack holds no released surface";
  // Compose draws and works with the blend mode, so a mode left alone together with no draws shows
  // that it returned early once Release had dropped the pending copy.
  m_pDevice->SetBlendMode(Effect::kWeatherBlendAdd);
  Log().Clear();
  m_Target.Compose();
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "nothing more to pop";
  EXPECT_EQ(Draws(), 0u);
  EXPECT_EQ(m_pDevice->GetBlendMode(), Effect::kWeatherBlendAdd);
}

}  // namespace
