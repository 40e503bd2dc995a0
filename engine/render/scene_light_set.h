// The lights, fog and camera a scene hands to the shader state manager when its
// drawing begins. The scene owns the memory; the manager reads it through the
// pointer until the next scene begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/camera_record.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class CResource;

// Light groups, in the order of the counts and records below.
enum : uint32_t {
  kLightGroupDirectional = 0,
  kLightGroupPoint = 1,
  kLightGroupSpot = 2,
  kLightGroupHemisphere = 3,
  kLightGroupCount = 4,
};

// float4 units of one light record of each group:
// directional: direction, colour;
// point: position, colour, ambient, attenuation;
// spot: position, direction, colour, ambient, attenuation, cone;
// hemisphere: axis, colour, ground colour.
inline constexpr uint32_t kLightRecordSize[kLightGroupCount] = {2, 4, 6, 3};

struct S_SCENE_LIGHT_SUMMARY {
  uint32_t adwCount[kLightGroupCount];
  const S_VECTOR4* apGroup[kLightGroupCount];  // records of each group, or null
  S_VECTOR4 vAmbient;                          // zero when not set
};

// Words of the pass constants.
enum : uint32_t {
  kPassFogColor = 0,    // four floats
  kPassFogWanted = 4,   // non-zero: the scene wants fog
  kPassFogNear = 5,     // float
  kPassFogFar = 6,      // float
  kPassScatterE = 7,    // float: strength
  kPassScatterB = 8,    // three floats
  kPassScatterBB = 11,  // float
  kPassScatterC = 12,   // three floats
  kPassScatterG = 15,   // float
  kPassConstantCount = 16,
};

struct S_SCENE_LIGHT_SET {
  S_SCENE_LIGHT_SUMMARY summary;
  uint32_t adwPassConstants[kPassConstantCount];  // floats stored as their bits, except the fog-wanted word
  const S_CAMERA* pCamera;                        // the scene's copy of the camera record
  CResource* pExtra;                              // the scene's extra resource (the shadow provider when it is one)
};

static_assert(offsetof(S_SCENE_LIGHT_SET, adwPassConstants) == sizeof(S_SCENE_LIGHT_SUMMARY));

}  // namespace zeb2
