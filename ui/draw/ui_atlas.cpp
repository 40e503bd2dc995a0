/*
 * Maps rectangles measured in texels on shared UI pages to the texture coordinates of sprites and
 * quads. A table row gives the page and rectangle; the code normalises the whole rectangle, or one
 * cell of a grid laid over it, by the page size and writes the resulting edges into the primitive.
 * The setters that take a texture pack also look up the page's texture and record whether it was
 * found. Apart from the strip row setter, which also places the sprite, position stays with the
 * caller, and colour and depth are left alone throughout. The table is constant and nothing is
 * remembered between calls.
 */
#include "ui/draw/ui_atlas.h"

#include "engine/render/dx9_device_resources.h"
#include "ui/draw/prim.h"

// The common UI sheet's rectangles. Fixed by the sheet's layout: the HUD font sheet 76
// and the small number font 77, the plates 146-162 and the frames 168-177, and the
// places and sizes other code relies on when it reads a page by texels: the difficulty
// strip 30, the badges 53, the icon pair 54, the skill-name grid 58, the command label
// strips 61 and 90 (19 rows of 280 x 44), the speaker window frame 66, the progress
// bar 70, the level-up and new-item strips 73 and 74, the page titles 89, the side
// panel 80, the base gauge's disc 92 (its ring reads the same texels), the KO digits
// 93, the scroll bar 121, the banner strip 132, the window frame corners 118, border
// 120, highlight 134, ornament 135 and tag 122, the side bar pieces 130 and 131. Grids
// keep their cell sizes. The other entries are laid into the space left between them
// and the pieces read by texels (list plate rows, effect icons, horse markers, skill
// icons, the menu header strip and the like); no two overlap.
// Page 34 holds only the ring selector's pictures and page 25 the notice word pieces
// above its entries.
const S_UI_ATLAS_ENTRY g_UiAtlas[kUiAtlasEntryCount] = {
    // page, id,  x,    y,    w,    h,   page w, page h
    {  0,   0,    0,    0,   64,   64,   64,   64},
    {  1,   1,    0,    0,    8,   16,    8,   16},
    {  2,   2,    0,    0,    8,   16,    8,   16},
    {  3,   3,    0,    0,   64,   64,   64,   64},
    {  4,   4,    0,    0,    8,    8,    8,    8},
    {  5,   5,    0,    0,   64,   64,   64,   64},
    {  6,   6,    0,    0,   64,   64,   64,   64},
    {  7,   7,    0,    0,   64,    8,   64,    8},
    {  8,   8,    0,    0,   64,   64,   64,   64},
    {  9,   9,    0,    0,    8,    8,    8,    8},
    { 10,  10,    0,    0,    8,   32,    8,   32},
    { 11,  11,    0,    0,   64,   64,   64,   64},
    { 12,  12,    0,    0,   64,   64,   64,   64},
    { 13,  13,    0,    0,   64,   64,   64,   64},
    { 14,  14,    0,    0,   64,   64,   64,   64},
    { 15,  15,    0,    0,   64,   64,   64,   64},
    { 16,  16,    0,    0,    8,   16,    8,   16},
    { 17,  17,    0,    0,   64,   64,   64,   64},
    { 18,  18,    0,    0,   64,   64,   64,   64},
    { 19,  19,    0,    0,   64,   64,   64,   64},
    { 20,  20,    0,    0,   64,   64,   64,   64},
    { 21,  21,    0,    0,   64,   64,   64,   64},
    { 22,  22,    0,    0,   64,   64,   64,   64},
    { 23,  23,    0,    0,   64,   64,   64,   64},
    { 24,  24,    0,    0,  376,  168, 1024,  256},
    { 24,  25,  384,    0,  256,  256, 1024,  256},
    { 24,  26,  640,    0,  168,   48, 1024,  256},
    { 25,  27,  176,  480,   80,   32,  256,  512},
    { 25,  28,    0,  416,  256,   64,  256,  512},
    { 25,  29,    0,  480,  176,   32,  256,  512},
    { 26,  30,  880,  768,  112,  200, 1024, 1024},
    { 26,  31,  512,  836,  128,   32, 1024, 1024},
    { 26,  32,  936,  408,   32,   32, 1024, 1024},
    { 26,  33,    0,  880,  120,   32, 1024, 1024},
    { 26,  34,  936,  232,   32,   32, 1024, 1024},
    { 26,  35,  968,  232,   32,   32, 1024, 1024},
    { 26,  36,  984,  184,   32,   32, 1024, 1024},
    { 26,  37,  968,  408,   32,   32, 1024, 1024},
    { 26,  38,  936,  440,   32,   32, 1024, 1024},
    { 26,  39,  968,  440,   32,   32, 1024, 1024},
    { 26,  40,  936,  472,   32,   32, 1024, 1024},
    { 26,  41,  968,  472,   32,   32, 1024, 1024},
    { 26,  42,  936,  504,   32,   32, 1024, 1024},
    { 26,  43,  968,  504,   32,   32, 1024, 1024},
    { 26,  44,  936,  536,   32,   32, 1024, 1024},
    { 26,  45,  968,  536,   32,   32, 1024, 1024},
    { 26,  46,  936,  568,   32,   32, 1024, 1024},
    { 26,  47,  968,  568,   32,   32, 1024, 1024},
    { 26,  48,  936,  600,   32,   32, 1024, 1024},
    { 26,  49,  968,  600,   32,   32, 1024, 1024},
    { 26,  50,  936,  632,   32,   32, 1024, 1024},
    { 26,  51,  968,  632,   32,   32, 1024, 1024},
    { 26,  52,  936,  664,   32,   32, 1024, 1024},
    { 26,  53,  936,  280,   64,   64, 1024, 1024},
    { 26,  54,  192,  960,   96,   48, 1024, 1024},
    { 26,  55,  880,  968,   96,   40, 1024, 1024},
    { 26,  56,  936,   88,   64,   96, 1024, 1024},
    { 26,  57,  120,  880,   96,   40, 1024, 1024},
    { 26,  58,    0,    0,  512,  736, 1024, 1024},
    { 26,  59,  672,  988,  200,   32, 1024, 1024},
    { 26,  60,  512,  868,  120,   32, 1024, 1024},
    { 26,  61,  512,    0,  280,  836, 1024, 1024},
    { 26,  62,    0,  832,  320,   48, 1024, 1024},
    { 26,  63,  320,  832,   64,   64, 1024, 1024},
    { 26,  64,  384,  832,   64,   64, 1024, 1024},
    { 26,  65,  968,  664,   32,   32, 1024, 1024},
    { 26,  66,  640,  836,  240,  152, 1024, 1024},
    { 26,  67,  936,  184,   48,   48, 1024, 1024},
    { 26,  68,    0,  736,  384,   96, 1024, 1024},
    { 26,  69,  936,  696,   32,   32, 1024, 1024},
    { 26,  70,  936,  344,   56,   64, 1024, 1024},
    { 26,  71,  448,  832,   64,   64, 1024, 1024},
    { 26,  72,  936,    0,   88,   88, 1024, 1024},
    { 26,  73,  792,    0,  144,  384, 1024, 1024},
    { 26,  74,  792,  384,  144,  384, 1024, 1024},
    { 27,  75,    0,    0,  448,  104,  512,  128},
    { 28,  76,  480, 1184,  512,  192, 1024, 2048},
    { 28,  77,    0, 1636,  256,  128, 1024, 2048},
    { 28,  78,  832,  960,  192,  176, 1024, 2048},
    { 28,  79,  480,  928,  320,  240, 1024, 2048},
    { 28,  80,  760,    0,  144,  608, 1024, 2048},
    { 28,  81,  560, 1792,   32,   32, 1024, 2048},
    { 28,  82,  336,  768,  128,   32, 1024, 2048},
    { 28,  83,  800,  608,   64,  256, 1024, 2048},
    { 28,  84,  560, 1824,   32,   32, 1024, 2048},
    { 28,  85,  880, 1584,   48,   48, 1024, 2048},
    { 28,  86,  904,    0,   96,  576, 1024, 2048},
    { 28,  87,  896,  608,  128,  352, 1024, 2048},
    { 28,  88,  256, 1712,  216,   80, 1024, 2048},
    { 28,  89,    0,    0,  480,  768, 1024, 2048},
    { 28,  90,  480,    0,  280,  836, 1024, 2048},
    { 28,  91,  480, 1520,  400,   64, 1024, 2048},
    { 28,  92,  248, 1944,   80,   80, 1024, 2048},
    { 28,  93,    0,  836,  800,   80, 1024, 2048},
    { 28,  94,    0,  768,  232,   32, 1024, 2048},
    { 28,  95,  232,  768,  104,   32, 1024, 2048},
    { 28,  96,  560, 1856,   32,   32, 1024, 2048},
    { 28,  97,  480, 1376,  480,  144, 1024, 2048},
    { 28,  98,  432, 1556,   48,   48, 1024, 2048},
    { 28,  99,  864, 1760,  120,  104, 1024, 2048},
    { 28, 100,  904, 1872,  120,  104, 1024, 2048},
    { 28, 101,  160, 1556,  128,   32, 1024, 2048},
    { 28, 102,  368, 1556,   64,   64, 1024, 2048},
    { 28, 103,  928, 1584,   16,   16, 1024, 2048},
    { 28, 104,  944, 1584,   16,   16, 1024, 2048},
    { 28, 105,  960, 1584,   16,   16, 1024, 2048},
    { 28, 106,  832, 1136,   48,   48, 1024, 2048},
    { 28, 107,  880, 1136,   48,   48, 1024, 2048},
    { 28, 108,  512, 1912,   32,   32, 1024, 2048},
    { 28, 109,  544, 1912,   32,   32, 1024, 2048},
    { 28, 110,  576, 1912,   32,   32, 1024, 2048},
    { 28, 111,  512, 1944,   32,   32, 1024, 2048},
    { 28, 112,  544, 1944,   32,   32, 1024, 2048},
    { 28, 113,  576, 1944,   32,   32, 1024, 2048},
    { 28, 114,  160, 1588,  168,   40, 1024, 2048},
    { 28, 115,  256, 1792,  160,  120, 1024, 2048},
    { 28, 116,  416, 1792,  144,  120, 1024, 2048},
    { 28, 117,    0, 1764,  144,  192, 1024, 2048},
    { 28, 118,  960, 1440,   64,   64, 1024, 2048},
    { 28, 119,  512, 1976,   32,   32, 1024, 2048},
    { 28, 120,    0, 1972,   64,   64, 1024, 2048},
    { 28, 121,  760,  704,   32,   24, 1024, 2048},
    { 28, 122,  400, 1952,   72,   32, 1024, 2048},
    { 28, 123,  544, 1976,   32,   32, 1024, 2048},
    { 28, 124,  872, 1680,   56,   32, 1024, 2048},
    { 28, 125,  928, 1680,   56,   24, 1024, 2048},
    { 28, 126,  872, 1712,   56,   24, 1024, 2048},
    { 28, 127,  928, 1704,   56,   24, 1024, 2048},
    { 28, 128,  872, 1736,   56,   24, 1024, 2048},
    { 28, 129,  928, 1728,   56,   24, 1024, 2048},
    { 28, 130,  192, 1764,   56,   24, 1024, 2048},
    { 28, 131,  192, 1788,   56,   24, 1024, 2048},
    { 28, 132,  760,  608,   40,   56, 1024, 2048},
    { 28, 133,  576, 1976,   32,   32, 1024, 2048},
    { 28, 134,   64, 1972,   64,   64, 1024, 2048},
    { 28, 135,  328, 1952,   72,   80, 1024, 2048},
    { 28, 136,    0,  800,  224,   32, 1024, 2048},
    { 28, 137,  224,  800,  224,   32, 1024, 2048},
    { 29, 138,    0,    0, 1024, 1024, 1024, 1024},
    { 30, 139,    0,    0, 1024, 2048, 1024, 2048},
    { 31, 140,    0,    0, 1024,  512, 1024, 2048},
    { 32, 141,    0,    0, 1000,  504, 1024, 2048},
    { 33, 142,    0, 1840,   64,  184,  256, 2048},
    { 31, 143,    0, 1480,  256,  256, 1024, 2048},
    { 31, 144,    0,  512, 1024,  968, 1024, 2048},
    { 32, 145,    0,  504,  384,  912, 1024, 2048},
    { 35, 146,    0,    0,  320,  120, 1024, 1024},
    { 35, 147,  320,    0,  320,  120, 1024, 1024},
    { 35, 148,  640,    0,  320,  120, 1024, 1024},
    { 35, 149,    0,  120,  320,  120, 1024, 1024},
    { 35, 150,  320,  120,  320,  120, 1024, 1024},
    { 35, 151,  640,  120,  320,  120, 1024, 1024},
    { 35, 152,    0,  240,  320,  120, 1024, 1024},
    { 35, 153,  320,  240,  320,  120, 1024, 1024},
    { 35, 154,  640,  240,  320,  120, 1024, 1024},
    { 35, 155,    0,  360,  320,  120, 1024, 1024},
    { 35, 156,  320,  360,  320,  120, 1024, 1024},
    { 35, 157,  640,  360,  320,  120, 1024, 1024},
    { 35, 158,    0,  480,  320,  120, 1024, 1024},
    { 35, 159,  320,  480,  320,  120, 1024, 1024},
    { 35, 160,  640,  480,  320,  120, 1024, 1024},
    { 35, 161,    0,  600,  320,  120, 1024, 1024},
    { 35, 162,  320,  600,  320,  120, 1024, 1024},
    { 36, 163,    0,    0,  400,  152, 1024,  512},
    { 36, 164,  400,    0,  400,  152, 1024,  512},
    { 36, 165,    0,  152,  400,  152, 1024,  512},
    { 36, 166,  400,  152,  400,  152, 1024,  512},
    { 36, 167,    0,  304,  400,  152, 1024,  512},
    { 37, 168,    0,    0,  256,  256, 1024,  512},
    { 37, 169,  256,    0,  256,  256, 1024,  512},
    { 37, 170,  512,    0,  256,  256, 1024,  512},
    { 37, 171,  768,    0,  256,  256, 1024,  512},
    { 37, 172,    0,  256,  256,  256, 1024,  512},
    { 37, 173,  256,  256,  256,  256, 1024,  512},
    { 37, 174,  512,  256,  256,  256, 1024,  512},
    { 37, 175,  768,  256,  256,  256, 1024,  512},
    { 38, 176,    0,    0,  256,  256,  512,  256},
    { 38, 177,  256,    0,  256,  256,  512,  256},
};

