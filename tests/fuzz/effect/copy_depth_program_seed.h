// Inputs of the copy_depth_program target: the bytes of "effect/copydepth.fpo" as the
// sample data writes them, and the same program cut short, with its version token or
// its first instruction damaged, and empty.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/effect/copy_depth_program.h"

namespace fuzz {

inline std::vector<FuzzInput> CopyDepthProgramSeeds() {
  const std::vector<uint8_t> program = tools::BuildCopyDepthProgram();
  std::vector<FuzzInput> seeds = {{"program", program}};
  std::vector<uint8_t> cut = program;
  cut.resize(cut.size() / 2);
  seeds.push_back({"program_cut", cut});
  std::vector<uint8_t> version = program;
  version[2] = 0x7F;  // a shader model no device knows
  seeds.push_back({"program_bad_version", version});
  std::vector<uint8_t> instruction = program;
  for (size_t i = 4; i < 8 && i < instruction.size(); ++i) instruction[i] = 0xFF;
  seeds.push_back({"program_bad_first_token", instruction});
  seeds.push_back({"program_words_cut", std::vector<uint8_t>(program.begin(), program.begin() + 6)});
  seeds.push_back({"empty", {}});
  return seeds;
}

}  // namespace fuzz
