/*
 * Finds the area node that owns a position and answers small queries on a node's links, route
 * rows, side bytes and cells. A position becomes cell coordinates, these pick a cell record from
 * the battle's block, and the record's split kind decides between its two nodes, with the stage
 * asked for kind 5. Node queries pass through one guard that turns a missing block or a bad number
 * into a null node, so each can answer "none". The battle's block is only read here, except that a
 * route refresh has the search rebuild a row.
 */
#include "battle/core/area_grid.h"

#include "app/core/game_random.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

// The cell of every position off the grid: split kind 6, no nodes.
constinit const S_AREA_CELL kNoCell{};

// Rows of the route search's all-links distances: the one it works on and the copy it
// publishes once every row is through.
constexpr uint32_t kRouteRowWorkingAllLinks = 1;
constexpr uint32_t kRouteRowPublishedAllLinks = 3;

// The split kind whose boundary the stage decides.
constexpr uint8_t kSplitDynamic = 5;
// The cell-flag bit that marks cells with stage collision ground.
constexpr uint32_t kCellFlagStageGround = 1;

// Null covers both a missing block and a number of 128 or more, so callers need one test. The 128
// that stands for "no node" in the records ends here too.
const S_AREA_NODE* FindNode(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return nullptr;
  return &pState->m_AreaNode[dwNode];
}

// One coordinate's navigation cell. Positions off the battlefield (and NaN) fall in the
// edge cells rather than wrapping to huge unsigned cells.
uint32_t NavCellCoordinate(float fCoordinate) {
  // 384 x 250 - 1 = 95,999, which a float holds exactly.
  constexpr float kLastUnit = static_cast<float>(kNavGridSize * kNavCellUnits - 1);
  // Written as a negated comparison so that NaN, which fails every comparison, takes this exit
  // together with the negatives.
  if (!(fCoordinate >= 0.0f)) return 0;
  // The clamp comes before the cast, which is undefined for values too large for the integer: 1e12
  // becomes 95,999 and so cell 383.
  if (fCoordinate > kLastUnit) fCoordinate = kLastUnit;
  return static_cast<uint32_t>(fCoordinate) / kNavCellUnits;
}

}  // namespace

S_AREA_CELL_COORDS AreaCellOfNumber(uint32_t dwNumber) {
  if (dwNumber >= kAreaCellCount) return {0, 0};
  // Undoes AreaCellNumber, not AreaCellIndex: 197 gives x = 197 % 96 = 5 and z = 197 / 96 = 2.
  return {dwNumber % kAreaGridSize, dwNumber / kAreaGridSize};
}

S_AREA_CELL_COORDS GetAreaCellOfPosition(const float (&vPosition)[4]) {
  return {AreaCellCoordinate(vPosition[0]), AreaCellCoordinate(vPosition[2])};
}

const S_AREA_CELL& GetAreaCell(S_AREA_CELL_COORDS cell) {
  const CBattleState* pState = GetBattleState();
  // The result refers into the battle's block or to the constant kNoCell, so callers must not keep
  // it beyond the block's life.
  if (pState == nullptr || cell.m_dwX >= kAreaGridSize || cell.m_dwZ >= kAreaGridSize) return kNoCell;
  return pState->m_AreaCell[AreaCellIndex(cell)];
}

void AreaCellToPosition(uint32_t dwX, uint32_t dwZ, float (&vPosition)[4]) {
  vPosition[0] = static_cast<float>(dwX * kAreaCellUnits + kAreaCellUnits / 2);
  vPosition[1] = 0.0f;
  vPosition[2] = static_cast<float>(dwZ * kAreaCellUnits + kAreaCellUnits / 2);
  vPosition[3] = 1.0f;
}

S_NAV_CELL_COORDS GetNavCellCoords(const float (&vPosition)[4]) {
  return {NavCellCoordinate(vPosition[0]), NavCellCoordinate(vPosition[2])};
}

