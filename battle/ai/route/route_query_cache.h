// The recent answers of the waypoint finders: six rings of 16 entries, emptied whenever
// the route tables change. Lists 0-3 hold exit cells toward the next node by quarter of
// the map (start x / 48 + 2 * (start z / 48)), keyed by 5 x 5-cell blocks so that movers
// close together share one answer; list 4 exit cells for a mover with a heading, keyed
// by the exact cells; list 5 the best cell of one node, exact. A miss runs the finder
// into the ring's oldest entry.
#pragma once

#include <cstdint>

#include "battle/state/core/area_grid.h"

class CNavigationMap;

// One remembered route answer; from or to node 128: no answer held.
struct S_ROUTE_QUERY {
  uint32_t m_dwResultX = 0;
  uint32_t m_dwResultZ = 0;
  uint8_t m_byResultNode = 128;
  int32_t m_nStartKey[2] = {0, 0};
  int32_t m_nTargetKey[2] = {0, 0};
  uint8_t m_byFromNode = 128;
  uint8_t m_byToNode = 128;
  uint8_t m_byAllLinks = 0;
  uint8_t m_byStrict = 0;
  uint8_t m_byFinder = 0;
  S_ROUTE_QUERY* m_pNext = nullptr;  // next entry of the ring
};

// A question to the exit-cell lists: leave the from node toward the next node on the
// way to the to node, from the start cell with the target cell in view.
struct S_EXIT_QUERY {
  uint32_t m_dwFrom;
  uint32_t m_dwNext;
  uint32_t m_dwTo;
  S_AREA_CELL_COORDS m_Start;
  S_AREA_CELL_COORDS m_Target;
  bool m_bAllLinks;
  bool m_bStrict;
  bool m_bFinder;  // the exit finder that ignores the cells' way-out marks
};

// Six rings of 16 recent answers; each head is its ring's oldest entry. The rings link
// the object's own entries, so it is never copied.
class CRouteQueryCache {
 public:
  static constexpr uint32_t kListCount = 6;
  static constexpr uint32_t kListSize = 16;
  static constexpr uint32_t kHeadingList = 4;
  static constexpr uint32_t kNodeCellList = 5;

  CRouteQueryCache() { Clear(); }
  CRouteQueryCache(const CRouteQueryCache&) = delete;
  CRouteQueryCache& operator=(const CRouteQueryCache&) = delete;

  // Every entry emptied (no answer), each ring relinked in memory order and its head
  // at the ring's first entry.
  void Clear();

  // List 5: the best cell of the node from the start toward the target (the water
  // current heeded unless bFinder). False with the start when there is none.
  bool FindOrAdd(const CNavigationMap& map, uint32_t dwNode, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target,
                 bool bStrict, bool bFinder, S_AREA_CELL_COORDS* pOut);
  // Lists 0-3: the exit cell of the from node toward the next node. False with the
  // start when there is none.
  bool FindOrAddExitCell(const CNavigationMap& map, const S_EXIT_QUERY& query, S_AREA_CELL_COORDS* pOut);
  // List 4: the exit cell nearest the start within pi/2 of the heading; a remembered
  // cell behind the heading is no answer.
  bool FindOrAddExitCellInArc(const CNavigationMap& map, const S_EXIT_QUERY& query, float fHeading,
                              S_AREA_CELL_COORDS* pOut);

  S_ROUTE_QUERY m_Entry[kListCount][kListSize];
  S_ROUTE_QUERY* m_pHead[kListCount] = {};
};

// The battle's cache (the battle world's), registered while the world lives; null
// otherwise.
CRouteQueryCache* GetBattleRouteQueryCache();
void SetBattleRouteQueryCache(CRouteQueryCache* pCache);
// Empties the battle's cache; nothing without one. The route search calls it whenever
// its tables change.
void ClearBattleRouteQueryCache();
