/*
 * Writes battle happenings into a fixed ring and turns single entries into values the pause menu
 * can show. Places are collected first with AddMark; the next Add...Entry call fills the slot at
 * m_nNext, and StampAndAdvance copies the marks and time into it and moves on, overwriting the
 * oldest entry once the ring is full. Marks outlive an entry unless AddListMessageEntry wrote it,
 * so other callers need ClearMarks before collecting places for a new happening.
 */
#include "battle/records/battle_log.h"

#include <cstring>

void S_BATTLE_LOG_ENTRY::Reset() {
  m_nTime = kNoTime;
  m_wValue[0] = m_wValue[1] = 0;
  m_byKind[0] = m_byKind[1] = kNoParty;
  m_bySide[0] = m_bySide[1] = static_cast<uint8_t>(kSideCount);
  std::memset(m_byCells, kNoPlace, sizeof(m_byCells));
  m_byType = kTypeEmpty;
  m_byText = 0;
  m_abyPad[0] = m_abyPad[1] = 0;
}

void CBattleLog::Reset() {
  for (S_BATTLE_LOG_ENTRY& entry : m_Entry) entry.Reset();
  ClearMarks();
  m_nNext = 0;
}

void CBattleLog::ClearMarks() {
  // The free value 96 lies just past the last cell, 95, so no marked position can look like a free
  // mark.
  for (auto& mark : m_Mark) mark[0] = mark[1] = kFreeMark;
}

void CBattleLog::AddMark(const float (&vPosition)[4]) {
  for (auto& mark : m_Mark) {
    if (mark[0] != kFreeMark) continue;
    // Elements 0 and 2 are x and z; the height in element 1 is not used. An x of 12,345 gives cell
    // 12.
    mark[0] = static_cast<int32_t>(AreaCellCoordinate(vPosition[0]));
    mark[1] = static_cast<int32_t>(AreaCellCoordinate(vPosition[2]));
    return;
  }
}

void CBattleLog::StampAndAdvance(uint32_t dwFrame) {
  S_BATTLE_LOG_ENTRY& entry = m_Entry[m_nNext];
  entry.m_nTime = static_cast<int32_t>(dwFrame);
  for (uint32_t m = 0; m < kMarkCount; ++m) {
    // A free mark's 96 fits the byte and equals kNoPlace, so unused marks become empty places
    // without a special case.
    entry.m_byCells[m][0] = static_cast<uint8_t>(m_Mark[m][0]);
    entry.m_byCells[m][1] = static_cast<uint8_t>(m_Mark[m][1]);
  }
  // The mask wraps the index only because kEntryCount is a power of two: after 63 comes 64 & 63 =
  // 0.
  m_nNext = (m_nNext + 1) & (kEntryCount - 1);
}

void CBattleLog::AddMessageEntry(uint32_t dwLogNumber, uint32_t dwParam1, uint32_t dwParam2, uint32_t dwParam3,
                                 uint32_t dwFrame) {
  m_nNext &= kEntryCount - 1;  // a restored image may hold any index
  S_BATTLE_LOG_ENTRY& entry = m_Entry[m_nNext];
  entry.m_byText = static_cast<uint8_t>(dwLogNumber);
  entry.m_byType = S_BATTLE_LOG_ENTRY::kTypeScriptMessage;
  entry.m_wValue[0] = static_cast<uint16_t>(dwParam1);
  entry.m_wValue[1] = static_cast<uint16_t>(dwParam3);
  entry.m_bySide[0] = static_cast<uint8_t>(dwParam2);
  StampAndAdvance(dwFrame);
}

void CBattleLog::AddPartyEntry(uint32_t dwText, uint32_t dwKind0, uint32_t dwValue0, uint32_t dwSide0,
                               uint32_t dwKind1, uint32_t dwValue1, uint32_t dwSide1, uint32_t dwFrame) {
  m_nNext &= kEntryCount - 1;
  S_BATTLE_LOG_ENTRY& entry = m_Entry[m_nNext];
  entry.m_byType = S_BATTLE_LOG_ENTRY::kTypeParties;
  entry.m_byText = static_cast<uint8_t>(dwText);
  entry.m_byKind[0] = static_cast<uint8_t>(dwKind0);
  entry.m_byKind[1] = static_cast<uint8_t>(dwKind1);
  entry.m_wValue[0] = static_cast<uint16_t>(dwValue0);
  entry.m_wValue[1] = static_cast<uint16_t>(dwValue1);
  entry.m_bySide[0] = static_cast<uint8_t>(dwSide0);
  entry.m_bySide[1] = static_cast<uint8_t>(dwSide1);
  StampAndAdvance(dwFrame);
}

