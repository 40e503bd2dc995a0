#include "engine/render/post_effect_tone.h"

#include <cmath>

namespace zeb2 {

template <class T>
T* CPostEffectToneBase::CreateWith(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator,
                                   const S_POST_PROGRAM& program) {
  if (pDevice == nullptr) return nullptr;
  T* pObject = NewInAllocator<T>(pAllocator);
  if (pObject == nullptr) return nullptr;
  pObject->m_pAllocator = pAllocator;
  CDX9System::AddRefResource(pDevice);
  pObject->m_pDevice = pDevice;
  pObject->m_pProgram = pDevice->CreatePixelShader(program.pCode, program.cbCode);
  if (pObject->m_pProgram != nullptr) {
    pObject->m_hLerpWeight = pObject->m_pProgram->GetConstantByName(nullptr, "fLerpWeight");
  }
  pObject->m_pVS = CPostEffectVS::GetShared(pAllocator, pDevice);
  if (pObject->m_hLerpWeight == nullptr || pObject->m_pVS == nullptr) {
    pObject->Destroy();
    return nullptr;
  }
  return pObject;
}

CPostEffectMonotone* CPostEffectMonotone::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator) {
  return CreateWith<CPostEffectMonotone>(pDevice, pAllocator, g_PostProgram_monotone);
}

CPostEffectSepia* CPostEffectSepia::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator) {
  return CreateWith<CPostEffectSepia>(pDevice, pAllocator, g_PostProgram_sepia);
}

CPostEffectToneBase::~CPostEffectToneBase() {
  m_Capture.Reset();
  ReleaseShared(m_pTexture);
  ReleaseShared(m_pProgram);
  ReleaseShared(m_pVS);
  ReleaseShared(m_pDevice);
}

void CPostEffectToneBase::Destroy() {
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CPostEffectToneBase();
  pAllocator->Free(this);
}

void CPostEffectToneBase::SetCaptureTexture(CDX9Texture* pTexture) {
  if (pTexture == m_pTexture) return;
  CDX9System::AddRefResource(pTexture);
  ReleaseShared(m_pTexture);
  m_pTexture = pTexture;
}

bool CPostEffectToneBase::BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  if (m_pTexture == nullptr) return false;
  return m_Capture.Begin(m_pDevice, m_pTexture->GetSurface(0), nullptr, dwFlags, dwRGBA, fDepth, dwStencil);
}

float ClampToneWeight(float fWeight) {
  if (!(fWeight > 0.0f)) return 0.0f;  // negative or NaN
  return fWeight >= 1.0f ? 1.0f : fWeight;
}

bool CPostEffectToneBase::Render(float fWeight) {
  if (m_pTexture == nullptr || !m_Capture.End(m_pDevice)) return false;
  CDX9GraphicsDevice* pDevice = m_pDevice;
  // The capture texture is read with the sampler settings it has.
  pDevice->SetTexture(0, m_pTexture->GetEntry(), true);
  pDevice->SetPixelShader(m_pProgram);
  m_pProgram->SetFloat(m_hLerpWeight, ClampToneWeight(fWeight));
  S_POST_EFFECT_STATES states{};
  SaveBlendStates(pDevice, &states);
  SaveDepthStates(pDevice, &states);
  DisableBlending(pDevice);
  DisableDepth(pDevice);
  m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
  pDevice->SetTexture(0, nullptr, false);
  RestoreBlendStates(pDevice, states);
  RestoreDepthStates(pDevice, states);
  return true;
}

}  // namespace zeb2
