/*
 * Chooses the opponent an officer is linked to and keeps that link in two places that change
 * together, m_pLinked and the kOfficerAiLinked flag. UpdateLink and UpdatePlayerUnitLink drive it:
 * with kOfficerAiThinkNow set they look for an opponent, otherwise they only drop a link that may
 * no longer be followed. UpdateLink searches through FindLinkCandidate, which tries its finders in
 * order of priority and takes the first hit. Several steps draw from the game generator, so
 * reordering them or moving an early return changes the draws that come after.
 */
#include "ai/driver/officer_link.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/core/game_random.h"
#include "ai/driver/officer_rules.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/navigation/navigation_map.h"
#include "ai/side/attack_parties.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr float kLinkPlayerUnitRange = 2000.0f;
constexpr float kLinkNearbyHoldRange = 500.0f;
constexpr float kLinkAlertRange = 1000.0f;
constexpr float kLinkAlertPlayerRange = 500.0f;
constexpr float kLinkAlertPointRange = 1300.0f;
constexpr float kLinkElevatedRise = 500.0f;
constexpr int32_t kLinkHeldAtPoint = 600;
constexpr int32_t kLinkNavCellMax = 383;
// The side plan's role troops the plan-task search reads: the kind-1 target's, the
// kind-2 targets' and the kind-0 targets' troop.
constexpr uint32_t kLinkPlanKind1Troop = 1;
constexpr uint32_t kLinkPlanKind2Troop = 2;
constexpr uint32_t kLinkPlanKind0Troop = 3;
// Watched members 0-2 go with the kind-1 target, 3-6 with the kind-2 targets.
constexpr uint32_t kLinkPlanFirstList = 3;
constexpr uint16_t kLinkTroopPlanAttacker = 1u << 9;  // troop flags2: the plan's role-5 troop
constexpr uint8_t kLinkPlanRoleDefender = 1;           // unit plan role of the defending side
constexpr uint32_t kLinkPlanDrawMask = 3;

// Height (element 1) is left out, so an officer directly overhead is at distance 0.
float LinkGroundDistance(const float (&a)[4], const float (&b)[4]) {
  const float dx = a[0] - b[0];
  const float dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Empty when the world parts or the records are absent, so loops over it do nothing and
// LinkRecordAt gives null for any id.
std::span<S_OFFICER_AI> LinkOfficerRecords() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return {};
  return {pParts->m_pOfficerAi, kOfficerAiCount};
}

// An id at or past the record count gives null. Signed officer numbers are tested for a negative
// value before they are cast and passed in.
S_OFFICER_AI* LinkRecordAt(uint32_t dwId) {
  const std::span<S_OFFICER_AI> records = LinkOfficerRecords();
  return dwId < records.size() ? &records[dwId] : nullptr;
}

const S_OFFICER_ENTRY* LinkOfficerEntry(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && officer.m_nId < kOfficerEntryCount ? &pState->m_OfficerEntry[officer.m_nId] : nullptr;
}

// Gives kSideCount, which is not a valid side, when the officer has no battle entry, so the result
// must not index a side array unchecked.
uint32_t LinkOfficerSide(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = LinkOfficerEntry(officer);
  return pEntry != nullptr ? pEntry->m_dwSide : kSideCount;
}

// Accepts a null target, so a finder can pass the result of a record lookup straight in.
bool IsLinkFollowable(const S_OFFICER_AI& officer, const S_OFFICER_AI* pTarget) {
  return pTarget != nullptr && CanFollowLinked(officer, *pTarget);
}

// The current link while it may still be followed.
S_OFFICER_AI* HeldLink(S_OFFICER_AI& officer) {
  return IsLinkFollowable(officer, officer.m_pLinked) ? officer.m_pLinked : nullptr;
}

