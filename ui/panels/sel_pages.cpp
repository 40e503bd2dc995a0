/*
 * Runs two pages, one for horses and one for weapons, that offer a new record as list item 0
 * beside the stock in the items from 1 on. Setup loads the stock and leaves the page idle, and
 * Offer starts the appearing state. Each Update steps that state, then updates the plate and lays
 * out the info panel and the notice; Draw queues the result. Releasing an item above 0 puts the
 * offered record in its place, while releasing item 0 drops the offer. Templates hold the logic
 * both pages share, and S_SEL_LOOK the geometry that differs.
 */
#include "ui/panels/sel_pages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battle/tables/battle_texts.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_names.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// These lengths end the timed states and also divide the fades and zooms, so a change keeps both
// in step.
constexpr int32_t kAppearFrames = 12;
constexpr int32_t kReleaseFrames = 8;
constexpr int32_t kPlaceFrames = 12;
constexpr float kListX = 172.0f;
constexpr float kListY = 176.0f;
constexpr float kListRowPitch = 40.0f;
constexpr uint32_t kHorseNoticeRow = 33;
constexpr uint32_t kWeaponNoticeRow = 32;

// The page geometry that differs between the horse and the weapon page.
struct S_SEL_LOOK {
  float fRowWidth;
  float fPlateWidth;
  int32_t nHeading;
  float fPanelX, fPanelY;
  float fGlintY;
  float fNoticeY;
  float fNoticeGlyphW;
  uint32_t dwNoticeRow;
};
constexpr S_SEL_LOOK kHorseLook{352.0f, 462.0f, 0, 688.0f, 226.0f, 218.0f, 130.0f, 16.0f, kHorseNoticeRow};
constexpr S_SEL_LOOK kWeaponLook{344.0f, 454.0f, 1, 672.0f, 272.0f, 280.0f, 160.0f, 14.0f, kWeaponNoticeRow};

bool IsListItem(int32_t nItem) { return nItem >= 0 && nItem < kSelListItems; }
// The list item of stock index n (index + 1); an index outside the stock (8 is "none")
// selects no item.
int32_t StockItem(int32_t nIndex) { return nIndex >= 0 && nIndex < kSelListItems - 1 ? nIndex + 1 : -1; }

void Queue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);  // dropped when the queue is full
}

void SetIdentity(CPrimVSTrans2D* pTrans) {
  pTrans->m_dwEnable = 0;
  pTrans->m_fScaleX = pTrans->m_fScaleY = 1.0f;
  pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
}

void LayoutPlateBlock(S_SEL_PLATE_BLOCK* pBlock, const S_SEL_LOOK& look) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildSoftBoxQuadsAlt(pHolder, pBlock->m_aBox, kListX, 136.0f, look.fPlateWidth, 476.0f, 64.0f, 64.0f);
  SetHeadingSprite1x3(pHolder, &pBlock->m_aHeading[0], look.nHeading, kListX, 136.0f);
  SetHeadingSprite1x3(pHolder, &pBlock->m_aHeading[1], 2, kListX, 220.0f);
}

