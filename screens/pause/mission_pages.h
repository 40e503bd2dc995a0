// The mission and objective pages of the pause menu. The mission page shows the
// battle's three missions as cards with their state, value and text and links the
// places of the selected one to the map; the objective page shows the battle's hint
// text and links its places to the slowly rocking map. Both read copies of the
// battle's records taken when the menu opens.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/core/battle_mission.h"
#include "ui/draw/prim.h"

class CPauseMenu;

// Opening and closing counts of a page panel (state 0 opening, 1 closing, 2 shown,
// 11 hidden).
struct S_PAGE_PANEL {
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  void Open();
  void Close();
  void Step(int32_t nOpenFrames, int32_t nCloseFrames);
};

// The labels of up to six map places with their connectors to the places.
struct alignas(kPrimAlign) S_TARGET_LABELS {
  static constexpr int32_t kPoints = static_cast<int32_t>(S_MISSION_OBJECTIVE::kTargetCount);
  static constexpr uint32_t kLabelGlyphs = 48;

  CPrimVSTrans2D m_Trans;
  CPrimSprt m_aLabel[kPoints][kLabelGlyphs];
  CPrimQuad m_aLine[kPoints][3];
  CPrimVSTrans2D m_TransEnd;
  S_PAGE_PANEL m_Panel;
  // Where each place's label went this frame: its row (mission page) or slot
  // (objective page); -1 = not shown.
  int32_t m_anSlot[kPoints] = {-1, -1, -1, -1, -1, -1};
  float m_afLabelX[kPoints] = {};
  float m_afLabelY[kPoints] = {};
  float m_fLabelWidth = 0.0f;
  float m_fGlyphWidth = 0.0f;

  void HideAll();
  void Draw();
};

// Whether a place is shown on the map: a real kind and a position.
bool IsShownMark(const S_MISSION_MARK& mark);

class CPauseMapView;
// One place's label and its connector: the text from (fX, fY) at the glyph width in
// the colour of its kind, fitted to fFit, aligned by nAlign; the line from the anchor
// (fAnchorX, fY + 28) along the underline (to the right when bUnderRight) and on to
// the place as the map shows it (the screen centre without a map).
void LayoutMarkLabel(CPrimSprt (&aGlyph)[S_TARGET_LABELS::kLabelGlyphs], CPrimQuad (&aLine)[3], const S_MISSION_MARK& mark,
                     const CPauseMapView* pMap, float fX, float fY, float fGlyphW, float fFit, int32_t nAlign,
                     float fAnchorX, bool bUnderRight);

// The mission page's card.
struct alignas(kPrimAlign) S_MISSION_CARD {
  static constexpr uint32_t kTextGlyphs = 224;
  static constexpr uint32_t kValueGlyphs = 8;
  CPrimVSTrans2D m_Trans;
  CPrimSprt m_aFrame[18];
  CPrimSprt m_Icon;
  CPrimSprt m_CardLabel;
  CPrimSprt m_ValueLabel;
  CPrimSprt m_aValue[kValueGlyphs];
  CPrimSprt m_aText[kTextGlyphs];
};
static_assert(sizeof(S_MISSION_CARD) == PrimRunBytes<CPrimVSTrans2D>() + sizeof(CPrimSprt) * (18 + 3 + 8 + 224));

class CMissionPage {
 public:
  static constexpr int32_t kMissions = static_cast<int32_t>(CBattleMission::kMissionCount);
  static constexpr int32_t kCardOpenFrames = 18;
  static constexpr int32_t kCardCloseFrames = 14;
  static constexpr int32_t kCardDelay = 3;
  static constexpr uint32_t kGrey = 0xFF6C6C6Cu;

  // At every menu opening: the three missions and their states from the battle (none
  // without one); both panels hidden.
  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();
  // The animation frame of card i: the panel's counter less 3 i, within the phase.
  int32_t CardCounter(int32_t nCard) const;

  CPauseMenu* m_pOwner = nullptr;
  S_MISSION_VIEW m_aView[kMissions] = {};
  int32_t m_anState[kMissions] = {};
  int32_t m_nSelected = 0;
  S_MISSION_CARD m_aCard[kMissions];
  CPrimVSTrans2D m_CardsEnd;
  S_PAGE_PANEL m_Cards;
  S_TARGET_LABELS m_Targets;

 private:
  void LayoutCards();
  void LayoutTargets();
};

class CObjectivePage {
 public:
  static constexpr uint32_t kTextGlyphs = 512;

  // At every menu opening: the hint from the battle; both panels hidden.
  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();

  CPauseMenu* m_pOwner = nullptr;
  S_MISSION_VIEW m_View = {};
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  CPrimSprt m_aText[kTextGlyphs];
  CPrimVSTrans2D m_TransEnd;
  S_PAGE_PANEL m_Text;
  S_TARGET_LABELS m_Targets;
  float m_fRockSpeed = 0.0f;

 private:
  void LayoutText();
  void LayoutTargets();
};
static_assert(offsetof(CObjectivePage, m_TransEnd) ==
              offsetof(CObjectivePage, m_Trans) + sizeof(CPrimVSTrans2D) + sizeof(CPrimQuad) * 9 +
                  sizeof(CPrimSprt) * CObjectivePage::kTextGlyphs);
