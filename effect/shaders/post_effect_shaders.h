// The shaders of the game's own full-screen post passes: horizontal noise, depression
// and the colour filter. Each commit uploads its constants from the parameter area the
// pass writes before drawing, then runs the shader base's commit.
#pragma once

#include <cstdint>

#include "effect/shaders/screen_effect_shader.h"
#include "engine/system/input_stream.h"

namespace zeb2 {
class CDX9GraphicsDevice;
}

namespace Effect {

// Area: three scalars, then a block of four registers read from the fourth value on.
// Every commit also uploads a fresh offset drawn from the game's random generator, so
// each draw advances the game's random sequence by one.
class CPostEffectHNoiseShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kScalar0 = 0, kScalar1 = 1, kScalar2 = 2, kOffset = 3, kBlock = 4, kParamCount = 5 };
  static constexpr uint32_t kScalars = 3;
  static constexpr uint32_t kRegisters = 4;
  static constexpr uint32_t kAreaCount = kScalars + 4 * kRegisters;

  // Parameters 0, 0.5, then 1.0 five times.
  CPostEffectHNoiseShader();
  ~CPostEffectHNoiseShader() override = default;

  bool UpdateParameters() override;
  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
  float m_afBlock[4 * kRegisters] = {};
};

// Area: three scalars and one two-component value.
class CPostEffectDepressionShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kScalar0 = 0, kScalar1 = 1, kScalar2 = 2, kPair = 3, kParamCount = 4 };
  static constexpr uint32_t kAreaCount = 5;

  // Parameters 1.0, 1.0, 1.0, 0, 0.
  CPostEffectDepressionShader();
  ~CPostEffectDepressionShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

// Area: two registers, the filter's multiplier then its offset.
class CPostEffectColorFilterShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kRegister0 = 0, kRegister1 = 1, kParamCount = 2 };
  static constexpr uint32_t kAreaCount = 8;

  // Parameters 1.0, then 0 seven times.
  CPostEffectColorFilterShader();
  ~CPostEffectColorFilterShader() override = default;

  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
};

// The shaders from the library in the stream; null when it cannot be read or used.
CPostEffectHNoiseShader* CreatePostEffectHNoiseShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CPostEffectDepressionShader* CreatePostEffectDepressionShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                              zeb2::IInputStream* pStream);
CPostEffectColorFilterShader* CreatePostEffectColorFilterShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                                zeb2::IInputStream* pStream);

}  // namespace Effect
