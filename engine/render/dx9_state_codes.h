// The engine's state codes (what callers pass to the device's cached setters and what
// its caches hold) and the device values they stand for.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gfx.h"

namespace zeb2::dx9codes {

// Compare functions 0 never .. 7 always, stencil operations 0 keep .. 5 invert and
// blend operations 0 add .. 4 maximum are the device's values less one.
constexpr uint32_t CompareToD3D(uint32_t uCode) { return uCode + 1; }
constexpr uint32_t StencilOpToD3D(uint32_t uCode) { return uCode + 1; }
constexpr uint32_t BlendOpToD3D(uint32_t uCode) { return uCode + 1; }

// Blend mode word: bits 0-3 operation, bits 8-13 source factor, bits 20-25 destination
// factor; the other bits set nothing.
constexpr uint32_t BlendModeOp(uint32_t dwWord) { return dwWord & 0xFu; }
constexpr uint32_t BlendModeSource(uint32_t dwWord) { return (dwWord >> 8) & 0x3Fu; }
constexpr uint32_t BlendModeDest(uint32_t dwWord) { return (dwWord >> 20) & 0x3Fu; }

// Factors 0 zero .. 10 source alpha saturated. A code past the table (the field holds
// six bits) gives one rather than a read beyond it.
constexpr uint32_t BlendFactorToD3D(uint32_t uCode) {
  constexpr uint32_t kTable[11] = {plat::D3DBLEND_ZERO,        plat::D3DBLEND_ONE,          plat::D3DBLEND_SRCCOLOR,
                                   plat::D3DBLEND_INVSRCCOLOR, plat::D3DBLEND_SRCALPHA,     plat::D3DBLEND_INVSRCALPHA,
                                   plat::D3DBLEND_DESTCOLOR,   plat::D3DBLEND_INVDESTCOLOR, plat::D3DBLEND_DESTALPHA,
                                   plat::D3DBLEND_INVDESTALPHA, plat::D3DBLEND_SRCALPHASAT};
  return uCode < 11 ? kTable[uCode] : plat::D3DBLEND_ONE;
}

// Sampler settings: address 0 wrap, 1 clamp, 2 mirror, 3 border; filters 0 point,
// 1 linear, 2 anisotropic; mip filters 0 none, 1 point, 2 linear; anisotropy codes 0..7.
constexpr uint32_t AddressToD3D(uint32_t uCode) {
  constexpr uint32_t kTable[4] = {plat::D3DTADDRESS_WRAP, plat::D3DTADDRESS_CLAMP, plat::D3DTADDRESS_MIRROR,
                                  plat::D3DTADDRESS_BORDER};
  return kTable[uCode & 3u];
}
constexpr uint32_t FilterToD3D(uint32_t uCode) {
  return uCode == 0 ? plat::D3DTEXF_POINT : uCode == 1 ? plat::D3DTEXF_LINEAR : plat::D3DTEXF_ANISOTROPIC;
}
constexpr uint32_t MipFilterToD3D(uint32_t uCode) {
  return uCode == 0 ? plat::D3DTEXF_NONE : uCode == 1 ? plat::D3DTEXF_POINT : plat::D3DTEXF_LINEAR;
}
constexpr uint32_t AnisotropyToD3D(uint32_t uCode) {
  constexpr uint32_t kTable[8] = {1, 2, 4, 6, 8, 10, 12, 16};
  return kTable[uCode & 7u];
}
// A negative maximum mip level means no limit below the top level.
constexpr uint32_t MaxMipLevelToD3D(int8_t cLevel) { return cLevel < 0 ? 0u : static_cast<uint32_t>(cLevel); }

// Colour-write mask of one target: 7 for the colour channels plus 8 for alpha.
constexpr uint32_t ColorWriteMask(bool bColor, bool bAlpha) {
  return (bColor ? 7u : 0u) | (bAlpha ? plat::D3DCOLORWRITEENABLE_ALPHA : 0u);
}
constexpr uint32_t kColorWriteStates[4] = {plat::D3DRS_COLORWRITEENABLE, plat::D3DRS_COLORWRITEENABLE1,
                                           plat::D3DRS_COLORWRITEENABLE2, plat::D3DRS_COLORWRITEENABLE3};

// The device's clip-plane enable mask gathered from the engine's clip-plane word (the
// game passes 2, which enables plane 0, and 0).
constexpr uint32_t ClipPlaneMask(uint32_t v) {
  const uint32_t a = ((v >> 3) & 0x1E0000u) | (v & 0xF0000u);
  const uint32_t b = (a >> 3) | (v & 0xF000u);
  const uint32_t c = (b >> 3) | (v & 0xF00u);
  return ((c >> 6) | (v & 0xEu) | ((v >> 3) & 0x1Eu)) >> 1;
}

// Primitive kinds 0 point list, 1 line list, 2 line strip, 3 triangle list,
// 4 triangle strip, 5 triangle fan; anything else is no kind (0).
constexpr plat::D3DPRIMITIVETYPE PrimitiveToD3D(uint32_t uKind) { return uKind <= 5 ? uKind + 1 : 0; }
// Primitives drawn from n vertices or indices of a kind (0 when too few).
constexpr uint32_t PrimitiveCount(uint32_t uKind, uint32_t n) {
  switch (uKind) {
    case 0: return n;
    case 1: return n / 2;
    case 2: return n >= 2 ? n - 1 : 0;
    case 3: return n / 3;
    case 4:
    case 5: return n >= 3 ? n - 2 : 0;
    default: return 0;
  }
}

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

}  // namespace zeb2::dx9codes
