/*
 * Places a camera-facing quad over a target actor and draws it into the frame-buffer copy with a
 * screen-space shader. Setup goes through SetupKind to SetupBase, which makes the quad, its
 * texture list and the shader link. Advance then fills the constants that depend on time, and Draw
 * adds those that depend on the view, copies them all into the shader and ends in DrawBase. A
 * target must be set before Draw can succeed, and Draw must run once for each view, because
 * placement and screen position are overwritten by each call.
 */
#include "effect/billboard/bb_effect_object.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "app/core/game_random.h"
#include "app/game_systems.h"
#include "effect/billboard/wb_draw_manager.h"
#include "effect/shaders/billboard_effect_shaders.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/model/scene_coordinator.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "view/core/view_set.h"

namespace Effect {

namespace {


// Every kind's quad: 300 x 300 over the frame-buffer copy.
constexpr uint32_t kBBMaxTextures = 2;

// The frame-buffer copy (entry 0 of the render-target table), or null.
zeb2::CDX9Texture* FrameBufferCopy() {
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  return pTargets != nullptr ? pTargets->apTarget[0] : nullptr;
}

const zeb2::S_DX9_GD_TEX_CTX* FrameBufferCopyEntry() {
  zeb2::CDX9Texture* pCopy = FrameBufferCopy();
  return pCopy != nullptr ? pCopy->GetEntry() : nullptr;
}

bool SetupKind(CBBEffectObject* pObject, const S_EFFECT_DRAW_RESOURCES& resources, uint32_t dwItem,
               bool bEffectTexture) {
  // The texture pointers are read once, at set-up, so the scene targets must exist by then;
  // otherwise slot 0 of the texture list stays null.
  const zeb2::S_DX9_GD_TEX_CTX* apTextures[kBBMaxTextures] = {FrameBufferCopyEntry(),
                                                            resources.GetEffectTexture(0)};
  // Both textures are in the array, but a count of 1 makes SetupBase read only the frame-buffer
  // copy.
  const S_BB_EFFECT_DESC desc = {CBBEffectObject::kSize, CBBEffectObject::kSize, bEffectTexture ? 2u : 1u,
                                 apTextures, dwItem};
  return pObject->SetupBase(desc, resources);
}

// The parameter area of the shader when it is the kind's class.
template <class TShader>
void CopyConstants(zeb2::CShader* pShader, const float* pf, uint32_t n) {
  // A null shader or one of another class fails the cast and nothing is copied. The smaller of the
  // two counts keeps the copy inside both the source array and the shader's parameter area.
  if (auto* pKind = dynamic_cast<TShader*>(pShader))
    std::copy_n(pf, std::min(n, pKind->GetParameterCount()), pKind->GetParameters());
}

}  // namespace

CBBEffectObject::CBBEffectObject() : m_mPlacement(zeb2::kIdentity) {}

CBBEffectObject::~CBBEffectObject() { ReleaseResources(); }

bool CBBEffectObject::SetupBase(const S_BB_EFFECT_DESC& desc, const S_EFFECT_DRAW_RESOURCES& resources) {
  // Dropping the old resources first lets an object be set up again without leaking them.
  ReleaseResources();
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return false;
  m_pDecl = pDevice->CreateVertexDeclaration(kEffectQuadElements, kEffectQuadElementCount);
  if (m_pDecl == nullptr) return false;
  const float x = desc.fWidth * 0.5f;
  const float y = desc.fHeight * 0.5f;
  // The corners run top left, top right, bottom left, bottom right, the order a triangle strip
  // needs to fill the quad. A size of 300 puts them at -150 and 150 around the origin, with v = 0
  // on the upper edge.
  const S_EFFECT_QUAD_VERTEX aQuad[4] = {
      {{-x, y, 0.0f, 1.0f}, 0xFFFFFFFFu, {0.0f, 0.0f}},
      {{x, y, 0.0f, 1.0f}, 0xFFFFFFFFu, {1.0f, 0.0f}},
      {{-x, -y, 0.0f, 1.0f}, 0xFFFFFFFFu, {0.0f, 1.0f}},
      {{x, -y, 0.0f, 1.0f}, 0xFFFFFFFFu, {1.0f, 1.0f}},
  };
  m_pVertices = pDevice->CreateVertexStream(kQuadBytes, kEffectUsageStatic, aQuad);
  if (m_pVertices == nullptr) return false;
  m_pTextures = pDevice->CreateTexContext(desc.dwTextureCount, 0, 0);
  if (m_pTextures == nullptr) return false;
  // Every slot is written, with null when the description has no texture list.
  for (uint32_t i = 0; i < desc.dwTextureCount; ++i) {
    m_pTextures->GetEntryPointers()[i] =
        const_cast<zeb2::S_DX9_GD_TEX_CTX*>(desc.ppTextures != nullptr ? desc.ppTextures[i] : nullptr);
  }
  m_pShader = resources.GetShader(desc.dwShaderItem);
  m_pModelDraw = resources.pModelDraw;
  if (m_pShader == nullptr) return false;
  m_dwWord = 0;
  return true;
}

bool CBBEffectObject::ReleaseResources() {
  DropEffectResource(&m_pDecl);
  DropEffectResource(&m_pVertices);
  DropEffectResource(&m_pTextures);
  return true;
}

bool CBBEffectObject::Advance(float fStep) {
  m_fClock += fStep;
  return true;
}

bool CBBEffectObject::Draw(uint32_t dwView) { return DrawBase(dwView); }

float CBBEffectObject::ComputeScreenX(const S_VECTOR4& vTarget, const zeb2::S_CAMERA& camera) {
  const S_VECTOR4 vRaised{vTarget.x, vTarget.y + kTargetLift, vTarget.z, 1.0f};
  S_VECTOR4 vClip{};
  Vec4Transform(&vClip, &camera.m_mViewProjection, &vRaised);
  // Dividing by w gives -1 at the left edge and 1 at the right, which is then mapped to 0 to 1: a
  // clip x of 50 with w 100 gives 0.5, then 0.75. The result is not clamped, so a target beside
  // the screen gives a value outside that range.
  return (vClip.x / vClip.w + 1.0f) * 0.5f;
}

void CBBEffectObject::ComputePlacement(S_MATRIX44* pOut, const S_VECTOR4& vTarget, const zeb2::S_CAMERA& camera) {
  const S_VECTOR4 vRaised{vTarget.x, vTarget.y + kTargetLift, vTarget.z, 1.0f};
  // The inverse view matrix holds the camera's axes in world space, which turns the quad parallel
  // to the screen. Its translation, the camera's own position, is overwritten below.
  Matrix44Inverse(pOut, &camera.m_mView);
  S_VECTOR4 vToEye{camera.m_vEye.x - vRaised.x, camera.m_vEye.y - vRaised.y, camera.m_vEye.z - vRaised.z, 0.0f};
  // An eye inside the target's raised point gives no direction: the quad stays there.
  if (Vec3Dot(&vToEye, &vToEye) > 0.0f) Vec4NormalizeXYZ(&vToEye, &vToEye);
  // The shift towards the eye brings the quad in front of the target for the depth test. With the
  // target at the origin and the eye at (0, 120, -500), the raised point is (0, 120, 0) and the
  // quad's centre lands at (0, 120, -80).
  pOut->m[12] = vRaised.x + vToEye.x * kTowardsEye;
  pOut->m[13] = vRaised.y + vToEye.y * kTowardsEye;
  pOut->m[14] = vRaised.z + vToEye.z * kTowardsEye;
}

bool CBBEffectObject::PlaceForView(uint32_t dwView, float* pfScreenX) {
  const CView* pView = dwView < 2 ? GetPlayerView(dwView) : nullptr;
  // On failure neither the screen value nor the placement is touched, so both keep what the last
  // successful call left; the callers stop here instead of drawing with them.
  if (m_pTarget == nullptr || pView == nullptr) return false;
  const S_VECTOR4 vTarget{m_pTarget->m_vPos[0], m_pTarget->m_vPos[1], m_pTarget->m_vPos[2], 1.0f};
  *pfScreenX = ComputeScreenX(vTarget, *pView);
  ComputePlacement(&m_mPlacement, vTarget, *pView);
  return true;
}

bool CBBEffectObject::DrawBase(uint32_t dwView) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  CBattleViewSet* pViews = GetBattleViewSet();
  zeb2::CDX9Texture* pCopy = FrameBufferCopy();
  if (m_pShader == nullptr || pDevice == nullptr || pViews == nullptr || dwView >= 2 || pCopy == nullptr ||
      m_pDecl == nullptr || m_pVertices == nullptr)
    return false;
  // Only in the device's ordinary 3D drawing: not while lost or inside the 2D batch.
  if (pDevice->IsLost() || pDevice->IsIn2D()) return false;
  // The quad is rendered into the same copy that the shader reads as its first texture.
  zeb2::CDX9Surface* pSurface = pCopy->GetSurface(0);
  zeb2::CScene* pScene = pViews->m_pBattleScene;
  // The push is the last test, so each later path has a target to pop, and the pop below runs even
  // when the scene does not begin.
  if (pSurface == nullptr || pScene == nullptr || !pDevice->PushColorTargets(&pSurface, 1, true)) return false;
  const bool bBegun = pScene->Begin(pViews->GetPlayerView(dwView), nullptr, pViews->m_pBattleContext);
  if (bBegun) {
    // A failed shader switch skips the quad but still ends the scene. The return value reports
    // only that the scene began, not that something was drawn.
    if (zeb2::SwitchShader(pScene, m_pShader)) DrawQuad();
    pScene->End();
  }
  pDevice->PopRenderTargets();
  return bBegun;
}

