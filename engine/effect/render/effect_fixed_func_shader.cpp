/*
 * Draws effect records through Direct3D 9's fixed-function pipeline, setting texture stages and
 * fog where other effect shaders would use programs. PrepareFrame sets what holds for the whole
 * frame, Begin sets up the stages for one render kind and picks the draw routine, and that routine
 * then binds texture and blend mode per record. The texture stage chosen by Begin, the fog colour
 * and the running stencil reference are carried between these calls in members, so PrepareFrame
 * must come before Begin, and Begin before a draw.
 */
#include "engine/effect/render/effect_fixed_func_shader.h"

#include <cfloat>

#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/render/effect_vertex_format.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/dx9_state_codes.h"
#include "engine/system/math_values.h"

namespace zeb2 {

namespace {

// |ln 0.05|: the fog density that leaves 5 % of a colour at the end distance.
constexpr float kFogDensityScale = 2.9957323f;

// Both programs off, the 2D batch flushed first.
void UnbindPrograms(CDX9GraphicsDevice& d) {
  // Primitives still queued must go out while the programs they were queued under are bound.
  if (d.HasBatchPrimitives()) d.FlushPrimitives();
  d.SetPixelShader(nullptr);
  d.SetVertexShader(nullptr);
}

void StageOps(plat::IGfxDevice* p, uint32_t uStage, uint32_t uColorOp, uint32_t uColorArg1, uint32_t uColorArg2,
              uint32_t uAlphaOp, uint32_t uAlphaArg1, uint32_t uAlphaArg2) {
  p->SetTextureStageState(uStage, plat::D3DTSS_COLOROP, uColorOp);
  p->SetTextureStageState(uStage, plat::D3DTSS_COLORARG1, uColorArg1);
  p->SetTextureStageState(uStage, plat::D3DTSS_COLORARG2, uColorArg2);
  p->SetTextureStageState(uStage, plat::D3DTSS_ALPHAOP, uAlphaOp);
  p->SetTextureStageState(uStage, plat::D3DTSS_ALPHAARG1, uAlphaArg1);
  p->SetTextureStageState(uStage, plat::D3DTSS_ALPHAARG2, uAlphaArg2);
}

void DisableStage(plat::IGfxDevice* p, uint32_t uStage) {
  p->SetTextureStageState(uStage, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE);
  p->SetTextureStageState(uStage, plat::D3DTSS_ALPHAOP, plat::D3DTOP_DISABLE);
}

// Relies on S_MATRIX44 having the same layout as D3DMATRIX, sixteen consecutive floats.
const plat::D3DMATRIX* AsD3D(const S_MATRIX44& m) { return reinterpret_cast<const plat::D3DMATRIX*>(&m); }

}  // namespace

bool CDX9FixedFuncEffectShader::PrepareFrame(CDX9EffectRenderer* pRenderer, const S_CAMERA* pCamera,
                                             const S_EFFECT_FOG_BLOCK* pFog, const S_SCENE_LIGHT_SET*, uint32_t,
                                             uint32_t dwStencilMask) {
  CDX9GraphicsDevice* pDevice = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
  // On false the renderer skips the records and EndFrame too, so nothing may have been changed by
  // this point.
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) return false;
  CDX9GraphicsDevice& d = *pDevice;
  plat::IGfxDevice* p = d.GetD3DDevice();
  UnbindPrograms(d);

  m_dwStencilMask = dwStencilMask;
  // For a mask of adjacent bits this leaves its lowest one: 0xF0 gives (0x1E0 ^ 0xF0) & 0xF0 =
  // 0x10. A zero mask gives 0.
  m_dwStencilReference = (dwStencilMask * 2u ^ dwStencilMask) & dwStencilMask;

