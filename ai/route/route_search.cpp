/*
 * Finds the cheapest ways between area nodes by a Dijkstra search grown outward from each target
 * node, and picks the next node to walk to. The costs live in the battle state's nodes: a node's
 * entry at index t is its cost to reach t, with separate rows for open links and all links, each
 * in a working and a published copy. Step advances the search a little per call and publishes at
 * the end; BuildAll does it at once. Visited marks, last settled node and step counter are shared,
 * so one row at a time can be in progress.
 */
#include "ai/route/route_search.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "ai/route/area_node_lookup.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/debug_print.h"

CRouteSearch* g_pRouteSearch = nullptr;

namespace {

// What entering a node costs per 100 units of link length, by the node's status.
constexpr uint32_t kStatusCostFactor[S_AREA_NODE::kStatusUnused] = {10, 10, 15, 50, 40, 10};
// Statuses with a meaning of their own to the route step and the open-links table.
constexpr int32_t kRouteStatusWall = 3;
constexpr int32_t kRouteStatusGate = 4;
constexpr int32_t kRouteStatusShipGround = 5;
// Longer links cost more than the cap whatever the factor, so their length need not
// be exact (and a length that is not a number stays off the integer conversion).
constexpr float kRouteLengthLimit = 1.0e7f;

// Also guards the index into kStatusCostFactor. A node that fails this is neither entered nor
// settled by the search, so it gets no cost.
bool IsRouteUsableStatus(int32_t nStatus) { return nStatus >= 0 && nStatus < S_AREA_NODE::kStatusUnused; }

uint32_t WorkingRouteRow(bool bAllLinks) { return bAllLinks ? kRouteRowWorkingAll : kRouteRowWorkingOpen; }

// A cost in the order-keeping signed form the full row build selects over.
int16_t RouteSearchKey(uint16_t wCost) { return static_cast<int16_t>(static_cast<int32_t>(wCost) - 32768); }

// The x-z length of the link, truncated: differences and the sum of squares rounded
// to single precision, the root taken in single precision.
uint32_t RouteLinkLength(const S_AREA_NODE& from, const S_AREA_NODE& to) {
  const float fDx = static_cast<float>(static_cast<double>(from.m_vPos[0]) - static_cast<double>(to.m_vPos[0]));
  const float fDz = static_cast<float>(static_cast<double>(from.m_vPos[2]) - static_cast<double>(to.m_vPos[2]));
  const float fSum = static_cast<float>(static_cast<double>(fDx) * fDx + static_cast<double>(fDz) * fDz);
  const float fLength = std::sqrt(fSum);
  return fLength < kRouteLengthLimit ? static_cast<uint32_t>(fLength) : static_cast<uint32_t>(kRouteLengthLimit);
}

}  // namespace

bool CRouteSearch::Create() {
  if (g_pRouteSearch != nullptr) return true;
  void* pMemory = GameHeapAlloc(16, sizeof(CRouteSearch));
  if (pMemory == nullptr) {
    zeb2::DebugPrintf("CRouteSearch::Create: the game heap has no block of %zu bytes; the battle has no routes\n",
                      sizeof(CRouteSearch));
    return false;
  }
  g_pRouteSearch = new (pMemory) CRouteSearch();
  return true;
}

void CRouteSearch::Destroy() {
  CRouteSearch* pSearch = g_pRouteSearch;
  if (pSearch == nullptr) return;
  g_pRouteSearch = nullptr;
  // Placement new built the object in game heap memory, so the destructor is run by hand before
  // the block goes back to that heap.
  pSearch->~CRouteSearch();
  GetGameHeap().Free(pSearch);
}

bool CRouteSearch::IsRowDone(uint32_t dwTarget, bool bAllLinks) const {
  if (dwTarget >= kAreaNodeCount) return false;
  return (bAllLinks ? m_byAllDone : m_byOpenDone)[dwTarget] != 0;
}

// Needs a battle state and a valid target, which the callers check. As m_byLastSettled names no
// node yet, the first Relax does nothing and the first Select settles the target, the one entry
// that is 0.
void CRouteSearch::StartRow(uint32_t dwTarget, bool bAllLinks) {
  S_AREA_NODE* pNodes = GetBattleState()->m_AreaNode;
  const uint32_t dwRow = WorkingRouteRow(bAllLinks);
  std::memset(m_byVisited, 0, sizeof(m_byVisited));
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) pNodes[n].m_wRoute[dwRow][dwTarget] = kRouteUnreached;
  pNodes[dwTarget].m_wRoute[dwRow][dwTarget] = 0;
  m_byLastSettled = kAreaNodeCount;
}

