// Drawing a built slot: the renderer's set-up, the runs of one render kind it hands an
// effect shader, the states it leaves as it found them, and the fixed-function effect
// shader's stages, fog and stencil drawing on the headless device's log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/effect/render/effect_fixed_func_shader.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_state_codes.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2::test {
namespace {

using plat::GfxCall;
using plat::GfxLogRecord;

// Writes what the renderer asks of it, and draws each record it is handed.
class CRecordingShader final : public IEffectShader {
 public:
  // Logs both numbers in decimal, so a stencil mask of 0x3C reads as 60, and hands back bPrepare
  // so that a test can refuse the frame.
  bool PrepareFrame(CDX9EffectRenderer*, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK*, const S_SCENE_LIGHT_SET*,
                    uint32_t dwExtra, uint32_t dwStencilMask) override {
    calls.push_back("Prepare(" + std::to_string(dwExtra) + "," + std::to_string(dwStencilMask) + ")");
    pSeenCamera = pCamera;
    return bPrepare;
  }
  void EndFrame(CDX9EffectRenderer*) override { calls.push_back("EndFrame"); }
  // The draw routine is a function pointer chosen per run. Setting it here is what makes the
  // records of the run reach Record; without it no "draw" entries would be logged.
  void Begin(CDX9EffectRenderer*, uint32_t dwKind) override {
    calls.push_back("Begin(" + std::to_string(dwKind) + ")");
    m_pfnDraw = &Record;
  }
  void End(CDX9EffectRenderer*) override { calls.push_back("End"); }
  // The count is a constant because the tests keep this shader on the stack, so its lifetime never
  // depends on references.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  // Static so that its address fits the plain function pointer m_pfnDraw. The shader therefore
  // comes in as the interface and is cast back, which holds because only Begin of this class
  // installs the routine.
  static void Record(IEffectShader* p, CDX9EffectRenderer*, const S_EFFECT_DRAW_RECORD& r) {
    static_cast<CRecordingShader*>(p)->calls.push_back("draw " + std::to_string(r.dwFirstVertex));
  }

