/*
 * Computes the layout of a texture file arithmetically and writes it in the same order: header,
 * optional gap, offset table, all sub-records, then one record per texture of two head words and
 * level data. The table's offsets come from the size helpers, not from the write position, so
 * those helpers and the write loops must change together. Within a texture the data runs level by
 * level, and inside a level face by face or slice by slice.
 */
#include "tools/engine/gt1g_writer.h"

#include <algorithm>
#include <stdexcept>

#include "tools/byte_writer.h"

namespace tools {

namespace {

constexpr uint32_t kMagic = 0x47315447u;  // "GT1G"

// Only volume depth shrinks with the level: a depth log2 of 3 gives 8, 4, 2, 1 slices and then
// stays at 1. A cube has 6 faces at every level.
uint32_t FacesOrSlices(const Gt1gTexture& t, uint32_t uLevel) {
  if (t.dwKind == 1) return 6;
  if (t.dwKind == 2) return std::max<uint32_t>((1u << t.dwDepthLog2) >> uLevel, 1u);
  return 1;
}

uint32_t LevelSize(uint32_t uLog2, uint32_t uLevel) { return std::max<uint32_t>((1u << uLog2) >> uLevel, 1u); }

bool IsBlockFormat(uint32_t uFormat) { return uFormat >= 6 && uFormat <= 8; }

// The bytes depend only on seed and length, so equal textures build to equal bytes. Adding 1 keeps
// seed 0 from starting at zero, and bits 16 to 23 are taken because the low bits of such a
// generator repeat after few steps.
std::vector<uint8_t> Pattern(uint64_t nBytes, uint8_t bySeed) {
  std::vector<uint8_t> abyData(nBytes);
  uint32_t x = 0x9E3779B9u * (bySeed + 1u);
  for (uint8_t& b : abyData) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return abyData;
}

uint64_t HeaderSize(const Gt1gFile& file) { return file.dwVersion == kGt1gVersion0500 ? 28 : 20; }

uint64_t ExtraBytes(const Gt1gFile& file) {
  uint64_t n = 0;
  for (const Gt1gTexture& t : file.aTextures) {
    for (const Gt1gSubRecord& s : t.aSubRecords) n += 4 + 4 * s.adwData.size();
  }
  return n;
}

// Must mirror the last loop of BuildGt1gFile: given data wins over generated data, and with
// neither only the 8 head bytes remain.
uint64_t RecordBytes(const Gt1gTexture& t) {
  if (!t.abyData.empty()) return 8 + t.abyData.size();
  return 8 + (t.bGenerateData ? Gt1gTextureDataBytes(t) : 0);
}

}  // namespace

uint32_t Gt1gSamplerWord(uint32_t uAddressU, uint32_t uAddressV, uint32_t uMagFilter, uint32_t uMinFilter,
                         uint32_t uMipFilter, uint32_t uAnisotropy) {
  // Each field is cut to four bits, and bits 8 to 11 stay zero. The arguments (1, 1, 1, 1, 2, 0)
  // give 0x00211011.
  return (uAddressU & 0xFu) | ((uAddressV & 0xFu) << 4) | ((uMagFilter & 0xFu) << 12) | ((uMinFilter & 0xFu) << 16) |
         ((uMipFilter & 0xFu) << 20) | ((uAnisotropy & 0xFu) << 24);
}

uint32_t Gt1gHeadWord(const Gt1gTexture& t) {
  return (t.dwKind & 0xFu) | ((t.dwLevels & 0xFu) << 4) | ((t.dwFormat & 0xFFu) << 8) | ((t.dwWidthLog2 & 0xFu) << 16) |
         ((t.dwHeightLog2 & 0xFu) << 20) | ((t.dwDepthLog2 & 0xFu) << 24) |
         ((static_cast<uint32_t>(t.aSubRecords.size()) & 0xFu) << 28);
}

uint32_t Gt1gFormatBits(uint32_t uFormat) {
  switch (uFormat) {
    case 0: case 1: case 2: case 5: case 31: case 33: case 35:
      return 32;
    case 3:
      return 64;
    case 4:
      return 128;
    case 6:
      return 4;
    case 7: case 8: case 15:
      return 8;
    case 20: case 25: case 26: case 27:
      return 16;
    default:
      return 0;
  }
}

uint64_t Gt1gLevelBytes(uint32_t uFormat, uint32_t uWidth, uint32_t uHeight) {
  const uint64_t nBits = Gt1gFormatBits(uFormat);
  // The 64-bit nBits makes the product 64 bits wide. Sizes are not rounded up to whole blocks: at
  // 4 bits, 8 by 8 gives 32 bytes, 2 by 2 gives 2 and 1 by 1 gives 0.
  if (IsBlockFormat(uFormat)) return (uWidth * (nBits / 2) * uHeight) / 4;
  return uWidth * (nBits / 8) * uHeight;
}

uint64_t Gt1gTextureLevelBytes(const Gt1gTexture& t, uint32_t uLevel) {
  if (t.dwKind > 2) return 0;
  const uint64_t nSlice =
      Gt1gLevelBytes(t.dwFormat, LevelSize(t.dwWidthLog2, uLevel), LevelSize(t.dwHeightLog2, uLevel));
  return nSlice * FacesOrSlices(t, uLevel);
}

uint64_t Gt1gTextureDataBytes(const Gt1gTexture& t) {
  uint64_t n = 0;
  for (uint32_t level = 0; level < t.dwLevels; ++level) n += Gt1gTextureLevelBytes(t, level);
  return n;
}

// For face 2 of level 1 in a 4 by 4 cube at 32 bits, level 0 takes 6 * 64 = 384 bytes and two
// faces of level 1 take 2 * 16, so the offset is 416.
uint64_t Gt1gSliceOffset(const Gt1gTexture& t, uint32_t uLevel, uint32_t uFaceOrSlice) {
  uint64_t n = 0;
  for (uint32_t level = 0; level < uLevel; ++level) n += Gt1gTextureLevelBytes(t, level);
  return n + uFaceOrSlice * Gt1gLevelBytes(t.dwFormat, LevelSize(t.dwWidthLog2, uLevel),
                                           LevelSize(t.dwHeightLog2, uLevel));
}

uint64_t Gt1gTextureOffset(const Gt1gFile& file, uint32_t uIndex) {
  uint64_t n = HeaderSize(file) + file.dwTableGap + 4ull * file.aTextures.size() + ExtraBytes(file);
  // An index equal to the texture count sums every record and so yields the file size, which
  // BuildGt1gFile reserves.
  for (uint32_t i = 0; i < uIndex && i < file.aTextures.size(); ++i) n += RecordBytes(file.aTextures[i]);
  return n;
}

std::vector<uint8_t> BuildGt1gFile(const Gt1gFile& file) {
  const bool b0500 = file.dwVersion == kGt1gVersion0500;
  for (const Gt1gTexture& t : file.aTextures) {
    // The head word has four bits for this count and a sub-record one byte for its word count;
    // larger values would be cut and no longer match the data written.
    if (t.aSubRecords.size() > 15) throw std::invalid_argument("more than 15 sub-records in one texture");
    if (!t.aSubRecords.empty() && !b0500) throw std::invalid_argument("sub-records need version 0500");
    for (const Gt1gSubRecord& s : t.aSubRecords) {
      if (s.adwData.size() > 255) throw std::invalid_argument("more than 255 words in one sub-record");
    }
  }
  const auto uCount = static_cast<uint32_t>(file.aTextures.size());
  const uint64_t nTableOffset = HeaderSize(file) + file.dwTableGap;

  std::vector<uint8_t> out;
  // The file's size is known: one allocation, no copies of large pages as it grows.
  out.reserve(Gt1gTextureOffset(file, uCount));
  ByteWriter w(&out);
  w.WriteU32(kMagic);
  w.WriteU32(file.dwVersion);
  w.WriteU32(file.dwField8);
  w.WriteU32(static_cast<uint32_t>(nTableOffset));
  w.WriteU32(uCount);
  if (b0500) {
    w.WriteU32(file.dwField20);
    w.WriteU32(static_cast<uint32_t>(ExtraBytes(file)));
  }
  out.resize(out.size() + file.dwTableGap, 0);
  for (uint32_t i = 0; i < uCount; ++i) w.WriteU32(static_cast<uint32_t>(Gt1gTextureOffset(file, i)));
  for (const Gt1gTexture& t : file.aTextures) {
    // The sub-records of all textures form one block; the counts in the head words tell how many
    // belong to each texture.
    for (const Gt1gSubRecord& s : t.aSubRecords) {
      w.WriteU16(s.wTag);
      out.push_back(static_cast<uint8_t>(s.adwData.size()));
      out.push_back(s.byFlag);
      for (uint32_t dwWord : s.adwData) w.WriteU32(dwWord);
    }
  }
  for (const Gt1gTexture& t : file.aTextures) {
    w.WriteU32(Gt1gHeadWord(t));
    w.WriteU32(t.dwSampler);
    if (!t.abyData.empty()) {
      out.insert(out.end(), t.abyData.begin(), t.abyData.end());
    } else if (t.bGenerateData) {
      const std::vector<uint8_t> abyData = Pattern(Gt1gTextureDataBytes(t), t.bySeed);
      out.insert(out.end(), abyData.begin(), abyData.end());
    }
  }
  return out;
}

void Gt1gPutWord(std::vector<uint8_t>& abyFile, uint64_t nOffset, uint32_t dwValue) {
  if (nOffset + 4 > abyFile.size()) throw std::out_of_range("word outside the file");
  for (int i = 0; i < 4; ++i) abyFile[nOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

uint32_t Gt1gGetWord(const std::vector<uint8_t>& abyFile, uint64_t nOffset) {
  if (nOffset + 4 > abyFile.size()) throw std::out_of_range("word outside the file");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(abyFile[nOffset + i]) << (8 * i);
  return v;
}

}  // namespace tools
