// Inputs of the effect_shader target: the test effect-shader library from the builder
// (one pass per render kind), the same with an accessory kind nobody has, without its
// key-0 record, with one pass, and with single fields damaged: a pass count far beyond
// the technique table, technique and program tables past the end, a technique naming a
// program that is not there, and the file cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/shader/shader_file.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_shader_library.h"
#include "tools/engine/lhsz_builder.h"

namespace fuzz {

inline std::vector<FuzzInput> EffectShaderSeeds() {
  std::vector<FuzzInput> seeds;
  tools::SLhszLayout layout;
  const std::vector<uint8_t> good = tools::BuildLhszLibrary(tools::MakeEffectShaderLibrary(), &layout);
  seeds.push_back({"effect_library", good});

  tools::SLhszLibrary accessory = tools::MakeEffectShaderLibrary();
  accessory.aAccessories.push_back({"NoSuchKind", 0, {{"Scale", 3}}});
  seeds.push_back({"unknown_accessory", tools::BuildLhszLibrary(accessory)});
  tools::SLhszLibrary noKey0 = tools::MakeEffectShaderLibrary();
  noKey0.aKey0.clear();
  seeds.push_back({"no_key0", tools::BuildLhszLibrary(noKey0)});
  tools::SLhszLibrary onePass = tools::MakeEffectShaderLibrary();
  onePass.dwPassCount = 1;
  onePass.aTechniques.resize(1);
  seeds.push_back({"one_pass", tools::BuildLhszLibrary(onePass)});

  auto damaged = [&](const char* pszName, size_t nAt, uint32_t dwValue) {
    std::vector<uint8_t> bytes = good;
    tools::ByteWriter(&bytes).PutU32At(nAt, dwValue);
    seeds.push_back({pszName, bytes});
  };
  const auto nSize = static_cast<uint32_t>(good.size());
  damaged("pass_count_huge", offsetof(zeb2::S_SHADER_FILE_HEADER, dwPassCount), 0x10000);
  damaged("technique_past_end", offsetof(zeb2::S_SHADER_FILE_HEADER, dwTechniqueOffset), nSize - 8);
  damaged("vertex_programs_past_end", offsetof(zeb2::S_SHADER_FILE_HEADER, dwVertexProgramOffset), nSize);
  // Technique entry 3 names vertex program 9 of three.
  std::vector<uint8_t> badProgram = good;
  tools::PatchLhszU16(badProgram, layout.dwTechniqueOffset + 3 * 8, 9);
  seeds.push_back({"technique_names_missing_program", badProgram});
  seeds.push_back({"cut_short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2))});
  return seeds;
}

}  // namespace fuzz
