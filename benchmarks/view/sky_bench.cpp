// One view's sky step on the recording device (budget 50 µs): the sky plane's values
// and draw, the sun's projection and sprite, the cloud backdrop's turn and draw and
// the lens flare's visibility and flare passes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/render/texture_file.h"
#include "engine/scene/camera.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "view/sky/sky_plane.h"
#include "view/sky/sky_shaders.h"
#include "view/stage_draw/stage_shader_set.h"
#include "view/sky/sun_moon.h"
#include "view/core/view.h"

namespace {

// Builds the texture's bytes in memory from a seed and loads them as if from a file. The bytes and
// the stream end with this call, so the returned texture must not depend on either of them.
zeb2::CDX9TexContext* LoadTexture(zeb2::CDX9GraphicsDevice* pDevice, uint8_t bySeed) {
  const std::vector<uint8_t> bytes = tools::BuildSkyTexture(bySeed);
  zeb2::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  return zeb2::LoadTextureFile(&stream, pDevice, 0);
}

// The maker is a template parameter, so one helper serves both the sky plane's and the cloud
// backdrop's creation function. It is called while the library bytes are still alive, because the
// stream reads out of them.
template <class TMake>
zeb2::CShader* MakeShader(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFile, TMake make) {
  const std::vector<uint8_t> library = tools::BuildLhszLibrary(tools::MakeStageShaderLibrary(dwFile));
  zeb2::CByteArrayInputStream stream;
  stream.Open(library.data(), 0, static_cast<uint32_t>(library.size()));
  return make(pDevice, &stream);
}

// Sets up a device, heap, scene, shaders and sky objects once, then times only the per-view step.
void BM_SkyStepOfAView(benchmark::State& state) {
  bench::SHeadlessDevice device;
  if (!device.StartDevice(1280, 720)) {
    state.SkipWithError("no device");
    return;
  }
  // 16u << 20 is 16,777,216 bytes, exactly 4,096 blocks of 4,096, because aligned_alloc expects a
  // size that is a multiple of the alignment.
  constexpr size_t kRegionSize = 16u << 20;
  void* pRegion = std::aligned_alloc(4096, kRegionSize);
  GetGameHeap().LayRegion(pRegion, kRegionSize);
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 3;
  GetGpuTier(facts);
  zeb2::CDX9GraphicsDevice* pDevice = device.pDevice;
  zeb2::CScene* pScene = zeb2::CScene::Create(pDevice, 1u << 20, nullptr);
  zeb2::CSceneContext* pContext = pScene != nullptr ? pScene->CreateSceneContext(0x8001) : nullptr;
  zeb2::CMaterialShaderTable table;
  table.Init(pScene);
  zeb2::CShader* pSky = MakeShader(pDevice, kSkyPlaneShaderFileId, &CreateSkyPlaneShader);
  zeb2::CShader* pCloudShader = MakeShader(pDevice, kCloudBackdropShaderFileId, &CreateCloudBackdropShader);
  zeb2::CDX9TexContext* pCloudTexture = LoadTexture(pDevice, 10);
  // One test covers the whole chain: a scene that could not be made leaves the context null as
  // well.
  if (pScene == nullptr || pContext == nullptr || pSky == nullptr || pCloudShader == nullptr ||
      pCloudTexture == nullptr) {
    state.SkipWithError("the scene, the sky shaders or the texture could not be made");
    return;
  }
  table.Bind(table.AddShader(kSkyPlaneShaderKind, pSky));
  table.Bind(table.AddShader(kCloudBackdropShaderKind, pCloudShader));

  CSkyPlane sky;
  CCloudBackdrop cloud;
  sky.Setup(pDevice);
  cloud.SetupWithTexture(pDevice, pCloudTexture);
  CSun sun;
  sun.m_pTexture = LoadTexture(pDevice, 1);
  sun.m_fSize = kSunSize;
  // The sun has to be placed before the camera is set up, because the camera's target is worked
  // out from m_vPosition.
  sun.Place(kDefaultSkyLightDirection, 0);
  CLensFlare flare;
  flare.m_fWidth = kLensFlareSize;
  flare.m_fHeight = kLensFlareSize;
  flare.m_pTexture = LoadTexture(pDevice, 3);
  const std::vector<uint8_t> flareProgram = tools::BuildLensFlareProgram();
  const std::vector<uint8_t> visibilityProgram = tools::BuildLensFlareVisibilityProgram();
  flare.m_pFlareProgram = pDevice->CreatePixelShader(flareProgram.data(), flareProgram.size());
  flare.m_pVisibilityProgram = pDevice->CreatePixelShader(visibilityProgram.data(), visibilityProgram.size());
  // The flare's visibility pass gets a target of a single texel.
  flare.m_pVisibility = pDevice->CreateRenderTargetTexture(1, 1, 1, zeb2::kDX9FormatA8R8G8B8, 0);

  zeb2::CCamera camera;
  const S_VECTOR4 eye{40000.0f, 1500.0f, 20000.0f, 1.0f};
  // The target is the eye plus a thousandth of the sun's position, so the camera looks along that
  // vector whatever the light direction is. A component of 50,000 moves the target by 50.
  const S_VECTOR4 target{40000.0f + sun.m_vPosition.x * 0.001f, 1500.0f + sun.m_vPosition.y * 0.001f,
                         20000.0f + sun.m_vPosition.z * 0.001f, 1.0f};
  // 0.61086524 is 35 degrees in radians, and 16/9 is the shape of the 1280 by 720 device.
  camera.Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.0f, 0.61086524f, 64.0f, 150000.0f, 16.0f / 9.0f, 1.0f);
  camera.Update(true, true);
  // With a zero normal and a constant of 1, each plane gives 1 for any point, so the sun's place
  // cannot change the outcome of a plane test.
  const S_VECTOR4 planes[5] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  S_VIEW_FOG fog{};
  fog.fEnd = 60000.0f;

