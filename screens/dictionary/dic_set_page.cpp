/*
 * Shows the set entries as a scrolling table filtered by category and faction, with the links of
 * the visible rows collected for the link list. The page holds the filters and the top row and
 * builds an array of matching entry indices; the view copies that array, animates it and lays out
 * text for the rows in sight. After a filter change or a scroll the page updates the view first,
 * then gathers the links, then shows the guide, which depends on the link count. Input is read
 * while the view is at rest, so a scroll runs to its end before the next one.
 */
#include "screens/dictionary/dic_set_page.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dic_pages.h"
#include "screens/dictionary/dic_person_page.h"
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
#include "ui/widgets/button_guide.h"
#include "ui/widgets/menu_sound.h"

namespace {

using namespace ui_prim;

// The first two are chosen by whether the visible rows have links; the third is shown once the
// link list is opened.
constexpr uint32_t kSetGuideLinks = 53, kSetGuideNoLinks = 54, kSetGuideRecords = 4;
// The faction tabs and labels use the same atlas rows as the person page's filter buttons, so a
// change to that art shows on both pages.
constexpr uint32_t kSetRowFactionTab = 17, kSetRowFactionTabSelected = 18;
constexpr uint32_t kSetRowFactionLabel = 11, kSetRowFactionLabelSelected = 12;
constexpr uint32_t kSetRowCategoryTab = 7, kSetRowCategoryTabSelected = 8;
// The bars are 48 high at a pitch of 44, so neighbouring rows overlap by 4.
constexpr float kSetRowY = 244.0f, kSetRowPitch = 44.0f;
// Left edges of cells 144 wide. The steps between them are 77.33, 116 and 116, so the cells
// overlap and the positions cannot be computed from one pitch.
constexpr float kSetCategoryX[CDicSetList::kCategoryTabs] = {160.0f, 237.33f, 353.33f, 469.33f};

void SetPlaceCell(CPrimSprt* pSprite, uint32_t dwRow, uint32_t dwRows, uint32_t dwCell, float fX0, float fY0,
                  float fX1, float fY1) {
  SetSpriteAtlasCell(DictionaryAtlasRow(dwRow), pSprite, GetDictionaryTexturePack(), 1, dwRows, dwCell);
  SetRect(pSprite, fX0, fY0, fX1, fY1);
  Show(&pSprite->m_Prim);
}

// Lays a text into glyphs, left-aligned in colour 0, blanks after it.
void SetLayText(CPrimSprt* pGlyphs, uint32_t dwCount, const char* pszText, float fX, float fY, float fW, float fH) {
  CUiFontSet* pFont = GetUiFontSet();
  // Without a font set the glyphs keep what they held before.
  if (pFont == nullptr) return;
  // The font set's text state is shared, so the size, wrap width, colours and alignment are set
  // again on each call and not taken from the last user.
  CUiFontSet::SetTextStyle(&pFont->m_Text, fX, fY, fW, fH);
  pFont->m_Text.m_fWrapWidth = 1280.0f;
  pFont->m_Text.m_nColour = pFont->m_Text.m_nDefaultColour = 0;
  pFont->m_Text.m_nAlign = 0;
  BuildTextPrims(pFont, PrimHeader(&pGlyphs[0]), pszText, dwCount, true);
}

}  // namespace

CDicSetRow::CDicSetRow() {
  for (CPrimSprt& sprite : m_aNumber) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aText) InitPrimSprt(&sprite);
}

// --- view ----------------------------------------------------------------------------

