/*
 * Answers which area cell a mover should head for, keeping found answers in rings of entries so
 * that a repeated question skips the grid search. Each public method clamps its cells, writes the
 * start as the fallback output, describes the question in an S_LOOKUP and scans one ring with
 * FindEntry. On a miss it runs the matching search, then either stores the answer in the head
 * entry and moves the head on, or empties the head entry. The rings must be linked before the
 * first query, because a miss writes through the head without a null test.
 */
#include "ai/world/world_tables.h"

#include "ai/route/ai_geometry.h"
#include "ai/navigation/navigation_map.h"
#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"

namespace {

// Half of the 96-cell side; it cuts the map into four quarters for the exit cell lists.
constexpr uint32_t kQuarterCells = 48;
constexpr uint32_t kCoarseCells = 5;

// Pulls a cell off the grid onto the last column or row, so {200, 10} becomes {95, 10}. The
// coordinates are unsigned, so a negative value cast into one also lands on 95, not on 0.
S_AREA_CELL_COORDS ClampCell(S_AREA_CELL_COORDS cell) {
  return {cell.m_dwX < kAreaGridSize ? cell.m_dwX : kAreaGridSize - 1,
          cell.m_dwZ < kAreaGridSize ? cell.m_dwZ : kAreaGridSize - 1};
}

// 5 x 5-cell blocks, so that movers close together share one answer.
void CoarseKey(S_AREA_CELL_COORDS cell, int32_t (&nKey)[2]) {
  // Integer division puts cells 10 to 14 into block 2. As 96 is no multiple of 5, the last block,
  // 19, holds only cell 95 of its axis.
  nKey[0] = static_cast<int32_t>(cell.m_dwX / kCoarseCells);
  nKey[1] = static_cast<int32_t>(cell.m_dwZ / kCoarseCells);
}

void ExactKey(S_AREA_CELL_COORDS cell, int32_t (&nKey)[2]) {
  nKey[0] = static_cast<int32_t>(cell.m_dwX);
  nKey[1] = static_cast<int32_t>(cell.m_dwZ);
}

bool SameFlag(uint8_t byStored, bool bQuery) { return (byStored != 0) == bQuery; }

// What one query asks of its list: its nodes, keys and options.
struct S_LOOKUP {
  uint8_t m_byFrom;
  uint8_t m_byTo;
  int32_t m_nStartKey[2];
  int32_t m_nTargetKey[2];
  bool m_bAllLinks;
  bool m_bStrict;
  bool m_bFinder;
  // The two compare switches say which options take part in Matches. An option whose switch is off
  // is still written to the entry by StoreAtHead.
  bool m_bCompareAllLinks;
  bool m_bCompareFinder;
};

bool Matches(const S_ROUTE_QUERY& entry, const S_LOOKUP& lookup) {
  // An entry that holds no answer matches nothing.
  if (entry.m_byFromNode >= kAreaNodeCount || entry.m_byToNode >= kAreaNodeCount) return false;
  if (entry.m_byFromNode != lookup.m_byFrom || entry.m_byToNode != lookup.m_byTo) return false;
  if (lookup.m_bCompareAllLinks && !SameFlag(entry.m_byAllLinks, lookup.m_bAllLinks)) return false;
  if (!SameFlag(entry.m_byStrict, lookup.m_bStrict)) return false;
  if (lookup.m_bCompareFinder && !SameFlag(entry.m_byFinder, lookup.m_bFinder)) return false;
  return entry.m_nStartKey[0] == lookup.m_nStartKey[0] && entry.m_nStartKey[1] == lookup.m_nStartKey[1] &&
         entry.m_nTargetKey[0] == lookup.m_nTargetKey[0] && entry.m_nTargetKey[1] == lookup.m_nTargetKey[1];
}

// The ring's entries from its head on; pfnAccept may refuse an entry that matched.
template <typename ACCEPT>
S_ROUTE_QUERY* FindEntry(S_ROUTE_QUERY* pHead, const S_LOOKUP& lookup, ACCEPT&& accept) {
  S_ROUTE_QUERY* pEntry = pHead;
  // In a closed ring m_pNext never becomes null, so the count is what ends a scan without a hit.
  for (uint32_t i = 0; i < CRouteQueryCache::kListSize && pEntry != nullptr; ++i, pEntry = pEntry->m_pNext) {
    // A refused entry does not end the scan: the heading list can hold several entries with equal
    // keys but different result cells, and a later one may be accepted.
    if (Matches(*pEntry, lookup) && accept(*pEntry)) return pEntry;
  }
  return nullptr;
}

// Stores a found answer in the head entry and makes it the newest.
void StoreAtHead(S_ROUTE_QUERY*& pHead, const S_LOOKUP& lookup, S_AREA_CELL_COORDS result, uint8_t byResultNode) {
  S_ROUTE_QUERY& entry = *pHead;
  entry.m_dwResultX = result.m_dwX;
  entry.m_dwResultZ = result.m_dwZ;
  entry.m_byResultNode = byResultNode;
  entry.m_nStartKey[0] = lookup.m_nStartKey[0];
  entry.m_nStartKey[1] = lookup.m_nStartKey[1];
  entry.m_nTargetKey[0] = lookup.m_nTargetKey[0];
  entry.m_nTargetKey[1] = lookup.m_nTargetKey[1];
  entry.m_byFromNode = lookup.m_byFrom;
  entry.m_byToNode = lookup.m_byTo;
  entry.m_byAllLinks = lookup.m_bAllLinks ? 1 : 0;
  entry.m_byStrict = lookup.m_bStrict ? 1 : 0;
  entry.m_byFinder = lookup.m_bFinder ? 1 : 0;
  // The head is a reference to the cache's own slot, so this moves the list on. The entry it now
  // names is overwritten next, while the one just written comes last in the following scan.
  pHead = entry.m_pNext;
}

// A failed search leaves the head entry holding no answer, and the head where it is.
void MarkHeadEmpty(S_ROUTE_QUERY* pHead) {
  // Matches refuses node numbers from kAreaNodeCount up, which makes this the empty mark; the
  // count must fit in a byte, or the cast would wrap to a valid node. The failure itself is not
  // remembered, so the same question searches again.
  pHead->m_byFromNode = static_cast<uint8_t>(kAreaNodeCount);
  pHead->m_byToNode = static_cast<uint8_t>(kAreaNodeCount);
}

S_AREA_CELL_COORDS ResultCell(const S_ROUTE_QUERY& entry) { return {entry.m_dwResultX, entry.m_dwResultZ}; }

// Must pass before MakeExitLookup, which narrows the from and to nodes to bytes; a larger number
// could otherwise wrap to another node's key.
bool IsExitQueryUsable(const S_EXIT_QUERY& query) {
  return query.m_dwFrom < kAreaNodeCount && query.m_dwNext < kAreaNodeCount && query.m_dwTo < kAreaNodeCount;
}

S_LOOKUP MakeExitLookup(const S_EXIT_QUERY& query, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, bool bCoarse) {
  S_LOOKUP lookup{};
  lookup.m_byFrom = static_cast<uint8_t>(query.m_dwFrom);
  lookup.m_byTo = static_cast<uint8_t>(query.m_dwTo);
  if (bCoarse) {
    // With coarse keys a hit may return an exit cell that was chosen for a different start or
    // target in the same blocks.
    CoarseKey(start, lookup.m_nStartKey);
    CoarseKey(target, lookup.m_nTargetKey);
  } else {
    ExactKey(start, lookup.m_nStartKey);
    ExactKey(target, lookup.m_nTargetKey);
  }
  lookup.m_bAllLinks = query.m_bAllLinks;
  lookup.m_bStrict = query.m_bStrict;
  lookup.m_bFinder = query.m_bFinder;
  // m_bCompareFinder stays false from the initialisation, so exit entries record the finder option
  // without comparing it.
  lookup.m_bCompareAllLinks = true;
  return lookup;
}

}  // namespace

