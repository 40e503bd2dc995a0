// Resources of the headless back end: reference counting, real memory for surfaces,
// texture levels and buffers, lock rules, and pixel conversion for the formats render
// targets and copies use.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/headless/gfx_internal.h"

namespace plat::gfx_internal {
namespace {

// Bytes that fill memory handed out by a discarding lock: its old content is gone.
constexpr uint8_t kDiscardFill = 0xCD;

// NaN becomes 0 and infinities go to the nearer end, so the rounding in ToUnorm gets a finite
// number.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v)); }

uint32_t ToUnorm(float v, uint32_t bits) {
  const uint32_t max = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u);
  return static_cast<uint32_t>(std::lround(static_cast<double>(Clamp01(v)) * max));
}

// Divides by the largest value of the field, so a field of all ones gives exactly 1.0. Nothing is
// clamped, so callers mask the field to its width first.
float FromUnorm(uint32_t v, uint32_t bits) {
  const uint32_t max = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u);
  return static_cast<float>(static_cast<double>(v) / max);
}

// Converts a 32-bit float to a 16-bit half by moving the exponent from bias 127 to bias 15 and
// dropping 13 mantissa bits. For 1.0f the exponent becomes 127 - 127 + 15 = 15, which gives
// 0x3C00.
uint16_t FloatToHalf(float value) {
  uint32_t f;
  std::memcpy(&f, &value, 4);
  const uint32_t sign = (f >> 16) & 0x8000u;
  int32_t exponent = static_cast<int32_t>((f >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = f & 0x7FFFFFu;
  // Infinity and NaN are recognised by the original exponent, before the range tests. A NaN keeps
  // its sign and gets a nonzero mantissa, so it does not turn into infinity.
  if (((f >> 23) & 0xFF) == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
  // Too large for a half. 65536.0 has exponent 16, which becomes 31 here and is stored as
  // infinity.
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  // The value is below the normal range of a half and has to be stored as a subnormal.
  if (exponent <= 0) {
    // Magnitudes under 2^-25 are less than half of the smallest subnormal, 2^-24, so they round to
    // a signed zero.
    if (exponent < -10) return static_cast<uint16_t>(sign);
    // Subnormals have no implied leading 1, so it is made explicit before shifting. For 2^-15 the
    // exponent is 0 and the shift 14, giving 0x200, which is 512 steps of 2^-24.
    mantissa |= 0x800000u;
    const uint32_t shift = static_cast<uint32_t>(14 - exponent);
    uint32_t half = mantissa >> shift;
    // Rounds up on the highest bit shifted out. A carry out of the ten mantissa bits lands in the
    // exponent field and yields the smallest normal half.
    if ((mantissa >> (shift - 1)) & 1u) ++half;
    return static_cast<uint16_t>(sign | half);
  }
  uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  if (mantissa & 0x1000u) ++half;  // round half up; carries into the exponent correctly
  return static_cast<uint16_t>(half);
}

// Widening to a float loses nothing, as each half value fits exactly. The three cases are zero or
// subnormal, infinity or NaN, and normal numbers, where the exponent only changes its bias.
float HalfToFloat(uint16_t half) {
  const uint32_t sign = (half & 0x8000u) << 16;
  uint32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FFu;
  uint32_t f;
  if (exponent == 0) {
    if (mantissa == 0) {
      f = sign;
    } else {
      // Starts from the exponent of the smallest normal half and lowers it by one for each shift
      // that brings the leading bit into place. A mantissa of 1 needs ten shifts, so 113 becomes
      // 103, which is 2^-24.
      exponent = 127 - 15 + 1;
      while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        --exponent;
      }
      // The leading bit is implied in a normal float, so it is removed again.
      mantissa &= 0x3FFu;
      f = sign | (exponent << 23) | (mantissa << 13);
    }
  } else if (exponent == 31) {
    f = sign | 0x7F800000u | (mantissa << 13);
  } else {
    f = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  float value;
  std::memcpy(&value, &f, 4);
  return value;
}

// Copies the bytes instead of casting the pointer, because the configured pitch may leave a row at
// an address not aligned for T. The value is read in the host's byte order.
template <class T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// The counterpart of Load, with the same freedom from alignment.
template <class T>
void Store(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof(T));
}

// Right and bottom are exclusive, and an empty rectangle is refused. The sign tests come first, so
// the casts to unsigned see no negative right or bottom.
bool ValidRect(const RECT& rect, uint32_t width, uint32_t height) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         static_cast<uint32_t>(rect.right) <= width && static_cast<uint32_t>(rect.bottom) <= height;
}

// The address of a rectangle's first byte in an image (block formats: the rectangle is
// aligned to blocks).
HRESULT RectAddress(CImage& image, const RECT* pRect, uint32_t z, uint8_t** ppBits) {
  // No rectangle means the whole slice, so the address is its first row.
  if (pRect == nullptr) {
    *ppBits = image.Row(0, z);
    return D3D_OK;
  }
  if (!ValidRect(*pRect, image.width, image.height)) return D3DERR_INVALIDCALL;
  if (image.info.bBlock) {
    // Addresses can only be formed for whole 4 by 4 blocks, so the left and top edges must be
    // multiples of 4.
    if (pRect->left % 4 != 0 || pRect->top % 4 != 0) return D3DERR_INVALIDCALL;
    // Sixteen pixels of dwBits each, divided by 8 bits per byte, make dwBits * 2. In a DXT1 image,
    // left 8 and top 4 lead to block row 1, 2 * 8 = 16 bytes in.
    const uint32_t blockBytes = image.info.dwBits * 2;
    *ppBits = image.Row(static_cast<uint32_t>(pRect->top) / 4, z) + (static_cast<uint32_t>(pRect->left) / 4) * blockBytes;
    return D3D_OK;
  }
  *ppBits = image.Row(static_cast<uint32_t>(pRect->top), z) + static_cast<size_t>(pRect->left) * (image.info.dwBits / 8);
  return D3D_OK;
}

// The three numbers depend on the caller: images and textures pass level, face and flags, buffers
// pass offset, size and flags. Failed calls are recorded too, with their result in hr.
GfxLogRecord LockRecord(GfxCall call, const void* pObject, uint32_t a0, uint32_t a1, uint32_t a2, HRESULT hr) {
  GfxLogRecord record;
  record.eCall = call;
  record.p[0] = pObject;
  record.a[0] = a0;
  record.a[1] = a1;
  record.a[2] = a2;
  record.hr = hr;
  return record;
}

}  // namespace