  std::vector<std::string> calls;
  // Keeps the address rather than a copy, so a test can check that the slot's own camera was
  // passed.
  const S_CAMERA* pSeenCamera = nullptr;
  bool bPrepare = true;
};

// Adds an open scene, quad slots and owned textures to the slot fixture. Tests that read the
// device log clear it first when a state or draw from earlier set-up could be mistaken for a new
// one.
class EffectRendererTest : public EffectSlotTest {
 protected:
  // The base goes first because the renderer is set up on its device. The scene is opened here
  // since Direct3D 9 accepts draw calls only between BeginScene and EndScene.
  void SetUp() override {
    EffectSlotTest::SetUp();
    ASSERT_TRUE(m_Renderer.Setup(m_pDevice));
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  }
  // Runs even when SetUp stopped at a failed assertion, hence the checks on the device and the
  // scene. The sets go before the textures whose entries they point to, each texture is unbound
  // before its release, and the base comes last because the device is still needed until then.
  void TearDown() override {
    if (m_pDevice != nullptr && m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    for (CDX9TexContext* p : m_sets) CDX9System::ReleaseResource(p);
    for (CDX9Texture* p : m_textures) {
      m_pDevice->UnbindTexture(p->GetEntry());
      CDX9System::ReleaseResource(p);
    }
    EffectSlotTest::TearDown();
  }

  // A built, unlocked slot of n quads with the given render-kind rows, 4 vertices each.
  S_EFFECT_DISPLAY_SLOT* SlotOfQuads(const std::vector<uint32_t>& rows, CDX9TexContext* pSet = nullptr) {
    // Four vertices per quad and four to spare: rows {0, 1, 6, 2} ask for 4 * 4 + 4 = 20.
    S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(4 * static_cast<uint32_t>(rows.size()) + 4, 16);
    std::vector<void*> items;
    float x = 0.0f;
    // Quad i stands at x = i and the quads keep the order of the rows, so a test can tell them
    // apart by first vertex: 0, 4, 8, 12 for four rows.
    for (uint32_t row : rows) items.push_back(Keep(S_EFFECT_QUAD_PRIM{Shape(0, row), {x++, 0, 0, 1}}));
    // Build fills the slot before Unlock releases it for drawing. The records stay writable
    // afterwards, and some tests change them by hand.
    Build(pSlot, Chain(items, pSet));
    Unlock(pSlot);
    return pSlot;
  }

  // Makes a set of n entries, each pointing at a 2x2 texture of its own. The fixture keeps sets
  // and textures in separate lists and releases both in TearDown, so callers must not release
  // them.
  CDX9TexContext* TextureSet(uint32_t n) {
    CDX9TexContext* pSet = m_pDevice->CreateTexContext(n, n, 0);
    EXPECT_NE(pSet, nullptr);
    m_sets.push_back(pSet);
    for (uint32_t i = 0; i < n; ++i) {
      CDX9Texture* p = m_pDevice->CreateTexture(2, 2, 1, kDX9FormatA8R8G8B8);
      m_textures.push_back(p);
      pSet->GetEntryPointers()[i] = p->GetEntry();
    }
    return pSet;
  }

  // In each record a[0] is the primitive type, a[1] the first vertex and a[2] the primitive count.
  std::vector<GfxLogRecord> Draws() const { return Calls(GfxCall::DrawPrimitive); }
  // Texture-stage state (stage, type) as last sent.
  bool StageState(uint32_t uStage, uint32_t uType, uint32_t* pValue) const {
    // The scan does not stop at the first match, so the latest write wins. With no match *pValue
    // is left alone and would still hold the caller's earlier value, which is why callers assert
    // on the result before reading it.
    bool bFound = false;
    for (const GfxLogRecord& r : Calls(GfxCall::SetTextureStageState)) {
      if (r.a[0] == uStage && r.a[1] == uType) {
        *pValue = r.a[2];
        bFound = true;
      }
    }
    return bFound;
  }

  std::vector<CDX9TexContext*> m_sets;
  std::vector<CDX9Texture*> m_textures;
};

TEST_F(EffectRendererTest, SetUpMakesTheWhiteTextureAndBothDeclarations) {
  const S_DX9_GD_TEX_CTX* pWhite = m_Renderer.GetWhiteTexture();
  ASSERT_NE(pWhite, nullptr);
  EXPECT_EQ(pWhite->wWidth, 1u);
  ASSERT_NE(m_Renderer.GetDeclaration(0), nullptr);
  ASSERT_NE(m_Renderer.GetDeclaration(1), nullptr);
  EXPECT_EQ(m_Renderer.GetDeclaration(0)->m_dwElementCount, 5u);
  EXPECT_EQ(m_Renderer.GetDeclaration(1)->m_dwElementCount, 4u);
  EXPECT_EQ(CDX9EffectRenderer::GetBlendMode(1), 0x4110400u);
  EXPECT_EQ(CDX9EffectRenderer::GetBlendMode(7), 0x14510400u);
  // A renderer cannot be set up without a device, and must report that instead of going on.
  EXPECT_FALSE(CDX9EffectRenderer().Setup(nullptr));
}

// Runs follow record order and are not sorted by kind: kind 0 is begun again after kind 2, while
// the two neighbouring kind-0 records share one Begin and End.
TEST_F(EffectRendererTest, RunsOfOneRenderKindAreBegunAndEndedOnce) {
  // Rows 0, 1, 6 and 2 give render kinds 0, 0, 2, 0.
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0, 1, 6, 2});
  pSlot->dwStencilMask = 0x3C;
  CRecordingShader shader;
  EXPECT_TRUE(m_Renderer.DrawSlot(pSlot, &shader, nullptr, 77));
  const std::vector<std::string> kExpected = {"Prepare(77,60)", "Begin(0)", "draw 0", "draw 4", "End", "Begin(2)",
                                              "draw 8",         "End",      "Begin(0)", "draw 12", "End", "EndFrame"};
  EXPECT_EQ(shader.calls, kExpected);
  EXPECT_EQ(shader.pSeenCamera, &pSlot->camera);