bool CRouteQueryCache::FindOrAdd(const CNavigationMap& map, uint32_t dwNode, S_AREA_CELL_COORDS start,
                                 S_AREA_CELL_COORDS target, bool bStrict, bool bFinder, S_AREA_CELL_COORDS* pOut) {
  start = ClampCell(start);
  target = ClampCell(target);
  *pOut = start;
  if (dwNode >= kAreaNodeCount) return false;
  S_LOOKUP lookup{};
  // The search stays inside one node, so from and to are the same. The all-links option has no
  // part in it and is neither set nor compared.
  lookup.m_byFrom = lookup.m_byTo = static_cast<uint8_t>(dwNode);
  ExactKey(start, lookup.m_nStartKey);
  ExactKey(target, lookup.m_nTargetKey);
  lookup.m_bStrict = bStrict;
  lookup.m_bFinder = bFinder;
  lookup.m_bCompareFinder = true;
  // Has to be a reference: with a copy, StoreAtHead would move only the local pointer and each
  // store would overwrite the same entry.
  S_ROUTE_QUERY*& pHead = m_pHead[kNodeCellList];
  if (const S_ROUTE_QUERY* pHit = FindEntry(pHead, lookup, [](const S_ROUTE_QUERY&) { return true; })) {
    *pOut = ResultCell(*pHit);
    return true;
  }
  S_AREA_CELL_COORDS cell;
  // The finder option goes in inverted as the water option: with bFinder set, the current is
  // ignored. The two settings can give different cells, which is why this list compares the flag.
  if (!FindBestCellInNode(map, dwNode, start, target, bStrict, !bFinder, &cell)) {
    MarkHeadEmpty(pHead);
    return false;
  }
  StoreAtHead(pHead, lookup, cell, static_cast<uint8_t>(dwNode));
  *pOut = cell;
  return true;
}

