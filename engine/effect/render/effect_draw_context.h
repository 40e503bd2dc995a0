// The lighting a display-list slot's primitives are built with: the frame's first
// directional light and ambient colour, the camera's frame, and the values the vertex
// formats read derived from them once per frame (byte colours, the four corner
// colours of camera-facing quads, the camera axes encoded as colours), with the format
// table and render-kind table the slot builds through.
#pragma once

#include <cstdint>

#include "engine/render/scene_light_set.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

struct S_EFFECT_FORMAT_ROW;

// Runtime record, laid out for 64 bits. Colours written as words are ARGB.
struct S_EFFECT_DRAW_CONTEXT {
  S_VECTOR4 vLightDirection;      // world space, as the light set gives it
  S_VECTOR4 vLightColor;
  S_VECTOR4 vViewLightDirection;  // x, y, z through the view's 3x3 part, w copied
  S_VECTOR4 vAmbient;
  S_MATRIX44 mCameraToWorld;      // rows: right, up, forward, eye
  uint32_t dwZero;
  uint32_t dwLitColor;            // ambient + light
  uint32_t dwLightColor;
  uint32_t dwAmbientColor;
  uint32_t adwCornerLit[4];       // min(ambient + f_k light, 1), alpha 255
  uint32_t adwCornerLight[4];     // min(f_k light, 1), alpha 255
  uint32_t dwCameraRight;         // (c + 1) x 127.5 per axis, alpha 0
  uint32_t dwCameraUp;            // (1 - c) x 127.5 per axis, alpha 0
  const S_EFFECT_FORMAT_ROW* pFormatTable;  // 32 rows
  const uint32_t* pRenderKindTable;         // 32 entries
};

// The view-space normals the corners of a camera-facing quad are lit with (corner k
// as the renderer numbers them: 0 = -a +b, 1 = -a -b, 2 = +a +b, 3 = +a -b).
inline constexpr S_VECTOR4 kEffectCornerNormals[4] = {{0.7071068f, -0.7071068f, -0.6f, 0.0f},
                                                      {0.7071068f, 0.7071068f, -0.6f, 0.0f},
                                                      {-0.7071068f, -0.7071068f, -0.6f, 0.0f},
                                                      {-0.7071068f, 0.7071068f, -0.6f, 0.0f}};

// A context as a slot starts with: no light, ambient (1, 1, 1, 1), white byte colours,
// identity camera frame, the engine's tables.
void EffectDrawContextInit(S_EFFECT_DRAW_CONTEXT* pContext);

// The frame's lights: without a light set ambient (1, 1, 1, 1) and no light; with one
// its first directional light (direction and colour; none clears the light) and its
// ambient colour.
void EffectDrawContextSetLights(S_EFFECT_DRAW_CONTEXT* pContext, const S_SCENE_LIGHT_SET* pLights);

// The camera frame (the rigid inverse of the view) and every derived value, from the
// lights already set and the view matrix.
void EffectDrawContextUpdate(S_EFFECT_DRAW_CONTEXT* pContext, const S_MATRIX44& mView);

// min(ambient + factor x light, 1) x 255 per channel, alpha 255 (bLit), or
// min(factor x light, 1) x 255 (!bLit), as an ARGB word.
uint32_t EffectLightColour(const S_EFFECT_DRAW_CONTEXT& context, float fFactor, bool bLit);

}  // namespace zeb2