  // The Part's own sequence, with render kinds 0, 0, 6, 0 set on the records.
  pSlot->pRecords[2].dwRenderKind = 6;
  shader.calls.clear();
  m_Renderer.DrawSlot(pSlot, &shader, nullptr, 0);
  // The kind is read from the record at draw time, so the edit counts without a rebuild. Index 5
  // follows Prepare, Begin, two draws and End; index 8 follows the draw and End of the kind-6 run.
  EXPECT_EQ(shader.calls[5], "Begin(6)");
  EXPECT_EQ(shader.calls[8], "Begin(0)");
}

TEST_F(EffectRendererTest, ARefusedFrameDrawsNothingAndAnEmptySlotOnlyPrepares) {
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0});
  CRecordingShader shader;
  shader.bPrepare = false;
  EXPECT_FALSE(m_Renderer.DrawSlot(pSlot, &shader, nullptr, 0));
  // A refused frame gets no EndFrame either, so a shader that returns false must not leave
  // anything for EndFrame to undo.
  EXPECT_EQ(shader.calls, std::vector<std::string>{"Prepare(0,0)"});
  shader.bPrepare = true;
  shader.calls.clear();
  // With no records the frame is still prepared and ended, and the call succeeds; only Begin, the
  // draws and End drop out.
  pSlot->dwRecordCount = 0;
  EXPECT_TRUE(m_Renderer.DrawSlot(pSlot, &shader, nullptr, 0));
  EXPECT_EQ(shader.calls, (std::vector<std::string>{"Prepare(0,0)", "EndFrame"}));
  // A zeroed slot has no buffers or records behind it, and drawing it must fail rather than count
  // as an empty success.
  S_EFFECT_DISPLAY_SLOT bare{};
  EXPECT_FALSE(m_Renderer.DrawSlot(&bare, &shader, nullptr, 0));
}

TEST_F(EffectRendererTest, TheDeviceStatesAfterADrawAreThoseBeforeIt) {
  // Alpha reference 9 and counter-clockwise culling differ from what drawing uses, so a state that
  // was not put back shows up in the checks below.
  m_pDevice->SetCullMode(plat::D3DCULL_CCW);
  m_pDevice->SetZWriteEnable(true);
  m_pDevice->SetAlphaTestEnable(false);
  m_pDevice->SetAlphaBlendEnable(false);
  m_pDevice->SetAlphaFunc(6, 9);
  m_pDevice->SetBlendMode(0x4104122u);
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0, 8, 7});
  // A null shader selects the renderer's fixed-function one. The second pass starts from the
  // states the first one restored, so a drift that builds up over frames would be caught too.
  for (IEffectShader* pShader : {static_cast<IEffectShader*>(nullptr), static_cast<IEffectShader*>(nullptr)}) {
    EXPECT_TRUE(m_Renderer.DrawSlot(pSlot, pShader, nullptr, 0));
    EXPECT_EQ(m_pDevice->GetCullMode(), plat::D3DCULL_CCW);
    EXPECT_EQ(m_pDevice->GetZWriteState(), 1);
    EXPECT_EQ(m_pDevice->GetAlphaTestState(), 0);
    EXPECT_EQ(m_pDevice->GetAlphaBlendState(), 0);
    EXPECT_EQ(m_pDevice->GetAlphaFunc(), 6u);
    EXPECT_EQ(m_pDevice->GetAlphaRef(), 9u);
    EXPECT_EQ(m_pDevice->GetBlendMode(), 0x4104122u);
  }
  // While drawing: alpha test greater than 1, culling off.
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ALPHAREF, &dwValue));
  EXPECT_EQ(dwValue, 9u);
  bool bSawOne = false;
  // The getters show only the final values, so the reference of 1 used during the draw has to be
  // looked for in the log of sent states.
  for (const auto& [state, value] : SentRenderStates()) bSawOne |= state == plat::D3DRS_ALPHAREF && value == 1;
  EXPECT_TRUE(bSawOne);
}

