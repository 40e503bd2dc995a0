/*
 * Turns two link beams into textured quads that face each player's eye, and draws them from
 * per-view lists. BattleSetUp makes the lists and clears the links; each frame SubmitView must
 * rebuild a view's lists before DrawView draws them. Within a list the order is Begin, Append,
 * End, Draw, with the vertex stream locked between Begin and End. The links are shared by the
 * views, but the quads are not, since their width direction depends on the eye.
 */
#include "effect/billboard/custom_particle_manager.h"

#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "view/core/view_set.h"

namespace Effect {

namespace {

// The variant the lists ask of their shader: material sources 0x22.
constexpr uint32_t kListMaterialWord = 0x22;

// Corner i of a quad in the link's local frame: length x along the beam, y across it.
void SetCorner(S_EFFECT_QUAD_VERTEX* pVertex, const S_MATRIX44& mFrame, float x, float y, uint32_t dwColour, float u,
               float v) {
  // With z at 0 the frame's row towards the eye adds nothing, and w = 1 brings in the translation
  // row, so (0, 0) lands exactly on the beam's start.
  const S_VECTOR4 vLocal{x, y, 0.0f, 1.0f};
  S_VECTOR4 vWorld{};
  Vec4Transform(&vWorld, &mFrame, &vLocal);
  pVertex->afPosition[0] = vWorld.x;
  pVertex->afPosition[1] = vWorld.y;
  pVertex->afPosition[2] = vWorld.z;
  pVertex->afPosition[3] = vWorld.w;
  pVertex->dwColour = dwColour;
  pVertex->afUV[0] = u;
  pVertex->afUV[1] = v;
}

}  // namespace

// --- the display list ------------------------------------------------------------------

CCustomParticleDisplayList::~CCustomParticleDisplayList() { Release(); }

bool CCustomParticleDisplayList::Init(uint32_t dwTextureIndex, uint32_t dwShaderItem, uint32_t dwBlendMode,
                                      uint32_t dwCapacity) {
  Release();
  m_dwTextureIndex = dwTextureIndex;
  // Any item out of range is stored as the count itself, one past the last valid item.
  m_dwShaderItem = dwShaderItem < kEffectShaderItemCount ? dwShaderItem : kEffectShaderItemCount;
  m_dwBlendMode = dwBlendMode;
  m_dwCapacity = dwCapacity;
  m_dwQuadCount = 0;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  // A list without room has no streams to make.
  if (pDevice == nullptr || dwCapacity == 0) return false;
  m_pDecl = pDevice->CreateVertexDeclaration(kEffectQuadElements, kEffectQuadElementCount);
  if (m_pDecl == nullptr) return false;
  m_pVertices = pDevice->CreateVertexStream(dwCapacity * kQuadBytes, kEffectUsageDynamic, nullptr);
  if (m_pVertices == nullptr) return false;
  // The indices depend only on a quad's slot, so they are written once here and stay static, while
  // the vertices are dynamic and rewritten by each Begin.
  m_pIndices =
      pDevice->CreateIndexStream(dwCapacity * kQuadIndexBytes, kEffectIndexFormat32, kEffectUsageStatic, nullptr);
  if (m_pIndices == nullptr) return false;
  auto* pIndex = static_cast<uint32_t*>(m_pIndices->Lock(0, 0, 0));
  if (pIndex == nullptr) return false;
  for (uint32_t q = 0; q < dwCapacity; ++q) {
    const uint32_t b = 4 * q;
    // Two triangles share the edge between corners 1 and 2. Quad 1 starts at vertex 4 and gets 4,
    // 5, 6 and 5, 7, 6.
    const uint32_t aQuad[6] = {b + 0, b + 1, b + 2, b + 1, b + 3, b + 2};
    std::memcpy(pIndex + 6 * q, aQuad, sizeof(aQuad));
  }
  m_pIndices->Unlock();
  return true;
}

void CCustomParticleDisplayList::Release() {
  // Unlocks a stream that is still being written before it is dropped, and clears the write
  // pointer into it.
  End();
  DropEffectResource(&m_pDecl);
  DropEffectResource(&m_pVertices);
  DropEffectResource(&m_pIndices);
  m_dwQuadCount = 0;
}

bool CCustomParticleDisplayList::Begin() {
  // The count is cleared before the lock is tried, so a list that cannot be opened is empty and
  // last frame's quads are not drawn again.
  m_dwQuadCount = 0;
  if (m_pWrite == nullptr && m_pVertices != nullptr)
    m_pWrite = static_cast<S_EFFECT_QUAD_VERTEX*>(m_pVertices->Lock(0, 0, plat::D3DLOCK_DISCARD));
  return m_pWrite != nullptr;
}

bool CCustomParticleDisplayList::Append(const S_EFFECT_QUAD_VERTEX (&aQuad)[4]) {
  // A list that is closed or full refuses the quad and leaves its contents as they were.
  if (m_pWrite == nullptr || m_dwQuadCount >= m_dwCapacity) return false;
  std::memcpy(m_pWrite, aQuad, sizeof(aQuad));
  m_pWrite += 4;
  ++m_dwQuadCount;
  return true;
}

void CCustomParticleDisplayList::End() {
  // Makes a second End harmless, and lets Release call it on a list that was never opened.
  if (m_pWrite == nullptr) return;
  m_pVertices->Unlock();
  m_pWrite = nullptr;
}

bool CCustomParticleDisplayList::Draw(const S_EFFECT_DRAW_RESOURCES& resources) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CShader* pShader = resources.GetShader(m_dwShaderItem);
  // A list still open for writing is refused too: its stream is locked, so End has to come first.
  if (m_dwQuadCount == 0 || pShader == nullptr || pDevice == nullptr || m_pDecl == nullptr || m_pWrite != nullptr)
    return false;
  pDevice->SetZEnable(true);
  pDevice->SetZFunc(kEffectCompareLessEqual);
  // The quads are tested against the scene's depth but do not write their own, so blended quads do
  // not hide what is drawn behind them later.
  pDevice->SetZWriteEnable(false);
  pDevice->SetAlphaTestEnable(false);
  pDevice->SetAlphaFunc(kEffectAlphaCompare, 0);
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetCullMode(kEffectCullNone);
  pDevice->SetBlendMode(m_dwBlendMode);

