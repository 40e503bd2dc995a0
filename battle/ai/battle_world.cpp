/*
 * Owns the one battle world: takes it from the game heap, publishes it to the parts that reach it
 * by pointer, and fills its records for a new, resumed or restarted battle. Create comes first.
 * Init resets the records and, on a resume, restores the snapshot, so it has to run before
 * RunLoadStep, which either loads the AI data and derives plans, bases and spots from the battle
 * state or renews the restored records from that state. Restart repeats most of the derived part
 * without loading data again.
 */
#include "battle/ai/battle_world.h"

#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "battle/ai/ai_data_files.h"
#include "battle/ai/battle_spots.h"
#include "battle/ai/officer/officer_queries.h"
#include "battle/ai/route/ai_geometry.h"
#include "battle/ai/route/stage_probes.h"
#include "battle/ai/side/side_ai_record.h"
#include "battle/ai/side/side_unit_target.h"
#include "battle/ai/troop/base_ai_row.h"
#include "battle/ai/troop/troop_ai_record.h"
#include "battle/ai/unit/unit_ai_record.h"
#include "battle/ai/unit/unit_goals.h"
#include "battle/ai/world/ai_world_parts.h"
#include "battle/ai/world/troop_ai_table.h"
#include "battle/state/core/battle_state.h"
#include "battle/state/core/game_mode_state.h"
#include "engine/system/debug_print.h"

namespace {

CBattleWorld* g_pBattleWorld = nullptr;

constexpr uint32_t kSeededSpotLimit = 8;
// Horse flag bits the owner change touches.
constexpr uint32_t kHorseOwnedBit = kHorseAiRequestGoToOwner;
constexpr uint32_t kHorsePlayerLatchBit = kHorseAiOwnerIsPlayerLatch;
// Area-node statuses of walls and gates.
constexpr int32_t kNodeStatusWall = 3;
constexpr int32_t kNodeStatusGate = 4;

// Handed out by reference when there is no record to read, so it must outlive the call.
const float kRestPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Lets the officer hash read officers through the current world, looked up anew at each call, so
// one constant object serves every world. Without a world, or with an index past the table, it
// answers with the rest position and false.
class CBattleWorldOfficerRecords final : public IOfficerHashRecords {
 public:
  auto GetOfficerPosition(uint32_t dwOfficer) const -> const float (&)[4] override {
    const S_OFFICER_AI* pRecord = Record(dwOfficer);
    return pRecord != nullptr ? pRecord->m_vPos : kRestPosition;
  }
  bool IsOfficerActive(uint32_t dwOfficer) const override {
    const S_OFFICER_AI* pRecord = Record(dwOfficer);
    return pRecord != nullptr && (pRecord->m_dwFlags & kOfficerAiActive) != 0;
  }
  bool IsOfficerCloseCombatKind(uint32_t dwOfficer) const override {
    const S_OFFICER_AI* pRecord = Record(dwOfficer);
    return pRecord != nullptr && IsCloseCombatKind(pRecord);
  }

 private:
  static const S_OFFICER_AI* Record(uint32_t dwOfficer) {
    const CBattleWorld* pWorld = GetBattleWorld();
    return pWorld != nullptr && dwOfficer < kOfficerAiCount ? &pWorld->m_OfficerAi[dwOfficer] : nullptr;
  }
};

const CBattleWorldOfficerRecords g_OfficerRecords;

// Init and RunLoadStep both ask this, so the flag must keep its value between them, or restored
// records would go through the setup of a new battle.
bool IsResuming() { return GetGameModeState().TestFlags(kGameModeFlagResume); }

// Kinds 0 and 1 are in play. A base of kind 2 or more gets no AI row and lends its side to no
// census entry.
bool IsBaseInPlay(const S_BASE& base) { return base.m_dwKind < 2; }

}  // namespace

CBattleWorld* GetBattleWorld() { return g_pBattleWorld; }

const IOfficerHashRecords* GetBattleWorldOfficerRecords() { return &g_OfficerRecords; }

