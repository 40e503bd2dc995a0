/*
 * Copies a running battle into fixed byte sections and hands them back through callbacks. Owners
 * register first; Capture then clears all sections and lets each part write its range, while
 * Restore and FindValueOutOfRange pass the same ranges back for reading. The callback table is
 * shared by all CInterimSave objects, whereas the bytes and the valid flag belong to each object.
 */
#include "app/save/interim_save.h"

#include <cstring>

namespace {
// Where each part's section lies in the save, in part order.
struct S_SECTION_PLACE {
  uint32_t dwOffset;
  uint32_t dwSize;
};
// The last four parts name the same stage section; what separates them is the offset and size in
// their hooks.
constexpr S_SECTION_PLACE kSectionPlaces[kInterimSavePartCount] = {
    {offsetof(CInterimSave, m_abyFlow), CInterimSave::kFlowSize},
    {offsetof(CInterimSave, m_abyRules), CInterimSave::kRulesSize},
    {offsetof(CInterimSave, m_abyBattleWorld), CInterimSave::kBattleWorldSize},
    {offsetof(CInterimSave, m_abyActors), CInterimSave::kActorsSize},
    {offsetof(CInterimSave, m_abyStage), CInterimSave::kStageSize},
    {offsetof(CInterimSave, m_abyStage), CInterimSave::kStageSize},
    {offsetof(CInterimSave, m_abyStage), CInterimSave::kStageSize},
    {offsetof(CInterimSave, m_abyStage), CInterimSave::kStageSize},
};

// Registered at start-up on the main thread, read by captures and restores on it.
S_INTERIM_SAVE_HOOKS g_aInterimHooks[kInterimSavePartCount];
}  // namespace

bool RegisterInterimSaveHooks(uint32_t dwPart, const S_INTERIM_SAVE_HOOKS& hooks) {
  if (dwPart >= kInterimSavePartCount) return false;
  const uint32_t dwSectionSize = CInterimSave::GetSectionSize(dwPart);
  // The offset is checked before it is subtracted, so the unsigned differences below cannot wrap.
  // For the actors' 13,084 bytes, offset 13,000 with size 0 becomes 84 bytes, while offset 13,084
  // leaves 0 and is refused.
  if (hooks.dwOffset > dwSectionSize) return false;
  S_INTERIM_SAVE_HOOKS stored = hooks;
  if (stored.dwSize == 0) stored.dwSize = dwSectionSize - hooks.dwOffset;
  if (stored.dwSize == 0 || stored.dwSize > dwSectionSize - hooks.dwOffset) return false;
  g_aInterimHooks[dwPart] = stored;
  return true;
}

CInterimSave::CInterimSave() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

uint32_t CInterimSave::GetSectionSize(uint32_t dwPart) {
  return dwPart < kInterimSavePartCount ? kSectionPlaces[dwPart].dwSize : 0;
}

uint8_t* CInterimSave::GetSection(uint32_t dwPart, uint32_t* pdwSize) {
  if (pdwSize) *pdwSize = GetSectionSize(dwPart);
  if (dwPart >= kInterimSavePartCount) return nullptr;
  return reinterpret_cast<uint8_t*>(this) + kSectionPlaces[dwPart].dwOffset;
}

const uint8_t* CInterimSave::GetSection(uint32_t dwPart, uint32_t* pdwSize) const {
  // The cast is sound because the other overload only computes an address and writes nothing to
  // the object.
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
  // Clearing has to be finished before this loop: done per part, it would wipe what an earlier
  // part had already written to the shared stage section.
  for (uint32_t dwPart = 0; dwPart < kInterimSavePartCount; ++dwPart) {
    const S_INTERIM_SAVE_HOOKS& hooks = g_aInterimHooks[dwPart];
    if (!hooks.pfnCapture) continue;
    hooks.pfnCapture(GetSection(dwPart, nullptr) + hooks.dwOffset, hooks.dwSize);
  }
}

bool CInterimSave::Restore(uint32_t dwPart) const {
  if (!IsValid() || dwPart >= kInterimSavePartCount) return false;
  const S_INTERIM_SAVE_HOOKS& hooks = g_aInterimHooks[dwPart];
  if (!hooks.pfnRestore) return false;
  hooks.pfnRestore(GetSection(dwPart, nullptr) + hooks.dwOffset, hooks.dwSize);
  return true;
}

const char* CInterimSave::FindValueOutOfRange() const {
  if (!IsValid()) return nullptr;
  for (uint32_t dwPart = 0; dwPart < kInterimSavePartCount; ++dwPart) {
    const S_INTERIM_SAVE_HOOKS& hooks = g_aInterimHooks[dwPart];
    if (!hooks.pfnCheck) continue;
    // The parts are checked in order and the first finding ends the search, so later parts may
    // hold bad values too.
    if (const char* pszValue = hooks.pfnCheck(GetSection(dwPart, nullptr) + hooks.dwOffset, hooks.dwSize)) {
      return pszValue;
    }
  }
  return nullptr;
}
