// Sizes of the battle's record arrays. An index equal to its array's size means none.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSideCount = 3;
inline constexpr uint32_t kTroopCount = 80;
inline constexpr uint32_t kUnitCount = 300;
inline constexpr uint32_t kOfficerEntryCount = 150;
inline constexpr uint32_t kAreaNodeCount = 128;
inline constexpr uint32_t kBaseCount = 20;
inline constexpr uint32_t kBaseSlotCount = 24;

// Troops 0 to 35 come from the scenario, 36 to 59 are spares handed out during the
// battle, troop 60 + b belongs to base b.
inline constexpr uint32_t kScenarioTroopCount = 36;
inline constexpr uint32_t kFirstSpareTroop = 36;
inline constexpr uint32_t kSpareTroopCount = 24;
inline constexpr uint32_t kFirstBaseTroop = 60;

// The area grid: 96 x 96 square cells of 1,000 units.
inline constexpr uint32_t kAreaGridSize = 96;
inline constexpr uint32_t kAreaCellCount = kAreaGridSize * kAreaGridSize;
inline constexpr int32_t kAreaCellUnits = 1000;

// The area-grid cell coordinate (0 to 95) of a position coordinate: the coordinate
// truncated to an integer and divided by 1,000. Coordinates below 0 (and NaN) give
// cell 0, coordinates of 96,000 and more cell 95, so a position off the battlefield
// never names a cell outside the grid.
inline uint32_t AreaCellCoordinate(float fCoordinate) {
  if (!(fCoordinate >= 0.0f)) return 0;
  if (fCoordinate >= static_cast<float>(kAreaGridSize) * kAreaCellUnits) return kAreaGridSize - 1;
  return static_cast<uint32_t>(static_cast<int32_t>(fCoordinate)) / kAreaCellUnits;
}

// A position with no meaning yet: (0, 0, 0, 1).
inline void ResetPosition(float (&vPosition)[4]) {
  vPosition[0] = vPosition[1] = vPosition[2] = 0.0f;
  vPosition[3] = 1.0f;
}
