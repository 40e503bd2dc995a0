// The game's effect shaders over the engine's programmable effect shader: soft
// particles (faded against the depth copy), frame-buffer effects (reading the frame
// copy) and the shimmer of display list 4. Each selects the effect vertices' input
// block at every commit, runs the effect shader's commit and then binds its screen copy.
#pragma once

#include <cstdint>

#include "engine/effect/shader/zeb2_effect_shader.h"

namespace Effect {

class CSoftEffectShader : public zeb2::CZEB2EffectShader {
 public:
  CSoftEffectShader() = default;
  ~CSoftEffectShader() override = default;
  // The input block, the effect shader's commit, then the capture targets' depth copy
  // on the effect texture's sampler (when there is one).
  void CommitChanges() override;
};

class CFrameBufferEffectShader : public zeb2::CZEB2EffectShader {
 public:
  CFrameBufferEffectShader() = default;
  ~CFrameBufferEffectShader() override = default;
  // The input block, the effect shader's commit, then the frame-buffer copy on the
  // effect texture's sampler (when there is one).
  void CommitChanges() override;
};

// Fields (its parameter area): time; centre (2); colour (4); wave X (3); wave Y (3);
// screen height. The hub writes all fourteen every frame.
class CPTShimmerEffectShader : public zeb2::CZEB2EffectShader {
 public:
  enum : uint32_t {
    kTime = 0,
    kCenter = 1,
    kColor = 3,
    kWaveX = 7,
    kWaveY = 10,
    kScreenHeight = 13,
    kFieldCount = 14,
  };
  // Its own parameters follow the effect shader's eight.
  enum : uint32_t {
    kParamTime = zeb2::CZEB2EffectShader::kParamCount,
    kParamCenter,
    kParamColor,
    kParamWaveX,
    kParamWaveY,
    kParamScreenHeight,
    kShimmerParamEnd,
  };
  static constexpr uint32_t kOwnParamCount = kShimmerParamEnd - kParamTime;

  // Time 0, centre (0, 0), colour (1, 1, 1, 1), waves 0, screen height 0.
  CPTShimmerEffectShader();
  ~CPTShimmerEffectShader() override = default;

  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

  using zeb2::CZEB2EffectShader::Begin;
  // Every render kind draws with the pass of kind 0.
  void Begin(zeb2::CDX9EffectRenderer* pRenderer, uint32_t dwRenderKind) override;
  // The input block, the six own parameters from the fields, the effect shader's
  // commit, then the frame-buffer copy on the sampler after the effect texture's.
  void CommitChanges() override;

  float* GetFields() { return m_afField; }
  const float* GetFields() const { return m_afField; }

 private:
  float m_afField[kFieldCount] = {};
};

}  // namespace Effect
