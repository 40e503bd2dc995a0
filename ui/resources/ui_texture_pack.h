// UI texture packs: an archive entry holding one compressed archive block whose bytes
// are a texture file ("GT1G"). Loading one gives the device's texture set of its pages,
// which the atlas setters take as the pack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

// Why a pack could not be had: its data, or the machine that reads it.
enum class EUiTexturePackFault : int32_t {
  kNone = 0,
  kData,     // the entry is missing, empty or damaged, or its bytes are not a texture file
  kRefused,  // the archive refused the load: the game quits or the background job stops
  kMemory,   // no room in the game heap for the entry or its unpacked bytes, or in the
             // engine allocator for the texture set
  kDevice,   // the graphics device could not make or fill its textures
};

// The texture set of the pack in archive file dwFileId, with one reference (released
// with CDX9System::ReleaseResource); null when the file is missing, its block is
// damaged, the heap has no room for the entry or its unpacked bytes, the texture reader
// refuses them or the device cannot make the textures; *peFault (when given) says which
// (kNone on success). Both buffers go back to the game heap either way; a failure says
// why in the debug output, except a load refused because the game quits. bTwoPass
// builds the textures as BuildUiTextureFromMemory does (loads on the background job).
zeb2::CDX9TexContext* LoadUiTexturePack(uint32_t dwFileId, bool bTwoPass = false,
                                        EUiTexturePackFault* peFault = nullptr);

// The texture set of a texture file in memory, made on the engine device; null without
// a device or when the reader refuses the bytes (*peFault, when given, says why). With
// bTwoPass the textures are made first and filled from a second read of the bytes, both
// inside the background job's device hand-over (for loads on the job thread); otherwise
// in one read.
zeb2::CDX9TexContext* BuildUiTextureFromMemory(const uint8_t* pbyData, size_t nSize, bool bTwoPass,
                                               EUiTexturePackFault* peFault = nullptr);
