// The shaders of the billboard screen effects: horizontal noise, shimmer and
// concentration over the frame-buffer copy. Each commit uploads its scalars and one
// block of registers from the parameter area its object writes before drawing, then
// runs the shader base's commit.
#pragma once

#include <cstdint>

#include "effect/shaders/screen_effect_shader.h"
#include "engine/system/input_stream.h"

namespace zeb2 {
class CDX9GraphicsDevice;
}

namespace Effect {

// Area: time, screen x, random offset, then three registers (four fixed values first).
class CBBHNoiseEffectShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kTime = 0, kScreenX = 1, kOffset = 2, kBlock = 3, kParamCount = 4 };
  static constexpr uint32_t kScalars = 3;
  static constexpr uint32_t kRegisters = 3;
  static constexpr uint32_t kAreaCount = kScalars + 4 * kRegisters;

  CBBHNoiseEffectShader() : CScreenEffectShader(m_afArea, kAreaCount, m_afBlock, kRegisters) {}
  ~CBBHNoiseEffectShader() override = default;

  bool UpdateParameters() override;
  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
  float m_afBlock[4 * kRegisters] = {};
};

// Area: time, screen x twice, then three registers (one value and four fixed values).
class CBBShimmerEffectShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kTime = 0, kScreenX = 1, kScreenX2 = 2, kBlock = 3, kParamCount = 4 };
  static constexpr uint32_t kScalars = 3;
  static constexpr uint32_t kRegisters = 3;
  static constexpr uint32_t kAreaCount = kScalars + 4 * kRegisters;

  CBBShimmerEffectShader() : CScreenEffectShader(m_afArea, kAreaCount, m_afBlock, kRegisters) {}
  ~CBBShimmerEffectShader() override = default;

  bool UpdateParameters() override;
  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
  float m_afBlock[4 * kRegisters] = {};
};

// Area: screen x twice, then two registers (the colour first).
class CBBConcentrationEffectShader : public CScreenEffectShader {
 public:
  enum : uint32_t { kScreenX = 0, kScreenX2 = 1, kBlock = 2, kParamCount = 3 };
  static constexpr uint32_t kScalars = 2;
  static constexpr uint32_t kRegisters = 2;
  static constexpr uint32_t kAreaCount = kScalars + 4 * kRegisters;

  CBBConcentrationEffectShader() : CScreenEffectShader(m_afArea, kAreaCount, m_afBlock, kRegisters) {}
  ~CBBConcentrationEffectShader() override = default;

  bool UpdateParameters() override;
  void CommitChanges() override;
  static const zeb2::S_SHADER_PARAM_DESC* GetOwnParamDesc();

 private:
  float m_afArea[kAreaCount] = {};
  float m_afBlock[4 * kRegisters] = {};
};

// The shaders from the library in the stream; null when it cannot be read or used.
CBBHNoiseEffectShader* CreateBBHNoiseEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CBBShimmerEffectShader* CreateBBShimmerEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);
CBBConcentrationEffectShader* CreateBBConcentrationEffectShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                                zeb2::IInputStream* pStream);

}  // namespace Effect
