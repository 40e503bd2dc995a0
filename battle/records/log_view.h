// The display record of one battle-log entry, as the pause menu's log view shows it:
// the marked places as positions at their cells' centres, the time, the entry's
// values and the text, formatted by the HUD with the names of the parties.
#pragma once

#include <cstdint>

#include "battle/records/battle_log.h"

struct S_LOG_VIEW {
  static constexpr uint32_t kPointCount = CBattleLog::kMarkCount;
  static constexpr uint32_t kTextSize = 200;  // 199 bytes and the terminating zero
  static constexpr int32_t kNoPoint = -1;     // all bytes 0xff

  int32_t m_nPoint[kPointCount][2];  // (x, z)
  int32_t m_nTime;
  uint32_t m_dwValue[2];
  uint32_t m_dwSide;
  // The display arguments the view starts with.
  uint32_t m_dwWord72;
  uint32_t m_dwWord3;
  uint32_t m_dwWord394;
  char m_szText[kTextSize];
};

// Every point unused, time 0, values and side 0, the words 72, 3 and 394, no text.
void ResetLogView(S_LOG_VIEW* pView);
// The view of a log entry: its places up to the first unused cell, its time, for a
// script message its two values and side, and its text: none for a message of the
// scenario's list, the script message formatted with its parameters, or battle text
// n (below 53) with the names of the parties (kind 5: none) in their sides' colours.
void BuildLogView(S_LOG_VIEW* pView, const S_BATTLE_LOG_ENTRY& entry);
