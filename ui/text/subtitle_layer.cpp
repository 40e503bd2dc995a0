/*
 * Keeps one overlay of subtitle and caption glyphs, laid out once when a text is set and queued
 * again at each draw. SetSubtitle and SetCaption measure a text, centre it and build its sprites
 * through the shared font state. Update then steps the subtitle's fade and rewrites the alpha of
 * the glyphs already built, while the caption has its own state and does not fade. Create must
 * have made the layer before there is anything to show; the calls that take a layer accept null
 * and do nothing.
 */
#include "ui/text/subtitle_layer.h"

#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"
#include "ui/text/font_set.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CSubtitleLayer* g_pSubtitleLayer = nullptr;

// Code outside sets these states by number on the layer's public fields, so the values must stay
// in step with those listed in the class.
constexpr uint32_t kFadeIn = 0;
constexpr uint32_t kFadeOut = 1;
constexpr uint32_t kShown = 2;
constexpr uint32_t kHidden = 11;
constexpr uint32_t kFadeFrames = 8;
constexpr int32_t kSubtitleColour = 7;
constexpr int32_t kOutline = 2;

// Sets the shared text state for one subtitle text and lays it out.
uint32_t LayText(CUiFontSet* pFonts, CPrimSprt* pFirst, uint32_t dwCapacity, const char* pszText, float fX, float fY,
                 float fGlyphW, float fGlyphH, float fWrapWidth) {
  // This text state belongs to the font set and other widgets write it too, so each field the
  // subtitles depend on is set again for each text.
  S_TEXT_LAYOUT& s = pFonts->m_Text;
  s.m_fOriginX = fX;
  s.m_fOriginY = fY;
  s.m_fGlyphW = fGlyphW;
  s.m_fGlyphH = fGlyphH;
  s.m_fLineSpacing = 0.0f;
  s.m_fWrapWidth = fWrapWidth;
  s.m_fFitWidth = 0.0f;
  s.m_fDepth = 0.0f;
  s.m_nColour = s.m_nDefaultColour = kSubtitleColour;
  s.m_nShadow = kOutline;
  s.m_nAlign = 0;
  return BuildTextPrims(pFonts, PrimHeader(pFirst), pszText, dwCapacity, false);
}

void QueueSprites(CPrimQueue* pQueue, CPrimSprt* pFirst, uint32_t dwCount) {
  pQueue->AddRange(PrimHeader(pFirst), dwCount * sizeof(CPrimSprt));
}

// The subtitle glyphs' alpha for the state and counter: rising over the fade-in,
// falling over the fade-out, full while shown.
void ApplyFade(CSubtitleLayer* pLayer) {
  if (pLayer->m_dwState == kHidden) return;
  uint32_t dwAlpha = 255;
  // Counter 0 gives alpha 0 and counter 4 gives 127. The fade-out mirrors it: 255 at 0, 128 at 4
  // and 32 at 7, the last step before the glyphs are dropped.
  if (pLayer->m_dwState == kFadeIn) dwAlpha = pLayer->m_dwCounter * 255 / kFadeFrames;
  if (pLayer->m_dwState == kFadeOut) dwAlpha = 255 - pLayer->m_dwCounter * 255 / kFadeFrames;
  for (uint32_t i = 0; i < pLayer->m_dwFirstCount && i < CSubtitleLayer::kFirstGlyphs; ++i) {
    // The alpha is replaced, not scaled, so applying the fade again in the same frame changes
    // nothing.
    pLayer->m_aFirst[i].m_dwColor = ui_prim::WithAlpha(pLayer->m_aFirst[i].m_dwColor, dwAlpha);
  }
  for (uint32_t i = 0; i < pLayer->m_dwSecondCount && i < CSubtitleLayer::kSecondGlyphs; ++i) {
    pLayer->m_aSecond[i].m_dwColor = ui_prim::WithAlpha(pLayer->m_aSecond[i].m_dwColor, dwAlpha);
  }
}

}  // namespace

CSubtitleLayer* GetSubtitleLayer() { return g_pSubtitleLayer; }

CSubtitleLayer* CSubtitleLayer::Create() {
  if (g_pSubtitleLayer != nullptr) return g_pSubtitleLayer;
  // The free space is checked before the allocation is tried, and either failure leaves the global
  // pointer null, so a later call can try again.
  if (GetGameHeap().GetFreeBytes() < sizeof(CSubtitleLayer) ||
      (g_pSubtitleLayer = MakeInHeap<CSubtitleLayer>()) == nullptr) {
    zeb2::DebugPrintf("subtitle layer: no room in the game heap; no subtitles are shown\n");
    return nullptr;
  }
  return g_pSubtitleLayer;
}

void CSubtitleLayer::Destroy(CSubtitleLayer* pLayer) {
  // Runs the destructor only; the block and the global pointer are left for Release, which needs
  // the pointer to free the block.
  if (pLayer != nullptr) pLayer->~CSubtitleLayer();
}

