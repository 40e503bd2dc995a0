// The battle log: a ring of the last 64 noteworthy happenings of a battle (scenario
// messages that were shown, happenings between up to two parties) with the battle
// time and up to eight marked places, which the pause menu shows with the places on
// the map. The interim save copies the whole object as it stands, so its layout is a
// file image.
//
// The writers take the battle clock (the game-mode state's frame counter) as an
// argument: the log keeps no link to the game-mode state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "battle/records/battle_limits.h"

// One log entry.
struct S_BATTLE_LOG_ENTRY {
  enum : uint8_t {
    kTypeListMessage = 0,    // a message of the scenario's first list
    kTypeScriptMessage = 1,  // a script message, by its log number
    kTypeParties = 2,        // a happening between parties
    kTypeEmpty = 3,
  };
  static constexpr int32_t kNoTime = -1;
  static constexpr uint8_t kNoParty = 5;
  static constexpr uint8_t kNoPlace = static_cast<uint8_t>(kAreaGridSize);

  S_BATTLE_LOG_ENTRY() { Reset(); }
  void Reset();

  int32_t m_nTime;         // battle clock when written; kNoTime = empty entry
  uint16_t m_wValue[2];    // type 1: message parameters 1 and 3; type 2: the parties' name ids
  uint8_t m_byKind[2];     // type 2: the parties' kinds; kNoParty = none
  uint8_t m_bySide[2];     // type 2: the parties' sides; type 1: element 0 is parameter 2
  uint8_t m_byCells[8][2]; // marked places as area-grid cells (x, z); kNoPlace = none
  uint8_t m_byType;
  uint8_t m_byText;        // type 0: message number; 1: log number; 2: battle-text index
  uint8_t m_abyPad[2];     // zero
};
static_assert(sizeof(S_BATTLE_LOG_ENTRY) == 32);
static_assert(offsetof(S_BATTLE_LOG_ENTRY, m_wValue) == 4);
static_assert(offsetof(S_BATTLE_LOG_ENTRY, m_byKind) == 8);
static_assert(offsetof(S_BATTLE_LOG_ENTRY, m_bySide) == 10);
static_assert(offsetof(S_BATTLE_LOG_ENTRY, m_byCells) == 12);
static_assert(offsetof(S_BATTLE_LOG_ENTRY, m_byType) == 28);
static_assert(offsetof(S_BATTLE_LOG_ENTRY, m_byText) == 29);

class CBattleLog {
 public:
  static constexpr uint32_t kEntryCount = 64;
  static constexpr uint32_t kMarkCount = 8;
  static constexpr int32_t kFreeMark = static_cast<int32_t>(kAreaGridSize);

  // Every entry empty, every mark free, the next entry 0.
  CBattleLog() { Reset(); }

  void Reset();
  // All eight marks free.
  void ClearMarks();
  // Marks the area-grid cell of a position (x, y, z, w) for the next entry, in the
  // first free mark; dropped when all eight are in use.
  void AddMark(const float (&vPosition)[4]);
  // A script message shown with parameters p1 to p3.
  void AddMessageEntry(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3,
                       uint32_t dwFrame);
  // A happening between two parties (kind 5 = no party, side 3 = none).
  void AddPartyEntry(uint32_t dwText, uint32_t dwKind0, uint32_t dwValue0, uint32_t dwSide0, uint32_t dwKind1,
                     uint32_t dwValue1, uint32_t dwSide1, uint32_t dwFrame);
  // A message of the scenario's first list whose log bit is set. Only the type, the
  // number, the time and the places are written; the marks are cleared afterwards.
  void AddListMessageEntry(uint32_t dwMessage, uint32_t dwFrame);

  // Entries written since the last reset, newest backwards to the first empty one;
  // at most 64.
  uint32_t CountEntries() const;
  // The n-th newest entry (0 = the newest).
  const S_BATTLE_LOG_ENTRY& GetNewestEntry(uint32_t n) const {
    return m_Entry[(m_nNext + kEntryCount - 1 - (n % kEntryCount)) % kEntryCount];
  }

  S_BATTLE_LOG_ENTRY m_Entry[kEntryCount];
  int32_t m_Mark[kMarkCount][2];  // (cell x, cell z); (96, 96) = free
  uint32_t m_nNext;               // entry written next, 0 to 63

 private:
  // The entry at m_nNext takes the time and the marks; m_nNext moves on.
  void StampAndAdvance(uint32_t dwFrame);
};
static_assert(sizeof(CBattleLog) == 2116);
static_assert(offsetof(CBattleLog, m_Mark) == 2048);
static_assert(offsetof(CBattleLog, m_nNext) == 2112);
static_assert(std::is_trivially_copyable_v<CBattleLog>);
static_assert(std::is_standard_layout_v<CBattleLog>);

// What the pause menu shows for one entry: the marked places as positions at the
// cell centres, and which text to show. Formatting the text is the 2D layer's.
struct S_BATTLE_LOG_DISPLAY {
  enum : uint32_t {
    kTextEmpty = 0,
    kTextListMessage,    // message m_dwText of the scenario's first list
    kTextScriptMessage,  // script message m_dwText with the parameters m_dwParam
    kTextBattleText,     // text m_dwText of the battle-text list, with the parties
  };
  struct S_PARTY {
    bool m_bShown;  // the party's name appears (its kind is not 5)
    uint32_t m_dwKind;
    uint32_t m_dwValue;
    uint32_t m_dwSide;  // the side whose colour the name takes; 3 = none
  };

  uint32_t m_dwPlaceCount;
  float m_fPlace[CBattleLog::kMarkCount][2];  // (x, z) of the cell centres
  uint32_t m_dwTextKind;
  uint32_t m_dwText;
  uint32_t m_dwParam[3];
  S_PARTY m_Party[2];
};

// Battle-text indices at and above this show the empty text.
inline constexpr uint32_t kBattleLogTextLimit = 53;

// Reads an entry for display. The counts are the lengths of the scenario's first
// message list and of the battle-text list: a number beyond its list shows the empty
// text.
void ReadLogEntryForDisplay(const S_BATTLE_LOG_ENTRY& entry, uint32_t dwListMessageCount,
                            uint32_t dwBattleTextCount, S_BATTLE_LOG_DISPLAY* pOut);