// Offers the node settled last as a way to its neighbours: each unvisited one keeps the lower of
// its present cost and the cost through that node. Links are followed outward from the target,
// against the direction of travel, and the factor is that of the node farther from the target.
void CRouteSearch::Relax(uint32_t dwTarget, bool bAllLinks) {
  const uint32_t dwFrom = m_byLastSettled;
  if (dwFrom >= kAreaNodeCount) return;
  S_AREA_NODE* pNodes = GetBattleState()->m_AreaNode;
  const S_AREA_NODE& from = pNodes[dwFrom];
  if (!IsRouteUsableStatus(from.m_nStatus)) return;
  const uint32_t dwRow = WorkingRouteRow(bAllLinks);
  const uint32_t dwBase = from.m_wRoute[dwRow][dwTarget];
  for (const S_AREA_LINK& link : from.m_Link) {
    const uint32_t v = link.m_byNeighbour;
    if (v >= kAreaNodeCount || m_byVisited[v] != 0 || link.m_byKind == 0) continue;
    S_AREA_NODE& to = pNodes[v];
    if (!IsRouteUsableStatus(to.m_nStatus)) continue;
    // On the open row a link with flag 0 still counts when its kind is 1 or it leads into a wall
    // node; the all-links row ignores the flag. Kind 0 was refused above for both.
    if (!bAllLinks && link.m_byFlag == 0 && link.m_byKind != 1 && to.m_nStatus != kRouteStatusWall) continue;
    // Formed in 32 bits: a 16-bit sum would wrap past the cap.
    uint32_t dwCost = RouteLinkLength(from, to) / 100 * kStatusCostFactor[to.m_nStatus] + dwBase;
    if (dwCost > kRouteCostCap) dwCost = kRouteCostCap;
    uint16_t& wEntry = to.m_wRoute[dwRow][dwTarget];
    if (dwCost < wEntry) wEntry = static_cast<uint16_t>(dwCost);
  }
}

// Settles the unvisited usable node of lowest cost; the lowest id wins a tie because the
// comparison is strict. True means no reachable node is left and the row is final.
bool CRouteSearch::Select(uint32_t dwTarget, bool bAllLinks) {
  const S_AREA_NODE* pNodes = GetBattleState()->m_AreaNode;
  const uint32_t dwRow = WorkingRouteRow(bAllLinks);
  uint32_t dwBest = kRouteUnreached;
  uint32_t dwBestNode = kAreaNodeCount;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    if (m_byVisited[n] != 0 || !IsRouteUsableStatus(pNodes[n].m_nStatus)) continue;
    const uint32_t dwEntry = pNodes[n].m_wRoute[dwRow][dwTarget];
    if (dwEntry < dwBest) {
      dwBest = dwEntry;
      dwBestNode = n;
    }
  }
  if (dwBestNode >= kAreaNodeCount) return true;
  m_byVisited[dwBestNode] = 1;
  m_byLastSettled = static_cast<uint8_t>(dwBestNode);
  return false;
}

