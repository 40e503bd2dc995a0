// A stand-in for the battle HUD's services: keeps the message lists bound to it and
// answers names from a small table ("officer 12", "army 3" ...), recording each name
// asked for. Registered for the lifetime of the object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "battle/state/battle_hud_services.h"

class CBattleHudDouble final : public IBattleHudServices {
 public:
  CBattleHudDouble() { RegisterBattleHudServices(this); }
  ~CBattleHudDouble() override { RegisterBattleHudServices(nullptr); }
  CBattleHudDouble(const CBattleHudDouble&) = delete;
  CBattleHudDouble& operator=(const CBattleHudDouble&) = delete;

  void BindMessageList(E_SCENARIO_MESSAGE_LIST eList, const S_SCENARIO_MESSAGE_LIST& list) override {
    m_aList[eList] = list;
    ++m_nBindings;
  }
  void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) override {
    m_aNamesAsked.push_back(std::to_string(dwKind) + ":" + std::to_string(nIndex));
    if (dwKind == 0 && nIndex >= 0 && nIndex < 394) {
      std::snprintf(pszOut, nOutSize, "officer %d%s", nIndex, m_LongNameTail.c_str());
    } else {
      std::snprintf(pszOut, nOutSize, "%s", "");
    }
  }

  S_SCENARIO_MESSAGE_LIST m_aList[2];
  int m_nBindings = 0;
  std::vector<std::string> m_aNamesAsked;
  // Appended to every officer name, to make names longer than a mark holds.
  std::string m_LongNameTail;
};
