/*
 * Chooses one troop of a player's side, sends it toward that player and tells the AI which
 * announcement fits. Side walks feed candidates into a small stack list through callbacks, a
 * scoring loop takes the lowest score, and further walks over hostile sides decide whether the
 * player counts as alone. The side's player-side counter carries the pacing from one call to the
 * next, and gauge 1 of the chosen troop holds it back afterwards. The other functions stand apart:
 * walk callbacks for searches, a random list byte, a coarse cell and a scratch block kept in a
 * file-level pointer.
 */
#include "battle/troops/troop_call.h"

#include <algorithm>
#include <cmath>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/services/battle_ai_services.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr float kCandidateReach = 5000.0f;
constexpr float kNamedNearReach = 4000.0f;
constexpr float kCloseReach = 500.0f;
constexpr uint32_t kCounterStep = 180;
constexpr uint32_t kPaceBase = 120;
constexpr uint32_t kPaceBaseFaster = 60;
constexpr uint32_t kPaceSpread = 180;
constexpr uint32_t kCallTimer = 180;
constexpr uint32_t kCallTimerFaster = 270;
constexpr uint32_t kTimerLimit = 60;
// Indexed by the level copy, capped at 4. One step of a million outweighs distance and timer
// together (the timer adds at most 60 x 100 = 6,000), and the unnamed penalty of ten million
// outweighs the largest bonus, so the ranking is named leader first, then level, then distance and
// timer.
constexpr uint32_t kLevelBonus[5] = {0, 0, 1000000, 2000000, 2000000};
constexpr uint32_t kUnnamedPenalty = 10000000;
constexpr uint16_t kFlags2Garrison = 1u << 2;
constexpr uint16_t kFlags2PlayerTroop = 1u << 3;
constexpr uint32_t kCoarseCellUnits = 4000;
constexpr uint32_t kCoarseCellMax = 23;
constexpr uint32_t kScratchSize = 32;

void* g_pBattleScratch = nullptr;

// The troops a call may take, up to 80, on the stack.
struct S_CANDIDATES {
  // Borrowed from the caller: it must point to four floats that outlive the walk, because InReach
  // reads them as an array of four.
  const float* m_pvPlayer;
  float m_fReach;
  uint8_t m_abyTroop[kTroopCount] = {};
  uint32_t m_dwCount = 0;

  void Add(const S_TROOP& troop) {
    // Further troops are dropped once the list is full. A troop found in two side lists may be
    // added twice, which does no harm because an equal score does not replace the best.
    if (m_dwCount < kTroopCount) m_abyTroop[m_dwCount++] = static_cast<uint8_t>(troop.m_dwIndex);
  }
  bool InReach(const S_TROOP& troop) const {
    return GetGroundDistance(troop.m_vPos, *reinterpret_cast<const float(*)[4]>(m_pvPlayer)) <= m_fReach;
  }
};

// A named-led troop of the troop list, neither halted nor a player's.
void CollectNamedCallback(S_TROOP* pTroop, void* pContext) {
  auto& c = *static_cast<S_CANDIDATES*>(pContext);
  if ((pTroop->m_wFlags & S_TROOP::kFlagHalted) != 0 || (pTroop->m_wFlags2 & kFlags2PlayerTroop) != 0) return;
  if (IsTroopTypeNamedOfficer(*pTroop) && c.InReach(*pTroop)) c.Add(*pTroop);
}

// A troop of the third list that is not halted.
void CollectThirdCallback(S_TROOP* pTroop, void* pContext) {
  auto& c = *static_cast<S_CANDIDATES*>(pContext);
  if ((pTroop->m_wFlags & S_TROOP::kFlagHalted) == 0 && c.InReach(*pTroop)) c.Add(*pTroop);
}

uint32_t DrawPace() { return DrawRandom() % kPaceSpread; }

}  // namespace

