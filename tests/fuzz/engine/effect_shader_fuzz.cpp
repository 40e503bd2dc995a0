// Effect shader libraries ("LHSZ") through CreateZEB2EffectShader, the creation the
// effect hub runs for its effect shaders (the decorated form when the library lists
// accessories that have creators). A shader that is made then draws one slot holding
// a record of every render kind (0 to 26, and one beyond) on the recording device,
// plainly and with a stencil mask, with the frame-buffer copy target and a texture set
// bound. Everything is released, and the engine memory and device objects must be as
// before. (The library reader itself is the shader_file target's.)
#include <cstddef>
#include <cstdint>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/shader/zeb2_effect_shader.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kKinds = 28;

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
zeb2::CDX9EffectRenderer* g_pRenderer = nullptr;
zeb2::CDX9Texture* g_pTarget = nullptr;
zeb2::CDX9TexContext* g_pTextures = nullptr;
zeb2::S_EFFECT_DISPLAY_SLOT g_Slot{};
zeb2::S_EFFECT_DRAW_RECORD g_aRecords[kKinds]{};

void MakeSlot() {
  g_Slot.pVertexStream = g_pDevice->CreateVertexStream(4 * sizeof(zeb2::S_EFFECT_VERTEX), 1, nullptr);
  fuzz::Require(g_Slot.pVertexStream != nullptr, "no vertex stream for the slot");
  g_Slot.pRecords = g_aRecords;
  g_Slot.dwRecordCount = kKinds;
  zeb2::EffectDrawContextInit(&g_Slot.context);
  g_Slot.camera.m_mView = zeb2::kIdentity;
  g_Slot.camera.m_mProjection = zeb2::kIdentity;
  g_Slot.camera.m_mViewProjection = zeb2::kIdentity;
  g_Slot.camera.m_fNear = 1.0f;
  g_Slot.camera.m_fFar = 100.0f;
  for (uint32_t k = 0; k < kKinds; ++k) {
    // Every other record through the stencil, the others with texture 0 of the set.
    g_aRecords[k] = {zeb2::PackEffectDrawWord(zeb2::kEffectDrawTriangleStrip, k % 5, k % 3, 4, k % 2), 0, k, 0,
                     k % 2 != 0 ? nullptr : g_pTextures};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pDevice = fuzz::UseDevice();
  g_pRenderer = new zeb2::CDX9EffectRenderer();
  fuzz::Require(g_pRenderer->Setup(g_pDevice), "the effect renderer did not set up");
  g_pTarget = g_pDevice->CreateRenderTargetTexture(64, 64, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  fuzz::Require(g_pTarget != nullptr, "no frame-buffer copy target");
  g_pTextures = g_pDevice->CreateTexContext(2, 2, 0);
  fuzz::Require(g_pTextures != nullptr, "no texture set");
  g_pTextures->GetEntryPointers()[0] = g_pTarget->GetEntry();
  MakeSlot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  zeb2::CByteArrayInputStream stream;
  stream.Open(pData, 0, static_cast<uint32_t>(nSize));
  if (zeb2::CZEB2EffectShader* pShader = zeb2::CreateZEB2EffectShader(g_pDevice, &stream)) {
    pShader->SetSecondTexture(g_pTarget, 1, nullptr, false);
    if (g_pDevice->BeginScene(0xFF000000u, 1.0f)) {
      for (uint32_t dwMask : {0u, 0xFFu}) {
        g_Slot.dwStencilMask = dwMask;
        g_pRenderer->DrawSlot(&g_Slot, pShader, nullptr, 0);
      }
      g_pDevice->EndScene();
    }
    pShader->SetSecondTexture(nullptr, 0, nullptr, false);
    // The next run binds its own programs and textures; nothing of this shader stays bound.
    g_pDevice->SetVertexShader(nullptr);
    g_pDevice->SetPixelShader(nullptr);
    for (uint32_t uStage = 0; uStage < 8; ++uStage) g_pDevice->SetTexture(uStage, nullptr, false);
    zeb2::CDX9System::ReleaseResource(pShader);
  }
  fuzz::RequireResourcesBack(mark, "effect shader");
  return 0;
}