void CDicSetList::Init() {
  m_nState = kHidden;
  m_nFrames = 0;
  m_dwBlinkFrames = 0;
  m_bFrozen = false;
  m_dwTop = m_dwTarget = 0;
  m_dwFactionTab = m_dwCategoryTab = 0;
  // Marks the slots as empty; Layout stops at such a slot.
  for (uint32_t& dwEntry : m_adwEntry) dwEntry = kDicSetEntryNone;
  m_dwCount = 0;
  m_dwRowsInUse = 0;

  const CUiCommonResources* pCommon = GetUiCommonResources();
  InitPrimSprt(&m_Backdrop);
  m_Backdrop.m_dwColor = Rgba(0, 0, 0, 255);
  m_Backdrop.m_Prim.SetCombineMode(3);
  m_Backdrop.m_fDepth = 0.9999f;
  SetRect(&m_Backdrop, 84.0f, 196.0f, 1204.0f, 604.0f);
  InitPrimSprt(&m_TabMark);
  m_TabMark.m_dwColor = Rgba(0, 0, 0, 255);
  m_TabMark.m_Prim.SetCombineMode(3);
  BuildSoftBoxQuadsAlt(pCommon, m_aFrame, 164.0f, 196.0f, 960.0f, 408.0f, 80.0f, 80.0f);
  for (CPrimQuad& quad : m_aFrame) quad.m_fDepth = 0.1f;
  BuildSoftBandQuads(pCommon, m_aCategoryBar, 192.0f, 204.0f, 64.0f, 64.0f, 393.33f, 32.0f);
  for (CPrimSprt& sprite : m_aFactionTab) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aFactionLabel) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aCategoryTab) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aArrow) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aGauge) InitPrimSprt(&sprite);
  const zeb2::S_DX9_GD_TEX_CTX* pBarPage = PageTexture(pCommon, kPage26);
  // The texture, blend and colours of the row bars are fixed here, and Layout just moves them. The
  // outer two blend between clear and white, so the bar fades at its ends, and the middle one is
  // plain white.
  for (CDicSetRow& row : m_aRow) {
    for (uint32_t i = 0; i < 3; ++i) {
      CPrimQuad& bar = row.m_aBar[i];
      bar = CPrimQuad();
      bar.m_Prim.SetBlendIndex(3);
      SetPrimPicture(&bar, pBarPage);
      SetQuadUV(&bar, 344.0f / 1024.0f, 0.994141f, 392.0f / 1024.0f, 0.998047f);
      SetQuadColours(&bar, i == 0 ? kClearWhite : kWhite, i == 2 ? kClearWhite : kWhite);
    }
  }
  // The clip covers the rows over the full width: y 244 to 596 is 352 high, eight rows at pitch
  // 44.
  m_ClipOn.m_nX = 0, m_ClipOn.m_nY = 244, m_ClipOn.m_nWidth = 1280, m_ClipOn.m_nHeight = 596 - 244;
  m_ClipOn.m_dwEnable = 1;
  m_ClipOff.m_dwEnable = 0;
  m_aTrans[0].m_dwEnable = m_aTrans[1].m_dwEnable = 0;
}

// Copies the indices, so the page may refill its own array afterwards. The count is cut to the
// capacity, the slots after it are marked empty and the view jumps to the top without a scroll.
void CDicSetList::SetEntries(const uint32_t* pdwEntries, uint32_t dwCount) {
  m_dwTop = m_dwTarget = 0;
  m_dwCount = dwCount < kDicSetEntryCount ? dwCount : kDicSetEntryCount;
  for (uint32_t k = 0; k < kDicSetEntryCount; ++k) m_adwEntry[k] = k < m_dwCount ? pdwEntries[k] : kDicSetEntryNone;
}

void CDicSetList::Open(const uint32_t* pdwEntries, uint32_t dwCount) {
  m_nState = kOpening;
  m_nFrames = 0;
  m_dwBlinkFrames = 0;
  m_bFrozen = false;
  m_dwFactionTab = m_dwCategoryTab = 0;
  SetEntries(pdwEntries, dwCount);
}

// A list shorter than the visible rows ignores the call. The row itself is not checked, so the
// caller keeps it within the last full view.
void CDicSetList::ScrollTo(uint32_t dwRow) {
  if (m_dwCount < kVisibleRows) return;
  m_dwTarget = dwRow;
  m_nState = kScrolling;
  m_nFrames = 0;
}

