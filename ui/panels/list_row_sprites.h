// The row blocks of the weapon and horse list plates, shared by the pause menu's
// pages and the selection pages: one row's sprites, laid out from a weapon slot or a
// horse record at a row's position, and hidden as a whole for an empty slot.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "ui/draw/prim.h"

// A weapon row: the name, the grade badge and the equipped tag.
struct alignas(kPrimAlign) CWeaponRowSprites {
  static constexpr uint32_t kNameGlyphs = 40;
  CPrimSprt m_aName[kNameGlyphs];
  CPrimSprt m_GradeBadge;
  CPrimSprt m_Tag;

  void HideAll();
  // The slot's weapon at the row (fX, fY): name fitted to fNameWidth, badge of its
  // grade, the tag when bEquipped; all at the alpha. An empty slot hides the row.
  void Layout(const S_WEAPON_SLOT& slot, bool bEquipped, float fX, float fY, float fNameWidth, uint8_t byAlpha);
  // Queues the row as one range.
  void Draw();
};
static_assert(sizeof(CWeaponRowSprites) == PrimRunBytes<CPrimSprt>() * 42);

// A horse row: the name, the level text and the rider badge.
struct alignas(kPrimAlign) CHorseRowSprites {
  static constexpr uint32_t kNameGlyphs = 33;
  CPrimSprt m_aName[kNameGlyphs];
  CPrimSprt m_aLevel[5];
  CPrimSprt m_Badge;

  void HideAll();
  // The horse at the row (fX, fY): "first second" name fitted to fNameWidth and its
  // level at the alpha, the badge of nRider (0 or 1; any other value none) opaque. A
  // record without a horse hides the row.
  void Layout(const S_HORSE_RECORD& horse, int32_t nRider, float fX, float fY, float fNameWidth, uint8_t byAlpha);
  void Draw();
};
static_assert(sizeof(CHorseRowSprites) == PrimRunBytes<CPrimSprt>() * 39);