// --- images --------------------------------------------------------------------------------
uint64_t ImageBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth) {
  // Computes the size of an image without allocating it. The layout rules repeat those of
  // CImage::Init and must be changed together with them, or the reported size would no longer
  // match the memory used.
  const GfxFormatInfo info = GfxGetFormatInfo(format);
  // A format without a known size reports 0 bytes.
  if (info.dwBits == 0) return 0;
  const uint64_t w = std::max<uint32_t>(width, 1), h = std::max<uint32_t>(height, 1), d = std::max<uint32_t>(depth, 1);
  // Partial blocks count as whole ones. A 5 by 5 DXT1 image has (5 + 3) / 4 = 2 blocks of 8 bytes
  // per row and 2 rows of blocks.
  const uint64_t rowBytes = info.bBlock ? (w + 3) / 4 * info.dwBits * 2 : w * (info.dwBits / 8);
  const uint64_t rows = info.bBlock ? (h + 3) / 4 : h;
  uint32_t padding = 0;
  uint32_t alignment = 4;
  PitchRule(&padding, &alignment);
  // Padding is added first and the sum is then rounded up to the alignment. Three 16-bit pixels
  // take 6 bytes, which with no padding and an alignment of 4 become a pitch of 8.
  const uint64_t pitch = (rowBytes + padding + alignment - 1) / alignment * alignment;
  return pitch * rows * d;
}

// Sets the layout, allocates the memory and clears the lock state. Zero dimensions are raised to
// 1, so callers may pass sizes shifted down to nothing for the small levels of a mip chain.
void CImage::Init(D3DFORMAT fmt, uint32_t w, uint32_t h, uint32_t d) {
  format = fmt;
  info = GfxGetFormatInfo(fmt);
  width = std::max<uint32_t>(w, 1);
  height = std::max<uint32_t>(h, 1);
  depth = std::max<uint32_t>(d, 1);
  if (info.bBlock) {
    rowBytes = ((width + 3) / 4) * info.dwBits * 2;
    // For block formats a row means a row of blocks, so Row must be given y / 4, as RectAddress
    // does.
    rows = (height + 3) / 4;
  } else {
    rowBytes = width * (info.dwBits / 8);
    rows = height;
  }
  uint32_t padding = 0;
  uint32_t alignment = 4;
  PitchRule(&padding, &alignment);
  pitch = (rowBytes + padding + alignment - 1) / alignment * alignment;
  slicePitch = pitch * rows;
  bits.Reset(static_cast<size_t>(slicePitch) * depth);
  m_nPendingFills = 0;
  locked = false;
  // The revision goes up rather than back to a start value, so whoever remembered the old number
  // sees that the content changed.
  ++dwRevision;
}

// The packed value has alpha in the top byte and blue in the lowest, while the array is in the
// order red, green, blue, alpha. For 0xFF0000FF the result is 0, 0, 1, 1.
void ArgbToFloat(uint32_t argb, float rgba[4]) {
  rgba[0] = FromUnorm((argb >> 16) & 0xFF, 8);
  rgba[1] = FromUnorm((argb >> 8) & 0xFF, 8);
  rgba[2] = FromUnorm(argb & 0xFF, 8);
  rgba[3] = FromUnorm(argb >> 24, 8);
}

// Each channel is clamped and rounded by ToUnorm, so values outside 0..1 saturate instead of
// spilling into the neighbouring byte.
uint32_t FloatToArgb(const float rgba[4]) {
  return (ToUnorm(rgba[3], 8) << 24) | (ToUnorm(rgba[0], 8) << 16) | (ToUnorm(rgba[1], 8) << 8) | ToUnorm(rgba[2], 8);
}

