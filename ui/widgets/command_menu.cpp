/*
 * Runs a vertical menu in which the header and the item rows animate in turn under one overall
 * state. Setup resets both to hidden; an owner then sets m_nState to opening or closing, and
 * Update moves the stages on each frame, turns the header bar and slides the rows. The header
 * opens before the rows and closes after them. The header and row counters end their own stages,
 * and UpdateStages acts on that in the next frame. Draw only queues what the last layout placed.
 */
#include "ui/widgets/command_menu.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/widgets/widget_cycle.h"

using namespace ui_prim;

namespace {

constexpr float kCommandHalfPi = std::numbers::pi_v<float> / 2.0f;

constexpr uint32_t kHeaderEntry = 83;
constexpr uint32_t kHeaderBarEntry = 82;
constexpr float kLabelCellHeight = 44.0f;
constexpr float kRowX = 64.0f;
constexpr float kRowY = 170.0f;
constexpr float kRowPitch = 52.0f;
// With m_byLastAtBottom the last item takes this slot however short the list is; 8 * 52 + 170 puts
// its top at y 586.
constexpr int32_t kBottomRow = 8;
constexpr float kLeadIn = 64.0f;   // from the row's x to its label
constexpr float kRowTail = 72.0f;  // the fading end of the row after its label
constexpr float kHighlightHeight = 32.0f;
constexpr int32_t kHighlightFrames = 12;
constexpr int32_t kRowOpenFrames = 12;
constexpr int32_t kRowCloseFrames = 8;
constexpr uint32_t kGrey = Rgba(128, 128, 128, 255);

// Rotates the header bar's final rectangle about (623, 403).
void TurnHeaderBar(CPrimQuad* pBar, float fAngle) {
  // Corners run top left, top right, bottom left, bottom right. At minus a quarter turn (64, 105)
  // lands on (325, 962) and (168, 697) on (917, 858), so the bar starts out lying flat and swings
  // upright.
  const float afFinal[4][2] = {{64, 105}, {168, 105}, {64, 697}, {168, 697}};
  const float fCos = std::cos(fAngle);
  const float fSin = std::sin(fAngle);
  for (int i = 0; i < 4; ++i) {
    const float fX = afFinal[i][0] - 623.0f;
    const float fY = afFinal[i][1] - 403.0f;
    pBar->m_afPos[2 * i] = 623.0f + fX * fCos - fY * fSin;
    pBar->m_afPos[2 * i + 1] = 403.0f + fX * fSin + fY * fCos;
  }
}

}  // namespace

void CCommand::Setup(const zeb2::CDX9TexContext* pPack, const S_UI_ATLAS_ENTRY* pCursorEntry,
                     const S_UI_ATLAS_ENTRY* pOtherEntry, uint32_t dwRows, float fWidth) {
  m_pPack = pPack;
  m_pCursorEntry = pCursorEntry;
  m_pOtherEntry = pOtherEntry;
  m_dwColumns = 1;
  // A row count of 0 reads each entry as one cell rather than dividing by it.
  m_dwRows = dwRows != 0 ? dwRows : 1;
  const float fEntryWidth = pCursorEntry != nullptr ? pCursorEntry->wWidth : 0.0f;
  const float fCellHeight = pCursorEntry != nullptr ? static_cast<float>(pCursorEntry->wHeight) / m_dwRows : 0.0f;
  const float fW = fWidth > 0.0f ? fWidth : fEntryWidth;
  // A 256 by 512 entry with 8 rows has cells 64 high, which gives labels 44 * 256 / 64 = 176 wide.
  // Without a cursor entry the width is 0 and fWidth has no effect.
  m_fLabelWidth = fCellHeight > 0.0f ? kLabelCellHeight * fW / fCellHeight : 0.0f;
  m_nState = kWidgetHidden;
  m_byCloseHeader = 1;
  InitHeader();
  InitItems();
  // The hook must come last: InitItems has just set the item count to 0 and would clear a count
  // filled in earlier.
  OnSetup();
}

void CCommand::InitHeader() {
  m_nHeaderState = kWidgetHidden;
  m_nHeaderCounter = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  CPrimSprt* pMask = &m_Head.m_Mask;
  SetRect(pMask, 0, 105, 1280, 697);
  pMask->m_fDepth = 0.9999f;
  pMask->m_Prim.SetCombineMode(3);
  pMask->m_Prim.SetBlendIndex(6);
  pMask->m_Prim.SetDepthFunc(0);
  CPrimSprt* pHeader = &m_Head.m_Header;
  SetSpriteAtlasEntry(g_UiAtlas[kHeaderEntry], pHeader, GetUiSheet(pHolder));
  SetRect(pHeader, 0, 64, 168, 697);
  pHeader->m_Prim.SetBlendIndex(1);
  pHeader->m_dwColor = Rgba(0, 0, 0, 255);
  CPrimScissor* pScissor = &m_Head.m_ItemsScissor;
  // The area ends at 65 + 1215 = 1280 and 105 + 592 = 697, the right and bottom edges of the mask.
  pScissor->m_nX = 65;
  pScissor->m_nY = 105;
  pScissor->m_nWidth = 1215;
  pScissor->m_nHeight = 592;
  pScissor->m_dwEnable = 1;
  m_Head.m_EndScissor.m_dwEnable = 0;
  SetQuadAtlasEntry(g_UiAtlas[kHeaderBarEntry], &m_Head.m_Bar, GetUiSheet(pHolder));
}

