// The frame's share of spawn tries is decided on the main thread before any instance
// goes to a worker, from what the effects' last steps did: the same frames give every
// effect the same share and the same tries whether the instances run on the main
// thread or on the two effect workers. Four kinds of effect share each frame: 24 that
// ask for far more than their bound, 40 that ask 1,920 tries a step, 40 that ask 64 and
// 20 that only burst between frames; the largest asks are cut to one level.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "effect/effect_hub.h"
#include "engine/scene/material_shader_table.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/engine/effect/effect_spawn_tries.h"
#include "tests/support/spawn_work_definition.h"
#include "view/core/view_set.h"

namespace effect_test::spawn_share_threads {
namespace {

using Effect::CNormalEffectObject;

constexpr uint32_t kHungry = 10, kBusy = 11, kLight = 12, kBurster = 13;
constexpr uint32_t kFrames = 12;

// What one frame gave an instance's effect and what its units ran.
struct SFrameShare {
  uint32_t dwAllowance;
  uint64_t nTries;
  bool operator==(const SFrameShare&) const = default;
};

class EffectSpawnShareThreadsTest : public EffectHubBattleTest {
 protected:

  // The frames of one run, each instance's share and tries in type and instance order.
  std::vector<std::vector<SFrameShare>> Run(bool bWorkers) {
    std::vector<std::vector<SFrameShare>> frames;
    PutFixTables(TablesWithInstances({{kHungry, 24}, {kBusy, 40}, {kLight, 40}, {kBurster, 20}}));
    Items definitions = tools::SampleEffectDefinitionItems();
    definitions[kHungry] = test_support::SpawnWorkDefinition(1);
    definitions[kBusy] = test_support::SpawnWorkDefinition(1, 30.0f);
    definitions[kLight] = test_support::SpawnWorkDefinition(1, 1.0f);
    definitions[kBurster] = test_support::SpawnWorkDefinition(1, 1.0f);
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
    WriteFiles();
    CEffectHub* pHub = StartUp();
    EXPECT_NE(pHub, nullptr);
    if (pHub == nullptr) return frames;
    EXPECT_TRUE(BeginHubBattle(pHub, bWorkers));
    const S_VECTOR4 vAt{0.0f, 0.0f, 300.0f, 1.0f};
    std::vector<CNormalEffectObject*> running;
    for (uint32_t t : {kHungry, kBusy, kLight, kBurster}) {
      for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
        uint32_t dwHandle = 0;
        EXPECT_TRUE(pHub->PlayEffectInstance(t, vAt, 1.0f, Effect::kEffectOptionNoGroundAlign, &dwHandle));
        running.push_back(pHub->GetInstances(t)[i]);
      }
    }
    for (uint32_t dwFrame = 0; dwFrame < kFrames; ++dwFrame) {
      // Between frames, with every instance back on the main thread, the bursters burst
      // (a burst leaves their emitters with no rate of their own).
      for (CNormalEffectObject* pInstance : running) {
        if (pInstance->m_dwType == kBurster) pInstance->StartAtEmitter(3, vAt, nullptr, 0);
      }
      EXPECT_TRUE(pHub->Update());
      pHub->ClearPostedFlags();  // waits for the workers' frame
      std::vector<SFrameShare>& frame = frames.emplace_back();
      for (CNormalEffectObject* pInstance : running) {
        zeb2::CEffect* pEffect = pInstance->m_pObject->GetContainer(0)->GetEffect(0);
        frame.push_back({pEffect->GetSpawnBudget().dwAllowance, zeb2::test::CountUnitTries(pEffect)});
      }
    }
    EndHubBattle();
    CEffectHub::Destroy();
    GetLinkDataArchive()->Close();
    return frames;
  }

};

TEST_F(EffectSpawnShareThreadsTest, TheWorkersRunTheSameSharesAndTriesAsTheMainThread) {
  const std::vector<std::vector<SFrameShare>> alone = Run(false);
  const std::vector<std::vector<SFrameShare>> workers = Run(true);
  ASSERT_EQ(alone.size(), kFrames);
  ASSERT_EQ(workers.size(), kFrames);
  for (uint32_t f = 0; f < kFrames; ++f) EXPECT_TRUE(alone[f] == workers[f]) << "frame " << f;
  // Once the hub knows what each asks, the 24 and the 40 busy ones run one level each,
  // the light ones all they ask, the bursters' steps nothing.
  const std::vector<SFrameShare>& last = workers.back();
  const uint64_t nLevel = last.front().nTries;
  uint64_t nFrame = 0;
  for (size_t i = 0; i < last.size(); ++i) {
    nFrame += last[i].nTries;
    if (i < 64) {
      EXPECT_GE(last[i].nTries, last[i].dwAllowance) << i;
      EXPECT_EQ(last[i].nTries, nLevel) << i;
    } else {
      EXPECT_EQ(last[i].nTries, i < 104 ? 64u : 0u) << i;
    }
  }
  EXPECT_LT(nLevel, 1920u) << "the busy ones are cut too";
  EXPECT_LE(nFrame, kEffectHubSpawnsPerFrame);
}

}  // namespace
}  // namespace effect_test::spawn_share_threads
