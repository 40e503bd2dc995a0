/*
 * Fills a scrolling list widget with dictionary entries, either a section's persons, pictures or
 * terms, or the links of one record. For links, SetLinks loads the record's slots, OpenLinks
 * filters them into rows and starts the widget and the dimmer together, and StepLinkMode completes
 * the request once the widget has finished opening or closing. MoveCursor and GetSelectedLink work
 * on the filtered rows, not on the loaded slots. LayoutRow picks the text by list kind, and the
 * draw methods queue what was built earlier.
 */
#include "screens/dictionary/dic_list.h"

#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/widgets/menu_sound.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint32_t kLinkHeaderRow = 13;

// The table is indexed by link kind: page, person, picture, term. An unknown kind counts 0
// records, so no index passes a range check against it.
uint32_t SectionCount(uint32_t dwKind) {
  constexpr uint32_t kCount[4] = {kDicPageCount, kDicPersonCount, kDicPictureCount, kDicTermCount};
  return dwKind < 4 ? kCount[dwKind] : 0;
}

void EmptyAll(S_DIC_LINK* pLinks) {
  for (uint32_t k = 0; k < CDicList::kLinkSlots; ++k) pLinks[k] = {kDicLinkEmpty, 0};
}

}  // namespace

// Page links and empty slots fail the kind range, so only links that have a detail panel pass.
bool IsDicLinkOpenable(const S_DIC_LINK& link) {
  return link.wKind >= kDicLinkPerson && link.wKind <= kDicLinkTerm && link.wIndex < SectionCount(link.wKind);
}

void CDicList::Init(CDictionaryRoutine* pRoutine, CDicDimmer* pDimmer) {
  m_pRoutine = pRoutine;
  m_pDimmer = pDimmer;
  m_dwMode = kModeHidden;
  m_dwCounter = 0;
  EmptyAll(m_aLink);
  EmptyAll(m_aRowLink);
  m_dwLinkCount = m_dwRowCount = m_dwSpare = 0;
  m_dwCursor = kNoCursor;
  m_dwPhase = kKindNone;
  m_nState = kWidgetHidden;
  InitRows();
  OnSetup();
  // This has to follow OnSetup, which clears the title source.
  m_pTitleSource = this;
}

void CDicList::InitItemList(CDictionaryRoutine* pRoutine) {
  m_pRoutine = pRoutine;
  m_dwPhase = kKindNone;
  m_nState = kWidgetHidden;
  InitRows();
  OnSetup();
}

void CDicList::OnSetup() {
  m_dwFaction = 0;
  m_dwTab = 0;
  m_pTitleSource = nullptr;
}

void CDicList::ClearLinks() {
  EmptyAll(m_aLink);
  m_dwLinkCount = m_dwRowCount = 0;
}

void CDicList::SetLinks(uint32_t dwRecord, uint32_t dwKind) {
  ClearLinks();
  const CDictionaryData* pData = GetDictionaryData();
  if (pData == nullptr || dwKind > kDicLinkTerm) return;
  // A person past the section falls back to person 0, while an out-of-range record of another kind
  // leaves the list empty.
  if (dwKind == kDicLinkPerson && dwRecord >= kDicPersonCount) dwRecord = 0;
  if (dwRecord >= SectionCount(dwKind)) return;
  // The count that follows stops at the first empty slot, so it covers only the leading run of
  // links.
  pData->GetLinks(static_cast<CDictionaryData::ESection>(dwKind), dwRecord, m_aLink);
  while (m_dwLinkCount < kLinkSlots && m_aLink[m_dwLinkCount].wKind != kDicLinkEmpty) ++m_dwLinkCount;
}

void CDicList::FilterLinks(uint32_t dwKind) {
  m_dwRowCount = 0;
  for (const S_DIC_LINK& link : m_aLink) {
    if (link.wKind >= kDicLinkEmpty) continue;
    // Filter 0 lets every kind through, so it cannot be used to pick out page links alone.
    if (dwKind != 0 && link.wKind != dwKind) continue;
    m_aRowLink[m_dwRowCount++] = link;
  }
}

