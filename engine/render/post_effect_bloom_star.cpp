/*
 * Draws a bloom and star glow over a captured scene using a chain of pixel shader passes. The free
 * functions at the top compute tap offsets and weights, the pass objects upload them and draw one
 * rectangle, and the effect object owns the render targets and runs the passes in a fixed order.
 * Each step reads the texture that an earlier one wrote, from the quarter-size scene copy through
 * bright pass and blurs to the final mix. SetSourceTexture must have accepted a texture before
 * Render can succeed. Construction has two phases: a Create function allocates the object, then
 * destroys it and returns null if any resource is lacking.
 */
#include "engine/render/post_effect_bloom_star.h"

#include <cmath>
#include <numbers>

namespace zeb2 {

namespace {


// These lists name the shader constants of each pass. The same strings are passed to Handle when
// the constants are set, so a renamed constant has to change in both places.
struct SOffsetNames {
  static constexpr const char* kNames[] = {"g_vOffsets"};
};
struct SNoNames {
  // Standard C++ has no zero-length arrays, so a shader without constants lists one null entry.
  static constexpr const char* kNames[] = {nullptr};
};
struct SGauss5x5Names {
  static constexpr const char* kNames[] = {"g_vGaussOffsets", "g_fGaussWeights"};
};
struct SGaussNames {
  static constexpr const char* kNames[] = {"g_vOffsets", "g_vWeights"};
};
struct SStarNames {
  static constexpr const char* kNames[] = {"g_vOffsets", "g_vWeights", "g_fStarWeight"};
};
struct SBrightNames {
  static constexpr const char* kNames[] = {"g_fBrightScale", "g_fBrightThreshold"};
};
struct SFinalOnOnNames {
  static constexpr const char* kNames[] = {"g_fSceneScale", "g_fBloomScale", "g_fStarScale"};
};
struct SFinalOnOffNames {
  static constexpr const char* kNames[] = {"g_fSceneScale", "g_fBloomScale"};
};
struct SFinalOffOnNames {
  static constexpr const char* kNames[] = {"g_fSceneScale", "g_fStarScale"};
};
struct SFinalOffOffNames {
  static constexpr const char* kNames[] = {"g_fSceneScale"};
};

using CDownScale4x4_Common = CPostEffectShaderWith<SOffsetNames>;
using CDownScale4x4_Linear_Common = CPostEffectShaderWith<SOffsetNames>;
using CDownScale2x2_Linear_Common = CPostEffectShaderWith<SNoNames>;
using CGaussBlur5x5_Common = CPostEffectShaderWith<SGauss5x5Names>;
using CGaussBlur_Common = CPostEffectShaderWith<SGaussNames>;
using CStar_Common = CPostEffectShaderWith<SStarNames>;
using CBrightPassFilter_BloomStar = CPostEffectShaderWith<SBrightNames>;
using CFinalBloomOnStarOn_BloomStar = CPostEffectShaderWith<SFinalOnOnNames>;
using CFinalBloomOnStarOff_BloomStar = CPostEffectShaderWith<SFinalOnOffNames>;
using CFinalBloomOffStarOn_BloomStar = CPostEffectShaderWith<SFinalOffOnNames>;
using CFinalBloomOffStarOff_BloomStar = CPostEffectShaderWith<SFinalOffOffNames>;


// Star base colours, one per sample.
constexpr float kStarBaseColors[8][3] = {
    {0.5f, 0.5f, 0.5f}, {0.8f, 0.3f, 0.3f}, {1.0f, 0.2f, 0.2f}, {0.5f, 0.2f, 0.6f},
    {0.2f, 0.2f, 1.0f}, {0.2f, 0.3f, 0.7f}, {0.2f, 0.6f, 0.2f}, {0.3f, 0.5f, 0.3f},
};

// Leaves out a border one texel wide. A target made 342 wide gives left 1 and right 341, which is
// the 340 texels of real image.
plat::RECT InnerRect(CDX9Texture* pTexture) {
  const S_DX9_GD_TEX_CTX* pEntry = pTexture->GetEntry();
  return plat::RECT{1, 1, static_cast<int32_t>(pEntry->wWidth) - 1, static_cast<int32_t>(pEntry->wHeight) - 1};
}

S_DX9_UVRECT MapRect(CDX9Texture* pSource, const plat::RECT* pSourceRect, CDX9Texture* pDest,
                     const plat::RECT* pDestRect) {
  // Starting from the full texture keeps the returned rectangle defined even if ComputeUVRect were
  // to write nothing.
  S_DX9_UVRECT uv{0.0f, 0.0f, 1.0f, 1.0f};
  ComputeUVRect(pSource->GetEntry(), pSourceRect, pDest->GetEntry(), pDestRect, &uv);
  return uv;
}

}  // namespace

// --- constants ---------------------------------------------------------------------------------

void BloomStarGauss5x5(uint32_t uWidth, uint32_t uHeight, float pOffsets[13][4], float pWeights[13]) {
  // Weights are gathered in double first because the divisor is known only once all 13 taps have
  // been visited.
  double weights[13] = {};
  double sum = 0.0;
  uint32_t n = 0;
  for (int y = -2; y <= 2; ++y) {
    for (int x = -2; x <= 2; ++x) {
      // Keeps the diamond inside the 5x5 grid: rows of 1, 3, 5, 3 and 1 taps, 13 in all, which is
      // the size of both output arrays. Widening the limit would write past them.
      if (std::abs(x) + std::abs(y) > 2) continue;
      pOffsets[n][0] = static_cast<float>(x) / static_cast<float>(uWidth);
      pOffsets[n][1] = static_cast<float>(y) / static_cast<float>(uHeight);
      pOffsets[n][2] = 0.0f;
      pOffsets[n][3] = 0.0f;
      // A Gaussian with a standard deviation of one texel. The constant divisor cancels out in the
      // normalisation below.
      weights[n] = std::exp(-(x * x + y * y) / 2.0) / std::sqrt(2.0 * std::numbers::pi);
      sum += weights[n];
      ++n;
    }
  }
  // Dividing by the sum makes the weights add up to 1, so the blur keeps overall brightness. The
  // raw terms relative to the centre are 1, 0.607, 0.368 and 0.135, which leaves the centre tap
  // about 0.184.
  for (uint32_t i = 0; i < 13; ++i) pWeights[i] = static_cast<float>(weights[i] / sum);
}

void BloomStarGaussBlur(bool bHorizontal, uint32_t uSize, float pOffsets[7][4], float pWeights[7][4]) {
  // A Gaussian with a standard deviation of three texels, since 18 is 2 * 3 * 3.
  const auto G = [](double x) { return std::exp(-x * x / 18.0) / std::sqrt(18.0 * std::numbers::pi); };
  const float fTexel = 1.0f / static_cast<float>(uSize);
  const auto Put = [&](uint32_t i, double texels, double weight) {
    const float o = static_cast<float>(texels) * fTexel;
    pOffsets[i][0] = bHorizontal ? o : 0.0f;
    pOffsets[i][1] = bHorizontal ? 0.0f : o;
    pOffsets[i][2] = 0.0f;
    pOffsets[i][3] = 0.0f;
    const float w = static_cast<float>(weight);
    pWeights[i][0] = pWeights[i][1] = pWeights[i][2] = w;
    // Only the colour channels carry the Gaussian weight; the fourth component is a constant 1.
    pWeights[i][3] = 1.0f;
  };
  // The doubled weights add up to about 1.94 over the seven taps, not to 1, so one direction of
  // this blur nearly doubles the colour sum. Normalising them would dim the bloom.
  Put(0, 0.0, 2.0 * G(0.0));
  for (uint32_t i = 1; i <= 3; ++i) {
    // Each tap stands for two neighbouring texels. For i = 1 the offset is 1.5, where linear
    // filtering returns the average of texels 1 and 2, and the weight is 2 * (G(1) + G(2)), about
    // 0.465. The pairs reach out to texel 6 on both sides, so the source has to be bound with
    // linear filtering.
    const double weight = 2.0 * (G(2.0 * i - 1.0) + G(2.0 * i));
    Put(2 * i - 1, 2.0 * i - 0.5, weight);
    Put(2 * i, -(2.0 * i - 0.5), weight);
  }
}

void BloomStarStarColor(uint32_t uPass, uint32_t uSample, float pColor[4]) {
  // The larger uPass is, the closer the colour gets to the grey 0.63. At uPass 2 the ratio is 1
  // and every sample is plain 0.63; at uPass 0 the red of sample 2 is 1.0 * 2/3 + 0.21 = 0.877,
  // then averaged with 0.63 to about 0.753.
  const float r = static_cast<float>(uPass + 1) / 3.0f;
  for (int c = 0; c < 3; ++c) {
    const float b = kStarBaseColors[uSample & 7][c];
    const float lerp = b * (1.0f - r) + 0.63f * r;
    pColor[c] = (lerp + 0.63f) * 0.5f;
  }
  pColor[3] = 0.0f;
}

void BloomStarStarPass(uint32_t uLine, uint32_t uPass, uint32_t uWidth, uint32_t uHeight, float pOffsets[8][4],
                       float pWeights[8][4]) {
  // The falloff exponent shrinks as the texture grows, so samples fade more slowly on larger
  // textures. With 480 + 270 texels k is about 0.212.
  const double k = 132.7750702 / static_cast<double>(uWidth + uHeight) * 1.2;
  // Successive lines are a quarter turn apart, and the whole set is tilted by 0.4363323 radians,
  // which is 25 degrees.
  const double theta = uLine * 2.0 * std::numbers::pi * 0.25 + 0.4363323;
  double stepU = 0.3 * std::sin(theta) / uWidth;
  double stepV = 0.3 * std::cos(theta) / uHeight;
  // Each pass steps eight times as far as the one before: 0.3, 2.4, then 19.2 texels. Since a pass
  // takes eight samples, the next pass starts its steps exactly where the previous span ends, and
  // three passes act like a streak of 8 * 8 * 8 = 512 samples.
  for (uint32_t p = 0; p < uPass; ++p) {
    stepU *= 8.0;
    stepV *= 8.0;
  }
  for (uint32_t s = 0; s < 8; ++s) {
    const double u = s * stepU;
    const double v = s * stepV;
    float color[4];
    // The pass index is reversed, so the first pass is neutral grey and the tint is strongest in
    // the last one. The subtraction is unsigned, so uPass must not exceed 2.
    BloomStarStarColor(2 - uPass, s, color);
    const double scale = std::pow(0.95, s * k) * (uPass + 1) * 0.5;
    // Samples that would land 0.9 or more of the texture away on either axis get a zero offset and
    // zero weight, so they add nothing to the streak.
    const bool bOutside = std::fabs(u) >= 0.9 || std::fabs(v) >= 0.9;
    pOffsets[s][0] = bOutside ? 0.0f : static_cast<float>(u);
    pOffsets[s][1] = bOutside ? 0.0f : static_cast<float>(v);
    pOffsets[s][2] = 0.0f;
    pOffsets[s][3] = 0.0f;
    for (int c = 0; c < 4; ++c) pWeights[s][c] = bOutside ? 0.0f : static_cast<float>(scale * color[c]);
  }
}

// --- pass objects ---------------------------------------------------------------------------------

template <class TPass, class TShader>
TPass* CBloomStarPass::MakePass(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice,
                                const S_POST_PROGRAM& program) {
  // The pass object exists before its shader does, so a shader failure has to destroy the object
  // as well. Callers receive either a complete pass or null.
  TPass* pPass = NewOnDevice<TPass>(pDevice, pAllocator);
  if (pPass == nullptr) return nullptr;
  pPass->m_pShader = CPostEffectPixelShaderBase::Make<TShader>(pAllocator, pDevice, program);
  if (pPass->m_pShader == nullptr) {
    pPass->Destroy();
    return nullptr;
  }
  return pPass;
}

CBloomStarPass::~CBloomStarPass() { ReleaseShared(m_pShader); }

CDownScale4x4* CDownScale4x4::Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  return MakePass<CDownScale4x4, CDownScale4x4_Common>(pAllocator, pDevice, g_PostProgram_bs_downscale4x4);
}

