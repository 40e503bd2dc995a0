/*
 * Fills the prim blocks of the horse and weapon information panels from save records. The small
 * lookups first turn raw record values into levels, cells, indices and power, bounding damaged
 * values on the way; the two build functions then lay frame, texts, icons and bars at offsets from
 * the panel's corner. Nothing is queued here: the caller owns the block and draws it. Optional
 * sprites are shown or hidden explicitly on each build, so one block can be filled again for
 * another item.
 */
#include "ui/panels/info_panels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_names.h"
#include "ui/panels/info_rows.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

namespace {

// The highest experience of each level, in ascending order, which the search in GetHorsePanelLevel
// needs. The last level holds 5000 alone.
constexpr int32_t kLevelThreshold[5] = {999, 1999, 2999, 4999, 5000};
// A sheet of 5 by 3 cells, so portrait cells run from 0 to 14.
constexpr uint32_t kPortraitEntry = 141;
constexpr uint32_t kPortraitColumns = 5;
constexpr uint32_t kPortraitRows = 3;
constexpr uint32_t kBandColour = ui_prim::Rgba(255, 255, 255, 128);
constexpr int32_t kHorseSkillLabel = 81;
constexpr int32_t kWeaponSkillLabel = 71;
constexpr uint32_t kHorseSkillBits = 11;
constexpr uint32_t kWeaponSkillBits = 10;
constexpr int32_t kStatBarColour = 4;

// Weapon base power by identifier: 60, 64, 56 by grade; the twelve identifiers 159 to
// 170 have none.
constexpr auto kWeaponBasePower = [] {
  // Built at compile time from the identifier modulo 3: 0 gives 60, 1 gives 64, 2 gives 56, 3
  // gives 60 again.
  std::array<uint8_t, kWeaponIdEmpty> a{};
  for (uint32_t i = 0; i < kWeaponIdEmpty; ++i) {
    constexpr uint8_t kByGrade[3] = {60, 64, 56};
    a[i] = i >= 159 && i <= 170 ? 0 : kByGrade[i % 3];
  }
  return a;
}();
// Identifiers 0 to 173 index the table. If kWeaponIdEmpty changes, this stops the build so that
// the range without power gets looked at again.
static_assert(kWeaponBasePower.size() == 174);

// A small-number-font text right-aligned to x, all its glyphs shown.
void LayNumber(const CUiCommonResources* pHolder, CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszText, float fX,
               float fY) {
  // dwGlyphs is both the limit for the text and the number of sprites shown below, so it must not
  // exceed the array at pGlyphs.
  BuildSmallFontText(pHolder, PrimHeader(pGlyphs), pszText, dwGlyphs, kPanelAlignRight, fX, fY, 16.0f, 32.0f);
  for (uint32_t i = 0; i < dwGlyphs; ++i) ui_prim::Show(&pGlyphs[i].m_Prim);
}

// Label sprites for the lowest set bits of a mask, stacked 32 units apart; the rest hidden.
template <size_t N>
void SetSkillLabels(const CUiCommonResources* pHolder, CPrimSprt (&aLabel)[N], uint32_t dwMask, uint32_t dwBits,
                    int32_t nFirstCell, float fX, float fY) {
  // Counts filled labels and also gives the row, so gaps in the mask leave no gaps on screen: mask
  // 0b101 with first cell 71 puts cell 71 at fY and cell 73 at fY + 32. Once N labels are filled,
  // higher bits are ignored.
  size_t nShown = 0;
  for (uint32_t b = 0; b < dwBits && nShown < N; ++b) {
    if (((dwMask >> b) & 1u) == 0) continue;
    SetLabelSprite4x23(pHolder, &aLabel[nShown], nFirstCell + static_cast<int32_t>(b), fX,
                       fY + 32.0f * static_cast<float>(nShown));
    ++nShown;
  }
  // The block may still show labels of an item with more skills.
  for (size_t i = nShown; i < N; ++i) ui_prim::Hide(&aLabel[i].m_Prim);
}

}  // namespace

// Indexed by the weapon identifier modulo kWeaponGradeCount. The 256 by 168 matches the rectangle
// that BuildWeaponInfoPanel gives the picture.
const S_UI_ATLAS_ENTRY g_aWeaponPicture[kWeaponGradeCount] = {
    {0, 0, 720, 336, 256, 168, 1024, 1024},
    {0, 1, 720, 0, 256, 168, 1024, 1024},
    {0, 2, 720, 168, 256, 168, 1024, 1024},
};