void CDicList::OpenLinks() {
  m_dwMode = kModeOpenRequested;
  m_dwCounter = 0;
  m_dwSpare = 0;
  FilterLinks(0);
  // A list that is still shown is dropped to hidden first, so the plate is not rebuilt under a
  // shown widget.
  if (m_nState == kWidgetShown) {
    m_nState = kWidgetHidden;
    m_nCounter = 0;
  }
  // Only the link cursor is set here; the widget gets it from StepLinkMode once the list is shown.
  m_dwCursor = 0;
  SetupPlate(kKindLinks, m_dwRowCount, kLinkVisibleRows);
  m_nState = kWidgetOpening;
  m_nCounter = 0;
  if (m_pDimmer != nullptr) {
    m_pDimmer->m_dwState = CDicDimmer::kOpening;
    m_pDimmer->m_dwCounter = 0;
  }
}

// Takes the highlight off the widget at once but keeps m_dwCursor and the rows, so GetSelectedLink
// still answers while the list closes. The mode stays at close requested until StepLinkMode sees
// the widget hidden.
void CDicList::CloseLinks() {
  m_dwMode = kModeCloseRequested;
  m_dwCounter = 0;
  m_nCursor = -1;
  m_dwCursorFrames = 0;
  m_byFreeze = 0;
  m_nState = kWidgetClosing;
  m_nCounter = 0;
  if (m_pDimmer != nullptr) {
    m_pDimmer->m_dwState = CDicDimmer::kClosing;
    m_pDimmer->m_dwCounter = 0;
  }
}

bool CDicList::MoveCursor(uint32_t dwDirection) {
  // Input is refused while the list is empty or still animating, which also keeps m_dwRowCount - 1
  // below from wrapping at zero.
  if (m_dwRowCount == 0 || m_nState != kWidgetShown) return false;
  if (m_dwCursor >= m_dwRowCount) m_dwCursor = 0;
  // Direction 0 goes to the previous row and any other value to the next, wrapping at both ends:
  // with 5 rows, 0 goes back to 4 and 4 goes on to 0.
  if (dwDirection == 0) {
    m_dwCursor = m_dwCursor == 0 ? m_dwRowCount - 1 : m_dwCursor - 1;
  } else {
    m_dwCursor = m_dwCursor + 1 >= m_dwRowCount ? 0 : m_dwCursor + 1;
  }
  PlayMenuCursorSound();
  SetCursor(static_cast<int32_t>(m_dwCursor));
  return true;
}

S_DIC_LINK CDicList::GetSelectedLink() {
  // A cursor left past the end by a shorter list returns to the first row.
  if (m_dwCursor >= m_dwRowCount) m_dwCursor = 0;
  return m_dwCursor < kLinkSlots ? m_aRowLink[m_dwCursor] : S_DIC_LINK{kDicLinkEmpty, 0};
}

const char* CDicList::GetLinkTitle(uint32_t dwRow) const {
  const CDictionaryData* pData = GetDictionaryData();
  if (pData == nullptr || dwRow >= m_dwRowCount || dwRow >= kLinkSlots) return "";
  const S_DIC_LINK& link = m_aRowLink[dwRow];
  // A page link keeps its row in the list but gets an empty title, because it is not openable.
  if (!IsDicLinkOpenable(link)) return "";
  return pData->GetEntryName(static_cast<CDictionaryData::ESection>(link.wKind), link.wIndex);
}

