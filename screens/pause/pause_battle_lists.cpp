/*
 * Rebuilds the pause menu's view of the battle in a struct the caller owns. All lists are emptied
 * first, so a missing battle leaves a valid empty result. Each listed side is then filtered into
 * candidate troops, which are moved into its slot in passes of falling priority, and finally the
 * listed bases are collected and sorted by map cell.
 */
#include "screens/pause/pause_battle_lists.h"

#include <climits>
#include <cmath>
#include <utility>

#include "battle/core/battle_state.h"

namespace {

constexpr uint32_t kPlTroopOutOfPlay = 0x7u;
// Bit 29 of the joined flag word is bit 13 of the troop's second flag half.
constexpr uint32_t kPlTroopUnlisted = 1u << 29;
constexpr uint32_t kPlNamedOfficerLimit = 40;
constexpr float kPlCell = 1000.0f;

// The 1000-unit cell of a coordinate, truncated toward zero.
int32_t PlCell(float f) {
  const float c = std::trunc(f / kPlCell);
  // Converting an out-of-range float to an integer is undefined, so the range is tested first; NaN
  // fails both comparisons and gives INT32_MIN.
  if (!(c > -2.0e9f && c < 2.0e9f)) return c > 0.0f ? INT32_MAX : INT32_MIN;  // also NaN
  return static_cast<int32_t>(c);
}

}  // namespace

void BuildPauseBattleLists(S_PAUSE_BATTLE_LISTS* pLists, const CBattleState* pState,
                           const int32_t (&anPlayerTroop)[2]) {
  using namespace pause_reads;
  S_PAUSE_BATTLE_LISTS& l = *pLists;
  for (uint32_t p = 0; p < 2; ++p) {
    const int32_t n = anPlayerTroop[p];
    l.m_anPlayerTroop[p] = n >= 0 && n < static_cast<int32_t>(kTroopCount) ? n : static_cast<int32_t>(kTroopCount);
  }
  // Only counts and headers are reset; troop entries beyond a count keep old values and must not
  // be read.
  for (uint32_t k = 0; k < S_PAUSE_BATTLE_LISTS::kListCount; ++k) {
    l.m_adwSide[k] = S_PAUSE_BATTLE_LISTS::kNoSide;
    l.m_adwCount[k] = 0;
    l.m_adwLeadingTroop[k] = kTroopCount;
  }
  l.m_dwBaseCount = 0;
  if (pState == nullptr) return;

  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_BATTLE_SIDE& side = pState->m_Side[s];
    const uint32_t k = SideSlot(side);
    if (SideArmy(side) >= 17 || IsSideHidden(side) || k >= S_PAUSE_BATTLE_LISTS::kListCount) continue;
    l.m_adwSide[k] = s;
    l.m_adwLeadingTroop[k] = SideLeadingTroop(side) < kTroopCount ? SideLeadingTroop(side) : kTroopCount;
    // The candidates, in the side's list order; each is taken once.
    uint32_t adwCandidate[kTroopCount];
    bool abTaken[kTroopCount] = {};
    uint32_t dwCandidates = 0;
    const uint32_t dwListed = side.m_TroopList.m_pElement != nullptr ? side.m_TroopList.m_dwCount : 0;
    for (uint32_t i = 0; i < dwListed && i < side.m_TroopList.m_dwCapacity; ++i) {
      const uint32_t t = side.m_TroopList.m_pElement[i];
      if (t >= kTroopCount) continue;
      const uint32_t dwFlags = TroopFlagWord(pState->m_Troop[t]);
      if ((dwFlags & kPlTroopOutOfPlay) != 0 || (dwFlags & kPlTroopUnlisted) != 0) continue;
      // Dropping repeats keeps the candidates within kTroopCount entries, however long the side's
      // list is.
      bool bSeen = false;
      for (uint32_t c = 0; c < dwCandidates; ++c) bSeen = bSeen || adwCandidate[c] == t;
      if (!bSeen) adwCandidate[dwCandidates++] = t;
    }
    uint32_t& n = l.m_adwCount[k];
    // Adds a troop only if it is a candidate, not yet taken, and the list has room, so the passes
    // may overlap freely.
    auto take = [&](uint32_t t) {
      if (n >= S_PAUSE_BATTLE_LISTS::kListCapacity || abTaken[t]) return;
      for (uint32_t c = 0; c < dwCandidates; ++c) {
        if (adwCandidate[c] != t) continue;
        abTaken[t] = true;
        l.m_adwTroop[k][n++] = t;
        return;
      }
    };
    // With candidates 5, 9 and 12, a player in 12, an officer leading 9 and no leading troop, the
    // list becomes 12, 9, 5.
    for (int32_t nTroop : l.m_anPlayerTroop)
      if (nTroop < static_cast<int32_t>(kTroopCount)) take(static_cast<uint32_t>(nTroop));
    if (l.m_adwLeadingTroop[k] < S_PAUSE_BATTLE_LISTS::kListCapacity) take(l.m_adwLeadingTroop[k]);
    for (uint32_t c = 0; c < dwCandidates; ++c)
      if (TroopLeaderCharacter(pState->m_Troop[adwCandidate[c]]) <= kPlNamedOfficerLimit) take(adwCandidate[c]);
    for (uint32_t c = 0; c < dwCandidates; ++c) take(adwCandidate[c]);
  }

  int32_t anZ[kBaseCount], anX[kBaseCount];
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    if (BaseState(base) >= 2) continue;
    const uint32_t dwNode = BaseNode(base);
    // A base without a valid node is still listed, at cell 0, 0.
    const float* v = dwNode < kAreaNodeCount ? pState->m_AreaNode[dwNode].m_vPos : nullptr;
    anZ[l.m_dwBaseCount] = v != nullptr ? PlCell(v[2]) : 0;
    anX[l.m_dwBaseCount] = v != nullptr ? PlCell(v[0]) : 0;
    l.m_adwBase[l.m_dwBaseCount++] = b;
  }
  // Stable bubble sort: z cell, then x cell.
  for (uint32_t dwEnd = l.m_dwBaseCount; dwEnd > 1; --dwEnd) {
    for (uint32_t i = 0; i + 1 < dwEnd; ++i) {
      // Strict comparisons leave equal cells in base order. Cells (z, x) of (1, 4), (0, 9), (1, 2)
      // end as (0, 9), (1, 2), (1, 4).
      const bool bSwap = anZ[i] > anZ[i + 1] || (anZ[i] == anZ[i + 1] && anX[i] > anX[i + 1]);
      if (!bSwap) continue;
      // The three arrays run in parallel by list position, so they are swapped together.
      std::swap(anZ[i], anZ[i + 1]);
      std::swap(anX[i], anX[i + 1]);
      std::swap(l.m_adwBase[i], l.m_adwBase[i + 1]);
    }
  }
}