S_HORSE_PANEL_LEVEL GetHorsePanelLevel(int32_t iExperience) {
  // Compared as unsigned: a negative value is as damaged as one above 5,000.
  const uint32_t dwExperience = static_cast<uint32_t>(iExperience);
  // The first threshold not below the value wins: 999 gives level 0 and next 1000, 1500 gives
  // level 1 and next 2000. At 5000 there is no further level, so the next value stays 5000.
  for (int32_t i = 0; i < 5; ++i) {
    if (dwExperience <= static_cast<uint32_t>(kLevelThreshold[i])) {
      return {i, i < 4 ? kLevelThreshold[i] + 1 : kLevelThreshold[4]};
    }
  }
  // Reached only by values above 5000 in the unsigned comparison; they show as the lowest level.
  return {0, 1000};
}

// Four descriptions per growth type, chosen by how many of the low four aptitude bits are set,
// with no bits counted as one. Aptitude 0b0111 and growth type 2 give (3 - 1) + 4 * 2 = 10.
int32_t GetHorseDescriptionIndex(int32_t iAptitude, int32_t iGrowthType) {
  const int32_t nEyes = std::max(1, std::popcount(static_cast<uint32_t>(iAptitude) & 0xFu));
  // 64-bit, so a damaged grade cannot overflow into a valid index.
  const int64_t nIndex = static_cast<int64_t>(nEyes - 1) + 4 * static_cast<int64_t>(iGrowthType);
  // -1 lies outside the description table, so the text lookup answers with the empty text.
  return nIndex >= 0 && nIndex < static_cast<int64_t>(kHorseDescriptionCount) ? static_cast<int32_t>(nIndex) : -1;
}

// Model 60 starts at cell 0 and model 61 at cell 6, each adding the coat, so coat 3 of model 61 is
// cell 9. Models 62 to 64 have one cell each and ignore the coat. The sum is 64-bit so that a huge
// coat cannot overflow, and a cell off the sheet falls back to 0.
int32_t GetHorsePortraitCell(int32_t iModel, int32_t iCoat) {
  int64_t nCell = 0;
  switch (iModel) {
    case 60: nCell = iCoat; break;
    case 61: nCell = static_cast<int64_t>(iCoat) + 6; break;
    case 62: nCell = 12; break;
    case 63: nCell = 13; break;
    case 64: nCell = 14; break;
    default: nCell = 0; break;
  }
  return nCell >= 0 && nCell < static_cast<int64_t>(kPortraitColumns * kPortraitRows) ? static_cast<int32_t>(nCell) : 0;
}

// Base power plus bonus, capped at 100: identifier 1 with bonus 20 gives 84, with bonus 50 it
// gives 100. The 64-bit sum keeps a huge bonus from wrapping round to a small number.
uint32_t GetWeaponPower(uint32_t dwWeaponId, uint32_t dwPowerBonus) {
  if (dwWeaponId >= kWeaponIdEmpty) return 0;
  const uint64_t qwPower = uint64_t{kWeaponBasePower[dwWeaponId]} + dwPowerBonus;
  return static_cast<uint32_t>(std::min<uint64_t>(qwPower, 100));
}

