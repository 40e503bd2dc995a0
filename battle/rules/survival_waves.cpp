/*
 * Runs a timed mode in which units of troops 2 to 21 are sent in singly and in groups, items drop
 * on a grid of spots, and units that reach the goal node are taken out. Step does the work of one
 * frame: the minute of play is the level, and five random schedules decide when something is due.
 * Reset puts the wave units out of play, which forms the pool RespawnUnit draws from. Prepare must
 * come before Restart, which writes back the node links Prepare copied. While a pickup window is
 * open, no unit is sent in.
 */
#include "battle/rules/survival_waves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_view_services.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/unit_member_spawner.h"
#include "engine/system/math_values.h"

namespace {
CSurvivalWaves* g_pSurvivalWaves = nullptr;

constexpr int32_t kSurvivalScenario = 49;
constexpr uint32_t kFramesPerMinute = 3600;
constexpr uint32_t kSinglePeriod = 600;
constexpr uint32_t kGroupPeriod = 3600;
constexpr uint32_t kItemPeriod = 600;
constexpr uint32_t kGroupSize = 5;
constexpr uint32_t kGoalNode = 2;
constexpr float kLineZ = 10800.0f;
constexpr uint32_t kSpotOriginX = 15000;
constexpr uint32_t kSpotOriginZ = 12000;
constexpr uint32_t kSpotUnits = 250;
// A spot is 250 units wide, so 100 from its centre still lies inside its own square (125 to the
// edge).
constexpr float kBesideSpot = 100.0f;
constexpr uint32_t kTries = 10;
constexpr uint32_t kMessageWindowClosed = 38;
constexpr uint32_t kMessageWindowOpen = 37;
constexpr uint32_t kStageEventWindowClosed = 1;
constexpr uint32_t kStageEventWindowOpen = 2;
constexpr uint16_t kDroppedItemField = 19;

// Single units due in each period of 600 frames, by level: 10 is one a second on average, 18
// nearly two.
constexpr uint32_t kSingleCount[CSurvivalWaves::kLevelCount] = {10, 12, 14, 16, 18};
// One row per item class, one column per level: drops due in each period of 600 frames.
constexpr uint32_t kItemCount[CSurvivalWaves::kItemClassCount][CSurvivalWaves::kLevelCount] = {
    {2, 3, 4, 5, 6}, {2, 2, 3, 4, 5}, {2, 2, 2, 3, 3}};
// Laid out like the counts: how long an item lasts, which is also how long its spot counts as
// busy. Higher levels drop more items with shorter lives.
constexpr uint32_t kItemSeconds[CSurvivalWaves::kItemClassCount][CSurvivalWaves::kLevelCount] = {
    {60, 50, 40, 30, 20}, {60, 60, 50, 50, 40}, {60, 60, 60, 50, 50}};
// Group members stand at these x offsets from the drawn point, in turn.
constexpr float kGroupOffset[kGroupSize] = {0.0f, 100.0f, -100.0f, 200.0f, -200.0f};

using zeb2::kPi;

// A heading of -30 to 29 degrees, in radians, wrapped into (-pi, pi].
float RandomHeading() {
  // The draw is made signed before 30 is taken off: a draw of 10 gives -20 degrees, about -0.35
  // radians.
  float fHeading = static_cast<float>(static_cast<int32_t>(RandomInt(60)) - 30) * kPi / 180.0f;
  if (fHeading > kPi) fHeading -= 2.0f * kPi;
  if (fHeading <= -kPi) fHeading += 2.0f * kPi;
  return fHeading;
}

// Calls f(unit) for each member but the last of troops 2 to 21 until it answers true.
template <typename F>
bool ForEachWaveMember(CBattleState& state, F&& f) {
  for (uint32_t t = CSurvivalWaves::kFirstTroop; t <= CSurvivalWaves::kLastTroop; ++t) {
    const S_TROOP& troop = state.m_Troop[t];
    const uint32_t dwCount = troop.m_Members.m_dwCount;
    // Written as m + 1 < count so that an empty troop gives no pass; count - 1 would wrap to a
    // huge number.
    for (uint32_t m = 0; m + 1 < dwCount; ++m) {
      const uint32_t dwUnit = troop.m_Members.m_pElement[m];
      if (dwUnit < kUnitCount && f(dwUnit)) return true;
    }
  }
  return false;
}
}  // namespace

