/*
 * Runs the chapter reading of the dictionary: a selector panel picks a chapter, a page view shows
 * its pages, and a controller moves between these two, a link list and a popup. The controller's
 * Update steps both panels, then acts on input according to its own state, and starts panel
 * animations by writing their state and frame count directly. One panel opens after the other has
 * become hidden, so they take turns on the screen. Layout builds the primitives from the states
 * Update reached and Draw queues them, so a frame needs that order.
 */
#include "screens/dictionary/dic_chronicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "app/input/input_system.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_pages.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/menu_sound.h"

namespace {

using namespace ui_prim;

constexpr uint32_t kChronicleLabelPage = 2;  // band and chapter labels, 1024 x 1024
constexpr float kChronicleLabelPageSize = 1024.0f;
// A band takes 110 pixels plus 54 for each chapter: three chapters give 272 and four give 326,
// which puts the last band at 544 + 326 = 870. A change to the chapter table below needs new
// offsets here.
constexpr float kChronicleBandOffset[kDicBandCount] = {0.0f, 272.0f, 544.0f, 870.0f};
// Band b holds the chapters from entry b up to, but not including, entry b + 1; the extra last
// entry closes the final band.
constexpr uint32_t kChronicleFirstChapter[kDicBandCount + 1] = {0, 3, 6, 10, 14};
constexpr uint32_t kChroniclePortraitRow = 93;
constexpr uint32_t kChronicleBannerRow = 116;
constexpr uint32_t kChronicleNoBannerRow = 139;  // what an empty banner slot shows
constexpr uint32_t kChronicleTitleColour = Rgba(50, 36, 8, 255);

constexpr uint32_t kChronicleGuideLinks = 4, kChronicleGuideBack = 0;
constexpr uint32_t kChronicleGuideFirst = 45, kChronicleGuideMiddle = 46, kChronicleGuideNoLinks = 47,
                   kChronicleGuideLast = 48;

// A label cut from the labels page by texels, placed and given an alpha.
void ChronicleLabel(CPrimSprt* pSprite, float fTX0, float fTY0, float fTX1, float fTY1, float fX0, float fY0,
                    float fX1, float fY1, uint32_t dwAlpha) {
  SetPrimPicture(pSprite, GetDictionaryTexture(kChronicleLabelPage));
  SetTexelUV(pSprite, fTX0, fTY0, fTX1, fTY1, kChronicleLabelPageSize, kChronicleLabelPageSize);
  SetRect(pSprite, fX0, fY0, fX1, fY1);
  pSprite->m_dwColor = WithAlpha(kWhite, dwAlpha);
  Show(&pSprite->m_Prim);
}

// Stops at full alpha: 252 plus 4 gives 255, not a value too large for the alpha byte.
uint32_t RiseAlpha(uint32_t dwAlpha, uint32_t dwStep) { return std::min<uint32_t>(dwAlpha + dwStep, 255); }

// A quarter sine that starts fast and settles: 0 at frame 0, about 0.71 half way, 1 at nTotal. The
// clamp holds the end value for later frames; nTotal must not be 0.
float OpenScale(int32_t nFrames, int32_t nTotal) {
  const float t = static_cast<float>(std::clamp(nFrames, 0, nTotal)) / static_cast<float>(nTotal);
  return std::sin(t * std::numbers::pi_v<float> * 0.5f);
}

}  // namespace

// Returns the first band that ends beyond the chapter: 9 is not below 3 or 6 but is below 10, so
// it gives band 2. Chapters from 14 up give kDicBandNone.
uint32_t DicBandOfChapter(uint32_t dwChapter) {
  for (uint32_t b = 0; b < kDicBandCount; ++b) {
    if (dwChapter < kChronicleFirstChapter[b + 1]) return b;
  }
  return kDicBandNone;
}

// The table has kDicOfficerNone entries, so the range test guards the read and also turns "no
// officer" into no portrait.
uint32_t DicPortraitOfPerson(uint32_t dwPerson) {
  constexpr uint8_t kPortrait[kDicOfficerNone] = {23, 23, 0,  1,  2,  3,  4,  23, 23, 5,  6,  7,  8,  9,
                                                  10, 23, 11, 23, 23, 23, 12, 23, 13, 23, 14, 15, 23, 23,
                                                  23, 16, 17, 23, 18, 23, 19, 20, 21, 22, 23, 23, 23};
  return dwPerson < kDicOfficerNone ? kPortrait[dwPerson] : kDicPortraitNone;
}

// --- chapter selector --------------------------------------------------------------

