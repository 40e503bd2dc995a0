/*
 * Answers whether ground can be entered, from two fixed bit planes over the navigation cells, a
 * coarser bitmap of blocked area cells derived from them, and an occupancy bitmap of horses and
 * troops. Build comes first and needs the area grid and the stage number in place, because the
 * derived bitmap reads both. MarkHorseOccupancy and UpdateOnceASecond then refresh the moving part
 * and the unit hash. The blocked queries treat coordinates off the grid as blocked, which keeps
 * searches on the map.
 */
#include "ai/navigation/navigation_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/unit_presence.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

// A cell with this split carries two nodes, each with its own plane: plane 1 for the main node and
// plane 0 for the first-part node.
constexpr uint8_t kSplitShared = 5;
constexpr int32_t kStageWithOpenGate = 7;
// This limit is exclusive and the next one inclusive: of the sixteen navigation cells in an area
// cell, 11 set in plane 1 or 13 set in plane 0 block it.
constexpr uint32_t kPlane1BlockAbove = 10;
constexpr uint32_t kPlane0BlockFrom = 13;

// The upper bits pick the byte and the low three the bit within it: bit 20 is bit 4 of byte 2.
void SetBit(uint8_t (&bits)[kBlockedAreaBytes], uint32_t dwBit) { bits[dwBit >> 3] |= static_cast<uint8_t>(1u << (dwBit & 7)); }
void ClearBit(uint8_t (&bits)[kBlockedAreaBytes], uint32_t dwBit) { bits[dwBit >> 3] &= static_cast<uint8_t>(~(1u << (dwBit & 7))); }

}  // namespace

void CNavigationMap::Build(std::span<const uint8_t, kNavPlaneBytes> plane0,
                           std::span<const uint8_t, kNavPlaneBytes> plane1) {
  std::memcpy(m_byPlane0, plane0.data(), kNavPlaneBytes);
  std::memcpy(m_byPlane1, plane1.data(), kNavPlaneBytes);
  std::memset(m_byOccupied, 0, sizeof(m_byOccupied));
  // Has to follow the plane copies, since it counts their bits.
  BuildBlockedAreas();
}

void CNavigationMap::BuildBlockedAreas() {
  // TestAreaBlocked only sets bits, so without this clearing a rebuild would keep blocks from the
  // previous planes.
  std::memset(m_byBlockedArea, 0, sizeof(m_byBlockedArea));
  for (uint32_t dwZ = 0; dwZ < kAreaGridSize; ++dwZ) {
    for (uint32_t dwX = 0; dwX < kAreaGridSize; ++dwX) TestAreaBlocked(dwX, dwZ);
  }
  // A passage on that stage runs through two cells whose planes say otherwise.
  if (GetGameModeState().m_nStage == kStageWithOpenGate) {
    // Clears column 17 in rows 43 and 44, after the loop because the loop would set the bits
    // again. Only the area bitmap changes; navigation cell queries still read the planes.
    ClearBit(m_byBlockedArea, 43 * kAreaGridSize + 17);
    ClearBit(m_byBlockedArea, 44 * kAreaGridSize + 17);
  }
}

void CNavigationMap::TestAreaBlocked(uint32_t dwCellX, uint32_t dwCellZ) {
  if (dwCellX >= kAreaGridSize || dwCellZ >= kAreaGridSize) return;
  const uint32_t dwBit = dwCellZ * kAreaGridSize + dwCellX;
  const uint8_t bySplit = GetAreaCell(S_AREA_CELL_COORDS{dwCellX, dwCellZ}).m_bySplit;
  // Splits 1 to 4 block the whole area cell, however clear its planes are.
  if (bySplit >= 1 && bySplit <= 4) {
    SetBit(m_byBlockedArea, dwBit);
    return;
  }
  uint32_t dwSet0 = 0, dwSet1 = 0;
  for (uint32_t dwZ = dwCellZ * 4; dwZ < dwCellZ * 4 + 4; ++dwZ) {
    for (uint32_t dwX = dwCellX * 4; dwX < dwCellX * 4 + 4; ++dwX) {
      dwSet0 += TestPlane0(dwX, dwZ) ? 1 : 0;
      dwSet1 += TestPlane1(dwX, dwZ) ? 1 : 0;
    }
  }
  // The two counts are judged separately and not added: 10 cells in plane 1 together with 12 in
  // plane 0 still leave the area open.
  if (dwSet1 > kPlane1BlockAbove || dwSet0 >= kPlane0BlockFrom) SetBit(m_byBlockedArea, dwBit);
}

