// The battle information page of the pause menu: on tabs, the troops of each side and
// the bases of the battle (from the lists the menu gathers when it opens); the row
// under the cursor is shown on the map, which flies to it and makes its marker pulse,
// and a detail panel describes the troop (leader, what it does, its order, its
// officers) or the base (kind, name, owner, strength).
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screens/pause/pause_map_view.h"
#include "ui/draw/prim.h"
#include "ui/widgets/list_plate.h"

class CPauseMenu;

// The list plate of the page: phases 0..2 a side's troops, phase 3 the bases.
class CBrBInfoListPlate final : public CListPlate {
 public:
  static constexpr uint32_t kPhaseBases = 3;
  static constexpr uint32_t kTitleGlyphs = 32;
  static constexpr uint32_t kTroopNameGlyphs = 40;
  static constexpr uint32_t kBaseNameGlyphs = 48;

  struct alignas(kPrimAlign) S_PLATE_PART {
    CPrimQuad m_aFrame[9];
    CPrimQuad m_aHeader[9];
    CPrimSprt m_aTitle[kTitleGlyphs];
    CPrimSprt m_aArrow[2];
  };
  struct alignas(kPrimAlign) CBInfoTroopRow {
    CPrimSprt m_aName[kTroopNameGlyphs];
    CPrimSprt m_Icon;
  };
  struct alignas(kPrimAlign) CBInfoBaseRow {
    CPrimSprt m_aName[kBaseNameGlyphs];
  };

  CBrBInfoListPlate();
  void OnUpdate(uint32_t dwPhase) override;
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  CPauseMenu* m_pOwner = nullptr;
  S_PLATE_PART m_Plate;
  CBInfoTroopRow m_aTroopRow[kRowBlocks];
  CBInfoBaseRow m_aBaseRow[kRowBlocks];
  uint32_t m_dwFrames = 0;
};

class CBattleInfoPage {
 public:
  static constexpr int32_t kMaxTabs = 4;
  static constexpr int32_t kTabBases = 3;
  static constexpr int32_t kVisibleRows = 9;
  static constexpr uint32_t kOfficers = 5;
  static constexpr uint32_t kOrderGlyphs = 112;
  static constexpr int32_t kShownStrength = 9999;  // four glyphs

  struct alignas(kPrimAlign) S_TROOP_PANEL {
    CPrimVSTrans2D m_Trans;
    CPrimQuad m_aFrame[2][9];
    CPrimSprt m_Portrait;
    CPrimSprt m_aName[40];
    CPrimSprt m_Badge;
    CPrimSprt m_StateIcon;
    CPrimSprt m_StateLabel;
    CPrimSprt m_aBar[3];
    CPrimSprt m_OrderLabel;
    CPrimSprt m_aOrder[kOrderGlyphs];
    CPrimSprt m_OfficerLabel;
    CPrimSprt m_aOfficer[kOfficers][40];
    CPrimVSTrans2D m_TransEnd;
  };
  struct alignas(kPrimAlign) S_BASE_PANEL {
    CPrimVSTrans2D m_Trans;
    CPrimQuad m_aFrame[2][9];
    CPrimSprt m_KindIcon;
    CPrimSprt m_aName[48];
    CPrimSprt m_OwnerLabel;
    CPrimSprt m_aOwner[32];
    CPrimSprt m_StrengthLabel;
    CPrimSprt m_aStrength[4];
    CPrimVSTrans2D m_TransEnd;
  };

  // At every menu opening: the tabs of the non-empty lists, plate and panel hidden.
  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();

  // The list identifier of the current tab (0..2 a side slot, 3 the bases); -1 without
  // tabs.
  int32_t TabId() const;
  int32_t RowCount(int32_t nTabId) const;
  // The map marker of a row of a tab; null when there is none.
  S_MAP_MARKER* RowMarker(int32_t nTabId, int32_t nRow) const;

  CPauseMenu* m_pOwner = nullptr;
  CBrBInfoListPlate m_Plate;
  int32_t m_nTabCount = 0;
  int32_t m_anTab[kMaxTabs] = {};
  int32_t m_nTab = 0;
  int32_t m_anCursor[kMaxTabs] = {};
  int32_t m_anTop[kMaxTabs] = {};
  S_TROOP_PANEL m_Troop;
  S_BASE_PANEL m_Base;
  int32_t m_nPanelState = 11;
  int32_t m_nPanelCounter = 0;
  int32_t m_nPanelTab = -1;  // the list identifier the panel shows
  int32_t m_nPanelRow = 0;
  // What the last layouts showed (for the tests and the maintainer's eye): the
  // officers' unit numbers, the glyphs of the order text, the strength.
  uint32_t m_adwShownOfficer[kOfficers] = {};
  uint32_t m_dwShownOfficers = 0;
  uint32_t m_dwShownOrderGlyphs = 0;
  int32_t m_nShownStrength = 0;

 private:
  void ShowTab(bool bAnimated);
  void Focus(int32_t nFrames);
  void Unfocus();
  void LayoutTroop();
  void LayoutBase();
};
static_assert(offsetof(CBattleInfoPage::S_TROOP_PANEL, m_TransEnd) + sizeof(CPrimVSTrans2D) ==
              sizeof(CBattleInfoPage::S_TROOP_PANEL));
static_assert(offsetof(CBattleInfoPage::S_BASE_PANEL, m_TransEnd) + sizeof(CPrimVSTrans2D) ==
              sizeof(CBattleInfoPage::S_BASE_PANEL));