void CDicChapterSelector::Init() {
  m_nFrames = 0;
  m_nState = kHidden;
  m_dwBand = m_dwTargetBand = kDicBandNone;
  m_dwCursor = m_dwTargetChapter = kDicChapterNone;
  m_aTrans[0].m_dwEnable = m_aTrans[1].m_dwEnable = 0;
  BuildSoftBoxQuadsAlt(GetUiCommonResources(), m_aFrame, 248.0f, 152.0f, 784.0f, 448.0f, 120.0f, 120.0f);
  for (CPrimSprt& sprite : m_aBandLabel) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aChapterLabel) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aArrow) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aGauge) InitPrimSprt(&sprite);
  // The bands are laid out as one tall column; this window, y 150 to 602, cuts off what lies above
  // and below the frame.
  m_ClipOn.m_nX = 128, m_ClipOn.m_nY = 150, m_ClipOn.m_nWidth = 1024, m_ClipOn.m_nHeight = 452;
  m_ClipOn.m_dwEnable = 1;
  m_ClipOff.m_dwEnable = 0;
}

// Steps one chapter and wraps at both ends. Inside a band the cursor moves at once; across bands
// it disappears, and Step puts it on the target when the scroll is over.
bool CDicChapterSelector::MoveCursor(bool bDown) {
  // The cursor holds no chapter during a band change, so the target serves as the start then; the
  // modulo forces it into range.
  const uint32_t dwFrom = m_dwCursor < kDicChapterCount ? m_dwCursor : m_dwTargetChapter % kDicChapterCount;
  m_dwTargetChapter = bDown ? (dwFrom + 1 >= kDicChapterCount ? 0 : dwFrom + 1)
                            : (dwFrom == 0 ? kDicChapterCount - 1 : dwFrom - 1);
  m_dwTargetBand = DicBandOfChapter(m_dwTargetChapter);
  if (m_dwTargetBand != m_dwBand) {
    m_dwCursor = kDicChapterNone;
    m_nState = kChangingBand;
    m_nFrames = 0;
  } else {
    m_dwCursor = m_dwTargetChapter;
  }
  return true;
}

// Counts each animation out and then settles the state. The cursor comes from m_dwTargetChapter,
// so whoever starts an opening must set the target and clear the frame count first.
void CDicChapterSelector::Step() {
  switch (m_nState) {
    case kOpening:
    case kReopening:
      if (++m_nFrames > kOpenFrames - 1) {
        m_nState = kShown;
        m_nFrames = 0;
        m_dwCursor = m_dwTargetChapter;
      }
      break;
    case kClosing:
    case kClosingToPages:
      if (++m_nFrames > kCloseFrames - 1) m_nState = kHidden;
      break;
    case kShown:
      // This count has no end; it drives the pulse of the cursor bar and the bobbing of the
      // arrows.
      ++m_nFrames;
      break;
    case kChangingBand:
      if (++m_nFrames > kBandFrames - 1) {
        m_nState = kShown;
        m_nFrames = 0;
        // Layout's base offset moves to the new band in the same step that GetScroll falls back to
        // 0, so the column does not jump.
        m_dwBand = m_dwTargetBand;
        m_dwCursor = m_dwTargetChapter;
      }
      break;
    default:
      break;
  }
}

// Half way from band 1 to band 2 this gives -0.5 * 272 = -136, moving the column up. The range
// tests keep a band of none from indexing past the offsets.
float CDicChapterSelector::GetScroll() const {
  if (m_nState != kChangingBand || m_dwBand >= kDicBandCount || m_dwTargetBand >= kDicBandCount) return 0.0f;
  return -(static_cast<float>(m_nFrames) / kBandFrames) *
         (kChronicleBandOffset[m_dwTargetBand] - kChronicleBandOffset[m_dwBand]);
}

