// World points onto a 3D view's screen for the HUD's world-attached elements: a row
// vector through the view's world-to-screen matrix, divided by its fourth component.
#pragma once

#include <cmath>

#include "engine/system/math_helpers.h"

namespace hud_detail {

struct S_SCREEN_POINT {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The point in pixels and depth; false (and *pOut untouched) when the fourth component
// is 0 or anything is not finite: such a point lies in no view.
inline bool ProjectToScreen(const S_MATRIX44& mWorldToScreen, const S_VECTOR4& vPoint, S_SCREEN_POINT* pOut) {
  S_VECTOR4 o{};
  Vec4Transform(&o, &mWorldToScreen, &vPoint);
  if (o.w == 0.0f || !std::isfinite(o.w)) return false;
  const S_SCREEN_POINT s{o.x / o.w, o.y / o.w, o.z / o.w};
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) return false;
  *pOut = s;
  return true;
}

// Inside a view of the size: 0 <= X <= width, 0 <= Y <= height, 0 <= Z <= 1; a depth
// of exactly 1 is pulled in by 0.0001.
inline bool ProjectInsideView(const S_MATRIX44& mWorldToScreen, const S_VECTOR4& vPoint, float fWidth, float fHeight,
                              S_SCREEN_POINT* pOut) {
  S_SCREEN_POINT s;
  if (!ProjectToScreen(mWorldToScreen, vPoint, &s)) return false;
  if (!(s.x >= 0.0f && s.x <= fWidth && s.y >= 0.0f && s.y <= fHeight && s.z >= 0.0f && s.z <= 1.0f)) return false;
  if (s.z == 1.0f) s.z = 1.0f - 0.0001f;
  *pOut = s;
  return true;
}

}  // namespace hud_detail
