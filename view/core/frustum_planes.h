// The six clip planes of a view-projection matrix, shared by the visibility grid, the
// stage's drawing passes and the stage world's queries.
#pragma once

#include "engine/system/math_helpers.h"

// A plane (normal x, y, z, offset w); a point p lies on its inner side when
// n . p + w >= 0.
using S_PLANE4 = S_VECTOR4;

// Planes of the frustum of matrix m (row vectors, translation in 12 to 14), in the
// order left, right, top, bottom, near, far. Column k is (m[k], m[4 + k], m[8 + k],
// m[12 + k]); the planes are column 3 + column 0, 3 - 0, 3 - 1, 3 + 1, 3 + 2, 3 - 2,
// summed in double precision. With bNormalise each plane is divided by the length of
// its normal (a plane with a zero normal is left as it is).
void BuildFrustumPlanes(const S_MATRIX44* pMatrix, S_PLANE4* pPlanes, bool bNormalise);

// Signed distance of a point (x, y, z) from a plane.
inline float PlaneDistance(const S_PLANE4& plane, const S_VECTOR4& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}
