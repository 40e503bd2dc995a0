/*
 * Picks targets by scanning the battle state's tables, the census or the troop AI records and
 * keeping the lowest score. The scoring searches drop unfit candidates, then offer a route cost or
 * an x-z distance with the candidate's index to S_BEST, or to one of two wrappers that rank a
 * preferred group ahead of the other whatever the cost. Searches that give a node's position end
 * in FinishNodeChoice. FindNearestClosedGate starts from the base that FindHostileBaseForGate
 * picks, and FindNearestGatewayNode filters through IsGateNodeOpenFor. Nothing is remembered
 * between calls.
 */
#include "ai/navigation/destination_choices.h"

#include <cstring>
#include <limits>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/route_walks.h"
#include "ai/route/stage_probes.h"
#include "ai/world/area_census.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"

namespace {

constexpr uint32_t kNoBase = kBaseCount;
constexpr uint32_t kNoNode = kAreaNodeCount;
constexpr uint32_t kNoSpot = kCensusCount;
constexpr uint32_t kGateClosed = 1;
constexpr int32_t kStatus1 = 1;
constexpr float kAssaultNear = 5000.0f;
constexpr float kAssaultFar = 10000.0f;

// The least value so far and who holds it; a newcomer wins only when strictly better.
template <typename T>
struct S_BEST {
  // Starting at the type's largest value lets an unreached route cost of 65535 still win in a
  // 32-bit search when nothing better turns up.
  T m_Value = std::numeric_limits<T>::max();
  uint32_t m_dwIndex;

  // The caller passes its own index for none, which is what the search returns if no offer is
  // taken.
  explicit S_BEST(uint32_t dwNone) : m_dwIndex(dwNone) {}
  void Offer(T value, uint32_t dwIndex) {
    if (value < m_Value) {
      m_Value = value;
      m_dwIndex = dwIndex;
    }
  }
};

void CopyChoicePoint(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

bool IsBaseInPlay(const S_BASE& base) { return base.m_dwKind < 2; }
bool IsBaseUsable(const S_BASE& base) { return base.m_byFlag != 0; }

bool IsNodeInUse(const S_AREA_NODE& node) { return node.m_nStatus < S_AREA_NODE::kStatusUnused; }

// Two groups by a route test: candidates whose route is clear compete first, the
// others only when no clear one exists.
struct S_GROUPED_BEST {
  S_BEST<uint32_t> m_Clear{kNoNode};
  S_BEST<uint32_t> m_Blocked{kNoNode};

  void Offer(bool bBlocked, uint32_t dwCost, uint32_t dwNode) { (bBlocked ? m_Blocked : m_Clear).Offer(dwCost, dwNode); }
  // A clear candidate at cost 900 beats a blocked one at 100. With both groups empty this yields
  // kNoNode, the start index of m_Blocked.
  uint32_t Choice() const { return m_Clear.m_dwIndex < kNoNode ? m_Clear.m_dwIndex : m_Blocked.m_dwIndex; }
};

// Leaves both outputs alone on failure. Callers that promise the starting node and position as a
// fallback therefore write them before they search.
bool FinishNodeChoice(const CBattleState& state, uint32_t dwChoice, float (&vOut)[4], uint32_t* pdwOutNode) {
  if (dwChoice >= kNoNode) return false;
  CopyChoicePoint(vOut, state.m_AreaNode[dwChoice].m_vPos);
  *pdwOutNode = dwChoice;
  return true;
}

bool IsTargetSpot(const S_AREA_PRESENCE& record, uint32_t dwSide) {
  // The no-side test comes first, so a spot whose base side is kAiNoSide is a target for any
  // asking side without a hostility lookup.
  return record.m_byNode < kAiNoNode && (record.m_byBaseSide == kAiNoSide || IsSideHostile(dwSide, record.m_byBaseSide));
}

bool IsMarkedFor(const S_AREA_PRESENCE& record, uint32_t dwSide) {
  // The range test guards the index into m_byHeading; for a side outside the range every spot
  // counts as unmarked.
  return dwSide < kSideCount && record.m_byHeading[dwSide] != 0;
}

// Unmarked spots first, marked ones only when there is no unmarked one.
struct S_MARKED_BEST {
  S_BEST<uint32_t> m_Unmarked{kNoSpot};
  S_BEST<uint32_t> m_Marked{kNoSpot};

  void Offer(bool bMarked, uint32_t dwCost, uint32_t dwSpot) { (bMarked ? m_Marked : m_Unmarked).Offer(dwCost, dwSpot); }
  // The mark outweighs the distance: an unmarked spot at cost 500 is preferred to a marked one at
  // 10.
  uint32_t Choice() const { return m_Unmarked.m_dwIndex < kNoSpot ? m_Unmarked.m_dwIndex : m_Marked.m_dwIndex; }
};

uint32_t RouteCost(uint32_t dwFrom, uint32_t dwTo, bool bAllLinks) {
  // One flag selects the table for every leg, so that costs that are added or compared come from
  // the same set of links.
  return bAllLinks ? GetAllLinksRouteDistance(dwFrom, dwTo) : GetOpenRouteDistance(dwFrom, dwTo);
}

}  // namespace

// ---- Bases and gates ---------------------------------------------------------------------

uint32_t FindNearestFriendlyBase(uint32_t dwNode, uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return kNoBase;
  S_BEST<uint32_t> best(kNoBase);
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    // Only bases of exactly this side qualify; a base of another side that is merely not hostile
    // is left out, unlike in FindFriendlyBaseNearNode. The usable flag is not looked at.
    if (!IsBaseInPlay(base) || base.m_dwPlaceSlot >= kNoGatewayEntry || base.m_dwSide != dwSide) continue;
    best.Offer(GetOpenRouteDistance(dwNode, base.m_dwPlaceNode), b);
  }
  return best.m_dwIndex;
}

