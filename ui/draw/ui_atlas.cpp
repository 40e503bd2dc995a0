#include "ui/draw/ui_atlas.h"

#include "engine/render/dx9_device_resources.h"
#include "ui/draw/prim.h"

// Rows whose rectangles are fixed by the UI sheet's layout: 76 (HUD font sheet) and 77
// (small number font) on page 28, the plates 146-162 on page 35 and the frames 168-177
// on pages 37 and 38 (their sizes; their places on the page are the pack's). Every
// other rectangle and page size is a stand-in that keeps each entry inside a page of
// the right number; it is to be replaced by the values of the pack's real pages. The
// stand-ins of the word pictures are big enough for their words: the command menu's
// label strips 61 and 90 (19 rows of 24 texels, drawn 44 high), the section labels 79,
// the row labels 86 to 88 at the cell sizes their screens draw, and the pause menu's
// page titles 89 (12 rows of 360 x 48, drawn 480 x 64).
const S_UI_ATLAS_ENTRY g_UiAtlas[kUiAtlasEntryCount] = {
    // page, id,  x,    y,    w,    h,   page w, page h
    {  0,   0,    0,    0,   64,   64,   64,   64},
    {  1,   1,    0,    0,   64,   64,   64,   64},
    {  2,   2,    0,    0,   64,   64,   64,   64},
    {  3,   3,    0,    0,   64,   64,   64,   64},
    {  4,   4,    0,    0,   64,   64,   64,   64},
    {  5,   5,    0,    0,   64,   64,   64,   64},
    {  6,   6,    0,    0,   64,   64,   64,   64},
    {  7,   7,    0,    0,   64,   64,   64,   64},
    {  8,   8,    0,    0,   64,   64,   64,   64},
    {  9,   9,    0,    0,   64,   64,   64,   64},
    { 10,  10,    0,    0,   64,   64,   64,   64},
    { 11,  11,    0,    0,   64,   64,   64,   64},
    { 12,  12,    0,    0,   64,   64,   64,   64},
    { 13,  13,    0,    0,   64,   64,   64,   64},
    { 14,  14,    0,    0,   64,   64,   64,   64},
    { 15,  15,    0,    0,   64,   64,   64,   64},
    { 16,  16,    0,    0,   64,   64,   64,   64},
    { 17,  17,    0,    0,   64,   64,   64,   64},
    { 18,  18,    0,    0,   64,   64,   64,   64},
    { 19,  19,    0,    0,   64,   64,   64,   64},
    { 20,  20,    0,    0,   64,   64,   64,   64},
    { 21,  21,    0,    0,   64,   64,   64,   64},
    { 22,  22,    0,    0,   64,   64,   64,   64},
    { 23,  23,    0,    0,   64,   64,   64,   64},
    { 24,  24,    0,    0,  256,  256, 1024,  256},
    { 24,  25,  256,    0,  256,  256, 1024,  256},
    { 24,  26,  512,    0,  256,  256, 1024,  256},
    { 25,  27,    0,    0,  256,  256, 1024,  256},
    { 25,  28,  256,    0,  256,  256, 1024,  256},
    { 25,  29,  512,    0,  256,  256, 1024,  256},
    { 26,  30,    0,    0,  128,  128, 1024, 1024},
    { 26,  31,  128,    0,  128,  128, 1024, 1024},
    { 26,  32,  256,    0,  128,  128, 1024, 1024},
    { 26,  33,  384,    0,  128,  128, 1024, 1024},
    { 26,  34,  512,    0,  128,  128, 1024, 1024},
    { 26,  35,  640,    0,  128,  128, 1024, 1024},
    { 26,  36,    0,  768,  128,  128, 1024, 1024},
    { 26,  37,  128,  768,  128,  128, 1024, 1024},
    { 26,  38,    0,  128,  128,  128, 1024, 1024},
    { 26,  39,  128,  128,  128,  128, 1024, 1024},
    { 26,  40,  256,  128,  128,  128, 1024, 1024},
    { 26,  41,  384,  128,  128,  128, 1024, 1024},
    { 26,  42,  512,  128,  128,  128, 1024, 1024},
    { 26,  43,  640,  128,  128,  128, 1024, 1024},
    { 26,  44,  256,  768,  128,  128, 1024, 1024},
    { 26,  45,  384,  768,  128,  128, 1024, 1024},
    { 26,  46,    0,  256,  128,  128, 1024, 1024},
    { 26,  47,  128,  256,  128,  128, 1024, 1024},
    { 26,  48,  256,  256,  128,  128, 1024, 1024},
    { 26,  49,  384,  256,  128,  128, 1024, 1024},
    { 26,  50,  512,  256,  128,  128, 1024, 1024},
    { 26,  51,  640,  256,  128,  128, 1024, 1024},
    { 26,  52,  640,  640,  128,  128, 1024, 1024},
    { 26,  53,  768,  640,  128,  128, 1024, 1024},
    { 26,  54,    0,  384,  128,  128, 1024, 1024},
    { 26,  55,  128,  384,  128,  128, 1024, 1024},
    { 26,  56,  256,  384,  128,  128, 1024, 1024},
    { 26,  57,  384,  384,  128,  128, 1024, 1024},
    { 26,  58,  512,  384,  128,  128, 1024, 1024},
    { 26,  59,  640,  384,  128,  128, 1024, 1024},
    { 26,  60,  896,  640,  128,  128, 1024, 1024},
    { 26,  61,  768,    0,  256,  456, 1024, 1024},
    { 26,  62,    0,  512,  128,  128, 1024, 1024},
    { 26,  63,  128,  512,  128,  128, 1024, 1024},
    { 26,  64,  256,  512,  128,  128, 1024, 1024},
    { 26,  65,  384,  512,  128,  128, 1024, 1024},
    { 26,  66,  512,  512,  128,  128, 1024, 1024},
    { 26,  67,  640,  512,  128,  128, 1024, 1024},
    { 26,  68,  768,  512,  128,  128, 1024, 1024},
    { 26,  69,  896,  512,  128,  128, 1024, 1024},
    { 26,  70,    0,  640,  128,  128, 1024, 1024},
    { 26,  71,  128,  640,  128,  128, 1024, 1024},
    { 26,  72,  256,  640,  128,  128, 1024, 1024},
    { 26,  73,  384,  640,  128,  128, 1024, 1024},
    { 26,  74,  512,  640,  128,  128, 1024, 1024},
    { 27,  75,    0,    0,  256,  256,  256,  256},
    { 28,  76,  480, 1184,  512,  192, 1024, 2048},
    { 28,  77,    0, 1636,  256,  128, 1024, 2048},
    { 28,  78,    0,    0,   64,   64, 1024, 2048},
    { 28,  79,  512,  768,  320,  240, 1024, 2048},
    { 28,  80,  128,    0,   64,   64, 1024, 2048},
    { 28,  81,  192,    0,   64,   64, 1024, 2048},
    { 28,  82,  256,    0,   64,   64, 1024, 2048},
    { 28,  83,  320,    0,   64,   64, 1024, 2048},
    { 28,  84,  384,    0,   64,   64, 1024, 2048},
    { 28,  85,  448,    0,   64,   64, 1024, 2048},
    { 28,  86,  384,  512,   96,  576, 1024, 2048},
    { 28,  87,  256,  512,  128,  352, 1024, 2048},
    { 28,  88,  512, 1008,  216,   80, 1024, 2048},
    { 28,  89,  512,    0,  360,  576, 1024, 2048},
    { 28,  90,    0,  512,  256,  456, 1024, 2048},
    { 28,  91,  320,   64,   64,   64, 1024, 2048},
    { 28,  92,  384,   64,   64,   64, 1024, 2048},
    { 28,  93,  448,   64,   64,   64, 1024, 2048},
    { 28,  94,    0,  128,   64,   64, 1024, 2048},
    { 28,  95,   64,  128,   64,   64, 1024, 2048},
    { 28,  96,  128,  128,   64,   64, 1024, 2048},
    { 28,  97,  192,  128,   64,   64, 1024, 2048},
    { 28,  98,  256,  128,   64,   64, 1024, 2048},
    { 28,  99,  320,  128,   64,   64, 1024, 2048},
    { 28, 100,  384,  128,   64,   64, 1024, 2048},
    { 28, 101,  448,  128,   64,   64, 1024, 2048},
    { 28, 102,    0,  192,   64,   64, 1024, 2048},
    { 28, 103,   64,  192,   64,   64, 1024, 2048},
    { 28, 104,  128,  192,   64,   64, 1024, 2048},
    { 28, 105,  192,  192,   64,   64, 1024, 2048},
    { 28, 106,  256,  192,   64,   64, 1024, 2048},
    { 28, 107,  320,  192,   64,   64, 1024, 2048},
    { 28, 108,  384,  192,   64,   64, 1024, 2048},
    { 28, 109,  448,  192,   64,   64, 1024, 2048},
    { 28, 110,    0,  256,   64,   64, 1024, 2048},
    { 28, 111,   64,  256,   64,   64, 1024, 2048},
    { 28, 112,  128,  256,   64,   64, 1024, 2048},
    { 28, 113,  192,  256,   64,   64, 1024, 2048},
    { 28, 114,  256,  256,   64,   64, 1024, 2048},
    { 28, 115,  320,  256,   64,   64, 1024, 2048},
    { 28, 116,  384,  256,   64,   64, 1024, 2048},
    { 28, 117,  448,  256,   64,   64, 1024, 2048},
    { 28, 118,    0,  320,   64,   64, 1024, 2048},
    { 28, 119,   64,  320,   64,   64, 1024, 2048},
    { 28, 120,  128,  320,   64,   64, 1024, 2048},
    { 28, 121,  192,  320,   64,   64, 1024, 2048},
    { 28, 122,  256,  320,   64,   64, 1024, 2048},
    { 28, 123,  320,  320,   64,   64, 1024, 2048},
    { 28, 124,  384,  320,   64,   64, 1024, 2048},
    { 28, 125,  448,  320,   64,   64, 1024, 2048},
    { 28, 126,    0,  384,   64,   64, 1024, 2048},
    { 28, 127,   64,  384,   64,   64, 1024, 2048},
    { 28, 128,  128,  384,   64,   64, 1024, 2048},
    { 28, 129,  192,  384,   64,   64, 1024, 2048},
    { 28, 130,  256,  384,   64,   64, 1024, 2048},
    { 28, 131,  320,  384,   64,   64, 1024, 2048},
    { 28, 132,  384,  384,   64,   64, 1024, 2048},
    { 28, 133,  448,  384,   64,   64, 1024, 2048},
    { 28, 134,    0,  448,   64,   64, 1024, 2048},
    { 28, 135,   64,  448,   64,   64, 1024, 2048},
    { 28, 136,  128,  448,   64,   64, 1024, 2048},
    { 28, 137,  192,  448,   64,   64, 1024, 2048},
    { 29, 138,    0,    0,  256,  256,  256,  256},
    { 30, 139,    0,    0,  256,  256,  256,  256},
    { 31, 140,    0,    0,  256,  256,  256,  256},
    { 32, 141,    0,    0,  256,  256,  256,  256},
    { 33, 142,    0,    0,  256,  256,  256,  256},
    { 34, 143,    0,    0,  256,  256,  256,  256},
    { 34, 144,    0,    0,  256,  256,  256,  256},
    { 34, 145,    0,    0,  256,  256,  256,  256},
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
    { 36, 163,    0,    0,  128,  128, 1024,  128},
    { 36, 164,  128,    0,  128,  128, 1024,  128},
    { 36, 165,  256,    0,  128,  128, 1024,  128},
    { 36, 166,  384,    0,  128,  128, 1024,  128},
    { 36, 167,  512,    0,  128,  128, 1024,  128},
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

uint32_t AtLeastOne(uint32_t uCount) { return uCount != 0 ? uCount : 1; }

// Whole-entry UVs in double precision, stored as floats.
struct S_ENTRY_UV {
  float fL, fT, fR, fB;
};

S_ENTRY_UV EntryUV(const S_UI_ATLAS_ENTRY& e) {
  const double dPW = e.wPageWidth;
  const double dPH = e.wPageHeight;
  const double dU = e.wX / dPW;
  const double dV = e.wY / dPH;
  return {static_cast<float>(dU), static_cast<float>(dV), static_cast<float>(dU + e.wWidth / dPW),
          static_cast<float>(dV + e.wHeight / dPH)};
}

S_ENTRY_UV CellUV(const S_UI_ATLAS_ENTRY& e, uint32_t uColumns, uint32_t uRows, uint32_t k) {
  float origin[2];
  float size[2];
  GetAtlasCellUV(e, origin, size, uColumns, uRows, k);
  return {origin[0], origin[1], origin[0] + size[0], origin[1] + size[1]};
}

void PutSpriteUV(CPrimSprt* pSprite, const S_ENTRY_UV& uv) {
  pSprite->m_fU0 = uv.fL;
  pSprite->m_fV0 = uv.fT;
  pSprite->m_fU1 = uv.fR;
  pSprite->m_fV1 = uv.fB;
}

// Corner order top-left, top-right, bottom-left, bottom-right.
void PutQuadUV(CPrimQuad* pQuad, const S_ENTRY_UV& uv) {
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

zeb2::S_DX9_GD_TEX_CTX* GetAtlasPageTexture(const S_UI_ATLAS_ENTRY& entry, const zeb2::CDX9TexContext* pPack) {
  return pPack != nullptr ? pPack->GetEntry(entry.wPage) : nullptr;
}

void GetAtlasEntryUV(const S_UI_ATLAS_ENTRY& entry, float* pRect4) {
  const S_ENTRY_UV uv = EntryUV(entry);
  pRect4[0] = uv.fL;
  pRect4[1] = uv.fT;
  pRect4[2] = uv.fR;
  pRect4[3] = uv.fB;
}

void GetAtlasCellUV(const S_UI_ATLAS_ENTRY& entry, float* pOrigin2, float* pSize2, uint32_t uColumns, uint32_t uRows,
                    uint32_t k) {
  uColumns = AtLeastOne(uColumns);
  uRows = AtLeastOne(uRows);
  const uint32_t uCellW = entry.wWidth / uColumns;
  const uint32_t uCellH = entry.wHeight / uRows;
  const double dPW = entry.wPageWidth;
  const double dPH = entry.wPageHeight;
  // 64-bit products: a k far beyond the grid must not wrap back into the page.
  const uint64_t uX = static_cast<uint64_t>(k % uColumns) * uCellW + entry.wX;
  const uint64_t uY = static_cast<uint64_t>(k / uColumns) * uCellH + entry.wY;
  pOrigin2[0] = static_cast<float>(static_cast<double>(uX) / dPW);
  pOrigin2[1] = static_cast<float>(static_cast<double>(uY) / dPH);
  pSize2[0] = static_cast<float>(uCellW / dPW);
  pSize2[1] = static_cast<float>(uCellH / dPH);
}

void SetSpriteAtlasUV(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite) { PutSpriteUV(pSprite, EntryUV(entry)); }

void SetSpriteAtlasEntry(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack) {
  pSprite->m_pTexture = GetAtlasPageTexture(entry, pPack);
  PutSpriteUV(pSprite, EntryUV(entry));
}

void SetSpriteAtlasCellUV(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, uint32_t uColumns, uint32_t uRows,
                          uint32_t k) {
  PutSpriteUV(pSprite, CellUV(entry, uColumns, uRows, k));
}

void SetSpriteAtlasCell(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack,
                        uint32_t uColumns, uint32_t uRows, uint32_t k) {
  pSprite->m_pTexture = GetAtlasPageTexture(entry, pPack);
  PutSpriteUV(pSprite, CellUV(entry, uColumns, uRows, k));
}

void SetSpriteAtlasStripRow(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack,
                            float fX, float fY, uint32_t k) {
  SetSpriteAtlasCell(entry, pSprite, pPack, 1, 8, k);
  pSprite->m_fX0 = fX;
  pSprite->m_fY0 = fY;
  pSprite->m_fX1 = fX + static_cast<float>(entry.wWidth);
  pSprite->m_fY1 = fY + static_cast<float>(entry.wHeight >> 3);
}

void SetQuadAtlasEntry(const S_UI_ATLAS_ENTRY& entry, CPrimQuad* pQuad, const zeb2::CDX9TexContext* pPack) {
  pQuad->m_pTexture = GetAtlasPageTexture(entry, pPack);
  PutQuadUV(pQuad, EntryUV(entry));
}

void SetQuadAtlasCell(const S_UI_ATLAS_ENTRY& entry, CPrimQuad* pQuad, const zeb2::CDX9TexContext* pPack,
                      uint32_t uColumns, uint32_t uRows, uint32_t k) {
  pQuad->m_pTexture = GetAtlasPageTexture(entry, pPack);
  PutQuadUV(pQuad, CellUV(entry, uColumns, uRows, k));
}
