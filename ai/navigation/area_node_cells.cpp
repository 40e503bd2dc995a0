/*
 * Searches around a node's centre for a cell that belongs to the node, and answers two questions
 * about single cells. PickPointInAreaNode turns the cell from FindNodeAreaCellNear into a position
 * and passes its success on. The functions keep no state between calls; they read the battle
 * state, the area grid, the navigation map and the game mode afresh.
 */
#include "ai/navigation/area_node_cells.h"

#include "ai/navigation/navigation_map.h"
#include "ai/navigation/path_search.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

constexpr int32_t kCellStatusShipGround = 5;

}  // namespace

bool FindNodeAreaCellNear(const CNavigationMap& map, uint32_t dwNode, uint32_t dwSeed, uint32_t* pdwCellX,
                          uint32_t* pdwCellZ) {
  *pdwCellX = 0;
  *pdwCellZ = 0;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return false;
  const S_AREA_CELL_COORDS centre = GetAreaCellOfPosition(pState->m_AreaNode[dwNode].m_vPos);
  *pdwCellX = centre.m_dwX;
  *pdwCellZ = centre.m_dwZ;
  // Triangular steps: probe k uses offset (seed + k (k + 1) / 2) mod 37.
  uint32_t i = dwSeed % kAreaCellProbeCount;
  for (uint32_t k = 0; k < kAreaCellProbeCount; ++k) {
    // Adding k to the running index makes the triangular steps: seed 0 visits offsets 0, 1, 3, 6,
    // 10, 15, 21, 28, 36, then 45 - 37 = 8.
    i = (i + k) % kAreaCellProbeCount;
    // Signed, so that a cell before the grid's edge comes out negative and is skipped below; an
    // unsigned sum would wrap.
    const int32_t nX = static_cast<int32_t>(centre.m_dwX) + AreaCellProbeOffsets[i][0];
    const int32_t nZ = static_cast<int32_t>(centre.m_dwZ) + AreaCellProbeOffsets[i][1];
    if (nX < 0 || nZ < 0 || nX >= static_cast<int32_t>(kAreaGridSize) || nZ >= static_cast<int32_t>(kAreaGridSize)) {
      continue;
    }
    if (IsAreaCellPassableForNode(static_cast<uint32_t>(nX), static_cast<uint32_t>(nZ), dwNode, map, true)) {
      *pdwCellX = static_cast<uint32_t>(nX);
      *pdwCellZ = static_cast<uint32_t>(nZ);
      return true;
    }
  }
  return false;
}

bool PickPointInAreaNode(const CNavigationMap& map, uint32_t dwNode, uint32_t dwSeed, float (&vPosition)[4]) {
  uint32_t dwX = 0;
  uint32_t dwZ = 0;
  const bool bFound = FindNodeAreaCellNear(map, dwNode, dwSeed, &dwX, &dwZ);
  // Runs on failure too: vPosition then holds the centre of the fallback cell, (500, 0, 500, 1)
  // for cell (0, 0), so only the result tells the cases apart.
  AreaCellToPosition(dwX, dwZ, vPosition);
  return bFound;
}

bool IsAreaCellBlockedAt(const CNavigationMap& map, const float (&vPosition)[4]) {
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(vPosition);
  return map.IsAreaBlocked(cell.m_dwX, cell.m_dwZ);
}

bool IsInStatus5AreaNode(uint32_t dwCellX, uint32_t dwCellZ) {
  if (!GetGameModeState().TestFlags(kGameModeFlagGimmickFloors)) return false;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  const uint32_t dwMain = GetAreaCell(S_AREA_CELL_COORDS{dwCellX, dwCellZ}).m_byDefaultNode;
  if (dwMain >= kAreaNodeCount) return false;
  // The status comes from the cell under the main node's centre, not from the given cell, so cells
  // that share a main node get the same answer.
  const S_AREA_CELL& centre = GetAreaCell(GetAreaCellOfPosition(pState->m_AreaNode[dwMain].m_vPos));
  const uint32_t dwPart = centre.m_byFirstNode;
  return dwPart < kAreaNodeCount && pState->m_AreaNode[dwPart].m_nStatus == kCellStatusShipGround;
}