uint32_t FindNearestBaseByRoute(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return kNoBase;
  S_BEST<uint32_t> best(kNoBase);
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    if (!IsBaseInPlay(base)) continue;
    if (base.m_dwPlaceNode == dwNode) return b;
    // The cost runs from the base to the node, the reverse of FindNearestFriendlyBase, and bases
    // of any side take part.
    best.Offer(GetOpenRouteDistance(base.m_dwPlaceNode, dwNode), b);
  }
  return best.m_dwIndex;
}

uint32_t FindHostileBaseForGate(uint32_t dwSide, const float (&vPosition)[4], uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return kNoBase;
  S_BEST<double> best(kNoBase);
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    if (!IsBaseInPlay(base)) continue;
    // A base without a side is accepted before the hostility test, which is asked only about real
    // sides.
    if (base.m_dwSide != kAiNoSide && !pState->IsSideHostile(dwSide, base.m_dwSide)) continue;
    if (base.m_dwPlaceNode == dwNode) return b;
    // Both numbers index m_AreaNode below, so both have to be in range. This stands after the
    // match test, which needs no node data.
    if (dwNode >= kNoNode || base.m_dwPlaceNode >= kNoNode) continue;
    // Only direct neighbours of dwNode compete: a slot of kLinkCount or more is taken as no link,
    // and longer routes are not followed.
    const uint32_t dwSlot = FindAreaNodeLink(dwNode, base.m_dwPlaceNode);
    if (dwSlot >= S_AREA_NODE::kLinkCount) continue;
    const S_AREA_LINK& link = pState->m_AreaNode[dwNode].m_Link[dwSlot];
    if (link.m_byFlag == 0 || link.m_byKind == 0) continue;
    best.Offer(GetDistanceXZ(pState->m_AreaNode[base.m_dwPlaceNode].m_vPos, vPosition), b);
  }
  return best.m_dwIndex;
}