// Decodes one pixel to red, green, blue, alpha. Block and depth formats, unknown formats and
// positions outside the image return false before the output is touched.
bool ReadColor(const CImage& image, uint32_t x, uint32_t y, float rgba[4]) {
  if (image.info.bBlock || image.info.bDepth || image.info.dwBits == 0 || x >= image.width || y >= image.height) {
    return false;
  }
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * (image.info.dwBits / 8);
  // Channels the format does not store read as 1 unless its case says otherwise. An R16F pixel
  // therefore comes back as its red value followed by three ones.
  rgba[0] = rgba[1] = rgba[2] = 1.0f;
  rgba[3] = 1.0f;
  switch (image.format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
      ArgbToFloat(Load<uint32_t>(p), rgba);
      // The top byte of this format carries no alpha, so whatever a lock left there is ignored.
      if (image.format == D3DFMT_X8R8G8B8) rgba[3] = 1.0f;
      return true;
    }
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
      const uint32_t v = Load<uint32_t>(p);
      rgba[0] = FromUnorm(v & 0xFF, 8);
      rgba[1] = FromUnorm((v >> 8) & 0xFF, 8);
      rgba[2] = FromUnorm((v >> 16) & 0xFF, 8);
      rgba[3] = image.format == D3DFMT_X8B8G8R8 ? 1.0f : FromUnorm(v >> 24, 8);
      return true;
    }
    case D3DFMT_R5G6B5: {
      const uint32_t v = Load<uint16_t>(p);
      // Green has six bits and the other two have five, so each field is scaled by its own
      // maximum. The pixel 0xF800 is full red: 31 / 31 for red and 0 for the rest.
      rgba[0] = FromUnorm(v >> 11, 5);
      rgba[1] = FromUnorm((v >> 5) & 0x3F, 6);
      rgba[2] = FromUnorm(v & 0x1F, 5);
      return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      const uint32_t v = Load<uint16_t>(p);
      rgba[0] = FromUnorm((v >> 10) & 0x1F, 5);
      rgba[1] = FromUnorm((v >> 5) & 0x1F, 5);
      rgba[2] = FromUnorm(v & 0x1F, 5);
      // One bit of alpha is either 0 or 1 and needs no scaling.
      rgba[3] = image.format == D3DFMT_A1R5G5B5 ? static_cast<float>(v >> 15) : 1.0f;
      return true;
    }
    case D3DFMT_A4R4G4B4: {
      const uint32_t v = Load<uint16_t>(p);
      rgba[3] = FromUnorm(v >> 12, 4);
      rgba[0] = FromUnorm((v >> 8) & 0xF, 4);
      rgba[1] = FromUnorm((v >> 4) & 0xF, 4);
      rgba[2] = FromUnorm(v & 0xF, 4);
      return true;
    }
    case D3DFMT_A8:
      // An alpha-only pixel reads as black, overriding the default of 1 for missing colours.
      rgba[0] = rgba[1] = rgba[2] = 0.0f;
      rgba[3] = FromUnorm(*p, 8);
      return true;
    case D3DFMT_L8:
      rgba[0] = rgba[1] = rgba[2] = FromUnorm(*p, 8);
      return true;
    case D3DFMT_A8L8:
      // Luminance is in the first byte and alpha in the second; all three colours take the
      // luminance.
      rgba[0] = rgba[1] = rgba[2] = FromUnorm(p[0], 8);
      rgba[3] = FromUnorm(p[1], 8);
      return true;
    case D3DFMT_G16R16: {
      const uint32_t v = Load<uint32_t>(p);
      rgba[0] = FromUnorm(v & 0xFFFF, 16);
      rgba[1] = FromUnorm(v >> 16, 16);
      return true;
    }
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10: {
      const uint32_t v = Load<uint32_t>(p);
      // The two formats differ only in which of red and blue is in the low ten bits, so the fields
      // are decoded once and assigned afterwards.
      const float low = FromUnorm(v & 0x3FF, 10);
      const float high = FromUnorm((v >> 20) & 0x3FF, 10);
      rgba[1] = FromUnorm((v >> 10) & 0x3FF, 10);
      rgba[0] = image.format == D3DFMT_A2R10G10B10 ? high : low;
      rgba[2] = image.format == D3DFMT_A2R10G10B10 ? low : high;
      // Two bits of alpha give only the steps 0, 1/3, 2/3 and 1.
      rgba[3] = FromUnorm(v >> 30, 2);
      return true;
    }
    case D3DFMT_A16B16G16R16:
      for (int c = 0; c < 4; ++c) rgba[c] = FromUnorm(Load<uint16_t>(p + 2 * c), 16);
      return true;
    case D3DFMT_R16F:
      rgba[0] = HalfToFloat(Load<uint16_t>(p));
      return true;
    case D3DFMT_G16R16F:
      rgba[0] = HalfToFloat(Load<uint16_t>(p));
      rgba[1] = HalfToFloat(Load<uint16_t>(p + 2));
      return true;
    case D3DFMT_A16B16G16R16F:
      for (int c = 0; c < 4; ++c) rgba[c] = HalfToFloat(Load<uint16_t>(p + 2 * c));
      return true;
    case D3DFMT_R32F:
      rgba[0] = Load<float>(p);
      return true;
    case D3DFMT_G32R32F:
      rgba[0] = Load<float>(p);
      rgba[1] = Load<float>(p + 4);
      return true;
    case D3DFMT_A32B32G32R32F:
      for (int c = 0; c < 4; ++c) rgba[c] = Load<float>(p + 4 * c);
      return true;
    default:
      return false;
  }
}

// The inverse of ReadColor, with the same refusals. Normalised formats clamp and round each
// channel, the float formats store values outside 0..1 as well, and channels the format lacks are
// dropped.
bool WriteColor(CImage& image, uint32_t x, uint32_t y, const float rgba[4]) {
  if (image.info.bBlock || image.info.bDepth || image.info.dwBits == 0 || x >= image.width || y >= image.height) {
    return false;
  }
  uint8_t* p = image.Row(y) + static_cast<size_t>(x) * (image.info.dwBits / 8);
  const float r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
  switch (image.format) {
    case D3DFMT_A8R8G8B8:
      Store<uint32_t>(p, FloatToArgb(rgba));
      return true;
    case D3DFMT_X8R8G8B8: {
      // The unused alpha byte is written as 0xFF, so the stored bytes do not depend on the alpha
      // passed in.
      const float opaque[4] = {r, g, b, 1.0f};
      Store<uint32_t>(p, FloatToArgb(opaque));
      return true;
    }
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      Store<uint32_t>(p, ToUnorm(r, 8) | (ToUnorm(g, 8) << 8) | (ToUnorm(b, 8) << 16) |
                             ((image.format == D3DFMT_X8B8G8R8 ? 0xFFu : ToUnorm(a, 8)) << 24));
      return true;
    case D3DFMT_R5G6B5:
      Store<uint16_t>(p, static_cast<uint16_t>((ToUnorm(r, 5) << 11) | (ToUnorm(g, 6) << 5) | ToUnorm(b, 5)));
      return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // A single alpha bit is set from 0.5 upwards, because ToUnorm rounds 0.5 up to 1. The X
      // variant always sets it.
      Store<uint16_t>(p, static_cast<uint16_t>(((image.format == D3DFMT_X1R5G5B5 ? 1u : ToUnorm(a, 1)) << 15) |
                                               (ToUnorm(r, 5) << 10) | (ToUnorm(g, 5) << 5) | ToUnorm(b, 5)));
      return true;
    case D3DFMT_A4R4G4B4:
      Store<uint16_t>(p, static_cast<uint16_t>((ToUnorm(a, 4) << 12) | (ToUnorm(r, 4) << 8) | (ToUnorm(g, 4) << 4) |
                                               ToUnorm(b, 4)));
      return true;
    case D3DFMT_A8:
      *p = static_cast<uint8_t>(ToUnorm(a, 8));
      return true;
    // Luminance is taken from red alone, with no weighting of the three colours. Reading the pixel
    // back gives that red value in all three.
    case D3DFMT_L8:
      *p = static_cast<uint8_t>(ToUnorm(r, 8));
      return true;
    case D3DFMT_A8L8:
      p[0] = static_cast<uint8_t>(ToUnorm(r, 8));
      p[1] = static_cast<uint8_t>(ToUnorm(a, 8));
      return true;
    case D3DFMT_G16R16:
      Store<uint32_t>(p, ToUnorm(r, 16) | (ToUnorm(g, 16) << 16));
      return true;
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10: {
      // Mirrors the swap of red and blue in ReadColor.
      const float low = image.format == D3DFMT_A2R10G10B10 ? b : r;
      const float high = image.format == D3DFMT_A2R10G10B10 ? r : b;
      Store<uint32_t>(p, ToUnorm(low, 10) | (ToUnorm(g, 10) << 10) | (ToUnorm(high, 10) << 20) | (ToUnorm(a, 2) << 30));
      return true;
    }
    case D3DFMT_A16B16G16R16:
      for (int c = 0; c < 4; ++c) Store<uint16_t>(p + 2 * c, static_cast<uint16_t>(ToUnorm(rgba[c], 16)));
      return true;
    case D3DFMT_R16F:
      Store<uint16_t>(p, FloatToHalf(r));
      return true;
    case D3DFMT_G16R16F:
      Store<uint16_t>(p, FloatToHalf(r));
      Store<uint16_t>(p + 2, FloatToHalf(g));
      return true;
    case D3DFMT_A16B16G16R16F:
      for (int c = 0; c < 4; ++c) Store<uint16_t>(p + 2 * c, FloatToHalf(rgba[c]));
      return true;
    case D3DFMT_R32F:
      Store<float>(p, r);
      return true;
    case D3DFMT_G32R32F:
      Store<float>(p, r);
      Store<float>(p + 4, g);
      return true;
    case D3DFMT_A32B32G32R32F:
      for (int c = 0; c < 4; ++c) Store<float>(p + 4 * c, rgba[c]);
      return true;
    default:
      return false;
  }
}

