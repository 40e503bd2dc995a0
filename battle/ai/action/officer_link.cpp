/*
 * Settles which other officer an officer's AI is linked to, and keeps, replaces or drops that
 * link. Without kOfficerAiThinkNow, UpdateLink and UpdatePlayerUnitLink only test the held link;
 * with it they search again. UpdateLink searches through FindLinkCandidate, which tries the Find
 * functions in order of preference, and then gives a stand-off a chance to start. The link is a
 * pointer and a flag that change together in LinkOfficerAi and UnlinkOfficerAi.
 */
#include "battle/ai/action/officer_link.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/core/game_random.h"
#include "battle/ai/action/officer_rules.h"
#include "battle/ai/officer/attack_party_table.h"
#include "battle/ai/officer/officer_ai_record.h"
#include "battle/ai/officer/officer_queries.h"
#include "battle/ai/route/navigation_map.h"
#include "battle/ai/side/attack_parties.h"
#include "battle/ai/unit/unit_engagement.h"
#include "battle/ai/world/ai_records.h"
#include "battle/ai/world/ai_world_parts.h"
#include "battle/state/core/area_grid.h"
#include "battle/state/core/battle_state.h"
#include "battle/state/core/game_mode_state.h"
#include "battle/state/troops/player_info.h"

namespace {

constexpr float kLinkPlayerUnitRange = 2000.0f;
constexpr float kLinkNearbyHoldRange = 500.0f;
constexpr float kLinkAlertRange = 1000.0f;
constexpr float kLinkAlertPlayerRange = 500.0f;
constexpr float kLinkAlertPointRange = 1300.0f;
constexpr float kLinkElevatedRise = 500.0f;
constexpr int32_t kLinkHeldAtPoint = 600;
constexpr int32_t kLinkNavCellMax = 383;

// Height, element 1, is left out: (0, 900, 0) and (300, 0, 400) are 500 apart.
float LinkGroundDistance(const float (&a)[4], const float (&b)[4]) {
  const float dx = a[0] - b[0];
  const float dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Empty while the AI world parts or their officer table are absent, so loops over it run zero
// times and LinkRecordAt answers null.
std::span<S_OFFICER_AI> LinkOfficerRecords() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return {};
  return {pParts->m_pOfficerAi, kOfficerAiCount};
}

S_OFFICER_AI* LinkRecordAt(uint32_t dwId) {
  const std::span<S_OFFICER_AI> records = LinkOfficerRecords();
  return dwId < records.size() ? &records[dwId] : nullptr;
}

const S_OFFICER_ENTRY* LinkOfficerEntry(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && officer.m_nId < kOfficerEntryCount ? &pState->m_OfficerEntry[officer.m_nId] : nullptr;
}

uint32_t LinkOfficerSide(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = LinkOfficerEntry(officer);
  return pEntry != nullptr ? pEntry->m_dwSide : kSideCount;
}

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
  // Remainders 0 to 9 pass, one in ten. The draw comes before the link is looked at; moving it
  // below those tests would change how many random numbers are used.
  if (DrawRandom() % 100 >= 10) return;
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  if (pLinked == nullptr || (pLinked->m_dwFlags & kOfficerAiActive) == 0) return;
  if (officer.m_nStance != 1 || pLinked->m_nStance != 1) return;
  if ((pLinked->m_dwFlags & kOfficerAiPlayerUnit) == 0) return;
  if (LinkGroundDistance(officer.m_vPos, pLinked->m_vPos) > kLinkAlertRange) return;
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

}  // namespace

void UnlinkOfficerAi(S_OFFICER_AI& officer) {
  officer.m_pLinked = nullptr;
  officer.m_dwFlags &= ~kOfficerAiLinked;
}

// When a close-combat officer links to a target of another kind, its troop number is also written
// to the target's m_nClaimTroop; UnlinkOfficerAi does not take that claim back.
void LinkOfficerAi(S_OFFICER_AI& officer, S_OFFICER_AI& target) {
  officer.m_dwFlags |= kOfficerAiLinked;
  officer.m_pLinked = &target;
  if (!IsCloseCombatKind(&officer) || IsCloseCombatKind(&target)) return;
  if (officer.m_pUnitAi == nullptr || officer.m_pUnitAi->m_pTroopAi == nullptr) return;
  const uint32_t dwTroop = officer.m_pUnitAi->m_pTroopAi->m_dwTroop;
  if (dwTroop < kTroopCount) target.m_nClaimTroop = static_cast<uint8_t>(dwTroop);
}

