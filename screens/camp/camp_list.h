// The camp's one list plate, used by one page at a time: the sound test's entries of
// one category (kind 0, under a header bar naming the category between two blinking
// arrows), the eight horse stalls of the horse page (kind 1) and the eight weapon
// slots of an officer on the weapon screen (kind 2). Each row shows the item's name;
// horses add their level, weapons their grade badge and, on the equipped slot, the
// equipped tag. An empty stall or slot leaves its row empty.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/front_end_pieces.h"
#include "ui/draw/prim.h"
#include "ui/widgets/list_plate.h"

class CCampList final : public CListPlate {
 public:
  enum : uint32_t { kKindSound = 0, kKindHorses = 1, kKindWeapons = 2 };
  static constexpr uint32_t kRowGlyphs = 64;
  static constexpr uint32_t kHorseNameGlyphs = 33;
  static constexpr uint32_t kWeaponNameGlyphs = 40;
  static constexpr uint32_t kModeAfterSetup = 4;
  static constexpr uint32_t kOfficerNone = 41;

  CCampList();

  void OnSetup() override;
  void LayoutPlate(uint32_t dwKind) override;
  void LayoutRow(uint32_t dwKind, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwKind) override;
  void DrawRow(uint32_t dwKind, int32_t nSlot) override;

  // Kinds 1 and 2: the frame (446 x 368 at 164, 200) and eight rows 336 wide at (164,
  // 208). Kind 0: the frame (454 x 452 at 164, 132), the header bar and nine rows 344
  // wide at (164, 180). The top item given.
  void SetupCampList(uint32_t dwKind, int32_t nCount, int32_t nTopItem);

  struct alignas(kPrimAlign) S_ROW_TEXT {
    CPrimSprt m_aGlyph[kRowGlyphs];
  };

  CPrimQuad m_aFrame[9];
  S_ROW_TEXT m_aRowText[kRowBlocks];
  uint32_t m_dwOfficer = kOfficerNone;
  uint32_t m_dwBlink = 0;
  CPrimSprt m_aBadge[kRowBlocks];
  CPrimSprt m_aTag[kRowBlocks];
  CPrimSprtArray5 m_aLevel[kRowBlocks];
  CPrimQuad m_aHeaderBar[9];
  CPrimSprt m_Header;
  CPrimSprt m_aArrow[2];
  // Kind 0: the category shown (0 to 3).
  uint32_t m_dwMode = kModeAfterSetup;

 private:
  void HideRow(int32_t nSlot);
};
