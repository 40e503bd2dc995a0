#include "effect/shaders/billboard_effect_shaders.h"

#include "engine/shader/shader_param_block.h"

namespace Effect {

namespace {

using zeb2::S_SHADER_PARAM_DESC;
using zeb2::S_SHADER_PARAM_ENTRY;

constexpr uint32_t kBBPixel = zeb2::kShaderParamPixel;
constexpr uint32_t kBBFloat = zeb2::kShaderParamFloat;
constexpr uint32_t kBBFloat4 = zeb2::kShaderParamFloat4;

constexpr S_SHADER_PARAM_ENTRY kBBHNoiseEntries[CBBHNoiseEffectShader::kParamCount] = {
    {"fTime", kBBPixel, kBBFloat, 0},
    {"fScreenX", kBBPixel, kBBFloat, 0},
    {"fOffset", kBBPixel, kBBFloat, 0},
    {"vNoise", kBBPixel, kBBFloat4, CBBHNoiseEffectShader::kRegisters},
};
constexpr S_SHADER_PARAM_DESC kBBHNoiseDesc{nullptr, 0, CBBHNoiseEffectShader::kParamCount, kBBHNoiseEntries};

constexpr S_SHADER_PARAM_ENTRY kBBShimmerEntries[CBBShimmerEffectShader::kParamCount] = {
    {"fTime", kBBPixel, kBBFloat, 0},
    {"fScreenX", kBBPixel, kBBFloat, 0},
    {"fScreenX2", kBBPixel, kBBFloat, 0},
    {"vShimmer", kBBPixel, kBBFloat4, CBBShimmerEffectShader::kRegisters},
};
constexpr S_SHADER_PARAM_DESC kBBShimmerDesc{nullptr, 0, CBBShimmerEffectShader::kParamCount, kBBShimmerEntries};

constexpr S_SHADER_PARAM_ENTRY kBBConcentrationEntries[CBBConcentrationEffectShader::kParamCount] = {
    {"fScreenX", kBBPixel, kBBFloat, 0},
    {"fScreenX2", kBBPixel, kBBFloat, 0},
    {"vConcentration", kBBPixel, kBBFloat4, CBBConcentrationEffectShader::kRegisters},
};
constexpr S_SHADER_PARAM_DESC kBBConcentrationDesc{nullptr, 0, CBBConcentrationEffectShader::kParamCount,
                                                 kBBConcentrationEntries};

}  // namespace

bool CBBHNoiseEffectShader::UpdateParameters() { return UpdateBlockBinding(kBlock); }

void CBBHNoiseEffectShader::CommitChanges() {
  UploadScalars(kTime, 0, kScalars);
  UploadBlock(kBlock, kScalars);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CBBHNoiseEffectShader::GetOwnParamDesc() { return &kBBHNoiseDesc; }

bool CBBShimmerEffectShader::UpdateParameters() { return UpdateBlockBinding(kBlock); }

void CBBShimmerEffectShader::CommitChanges() {
  UploadScalars(kTime, 0, kScalars);
  UploadBlock(kBlock, kScalars);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CBBShimmerEffectShader::GetOwnParamDesc() { return &kBBShimmerDesc; }

bool CBBConcentrationEffectShader::UpdateParameters() { return UpdateBlockBinding(kBlock); }

void CBBConcentrationEffectShader::CommitChanges() {
  UploadScalars(kScreenX, 0, kScalars);
  UploadBlock(kBlock, kScalars);
  zeb2::CShader::CommitChanges();
}

const S_SHADER_PARAM_DESC* CBBConcentrationEffectShader::GetOwnParamDesc() { return &kBBConcentrationDesc; }

CBBHNoiseEffectShader* CreateBBHNoiseEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CBBHNoiseEffectShader>(pDevice, pStream);
}

CBBShimmerEffectShader* CreateBBShimmerEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CBBShimmerEffectShader>(pDevice, pStream);
}

CBBConcentrationEffectShader* CreateBBConcentrationEffectShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                                zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CBBConcentrationEffectShader>(pDevice, pStream);
}

}  // namespace Effect
