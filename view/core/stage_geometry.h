// Small geometry routines that the ground's queries and the stage's collision code
// share: the walk of a segment over a square cell grid, single-precision floors, and
// the segment-triangle crossing test.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

// Lists the cells (column along x, row along z) that the segment from `from` to `to`
// crosses, x and z only, as pairs of 32-bit words: a cell goes to word k (k even)
// only while k < capacity - 1, and -1 follows the last cell when there is room. A list
// that fills up stops the walk. Cells of one column or one row come in increasing
// order; others in the order of travel, stepping in x when both crossings tie.
// Ends that are not finite, or whose cells lie beyond ±2^30, give an empty list.
// Returns the number of cells written.
int32_t GridLineCells(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fCellSize, int32_t* pCells,
                      uint32_t uCapacity);

// The stage's walk of 250-unit cells into a list of 20 words: at most 10 cells.
constexpr uint32_t kSegmentCellWords = 20;
constexpr float kStageCellSize = 250.0f;
inline int32_t WalkSegmentCells(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, int32_t (&anCells)[kSegmentCellWords]) {
  return GridLineCells(vFrom, vTo, kStageCellSize, anCells, kSegmentCellWords);
}

// Single-precision floor: through the double-precision floor, and by rounding against
// 2^52 with a correction down by 1 when the rounded value exceeds x.
float FloorF(float x);
float FloorFFast(float x);

// 1 when the segment from `from` to `to` crosses triangle A, B, C from its front (the
// side its winding A, B, C faces), with the barycentric weights of the crossing point
// and its parameter t (0 at `from`, 1 at `to`); 0 otherwise, outputs unwritten. Every
// dot product has the tolerance 1e-6 × max(1, its largest per-axis product).
int32_t SegmentTriangleIntersect(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_VECTOR4& vA,
                                 const S_VECTOR4& vB, const S_VECTOR4& vC, float* pfWeightA, float* pfWeightB,
                                 float* pfWeightC, float* pfT);

// The stage's name for the hit test with the weights alone.
inline bool IntersectSegmentTriangle(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_VECTOR4& vA,
                                     const S_VECTOR4& vB, const S_VECTOR4& vC, float* pfWeights) {
  float t = 0.0f;
  return SegmentTriangleIntersect(vFrom, vTo, vA, vB, vC, &pfWeights[0], &pfWeights[1], &pfWeights[2], &t) != 0;
}