// The item records keep their old contents and only the count of 0 puts them out of use, so a
// derived menu has to fill both again.
void CCommand::ClearItems() {
  m_nItemCount = 0;
  m_nItemsCounter = 0;
  m_byLastAtBottom = m_byTwoPlayers = m_byFreezeShown = 0;
  m_dwShownFrames = 0;
  m_nItemsState = kWidgetHidden;
  m_anCursor[0] = m_anCursor[1] = kNoCursor;
}

void CCommand::InitItems() {
  ClearItems();
  const zeb2::S_DX9_GD_TEX_CTX* pTexture = PageTexture(GetUiCommonResources(), kPage28);
  // LayoutItems only moves and shows the base quads, so the picture, UVs, depth and colours set
  // here have to serve all later frames, on all nine blocks.
  for (S_COMMAND_ITEM_BLOCK& block : m_aBlock) {
    for (CPrimQuad& base : block.m_aBase) {
      SetPrimPicture(&base, pTexture);
      SetQuadUV(&base, 0.986328125f, 0.0f, 0.990234375f, 0.025390625f);
      base.m_fDepth = 0.1f;
    }
    SetQuadColours(&block.m_aBase[1], kWhite, kClearWhite);
  }
}

// Derived menus write m_nItemCount directly; without this clamp a count of 12 would run past the
// nine records and blocks.
int32_t CCommand::GetItemCount() const { return std::clamp(m_nItemCount, 0, kMaxItems); }

bool CCommand::IsItemEnabled(int32_t nId) const {
  const int32_t nCount = GetItemCount();
  for (int32_t i = 0; i < nCount; ++i) {
    if (m_aItem[i].m_nId == nId) return m_aItem[i].m_byEnabled != 0;
  }
  return false;
}

void CCommand::SetCursor(int32_t nPlayer, int32_t nRow) {
  if (nPlayer < 0 || nPlayer > 1) return;
  m_anCursor[nPlayer] = nRow;
  // Index nPlayer ^ 1 is the other player. Setting the row a player is already on restarts its
  // highlight too, so call this on a change only. A row outside the list is stored as given and
  // matches no item.
  if (nRow >= 0 && nRow < GetItemCount() && m_anCursor[nPlayer ^ 1] != nRow) m_aItem[nRow].m_dwSinceCursorCame = 0;
}

bool CCommand::IsCursorRow(int32_t nRow) const { return m_anCursor[0] == nRow || m_anCursor[1] == nRow; }

void CCommand::Update() {
  if (m_nState == kWidgetHidden) return;
  UpdateStages();
  if (m_nState == kWidgetHidden) return;
  UpdateHeader();
  UpdateItems();
}

// A stage starts only when the one before it has settled. A close requested during opening
// therefore waits until the header or the rows have finished opening. Opening over a header that
// is still shown, as after kClosedHeaderKept, goes straight to the rows.
void CCommand::UpdateStages() {
  if (m_nState == kWidgetOpening) {
    if (m_nHeaderState == kWidgetHidden) {
      m_nHeaderState = kWidgetOpening;
      m_nHeaderCounter = 0;
    }
    if (m_nHeaderState == kWidgetShown && m_nItemsState == kWidgetHidden) {
      m_nItemsState = kWidgetOpening;
      m_nItemsCounter = 0;
    }
    if (m_nHeaderState == kWidgetShown && m_nItemsState == kWidgetShown) m_nState = kWidgetShown;
  } else if (m_nState == kWidgetClosing) {
    if (m_nItemsState == kWidgetShown) {
      m_nItemsState = kWidgetClosing;
      m_nItemsCounter = 0;
    }
    if (m_nItemsState == kWidgetHidden && m_nHeaderState == kWidgetShown) {
      if (m_byCloseHeader != 0) {
        m_nHeaderState = kWidgetClosing;
        m_nHeaderCounter = 0;
      } else {
        m_nState = kClosedHeaderKept;
      }
    }
    if (m_nItemsState == kWidgetHidden && m_nHeaderState == kWidgetHidden) m_nState = kWidgetHidden;
  }
}