// Clears the tables that ResetRecords leaves alone, then shares the record reset with Init and
// Restart.
CBattleWorld::CBattleWorld() {
  std::memset(m_NavMap.m_byPlane0, 0, sizeof(m_NavMap.m_byPlane0));
  std::memset(m_NavMap.m_byPlane1, 0, sizeof(m_NavMap.m_byPlane1));
  std::memset(m_NavMap.m_byOccupied, 0, sizeof(m_NavMap.m_byOccupied));
  std::memset(m_NavMap.m_byBlockedArea, 0, sizeof(m_NavMap.m_byBlockedArea));
  for (S_REGION_ENTRY& entry : m_Region) {
    std::memset(&entry, 0, sizeof(entry));
    // With the end mark in every entry, a walk that stops at this kind sees an empty list.
    entry.m_byKind = kRegionListEnd;
  }
  std::memset(m_AiParam, 0, sizeof(m_AiParam));
  ResetRecords();
}

// Returns true without touching anything when a world already exists. A failed allocation returns
// false and leaves nothing published or bound.
bool CBattleWorld::Create() {
  if (g_pBattleWorld != nullptr) return true;
  void* pMemory = GameHeapAlloc(16, sizeof(CBattleWorld));
  if (pMemory == nullptr) {
    zeb2::DebugPrintf("CBattleWorld::Create: the game heap has no block of %zu bytes; the battle runs without AI\n",
                      sizeof(CBattleWorld));
    return false;
  }
  g_pBattleWorld = new (pMemory) CBattleWorld();
  // Must follow the assignment of the global pointer: g_OfficerRecords finds the officers through
  // GetBattleWorld and would report them all inactive before it.
  g_pBattleWorld->m_NavMap.GetHash().Rebuild(&g_OfficerRecords);
  BindTroopAiTable(g_pBattleWorld->m_TroopAi);
  S_AI_WORLD_PARTS parts{g_pBattleWorld->m_TroopAi, g_pBattleWorld->m_UnitAi, g_pBattleWorld->m_OfficerAi,
                         g_pBattleWorld->m_Census, &g_pBattleWorld->m_NavMap, g_pBattleWorld->m_BaseAi};
  parts.m_pAiParam = g_pBattleWorld->m_AiParam;
  parts.m_dwAiParamRows = kAiParamRowCount;
  BindAiWorldParts(&parts);
  return true;
}

// Withdraws the global pointer and both bindings before the destructor runs, so nothing that goes
// through them meets a half-destroyed world. Placement new built the object in a heap block, so
// the destructor is called by hand and the block goes back to the same heap. A second call does
// nothing.
void CBattleWorld::Destroy() {
  CBattleWorld* pWorld = g_pBattleWorld;
  if (pWorld == nullptr) return;
  g_pBattleWorld = nullptr;
  BindTroopAiTable(nullptr);
  BindAiWorldParts(nullptr);
  pWorld->~CBattleWorld();
  GetGameHeap().Free(pWorld);
}

// Leaves the census, navigation map, region entries and parameter rows as they are; Restart
// therefore handles the census and the officer hash itself.
void CBattleWorld::ResetRecords() {
  m_dwFrameCounter = 0;
  for (uint32_t i = 0; i < kTroopCount; ++i) ResetTroopAiRecord(&m_TroopAi[i], i);
  for (uint32_t i = 0; i < kUnitCount; ++i) InitUnitAiRecord(&m_UnitAi[i], i);
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) InitOfficerAiRecord(&m_OfficerAi[i], i);
  for (uint32_t i = 0; i < kHorseAiCount; ++i) InitHorseAiRecord(&m_HorseAi[i], i);
  ResetBattleSpotTables(&m_Spots);
  for (S_BASE_AI& row : m_BaseAi) ResetBaseAiRow(&row);
  for (S_SIDE_AI& side : m_SideAi) ResetSideAi(&side);
  m_BaseAssault = S_BASE_ASSAULT{};
  m_Messages.Reset();
  m_RouteCache.Clear();
  for (uint32_t s = 0; s < kSideCount; ++s) ResetSideEvent(&m_SideEvent[s], s);
}

