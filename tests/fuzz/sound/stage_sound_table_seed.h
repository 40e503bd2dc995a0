// Inputs of the stage_sound_table target: a stage's sound table (archive file 901), made
// by the project's writer, whole and with the faults its reader meets: a directory past
// the file, variant offsets and sizes past it, partial records, a cut file, kinds outside
// the table.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/sound/stage_sound_writer.h"

namespace fuzz {

// Points around the stage's middle that the target's players walk past.
inline std::vector<uint8_t> StageSoundSeedFile() {
  std::vector<tools::StageSoundRecord> near, high;
  for (int32_t k = 0; k < 39; ++k) near.push_back({40000 + 500 * k, 0, 40000 + 300 * (k % 7), k});
  high.push_back({41000, 100, 41000, 37});
  high.push_back({42000, 0, 42000, 34});
  return tools::BuildStageSoundFile(near, high);
}

inline std::vector<FuzzInput> StageSoundTableSeeds() {
  const std::vector<uint8_t> whole = StageSoundSeedFile();
  auto Put = [](std::vector<uint8_t> bytes, uint32_t dwAt, uint32_t dwValue) {
    std::memcpy(bytes.data() + dwAt, &dwValue, 4);
    return bytes;
  };
  std::vector<FuzzInput> inputs;
  inputs.emplace_back("whole", whole);
  inputs.emplace_back("directory_past_end", Put(whole, tools::kStageSoundDirectoryWord, 0xFFFFFFF0u));
  inputs.emplace_back("variant0_offset_past_end", Put(whole, tools::StageSoundOffsetWord(0), 0x7FFFFFF0u));
  inputs.emplace_back("variant1_size_past_end", Put(whole, tools::StageSoundSizeWord(1), 0xFFFFFFF0u));
  inputs.emplace_back("partial_record", Put(whole, tools::StageSoundSizeWord(0), 37));
  inputs.emplace_back("cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 50));
  std::vector<uint8_t> kinds = whole;
  kinds = Put(kinds, 16 + 20 + 12, 0xFFFFFFFFu);
  inputs.emplace_back("kind_negative", Put(kinds, 16 + 20 + 28, 1000));
  return inputs;
}

}  // namespace fuzz