// pBlock must not be null. nPlayer affects only the marker in the top right part.
void BuildHorseInfoPanel(const CUiCommonResources* pHolder, S_HORSE_PANEL_BLOCK* pBlock, const S_HORSE_RECORD& horse,
                         float fX, float fY, int32_t nPlayer) {
  S_HORSE_PANEL_BLOCK& b = *pBlock;
  BuildWindowFrameSprites(pHolder, b.m_aFrame, fX, fY, 480.0f, 368.0f, false, 0);
  BuildFadeBandQuads(pHolder, b.m_aBand, fX + 32.0f, fY + 32.0f, 32.0f, 352.0f, 96.0f, kBandColour);

  char szName[kHorseNameBytes];
  FormatHorseName(szName, horse.m_iNameAdjective, horse.m_iNameNoun);
  LayPanelText(b.m_aName, 33, szName, fX, fY, 22.0f, 32.0f, 1280.0f, 204.0f, kPanelAlignLeft);

  const S_HORSE_PANEL_LEVEL level = GetHorsePanelLevel(horse.m_iExperience);
  BuildLevelText(pHolder, b.m_aLevel, level.nLevel, fX + 308.0f, fY - 5.0f, 24.0f, 36.0f, 255);
  SetBadgeSprite3x1(pHolder, &b.m_Badge, horse.m_iTemperament, fX + 152.0f, fY + 56.0f);

  // The portrait depends on model and coat, while the breed name below comes from m_iType.
  SetSpriteAtlasCell(g_UiAtlas[kPortraitEntry], &b.m_Portrait, GetUiSheet(pHolder), kPortraitColumns, kPortraitRows,
                     static_cast<uint32_t>(GetHorsePortraitCell(horse.m_iModel, horse.m_iBreed)));
  ui_prim::SetRect(&b.m_Portrait, fX, fY + 48.0f, fX + 200.0f, fY + 216.0f);
  ui_prim::Show(&b.m_Portrait.m_Prim);

  // The breed name: on one line at 20 units a glyph when it fits 180 units at 14, else
  // at 14 from further left.
  SetInfoRowIcon(pHolder, &b.m_BreedIcon, 0, fX + 200.0f, fY + 48.0f);
  const char* pszBreed = GetHorseBreedNameText(horse.m_iType);
  float fHeight = 0.0f;
  const CUiFontSet* pFonts = GetUiFontSet();
  // A trial run at the narrow size that lays no glyphs into the block. A default layout stands in
  // when there is no font set.
  MeasureText(pszBreed, pFonts != nullptr ? pFonts->m_Text : S_TEXT_LAYOUT{}, 14.0f, 28.0f, 0.0f, 180.0f, nullptr,
              &fHeight);
  // One line is 28 units high, so a greater height means the name broke onto a second line.
  if (fHeight > 28.0f) {
    LayPanelText(b.m_aBreed, 32, pszBreed, fX + 292.0f, fY + 50.0f, 14.0f, 28.0f, 1280.0f, 204.0f, kPanelAlignLeft);
  } else {
    LayPanelText(b.m_aBreed, 32, pszBreed, fX + 472.0f, fY + 50.0f, 20.0f, 28.0f, 1280.0f, 180.0f, kPanelAlignRight);
  }

  SetInfoRowIcon(pHolder, &b.m_ExperienceIcon, 1, fX + 200.0f, fY + 80.0f);
  char szText[32];
  std::snprintf(szText, sizeof szText, "%d/%d", horse.m_iExperience, level.nNext);
  // Nine glyphs hold the longest regular text, "4999/5000".
  LayNumber(pHolder, b.m_aExperience, 9, szText, fX + 472.0f, fY + 80.0f);

  // Stats 1 to 4 of the panel are the record's stats 0, 3, 4 and 2.
  struct SStatRow {
    int32_t nIcon;
    int32_t nStat;
  };
  constexpr SStatRow kStatRows[4] = {{12, 0}, {13, 3}, {14, 4}, {4, 2}};
  for (int32_t i = 0; i < 4; ++i) {
    S_PANEL_STAT_ROW& row = b.m_aStat[i];
    const float fRowY = fY + 112.0f + 32.0f * static_cast<float>(i);
    const int32_t nValue = horse.m_iStat[kStatRows[i].nStat];
    SetInfoRowIcon(pHolder, &row.m_Icon, kStatRows[i].nIcon, fX + 200.0f, fRowY);
    // A stat of 500 fills the bar; 250 gives 0.5. The value is passed on without a clamp here.
    BuildStatBar(pHolder, row.m_aBar, fX + 304.0f, fRowY + 8.0f, 112.0f, 16.0f, kStatBarColour,
                 static_cast<float>(nValue) / 500.0f);
    std::snprintf(szText, sizeof szText, "%d", nValue);
    LayNumber(pHolder, row.m_aGlyph, 3, szText, fX + 472.0f, fRowY);
  }

  SetInfoRowIcon(pHolder, &b.m_SkillIcon, 15, fX + 200.0f, fY + 240.0f);
  SetSkillLabels(pHolder, b.m_aSkill, static_cast<uint32_t>(horse.m_iSkills), kHorseSkillBits, kHorseSkillLabel,
                 fX + 344.0f, fY + 240.0f);

  // Wraps at 192 units to stay in the column under the portrait, which is 200 wide and ends at fY
  // + 216.
  LayPanelText(b.m_aDescription, 128,
               GetHorseDescriptionText(GetHorseDescriptionIndex(horse.m_iAptitude, horse.m_iGrowthType)), fX + 2.0f,
               fY + 224.0f, 16.0f, 28.0f, 192.0f, 0.0f, kPanelAlignLeft);

  // Any other number, such as -1, means no player's marker.
  if (nPlayer == 0 || nPlayer == 1) {
    SetStateBadgeSpriteA(pHolder, &b.m_Marker, nPlayer, fX + 428.0f, fY, 255);
  } else {
    ui_prim::Hide(&b.m_Marker.m_Prim);
  }
}

