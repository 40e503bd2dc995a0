// The weapon and horse pages of the pre-battle menu: the chooser's eight weapon slots
// or the eight stable slots as a list, the information panel of the row under the
// cursor beside it and, while the detail button is held, the item's skills in the
// menu's popup. A choice is written into the game flow at once (the character's
// current weapon slot, the player's horse) and is what the battle uses.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/panels/list_row_sprites.h"
#include "ui/widgets/list_plate.h"

class CPauseMenu;

class CBrWpnListPlate final : public CListPlate {
 public:
  static constexpr int32_t kSlots = 8;

  CBrWpnListPlate();
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  CPauseMenu* m_pOwner = nullptr;
  CPrimQuad m_aFrame[9];
  CWeaponRowSprites m_aRowBlock[kSlots];
};

class CBrHrsListPlate final : public CListPlate {
 public:
  static constexpr int32_t kSlots = 8;

  CBrHrsListPlate();
  void LayoutPlate(uint32_t dwPhase) override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;
  // The rider badge of a horse: player 1 when it is theirs, else player 2 with two
  // players, else none (2).
  static int32_t RiderOf(int32_t nHorse);

  CPauseMenu* m_pOwner = nullptr;
  CPrimQuad m_aFrame[9];
  CHorseRowSprites m_aRowBlock[kSlots];
};

class CWeaponSelectPage {
 public:
  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();
  // The information panel of a slot: shown for a slot holding a weapon, closed for an
  // empty one.
  void ShowWeaponInfo(bool bAtOnce);

  CPauseMenu* m_pOwner = nullptr;
  CBrWpnListPlate m_Plate;
  int32_t m_nCursor = 0;
};

class CHorsePage {
 public:
  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();
  // A filled stable slot that no player rides (player 2 only counts with two players).
  bool IsSelectable(int32_t nSlot) const;
  void ShowHorseInfo(bool bAtOnce);

  CPauseMenu* m_pOwner = nullptr;
  CBrHrsListPlate m_Plate;
  int32_t m_nCursor = 0;
};
