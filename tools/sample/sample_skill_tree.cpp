/*
 * Links the nodes of tree 0, copies it to the other trees and packs them as an archive entry; the
 * skill rows are built independently.
 */
#include "tools/sample/sample_skill_tree.h"

namespace tools {

CSkillTreeWriter BuildSampleSkillTrees() {
  CSkillTreeWriter writer;
  for (uint32_t n = 7; n < kSkillTreeNodes; ++n) {
    const uint32_t dwRow = n % 7;
    // Node 8 (row 1) gets nodes 1 and 0. Row 0 must stay out of this branch, since n - 8 would
    // land two columns back.
    if (dwRow % 2 == 1) {
      writer.SetPrereqs(0, n, {static_cast<uint8_t>(n - 7), static_cast<uint8_t>(n - 8)});
    } else {
      writer.SetPrereqs(0, n, {static_cast<uint8_t>(n - 7)});
    }
  }
  writer.CopyFirstTreeToAll();
  return writer;
}

std::vector<SkillFileRecord> SampleSkillRows() {
  SkillFileRecord row{};
  for (uint32_t n = 0; n < kSkillTreeNodes; ++n) row[n] = static_cast<uint8_t>(n);
  return std::vector<SkillFileRecord>(kSkillTreeCharacters, row);
}

void AppendSampleSkillTrees(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kSkillTreeFileId, "ui/skill_tree.bin", BuildSampleSkillTrees().Build()});
}

}  // namespace tools