// Draws whatever picture entry and texture it is given, so the caller must pass a pair that
// belongs together. pBlock must not be null.
void BuildWeaponInfoPanel(const CUiCommonResources* pHolder, S_WEAPON_PANEL_BLOCK* pBlock, const S_WEAPON_SLOT& slot,
                          const S_UI_ATLAS_ENTRY& picture, float fX, float fY, bool bTag,
                          const zeb2::CDX9TexContext* pPack) {
  S_WEAPON_PANEL_BLOCK& b = *pBlock;
  BuildWindowFrameSprites(pHolder, b.m_aFrame, fX, fY, 496.0f, 256.0f, false, 0);
  BuildFadeBandQuads(pHolder, b.m_aBand, fX + 32.0f, fY + 48.0f, 32.0f, 368.0f, 96.0f, kBandColour);
  LayPanelText(b.m_aName, 40, GetWeaponNameText(slot.m_dwWeaponId), fX + 8.0f, fY + 16.0f, 22.0f, 32.0f, 1280.0f,
               252.0f, kPanelAlignLeft);
  // The grade is the remainder by kWeaponGradeCount, taken on the unsigned identifier and so not
  // negative: identifier 7 gives 1.
  SetStateBadgeSpriteB(pHolder, &b.m_GradeBadge, static_cast<int32_t>(slot.m_dwWeaponId % kWeaponGradeCount),
                       fX + 268.0f, fY + 16.0f, 255);

  SetSpriteAtlasEntry(picture, &b.m_Picture, pPack);
  ui_prim::SetRect(&b.m_Picture, fX, fY + 64.0f, fX + 256.0f, fY + 232.0f);
  ui_prim::Show(&b.m_Picture.m_Prim);
  // Clamped before the cast, so a huge badge value stays a large positive number instead of
  // turning negative.
  SetBadgeSprite3x1(pHolder, &b.m_Badge, static_cast<int32_t>(std::min<uint32_t>(slot.m_dwBadge, 0x7FFFFFFFu)),
                    fX + 208.0f, fY + 72.0f);

  SetInfoRowIcon(pHolder, &b.m_PowerIcon, 16, fX + 264.0f, fY + 64.0f);
  char szText[16];
  std::snprintf(szText, sizeof szText, "%u", GetWeaponPower(slot.m_dwWeaponId, slot.m_dwPowerBonus));
  // Three glyphs are enough because GetWeaponPower stops at 100.
  LayNumber(pHolder, b.m_aPower, 3, szText, fX + 496.0f, fY + 64.0f);

  SetInfoRowIcon(pHolder, &b.m_SkillIcon, 17, fX + 264.0f, fY + 96.0f);
  SetSkillLabels(pHolder, b.m_aSkill, slot.m_dwAbilityBits, kWeaponSkillBits, kWeaponSkillLabel, fX + 368.0f,
                 fY + 96.0f);

  if (bTag) {
    SetTagSprite(pHolder, &b.m_Tag, 0, fX + 424.0f, fY + 16.0f);
  } else {
    ui_prim::Hide(&b.m_Tag.m_Prim);
  }
}

// Chooses the picture by grade and the texture by player, then hands both to BuildWeaponInfoPanel.
void BuildWeaponInfoPanelOfPlayer(const CUiCommonResources* pHolder, S_WEAPON_PANEL_BLOCK* pBlock,
                                  const S_WEAPON_SLOT& slot, int32_t nPlayer, float fX, float fY, bool bTag) {
  // The grade of the unsigned identifier is always a picture of the three.
  const uint32_t dwGrade = slot.m_dwWeaponId % kWeaponGradeCount;
  // Checks the player before indexing m_apCharaPicture; without a holder, or for a player other
  // than 0 and 1, the texture is null.
  const zeb2::CDX9TexContext* pPack =
      pHolder != nullptr && (nPlayer == 0 || nPlayer == 1) ? pHolder->m_apCharaPicture[nPlayer] : nullptr;
  BuildWeaponInfoPanel(pHolder, pBlock, slot, g_aWeaponPicture[dwGrade], fX, fY, bTag, pPack);
}
