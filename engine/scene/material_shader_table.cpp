/*
 * Keeps shaders in slots filled in order, each with the layer index it belongs to, and hands them
 * to the owner scene on request. Init comes first, since it empties the slots and names the
 * layers. AddShader only stores, so the scene learns of a shader when Bind is called for its slot.
 * Release detaches from the scene before it gives up the shaders.
 */
#include "engine/scene/material_shader_table.h"

#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/scene/scene.h"

namespace zeb2 {

const char* const CMaterialShaderTable::kLayerNames[kKindCount] = {
    "STD",    "STD",    "STD",    "STD",    "CSTD",   "CSTD",   "CSTD",   "CSTD",   "G1E",    "LND",
    "LNDF",   "LNDB",   "LNDL",   "SPL",    "CLD",    "SHADOW", "SDCTH",  "SWATER", "SWATER", "STD-B0",
    "STD-B0", "STD-B0", "STD-B1", "STD-B1", "STD-B1", "STD-B2", "STD-B2", "STD-B2", "SM-B0",  "SM-B1",
    "SM-B2",  "SM-B0c", "SM-B1c", "SM-B2c", "STD-T0", "STD-T0", "STD-T0",
};

CMaterialShaderTable::CMaterialShaderTable() { Clear(); }

void CMaterialShaderTable::Clear() {
  m_pOwner = nullptr;
  m_dwCount = 0;
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    m_adwKind[i] = kKindNone;
    m_apShader[i] = nullptr;
  }
}

void CMaterialShaderTable::Init(CScene* pScene) {
  Clear();
  m_pOwner = pScene;
  if (pScene == nullptr) return;
  for (uint32_t i = 0; i < kKindCount; ++i) pScene->SetLayerName(i, kLayerNames[i]);
}

uint32_t CMaterialShaderTable::AddShader(uint32_t dwKind, CShader* pShader) {
  if (m_dwCount >= kSlotCount) return kSlotCount;
  const uint32_t dwSlot = m_dwCount++;
  // An unknown kind still uses up a slot and its reference: Bind passes over it, but Release gives
  // the shader back.
  m_adwKind[dwSlot] = dwKind < kKindCount ? dwKind : kKindNone;
  m_apShader[dwSlot] = pShader;
  return dwSlot;
}

void CMaterialShaderTable::Bind(uint32_t dwSlot) {
  if (m_pOwner == nullptr || dwSlot >= kSlotCount || m_adwKind[dwSlot] >= kKindCount) return;
  m_pOwner->SetLayerList(m_adwKind[dwSlot], m_apShader[dwSlot]);
}

void CMaterialShaderTable::Release() {
  if (m_pOwner != nullptr) {
    // The layers are cleared while the shaders still exist, so the scene keeps no table shader
    // past its release.
    for (uint32_t i = 0; i < kKindCount; ++i) m_pOwner->SetLayerList(i, nullptr);
    m_pOwner = nullptr;
  }
  for (uint32_t i = 0; i < m_dwCount && i < kSlotCount; ++i) {
    CShader* pShader = m_apShader[i];
    if (pShader == nullptr) continue;
    // Every later copy is cleared together with the first. With slots A, B, A the third is already
    // null when the outer loop gets there, so A is released once.
    for (uint32_t j = i; j < kSlotCount; ++j) {
      if (m_apShader[j] != pShader) continue;
      m_apShader[j] = nullptr;
      m_adwKind[j] = kKindNone;
    }
    CDX9System::ReleaseResource(pShader);
  }
  m_dwCount = 0;
}

void BeginWordList(S_WORD_LIST* pList, uint32_t cbSize) {
  *pList->pWrite = 0;
  ++pList->pWrite;
  pList->dwStarted = 1;
  pList->dwCapacity = cbSize / 4;
}

}  // namespace zeb2
