// The battle's message window. Two styles: the banner, a full-width coloured band
// with one centred message, raised by the event script's message actions; and the
// speaker window, a framed window sliding in from the left with the speaker's icon and
// name, raised by the event manager's voiced lines. One message at a time: a new one
// replaces the old and opens the window again. One object behind a global pointer,
// driven by the battle HUD.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CBattleMessageWindow {
 public:
  enum : int32_t { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };
  static constexpr uint32_t kGlyphs = 160;
  static constexpr uint32_t kNameGlyphs = 40;
  static constexpr uint32_t kFramePieces = 6;
  static constexpr int32_t kOpeningFrames = 8;
  static constexpr int32_t kOpenFrames = 128;
  static constexpr int32_t kClosingFrames = 8;
  static constexpr int32_t kNoIcon = 72;
  static constexpr int32_t kNoSpeaker = 394;

  explicit CBattleMessageWindow(bool bTwoPlayers) : m_byTwoPlayers(bTwoPlayers ? 1 : 0) {}

  // Makes the window in the game heap when there is none (no room: none), closed.
  static void Create(bool bTwoPlayers);
  // Destroys the window and empties the pointer.
  static void Release();

  // A banner message in colour strip 0 to 3 (another value uses 0); null shows the
  // empty text.
  void ShowText(int32_t nColour, const char* pszText);
  // A speaker-window message: icon cell (60 or more: no icon), speaker's name row (394
  // or more: no name) and name colour selector 0 to 2 (another value uses 1).
  void ShowSpeakerText(int32_t nIcon, int32_t nSpeaker, int32_t nNameColour, const char* pszText);
  // One frame of the open-close cycle.
  void Update();
  // The banner band or the sliding frame for this frame's phase.
  void Prepare();
  // Queues the band or the frame, and the message while open; nothing while closed.
  void Draw();
  // The message cleared, then reset and set up again.
  void Restart();

  bool IsShowing() const { return m_nState != kClosed; }

  void Reset();
  void Setup();

  uint8_t m_byTwoPlayers;
  int32_t m_nState = kClosed;
  int32_t m_nGlyphCount = 0;
  uint8_t m_bySpeakerStyle = 0;
  int32_t m_nCounter = 0;
  CPrimSprt m_aGlyph[kGlyphs];
  CPrimQuad m_aBanner[3];  // left end, middle, right end
  int32_t m_nBannerColour = 0;
  float m_fBannerHeight = 24.0f;
  CPrimSprt m_aFrame[kFramePieces];
  CPrimSprt m_Icon;
  CPrimSprt m_aName[kNameGlyphs];
  int32_t m_nIcon = kNoIcon;
  int32_t m_nSpeaker = kNoSpeaker;
  int32_t m_nNameColour = 3;  // the text colour index of the name
  int32_t m_nNameGlyphCount = 0;
  float m_fRightEdge = 0.0f;
  float m_fTextTop = 0.0f;
};

static_assert(offsetof(CBattleMessageWindow, m_Icon) - offsetof(CBattleMessageWindow, m_aFrame) ==
              PrimRunBytes<CPrimSprt>() * CBattleMessageWindow::kFramePieces);
static_assert(offsetof(CBattleMessageWindow, m_aName) - offsetof(CBattleMessageWindow, m_Icon) ==
              PrimRunBytes<CPrimSprt>());

// The window, or null.
CBattleMessageWindow* GetBattleMessageWindow();