// The counter is raised before the test, so opening ends on the 12th step, closing on the 8th and
// a scroll on the 4th. Whoever starts one of these states has to set the counter to 0.
void CDicSetList::Step() {
  if (!m_bFrozen) ++m_dwBlinkFrames;
  switch (m_nState) {
    case kOpening:
      if (++m_nFrames > 11) m_nState = kShown;
      break;
    case kClosing:
      if (++m_nFrames > 7) m_nState = kHidden;
      break;
    case kShown:
      ++m_nFrames;
      break;
    case kScrolling:
      if (++m_nFrames > 3) {
        // The top row changes here at the end of the scroll; until then GetPosition works from the
        // old one.
        m_dwTop = m_dwTarget;
        m_nState = kShown;
      }
      break;
    default:
      break;
  }
}

float CDicSetList::GetPosition() const {
  const float fTop = static_cast<float>(m_dwTop);
  if (m_nState != kScrolling) return fTop;
  // The quarter per frame matches the four steps of a scroll, so the rows do not jump when the
  // target becomes the top. From row 3 to 4, frame 2 gives 3.5; a wrap to the far end takes the
  // same four frames and just moves faster.
  return fTop + static_cast<float>(m_nFrames) * 0.25f * (static_cast<float>(m_dwTarget) - fTop);
}

