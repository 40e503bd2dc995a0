/*
 * Runs the battle's periodic rules as scheduler callbacks that share one pending-spawn slot in the
 * coarse grid. Two picking tasks fill that slot, and SpawnPendingTroopTask empties it, deploys a
 * template troop and notes it in a spawned-troop record. The upkeep task then passes those records
 * to the grid operations that recruit, disband, withdraw and release. In parallel, hold spreads
 * from node to node and feeds outpost control, and full control makes an outpost ready to be
 * picked. Registration must run first, because it binds the message queue and sets up the nodes
 * before the outposts that copy from them.
 */
#include "ai/rules/battle_rule_tasks.h"

#include <algorithm>
#include <array>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/route_search.h"
#include "ai/route/stage_probes.h"
#include "ai/rules/coarse_grid_ops.h"
#include "ai/unit/troop_setup.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"
#include "engine/system/debug_print.h"

namespace {

constexpr uint32_t kRuleAreaSpawnPeriod = 14;
constexpr uint32_t kRuleSecondPeriod = 60;
constexpr uint32_t kRuleNodeControlPeriod = 600;
constexpr uint32_t kRuleOutpostColumnPeriod = 1800;
constexpr uint32_t kRuleNodeGroupCount = 16;
constexpr uint32_t kRuleGridSize = CCoarseCellGrid::kGridSize;
// Marks the slot as empty. A pending kind below it means a spawn is waiting, and both picking
// tasks then leave the slot alone.
constexpr uint32_t kRuleNoSpawn = CCoarseCellGrid::kNoSpawn;
constexpr uint32_t kRuleNoCell = CCoarseCellGrid::kCellCount;
constexpr float kRuleAreaSpawnNear = 5000.0f;
constexpr float kRuleAreaSpawnFar = 15000.0f;
constexpr float kRuleOutpostNear = 4000.0f;
constexpr float kRuleOutpostFar = 8000.0f;
constexpr float kRuleOutpostGuardReach = 4000.0f;
constexpr float kRuleRadiusMargin = 100.0f;
constexpr uint32_t kRuleKindQuietNode = 0;
constexpr uint32_t kRuleKindWallNode = 1;
constexpr uint32_t kRuleKindOutpost = 2;
constexpr uint32_t kRuleWallTemplate = 5;
constexpr uint32_t kRuleOfficerLimit = 16;
constexpr uint32_t kRuleJobMax = 28;
constexpr uint32_t kRuleNoArmy = 17;
constexpr uint8_t kRuleSideNoSpawns = 1u << 0;
constexpr uint16_t kRuleRouteUnreached = 0xffff;
constexpr uint32_t kRuleNavCellsPerArea = 4;
constexpr float kRuleNavCellUnits = 250.0f;

// The message queue the recruiting step posts to, bound at registration.
CBattleMessageQueue* s_pRuleMessages = nullptr;
bool s_bRuleSchedulerFullSaid = false;

// Appends a task; a full scheduler drops it, and says so once.
void AddRuleTask(uint32_t dwPhase, uint32_t dwPeriod, PFN_BATTLE_TASK pfnCallback, uint32_t dwArgument) {
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  if (scheduler.GetCount() >= scheduler.GetCapacity()) {
    if (!s_bRuleSchedulerFullSaid) {
      s_bRuleSchedulerFullSaid = true;
      zeb2::DebugPrintf("RegisterBattleRuleTasks: the task scheduler is full; rule tasks dropped\n");
    }
    return;
  }
  scheduler.Add(dwPhase, dwPeriod, pfnCallback, dwArgument);
}

// Capped so that no outpost task is registered for a player index PickOutpostSpawnTask would
// reject.
uint32_t RulePlayerCount() { return std::min(GetPlayerInfo().m_dwPlayerCount, kMaxPlayers); }

bool IsRuleAiHalted() { return GetGameModeState().TestFlags(kGameModeFlagHaltAll); }

// Outposts are stored x first, while a pending or recorded cell number counts z first. The outpost
// at x 3, z 5 has array index 77 but cell number 123, so a cell number must be split into x and z
// before it comes here.
CCoarseCellGrid::S_OUTPOST& RuleOutpost(CCoarseCellGrid& grid, uint32_t dwX, uint32_t dwZ) {
  return grid.m_Outpost[dwX * kRuleGridSize + dwZ];
}

// Area cells are 1000 units wide, so cell 12 has its centre at 12500. Call it only for a placed
// outpost, since an unplaced one holds kAreaGridSize and gives a point beyond the grid.
void RuleOutpostCentre(const CCoarseCellGrid::S_OUTPOST& outpost, float (&vOut)[4]) {
  vOut[0] = static_cast<float>(outpost.m_byCellX * 1000 + 500);
  vOut[1] = 0.0f;
  vOut[2] = static_cast<float>(outpost.m_byCellZ * 1000 + 500);
  vOut[3] = 1.0f;
}

bool IsRuleOfficerJob(uint32_t dwJob) {
  const S_JOB_DATA* pJob = GetJobData(dwJob);
  return pJob != nullptr && pJob->m_abyFlag[1] != 0;
}

// The side a wall or gate node's spawn fights for: the one whose nearest base lies
// closest to the node over all links (the lower side on ties); 3 when none.
uint32_t PickRuleWallSide(const CBattleState& state, uint32_t dwNode) {
  uint32_t dwBestSide = kSideCount;
  // Starting at the unreached cost keeps a side with that cost from passing the strict comparison.
  // If no side reaches the node, kSideCount comes back and the caller drops the spawn.
  uint32_t dwBest = kRuleRouteUnreached;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (state.m_Side[s].m_dwArmy >= kRuleNoArmy) continue;
    const uint32_t dwBaseNode = FindNearestBaseOfSide(s, dwNode, nullptr);
    const uint32_t dwCost = GetCurrentRouteCost(dwBaseNode, dwNode, true);
    if (dwCost < dwBest) {
      dwBest = dwCost;
      dwBestSide = s;
    }
  }
  return dwBestSide;
}