// The time list points into the object's own store, so a plain copy of the bytes would still point
// at the first object. Clock and period both start at 0, which makes the first StepSchedule call
// arm the schedule.
S_RANDOM_SCHEDULE::S_RANDOM_SCHEDULE()
    : m_awStore{}, m_pTimes(m_awStore), m_nCapacity(kCapacity), m_nCount(0), m_bOwned(0), m_nPeriod(0), m_nClock(0),
      m_nNext(0) {}

S_RANDOM_SCHEDULE::~S_RANDOM_SCHEDULE() {
  // Only an owned heap block is freed; the built-in store goes with the object.
  if (m_bOwned != 0 && m_pTimes != nullptr) GetGameHeap().Free(m_pTimes);
}

// Draws the frames of one period at which something is due and sorts them, so that StepSchedule
// need only look at the next one. Draws of 410, 25 and 390 are stored as 25, 390, 410. More times
// than the capacity are cut off, and the 16-bit entries limit the period to 65,536 frames.
void ArmSchedule(S_RANDOM_SCHEDULE* pSchedule, uint32_t dwCount, uint32_t dwPeriod) {
  S_RANDOM_SCHEDULE& s = *pSchedule;
  s.m_nCount = 0;
  const uint32_t dwStored = std::min(dwCount, static_cast<uint32_t>(std::max(s.m_nCapacity, 0)));
  for (uint32_t i = 0; i < dwStored; ++i) {
    s.m_pTimes[i] = static_cast<uint16_t>(dwPeriod <= 1 ? 0u : DrawRandom() % dwPeriod);
  }
  s.m_nCount = static_cast<int32_t>(dwStored);
  std::sort(s.m_pTimes, s.m_pTimes + dwStored);
  s.m_nPeriod = dwPeriod;
  s.m_nClock = 0;
  s.m_nNext = 0;
}

// Advances the schedule by one frame and tells whether something is due. The count and period
// passed in are used only when a new period is armed, so a rise in level takes effect at the next
// period. At most one time fires per call: two times of 25 fire at clocks 25 and 26.
bool StepSchedule(S_RANDOM_SCHEDULE* pSchedule, uint32_t dwCount, uint32_t dwPeriod) {
  S_RANDOM_SCHEDULE& s = *pSchedule;
  if (s.m_nClock >= s.m_nPeriod) ArmSchedule(pSchedule, dwCount, dwPeriod);
  bool bFired = false;
  if (s.m_nNext < static_cast<uint32_t>(s.m_nCount) && s.m_pTimes[s.m_nNext] <= s.m_nClock) {
    ++s.m_nNext;
    bFired = true;
  }
  ++s.m_nClock;
  return bFired;
}

CSurvivalWaves::CSurvivalWaves()
    : m_LinkCopy{}, m_nWindow(0), m_nWindowLength(kWindowLength), m_nLevel(0), m_abSpotBusy{},
      m_bWindowClosedEventRun(1) {}

