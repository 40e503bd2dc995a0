/*
 * Both blurs let the game draw its scene into a texture, pop that target and draw the texture back
 * onto the one that was current before. The zoom blur needs just the captured picture and its
 * pixel program. The feedback blur alternates two buffers: BeginCapture picks the one to draw
 * into, Render mixes the other over it, and the mixture is the source of the next frame's trail.
 * BeginCapture therefore has to run before Render, with the buffers and their index unchanged in
 * between.
 */
#include "engine/render/post_effect_blur.h"

#include <cmath>

namespace zeb2 {

// --- motion blur ---------------------------------------------------------------------------

namespace {

class CMotionBlurZoomShader final : public CPostEffectPixelShaderBase {
 protected:
  // The program must declare both constants, because Render sets them through handles that Create
  // looks up once.
  bool FetchHandles() override {
    return Handle("g_fLerpWeight") != nullptr && Handle("g_vCenterTexCoord") != nullptr;
  }
};

}  // namespace

CPostEffectMotionBlur* CPostEffectMotionBlur::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator) {
  CPostEffectMotionBlur* pObject = NewOnDevice<CPostEffectMotionBlur>(pDevice, pAllocator);
  if (pObject == nullptr) return nullptr;
  pObject->m_pVS = CPostEffectVS::GetShared(pAllocator, pDevice);
  pObject->m_pZoom =
      CPostEffectPixelShaderBase::Make<CMotionBlurZoomShader>(pAllocator, pDevice, g_PostProgram_motion_blur_zoom);
  if (pObject->m_pVS == nullptr || pObject->m_pZoom == nullptr) {
    pObject->Destroy();
    return nullptr;
  }
  pObject->m_hLerpWeight = pObject->m_pZoom->Handle("g_fLerpWeight");
  pObject->m_hCenterTexCoord = pObject->m_pZoom->Handle("g_vCenterTexCoord");
  return pObject;
}

CPostEffectMotionBlur::~CPostEffectMotionBlur() { ReleaseShared(m_pZoom); }

// Strength 12 gives 0.012; 50 is cut to 30 and gives 0.03.
float CPostEffectMotionBlur::LerpWeight(float fStrength) {
  float s = fStrength;
  if (!(s > 0.0f)) s = 0.0f;  // zero, negative or NaN
  if (s >= kMaxStrength) s = kMaxStrength;
  return s * kWeightPerStrength;
}

bool CPostEffectMotionBlur::Render(float fStrength) {
  // The capture ends first, so the texture is no longer a render target when it is bound as the
  // source.
  if (!EndCapture()) return false;
  BindPostTexture(m_pDevice, 0, m_pTexture->GetEntry(), kPostFilterLinear);
  m_pZoom->Apply(m_pDevice);
  CDX9HLPixelShader* pProgram = m_pZoom->GetProgram();
  pProgram->SetFloat(m_hLerpWeight, LerpWeight(fStrength));
  const float fCenter[4] = {0.5f, 0.5f, 0.0f, 0.0f};
  pProgram->SetVector(m_hCenterTexCoord, fCenter);
  DrawFullScreen();
  return true;
}

// --- feedback blur ---------------------------------------------------------------------------

CPostEffectFeedBackBlur* CPostEffectFeedBackBlur::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator) {
  return NewOnDevice<CPostEffectFeedBackBlur>(pDevice, pAllocator);
}

CPostEffectFeedBackBlur::~CPostEffectFeedBackBlur() {
  m_Capture.Reset();
  ReleaseShared(m_pBuffers[0]);
  ReleaseShared(m_pBuffers[1]);
}

bool CPostEffectFeedBackBlur::SetBuffers(CDX9Texture* pBuffer0, CDX9Texture* pBuffer1) {
  if (pBuffer0 == nullptr || pBuffer1 == nullptr) return false;
  const S_DX9_GD_TEX_CTX* p0 = pBuffer0->GetEntry();
  const S_DX9_GD_TEX_CTX* p1 = pBuffer1->GetEntry();
  if (p0->wWidth != p1->wWidth || p0->wHeight != p1->wHeight) return false;
  if (pBuffer0->GetSurface(0) == nullptr || pBuffer1->GetSurface(0) == nullptr) return false;
  // New references are taken before the old ones go: if the game passes buffers already held here,
  // releasing first could destroy them.
  CDX9System::AddRefResource(pBuffer0);
  CDX9System::AddRefResource(pBuffer1);
  ReleaseShared(m_pBuffers[0]);
  ReleaseShared(m_pBuffers[1]);
  m_pBuffers[0] = pBuffer0;
  m_pBuffers[1] = pBuffer1;
  return true;
}