void CCommand::UpdateHeader() {
  float fAngle = 0.0f;
  if (m_nHeaderState == kWidgetOpening) {
    if (++m_nHeaderCounter >= kHeaderOpenFrames) {
      m_nHeaderState = kWidgetShown;
    } else {
      // Runs from minus a quarter turn to 0, fast at first: at frame 15 of 30 the angle is (0.707
      // - 1) * 90, about -26 degrees.
      fAngle = (std::sin(static_cast<float>(m_nHeaderCounter) / kHeaderOpenFrames * kCommandHalfPi) - 1.0f) * kCommandHalfPi;
    }
  } else if (m_nHeaderState == kWidgetClosing) {
    if (++m_nHeaderCounter >= kHeaderCloseFrames) {
      m_nHeaderState = kWidgetHidden;
      return;
    }
    // The way back starts slowly: at frame 10 of 20 the bar has turned by only 26 of its 90
    // degrees.
    fAngle = -(1.0f - std::cos(static_cast<float>(m_nHeaderCounter) / kHeaderCloseFrames * kCommandHalfPi)) * kCommandHalfPi;
  } else if (m_nHeaderState == kWidgetHidden) {
    return;
  }
  TurnHeaderBar(&m_Head.m_Bar, fAngle);
}

void CCommand::UpdateItems() {
  if (m_nItemsState == kWidgetHidden) return;
  const int32_t nCount = GetItemCount();
  if (m_nItemsState == kWidgetOpening) {
    // The last row starts 2 * (n - 1) frames late and slides for 12, so it arrives at 2 * n + 10,
    // frame 20 for five items. Closing slides take 8 frames, hence the 2 * n + 6 below.
    if (++m_nItemsCounter >= nCount * 2 + 10) m_nItemsState = kWidgetShown;
  } else if (m_nItemsState == kWidgetClosing) {
    if (++m_nItemsCounter >= nCount * 2 + 6) {
      m_nItemsState = kWidgetHidden;
      // The next opening starts without cursors; the derived menu has to set them again.
      m_anCursor[0] = m_anCursor[1] = kNoCursor;
      return;
    }
  } else if (m_nItemsState == kWidgetShown && m_byFreezeShown == 0) {
    ++m_dwShownFrames;
  }
  const bool bShown = m_nItemsState == kWidgetShown;
  for (int32_t r = 0; r < nCount; ++r) {
    S_COMMAND_ITEM& item = m_aItem[r];
    // While the rows slide no row counts as under a cursor, so the cursor row's marker fades
    // during closing.
    if (bShown && IsCursorRow(r)) {
      item.m_dwSinceCursorLeft = 0;
      item.m_dwSinceCursorCame = std::min<uint32_t>(item.m_dwSinceCursorCame + 1, kHighlightFrames);
    } else if (item.m_dwSinceCursorLeft != UINT32_MAX) {
      ++item.m_dwSinceCursorLeft;
    }
  }
  // The hook runs before the layout, so its changes to items and cursors show in the same frame.
  OnUpdate();
  LayoutItems();
}

