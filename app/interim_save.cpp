/*
 * Holds a battle's state as raw bytes in fixed sections, filled and read back through hooks that
 * other code registers for each part. Capture clears the sections and then runs the registered
 * capture hooks in part order, while Restore hands a single part's bytes to its restore hook. The
 * hook table is shared by all CInterimSave objects, so a part has to be registered before a
 * capture or restore can include it.
 */
#include "app/interim_save.h"

#include <cstring>

namespace {
// Registered at start-up on the main thread, read by captures and restores on it.
S_INTERIM_SAVE_HOOKS g_aInterimHooks[kInterimSavePartCount];
}  // namespace

bool RegisterInterimSaveHooks(uint32_t dwPart, const S_INTERIM_SAVE_HOOKS& hooks) {
  if (dwPart >= kInterimSavePartCount) return false;
  g_aInterimHooks[dwPart] = hooks;
  return true;
}

// Clears the object as raw bytes, which works only while the class has no virtual functions and no
// members that need constructing.
CInterimSave::CInterimSave() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

uint8_t* CInterimSave::GetSection(uint32_t dwPart, uint32_t* pdwSize) {
  uint8_t* pSection = nullptr;
  uint32_t dwSize = 0;
  switch (dwPart) {
    case kInterimSaveFlow:
      pSection = m_abyFlow;
      dwSize = kFlowSize;
      break;
    case kInterimSaveRules:
      pSection = m_abyRules;
      dwSize = kRulesSize;
      break;
    case kInterimSaveBattleWorld:
      pSection = m_abyBattleWorld;
      dwSize = kBattleWorldSize;
      break;
    case kInterimSaveActors:
      pSection = m_abyActors;
      dwSize = kActorsSize;
      break;
    // These four parts receive the same pointer and the full size, so during a capture a later
    // hook must leave the bytes of the earlier ones alone.
    case kInterimSaveStage:
    case kInterimSaveStageBaseManager:
    case kInterimSaveStageBoatManager:
    case kInterimSaveStageFurtherManager:
      pSection = m_abyStage;
      dwSize = kStageSize;
      break;
    default:
      break;
  }
  if (pdwSize) *pdwSize = dwSize;
  return pSection;
}

const uint8_t* CInterimSave::GetSection(uint32_t dwPart, uint32_t* pdwSize) const {
  return const_cast<CInterimSave*>(this)->GetSection(dwPart, pdwSize);
}

void CInterimSave::Capture() {
  m_byValid = 1;
  // Every section starts from zero so that nothing of an earlier battle survives in a
  // part whose owner writes less than its whole section (or is not registered).
  std::memset(m_abyFlow, 0, sizeof(m_abyFlow));
  std::memset(m_abyRules, 0, sizeof(m_abyRules));
  std::memset(m_abyBattleWorld, 0, sizeof(m_abyBattleWorld));
  std::memset(m_abyActors, 0, sizeof(m_abyActors));
  std::memset(m_abyStage, 0, sizeof(m_abyStage));
  for (uint32_t dwPart = 0; dwPart < kInterimSavePartCount; ++dwPart) {
    const S_INTERIM_SAVE_HOOKS& hooks = g_aInterimHooks[dwPart];
    if (!hooks.pfnCapture) continue;
    uint32_t dwSize = 0;
    uint8_t* pSection = GetSection(dwPart, &dwSize);
    hooks.pfnCapture(pSection, dwSize);
  }
}

// True means that the hook was called; the hook itself reports nothing back.
bool CInterimSave::Restore(uint32_t dwPart) const {
  if (!IsValid() || dwPart >= kInterimSavePartCount) return false;
  const S_INTERIM_SAVE_HOOKS& hooks = g_aInterimHooks[dwPart];
  if (!hooks.pfnRestore) return false;
  uint32_t dwSize = 0;
  const uint8_t* pSection = GetSection(dwPart, &dwSize);
  hooks.pfnRestore(pSection, dwSize);
  return true;
}
