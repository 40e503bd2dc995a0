// The timed survival battle of challenge mode (scenario 49). During its first five
// minutes soldiers of troops 2 to 21 come back into the field on random timers at a
// fixed line of the stage, units that reach area node 2 are taken out, and point items
// drop at random free spots of three strips of the field; a pick-up item opens a
// ten-second window that switches the stage's scenario events. In challenge mode the
// object also keeps a copy of every area link's flag and kind taken at set-up, which a
// restart of the battle puts back.
//
// One object per challenge battle, built in the battle's work block by the set-up and
// reached through GetSurvivalWaves(). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/records/battle_limits.h"

// The firing times of one repeating period.
struct S_RANDOM_SCHEDULE {
  static constexpr int32_t kCapacity = 50;

  S_RANDOM_SCHEDULE();
  ~S_RANDOM_SCHEDULE();
  S_RANDOM_SCHEDULE(const S_RANDOM_SCHEDULE&) = delete;
  S_RANDOM_SCHEDULE& operator=(const S_RANDOM_SCHEDULE&) = delete;

  uint16_t m_awStore[kCapacity];
  uint16_t* m_pTimes;  // sorted ascending; points at m_awStore
  int32_t m_nCapacity;
  int32_t m_nCount;
  uint8_t m_bOwned;  // the times came from the game heap
  uint32_t m_nPeriod;
  uint32_t m_nClock;  // frames elapsed in the current period
  uint32_t m_nNext;   // index of the next time to fire
};

// Empties the schedule, stores dwCount times (at most its capacity) drawn within the
// period (all 0 for a period of 1 or less), sorts them and starts the period.
void ArmSchedule(S_RANDOM_SCHEDULE* pSchedule, uint32_t dwCount, uint32_t dwPeriod);
// One frame of the schedule: re-armed with dwCount times once its period has run out;
// true when a time fires this frame (at most one a frame).
bool StepSchedule(S_RANDOM_SCHEDULE* pSchedule, uint32_t dwCount, uint32_t dwPeriod);

class CSurvivalWaves {
 public:
  static constexpr uint32_t kItemClassCount = 3;
  static constexpr uint32_t kSpotRows = 8;
  static constexpr uint32_t kSpotColumns = 40;
  static constexpr uint32_t kClassColumns = 12;
  static constexpr uint32_t kLinkBytes = 16;  // eight link flags, then eight kinds
  static constexpr int32_t kWindowLength = 600;
  static constexpr uint32_t kLevelCount = 5;
  static constexpr uint32_t kFirstTroop = 2;
  static constexpr uint32_t kLastTroop = 21;
  static constexpr uint32_t kPickupItemKind = 17;
  static constexpr uint32_t kDroppedItemKind = 14;

  CSurvivalWaves();
  CSurvivalWaves(const CSurvivalWaves&) = delete;
  CSurvivalWaves& operator=(const CSurvivalWaves&) = delete;

  // In scenario 49 only: schedules emptied, window closed, level 0, every spot free;
  // troops 2 to 21 marked and every member unit emptied out of play.
  void Reset();
  // Set-up in challenge mode: Reset, then every area link's flag and kind copied.
  void Prepare();
  // Restart in challenge mode: Reset, then the copied link bytes put back.
  void Restart();
  // Once a play frame in challenge mode on scenario 49.
  void Step();
  // The pick-up of item kind 17: runs stage event 2 when the window was closed, then
  // opens it for its full length.
  void OpenPickupWindow();

  // The steps, open to tests.
  // Brings back the first member out of play (troops 2 to 21, each member but the
  // last) at the point with the heading; false when none is out of play.
  bool RespawnUnit(const float (&vPoint)[4], float fHeading);
  // Drops an item of class 0 to 2 on a free spot, marked busy for the seconds.
  void PlaceItem(uint32_t dwClass, uint32_t dwSeconds);
  // The centre of item spot (row, column).
  static void GetSpotCentre(uint32_t dwRow, uint32_t dwColumn, float (&vPoint)[4]);

  S_RANDOM_SCHEDULE m_SingleSpawn;
  S_RANDOM_SCHEDULE m_GroupSpawn;
  S_RANDOM_SCHEDULE m_ItemDrop[kItemClassCount];
  uint8_t m_LinkCopy[kAreaNodeCount][kLinkBytes];
  int32_t m_nWindow;  // frames left of the pick-up window; 0 = closed
  int32_t m_nWindowLength;
  int32_t m_nLevel;  // whole minutes of battle, 0 to 4
  uint8_t m_abSpotBusy[kSpotRows][kSpotColumns];  // seconds each spot stays taken
  uint8_t m_bWindowClosedEventRun;

 private:
  void TakeOutUnitsAtGoal();
  bool IsSpotAreaFree(uint32_t dwRow, uint32_t dwColumn) const;
  void DropItemAt(float (&vPoint)[4], uint32_t dwSeconds);
};

// The battle's survival waves; null outside a challenge battle.
CSurvivalWaves* GetSurvivalWaves();
// Builds the object in caller memory of at least sizeof(CSurvivalWaves) bytes, aligned
// for it, and makes it the battle's; null (nothing built) when the memory is too small
// or misaligned, or while one exists.
CSurvivalWaves* CreateSurvivalWaves(void* pMemory, size_t nSize);
// Destroys the battle's object (its memory stays the caller's) and clears the pointer.
void DestroySurvivalWaves();
// The pick-up of item kind 17 in challenge mode; nothing without the object.
void OpenPickupWindow();