// The stand-off alert: one draw, then a ring or a line stand-off around the player's
// officer the link holds.
void RaiseLinkAlert(S_OFFICER_AI& officer) {
  if (GetGameModeState().TestFlags(kGameModeFlagChallenge)) return;
  // Remainders 0 to 9 go on, about one call in ten. The draw comes before the tests on the link,
  // so it is spent even when the officer has no link.
  if (DrawRandom() % 100 >= 10) return;
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  if (pLinked == nullptr || (pLinked->m_dwFlags & kOfficerAiActive) == 0) return;
  if (officer.m_nStance != 1 || pLinked->m_nStance != 1) return;
  if ((pLinked->m_dwFlags & kOfficerAiPlayerUnit) == 0) return;
  if (LinkGroundDistance(officer.m_vPos, pLinked->m_vPos) > kLinkAlertRange) return;
  // The shape is drawn only once both officers qualify, but before the world parts are checked.
  const bool bLine = RandomPercent(50);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr || pParts->m_pNavMap == nullptr) return;
  S_STANDOFF_HEADER* pHeader = &pParts->m_pAttackParties->m_Header;
  const std::span<const S_OFFICER_AI> records = LinkOfficerRecords();
  if (bLine) {
    StartLineStandoff(pHeader, officer, *pLinked, records, *pParts->m_pNavMap, GetAiWorldFrame());
  } else {
    StartRingStandoff(pHeader, officer, *pLinked, records, *pParts->m_pNavMap, GetAiWorldFrame());
  }
}

// The plan's role troop when it names a troop of a side, in play; null otherwise.
const S_TROOP* LinkPlanTroop(const CBattleState& state, const S_SIDE_PLAN& plan, uint32_t dwRole) {
  const int32_t nTroop = plan.m_nTroop[dwRole];
  if (nTroop < 0 || static_cast<uint32_t>(nTroop) >= kTroopCount) return nullptr;
  const S_TROOP& troop = state.m_Troop[nTroop];
  if (troop.m_dwSide >= kSideCount || (troop.m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) return nullptr;
  return &troop;
}

// The officer of a unit in play, when the officer may follow it; null otherwise.
S_OFFICER_AI* LinkPlanUnitOfficer(S_OFFICER_AI& officer, const CBattleState& state, uint32_t dwUnit) {
  if (dwUnit >= kUnitCount) return nullptr;
  const S_UNIT& unit = state.m_Unit[dwUnit];
  if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0 || unit.m_dwTroop >= kTroopCount) return nullptr;
  // The unit's officer entry number is also the index of that officer's AI record.
  S_OFFICER_AI* pOther = unit.m_dwOfficerEntry < kOfficerAiCount ? LinkRecordAt(unit.m_dwOfficerEntry) : nullptr;
  return IsLinkFollowable(officer, pOther) ? pOther : nullptr;
}

// The unit's place in the troop's member list; the list's capacity when it is not there.
uint32_t LinkMemberPosition(const S_TROOP& troop, uint32_t dwUnit) {
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    if (troop.m_Members.m_pElement[i] == dwUnit) return i;
  }
  return S_TROOP::kMemberCapacity;
}

}  // namespace

// Clears only the officer's own pointer and flag. The remembered opponent and any claim left on
// the target stay as they are.
void UnlinkOfficerAi(S_OFFICER_AI& officer) {
  officer.m_pLinked = nullptr;
  officer.m_dwFlags &= ~kOfficerAiLinked;
}

// Sets the link first, so the early returns below leave it complete. A close-combat officer then
// also marks a target that is not of that kind with its own troop number; a later claimant
// overwrites an earlier one.
void LinkOfficerAi(S_OFFICER_AI& officer, S_OFFICER_AI& target) {
  officer.m_dwFlags |= kOfficerAiLinked;
  officer.m_pLinked = &target;
  if (!IsCloseCombatKind(&officer) || IsCloseCombatKind(&target)) return;
  if (officer.m_pUnitAi == nullptr || officer.m_pUnitAi->m_pTroopAi == nullptr) return;
  const uint32_t dwTroop = officer.m_pUnitAi->m_pTroopAi->m_dwTroop;
  if (dwTroop < kTroopCount) target.m_nClaimTroop = static_cast<uint8_t>(dwTroop);
}

