// Colour grading towards grey (monotone) or a sepia tone, by a weight between 0 and
// 1. Both follow the capture protocol: capture before the scene, render after it.
#pragma once

#include <cstdint>

#include "engine/render/post_effect.h"

namespace zeb2 {

// What monotone and sepia share: the program and its weight. The scene is captured
// with SetCaptureTexture and BeginCapture of the base.
class CPostEffectToneBase : public CPostEffectTextureCapture {
 public:
  // Pops the capture targets and draws the graded picture onto the final destination.
  // The weight is clamped to 0..1 (NaN counts as 0). False, drawing nothing, when the
  // capture did not push its targets.
  bool Render(float fWeight);

  CPostEffectToneBase() = default;

 protected:
  ~CPostEffectToneBase() override;
  template <class T>
  static T* CreateWith(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, const S_POST_PROGRAM& program);

  CDX9HLPixelShader* m_pProgram = nullptr;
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
