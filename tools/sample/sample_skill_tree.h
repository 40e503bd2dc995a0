// The sample data's skill trees and skills: every character gets the same tree of seven
// columns of seven nodes (node n at column (n div 7) x 3, row n mod 7). The first column
// holds the roots; every later node follows the node left of it, and the nodes of rows
// 1, 3 and 5 also follow the node up and to the left, so either one opens them. Node n
// carries skill n, so the tree shows the small icons (skills 0..3) and the three ringed
// skills 28, 31 and 32.
#pragma once

#include <vector>

#include "tools/battle/param_table_writer.h"
#include "tools/sample/sample_data.h"
#include "tools/ui/skill_tree_writer.h"

namespace tools {

CSkillTreeWriter BuildSampleSkillTrees();
// The rows of "common/skill.bin": the skill of each node, for all 41 characters.
std::vector<SkillFileRecord> SampleSkillRows();
// Appends "ui/skill_tree.bin" (18).
void AppendSampleSkillTrees(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
