/*
 * Prepares caster drawing with the mapper whose pass is running and keeps the wanted key-6 record
 * in step with device and map. Begin writes the texture-class word, makes the shader current and
 * selects pass 0; GetPassCount writes the alpha word. A changed word raises a flag that
 * CommitChanges resolves before the pass is applied, and AcceptKey6 judges candidate records.
 */
#include "engine/shader/shadow_map_shader.h"

#include <cstring>

#include "engine/system/byte_reader.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_mapper.h"

namespace zeb2 {

CShadowMapShader::CShadowMapShader() { SetFlags(kFlagAltInput); }

CShadowMapShader::~CShadowMapShader() {
  // The mapper's parameter block lives in the mapper's own memory, and the base's
  // teardown still reaches the block (the programs' bindings through the state
  // manager, the shared slot): both let go of it before the mapper may go.
  if (CShaderParamBlock* pBlock = m_pMapper != nullptr ? m_pMapper->GetParamBlock() : nullptr) {
    ReleasePrograms();
    if (m_pStateManager != nullptr && m_pStateManager->GetCurrentShader() == this)
      m_pStateManager->SetCurrentShader(nullptr);
    for (CShaderParamBlock*& pSlot : m_apSharedBlock) {
      if (pSlot != pBlock) continue;
      pSlot->Release();
      pSlot = nullptr;
    }
  }
  CDX9System::ReleaseResource(m_pMapper);
  m_pMapper = nullptr;
}

// Takes the new reference before dropping the old one, so attaching the mapper already held cannot
// destroy it on the way.
void CShadowMapShader::SetShadowMapper(CShadowMapper* pMapper) {
  CDX9System::AddRefResource(pMapper);
  CDX9System::ReleaseResource(m_pMapper);
  m_pMapper = pMapper;
  CShaderParamBlock* pBlock = pMapper != nullptr ? pMapper->GetParamBlock() : nullptr;
  if (pBlock != nullptr && m_apSharedBlock[0] != pBlock && m_apSharedBlock[1] != pBlock) AttachParamBlock(pBlock);
}

uint32_t CShadowMapShader::GetKeyWord(uint32_t i) const {
  if (m_pKey6Wanted == nullptr || m_pLibrary == nullptr) return 0;
  return ByteReader(m_pKey6Wanted, m_pLibrary->GetKeyRecordSize(6)).ReadU32At(4 * size_t{i});
}

void CShadowMapShader::SetKeyWord(uint32_t i, uint32_t dwValue) {
  // Word i ends at byte 4 * (i + 1), so word 1 needs a record of at least 8 bytes; shorter records
  // are left untouched.
  if (m_pKey6Wanted == nullptr || m_pLibrary == nullptr || m_pLibrary->GetKeyRecordSize(6) < 4 * (i + 1)) return;
  // An unchanged word must not raise the flag, or CommitChanges would resolve the key again for
  // nothing.
  if (ByteReader::LoadU32(m_pKey6Wanted + 4 * i) == dwValue) return;
  std::memcpy(m_pKey6Wanted + 4 * i, &dwValue, sizeof dwValue);
  m_dwFlags |= kFlagResolveKey6;
}

bool CShadowMapShader::Begin() {
  CShadowMapper* pCurrent = CShadowMapper::GetCurrent();
  if (pCurrent == nullptr || m_pStateManager == nullptr) return false;
  const uint32_t dwClass = pCurrent->GetTextureClass();
  if (dwClass != CShadowMapper::kClassDepth) SetKeyWord(1, dwClass);

  // While another mapper's pass runs, its bias block stands in for the attached one.
  int32_t nSlot = -1;
  CShaderParamBlock* pOwnBlock = m_pMapper != nullptr ? m_pMapper->GetParamBlock() : nullptr;
  if (m_pMapper != pCurrent && pOwnBlock != nullptr) {
    for (uint32_t i = 0; i < kMaxSharedBlocks; ++i) {
      if (m_apSharedBlock[i] == pOwnBlock) nSlot = static_cast<int32_t>(i);
    }
    if (nSlot >= 0) {
      m_apSharedBlock[nSlot] = pCurrent->GetParamBlock();
      // If this shader is already current, it is dropped first, so the SetCurrentShader call below
      // starts from null while the slot holds the running mapper's block.
      if (m_pStateManager->GetCurrentShader() == this) {
        m_pStateManager->SetCurrentShader(nullptr);
        if (m_pDevice != nullptr) {
          for (uint32_t i = 0; i < CDX9GraphicsDevice::kMaxStages; ++i) m_pDevice->SetTexture(i, nullptr, false);
        }
        m_pStateManager->ClearPrograms();
      }
    }
  }
  m_pStateManager->SetCurrentShader(this);
  // The swap spans just the SetCurrentShader call and moves plain pointers without touching
  // reference counts, so the attached block must be back before any exit, the failing SetPass
  // included.
  if (nSlot >= 0) m_apSharedBlock[nSlot] = pOwnBlock;
  if (!SetPass(0)) {
    m_pStateManager->SetBlock(CShaderStateManager::kBlockOwn, nullptr);
    return false;
  }
  return true;
}

uint32_t CShadowMapShader::GetPassCount() const {
  if (m_pDevice != nullptr) {
    const bool bBlend = m_pDevice->GetAlphaBlendState() != 0;
    const bool bTest = m_pDevice->GetAlphaTestState() != 0;
    // The key is the shader's own state even when asked through a const path.
    const_cast<CShadowMapShader*>(this)->SetKeyWord(0, (bBlend || bTest) ? 1u : 0u);
    if (bBlend) m_pDevice->SetAlphaBlendEnable(false);
  }
  return CShader::GetPassCount();
}

// The order matters: resolving the key comes before the technique flag is tested, and the flush
// comes last to send what the earlier steps set.
void CShadowMapShader::CommitChanges() {
  if ((m_dwFlags & kFlagResolveKey6) != 0) ResolveKey6();
  PrepareDraw();
  if ((m_dwFlags & kFlagTechniqueChanged) != 0) ApplyPass(m_nPass);
  if (m_pStateManager != nullptr) m_pStateManager->Flush();
}

bool CShadowMapShader::AcceptKey6(const void* pCandidate, const void* pWanted) {
  if (!CShader::AcceptKey6(pCandidate, pWanted)) return false;
  if (pCandidate == nullptr || pWanted == nullptr || m_pLibrary == nullptr) return true;
  // A record too short for both words leaves the base's answer standing.
  if (m_pLibrary->GetKeyRecordSize(6) < 8) return true;
  ByteReader candidate(pCandidate, 8);
  ByteReader wanted(pWanted, 8);
  // Each read advances its reader, so the first pair is word 0 and the second word 1. Word 0
  // values 1 and 5 match; word 1 must be identical.
  return (candidate.ReadU32() != 0) == (wanted.ReadU32() != 0) && candidate.ReadU32() == wanted.ReadU32();
}

}  // namespace zeb2