// Either output may be null if the caller does not need it. Formats without stencil report 0, and
// on a false result neither output is written.
bool ReadDepth(const CImage& image, uint32_t x, uint32_t y, float* pDepth, uint32_t* pStencil) {
  if (!image.info.bDepth || x >= image.width || y >= image.height) return false;
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * (image.info.dwBits / 8);
  float depth = 0.0f;
  uint32_t stencil = 0;
  switch (image.format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      depth = FromUnorm(Load<uint16_t>(p), 16);
      break;
    case D3DFMT_D15S1: {
      const uint32_t v = Load<uint16_t>(p);
      // Stencil is the lowest bit and depth the fifteen above it, so 0xFFFF reads as depth 1.0 and
      // stencil 1.
      depth = FromUnorm(v >> 1, 15);
      stencil = v & 1u;
      break;
    }
    case D3DFMT_D32:
      depth = FromUnorm(Load<uint32_t>(p), 32);
      break;
    case D3DFMT_D32F_LOCKABLE:
      // Taken as stored, with no clamping to 0..1.
      depth = Load<float>(p);
      break;
    default: {  // 24-bit depth in the high bits, stencil in the low byte
      const uint32_t v = Load<uint32_t>(p);
      depth = FromUnorm(v >> 8, 24);
      // The mask follows the format's stencil width: 0xFF for D24S8, 0xF for D24X4S4 and 0 for
      // D24X8, whose low byte is thus ignored.
      stencil = v & ((1u << image.info.dwStencilBits) - 1u);
      break;
    }
  }
  if (pDepth != nullptr) *pDepth = depth;
  if (pStencil != nullptr) *pStencil = stencil;
  return true;
}

// A null pointer means that part is to be kept, so depth and stencil can be written separately
// even though they share a word.
bool WriteDepth(CImage& image, uint32_t x, uint32_t y, const float* pDepth, const uint32_t* pStencil) {
  float depth = 0.0f;
  uint32_t stencil = 0;
  // The current values are read first to fill in whichever part is not supplied. This read also
  // does the format and bounds checks for the address computed below.
  if (!ReadDepth(image, x, y, &depth, &stencil)) return false;
  if (pDepth != nullptr) depth = *pDepth;
  if (pStencil != nullptr) stencil = *pStencil;
  uint8_t* p = image.Row(y) + static_cast<size_t>(x) * (image.info.dwBits / 8);
  switch (image.format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      Store<uint16_t>(p, static_cast<uint16_t>(ToUnorm(depth, 16)));
      break;
    case D3DFMT_D15S1:
      Store<uint16_t>(p, static_cast<uint16_t>((ToUnorm(depth, 15) << 1) | (stencil & 1u)));
      break;
    case D3DFMT_D32:
      Store<uint32_t>(p, ToUnorm(depth, 32));
      break;
    case D3DFMT_D32F_LOCKABLE:
      Store<float>(p, depth);
      break;
    default: {
      const uint32_t mask = (1u << image.info.dwStencilBits) - 1u;
      // Masking keeps an oversized stencil value out of the depth bits; bits of the low byte
      // beyond the stencil width are written as 0.
      Store<uint32_t>(p, (ToUnorm(depth, 24) << 8) | (stencil & mask));
      break;
    }
  }
  return true;
}

// --- reference counting ---------------------------------------------------------------------
CObjectBase::CObjectBase(CDevice* pDevice, GfxObjectKind kind) : m_pDevice(pDevice), m_kind(kind) {
  CountObject(m_kind, +1);
  // The object holds one reference on its device on behalf of its external references. ExtRelease
  // gives it back when the last of these goes.
  if (m_pDevice != nullptr) DeviceAddRef(m_pDevice);
}

// The device reference is not released here, because ExtRelease has to do that after the object is
// gone.
CObjectBase::~CObjectBase() { CountObject(m_kind, -1); }