// A row already done, or whose target has an unusable status, is left as it is; in the second case
// it also stays unmarked in pDone.
void CRouteSearch::BuildRow(uint32_t dwTarget, bool bAllLinks) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTarget >= kAreaNodeCount) return;
  uint8_t* pDone = bAllLinks ? m_byAllDone : m_byOpenDone;
  if (pDone[dwTarget] != 0 || !IsRouteUsableStatus(pState->m_AreaNode[dwTarget].m_nStatus)) return;
  // StartRow is about to clear the shared visited marks, which ruins a row StepRow has half built;
  // setting the counter to done makes StepRow begin that row again instead of continuing it.
  m_byStepCounter = kRouteSearchDone;
  StartRow(dwTarget, bAllLinks);
  // The same relax and select as the stepped search, over a dense copy of the row's
  // costs: the nodes' rows lie a whole node record apart, and a full build reads every
  // entry once per settled node.
  S_AREA_NODE* pNodes = GetBattleState()->m_AreaNode;
  const uint32_t dwRow = WorkingRouteRow(bAllLinks);
  // anKey is a node's cost while it may still be settled, else "unreached", so the
  // select is a plain minimum over one short array; the costs are biased into signed
  // 16 bits (cost - 32768), whose minimum the vector unit takes in one step.
  uint16_t awCost[kAreaNodeCount];
  int16_t anKey[kAreaNodeCount];
  uint8_t abyOpen[kAreaNodeCount];
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    awCost[n] = pNodes[n].m_wRoute[dwRow][dwTarget];
    abyOpen[n] = IsRouteUsableStatus(pNodes[n].m_nStatus) && m_byVisited[n] == 0 ? 1 : 0;
    anKey[n] = RouteSearchKey(abyOpen[n] != 0 ? awCost[n] : kRouteUnreached);
  }
  for (uint32_t i = 0; i < kAreaNodeCount; ++i) {
    const uint32_t dwFrom = m_byLastSettled;
    if (dwFrom < kAreaNodeCount) {
      const S_AREA_NODE& from = pNodes[dwFrom];
      const uint32_t dwBase = awCost[dwFrom];
      for (const S_AREA_LINK& link : from.m_Link) {
        const uint32_t v = link.m_byNeighbour;
        if (v >= kAreaNodeCount || abyOpen[v] == 0 || link.m_byKind == 0) continue;
        const S_AREA_NODE& to = pNodes[v];
        if (!bAllLinks && link.m_byFlag == 0 && link.m_byKind != 1 && to.m_nStatus != kRouteStatusWall) continue;
        // A link of 1,234 units into a node of status 2 adds 1234 / 100 = 12, times 15, so 180.
        // The division comes first and truncates: a link shorter than 100 adds nothing.
        uint32_t dwCost = RouteLinkLength(from, to) / 100 * kStatusCostFactor[to.m_nStatus] + dwBase;
        if (dwCost > kRouteCostCap) dwCost = kRouteCostCap;
        if (dwCost < awCost[v]) {
          awCost[v] = static_cast<uint16_t>(dwCost);
          anKey[v] = RouteSearchKey(awCost[v]);
        }
      }
    }
    // The lowest cost below "unreached", the first node of it on a tie.
    int16_t nBest = RouteSearchKey(kRouteUnreached);
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) nBest = anKey[n] < nBest ? anKey[n] : nBest;
    if (nBest == RouteSearchKey(kRouteUnreached)) break;
    uint32_t dwBestNode = 0;
    while (anKey[dwBestNode] != nBest) ++dwBestNode;
    abyOpen[dwBestNode] = 0;
    // Just the key is closed; awCost keeps the settled cost for the write-back below.
    anKey[dwBestNode] = RouteSearchKey(kRouteUnreached);
    m_byVisited[dwBestNode] = 1;
    m_byLastSettled = static_cast<uint8_t>(dwBestNode);
  }
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) pNodes[n].m_wRoute[dwRow][dwTarget] = awCost[n];
  pDone[dwTarget] = 1;
}

// Advances one row by at most kRouteStepsPerCall passes; true once it is finished or cannot be
// built. Until then the calls must name the same target and link kind, since the counter and marks
// do not record which row they belong to.
bool CRouteSearch::StepRow(uint32_t dwTarget, bool bAllLinks) {
  const CBattleState* pState = GetBattleState();
  uint8_t* pDone = bAllLinks ? m_byAllDone : m_byOpenDone;
  if (pState == nullptr || dwTarget >= kAreaNodeCount || pDone[dwTarget] != 0 ||
      !IsRouteUsableStatus(pState->m_AreaNode[dwTarget].m_nStatus)) {
    m_byStepCounter = kRouteSearchDone;
    return true;
  }
  if (m_byStepCounter >= kRouteSearchDone) {
    m_byStepCounter = 0;
    StartRow(dwTarget, bAllLinks);
  }
  for (uint32_t dwTaken = 0; m_byStepCounter < kRouteSearchDone && dwTaken < kRouteStepsPerCall; ++dwTaken) {
    ++m_byStepCounter;
    Relax(dwTarget, bAllLinks);
    if (Select(dwTarget, bAllLinks)) {
      m_byStepCounter = kRouteSearchDone;
      break;
    }
  }
  if (m_byStepCounter < kRouteSearchDone) return false;
  pDone[dwTarget] = 1;
  return true;
}

void CRouteSearch::BuildOpenLinksRow(uint32_t dwTarget) { BuildRow(dwTarget, false); }
void CRouteSearch::BuildAllLinksRow(uint32_t dwTarget) { BuildRow(dwTarget, true); }
bool CRouteSearch::StepOpenLinksRow(uint32_t dwTarget) { return StepRow(dwTarget, false); }
bool CRouteSearch::StepAllLinksRow(uint32_t dwTarget) { return StepRow(dwTarget, true); }