// A reused slot keeps the values, kinds and sides of its earlier entry; ReadLogEntryForDisplay
// does not read them for this type.
void CBattleLog::AddListMessageEntry(uint32_t dwMessage, uint32_t dwFrame) {
  m_nNext &= kEntryCount - 1;
  S_BATTLE_LOG_ENTRY& entry = m_Entry[m_nNext];
  entry.m_byType = S_BATTLE_LOG_ENTRY::kTypeListMessage;
  entry.m_byText = static_cast<uint8_t>(dwMessage);
  StampAndAdvance(dwFrame);
  ClearMarks();
}

// An empty entry is known by its time alone. The count needs its limit of 64 because
// GetNewestEntry wraps around, so a full ring would never reach an empty entry.
uint32_t CBattleLog::CountEntries() const {
  uint32_t dwCount = 0;
  while (dwCount < kEntryCount && GetNewestEntry(dwCount).m_nTime != S_BATTLE_LOG_ENTRY::kNoTime) ++dwCount;
  return dwCount;
}

void ReadLogEntryForDisplay(const S_BATTLE_LOG_ENTRY& entry, uint32_t dwListMessageCount,
                            uint32_t dwBattleTextCount, S_BATTLE_LOG_DISPLAY* pOut) {
  if (pOut == nullptr) return;
  S_BATTLE_LOG_DISPLAY& view = *pOut;
  // Zeroing also selects kTextEmpty, which stays in force unless a case below accepts the entry's
  // text.
  view = {};
  for (const auto& cell : entry.m_byCells) {
    // AddMark fills marks from the front, so the first empty place ends the list.
    if (cell[0] == S_BATTLE_LOG_ENTRY::kNoPlace || cell[1] == S_BATTLE_LOG_ENTRY::kNoPlace) break;
    // Half a cell is added to reach the centre: cell 12 gives 12 * 1,000 + 500 = 12,500.
    view.m_fPlace[view.m_dwPlaceCount][0] = static_cast<float>(cell[0] * kAreaCellUnits + kAreaCellUnits / 2);
    view.m_fPlace[view.m_dwPlaceCount][1] = static_cast<float>(cell[1] * kAreaCellUnits + kAreaCellUnits / 2);
    ++view.m_dwPlaceCount;
  }
  // Zero would read as a real kind and side, so both parties are set to none after the clearing.
  for (auto& party : view.m_Party) {
    party.m_dwKind = S_BATTLE_LOG_ENTRY::kNoParty;
    party.m_dwSide = kSideCount;
  }

  view.m_dwText = entry.m_byText;
  switch (entry.m_byType) {
    case S_BATTLE_LOG_ENTRY::kTypeListMessage:
      // With a list of 5 messages, numbers 0 to 4 are accepted and 5 shows the empty text.
      if (entry.m_byText < dwListMessageCount) view.m_dwTextKind = S_BATTLE_LOG_DISPLAY::kTextListMessage;
      break;
    case S_BATTLE_LOG_ENTRY::kTypeScriptMessage:
      view.m_dwTextKind = S_BATTLE_LOG_DISPLAY::kTextScriptMessage;
      view.m_dwParam[0] = entry.m_wValue[0];
      view.m_dwParam[1] = entry.m_bySide[0];
      view.m_dwParam[2] = entry.m_wValue[1];
      break;
    case S_BATTLE_LOG_ENTRY::kTypeParties:
      if (entry.m_byText < kBattleLogTextLimit && entry.m_byText < dwBattleTextCount)
        view.m_dwTextKind = S_BATTLE_LOG_DISPLAY::kTextBattleText;
      // The parties are filled in even when the text index was refused, so a view with empty text
      // can still hold shown parties.
      for (uint32_t p = 0; p < 2; ++p) {
        S_BATTLE_LOG_DISPLAY::S_PARTY& party = view.m_Party[p];
        party.m_bShown = entry.m_byKind[p] != S_BATTLE_LOG_ENTRY::kNoParty;
        party.m_dwKind = entry.m_byKind[p];
        party.m_dwValue = entry.m_wValue[p];
        party.m_dwSide = entry.m_bySide[p];
      }
      break;
    default:
      break;
  }
  if (view.m_dwTextKind == S_BATTLE_LOG_DISPLAY::kTextEmpty) view.m_dwText = 0;
}
