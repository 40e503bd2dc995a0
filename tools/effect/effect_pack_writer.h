// Writer of the effect hub's file pairs: an index (entry count, a word nothing reads,
// then each item's offset and size in the data file) and the data file holding the
// items, each starting on 16 bytes. Also the fixed tables ("efffix": stage effects,
// types, stage tints) and the sample pack's items: two effect textures, 291
// definitions from the effect catalogue, thirteen shader libraries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct S_EFFECT_PACK_FILES {
  std::vector<uint8_t> abyIndex;
  std::vector<uint8_t> abyData;
};

// The pair for the items, in order. dwCount, when not ~0, is written as the count in
// place of the item count (for damaged fixtures).
S_EFFECT_PACK_FILES BuildEffectPack(const std::vector<std::vector<uint8_t>>& aItems, uint32_t dwCount = ~0u);
// Where item k's offset and size words sit in an index.
constexpr size_t EffectPackOffsetAt(uint32_t k) { return 8 + size_t{k} * 8; }
constexpr size_t EffectPackSizeAt(uint32_t k) { return 12 + size_t{k} * 8; }

struct S_EFFECT_FIX_TABLES {
  // 64 stage effect entries: type (255 none), sound number (255 none).
  std::array<std::array<uint32_t, 2>, 64> aStageEffects{};
  // 291 types: instance count, option bits.
  std::array<std::array<uint32_t, 2>, 291> aTypes{};
  // 23 stage tints, blue in the lowest byte, then green, red, alpha.
  std::array<uint32_t, 23> adwTints{};
};
// The three tables as the three items of the efffix pair.
std::vector<std::vector<uint8_t>> BuildEffectFixItems(const S_EFFECT_FIX_TABLES& tables);

// The sample pack's tables: one instance of most types, three of a few, none of types
// 200 to 209; stage effect kinds 0, 1, 21 and 25 only; greys and tints by stage.
S_EFFECT_FIX_TABLES SampleEffectFixTables();
// Two small effect texture files; the first holds kSampleEffectTextureCount entries (the
// weather's and the sword trails' among them).
inline constexpr uint32_t kSampleEffectTextureCount = 116;
std::vector<std::vector<uint8_t>> SampleEffectTextureItems();
// 291 effect definitions: one entry of the effect catalogue each, in turn.
std::vector<std::vector<uint8_t>> SampleEffectDefinitionItems();
// Thirteen shader libraries: standard ones at items 0 and 12, the weather's (texture
// times vertex colour) at item 8, the effect shader library at items 1 to 3, the
// shimmer's at item 4, the screen-effect libraries of their items elsewhere.
std::vector<std::vector<uint8_t>> SampleEffectShaderItems();

}  // namespace tools