void CDicChapterSelector::Layout() {
  if (m_nState == kHidden) return;
  constexpr float kNoOffset[2] = {0.0f, 0.0f};
  CPrimVSTrans2D* pTrans = &m_aTrans[0];
  // The first opening unfolds sideways at full height; the return from the pages and both closings
  // use the zoom helpers.
  if (m_nState == kOpening) {
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = OpenScale(m_nFrames, kOpenFrames);
    pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  } else if (m_nState == kReopening) {
    SetTransZoomFromTarget(pTrans, kNoOffset, m_nFrames, kOpenFrames, 0.0f, 1.0f);
  } else if (m_nState == kClosing || m_nState == kClosingToPages) {
    SetTransZoomToTarget(pTrans, kNoOffset, m_nFrames, kCloseFrames, 0.0f, 1.0f);
  } else {
    pTrans->m_dwEnable = 0;
  }

  const uint32_t dwBand = m_dwBand < kDicBandCount ? m_dwBand : 0;
  const float fScroll = GetScroll();
  bool bBar = false;
  for (uint32_t k = 0; k < kDicBandCount; ++k) {
    // The current band's label rests at y 216. With band 1 current, band 2 lands at 544 + 216 -
    // 272 = 488, still inside the clip, so neighbouring bands show at half alpha.
    const float y = kChronicleBandOffset[k] + 216.0f - kChronicleBandOffset[dwBand] + fScroll;
    const uint32_t dwAlpha = k == dwBand ? 255 : 127;
    const float fTY = 616.0f + 64.0f * static_cast<float>(k);
    ChronicleLabel(&m_aBandLabel[k], 0.0f, fTY, 632.0f, fTY + 64.0f, 324.0f, y, 956.0f, y + 64.0f, dwAlpha);
    for (uint32_t c = kChronicleFirstChapter[k]; c < kChronicleFirstChapter[k + 1]; ++c) {
      const float fY = y + 88.0f + 54.0f * static_cast<float>(c - kChronicleFirstChapter[k]);
      // The sheet holds the chapter labels in two columns; the chapter under the cursor takes the
      // right one.
      const float fTX = c == m_dwCursor ? 432.0f : 0.0f;
      const float fCY = 44.0f * static_cast<float>(c);
      ChronicleLabel(&m_aChapterLabel[c], fTX, fCY, fTX + 432.0f, fCY + 44.0f, 424.0f, fY, 856.0f, fY + 44.0f, dwAlpha);
      if (m_nState == kShown && c == m_dwCursor) {
        BuildPulseBar(GetUiCommonResources(), m_aCursorBar, 436.0f, fY + 4.0f, 408.0f, 32.0f, 72.0f, 72.0f, 0.1f,
                      static_cast<uint32_t>(m_nFrames));
        bBar = true;
      }
    }
  }
  // With no cursor the bar's quads would keep their last place, so they are hidden.
  if (!bBar) {
    for (CPrimQuad& quad : m_aCursorBar) Hide(&quad.m_Prim);
  }

  // The gauge slides along with the scroll: on a wrap from band 3 to band 0 it stands at 1.5 half
  // way.
  float fGauge = static_cast<float>(dwBand);
  if (m_nState == kChangingBand && m_dwTargetBand < kDicBandCount) {
    fGauge += (static_cast<float>(m_dwTargetBand) - fGauge) * static_cast<float>(m_nFrames) / kBandFrames;
  }
  BuildScrollBarSprites(GetUiCommonResources(), m_aGauge, 1136.0f, 150.0f, 1, 452.0f, fGauge, kDicBandCount);
  for (CPrimSprt& sprite : m_aGauge) sprite.m_dwColor = kWhite;

  const CUiCommonResources* pCommon = GetUiCommonResources();
  // The arrows show that more bands lie above or below. They do not limit the cursor, which still
  // wraps in the first and last band.
  if (m_nState == kShown && dwBand >= 1) {
    BuildBobbingArrowSprite(pCommon, &m_aArrow[0], 0, 640.0f, 146.0f, static_cast<uint32_t>(m_nFrames));
  } else {
    Hide(&m_aArrow[0].m_Prim);
  }
  if (m_nState == kShown && dwBand < kDicBandCount - 1) {
    BuildBobbingArrowSprite(pCommon, &m_aArrow[1], 1, 640.0f, 604.0f, static_cast<uint32_t>(m_nFrames));
  } else {
    Hide(&m_aArrow[1].m_Prim);
  }
}

void CDicChapterSelector::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_nState == kHidden) return;
  // A transform queued before the frame scales it too, as on entering and leaving the screen. On
  // the way to and from the pages the frame goes first and stays at full size while its contents
  // zoom.
  const bool bFrameMoves = m_nState == kOpening || m_nState == kClosing;
  if (bFrameMoves) QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueDicRun(pQueue, m_aFrame, 9);
  if (!bFrameMoves) QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueDicRun(pQueue, &m_ClipOn, 1);
  if (m_nState == kShown) QueueDicRun(pQueue, m_aCursorBar, 3);
  QueueDicRun(pQueue, m_aBandLabel, kDicBandCount);
  QueueDicRun(pQueue, m_aChapterLabel, kDicChapterCount);
  // The clip must end before the gauge and arrows: the upper arrow starts at y 146 and the lower
  // at 604, both outside the window.
  QueueDicRun(pQueue, &m_ClipOff, 1);
  QueueDicRun(pQueue, m_aGauge, 6);
  if (m_nState == kShown) QueueDicRun(pQueue, m_aArrow, 2);
  // The disabled transform ends the scaling, so it does not carry over to what is queued next.
  QueueDicRun(pQueue, &m_aTrans[1], 1);
}

