#include "effect/shaders/post_effect_shaders.h"

#include "app/core/game_random.h"
#include "engine/shader/shader_param_block.h"

namespace Effect {

namespace {

using zeb2::S_SHADER_PARAM_DESC;
using zeb2::S_SHADER_PARAM_ENTRY;

constexpr uint32_t kPostPixel = zeb2::kShaderParamPixel;
constexpr uint32_t kPostFloat = zeb2::kShaderParamFloat;
constexpr uint32_t kPostFloat2 = zeb2::kShaderParamFloat2;
constexpr uint32_t kPostFloat4 = zeb2::kShaderParamFloat4;

constexpr S_SHADER_PARAM_ENTRY kPostHNoiseEntries[CPostEffectHNoiseShader::kParamCount] = {
    {"fNoise0", kPostPixel, kPostFloat, 0},
    {"fNoise1", kPostPixel, kPostFloat, 0},
    {"fNoise2", kPostPixel, kPostFloat, 0},
    {"fOffset", kPostPixel, kPostFloat, 0},
    {"vNoise", kPostPixel, kPostFloat4, CPostEffectHNoiseShader::kRegisters},
};
constexpr S_SHADER_PARAM_DESC kPostHNoiseDesc{nullptr, 0, CPostEffectHNoiseShader::kParamCount, kPostHNoiseEntries};

constexpr S_SHADER_PARAM_ENTRY kPostDepressionEntries[CPostEffectDepressionShader::kParamCount] = {
    {"fDepression0", kPostPixel, kPostFloat, 0},
    {"fDepression1", kPostPixel, kPostFloat, 0},
    {"fDepression2", kPostPixel, kPostFloat, 0},
    {"vDepression", kPostPixel, kPostFloat2, 0},
};
constexpr S_SHADER_PARAM_DESC kPostDepressionDesc{nullptr, 0, CPostEffectDepressionShader::kParamCount,
                                                  kPostDepressionEntries};

constexpr S_SHADER_PARAM_ENTRY kPostColorFilterEntries[CPostEffectColorFilterShader::kParamCount] = {
    {"vFilterScale", kPostPixel, kPostFloat4, 0}, {"vFilterOffset", kPostPixel, kPostFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kPostColorFilterDesc{nullptr, 0, CPostEffectColorFilterShader::kParamCount,
                                               kPostColorFilterEntries};

}  // namespace

CPostEffectHNoiseShader::CPostEffectHNoiseShader() : CScreenEffectShader(m_afArea, kAreaCount, m_afBlock, kRegisters) {
  m_afArea[0] = 0.0f;
  m_afArea[1] = 0.5f;
  for (uint32_t i = 2; i < 7; ++i) m_afArea[i] = 1.0f;
}

bool CPostEffectHNoiseShader::UpdateParameters() { return UpdateBlockBinding(kBlock); }

void CPostEffectHNoiseShader::CommitChanges() {
  UploadScalars(kScalar0, 0, kScalars);
  // A fresh offset on every commit, from the game's generator.
  const float fOffset = (static_cast<float>(DrawRandom()) * 2.0f / 65536.0f - 1.0f) * 0.3f;
  if (zeb2::CShaderParamBlock* pBlock = GetParamBlock()) pBlock->SetFloat(kOffset, fOffset);
  UploadBlock(kBlock, kScalars);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CPostEffectHNoiseShader::GetOwnParamDesc() { return &kPostHNoiseDesc; }

CPostEffectDepressionShader::CPostEffectDepressionShader() : CScreenEffectShader(m_afArea, kAreaCount, nullptr, 0) {
  m_afArea[0] = m_afArea[1] = m_afArea[2] = 1.0f;
}

void CPostEffectDepressionShader::CommitChanges() {
  UploadScalars(kScalar0, 0, 3);
  if (zeb2::CShaderParamBlock* pBlock = GetParamBlock()) pBlock->SetFloat2(kPair, m_afArea + 3);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CPostEffectDepressionShader::GetOwnParamDesc() { return &kPostDepressionDesc; }

CPostEffectColorFilterShader::CPostEffectColorFilterShader()
    : CScreenEffectShader(m_afArea, kAreaCount, nullptr, 0) {
  m_afArea[0] = 1.0f;
}

void CPostEffectColorFilterShader::CommitChanges() {
  if (zeb2::CShaderParamBlock* pBlock = GetParamBlock()) {
    pBlock->SetVector(kRegister0, m_afArea);
    pBlock->SetVector(kRegister1, m_afArea + 4);
  }
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CPostEffectColorFilterShader::GetOwnParamDesc() { return &kPostColorFilterDesc; }

CPostEffectHNoiseShader* CreatePostEffectHNoiseShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CPostEffectHNoiseShader>(pDevice, pStream);
}

CPostEffectDepressionShader* CreatePostEffectDepressionShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                              zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CPostEffectDepressionShader>(pDevice, pStream);
}

CPostEffectColorFilterShader* CreatePostEffectColorFilterShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                                zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CPostEffectColorFilterShader>(pDevice, pStream);
}

}  // namespace Effect
