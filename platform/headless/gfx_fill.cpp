// Rectangle fills of the headless back end, which clears use. The first pixel of a
// rectangle is written by the per-pixel converters (WriteColor, WriteDepth); its bytes
// are then repeated over whole rows, so a fill stores the same bytes the converters
// would store pixel by pixel, at the cost of writing memory. Clears are recorded on
// the image and filled in only when its bytes are reached, which most cleared
// surfaces never are headless.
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

namespace {

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Whether writing `later` leaves nothing of what `earlier` wrote, whatever came between:
// the same kind of fill over at least the same rectangle, setting at least the same
// parts. Fills between them only ever merge bits they keep with values of their own,
// never with what sits in other pixels or other parts.
bool Supersedes(const SPendingFill& later, const SPendingFill& earlier) {
  if (later.bColour != earlier.bColour || !Contains(later.area, earlier.area)) return false;
  if (later.bColour) return true;
  return (later.bDepth || !earlier.bDepth) && (later.bStencil || !earlier.bStencil);
}

}  // namespace

void CImage::DeferFillColor(const RECT& area, const float rgba[4]) {
  SPendingFill fill{};
  uint32_t left, top, right, bottom;
  if (!ClipToImage(*this, area, &left, &top, &right, &bottom)) return;
  if (locked) {
    // The caller may be looking at the bytes through its lock.
    FillColor(*this, area, rgba);
    return;
  }
  fill.area = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
               static_cast<int32_t>(bottom)};
  fill.bColour = true;
  std::memcpy(fill.afColour, rgba, sizeof(fill.afColour));
  DeferFill(fill);
}

void CImage::DeferFillDepth(const RECT& area, const float* pDepth, const uint32_t* pStencil) {
  if (pDepth == nullptr && pStencil == nullptr) return;
  uint32_t left, top, right, bottom;
  if (!ClipToImage(*this, area, &left, &top, &right, &bottom)) return;
  if (locked) {
    FillDepth(*this, area, pDepth, pStencil);
    return;
  }
  SPendingFill fill{};
  fill.area = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
               static_cast<int32_t>(bottom)};
  fill.bDepth = pDepth != nullptr;
  fill.fDepth = pDepth != nullptr ? *pDepth : 0.0f;
  fill.bStencil = pStencil != nullptr;
  fill.dwStencil = pStencil != nullptr ? *pStencil : 0;
  DeferFill(fill);
}

void CImage::DeferFill(const SPendingFill& fill) {
  if (!fill.bColour && !fill.bDepth && info.dwStencilBits == 0) {
    // A stencil fill on an image without stencil bits rewrites every pixel from the
    // first one's old depth: later fills could not drop what it read, so it is written
    // now (clears refuse it anyway).
    WritePendingFillsNow();
    FillDepth(*this, fill.area, nullptr, &fill.dwStencil);
    return;
  }
  uint32_t nKept = 0;
  for (uint32_t i = 0; i < m_nPendingFills; ++i) {
    if (!Supersedes(fill, m_aPendingFills[i])) m_aPendingFills[nKept++] = m_aPendingFills[i];
  }
  m_nPendingFills = nKept;
  if (m_nPendingFills == kMaxPendingFills) WritePendingFillsNow();
  m_aPendingFills[m_nPendingFills++] = fill;
}

void CImage::WritePendingFillsNow() const {
  const uint32_t nFills = m_nPendingFills;
  m_nPendingFills = 0;
  // The fills write only the bytes (mutable storage) through the image's rows.
  auto& image = const_cast<CImage&>(*this);
  for (uint32_t i = 0; i < nFills; ++i) {
    const SPendingFill& fill = m_aPendingFills[i];
    if (fill.bColour) {
      FillColor(image, fill.area, fill.afColour);
    } else {
      FillDepth(image, fill.area, fill.bDepth ? &fill.fDepth : nullptr, fill.bStencil ? &fill.dwStencil : nullptr);
    }
  }
}

bool CImage::StoredBytesHidden() const {
  if (m_nPendingFills == 0 || depth != 1 || pitch != rowBytes || !info.bDepth) return false;
  const SPendingFill& first = m_aPendingFills[0];
  // A depth fill that sets every bit of each pixel over the whole image.
  return !first.bColour && first.bDepth && (first.bStencil || info.dwStencilBits == 0) && first.area.left == 0 &&
         first.area.top == 0 && static_cast<uint32_t>(first.area.right) == width &&
         static_cast<uint32_t>(first.area.bottom) == height;
}

void CImage::CopyBytesFrom(const CImage& source) {
  if (&source == this) return;
  // Under a fill that covers them the stored bytes are never seen: a copy of a cleared
  // buffer stays a record too.
  const bool bHidden = source.StoredBytesHidden() && bits.size() == source.bits.size() && pitch == source.pitch;
  if (!bHidden) bits = source.bits;
  m_nPendingFills = source.m_nPendingFills;
  std::copy(source.m_aPendingFills, source.m_aPendingFills + source.m_nPendingFills, m_aPendingFills);
}

}  // namespace plat::gfx_internal
