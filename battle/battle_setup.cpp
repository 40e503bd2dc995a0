/*
 * Builds a battle from its stage and scenario files, steps it each frame, restarts it and lists
 * the resources it needs. SetupBattle runs its steps in a fixed order over the shared CBattleState
 * and CPlayerInfo: it resets the records, loads the files, sets up sides, troops, bases, players
 * and plans, and then makes the random choices and the unit-type list from what those steps left.
 * RestartBattle repeats part of this on the files already loaded and puts back values copied
 * during the set-up. The Collect functions turn the unit-type list, the sides and the players into
 * id lists, so they depend on a finished set-up.
 */
#include "battle/battle_setup.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app/application.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/rules/area_attrition.h"
#include "battle/services/battle_ai_services.h"
#include "battle/core/battle_files.h"
#include "battle/save/battle_snapshot.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/core/scenario_army.h"
#include "battle/rules/side_tasks.h"
#include "battle/rules/survival_waves.h"
#include "battle/troops/unit_member_spawner.h"
#include "engine/system/debug_print.h"

namespace {

// Scenarios whose unit types take their variant motion sets.
constexpr uint8_t kUnitTypeVariantByScenario[kBattleScenarioCount] = {
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr int32_t kBaseStrengthByKind[] = {100, 15, 60, 120, 30, 200, 100};
// Indexed by difficulty. ApplyDifficulty returns below difficulty 2, so the two zeros are never
// divided by. With 24 candidate troops, difficulties 2, 3 and 4 raise 2, 4 and 6 of them.
constexpr uint32_t kBoostDivisor[5] = {0, 0, 10, 6, 4};
// The starting count for the sides the first player's side fights; MarkTroops starts the other
// sides at 2 whatever the difficulty.
constexpr uint32_t kMarkedByDifficulty[5] = {0, 1, 2, 3, 3};
// Handed out in the order the officers are drawn: with two candidates only 12 and 13 are given,
// and a fourth officer gets the same role as the first.
constexpr uint32_t kOfficerRoles[] = {12, 13, 20, 12};
constexpr int32_t kStrengthMax = 999;
constexpr int32_t kDifficultyStrengthStep = 75;
// A bit of m_wFlags. SetUpBases sets it on every base's own troop outside a challenge, and
// SetUpTroops reads it to find sides with no troop in play.
constexpr uint32_t kTroopOutOfPlayBit = 1u << 0;
constexpr uint32_t kBaseKindInBattle = 0;
constexpr uint32_t kBaseKindAbsent = 2;
constexpr uint32_t kBaseOfNote = 6;
// Characters are unit types 0 to 40. SetUpPlayers accepts no other as a player, and FillRoster
// takes only these from the unit-type list.
constexpr uint32_t kCharacterCount = 41;
constexpr uint32_t kWeaponGrades = 3;
constexpr uint32_t kTroopKindMax = 8;
// Must not be lower than kSideCount, because SetUpBases and SetUpSidePlans recognise "no side" by
// that comparison.
constexpr uint32_t kNoSideWord = 3;
// A plan's slots 0 to 3 hold these troops. One more goes to slot 4 when the plan's side is a
// player's and to slot 5 otherwise, so a plan with a side takes five spare troops.
constexpr uint32_t kSpareTroopsPerPlan = 4;
constexpr uint32_t kPlanPlayerSlot = 4;
constexpr uint32_t kPlanComputerSlot = 5;
constexpr uint32_t kSiegeStateDone = 2;
constexpr int32_t kSurvivalScenario = 49;

// The place of one side plan on one stage. SetUpSidePlans looks for a row matching both the stage
// and the plan's index; a plan without a row stays at the origin.
struct S_PLAN_POSITION {
  int32_t m_nStage;
  uint32_t m_dwPlan;
  float m_fX, m_fY, m_fZ;
};
constexpr S_PLAN_POSITION kPlanPositions[] = {
    {1, 0, 25919, 2100, 16500},  {1, 1, 25919, 2100, 31500},  {2, 0, 36111, 2500, 28500},
    {2, 1, 49500, 2500, 41889},  {2, 2, 43111, 2500, 10500},  {4, 0, 42500, 5875, 76111},
    {4, 1, 53500, 5875, 76111},  {5, 0, 35500, 2450, 55919},  {5, 1, 35500, 2450, 38999},
    {12, 0, 40081, 1850, 23500}, {12, 1, 57500, 1850, 39919}, {16, 0, 14500, 2900, 23999},
    {16, 1, 30500, 2050, 47929}, {16, 2, 61500, 2900, 51999}};

// The temporary armies whose jobs the battle may call on.
constexpr uint32_t kTmpArmyNeeded[] = {0, 1, 5, 9, 10, 11, 12, 13, 14, 15};
// The five forms BuildUnitTypeList adds for each listed troop, moved into that troop's form block.
// The range from here to kLastBlockForm is what AddJobForms passes through RemapFormId.
constexpr uint32_t kFirstTroopForm = 345;
constexpr uint32_t kLastTroopForm = 349;
constexpr uint32_t kLastBlockForm = 464;
constexpr uint32_t kAlwaysNeeded[] = {332, 333, 334};
constexpr uint32_t kSiegeNeeded[] = {336, 337, 339};
// One unit with this job in a present side is enough for BuildUnitTypeList to add kArcherType.
constexpr uint32_t kJobNeedingArcher = 14;
constexpr uint32_t kArcherType = 340;

// Identifier limits of the resource loaders.
constexpr uint32_t kModelLimit = 84;
constexpr uint32_t kMotionSetLimit = 30;
constexpr uint32_t kWeaponModelLimit = 27;
constexpr uint32_t kSoundSetLimit = 24;
constexpr uint32_t kAppearanceLimit = 12;

// Several set-up steps ask for the AI, so this keeps the report to one line a run. SetupBattle and
// RestartBattle clear it at their start.
bool g_bNoAiReported = false;

// Applies the lower bound first, so the upper bound wins should the two ever cross; AddJobForms
// relies on it to turn a negative count into 0.
int32_t Clamp(int32_t n, int32_t nLow, int32_t nHigh) { return std::min(std::max(n, nLow), nHigh); }

bool IsChallenge() { return GetGameModeState().TestFlags(kGameModeFlagChallenge); }

// The Collect functions ask this first and return no ids once the application is quitting. A
// missing application counts as not quitting.
bool IsQuitting() {
  CApplication* pApp = GetApplication();
  return pApp != nullptr && pApp->m_bQuit.load(std::memory_order_acquire);
}

// The unit-type list's entries carry a variant byte above the unit type.
uint32_t MakeUnitTypeEntry(uint32_t dwUnitType, uint32_t dwVariant) { return (dwVariant & 0xffu) << 16 | dwUnitType; }
// The unit type is the low 16 bits: type 345 with variant 2 is stored as 0x20159, and the mask
// gives back 0x159, which is 345.
uint32_t EntryUnitType(uint32_t dwEntry) { return dwEntry & 0xffffu; }
uint32_t EntryVariant(uint32_t dwEntry) { return dwEntry >> 16 & 0xffu; }

// One counter shared by the side, troop, base and plan registrations, reset by ResetScheduler. It
// dereferences the battle state without a test, so the block must exist.
uint32_t& TaskCounter() { return GetBattleState()->m_dwTaskCounter; }

// The AI's task callbacks are registered only while the AI is there.
bool CanRegisterAiTasks() {
  if (GetBattleAiServices() != nullptr) return true;
  if (!g_bNoAiReported) {
    g_bNoAiReported = true;
    zeb2::DebugPrintf("SetupBattle: the battle AI is not registered; no troop, base or side-plan task is registered\n");
  }
  return false;
}

// Draws up to dwCount distinct elements of the candidates, each by one draw of the
// game random generator (none with one candidate left); stops when they run out.
template <typename T, typename F>
void DrawWithoutRepetition(std::vector<T> candidates, uint32_t dwCount, F&& use) {
  for (uint32_t i = 0; i < dwCount && !candidates.empty(); ++i) {
    // The index has to lie below the current size, which shrinks with each draw. From {4, 7, 9} an
    // index of 1 gives 7 and leaves {4, 9}. Erasing keeps the order of the rest, so the same draws
    // on the same list pick the same elements.
    const uint32_t k = RandomInt(static_cast<uint32_t>(candidates.size()));
    const T value = candidates[k];
    // The value is copied out before this, since the erase moves the later elements down over its
    // place.
    candidates.erase(candidates.begin() + k);
    use(value);
  }
}

// Gives kSideCount when the first player has no valid side, and the callers treat that as no side.
// PlacePlayers writes m_nSide, so the steps that depend on this run after it.
uint32_t PlayersSide(const CBattleState& state) {
  const int32_t nSide = GetPlayerInfo().m_Player[0].m_nSide;
  (void)state;
  return nSide >= 0 && nSide < static_cast<int32_t>(kSideCount) ? static_cast<uint32_t>(nSide) : kSideCount;
}

// The side word of the first player's side: the sides it fights, which the set-up's
// tuning applies to.
uint32_t PlayersSideMask(const CBattleState& state) {
  const uint32_t dwSide = PlayersSide(state);
  // A result of 0 puts no side in the mask, so without a player's side no officers or bases are
  // chosen and no troop is boosted. A mask of 6 means sides 1 and 2.
  return dwSide < kSideCount ? state.m_Side[dwSide].m_dwHostileMask : 0u;
}

// The range test comes before the shift, so kNoSideWord and kSideCount can be passed in and simply
// name no side.
bool IsSideInMask(uint32_t dwMask, uint32_t dwSide) { return dwSide < kSideCount && (dwMask >> dwSide & 1u) != 0; }

// SetUpSides clamps the army of every side it fills to 0 to 16, so such a side passes this test.
bool IsSidePresent(const S_BATTLE_SIDE& side) { return side.m_dwArmy < 17; }

// A side word of the scenario army: -1 (or anything out of range) names no side.
uint32_t ArmySideWord(const CScenarioArmy& army, uint32_t dwWord) {
  // The callers pass 2 plus the base index for a base's side and 22 plus the plan index for a side
  // plan's side.
  const int32_t n = army.m_nWord[dwWord];
  return n >= 0 && n < static_cast<int32_t>(kSideCount) ? static_cast<uint32_t>(n) : kNoSideWord;
}

// Rewrites the shared unit-type rows in place, in both directions, because they keep the last
// battle's values. It must run before SetUpPlayers copies a character's row into a player's row,
// or the player would keep the old motion set. A scenario outside the table counts as one without
// variants.
void ApplyUnitTypeVariant(int32_t nScenario) {
  const bool bVariant = nScenario >= 0 && nScenario < kBattleScenarioCount && kUnitTypeVariantByScenario[nScenario] != 0;
  for (uint32_t t = 0; t < kUnitTypeCount; ++t) {
    S_UNIT_TYPE& type = *GetUnitTypeData(t);
    // The motion set tells which form a row is in: 52 is the plain form and 53 the variant. Rows
    // with another motion set are left alone, and a second call for the same scenario changes
    // nothing.
    if (bVariant && type.m_nWord[S_UNIT_TYPE::kWordMotionSet] == 52) {
      type.m_nWord[S_UNIT_TYPE::kWordMotionSet] = 53;
      type.m_nWord[S_UNIT_TYPE::kWordType] = 358;
      type.m_nWord[S_UNIT_TYPE::kWordWeaponType] = 52;
      type.m_nWord[S_UNIT_TYPE::kWordVariant] = 4;
    } else if (!bVariant && type.m_nWord[S_UNIT_TYPE::kWordMotionSet] == 53) {
      type.m_nWord[S_UNIT_TYPE::kWordMotionSet] = 52;
      type.m_nWord[S_UNIT_TYPE::kWordType] = 359;
      type.m_nWord[S_UNIT_TYPE::kWordWeaponType] = 51;
      type.m_nWord[S_UNIT_TYPE::kWordVariant] = 3;
    }
  }
}

// Sides, troops, units and officer entries at their defaults.
void ResetFightingRecords(CBattleState& state) {
  for (uint32_t s = 0; s < kSideCount; ++s) InitBattleSide(&state.m_Side[s], s);
  for (uint32_t t = 0; t < kTroopCount; ++t) InitTroopRecord(&state.m_Troop[t], t);
  for (uint32_t u = 0; u < kUnitCount; ++u) InitUnitRecord(&state.m_Unit[u], u);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) state.m_OfficerEntry[e].Reset(e);
}

// The scheduler emptied for the registrations that follow.
void ResetScheduler(CBattleState& state) {
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  scheduler.SetStorage(scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
  state.m_dwTaskCounter = 0;
}

// Takes the work block and builds the member spawner (and the survival waves) in it.
bool TakeWorkBlock(CBattleState& state, bool bChallenge) {
  // The old block goes first, because m_pWork is about to be overwritten and is the pointer
  // ReleaseBattleWork frees.
  ReleaseBattleWork();
  const size_t nSize = GetBattleWorkSize(bChallenge);
  void* pBlock = GameHeapAlloc(16, static_cast<uint32_t>(nSize));
  if (pBlock == nullptr) {
    zeb2::DebugPrintf("SetupBattle: the game heap has no room for the %zu-byte work block\n", nSize);
    // m_pWork stays null here, and the callers carry on. That is why later uses of the spawner and
    // the waves test the pointer first.
    return false;
  }
  state.m_pWork = pBlock;
  // The size without the waves is also the offset at which they begin, so the spawner takes the
  // front of the block and the waves get what is left.
  const size_t nSpawnerSize = GetBattleWorkSize(false);
  CUnitMemberSpawner* pSpawner = CreateUnitMemberSpawner(pBlock, nSpawnerSize);
  if (pSpawner != nullptr) pSpawner->Init();
  if (bChallenge) CreateSurvivalWaves(static_cast<uint8_t*>(pBlock) + nSpawnerSize, nSize - nSpawnerSize);
  return true;
}

// Clears what an earlier battle left, before LoadBattleFiles fills the state again. RestartBattle
// has its own shorter reset, because it must keep the loaded data, the side plans, the unit-type
// list and the roster.
void ResetBlock(CBattleState& state, bool bChallenge) {
  TakeWorkBlock(state, bChallenge);
  state.m_SpawnPools.Rebuild();
  state.m_Army.Reset();
  state.m_Mission.ResetMission();
  for (S_SIDE_PLAN& plan : state.m_SidePlan) ResetSidePlan(plan);
  for (S_SIDE_EXTRA& extra : state.m_SideExtra) {
    extra.m_bHasAreas = 0;
    extra.m_byAreaFlags = 0;
  }
  state.m_UnitTypes.Attach(state.m_adwUnitTypeStorage, kUnitTypeNone);
  ResetScheduler(state);
  for (S_ROSTER_ENTRY& entry : state.m_Roster) entry = S_ROSTER_ENTRY{};
  ResetFightingRecords(state);
}

// Step 5: the players from the game flow, each on its own unit-type slot.
void SetUpPlayers() {
  CPlayerInfo& info = GetPlayerInfo();
  CGameFlow* pFlow = GetGameFlow();
  // The second character slot alone decides whether there are one or two players; the first is
  // taken as present.
  const int32_t nSecond = pFlow->m_aiCharacterId[1];
  info.m_dwPlayerCount = nSecond == S_BATTLE_PLAYERS::kNoCharacter ? 1 : 2;
  for (uint32_t p = 0; p < info.m_dwPlayerCount; ++p) {
    S_PLAYER_RECORD& record = info.m_Player[p];
    const int32_t nCharacter = pFlow->m_aiCharacterId[p];
    // A character outside the playable ones would index past the unit-type rows.
    const int32_t nSafe = nCharacter >= 0 && nCharacter < static_cast<int32_t>(kCharacterCount) ? nCharacter : 0;
    if (nSafe != nCharacter) {
      zeb2::DebugPrintf("SetupBattle: player %u's character %d is not playable; character 0 stands in\n", p,
                        nCharacter);
    }
    record.m_nPlayerNo = static_cast<int32_t>(p);
    record.m_nCharacter = nSafe;
    // Each player gets a unit-type row of its own, filled below with a copy of the character's
    // row. Units of the player can then be told from others of the same character, and
    // PlacePlayers searches by this type. Later changes to the character's row do not reach the
    // copy.
    record.m_nUnitType = kPlayerUnitType1 + static_cast<int32_t>(p);
    record.m_pFlowPlayer = &pFlow->m_aCharacter[p];
    *GetUnitTypeData(static_cast<uint32_t>(record.m_nUnitType)) = *GetUnitTypeData(static_cast<uint32_t>(nSafe));
  }
}

// Step 6's event part: the script's start pass.
void RunEventStartPass(CBattleState& state, bool bLoad) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr) return;
  // The set-up loads the events from the scenario file, while a restart only resets those already
  // loaded. Both then run the start events.
  if (bLoad) {
    size_t nAvailable = 0;
    const uint8_t* pEvents = state.GetScenarioFile().GetSectionSpan(kScenarioSectionEvents, &nAvailable);
    // A missing event section is passed on as an empty span, not as a null pointer with a length.
    pManager->LoadEvents(pEvents != nullptr ? std::span<const uint8_t>(pEvents, nAvailable)
                                            : std::span<const uint8_t>());
  } else {
    pManager->Reset();
  }
  pManager->RunStartEvents();
}

