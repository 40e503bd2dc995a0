// The hub's frame on the two effect workers, with the real instances: each running
// instance posts its update and its submission to its own channel and is marked handed
// over until the frame's last view is drawn; both channels get a frame start and end
// for the update and for the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "effect/billboard/custom_particle_manager.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/objects/effect_display_list.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/scene/material_shader_table.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "tests/effect/effect_hub_fixture.h"
#include "view/core/view_set.h"

namespace effect_test {
namespace {

class EffectHubChannelsTest : public EffectHubBattleTest {
 protected:
  void SetUp() override {
    EffectHubBattleTest::SetUp();
    if (HasFatalFailure()) return;
    PutFixTables(TablesWithInstances({{kThree, 3}, {kOne, 1}}));
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    ASSERT_TRUE(BeginHubBattle(m_pHub, false));
  }

  // Starts the workers and plays dwCount instances of the three-instance type.
  void PlayOnChannels(uint32_t dwCount) {
    ASSERT_TRUE(m_pHub->CreateChannels());
    m_pHub->BeginPlay();
    const S_VECTOR4 vAt{0.0f, 0.0f, 300.0f, 1.0f};
    for (uint32_t i = 0; i < dwCount; ++i) {
      uint32_t dwHandle = 0;
      ASSERT_TRUE(m_pHub->PlayEffectInstance(kThree, vAt, 1.0f, Effect::kEffectOptionNoGroundAlign, &dwHandle));
    }
  }

  Effect::CNormalEffectObject* Instance(uint32_t dwType, uint32_t i) const { return m_pHub->GetInstances(dwType)[i]; }
  bool Posted(uint32_t dwType, uint32_t i) const {
    return (Instance(dwType, i)->m_dwFlags & Effect::kNormalEffectPosted) != 0;
  }

