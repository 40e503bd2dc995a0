/*
 * Builds compressed texture packs in steps that can be entered at any point: page sizes become a
 * texture description, the description becomes file bytes, and the bytes become one compressed
 * block.
 */
#include "tools/ui/ui_pack_writer.h"

#include "tools/block_codec.h"

namespace tools {

std::vector<uint8_t> PackUiTextureFile(std::span<const uint8_t> abyTextureFile) {
  return CompressLinkDataBlock(abyTextureFile);
}

std::vector<uint8_t> BuildUiTexturePack(const Gt1gFile& file) {
  const std::vector<uint8_t> abyTexture = BuildGt1gFile(file);
  return PackUiTextureFile(abyTexture);
}

Gt1gFile MakeUiPageFile(const std::vector<std::pair<uint32_t, uint32_t>>& aPageSizesLog2) {
  Gt1gFile file;
  for (size_t i = 0; i < aPageSizesLog2.size(); ++i) {
    Gt1gTexture page;
    page.dwFormat = 1;  // A8R8G8B8
    page.dwWidthLog2 = aPageSizesLog2[i].first;
    page.dwHeightLog2 = aPageSizesLog2[i].second;
    // The seed keeps the low eight bits of the page number, so page 256 would repeat page 0's
    // seed.
    page.bySeed = static_cast<uint8_t>(i);
    file.aTextures.push_back(page);
  }
  return file;
}

std::vector<uint8_t> BuildUiPagePack(const std::vector<std::pair<uint32_t, uint32_t>>& aPageSizesLog2) {
  return BuildUiTexturePack(MakeUiPageFile(aPageSizesLog2));
}

}  // namespace tools
