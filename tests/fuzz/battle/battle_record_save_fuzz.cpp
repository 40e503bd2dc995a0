// The interim save's records of the battle as a resumed battle reads them from the save
// file: the 3 sides, 80 troops, 300 units and 20 bases and the 2 player records,
// unpacked into a fresh battle-state block; then what walks them runs over them (side
// and troop walks, leaders and members, unit links by slot, the officers marked with
// their troop, the players' indices), and a second save of what was restored must
// restore to the same bytes. Then the unit member spawner rebuilds the saved officers'
// bodies over actor and AI doubles, runs a few frames and takes every body away again:
// its class queues must hold each officer entry at most once, never one of the free
// ring, and end empty. Every run gives its heap memory back.
//
// Input: the records one after the other in the snapshot's order (sides, troops,
// units, bases, players), then the 150 saved officer entries; what the input does not
// hold reads as zeros.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/save/battle_record_save.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/fuzz/battle/battle_record_image.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

using S_RECORD_IMAGE = fuzz::S_BATTLE_RECORD_IMAGE;

uint32_t g_dwHeapFree = 0;
volatile uint32_t g_dwSink = 0;
void* g_pSpawnerMemory = nullptr;

void CountUnit(S_UNIT* pUnit, void* pArgument) {
  fuzz::Require(pUnit != nullptr, "a walk handed out no unit");
  *static_cast<uint32_t*>(pArgument) += pUnit->m_dwIndex;
}

void CountTroop(S_TROOP* pTroop, void* pArgument) {
  fuzz::Require(pTroop != nullptr, "a walk handed out no troop");
  *static_cast<uint32_t*>(pArgument) += pTroop->m_dwIndex;
}

// The block as the set-up leaves it before a resume unpacks into it.
void ResetRecords(CBattleState& state) {
  for (uint32_t s = 0; s < kSideCount; ++s) InitBattleSide(&state.m_Side[s], s);
  for (uint32_t t = 0; t < kTroopCount; ++t) InitTroopRecord(&state.m_Troop[t], t);
  for (uint32_t u = 0; u < kUnitCount; ++u) InitUnitRecord(&state.m_Unit[u], u);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) state.m_OfficerEntry[e].Reset(e);
}

void Unpack(CBattleState& state, const S_RECORD_IMAGE& image) {
  for (uint32_t s = 0; s < kSideCount; ++s) UnpackBattleSide(image.m_Side[s], &state.m_Side[s]);
  for (uint32_t t = 0; t < kTroopCount; ++t) UnpackTroop(image.m_Troop[t], &state.m_Troop[t]);
  for (uint32_t u = 0; u < kUnitCount; ++u) UnpackUnit(state, image.m_Unit[u], &state.m_Unit[u]);
  for (uint32_t b = 0; b < kBaseCount; ++b) UnpackBase(image.m_Base[b], &state.m_Base[b]);
  CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    ResetPlayerRecord(&info.m_Player[p]);
    RestorePlayerRecord(image.m_Player[p], &info.m_Player[p]);
  }
}

void Pack(const CBattleState& state, S_RECORD_IMAGE* pImage) {
  fuzz::PackBattleRecords(state, GetPlayerInfo(), pImage);
}

