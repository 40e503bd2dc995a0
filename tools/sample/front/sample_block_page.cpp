/*
 * Paints block-compressed texture pages directly in their compressed form, with no uncompressed
 * page kept. Flat rectangles go through PutBlock, which writes one colour per block, while
 * coverage images are blended into 16 texels at a time and then encoded. Both write to the same
 * byte buffer, and a later paint replaces whole blocks of an earlier one, so order matters where
 * shapes overlap. Texture hands out the result with its format and sampler.
 */
#include "tools/sample/front/sample_block_page.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "engine/render/dx9_formats.h"
#include "tools/engine/dxt_block.h"

namespace tools {

// The byte buffer is sized from the block counts, so those members must stay declared before it. A
// 256 x 256 page has 64 x 64 blocks, 65,536 bytes at 16 bytes a block. A side under 4 texels still
// gets one block.
CBlockPage::CBlockPage(uint32_t dwWidthLog2, uint32_t dwHeightLog2, uint32_t dwFormat)
    : m_dwWidthLog2(dwWidthLog2),
      m_dwHeightLog2(dwHeightLog2),
      m_dwFormat(dwFormat),
      m_dwBlocksX(std::max<uint32_t>(1, (1u << dwWidthLog2) / 4)),
      m_dwBlocksY(std::max<uint32_t>(1, (1u << dwHeightLog2) / 4)),
      m_dwBlockBytes(dwFormat == zeb2::kDX9FormatDXT1 ? 8 : 16),
      m_aby(static_cast<size_t>(m_dwBlocksX) * m_dwBlocksY * m_dwBlockBytes, 0) {}

// Rounds outwards to whole blocks: x = 3, w = 2 covers texels 3 and 4 and so paints blocks 0 and
// 1.
void CBlockPage::Fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t dwArgb) {
  if (w == 0 || h == 0) return;
  const uint32_t bx1 = std::min(m_dwBlocksX, (x + w + 3) / 4);
  const uint32_t by1 = std::min(m_dwBlocksY, (y + h + 3) / 4);
  for (uint32_t by = y / 4; by < by1; ++by) {
    for (uint32_t bx = x / 4; bx < bx1; ++bx) PutBlock(bx, by, dwArgb);
  }
}

void CBlockPage::FillFramed(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t dwArgb) {
  if (w <= 8 || h <= 8) {
    Fill(x, y, w, h, dwArgb);
    return;
  }
  // The rim colour covers the full rectangle first; the inner fill then overwrites all but the
  // outer blocks.
  Fill(x, y, w, h, Darker(dwArgb));
  Fill(x + 4, y + 4, w - 8, h - 8, dwArgb);
}

void CBlockPage::PaintCoverage(uint32_t x, uint32_t y, const CCoverageImage& image, uint32_t dwInk, uint32_t dwGround) {
  // With the outline colour equal to the ground, the first blend leaves the ground unchanged.
  PaintCoverage(x, y, image, dwInk, dwGround, CCoverageImage(image.Width(), image.Height()), dwGround);
}

void CBlockPage::PaintCoverage(uint32_t x, uint32_t y, const CCoverageImage& image, uint32_t dwInk, uint32_t dwGround,
                               const CCoverageImage& outline, uint32_t dwOutline) {
  if (outline.Width() != image.Width() || outline.Height() != image.Height()) {
    throw std::invalid_argument("an outline is painted at the size of its image");
  }
  // Whole blocks are encoded, so an image starting inside a block would overwrite the texels
  // before it with ground.
  if (m_dwBlockBytes != kDxt5BlockBytes || x % 4 != 0 || y % 4 != 0) {
    throw std::invalid_argument("coverage is painted on DXT5 pages from a block corner");
  }
  const uint32_t bx1 = std::min(m_dwBlocksX, (x + image.Width() + 3) / 4);
  const uint32_t by1 = std::min(m_dwBlocksY, (y + image.Height() + 3) / 4);
  for (uint32_t by = y / 4; by < by1; ++by) {
    for (uint32_t bx = x / 4; bx < bx1; ++bx) {
      uint32_t adwTexel[16];
      for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t ix = bx * 4 + t % 4 - x, iy = by * 4 + t / 4 - y;
        const bool bInside = ix < image.Width() && iy < image.Height();
        const uint32_t dwUnder = MixArgb(dwGround, dwOutline, bInside ? outline.At(ix, iy) : 0, 255);
        adwTexel[t] = MixArgb(dwUnder, dwInk, bInside ? image.At(ix, iy) : 0, 255);
      }
      EncodeDxt5Block(adwTexel, &m_aby[(static_cast<size_t>(by) * m_dwBlocksX + bx) * m_dwBlockBytes]);
    }
  }
}

