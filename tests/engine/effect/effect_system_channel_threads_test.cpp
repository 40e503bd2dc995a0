// The scene's effect worker channel against the real effect system: objects posted by
// two channels are stepped and registered on their workers into one display list, the
// list is built by the worker that ends the last pass and drawn on the main thread.
#include "engine/effect/effect_system.h"

#include <gtest/gtest.h>

#include "engine/effect/effect_object.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2 {
namespace {

using test::CTestEffect;

// Drives two effect channels into one display list of a single effect system. SetUp loads one data
// file with two containers, holding effects at 20, 40 and 30, and makes two objects from it, so
// each object carries three effects. A test begins a frame with the number of channels that will
// end their pass, posts objects between StartFrame and PostFrameEnd, then draws the list and
// counts records and draw calls. Objects, list and channels are shared by the frames of a test.
class EffectSystemChannelThreadsTest : public DeviceTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    DeviceTest::SetUp();
    const S_EFFECT_SYSTEM_PARAMETERS params{4096, 1 << 18, 0, 0};
    m_pSystem = CEffectSystem::Create(m_pDevice, &params);
    ASSERT_NE(m_pSystem, nullptr);
    tools::CEffectDataWriter writer;
    const size_t c0 = writer.AddContainer();
    writer.AddParticleEffect(c0, test::HeadAt(20.0f), test::Body(0));
    writer.AddParticleEffect(c0, test::HeadAt(40.0f), test::Body(0));
    const size_t c1 = writer.AddContainer();
    writer.AddParticleEffect(c1, test::HeadAt(30.0f), test::Body(0));
    m_pData = test::LoadEffectData(writer.Build(), m_pSystem->GetHeapB());
    ASSERT_NE(m_pData, nullptr);
    for (auto*& p : m_apObjects) {
      p = CEffectObject::Create(m_pData, nullptr, m_pSystem->GetHeapB(), m_pSystem->GetBuddyHeap(), 0);
      ASSERT_NE(p, nullptr);
    }
    m_pList = m_pSystem->CreateDisplayList(128, 2, nullptr);
    ASSERT_NE(m_pList, nullptr);
    const CEffectChannel::S_PARAMETERS channel{128, 3, 0};
    for (auto*& p : m_apChannels) {
      p = CEffectChannel::Create(CDX9System::GetAllocator(), m_pSystem, &channel);
      ASSERT_NE(p, nullptr);
    }
  }
  void TearDown() override {
    // Channels go first: releasing one joins its worker, so no step or registration can still
    // touch the list, objects or data released below. A slot is null when a test has released its
    // channel itself.
    for (auto*& p : m_apChannels) {
      if (p != nullptr) p->Release();
      p = nullptr;
    }
    if (m_pList != nullptr) m_pList->Release();
    for (auto* p : m_apObjects) {
      if (p != nullptr) p->Release();
    }
    if (m_pData != nullptr) m_pData->Release();
    if (m_pSystem != nullptr) m_pSystem->Release();
    DeviceTest::TearDown();
    plat::UseRealClock();
  }

  test::CTestEffectKind m_Kind;
  CEffectSystem* m_pSystem = nullptr;
  CEffectData* m_pData = nullptr;
  CEffectObject* m_apObjects[2] = {};
  CDX9EffectDisplayList* m_pList = nullptr;
  CEffectChannel* m_apChannels[2] = {};
  const S_CAMERA m_Camera = test::LookAlongZ({0, 0, -10, 1}, 1.0f, 1000.0f);
};

TEST_F(EffectSystemChannelThreadsTest, TwoChannelsFillOneListThatTheMainThreadDraws) {
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    // The 2 matches the two channels below: each ends one pass, and the list is built when the
    // last has ended.
    ASSERT_EQ(CEffectSystem::BeginFrame(2, m_pList, &m_Camera, nullptr, nullptr), m_pList);
    m_apChannels[0]->StartFrame(m_pList);
    // Only this object gets a time step; the other channel posts its object without one, which the
    // update counts after the loop tell apart.
    m_apChannels[0]->PostUpdate(m_apObjects[0], 0.5f, CCommandRing::kFlagUpdate | CCommandRing::kFlagSubmit);
    m_apChannels[0]->PostFrameEnd();
    m_apChannels[1]->StartFrame(m_pList);
    m_apChannels[1]->PostObject(m_apObjects[1]);
    m_apChannels[1]->PostFrameEnd();
    // Clearing the log keeps the draw count to this frame; otherwise the second frame would
    // already show 12.
    Log().Clear();
    m_pSystem->DrawDisplayList(m_pList, nullptr, 0);
    // Two objects with three effects each give 6 records, each drawn by a call of its own.
    EXPECT_EQ(m_pList->GetSlot(m_pList->GetCurrentSlotIndex()).dwRecordCount, 6u);
    EXPECT_EQ(Calls(plat::GfxCall::DrawPrimitive).size(), 6u);
  }
  // The updated object's effects were stepped on the worker by the posted steps.
  auto* pEffect = static_cast<CTestEffect*>(m_apObjects[0]->GetContainer(0)->GetEffect(0));
  // Three frames with one step of 0.5 each: 3 updates and a container time of 1.5.
  EXPECT_EQ(pEffect->m_nUpdates, 3);
  EXPECT_FLOAT_EQ(m_apObjects[0]->GetContainer(0)->Timing().fTime, 1.5f);
  EXPECT_EQ(static_cast<CTestEffect*>(m_apObjects[1]->GetContainer(0)->GetEffect(0))->m_nUpdates, 0);
}

TEST_F(EffectSystemChannelThreadsTest, AChannelDestroyedMidFrameStillClosesItsList) {
  ASSERT_EQ(CEffectSystem::BeginFrame(1, m_pList, &m_Camera, nullptr, nullptr), m_pList);
  m_apChannels[0]->StartFrame(m_pList);
  m_apChannels[0]->PostObject(m_apObjects[0]);
  // No PostFrameEnd was posted, so the release itself has to end the pass that BeginFrame counted.
  m_apChannels[0]->Release();
  // Cleared so that TearDown does not release the channel a second time.
  m_apChannels[0] = nullptr;
  EXPECT_EQ(m_pList->GetSlotState(m_pList->GetCurrentSlotIndex()), kEffectSlotReady);
  Log().Clear();
  m_pSystem->DrawDisplayList(m_pList, nullptr, 0);
  EXPECT_EQ(Calls(plat::GfxCall::DrawPrimitive).size(), 3u);
  // The list must accept another frame afterwards; its one pass is ended directly through the
  // system, without a channel.
  ASSERT_EQ(CEffectSystem::BeginFrame(1, m_pList, &m_Camera, nullptr, nullptr), m_pList);
  m_pSystem->EndRegistration(m_pList);
}

}  // namespace
}  // namespace zeb2
