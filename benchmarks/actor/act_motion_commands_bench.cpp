// One frame of motion commands for 600 actors that are all blending from a previous
// motion (with an older motion fading, a turning previous row and an attack motion
// easing nodes 2 and 19): each writes its commands into one command half. The frame's
// budget for this is 0.6 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/core/unit_motion_data.h"
#include "benchmarks/bench_motion.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "engine/scene/channels/worker_channel.h"
#include "tools/engine/a1g_builder.h"

namespace {

constexpr uint32_t kActors = 600;
constexpr uint32_t kNodes = 60;
constexpr uint32_t kKeys = 30;
constexpr size_t kRegionSize = 8u << 20;

// Everything is set up once, and the timed part only rewrites the same command half from
// unchanging actor setups. A failed scene leaves all three motion pointers null, so one check
// covers both failures and the clean-up below still runs.
void BM_WriteMotionCommandsWhileBlending(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(64, kRegionSize);
  zeb2::CMemoryAllocator allocator;
  allocator.Initialize(pRegion, kRegionSize, 4, 4, 16);
  zeb2::CScene* pScene = zeb2::CScene::Create(nullptr, 6u << 20, &allocator);
  zeb2::CMotionData* apMotion[3] = {};
  for (uint32_t i = 0; i < 3 && pScene != nullptr; ++i) {
    const std::vector<uint8_t> abyFile = bench::BuildPoseMotion(1.0f + static_cast<float>(i), kNodes, kKeys);
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    apMotion[i] = pScene->LoadMotionData(&stream);
  }
  if (apMotion[0] == nullptr || apMotion[1] == nullptr || apMotion[2] == nullptr) {
    state.SkipWithError("motions not loaded");
  } else {
    auto pUnit = std::make_unique<CUnitMotionData>();
    // Row 7 is the one m_nPrevMotion names below; the two numbers must stay equal or the turning
    // previous row drops out of the measurement.
    pUnit->m_aMotionRows[7].adwFlags[0] = kRowTurnHalf;
    std::vector<CActData> actors(kActors);
    for (uint32_t i = 0; i < kActors; ++i) {
      CActData& a = actors[i];
      a.SetOps(&g_ActHumanOps);
      a.Activate();
      a.m_pUnitData = pUnit.get();
      a.m_pMotionData = apMotion[0];
      a.m_nMotion = 400;
      // Six frames before 0 with a blend length of 12 puts each actor halfway through its blend.
      // The loop does not advance the frame, so the blending case holds for every iteration.
      a.m_fMotionFrame = -6.0f;
      a.m_fBlendLength = 12.0f;
      // Current frames spread over 10 to 59 and previous ones over 60 to 89, so the actors do not
      // all sample the same pose.
      a.m_fRealFrame = 10.0f + static_cast<float>(i % 50);
      a.m_pPrevMotion = apMotion[1];
      a.m_fPrevFrame = 60.0f + static_cast<float>(i % 30);
      a.m_nPrevMotion = 7;
      a.m_pOlderMotion = apMotion[2];
      a.m_fOlderFrame = 20.0f;
      a.m_fOlderWeight = 0.3f;
    }
    // Room for 512 bytes an actor on average, 307,200 in all, allocated before timing starts.
    std::vector<uint8_t> data(kActors * 512);
    zeb2::S_COMMAND_HALF half;
    half.pData = data.data();
    half.dwCapacity = static_cast<uint32_t>(data.size());
    zeb2::CModelCommandWriter writer;
    zeb2::S_MODEL_OBJECT object;
    for (auto _ : state) {
      // The half is rewound before the writer takes it; otherwise each iteration would append to
      // the last one's records and run through the fixed capacity.
      half.dwWritten = 0;
      half.dwCount.store(0);
      writer.SetHalf(&half);
      for (CActData& a : actors) {
        // Each actor's commands are enclosed in a record of their own, 600 records a frame, all
        // naming the same model object.
        writer.BeginRecord(object);
        a.WriteMotionCommands(&writer, 0);
        writer.EndRecord();
      }
      benchmark::DoNotOptimize(half.dwWritten);
    }
  }
  // The actors went out of scope with the block above, so nothing here still points at the
  // motions. They are released before their scene, and the region that backs both is freed last.
  for (zeb2::CMotionData* p : apMotion) {
    if (p != nullptr) p->Release();
  }
  if (pScene != nullptr) pScene->Release();
  std::free(pRegion);
}
BENCHMARK(BM_WriteMotionCommandsWhileBlending)->Unit(benchmark::kMicrosecond);

}  // namespace