// Step 7.
void SetUpSides(CBattleState& state) {
  const CScenarioArmy& army = state.m_Army;
  bool abPresent[kSideCount];
  // Presence is worked out for all sides first, because the hostile mask of an early side also
  // asks about later ones. A first word of -1 marks an absent side.
  for (uint32_t s = 0; s < kSideCount; ++s) abPresent[s] = army.m_Side[s].m_nWord[0] != -1;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (!abPresent[s]) continue;
    const int32_t* w = army.m_Side[s].m_nWord;
    S_BATTLE_SIDE& side = state.m_Side[s];
    side.m_dwArmy = static_cast<uint32_t>(Clamp(w[0], 0, 16));
    side.m_dwAttributeD = static_cast<uint32_t>(Clamp(w[4], 0, 23));
    side.m_dwAttributeB = static_cast<uint32_t>(Clamp(w[5], 0, 3));
    side.m_dwAttributeA = static_cast<uint32_t>(Clamp(w[6], 0, 5));
    side.m_dwAppearance = static_cast<uint32_t>(Clamp(w[7], 0, 17));
    side.m_dwStrength = static_cast<uint32_t>(Clamp(w[8], 0, kStrengthMax));
    // Not clamped: -1 becomes a huge unsigned number, which MarkTroops rejects by comparing it
    // with kTroopCount before using it as an index.
    side.m_dwCommanderTroop = static_cast<uint32_t>(army.m_nKeyTroop[s]);
    // The side word: bit j for each present side j that this side fights.
    side.m_dwHostileMask = 0;
    for (uint32_t j = 0; j < kSideCount; ++j) {
      // Absent sides are left out even where the scenario names them: a side set to fight sides 1
      // and 2, with side 1 absent, gets the mask 4.
      if (abPresent[j] && w[S_SCENARIO_SIDE::kWordFightsSide0 + j] != 0) side.m_dwHostileMask |= 1u << j;
    }
    // Registered without asking CanRegisterAiTasks, unlike the troop, base and side-plan tasks.
    RegisterStaggeredTask(TaskCounter(), SideTask, s);
  }
}

