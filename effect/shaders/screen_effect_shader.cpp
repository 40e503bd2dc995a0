/*
 * Copies one, two or four neighbouring floats of the parameter area into a shader parameter, doing
 * nothing when there is no block or the run would pass the area's end.
 */
#include "effect/shaders/screen_effect_shader.h"

#include "engine/shader/shader_param_block.h"

namespace Effect {

void CScreenEffectShader::UploadFloat(uint32_t dwParam, uint32_t dwField) {
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  if (pBlock != nullptr && dwField < m_dwAreaCount) pBlock->SetFloat(dwParam, m_pArea[dwField]);
}

void CScreenEffectShader::UploadFloat2(uint32_t dwParam, uint32_t dwField) {
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  // With an area of 5, field 3 passes and field 4 does not.
  if (pBlock != nullptr && dwField + 2 <= m_dwAreaCount) pBlock->SetFloat2(dwParam, m_pArea + dwField);
}

void CScreenEffectShader::UploadVector(uint32_t dwParam, uint32_t dwField) {
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  if (pBlock != nullptr && dwField + 4 <= m_dwAreaCount) pBlock->SetVector(dwParam, m_pArea + dwField);
}

}  // namespace Effect