// One frame of the page's state; bPlace is called with k when the release ends.
template <class TRecord>
void StepPageState(S_SEL_PAGE_STATE* pSel, TRecord (&aList)[kSelListItems], CListPlate* pPlate) {
  S_SEL_PAGE_STATE& s = *pSel;
  if (s.m_nState == kSelStateIdle) return;
  ++s.m_dwFrameCounter;
  switch (s.m_nState) {
    case kSelStateAppearing:
      // The counter is left at 12 when choosing begins. Whatever starts a release must zero it, or
      // the first step would already be past kReleaseFrames and end the release at once.
      if (++s.m_nStateCounter >= kAppearFrames) s.m_nState = kSelStateChoosing;
      break;
    case kSelStateReleasing:
      if (!IsListItem(s.m_nRelease)) {
        // A release of no list item is dropped: the player is still choosing.
        s.m_nState = kSelStateChoosing;
        s.m_nStateCounter = 0;
        break;
      }
      if (++s.m_nStateCounter >= kReleaseFrames) {
        // With release 3 the offered record overwrites item 3; with release 0 nothing is copied
        // and the stock stays whole. The copy must come before item 0 is emptied.
        if (s.m_nRelease > 0) aList[s.m_nRelease] = aList[0];
        aList[0] = TRecord{};
        // Item 0 is now empty, so the cursor leaves the list and the view returns to the top, with
        // a running scroll cut short.
        pPlate->SetCursor(-1);
        pPlate->m_nTop = pPlate->m_nPrevTop = 0;
        if (pPlate->m_nState == CListPlate::kScrolling) pPlate->m_nState = kWidgetShown;
        // Only a replaced item has a row to fade in; a dropped offer goes straight to idle.
        s.m_nState = s.m_nRelease != 0 ? kSelStatePlacing : kSelStateIdle;
        s.m_nStateCounter = 0;
      }
      break;
    case kSelStatePlacing:
      if (++s.m_nStateCounter >= kPlaceFrames) s.m_nState = kSelStateIdle;
      break;
    default:
      break;
  }
}

void LayoutPanelTrans(CPrimVSTrans2D* pTrans, const S_SEL_PAGE_STATE& s) {
  if (s.m_nState == kSelStateAppearing) {
    // Opens sideways from nothing, its height settling from 115 %.
    const float fS = std::sin(static_cast<float>(s.m_nStateCounter) / static_cast<float>(kAppearFrames) *
                              std::numbers::pi_v<float> / 2.0f);
    // At counter 6 the width scale is sin 45° = 0.71 and the height scale 1 + 0.15 x 0.29 = 1.04.
    // Both approach 1 towards counter 12, where the identity takes over without a jump.
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = fS;
    pTrans->m_fScaleY = 1.0f + 0.15f * (1.0f - fS);
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  } else if (s.m_nState == kSelStateReleasing) {
    const float afOffset[2] = {0.0f, 0.0f};
    SetTransZoomToTarget(pTrans, afOffset, s.m_nStateCounter, kReleaseFrames, 0.0f, 1.0f);
  } else {
    SetIdentity(pTrans);
  }
}

void LayoutGlint(CPrimSprt* pGlint, const S_SEL_PAGE_STATE& s, float fY) {
  // The glint belongs to the offered item alone. It is hidden otherwise, because the panel range
  // is queued whole.
  if (s.m_nShown == 0) {
    SetGlintSpriteA(GetUiCommonResources(), pGlint, s.m_dwFrameCounter, 1032.0f, fY);
  } else {
    ui_prim::Hide(&pGlint->m_Prim);
  }
}

// Layout and drawing both test this, so the panel and notice are not queued in a state that skips
// their layout. After an Offer, Update must still run before Draw.
bool ShowsInfo(const S_SEL_PAGE_STATE& s) {
  return s.m_nState == kSelStateAppearing || s.m_nState == kSelStateReleasing || s.m_nState == kSelStateChoosing;
}

void LayoutNoticeRange(S_SEL_NOTICE_RANGE* pRange, const S_SEL_PAGE_STATE& s, const S_SEL_LOOK& look) {
  if (s.m_byNotice == 0 || !ShowsInfo(s)) return;
  const float afOffset[2] = {32.0f, 0.0f};
  if (s.m_nState == kSelStateAppearing) {
    SetTransZoomFromTarget(&pRange->m_Trans, afOffset, s.m_nStateCounter, kAppearFrames, 0.0f, 1.0f);
  } else if (s.m_nState == kSelStateReleasing) {
    SetTransZoomToTarget(&pRange->m_Trans, afOffset, s.m_nStateCounter, kReleaseFrames, 0.0f, 1.0f);
  } else {
    SetIdentity(&pRange->m_Trans);
  }
  BuildSoftBoxQuads(GetUiCommonResources(), pRange->m_aBox, 764.0f, look.fNoticeY, 516.0f, 64.0f, 64.0f, 64.0f);
  // With a wrap width of 420 and no fitting, a long message breaks into further lines instead of
  // being narrowed.
  LayPanelText(pRange->m_aText, 96, GetSystemMessageText(look.dwNoticeRow), 764.0f, look.fNoticeY + 4.0f,
               look.fNoticeGlyphW, 28.0f, 420.0f, 0.0f, kPanelAlignLeft);
}

