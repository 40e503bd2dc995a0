// The sample data's fonts, drawn from DejaVu Sans (Debian's fonts-dejavu-core) with
// FreeType when the data is written; a font file that cannot be read stops the writer
// with an error naming it, never a page of blank or block glyphs.
//   - The running-text font's glyph page ("ui/cyrillic.lzp"): one 512 x 512 DXT5 page;
//     code c (32 to 127, 168, 184, 192 to 255) in cell c - 32 of a 16-column grid of
//     24 x 32 texel cells, as the text layout cuts them. Each glyph is white with its
//     coverage in alpha (the layout tints it), on one baseline, and lies within the
//     first GetTextAdvance(c) texels of its cell, so glyphs laid at their advances never
//     overlap; a glyph wider than its advance is narrowed to it. Every other texel is
//     clear.
//   - The two glyph-strip fonts of the common UI sheet (the HUD font and the small
//     number font): the atlas entry cut into 16 x 4 cells, cell k holding the glyph of
//     the byte GetSampleGlyphGridChar(k) (the Cyrillic capitals in cells 32 to 63, where
//     the strip layout looks for them), bold, white, centred in its cell and narrowed to
//     fit it; cell 0, the space, clear. Cell 4, the dollar sign's, holds a Latin F: the
//     Latin capitals' cells hold the Cyrillic ones, and the second player's join banner
//     names the F12 key as "$12".
#pragma once

#include <cstdint>
#include <vector>

#include "tools/engine/gt1g_writer.h"
#include "tools/sample/front/sample_block_page.h"
#include "ui/draw/ui_atlas.h"

namespace tools {

inline constexpr uint32_t kSampleGlyphCellWidth = 24;
inline constexpr uint32_t kSampleGlyphCellHeight = 32;
inline constexpr uint32_t kSampleGlyphColumns = 16;
// Texel row of the baseline in a cell, and the font's size in texels.
inline constexpr uint32_t kSampleGlyphBaseline = 25;
inline constexpr float kSampleGlyphPixelSize = 26.0f;

// The glyph page's texture file (before packing) and its pack.
Gt1gFile BuildSampleGlyphFile();
std::vector<uint8_t> BuildSampleGlyphPack();

inline constexpr uint32_t kSampleGlyphGridColumns = 16;
inline constexpr uint32_t kSampleGlyphGridRows = 4;
// Whether the sheet's atlas entry is a glyph-strip font (the HUD font, the small font).
bool IsSampleGlyphGridEntry(uint32_t dwEntry);
// The CP1251 byte that selects cell k (0 to 63) of a glyph-strip font.
uint8_t GetSampleGlyphGridChar(uint32_t dwCell);
// The character (a code point) drawn in that cell.
uint32_t GetSampleGlyphGridCodePoint(uint32_t dwCell);
// Paints a glyph-strip font's whole atlas entry on its sheet page.
void PaintSampleGlyphGrid(CBlockPage* pPage, const S_UI_ATLAS_ENTRY& entry);

}  // namespace tools
