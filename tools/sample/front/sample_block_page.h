// The pages of the sample data's 2D files: block-compressed pages of 4 x 4 texel
// blocks, most of them painted as flat blocks (a rectangle a colour), words and glyphs
// painted texel by texel from a coverage image.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/engine/gt1g_writer.h"
#include "tools/ui/font_rasteriser.h"

namespace tools {

// A page of 4 x 4 texel blocks: DXT5 for pages with transparent parts, DXT1 for
// opaque pictures. Flat blocks keep the pages small once packed while still showing
// every rectangle.
class CBlockPage {
 public:
  CBlockPage(uint32_t dwWidthLog2, uint32_t dwHeightLog2, uint32_t dwFormat);

  // Paints every block the texel rectangle touches (clipped to the page).
  void Fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t dwArgb);
  // A rectangle with a rim one block wide in a darker shade, when it is large enough.
  void FillFramed(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t dwArgb);
  // Paints the blocks under the image placed at (x, y), both multiples of 4, texel by
  // texel: each texel dwGround blended towards dwInk by its coverage (alpha too), the
  // texels past the image's edge dwGround. DXT5 pages only; clipped to the page.
  void PaintCoverage(uint32_t x, uint32_t y, const CCoverageImage& image, uint32_t dwInk, uint32_t dwGround);
  // The same with an outline: the ground first blended towards dwOutline by the
  // outline's coverage (an image of the same size), then towards dwInk.
  void PaintCoverage(uint32_t x, uint32_t y, const CCoverageImage& image, uint32_t dwInk, uint32_t dwGround,
                     const CCoverageImage& outline, uint32_t dwOutline);

  // Clamped unless asked to wrap (pages the 2D layer tiles across a larger rectangle).
  Gt1gTexture Texture(bool bWrapU = false, bool bWrapV = false) const;

  static uint32_t Darker(uint32_t dwArgb) { return (dwArgb & 0xFF000000u) | ((dwArgb >> 1) & 0x007F7F7Fu); }

 private:
  void PutBlock(uint32_t bx, uint32_t by, uint32_t dwArgb);

  uint32_t m_dwWidthLog2;
  uint32_t m_dwHeightLog2;
  uint32_t m_dwFormat;
  uint32_t m_dwBlocksX;
  uint32_t m_dwBlocksY;
  uint32_t m_dwBlockBytes;
  std::vector<uint8_t> m_aby;
};

// The log2 of a page side; throws when it is not a power of two of at least 4.
uint32_t Log2OfPageSide(uint32_t dwSide, uint32_t dwPage);

// A colour of its own for each number, opaque, never too dark to see.
uint32_t SampleIdColour(uint32_t dwId);

// dwA blended towards dwB by dwNum / dwDen, every channel (alpha too).
uint32_t MixArgb(uint32_t dwA, uint32_t dwB, uint32_t dwNum, uint32_t dwDen);

}  // namespace tools