void CNavigationMap::MarkHorseOccupancy(std::span<const S_HORSE_AI> horses, std::span<const S_TROOP_AI> troops,
                                        std::span<const S_UNIT_AI> units) {
  // Occupancy is rebuilt from nothing on each call, so a horse or troop that moved leaves no old
  // mark behind.
  std::memset(m_byOccupied, 0, sizeof(m_byOccupied));
  const CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr != nullptr && pMgr->m_pActWorld != nullptr) {
    const CActWorld& world = *pMgr->m_pActWorld;
    for (const CActHorse* pHorse : world.m_HorseList) {
      // A horse's actor number is 150 + its pool slot; anything outside the pool has
      // no record.
      if (pHorse < world.m_aHorse || pHorse >= world.m_aHorse + kWorldHorseCount) continue;
      const auto dwIndex = static_cast<size_t>(pHorse - world.m_aHorse);
      if (dwIndex >= horses.size()) continue;
      const S_NAV_CELL_COORDS cell = GetNavCellCoords(horses[dwIndex].m_vPos);
      // A radius of 0 marks the horse's own cell alone; the troops below use 1 and mark a 3 x 3
      // block.
      MarkCells(0, static_cast<int32_t>(cell.m_dwX), static_cast<int32_t>(cell.m_dwZ));
    }
  }
  const CBattleState* pState = GetBattleState();
  if (pState != nullptr) {
    for (const S_SIDE_PLAN& plan : pState->m_SidePlan) {
      // The unsigned casts turn negative ids into huge values, so one comparison refuses both -1
      // and ids that are too large. The troop id below relies on the same trick.
      if (static_cast<uint32_t>(plan.m_nSide) >= kSideCount || static_cast<uint32_t>(plan.m_nAttacker) >= kSideCount) {
        continue;
      }
      const auto dwTroop = static_cast<uint32_t>(plan.m_nTroop[1]);
      if (dwTroop >= kTroopCount || dwTroop >= troops.size()) continue;
      if ((pState->m_Troop[dwTroop].m_wFlags & 0x5u) != 0) continue;
      const S_NAV_CELL_COORDS cell = GetNavCellCoords(troops[dwTroop].m_vPos);
      MarkCells(1, static_cast<int32_t>(cell.m_dwX), static_cast<int32_t>(cell.m_dwZ));
    }
  }
  PruneTrackedUnits(m_Hash, units);
}

void CNavigationMap::MarkCells(int32_t nRadius, int32_t nX, int32_t nZ) {
  constexpr int64_t nLast = kNavGridSize - 1;
  // The square is cut at the map edge, not shifted: radius 1 at cell (0, 0) marks four cells
  // instead of nine. The 64-bit sums cannot overflow near the int32 limits.
  const int64_t nX0 = std::max<int64_t>(int64_t{nX} - nRadius, 0);
  const int64_t nZ0 = std::max<int64_t>(int64_t{nZ} - nRadius, 0);
  const int64_t nX1 = std::min<int64_t>(int64_t{nX} + nRadius, nLast);
  const int64_t nZ1 = std::min<int64_t>(int64_t{nZ} + nRadius, nLast);
  for (int64_t z = nZ0; z <= nZ1; ++z) {
    for (int64_t x = nX0; x <= nX1; ++x) {
      const auto dwBit = static_cast<uint32_t>(z * kNavGridSize + x);
      m_byOccupied[dwBit >> 3] |= static_cast<uint8_t>(1u << (dwBit & 7));
    }
  }
}

void CNavigationMap::UpdateOnceASecond(uint32_t dwFrameCounter, std::span<const S_UNIT_AI> units,
                                       std::span<const S_OFFICER_AI> officers) {
  // Only this recount waits for the sixtieth frame. The line below handles one node per call, so
  // the function has to run every frame with a counter rising by one, or some nodes are passed
  // over.
  if (dwFrameCounter % 60 == 0) CountUnitsPerAreaCell(m_Hash, units);
  UpdateSidesNear(m_Hash, dwFrameCounter % kAreaNodeCount, units, officers);
}

