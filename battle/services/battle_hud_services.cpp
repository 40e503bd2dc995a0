/*
 * Hands the battle state's HUD calls to one registered provider, and reads message texts and log
 * bits straight from the scenario's bytes. The forwarding functions load the provider pointer once
 * into a local, so the null test and the call use the same object even if registration changes in
 * between. Nothing here owns or deletes the provider, so it must outlive its registration. The
 * text functions leave a terminated buffer with or without a provider, as long as the buffer is
 * not null or of size zero.
 */
#include "battle/services/battle_hud_services.h"

#include <atomic>
#include <cstring>

#include "engine/system/debug_print.h"

namespace {
std::atomic<IBattleHudServices*> g_pBattleHudServices{nullptr};
// Names are asked for every frame; the missing provider is reported once.
std::atomic<bool> g_bNameReported{false};
}  // namespace

const char* S_SCENARIO_MESSAGE_LIST::GetText(uint32_t dwMessage) const {
  if (m_pTexts == nullptr || dwMessage >= m_dwCount) return "";
  // The count was checked against the section's bytes when the list was bound.
  const uint64_t qwWord = 4 + static_cast<uint64_t>(dwMessage) * 4;
  // Message 2 has its offset at bytes 12 to 15, so the section needs at least 16 bytes. The 64-bit
  // sum matters: in 32 bits, message 0x3FFFFFFF would wrap round to byte 0 and pass.
  if (qwWord + 4 > m_nTextBytes) return "";
  const uint8_t* p = m_pTexts + qwWord;
  // Built byte by byte, low byte first, so m_pTexts needs no alignment.
  const uint32_t dwOffset = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  if (dwOffset >= m_nTextBytes) return "";
  const char* pszText = reinterpret_cast<const char*>(m_pTexts + dwOffset);
  // The search stops at the section's end. The result points into the section itself, so it lives
  // only as long as those bytes do.
  if (std::memchr(pszText, 0, m_nTextBytes - dwOffset) == nullptr) return "";
  return pszText;
}

bool S_SCENARIO_MESSAGE_LIST::IsLogged(uint32_t dwMessage) const {
  if (m_pLogFlags == nullptr || dwMessage / 8 >= m_nLogFlagBytes) return false;
  // Message 10 is bit 2 of byte 1.
  return (m_pLogFlags[dwMessage / 8] >> (dwMessage % 8) & 1u) != 0;
}

void RegisterBattleHudServices(IBattleHudServices* pServices) {
  // Release pairs with the acquire in the getter: a thread that sees the pointer also sees the
  // provider as it was set up before registration. Registering null brings the fallbacks back.
  g_pBattleHudServices.store(pServices, std::memory_order_release);
}

IBattleHudServices* GetBattleHudServices() { return g_pBattleHudServices.load(std::memory_order_acquire); }

void BindMessageList(E_SCENARIO_MESSAGE_LIST eList, const S_SCENARIO_MESSAGE_LIST& list) {
  if (IBattleHudServices* pHud = GetBattleHudServices()) {
    pHud->BindMessageList(eList, list);
    return;
  }
  zeb2::DebugPrintf("BindMessageList(%u): the battle HUD is not registered; the list is not bound\n",
                    static_cast<uint32_t>(eList));
}

void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) {
  if (pszOut == nullptr || nOutSize == 0) return;
  if (IBattleHudServices* pHud = GetBattleHudServices()) {
    pHud->GetBattleNameText(dwKind, nIndex, pszOut, nOutSize);
    // Ends the text even if the provider filled the whole buffer; a shorter text has its own zero
    // earlier and is unchanged.
    pszOut[nOutSize - 1] = '\0';
    return;
  }
  pszOut[0] = '\0';
  // exchange returns the old value, so one caller prints even when several arrive together.
  // Relaxed order is enough because the flag guards no other data.
  if (!g_bNameReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("GetBattleNameText: the battle HUD is not registered; names read empty\n");
  }
}

void PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag) {
  if (IBattleHudServices* pHud = GetBattleHudServices()) {
    pHud->PushHudPopup(dwActor, dwKind, dwFlag);
    return;
  }
  zeb2::DebugPrintf("PushHudPopup(%u, %u): the battle HUD is not registered; no pop-up appears\n", dwActor, dwKind);
}

void FormatLogMessage(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3, char* pszOut,
                      size_t nOutSize) {
  if (pszOut == nullptr || nOutSize == 0) return;
  if (IBattleHudServices* pHud = GetBattleHudServices()) {
    pHud->FormatLogMessage(dwLogNumber, dwParam1, dwParam2, dwParam3, pszOut, nOutSize);
    pszOut[nOutSize - 1] = '\0';
    return;
  }
  pszOut[0] = '\0';
  zeb2::DebugPrintf("FormatLogMessage(%u): the battle HUD is not registered; the text reads empty\n", dwLogNumber);
}

void FormatLogBattleText(uint32_t dwText, const char* pszName0, uint32_t dwSide0, const char* pszName1,
                         uint32_t dwSide1, char* pszOut, size_t nOutSize) {
  if (pszOut == nullptr || nOutSize == 0) return;
  if (IBattleHudServices* pHud = GetBattleHudServices()) {
    // The provider is handed empty names in place of null ones.
    pHud->FormatLogBattleText(dwText, pszName0 != nullptr ? pszName0 : "", dwSide0,
                              pszName1 != nullptr ? pszName1 : "", dwSide1, pszOut, nOutSize);
    pszOut[nOutSize - 1] = '\0';
    return;
  }
  pszOut[0] = '\0';
  zeb2::DebugPrintf("FormatLogBattleText(%u): the battle HUD is not registered; the text reads empty\n", dwText);
}

void SetClashGauge(float fRatio, uint32_t dwActor) {
  if (IBattleHudServices* pHud = GetBattleHudServices()) pHud->SetClashGauge(fRatio, dwActor);
}

void StartLevelUpBanner(uint32_t dwPlayer) {
  if (IBattleHudServices* pHud = GetBattleHudServices()) {
    pHud->StartLevelUpBanner(dwPlayer);
    return;
  }
  zeb2::DebugPrintf("StartLevelUpBanner(%u): the battle HUD is not registered; no banner is shown\n", dwPlayer);
}
