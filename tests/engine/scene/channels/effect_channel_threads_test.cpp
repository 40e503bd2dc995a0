#include "engine/scene/channels/effect_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "tests/engine/system/system_fixture.h"
#include "tests/engine/scene/channels/effect_services_fixture.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

using test::AsContainer;
using test::AsEffect;
using test::AsList;
using test::AsObject;
using test::Call;
using test::CameraOf;
using test::CRecordingEffectServices;
using test::FakeContainer;
using test::FakeList;
using test::FakeObject;
using test::FakeParticleEffect;

using Record = CCommandRing::Record;

void* Item(uintptr_t n) { return reinterpret_cast<void*>(n * 16); }

class EffectChannelThreadsTest : public EngineSystemTest {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    EngineSystemTest::SetUp();
    m_dwMainThread = plat::GetCurrentThreadId();
    m_nBaselineBlocks = CDX9System::GetAllocator()->CountBlocks();
  }
  void TearDown() override {
    if (m_pChannel) ReleaseChannel();
    EngineSystemTest::TearDown();
    plat::UseRealClock();
  }

  CEffectChannel* MakeChannel(uint32_t nCapacity) {
    const CEffectChannel::S_PARAMETERS parameters = {nCapacity, 3, 0};
    m_pChannel = CEffectChannel::Create(CDX9System::GetAllocator(), &m_System, &parameters);
    EXPECT_NE(m_pChannel, nullptr);
    return m_pChannel;
  }
  // Drops the channel as its owner does: stops and joins its worker.
  void ReleaseChannel() {
    m_pChannel->Release();
    m_pChannel = nullptr;
  }

  // On the virtual clock a sleep ends only once every other thread waits: the worker
  // has then served everything it was woken for and sleeps on its event.
  static void WaitUntilWorkerSleeps() { plat::Sleep(1); }

  // The calls so far, split by the thread that made them; thread ids are cleared.
  void TakeCalls(std::vector<Call>* pWorker, std::vector<Call>* pMain = nullptr) {
    for (Call call : m_System.TakeCalls()) {
      const bool bMain = call.dwThread == m_dwMainThread;
      call.dwThread = 0;
      if (bMain) {
        if (pMain) pMain->push_back(call);
        else ADD_FAILURE() << "call " << call.op << " ran on the main thread";
      } else if (pWorker) {
        pWorker->push_back(call);
      }
    }
  }
  std::vector<Call> WorkerCalls() {
    std::vector<Call> calls;
    TakeCalls(&calls);
    return calls;
  }

  // Expected calls.
  static Call SubmitEffects(FakeContainer* pContainer, IEffectEngine* pRegister, FakeList* pList) {
    return {Call::kSubmitEffects, 0, pContainer, nullptr, CameraOf(pList), pRegister, 0.0f, 0};
  }
  static Call SubmitUnits(FakeParticleEffect* pEffect, IEffectEngine* pRegister, FakeList* pList) {
    return {Call::kSubmitUnits, 0, pEffect, nullptr, CameraOf(pList), pRegister, 0.0f, 0};
  }
  static Call AddEffect(void* pItem, FakeList* pList, float fDepth, uintptr_t dwValue) {
    return {Call::kAddEffect, 0, pItem, pList, nullptr, nullptr, fDepth, dwValue};
  }
  static Call Update(FakeParticleEffect* pEffect, float fStep) {
    return {Call::kUpdate, 0, pEffect, nullptr, nullptr, nullptr, fStep, 0};
  }
  static Call Advance(FakeParticleEffect* pEffect, float fStep) {
    return {Call::kAdvance, 0, pEffect, nullptr, nullptr, nullptr, fStep, 0};
  }
  static Call End(FakeList* pList) { return {Call::kEndRegistration, 0, pList, pList, nullptr, nullptr, 0.0f, 0}; }

  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
  CRecordingEffectServices m_System;
  CEffectChannel* m_pChannel = nullptr;
  uint32_t m_dwMainThread = 0;
  int32_t m_nBaselineBlocks = 0;
};

