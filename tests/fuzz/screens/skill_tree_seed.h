// Inputs of the skill_tree target: the skill-tree file as the archive holds it. The
// seeds are the sample trees, a tree whose link bytes name no node (49, 64, 200 and a
// follower past the records), a tree with more ringed skills than rings (the skills come
// from the sample rows, so the node order decides), a file one byte short and an empty
// file.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/sample/sample_skill_tree.h"
#include "tools/ui/skill_tree_writer.h"

namespace fuzz {

inline std::vector<FuzzInput> SkillTreeSeeds() {
  const std::vector<uint8_t> sample = tools::BuildSampleSkillTrees().Build();
  tools::CSkillTreeWriter damaged = tools::BuildSampleSkillTrees();
  damaged.SetRawByte(0, 10, 0, 49);
  damaged.SetRawByte(0, 11, 1, 64);
  damaged.SetRawByte(0, 12, 2, 200);
  damaged.SetRawByte(0, 13, 3, 100);
  damaged.SetRawByte(40, 48, 6, 255);  // a cell far past the grid
  tools::CSkillTreeWriter chains;
  for (uint32_t n = 1; n < kSkillTreeNodes; ++n) chains.SetPrereqs(0, n, {static_cast<uint8_t>(n - 1)});
  return {{"sample", sample},
          {"damaged_links", damaged.Build()},
          {"one_chain", chains.Build()},
          {"one_byte_short", std::vector<uint8_t>(sample.begin(), sample.end() - 1)},
          {"empty", {}}};
}

}  // namespace fuzz
