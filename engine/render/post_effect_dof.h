// Depth of field: blurs what lies in front of or behind the focus distance. The
// scene's depth is first merged into the alpha channel of the captured colour; a
// 256-texel lookup texture per screen, rebuilt when the focus changes, turns a stored
// depth into a sharpness between 0 and 1; the blur passes weight their taps by the
// sharpness of what they read, and the final pass mixes the sharp and blurred
// pictures by it.
//
// Quality mode 1 (the game's) blurs a quarter-size copy; mode 0 runs a two-pass
// separable blur at full size.
#pragma once

#include <cstdint>

#include "engine/render/camera_record.h"
#include "engine/render/post_effect.h"

namespace zeb2 {

constexpr float kDOFCutoffQuality1 = 0.0357142873f;
constexpr float kDOFCutoffQuality0 = 0.06666667f;

// Sharpness byte of lookup texel i (0..255) for a camera whose focus lies fFocus away,
// with near and far planes, vertical field of view, the camera's depth-of-field scale
// and the scene texture's height: 256 / (blur circle in pixels), clamped to 0..255 in
// float (NaN as 0) and truncated.
uint32_t DOFLookupValue(uint32_t uIndex, float fFocus, float fNear, float fFar, float fFieldOfView, float fScale,
                        uint32_t uHeight);
// The vector that packs a 24-bit depth held in three 8-bit channels: selector 1 reads
// it from green, blue and alpha, any other from red, green and blue.
void DOFDepthDotVector(uint32_t uSelector, float pVector[4]);

class CPostEffectDOFBase : public CPostEffectObject {
 public:
  // The capture protocol with the scene texture (and the depth texture as second
  // target when depth capture is on; false when it is on without a depth texture).
  virtual bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  // Binds the depth texture to a sampler stage (point sampled, clamped).
  virtual void BindDepthTexture(uint32_t uStage);
  // Keeps one reference to the depth texture, releasing the previous one.
  virtual void SetDepthTexture(CDX9Texture* pTexture) = 0;
  virtual void SetDepthCapture(bool bOn) = 0;
  // Creation hook, given the device and the screen count.
  virtual bool OnCreate(CDX9GraphicsDevice* pDevice, uint32_t uScreens) = 0;
  // Writes one lookup texel (4 bytes): red, green and blue the value, alpha 255.
  virtual void WriteLookupTexel(uint8_t* pTexel, uint32_t uValue) = 0;

 protected:
  CPostEffectDOFBase() = default;
  ~CPostEffectDOFBase() override = default;

  CPostEffectCapture m_Capture;             // holds the final destination
  CDX9Texture* m_pSceneTexture = nullptr;   // one reference
  CDX9Texture* m_pDepthTexture = nullptr;   // one reference
  bool m_bDepthCapture = false;
};

class CDX9PostEffectDOF final : public CPostEffectDOFBase {
 public:
  // One screen's pair of 256 x 1 lookup textures.
  struct S_LOOKUP {
    CDX9Texture* pTexture[2];
  };

  static CDX9PostEffectDOF* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, uint32_t uQuality,
                                   uint32_t uWidth, uint32_t uHeight, uint32_t uDepthSelector, bool bLookup,
                                   uint32_t uScreens);

  void SetDepthTexture(CDX9Texture* pTexture) override;
  void SetDepthCapture(bool bOn) override { m_bDepthCapture = bOn; }
  bool OnCreate(CDX9GraphicsDevice* /*pDevice*/, uint32_t /*uScreens*/) override { return true; }
  void WriteLookupTexel(uint8_t* pTexel, uint32_t uValue) override;

  // The texture the scene is captured into; one reference kept.
  void SetSceneTexture(CDX9Texture* pTexture);
  // Flips the lookup index and rebuilds that lookup texture of the screen from the
  // camera. True without doing anything outside quality modes 0 and 1; false when the
  // texture to write is missing or cannot be locked.
  bool UpdateFocus(const S_CAMERA& camera, uint32_t uScreen);
  // Draws the effect onto the final destination. False, drawing nothing, without a
  // depth or scene texture, for a screen whose first lookup texture is missing while
  // its second exists, or when the capture did not push its targets.
  bool Render(uint32_t uScreen);

  uint32_t GetQuality() const { return m_dwQuality; }
  uint32_t GetLookupIndex() const { return m_dwLookupIndex; }
  bool IsDepth16() const { return m_bDepth16; }
  CDX9Texture* GetQuarterA() const { return m_pQuarterA; }
  CDX9Texture* GetQuarterB() const { return m_pQuarterB; }
  CDX9Texture* GetFullTarget() const { return m_pFull; }
  CDX9Texture* GetLookup(uint32_t uScreen, uint32_t uIndex) const {
    return uScreen < m_dwScreens && uIndex < 2 ? m_pLookups[uScreen].pTexture[uIndex] : nullptr;
  }

  CDX9PostEffectDOF() = default;

 private:
  ~CDX9PostEffectDOF() override;
  bool Build(uint32_t uQuality, uint32_t uWidth, uint32_t uHeight, bool bLookup);
  // Writes the scene's depth into the alpha of the scene texture; false when the scene
  // texture has no surface or the push failed.
  bool MergeDepth();
  void BindLookup(uint32_t uStage, uint32_t uScreen);

  CPostEffectVS* m_pVS = nullptr;
  CPostEffectVS_16Point* m_pVS16 = nullptr;
  uint32_t m_dwWidth = 0;
  uint32_t m_dwHeight = 0;
  uint32_t m_dwWidth4 = 0;   // W4
  uint32_t m_dwHeight4 = 0;  // H4
  uint32_t m_dwDepthSelector = 3;
  bool m_bDepth16 = false;
  uint32_t m_dwQuality = 1;
  CDX9Texture* m_pQuarterA = nullptr;
  CDX9Texture* m_pQuarterB = nullptr;
  CDX9Texture* m_pFull = nullptr;
  uint32_t m_dwScreens = 0;
  uint32_t m_dwLookupIndex = 0;
  S_LOOKUP* m_pLookups = nullptr;  // in the same allocation, after the object
  CPostEffectPixelShaderBase* m_pMerge = nullptr;
  CPostEffectPixelShaderBase* m_pFinal1 = nullptr;
  CPostEffectPixelShaderBase* m_pDownScale = nullptr;
  CPostEffectPixelShaderBase* m_pMakeBlur = nullptr;
  CPostEffectPixelShaderBase* m_pFinal2 = nullptr;
};

// The front object the game holds.
class CPostEffectDOF final : public CPostEffectObject {
 public:
  static CPostEffectDOF* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, uint32_t uQuality,
                                uint32_t uWidth, uint32_t uHeight, uint32_t uDepthSelector, bool bLookup,
                                uint32_t uScreens);

  bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
    return m_pImpl->BeginCapture(dwFlags, dwRGBA, fDepth, dwStencil);
  }
  bool UpdateFocus(const S_CAMERA& camera, uint32_t uScreen) { return m_pImpl->UpdateFocus(camera, uScreen); }
  bool Render(uint32_t uScreen) { return m_pImpl->Render(uScreen); }
  CDX9PostEffectDOF* GetImpl() const { return m_pImpl; }

  CPostEffectDOF() = default;

 private:
  ~CPostEffectDOF() override;
  CDX9PostEffectDOF* m_pImpl = nullptr;
};

}  // namespace zeb2