  const bool bBegun = pShader->Begin();
  if (bBegun) {
    pShader->RequireKey2(0, 0, false, 0);
    pShader->RequireKey3(kListMaterialWord, nullptr);
    zeb2::CShaderStateManager* pManager = pShader->GetStateManager();
    if (pManager != nullptr) {
      // The vertices were already moved to world space by SetCorner, so the bone matrix must
      // change nothing.
      pManager->SetBonePaletteMatrix(0, zeb2::kIdentity);
      pManager->UploadBoneMatrices(0, 1);
    }
    zeb2::S_SHADER_INPUT_DESC desc{};
    desc.wItemCount = 1;
    desc.wChannelCount = 1;
    desc.nSpecial = -1;
    desc.aItems[0] = {static_cast<uint16_t>(m_dwTextureIndex), 0, 1, 1, 4, 4};
    pShader->SetTextureStageBlock(&desc, resources.pEffectTextures, 0);
    const zeb2::S_DX9_GD_TEX_CTX* pTexture = resources.GetEffectTexture(m_dwTextureIndex);
    const uint32_t dwPasses = pShader->GetPassCount();
    for (uint32_t p = 0; p < dwPasses; ++p) {
      pShader->SetPass(p);
      pShader->CommitChanges();
      pDevice->SetTexture(0, pTexture, true);
      pDevice->SetVertexDeclaration(m_pDecl);
      pDevice->SetStreamSource(0, m_pVertices, sizeof(S_EFFECT_QUAD_VERTEX), 0);
      pDevice->SetIndexStream(m_pIndices);
      // Each quad takes 4 vertices and 6 indices: two quads give 8 and 12. Only the filled part of
      // the streams is drawn, not the whole capacity.
      pDevice->DrawIndexedPrimitive(kEffectPrimTriangleList, 0, 4 * m_dwQuadCount, 0, 6 * m_dwQuadCount);
      pShader->ResetPass();
    }
    pShader->AfterPasses();
    pShader->End();
    // Drawn outside a scene: the shader lets the state manager go again.
    pShader->ApplyPass(-1);
    // The current shader is cleared only if it is still this one, so another shader's binding is
    // left alone.
    if (pManager != nullptr && pManager->GetCurrentShader() == pShader) pManager->SetCurrentShader(nullptr);
  }
  // Runs even when the shader did not begin, because the states were changed before that. Blend
  // mode and depth writing are put back; the other states stay as set above.
  pDevice->SetBlendMode(kCustomParticleRestoreBlend);
  pDevice->SetZWriteEnable(true);
  return bBegun;
}

