/*
 * Keeps a character's learned nodes as a bit mask and trades points for bits. Learn and Undo move
 * a point and a history entry in opposite directions, so points left plus history depth stays
 * constant after Start.
 */
#include "screens/result/result_skills.h"

void S_SKILL_LEARNING::Start(uint32_t dwCharacter, uint64_t qwMask, uint32_t dwPoints) {
  m_dwCharacter = dwCharacter;
  m_qwMask = qwMask;
  m_dwPoints = dwPoints;
  m_dwHistory = 0;
}

bool S_SKILL_LEARNING::Learn(const CSkillTreeData* pData, uint32_t dwNode) {
  if (m_dwPoints == 0 || dwNode >= kSkillLearnNodes || m_dwHistory >= kSkillLearnNodes) return false;
  if (!IsSkillNodeLearnable(pData, m_dwCharacter, dwNode, m_qwMask)) return false;
  // Saving the whole mask spares Undo the node number: learning node 3 on mask 0b1 stores 0b1 and
  // leaves 0b1001.
  m_aqwHistory[m_dwHistory++] = m_qwMask;
  m_qwMask |= uint64_t{1} << dwNode;
  --m_dwPoints;
  return true;
}

bool S_SKILL_LEARNING::Undo() {
  if (m_dwHistory == 0) return false;
  m_qwMask = m_aqwHistory[--m_dwHistory];
  ++m_dwPoints;
  return true;
}

bool S_SKILL_LEARNING::CanClose(const CSkillTreeData* pData) const {
  if (m_dwPoints == 0) return true;
  for (uint32_t n = 0; n < kSkillLearnNodes; ++n) {
    if (IsSkillNodeLearnable(pData, m_dwCharacter, n, m_qwMask)) return false;
  }
  return true;
}

uint32_t S_SKILL_LEARNING::GuideText() const {
  if (m_dwPoints == 0) return kSkillGuideDone;
  return m_dwHistory == 0 ? kSkillGuideLearn : kSkillGuideLearnOrUndo;
}
