/*
 * Shows a window of m_nVisibleRows items starting at m_nTop and animates its opening, closing,
 * scrolling and horizontal zoom. InitRows textures the row blocks, Setup describes the list, and
 * SetCursor moves the window when the chosen item lies outside it. Update advances the state and
 * the counter its animations share, then Layout assigns the items in view to row blocks, and Draw
 * queues just the blocks that were laid. LayoutRow and DrawRow add a row's own content and meet
 * through the slot number.
 */
#include "ui/widgets/list_plate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/widgets/widget_cycle.h"

using namespace ui_prim;

namespace {

constexpr float kPlateHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr float kRowHeight = 48.0f;
constexpr float kCapWidth = 24.0f;
constexpr float kEndWidth = 64.0f;
constexpr float kMiddleExtra = 46.0f;  // the middle runs to x + row width + 46

// The row pieces on page 26 (texels): left cap, middle (stretched), right cap, the
// plate on one band and the glow on the band below it.
constexpr float kPieceU[4] = {384.0f, 408.0f, 416.0f, 480.0f};
constexpr float kPlateV = 736.0f;
constexpr float kGlowV = 784.0f;

// Swings around 128 once every 60 frames: 128 at frame 0, about 224 at frame 15 and about 32 at
// frame 45.
uint32_t GlowAlpha(uint32_t dwFrames) {
  return static_cast<uint32_t>(128.0f + 96.0f * std::sin(2.0f * std::numbers::pi_v<float> *
                                                         static_cast<float>(dwFrames % 60) / 60.0f));
}

// A flashing row runs from red to white and back every 12 frames.
uint32_t FlashColour(int32_t nCounter) {
  // The second remainder keeps a negative counter within 0 to 11, so -1 gives 11. The step then
  // folds at 6: steps 3 and 9 both give k = 3 and a green and blue of 127, step 6 gives 255.
  const int32_t nStep = ((nCounter % 12) + 12) % 12;
  const int32_t k = nStep <= 6 ? nStep : 12 - nStep;
  const uint32_t dwGB = static_cast<uint32_t>(k * 255 / 6);
  return Rgba(255, dwGB, dwGB, 128);
}

// Places a left cap, a middle and a right cap.
void LayoutPieces(CPrimQuad* pQuads3, float fX, float fY, float fRowWidth) {
  // With fX 100 and a row width of 400 the pieces span 100 to 124, 124 to 546 and 546 to 610, so a
  // plate is 110 units wider than its row width.
  const float fMiddleEnd = fX + fRowWidth + kMiddleExtra;
  SetQuadRect(&pQuads3[0], fX, fY, fX + kCapWidth, fY + kRowHeight);
  SetQuadRect(&pQuads3[1], fX + kCapWidth, fY, fMiddleEnd, fY + kRowHeight);
  SetQuadRect(&pQuads3[2], fMiddleEnd, fY, fMiddleEnd + kEndWidth, fY + kRowHeight);
}

}  // namespace

void CListPlate::InitRows() {
  m_nLaidRows = 0;
  const zeb2::S_DX9_GD_TEX_CTX* pTexture = PageTexture(GetUiCommonResources(), kPage26);
  for (CListPlateRow& row : m_aRow) {
    for (int32_t p = 0; p < 3; ++p) {
      // Plate and glow share their U ranges and differ in the V band. The caps are 24 and 64
      // texels wide, just as they are laid out; only the 8-texel middle stretches.
      for (CPrimQuad* pQuad : {&row.m_aPlate[p], &row.m_aGlow[p]}) {
        const float fV = pQuad == &row.m_aPlate[p] ? kPlateV : kGlowV;
        SetPrimPicture(pQuad, pTexture);
        SetQuadUV(pQuad, kPieceU[p] / kPage26Size, fV / kPage26Size, kPieceU[p + 1] / kPage26Size,
                  (fV + kRowHeight) / kPage26Size);
        SetQuadColours(pQuad, kWhite, kWhite);
      }
    }
    SetQuadColours(&row.m_aGlow[0], kClearWhite, kWhite);
    SetQuadColours(&row.m_aGlow[2], kWhite, kClearWhite);
  }
}

// Starts a new list with no cursor and no flash, both marked by -1. m_nState is left alone, so
// opening the plate is a separate step. nTopItem is not limited to the list; Layout skips slots
// that have no item.
void CListPlate::Setup(uint32_t dwPhase, int32_t nItemCount, int32_t nVisibleRows, float fRowWidth, int32_t nTopItem,
                       float fX, float fY) {
  m_dwPhase = dwPhase;
  m_nItemCount = std::max(nItemCount, 0);
  // A scrolling plate lays one row block more than it shows and holds eleven.
  m_nVisibleRows = std::clamp(std::min(nVisibleRows, m_nItemCount), 0, kMaxVisibleRows);
  m_fRowWidth = fRowWidth;
  m_nTop = m_nPrevTop = nTopItem;
  m_fX = fX;
  m_fY = fY;
  m_fGap = 0.0f;
  m_nCounter = 0;
  m_nCursor = -1;
  m_dwCursorFrames = 0;
  m_byFreeze = 0;
  m_nFlashItem = -1;
  m_nFlashCounter = 0;
  OnSetup();
}

