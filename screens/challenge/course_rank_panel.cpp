/*
 * Shows one course's ten best records as a window of sprites and quads, driven by m_nState and
 * m_nCounter. An owner calls Reset once, then Open, and on each frame Update, Layout and Draw in
 * that order; StepShownInput is for frames on which the table is shown. Update moves the counters,
 * Layout reads the records again and rebuilds the rows for the current state, and Draw queues
 * everything between m_Trans and m_TransEnd as one run. Closing ends in the hidden state, which
 * the owner watches for to take control back.
 */
#include "screens/challenge/course_rank_panel.h"

#include <algorithm>
#include <cmath>

#include "app/input/input_system.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/challenge_records.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"

// Draw hands the queue one byte range, so nothing but primitives may lie between the two
// transforms. The 19 quads are the window's 9, the row area's 9 and the mark bar; the 5 sprites
// are the mark icon, the tab, the heading and the two arrows. A primitive added to the class must
// be counted here too.
static_assert(offsetof(CCourseRankPanel, m_TransEnd) - offsetof(CCourseRankPanel, m_Trans) ==
              PrimRunBytes<CPrimVSTrans2D>() + PrimRunBytes<CPrimQuad>() * 19 + PrimRunBytes<CPrimSprt>() * 3 +
                  PrimRunBytes<CPrimSprt>() * 5 + sizeof(CRankRow) * CCourseRankPanel::kRows);

namespace {

constexpr float kRpPi = 3.14159265358979f;
// The greatest number that six digit sprites can show, not a count of digits.
constexpr int32_t kRpMaxDigits = 999999;
constexpr uint32_t kRpMarkColour = 0x00EBEBEBu;  // (235, 235, 235)
constexpr uint32_t kRpMarkAlpha = 48;
constexpr uint64_t kRpBitLeft = InputBit(13);
constexpr uint64_t kRpBitRight = InputBit(14);
constexpr uint32_t kRpSeCursor = 1, kRpSeCancel = 3;
constexpr int32_t kRpCourses = 5;

// Multiplies the alpha already in the colour instead of replacing it, so a glyph that is half
// clear stays half as strong as its row: alpha 128 scaled by 128 gives 64, and scaling by 255
// changes nothing.
uint32_t RpScaleAlpha(uint32_t dwColour, uint32_t dwAlpha) {
  return ui_prim::WithAlpha(dwColour, (dwColour >> 24) * dwAlpha / 255u);
}

void RpHide(CPrimSprt* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i].m_Prim.SetHidden(true);
}

// A sprite over a texel rectangle of an atlas entry's page.
void RpSetTexels(CPrimSprt* p, const S_UI_ATLAS_ENTRY& e, const zeb2::CDX9TexContext* pPack, float fTX, float fTY,
                 float fTW, float fTH) {
  SetPrimPicture(p, GetAtlasPageTexture(e, pPack));
  ui_prim::SetTexelUV(p, fTX, fTY, fTX + fTW, fTY + fTH, e.wPageWidth, e.wPageHeight);
  p->m_Prim.SetHidden(false);
}

}  // namespace

void BuildRankDigits(const zeb2::CDX9TexContext* pPack, CPrimSprt* pDigits6, CPrimSprt* pZero, int32_t nValue, float fX,
                     float fY, uint32_t dwAlpha) {
  const S_UI_ATLAS_ENTRY& digits = g_RankingAtlas[2];
  const float fRight = fX - 14.0f;
  // All digits are hidden first, because the loop below unhides just the ones it needs; going from
  // 10 to 9 would otherwise leave the old 1 standing.
  RpHide(pDigits6, CRankRow::kDigits);
  pZero->m_Prim.SetHidden(true);
  const uint32_t dwColour = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
  // Negative values show the zero cell as well.
  if (nValue <= 0) {
    const S_UI_ATLAS_ENTRY& zero = g_RankingAtlas[3];
    RpSetTexels(pZero, zero, pPack, zero.wX, zero.wY, zero.wWidth, zero.wHeight);
    ui_prim::SetRect(pZero, fRight - 28.0f, fY, fRight, fY + 32.0f);
    pZero->m_dwColor = dwColour;
    return;
  }
  int32_t n = std::min(nValue, kRpMaxDigits);
  // Units come first and the loop ends when n runs out, so there are no leading zeros. Digit cells
  // are 32 texels apart but 28 wide. With fX 447 the right edge is 433, and rank 10 puts its 0 at
  // 405 to 433 and its 1 at 377 to 405.
  for (uint32_t k = 0; k < CRankRow::kDigits && n > 0; ++k, n /= 10) {
    CPrimSprt* p = &pDigits6[k];
    RpSetTexels(p, digits, pPack, static_cast<float>(digits.wX + 32 * (n % 10)), digits.wY, 28.0f, 32.0f);
    const float fX1 = fRight - 28.0f * static_cast<float>(k);
    ui_prim::SetRect(p, fX1 - 28.0f, fY, fX1, fY + 32.0f);
    p->m_dwColor = dwColour;
  }
}

