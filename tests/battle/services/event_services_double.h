// Stand-ins for what the event script calls above the battle state: a HUD whose
// message window stays open until the test closes it and whose texts read
// "list:message", a voice manager whose loading and playing the test sets, an AI that
// counts route invalidations, and a stage that records its events. Each registers
// itself for its lifetime and records what it was asked in order.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/services/battle_stage_services.h"
#include "tests/support/doubles/battle_ai_services_double.h"
#include "tests/support/doubles/battle_hud_services_double.h"
#include "tests/support/doubles/battle_sound_services_double.h"

// The destructor registers null instead of the previous provider, so keep one HUD double alive at
// a time: when either of two dies, no HUD is registered.
class CEventHudDouble final : public CBattleHudServicesDouble {
 public:
  CEventHudDouble() { RegisterBattleHudServices(this); }
  ~CEventHudDouble() override { RegisterBattleHudServices(nullptr); }

  void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) override {
    std::snprintf(pszOut, nOutSize, "name%u.%d", dwKind, nIndex);
  }

  // The returned pointer refers to m_Text, which the next call overwrites, so a caller must use or
  // copy the text first. List 2, message 15 reads "2:15".
  const char* GetBattleMessageText(uint32_t dwList, uint32_t dwMessage, uint32_t) override {
    m_Text = std::to_string(dwList) + ":" + std::to_string(dwMessage);
    return m_Text.c_str();
  }
  // List 2, message 15 has the key 2015. Message numbers must stay below 1000, since list 1,
  // message 1015 would give the same key.
  bool IsBattleMessageLogged(uint32_t dwList, uint32_t dwMessage) override {
    return m_Logged.count(dwList * 1000 + dwMessage) != 0;
  }
  void FormatBattleMessage(const char* pszText, S_BATTLE_MESSAGE_FORMAT* pFormat, char* pszOut,
                           size_t nOutSize) override {
    // Joins the text, both names and the number with bars, as in "2:15|name0.4|name0.5|30", so one
    // string shows a test everything the caller filled in. Output longer than the buffer is cut
    // and still terminated.
    std::snprintf(pszOut, nOutSize, "%s|%s|%s|%d", pszText, pFormat->m_pszName[0], pFormat->m_pszName[1],
                  pFormat->m_nNumber);
    // The format structure also carries results back: the caller finds here the sound kind the
    // test chose and a fixed voice number.
    pFormat->m_dwSoundKind = m_dwSoundKind;
    pFormat->m_dwVoiceId = 777;
  }
  bool IsBattleMessageShowing() override { return m_bShowing; }
  void ShowBattleMessage(const char* pszText) override {
    m_Shown.push_back(pszText);
    // With m_bMessagesStay set, the window reads as open until the test clears m_bShowing. Without
    // it, the text is recorded but the window reads as closed at once.
    m_bShowing = m_bMessagesStay;
  }
  void ShowVoicedLine(const char* pszText, uint32_t a1, uint32_t a2, uint32_t a3) override {
    m_Voiced.push_back(std::string(pszText) + " " + std::to_string(a1) + " " + std::to_string(a2) + " " +
                       std::to_string(a3));
  }
  void AddMinimapPing(const float (&v)[4]) override {
    // The casts drop the fraction and the height is left out, so a ping at x 1200.7, z 3400.2 is
    // kept as "1200,3400".
    m_Pings.push_back(std::to_string(static_cast<int>(v[0])) + "," + std::to_string(static_cast<int>(v[2])));
  }

  std::string m_Text;
  std::set<uint32_t> m_Logged;  // list * 1000 + message
  std::vector<std::string> m_Shown;
  std::vector<std::string> m_Voiced;
  std::vector<std::string> m_Pings;
  bool m_bShowing = false;
  bool m_bMessagesStay = true;  // a shown message keeps the window open
  uint32_t m_dwSoundKind = 5;
};

// Playing and stopping are only recorded; they never change m_bLoading or m_bPlaying. A test that
// steps through a voice line must set both flags itself.
class CEventSoundDouble final : public CBattleSoundServicesDouble {
 public:
  CEventSoundDouble() { RegisterBattleSoundServices(this); }
  ~CEventSoundDouble() override { RegisterBattleSoundServices(nullptr); }

  void PlaySoundEffect(uint32_t dwEffect, float, uint32_t) override { m_Effects.push_back(dwEffect); }
  bool IsVoiceLoading() override { return m_bLoading; }
  bool IsVoicePlaying() override { return m_bPlaying; }
  bool CheckVoiceStream() override { return true; }
  void PlayVoice(uint32_t dwVoice, float, float, float) override { m_Voices.push_back(dwVoice); }
  void StopVoice() override { ++m_nStops; }

  bool m_bLoading = false;
  bool m_bPlaying = false;
  std::vector<uint32_t> m_Effects;
  std::vector<uint32_t> m_Voices;
  int m_nStops = 0;
};

// Orders, invalidations and the remaining calls are kept apart, so the sequence is known within
// m_Calls and within m_Orders but not between them.
class CEventAiDouble final : public CBattleAiServicesDouble {
 public:
  CEventAiDouble() { RegisterBattleAiServices(this); }
  ~CEventAiDouble() override { RegisterBattleAiServices(nullptr); }

  uint32_t GetTroopAiTroop(uint32_t) override { return 80; }
  void InvalidateRouteSearch() override { ++m_nInvalidations; }
  // Stores a copy, so the caller may reuse or drop its order afterwards.
  void PostScriptedOrder(const S_SCRIPTED_ORDER& order) override { m_Orders.push_back(order); }
  void WeakenUnit(uint32_t dwUnit, uint32_t dwPercent) override {
    m_Calls.push_back("weaken unit " + std::to_string(dwUnit) + " " + std::to_string(dwPercent));
  }
  void ResetUnitAfterMove(uint32_t dwUnit) override { m_Calls.push_back("reset unit " + std::to_string(dwUnit)); }
  void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) override {
    // The defeated officer is written first although it is the second argument: defeater 3 and
    // defeated 12, both flags set, give "defeated 12 by 3 attached withdrawn".
    m_Calls.push_back("defeated " + std::to_string(dwDefeated) + " by " + std::to_string(dwDefeater) +
                      (bAttached ? " attached" : "") + (bWithdrawn ? " withdrawn" : ""));
  }
  void DropOfficerItem(uint32_t dwEntry) override { m_Calls.push_back("drop item " + std::to_string(dwEntry)); }

  int m_nInvalidations = 0;
  std::vector<S_SCRIPTED_ORDER> m_Orders;
  std::vector<std::string> m_Calls;
};
