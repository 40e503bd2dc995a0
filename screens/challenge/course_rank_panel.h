// The course ranking panel: one course's ten-row table (rank, holder's name and
// picture, value) in a window with the course's tab, left and right hints and a mark
// on the row the last result entered. The course select opens it for its record table,
// the challenge result from its command menu; while it is shown, StepShownInput answers
// pad 0 for both owners (switching the course, closing on cancel).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

namespace zeb2 {
class CDX9TexContext;
}

// One table row: the rank's digits (and the cell for 0), the holder's name, the
// holder's picture and the value.
struct alignas(kPrimAlign) CRankRow {
  static constexpr uint32_t kDigits = 6;
  static constexpr uint32_t kNameGlyphs = 40;
  static constexpr uint32_t kValueGlyphs = 8;

  CPrimSprt m_aDigit[kDigits];
  CPrimSprt m_Zero;
  CPrimSprt m_aName[kNameGlyphs];
  CPrimQuad m_aPicture[3];
  CPrimSprt m_aValue[kValueGlyphs];

  // Lays the row out for record `entry` of `course` at (fX, fY) with every primitive at
  // the alpha. The holder's name and picture only for officers 0..40.
  void Layout(const zeb2::CDX9TexContext* pPack, int32_t nCourse, int32_t nRank, uint32_t dwOfficer, int32_t nValue,
              float fX, float fY, uint32_t dwAlpha);
};
static_assert(sizeof(CRankRow) == PrimRunBytes<CPrimSprt>() * (CRankRow::kDigits + 1 + CRankRow::kNameGlyphs +
                                                                 CRankRow::kValueGlyphs) +
                                      PrimRunBytes<CPrimQuad, CPrimQuad, CPrimQuad>());

// The rank as digits 28 x 32 of the ranking sheet, right to left ending 14 units left
// of fX; values above 999,999 as 999,999; 0 as the zero cell (digits hidden).
void BuildRankDigits(const zeb2::CDX9TexContext* pPack, CPrimSprt* pDigits6, CPrimSprt* pZero, int32_t nValue, float fX,
                     float fY, uint32_t dwAlpha);

class CCourseRankPanel {
 public:
  enum : int32_t { kStateOpening = 0, kStateClosing = 1, kStateShown = 2, kStateSwitching = 4, kStateHidden = 11 };
  static constexpr int32_t kOpenFrames = 12;
  static constexpr int32_t kCloseFrames = 8;
  static constexpr int32_t kSwitchFrames = 30;
  static constexpr int32_t kRows = 10;
  static constexpr float kRowX = 447.0f;
  static constexpr float kRowY = 211.0f;
  static constexpr float kRowStep = 36.0f;

  // Hidden, counters 0, no course, no mark; the window's frames built.
  void Reset();
  // Opening on a course, no mark.
  void Open(int32_t nCourse);
  // The marked row (rank 1..10) on a course; the mark shows while that course is shown.
  void SetMark(int32_t nCourse, int32_t nRank);
  // Pad 0 on the shown table: left / right in `qwLeftRight` (held or repeat bits, as the
  // owner reads them) switch to the previous / next course round the five, written to
  // *pnCourse as well; cancel closes the table and hides the button guide.
  void StepShownInput(uint64_t qwLeftRight, int32_t* pnCourse);
  void Update();
  void Layout();
  void Draw();

  // Row i's x offset and alpha for the state (switching: rows slide in two frames apart).
  void GetRowPlacement(int32_t nRow, float* pfOffsetX, uint32_t* pdwAlpha) const;
  bool IsMarkShown() const;

  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aWindow[9];
  CPrimSprt m_aTabBar[3];
  CPrimQuad m_aRowArea[9];
  CPrimQuad m_MarkBar;
  CPrimSprt m_MarkIcon;
  CRankRow m_aRow[kRows];
  CPrimSprt m_Tab;
  CPrimSprt m_Heading;
  CPrimSprt m_aArrow[2];
  CPrimVSTrans2D m_TransEnd;

  int32_t m_nState = kStateHidden;
  int32_t m_nCounter = 0;
  uint32_t m_dwFrames = 0;  // free-running in the shown and switching states
  int32_t m_nCourse = 5;
  int32_t m_nMarkedCourse = 5;
  int32_t m_nMarkedRank = 0;
  // The rows' value texts as last laid out.
  char m_aszValue[kRows][16] = {};
};