// Relies on DrawBase for the checks of device, shader, declaration and stream, and for the open
// scene.
void CBBEffectObject::DrawQuad() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  pDevice->SetZEnable(true);
  pDevice->SetZFunc(kEffectCompareLessEqual);
  pDevice->SetAlphaTestEnable(true);
  pDevice->SetAlphaFunc(kEffectAlphaCompare, 0);
  pDevice->SetAlphaBlendEnable(true);
  // Culling is off, so the quad shows whichever way its corners wind.
  pDevice->SetCullMode(kEffectCullNone);
  if (zeb2::CShaderStateManager* pManager = m_pShader->GetStateManager()) {
    // The vertices stay in the quad's own frame; bone matrix 0 carries them to the world, so
    // moving the effect never rewrites the vertex stream.
    pManager->SetBonePaletteMatrix(0, m_mPlacement);
    pManager->UploadBoneMatrices(0, 1);
  }
  pDevice->SetVertexDeclaration(m_pDecl);
  pDevice->SetStreamSource(0, m_pVertices, kStride, 0);
  const uint32_t dwPasses = m_pShader->GetPassCount();
  for (uint32_t p = 0; p < dwPasses; ++p) {
    m_pShader->SetPass(p);
    m_pShader->CommitChanges();
    for (uint32_t i = 0; i < m_pTextures->GetCapacity(); ++i) pDevice->SetTexture(i, m_pTextures->GetEntry(i), true);
    pDevice->DrawPrimitive(kEffectPrimTriangleStrip, 0, 4);
    m_pShader->ResetPass();
  }
  m_pShader->AfterPasses();
}