void UpdateLink(S_OFFICER_AI& officer) {
  // This path leaves before the search and before the alert. kOfficerAiThinkNow is not cleared
  // here, so a pending search is still pending when the officer may follow again.
  if (!CanKeepFollowing(officer)) {
    officer.m_dwFlags &= ~kOfficerAiPlanHome;
    UnlinkOfficerAi(officer);
    return;
  }
  if ((officer.m_dwFlags & kOfficerAiThinkNow) != 0) {
    officer.m_dwFlags &= ~kOfficerAiPlanHome;
    // The result replaces the old link even when it is null. FindLinkCandidate clears
    // kOfficerAiThinkNow itself, which is why the flag is tested before the call.
    if (S_OFFICER_AI* pFound = FindLinkCandidate(officer)) {
      LinkOfficerAi(officer, *pFound);
    } else {
      UnlinkOfficerAi(officer);
    }
  } else if (HeldLink(officer) == nullptr) {
    UnlinkOfficerAi(officer);
  }
  // Runs last because it reads the link settled above.
  RaiseLinkAlert(officer);
}

// Links to the first followable record within range in record order, not to the nearest: record 4
// at 1900 units wins over record 9 at 100. Unlike FindLinkCandidate it leaves kOfficerAiThinkNow
// set.
void UpdatePlayerUnitLink(S_OFFICER_AI& officer) {
  if ((officer.m_dwFlags & kOfficerAiThinkNow) == 0) {
    if (HeldLink(officer) == nullptr) UnlinkOfficerAi(officer);
    return;
  }
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if (&other == &officer || !CanFollowLinked(officer, other)) continue;
    if (LinkGroundDistance(officer.m_vPos, other.m_vPos) > kLinkPlayerUnitRange) continue;
    LinkOfficerAi(officer, other);
    return;
  }
  UnlinkOfficerAi(officer);
}

// The order of the steps is the priority. A finder that returns null passes the search on to the
// next one, except where its result is returned directly.
S_OFFICER_AI* FindLinkCandidate(S_OFFICER_AI& officer) {
  officer.m_dwFlags &= ~kOfficerAiThinkNow;
  const uint32_t dwFlags = officer.m_dwFlags;
  // An officer of a long-idle unit that is neither cut off nor blocked keeps a followable link
  // without searching. Without one, the draw usually ends the search here, and only the remaining
  // 20 percent go on.
  if ((dwFlags & (kOfficerAiCutOff | kOfficerAiRouteBlocked1)) == 0 && officer.m_pUnitAi != nullptr &&
      (officer.m_pUnitAi->m_dwFlags & kUnitAiLongIdle) != 0) {
    if (S_OFFICER_AI* pHeld = HeldLink(officer)) return pHeld;
    if (RandomPercent(80)) return nullptr;
  }
  // Returned even when null, so an officer with this flag never reaches the ordinary finders
  // below.
  if ((dwFlags & kOfficerAiParameterSetB) != 0) return FindAlertOpponent(officer);
  if (officer.m_nPlanSide < kOfficerAiNoPlanSide) {
    if (S_OFFICER_AI* p = FindPlanOpponent(officer)) return p;
  }
  // Close-combat officers look for a player's officer before the remembered and nearby opponents;
  // the others do so only after them.
  if (IsCloseCombatKind(&officer)) {
    if (S_OFFICER_AI* p = FindNearestPlayerOpponent(officer)) return p;
  }
  if (S_OFFICER_AI* p = TakeRememberedOpponent(officer)) return p;
  if (S_OFFICER_AI* p = FindNearbyOpponent(officer)) return p;
  if (S_OFFICER_AI* p = FindNearestPlayerOpponent(officer)) return p;
  if (IsRiding(&officer)) {
    if (S_OFFICER_AI* p = FindElevatedOpponent(officer)) return p;
  }
  // The held link is tried this late so that the finders above can replace it. One within 500
  // units has already been returned by FindNearbyOpponent.
  if (S_OFFICER_AI* pHeld = HeldLink(officer)) return pHeld;
  if (S_OFFICER_AI* p = FindPairedMemberOpponent(officer)) return p;
  return FindFirstOpponent(officer);
}

