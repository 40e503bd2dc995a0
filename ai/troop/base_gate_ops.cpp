/*
 * Keeps a base's gates, the area links through them and the garrison's standing points in
 * agreement with the battle around the base. UpdateBaseGates decides whether a gate should open or
 * close, from foreign officers inside, the base AI's mask and the hold countdown that
 * PlayerNearGatesStep renews and runs down. OpenBaseGate and CloseBaseGate carry that out and
 * change the stage object, the links and m_dwState together, so a change to one belongs with the
 * other two. MarkBrokenGates takes a gate out of this cycle, while UpdateGarrisonSlots works apart
 * from it, from route distances over open links.
 */
#include "ai/troop/base_gate_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "ai/route/ai_geometry.h"
#include "ai/navigation/destination_choices.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/records/base_record.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"
#include "stage/managers/base_post_operations.h"
#include "stage/managers/stage_base_manager.h"

namespace {

constexpr uint32_t kGateOpsNoSlot = S_BASE::kPointCount;
constexpr uint32_t kGateOpsCaptured = 1;
constexpr uint32_t kGateOpsInPlay = 2;
constexpr uint32_t kGateOpsExtraSlots = 2;
constexpr uint8_t kGateOpsLinkOpen = 2;
constexpr uint8_t kGateOpsLinkClosed = 1;

// Both links through the gate get the flag and kind.
void SetGateOpsLinks(uint32_t dwBase, uint32_t dwGate, uint8_t byValue) {
  const S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || dwGate >= S_BASE::kPostCount || pBase->m_dwPlaceNode >= kAreaNodeCount) return;
  float vAhead[4];
  float fHeading = 0.0f;
  if (!GetBaseEntryPointAhead(*pBase, dwGate, vAhead, &fHeading)) return;
  // The first call finds the neighbour and sets the link out; the second sets the link back, so
  // both directions through the gate carry the same value. With no neighbour found there is no
  // link back to set.
  const uint32_t dwNeighbour = SetAreaNodeLinkTowardPosition(pBase->m_dwPlaceNode, vAhead, byValue, byValue);
  if (dwNeighbour < kAreaNodeCount) SetAreaNodeLinkPair(dwNeighbour, pBase->m_dwPlaceNode, byValue, byValue);
}

// The horizontal distance from a to b is at most the reach, squared in double so the
// edge is exact for the distances positions give.
bool IsGateOpsWithin(const float (&vA)[4], const float (&vB)[4], float fReach) {
  const double dDx = static_cast<double>(vA[0]) - static_cast<double>(vB[0]);
  const double dDz = static_cast<double>(vA[2]) - static_cast<double>(vB[2]);
  const double dReach = static_cast<double>(fReach);
  // The edge counts as inside: an offset of 180 by 240 gives 32400 + 57600 = 90000, just the
  // square of 300.
  return dDx * dDx + dDz * dDz <= dReach * dReach;
}

double GateOpsDistanceSquared(const float (&vA)[4], const float (&vB)[4]) {
  const double dDx = static_cast<double>(vA[0]) - static_cast<double>(vB[0]);
  const double dDz = static_cast<double>(vA[2]) - static_cast<double>(vB[2]);
  return dDx * dDx + dDz * dDz;
}

// The nearest base in play of a side the owner fights, by open-links route from the
// base's node; 20 when none.
uint32_t FindGateOpsTargetBase(const CBattleState& state, const S_BASE& base) {
  uint32_t dwTarget = kBaseCount;
  uint32_t dwBest = std::numeric_limits<uint32_t>::max();
  for (uint32_t j = 0; j < kBaseCount; ++j) {
    const S_BASE& other = state.m_Base[j];
    if (other.m_dwKind >= kGateOpsInPlay || !state.IsSideHostile(base.m_dwSide, other.m_dwSide)) continue;
    const uint32_t dwDistance = GetOpenRouteDistance(base.m_dwPlaceNode, other.m_dwPlaceNode);
    // The strict test lets the lower index win a tie. A distance of the uint32_t maximum never
    // wins, so a base at that distance is not chosen.
    if (dwDistance < dwBest) {
      dwBest = dwDistance;
      dwTarget = j;
    }
  }
  return dwTarget;
}