bool CPostEffectFeedBackBlur::BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  // Subtracting from 1 keeps the index at 0 or 1, and Render finds last frame's buffer at 1 -
  // m_dwIndex.
  m_dwIndex = 1 - m_dwIndex;
  m_Capture.Reset();
  const S_DX9_GD_TARGET_SET* pSet = m_pDevice->GetCurrentTargetSet();
  if (pSet == nullptr || pSet->uColorCount == 0 || pSet->pColor[0] == nullptr) return false;
  if (m_pBuffers[m_dwIndex] == nullptr) return false;
  return m_Capture.Begin(m_pDevice, m_pBuffers[m_dwIndex]->GetSurface(0), nullptr, dwFlags, dwRGBA, fDepth,
                         dwStencil);
}

float CPostEffectFeedBackBlur::TrailAlpha(float fTimeConstant, bool bReset) {
  if (bReset) return 0.0f;
  // T repeated blends at this opacity fade a picture to 1/255, one 8-bit step. T = 4 gives about
  // 0.25, and 0.25^4 is about 1/255. The small addend keeps T = 0 from dividing by zero; the
  // opacity is then 0.
  float a = std::pow(1.0f / 255.0f, 1.0f / (fTimeConstant + 0.00001f));
  if (std::isnan(a)) return 0.0f;
  // A large T tends to 1 and a negative one goes above it; the cap leaves the new frame a share of
  // at least 1/255.
  if (a > 254.0f / 255.0f) a = 254.0f / 255.0f;
  return a;
}

uint32_t CPostEffectFeedBackBlur::AlphaByte(float fAlpha) {
  float a = fAlpha;
  if (!(a > 0.0f)) a = 0.0f;  // negative or NaN
  if (a > 1.0f) a = 1.0f;
  return static_cast<uint32_t>(std::lround(a * 255.0f));
}

bool CPostEffectFeedBackBlur::Render(float fTimeConstant, float fMargin, bool bReset) {
  CDX9Texture* pCurrent = m_pBuffers[m_dwIndex];
  CDX9Texture* pLast = m_pBuffers[1 - m_dwIndex];
  // The current buffer must still be the pushed target, because the first sprite is drawn into it
  // before the capture ends.
  if (pCurrent == nullptr || pLast == nullptr || !m_Capture.IsCurrent(m_pDevice)) return false;
  CDX9GraphicsDevice* pDevice = m_pDevice;
  const uint32_t uAlpha = AlphaByte(TrailAlpha(fTimeConstant, bReset));
  const float fWidth = pCurrent->GetEntry()->wWidth;
  const float fHeight = pCurrent->GetEntry()->wHeight;
  const S_DX9_UVRECT whole{0.0f, 0.0f, 1.0f, 1.0f};

  S_POST_EFFECT_STATES states{};
  SaveBlendStates(pDevice, &states);
  SaveDepthStates(pDevice, &states);
  DisableDepth(pDevice);
  DisableBlending(pDevice);
  pDevice->SetBlendMode(kAlphaBlendMode);

  // Last frame, enlarged by the margin, blended over this frame in the current buffer.
  if (pDevice->Begin2D()) {
    pDevice->SetAlphaBlendEnable(true);
    pDevice->SetTexture(0, pLast->GetEntry(), true);
    // With width 1280 and margin 4 the sprite spans -4 to 1284. The opacity goes into the top byte
    // of a white colour: 64 gives 0x40FFFFFF.
    pDevice->DrawSpriteF(S_DX9_RECTF{-fMargin, -fMargin, fWidth + fMargin, fHeight + fMargin}, whole,
                         0x00FFFFFFu | (uAlpha << 24), 0.0f);
    pDevice->End2D();
  }

  // The pop sits between the two draws because the current buffer is the target of the first and
  // the source of the second.
  const bool bPopped = m_Capture.End(pDevice);
  // The current buffer, opaque, onto the final destination.
  if (bPopped && pDevice->Begin2D()) {
    pDevice->SetAlphaBlendEnable(false);
    pDevice->SetPrimitiveCombineMode(kCopyCombineMode, nullptr);
    pDevice->SetTexture(0, pCurrent->GetEntry(), true);
    pDevice->DrawSpriteF(S_DX9_RECTF{0.0f, 0.0f, fWidth, fHeight}, whole, 0xFFFFFFFFu, 0.0f);
    pDevice->End2D();
  }

  pDevice->SetTexture(0, nullptr, false);
  RestorePassStates(pDevice, states);
  return bPopped;
}

}  // namespace zeb2