int32_t FindNearestClosedGate(uint32_t dwNode, uint32_t dwSide, const float (&vPosition)[4], float fRadius) {
  // The base is settled before its gates are examined. If none of its gates is closed and within
  // the radius the answer is -1, and no second base is tried.
  const uint32_t dwBase = FindHostileBaseForGate(dwSide, vPosition, dwNode);
  if (dwBase >= kNoBase) return kNoGateKey;
  // The battle state is not tested again, because FindHostileBaseForGate returns a base below
  // kNoBase only when there is one.
  const S_BASE& base = GetBattleState()->m_Base[dwBase];
  S_BEST<double> best(S_BASE::kPostCount);
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    if (base.m_Post[g].m_dwState != kGateClosed) continue;
    const double d = GetDistanceXZ(base.m_Post[g].m_vPos, vPosition);
    if (d <= fRadius) best.Offer(d, g);
  }
  if (best.m_dwIndex >= S_BASE::kPostCount) return kNoGateKey;
  // Gate 2 of base 3 becomes 3 * 256 + 2 = 770; dividing by 256 gives the base back and the
  // remainder the gate, as long as a base has at most 256 gates.
  return static_cast<int32_t>(dwBase * 256 + best.m_dwIndex);
}

uint32_t FindFriendlyBaseNearNode(uint32_t dwSide, uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return kNoBase;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    // The range test on the base's side drops unowned bases before hostility is asked. Any side
    // that dwSide does not fight passes, not just dwSide itself.
    if (!IsBaseInPlay(base) || base.m_dwSide >= kSideCount || pState->IsSideHostile(dwSide, base.m_dwSide)) continue;
    // The first fit in index order is returned without comparing distances.
    if (IsBaseUsable(base) && AreNodesWithin1500(base.m_dwPlaceNode, dwNode)) return b;
  }
  return kNoBase;
}

uint32_t FindSideBaseNearestPlayers(std::span<const S_TROOP_AI> troopAi, uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return kNoBase;
  const CPlayerInfo& info = GetPlayerInfo();
  // Capped so that the loops below stay inside adwNode and m_Player.
  const uint32_t dwPlayers = info.m_dwPlayerCount < kMaxPlayers ? info.m_dwPlayerCount : kMaxPlayers;
  // A player without a usable troop keeps kNoNode and is skipped later. A larger kMaxPlayers needs
  // more entries here, since unlisted ones start at 0, which passes the node test below.
  uint32_t adwNode[kMaxPlayers] = {kNoNode, kNoNode};
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const int32_t nTroop = info.m_Player[p].m_nTroop;
    // The troop number doubles as the index into troopAi, so it has to be non-negative, a real
    // troop number and inside the span.
    if (nTroop >= 0 && static_cast<uint32_t>(nTroop) < kAiNoTroop && static_cast<size_t>(nTroop) < troopAi.size()) {
      adwNode[p] = troopAi[static_cast<size_t>(nTroop)].m_byNode;
    }
  }
  S_BEST<uint32_t> best(kNoBase);
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    if (!IsBaseInPlay(base) || base.m_dwSide != dwSide || !IsBaseUsable(base)) continue;
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      // All pairs of base and player share one minimum, so closeness to a single player decides: a
      // base at costs 100 and 900 beats one at 300 and 300.
      if (adwNode[p] < kNoNode) best.Offer(GetOpenRouteDistance(adwNode[p], base.m_dwPlaceNode), b);
    }
  }
  return best.m_dwIndex;
}

// ---- Gateway nodes -----------------------------------------------------------------------

bool IsGateNodeOpenFor(uint32_t dwEntry, uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kNoGatewayEntry) return false;
  const S_BASE_SLOT& entry = pState->m_BaseSlot[dwEntry];
  if (entry.m_byNode >= kNoNode) return false;
  // An entry that belongs to no base is open to every side.
  if (entry.m_byBase >= kNoBase) return true;
  const S_BASE& base = pState->m_Base[entry.m_byBase];
  // Stricter than IsBaseInPlay, which also lets kind 1 through.
  return base.m_dwSide == dwSide && base.m_dwKind == 0;
}

