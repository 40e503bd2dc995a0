/*
 * Keeps the skill-tree file as one raw block and answers questions about its nodes by copying
 * records out of it. Create publishes the holder, Load fills it, and Destroy gives both back. The
 * free query functions take the holder as a parameter and may be given null; they reach the
 * records through ReadNode and GetNode, where the character is clamped and the links are checked.
 * Nothing is cached between queries, so their answers change as soon as the image or the mask
 * does.
 */
#include "screens/skilltree/skill_tree_data.h"

#include <cstring>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"

namespace {

CSkillTreeData* g_pSkillTreeData = nullptr;

// The heap must hold at least this much before the holder is made.
constexpr uint32_t kHolderMinFree = 48;

uint8_t CheckedLink(uint8_t byNode) { return byNode < kSkillTreeNodes ? byNode : kSkillNodeNone; }

uint32_t ClampCharacter(uint32_t dwCharacter) { return dwCharacter < kSkillTreeCharacters ? dwCharacter : 0; }

// On failure *pNode is left untouched, so a caller must test the result or start from a zeroed
// record.
bool ReadNode(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode, S_SKILL_TREE_NODE* pNode) {
  return pData != nullptr && pData->GetNode(dwCharacter, dwNode, pNode);
}

// Squared distance of a node's point from (x, y): differences in single precision,
// their squares summed in double precision.
double SquaredDistance(const S_SKILL_TREE_NODE& node, float fX, float fY) {
  // A node at column 3, row 2 stands at (300, 200); from the point (310, 180) the differences are
  // -10 and 20, and the result is 500.
  const float fDX = static_cast<float>(node.byColumn) * kSkillTreeCellUnits - fX;
  const float fDY = static_cast<float>(node.byRow) * kSkillTreeCellUnits - fY;
  return static_cast<double>(fDX) * fDX + static_cast<double>(fDY) * fDY;
}

// Whether a's cell comes before b's: smaller column, then smaller row.
bool IsCellBefore(const S_SKILL_TREE_NODE& a, const S_SKILL_TREE_NODE& b) {
  return a.byColumn < b.byColumn || (a.byColumn == b.byColumn && a.byRow < b.byRow);
}

}  // namespace

CSkillTreeData* GetSkillTreeData() { return g_pSkillTreeData; }

CSkillTreeData* CSkillTreeData::Create() {
  if (g_pSkillTreeData != nullptr) return g_pSkillTreeData;
  if (GetGameHeap().GetFreeBytes() < kHolderMinFree || (g_pSkillTreeData = MakeInHeap<CSkillTreeData>()) == nullptr) {
    zeb2::DebugPrintf("skill-tree data: no room in the game heap; the skill trees are empty\n");
    return nullptr;
  }
  return g_pSkillTreeData;
}

void CSkillTreeData::Destroy() {
  if (g_pSkillTreeData == nullptr) return;
  // The image goes first because its address is kept in the holder.
  GetGameHeap().Free(g_pSkillTreeData->m_pbyImage);
  g_pSkillTreeData->m_pbyImage = nullptr;
  DestroyInHeap(&g_pSkillTreeData);
}

bool CSkillTreeData::Load() {
  // The old image is dropped before anything is checked, so a reload that fails leaves the trees
  // empty and not stale.
  GetGameHeap().Free(m_pbyImage);
  m_pbyImage = nullptr;
  CLinkDataArchive* pArchive = GetLinkDataArchive();
  const uint32_t dwSize = pArchive->GetFileSize(kSkillTreeFileId);
  // A longer file is accepted. This minimum is what keeps the offsets in GetNode inside the image,
  // since they are not checked there.
  if (dwSize < kSkillTreeFileSize) {
    zeb2::DebugPrintf("skill-tree data: file %u holds %u bytes, fewer than the %zu of the trees; the trees are empty\n",
                      kSkillTreeFileId, dwSize, kSkillTreeFileSize);
    return false;
  }
  m_pbyImage = pArchive->Load(kSkillTreeFileId, nullptr, 0, 0);
  if (m_pbyImage == nullptr) {
    // A load refused because the game quits says nothing of the file.
    if (!IsLinkDataLoadRefused()) {
      zeb2::DebugPrintf("skill-tree data: file %u did not load; the trees are empty\n", kSkillTreeFileId);
    }
    return false;
  }
  return true;
}

bool CSkillTreeData::GetNode(uint32_t dwCharacter, uint32_t dwNode, S_SKILL_TREE_NODE* pNode) const {
  if (m_pbyImage == nullptr || dwNode >= kSkillTreeNodes) return false;
  // Records lie character by character: node 5 of character 2 is record 2 x 49 + 5 = 103.
  const size_t nOffset = (size_t{ClampCharacter(dwCharacter)} * kSkillTreeNodes + dwNode) * sizeof(S_SKILL_TREE_NODE);
  // The links are corrected in the caller's copy; the image keeps the bytes of the file.
  std::memcpy(pNode, m_pbyImage + nOffset, sizeof(S_SKILL_TREE_NODE));
  for (uint32_t k = 0; k < kSkillTreeLinks; ++k) {
    pNode->abyPrereq[k] = CheckedLink(pNode->abyPrereq[k]);
    pNode->abyFollower[k] = CheckedLink(pNode->abyFollower[k]);
  }
  return true;
}