void CSurvivalWaves::Reset() {
  // In any other scenario nothing is changed, not even the object's own fields.
  if (GetGameModeState().m_nScenario != kSurvivalScenario) return;
  // With clock and period both 0, each schedule arms itself anew on its next step.
  for (S_RANDOM_SCHEDULE* pSchedule : {&m_SingleSpawn, &m_GroupSpawn, &m_ItemDrop[0], &m_ItemDrop[1], &m_ItemDrop[2]}) {
    pSchedule->m_nCount = 0;
    pSchedule->m_nPeriod = 0;
    pSchedule->m_nClock = 0;
    pSchedule->m_nNext = 0;
  }
  // Marked as already run, so that Step does not announce the closing of a window that was never
  // open.
  m_bWindowClosedEventRun = 1;
  m_nWindow = 0;
  m_nWindowLength = kWindowLength;
  m_nLevel = 0;
  std::memset(m_abSpotBusy, 0, sizeof(m_abSpotBusy));
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t t = kFirstTroop; t <= kLastTroop; ++t) {
    S_TROOP& troop = pState->m_Troop[t];
    troop.m_wFlags2 |= static_cast<uint16_t>(1u << 11 | 1u << 12);
    // Covers the last member as well, which ForEachWaveMember leaves out; that member is put out
    // of play here and RespawnUnit does not bring it back.
    for (uint32_t m = 0; m < troop.m_Members.m_dwCount; ++m) {
      const uint32_t dwUnit = troop.m_Members.m_pElement[m];
      if (dwUnit >= kUnitCount) continue;
      S_UNIT& unit = pState->m_Unit[dwUnit];
      unit.m_dwFirstMask = 0;
      unit.m_dwSecondMask = 0;
      unit.m_dwWord8 = 0;
      unit.m_dwStrength = 0;
      unit.m_dwWord13 = 0;
      unit.m_dwWord17 = 0;
      // Sets bits 1 and 2. Bit 2 is one of the two bits RespawnUnit looks for, so each unit reset
      // here, except a troop's last member, can be sent in.
      unit.m_byFlags = 6;
    }
  }
}

// Takes the copy of the links after the reset. Each node's row holds the flags of its links first
// and their kinds behind them, and Restart must read it in the same layout.
void CSurvivalWaves::Prepare() {
  Reset();
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
      m_LinkCopy[n][k] = pState->m_AreaNode[n].m_Link[k].m_byFlag;
      m_LinkCopy[n][S_AREA_NODE::kLinkCount + k] = pState->m_AreaNode[n].m_Link[k].m_byKind;
    }
  }
}

// Undoes changes made to the node links since Prepare. Without an earlier Prepare the copy is all
// zeros, and those zeros would be written to every link.
void CSurvivalWaves::Restart() {
  Reset();
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
      pState->m_AreaNode[n].m_Link[k].m_byFlag = m_LinkCopy[n][k];
      pState->m_AreaNode[n].m_Link[k].m_byKind = m_LinkCopy[n][S_AREA_NODE::kLinkCount + k];
    }
  }
}

