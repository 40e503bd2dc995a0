// Per-frame costs around the worker channels: one frame of an 8-joint ponytail (input
// pushed, sub-stepped solve, node-matrix output) under a swaying root, and one round trip
// of a model-object channel (a record written, the flip that hands it to the worker and
// waits for the previous frame).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/cloth/cloth_ponytail.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/channels/worker_channel.h"
#include "tools/engine/m1g_builder.h"

namespace {

// World sets up what both benchmarks share: the engine system in one block, a scene, and a chain
// model whose single object writes its node matrices into an array of the bench. The ponytail
// benchmark drives the solver directly, posing the object, pushing it as input and stepping. The
// channel benchmark only records commands for the object and flips. World must outlive the chain
// and the channel, since their memory comes from its system.
constexpr uint32_t kJoints = 8;
constexpr size_t kSystemBlock = 16u << 20;

// Node 0 the root, nodes 1..8 the joints along +x, 2 units apart.
std::vector<uint8_t> BuildChainModel() {
  tools::M1gFile f;
  f.bGeometry = true;
  f.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  for (uint32_t n = 0; n <= kJoints; ++n) skeleton.boneMap.push_back(static_cast<int16_t>(n));
  // The first argument is the parent, -1 for the root. Node 1 sits on the root, and the loop adds
  // nodes 2 to 8, each 2 units from its parent, so node 8 rests at x = 14. That makes nine poses,
  // one per boneMap entry.
  skeleton.restPoses.push_back(tools::M1gRestPose(-1, 0, 0, 0));
  skeleton.restPoses.push_back(tools::M1gRestPose(0, 0, 0, 0));
  for (uint32_t k = 1; k < kJoints; ++k) skeleton.restPoses.push_back(tools::M1gRestPose(static_cast<int32_t>(k), 2, 0, 0));
  f.skeletons.push_back(skeleton);
  // The joint count and the spacing of 2.0 repeat the skeleton above and must change together with
  // it.
  tools::M1gChain chain = tools::MakeM1gChain(0, 1, kJoints, 2.0f);
  chain.rec.fRateBase = 60.0f;
  chain.rec.bySubStepMultiplier = 2;
  f.chains.push_back(chain);
  return tools::BuildM1g(f);
}

// The engine system, a scene without a device and the chain model with one object.
class World {
 public:
  // Each failure returns early and leaves m_pData null, which is all that Ready tests.
  World() : m_pBlock(std::aligned_alloc(4096, kSystemBlock)) {
    zeb2::CDX9System::Create(m_pBlock, kSystemBlock);
    m_pScene = zeb2::CScene::Create(nullptr, 4u << 20, zeb2::CDX9System::GetAllocator());
    if (m_pScene == nullptr) return;
    const std::vector<uint8_t> abyModel = BuildChainModel();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyModel.data(), 0, static_cast<uint32_t>(abyModel.size()));
    m_pData = m_pScene->LoadModelData(&stream, false);
    if (m_pData == nullptr) return;
    m_Object.SetModelData(m_pData);
    // Has to be set before Pose, because UpdateHierarchy needs somewhere to put the nine matrices.
    m_Object.pNodeMatrices = m_aNodes.data();
    Pose(0.0f);
  }
  // Members are destroyed only after this body has run, when the block is already freed. The
  // object therefore drops its model here first, followed by the data, the scene, the system and
  // the block.
  ~World() {
    m_Object.SetModelData(nullptr);
    if (m_pData != nullptr) m_pData->Release();
    if (m_pScene != nullptr) m_pScene->Release();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    std::free(m_pBlock);
  }
  bool Ready() const { return m_pData != nullptr; }

  // The skeleton at rest under a root that sways along x.
  void Pose(float fTime) {
    // The last row is the translation: x swings between -5 and 5 and repeats after about 2.1
    // seconds, or 126 frames of 1/60 s.
    S_MATRIX44 root = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5.0f * std::sin(3.0f * fTime), 0, 0, 1}};
    m_Object.ResetToBindPose();
    m_Object.UpdateHierarchy(&root);
  }

  void* m_pBlock;
  zeb2::CScene* m_pScene = nullptr;
  zeb2::CModelData* m_pData = nullptr;
  zeb2::CModelObject m_Object;
  std::array<S_MATRIX44, kJoints + 1> m_aNodes{};
};

void BM_Ponytail8JointFrame(benchmark::State& state) {
  World world;
  if (!world.Ready()) {
    state.SkipWithError("model not loaded");
    return;
  }
  zeb2::S_CLOTH_WORK_BUFFER buffer;
  buffer.pAllocator = zeb2::CDX9System::GetAllocator();
  // The chain reaches the work buffer through this handle, so both locals must outlive it.
  zeb2::S_CLOTH_WORK_BUFFER_HANDLE handle;
  handle.pAllocator = buffer.pAllocator;
  handle.pBuffer = &buffer;
  zeb2::CPonytailObject* pChain = zeb2::CPonytailObject::Create(&handle, &world.m_pData->m_Cloth.pChains[0],
                                                                world.m_pData, &world.m_Object, nullptr, 0, false);
  if (pChain == nullptr) {
    state.SkipWithError("chain not built");
    return;
  }
  float fTime = 0.0f;
  for (auto _ : state) {
    // The order is that of a frame: the root moves first, the solver then takes the new pose as
    // input, and the step advances it by the same 1/60 s as fTime.
    world.Pose(fTime);
    pChain->PushInput(world.m_Object);
    pChain->Step(1.0f / 60.0f);
    benchmark::DoNotOptimize(world.m_aNodes.data());
    fTime += 1.0f / 60.0f;
  }
  // The chain goes before the work buffer's block, which it was created to use; the block is null
  // if nothing was allocated.
  pChain->Release();
  if (buffer.pBlock != nullptr) buffer.pAllocator->Free(buffer.pBlock);
}
BENCHMARK(BM_Ponytail8JointFrame);

void BM_ChannelFlipRoundTrip(benchmark::State& state) {
  World world;
  if (!world.Ready()) {
    state.SkipWithError("model not loaded");
    return;
  }
  zeb2::CModelObjectChannel::S_PARAMETERS parameters{};
  parameters.adwCounts[0] = 8;
  for (uint32_t i = 1; i < 19; ++i) parameters.adwCounts[i] = 8;
  const zeb2::CModelObjectChannel::S_THREAD_PARAMETERS thread = {nullptr, 0, 3, 0};
  zeb2::CModelObjectChannel* pChannel =
      zeb2::CModelObjectChannel::Create(zeb2::CDX9System::GetAllocator(), &parameters, nullptr, &thread);
  if (pChannel == nullptr) {
    state.SkipWithError("channel not made");
    return;
  }
  const S_MATRIX44 world44 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
  for (auto _ : state) {
    // Asked for again in each iteration, because Flip hands the record just written to the worker.
    zeb2::CModelCommandWriter* pWriter = pChannel->GetWriter();
    pWriter->BeginRecord(world.m_Object);
    // These are the two calls World::Pose makes directly, here recorded between BeginRecord and
    // EndRecord for the worker to carry out.
    pWriter->ResetToBindPose();
    pWriter->UpdateHierarchy(&world44);
    pWriter->EndRecord();
    pChannel->Flip();
  }
  // A flip waits for the previous frame, so this extra one lets the last record finish before the
  // channel is released.
  pChannel->Flip();
  pChannel->Release();
}
// Part of the round trip is waiting for another thread, which the calling thread's CPU time would
// not show.
BENCHMARK(BM_ChannelFlipRoundTrip)->UseRealTime();

}  // namespace
