// The game's own post passes on the recording device: the full-screen quad's
// resources and draw, and the per-view colour filter (its flag bit, the copy into the
// render-target table's entry 2, the display option that keeps it from drawing, and a
// table without that entry).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/save/game_data.h"
#include "effect/post/custom_post_effect_manager.h"
#include "effect/post/post_effect_base.h"
#include "effect/shaders/post_effect_shaders.h"
#include "tests/effect/effect_draw_fixture.h"

namespace effect_draw_test {
namespace {

using Effect::CCustomPostEffectManager;
using Effect::CPostEffectBase;
using Effect::S_EFFECT_QUAD_VERTEX;
using plat::GfxCall;

// Drives the full-screen quad and the colour-filter manager against a device that logs its calls,
// then checks the log and the device state. Each test sets up its object, clears the log just
// before the step under test, and filters the records by call kind. The helpers turn those records
// into register values and surface copies. The display option lives in global game data, so the
// fixture saves it at construction and puts it back on teardown. Entry 2 of the shared target
// table is both the copy's destination and the texture the quad reads.
class PostEffectTest : public EffectDrawTest {
 protected:
  // The option goes back before the base teardown. TearDown runs even after a failed ASSERT, so a
  // changed option cannot leak into the next test.
  void TearDown() override {
    GetGameData()->m_Settings.m_iFloatTargetOff = m_iSavedOption;
    EffectDrawTest::TearDown();
  }
  // The colour-filter shader reads its two registers in the pixel program.
  Effect::CPostEffectColorFilterShader* AddFilterShader() {
    // The register numbers given here, 0 and 1, are the ones PixelRegister is later asked for, so
    // the two must change together.
    return AddShader<Effect::CPostEffectColorFilterShader>(
        Effect::kShaderItemPostColorFilter,
        Library({tools::ShaderFloat4("g_vOrgRatio", 0), tools::ShaderFloat4("g_vDirect", 1)}));
  }
  // The pixel constants of the draws' registers 0 and 1, last value sent.
  std::vector<float> PixelRegister(uint32_t r) const {
    // A record holds the first register in a[0], the register count in a[1], and four floats per
    // register in f. With start 0 and count 2, register 1 matches at k = 1 and takes floats 4 to
    // 7. Later records overwrite earlier ones, and a register that was not sent gives an empty
    // vector.
    std::vector<float> af;
    for (const plat::GfxLogRecord& rec : Log().Filter(GfxCall::SetPixelShaderConstantF)) {
      for (uint32_t k = 0; k < rec.a[1]; ++k) {
        if (rec.a[0] + k == r) af.assign(rec.f.begin() + 4 * k, rec.f.begin() + 4 * k + 4);
      }
    }
    return af;
  }
  std::vector<plat::GfxLogRecord> Copies() const { return Log().Filter(GfxCall::StretchRect); }
  // Reads the table at the time of the call, so entry 2 must not be null then.
  plat::IGfxSurface* Entry2Surface() const { return m_pTargets->apTarget[2]->GetSurface(0)->GetD3DSurface(); }