S_OFFICER_AI* FindAlertOpponent(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr) return nullptr;
  const S_STANDOFF_HEADER& header = pParts->m_pAttackParties->m_Header;
  // An officer that is not held in the stand-off only looks at m_nOfficer[2], within 500 units,
  // and never when its own side is a player side. An officer that is held goes on to the loop
  // below.
  if (officer.m_nStance != 1 || (header.m_nState == kStandoffLine && officer.m_nActionParam != kLinkHeldAtPoint)) {
    if (IsPlayerSide(LinkOfficerSide(officer))) return nullptr;
    S_OFFICER_AI* pPlayer = officer.m_nOfficer[2] >= 0 ? LinkRecordAt(static_cast<uint32_t>(officer.m_nOfficer[2]))
                                                       : nullptr;
    if (pPlayer == nullptr || LinkGroundDistance(officer.m_vPos, pPlayer->m_vPos) > kLinkAlertPlayerRange) return nullptr;
    return IsLinkFollowable(officer, pPlayer) ? pPlayer : nullptr;
  }
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if (other.m_nStance != 1) continue;
    // In a ring, stance 1 is enough. In a line the other officer must also have action parameter
    // 600. In any other state nobody qualifies.
    const bool bHeld = header.m_nState == kStandoffRing ||
                       (header.m_nState == kStandoffLine && other.m_nActionParam == kLinkHeldAtPoint);
    if (!bHeld || !CanFollowLinked(officer, other)) continue;
    // Measured from the stand-off's position, not from the searching officer. The first match in
    // record order is taken.
    if (LinkGroundDistance(other.m_vPos, header.m_vPos) <= kLinkAlertPointRange) return &other;
  }
  return nullptr;
}

