// Inputs of the effect_hub_files target: the byte of the pair (0 effect textures, 1 the
// fixed tables, 2 effect definitions, 3 effect shaders), the index's length (u32), the
// index, then the data file. The sample pack's pairs, and each with one word of its
// index damaged, cut short or a table too short, fixed tables of two items and stage
// entries past the types and the sound ids, as the hub's readers must meet them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/effect/effect_pack_writer.h"

namespace fuzz {

inline std::vector<uint8_t> EffectHubFilesInput(uint8_t byPair, const tools::S_EFFECT_PACK_FILES& files) {
  std::vector<uint8_t> input = {byPair};
  const auto dwIndex = static_cast<uint32_t>(files.abyIndex.size());
  for (int k = 0; k < 4; ++k) input.push_back(static_cast<uint8_t>(dwIndex >> (8 * k)));
  input.insert(input.end(), files.abyIndex.begin(), files.abyIndex.end());
  input.insert(input.end(), files.abyData.begin(), files.abyData.end());
  return input;
}

// The fixed tables the target's definitions runs read: a few types with instances.
inline tools::S_EFFECT_FIX_TABLES EffectHubFuzzTables() {
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  for (uint32_t t = 0; t < 291; ++t) tables.aTypes[t][0] = t % 50 == 0 ? 1 : 0;
  tables.aTypes[7][0] = 2;
  return tables;
}

inline std::vector<FuzzInput> EffectHubFilesSeeds() {
  std::vector<FuzzInput> seeds;
  const std::vector<std::vector<uint8_t>> aPairs[4] = {
      tools::SampleEffectTextureItems(), tools::BuildEffectFixItems(EffectHubFuzzTables()),
      tools::SampleEffectDefinitionItems(), tools::SampleEffectShaderItems()};
  const char* const apszName[4] = {"textures", "tables", "definitions", "shaders"};
  const auto PutWord = [](std::vector<uint8_t>& aby, size_t nAt, uint32_t dwValue) {
    for (int k = 0; k < 4; ++k) aby.at(nAt + k) = static_cast<uint8_t>(dwValue >> (8 * k));
  };
  for (uint8_t p = 0; p < 4; ++p) {
    const tools::S_EFFECT_PACK_FILES files = tools::BuildEffectPack(aPairs[p]);
    const std::string name = apszName[p];
    seeds.push_back({name, EffectHubFilesInput(p, files)});
    const auto dwData = static_cast<uint32_t>(files.abyData.size());
    const uint32_t dwLast = static_cast<uint32_t>(aPairs[p].size()) - 1;
    struct SDamage {
      const char* pszName;
      size_t nAt;
      uint32_t dwValue;
    };
    const SDamage kDamages[] = {
        {"_count_plus_one", 0, dwLast + 2},
        {"_count_huge", 0, 0xFFFFFFFFu},
        {"_offset_past_data", tools::EffectPackOffsetAt(dwLast), dwData},
        {"_size_wraps", tools::EffectPackSizeAt(0), 0xFFFFFFFFu},
    };
    for (const SDamage& d : kDamages) {
      tools::S_EFFECT_PACK_FILES damaged = files;
      PutWord(damaged.abyIndex, d.nAt, d.dwValue);
      seeds.push_back({name + d.pszName, EffectHubFilesInput(p, damaged)});
    }
    tools::S_EFFECT_PACK_FILES cut = files;
    cut.abyIndex.resize(cut.abyIndex.size() - 4);
    seeds.push_back({name + "_index_cut", EffectHubFilesInput(p, cut)});
    cut = files;
    cut.abyData.resize(cut.abyData.size() / 2);
    seeds.push_back({name + "_data_cut", EffectHubFilesInput(p, cut)});
    // Each item cut to half its bytes: the item readers' own refusals.
    std::vector<std::vector<uint8_t>> halves = aPairs[p];
    for (auto& item : halves) item.resize(item.size() / 2);
    seeds.push_back({name + "_items_halved", EffectHubFilesInput(p, tools::BuildEffectPack(halves))});
  }
  // The fixed tables with a short type table and an instance count past the handles.
  std::vector<std::vector<uint8_t>> shortTypes = aPairs[1];
  shortTypes[1].resize(290 * 8);
  seeds.push_back({"tables_short_types", EffectHubFilesInput(1, tools::BuildEffectPack(shortTypes))});
  tools::S_EFFECT_FIX_TABLES huge = EffectHubFuzzTables();
  huge.aTypes[3][0] = 0x10000;
  seeds.push_back({"tables_count_past_handles",
                   EffectHubFilesInput(1, tools::BuildEffectPack(tools::BuildEffectFixItems(huge)))});
  // Two items only, and stage effects naming a type past 290 and a sound past id 1341.
  std::vector<std::vector<uint8_t>> twoItems = aPairs[1];
  twoItems.pop_back();
  seeds.push_back({"tables_two_items", EffectHubFilesInput(1, tools::BuildEffectPack(twoItems))});
  tools::S_EFFECT_FIX_TABLES stages = EffectHubFuzzTables();
  stages.aStageEffects[0] = {291, 1342 - 260};
  stages.aStageEffects[1] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  seeds.push_back({"tables_stage_entries_past_ids",
                   EffectHubFilesInput(1, tools::BuildEffectPack(tools::BuildEffectFixItems(stages)))});
  return seeds;
}

}  // namespace fuzz