void CDicSetList::Layout() {
  if (m_nState == kHidden) return;
  CPrimVSTrans2D* pTrans = &m_aTrans[0];
  if (m_nState == kOpening) {
    // A quarter sine unfolds the view: at frame 6 the scale is about 0.71 and the view is shifted
    // by about 19.
    const float t = static_cast<float>(m_nFrames < 12 ? m_nFrames : 12) / 12.0f;
    const float s = std::sin(t * std::numbers::pi_v<float> * 0.5f);
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = s, pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = 64.0f * (1.0f - s), pTrans->m_fOffsetY = 0.0f;
  } else if (m_nState == kClosing) {
    constexpr float kTarget[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(pTrans, kTarget, m_nFrames, 8, 0.0f, 1.0f);
  } else {
    pTrans->m_dwEnable = 0;
  }

  for (uint32_t k = 0; k < kFactionTabs; ++k) {
    const bool bSelected = k == m_dwFactionTab;
    const float x = 164.0f + 87.0f * static_cast<float>(k);
    SetPlaceCell(&m_aFactionTab[k], bSelected ? kSetRowFactionTabSelected : kSetRowFactionTab, 1, 0, x, 148.0f,
                 x + 96.0f, 196.0f);
    SetPlaceCell(&m_aFactionLabel[k], bSelected ? kSetRowFactionLabelSelected : kSetRowFactionLabel, kFactionTabs,
                 k, x + 23.0f, 152.0f, x + 87.0f, 192.0f);
  }
  // A faction tab out of range puts the mark under the first one. For tab 2 it runs from x 342 to
  // 430.
  const float fMark = 168.0f + 87.0f * static_cast<float>(m_dwFactionTab < kFactionTabs ? m_dwFactionTab : 0);
  SetRect(&m_TabMark, fMark, 189.0f, fMark + 88.0f, 193.0f);
  for (uint32_t k = 0; k < kCategoryTabs; ++k) {
    const uint32_t dwRow = k == m_dwCategoryTab ? kSetRowCategoryTabSelected : kSetRowCategoryTab;
    SetPlaceCell(&m_aCategoryTab[k], dwRow, kCategoryTabs, k, kSetCategoryX[k], 204.0f, kSetCategoryX[k] + 144.0f,
                 236.0f);
  }
  if (m_nState == kShown || m_nState == kScrolling) {
    BuildBobbingArrow(m_dwBlinkFrames, &m_aArrow[0], 140.0f, 168.0f, 0);
    BuildBobbingArrow(m_dwBlinkFrames, &m_aArrow[1], 640.0f, 168.0f, 1);
  } else {
    // Draw queues both arrows in every visible state, so they are hidden here while the view opens
    // or closes.
    for (CPrimSprt& sprite : m_aArrow) Hide(&sprite.m_Prim);
  }

  const CDictionaryData* pData = GetDictionaryData();
  const float fPosition = GetPosition();
  const float fFirst = std::floor(fPosition);
  // At position 3.5 the first row is 3 and the rows move up by 22. A scroll builds kRowBlocks rows
  // in place of kVisibleRows, to cover the one coming in at the bottom.
  const float fShift = (fPosition - fFirst) * kSetRowPitch;
  const uint32_t dwRows = m_nState == kScrolling ? kRowBlocks : kVisibleRows;
  // Starting from 0 on each layout makes the top row show its number even if the entry scrolled
  // off above it has the same one.
  uint32_t dwPreviousNumber = 0;
  m_dwRowsInUse = 0;
  for (uint32_t r = 0; r < dwRows; ++r) {
    const uint32_t dwIndex = static_cast<uint32_t>(fFirst) + r;
    // Rows are filled from block 0 without gaps, so Draw can queue them as one range of
    // m_dwRowsInUse blocks.
    if (dwIndex >= m_dwCount || m_adwEntry[dwIndex] >= kDicSetEntryCount) break;
    const uint32_t dwEntry = m_adwEntry[dwIndex];
    CDicSetRow& row = m_aRow[r];
    const float y = kSetRowY + kSetRowPitch * static_cast<float>(r) - fShift;
    SetQuadRect(&row.m_aBar[0], 108.0f, y, 164.0f, y + 48.0f);
    SetQuadRect(&row.m_aBar[1], 164.0f, y, 1116.0f, y + 48.0f);
    SetQuadRect(&row.m_aBar[2], 1116.0f, y, 1172.0f, y + 48.0f);
    S_DIC_SET_LINKS block;
    // Without data or when the lookup fails the number is 0, which is shown as blank, and the
    // block is not read.
    const uint32_t dwNumber = pData != nullptr && pData->GetSetLinks(dwEntry, &block) ? block.wEntry : 0;
    // At most three digits whatever the file holds.
    char szNumber[8] = "";
    // A number is shown where it differs from the row above, so 12, 12, 13 appears as 12, blank,
    // 13. The comparison uses the full number and the display its last three digits; 1000
    // therefore shows blank.
    m_adwShownNumber[r] = dwNumber != dwPreviousNumber ? dwNumber % 1000 : 0;
    if (m_adwShownNumber[r] != 0) std::snprintf(szNumber, sizeof(szNumber), "%u", m_adwShownNumber[r]);
    dwPreviousNumber = dwNumber;
    SetLayText(row.m_aNumber, CDicSetRow::kNumberGlyphs, szNumber, 160.0f, y + 6.0f, 14.0f, 28.0f);
    SetLayText(row.m_aText, CDicSetRow::kTextGlyphs, pData != nullptr ? pData->GetSetText(dwEntry) : "", 224.0f,
               y + 6.0f, 18.0f, 28.0f);
    ++m_dwRowsInUse;
  }
  // The same condition guards the gauge in Draw, so the two must change together. The fractional
  // position lets the bar glide along with the rows.
  if (m_dwCount > kVisibleRows) {
    BuildScrollBarSprites(GetUiCommonResources(), m_aGauge, 1168.0f, 244.0f, kVisibleRows, 352.0f, fPosition,
                          m_dwCount);
  }
}

void CDicSetList::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_nState == kHidden) return;
  QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueDicRun(pQueue, &m_Backdrop, 1);
  QueueDicRun(pQueue, m_aFrame, 9);
  QueueDicRun(pQueue, m_aFactionTab, kFactionTabs);
  QueueDicRun(pQueue, &m_TabMark, 1);
  QueueDicRun(pQueue, m_aFactionLabel, kFactionTabs);
  QueueDicRun(pQueue, m_aCategoryBar, 9);
  QueueDicRun(pQueue, m_aCategoryTab, kCategoryTabs);
  QueueDicRun(pQueue, m_aArrow, 2);
  const bool bScrolling = m_nState == kScrolling;
  if (bScrolling) QueueDicRun(pQueue, &m_ClipOn, 1);
  // Whole row blocks go to the queue as one range starting at the first bar. This needs the bars
  // at the start of CDicSetRow and nothing but primitives in it; another kind of member would be
  // read as a primitive.
  pQueue->AddRange(PrimHeader(&m_aRow[0].m_aBar[0]), sizeof(CDicSetRow) * m_dwRowsInUse);
  if (bScrolling) QueueDicRun(pQueue, &m_ClipOff, 1);
  if (m_dwCount > kVisibleRows) QueueDicRun(pQueue, m_aGauge, 6);
  QueueDicRun(pQueue, &m_aTrans[1], 1);
}

