// The briefing map's files: the input read as a model set into a scene (each model
// handed to it, everything given back afterwards), and as a height map whose heights
// are asked at points on, beside and far off the map.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/scene.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "view/briefing/briefing_scene.h"

namespace {

zeb2::CScene* g_pScene = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  zeb2::CDX9GraphicsDevice* pDevice = fuzz::UseDevice();
  g_pScene = zeb2::CScene::Create(pDevice, 1u << 20, nullptr);
  fuzz::Require(g_pScene != nullptr, "no scene");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const uint32_t uHeapFree = GetGameHeap().GetFreeBytes();
  const auto uSize = static_cast<uint32_t>(nSize);

  SIndexedRef* pEntries = nullptr;
  uint32_t dwCount = 0;
  if (ReadBriefingModelSet(g_pScene, pData, uSize, &pEntries, &dwCount)) {
    for (uint32_t i = 0; i < dwCount; ++i) {
      fuzz::Require(pEntries[i].pRef == nullptr || pEntries[i].nValue == static_cast<int32_t>(i),
                    "a model entry has another index");
    }
    ReleaseBriefingModelSet(pEntries, dwCount);
  } else {
    fuzz::Require(pEntries == nullptr && dwCount == 0, "a refused model set kept entries");
  }
  fuzz::RequireResourcesBack(mark, "model set");
  fuzz::Require(GetGameHeap().GetFreeBytes() == uHeapFree, "the model set kept game-heap blocks");

  if (CheckBriefingHeightMap(pData, uSize)) {
    const float afPoints[][2] = {{-25.0f, 0.0f}, {0.0f, 0.0f},     {15.0f, 35.0f}, {1e9f, 1e9f},
                                 {-1e9f, 5.0f},  {NAN, 1.0f},      {7.0f, NAN},    {INFINITY, -INFINITY}};
    for (const auto& p : afPoints) {
      const float h = GetBriefingMapHeight(pData, p[0], p[1]);
      fuzz::Require(h >= -128.0f && h <= 127.0f, "a height outside a signed byte");
    }
  }
  return 0;
}
