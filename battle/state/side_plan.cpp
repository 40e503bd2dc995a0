/*
 * Puts a side plan into its reset state, with the constructor and later resets sharing one
 * function so that they cannot drift apart. Points are cleared one at a time, and side and troop
 * slots get an index just past the real ones.
 */
#include "battle/state/side_plan.h"

#include <cstring>

#include "battle/state/battle_limits.h"

namespace {

void ResetPoint(S_SIDE_PLAN_POINT& point) {
  ResetPosition(point.m_vPos);
  point.m_fHeading = 0.0f;
  point.m_nReserved = 0;
  point.m_bValid = 0;
}

template <size_t N>
void ResetPoints(S_SIDE_PLAN_POINT (&aPoint)[N]) {
  for (S_SIDE_PLAN_POINT& point : aPoint) ResetPoint(point);
}

}  // namespace

S_SIDE_PLAN::S_SIDE_PLAN() { ResetSidePlan(*this); }

void ResetSidePlan(S_SIDE_PLAN& plan) {
  ResetPoint(plan.m_Object);
  ResetPoint(plan.m_Part2);
  ResetPoints(plan.m_Group1);
  ResetPoints(plan.m_Group2);
  ResetPoints(plan.m_Group3);
  ResetPoints(plan.m_Group4);
  ResetPoints(plan.m_Part2Points);
  ResetPoints(plan.m_Group1Points);
  ResetPoints(plan.m_Group3Points);
  plan.m_nGroup1Count = plan.m_nGroup2Count = plan.m_nGroup3Count = plan.m_nGroup4Count = 0;
  // With x1 and z1 exclusive, four zeros make an empty rectangle that contains no position.
  plan.m_nRectX0 = plan.m_nRectZ0 = plan.m_nRectX1 = plan.m_nRectZ1 = 0;
  // 0 is a real side, so zeroing these would name side 0.
  plan.m_nSide = plan.m_nDefender = plan.m_nAttacker = static_cast<int32_t>(kSideCount);
  for (int32_t& nTroop : plan.m_nTroop) nTroop = static_cast<int32_t>(kTroopCount);
  plan.m_nState = 0;
  plan.m_nTimer = 0;
  plan.m_nTimerPeriod = 60;
  plan.m_nCount = 0;
  plan.m_nCountMax = 6;
  for (int32_t& nValue : plan.m_nValue) nValue = 10;
  std::memset(plan.m_byFlag, 0, sizeof(plan.m_byFlag));
  plan.m_bDone = 0;
  plan.m_bHalfReported = 0;
  std::memset(plan.m_szName, 0, sizeof(plan.m_szName));
}
