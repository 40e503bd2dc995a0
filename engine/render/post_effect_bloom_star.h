// Bloom and star: bright parts of the picture glow and throw four-pointed streaks.
// The captured scene is reduced to a quarter, a bright pass keeps what exceeds a
// threshold, a small Gaussian softens it; the bloom halves it again and blurs it with
// a large separable Gaussian, the star draws four directional streaks of three passes
// each; a final pass adds both, scaled, to the scene.
//
// Textures with two extra texels keep a one-texel border that is never drawn
// (scissor), so blur taps at their edges read black.
#pragma once

#include <cstdint>

#include "engine/render/post_effect.h"

namespace zeb2 {

// The game's parameters for one render.
struct S_BLOOM_STAR_PARAM {
  float fBrightScale;
  float fBrightThreshold;
  float fBloomScale;
  float fStarScale;
  float fSceneScale;
  uint8_t bBloomOn;
  uint8_t bStarOn;
};

// --- the constants of the passes, as the passes send them --------------------------------

// 13 taps of the 5x5 Gaussian: offsets (x, y in texture units for a texel of
// 1/uWidth x 1/uHeight, z = w = 0) and weights exp(-(x² + y²) / 2) / sqrt(2π)
// normalised to sum 1, for integer texel offsets with |x| + |y| <= 2.
void BloomStarGauss5x5(uint32_t uWidth, uint32_t uHeight, float pOffsets[13][4], float pWeights[13]);
// 7 taps of the separable Gaussian (σ = 3) along x (bHorizontal) or y, reading two
// texels per tap through filtering: centre 2·G(0), then ±(2i - 0.5) texels weighing
// 2·(G(2i - 1) + G(2i)) for i = 1..3. Weights act on rgb; alpha weighs 1.
void BloomStarGaussBlur(bool bHorizontal, uint32_t uSize, float pOffsets[7][4], float pWeights[7][4]);
// The star's colour of pass p (0..2), sample s (0..7): rgb and alpha 0.
void BloomStarStarColor(uint32_t uPass, uint32_t uSample, float pColor[4]);
// Offsets and weights of pass p (0..2) of line n (0..3) for a star source of
// uWidth x uHeight; samples whose offset reaches 0.9 in u or v are zeroed.
void BloomStarStarPass(uint32_t uLine, uint32_t uPass, uint32_t uWidth, uint32_t uHeight, float pOffsets[8][4],
                       float pWeights[8][4]);

// --- pass objects ---------------------------------------------------------------------------

// A pass: one pixel program and the draw that feeds it.
class CBloomStarPass : public CPostEffectObject {
 public:
  CPostEffectPixelShaderBase* GetShader() const { return m_pShader; }

  CBloomStarPass() = default;

 protected:
  ~CBloomStarPass() override;
  template <class TPass, class TShader>
  static TPass* MakePass(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice, const S_POST_PROGRAM& program);

  CPostEffectPixelShaderBase* m_pShader = nullptr;
};

// Quarter-size downscale, point sampled (16 taps) for floating-point sources.
class CDownScale4x4 final : public CBloomStarPass {
 public:
  static CDownScale4x4* Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);
  void Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, const S_DX9_UVRECT& uv);
};

// Quarter-size downscale through filtering (4 taps).
class CDownScale4x4_Linear final : public CBloomStarPass {
 public:
  static CDownScale4x4_Linear* Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);
  void Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, const S_DX9_UVRECT& uv);
};

// Half-size downscale, one filtered tap.
class CDownScale2x2_Linear final : public CBloomStarPass {
 public:
  static CDownScale2x2_Linear* Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);
  void Draw(CPostEffectVS* pVS, const S_DX9_UVRECT& uv);
};

// The 13-tap 5x5 Gaussian.
class CGaussBlur5x5 final : public CBloomStarPass {
 public:
  static CGaussBlur5x5* Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);
  void Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, const S_DX9_UVRECT& uv);
};

// One axis of the separable Gaussian.
class CGaussBlur final : public CBloomStarPass {
 public:
  static CGaussBlur* Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice);
  void Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, bool bHorizontal, const S_DX9_UVRECT& uv);
};

class CDX9PostEffectBloomStar;

// The star: four lines of three passes each, through two intermediate targets.
class CStar_Base : public CBloomStarPass {
 public:
  static constexpr uint32_t kLines = 4;
  static constexpr uint32_t kPasses = 3;

  // Makes the program and the intermediates (the star texture's size and format).
  static CStar_Base* Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice, CDX9Texture* pStarTexture);
  // Draws the star of pSource into the star texture (additive blending is the
  // caller's); each target is pushed through the effect's cleared-target push.
  virtual bool DrawStar(CDX9PostEffectBloomStar* pEffect, CPostEffectVS* pVS, CDX9Texture* pSource);
  virtual bool Prepare() { return true; }
  virtual bool CreateProgram();
  virtual uint32_t GetIntermediateCount() const { return 2; }
  // The target of a line's last pass.
  virtual CDX9Texture* GetLineTarget(uint32_t /*uLine*/) const { return m_pStarTexture; }
  virtual float GetLineWeight() const { return 1.0f / static_cast<float>(kLines); }

  CDX9Texture* GetIntermediate(uint32_t uIndex) const { return uIndex < 2 ? m_pIntermediate[uIndex] : nullptr; }

  CStar_Base() = default;

 protected:
  ~CStar_Base() override;

  CDX9Texture* m_pStarTexture = nullptr;        // one reference
  CDX9Texture* m_pIntermediate[2] = {};         // one reference each
};

// --- the effect -----------------------------------------------------------------------------