TEST_F(EffectChannelThreadsTest, FrameOfOnlyStartAndEndRegistersNothingAndClosesTheList) {
  CEffectChannel* pChannel = MakeChannel(8);
  ASSERT_NE(pChannel, nullptr);
  FakeList list;
  pChannel->StartFrame(AsList(&list));
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();
  EXPECT_EQ(WorkerCalls(), std::vector<Call>{End(&list)});
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
}

TEST_F(EffectChannelThreadsTest, PassWithoutAListUpdatesButNeitherRegistersNorCloses) {
  CEffectChannel* pChannel = MakeChannel(8);
  ASSERT_NE(pChannel, nullptr);
  FakeParticleEffect effect{Item(1)};
  FakeContainer container;
  container.units = {&effect};
  FakeObject object{0x10, {&container}};

  pChannel->StartFrame(nullptr);
  pChannel->PostUpdate(AsObject(&object), 0.25f, CCommandRing::kFlagUpdate | CCommandRing::kFlagSubmit);
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();
  std::vector<Call> worker, main;
  TakeCalls(&worker, &main);
  EXPECT_EQ(main, std::vector<Call>{Advance(&effect, 0.25f)});
  EXPECT_EQ(worker, std::vector<Call>{Update(&effect, 0.25f)});
}

// Every registration kind in one frame, the later ones pushed onto the ring directly
// as an owner does; each runs through the channel's register with the right value.
TEST_F(EffectChannelThreadsTest, ServesEveryRegistrationKindThroughItsRegister) {
  CEffectChannel* pChannel = MakeChannel(4);
  ASSERT_NE(pChannel, nullptr);
  IEffectEngine* pRegister = pChannel->GetRegister();
  CCommandRing* pRing = pChannel->GetRing();
  FakeList list;
  FakeContainer a1, a2, b1;
  a1.items = {Item(1), Item(2)};
  a2.items = {Item(3)};
  b1.items = {Item(4)};
  FakeObject b{0xB0, {&b1}};
  FakeObject a{0xA0, {&a1, &a2}, &b};
  FakeParticleEffect effect{Item(5)};

  pChannel->StartFrame(AsList(&list));
  pChannel->PostObject(AsObject(&a));
  const uint16_t kSubmit = CCommandRing::kFlagSubmit;
  pRing->Push(Record{&a, 0, 0.0f, kSubmit, CEffectChannel::kKindObjectList});
  pRing->Push(Record{&effect, 0x55, 0.0f, kSubmit, CEffectChannel::kKindParticleEffect});
  pRing->Push(Record{&a1, 0, 0.0f, kSubmit, CEffectChannel::kKindPlacementBatch});
  pRing->Push(Record{Item(6), 0x66, 7.0f, kSubmit, CEffectChannel::kKindPrimitive});
  pRing->Push(Record{&a, 0, 0.0f, kSubmit, 9});  // no such kind: skipped
  pRing->Push(Record{&effect, 0, 0.5f, CCommandRing::kFlagUpdate, CEffectChannel::kKindParticleEffect});
  pRing->Push(Record{&effect, 0x77, 0.5f, CCommandRing::kFlagUpdate | kSubmit, CEffectChannel::kKindParticleEffect});
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();

  const std::vector<Call> expected = {
      // kind 1: the object's containers, with its own value
      SubmitEffects(&a1, pRegister, &list), AddEffect(Item(1), &list, 1.5f, 0xA0), AddEffect(Item(2), &list, 1.5f, 0xA0),
      SubmitEffects(&a2, pRegister, &list), AddEffect(Item(3), &list, 1.5f, 0xA0),
      // kind 2: the same for every object of the list, each with its value
      SubmitEffects(&a1, pRegister, &list), AddEffect(Item(1), &list, 1.5f, 0xA0), AddEffect(Item(2), &list, 1.5f, 0xA0),
      SubmitEffects(&a2, pRegister, &list), AddEffect(Item(3), &list, 1.5f, 0xA0),
      SubmitEffects(&b1, pRegister, &list), AddEffect(Item(4), &list, 1.5f, 0xB0),
      // kind 0: the command's value
      SubmitUnits(&effect, pRegister, &list), AddEffect(Item(5), &list, 2.5f, 0x55),
      // kind 3: the placement batch with the list and its camera
      {Call::kSubmitWithCamera, 0, &a1, &list, CameraOf(&list), nullptr, 0.0f, 0},
      // kind 4: straight into the list, the time step as depth
      AddEffect(Item(6), &list, 7.0f, 0x66),
      // update only, then update before registering
      Update(&effect, 0.5f), Update(&effect, 0.5f), SubmitUnits(&effect, pRegister, &list),
      AddEffect(Item(5), &list, 2.5f, 0x77), End(&list)};
  EXPECT_EQ(WorkerCalls(), expected);
}

