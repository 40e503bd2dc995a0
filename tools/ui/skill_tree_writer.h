// Writer of "ui/skill_tree.bin" (archive file 18): 41 trees of 49 node records. Nodes
// start as roots on a 7 x 7 grid (node n at column (n div 7) x 3, row n mod 7); tests
// give the nodes they need links and cells, and Build fills every node's followers
// from the prerequisites that name it (in node order, at most three). Damaged files are
// made by writing raw bytes after the fact (SetRawByte) or by cutting the built bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ui/resources/skill_tree_format.h"

namespace tools {

class CSkillTreeWriter {
 public:
  CSkillTreeWriter();

  // Places a node and sets its prerequisites (up to three; the rest none).
  void SetNode(uint32_t dwCharacter, uint32_t dwNode, uint32_t dwColumn, uint32_t dwRow,
               std::initializer_list<uint8_t> prereqs = {});
  void SetPrereqs(uint32_t dwCharacter, uint32_t dwNode, std::initializer_list<uint8_t> prereqs);
  void SetCell(uint32_t dwCharacter, uint32_t dwNode, uint32_t dwColumn, uint32_t dwRow);
  // Copies character 0's tree to every other character.
  void CopyFirstTreeToAll();
  // A byte of the record as written, kept by Build (followers included).
  void SetRawByte(uint32_t dwCharacter, uint32_t dwNode, uint32_t dwByte, uint8_t byValue);

  const S_SKILL_TREE_NODE& Node(uint32_t dwCharacter, uint32_t dwNode) const;
  std::vector<uint8_t> Build() const;

 private:
  struct S_RAW {
    uint32_t dwOffset;
    uint8_t byValue;
  };
  S_SKILL_TREE_NODE& At(uint32_t dwCharacter, uint32_t dwNode);
  std::vector<S_SKILL_TREE_NODE> m_aNodes;
  std::vector<S_RAW> m_aRaw;
};

}  // namespace tools