// Step 8.
void SetUpTroops(CBattleState& state) {
  const bool bOnePlayer = GetPlayerInfo().m_dwPlayerCount == 1;
  const bool bTasks = CanRegisterAiTasks();
  for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
    const S_TROOP_TEMPLATE& definition = state.m_Army.m_Troop[t];
    // An unused definition leaves the troop at the defaults from ResetFightingRecords, on no
    // side's list and without a task.
    if (definition.m_nSide == -1) continue;
    S_TROOP& troop = state.m_Troop[t];
    const uint32_t dwLeader = static_cast<uint32_t>(Clamp(definition.m_Member[0].m_nUnitType, 0, kPlayerUnitType2));
    // With one player, the troop led by the second player's unit type is dropped: kSideCount
    // stands for no side, and the continue keeps it off the side's list and out of the scheduler.
    if (bOnePlayer && dwLeader == static_cast<uint32_t>(kPlayerUnitType2)) {
      troop.m_dwSide = kSideCount;
      continue;
    }
    const uint32_t dwSide = static_cast<uint32_t>(Clamp(definition.m_nSide, 0, kSideCount - 1));
    troop.m_dwSide = dwSide;
    troop.m_dwUnitType = dwLeader;
    state.m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t));
    // The fields below are written after this call, so their values hold whatever it put there.
    SetupTroopAi(t, dwSide, definition, 1, 3, 128);
    troop.m_wFlags2 |= S_TROOP::kFlags2FromScenario;
    troop.m_dwKind = static_cast<uint32_t>(Clamp(definition.m_nValueC, 0, kTroopKindMax));
    troop.m_dwWord2 = 80;
    troop.m_dwWord3 = 20;
    troop.m_dwAreaNode = 128;
    troop.m_dwWord5 = 0;
    troop.m_dwWord6 = 0;
    if (bTasks) RegisterStaggeredTask(TaskCounter(), TroopTask, t);
  }
  // Spare troops get their tasks now, although SetUpSidePlans only later takes some of them from
  // the pool.
  for (uint32_t t = kFirstSpareTroop; bTasks && t < kFirstSpareTroop + kSpareTroopCount; ++t) {
    RegisterStaggeredTask(TaskCounter(), TroopTask, t);
  }
  if (IsChallenge()) return;
  for (S_BATTLE_SIDE& side : state.m_Side) {
    if (!IsSidePresent(side)) continue;
    // Starts out true, so a present side with an empty troop list is flagged as well.
    bool bAllOut = true;
    for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) {
      if ((state.m_Troop[side.m_TroopList.m_pElement[i]].m_wFlags & kTroopOutOfPlayBit) == 0) bAllOut = false;
    }
    if (bAllOut) side.m_byFlags |= S_BATTLE_SIDE::kFlagAllTroopsOut;
  }
}

// Step 9: the cells of each base slot's node learn the slot.
void MarkBaseSlotCells(CBattleState& state) {
  for (uint32_t i = 0; i < kBaseSlotCount; ++i) {
    const uint8_t byNode = state.m_BaseSlot[i].m_byNode;
    if (byNode >= kAreaNodeCount) continue;
    for (S_AREA_CELL& cell : state.m_AreaCell) {
      // Either of a cell's two nodes is enough. Where two slots claim the same cell, the higher
      // slot number stays, because it is written last.
      if (cell.m_byFirstNode == byNode || cell.m_byDefaultNode == byNode) cell.m_byBaseSlot = static_cast<uint8_t>(i);
    }
  }
}

// Step 10.
void SetUpBases(CBattleState& state) {
  const bool bChallenge = IsChallenge();
  const bool bTasks = CanRegisterAiTasks();
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    S_BASE& base = state.m_Base[b];
    base.m_dwIndex = b;
    // Later steps build on this: the kind below decides whether the base counts as in battle for
    // LinkBaseSlots, BuildAreaTables and ChooseOfficersAndBases.
    base.m_dwSide = ArmySideWord(state.m_Army, 2 + b);
    base.m_dwKind = base.m_dwSide >= kSideCount ? kBaseKindAbsent : kBaseKindInBattle;
    if (bChallenge) {
      // In a challenge a base has just this value: its troop is not taken out of play, and neither
      // of its tasks is registered.
      base.m_nValue = 1;
      continue;
    }
    // A place kind beyond the table gives a strength of 0 instead of reading past its end.
    const int32_t nStrength = base.m_dwPlaceKind < std::size(kBaseStrengthByKind) ? kBaseStrengthByKind[base.m_dwPlaceKind] : 0;
    base.m_nValue = Clamp(nStrength, -S_BASE::kValueLimit, S_BASE::kValueLimit);
    state.m_Troop[kFirstBaseTroop + b].m_wFlags |= kTroopOutOfPlayBit;
    if (bTasks) {
      RegisterStaggeredTask(TaskCounter(), TroopTask, kFirstBaseTroop + b);
      RegisterStaggeredTask(TaskCounter(), BaseTask, b);
    }
  }
}

// Holds for kinds 0 and 1, so kBaseKindAbsent fails. It is meaningful only after SetUpBases has
// written the kinds.
bool IsBaseInBattle(const S_BASE& base) { return base.m_dwKind <= 1; }

// Step 11.
void LinkBaseSlots(CBattleState& state) {
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    // A place slot out of range means the base stands on no slot. If two bases share a slot, the
    // one with the higher index keeps it.
    if (IsBaseInBattle(base) && base.m_dwPlaceSlot < kBaseSlotCount) {
      state.m_BaseSlot[base.m_dwPlaceSlot].m_byBase = static_cast<uint8_t>(b);
    }
  }
}

// The first unit that carries no player's unit type and that no player placed so far
// stands on; kUnitCount when every unit does.
uint32_t FindFallbackUnit(const CBattleState& state, const CPlayerInfo& info, uint32_t dwPlaced) {
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    bool bTaken = false;
    for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers) && !bTaken; ++p) {
      // The unit number is compared only for players this pass has already dealt with, because the
      // records of the later ones are not yet written by it.
      bTaken = state.m_Unit[u].m_dwUnitType == static_cast<uint32_t>(info.m_Player[p].m_nUnitType) ||
               (p < dwPlaced && info.m_Player[p].m_nUnit == static_cast<int32_t>(u));
    }
    if (!bTaken) return u;
  }
  return kUnitCount;
}

