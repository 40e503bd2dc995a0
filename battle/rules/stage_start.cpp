/*
 * Moves whatever stands in listed map cells to paired cells and gives the stage's gimmick objects
 * their starting values. ApplyStageVariantStart chooses the cell lists by stage and passes them to
 * RelocateFromCells, which takes units, officers' actors and player horses in turn. Each of these
 * must match by cell and by area, so something in a listed cell that belongs to another area stays
 * put. InitStageGimmickValues works apart from this, from its own table. A resumed battle skips
 * both the moves and the gimmick values.
 */
#include "battle/rules/stage_start.h"

#include <algorithm>
#include <iterator>

#include "app/core/background_job.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/troops/player_info.h"

namespace {
// Paired by position with the list below, so both must keep the same order and length. Cell 1778
// is row 18, column 50 (18 * 96 + 50) and goes to 1682, row 17 of the same column; 1874 in row 19
// goes to 1970 in row 20. No cell is in both lists, so a moved object does not match again.
constexpr uint16_t kStage12From[] = {1778, 1779, 1874, 1875, 1788, 1789, 1884, 1885, 2356, 2357,
                                     2452, 2453, 2362, 2363, 2458, 2459, 4268, 4364, 4280, 4376};
constexpr uint16_t kStage12To[] = {1682, 1683, 1970, 1971, 1692, 1693, 1980, 1981, 2355, 2358,
                                   2451, 2454, 2361, 2364, 2457, 2460, 4267, 4365, 4279, 4377};
constexpr uint16_t kStage2From[] = {1095, 1096};
constexpr uint16_t kStage2To[] = {999, 1000};
constexpr int32_t kClosedNodeStatus = 4;

struct S_GIMMICK_START {
  uint32_t m_dwKind;
  float m_fLife;
};
constexpr S_GIMMICK_START kGimmickStart[] = {{0x40, 100.0f}, {0x42, 10.0f}, {0x47, 100.0f}, {0x49, 1.0f},
                                             {0x4A, 70.0f},  {0x4B, 70.0f}, {0x4C, 350.0f}};
// In this scenario the gates of the last three kinds belong to the first side.
constexpr int32_t kGimmickSideScenario = 41;
constexpr uint32_t kFirstSideSwitchedKind = 0x4A;

bool IsResuming() { return GetGameModeState().TestFlags(kGameModeFlagResume); }

uint32_t CellNumberOf(const float (&vPosition)[4]) { return AreaCellNumber(GetAreaCellOfPosition(vPosition)); }

// Position in the from list of the cell, or the list's size.
size_t FindCell(std::span<const uint16_t> from, uint32_t dwCell) {
  return static_cast<size_t>(std::find(from.begin(), from.end(), dwCell) - from.begin());
}

// The centre of the paired target cell (cell 0 when the target list is shorter).
void TargetCentre(std::span<const uint16_t> to, size_t i, float (&vPosition)[4]) {
  const uint32_t dwCell = i < to.size() ? to[i] : 0u;
  const S_AREA_CELL_COORDS coords = AreaCellOfNumber(dwCell);
  AreaCellToPosition(coords.m_dwX, coords.m_dwZ, vPosition);
}

// Takes the cell's default node and ignores where in the cell the position lies, unlike the
// GetAreaIdAtPosition call used for the horses.
uint32_t SecondAreaId(const float (&vPosition)[4]) {
  return GetAreaCell(GetAreaCellOfPosition(vPosition)).m_byDefaultNode;
}

void RelocateUnits(CBattleState& state, std::span<const uint16_t> from, std::span<const uint16_t> to) {
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    S_UNIT& unit = state.m_Unit[u];
    // Units with flag bit 0 or bit 2 set are left where they are.
    if ((unit.m_byFlags & 0x5u) != 0) continue;
    const size_t i = FindCell(from, CellNumberOf(unit.m_vPos));
    if (i == from.size() || unit.m_dwAreaNode != SecondAreaId(unit.m_vPos)) continue;
    TargetCentre(to, i, unit.m_vPos);
    // Read from the position just written, so the order of these two lines matters. The cap keeps
    // the node a valid index even if the cell's byte is larger.
    unit.m_dwAreaNode = std::min<uint32_t>(SecondAreaId(unit.m_vPos), kAreaNodeCount - 1);
    if (unit.m_dwTroop >= kTroopCount) continue;
    S_TROOP& troop = state.m_Troop[unit.m_dwTroop];
    // The troop keeps a position of its own, which must follow when the moved unit is its leader.
    // The leader position is checked against the member count before it is used as an index.
    if (troop.m_dwLeaderPosition < troop.m_Members.m_dwCount && troop.m_Members.m_pElement[troop.m_dwLeaderPosition] == u) {
      std::copy(std::begin(unit.m_vPos), std::end(unit.m_vPos), std::begin(troop.m_vPos));
    }
  }
}

