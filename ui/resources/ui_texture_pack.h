// UI texture packs: an archive entry holding one compressed archive block whose bytes
// are a texture file ("GT1G"). Loading one gives the device's texture set of its pages,
// which the atlas setters take as the pack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
}

// The texture set of the pack in archive file dwFileId, with one reference (released
// with CDX9System::ReleaseResource); null when the file is missing, its block is
// damaged, the heap has no room for the unpacked bytes or the texture reader refuses
// them. Both buffers go back to the game heap either way; a failure says why in the
// debug output. bTwoPass builds the textures as BuildUiTextureFromMemory does (loads on
// the background job).
zeb2::CDX9TexContext* LoadUiTexturePack(uint32_t dwFileId, bool bTwoPass = false);

// The texture set of a texture file in memory, made on the engine device; null without
// a device or when the reader refuses the bytes. With bTwoPass the textures are made
// first and filled from a second read of the bytes, both inside the background job's
// device hand-over (for loads on the job thread); otherwise in one read.
zeb2::CDX9TexContext* BuildUiTextureFromMemory(const uint8_t* pbyData, size_t nSize, bool bTwoPass);
