/*
 * Turns a scene's light set and view matrix into the packed colours and view-space light direction
 * that effect vertices are built with. EffectDrawContextInit fills a neutral context,
 * EffectDrawContextSetLights stores the raw light and ambient, and EffectDrawContextUpdate derives
 * the rest from them. Update reads the stored lights, so it has to run after SetLights; until then
 * the byte colours still belong to the previous lights.
 */
#include "engine/effect/render/effect_draw_context.h"

#include <algorithm>

#include "engine/effect/render/effect_vertex_format.h"
#include "engine/system/math_values.h"

namespace zeb2 {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

uint32_t ColourBytes(float r, float g, float b, float a) {
  uint32_t c = 0;
  PackColourBGRA(&c, r * 255.0f, g * 255.0f, b * 255.0f, a * 255.0f);
  return c;
}

// A camera axis as colour bytes: (c + 1) x 127.5, or (1 - c) x 127.5 flipped; alpha 0.
uint32_t EncodeCameraAxis(const float* pAxis, bool bFlipped) {
  const float s = bFlipped ? -1.0f : 1.0f;
  const S_VECTOR4 v = {(s * pAxis[0] + 1.0f) * 127.5f, (s * pAxis[1] + 1.0f) * 127.5f, (s * pAxis[2] + 1.0f) * 127.5f,
                       0.0f};
  S_VECTOR4 clamped;
  // Rounding in the inverted matrix can push a component just past 1: 1.002 would give 255.255,
  // which the clamp brings back to 255.
  ClampVec4Components(&clamped, &v, 0.0f, 255.0f);
  uint32_t c = 0;
  PackColourBGRA(&c, clamped.x, clamped.y, clamped.z, 0.0f);
  return c;
}

}  // namespace

// Caps the top end but not the bottom, so callers must pass a factor of at least 0. Ambient 0.3,
// factor 0.5 and light 1.0 give 0.8, or 204.
uint32_t EffectLightColour(const S_EFFECT_DRAW_CONTEXT& context, float fFactor, bool bLit) {
  const S_VECTOR4& a = context.vAmbient;
  const S_VECTOR4& l = context.vLightColor;
  const float r = std::min((bLit ? a.x : 0.0f) + fFactor * l.x, 1.0f);
  const float g = std::min((bLit ? a.y : 0.0f) + fFactor * l.y, 1.0f);
  const float b = std::min((bLit ? a.z : 0.0f) + fFactor * l.z, 1.0f);
  return ColourBytes(r, g, b, 1.0f);
}

void EffectDrawContextInit(S_EFFECT_DRAW_CONTEXT* pContext) {
  *pContext = S_EFFECT_DRAW_CONTEXT{};
  pContext->vAmbient = {1.0f, 1.0f, 1.0f, 1.0f};
  pContext->vViewLightDirection = {};
  pContext->mCameraToWorld = kIdentity;
  pContext->dwLitColor = kWhite;
  pContext->dwLightColor = kWhite;
  pContext->dwAmbientColor = kWhite;
  for (uint32_t k = 0; k < 4; ++k) {
    pContext->adwCornerLit[k] = kWhite;
    pContext->adwCornerLight[k] = kWhite;
  }
  pContext->dwCameraRight = EncodeCameraAxis(&kIdentity.m[0], false);
  // Up is (0, 1, 0), which flipped encodes to 127.5, 0, 127.5 before packing.
  pContext->dwCameraUp = EncodeCameraAxis(&kIdentity.m[4], true);
  pContext->pFormatTable = EffectVertexFormatTable;
  pContext->pRenderKindTable = EffectRenderKindTable;
}

void EffectDrawContextSetLights(S_EFFECT_DRAW_CONTEXT* pContext, const S_SCENE_LIGHT_SET* pLights) {
  // Cleared first, so a set without a directional light can't keep the previous frame's.
  pContext->vLightDirection = {};
  pContext->vLightColor = {};
  if (pLights == nullptr) {
    pContext->vAmbient = {1.0f, 1.0f, 1.0f, 1.0f};
    return;
  }
  const S_SCENE_LIGHT_SUMMARY& s = pLights->summary;
  if (s.adwCount[kLightGroupDirectional] != 0 && s.apGroup[kLightGroupDirectional] != nullptr) {
    pContext->vLightDirection = s.apGroup[kLightGroupDirectional][0];
    pContext->vLightColor = s.apGroup[kLightGroupDirectional][1];
  }
  pContext->vAmbient = s.vAmbient;
}

void EffectDrawContextUpdate(S_EFFECT_DRAW_CONTEXT* pContext, const S_MATRIX44& mView) {
  S_EFFECT_DRAW_CONTEXT& c = *pContext;
  // A rigid inverse holds only for rotation plus translation; a view matrix with scale would give
  // wrong axes and eye.
  Matrix44InverseRigid(&c.mCameraToWorld, &mView);
  Vec4TransformNormal(&c.vViewLightDirection, &mView, &c.vLightDirection);
  c.dwZero = 0;
  const S_VECTOR4& a = c.vAmbient;
  const S_VECTOR4& l = c.vLightColor;
  c.dwLitColor = ColourBytes(a.x + l.x, a.y + l.y, a.z + l.z, a.w + l.w);
  c.dwLightColor = ColourBytes(l.x, l.y, l.z, l.w);
  c.dwAmbientColor = ColourBytes(a.x, a.y, a.z, a.w);
  for (uint32_t k = 0; k < 4; ++k) {
    const S_VECTOR4& n = kEffectCornerNormals[k];
    // Corners turned away from the light get 0 instead of subtracting from the ambient. A
    // view-space direction of (0.7071, 0, -0.7071) gives corner 0 about 0.5 + 0.424 = 0.924, while
    // corner 2 comes to -0.076 and is raised to 0.
    const float f = std::max(0.0f, n.x * c.vViewLightDirection.x + n.y * c.vViewLightDirection.y +
                                       n.z * c.vViewLightDirection.z);
    c.adwCornerLit[k] = EffectLightColour(c, f, true);
    c.adwCornerLight[k] = EffectLightColour(c, f, false);
  }
  c.dwCameraRight = EncodeCameraAxis(&c.mCameraToWorld.m[0], false);
  c.dwCameraUp = EncodeCameraAxis(&c.mCameraToWorld.m[4], true);
}

}  // namespace zeb2