// A quiet node gets template 6 in about seven draws of ten, 7 in two and 8 in one. A wall node has
// one fixed template and uses up no random number.
uint32_t PickRuleTemplate(uint32_t dwKind, const S_BATTLE_SIDE& side) {
  if (dwKind == kRuleKindQuietNode) {
    const uint32_t r = DrawRandom() % 10;
    return r == 0 ? 8 : (r <= 2 ? 7 : 6);
  }
  if (dwKind == kRuleKindWallNode) return kRuleWallTemplate;
  // The alert step shifts a draw of 0 to 3 upwards. Step 0 always gives template 9, step 2 gives 2
  // to 5 and so 9 or 10 equally, and from step 6 on the result is always 11.
  const uint32_t v = (DrawRandom() & 3u) + side.m_dwAlertStep;
  return v < 4 ? 9 : (v < 6 ? 10 : 11);
}

}  // namespace

void RegisterBattleRuleTasks(CCoarseCellGrid* pGrid, CBattleMessageQueue* pMessages) {
  if (GetGameModeState().TestFlags(kGameModeFlagChallenge)) return;
  s_pRuleMessages = pMessages;
  const uint32_t dwPlayers = RulePlayerCount();
  AddRuleTask(0, kRuleAreaSpawnPeriod, PickAreaSpawnTask, 0);
  AddRuleTask(1, kRuleSecondPeriod, SpawnPendingTroopTask, 0);
  AddRuleTask(2, kRuleSecondPeriod, UpkeepSpawnedTroopsTask, 0);
  for (uint32_t p = 0; p < dwPlayers; ++p) AddRuleTask((3 + p) % kRuleSecondPeriod, kRuleSecondPeriod, PickOutpostSpawnTask, p);
  // k runs on through both loops so that groups and columns get consecutive phases. With two
  // players the outpost tasks take 3 and 4, the node groups 5 to 20 and the columns 21 to 44,
  // which spreads the work over different ticks.
  uint32_t k = 3 + dwPlayers;
  for (uint32_t j = 0; j < kRuleNodeGroupCount; ++j, ++k) {
    AddRuleTask(k % kRuleNodeControlPeriod, kRuleNodeControlPeriod, UpdateNodeControlTask, j);
  }
  for (uint32_t j = 0; j < kRuleGridSize; ++j, ++k) {
    AddRuleTask(k % kRuleOutpostColumnPeriod, kRuleOutpostColumnPeriod, GrowOutpostColumnTask, j);
  }
  // The tasks above stay registered without a grid, as they reach theirs through the battle state.
  // Just the setup below needs the pointer.
  if (pGrid == nullptr) return;
  // A resumed interim save brings its node control, outposts and spawns with it. Any
  // other registration starts a battle, also a restarted one: no spawn pending or
  // tracked from before.
  if (!GetGameModeState().TestFlags(kGameModeFlagResume)) {
    // A default-constructed grid supplies the empty values, so the reset does not have to repeat
    // them field by field.
    const CCoarseCellGrid fresh;
    std::copy(std::begin(fresh.m_SpawnedTroop), std::end(fresh.m_SpawnedTroop), pGrid->m_SpawnedTroop);
    pGrid->m_PendingSpawn = fresh.m_PendingSpawn;
    // Must come before PlaceOutposts, which copies each node's owner and decides from it whether
    // an outpost starts fully controlled and ready.
    RecomputeNodeControl(pGrid, true);
    PlaceOutposts(pGrid);
  }
  // Zeroed on a resume as well, so the restored node links stand until a later link change makes
  // UpdateNodeControlTask work them out again.
  pGrid->m_dwLinkChangeCount = 0;
}