void CRouteSearch::RelaxOpenLinks(uint32_t dwTarget) {
  if (GetBattleState() != nullptr && dwTarget < kAreaNodeCount) Relax(dwTarget, false);
}
void CRouteSearch::RelaxAllLinks(uint32_t dwTarget) {
  if (GetBattleState() != nullptr && dwTarget < kAreaNodeCount) Relax(dwTarget, true);
}
bool CRouteSearch::SelectNearestOpen(uint32_t dwTarget) {
  return GetBattleState() == nullptr || dwTarget >= kAreaNodeCount || Select(dwTarget, false);
}
bool CRouteSearch::SelectNearestAll(uint32_t dwTarget) {
  return GetBattleState() == nullptr || dwTarget >= kAreaNodeCount || Select(dwTarget, true);
}

void CRouteSearch::PublishTables() {
  if (CBattleState* pState = GetBattleState()) {
    for (S_AREA_NODE& node : pState->m_AreaNode) {
      std::memcpy(node.m_wRoute[kRouteRowPublishedOpen], node.m_wRoute[kRouteRowWorkingOpen],
                  sizeof(node.m_wRoute[0]));
      std::memcpy(node.m_wRoute[kRouteRowPublishedAll], node.m_wRoute[kRouteRowWorkingAll], sizeof(node.m_wRoute[0]));
    }
  }
  m_byPublished = 1;
}

// Rebuilds and publishes every usable row in one call. The source cursors stay at 0, so
// IsRouteSearchComplete is false until Step has walked them past the finished rows; meanwhile
// GetCurrentRouteRow reads the published copy, which holds the same costs.
void CRouteSearch::BuildAll() {
  m_byNextOpenSource = 0;
  m_byNextAllSource = 0;
  std::memset(m_byOpenDone, 0, sizeof(m_byOpenDone));
  std::memset(m_byAllDone, 0, sizeof(m_byAllDone));
  std::memset(m_byVisited, 0, sizeof(m_byVisited));
  m_byStepCounter = kRouteSearchDone;
  m_byPublished = 0;
  for (uint32_t s = 0; s < kAreaNodeCount; ++s) BuildOpenLinksRow(s);
  for (uint32_t s = 0; s < kAreaNodeCount; ++s) BuildAllLinksRow(s);
  PublishTables();
}

// Does one piece of work per call: part of an open row, else part of an all-links row, else the
// publishing. The loops skip rows that BuildRow has already finished on demand.
void CRouteSearch::Step(CRouteQueryCache* pCache) {
  while (m_byNextOpenSource < kRouteSearchDone && m_byOpenDone[m_byNextOpenSource] != 0) ++m_byNextOpenSource;
  if (m_byNextOpenSource < kRouteSearchDone) {
    if (StepOpenLinksRow(m_byNextOpenSource)) ++m_byNextOpenSource;
    return;
  }
  while (m_byNextAllSource < kRouteSearchDone && m_byAllDone[m_byNextAllSource] != 0) ++m_byNextAllSource;
  if (m_byNextAllSource < kRouteSearchDone) {
    if (StepAllLinksRow(m_byNextAllSource)) ++m_byNextAllSource;
    return;
  }
  // Reached once both cursors have run out. Clearing the cache drops answers kept from the tables
  // just replaced.
  if (m_byPublished == 0) {
    PublishTables();
    if (pCache != nullptr) pCache->Clear();
  }
}

// Starts the search over without touching the costs: the published rows go on serving readers with
// the old costs until new ones are published. Resetting the counter keeps a half-built row from
// being continued.
void CRouteSearch::Invalidate(CRouteQueryCache* pCache) {
  std::memset(m_byOpenDone, 0, sizeof(m_byOpenDone));
  std::memset(m_byAllDone, 0, sizeof(m_byAllDone));
  m_byNextOpenSource = 0;
  m_byNextAllSource = 0;
  m_byStepCounter = kRouteSearchDone;
  m_byPublished = 0;
  if (pCache != nullptr) pCache->Clear();
}

bool IsRouteSearchComplete(const CRouteSearch* pSearch) {
  return pSearch != nullptr && pSearch->m_byNextOpenSource >= kRouteSearchDone &&
         pSearch->m_byNextAllSource >= kRouteSearchDone && pSearch->m_byPublished != 0;
}

