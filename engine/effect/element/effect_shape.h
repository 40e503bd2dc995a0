// Shapes: regions of space given by a local matrix (shape space to owner space, at
// +16) and a few floats from +80 (inputs, then values derived from them by Prepare).
// Owners pick random points over a shape's volume, area or length, measure it, and
// test whether a point (in shape space) lies inside.
//
//   kind  name              inputs from +80                dim  floats, inputs
//   0     shell sector      R0 R1 phi0 phi1 theta0 theta1   3    11, 6
//   1     box               sx sy sz                        3     3, 3
//   2     cylinder sector   R0 R1 phi0 phi1 h               3     8, 5
//   3     sphere patch      R phi0 phi1 theta0 theta1       2     7, 5
//   4     disc sector       R0 R1 phi0 phi1                 2     7, 4
//   5     rectangle         sx sz                           2     2, 2
//   6     tube              R phi0 phi1 h                   2     4, 4
//   7     cone              R0 R1 phi0 phi1 alpha           2     7, 5
//   8     arc               R phi0 phi1                     1     3, 3
//   9     segment           L                               1     1, 1
//   10    point             none                            0     0, 0
//
// The azimuth phi lies in the x-z plane (x = rho sin phi, z = rho cos phi), the polar
// angle theta is measured from +y. A record is 80 + 4 x its float count bytes.
//
// Sizes (radii, lengths, heights) that are negative or not finite, and angles that are
// not finite, make a degenerate shape: it samples its centre (the translation of its
// matrix) and contains nothing. A shell sector with R1 <= 0 samples its centre too.
//
// Random draws take the shared effect lock, once per sampled point.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {

constexpr uint32_t kEffectShapeKindCount = 11;
constexpr uint32_t kEffectShapePoint = 10;
constexpr size_t kEffectShapeMatrixAt = 16;
constexpr size_t kEffectShapeFloatsAt = 80;

// One row of the shape table, operations in table order.
struct S_EFFECT_SHAPE_OPS {
  uint32_t (*pDimension)(const uint8_t* pShape);
  float (*pMeasure)(const uint8_t* pShape);
  void (*pSample)(const uint8_t* pShape, float* pOut);                        // 4 floats, w = 1
  void (*pSampleMany)(const uint8_t* pShape, uint32_t dwCount, float* pOut);  // 4 floats each
  bool (*pContains)(const uint8_t* pShape, const float* pPoint);              // x, y, z
  void (*pPrepare)(uint8_t* pShape);
  uint32_t (*pFloatCount)();
  uint32_t (*pInputCount)();
};
extern const S_EFFECT_SHAPE_OPS EffectShapeTable[kEffectShapeKindCount];

// Writes the kind's table word (kind + 1).
void BindShape(uint8_t* pShape);
// The row of a shape, binding it first when it is unbound.
const S_EFFECT_SHAPE_OPS& EffectShapeOps(uint8_t* pShape);
// Fills an 80-byte record as a bound point shape; the matrix is left as it was.
void MakePointShape(uint8_t* pRecord);
// The record size of a shape kind (80 + its floats), 0 for a kind outside 0-10.
uint32_t EffectShapeRecordSize(uint32_t dwKind);

// The sampler that vector expressions use for shape references: samples the shape at
// pElement by its kind when its nBytes hold a whole record of a valid kind. It only
// reads: an unbound record stays unbound.
bool EffectShapeSampleElement(const void* pElement, size_t nBytes, float* pOut);

}  // namespace zeb2