void GetNavCellCenter(uint32_t dwX, uint32_t dwZ, float (&vPosition)[4]) {
  vPosition[0] = static_cast<float>(dwX * kNavCellUnits + kNavCellUnits / 2);
  vPosition[1] = 0.0f;
  vPosition[2] = static_cast<float>(dwZ * kNavCellUnits + kNavCellUnits / 2);
  vPosition[3] = 1.0f;
}

int32_t AreaLocalCoordinate(float fCoordinate) {
  // Only NaN differs from itself.
  if (fCoordinate != fCoordinate) return 0;
  // Outside the 32-bit range the truncation is undefined; such a position lies in an
  // edge cell anyway, so the nearest representable value serves.
  if (fCoordinate >= 2147483648.0f) fCoordinate = 2147483520.0f;
  // The lower limit is itself a 32-bit value, so only what lies below it has to move.
  if (fCoordinate < -2147483648.0f) fCoordinate = -2147483648.0f;
  // 12,345.6 truncates to 12,345 and leaves 345.
  return static_cast<int32_t>(fCoordinate) % kAreaCellUnits;
}

// Kinds 1 and 3 cut along lx + lz = 1000, kinds 2 and 4 along lx = lz, and each pair is
// complementary, the line itself going to kinds 1 and 2. At (600, 500) kind 1 holds (1100 >= 1000)
// and kind 3 does not; kind 2 holds (600 >= 500) and kind 4 does not.
bool IsInFirstCellPart(const S_AREA_CELL& cell, int32_t nLx, int32_t nLz) {
  switch (cell.m_bySplit) {
    case 1:
      return nLx + nLz >= kAreaCellUnits;
    case 2:
      return nLx >= nLz;
    case 3:
      return nLx + nLz < kAreaCellUnits;
    case 4:
      return nLx < nLz;
    case kSplitDynamic:
      return true;
    default:
      return false;
  }
}

// With kind 2, first node 7 and default node 9, the position (12600, 0, 8200) has local
// coordinates 600 and 200, and 600 >= 200 gives node 7; (12200, 0, 8600) gives node 9. For kind 5
// the answer can change during the battle, as the stage is asked anew at each call.
uint32_t GetAreaIdAtPosition(const S_AREA_CELL& cell, const float (&vPosition)[4]) {
  const uint8_t bySplit = cell.m_bySplit;
  if (bySplit >= 1 && bySplit <= 4) {
    if (IsInFirstCellPart(cell, AreaLocalCoordinate(vPosition[0]), AreaLocalCoordinate(vPosition[2]))) {
      return cell.m_byFirstNode;
    }
  } else if (bySplit == kSplitDynamic && IsAreaPositionBlocked(vPosition)) {
    return cell.m_byFirstNode;
  }
  return cell.m_byDefaultNode;
}

S_CELL_AREA_TEST TestCellArea(const S_AREA_CELL& cell, uint32_t dwNode, const float (&vPosition)[4]) {
  // Without this, 128 would match the cells whose node byte is 128 for "none".
  if (dwNode >= kAreaNodeCount) return {false, false};
  S_CELL_AREA_TEST result;
  result.m_bDefault = cell.m_byDefaultNode == dwNode;
  result.m_bFirstPart = cell.m_bySplit != 0 && cell.m_byFirstNode == dwNode &&
                        IsInFirstCellPart(cell, AreaLocalCoordinate(vPosition[0]), AreaLocalCoordinate(vPosition[2]));
  return result;
}

bool IsAreaPositionBlocked(const float (&vPosition)[4]) {
  const uint32_t dwFlags = GetGameModeState().GetFlags();
  // Until the stage is loaded, cells of kind 5 therefore belong to their default node.
  if ((dwFlags & kGameModeFlagStageLoaded) == 0) return false;
  if ((dwFlags & kGameModeFlagGimmickFloors) != 0) {
    float fHeight = 0.0f;
    uint32_t dwGimmick = 0;
    if (GetGimmickFloorHeight(vPosition, &fHeight, &dwGimmick)) return true;
  }
  // The cell flag is looked up first, so the collision search runs only where the maps mark stage
  // ground.
  if (TestCellFlag(kCellFlagStageGround, vPosition)) {
    AdvanceCollQueryStamp();
    float fHeight = 0.0f;
    float vNormal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return StageCollFindGround(vPosition, &fHeight, vNormal);
  }
  return false;
}