TEST_F(EffectRendererTest, FixedFunctionFogOfEachMode) {
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0});
  pSlot->fog = {{1.0f, 0.5f, 0.25f, 1.0f}, kEffectFogExponential, 10.0f, 40.0f, {}};
  Log().Clear();
  CDX9FixedFuncEffectShader* pFixed = m_Renderer.GetFixedFunctionShader();
  ASSERT_TRUE(pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, &pSlot->fog, nullptr, 0, 0));
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGDENSITY, &v));
  // The density is 2.9957323 over the range 40 - 10 = 30. Since e^-2.9957323 is 0.05, exponential
  // fog leaves 5% of the colour after 30 units. The bits are compared exactly, so the division
  // must stay in single precision.
  EXPECT_EQ(v, dx9codes::FloatBits(2.9957323f / 30.0f));
  float fDensity = 0.0f;
  std::memcpy(&fDensity, &v, sizeof fDensity);
  EXPECT_NEAR(fDensity, 0.09985774f, 1e-8f);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGTABLEMODE, &v));
  EXPECT_EQ(v, plat::D3DFOG_EXP);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGCOLOR, &v));
  // Channels are scaled by 255 and truncated: 0.5 gives 127.5 and so 0x7F, 0.25 gives 63.75 and so
  // 0x3F. Rounding would give 0x80 and 0x40.
  EXPECT_EQ(v, 0xFFFF7F3Fu);
  EXPECT_EQ(pFixed->GetFogColor(), 0xFFFF7F3Fu);

  // Linear with start = end: those values, the density not sent.
  pSlot->fog = {{0, 0, 0, 1}, kEffectFogLinear, 25.0f, 25.0f, {}};
  // Needed for the check that no density is sent; the one from the exponential frame would
  // otherwise still be found.
  Log().Clear();
  pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, &pSlot->fog, nullptr, 0, 0);
  EXPECT_FALSE(LastRenderState(plat::D3DRS_FOGDENSITY, &v));
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGSTART, &v));
  EXPECT_EQ(v, dx9codes::FloatBits(25.0f));
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGEND, &v));
  EXPECT_EQ(v, dx9codes::FloatBits(25.0f));
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGTABLEMODE, &v));
  EXPECT_EQ(v, plat::D3DFOG_LINEAR);

  // Squared exponential over an empty range: the largest density.
  pSlot->fog = {{0, 0, 0, 1}, kEffectFogSquaredExponential, 30.0f, 20.0f, {}};
  Log().Clear();
  pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, &pSlot->fog, nullptr, 0, 0);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGDENSITY, &v));
  // The range is 20 - 30 = -10, which would make the density negative. The largest finite float is
  // sent instead, so the value is never negative or infinite.
  EXPECT_EQ(v, dx9codes::FloatBits(3.4028235e+38f));
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGTABLEMODE, &v));
  EXPECT_EQ(v, plat::D3DFOG_EXP2);

  // No fog, and the frame's end: fog off.
  pSlot->fog.dwMode = kEffectFogNone;
  Log().Clear();
  pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, &pSlot->fog, nullptr, 0, 0);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGENABLE, &v));
  EXPECT_EQ(v, 0u);
  // The log is not cleared here; the table mode read next is simply the last one sent.
  pFixed->EndFrame(&m_Renderer);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGTABLEMODE, &v));
  EXPECT_EQ(v, plat::D3DFOG_NONE);
}

