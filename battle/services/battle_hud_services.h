// What the battle state uses of the 2D layer and the battle HUD: the binding of the
// scenario's two message lists into the battle message table, the display names of
// officers, bases, armies and side plans, the pop-ups above an actor, and the texts
// of the battle log's display records. The HUD sits above the battle state, so
// it implements this interface and registers it at start-up; until then
// GetBattleHudServices() is null and the calls below do nothing (a name reads empty)
// and say so in the debug output.
#pragma once

#include <cstddef>
#include <cstdint>

// A message list of the scenario file as the HUD keeps it: the texts section (a
// 32-bit count, then that many 32-bit offsets of zero-terminated texts, relative to
// the section) and the bit array of log flags (bit n in byte n / 8). Both stay in the
// loaded scenario file, which is never rewritten: a text is found from its offset
// when it is read, and every read is bounded by the end of the file.
struct S_SCENARIO_MESSAGE_LIST {
  const uint8_t* m_pTexts = nullptr;  // null: no texts section, count 0
  size_t m_nTextBytes = 0;            // bytes from m_pTexts to the end of the file
  uint32_t m_dwCount = 0;             // the count's offsets lie inside m_nTextBytes
  const uint8_t* m_pLogFlags = nullptr;  // null: no message is logged
  size_t m_nLogFlagBytes = 0;            // bytes from m_pLogFlags to the end of the file

  // Message n; the empty text when n is not below the count, or its offset lies
  // outside the file, or no terminating zero follows it before the end of the file.
  const char* GetText(uint32_t dwMessage) const;
  // Whether showing message n writes a battle-log entry; false for bits past the
  // end of the file.
  bool IsLogged(uint32_t dwMessage) const;
};

// The scenario's two lists in the battle message table.
enum E_SCENARIO_MESSAGE_LIST : uint32_t {
  kScenarioMessageListFirst = 0,   // scenario sections 13 (texts) and 15 (log flags)
  kScenarioMessageListSecond = 1,  // sections 17 and 19
};

// Name kinds of GetBattleNameText.
enum E_BATTLE_NAME_KIND : uint32_t {
  kBattleNameOfficer = 0,  // row of the officer name table, below 394
  kBattleNameBase = 1,
  kBattleNameArmy = 2,
  kBattleNameSidePlan = 3,
  kBattleNameNumber = 4,
  kBattleNameNone = 5,
};

// The message lists the event script shows texts from.
enum E_BATTLE_MESSAGE_LIST : uint32_t {
  kBattleMessageListFirst = 0,      // the scenario's first list
  kBattleMessageListSecond = 1,     // the scenario's second list (voiced lines)
  kBattleMessageListTexts = 2,      // the battle texts, below 53
  kBattleMessageListShort = 3,      // the six short lines
  kBattleMessageListUnitLines = 4,  // per unit type, by message and argument
  kBattleMessageListUnitLines2 = 5, // the second per-unit-type set, by message
};

// What the battle message formatter takes and gives: the two names with their
// colours (3 = none), a number for a "%d" place, and back the sound kind (below 5: a
// chime plays after showing) and, for a voiced text, its voice id.
struct S_BATTLE_MESSAGE_FORMAT {
  const char* m_pszName[2] = {"", ""};
  uint32_t m_dwColour[2] = {3, 3};
  int32_t m_nNumber = 0;
  uint32_t m_dwWord[2] = {0, 0};
  bool m_bNoColourCodes = false;
  uint32_t m_dwSoundKind = 5;
  uint32_t m_dwVoiceId = 0;
};

class IBattleHudServices {
 public:
  virtual ~IBattleHudServices() = default;

