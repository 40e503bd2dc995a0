// The engine device and the platform device below it hold references on what the last
// draws bound; a test or a fuzz run lets go of them before it releases the resources.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"

namespace test_support {

inline void UnbindDrawState(zeb2::CDX9GraphicsDevice* pDevice) {
  if (pDevice == nullptr) return;
  pDevice->SetVertexDeclaration(nullptr);
  pDevice->SetStreamSource(0, nullptr, 0, 0);
  pDevice->SetIndexStream(nullptr);
  pDevice->SetVertexShader(nullptr);
  pDevice->SetPixelShader(nullptr);
  for (uint32_t i = 0; i < 8; ++i) pDevice->SetTexture(i, nullptr, false);
  plat::IGfxDevice* pD3D = pDevice->GetD3DDevice();
  pD3D->SetStreamSource(0, nullptr, 0, 0);
  pD3D->SetIndices(nullptr);
  pD3D->SetVertexDeclaration(nullptr);
  pD3D->SetVertexShader(nullptr);
  pD3D->SetPixelShader(nullptr);
  for (uint32_t i = 0; i < 8; ++i) pD3D->SetTexture(i, nullptr);
}

}  // namespace test_support
