// The effect layer in the crowd battle, headless, with the real instances: the hub
// started and set up for a battle as the game does, the actor effect services and a
// sound double registered, the bullet table holding the crowd's projectile row, and
// the crowd's battle (tests/support/effect_layer_battle.h) with its projectiles fired.
// A frame is the battle's action effects, then the hub's update, view 0's submission
// and its draw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "actor/bullets/bullet_data.h"
#include "actor/services/actor_effect_services.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "effect/effect_services_impl.h"
#include "engine/scene/material_shader_table.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tests/support/effect_layer_battle.h"
#include "view/core/view_set.h"

namespace effect_test {

// What a battle's effects take from the heaps; all of it must be back once they end.
struct S_LAYER_HEAP_COUNTS {
  uint32_t dwGameHeapFree;
  uint32_t dwHubHeapUsed;
  uint32_t dwEngineUsed;
  bool operator==(const S_LAYER_HEAP_COUNTS&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const S_LAYER_HEAP_COUNTS& c) {
  return os << "{game heap free " << c.dwGameHeapFree << ", hub heap used " << c.dwHubHeapUsed << ", engine used "
            << c.dwEngineUsed << "}";
}

class EffectLayerBattleTest : public EffectHubTest {
 protected:
  static constexpr uint32_t kFrames = 600;
  static constexpr uint32_t kEndFrames = 120;

  void SetUp() override {
    EffectHubTest::SetUp();
    if (HasFatalFailure()) return;
    WriteFiles();
    if (HasFatalFailure()) return;
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    m_dwModeBefore = GetGameModeState().m_dwFlags;
    GetGameModeState().m_dwFlags = 0;
    CBattleViewSet* pViews = CreateBattleViewSet();
    ASSERT_NE(pViews, nullptr);
    ASSERT_TRUE(pViews->Setup(8u << 20, false));
    m_Table.Init(pViews->m_pBattleScene);
    ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
    m_pHub->BeginPlay();

    const S_BULLET_DATA_ROW aRows[2] = {S_BULLET_DATA_ROW{}, test_support::S_LAYER_BATTLE::ProjectileRow()};
    SetBulletDataTable(aRows, sizeof aRows);
    RegisterActorEffectServices(&m_ActorEffects);
    RegisterBattleSoundServices(&m_Sound);
    m_Start = TakeCounts();
    m_dwFrameCounterBefore = m_pHub->GetFrameCounter();
    m_pBattle = std::make_unique<test_support::S_LAYER_BATTLE>();
    m_pBattle->FireProjectiles();
  }

  void TearDown() override {
    m_pBattle.reset();
    RegisterBattleSoundServices(nullptr);
    RegisterActorEffectServices(nullptr);
    ClearBulletDataTable();
    if (m_pHub != nullptr) {
      m_pHub->ReleaseChannels();
      m_pHub->SetFlags(m_pHub->GetFlags() & ~kEffectHubChannels);
      m_pHub->ReleaseBillboards();
      if (m_pHub->IsBattleReady()) m_pHub->EndBattle();
    }
    m_Table.Release();
    if (CBattleViewSet* pViews = GetBattleViewSet()) pViews->ReleaseBattleScene();
    DestroyBattleViewSet();
    GetGameModeState().m_dwFlags = m_dwModeBefore;
    EffectHubTest::TearDown();
  }

  S_LAYER_HEAP_COUNTS TakeCounts() const {
    zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
    return {GetGameHeap().GetFreeBytes(), m_pHub->GetHeap()->GetUsedSize(),
            pEngine != nullptr ? pEngine->GetUsedSize() : 0};
  }

  void RunFrame() {
    m_pBattle->manager.Update();
    ASSERT_TRUE(m_pHub->Update());
    ASSERT_TRUE(m_pHub->SubmitView(0));
    ASSERT_TRUE(m_pHub->DrawView(0));
  }

