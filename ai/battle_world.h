// The home of every runtime record of the battle AI: the AI halves of the battle
// state's troops, units and officers, the horses, the census, spots, base rows, side AI,
// the navigation map with the officer spatial hash, the region entries, the message
// queue, the route query cache, the side events, the contexts the thinks are handed,
// the officer action AI's shared block, the base assault cue and the AI parameter
// table. Members are in construction order.
//
// One world per battle, reached through GetBattleWorld(): created and initialised by
// the battle routine's set-up, filled by the battle load, reset in place on a restart
// and destroyed when the battle routine is released. Without a world the battle runs
// with no AI.
#pragma once

#include <cstdint>

#include "ai/movers/move_waypoints.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/navigation/navigation_map.h"
#include "ai/troop/troop_think.h"
#include "ai/unit/unit_think_context.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"


class CBattleWorld {
 public:
  // Everything empty: records at their reset values, both planes, the occupancy and
  // the blocked areas clear, no region (the list ends at once), every census record
  // unused, the parameter table zero.
  CBattleWorld();
  CBattleWorld(const CBattleWorld&) = delete;
  CBattleWorld& operator=(const CBattleWorld&) = delete;

  // Once per battle: the world in a 16-byte block of the game heap, constructed and made
  // the battle's world. True when a world exists afterwards (also when one existed
  // already); false, with a diagnostic, when the heap could not supply the block. The
  // world's hash reads the battle world's officer records.
  static bool Create();
  // The release of the battle routine: the world destroyed and its block freed.
  static void Destroy();

  // Every record to its battle-start state; when an interim save is being resumed
  // (game-mode flag bit 18), the snapshot restored from the game data. The census,
  // regions, parameter table, navigation map, hash and attack parties stay as they are.
  void Init();
  // The battle load's AI step: RebuildFromBattleState when resuming; else LoadAiData
  // and, only when it read both files, BindSidePlans, InitBaseAi, AssignCensusBases and
  // SeedBattleSpots.
  void RunLoadStep();
  // After a resumed battle state: the AI files read again (stop when they are
  // missing), troop records placed at their leaders, the units of troops in play
  // relinked, every horse stamped with the restored frame counter.
  void RebuildFromBattleState();
  // The side AI of each side plan in use activated, and the census record nearest to
  // the centre of the plan's rectangle marked for that side.
  void BindSidePlans();
  // The base AI row of every base in play started.
  void InitBaseAi();
  // Each census record takes the side of the first base in play near its node.
  void AssignCensusBases();
  // Up to 8 spots of table B at the stage action objects of wall and gate nodes; the
  // finder gives the object near a cell centre (the stage's, by default).
  using PFN_FIND_ACTION_SPOT = bool (*)(const float (&vPosition)[4], float (&vSpot)[4], float* pfFacing);
  void SeedBattleSpots();
  void SeedBattleSpots(PFN_FIND_ACTION_SPOT pfnFind);
  // The world reset in place for a restarted battle: the records as Init sets them
  // (no snapshot), the hash rebuilt over the battle world's officer records, the census counts and marks cleared (nodes kept),
  // the side plans, base rows and census bases bound again. No file is read.
  void Restart();
  // The frame before the actors move: the records' timers, the horses' occupancy, the
  // base assault (not under game-mode flag bit 14), then the horse AI and the officer
  // action AI through their hooks.
  void UpdateActionAi();
  // The frame after the actors: one census record, the navigation map, the troop and
  // unit thinks, the spots, the active base rows, the side AI, the message queue, the
  // side events, the request drain; the frame counter + 1 at the very end.
  void Update();
  // Per frame: the troop and unit AI timers, each active officer record's action timer
  // (its think timer belongs to the officer AI), seconds counter and refreshes on their
  // phases, and the record of every horse in the actor manager's horse list.
  void UpdateRecordTimers();

  S_TROOP_AI m_TroopAi[kTroopCount];
  S_UNIT_AI m_UnitAi[kUnitCount];
  S_OFFICER_AI m_OfficerAi[kOfficerAiCount];
  S_HORSE_AI m_HorseAi[kHorseAiCount];
  S_AREA_PRESENCE m_Census[kCensusCount];
  S_BATTLE_SPOT_TABLES m_Spots;
  S_BASE_AI m_BaseAi[kBaseCount];
  S_SIDE_AI m_SideAi[kSideCount];
  CNavigationMap m_NavMap;
  S_REGION_ENTRY m_Region[kRegionEntryCount];
  CBattleMessageQueue m_Messages;
  CRouteQueryCache m_RouteCache;
  S_SIDE_EVENT m_SideEvent[kSideCount];
  S_TROOP_THINK_CONTEXT m_TroopThink;
  S_UNIT_THINK_CONTEXT m_UnitThink;
  CAttackPartyTable m_AttackParties;
  S_HORSE_AI* m_pHorseDriver = nullptr;  // the horse record the horse AI driver is on
  S_BASE_ASSAULT m_BaseAssault;
  S_AI_PARAM_ROW m_AiParam[kAiParamRowCount];
  uint32_t m_dwFrameCounter = 0;  // battle-AI frames since Init or Restart
  // Per player (0, 1): the player is marked for the unit AI. Nothing sets it yet; 0
  // answers "not marked".
  uint8_t m_abyPlayerMarked[2] = {0, 0};
  // The world the troop and unit thinks are handed: their contexts point here, so it
  // lives as long as the world; refreshed at the start of each Update.
  S_TROOP_THINK_WORLD m_TroopThinkWorld;
  S_UNIT_THINK_WORLD m_UnitThinkWorld;
  // The waypoint chain's tables for the officers' and horses' movers, bound while the
  // world exists.
  S_WAYPOINT_CONTEXT m_MoverWaypoints;

 private:
  // Init without the snapshot.
  void ResetRecords();
};

// The battle's world; null while no battle runs.
CBattleWorld* GetBattleWorld();
// The battle world's officer action records as the spatial hash reads them: no
// officer is active without a world.
const IOfficerHashRecords* GetBattleWorldOfficerRecords();

// Horse dwHorse (0-99) gets officer dwOwner (0-149, 150 none) as its owner: the
// owner-is-player latch (bit 14) cleared, the go-to-owner request (bit 8) set. Other
// horses and owners above 150 change nothing.
void SetHorseOwner(CBattleWorld* pWorld, uint32_t dwHorse, uint32_t dwOwner);

// The world's pieces the unit goals and waypoints work on, with the side part's
// side-plan chooser.
struct S_UNIT_GOAL_WORLD;
S_UNIT_GOAL_WORLD MakeUnitGoalWorld(CBattleWorld& world);
// The troop AI's view of the world's tables at its current frame (with the request block).
S_TROOP_THINK_WORLD MakeTroopThinkWorld(CBattleWorld& world);