// --- page view ---------------------------------------------------------------------

void CDicPageView::Init() {
  m_nFrames = 0;
  m_nState = kHidden;
  m_dwBand = kDicBandNone;
  m_dwChapter = kDicChapterNone;
  m_dwPage = kDicPageNone;
  m_dwPicture = kDicBannerNone;
  m_dwPortrait = m_dwPreviousPortrait = kDicPortraitNone;
  m_dwPictureAlpha = m_dwBandAlpha = m_dwChapterAlpha = m_dwPortraitAlpha = 0;
  m_aTrans[0].m_dwEnable = m_aTrans[1].m_dwEnable = 0;
  const CUiCommonResources* pCommon = GetUiCommonResources();
  BuildSoftBoxQuadsAlt(pCommon, m_aFrame, 168.0f, 152.0f, 944.0f, 448.0f, 96.0f, 96.0f);
  BuildSoftBoxQuads(pCommon, m_aTextBox, 160.0f, 396.0f, 960.0f, 210.0f, 64.0f, 64.0f);
  // The columns are 160, 664 and 160 wide, the same as the texel columns in Layout, so the picture
  // is not stretched sideways. Change both together.
  const float afX[4] = {150.0f, 310.0f, 974.0f, 1134.0f};
  for (uint32_t i = 0; i < 3; ++i) {
    m_aBanner[i] = CPrimQuad();
    m_aBanner[i].m_Prim.SetBlendIndex(3);
    SetQuadRect(&m_aBanner[i], afX[i], 149.0f, afX[i + 1], 397.0f);
  }
  InitPrimSprt(&m_BandLabel);
  InitPrimSprt(&m_ChapterLabel);
  InitPrimSprt(&m_Portrait);
  for (CPrimQuad& quad : m_aCounter) quad = CPrimQuad();
  for (CPrimSprt& sprite : m_aBody) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aTitle) InitPrimSprt(&sprite);
}

// Forgets the last page before turning, so that TurnTo finds everything changed and all labels and
// pictures fade in from 0.
void CDicPageView::Open(uint32_t dwPage) {
  m_nFrames = 0;
  m_nState = kOpening;
  m_dwBand = kDicBandNone;
  m_dwChapter = kDicChapterNone;
  m_dwPicture = kDicBannerNone;
  m_dwPortrait = m_dwPreviousPortrait = kDicPortraitNone;
  m_dwPictureAlpha = m_dwBandAlpha = m_dwChapterAlpha = m_dwPortraitAlpha = 0;
  TurnTo(dwPage);
}

// Changes the content without touching the panel's state. The alpha is cleared just for what
// differs from the page before, so a turn inside a chapter leaves the band and chapter labels
// steady.
void CDicPageView::TurnTo(uint32_t dwPage) {
  const CDictionaryData* pData = GetDictionaryData();
  m_dwPage = dwPage < kDicPageCount ? dwPage : 0;
  constexpr S_DIC_PAGE_INFO kNoPage{0, kDicOfficerNone, kDicBannerNone, kDicMapNone};
  // Without dictionary data the page has no portrait, banner or map, and counts as chapter 0.
  const S_DIC_PAGE_INFO info = pData != nullptr ? pData->GetPageInfo(m_dwPage) : kNoPage;
  const uint32_t dwChapter = pData != nullptr ? pData->ChapterOfPage(m_dwPage) : 0;
  if (dwChapter != m_dwChapter) m_dwChapterAlpha = 0;
  m_dwChapter = dwChapter;
  const uint32_t dwBand = DicBandOfChapter(dwChapter);
  if (dwBand != m_dwBand) m_dwBandAlpha = 0;
  m_dwBand = dwBand;

  const uint32_t dwPortrait = DicPortraitOfPerson(info.dwPortrait);
  // A page without a portrait keeps the alpha, because Step fades the previous portrait out from
  // that value.
  if (dwPortrait != m_dwPortrait && dwPortrait != kDicPortraitNone) m_dwPortraitAlpha = 0;
  m_dwPreviousPortrait = m_dwPortrait;
  m_dwPortrait = dwPortrait;

  const uint32_t dwPicture = info.dwBanner < kDicBannerNone ? info.dwBanner : kDicBannerNone;
  // A page without a banner leaves the alpha alone; the next banner differs from none and so
  // starts at 0.
  if (dwPicture != m_dwPicture && dwPicture != kDicBannerNone) m_dwPictureAlpha = 0;
  m_dwPicture = dwPicture;

  m_MapPlate.SetEntry(info.dwMap);
}