bool FindNearestGatewayNode(std::span<const S_SIDE_AI> sideAi, uint32_t dwNode, uint32_t dwSide,
                            const float (&vPosition)[4], float (&vOut)[4], uint32_t* pdwOutNode) {
  // Written before the first return, so every failure, a missing battle state included, hands back
  // the start.
  CopyChoicePoint(vOut, vPosition);
  *pdwOutNode = dwNode;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  S_GROUPED_BEST best;
  for (uint32_t e = 0; e < kNoGatewayEntry; ++e) {
    if (!IsGateNodeOpenFor(e, dwSide)) continue;
    const uint32_t dwEntryNode = pState->m_BaseSlot[e].m_byNode;
    // The last argument asks about the route over all links, matching the cost table used in the
    // next line.
    const bool bBlocked = RouteMeetsHostileBaseOrBlock(sideAi, dwSide, dwNode, dwEntryNode, true);
    best.Offer(bBlocked, GetAllLinksRouteDistance(dwNode, dwEntryNode), dwEntryNode);
  }
  return FinishNodeChoice(*pState, best.Choice(), vOut, pdwOutNode);
}

bool FindNearestAnyGatewayNode(uint32_t dwNode, const float (&vPosition)[4], float (&vOut)[4], uint32_t* pdwOutNode) {
  CopyChoicePoint(vOut, vPosition);
  *pdwOutNode = dwNode;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  S_GROUPED_BEST best;
  for (uint32_t e = 0; e < kNoGatewayEntry; ++e) {
    const uint32_t dwEntryNode = pState->m_BaseSlot[e].m_byNode;
    // IsGateNodeOpenFor is not used here, so entries without a node have to be dropped in the
    // loop; who owns the base does not matter.
    if (dwEntryNode >= kNoNode) continue;
    best.Offer(RouteMeetsBlock(dwNode, dwEntryNode), GetAllLinksRouteDistance(dwNode, dwEntryNode), dwEntryNode);
  }
  return FinishNodeChoice(*pState, best.Choice(), vOut, pdwOutNode);
}

// ---- Area nodes --------------------------------------------------------------------------

bool FindNearestStatus1Node(uint32_t dwNode, const float (&vPosition)[4], float (&vOut)[4], uint32_t* pdwOutNode) {
  CopyChoicePoint(vOut, vPosition);
  *pdwOutNode = dwNode;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  S_BEST<uint32_t> best(kNoNode);
  // Node 0 takes part here, while the three searches below begin at node 1.
  for (uint32_t n = 0; n < kNoNode; ++n) {
    if (pState->m_AreaNode[n].m_nStatus == kStatus1) best.Offer(GetAllLinksRouteDistance(dwNode, n), n);
  }
  return FinishNodeChoice(*pState, best.m_dwIndex, vOut, pdwOutNode);
}

bool FindClosestNodeNotStatus3Or4(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwOutNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  S_BEST<uint32_t> best(kNoNode);
  for (uint32_t n = 1; n < kNoNode; ++n) {
    if (IsNodeInUse(pState->m_AreaNode[n]) && !IsNodeStatus3Or4(n)) best.Offer(GetAllLinksRouteDistance(dwNode, n), n);
  }
  return FinishNodeChoice(*pState, best.m_dwIndex, vOut, pdwOutNode);
}

bool FindNearestPlainNode(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwOutNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  S_BEST<uint32_t> best(kNoNode);
  for (uint32_t n = 1; n < kNoNode; ++n) {
    const S_AREA_NODE& node = pState->m_AreaNode[n];
    // The cost runs from the candidate to dwNode, opposite to the two searches above, so the
    // arguments should not be swapped to match them.
    if (IsNodeInUse(node) && node.m_byBaseSlot >= kNoGatewayEntry) best.Offer(GetOpenRouteDistance(n, dwNode), n);
  }
  return FinishNodeChoice(*pState, best.m_dwIndex, vOut, pdwOutNode);
}

