// What the actor code asks of a motion outside the model worker: the root displacement
// that a motion carries the actor by. Single nodes are sampled by EvaluateMotionNode
// (act_motion_commands.h), included here.
#pragma once

#include <cstdint>

#include "actor/motion/act_motion_commands.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CMotionData;
}

// Node numbers the actor code samples.
inline constexpr uint32_t kMotionRootNode = 1;

// The root displacement of a motion at a frame: the root node's position with y = 0
// and w = 1 (all zero but w when the motion does not drive the root).
void GetMotionRootDisplacement(const zeb2::CMotionData* pMotion, float fFrame, float (&vOut)[4]);