  // Taken when the fixture object is constructed, which gtest does anew for each test, before the
  // body can change the option.
  int32_t m_iSavedOption = GetGameData()->m_Settings.m_iFloatTargetOff;
};

TEST_F(PostEffectTest, TheQuadCoversTheUnitSquareAndDrawsOneStripWithItsTextures) {
  CPostEffectBase quad;
  const zeb2::S_DX9_GD_TEX_CTX* apTextures[2] = {EffectTexture(3), EffectTexture(4)};
  ASSERT_TRUE(quad.CreateResources(apTextures, 2));
  ASSERT_NE(quad.GetVertexStream(), nullptr);
  // Four vertices of 28 bytes: 16 for the position, 4 for the colour, 8 for the texture
  // coordinates.
  EXPECT_EQ(quad.GetVertexStream()->m_dwSize, 112u);
  // Four indices of 4 bytes each; the count of 4 gives the strip its two triangles.
  EXPECT_EQ(quad.GetIndexStream()->m_dwSize, 16u);
  EXPECT_EQ(quad.GetIndexStream()->m_dwIndexSize, 4u);
  const auto* pVertices = static_cast<const S_EFFECT_QUAD_VERTEX*>(quad.GetVertexStream()->Lock(0, 0, 0));
  ASSERT_NE(pVertices, nullptr);
  // Corners in strip order: 0, 1, 2 form one triangle and 1, 2, 3 the other, which together fill
  // the square. The same table serves positions and texture coordinates because the two are equal.
  const float aCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pVertices[i].afPosition[0], aCorner[i][0]);
    EXPECT_EQ(pVertices[i].afPosition[1], aCorner[i][1]);
    EXPECT_EQ(pVertices[i].afPosition[2], 0.5f);
    EXPECT_EQ(pVertices[i].afPosition[3], 1.0f);
    EXPECT_EQ(pVertices[i].dwColour, 0xFFFFFFFFu);
    EXPECT_EQ(pVertices[i].afUV[0], aCorner[i][0]);
    EXPECT_EQ(pVertices[i].afUV[1], aCorner[i][1]);
  }
  // Direct3D 9 does not allow a draw from a buffer that is still locked, so both streams are
  // unlocked before Draw.
  quad.GetVertexStream()->Unlock();
  const auto* pIndices = static_cast<const uint32_t*>(quad.GetIndexStream()->Lock(0, 0, 0));
  ASSERT_NE(pIndices, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(pIndices, pIndices + 4), (std::vector<uint32_t>{0, 1, 2, 3}));
  quad.GetIndexStream()->Unlock();

  // A null shader draws nothing and says so.
  Log().Clear();
  EXPECT_FALSE(quad.Draw(nullptr));
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);

  zeb2::CShader* pShader = AddShader<Effect::CPostEffectDepressionShader>(10, Library());
  ASSERT_NE(pShader, nullptr);
  // Blending and depth writes are switched on first, so the zeros read after the draw show that
  // Draw itself turned them off.
  m_pDevice->SetAlphaBlendEnable(true);
  m_pDevice->SetZWriteEnable(true);
  Log().Clear();
  EXPECT_TRUE(quad.Draw(pShader));
  const std::vector<plat::GfxLogRecord> draws = Log().Filter(GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 1u) << "one pass";
  EXPECT_EQ(draws[0].hr, plat::D3D_OK);
  EXPECT_EQ(draws[0].a[0], plat::D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draws[0].a[3], 4u) << "vertices: the stream's size over 28";
  EXPECT_EQ(draws[0].a[5], 2u) << "primitives: the index count less two";
  EXPECT_EQ(m_pDevice->GetZFunc(), Effect::kEffectCompareLessEqual);
  EXPECT_EQ(m_pDevice->GetZEnableState(), 0u);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 0u);
  EXPECT_EQ(m_pDevice->GetAlphaTestState(), 0u);
  EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 0u);
  EXPECT_EQ(m_pDevice->GetCullMode(), Effect::kEffectCullNone);
  // The set's textures on stages 0 and 1.
  std::vector<const void*> aBound(2, nullptr);
  // The last binding of a stage wins. A stage that was not bound keeps its null and fails the
  // comparison below.
  for (const plat::GfxLogRecord& rec : Log().Filter(GfxCall::SetTexture))
    if (rec.a[0] < 2) aBound[rec.a[0]] = rec.p[0];
  EXPECT_EQ(aBound[0], EffectTexture(3)->pTexture);
  EXPECT_EQ(aBound[1], EffectTexture(4)->pTexture);

  EXPECT_TRUE(quad.ReleaseResources());
  EXPECT_EQ(quad.GetVertexStream(), nullptr);
  EXPECT_EQ(quad.GetTextureSet(), nullptr);
  // The shader is the one that drew successfully above, so the refusal comes from the released
  // resources and not from a null shader.
  EXPECT_FALSE(quad.Draw(pShader)) << "nothing to draw once released";
}

