// The panels of the pause menu's main view: the backdrop with its drifting mist, the
// battle header (title, time left, interim saves, difficulty), the character status
// panel of the character list, and the weapon and horse information panels with the
// transform-wrapped information views they share with the camp.
//
// Each panel keeps the menu widgets' state word (0 opening, 1 closing, 2 shown, 11
// hidden) and queues its primitives as ranges of the primitive queue; nothing is
// allocated after construction.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/panels/info_panels.h"

class CPauseMenu;

// The weapon panel body between its two transforms (the first animates, the second
// ends the animation for what is queued later).
struct alignas(kPrimAlign) CWeaponInfoView {
  CWeaponInfoView();
  ~CWeaponInfoView() = default;
  // Queues the transforms and the body as one range.
  void Draw();

  CPrimVSTrans2D m_Trans;
  S_WEAPON_PANEL_BLOCK m_Body;
  CPrimVSTrans2D m_TransEnd;
};
static_assert(offsetof(CWeaponInfoView, m_TransEnd) + sizeof(CPrimVSTrans2D) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + sizeof(S_WEAPON_PANEL_BLOCK));

struct alignas(kPrimAlign) CHorseInfoView {
  CHorseInfoView();
  ~CHorseInfoView();
  void Draw();

  CPrimVSTrans2D m_Trans;
  S_HORSE_PANEL_BLOCK m_Body;
  CPrimVSTrans2D m_TransEnd;
};
static_assert(offsetof(CHorseInfoView, m_TransEnd) + sizeof(CPrimVSTrans2D) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + sizeof(S_HORSE_PANEL_BLOCK));

// The open/close look shared by the panels: while opening the panel grows out from
// scale (1 - f, fOpenY) with offset (fSlideX f, 0), f = 1 - sin(n / 12 x pi/2); while
// closing it shrinks to scale (0, 1) at offset (fSlideX, 0); shown, no transform.
void LayoutPausePanelTrans(CPrimVSTrans2D* pTrans, int32_t nState, int32_t nCounter, float fOpenY, float fSlideX);

class CPauseBackdrop {
 public:
  // The emitter's parameters: 128 particles crossing the screen from x -512 to 1792 at
  // heights 224 to 720, slow and faint.
  static const S_UI_PARTICLE_PARAMS kParticles;

  void Setup(CPauseMenu* pOwner);
  void Update();
  void Draw();

  CPauseMenu* m_pOwner = nullptr;
  CPrimSprt m_Picture;
  CUiParticleEmitter m_Emitter;
};

// The battle header: what the title needs to know, read each frame by the menu.
class CBattleHeaderPanel {
 public:
  static constexpr uint32_t kTitleGlyphs = 112;
  static constexpr float kTitleMaxWidth = 496.0f;

  void Open();
  void Close();
  void Update();
  void Draw();
  // The width the title takes at 20-unit glyphs and the glyph width that fits it in 496.
  static void FitTitle(const char* pszTitle, float* pfWidth, float* pfGlyphWidth);
  // Frames left of the battle's time limit, signed: 0 once the limit has passed.
  static int32_t TimeLeft();
  // The badge's left edge; false when the difficulty shows none.
  static bool BadgeX(float* pfX);

  CPauseMenu* m_pOwner = nullptr;
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  CPrimSprt m_aTitle[kTitleGlyphs];
  CPrimSprt m_aTime[9];
  CPrimSprt m_aSaveIcon[4];
  CPrimSprt m_Badge;
  CPrimVSTrans2D m_TransEnd;
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  float m_fTitleWidth = 0.0f;
  float m_fTitleGlyphWidth = 20.0f;
};

class CCharaStatusPanel {
 public:
  static constexpr uint32_t kListA = 4;
  static constexpr uint32_t kListB = 12;

  void Open(int32_t nPlayer);
  void Close();
  void Update();
  void Draw();
  // The learned skills of list A (33..65) and list B (9..32), each ascending; the counts
  // are the full list lengths.
  static void CollectSkills(uint64_t qwMask, uint32_t dwCharacter, uint32_t (&adwA)[49], uint32_t* pdwA,
                            uint32_t (&adwB)[49], uint32_t* pdwB);

  CPauseMenu* m_pOwner = nullptr;
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[3][9];
  CPrimSprt m_Portrait;
  CPrimSprt m_aName[40];
  CPrimSprt m_aLevel[5];
  CPrimSprt m_aColour[2];
  CPrimSprt m_aRank[41];
  CPrimSprt m_aExperience[12];
  CPrimSprt m_aWeapon[41];
  CPrimSprt m_aHorse[34];
  CPrimSprt m_aValue[4][8];
  CPrimSprt m_LabelA;
  CPrimSprt m_Kind;
  CPrimSprt m_aSkillA[kListA];
  CPrimSprt m_LabelB;
  CPrimSprt m_aSkillB[kListB];
  CPrimVSTrans2D m_TransEnd;
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  int32_t m_nPlayer = 0;
  // What the last layout showed (for the menu's tests and the maintainer's eye).
  uint32_t m_dwShownGoal = 0;
  uint32_t m_adwShownA[kListA] = {};
  uint32_t m_dwShownA = 0;
  uint32_t m_adwShownB[kListB] = {};
  uint32_t m_dwShownB = 0;

 private:
  void Layout();
};

class CPauseWeaponInfo {
 public:
  void Show(int32_t nPlayer, int32_t nSlot, float fX, float fY, bool bAtOnce);
  void Close();
  void Update();
  void Draw();

  CPauseMenu* m_pOwner = nullptr;
  CWeaponInfoView m_View;
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  int32_t m_nPlayer = 0;
  int32_t m_nSlot = 0;
  float m_fX = 0.0f, m_fY = 0.0f;
};

class CPauseHorseInfo {
 public:
  void Show(int32_t nSlot, float fX, float fY, bool bAtOnce);
  void Close();
  void Update();
  void Draw();
  // The first player (in order) riding the horse of the slot; 2 when none.
  static int32_t FindRider(int32_t nSlot);

  CPauseMenu* m_pOwner = nullptr;
  CHorseInfoView m_View;
  int32_t m_nState = 11;
  int32_t m_nCounter = 0;
  int32_t m_nSlot = 0;
  float m_fX = 0.0f, m_fY = 0.0f;
  int32_t m_nShownRider = 2;
};