// Puts a value first in a list; a full list keeps its entries and drops the value.
template <typename T>
bool InsertFirst(S_INDEX_LIST_T<T>& list, T value) {
  // The test also protects the move below, which needs one free element at the end of the storage.
  if (list.m_dwCount >= list.m_dwCapacity) return false;
  // The ranges overlap, so this has to be memmove. Putting 3 into {5, 8} gives {3, 5, 8}.
  std::memmove(list.m_pElement + 1, list.m_pElement, list.m_dwCount * sizeof(T));
  list.m_pElement[0] = value;
  ++list.m_dwCount;
  return true;
}

// Step 13. A player whose unit type no unit carries takes the first unit that is no
// player's, which then carries the player's type.
void PlacePlayers(CBattleState& state) {
  CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = std::min(info.m_dwPlayerCount, kMaxPlayers);
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    S_PLAYER_RECORD& record = info.m_Player[p];
    const uint32_t dwType = static_cast<uint32_t>(record.m_nUnitType);
    uint32_t dwUnit = 0;
    while (dwUnit < kUnitCount && state.m_Unit[dwUnit].m_dwUnitType != dwType) ++dwUnit;
    if (dwUnit == kUnitCount) {
      dwUnit = FindFallbackUnit(state, info, p);
      if (dwUnit == kUnitCount) {
        zeb2::DebugPrintf("SetupBattle: every unit is a player's; player %u is not placed\n", p);
        continue;
      }
      // From here on the unit counts as this player's, so the fallback search for the next player
      // passes over it.
      state.m_Unit[dwUnit].m_dwUnitType = dwType;
    }
    S_UNIT& unit = state.m_Unit[dwUnit];
    // A unit without a troop joins troop 0 at the front of its member list. If the list is full,
    // the unit still names troop 0 but is missing from the list.
    if (unit.m_dwTroop >= kTroopCount) {
      unit.m_dwTroop = 0;
      if (!InsertFirst(state.m_Troop[0].m_Members, static_cast<uint16_t>(dwUnit))) {
        zeb2::DebugPrintf("SetupBattle: troop 0's member list is full; player %u's unit %u is not listed in it\n", p,
                          dwUnit);
      }
    }
    S_TROOP& troop = state.m_Troop[unit.m_dwTroop];
    troop.m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
    // Read from the player's own row, which SetUpPlayers has filled from the chosen character.
    troop.m_dwTypeWord = static_cast<uint32_t>(GetUnitTypeData(dwType)->m_nWord[S_UNIT_TYPE::kWordType]);
    // In the same way a troop without a side joins side 0, so a placed player's record below
    // always names a valid side.
    if (troop.m_dwSide >= kSideCount) {
      troop.m_dwSide = 0;
      if (!InsertFirst(state.m_Side[0].m_TroopList, static_cast<uint8_t>(unit.m_dwTroop))) {
        zeb2::DebugPrintf("SetupBattle: side 0's troop list is full; player %u's troop %u is not listed in it\n", p,
                          unit.m_dwTroop);
      }
    }
    // PlayersSide, IsPlayersSide and CollectModelIds read these three, which is why the steps that
    // ask for the player's side come after this one.
    record.m_nUnit = static_cast<int32_t>(dwUnit);
    record.m_nTroop = static_cast<int32_t>(unit.m_dwTroop);
    record.m_nSide = static_cast<int32_t>(troop.m_dwSide);
  }
  const uint32_t dwPlayersSide = PlayersSide(state);
  // The first player's side is team 0 and the other present sides count up from 1 in index order.
  // With three sides present and the player on side 1, sides 0, 1 and 2 become teams 1, 0 and 2.
  // Absent sides keep the team they had.
  uint32_t dwTeam = 1;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (s == dwPlayersSide) {
      state.m_Side[s].m_dwTeam = 0;
    } else if (IsSidePresent(state.m_Side[s])) {
      state.m_Side[s].m_dwTeam = dwTeam++;
    }
  }
}

// Asks about every player, where PlayersSide looks at the first one only.
bool IsPlayersSide(uint32_t dwSide) {
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    if (info.m_Player[p].m_nSide == static_cast<int32_t>(dwSide)) return true;
  }
  return false;
}

// Step 14.
void SetUpSidePlans(CBattleState& state) {
  const int32_t nStage = GetGameModeState().m_nStage;
  const bool bTasks = CanRegisterAiTasks();
  for (uint32_t s = 0; s < kSideCount; ++s) {
    S_SIDE_PLAN& plan = state.m_SidePlan[s];
    float* v = plan.m_Object.m_vPos;
    v[0] = v[1] = v[2] = 0.0f;
    v[3] = 1.0f;
    // The search does not stop at a match, so the last of several rows for the same stage and plan
    // would win.
    for (const S_PLAN_POSITION& position : kPlanPositions) {
      if (position.m_nStage == nStage && position.m_dwPlan == s) {
        v[0] = position.m_fX, v[1] = position.m_fY, v[2] = position.m_fZ;
      }
    }
    plan.m_byFlag[0] = 1;
    const uint32_t dwSide = ArmySideWord(state.m_Army, 22 + s);
    plan.m_nSide = static_cast<int32_t>(dwSide);
    // A plan without a side has its position by now but takes no spare troops from the shared pool
    // and gets no task.
    if (dwSide >= kSideCount) continue;
    for (uint32_t k = 0; k < kSpareTroopsPerPlan; ++k) {
      // These troops leave the pool for good. RestartBattle does not run this step again, so
      // RefillSpareTroops keeps them out of the refilled pool.
      plan.m_nTroop[k] = static_cast<int32_t>(state.m_SpawnPools.m_SpareTroops.Pop(kTroopCount));
    }
    const uint32_t dwSlot = IsPlayersSide(dwSide) ? kPlanPlayerSlot : kPlanComputerSlot;
    plan.m_nTroop[dwSlot] = static_cast<int32_t>(state.m_SpawnPools.m_SpareTroops.Pop(kTroopCount));
    if (bTasks) RegisterStaggeredTask(TaskCounter(), SidePlanTask, s);
  }
}

// Step 15.
void MarkTroops(CBattleState& state) {
  const CGameModeState& mode = GetGameModeState();
  if (IsChallenge()) {
    for (S_BATTLE_SIDE& side : state.m_Side) side.m_dwMarkedCount = 0;
    return;
  }
  // Needs both the side set by PlacePlayers and the hostile masks from SetUpSides.
  const uint32_t dwMask = PlayersSideMask(state);
  const uint32_t dwDifficulty = static_cast<uint32_t>(Clamp(mode.m_nDifficulty, 0, 4));
  for (uint32_t s = 0; s < kSideCount; ++s) {
    S_BATTLE_SIDE& side = state.m_Side[s];
    const uint32_t dwTroops = side.m_TroopList.m_dwCount;
    if (!IsSidePresent(side) || dwTroops == 0) continue;
    uint32_t n = IsSideInMask(dwMask, s) ? kMarkedByDifficulty[dwDifficulty] : 2u;
    // Adds one by chance according to the level: of the draws 0 to 4, level 2 accepts 0 and 1.
    // Level 0 never adds one, and level 5 or higher always does.
    if (static_cast<int32_t>(RandomInt(5)) < mode.m_nLevel) ++n;
    // At most half the side's troops, rounded up, and no more than its own maximum. A hostile side
    // of five troops at difficulty 4 starts at 3, may rise to 4 and comes down to 3 here.
    n = std::min({n, (dwTroops + 1) / 2, side.m_dwMarkedMax});
    side.m_dwMarkedCount = n;
    std::vector<uint8_t> troops(side.m_TroopList.m_pElement, side.m_TroopList.m_pElement + dwTroops);
    // Marks two troops more than the count kept in m_dwMarkedCount, as far as the side has them:
    // with five troops and n at 3, all five are marked.
    DrawWithoutRepetition(troops, n + 2, [&](uint8_t byTroop) { state.m_Troop[byTroop].m_dwMarked = 1; });
    // The commander's troop is marked on top of the drawn ones; if it was drawn already, nothing
    // changes.
    if (side.m_dwCommanderTroop < kTroopCount) state.m_Troop[side.m_dwCommanderTroop].m_dwMarked = 1;
  }
}

// Troops 0 to 35 of the sides in the mask.
std::vector<uint32_t> ScenarioTroopsInMask(const CBattleState& state, uint32_t dwMask, bool bNamedOnly) {
  std::vector<uint32_t> troops;
  for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
    const S_TROOP& troop = state.m_Troop[t];
    // Only the choice of officers asks for named ones; ApplyDifficulty passes false and gets every
    // scenario troop of the sides in the mask.
    if (IsSideInMask(dwMask, troop.m_dwSide) && (!bNamedOnly || IsTroopTypeNamedOfficer(troop))) troops.push_back(t);
  }
  return troops;
}