template <class TPage>
void DrawPage(TPage* pPage) {
  pPage->m_Plate.Draw();
  if (!ShowsInfo(pPage->m_Sel)) return;
  // The transform leads the range, ahead of the primitives it moves, so it must stay the first
  // member.
  Queue(PrimHeader(&pPage->m_PanelRange.m_Trans), sizeof(pPage->m_PanelRange));
  if (pPage->m_Sel.m_byNotice != 0) Queue(PrimHeader(&pPage->m_NoticeRange.m_Trans), sizeof(pPage->m_NoticeRange));
}

template <class TPage, class TRecord>
void OfferItem(TPage* pPage, const TRecord& record, bool bNotice) {
  // Restarts the page from any state, replacing an offer still pending. It must come after Setup,
  // which empties item 0 and goes idle. m_nRelease keeps its old value, which the code here reads
  // only while releasing or placing.
  S_SEL_PAGE_STATE& s = pPage->m_Sel;
  s.m_nShown = 0;
  s.m_dwFrameCounter = 0;
  pPage->m_Plate.SetCursor(0);
  pPage->m_aList[0] = record;
  s.m_nState = kSelStateAppearing;
  s.m_nStateCounter = 0;
  s.m_byNotice = bNotice ? 1 : 0;
}

template <class TPage>
void MoveCursor(TPage* pPage, int32_t nItem) {
  // An item outside the list, such as -1, still reaches the plate, but the panel keeps the last
  // valid item.
  if (IsListItem(nItem)) {
    pPage->m_Sel.m_nShown = nItem;
    pPage->m_Sel.m_dwFrameCounter = 0;
  }
  pPage->m_Plate.SetCursor(nItem);
}

template <class TPlate>
void SetupList(TPlate* pPlate, float fRowWidth) {
  pPlate->Setup(0, kSelListItems, kSelListItems, fRowWidth, 0, kListX, kListY);
  pPlate->m_fRowPitch = kListRowPitch;
}

}  // namespace

// Rows with no part in the current state stay at 255. While appearing, counter 6 gives the shown
// row 6 x 255 / 12 = 127; while releasing, counter 2 gives the shown and released rows 255 - 2 x
// 255 / 8 = 192.
uint8_t S_SEL_PAGE_STATE::GetRowAlpha(int32_t nItem) const {
  const int32_t c = m_nStateCounter;
  int32_t nAlpha = 255;
  if (m_nState == kSelStateAppearing && nItem == m_nShown) {
    nAlpha = c * 255 / kAppearFrames;
  } else if (m_nState == kSelStateReleasing && (nItem == m_nShown || nItem == m_nRelease)) {
    nAlpha = 255 - c * 255 / kReleaseFrames;
  } else if (m_nState == kSelStatePlacing && nItem == m_nRelease) {
    nAlpha = c * 255 / kPlaceFrames;
  }
  // Clamped before the cast, since a negative alpha would wrap round to a visible one.
  return static_cast<uint8_t>(std::clamp(nAlpha, 0, 255));
}

// --- the horse page ---

void CSelHrsListPlate::LayoutPlate(uint32_t dwPhase) {
  if (dwPhase == 0) LayoutPlateBlock(&m_PlateBlock, kHorseLook);
}

void CSelHrsListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
  (void)bCursor;
  if (dwPhase != 0 || !IsListItem(nSlot) || m_pPage == nullptr) return;
  CHorseRowSprites& row = m_aRowBlock[nSlot];
  // The slot is a row block on the plate, the item the record shown in it. A slot left without an
  // item must be hidden, as DrawRow queues it all the same.
  if (!IsListItem(nItem)) {
    row.HideAll();
    return;
  }
  // A horse selected by both players gets player 0's badge. A selection of -1 matches nothing, as
  // nItem is at least 0 here.
  const int32_t nPlayer = m_pPage->m_anSelected[0] == nItem ? 0 : m_pPage->m_anSelected[1] == nItem ? 1 : -1;
  row.Layout(m_pPage->m_aList[nItem], nPlayer, fX, fY, 192.0f, m_pPage->m_Sel.GetRowAlpha(nItem));
}

void CSelHrsListPlate::DrawPlate(uint32_t dwPhase) {
  if (dwPhase == 0) Queue(PrimHeader(&m_PlateBlock.m_aBox[0]), sizeof(m_PlateBlock));
}

void CSelHrsListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (dwPhase == 0 && IsListItem(nSlot)) m_aRowBlock[nSlot].Draw();
}

CSelHrsPage::CSelHrsPage() {
  // The plate points back at its page, so a page copied or moved elsewhere would leave its plate
  // reading the old one.
  m_Plate.m_pPage = this;
  m_Plate.InitRows();
  for (CHorseRowSprites& row : m_Plate.m_aRowBlock) row.HideAll();
}

void CSelHrsPage::Setup(const S_HORSE_RECORD (&horses)[kHorseRecordCount], int32_t nPlayer1Horse,
                        int32_t nPlayer2Horse) {
  // Item 0 stays empty until Offer. Stock record i goes to item i + 1, so m_aList needs one entry
  // more than there are records.
  m_aList[0] = S_HORSE_RECORD{};
  for (uint32_t i = 0; i < kHorseRecordCount; ++i) m_aList[i + 1] = horses[i];
  m_anSelected[0] = StockItem(nPlayer1Horse);
  m_anSelected[1] = StockItem(nPlayer2Horse);
  SetupList(&m_Plate, kHorseLook.fRowWidth);
  m_Sel.m_nState = kSelStateIdle;
}

void CSelHrsPage::Offer(const S_HORSE_RECORD& horse, bool bNotice) { OfferItem(this, horse, bNotice); }
void CSelHrsPage::SetCursor(int32_t nItem) { MoveCursor(this, nItem); }

void CSelHrsPage::Update() {
  // The state goes first, so that the layouts below use this frame's counter and list.
  StepPageState(&m_Sel, m_aList, &m_Plate);
  m_Plate.Update();
  LayoutInfo();
  LayoutNotice();
}

void CSelHrsPage::LayoutInfo() {
  if (!ShowsInfo(m_Sel)) return;
  LayoutPanelTrans(&m_PanelRange.m_Trans, m_Sel);
  const int32_t nShown = IsListItem(m_Sel.m_nShown) ? m_Sel.m_nShown : 0;
  // The panel takes 2 for no marker, where the row takes -1.
  const int32_t nPlayer = m_anSelected[0] == nShown ? 0 : m_anSelected[1] == nShown ? 1 : 2;
  BuildHorseInfoPanel(GetUiCommonResources(), &m_PanelRange.m_Panel, m_aList[nShown], kHorseLook.fPanelX,
                      kHorseLook.fPanelY, nPlayer);
  LayoutGlint(&m_PanelRange.m_Glint, m_Sel, kHorseLook.fGlintY);
}

void CSelHrsPage::LayoutNotice() { LayoutNoticeRange(&m_NoticeRange, m_Sel, kHorseLook); }
void CSelHrsPage::Draw() { DrawPage(this); }

// --- the weapon page ---

