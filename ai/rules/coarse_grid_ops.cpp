/*
 * Sets up the coarse grid's outposts and looks after the troops spawned into the battle.
 * RecomputeNodeControl ties area nodes to bases and, at a battle start, gives them owners, which
 * PlaceOutposts then copies. The remaining passes walk the spawned-troop records: levies hostile
 * to player 0 may be recruited or marked for disbanding, those not hostile are marked to withdraw
 * after a while, and troops with no fighter left on the field are taken apart. A record's time
 * stamp drives both the withdrawal and the release, and recruiting restarts it.
 */
#include "ai/rules/coarse_grid_ops.h"


#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/route_search.h"
#include "ai/rules/battle_announcements.h"
#include "ai/rules/role_troops.h"
#include "ai/troop/troop_release.h"
#include "ai/unit/troop_redeploy.h"
#include "ai/unit/troop_setup.h"
#include "ai/unit/troop_withdrawal.h"
#include "ai/world/player_troop_join.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"

namespace {

constexpr uint32_t kCoarseGridSize = CCoarseCellGrid::kGridSize;
constexpr uint32_t kCoarseCells = CCoarseCellGrid::kCellCount;
constexpr uint16_t kCoarseTroopFinished = 1u << 2;
constexpr uint16_t kCoarseTroopWithdrawing = 1u << 3;
constexpr uint32_t kCoarseReleaseSeconds = 10;
constexpr uint32_t kCoarseWithdrawSeconds = 180;
constexpr float kCoarseRecruitReach = 500.0f;
constexpr float kCoarseRegularReach = 2000.0f;
constexpr uint32_t kCoarseRecruitLifetime = 7200;
constexpr uint32_t kCoarseRecruitTacticalOrder = 7;
constexpr uint32_t kCoarseNoArmy = 17;
constexpr uint8_t kCoarseSideNoSpawns = 1u << 0;

uint32_t CoarseBattleSecond() { return GetGameModeState().m_dwFrame / 60; }

bool IsCoarseTroopFinished(const S_TROOP& troop) { return (troop.m_wFlags & kCoarseTroopFinished) != 0; }

// Spawned troops of these unit-type kinds are the outpost levies.
bool IsCoarseLevyKind(uint32_t dwUnitType) {
  // A unit type without a table row counts as no levy, so the levy passes leave such a troop
  // alone.
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  if (pType == nullptr) return false;
  const int32_t nKind = pType->m_nWord[S_UNIT_TYPE::kWordKind];
  return nKind >= 9 && nKind <= 11;
}

// Gives kSideCount when player 0 has no valid side, so a negative stored value is never turned
// into a large unsigned side number.
uint32_t CoarsePlayer0Side() {
  const int32_t nSide = GetPlayerInfo().m_Player[0].m_nSide;
  return nSide >= 0 && static_cast<uint32_t>(nSide) < kSideCount ? static_cast<uint32_t>(nSide) : kSideCount;
}

// The record's troop, when it names one.
S_TROOP* CoarseRecordTroop(CBattleState& state, const CCoarseCellGrid::S_SPAWNED_TROOP& record) {
  return record.m_dwTroop < kTroopCount ? &state.m_Troop[record.m_dwTroop] : nullptr;
}

// The open-links table has no row left to build. A full build leaves the cursor at 0
// with every row done, so the cursor alone would hold the node control back after the
// battle load; the rows still to build are what counts.
bool IsCoarseOpenLinksPassFinished(const CBattleState& state, const CRouteSearch& search) {
  // Rows before the cursor are taken as built. From there on, one used node without its done mark
  // is enough to hold the recomputation back, while unused nodes are ignored.
  for (uint32_t s = search.m_byNextOpenSource; s < kAreaNodeCount; ++s) {
    if (search.m_byOpenDone[s] == 0 && state.m_AreaNode[s].m_nStatus < S_AREA_NODE::kStatusUnused) return false;
  }
  return true;
}

}  // namespace