// Resets first, so no record of an earlier battle carries over when there is nothing to restore.
void CBattleWorld::Init() {
  ResetRecords();
  if (!IsResuming()) return;
  if (!GetGameData()->m_InterimSave.Restore(kInterimSaveBattleWorld)) {
    zeb2::DebugPrintf("CBattleWorld::Init: no battle snapshot to resume; the AI starts afresh\n");
  }
}

// The resume path skips the plan and base steps, which would start those records anew over the
// restored ones. If the data load fails, the later steps are skipped and the sides and base rows
// keep their reset state.
void CBattleWorld::RunLoadStep() {
  if (IsResuming()) {
    RebuildFromBattleState();
    return;
  }
  if (!LoadAiData(*this)) return;
  BindSidePlans();
  InitBaseAi();
  AssignCensusBases();
  SeedBattleSpots();
}

void CBattleWorld::RebuildFromBattleState() {
  if (!ReloadAiData(*this)) return;
  for (S_TROOP_AI& troop : m_TroopAi) SyncTroopAiPosition(&troop);
  const CBattleState* pState = GetBattleState();
  for (S_UNIT_AI& record : m_UnitAi) {
    if (pState == nullptr || record.m_dwUnit >= kUnitCount || !IsUnitInPlay(record.m_dwUnit)) continue;
    const S_UNIT& unit = pState->m_Unit[record.m_dwUnit];
    // The clamp comes before the narrowing to a byte: a node number of 256 would otherwise turn
    // into 0, which names a real node.
    record.m_byNode = static_cast<uint8_t>(unit.m_dwAreaNode < kAiNoNode ? unit.m_dwAreaNode : kAiNoNode);
    std::memcpy(record.m_vPos, unit.m_vPos, sizeof(record.m_vPos));
    record.m_fFacing = unit.m_fValue6;
    // Derived again from the troop index, since an address from the saved session means nothing in
    // this one.
    record.m_pTroopAi = &m_TroopAi[unit.m_dwTroop];
  }
  // Stamps the horse actions with the present frame, so the frames elapsed since the stamp start
  // at 0.
  for (S_HORSE_AI& horse : m_HorseAi) horse.m_dwActionFrame = m_dwFrameCounter;
}

// Activates each side whose plan names a valid attacker, then marks the census entry whose node
// lies nearest the centre of the plan's rectangle. X bounds of 1000 and 4001 give a centre of
// 2500.
void CBattleWorld::BindSidePlans() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[s];
    if (plan.m_nAttacker < 0 || plan.m_nAttacker >= static_cast<int32_t>(kSideCount)) continue;
    ActivateSideAi(&m_SideAi[s], s);
    // Halved toward zero, as whole numbers; the sums cannot overflow in 64 bits.
    const int64_t nCentreX = (int64_t{plan.m_nRectX0} + plan.m_nRectX1) / 2;
    const int64_t nCentreZ = (int64_t{plan.m_nRectZ0} + plan.m_nRectZ1) / 2;
    S_AREA_PRESENCE* pNearest = nullptr;
    double dBest = 0.0;
    for (S_AREA_PRESENCE& census : m_Census) {
      if (census.m_byNode >= kAiNoNode) continue;
      const S_AREA_NODE& node = pState->m_AreaNode[census.m_byNode];
      const double dX = static_cast<double>(node.m_vPos[0]) - static_cast<double>(nCentreX);
      const double dZ = static_cast<double>(node.m_vPos[2]) - static_cast<double>(nCentreZ);
      const double d = dX * dX + dZ * dZ;
      // Squared distances order the same as real ones, so no root is needed. On a tie the earlier
      // entry stays.
      if (pNearest == nullptr || d < dBest) {
        pNearest = &census;
        dBest = d;
      }
    }
    // One bit per side, so side 1 adds the value 2, and plans of several sides can mark the same
    // entry.
    if (pNearest != nullptr) pNearest->m_byPlanMarks |= static_cast<uint8_t>(1u << s);
  }
}

void CBattleWorld::InitBaseAi() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    if (IsBaseInPlay(pState->m_Base[b])) StartBaseAiRow(&m_BaseAi[b], b);
  }
}