void CCommand::LayoutItems() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const int32_t nCount = GetItemCount();
  const bool bShown = m_nItemsState == kWidgetShown;
  // Puts the row's right end at x 64: with labels 176 wide this is 64 - 312 = -248. The items
  // scissor starts at x 65, so a row waiting here is cut off whole.
  const float fHiddenX = kRowX - (m_fLabelWidth + kLeadIn + kRowTail);
  for (int32_t r = 0; r < nCount; ++r) {
    const S_COMMAND_ITEM& item = m_aItem[r];
    S_COMMAND_ITEM_BLOCK& block = m_aBlock[r];
    const int32_t nRow = m_byLastAtBottom != 0 && r == nCount - 1 ? kBottomRow : r;
    const float fY = static_cast<float>(nRow) * kRowPitch + kRowY;
    float fX = kRowX;
    if (m_nItemsState == kWidgetOpening) {
      // Row r lags by 2 * r frames. At counter 10 row 2 has t = 6 and has covered sin(45 degrees),
      // about 71 percent of its way. The clamp holds rows that have not started or have arrived.
      const int32_t t = std::clamp(m_nItemsCounter - 2 * r, 0, kRowOpenFrames);
      fX = fHiddenX + (kRowX - fHiddenX) * std::sin(static_cast<float>(t) / kRowOpenFrames * kCommandHalfPi);
    } else if (m_nItemsState == kWidgetClosing) {
      const int32_t t = std::clamp(m_nItemsCounter - 2 * r, 0, kRowCloseFrames);
      fX = kRowX + (fHiddenX - kRowX) * (1.0f - std::cos(static_cast<float>(t) / kRowCloseFrames * kCommandHalfPi));
    }

    const float fLabelEnd = fX + m_fLabelWidth + kLeadIn;
    SetQuadRect(&block.m_aBase[0], fX, fY, fLabelEnd, fY + kRowPitch);
    SetQuadRect(&block.m_aBase[1], fLabelEnd, fY, fLabelEnd + kRowTail, fY + kRowPitch);
    Show(&block.m_aBase[0].m_Prim);
    Show(&block.m_aBase[1].m_Prim);

    const bool bCursor = IsCursorRow(r);
    CPrimSprt* pLabel = &block.m_Label;
    const S_UI_ATLAS_ENTRY* pEntry = bCursor ? m_pCursorEntry : m_pOtherEntry;
    if (pEntry != nullptr && item.m_nId >= 0 && static_cast<uint32_t>(item.m_nId) < m_dwRows) {
      SetSpriteAtlasCell(*pEntry, pLabel, m_pPack, m_dwColumns, m_dwRows, static_cast<uint32_t>(item.m_nId));
      SetRect(pLabel, fX + kLeadIn, fY + 3.0f, fX + kLeadIn + m_fLabelWidth, fY + 3.0f + kLabelCellHeight);
      pLabel->m_fDepth = 0.1f;
      pLabel->m_dwColor = item.m_byEnabled != 0 ? kWhite : kGrey;
      Show(&pLabel->m_Prim);
    } else {
      // An id without a label cell shows no label rather than a cell below the entry.
      Hide(&pLabel->m_Prim);
    }

    if (bCursor && bShown) {
      const uint32_t t = std::min<uint32_t>(item.m_dwSinceCursorCame, kHighlightFrames);
      const float fK = static_cast<float>(t) / kHighlightFrames;
      // The width grows evenly but the fading end follows a sine: at t = 6 they are at half the
      // width and about 51 of 72 units.
      const float fFade = t >= kHighlightFrames ? kRowTail : kRowTail * std::sin(fK * kCommandHalfPi);
      // Centred in the 52-unit row.
      BuildPulseBar(pHolder, block.m_aHighlight, fX, fY + (kRowPitch - kHighlightHeight) * 0.5f,
                    (item.m_fHighlightWidth + kLeadIn) * fK, kHighlightHeight, 0.0f, fFade, 0.1f, m_dwShownFrames);
    } else {
      for (CPrimQuad& quad : block.m_aHighlight) Hide(&quad.m_Prim);
    }

    for (int32_t p = 0; p < 2; ++p) {
      CPrimSprt* pBadge = &block.m_aBadge[p];
      if (m_byTwoPlayers != 0 && bShown && m_anCursor[p] == r) {
        // After the row's label, player 0's badge first.
        SetStateBadgeSpriteA(pHolder, pBadge, p, fLabelEnd + 8.0f + 64.0f * static_cast<float>(p), fY + 10.0f, 255);
      } else {
        Hide(&pBadge->m_Prim);
      }
    }

    // The marker in the row's lead-in: full under a cursor, fading over 8 frames after.
    SetFadeMarkSprite(pHolder, &m_aMarker[r], item.m_dwSinceCursorLeft, fX + kLeadIn * 0.5f, fY + kRowPitch * 0.5f);

    // Called for rows with a hidden label too, and with the sliding position, so the content
    // travels with its row.
    LayoutItem(item.m_nId, fX + kLeadIn, fY + 3.0f);
  }
}

void CCommand::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  // The header can be hidden while the menu is not: before the first Update of an opening and on
  // the last frame of a closing.
  if (pQueue == nullptr || m_nState == kWidgetHidden || m_nHeaderState == kWidgetHidden) return;
  const int32_t nCount = GetItemCount();
  const bool bItems = m_nItemsState != kWidgetHidden && nCount > 0;
  // Each range is a run of prims lying back to back, so member order is queue order. This one
  // stops just before the end scissor, which leaves the rows and their content inside the items
  // scissor.
  pQueue->AddRange(&m_Head.m_Mask.m_Prim, offsetof(S_COMMAND_HEADER_PRIMS, m_EndScissor));
  if (bItems) {
    pQueue->AddRange(&m_aBlock[0].m_aBase[0].m_Prim, sizeof(S_COMMAND_ITEM_BLOCK) * static_cast<size_t>(nCount));
    for (int32_t i = 0; i < nCount; ++i) DrawItem(m_aItem[i].m_nId);
  }
  pQueue->AddRange(&m_Head.m_EndScissor.m_Prim,
                   sizeof(S_COMMAND_HEADER_PRIMS) - offsetof(S_COMMAND_HEADER_PRIMS, m_EndScissor));
  // The markers follow the header bar, whose resting rectangle, x 64 to 168, contains their
  // resting centre at x 96.
  if (bItems) pQueue->AddRange(&m_aMarker[0].m_Prim, sizeof(CPrimSprt) * static_cast<size_t>(nCount));
}
