/*
 * Adds scene capture textures to three shaders derived from the engine's effect shader. Each
 * CommitChanges sets the texture stage block, runs the engine commit and then binds a capture: the
 * depth copy for the soft shader, the frame copy for the other two. The shimmer shader also
 * uploads its own fields before the engine commit.
 */
#include "effect/shaders/game_effect_shaders.h"

#include "app/game_systems.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/shader/shader_param_block.h"

namespace Effect {

namespace {

// The capture targets' frame-buffer copy and depth copy.
constexpr uint32_t kFrameCopyTarget = 0;
// These two values index apTarget directly; CaptureTexture does no range check, so a new one must
// be a valid index there.
constexpr uint32_t kDepthCopyTarget = 5;

constexpr uint32_t P = zeb2::kShaderParamPixel;

constexpr zeb2::S_SHADER_PARAM_ENTRY kShimmerEntries[CPTShimmerEffectShader::kOwnParamCount] = {
    {"g_fTime", P, zeb2::kShaderParamFloat, 0},        {"g_vCenter", P, zeb2::kShaderParamFloat2, 0},
    {"g_vColor", P, zeb2::kShaderParamFloat4, 0},      {"g_vWaveX", P, zeb2::kShaderParamFloat3, 0},
    {"g_vWaveY", P, zeb2::kShaderParamFloat3, 0},      {"g_fScreenHeight", P, zeb2::kShaderParamFloat, 0},
};
// Links to the engine shader's descriptor and gives its parameter count, so the six entries above
// extend that list instead of replacing it.
const zeb2::S_SHADER_PARAM_DESC kShimmerDesc = {zeb2::CZEB2EffectShader::GetOwnParamDesc(),
                                                zeb2::CZEB2EffectShader::kParamCount,
                                                CPTShimmerEffectShader::kOwnParamCount, kShimmerEntries};

// The capture target's texture, or null when the targets or the texture are missing.
const zeb2::S_DX9_GD_TEX_CTX* CaptureTexture(uint32_t i) {
  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  zeb2::CDX9Texture* pTexture = pTargets != nullptr ? pTargets->apTarget[i] : nullptr;
  return pTexture != nullptr ? pTexture->GetEntry() : nullptr;
}

// Binds the texture to the sampler; a missing texture leaves the sampler as it is.
void BindCapture(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwSampler, uint32_t dwTarget) {
  const zeb2::S_DX9_GD_TEX_CTX* pTexture = CaptureTexture(dwTarget);
  if (pDevice != nullptr && pTexture != nullptr) pDevice->SetTexture(dwSampler, pTexture, true);
}

}  // namespace

void CSoftEffectShader::CommitChanges() {
  SetTextureStageBlock(&zeb2::GetEffectInputDesc(), nullptr, 0);
  zeb2::CZEB2EffectShader::CommitChanges();
  // Bound last, so nothing the engine commit puts on this sampler can replace the depth copy.
  BindCapture(GetDevice(), GetEffectSampler(), kDepthCopyTarget);
}

void CFrameBufferEffectShader::CommitChanges() {
  SetTextureStageBlock(&zeb2::GetEffectInputDesc(), nullptr, 0);
  zeb2::CZEB2EffectShader::CommitChanges();
  BindCapture(GetDevice(), GetEffectSampler(), kFrameCopyTarget);
}

CPTShimmerEffectShader::CPTShimmerEffectShader() {
  // The four colour components start at 1, so the colour is opaque white until it is written.
  for (uint32_t i = 0; i < 4; ++i) m_afField[kColor + i] = 1.0f;
}

const zeb2::S_SHADER_PARAM_DESC* CPTShimmerEffectShader::GetOwnParamDesc() { return &kShimmerDesc; }

void CPTShimmerEffectShader::Begin(zeb2::CDX9EffectRenderer* pRenderer, uint32_t) {
  // The second argument is ignored: the engine's Begin gets 0 whatever the caller passes.
  zeb2::CZEB2EffectShader::Begin(pRenderer, 0);
}

void CPTShimmerEffectShader::CommitChanges() {
  SetTextureStageBlock(&zeb2::GetEffectInputDesc(), nullptr, 0);
  // Without a parameter block the uploads are skipped, but the engine commit and the capture
  // binding still run.
  if (zeb2::CShaderParamBlock* pBlock = GetParamBlock()) {
    pBlock->SetFloat(kParamTime, m_afField[kTime]);
    pBlock->SetFloat2(kParamCenter, m_afField + kCenter);
    pBlock->SetVector(kParamColor, m_afField + kColor);
    // The two wave vectors go through the cached-constant setter, unlike the other four fields.
    pBlock->SetCachedConstantFloat3(kParamWaveX, m_afField + kWaveX);
    pBlock->SetCachedConstantFloat3(kParamWaveY, m_afField + kWaveY);
    pBlock->SetFloat(kParamScreenHeight, m_afField[kScreenHeight]);
  }
  zeb2::CZEB2EffectShader::CommitChanges();
  // The frame copy goes one sampler above the effect's own, so both can be bound at once; with
  // effect sampler 0 it would be sampler 1.
  BindCapture(GetDevice(), GetEffectSampler() + 1, kFrameCopyTarget);
}

}  // namespace Effect
