/*
 * Owns the one battle world and drives it through a battle. Create binds its tables for the rest
 * of the AI, Init resets or restores the records, and RunLoadStep, which must follow Init, either
 * fills them from the AI files or relinks a resumed world. Each frame then takes two calls,
 * UpdateActionAi before Update; both read the same frame counter, which Update raises as its last
 * act. Much of the per-record work is spread over frames by comparing a record's index with that
 * counter.
 */
#include "ai/battle_world.h"

#include <cstring>
#include <new>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "ai/movers/mover_probes.h"
#include "ai/ai_data_files.h"
#include "ai/battle_spots.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/route/stage_probes.h"
#include "ai/rules/battle_requests.h"
#include "ai/rules/side_events.h"
#include "ai/orders/troop_think_loop.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_ai_record.h"
#include "ai/side/side_unit_target.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/troop/base_ai_row.h"
#include "ai/troop/base_assault.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/area_census.h"
#include "ai/world/officer_ai_hooks.h"
#include "ai/world/troop_ai_table.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/debug_print.h"

namespace {

// Set by Create once the object is built and cleared by Destroy before the object is torn down, so
// other code does not reach a half-made or dying world through it.
CBattleWorld* g_pBattleWorld = nullptr;

constexpr uint32_t kSeededSpotLimit = 8;
// Horse flag bits the owner change touches.
constexpr uint32_t kHorseOwnedBit = kHorseAiRequestGoToOwner;
constexpr uint32_t kHorsePlayerLatchBit = kHorseAiOwnerIsPlayerLatch;
// Area-node statuses of walls and gates.
constexpr int32_t kNodeStatusWall = 3;
constexpr int32_t kNodeStatusGate = 4;

// Has static storage because GetOfficerPosition returns a reference to it when there is no record.
const float kRestPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Looks the world up on each call instead of keeping a pointer, so the one static object below
// stays usable across any number of Create and Destroy calls.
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
  // Null covers both no world and an index at or past kOfficerAiCount; the callers turn it into
  // the rest position or false.
  static const S_OFFICER_AI* Record(uint32_t dwOfficer) {
    const CBattleWorld* pWorld = GetBattleWorld();
    return pWorld != nullptr && dwOfficer < kOfficerAiCount ? &pWorld->m_OfficerAi[dwOfficer] : nullptr;
  }
};

const CBattleWorldOfficerRecords g_OfficerRecords;

bool IsResuming() { return GetGameModeState().TestFlags(kGameModeFlagResume); }

// Kinds 0 and 1 are in play; from 2 up a base gets no AI row and gives no side to the census.
bool IsBaseInPlay(const S_BASE& base) { return base.m_dwKind < 2; }

}  // namespace

CBattleWorld* GetBattleWorld() { return g_pBattleWorld; }

const IOfficerHashRecords* GetBattleWorldOfficerRecords() { return &g_OfficerRecords; }

CBattleWorld::CBattleWorld() {
  std::memset(m_NavMap.m_byPlane0, 0, sizeof(m_NavMap.m_byPlane0));
  std::memset(m_NavMap.m_byPlane1, 0, sizeof(m_NavMap.m_byPlane1));
  std::memset(m_NavMap.m_byOccupied, 0, sizeof(m_NavMap.m_byOccupied));
  std::memset(m_NavMap.m_byBlockedArea, 0, sizeof(m_NavMap.m_byBlockedArea));
  for (S_REGION_ENTRY& entry : m_Region) {
    std::memset(&entry, 0, sizeof(entry));
    // Every entry carries the end mark, not just the first, so a list filled only in part still
    // ends right behind its last entry.
    entry.m_byKind = kRegionListEnd;
  }
  std::memset(m_AiParam, 0, sizeof(m_AiParam));
  ResetRecords();
}

