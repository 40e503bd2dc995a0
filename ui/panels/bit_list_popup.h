// The skill list of the camp and menu screens: a panel across the screen centre that
// lists the skills of the weapon or horse under the cursor, one row per skill (its
// label picture and a one-line text). The screens call an open operation every frame
// while an item is highlighted; two frames after the last call the panel squeezes
// shut towards the centre over eight frames.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

struct S_WEAPON_SLOT;
struct S_HORSE_RECORD;

// The skill texts (CP1251): weapon skills 0 to 9, horse skills 0 to 10. Bits past a
// table give the empty text.
constexpr uint32_t kWeaponSkillCount = 10;
constexpr uint32_t kHorseSkillCount = 11;
const char* GetWeaponSkillText(uint32_t dwBit);
const char* GetHorseSkillText(uint32_t dwBit);

class alignas(16) CBitListPopup {
 public:
  static constexpr uint32_t kRows = 5;
  static constexpr uint32_t kRowGlyphs = 128;
  static constexpr uint32_t kWeaponRows = 5;
  static constexpr uint32_t kHorseRows = 4;
  static constexpr uint32_t kStateClosing = 1;
  static constexpr uint32_t kStateOpen = 2;
  static constexpr uint32_t kStateHidden = 11;
  static constexpr uint32_t kCloseFrames = 8;
  static constexpr float kFrameX = 192.0f;
  static constexpr float kFrameWidth = 896.0f;
  static constexpr float kRowHeight = 32.0f;
  static constexpr float kTextX = 328.0f;

  // One row: the skill's label and the glyphs of its text.
  struct alignas(kPrimAlign) S_ROW {
    CPrimSprt m_Icon;
    CPrimSprt m_aGlyph[kRowGlyphs];
  };

  CBitListPopup();

  // Lists the lowest five set bits among bits 0 to 9 of a weapon's skills (a slot
  // holding a weapon), or the lowest four among bits 0 to 10 of a horse's (a stable
  // slot holding a horse), and opens the panel. A null item, an empty slot or no set
  // bit changes nothing (an open panel keeps its rows).
  void OpenFromMask10(const S_WEAPON_SLOT* pSlot);
  void OpenFromMask11(const S_HORSE_RECORD* pHorse);
  // Once a frame: advances the state and lays the panel out.
  void Update();
  // Queues the panel unless hidden; with a full queue it is skipped this frame.
  void Draw();

  // The whole panel, one range: the zoom, the frame, the rows and the end of the zoom
  // (so what is queued after the panel is not squeezed with it).
  CPrimVSTrans2D m_Trans;
  CPrimQuad m_aFrame[9];
  S_ROW m_aRow[kRows];
  CPrimVSTrans2D m_TransEnd;
  uint32_t m_dwState = kStateHidden;
  uint32_t m_dwCounter = 0;
  uint8_t m_byKind = 0;  // 1 weapon skills, 0 horse skills
  uint32_t m_dwRowCount = 0;
  uint32_t m_adwBit[kRows] = {};

 private:
  void Open(uint32_t dwMask, uint32_t dwBits, uint32_t dwMaxRows, uint8_t byKind);
  void Layout();
};

static_assert(sizeof(CBitListPopup::S_ROW) == PrimRunBytes<CPrimSprt>() * (1 + CBitListPopup::kRowGlyphs));
static_assert(offsetof(CBitListPopup, m_TransEnd) + sizeof(CPrimVSTrans2D) - offsetof(CBitListPopup, m_Trans) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimQuad>() * 9 +
                  sizeof(CBitListPopup::S_ROW) * CBitListPopup::kRows);