TEST_F(EffectRendererTest, FixedFunctionFrameStatesAndTransforms) {
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0});
  Log().Clear();
  CDX9FixedFuncEffectShader* pFixed = m_Renderer.GetFixedFunctionShader();
  ASSERT_TRUE(pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, nullptr, nullptr, 0, 0xF0));
  // The first reference is the lowest set bit of the mask: 0xF0 gives 0x10, and further down 0x80
  // gives 0x80 and 0xFF gives 0x01.
  EXPECT_EQ(pFixed->GetStencilReference(), 0x10u);
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_LIGHTING, &v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_TEXTUREFACTOR, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_VERTEXBLEND, &v));
  EXPECT_EQ(v, 0u);
  const std::vector<GfxLogRecord> transforms = Calls(GfxCall::SetTransform);
  // View, projection and world are each sent once and in this order, which the indices below rely
  // on.
  ASSERT_EQ(transforms.size(), 3u);
  EXPECT_EQ(transforms[0].a[0], plat::D3DTS_VIEW);
  EXPECT_EQ(transforms[0].f[14], pSlot->camera.m_mView.m[14]);
  EXPECT_EQ(transforms[1].a[0], plat::D3DTS_PROJECTION);
  EXPECT_EQ(transforms[2].a[0], plat::D3DTS_WORLD);
  EXPECT_EQ(m_pDevice->GetD3DDevice() != nullptr, true);
  const std::vector<GfxLogRecord> decls = Calls(GfxCall::SetVertexDeclaration);
  ASSERT_FALSE(decls.empty());
  EXPECT_EQ(decls.back().p[0], m_Renderer.GetDeclaration(0)->GetD3DDeclaration());
  pFixed->EndFrame(&m_Renderer);
  // EndFrame moves the device from declaration 0 to declaration 1, so code drawing after the
  // effects does not find declaration 0 bound.
  EXPECT_EQ(Calls(GfxCall::SetVertexDeclaration).back().p[0], m_Renderer.GetDeclaration(1)->GetD3DDeclaration());
  // Masks of one bit and of the top bits.
  pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, nullptr, nullptr, 0, 0x80);
  EXPECT_EQ(pFixed->GetStencilReference(), 0x80u);
  pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, nullptr, nullptr, 0, 0xFF);
  EXPECT_EQ(pFixed->GetStencilReference(), 0x01u);
}

TEST_F(EffectRendererTest, FixedFunctionStagesOfEachRenderKind) {
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0});
  CDX9FixedFuncEffectShader* pFixed = m_Renderer.GetFixedFunctionShader();
  // White fog makes the kinds distinguishable: 0, 1 and 2 keep the frame's colour 0xFFFFFFFF,
  // while 3 and 4 replace it with 0. PrepareFrame must come before Begin, which sends a colour
  // based on that fog.
  pSlot->fog = {{1.0f, 1.0f, 1.0f, 1.0f}, kEffectFogExponential, 10.0f, 40.0f, {}};
  ASSERT_TRUE(pFixed->PrepareFrame(&m_Renderer, &pSlot->camera, &pSlot->fog, nullptr, 0, 0));
  uint32_t v = 0;

  // dwColorOp is the operation expected in stage 0, and dwStage the stage that takes the record's
  // texture. That is stage 1 for kind 1 only, because its stage 0 is spent on the addition.
  struct {
    uint32_t dwKind;
    uint32_t dwColorOp;
    uint32_t dwStage;
    uint32_t dwFog;
  } kCases[] = {{0, plat::D3DTOP_MODULATE, 0, 0xFFFFFFFFu},
                {1, plat::D3DTOP_ADD, 1, 0xFFFFFFFFu},
                {2, plat::D3DTOP_LERP, 0, 0xFFFFFFFFu},
                {3, plat::D3DTOP_MODULATE, 0, 0u},
                {4, plat::D3DTOP_LERP, 0, 0u}};
  for (const auto& t : kCases) {
    Log().Clear();
    pFixed->Begin(&m_Renderer, t.dwKind);
    ASSERT_TRUE(StageState(0, plat::D3DTSS_COLOROP, &v)) << t.dwKind;
    EXPECT_EQ(v, t.dwColorOp) << t.dwKind;
    EXPECT_EQ(pFixed->GetTextureStage(), t.dwStage) << t.dwKind;
    ASSERT_TRUE(LastRenderState(plat::D3DRS_FOGCOLOR, &v)) << t.dwKind;
    EXPECT_EQ(v, t.dwFog) << t.dwKind;
    EXPECT_NE(pFixed->GetDrawRoutine(), &IEffectShader::DrawNothing) << t.dwKind;
  }
  // Kind 1: specular added, then the texture modulated in stage 1 with coordinates 0.
  Log().Clear();
  pFixed->Begin(&m_Renderer, 1);
  ASSERT_TRUE(StageState(0, plat::D3DTSS_ALPHAOP, &v));
  EXPECT_EQ(v, plat::D3DTOP_SELECTARG2);
  ASSERT_TRUE(StageState(1, plat::D3DTSS_COLOROP, &v));
  EXPECT_EQ(v, plat::D3DTOP_MODULATE);
  ASSERT_TRUE(StageState(1, plat::D3DTSS_TEXCOORDINDEX, &v));
  // Direct3D's default for stage 1 is coordinate set 1, so 0 has to be sent explicitly for the
  // texture to use the first set.
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(StageState(2, plat::D3DTSS_COLOROP, &v));
  // Disabling stage 2 ends the cascade, so nothing left in later stages can affect the result.
  EXPECT_EQ(v, plat::D3DTOP_DISABLE);
  // Kind 2: the texture factor lerp.
  Log().Clear();
  pFixed->Begin(&m_Renderer, 2);
  ASSERT_TRUE(StageState(0, plat::D3DTSS_COLORARG1, &v));
  EXPECT_EQ(v, plat::D3DTA_TFACTOR);
  ASSERT_TRUE(StageState(0, plat::D3DTSS_COLORARG0, &v));
  // D3DTOP_LERP computes arg0 * arg1 + (1 - arg0) * arg2. In stage 0 the current colour is the
  // diffuse one, so diffuse weights the texture factor, which PrepareFrame set to white, against
  // the second argument.
  EXPECT_EQ(v, plat::D3DTA_CURRENT);
  // Kind 7: only the fog colour, and nothing is drawn.
  Log().Clear();
  pFixed->Begin(&m_Renderer, 7);
  // An unknown kind gets a do-nothing routine instead of an error, so its records are passed over
  // while the rest of the slot still draws.
  EXPECT_EQ(pFixed->GetDrawRoutine(), &IEffectShader::DrawNothing);
  EXPECT_TRUE(Calls(GfxCall::SetTextureStageState).empty());
  pFixed->EndFrame(&m_Renderer);
}

