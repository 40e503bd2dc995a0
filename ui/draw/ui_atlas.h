// The UI atlas: a constant table naming the rectangles cut out of the pages of a UI
// texture pack, and the setters that point a sprite or a quad at an entry, or at one
// cell of a grid laid over an entry. Screens with texture packs of their own keep
// tables of the same form; the setters take an entry of any such table.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
struct S_DX9_GD_TEX_CTX;
}

struct CPrimSprt;
struct CPrimQuad;

// One row of an atlas table (a constant of the program, 16 bytes).
struct S_UI_ATLAS_ENTRY {
  uint16_t wPage;        // index of the page texture in the pack's table
  uint16_t wId;          // the entry's own number (its index in the table)
  uint16_t wX;           // top-left corner of the rectangle in texels
  uint16_t wY;
  uint16_t wWidth;       // size of the rectangle in texels
  uint16_t wHeight;
  uint16_t wPageWidth;   // size of the page texture in texels
  uint16_t wPageHeight;
};
static_assert(sizeof(S_UI_ATLAS_ENTRY) == 16);

// The common UI sheet's atlas: ids 0 to 177 over pages 0 to 38.
constexpr uint32_t kUiAtlasEntryCount = 178;
extern const S_UI_ATLAS_ENTRY g_UiAtlas[kUiAtlasEntryCount];

// The battle's title strip: the 680 x 64 area at the origin of page 1 of the stage
// picture the common resources hold, the menus' frame title during and after a battle.
inline constexpr S_UI_ATLAS_ENTRY kUiStageTitleStrip = {1, 0, 0, 0, 680, 64, 1024, 64};

// A texture pack is the device's texture set of the pack's pages; the page texture of
// an entry, or null when the pack is missing or holds no such page.
zeb2::S_DX9_GD_TEX_CTX* GetAtlasPageTexture(const S_UI_ATLAS_ENTRY& entry, const zeb2::CDX9TexContext* pPack);

// UV rectangle of the whole entry: left, top, right, bottom.
void GetAtlasEntryUV(const S_UI_ATLAS_ENTRY& entry, float* pRect4);

// Cell k of a grid of columns × rows cells over the entry: UV origin and UV size.
// Cells are entry size / count texels (integer division); the remainder texels on the
// right and at the bottom lie outside every cell. k beyond the grid runs off the
// bottom of the entry; callers keep it in range. A zero column or row count is taken
// as one, so a bad constant gives a wrong picture rather than a division fault.
void GetAtlasCellUV(const S_UI_ATLAS_ENTRY& entry, float* pOrigin2, float* pSize2, uint32_t uColumns, uint32_t uRows,
                    uint32_t k);

// The setters change only the texture and UVs (the strip-row setter also places the
// sprite); position, colour, depth and the other flags are left alone. A page that
// cannot be had marks the primitive as missing its picture (SetPrimPicture): it then
// draws nothing.
void SetSpriteAtlasUV(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite);
void SetSpriteAtlasEntry(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack);
void SetSpriteAtlasCellUV(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, uint32_t uColumns, uint32_t uRows,
                          uint32_t k);
void SetSpriteAtlasCell(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack,
                        uint32_t uColumns, uint32_t uRows, uint32_t k);
// Row k of an eight-row strip, placed at its natural size (one layout unit a texel)
// with its top-left corner at (fX, fY).
void SetSpriteAtlasStripRow(const S_UI_ATLAS_ENTRY& entry, CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack,
                            float fX, float fY, uint32_t k);
// A picture pack's page shown whole: the sprite points at page dwPage of the pack over
// the UV rectangle (0, 0)-(fU1, fV1). A pack or page that cannot be had leaves the
// sprite hidden and marked as missing its picture.
void SetSpritePackPage(CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack, uint32_t dwPage, float fU1, float fV1);
void SetQuadAtlasEntry(const S_UI_ATLAS_ENTRY& entry, CPrimQuad* pQuad, const zeb2::CDX9TexContext* pPack);
void SetQuadAtlasCell(const S_UI_ATLAS_ENTRY& entry, CPrimQuad* pQuad, const zeb2::CDX9TexContext* pPack,
                      uint32_t uColumns, uint32_t uRows, uint32_t k);
