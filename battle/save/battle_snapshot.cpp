/*
 * Packs the running battle into one fixed 64392-byte record for the interim save, and puts such a
 * record back over a battle that has just been set up again. Saving goes from the live state
 * through the capture hook into the save's rules section. Resuming copies the section out, writes
 * its parts over the live records with indices and gauges cut to range, and ends by rebuilding the
 * free rings. Officers in use come back in a separate later call, because the unpack resets only
 * the entries without a unit.
 */
#include "battle/save/battle_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/unit_member_spawner.h"

namespace {

constexpr uint32_t kHoldMax = 100;
constexpr uint32_t kRosterGradeMax = 2;
constexpr uint32_t kFirstNonCharacter = 41;
constexpr uint32_t kOutpostControlMax = 100;

// Where the limit is a none value, a bad index turns into none instead of pointing past an array:
// an owner of 200 with limit 3 gives 3, while 2 stays 2. The result is never above byValue, so the
// cast back to a byte loses nothing.
uint8_t CapByte(uint8_t byValue, uint32_t dwMax) { return static_cast<uint8_t>(std::min<uint32_t>(byValue, dwMax)); }
uint32_t CapWord(uint32_t dwValue, uint32_t dwMax) { return std::min(dwValue, dwMax); }
float FiniteOr(float fValue, float fOther) { return std::isfinite(fValue) ? fValue : fOther; }

// Capture and unpack both ask this of the live node. A skipped node is saved as zeros, which would
// read as owner 0 and base 0, so the record cannot tell used from unused.
bool IsNodeUsed(const S_AREA_NODE& node) { return node.m_nStatus >= 0 && node.m_nStatus < S_AREA_NODE::kStatusUnused; }
// Kind 0 counts as in the battle, so the zeros of a skipped base look like a real one; test the
// live base's kind, not the saved byte.
bool IsBaseInBattle(uint32_t dwKind) { return dwKind <= 1; }

// --- area nodes ------------------------------------------------------------------

void PackAreaNode(const S_AREA_NODE& node, S_AREA_NODE_SAVE* pSave) {
  for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
    pSave->m_abyLinkFlag[k] = node.m_Link[k].m_byFlag;
    pSave->m_abyLinkKind[k] = node.m_Link[k].m_byKind;
  }
  pSave->m_byOwner = node.m_byOwner;
  pSave->m_byHold = node.m_byHold;
  pSave->m_byBase = node.m_byBase;
  pSave->m_byLinkedNode = node.m_byLinkedNode;
}

void UnpackAreaNode(const S_AREA_NODE_SAVE& save, S_AREA_NODE* pNode) {
  for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
    pNode->m_Link[k].m_byFlag = save.m_abyLinkFlag[k];
    pNode->m_Link[k].m_byKind = save.m_abyLinkKind[k];
  }
  // A hold of 130 becomes 100, but an index out of range becomes none, not the nearest real one:
  // base 25 gives 20, not 19.
  pNode->m_byOwner = CapByte(save.m_byOwner, kSideCount);
  pNode->m_byHold = CapByte(save.m_byHold, kHoldMax);
  pNode->m_byBase = CapByte(save.m_byBase, kBaseCount);
  pNode->m_byLinkedNode = CapByte(save.m_byLinkedNode, kAreaNodeCount);
}

// --- the coarse grid and the log, copied whole -----------------------------------

