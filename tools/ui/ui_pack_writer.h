// Writer of UI texture packs: a texture file ("GT1G") compressed into one archive
// block, as the 2D layer's pack loader reads it from an archive entry.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tools/engine/gt1g_writer.h"

namespace tools {

// The texture file's bytes packed into one block.
std::vector<uint8_t> PackUiTextureFile(std::span<const uint8_t> abyTextureFile);
// A pack of the texture file.
std::vector<uint8_t> BuildUiTexturePack(const Gt1gFile& file);
// A texture file of 2D pages, A8R8G8B8, one level each, with the given sizes as
// (log2 width, log2 height); generated pixels seeded by the page number.
Gt1gFile MakeUiPageFile(const std::vector<std::pair<uint32_t, uint32_t>>& aPageSizesLog2);
// A pack of pages as MakeUiPageFile makes them.
std::vector<uint8_t> BuildUiPagePack(const std::vector<std::pair<uint32_t, uint32_t>>& aPageSizesLog2);

}  // namespace tools