// --- page ----------------------------------------------------------------------------

void CDicSetPage::Init(CDicDetailPopup* pPopup, CDicList* pLinkList) {
  m_pPopup = pPopup;
  m_pLinkList = pLinkList;
  m_dwState = kInactive;
  m_dwTop = m_dwCategory = m_dwFaction = 0;
  m_View.Init();
  Filter();
}

void CDicSetPage::Filter() {
  const CDictionaryData* pData = GetDictionaryData();
  m_dwCount = 0;
  // Without data the loop does not run and the page is empty. Entries whose lookup fails are left
  // out, so the stored indices can be looked up again later.
  for (uint32_t e = 0; e < kDicSetEntryCount && pData != nullptr; ++e) {
    S_DIC_SET_LINKS block;
    if (!pData->GetSetLinks(e, &block)) continue;
    // Filter value 0 accepts everything. Categories 1 to 3 test bits 0 to 2 and factions 1 to 4
    // test bits 3 to 6, so category 2 with faction 1 needs bits 1 and 3 both set.
    const bool bCategory = m_dwCategory == 0 || (block.wFilter >> (m_dwCategory - 1) & 1u) != 0;
    const bool bFaction = m_dwFaction == 0 || (block.wFilter >> (m_dwFaction + 2) & 1u) != 0;
    if (bCategory && bFaction) m_adwEntry[m_dwCount++] = e;
  }
}

void CDicSetPage::CollectLinks() {
  m_pLinkList->ClearLinks();
  const CDictionaryData* pData = GetDictionaryData();
  if (pData == nullptr) return;
  uint32_t n = 0;
  // The page's top row is already the scroll's target, so the links belong to the rows that will
  // be in view when it ends.
  for (uint32_t r = m_dwTop; r < m_dwTop + CDicSetList::kVisibleRows && r < m_dwCount; ++r) {
    S_DIC_SET_LINKS block;
    pData->GetSetLinks(m_adwEntry[r], &block);
    for (const S_DIC_LINK& link : block.aLink) {
      // Empty link slots are skipped and do not end the loop, so a used slot may follow an empty
      // one.
      if (link.wKind >= kDicLinkEmpty) continue;
      bool bSeen = false;
      // A link shared by several rows is kept once, at its first place; kind and index together
      // identify it. Once kMaxLinks are stored, further ones are dropped.
      for (uint32_t k = 0; k < n && !bSeen; ++k) {
        bSeen = m_pLinkList->m_aLink[k].wKind == link.wKind && m_pLinkList->m_aLink[k].wIndex == link.wIndex;
      }
      if (bSeen || n >= kMaxLinks) continue;
      m_pLinkList->m_aLink[n++] = link;
    }
  }
  m_pLinkList->m_dwLinkCount = n;
}

uint32_t CDicSetPage::Guide() const {
  return m_pLinkList->m_dwLinkCount != 0 ? kSetGuideLinks : kSetGuideNoLinks;
}

void CDicSetPage::ShowGuide(bool bAtOnce) { ShowDicGuide(Guide(), bAtOnce); }

void CDicSetPage::Open() {
  m_dwState = kOpening;
  m_dwTop = m_dwCategory = m_dwFaction = 0;
  // The view copies the result, so the filter has to run before it opens; the links come before
  // the guide that counts them.
  Filter();
  m_View.Open(m_adwEntry, m_dwCount);
  PlayMenuSound(0);
  CollectLinks();
  ShowGuide(false);
}

