// Texture files ("GT1G"): a set of 2D, cube and volume textures with their mip levels,
// format codes and default sampler settings, and from version "0500" on a block of
// tagged sub-records owned by individual textures. A file becomes a texture set whose
// entries bind with CDX9GraphicsDevice::SetTexture.
//
// A file loads in one pass, or in two: the first creates the set and its textures
// (the only part that needs the device), the second reads the sub-records and the
// pixels from the same file into them.
#pragma once

#include <cstdint>

#include "engine/render/dx9_device_resources.h"
#include "engine/system/input_stream.h"

namespace zeb2 {

class CDX9GraphicsDevice;

// Magic and versions as little-endian words of their four characters.
constexpr uint32_t MakeTextureFileTag(char c0, char c1, char c2, char c3) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c0)) | (static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(c3)) << 24);
}
constexpr uint32_t kTextureFileMagic = MakeTextureFileTag('G', 'T', '1', 'G');
constexpr uint32_t kTextureFileVersion0200 = MakeTextureFileTag('0', '2', '0', '0');
constexpr uint32_t kTextureFileVersion0300 = MakeTextureFileTag('0', '3', '0', '0');
constexpr uint32_t kTextureFileVersion0400 = MakeTextureFileTag('0', '4', '0', '0');
constexpr uint32_t kTextureFileVersion0500 = MakeTextureFileTag('0', '5', '0', '0');

// Header sizes: versions before "0500" end at the texture count, "0500" adds two words
// (the second is the size of the extra-data block).
constexpr uint32_t kTextureFileHeaderSize = 20;
constexpr uint32_t kTextureFileHeaderSize0500 = 28;
// Largest log2 of a width, height or depth a file may hold (16,384); larger textures
// are refused, so level sizes stay far inside 64 bits.
constexpr uint32_t kTextureFileMaxLog2 = 14;

// A sub-record in memory: tag, count of 32-bit data words, and a flag the loader sets
// on the last sub-record of its texture; the data words follow.
struct S_TEX_SUB_RECORD {
  uint16_t wTag;
  uint8_t byCount;
  uint8_t byLast;
};
static_assert(sizeof(S_TEX_SUB_RECORD) == 4);

// Byte size of one 2D level (a cube face or a volume slice) of the given size in the
// file: w × bits/8 × h, and (w × bits/2 × h) / 4 for the block-compressed formats.
uint64_t GetTextureFileLevelBytes(uint32_t uFormatCode, uint32_t uWidth, uint32_t uHeight);

// Why a texture file did not load, for a caller that tells a damaged file from a
// machine that could not take it.
enum class ETextureFileFault : uint32_t {
  kNone = 0,
  kData,    // the bytes are not a texture file the reader takes (header, sizes, short data)
  kMemory,  // the engine allocator had no room for the texture set
  kDevice,  // the device could not make, describe or lock a texture of a known format
};

// One pass: a texture set with one reference, or null (with its fault in *peFault when
// given; kNone on success).
CDX9TexContext* LoadTextureFile(IInputStream* pStream, CDX9GraphicsDevice* pDevice, uint32_t uDropLevels,
                                ETextureFileFault* peFault = nullptr);
// First pass: the set and its textures without pixels. Stores the set (or null) into
// *ppResult and returns it. The caller holds the device while it runs.
CDX9TexContext* CreateTextureFileTextures(uint32_t uDropLevels, CDX9TexContext** ppResult, IInputStream* pStream,
                                          CDX9GraphicsDevice* pDevice, ETextureFileFault* peFault = nullptr);
// Second pass over the same file from its start: the sub-records and pixels. Returns
// the set, or null after dropping the set's reference on failure.
CDX9TexContext* FillTextureFileTextures(IInputStream* pStream, CDX9GraphicsDevice* pDevice, CDX9TexContext* pSet,
                                        ETextureFileFault* peFault = nullptr);

// The data of the entry's first sub-record with the tag, and its size in bytes (four
// per data word). False when the entry has no such sub-record.
bool FindTextureSubRecord(const S_DX9_GD_TEX_CTX* pEntry, uint16_t wTag, const void** ppData, uint32_t* pSize);

}  // namespace zeb2
