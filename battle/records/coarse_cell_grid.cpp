/*
 * Starts the grid with its records marked free by none values rather than zeros, because 0 is a
 * valid troop, cell, side and spawn kind.
 */
#include "battle/records/coarse_cell_grid.h"

#include "battle/records/battle_limits.h"

CCoarseCellGrid::CCoarseCellGrid() {
  for (S_SPAWNED_TROOP& record : m_SpawnedTroop) record = {kTroopCount, 0, kCellCount};
  m_PendingSpawn = {{0.0f, 0.0f, 0.0f, 0.0f}, kAreaNodeCount, 0.0f, kNoSpawn, 0, kCellCount};
  for (S_OUTPOST& outpost : m_Outpost) {
    outpost = {static_cast<uint8_t>(kAreaGridSize), static_cast<uint8_t>(kAreaGridSize), 0,
               static_cast<uint8_t>(kSideCount), 0, static_cast<uint8_t>(kTroopCount), 0};
  }
  m_dwLinkChangeCount = 0;
}
