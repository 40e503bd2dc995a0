// Worker channels with their threads: the "QZ00" block, a flip without commands leaves
// the worker asleep, destroying mid-frame returns, the cloth ring waiting while full,
// and four channels running random frames through a cloth ring of four slots with the
// same node matrices, palettes, poses and sheets as a single-thread run.
#include "engine/scene/channels/worker_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engine/scene/cloth/cloth_ponytail.h"
#include "engine/scene/cloth/cloth_sheet.h"
#include "tests/engine/scene/channels/worker_channel_fixture.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

using namespace worker_channel_test;

// The same count in every build. Each frame is compared on its own, so more frames
// add time rather than cases: 2,000 frames run each opcode some 3,000 times, reset
// cloth about 1,000 times and fill the four-slot ring hundreds of times, and give
// ThreadSanitizer 8,000 flips and over 10,000 cloth jobs to watch.
constexpr uint32_t kRandomFrames = 2000;
constexpr uint32_t kChannels = 4;
constexpr uint32_t kModelsPerChannel = 2;

class WorkerChannelThreadsTest : public ChannelThreadsTest {};

TEST_F(WorkerChannelThreadsTest, BlockIsTaggedAndHalvesSizedFromTheCounts) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  CModelObjectChannel* pChannel = MakeChannel(nullptr);
  ASSERT_NE(pChannel, nullptr);
  EXPECT_EQ(pChannel->GetTag(), CModelObjectChannel::kTag);
  const CModelObjectChannel::S_PARAMETERS p = ChannelParameters();
  EXPECT_EQ(pChannel->GetHalfCapacity(), ComputeCommandHalfSize(p.adwCounts));
  EXPECT_EQ(pChannel->GetCurrentHalf(), 0u);
  pChannel->Flip();
  EXPECT_EQ(pChannel->GetCurrentHalf(), 1u);
  pChannel->Release();

  const CModelObjectChannel::S_PARAMETERS none{};
  EXPECT_EQ(CModelObjectChannel::Create(m_pAllocator, &none, nullptr, nullptr), nullptr) << "empty halves";
}

TEST_F(WorkerChannelThreadsTest, FlipWithoutCommandsLeavesTheWorkerAsleep) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  CModelObjectChannel* pChannel = MakeChannel(nullptr);
  ASSERT_NE(pChannel, nullptr);
  ModelState model;
  model.Open(m_pData, false);
  // Empty frames: the worker is not woken for them.
  for (int i = 0; i < 3; ++i) pChannel->Flip();
  plat::Sleep(30);
  EXPECT_EQ(pChannel->GetWakeCount(), 0u);
  for (uint32_t f = 0; f < 3; ++f) {
    CModelCommandWriter* w = pChannel->GetWriter();
    ASSERT_TRUE(w->BeginRecord(model.object));
    ASSERT_TRUE(w->UpdateHierarchy(&m_Ops.worlds[1]));
    ASSERT_TRUE(w->ComputeNodeMatrices(&model.abyPalettes[f][0][0]));
    w->EndRecord();
    pChannel->Flip();
    pChannel->Flip();  // waits for the frame
  }
  EXPECT_EQ(pChannel->GetHalvesRun(), 3u);
  EXPECT_LE(pChannel->GetWakeCount(), 3u);
  EXPECT_EQ(pChannel->GetAbortedHalves(), 0u);
  ModelState direct;
  direct.Open(m_pData, false);
  for (int i = 0; i < 3; ++i) direct.object.UpdateHierarchy(&m_Ops.worlds[1]);
  EXPECT_EQ(std::memcmp(model.nodes.data(), direct.nodes.data(), sizeof(direct.nodes)), 0)
      << "the worker ran the hierarchy";
  direct.Close();
  pChannel->Release();
  model.Close();
}

