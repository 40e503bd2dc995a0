// The base of the game's screen-effect shaders (the billboard and post-effect ones):
// their constants come from a parameter area that the drawing code writes before it
// draws, and every commit uploads the area's scalars and register blocks into the
// shader's own parameter block before the shader base's commit steps.
#pragma once

#include <cstdint>

#include "engine/shader/shader.h"

namespace Effect {

class CScreenEffectShader : public zeb2::CShader {
 public:
  // The parameter area the drawing code writes, and how many values it holds.
  float* GetParameters() { return m_pArea; }
  const float* GetParameters() const { return m_pArea; }
  uint32_t GetParameterCount() const { return m_dwAreaCount; }

 protected:
  // pArea: the derived class's area of dwCount floats; pBlock: the storage its register
  // block parameter is bound to (dwRegisters float4 registers), or null without one.
  CScreenEffectShader(float* pArea, uint32_t dwCount, float* pBlock, uint32_t dwRegisters)
      : m_pArea(pArea), m_dwAreaCount(dwCount), m_pBlock(pBlock), m_dwBlockRegisters(dwRegisters) {}

  // The base update, then the register block parameter (dwBlockParam) bound to its
  // storage when the class has one.
  bool UpdateBlockBinding(uint32_t dwBlockParam);
  // n scalar parameters from dwFirstParam on, from the area's values dwFirst onwards.
  void UploadScalars(uint32_t dwFirstParam, uint32_t dwFirst, uint32_t n);
  // The register block parameter from the area's values dwFirst onwards (the area
  // holds every register the block reads).
  void UploadBlock(uint32_t dwBlockParam, uint32_t dwFirst);

 private:
  float* m_pArea;
  uint32_t m_dwAreaCount;
  float* m_pBlock;
  uint32_t m_dwBlockRegisters;
};

}  // namespace Effect
