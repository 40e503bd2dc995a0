// The challenge result panel: this result counted up from 0 on one line, the course
// record on the line below, the rank reached and a badge for a new course record. The
// challenge result screen opens it with the result's data, may end the count early, and
// moves it between its layouts by writing its state.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

// One record line: a frame, an icon, the holder's name and the value.
struct alignas(kPrimAlign) CResultLine {
  static constexpr uint32_t kNameGlyphs = 40;
  static constexpr uint32_t kValueGlyphs = 8;
  CPrimQuad m_aFrame[9];
  CPrimSprt m_Icon;
  CPrimSprt m_aName[kNameGlyphs];
  CPrimSprt m_aValue[kValueGlyphs];
};
static_assert(sizeof(CResultLine) ==
              PrimRunBytes<CPrimQuad>() * 9 + PrimRunBytes<CPrimSprt>() * (1 + CResultLine::kNameGlyphs + CResultLine::kValueGlyphs));

class CChallengeResultPanel {
 public:
  enum : int32_t { kStart = 0, kClosing = 1, kCounting = 2, kZoomIn = 4, kMenuGoing = 5, kFinished = 6,
                   kMenuReturning = 7, kMenu = 9, kHidden = 11 };
  // Part states of the rank and the badge beside the widget states.
  static constexpr int32_t kBadgeReopening = 4;
  static constexpr int32_t kCountFrom = 32;

  void Reset();
  void Open(int32_t nCourse, uint32_t dwOfficer, int32_t nValue, int32_t nRank, uint32_t dwBestOfficer,
            int32_t nBestValue);
  // The count ends: the full value, the rank (and for a new record the badge) opening,
  // sound 10 for a ranked result.
  void Finish();
  void Close();
  // The menu layout returning from the record table: the rank and the badge reopen.
  void ReturnToMenu();
  void Update();
  void Layout();
  void Draw();

  // What line 0 and line 1 show now.
  int32_t GetShownValue(int32_t nLine) const;
  uint32_t GetShownOfficer(int32_t nLine) const;

  CPrimVSTrans2D m_Trans;
  CResultLine m_aLine[2];
  CPrimSprt m_Badge;
  CPrimVSTrans2D m_TransEnd;
  CPrimSprt m_aRank[3];  // digit, second digit, the picture for no rank

  int32_t m_nState = kHidden;
  int32_t m_nCounter = 0;
  int32_t m_nCourse = 5;
  uint32_t m_dwOfficer = 41;
  int32_t m_nValue = 0;
  int32_t m_nCounted = 0;
  int32_t m_nRank = 0;
  uint32_t m_dwBestOfficer = 41;
  int32_t m_nBestValue = 0;
  int32_t m_nRankState = kHidden, m_nRankCounter = 0;
  int32_t m_nBadgeState = kHidden, m_nBadgeCounter = 0;
  // The lines' value texts as last laid out.
  char m_aszValue[2][16] = {};
};
static_assert(offsetof(CChallengeResultPanel, m_TransEnd) - offsetof(CChallengeResultPanel, m_Trans) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimSprt>() + 2 * sizeof(CResultLine));
