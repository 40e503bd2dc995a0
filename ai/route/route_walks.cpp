/*
 * Follows the route tables node by node and asks whether something on the way would stop a troop.
 * WalkRoute owns the loop, its guards and its step limit; the public queries each supply a visitor
 * that judges one step and either decides the walk or lets it go on. The next node comes from
 * GetNextAreaNodeOnRoute at each step, so an answer holds only for the tables as they stand during
 * the call.
 */
#include "ai/route/route_walks.h"

#include "ai/route/ai_geometry.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"

namespace {

// Steps a walk takes at most: one per node.
constexpr uint32_t kRouteWalkStepLimit = kAreaNodeCount;

// kMeets ends the walk with true, kClear ends it with false, kGoOn moves on to n.
enum class E_WALK_STEP { kGoOn, kMeets, kClear };

// Walks from a toward b; the visitor judges each step (c, n) and may decide the walk.
// Reaching b or running out of steps gives false.
template <class VISITOR>
bool WalkRoute(uint32_t dwFrom, uint32_t dwTo, bool bAllLinks, VISITOR&& visit) {
  if (dwFrom == 0 || dwTo == 0 || dwFrom == dwTo) return false;
  uint32_t c = dwFrom;
  // A route without repeated nodes takes fewer than 128 steps, so the limit only ends a walk that
  // circles.
  for (uint32_t dwStep = 0; dwStep < kRouteWalkStepLimit; ++dwStep) {
    const uint32_t n = GetNextAreaNodeOnRoute(c, dwTo, bAllLinks, false);
    // n may be 128 here (no route). The visitor must test it before using it as an index and must
    // not answer kGoOn for it.
    const E_WALK_STEP eStep = visit(c, n);
    if (eStep != E_WALK_STEP::kGoOn) return eStep == E_WALK_STEP::kMeets;
    // Tested after the visitor, so the target node is judged too: a foreign base standing at b
    // counts as met.
    if (n == dwTo) return false;
    c = n;
  }
  return false;
}

// The base standing at the node (below 20), or 20.
uint32_t RouteWalkBaseAt(const CBattleState& state, uint32_t dwNode) {
  const uint32_t dwBase = state.m_AreaNode[dwNode].m_byBaseIndex;
  return dwBase < kBaseCount ? dwBase : kBaseCount;
}

// The gate pairs of the active side plans: the nodes behind and ahead of each plan's
// siege object, taken once per walk.
struct S_PLAN_GATES {
  uint32_t m_dwCount = 0;
  uint32_t m_adwBehind[kSideCount] = {};
  uint32_t m_adwAhead[kSideCount] = {};

  bool IsCrossedBy(uint32_t c, uint32_t n) const {
    for (uint32_t i = 0; i < m_dwCount; ++i) {
      if ((c == m_adwBehind[i] && n == m_adwAhead[i]) || (c == m_adwAhead[i] && n == m_adwBehind[i])) return true;
    }
    return false;
  }
};

S_PLAN_GATES GetActivePlanGates(const CBattleState& state, std::span<const S_SIDE_AI> sideAi) {
  S_PLAN_GATES gates;
  // Each record adds at most one pair, so this cap keeps m_dwCount within the two arrays.
  const size_t nRecords = sideAi.size() < kSideCount ? sideAi.size() : kSideCount;
  for (size_t i = 0; i < nRecords; ++i) {
    const S_SIDE_AI& side = sideAi[i];
    if ((side.m_byFlags & kSideAiActive) == 0 || side.m_byPlan >= kSideCount) continue;
    const S_SIDE_PLAN& plan = state.m_SidePlan[side.m_byPlan];
    if (plan.m_nState == S_SIDE_PLAN::kStateFinished) continue;
    gates.m_adwBehind[gates.m_dwCount] = GetAreaIdBehind(plan.m_Object);
    gates.m_adwAhead[gates.m_dwCount] = GetAreaIdAhead(plan.m_Object);
    ++gates.m_dwCount;
  }
  return gates;
}

}  // namespace

bool RouteMeetsBlockOrForeignBase(uint32_t dwFrom, uint32_t dwTo, uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  return WalkRoute(dwFrom, dwTo, false, [&](uint32_t c, uint32_t n) {
    if (n >= kAreaNodeCount) return E_WALK_STEP::kClear;
    if (IsNodeLinkFlag1(c, n)) return E_WALK_STEP::kMeets;
    const uint32_t dwBase = RouteWalkBaseAt(*pState, n);
    // Every side but dwSide counts, friendly ones included; RouteMeetsHostileBaseOrBlock asks
    // IsSideHostile instead.
    if (dwBase < kBaseCount && pState->m_Base[dwBase].m_dwSide != dwSide) return E_WALK_STEP::kMeets;
    return E_WALK_STEP::kGoOn;
  });
}

bool RouteMeetsBlock(uint32_t dwFrom, uint32_t dwTo) {
  return WalkRoute(dwFrom, dwTo, true, [](uint32_t c, uint32_t n) {
    if (n >= kAreaNodeCount) return E_WALK_STEP::kClear;
    return IsNodeLinkFlag1(c, n) ? E_WALK_STEP::kMeets : E_WALK_STEP::kGoOn;
  });
}

bool RouteMeetsHostileBaseOrBlock(std::span<const S_SIDE_AI> sideAi, uint32_t dwSide, uint32_t dwFrom,
                                  uint32_t dwTo, bool bAllLinks) {
  const CBattleState* pState = GetBattleState();
  // WalkRoute repeats the id tests; making them here avoids collecting gates for a walk that would
  // not start.
  if (pState == nullptr || dwFrom == 0 || dwTo == 0 || dwFrom == dwTo) return false;
  const S_PLAN_GATES gates = GetActivePlanGates(*pState, sideAi);
  return WalkRoute(dwFrom, dwTo, bAllLinks, [&](uint32_t c, uint32_t n) {
    // A missing route counts as blocked here, while the two queries above answer false for it.
    if (n >= kAreaNodeCount) return E_WALK_STEP::kMeets;
    const uint32_t dwBase = RouteWalkBaseAt(*pState, n);
    if (dwBase < kBaseCount) {
      // A base settles the step alone: at a base that is not hostile the walk goes on without
      // testing the link flag or the gates.
      return pState->IsSideHostile(dwSide, pState->m_Base[dwBase].m_dwSide) ? E_WALK_STEP::kMeets
                                                                            : E_WALK_STEP::kGoOn;
    }
    if (IsNodeLinkFlag1(c, n) || gates.IsCrossedBy(c, n)) return E_WALK_STEP::kMeets;
    return E_WALK_STEP::kGoOn;
  });
}
