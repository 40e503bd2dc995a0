// Shader libraries ("LHSZ") through each of the ten creators of the effect shader
// pack's game items, as the effect hub runs them for items 1 to 7 and 9 to 11 (the
// decorated form when the library lists accessories that have creators). Each shader
// that is made is begun, committed and ended once on the recording device (the effect
// shaders over a frame with kind 0, the screen-effect shaders over pass 0) and
// released; the engine memory and the device objects must be as before. (The library
// reader itself is the shader_file target's.)
#include <cstddef>
#include <cstdint>

#include "effect/shaders/effect_shader_loaders.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kItems[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11};

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
zeb2::S_CAMERA g_Camera{};

void UseShader(zeb2::CShader* pShader, zeb2::IEffectShader* pFace) {
  if (!g_pDevice->BeginScene(0xFF000000u, 1.0f)) return;
  if (auto* pEffect = dynamic_cast<zeb2::CZEB2EffectShader*>(pShader)) {
    if (pEffect->PrepareFrame(nullptr, &g_Camera, nullptr, nullptr, 0, 0)) {
      pFace->Begin(nullptr, 0);
      pShader->CommitChanges();
      pFace->End(nullptr);
      pFace->EndFrame(nullptr);
    }
  } else if (pShader->Begin()) {
    if (pShader->SetPass(0)) {
      pShader->CommitChanges();
      pShader->ResetPass();
    }
    pShader->End();
  }
  g_pDevice->EndScene();
  // The next run binds its own programs and textures; nothing of this shader stays bound.
  g_pDevice->SetVertexShader(nullptr);
  g_pDevice->SetPixelShader(nullptr);
  for (uint32_t uStage = 0; uStage < 8; ++uStage) g_pDevice->SetTexture(uStage, nullptr, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  g_pDevice = fuzz::UseDevice();
  g_Camera.m_mView = zeb2::kIdentity;
  g_Camera.m_mProjection = zeb2::kIdentity;
  g_Camera.m_mViewProjection = zeb2::kIdentity;
  g_Camera.m_fNear = 1.0f;
  g_Camera.m_fFar = 100.0f;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  for (uint32_t dwItem : kItems) {
    zeb2::CByteArrayInputStream stream;
    stream.Open(pData, 0, static_cast<uint32_t>(nSize));
    zeb2::IEffectShader* pFace = nullptr;
    zeb2::CShader* pShader = Effect::LoadEffectShaderItem(dwItem, g_pDevice, &stream, &pFace);
    stream.Close();
    if (pShader == nullptr) continue;
    fuzz::Require((pFace != nullptr) == (dwItem <= 4), "an effect shader item without its effect-shader face");
    UseShader(pShader, pFace);
    zeb2::CDX9System::ReleaseResource(pShader);
  }
  fuzz::RequireResourcesBack(mark, "effect shader pack");
  return 0;
}
