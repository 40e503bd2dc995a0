// The route search's state over the area nodes' four route rows (working open-links,
// working all-links, published open-links, published all-links), and the one reader
// that every route cost goes through: the working rows while the search is complete,
// the published rows (the last complete tables) while a rebuild runs.
#pragma once

#include <cstdint>

#include "battle/state/records/area_records.h"
#include "battle/state/records/battle_limits.h"

// Rows of S_AREA_NODE::m_wRoute.
inline constexpr uint32_t kRouteRowWorkingOpen = 0;
inline constexpr uint32_t kRouteRowWorkingAll = 1;
inline constexpr uint32_t kRouteRowPublishedOpen = 2;
inline constexpr uint32_t kRouteRowPublishedAll = 3;
// A node no route reaches, and the answer for an id that names no node.
inline constexpr uint16_t kRouteUnreached = 0xffff;
// Next source or step counter past the last node: that table or row is finished.
inline constexpr uint8_t kRouteSearchDone = 128;

// The incremental search's bookkeeping. Start state: no row done, both tables from
// node 0, no row in progress, nothing published.
class CRouteSearch {
 public:
  uint8_t m_byOpenDone[kAreaNodeCount] = {};  // row of target s complete, open-links table
  uint8_t m_byAllDone[kAreaNodeCount] = {};   // the same, all-links table
  uint8_t m_byNextOpenSource = 0;             // 128: table finished
  uint8_t m_byNextAllSource = 0;
  uint8_t m_byStepCounter = kRouteSearchDone;  // steps in the row being built; 128: none
  uint8_t m_byPublished = 0;  // working rows copied to the published rows since the last invalidation
  uint8_t m_byVisited[kAreaNodeCount] = {};   // settled in the row being built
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