// kOfficerAiPlanHome is dropped when following ends or a new search starts, but not when the held
// link is merely tested.
void UpdateLink(S_OFFICER_AI& officer) {
  if (!CanKeepFollowing(officer)) {
    officer.m_dwFlags &= ~kOfficerAiPlanHome;
    UnlinkOfficerAi(officer);
    return;
  }
  // Must be tested before FindLinkCandidate runs, as that clears the flag: one raised flag gives
  // one search.
  if ((officer.m_dwFlags & kOfficerAiThinkNow) != 0) {
    officer.m_dwFlags &= ~kOfficerAiPlanHome;
    if (S_OFFICER_AI* pFound = FindLinkCandidate(officer)) {
      LinkOfficerAi(officer, *pFound);
    } else {
      UnlinkOfficerAi(officer);
    }
  } else if (HeldLink(officer) == nullptr) {
    UnlinkOfficerAi(officer);
  }
  RaiseLinkAlert(officer);
}

// Takes the first followable record in table order, not the nearest: with record 4 at 1900 and
// record 9 at 300, record 4 wins. A distance of exactly 2000 still counts. kOfficerAiThinkNow is
// read but not cleared here.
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

// The first search that answers decides and later ones are not run. TakeRememberedOpponent draws a
// random number and may clear a field, so moving it alters more than the choice.
S_OFFICER_AI* FindLinkCandidate(S_OFFICER_AI& officer) {
  officer.m_dwFlags &= ~kOfficerAiThinkNow;
  const uint32_t dwFlags = officer.m_dwFlags;
  // An officer of a long-idle unit, neither cut off nor route-blocked, keeps a link that still
  // holds; without one, RandomPercent(80) ends the search with no link, and otherwise the full
  // search runs.
  if ((dwFlags & (kOfficerAiCutOff | kOfficerAiRouteBlocked1)) == 0 && officer.m_pUnitAi != nullptr &&
      (officer.m_pUnitAi->m_dwFlags & kUnitAiLongIdle) != 0) {
    if (S_OFFICER_AI* pHeld = HeldLink(officer)) return pHeld;
    if (RandomPercent(80)) return nullptr;
  }
  // This answer is final: null here means no link, without trying the searches below.
  if ((dwFlags & kOfficerAiParameterSetB) != 0) return FindAlertOpponent(officer);
  if (officer.m_nPlanSide < kOfficerAiNoPlanSide) {
    if (S_OFFICER_AI* p = FindPlanOpponent(officer)) return p;
  }
  if (IsCloseCombatKind(&officer)) {
    if (S_OFFICER_AI* p = FindNearestPlayerOpponent(officer)) return p;
  }
  if (S_OFFICER_AI* p = TakeRememberedOpponent(officer)) return p;
  if (S_OFFICER_AI* p = FindNearbyOpponent(officer)) return p;
  if (S_OFFICER_AI* p = FindNearestPlayerOpponent(officer)) return p;
  if (IsRiding(&officer)) {
    if (S_OFFICER_AI* p = FindElevatedOpponent(officer)) return p;
  }
  // A held link farther off is kept only once the searches above find nobody; FindNearbyOpponent
  // has already kept one within 500.
  if (S_OFFICER_AI* pHeld = HeldLink(officer)) return pHeld;
  if (S_OFFICER_AI* p = FindPairedMemberOpponent(officer)) return p;
  return FindFirstOpponent(officer);
}

S_OFFICER_AI* FindAlertOpponent(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr) return nullptr;
  const S_STANDOFF_HEADER& header = pParts->m_pAttackParties->m_Header;
  // An officer outside stance 1, or not held at its point in a line stand-off, may only take the
  // officer in slot 2, within 500; on the player's side it takes none.
  if (officer.m_nStance != 1 || (header.m_nState == kStandoffLine && officer.m_nActionParam != kLinkHeldAtPoint)) {
    if (IsPlayerSide(LinkOfficerSide(officer))) return nullptr;
    S_OFFICER_AI* pPlayer = officer.m_nOfficer[2] >= 0 ? LinkRecordAt(static_cast<uint32_t>(officer.m_nOfficer[2]))
                                                       : nullptr;
    if (pPlayer == nullptr || LinkGroundDistance(officer.m_vPos, pPlayer->m_vPos) > kLinkAlertPlayerRange) return nullptr;
    return IsLinkFollowable(officer, pPlayer) ? pPlayer : nullptr;
  }
  // First match in table order. A ring accepts officers in stance 1, a line only those whose
  // m_nActionParam is also 600; in another state nobody matches. The 1300 is measured from the
  // stand-off's point to the candidate, not from the searching officer.
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if (other.m_nStance != 1) continue;
    const bool bHeld = header.m_nState == kStandoffRing ||
                       (header.m_nState == kStandoffLine && other.m_nActionParam == kLinkHeldAtPoint);
    if (!bHeld || !CanFollowLinked(officer, other)) continue;
    if (LinkGroundDistance(other.m_vPos, header.m_vPos) <= kLinkAlertPointRange) return &other;
  }
  return nullptr;
}