TEST_F(WorkerChannelThreadsTest, DestroyMidFrameReturnsAndDropsWhatWasWritten) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  CClothChannel* pCloth = MakeClothChannel(2, 2);
  ASSERT_NE(pCloth, nullptr);
  CModelObjectChannel* pChannel = MakeChannel(pCloth);
  ASSERT_NE(pChannel, nullptr);
  pCloth->Release();  // the channel keeps its own reference
  ModelState model;
  model.Open(m_pData, true);
  const std::vector<PlannedCommand> plan = {{4, 0, 0, 0, 0}, {10, 0, 0, 0, 0}};
  WriteRecord(pChannel->GetWriter(), plan, &model, m_Ops, 0);
  pChannel->Flip();  // running now
  WriteRecord(pChannel->GetWriter(), plan, &model, m_Ops, 1);
  ASSERT_TRUE(pChannel->GetWriter()->BeginRecord(model.object));  // left open
  pChannel->Release();
  model.Close();
}

TEST_F(WorkerChannelThreadsTest, FullClothRingMakesPostsWaitForAWorker) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  const uint32_t adwNumbers[2] = {7, 9};
  const CClothChannel::S_PARAMETERS p = {3, 2, 100, adwNumbers, 4096};
  CClothChannel* pCloth = CClothChannel::Create(m_pAllocator, 1, 1, &p);
  ASSERT_NE(pCloth, nullptr);
  EXPECT_EQ(pCloth->GetCapacity(), 1u);
  EXPECT_EQ(pCloth->GetWorkerNumber(1), 9u);
  std::vector<std::unique_ptr<ModelState>> models;
  for (int i = 0; i < 6; ++i) {
    models.push_back(std::make_unique<ModelState>());
    models.back()->Open(m_pData, true);
  }
  // A record per model, as a command half holds them.
  std::vector<S_MODEL_COMMAND_RECORD> records(models.size());
  for (size_t i = 0; i < models.size(); ++i) {
    records[i].pModelData = m_pData;
    records[i].pNodeMatrices = models[i]->nodes.data();
  }
  volatile int32_t nCounter = 0;
  // Signalled by the job that brings the counter to 0.
  const plat::HANDLE hDone = plat::CreateEvent(false, false);
  // Whether a post finds the one slot still taken depends on how the workers are
  // scheduled, so the frames go on (at most 2,000) until one has waited.
  for (int frame = 0; frame < 20 || (pCloth->GetFullRingWaits() == 0 && frame < 2000); ++frame) {
    for (size_t i = 0; i < models.size(); ++i) {
      ModelState& m = *models[i];
      m.pSet->PushInputAll(0);
      pCloth->PostStep(m.pSet, 1.0f / 60.0f, &nCounter, &records[i], &m.abyPalettes[0][0][0], hDone);
    }
    while (plat::InterlockedCompareExchange(&nCounter, 0, 0) != 0) plat::WaitForSingleObject(hDone, plat::INFINITE);
  }
  EXPECT_GT(pCloth->GetFullRingWaits(), 0u);
  for (auto& m : models) {
    EXPECT_FALSE(m->pSet->GetChain(0)->IsResetRequested()) << "stepped";
    m->Close();
  }
  pCloth->Release();
  plat::CloseHandle(hDone);

  const CClothChannel::S_PARAMETERS none = {3, 0, 0, nullptr, 0};
  EXPECT_EQ(CClothChannel::Create(m_pAllocator, 4, 0, &none), nullptr) << "no workers";
  EXPECT_EQ(CClothChannel::Create(m_pAllocator, 0, 0, &p), nullptr) << "no slots";
}

// The models of one run: kChannels × kModelsPerChannel models.
struct ChannelRun {
  std::array<std::array<std::unique_ptr<ModelState>, kModelsPerChannel>, kChannels> models;
  void Open(CModelData* pData, bool bThreaded) {
    for (auto& channel : models) {
      for (auto& m : channel) {
        m = std::make_unique<ModelState>();
        m->Open(pData, bThreaded);
      }
    }
  }
  void Close() {
    for (auto& channel : models) {
      for (auto& m : channel) m->Close();
    }
  }
};