void ScoreTroopsAroundPlayer(uint32_t dwPlayer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlayer >= kMaxPlayers) return;
  const S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[dwPlayer];
  if (record.m_nSide < 0 || record.m_nSide >= static_cast<int32_t>(kSideCount)) return;
  const uint32_t dwSide = static_cast<uint32_t>(record.m_nSide);
  S_BATTLE_SIDE& side = pState->m_Side[dwSide];
  float vPlayer[4];
  GetPlayerActorPosition(record, vPlayer);
  const bool bFaster = TestBitArray(record.m_abSkills, S_PLAYER_RECORD::kSkillCallFaster);

  // 2. The candidates of the player's side.
  S_CANDIDATES candidates;
  candidates.m_pvPlayer = vPlayer;
  candidates.m_fReach = kCandidateReach;
  ForEachSideMember(dwSide, &CollectNamedCallback, &candidates, kSideListTroops);
  ForEachSideMember(dwSide, &CollectThirdCallback, &candidates, kSideListThird);
  if (candidates.m_dwCount == 0) {
    // The counter advances even with nobody to call, so the empty spell counts toward the wait of
    // a later call.
    AddToBoundedCounter(&side.m_PlayerSideCounter, static_cast<int32_t>(kCounterStep));
    return;
  }

  // 4. The lowest score of those whose timer allows a call.
  uint32_t dwChosen = kTroopCount;
  uint32_t dwBestScore = UINT32_MAX;
  for (uint32_t i = 0; i < candidates.m_dwCount; ++i) {
    const S_TROOP& troop = pState->m_Troop[candidates.m_abyTroop[i]];
    const uint32_t dwTimer = troop.m_Gauge[1].m_dwValue;
    // A timer above 60 rules the troop out. When that holds for each candidate, the function
    // returns below without advancing the counter.
    if (dwTimer > kTimerLimit) continue;
    const float fDx = vPlayer[0] - troop.m_vPos[0];
    const float fDy = vPlayer[1] - troop.m_vPos[1];
    const float fDz = vPlayer[2] - troop.m_vPos[2];
    const uint32_t dwDistance = static_cast<uint32_t>(std::sqrt(fDx * fDx + fDy * fDy + fDz * fDz) * 0.01f);
    // Example: a named-led troop with level copy 2, 3,050 units away and timer 10, scores
    // 1,000,000 + 30 + 1,000 = 1,001,030. A troop without a named leader at level 0, 150 units
    // away with timer 0, scores 10,000,001 and loses.
    const uint32_t dwScore = kLevelBonus[std::min(troop.m_dwLevelCopy, 4u)] + dwDistance + 100 * dwTimer +
                             (IsTroopTypeNamedOfficer(troop) ? 0u : kUnnamedPenalty);
    if (dwScore < dwBestScore) {
      dwBestScore = dwScore;
      dwChosen = troop.m_dwIndex;
    }
  }
  if (dwChosen >= kTroopCount) return;
  S_TROOP& chosen = pState->m_Troop[dwChosen];

  // 5. Alone unless the player stands at a base of a side his side fights, or named
  // officers of a side that fights his side are near.
  bool bAlone = true;
  // A player without a valid unit skips the base test, and a node out of range counts as no base,
  // so both leave the player alone unless the walk below finds someone.
  if (record.m_nUnit >= 0 && record.m_nUnit < static_cast<int32_t>(kUnitCount)) {
    const uint32_t dwNode = pState->m_Unit[record.m_nUnit].m_dwAreaNode;
    const uint32_t dwBase = dwNode < kAreaNodeCount ? pState->m_AreaNode[dwNode].m_byBaseIndex : kBaseCount;
    if (dwBase < kBaseCount) {
      const uint32_t dwBaseSide = pState->m_Base[dwBase].m_dwSide;
      if (dwBaseSide < kSideCount && (side.m_dwHostileMask >> dwBaseSide & 1u) != 0) bAlone = false;
    }
  }
  for (uint32_t s = 0; bAlone && s < kSideCount; ++s) {
    const S_BATTLE_SIDE& other = pState->m_Side[s];
    // This reads the other side's mask for the player's side, the reverse of the base test above,
    // so the two tests can differ when hostility is not mutual.
    if (other.m_dwArmy >= 17 || (other.m_dwHostileMask >> dwSide & 1u) == 0) continue;
    S_CANDIDATES named;
    named.m_pvPlayer = vPlayer;
    named.m_fReach = kNamedNearReach;
    ForEachSideMember(s, &CollectNamedCallback, &named, kSideListTroops);
    if (named.m_dwCount != 0) bAlone = false;
  }

  // 6. When not alone, the calls wait for the counter.
  if (!bAlone) {
    const uint32_t r1 = DrawPace();
    const uint32_t r2 = DrawPace();
    // The wait is 120 to 478, or 60 to 418 with the skill. With the counter at 180 and a wait of
    // 300, the call is put off and the counter becomes 360; a wait of 200 next time lets it
    // through. The wait is drawn anew at each attempt.
    const uint32_t dwWait = (bFaster ? kPaceBaseFaster : kPaceBase) + r1 + r2;
    if (side.m_PlayerSideCounter.m_dwValue <= dwWait) {
      AddToBoundedCounter(&side.m_PlayerSideCounter, static_cast<int32_t>(kCounterStep));
      return;
    }
  }

  // 7. The call.
  side.m_PlayerSideCounter.m_dwValue = 0;
  // Both values lie above the limit of 60, so unless the gauge's maximum is lower, the troop is
  // out of the choice until its timer has fallen to 60 or less.
  chosen.m_Gauge[1].m_dwValue = std::min(bFaster ? kCallTimerFaster : kCallTimer, chosen.m_Gauge[1].m_dwMax);
  SetTroopAiFlags(dwChosen, kTroopAiFlagSentToPlayer);
  uint32_t dwMode = 4;
  // The order decides: a garrison troop gives mode 0 whether or not the player is alone, and the
  // weak-leader mode 3 is reached only when the player is not alone.
  if ((chosen.m_wFlags2 & kFlags2Garrison) != 0) {
    dwMode = 0;
  } else if (bAlone) {
    dwMode = GetGroundDistance(chosen.m_vPos, vPlayer) <= kCloseReach ? 1 : 2;
  } else if (chosen.m_dwLevelCopy <= 1 && (GetTroopAiFlags(dwChosen) & kTroopAiFlagBit1) != 0 &&
             GetTroopLeaderRatio(chosen) <= 0.5f) {
    dwMode = 3;
  }
  AnnounceTroopDispatch(dwMode, dwChosen, dwPlayer);
}