// Tries a single random node per run and gives up if it does not suit. The last test weighs by
// size: a node with 30 cells passes in about 30 draws of 100, and one with 100 or more always
// passes.
void PickAreaSpawnTask(uint32_t /*dwArgument*/) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || IsRuleAiHalted()) return;
  CCoarseCellGrid& grid = pState->m_CoarseGrid;
  if (grid.m_PendingSpawn.m_dwKind < kRuleNoSpawn) return;
  const uint32_t n = DrawRandom() & 127u;
  const S_AREA_NODE& node = pState->m_AreaNode[n];
  // Nodes that belong to a base or to one of its slots are left out, so these spawns appear
  // between the bases.
  if (node.m_nStatus >= S_AREA_NODE::kStatusUnused || node.m_byBaseIndex < kBaseCount ||
      node.m_byBaseSlot < kBaseSlotCount) {
    return;
  }
  uint32_t dwKind = kRuleNoSpawn;
  // Statuses other than 1, 3 and 4 leave the kind unset and end the run. Status 0 is the ground
  // PlaceOutposts uses, so the two kinds of spawn do not compete for a node.
  if (node.m_nStatus == 1) dwKind = kRuleKindQuietNode;
  if (node.m_nStatus == 3 || node.m_nStatus == 4) dwKind = kRuleKindWallNode;
  if (dwKind == kRuleNoSpawn) return;
  const float d = GetNearestPlayerDistance(GetPlayerInfo(), node.m_vPos);
  // The negated form also turns away a NaN distance, which would slip through a plain test for too
  // near or too far.
  if (!(d >= kRuleAreaSpawnNear && d <= kRuleAreaSpawnFar)) return;
  // Larger areas are picked more often.
  if (DrawRandom() % 100 >= node.m_Cells.m_dwCount) return;
  CCoarseCellGrid::S_PENDING_SPAWN& pending = grid.m_PendingSpawn;
  std::copy(std::begin(node.m_vPos), std::end(node.m_vPos), pending.m_vPos);
  pending.m_dwAreaNode = n;
  // SpawnPendingTroopTask measures again and drops the spawn if the nearest player is now beyond
  // this radius. A pick made at 6000 therefore survives a player moving off to 6100, but not to
  // 6150.
  pending.m_fRadius = d + kRuleRadiusMargin;
  pending.m_dwKind = dwKind;
  // The first spawn run only counts this down to 0 and the second one deploys, so a pick waits for
  // between one and two spawn periods.
  pending.m_dwDelay = 1;
  // No outpost is behind this spawn, and this value keeps the later steps from looking one up.
  pending.m_dwCell = kRuleNoCell;
}

