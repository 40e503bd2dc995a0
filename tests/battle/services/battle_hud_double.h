// A stand-in for the battle HUD's services: keeps the message lists bound to it and
// answers names from a small table ("officer 12", "army 3" ...), recording each name
// asked for; records the pop-ups ("popup 3 15 0") and formats the log texts as
// "message 4 (1 2 3)" and "text 17 [name0/1] [name1/3]". Registered for the lifetime
// of the object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "battle/services/battle_hud_services.h"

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
  void PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag) override {
    m_aPopups.push_back("popup " + std::to_string(dwActor) + " " + std::to_string(dwKind) + " " +
                        std::to_string(dwFlag));
  }
  void FormatLogMessage(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3, char* pszOut,
                        size_t nOutSize) override {
    std::snprintf(pszOut, nOutSize, "message %u (%u %u %u)", dwLogNumber, dwParam1, dwParam2, dwParam3);
  }
  void FormatLogBattleText(uint32_t dwText, const char* pszName0, uint32_t dwSide0, const char* pszName1,
                           uint32_t dwSide1, char* pszOut, size_t nOutSize) override {
    std::snprintf(pszOut, nOutSize, "text %u [%s/%u] [%s/%u]", dwText, pszName0, dwSide0, pszName1, dwSide1);
  }

  S_SCENARIO_MESSAGE_LIST m_aList[2];
  int m_nBindings = 0;
  std::vector<std::string> m_aNamesAsked;
  std::vector<std::string> m_aPopups;
  // Appended to every officer name, to make names longer than a mark holds.
  std::string m_LongNameTail;
};