// --- search callbacks ------------------------------------------------------------

void NearestTroopCallback(S_TROOP* pTroop, void* pContext) {
  auto* p = static_cast<S_NEAREST_TROOP*>(pContext);
  if (pTroop == nullptr || p == nullptr) return;
  const float fDistance = GetGroundDistance(pTroop->m_vPos, p->m_vPoint);
  if (fDistance < p->m_fBest) {
    p->m_fBest = fDistance;
    p->m_dwTroop = pTroop->m_dwIndex;
  }
}

void NearestMarkedTroopCallback(S_TROOP* pTroop, void* pContext) {
  auto* p = static_cast<S_NEAREST_MARKED_TROOP*>(pContext);
  const CBattleState* pState = GetBattleState();
  if (pTroop == nullptr || p == nullptr || p->m_pNode == nullptr || pState == nullptr || pTroop->m_byFlag39 == 0) {
    return;
  }
  const uint32_t dwLeader = GetTroopLeaderUnit(*pTroop);
  const uint32_t dwArea = dwLeader < kUnitCount ? pState->m_Unit[dwLeader].m_dwAreaNode : kAreaNodeCount;
  if (dwArea >= kAreaNodeCount) return;
  const S_ROUTE_SEARCH_STATE route = GetRouteSearchState();
  const bool bComplete = route.m_abyBlockedNode[0] >= kRouteNodeNone && route.m_abyBlockedNode[1] >= kRouteNodeNone &&
                         route.m_byReady != 0;
  // An entry of 0xffff cannot beat the starting best of 0xffff, so a troop at that distance leaves
  // the search without a result.
  const uint32_t dwDistance = p->m_pNode->m_wRoute[bComplete ? 0 : 2][dwArea];
  if (dwDistance < p->m_dwBest) {
    p->m_dwBest = dwDistance;
    p->m_dwTroop = pTroop->m_dwIndex;
  }
}

void UnitTypeOnSideCallback(S_UNIT* pUnit, void* pContext) {
  auto* p = static_cast<S_UNIT_TYPE_SEARCH*>(pContext);
  // The byte is set but not cleared here, so one search can run over several walks; the caller
  // starts it at 0.
  if (pUnit != nullptr && p != nullptr && pUnit->m_dwUnitType == p->m_dwUnitType) p->m_byFound = 1;
}

uint8_t PickRandomListByte(const S_INDEX_LIST8& list) {
  // 0 can also be a real element, so a caller that must tell the two apart checks the count first.
  if (list.m_dwCount == 0 || list.m_pElement == nullptr) return 0;
  if (list.m_dwCount == 1) return list.m_pElement[0];
  return list.m_pElement[DrawRandom() % list.m_dwCount];
}

void GetCoarseCell(const float (&vPosition)[4], uint32_t* pdwX, uint32_t* pdwZ) {
  auto cellOf = [](float fCoordinate) -> uint32_t {
    // The negated comparison sends NaN to cell 0 along with negative values. The upper bound of
    // 96,000 is tested before the cast because converting a float too large for the integer is
    // undefined. Example: 9,500 / 4,000 gives cell 2.
    if (!(fCoordinate >= 0.0f)) return 0;
    if (fCoordinate >= static_cast<float>(kCoarseCellUnits * (kCoarseCellMax + 1))) return kCoarseCellMax;
    return std::min(static_cast<uint32_t>(fCoordinate) / kCoarseCellUnits, kCoarseCellMax);
  };
  if (pdwX != nullptr) *pdwX = cellOf(vPosition[0]);
  if (pdwZ != nullptr) *pdwZ = cellOf(vPosition[2]);
}

// --- the battle's scratch block ----------------------------------------------------

void AllocBattleScratch() {
  // A block that exists is kept, so a repeated call does not leak it. Users must check for null,
  // since a heap without room leaves the pointer empty.
  if (g_pBattleScratch != nullptr || GetGameHeap().GetFreeBytes() < kScratchSize) return;
  g_pBattleScratch = GameHeapAlloc(16, kScratchSize);
}

void ReleaseBattleScratch() {
  if (g_pBattleScratch == nullptr) return;
  GetGameHeap().Free(g_pBattleScratch);
  // Clearing the pointer makes a second release do nothing and lets the next allocation take a new
  // block.
  g_pBattleScratch = nullptr;
}

void* GetBattleScratch() { return g_pBattleScratch; }