TEST_F(WorkerChannelThreadsTest, FourChannelsOfRandomFramesMatchASingleThreadRun) {
  test_support::CWatchdog watchdog(std::chrono::seconds(600));
  constexpr uint32_t kSeed = 20261214;

  // Single thread: each channel's frame written into a half of the test's own and run
  // on this thread, cloth steps in place.
  ChannelRun reference;
  reference.Open(m_pData, false);
  {
    std::mt19937 rng(kSeed);
    std::vector<std::unique_ptr<OwnHalf>> halves;
    std::vector<std::unique_ptr<CModelCommandRunner>> runners;
    for (uint32_t c = 0; c < kChannels; ++c) {
      halves.push_back(std::make_unique<OwnHalf>(ComputeCommandHalfSize(ChannelParameters().adwCounts)));
      runners.push_back(std::make_unique<CModelCommandRunner>(nullptr));
    }
    for (uint32_t f = 0; f < kRandomFrames; ++f) {
      for (uint32_t c = 0; c < kChannels; ++c) {
        CModelCommandWriter writer;
        writer.SetHalf(&halves[c]->half);
        for (auto& m : reference.models[c]) WriteRecord(&writer, PlanRecord(rng), m.get(), m_Ops, f);
        OwnHalf& own = *halves[c];
        ASSERT_TRUE(runners[c]->RunHalf(own.half.pData, own.half.dwWritten, own.half.dwCount.load(), false));
        own.Clear();
        for (auto& m : reference.models[c]) m->Digest(f);
      }
    }
  }

  // Threaded: four channels on one cloth ring of four slots and two workers.
  ChannelRun threaded;
  threaded.Open(m_pData, true);
  CClothChannel* pCloth = MakeClothChannel(4, 2);
  ASSERT_NE(pCloth, nullptr);
  std::array<CModelObjectChannel*, kChannels> channels{};
  for (auto& p : channels) {
    p = MakeChannel(pCloth);
    ASSERT_NE(p, nullptr);
  }
  {
    std::mt19937 rng(kSeed);
    for (uint32_t f = 0; f < kRandomFrames; ++f) {
      for (uint32_t c = 0; c < kChannels; ++c) {
        for (auto& m : threaded.models[c]) WriteRecord(channels[c]->GetWriter(), PlanRecord(rng), m.get(), m_Ops, f);
      }
      for (uint32_t c = 0; c < kChannels; ++c) {
        channels[c]->Flip();
        // The flip waited for the previous frame of this channel: its outputs are done.
        if (f > 0) {
          for (auto& m : threaded.models[c]) m->Digest(f - 1);
        }
      }
    }
    for (uint32_t c = 0; c < kChannels; ++c) {
      channels[c]->Flip();
      for (auto& m : threaded.models[c]) m->Digest(kRandomFrames - 1);
    }
  }
  uint32_t dwAborted = 0;
  for (CModelObjectChannel* p : channels) {
    dwAborted += p->GetAbortedHalves();
    EXPECT_EQ(p->GetHalvesRun(), kRandomFrames);
  }
  EXPECT_EQ(dwAborted, 0u);
  EXPECT_GT(pCloth->GetFullRingWaits(), 0u) << "the ring filled up";
  for (CModelObjectChannel* p : channels) p->Release();
  pCloth->Release();

  for (uint32_t c = 0; c < kChannels; ++c) {
    for (uint32_t i = 0; i < kModelsPerChannel; ++i) {
      SCOPED_TRACE(testing::Message() << "channel " << c << " model " << i);
      const ModelState& a = *reference.models[c][i];
      const ModelState& b = *threaded.models[c][i];
      EXPECT_EQ(a.qwDigest, b.qwDigest) << "palettes of every frame";
      EXPECT_EQ(std::memcmp(a.nodes.data(), b.nodes.data(), sizeof(a.nodes)), 0) << "node matrices";
      EXPECT_EQ(std::memcmp(a.poseOut.data(), b.poseOut.data(), sizeof(a.poseOut)), 0) << "poses";
      const CClothObject* pSheetA = a.pSet->GetSheet(0);
      const CClothObject* pSheetB = b.pSet->GetSheet(0);
      ASSERT_NE(pSheetA, nullptr);
      ASSERT_NE(pSheetB, nullptr);
      EXPECT_EQ(std::memcmp(pSheetA->GetPositions(), pSheetB->GetPositions(),
                            pSheetA->GetParticleCount() * sizeof(S_VECTOR4)),
                0)
          << "sheet positions";
    }
  }
  reference.Close();
  threaded.Close();
}

}  // namespace
}  // namespace zeb2
