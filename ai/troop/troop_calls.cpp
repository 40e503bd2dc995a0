/*
 * Answers questions about troops for their calls: whether a message may be repeated, whom the
 * leader fights, how many troops flank a player, and which area cells units stand in. The three
 * troop queries read the global battle state and return false, no troop or zero when it is absent
 * or the troop number is out of range. The flank count and the cell list are built by callbacks
 * that get their working data through an untyped pointer.
 */
#include "ai/troop/troop_calls.h"

#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/index_list.h"
#include "battle/troops/record_operations.h"

namespace {

// Messages 0-5 of a scenario troop wait this long before the same one comes again.
constexpr uint32_t kCallRepeatLastMessage = 5;
constexpr int64_t kCallRepeatSeconds = 120;

constexpr uint32_t kFlankEscortState = 8;
constexpr float kFlankAnchorDistance = 5000.0f;
constexpr float kFlankPlayerDistance = 2000.0f;
constexpr float kFlankArc = 0.5235988f;  // pi/6

struct S_FLANK_COUNT {
  std::span<const S_TROOP_AI, kTroopCount> m_TroopAi;
  const float (*m_pvPlayer)[4];
  float m_fPlayerHeading;
  uint32_t m_dwTroop;
  uint32_t m_dwCount;
};

void CountFlankingTroopCallback(S_TROOP* pTroop, void* pArgument) {
  S_FLANK_COUNT& count = *static_cast<S_FLANK_COUNT*>(pArgument);
  const uint32_t u = pTroop->m_dwIndex;
  if (u == count.m_dwTroop || u >= kTroopCount) return;
  if (count.m_TroopAi[u].m_dwMoveState != kFlankEscortState) return;
  // Within 5000 of its goal a troop counts as still with its anchor and drops out.
  if (GetGroundDistance(pTroop->m_vPos, pTroop->m_vGoal) < kFlankAnchorDistance) return;
  const float (&vPlayer)[4] = *count.m_pvPlayer;
  if (GetGroundDistance(pTroop->m_vPos, vPlayer) > kFlankPlayerDistance) return;
  const float fFromAnchor = GetHeadingBetween(pTroop->m_vPos, pTroop->m_vGoal);
  const float fFromPlayer = GetHeadingBetween(pTroop->m_vPos, vPlayer);
  // Only an excess over the player's heading rejects: with the player at 1.0, a heading of 1.6 is
  // 0.6 over and drops out, while 1.5 and 0.2 both stay.
  if (fFromAnchor - count.m_fPlayerHeading > kFlankArc) return;
  if (fFromPlayer - count.m_fPlayerHeading > kFlankArc) return;
  ++count.m_dwCount;
}

}  // namespace

bool IsTroopCallReady(uint32_t dwTroop, uint32_t dwMessage) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return false;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  if ((troop.m_wFlags2 & S_TROOP::kFlags2FromScenario) == 0) return true;
  if (dwMessage > kCallRepeatLastMessage || troop.m_dwLastMessage != dwMessage) return true;
  const int64_t nNow = GetGameModeState().m_dwFrame / 60;
  // A message posted at second 100 is ready again from second 220.
  return nNow >= int64_t{troop.m_nLastMessageTime} + kCallRepeatSeconds;
}

uint32_t GetLeaderTargetTroop(std::span<const S_UNIT_AI, kUnitCount> unitAi, uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return kAiNoTroop;
  const uint32_t dwLeader = GetTroopLeaderUnit(pState->m_Troop[dwTroop]);
  if (dwLeader >= kUnitCount) return kAiNoTroop;
  // The chain runs from the leader's AI record to the target's AI record, then to that unit and
  // its troop; each index is range-checked before the next lookup.
  const S_UNIT_AI* pTarget = unitAi[dwLeader].m_pTarget;
  if (pTarget == nullptr || pTarget->m_dwUnit >= kUnitCount) return kAiNoTroop;
  const S_UNIT& target = pState->m_Unit[pTarget->m_dwUnit];
  if ((target.m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0 || target.m_dwTroop >= kTroopCount) return kAiNoTroop;
  if ((pState->m_Troop[target.m_dwTroop].m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) return kAiNoTroop;
  return target.m_dwTroop;
}

uint32_t CountFlankingTroops(std::span<const S_TROOP_AI, kTroopCount> troopAi, uint32_t dwTroop,
                             const float (&vPlayer)[4], float fPlayerHeading) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return 0;
  // The initialisers follow the member order of S_FLANK_COUNT, and the callback casts the pointer
  // back to exactly this type, so both must change together.
  S_FLANK_COUNT count{troopAi, &vPlayer, fPlayerHeading, dwTroop, 0};
  ForEachSideMember(pState->m_Troop[dwTroop].m_dwSide, CountFlankingTroopCallback, &count, kSideListTroops);
  return count.m_dwCount;
}

void AppendUnitCellCallback(S_UNIT* pUnit, void* pList) {
  if (pUnit == nullptr || pList == nullptr) return;
  static_cast<S_INDEX_LIST*>(pList)->Append(AreaCellNumber(GetAreaCellOfPosition(pUnit->m_vPos)));
}
