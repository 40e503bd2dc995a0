#include "ai/route/area_node_spawn.h"

#include <algorithm>
#include <iterator>

#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/troops/side_troop_queries.h"

namespace {

// The stage decides this split at run time, so a unit set down there could land on
// either side of the boundary; the node's own point is the safe choice.
constexpr uint8_t kSpawnSplitByStage = 5;
constexpr uint8_t kSpawnSplitNone = 0;
constexpr uint32_t kSpawnCellsTried = 10;

}  // namespace

void GetAreaNodeSpawnPoint(uint32_t dwNode, float (&vOut)[4]) {
  vOut[0] = vOut[1] = vOut[2] = 0.0f;
  vOut[3] = 1.0f;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return;
  const S_AREA_NODE& node = pState->m_AreaNode[dwNode];
  std::copy(std::begin(node.m_vPos), std::end(node.m_vPos), vOut);
  if (GetAreaCell(GetAreaCellOfPosition(node.m_vPos)).m_bySplit == kSpawnSplitByStage) return;
  const uint32_t dwCount = node.m_Cells.m_pElement != nullptr ? std::min(node.m_Cells.m_dwCount, kSpawnCellsTried) : 0;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_AREA_CELL_COORDS cell = AreaCellOfNumber(node.m_Cells.m_pElement[i]);
    if (GetAreaCell(cell).m_bySplit != kSpawnSplitNone) continue;
    AreaCellToPosition(cell.m_dwX, cell.m_dwZ, vOut);
    return;
  }
}

// A gateway cell of a base that is none or the side's own is the side's zone.
bool IsExitCellForSide(uint32_t dwSide, const float (&vPosition)[4]) { return IsPositionInSideZone(vPosition, dwSide); }
