/*
 * Answers route costs from the rows stored in the area nodes, testing at each read whether the
 * search is complete. Two reads can therefore come from different tables, and a row pointer should
 * not be kept while the search moves on.
 */
#include "battle/ai/route/route_search.h"

#include "battle/state/core/battle_state.h"

CRouteSearch* g_pRouteSearch = nullptr;

bool IsRouteSearchComplete(const CRouteSearch* pSearch) {
  return pSearch != nullptr && pSearch->m_byNextOpenSource >= kRouteSearchDone &&
         pSearch->m_byNextAllSource >= kRouteSearchDone && pSearch->m_byPublished != 0;
}

const uint16_t* GetCurrentRouteRow(const S_AREA_NODE& node, bool bAllLinks) {
  // Without a search this is false, so the published rows answer.
  const bool bWorking = IsRouteSearchComplete(g_pRouteSearch);
  const uint32_t dwRow = bWorking ? (bAllLinks ? kRouteRowWorkingAll : kRouteRowWorkingOpen)
                                  : (bAllLinks ? kRouteRowPublishedAll : kRouteRowPublishedOpen);
  return node.m_wRoute[dwRow];
}

uint16_t GetCurrentRouteCost(uint32_t dwFrom, uint32_t dwTo, bool bAllLinks) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwFrom >= kAreaNodeCount || dwTo >= kAreaNodeCount) return kRouteUnreached;
  return GetCurrentRouteRow(pState->m_AreaNode[dwFrom], bAllLinks)[dwTo];
}