// Steps 16 and 17.
void ChooseOfficersAndBases(CBattleState& state) {
  if (IsChallenge()) return;
  const uint32_t dwMask = PlayersSideMask(state);
  uint32_t dwRole = 0;
  // The draw count is the size of the role table, so dwRole, which rises with each officer drawn,
  // cannot run past its end.
  DrawWithoutRepetition(ScenarioTroopsInMask(state, dwMask, true), std::size(kOfficerRoles),
                        [&](uint32_t t) { state.m_Troop[t].m_dwRole = kOfficerRoles[dwRole++]; });
  std::vector<uint32_t> bases;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    // Takes bases with a value of 100 or more. In kBaseStrengthByKind, the kinds 1, 2 and 4, with
    // 15, 60 and 30, fall short.
    if (IsSideInMask(dwMask, base.m_dwSide) && IsBaseInBattle(base) && base.m_nValue > 99) bases.push_back(b);
  }
  DrawWithoutRepetition(bases, 2, [&](uint32_t b) { state.m_Base[b].m_dwStatus6 = kBaseOfNote; });
}

// Ignores -1 and anything from kUnitTypeNone up, so callers can pass raw table words. Entries are
// unique by type and variant together, so a type with two variants is listed twice and readers
// that want bare types must drop the repeats.
void AddUnitType(CBattleState& state, int32_t nUnitType, uint32_t dwVariant) {
  if (nUnitType >= 0 && nUnitType < static_cast<int32_t>(kUnitTypeNone)) {
    AppendUniqueIndex(&state.m_UnitTypes, MakeUnitTypeEntry(static_cast<uint32_t>(nUnitType), dwVariant));
  }
}

// The unit types a job calls for, soldier forms moved into the form block.
void AddJobForms(CBattleState& state, uint32_t dwJob, uint32_t dwFormBlock, uint32_t dwVariant) {
  // A job number beyond the table falls back to its last row.
  const S_JOB_DATA* pJob = GetJobData(std::min(dwJob, kJobCount - 1));
  if (pJob == nullptr) return;
  // Takes one form fewer than m_nFormCount, limited to the array: a count of 4 reads three forms,
  // and a count of 0 gives -1, which becomes 0.
  const int32_t nForms = Clamp(pJob->m_nFormCount - 1, 0, static_cast<int32_t>(std::size(pJob->m_nForm)));
  for (int32_t i = 0; i < nForms; ++i) {
    int32_t nForm = pJob->m_nForm[i];
    if (nForm >= static_cast<int32_t>(kFirstTroopForm) && nForm <= static_cast<int32_t>(kLastBlockForm)) {
      nForm = RemapFormId(nForm, dwFormBlock);
    }
    AddUnitType(state, nForm, dwVariant);
  }
}

// Step 19.
void FillRoster(CBattleState& state) {
  uint32_t dwNext = 0;
  std::vector<uint32_t> seen;
  for (uint32_t i = 0; i < state.m_UnitTypes.m_dwCount && dwNext < CBattleState::kRosterSize; ++i) {
    const uint32_t dwType = EntryUnitType(state.m_UnitTypes.m_pElement[i]);
    // Skips a character already taken, since the list can hold it once for each variant.
    if (dwType >= kCharacterCount || std::find(seen.begin(), seen.end(), dwType) != seen.end()) continue;
    seen.push_back(dwType);
    state.m_Roster[dwNext].m_dwUnitType = dwType;
    // One random draw for each roster entry, so the order of the unit-type list decides which
    // character gets which grade.
    state.m_Roster[dwNext].m_dwVariant = RandomInt(kWeaponGrades);
    ++dwNext;
  }
}

// Step 21.
void ApplyDifficulty(CBattleState& state) {
  const CGameModeState& mode = GetGameModeState();
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwSide = PlayersSide(state);
  if (dwSide < kSideCount) {
    // Worked out signed, because the step can take it below zero: 50 with two players gives -25,
    // which is stored as 0. Two players on difficulty 0 cancel out, and 950 for a single player on
    // difficulty 0 stops at 999.
    int32_t nStrength = static_cast<int32_t>(state.m_Side[dwSide].m_dwStrength);
    if (info.m_dwPlayerCount == 2) nStrength -= kDifficultyStrengthStep;
    if (mode.m_nDifficulty == 0) nStrength += kDifficultyStrengthStep;
    state.m_Side[dwSide].m_dwStrength = static_cast<uint32_t>(Clamp(nStrength, 0, kStrengthMax));
  }
  if (mode.m_nDifficulty < 2) return;
  const uint32_t dwDivisor = kBoostDivisor[Clamp(mode.m_nDifficulty, 2, 4)];
  const std::vector<uint32_t> troops = ScenarioTroopsInMask(state, PlayersSideMask(state), false);
  // The division rounds down: 25 troops at difficulty 3 give 4 boosts, and fewer troops than the
  // divisor give none.
  DrawWithoutRepetition(troops, static_cast<uint32_t>(troops.size()) / dwDivisor, [&](uint32_t t) {
    S_TROOP& troop = state.m_Troop[t];
    // A troop that refuses the boost has still used up its draw; no other troop is drawn in its
    // place.
    if ((troop.m_wFlags2 & S_TROOP::kFlags2NoDifficultyBoost) != 0) return;
    troop.m_dwLevel = std::min(troop.m_dwLevel + 1, 3u);
    troop.m_dwLevelCopy = troop.m_dwLevel;
  });
}

// Steps 5 to 8.
void SetUpForces(CBattleState& state) {
  // The players come first because PrepareScenarioArmy and SetUpTroops read their records. The
  // sides come before the troops, since SetUpTroops appends to the sides' troop lists and then
  // looks for present sides.
  SetUpPlayers();
  PrepareScenarioArmy(state.m_Army, state.m_Mission, GetBattlePlayers(GetPlayerInfo()));
  state.m_Mission.PrepareMissionBits(state.m_Army);
  RunEventStartPass(state, true);
  SetUpSides(state);
  SetUpTroops(state);
}

// The battle's files' ownership, links, attrition bytes and base claims, before the
// event script's start pass changes any of them.
void TakeRestartCopy(CBattleState& state) {
  S_BATTLE_RESTART_COPY& copy = state.m_RestartCopy;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    const S_AREA_NODE& node = state.m_AreaNode[n];
    S_BATTLE_RESTART_COPY::S_NODE& saved = copy.m_Node[n];
    for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
      saved.m_abyLinkFlag[k] = node.m_Link[k].m_byFlag;
      saved.m_abyLinkKind[k] = node.m_Link[k].m_byKind;
    }
    saved.m_byOwner = node.m_byOwner;
    saved.m_byHold = node.m_byHold;
    saved.m_byBase = node.m_byBase;
    saved.m_byLinkedNode = node.m_byLinkedNode;
    std::memcpy(saved.m_abySideByte, node.m_bySideByte, sizeof(saved.m_abySideByte));
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    // The order here has to match the members of S_CLAIM, which PutBackRestartCopy reads back by
    // name.
    copy.m_Claim[b] = {base.m_dwSide2, base.m_dwWord, base.m_Gauge2.m_dwValue};
  }
  // Marks the copy as complete; without it PutBackRestartCopy leaves nodes and bases as they are.
  copy.m_bTaken = 1;
}

// What the last attempt changed there goes back to the copy: no claim left to drain
// officers or to block a new claim, no area switched on by the script that was reset,
// no passage a gimmick opened. Changed links make the route search start over.
void PutBackRestartCopy(CBattleState& state) {
  // Done before the test for a copy, so the area flags are cleared even when no copy was taken.
  for (S_SIDE_EXTRA& extra : state.m_SideExtra) extra.m_byAreaFlags = 0;
  const S_BATTLE_RESTART_COPY& copy = state.m_RestartCopy;
  if (copy.m_bTaken == 0) return;
  bool bLinksChanged = false;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    S_AREA_NODE& node = state.m_AreaNode[n];
    const S_BATTLE_RESTART_COPY::S_NODE& saved = copy.m_Node[n];
    for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
      S_AREA_LINK& link = node.m_Link[k];
      // Compared before the two lines below overwrite the link. Only links count here; a changed
      // owner or hold does not make the routes invalid.
      if (link.m_byFlag != saved.m_abyLinkFlag[k] || link.m_byKind != saved.m_abyLinkKind[k]) bLinksChanged = true;
      link.m_byFlag = saved.m_abyLinkFlag[k];
      link.m_byKind = saved.m_abyLinkKind[k];
    }
    node.m_byOwner = saved.m_byOwner;
    node.m_byHold = saved.m_byHold;
    node.m_byBase = saved.m_byBase;
    node.m_byLinkedNode = saved.m_byLinkedNode;
    std::memcpy(node.m_bySideByte, saved.m_abySideByte, sizeof(node.m_bySideByte));
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    S_BASE& base = state.m_Base[b];
    const S_BATTLE_RESTART_COPY::S_CLAIM& claim = copy.m_Claim[b];
    base.m_dwSide2 = claim.m_dwSide;
    base.m_dwWord = claim.m_dwLevel;
    base.m_Gauge2.m_dwValue = claim.m_dwGauge;
  }
  if (bLinksChanged) {
    if (IBattleAiServices* pAi = GetBattleAiServices()) pAi->InvalidateRouteSearch();
    ++state.m_dwAreaChangeCount;
  }
}