// Gives each ready outpost in range a random score and keeps the highest, so the choice does not
// favour nearer ones. The result goes to the shared slot, unless the owner's troops already guard
// the place.
void PickOutpostSpawnTask(uint32_t dwPlayer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlayer >= kMaxPlayers) return;
  CCoarseCellGrid& grid = pState->m_CoarseGrid;
  if (grid.m_PendingSpawn.m_dwKind < kRuleNoSpawn) return;
  float vPlayer[4];
  // A player without an actor has no place to measure the outposts from.
  if (!GetPlayerActorPosition(GetPlayerInfo().m_Player[dwPlayer], vPlayer)) return;
  uint32_t dwCellX = 0;
  uint32_t dwCellZ = 0;
  GetCoarseCell(vPlayer, &dwCellX, &dwCellZ);
  // A coarse cell spans four area cells, or 4000 units, so two cells either way cover the full
  // 8000 reach. The low edge is tested before subtracting because the indices are unsigned: cell 1
  // would otherwise wrap to a huge start value.
  const uint32_t dwX0 = dwCellX >= 2 ? dwCellX - 2 : 0;
  const uint32_t dwX1 = std::min(dwCellX + 2, kRuleGridSize - 1);
  const uint32_t dwZ0 = dwCellZ >= 2 ? dwCellZ - 2 : 0;
  const uint32_t dwZ1 = std::min(dwCellZ + 2, kRuleGridSize - 1);

  float fBestScore = 0.0f;
  float fChosenDistance = 0.0f;
  uint32_t dwChosenX = kRuleGridSize;
  uint32_t dwChosenZ = kRuleGridSize;
  for (uint32_t x = dwX0; x <= dwX1; ++x) {
    for (uint32_t z = dwZ0; z <= dwZ1; ++z) {
      const CCoarseCellGrid::S_OUTPOST& outpost = RuleOutpost(grid, x, z);
      // A cell index of kAreaGridSize marks a slot where no outpost was placed, so its other
      // fields must not be used.
      if (outpost.m_byCellX >= kAreaGridSize || outpost.m_byReady == 0) continue;
      float vCentre[4];
      RuleOutpostCentre(outpost, vCentre);
      const float d = GetDistanceXZ(vPlayer, vCentre);
      if (!(d >= kRuleOutpostNear && d <= kRuleOutpostFar)) continue;
      const float fScore = static_cast<float>(DrawRandom()) / 65536.0f;
      if (fScore > fBestScore) {
        fBestScore = fScore;
        fChosenDistance = d;
        dwChosenX = x;
        dwChosenZ = z;
      }
    }
  }
  if (dwChosenX >= kRuleGridSize) return;

  CCoarseCellGrid::S_OUTPOST& outpost = RuleOutpost(grid, dwChosenX, dwChosenZ);
  float vCentre[4];
  RuleOutpostCentre(outpost, vCentre);
  if (outpost.m_bySide < kSideCount) {
    // The owner's own troops close by hold the outpost: nobody is sent, and it starts over.
    S_NEAREST_TROOP nearest;
    std::copy(std::begin(vCentre), std::end(vCentre), nearest.m_vPoint);
    ForEachSideMember(outpost.m_bySide, NearestTroopCallback, &nearest, kSideListTroops);
    // The index test covers the case where no troop was found. Resetting the control as well as
    // the ready flag makes the outpost grow back to 100 before it can be picked again.
    if (nearest.m_dwTroop < kTroopCount && nearest.m_fBest <= kRuleOutpostGuardReach) {
      outpost.m_byReady = 0;
      outpost.m_byControl = 0;
      return;
    }
  }
  CCoarseCellGrid::S_PENDING_SPAWN& pending = grid.m_PendingSpawn;
  std::copy(std::begin(vCentre), std::end(vCentre), pending.m_vPos);
  pending.m_dwAreaNode = outpost.m_byAreaNode;
  pending.m_fRadius = fChosenDistance + kRuleRadiusMargin;
  pending.m_dwKind = kRuleKindOutpost;
  pending.m_dwDelay = 1;
  // Packed z first. SpawnPendingTroopTask unpacks it with the remainder as x and the quotient as
  // z, so both places have to change together.
  pending.m_dwCell = dwChosenZ * kRuleGridSize + dwChosenX;
}

