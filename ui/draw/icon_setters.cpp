/*
 * Points sprites at small pictures on the common UI sheet. Most setters pair one constant
 * S_ICON_SETTER row with the shared SetIcon, which decides whether the sprite is hidden, then sets
 * its picture, its rectangle and last the extra field. The sprites belong to the caller and are
 * changed in place, so a setter can be called again on the same sprite with a new cell.
 * BuildIconGridSprites does not use the rows and takes its texels straight from page 26.
 */
#include "ui/draw/icon_setters.h"

#include <cmath>
#include <numbers>

#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

using namespace ui_prim;

namespace {

// Says how SetIcon uses its dwExtra argument: as an alpha, as a flag choosing combine mode 0 or 4,
// or not at all. Combine0 sets mode 0 whatever the argument.
enum class EExtra : uint8_t { None, Alpha, CombineByFlag, Combine0 };

// One member of the family: its entry, grid (0 columns: the whole entry), the cell that
// hides it (or the first of a hidden range), the size on screen (0: the caller's) and
// its extra field.
struct S_ICON_SETTER {
  // Index into g_UiAtlas; SetIcon does not check it.
  uint16_t wEntry;
  // With a product of 0 the cell number is not range-checked either.
  uint8_t byColumns, byRows;
  int32_t nHideAt;      // -1: never
  bool bHideFrom;       // nHideAt and every cell above it hide
  // Width and height are tested separately, and a 0 takes the caller's value for that side alone.
  float fWidth, fHeight;
  EExtra eExtra;
  // Added to both the left and the right edge, so it moves the picture without changing its width.
  float fOffsetX = 0.0f;
};

// The hide value 2 is the first number past the 1 x 2 grid, so the range check would hide it as
// well. Several rows below follow this pattern, such as 4 x 23 with 92.
constexpr S_ICON_SETTER kStateBadgeA{53, 1, 2, 2, false, 64, 32, EExtra::Alpha};
constexpr S_ICON_SETTER kBadge1x5{30, 1, 5, 5, false, 108, 40, EExtra::CombineByFlag};
constexpr S_ICON_SETTER kBadge3x1{55, 3, 1, 3, false, 32, 40, EExtra::None};
constexpr S_ICON_SETTER kStateBadgeB{56, 1, 3, 3, false, 64, 32, EExtra::Alpha};
constexpr S_ICON_SETTER kLabel4x23{58, 4, 23, 92, false, 128, 32, EExtra::Combine0};
// No grid and no hide value: this row shows its entry for every k.
constexpr S_ICON_SETTER kTag{122, 0, 0, -1, false, 72, 32, EExtra::None};
// The hide value 72 lies beyond the 64 cells. It matters to SetIconSprite8x8, which must let it
// through and not replace it with the overflow cell.
constexpr S_ICON_SETTER kIcon8x8{138, 8, 8, 72, false, 0, 0, EExtra::Alpha};
// The grid has 64 cells, but hiding starts at 60, so the last four are never shown.
constexpr S_ICON_SETTER kIcon4x16{139, 4, 16, 60, true, 0, 0, EExtra::None};
// Hiding from 41 leaves out the last three of the 44 cells.
constexpr S_ICON_SETTER kCharaIcon{144, 4, 11, 41, true, 0, 0, EExtra::None, -16.0f};
constexpr S_ICON_SETTER kIcon3x1{60, 3, 1, 3, false, 40, 32, EExtra::None};
constexpr S_ICON_SETTER kLabel1x2{88, 1, 2, -1, false, 216, 40, EExtra::None};
constexpr S_ICON_SETTER kIcon1x6{117, 1, 6, -1, false, 0, 0, EExtra::None};
constexpr S_ICON_SETTER kBanner1x19{145, 1, 19, -1, false, 0, 0, EExtra::None};
// Same entry and grid as the row above, but with a fixed size in place of the caller's.
constexpr S_ICON_SETTER kBanner1x19At{145, 1, 19, -1, false, 384, 48, EExtra::None};
constexpr S_ICON_SETTER kIcon1x3{115, 1, 3, -1, false, 160, 40, EExtra::None};
constexpr S_ICON_SETTER kHeading1x3{116, 1, 3, -1, false, 144, 40, EExtra::None};
constexpr S_ICON_SETTER kSmallBanner{26, 0, 0, -1, false, 168, 48, EExtra::None};
constexpr S_ICON_SETTER kPulseBanner{28, 0, 0, -1, false, 256, 64, EExtra::None};
constexpr S_ICON_SETTER kGlintA{74, 1, 8, -1, false, 144, 48, EExtra::None};
constexpr S_ICON_SETTER kGlintB{73, 1, 8, -1, false, 144, 48, EExtra::None};

constexpr uint32_t kIcon8x8Overflow = 60;
constexpr uint32_t kIcon8x8OverflowCell = 56;

// The shared body: hides for the member's hide cell or range and for a cell outside
// its grid; otherwise shows the cell (or the whole entry) at the position.
void SetIcon(const CUiCommonResources* pHolder, CPrimSprt* pSprite, const S_ICON_SETTER& member, int32_t k, float fX,
             float fY, float fW, float fH, uint32_t dwExtra) {
  // A hide value of -1 turns this test off; a cell outside the grid is still caught by the next
  // one.
  const bool bHideValue = member.nHideAt >= 0 && (member.bHideFrom ? k >= member.nHideAt : k == member.nHideAt);
  const int64_t nCells = static_cast<int64_t>(member.byColumns) * member.byRows;
  if (bHideValue || (nCells != 0 && (k < 0 || k >= nCells))) {
    Hide(&pSprite->m_Prim);
    // The picture, rectangle and colour keep their earlier values while the sprite is hidden.
    return;
  }
  // Needed because the same sprite may have been hidden by an earlier call.
  Show(&pSprite->m_Prim);
  const S_UI_ATLAS_ENTRY& entry = g_UiAtlas[member.wEntry];
  if (nCells == 0) {
    SetSpriteAtlasEntry(entry, pSprite, GetUiSheet(pHolder));
  } else {
    // The range check above has already ruled out a negative k, so the cast cannot wrap.
    SetSpriteAtlasCell(entry, pSprite, GetUiSheet(pHolder), member.byColumns, member.byRows, static_cast<uint32_t>(k));
  }
  const float fWidth = member.fWidth != 0.0f ? member.fWidth : fW;
  const float fHeight = member.fHeight != 0.0f ? member.fHeight : fH;
  const float fLeft = fX + member.fOffsetX;
  SetRect(pSprite, fLeft, fY, fLeft + fWidth, fY + fHeight);
  switch (member.eExtra) {
    case EExtra::Alpha:
      pSprite->m_dwColor = WithAlpha(pSprite->m_dwColor, dwExtra);
      break;
    case EExtra::CombineByFlag:
      pSprite->m_Prim.SetCombineMode(dwExtra != 0 ? 0 : 4);
      break;
    case EExtra::Combine0:
      pSprite->m_Prim.SetCombineMode(0);
      break;
    case EExtra::None:
      break;
  }
}

// Repeats every 180 counts. Counter 195 gives 195 % 180 = 15 and 15 / 2 = 7, so cell 7; counter 16
// gives 8, which is past the strip and falls back to cell 0. The result stays within 0 to 7, so
// the glint rows never hide their sprite.
int32_t GlintCell(uint32_t dwCounter) {
  const uint32_t dwCell = (dwCounter % 180) / 2;
  return dwCell < 8 ? static_cast<int32_t>(dwCell) : 0;
}

}  // namespace

