// The information rows of the character, horse and weapon screens: a label icon at the
// left (one cell of an 18-cell strip on the common sheet, 96 x 32) and a value ending
// 288 units further on (a text, a number, a ratio, a stat bar with its number or a
// label picture). Each builder fills the row's sprites (the icon first, then the
// value's, consecutive) and shows them; none queues or allocates.
//
// Main thread only (the names use the font set's shared text state).
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

class CUiCommonResources;

constexpr uint32_t kInfoRowIconCells = 18;
constexpr float kInfoRowValueOffset = 288.0f;

// Sprites after the icon, per row kind.
constexpr uint32_t kInfoRowRankGlyphs = 40;
constexpr uint32_t kInfoRowRatioGlyphs = 11;
constexpr uint32_t kInfoRowValueGlyphs = 4;  // after the 3 bar sprites
constexpr uint32_t kInfoRowHorseNameGlyphs = 33;
constexpr uint32_t kInfoRowWeaponNameGlyphs = 40;
constexpr uint32_t kInfoRowNumberGlyphs = 8;

// Icon cell k of the strip at (x, y), 96 x 32; a cell outside the strip hides it.
void SetInfoRowIcon(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);

// Rank title on one line, narrowed to 184 units when longer.
void BuildInfoRowIcon0(const CUiCommonResources* pHolder, CPrimSprt* pRow41, float fX, float fY, int32_t nRank);
// "%d/%d" in the small number font.
void BuildInfoRowRatio(const CUiCommonResources* pHolder, CPrimSprt* pRow12, float fX, float fY, int32_t nValue,
                       int32_t nTotal);
// A stat bar (fraction value / 1000, not clamped) and "%d" in four glyphs; rows 2 to 5
// differ by icon and bar colour.
void BuildInfoRowValue2(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue);
void BuildInfoRowValue3(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue);
void BuildInfoRowValue4(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue);
void BuildInfoRowValue5(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue);
// The horse name of two word indexes, narrowed to 184 units when longer.
void BuildInfoRowHorseName(const CUiCommonResources* pHolder, CPrimSprt* pRow34, float fX, float fY,
                           int32_t nFirstWord, int32_t nSecondWord);
// The weapon name (no name above identifier 122), narrowed to 184 units when longer.
void BuildInfoRowWeaponName(const CUiCommonResources* pHolder, CPrimSprt* pRow41, float fX, float fY,
                            uint32_t dwWeaponId);
// Label cell k of the 4 x 23 label grid ending at x + 288 (92 hides it).
void BuildInfoRowIcon8(const CUiCommonResources* pHolder, CPrimSprt* pRow2, float fX, float fY, int32_t k);
// "%d" in the small number font, up to eight glyphs.
void BuildInfoRowNumber(const CUiCommonResources* pHolder, CPrimSprt* pRow9, float fX, float fY, int32_t nValue);