namespace {

// Grid counts are divisors below, so a count of 0 is treated as a single column or row instead of
// dividing by zero.
uint32_t AtLeastOne(uint32_t uCount) { return uCount != 0 ? uCount : 1; }

// Whole-entry UVs in double precision, stored as floats.
struct S_ENTRY_UV {
  // Left, top, right and bottom edges, not an origin with a size.
  float fL, fT, fR, fB;
};

// Divides texels by the page size, not by the entry's own size. Entry 25 starts at x 384 and is
// 256 wide on a 1024 x 256 page, so U runs from 384 / 1024 = 0.375 to 0.625 and V from 0 to 1. The
// far edges are summed in double and rounded to float once.
S_ENTRY_UV EntryUV(const S_UI_ATLAS_ENTRY& e) {
  const double dPW = e.wPageWidth;
  const double dPH = e.wPageHeight;
  const double dU = e.wX / dPW;
  const double dV = e.wY / dPH;
  return {static_cast<float>(dU), static_cast<float>(dV), static_cast<float>(dU + e.wWidth / dPW),
          static_cast<float>(dV + e.wHeight / dPH)};
}

// Turns the origin and size from GetAtlasCellUV into the four edges that the Put helpers expect.
// The sum is done in float; every page size in the table is a power of two, so those texel
// fractions are held exactly and neighbouring cells share the same edge value.
S_ENTRY_UV CellUV(const S_UI_ATLAS_ENTRY& e, uint32_t uColumns, uint32_t uRows, uint32_t k) {
  float origin[2];
  float size[2];
  GetAtlasCellUV(e, origin, size, uColumns, uRows, k);
  return {origin[0], origin[1], origin[0] + size[0], origin[1] + size[1]};
}

// Writes only the coordinates; the texture pointer, the flags and the screen rectangle keep their
// values.
void PutSpriteUV(CPrimSprt* pSprite, const S_ENTRY_UV& uv) {
  pSprite->m_fU0 = uv.fL;
  pSprite->m_fV0 = uv.fT;
  pSprite->m_fU1 = uv.fR;
  pSprite->m_fV1 = uv.fB;
}

// Corner order top-left, top-right, bottom-left, bottom-right.
void PutQuadUV(CPrimQuad* pQuad, const S_ENTRY_UV& uv) {
  // Corner k owns elements 2k and 2k + 1, so each edge value is written twice. Edges 0.375, 0,
  // 0.625, 1 become the pairs (0.375, 0), (0.625, 0), (0.375, 1), (0.625, 1). A different order
  // would twist or mirror the picture, because the quad is drawn as a triangle strip.
  pQuad->m_afUV[0] = uv.fL;
  pQuad->m_afUV[1] = uv.fT;
  pQuad->m_afUV[2] = uv.fR;
  pQuad->m_afUV[3] = uv.fT;
  pQuad->m_afUV[4] = uv.fL;
  pQuad->m_afUV[5] = uv.fB;
  pQuad->m_afUV[6] = uv.fR;
  pQuad->m_afUV[7] = uv.fB;
}

}  // namespace