// The set-up's marks, taken right after it drew them (a resumed battle's restart gets
// the marks a fresh set-up drew, not the spent ones of its save).
void TakeRestartMarks(CBattleState& state) {
  S_BATTLE_RESTART_COPY& copy = state.m_RestartCopy;
  // Narrowed to a byte, which is enough for the 0 and 1 that MarkTroops writes.
  for (uint32_t t = 0; t < kTroopCount; ++t) copy.m_abyTroopMark[t] = static_cast<uint8_t>(state.m_Troop[t].m_dwMarked);
  for (uint32_t s = 0; s < kSideCount; ++s) copy.m_adwMarkedCount[s] = state.m_Side[s].m_dwMarkedCount;
  copy.m_bMarksTaken = 1;
}

// Has to follow the reset of the records and the new set-up of sides and troops. It draws nothing
// at random, so every restart marks the same troops as the first set-up.
void PutBackRestartMarks(CBattleState& state) {
  const S_BATTLE_RESTART_COPY& copy = state.m_RestartCopy;
  if (copy.m_bMarksTaken == 0) return;
  for (uint32_t t = 0; t < kTroopCount; ++t) state.m_Troop[t].m_dwMarked = copy.m_abyTroopMark[t];
  for (uint32_t s = 0; s < kSideCount; ++s) state.m_Side[s].m_dwMarkedCount = copy.m_adwMarkedCount[s];
}

// The spare troops again, but for those the side plans still name from the set-up.
void RefillSpareTroops(CBattleState& state) {
  S_SPAWN_POOLS& pools = state.m_SpawnPools;
  // Starts from the full capacity, and the loop then pushes the free troops in index order. With
  // five troops held by each plan that has a side, the pool comes back smaller by that number.
  pools.m_SpareTroops.Attach(pools.m_adwSpareTroopStorage, kSpareTroopCount);
  for (uint32_t t = kFirstSpareTroop; t < kFirstSpareTroop + kSpareTroopCount; ++t) {
    bool bNamed = false;
    for (const S_SIDE_PLAN& plan : state.m_SidePlan) {
      for (const int32_t nTroop : plan.m_nTroop) bNamed = bNamed || nTroop == static_cast<int32_t>(t);
    }
    if (!bNamed) pools.m_SpareTroops.Push(t);
  }
}

// Rounds up to a multiple of 16: 33 becomes 48, while 32 stays 32.
size_t Align16(size_t n) { return (n + 15) / 16 * 16; }

// Appends the value unless it is there, the output is full or the limit is reached.
struct S_ID_WRITER {
  std::span<uint32_t> m_Out;
  uint32_t m_dwLimit;
  uint32_t m_dwCount = 0;

  // The caller's span and the loader's limit both bind, and the smaller one ends the list. Values
  // beyond it are dropped without a report, so the order of the Add calls decides what is kept.
  bool Full() const { return m_dwCount >= std::min<size_t>(m_Out.size(), m_dwLimit); }
  void Add(uint32_t dwValue) {
    if (Full()) return;
    for (uint32_t i = 0; i < m_dwCount; ++i) {
      if (m_Out[i] == dwValue) return;
    }
    m_Out[m_dwCount++] = dwValue;
  }
};

// Calls f(unit type, entry) for each entry of the unit-type list.
template <typename F>
void ForEachListedType(F&& f) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t i = 0; i < pState->m_UnitTypes.m_dwCount; ++i) {
    const uint32_t dwEntry = pState->m_UnitTypes.m_pElement[i];
    const uint32_t dwType = EntryUnitType(dwEntry);
    // A type listed with several variants reaches f once for each of them, so f has to cope with
    // repeats.
    if (dwType < kUnitTypeNone) f(dwType, dwEntry);
  }
}

int32_t TypeWord(uint32_t dwType, uint32_t dwWord) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwType);
  // A missing row gives -1, which the callers already discard as a negative word.
  return pType != nullptr ? pType->m_nWord[dwWord] : -1;
}

// A collection of type words below a bound, from the list and optionally the players.
uint32_t CollectTypeWords(std::span<uint32_t> out, uint32_t dwLimit, uint32_t dwWord, int32_t nBound, bool bPlayers) {
  if (IsQuitting()) return 0;
  S_ID_WRITER writer{out, dwLimit};
  auto add = [&](uint32_t dwType) {
    const int32_t n = TypeWord(dwType, dwWord);
    if (n >= 0 && n < nBound) writer.Add(static_cast<uint32_t>(n));
  };
  ForEachListedType([&](uint32_t dwType, uint32_t) { add(dwType); });
  const CPlayerInfo& info = GetPlayerInfo();
  // The players' rows are added after the list, so they find room only if the list has not filled
  // the output.
  for (uint32_t p = 0; bPlayers && p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    const int32_t nType = info.m_Player[p].m_nUnitType;
    if (nType >= 0 && nType < static_cast<int32_t>(kUnitTypeNone)) add(static_cast<uint32_t>(nType));
  }
  return writer.m_dwCount;
}

}  // namespace

size_t GetBattleWorkSize(bool bChallenge) {
  // TakeWorkBlock uses the result for false as the offset of the waves, so the spawner's rounded
  // size must stay the first term, with nothing added before it.
  return Align16(sizeof(CUnitMemberSpawner)) + (bChallenge ? Align16(sizeof(CSurvivalWaves)) : 0);
}

void ReleaseBattleWork() {
  // Both objects live inside the block, so they are destroyed before its memory is freed. The
  // waves, created last, go first.
  DestroySurvivalWaves();
  DestroyUnitMemberSpawner();
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pState->m_pWork == nullptr) return;
  GetGameHeap().Free(pState->m_pWork);
  // The null marks the block as gone: a second call frees nothing, and RestartBattle takes it as
  // the sign to allocate a new one.
  pState->m_pWork = nullptr;
}