// --- the link beam ---------------------------------------------------------------------

void CGekiRavokLinkEffect::Reset() {
  // Both ends are points with w = 1, so their difference in Build has w = 0 and is a pure
  // direction.
  m_vStart = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  m_vEnd = m_vStart;
  m_dwFrame = 0;
  m_byActive = 0;
}

bool CGekiRavokLinkEffect::Build(const S_VECTOR4& vEye, CCustomParticleDisplayList* pBeam,
                                 CCustomParticleDisplayList* pCore) const {
  // Each path returns true, also when no quad was added, so the result does not tell whether the
  // link is visible.
  if (m_byActive == 0) return true;
  const S_VECTOR4& a = m_vStart;
  S_VECTOR4 d{m_vEnd.x - a.x, m_vEnd.y - a.y, m_vEnd.z - a.z, m_vEnd.w - a.w};
  // The tests below are written as "not greater than zero" so that a NaN length is stopped as well
  // as a zero one.
  S_VECTOR4 t{vEye.x - a.x, vEye.y - a.y, vEye.z - a.z, vEye.w - a.w};
  const float fLength = Sqrtf(Vec3Dot(&d, &d));
  // Coinciding ends or an eye at A leave no direction to face.
  if (!(fLength > 0.0f) || !(Vec3Dot(&t, &t) > 0.0f)) return true;
  Vec4NormalizeXYZ(&d, &d);
  Vec4NormalizeXYZ(&t, &t);
  S_VECTOR4 s{};
  // The cross product is not normalised, so its length is the sine of the angle between the beam
  // and the line to the eye. The beam has full width seen from the side, half width at 30 degrees,
  // and narrows to nothing as the eye nears its line.
  Vec3Cross(&s, &t, &d);
  // An eye on the beam's line sees it edge on: it has no width direction.
  if (s.x == 0.0f && s.y == 0.0f && s.z == 0.0f) return true;
  // Rows: the beam's direction, its width direction, towards the eye, and A.
  const S_MATRIX44 mFrame = {{d.x, d.y, d.z, d.w, s.x, s.y, s.z, 0.0f, t.x, t.y, t.z, t.w, a.x, a.y, a.z, a.w}};

  S_EFFECT_QUAD_VERTEX aQuad[4];
  if (pBeam != nullptr) {
    // Texture u runs across the beam and v along it; v goes from 0 to 1 once whatever the length,
    // so a longer beam stretches the texture.
    SetCorner(&aQuad[0], mFrame, 0.0f, kBeamHalfWidth, kBeamColour, 0.0f, 0.0f);
    SetCorner(&aQuad[1], mFrame, fLength, kBeamHalfWidth, kBeamColour, 0.0f, 1.0f);
    SetCorner(&aQuad[2], mFrame, 0.0f, -kBeamHalfWidth, kBeamColour, 1.0f, 0.0f);
    SetCorner(&aQuad[3], mFrame, fLength, -kBeamHalfWidth, kBeamColour, 1.0f, 1.0f);
    pBeam->Append(aQuad);
  }
  if (pCore != nullptr) {
    // Four frames across the texture, one every two counted frames.
    const float u = static_cast<float>((m_dwFrame >> 1) & 3u) * 0.25f;
    // Frame counter 5 gives 5 >> 1 = 2, so u runs from 0.5 to 0.75; at 8 the mask wraps it back to
    // 0. The core lies in the same plane as the beam and differs in width, colour and texture.
    SetCorner(&aQuad[0], mFrame, 0.0f, kCoreHalfWidth, kCoreColour, u, 0.0f);
    SetCorner(&aQuad[1], mFrame, fLength, kCoreHalfWidth, kCoreColour, u, 1.0f);
    SetCorner(&aQuad[2], mFrame, 0.0f, -kCoreHalfWidth, kCoreColour, u + 0.25f, 0.0f);
    SetCorner(&aQuad[3], mFrame, fLength, -kCoreHalfWidth, kCoreColour, u + 0.25f, 1.0f);
    pCore->Append(aQuad);
  }
  return true;
}

