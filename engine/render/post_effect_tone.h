// Colour grading towards grey (monotone) or a sepia tone, by a weight between 0 and
// 1. Both follow the capture protocol: capture before the scene, render after it.
#pragma once

#include <cstdint>

#include "engine/render/post_effect.h"

namespace zeb2 {

// What monotone and sepia share: the capture texture, the program and its weight.
class CPostEffectToneBase : public CResource {
 public:
  void Destroy() override;
  // The texture the scene is captured into (a render-target texture); one reference
  // is kept, the previous one released.
  void SetCaptureTexture(CDX9Texture* pTexture);
  CDX9Texture* GetCaptureTexture() const { return m_pTexture; }
  // Pushes and clears the capture texture with the current depth surface; false
  // without a capture texture or when the targets could not be pushed.
  bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  // Pops the capture targets and draws the graded picture onto the final destination.
  // The weight is clamped to 0..1 (NaN counts as 0). False, drawing nothing, when the
  // capture did not push its targets.
  bool Render(float fWeight);

  CPostEffectToneBase() = default;

 protected:
  ~CPostEffectToneBase() override;
  template <class T>
  static T* CreateWith(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, const S_POST_PROGRAM& program);

  CDX9GraphicsDevice* m_pDevice = nullptr;  // one reference
  IMemoryAllocator* m_pAllocator = nullptr;
  CDX9Texture* m_pTexture = nullptr;        // one reference
  CDX9HLPixelShader* m_pProgram = nullptr;
  CPostEffectVS* m_pVS = nullptr;
  CPostEffectCapture m_Capture;             // holds the final destination
  plat::ConstantHandle m_hLerpWeight = nullptr;
};

class CPostEffectMonotone final : public CPostEffectToneBase {
 public:
  static CPostEffectMonotone* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator);
};

class CPostEffectSepia final : public CPostEffectToneBase {
 public:
  static CPostEffectSepia* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator);
};

// The weight as the programs receive it: clamped to 0..1, NaN as 0.
float ClampToneWeight(float fWeight);

}  // namespace zeb2