// Opening lasts 12 frames and closing 8, the same totals that Layout gives the zoom helpers; they
// must agree or the zoom is cut short or stops early.
void CDicPageView::Step() {
  switch (m_nState) {
    case kOpening:
      if (++m_nFrames > 11) m_nState = kShown;
      break;
    case kClosing:
      if (++m_nFrames > 7) m_nState = kHidden;
      break;
    case kShown:
      // The alphas wait until the panel is fully open, then rise by 4 a frame, so a complete fade
      // in takes 64 frames.
      if (m_dwBand != kDicBandNone) m_dwBandAlpha = RiseAlpha(m_dwBandAlpha, 4);
      if (m_dwChapter != kDicChapterNone) m_dwChapterAlpha = RiseAlpha(m_dwChapterAlpha, 4);
      if (m_dwPicture != kDicBannerNone) m_dwPictureAlpha = RiseAlpha(m_dwPictureAlpha, 4);
      if (m_dwPortrait != kDicPortraitNone) {
        m_dwPortraitAlpha = RiseAlpha(m_dwPortraitAlpha, 4);
      } else if (m_dwPreviousPortrait != kDicPortraitNone) {
        // Fading out goes twice as fast, from 255 to 0 in 32 frames. The test stops the unsigned
        // value from wrapping below 0, and at 0 the old portrait is forgotten so that Layout hides
        // the sprite.
        m_dwPortraitAlpha = m_dwPortraitAlpha > 8 ? m_dwPortraitAlpha - 8 : 0;
        if (m_dwPortraitAlpha == 0) m_dwPreviousPortrait = kDicPortraitNone;
      }
      break;
    default:
      break;
  }
}