// Waits out the delay, empties the slot, then checks everything before allocating a troop. The
// record and the outpost are written only after deployment, so an outpost whose spawn was dropped
// stays ready and can be picked again.
void SpawnPendingTroopTask(uint32_t /*dwArgument*/) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || IsRuleAiHalted()) return;
  CCoarseCellGrid& grid = pState->m_CoarseGrid;
  if (grid.m_PendingSpawn.m_dwKind >= kRuleNoSpawn) return;
  if (grid.m_PendingSpawn.m_dwDelay != 0) {
    --grid.m_PendingSpawn.m_dwDelay;
    return;
  }
  // Taken and cleared first: a spawn that fails below is dropped, not retried.
  CCoarseCellGrid::S_PENDING_SPAWN spawn = grid.m_PendingSpawn;
  CCoarseCellGrid::S_PENDING_SPAWN& pending = grid.m_PendingSpawn;
  pending.m_dwAreaNode = kAreaNodeCount;
  pending.m_fRadius = 0.0f;
  pending.m_dwKind = kRuleNoSpawn;
  pending.m_dwDelay = 0;
  pending.m_dwCell = kRuleNoCell;

  const CPlayerInfo& info = GetPlayerInfo();
  if (GetNearestPlayerDistance(info, spawn.m_vPos) > spawn.m_fRadius) return;
  CCoarseCellGrid::S_SPAWNED_TROOP* pRecord = nullptr;
  // A free record is needed before a troop is made, because the upkeep passes find spawned troops
  // only through these records. With all of them in use the spawn is dropped.
  for (CCoarseCellGrid::S_SPAWNED_TROOP& record : grid.m_SpawnedTroop) {
    if (record.m_dwTroop >= kTroopCount) {
      pRecord = &record;
      break;
    }
  }
  if (pRecord == nullptr) return;
  if (spawn.m_dwAreaNode >= kAreaNodeCount) return;

  if (spawn.m_dwKind == kRuleKindWallNode) {
    // Adds the officers the wall template would bring to those already in spawned troops. With 14
    // present, a template with two officers still fits at 16, while one with three is turned down.
    uint32_t dwOfficers = CountSpawnedOfficers();
    if (const S_TMPARMY_DATA* pRow = GetTmpArmyData(kRuleWallTemplate); pRow != nullptr) {
      const uint32_t dwMembers = CountRowMembers(*pRow);
      for (uint32_t i = 0; i < dwMembers; ++i) {
        // Clamped to the job range of 0 to 28, so a negative or oversized table value still gives
        // a usable job number.
        const uint32_t dwJob = static_cast<uint32_t>(std::clamp<int32_t>(pRow->m_Member[i].m_nValue, 0, kRuleJobMax));
        if (IsRuleOfficerJob(dwJob)) ++dwOfficers;
      }
    }
    if (dwOfficers > kRuleOfficerLimit) return;
    float vSpot[4];
    if (!FindFreeSpotInAreaNode(vSpot, spawn.m_dwAreaNode)) return;
    // Replaces the node's own position only now, so the radius check above was made against the
    // position stored at picking time.
    std::copy(std::begin(vSpot), std::end(vSpot), spawn.m_vPos);
  }

  // Quiet nodes always spawn for side 1, wall nodes for the side with the cheapest route from a
  // base, and outposts for their current owner.
  uint32_t dwSide = kSideCount;
  CCoarseCellGrid::S_OUTPOST* pOutpost = nullptr;
  if (spawn.m_dwKind == kRuleKindQuietNode) {
    dwSide = 1;
  } else if (spawn.m_dwKind == kRuleKindWallNode) {
    dwSide = PickRuleWallSide(*pState, spawn.m_dwAreaNode);
  } else if (spawn.m_dwCell < kRuleNoCell) {
    pOutpost = &RuleOutpost(grid, spawn.m_dwCell % kRuleGridSize, spawn.m_dwCell / kRuleGridSize);
    dwSide = pOutpost->m_bySide;
  }
  // An outpost nobody owns has no side to send a troop for.
  if (dwSide >= kSideCount) return;
  const S_BATTLE_SIDE& side = pState->m_Side[dwSide];
  if ((side.m_byFlags & kRuleSideNoSpawns) != 0) return;

  const uint32_t dwTemplate = PickRuleTemplate(spawn.m_dwKind, side);
  const uint32_t dwTroop = AllocateTemplateTroop(dwTemplate, dwSide);
  if (dwTroop >= kTroopCount) return;

  float vPlayer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float fHeading = 0.0f;
  uint32_t dwPlayerNode = kAreaNodeCount;
  const bool bPlayer = GetNearestPlayerInfo(info, spawn.m_vPos, vPlayer, &fHeading, &dwPlayerNode);

  S_TEMPLATE_ORDER order{};
  order.m_dwCampaignKind = 8;
  order.m_dwTacticalKind = 5;
  order.m_dwSpot = kAiNoSpot;
  order.m_dwNode = spawn.m_dwAreaNode;
  std::copy(std::begin(spawn.m_vPos), std::end(spawn.m_vPos), order.m_vTarget);
  const uint32_t dwSide0 = static_cast<uint32_t>(info.m_Player[0].m_nSide);
  // The troop is ordered to its own spawn node unless this block redirects it to the nearest
  // player. Hostility is judged by player 0's side, whichever player is nearest. Wall troops then
  // always chase, while the other kinds do so only if the player's node has a matching status.
  if (bPlayer && dwPlayerNode < kAreaNodeCount && pState->IsSideHostile(dwSide0, dwSide)) {
    const int32_t s = pState->m_AreaNode[dwPlayerNode].m_nStatus;
    const bool bChase = (spawn.m_dwKind == kRuleKindQuietNode && s == 1) || spawn.m_dwKind == kRuleKindWallNode ||
                        (spawn.m_dwKind == kRuleKindOutpost && s >= 0 && s <= 2);
    if (bChase) {
      order.m_dwNode = dwPlayerNode;
      std::copy(std::begin(vPlayer), std::end(vPlayer), order.m_vTarget);
    }
  }
  DeployTemplateTroop(dwTemplate, dwTroop, dwSide, spawn.m_vPos, fHeading, order, spawn.m_dwAreaNode);
  *pRecord = {dwTroop, GetGameModeState().m_dwFrame / 60, spawn.m_dwCell};
  // While m_byTroop names a troop, GrowOutpostColumnTask cannot make the outpost ready again, so
  // one outpost does not feed several spawned troops at once.
  if (pOutpost != nullptr) {
    pOutpost->m_byTroop = static_cast<uint8_t>(dwTroop);
    pOutpost->m_byReady = 0;
  }
}

