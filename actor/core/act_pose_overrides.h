// The pose-override list of a frame: per-node edits that the model worker applies on top
// of the motion (foot IK rotations, weapon and body overrides). The list keeps the values
// its entries point at, so it must stay in place until the worker has run the command
// half that names it.
#pragma once

#include <cstdint>

#include "engine/scene/motion/model_animation.h"
#include "engine/system/math_helpers.h"

inline constexpr uint32_t kPoseOverrideCapacity = 100;

struct S_POSE_OVERRIDES {
  S_VECTOR4 avValue[kPoseOverrideCapacity];
  zeb2::S_POSE_OVERRIDE aEntry[kPoseOverrideCapacity];
  uint8_t byCount;

  uint32_t Room() const { return byCount < kPoseOverrideCapacity ? kPoseOverrideCapacity - byCount : 0; }
  // Appends {node, mode, value} at the count; false (nothing written) when full.
  bool Append(int16_t nNode, uint8_t byMode, const S_VECTOR4& vValue) {
    if (byCount >= kPoseOverrideCapacity) return false;
    avValue[byCount] = vValue;
    aEntry[byCount] = {static_cast<uint16_t>(nNode), byMode, 0, &avValue[byCount]};
    ++byCount;
    return true;
  }
};