S_OFFICER_AI* FindPlanOpponent(S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nPlanSide >= kSideCount || officer.m_pUnitAi == nullptr ||
      officer.m_pUnitAi->m_pTroopAi == nullptr) {
    return nullptr;
  }
  const uint32_t dwTroop = officer.m_pUnitAi->m_pTroopAi->m_dwTroop;
  if (dwTroop >= kTroopCount) return nullptr;
  const S_SIDE_PLAN& plan = pState->m_SidePlan[officer.m_nPlanSide];
  const S_TROOP& ownTroop = pState->m_Troop[dwTroop];
  if ((ownTroop.m_wFlags2 & kLinkTroopPlanAttacker) != 0) {
    // An attacking troop's watched members face the defenders at the plan targets:
    // the first three the kind-1 target's troop leader, the next four the kind-2
    // targets' troop members, in target order.
    const uint32_t dwPosition = LinkMemberPosition(ownTroop, officer.m_pUnitAi->m_dwUnit);
    // The slot index i decides the target. If this member's position is 5 and m_nValue[4] is 5,
    // then i is 4 and it faces member 4 - 3 = 1 of the kind-2 troop. The first matching slot is
    // final: if its target cannot be followed the result is null and no later slot is tried.
    for (uint32_t i = 0; i < S_SIDE_PLAN::kValueCount; ++i) {
      if (plan.m_nValue[i] < 0 || static_cast<uint32_t>(plan.m_nValue[i]) != dwPosition) continue;
      if (i < kLinkPlanFirstList) {
        const S_TROOP* pTarget = LinkPlanTroop(*pState, plan, kLinkPlanKind1Troop);
        return pTarget != nullptr ? LinkPlanUnitOfficer(officer, *pState, GetTroopLeaderUnit(*pTarget)) : nullptr;
      }
      const S_TROOP* pTarget = LinkPlanTroop(*pState, plan, kLinkPlanKind2Troop);
      return pTarget != nullptr
                 ? LinkPlanUnitOfficer(officer, *pState, GetTroopMemberUnit(*pTarget, i - kLinkPlanFirstList))
                 : nullptr;
    }
    // An attacking troop's member that is in no slot does not fall through to the defender or
    // escort rules.
    return nullptr;
  }
  if (officer.m_pUnitAi->m_byPlanRole == kLinkPlanRoleDefender) {
    // A defender faces a member of the kind-0 targets' troop, one of four by a draw.
    const S_TROOP* pTarget = LinkPlanTroop(*pState, plan, kLinkPlanKind0Troop);
    if (pTarget == nullptr) return nullptr;
    // The mask keeps the two lowest bits, giving 0 to 3: a draw of 14 gives member 2. If that
    // member has no followable officer the result is null, without a second draw.
    const uint32_t dwMember = DrawRandom() & kLinkPlanDrawMask;
    return LinkPlanUnitOfficer(officer, *pState, GetTroopMemberUnit(*pTarget, dwMember));
  }
  // Any other task: the officer it escorts.
  S_OFFICER_AI* pEscorted =
      officer.m_nOfficer[0] >= 0 ? LinkRecordAt(static_cast<uint32_t>(officer.m_nOfficer[0])) : nullptr;
  return IsLinkFollowable(officer, pEscorted) ? pEscorted : nullptr;
}

S_OFFICER_AI* FindNearestPlayerOpponent(S_OFFICER_AI& officer) {
  const CPlayerInfo& info = GetPlayerInfo();
  S_OFFICER_AI* pBest = nullptr;
  // The range doubles as the first best distance and the compare is strict, so an officer at
  // exactly 2000 units is not taken, and of two at equal distance the earlier player record wins.
  float fBest = kLinkPlayerUnitRange;
  for (const S_PLAYER_RECORD& player : info.m_Player) {
    if (player.m_nOfficer < 0) continue;
    S_OFFICER_AI* pOther = LinkRecordAt(static_cast<uint32_t>(player.m_nOfficer));
    if (!IsLinkFollowable(officer, pOther)) continue;
    const float d = LinkGroundDistance(officer.m_vPos, pOther->m_vPos);
    if (d < fBest) {
      fBest = d;
      pBest = pOther;
    }
  }
  return pBest;
}

// The pointer is copied before the draw, so an opponent forgotten in this call can still be
// returned one last time. The draw is made even when nothing is remembered.
S_OFFICER_AI* TakeRememberedOpponent(S_OFFICER_AI& officer) {
  S_OFFICER_AI* pRemembered = officer.m_pRemembered;
  if (DrawRandom() % 100 < 10) officer.m_pRemembered = nullptr;
  return IsLinkFollowable(officer, pRemembered) ? pRemembered : nullptr;
}

