// The 2D layer's answers to the battle state: the scenario's message lists bound into
// the battle message store, display names, the battle log's texts and the event
// script's message texts and formatting, and the messages shown in the battle message
// window.
#pragma once

#include "battle/services/battle_hud_services.h"

class CBattleHudServicesImpl final : public IBattleHudServices {
 public:
  void BindMessageList(E_SCENARIO_MESSAGE_LIST eList, const S_SCENARIO_MESSAGE_LIST& list) override;
  // Kind 0 an officer's name, 1 a base's, 2 an army's, 3 a side plan's, 4 the number.
  void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) override;
  // Message dwLogNumber of the scenario's second list, spoken by officer row dwParam3
  // in the colour of side dwParam2.
  void FormatLogMessage(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3, char* pszOut,
                        size_t nOutSize) override;
  void FormatLogBattleText(uint32_t dwText, const char* pszName0, uint32_t dwSide0, const char* pszName1,
                           uint32_t dwSide1, char* pszOut, size_t nOutSize) override;
  // Lists: the scenario's two, the battle texts (table 1 of the message file), the
  // short lines (table 2), and the two dialogue sets (tables 4 and 5), where the
  // argument picks the row of seven line kinds and the message the kind.
  const char* GetBattleMessageText(uint32_t dwList, uint32_t dwMessage, uint32_t dwArgument) override;
  bool IsBattleMessageLogged(uint32_t dwList, uint32_t dwMessage) override;
  // With m_bNoColourCodes the text is prepared without its prefix and without places;
  // otherwise with the prefix, the two names (sides from the colours) and the number.
  // The sound kind comes from the prefix, the voice id from the number after an at sign.
  void FormatBattleMessage(const char* pszText, S_BATTLE_MESSAGE_FORMAT* pFormat, char* pszOut,
                           size_t nOutSize) override;
  // Defined with the HUD elements (ui/hud/): a notice over the actor's head (dwFlag
  // picks the extra pieces), the struggle gauge of the player nearest the opponent
  // (player 0 in a one-player battle) and the player's level-up banner.
  void PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag) override;
  void SetClashGauge(float fRatio, uint32_t dwActor) override;
  void StartLevelUpBanner(uint32_t dwPlayer) override;
  // A minimap ping at the position's x and z.
  void AddMinimapPing(const float (&vPosition)[4]) override;
  void RaisePlayerHeadMarker(uint32_t dwPlayer) override;
  // The battle message window (ui/hud/): a banner in the side colour that the last
  // formatted message gave its first name (0 when it had none), and a voiced line in the
  // speaker window with its icon, name colour selector and speaker's name row.
  bool IsBattleMessageShowing() override;
  void ShowBattleMessage(const char* pszText) override;
  void ShowVoicedLine(const char* pszText, uint32_t dwIcon, uint32_t dwNameColour, uint32_t dwSpeaker) override;

 private:
  int32_t m_nBannerColour = 0;
};

// Registers the one implementation (start-up).
void RegisterBattleHudServicesImpl();
