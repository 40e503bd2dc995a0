// The battle rules' part of the interim save as a resumed battle reads it from the save
// file: unpacked into a battle the set-up has laid out (with an event manager that has
// no script), every index must land in range and the block's walks must stay inside
// their arrays; what was unpacked, captured and unpacked into a fresh block again must
// capture to the same bytes. Every run gives its heap memory back.
//
// Input: the snapshot's bytes; what the input does not hold reads as zeros.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/core/game_heap.h"
#include "battle/save/battle_snapshot.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/fuzz/battle/battle_snapshot_seed.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

uint32_t g_dwHeapFree = 0;

void CountUnit(S_UNIT* pUnit, void* pArgument) {
  fuzz::Require(pUnit != nullptr && pUnit->m_dwIndex < kUnitCount, "a walk handed out no unit");
  ++*static_cast<uint32_t*>(pArgument);
}

void Check(const CBattleState& state) {
  for (const S_AREA_NODE& node : state.m_AreaNode) {
    fuzz::Require(node.m_byOwner <= kSideCount && node.m_byHold <= 100 && node.m_byBase <= kBaseCount &&
                      node.m_byLinkedNode <= kAreaNodeCount,
                  "an area node's value out of range");
  }
  for (const S_BASE& base : state.m_Base) {
    fuzz::Require(base.m_dwSide <= kSideCount && base.m_dwSide2 <= kSideCount && base.m_dwTroop <= kTroopCount,
                  "a base index out of range");
  }
  for (const S_ROSTER_ENTRY& pair : state.m_Roster) {
    fuzz::Require((pair.m_dwUnitType < 41 || pair.m_dwUnitType == kUnitTypeNone) && pair.m_dwVariant <= 2,
                  "a roster pair out of range");
  }
  fuzz::Require(state.m_Log.m_nNext < CBattleLog::kEntryCount, "the log's next entry out of range");
  for (const auto& mark : state.m_Log.m_Mark) {
    fuzz::Require(mark[0] >= 0 && mark[0] <= CBattleLog::kFreeMark && mark[1] >= 0 && mark[1] <= CBattleLog::kFreeMark,
                  "a log mark off the grid");
  }
  const CCoarseCellGrid& grid = state.m_CoarseGrid;
  for (const auto& troop : grid.m_SpawnedTroop) {
    fuzz::Require(troop.m_dwTroop <= kTroopCount && troop.m_dwCell <= CCoarseCellGrid::kCellCount,
                  "a spawned troop out of range");
  }
  const auto& spawn = grid.m_PendingSpawn;
  fuzz::Require(spawn.m_dwAreaNode <= kAreaNodeCount && spawn.m_dwKind <= CCoarseCellGrid::kNoSpawn &&
                    spawn.m_dwCell <= CCoarseCellGrid::kCellCount && std::isfinite(spawn.m_fRadius) &&
                    std::isfinite(spawn.m_vPos[0]) && std::isfinite(spawn.m_vPos[2]),
                "the pending spawn out of range");
  for (const auto& outpost : grid.m_Outpost) {
    fuzz::Require(outpost.m_byCellX <= kAreaGridSize && outpost.m_byCellZ <= kAreaGridSize &&
                      outpost.m_byAreaNode <= kAreaNodeCount && outpost.m_bySide <= kSideCount &&
                      outpost.m_byControl <= 100 && outpost.m_byTroop <= kTroopCount,
                  "an outpost out of range");
  }
  const S_SPAWN_POOLS& pools = state.m_SpawnPools;
  fuzz::Require(pools.m_FreeOfficerEntries.m_dwCount <= kOfficerEntryCount && pools.m_FreeUnits.m_dwCount <= kUnitCount &&
                    pools.m_SpareTroops.m_dwCount <= kSpareTroopCount,
                "a ring past its capacity");
  for (uint32_t i = 0; i < pools.m_SpareTroops.m_dwCount; ++i) {
    const uint32_t dwTroop = pools.m_adwSpareTroopStorage[i];
    fuzz::Require(dwTroop >= kFirstSpareTroop && dwTroop < kFirstSpareTroop + kSpareTroopCount, "no spare troop");
  }
  uint32_t dwCount = 0;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    ForEachSideUnit(s, CountUnit, &dwCount, kSideListTroops | kSideListSpares | kSideListThird);
  }
  for (const S_UNIT& unit : state.m_Unit) {
    for (uint32_t n = 0; n < S_UNIT::kLinkCapacity; ++n) {
      const S_OFFICER_ENTRY* pEntry = FindUnitLink(unit, n);
      fuzz::Require(pEntry == nullptr || (pEntry >= state.m_OfficerEntry && pEntry < state.m_OfficerEntry + kOfficerEntryCount),
                    "a unit links no officer entry");
    }
  }
}