// Returns the top item after the move. The window shifts by the least that brings nItem into view:
// with 5 rows from top 2, item 9 gives 9 - 5 + 1 = 5. An item outside the list removes the cursor
// and leaves the window where it is.
int32_t CListPlate::SetCursor(int32_t nItem) {
  if (nItem < 0 || nItem >= m_nItemCount) {
    m_nCursor = -1;
    return m_nTop;
  }
  const int32_t nOldTop = m_nTop;
  if (nItem < m_nTop) {
    m_nTop = nItem;
  } else if (m_nVisibleRows > 0 && nItem >= m_nTop + m_nVisibleRows) {
    m_nTop = nItem - m_nVisibleRows + 1;
  }
  // Only a plate at rest starts a scroll; while it opens or is zoomed the window jumps. During a
  // running scroll the counter and the starting top are kept and just the target changes.
  if (m_nTop != nOldTop && m_nState == kWidgetShown) {
    m_nState = kScrolling;
    m_nCounter = 0;
    m_nPrevTop = nOldTop;
  }
  m_dwCursorFrames = 0;
  m_nCursor = nItem;
  return m_nTop;
}

float CListPlate::GetViewPosition() const {
  if (m_nState != kScrolling) return static_cast<float>(m_nTop);
  // Counter 4 completes the distance however many rows it covers: from top 2 to top 5, counter 1
  // gives 2 + 3 * 0.25 = 2.75.
  return static_cast<float>(m_nPrevTop) +
         static_cast<float>(m_nTop - m_nPrevTop) * static_cast<float>(m_nCounter) * 0.25f;
}

void CListPlate::Update() {
  if (m_nState == kWidgetHidden) return;
  bool bHidden = false;
  switch (m_nState) {
    case kWidgetOpening:
    case kWidgetClosing:
      bHidden = StepWidgetCycle(&m_nState, &m_nCounter);
      break;
    case kScrolling:
      if (++m_nCounter >= kScrollFrames) m_nState = kWidgetShown;
      break;
    case kZoomingIn:
      if (++m_nCounter >= kZoomFrames) m_nState = kZoomed;
      break;
    case kZoomingOut:
      if (++m_nCounter >= kZoomFrames) m_nState = kWidgetShown;
      break;
    case kWidgetShown:
      // The glow's clock stands still while the plate scrolls or zooms, which holds its alpha.
      if (m_nCursor >= 0 && m_byFreeze == 0) ++m_dwCursorFrames;
      break;
    default:
      break;
  }
  // The flash runs its 12 frames whatever the state, closing included.
  if (m_nFlashItem >= 0 && ++m_nFlashCounter >= kFlashFrames) {
    m_nFlashItem = -1;
    m_nFlashCounter = 0;
  }
  if (bHidden) return;
  OnUpdate(m_dwPhase);
  Layout();
}

