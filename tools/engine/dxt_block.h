// Encoder of DXT5 (BC3) blocks for the writers: a 4 x 4 texel block of any colours and
// alphas in 16 bytes, the eight alpha levels between the block's least and greatest
// alpha and the four colours between its two most distant colours. Made for pictures
// of few colours per block (text over a flat ground, glyphs on clear texels), where it
// keeps both ends exact; deterministic, so the same texels give the same bytes.
#pragma once

#include <cstdint>

namespace tools {

constexpr uint32_t kDxt5BlockBytes = 16;

// Texels in rows, top row first, each 0xAARRGGBB.
void EncodeDxt5Block(const uint32_t (&adwArgb)[16], uint8_t* pOut);
// The texels a block decodes to (as a reader of the format sees them).
void DecodeDxt5Block(const uint8_t* pBlock, uint32_t (&adwArgb)[16]);

}  // namespace tools