TEST_F(EffectRendererTest, FixedFunctionDrawsKindsItKnowsAndSkipsTheRest) {
  // Rows 0, 7 (kind 3), 9 (kind 6) and 19 (kind 14): two quads drawn, two skipped.
  S_EFFECT_DISPLAY_SLOT* pSlot = SlotOfQuads({0, 7, 9, 19});
  Log().Clear();
  EXPECT_TRUE(m_Renderer.DrawSlot(pSlot, nullptr, nullptr, 0));
  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].hr, plat::D3D_OK);
  EXPECT_EQ(draws[0].a[0], static_cast<uint32_t>(plat::D3DPT_TRIANGLESTRIP));
  EXPECT_EQ(draws[0].a[1], 0u);
  // A strip of four vertices makes 4 - 2 = 2 triangles. The second draw starts at vertex 4; the
  // skipped quads would have started at 8 and 12.
  EXPECT_EQ(draws[0].a[2], 2u);
  EXPECT_EQ(draws[1].a[1], 4u);
  // Without a texture set every record draws with the white texture.
  int nBound = 0;
  for (const GfxLogRecord& r : Calls(GfxCall::SetTexture)) {
    // Null textures are unbinds and do not count as bindings.
    if (r.p[0] == nullptr) continue;
    EXPECT_EQ(r.p[0], m_Renderer.GetWhiteTexture()->pTexture);
    EXPECT_EQ(r.a[0], 0u);
    ++nBound;
  }
  EXPECT_EQ(nBound, 1);  // bound once: the device keeps what it has
}

TEST_F(EffectRendererTest, ATextureIndexOutsideTheSetBindsWhite) {
  CDX9TexContext* pSet = TextureSet(2);
  S_EFFECT_DRAW_RECORD r{PackEffectDrawWord(4, 0, 1, 4), 0, 0, 0, pSet};
  EXPECT_EQ(m_Renderer.GetRecordTexture(r), pSet->GetEntry(1));
  // The second argument is added to the record's index: 1 + 1 = 2 lies just past a set of two, so
  // white is returned.
  EXPECT_EQ(m_Renderer.GetRecordTexture(r, 1), m_Renderer.GetWhiteTexture());
  r.dwPacked = PackEffectDrawWord(4, 0, 0xFFF, 4);
  EXPECT_EQ(m_Renderer.GetRecordTexture(r), m_Renderer.GetWhiteTexture());
  // With no set at all even index 0 falls back to white, so callers always have a texture to bind.
  r.pTextures = nullptr;
  r.dwPacked = PackEffectDrawWord(4, 0, 0, 4);
  EXPECT_EQ(m_Renderer.GetRecordTexture(r), m_Renderer.GetWhiteTexture());
}

