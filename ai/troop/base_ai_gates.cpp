/*
 * The functions here work on base AI rows and their gate entries, which name a base and gate by
 * index; GateBase and GatePost turn those into battle-state records or null, and null means
 * nothing to do or a fixed answer. UpdateBaseAiGate switches an entry between idle and under
 * repair, and only entries under repair take workers through ClaimGateWorker, whose working count
 * then sets the repair speed. UpdateBaseAiRow rebuilds the threat bits that ThreatenAllGates adds
 * to and AreAllGatesThreatened reads. Gates are opened by a command written into the post, not by
 * changing its state.
 */
#include "ai/troop/base_ai_gates.h"

#include <algorithm>
#include <cmath>

#include "ai/route/ai_geometry.h"
#include "ai/world/side_workers.h"
#include "battle/core/battle_state.h"
#include "battle/records/base_record.h"
#include "battle/troops/player_info.h"
#include "stage/managers/base_post_operations.h"
#include "stage/managers/stage_base_manager.h"

namespace {

constexpr uint32_t kGateStateNone = 0;
constexpr uint32_t kGateStateClosed = 1;
constexpr uint32_t kGateStateBroken = 3;
// Spreads the rows over frames: base 3 is scanned on frames 3, 27, 51 and so on, so the route
// tests of all bases do not fall together.
constexpr uint32_t kRowFramePhase = 24;
constexpr uint32_t kGateFramePhase = 60;
constexpr uint32_t kMaxRepairPerSecond = 100;
constexpr float kPlayerNearGate = 3000.0f;
constexpr float kGateThreatReach = 8000.0f;
constexpr float kHostilePlayerNearGate = 4000.0f;
// An exclusive bound: capture states 0 and 1 count as in play, 2 itself does not.
constexpr uint32_t kCaptureStateInPlay = 2;
constexpr uint32_t kFreshEffectSeconds = 58;

// Flank offsets (x across, z along the gate's facing) by flank number mod 4.
constexpr float kGateFlankOffset[4][2] = {{-330.0f, -50.0f}, {330.0f, -200.0f}, {330.0f, -50.0f}, {-330.0f, -200.0f}};

S_BASE* GateBase(uint32_t dwBase) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwBase < kBaseCount ? &pState->m_Base[dwBase] : nullptr;
}

// The post behind an entry; null for an entry of no base.
S_BASE::S_POST* GatePost(const S_BASE_GATE_AI& entry) {
  S_BASE* pBase = GateBase(entry.m_byBase);
  return pBase != nullptr && entry.m_byGate < kBaseGateCount ? &pBase->m_Post[entry.m_byGate] : nullptr;
}

// Ground distance: component 1, the height, is left out. The differences are taken in double and
// only the result is rounded to float.
float GateDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dDx = static_cast<double>(vA[0]) - static_cast<double>(vB[0]);
  const double dDz = static_cast<double>(vA[2]) - static_cast<double>(vB[2]);
  return static_cast<float>(std::sqrt(dDx * dDx + dDz * dDz));
}

// GateDistance(a, b) <= fReach, with the square root taken only near the edge (where
// the float rounding of the distance decides).
bool IsGateWithin(const float (&vA)[4], const float (&vB)[4], float fReach) {
  const double dDx = static_cast<double>(vA[0]) - static_cast<double>(vB[0]);
  const double dDz = static_cast<double>(vA[2]) - static_cast<double>(vB[2]);
  const double dSquared = dDx * dDx + dDz * dDz;
  // The extra 1.0 keeps this early exit clear of float rounding. With a reach of 8000, anything
  // beyond 8001 is refused here, and everything nearer still gets the exact test below.
  const double dFar = static_cast<double>(fReach) + 1.0;
  if (dSquared > dFar * dFar) return false;
  return static_cast<float>(std::sqrt(dSquared)) <= fReach;
}

// The gate sits in the low byte, so base 2, gate 3 gives 515. A key is never negative and cannot
// be mistaken for kNoGateClaim.
int32_t GateClaimKey(const S_BASE_GATE_AI& entry) {
  return static_cast<int32_t>(entry.m_byBase) * 256 + static_cast<int32_t>(entry.m_byGate);
}

