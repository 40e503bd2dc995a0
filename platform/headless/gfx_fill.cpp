// Rectangle fills of the headless back end, which clears use. The first pixel of a
// rectangle is written by the per-pixel converters (WriteColor, WriteDepth); its bytes
// are then repeated over whole rows, so a fill stores the same bytes the converters
// would store pixel by pixel, at the cost of writing memory.
#include <algorithm>
#include <cstring>

#include "platform/headless/gfx_internal.h"

namespace plat::gfx_internal {
namespace {

// The part of a rectangle inside an image; false when nothing is left.
bool ClipToImage(const CImage& image, const RECT& area, uint32_t* pLeft, uint32_t* pTop, uint32_t* pRight,
                 uint32_t* pBottom) {
  const int64_t left = std::max<int64_t>(area.left, 0);
  const int64_t top = std::max<int64_t>(area.top, 0);
  const int64_t right = std::min<int64_t>(area.right, image.width);
  const int64_t bottom = std::min<int64_t>(area.bottom, image.height);
  if (left >= right || top >= bottom) return false;
  *pLeft = static_cast<uint32_t>(left);
  *pTop = static_cast<uint32_t>(top);
  *pRight = static_cast<uint32_t>(right);
  *pBottom = static_cast<uint32_t>(bottom);
  return true;
}

// Sixteen bytes of one pixel repeated: a whole number of pixels, so chunks of sixteen
// bytes and the tail after them stay in step with the pixels.
struct SPattern {
  uint8_t aby[16];
  SPattern(const uint8_t* pPixel, uint32_t pixelBytes) {
    for (uint32_t i = 0; i < sizeof(aby); i += pixelBytes) std::memcpy(aby + i, pPixel, pixelBytes);
  }
};

// Stores `count` copies of one pixel of `pixelBytes` bytes (1, 2, 4, 8 or 16) from p on.
void RepeatPixel(uint8_t* p, size_t count, const uint8_t* pPixel, uint32_t pixelBytes) {
  const size_t total = count * pixelBytes;
  if (std::all_of(pPixel + 1, pPixel + pixelBytes, [&](uint8_t b) { return b == pPixel[0]; })) {
    std::memset(p, pPixel[0], total);
    return;
  }
  // Sixteen bytes of the pattern, then the bytes stored so far copied after themselves,
  // doubling each time: a large surface takes a few long copies, not one per 16 bytes.
  const SPattern pattern(pPixel, pixelBytes);
  size_t done = std::min<size_t>(total, sizeof(pattern.aby));
  std::memcpy(p, pattern.aby, done);
  while (done < total) {
    const size_t n = std::min(done, total - done);
    std::memcpy(p + done, p, n);
    done += n;
  }
}

// Replaces the bits of `count` pixels outside the mask pKeep with those of pValue (both
// one pixel of `pixelBytes` bytes).
void MergePixels(uint8_t* p, size_t count, const uint8_t* pKeep, const uint8_t* pValue, uint32_t pixelBytes) {
  const SPattern keepPattern(pKeep, pixelBytes);
  const SPattern valuePattern(pValue, pixelBytes);
  uint64_t keep64[2], value64[2];
  std::memcpy(keep64, keepPattern.aby, 16);
  std::memcpy(value64, valuePattern.aby, 16);
  const size_t total = count * pixelBytes;
  size_t done = 0;
  for (; done + 16 <= total; done += 16) {
    uint64_t chunk[2];
    std::memcpy(chunk, p + done, 16);
    chunk[0] = (chunk[0] & keep64[0]) | value64[0];
    chunk[1] = (chunk[1] & keep64[1]) | value64[1];
    std::memcpy(p + done, chunk, 16);
  }
  for (size_t i = 0; done + i < total; ++i) {
    p[done + i] = static_cast<uint8_t>((p[done + i] & keepPattern.aby[i]) | valuePattern.aby[i]);
  }
}

// Runs `fill(rowStart, pixelCount)` over the rows of a clipped rectangle; a rectangle of
// whole rows without padding between them is one run.
template <class Fill>
void ForEachRun(CImage& image, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, Fill fill) {
  const uint32_t pixelBytes = image.info.dwBits / 8;
  const size_t width = right - left;
  if (left == 0 && right == image.width && image.pitch == image.rowBytes) {
    fill(image.Row(top), width * (bottom - top));
    return;
  }
  for (uint32_t y = top; y < bottom; ++y) fill(image.Row(y) + static_cast<size_t>(left) * pixelBytes, width);
}

}  // namespace

void FillColor(CImage& image, const RECT& area, const float rgba[4]) {
  uint32_t left, top, right, bottom;
  if (!ClipToImage(image, area, &left, &top, &right, &bottom)) return;
  if (!WriteColor(image, left, top, rgba)) return;  // a format without colour pixels
  const uint32_t pixelBytes = image.info.dwBits / 8;
  uint8_t pixel[16];
  std::memcpy(pixel, image.Row(top) + static_cast<size_t>(left) * pixelBytes, pixelBytes);
  ForEachRun(image, left, top, right, bottom,
             [&](uint8_t* p, size_t count) { RepeatPixel(p, count, pixel, pixelBytes); });
}

void FillDepth(CImage& image, const RECT& area, const float* pDepth, const uint32_t* pStencil) {
  if (pDepth == nullptr && pStencil == nullptr) return;
  uint32_t left, top, right, bottom;
  if (!ClipToImage(image, area, &left, &top, &right, &bottom)) return;
  if (!WriteDepth(image, left, top, pDepth, pStencil)) return;  // not a depth format
  const uint32_t pixelBytes = image.info.dwBits / 8;
  uint8_t* pFirst = image.Row(top) + static_cast<size_t>(left) * pixelBytes;
  // Bits each pixel keeps: the stencil when only depth is written, the depth when only
  // the stencil is (depth survives a read and re-write unchanged). Bits that are
  // neither (the X of D24X8 and D24X4S4) are written as zero either way.
  uint32_t keep = 0;
  if (image.info.dwStencilBits != 0) {
    const uint32_t stencilBits = (1u << image.info.dwStencilBits) - 1u;
    const uint32_t depthBits = pixelBytes == 2 ? 0xFFFEu : 0xFFFFFF00u;
    if (pDepth == nullptr) keep = depthBits;
    if (pStencil == nullptr) keep = stencilBits;
  }
  uint8_t pixel[4];
  std::memcpy(pixel, pFirst, pixelBytes);
  if (keep == 0) {
    ForEachRun(image, left, top, right, bottom,
               [&](uint8_t* p, size_t count) { RepeatPixel(p, count, pixel, pixelBytes); });
    return;
  }
  uint8_t keepPixel[4];
  if (pixelBytes == 2) {
    const auto keep16 = static_cast<uint16_t>(keep);
    std::memcpy(keepPixel, &keep16, 2);
  } else {
    std::memcpy(keepPixel, &keep, 4);
  }
  for (uint32_t i = 0; i < pixelBytes; ++i) pixel[i] = static_cast<uint8_t>(pixel[i] & ~keepPixel[i]);
  ForEachRun(image, left, top, right, bottom,
             [&](uint8_t* p, size_t count) { MergePixels(p, count, keepPixel, pixel, pixelBytes); });
}

}  // namespace plat::gfx_internal
