// The skill trees of the 41 playable characters: the tree file kept in memory from
// start-up to shut-down behind one process-wide holder, the rule that says whether a
// node can be learned, and the node queries the skill-tree panel and its owners use to
// place the cursor and the view.
//
// A learned mask is a character's 64-bit skill word (bit n: node n learned). Every
// reader clamps a character of 41 or more to character 0. Link bytes of 49 to 254 in
// the file read as "no node" (255), so a damaged file can neither shift past the mask
// nor index past the 49 records. Without a loaded file every query answers "no node"
// (255; the nearest and first node queries answer node 0) and nothing is learnable.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/resources/skill_tree_format.h"

class CSkillTreeData {
 public:
  // Makes the holder in the game heap (16-byte aligned) when the heap has at least 48
  // free bytes and publishes it; on refusal there is none.
  static CSkillTreeData* Create();
  // Frees the file image and then the holder; nothing without a holder.
  static void Destroy();
  // Loads archive file 18 whole into the game heap. False, with a diagnostic and no
  // image, when the archive yields nothing or fewer bytes than the 41 trees need.
  bool Load();
  // A node's record with its link bytes checked (49..254 read as 255); false without
  // an image or for a node of 49 or more.
  bool GetNode(uint32_t dwCharacter, uint32_t dwNode, S_SKILL_TREE_NODE* pNode) const;
  bool IsLoaded() const { return m_pbyImage != nullptr; }

  uint8_t* m_pbyImage = nullptr;  // the file, a game-heap block; null until loaded
};

// The holder made at start-up, or null.
CSkillTreeData* GetSkillTreeData();

bool IsSkillRootNode(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode);
bool IsSkillNodeLearnable(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode, uint64_t qwMask);
// Writes the node's column and row (0 and 0 without the node).
void GetSkillNodeGrid(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwNode, uint32_t* pdwColumn,
                      uint32_t* pdwRow);
// (column x 100, row x 100) in tree units.
void SkillGridToPosition(uint32_t dwColumn, uint32_t dwRow, float* pPoint2);
// First node at the cell, else 255.
uint32_t FindSkillNodeAtGrid(const CSkillTreeData* pData, uint32_t dwCharacter, uint32_t dwColumn, uint32_t dwRow);
// First node closer than 80 tree units to the point, else 255.
uint32_t FindSkillNodeNear(const CSkillTreeData* pData, uint32_t dwCharacter, float fX, float fY);
// The nearest node; ties keep the lower index.
uint32_t FindNearestSkillNode(const CSkillTreeData* pData, uint32_t dwCharacter, float fX, float fY);
// The node with the smallest column, then row; equal cells keep the lower index.
uint32_t FindFirstSkillNode(const CSkillTreeData* pData, uint32_t dwCharacter);
// The learnable node with the smallest column, then row; none learnable: the first node.
uint32_t FindSkillStartNode(const CSkillTreeData* pData, uint32_t dwCharacter, uint64_t qwMask);
