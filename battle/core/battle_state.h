// The battle-state block: the one preallocated block that holds the whole state of a
// battle that the rules, the AI, the actors, the HUD and the menus share. Nothing in
// it is allocated during a battle: every record lives in a fixed array, is reset in
// place and is named by its index. The battle screen creates the block on the game
// heap when a battle begins and destroys it when the battle ends; one block exists at
// a time, reached through g_pBattleState.
#pragma once

#include <cstdint>

#include "app/archive/link_data_archive.h"
#include "battle/records/area_records.h"
#include "battle/records/base_record.h"
#include "battle/records/battle_limits.h"
#include "battle/records/battle_log.h"
#include "battle/core/battle_mission.h"
#include "battle/records/battle_records.h"
#include "battle/core/battle_restart_copy.h"
#include "battle/records/coarse_cell_grid.h"
#include "battle/records/index_list.h"
#include "battle/core/scenario_army.h"
#include "battle/tables/section_container.h"
#include "battle/core/side_plan.h"

// The free records handed out during a battle: officer entries, units and spare
// troops, each a ring over its own array.
struct S_SPAWN_POOLS {
  S_SPAWN_POOLS() { Rebuild(); }
  S_SPAWN_POOLS(const S_SPAWN_POOLS&) = delete;
  S_SPAWN_POOLS& operator=(const S_SPAWN_POOLS&) = delete;

  // Every ring full again: entries 0 to 149, units 0 to 299, troops 36 to 59, in
  // that order.
  void Rebuild();

  S_INDEX_RING m_FreeOfficerEntries;
  uint32_t m_adwOfficerEntryStorage[kOfficerEntryCount];
  S_INDEX_RING m_FreeUnits;
  uint32_t m_adwUnitStorage[kUnitCount];
  S_INDEX_RING m_SpareTroops;
  uint32_t m_adwSpareTroopStorage[kSpareTroopCount];
};

// A character the battle's resources must cover.
struct S_ROSTER_ENTRY {
  uint32_t m_dwUnitType = kUnitTypeNone;
  uint32_t m_dwVariant = 0;
};

class CBattleState {
 public:
  // Shared storage of the area nodes' cell lists, handed out in node order at set-up.
  static constexpr uint32_t kAreaCellPoolSize = 11059;
  // Shared storage of the side extras' node lists, handed out in side order.
  static constexpr uint32_t kSideNodePoolSize = 128;
  static constexpr uint32_t kRosterSize = 10;
  // The task counter staggers the periodic battle tasks over this many frames.
  static constexpr uint32_t kTaskPhaseCount = 60;

  // Every member at its defaults; the scenario file and the work block empty.
  CBattleState();
  // Releases the scenario file when the block owns it; every record returns what its
  // lists own.
  ~CBattleState();
  CBattleState(const CBattleState&) = delete;
  CBattleState& operator=(const CBattleState&) = delete;

  // dwSide fights dwOther: bit dwOther of dwSide's hostile mask. False when either
  // side is 3 or more.
  bool IsSideHostile(uint32_t dwSide, uint32_t dwOther) const;
  // Both sides are below 3 and dwSide does not fight dwOther.
  bool IsSideFriendly(uint32_t dwSide, uint32_t dwOther) const;

  // The loaded scenario file as a container of sections; empty before it is loaded.
  CSectionContainer GetScenarioFile() const { return CSectionContainer(m_ScenarioFile.m_pbyData, m_dwScenarioFileSize); }
  // The zero-terminated text at a byte offset of the scenario file; the empty text for
  // kNoScenarioText, an offset outside the file, or a text the file ends inside.
  const char* GetScenarioText(uint32_t dwOffset) const;
  // Releases the scenario file; the HUD's scenario message lists, which point into
  // it, are unbound first.
  void ReleaseScenarioFile();

  // The loaded scenario file, kept for the whole battle: the event script and the
  // scenario texts are read from it where they stand.
  CLoadedFile m_ScenarioFile;
  uint32_t m_dwScenarioFileSize;
  // The battle's work block (unit member spawner, survival waves), taken and released
  // by the battle set-up.
  void* m_pWork;
  S_BATTLE_SIDE m_Side[kSideCount];
  S_TROOP m_Troop[kTroopCount];
  S_UNIT m_Unit[kUnitCount];
  S_OFFICER_ENTRY m_OfficerEntry[kOfficerEntryCount];
  CScenarioArmy m_Army;
  S_SPAWN_POOLS m_SpawnPools;
  S_AREA_NODE m_AreaNode[kAreaNodeCount];
  S_AREA_CELL m_AreaCell[kAreaCellCount];  // cell (x, z) at x * 96 + z
  S_BASE_SLOT m_BaseSlot[kBaseSlotCount];
  S_BASE m_Base[kBaseCount];
  S_SIDE_PLAN m_SidePlan[kSideCount];
  S_SIDE_EXTRA m_SideExtra[kSideCount];
  CCoarseCellGrid m_CoarseGrid;
  CBattleMission m_Mission;
  CBattleLog m_Log;
  uint16_t m_awAreaCellPool[kAreaCellPoolSize];
  uint8_t m_abySideNodePool[kSideNodePoolSize];
  S_ROSTER_ENTRY m_Roster[kRosterSize];
  // The unit types the battle's resources must cover.
  S_INDEX_LIST m_UnitTypes;
  uint32_t m_adwUnitTypeStorage[kUnitTypeNone];
  uint32_t m_dwTaskCounter;  // 0 to 59
  // Rises whenever the links between area nodes change, so route users can tell.
  uint32_t m_dwAreaChangeCount;
  // Taken by the set-up, put back by a restart.
  S_BATTLE_RESTART_COPY m_RestartCopy;
};

// The battle's block; null outside a battle.
extern CBattleState* g_pBattleState;
inline CBattleState* GetBattleState() { return g_pBattleState; }

// The running battle's troop, unit or base record; null without a battle or for an index
// past its table.
inline S_TROOP* FindBattleTroop(uint32_t dwTroop) {
  return g_pBattleState != nullptr && dwTroop < kTroopCount ? &g_pBattleState->m_Troop[dwTroop] : nullptr;
}
inline S_UNIT* FindBattleUnit(uint32_t dwUnit) {
  return g_pBattleState != nullptr && dwUnit < kUnitCount ? &g_pBattleState->m_Unit[dwUnit] : nullptr;
}
inline S_BASE* FindBattleBase(uint32_t dwBase) {
  return g_pBattleState != nullptr && dwBase < kBaseCount ? &g_pBattleState->m_Base[dwBase] : nullptr;
}

// Builds the block on the game heap (16-byte aligned) and makes it the battle's
// block. Null when the heap has no room, or while a block exists already (which is
// left as it is).
CBattleState* CreateBattleState();
// Destroys the battle's block and gives its memory back to the game heap; nothing
// happens without a block.
void DestroyBattleState();

// The weapon grade the officer roster keeps for a character (0 to 40): the variant
// of its roster pair; 0 for other characters, those not in the roster, or without a
// block.
uint32_t GetCharacterWeaponGrade(uint32_t dwCharacter);

// The side queries on the battle's block; false without a block.
bool IsSideHostile(uint32_t dwSide, uint32_t dwOther);
bool IsSideFriendly(uint32_t dwSide, uint32_t dwOther);