void CDicPageView::Layout() {
  if (m_nState != kOpening && m_nState != kClosing && m_nState != kShown) return;
  const CDictionaryData* pData = GetDictionaryData();
  constexpr float kNoOffset[2] = {0.0f, 0.0f};
  if (m_nState == kOpening) {
    SetTransZoomFromTarget(&m_aTrans[0], kNoOffset, m_nFrames, 12, 0.0f, 1.0f);
  } else if (m_nState == kClosing) {
    SetTransZoomToTarget(&m_aTrans[0], kNoOffset, m_nFrames, 8, 0.0f, 1.0f);
  } else {
    m_aTrans[0].m_dwEnable = 0;
  }

  // Banner: the picture in three columns, the outer edges fading out.
  const S_UI_ATLAS_ENTRY& banner =
      DictionaryAtlasRow(m_dwPicture < kDicBannerNone ? kChronicleBannerRow + m_dwPicture : kChronicleNoBannerRow);
  const float afCol[4] = {0.0f, 160.0f, 824.0f, 984.0f};
  // A page size of 0 would divide by zero, so 1 stands in for it.
  const float fPW = banner.wPageWidth != 0 ? banner.wPageWidth : 1.0f;
  const float fPH = banner.wPageHeight != 0 ? banner.wPageHeight : 1.0f;
  const uint32_t dwBannerColour = WithAlpha(kWhite, m_dwPictureAlpha);
  for (uint32_t i = 0; i < 3; ++i) {
    CPrimQuad* pQuad = &m_aBanner[i];
    SetPrimPicture(pQuad, GetDictionaryTexture(banner.wPage));
    SetQuadUV(pQuad, (banner.wX + afCol[i]) / fPW, banner.wY / fPH, (banner.wX + afCol[i + 1]) / fPW,
              (banner.wY + banner.wHeight) / fPH);
    // Neighbouring columns have the same colour where they meet, so no seam shows; the first one's
    // left side and the last one's right side are clear.
    SetQuadColours(pQuad, i == 0 ? kClearWhite : dwBannerColour, i == 2 ? kClearWhite : dwBannerColour);
    Show(&pQuad->m_Prim);
  }

  // During a fade out the current portrait is already none, so the previous one is still drawn.
  const uint32_t dwShownPortrait = m_dwPortrait != kDicPortraitNone ? m_dwPortrait : m_dwPreviousPortrait;
  if (dwShownPortrait != kDicPortraitNone) {
    SetSpriteAtlasEntry(DictionaryAtlasRow(kChroniclePortraitRow + dwShownPortrait), &m_Portrait,
                        GetDictionaryTexturePack());
    SetRect(&m_Portrait, 735.0f, 92.0f, 1247.0f, 400.0f);
    m_Portrait.m_dwColor = WithAlpha(kWhite, m_dwPortraitAlpha);
    Show(&m_Portrait.m_Prim);
  } else {
    Hide(&m_Portrait.m_Prim);
  }

  const uint32_t dwBand = m_dwBand < kDicBandCount ? m_dwBand : 0;
  const float fBandY = 616.0f + 64.0f * static_cast<float>(dwBand);
  ChronicleLabel(&m_BandLabel, 0.0f, fBandY, 632.0f, fBandY + 64.0f, 128.0f, 152.0f, 760.0f, 216.0f, m_dwBandAlpha);
  const float fChapterY = 44.0f * static_cast<float>(m_dwChapter < kDicChapterCount ? m_dwChapter : 0);
  ChronicleLabel(&m_ChapterLabel, 0.0f, fChapterY, 432.0f, fChapterY + 44.0f, 144.0f, 349.0f, 576.0f, 393.0f,
                 m_dwChapterAlpha);

  // The page counter, cut at five glyphs whatever the counts.
  m_szCounter[0] = '\0';
  if (pData != nullptr && m_dwChapter < kDicChapterCount) {
    const uint32_t dwFirst = pData->FirstPageOfChapter(m_dwChapter);
    // In a chapter that starts at page 20, page 22 is number 3. The test avoids an unsigned wrap
    // if the page lies before the chapter's first.
    const uint32_t dwIndex = m_dwPage >= dwFirst ? m_dwPage - dwFirst + 1 : 1;
    char szCounter[32];
    std::snprintf(szCounter, sizeof(szCounter), "%2u/%2u", dwIndex, pData->GetChapterPageCount(m_dwChapter));
    // The two-place fields and the slash make at least five characters, so the fixed-length copy
    // reads written text even for small counts.
    std::memcpy(m_szCounter, szCounter, kCounterGlyphs);
    m_szCounter[kCounterGlyphs] = '\0';
  }
  BuildHudFontText(GetUiCommonResources(), PrimHeader(&m_aCounter[0]), m_szCounter, kCounterGlyphs, kWhite, 2, false,
                   704.0f, 351.0f, 21.0f, 36.0f);

  CUiFontSet* pFont = GetUiFontSet();
  if (pFont != nullptr) {
    // The text style belongs to the shared font set and keeps its last values, so each text sets
    // what it needs before it is built.
    CUiFontSet::SetTextStyle(&pFont->m_Text, 160.0f, 406.0f, 21.0f, 30.0f);
    pFont->m_Text.m_fWrapWidth = 1280.0f;
    pFont->m_Text.m_nAlign = 0;
    BuildTextPrims(pFont, PrimHeader(&m_aTitle[0]), pData != nullptr ? pData->GetPageTitle(m_dwPage) : "",
                   kTitleGlyphs, true);
    // The title is coloured on its finished glyphs, whereas the body's colour is set in the style
    // before building.
    for (CPrimSprt& glyph : m_aTitle) glyph.m_dwColor = kChronicleTitleColour;
    CUiFontSet::SetTextStyle(&pFont->m_Text, 160.0f, 438.0f, 16.0f, 28.0f);
    pFont->m_Text.m_fLineSpacing = -2.0f;
    // Lines starting at 160 and wrapping after 776 pixels end by 936, clear of the map plate at
    // 948.
    pFont->m_Text.m_fWrapWidth = 776.0f;
    pFont->m_Text.m_nColour = pFont->m_Text.m_nDefaultColour = 0;
    pFont->m_Text.m_nAlign = 0;
    BuildTextPrims(pFont, PrimHeader(&m_aBody[0]), pData != nullptr ? pData->GetPageText(m_dwPage) : "", kBodyGlyphs,
                   true);
  }
  m_MapPlate.Layout(948.0f, 410.0f);
}

void CDicPageView::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_nState == kHidden) return;
  // The frame is queued ahead of the transform and stays still; what follows, up to the disabled
  // transform at the end, zooms with it.
  QueueDicRun(pQueue, m_aFrame, 9);
  QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueDicRun(pQueue, m_aBanner, 3);
  QueueDicRun(pQueue, &m_Portrait, 1);
  QueueDicRun(pQueue, m_aTextBox, 9);
  QueueDicRun(pQueue, &m_BandLabel, 1);
  QueueDicRun(pQueue, &m_ChapterLabel, 1);
  QueueDicRun(pQueue, m_aCounter, kCounterGlyphs);
  QueueDicRun(pQueue, m_aTitle, kTitleGlyphs);
  QueueDicRun(pQueue, m_aBody, kBodyGlyphs);
  m_MapPlate.Draw();
  QueueDicRun(pQueue, &m_aTrans[1], 1);
}

// --- chapter page ------------------------------------------------------------------