bool IsUnderRepair(const S_BASE_GATE_AI& entry) { return entry.m_byActive != 0 && entry.m_byIdle == 0; }

// The gate bits of the gates the base has.
uint8_t GatesOfBase(const S_BASE& base) {
  // Bit g stands for gate g, whether closed, open or broken: a base with gates 0 and 2 gives 5.
  uint8_t byGates = 0;
  for (uint32_t g = 0; g < kBaseGateCount; ++g) {
    if (base.m_Post[g].m_dwState != kGateStateNone) byGates = static_cast<uint8_t>(byGates | (1u << g));
  }
  return byGates;
}

uint32_t NodeBase(const CBattleState& state, uint32_t dwNode) {
  return dwNode < kAreaNodeCount ? state.m_AreaNode[dwNode].m_byBaseIndex : kAiNoBase;
}

}  // namespace

void UpdateBaseAiGate(S_BASE_GATE_AI* pEntry, const S_BASE_AI_STEP& step) {
  if (pEntry == nullptr || pEntry->m_byActive == 0) return;
  S_BASE::S_POST* pPost = GatePost(*pEntry);
  if (pPost == nullptr || pPost->m_dwState != kGateStateBroken) return;
  // GatePost returned a post, so the base is known to exist and the dereference cannot hit null.
  const S_BASE& base = *GateBase(pEntry->m_byBase);
  const bool bBusy = IsBaseObjectBusy(base, pEntry->m_byGate);
  // The frame in which the object turns busy only opens the entry for claims. Workers left from
  // before are dropped, and refresh and progress start with the next call.
  if (pEntry->m_byIdle != 0) {
    if (bBusy) {
      pEntry->m_byIdle = 0;
      ClearSideWorkers(pEntry->m_Worker);
    }
    return;
  }
  if (!bBusy) {
    pEntry->m_byIdle = 1;
    ClearSideWorkers(pEntry->m_Worker);
    return;
  }
  const bool bPlayerNear = GetNearestPlayerDistance(GetPlayerInfo(), pPost->m_vPos) < kPlayerNearGate;
  // Runs before the phase test because the workers are refreshed every frame, while progress is
  // added on one frame in 60.
  RefreshSlotWorkers(step.unitAi, pEntry->m_Worker, bPlayerNear);
  if (step.dwFrame % kGateFramePhase != pEntry->m_byGate % kGateFramePhase) return;
  // Three working soldiers add 3 levels each 60 frames; 120 would add 100.
  const uint32_t dwWorking = std::min(CountSlotWorkers(step.officerAi, pEntry->m_Worker), kMaxRepairPerSecond);
  AddBaseObjectLevel(base, pEntry->m_byGate, static_cast<int32_t>(dwWorking));
}