void RecomputeNodeControl(CCoarseCellGrid* pGrid, bool bSetOwnership) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pGrid == nullptr) return;
  // Until the open-links pass has run, the rows would tie nodes to the wrong bases.
  if (g_pRouteSearch == nullptr || !IsCoarseOpenLinksPassFinished(*pState, *g_pRouteSearch)) return;
  // Cleared only once the work goes ahead. The early returns above leave the count standing, so
  // UpdateNodeControlTask tries again on its next run.
  pGrid->m_dwLinkChangeCount = 0;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    S_AREA_NODE& node = pState->m_AreaNode[n];
    if (node.m_nStatus >= S_AREA_NODE::kStatusUnused) continue;
    uint32_t dwBase = kBaseCount;
    uint32_t dwLink = kAreaNodeCount;
    // A node that is part of a base takes that base directly and keeps no link.
    // UpdateNodeControlTask reads the missing link as a target of 100, which makes these nodes the
    // sources of control.
    if (node.m_byBaseIndex < kBaseCount) {
      dwBase = node.m_byBaseIndex;
    } else {
      dwBase = FindNearestBaseToNode(n);
      if (dwBase < kBaseCount) dwLink = FindLinkedNodeNearestBase(dwBase, n);
    }
    node.m_byBase = static_cast<uint8_t>(dwBase);
    node.m_byLinkedNode = static_cast<uint8_t>(dwLink);
    // After a link change only the base and link are renewed. Owner and hold stay, and the
    // periodic task lets them adapt gradually.
    if (!bSetOwnership) continue;
    if (dwBase >= kBaseCount) {
      node.m_byOwner = static_cast<uint8_t>(kSideCount);
      node.m_byHold = 0;
    } else {
      const uint32_t dwSide = pState->m_Base[dwBase].m_dwSide;
      node.m_byOwner = static_cast<uint8_t>(dwSide < kSideCount ? dwSide : kSideCount);
      node.m_byHold = 100;
    }
  }
}

void PlaceOutposts(CCoarseCellGrid* pGrid) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pGrid == nullptr) return;
  for (uint32_t x = 0; x < kCoarseGridSize; ++x) {
    for (uint32_t z = 0; z < kCoarseGridSize; ++z) {
      // Picks one area cell at random from the coarse cell's four by four block. Coarse column 5
      // with a draw of 2 gives area column 22.
      const uint32_t a = DrawRandom() & 3u;
      const uint32_t b = DrawRandom() & 3u;
      CCoarseCellGrid::S_OUTPOST& outpost = pGrid->m_Outpost[x * kCoarseGridSize + z];
      // The slot is emptied first, so each early exit below leaves it unplaced. m_byAreaNode is
      // not reset here, which is why a reader has to test m_byCellX before relying on it.
      outpost.m_byCellX = static_cast<uint8_t>(kAreaGridSize);
      outpost.m_byCellZ = static_cast<uint8_t>(kAreaGridSize);
      outpost.m_bySide = static_cast<uint8_t>(kSideCount);
      outpost.m_byControl = 0;
      outpost.m_byTroop = static_cast<uint8_t>(kTroopCount);
      outpost.m_byReady = 0;

      const uint32_t dwCellX = 4 * x + a;
      const uint32_t dwCellZ = 4 * z + b;
      const S_AREA_CELL& cell = pState->m_AreaCell[dwCellX * kAreaGridSize + dwCellZ];
      if (cell.m_bySplit >= S_AREA_CELL::kSplitOutside) continue;
      const uint32_t n = cell.m_bySplit == 5 ? cell.m_byFirstNode : cell.m_byDefaultNode;
      if (n >= kAreaNodeCount) continue;
      const S_AREA_NODE& node = pState->m_AreaNode[n];
      // Outposts stand only on nodes of status 0 outside the bases and their slots.
      if (node.m_nStatus != 0 || node.m_byBaseIndex < kBaseCount || node.m_byBaseSlot < kBaseSlotCount) continue;
      // Leaves about a third of the suitable cells empty, so the layout differs from battle to
      // battle.
      if (DrawRandom() % 3 == 0) continue;
      outpost.m_byCellX = static_cast<uint8_t>(dwCellX);
      outpost.m_byCellZ = static_cast<uint8_t>(dwCellZ);
      outpost.m_byAreaNode = static_cast<uint8_t>(n);
      outpost.m_bySide = node.m_byOwner;
      // An outpost on an owned node starts full and ready, so it can send a troop without growing
      // first. On an unowned node it starts at 0.
      const bool bHeld = node.m_byOwner < kSideCount;
      outpost.m_byControl = bHeld ? 100 : 0;
      outpost.m_byReady = bHeld ? 1 : 0;
    }
  }
}

