// The battle rules' part of the interim save: the game-mode state and the battle-state
// block packed into one fixed record, the rules section of the game data's interim
// save (and so of the save file). Its layout is a file format: every offset is fixed.
//
// The capture runs when the pause menu saves; the battle set-up unpacks the record when
// a saved battle resumes, after it has built the battle afresh from the scenario. The
// unpack reads bytes that came from a file: every index is kept to its none value,
// lists end at their first none, counts and gauges are cut at their maxima and a
// position that is not a finite number becomes the reset position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/interim_save.h"
#include "battle/records/area_records.h"
#include "battle/core/battle_mission.h"
#include "battle/save/battle_record_save.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/troops/player_info.h"
#include "battle/core/side_plan.h"

// A used area node's links and the bytes that change during a battle.
struct S_AREA_NODE_SAVE {
  uint8_t m_abyLinkFlag[S_AREA_NODE::kLinkCount];
  uint8_t m_abyLinkKind[S_AREA_NODE::kLinkCount];
  uint8_t m_byOwner;       // 3 = none
  uint8_t m_byHold;        // 0 to 100
  uint8_t m_byBase;        // 20 = none
  uint8_t m_byLinkedNode;  // 128 = none
};
static_assert(sizeof(S_AREA_NODE_SAVE) == 20);
static_assert(offsetof(S_AREA_NODE_SAVE, m_abyLinkKind) == 8);
static_assert(offsetof(S_AREA_NODE_SAVE, m_byOwner) == 16);
static_assert(offsetof(S_AREA_NODE_SAVE, m_byLinkedNode) == 19);

// The first two bytes of a side extra.
struct S_SIDE_EXTRA_SAVE {
  uint8_t m_bHasAreas;
  uint8_t m_byAreaFlags;
};
static_assert(sizeof(S_SIDE_EXTRA_SAVE) == 2);

// One pair of the officer roster.
struct S_ROSTER_SAVE {
  uint32_t m_dwCharacter;  // a unit type below 41; 467 = empty pair
  uint32_t m_dwWeaponGrade;
};
static_assert(sizeof(S_ROSTER_SAVE) == 8);

struct S_BATTLE_SNAPSHOT {
  S_GAME_MODE_IMAGE m_GameMode;
  uint32_t m_adwTaskCountdown[kSavedCountdownCount];
  uint8_t m_abyEvents[kEventSnapshotSize];
  S_AREA_NODE_SAVE m_AreaNode[kAreaNodeCount];  // zeros for unused nodes
  S_BASE_SAVE m_Base[kBaseCount];               // zeros for bases not in the battle
  S_SIDE_PLAN_SAVE m_SidePlan[kSideCount];
  S_SIDE_EXTRA_SAVE m_SideExtra[kSideCount];
  S_MISSION_SAVE m_Mission;
  uint8_t m_abyCoarseGrid[sizeof(CCoarseCellGrid)];
  uint8_t m_abyLog[sizeof(CBattleLog)];
  S_BATTLE_SIDE_SAVE m_Side[kSideCount];
  S_TROOP_SAVE m_Troop[kTroopCount];
  S_UNIT_SAVE m_Unit[kUnitCount];
  S_OFFICER_SAVE m_OfficerEntry[kOfficerEntryCount];
  S_PLAYER_SAVE m_Player[kMaxPlayers];
  S_ROSTER_SAVE m_Roster[CBattleState::kRosterSize];
};
static_assert(sizeof(S_BATTLE_SNAPSHOT) == CInterimSave::kRulesSize);
static_assert(sizeof(S_BATTLE_SNAPSHOT) == 64392);
static_assert(alignof(S_BATTLE_SNAPSHOT) == 8);  // the player records hold 64-bit masks
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_GameMode) == kGameModeImageOffset);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_adwTaskCountdown) == kSavedCountdownOffset);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_adwTaskCountdown) == 44);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_abyEvents) == 1068);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_AreaNode) == 11796);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Base) == 14356);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_SidePlan) == 14676);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_SideExtra) == 14730);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Mission) == 14736);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_abyCoarseGrid) == 14884);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_abyLog) == 19100);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Side) == 21216);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Troop) == 21504);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Unit) == 29824);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_OfficerEntry) == 59824);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Player) == 64024);
static_assert(offsetof(S_BATTLE_SNAPSHOT, m_Roster) == 64312);
static_assert(std::is_trivially_copyable_v<S_BATTLE_SNAPSHOT>);
static_assert(std::is_standard_layout_v<S_BATTLE_SNAPSHOT>);

// Packs the game-mode state and the battle's block into the snapshot: zeros first, one
// interim save used up (none from 0 or unlimited), then every part in its place. The
// officer entries save their actors' positions as the actor services report them.
// Without a block only the game-mode state's image and the scheduler's countdowns are
// written.
void CopyBattleForInterimSave(S_BATTLE_SNAPSHOT* pSnapshot);

// The resume of a saved battle, after the set-up has built the battle afresh: the
// saved area nodes (used ones), bases (kind value 0 or 1), side plans, side extras'
// bytes, player records, sides, troops, units, officer roster, battle mission, coarse
// grid, battle log and event manager, in that order; then the free officer ring from
// the saved entries without a unit, the free unit ring from the saved units without a
// troop and the spare troop ring from the spare troops without a side that no side
// plan names, each record reset and pushed in index order. The officer entries in use
// are rebuilt later with their bodies (CUnitMemberSpawner::RestoreSavedOfficers). The
// game-mode state's image is read by CGameModeState::BeginBattle, the countdowns by
// CBattleTaskScheduler::RestoreCountdowns. False, with nothing changed, without a
// battle block.
bool UnpackBattleSnapshot(const S_BATTLE_SNAPSHOT& snap);

// A copy of the snapshot in the game data's interim save; false (nothing written) when
// the save is not valid.
bool ReadInterimBattleSnapshot(S_BATTLE_SNAPSHOT* pSnapshot);
// UnpackBattleSnapshot of the game data's interim save. False when there is no valid
// save or no battle block.
bool RestoreBattleFromInterimSave();

// The bodies of the saved officers at the start of a resumed battle, the players' among
// them: the officer entries of the interim save's rules section rebuilt by the member
// spawner (CUnitMemberSpawner::RestoreSavedOfficers). False, with nothing done, without
// a valid save with a battle block or without a spawner.
bool RestoreSavedOfficersFromInterimSave();

// Registers the capture of the interim save's rules section (CopyBattleForInterimSave)
// and the load check of its game-mode image (FindGameModeImageValueOutOfRange). The
// unpack is not a restore hook: the set-up calls it at its own step.
bool RegisterBattleSnapshotHooks();
