// Inputs of the effect_shader_pack target: the sample pack's libraries (the effect
// shader's, the shimmer's and the six screen-effect ones), one decorated by an accessory
// kind nobody has, one naming a required kind nobody has, and single fields damaged:
// program and key counts beyond the body, another magic, the file cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/shader/shader_file.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/byte_writer.h"
#include "tools/effect/effect_shader_items.h"
#include "tools/engine/effect/effect_shader_library.h"
#include "tools/engine/lhsz_builder.h"

namespace fuzz {

inline std::vector<FuzzInput> EffectShaderPackSeeds() {
  std::vector<FuzzInput> seeds;
  seeds.push_back({"effect_library", tools::BuildLhszLibrary(tools::MakeEffectShaderLibrary())});
  const std::vector<uint8_t> shimmer = tools::BuildLhszLibrary(tools::MakeShimmerEffectShaderLibrary());
  seeds.push_back({"shimmer_library", shimmer});
  for (uint32_t dwItem : {5u, 6u, 7u, 9u, 10u, 11u}) {
    seeds.push_back({"screen_library_" + std::to_string(dwItem),
                     tools::BuildLhszLibrary(tools::MakeScreenEffectShaderLibrary(dwItem))});
  }
  tools::SLhszLibrary unknown = tools::MakeScreenEffectShaderLibrary(6);
  unknown.aAccessories.push_back({"NoSuchKind", 0, {{"Scale", 3}}});
  seeds.push_back({"unknown_accessory", tools::BuildLhszLibrary(unknown)});
  tools::SLhszLibrary required = tools::MakeScreenEffectShaderLibrary(9);
  required.aAccessories.push_back({"NoSuchKind", 2, {}});
  seeds.push_back({"required_accessory_missing", tools::BuildLhszLibrary(required)});

  auto damaged = [&](const char* pszName, size_t nAt, uint32_t dwValue) {
    std::vector<uint8_t> bytes = shimmer;
    tools::ByteWriter(&bytes).PutU32At(nAt, dwValue);
    seeds.push_back({pszName, bytes});
  };
  damaged("pixel_programs_beyond_body", offsetof(zeb2::S_SHADER_FILE_HEADER, dwPixelProgramCount), 0x10000);
  damaged("key_count_beyond_body", offsetof(zeb2::S_SHADER_FILE_HEADER, adwKeyCount) + 16, 0x100000);
  damaged("other_magic", offsetof(zeb2::S_SHADER_FILE_HEADER, dwMagic), 0x31474D47u);
  seeds.push_back({"cut_short",
                   std::vector<uint8_t>(shimmer.begin(), shimmer.begin() + static_cast<ptrdiff_t>(shimmer.size() / 2))});
  return seeds;
}

}  // namespace fuzz
