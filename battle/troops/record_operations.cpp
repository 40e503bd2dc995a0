/*
 * Looks up and edits the records of the battle's block by index. Small finders turn an index into
 * a pointer, or null when there is no block or the index is out of range, and the operations skip
 * or answer none on null. Walks nest: a side's lists give troops, a troop's member list gives
 * units, and a unit's links give officer entries, with a plain function pointer and a caller's
 * argument at the end. Records leave the spawn pools by a pop and, for officer entries and spare
 * troops, come back by a release that resets them first. Sums on stored values are widened to 64
 * bits and then clamped.
 */
#include "battle/troops/record_operations.h"

#include <algorithm>
#include <cmath>

#include "battle/core/area_grid.h"
#include "battle/services/battle_actor_services.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/tables/param_tables.h"

namespace {

constexpr float kTroopGoalReach = 5000.0f;
constexpr float kTroopRestReach = 1500.0f;
constexpr uint32_t kTroopRestSeconds = 15;
constexpr int32_t kSideStrengthMax = 999;
constexpr float kBaseEntryAhead = 200.0f;

// The count itself, used elsewhere as the "no unit" index, fails the range test too, so such a
// value can be passed straight in and comes back as null.
S_UNIT* FindUnit(uint32_t dwUnit) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwUnit < kUnitCount ? &pState->m_Unit[dwUnit] : nullptr;
}

S_TROOP* FindTroop(uint32_t dwTroop) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwTroop < kTroopCount ? &pState->m_Troop[dwTroop] : nullptr;
}

S_BATTLE_SIDE* FindSide(uint32_t dwSide) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && dwSide < kSideCount ? &pState->m_Side[dwSide] : nullptr;
}

bool IsOutOfPlay(uint16_t wFlags) { return (wFlags & S_TROOP::kFlagsOutOfPlay) != 0; }

// Calls pfn for each troop of the side's lists chosen by the mask, in list order.
template <typename Fn>
void WalkSideLists(const S_BATTLE_SIDE& side, uint32_t dwMask, Fn&& fn) {
  // The order must match the bits of kSideListTroops, kSideListSpares and kSideListThird, since
  // the position in this array is the bit tested below.
  const S_INDEX_LIST8* apList[] = {&side.m_TroopList, &side.m_SpareList, &side.m_ThirdList};
  for (uint32_t l = 0; l < 3; ++l) {
    // The shift binds before the &. A mask of 5 (binary 101) walks the troop list and the third
    // list and skips the spares.
    if ((dwMask >> l & 1u) == 0) continue;
    const S_INDEX_LIST8& list = *apList[l];
    // The count and the elements are read afresh on each pass, so a callback that edits this list
    // changes what the walk still visits.
    for (uint32_t i = 0; i < list.m_dwCount; ++i) {
      if (S_TROOP* pTroop = FindTroop(list.m_pElement[i])) fn(*pTroop);
    }
  }
}

}  // namespace

// --- spawn pools -----------------------------------------------------------------

uint32_t PopFreeOfficerEntry() {
  CBattleState* pState = GetBattleState();
  // The count handed to Pop is also what the path without a block returns, so a caller needs a
  // single test for "none".
  return pState != nullptr ? pState->m_SpawnPools.m_FreeOfficerEntries.Pop(kOfficerEntryCount) : kOfficerEntryCount;
}

uint32_t PopFreeUnit() {
  CBattleState* pState = GetBattleState();
  return pState != nullptr ? pState->m_SpawnPools.m_FreeUnits.Pop(kUnitCount) : kUnitCount;
}

uint32_t PopSpareTroop() {
  CBattleState* pState = GetBattleState();
  return pState != nullptr ? pState->m_SpawnPools.m_SpareTroops.Pop(kTroopCount) : kTroopCount;
}

