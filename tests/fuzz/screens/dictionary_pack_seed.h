// Inputs of the dictionary_pack target: texture files ("GT1G") as the dictionary's pack
// holds them before it is packed into its archive block. The pack's 30 textures, DXT1,
// each an eighth of the width and height the dictionary atlas cuts from (the pictures
// keep their places in the atlas; a full-size pack is 9 MB, too large to fuzz), then as
// the atlas's readers must meet it: textures missing from the end (the atlas names
// pages the pack does not have), every texture smaller still, a cube and a volume in
// place of pictures, textures without levels, the file cut short.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/dx9_formats.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/gt1g_writer.h"
#include "ui/atlases/dictionary_atlas.h"

namespace fuzz {

inline tools::Gt1gFile DictionaryPackFile() {
  tools::Gt1gFile file;
  for (uint32_t k = 0; k < kDictionaryPackTextures; ++k) {
    uint32_t dwWidth = 0, dwHeight = 0;
    GetDictionaryPackTextureSize(k, &dwWidth, &dwHeight);
    tools::Gt1gTexture texture;
    texture.dwFormat = zeb2::kDX9FormatDXT1;
    while ((8u << texture.dwWidthLog2) < dwWidth) ++texture.dwWidthLog2;
    while ((8u << texture.dwHeightLog2) < dwHeight) ++texture.dwHeightLog2;
    texture.dwSampler = tools::Gt1gSamplerWord(1, 1, 1, 1, 0, 0);
    texture.bySeed = static_cast<uint8_t>(k);
    file.aTextures.push_back(texture);
  }
  return file;
}

inline std::vector<FuzzInput> DictionaryPackSeeds() {
  std::vector<FuzzInput> seeds;
  const tools::Gt1gFile sample = DictionaryPackFile();
  const std::vector<uint8_t> good = tools::BuildGt1gFile(sample);
  seeds.push_back({"sample", good});
  for (uint32_t dwKept : {1u, 4u, 29u}) {
    tools::Gt1gFile fewer = sample;
    fewer.aTextures.resize(dwKept);
    seeds.push_back({"textures_" + std::to_string(dwKept), tools::BuildGt1gFile(fewer)});
  }
  tools::Gt1gFile small = sample;
  for (tools::Gt1gTexture& t : small.aTextures) {
    t.dwWidthLog2 = 2;
    t.dwHeightLog2 = 2;
  }
  seeds.push_back({"four_by_four", tools::BuildGt1gFile(small)});
  tools::Gt1gFile kinds = small;
  kinds.aTextures[3].dwKind = 1;
  kinds.aTextures[4].dwKind = 2;
  kinds.aTextures[4].dwDepthLog2 = 1;
  kinds.aTextures[5].dwLevels = 0;
  kinds.aTextures[0].dwLevels = 0;
  seeds.push_back({"cube_volume_and_no_levels", tools::BuildGt1gFile(kinds)});
  seeds.push_back({"cut_short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 3))});
  return seeds;
}

}  // namespace fuzz
