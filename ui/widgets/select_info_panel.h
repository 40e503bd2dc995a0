// The small choice panel of the stage and scenario selection screens: a framed strip
// centred on a point showing one to five option pictures side by side, the one under
// the cursor in full colour and the others dimmed, with a pulsing glow behind it. It
// zooms in over 12 frames and out over 8 (the widget cycle of ui/widgets/widget_cycle.h).
//
// Owners open it (state 0), set the cursor directly and close it (state 1).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

// Nine quads of one nine-piece frame, back to back.
struct alignas(kPrimAlign) CQuadBlock9 {
  CPrimQuad m_aQuad[9];
};
static_assert(sizeof(CQuadBlock9) == PrimRunBytes<CPrimQuad>() * 9);

class alignas(16) CSelectInfoPanel {
 public:
  static constexpr int32_t kMaxOptions = 5;
  static constexpr int32_t kHiddenOption = 5;  // an option value that shows no picture
  // The frames, title, glow and options: one run.
  static constexpr size_t kBodyRunBytes = PrimRunBytes<CPrimQuad>() * 18 + PrimRunBytes<CPrimSprt>() * (2 + kMaxOptions);

  // The option pictures and the centre; n is brought into 1..5, and only the values
  // given are read (missing ones are 0).
  void SetEntries(const int32_t* pValues, int32_t n, float fX, float fY);
  // Once a frame: the state cycle, then the layout.
  void Update();
  void Layout();
  // Queues the zoom, the frames, title, glow and options, and the end of the zoom;
  // nothing while hidden. Does not flush.
  void Draw();

  CPrimVSTrans2D m_Zoom;
  CPrimVSTrans2D m_ZoomEnd;
  CQuadBlock9 m_aFrame[2];
  CPrimSprt m_Title;
  CPrimSprt m_Glow;
  CPrimSprt m_aOption[kMaxOptions];
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  int32_t m_nOptionCount = 1;
  int32_t m_anOption[kMaxOptions] = {};
  int32_t m_nCursor = 0;
  float m_fX = 0.0f, m_fY = 0.0f;
  uint32_t m_dwShownFrames = 0;
};

static_assert(offsetof(CSelectInfoPanel, m_aOption) + sizeof(CSelectInfoPanel::m_aOption) -
                  offsetof(CSelectInfoPanel, m_aFrame) ==
              CSelectInfoPanel::kBodyRunBytes);