void CObjectBase::StartOwned() {
  // Back buffers: the device holds them; callers take references through GetBackBuffer.
  m_bind.store(1);
  // With the external count at 0, the next ExtAddRef brings it to 1 and takes a device reference
  // again.
  m_ext.store(0);
  // Gives back the reference taken by the constructor. An object that the device itself holds must
  // not in turn keep the device alive.
  if (m_pDevice != nullptr) DeviceRelease(m_pDevice);
}

// An object that is part of another one forwards its counting, so a texture and its levels share
// one count and live equally long.
uint32_t CObjectBase::ExtAddRef() {
  if (m_pRefTarget != this) return m_pRefTarget->ExtAddRef();
  const uint32_t count = ++m_ext;
  // Going from 0 to 1 happens to an object that only bindings kept alive. It gave up its device
  // reference at 0 and needs one again.
  if (count == 1 && m_pDevice != nullptr) DeviceAddRef(m_pDevice);
  return count;
}

uint32_t CObjectBase::ExtRelease() {
  if (m_pRefTarget != this) return m_pRefTarget->ExtRelease();
  uint32_t current = m_ext.load();
  if (current == 0) return 0;  // an extra release is ignored rather than wrapping the count
  const uint32_t count = --m_ext;
  if (count == 0) {
    // Kept in a local because DestroyIfUnused may delete this object.
    CDevice* device = m_pDevice;
    DestroyIfUnused();
    // Comes last, since the destruction above still calls the device to report and unregister the
    // object, and this may have been the reference that kept the device alive.
    if (device != nullptr) DeviceRelease(device);
  }
  return count;
}

// Bindings count apart from external references, so an object still in use by the device survives
// the caller's last Release.
void CObjectBase::BindAddRef() {
  if (m_pRefTarget != this) {
    m_pRefTarget->BindAddRef();
    return;
  }
  ++m_bind;
}

void CObjectBase::BindRelease() {
  if (m_pRefTarget != this) {
    m_pRefTarget->BindRelease();
    return;
  }
  // A release without a matching bind is ignored, so the count does not wrap.
  if (m_bind.load() == 0) return;
  if (--m_bind == 0) DestroyIfUnused();
}

// Called when either count reaches 0, and deletes only if the other is 0 as well. Callers must not
// touch the object's members afterwards.
void CObjectBase::DestroyIfUnused() {
  if (m_ext.load() == 0 && m_bind.load() == 0) {
    // The picture back end lets go of its copy while the object is still whole.
    if (m_pDevice != nullptr) DeviceObjectGone(m_pDevice, this);
    delete this;
  }
}

// Besides being counted, a resource is listed with its device from construction to destruction.
// Without a device, as for texture levels, it is not listed.
CResourceBase::CResourceBase(CDevice* pDevice, GfxObjectKind kind, D3DPOOL pool, uint32_t usage)
    : CObjectBase(pDevice, kind), m_pool(pool), m_usage(usage) {
  if (pDevice != nullptr) DeviceRegister(pDevice, this);
}

CResourceBase::~CResourceBase() {
  if (Device() != nullptr) DeviceUnregister(Device(), this);
}

// --- surfaces -------------------------------------------------------------------------------
CSurface::CSurface(CDevice* pDevice, CObjectBase* pContainer, D3DFORMAT format,
                   uint32_t width, uint32_t height, uint32_t usage, D3DPOOL pool, D3DMULTISAMPLE_TYPE ms,
                   uint32_t quality, bool lockable)
    // A level is part of its texture: not counted, not listed, no device reference.
    : CResourceBase(pContainer ? nullptr : pDevice, pContainer ? GfxObjectKind::Count : GfxObjectKind::Surface, pool,
                    usage),
      m_pContainer(pContainer),
      m_ms(ms),
      m_quality(quality),
      m_bLockable(lockable),
      m_levelDevice(pDevice) {
  // From here on, references to the level go to its texture.
  if (pContainer != nullptr) SetRefTarget(pContainer);
  m_image.Init(format, width, height, 1);
}

// Uses m_levelDevice because the base class has no device for a texture level. The caller receives
// a device reference it must release.
HRESULT CSurface::GetDevice(IGfxDevice** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = DeviceInterface(m_levelDevice);
  DeviceAddRef(m_levelDevice);
  return D3D_OK;
}

HRESULT CSurface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (pDesc == nullptr) return D3DERR_INVALIDCALL;
  pDesc->Format = m_image.format;
  pDesc->Type = D3DRTYPE_SURFACE;
  pDesc->Usage = m_usage;
  pDesc->Pool = m_pool;
  pDesc->MultiSampleType = m_ms;
  pDesc->MultiSampleQuality = m_quality;
  pDesc->Width = m_image.width;
  pDesc->Height = m_image.height;
  return D3D_OK;
}

HRESULT CSurface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) {
  return LockImage(pLockedRect, pRect, dwFlags, static_cast<IGfxSurface*>(this), 0, 0);
}

HRESULT CSurface::UnlockRect() { return UnlockImage(static_cast<IGfxSurface*>(this), 0, 0); }

// Does the work for surfaces as well as for 2D and cube texture levels. The log object is the
// interface the caller used, so a texture lock is recorded against the texture and not against its
// level.
HRESULT CSurface::LockImage(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags, const void* pLogObject,
                            uint32_t level, uint32_t face) {
  EnterForLock(GfxCall::Lock);
  const bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
  HRESULT hr = D3D_OK;
  uint8_t* bits = nullptr;
  // One lock at a time is allowed per image, and multisampled surfaces cannot be locked.
  // Discarding needs a dynamic resource and makes no sense for reading, while no-overwrite is
  // refused for images altogether.
  if (pLockedRect == nullptr || m_image.locked || !m_bLockable || m_ms != D3DMULTISAMPLE_NONE ||
      (dwFlags & D3DLOCK_NOOVERWRITE) != 0 || ((dwFlags & D3DLOCK_DISCARD) != 0 && !dynamic) ||
      ((dwFlags & D3DLOCK_DISCARD) != 0 && (dwFlags & D3DLOCK_READONLY) != 0)) {
    hr = D3DERR_INVALIDCALL;
  } else {
    hr = RectAddress(m_image, pRect, 0, &bits);
  }
  if (hr == D3D_OK) {
    // Reached only when the lock is going to succeed, and before the discard fill changes any
    // bytes.
    DeviceBeforeLock(m_levelDevice, this);
    // The whole image is filled even if only a rectangle was locked, because a discard gives up
    // all of the old content.
    if (dwFlags & D3DLOCK_DISCARD) std::fill(m_image.Bytes().begin(), m_image.Bytes().end(), kDiscardFill);
    m_image.locked = true;
    pLockedRect->pBits = bits;
    // The distance between rows includes the configured padding and alignment, so callers must
    // step by it and not by the width of the pixels.
    pLockedRect->Pitch = static_cast<int32_t>(m_image.pitch);
  }
  GfxLogRecord record = LockRecord(GfxCall::Lock, pLogObject, level, face, dwFlags, hr);
  if (pRect != nullptr) record.i = {pRect->left, pRect->top, pRect->right, pRect->bottom};
  DeviceLog(m_levelDevice, std::move(record));
  return hr;
}