bool IsSpawnedTroopReleasable(const CCoarseCellGrid::S_SPAWNED_TROOP& record) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  const S_TROOP* pTroop = CoarseRecordTroop(*pState, record);
  if (pTroop == nullptr || IsCoarseTroopFinished(*pTroop)) return false;
  // Gives a new or just recruited troop a grace time. With a record from second 100, release is
  // possible from second 111 on.
  if (CoarseBattleSecond() <= record.m_dwSecond + kCoarseReleaseSeconds) return false;
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount; ++i) {
    const uint32_t dwUnit = pTroop->m_Members.m_pElement[i];
    // Members with an invalid unit number are passed over, so a troop with no valid member left
    // counts as releasable once the grace time is over.
    if (dwUnit >= kUnitCount) continue;
    const S_UNIT& unit = pState->m_Unit[dwUnit];
    // A fighter still on the field (or a member with no slot at all) keeps the troop.
    if (unit.m_dwFirstMask == 0 || unit.m_dwSecondMask != 0) return false;
  }
  return true;
}

// Gathers the players who let troops join, then tests each hostile levy against the nearest of
// them. A recruited levy changes to player 0's side, gets a fresh time stamp and is ordered
// towards that player's troop.
void RecruitSpawnedTroopsNearPlayers(CCoarseCellGrid* pGrid, CBattleMessageQueue* pMessages) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pGrid == nullptr) return;
  const uint32_t dwSide0 = CoarsePlayer0Side();
  if (!CanSpawnTemplateTroop(dwSide0, 0)) return;
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = info.m_dwPlayerCount < kMaxPlayers ? info.m_dwPlayerCount : kMaxPlayers;
  // Only players with a valid troop number enter this list, which lets the distance loop below
  // index the troops without checking again.
  uint32_t adwJoin[kMaxPlayers];
  uint32_t dwJoinCount = 0;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const int32_t nTroop = info.m_Player[p].m_nTroop;
    // A player without a troop has no position to be near.
    if (GetPlayerTroopJoinFlag(p) != 0 && nTroop >= 0 && static_cast<uint32_t>(nTroop) < kTroopCount) {
      adwJoin[dwJoinCount++] = p;
    }
  }
  if (dwJoinCount == 0) return;

  for (CCoarseCellGrid::S_SPAWNED_TROOP& record : pGrid->m_SpawnedTroop) {
    S_TROOP* pTroop = CoarseRecordTroop(*pState, record);
    if (pTroop == nullptr || IsCoarseTroopFinished(*pTroop)) continue;
    if (!pState->IsSideHostile(dwSide0, pTroop->m_dwSide) || !IsCoarseLevyKind(pTroop->m_dwUnitType)) continue;
    // One levy in ten goes on to the distance test in each pass, so a levy within reach joins
    // after about ten passes on average rather than at once.
    if (DrawRandom() % 10 != 0) continue;
    uint32_t dwPlayer = kPlayerNone;
    float fBest = 0.0f;
    for (uint32_t i = 0; i < dwJoinCount; ++i) {
      const S_TROOP& playerTroop = pState->m_Troop[info.m_Player[adwJoin[i]].m_nTroop];
      const float fDistance = GetDistanceXZ(playerTroop.m_vPos, pTroop->m_vPos);
      // kPlayerNone marks the first candidate, since the starting distance of 0 would otherwise
      // beat every real one.
      if (dwPlayer == kPlayerNone || fDistance < fBest) {
        dwPlayer = adwJoin[i];
        fBest = fDistance;
      }
    }
    if (dwPlayer == kPlayerNone || fBest > kCoarseRecruitReach) continue;
    const uint32_t dwTroop = record.m_dwTroop;
    const uint32_t dwPlayerTroop = static_cast<uint32_t>(info.m_Player[dwPlayer].m_nTroop);
    ChangeTroopSide(dwTroop, dwSide0);
    // Restarts both clocks that run on the record. A levy recruited at second 400 is not marked to
    // withdraw before second 580.
    record.m_dwSecond = CoarseBattleSecond();
    // Without a queue the levy still changes side and is announced, but gets no order.
    if (pMessages != nullptr) {
      S_BATTLE_MESSAGE message;
      message.m_dwAddressee = dwTroop;
      message.m_dwCampaignOrder = kAiNoCampaignOrder;
      message.m_dwTacticalOrder = kCoarseRecruitTacticalOrder;
      message.m_dwTargetTroop = dwPlayerTroop;
      message.m_dwSideEvent = kAiNoSideEvent;
      message.m_dwState = 0;
      message.m_dwLifetime = kCoarseRecruitLifetime;
      message.m_bySide = kAiNoSide;
      message.m_byTargetSpot = kAiNoSpot;
      message.m_byTargetNode = kAiNoNode;
      message.m_byDecided = 0;
      pMessages->Post(message);
    }
    AnnounceOutpostHunt(dwTroop, dwPlayerTroop);
  }
}

