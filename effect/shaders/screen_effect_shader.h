// The base of the game's screen-effect shaders (the billboard and post-effect ones):
// their fields are floats in a row that the drawing code writes before it draws (its
// parameter area), and every commit uploads them into the shader's own parameters
// before the shader base's commit steps.
#pragma once

#include <cstdint>

#include "engine/shader/shader.h"

namespace Effect {

class CScreenEffectShader : public zeb2::CShader {
 public:
  // The parameter area the drawing code writes (the fields in order), and how many
  // values it holds.
  float* GetParameters() { return m_pArea; }
  const float* GetParameters() const { return m_pArea; }
  uint32_t GetParameterCount() const { return m_dwAreaCount; }

 protected:
  // pArea: the derived class's fields, dwCount floats.
  CScreenEffectShader(float* pArea, uint32_t dwCount) : m_pArea(pArea), m_dwAreaCount(dwCount) {}

  // One float parameter from the area's value dwField; a float4 one from the four
  // values from dwField on; a float2 one from the two values from dwField on. Each is
  // written (and its dirty bit set) only when it changed.
  void UploadFloat(uint32_t dwParam, uint32_t dwField);
  void UploadFloat2(uint32_t dwParam, uint32_t dwField);
  void UploadVector(uint32_t dwParam, uint32_t dwField);

 private:
  float* m_pArea;
  uint32_t m_dwAreaCount;
};

}  // namespace Effect