// The thread admitted through AdmitLockThread skips DeviceEnter, and all others pass through it.
// An admitted value of 0 means that no thread has been let in.
void CSurface::EnterForLock(GfxCall call) {
  const uint32_t dwAdmitted = m_dwLockThread.load();
  if (dwAdmitted == 0 || dwAdmitted != GetCurrentThreadId()) DeviceEnter(m_levelDevice, call);
}

// Unlocking an image that is not locked fails but is still logged.
HRESULT CSurface::UnlockImage(const void* pLogObject, uint32_t level, uint32_t face) {
  EnterForLock(GfxCall::Unlock);
  const HRESULT hr = m_image.locked ? D3D_OK : D3DERR_INVALIDCALL;
  // Each successful unlock counts as a change, read-only locks included, since the lock flags are
  // not remembered.
  if (m_image.locked) ++m_image.dwRevision;
  m_image.locked = false;
  DeviceLog(m_levelDevice, LockRecord(GfxCall::Unlock, pLogObject, level, face, 0, hr));
  return hr;
}

// --- textures --------------------------------------------------------------------------------
CTexture::CTexture(CDevice* pDevice, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                   D3DFORMAT format, D3DPOOL pool)
    : CResourceBase(pDevice, GfxObjectKind::Texture, pool, usage) {
  // Memory in the default pool can be locked only if the texture is dynamic; the other pools are
  // always lockable.
  const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
  for (uint32_t level = 0; level < levels; ++level) {
    // Each dimension halves on its own and stops at 1, so an 8 by 2 texture has levels of 8x2,
    // 4x1, 2x1 and 1x1. The texture owns its levels, which forward their references to it.
    m_levels.push_back(std::make_unique<CSurface>(pDevice, this, format,
                                                  std::max<uint32_t>(width >> level, 1),
                                                  std::max<uint32_t>(height >> level, 1), usage, pool,
                                                  D3DMULTISAMPLE_NONE, 0, lockable));
    m_levels.back()->SetPlace(level, 0);
  }
}

HRESULT CTexture::GetDevice(IGfxDevice** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = DeviceInterface(Device());
  DeviceAddRef(Device());
  return D3D_OK;
}

HRESULT CTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* pDesc) {
  if (level >= m_levels.size()) return D3DERR_INVALIDCALL;
  return m_levels[level]->GetDesc(pDesc);
}

// The reference is taken on the texture because the level has no count of its own. Releasing the
// returned surface gives it back.
HRESULT CTexture::GetSurfaceLevel(uint32_t level, IGfxSurface** ppSurface) {
  if (ppSurface == nullptr || level >= m_levels.size()) return D3DERR_INVALIDCALL;
  *ppSurface = m_levels[level].get();
  ExtAddRef();
  return D3D_OK;
}

HRESULT CTexture::LockRect(uint32_t level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) {
  if (level >= m_levels.size()) {
    // With no level to do the work, the device entry and the log record are made here, so a lock
    // with a bad level still shows up in the log.
    DeviceEnter(Device(), GfxCall::Lock);
    DeviceLog(Device(), LockRecord(GfxCall::Lock, static_cast<IGfxTexture*>(this), level, 0, dwFlags,
                                   D3DERR_INVALIDCALL));
    return D3DERR_INVALIDCALL;
  }
  return m_levels[level]->LockImage(pLockedRect, pRect, dwFlags, static_cast<IGfxTexture*>(this), level, 0);
}

// The check is made by the surface being locked, so each level needs to know the admitted thread.
void CTexture::AdmitLockThread(uint32_t dwThreadId) {
  for (const std::unique_ptr<CSurface>& pLevel : m_levels) pLevel->AdmitLockThread(dwThreadId);
}

HRESULT CTexture::UnlockRect(uint32_t level) {
  if (level >= m_levels.size()) return D3DERR_INVALIDCALL;
  return m_levels[level]->UnlockImage(static_cast<IGfxTexture*>(this), level, 0);
}

CCubeTexture::CCubeTexture(CDevice* pDevice, uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                           D3DPOOL pool)
    : CResourceBase(pDevice, GfxObjectKind::CubeTexture, pool, usage), m_levels(levels) {
  const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
  // Surfaces are stored level by level with six faces each, so a face is found at level * 6 +
  // face. Face 2 of level 1 is entry 8, and the accessors below rely on this order.
  for (uint32_t level = 0; level < levels; ++level) {
    for (uint32_t face = 0; face < 6; ++face) {
      const uint32_t size = std::max<uint32_t>(edge >> level, 1);
      m_faces.push_back(std::make_unique<CSurface>(pDevice, this, format, size, size, usage,
                                                   pool, D3DMULTISAMPLE_NONE, 0, lockable));
      m_faces.back()->SetPlace(level, face);
    }
  }
}

HRESULT CCubeTexture::GetDevice(IGfxDevice** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = DeviceInterface(Device());
  DeviceAddRef(Device());
  return D3D_OK;
}

HRESULT CCubeTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* pDesc) {
  if (level >= m_levels) return D3DERR_INVALIDCALL;
  // The six faces of a level have the same size, so the first one can answer for all of them.
  return m_faces[level * 6]->GetDesc(pDesc);
}