uint32_t FindAreaNodeLink(uint32_t dwNode, uint32_t dwNeighbour) {
  const S_AREA_NODE* pNode = FindNode(dwNode);
  if (pNode == nullptr) return kAreaLinkNone;
  for (uint32_t dwSlot = 0; dwSlot < S_AREA_NODE::kLinkCount; ++dwSlot) {
    if (pNode->m_Link[dwSlot].m_byNeighbour == dwNeighbour) return dwSlot;
  }
  return kAreaLinkNone;
}

uint32_t FindOpenAreaNodeLink(uint32_t dwNode, uint32_t dwNeighbour) {
  const uint32_t dwSlot = FindAreaNodeLink(dwNode, dwNeighbour);
  if (dwSlot == kAreaLinkNone) return kAreaLinkNone;
  // A slot other than kAreaLinkNone proves that the block exists and dwNode is in range, so
  // neither is tested again.
  const S_AREA_LINK& link = GetBattleState()->m_AreaNode[dwNode].m_Link[dwSlot];
  return link.m_byFlag == kAreaLinkOpenFlag && link.m_byKind == kAreaLinkOpenKind ? dwSlot : kAreaLinkNone;
}

uint16_t GetAreaRouteDistance(uint32_t dwNode, uint32_t dwTarget, bool bRefresh) {
  const S_AREA_NODE* pNode = FindNode(dwNode);
  if (pNode == nullptr || dwTarget >= kAreaNodeCount) return kAreaRouteUnreached;
  const S_ROUTE_SEARCH_STATE route = GetRouteSearchState();
  // Either blocked byte naming a node means the working rows leave something out, so they do not
  // count as all-links distances.
  const bool bComplete = route.m_abyBlockedNode[0] >= kRouteNodeNone && route.m_abyBlockedNode[1] >= kRouteNodeNone &&
                         route.m_byReady != 0;
  if (!bComplete) {
    if (!bRefresh) return pNode->m_wRoute[kRouteRowPublishedAllLinks][dwTarget];
    // Writes the search's working row, so a refresh is not a pure read. When the search is already
    // complete, bRefresh changes nothing.
    BuildAllLinksRow(dwTarget);
  }
  return pNode->m_wRoute[kRouteRowWorkingAllLinks][dwTarget];
}

bool HasAreaSideMark(uint32_t dwNode) {
  const S_AREA_NODE* pNode = FindNode(dwNode);
  if (pNode == nullptr) return false;
  for (const uint8_t bySide : pNode->m_bySideByte) {
    if (bySide < kSideCount) return true;
  }
  return false;
}

S_AREA_CELL_COORDS GetAreaNodeFirstCell(uint32_t dwNode) {
  const S_AREA_NODE* pNode = FindNode(dwNode);
  if (pNode == nullptr || pNode->m_Cells.m_dwCount == 0) return {0, 0};
  return AreaCellOfNumber(pNode->m_Cells.m_pElement[0]);
}

S_AREA_CELL_COORDS GetAreaNodeRandomCell(uint32_t dwNode) {
  const S_AREA_NODE* pNode = FindNode(dwNode);
  if (pNode == nullptr || pNode->m_Cells.m_dwCount == 0) return {0, 0};
  // The count was found non-zero above, as RandomInt needs a range to draw from. A draw moves the
  // shared game generator on, so adding or dropping calls shifts later results.
  return AreaCellOfNumber(pNode->m_Cells.m_pElement[RandomInt(pNode->m_Cells.m_dwCount)]);
}

// Counts 60 frames to the second and drops the rest: frame 119 is still second 1.
uint32_t GetBattleTimeSeconds() { return GetGameModeState().m_dwFrame / 60; }
