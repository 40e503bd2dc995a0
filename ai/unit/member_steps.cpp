/*
 * Moves fighters between units, creates and revives units, and takes them out of play, keeping
 * slot masks, living counts and linked officer entries in step. A bit in a unit's first mask means
 * the slot is present; the same bit in the second mask means that fighter is embodied and has an
 * officer entry, otherwise it is abstract. Embodied fighters move one at a time with their entry,
 * abstract ones mostly as a number. HandOverUnitFighters runs both transfers and then ends the
 * source through MarkUnitDefeated, for a lost leader, and RetireUnitIfEmpty, for a unit with
 * nobody alive, which can in turn finish the whole troop and stop its AI.
 */
#include "ai/unit/member_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/navigation/navigation_map.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_release.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint32_t kMemberStepMaxSlots = 30;
constexpr uint32_t kMemberStepMaxJob = 28;
constexpr uint32_t kMemberStepMaxUnitType = 466;
constexpr uint32_t kMemberStepMaxRespawned = 29;
constexpr uint32_t kMemberStepFullValue = 1000;
constexpr uint32_t kMemberStepMaxCandidates = 10;
constexpr uint32_t kMemberStepLastNamed = 331;
constexpr float kMemberStepMapEdge = 96000.0f;

constexpr uint8_t kMemberStepUnitNotPlaced = 1u << 0;
constexpr uint8_t kMemberStepUnitNoLeader = 1u << 1;
constexpr uint8_t kMemberStepUnitOutOfAction = 1u << 2;
constexpr uint16_t kMemberStepTroopNotPlaced = 1u << 0;
constexpr uint16_t kMemberStepTroopFinished = 1u << 2;
constexpr uint16_t kMemberStepSiegeCrew = 1u << 7;
constexpr uint16_t kMemberStepPlanOrGarrison = 1u << 11;
constexpr uint16_t kMemberStepSidePlan = 1u << 12;

// Shared by the whole program. MarkUnitDefeated tests each function pointer before calling it, so
// either one may be null.
S_MEMBER_STEP_HOOKS g_MemberStepHooks;

// Null for an index past the end, which lets callers pass kUnitCount to mean no unit.
S_UNIT* MemberStepUnit(uint32_t dwUnit) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwUnit < kUnitCount ? &pState->m_Unit[dwUnit] : nullptr;
}

S_TROOP* MemberStepTroop(uint32_t dwTroop) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwTroop < kTroopCount ? &pState->m_Troop[dwTroop] : nullptr;
}

// A slot of 32 or more yields an empty mask, so setting, clearing or testing it does nothing
// instead of shifting past the word.
uint32_t MemberStepBit(uint32_t dwSlot) { return dwSlot < 32 ? 1u << dwSlot : 0u; }
bool MemberStepHas(uint32_t dwMask, uint32_t dwSlot) { return (dwMask & MemberStepBit(dwSlot)) != 0; }
// Capped at 30 so that loops over the slots stay within the mask bits and the local arrays of
// kMemberStepMaxSlots.
uint32_t MemberStepCapacity(const S_UNIT& u) { return std::min(u.m_dwWord7, kMemberStepMaxSlots); }
// Takes a signed 64-bit count so that removing one from zero clamps to 0 rather than wrapping to a
// huge number; the upper limit is the unit's capacity in m_dwWord7.
uint32_t MemberStepCapAlive(int64_t n, const S_UNIT& u) {
  return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(u.m_dwWord7)));
}

const S_JOB_DATA* MemberStepJobOf(const S_UNIT& u) { return GetJobData(std::min(u.m_dwJob, kMemberStepMaxJob)); }

// The job's unit type of fighter slot i (slot 0, the leader, has none).
uint32_t MemberStepSlotType(const S_UNIT& u, uint32_t dwSlot) {
  const S_JOB_DATA* pJob = MemberStepJobOf(u);
  // The form list leaves out the leader, so slot 3 reads entry 2. Slots past the list have no
  // type.
  if (pJob == nullptr || dwSlot == 0 || dwSlot > std::size(pJob->m_nForm)) return kUnitTypeNone;
  return static_cast<uint32_t>(pJob->m_nForm[dwSlot - 1]);
}

int32_t MemberStepTypeKind(uint32_t dwType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwType);
  // Slots without a known type all get kind -1 and therefore match one another when fighters are
  // placed by kind.
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

uint32_t MemberStepPersonId(uint32_t dwType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwType);
  // The fallback 394 lies above kMemberStepLastNamed, so a unit of unknown type is not announced
  // as a defeated officer.
  return pType != nullptr ? static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordType]) : 394u;
}

bool MemberStepJobClass(const S_UNIT& u) {
  const S_JOB_DATA* pJob = MemberStepJobOf(u);
  return pJob != nullptr && pJob->m_abyFlag[2] != 0;
}

S_UNIT_AI* MemberStepUnitAi(uint32_t dwUnit) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  return pWorld != nullptr && dwUnit < kUnitCount ? &pWorld->m_pUnitAi[dwUnit] : nullptr;
}

void MemberStepStartUnitAi(uint32_t dwUnit) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld == nullptr || dwUnit >= kUnitCount) return;
  StartUnitAiRecord(&pWorld->m_pUnitAi[dwUnit], dwUnit, std::span<S_TROOP_AI, kTroopCount>(pWorld->m_pTroopAi, kTroopCount), &pWorld->m_pNavMap->GetHash());
}