// --- the three kinds -------------------------------------------------------------------

bool CBBHNoiseEffectObject::Setup(const S_EFFECT_DRAW_RESOURCES& resources) {
  return SetupKind(this, resources, kShaderItemBBHNoise, false);
}

bool CBBHNoiseEffectObject::Advance(float fStep) {
  m_fClock += fStep;
  // Slot 1 is left out here because it holds the target's screen x, which differs per view and is
  // filled by Draw.
  m_afConstants[0] = m_fClock;
  // Scales the draw to an offset around zero: 0 gives -0.3, 32768 gives 0 and 49152 gives 0.15. It
  // is drawn per step and not per view, so both views of one step share the same offset.
  m_afConstants[2] = (static_cast<float>(DrawRandom()) * 2.0f / 65536.0f - 1.0f) * 0.3f;
  m_afConstants[3] = 2.0f;
  m_afConstants[4] = 2.0f;
  m_afConstants[5] = 5.0f;
  m_afConstants[6] = 0.5f;
  return true;
}

bool CBBHNoiseEffectObject::Draw(uint32_t dwView) {
  if (!PlaceForView(dwView, &m_afConstants[1])) return false;
  // The constants live in the shader, which this object does not own, so they are copied again at
  // each draw, after PlaceForView has filled slot 1.
  CopyConstants<CBBHNoiseEffectShader>(m_pShader, m_afConstants, 7);
  // The target's image, which the shader reads, drawn into its capture texture.
  if (m_pModelDraw != nullptr) m_pModelDraw->DrawModel(dwView, m_pTarget);
  return DrawBase(dwView);
}