  // One device scene for the whole run: opening one clears the whole target, which is
  // the frame's cost, not the sky's.
  pDevice->BeginScene(0xFF000000u, 1.0f);
  // Read after the setup, so the counter covers the loop's draws alone.
  const uint32_t dwDrawsBefore = pDevice->GetDrawCount();
  for (auto _ : state) {
    cloud.Update(1.0f / 60.0f);
    pScene->Begin(&camera, nullptr, pContext);
    sky.UpdateView(&camera, pContext, &fog);
    sky.Render(pScene);
    pScene->End();
    pScene->Begin(&camera, nullptr, pContext);
    sun.Update(planes, &camera);
    sun.Render(pScene);
    // Set again before each draw, so every iteration enters Render with the same two values.
    cloud.m_byVariantFlag = 0;
    cloud.m_dwVariantId = 0;
    cloud.Render(pScene);
    pScene->End();
    pScene->Begin(&camera, nullptr, pContext);
    // The flare reads the sun, so it comes after the sun's update for the same iteration.
    flare.Update(&sun);
    flare.Render(pScene);
    pScene->End();
  }
  // Flushed before the count is read, so primitives still waiting are not left out. 5,000 draws
  // over 1,000 iterations would show as 5.
  pDevice->FlushPrimitives();
  state.counters["draws_per_step"] =
      static_cast<double>(pDevice->GetDrawCount() - dwDrawsBefore) / static_cast<double>(state.iterations());
  pDevice->EndScene();
  state.counters["flare_alpha"] = static_cast<double>(flare.m_nAlpha);

  // The sky objects and the table go before the context and the scene they were used with.
  flare.Release();
  sun.ReleaseTexture();
  cloud.Release();
  sky.Release();
  table.Release();
  zeb2::CDX9System::ReleaseResource(pCloudTexture);
  zeb2::CDX9System::ReleaseResource(pContext);
  zeb2::CDX9System::ReleaseResource(pScene);
  // The heap lets go of the region before its memory is freed, and the device stops last.
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
  device.StopDevice();
}
BENCHMARK(BM_SkyStepOfAView)->Unit(benchmark::kMicrosecond);

}  // namespace