namespace {
// Whether the ring holds the index already: a record given back twice would be handed
// out twice.
bool RingHolds(const S_INDEX_RING& ring, uint32_t dwIndex) {
  // Walks from the head and wraps at the capacity: head 22, count 4 and capacity 24 look at places
  // 22, 23, 0 and 1. An empty ring runs no pass, so the modulo is not reached.
  for (uint32_t i = 0; i < ring.m_dwCount; ++i) {
    if (ring.m_pElement[(ring.m_dwHead + i) % ring.m_dwCapacity] == dwIndex) return true;
  }
  return false;
}
}  // namespace

void ReleaseOfficerEntry(uint32_t dwEntry) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwEntry >= kOfficerEntryCount) return;
  // Reset comes before the push, so an index in the ring names a cleared record. Unit links store
  // the entry's address, so an entry should be unlinked before its release; a link left behind
  // would later read whatever the reused record holds.
  pState->m_OfficerEntry[dwEntry].Reset(dwEntry);
  S_INDEX_RING& ring = pState->m_SpawnPools.m_FreeOfficerEntries;
  if (!RingHolds(ring, dwEntry)) ring.Push(dwEntry);
}

void ReleaseSpareTroop(uint32_t dwTroop) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop < kFirstSpareTroop || dwTroop >= kFirstSpareTroop + kSpareTroopCount) return;
  InitTroopRecord(&pState->m_Troop[dwTroop], dwTroop);
  S_INDEX_RING& ring = pState->m_SpawnPools.m_SpareTroops;
  if (!RingHolds(ring, dwTroop)) ring.Push(dwTroop);
}

// --- troops ----------------------------------------------------------------------

uint32_t GetTroopLeaderUnit(const S_TROOP& troop) {
  if (troop.m_dwLeaderPosition >= troop.m_Members.m_dwCount) return 0;
  return troop.m_Members.m_pElement[troop.m_dwLeaderPosition];
}

uint32_t GetTroopMemberUnit(const S_TROOP& troop, uint32_t n) {
  return n < troop.m_Members.m_dwCount ? troop.m_Members.m_pElement[n] : kUnitCount;
}

float GetTroopLeaderRatio(const S_TROOP& troop) {
  // A troop whose leader position is past its members resolves to unit 0, so the answer is then
  // unit 0's ratio and not 0. A strength of 750 gives 0.75.
  const S_UNIT* pLeader = FindUnit(GetTroopLeaderUnit(troop));
  return pLeader != nullptr ? static_cast<float>(pLeader->m_dwStrength) / 1000.0f : 0.0f;
}

uint32_t GetTroopLeaderArea(const S_TROOP& troop) {
  const S_UNIT* pLeader = FindUnit(GetTroopLeaderUnit(troop));
  return pLeader != nullptr ? pLeader->m_dwAreaNode : kAreaNodeCount;
}

bool AreTroopMembersLinked(const S_TROOP& troop) {
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    const S_UNIT* pUnit = FindUnit(troop.m_Members.m_pElement[i]);
    // A member index outside the unit table makes the whole answer false here, while the member
    // walks below pass over it.
    if (pUnit == nullptr || !IsUnitLinkListOpen(*pUnit)) return false;
  }
  return true;
}

bool IsTroopTypeNamedOfficer(const S_TROOP& troop) {
  return IsUnitTypeNamedOfficer(troop.m_dwUnitType);
}

bool IsTroopAtGoal(const S_TROOP& troop) { return GetGroundDistance(troop.m_vPos, troop.m_vGoal) <= kTroopGoalReach; }

// With a stamp of 100, second 114 is too early and second 115 passes the time test. The reach is
// tighter than the one in IsTroopAtGoal, so a troop 3,000 from its goal is at the goal but its
// rest is not over.
bool IsTroopRestTimeOver(const S_TROOP& troop) {
  const uint32_t dwNow = GetBattleTimeSeconds();
  // A time stamp from the future (a damaged save) counts as no time passed.
  if (dwNow < troop.m_dwTimeStamp || dwNow - troop.m_dwTimeStamp < kTroopRestSeconds) return false;
  return GetGroundDistance(troop.m_vPos, troop.m_vGoal) <= kTroopRestReach;
}