  p->SetRenderState(plat::D3DRS_LIGHTING, 0);
  p->SetRenderState(plat::D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
  // The fixed-function declaration passes the vertex's w as a blend weight, so vertex blending has
  // to be off or w would take part in the transform.
  p->SetRenderState(plat::D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
  p->SetRenderState(plat::D3DRS_VERTEXBLEND, 0);

  if (pCamera != nullptr) {
    p->SetTransform(plat::D3DTS_VIEW, AsD3D(pCamera->m_mView));
    p->SetTransform(plat::D3DTS_PROJECTION, AsD3D(pCamera->m_mProjection));
  }
  // With an identity world matrix, vertex positions are taken as world space already.
  p->SetTransform(plat::D3DTS_WORLD, AsD3D(kIdentity));

  uint32_t dwTableMode = plat::D3DFOG_NONE;
  // Begin writes this colour to the device for later kinds, so a frame without fog must not keep
  // the last one.
  m_dwFogColor = 0;
  if (pFog != nullptr && pFog->dwMode != kEffectFogNone) {
    PackColourBGRA(&m_dwFogColor, pFog->afColor[0] * 255.0f, pFog->afColor[1] * 255.0f, pFog->afColor[2] * 255.0f,
                   pFog->afColor[3] * 255.0f);
    p->SetRenderState(plat::D3DRS_FOGCOLOR, m_dwFogColor);
    const float fRange = pFog->fEnd - pFog->fStart;
    // An empty or reversed range takes the largest float instead of dividing by zero or going
    // negative. Start 0 and end 100 give 0.02996, and exp(-0.02996 x 100) is 0.05 in the
    // exponential mode.
    const float fDensity = pFog->fEnd > pFog->fStart ? kFogDensityScale / fRange : FLT_MAX;
    switch (pFog->dwMode) {
      case kEffectFogLinear:
        dwTableMode = plat::D3DFOG_LINEAR;
        // Render states take 32-bit integers, so floats are handed over as their bit patterns, not
        // converted.
        p->SetRenderState(plat::D3DRS_FOGSTART, dx9codes::FloatBits(pFog->fStart));
        p->SetRenderState(plat::D3DRS_FOGEND, dx9codes::FloatBits(pFog->fEnd));
        break;
      case kEffectFogExponential:
        dwTableMode = plat::D3DFOG_EXP;
        p->SetRenderState(plat::D3DRS_FOGDENSITY, dx9codes::FloatBits(fDensity));
        break;
      case kEffectFogSquaredExponential:
        dwTableMode = plat::D3DFOG_EXP2;
        p->SetRenderState(plat::D3DRS_FOGDENSITY, dx9codes::FloatBits(fDensity));
        break;
      // A mode outside the three leaves the table mode at none, which turns fog off below.
      default:
        break;
    }
  }

  d.SetVertexDeclaration(pRenderer->GetDeclaration(CDX9EffectRenderer::kFixedFunctionDeclaration));
  UnbindPrograms(d);
  p->SetRenderState(plat::D3DRS_FOGENABLE, dwTableMode != plat::D3DFOG_NONE ? 1u : 0u);
  p->SetRenderState(plat::D3DRS_FOGTABLEMODE, dwTableMode);
  m_dwTextureStage = 0;
  return true;
}

void CDX9FixedFuncEffectShader::EndFrame(CDX9EffectRenderer* pRenderer) {
  CDX9GraphicsDevice* pDevice = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) return;
  pDevice->SetVertexDeclaration(pRenderer->GetDeclaration(CDX9EffectRenderer::kProgrammableDeclaration));
  pDevice->GetD3DDevice()->SetRenderState(plat::D3DRS_FOGENABLE, 0);
  pDevice->GetD3DDevice()->SetRenderState(plat::D3DRS_FOGTABLEMODE, plat::D3DFOG_NONE);
}

void CDX9FixedFuncEffectShader::Begin(CDX9EffectRenderer* pRenderer, uint32_t dwRenderKind) {
  CDX9GraphicsDevice* pDevice = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) {
    // Later draws for this kind then reach a routine that does nothing, so the plain and stencil
    // routines can use the device without checking it.
    m_pfnDraw = &DrawNothing;
    return;
  }
  plat::IGfxDevice* p = pDevice->GetD3DDevice();
  // Fog towards black fades distant colour out instead of tinting it with the frame's fog colour.
  const bool bBlackFog = dwRenderKind == 3 || dwRenderKind == 4;
  p->SetRenderState(plat::D3DRS_FOGCOLOR, bBlackFog ? 0u : m_dwFogColor);
  if (dwRenderKind > kLastRenderKind) {
    m_pfnDraw = &DrawNothing;
    return;
  }
  m_pfnDraw = m_dwStencilMask != 0 ? &DrawStencil : &DrawPlain;

