// Writer of texture files ("GT1G", versions "0200" to "0500"): textures of any kind,
// format code, size, level count and sampler word, with their sub-records (version
// "0500"). Level data is given or generated as a byte pattern; the layout helpers
// tell where each level, face and slice lies in the built file so tests can compare
// what a loader put into the device with the file's bytes. Tests that need a damaged
// file cut the built bytes or patch a word of them.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Versions as the file stores them (little-endian words of their four digits).
constexpr uint32_t kGt1gVersion0200 = 0x30303230u;  // "0200"
constexpr uint32_t kGt1gVersion0300 = 0x30303330u;  // "0300"
constexpr uint32_t kGt1gVersion0400 = 0x30303430u;  // "0400"
constexpr uint32_t kGt1gVersion0500 = 0x30303530u;  // "0500"

struct Gt1gSubRecord {
  uint16_t wTag = 0;
  std::vector<uint32_t> adwData;  // at most 255 words
  uint8_t byFlag = 0;             // written as given; loaders set their own
};

struct Gt1gTexture {
  uint32_t dwKind = 0;          // 0 2D, 1 cube, 2 volume (any 4-bit value is written)
  uint32_t dwLevels = 1;        // 0..15
  uint32_t dwFormat = 1;        // engine format code
  uint32_t dwWidthLog2 = 0;     // 0..15
  uint32_t dwHeightLog2 = 0;
  uint32_t dwDepthLog2 = 0;     // volume textures
  uint32_t dwSampler = 0;       // second head word, see Gt1gSamplerWord
  std::vector<Gt1gSubRecord> aSubRecords;  // at most 15
  // Level data as stored; empty: a pattern of the size the head calls for.
  std::vector<uint8_t> abyData;
  bool bGenerateData = true;    // false with empty abyData: write no level data at all
  uint8_t bySeed = 0;           // pattern seed of generated data
};

struct Gt1gFile {
  uint32_t dwVersion = kGt1gVersion0500;
  std::vector<Gt1gTexture> aTextures;
  uint32_t dwField8 = 0;   // not read by the loader
  uint32_t dwField20 = 0;  // version "0500": not read by the loader
  // Bytes between the header and the offset table (the table offset moves with them).
  uint32_t dwTableGap = 0;
};

// Second head word from its fields: address U and V (0 wrap, 1 clamp, 2 mirror,
// 3 border), magnification and minification filters (0 point, 1 linear,
// 2 anisotropic), mip filter (0 none, 1 point, 2 linear), anisotropy code 0..7.
uint32_t Gt1gSamplerWord(uint32_t uAddressU, uint32_t uAddressV, uint32_t uMagFilter, uint32_t uMinFilter,
                         uint32_t uMipFilter, uint32_t uAnisotropy);
// First head word of a texture (the sub-record count from its list).
uint32_t Gt1gHeadWord(const Gt1gTexture& texture);

// Bits per pixel the writer uses for a format code (per texel for DXT1/3/5); 0 for a
// code without a format.
uint32_t Gt1gFormatBits(uint32_t uFormat);
// Bytes of one face or slice: w × bits/8 × h, (w × bits/2 × h) / 4 for DXT1/3/5.
uint64_t Gt1gLevelBytes(uint32_t uFormat, uint32_t uWidth, uint32_t uHeight);
// Bytes of one level (all faces or slices), and of all levels of a texture.
uint64_t Gt1gTextureLevelBytes(const Gt1gTexture& texture, uint32_t uLevel);
uint64_t Gt1gTextureDataBytes(const Gt1gTexture& texture);
// Offset within the texture's level data of a level's face (cube) or slice (volume).
uint64_t Gt1gSliceOffset(const Gt1gTexture& texture, uint32_t uLevel, uint32_t uFaceOrSlice);

// The whole file. Throws std::invalid_argument for sub-records in a version before
// "0500", more than 15 sub-records or more than 255 words in one.
std::vector<uint8_t> BuildGt1gFile(const Gt1gFile& file);
// Offset in the built file of texture i's head (its level data follows 8 bytes on).
uint64_t Gt1gTextureOffset(const Gt1gFile& file, uint32_t uIndex);
// Offset of the header word that holds the offset table's position, the texture
// count and (version "0500") the extra-data size.
constexpr uint32_t kGt1gTableOffsetField = 12;
constexpr uint32_t kGt1gCountField = 16;
constexpr uint32_t kGt1gExtraSizeField = 24;

// Little-endian word access on built bytes.
void Gt1gPutWord(std::vector<uint8_t>& abyFile, uint64_t nOffset, uint32_t dwValue);
uint32_t Gt1gGetWord(const std::vector<uint8_t>& abyFile, uint64_t nOffset);

}  // namespace tools