void CListPlate::Layout() {
  const float afNoOffset[2] = {0.0f, 0.0f};
  switch (m_nState) {
    case kWidgetOpening: {
      const float fS = std::sin(static_cast<float>(m_nCounter) / kWidgetOpenFrames * kPlateHalfPi);
      m_Zoom.m_dwEnable = 1;
      m_Zoom.m_fScaleX = fS;
      m_Zoom.m_fScaleY = 1.0f;
      // Halfway through, the scale is about 0.71 and the offset about 19; they reach 1 and 0
      // together.
      m_Zoom.m_fOffsetX = 64.0f * (1.0f - fS);
      m_Zoom.m_fOffsetY = 0.0f;
      break;
    }
    case kWidgetClosing: {
      const float afOffset[2] = {-32.0f, 0.0f};
      SetTransZoomToTarget(&m_Zoom, afOffset, m_nCounter, kWidgetCloseFrames, 0.0f, 1.0f);
      break;
    }
    case kZoomingIn:
      SetTransZoomToTarget(&m_Zoom, afNoOffset, m_nCounter, kZoomFrames, 0.5f, 1.0f);
      break;
    case kZoomingOut:
      SetTransZoomFromTarget(&m_Zoom, afNoOffset, m_nCounter, kZoomFrames, 0.5f, 1.0f);
      break;
    case kZoomed:
      // These are the values the zoom in heads for, so the plate does not jump when it enters this
      // state.
      m_Zoom.m_dwEnable = 1;
      m_Zoom.m_fScaleX = 0.5f;
      m_Zoom.m_fScaleY = 1.0f;
      m_Zoom.m_fOffsetX = m_Zoom.m_fOffsetY = 0.0f;
      break;
    default:
      m_Zoom.m_dwEnable = 0;
      m_Zoom.m_fScaleX = m_Zoom.m_fScaleY = 1.0f;
      m_Zoom.m_fOffsetX = m_Zoom.m_fOffsetY = 0.0f;
      break;
  }

  LayoutPlate(m_dwPhase);

  const float fView = GetViewPosition();
  int32_t nFirst = m_nTop;
  float fShift = 0.0f;
  int32_t nSlots = m_nVisibleRows;
  if (m_nState == kScrolling) {
    // A view of 2.75 puts item 2 in the first slot, moved up by 0.75 of the pitch. Rows then show
    // in part at both ends, hence the extra slot and a scissor of the visible height.
    const float fWhole = std::floor(fView);
    nFirst = static_cast<int32_t>(fWhole);
    fShift = (fView - fWhole) * m_fRowPitch;
    nSlots = m_nVisibleRows + 1;
    m_ScissorOn.m_nX = 0;
    m_ScissorOn.m_nY = static_cast<int32_t>(m_fY);
    m_ScissorOn.m_nWidth = static_cast<int32_t>(kLayoutWidth);
    m_ScissorOn.m_nHeight = static_cast<int32_t>(static_cast<float>(m_nVisibleRows) * m_fRowPitch);
    m_ScissorOn.m_dwEnable = 1;
  }

  const CUiCommonResources* pHolder = GetUiCommonResources();
  m_nLaidRows = 0;
  for (int32_t i = 0; i < nSlots && m_nLaidRows < kRowBlocks; ++i) {
    const int32_t nItem = nFirst + i;
    // A slot without an item keeps its place on screen but uses no block: i sets the height,
    // m_nLaidRows the block.
    if (nItem < 0 || nItem >= m_nItemCount) continue;
    const int32_t nSlot = m_nLaidRows;
    CListPlateRow& row = m_aRow[nSlot];
    const float fX = m_fX;
    const float fY = m_fY + static_cast<float>(i) * m_fRowPitch + (i > 0 ? m_fGap : 0.0f) - fShift;
    LayoutPieces(row.m_aPlate, fX, fY, m_fRowWidth);
    for (CPrimQuad& quad : row.m_aPlate) Show(&quad.m_Prim);

    const bool bCursor = nItem == m_nCursor;
    if (bCursor) {
      // The flash shows only while the flashing item also has the cursor.
      const uint32_t dwColour =
          nItem == m_nFlashItem ? FlashColour(m_nFlashCounter) : WithAlpha(kWhite, GlowAlpha(m_dwCursorFrames));
      // The same RGB with alpha 0, so the ends fade out without a change of hue.
      const uint32_t dwClear = WithAlpha(dwColour, 0);
      LayoutPieces(row.m_aGlow, fX, fY, m_fRowWidth);
      SetQuadColours(&row.m_aGlow[0], dwClear, dwColour);
      SetQuadColours(&row.m_aGlow[1], dwColour, dwColour);
      SetQuadColours(&row.m_aGlow[2], dwColour, dwClear);
      for (CPrimQuad& quad : row.m_aGlow) Show(&quad.m_Prim);
    } else {
      for (CPrimQuad& quad : row.m_aGlow) Hide(&quad.m_Prim);
    }

    if (bCursor && m_byFreeze == 0 && (m_nState == kWidgetShown || m_nState == kScrolling)) {
      SetFadeMarkSprite(pHolder, &row.m_Marker, 0, fX + 25.0f, fY + 21.0f);
    } else {
      Hide(&row.m_Marker.m_Prim);
    }

    // DrawRow later gets the slot but not the item, so what a row needs for drawing has to be kept
    // by slot.
    LayoutRow(m_dwPhase, nSlot, nItem, fX, fY, bCursor);
    ++m_nLaidRows;
  }

  if (HasScrollMarks()) {
    BuildScrollBarSprites(pHolder, m_aScrollMark, m_fX + kMiddleExtra + m_fRowWidth + kEndWidth - 4.0f, m_fY,
                          static_cast<uint32_t>(m_nVisibleRows), static_cast<float>(m_nVisibleRows) * m_fRowPitch, fView,
                          static_cast<uint32_t>(m_nItemCount));
  }
}

void CListPlate::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_nState == kWidgetHidden) return;
  const bool bScrolling = m_nState == kScrolling;
  pQueue->AddRange(&m_Zoom.m_Prim, sizeof(m_Zoom));
  DrawPlate(m_dwPhase);
  if (bScrolling) pQueue->AddRange(&m_ScissorOn.m_Prim, sizeof(m_ScissorOn));
  for (int32_t i = 0; i < m_nLaidRows; ++i) {
    // Takes the whole block, hidden prims included, so CListPlateRow must begin with m_aPlate and
    // hold its prims back to back.
    pQueue->AddRange(&m_aRow[i].m_aPlate[0].m_Prim, sizeof(CListPlateRow));
    DrawRow(m_dwPhase, i);
  }
  if (bScrolling) pQueue->AddRange(&m_ScissorOff.m_Prim, sizeof(m_ScissorOff));
  if (HasScrollMarks()) pQueue->AddRange(&m_aScrollMark[0].m_Prim, sizeof(m_aScrollMark));
  // Closes the zoom queued first, after the plate, rows and scroll marks, so that all of them move
  // together.
  pQueue->AddRange(&m_ZoomEnd.m_Prim, sizeof(m_ZoomEnd));
}