void CDicSetPage::FiltersChanged() {
  PlayMenuCursorSound();
  Filter();
  m_View.m_dwFactionTab = m_dwFaction;
  m_View.m_dwCategoryTab = m_dwCategory;
  // The old top row may lie past the end of the new result. SetEntries resets the view's top as
  // well, which keeps the two in step.
  m_dwTop = 0;
  m_View.SetEntries(m_adwEntry, m_dwCount);
  CollectLinks();
  ShowGuide(true);
}

void CDicSetPage::StepBrowsing() {
  // Input during opening or a scroll is dropped and not kept for later.
  if (m_View.m_nState != CDicSetList::kShown) return;
  if (IsPadUpTriggered(0)) {
    PlayMenuCancelSound();
    m_dwState = kClosing;
    m_View.m_nState = CDicSetList::kClosing;
    m_View.m_nFrames = 0;
    HideButtonGuide();
  } else if (IsDicRecordsPressed()) {
    if (m_pLinkList->m_dwLinkCount == 0) return;
    PlayMenuConfirmSound();
    m_pLinkList->OpenLinks();
    ShowDicGuide(kSetGuideRecords, false);
    m_View.m_bFrozen = true;
    m_dwState = kLinksOpening;
  } else if (IsDicRepeated(5) || IsDicRepeated(4)) {
    // Steps through 0 to 4 with wrap, 0 being every faction: back from 0 gives 4, and on from 4
    // gives 0. If both inputs arrive in one frame, going back wins.
    m_dwFaction = IsDicRepeated(5) ? (m_dwFaction == 0 ? 4 : m_dwFaction - 1) : (m_dwFaction >= 4 ? 0 : m_dwFaction + 1);
    FiltersChanged();
  } else if (IsDicRepeated(13) || IsDicRepeated(14)) {
    m_dwCategory =
        IsDicRepeated(13) ? (m_dwCategory == 0 ? 3 : m_dwCategory - 1) : (m_dwCategory >= 3 ? 0 : m_dwCategory + 1);
    FiltersChanged();
  } else if ((IsDicRepeated(11) || IsDicRepeated(12)) && m_dwCount >= CDicSetList::kVisibleRows) {
    // The highest top row that still fills the view; the condition above keeps the subtraction
    // from wrapping. With exactly one viewful it is 0, so the step lands on the same row and
    // returns without a sound.
    const uint32_t dwLast = m_dwCount - CDicSetList::kVisibleRows;
    const uint32_t dwTop =
        IsDicRepeated(11) ? (m_dwTop == 0 ? dwLast : m_dwTop - 1) : (m_dwTop >= dwLast ? 0 : m_dwTop + 1);
    if (dwTop == m_dwTop) return;
    PlayMenuCursorSound();
    m_dwTop = dwTop;
    m_View.ScrollTo(dwTop);
    CollectLinks();
    ShowGuide(true);
  }
}

bool CDicSetPage::Update() {
  if (m_dwState == kInactive) return false;
  // The view steps before the state is tested, so an opening or closing that ends on this frame is
  // acted on at once.
  m_View.Step();
  // Kept from before StepLinks, which may change the state, to notice the links finishing their
  // closing.
  const uint32_t dwBefore = m_dwState;
  if (StepLinks(Guide())) {
    // The list's blink runs again once the links have closed.
    if (dwBefore == kLinksClosing && m_dwState == kBrowsing) m_View.m_bFrozen = false;
    return false;
  }
  switch (m_dwState) {
    case kOpening:
      if (m_View.m_nState == CDicSetList::kShown) m_dwState = kBrowsing;
      break;
    case kBrowsing:
      StepBrowsing();
      break;
    case kClosing:
      // Reports the end once: the page turns inactive here and later calls return false.
      if (m_View.m_nState == CDicSetList::kHidden) {
        m_dwState = kInactive;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

void CDicSetPage::Layout() {
  if (m_dwState != kInactive) m_View.Layout();
}

// Queues what the last Layout built, including its row count, so Layout has to run first in a
// frame.
void CDicSetPage::Draw() {
  if (m_dwState != kInactive) m_View.Draw();
}