// The first base in table order that passes the distance test wins, even if a later one is closer.
// An entry without a match keeps its old side, so the census must be cleared before a second run.
void CBattleWorld::AssignCensusBases() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (S_AREA_PRESENCE& census : m_Census) {
    if (census.m_byNode >= kAiNoNode) continue;
    for (const S_BASE& base : pState->m_Base) {
      if (IsBaseInPlay(base) && base.m_dwSide < kSideCount && AreNodesWithin1500(census.m_byNode, base.m_dwPlaceNode)) {
        census.m_byBaseSide = static_cast<uint8_t>(base.m_dwSide);
        break;
      }
    }
  }
}

void CBattleWorld::SeedBattleSpots() { SeedBattleSpots(&GetStageActionSpotPosition); }

// Asks the finder for a spot at the centre of each wall and gate cell, in table order, and stops
// once 8 spots are registered.
void CBattleWorld::SeedBattleSpots(PFN_FIND_ACTION_SPOT pfnFind) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  uint32_t dwCount = 0;
  for (const S_AREA_NODE& node : pState->m_AreaNode) {
    if (node.m_nStatus != kNodeStatusWall && node.m_nStatus != kNodeStatusGate) continue;
    for (uint32_t i = 0; i < node.m_Cells.m_dwCount; ++i) {
      const uint32_t dwCell = node.m_Cells.m_pElement[i];
      // Cells are numbered row by row and are 1000 units wide: cell kAreaGridSize + 2 is column 2
      // of row 1, with its centre at x 2500, z 1500.
      const float vCentre[4] = {static_cast<float>(dwCell % kAreaGridSize * 1000 + 500), 0.0f,
                                static_cast<float>(dwCell / kAreaGridSize * 1000 + 500), 1.0f};
      float vSpot[4];
      float fFacing = 0.0f;
      if (!pfnFind(vCentre, vSpot, &fFacing)) continue;
      // A negative result means the spot was not registered, so it does not count toward the
      // limit.
      if (RegisterBattleSpotB(&m_Spots, vSpot, fFacing, m_dwFrameCounter) < 0) continue;
      if (++dwCount >= kSeededSpotLimit) return;
    }
  }
}

// Each census entry keeps only its node. Plan marks are added bit by bit and a base side is
// written only on a match, so old values would survive otherwise. The hash is rebuilt after the
// reset because it reads the officer records.
void CBattleWorld::Restart() {
  ResetRecords();
  m_NavMap.GetHash().Rebuild(&g_OfficerRecords);
  for (S_AREA_PRESENCE& census : m_Census) {
    const uint8_t byNode = census.m_byNode;
    census = S_AREA_PRESENCE{};
    census.m_byNode = byNode;
  }
  BindSidePlans();
  InitBaseAi();
  AssignCensusBases();
}

// The owner may equal kHorseAiNoOwner but not exceed it; bad input changes nothing. The player
// latch is dropped with the old owner in the same write that raises the go-to-owner request.
void SetHorseOwner(CBattleWorld* pWorld, uint32_t dwHorse, uint32_t dwOwner) {
  if (pWorld == nullptr || dwHorse >= kHorseAiCount || dwOwner > kHorseAiNoOwner) return;
  S_HORSE_AI& horse = pWorld->m_HorseAi[dwHorse];
  horse.m_nOwner = dwOwner;
  horse.m_dwFlags = (horse.m_dwFlags & ~kHorsePlayerLatchBit) | kHorseOwnedBit;
}

// The result points into the given world and copies no records, so it must not outlive that world.
S_UNIT_GOAL_WORLD MakeUnitGoalWorld(CBattleWorld& world) {
  S_UNIT_GOAL_WORLD goals;
  goals.m_pNavMap = &world.m_NavMap;
  goals.m_pRouteCache = &world.m_RouteCache;
  goals.m_BaseAi = world.m_BaseAi;
  goals.m_SideAi = world.m_SideAi;
  goals.m_pfnChooseMoveTarget = &ChooseSidePlanUnitTarget;
  return goals;
}