  // Binds one of the scenario's message lists; a list without texts has count 0. The
  // addresses stay valid until the list is bound again.
  virtual void BindMessageList(E_SCENARIO_MESSAGE_LIST eList, const S_SCENARIO_MESSAGE_LIST& list) = 0;
  // Copies the display name of kind eKind and number nIndex into pszOut (nOutSize
  // bytes with the terminating zero, cut to fit); the empty text for kind 5 and for
  // numbers outside a kind's table.
  virtual void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize) = 0;
  // Pushes a pop-up of kind 0 to 19 into the HUD's ring above the actor.
  virtual void PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag) = 0;
  // The script message with a log number, formatted with the three parameters it was
  // shown with, into pszOut (cut to fit, terminated).
  virtual void FormatLogMessage(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3,
                                char* pszOut, size_t nOutSize) = 0;
  // Battle text n (below 53) with its codes expanded: the two parties' names in the
  // colours of their sides (3 = none).
  virtual void FormatLogBattleText(uint32_t dwText, const char* pszName0, uint32_t dwSide0, const char* pszName1,
                                   uint32_t dwSide1, char* pszOut, size_t nOutSize) = 0;

  // The event script's message window and minimap. A HUD that does not provide them
  // shows nothing: no message is ever showing and every text reads empty.
  //
  // Message n of a list (for the unit-line sets, selected by message and argument);
  // the empty text beyond a list's count. Valid until the next call.
  virtual const char* GetBattleMessageText(uint32_t dwList, uint32_t dwMessage, uint32_t dwArgument) {
    (void)dwList, (void)dwMessage, (void)dwArgument;
    return "";
  }
  // The list's log bit of the message.
  virtual bool IsBattleMessageLogged(uint32_t dwList, uint32_t dwMessage) {
    (void)dwList, (void)dwMessage;
    return false;
  }
  // Expands the text's places into pszOut (cut to fit, terminated) and fills the
  // format's sound kind and voice id.
  virtual void FormatBattleMessage(const char* pszText, S_BATTLE_MESSAGE_FORMAT* pFormat, char* pszOut,
                                   size_t nOutSize) {
    (void)pFormat;
    if (nOutSize == 0) return;
    size_t n = 0;
    while (n + 1 < nOutSize && pszText[n] != '\0') pszOut[n] = pszText[n], ++n;
    pszOut[n] = '\0';
  }
  // Whether the battle message window is showing a message now.
  virtual bool IsBattleMessageShowing() { return false; }
  virtual void ShowBattleMessage(const char* pszText) { (void)pszText; }
  // A voiced line with its three display arguments.
  virtual void ShowVoicedLine(const char* pszText, uint32_t dwArg1, uint32_t dwArg2, uint32_t dwArg3) {
    (void)pszText, (void)dwArg1, (void)dwArg2, (void)dwArg3;
  }
  // A minimap ping at the position.
  virtual void AddMinimapPing(const float (&vPosition)[4]) { (void)vPosition; }
  // The picture over player 0 or 1's head, flashed for 16 frames.
  virtual void RaisePlayerHeadMarker(uint32_t dwPlayer) { (void)dwPlayer; }
  // The battle log view: its display refreshed, its sixteen display timers set.
  virtual void RefreshLogDisplay() {}
  virtual void SetLogDisplayTimers(uint32_t dwFrames) { (void)dwFrames; }
  // The target gauge of a clash: the balance as a ratio 0.0 to 1.0, shown for the
  // opposing actor. A HUD that does not provide it shows nothing.
  virtual void SetClashGauge(float fRatio, uint32_t dwActor) { (void)fRatio, (void)dwActor; }
  // The level-up banner of player 0 or 1, whose character has just gained a level. A HUD
  // that does not provide it shows nothing.
  virtual void StartLevelUpBanner(uint32_t dwPlayer) { (void)dwPlayer; }
};

void RegisterBattleHudServices(IBattleHudServices* pServices);
IBattleHudServices* GetBattleHudServices();

// Calls through the registered services; without them nothing is bound, a name is
// the empty text, and the debug output says so.
void BindMessageList(E_SCENARIO_MESSAGE_LIST eList, const S_SCENARIO_MESSAGE_LIST& list);
void GetBattleNameText(uint32_t dwKind, int32_t nIndex, char* pszOut, size_t nOutSize);
// Without the HUD no pop-up appears and a log text reads empty.
void PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwFlag);
void FormatLogMessage(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3, char* pszOut,
                      size_t nOutSize);
void FormatLogBattleText(uint32_t dwText, const char* pszName0, uint32_t dwSide0, const char* pszName1,
                         uint32_t dwSide1, char* pszOut, size_t nOutSize);
// Without the HUD no clash gauge is shown.
void SetClashGauge(float fRatio, uint32_t dwActor);
// Without the HUD no level-up banner is shown.
void StartLevelUpBanner(uint32_t dwPlayer);