TEST_F(EffectChannelThreadsTest, PostUpdateStepsContainerTimesAndQueuesTheUnitsOfStartedContainers) {
  CEffectChannel* pChannel = MakeChannel(4);
  ASSERT_NE(pChannel, nullptr);
  IEffectEngine* pRegister = pChannel->GetRegister();
  FakeParticleEffect u0{Item(10)}, u1{Item(11)}, u2{Item(12)}, u3{Item(13)}, u4{Item(14)};
  FakeContainer idle, late, shown, hidden;
  idle.timing.dwFlags = 0;
  idle.units = {&u0};
  late.timing.fStartTime = 0.5f;
  late.units = {&u1};
  shown.units = {&u2, &u3};
  hidden.bEnabled = false;
  hidden.units = {&u4};
  FakeObject object{0x42, {&idle, &late, &shown, &hidden}};
  FakeList list;
  const uint16_t kBoth = CCommandRing::kFlagUpdate | CCommandRing::kFlagSubmit;

  pChannel->StartFrame(AsList(&list));
  pChannel->PostUpdate(AsObject(&object), 0.25f, kBoth);
  // The particle effects are advanced here, before they are queued.
  std::vector<Call> worker, main;
  TakeCalls(&worker, &main);
  EXPECT_EQ(main, (std::vector<Call>{Advance(&u2, 0.25f), Advance(&u3, 0.25f), Advance(&u4, 0.25f)}));
  EXPECT_EQ(idle.timing.fTime, 0.0f) << "an inactive container's time passed";
  EXPECT_EQ(late.timing.fTime, 0.25f);
  EXPECT_EQ(late.timing.dwFlags, ISceneEffectServices::kContainerActive);
  EXPECT_EQ(shown.timing.dwFlags, ISceneEffectServices::kContainerActive | ISceneEffectServices::kContainerStarted);

  // The late container's time reaches its start time exactly.
  pChannel->PostUpdate(AsObject(&object), 0.25f, kBoth);
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();
  main.clear();
  TakeCalls(&worker, &main);
  EXPECT_EQ(main, (std::vector<Call>{Advance(&u1, 0.25f), Advance(&u2, 0.25f), Advance(&u3, 0.25f),
                                     Advance(&u4, 0.25f)}));
  EXPECT_EQ(late.timing.dwFlags, ISceneEffectServices::kContainerActive | ISceneEffectServices::kContainerStarted);
  EXPECT_EQ(shown.timing.fTime, 0.5f);

  // Registrations carry the object's value; the hidden container is only updated.
  const std::vector<Call> expected = {
      Update(&u2, 0.25f), SubmitUnits(&u2, pRegister, &list), AddEffect(Item(12), &list, 2.5f, 0x42),
      Update(&u3, 0.25f), SubmitUnits(&u3, pRegister, &list), AddEffect(Item(13), &list, 2.5f, 0x42),
      Update(&u4, 0.25f),
      Update(&u1, 0.25f), SubmitUnits(&u1, pRegister, &list), AddEffect(Item(11), &list, 2.5f, 0x42),
      Update(&u2, 0.25f), SubmitUnits(&u2, pRegister, &list), AddEffect(Item(12), &list, 2.5f, 0x42),
      Update(&u3, 0.25f), SubmitUnits(&u3, pRegister, &list), AddEffect(Item(13), &list, 2.5f, 0x42),
      Update(&u4, 0.25f), End(&list)};
  EXPECT_EQ(worker, expected);
}

