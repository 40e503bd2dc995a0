/*
 * Derives six clip planes from a matrix by adding a signed column to column 3, with two parallel
 * tables choosing column and sign.
 */
#include "view/core/frustum_planes.h"

void BuildFrustumPlanes(const S_MATRIX44* pMatrix, S_PLANE4* pPlanes, bool bNormalise) {
  const float* m = pMatrix->m;
  // (column, sign) added to column 3 for each plane.
  static constexpr int kColumn[6] = {0, 0, 1, 1, 2, 2};
  // Column 1 takes its minus sign first, which puts top before bottom; callers that index the
  // planes depend on this order.
  static constexpr double kSign[6] = {1.0, -1.0, -1.0, 1.0, 1.0, -1.0};
  for (int i = 0; i < 6; ++i) {
    const int k = kColumn[i];
    const double s = kSign[i];
    S_PLANE4& plane = pPlanes[i];
    plane.x = static_cast<float>(static_cast<double>(m[3]) + s * m[k]);
    plane.y = static_cast<float>(static_cast<double>(m[7]) + s * m[4 + k]);
    plane.z = static_cast<float>(static_cast<double>(m[11]) + s * m[8 + k]);
    plane.w = static_cast<float>(static_cast<double>(m[15]) + s * m[12 + k]);
    if (bNormalise) {
      const float fLength = Sqrtf(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
      if (fLength > 0.0f) {
        plane.x /= fLength;
        plane.y /= fLength;
        plane.z /= fLength;
        // The offset is scaled with the normal, otherwise PlaneDistance would not give true
        // distances.
        plane.w /= fLength;
      }
    }
  }
}