// The gate the garrison faces: toward the target base's node, else away from the
// base's own gate-table node. 4 when the base has no gate.
uint32_t ChooseGateOpsFacingGate(const CBattleState& state, const S_BASE& base, uint32_t dwTarget) {
  uint32_t dwChosen = S_BASE::kPostCount;
  if (dwTarget < kBaseCount) {
    const uint32_t dwTargetNode = state.m_Base[dwTarget].m_dwPlaceNode;
    uint32_t dwBest = std::numeric_limits<uint32_t>::max();
    for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
      if (base.m_Post[g].m_dwState == kGateNone) continue;
      const uint32_t dwDistance = GetOpenRouteDistance(base.m_Post[g].m_dwAreaNode, dwTargetNode);
      // The first gate is taken whatever its distance, so a base with gates gets one even if all
      // distances are the uint32_t maximum.
      if (dwChosen == S_BASE::kPostCount || dwDistance < dwBest) {
        dwBest = dwDistance;
        dwChosen = g;
      }
    }
    return dwChosen;
  }
  const uint32_t dwOwnNode = GetBaseSlotNode(base);
  // Signed 64 bits let -1 lie below a distance of 0 and still hold the full uint32_t range, so the
  // first gate present beats the start value.
  int64_t nBest = -1;
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    if (base.m_Post[g].m_dwState == kGateNone) continue;
    const int64_t nDistance = GetOpenRouteDistance(dwOwnNode, base.m_Post[g].m_dwAreaNode);
    if (nDistance > nBest) {
      nBest = nDistance;
      dwChosen = g;
    }
  }
  return dwChosen;
}

void SetGateOpsSlot(S_BASE::S_POINT* pSlot, const float (&vPos)[4], float fHeading) {
  pSlot->m_vPos[0] = vPos[0], pSlot->m_vPos[1] = vPos[1], pSlot->m_vPos[2] = vPos[2], pSlot->m_vPos[3] = 1.0f;
  pSlot->m_dwWord = std::bit_cast<uint32_t>(fHeading);
}

}  // namespace

void SetGateLinksOpen(uint32_t dwBase, uint32_t dwGate) { SetGateOpsLinks(dwBase, dwGate, kGateOpsLinkOpen); }

void SetGateLinksClosed(uint32_t dwBase, uint32_t dwGate) { SetGateOpsLinks(dwBase, dwGate, kGateOpsLinkClosed); }

void OpenBaseGate(uint32_t dwBase, uint32_t dwGate) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || dwGate >= S_BASE::kPostCount) return;
  S_BASE::S_POST& post = pBase->m_Post[dwGate];
  // The gate changes only from rest: a request to open during the closing motion is dropped, and
  // UpdateBaseGates asks again on a later call if the gate should still open.
  if (post.m_dwState != kGateClosed || !IsBaseObjectState2(*pBase, dwGate) || IsBaseObjectBusy(*pBase, dwGate)) return;
  // The manager names its motions the other way round: a closed gate's object rests in state 2,
  // and CloseGate takes it back to the placed pose 0, which is the open gate.
  if (CStageBaseManager* pManager = CStageBaseManager::Get()) pManager->CloseGate(pBase->m_dwIndex, dwGate);
  SetGateLinksOpen(dwBase, dwGate);
  post.m_dwState = kGateOpen;
}

void CloseBaseGate(uint32_t dwBase, uint32_t dwGate) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr || dwGate >= S_BASE::kPostCount) return;
  S_BASE::S_POST& post = pBase->m_Post[dwGate];
  if (post.m_dwState != kGateOpen || !IsBaseObjectIdle(*pBase, dwGate) || IsBaseObjectBusy(*pBase, dwGate)) return;
  if (CStageBaseManager* pManager = CStageBaseManager::Get()) pManager->OpenGate(pBase->m_dwIndex, dwGate);
  SetGateLinksClosed(dwBase, dwGate);
  // The state changes when the motion starts, not when it ends, so the object tests above are what
  // hold off a reversal until the object comes to rest.
  post.m_dwState = kGateClosed;
}

void OpenAllBaseGates(uint32_t dwBase) {
  const S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr) return;
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    if (pBase->m_Post[g].m_dwState != kGateNone) OpenBaseGate(dwBase, g);
  }
}

void MarkBrokenGates(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr) return;
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    S_BASE::S_POST& post = pBase->m_Post[g];
    // IsBaseObjectBusy serves here as the sign of a destroyed object. No method here leads out of
    // kGateBroken, so a gate is marked, and its links opened, once.
    if (post.m_dwState == kGateNone || post.m_dwState == kGateBroken || !IsBaseObjectBusy(*pBase, g)) continue;
    post.m_dwState = kGateBroken;
    SetGateLinksOpen(dwBase, g);
  }
}

void PlayerNearGatesStep(uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr) return;
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = std::min(info.m_dwPlayerCount, kMaxPlayers);
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const S_PLAYER_RECORD& player = info.m_Player[p];
    // A player without a side takes no part in the battle's sides.
    if (player.m_nSide < 0 || static_cast<uint32_t>(player.m_nSide) >= kSideCount) continue;
    if (IsSideHostile(static_cast<uint32_t>(player.m_nSide), pBase->m_dwSide)) continue;
    float vActor[4];
    if (!GetPlayerActorPosition(player, vActor)) continue;
    for (S_BASE::S_POST& post : pBase->m_Post) {
      if (post.m_dwState == kGateNone || post.m_dwState == kGateBroken) continue;
      if (IsGateOpsWithin(post.m_vPos, vActor, kGatePlayerReach)) {
        post.m_dwWord = kGateHoldSeconds;
        break;
      }
    }
  }
  for (S_BASE::S_POST& post : pBase->m_Post) {
    // The countdown runs in the same step that sets it: a fresh 4 reads 3 afterwards, then 2, 1
    // and 0 once the player is gone. The test for 0 keeps the unsigned word from wrapping.
    if (post.m_dwState != kGateNone && post.m_dwWord > 0) --post.m_dwWord;
  }
}