// --- the manager -----------------------------------------------------------------------

CCustomParticleManager::~CCustomParticleManager() { BattleEnd(); }

bool CCustomParticleManager::BattleSetUp(const S_EFFECT_DRAW_RESOURCES& resources) {
  // Kept as a copy because DrawView needs the shaders and textures later without being passed
  // them.
  m_Resources = resources;
  for (uint32_t v = 0; v < kViewCount; ++v) {
    // List 0 of a view holds the beams and list 1 the cores; SubmitView relies on the same
    // numbering. A failed Init is not reported: a list without a vertex stream cannot be opened
    // and so stays empty.
    GetList(v, 0)->Init(kBeamTexture, kShaderItemCustomParticle, kCustomParticleBlend, kListCapacity);
    GetList(v, 1)->Init(kCoreTexture, kShaderItemCustomParticle, kCustomParticleBlend, kListCapacity);
  }
  for (CGekiRavokLinkEffect& link : m_aLink) link.Reset();
  return true;
}

void CCustomParticleManager::BattleEnd() {
  // Releasing an empty list does nothing, so the destructor may run this again after a normal
  // battle end.
  for (CCustomParticleDisplayList& list : m_aList) list.Release();
}

bool CCustomParticleManager::SubmitView(uint32_t dwView) {
  if (dwView >= kViewCount) return true;
  const CView* pView = GetPlayerView(dwView);
  if (pView == nullptr) {
    // No eye to build from: the view's lists hold nothing this frame.
    for (uint32_t k = 0; k < kListsPerView; ++k) {
      // Begin is called for its clearing of the count, and End gives the lock back.
      GetList(dwView, k)->Begin();
      GetList(dwView, k)->End();
    }
    return true;
  }
  return SubmitView(dwView, pView->m_vEye);
}

bool CCustomParticleManager::SubmitView(uint32_t dwView, const S_VECTOR4& vEye) {
  if (dwView >= kViewCount) return true;
  CCustomParticleDisplayList* pBeam = GetList(dwView, 0);
  CCustomParticleDisplayList* pCore = GetList(dwView, 1);
  // The results are not tested, since Append refuses quads for a list that did not open. Both
  // lists stay open while the links are built, so each list gathers the quads of all active links
  // into one draw.
  pBeam->Begin();
  pCore->Begin();
  for (const CGekiRavokLinkEffect& link : m_aLink) link.Build(vEye, pBeam, pCore);
  pBeam->End();
  pCore->End();
  return true;
}

void CCustomParticleManager::DrawView(uint32_t dwView) {
  if (dwView >= kViewCount) return;
  // Beams are drawn before cores, so the cores blend over them. Without a new SubmitView the lists
  // keep their quads, and the same ones, facing the old eye position, would be drawn again.
  for (uint32_t k = 0; k < kListsPerView; ++k) {
    CCustomParticleDisplayList* pList = GetList(dwView, k);
    if (pList->GetQuadCount() != 0) pList->Draw(m_Resources);
  }
}

}  // namespace Effect
