/*
 * Writes the inactive start state of an officer's action record. The caller passes the officer id,
 * which becomes the record's identity and also sets how long it waits before its first think.
 */
#include "ai/officer/officer_ai_record.h"

#include "ai/officer/officer_grid.h"

namespace {

// Thinks are spread over twelve frames by the officer id.
constexpr uint32_t kOfficerFirstThinkSpread = 12;

constexpr int32_t kNoActionParam = -1;
constexpr uint8_t kStartStance = 4;
constexpr uint8_t kStartGroupClass = 10;

}  // namespace

void InitOfficerAiRecord(S_OFFICER_AI* pRecord, uint32_t dwId) {
  S_OFFICER_AI& r = *pRecord;
  ResetPosition(r.m_vPos);
  ResetPosition(r.m_vPrevPos);
  r.m_dwButtons[0] = r.m_dwButtons[1] = 0;
  r.m_fFacing = 0.0f;
  r.m_fWaterHeading = kNoHeading;
  r.m_nStoredCell[0] = r.m_nStoredCell[1] = 0;
  r.m_nId = dwId;
  r.m_pUnitAi = nullptr;
  r.m_nAction = 0;
  r.m_nNextAction = 0;
  r.m_pLinked = nullptr;
  r.m_pRemembered = nullptr;
  // The two arrays have different empty values, -1 for targets and 150 for officers, so a test for
  // one does not work on the other.
  for (int32_t& nTarget : r.m_nTarget) nTarget = kOfficerAiNoTarget;
  for (int32_t& nOfficer : r.m_nOfficer) nOfficer = kOfficerAiNoOfficer;
  r.m_dwActionFrame = 0;
  r.m_nActionParam = kNoActionParam;
  r.m_dwActionTimer = 0;
  // Id 149 waits 149 % 12 = 5 frames.
  r.m_dwThinkTimer = dwId % kOfficerFirstThinkSpread;
  r.m_fWantFacing = kNoHeading;
  r.m_fFacingRef = kNoHeading;
  r.m_dwFlags = 0;
  r.m_nAiKind = 0;
  r.m_nRole = 0;
  r.m_nStance = kStartStance;
  r.m_nGroupClass = kStartGroupClass;
  r.m_nLevel = 0;
  r.m_nActionCount = 0;
  r.m_nHorse = kOfficerAiNoHorse;
  r.m_nPlanSide = kOfficerAiNoPlanSide;
  r.m_nClaimTroop = kOfficerAiUnclaimed;
  r.m_nSeconds = 0;
}