// The saved grid with every index kept to its none value, counters and control values
// cut and non-finite places reset.
void UnpackCoarseGrid(const uint8_t (&abyImage)[sizeof(CCoarseCellGrid)], CCoarseCellGrid* pGrid) {
  // The whole image goes in first and is corrected in place, so the grid may hold out-of-range
  // values until the function ends. The array reference in the signature accepts only an image of
  // exactly the grid's size.
  std::memcpy(static_cast<void*>(pGrid), abyImage, sizeof(CCoarseCellGrid));
  CCoarseCellGrid& g = *pGrid;
  for (auto& troop : g.m_SpawnedTroop) {
    troop.m_dwTroop = CapWord(troop.m_dwTroop, kTroopCount);
    troop.m_dwCell = CapWord(troop.m_dwCell, CCoarseCellGrid::kCellCount);
  }
  CCoarseCellGrid::S_PENDING_SPAWN& spawn = g.m_PendingSpawn;
  // The position counts as a whole: one bad component resets all four, so (5, NaN, 9, 1) becomes
  // (0, 0, 0, 1).
  if (!std::isfinite(spawn.m_vPos[0]) || !std::isfinite(spawn.m_vPos[1]) || !std::isfinite(spawn.m_vPos[2]) ||
      !std::isfinite(spawn.m_vPos[3])) {
    ResetPosition(spawn.m_vPos);
  }
  spawn.m_dwAreaNode = CapWord(spawn.m_dwAreaNode, kAreaNodeCount);
  spawn.m_fRadius = FiniteOr(spawn.m_fRadius, 0.0f);
  spawn.m_dwKind = CapWord(spawn.m_dwKind, CCoarseCellGrid::kNoSpawn);
  spawn.m_dwCell = CapWord(spawn.m_dwCell, CCoarseCellGrid::kCellCount);
  for (auto& outpost : g.m_Outpost) {
    outpost.m_byCellX = CapByte(outpost.m_byCellX, kAreaGridSize);
    outpost.m_byCellZ = CapByte(outpost.m_byCellZ, kAreaGridSize);
    outpost.m_byAreaNode = CapByte(outpost.m_byAreaNode, kAreaNodeCount);
    outpost.m_bySide = CapByte(outpost.m_bySide, kSideCount);
    outpost.m_byControl = CapByte(outpost.m_byControl, kOutpostControlMax);
    outpost.m_byTroop = CapByte(outpost.m_byTroop, kTroopCount);
  }
}

// The saved log with the next entry kept to 0 to 63 and the marks to the grid (96:
// free).
void UnpackBattleLog(const uint8_t (&abyImage)[sizeof(CBattleLog)], CBattleLog* pLog) {
  std::memcpy(static_cast<void*>(pLog), abyImage, sizeof(CBattleLog));
  // The mask wraps instead of cutting, which works because the entry count, 64, is a power of two:
  // 63 stays 63, 64 becomes 0 and 70 becomes 6.
  pLog->m_nNext &= CBattleLog::kEntryCount - 1;
  for (auto& mark : pLog->m_Mark) {
    // The coordinates are signed, so both ends need a limit: -5 becomes 0 and 200 becomes 96.
    for (int32_t& nCoordinate : mark) nCoordinate = std::clamp(nCoordinate, 0, CBattleLog::kFreeMark);
  }
}

// --- the rings -------------------------------------------------------------------

bool IsTroopNamedByPlan(const CBattleState& state, uint32_t dwTroop) {
  // These are the live plans, so the answer fits the saved battle only after RestoreSidePlan has
  // run for every side.
  for (const S_SIDE_PLAN& plan : state.m_SidePlan) {
    for (int32_t nTroop : plan.m_nTroop) {
      if (nTroop == static_cast<int32_t>(dwTroop)) return true;
    }
  }
  return false;
}

// Must run after the records are unpacked, since its resets replace what was just written into
// free ones. The saved values decide what is free, and anything at or above the count means none:
// 300 and 65535 both free an officer entry.
void RebuildRings(CBattleState& state, const S_BATTLE_SNAPSHOT& snap) {
  S_SPAWN_POOLS& pools = state.m_SpawnPools;
  pools.m_FreeOfficerEntries.Attach(pools.m_adwOfficerEntryStorage, kOfficerEntryCount);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) {
    if (snap.m_OfficerEntry[e].m_wUnit < kUnitCount) continue;
    state.m_OfficerEntry[e].Reset(e);
    pools.m_FreeOfficerEntries.Push(e);
  }
  pools.m_FreeUnits.Attach(pools.m_adwUnitStorage, kUnitCount);
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    if (snap.m_Unit[u].m_byTroop < kTroopCount) continue;
    InitUnitRecord(&state.m_Unit[u], u);
    pools.m_FreeUnits.Push(u);
  }
  pools.m_SpareTroops.Attach(pools.m_adwSpareTroopStorage, kSpareTroopCount);
  for (uint32_t t = kFirstSpareTroop; t < kFirstSpareTroop + kSpareTroopCount; ++t) {
    // A troop without a side stays out of the ring while a plan names it. Pushing it would offer
    // as free a troop the plan still refers to, and the reset would wipe its restored record.
    if (snap.m_Troop[t].m_bySide < kSideCount || IsTroopNamedByPlan(state, t)) continue;
    InitTroopRecord(&state.m_Troop[t], t);
    pools.m_SpareTroops.Push(t);
  }
}

// Needs only enough bytes for the game-mode image; the readers below test for the full snapshot
// themselves. The image is copied out because pbyBytes need not be aligned for the struct.
const char* CheckRulesSection(const uint8_t* pbyBytes, uint32_t dwSize) {
  if (pbyBytes == nullptr || dwSize < kGameModeImageOffset + sizeof(S_GAME_MODE_IMAGE)) return "battle: short image";
  S_GAME_MODE_IMAGE image;
  std::memcpy(&image, pbyBytes + kGameModeImageOffset, sizeof(image));
  return FindGameModeImageValueOutOfRange(image);
}