void CheckAndWalk(CBattleState& state) {
  uint32_t dwSum = 0;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_BATTLE_SIDE& side = state.m_Side[s];
    fuzz::Require(side.m_dwStrength <= 999, "a side's strength out of range");
    fuzz::Require(side.m_dwMarkedCount <= side.m_dwMarkedMax, "a marked count past its maximum");
    for (const S_INDEX_LIST8* pList : {&side.m_TroopList, &side.m_SpareList, &side.m_ThirdList}) {
      fuzz::Require(pList->m_dwCount <= pList->m_dwCapacity, "a side list past its capacity");
      for (uint32_t i = 0; i < pList->m_dwCount; ++i) fuzz::Require(pList->m_pElement[i] < kTroopCount, "no troop");
    }
    ForEachSideTroop(s, &CountTroop, &dwSum);
    ForEachSideMember(s, &CountTroop, &dwSum, kSideListTroops | kSideListSpares | kSideListThird);
    ForEachSideUnit(s, &CountUnit, &dwSum, kSideListTroops | kSideListSpares | kSideListThird);
    ForEachActiveSideUnit(s, &CountUnit, &dwSum);
    ChangeSideStrength(s, 1000);
    fuzz::Require(state.m_Side[s].m_dwStrength == 999, "a side's strength not kept within its range");
  }
  for (S_TROOP& troop : state.m_Troop) {
    fuzz::Require(troop.m_Members.m_dwCount <= S_TROOP::kMemberCapacity, "a member list past its capacity");
    fuzz::Require(troop.m_dwSide <= kSideCount && troop.m_dwUnitType <= kUnitTypeNone &&
                      troop.m_dwAreaNode <= kAreaNodeCount && troop.m_dwBase <= kBaseCount,
                  "a troop index out of range");
    fuzz::Require(std::isfinite(troop.m_vPos[0]) && std::isfinite(troop.m_vPos[2]), "a troop off every position");
    for (uint32_t g = 0; g < S_TROOP::kGaugeCount; ++g) {
      fuzz::Require(troop.m_Gauge[g].m_dwValue <= troop.m_Gauge[g].m_dwMax, "a troop gauge past its maximum");
    }
    dwSum += GetTroopLeaderUnit(troop) + GetTroopLeaderArea(troop) + AreTroopMembersLinked(troop) +
             IsTroopTypeNamedOfficer(troop) + IsTroopAtGoal(troop);
    for (uint32_t n = 0; n <= S_TROOP::kMemberCapacity; ++n) dwSum += GetTroopMemberUnit(troop, n);
    g_dwSink = g_dwSink + static_cast<uint32_t>(GetTroopLeaderRatio(troop) * 1000.0f);
    MarkTroopOfficers(troop);
  }
  for (S_UNIT& unit : state.m_Unit) {
    fuzz::Require(unit.m_dwOfficerEntry <= kOfficerEntryCount && unit.m_dwTroop <= kTroopCount &&
                      unit.m_dwAreaNode <= kAreaNodeCount && unit.m_dwUnitType <= kUnitTypeNone,
                  "a unit index out of range");
    fuzz::Require(unit.m_Links.GetCount() <= S_UNIT::kLinkCapacity, "a unit's links past their capacity");
    for (uint32_t n = 0; n < 32; ++n) {
      const S_OFFICER_ENTRY* pEntry = FindUnitLink(unit, n);
      fuzz::Require(pEntry == nullptr || (pEntry >= state.m_OfficerEntry && pEntry < state.m_OfficerEntry + kOfficerEntryCount),
                    "a unit linked to no officer entry");
    }
    dwSum += IsUnitTroopLeader(unit) + IsUnitLinkListOpen(unit);
    g_dwSink = g_dwSink + static_cast<uint32_t>(GetUnitRatio(unit));
  }
  for (const S_BASE& base : state.m_Base) {
    fuzz::Require(base.m_nValue >= -9999 && base.m_nValue <= 9999, "a base value out of range");
    fuzz::Require(base.m_dwSide <= kSideCount && base.m_dwTroop <= kTroopCount, "a base index out of range");
    fuzz::Require(base.m_Gauge.m_dwValue <= base.m_Gauge.m_dwMax, "a base gauge past its maximum");
  }
  const CPlayerInfo& info = GetPlayerInfo();
  for (const S_PLAYER_RECORD& record : info.m_Player) {
    fuzz::Require(record.m_nDefeatedCount >= 0 && record.m_nDefeatedCount <= record.m_nDefeatedCapacity,
                  "a defeated list past its capacity");
    for (int32_t i = 0; i < record.m_nDefeatedCount; ++i) {
      fuzz::Require(record.m_pDefeated[i] < kUnitTypeNone, "a defeated unit type out of range");
    }
    fuzz::Require(record.m_nSide >= 0 && record.m_nSide <= static_cast<int32_t>(kSideCount) &&
                      record.m_nTroop >= 0 && record.m_nTroop <= static_cast<int32_t>(kTroopCount) &&
                      record.m_nUnit >= 0 && record.m_nUnit <= static_cast<int32_t>(kUnitCount) &&
                      record.m_nOfficer >= 0 && record.m_nOfficer <= static_cast<int32_t>(kOfficerEntryCount),
                  "a player index out of range");
    fuzz::Require(record.m_nGaugeA <= record.m_nGaugeAMax && record.m_nGaugeB <= record.m_nGaugeBMax,
                  "a player gauge past its maximum");
  }
  g_dwSink = g_dwSink + dwSum;
}