void CDicList::SetupPlate(uint32_t dwKind, uint32_t dwItems, uint32_t dwVisibleRows) {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  float fRowX = 130.0f, fRowY = 160.0f;
  if (dwKind == kKindLinks) {
    BuildSoftBoxQuadsAlt(pCommon, m_aFrame, 481.0f, 158.0f, 318.0f, 412.0f, 64.0f, 64.0f);
    SetSpriteAtlasEntry(DictionaryAtlasRow(kLinkHeaderRow), &m_Header, GetDictionaryTexturePack());
    ui_prim::SetRect(&m_Header, 472.0f, 164.0f, 760.0f, 212.0f);
    fRowX = 449.0f, fRowY = 210.0f;
  } else {
    BuildSoftBoxQuadsAlt(pCommon, m_aFrame, 162.0f, 152.0f, 318.0f, 456.0f, 64.0f, 64.0f);
  }
  Setup(dwKind, static_cast<int32_t>(dwItems), static_cast<int32_t>(dwVisibleRows), 256.0f, 0, fRowX, fRowY);
  // Without a title source LayoutRow gives link rows empty text, so it is set again after Setup.
  if (dwKind == kKindLinks) m_pTitleSource = this;
}

// Mode follows the widget's own animation instead of counting frames, so a request lasts exactly
// as long as the widget takes to open or close.
void CDicList::StepLinkMode() {
  if (m_dwMode == kModeOpenRequested && m_nState == kWidgetShown) {
    m_dwMode = kModeOpen;
    m_dwCounter = 0;
    SetCursor(static_cast<int32_t>(m_dwCursor));
  } else if (m_dwMode == kModeCloseRequested && m_nState == kWidgetHidden) {
    m_dwMode = kModeHidden;
    m_dwCounter = 0;
  }
}

// nSlot picks the block of glyph sprites to fill and nItem the entry to show in it, so the two are
// bounded separately; a negative item is read as entry 0.
void CDicList::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
  (void)bCursor;
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  const CDictionaryData* pData = GetDictionaryData();
  const char* pszText = "";
  const auto dwItem = static_cast<uint32_t>(nItem < 0 ? 0 : nItem);
  if (pData != nullptr) {
    switch (dwPhase) {
      case kKindPersons:
        // A person row is a position within the current faction and tab, so NthPerson has to turn
        // it into a record number first.
        pszText = pData->GetEntryName(CDictionaryData::kPersons, pData->NthPerson(m_dwFaction, m_dwTab, dwItem));
        break;
      case kKindPictures:
        pszText = pData->GetEntryName(CDictionaryData::kPictures, dwItem);
        break;
      case kKindTerms:
        pszText = pData->GetEntryName(CDictionaryData::kTerms, dwItem);
        break;
      case kKindLinks:
        pszText = m_pTitleSource != nullptr ? m_pTitleSource->GetLinkTitle(dwItem) : "";
        break;
      default:
        break;
    }
  }
  CUiFontSet* pFont = GetUiFontSet();
  if (pFont == nullptr) return;
  CUiFontSet::SetTextStyle(&pFont->m_Text, fX + 46.0f, fY + 5.0f, 20.0f, 32.0f);
  pFont->m_Text.m_fWrapWidth = 256.0f;
  BuildTextPrims(pFont, &m_aGlyph[nSlot * kRowGlyphs].m_Prim, pszText, kRowGlyphs, true);
}

void CDicList::DrawPlate(uint32_t dwPhase) {
  CPrimQueue* pQueue = GetPrimQueue();
  // Person lists queue no frame here, although SetupPlate builds one for them too.
  if (pQueue == nullptr || dwPhase == kKindPersons || dwPhase > kKindLinks) return;
  pQueue->AddRange(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
  if (dwPhase == kKindLinks) pQueue->AddRange(PrimHeader(&m_Header), sizeof(m_Header));
}

void CDicList::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  (void)dwPhase;
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || nSlot < 0 || nSlot >= kRowBlocks) return;
  // Queues the slot's whole block as one range, which relies on the glyphs of a row lying next to
  // each other: slot 2 starts at 2 * kRowGlyphs.
  pQueue->AddRange(PrimHeader(&m_aGlyph[nSlot * kRowGlyphs]), kRowGlyphs * sizeof(CPrimSprt));
}
