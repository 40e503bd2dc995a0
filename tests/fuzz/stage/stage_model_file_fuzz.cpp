// The stage's model files: the input read as one model set into a scene; every model
// kept has its own index, and everything is given back afterwards.
#include <cstddef>
#include <cstdint>

#include "app/core/game_heap.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/scene.h"
#include "stage/stage_build.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Made once and shared by all runs, so each run has to take its models out of it again.
zeb2::CScene* g_pScene = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  zeb2::CDX9GraphicsDevice* pDevice = fuzz::UseDevice();
  // The scene is created on the device, so the device has to exist first.
  g_pScene = zeb2::CScene::Create(pDevice, 1u << 20, nullptr);
  fuzz::Require(g_pScene != nullptr, "no scene");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const uint32_t uHeapFree = GetGameHeap().GetFreeBytes();
  SIndexedRef* pEntries = nullptr;
  uint32_t dwCount = 0;
  if (ReadStageModelFile(g_pScene, pData, static_cast<uint32_t>(nSize), &pEntries, &dwCount)) {
    // Allows one entry for each whole 16 bytes: an input of 40 bytes may give at most 2.
    fuzz::Require(dwCount <= nSize / 16, "more entries than the file could hold");
    for (uint32_t i = 0; i < dwCount; ++i) {
      // An empty slot must carry -1 and a filled one its own position, so slot 2 holds either -1
      // or 2.
      fuzz::Require(pEntries[i].pRef == nullptr ? pEntries[i].nValue == -1
                                                : pEntries[i].nValue == static_cast<int32_t>(i),
                    "a model entry has another index");
    }
    ReleaseStageModelEntries(pEntries, dwCount);
  } else {
    // A refusal must leave both outputs at their initial null and 0, since nothing is released on
    // this path.
    fuzz::Require(pEntries == nullptr && dwCount == 0, "a refused model file kept entries");
  }
  fuzz::RequireResourcesBack(mark, "stage model file");
  fuzz::Require(GetGameHeap().GetFreeBytes() == uHeapFree, "the model file kept game-heap blocks");
  return 0;
}