void CDownScale4x4::Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, const S_DX9_UVRECT& uv) {
  // Sixteen taps at -1.5, -0.5, 0.5 and 1.5 texels on each axis. When the image shrinks exactly
  // four times, the sample point lies on the corner in the middle of a 4x4 block, so these offsets
  // hit the texel centres and point filtering is enough.
  float offsets[16][4] = {};
  const float fU = 1.0f / pSource->wWidth;
  const float fV = 1.0f / pSource->wHeight;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      offsets[y * 4 + x][0] = (static_cast<float>(x) - 1.5f) * fU;
      offsets[y * 4 + x][1] = (static_cast<float>(y) - 1.5f) * fV;
    }
  }
  m_pShader->Apply(m_pDevice);
  m_pShader->GetProgram()->SetVectorArray(m_pShader->Handle("g_vOffsets"), &offsets[0][0], 16);
  pVS->DrawRect(uv);
}

CDownScale4x4_Linear* CDownScale4x4_Linear::Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  return MakePass<CDownScale4x4_Linear, CDownScale4x4_Linear_Common>(pAllocator, pDevice,
                                                                     g_PostProgram_bs_downscale4x4_linear);
}

void CDownScale4x4_Linear::Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, const S_DX9_UVRECT& uv) {
  const float fU = 1.0f / pSource->wWidth;
  const float fV = 1.0f / pSource->wHeight;
  // Taps one texel from the middle of a 4x4 block fall on the corner shared by a 2x2 group. Linear
  // filtering averages that group, so four taps cover all sixteen texels; with point filtering
  // most of them would be missed.
  const float offsets[4][4] = {{-fU, -fV, 0, 0}, {fU, -fV, 0, 0}, {-fU, fV, 0, 0}, {fU, fV, 0, 0}};
  m_pShader->Apply(m_pDevice);
  m_pShader->GetProgram()->SetVectorArray(m_pShader->Handle("g_vOffsets"), &offsets[0][0], 4);
  pVS->DrawRect(uv);
}