bool FindNearestAreaNodePoint(const float (&vPosition)[4], float (&vOut)[4]) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  S_BEST<double> best(kNoNode);
  for (uint32_t n = 1; n < kNoNode; ++n) {
    const S_AREA_NODE& node = pState->m_AreaNode[n];
    if (IsNodeInUse(node)) best.Offer(GetDistanceXZ(node.m_vPos, vPosition), n);
  }
  // Takes the node index that FinishNodeChoice insists on writing; the caller receives only the
  // point.
  uint32_t dwNode = kNoNode;
  return FinishNodeChoice(*pState, best.m_dwIndex, vOut, &dwNode);
}

// ---- Census spots ------------------------------------------------------------------------

uint32_t FindNearestCapturableSpot(CensusRecords census, uint32_t dwSide, uint32_t dwNode) {
  S_MARKED_BEST best;
  for (uint32_t i = 0; i < kCensusCount; ++i) {
    const S_AREA_PRESENCE& record = census[i];
    if (!IsTargetSpot(record, dwSide)) continue;
    // Returned before marks are considered, so a marked spot at the node itself beats unmarked
    // ones elsewhere.
    if (record.m_byNode == dwNode) return i;
    best.Offer(IsMarkedFor(record, dwSide), GetOpenRouteDistance(dwNode, record.m_byNode), i);
  }
  return best.Choice();
}

uint32_t FindNextSpotTowardNode(CensusRecords census, uint32_t dwSide, uint32_t dwFrom, uint32_t dwTo, bool bAllLinks) {
  // Signed 64-bit values, because the difference of the two legs can be negative and is compared
  // with -nTotal.
  const int64_t nTotal = RouteCost(dwFrom, dwTo, bAllLinks);
  // No way to go (a = b): no spot lies on it, and the ratio below has no meaning.
  if (nTotal == 0) return kNoSpot;
  S_MARKED_BEST best;
  for (uint32_t i = 0; i < kCensusCount; ++i) {
    const S_AREA_PRESENCE& record = census[i];
    if (!IsTargetSpot(record, dwSide)) continue;
    const int64_t nToSpot = RouteCost(dwFrom, record.m_byNode, bAllLinks);
    const int64_t nOnward = RouteCost(record.m_byNode, dwTo, bAllLinks);
    const int64_t nDiff = nToSpot - nOnward;
    // With a total of 100, legs of 30 and 80 differ by -50 and pass, while legs of 10 and 120
    // differ by -110: such a spot lies back beyond the start. The bounds are strict, so spots at
    // the start (0 and 100) or at the destination (100 and 0) are dropped too.
    if (nDiff <= -nTotal || nDiff >= nTotal) continue;
    // Limits the detour: with a total of 100, legs of 120 and 110 give 2.3 and are dropped, while
    // exactly 2.0 passes. The division is done in double because an integer one would cut 2.3 down
    // to 2.
    if (static_cast<double>(nToSpot + nOnward) / static_cast<double>(nTotal) > 2.0) continue;
    best.Offer(IsMarkedFor(record, dwSide), static_cast<uint32_t>(nToSpot), i);
  }
  return best.Choice();
}

uint32_t FindStagingSpot(CensusRecords census, uint32_t dwNode, uint32_t dwRecord) {
  if (dwRecord >= kCensusCount || census[dwRecord].m_byNode >= kAiNoNode) return kNoSpot;
  const uint32_t dwTarget = census[dwRecord].m_byNode;
  const uint32_t dwDirect = GetOpenRouteDistance(dwNode, dwTarget);
  S_BEST<uint32_t> best(kNoSpot);
  for (uint32_t i = 0; i < kCensusCount; ++i) {
    const uint32_t dwSpotNode = census[i].m_byNode;
    if (i == dwRecord || dwSpotNode >= kAiNoNode) continue;
    const uint32_t dwIn = GetOpenRouteDistance(dwNode, dwSpotNode);
    const uint32_t dwOut = GetOpenRouteDistance(dwSpotNode, dwTarget);
    // Each leg is held against the direct cost separately. With a direct cost of 100, legs of 60
    // and 70 (sum 130) beat 90 and 50 (sum 140), while 20 and 110 are refused although they also
    // add up to 130. Sides and marks are not considered.
    if (dwIn <= dwDirect && dwOut <= dwDirect) best.Offer(dwIn + dwOut, i);
  }
  return best.m_dwIndex;
}