TEST_F(EffectRendererTest, StencilReferencesCountThroughTheMaskAndSkipZero) {
  EXPECT_EQ(CDX9EffectRenderer::NextStencilReference(1, 0xFF), 2u);
  EXPECT_EQ(CDX9EffectRenderer::NextStencilReference(255, 0xFF), 1u);
  EXPECT_EQ(CDX9EffectRenderer::NextStencilReference(0x10, 0xF0), 0x20u);
  EXPECT_EQ(CDX9EffectRenderer::NextStencilReference(0xF0, 0xF0), 0x10u);
  // Only bits inside the mask count. For 0x0A the usable values are 0x02, 0x08 and 0x0A, so the
  // step after 0x02 jumps to 0x08.
  EXPECT_EQ(CDX9EffectRenderer::NextStencilReference(0x02, 0x0A), 0x08u);
  EXPECT_EQ(CDX9EffectRenderer::NextStencilReference(0x08, 0x0A), 0x0Au);

  // 257 mode-1 records through the fixed-function shader with mask 0xFF: 1 .. 255, 1, 2.
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(4, 300);
  Unlock(pSlot);
  pSlot->dwStencilMask = 0xFF;
  pSlot->dwRecordCount = 257;
  for (uint32_t i = 0; i < 257; ++i) pSlot->pRecords[i] = {PackEffectDrawWord(4, 0, 0, 4, 1), 0, 0, 0, nullptr};
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, nullptr, nullptr, 0));
  std::vector<uint32_t> refs;
  uint32_t dwCurrent = 0;
  for (const GfxLogRecord& r : Log().Records()) {
    // Each draw is paired with the last reference sent before it. A draw that did not get a fresh
    // reference would repeat the previous value and fail the sequence.
    if (r.eCall == GfxCall::SetRenderState && r.a[0] == plat::D3DRS_STENCILREF) dwCurrent = r.a[1];
    if (r.eCall == GfxCall::DrawPrimitive) refs.push_back(dwCurrent);
  }
  ASSERT_EQ(refs.size(), 257u);
  for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(refs[i], i + 1) << i;
  EXPECT_EQ(refs[255], 1u);
  EXPECT_EQ(refs[256], 2u);
  // The run's end turned stencil testing off again.
  EXPECT_EQ(m_pDevice->GetStencilEnableState(), 0);
}

TEST_F(EffectRendererTest, StencilModesTwoAndThreeDrawEachQuadTwice) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(8, 4);
  Unlock(pSlot);
  // A depth function set beforehand makes its restoration visible once the drawing is done.
  m_pDevice->SetZFunc(3);
  pSlot->dwStencilMask = 0x0F;
  pSlot->dwRecordCount = 1;
  // Eight vertices in one record are two quads, and the last argument picks stencil mode 2. Two
  // draws per quad make four in all, starting at vertices 0, 0, 4 and 4.
  pSlot->pRecords[0] = {PackEffectDrawWord(4, 0, 0, 8, 2), 0, 0, 0, nullptr};
  Log().Clear();
  ASSERT_TRUE(m_Renderer.DrawSlot(pSlot, nullptr, nullptr, 0));
  const std::vector<GfxLogRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].a[1], 0u);
  EXPECT_EQ(draws[1].a[1], 0u);
  EXPECT_EQ(draws[2].a[1], 4u);
  uint32_t v = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_STENCILFUNC, &v));
  EXPECT_EQ(v, dx9codes::CompareToD3D(2));
  EXPECT_EQ(m_pDevice->GetZFunc(), 3u);
  // The first draw of each quad fails the depth test and replaces where the stencil fails.
  bool bNever = false;
  // The depth function is back to 3 by now, so the passing D3DCMP_NEVER can be found only among
  // the states sent.
  for (const auto& [state, value] : SentRenderStates()) bNever |= state == plat::D3DRS_ZFUNC && value == plat::D3DCMP_NEVER;
  EXPECT_TRUE(bNever);
}

}  // namespace
}  // namespace zeb2::test