void ForEachTroopMember(const S_TROOP& troop, PFN_UNIT_CALLBACK pfnCallback, void* pArgument) {
  if (pfnCallback == nullptr) return;
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    if (S_UNIT* pUnit = FindUnit(troop.m_Members.m_pElement[i])) pfnCallback(pUnit, pArgument);
  }
}

void ForEachActiveTroopMember(const S_TROOP& troop, PFN_UNIT_CALLBACK pfnCallback, void* pArgument) {
  if (pfnCallback == nullptr) return;
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    S_UNIT* pUnit = FindUnit(troop.m_Members.m_pElement[i]);
    // The flags are read just before the call, so a callback that takes a later member out of play
    // also keeps that member from being visited.
    if (pUnit != nullptr && (pUnit->m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) pfnCallback(pUnit, pArgument);
  }
}

void MarkTroopOfficers(const S_TROOP& troop) {
  ForEachActiveTroopMember(
      troop,
      [](S_UNIT* pUnit, void*) {
        for (S_POOLED_NODE* pNode = pUnit->m_Links.GetFirst(); pNode != nullptr; pNode = pUnit->m_Links.GetNext(pNode)) {
          // The payload is the address AppendUnitLink stored, so the cast holds only while links
          // are made that way.
          auto* pEntry = reinterpret_cast<S_OFFICER_ENTRY*>(pNode->m_Payload);
          if ((pEntry->m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) == 0) {
            pEntry->m_byFlags |= S_OFFICER_ENTRY::kFlagMarked;
          }
        }
      },
      nullptr);
}

uint32_t CountTroopLivingMembers(const S_TROOP& troop) {
  uint32_t dwTotal = 0;
  // A lambda without captures converts to the function pointer the walk takes, so the total
  // travels through the argument. The unfiltered walk is used: a member with out-of-play flags
  // still adds its count. Counts of 8, 5 and 0 give 13.
  ForEachTroopMember(
      troop, [](S_UNIT* pUnit, void* pTotal) { *static_cast<uint32_t*>(pTotal) += pUnit->m_dwWord8; }, &dwTotal);
  return dwTotal;
}

void RefreshTroopMemberTotals() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // Goes over the whole troop table and not the sides' lists, so a troop that is in no list is
  // refreshed too, and one without members gets 0.
  for (S_TROOP& troop : pState->m_Troop) troop.m_dwMemberTotal = CountTroopLivingMembers(troop);
}

// --- units -----------------------------------------------------------------------

void InitUnitFromSpawn(S_UNIT* pUnit, const S_UNIT& spawn) {
  // A unit given as its own spawn would otherwise lose its officer entry and its links in the
  // steps below.
  if (pUnit == nullptr || pUnit == &spawn) return;
  S_UNIT& u = *pUnit;
  for (int i = 0; i < 4; ++i) u.m_vPos[i] = spawn.m_vPos[i];
  u.m_dwFirstMask = spawn.m_dwFirstMask;
  u.m_dwSecondMask = spawn.m_dwSecondMask;
  u.m_fValue6 = spawn.m_fValue6;
  u.m_dwWord7 = spawn.m_dwWord7;
  u.m_dwWord8 = spawn.m_dwWord8;
  u.m_dwJob = spawn.m_dwJob;
  u.m_dwUnitType = spawn.m_dwUnitType;
  // The count stands for "no officer". Copying the spawn's entry would leave two units naming the
  // same officer.
  u.m_dwOfficerEntry = kOfficerEntryCount;
  u.m_dwStrength = spawn.m_dwStrength;
  u.m_dwWord13 = spawn.m_dwWord13;
  u.m_dwWord14 = spawn.m_dwWord14;
  u.m_dwTroop = spawn.m_dwTroop;
  u.m_dwAreaNode = spawn.m_dwAreaNode;
  u.m_dwWord17 = spawn.m_dwWord17;
  u.m_byFlags = spawn.m_byFlags;
  // The link nodes live in the unit's own storage, so the list is built anew there instead of
  // being copied from the spawn.
  ResetLinkList(pUnit);
}

