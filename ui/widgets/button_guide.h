// The strip at the bottom right of every front-end screen that tells which controller
// button does what: one of 70 fixed guide texts, each label preceded by the picture of
// its button, ending at x 1182. It slides and zooms in over 12 frames when shown and
// out over 8 when closed (the widget cycle of ui/widgets/widget_cycle.h). Screens close it by
// setting state 1 and counter 0 when it is not hidden.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

constexpr uint32_t kButtonGuideTextCount = 70;
constexpr uint32_t kButtonGuideNone = 70;  // a fresh guide that shows nothing yet

// Guide text n (0..69): CP1251 labels with button escapes; null outside.
const char* GetButtonGuideText(uint32_t dwNumber);

class alignas(16) CButtonGuide {
 public:
  static constexpr uint32_t kGlyphCount = 128;
  static constexpr float kRightX = 1182.0f;

  // Makes the guide in the game heap when there is none (no room: none, with a
  // diagnostic) and initialises it.
  static CButtonGuide* Create();
  static void Destroy();

  // Hidden, no text; the bar's texture, UVs and colours.
  void Init();
  // Lays text n out and opens the guide (shown at once with bAtOnce). Showing again
  // restarts the opening. A number outside 0..69 hides the guide with no text.
  void Show(uint32_t dwNumber, bool bAtOnce);
  // Once a frame: the state cycle, then the layout.
  void Update();
  // The zoom of the current state.
  void Layout();
  // Queues the zoom, the bar, the laid glyphs and the end of the zoom; does not flush.
  // Nothing while hidden.
  void Draw();

  CPrimQuad m_aBar[3];  // left fade, middle, right end
  CPrimSprt m_aGlyph[kGlyphCount];
  int32_t m_nState = 11;
  CPrimVSTrans2D m_Zoom;
  CPrimVSTrans2D m_ZoomEnd;
  uint32_t m_dwText = kButtonGuideNone;
  uint32_t m_dwGlyphCount = 0;
  int32_t m_nCounter = 0;
};

// The bar and the text are queued as one run.
static_assert(offsetof(CButtonGuide, m_aGlyph) + sizeof(CButtonGuide::m_aGlyph) - offsetof(CButtonGuide, m_aBar) ==
              PrimRunBytes<CPrimQuad, CPrimQuad, CPrimQuad>() + PrimRunBytes<CPrimSprt>() * CButtonGuide::kGlyphCount);

// The guide made at start-up, or null.
CButtonGuide* GetButtonGuide();