// The pack is indexed by the entry's page, not by its id: entries 24, 25 and 26 all take page 24,
// and entry 142 takes page 33. A null pack gives a null texture, which the setters pass on to
// SetPrimPicture so that the primitive draws nothing.
zeb2::S_DX9_GD_TEX_CTX* GetAtlasPageTexture(const S_UI_ATLAS_ENTRY& entry, const zeb2::CDX9TexContext* pPack) {
  return pPack != nullptr ? pPack->GetEntry(entry.wPage) : nullptr;
}

// Fills four floats with edges in the order left, top, right, bottom. GetAtlasCellUV reports an
// origin and a size instead, so the two results are not interchangeable.
void GetAtlasEntryUV(const S_UI_ATLAS_ENTRY& entry, float* pRect4) {
  const S_ENTRY_UV uv = EntryUV(entry);
  pRect4[0] = uv.fL;
  pRect4[1] = uv.fT;
  pRect4[2] = uv.fR;
  pRect4[3] = uv.fB;
}

// Cells are numbered from 0, left to right and then down. Entry 61 is 280 x 836 at (512, 0) on a
// 1024 x 1024 page; with 1 column and 19 rows a cell is 280 x 44, so k = 3 starts at texel (512,
// 132), giving origin (0.5, 0.12890625) and size (0.2734375, 0.04296875).
void GetAtlasCellUV(const S_UI_ATLAS_ENTRY& entry, float* pOrigin2, float* pSize2, uint32_t uColumns, uint32_t uRows,
                    uint32_t k) {
  uColumns = AtLeastOne(uColumns);
  uRows = AtLeastOne(uRows);
  // Integer division keeps cells on whole texels and leaves any remainder unused at the right or
  // bottom: a width of 512 in 10 columns gives cells of 51 with 2 texels over. More columns than
  // texels would give cells of width 0.
  const uint32_t uCellW = entry.wWidth / uColumns;
  const uint32_t uCellH = entry.wHeight / uRows;
  const double dPW = entry.wPageWidth;
  const double dPH = entry.wPageHeight;
  // 64-bit products: a k far beyond the grid must not wrap back into the page.
  const uint64_t uX = static_cast<uint64_t>(k % uColumns) * uCellW + entry.wX;
  // The row count sets only the cell height and does not limit k. In a 2 x 2 grid k = 4 gives row
  // 2, just below the entry, so callers must keep k under columns * rows to stay inside the
  // picture.
  const uint64_t uY = static_cast<uint64_t>(k / uColumns) * uCellH + entry.wY;
  pOrigin2[0] = static_cast<float>(static_cast<double>(uX) / dPW);
  pOrigin2[1] = static_cast<float>(static_cast<double>(uY) / dPH);
  // The size depends only on the entry and the grid, so it is the same for every k.
  pSize2[0] = static_cast<float>(uCellW / dPW);
  pSize2[1] = static_cast<float>(uCellH / dPH);
}