bool CRouteQueryCache::FindOrAddExitCell(const CNavigationMap& map, const S_EXIT_QUERY& query,
                                         S_AREA_CELL_COORDS* pOut) {
  const S_AREA_CELL_COORDS start = ClampCell(query.m_Start);
  const S_AREA_CELL_COORDS target = ClampCell(query.m_Target);
  *pOut = start;
  if (!IsExitQueryUsable(query)) return false;
  const S_LOOKUP lookup = MakeExitLookup(query, start, target, true);
  // Clamped coordinates give quotients of 0 or 1, so the index stays within 0 to 3: start (50, 60)
  // gives 1 + 2 * 1 = 3. Block 9 covers cells 45 to 49 and so straddles the border at 48; starts
  // at x 47 and 48 have equal keys there but use different lists and share no answer.
  const uint32_t dwList = start.m_dwX / kQuarterCells + 2 * (start.m_dwZ / kQuarterCells);
  S_ROUTE_QUERY*& pHead = m_pHead[dwList];
  if (const S_ROUTE_QUERY* pHit = FindEntry(pHead, lookup, [](const S_ROUTE_QUERY&) { return true; })) {
    *pOut = ResultCell(*pHit);
    return true;
  }
  // The goal is the node after next when the route goes on past it, else the target.
  S_AREA_CELL_COORDS goal = target;
  const uint32_t dwAfter = GetNextAreaNodeOnRoute(query.m_dwNext, query.m_dwTo, query.m_bAllLinks, false);
  const CBattleState* pState = GetBattleState();
  // Without a battle state, or when the route does not go on past the next node, the goal stays
  // the target cell.
  if (pState != nullptr && dwAfter < kAreaNodeCount && dwAfter != query.m_dwNext)
    goal = GetAreaCellOfPosition(pState->m_AreaNode[dwAfter].m_vPos);
  S_AREA_CELL_COORDS cell;
  const bool bFound =
      query.m_bFinder ? FindExitCellToward(map, query.m_dwFrom, query.m_dwNext, start, goal, query.m_bStrict, &cell)
                      : FindExitCell(map, query.m_dwFrom, query.m_dwNext, start, goal, query.m_bStrict,
                                     query.m_bAllLinks, &cell);
  if (!bFound) {
    MarkHeadEmpty(pHead);
    return false;
  }
  StoreAtHead(pHead, lookup, cell, static_cast<uint8_t>(query.m_dwFrom));
  *pOut = cell;
  return true;
}

bool CRouteQueryCache::FindOrAddExitCellInArc(const CNavigationMap& map, const S_EXIT_QUERY& query, float fHeading,
                                              S_AREA_CELL_COORDS* pOut) {
  const S_AREA_CELL_COORDS start = ClampCell(query.m_Start);
  const S_AREA_CELL_COORDS target = ClampCell(query.m_Target);
  *pOut = start;
  if (!IsExitQueryUsable(query)) return false;
  // Exact keys here, because the arc is measured from the centre of the start cell; a neighbour's
  // answer could lie in front of that neighbour but behind this mover.
  S_LOOKUP lookup = MakeExitLookup(query, start, target, false);
  // FindExitCellInArc has no finder option, so its entries record it as off.
  lookup.m_bFinder = false;
  float vStart[4];
  AreaCellToPosition(start.m_dwX, start.m_dwZ, vStart);
  S_ROUTE_QUERY*& pHead = m_pHead[kHeadingList];
  // A remembered cell behind the mover's heading is no answer.
  const auto inFront = [&](const S_ROUTE_QUERY& entry) {
    float vCell[4];
    AreaCellToPosition(entry.m_dwResultX, entry.m_dwResultZ, vCell);
    // The heading is not part of the key, so it is tested against each entry that matched. When
    // the search had to fall back to an exit cell outside the arc, that stored cell is refused
    // here and the same question searches again.
    return !IsOutsideFrontArc(fHeading, vCell, vStart);
  };
  if (const S_ROUTE_QUERY* pHit = FindEntry(pHead, lookup, inFront)) {
    *pOut = ResultCell(*pHit);
    return true;
  }
  S_AREA_CELL_COORDS cell;
  if (!FindExitCellInArc(map, query.m_dwFrom, query.m_dwNext, start, fHeading, query.m_bStrict, query.m_bAllLinks,
                         &cell)) {
    MarkHeadEmpty(pHead);
    return false;
  }
  StoreAtHead(pHead, lookup, cell, static_cast<uint8_t>(query.m_dwFrom));
  *pOut = cell;
  return true;
}