bool CNavigationMap::IsOccupied(uint32_t dwX, uint32_t dwZ) const {
  // Off the grid this answers false, unlike the blocked queries.
  return IsOnGrid(dwX, dwZ) && TestBit(m_byOccupied, dwX, dwZ);
}

bool CNavigationMap::IsCellBlockedFor(uint32_t dwX, uint32_t dwZ, uint32_t dwNodeA, uint32_t dwNodeB) const {
  if (!IsOnGrid(dwX, dwZ)) return true;
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwX / 4, dwZ / 4});
  const bool bOccupied = TestBit(m_byOccupied, dwX, dwZ);
  if (cell.m_bySplit == kSplitShared) {
    // The main node is checked first, so if one given node is the main and the other the first
    // part, plane 1 decides. A shared cell with neither node is blocked.
    if (cell.m_byDefaultNode == dwNodeA || cell.m_byDefaultNode == dwNodeB) return TestPlane1(dwX, dwZ) || bOccupied;
    if (cell.m_byFirstNode == dwNodeA || cell.m_byFirstNode == dwNodeB) return TestPlane0(dwX, dwZ) || bOccupied;
    return true;
  }
  // On other cells either plane blocks and the nodes are not consulted, so a free answer says
  // nothing about membership.
  return TestPlane0(dwX, dwZ) || TestPlane1(dwX, dwZ) || bOccupied;
}

bool CNavigationMap::IsCellBlocked(uint32_t dwX, uint32_t dwZ, uint32_t dwNode) const {
  return IsCellBlockedFor(dwX, dwZ, dwNode, dwNode);
}

bool CNavigationMap::IsCellBlockedForNodes(uint32_t dwX, uint32_t dwZ, uint32_t dwNodeA, uint32_t dwNodeB) const {
  return IsCellBlockedFor(dwX, dwZ, dwNodeA, dwNodeB);
}

bool CNavigationMap::IsPositionBlocked(const float (&vPosition)[4], uint32_t dwNode) const {
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(vPosition);
  return IsCellBlocked(cell.m_dwX, cell.m_dwZ, dwNode);
}

bool CNavigationMap::IsPositionInPlane1(const float (&vPosition)[4]) const {
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  // On the first part of a shared cell plane 1 describes the other node's ground, so its bit must
  // not count here.
  if (cell.m_bySplit == kSplitShared && GetAreaIdAtPosition(cell, vPosition) == cell.m_byFirstNode) return false;
  const S_NAV_CELL_COORDS nav = GetNavCellCoords(vPosition);
  return TestPlane1(nav.m_dwX, nav.m_dwZ);
}

bool CNavigationMap::IsPointAheadInPlane1(const float (&vPosition)[4], float fYaw, float fDistance) const {
  const double dYaw = fYaw;
  float vPoint[4] = {static_cast<float>(vPosition[0] + std::sin(dYaw) * fDistance), vPosition[1],
                     static_cast<float>(vPosition[2] + std::cos(dYaw) * fDistance), 1.0f};
  float vClamped[4];
  ClampVec4Components(vClamped, vPoint, 0.0f, kMapClampMax);
  // Only x and z are taken from the clamped copy, so the height passes on unchanged.
  vPoint[0] = vClamped[0];
  vPoint[2] = vClamped[2];
  return IsPositionInPlane1(vPoint);
}

bool CNavigationMap::IsAreaBlocked(uint32_t dwCellX, uint32_t dwCellZ) const {
  if (dwCellX >= kAreaGridSize || dwCellZ >= kAreaGridSize) return true;
  const uint32_t dwBit = dwCellZ * kAreaGridSize + dwCellX;
  return ((m_byBlockedArea[dwBit >> 3] >> (dwBit & 7)) & 1u) != 0;
}

bool IsCellFreeInNode(const CNavigationMap& map, uint32_t dwX, uint32_t dwZ, uint32_t dwNode) {
  // Both tests are needed, since an unshared cell can be unblocked and yet belong to another node.
  return !map.IsCellBlocked(dwX, dwZ, dwNode) && IsCellInAreaNode(dwX, dwZ, dwNode);
}

bool IsPositionFreeInNode(const CNavigationMap& map, const float (&vPosition)[4], uint32_t dwNode) {
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(vPosition);
  return IsCellFreeInNode(map, cell.m_dwX, cell.m_dwZ, dwNode);
}