bool IsUnitTroopLeader(const S_UNIT& unit) {
  const S_TROOP* pTroop = FindTroop(unit.m_dwTroop);
  if (pTroop == nullptr) return false;
  // The same rule as GetTroopLeaderUnit, and the two have to change together. Positions start at
  // 0, so position 3 in a troop of 3 is past the end and falls through to the index 0 test.
  if (pTroop->m_dwLeaderPosition < pTroop->m_Members.m_dwCount) {
    return pTroop->m_Members.m_pElement[pTroop->m_dwLeaderPosition] == unit.m_dwIndex;
  }
  return unit.m_dwIndex == 0;
}

S_OFFICER_ENTRY* FindUnitLink(const S_UNIT& unit, uint32_t n) {
  // The modulo keeps the shift within 32 bits. Slot 33 tests bit 1 of the masks, but the search
  // below still compares the full 33 with the entry's member number.
  const uint32_t dwBit = 1u << (n % 32);
  if ((unit.m_dwFirstMask & dwBit) == 0 || (unit.m_dwSecondMask & dwBit) == 0 || unit.m_Links.IsEmpty()) {
    return nullptr;
  }
  for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr; pNode = unit.m_Links.GetNext(pNode)) {
    auto* pEntry = reinterpret_cast<S_OFFICER_ENTRY*>(pNode->m_Payload);
    if (pEntry->m_dwMember == n) return pEntry;
  }
  return nullptr;
}

bool IsUnitLinkListOpen(const S_UNIT& unit) { return unit.m_dwFirstMask != 0 && unit.m_dwSecondMask == 0; }

float GetUnitDistance2D(const S_UNIT& unit, const float (&vPoint)[4]) { return GetGroundDistance(unit.m_vPos, vPoint); }

void GetUnitFormationPoint(const S_UNIT& unit, uint32_t dwSlot, float (&vOut)[4]) {
  float vOffset[4];
  GetJobSlotOffset(unit.m_dwJob, dwSlot, unit.m_fValue6, vOffset);
  // The offset moves the point on the ground plane; height and w are taken from the unit
  // unchanged.
  vOut[0] = unit.m_vPos[0] + vOffset[0];
  vOut[1] = unit.m_vPos[1];
  vOut[2] = unit.m_vPos[2] + vOffset[2];
  vOut[3] = unit.m_vPos[3];
}

float GetUnitRatio(const S_UNIT& unit) {
  // Keeps the divisor word 7 - 1 from being 0, and from wrapping round when word 7 is 0.
  if (unit.m_dwWord7 <= 1) return 0.0f;
  // Both shares are whole-number divisions, so fractions are dropped before the float step. Word
  // 13 = 900 over word 17 = 2 gives 450, word 14 = 2000 over word 7 - 1 = 4 gives 500, and the
  // ratio is 0.9. A second share that truncates to 0 answers 0 instead of dividing by it.
  const uint32_t dwA = unit.m_dwWord17 != 0 ? unit.m_dwWord13 / unit.m_dwWord17 : 0;
  const uint32_t dwB = unit.m_dwWord14 / (unit.m_dwWord7 - 1);
  if (dwB == 0) return 0.0f;
  return static_cast<float>(dwA) / static_cast<float>(dwB);
}