// A buffer that is too short is left untouched. The record is built on the heap and then copied,
// which keeps 64392 bytes off the stack and lets pbyBytes have any alignment.
void CaptureRulesSection(uint8_t* pbyBytes, uint32_t dwSize) {
  if (pbyBytes == nullptr || dwSize < sizeof(S_BATTLE_SNAPSHOT)) return;
  auto pSnapshot = std::make_unique<S_BATTLE_SNAPSHOT>();
  CopyBattleForInterimSave(pSnapshot.get());
  std::memcpy(pbyBytes, pSnapshot.get(), sizeof(S_BATTLE_SNAPSHOT));
}

}  // namespace

void CopyBattleForInterimSave(S_BATTLE_SNAPSHOT* pSnapshot) {
  if (pSnapshot == nullptr) return;
  S_BATTLE_SNAPSHOT& snap = *pSnapshot;
  // Clearing comes first because parts may be skipped below, such as unused nodes or the events
  // when there is no manager, and their bytes still go into the save.
  std::memset(static_cast<void*>(&snap), 0, sizeof(snap));
  GetGameModeState().CaptureForInterimSave(&snap.m_GameMode);
  CBattleTaskScheduler::GetInstance().SaveCountdowns(snap.m_adwTaskCountdown);
  if (const CEventManager* pEvents = GetEventManager(); pEvents != nullptr) {
    pEvents->SaveToSnapshot(std::span<uint8_t>(snap.m_abyEvents));
  }

  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  const CBattleState& state = *pState;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    if (IsNodeUsed(state.m_AreaNode[n])) PackAreaNode(state.m_AreaNode[n], &snap.m_AreaNode[n]);
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    if (IsBaseInBattle(state.m_Base[b].m_dwKind)) PackBase(state.m_Base[b], &snap.m_Base[b]);
  }
  for (uint32_t s = 0; s < kSideCount; ++s) {
    SaveSidePlan(state.m_SidePlan[s], &snap.m_SidePlan[s]);
    snap.m_SideExtra[s].m_bHasAreas = state.m_SideExtra[s].m_bHasAreas;
    snap.m_SideExtra[s].m_byAreaFlags = state.m_SideExtra[s].m_byAreaFlags;
  }
  state.m_Mission.SaveMission(&snap.m_Mission);
  // The grid and the log are saved as raw bytes, so reordering fields in either class changes the
  // file format even if its size stays the same.
  std::memcpy(snap.m_abyCoarseGrid, static_cast<const void*>(&state.m_CoarseGrid), sizeof(snap.m_abyCoarseGrid));
  std::memcpy(snap.m_abyLog, static_cast<const void*>(&state.m_Log), sizeof(snap.m_abyLog));
  for (uint32_t s = 0; s < kSideCount; ++s) PackBattleSide(state.m_Side[s], &snap.m_Side[s]);
  for (uint32_t t = 0; t < kTroopCount; ++t) PackTroop(state.m_Troop[t], &snap.m_Troop[t]);
  for (uint32_t u = 0; u < kUnitCount; ++u) PackUnit(state, state.m_Unit[u], &snap.m_Unit[u]);
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) SaveOfficerEntry(state.m_OfficerEntry[e], &snap.m_OfficerEntry[e]);
  for (uint32_t r = 0; r < CBattleState::kRosterSize; ++r) {
    snap.m_Roster[r].m_dwCharacter = state.m_Roster[r].m_dwUnitType;
    snap.m_Roster[r].m_dwWeaponGrade = state.m_Roster[r].m_dwVariant;
  }
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < kMaxPlayers; ++p) SavePlayerRecord(info.m_Player[p], &snap.m_Player[p]);
}

