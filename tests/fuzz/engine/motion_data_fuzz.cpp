// Motion files ("_A1G") as the scene loads them, then sampled the way model animation
// and the camera do: every track of every entry at times across the motion's length,
// bone tracks into a sample over rest poses and camera tracks into their values. The
// motion is released and the scene heap must be as before.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/system/byte_array_stream.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kSceneHeapSize = 1u << 20;
constexpr uint32_t kMaxTracks = 256;

zeb2::CScene* g_pScene = nullptr;
zeb2::S_MODEL_REST_POSE g_aRestPoses[4] = {};

void SampleMotion(const zeb2::CMotionData& motion) {
  volatile float fSink = 0.0f;
  const float fLength = motion.GetLength();
  const float afTimes[] = {0.0f, 0.5f, std::isfinite(fLength) ? fLength * 0.5f : 1.0f,
                           std::isfinite(fLength) ? fLength : 2.0f, -1.0f};
  for (uint32_t dwEntry = 0; dwEntry < 4; ++dwEntry) {
    if (!motion.HasEntry(dwEntry)) continue;
    const uint32_t dwTracks = motion.GetTrackCount(dwEntry);
    for (uint32_t dwTrack = 0; dwTrack < dwTracks && dwTrack < kMaxTracks; ++dwTrack) {
      uint32_t dwBone = 0;
      const zeb2::S_MOTION_TRACK* pTrack = motion.GetTrack(dwEntry, dwTrack, &dwBone);
      if (pTrack == nullptr) continue;
      const int32_t nCurves = zeb2::GetMotionCurveCount(pTrack->dwKind);
      for (float fTime : afTimes) {
        for (int32_t c = 0; c < nCurves; ++c) fSink = fSink + zeb2::EvaluateCurve(pTrack, static_cast<uint32_t>(c), fTime);
        zeb2::S_MOTION_SAMPLE sample{};
        zeb2::SampleBoneTrack(&sample, pTrack, dwBone % 4, fTime, g_aRestPoses);
        float afA[3] = {}, afB[3] = {}, f0 = 0.0f, f1 = 0.0f, f2 = 0.0f;
        motion.SampleEntry(dwEntry, dwTrack, fTime, afA, afB, &f0, &f1, &f2);
        fSink = fSink + sample.vScale.x + afA[0] + afB[0] + f0 + f1 + f2;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pScene = zeb2::CScene::Create(fuzz::UseDevice(), kSceneHeapSize, nullptr);
  fuzz::Require(g_pScene != nullptr, "scene not created");
  for (zeb2::S_MODEL_REST_POSE& pose : g_aRestPoses) {
    pose.afScale[0] = pose.afScale[1] = pose.afScale[2] = 1.0f;
    pose.nParent = -1;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const uint32_t dwHeapUsed = g_pScene->GetHeap()->GetUsedSize();
  const int32_t nHeapBlocks = g_pScene->GetHeap()->CountBlocks();
  zeb2::CByteArrayInputStream stream;
  stream.Open(pData, 0, static_cast<uint32_t>(nSize));
  if (zeb2::CMotionData* pMotion = g_pScene->LoadMotionData(&stream)) {
    fuzz::Require(pMotion->GetDataSize() <= nSize, "a motion holds more bytes than its file");
    SampleMotion(*pMotion);
    fuzz::Require(pMotion->Release() == 0, "the motion is still referenced");
  }
  fuzz::Require(g_pScene->GetHeap()->GetUsedSize() == dwHeapUsed && g_pScene->GetHeap()->CountBlocks() == nHeapBlocks,
                "scene heap memory leaked");
  return 0;
}
