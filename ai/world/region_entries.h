// Lookups in the stage's region entries (gates, passages and regions), which give the
// officer action AI a way through. A list ends at its first entry of kind 255 or after
// 8 entries; a rectangle holds a cell when the cell lies between its lowest and highest
// corners, both included. Entry points become (x * 100, 0, z * 100, 1).
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/world_tables.h"

// Gates: the first kind-0 entry whose rectangle A holds cell (cx, cz) and whose
// rectangle B's lowest cell belongs to area a (its first-part or main node) gives near
// = point A and far = point B; failing that, the first whose rectangle B holds the
// cell and whose rectangle A's lowest cell belongs to a gives near = point B and far =
// point A. False, outputs untouched, when neither.
bool FindRegionEntryKind0(std::span<const S_REGION_ENTRY> entries, float (&vNear)[4], float (&vFar)[4],
                          uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwArea);
// Passages: the first kind-1 entry whose rectangle A holds a's area cell, whose
// rectangle B holds b's, and whose rectangle A does not hold b's: point A.
bool FindRegionEntryKind1(std::span<const S_REGION_ENTRY> entries, float (&vOut)[4], const float (&vA)[4],
                          const float (&vB)[4]);
// Regions: the first kind-2 entry whose rectangle A (point A) or else rectangle B
// (point B) holds the position's area cell.
bool FindRegionEntryKind2(std::span<const S_REGION_ENTRY> entries, float (&vOut)[4], const float (&vPosition)[4]);