void MemberStepStartUnitAiUnlessActive(uint32_t dwUnit) {
  const S_UNIT_AI* pAi = MemberStepUnitAi(dwUnit);
  // Leaves a running record alone; starting it again would reset a unit that is already thinking.
  if (pAi != nullptr && (pAi->m_dwFlags & kUnitAiActive) == 0) MemberStepStartUnitAi(dwUnit);
}

// The fighter counts of a full unit of the job: fighters f and the soldier pool g.
struct S_MEMBER_STEP_JOB_COUNTS {
  uint32_t m_dwFighters;
  uint32_t m_dwPool;
};
S_MEMBER_STEP_JOB_COUNTS MemberStepJobCounts(uint32_t dwJob) {
  const S_JOB_DATA* pJob = GetJobData(dwJob);
  if (pJob == nullptr) return {0, 0};
  // Negative table values become 0 before the cast, as -1 would otherwise turn into over four
  // billion fighters.
  return {static_cast<uint32_t>(std::max(pJob->m_nFormCount, 0)), static_cast<uint32_t>(std::max(pJob->m_nValue1, 0))};
}

// MemberStepCapacity, soldiers alive and respawned count of a fresh unit whose job has f fighters.
void MemberStepSetFreshCounts(S_UNIT& u, uint32_t f) {
  // For 10 fighters this gives capacity 10, 10 alive and 9 in m_dwWord17, which leaves out the
  // leader. For 40 it gives 30, 30 and 29.
  u.m_dwWord7 = f == 0 ? 1u : std::min(f, kMemberStepMaxSlots);
  u.m_dwWord8 = std::min(f, u.m_dwWord7);
  u.m_dwWord17 = std::min(f - 1u, kMemberStepMaxRespawned);  // f - 1 unsigned: 0 gives the cap
}

// Slots 0 .. n - 1 present and abstract; n is at most 30, so no shift runs past the word.
void MemberStepSetAbstractSlots(S_UNIT& u, uint32_t n) {
  // For n = 5 the first mask becomes 0x1F and the second 0: five fighters present, none of them
  // embodied. Earlier bits are replaced, not merged.
  const uint32_t dwCount = std::min(n, kMemberStepMaxSlots);
  const uint32_t dwMask = dwCount >= 32 ? ~0u : (1u << dwCount) - 1u;
  u.m_dwFirstMask = dwMask;
  u.m_dwSecondMask = 0;
}

S_OFFICER_ENTRY* MemberStepFindOfficer(const S_UNIT& u, uint32_t dwMember) {
  // Walks the unit's linked entries for the one holding the slot. The result is the live record,
  // so changes to it take effect at once.
  for (S_POOLED_NODE* pNode = u.m_Links.GetFirst(); pNode != nullptr; pNode = u.m_Links.GetNext(pNode)) {
    S_OFFICER_ENTRY* pEntry = reinterpret_cast<S_OFFICER_ENTRY*>(pNode->m_Payload);
    if (pEntry != nullptr && pEntry->m_dwMember == dwMember) return pEntry;
  }
  return nullptr;
}

}  // namespace

void SetMemberStepHooks(const S_MEMBER_STEP_HOOKS& hooks) { g_MemberStepHooks = hooks; }
const S_MEMBER_STEP_HOOKS& GetMemberStepHooks() { return g_MemberStepHooks; }

// ---- member steps --------------------------------------------------------------------

void MoveEmbodiedFighter(uint32_t dwSource, uint32_t dwEntry, uint32_t dwDest, uint32_t dwDestSlot,
                         uint32_t dwSourceSlot) {
  S_UNIT* pS = MemberStepUnit(dwSource);
  S_UNIT* pD = MemberStepUnit(dwDest);
  CBattleState* pState = GetBattleState();
  // A unit pointer is only non-null when the battle state exists, so pState needs no test of its
  // own. The destination slot must be free, since its bits are simply set.
  if (pS == nullptr || pD == nullptr || dwEntry >= kOfficerEntryCount) return;
  S_OFFICER_ENTRY* pEntry = &pState->m_OfficerEntry[dwEntry];
  pS->m_dwFirstMask &= ~MemberStepBit(dwSourceSlot);
  pS->m_dwSecondMask &= ~MemberStepBit(dwSourceSlot);
  // Taken off the source's list before being appended to the destination's, so that the entry is
  // never linked to two units at once.
  RemoveUnitLink(pS, pEntry);
  pS->m_dwWord8 = MemberStepCapAlive(int64_t{pS->m_dwWord8} - 1, *pS);
  pD->m_dwFirstMask |= MemberStepBit(dwDestSlot);
  pD->m_dwSecondMask |= MemberStepBit(dwDestSlot);
  AppendUnitLink(pD, pEntry);
  // A unit that had been retired is back in action as soon as it receives a fighter, and its AI is
  // started below if it was not running.
  pD->m_byFlags &= static_cast<uint8_t>(~kMemberStepUnitOutOfAction);
  pD->m_dwWord8 = MemberStepCapAlive(int64_t{pD->m_dwWord8} + 1, *pD);
  MemberStepStartUnitAiUnlessActive(dwDest);
  if (const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts(); pWorld != nullptr && dwEntry < kOfficerAiCount) {
    // Without this the officer's AI would go on following the unit it has just left.
    pWorld->m_pOfficerAi[dwEntry].m_pUnitAi = &pWorld->m_pUnitAi[dwDest];
  }
  pEntry->m_dwUnit = dwDest;
  pEntry->m_dwMember = dwDestSlot;
}

