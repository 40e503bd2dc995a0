// Inputs of the two targets that play the effect hub's files through the hub.
//
// effect_pack_play: the byte of the pair (bits 0 and 1: 0 effect textures, 1 fixed
// tables, 2 effect definitions, 3 effect shaders; the rest, modulo 23, the stage), the
// index's length (u32), the index, then the data file. Seeds: the played hub's pairs
// (the tables on stages 0, 1 and 9), and each damaged as its consumers must meet it: fewer
// textures than the definitions name, a texture file cut; tables whose stage effects
// name types without instances, past the types and past the sound ids, a type with
// more instances than the heap holds; definitions with the played types' items
// swapped, halved or empty; shader packs with items swapped, halved or twelve only.
//
// effect_definition_play: one effect definition file (XF1G), the definition of the
// played types 7, 50 and 63. Seeds: every catalogue entry, the catalogue, and the
// effect data target's damaged particle images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/effect/effect_hub_files_seed.h"
#include "tests/fuzz/effect/effect_hub_play.h"
#include "tests/fuzz/engine/effect_data_seed.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/effect/effect_pack_writer.h"
#include "tools/engine/effect/effect_catalogue.h"

namespace fuzz {

// The types effect_definition_play gives the input as their definition.
inline constexpr uint32_t kDefinitionPlayTypes[] = {7, 50, 63};

inline std::vector<FuzzInput> EffectPackPlaySeeds() {
  std::vector<FuzzInput> seeds;
  const std::vector<std::vector<uint8_t>> aPairs[4] = {
      tools::SampleEffectTextureItems(), tools::BuildEffectFixItems(EffectHubPlayTables()),
      tools::SampleEffectDefinitionItems(), tools::SampleEffectShaderItems()};
  const char* const apszName[4] = {"textures", "tables", "definitions", "shaders"};
  const auto input = [](uint8_t byPair, uint32_t dwStage, const std::vector<std::vector<uint8_t>>& items) {
    return EffectHubFilesInput(static_cast<uint8_t>(byPair | dwStage << 2), tools::BuildEffectPack(items));
  };
  for (uint8_t p = 0; p < 4; ++p) {
    // The stage matters to the tables (the stage tints) and to the draws (stage 1 draws
    // its weather through the reduced render target).
    const std::vector<uint32_t> stages = p == 1 ? std::vector<uint32_t>{0, 1, 9} : std::vector<uint32_t>{p == 3 ? 1u : 0u};
    for (uint32_t dwStage : stages)
      seeds.push_back({std::string(apszName[p]) + "_stage_" + std::to_string(dwStage), input(p, dwStage, aPairs[p])});
    std::vector<std::vector<uint8_t>> halves = aPairs[p];
    for (auto& item : halves) item.resize(item.size() / 2);
    seeds.push_back({std::string(apszName[p]) + "_items_halved", input(p, 0, halves)});
    tools::S_EFFECT_PACK_FILES counted = tools::BuildEffectPack(aPairs[p], static_cast<uint32_t>(aPairs[p].size() + 1));
    seeds.push_back({std::string(apszName[p]) + "_count_plus_one", EffectHubFilesInput(p, counted)});
  }
  // One texture file only, and the first one cut to its header: the definitions name
  // entries the set does not have.
  seeds.push_back({"textures_first_only", input(0, 0, {aPairs[0][0]})});
  std::vector<std::vector<uint8_t>> cutTexture = aPairs[0];
  cutTexture[0].resize(64);
  seeds.push_back({"textures_first_cut", input(0, 0, cutTexture)});

  // Stage effects naming a type without instances, types past the types, sounds past
  // the ids; stage tints of every pattern; a type whose instances overrun the heap.
  tools::S_EFFECT_FIX_TABLES stages = EffectHubPlayTables();
  for (uint32_t k = 0; k < 64; ++k) stages.aStageEffects[k] = {k % 4 == 0 ? 290u : 7u + k % 3 * 43, k % 3 == 0 ? 255u : k};
  stages.aStageEffects[2] = {291, 1342 - 260};
  stages.aStageEffects[3] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  for (uint32_t s = 0; s < 23; ++s) stages.adwTints[s] = s % 2 != 0 ? 0u : 0xFFFFFFFFu;
  seeds.push_back({"tables_every_stage_kind", input(1, 0, tools::BuildEffectFixItems(stages))});
  tools::S_EFFECT_FIX_TABLES many = EffectHubPlayTables();
  many.aTypes[100][0] = 0xFFFE;
  seeds.push_back({"tables_instances_past_the_heap", input(1, 0, tools::BuildEffectFixItems(many))});
  tools::S_EFFECT_FIX_TABLES options = EffectHubPlayTables();
  for (auto& type : options.aTypes) type[1] = 0xFFFFFFFFu;
  seeds.push_back({"tables_every_option_bit", input(1, 1, tools::BuildEffectFixItems(options))});

  // The played types' definitions swapped around, emptied, or one of another kind.
  std::vector<std::vector<uint8_t>> swapped = aPairs[2];
  for (uint32_t i = 0; i < std::size(kPlayedTypes); ++i)
    swapped[kPlayedTypes[i]] = aPairs[2][(kPlayedTypes[i] + 4) % aPairs[2].size()];
  seeds.push_back({"definitions_swapped", input(2, 0, swapped)});
  std::vector<std::vector<uint8_t>> empty = aPairs[2];
  empty[7] = tools::CEffectDataWriter().Build();
  empty[50].clear();
  seeds.push_back({"definitions_empty", input(2, 0, empty)});

  // Shader packs with the effect items swapped with screen ones, or twelve items.
  std::vector<std::vector<uint8_t>> shaders = aPairs[3];
  std::swap(shaders[1], shaders[5]);
  std::swap(shaders[4], shaders[9]);
  std::swap(shaders[0], shaders[8]);
  seeds.push_back({"shaders_swapped", input(3, 0, shaders)});
  std::vector<std::vector<uint8_t>> twelve = aPairs[3];
  twelve.pop_back();
  seeds.push_back({"shaders_twelve", input(3, 1, twelve)});
  return seeds;
}

inline std::vector<FuzzInput> EffectDefinitionPlaySeeds() {
  std::vector<FuzzInput> seeds;
  AppendEffectParticleSeeds(seeds);
  const std::vector<std::vector<uint8_t>> definitions = tools::SampleEffectDefinitionItems();
  seeds.push_back({"sample_definition_7", definitions[7]});
  seeds.push_back({"empty_definition", tools::CEffectDataWriter().Build()});
  return seeds;
}

}  // namespace fuzz