const uint16_t* GetCurrentRouteRow(const S_AREA_NODE& node, bool bAllLinks) {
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

// A usable direct link settles the answer; otherwise the neighbour with the lowest cost to dwTo is
// taken, if that is below dwFrom's own. Gives kRouteNoNode for a bad id, no battle state, a row
// not done when bBuildNow is false, or no such neighbour.
uint32_t GetNextAreaNodeOnRoute(uint32_t dwFrom, uint32_t dwTo, bool bAllLinks, bool bBuildNow) {
  if (dwFrom >= kAreaNodeCount || dwTo >= kAreaNodeCount) return kRouteNoNode;
  if (dwFrom == dwTo) return dwFrom;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return kRouteNoNode;
  const S_AREA_NODE* pNodes = pState->m_AreaNode;
  const S_AREA_NODE& from = pNodes[dwFrom];

  for (const S_AREA_LINK& link : from.m_Link) {
    if (link.m_byNeighbour != dwTo) continue;
    if (link.m_byFlag != 0 && (bAllLinks || link.m_byKind != 0)) return dwTo;
    break;
  }

  uint32_t dwRow = bAllLinks ? kRouteRowPublishedAll : kRouteRowPublishedOpen;
  if (CRouteSearch* pSearch = g_pRouteSearch) {
    if (!bBuildNow && !pSearch->IsRowDone(dwTo, bAllLinks)) return kRouteNoNode;
    // Just the row toward dwTo has to be ready, so it is built here and its working copy read even
    // while other rows are pending.
    if (!IsRouteSearchComplete(pSearch)) {
      if (bAllLinks) {
        pSearch->BuildAllLinksRow(dwTo);
      } else {
        pSearch->BuildOpenLinksRow(dwTo);
      }
    }
    dwRow = WorkingRouteRow(bAllLinks);
  }

  // Unreached when dwFrom itself has an unusable status; a neighbour with any lower cost then
  // qualifies, so a way off the node can still be found.
  const uint32_t dwOwn = from.m_wRoute[dwRow][dwTo];
  const bool bFloors = (GetGameModeState().GetFlags() & kGameModeFlagGimmickFloors) != 0;
  uint32_t dwPlain = kRouteNoNode;
  uint32_t dwPlainCost = dwOwn;
  uint32_t dwAvoided = kRouteNoNode;
  uint32_t dwAvoidedCost = dwOwn;
  for (const S_AREA_LINK& link : from.m_Link) {
    const uint32_t n = link.m_byNeighbour;
    // Unlike in the search, flag 0 closes the link for both kinds of row and kind 0 just for open
    // links, so a cost may rest on a first link that is not taken here.
    if (n >= kAreaNodeCount || link.m_byFlag == 0 || (!bAllLinks && link.m_byKind == 0)) continue;
    const uint32_t dwCost = pNodes[n].m_wRoute[dwRow][dwTo];
    // Strictly lower, so following the answers over an unchanged row brings the cost down at each
    // step and cannot circle.
    if (dwCost >= dwOwn) continue;
    bool bAvoided = false;
    if (bFloors && (pNodes[n].m_nStatus == kRouteStatusWall || pNodes[n].m_nStatus == kRouteStatusGate)) {
      uint32_t dwMain = kAreaNodeCount;
      uint32_t dwPart = kAreaNodeCount;
      GetAreaNodeAt(pNodes[n].m_vPos, &dwMain, &dwPart);
      bAvoided = dwPart < kAreaNodeCount && pNodes[dwPart].m_nStatus == kRouteStatusShipGround;
    }
    if (bAvoided) {
      if (dwCost < dwAvoidedCost) {
        dwAvoidedCost = dwCost;
        dwAvoided = n;
      }
    } else if (dwCost < dwPlainCost) {
      dwPlainCost = dwCost;
      dwPlain = n;
    }
  }
  // A held-back neighbour is used just when no plain one qualifies: with an own cost of 300, a
  // plain neighbour at 200 wins over a held-back one at 100.
  return dwPlain < kAreaNodeCount ? dwPlain : dwAvoided;
}

// The first link of dwFrom that names dwTo decides; the link stored the other way is not read and
// may differ.
bool IsLinkFlag2(uint32_t dwFrom, uint32_t dwTo) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwFrom >= kAreaNodeCount || dwTo >= kAreaNodeCount) return false;
  for (const S_AREA_LINK& link : pState->m_AreaNode[dwFrom].m_Link) {
    if (link.m_byNeighbour == dwTo) return link.m_byFlag == 2;
  }
  return false;
}
