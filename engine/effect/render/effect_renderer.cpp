/*
 * Draws a display list's finished slot: saves device state, sets up alpha-blended drawing without
 * depth writes, runs the records through an effect shader and puts the saved state back. Setup
 * must succeed first, since it takes the device reference and creates the white fallback texture
 * and the two vertex declarations. DrawSlot calls the shader, and the shader calls back into
 * DrawRecord or DrawStencilRecord, so control passes between the two for each record. A slot given
 * no shader goes through the renderer's own fixed-function one.
 */
#include "engine/effect/render/effect_renderer.h"

#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

namespace {

// Engine codes: declaration types (0 to 3 one to four floats, 14 a colour word),
// compare functions and stencil operations.
constexpr int8_t kFloat1 = 0;
constexpr int8_t kFloat2 = 1;
constexpr int8_t kFloat3 = 2;
constexpr int8_t kFloat4 = 3;
constexpr int8_t kColour = 14;
constexpr uint32_t kCompareNever = 0;
constexpr uint32_t kCompareEqual = 2;
constexpr uint32_t kCompareGreater = 4;
constexpr uint32_t kCompareNotEqual = 5;
constexpr uint32_t kStencilKeep = 0;
constexpr uint32_t kStencilZero = 1;
constexpr uint32_t kStencilReplace = 2;
// Device cull mode: none.
constexpr uint32_t kCullNone = 1;

// Both declarations describe the same 32-byte vertex. Here the position is three floats and w, at
// offset 12, goes in as a blend weight; the programmable one reads all four floats as position.
constexpr S_DX9_VERTEX_ELEMENT kFixedFunctionElements[5] = {
    {0, 0, kFloat3, 0, plat::D3DDECLUSAGE_POSITION, 0}, {0, 12, kFloat1, 0, plat::D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 16, kColour, 0, plat::D3DDECLUSAGE_COLOR, 0},   {0, 20, kColour, 0, plat::D3DDECLUSAGE_COLOR, 1},
    {0, 24, kFloat2, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
};
constexpr S_DX9_VERTEX_ELEMENT kProgrammableElements[4] = {
    {0, 0, kFloat4, 0, plat::D3DDECLUSAGE_POSITION, 0},
    {0, 16, kColour, 0, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, kColour, 0, plat::D3DDECLUSAGE_COLOR, 1},
    {0, 24, kFloat2, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
};

}  // namespace

CDX9EffectRenderer::~CDX9EffectRenderer() { Release(); }

bool CDX9EffectRenderer::Setup(CDX9GraphicsDevice* pDevice) {
  // Makes a repeated Setup start from nothing; the failure paths below use the same call to undo a
  // partial one.
  Release();
  if (pDevice == nullptr) return false;
  CDX9System::AddRefResource(pDevice);
  m_pDevice = pDevice;
  m_pWhite = pDevice->CreateTexture(1, 1, 1, kDX9FormatA8R8G8B8);
  if (m_pWhite == nullptr) {
    Release();
    return false;
  }
  void* pBits = nullptr;
  if (m_pWhite->LockRect(&pBits, 0, 2) == 0 || pBits == nullptr) {
    Release();
    return false;
  }
  // Four bytes are the single A8R8G8B8 texel: white with full alpha.
  std::memset(pBits, 0xFF, 4);
  m_pWhite->UnlockRect(0);
  m_apDeclarations[kFixedFunctionDeclaration] = pDevice->CreateVertexDeclaration(kFixedFunctionElements, 5);
  m_apDeclarations[kProgrammableDeclaration] = pDevice->CreateVertexDeclaration(kProgrammableElements, 4);
  if (m_apDeclarations[0] == nullptr || m_apDeclarations[1] == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CDX9EffectRenderer::Release() {
  for (CDX9VertexDeclaration*& pDecl : m_apDeclarations) {
    if (pDecl != nullptr) CDX9System::ReleaseResource(pDecl);
    pDecl = nullptr;
  }
  if (m_pWhite != nullptr) {
    // The texture is unbound before its reference goes, so the device doesn't keep a binding to
    // it. That needs the device, which is why its own reference is released last.
    if (m_pDevice != nullptr) m_pDevice->UnbindTexture(m_pWhite->GetEntry());
    CDX9System::ReleaseResource(m_pWhite);
  }
  m_pWhite = nullptr;
  if (m_pDevice != nullptr) CDX9System::ReleaseResource(m_pDevice);
  m_pDevice = nullptr;
}

const S_DX9_GD_TEX_CTX* CDX9EffectRenderer::GetWhiteTexture() const {
  return m_pWhite != nullptr ? m_pWhite->GetEntry() : nullptr;
}

void CDX9EffectRenderer::Build(CEffectVertexBuilder* pBuilder, const S_EFFECT_REGISTRATION* pChain,
                               S_EFFECT_DISPLAY_SLOT* pSlot, uint32_t dwMaxRecords) const {
  if (pBuilder != nullptr) pBuilder->Build(pChain, pSlot, dwMaxRecords);
}

const S_DX9_GD_TEX_CTX* CDX9EffectRenderer::GetRecordTexture(const S_EFFECT_DRAW_RECORD& record,
                                                             uint32_t dwOffset) const {
  const CDX9TexContext* pSet = record.pTextures;
  if (pSet == nullptr) return GetWhiteTexture();
  const uint32_t dwIndex = record.GetTexture() + dwOffset;
  // An index past the set's entries binds white rather than whatever lies beyond them.
  const S_DX9_GD_TEX_CTX* pEntry = dwIndex < pSet->GetCount() ? pSet->GetEntry(dwIndex) : nullptr;
  return pEntry != nullptr ? pEntry : GetWhiteTexture();
}

void CDX9EffectRenderer::DrawRecord(const S_EFFECT_DRAW_RECORD& record) const {
  // Passes the count of vertices, not of primitives.
  if (m_pDevice != nullptr) m_pDevice->DrawPrimitive(record.GetType(), record.dwFirstVertex, record.GetVertexCount());
}

// Steps a stencil reference through the mask's nonzero values. With mask 0xF0, 0x10 goes to 0x20,
// and 0xF0 wraps to 0, which the second step turns into 0x10. Zero is skipped because it is the
// value the stencil operations write to clear a pixel.
uint32_t CDX9EffectRenderer::NextStencilReference(uint32_t dwReference, uint32_t dwMask) {
  if (dwMask == 0) return 0;
  // Counting within the mask's bits: the bits outside carry the increment through.
  uint32_t dwNext = ((dwReference | ~dwMask) + 1u) & dwMask;
  if (dwNext == 0) dwNext = ((dwNext | ~dwMask) + 1u) & dwMask;
  return dwNext;
}

void CDX9EffectRenderer::EndStencil() const {
  if (m_pDevice == nullptr) return;
  // Queued primitives are drawn before the stencil test changes under them.
  if (m_pDevice->HasBatchPrimitives()) m_pDevice->FlushPrimitives();
  m_pDevice->SetStencilEnable(false);
}

uint32_t CDX9EffectRenderer::DrawStencilRecord(const S_EFFECT_DRAW_RECORD& record, uint32_t dwReference,
                                               uint32_t dwMask) const {
  if (m_pDevice == nullptr) return dwReference;
  switch (record.GetStencilMode()) {
    case 0:
      DrawRecord(record);
      return dwReference;
    case 1:
      m_pDevice->SetStencilEnable(true);
      // A pixel passes while it doesn't hold the reference and takes it when drawn, so overlapping
      // parts of one record don't blend twice. The next record gets a new reference and can draw
      // over this one.
      m_pDevice->SetStencilFunc(kCompareNotEqual, dwReference, dwMask);
      m_pDevice->SetStencilOps(kStencilKeep, kStencilKeep, kStencilReplace);
      DrawRecord(record);
      return NextStencilReference(dwReference, dwMask);
    default: {
      m_pDevice->SetStencilEnable(true);
      m_pDevice->SetStencilFunc(kCompareEqual, dwReference, dwMask);
      const uint32_t dwDepthFunc = m_pDevice->GetZFunc();
      // Each group of four vertices is drawn as its own strip; a remainder is left out, so 10
      // vertices make 2 quads.
      const uint32_t dwQuads = record.GetVertexCount() / 4;
      for (uint32_t q = 0; q < dwQuads; ++q) {
        const uint32_t dwFirst = record.dwFirstVertex + 4 * q;
        // With the depth test refusing every pixel, this first draw changes the stencil and writes
        // no colour.
        m_pDevice->SetZFunc(kCompareNever);
        m_pDevice->SetStencilOps(kStencilReplace, kStencilZero, kStencilZero);
        m_pDevice->DrawPrimitive(record.GetType(), dwFirst, 4);
        m_pDevice->SetZFunc(dwDepthFunc);
        // The second draw puts colour where the stencil equals the reference. All three operations
        // write zero, so the quad's marks are gone before the next quad, and the reference can be
        // returned unchanged.
        m_pDevice->SetStencilOps(kStencilZero, kStencilZero, kStencilZero);
        m_pDevice->DrawPrimitive(record.GetType(), dwFirst, 4);
      }
      return dwReference;
    }
  }
}

bool CDX9EffectRenderer::DrawSlot(S_EFFECT_DISPLAY_SLOT* pSlot, IEffectShader* pShader,
                                  const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra) {
  if (m_pDevice == nullptr || pSlot == nullptr || pSlot->pVertexStream == nullptr) return false;
  CDX9GraphicsDevice& d = *m_pDevice;

  // Read before anything is set, so the end of the method can hand back the caller's state.
  const uint32_t dwCull = d.GetCullMode();
  const uint8_t byZWrite = d.GetZWriteState();
  const uint8_t byAlphaTest = d.GetAlphaTestState();
  const uint8_t byAlphaBlend = d.GetAlphaBlendState();
  const uint32_t dwAlphaFunc = d.GetAlphaFunc();
  const uint32_t dwAlphaRef = d.GetAlphaRef();
  const uint32_t dwBlend = d.GetBlendMode();

  IEffectShader* pDrawer = pShader;
  if (pDrawer != nullptr) {
    d.SetVertexDeclaration(m_apDeclarations[kProgrammableDeclaration]);
  } else {
    d.SetVertexDeclaration(m_apDeclarations[kFixedFunctionDeclaration]);
    pDrawer = &m_FixedFunction;
  }
  d.SetAlphaBlendEnable(true);
  // Records are blended in the order they are stored; depth writes would let one hide parts of
  // another.
  d.SetZWriteEnable(false);
  // Drops pixels whose alpha is 0 or 1 out of 255, which would add next to nothing.
  d.SetAlphaFunc(kCompareGreater, 1);
  d.SetAlphaTestEnable(true);
  d.SetCullMode(kCullNone);
  d.SetStreamSource(0, pSlot->pVertexStream, sizeof(S_EFFECT_VERTEX), 0);

  // On false the records are skipped, but the state below is still restored.
  const bool bDrawn = pDrawer->PrepareFrame(this, &pSlot->camera, &pSlot->fog, pLights, dwExtra, pSlot->dwStencilMask);
  if (bDrawn) {
    const uint32_t dwCount = pSlot->pRecords != nullptr ? pSlot->dwRecordCount : 0;
    for (uint32_t i = 0; i < dwCount; ++i) {
      const S_EFFECT_DRAW_RECORD& record = pSlot->pRecords[i];
      // Begin runs for the first record and at each change of kind, without regrouping, since that
      // would upset the blending order. Kinds 0, 0, 2, 0 make three Begin calls.
      if (i == 0) {
        pDrawer->Begin(this, record.dwRenderKind);
      } else if (record.dwRenderKind != pSlot->pRecords[i - 1].dwRenderKind) {
        pDrawer->End(this);
        pDrawer->Begin(this, record.dwRenderKind);
      }
      pDrawer->Draw(this, record);
    }
    // Closes the last Begin. An empty slot had none, though its PrepareFrame still needs the
    // EndFrame below.
    if (dwCount != 0) pDrawer->End(this);
    pDrawer->EndFrame(this);
  }

  d.SetCullMode(dwCull);
  // kOffBy2D is not a plain on or off; for that state depth writes simply stay off, as set above.
  if (byZWrite != CDX9GraphicsDevice::kOffBy2D) d.SetZWriteEnable(byZWrite != 0);
  d.SetAlphaTestEnable(byAlphaTest != 0);
  d.SetAlphaBlendEnable(byAlphaBlend != 0);
  d.SetAlphaFunc(dwAlphaFunc, dwAlphaRef);
  // The draw routines may set a blend mode per record, so the last one would otherwise remain.
  d.SetBlendMode(dwBlend);
  return bDrawn;
}

}  // namespace zeb2
