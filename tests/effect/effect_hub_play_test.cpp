// Playing and stopping effects through the hub: which instance a type hands out,
// handles that name nothing, bursts on a type's first instance, attachment to owners
// and the owner's stop, and requests for instances a worker holds, which go to the
// operate manager. The instances are the recording doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/effect_hub.h"
#include "tests/effect/effect_hub_fixture.h"

namespace effect_test {
namespace {

using Effect::CNormalEffectObject;

TEST_F(EffectHubPlayTest, ATypeWithoutInstancesAndHandlesThatNameNothingAreIgnored) {
  for (uint32_t dwType : {kNone, 291u, 0xFFFFu}) {
    SCOPED_TRACE(dwType);
    EXPECT_EQ(m_pHub->FindInstance(dwType), MakeEffectHandle(dwType, 0xFFFF));
    EXPECT_EQ(m_pHub->TakeInstance(dwType, nullptr), nullptr);
    EXPECT_FALSE(m_pHub->PlayEffect(dwType, kAt, nullptr, 1));
    EXPECT_FALSE(m_pHub->PlayEffectMatrix(dwType, S_MATRIX44{}, 1));
    EXPECT_FALSE(m_pHub->PlayEffectInstance(dwType, kAt, 1.0f, 0, nullptr));
    EXPECT_FALSE(m_pHub->AttachEffect(dwType, nullptr, 0, nullptr, 1.0f, nullptr));
  }
  for (uint32_t dwHandle : {MakeEffectHandle(kNone, 0xFFFF), MakeEffectHandle(kThree, 0xFFFF),
                            MakeEffectHandle(kThree, 3), MakeEffectHandle(kOne, 1), kEffectHandleNone,
                            MakeEffectHandle(291, 0)}) {
    SCOPED_TRACE(dwHandle);
    EXPECT_EQ(m_pHub->GetNormalEffectObject(dwHandle), nullptr);
    m_pHub->StopInstance(dwHandle, 1);
    m_pHub->DetachInstance(dwHandle, 0);
  }
  EXPECT_TRUE(test_support::EffectCallLog().empty()) << "no instance was touched";
  EXPECT_EQ(m_pHub->GetNormalEffectObject(MakeEffectHandle(kThree, 2)), Instance(kThree, 2));
}

TEST_F(EffectHubPlayTest, IdleInstancesComeFirstThenTheRoundRobinCursor) {
  EXPECT_EQ(Take(kThree), 0u);
  EXPECT_EQ(Take(kThree), 1u);
  EXPECT_EQ(Take(kThree), 2u);
  // All three run: the cursor takes them over in turn.
  EXPECT_EQ(Take(kThree), 0u);
  EXPECT_EQ(Take(kThree), 1u);
  EXPECT_EQ(Take(kThree), 2u);
  EXPECT_EQ(Take(kThree), 0u);
  EXPECT_EQ(m_pHub->GetCursor(kThree), 1u);
  // Instances 2 and 1 go idle: the lowest idle one beats the cursor, which stays.
  Instance(kThree, 2)->m_dwFlags &= ~Effect::kNormalEffectRunning;
  Instance(kThree, 1)->m_dwFlags &= ~Effect::kNormalEffectRunning;
  EXPECT_EQ(m_pHub->FindInstance(kThree), MakeEffectHandle(kThree, 1)) << "FindInstance changes nothing";
  EXPECT_EQ(Take(kThree), 1u);
  EXPECT_EQ(Take(kThree), 2u);
  EXPECT_EQ(m_pHub->GetCursor(kThree), 1u);
  EXPECT_EQ(Take(kThree), 1u) << "the cursor goes on where it was";
  // An instance without an engine object is idle whatever its flags say.
  EXPECT_FALSE(IsNormalEffectPlaying(nullptr));
  CNormalEffectObject* pFirst = Instance(kThree, 0);
  zeb2::CEffectObject* pObject = pFirst->m_pObject;
  pFirst->m_pObject = nullptr;
  EXPECT_FALSE(IsNormalEffectPlaying(pFirst));
  EXPECT_EQ(m_pHub->FindInstance(kThree), MakeEffectHandle(kThree, 0));
  pFirst->m_pObject = pObject;
  EXPECT_TRUE(test_support::EffectCallLog().empty()) << "taking starts nothing";
}

TEST_F(EffectHubPlayTest, PlayEffectInstanceStartsTheTakenInstance) {
  uint32_t dwHandle = 0;
  ASSERT_TRUE(m_pHub->PlayEffectInstance(kThree, kAt, 2.0f, 8, &dwHandle));
  ASSERT_TRUE(m_pHub->PlayEffectInstance(kThree, kAt, 2.0f, 16, nullptr));
  EXPECT_EQ(dwHandle, MakeEffectHandle(kThree, 0));
  const auto starts = Calls("Start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].pInstance, Instance(kThree, 0));
  EXPECT_EQ(starts[0].dwValue, 8u);
  EXPECT_EQ(starts[0].vPoint.z, 200.0f);
  EXPECT_EQ(starts[1].pInstance, Instance(kThree, 1));
  EXPECT_TRUE(IsNormalEffectPlaying(Instance(kThree, 1)));
}

TEST_F(EffectHubPlayTest, TwoBurstsInOneFrameBothLandOnTheFirstInstance) {
  const S_VECTOR4 kThere{-50.0f, 0.0f, 75.0f, 1.0f};
  const S_VECTOR4 kVelocity{0.0f, 3.0f, 0.0f, 0.0f};
  ASSERT_TRUE(m_pHub->PlayEffect(kThree, kAt, nullptr, 1));
  ASSERT_TRUE(m_pHub->PlayEffect(kThree, kThere, &kVelocity, 1));
  S_MATRIX44 mPlace{};
  mPlace.m[12] = 7.0f;
  ASSERT_TRUE(m_pHub->PlayEffectMatrix(kThree, mPlace, 4));
  const std::vector<std::string> expected = {"StartAtEmitter", "StartAtEmitter", "StartAtEmitterMatrix"};
  EXPECT_EQ(Ops(), expected) << "no rewind, no stop, nothing between the bursts";
  const auto& log = test_support::EffectCallLog();
  for (const auto& call : log) EXPECT_EQ(call.pInstance, Instance(kThree, 0));
  EXPECT_EQ(log[0].dwValue, 1u);
  EXPECT_EQ(log[0].vPoint.x, 100.0f);
  EXPECT_FALSE(log[0].bSecond);
  EXPECT_EQ(log[1].vPoint.x, -50.0f);
  EXPECT_TRUE(log[1].bSecond);
  EXPECT_EQ(log[2].dwValue, 4u);
  EXPECT_EQ(log[2].vPoint.x, 7.0f);
  EXPECT_EQ(Instance(kThree, 0)->m_dwOptions, 0u);
  EXPECT_TRUE(IsNormalEffectPlaying(Instance(kThree, 0)));
  EXPECT_FALSE(IsNormalEffectPlaying(Instance(kThree, 1)));
}

TEST_F(EffectHubPlayTest, AttachedEffectsStopWithTheirOwner) {
  int iOwnerA = 0, iOwnerB = 0;
  auto* pA = reinterpret_cast<zeb2::IModelAttachment*>(&iOwnerA);
  auto* pB = reinterpret_cast<zeb2::IModelAttachment*>(&iOwnerB);
  const S_VECTOR4 kOffset{0.0f, 10.0f, 0.0f, 1.0f};
  uint32_t dwHandle = 0;
  ASSERT_TRUE(m_pHub->AttachEffect(kThree, pA, 4, &kOffset, 1.0f, &dwHandle));
  ASSERT_TRUE(m_pHub->AttachEffect(kThree, pB, 5, nullptr, 1.0f, nullptr));
  ASSERT_TRUE(m_pHub->AttachEffect(kThree, pA, 6, nullptr, 1.0f, nullptr));
  ASSERT_TRUE(m_pHub->AttachEffect(kOne, pA, 7, nullptr, 1.0f, nullptr));
  EXPECT_EQ(Instance(kThree, 0)->m_pOwner, pA);
  EXPECT_EQ(Calls("AttachToNode")[0].vPoint.y, 10.0f);
  EXPECT_EQ(Calls("AttachToNode")[0].dwValue, 4u);
  // A worker holds the third: its detach waits for the operate manager.
  Instance(kThree, 2)->m_dwFlags |= Effect::kNormalEffectPosted;
  test_support::EffectCallLog().clear();

  m_pHub->StopEffectsOfOwner(nullptr);
  EXPECT_TRUE(test_support::EffectCallLog().empty()) << "a null owner matches nothing";

  m_pHub->StopEffectsOfOwner(pA);
  const std::vector<std::string> expected = {"Detach", "QueueDetach", "Detach"};
  ASSERT_EQ(Ops(), expected);
  const auto& log = test_support::EffectCallLog();
  EXPECT_EQ(log[0].pInstance, Instance(kThree, 0));
  EXPECT_EQ(log[0].dwValue, 0u) << "without fade";
  EXPECT_EQ(log[1].pInstance, Instance(kThree, 2));
  EXPECT_EQ(log[1].dwValue, 0u);
  EXPECT_EQ(log[2].pInstance, Instance(kOne, 0));
  EXPECT_FALSE(IsNormalEffectPlaying(Instance(kThree, 0)));
  EXPECT_EQ(Instance(kThree, 0)->m_pOwner, nullptr);
  EXPECT_TRUE(IsNormalEffectPlaying(Instance(kThree, 1)));
  EXPECT_EQ(Instance(kThree, 1)->m_pOwner, pB);
  EXPECT_TRUE(IsNormalEffectPlaying(Instance(kThree, 2))) << "stopped when the operate manager runs";
}

TEST_F(EffectHubPlayTest, RequestsForAnInstanceAWorkerHoldsGoToTheOperateManager) {
  Instance(kOne, 0)->m_dwFlags |= Effect::kNormalEffectPosted;
  int iOwner = 0;
  auto* pOwner = reinterpret_cast<zeb2::IModelAttachment*>(&iOwner);
  ASSERT_TRUE(m_pHub->PlayEffectInstance(kOne, kAt, 1.0f, 0, nullptr));
  ASSERT_TRUE(m_pHub->PlayEffect(kOne, kAt, nullptr, 1));
  ASSERT_TRUE(m_pHub->AttachEffect(kOne, pOwner, 2, nullptr, 1.0f, nullptr));
  m_pHub->StopInstance(MakeEffectHandle(kOne, 0), 1);
  m_pHub->DetachInstance(MakeEffectHandle(kOne, 0), 0);
  const std::vector<std::string> expected = {"QueueStart", "QueueStartAtEmitter", "QueueAttachToNode", "QueueStop",
                                             "QueueDetach"};
  EXPECT_EQ(Ops(), expected);
  for (const auto& call : test_support::EffectCallLog()) EXPECT_EQ(call.pInstance, Instance(kOne, 0));
  EXPECT_EQ(test_support::EffectCallLog()[3].dwValue, 1u) << "the fade flag goes with the request";
}

}  // namespace
}  // namespace effect_test
