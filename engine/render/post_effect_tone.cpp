/*
 * Draws the captured scene back to the destination through a pixel shader steered by one float,
 * fLerpWeight. Monotone and sepia share all of this and differ only in the program they pass to
 * CreateWith.
 */
#include "engine/render/post_effect_tone.h"

#include <cmath>

namespace zeb2 {

template <class T>
T* CPostEffectToneBase::CreateWith(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator,
                                   const S_POST_PROGRAM& program) {
  T* pObject = NewOnDevice<T>(pDevice, pAllocator);
  if (pObject == nullptr) return nullptr;
  pObject->m_pProgram = pDevice->CreatePixelShader(program.pCode, program.cbCode);
  // A failed shader leaves the handle null, so the single check below covers a missing program as
  // well as a missing constant.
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

CPostEffectToneBase::~CPostEffectToneBase() { ReleaseShared(m_pProgram); }

float ClampToneWeight(float fWeight) {
  // NaN fails every comparison, so the negated test catches it; fWeight <= 0.0f would let it
  // through to the shader.
  if (!(fWeight > 0.0f)) return 0.0f;  // negative or NaN
  return fWeight >= 1.0f ? 1.0f : fWeight;
}

bool CPostEffectToneBase::Render(float fWeight) {
  // The capture must end first, because the texture cannot be sampled while it is still a render
  // target.
  if (!EndCapture()) return false;
  // The capture texture is read with the sampler settings it has.
  m_pDevice->SetTexture(0, m_pTexture->GetEntry(), true);
  m_pDevice->SetPixelShader(m_pProgram);
  m_pProgram->SetFloat(m_hLerpWeight, ClampToneWeight(fWeight));
  DrawFullScreen();
  return true;
}

}  // namespace zeb2
