#include "effect/shaders/screen_effect_shader.h"

#include "engine/shader/shader_param_block.h"

namespace Effect {

bool CScreenEffectShader::UpdateBlockBinding(uint32_t dwBlockParam) {
  if (!zeb2::CShader::UpdateParameters()) return false;
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  if (pBlock != nullptr && m_pBlock != nullptr)
    pBlock->BindArray(dwBlockParam, m_pBlock, m_dwBlockRegisters * 4 * sizeof(float));
  return true;
}

void CScreenEffectShader::UploadScalars(uint32_t dwFirstParam, uint32_t dwFirst, uint32_t n) {
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  if (pBlock == nullptr) return;
  for (uint32_t i = 0; i < n && dwFirst + i < m_dwAreaCount; ++i)
    pBlock->SetFloat(dwFirstParam + i, m_pArea[dwFirst + i]);
}

void CScreenEffectShader::UploadBlock(uint32_t dwBlockParam, uint32_t dwFirst) {
  zeb2::CShaderParamBlock* pBlock = GetParamBlock();
  if (pBlock == nullptr || m_pBlock == nullptr || dwFirst + 4 * m_dwBlockRegisters > m_dwAreaCount) return;
  pBlock->SetVectorRange(dwBlockParam, 0, m_dwBlockRegisters, m_pArea + dwFirst);
}

}  // namespace Effect
