/*
 * Answers where to pass through a gate, passage or region by scanning the stage's entries in list
 * order and turning the matching entry's stored point into a world position. The three lookups
 * share the same helpers: one trims the list at its end mark, one tests a cell against a
 * rectangle, one converts the point. Outputs are written only on a match, so callers must check
 * the result before using them.
 */
#include "ai/world/region_entries.h"

#include "battle/core/area_grid.h"

namespace {

constexpr float kRegionPointUnits = 100.0f;

// The entries up to the end of the list.
std::span<const S_REGION_ENTRY> ListOf(std::span<const S_REGION_ENTRY> entries) {
  // The cap covers a list with no end mark; a shorter span lowers it further, so the scan never
  // reads past the span.
  const size_t nLimit = entries.size() < kRegionEntryCount ? entries.size() : kRegionEntryCount;
  size_t n = 0;
  while (n < nLimit && entries[n].m_byKind != kRegionListEnd) ++n;
  return entries.first(n);
}

bool RectHolds(const uint8_t (&rect)[4], uint32_t dwX, uint32_t dwZ) {
  return rect[0] <= dwX && dwX <= rect[2] && rect[1] <= dwZ && dwZ <= rect[3];
}

bool RectHolds(const uint8_t (&rect)[4], S_AREA_CELL_COORDS cell) { return RectHolds(rect, cell.m_dwX, cell.m_dwZ); }

// The rectangle's lowest cell belongs to the area (its first-part or main node).
bool LowestCellIn(const uint8_t (&rect)[4], uint32_t dwArea) {
  // Only the corner (rect[0], rect[1]) is looked up; it stands for the whole rectangle, so the
  // area of its other cells plays no part.
  const S_AREA_CELL& cell = GetAreaCell(S_AREA_CELL_COORDS{rect[0], rect[1]});
  return cell.m_byFirstNode == dwArea || cell.m_byDefaultNode == dwArea;
}

void PointOf(const uint16_t (&point)[2], float (&vOut)[4]) {
  // A stored point (12, 30) becomes (1200, 0, 3000, 1); the height is always 0.
  vOut[0] = static_cast<float>(point[0]) * kRegionPointUnits;
  vOut[1] = 0.0f;
  vOut[2] = static_cast<float>(point[1]) * kRegionPointUnits;
  vOut[3] = 1.0f;
}

}  // namespace

bool FindRegionEntryKind0(std::span<const S_REGION_ENTRY> entries, float (&vNear)[4], float (&vFar)[4],
                          uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwArea) {
  const std::span<const S_REGION_ENTRY> list = ListOf(entries);
  for (const S_REGION_ENTRY& entry : list) {
    if (entry.m_byKind != kRegionKindGate) continue;
    if (RectHolds(entry.m_byRectA, dwCellX, dwCellZ) && LowestCellIn(entry.m_byRectB, dwArea)) {
      PointOf(entry.m_wPointA, vNear);
      PointOf(entry.m_wPointB, vFar);
      return true;
    }
  }
  // A second full pass, not an else in the first: a later entry that matches from side A wins over
  // an earlier one that matches from side B. Near and far swap here because the cell is on the B
  // side.
  for (const S_REGION_ENTRY& entry : list) {
    if (entry.m_byKind != kRegionKindGate) continue;
    if (RectHolds(entry.m_byRectB, dwCellX, dwCellZ) && LowestCellIn(entry.m_byRectA, dwArea)) {
      PointOf(entry.m_wPointB, vNear);
      PointOf(entry.m_wPointA, vFar);
      return true;
    }
  }
  return false;
}

bool FindRegionEntryKind1(std::span<const S_REGION_ENTRY> entries, float (&vOut)[4], const float (&vA)[4],
                          const float (&vB)[4]) {
  const S_AREA_CELL_COORDS a = GetAreaCellOfPosition(vA);
  const S_AREA_CELL_COORDS b = GetAreaCellOfPosition(vB);
  for (const S_REGION_ENTRY& entry : ListOf(entries)) {
    if (entry.m_byKind != kRegionKindPassage) continue;
    // The last test matters where the rectangles overlap: if b already lies in rectangle A, the
    // entry is passed over.
    if (RectHolds(entry.m_byRectA, a) && RectHolds(entry.m_byRectB, b) && !RectHolds(entry.m_byRectA, b)) {
      PointOf(entry.m_wPointA, vOut);
      return true;
    }
  }
  return false;
}

bool FindRegionEntryKind2(std::span<const S_REGION_ENTRY> entries, float (&vOut)[4], const float (&vPosition)[4]) {
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(vPosition);
  for (const S_REGION_ENTRY& entry : ListOf(entries)) {
    if (entry.m_byKind != kRegionKindRegion) continue;
    if (RectHolds(entry.m_byRectA, cell)) {
      PointOf(entry.m_wPointA, vOut);
      return true;
    }
    // Reached only when rectangle A misses, so a cell inside both rectangles gets point A.
    if (RectHolds(entry.m_byRectB, cell)) {
      PointOf(entry.m_wPointB, vOut);
      return true;
    }
  }
  return false;
}