void UpdateBaseAiRow(S_BASE_AI* pRow, const S_BASE_AI_STEP& step) {
  const CBattleState* pState = GetBattleState();
  if (pRow == nullptr || pState == nullptr || pRow->m_byActive == 0 || pRow->m_byBase >= kBaseCount) return;
  if (step.dwFrame % kRowFramePhase != pRow->m_byBase % kRowFramePhase) return;
  const S_BASE& base = pState->m_Base[pRow->m_byBase];
  const uint32_t dwOwner = base.m_dwSide;
  // An ownerless base leaves before the reset below, so its row keeps the marks it last had.
  if (dwOwner >= kSideCount) return;
  const uint32_t dwBaseNode = base.m_dwPlaceNode;
  const uint32_t dwHostile = pState->m_Side[dwOwner].m_dwHostileMask;
  const uint8_t byGates = GatesOfBase(base);
  // Marks are rebuilt from zero on each pass, so those set by ThreatenAllGates last only until the
  // row's next full pass.
  pRow->m_byThreatenedGates = 0;
  // The index is used on both the span and the battle state's troops, so the smaller count bounds
  // it. A base without gates has an empty mask and ends the loop before the first troop.
  const uint32_t dwTroops = std::min<size_t>(kTroopCount, step.troopAi.size());
  for (uint32_t t = 0; t < dwTroops && (pRow->m_byThreatenedGates & byGates) != byGates; ++t) {
    const S_TROOP_AI& troopAi = step.troopAi[t];
    const S_TROOP& troop = pState->m_Troop[t];
    // The side's range is tested before the shift, since a side number too large for the mask
    // would make the shift undefined.
    if ((troopAi.m_dwFlags & kTroopAiActive) == 0 || (troop.m_wFlags & S_TROOP::kFlagHalted) != 0 ||
        troop.m_dwSide >= kSideCount || (dwHostile & (1u << troop.m_dwSide)) == 0) {
      continue;
    }
    const uint32_t dwNode = troopAi.m_byNode;
    if (dwNode == dwBaseNode) {
      pRow->m_byThreatenedGates = static_cast<uint8_t>(pRow->m_byThreatenedGates | byGates);
      break;
    }
    if (!AreNodesWithin1500(dwNode, dwBaseNode)) continue;
    const uint16_t wToBase = GetOpenRouteDistance(dwNode, dwBaseNode);
    for (uint32_t g = 0; g < kBaseGateCount; ++g) {
      const S_BASE::S_POST& post = base.m_Post[g];
      const uint8_t byBit = static_cast<uint8_t>(1u << g);
      if ((byGates & byBit) == 0 || (pRow->m_byThreatenedGates & byBit) != 0) continue;
      // The route test leaves out gates on the far side. If the troop's route to the base node is
      // 3000, a gate node at 2400 is marked and one at 3500 is not; an equal distance counts.
      if (IsGateWithin(troopAi.m_vPos, post.m_vPos, kGateThreatReach) &&
          GetOpenRouteDistance(dwNode, post.m_dwAreaNode) <= wToBase) {
        pRow->m_byThreatenedGates = static_cast<uint8_t>(pRow->m_byThreatenedGates | byBit);
      }
    }
  }
}

int32_t ClaimGateWorker(S_BASE_AI* pRow, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pRow == nullptr) return kNoGateClaim;
  for (S_BASE_GATE_AI& entry : pRow->m_Gate) {
    // AddSlotWorker is reached only for an entry under repair. When it refuses, the next gate is
    // tried, so lower gate numbers are offered the soldier first.
    if (IsUnderRepair(entry) && AddSlotWorker(entry.m_Worker, kPostWorkerCount, dwUnit, dwMember, dwOfficer)) {
      return GateClaimKey(entry);
    }
  }
  return kNoGateClaim;
}

int32_t RefreshGateWorker(S_BASE_AI* pRow, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  if (pRow == nullptr) return kNoGateClaim;
  for (S_BASE_GATE_AI& entry : pRow->m_Gate) {
    if (!IsUnderRepair(entry)) continue;
    for (S_SIDE_WORKER& worker : entry.m_Worker) {
      // Only an existing place is updated, none is added. A worker booked under the actorless
      // officer number can so take a real one without losing the place.
      if (worker.m_wUnit == dwUnit && worker.m_wMember == dwMember) {
        worker.m_wOfficer = static_cast<uint16_t>(dwOfficer);
        return GateClaimKey(entry);
      }
    }
  }
  return kNoGateClaim;
}

void DamageBaseGate(const S_BASE_GATE_AI& entry, int32_t nAmount) {
  const S_BASE* pBase = GateBase(entry.m_byBase);
  if (pBase == nullptr || entry.m_byGate >= kBaseGateCount) return;
  // Widened to 64 bits so that a large amount cannot overflow the subtraction. A value of 20 less
  // 20 leaves 0 and breaks the gate.
  const int64_t qwLeft = int64_t{GetBaseObjectValue(*pBase, entry.m_byGate)} - nAmount;
  if (qwLeft <= 0) {
    // Without a stage manager the gate is not broken and its value stays as it was.
    if (CStageBaseManager* pManager = CStageBaseManager::Get()) pManager->BreakGate(pBase->m_dwIndex, entry.m_byGate);
    return;
  }
  AddBaseObjectValue(*pBase, entry.m_byGate, -static_cast<float>(nAmount));
}