Gt1gTexture CBlockPage::Texture(bool bWrapU, bool bWrapV) const {
  Gt1gTexture texture;
  texture.dwFormat = m_dwFormat;
  texture.dwWidthLog2 = m_dwWidthLog2;
  texture.dwHeightLog2 = m_dwHeightLog2;
  texture.dwLevels = 1;
  // Filtered; clamped where pictures are cut out and scaled.
  texture.dwSampler = Gt1gSamplerWord(bWrapU ? 0 : 1, bWrapV ? 0 : 1, 1, 1, 0, 0);
  texture.abyData = m_aby;
  return texture;
}

// Packs the colour to 5, 6 and 5 bits, dropping the low bits: opaque red 0xFFFF0000 becomes
// 0xF800.
void CBlockPage::PutBlock(uint32_t bx, uint32_t by, uint32_t dwArgb) {
  const uint32_t r = (dwArgb >> 16) & 0xFF, g = (dwArgb >> 8) & 0xFF, b = dwArgb & 0xFF;
  const uint16_t wColour = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  uint8_t* p = &m_aby[(static_cast<size_t>(by) * m_dwBlocksX + bx) * m_dwBlockBytes];
  std::fill(p, p + m_dwBlockBytes, uint8_t{0});
  if (m_dwBlockBytes == 16) {
    // Both alpha end points the texel alpha, every index 0.
    p[0] = p[1] = static_cast<uint8_t>(dwArgb >> 24);
    p += 8;
  }
  // Both colour end points the texel colour, every index 0.
  p[0] = p[2] = static_cast<uint8_t>(wColour);
  // The 16-bit colour is stored low byte first.
  p[1] = p[3] = static_cast<uint8_t>(wColour >> 8);
}

uint32_t Log2OfPageSide(uint32_t dwSide, uint32_t dwPage) {
  if (!std::has_single_bit(dwSide) || dwSide < 4) {
    throw std::runtime_error("UI atlas page " + std::to_string(dwPage) + ": side " + std::to_string(dwSide) +
                             " is not a power of two of at least 4");
  }
  return static_cast<uint32_t>(std::countr_zero(dwSide));
}

// The modulo keeps each channel between 64 and 255; id 0 gives 0xFF40689A.
uint32_t SampleIdColour(uint32_t dwId) {
  const uint32_t r = 64 + (dwId * 73u) % 192;
  const uint32_t g = 64 + (dwId * 151u + 40) % 192;
  const uint32_t b = 64 + (dwId * 211u + 90) % 192;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Needs dwNum <= dwDen and a nonzero dwDen. Adding half of dwDen rounds to nearest: 0 towards 255
// by 1 / 2 gives (255 + 1) / 2 = 128.
uint32_t MixArgb(uint32_t dwA, uint32_t dwB, uint32_t dwNum, uint32_t dwDen) {
  uint32_t dwOut = 0;
  for (uint32_t shift : {0u, 8u, 16u, 24u}) {
    const uint32_t a = (dwA >> shift) & 0xFF, b = (dwB >> shift) & 0xFF;
    dwOut |= ((a * (dwDen - dwNum) + b * dwNum + dwDen / 2) / dwDen) << shift;
  }
  return dwOut;
}

}  // namespace tools