bool IsSkillRootNode(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode) {
  S_SKILL_TREE_NODE node;
  if (!ReadNode(pData, dwCharacter, dwNode, &node)) return false;
  for (uint8_t byPrereq : node.abyPrereq) {
    if (byPrereq != kSkillNodeNone) return false;
  }
  return true;
}

bool IsSkillNodeLearnable(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode, uint64_t qwMask) {
  S_SKILL_TREE_NODE node;
  if (!ReadNode(pData, dwCharacter, dwNode, &node)) return false;
  // ReadNode has refused nodes of 49 or more by now, so the shift stays below the mask's 64 bits.
  if ((qwMask >> dwNode & 1u) != 0) return false;
  // A node without prerequisites stays a root and can be learned at once. With prerequisites 3 and
  // 7, a mask of 0x80 has bit 7 set and is enough.
  bool bRoot = true;
  for (uint8_t byPrereq : node.abyPrereq) {
    if (byPrereq == kSkillNodeNone) continue;
    bRoot = false;
    if ((qwMask >> byPrereq & 1u) != 0) return true;  // any one prerequisite is enough
  }
  return bRoot;
}

void GetSkillNodeGrid(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode, uint32_t* pdwColumn,
                      uint32_t* pdwRow) {
  // Zeroed because the result of ReadNode is ignored: a failed read then yields cell (0, 0).
  S_SKILL_TREE_NODE node{};
  ReadNode(pData, dwCharacter, dwNode, &node);
  *pdwColumn = node.byColumn;
  *pdwRow = node.byRow;
}

void SkillGridToPosition(uint32_t dwColumn, uint32_t dwRow, float* pPoint2) {
  pPoint2[0] = static_cast<float>(dwColumn) * kSkillTreeCellUnits;
  pPoint2[1] = static_cast<float>(dwRow) * kSkillTreeCellUnits;
}

uint32_t FindSkillNodeAtGrid(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwColumn, uint32_t dwRow) {
  S_SKILL_TREE_NODE node;
  for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
    if (!ReadNode(pData, dwCharacter, n, &node)) break;
    if (node.byColumn == dwColumn && node.byRow == dwRow) return n;
  }
  return kSkillNodeNone;
}

uint32_t FindSkillNodeNear(const CSkillTreeData* pData, uint32_t dwCharacter, float fX, float fY) {
  S_SKILL_TREE_NODE node;
  for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
    if (!ReadNode(pData, dwCharacter, n, &node)) break;
    // 6400 is 80 squared, which saves a square root. The first match wins, not the closest: a
    // point midway between two neighbouring cells is 50 units from both and gets the lower index.
    if (SquaredDistance(node, fX, fY) < 6400.0) return n;
  }
  return kSkillNodeNone;
}

uint32_t FindNearestSkillNode(const CSkillTreeData* pData, uint32_t dwCharacter, float fX, float fY) {
  S_SKILL_TREE_NODE node;
  if (!ReadNode(pData, dwCharacter, 0, &node)) return 0;
  uint32_t dwBest = 0;
  double dBest = SquaredDistance(node, fX, fY);
  for (uint32_t n = 1; n < kSkillTreeNodes; ++n) {
    // The result needs no test: node 0 was read from the same image, and n stays below the node
    // count.
    ReadNode(pData, dwCharacter, n, &node);
    const double d = SquaredDistance(node, fX, fY);
    if (d < dBest) dBest = d, dwBest = n;
  }
  return dwBest;
}

uint32_t FindFirstSkillNode(const CSkillTreeData* pData, uint32_t dwCharacter) {
  S_SKILL_TREE_NODE best, node;
  if (!ReadNode(pData, dwCharacter, 0, &best)) return 0;
  uint32_t dwBest = 0;
  for (uint32_t n = 1; n < kSkillTreeNodes; ++n) {
    ReadNode(pData, dwCharacter, n, &node);
    if (IsCellBefore(node, best)) best = node, dwBest = n;
  }
  return dwBest;
}

uint32_t FindSkillStartNode(const CSkillTreeData* pData, uint32_t dwCharacter, uint64_t qwMask) {
  uint32_t dwBest = kSkillNodeNone;
  S_SKILL_TREE_NODE best{}, node;
  for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
    if (!IsSkillNodeLearnable(pData, dwCharacter, n, qwMask)) continue;
    ReadNode(pData, dwCharacter, n, &node);
    // The first learnable node must be taken without a comparison, because no cell comes before
    // the zeroed record's (0, 0).
    if (dwBest == kSkillNodeNone || IsCellBefore(node, best)) best = node, dwBest = n;
  }
  return dwBest != kSkillNodeNone ? dwBest : FindFirstSkillNode(pData, dwCharacter);
}