S_OFFICER_AI* FindNearbyOpponent(S_OFFICER_AI& officer) {
  // A followable link within 500 units is kept even if another opponent stands closer, which stops
  // the officer from switching between near opponents.
  if (S_OFFICER_AI* pHeld = HeldLink(officer)) {
    if (LinkGroundDistance(officer.m_vPos, pHeld->m_vPos) <= kLinkNearbyHoldRange) return pHeld;
  }
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pNavMap == nullptr) return nullptr;
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(officer.m_vPos);
  S_OFFICER_AI* pBest = nullptr;
  float fBest = 0.0f;
  // Signed 64-bit values let cell 0 minus 1 become -1, which is clipped to 0, instead of wrapping
  // round to a huge index.
  const int64_t x = cell.m_dwX;
  const int64_t z = cell.m_dwZ;
  const auto clip = [](int64_t v) { return v < 0 ? 0 : (v > kLinkNavCellMax ? kLinkNavCellMax : v); };
  // The window is the officer's cell and its neighbours, three by three, and smaller at the map
  // edge: x = 383 covers only 382 and 383. A return inside the callback skips one id, not the
  // whole walk.
  pParts->m_pNavMap->GetHash().WalkWindow(clip(x - 1), clip(z - 1), clip(x + 1), clip(z + 1), [&](uint32_t dwId) {
    S_OFFICER_AI* pOther = LinkRecordAt(dwId);
    if (pOther == nullptr || pOther == &officer || !CanFollowLinked(officer, *pOther)) return;
    const float d = LinkGroundDistance(officer.m_vPos, pOther->m_vPos);
    // The null test lets the first candidate in; fBest starts at 0, and no distance is below that.
    if (pBest == nullptr || d < fBest) {
      fBest = d;
      pBest = pOther;
    }
  });
  return pBest;
}

S_OFFICER_AI* FindElevatedOpponent(S_OFFICER_AI& officer) {
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if ((other.m_dwFlags & kOfficerAiActive) == 0 || &other == &officer) continue;
    if (other.m_vPos[1] > officer.m_vPos[1] + kLinkElevatedRise) continue;
    if (CanFollowLinked(officer, other)) return &other;
  }
  return nullptr;
}

// Looks among the officers of the unit that the officer's own unit targets, and picks the one
// whose member number is closest to its own. Own number 2 against members 0 and 3 gives
// differences 2 and 1, so member 3 is chosen; on a tie the earlier one in the list stays. Distance
// plays no part.
S_OFFICER_AI* FindPairedMemberOpponent(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  CBattleState* pState = GetBattleState();
  const S_OFFICER_ENTRY* pOwn = LinkOfficerEntry(officer);
  if (pParts == nullptr || pState == nullptr || pOwn == nullptr || officer.m_pUnitAi == nullptr) return nullptr;
  const S_UNIT_AI* pTarget = officer.m_pUnitAi->m_pTarget;
  if (pTarget == nullptr || pTarget->m_dwUnit >= kUnitCount) return nullptr;
  const std::span<const S_TROOP_AI> troops =
      pParts->m_pTroopAi != nullptr ? std::span<const S_TROOP_AI>(pParts->m_pTroopAi, kTroopCount)
                                    : std::span<const S_TROOP_AI>();
  if (!CanUnitEngage(troops, officer.m_pUnitAi, pTarget)) return nullptr;
  const S_UNIT& unit = pState->m_Unit[pTarget->m_dwUnit];
  S_OFFICER_AI* pBest = nullptr;
  float fBest = 0.0f;
  for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr; pNode = unit.m_Links.GetNext(pNode)) {
    const auto* pEntry = reinterpret_cast<const S_OFFICER_ENTRY*>(pNode->m_Payload);
    if (pEntry == nullptr) continue;
    S_OFFICER_AI* pMember = LinkRecordAt(pEntry->m_dwActor);
    if (pMember == nullptr || !CanStartFollowing(officer, pMember)) continue;
    // Converted to float before subtracting so that a smaller number minus a larger one goes
    // negative for fabs rather than wrapping as unsigned.
    const float fDiff = std::fabs(static_cast<float>(pOwn->m_dwMember) - static_cast<float>(pEntry->m_dwMember));
    if (pBest == nullptr || fDiff < fBest) {
      fBest = fDiff;
      pBest = pMember;
    }
  }
  return pBest;
}

// The last resort has no distance limit and takes the lowest record that passes, so it gives null
// only when no other officer may be followed.
S_OFFICER_AI* FindFirstOpponent(S_OFFICER_AI& officer) {
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if (&other != &officer && CanFollowLinked(officer, other)) return &other;
  }
  return nullptr;
}