void MoveEmbodiedFighters(uint32_t dwDest, uint32_t dwSource) {
  S_UNIT* pS = MemberStepUnit(dwSource);
  S_UNIT* pD = MemberStepUnit(dwDest);
  if (pS == nullptr || pD == nullptr || pS == pD) return;
  // An embodied leader goes first and takes the unit's identity along: type, strength and officer
  // entry pass to the destination, which then counts as led again.
  if ((pS->m_byFlags & kMemberStepUnitNoLeader) == 0 && MemberStepHas(pS->m_dwFirstMask, 0) && MemberStepHas(pS->m_dwSecondMask, 0)) {
    pD->m_dwUnitType = std::min(pS->m_dwUnitType, kMemberStepMaxUnitType);
    pD->m_dwStrength = std::min(pS->m_dwStrength, kMemberStepFullValue);
    pD->m_byFlags &= static_cast<uint8_t>(~kMemberStepUnitNoLeader);
    if (S_OFFICER_ENTRY* pLeader = FindUnitLink(*pS, 0); pLeader != nullptr) {
      MoveEmbodiedFighter(dwSource, pLeader->m_dwActor, dwDest, 0, 0);
    }
    pD->m_dwOfficerEntry = pS->m_dwOfficerEntry;
    // The entry index now belongs to the destination; kOfficerEntryCount marks the source as
    // having none.
    pS->m_dwOfficerEntry = kOfficerEntryCount;
  }
  // One cursor per fighter kind, so fighters of a kind fill the destination's slots of
  // that kind from the bottom up.
  struct S_KIND_CURSOR {
    int32_t m_nKind;
    uint32_t m_dwNext;
  };
  // Source slots 1 to 29 can yield at most 29 different kinds, so the array can't overflow.
  S_KIND_CURSOR aCursor[kMemberStepMaxSlots];
  uint32_t dwCursors = 0;
  const uint32_t dwSourceCap = MemberStepCapacity(*pS);
  const uint32_t dwDestCap = MemberStepCapacity(*pD);
  // If destination slots 1, 2 and 3 are free with kinds A, B and A, two A fighters land in 1 and 3
  // and a B fighter in 2. After the first A the cursor for that kind stands at 2, so slot 1 is not
  // looked at again.
  for (uint32_t i = 1; i < dwSourceCap; ++i) {
    if (!MemberStepHas(pS->m_dwFirstMask, i) || !MemberStepHas(pS->m_dwSecondMask, i)) continue;
    S_OFFICER_ENTRY* pEntry = pS->m_Links.IsEmpty() ? nullptr : MemberStepFindOfficer(*pS, i);
    const int32_t nKind = MemberStepTypeKind(MemberStepSlotType(*pS, i));
    S_KIND_CURSOR* pCursor = nullptr;
    for (uint32_t c = 0; c < dwCursors; ++c) {
      if (aCursor[c].m_nKind == nKind) pCursor = &aCursor[c];
    }
    if (pCursor == nullptr) {
      aCursor[dwCursors] = {nKind, 1};
      pCursor = &aCursor[dwCursors++];
    }
    uint32_t j = pCursor->m_dwNext;
    while (j < dwDestCap && (MemberStepHas(pD->m_dwFirstMask, j) || MemberStepTypeKind(MemberStepSlotType(*pD, j)) != nKind)) ++j;
    // No free slot of this kind is left: the fighter stays with the source, while those of other
    // kinds may still find room.
    if (j >= dwDestCap) continue;
    pCursor->m_dwNext = j + 1;
    if (pEntry != nullptr) MoveEmbodiedFighter(dwSource, pEntry->m_dwActor, dwDest, j, i);
  }
}