// Changes the picture area only. The sprite keeps its texture and its missing-picture mark, so it
// must already point at the entry's page for the coordinates to fit.
void SetSpriteAtlasUV(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite) { PutSpriteUV(pSprite, EntryUV(entry)); }

// Texture and coordinates are set together because the coordinates mean something only on the
// entry's own page. They are written even when the texture is missing, so a later texture for the
// same page needs no new coordinates.
void SetSpriteAtlasEntry(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack) {
  SetPrimPicture(pSprite, GetAtlasPageTexture(entry, pPack));
  PutSpriteUV(pSprite, EntryUV(entry));
}

// Suits stepping through the cells of one entry, such as digits or animation frames, since no
// texture lookup is repeated. As with SetSpriteAtlasUV, the sprite must already hold the right
// page.
void SetSpriteAtlasCellUV(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, uint32_t uColumns, uint32_t uRows,
                          uint32_t k) {
  PutSpriteUV(pSprite, CellUV(entry, uColumns, uRows, k));
}

// The full form for a sprite's first use or a change of page; later changes of k within the same
// entry need only SetSpriteAtlasCellUV.
void SetSpriteAtlasCell(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack,
                        uint32_t uColumns, uint32_t uRows, uint32_t k) {
  SetPrimPicture(pSprite, GetAtlasPageTexture(entry, pPack));
  PutSpriteUV(pSprite, CellUV(entry, uColumns, uRows, k));
}

