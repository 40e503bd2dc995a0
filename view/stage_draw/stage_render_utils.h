// Device and shader settings the stage passes, the water reflection and the briefing
// map use while they draw.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/math_helpers.h"
#include "engine/shader/water_shader.h"
#include "engine/scene/scene.h"

// The clip-plane enable word, sent only when it differs from the one the device holds.
inline void SetClipPlaneEnable(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwMask) {
  if (pDevice != nullptr) pDevice->SetClipPlaneEnable(dwMask);
}
// Clip plane 0 (a, b, c, d), sent only when it differs from the plane the device holds.
inline void SetClipPlane0(zeb2::CDX9GraphicsDevice* pDevice, const float* pfPlane) {
  if (pDevice != nullptr) pDevice->SetClipPlane(0, pfPlane);
}
// The water shader's projected texture (the reflection target) and its projection.
inline void SetProjectedTexture(zeb2::CWaterShaderBase* pShader, zeb2::CDX9Texture* pTexture) {
  if (pShader != nullptr) pShader->SetProjectedTexture(pTexture);
}
inline void SetProjectedTextureMatrix(zeb2::CWaterShaderBase* pShader, const S_MATRIX44& m) {
  if (pShader != nullptr) pShader->SetProjectedTextureMatrix(m);
}
// The light environment's ambient record (the reflection brightens it for the sky);
// null without an environment or without an ambient colour.
inline S_VECTOR4* GetPackedVariant(const zeb2::CSceneContext* pContext) {
  return pContext != nullptr ? pContext->GetAmbientRecord() : nullptr;
}
