#include "tools/engine/dxt_block.h"

#include <initializer_list>

namespace tools {

namespace {

uint32_t ArgbChannel(uint32_t dwArgb, uint32_t dwShift) { return (dwArgb >> dwShift) & 0xFFu; }

uint16_t To565(uint32_t dwArgb) {
  const uint32_t r = (ArgbChannel(dwArgb, 16) * 31 + 127) / 255;
  const uint32_t g = (ArgbChannel(dwArgb, 8) * 63 + 127) / 255;
  const uint32_t b = (ArgbChannel(dwArgb, 0) * 31 + 127) / 255;
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// 0x00RRGGBB of a 5:6:5 colour, each channel widened as readers do.
uint32_t From565(uint16_t wColour) {
  const uint32_t r = (wColour >> 11) & 31, g = (wColour >> 5) & 63, b = wColour & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

uint32_t ColourDistance(uint32_t dwA, uint32_t dwB) {
  uint32_t dwSum = 0;
  for (uint32_t dwShift : {0u, 8u, 16u}) {
    const int32_t d = static_cast<int32_t>(ArgbChannel(dwA, dwShift)) - static_cast<int32_t>(ArgbChannel(dwB, dwShift));
    dwSum += static_cast<uint32_t>(d * d);
  }
  return dwSum;
}

// The four colours of a block whose first end point is above the second.
void ColourPalette(uint16_t wColour0, uint16_t wColour1, uint32_t (&adwPalette)[4]) {
  const uint32_t c0 = From565(wColour0), c1 = From565(wColour1);
  adwPalette[0] = c0;
  adwPalette[1] = c1;
  adwPalette[2] = adwPalette[3] = 0;
  for (uint32_t dwShift : {0u, 8u, 16u}) {
    const uint32_t a = ArgbChannel(c0, dwShift), b = ArgbChannel(c1, dwShift);
    adwPalette[2] |= ((2 * a + b) / 3) << dwShift;
    adwPalette[3] |= ((a + 2 * b) / 3) << dwShift;
  }
}

// The eight alphas of a block whose first end point is above the second.
void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t (&adwPalette)[8]) {
  adwPalette[0] = a0;
  adwPalette[1] = a1;
  for (uint32_t i = 2; i < 8; ++i) adwPalette[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
}

}  // namespace

void EncodeDxt5Block(const uint32_t (&adwArgb)[16], uint8_t* pOut) {
  for (uint32_t i = 0; i < kDxt5BlockBytes; ++i) pOut[i] = 0;

  // Alpha: the block's greatest and least alpha as the end points (the first above the
  // second selects the eight-level form), each texel the nearest level.
  uint32_t dwAlphaMax = 0, dwAlphaMin = 255;
  for (uint32_t dwArgb : adwArgb) {
    const uint32_t a = dwArgb >> 24;
    if (a > dwAlphaMax) dwAlphaMax = a;
    if (a < dwAlphaMin) dwAlphaMin = a;
  }
  pOut[0] = static_cast<uint8_t>(dwAlphaMax);
  pOut[1] = static_cast<uint8_t>(dwAlphaMin);
  if (dwAlphaMax != dwAlphaMin) {
    uint32_t adwAlpha[8];
    AlphaPalette(dwAlphaMax, dwAlphaMin, adwAlpha);
    uint64_t qwBits = 0;
    for (uint32_t t = 0; t < 16; ++t) {
      const uint32_t a = adwArgb[t] >> 24;
      uint32_t dwBest = 0, dwBestDistance = 1024;
      for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t d = a > adwAlpha[i] ? a - adwAlpha[i] : adwAlpha[i] - a;
        if (d < dwBestDistance) dwBest = i, dwBestDistance = d;
      }
      qwBits |= static_cast<uint64_t>(dwBest) << (3 * t);
    }
    for (uint32_t i = 0; i < 6; ++i) pOut[2 + i] = static_cast<uint8_t>(qwBits >> (8 * i));
  }

  // Colour: the two texels farthest apart as the end points, the greater 5:6:5 value
  // first so that every reader takes the four-colour form.
  uint32_t dwEnd0 = adwArgb[0], dwEnd1 = adwArgb[0], dwFarthest = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    for (uint32_t j = i + 1; j < 16; ++j) {
      const uint32_t d = ColourDistance(adwArgb[i], adwArgb[j]);
      if (d > dwFarthest) dwFarthest = d, dwEnd0 = adwArgb[i], dwEnd1 = adwArgb[j];
    }
  }
  uint16_t wColour0 = To565(dwEnd0), wColour1 = To565(dwEnd1);
  if (wColour0 < wColour1) {
    const uint16_t w = wColour0;
    wColour0 = wColour1;
    wColour1 = w;
  }
  pOut[8] = static_cast<uint8_t>(wColour0);
  pOut[9] = static_cast<uint8_t>(wColour0 >> 8);
  pOut[10] = static_cast<uint8_t>(wColour1);
  pOut[11] = static_cast<uint8_t>(wColour1 >> 8);
  if (wColour0 == wColour1) return;
  uint32_t adwPalette[4];
  ColourPalette(wColour0, wColour1, adwPalette);
  uint32_t dwBits = 0;
  for (uint32_t t = 0; t < 16; ++t) {
    uint32_t dwBest = 0, dwBestDistance = ~0u;
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t d = ColourDistance(adwArgb[t], adwPalette[i]);
      if (d < dwBestDistance) dwBest = i, dwBestDistance = d;
    }
    dwBits |= dwBest << (2 * t);
  }
  for (uint32_t i = 0; i < 4; ++i) pOut[12 + i] = static_cast<uint8_t>(dwBits >> (8 * i));
}

void DecodeDxt5Block(const uint8_t* pBlock, uint32_t (&adwArgb)[16]) {
  const uint32_t a0 = pBlock[0], a1 = pBlock[1];
  uint32_t adwAlpha[8];
  if (a0 > a1) {
    AlphaPalette(a0, a1, adwAlpha);
  } else {
    adwAlpha[0] = a0;
    adwAlpha[1] = a1;
    for (uint32_t i = 2; i < 6; ++i) adwAlpha[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
    adwAlpha[6] = 0;
    adwAlpha[7] = 255;
  }
  uint64_t qwAlphaBits = 0;
  for (uint32_t i = 0; i < 6; ++i) qwAlphaBits |= static_cast<uint64_t>(pBlock[2 + i]) << (8 * i);
  const uint16_t wColour0 = static_cast<uint16_t>(pBlock[8] | (pBlock[9] << 8));
  const uint16_t wColour1 = static_cast<uint16_t>(pBlock[10] | (pBlock[11] << 8));
  // DXT5 colour blocks always have four colours, whatever the order of their ends.
  uint32_t adwPalette[4];
  ColourPalette(wColour0, wColour1, adwPalette);
  const uint32_t dwColourBits = pBlock[12] | (pBlock[13] << 8) | (pBlock[14] << 16) | (static_cast<uint32_t>(pBlock[15]) << 24);
  for (uint32_t t = 0; t < 16; ++t) {
    const uint32_t dwAlpha = adwAlpha[(qwAlphaBits >> (3 * t)) & 7];
    adwArgb[t] = (dwAlpha << 24) | adwPalette[(dwColourBits >> (2 * t)) & 3];
  }
}

}  // namespace tools