void SetStateBadgeSpriteA(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY,
                          uint8_t byAlpha) {
  // The zero width and height are not used, because the row has its own size. The other setters
  // without size parameters do the same.
  SetIcon(pHolder, pSprite, kStateBadgeA, k, fX, fY, 0, 0, byAlpha);
}
void SetBadgeSprite1x5(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, bool bLit) {
  SetIcon(pHolder, pSprite, kBadge1x5, k, fX, fY, 0, 0, bLit ? 1 : 0);
}
void SetBadgeSprite3x1(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kBadge3x1, k, fX, fY, 0, 0, 0);
}
void SetStateBadgeSpriteB(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY,
                          uint8_t byAlpha) {
  SetIcon(pHolder, pSprite, kStateBadgeB, k, fX, fY, 0, 0, byAlpha);
}
void SetLabelSprite4x23(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kLabel4x23, k, fX, fY, 0, 0, 0);
}
// k has no effect, not even when negative, as kTag has neither a grid nor a hide value.
void SetTagSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kTag, k, fX, fY, 0, 0, 0);
}
void SetIconSprite8x8(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                      float fH, uint8_t byAlpha) {
  // Cells past the last icon show the stand-in cell; the hide value still hides.
  const int32_t nCell =
      k >= static_cast<int32_t>(kIcon8x8Overflow) && k != kIcon8x8.nHideAt ? static_cast<int32_t>(kIcon8x8OverflowCell) : k;
  // Cell 59 stays 59, 60 becomes 56, and 72 passes unchanged and hides. Numbers above 72 also
  // become 56, while a negative k passes through and is hidden by SetIcon.
  SetIcon(pHolder, pSprite, kIcon8x8, k == kIcon8x8.nHideAt ? k : nCell, fX, fY, fW, fH, byAlpha);
}
void SetIconSprite4x16(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                       float fH) {
  SetIcon(pHolder, pSprite, kIcon4x16, k, fX, fY, fW, fH, 0);
}
void SetCharaIconSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                        float fH) {
  // With fX 100 and fW 64 the picture runs from 84 to 148.
  SetIcon(pHolder, pSprite, kCharaIcon, k, fX, fY, fW, fH, 0);
}
void SetIconSprite3x1(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kIcon3x1, k, fX, fY, 0, 0, 0);
}
void SetLabelSprite1x2(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kLabel1x2, k, fX, fY, 0, 0, 0);
}
void SetIconSprite1x6(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                      float fH) {
  SetIcon(pHolder, pSprite, kIcon1x6, k, fX, fY, fW, fH, 0);
}
void SetBannerSprite1x19(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                         float fH) {
  SetIcon(pHolder, pSprite, kBanner1x19, k, fX, fY, fW, fH, 0);
}
void SetBannerSprite1x19At(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kBanner1x19At, k, fX, fY, 0, 0, 0);
}
void SetIconSprite1x3(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kIcon1x3, k, fX, fY, 0, 0, 0);
}
void SetHeadingSprite1x3(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kHeading1x3, k, fX, fY, 0, 0, 0);
}
// As with the tag, k is ignored and the whole entry is shown.
void SetSmallBannerSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  SetIcon(pHolder, pSprite, kSmallBanner, k, fX, fY, 0, 0, 0);
}
void SetPulseBannerSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t dwCounter, float fX, float fY) {
  // Must come first: it sets up the sprite whose colour is then given the pulsing alpha. The
  // counter is not a cell here, so 0 is passed.
  SetIcon(pHolder, pSprite, kPulseBanner, 0, fX, fY, 0, 0, 0);
  // Half a sine wave over 60 counts, so the sine is never negative and alpha stays between 127 and
  // 255. Counter 15 gives 255 - 128 * 0.707, cut to 164; counter 30 gives 127; counter 60 is back
  // at 255.
  const uint32_t dwAlpha =
      dwCounter == 0 ? 255u
                     : static_cast<uint32_t>(255.0f - 128.0f * std::sin(std::numbers::pi_v<float> *
                                                                         static_cast<float>(dwCounter % 60) / 60.0f));
  pSprite->m_dwColor = WithAlpha(pSprite->m_dwColor, dwAlpha);
}
void SetGlintSpriteA(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t dwCounter, float fX, float fY) {
  SetIcon(pHolder, pSprite, kGlintA, GlintCell(dwCounter), fX, fY, 0, 0, 0);
}
void SetGlintSpriteB(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t dwCounter, float fX, float fY) {
  SetIcon(pHolder, pSprite, kGlintB, GlintCell(dwCounter), fX, fY, 0, 0, 0);
}
void SetSheetSpriteRect(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t n, float fX, float fY, float fW,
                        float fH) {
  // Checked before n is narrowed to 16 bits and used as an atlas index.
  if (n < 0 || n >= static_cast<int32_t>(kUiAtlasEntryCount)) {
    Hide(&pSprite->m_Prim);
    return;
  }
  // A temporary row without grid, hide value or size, so SetIcon shows the whole entry at the
  // caller's size.
  S_ICON_SETTER member{static_cast<uint16_t>(n), 0, 0, -1, false, 0, 0, EExtra::None};
  SetIcon(pHolder, pSprite, member, 0, fX, fY, fW, fH, 0);
}

