// The officer spatial hash's tables that the battle world refreshes from the unit,
// troop and officer AI records: units per area cell, the sides present near each area
// node, and the tracked units.
#pragma once

#include <cstdint>
#include <span>

class COfficerSpatialHash;
struct S_OFFICER_AI;
struct S_UNIT_AI;

// Every active unit that is neither player's unit counts in its area cell, up to 255.
void CountUnitsPerAreaCell(COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units);
// The side mask of one area node (status below 6) from the active units and officers
// whose area node lies within reach (AreNodesWithin1500), leaving out those whose troop
// is in movement state 9. Sides of 3 and above mark nothing.
void UpdateSidesNear(COfficerSpatialHash& hash, uint32_t dwNode, std::span<const S_UNIT_AI> units,
                     std::span<const S_OFFICER_AI> officers);
// Empties every tracked slot whose unit AI record is not active.
void PruneTrackedUnits(COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units);
// Some tracked unit other than the excluded one stands within 1000 (x-z).
bool IsTrackedUnitNear(const COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units,
                       const float (&vPosition)[4], uint32_t dwExcludedUnit);
// The x-z distance to the nearest tracked unit other than the excluded one; the
// largest float when there is none.
float GetNearestTrackedUnitDistance(const COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units,
                                    const float (&vPosition)[4], uint32_t dwExcludedUnit);