bool CBBShimmerEffectObject::Setup(const S_EFFECT_DRAW_RESOURCES& resources) {
  return SetupKind(this, resources, kShaderItemBBShimmer, false);
}

bool CBBShimmerEffectObject::Advance(float fStep) {
  m_fClock += fStep;
  // Slots 1 and 2 are skipped: both take the screen x in Draw.
  m_afConstants[0] = m_fClock;
  m_afConstants[3] = 0.2f;
  m_afConstants[4] = 2.0f;
  m_afConstants[5] = 2.0f;
  m_afConstants[6] = 0.1f;
  m_afConstants[7] = 0.5f;
  return true;
}

bool CBBShimmerEffectObject::Draw(uint32_t dwView) {
  if (!PlaceForView(dwView, &m_afConstants[1])) return false;
  m_afConstants[2] = m_afConstants[1];
  CopyConstants<CBBShimmerEffectShader>(m_pShader, m_afConstants, 8);
  if (m_pModelDraw != nullptr) m_pModelDraw->DrawModel(dwView, m_pTarget);
  return DrawBase(dwView);
}

bool CBBConcentrationEffectObject::Setup(const S_EFFECT_DRAW_RESOURCES& resources) {
  // The one kind that also binds effect texture 0, as its second texture.
  return SetupKind(this, resources, kShaderItemBBConcentration, true);
}

bool CBBConcentrationEffectObject::Advance(float fStep) {
  m_fClock += fStep;
  // The clamp cuts off the negative half of the sine: a clock of 0.25 gives about 0.71, while 1.25
  // gives about -0.71 and so 0.
  const float fStrength = std::clamp(std::sin(m_fClock * zeb2::kPi), 0.0f, 1.0f);
  m_afConstants[2] = 1.2f;
  m_afConstants[3] = 1.2f;
  m_afConstants[4] = 1.2f;
  m_afConstants[5] = 1.0f * fStrength;
  return true;
}

bool CBBConcentrationEffectObject::Draw(uint32_t dwView) {
  // The screen x goes into slots 0 and 1 here, not after a time value as in the other kinds: this
  // shader gets the clock only through the strength. The target's image is not drawn either.
  if (!PlaceForView(dwView, &m_afConstants[0])) return false;
  m_afConstants[1] = m_afConstants[0];
  CopyConstants<CBBConcentrationEffectShader>(m_pShader, m_afConstants, 6);
  return DrawBase(dwView);
}

}  // namespace Effect
