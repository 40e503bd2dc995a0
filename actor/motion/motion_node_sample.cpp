/*
 * Samples a motion's root node and keeps x and z, dropping the height.
 */
#include "actor/motion/motion_node_sample.h"

void GetMotionRootDisplacement(const zeb2::CMotionData* pMotion, float fFrame, float (&vOut)[4]) {
  S_VECTOR4 v{};
  EvaluateMotionNode(pMotion, fFrame, kMotionRootNode, nullptr, &v);
  vOut[0] = v.x;
  vOut[1] = 0.0f;
  vOut[2] = v.z;
  vOut[3] = 1.0f;
}
