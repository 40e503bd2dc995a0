// The selection pages shown when a new horse or weapon comes and the stock of eight is
// full: a list whose first row is the offered item above the eight owned ones, the
// information panel of the row under the cursor and, when asked for, a notice that the
// stock is full. The player releases one of the eight (whose row then takes the new
// item) or lets the new item go.
//
// The owning screen builds a page, sets it up, offers the item, moves the cursor and
// opens or closes the list plate (its widget state); it starts a release by setting
// the release item k (0 the offered item, 1 to 8 an owned one), state 1 and a state
// counter of 0, and keeps the stock in the game data up to date itself. The page's
// states: 0 appearing (12 frames), 1 releasing (8), 2 choosing, 4 placing the new item
// (12), 11 idle; the panel and the notice show in 0, 1 and 2.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_atlas.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/list_row_sprites.h"
#include "ui/widgets/list_plate.h"

namespace zeb2 {
class CDX9TexContext;
}
class CSelHrsPage;
class CSelWpnPage;

constexpr int32_t kSelListItems = 9;  // the offered item and the eight owned ones
constexpr int32_t kSelStateAppearing = 0;
constexpr int32_t kSelStateReleasing = 1;
constexpr int32_t kSelStateChoosing = 2;
constexpr int32_t kSelStatePlacing = 4;
constexpr int32_t kSelStateIdle = 11;

// The list's box and its two headings.
struct alignas(kPrimAlign) S_SEL_PLATE_BLOCK {
  CPrimQuad m_aBox[9];
  CPrimSprt m_aHeading[2];
};


// The panel range: its zoom, the panel, the glint over the offered item's panel and the
// end of the zoom.
template <class TPanel>
struct alignas(kPrimAlign) S_SEL_PANEL_RANGE {
  CPrimVSTrans2D m_Trans;
  TPanel m_Panel;
  CPrimSprt m_Glint;
  CPrimVSTrans2D m_TransEnd;  // stays off
};
// The notice range: its zoom, the box, the text and the end of the zoom.
struct alignas(kPrimAlign) S_SEL_NOTICE_RANGE {
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aBox[9];
  CPrimSprt m_aText[96];
  CPrimVSTrans2D m_TransEnd;  // stays off
};
static_assert(sizeof(S_SEL_PANEL_RANGE<S_HORSE_PANEL_BLOCK>) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimSprt, CPrimVSTrans2D>() + sizeof(S_HORSE_PANEL_BLOCK));
static_assert(sizeof(S_SEL_PANEL_RANGE<S_WEAPON_PANEL_BLOCK>) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimSprt, CPrimVSTrans2D>() + sizeof(S_WEAPON_PANEL_BLOCK));
static_assert(sizeof(S_SEL_NOTICE_RANGE) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimQuad>() * 9 +
                  PrimRunBytes<CPrimSprt>() * 96);

// What both pages share: the state and its counters, the shown and release items, the
// notice flag and the row alpha of the fades.
struct S_SEL_PAGE_STATE {
  int32_t m_nState = kSelStateIdle;
  int32_t m_nStateCounter = 0;
  uint32_t m_dwFrameCounter = 0;  // frames since the shown row last changed
  int32_t m_nShown = 0;
  int32_t m_nRelease = 0;
  uint8_t m_byNotice = 0;

  // Alpha of item's row: fading in while appearing or placing, out while releasing.
  uint8_t GetRowAlpha(int32_t nItem) const;
};

class CSelHrsListPlate : public CListPlate {
 public:
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  CSelHrsPage* m_pPage = nullptr;
  S_SEL_PLATE_BLOCK m_PlateBlock;
  CHorseRowSprites m_aRowBlock[kSelListItems];
};

class CSelWpnListPlate : public CListPlate {
 public:
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  CSelWpnPage* m_pPage = nullptr;
  S_SEL_PLATE_BLOCK m_PlateBlock;
  CWeaponRowSprites m_aRowBlock[kSelListItems];
};

class alignas(16) CSelHrsPage {
 public:
  CSelHrsPage();
  CSelHrsPage(const CSelHrsPage&) = delete;
  CSelHrsPage& operator=(const CSelHrsPage&) = delete;

  // Slot 0 empty, slots 1 to 8 the stable; player p's horse index 0 to 7 selects item
  // index + 1 (8, none, or any other index selects no item).
  void Setup(const S_HORSE_RECORD (&horses)[kHorseRecordCount], int32_t nPlayer1Horse, int32_t nPlayer2Horse);
  void Offer(const S_HORSE_RECORD& horse, bool bNotice);
  // Shows item's panel (an item outside the list keeps the shown one) and moves the
  // list cursor.
  void SetCursor(int32_t nItem);
  // Once a frame: the state, the list, the panel and the notice.
  void Update();
  void LayoutInfo();
  void LayoutNotice();
  // The list, then the panel and the notice while they show.
  void Draw();

  CSelHrsListPlate m_Plate;
  S_SEL_PANEL_RANGE<S_HORSE_PANEL_BLOCK> m_PanelRange;
  S_SEL_NOTICE_RANGE m_NoticeRange;
  S_SEL_PAGE_STATE m_Sel;
  S_HORSE_RECORD m_aList[kSelListItems];
  int32_t m_anSelected[2] = {0, 0};
};

class alignas(16) CSelWpnPage {
 public:
  CSelWpnPage();
  CSelWpnPage(const CSelWpnPage&) = delete;
  CSelWpnPage& operator=(const CSelWpnPage&) = delete;

  // Slot 0 empty, slots 1 to 8 the weapons; the equipped index 0 to 7 selects item
  // index + 1 (another index none).
  // Owner 0 or 1: the weapon pictures come from that player's character picture pack;
  // 2 or more: from the page's own pack and entries, which the owner sets.
  void Setup(const S_WEAPON_SLOT (&slots)[kCharaWeaponSlotCount], int32_t nEquipped, int32_t nOwner);
  void Offer(const S_WEAPON_SLOT& slot, bool bNotice);
  void SetCursor(int32_t nItem);
  void Update();
  void LayoutInfo();
  void LayoutNotice();
  void Draw();

  CSelWpnListPlate m_Plate;
  S_SEL_PANEL_RANGE<S_WEAPON_PANEL_BLOCK> m_PanelRange;
  S_SEL_NOTICE_RANGE m_NoticeRange;
  S_SEL_PAGE_STATE m_Sel;
  S_WEAPON_SLOT m_aList[kSelListItems];
  int32_t m_nEquipped = 0;
  int32_t m_nOwner = 0;
  const zeb2::CDX9TexContext* m_pPicturePack = nullptr;
  S_UI_ATLAS_ENTRY m_aPictureEntry[kWeaponGradeCount] = {g_aWeaponPicture[0], g_aWeaponPicture[1],
                                                         g_aWeaponPicture[2]};
};

static_assert(sizeof(S_SEL_PLATE_BLOCK) == PrimRunBytes<CPrimQuad>() * 9 + PrimRunBytes<CPrimSprt>() * 2);
