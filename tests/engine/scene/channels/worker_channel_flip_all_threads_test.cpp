// Flipping several channels at once, where only the first worker with commands is woken
// and each wakes the next: random frames (some channels without commands, a gap in the
// list) give the same outputs as a single-thread run, channels without commands are not
// run, and channels released in any order right after such a flip (wakes still on their
// way between workers) go cleanly.
#include "engine/scene/channels/worker_channel.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "tests/engine/scene/channels/worker_channel_fixture.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

using namespace worker_channel_test;

constexpr uint32_t kFlipAllFrames = 600;
// Slot 2 stays empty: the flip skips it.
constexpr uint32_t kFlipAllSlots = 5;
constexpr uint32_t kFlipAllGap = 2;

class WorkerChannelFlipAllTest : public ChannelThreadsTest {};

// The models of one run: two for each of the four channels.
struct FlipAllRun {
  std::array<std::array<std::unique_ptr<ModelState>, 2>, kFlipAllSlots - 1> models;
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

// Whether channel slot s writes anything in frame f: every pattern of busy and idle
// channels turns up, including frames where none has commands.
bool FlipAllSlotBusy(uint32_t s, uint32_t f) { return s != kFlipAllGap && ((f >> s) & 1u) == 0; }

TEST_F(WorkerChannelFlipAllTest, RandomFramesMatchASingleThreadRunAndIdleChannelsStayAsleep) {
  test_support::CWatchdog watchdog(std::chrono::seconds(300));
  constexpr uint32_t kSeed = 20261215;

  FlipAllRun reference;
  reference.Open(m_pData, false);
  {
    std::mt19937 rng(kSeed);
    OwnHalf own(ComputeCommandHalfSize(ChannelParameters().adwCounts));
    // A runner per channel, as each worker keeps its own pose scratch.
    std::vector<std::unique_ptr<CModelCommandRunner>> runners;
    for (uint32_t c = 0; c + 1 < kFlipAllSlots; ++c) runners.push_back(std::make_unique<CModelCommandRunner>(nullptr));
    for (uint32_t f = 0; f < kFlipAllFrames; ++f) {
      for (uint32_t s = 0; s < kFlipAllSlots; ++s) {
        if (!FlipAllSlotBusy(s, f)) continue;
        CModelCommandWriter writer;
        writer.SetHalf(&own.half);
        const uint32_t c = s < kFlipAllGap ? s : s - 1;
        for (auto& m : reference.models[c]) WriteRecord(&writer, PlanRecord(rng), m.get(), m_Ops, f);
        ASSERT_TRUE(runners[c]->RunHalf(own.half.pData, own.half.dwWritten, own.half.dwCount.load(), false));
        own.Clear();
        for (auto& m : reference.models[c]) m->Digest(f);
      }
    }
  }

  FlipAllRun threaded;
  threaded.Open(m_pData, true);
  const CClothChannel::S_PARAMETERS cloth = {3, 2, 100, nullptr, 0};
  CClothChannel* pCloth = CClothChannel::Create(m_pAllocator, 4, 0, &cloth);
  ASSERT_NE(pCloth, nullptr);
  CModelObjectChannel* apSlots[kFlipAllSlots] = {};
  for (uint32_t s = 0; s < kFlipAllSlots; ++s) {
    if (s == kFlipAllGap) continue;
    apSlots[s] = MakeChannel(pCloth);
    ASSERT_NE(apSlots[s], nullptr);
  }
  uint32_t adwBusyFrames[kFlipAllSlots] = {};
  {
    std::mt19937 rng(kSeed);
    auto digest = [&](uint32_t f) {
      for (uint32_t s = 0; s < kFlipAllSlots; ++s) {
        if (!FlipAllSlotBusy(s, f)) continue;
        for (auto& m : threaded.models[s < kFlipAllGap ? s : s - 1]) m->Digest(f);
      }
    };
    for (uint32_t f = 0; f < kFlipAllFrames; ++f) {
      for (uint32_t s = 0; s < kFlipAllSlots; ++s) {
        if (!FlipAllSlotBusy(s, f)) continue;
        ++adwBusyFrames[s];
        for (auto& m : threaded.models[s < kFlipAllGap ? s : s - 1]) {
          WriteRecord(apSlots[s]->GetWriter(), PlanRecord(rng), m.get(), m_Ops, f);
        }
      }
      CModelObjectChannel::FlipAll(apSlots, kFlipAllSlots);
      // The flip waited for every channel's previous frame.
      if (f > 0) digest(f - 1);
    }
    CModelObjectChannel::FlipAll(apSlots, kFlipAllSlots);
    digest(kFlipAllFrames - 1);
  }
  for (uint32_t s = 0; s < kFlipAllSlots; ++s) {
    if (apSlots[s] == nullptr) continue;
    SCOPED_TRACE(testing::Message() << "slot " << s);
    EXPECT_EQ(apSlots[s]->GetHalvesRun(), adwBusyFrames[s]) << "only frames with commands are run";
    EXPECT_LT(apSlots[s]->GetHalvesRun(), kFlipAllFrames);
    EXPECT_EQ(apSlots[s]->GetAbortedHalves(), 0u);
  }
  for (CModelObjectChannel* p : apSlots) {
    if (p != nullptr) p->Release();
  }
  pCloth->Release();

  for (uint32_t c = 0; c < kFlipAllSlots - 1; ++c) {
    for (uint32_t i = 0; i < threaded.models[c].size(); ++i) {
      SCOPED_TRACE(testing::Message() << "channel " << c << " model " << i);
      const ModelState& a = *reference.models[c][i];
      const ModelState& b = *threaded.models[c][i];
      EXPECT_EQ(a.qwDigest, b.qwDigest) << "palettes of every frame";
      EXPECT_EQ(std::memcmp(a.nodes.data(), b.nodes.data(), sizeof(a.nodes)), 0) << "node matrices";
      EXPECT_EQ(std::memcmp(a.poseOut.data(), b.poseOut.data(), sizeof(a.poseOut)), 0) << "poses";
    }
  }
  reference.Close();
  threaded.Close();
}

TEST_F(WorkerChannelFlipAllTest, ChannelsReleasedRightAfterAFlipInAnyOrder) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  constexpr uint32_t kChannels = 4;
  ModelState aModels[kChannels];
  for (ModelState& m : aModels) m.Open(m_pData, false);
  for (uint32_t r = 0; r < 40; ++r) {
    CModelObjectChannel* apChannels[kChannels] = {};
    for (auto& p : apChannels) {
      p = MakeChannel(nullptr);
      ASSERT_NE(p, nullptr);
    }
    for (uint32_t f = 0; f < 2; ++f) {
      for (uint32_t i = 0; i < kChannels; ++i) {
        CModelCommandWriter* w = apChannels[i]->GetWriter();
        ASSERT_TRUE(w->BeginRecord(aModels[i].object));
        ASSERT_TRUE(w->ResetToBindPose());
        w->EndRecord();
      }
      CModelObjectChannel::FlipAll(apChannels, kChannels);
    }
    // Later channels of the chain go first, while earlier workers may still be about
    // to wake them; every other round the other way.
    if (r % 2 == 0) {
      for (uint32_t i = kChannels; i-- > 0;) apChannels[i]->Release();
    } else {
      for (CModelObjectChannel* p : apChannels) p->Release();
    }
  }
  for (ModelState& m : aModels) m.Close();
}

}  // namespace
}  // namespace zeb2