TEST_F(PostEffectTest, TheColourFilterRunsOnlyForAViewWithBitTwoAndDrawsOverTheCopy) {
  ASSERT_NE(AddFilterShader(), nullptr);
  CCustomPostEffectManager manager;
  manager.SetupColorFilter(m_Resources);
  for (uint32_t v = 0; v < 2; ++v) {
    // Eight floats per view: the first four go to pixel register 0, the last four to register 1.
    const float* pf = manager.GetColorFilter(v);
    EXPECT_EQ(std::vector<float>(pf, pf + 8), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0})) << "view " << v;
  }
  ASSERT_NE(manager.GetQuad(2).GetTextureSet(), nullptr);
  EXPECT_EQ(manager.GetQuad(2).GetTextureSet()->GetCapacity(), 2u);
  EXPECT_EQ(manager.GetQuad(0).GetTextureSet(), nullptr) << "only the colour-filter quad is made";
  EXPECT_EQ(manager.GetColorMask().m_abyMask[0], 255u);

  // Bit 2 clear: neither copied nor drawn; nor for a view beyond 1.
  manager.SetViewFlags(0, ~Effect::kPostViewColorFilter);
  Log().Clear();
  manager.DrawColorFilter(0);
  // View 2 is one past the last view, so the call has to return before it uses the index.
  manager.DrawColorFilter(2);
  EXPECT_EQ(Copies().size(), 0u);
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);

  // View 1 with bit 2: its values reach the shader's two registers.
  manager.SetViewFlags(1, Effect::kPostViewColorFilter);
  const float afFilter[8] = {0.5f, 0.75f, 1.0f, 1.0f, 0.1f, 0.2f, 0.0f, 0.0f};
  // The getter hands out the manager's own storage, so writing through it changes what the next
  // draw sends.
  std::memcpy(manager.GetColorFilter(1), afFilter, sizeof(afFilter));
  Log().Clear();
  manager.DrawColorFilter(1);
  const std::vector<plat::GfxLogRecord> copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].hr, plat::D3D_OK);
  // StretchRect takes the source first and the destination second. The target is copied because a
  // Direct3D 9 texture cannot be reliably sampled while it is also being drawn to.
  EXPECT_EQ(copies[0].p[0], m_pDevice->GetCurrentTargetSet()->pColor[0]->GetD3DSurface()) << "the current target";
  EXPECT_EQ(copies[0].p[1], Entry2Surface());
  EXPECT_EQ(copies[0].a[4], plat::D3DTEXF_POINT);
  ASSERT_EQ(Count(GfxCall::DrawIndexedPrimitive), 1u);
  EXPECT_EQ(PixelRegister(0), (std::vector<float>{0.5f, 0.75f, 1.0f, 1.0f}));
  EXPECT_EQ(PixelRegister(1), (std::vector<float>{0.1f, 0.2f, 0.0f, 0.0f}));
  std::vector<const void*> aStage0;
  for (const plat::GfxLogRecord& rec : Log().Filter(GfxCall::SetTexture))
    if (rec.a[0] == 0) aStage0.push_back(rec.p[0]);
  // Calling back() on an empty vector is undefined, so this has to stop the test.
  ASSERT_FALSE(aStage0.empty());
  EXPECT_EQ(aStage0.back(), m_pTargets->apTarget[2]->GetD3DTexture()) << "the quad reads entry 2";
  manager.ReleaseColorFilter();
}

TEST_F(PostEffectTest, TheDisplayOptionKeepsTheCopyButNotTheDraw) {
  ASSERT_NE(AddFilterShader(), nullptr);
  CCustomPostEffectManager manager;
  manager.SetupColorFilter(m_Resources);
  manager.SetViewFlags(0, Effect::kPostViewColorFilter);
  // Set after the setup, so the quad already exists and it is the draw call itself that has to
  // honour the option.
  GetGameData()->m_Settings.m_iFloatTargetOff = 1;
  Log().Clear();
  manager.DrawColorFilter(0);
  EXPECT_EQ(Copies().size(), 1u);
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);
  manager.ReleaseColorFilter();
}

TEST_F(PostEffectTest, WithoutEntryTwoTheFilterNeitherCopiesNorDraws) {
  ASSERT_NE(AddFilterShader(), nullptr);
  CCustomPostEffectManager manager;
  manager.SetupColorFilter(m_Resources);
  manager.SetViewFlags(0, Effect::kPostViewColorFilter);
  // The entry is emptied just for the one call and put back before the checks, so the release and
  // the fixture's teardown find the table complete.
  zeb2::CDX9Texture* pKept = m_pTargets->apTarget[2];
  m_pTargets->apTarget[2] = nullptr;
  Log().Clear();
  manager.DrawColorFilter(0);
  m_pTargets->apTarget[2] = pKept;
  EXPECT_EQ(Copies().size(), 0u);
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);
  manager.ReleaseColorFilter();
}

}  // namespace
}  // namespace effect_draw_test
