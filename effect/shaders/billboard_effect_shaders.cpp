/*
 * Feeds three billboard shaders from float areas that are filled before drawing. Each class has
 * two numberings: field offsets into its area, and parameter indices into its entry table.
 * CommitChanges pairs the two, then hands over to the base commit. GetOwnParamDesc supplies the
 * table that gives those indices their names and types.
 */
#include "effect/shaders/billboard_effect_shaders.h"

#include "engine/shader/shader_param_block.h"

namespace Effect {

namespace {

using zeb2::S_SHADER_PARAM_DESC;
using zeb2::S_SHADER_PARAM_ENTRY;

constexpr uint32_t kBBPixel = zeb2::kShaderParamPixel;
constexpr uint32_t kBBFloat = zeb2::kShaderParamFloat;
constexpr uint32_t kBBFloat4 = zeb2::kShaderParamFloat4;

// The row order must match the kParam values of the class, since uploads name a parameter by index
// alone. Moving a row without its enum value would send a field to the wrong parameter.
constexpr S_SHADER_PARAM_ENTRY kBBHNoiseEntries[CBBHNoiseEffectShader::kParamCount] = {
    {"g_fTime", kBBPixel, kBBFloat, 0},
    {"g_fCenterU", kBBPixel, kBBFloat, 0},
    {"g_fRandom", kBBPixel, kBBFloat, 0},
    {"g_vColor", kBBPixel, kBBFloat4, 0},
};
// The null parent and zero count mean that this list extends no other, so its indices start at 0.
constexpr S_SHADER_PARAM_DESC kBBHNoiseDesc{nullptr, 0, CBBHNoiseEffectShader::kParamCount, kBBHNoiseEntries};

constexpr S_SHADER_PARAM_ENTRY kBBShimmerEntries[CBBShimmerEffectShader::kParamCount] = {
    {"g_fTime", kBBPixel, kBBFloat, 0},
    {"g_fCenterU", kBBPixel, kBBFloat, 0},
    {"g_fCenterV", kBBPixel, kBBFloat, 0},
    {"g_fWeightOffset", kBBPixel, kBBFloat, 0},
    {"g_vColor", kBBPixel, kBBFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kBBShimmerDesc{nullptr, 0, CBBShimmerEffectShader::kParamCount, kBBShimmerEntries};

constexpr S_SHADER_PARAM_ENTRY kBBConcentrationEntries[CBBConcentrationEffectShader::kParamCount] = {
    {"g_fCenterU", kBBPixel, kBBFloat, 0},
    {"g_fCenterV", kBBPixel, kBBFloat, 0},
    {"g_vColor", kBBPixel, kBBFloat4, 0},
};
constexpr S_SHADER_PARAM_DESC kBBConcentrationDesc{nullptr, 0, CBBConcentrationEffectShader::kParamCount,
                                                 kBBConcentrationEntries};

}  // namespace

void CBBHNoiseEffectShader::CommitChanges() {
  UploadFloat(kParamTime, kTime);
  UploadFloat(kParamCenterU, kCenterU);
  UploadFloat(kParamRandom, kRandom);
  // The colour is one parameter but four floats: parameter 3 reads fields 3 to 6, which is why the
  // area holds 7 floats for 4 parameters.
  UploadVector(kParamColor, kColor);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CBBHNoiseEffectShader::GetOwnParamDesc() { return &kBBHNoiseDesc; }

void CBBShimmerEffectShader::CommitChanges() {
  UploadFloat(kParamTime, kTime);
  UploadFloat(kParamCenterU, kCenterU);
  UploadFloat(kParamCenterV, kCenterV);
  UploadFloat(kParamWeightOffset, kWeightOffset);
  // Here the colour starts at field 4 and fills 4 to 7, the end of the 8-float area.
  UploadVector(kParamColor, kColor);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CBBShimmerEffectShader::GetOwnParamDesc() { return &kBBShimmerDesc; }

void CBBConcentrationEffectShader::CommitChanges() {
  UploadFloat(kParamCenterU, kCenterU);
  UploadFloat(kParamCenterV, kCenterV);
  UploadVector(kParamColor, kColor);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CBBConcentrationEffectShader::GetOwnParamDesc() { return &kBBConcentrationDesc; }

}  // namespace Effect