void CRankRow::Layout(const zeb2::CDX9TexContext* pPack, int32_t nCourse, int32_t nRank, uint32_t dwOfficer,
                      int32_t nValue, float fX, float fY, uint32_t dwAlpha) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildRankDigits(pPack, m_aDigit, &m_Zero, nRank, fX, fY, dwAlpha);

  if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, fX + 32.0f, fY + 4.0f, 20.0f, 28.0f);
    // The name may run from fX + 32 to fX + 144, which ends 4 units before the picture begins.
    pFont->m_Text.m_fFitWidth = 112.0f;
    BuildTextPrims(pFont, PrimHeader(&m_aName[0]), GetRecordHolderName(dwOfficer), kNameGlyphs, true);
    for (CPrimSprt& glyph : m_aName) glyph.m_dwColor = RpScaleAlpha(glyph.m_dwColor, dwAlpha);
  } else {
    // Without a font set the glyphs are hidden, so no name from an earlier layout stays on the
    // row.
    RpHide(m_aName, kNameGlyphs);
  }

  // The middle 32 rows of the holder's 200 x 40 cell, fading in on the left and out on
  // the right; no picture for "none" or an id past the sheet's grid.
  const S_UI_ATLAS_ENTRY& sheet = g_RankingAtlas[5];
  uint32_t dwColumn = 0, dwRow = 0;
  const bool bPicture = GetRecordPictureCell(dwOfficer, &dwColumn, &dwRow);
  // The widths add up to the cell's 200 texels. Three quads are needed because each one blends
  // just between its left and right colour.
  const float afWidth[3] = {68.0f, 64.0f, 68.0f};
  float fLeft = fX + 148.0f;
  // Cells lie 200 x 40 apart, and the 4 skips the rows above the middle 32: column 2, row 1 starts
  // at wX + 400, wY + 44.
  const float fU = static_cast<float>(sheet.wX + 200 * dwColumn);
  const float fV = static_cast<float>(sheet.wY + 40 * dwRow + 4);
  float fTexel = 0.0f;
  const uint32_t dwOpaque = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
  for (int32_t i = 0; i < 3; ++i) {
    CPrimQuad& q = m_aPicture[i];
    q.m_Prim.SetHidden(!bPicture);
    if (bPicture) {
      SetPrimPicture(&q, GetAtlasPageTexture(sheet, pPack));
      ui_prim::SetQuadUV(&q, (fU + fTexel) / sheet.wPageWidth, fV / sheet.wPageHeight,
                         (fU + fTexel + afWidth[i]) / sheet.wPageWidth, (fV + 32.0f) / sheet.wPageHeight);
      ui_prim::SetQuadRect(&q, fLeft, fY, fLeft + afWidth[i], fY + 32.0f);
      ui_prim::SetQuadColours(&q, i == 0 ? ui_prim::kClearWhite : dwOpaque, i == 2 ? ui_prim::kClearWhite : dwOpaque);
    }
    fLeft += afWidth[i];
    fTexel += afWidth[i];
  }

  char szValue[16];
  FormatRecordValue(szValue, sizeof(szValue), nCourse, nValue);
  BuildSmallFontText(pHolder, PrimHeader(&m_aValue[0]), szValue, kValueGlyphs, 2, fX + 470.0f, fY, 16.0f, 32.0f);
  for (CPrimSprt& glyph : m_aValue) glyph.m_dwColor = RpScaleAlpha(glyph.m_dwColor, dwAlpha);
}

