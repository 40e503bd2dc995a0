// The decoration every front-end menu screen draws around its content: a tall panel
// down the left edge, a plate in the top-left corner, a header strip across the top, a
// label naming the screen's section, the screen's title picture (cross-fading when the
// title changes), a small two-state caption badge and the banner in the top-right
// corner asking a second player to join or telling that the game waits for one.
//
// A screen owns one frame, resets it for its section and starts the 70-frame intro by
// setting the frame state to 0; it updates and draws the frame once a frame.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/draw/ui_atlas.h"

namespace zeb2 {
class CDX9TexContext;
}

class CMenuFrame {
 public:
  static constexpr int32_t kIntroFrames = 70;
  static constexpr int32_t kTitleFrames = 30;
  static constexpr int32_t kTitleDelayUntil = 50;  // a title set earlier in the intro waits for this frame
  static constexpr int32_t kLayoutModes = 6;
  static constexpr int32_t kCaptionNone = 2;
  static constexpr uint32_t kBannerGlyphs = 20;
  static constexpr uint32_t kBannerWaveGlyphs = 13;

  CMenuFrame() = default;
  CMenuFrame(const CMenuFrame&) = delete;
  CMenuFrame& operator=(const CMenuFrame&) = delete;

  // Hidden, for layout mode 0..5 (the section label's cell): no titles, counters 0, no
  // caption, no banner; the backdrop pictures set again.
  void Reset(int32_t nMode);
  // Points the side panel, corner plate, header strip and section label at their pictures.
  void ResetBackdrop();
  // Makes the other title current: cell c of the entry read as one column of r rows in
  // the pack, 64 units high at its own aspect, sliding in while the old one fades out.
  // Without an entry or a pack the new current title is empty and the old one goes at once.
  void SetTitleImage(const S_UI_ATLAS_ENTRY* pEntry, uint32_t dwRows, const zeb2::CDX9TexContext* pPack,
                     uint32_t dwCell);
  // Opens the caption badge with cell id (0 or 1) at x; the id already shown changes nothing.
  void SetCaptionId(int32_t nId, float fX);
  // Starts closing the caption unless it is hidden; once closed its id is none again.
  void CloseCaption();
  // The banner's text: "join" (0) or "waiting" (1); opens the banner unless it is shown.
  void SetSubValue(uint8_t byWaiting);
  // Once a frame: the intro and title counters, caption and banner, then the layout.
  void Update();
  // The places, pictures and colours of every part for the current counters.
  void Layout();
  // Queues the backdrop, the titles, the caption and the banner; does not flush.
  // Nothing while hidden.
  void Draw();

  // Primitives, in drawing order (titles: previous, then current).
  CPrimQuad m_SidePanel;
  CPrimQuad m_CornerPlate;
  CPrimSprt m_aHeaderSprt[2];  // the block at the left, the thin line
  CPrimQuad m_HeaderHead;      // the head of the wipe, fading out to the right
  CPrimSprt m_SectionLabel;
  CPrimSprt m_aTitle[2];
  CPrimSprt m_Caption;
  CPrimQuad m_aBanner[kBannerGlyphs];

  int32_t m_nState = 11;  // 0 intro, 2 shown, 11 hidden
  int32_t m_nMode = 0;
  int32_t m_nTitle = 0;   // index of the current title
  uint8_t m_abyTitleVisible[2] = {};
  float m_afTitleWidth[2] = {};
  int32_t m_nIntro = 0;   // A: 0..70
  int32_t m_nTitleCounter = 0;  // B: negative while a title waits for the intro, up to 30
  int32_t m_nCaptionState = 11;
  int32_t m_nCaptionId = kCaptionNone;
  int32_t m_nCaptionCounter = 0;
  float m_fCaptionX = 0.0f;
  int32_t m_nBannerState = 11;
  uint8_t m_byBannerWaiting = 0;
  int32_t m_nBannerCounter = 0;
  uint32_t m_dwBannerFrames = 0;  // frames the banner has been up

 private:
  void LayoutBackdrop();
  void LayoutTitles();
  void LayoutCaption();
  void LayoutBanner();
};

// The backdrop is queued as one run.
static_assert(offsetof(CMenuFrame, m_SectionLabel) + sizeof(CPrimSprt) - offsetof(CMenuFrame, m_SidePanel) ==
              PrimRunBytes<CPrimQuad, CPrimQuad, CPrimSprt, CPrimSprt, CPrimQuad, CPrimSprt>());
static_assert(offsetof(CMenuFrame, m_aBanner) + sizeof(CMenuFrame::m_aBanner) - offsetof(CMenuFrame, m_SidePanel) ==
              PrimRunBytes<CPrimQuad, CPrimQuad, CPrimSprt, CPrimSprt, CPrimQuad, CPrimSprt, CPrimSprt, CPrimSprt,
                           CPrimSprt>() +
                  PrimRunBytes<CPrimQuad>() * CMenuFrame::kBannerGlyphs);

