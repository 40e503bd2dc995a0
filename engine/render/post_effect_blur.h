// Two full-screen blurs for fast action: a radial zoom blur towards the screen centre
// (motion blur) and a trail that blends the previous frame, slightly enlarged, over
// the current one (feedback blur). Both follow the capture protocol.
#pragma once

#include <cstdint>

#include "engine/render/post_effect.h"

namespace zeb2 {

// Captures with SetCaptureTexture and BeginCapture of its base.
class CPostEffectMotionBlur final : public CPostEffectTextureCapture {
 public:
  static constexpr float kMaxStrength = 30.0f;
  static constexpr float kWeightPerStrength = 0.001f;

  static CPostEffectMotionBlur* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator);

  // Pops the capture targets and draws the zoom blur onto the final destination.
  // False, drawing nothing, when the capture did not push its targets.
  bool Render(float fStrength);

  // The program's weight for a strength: clamped to 0..30 (NaN as 0), times 0.001.
  static float LerpWeight(float fStrength);

  CPostEffectMotionBlur() = default;

 private:
  ~CPostEffectMotionBlur() override;

  CPostEffectPixelShaderBase* m_pZoom = nullptr;
  plat::ConstantHandle m_hLerpWeight = nullptr;
  plat::ConstantHandle m_hCenterTexCoord = nullptr;
};

class CPostEffectFeedBackBlur final : public CPostEffectObject {
 public:
  // The standard alpha blend: add, source alpha, inverse source alpha.
  static constexpr uint32_t kAlphaBlendMode = 0x14510400u;
  // 2D texture-stage mode of the final copy.
  static constexpr uint32_t kCopyCombineMode = 3;

  static CPostEffectFeedBackBlur* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator);

  // The two full-screen buffers (render-target textures of equal size) the game gives
  // every feedback blur; false, keeping the previous ones, when either is missing or
  // their sizes differ.
  bool SetBuffers(CDX9Texture* pBuffer0, CDX9Texture* pBuffer1);
  // Flips the buffer index, then pushes and clears the buffer of the new index; false
  // (the index still flipped) without a current colour target or buffers.
  bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  // Blends last frame, enlarged by fMargin pixels on every side, over this frame, then
  // copies the result to the final destination. False, drawing nothing, when the
  // capture did not push its targets.
  bool Render(float fTimeConstant, float fMargin, bool bReset);

  uint32_t GetBufferIndex() const { return m_dwIndex; }
  // Opacity of last frame for a time constant: (1/255)^(1/T), at most 254/255, 0 on
  // reset; NaN counts as 0.
  static float TrailAlpha(float fTimeConstant, bool bReset);
  // The alpha byte of an opacity: clamped to 0..1 in float (NaN as 0), rounded.
  static uint32_t AlphaByte(float fAlpha);

  CPostEffectFeedBackBlur() = default;

 private:
  ~CPostEffectFeedBackBlur() override;

  uint32_t m_dwIndex = 0;
  CDX9Texture* m_pBuffers[2] = {};          // one reference each
  CPostEffectCapture m_Capture;             // holds the final destination
};

}  // namespace zeb2