bool CBattleWorld::Create() {
  if (g_pBattleWorld != nullptr) return true;
  void* pMemory = GameHeapAlloc(16, sizeof(CBattleWorld));
  if (pMemory == nullptr) {
    zeb2::DebugPrintf("CBattleWorld::Create: the game heap has no block of %zu bytes; the battle runs without AI\n",
                      sizeof(CBattleWorld));
    return false;
  }
  // Built in place in the game heap's block, so Destroy has to call the destructor itself and hand
  // the block back to that heap.
  g_pBattleWorld = new (pMemory) CBattleWorld();
  // Must come after the global is set: g_OfficerRecords finds the officer records through
  // GetBattleWorld() and would report every officer inactive before that.
  g_pBattleWorld->m_NavMap.GetHash().Rebuild(&g_OfficerRecords);
  BindTroopAiTable(g_pBattleWorld->m_TroopAi);
  S_AI_WORLD_PARTS parts{g_pBattleWorld->m_TroopAi, g_pBattleWorld->m_UnitAi, g_pBattleWorld->m_OfficerAi,
                         g_pBattleWorld->m_Census, &g_pBattleWorld->m_NavMap, g_pBattleWorld->m_BaseAi};
  parts.m_pAiParam = g_pBattleWorld->m_AiParam;
  parts.m_dwAiParamRows = kAiParamRowCount;
  parts.m_pHorseAi = g_pBattleWorld->m_HorseAi;
  parts.m_pAttackParties = &g_pBattleWorld->m_AttackParties;
  parts.m_pSideAi = g_pBattleWorld->m_SideAi;
  parts.m_pSpots = &g_pBattleWorld->m_Spots;
  parts.m_pRegion = g_pBattleWorld->m_Region;
  parts.m_pRouteCache = &g_pBattleWorld->m_RouteCache;
  parts.m_pBaseAssault = &g_pBattleWorld->m_BaseAssault;
  // The addresses of the driver pointer and, below, of the frame counter are bound, not their
  // present values, so users see each later change.
  parts.m_ppHorseDriver = &g_pBattleWorld->m_pHorseDriver;
  parts.m_pdwFrameCounter = &g_pBattleWorld->m_dwFrameCounter;
  BindAiWorldParts(&parts);
  // A member and not a local, because its address is what gets bound: it has to live until Destroy
  // unbinds it.
  S_WAYPOINT_CONTEXT& waypoints = g_pBattleWorld->m_MoverWaypoints;
  waypoints.m_pNavMap = &g_pBattleWorld->m_NavMap;
  waypoints.m_pRouteCache = &g_pBattleWorld->m_RouteCache;
  waypoints.m_Regions = g_pBattleWorld->m_Region;
  waypoints.m_BaseAi = g_pBattleWorld->m_BaseAi;
  BindMoverWaypointContext(&waypoints);
  return true;
}

void CBattleWorld::Destroy() {
  CBattleWorld* pWorld = g_pBattleWorld;
  if (pWorld == nullptr) return;
  // The global and the three bindings are cleared before the destructor runs, so nothing can look
  // up the world while it is being taken apart. A second Destroy finds null and returns.
  g_pBattleWorld = nullptr;
  BindTroopAiTable(nullptr);
  BindAiWorldParts(nullptr);
  BindMoverWaypointContext(nullptr);
  pWorld->~CBattleWorld();
  GetGameHeap().Free(pWorld);
}

// Shared by the constructor, Init and Restart. It leaves the census alone, so Restart, which needs
// that cleared as well, does it separately.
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

void CBattleWorld::Init() {
  // The reset runs on a resume too. The snapshot holds no officer or horse records, so those need
  // their start values, and if nothing can be restored the reset state is what the battle begins
  // with.
  ResetRecords();
  if (!IsResuming()) return;
  if (!GetGameData()->m_InterimSave.Restore(kInterimSaveBattleWorld)) {
    zeb2::DebugPrintf("CBattleWorld::Init: no battle snapshot to resume; the AI starts afresh\n");
  }
}

void CBattleWorld::RunLoadStep() {
  // On a resume the side AI, base rows, census and spots have come back with the snapshot, so they
  // are neither bound nor seeded again; only links and positions are rebuilt.
  if (IsResuming()) {
    RebuildFromBattleState();
    return;
  }
  if (!LoadAiData(*this)) return;
  // BindSidePlans and AssignCensusBases pass over census records without a node, so the census
  // must have its nodes by now.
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
    // Units out of play are passed over and keep what the reset and the snapshot gave them.
    if (pState == nullptr || record.m_dwUnit >= kUnitCount || !IsUnitInPlay(record.m_dwUnit)) continue;
    const S_UNIT& unit = pState->m_Unit[record.m_dwUnit];
    // Clamped before the cast to a byte: a node value of 256 would otherwise be cut to 0, which is
    // a real node.
    record.m_byNode = static_cast<uint8_t>(unit.m_dwAreaNode < kAiNoNode ? unit.m_dwAreaNode : kAiNoNode);
    std::memcpy(record.m_vPos, unit.m_vPos, sizeof(record.m_vPos));
    record.m_fFacing = unit.m_fValue6;
    // The snapshot does not store this pointer, so it is set again from the unit's troop number.
    record.m_pTroopAi = &m_TroopAi[unit.m_dwTroop];
  }
  // Horse records are not in the snapshot, while the restored counter may be far past 0; their
  // stamps are moved up to it.
  for (S_HORSE_AI& horse : m_HorseAi) horse.m_dwActionFrame = m_dwFrameCounter;
}

