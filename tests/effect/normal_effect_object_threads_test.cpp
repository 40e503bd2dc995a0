// Running instances handed to the hub's worker channels: their operations are deferred
// while the workers hold them and replayed by the operate manager at the next update.
// The test drives the frame as the hub's update will.
#include "effect/effect_operate_manager.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/effect_object.h"
#include "engine/scene/channels/effect_channel.h"
#include "tests/effect/effect_hub_fixture.h"

namespace effect_test::object_threads {

using Effect::CNormalEffectObject;

TEST_F(EffectHubTest, FortyEightPostedInstancesAreDeferredAndReplayedNextFrame) {
  WriteFiles();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);
  std::vector<CNormalEffectObject*> running;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount && running.size() < 48; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t) && running.size() < 48; ++i) {
      running.push_back(pHub->GetInstances(t)[i]);
    }
  }
  ASSERT_EQ(running.size(), 48u);
  const S_VECTOR4 vAt = {10.0f, 0.0f, 20.0f, 1.0f};
  for (CNormalEffectObject* p : running) {
    p->Start(vAt, 1.0f, Effect::kEffectOptionNoGroundAlign);
    p->m_dwFlags |= Effect::kNormalEffectRunning;
  }
  ASSERT_TRUE(pHub->CreateChannels());
  pHub->SetFlags(pHub->GetFlags() | kEffectHubChannels);
  Effect::CEffectOperateManager* pOperate = pHub->GetOperateManager();

  for (uint32_t dwFrame = 0; dwFrame < 2; ++dwFrame) {
    // The hub's update: the requests of the last frame, then the hand-over.
    pOperate->Execute();
    for (uint32_t c = 0; c < 2; ++c) pHub->GetChannel(c)->StartFrame(nullptr);
    for (CNormalEffectObject* p : running) p->Update(1.0f / 60.0f);
    for (CNormalEffectObject* p : running) ASSERT_NE(p->m_dwFlags & Effect::kNormalEffectPosted, 0u);
    // The game moves and stops them while the workers hold them.
    const S_VECTOR4 vMoved = {static_cast<float>(dwFrame + 1), 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < running.size(); ++i) {
      if (i < 24) running[i]->SetTranslation(vMoved);
    }
    if (dwFrame == 0) {
      running[47]->Stop(false);
      EXPECT_TRUE(running[47]->m_pObject->GetContainer(0)->IsEnabled());  // not at once
    }
    for (uint32_t c = 0; c < 2; ++c) pHub->GetChannel(c)->PostFrameEnd();
    // The frame's end: the workers are done once the channels are joined, then the
    // hand-over marks are cleared.
    pHub->ReleaseChannels();
    for (CNormalEffectObject* p : running) p->m_dwFlags &= ~Effect::kNormalEffectPosted;
    EXPECT_EQ(running[0]->m_pObject->GetContainer(0)->GetLocalMatrix().m[12], dwFrame == 0 ? vAt.x : 1.0f);
    ASSERT_TRUE(pHub->CreateChannels());
  }
  pOperate->Execute();
  EXPECT_EQ(running[0]->m_pObject->GetContainer(0)->GetLocalMatrix().m[12], 2.0f);
  EXPECT_EQ(running[23]->m_pObject->GetContainer(0)->GetLocalMatrix().m[12], 2.0f);
  EXPECT_EQ(running[24]->m_pObject->GetContainer(0)->GetLocalMatrix().m[12], vAt.x);
  EXPECT_FALSE(running[47]->m_pObject->GetContainer(0)->IsEnabled());
  pHub->ReleaseChannels();
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
}

}  // namespace effect_test::object_threads