CDownScale2x2_Linear* CDownScale2x2_Linear::Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  return MakePass<CDownScale2x2_Linear, CDownScale2x2_Linear_Common>(pAllocator, pDevice,
                                                                     g_PostProgram_bs_downscale2x2_linear);
}

// Uploads no constants: at half size the sample point sits between four texels, so the averaging
// rests on the linear filter that the caller bound.
void CDownScale2x2_Linear::Draw(CPostEffectVS* pVS, const S_DX9_UVRECT& uv) {
  m_pShader->Apply(m_pDevice);
  pVS->DrawRect(uv);
}

CGaussBlur5x5* CGaussBlur5x5::Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  return MakePass<CGaussBlur5x5, CGaussBlur5x5_Common>(pAllocator, pDevice, g_PostProgram_bs_gauss5x5);
}

void CGaussBlur5x5::Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, const S_DX9_UVRECT& uv) {
  float offsets[13][4];
  float weights[13];
  // Offsets are in texels of the texture being read, so pSource must be the texture bound to stage
  // 0, not the target.
  BloomStarGauss5x5(pSource->wWidth, pSource->wHeight, offsets, weights);
  m_pShader->Apply(m_pDevice);
  CDX9HLPixelShader* pProgram = m_pShader->GetProgram();
  pProgram->SetVectorArray(m_pShader->Handle("g_vGaussOffsets"), &offsets[0][0], 13);
  pProgram->SetFloatArray(m_pShader->Handle("g_fGaussWeights"), weights, 13);
  pVS->DrawRect(uv);
}