class CPostEffectBloomStarBase : public CPostEffectObject {
 public:
  // The capture protocol with the source texture.
  virtual bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil);
  // Pushes the texture's surface (with the current depth surface) and clears it with
  // flags 15, colour 0, depth 1; true only when the set was pushed.
  virtual bool PushClearedTarget(CDX9Texture* pTexture) = 0;
  virtual bool UsesLinearDownscale() const { return true; }

 protected:
  CPostEffectBloomStarBase() = default;
  ~CPostEffectBloomStarBase() override = default;
  virtual CDX9Texture* GetCaptureTexture() const = 0;
  virtual CDX9GraphicsDevice* GetCaptureDevice() const = 0;

  CPostEffectCapture m_Capture;  // holds the final destination
};

class CDX9PostEffectBloomStar final : public CPostEffectBloomStarBase {
 public:
  static constexpr uint32_t kBlendAdd = 0x4104100u;         // add, one, one
  static constexpr uint32_t kBlendAlpha = 0x14510400u;      // add, source alpha, inverse source alpha

  static CDX9PostEffectBloomStar* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, uint32_t uWidth,
                                         uint32_t uHeight, bool bHighDynamicRange);

  bool PushClearedTarget(CDX9Texture* pTexture) override;
  bool UsesLinearDownscale() const override { return !m_bHighDynamicRange; }

  bool SetSourceTexture(CDX9Texture* pTexture);
  // Draws the effect onto the final destination. False, drawing nothing, when the
  // capture did not push its targets.
  bool Render(const S_BLOOM_STAR_PARAM& param);

  uint32_t GetWorkWidth() const { return m_dwWorkWidth; }
  uint32_t GetWorkHeight() const { return m_dwWorkHeight; }
  CDX9Texture* GetScaledScene() const { return m_pScaledScene; }
  CDX9Texture* GetBright() const { return m_pBright; }
  CDX9Texture* GetBloomSource() const { return m_pBloomSource; }
  CDX9Texture* GetStar() const { return m_pStar; }
  CDX9Texture* GetBloomA() const { return m_pBloomA; }
  CDX9Texture* GetBloomB() const { return m_pBloomB; }
  CDX9Texture* GetBloomResult() const { return m_pBloomResult; }
  CStar_Base* GetStarPass() const { return m_pStarPass; }

  CDX9PostEffectBloomStar() = default;

 private:
  ~CDX9PostEffectBloomStar() override;
  CDX9Texture* GetCaptureTexture() const override { return m_pSource; }
  CDX9GraphicsDevice* GetCaptureDevice() const override { return m_pDevice; }
  bool Build(uint32_t uWidth, uint32_t uHeight);
  // Draws a pass into pTarget (pushed and cleared, popped afterwards); bInner limits
  // drawing to the target's inner rectangle. Nothing is drawn when the push failed.
  template <class F>
  void RunPass(CDX9Texture* pTarget, bool bInner, F&& fnDraw);

  bool m_bHighDynamicRange = false;
  uint32_t m_dwSourceWidth = 0;
  uint32_t m_dwSourceHeight = 0;
  uint32_t m_dwWorkWidth = 0;   // W8
  uint32_t m_dwWorkHeight = 0;  // H8
  CPostEffectVS* m_pVS = nullptr;
  CDownScale4x4* m_pDownScale4x4 = nullptr;
  CDownScale4x4_Linear* m_pDownScale4x4Linear = nullptr;
  CDownScale2x2_Linear* m_pDownScale2x2 = nullptr;
  CGaussBlur5x5* m_pGauss5x5 = nullptr;
  CGaussBlur* m_pGauss = nullptr;
  CStar_Base* m_pStarPass = nullptr;
  CPostEffectPixelShaderBase* m_pBrightPass = nullptr;
  // Final programs by (bloom on, star on): [1][1], [1][0], [0][1], [0][0].
  CPostEffectPixelShaderBase* m_pFinal[2][2] = {};
  CDX9Texture* m_pSource = nullptr;  // one reference
  uint32_t m_dwFormat = 0;           // code 9's format
  uint32_t m_dwScaledFormat = 0;     // code 12's with the flag, else code 9's
  CDX9Texture* m_pScaledScene = nullptr;
  CDX9Texture* m_pBright = nullptr;
  CDX9Texture* m_pBloomSource = nullptr;
  CDX9Texture* m_pStar = nullptr;
  CDX9Texture* m_pBloomA = nullptr;
  CDX9Texture* m_pBloomB = nullptr;
  CDX9Texture* m_pBloomResult = nullptr;
};

// The front object the game holds.
class CPostEffectBloomStar final : public CPostEffectObject {
 public:
  static CPostEffectBloomStar* Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, uint32_t uWidth,
                                      uint32_t uHeight, bool bHighDynamicRange);

  // Accepted (one reference kept, the previous released) only when the texture has
  // the scaled scene's format (either 8-bit RGBA layout without high dynamic range)
  // and the source size.
  bool SetSourceTexture(CDX9Texture* pTexture) { return m_pImpl->SetSourceTexture(pTexture); }
  bool BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
    return m_pImpl->BeginCapture(dwFlags, dwRGBA, fDepth, dwStencil);
  }
  bool Render(const S_BLOOM_STAR_PARAM& param) { return m_pImpl->Render(param); }
  CDX9PostEffectBloomStar* GetImpl() const { return m_pImpl; }

  CPostEffectBloomStar() = default;

 private:
  ~CPostEffectBloomStar() override;
  CDX9PostEffectBloomStar* m_pImpl = nullptr;
};

}  // namespace zeb2
