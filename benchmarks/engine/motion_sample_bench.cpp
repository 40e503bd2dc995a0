// Sampling one frame of a 60-bone motion: every track of the entry looked up (with its
// bounds checks) and sampled, 30 cubic keys per curve. Kind 3 is rotation as Euler
// angles and position (6 curves); kind 6 scale, quaternion rotation and position (10
// curves, the rotation normalised).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/a1g_builder.h"

namespace {

// Writes a motion file in memory, loads it once through a scene created without a device, and then
// walks the tracks of entry 0 in each iteration at a slowly advancing time. Building and loading
// stay outside the timed loop, so only track lookup and sampling are measured. The scene gets its
// memory through an allocator laid over one aligned block, which is why teardown goes motion,
// scene, allocator, block.
constexpr uint32_t kNodes = 60;
constexpr uint32_t kKeys = 30;
constexpr float kLength = 1.0f;
constexpr size_t kRegionSize = 4u << 20;

std::vector<uint8_t> BuildMotion(uint32_t dwKind) {
  tools::A1gEntry entry;
  for (uint32_t n = 0; n < kNodes; ++n) {
    tools::A1gTrack track;
    track.dwKind = dwKind;
    track.dwBone = n;
    for (int32_t c = 0; c < tools::A1gCurveCount(dwKind); ++c) {
      tools::A1gCurve curve;
      for (uint32_t k = 0; k < kKeys; ++k) {
        // Mixing bone, curve and key index gives neighbouring curves different values: n = 2, c =
        // 1, k = 3 gives f = 0.06.
        const float f = 0.01f * static_cast<float>(n + c + k);
        // The last value rises evenly from 1/30 at k = 0 to 1.0 at k = 29, so the final key falls
        // exactly on kLength.
        curve.aKeys.push_back(tools::A1gKey{f, -f, 0.5f * f, 1.0f + f, kLength * static_cast<float>(k + 1) / kKeys});
      }
      track.aCurves.push_back(curve);
    }
    entry.aTracks.push_back(track);
  }
  tools::A1gFile file;
  file.byFlags = dwKind == 6 ? 0x30 : 0x00;
  file.fLength = kLength;
  file.aEntries = {entry};
  return tools::BuildA1gFile(file);
}

void BM_SampleEveryTrack(benchmark::State& state) {
  const uint32_t dwKind = static_cast<uint32_t>(state.range(0));
  void* pRegion = std::aligned_alloc(64, kRegionSize);
  zeb2::CMemoryAllocator allocator;
  allocator.Initialize(pRegion, kRegionSize, 4, 4, 16);
  zeb2::CScene* pScene = zeb2::CScene::Create(nullptr, 2u << 20, &allocator);
  const std::vector<uint8_t> abyFile = BuildMotion(dwKind);
  zeb2::CByteArrayInputStream stream;
  stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
  // A failed scene also leaves pMotion null, so the one test below covers both failures.
  zeb2::CMotionData* pMotion = pScene ? pScene->LoadMotionData(&stream) : nullptr;
  if (!pMotion) {
    state.SkipWithError("motion not loaded");
  } else {
    const zeb2::S_MODEL_REST_POSE rest{{1, 1, 1}, -1, {0, 0, 0, 1}, {0, 0, 0, 1}};
    const std::vector<zeb2::S_MODEL_REST_POSE> aRest(kNodes, rest);
    const float fLength = pMotion->GetLength();
    float fTime = 0.0f;
    for (auto _ : state) {
      const uint32_t dwTracks = pMotion->GetTrackCount(0);
      for (uint32_t i = 0; i < dwTracks; ++i) {
        uint32_t dwBone = 0;
        const zeb2::S_MOTION_TRACK* pTrack = pMotion->GetTrack(0, i, &dwBone);
        // aRest holds kNodes poses and is passed on together with dwBone, so a bone index of 60 or
        // more must not reach the sampler.
        if (!pTrack || dwBone >= kNodes) continue;
        zeb2::S_MOTION_SAMPLE sample;
        benchmark::DoNotOptimize(zeb2::SampleBoneTrack(&sample, pTrack, dwBone, fTime, aRest.data()));
        benchmark::DoNotOptimize(sample);
      }
      // Each iteration is one frame at 60 Hz. Once the time passes the motion's length it returns
      // to 0, which keeps sampling within the keyed range.
      fTime += 1.0f / 60.0f;
      if (fTime > fLength) fTime = 0.0f;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodes);
    pMotion->Release();
  }
  if (pScene) pScene->Release();
  allocator.Detach();
  std::free(pRegion);
}
BENCHMARK(BM_SampleEveryTrack)->Arg(3)->Arg(6);

}  // namespace
