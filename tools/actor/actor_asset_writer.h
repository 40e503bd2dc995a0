// Small actor assets for tests and the sample data: a unit or weapon model ("_M1G", a
// skeleton of a few bones), a texture set ("GT1G", one small texture whose sampler
// wraps), and the item packs ("item.bin" of models, "item.bin2" of texture sets: one
// pack entry per item slot, built with tools/pack_writer.h).
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// A model of dwBones bones in a chain up the y axis.
std::vector<uint8_t> BuildActorModel(uint32_t dwBones = 2);
// A texture set of dwTextures 8x8 textures with generated pixels, wrapping in U and V.
std::vector<uint8_t> BuildActorTextureSet(uint8_t bySeed, uint32_t dwTextures = 1);

// An item pack of the given entries (one per slot; an empty entry is an empty slot).
std::vector<uint8_t> BuildItemPack(const std::vector<std::vector<uint8_t>>& aEntries);
// Item packs of dwSlots slots, each slot a model (or a texture set seeded by its slot).
std::vector<uint8_t> BuildItemModelPack(uint32_t dwSlots = 18);
std::vector<uint8_t> BuildItemTexturePack(uint32_t dwSlots = 18);

}  // namespace tools
