// The battle-log page of the pause menu: the messages the battle has announced so far,
// newest first, three rows at a time, each with its battle time, the speaker's
// portrait and name and the text. The map pulls back to an overview, rocks slowly
// from side to side, fades its troop markers out and marks the places of the selected
// message with pulsing point markers.
//
// The page reads the battle's log ring itself when it opens and on each selection.
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/records/log_view.h"
#include "ui/draw/prim.h"

class CPauseMenu;
class CBattleLog;

// The primitives of one log row, back to back so that a row is queued as one range.
struct alignas(kPrimAlign) S_LOG_PAGE_ROW {
  static constexpr uint32_t kTimeGlyphs = 8;
  static constexpr uint32_t kNameGlyphs = 40;
  static constexpr uint32_t kTextGlyphs = 160;

  CPrimSprt m_aPlate[18];
  CPrimSprt m_Portrait;
  CPrimSprt m_aTime[kTimeGlyphs];
  CPrimSprt m_aName[kNameGlyphs];
  CPrimSprt m_aText[kTextGlyphs];
};
static_assert(sizeof(S_LOG_PAGE_ROW) == sizeof(CPrimSprt) * (18 + 1 + 8 + 40 + 160));

class alignas(kPrimAlign) CBattleLogPage {
 public:
  enum : int32_t { kStateOpening = 0, kStateClosing = 1, kStateShown = 2, kStateScrolling = 10, kStateHidden = 11 };
  static constexpr int32_t kOpenFrames = 12;
  static constexpr int32_t kCloseFrames = 8;
  static constexpr int32_t kScrollFrames = 8;
  static constexpr int32_t kMaxVisibleRows = 3;
  static constexpr int32_t kRowBlocks = kMaxVisibleRows + 1;
  static constexpr float kRowHeight = 70.0f;
  static constexpr float kRockSpeed = 0.00306796f;  // pi / 1024 a frame

  CBattleLogPage();
  ~CBattleLogPage() = default;
  CBattleLogPage(const CBattleLogPage&) = delete;
  CBattleLogPage& operator=(const CBattleLogPage&) = delete;

  // At every menu opening: the owner; the page hidden.
  void Setup(CPauseMenu* pOwner);
  // Step 0 of the page's state; returns 1.
  int32_t Enter();
  // Step 1; returns 2 once cancel closed the page, else 1.
  int32_t HandleInput();
  // The page's step in the menu: Enter, HandleInput, then -1 once hidden, else 2.
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();

  // Shows entry e (0 = newest) on the map and keeps it among the visible rows.
  void SelectEntry(int32_t nEntry);
  // The row position: the first visible entry, between the old and the new first
  // while scrolling.
  float RowPosition() const;
  // The time of a log entry as minutes'seconds"hundredths.
  static void FormatTime(int32_t nFrames, char* pszOut, size_t nSize);
  // The glyph width of a message: 16, or 14 when it takes more than two lines at 16.
  static float MessageGlyphWidth(const char* pszText, float fWrapWidth);

  CPauseMenu* m_pOwner = nullptr;
  CPrimScissor m_ScissorOn;
  CPrimScissor m_ScissorOff;
  CPrimVSTrans2D m_Trans;
  CPrimVSTrans2D m_TransEnd;
  CPrimQuad m_aFrame[9];
  S_LOG_VIEW m_View{};
  S_LOG_PAGE_ROW m_aRow[kRowBlocks];
  CPrimSprt m_aScrollBar[6];
  int32_t m_nState = kStateHidden;
  int32_t m_nEntryCount = 0;
  int32_t m_nVisibleRows = 0;
  int32_t m_nFirst = 0;
  int32_t m_nPreviousFirst = 0;
  int32_t m_nCounter = 0;
  int32_t m_nSelected = 0;
  uint32_t m_dwHighlight = 0;
  int32_t m_nRowsLaid = 0;
  float m_fRockSpeed = 0.0f;

 private:
  // The log of the battle, or null without a battle.
  static const CBattleLog* Log();
  void Layout();
  void LayoutRow(S_LOG_PAGE_ROW* pRow, int32_t nEntry, float fY);
  void HideMarkers();
};