// The window, the tab bar and the row area are built here alone; Layout never touches them, so
// Reset has to run before the panel is first opened.
void CCourseRankPanel::Reset() {
  m_nState = kStateHidden;
  m_nCounter = 0;
  m_dwFrames = 0;
  m_nCourse = m_nMarkedCourse = kChallengeNoCourse;
  m_nMarkedRank = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildSoftBoxQuadsAlt(pHolder, m_aWindow, 248.0f, 158.0f, 784.0f, 418.0f, 64.0f, 64.0f);
  SetPlate3Textures(pHolder, m_aTabBar, 0);
  LayoutPlate3Sprites(m_aTabBar, 304.0f, 166.0f, 216.0f, 0);
  BuildSoftBoxQuads(pHolder, m_aRowArea, 280.0f, 209.0f, 720.0f, 360.0f, 64.0f, 64.0f);
  m_MarkBar.m_Prim.SetHidden(true);
  m_MarkIcon.m_Prim.SetHidden(true);
}

// Clears the mark, so SetMark has to follow Open, not precede it.
void CCourseRankPanel::Open(int32_t nCourse) {
  m_nState = kStateOpening;
  m_nCounter = 0;
  m_nCourse = nCourse;
  m_nMarkedCourse = kChallengeNoCourse;
  m_nMarkedRank = 0;
}

void CCourseRankPanel::SetMark(int32_t nCourse, int32_t nRank) {
  m_nMarkedCourse = nCourse;
  // A rank outside the table is kept as 0, which IsMarkShown turns down.
  m_nMarkedRank = nRank >= 1 && nRank <= kRows ? nRank : 0;
}

void CCourseRankPanel::StepShownInput(uint64_t qwLeftRight, int32_t* pnCourse) {
  // The state is not checked here; the caller asks for this only while the table is shown. Left
  // wins over right when both bits are set, and either wins over cancel. Left adds 4 modulo 5, so
  // course 0 goes to 4. The switching state then keeps the owner from stepping again until the
  // rows have settled.
  if ((qwLeftRight & (kRpBitLeft | kRpBitRight)) != 0) {
    PlayUiSe(kRpSeCursor, 1.0f);
    *pnCourse = (*pnCourse + ((qwLeftRight & kRpBitLeft) != 0 ? kRpCourses - 1 : 1)) % kRpCourses;
    m_nState = kStateSwitching;
    m_nCounter = 0;
    m_nCourse = *pnCourse;
  } else if (IsPadUpTriggered(0)) {
    PlayUiSe(kRpSeCancel, 1.0f);
    m_nState = kStateClosing;
    m_nCounter = 0;
    HideButtonGuide();
  }
}

void CCourseRankPanel::Update() {
  switch (m_nState) {
    case kStateOpening:
      if (++m_nCounter >= kOpenFrames) m_nState = kStateShown, m_nCounter = 0;
      break;
    case kStateClosing:
      if (++m_nCounter >= kCloseFrames) m_nState = kStateHidden, m_nCounter = 0;
      break;
    case kStateSwitching:
      if (++m_nCounter >= kSwitchFrames) m_nState = kStateShown, m_nCounter = 0;
      break;
    default:
      break;
  }
  // Drives the bobbing arrows and the glint. It runs on through a switch, so their motion does not
  // start over with each course.
  if (m_nState == kStateShown || m_nState == kStateSwitching) ++m_dwFrames;
}

void CCourseRankPanel::GetRowPlacement(int32_t nRow, float* pfOffsetX, uint32_t* pdwAlpha) const {
  if (m_nState != kStateSwitching) {
    *pfOffsetX = 0.0f;
    *pdwAlpha = 255;
    return;
  }
  // Each row needs 12 frames and starts 2 after the row above, so row 9 would finish at 30, the
  // length of the switch. Even rows come from 32 units left, odd ones from 32 right. Row 3 at
  // counter 12 has t 0.5 and s 0.707, giving offset 9.4 and alpha 180.
  const float t = std::clamp(static_cast<float>(m_nCounter - 2 * nRow) / 12.0f, 0.0f, 1.0f);
  const float s = std::sin(t * kRpPi / 2);
  *pfOffsetX = nRow % 2 == 0 ? 32.0f * s - 32.0f : 32.0f - 32.0f * s;
  *pdwAlpha = static_cast<uint32_t>(255.0f * s);
}

bool CCourseRankPanel::IsMarkShown() const {
  return m_nState == kStateShown && m_nCourse == m_nMarkedCourse && m_nMarkedRank >= 1 && m_nMarkedRank <= kRows;
}

