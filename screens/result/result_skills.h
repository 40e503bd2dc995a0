// The skill points of the battle result screen's skill learning page: one point per
// level gained, spent on learnable nodes of the character's tree and taken back one at a
// time. Works on a learned mask; the page writes the mask into its copy of the record.
#pragma once

#include <cstdint>

#include "app/save/chara_record.h"
#include "screens/skilltree/skill_tree_data.h"

constexpr uint32_t kSkillLearnNodes = 49;
// Button guide texts: points left without and with a history, no point left.
constexpr uint32_t kSkillGuideLearn = 26;
constexpr uint32_t kSkillGuideLearnOrUndo = 27;
constexpr uint32_t kSkillGuideDone = 28;

struct S_SKILL_LEARNING {
  uint32_t m_dwCharacter = 0;
  uint64_t m_qwMask = 0;
  uint32_t m_dwPoints = 0;
  uint64_t m_aqwHistory[kSkillLearnNodes] = {};
  uint32_t m_dwHistory = 0;

  void Start(uint32_t dwCharacter, uint64_t qwMask, uint32_t dwPoints);
  // Spends a point on the node when one is left and the node (below 49) is learnable;
  // false (the refusal sound) otherwise.
  bool Learn(const CSkillTreeData* pData, uint32_t dwNode);
  // Takes the last learned node back, its point returned; false without one.
  bool Undo();
  // Decide closes the page when no point is left, and also when points are left but no
  // node can be learned any more (those points are dropped: nothing could take them).
  bool CanClose(const CSkillTreeData* pData) const;
  uint32_t GuideText() const;
};