void RelocateOfficers(CBattleState& state, std::span<const uint16_t> from, std::span<const uint16_t> to) {
  for (const S_OFFICER_ENTRY& entry : state.m_OfficerEntry) {
    if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) != 0 || entry.m_dwActor >= kOfficerEntryCount) continue;
    float vActor[4];
    if (!GetOfficerActorPosition(entry, vActor)) continue;
    const size_t i = FindCell(from, CellNumberOf(vActor));
    if (i == from.size() || GetOfficerEntryAreaId(entry) != SecondAreaId(vActor)) continue;
    uint32_t dwMoved = entry.m_dwActor;
    uint32_t dwHorse = 0;
    // When the actor has a horse, it is the horse that gets moved.
    if (GetActorHorse(entry.m_dwActor, &dwHorse)) dwMoved = dwHorse;
    float vCurrent[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GetActorPosition(dwMoved, vCurrent);
    float vTarget[4];
    TargetCentre(to, i, vTarget);
    // Only x and z come from the target cell; the current height is kept.
    vTarget[1] = vCurrent[1];
    SetActorPosition(dwMoved, vTarget);
  }
}

// Moves a player's horse only if it stands in a listed cell and in the same area as the player's
// placement. It runs after the officers' step and also reaches horses that step did not move.
void RelocatePlayerHorses(std::span<const uint16_t> from, std::span<const uint16_t> to) {
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    float vPlacement[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float fYaw = 0.0f;
    if (!GetOfficerPlacement(p, vPlacement, &fYaw)) continue;
    const uint32_t dwArea = SecondAreaId(vPlacement);
    uint32_t dwHorse = 0;
    if (dwArea >= kAreaNodeCount || !GetPlayerHorse(p, &dwHorse)) continue;
    float vHorse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!GetActorPosition(dwHorse, vHorse)) continue;
    const uint32_t dwHorseArea = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(vHorse)), vHorse);
    const size_t i = FindCell(from, CellNumberOf(vHorse));
    if (dwHorseArea != dwArea || i == from.size()) continue;
    float vTarget[4];
    TargetCentre(to, i, vTarget);
    // The horse takes the height of the player's placement, not its own.
    vTarget[1] = vPlacement[1];
    SetActorPosition(dwHorse, vTarget);
  }
}
}  // namespace

void RelocateFromCells(std::span<const uint16_t> from, std::span<const uint16_t> to) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  RelocateUnits(*pState, from, to);
  RelocateOfficers(*pState, from, to);
  RelocatePlayerHorses(from, to);
}

void ApplyStageVariantStart() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // Set for every stage and also when resuming; the stage tests below govern only the rest.
  pState->m_Mission.m_bStageVariant = 1;
  const int32_t nStage = GetGameModeState().m_nStage;
  // Closing the nodes and resetting the routes happen on a resumed battle too; only the moves are
  // skipped.
  if (nStage == 12) {
    for (uint32_t s = 0; s < 2; ++s) {
      const S_INDEX_LIST8& nodes = pState->m_SideExtra[s].m_Nodes;
      for (uint32_t i = 0; i < nodes.m_dwCount; ++i) {
        if (nodes.m_pElement[i] < kAreaNodeCount) pState->m_AreaNode[nodes.m_pElement[i]].m_nStatus = kClosedNodeStatus;
      }
    }
    // Both come once, after all the node states are in place.
    ResetRouteSearch();
    ++pState->m_dwAreaChangeCount;
    if (!IsResuming()) RelocateFromCells(kStage12From, kStage12To);
  } else if (nStage == 2 && !IsResuming()) {
    RelocateFromCells(kStage2From, kStage2To);
  }
}

void InitStageGimmickValues() {
  if (IsBackgroundJobStopRequested() || IsResuming()) return;
  for (const S_GIMMICK_START& start : kGimmickStart) {
    // Kinds with no object on this stage are passed over.
    if (CountStageGimmicks(start.m_dwKind) > 0) SetStageGimmickValues(start.m_dwKind, 1, 1.0f, start.m_fLife);
  }
  if (GetGameModeState().m_nScenario != kGimmickSideScenario) return;
  for (const S_GIMMICK_START& start : kGimmickStart) {
    // Picks the table's last three kinds, 0x4A to 0x4C; 0x49 falls short. This pass has to follow
    // the first loop, which gives the same objects side 1.
    if (start.m_dwKind >= kFirstSideSwitchedKind && CountStageGimmicks(start.m_dwKind) > 0) {
      SetStageGimmickSide(start.m_dwKind, 0);
    }
  }
}