CGaussBlur* CGaussBlur::Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice) {
  return MakePass<CGaussBlur, CGaussBlur_Common>(pAllocator, pDevice, g_PostProgram_bs_gauss_blur);
}

void CGaussBlur::Draw(CPostEffectVS* pVS, const S_DX9_GD_TEX_CTX* pSource, bool bHorizontal, const S_DX9_UVRECT& uv) {
  float offsets[7][4];
  float weights[7][4];
  // Only the size along the blur direction matters, as the other offset component stays zero. A
  // full blur needs two draws, one for each direction.
  BloomStarGaussBlur(bHorizontal, bHorizontal ? pSource->wWidth : pSource->wHeight, offsets, weights);
  m_pShader->Apply(m_pDevice);
  CDX9HLPixelShader* pProgram = m_pShader->GetProgram();
  pProgram->SetVectorArray(m_pShader->Handle("g_vOffsets"), &offsets[0][0], 7);
  pProgram->SetVectorArray(m_pShader->Handle("g_vWeights"), &weights[0][0], 7);
  pVS->DrawRect(uv);
}

CStar_Base* CStar_Base::Create(IMemoryAllocator* pAllocator, CDX9GraphicsDevice* pDevice, CDX9Texture* pStarTexture) {
  if (pStarTexture == nullptr) return nullptr;
  CStar_Base* pStar = NewOnDevice<CStar_Base>(pDevice, pAllocator);
  if (pStar == nullptr) return nullptr;
  // The star pass takes its own hold on the texture, which its destructor gives back.
  HoldShared(pStar->m_pStarTexture, pStarTexture);
  const S_DX9_GD_TEX_CTX* pEntry = pStarTexture->GetEntry();
  bool bOk = pStar->CreateProgram();
  // Intermediates copy the size and format of the star texture, and the loop stops at the first
  // failure. The count has to stay within the two slots that the destructor releases.
  for (uint32_t i = 0; bOk && i < pStar->GetIntermediateCount(); ++i) {
    pStar->m_pIntermediate[i] =
        pDevice->CreateRenderTargetTexture(pEntry->wWidth, pEntry->wHeight, 1, pEntry->GetFormatCode(), 0);
    bOk = pStar->m_pIntermediate[i] != nullptr;
  }
  if (!bOk) {
    pStar->Destroy();
    return nullptr;
  }
  return pStar;
}

bool CStar_Base::CreateProgram() {
  m_pShader = CPostEffectPixelShaderBase::Make<CStar_Common>(m_pAllocator, m_pDevice, g_PostProgram_bs_star);
  return m_pShader != nullptr;
}

CStar_Base::~CStar_Base() {
  ReleaseShared(m_pIntermediate[0]);
  ReleaseShared(m_pIntermediate[1]);
  ReleaseShared(m_pStarTexture);
}

// Draws each line as a chain of passes: the first reads pSource, later ones read the previous
// intermediate, and the last writes the line target. The caller sets up additive blending, without
// which a later line would replace the earlier ones. A target that can't be pushed skips that pass
// only, and the result becomes false.
bool CStar_Base::DrawStar(CDX9PostEffectBloomStar* pEffect, CPostEffectVS* pVS, CDX9Texture* pSource) {
  if (pEffect == nullptr || pSource == nullptr || !Prepare()) return false;
  CDX9GraphicsDevice* pDevice = m_pDevice;
  const uint32_t uWidth = pSource->GetEntry()->wWidth;
  const uint32_t uHeight = pSource->GetEntry()->wHeight;
  CDX9HLPixelShader* pProgram = m_pShader->GetProgram();
  const plat::ConstantHandle hOffsets = m_pShader->Handle("g_vOffsets");
  const plat::ConstantHandle hWeights = m_pShader->Handle("g_vWeights");
  const plat::ConstantHandle hStarWeight = m_pShader->Handle("g_fStarWeight");
  bool bAll = true;
  for (uint32_t uLine = 0; uLine < kLines; ++uLine) {
    for (uint32_t uPass = 0; uPass < kPasses; ++uPass) {
      CDX9Texture* pRead = uPass == 0 ? pSource : m_pIntermediate[uPass - 1];
      CDX9Texture* pWrite = uPass + 1 == kPasses ? GetLineTarget(uLine) : m_pIntermediate[uPass];
      // The line targets accumulate: only the first line clears the star texture.
      bool bPushed = false;
      if (uPass + 1 < kPasses || uLine == 0) {
        bPushed = pEffect->PushClearedTarget(pWrite);
      } else {
        CDX9Surface* pSurface = pWrite->GetSurface(0);
        bPushed = pSurface != nullptr && pDevice->PushRenderTargets(&pSurface, nullptr, 1, true);
      }
      if (!bPushed) {
        bAll = false;
        continue;
      }
      float offsets[8][4];
      float weights[8][4];
      BloomStarStarPass(uLine, uPass, uWidth, uHeight, offsets, weights);
      m_pShader->Apply(pDevice);
      pProgram->SetVectorArray(hOffsets, &offsets[0][0], 8);
      pProgram->SetVectorArray(hWeights, &weights[0][0], 8);
      // The line weight is applied once, in the last pass. Applying it in every pass would
      // multiply it into the result repeatedly.
      pProgram->SetFloat(hStarWeight, uPass + 1 == kPasses ? GetLineWeight() : 1.0f);
      BindPostTexture(pDevice, 0, pRead->GetEntry(), kPostFilterLinear);
      pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);
      // Unbound before the next pass because an intermediate read here becomes a render target
      // again on the next line, and Direct3D 9 doesn't allow a texture to be sampled and drawn to
      // at once.
      pDevice->SetTexture(0, nullptr, false);
      pDevice->PopRenderTargets();
    }
  }
  return bAll;
}