// Recruiting goes first because it moves a levy to player 0's side, and the disbanding pass after
// it looks only at hostile levies. Withdrawal then deals with those that are not hostile.
void UpkeepSpawnedTroopsTask(uint32_t /*dwArgument*/) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  CCoarseCellGrid* pGrid = &pState->m_CoarseGrid;
  RecruitSpawnedTroopsNearPlayers(pGrid, s_pRuleMessages);
  DisbandSpawnedTroopsNearRegulars(pGrid);
  MarkOldSpawnedTroopsWithdrawing(pGrid);
  ReleaseDueSpawnedTroops(pGrid);
}

void UpdateNodeControlTask(uint32_t dwGroup) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwGroup >= kRuleNodeGroupCount) return;
  // Passing false renews only the base and link of each node. Owner and hold are kept, so a
  // changed link alters control step by step in the loop below.
  if (pState->m_CoarseGrid.m_dwLinkChangeCount != 0) RecomputeNodeControl(&pState->m_CoarseGrid, false);
  for (uint32_t n = dwGroup; n < kAreaNodeCount; n += kRuleNodeGroupCount) {
    S_AREA_NODE& node = pState->m_AreaNode[n];
    if (node.m_nStatus >= S_AREA_NODE::kStatusUnused || node.m_byBase >= kBaseCount) continue;
    const S_BASE& base = pState->m_Base[node.m_byBase];
    const uint8_t byBaseSide = static_cast<uint8_t>(std::min(base.m_dwSide, kSideCount));
    // When the base has changed side, the node follows at once but its hold starts again from 0.
    // Growth waits for the group's next run.
    if (node.m_byOwner != byBaseSide) {
      node.m_byHold = 0;
      node.m_byOwner = byBaseSide;
      continue;
    }
    if (base.m_dwKind != 0) {
      node.m_byHold = 0;
      continue;
    }
    // Without a link the node is its own source and can climb to 100 in ten runs.
    // RecomputeNodeControl leaves base nodes without one, so this is where control starts to
    // spread.
    uint32_t dwTarget = 100;
    if (node.m_byLinkedNode < kAreaNodeCount) {
      const S_AREA_NODE& link = pState->m_AreaNode[node.m_byLinkedNode];
      // A link held by another side counts as 0, which cuts the node off and empties its hold in
      // this same run.
      dwTarget = link.m_byOwner == node.m_byOwner ? link.m_byHold : 0;
    }
    uint32_t dwValue = node.m_byHold;
    // Control spreads only from nodes held firmly enough.
    if (dwValue < dwTarget) {
      // With a link at 50, a node at 30 stays where it is. With the link at 70 it rises to 40.
      dwValue += dwTarget >= 60 ? 10 : 0;
    } else {
      // Loss is immediate, unlike growth: a node at 80 behind a link at 40 drops straight to 40.
      dwValue = dwTarget;
    }
    node.m_byHold = static_cast<uint8_t>(std::min(dwValue, 100u));
  }
}

