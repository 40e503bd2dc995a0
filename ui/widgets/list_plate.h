// The base of the front end's scrolling lists: a plate of up to ten visible rows, 44
// units apart, a cursor row that glows and blinks, four-frame scrolling under a scissor,
// scroll marks when the list is longer than the plate, and a zoom while opening,
// closing and when the owner blows the plate up to twice its size.
//
// The base owns the row plates, the cursor and the scrolling; a derived list lays out
// and draws its plate and the content of each row through the virtual operations,
// which get back the phase the owner gave at setup. Owners open the plate with state 0,
// close it with 1, zoom it with 4 and back with 5, and make a row flash for 12 frames
// by setting the flash item.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

// One row block: the row plate (left cap, stretched middle, right cap), the cursor glow
// over it in the same three pieces, and the cursor marker.
struct CListPlateRow {
  CListPlateRow() = default;
  ~CListPlateRow() = default;

  CPrimQuad m_aPlate[3];
  CPrimQuad m_aGlow[3];
  CPrimSprt m_Marker;
};
static_assert(sizeof(CListPlateRow) == PrimRunBytes<CPrimQuad, CPrimQuad, CPrimQuad, CPrimQuad, CPrimQuad, CPrimQuad,
                                                    CPrimSprt>());

class CListPlate {
 public:
  static constexpr int32_t kMaxVisibleRows = 10;
  static constexpr int32_t kRowBlocks = kMaxVisibleRows + 1;  // scrolling lays one row more
  static constexpr float kRowPitch = 44.0f;
  static constexpr int32_t kFlashFrames = 12;
  // States beyond the widget cycle's.
  static constexpr int32_t kZoomingIn = 4;   // to twice the size, 8 frames
  static constexpr int32_t kZoomingOut = 5;  // back, 8 frames
  static constexpr int32_t kZoomed = 6;
  static constexpr int32_t kScrolling = 10;  // 4 frames
  static constexpr int32_t kScrollFrames = 4;
  static constexpr int32_t kZoomFrames = 8;

  CListPlate() = default;
  CListPlate(const CListPlate&) = delete;
  CListPlate& operator=(const CListPlate&) = delete;
  virtual ~CListPlate() = default;

  virtual void OnSetup() {}
  virtual void OnUpdate(uint32_t dwPhase) { (void)dwPhase; }
  virtual void LayoutPlate(uint32_t dwPhase) { (void)dwPhase; }
  virtual void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) {
    (void)dwPhase, (void)nSlot, (void)nItem, (void)fX, (void)fY, (void)bCursor;
  }
  virtual void DrawPlate(uint32_t dwPhase) { (void)dwPhase; }
  virtual void DrawRow(uint32_t dwPhase, int32_t nSlot) { (void)dwPhase, (void)nSlot; }

  // Nothing laid out; every row block's textures and pieces on the common sheet.
  void InitRows();
  // The list's size and place: visible rows limited to the item count and to 10; no
  // cursor, flash or gap; then OnSetup.
  void Setup(uint32_t dwPhase, int32_t nItemCount, int32_t nVisibleRows, float fRowWidth, int32_t nTopItem, float fX,
             float fY);
  // Moves the cursor to the item and returns the top item: the list scrolls by as much
  // as keeps the item visible (animated when shown) and the blink restarts. An item
  // outside the list takes the cursor away and leaves the top.
  int32_t SetCursor(int32_t nItem);
  // Once a frame: the state counters, the flash, OnUpdate, then the layout.
  void Update();
  void Layout();
  // Queues the zoom, the plate, the laid rows with their content, the scroll marks and
  // the end of the zoom; does not flush. Nothing while hidden.
  void Draw();

  // The scroll position: fractional while scrolling.
  float GetViewPosition() const;
  bool HasScrollMarks() const { return m_nItemCount > m_nVisibleRows; }

  CPrimScissor m_ScissorOn;
  CPrimScissor m_ScissorOff;
  CPrimVSTrans2D m_Zoom;
  CPrimVSTrans2D m_ZoomEnd;
  CPrimSprt m_aScrollMark[6];
  CListPlateRow m_aRow[kRowBlocks];
  uint32_t m_dwPhase = 0;
  int32_t m_nState = 11;  // 0 opening, 1 closing, 2 shown, 4/5/6 zoom, 10 scrolling, 11 hidden
  int32_t m_nItemCount = 0;
  int32_t m_nVisibleRows = 0;
  float m_fX = 0.0f, m_fY = 0.0f;
  float m_fGap = 0.0f;  // extra room below the first row
  float m_fRowWidth = 0.0f;
  float m_fRowPitch = kRowPitch;  // owners with denser rows set it after Setup
  int32_t m_nTop = 0;
  int32_t m_nPrevTop = 0;
  int32_t m_nCounter = 0;
  int32_t m_nCursor = -1;
  uint32_t m_dwCursorFrames = 0;  // since the cursor moved: the blink's clock
  uint8_t m_byFreeze = 0;         // stops the blink and hides the cursor marker
  int32_t m_nLaidRows = 0;
  int32_t m_nFlashItem = -1;
  int32_t m_nFlashCounter = 0;
};