void CSurvivalWaves::Step() {
  const CGameModeState& mode = GetGameModeState();
  const uint32_t dwMinute = mode.m_dwFrame / kFramesPerMinute;
  // After the last level's minute the level stays at its top value and everything below stops,
  // including the spot timers and the countdown of the pickup window.
  if (dwMinute >= kLevelCount) {
    m_nLevel = static_cast<int32_t>(kLevelCount - 1);
    return;
  }
  m_nLevel = static_cast<int32_t>(dwMinute);
  const uint32_t dwLevel = dwMinute;

  TakeOutUnitsAtGoal();

  // The schedule is stepped before the window is tested, so its clock runs on while the window is
  // open. Units that fall due in that time are dropped, not made up later.
  if (StepSchedule(&m_SingleSpawn, kSingleCount[dwLevel], kSinglePeriod) && m_nWindow == 0) {
    const float vPoint[4] = {15100.0f + static_cast<float>(RandomInt(1800)), 0.0f, kLineZ, 1.0f};
    const float fHeading = dwLevel == 0 ? 0.0f : RandomHeading();
    RespawnUnit(vPoint, fHeading);
  }

  // The period is as long as a level, one minute, so level 0 has one group due and level 1 has
  // two.
  if (StepSchedule(&m_GroupSpawn, dwLevel + 1, kGroupPeriod) && m_nWindow == 0) {
    // The middle x is 15400 to 16599; with offsets of up to 200 either way, the group stays within
    // the 15100 to 16899 used for single units.
    const float fX = 15400.0f + static_cast<float>(RandomInt(1200));
    const float fHeading = dwLevel == 0 ? 0.0f : RandomHeading();
    for (float fOffset : kGroupOffset) {
      const float vPoint[4] = {fX + fOffset, 0.0f, kLineZ, 1.0f};
      // No unit is left to send in, so the rest of the group would fail too; the group stays
      // smaller.
      if (!RespawnUnit(vPoint, fHeading)) break;
    }
  }

  // Once a second each busy spot loses one second and stops at 0. This comes before the drops, so
  // a spot taken in this frame keeps its full time.
  if (mode.m_dwFrame % 60 == 0) {
    for (auto& row : m_abSpotBusy) {
      for (uint8_t& bySeconds : row) bySeconds = bySeconds > 0 ? static_cast<uint8_t>(bySeconds - 1) : 0;
    }
  }
  // Items drop whether or not the pickup window is open.
  for (uint32_t k = 0; k < kItemClassCount; ++k) {
    if (StepSchedule(&m_ItemDrop[k], kItemCount[k][dwLevel], kItemPeriod)) PlaceItem(k, kItemSeconds[k][dwLevel]);
  }

  // The flag remembers which event ran last, so each change of the window is announced once. The
  // count goes down at the very end: with a count of 2, this step announces the opening, the next
  // one nothing and the third the closing.
  if (m_nWindow == 0 && m_bWindowClosedEventRun == 0) {
    PostBattleMessageEvent(kMessageWindowClosed);
    RunStageEvent(kStageEventWindowClosed);
    m_bWindowClosedEventRun = 1;
  } else if (m_nWindow > 0 && m_bWindowClosedEventRun != 0) {
    PostBattleMessageEvent(kMessageWindowOpen);
    RunStageEvent(kStageEventWindowOpen);
    m_bWindowClosedEventRun = 0;
  }
  if (m_nWindow > 0) --m_nWindow;
}

void CSurvivalWaves::TakeOutUnitsAtGoal() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // The function passed in answers false on every path, so the walk goes on through all wave
  // members and does not stop at the first one at the goal.
  ForEachWaveMember(*pState, [pState](uint32_t dwUnit) {
    S_UNIT& unit = pState->m_Unit[dwUnit];
    if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0 || unit.m_dwAreaNode != kGoalNode) return false;
    if (unit.m_dwOfficerEntry < kOfficerEntryCount) {
      S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[unit.m_dwOfficerEntry];
      // A player character at the goal is left alone.
      if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) == 0) {
        // An officer already defeated is not reported again, but his item is still dropped.
        if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) == 0) {
          OnOfficerDefeated(kNoDefeater, unit.m_dwOfficerEntry, false, false);
        }
        // The item goes down before the entry forgets it.
        DropOfficerItem(unit.m_dwOfficerEntry);
        entry.m_dwItemKind = 20;
      }
    } else {
      ResetUnitAfterMove(dwUnit);
    }
    return false;
  });
}