// Treats the entry as one column of eight equal rows and also places the sprite, one layout unit
// per texel. A 144 x 192 entry has rows 24 high, so at (100, 200) the sprite spans to (244, 224)
// whichever row is chosen. k should be 0 to 7; higher values read below the entry.
void SetSpriteAtlasStripRow(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack,
                            float fX, float fY, uint32_t k) {
  SetSpriteAtlasCell(entry, pSprite, pPack, 1, 8, k);
  pSprite->m_fX0 = fX;
  pSprite->m_fY0 = fY;
  pSprite->m_fX1 = fX + static_cast<float>(entry.wWidth);
  // The shift divides by 8 and must agree with the row count passed above; if only one of them
  // changed, the row would be drawn stretched or squashed.
  pSprite->m_fY1 = fY + static_cast<float>(entry.wHeight >> 3);
}

// For pages used directly rather than through the table: the picture runs from the page's top-left
// corner to (fU1, fV1), given as fractions of the page. A 1280 x 720 picture on a 2048 x 1024 page
// would need 0.625 and 0.703125.
void SetSpritePackPage(CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack, uint32_t dwPage, float fU1, float fV1) {
  SetPrimPicture(pSprite, pPack != nullptr ? pPack->GetEntry(dwPage) : nullptr);
  PutSpriteUV(pSprite, {0.0f, 0.0f, fU1, fV1});
  // Sets the hidden flag both ways, so a found page also shows a sprite that its owner had hidden.
  // Owners that want it to stay hidden must hide it again after this call.
  pSprite->m_Prim.SetHidden(pSprite->m_pTexture == nullptr);
}

// The quad counterpart of SetSpriteAtlasEntry. The corner positions are not touched, so the
// picture follows whatever shape the owner gives the quad, upright when the corners keep their
// top-left, top-right, bottom-left, bottom-right order.
void SetQuadAtlasEntry(const S_UI_ATLAS_ENTRY& entry, CPrimQuad* pQuad, const zeb2::CDX9TexContext* pPack) {
  SetPrimPicture(pQuad, GetAtlasPageTexture(entry, pPack));
  PutQuadUV(pQuad, EntryUV(entry));
}

// Follows the same cell numbering and limits on k as GetAtlasCellUV. Entry 54, 96 x 48 at (192,
// 960), split into 2 columns and 1 row, gives for k = 1 the 48 x 48 cell at texel (240, 960), so
// the quad's left edge is at U 0.234375 and its top at V 0.9375.
void SetQuadAtlasCell(const S_UI_ATLAS_ENTRY& entry, CPrimQuad* pQuad, const zeb2::CDX9TexContext* pPack,
                      uint32_t uColumns, uint32_t uRows, uint32_t k) {
  SetPrimPicture(pQuad, GetAtlasPageTexture(entry, pPack));
  PutQuadUV(pQuad, CellUV(entry, uColumns, uRows, k));
}
