/*
 * Reduces a motion's root sample to its horizontal travel, and rotates vectors by a quaternion
 * using cross products.
 */
#include "actor/motion_node_sample.h"

void GetMotionRootDisplacement(const zeb2::CMotionData* pMotion, float fFrame, float (&vOut)[4]) {
  S_VECTOR4 v{};
  EvaluateMotionNode(pMotion, fFrame, kMotionRootNode, nullptr, &v);
  vOut[0] = v.x;
  vOut[1] = 0.0f;
  vOut[2] = v.z;
  vOut[3] = 1.0f;
}

S_VECTOR4 RotateByQuaternion(const S_QUATERNION& q, const S_VECTOR4& v) {
  // t = 2 (q.xyz × v); v' = v + w t + q.xyz × t
  const float tx = 2.0f * (q.y * v.z - q.z * v.y);
  const float ty = 2.0f * (q.z * v.x - q.x * v.z);
  const float tz = 2.0f * (q.x * v.y - q.y * v.x);
  // A quarter turn about y (y = w = 0.7071) takes (1, 0, 0) to (0, 0, -1).
  return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
          v.z + q.w * tz + (q.x * ty - q.y * tx), v.w};
}