// Reuses the first wave unit that is out of play, in troop and member order. The false result when
// none is free is what lets Step cut a group short.
bool CSurvivalWaves::RespawnUnit(const float (&vPoint)[4], float fHeading) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  uint32_t dwFound = kUnitCount;
  ForEachWaveMember(*pState, [&](uint32_t dwUnit) {
    if ((pState->m_Unit[dwUnit].m_byFlags & 0x5u) == 0) return false;
    dwFound = dwUnit;
    return true;
  });
  if (dwFound >= kUnitCount) return false;
  S_UNIT& unit = pState->m_Unit[dwFound];
  // Clears the bits the search above tests, so the next call does not pick the same unit again
  // while it is in play.
  unit.m_byFlags &= static_cast<uint8_t>(~0xFu);
  unit.m_dwWord8 = std::min(unit.m_dwWord7, 1u);
  unit.m_dwFirstMask |= 1u;
  unit.m_dwSecondMask &= ~1u;
  unit.m_dwStrength = 1000;
  unit.m_vPos[0] = vPoint[0];
  unit.m_vPos[1] = 0.0f;
  unit.m_vPos[2] = vPoint[2];
  unit.m_vPos[3] = 1.0f;
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(unit.m_vPos));
  // Needs the position written above. The cap keeps the node a valid index.
  unit.m_dwAreaNode = std::min<uint32_t>(cell.m_byDefaultNode, kAreaNodeCount - 1);
  unit.m_fValue6 = fHeading;
  ResetUnitAi(dwFound);
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->CheckUnitNearPlayer(dwFound);
  return true;
}

// Rows run along x and columns along z: row 2, column 3 gives x 15000 + 500 + 125 = 15625 and z
// 12000 + 750 + 125 = 12875.
void CSurvivalWaves::GetSpotCentre(uint32_t dwRow, uint32_t dwColumn, float (&vPoint)[4]) {
  vPoint[0] = static_cast<float>(kSpotOriginX + dwRow * kSpotUnits + kSpotUnits / 2);
  vPoint[1] = 0.0f;
  vPoint[2] = static_cast<float>(kSpotOriginZ + dwColumn * kSpotUnits + kSpotUnits / 2);
  vPoint[3] = 1.0f;
}

// Tests the spot itself and its up to eight neighbours. Places off the grid count as free, so a
// corner depends on four spots only. The signed arithmetic lets row 0 minus 1 be seen as -1.
bool CSurvivalWaves::IsSpotAreaFree(uint32_t dwRow, uint32_t dwColumn) const {
  for (int32_t dr = -1; dr <= 1; ++dr) {
    for (int32_t dc = -1; dc <= 1; ++dc) {
      const int32_t r = static_cast<int32_t>(dwRow) + dr;
      const int32_t c = static_cast<int32_t>(dwColumn) + dc;
      if (r < 0 || c < 0 || r >= static_cast<int32_t>(kSpotRows) || c >= static_cast<int32_t>(kSpotColumns)) continue;
      if (m_abSpotBusy[r][c] != 0) return false;
    }
  }
  return true;
}

// Looks for a spot in three passes, each less strict: random tries for one with free neighbours,
// random tries for any free one, then a full scan. Each class keeps to its own band of columns. A
// row equal to kSpotRows means that nothing has been found yet and lets the next pass run.
void CSurvivalWaves::PlaceItem(uint32_t dwClass, uint32_t dwSeconds) {
  if (dwClass >= kItemClassCount) return;
  const uint32_t dwFirstColumn = dwClass * kClassColumns;
  uint32_t dwRow = kSpotRows;
  uint32_t dwColumn = 0;
  for (uint32_t i = 0; i < kTries && dwRow == kSpotRows; ++i) {
    // Gives rows 0 to 7, so the grid must have at least eight rows.
    const uint32_t r = DrawRandom() & 7u;
    const uint32_t c = dwFirstColumn + DrawRandom() % kClassColumns;
    if (IsSpotAreaFree(r, c)) dwRow = r, dwColumn = c;
  }
  for (uint32_t i = 0; i < kTries && dwRow == kSpotRows; ++i) {
    const uint32_t r = DrawRandom() & 7u;
    const uint32_t c = dwFirstColumn + DrawRandom() % kClassColumns;
    if (m_abSpotBusy[r][c] == 0) dwRow = r, dwColumn = c;
  }
  if (dwRow == kSpotRows) {
    const uint32_t dwSpots = kSpotRows * kClassColumns;
    const uint32_t dwStart = RandomInt(dwSpots);
    for (uint32_t i = 0; i < dwSpots; ++i) {
      // Wraps round from a random start, so each spot of the class is seen once and a free one
      // cannot be missed.
      const uint32_t s = (dwStart + i) % dwSpots;
      const uint32_t r = s / kClassColumns;
      const uint32_t c = dwFirstColumn + s % kClassColumns;
      if (m_abSpotBusy[r][c] == 0) {
        dwRow = r, dwColumn = c;
        break;
      }
    }
  }
  float vPoint[4];
  if (dwRow < kSpotRows) {
    // The timer is a byte, hence the cap at 255. It starts at the item's own life, so the spot
    // comes free at about the time the item runs out.
    m_abSpotBusy[dwRow][dwColumn] = static_cast<uint8_t>(std::min(dwSeconds, 255u));
    GetSpotCentre(dwRow, dwColumn, vPoint);
  } else {
    // Every spot of the class is taken: the item still drops, beside one of them.
    const uint32_t r = DrawRandom() & 7u;
    const uint32_t c = dwFirstColumn + DrawRandom() % kClassColumns;
    GetSpotCentre(r, c, vPoint);
    vPoint[0] += (DrawRandom() & 1u) != 0 ? kBesideSpot : -kBesideSpot;
    vPoint[2] += (DrawRandom() & 1u) != 0 ? kBesideSpot : -kBesideSpot;
  }
  DropItemAt(vPoint, dwSeconds);
}

