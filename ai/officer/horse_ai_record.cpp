/*
 * Writes the start state of a horse's action record, overwriting all its fields, so it can also be
 * run on a used record.
 */
#include "ai/officer/horse_ai_record.h"

#include "ai/officer/officer_grid.h"
#include "battle/records/battle_limits.h"

namespace {

// Horses think every six frames, their first thinks spread by the pool index.
constexpr uint32_t kHorseFirstThinkSpread = 6;

}  // namespace

void InitHorseAiRecord(S_HORSE_AI* pRecord, uint32_t dwIndex) {
  S_HORSE_AI& r = *pRecord;
  ResetPosition(r.m_vPos);
  ResetPosition(r.m_vPrevPos);
  ResetPosition(r.m_vGoal);
  r.m_dwButtons[0] = r.m_dwButtons[1] = 0;
  r.m_fFacing = 0.0f;
  r.m_fGimmickHeading = kNoHeading;
  r.m_nPendingCellX = 0;
  r.m_nPendingCellZ = 0;
  r.m_nHorseIndex = dwIndex;
  r.m_nOwner = kHorseAiNoOwner;
  r.m_dwActionFrame = 0;
  r.m_nAction = 0;
  // Index 8 starts with 8 % 6 = 2 frames to wait, the same as horses 2 and 14.
  r.m_dwThinkTimer = dwIndex % kHorseFirstThinkSpread;
  r.m_fWantFacing = kNoHeading;
  r.m_fFacingRef = kNoHeading;
  r.m_dwFlags = 0;
  r.m_nPlayerNearSeconds = 0;
}
