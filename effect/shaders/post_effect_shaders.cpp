/*
 * Feeds three full-screen shaders from plain float arrays. Each constructor hands its array and
 * length to the screen-effect base and sets the defaults that are not zero. Once the floats are
 * filled in, CommitChanges copies them into the shader's parameter block and only then runs the
 * base commit. The entry tables tie a parameter's index to its shader name and type, so a table's
 * rows must stay in the order of the kParam values in the header.
 */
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

// Parameter and field numbers part here: the random offset is parameter 2 but has no field, so
// power is parameter 3 and field 2, while the colour is parameter 4 and starts at field 3.
constexpr S_SHADER_PARAM_ENTRY kPostHNoiseEntries[CPostEffectHNoiseShader::kParamCount] = {
    {"g_fTime", kPostPixel, kPostFloat, 0},   {"g_fCenterU", kPostPixel, kPostFloat, 0},
    {"g_fRandom", kPostPixel, kPostFloat, 0}, {"g_fPower", kPostPixel, kPostFloat, 0},
    {"g_vColor", kPostPixel, kPostFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kPostHNoiseDesc{nullptr, 0, CPostEffectHNoiseShader::kParamCount, kPostHNoiseEntries};

constexpr S_SHADER_PARAM_ENTRY kPostDepressionEntries[CPostEffectDepressionShader::kParamCount] = {
    {"g_fCurve", kPostPixel, kPostFloat, 0},
    {"g_fPow", kPostPixel, kPostFloat, 0},
    {"g_fRadius", kPostPixel, kPostFloat, 0},
    {"g_vCenter", kPostPixel, kPostFloat2, 0},
};
constexpr S_SHADER_PARAM_DESC kPostDepressionDesc{nullptr, 0, CPostEffectDepressionShader::kParamCount,
                                                  kPostDepressionEntries};

constexpr S_SHADER_PARAM_ENTRY kPostColorFilterEntries[CPostEffectColorFilterShader::kParamCount] = {
    {"g_vOrgRatio", kPostPixel, kPostFloat4, 0},
    {"g_vDirect", kPostPixel, kPostFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kPostColorFilterDesc{nullptr, 0, CPostEffectColorFilterShader::kParamCount,
                                                   kPostColorFilterEntries};

}  // namespace

// The base gets the array's address before the array is initialised, which works because its
// constructor only stores the pointer. The zeros are in place by the time this body sets the
// defaults.
CPostEffectHNoiseShader::CPostEffectHNoiseShader() : CScreenEffectShader(m_afArea, kAreaCount) {
  m_afArea[kCenterU] = 0.5f;
  m_afArea[kPower] = 1.0f;
  for (uint32_t i = 0; i < 4; ++i) m_afArea[kColor + i] = 1.0f;
}

void CPostEffectHNoiseShader::CommitChanges() {
  UploadFloat(kParamTime, kTime);
  UploadFloat(kParamCenterU, kCenterU);
  // A fresh offset on every commit, from the game's generator.
  const float fRandom = (static_cast<float>(DrawRandom()) * 2.0f / 65536.0f - 1.0f) * 0.3f;
  // Set directly, as the area has no field for it. A draw of 0 gives -0.3, 32768 gives 0 and 49152
  // gives 0.15. The draw is taken even without a block.
  if (zeb2::CShaderParamBlock* pBlock = GetParamBlock()) pBlock->SetFloat(kParamRandom, fRandom);
  UploadFloat(kParamPower, kPower);
  UploadVector(kParamColor, kColor);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CPostEffectHNoiseShader::GetOwnParamDesc() { return &kPostHNoiseDesc; }

CPostEffectDepressionShader::CPostEffectDepressionShader() : CScreenEffectShader(m_afArea, kAreaCount) {
  m_afArea[kCurve] = m_afArea[kPow] = m_afArea[kRadius] = 1.0f;
}

void CPostEffectDepressionShader::CommitChanges() {
  UploadFloat(kParamCurve, kCurve);
  UploadFloat(kParamPow, kPow);
  UploadFloat(kParamRadius, kRadius);
  UploadFloat2(kParamCenter, kCenter);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CPostEffectDepressionShader::GetOwnParamDesc() { return &kPostDepressionDesc; }

CPostEffectColorFilterShader::CPostEffectColorFilterShader() : CScreenEffectShader(m_afArea, kAreaCount) {
  m_afArea[kOrgRatio] = 1.0f;
}

void CPostEffectColorFilterShader::CommitChanges() {
  UploadVector(kParamOrgRatio, kOrgRatio);
  UploadVector(kParamDirect, kDirect);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CPostEffectColorFilterShader::GetOwnParamDesc() { return &kPostColorFilterDesc; }

}  // namespace Effect