// Marks are only ever added here, so the census must hold none from an earlier battle when this
// runs.
void CBattleWorld::BindSidePlans() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[s];
    // An attacker outside the valid sides means the plan is not in use, and that side's AI stays
    // inactive here.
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
      // The squared distance is enough for finding the nearest, so no root is taken.
      const double d = dX * dX + dZ * dZ;
      // The first usable record is taken whatever its distance. The strict comparison then keeps
      // the earlier record when two are equally near.
      if (pNearest == nullptr || d < dBest) {
        pNearest = &census;
        dBest = d;
      }
    }
    // One bit per side, so several plans can share a record: sides 0 and 1 together give 1 + 2 =
    // 3.
    if (pNearest != nullptr) pNearest->m_byPlanMarks |= static_cast<uint8_t>(1u << s);
  }
}

void CBattleWorld::InitBaseAi() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    // Row b belongs to base b; rows of bases out of play are left as the reset made them.
    if (IsBaseInPlay(pState->m_Base[b])) StartBaseAiRow(&m_BaseAi[b], b);
  }
}

void CBattleWorld::AssignCensusBases() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (S_AREA_PRESENCE& census : m_Census) {
    if (census.m_byNode >= kAiNoNode) continue;
    for (const S_BASE& base : pState->m_Base) {
      // Table order decides when several bases are near: the first match ends the search. A base
      // without a valid side does not match, so a later one can still give its side.
      if (IsBaseInPlay(base) && base.m_dwSide < kSideCount && AreNodesWithin1500(census.m_byNode, base.m_dwPlaceNode)) {
        census.m_byBaseSide = static_cast<uint8_t>(base.m_dwSide);
        break;
      }
    }
  }
}

void CBattleWorld::SeedBattleSpots() { SeedBattleSpots(&GetStageActionSpotPosition); }

void CBattleWorld::SeedBattleSpots(PFN_FIND_ACTION_SPOT pfnFind) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  uint32_t dwCount = 0;
  for (const S_AREA_NODE& node : pState->m_AreaNode) {
    // Only walls and gates are searched; nodes of any other status add no spots.
    if (node.m_nStatus != kNodeStatusWall && node.m_nStatus != kNodeStatusGate) continue;
    for (uint32_t i = 0; i < node.m_Cells.m_dwCount; ++i) {
      const uint32_t dwCell = node.m_Cells.m_pElement[i];
      // A cell index is z * kAreaGridSize + x and a cell is 1000 wide. Index 2 * kAreaGridSize + 3
      // is therefore x 3, z 2, with its centre at 3500, 2500.
      const float vCentre[4] = {static_cast<float>(dwCell % kAreaGridSize * 1000 + 500), 0.0f,
                                static_cast<float>(dwCell / kAreaGridSize * 1000 + 500), 1.0f};
      float vSpot[4];
      float fFacing = 0.0f;
      if (!pfnFind(vCentre, vSpot, &fFacing)) continue;
      // Only a full table or a position under no area node gives a negative result. A cell that
      // already holds a spot returns its key and counts toward the limit.
      if (RegisterBattleSpotB(&m_Spots, vSpot, fFacing, m_dwFrameCounter) < 0) continue;
      if (++dwCount >= kSeededSpotLimit) return;
    }
  }
}

void CBattleWorld::Restart() {
  ResetRecords();
  // Has to follow the reset: the hash is filled from the officer records and would otherwise keep
  // the officers of the battle just ended.
  m_NavMap.GetHash().Rebuild(&g_OfficerRecords);
  for (S_AREA_PRESENCE& census : m_Census) {
    // The node is the one field carried over. The rest must go because BindSidePlans only adds
    // mark bits and AssignCensusBases writes a side only where a base is near, so old values would
    // survive both.
    const uint8_t byNode = census.m_byNode;
    census = S_AREA_PRESENCE{};
    census.m_byNode = byNode;
  }
  BindSidePlans();
  InitBaseAi();
  AssignCensusBases();
}

