/*
 * Reads the area grid's cell records to tell which nodes a position or cell belongs to; it keeps
 * no state, so each answer follows the grid as it stands.
 */
#include "ai/route/area_node_lookup.h"

#include "battle/core/area_grid.h"

void GetAreaNodeAt(const float (&vPosition)[4], uint32_t* pdwMain, uint32_t* pdwPart) {
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  const bool bFirst =
      IsInFirstCellPart(cell, AreaLocalCoordinate(vPosition[0]), AreaLocalCoordinate(vPosition[2]));
  *pdwMain = cell.m_byDefaultNode;
  *pdwPart = bFirst ? cell.m_byFirstNode : kAreaNodeCount;
}

uint32_t GetAreaNodeOfRecord(const float (&vPosition)[4]) {
  return GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(vPosition)), vPosition);
}

void GetAreaCellNodes(uint32_t dwCellX, uint32_t dwCellZ, uint32_t* pdwMain, uint32_t* pdwPart) {
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwCellX, dwCellZ});
  *pdwMain = cell.m_byDefaultNode;
  *pdwPart = cell.m_byFirstNode;
}

bool IsCellInAreaNode(uint32_t dwNavX, uint32_t dwNavZ, uint32_t dwNode) {
  if (dwNode >= kAreaNodeCount) return false;
  // An area cell spans 4 x 4 navigation cells: navigation cell (7, 9) lies in area cell (1, 2).
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{dwNavX / 4, dwNavZ / 4});
  return cell.m_byDefaultNode == dwNode || cell.m_byFirstNode == dwNode;
}
