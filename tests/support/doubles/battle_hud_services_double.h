// The battle HUD's answers when there is no HUD: message lists and pop-ups are dropped,
// names and log texts read empty (the interface's own defaults answer the rest). Test
// doubles derive from it and override only what their test looks at.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/services/battle_hud_services.h"

class CBattleHudServicesDouble : public IBattleHudServices {
 public:
  void BindMessageList(E_SCENARIO_MESSAGE_LIST, const S_SCENARIO_MESSAGE_LIST&) override {}
  void GetBattleNameText(uint32_t, int32_t, char* pszOut, size_t nOutSize) override { Empty(pszOut, nOutSize); }
  void PushHudPopup(uint32_t, uint32_t, uint32_t) override {}
  void FormatLogMessage(uint32_t, uint32_t, uint32_t, uint32_t, char* pszOut, size_t nOutSize) override {
    Empty(pszOut, nOutSize);
  }
  void FormatLogBattleText(uint32_t, const char*, uint32_t, const char*, uint32_t, char* pszOut,
                           size_t nOutSize) override {
    Empty(pszOut, nOutSize);
  }

 protected:
  static void Empty(char* pszOut, size_t nOutSize) {
    if (nOutSize > 0) pszOut[0] = '\0';
  }
};