// A caller's flag word of 0 would read as the frame's end; nothing is queued for the
// enabled container, and the frame goes on with its list.
TEST_F(EffectChannelThreadsTest, UpdateWithoutFlagsKeepsTheFrameOpen) {
  CEffectChannel* pChannel = MakeChannel(4);
  ASSERT_NE(pChannel, nullptr);
  FakeParticleEffect shownUnit{Item(1)}, hiddenUnit{Item(2)};
  FakeContainer shown, hidden;
  shown.units = {&shownUnit};
  hidden.bEnabled = false;
  hidden.units = {&hiddenUnit};
  FakeObject object{0x9, {&shown, &hidden}};
  FakeList list;

  pChannel->StartFrame(AsList(&list));
  pChannel->PostUpdate(AsObject(&object), 0.5f, 0);
  pChannel->PostObject(AsObject(&object));
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();
  std::vector<Call> worker, main;
  TakeCalls(&worker, &main);
  EXPECT_EQ(main, (std::vector<Call>{Advance(&shownUnit, 0.5f), Advance(&hiddenUnit, 0.5f)}));
  IEffectEngine* pRegister = pChannel->GetRegister();
  EXPECT_EQ(worker, (std::vector<Call>{Update(&hiddenUnit, 0.5f), SubmitEffects(&shown, pRegister, &list),
                                       SubmitEffects(&hidden, pRegister, &list), End(&list)}));
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
}

TEST_F(EffectChannelThreadsTest, TwoFramesStartedBeforeTheWorkerWakesAreServedInTurn) {
  CEffectChannel* pChannel = MakeChannel(16);
  ASSERT_NE(pChannel, nullptr);
  FakeContainer container;
  FakeObject object{0x1, {&container}};
  FakeList first, second;

  // Holding the ring's lock keeps the worker from starting either frame.
  pChannel->GetRing()->Enter();
  for (FakeList* pList : {&first, &second}) {
    pChannel->StartFrame(AsList(pList));
    pChannel->PostObject(AsObject(&object));
    pChannel->PostFrameEnd();
  }
  EXPECT_EQ(pChannel->GetPendingCount(), 2);
  pChannel->GetRing()->Leave();
  WaitUntilWorkerSleeps();

  IEffectEngine* pRegister = pChannel->GetRegister();
  EXPECT_EQ(WorkerCalls(), (std::vector<Call>{SubmitEffects(&container, pRegister, &first), End(&first),
                                              SubmitEffects(&container, pRegister, &second), End(&second)}));
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
}

// The owner's wait between frames returns once every counted frame is served, and at
// once when none is.
TEST_F(EffectChannelThreadsTest, WaitForFramesReturnsOnceEveryCountedFrameIsServed) {
  CEffectChannel* pChannel = MakeChannel(16);
  ASSERT_NE(pChannel, nullptr);
  pChannel->WaitForFrames();
  FakeContainer container;
  FakeObject object{0x1, {&container}};
  FakeList first, second;
  pChannel->GetRing()->Enter();
  for (FakeList* pList : {&first, &second}) {
    pChannel->StartFrame(AsList(pList));
    pChannel->PostObject(AsObject(&object));
    pChannel->PostFrameEnd();
  }
  pChannel->GetRing()->Leave();
  pChannel->WaitForFrames();
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
  IEffectEngine* pRegister = pChannel->GetRegister();
  EXPECT_EQ(WorkerCalls(), (std::vector<Call>{SubmitEffects(&container, pRegister, &first), End(&first),
                                              SubmitEffects(&container, pRegister, &second), End(&second)}));
}