// Corrects the point in place: first its height, if the ground is found, then its place within the
// area. The siege adjustment is the fallback when there is no battle world or the point cannot be
// moved into the area.
void CSurvivalWaves::DropItemAt(float (&vPoint)[4], uint32_t dwSeconds) {
  float fHeight = 0.0f;
  float vNormal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  if (GetGroundPlane(vPoint, &fHeight, vNormal)) vPoint[1] = fHeight;
  if (!HasBattleWorld() || !MovePositionIntoArea(vPoint)) AdjustPositionForSiege(vPoint);
  const uint32_t dwItem =
      CreateItem(kDroppedItemKind, vPoint, static_cast<float>(dwSeconds * 60), 0.0f, kDroppedItemField);
  if (dwItem != kItemNone) PlayItemEffect(dwItem);
}

// Opening again while a window is open restarts the full length and does not add to what is left;
// the stage event is not run again here.
void CSurvivalWaves::OpenPickupWindow() {
  if (m_nWindow == 0) RunStageEvent(kStageEventWindowOpen);
  m_nWindow = m_nWindowLength;
}

CSurvivalWaves* GetSurvivalWaves() { return g_pSurvivalWaves; }

// Builds the one object in memory the caller provides. Answers null, and leaves an existing object
// alone, if there already is one or if the block is missing, too small or misaligned.
CSurvivalWaves* CreateSurvivalWaves(void* pMemory, size_t nSize) {
  if (g_pSurvivalWaves != nullptr || pMemory == nullptr || nSize < sizeof(CSurvivalWaves) ||
      reinterpret_cast<uintptr_t>(pMemory) % alignof(CSurvivalWaves) != 0) {
    return nullptr;
  }
  g_pSurvivalWaves = new (pMemory) CSurvivalWaves();
  return g_pSurvivalWaves;
}

void DestroySurvivalWaves() {
  CSurvivalWaves* pWaves = g_pSurvivalWaves;
  if (pWaves == nullptr) return;
  // Cleared before the destructor runs, so GetSurvivalWaves no longer hands out the object. The
  // memory itself is not freed here, since the caller of CreateSurvivalWaves supplied it.
  g_pSurvivalWaves = nullptr;
  pWaves->~CSurvivalWaves();
}

void OpenPickupWindow() {
  // Does nothing when no survival object exists, so callers need not test for the mode.
  if (CSurvivalWaves* pWaves = GetSurvivalWaves()) pWaves->OpenPickupWindow();
}