// Moves each outpost's control towards the node it stands on. It grows while both have the same
// owner and otherwise decays until the outpost changes hands.
void GrowOutpostColumnTask(uint32_t dwColumn) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwColumn >= kRuleGridSize) return;
  CCoarseCellGrid& grid = pState->m_CoarseGrid;
  for (uint32_t z = 0; z < kRuleGridSize; ++z) {
    CCoarseCellGrid::S_OUTPOST& outpost = RuleOutpost(grid, dwColumn, z);
    if (outpost.m_byCellX >= kAreaGridSize || outpost.m_byAreaNode >= kAreaNodeCount) continue;
    const S_AREA_NODE& node = pState->m_AreaNode[outpost.m_byAreaNode];
    if (outpost.m_bySide == node.m_byOwner) {
      // Adds 3 to 17 and then caps at the node's hold. On a node held at 100, a fresh outpost
      // needs 6 to 34 runs to fill up. A weaker node also pulls control down: 90 becomes 70 if the
      // hold is 70.
      uint32_t v = outpost.m_byControl + DrawRandom() % 15 + 3;
      v = std::min<uint32_t>(v, node.m_byHold);
      outpost.m_byControl = static_cast<uint8_t>(std::min(v, 100u));
      // Only a full 100 counts, so an outpost cannot become ready while its node is held less
      // firmly than that.
      if (v == 100 && outpost.m_byTroop >= kTroopCount) outpost.m_byReady = 1;
    } else {
      // Loses 5 per run, so full control lasts 20 runs. The old side keeps the outpost until 0 is
      // reached, and the new owner then starts to grow it from nothing.
      const uint32_t v = outpost.m_byControl > 5 ? outpost.m_byControl - 5u : 0u;
      outpost.m_byControl = static_cast<uint8_t>(v);
      if (v == 0) {
        outpost.m_bySide = node.m_byOwner;
        outpost.m_byReady = 0;
      }
    }
  }
}