void TransferAbstractFighters(uint32_t dwSource, uint32_t dwDest) {
  S_UNIT* pS = MemberStepUnit(dwSource);
  S_UNIT* pD = MemberStepUnit(dwDest);
  if (pS == nullptr || pD == nullptr || pS == pD) return;
  // An abstract leader has no entry to move, so the masks, counts, type and strength are changed
  // directly. This comes before the room calculation, which depends on whether the destination has
  // a leader.
  if ((pS->m_byFlags & kMemberStepUnitNoLeader) == 0 && MemberStepHas(pS->m_dwFirstMask, 0) && !MemberStepHas(pS->m_dwSecondMask, 0)) {
    pD->m_dwFirstMask |= 1u;
    pD->m_dwSecondMask &= ~1u;
    pD->m_dwWord8 = MemberStepCapAlive(int64_t{pD->m_dwWord8} + 1, *pD);
    pS->m_dwFirstMask &= ~1u;
    pS->m_dwSecondMask &= ~1u;
    pS->m_dwWord8 = MemberStepCapAlive(int64_t{pS->m_dwWord8} - 1, *pS);
    pD->m_dwUnitType = std::min(pS->m_dwUnitType, kMemberStepMaxUnitType);
    pD->m_dwStrength = std::min(pS->m_dwStrength, kMemberStepFullValue);
    pD->m_byFlags &= static_cast<uint8_t>(~kMemberStepUnitNoLeader);
  }
  // Slot 0 stays reserved while the destination has no leader: capacity 10 with 4 alive and no
  // leader leaves 10 - 4 - 1 = 5. If the source's m_dwWord17 is 3, only 3 move.
  const int64_t nRoom = int64_t{pD->m_dwWord7} - pD->m_dwWord8 - (MemberStepHas(pD->m_dwFirstMask, 0) ? 0 : 1);
  const uint32_t n = static_cast<uint32_t>(std::clamp<int64_t>(nRoom, 0, pS->m_dwWord17));
  if (n == 0) return;
  // Per-soldier pools; a unit of one slot has no soldier slots and so a pool of 0.
  const uint32_t dwPerS = pS->m_dwWord7 > 1 ? pS->m_dwWord14 / (pS->m_dwWord7 - 1) : 0;
  const uint32_t dwPerD = pD->m_dwWord7 > 1 ? pD->m_dwWord14 / (pD->m_dwWord7 - 1) : 0;
  double dRatio = 0.0;
  if (pS->m_dwWord17 != 0 && pS->m_dwWord7 > 1) {
    // The ratio compares what each remaining soldier has with a full share. With m_dwWord14 at 900
    // and capacity 10 a full share is 100; 300 left in m_dwWord13 for 6 soldiers is 50 each, so
    // the ratio is 0.5.
    const double dDivisor = static_cast<double>(pS->m_dwWord14) / (pS->m_dwWord7 - 1);
    if (dDivisor != 0.0) dRatio = (static_cast<double>(pS->m_dwWord13) / pS->m_dwWord17) / dDivisor;
  }
  // Destination.
  pD->m_dwWord8 = MemberStepCapAlive(int64_t{pD->m_dwWord8} + n, *pD);
  pD->m_dwWord17 = std::min(pD->m_dwWord17 + n, kMemberStepMaxRespawned);
  // Four soldiers with a full share of 100 and a ratio of 0.5 bring 200. Each brings at least 1,
  // and the total can't lift the destination above its own full pool.
  const uint64_t qwGain = std::max<uint64_t>(n, static_cast<uint64_t>(dwPerS * static_cast<double>(n) * dRatio));
  pD->m_dwWord13 = static_cast<uint32_t>(std::min<uint64_t>(pD->m_dwWord13 + qwGain, pD->m_dwWord14));
  uint32_t dwLeft = n;
  // Fills the lowest free slots and starts at 1, because slot 0 is only for a leader.
  for (uint32_t j = 1; j < MemberStepCapacity(*pD) && dwLeft > 0; ++j) {
    if (MemberStepHas(pD->m_dwFirstMask, j)) continue;
    pD->m_dwFirstMask |= MemberStepBit(j);
    pD->m_dwSecondMask &= ~MemberStepBit(j);
    --dwLeft;
  }
  // Source.
  pS->m_dwWord8 = MemberStepCapAlive(int64_t{pS->m_dwWord8} - n, *pS);
  pS->m_dwWord17 = std::min(pS->m_dwWord17 > n ? pS->m_dwWord17 - n : 0u, kMemberStepMaxRespawned);
  const uint64_t qwLoss = std::max<uint64_t>(n, static_cast<uint64_t>(dRatio * n * dwPerD));
  pS->m_dwStrength = std::min<uint32_t>(pS->m_dwStrength > qwLoss ? static_cast<uint32_t>(pS->m_dwStrength - qwLoss) : 0u,
                                        kMemberStepFullValue);
  dwLeft = n;
  // Gives up slots from the top down and skips embodied ones, whose officer entries would
  // otherwise point at slots no longer present. The index is signed so that the loop can end below
  // 0.
  for (int32_t i = static_cast<int32_t>(MemberStepCapacity(*pS)) - 1; i >= 0 && dwLeft > 0; --i) {
    const uint32_t s = static_cast<uint32_t>(i);
    if (!MemberStepHas(pS->m_dwFirstMask, s) || MemberStepHas(pS->m_dwSecondMask, s)) continue;
    pS->m_dwFirstMask &= ~MemberStepBit(s);
    pS->m_dwSecondMask &= ~MemberStepBit(s);
    --dwLeft;
  }
}