// Marks hostile levies that have a regular troop within 2000 units. It changes no record, so the
// troop stays tracked until ReleaseDueSpawnedTroops finds its fighters gone.
void DisbandSpawnedTroopsNearRegulars(CCoarseCellGrid* pGrid) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pGrid == nullptr) return;
  const uint32_t dwSide0 = CoarsePlayer0Side();
  for (const CCoarseCellGrid::S_SPAWNED_TROOP& record : pGrid->m_SpawnedTroop) {
    const S_TROOP* pTroop = CoarseRecordTroop(*pState, record);
    if (pTroop == nullptr || IsCoarseTroopFinished(*pTroop)) continue;
    if (!pState->IsSideHostile(dwSide0, pTroop->m_dwSide) || !IsCoarseLevyKind(pTroop->m_dwUnitType)) continue;
    uint8_t abyFound[kTroopCount];
    S_INDEX_LIST8 found;
    // Attached anew for each record, so neighbours found for one levy do not count for the next.
    // The buffer has room for every troop number once.
    found.Attach(abyFound, kTroopCount);
    for (uint32_t s = 0; s < kSideCount; ++s) {
      const S_BATTLE_SIDE& side = pState->m_Side[s];
      if (side.m_dwArmy >= kCoarseNoArmy || (side.m_byFlags & kCoarseSideNoSpawns) != 0) continue;
      CollectSideTroopsNear(s, pTroop->m_vPos, kCoarseRegularReach, &found, kSideListTroops);
    }
    for (uint32_t i = 0; i < found.m_dwCount; ++i) {
      const uint32_t dwOther = found.m_pElement[i];
      if (dwOther >= kTroopCount) continue;
      const S_TROOP& other = pState->m_Troop[dwOther];
      // Player troops and other levies do not count as regulars. Sides are not compared, so a
      // regular troop of the levy's own side sets this off too.
      if ((other.m_wFlags2 & S_TROOP::kFlags2PlayerTroop) != 0 || IsCoarseLevyKind(other.m_dwUnitType)) continue;
      MarkTroopOfficers(*pTroop);
      // One regular is enough, and stopping here keeps the officers from being marked again for
      // each further one.
      break;
    }
  }
}

void MarkOldSpawnedTroopsWithdrawing(CCoarseCellGrid* pGrid) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pGrid == nullptr) return;
  const uint32_t dwSide0 = CoarsePlayer0Side();
  const uint32_t dwNow = CoarseBattleSecond();
  for (const CCoarseCellGrid::S_SPAWNED_TROOP& record : pGrid->m_SpawnedTroop) {
    const S_TROOP* pTroop = CoarseRecordTroop(*pState, record);
    // Troops already withdrawing are skipped, so the mark is set once and not renewed on each
    // pass.
    if (pTroop == nullptr || (pTroop->m_wFlags & (kCoarseTroopFinished | kCoarseTroopWithdrawing)) != 0) continue;
    // The hostility test is the reverse of the one in the two passes above: this takes levies that
    // were recruited or spawned for a side not hostile to player 0.
    if (pState->IsSideHostile(dwSide0, pTroop->m_dwSide) || !IsCoarseLevyKind(pTroop->m_dwUnitType)) continue;
    // Widened to 64 bits so that adding the 180 seconds cannot wrap round and make a new record
    // look old.
    if (static_cast<uint64_t>(dwNow) < static_cast<uint64_t>(record.m_dwSecond) + kCoarseWithdrawSeconds) continue;
    SetTroopWithdrawMark(record.m_dwTroop);
  }
}

void ReleaseDueSpawnedTroops(CCoarseCellGrid* pGrid) {
  if (GetBattleState() == nullptr || pGrid == nullptr) return;
  for (CCoarseCellGrid::S_SPAWNED_TROOP& record : pGrid->m_SpawnedTroop) {
    if (record.m_dwTroop >= kTroopCount || !IsSpawnedTroopReleasable(record)) continue;
    // The record is copied: taking the troop apart may free the record already.
    const CCoarseCellGrid::S_SPAWNED_TROOP released = record;
    // The outpost is updated while the troop still exists, and from the copy, so it gets the cell
    // number even if the record is cleared during removal.
    UpdateOutpostFromSpawnedTroop(released);
    RemoveTroopOfficers(released.m_dwTroop);
    // Written in any case, so the slot is surely free afterwards. kTroopCount is the mark
    // SpawnPendingTroopTask looks for when it needs a record.
    record = {kTroopCount, 0, kCoarseCells};
  }
}