// --- the effect -----------------------------------------------------------------------------------

bool CPostEffectBloomStarBase::BeginCapture(uint32_t dwFlags, uint32_t dwRGBA, float fDepth, uint32_t dwStencil) {
  // Starts redirecting the scene into the capture texture; Render ends the capture before it
  // draws.
  CDX9Texture* pTexture = GetCaptureTexture();
  if (pTexture == nullptr) return false;
  return m_Capture.Begin(GetCaptureDevice(), pTexture->GetSurface(0), nullptr, dwFlags, dwRGBA, fDepth, dwStencil);
}

CDX9PostEffectBloomStar* CDX9PostEffectBloomStar::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator,
                                                         uint32_t uWidth, uint32_t uHeight, bool bHighDynamicRange) {
  CDX9PostEffectBloomStar* pObject = NewOnDevice<CDX9PostEffectBloomStar>(pDevice, pAllocator);
  if (pObject == nullptr) return nullptr;
  // Has to be set before Build, which picks the scaled format and the downscale shader by it.
  pObject->m_bHighDynamicRange = bHighDynamicRange;
  if (!pObject->Build(uWidth, uHeight)) {
    pObject->Destroy();
    return nullptr;
  }
  return pObject;
}

bool CDX9PostEffectBloomStar::Build(uint32_t uWidth, uint32_t uHeight) {
  CDX9GraphicsDevice* pDevice = m_pDevice;
  m_dwSourceWidth = uWidth;
  m_dwSourceHeight = uHeight;
  // Rounding down to a multiple of 8 makes the quarter and eighth sizes exact. A width of 1366
  // becomes 1360, giving 340 and 170.
  m_dwWorkWidth = uWidth - uWidth % 8;
  m_dwWorkHeight = uHeight - uHeight % 8;
  // The smallest textures are an eighth of the work size; the texture sizes are 16-bit.
  if (m_dwWorkWidth < 8 || m_dwWorkHeight < 8 || uWidth > 0xFFFF || uHeight > 0xFFFF) return false;

  m_dwFormat = FindRenderTargetFormat(pDevice, kPostEffectFormatRGBA8);
  // Only the quarter-size scene copy uses the 16-bit float format; from the bright pass on, every
  // target has the 8-bit format.
  m_dwScaledFormat = m_bHighDynamicRange ? FindRenderTargetFormat(pDevice, kPostEffectFormatRGBA16F) : m_dwFormat;
  if (m_dwFormat >= kPostEffectNoFormat || m_dwScaledFormat >= kPostEffectNoFormat) return false;

  const uint32_t w4 = m_dwWorkWidth / 4, h4 = m_dwWorkHeight / 4;
  const uint32_t w8 = m_dwWorkWidth / 8, h8 = m_dwWorkHeight / 8;
  const auto Make = [&](uint32_t w, uint32_t h, uint32_t uFormat) {
    return pDevice->CreateRenderTargetTexture(w, h, 1, uFormat, 0);
  };
  m_pScaledScene = Make(w4, h4, m_dwScaledFormat);
  // The two extra texels make room for the one-texel border that InnerRect and RunPass leave
  // around the image. Targets created without them are drawn edge to edge.
  m_pBright = Make(w4 + 2, h4 + 2, m_dwFormat);
  m_pBloomSource = Make(w4 + 2, h4 + 2, m_dwFormat);
  m_pStar = Make(w4, h4, m_dwFormat);
  m_pBloomA = Make(w8 + 2, h8 + 2, m_dwFormat);
  m_pBloomB = Make(w8 + 2, h8 + 2, m_dwFormat);
  m_pBloomResult = Make(w8, h8, m_dwFormat);
  if (m_pScaledScene == nullptr || m_pBright == nullptr || m_pBloomSource == nullptr || m_pStar == nullptr ||
      m_pBloomA == nullptr || m_pBloomB == nullptr || m_pBloomResult == nullptr) {
    return false;
  }

  IMemoryAllocator* pAllocator = m_pAllocator;
  m_pVS = CPostEffectVS::GetShared(pAllocator, pDevice);
  if (m_pVS == nullptr) return false;
  // Only the downscale for the chosen mode is created and the other pointer stays unused, so
  // Render must branch on the same flag.
  if (m_bHighDynamicRange) {
    m_pDownScale4x4 = CDownScale4x4::Create(pAllocator, pDevice);
    if (m_pDownScale4x4 == nullptr) return false;
  } else {
    m_pDownScale4x4Linear = CDownScale4x4_Linear::Create(pAllocator, pDevice);
    if (m_pDownScale4x4Linear == nullptr) return false;
  }
  m_pDownScale2x2 = CDownScale2x2_Linear::Create(pAllocator, pDevice);
  m_pGauss5x5 = CGaussBlur5x5::Create(pAllocator, pDevice);
  m_pGauss = CGaussBlur::Create(pAllocator, pDevice);
  if (m_pDownScale2x2 == nullptr || m_pGauss5x5 == nullptr || m_pGauss == nullptr) return false;
  // Comes after the textures because the star pass takes its size and format from m_pStar and
  // keeps hold of it.
  m_pStarPass = CStar_Base::Create(pAllocator, pDevice, m_pStar);
  if (m_pStarPass == nullptr) return false;
  using Base = CPostEffectPixelShaderBase;
  m_pBrightPass = Base::Make<CBrightPassFilter_BloomStar>(pAllocator, pDevice, g_PostProgram_bs_bright_pass);
  // The first index is bloom and the second is star. All four variants are built up front, so the
  // switches can change from one Render call to the next without creating a shader.
  m_pFinal[1][1] =
      Base::Make<CFinalBloomOnStarOn_BloomStar>(pAllocator, pDevice, g_PostProgram_bs_final_bloom_on_star_on);
  m_pFinal[1][0] =
      Base::Make<CFinalBloomOnStarOff_BloomStar>(pAllocator, pDevice, g_PostProgram_bs_final_bloom_on_star_off);
  m_pFinal[0][1] =
      Base::Make<CFinalBloomOffStarOn_BloomStar>(pAllocator, pDevice, g_PostProgram_bs_final_bloom_off_star_on);
  m_pFinal[0][0] =
      Base::Make<CFinalBloomOffStarOff_BloomStar>(pAllocator, pDevice, g_PostProgram_bs_final_bloom_off_star_off);
  return m_pBrightPass != nullptr && m_pFinal[1][1] != nullptr && m_pFinal[1][0] != nullptr &&
         m_pFinal[0][1] != nullptr && m_pFinal[0][0] != nullptr;
}