void CBattleWorld::UpdateActionAi() {
  // Timers and refreshed positions come first, so the assault, horse and officer steps below work
  // with this frame's values.
  UpdateRecordTimers();
  m_NavMap.MarkHorseOccupancy(m_HorseAi, m_TroopAi, m_UnitAi);
  // The assault step holds itself back under flag bit 14 and counts its own frames.
  StepBaseAssault(&m_BaseAssault, m_Census, m_TroopAi);
  const S_OFFICER_AI_HOOKS& hooks = GetOfficerAiHooks();
  // Hooks may be unset. A missing one is noted and its step skipped, while the rest of the frame
  // goes on.
  if (hooks.m_pfnUpdateHorseAi != nullptr) {
    hooks.m_pfnUpdateHorseAi(&m_pHorseDriver);
  } else {
    NoteOfficerAiHookMissing(EOfficerAiHook::UpdateHorseAi);
  }
  if (hooks.m_pfnUpdateOfficerAi != nullptr) {
    hooks.m_pfnUpdateOfficerAi(&m_AttackParties);
  } else {
    NoteOfficerAiHookMissing(EOfficerAiHook::UpdateOfficerAi);
  }
}

void CBattleWorld::Update() {
  // Taken once for the whole frame; the counter is not raised until every step has run, so all of
  // them work with the same number.
  const uint32_t dwFrame = m_dwFrameCounter;
  UpdateAreaCensus(m_Census, dwFrame, m_TroopAi, m_UnitAi);
  m_NavMap.UpdateOnceASecond(dwFrame, m_UnitAi, m_OfficerAi);

  // Made anew each frame because it holds the frame number and the request block pointer as they
  // are at this moment.
  m_TroopThinkWorld = MakeTroopThinkWorld(*this);
  for (S_TROOP_AI& record : m_TroopAi) ThinkTroopAi(m_TroopThinkWorld, m_TroopThink, &record);

  m_UnitThinkWorld.m_pTroopAi = m_TroopAi;
  m_UnitThinkWorld.m_pUnitAi = m_UnitAi;
  m_UnitThinkWorld.m_pSpots = &m_Spots;
  m_UnitThinkWorld.m_pbyPlayerMarks = m_abyPlayerMarked;
  m_UnitThinkWorld.m_dwFrame = dwFrame;
  m_UnitThinkWorld.m_Goals = MakeUnitGoalWorld(*this);
  m_UnitThink.m_pWorld = &m_UnitThinkWorld;
  for (S_UNIT_AI& record : m_UnitAi) ThinkUnitAi(m_UnitThink, &record);
  // A second pass, so that no record is synced until the last unit has thought.
  for (S_UNIT_AI& record : m_UnitAi) SyncUnitAiRecord(m_UnitThink, &record);

  for (S_BATTLE_SPOT& spot : m_Spots.m_A) UpdateBattleSpotA(&spot, dwFrame, m_OfficerAi);
  for (S_BATTLE_SPOT& spot : m_Spots.m_B) UpdateBattleSpotB(&spot, dwFrame, m_OfficerAi);

  const S_BASE_AI_STEP baseStep{m_TroopAi, m_UnitAi, m_OfficerAi, dwFrame};
  for (S_BASE_AI& row : m_BaseAi) {
    if (row.m_byActive == 0) continue;
    // Gates go before their row, so the row's step finds them as this frame left them.
    for (S_BASE_GATE_AI& gate : row.m_Gate) UpdateBaseAiGate(&gate, baseStep);
    UpdateBaseAiRow(&row, baseStep);
  }

  const S_SIDE_AI_STEP sideStep{m_UnitAi, m_OfficerAi, dwFrame};
  for (S_SIDE_AI& side : m_SideAi) UpdateSideAi(&side, sideStep);
  m_Messages.Update();
  // Holds itself back under flag bit 14 and below difficulty 3.
  UpdateSideEvents(m_TroopThinkWorld);
  // Drained after all the thinks and events of the frame, so what they posted does not wait for
  // the next one. Without a request block the step is skipped.
  if (CBattleRequestBlock* pRequests = GetBattleRequestBlock()) pRequests->Drain();
  ++m_dwFrameCounter;
}