uint32_t FindContestedSpot(CensusRecords census, uint32_t dwNode, uint32_t dwSide) {
  // The side indexes m_byPresent below, so an unknown side has to leave here.
  if (dwSide >= kSideCount) return kNoSpot;
  for (uint32_t i = 0; i < kCensusCount; ++i) {
    const S_AREA_PRESENCE& record = census[i];
    if (!IsTargetSpot(record, dwSide) || record.m_byPresent[dwSide] == 0) continue;
    if (!IsFlaggedByHostileSide(dwSide, record)) continue;
    if (record.m_byNode == dwNode) return i;
    // Zero present was ruled out above, so this means exactly one troop of the side. The scan
    // returns at the first fit, so a nearby spot with a lower index wins over a later one at
    // dwNode itself.
    if (record.m_byPresent[dwSide] < 2 && AreNodesWithin1500(dwNode, record.m_byNode)) return i;
  }
  return kNoSpot;
}

bool IsHostileSideInNode(const CNavigationMap& map, uint32_t dwSide, uint32_t dwNode) {
  const uint8_t bySides = map.GetHash().GetSidesNear(dwNode);
  for (uint32_t k = 0; k < kSideCount; ++k) {
    // Bit k of the mask stands for side k: a mask of 5 names sides 0 and 2. The shift binds
    // tighter than the and, so the bit is moved down before it is tested.
    if ((bySides >> k & 1u) != 0 && IsSideHostile(dwSide, k)) return true;
  }
  return false;
}

// ---- Troops ------------------------------------------------------------------------------

bool PickAssaultOriginTroop(std::span<const S_TROOP_AI> troopAi, uint32_t dwBase, float (&vOut)[4]) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kNoBase) return false;
  const S_BASE& base = pState->m_Base[dwBase];
  if (base.m_dwPlaceNode >= kNoNode) return false;
  const float(&vBase)[4] = pState->m_AreaNode[base.m_dwPlaceNode].m_vPos;
  uint32_t adwCandidate[kScenarioTroopCount];
  uint32_t dwCount = 0;
  // Capping the count at the size of adwCandidate keeps the list from overflowing when the span is
  // longer.
  const size_t nTroops = troopAi.size() < kScenarioTroopCount ? troopAi.size() : kScenarioTroopCount;
  for (size_t t = 0; t < nTroops; ++t) {
    const S_TROOP_AI& record = troopAi[t];
    // The record's own troop number, not its position t, indexes m_Troop, so it is checked before
    // use.
    if ((record.m_dwFlags & kTroopAiActive) == 0 || record.m_dwTroop >= kTroopCount) continue;
    const S_TROOP& troop = pState->m_Troop[record.m_dwTroop];
    if ((troop.m_wFlags & S_TROOP::kFlagHalted) != 0 || !pState->IsSideHostile(base.m_dwSide, troop.m_dwSide)) continue;
    const double d = GetDistanceXZ(record.m_vPos, vBase);
    // Both limits are inclusive. The record index t is stored, since the draw below looks the
    // winner up in troopAi.
    if (d >= kAssaultNear && d <= kAssaultFar) adwCandidate[dwCount++] = static_cast<uint32_t>(t);
  }
  if (dwCount == 0) return false;
  // The draw has to be below dwCount; the return above makes sure the list is not empty by now.
  const S_TROOP_AI& chosen = troopAi[adwCandidate[RandomInt(dwCount)]];
  float vProbe[4];
  CopyChoicePoint(vProbe, chosen.m_vPos);
  // Only the copy is raised, so that the search for the top surface starts from high above. vOut
  // keeps the troop's x and z and takes just its height from the probe.
  vProbe[1] = kHighProbeHeight;
  CopyChoicePoint(vOut, chosen.m_vPos);
  vOut[1] = GetTopSurfaceHeight(vProbe);
  return true;
}