bool UnpackBattleSnapshot(const S_BATTLE_SNAPSHOT& snap) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  CBattleState& state = *pState;

  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    if (IsNodeUsed(state.m_AreaNode[n])) UnpackAreaNode(snap.m_AreaNode[n], &state.m_AreaNode[n]);
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    if (IsBaseInBattle(state.m_Base[b].m_dwKind)) UnpackBase(snap.m_Base[b], &state.m_Base[b]);
  }
  for (uint32_t s = 0; s < kSideCount; ++s) RestoreSidePlan(snap.m_SidePlan[s], state.m_SidePlan[s]);
  for (uint32_t s = 0; s < kSideCount; ++s) {
    state.m_SideExtra[s].m_bHasAreas = snap.m_SideExtra[s].m_bHasAreas;
    state.m_SideExtra[s].m_byAreaFlags = snap.m_SideExtra[s].m_byAreaFlags;
  }
  CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < kMaxPlayers; ++p) RestorePlayerRecord(snap.m_Player[p], &info.m_Player[p]);
  for (uint32_t s = 0; s < kSideCount; ++s) UnpackBattleSide(snap.m_Side[s], &state.m_Side[s]);
  for (uint32_t t = 0; t < kTroopCount; ++t) UnpackTroop(snap.m_Troop[t], &state.m_Troop[t]);
  for (uint32_t u = 0; u < kUnitCount; ++u) UnpackUnit(state, snap.m_Unit[u], &state.m_Unit[u]);
  for (uint32_t r = 0; r < CBattleState::kRosterSize; ++r) {
    const S_ROSTER_SAVE& saved = snap.m_Roster[r];
    // Character 40 with grade 7 is kept with grade 2; character 41 with grade 1 becomes an empty
    // pair with grade 0.
    const bool bCharacter = saved.m_dwCharacter < kFirstNonCharacter;
    state.m_Roster[r].m_dwUnitType = bCharacter ? saved.m_dwCharacter : kUnitTypeNone;
    state.m_Roster[r].m_dwVariant = bCharacter ? std::min(saved.m_dwWeaponGrade, kRosterGradeMax) : 0;
  }
  state.m_Mission.RestoreMission(snap.m_Mission);
  UnpackCoarseGrid(snap.m_abyCoarseGrid, &state.m_CoarseGrid);
  UnpackBattleLog(snap.m_abyLog, &state.m_Log);
  // Without an event manager the saved event bytes are ignored and the unpack still succeeds.
  if (CEventManager* pEvents = GetEventManager(); pEvents != nullptr) {
    pEvents->RestoreFromSnapshot(std::span<const uint8_t>(snap.m_abyEvents));
  }
  RebuildRings(state, snap);
  return true;
}

bool ReadInterimBattleSnapshot(S_BATTLE_SNAPSHOT* pSnapshot) {
  const CGameData* pData = GetGameData();
  if (pSnapshot == nullptr || pData == nullptr || !pData->m_InterimSave.IsValid()) return false;
  // Starts at 0, so the size test below fails unless GetSection reports a size.
  uint32_t dwSize = 0;
  const uint8_t* pbySection = pData->m_InterimSave.GetSection(kInterimSaveRules, &dwSize);
  if (pbySection == nullptr || dwSize < sizeof(S_BATTLE_SNAPSHOT)) return false;
  std::memcpy(static_cast<void*>(pSnapshot), pbySection, sizeof(S_BATTLE_SNAPSHOT));
  return true;
}

bool RestoreBattleFromInterimSave() {
  // Asked before the allocation, so that no snapshot is built or copied when there is no battle to
  // receive it.
  if (GetBattleState() == nullptr) return false;
  auto pSnapshot = std::make_unique<S_BATTLE_SNAPSHOT>();
  if (!ReadInterimBattleSnapshot(pSnapshot.get())) return false;
  return UnpackBattleSnapshot(*pSnapshot);
}

bool RestoreSavedOfficersFromInterimSave() {
  CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner();
  const CGameData* pData = GetGameData();
  if (pSpawner == nullptr || pData == nullptr || !pData->m_InterimSave.IsValid()) return false;
  uint32_t dwSize = 0;
  const uint8_t* pbySection = pData->m_InterimSave.GetSection(kInterimSaveRules, &dwSize);
  if (pbySection == nullptr || dwSize < sizeof(S_BATTLE_SNAPSHOT)) return false;
  // Copies just the 150 officer records of 28 bytes, 4200 in all, from offset 59824. The array
  // ends with this function, so the spawner must not keep a pointer into it.
  S_OFFICER_SAVE aSaved[kOfficerEntryCount];
  std::memcpy(aSaved, pbySection + offsetof(S_BATTLE_SNAPSHOT, m_OfficerEntry), sizeof(aSaved));
  pSpawner->RestoreSavedOfficers(aSaved);
  return true;
}

bool RegisterBattleSnapshotHooks() {
  S_INTERIM_SAVE_HOOKS hooks;
  hooks.pfnCapture = CaptureRulesSection;
  hooks.pfnCheck = CheckRulesSection;
  return RegisterInterimSaveHooks(kInterimSaveRules, hooks);
}