void UpdateUnitStrength(S_UNIT* pUnit) {
  if (pUnit == nullptr) return;
  float fLife = 0.0f;
  float fLifeMax = 0.0f;
  if (!GetActorLife(pUnit->m_dwOfficerEntry, &fLife) || !GetActorLifeMax(pUnit->m_dwOfficerEntry, &fLifeMax)) return;
  // Written as a negated comparison so that a NaN maximum also ends here.
  if (!(fLifeMax > 0.0f)) {
    pUnit->m_dwStrength = 0;
    return;
  }
  const float fStrength = fLife / fLifeMax * 1000.0f;
  // The bounds are tested before the cast, because converting a NaN or an out-of-range float to an
  // integer is undefined. Life 250 of 400 gives 625. The cast truncates, so life 1 of 3000 gives 0
  // although the actor still has life.
  pUnit->m_dwStrength = !(fStrength > 0.0f) ? 0u : fStrength >= 1000.0f ? 1000u : static_cast<uint32_t>(fStrength);
}

void AppendUnitLink(S_UNIT* pUnit, S_OFFICER_ENTRY* pEntry) {
  if (pUnit == nullptr || pEntry == nullptr) return;
  // The list keeps the entry's address and not its index. Whether the entry is linked already is
  // not checked here; IsUnitLinked answers that.
  pUnit->m_Links.PushBack(reinterpret_cast<uintptr_t>(pEntry));
}

bool RemoveUnitLink(S_UNIT* pUnit, const S_OFFICER_ENTRY* pEntry) {
  if (pUnit == nullptr) return false;
  for (S_POOLED_NODE* pNode = pUnit->m_Links.GetFirst(); pNode != nullptr; pNode = pUnit->m_Links.GetNext(pNode)) {
    if (pNode->m_Payload == reinterpret_cast<uintptr_t>(pEntry)) {
      // The walk ends right after the removal, since a removed node can no longer be used to reach
      // the next one.
      pUnit->m_Links.Remove(pNode);
      return true;
    }
  }
  return false;
}

bool IsUnitLinked(const S_UNIT& unit, const S_OFFICER_ENTRY* pEntry) {
  for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr; pNode = unit.m_Links.GetNext(pNode)) {
    if (pNode->m_Payload == reinterpret_cast<uintptr_t>(pEntry)) return true;
  }
  return false;
}

void ResetLinkList(S_UNIT* pUnit) {
  if (pUnit != nullptr) pUnit->m_Links.InitNodePool(S_UNIT::kLinkCapacity, &pUnit->m_LinkStorage);
}

void InitLinkRing(S_UNIT* pUnit) { ResetLinkList(pUnit); }

// --- sides -----------------------------------------------------------------------

void ForEachSideTroop(uint32_t dwSide, PFN_TROOP_CALLBACK pfnCallback, void* pArgument) {
  const S_BATTLE_SIDE* pSide = FindSide(dwSide);
  if (pSide == nullptr || pfnCallback == nullptr) return;
  WalkSideLists(*pSide, kSideListTroops, [&](S_TROOP& troop) { pfnCallback(&troop, pArgument); });
}

void ForEachSideMember(uint32_t dwSide, PFN_TROOP_CALLBACK pfnCallback, void* pArgument, uint32_t dwMask) {
  const S_BATTLE_SIDE* pSide = FindSide(dwSide);
  if (pSide == nullptr || pfnCallback == nullptr) return;
  WalkSideLists(*pSide, dwMask, [&](S_TROOP& troop) {
    if (!IsOutOfPlay(troop.m_wFlags)) pfnCallback(&troop, pArgument);
  });
}

// Neither the troop's nor the unit's flags are tested, so the callback has to filter for itself,
// as the two area collectors do.
void ForEachSideUnit(uint32_t dwSide, PFN_UNIT_CALLBACK pfnCallback, void* pArgument, uint32_t dwMask) {
  const S_BATTLE_SIDE* pSide = FindSide(dwSide);
  if (pSide == nullptr || pfnCallback == nullptr) return;
  WalkSideLists(*pSide, dwMask, [&](S_TROOP& troop) { ForEachTroopMember(troop, pfnCallback, pArgument); });
}