void CSelWpnListPlate::LayoutPlate(uint32_t dwPhase) {
  if (dwPhase == 0) LayoutPlateBlock(&m_PlateBlock, kWeaponLook);
}

void CSelWpnListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
  (void)bCursor;
  if (dwPhase != 0 || !IsListItem(nSlot) || m_pPage == nullptr) return;
  CWeaponRowSprites& row = m_aRowBlock[nSlot];
  if (!IsListItem(nItem)) {
    row.HideAll();
    return;
  }
  row.Layout(m_pPage->m_aList[nItem], nItem == m_pPage->m_nEquipped, fX, fY, 208.0f, m_pPage->m_Sel.GetRowAlpha(nItem));
}

void CSelWpnListPlate::DrawPlate(uint32_t dwPhase) {
  if (dwPhase == 0) Queue(PrimHeader(&m_PlateBlock.m_aBox[0]), sizeof(m_PlateBlock));
}

void CSelWpnListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (dwPhase == 0 && IsListItem(nSlot)) m_aRowBlock[nSlot].Draw();
}

CSelWpnPage::CSelWpnPage() {
  m_Plate.m_pPage = this;
  m_Plate.InitRows();
  for (CWeaponRowSprites& row : m_Plate.m_aRowBlock) row.HideAll();
}

void CSelWpnPage::Setup(const S_WEAPON_SLOT (&slots)[kCharaWeaponSlotCount], int32_t nEquipped, int32_t nOwner) {
  m_aList[0] = S_WEAPON_SLOT{};
  for (uint32_t i = 0; i < kCharaWeaponSlotCount; ++i) m_aList[i + 1] = slots[i];
  // This is a list position, not a weapon: a record placed over the equipped item takes on its
  // tag.
  m_nEquipped = StockItem(nEquipped);
  m_nOwner = nOwner;
  SetupList(&m_Plate, kWeaponLook.fRowWidth);
  m_Sel.m_nState = kSelStateIdle;
}

void CSelWpnPage::Offer(const S_WEAPON_SLOT& slot, bool bNotice) { OfferItem(this, slot, bNotice); }
void CSelWpnPage::SetCursor(int32_t nItem) { MoveCursor(this, nItem); }

void CSelWpnPage::Update() {
  StepPageState(&m_Sel, m_aList, &m_Plate);
  m_Plate.Update();
  LayoutInfo();
  LayoutNotice();
}

void CSelWpnPage::LayoutInfo() {
  if (!ShowsInfo(m_Sel)) return;
  LayoutPanelTrans(&m_PanelRange.m_Trans, m_Sel);
  const int32_t nShown = IsListItem(m_Sel.m_nShown) ? m_Sel.m_nShown : 0;
  const S_WEAPON_SLOT& slot = m_aList[nShown];
  const bool bTag = m_nEquipped == nShown;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  // Owner 0 or 1 gets the picture from that player's own pack. Any other owner uses the entries
  // and pack held by the page, which must be set before the panel is laid out; the remainder keeps
  // the entry index at 0 to 2 even for an empty slot's id.
  if (m_nOwner == 0 || m_nOwner == 1) {
    BuildWeaponInfoPanelOfPlayer(pHolder, &m_PanelRange.m_Panel, slot, m_nOwner, kWeaponLook.fPanelX,
                                 kWeaponLook.fPanelY, bTag);
  } else {
    BuildWeaponInfoPanel(pHolder, &m_PanelRange.m_Panel, slot, m_aPictureEntry[slot.m_dwWeaponId % kWeaponGradeCount],
                         kWeaponLook.fPanelX, kWeaponLook.fPanelY, bTag, m_pPicturePack);
  }
  LayoutGlint(&m_PanelRange.m_Glint, m_Sel, kWeaponLook.fGlintY);
}

void CSelWpnPage::LayoutNotice() { LayoutNoticeRange(&m_NoticeRange, m_Sel, kWeaponLook); }
void CSelWpnPage::Draw() { DrawPage(this); }