void CSubtitleLayer::Release() {
  if (g_pSubtitleLayer == nullptr) return;
  Destroy(g_pSubtitleLayer);
  GetGameHeap().Free(g_pSubtitleLayer);
  g_pSubtitleLayer = nullptr;
}

void CSubtitleLayer::SetSubtitle(CSubtitleLayer* pLayer, const char* pszFirst, const char* pszSecond, float fX,
                                 float fY) {
  if (pLayer == nullptr) return;
  CUiFontSet* pFonts = GetUiFontSet();
  // Clearing both counts first means that a null text, or a missing font set, leaves no line of
  // the previous subtitle behind.
  pLayer->m_dwFirstCount = 0;
  pLayer->m_dwSecondCount = 0;
  if (pFonts != nullptr) {
    float fWidth = 0.0f;
    if (pszFirst != nullptr) {
      MeasureText(pszFirst, pFonts->m_Text, 21.0f, 28.0f, 0.0f, kTextDefaultWrapWidth, &fWidth, nullptr);
      // The measured width becomes a left edge: 210 wide around x 640 starts at 535. The top is 30
      // above fY, so the line of 28 ends 2 units over the second one.
      pLayer->m_dwFirstCount = LayText(pFonts, pLayer->m_aFirst, kFirstGlyphs, pszFirst, fX - fWidth / 2.0f,
                                       fY - 28.0f - 2.0f, 21.0f, 28.0f, kTextDefaultWrapWidth);
    }
    if (pszSecond != nullptr) {
      MeasureText(pszSecond, pFonts->m_Text, 24.0f, 32.0f, 0.0f, kTextDefaultWrapWidth, &fWidth, nullptr);
      pLayer->m_dwSecondCount = LayText(pFonts, pLayer->m_aSecond, kSecondGlyphs, pszSecond, fX - fWidth / 2.0f, fY,
                                        24.0f, 32.0f, kTextDefaultWrapWidth);
    }
  }
  pLayer->m_dwState = kFadeIn;
  pLayer->m_dwCounter = 0;
  // Laid at the fade's start, so a screen that draws before its first update does not
  // show the new subtitle opaque for a frame.
  ApplyFade(pLayer);
}

void CSubtitleLayer::SetCaption(CSubtitleLayer* pLayer, const char* pszText) {
  if (pLayer == nullptr) return;
  CUiFontSet* pFonts = GetUiFontSet();
  pLayer->m_dwCaptionCount = 0;
  if (pFonts != nullptr && pszText != nullptr) {
    float fWidth = 0.0f, fHeight = 0.0f;
    MeasureText(pszText, pFonts->m_Text, 19.2f, 32.0f, 0.0f, 960.0f, &fWidth, &fHeight);
    // Centred on a picture 1280 wide; the wrap at 960 keeps at least 160 free on each side. The
    // block is also centred on y 634, so two lines, 64 high, would start at 602.
    pLayer->m_dwCaptionCount = LayText(pFonts, pLayer->m_aCaption, kCaptionGlyphs, pszText, (1280.0f - fWidth) / 2.0f,
                                       634.0f - fHeight / 2.0f, 19.2f, 32.0f, 960.0f);
  }
  // Shown at full strength at once. A null text also ends here, with a count of 0 and so no glyphs
  // to draw.
  pLayer->m_dwCaptionState = kShown;
}

void CSubtitleLayer::Update(CSubtitleLayer* pLayer) {
  if (pLayer == nullptr) return;
  if (pLayer->m_dwState == kFadeIn) {
    // The counter goes up before the test, so the eighth update after SetSubtitle ends the fade
    // and leaves the counter at 8. Whoever starts a fade-out must set it back to 0, or the next
    // update would hide the subtitle at once.
    if (++pLayer->m_dwCounter > kFadeFrames - 1) pLayer->m_dwState = kShown;
  } else if (pLayer->m_dwState == kFadeOut) {
    if (++pLayer->m_dwCounter > kFadeFrames - 1) {
      pLayer->m_dwFirstCount = 0;
      pLayer->m_dwSecondCount = 0;
      pLayer->m_dwState = kHidden;
    }
  }
  ApplyFade(pLayer);
}

void CSubtitleLayer::Draw(CSubtitleLayer* pLayer) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pLayer == nullptr || pQueue == nullptr) return;
  if (pLayer->m_dwState != kHidden) {
    // The counts are public and written from outside as well, so each is held to its array's size
    // before it becomes a byte length.
    QueueSprites(pQueue, pLayer->m_aFirst, pLayer->m_dwFirstCount < kFirstGlyphs ? pLayer->m_dwFirstCount : kFirstGlyphs);
    QueueSprites(pQueue, pLayer->m_aSecond,
                 pLayer->m_dwSecondCount < kSecondGlyphs ? pLayer->m_dwSecondCount : kSecondGlyphs);
  }
  if (pLayer->m_dwCaptionState != kHidden) {
    QueueSprites(pQueue, pLayer->m_aCaption,
                 pLayer->m_dwCaptionCount < kCaptionGlyphs ? pLayer->m_dwCaptionCount : kCaptionGlyphs);
  }
}