// Gives each area node its cell list from one shared pool, in three passes: count the cells,
// attach a stretch of that size, append the cell numbers. Then it links bases and slots to their
// nodes and lists each side's nodes. It needs the loaded area data and the base kinds from
// SetUpBases.
void BuildAreaTables() {
  CBattleState& state = *GetBattleState();
  uint32_t adwCount[kAreaNodeCount] = {};
  for (const S_AREA_CELL& cell : state.m_AreaCell) {
    if (cell.m_bySplit == S_AREA_CELL::kSplitOutside) continue;
    // A cell whose default and first node are the same counts twice here and is appended twice
    // below. The two passes must use the same tests, or the stretches would not fit their
    // contents.
    if (cell.m_byDefaultNode < kAreaNodeCount) ++adwCount[cell.m_byDefaultNode];
    if (cell.m_byFirstNode < kAreaNodeCount) ++adwCount[cell.m_byFirstNode];
  }
  uint32_t dwPoolUsed = 0;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    S_AREA_NODE& node = state.m_AreaNode[n];
    // Detaches any list of the last battle first, so the nodes skipped below do not keep a stretch
    // that now belongs to another node.
    node.m_Cells.Attach(nullptr, 0);
    if (node.m_nStatus >= S_AREA_NODE::kStatusUnused || adwCount[n] == 0) continue;
    // Compared with the space left, not as a sum, and dwPoolUsed never passes the pool size, so
    // the subtraction cannot wrap. A node that does not fit is skipped, and a later, smaller one
    // may still get its cells.
    if (adwCount[n] > CBattleState::kAreaCellPoolSize - dwPoolUsed) {
      zeb2::DebugPrintf("SetupBattle: area node %u's %u cells do not fit the cell pool (%u of %u used); it gets none\n",
                        n, adwCount[n], dwPoolUsed, CBattleState::kAreaCellPoolSize);
      continue;
    }
    node.m_Cells.Attach(state.m_awAreaCellPool + dwPoolUsed, adwCount[n]);
    dwPoolUsed += adwCount[n];
  }
  for (uint32_t z = 0; z < kAreaGridSize; ++z) {
    for (uint32_t x = 0; x < kAreaGridSize; ++x) {
      // The cell table is stored with x as the major index, while the cell number has z as the
      // major one: x 2, z 3 is element 2 * kAreaGridSize + 3 but number 3 * kAreaGridSize + 2.
      // Looping over z outside keeps each node's numbers ascending.
      const S_AREA_CELL& cell = state.m_AreaCell[x * kAreaGridSize + z];
      if (cell.m_bySplit == S_AREA_CELL::kSplitOutside) continue;
      const uint16_t wNumber = static_cast<uint16_t>(z * kAreaGridSize + x);
      if (cell.m_byDefaultNode < kAreaNodeCount) state.m_AreaNode[cell.m_byDefaultNode].m_Cells.Append(wNumber);
      if (cell.m_byFirstNode < kAreaNodeCount) state.m_AreaNode[cell.m_byFirstNode].m_Cells.Append(wNumber);
    }
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    if (IsBaseInBattle(base) && base.m_dwPlaceNode < kAreaNodeCount) {
      state.m_AreaNode[base.m_dwPlaceNode].m_byBaseIndex = static_cast<uint8_t>(b);
    }
  }
  for (uint32_t i = 0; i < kBaseSlotCount; ++i) {
    const uint8_t byNode = state.m_BaseSlot[i].m_byNode;
    if (byNode < kAreaNodeCount) state.m_AreaNode[byNode].m_byBaseSlot = static_cast<uint8_t>(i);
  }
  uint32_t dwSidePoolUsed = 0;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    S_SIDE_EXTRA& extra = state.m_SideExtra[s];
    uint32_t dwNodes = 0;
    for (const S_AREA_NODE& node : state.m_AreaNode) {
      if (node.m_nStatus < S_AREA_NODE::kStatusUnused && node.m_bySide == s) ++dwNodes;
    }
    // The sides share one pool in index order, so a side's capacity is cut to what the earlier
    // sides left.
    dwNodes = std::min(dwNodes, CBattleState::kSideNodePoolSize - dwSidePoolUsed);
    extra.m_Nodes.Attach(dwNodes > 0 ? state.m_abySideNodePool + dwSidePoolUsed : nullptr, dwNodes);
    dwSidePoolUsed += dwNodes;
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      const S_AREA_NODE& node = state.m_AreaNode[n];
      if (node.m_nStatus < S_AREA_NODE::kStatusUnused && node.m_bySide == s) extra.m_Nodes.Append(static_cast<uint8_t>(n));
    }
    extra.m_bHasAreas = extra.m_Nodes.m_dwCount > 0 ? 1 : 0;
  }
}

// Collects the unit types the battle may need: those of the units and their jobs, the bases' jobs,
// the temporary armies, the troop forms and a few fixed ones. It runs after PlacePlayers, which
// can change a unit's type and extend the lists read here. The order of the sources matters,
// because FillRoster and the limited Collect functions take entries from the front.
void BuildUnitTypeList() {
  CBattleState& state = *GetBattleState();
  for (const S_BATTLE_SIDE& side : state.m_Side) {
    if (!IsSidePresent(side)) continue;
    for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) {
      const S_TROOP& troop = state.m_Troop[side.m_TroopList.m_pElement[i]];
      for (uint32_t m = 0; m < troop.m_Members.m_dwCount; ++m) {
        const uint32_t dwUnit = troop.m_Members.m_pElement[m];
        if (dwUnit >= kUnitCount) continue;
        const S_UNIT& unit = state.m_Unit[dwUnit];
        AddUnitType(state, static_cast<int32_t>(unit.m_dwUnitType), troop.m_dwVariant);
        AddJobForms(state, unit.m_dwJob, troop.m_dwFormBlock, troop.m_dwVariant);
      }
    }
  }
  // These jobs belong to no troop yet, so their forms are added for block 0 and variant 0. The
  // temporary armies below do the same.
  for (const S_BASESPACE_DATA& space : g_BaseSpaceData) {
    for (const S_BASESPACE_DATA::S_CHOICE& choice : space.m_Choice) {
      AddJobForms(state, static_cast<uint32_t>(Clamp(choice.m_nJob, 0, kJobCount - 1)), 0, 0);
    }
  }
  for (uint32_t dwRow : kTmpArmyNeeded) {
    const S_TMPARMY_DATA* pArmy = GetTmpArmyData(dwRow);
    if (pArmy == nullptr) continue;
    for (const S_TEMPLATE_MEMBER& member : pArmy->m_Member) {
      // The first -1 ends the member list; entries after it are not read.
      if (member.m_nUnitType == -1) break;
      // A member's second word is its job.
      AddJobForms(state, static_cast<uint32_t>(Clamp(member.m_nValue, 0, kJobCount - 1)), 0, 0);
    }
  }
  for (const S_BATTLE_SIDE& side : state.m_Side) {
    if (!IsSidePresent(side)) continue;
    for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) {
      const S_TROOP& troop = state.m_Troop[side.m_TroopList.m_pElement[i]];
      for (uint32_t f = kFirstTroopForm; f <= kLastTroopForm; ++f) {
        AddUnitType(state, RemapFormId(static_cast<int32_t>(f), troop.m_dwFormBlock), troop.m_dwVariant);
      }
    }
  }
  for (uint32_t dwType : kAlwaysNeeded) AddUnitType(state, static_cast<int32_t>(dwType), 0);
  bool bSiegeDone = true;
  // Every plan has to be past the state, including those without a side. A single plan at 2 or
  // below brings in the siege types.
  for (const S_SIDE_PLAN& plan : state.m_SidePlan) bSiegeDone = bSiegeDone && plan.m_nState > static_cast<int32_t>(kSiegeStateDone);
  if (!bSiegeDone) {
    for (uint32_t dwType : kSiegeNeeded) AddUnitType(state, static_cast<int32_t>(dwType), 0);
  }
  for (const S_UNIT& unit : state.m_Unit) {
    // Each index is tested before it is used for the next lookup, because a unit may have no troop
    // and a troop no side.
    if (unit.m_dwJob == kJobNeedingArcher && unit.m_dwTroop < kTroopCount &&
        state.m_Troop[unit.m_dwTroop].m_dwSide < kSideCount &&
        IsSidePresent(state.m_Side[state.m_Troop[unit.m_dwTroop].m_dwSide])) {
      AddUnitType(state, static_cast<int32_t>(kArcherType), 0);
      break;
    }
  }
}

// Returns false only when the state block is missing or the files do not load. Having no work
// block, no AI or no usable interim save is reported, and the set-up still succeeds.
bool SetupBattle() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) {
    zeb2::DebugPrintf("SetupBattle: there is no battle-state block\n");
    return false;
  }
  CBattleState& state = *pState;
  const CGameModeState& mode = GetGameModeState();
  const bool bChallenge = IsChallenge();
  g_bNoAiReported = false;

  ApplyUnitTypeVariant(mode.m_nScenario);
  ResetBlock(state, bChallenge);
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = 0;
  for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
  // Cleared before the load, so that a failed load cannot leave the copies of an earlier battle to
  // be put back into this one.
  state.m_RestartCopy.m_bTaken = 0;
  state.m_RestartCopy.m_bMarksTaken = 0;
  if (!LoadBattleFiles(state, mode.m_nStage, mode.m_nScenario)) return false;
  TakeRestartCopy(state);

  SetUpForces(state);
  MarkBaseSlotCells(state);
  SetUpBases(state);
  LinkBaseSlots(state);
  BuildAreaTables();
  PlacePlayers(state);
  // Comes after PlacePlayers, because the choice between the player and computer slot depends on
  // the players' sides.
  SetUpSidePlans(state);
  MarkTroops(state);
  TakeRestartMarks(state);
  ChooseOfficersAndBases(state);
  BuildUnitTypeList();
  FillRoster(state);
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->UpdateLevelFactor();
  ApplyDifficulty(state);
  if (bChallenge) {
    if (CSurvivalWaves* pWaves = GetSurvivalWaves()) pWaves->Prepare();
  }
  // The save is restored over a finished fresh set-up, which is what remains if the restore fails.
  // The restart copies were taken earlier, so a restart goes back to the fresh battle and not to
  // the saved one.
  if (mode.TestFlags(kGameModeFlagResume) && !RestoreBattleFromInterimSave()) {
    zeb2::DebugPrintf("SetupBattle: the interim save does not restore; the battle starts afresh\n");
  }
  // The totals are not in the interim save: a resumed battle counts them from its units.
  RefreshTroopMemberTotals();
  return true;
}