// Counts afresh from the records on each call, so there is no running total to keep in step when
// troops are released.
uint32_t CountSpawnedOfficers() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return 0;
  uint32_t dwCount = 0;
  for (const CCoarseCellGrid::S_SPAWNED_TROOP& record : pState->m_CoarseGrid.m_SpawnedTroop) {
    if (record.m_dwTroop >= kTroopCount) continue;
    const S_TROOP& troop = pState->m_Troop[record.m_dwTroop];
    for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
      const uint32_t dwUnit = troop.m_Members.m_pElement[i];
      if (dwUnit < kUnitCount && IsRuleOfficerJob(pState->m_Unit[dwUnit].m_dwJob)) ++dwCount;
    }
  }
  return dwCount;
}

bool FindFreeSpotInAreaNode(float (&vOut)[4], uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return false;
  const S_INDEX_LIST16& cells = pState->m_AreaNode[dwNode].m_Cells;
  // The cells still to try; a node lists each grid cell at most once.
  std::array<uint16_t, kAreaCellCount> awLeft;
  // A null list gives a count of 0, which makes the copy empty and the search fail. The cap keeps
  // a long list from overrunning the array.
  uint32_t m = std::min<uint32_t>(cells.m_pElement != nullptr ? cells.m_dwCount : 0, kAreaCellCount);
  std::copy(cells.m_pElement, cells.m_pElement + m, awLeft.begin());
  while (m != 0) {
    const uint32_t dwPick = m >= 2 ? DrawRandom() % m : 0;
    const uint32_t c = awLeft[dwPick];
    // Closes the gap left by the picked cell so that no cell is tried twice. Copying forwards is
    // fine here because the target starts before the source.
    std::copy(awLeft.begin() + dwPick + 1, awLeft.begin() + m, awLeft.begin() + dwPick);
    --m;
    // The cell number counts z first here: the quotient becomes the z index and the remainder the
    // x index.
    const uint32_t dwRow = c / kAreaGridSize;
    const uint32_t dwColumn = c % kAreaGridSize;
    if (dwRow >= kAreaGridSize) continue;  // names no cell of the grid
    for (uint32_t a = 0; a < kRuleNavCellsPerArea; ++a) {
      for (uint32_t b = 0; b < kRuleNavCellsPerArea; ++b) {
        // An area cell holds four by four navigation cells of 250 units. Column 12 with a at 1 is
        // navigation column 49, whose centre lies at 12375.
        const uint32_t dwNavX = dwColumn * kRuleNavCellsPerArea + a;
        const uint32_t dwNavZ = dwRow * kRuleNavCellsPerArea + b;
        if (IsCellCenterInSoukaArea(dwNavX, dwNavZ)) continue;
        vOut[0] = static_cast<float>(dwNavX) * kRuleNavCellUnits + kRuleNavCellUnits / 2;
        vOut[1] = 0.0f;
        vOut[2] = static_cast<float>(dwNavZ) * kRuleNavCellUnits + kRuleNavCellUnits / 2;
        vOut[3] = 1.0f;
        return true;
      }
    }
  }
  return false;
}
