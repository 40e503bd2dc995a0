// The AI's coarse grid: 24 x 24 squares of 4,000 units over the battlefield, each of
// which may hold one outpost, together with the one pending spawn, the records of the
// troops the battle rules spawned and the counter of area-link changes. The interim
// save copies the whole object as it stands, so its layout is a file image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

class CCoarseCellGrid {
 public:
  static constexpr uint32_t kGridSize = 24;
  static constexpr uint32_t kCellCount = kGridSize * kGridSize;  // 576 = none
  static constexpr uint32_t kSpawnedTroopCount = 12;
  static constexpr uint32_t kNoSpawn = 3;

  // A troop spawned by the battle rules.
  struct S_SPAWNED_TROOP {
    uint32_t m_dwTroop;   // 80 = free record
    uint32_t m_dwSecond;  // battle second of the spawn
    uint32_t m_dwCell;    // outpost cell; 576 = none
  };
  // The one spawn waiting for a player to come near.
  struct S_PENDING_SPAWN {
    float m_vPos[4];
    uint32_t m_dwAreaNode;  // 128 = none
    float m_fRadius;        // trigger radius
    uint32_t m_dwKind;      // 0 to 2; kNoSpawn = none
    uint32_t m_dwDelay;     // spawn-task runs still to wait
    uint32_t m_dwCell;      // outpost cell; 576 = none
  };
  // An outpost square, stored column by column (cell number z * 24 + x lies at
  // x * 24 + z).
  struct S_OUTPOST {
    uint8_t m_byCellX;  // area-grid cell of the outpost; 96 = no outpost here
    uint8_t m_byCellZ;
    uint8_t m_byAreaNode;
    uint8_t m_bySide;     // 3 = none
    uint8_t m_byControl;  // 0 to 100
    uint8_t m_byTroop;    // stationed troop; 80 = none
    uint8_t m_byReady;
  };

  // Free spawned-troop records, no pending spawn, no outposts, counter 0. The fields
  // the design leaves unset (the pending position, the outposts' nodes) start at 0.
  CCoarseCellGrid();

  S_SPAWNED_TROOP m_SpawnedTroop[kSpawnedTroopCount];
  S_PENDING_SPAWN m_PendingSpawn;
  S_OUTPOST m_Outpost[kCellCount];
  uint32_t m_dwLinkChangeCount;
};
static_assert(sizeof(CCoarseCellGrid::S_SPAWNED_TROOP) == 12);
static_assert(sizeof(CCoarseCellGrid::S_PENDING_SPAWN) == 36);
static_assert(sizeof(CCoarseCellGrid::S_OUTPOST) == 7);
static_assert(sizeof(CCoarseCellGrid) == 4216);
static_assert(offsetof(CCoarseCellGrid, m_PendingSpawn) == 144);
static_assert(offsetof(CCoarseCellGrid, m_Outpost) == 180);
static_assert(offsetof(CCoarseCellGrid, m_dwLinkChangeCount) == 4212);
static_assert(std::is_trivially_copyable_v<CCoarseCellGrid>);
static_assert(std::is_standard_layout_v<CCoarseCellGrid>);
