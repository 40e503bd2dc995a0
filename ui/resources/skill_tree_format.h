// The skill-tree file ("ui/skill_tree.bin", archive file 18): no header, 41 trees of 49
// node records of 8 bytes, character-major. The record of character c, node n starts at
// byte (c x 49 + n) x 8. Read by the skill-tree data of the screens; written by the
// project's writer in tools/.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSkillTreeFileId = 18;
constexpr uint32_t kSkillTreeCharacters = 41;
constexpr uint32_t kSkillTreeNodes = 49;
constexpr uint32_t kSkillTreeLinks = 3;  // prerequisites (and followers) per node
// "No node", in the file's link bytes and in every result about nodes.
constexpr uint8_t kSkillNodeNone = 255;
// Grid the screens' cursor and view cover; one cell is 100 tree units.
constexpr uint32_t kSkillTreeColumns = 20;
constexpr uint32_t kSkillTreeRows = 8;
constexpr float kSkillTreeCellUnits = 100.0f;

struct S_SKILL_TREE_NODE {
  uint8_t abyPrereq[kSkillTreeLinks];    // prerequisite nodes (0..48), 255 none
  uint8_t abyFollower[kSkillTreeLinks];  // nodes that list this one as a prerequisite
  uint8_t byColumn;                      // 0..19
  uint8_t byRow;                         // 0..7
};
static_assert(sizeof(S_SKILL_TREE_NODE) == 8);
static_assert(offsetof(S_SKILL_TREE_NODE, abyFollower) == 3 && offsetof(S_SKILL_TREE_NODE, byColumn) == 6 &&
              offsetof(S_SKILL_TREE_NODE, byRow) == 7);

// The whole file: every tree's records (a shorter file is refused).
constexpr size_t kSkillTreeFileSize = size_t{kSkillTreeCharacters} * kSkillTreeNodes * sizeof(S_SKILL_TREE_NODE);
static_assert(kSkillTreeFileSize == 16072);