void HandOverUnitFighters(uint32_t dwUnit) {
  CBattleState* pState = GetBattleState();
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  S_TROOP* pT = MemberStepTroop(pU->m_dwTroop);
  if (pT == nullptr) return;
  const uint32_t dwLast = pT->m_dwUnitA;
  const uint32_t dwTemplate = pT->m_dwUnitB;
  // Two cases follow: the troop's m_dwUnitA hands over only to m_dwUnitB, while another unit picks
  // a random mate.
  const bool bLast = dwUnit == dwLast;
  uint32_t dwDest = kUnitCount;
  if (!bLast) {
    // An ordinary unit hands over only once it is placed, still in action and has lost its leader.
    if ((pU->m_byFlags & (kMemberStepUnitNotPlaced | kMemberStepUnitOutOfAction)) != 0 || (pU->m_byFlags & kMemberStepUnitNoLeader) == 0) return;
    const bool bClass = MemberStepJobClass(*pU);
    uint32_t adwCandidate[kMemberStepMaxCandidates];
    uint32_t dwCount = 0;
    for (uint32_t i = 0; i < pT->m_Members.m_dwCount && dwCount < kMemberStepMaxCandidates; ++i) {
      const uint32_t v = pT->m_Members.m_pElement[i];
      if (v >= kUnitCount || v == dwUnit || v == dwTemplate || v == dwLast) continue;
      const S_UNIT& mate = pState->m_Unit[v];
      // A mate must be in play and of the same job class, so the two classes never mix through
      // this path.
      if ((mate.m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0 || MemberStepJobClass(mate) != bClass) continue;
      if (GetGroundDistance(mate.m_vPos, pU->m_vPos) > static_cast<float>(kHandOverDistance)) continue;
      adwCandidate[dwCount++] = v;
    }
    if (dwCount == 0) return;
    dwDest = adwCandidate[RandomInt(dwCount)];
  } else {
    const S_UNIT* pW = MemberStepUnit(dwTemplate);
    if (pW == nullptr) return;
    bool bNear;
    if ((pW->m_byFlags & kMemberStepUnitOutOfAction) == 0) {
      bNear = pU->m_dwAreaNode == pW->m_dwAreaNode || GetGroundDistance(pU->m_vPos, pW->m_vPos) <= kHandOverDistance;
    } else {
      // The receiving unit is out of action, so its own place says nothing; the troop leader's
      // area and the troop position kept by TrackTroopLeaders are used instead.
      bNear = pU->m_dwAreaNode == GetTroopLeaderArea(*pT) || GetGroundDistance(pU->m_vPos, pT->m_vPos) <= kHandOverDistance;
    }
    if (!bNear) return;
    dwDest = dwTemplate;
  }
  S_UNIT& d = pState->m_Unit[dwDest];
  // Embodied fighters have to go first, because the test below reads the destination's masks and
  // flags after the move. Once one has arrived, the second mask is set and the out-of-action flag
  // is clear, so the abstract fighters stay behind.
  MoveEmbodiedFighters(dwDest, dwUnit);
  const bool bDestOut = (d.m_byFlags & kMemberStepUnitOutOfAction) != 0;
  if ((d.m_dwFirstMask != 0 && d.m_dwSecondMask == 0) || (bDestOut && !MemberStepHas(d.m_dwFirstMask, 0))) {
    TransferAbstractFighters(dwUnit, dwDest);
  }
  // TransferAbstractFighters adds to the count but leaves the flag alone, so a retired destination
  // is brought back here.
  if ((d.m_byFlags & kMemberStepUnitOutOfAction) != 0 && d.m_dwWord8 > 0) {
    d.m_byFlags &= static_cast<uint8_t>(~kMemberStepUnitOutOfAction);
    MemberStepStartUnitAiUnlessActive(dwDest);
  }
  // The leader has left for the destination, so the source is marked leaderless, quietly and with
  // no defeater. This must follow the transfers, which copy the strength that MarkUnitDefeated
  // sets to 0.
  if ((pU->m_byFlags & kMemberStepUnitNoLeader) == 0 && !MemberStepHas(pU->m_dwFirstMask, 0)) MarkUnitDefeated(dwUnit, kUnitCount, true);
  if ((pU->m_byFlags & kMemberStepUnitOutOfAction) == 0 && pU->m_dwWord8 == 0) {
    RetireUnitIfEmpty(dwUnit);
    if (bLast) {
      // The pair is dissolved once the source is empty, so neither index is taken for a hand-over
      // again.
      pT->m_dwUnitA = kUnitCount;
      pT->m_dwUnitB = kUnitCount;
    }
  }
}

void CompactFighterSlots(uint32_t dwUnit) {
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  const S_TROOP* pT = MemberStepTroop(pU->m_dwTroop);
  // The troop's m_dwUnitA is left as it is. Units that are empty or full have nothing to close up
  // either.
  if (pT != nullptr && pT->m_dwUnitA == dwUnit) return;
  if (pU->m_dwWord8 == 0 || pU->m_dwWord8 == pU->m_dwWord7) return;
  uint32_t adwEmpty[kMemberStepMaxSlots];
  uint32_t adwTaken[kMemberStepMaxSlots];
  uint32_t dwEmpty = 0;
  uint32_t dwTaken = 0;
  for (uint32_t s = 1; s < MemberStepCapacity(*pU); ++s) {
    if (MemberStepHas(pU->m_dwFirstMask, s)) {
      adwTaken[dwTaken++] = s;
    } else {
      adwEmpty[dwEmpty++] = s;
    }
  }
  // Work remains only if the lowest gap lies below the highest taken slot. At most one fighter
  // moves per call, so closing every gap takes repeated calls.
  if (dwEmpty == 0 || dwTaken == 0 || adwEmpty[0] >= adwTaken[dwTaken - 1]) return;
  const uint32_t p = adwTaken[RandomInt(dwTaken)];
  const int32_t nKind = MemberStepTypeKind(MemberStepSlotType(*pU, p));
  for (uint32_t k = 0; k < dwEmpty; ++k) {
    const uint32_t e = adwEmpty[k];
    // The gaps are in rising order, so once one is not below p no later one can be. With taken
    // slots 1, 4 and 5 and gaps 2 and 3, picking 1 changes nothing, while picking 5 moves it to
    // the first gap of its kind.
    if (e >= p) return;
    if (MemberStepTypeKind(MemberStepSlotType(*pU, e)) != nKind) continue;
    if (S_OFFICER_ENTRY* pEntry = FindUnitLink(*pU, p); pEntry != nullptr) pEntry->m_dwMember = e;
    // Both bits are copied to the new slot before the old ones are cleared; the other way round
    // the fighter would be lost. The living count doesn't change.
    if (MemberStepHas(pU->m_dwFirstMask, p)) pU->m_dwFirstMask |= MemberStepBit(e);
    if (MemberStepHas(pU->m_dwSecondMask, p)) pU->m_dwSecondMask |= MemberStepBit(e);
    pU->m_dwFirstMask &= ~MemberStepBit(p);
    pU->m_dwSecondMask &= ~MemberStepBit(p);
    return;
  }
}

// ---- per frame -------------------------------------------------------------------------

void TrackTroopLeaders() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (S_TROOP& troop : pState->m_Troop) {
    // Finished troops keep the last position and heading of their leader.
    if (troop.m_dwSide >= kSideCount || (troop.m_wFlags & kMemberStepTroopFinished) != 0) continue;
    const uint32_t dwLeader = GetTroopLeaderUnit(troop);
    if (dwLeader >= kUnitCount) continue;
    const S_UNIT& leader = pState->m_Unit[dwLeader];
    std::copy(std::begin(leader.m_vPos), std::end(leader.m_vPos), troop.m_vPos);
    troop.m_fWord10 = leader.m_fValue6;
  }
}