void CBattleWorld::UpdateRecordTimers() {
  const uint32_t dwFrame = m_dwFrameCounter;
  for (S_TROOP_AI& record : m_TroopAi) UpdateTroopAiTimers(&record, dwFrame);
  for (S_UNIT_AI& record : m_UnitAi) TickUnitAiRecord(&record, dwFrame);

  const S_OFFICER_AI_HOOKS& hooks = GetOfficerAiHooks();
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    S_OFFICER_AI& record = m_OfficerAi[i];
    if ((record.m_dwFlags & kOfficerAiActive) == 0) continue;
    if (record.m_dwActionTimer > 0) --record.m_dwActionTimer;
    // Each officer counts on one frame in 60, shifted by index: officer 75 counts on frames 15, 75
    // and 135. The count stops at 255 instead of wrapping to 0.
    if (i % 60 == dwFrame % 60 && record.m_nSeconds < 255) ++record.m_nSeconds;
    // Officers flagged as a player's are refreshed every frame, the others every sixth: officer 8
    // on frames 2, 8 and 14.
    if ((record.m_dwFlags & kOfficerAiPlayerUnit) != 0 || i % 6 == dwFrame % 6) {
      if (hooks.m_pfnRefreshOfficerAiPosition != nullptr) {
        hooks.m_pfnRefreshOfficerAiPosition(&record);
      } else {
        NoteOfficerAiHookMissing(EOfficerAiHook::RefreshOfficerAiPosition);
      }
    }
    // The movement check runs every 30th frame for each officer, which spreads the officers evenly
    // over the frames.
    if (i % 30 == dwFrame % 30) {
      if (hooks.m_pfnCheckOfficerAiMovement != nullptr) {
        hooks.m_pfnCheckOfficerAiMovement(&record);
      } else {
        NoteOfficerAiHookMissing(EOfficerAiHook::CheckOfficerAiMovement);
      }
    }
  }

  const CActionMgr* pMgr = GetActiveActionMgr();
  // Without an action manager or actor world there are no horses to walk; the troop, unit and
  // officer timers above have run by then.
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  const CActWorld& actors = *pMgr->m_pActWorld;
  for (const CActHorse* pHorse : actors.m_HorseList) {
    // A horse's record is its pool slot (actor number 150 + slot); others have none.
    if (pHorse < actors.m_aHorse || pHorse >= actors.m_aHorse + kWorldHorseCount) continue;
    const auto dwIndex = static_cast<uint32_t>(pHorse - actors.m_aHorse);
    // The pool size and the record count are separate constants, so a valid slot is still checked
    // against the record table.
    if (dwIndex >= kHorseAiCount) continue;
    if (hooks.m_pfnRefreshHorseAiRecord != nullptr) {
      hooks.m_pfnRefreshHorseAiRecord(&m_HorseAi[dwIndex]);
    } else {
      NoteOfficerAiHookMissing(EOfficerAiHook::RefreshHorseAiRecord);
      // The hook is missing for every horse alike, so one note per frame is enough and the walk
      // ends.
      return;
    }
  }
}

void SetHorseOwner(CBattleWorld* pWorld, uint32_t dwHorse, uint32_t dwOwner) {
  if (pWorld == nullptr || dwHorse >= kHorseAiCount || dwOwner > kHorseAiNoOwner) return;
  S_HORSE_AI& horse = pWorld->m_HorseAi[dwHorse];
  horse.m_nOwner = dwOwner;
  // Clears the latch and sets the request in one write, keeping the other flags. The request is
  // set for kHorseAiNoOwner too.
  horse.m_dwFlags = (horse.m_dwFlags & ~kHorsePlayerLatchBit) | kHorseOwnedBit;
}

// The tables are handed over as pointers but the frame number as a copy, so the result is good for
// one frame only.
S_TROOP_THINK_WORLD MakeTroopThinkWorld(CBattleWorld& world) {
  S_TROOP_THINK_WORLD think;
  think.m_pTroopAi = world.m_TroopAi;
  think.m_pUnitAi = world.m_UnitAi;
  think.m_pCensus = world.m_Census;
  think.m_pSideAi = world.m_SideAi;
  think.m_pSideEvent = world.m_SideEvent;
  think.m_pMessages = &world.m_Messages;
  think.m_pRequests = GetBattleRequestBlock();
  think.m_dwFrame = world.m_dwFrameCounter;
  return think;
}

// Holds pointers into the world and the chooser function, so it must not outlive the world.
S_UNIT_GOAL_WORLD MakeUnitGoalWorld(CBattleWorld& world) {
  S_UNIT_GOAL_WORLD goals;
  goals.m_pNavMap = &world.m_NavMap;
  goals.m_pRouteCache = &world.m_RouteCache;
  goals.m_BaseAi = world.m_BaseAi;
  goals.m_SideAi = world.m_SideAi;
  goals.m_pfnChooseMoveTarget = &ChooseSidePlanUnitTarget;
  return goals;
}