  uint32_t CountRunningInstances() const {
    uint32_t n = 0;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
      for (uint32_t i = 0; i < m_pHub->GetInstanceCount(t); ++i)
        n += (m_pHub->GetInstances(t)[i]->m_dwFlags & Effect::kNormalEffectRunning) != 0 ? 1 : 0;
    }
    return n;
  }

  // The battle's effects ended as its actors leave it: every actor out of the battle
  // without its model entry, its slots stopped, every projectile ended, then frames for
  // the fades. (Some of the sample pack's types emit for ever: what they hold is the
  // instance's own and counts in neither direction.)
  void EndBattleEffects() {
    for (CActData& actor : m_pBattle->world.m_aActor) {
      actor.m_bActive = 0;
      actor.m_pModelObj = nullptr;
      m_pBattle->manager.StopOwner(&actor);
    }
    for (uint32_t i = 0; i < CBulletWorld::kBulletCount; ++i) {
      CBullet* pBullet = &m_pBattle->bullets.m_aBullets[i];
      if (pBullet->m_bActive != 0) m_pBattle->bullets.EndBullet(pBullet, false);
    }
    for (uint32_t dwFrame = 0; dwFrame < kEndFrames; ++dwFrame) {
      RunFrame();
      if (HasFatalFailure()) return;
    }
  }

  // The whole run: the frames with the layer's work checked after the first and the
  // last, then the effects ended and the heaps checked against the start.
  void RunBattleAndCheck() {
    RunFrame();
    if (HasFatalFailure()) return;
    EXPECT_EQ(test_support::CountProjectileRecords(m_pHub), 2 * test_support::kLayerProjectiles)
        << "each projectile keeps its side glow and its element";
    S_LAYER_HEAP_COUNTS at60{};
    uint64_t nMostSpawnTries = 0;
    for (uint32_t dwFrame = 2; dwFrame <= kFrames; ++dwFrame) {
      RunFrame();
      if (HasFatalFailure()) return;
      if (dwFrame == 60) at60 = TakeCounts();
      nMostSpawnTries = std::max(nMostSpawnTries, m_pHub->GetLastFrameSpawnTries());
    }
    // The crowd's ordinary effects are never cut, its busiest frame included.
    EXPECT_FALSE(m_pHub->HasToldSpawnCut()) << "the busiest frame ran " << nMostSpawnTries << " spawn tries";
    RecordProperty("busiest_spawn_tries", std::to_string(nMostSpawnTries));
    EXPECT_EQ(TakeCounts(), at60) << "a steady frame takes nothing from the heaps";
    EXPECT_EQ(test_support::CountLiveSlots(&m_pBattle->manager), test_support::kLayerOfficers)
        << "every officer's lasting kind still holds its slot";
    EXPECT_EQ(test_support::CountProjectileRecords(m_pHub), 2 * test_support::kLayerProjectiles);
    EXPECT_GT(CountRunningInstances(), 0u);
    EXPECT_GT(test_support::CountHubParticles(m_pHub), 0u);
    EXPECT_EQ(m_pHub->GetFrameCounter() - m_dwFrameCounterBefore, kFrames);

    EndBattleEffects();
    if (HasFatalFailure()) return;
    EXPECT_EQ(test_support::CountProjectileRecords(m_pHub), 0u) << "an ended projectile leaves no record";
    EXPECT_EQ(test_support::CountLiveSlots(&m_pBattle->manager), 0u);
    EXPECT_EQ(TakeCounts(), m_Start) << "the battle's effects gave back all they took";
  }

  CEffectHub* m_pHub = nullptr;
  zeb2::CMaterialShaderTable m_Table;
  uint32_t m_dwModeBefore = 0;
  uint32_t m_dwFrameCounterBefore = 0;
  CActorEffectServices m_ActorEffects;
  CBattleSoundServicesDouble m_Sound;
  S_LAYER_HEAP_COUNTS m_Start{};
  std::unique_ptr<test_support::S_LAYER_BATTLE> m_pBattle;
};

}  // namespace effect_test
