// The hub's frame on the two effect workers, with the real instances: each running
// instance posts its update and its submission to its own channel and is marked handed
// over until the frame's last view is drawn; both channels get a frame start and end
// for the update and for the view.
#include <gtest/gtest.h>

#include "battle/core/game_mode_state.h"
#include "effect/billboard/custom_particle_manager.h"
#include "engine/effect/effect_system.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/scene/material_shader_table.h"
#include "tests/effect/effect_hub_fixture.h"
#include "view/core/view_set.h"

namespace effect_test {
namespace {

class EffectHubChannelsTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    if (HasFatalFailure()) return;
    PutFixTables(TablesWithInstances({{kThree, 3}, {kOne, 1}}));
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    m_dwModeBefore = GetGameModeState().m_dwFlags;
    GetGameModeState().m_dwFlags = 0;
    CBattleViewSet* pViews = CreateBattleViewSet();
    ASSERT_NE(pViews, nullptr);
    ASSERT_TRUE(pViews->Setup(8u << 20, false));
    m_Table.Init(pViews->m_pBattleScene);
    ASSERT_TRUE(m_pHub->BeginBattle(&m_Table));
  }

  void TearDown() override {
    if (m_pHub != nullptr) {
      m_pHub->ReleaseChannels();
      m_pHub->SetFlags(m_pHub->GetFlags() & ~kEffectHubChannels);
      m_pHub->EndBattle();
    }
    m_Table.Release();
    if (CBattleViewSet* pViews = GetBattleViewSet()) pViews->ReleaseBattleScene();
    DestroyBattleViewSet();
    GetGameModeState().m_dwFlags = m_dwModeBefore;
    EffectHubTest::TearDown();
  }

  Effect::CNormalEffectObject* Instance(uint32_t dwType, uint32_t i) const { return m_pHub->GetInstances(dwType)[i]; }
  bool Posted(uint32_t dwType, uint32_t i) const {
    return (Instance(dwType, i)->m_dwFlags & Effect::kNormalEffectPosted) != 0;
  }

  CEffectHub* m_pHub = nullptr;
  zeb2::CMaterialShaderTable m_Table;
  uint32_t m_dwModeBefore = 0;
};

TEST_F(EffectHubChannelsTest, RunningInstancesPostTheirFrameToTheirOwnWorker) {
  ASSERT_TRUE(m_pHub->CreateChannels());
  m_pHub->BeginPlay();
  const S_VECTOR4 vAt{0.0f, 0.0f, 300.0f, 1.0f};
  uint32_t dwHandle = 0;
  ASSERT_TRUE(m_pHub->PlayEffectInstance(kThree, vAt, 1.0f, Effect::kEffectOptionNoGroundAlign, &dwHandle));
  ASSERT_TRUE(m_pHub->PlayEffectInstance(kThree, vAt, 1.0f, Effect::kEffectOptionNoGroundAlign, &dwHandle));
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

}  // namespace
}  // namespace effect_test