CDX9PostEffectBloomStar::~CDX9PostEffectBloomStar() {
  // The capture is reset before any texture is released.
  m_Capture.Reset();
  ReleaseShared(m_pSource);
  for (auto& row : m_pFinal) {
    for (CPostEffectPixelShaderBase*& p : row) ReleaseShared(p);
  }
  ReleaseShared(m_pBrightPass);
  ReleaseShared(m_pStarPass);
  ReleaseShared(m_pGauss);
  ReleaseShared(m_pGauss5x5);
  ReleaseShared(m_pDownScale2x2);
  ReleaseShared(m_pDownScale4x4Linear);
  ReleaseShared(m_pDownScale4x4);
  ReleaseShared(m_pVS);
  ReleaseShared(m_pBloomResult);
  ReleaseShared(m_pBloomB);
  ReleaseShared(m_pBloomA);
  ReleaseShared(m_pStar);
  ReleaseShared(m_pBloomSource);
  ReleaseShared(m_pBright);
  ReleaseShared(m_pScaledScene);
}

namespace {

bool IsEightBitRGBA(uint32_t dwFormat) { return dwFormat == kDX9FormatA8B8G8R8 || dwFormat == kDX9FormatA8R8G8B8; }

}  // namespace

bool CDX9PostEffectBloomStar::SetSourceTexture(CDX9Texture* pTexture) {
  if (pTexture == nullptr) return false;
  const S_DX9_GD_TEX_CTX* pEntry = pTexture->GetEntry();
  // The two 8-bit RGBA layouts read alike: a device that renders into both (a battle's
  // A8R8G8B8 targets) must not lose the effect to the layout the format search chose.
  const uint32_t dwFormat = pEntry->GetFormatCode();
  const bool bSameFormat = dwFormat == m_dwScaledFormat ||
                           (!m_bHighDynamicRange && IsEightBitRGBA(dwFormat) && IsEightBitRGBA(m_dwScaledFormat));
  // The size must equal the one given to Build, since the work rectangle is derived from it. A
  // refused texture leaves the previously accepted source in place.
  if (!bSameFormat || pEntry->wWidth != m_dwSourceWidth || pEntry->wHeight != m_dwSourceHeight) {
    return false;
  }
  HoldShared(m_pSource, pTexture);
  return true;
}

bool CDX9PostEffectBloomStar::PushClearedTarget(CDX9Texture* pTexture) {
  return pTexture != nullptr && PushClearedSurface(m_pDevice, pTexture->GetSurface(0));
}