// A block laid out as the set-up leaves it, with an event manager.
CEventManager* BeginBattle() {
  CBattleState* pState = CreateBattleState();
  fuzz::Require(pState != nullptr, "battle-state block not made");
  fuzz::LayOutSnapshotBattle(*pState);
  for (S_PLAYER_RECORD& record : GetPlayerInfo().m_Player) ResetPlayerRecord(&record);
  auto* pManager = new CEventManager();
  pManager->Init();
  SetEventManager(pManager);
  return pManager;
}

void EndBattle(CEventManager* pManager) {
  pManager->EndBattle();
  SetEventManager(nullptr);
  delete pManager;
  for (S_PLAYER_RECORD& record : GetPlayerInfo().m_Player) ResetPlayerRecord(&record);
  DestroyBattleState();
}

// The parts this unpack owns whole: nodes and bases, side extras, the coarse grid, the
// log, sides, troops and units, the roster.
bool SameOwnedParts(const S_BATTLE_SNAPSHOT& a, const S_BATTLE_SNAPSHOT& b) {
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  auto same = [&](size_t nFrom, size_t nTo) { return std::memcmp(pa + nFrom, pb + nFrom, nTo - nFrom) == 0; };
  return same(offsetof(S_BATTLE_SNAPSHOT, m_AreaNode), offsetof(S_BATTLE_SNAPSHOT, m_SidePlan)) &&
         same(offsetof(S_BATTLE_SNAPSHOT, m_SideExtra), offsetof(S_BATTLE_SNAPSHOT, m_Mission)) &&
         same(offsetof(S_BATTLE_SNAPSHOT, m_abyCoarseGrid), offsetof(S_BATTLE_SNAPSHOT, m_OfficerEntry)) &&
         same(offsetof(S_BATTLE_SNAPSHOT, m_Roster), sizeof(S_BATTLE_SNAPSHOT));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  auto pInput = std::make_unique<S_BATTLE_SNAPSHOT>();
  std::memset(static_cast<void*>(pInput.get()), 0, sizeof(S_BATTLE_SNAPSHOT));
  std::memcpy(static_cast<void*>(pInput.get()), pData, std::min(nSize, sizeof(S_BATTLE_SNAPSHOT)));
  CBattleActorDouble actors;

  CEventManager* pManager = BeginBattle();
  fuzz::Require(UnpackBattleSnapshot(*pInput), "no block to unpack into");
  Check(*GetBattleState());
  auto pFirst = std::make_unique<S_BATTLE_SNAPSHOT>();
  CopyBattleForInterimSave(pFirst.get());
  EndBattle(pManager);

  pManager = BeginBattle();
  UnpackBattleSnapshot(*pFirst);
  auto pSecond = std::make_unique<S_BATTLE_SNAPSHOT>();
  CopyBattleForInterimSave(pSecond.get());
  fuzz::Require(SameOwnedParts(*pFirst, *pSecond), "an unpacked battle does not capture as it was unpacked");
  EndBattle(pManager);

  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
