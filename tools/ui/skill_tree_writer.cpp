/*
 * Keeps the node records of all characters' skill trees in one array, character by character, and
 * turns them into the bytes of the tree file. The setters change cells and prerequisites only;
 * followers are derived in Build from a copy, so links may be set in any order and Build may be
 * called repeatedly. Raw byte patches are held apart and applied last.
 */
#include "tools/ui/skill_tree_writer.h"

#include <cstring>
#include <stdexcept>

namespace tools {

CSkillTreeWriter::CSkillTreeWriter() : m_aNodes(size_t{kSkillTreeCharacters} * kSkillTreeNodes) {
  for (uint32_t c = 0; c < kSkillTreeCharacters; ++c) {
    // The division truncates before the multiplication: node 16 gets column 16 / 7 * 3 = 6 and row
    // 2.
    for (uint32_t n = 0; n < kSkillTreeNodes; ++n) SetNode(c, n, n / 7 * 3, n % 7);
  }
}

S_SKILL_TREE_NODE& CSkillTreeWriter::At(uint32_t dwCharacter, uint32_t dwNode) {
  if (dwCharacter >= kSkillTreeCharacters || dwNode >= kSkillTreeNodes) throw std::out_of_range("no such tree node");
  return m_aNodes[size_t{dwCharacter} * kSkillTreeNodes + dwNode];
}

const S_SKILL_TREE_NODE& CSkillTreeWriter::Node(uint32_t dwCharacter, uint32_t dwNode) const {
  // The cast only shares At's bounds check; At itself changes nothing.
  return const_cast<CSkillTreeWriter*>(this)->At(dwCharacter, dwNode);
}

void CSkillTreeWriter::SetNode(uint32_t dwCharacter, uint32_t dwNode, uint32_t dwColumn, uint32_t dwRow,
                               std::initializer_list<uint8_t> prereqs) {
  SetCell(dwCharacter, dwNode, dwColumn, dwRow);
  SetPrereqs(dwCharacter, dwNode, prereqs);
}

void CSkillTreeWriter::SetPrereqs(uint32_t dwCharacter, uint32_t dwNode, std::initializer_list<uint8_t> prereqs) {
  if (prereqs.size() > kSkillTreeLinks) throw std::invalid_argument("a node has at most three prerequisites");
  S_SKILL_TREE_NODE& node = At(dwCharacter, dwNode);
  // Unused slots must read as none, and links from an earlier call must not survive a shorter
  // list.
  std::memset(node.abyPrereq, kSkillNodeNone, sizeof(node.abyPrereq));
  uint32_t k = 0;
  for (uint8_t by : prereqs) node.abyPrereq[k++] = by;
}

void CSkillTreeWriter::SetCell(uint32_t dwCharacter, uint32_t dwNode, uint32_t dwColumn, uint32_t dwRow) {
  S_SKILL_TREE_NODE& node = At(dwCharacter, dwNode);
  node.byColumn = static_cast<uint8_t>(dwColumn);
  node.byRow = static_cast<uint8_t>(dwRow);
}

// Copies the records as they stand now: later changes to character 0 are not followed, and raw
// byte patches are not copied.
void CSkillTreeWriter::CopyFirstTreeToAll() {
  for (uint32_t c = 1; c < kSkillTreeCharacters; ++c) {
    for (uint32_t n = 0; n < kSkillTreeNodes; ++n) At(c, n) = At(0, n);
  }
}

void CSkillTreeWriter::SetRawByte(uint32_t dwCharacter, uint32_t dwNode, uint32_t dwByte, uint8_t byValue) {
  if (dwByte >= sizeof(S_SKILL_TREE_NODE)) throw std::out_of_range("a node record has 8 bytes");
  // Called for its range check alone, so that every stored offset lies within the node records.
  At(dwCharacter, dwNode);
  m_aRaw.push_back({static_cast<uint32_t>((dwCharacter * kSkillTreeNodes + dwNode) * sizeof(S_SKILL_TREE_NODE) + dwByte),
                    byValue});
}

std::vector<uint8_t> CSkillTreeWriter::Build() const {
  std::vector<S_SKILL_TREE_NODE> aNodes = m_aNodes;
  for (uint32_t c = 0; c < kSkillTreeCharacters; ++c) {
    S_SKILL_TREE_NODE* pTree = &aNodes[size_t{c} * kSkillTreeNodes];
    uint32_t adwFollowers[kSkillTreeNodes] = {};
    for (uint32_t n = 0; n < kSkillTreeNodes; ++n) std::memset(pTree[n].abyFollower, kSkillNodeNone, kSkillTreeLinks);
    for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
      for (uint8_t p : pTree[n].abyPrereq) {
        // Prerequisites outside the tree are passed over, and a fourth follower of the same node
        // is dropped. A node that names the same prerequisite twice takes two of its follower
        // slots.
        if (p < kSkillTreeNodes && adwFollowers[p] < kSkillTreeLinks) {
          pTree[p].abyFollower[adwFollowers[p]++] = static_cast<uint8_t>(n);
        }
      }
    }
  }
  std::vector<uint8_t> abyFile(kSkillTreeFileSize);
  std::memcpy(abyFile.data(), aNodes.data(), abyFile.size());
  // Patches come after the followers are filled in, so they override derived bytes too; the last
  // patch of a byte wins.
  for (const S_RAW& raw : m_aRaw) abyFile[raw.dwOffset] = raw.byValue;
  return abyFile;
}

}  // namespace tools