void ForEachActiveSideUnit(uint32_t dwSide, PFN_UNIT_CALLBACK pfnCallback, void* pArgument) {
  const S_BATTLE_SIDE* pSide = FindSide(dwSide);
  if (pSide == nullptr || pfnCallback == nullptr) return;
  WalkSideLists(*pSide, kSideListTroops, [&](S_TROOP& troop) {
    // Two filters apply: an out-of-play troop is dropped with its members, and
    // ForEachActiveTroopMember then drops single units.
    if (!IsOutOfPlay(troop.m_wFlags)) ForEachActiveTroopMember(troop, pfnCallback, pArgument);
  });
}

bool SideHasAreaNode(const S_SIDE_EXTRA& extra, uint32_t dwNode) {
  // The range test must come before the cast to a byte: node 300 would turn into 44 and could
  // match another area.
  return dwNode < kAreaNodeCount && extra.m_Nodes.Contains(static_cast<uint8_t>(dwNode));
}

uint32_t FindAreaExit(uint32_t dwNode, const S_SIDE_EXTRA& extra) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return kAreaNodeCount;
  // The order of the links decides which exit is given, not distance.
  for (const S_AREA_LINK& link : pState->m_AreaNode[dwNode].m_Link) {
    if (link.m_byNeighbour >= kAreaNodeCount) break;
    if (!SideHasAreaNode(extra, link.m_byNeighbour)) return link.m_byNeighbour;
  }
  return kAreaNodeCount;
}

void ChangeSideStrength(uint32_t dwSide, int32_t nDelta) {
  S_BATTLE_SIDE* pSide = FindSide(dwSide);
  if (pSide == nullptr) return;
  // The 64-bit sum cannot overflow or wrap below zero: 990 + 50 ends at 999, and 10 - 30 ends at
  // 0.
  const int64_t qwStrength =
      std::clamp<int64_t>(static_cast<int64_t>(pSide->m_dwStrength) + nDelta, 0, kSideStrengthMax);
  if (static_cast<uint32_t>(qwStrength) != pSide->m_dwStrength) pSide->m_dwStrength = static_cast<uint32_t>(qwStrength);
}

// Fits the unit walks as their callback, with the collection as the argument. The officer list may
// stay null here, as the unit list may in CollectOfficersInAreas.
void CollectUnitsInAreas(S_UNIT* pUnit, void* pCollection) {
  auto* pLists = static_cast<S_AREA_COLLECTION*>(pCollection);
  if (pUnit == nullptr || pLists == nullptr || pLists->m_pAreas == nullptr || pLists->m_pUnits == nullptr) return;
  // Tests bits 0 and 2, so a unit with just bit 1 set is still collected, although
  // ForEachActiveTroopMember would skip it.
  if ((pUnit->m_byFlags & 0x5) != 0 || pUnit->m_dwAreaNode >= kAreaNodeCount) return;
  if (pLists->m_pAreas->Contains(static_cast<uint8_t>(pUnit->m_dwAreaNode))) {
    pLists->m_pUnits->Append(static_cast<uint16_t>(pUnit->m_dwIndex));
  }
}