// ---- placement and repair -----------------------------------------------------------------

uint32_t GetAreaNodeNearNode(uint32_t dwNode, const float (&vPosition)[4]) {
  // The grid ends at 96,000: a coordinate there lies in no cell of the map.
  const float x = vPosition[0];
  const float z = vPosition[2];
  // Written as a negated range test so that NaN coordinates are refused too, before they are
  // turned into a cell index.
  if (!(x >= 0.0f && x < kMemberStepMapEdge && z >= 0.0f && z < kMemberStepMapEdge) || !(vPosition[1] >= 0.0f)) {
    return kAreaNodeCount;
  }
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  const bool bFirst = IsInFirstCellPart(cell, AreaLocalCoordinate(x), AreaLocalCoordinate(z));
  // The node itself wins if the cell contains it, without a link. Otherwise the cell's first node
  // and then its default node are accepted, but only over an open link, so nobody is placed beyond
  // a closed one.
  if ((bFirst && cell.m_byFirstNode == dwNode) || cell.m_byDefaultNode == dwNode) return dwNode;
  if (dwNode >= kAreaNodeCount) return kAreaNodeCount;
  if (cell.m_byFirstNode < kAreaNodeCount && bFirst && FindOpenAreaNodeLink(dwNode, cell.m_byFirstNode) != kAreaLinkNone) {
    return cell.m_byFirstNode;
  }
  if (cell.m_byDefaultNode < kAreaNodeCount && FindOpenAreaNodeLink(dwNode, cell.m_byDefaultNode) != kAreaLinkNone) {
    return cell.m_byDefaultNode;
  }
  return kAreaNodeCount;
}

void SpawnTroopMember(uint32_t dwUnit, uint32_t dwTroop, uint32_t dwMember, const S_MEMBER_FORM& form,
                      const float (&vOrigin)[4], uint32_t dwNode) {
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  const S_TROOP* pT = MemberStepTroop(dwTroop);
  pU->m_dwTroop = std::min(dwTroop, kTroopCount);
  pU->m_dwWord5 = dwMember;
  pU->m_dwUnitType = std::min(form.m_dwUnitType, kMemberStepMaxUnitType);
  pU->m_dwStrength = kMemberStepFullValue;
  pU->m_dwJob = std::min(form.m_dwJob, kMemberStepMaxJob);
  const S_MEMBER_STEP_JOB_COUNTS job = MemberStepJobCounts(pU->m_dwJob);
  MemberStepSetFreshCounts(*pU, job.m_dwFighters);
  float ox = 0.0f;
  float oz = 0.0f;
  const float h = pT != nullptr ? pT->m_fWord10 : 0.0f;
  // The first ten values are the sideways offsets and the next ten the forward ones, in units of
  // 100. Without a troop, formation 3 is used; members from 10 on stand at the origin.
  if (const S_AFORM_DATA* pForm = GetAFormData(pT != nullptr ? pT->m_dwWord21 : 3); pForm != nullptr && dwMember < 10) {
    ox = static_cast<float>(pForm->m_nValue[dwMember] * 100);
    oz = static_cast<float>(pForm->m_nValue[10 + dwMember] * 100);
  }
  const float s = std::sin(h);
  const float c = std::cos(h);
  // Turns the offset by the troop's heading: with ox = 200 and oz = 300, heading 0 adds 200 to x
  // and 300 to z, while a quarter turn adds 300 to x and takes 200 from z.
  float q[4] = {vOrigin[0] + oz * s + ox * c, vOrigin[1], vOrigin[2] + oz * c - ox * s, vOrigin[3]};
  uint32_t dwAt = GetAreaNodeNearNode(dwNode, q);
  // The formation place is off the map or can't be reached from the node, so the member stands at
  // the origin in the given node instead.
  if (dwAt >= kAreaNodeCount) {
    std::copy(std::begin(vOrigin), std::end(vOrigin), q);
    dwAt = dwNode;
  }
  std::copy(std::begin(q), std::end(q), pU->m_vPos);
  pU->m_fValue6 = h;
  pU->m_dwAreaNode = std::min(dwAt, 127u);
  pU->m_dwWord14 = job.m_dwPool;
  pU->m_dwWord13 = job.m_dwPool;
  if (pT != nullptr && (pT->m_wFlags & kMemberStepTroopNotPlaced) != 0) pU->m_byFlags |= kMemberStepUnitNotPlaced;
  MemberStepSetAbstractSlots(*pU, job.m_dwFighters);
}