void CCourseRankPanel::Layout() {
  if (m_nState == kStateHidden) return;
  if (m_nState == kStateOpening) {
    // A quarter sine widens the panel quickly and then slows: at counter 6 of 12 the scale is
    // 0.707 and the offset 18.7.
    const float s = std::sin(static_cast<float>(m_nCounter) / kOpenFrames * kRpPi / 2);
    m_Trans.m_dwEnable = 1;
    m_Trans.m_fScaleX = s;
    m_Trans.m_fScaleY = 1.0f;
    m_Trans.m_fOffsetX = 64.0f * (1.0f - s);
    m_Trans.m_fOffsetY = 0.0f;
  } else if (m_nState == kStateClosing) {
    const float afOffset[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(&m_Trans, afOffset, m_nCounter, kCloseFrames, 0.0f, 1.0f);
  } else {
    m_Trans.m_dwEnable = 0;
    m_Trans.m_fScaleX = m_Trans.m_fScaleY = 1.0f;
    m_Trans.m_fOffsetX = m_Trans.m_fOffsetY = 0.0f;
  }
  // Ends the transform's reach, so primitives queued after the panel are not scaled with it.
  m_TransEnd.m_dwEnable = 0;

  const CUiCommonResources* pHolder = GetUiCommonResources();
  const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackRanking);
  for (int32_t i = 0; i < kRows; ++i) {
    const S_RANKING_ENTRY entry = ReadChallengeRecord(m_nCourse, i);
    float fOffset = 0.0f;
    uint32_t dwAlpha = 255;
    GetRowPlacement(i, &fOffset, &dwAlpha);
    FormatRecordValue(m_aszValue[i], sizeof(m_aszValue[i]), m_nCourse, entry.m_wValue);
    m_aRow[i].Layout(pPack, m_nCourse, i + 1, entry.m_byCharaId, entry.m_wValue, kRowX + fOffset,
                     kRowY + kRowStep * static_cast<float>(i), dwAlpha);
  }

  // The course's tab, the heading and the hints.
  const S_UI_ATLAS_ENTRY& tabs = g_RankingAtlas[4];
  if (m_nCourse >= 0 && m_nCourse < kChallengeNoCourse) {
    RpSetTexels(&m_Tab, tabs, pPack, tabs.wX, static_cast<float>(tabs.wY + 32 * m_nCourse), 216.0f, 32.0f);
    ui_prim::SetRect(&m_Tab, 304.0f, 166.0f, 520.0f, 198.0f);
  } else {
    m_Tab.m_Prim.SetHidden(true);
  }
  const S_UI_ATLAS_ENTRY& heading = g_RankingAtlas[1];
  RpSetTexels(&m_Heading, heading, pPack, heading.wX, static_cast<float>(heading.wY + 32), 160.0f, 32.0f);
  ui_prim::SetRect(&m_Heading, 757.0f, 174.0f, 917.0f, 206.0f);
  if (m_nState == kStateShown || m_nState == kStateSwitching) {
    BuildBobbingArrowSprite(pHolder, &m_aArrow[0], 2, 280.0f, 182.0f, m_dwFrames);
    BuildBobbingArrowSprite(pHolder, &m_aArrow[1], 3, 544.0f, 182.0f, m_dwFrames);
  } else {
    RpHide(m_aArrow, 2);
  }

  // The mark on the row the last result entered.
  if (IsMarkShown()) {
    // Ranks count from 1 and rows from 0: rank 3 puts the bar at 211 + 72 = 283.
    const float fY = kRowY + kRowStep * static_cast<float>(m_nMarkedRank - 1);
    m_MarkBar.m_Prim.SetHidden(false);
    m_MarkBar.m_pTexture = nullptr;
    m_MarkBar.m_Prim.SetCombineMode(3);
    ui_prim::SetQuadRect(&m_MarkBar, 280.0f, fY, 1000.0f, fY + kRowStep);
    // The mark colour has no alpha of its own, so the bar is clear at its left edge and rises to
    // alpha 48 at its right.
    ui_prim::SetQuadColours(&m_MarkBar, kRpMarkColour, ui_prim::WithAlpha(kRpMarkColour, kRpMarkAlpha));
    SetGlintSpriteA(pHolder, &m_MarkIcon, m_dwFrames, 288.0f, fY + 2.0f);
  } else {
    m_MarkBar.m_Prim.SetHidden(true);
    m_MarkIcon.m_Prim.SetHidden(true);
  }
}

void CCourseRankPanel::Draw() {
  if (m_nState == kStateHidden) return;
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr)
    pQueue->AddRange(PrimHeader(&m_Trans), offsetof(CCourseRankPanel, m_TransEnd) + sizeof(CPrimVSTrans2D) -
                                               offsetof(CCourseRankPanel, m_Trans));
}