void CDicChapterPage::Init(CDicDetailPopup* pPopup, CDicList* pLinkList) {
  // Both pointers are used later without a null test, so they must stay valid for as long as the
  // page is in use.
  m_pPopup = pPopup;
  m_pLinkList = pLinkList;
  m_dwState = kInactive;
  m_dwChapter = kDicChapterNone;
  m_dwSavedPage = kDicPageNone;
  m_Selector.Init();
  m_View.Init();
}

// Starts afresh at chapter 0. The cursor stays none until the selector has opened and takes it
// from the target.
void CDicChapterPage::Enter() {
  m_dwState = kSelectorOpening;
  m_Selector.m_nFrames = 0;
  m_Selector.m_nState = CDicChapterSelector::kOpening;
  m_Selector.m_dwBand = 0;
  m_Selector.m_dwCursor = kDicChapterNone;
  m_Selector.m_dwTargetChapter = 0;
  m_Selector.m_dwTargetBand = 0;
  PlayMenuSound(0);
  ShowDicGuide(kChronicleGuideLinks, false);
}

// The first and last page are tested before the links, so they keep their own guides whether or
// not they have any.
uint32_t CDicChapterPage::GuideOfPage(uint32_t dwPage, bool bLinks) {
  if (dwPage == 0) return kChronicleGuideFirst;
  if (dwPage >= kDicPageCount - 1) return kChronicleGuideLast;
  return bLinks ? kChronicleGuideMiddle : kChronicleGuideNoLinks;
}

void CDicChapterPage::ShowGuide(uint32_t dwPage, bool bAtOnce) {
  // The guide depends on the list's link count, so SetLinks for this page has to run first, as
  // TurnPage does.
  ShowDicGuide(GuideOfPage(dwPage, m_pLinkList->m_dwLinkCount != 0), bAtOnce);
}

void CDicChapterPage::TurnPage(uint32_t dwPage) {
  m_View.TurnTo(dwPage);
  PlayMenuCursorSound();
  m_pLinkList->SetLinks(dwPage, kDicLinkPage);
  ShowGuide(dwPage, true);
}