void SpawnGarrisonMember(uint32_t dwUnit, uint32_t dwBase, uint32_t dwTroop, uint32_t dwMember,
                         const float (*pvPosition)[4], float fHeading, uint32_t dwNode) {
  CBattleState* pState = GetBattleState();
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr || dwBase >= kBaseCount) return;
  // Picks one of the three choices its slot's state offers, which sets both unit type and job, so
  // garrisons can differ between battles.
  const uint32_t r = DrawRandom() % 3;
  // Members beyond the last slot share that slot, and the state is capped in the same way so that
  // neither array is read past its end.
  const S_BASE::S_POINT& slot = pState->m_Base[dwBase].m_Point[std::min<uint32_t>(dwMember, S_BASE::kPointCount - 1)];
  const S_BASESPACE_DATA::S_CHOICE& choice = g_BaseSpaceData[std::min(slot.m_dwState, kBaseSpaceCount - 1)].m_Choice[r];
  pU->m_dwTroop = std::min(dwTroop, kTroopCount);
  pU->m_dwWord5 = dwMember;
  pU->m_dwUnitType = std::min(static_cast<uint32_t>(std::max(choice.m_nUnitType, 0)), kMemberStepMaxUnitType);
  pU->m_dwStrength = kMemberStepFullValue;
  pU->m_dwJob = std::min(static_cast<uint32_t>(std::max(choice.m_nJob, 0)), kMemberStepMaxJob);
  const S_MEMBER_STEP_JOB_COUNTS job = MemberStepJobCounts(pU->m_dwJob);
  MemberStepSetFreshCounts(*pU, job.m_dwFighters);
  float p[4];
  float fFacing = fHeading;
  if (pvPosition == nullptr) {
    std::copy(std::begin(slot.m_vPos), std::end(slot.m_vPos), p);
    // SetUpBaseStage put the heading there as float bits. On this path the heading and node
    // arguments are ignored, and the node is worked out from the slot's position.
    fFacing = std::bit_cast<float>(slot.m_dwWord);  // the slot's heading word
    dwNode = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(p)), p);
  } else {
    std::copy(std::begin(*pvPosition), std::end(*pvPosition), p);
    // With an explicit position a valid node from the caller is trusted; only an out-of-range one
    // is looked up.
    if (dwNode >= kAreaNodeCount) dwNode = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(p)), p);
  }
  std::copy(std::begin(p), std::end(p), pU->m_vPos);
  pU->m_fValue6 = fFacing;
  pU->m_dwAreaNode = std::min(dwNode, 127u);
  pU->m_dwWord14 = job.m_dwPool;
  pU->m_dwWord13 = job.m_dwPool;
  MemberStepSetAbstractSlots(*pU, job.m_dwFighters);
}

void ReviveUnit(uint32_t dwUnit, float fHeading, const float (*pvPosition)[4]) {
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  pU->m_byFlags &= static_cast<uint8_t>(~S_UNIT::kFlagsOutOfPlay);
  pU->m_dwWord13 = pU->m_dwWord14;
  pU->m_dwStrength = kMemberStepFullValue;
  // Everyone returns as an abstract fighter at full strength and with a full pool, whatever the
  // unit had lost.
  pU->m_dwWord8 = pU->m_dwWord7;
  pU->m_dwWord17 = std::min(pU->m_dwWord7 - 1u, kMemberStepMaxRespawned);
  MemberStepSetAbstractSlots(*pU, pU->m_dwWord7);
  // Without a position the unit revives where it was, and the heading argument is not used.
  if (pvPosition != nullptr) {
    std::copy(std::begin(*pvPosition), std::end(*pvPosition), pU->m_vPos);
    pU->m_fValue6 = fHeading;
    pU->m_dwAreaNode = std::min(GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(*pvPosition)), *pvPosition), 127u);
  }
  MemberStepStartUnitAi(dwUnit);
}

void RemoveUnitFromPlay(uint32_t dwUnit) {
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  // The leader is ended first, so that a withdrawal of the troop is triggered while the unit still
  // counts as in action.
  if ((pU->m_byFlags & kMemberStepUnitNoLeader) == 0) MarkUnitDefeated(dwUnit, kUnitCount, true);
  if ((pU->m_byFlags & kMemberStepUnitOutOfAction) != 0) return;
  // RetireUnitIfEmpty does nothing while anyone is alive, so the count has to be zero before the
  // call.
  pU->m_dwWord8 = 0;
  RetireUnitIfEmpty(dwUnit);
  pU->m_dwWord13 = 0;
  pU->m_dwOfficerEntry = kOfficerEntryCount;
  pU->m_dwWord17 = 0;
  const uint32_t dwCap = MemberStepCapacity(*pU);
  const uint32_t dwMask = dwCap >= 32 ? ~0u : (1u << dwCap) - 1u;
  pU->m_dwFirstMask &= ~dwMask;
  pU->m_dwSecondMask &= ~dwMask;
}

