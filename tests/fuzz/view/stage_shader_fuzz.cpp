// The stage's shader libraries: each input made into the stage's own shader classes
// (the ground's, with its shadow switch, the sky plane's, the cloud backdrop's and the
// flowing water's, the battle shadow map's with its mapper) as the stage's shader
// loaders make them, then drawn through each
// pass. Everything made is released, and the engine memory and device objects must be
// as before.
#include <cstddef>
#include <cstdint>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/lsp_shadow_mapper.h"
#include "engine/shader/shader.h"
#include "engine/shader/water_shader.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "view/stage_draw/battle_shadow_map.h"
#include "view/terrain/landscape_shader.h"
#include "view/sky/sky_shaders.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
// The shadow map's mapper, made once: its shaders hold a reference while they live.
zeb2::CLSPShadowMapper* g_pMapper = nullptr;

void DrawShader(zeb2::CShader* pShader) {
  if (pShader->Begin()) {
    const uint32_t uPasses = pShader->GetPassCount();
    for (uint32_t uPass = 0; uPass < uPasses && uPass < 16; ++uPass) {
      if (!pShader->SetPass(uPass)) continue;
      pShader->CommitChanges();
      pShader->ResetPass();
    }
    pShader->End();
  }
  // The next draw binds its own programs; nothing of this shader stays bound.
  g_pDevice->SetVertexShader(nullptr);
  g_pDevice->SetPixelShader(nullptr);
  for (uint32_t uStage = 0; uStage < 16; ++uStage) g_pDevice->SetTexture(uStage, nullptr, false);
}

template <class T>
void MakeAndDraw(const uint8_t* pData, uint32_t uSize, T* (*pfnCreate)(zeb2::CDX9GraphicsDevice*, zeb2::IInputStream*),
                 const char* pszWhere) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  zeb2::CByteArrayInputStream stream;
  stream.Open(pData, 0, uSize);
  if (T* pShader = pfnCreate(g_pDevice, &stream)) {
    DrawShader(pShader);
    zeb2::CDX9System::ReleaseResource(pShader);
  }
  fuzz::RequireResourcesBack(mark, pszWhere);
}

zeb2::CStreamWaterShader* CreateStreamWater(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<zeb2::CStreamWaterShader>(pDevice, pStream);
}

// The ground shader also switches its shadow on and off, as the ground's draw does.
Terrain::CLandscapeShader* CreateGroundWithSwitch(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  Terrain::CLandscapeShader* pShader = Terrain::CreateLandscapeShader(pDevice, pStream);
  if (pShader != nullptr) {
    Terrain::SwitchShaderShadow(pShader, true);
    Terrain::SwitchShaderShadow(pShader, false);
  }
  return pShader;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pDevice = fuzz::UseDevice();
  Terrain::RegisterShadowSwitchAccessory();
  g_pMapper = zeb2::CShadowMapper::Create<zeb2::CLSPShadowMapper>(g_pDevice->GetDeviceAllocator());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const auto uSize = static_cast<uint32_t>(nSize);
  MakeAndDraw(pData, uSize, &CreateGroundWithSwitch, "ground shader");
  MakeAndDraw(pData, uSize, &CreateSkyPlaneShader, "sky plane shader");
  MakeAndDraw(pData, uSize, &CreateCloudBackdropShader, "cloud backdrop shader");
  MakeAndDraw(pData, uSize, &CreateStreamWater, "stream water shader");
  {
    // The battle shadow map's maker reads the image itself (its magic first).
    const fuzz::SResourceMark mark = fuzz::MarkResources();
    if (zeb2::CShader* pShader = CreateStageShadowShader(g_pDevice, pData, uSize, g_pMapper)) {
      DrawShader(pShader);
      zeb2::CDX9System::ReleaseResource(pShader);
    }
    fuzz::RequireResourcesBack(mark, "shadow map shader");
  }
  return 0;
}