bool IsBaseGateIdleClosed(const S_BASE_GATE_AI& entry) {
  const S_BASE::S_POST* pPost = GatePost(entry);
  // The post is tested first, because a null post may mean that GateBase is null too.
  return entry.m_byActive != 0 && pPost != nullptr && !IsBaseObjectBusy(*GateBase(entry.m_byBase), entry.m_byGate) &&
         pPost->m_dwState == kGateStateClosed;
}

void GetBaseGatePosition(const S_BASE_GATE_AI& entry, float (&vOut)[4]) {
  const S_BASE::S_POST* pPost = GatePost(entry);
  if (pPost == nullptr) {
    ResetPosition(vOut);
    return;
  }
  std::copy(std::begin(pPost->m_vPos), std::end(pPost->m_vPos), vOut);
}

void GetBaseGateFlankPosition(const S_BASE_GATE_AI& entry, uint32_t dwFlank, float (&vPoint)[4], float* pfFacing) {
  float vGate[4];
  GetBaseGatePosition(entry, vGate);
  const S_BASE::S_POST* pPost = GatePost(entry);
  const double dFacing = pPost != nullptr ? pPost->m_fHeading : 0.0;
  const double dOx = kGateFlankOffset[dwFlank % 4][0];
  const double dOz = kGateFlankOffset[dwFlank % 4][1];
  const double dSin = std::sin(dFacing);
  const double dCos = std::cos(dFacing);
  // Turns the offset by the gate's heading. At heading 0, flank 0 stays (-330, -50); at a quarter
  // turn it becomes (-50, 330).
  const float vOffset[4] = {static_cast<float>(dOx * dCos + dOz * dSin), 0.0f,
                            static_cast<float>(dOz * dCos - dOx * dSin), 0.0f};
  float vRaw[4];
  for (int i = 0; i < 4; ++i) vRaw[i] = static_cast<float>(static_cast<double>(vGate[i]) + vOffset[i]);
  ClampVec4Components(vPoint, vRaw, 0.0f, kMapClampMax);
  if (pfFacing == nullptr) return;
  // Flanks with positive x turn a quarter to one side, the others to the opposite side. Heading
  // 3.0 on flank 1 gives 4.57, wrapped to -1.71; a single wrap is enough for headings already
  // between -pi and pi.
  double dTurned = dFacing + (dOx >= 0.0 ? zeb2::kPi / 2 : -zeb2::kPi / 2);
  if (dTurned > zeb2::kPi) {
    dTurned -= zeb2::kTwoPi;
  } else if (dTurned <= -zeb2::kPi) {
    dTurned += zeb2::kTwoPi;
  }
  *pfFacing = static_cast<float>(dTurned);
}

uint32_t FindGateByNode(const S_BASE_AI& row, uint32_t dwNode) {
  const S_BASE* pBase = GateBase(row.m_byBase);
  if (pBase == nullptr) return kNoBaseGate;
  for (uint32_t g = 0; g < kBaseGateCount; ++g) {
    const S_BASE::S_POST& post = pBase->m_Post[g];
    if (post.m_dwState != kGateStateNone && post.m_dwAreaNode == dwNode) return g;
  }
  return kNoBaseGate;
}

bool IsBaseFriendlyToSide(const S_BASE_AI& row, uint32_t dwSide) {
  const S_BASE* pBase = GateBase(row.m_byBase);
  // A base without an owner is friendly to nobody, so a false answer does not mean that it is
  // hostile.
  return pBase != nullptr && pBase->m_dwSide < kSideCount && !IsSideHostile(dwSide, pBase->m_dwSide);
}

bool AreAllGatesThreatened(const S_BASE_AI& row) {
  const S_BASE* pBase = GateBase(row.m_byBase);
  if (pBase == nullptr) return true;
  const uint8_t byGates = GatesOfBase(*pBase);
  return (row.m_byThreatenedGates & byGates) == byGates;
}

void ThreatenAllGates(S_BASE_AI* pRow) {
  const S_BASE* pBase = pRow != nullptr ? GateBase(pRow->m_byBase) : nullptr;
  if (pBase == nullptr) return;
  pRow->m_byThreatenedGates = static_cast<uint8_t>(pRow->m_byThreatenedGates | GatesOfBase(*pBase));
}