// Runs one draw with pTarget pushed and cleared, then restores the previous target. If the push
// fails, fnDraw isn't called and nothing is popped, which keeps pushes and pops balanced.
template <class F>
void CDX9PostEffectBloomStar::RunPass(CDX9Texture* pTarget, bool bInner, F&& fnDraw) {
  if (!PushClearedTarget(pTarget)) return;
  CDX9GraphicsDevice* pDevice = m_pDevice;
  if (bInner) {
    const S_DX9_GD_TEX_CTX* pEntry = pTarget->GetEntry();
    // The scissor goes on after the push has cleared the target, so the clear reaches the border
    // but the draw doesn't. Blur taps just past the image edge then read the cleared value instead
    // of stale pixels.
    pDevice->SetScissorRect(1, 1, static_cast<int32_t>(pEntry->wWidth) - 2, static_cast<int32_t>(pEntry->wHeight) - 2);
    pDevice->SetScissorTestEnable(true);
  }
  fnDraw();
  // Releases the texture from stage 0, as a later pass may draw into it: bloom A is read by one
  // pass and written by the next.
  pDevice->SetTexture(0, nullptr, false);
  if (bInner) pDevice->SetScissorTestEnable(false);
  pDevice->PopRenderTargets();
}

bool CDX9PostEffectBloomStar::Render(const S_BLOOM_STAR_PARAM& param) {
  if (m_pSource == nullptr || !m_Capture.End(m_pDevice)) return false;
  CDX9GraphicsDevice* pDevice = m_pDevice;
  CDX9Texture* pSource = m_pSource;
  const bool bBloom = param.bBloomOn != 0;
  const bool bStar = param.bStarOn != 0;

  S_POST_EFFECT_STATES states{};
  // There is no return between here and RestorePassStates. An early exit added in between would
  // have to restore the states itself.
  SaveAndDisablePassStates(pDevice, &states);

  // 1. Quarter-size copy of the centred W8 x H8 rectangle of the source.
  RunPass(m_pScaledScene, false, [&] {
    // Splits the columns lost to rounding between both sides: 1366 against 1360 gives nX = 3 and a
    // rectangle from 3 to 1363. An odd remainder leaves the extra texel on the right or bottom.
    const int32_t nX = static_cast<int32_t>((m_dwSourceWidth - m_dwWorkWidth) / 2);
    const int32_t nY = static_cast<int32_t>((m_dwSourceHeight - m_dwWorkHeight) / 2);
    const plat::RECT work{nX, nY, nX + static_cast<int32_t>(m_dwWorkWidth), nY + static_cast<int32_t>(m_dwWorkHeight)};
    const S_DX9_UVRECT uv = MapRect(pSource, &work, m_pScaledScene, nullptr);
    S_DX9_GD_TEX_CTX* pEntry = pSource->GetEntry();
    // The float source is read with sixteen point samples, the 8-bit one with four linear samples.
    // Filter and shader belong together and must be changed as a pair.
    if (m_bHighDynamicRange) {
      BindPostTexture(pDevice, 0, pEntry, kPostFilterPoint);
      m_pDownScale4x4->Draw(m_pVS, pEntry, uv);
    } else {
      BindPostTexture(pDevice, 0, pEntry, kPostFilterLinear);
      m_pDownScale4x4Linear->Draw(m_pVS, pEntry, uv);
    }
  });

  // 2. Bright pass into the inner rectangle of the bright texture.
  RunPass(m_pBright, true, [&] {
    // The quarter-size scene has no border while the bright texture does, so the whole source maps
    // onto the inner rectangle at one texel to one.
    const plat::RECT inner = InnerRect(m_pBright);
    const S_DX9_UVRECT uv = MapRect(m_pScaledScene, nullptr, m_pBright, &inner);
    BindPostTexture(pDevice, 0, m_pScaledScene->GetEntry(), kPostFilterLinear);
    m_pBrightPass->Apply(pDevice);
    CDX9HLPixelShader* pProgram = m_pBrightPass->GetProgram();
    pProgram->SetFloat(m_pBrightPass->Handle("g_fBrightScale"), param.fBrightScale);
    pProgram->SetFloat(m_pBrightPass->Handle("g_fBrightThreshold"), param.fBrightThreshold);
    m_pVS->DrawRect(uv);
  });

  // 3. 5x5 Gaussian of the bright texture into the bloom source.
  RunPass(m_pBloomSource, true, [&] {
    const plat::RECT src = InnerRect(m_pBright);
    const plat::RECT dst = InnerRect(m_pBloomSource);
    BindPostTexture(pDevice, 0, m_pBright->GetEntry(), kPostFilterLinear);
    m_pGauss5x5->Draw(m_pVS, m_pBright->GetEntry(), MapRect(m_pBright, &src, m_pBloomSource, &dst));
  });

  // 4. Half size into bloom A.
  RunPass(m_pBloomA, true, [&] {
    // Maps inner rectangle to inner rectangle, 340 texels onto 170 for example, so the borders
    // take no part in the scaling.
    const plat::RECT src = InnerRect(m_pBloomSource);
    const plat::RECT dst = InnerRect(m_pBloomA);
    BindPostTexture(pDevice, 0, m_pBloomSource->GetEntry(), kPostFilterLinear);
    m_pDownScale2x2->Draw(m_pVS, MapRect(m_pBloomSource, &src, m_pBloomA, &dst));
  });

  // 5. Bloom: 5x5 into B, then the separable Gaussian along x into A and along y into
  // the result.
  if (bBloom) {
    pDevice->SetAlphaBlendEnable(true);
    pDevice->SetBlendMode(kBlendAdd);
    // Bloom A is both input and scratch here: its step 4 content has to reach B before the
    // horizontal blur overwrites it.
    const plat::RECT innerA = InnerRect(m_pBloomA);
    const plat::RECT innerB = InnerRect(m_pBloomB);
    RunPass(m_pBloomB, true, [&] {
      BindPostTexture(pDevice, 0, m_pBloomA->GetEntry(), kPostFilterLinear);
      m_pGauss5x5->Draw(m_pVS, m_pBloomA->GetEntry(), MapRect(m_pBloomA, &innerA, m_pBloomB, &innerB));
    });
    RunPass(m_pBloomA, true, [&] {
      BindPostTexture(pDevice, 0, m_pBloomB->GetEntry(), kPostFilterLinear);
      m_pGauss->Draw(m_pVS, m_pBloomB->GetEntry(), true, MapRect(m_pBloomB, &innerB, m_pBloomA, &innerA));
    });
    RunPass(m_pBloomResult, false, [&] {
      BindPostTexture(pDevice, 0, m_pBloomA->GetEntry(), kPostFilterLinear);
      // The last blur writes to a target without a border, so the final mix can sample the result
      // from edge to edge.
      m_pGauss->Draw(m_pVS, m_pBloomA->GetEntry(), false, MapRect(m_pBloomA, &innerA, m_pBloomResult, nullptr));
    });
    pDevice->SetAlphaBlendEnable(false);
    pDevice->SetBlendMode(kBlendAlpha);
  }

  // 6. Star of the bloom source.
  if (bStar) {
    pDevice->SetAlphaBlendEnable(true);
    pDevice->SetBlendMode(kBlendAdd);
    // Reads the step 3 texture, not the finished bloom, so the star works with bloom switched off.
    // The star pass pushes its own targets and therefore doesn't go through RunPass.
    m_pStarPass->DrawStar(this, m_pVS, m_pBloomSource);
    pDevice->SetAlphaBlendEnable(false);
    pDevice->SetBlendMode(kBlendAlpha);
  }

  // 7. Scene, bloom and star added onto the final destination.
  BindPostTexture(pDevice, 0, pSource->GetEntry(), kPostFilterPoint);
  // Stages are fixed: scene 0, star 1, bloom 2. Bloom stays on stage 2 even when the star is off
  // and stage 1 is left alone.
  if (bStar) BindPostTexture(pDevice, 1, m_pStar->GetEntry(), kPostFilterLinear);
  if (bBloom) BindPostTexture(pDevice, 2, m_pBloomResult->GetEntry(), kPostFilterLinear);
  CPostEffectPixelShaderBase* pFinal = m_pFinal[bBloom ? 1 : 0][bStar ? 1 : 0];
  pFinal->Apply(pDevice);
  CDX9HLPixelShader* pProgram = pFinal->GetProgram();
  pProgram->SetFloat(pFinal->Handle("g_fSceneScale"), param.fSceneScale);
  // Each final shader lists only the scales it uses, so a scale is set only when its switch is on.
  if (bBloom) pProgram->SetFloat(pFinal->Handle("g_fBloomScale"), param.fBloomScale);
  if (bStar) pProgram->SetFloat(pFinal->Handle("g_fStarScale"), param.fStarScale);
  // Every earlier pass has popped its own target, so this draw lands on the target that is current
  // once the capture has ended.
  m_pVS->DrawUV(0.0f, 0.0f, 1.0f, 1.0f);

  // 8. Unbind what the passes bound.
  for (uint32_t uStage = 0; uStage < 6; ++uStage) pDevice->SetTexture(uStage, nullptr, false);
  RestorePassStates(pDevice, states);
  return true;
}

// --- front -------------------------------------------------------------------------------------

CPostEffectBloomStar* CPostEffectBloomStar::Create(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator,
                                                   uint32_t uWidth, uint32_t uHeight, bool bHighDynamicRange) {
  CPostEffectBloomStar* pFront = NewInAllocator<CPostEffectBloomStar>(pAllocator);
  if (pFront == nullptr) return nullptr;
  // Stored before the implementation is created, so that it is already in place if the failure
  // path calls Destroy.
  pFront->m_pAllocator = pAllocator;
  pFront->m_pImpl = CDX9PostEffectBloomStar::Create(pDevice, pAllocator, uWidth, uHeight, bHighDynamicRange);
  if (pFront->m_pImpl == nullptr) {
    pFront->Destroy();
    return nullptr;
  }
  return pFront;
}

// The front object owns the implementation and passes its release on to it.
CPostEffectBloomStar::~CPostEffectBloomStar() { ReleaseShared(m_pImpl); }

}  // namespace zeb2
