// A single skeleton node of a motion at a frame, sampled on the calling thread: what
// the actor code asks of a motion outside the model worker (a node's rotation, the
// root displacement that a motion carries the actor by).
#pragma once

#include <cstdint>

#include "engine/render/math_helpers.h"

namespace zeb2 {
class CMotionData;
}

// Node numbers the actor code samples.
inline constexpr uint32_t kMotionRootNode = 1;

// The rotation and position of node dwNode in the motion's first entry at the frame
// (sixtieths of a second, clamped into the motion). False, with the identity rotation
// and the origin (w 1), when there is no motion or no track drives the node.
bool SampleMotionNode(const zeb2::CMotionData* pMotion, uint32_t dwNode, float fFrame, S_QUATERNION* pRotation,
                      S_VECTOR4* pPosition);

// The root displacement of a motion at a frame: the root node's position with y = 0
// and w = 1 (all zero but w when the motion does not drive the root).
void GetMotionRootDisplacement(const zeb2::CMotionData* pMotion, float fFrame, float (&vOut)[4]);

// v' = q v q* for a unit quaternion.
S_VECTOR4 RotateByQuaternion(const S_QUATERNION& q, const S_VECTOR4& v);
