// The base of the front end's vertical command menus: a header on the left, up to nine
// item rows that slide in one after another, a highlight growing under the row each
// player's cursor is on and optional badges for two-player selection.
//
// The base animates and lays out the header and the rows. A derived menu fills the item
// records (ids, enabled bytes, highlight widths) and the item count, reads the
// controller itself, and places and draws each item's own content through LayoutItem
// and DrawItem. Owners open the menu with menu state 0 and close it with 1.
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

// The header: the mask and the header picture with the scissor of the items area, then
// the scissor that ends it and the header bar.
struct S_COMMAND_HEADER_PRIMS {
  CPrimSprt m_Mask;  // writes destination alpha only: where the rows may show
  CPrimSprt m_Header;
  CPrimScissor m_ItemsScissor;
  CPrimScissor m_EndScissor;
  CPrimQuad m_Bar;
};
static_assert(offsetof(S_COMMAND_HEADER_PRIMS, m_ItemsScissor) + sizeof(CPrimScissor) ==
              PrimRunBytes<CPrimSprt, CPrimSprt, CPrimScissor>());
static_assert(sizeof(S_COMMAND_HEADER_PRIMS) - offsetof(S_COMMAND_HEADER_PRIMS, m_EndScissor) ==
              PrimRunBytes<CPrimScissor, CPrimQuad>());

// One row: its two base quads, the three quads of the highlight bar, its label and the
// two player badges.
struct S_COMMAND_ITEM_BLOCK {
  CPrimQuad m_aBase[2];
  CPrimQuad m_aHighlight[3];
  CPrimSprt m_Label;
  CPrimSprt m_aBadge[2];
};
static_assert(sizeof(S_COMMAND_ITEM_BLOCK) ==
              PrimRunBytes<CPrimQuad, CPrimQuad, CPrimQuad, CPrimQuad, CPrimQuad, CPrimSprt, CPrimSprt, CPrimSprt>());

struct S_COMMAND_ITEM {
  int32_t m_nId = 0;                // the label cell and what the derived menu knows the item by
  uint32_t m_dwSinceCursorLeft = 0;   // frames since the row lost the cursor
  uint32_t m_dwSinceCursorCame = 0;   // frames since it got the cursor, 0..12
  float m_fLabelWidth = 0.0f;
  float m_fHighlightWidth = 0.0f;
  uint8_t m_byEnabled = 0;
};

class CCommand {
 public:
  static constexpr int32_t kMaxItems = 9;
  static constexpr int32_t kNoCursor = 9;
  static constexpr int32_t kHeaderOpenFrames = 30;
  static constexpr int32_t kHeaderCloseFrames = 20;
  // Menu states beyond the widget cycle's.
  static constexpr int32_t kClosedHeaderKept = 10;

  CCommand() = default;
  CCommand(const CCommand&) = delete;
  CCommand& operator=(const CCommand&) = delete;
  virtual ~CCommand() = default;

  virtual void OnSetup() {}
  virtual void OnUpdate() {}
  // The item's own content, at the top-left of its label.
  virtual void LayoutItem(int32_t nId, float fX, float fY) {
    (void)nId, (void)fX, (void)fY;
  }
  virtual void DrawItem(int32_t nId) { (void)nId; }

  // The labels: cell (item id) of one column of dwRows cells of the entry under a cursor
  // and of the other entry elsewhere, fWidth wide at a cell height of 44 (0: the first
  // entry's width). Hidden, header and items reset, then OnSetup.
  void Setup(const zeb2::CDX9TexContext* pPack, const S_UI_ATLAS_ENTRY* pCursorEntry,
             const S_UI_ATLAS_ENTRY* pOtherEntry, uint32_t dwRows, float fWidth);
  // The header hidden, its mask, picture, items scissor and bar.
  void InitHeader();
  // No items, items hidden, no cursors; the rows' base quads textured.
  void InitItems();
  void ClearItems();
  // The enabled byte of the first item with the id; false when no item has it.
  bool IsItemEnabled(int32_t nId) const;
  // Player 0 or 1 to row nRow (kNoCursor: none); a row newly under a cursor restarts its
  // highlight unless the other player's cursor was already on it.
  void SetCursor(int32_t nPlayer, int32_t nRow);
  // Once a frame: the stages, the header, the items and their layout.
  void Update();
  void LayoutItems();
  // Queues the header, the rows and their content, the markers; does not flush.
  void Draw();

  // Items actually held: the count limited to 0..9.
  int32_t GetItemCount() const;

  const zeb2::CDX9TexContext* m_pPack = nullptr;
  const S_UI_ATLAS_ENTRY* m_pCursorEntry = nullptr;
  const S_UI_ATLAS_ENTRY* m_pOtherEntry = nullptr;
  uint32_t m_dwColumns = 1;
  uint32_t m_dwRows = 1;
  float m_fLabelWidth = 0.0f;
  int32_t m_nState = 11;  // 0 opening, 1 closing, 2 shown, 10 closed with the header kept, 11 hidden
  uint8_t m_byCloseHeader = 1;
  S_COMMAND_HEADER_PRIMS m_Head;
  int32_t m_nHeaderState = 11;
  int32_t m_nHeaderCounter = 0;
  S_COMMAND_ITEM_BLOCK m_aBlock[kMaxItems];
  CPrimSprt m_aMarker[kMaxItems];
  int32_t m_nItemCount = 0;
  int32_t m_nItemsState = 11;
  int32_t m_nItemsCounter = 0;
  uint8_t m_byLastAtBottom = 0;
  uint8_t m_byTwoPlayers = 0;
  uint8_t m_byFreezeShown = 0;
  uint32_t m_dwShownFrames = 0;
  S_COMMAND_ITEM m_aItem[kMaxItems];
  int32_t m_anCursor[2] = {kNoCursor, kNoCursor};

 private:
  void UpdateStages();
  void UpdateHeader();
  void UpdateItems();
  bool IsCursorRow(int32_t nRow) const;
};