TEST_F(EffectChannelThreadsTest, WorkerIsWokenAtMostOncePerFrameAndTheFlagClearsAtItsEnd) {
  CEffectChannel* pChannel = MakeChannel(8);
  ASSERT_NE(pChannel, nullptr);
  FakeContainer container;
  FakeObject object{0x1, {&container}};
  FakeList first, second;

  pChannel->StartFrame(AsList(&first));
  EXPECT_TRUE(pChannel->IsWoken());
  pChannel->PostFrameEnd();
  EXPECT_FALSE(pChannel->IsWoken());
  WaitUntilWorkerSleeps();
  EXPECT_EQ(WorkerCalls(), std::vector<Call>{End(&first)});

  // A frame opened by pushing its first record directly; nothing wakes the worker yet.
  pChannel->GetRing()->Push(Record{&second, 0, 0.0f, CCommandRing::kFlagFrameStart, 0});
  WaitUntilWorkerSleeps();
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
  EXPECT_TRUE(WorkerCalls().empty());

  pChannel->WakeWorker();
  pChannel->WakeWorker();
  EXPECT_TRUE(pChannel->IsWoken());
  EXPECT_EQ(pChannel->GetPendingCount(), 1) << "a second wake in one frame counted another frame";
  pChannel->PostObject(AsObject(&object));
  pChannel->PostFrameEnd();
  EXPECT_FALSE(pChannel->IsWoken());
  WaitUntilWorkerSleeps();
  EXPECT_EQ(WorkerCalls(), (std::vector<Call>{SubmitEffects(&container, pChannel->GetRegister(), &second), End(&second)}));
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
}

// A frame that has not woken the worker fills a two-slot ring: the push that finds it
// full wakes the worker, which drains it, instead of waiting for good.
TEST_F(EffectChannelThreadsTest, FullRingWakesTheWorkerOfAFrameNotYetWoken) {
  CEffectChannel* pChannel = MakeChannel(2);
  ASSERT_NE(pChannel, nullptr);
  FakeContainer container;
  FakeObject object{0x1, {&container}};
  FakeList list;
  pChannel->StartFrame(nullptr);
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();

  pChannel->GetRing()->Push(Record{&list, 0, 0.0f, CCommandRing::kFlagFrameStart, 0});
  EXPECT_FALSE(pChannel->IsWoken());
  for (int i = 0; i < 10; ++i) pChannel->PostObject(AsObject(&object));
  EXPECT_TRUE(pChannel->IsWoken());
  pChannel->PostFrameEnd();
  WaitUntilWorkerSleeps();

  std::vector<Call> expected(10, SubmitEffects(&container, pChannel->GetRegister(), &list));
  expected.push_back(End(&list));
  EXPECT_EQ(WorkerCalls(), expected);
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
}