// As with a 2D texture, the reference goes to the cube texture, which keeps all of its faces alive
// together.
HRESULT CCubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level, IGfxSurface** ppSurface) {
  if (ppSurface == nullptr || face >= 6 || level >= m_levels) return D3DERR_INVALIDCALL;
  *ppSurface = m_faces[level * 6 + face].get();
  ExtAddRef();
  return D3D_OK;
}

HRESULT CCubeTexture::LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                               uint32_t dwFlags) {
  // Checked before the index is formed, as a face of 6 would otherwise select the first face of
  // the next level.
  if (face >= 6 || level >= m_levels) {
    DeviceEnter(Device(), GfxCall::Lock);
    DeviceLog(Device(), LockRecord(GfxCall::Lock, static_cast<IGfxCubeTexture*>(this), level, face, dwFlags,
                                   D3DERR_INVALIDCALL));
    return D3DERR_INVALIDCALL;
  }
  return m_faces[level * 6 + face]->LockImage(pLockedRect, pRect, dwFlags, static_cast<IGfxCubeTexture*>(this),
                                              level, face);
}

HRESULT CCubeTexture::UnlockRect(uint32_t face, uint32_t level) {
  if (face >= 6 || level >= m_levels) return D3DERR_INVALIDCALL;
  return m_faces[level * 6 + face]->UnlockImage(static_cast<IGfxCubeTexture*>(this), level, face);
}

CVolumeTexture::CVolumeTexture(CDevice* pDevice, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                               uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : CResourceBase(pDevice, GfxObjectKind::VolumeTexture, pool, usage), m_levels(levels) {
  // Volume levels are plain images without a surface object around them, so this class applies the
  // lock rules itself. Shifts that reach 0 are raised to 1 by CImage::Init.
  for (uint32_t level = 0; level < levels; ++level) {
    m_levels[level].Init(format, width >> level, height >> level, depth >> level);
  }
}

HRESULT CVolumeTexture::GetDevice(IGfxDevice** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = DeviceInterface(Device());
  DeviceAddRef(Device());
  return D3D_OK;
}

HRESULT CVolumeTexture::GetLevelDesc(uint32_t level, D3DVOLUME_DESC* pDesc) {
  if (pDesc == nullptr || level >= m_levels.size()) return D3DERR_INVALIDCALL;
  const CImage& image = m_levels[level];
  *pDesc = {image.format, D3DRTYPE_VOLUME, m_usage, m_pool, image.width, image.height, image.depth};
  return D3D_OK;
}

// Validates the arguments first and the box second, and changes state only once both have passed,
// so a refused lock leaves the level unlocked and its bytes as they were.
HRESULT CVolumeTexture::LockBox(uint32_t level, D3DLOCKED_BOX* pLockedBox, const D3DBOX* pBox, uint32_t dwFlags) {
  DeviceEnter(Device(), GfxCall::Lock);
  HRESULT hr = D3D_OK;
  const bool lockable = m_pool != D3DPOOL_DEFAULT || (m_usage & D3DUSAGE_DYNAMIC) != 0;
  // The level is checked before m_levels is indexed, which the order of the conditions guarantees.
  if (pLockedBox == nullptr || level >= m_levels.size() || !lockable || m_levels[level].locked ||
      (dwFlags & D3DLOCK_NOOVERWRITE) != 0 ||
      ((dwFlags & D3DLOCK_DISCARD) != 0 && (m_usage & D3DUSAGE_DYNAMIC) == 0)) {
    hr = D3DERR_INVALIDCALL;
  }
  uint8_t* bits = nullptr;
  if (hr == D3D_OK) {
    CImage& image = m_levels[level];
    if (pBox == nullptr) {
      bits = image.Row(0);
    } else if (pBox->Front >= pBox->Back || pBox->Back > image.depth) {
      hr = D3DERR_INVALIDCALL;
    } else {
      // A coordinate too large for int32_t turns negative in the cast and is then refused by
      // ValidRect.
      const RECT rect = {static_cast<int32_t>(pBox->Left), static_cast<int32_t>(pBox->Top),
                         static_cast<int32_t>(pBox->Right), static_cast<int32_t>(pBox->Bottom)};
      hr = RectAddress(image, &rect, pBox->Front, &bits);
    }
    if (hr == D3D_OK) {
      // The discard covers all slices, not just the ones in the box.
      if (dwFlags & D3DLOCK_DISCARD) std::fill(image.Bytes().begin(), image.Bytes().end(), kDiscardFill);
      image.locked = true;
      pLockedBox->pBits = bits;
      pLockedBox->RowPitch = static_cast<int32_t>(image.pitch);
      pLockedBox->SlicePitch = static_cast<int32_t>(image.slicePitch);
    }
  }
  DeviceLog(Device(), LockRecord(GfxCall::Lock, static_cast<IGfxVolumeTexture*>(this), level, 0, dwFlags, hr));
  return hr;
}

// A level out of range and a level that is not locked give the same error, and both are logged.
HRESULT CVolumeTexture::UnlockBox(uint32_t level) {
  DeviceEnter(Device(), GfxCall::Unlock);
  HRESULT hr = D3DERR_INVALIDCALL;
  if (level < m_levels.size() && m_levels[level].locked) {
    m_levels[level].locked = false;
    ++m_levels[level].dwRevision;
    hr = D3D_OK;
  }
  DeviceLog(Device(), LockRecord(GfxCall::Unlock, static_cast<IGfxVolumeTexture*>(this), level, 0, 0, hr));
  return hr;
}

// --- buffers ---------------------------------------------------------------------------------
CBufferBase::CBufferBase(CDevice* pDevice, GfxObjectKind kind, uint32_t length, uint32_t usage, D3DPOOL pool)
    : CResourceBase(pDevice, kind, pool, usage), m_data(length), m_changedEnd(length) {}

// Buffers may be locked several times at once, unlike images, so this counts locks instead of
// keeping a flag. Discard and no-overwrite need a dynamic buffer, and discard cannot be combined
// with no-overwrite or read-only.
HRESULT CBufferBase::LockBuffer(uint32_t offset, uint32_t size, void** ppData, uint32_t flags,
                                const void* pLogObject) {
  DeviceEnter(Device(), GfxCall::Lock);
  const uint32_t total = Size();
  const bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
  // A size of 0 means everything from the offset to the end. In a buffer of 100 bytes, offset 40
  // with size 0 locks 60 bytes.
  const uint32_t span = size == 0 && offset < total ? total - offset : size;
  HRESULT hr = D3D_OK;
  // The offset is tested before the subtraction, so total - offset cannot wrap. Comparing the span
  // with the rest also avoids an overflow that offset + span could have. An empty buffer can never
  // be locked, as no offset lies below 0.
  if (ppData == nullptr || offset >= total || span > total - offset ||
      ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0 && !dynamic) ||
      ((flags & D3DLOCK_DISCARD) != 0 && (flags & (D3DLOCK_NOOVERWRITE | D3DLOCK_READONLY)) != 0)) {
    hr = D3DERR_INVALIDCALL;
  }
  if (hr == D3D_OK) {
    if (flags & D3DLOCK_DISCARD) std::fill(m_data.begin(), m_data.end(), kDiscardFill);
    ++m_lockCount;
    *ppData = m_data.data() + offset;
    // Read-only locks leave the changed range alone, so reading a buffer does not mark it as
    // changed.
    if ((flags & D3DLOCK_READONLY) == 0) {
      // A discarded buffer changed as a whole; otherwise the locked bytes may have.
      const uint32_t begin = (flags & D3DLOCK_DISCARD) ? 0 : offset;
      const uint32_t end = (flags & D3DLOCK_DISCARD) ? total : offset + span;
      // A begin at or past the end means nothing is marked yet, so the range is set and not
      // merged.
      if (m_changedBegin >= m_changedEnd) {
        m_changedBegin = begin;
        m_changedEnd = end;
      } else {
        // One range covers all changes, including the gap between them: locking bytes 0 to 16 and
        // then 64 to 80 marks 0 to 80.
        m_changedBegin = std::min(m_changedBegin, begin);
        m_changedEnd = std::max(m_changedEnd, end);
      }
    }
  } else if (ppData != nullptr) {
    *ppData = nullptr;
  }
  // The size is logged as the caller passed it, so a lock to the end is recorded with 0.
  DeviceLog(Device(), LockRecord(GfxCall::Lock, pLogObject, offset, size, flags, hr));
  return hr;
}

