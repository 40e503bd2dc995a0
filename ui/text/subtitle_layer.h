// The overlay on which movies show their subtitles: a two-text subtitle (a small first
// line 30 units above a larger second line, both centred on a point) that fades in and
// out over 8 frames, and a caption of up to several lines near the bottom of the
// picture. The battle screen and the movie screen create it at their set-up, draw it
// while the subtitles option is on and release it at their end; movie playback fades
// a subtitle out by setting state 1 with counter 0, and removes the caption by setting
// its glyph count to 0 and its state to 11.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CSubtitleLayer {
 public:
  static constexpr uint32_t kFirstGlyphs = 64;
  static constexpr uint32_t kSecondGlyphs = 32;
  static constexpr uint32_t kCaptionGlyphs = 192;

  // Makes the layer in the game heap when there is none (no room: none); a second call
  // keeps the first layer.
  static CSubtitleLayer* Create();
  // Destroys the layer's sprites; the owner then returns its block (Release does both
  // and clears the global pointer).
  static void Destroy(CSubtitleLayer* pLayer);
  static void Release();

  // Lays out a subtitle centred on (fX, fY): the first text (may be null) above, the
  // second on the point, and starts fading it in. Nothing for a null layer; a null
  // second text lays no second line.
  static void SetSubtitle(CSubtitleLayer* pLayer, const char* pszFirst, const char* pszSecond, float fX, float fY);
  // Lays out the caption centred near the bottom and shows it.
  static void SetCaption(CSubtitleLayer* pLayer, const char* pszText);
  // Once a frame while a movie plays: the fade.
  static void Update(CSubtitleLayer* pLayer);
  // Queues the laid glyphs of what is shown; does not flush.
  static void Draw(CSubtitleLayer* pLayer);

  CPrimSprt m_aFirst[kFirstGlyphs];
  CPrimSprt m_aSecond[kSecondGlyphs];
  CPrimSprt m_aCaption[kCaptionGlyphs];
  uint32_t m_dwState = 11;  // 0 fading in, 1 fading out, 2 shown, 11 hidden
  uint32_t m_dwCounter = 0;
  uint32_t m_dwCaptionState = 11;  // 2 shown, 11 hidden
  uint32_t m_dwFirstCount = 0;
  uint32_t m_dwSecondCount = 0;
  uint32_t m_dwCaptionCount = 0;
};

static_assert(offsetof(CSubtitleLayer, m_aCaption) + sizeof(CSubtitleLayer::m_aCaption) ==
              PrimRunBytes<CPrimSprt>() *
                  (CSubtitleLayer::kFirstGlyphs + CSubtitleLayer::kSecondGlyphs + CSubtitleLayer::kCaptionGlyphs));

// The layer, or null.
CSubtitleLayer* GetSubtitleLayer();