// One slot, a worker that dawdles over every command and a main thread that opens
// frames as fast as it can: update passes and list passes alternate, and the worker
// serves every command of every frame in order with the frame's own list.
TEST_F(EffectChannelThreadsTest, OneSlotRingWithFramesStartedFasterThanTheWorker) {
  CEffectChannel* pChannel = MakeChannel(1);
  ASSERT_NE(pChannel, nullptr);
  m_System.SetStall(20);
  IEffectEngine* pRegister = pChannel->GetRegister();

  constexpr int kObjects = 3;
  constexpr int kFrames = 400;
  constexpr float kStep = 1.0f / 60.0f;
  FakeParticleEffect units[kObjects];
  FakeContainer containers[kObjects];
  FakeObject objects[kObjects];
  for (int i = 0; i < kObjects; ++i) {
    units[i].pItem = Item(100 + i);
    containers[i].units = {&units[i]};
    containers[i].items = {Item(200 + i)};
    objects[i] = FakeObject{static_cast<uintptr_t>(0x100 + i), {&containers[i]}};
  }
  FakeList lists[4];

  std::vector<Call> expected;
  for (int f = 0; f < kFrames; ++f) {
    if (f % 2 == 0) {
      pChannel->StartFrame(nullptr);
      for (int i = 0; i < kObjects; ++i) {
        pChannel->PostUpdate(AsObject(&objects[i]), kStep, CCommandRing::kFlagUpdate);
        expected.push_back(Update(&units[i], kStep));
      }
    } else {
      FakeList* pList = &lists[f % 4];
      pChannel->StartFrame(AsList(pList));
      for (int i = 0; i < kObjects; ++i) {
        pChannel->PostObject(AsObject(&objects[i]));
        expected.push_back(SubmitEffects(&containers[i], pRegister, pList));
        expected.push_back(AddEffect(Item(200 + i), pList, 1.5f, 0x100 + i));
      }
      expected.push_back(End(pList));
    }
    pChannel->PostFrameEnd();
  }
  WaitUntilWorkerSleeps();

  std::vector<Call> worker, main;
  TakeCalls(&worker, &main);
  EXPECT_EQ(main.size(), size_t{kFrames / 2 * kObjects});
  ASSERT_EQ(worker.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(worker[i], expected[i]) << "call " << i;
  EXPECT_EQ(pChannel->GetPendingCount(), 0);
}

TEST_F(EffectChannelThreadsTest, DestroyMidFrameReturnsAndClosesTheOpenList) {
  FakeContainer container;
  FakeObject object{0x1, {&container}};
  FakeList list;
  for (uint32_t nCapacity : {1u, 4u}) {
    for (int nRun = 0; nRun < 25; ++nRun) {
      SCOPED_TRACE(testing::Message() << "capacity " << nCapacity << " run " << nRun);
      CEffectChannel* pChannel = MakeChannel(nCapacity);
      ASSERT_NE(pChannel, nullptr);
      m_System.SetStall(nRun % 5);
      pChannel->StartFrame(AsList(&list));
      for (int i = 0; i < 3; ++i) pChannel->PostObject(AsObject(&object));
      // No frame end: the worker is serving or waiting for more when the channel goes.
      ReleaseChannel();
      std::vector<Call> expected(3, SubmitEffects(&container, nullptr, &list));
      expected.push_back(End(&list));
      std::vector<Call> worker = WorkerCalls();
      for (Call& call : worker) call.pRegister = nullptr;  // each channel has its own
      EXPECT_EQ(worker, expected);
    }
  }
  EXPECT_EQ(m_System.GetRefCount(), 1);
  EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), m_nBaselineBlocks);
}

TEST_F(EffectChannelThreadsTest, DestroyServesTheFramesStillQueued) {
  CEffectChannel* pChannel = MakeChannel(16);
  ASSERT_NE(pChannel, nullptr);
  m_System.SetStall(50);
  FakeContainer container;
  FakeObject object{0x1, {&container}};
  FakeList first, second;
  for (FakeList* pList : {&first, &second}) {
    pChannel->StartFrame(AsList(pList));
    pChannel->PostObject(AsObject(&object));
    pChannel->PostFrameEnd();
  }
  IEffectEngine* pRegister = pChannel->GetRegister();
  ReleaseChannel();
  EXPECT_EQ(WorkerCalls(), (std::vector<Call>{SubmitEffects(&container, pRegister, &first), End(&first),
                                              SubmitEffects(&container, pRegister, &second), End(&second)}));
}

TEST_F(EffectChannelThreadsTest, ChannelHoldsTheEffectSystemUntilItGoes) {
  for (int nRun = 0; nRun < 20; ++nRun) {
    CEffectChannel* pChannel = MakeChannel(128);
    ASSERT_NE(pChannel, nullptr);
    EXPECT_EQ(pChannel->GetRefCount(), 1);
    EXPECT_EQ(m_System.GetRefCount(), 2);
    // Released at once (the worker may not have passed its start gate yet), or once
    // it sleeps between frames.
    if (nRun % 2) WaitUntilWorkerSleeps();
    ReleaseChannel();
    EXPECT_EQ(m_System.GetRefCount(), 1);
    EXPECT_EQ(m_System.GetDestroyCount(), 0);
    EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), m_nBaselineBlocks);
  }
  EXPECT_TRUE(WorkerCalls().empty());
}

}  // namespace
}  // namespace zeb2