void CollectOfficersInAreas(S_UNIT* pUnit, void* pCollection) {
  auto* pLists = static_cast<S_AREA_COLLECTION*>(pCollection);
  if (pUnit == nullptr || pLists == nullptr || pLists->m_pAreas == nullptr || pLists->m_pOfficers == nullptr) return;
  if ((pUnit->m_byFlags & 0x5) != 0 || IsUnitLinkListOpen(*pUnit)) return;
  for (S_POOLED_NODE* pNode = pUnit->m_Links.GetFirst(); pNode != nullptr; pNode = pUnit->m_Links.GetNext(pNode)) {
    const auto* pEntry = reinterpret_cast<const S_OFFICER_ENTRY*>(pNode->m_Payload);
    if ((pEntry->m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) != 0) continue;
    // The officer's own area counts, not the unit's, so officers of one unit can be collected from
    // different areas.
    const uint32_t dwArea = GetOfficerEntryAreaId(*pEntry);
    if (dwArea < kAreaNodeCount && pLists->m_pAreas->Contains(static_cast<uint8_t>(dwArea))) {
      // Appends the actor number, while the unit collector appends the record's index.
      pLists->m_pOfficers->Append(static_cast<uint16_t>(pEntry->m_dwActor));
    }
  }
}

// --- bases -----------------------------------------------------------------------

int32_t AddBaseValue(S_BASE* pBase, int32_t n) {
  if (pBase == nullptr) return 0;
  // Summed in 64 bits before the clamp: 9,990 + 20 ends at 9,999.
  pBase->m_nValue = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(pBase->m_nValue) + n,
                                                              -S_BASE::kValueLimit, S_BASE::kValueLimit));
  return pBase->m_nValue;
}

uint32_t GetBaseSlotNode(const S_BASE& base) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || base.m_dwPlaceSlot >= kBaseSlotCount) return kAreaNodeCount;
  return pState->m_BaseSlot[base.m_dwPlaceSlot].m_byNode;
}

bool GetBaseEntryPointAhead(const S_BASE& base, uint32_t dwPost, float (&vPoint)[4], float* pfHeading) {
  // A bad post leaves the point and the heading as the caller set them.
  if (dwPost >= S_BASE::kPostCount) return false;
  const S_BASE::S_POST& post = base.m_Post[dwPost];
  GetPointAlongHeading(post.m_vPos, post.m_fHeading, kBaseEntryAhead, vPoint);
  if (pfHeading != nullptr) *pfHeading = post.m_fHeading;
  return true;
}

// --- small operations ------------------------------------------------------------

void RotateVectorAboutAxis(float (&vVector)[4], const float (&vAxis)[4], float fSin, float fCos) {
  // Copied first because the three results each need the original components, which the writes
  // below replace.
  const float x = vVector[0], y = vVector[1], z = vVector[2];
  const float kx = vAxis[0], ky = vAxis[1], kz = vAxis[2];
  // v cos + (k x v) sin + k (k . v)(1 - cos)
  const float fDot = (kx * x + ky * y + kz * z) * (1.0f - fCos);
  const float cx = ky * z - kz * y;
  const float cy = kz * x - kx * z;
  const float cz = kx * y - ky * x;
  vVector[0] = x * fCos + cx * fSin + kx * fDot;
  vVector[1] = y * fCos + cy * fSin + ky * fDot;
  vVector[2] = z * fCos + cz * fSin + kz * fDot;
}

int32_t GetActorLife(uint32_t dwActor) {
  float fLife = 0.0f;
  // The self-comparison is false for NaN alone, which then counts as no life.
  if (!GetActorLife(dwActor, &fLife) || !(fLife == fLife)) return 0;
  // The largest float below 2^31. From here up the answer is the integer maximum, because casting
  // a float of 2^31 or more is undefined.
  if (fLife >= 2147483520.0f) return INT32_MAX;
  if (fLife <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(fLife);
}

uint32_t AddToBoundedCounter(S_BOUNDED_VALUE* pCounter, int32_t n) {
  if (pCounter == nullptr) return 0;
  // With a maximum of 100, 95 + 10 gives 100 and 5 - 8 gives 0. A value already above the maximum
  // comes down to it even when n is 0.
  const int64_t qwValue = std::clamp<int64_t>(static_cast<int64_t>(pCounter->m_dwValue) + n, 0, pCounter->m_dwMax);
  pCounter->m_dwValue = static_cast<uint32_t>(qwValue);
  return pCounter->m_dwValue;
}
