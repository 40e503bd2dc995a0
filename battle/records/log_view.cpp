/*
 * Turns a battle-log entry into the record that the log view shows. Marked cells become positions,
 * and the entry's type decides which HUD call formats the text. BuildLogView leaves the three
 * display words alone, and the values and side too except for a script message, so those keep what
 * ResetLogView or an earlier build put there.
 */
#include "battle/records/log_view.h"

#include "battle/services/battle_hud_services.h"

namespace {
constexpr uint32_t kNameSize = 64;
}  // namespace

void ResetLogView(S_LOG_VIEW* pView) {
  if (pView == nullptr) return;
  for (auto& point : pView->m_nPoint) point[0] = point[1] = S_LOG_VIEW::kNoPoint;
  pView->m_nTime = 0;
  pView->m_dwValue[0] = pView->m_dwValue[1] = 0;
  pView->m_dwSide = 0;
  pView->m_dwWord72 = 72;
  pView->m_dwWord3 = 3;
  pView->m_dwWord394 = 394;
  pView->m_szText[0] = '\0';
}

void BuildLogView(S_LOG_VIEW* pView, const S_BATTLE_LOG_ENTRY& entry) {
  if (pView == nullptr) return;
  S_LOG_VIEW& view = *pView;
  // The loop below stops at the first unused cell, so without this a reused view would keep points
  // of the entry before.
  for (auto& point : view.m_nPoint) point[0] = point[1] = S_LOG_VIEW::kNoPoint;
  for (uint32_t i = 0; i < S_LOG_VIEW::kPointCount; ++i) {
    const uint8_t byX = entry.m_byCells[i][0];
    const uint8_t byZ = entry.m_byCells[i][1];
    if (byX >= S_BATTLE_LOG_ENTRY::kNoPlace || byZ >= S_BATTLE_LOG_ENTRY::kNoPlace) break;
    // Half a cell moves the point from the cell's edge to its centre: cell 3 gives three and a
    // half cell widths.
    view.m_nPoint[i][0] = byX * kAreaCellUnits + kAreaCellUnits / 2;
    view.m_nPoint[i][1] = byZ * kAreaCellUnits + kAreaCellUnits / 2;
  }
  view.m_nTime = entry.m_nTime;
  // Entry types without text, and battle text numbers at or past the limit, leave the view with
  // this empty string.
  view.m_szText[0] = '\0';
  switch (entry.m_byType) {
    case S_BATTLE_LOG_ENTRY::kTypeScriptMessage:
      view.m_dwValue[0] = entry.m_wValue[0];
      view.m_dwValue[1] = entry.m_wValue[1];
      view.m_dwSide = entry.m_bySide[0];
      FormatLogMessage(entry.m_byText, entry.m_wValue[0], entry.m_bySide[0], entry.m_wValue[1], view.m_szText,
                       sizeof(view.m_szText));
      break;
    case S_BATTLE_LOG_ENTRY::kTypeParties: {
      if (entry.m_byText >= kBattleLogTextLimit) break;
      char aszName[2][kNameSize];
      for (uint32_t p = 0; p < 2; ++p) {
        // A party of kind kNoParty keeps this empty name, so the formatter still receives a
        // terminated string for it.
        aszName[p][0] = '\0';
        if (entry.m_byKind[p] != S_BATTLE_LOG_ENTRY::kNoParty) {
          GetBattleNameText(entry.m_byKind[p], entry.m_wValue[p], aszName[p], kNameSize);
        }
      }
      FormatLogBattleText(entry.m_byText, aszName[0], entry.m_bySide[0], aszName[1], entry.m_bySide[1],
                          view.m_szText, sizeof(view.m_szText));
      break;
    }
    default:
      break;
  }
}
