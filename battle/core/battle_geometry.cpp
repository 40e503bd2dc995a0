/*
 * Answers geometric questions about battlefield positions: headings, points along a heading,
 * ground distances, the area node under a point, a free point in a node and the turned offset of a
 * formation slot. The heading and offset functions work on their arguments and the job table
 * alone, while the troop, area and free-point lookups read the running battle's state or grid.
 * Area queries go from position to cell to split test, and bad numbers come back as a sentinel
 * distance, a reset point or a zero offset.
 */
#include "battle/core/battle_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/game_random.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "engine/system/math_helpers.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Tries of PickFreePointInArea before it settles for the node's own position.
constexpr uint32_t kFreePointTries = 10;
// Height of the point whose area GetAreaIdAtCell decides: above everything, so the
// stage's ground test looks down through the whole stage.
constexpr float kProbeHeight = 10000.0f;
// Farther than any distance on the battlefield.
constexpr float kNoDistance = 3.4028235e38f;

// Taken from the size of the job table's own array, so the range test in GetJobSlotOffset follows
// if that array changes length.
constexpr uint32_t kJobSlotCount = sizeof(S_JOB_DATA::m_nTableA) / sizeof(S_JOB_DATA::m_nTableA[0]);
constexpr float kJobSlotUnits = 100.0f;

void CopyPosition(const float (&vFrom)[4], float (&vTo)[4]) {
  for (int i = 0; i < 4; ++i) vTo[i] = vFrom[i];
}

}  // namespace

float WrapHeading(double dHeading) {
  // One correction is enough for inputs above -3 pi and up to 3 pi, which covers the sum or
  // difference of two wrapped headings. For example 1.5 pi becomes -0.5 pi, and exactly -pi
  // becomes pi.
  if (dHeading > kPi) {
    dHeading -= kTwoPi;
  } else if (dHeading <= -kPi) {
    dHeading += kTwoPi;
  }
  return static_cast<float>(dHeading);
}

float GetHeadingBetween(const float (&vA)[4], const float (&vB)[4]) {
  // The difference is a minus b, and x goes first into the arc tangent so that zero lies along +z.
  // With a at x 100 and b at the origin the result is pi/2; equal positions give 0.
  const float fDx = vA[0] - vB[0];
  const float fDz = vA[2] - vB[2];
  // The arc tangent stays in double precision up to the wrap: rounded to a float
  // first, a heading of exactly pi would land above pi and wrap to -pi.
  return WrapHeading(std::atan2(static_cast<double>(fDx), static_cast<double>(fDz)));
}

void GetPointAlongHeading(const float (&vPosition)[4], float fHeading, float fDistance, float (&vOut)[4]) {
  float fSine = 0.0f;
  float fCosine = 0.0f;
  SinCos(fHeading, &fSine, &fCosine);
  const float fX = static_cast<float>(static_cast<double>(vPosition[0]) + static_cast<double>(fDistance) * fSine);
  const float fZ = static_cast<float>(static_cast<double>(vPosition[2]) + static_cast<double>(fDistance) * fCosine);
  vOut[0] = fX;
  vOut[1] = vPosition[1];
  vOut[2] = fZ;
  vOut[3] = vPosition[3];
}

float GetTroopDistance(uint32_t dwTroopA, uint32_t dwTroopB) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroopA >= kTroopCount || dwTroopB >= kTroopCount) return kNoDistance;
  return GetGroundDistance(pState->m_Troop[dwTroopA].m_vPos, pState->m_Troop[dwTroopB].m_vPos);
}

uint32_t GetAreaIdAt(const float (&vPosition)[4]) {
  return GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(vPosition)), vPosition);
}

uint32_t GetAreaIdAtCell(const float (&vPosition)[4], bool bWithSplitTest) {
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  if (!bWithSplitTest) return cell.m_byDefaultNode;
  const float vProbe[4] = {vPosition[0], kProbeHeight, vPosition[2], 1.0f};
  return GetAreaIdAtPosition(cell, vProbe);
}

bool PickFreePointInArea(uint32_t dwNode, float (&vPoint)[4]) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) {
    ResetPosition(vPoint);
    return false;
  }
  const S_AREA_NODE& node = pState->m_AreaNode[dwNode];
  const uint32_t dwCount = node.m_Cells.m_dwCount;
  // With no list, the cell of number 0 decides.
  const uint32_t dwFirst = dwCount != 0 ? node.m_Cells.m_pElement[0] : 0;
  if (GetAreaCell(AreaCellOfNumber(dwFirst)).m_bySplit != 5) {
    // An empty cell list makes no tries, so RandomInt is not asked for a number below 0 cells.
    // Draws may repeat: a node with three cells gets three draws, not one visit to each cell.
    const uint32_t dwTries = std::min(dwCount, kFreePointTries);
    for (uint32_t dwTry = 0; dwTry < dwTries; ++dwTry) {
      const S_AREA_CELL_COORDS cell = AreaCellOfNumber(node.m_Cells.m_pElement[RandomInt(dwCount)]);
      if (GetAreaCell(cell).m_bySplit == 0) {
        AreaCellToPosition(cell.m_dwX, cell.m_dwZ, vPoint);
        return true;
      }
    }
  }
  CopyPosition(node.m_vPos, vPoint);
  return true;
}

bool GetJobSlotOffset(uint32_t dwJob, uint32_t dwSlot, float fHeading, float (&vOffset)[4]) {
  const S_JOB_DATA* pJob = GetJobData(dwJob);
  if (pJob == nullptr || dwSlot >= kJobSlotCount) {
    vOffset[0] = vOffset[1] = vOffset[2] = vOffset[3] = 0.0f;
    return false;
  }
  const S_VECTOR4 slot = {static_cast<float>(pJob->m_nTableA[dwSlot]) * kJobSlotUnits, 0.0f,
                          static_cast<float>(pJob->m_nTableB[dwSlot]) * kJobSlotUnits, 0.0f};
  S_VECTOR4 turned;
  Vec4RotateY(&turned, &slot, fHeading);
  vOffset[0] = turned.x;
  vOffset[1] = 0.0f;
  vOffset[2] = turned.z;
  vOffset[3] = 0.0f;
  return true;
}