// Returns true once, in the frame the closing selector is gone and the page goes inactive. The
// link list and popup are not stepped here; their mode and state are just polled to know when a
// move has ended.
bool CDicChapterPage::Update() {
  if (m_dwState == kInactive) return false;
  // Stepping before the switch lets a panel that has just become hidden be followed by the other
  // in the same frame, with no empty frame between.
  m_Selector.Step();
  m_View.Step();
  const S_INPUT_RECORD& input = GetInputRecord(0);
  const bool bUp = IsDicUpRepeated();
  const bool bDown = IsDicDownRepeated();
  const CDictionaryData* pData = GetDictionaryData();
  switch (m_dwState) {
    case kSelectorOpening:
      if (m_Selector.m_nState == CDicChapterSelector::kShown) m_dwState = kChoosing;
      break;
    case kChoosing:
      // Input waits while the bands scroll, when the cursor is none; a confirm therefore reads a
      // real chapter.
      if (m_Selector.m_nState != CDicChapterSelector::kShown) break;
      if (IsPadDownTriggered(0)) {
        PlayMenuConfirmSound();
        m_dwState = kToPages;
        m_dwChapter = m_Selector.m_dwCursor;
        // Unlike kClosing, this state leaves the frame at full size, in keeping with the steady
        // frame of the page view that follows.
        m_Selector.m_nState = CDicChapterSelector::kClosingToPages;
        m_Selector.m_nFrames = 0;
        HideButtonGuide();
      } else if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kLeaving;
        m_Selector.m_dwCursor = kDicChapterNone;
        m_Selector.m_nState = CDicChapterSelector::kClosing;
        m_Selector.m_nFrames = 0;
        HideButtonGuide();
      } else if (bUp || bDown) {
        // If up and down repeat in the same frame, down wins.
        m_Selector.MoveCursor(bDown);
        PlayMenuCursorSound();
      }
      break;
    case kToPages:
      if (m_Selector.m_nState != CDicChapterSelector::kHidden) break;
      // A hidden view here means it has not been opened yet. Open changes its state at once, so
      // this branch runs once and later frames wait for kShown.
      if (m_View.m_nState == CDicPageView::kHidden) {
        const uint32_t dwPage = pData != nullptr ? pData->FirstPageOfChapter(m_dwChapter) : 0;
        m_View.Open(dwPage);
        m_pLinkList->SetLinks(dwPage, kDicLinkPage);
        ShowGuide(dwPage, true);
      } else if (m_View.m_nState == CDicPageView::kShown) {
        m_dwState = kReading;
      }
      break;
    case kReading: {
      if (m_View.m_nState != CDicPageView::kShown) break;
      const uint32_t dwPage = m_View.m_dwPage;
      // Forward is tested before back and wins if both come together. Pages run on across
      // chapters; at either end of the dictionary the press does nothing and makes no sound.
      if (IsPadDownTriggered(0) || (input.pressed & InputBit(4)) != 0) {
        if (dwPage < kDicPageCount - 1) TurnPage(dwPage + 1);
      } else if ((input.pressed & InputBit(5)) != 0) {
        if (dwPage > 0) TurnPage(dwPage - 1);
      } else if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kToSelector;
        // Page turns may have left the chapter that was chosen, so the page is kept and the
        // selector's chapter is worked out from it.
        m_dwSavedPage = dwPage;
        m_View.m_nState = CDicPageView::kClosing;
        m_View.m_nFrames = 0;
        HideButtonGuide();
      } else if (IsDicRecordsPressed() && m_pLinkList->m_dwLinkCount != 0) {
        PlayMenuConfirmSound();
        m_pLinkList->OpenLinks();
        ShowDicGuide(kChronicleGuideLinks, false);
        // The map plate stays frozen while the list and its popup are up, until the list is
        // closed.
        m_View.m_MapPlate.m_bFrozen = true;
        m_dwState = kLinksOpening;
      }
      break;
    }
    case kToSelector:
      if (m_View.m_nState != CDicPageView::kHidden) break;
      if (m_Selector.m_nState == CDicChapterSelector::kHidden) {
        const uint32_t dwChapter = pData != nullptr ? pData->ChapterOfPage(m_dwSavedPage) : 0;
        m_Selector.m_dwCursor = kDicChapterNone;
        m_Selector.m_dwTargetChapter = dwChapter;
        m_Selector.m_nFrames = 0;
        m_Selector.m_nState = CDicChapterSelector::kReopening;
        // Both bands are set together, so the selector reopens with the chapter's band already in
        // place and nothing to scroll.
        m_Selector.m_dwBand = m_Selector.m_dwTargetBand = DicBandOfChapter(dwChapter);
        ShowButtonGuideBack();
      } else if (m_Selector.m_nState == CDicChapterSelector::kShown) {
        m_dwState = kChoosing;
      }
      break;
    case kLinksOpening:
      if (m_pLinkList->m_dwMode == CDicList::kModeOpen) m_dwState = kLinks;
      break;
    case kLinks:
      // The row test comes first so that no link is fetched for a row that does not exist, as in
      // an empty list.
      if (IsPadDownTriggered(0) && m_pLinkList->m_dwCursor < m_pLinkList->m_dwRowCount) {
        const S_DIC_LINK link = m_pLinkList->GetSelectedLink();
        // A page link or a record past its section has no panel: nothing happens.
        if (!IsDicLinkOpenable(link)) break;
        PlayMenuConfirmSound();
        m_pLinkList->m_dwMode = CDicList::kModePopup;
        m_pLinkList->m_dwCounter = 0;
        m_pPopup->OpenLink(link.wKind, link.wIndex);
        ShowDicGuide(kChronicleGuideBack, false);
        m_dwState = kPopupOpening;
      } else if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_pLinkList->CloseLinks();
        ShowGuide(m_View.m_dwPage, false);
        m_View.m_MapPlate.m_bFrozen = false;
        m_dwState = kLinksClosing;
      } else if (bUp || bDown) {
        m_pLinkList->MoveCursor(bDown ? 1 : 0);
      }
      break;
    case kLinksClosing:
      if (m_pLinkList->m_dwMode == CDicList::kModeHidden) m_dwState = kReading;
      break;
    case kPopup:
      if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kPopupClosing;
        // The list goes back to its open mode as the popup starts to close, but it takes no input
        // until the popup is hidden and the state returns to kLinks.
        m_pLinkList->m_dwMode = CDicList::kModeOpen;
        m_pLinkList->m_dwCounter = 0;
        m_pPopup->Close();
        ShowDicGuide(kChronicleGuideLinks, false);
      }
      break;
    case kPopupOpening:
      if (m_pPopup->GetState() == CDicPanelBase::kShown) m_dwState = kPopup;
      break;
    case kPopupClosing:
      if (m_pPopup->GetState() == CDicPanelBase::kHidden) m_dwState = kLinks;
      break;
    case kLeaving:
      if (m_Selector.m_nState == CDicChapterSelector::kHidden) {
        m_dwState = kInactive;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

// Both panels are called whatever the state; a hidden one skips itself, here and in Draw.
void CDicChapterPage::Layout() {
  if (m_dwState == kInactive) return;
  m_Selector.Layout();
  m_View.Layout();
}

void CDicChapterPage::Draw() {
  if (m_dwState == kInactive) return;
  m_Selector.Draw();
  m_View.Draw();
}