// pSprites2 must point to two sprites, as both are written on every call. A count of 0 or less
// hides both.
void BuildIconGridSprites(const CUiCommonResources* pHolder, CPrimSprt* pSprites2, float fX, float fY, int32_t nCount,
                          int32_t nSelected) {
  // The pen starts one full row left of fX: with fX 200 and two icons they cover 104 to 152 and
  // 152 to 200. The row ends at fX only for counts up to 2, since no third sprite is drawn.
  float fPen = fX - 48.0f * static_cast<float>(nCount);
  for (int32_t i = 0; i < 2; ++i) {
    CPrimSprt* pSprite = &pSprites2[i];
    if (i >= nCount) {
      // Hides what an earlier call with a larger count may have left showing.
      Hide(&pSprite->m_Prim);
      continue;
    }
    Show(&pSprite->m_Prim);
    SetPrimPicture(pSprite, PageTexture(pHolder, kPage26));
    // Icon 0 starts at texel (192, 960) and icon 1 at (240, 960); with two icons the row term
    // below stays 0.
    const float fTX = 192.0f + 48.0f * static_cast<float>(i % 2);
    const float fTY = 960.0f + 48.0f * static_cast<float>(i / 2);
    SetTexelUV(pSprite, fTX, fTY, fTX + 48.0f, fTY + 48.0f, kPage26Size, kPage26Size);
    SetRect(pSprite, fPen, fY, fPen + 48.0f, fY + 48.0f);
    fPen += 48.0f;
    // A selection outside the shown icons matches none, and all of them are drawn grey.
    const bool bSelected = i == nSelected;
    pSprite->m_Prim.SetCombineMode(bSelected ? 0 : 4);
    pSprite->m_dwColor = bSelected ? kWhite : Rgba(160, 160, 160, 255);
  }
}
