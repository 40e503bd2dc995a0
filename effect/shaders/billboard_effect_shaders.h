// The shaders of the billboard screen effects: horizontal noise, shimmer and
// concentration over the frame-buffer copy. Their fields are the parameter area the
// billboard objects write before drawing; each commit uploads the fields into the
// parameters of the same names, in order, then runs the shader base's commit.
#pragma once

#include <cstdint>

#include "effect/shaders/screen_effect_shader.h"

namespace Effect {

// Fields: time, centre U, random offset, colour (4). The random offset is the object's
// (drawn at each of its steps).
class CBBHNoiseEffectShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kTime = 0, kCenterU = 1, kRandom = 2, kColor = 3, kAreaCount = 7 };
  enum : uint32_t { kParamTime = 0, kParamCenterU = 1, kParamRandom = 2, kParamColor = 3, kParamCount = 4 };

  CBBHNoiseEffectShader() : CScreenEffectShader(m_afArea, kAreaCount) {}
  ~CBBHNoiseEffectShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

// Fields: time, centre U, centre V, weight offset, colour (4).
class CBBShimmerEffectShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kTime = 0, kCenterU = 1, kCenterV = 2, kWeightOffset = 3, kColor = 4, kAreaCount = 8 };
  enum : uint32_t {
    kParamTime = 0,
    kParamCenterU = 1,
    kParamCenterV = 2,
    kParamWeightOffset = 3,
    kParamColor = 4,
    kParamCount = 5
  };

  CBBShimmerEffectShader() : CScreenEffectShader(m_afArea, kAreaCount) {}
  ~CBBShimmerEffectShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

// Fields: centre U, centre V, colour (4).
class CBBConcentrationEffectShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kCenterU = 0, kCenterV = 1, kColor = 2, kAreaCount = 6 };
  enum : uint32_t { kParamCenterU = 0, kParamCenterV = 1, kParamColor = 2, kParamCount = 3 };

  CBBConcentrationEffectShader() : CScreenEffectShader(m_afArea, kAreaCount) {}
  ~CBBConcentrationEffectShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

}  // namespace Effect