S_OFFICER_AI* FindPlanOpponent(S_OFFICER_AI& officer) {
  // Only the escort task names its opponent through the officer's own slots; the
  // plan-troop and third-troop cases are not built yet.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_pUnitAi == nullptr || officer.m_pUnitAi->m_pTroopAi == nullptr) return nullptr;
  const uint32_t dwTroop = officer.m_pUnitAi->m_pTroopAi->m_dwTroop;
  if (dwTroop >= kTroopCount) return nullptr;
  if ((pState->m_Troop[dwTroop].m_wFlags2 & (1u << 9)) != 0) return nullptr;
  S_OFFICER_AI* pEscorted =
      officer.m_nOfficer[0] >= 0 ? LinkRecordAt(static_cast<uint32_t>(officer.m_nOfficer[0])) : nullptr;
  return IsLinkFollowable(officer, pEscorted) ? pEscorted : nullptr;
}

S_OFFICER_AI* FindNearestPlayerOpponent(S_OFFICER_AI& officer) {
  const CPlayerInfo& info = GetPlayerInfo();
  S_OFFICER_AI* pBest = nullptr;
  // The starting best is also the range limit: the comparison is strict, so exactly 2000 is out,
  // and of two equal distances the earlier player's officer stays.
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

S_OFFICER_AI* TakeRememberedOpponent(S_OFFICER_AI& officer) {
  // Read before the draw, so when the one-in-ten chance clears the memory this call can still
  // answer it; the clearing shows from the next call on.
  S_OFFICER_AI* pRemembered = officer.m_pRemembered;
  if (DrawRandom() % 100 < 10) officer.m_pRemembered = nullptr;
  return IsLinkFollowable(officer, pRemembered) ? pRemembered : nullptr;
}

S_OFFICER_AI* FindNearbyOpponent(S_OFFICER_AI& officer) {
  if (S_OFFICER_AI* pHeld = HeldLink(officer)) {
    if (LinkGroundDistance(officer.m_vPos, pHeld->m_vPos) <= kLinkNearbyHoldRange) return pHeld;
  }
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pNavMap == nullptr) return nullptr;
  const S_NAV_CELL_COORDS cell = GetNavCellCoords(officer.m_vPos);
  S_OFFICER_AI* pBest = nullptr;
  float fBest = 0.0f;
  // Signed 64-bit, so that cell 0 minus 1 is -1 and clips to 0 instead of wrapping to a huge
  // index.
  const int64_t x = cell.m_dwX;
  const int64_t z = cell.m_dwZ;
  const auto clip = [](int64_t v) { return v < 0 ? 0 : (v > kLinkNavCellMax ? kLinkNavCellMax : v); };
  // Covers the officer's own cell and its neighbours, cut at the edges: at cell 383 the window is
  // 382 to 383. A return inside the callback skips one officer, and the walk goes on.
  pParts->m_pNavMap->GetHash().WalkWindow(clip(x - 1), clip(z - 1), clip(x + 1), clip(z + 1), [&](uint32_t dwId) {
    S_OFFICER_AI* pOther = LinkRecordAt(dwId);
    if (pOther == nullptr || pOther == &officer || !CanFollowLinked(officer, *pOther)) return;
    const float d = LinkGroundDistance(officer.m_vPos, pOther->m_vPos);
    // The first candidate is taken whatever its distance, so the 0 in fBest is never compared.
    if (pBest == nullptr || d < fBest) {
      fBest = d;
      pBest = pOther;
    }
  });
  return pBest;
}

// Takes the first active, followable officer standing no more than 500 above this one: from height
// 100, 600 passes and 601 does not. There is no lower limit and no ground range.
S_OFFICER_AI* FindElevatedOpponent(S_OFFICER_AI& officer) {
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if ((other.m_dwFlags & kOfficerAiActive) == 0 || &other == &officer) continue;
    if (other.m_vPos[1] > officer.m_vPos[1] + kLinkElevatedRise) continue;
    if (CanFollowLinked(officer, other)) return &other;
  }
  return nullptr;
}

// Picks, in the unit that the officer's own unit targets, the member whose number is closest to
// its own: for member 3 against 0, 2 and 5 the differences are 3, 1 and 2, so 2 is chosen. On a
// tie the earlier in the list stays.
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
    // Converted to float before subtracting, as an unsigned 2 minus 5 would wrap to a huge value.
    const float fDiff = std::fabs(static_cast<float>(pOwn->m_dwMember) - static_cast<float>(pEntry->m_dwMember));
    if (pBest == nullptr || fDiff < fBest) {
      fBest = fDiff;
      pBest = pMember;
    }
  }
  return pBest;
}

// Last resort of FindLinkCandidate: no range limit, lowest table index first.
S_OFFICER_AI* FindFirstOpponent(S_OFFICER_AI& officer) {
  for (S_OFFICER_AI& other : LinkOfficerRecords()) {
    if (&other != &officer && CanFollowLinked(officer, other)) return &other;
  }
  return nullptr;
}
