/*
 * Packs the place of a side's post into one integer and resolves it back to a slot or an
 * assignment inside the side record. A resolved post points into that record with at most one of
 * its two pointers set; both null means there is no such post. The update and post-changing
 * functions below have empty bodies.
 */
#include "battle/ai/side/side_ai.h"

// Side 1, kind 5, index 3 gives 65536 + 1280 + 3 = 66819. Kind and index must stay below 256, or
// they spill into the field above.
int32_t MakeSidePostHandle(uint32_t dwSide, uint32_t dwKind, uint32_t dwIndex) {
  return static_cast<int32_t>(dwSide * 65536 + dwKind * 256 + dwIndex);
}

S_SIDE_POST GetSideAiSlot(S_SIDE_AI* pSide, uint32_t dwKind, uint32_t dwIndex) {
  if (pSide == nullptr) return {};
  switch (dwKind) {
    case 0: return dwIndex < S_SIDE_AI::kKind0Count ? S_SIDE_POST{&pSide->m_Kind0[dwIndex], nullptr} : S_SIDE_POST{};
    case 1: return dwIndex == 0 ? S_SIDE_POST{&pSide->m_Kind1, nullptr} : S_SIDE_POST{};
    case 2: return dwIndex < S_SIDE_AI::kKind2Count ? S_SIDE_POST{&pSide->m_Kind2[dwIndex], nullptr} : S_SIDE_POST{};
    case 3: return dwIndex < S_SIDE_AI::kKind3Count ? S_SIDE_POST{&pSide->m_Kind3[dwIndex], nullptr} : S_SIDE_POST{};
    // The index is ignored here, while kind 1 accepts only index 0.
    case 4: return S_SIDE_POST{&pSide->m_Kind4, nullptr};
    case 5:
      return dwIndex < S_SIDE_AI::kAssignmentCount ? S_SIDE_POST{nullptr, &pSide->m_Assignment[dwIndex]}
                                                   : S_SIDE_POST{};
    default: return {};
  }
}

// The side bits are not compared with pSide, so the caller must pass the side the handle was made
// for. A kind above 5 is read as 4.
S_SIDE_POST GetSideAiSlotByHandle(S_SIDE_AI* pSide, int32_t nHandle) {
  if (nHandle < 0) return {};
  const uint32_t dwKind = (static_cast<uint32_t>(nHandle) >> 8) & 0xffu;
  const uint32_t dwIndex = static_cast<uint32_t>(nHandle) & 0xffu;
  return GetSideAiSlot(pSide, dwKind > 5 ? 4u : dwKind, dwIndex);
}

void UpdateSideAi(S_SIDE_AI*, const S_SIDE_AI_STEP&) {}
void UpdateKind1Slot(S_SIDE_AI_SLOT*, const S_SIDE_AI_STEP&) {}
void UpdateKind2Slot(S_SIDE_AI_SLOT*, const S_SIDE_AI_STEP&) {}
void UpdateKind3Slot(S_SIDE_AI_SLOT*, const S_SIDE_AI_STEP&) {}
void UpdateKind5Assignment(S_SIDE_AI_ASSIGNMENT*, const S_SIDE_AI_STEP&) {}
void AssignSideRoles(S_SIDE_AI*, const S_SIDE_AI_STEP&) {}
void UpdateWatchedMembers(S_SIDE_AI*, const S_SIDE_AI_STEP&) {}
void CheckDefenderPresence(S_SIDE_AI*, const S_SIDE_AI_STEP&) {}
bool MeasureSlotWork(const S_SIDE_AI_SLOT&, const S_SIDE_AI_STEP&, S_SLOT_WORK*) { return false; }
void ReopenSidePost(S_SIDE_POST) {}
void CloseSidePost(S_SIDE_POST) {}
void FireKind5Assignment(S_SIDE_AI_ASSIGNMENT*) {}
void CountOfficersAtKind5Target(S_SIDE_AI_ASSIGNMENT*, const S_SIDE_AI_STEP&) {}
void DropStrayKind5Workers(S_SIDE_AI_ASSIGNMENT*, const S_SIDE_AI_STEP&) {}
