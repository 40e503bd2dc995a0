// The battle-end camera motions file ("camera/wlview.bin"): every motion slot looked
// up, and each motion found read by the scene's motion loader and sampled as the
// battle-end view samples it. Slots must stay inside the file and the scene heap must
// be as before.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/system/byte_array_stream.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "view/camera/view_control_manager.h"

namespace {

constexpr uint32_t kSceneHeapSize = 1u << 20;
zeb2::CScene* g_pScene = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pScene = zeb2::CScene::Create(fuzz::UseDevice(), kSceneHeapSize, nullptr);
  fuzz::Require(g_pScene != nullptr, "scene not created");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const uint32_t dwHeapUsed = g_pScene->GetHeap()->GetUsedSize();
  const int32_t nHeapBlocks = g_pScene->GetHeap()->CountBlocks();
  const std::span<const uint8_t> image(pData, nSize);
  for (uint32_t k = 0; k <= kWinLoseMotionCount; ++k) {
    const std::span<const uint8_t> motion = FindWinLoseViewMotion(image, k);
    if (motion.empty()) continue;
    fuzz::Require(k < kWinLoseMotionCount, "a motion past the 56 slots");
    fuzz::Require(motion.data() >= pData && motion.data() + motion.size() <= pData + nSize,
                  "a motion lies outside the file");
    zeb2::CByteArrayInputStream stream;
    stream.Open(motion.data(), 0, static_cast<uint32_t>(motion.size()));
    zeb2::CMotionData* pMotion = g_pScene->LoadMotionData(&stream);
    if (pMotion == nullptr) continue;
    volatile float fSink = 0.0f;
    for (float fTime : {0.0f, 0.5f, 1.0f, 100.0f}) {
      float afEye[3] = {}, afTarget[3] = {}, fRoll = 0.0f, fFieldOfView = 0.0f, fExtra = 0.0f;
      pMotion->SampleEntry(0, 0, fTime, afEye, afTarget, &fRoll, &fFieldOfView, &fExtra);
      fSink = fSink + afEye[0] + afTarget[0] + fRoll + fFieldOfView + fExtra;
    }
    fuzz::Require(pMotion->Release() == 0, "the motion is still referenced");
  }
  fuzz::Require(g_pScene->GetHeap()->GetUsedSize() == dwHeapUsed && g_pScene->GetHeap()->CountBlocks() == nHeapBlocks,
                "scene heap memory leaked");
  return 0;
}
