// The route search over the area nodes and the route step built on it.
//
// For every target node s the search keeps the route cost from every node to s in
// two tables, one over open links and one over all links, stored in the area nodes'
// four route rows (working open-links, working all-links, published open-links,
// published all-links). A battle load builds both tables in full; after a passage
// change they are rebuilt a few search steps per frame while the published rows (the
// last complete tables) keep answering. Every route cost goes through one reader: the
// working rows while the search is complete, the published rows otherwise.
//
// A row is a backwards search from s: it settles the unvisited node with the least
// entry (lowest id on ties) and relaxes the links out of the settled nodes, no heap.
#pragma once

#include <cstdint>

#include "battle/records/area_records.h"
#include "battle/records/battle_limits.h"

class CRouteQueryCache;

// Rows of S_AREA_NODE::m_wRoute.
inline constexpr uint32_t kRouteRowWorkingOpen = 0;
inline constexpr uint32_t kRouteRowWorkingAll = 1;
inline constexpr uint32_t kRouteRowPublishedOpen = 2;
inline constexpr uint32_t kRouteRowPublishedAll = 3;
// A node no route reaches, and the answer for an id that names no node.
inline constexpr uint16_t kRouteUnreached = 0xffff;
// The largest cost a row stores: a longer route is still reachable.
inline constexpr uint16_t kRouteCostCap = 0xfffe;
// Next source or step counter past the last node: that table or row is finished.
inline constexpr uint8_t kRouteSearchDone = 128;
// Search steps one incremental call may take.
inline constexpr uint32_t kRouteStepsPerCall = 16;
// No node: the route step's answer for "no route" and "not ready".
inline constexpr uint32_t kRouteNoNode = kAreaNodeCount;

// The incremental search's bookkeeping. Start state: no row done, both tables from
// node 0, no row in progress, nothing published.
class CRouteSearch {
 public:
  // Once per battle load: the search in a 16-byte block of the game heap, made the
  // battle's search. True when a search exists afterwards (also when one existed
  // already); false, with a diagnostic, when the heap has no block for it.
  static bool Create();
  // Battle leave: the block returned and the pointer cleared.
  static void Destroy();

  // Both tables in full over the battle's area nodes, then published.
  void BuildAll();
  // One frame of the incremental rebuild: one row, at most 16 search steps. After the
  // last all-links row the tables are published and the query cache (when given)
  // cleared once.
  void Step(CRouteQueryCache* pCache);
  // A passage opened or closed: every row to be rebuilt, the rows keep their values
  // meanwhile; the query cache (when given) is cleared.
  void Invalidate(CRouteQueryCache* pCache);
  // Every node's working rows copied to its published rows.
  void PublishTables();

  // The complete search of one row (target s); nothing when the row is done or s is
  // unusable (status 6 or more). Any row half built by Step starts again.
  void BuildOpenLinksRow(uint32_t dwTarget);
  void BuildAllLinksRow(uint32_t dwTarget);
  // At most 16 search steps of one row; true when the row is finished (or s unusable).
  bool StepOpenLinksRow(uint32_t dwTarget);
  bool StepAllLinksRow(uint32_t dwTarget);
  // One relaxation: the links out of the node settled last lower the entries of the
  // unvisited nodes they reach. A settled node's own entry never changes again, so
  // relaxing it once gives the rows that relaxing every settled node at every step
  // gives.
  void RelaxOpenLinks(uint32_t dwTarget);
  void RelaxAllLinks(uint32_t dwTarget);
  // Settles the unvisited usable node with the least entry below 65535, lowest id on
  // ties; true when there is none (the row is finished).
  bool SelectNearestOpen(uint32_t dwTarget);
  bool SelectNearestAll(uint32_t dwTarget);

  // Whether the row of the target is complete in one table; false for an id of 128
  // or more.
  bool IsRowDone(uint32_t dwTarget, bool bAllLinks) const;

  uint8_t m_byOpenDone[kAreaNodeCount] = {};  // row of target s complete, open-links table
  uint8_t m_byAllDone[kAreaNodeCount] = {};   // the same, all-links table
  uint8_t m_byNextOpenSource = 0;             // 128: table finished
  uint8_t m_byNextAllSource = 0;
  uint8_t m_byStepCounter = kRouteSearchDone;  // steps in the row being built; 128: none
  uint8_t m_byPublished = 0;  // working rows copied to the published rows since the last invalidation
  uint8_t m_byVisited[kAreaNodeCount] = {};   // settled in the row being built
  uint8_t m_byLastSettled = kAreaNodeCount;   // node the next relaxation starts from; 128: none

 private:
  void BuildRow(uint32_t dwTarget, bool bAllLinks);
  bool StepRow(uint32_t dwTarget, bool bAllLinks);
  void StartRow(uint32_t dwTarget, bool bAllLinks);
  void Relax(uint32_t dwTarget, bool bAllLinks);
  bool Select(uint32_t dwTarget, bool bAllLinks);
};

// The battle's route search; null outside a battle.
extern CRouteSearch* g_pRouteSearch;

// Both tables finished and published. Without a search nothing is complete.
bool IsRouteSearchComplete(const CRouteSearch* pSearch);
// The node's current open-links or all-links row: working while the search is
// complete, published otherwise.
const uint16_t* GetCurrentRouteRow(const S_AREA_NODE& node, bool bAllLinks);
// Entry b of node a's current row; 65535 when either id is 128 or more or no battle
// runs.
uint16_t GetCurrentRouteCost(uint32_t dwFrom, uint32_t dwTo, bool bAllLinks);

// The neighbour of a to walk to next on the cheapest route to b over the open-links
// (or all-links) table: a for a = b; b over a direct passable link; otherwise the
// neighbour with the least cost below a's own, the first slot on ties. 128 when there
// is no route, when either id names no node, and (without build-now) while b's row is
// not rebuilt yet; build-now builds it at once. Under game-mode flag bit 15 a wall or
// gate neighbour standing on a status-5 node's ground is taken only when no other
// neighbour leads closer. Without a route search the published rows answer.
uint32_t GetNextAreaNodeOnRoute(uint32_t dwFrom, uint32_t dwTo, bool bAllLinks, bool bBuildNow);
// Node a has a link to b whose flag is 2.
bool IsLinkFlag2(uint32_t dwFrom, uint32_t dwTo);
