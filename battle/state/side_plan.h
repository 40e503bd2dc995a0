// A side plan: for each side, its siege object on the stage and the places around it
// that the side AI uses (the object's placement, its second part, four groups of
// further parts with their points), the plan's state in the siege fight, a rectangle
// of the battlefield that belongs to the plan, a few counters and the plan's name.
#pragma once

#include <cstdint>

// One point of a plan: a position with a heading.
struct S_SIDE_PLAN_POINT {
  float m_vPos[4];
  float m_fHeading;  // radians, in (-pi, pi]
  int32_t m_nReserved;
  uint8_t m_bValid;  // 1 once the point has been filled
};

struct S_SIDE_PLAN {
  static constexpr uint32_t kGroup1Count = 4;
  static constexpr uint32_t kGroup2Count = 4;
  static constexpr uint32_t kGroup3Count = 10;
  static constexpr uint32_t kGroup4Count = 20;
  static constexpr uint32_t kTroopSlotCount = 6;
  static constexpr uint32_t kValueCount = 7;
  static constexpr uint32_t kFlagCount = 5;
  static constexpr uint32_t kNameSize = 41;  // 40 characters and the terminating zero

  S_SIDE_PLAN();

  S_SIDE_PLAN_POINT m_Object;  // placement of the siege object
  S_SIDE_PLAN_POINT m_Part2;
  S_SIDE_PLAN_POINT m_Group1[kGroup1Count];  // parts 3 to 6
  S_SIDE_PLAN_POINT m_Group2[kGroup2Count];  // parts 13 to 16
  S_SIDE_PLAN_POINT m_Group3[kGroup3Count];  // parts 43 to 52
  S_SIDE_PLAN_POINT m_Group4[kGroup4Count];  // parts 23 to 42
  S_SIDE_PLAN_POINT m_Part2Points[4];
  S_SIDE_PLAN_POINT m_Group1Points[16];  // four per group-1 part
  S_SIDE_PLAN_POINT m_Group3Points[20];  // two per group-3 part
  uint32_t m_nGroup1Count;
  uint32_t m_nGroup2Count;
  uint32_t m_nGroup3Count;
  uint32_t m_nGroup4Count;
  // Plan rectangle in world units: x0 and z0 inclusive, x1 and z1 exclusive.
  int32_t m_nRectX0;
  int32_t m_nRectZ0;
  int32_t m_nRectX1;
  int32_t m_nRectZ1;
  int32_t m_nSide;      // the side whose plan this is; the siege object is 32 + side
  int32_t m_nDefender;  // the side holding the object; 3 = none
  int32_t m_nAttacker;  // the side attacking it; 3 = none
  int32_t m_nTroop[kTroopSlotCount];  // 80 = none
  int32_t m_nState;  // 0 no attack, 1 attack under way, 2 attackers in the rectangle
  int32_t m_nTimer;
  int32_t m_nTimerPeriod;
  int32_t m_nCount;
  int32_t m_nCountMax;
  int32_t m_nValue[kValueCount];
  uint8_t m_byFlag[kFlagCount];
  uint8_t m_bDone;
  uint8_t m_bHalfReported;
  char m_szName[kNameSize];
};

// Every field to its reset value; the name is emptied.
void ResetSidePlan(S_SIDE_PLAN& plan);