void UpdateBaseGates(const uint32_t (&adwCounts)[kSideCount], uint32_t dwBase) {
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pBase == nullptr) return;
  bool bHostile = false;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (s != pBase->m_dwSide && adwCounts[s] > 0) bHostile = true;
  }
  // The flag is set before the early return so it stays current while all gates are being opened.
  // GetBaseRallyNode reads it to choose where new members appear. An alert by itself does not open
  // the gates.
  pBase->m_byFlag = (bHostile || IsGarrisonAlerted(dwBase)) ? 1 : 0;
  if (bHostile || pBase->m_dwKind == kGateOpsCaptured) {
    OpenAllBaseGates(dwBase);
    return;
  }
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const uint8_t byWantClosed =
      pParts != nullptr && pParts->m_pBaseAi != nullptr ? pParts->m_pBaseAi[dwBase].m_byThreatenedGates : 0;
  for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
    const S_BASE::S_POST& post = pBase->m_Post[g];
    if (post.m_dwState == kGateNone) continue;
    // Bit g stands for gate g: a mask of 5 asks for gates 0 and 2 to close once their holds are 0,
    // while 1 and 3 open.
    if (post.m_dwWord == 0 && (byWantClosed >> g & 1u) != 0) {
      CloseBaseGate(dwBase, g);
    } else {
      OpenBaseGate(dwBase, g);
    }
  }
}

bool IsGarrisonAlerted(uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return false;
  const uint32_t dwGarrison = kFirstBaseTroop + dwBase;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Contact counts only while the garrison is in play; otherwise the answer rests on the census
  // node below.
  if (pParts != nullptr && pParts->m_pTroopAi != nullptr &&
      (pState->m_Troop[dwGarrison].m_wFlags & S_TROOP::kFlagsOutOfPlay) == 0 &&
      (pParts->m_pTroopAi[dwGarrison].m_dwFlags & kTroopAiInContact) != 0) {
    return true;
  }
  if (pParts == nullptr || pParts->m_pCensus == nullptr || pParts->m_pNavMap == nullptr) return false;
  const uint32_t dwNode = pParts->m_pCensus[dwBase].m_byNode;
  return dwNode < kAreaNodeCount && IsHostileSideInNode(*pParts->m_pNavMap, pState->m_Base[dwBase].m_dwSide, dwNode);
}

void UpdateGarrisonSlots(uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  S_BASE* pBase = FindBattleBase(dwBase);
  if (pState == nullptr || pBase == nullptr) return;
  S_BASE& base = *pBase;
  if (base.m_dwKind != 0 || base.m_dwWord2 >= kGateOpsNoSlot) return;

  const uint32_t dwTarget = FindGateOpsTargetBase(*pState, base);
  const uint32_t dwGate = ChooseGateOpsFacingGate(*pState, base, dwTarget);
  if (dwGate >= S_BASE::kPostCount) return;
  float vAhead[4];
  float fHeading = 0.0f;
  if (!GetBaseEntryPointAhead(base, dwGate, vAhead, &fHeading)) return;
  SetGateOpsSlot(&base.m_Point[base.m_dwWord2], vAhead, fHeading);

  if (base.m_dwPlaceKind != 0 && base.m_dwPlaceKind != 2) return;
  const uint32_t dwCandidates = std::min(base.m_dwWord3, S_BASE::kPositionCount);
  bool abTaken[S_BASE::kPositionCount] = {};
  for (uint32_t e = 0; e < kGateOpsExtraSlots; ++e) {
    const uint32_t dwSlot = base.m_dwWordPair[e];
    // An unused first index ends the loop, so a second index behind it is not looked at.
    if (dwSlot >= kGateOpsNoSlot) break;
    uint32_t dwBest = S_BASE::kPositionCount;
    double dBest = 0.0;
    for (uint32_t c = 0; c < dwCandidates; ++c) {
      if (abTaken[c]) continue;
      // Candidates are measured from the point ahead of the gate. With squared distances 100, 50
      // and 80 the first extra slot takes the second candidate and the next slot the third.
      const double dDistance = GateOpsDistanceSquared(base.m_vPosition[c], vAhead);
      if (dwBest == S_BASE::kPositionCount || dDistance < dBest) {
        dBest = dDistance;
        dwBest = c;
      }
    }
    // No unused candidate left: the slot keeps its place rather than taking a point
    // past the list.
    if (dwBest == S_BASE::kPositionCount) break;
    abTaken[dwBest] = true;
    SetGateOpsSlot(&base.m_Point[dwSlot], base.m_vPosition[dwBest],
                   std::bit_cast<float>(base.m_dwPositionWord[dwBest]));
  }
}
