// The work bound does not depend on the workers: the same instances of the particle-work
// files, played through the hub's frames on the main thread alone and on its two effect
// workers, spend, ask and cut the same terms in every update, and their units hold the
// same particles. Six heavy instances ask more than the frame's terms, so the frame's
// share cuts them to one level too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "effect/effect_object_ops.h"
#include "engine/effect/object/effect.h"
#include "engine/scene/material_shader_table.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/fuzz/regressions/effect_data/particle_work_forces_1023_1.h"
#include "tests/fuzz/regressions/effect_data/particle_work_ops_128.h"
#include "tests/fuzz/regressions/effect_data/particle_work_tracks_128.h"
#include "view/core/view_set.h"

namespace effect_test {
namespace {

struct SEffectFrame {
  uint64_t qwGiven;
  uint64_t qwAsked;
  uint32_t dwCut;
  uint32_t dwAllowance;
  uint32_t dwParticles;
  bool operator==(const SEffectFrame&) const = default;
};

class WorkBoundWorkersTest : public EffectHubBattleTest {
 protected:
  void TearDown() override {
    EndHub();
    EffectHubBattleTest::TearDown();
  }
  void EndHub() {
    if (m_pHub == nullptr) return;
    EndHubBattle();
    CEffectHub::Destroy();
    GetLinkDataArchive()->Close();
    m_pHub = nullptr;
  }

  // The frames of the six instances, every effect's work and particles after each.
  std::vector<SEffectFrame> Play(bool bWorkers) {
    std::vector<SEffectFrame> frames;
    PutFixTables(TablesWithInstances({{10, 2}, {11, 2}, {12, 2}}));
    Items definitions = tools::SampleEffectDefinitionItems();
    auto copy = [](const auto& a) { return Bytes(a.begin(), a.end()); };
    definitions[10] = copy(fuzz::regression::kParticleWorkTracks128);
    definitions[11] = copy(fuzz::regression::kParticleWorkForces10231);
    definitions[12] = copy(fuzz::regression::kParticleWorkOps128);
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
    WriteFiles();
    m_pHub = StartUp();
    EXPECT_NE(m_pHub, nullptr);
    if (m_pHub == nullptr) return frames;
    EXPECT_TRUE(BeginHubBattle(m_pHub, bWorkers));
    m_pHub->BeginPlay();
    const S_VECTOR4 vAt{0.0f, 0.0f, 300.0f, 1.0f};
    for (uint32_t t : {10u, 10u, 11u, 11u, 12u, 12u})
      EXPECT_TRUE(m_pHub->PlayEffectInstance(t, vAt, 1.0f, Effect::kEffectOptionNoGroundAlign, nullptr));
    for (int nFrame = 0; nFrame < 16; ++nFrame) {
      EXPECT_TRUE(m_pHub->Update());
      EXPECT_TRUE(m_pHub->SubmitView(0));
      EXPECT_TRUE(m_pHub->DrawView(0));  // the frame's end: the workers have finished it
      for (uint32_t t : {10u, 11u, 12u}) {
        for (uint32_t i = 0; i < 2; ++i) {
          Effect::ForEachEffectObjectEffect(m_pHub->GetInstances(t)[i]->m_pObject, [&](zeb2::CEffect& effect) {
            const zeb2::S_EFFECT_WORK_BUDGET& b = effect.GetWorkBudget();
            SEffectFrame f{b.qwGiven, b.qwAsked, b.dwCut, b.dwAllowance, 0};
            uint32_t dwBytes = 0;
            effect.GetStatistics(&f.dwParticles, &dwBytes);
            frames.push_back(f);
          });
        }
      }
    }
    EndHub();
    return frames;
  }

  CEffectHub* m_pHub = nullptr;
};

TEST_F(WorkBoundWorkersTest, TheSameFramesOnTheMainThreadAndOnTheWorkers) {
  const std::vector<SEffectFrame> alone = Play(false);
  const std::vector<SEffectFrame> workers = Play(true);
  ASSERT_EQ(alone.size(), 16u * 6u);
  ASSERT_EQ(alone.size(), workers.size());
  bool bCut = false;
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(alone[i], workers[i]) << "frame " << i / 6 << ", effect " << i % 6;
    bCut = bCut || alone[i].dwCut != 0;
    EXPECT_LE(alone[i].qwGiven, alone[i].dwAllowance);
  }
  EXPECT_TRUE(bCut) << "the instances ask more than they may spend";
  // The frame's share held them below the frame's terms together.
  for (size_t f = 0; f < 16; ++f) {
    uint64_t qwFrame = 0;
    for (size_t e = 0; e < 6; ++e) qwFrame += alone[f * 6 + e].qwGiven;
    EXPECT_LE(qwFrame, kEffectHubWorkPerFrame) << "frame " << f;
  }
}

}  // namespace
}  // namespace effect_test