void DamageUnitByPercent(uint32_t dwUnit, uint32_t dwPercent) {
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  const int64_t nPercent = dwPercent;
  if (pU->m_dwStrength > 0) {
    const int64_t v = pU->m_dwStrength;
    // Full strength is 1000, so one percent is 10 points: 25 percent takes 600 down to 350. The
    // result is written only if it is lower, so the floor never raises a unit already below it.
    const int64_t nAfter = std::max<int64_t>(v - nPercent * 10, kDamageValueFloor);
    if (nAfter < v) pU->m_dwStrength = static_cast<uint32_t>(std::min<int64_t>(nAfter, kMemberStepFullValue));
  }
  if (pU->m_dwWord13 > 0) {
    const int64_t s = pU->m_dwWord13;
    // The loss is a share of the full pool, not of what is left: 25 percent of 800 takes 200. The
    // floor is the unit's capacity, and no fighter is removed here.
    const int64_t nAfter = std::max<int64_t>(s - int64_t{pU->m_dwWord14} * nPercent / 100, pU->m_dwWord7);
    if (nAfter < s) pU->m_dwWord13 = static_cast<uint32_t>(std::min<int64_t>(nAfter, pU->m_dwWord14));
  }
}

// ---- end of a unit ---------------------------------------------------------------------------

void MarkUnitDefeated(uint32_t dwUnit, uint32_t dwDefeater, bool bQuiet) {
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr) return;
  // Nothing here detects an earlier call, so the steps below would run again; RemoveUnitFromPlay
  // and HandOverUnitFighters test this flag first.
  pU->m_byFlags |= kMemberStepUnitNoLeader;
  pU->m_dwStrength = 0;
  // Only named officers are announced, and neither in challenge mode nor on a quiet call. The
  // follow-up for a player's defeat depends on the same conditions.
  if (!GetGameModeState().TestFlags(kGameModeFlagChallenge) && !bQuiet &&
      MemberStepPersonId(pU->m_dwUnitType) <= kMemberStepLastNamed) {
    if (g_MemberStepHooks.m_pfnAnnounceOfficerDefeat != nullptr) {
      g_MemberStepHooks.m_pfnAnnounceOfficerDefeat(dwUnit, dwDefeater);
    }
    if (dwDefeater < kUnitCount && IsPlayerUnit(dwDefeater)) {
      const uint32_t dwPlayer = GetPlayerSlotOfUnit(dwDefeater);
      if (dwPlayer < kMaxPlayers) OnPlayerKoFollowUp(dwPlayer);
    }
  }
  S_TROOP* pT = MemberStepTroop(pU->m_dwTroop);
  if (pT == nullptr) return;
  if ((pT->m_wFlags2 & kMemberStepSiegeCrew) != 0 && g_MemberStepHooks.m_pfnAnnounceSiegeCrewCount != nullptr) {
    g_MemberStepHooks.m_pfnAnnounceSiegeCrewCount(dwUnit);
  }
  // Losing any other unit doesn't make the troop withdraw; it has to be the leader's. Troops with
  // bit 11 set are exempt.
  if ((pT->m_wFlags2 & kMemberStepPlanOrGarrison) == 0 && GetTroopLeaderUnit(*pT) == dwUnit) {
    const S_UNIT* pD = MemberStepUnit(dwDefeater);
    EnterTroopWithdrawal(pT->m_dwIndex, pD != nullptr ? pD->m_dwTroop : kTroopCount);
  }
}

void RetireUnitIfEmpty(uint32_t dwUnit) {
  CBattleState* pState = GetBattleState();
  S_UNIT* pU = MemberStepUnit(dwUnit);
  if (pU == nullptr || pU->m_dwWord8 > 0) return;
  // Set before the member scan below, which would otherwise find this very unit still in action
  // and never finish the troop.
  pU->m_byFlags |= kMemberStepUnitOutOfAction;
  if (S_UNIT_AI* pAi = MemberStepUnitAi(dwUnit); pAi != nullptr) pAi->m_dwFlags &= ~kUnitAiActive;
  S_TROOP* pT = MemberStepTroop(pU->m_dwTroop);
  // Troops with bit 12 set are not finished by losing their units, and while the game is halted no
  // troop is.
  if (pT == nullptr || (pT->m_wFlags2 & kMemberStepSidePlan) != 0) return;
  if (GetGameModeState().TestFlags(kGameModeFlagHaltAll)) return;
  for (uint32_t i = 0; i < pT->m_Members.m_dwCount; ++i) {
    const uint32_t m = pT->m_Members.m_pElement[i];
    // One member still in action is enough to keep the troop going.
    if (m < kUnitCount && (pState->m_Unit[m].m_byFlags & kMemberStepUnitOutOfAction) == 0) return;
  }
  pT->m_wFlags |= kMemberStepTroopFinished;
  if (const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts(); pWorld != nullptr) {
    pWorld->m_pTroopAi[pT->m_dwIndex % kTroopCount].m_dwFlags &= ~kTroopAiActive;
  }
}

void RestartTroopAi(S_TROOP_AI* pRecord) {
  CBattleState* pState = GetBattleState();
  if (pRecord == nullptr || pRecord->m_dwTroop >= kTroopCount) return;
  // The troop's record is rebuilt before its members' records, because starting a unit's AI is
  // handed the troop AI array.
  InitTroopAiFromTroop(pRecord, pRecord->m_dwTroop);
  if (pState == nullptr) return;
  const S_TROOP& troop = pState->m_Troop[pRecord->m_dwTroop];
  for (uint32_t i = 0; i < std::min(troop.m_Members.m_dwCount, S_TROOP::kMemberCapacity); ++i) {
    const uint32_t m = troop.m_Members.m_pElement[i];
    // The first invalid index ends the list; members after it are not restarted.
    if (m >= kUnitCount) break;
    MemberStepStartUnitAi(m);
  }
}
