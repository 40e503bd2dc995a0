// The hub's face for the trails: the instances a trail slot attaches, tints, lets go
// and bursts particles from, over the hub with recording instances.
#include "effect/trail_hub_services_impl.h"

#include <gtest/gtest.h>

#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/support/doubles/normal_effect_object_double.h"

namespace effect_test {
namespace {

// Runs the trail services over a hub whose instances log the calls made on them. One test follows
// a handle through attach, tint and stop, the other fires particle bursts by type, and both then
// read the order of calls from Ops() and the arguments from EffectCallLog(). That log grows from
// call to call, so it is cleared before a step whose calls are to be compared alone.
class TrailHubServicesTest : public EffectHubPlayTest {
 protected:
  CTrailHubServices m_Services;
};

TEST_F(TrailHubServicesTest, AttachTintAndLetGo) {
  int iOwner = 0;
  // Nothing but the address matters here: it is compared with the logged owner, so no code on this
  // path may call through the pointer.
  auto* pOwner = reinterpret_cast<zeb2::IModelAttachment*>(&iOwner);
  const uint32_t dwHandle = m_Services.AttachEffectInstance(kThree, pOwner, 18, {80.0f, 0.0f, 0.0f, 1.0f}, 80.0f);
  ASSERT_EQ(GetEffectHandleType(dwHandle), kThree);
  Effect::CNormalEffectObject* pInstance = m_pHub->GetNormalEffectObject(dwHandle);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_TRUE((pInstance->m_dwFlags & Effect::kNormalEffectRunning) != 0);
  m_Services.SetEffectInstanceColour(dwHandle, {0.5f, 0.25f, 1.0f, 1.0f});
  const std::vector<std::string> expected = {"AttachToNode", "SetColour"};
  ASSERT_EQ(Ops(), expected);
  const auto& log = test_support::EffectCallLog();
  EXPECT_EQ(log[0].dwValue, 18u);
  EXPECT_EQ(log[0].pOwner, pOwner);
  EXPECT_EQ(log[0].vPoint.x, 80.0f);
  EXPECT_EQ(log[1].vPoint.y, 0.25f);

  // Let go while no worker holds it: its containers stop and it detaches once done.
  test_support::EffectCallLog().clear();
  m_Services.StopEffectInstance(dwHandle);
  EXPECT_TRUE(Ops().empty()) << "no detach at once";
  // Masking and comparing with the same two flags demands both of them; a plain test against zero
  // would pass with one.
  EXPECT_EQ(pInstance->m_dwFlags & (Effect::kNormalEffectInactiveWhenDone | Effect::kNormalEffectDetachWhenDone),
            Effect::kNormalEffectInactiveWhenDone | Effect::kNormalEffectDetachWhenDone);
  // While a worker holds it: a deferred detach that lets it finish.
  const uint32_t dwOther = m_Services.AttachEffectInstance(kThree, pOwner, 2, {0, 0, 0, 1}, 1.0f);
  // The posted flag is set by hand to play the busy worker, so no thread is needed to reach the
  // deferred path.
  m_pHub->GetNormalEffectObject(dwOther)->m_dwFlags |= Effect::kNormalEffectPosted;
  test_support::EffectCallLog().clear();
  m_Services.StopEffectInstance(dwOther);
  ASSERT_EQ(Ops(), std::vector<std::string>{"QueueDetach"});
  EXPECT_EQ(test_support::EffectCallLog()[0].dwValue, 1u);
  // Handles that name nothing.
  test_support::EffectCallLog().clear();
  // One past kThree is a type without instances, so the attach hands back the none handle. Stop
  // and tint must then accept that handle without reaching an instance.
  EXPECT_EQ(m_Services.AttachEffectInstance(kThree + 1, pOwner, 2, {0, 0, 0, 1}, 1.0f), Effect::kTrailHandleNone);
  m_Services.StopEffectInstance(Effect::kTrailHandleNone);
  m_Services.SetEffectInstanceColour(Effect::kTrailHandleNone, {1, 1, 1, 1});
  EXPECT_TRUE(Ops().empty());
}

TEST_F(TrailHubServicesTest, ParticleBurstsOnTheFirstInstance) {
  ASSERT_TRUE(m_Services.EmitParticles(kThree, kAt));
  // The first burst leaves instance 0 running, yet the second has to pick it again and not move on
  // to a free one.
  ASSERT_TRUE(m_Services.EmitParticles(kThree, kAt));
  const auto& log = test_support::EffectCallLog();
  ASSERT_EQ(Ops(), (std::vector<std::string>{"StartAtEmitter", "StartAtEmitter"}));
  EXPECT_EQ(log[0].pInstance, Instance(kThree, 0));
  EXPECT_EQ(log[1].pInstance, Instance(kThree, 0));
  EXPECT_EQ(log[0].dwValue, 1u);
  EXPECT_FALSE(log[0].bSecond);
  EXPECT_TRUE((Instance(kThree, 0)->m_dwFlags & Effect::kNormalEffectRunning) != 0);
  EXPECT_FALSE(m_Services.EmitParticles(kThree + 1, kAt)) << "a type without instances";
  EXPECT_EQ(m_Services.GetTrailShader(), nullptr) << "no stage shader table";
  EXPECT_EQ(m_Services.GetEffectTexture(100000), nullptr);
}

}  // namespace
}  // namespace effect_test