// Each successful lock needs its own unlock. The changed range was already recorded by the lock,
// so nothing else has to be updated here.
HRESULT CBufferBase::UnlockBuffer(const void* pLogObject) {
  DeviceEnter(Device(), GfxCall::Unlock);
  HRESULT hr = D3DERR_INVALIDCALL;
  if (m_lockCount > 0) {
    --m_lockCount;
    hr = D3D_OK;
  }
  DeviceLog(Device(), LockRecord(GfxCall::Unlock, pLogObject, 0, 0, 0, hr));
  return hr;
}

CVertexBuffer::CVertexBuffer(CDevice* pDevice, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool)
    : CBufferBase(pDevice, GfxObjectKind::VertexBuffer, length, usage, pool), m_fvf(fvf) {}

HRESULT CVertexBuffer::GetDevice(IGfxDevice** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = DeviceInterface(Device());
  DeviceAddRef(Device());
  return D3D_OK;
}

// The size reported is the buffer's length in bytes, not a number of vertices.
HRESULT CVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (pDesc == nullptr) return D3DERR_INVALIDCALL;
  *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool, Size(), m_fvf};
  return D3D_OK;
}

CIndexBuffer::CIndexBuffer(CDevice* pDevice, uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : CBufferBase(pDevice, GfxObjectKind::IndexBuffer, length, usage, pool), m_format(format) {}

HRESULT CIndexBuffer::GetDevice(IGfxDevice** ppDevice) {
  if (ppDevice == nullptr) return D3DERR_INVALIDCALL;
  *ppDevice = DeviceInterface(Device());
  DeviceAddRef(Device());
  return D3D_OK;
}

HRESULT CIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
  if (pDesc == nullptr) return D3DERR_INVALIDCALL;
  *pDesc = {m_format, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, Size()};
  return D3D_OK;
}

// --- declarations ----------------------------------------------------------------------------
CVertexDeclaration::CVertexDeclaration(CDevice* pDevice, std::vector<D3DVERTEXELEMENT9> elements)
    : CObjectBase(pDevice, GfxObjectKind::VertexDeclaration), m_elements(std::move(elements)) {
  for (const D3DVERTEXELEMENT9& e : m_elements) {
    // Elements of streams beyond the limit are kept in the list but left out of the summary, as
    // they would index past m_extents.
    if (e.Stream >= GFX_MAX_STREAMS) continue;
    m_streamMask |= 1u << e.Stream;
    // Keeps the furthest byte used in each stream. A 12-byte element at offset 12 gives an extent
    // of 24, whatever order the elements come in.
    m_extents[e.Stream] =
        std::max(m_extents[e.Stream], static_cast<uint32_t>(e.Offset) + GfxDeclTypeSize(e.Type));
  }
}

// Works in two steps: with a null array it reports how many elements are needed, and with an array
// it copies them. The number counts the end marker, which is not part of m_elements, so an empty
// declaration still needs room for one.
HRESULT CVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElements, uint32_t* pNumElements) {
  if (pNumElements == nullptr) return D3DERR_INVALIDCALL;
  const auto count = static_cast<uint32_t>(m_elements.size() + 1);
  if (pElements == nullptr) {
    *pNumElements = count;
    return D3D_OK;
  }
  // On input the number is the room in the caller's array. Too little of it fails before anything
  // is copied.
  if (*pNumElements < count) return D3DERR_INVALIDCALL;
  std::copy(m_elements.begin(), m_elements.end(), pElements);
  pElements[count - 1] = D3DDECL_END();
  *pNumElements = count;
  return D3D_OK;
}

}  // namespace plat::gfx_internal