// One frame of the battle. The events run before the scheduled tasks and the players after both;
// the member totals are then counted from the result, and the battle clock moves on last.
void BattleStateFrameStep() {
  CGameModeState& mode = GetGameModeState();
  const bool bChallenge = mode.TestFlags(kGameModeFlagChallenge);
  // The waves advance only when the challenge flag and scenario 49 come together, although
  // TakeWorkBlock builds them for every challenge.
  if (bChallenge && mode.m_nScenario == kSurvivalScenario) {
    if (CSurvivalWaves* pWaves = GetSurvivalWaves()) pWaves->Step();
  }
  ApplyAreaAttrition();
  SyncOfficerUnitValues();
  if (CEventManager* pManager = GetEventManager()) pManager->Update();
  CBattleTaskScheduler::GetInstance().Run();
  StepBattlePlayers();
  if (CBattleState* pState = GetBattleState()) {
    pState->m_Mission.StartRequestedMusic();
    if (!bChallenge) pState->m_Mission.MarkMissionTargets(*pState, GetBattlePlayers(GetPlayerInfo()));
  }
  RefreshTroopMemberTotals();
  mode.AdvanceBattleClock();
}

// Starts the battle again without reading the files. The records are reset and filled by the same
// steps as in SetupBattle, while the area tables, the unit-type list and the roster stay as the
// set-up made them.
void RestartBattle() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  CBattleState& state = *pState;
  g_bNoAiReported = false;
  // Comes before the steps below register their tasks; otherwise the entries of the last attempt
  // would remain beside the new ones.
  ResetScheduler(state);
  // A work block released before the restart is taken again; the survival waves then
  // have no link copy to put back and take a fresh one below.
  const bool bFreshWork = state.m_pWork == nullptr;
  if (bFreshWork) {
    zeb2::DebugPrintf("RestartBattle: the work block was released; it is taken again\n");
    TakeWorkBlock(state, IsChallenge());
  } else if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) {
    pSpawner->Init();
  }
  state.m_SpawnPools.Rebuild();
  // The side plans keep the spare troops the set-up gave them.
  RefillSpareTroops(state);
  // The army is made again from the loaded scenario file: a reset alone would leave no
  // sides and no troop definitions for the steps below.
  state.m_Army.Reset();
  const CSectionContainer file = state.GetScenarioFile();
  const uint8_t* apSection[3] = {file.GetSection(kScenarioSectionSides, CScenarioArmy::kSideSectionSize),
                                 file.GetSection(kScenarioSectionTroops, CScenarioArmy::kTroopSectionSize),
                                 file.GetSection(kScenarioSectionWords, CScenarioArmy::kWordSectionSize)};
  // All three sections are needed. If one is missing or does not have its expected size, the army
  // stays as Reset left it.
  if (apSection[0] != nullptr && apSection[1] != nullptr && apSection[2] != nullptr) {
    LoadScenarioArmy(state.m_Army, {apSection[0], CScenarioArmy::kSideSectionSize},
                     {apSection[1], CScenarioArmy::kTroopSectionSize}, {apSection[2], CScenarioArmy::kWordSectionSize});
  }
  state.m_Mission.ResetMission();
  ResetFightingRecords(state);
  SetUpPlayers();
  PrepareScenarioArmy(state.m_Army, state.m_Mission, GetBattlePlayers(GetPlayerInfo()));
  state.m_Mission.PrepareMissionBits(state.m_Army);
  // Put back between the preparation of the army and the start pass, so the script begins from the
  // same area and claim values as in the set-up, where the copy was taken before that pass.
  PutBackRestartCopy(state);
  RunEventStartPass(state, false);
  SetUpSides(state);
  SetUpTroops(state);
  SetUpBases(state);
  PlacePlayers(state);
  PutBackRestartMarks(state);
  if (IsChallenge()) {
    if (CSurvivalWaves* pWaves = GetSurvivalWaves()) {
      if (bFreshWork) {
        pWaves->Prepare();
      } else {
        pWaves->Restart();
      }
    }
  }
  RefreshTroopMemberTotals();
}

// Writes each listed type once, whatever its variants, and returns how many were written; the rest
// of the span is left untouched.
uint32_t CollectUnitTypeIds(std::span<uint32_t> out) {
  if (IsQuitting()) return 0;
  S_ID_WRITER writer{out, kUnitTypeNone};
  ForEachListedType([&](uint32_t dwType, uint32_t) { writer.Add(dwType); });
  return writer.m_dwCount;
}

uint32_t CollectHorseNumbers(std::span<uint32_t> out) { return CollectUnitTypeIds(out); }

uint32_t CollectModelIds(std::span<uint32_t> outModels, std::span<uint32_t> outVariants) {
  if (IsQuitting()) return 0;
  // The two outputs are parallel arrays, so the shorter one limits both.
  const uint32_t dwLimit = static_cast<uint32_t>(std::min({outModels.size(), outVariants.size(), size_t{kModelLimit}}));
  uint32_t dwCount = 0;
  auto add = [&](uint32_t dwType, uint32_t dwVariant) {
    const int32_t nModel = TypeWord(dwType, S_UNIT_TYPE::kWordModel);
    if (nModel < 0 || nModel >= 72 || dwCount >= dwLimit) return;
    for (uint32_t i = 0; i < dwCount; ++i) {
      // A model is repeated only if its variant matches too: one model with two variants takes two
      // places. That is why S_ID_WRITER, which compares single values, does not serve here.
      if (outModels[i] == static_cast<uint32_t>(nModel) && outVariants[i] == dwVariant) return;
    }
    outModels[dwCount] = static_cast<uint32_t>(nModel);
    outVariants[dwCount] = dwVariant;
    ++dwCount;
  };
  ForEachListedType([&](uint32_t dwType, uint32_t dwEntry) { add(dwType, EntryVariant(dwEntry)); });
  const CBattleState* pState = GetBattleState();
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; pState != nullptr && p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    const S_PLAYER_RECORD& record = info.m_Player[p];
    // Passes over a player whose record names no troop, since the variant below is read from that
    // troop.
    if (record.m_nTroop < 0 || record.m_nTroop >= static_cast<int32_t>(kTroopCount)) continue;
    if (record.m_nUnitType < 0 || record.m_nUnitType >= static_cast<int32_t>(kUnitTypeNone)) continue;
    add(static_cast<uint32_t>(record.m_nUnitType), pState->m_Troop[record.m_nTroop].m_dwVariant);
  }
  return dwCount;
}

uint32_t CollectMotionSetIds(std::span<uint32_t> out) {
  return CollectTypeWords(out, kMotionSetLimit, S_UNIT_TYPE::kWordMotionSet, 65, true);
}

uint32_t CollectSoundSetIds(std::span<uint32_t> out) {
  // Takes sound sets 0 to 53 from the listed types only; unlike the motion sets, the players' own
  // rows are not added.
  return CollectTypeWords(out, kSoundSetLimit, S_UNIT_TYPE::kWordSoundSet, 54, false);
}

uint32_t CollectWeaponModelIds(std::span<uint32_t> out) {
  if (IsQuitting()) return 0;
  S_ID_WRITER writer{out, kWeaponModelLimit};
  ForEachListedType([&](uint32_t dwType, uint32_t) {
    const int32_t nWeapon = TypeWord(dwType, S_UNIT_TYPE::kWordWeaponType);
    if (nWeapon < 0) return;
    // Each weapon type has three consecutive models, one for each grade: weapon type 51 with grade
    // 2 gives 155. The bound of 174 is 58 times 3, so weapon types 0 to 57 fit with grades 0 to 2.
    const uint32_t dwModel = static_cast<uint32_t>(nWeapon) * 3 + GetCharacterWeaponGrade(dwType);
    if (dwModel < 174) writer.Add(dwModel);
  });
  return writer.m_dwCount;
}

uint32_t CollectBattleAppearanceIds(std::span<uint32_t> out) {
  if (IsQuitting()) return 0;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return 0;
  S_ID_WRITER writer{out, kAppearanceLimit};
  for (const S_BATTLE_SIDE& side : pState->m_Side) {
    if (!IsSidePresent(side)) continue;
    // A side's own appearance goes in before those of its troops, so it has the better chance of a
    // place when the limit of 12 is reached.
    if (side.m_dwAppearance < 18) writer.Add(side.m_dwAppearance);
    for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) {
      const uint32_t dwAppearance = pState->m_Troop[side.m_TroopList.m_pElement[i]].m_dwAppearance;
      if (dwAppearance < 18) writer.Add(dwAppearance);
    }
  }
  return writer.m_dwCount;
}