  CEffectHub* m_pHub = nullptr;
};

TEST_F(EffectHubChannelsTest, RunningInstancesPostTheirFrameToTheirOwnWorker) {
  ASSERT_NO_FATAL_FAILURE(PlayOnChannels(2));
  // Alternate channels: instances 0 and 1 of the first type with instances.
  EXPECT_EQ(Instance(kThree, 0)->m_pChannel, m_pHub->GetChannel(0));
  EXPECT_EQ(Instance(kThree, 1)->m_pChannel, m_pHub->GetChannel(1));
  m_pHub->SetFlags(m_pHub->GetFlags() | kEffectHubChannels);

  for (uint32_t dwFrame = 0; dwFrame < 3; ++dwFrame) {
    ASSERT_TRUE(m_pHub->Update());
    EXPECT_TRUE(Posted(kThree, 0));
    EXPECT_TRUE(Posted(kThree, 1));
    EXPECT_FALSE(Posted(kThree, 2)) << "an idle instance posts nothing";
    EXPECT_FALSE(Posted(kOne, 0));
    // Each channel's frame is closed: the next one has to wake its worker again.
    EXPECT_FALSE(m_pHub->GetChannel(0)->IsWoken());
    EXPECT_FALSE(m_pHub->GetChannel(1)->IsWoken());

    ASSERT_TRUE(m_pHub->SubmitView(0));
    EXPECT_FALSE(m_pHub->GetChannel(0)->IsWoken());
    EXPECT_FALSE(m_pHub->GetChannel(1)->IsWoken());
    EXPECT_EQ(m_pHub->GetEffectSystem()->GetCurrentList(), nullptr) << "the workers close the list's passes";

    // The draw waits for the workers' registration, then the frame is over.
    ASSERT_TRUE(m_pHub->DrawView(0));
    EXPECT_EQ(m_pHub->GetDisplayList(0, 0)->GetPendingPasses(), 0u);
    EXPECT_FALSE(Posted(kThree, 0));
    EXPECT_FALSE(Posted(kThree, 1));
  }

  // A stop while an instance is handed over waits for the next update.
  ASSERT_TRUE(m_pHub->Update());
  ASSERT_TRUE(Posted(kThree, 0));
  m_pHub->StopInstance(MakeEffectHandle(kThree, 0), 0);
  EXPECT_NE(Instance(kThree, 0)->m_dwFlags & Effect::kNormalEffectRunning, 0u);
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(m_pHub->DrawView(0));
  ASSERT_TRUE(m_pHub->Update());
  EXPECT_EQ(Instance(kThree, 0)->m_dwFlags & Effect::kNormalEffectRunning, 0u);
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(m_pHub->DrawView(0));

  // A frame handed over but never drawn: the next update waits for the workers, then
  // the instances are free again and a stop asked in between is carried out.
  ASSERT_TRUE(m_pHub->Update());
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(Posted(kThree, 1));
  m_pHub->StopInstance(MakeEffectHandle(kThree, 1), 0);
  EXPECT_NE(Instance(kThree, 1)->m_dwFlags & Effect::kNormalEffectRunning, 0u) << "deferred while handed over";
  ASSERT_TRUE(m_pHub->Update());
  EXPECT_EQ(Instance(kThree, 1)->m_dwFlags & Effect::kNormalEffectRunning, 0u);
  EXPECT_FALSE(Posted(kThree, 1));
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(m_pHub->DrawView(0));

  // A restart while the channels run keeps the instances on their workers.
  ASSERT_TRUE(m_pHub->RestartBattle());
  EXPECT_EQ(Instance(kThree, 0)->m_pChannel, m_pHub->GetChannel(0));
  EXPECT_EQ(Instance(kThree, 1)->m_pChannel, m_pHub->GetChannel(1));
  m_pHub->ReleaseBillboards();
}

// A worker that holds its frame past the draw's time limit (2 s on the virtual clock):
// the hook keeps the view's pass on channel 0 open for 5 s. The draw gives up, but the
// instances are only given back once the worker has finished; a restart while a frame
// is on the workers waits for it too.
struct S_HELD_WORKER {
  std::atomic<bool> bHeld{false};
  std::atomic<int> nHolds{0};
};
S_HELD_WORKER g_Held;
// Steps seen while the worker was held, and when each step ran.
std::vector<std::string> g_StepsWhileHeld;
std::vector<std::pair<std::string, int64_t>> g_Steps;

void HoldViewFrame(void* pUserValue, zeb2::CDX9EffectDisplayList* pList) {
  auto* pHeld = static_cast<S_HELD_WORKER*>(pUserValue);
  if (pList == nullptr) return;
  pHeld->bHeld = true;
  ++pHeld->nHolds;
  plat::Sleep(5000);
  pHeld->bHeld = false;
}

// Virtual time in milliseconds.
int64_t Now() {
  int64_t n = 0;
  plat::QueryPerformanceCounter(&n);
  return n / (plat::kCounterFrequency / 1000);
}

void RecordStep(const char* pszStep, uint32_t) {
  if (g_Held.bHeld) g_StepsWhileHeld.emplace_back(pszStep);
  g_Steps.emplace_back(pszStep, Now());
}

TEST_F(EffectHubChannelsTest, InstancesAreGivenBackOnlyOnceASlowWorkerHasFinished) {
  ASSERT_NO_FATAL_FAILURE(PlayOnChannels(1));
  m_pHub->SetFlags(m_pHub->GetFlags() | kEffectHubChannels);
  g_Held.nHolds = 0;
  m_pHub->GetChannel(0)->SetFrameServedHook(&HoldViewFrame, &g_Held);
  m_pHub->SetStepObserver(&RecordStep);
  const auto StepAt = [](const char* pszStep) -> int64_t {
    for (const auto& step : g_Steps)
      if (step.first == pszStep) return step.second;
    return -1;
  };

  // The draw gives up after 2 s; the instances stay with the worker until it ends at 5 s.
  g_Steps.clear();
  g_StepsWhileHeld.clear();
  const int64_t nStart = Now();
  ASSERT_TRUE(m_pHub->Update());
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(Posted(kThree, 0));
  ASSERT_TRUE(m_pHub->DrawView(0));
  EXPECT_EQ(g_Held.nHolds, 1);
  EXPECT_FALSE(Posted(kThree, 0));
  EXPECT_GE(StepAt("WaitForWorkers") - nStart, int64_t{zeb2::CDX9EffectDisplayList::kFillWaitMilliseconds})
      << "the draw gave up first";
  EXPECT_GE(StepAt("ClearPostedFlags") - nStart, 5000) << "the flags were cleared while the worker still ran";
  EXPECT_EQ(std::count(g_StepsWhileHeld.begin(), g_StepsWhileHeld.end(), "ClearPostedFlags"), 0);
  EXPECT_EQ(m_pHub->GetChannel(0)->GetPendingCount(), 0);

  // The next frame runs as usual: nothing is left on the workers.
  g_Steps.clear();
  g_StepsWhileHeld.clear();
  m_pHub->GetChannel(0)->SetFrameServedHook(nullptr, nullptr);
  ASSERT_TRUE(m_pHub->Update());
  EXPECT_EQ(StepAt("WaitForWorkers"), -1) << "the draw collected the workers";
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(m_pHub->DrawView(0));
  EXPECT_FALSE(Posted(kThree, 0));

  // A restart while a held frame is still on the workers waits for it before the reset.
  m_pHub->GetChannel(0)->SetFrameServedHook(&HoldViewFrame, &g_Held);
  ASSERT_TRUE(m_pHub->Update());
  ASSERT_TRUE(m_pHub->SubmitView(0));
  g_Steps.clear();
  g_StepsWhileHeld.clear();
  const int64_t nRestart = Now();
  ASSERT_TRUE(m_pHub->RestartBattle());
  EXPECT_EQ(g_Held.nHolds, 2);
  ASSERT_FALSE(g_Steps.empty());
  EXPECT_EQ(g_Steps.front().first, "WaitForWorkers");
  EXPECT_GE(StepAt("ResetEffectCamera") - nRestart, 5000) << "the reset ran while the worker still ran";
  EXPECT_FALSE(Posted(kThree, 0));
  EXPECT_EQ(Instance(kThree, 0)->m_dwFlags & Effect::kNormalEffectRunning, 0u) << "the restart reset the instance";

  m_pHub->GetChannel(0)->SetFrameServedHook(nullptr, nullptr);
  m_pHub->SetStepObserver(nullptr);
  m_pHub->ReleaseBillboards();
}

// A frame's end reached without a drawn view (a caller that clears the marks itself):
// clearing them waits for a worker still serving the frame, since its last pass builds
// the view's slot from primitives the instances' next update may free.
TEST_F(EffectHubChannelsTest, ClearingTheMarksWaitsForAWorkerStillServingTheFrame) {
  ASSERT_NO_FATAL_FAILURE(PlayOnChannels(2));
  m_pHub->SetFlags(m_pHub->GetFlags() | kEffectHubChannels);
  g_Held.nHolds = 0;
  m_pHub->GetChannel(0)->SetFrameServedHook(&HoldViewFrame, &g_Held);
  m_pHub->SetStepObserver(&RecordStep);
  g_Steps.clear();
  g_StepsWhileHeld.clear();
  const auto StepAt = [](const char* pszStep) -> int64_t {
    for (const auto& step : g_Steps)
      if (step.first == pszStep) return step.second;
    return -1;
  };

  const int64_t nStart = Now();
  ASSERT_TRUE(m_pHub->Update());
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(Posted(kThree, 0));
  m_pHub->ClearPostedFlags();
  EXPECT_EQ(g_Held.nHolds, 1);
  EXPECT_GE(StepAt("ClearPostedFlags") - nStart, 5000) << "the marks were cleared while the worker still ran";
  EXPECT_EQ(std::count(g_StepsWhileHeld.begin(), g_StepsWhileHeld.end(), "ClearPostedFlags"), 0);
  EXPECT_EQ(m_pHub->GetChannel(0)->GetPendingCount(), 0);
  EXPECT_EQ(m_pHub->GetChannel(1)->GetPendingCount(), 0);
  EXPECT_EQ(m_pHub->GetDisplayList(0, 0)->GetPendingPasses(), 0u) << "both passes closed, the slot built";
  EXPECT_FALSE(Posted(kThree, 0));
  EXPECT_FALSE(Posted(kThree, 1));

  // Nothing is left for the next update to collect.
  m_pHub->GetChannel(0)->SetFrameServedHook(nullptr, nullptr);
  g_Steps.clear();
  ASSERT_TRUE(m_pHub->Update());
  EXPECT_EQ(StepAt("WaitForWorkers"), -1);
  ASSERT_TRUE(m_pHub->SubmitView(0));
  ASSERT_TRUE(m_pHub->DrawView(0));
  EXPECT_FALSE(Posted(kThree, 0));

  m_pHub->SetStepObserver(nullptr);
  m_pHub->ReleaseBillboards();
}

}  // namespace
}  // namespace effect_test