bool IsFreshHostileEffectOnBase(const S_BASE_AI& row, uint32_t dwSide) {
  const S_BASE* pBase = GateBase(row.m_byBase);
  return pBase != nullptr && pBase->m_dwKind < kCaptureStateInPlay && pBase->m_dwSide2 < kSideCount &&
         IsSideHostile(pBase->m_dwSide2, dwSide) && pBase->m_Gauge2.m_dwValue > kFreshEffectSeconds;
}

uint32_t GetOfficerGarrisonBase(std::span<const S_OFFICER_AI> officerAi, uint32_t dwOfficer) {
  if (dwOfficer >= officerAi.size()) return kAiNoBase;
  const S_UNIT_AI* pUnitAi = officerAi[dwOfficer].m_pUnitAi;
  if (pUnitAi == nullptr || pUnitAi->m_pTroopAi == nullptr) return kAiNoBase;
  const uint32_t dwTroop = pUnitAi->m_pTroopAi->m_dwTroop;
  // Garrison troops follow the base order from kFirstBaseTroop: troop 67 gives base 7.
  return dwTroop >= kFirstBaseTroop && dwTroop < kTroopCount ? dwTroop - kFirstBaseTroop : kAiNoBase;
}

void OnTroopCrossesArea(std::span<const S_BASE_AI> rows, uint32_t dwNodeA, uint32_t dwNodeB, uint32_t dwTroop,
                        uint32_t dwSide) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  const uint32_t dwBaseA = NodeBase(*pState, dwNodeA);
  const uint32_t dwBaseB = NodeBase(*pState, dwNodeB);
  // A garrison troop moves freely through its own base's gates.
  if (dwTroop >= kFirstBaseTroop && dwTroop < kTroopCount && (pState->m_Troop[dwTroop].m_wFlags & S_TROOP::kFlagHalted) == 0 &&
      (dwBaseA == dwTroop - kFirstBaseTroop || dwBaseB == dwTroop - kFirstBaseTroop)) {
    return;
  }
  const S_BASE_AI* pRow = nullptr;
  uint32_t dwGate = kNoBaseGate;
  // Node a is looked at first: a base there means the troop is leaving, and the gate is sought at
  // node b. Node b's base counts only when node a has none.
  if (dwBaseA < kBaseCount) {
    if (dwBaseA >= rows.size()) return;
    pRow = &rows[dwBaseA];
    const S_BASE* pBase = GateBase(pRow->m_byBase);
    if (pBase == nullptr || pBase->m_dwSide >= kSideCount || IsSideHostile(dwSide, pBase->m_dwSide)) return;
    dwGate = FindGateByNode(*pRow, dwNodeB);
  } else if (dwBaseB < kBaseCount) {
    if (dwBaseB >= rows.size()) return;
    pRow = &rows[dwBaseB];
    if (!IsBaseFriendlyToSide(*pRow, dwSide)) return;
    dwGate = FindGateByNode(*pRow, dwNodeA);
  } else {
    return;
  }
  if (dwGate >= kNoBaseGate) return;
  // Both branches have already resolved this row's base through GateBase, so the index is in
  // range.
  S_BASE& base = pState->m_Base[pRow->m_byBase];
  if (IsBaseObjectBusy(base, dwGate)) return;
  S_BASE::S_POST& post = base.m_Post[dwGate];

  // A player of a side the base is not friendly to, standing near the gate, keeps it
  // shut. Without players on the field nobody does.
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, post.m_vPos);
  if (dwPlayer < kMaxPlayers) {
    const S_PLAYER_RECORD& player = info.m_Player[dwPlayer];
    const uint32_t dwPlayerSide = player.m_nSide >= 0 ? static_cast<uint32_t>(player.m_nSide) : kAiNoSide;
    float vActor[4];
    // GetPlayerActorPosition must succeed before the distance is read, as it fills vActor. Only
    // the nearest player is asked, so a friendly one standing closer lets the gate open despite a
    // hostile one behind.
    if (!IsBaseFriendlyToSide(*pRow, dwPlayerSide) && GetPlayerActorPosition(player, vActor) &&
        GateDistance(vActor, post.m_vPos) <= kHostilePlayerNearGate) {
      return;
    }
  }
  post.m_dwWord = kGateCommandOpen;
}