  using namespace plat;
  // Kind 1 needs two stages: stage 0 adds the second vertex colour to the first and keeps the
  // first one's alpha, then stage 1 multiplies the sum by the texture. The texture therefore moves
  // to stage 1.
  if (dwRenderKind == 1) {
    pDevice->SetTexture(0, nullptr, false);
    pDevice->SetTexture(2, nullptr, false);
    StageOps(p, 0, D3DTOP_ADD, D3DTA_SPECULAR, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_SPECULAR, D3DTA_CURRENT);
    StageOps(p, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    // The vertex has a single set of texture coordinates, so stage 1 must be pointed at set 0.
    p->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    DisableStage(p, 2);
    m_dwTextureStage = 1;
    return;
  }
  pDevice->SetTexture(1, nullptr, false);
  if (dwRenderKind == 2 || dwRenderKind == 4) {
    // LERP computes ARG0 x ARG1 + (1 - ARG0) x ARG2, and the texture factor is the white set in
    // PrepareFrame. Vertex colour 0 therefore shows the plain texture and 1 shows white; vertex
    // 0.25 over texture 0.5 gives 0.25 + 0.75 x 0.5 = 0.625.
    p->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_LERP);
    p->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_CURRENT);
    p->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    p->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    p->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    p->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    p->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  } else {
    StageOps(p, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  }
  // Stage 1 may still be running from an earlier kind 1.
  DisableStage(p, 1);
  m_dwTextureStage = 0;
}

void CDX9FixedFuncEffectShader::End(CDX9EffectRenderer* pRenderer) {
  // Records with stencil mode 0 don't switch the test on, so a masked frame may have nothing to
  // turn off here.
  if (m_dwStencilMask != 0 && pRenderer != nullptr && pRenderer->GetDevice() != nullptr &&
      pRenderer->GetDevice()->GetStencilEnableState() != 0) {
    pRenderer->EndStencil();
  }
}

void CDX9FixedFuncEffectShader::DrawPlain(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                          const S_EFFECT_DRAW_RECORD& record) {
  // The cast holds because Begin installs this routine on its own object.
  auto* pSelf = static_cast<CDX9FixedFuncEffectShader*>(pShader);
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  pDevice->SetTexture(pSelf->m_dwTextureStage, pRenderer->GetRecordTexture(record), true);
  pDevice->SetBlendMode(CDX9EffectRenderer::GetBlendMode(record.GetBlend()));
  pRenderer->DrawRecord(record);
}

void CDX9FixedFuncEffectShader::DrawStencil(IEffectShader* pShader, CDX9EffectRenderer* pRenderer,
                                            const S_EFFECT_DRAW_RECORD& record) {
  auto* pSelf = static_cast<CDX9FixedFuncEffectShader*>(pShader);
  CDX9GraphicsDevice* pDevice = pRenderer->GetDevice();
  pDevice->SetTexture(pSelf->m_dwTextureStage, pRenderer->GetRecordTexture(record), true);
  pDevice->SetBlendMode(CDX9EffectRenderer::GetBlendMode(record.GetBlend()));
  // The returned reference is kept for the next record, and it runs on across Begin and End until
  // PrepareFrame resets it.
  pSelf->m_dwStencilReference = pRenderer->DrawStencilRecord(record, pSelf->m_dwStencilReference, pSelf->m_dwStencilMask);
}

}  // namespace zeb2
