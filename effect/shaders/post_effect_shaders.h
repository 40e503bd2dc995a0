// The shaders of the game's own full-screen post passes: horizontal noise, depression
// and the colour filter. Their fields are the parameter area the pass writes before
// drawing; each commit uploads the fields into the parameters of the same names, in
// order, then runs the shader base's commit.
#pragma once

#include <cstdint>

#include "effect/shaders/screen_effect_shader.h"

namespace Effect {

// Fields: time, centre U, power, colour (4); at creation 0, 0.5, 1 and (1, 1, 1, 1).
// Every commit also uploads a fresh random offset drawn from the game's generator, so
// each draw advances the game's random sequence by one.
class CPostEffectHNoiseShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kTime = 0, kCenterU = 1, kPower = 2, kColor = 3, kAreaCount = 7 };
  enum : uint32_t {
    kParamTime = 0,
    kParamCenterU = 1,
    kParamRandom = 2,
    kParamPower = 3,
    kParamColor = 4,
    kParamCount = 5
  };

  CPostEffectHNoiseShader();
  ~CPostEffectHNoiseShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

// Fields: curve, pow, radius, centre (2); at creation 1, 1, 1 and (0, 0).
class CPostEffectDepressionShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kCurve = 0, kPow = 1, kRadius = 2, kCenter = 3, kAreaCount = 5 };
  enum : uint32_t { kParamCurve = 0, kParamPow = 1, kParamRadius = 2, kParamCenter = 3, kParamCount = 4 };

  CPostEffectDepressionShader();
  ~CPostEffectDepressionShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

// Fields: the original colour's ratio (4), then the direction the filter pulls to (4);
// at creation (1, 0, 0, 0) and (0, 0, 0, 0).
class CPostEffectColorFilterShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kOrgRatio = 0, kDirect = 4, kAreaCount = 8 };
  enum : uint32_t { kParamOrgRatio = 0, kParamDirect = 1, kParamCount = 2 };

  CPostEffectColorFilterShader();
  ~CPostEffectColorFilterShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

}  // namespace Effect