// Each queued officer entry once, none of them free.
void CheckQueues(const CBattleState& state, const CUnitMemberSpawner& spawner) {
  bool abQueued[kOfficerEntryCount] = {};
  for (const S_SPAWN_QUEUE& queue : spawner.m_Queue) {
    fuzz::Require(queue.m_nCount >= 0 && static_cast<uint32_t>(queue.m_nCount) <= queue.m_dwCapacity,
                  "a class queue past its capacity");
    for (int32_t i = 0; i < queue.m_nCount; ++i) {
      const uint32_t dwEntry = GetSpawnQueueOfficer(queue.m_pdwEntry[i]);
      fuzz::Require(dwEntry < kOfficerEntryCount, "a queue holds no officer entry");
      fuzz::Require(!abQueued[dwEntry], "an officer entry queued twice");
      abQueued[dwEntry] = true;
    }
  }
  const S_INDEX_RING& ring = state.m_SpawnPools.m_FreeOfficerEntries;
  for (uint32_t i = 0; i < ring.m_dwCount; ++i) {
    fuzz::Require(!abQueued[ring.m_pElement[(ring.m_dwHead + i) % ring.m_dwCapacity]], "a queued officer entry is free");
  }
}

void RestoreOfficers(CBattleState& state, const S_RECORD_IMAGE& image) {
  // The free ring as the resume rebuilds it: the saved entries without a unit.
  S_INDEX_RING& ring = state.m_SpawnPools.m_FreeOfficerEntries;
  ring.m_dwCount = 0;
  ring.m_dwHead = 0;
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) {
    if (image.m_Officer[e].m_wUnit < kUnitCount) continue;
    state.m_OfficerEntry[e].Reset(e);
    ring.Push(e);
  }
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = info.m_Player[1].m_nUnit < static_cast<int32_t>(kUnitCount) ? 2 : 1;
  for (uint32_t p = 0; p < kMaxPlayers; ++p) info.m_Player[p].m_nPlayerNo = static_cast<int32_t>(p);
  SetRandomSeed(1);

  CBattleActorDouble actors;
  CBattleAiDouble ai;
  CUnitMemberSpawner* pSpawner = CreateUnitMemberSpawner(g_pSpawnerMemory, sizeof(CUnitMemberSpawner));
  fuzz::Require(pSpawner != nullptr, "spawner not made");
  pSpawner->Init();
  pSpawner->RestoreSavedOfficers(image.m_Officer);
  CheckQueues(state, *pSpawner);
  for (int nFrame = 0; nFrame < 3; ++nFrame) {
    pSpawner->Update();
    CheckQueues(state, *pSpawner);
  }
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) pSpawner->OnOfficerRemoved(e);
  for (const S_SPAWN_QUEUE& queue : pSpawner->m_Queue) fuzz::Require(queue.m_nCount == 0, "a body outlived its removal");
  DestroyUnitMemberSpawner();
  info.m_dwPlayerCount = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_pSpawnerMemory = std::aligned_alloc(alignof(CUnitMemberSpawner),
                                        (sizeof(CUnitMemberSpawner) + alignof(CUnitMemberSpawner) - 1) /
                                            alignof(CUnitMemberSpawner) * alignof(CUnitMemberSpawner));
  fuzz::Require(g_pSpawnerMemory != nullptr, "no memory for the spawner");
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  auto pImage = std::make_unique<S_RECORD_IMAGE>();
  std::memset(pImage.get(), 0, sizeof(S_RECORD_IMAGE));
  std::memcpy(pImage.get(), pData, std::min(nSize, sizeof(S_RECORD_IMAGE)));

  CBattleState* pState = CreateBattleState();
  fuzz::Require(pState != nullptr, "battle-state block not made");
  ResetRecords(*pState);
  Unpack(*pState, *pImage);
  CheckAndWalk(*pState);

  // What was restored saves and restores to the same bytes. The walk above changed
  // the side strengths and the marks; both are saved as they now stand.
  auto pFirst = std::make_unique<S_RECORD_IMAGE>();
  auto pSecond = std::make_unique<S_RECORD_IMAGE>();
  Pack(*pState, pFirst.get());
  ResetRecords(*pState);
  Unpack(*pState, *pFirst);
  Pack(*pState, pSecond.get());
  fuzz::Require(std::memcmp(pFirst.get(), pSecond.get(), offsetof(S_RECORD_IMAGE, m_Officer)) == 0,
                "a restored battle does not save as it was restored");

  RestoreOfficers(*pState, *pImage);

  for (S_PLAYER_RECORD& record : GetPlayerInfo().m_Player) ResetPlayerRecord(&record);
  DestroyBattleState();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
