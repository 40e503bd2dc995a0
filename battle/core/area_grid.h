// The battlefield's division into areas: which cell of the 96 x 96 area grid a
// position lies in, which area node owns the position (a cell may be split between
// two nodes along a diagonal, or along a boundary that the stage decides at run time),
// and the small queries on a node's links, cells and route rows that the AI, the event
// script and the HUD use.
//
// The area of a position takes two steps, cell then part: GetAreaCellOfPosition and
// GetAreaCell give the cell record, GetAreaIdAtPosition decides the part.
//
// The queries read the battle's block (GetBattleState()). Without a block, and for a
// node of 128 or more, each answers none: link slot 8, route distance 0xffff, false,
// cell (0, 0).
#pragma once

#include <cstdint>

#include "battle/records/area_records.h"
#include "battle/records/battle_limits.h"

// A cell of the area grid by its coordinates, each 0 to 95.
struct S_AREA_CELL_COORDS {
  uint32_t m_dwX;
  uint32_t m_dwZ;
};

// The link slot that answers "no such link".
constexpr uint32_t kAreaLinkNone = S_AREA_NODE::kLinkCount;
// The route distance of a node that cannot be reached.
constexpr uint16_t kAreaRouteUnreached = 0xffff;
// The link that lets every troop through.
constexpr uint8_t kAreaLinkOpenFlag = 2;
constexpr uint8_t kAreaLinkOpenKind = 2;

// The finer navigation grid over the same ground: 384 x 384 cells of 250 units.
inline constexpr uint32_t kNavGridSize = 384;
inline constexpr uint32_t kNavCellUnits = 250;

// A cell of the navigation grid by its coordinates, each 0 to 383.
struct S_NAV_CELL_COORDS {
  uint32_t m_dwX;
  uint32_t m_dwZ;
};

// A cell's place in the grid's record array (x * 96 + z) and its number in the
// nodes' cell lists (z * 96 + x).
inline uint32_t AreaCellIndex(S_AREA_CELL_COORDS cell) { return cell.m_dwX * kAreaGridSize + cell.m_dwZ; }
inline uint32_t AreaCellNumber(S_AREA_CELL_COORDS cell) { return cell.m_dwZ * kAreaGridSize + cell.m_dwX; }
// The cell of a node's cell-list entry; an entry beyond the grid gives cell (0, 0).
S_AREA_CELL_COORDS AreaCellOfNumber(uint32_t dwNumber);

// The cell holding the position: each coordinate truncated and divided by 1,000,
// coordinates outside 0 to 95,999 (and NaN) clamped to the grid's edge.
S_AREA_CELL_COORDS GetAreaCellOfPosition(const float (&vPosition)[4]);
// The battle's record of a cell; a cell that lies off the battlefield (split kind 6,
// no nodes) without a block or for coordinates beyond 95.
const S_AREA_CELL& GetAreaCell(S_AREA_CELL_COORDS cell);
// The centre of a cell: (x * 1000 + 500, 0, z * 1000 + 500, 1).
void AreaCellToPosition(uint32_t dwX, uint32_t dwZ, float (&vPosition)[4]);

// The navigation cell holding the position: each coordinate clamped to 0 to 95,999
// (NaN to 0), truncated and divided by 250.
S_NAV_CELL_COORDS GetNavCellCoords(const float (&vPosition)[4]);
// The centre of a navigation cell: (x * 250 + 125, 0, z * 250 + 125, 1).
void GetNavCellCenter(uint32_t dwX, uint32_t dwZ, float (&vPosition)[4]);

// A coordinate's place inside its cell: the truncated coordinate's remainder of 1,000,
// which keeps the coordinate's sign (NaN gives 0).
int32_t AreaLocalCoordinate(float fCoordinate);
// Whether local coordinates (lx, lz) lie in the cell's first part by its split kind:
// 0 never, 1 lx + lz >= 1000, 2 lx >= lz, 3 lx + lz < 1000, 4 lx < lz, 5 always (the
// caller makes the stage's test), 6 and above never.
bool IsInFirstCellPart(const S_AREA_CELL& cell, int32_t nLx, int32_t nLz);
// The node owning the position inside the cell: the first part's node when the split
// kind is 1 to 4 and the position lies in the first part, or when the kind is 5 and
// the stage blocks the position; the default node otherwise.
uint32_t GetAreaIdAtPosition(const S_AREA_CELL& cell, const float (&vPosition)[4]);

// The two ways a cell may belong to a node.
struct S_CELL_AREA_TEST {
  bool m_bDefault;    // the cell's default node is the node
  bool m_bFirstPart;  // the cell is split, its first part is the node's and holds the position
};
// Both tests for one node; a split kind of 5 counts as holding the position.
S_CELL_AREA_TEST TestCellArea(const S_AREA_CELL& cell, uint32_t dwNode, const float (&vPosition)[4]);

// The stage's boundary of split kind 5: true once the stage is loaded when a gimmick
// floor lies under the position (on stages with gimmick floors), or when the cell maps
// mark stage ground there and the stage collision finds ground under the position.
bool IsAreaPositionBlocked(const float (&vPosition)[4]);

// The slot (0 to 7) of the node's first link to the neighbour; 8 when none. A
// neighbour of 128 finds the first empty slot.
uint32_t FindAreaNodeLink(uint32_t dwNode, uint32_t dwNeighbour);
// The slot of the node's first link to the neighbour when that link is open (flag 2,
// kind 2); 8 when there is no link or the first one is not open.
uint32_t FindOpenAreaNodeLink(uint32_t dwNode, uint32_t dwNeighbour);
// The all-links route distance from the node to the target: the working row while
// the route search is complete (no blocked pair, ready), otherwise the published row;
// with bRefresh the target's row is first rebuilt and the working row read.
uint16_t GetAreaRouteDistance(uint32_t dwNode, uint32_t dwTarget, bool bRefresh);
// True when any of the node's three side bytes names a side.
bool HasAreaSideMark(uint32_t dwNode);
// The cell of the node's first cell-list entry; (0, 0) when the list is empty.
S_AREA_CELL_COORDS GetAreaNodeFirstCell(uint32_t dwNode);
// A cell of the node's list drawn with the game random generator (no draw for a list
// of one); (0, 0) when the list is empty.
S_AREA_CELL_COORDS GetAreaNodeRandomCell(uint32_t dwNode);

// Whole seconds of battle time.
uint32_t GetBattleTimeSeconds();
