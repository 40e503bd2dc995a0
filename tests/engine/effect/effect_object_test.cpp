// Effect objects and their containers: building from a definition (and giving back
// everything when a record fails), the timing step, finishing, submission gates, the
// link table and the parameter commands each container operation sends.
#include "engine/effect/effect_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/effect/objects/effect_container.h"
#include "tests/engine/effect/effect_instance_fixture.h"

namespace zeb2 {
namespace {

using test::CTestEffect;

// Holds at most one definition and one object built from it, and gives both back in TearDown. A
// test that keeps further objects in local variables has to release them itself before it ends, or
// the heap and live-effect checks in TearDown fail.
class EffectObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }
  void TearDown() override {
    // The object goes before the definition it was built from. Both pointers may be null, when a
    // test built nothing or has already released them and cleared the members.
    if (m_pObject != nullptr) m_pObject->Release();
    if (m_pData != nullptr) m_pData->Release();
    EXPECT_EQ(m_Heap.Figures(), m_Baseline);
    // The heap figures show that the memory came back. This count shows that the effects'
    // destructors ran as well, which freeing the blocks alone would not do.
    EXPECT_EQ(CTestEffect::s_nLive, 0);
  }

  // Loads the writer's file and builds an object from it.
  CEffectObject* Build(const tools::CEffectDataWriter& writer) {
    // Overwrites m_pData, and m_pObject below, without releasing what they held. A test that
    // builds twice must first release both and set them to null.
    m_pData = test::LoadEffectData(writer.Build(), m_Heap.Get());
    EXPECT_NE(m_pData, nullptr);
    if (m_pData == nullptr) return nullptr;
    m_pObject = CEffectObject::Create(m_pData, nullptr, m_Heap.Get(), nullptr, 0);
    return m_pObject;
  }
  // One container with the timing and n visible effects.
  CEffectObject* BuildOne(const tools::SEffectContainerSpec& spec, int nEffects = 1) {
    tools::CEffectDataWriter writer;
    const size_t c = writer.AddContainer(spec);
    // The effects lie at depths 10, 11 and so on. The body's first word is 0, so the test effect's
    // Load accepts it.
    for (int i = 0; i < nEffects; ++i) writer.AddParticleEffect(c, test::HeadAt(10.0f + i), test::Body(0));
    return Build(writer);
  }
  static CTestEffect* Effect(CEffectContainer* pContainer, int i) {
    // The cast is unchecked. It holds because m_Kind has registered CTestEffect as the class for
    // the particle kind, the kind that the writer calls in these tests produce.
    return static_cast<CTestEffect*>(pContainer->GetEffect(i));
  }

  // Registers the test effect for as long as the fixture lives. It is declared before the heap, so
  // it is destroyed after it and the class stays registered until the heap is gone.
  test::CTestEffectKind m_Kind;
  test::CReservationHeap m_Heap{1 << 16};
  test::CReservationHeap::SFigures m_Baseline{};
  CEffectData* m_pData = nullptr;
  CEffectObject* m_pObject = nullptr;
};

TEST_F(EffectObjectTest, ZeroContainersBuildAnObjectThatSubmitsNothing) {
  tools::CEffectDataWriter writer;
  CEffectObject* pObject = Build(writer);
  ASSERT_NE(pObject, nullptr);
  EXPECT_EQ(pObject->GetContainerCount(), 0u);
  // With no containers index 0 is already out of range, and the answer is null.
  EXPECT_EQ(pObject->GetContainer(0), nullptr);
  EXPECT_EQ(pObject->GetRefCount(), 1);
}

TEST_F(EffectObjectTest, ContainersReadTheirEntriesAndEffectsInOrder) {
  tools::CEffectDataWriter writer;
  tools::SEffectContainerSpec spec;
  spec.mLocal[12] = 3.0f;
  spec.fElapsed = 0.5f;
  spec.fStartTime = 2.0f;
  spec.fDuration = 7.0f;
  spec.dwFlags = kEffectContainerEnabled;
  writer.AddContainer(spec);
  const size_t c1 = writer.AddContainer();
  writer.AddParticleEffect(c1, test::HeadAt(5.0f), test::Body(0));
  // An empty body leaves a payload of just the size word, 4. The test effect reads a first body
  // word only from size 8 up, so it accepts this one without looking past the end.
  writer.AddParticleEffect(c1, test::HeadAt(6.0f), {});
  CEffectObject* pObject = Build(writer);
  ASSERT_NE(pObject, nullptr);
  ASSERT_EQ(pObject->GetContainerCount(), 2u);
  CEffectContainer* p0 = pObject->GetContainer(0);
  EXPECT_EQ(p0->GetLocalMatrix().m[12], 3.0f);
  EXPECT_EQ(p0->Timing().fTime, 0.5f);
  EXPECT_EQ(p0->Timing().fStartTime, 2.0f);
  EXPECT_EQ(p0->Timing().fDuration, 7.0f);
  EXPECT_EQ(p0->Timing().dwFlags, kEffectContainerEnabled);
  EXPECT_EQ(p0->GetEffectCount(), 0);
  CEffectContainer* p1 = pObject->GetContainer(1);
  ASSERT_EQ(p1->GetEffectCount(), 2);
  EXPECT_EQ(Effect(p1, 0)->GetHead().mLocal.m[14], 5.0f);
  EXPECT_EQ(Effect(p1, 1)->GetHead().mLocal.m[14], 6.0f);
  EXPECT_EQ(Effect(p1, 0)->GetOwner(), p1);
  // Both sides are cast to plain addresses, so the check is that the parent is the container
  // itself, whatever pointer type GetParent returns.
  EXPECT_EQ(static_cast<const void*>(Effect(p1, 0)->GetParent()), static_cast<const void*>(p1));
  // Slot 0 of the link table is filled from the start with the container itself.
  EXPECT_EQ(p1->GetLinkedObject(0), p1);
  EXPECT_EQ(p1->GetActive(), CEffectContainer::kActiveAll);
  EXPECT_EQ(p1->GetTextureIndexOffset(), 0u);
}

TEST_F(EffectObjectTest, AFailingRecordFailsTheObjectAndGivesEverythingBack) {
  // Kind 1 without a class, and a payload the class refuses: each after built effects.
  for (bool bUnknownKind : {true, false}) {
    SCOPED_TRACE(bUnknownKind ? "unknown kind" : "refused payload");
    tools::CEffectDataWriter writer;
    const size_t c0 = writer.AddContainer();
    writer.AddParticleEffect(c0, test::HeadAt(1.0f), test::Body(0));
    const size_t c1 = writer.AddContainer();
    writer.AddParticleEffect(c1, test::HeadAt(1.0f), test::Body(0));
    // In the second pass this is the last of three records, so two effects and the first container
    // are complete by the time Load refuses. Create then has to undo all of that.
    writer.AddParticleEffect(c1, test::HeadAt(1.0f), test::Body(bUnknownKind ? 0 : test::kRefusedPayload));
    CEffectData* pData = test::LoadEffectData(writer.Build(), m_Heap.Get());
    ASSERT_NE(pData, nullptr);
    // Taken after the definition is loaded, so the comparison below covers what Create itself took
    // and not the definition's own blocks.
    const auto before = m_Heap.Figures();
    if (bUnknownKind) {
      CEffect::S_KIND previous{};
      // Passing null takes the class away, and previous keeps it. It is put back right after
      // Create because the next pass needs the class to exist in order to refuse a payload.
      CEffect::RegisterKind(kEffectKindParticle, nullptr, &previous);
      EXPECT_EQ(CEffectObject::Create(pData, nullptr, m_Heap.Get(), nullptr, 0), nullptr);
      CEffect::RegisterKind(kEffectKindParticle, &previous);
    } else {
      EXPECT_EQ(CEffectObject::Create(pData, nullptr, m_Heap.Get(), nullptr, 0), nullptr);
    }
    EXPECT_EQ(m_Heap.Figures(), before);
    EXPECT_EQ(CTestEffect::s_nLive, 0);
    pData->Release();
  }
}

TEST_F(EffectObjectTest, NoDataOrAllocatorGivesNothing) {
  tools::CEffectDataWriter writer;
  // The definition is a valid one and is kept in m_pData, so the second call below fails for the
  // missing allocator alone, and TearDown releases it.
  m_pData = test::LoadEffectData(writer.Build(), m_Heap.Get());
  EXPECT_EQ(CEffectObject::Create(nullptr, nullptr, m_Heap.Get(), nullptr, 0), nullptr);
  EXPECT_EQ(CEffectObject::Create(m_pData, nullptr, nullptr, nullptr, 0), nullptr);
}

TEST_F(EffectObjectTest, AContainerStartsPlayingInTheStepItsTimeReachesTheStart) {
  tools::SEffectContainerSpec spec;
  spec.fStartTime = 2.0f;
  spec.dwFlags = kEffectContainerEnabled;
  CEffectContainer* p = BuildOne(spec)->GetContainer(0);
  CTestEffect* pEffect = Effect(p, 0);
  // The time goes from 0 to 1, still short of the start at 2, so the effects get no update. The
  // next step reaches exactly 2, and equal counts as started.
  p->AdvanceTime(1.0f);
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_EQ(pEffect->m_nUpdates, 0);
  p->AdvanceTime(1.0f);
  EXPECT_TRUE(p->IsPlaying());
  EXPECT_EQ(pEffect->m_nUpdates, 1);
  // The effect gets the whole step of 1.0 in which playing began, not the part past the start
  // time, which would be 2 - 2 = 0.
  EXPECT_EQ(pEffect->m_fUpdated, 1.0f);
  // Disabled: no time passes, nothing is updated; playing stays until Rewind.
  p->SetEnabled(false);
  p->AdvanceTime(1.0f);
  EXPECT_EQ(p->Timing().fTime, 2.0f);
  EXPECT_EQ(pEffect->m_nUpdates, 1);
  // Disabling the container also clears the visible bit in its effects' state.
  EXPECT_EQ(pEffect->GetState() & kEffectStateVisible, 0u);
  p->SetEnabled(true);
  p->Rewind();
  EXPECT_EQ(p->Timing().fTime, 0.0f);
  EXPECT_FALSE(p->IsPlaying());
  // The counter runs from the effect's construction, so this one reset is Rewind's and building
  // the object caused none.
  EXPECT_EQ(pEffect->m_nResets, 1);
}

TEST_F(EffectObjectTest, FinishedFollowsTheDurationOrTheVisibleLiveEffects) {
  tools::SEffectContainerSpec timed;
  timed.fDuration = 5.0f;
  CEffectContainer* p = BuildOne(timed)->GetContainer(0);
  p->AdvanceTime(4.5f);
  EXPECT_FALSE(p->IsFinished());
  // 4.5 and 0.5 are exact in binary, so the sum is exactly 5 and the test shows that reaching the
  // duration is enough, without passing it.
  p->AdvanceTime(0.5f);
  EXPECT_EQ(p->Timing().fTime, 5.0f);
  EXPECT_TRUE(p->IsFinished());  // whatever the effect says
  // BuildOne is about to overwrite both members, so the first pair is released here. Clearing them
  // keeps TearDown from releasing them a second time if the next build fails. From here on p must
  // not be used.
  m_pObject->Release();
  m_pObject = nullptr;
  m_pData->Release();
  m_pData = nullptr;

  // This container keeps the default duration, which is negative and sets no end, so the effects
  // decide. Both are visible and alive at first, and one such effect is enough to keep the
  // container unfinished.
  CEffectContainer* q = BuildOne({}, 2)->GetContainer(0);
  EXPECT_FALSE(q->IsFinished());
  Effect(q, 0)->SetVisible(false);
  EXPECT_FALSE(q->IsFinished());
  Effect(q, 1)->SetVisible(false);
  EXPECT_TRUE(q->IsFinished()) << "hidden effects do not hold the container";
  Effect(q, 1)->SetVisible(true);
  // This effect is visible again but no longer alive, and the other is still hidden, so neither
  // holds the container.
  Effect(q, 1)->m_bAlive = false;
  EXPECT_TRUE(q->IsFinished());
  q->SetEnabled(false);
  EXPECT_TRUE(q->IsFinished());
}

TEST_F(EffectObjectTest, SetAllActiveGatesDrawingNotTime) {
  CEffectObject* pObject = BuildOne({}, 2);
  CEffectContainer* p = pObject->GetContainer(0);
  test::CRecordingEngine engine;
  p->AdvanceTime(0.5f);
  p->SubmitEffects(&engine, nullptr);
  EXPECT_EQ(engine.m_Added.size(), 2u);
  // Clears the active bits that SubmitEffects obeys. Time and updates do not depend on them: the
  // clock still goes from 0.5 to 1.0 and the effect gets its second update.
  pObject->SetAllActive(false);
  EXPECT_EQ(p->GetActive(), 0u);
  p->AdvanceTime(0.5f);
  p->SubmitEffects(&engine, nullptr);
  EXPECT_EQ(engine.m_Added.size(), 2u);
  EXPECT_EQ(p->Timing().fTime, 1.0f);
  EXPECT_EQ(Effect(p, 0)->m_nUpdates, 2);
  // SubmitAllEffects passes over the active bits. The engine's list is never cleared, so its two
  // entries come on top of the earlier two and make 4.
  p->SubmitAllEffects(&engine, nullptr);
  EXPECT_EQ(engine.m_Added.size(), 4u);
  pObject->SetAllActive(true);
  EXPECT_EQ(p->GetActive(), CEffectContainer::kActiveAll);
}

TEST_F(EffectObjectTest, AWaitingContainerSubmitsNothing) {
  tools::SEffectContainerSpec spec;
  spec.fStartTime = 1.0f;
  spec.dwFlags = kEffectContainerEnabled;
  CEffectContainer* p = BuildOne(spec)->GetContainer(0);
  test::CRecordingEngine engine;
  // The time is 0 and the start is 1, so the container is enabled but not yet playing.
  p->SubmitEffects(&engine, nullptr);
  EXPECT_TRUE(engine.m_Added.empty());
  // Stop is passed on to the effects even though the container has not started.
  p->StopEffects();
  EXPECT_EQ(Effect(p, 0)->m_nStops, 1);
}

TEST_F(EffectObjectTest, OutOfRangeIndicesAnswerNullAndChangeNothing) {
  CEffectContainer* p = BuildOne({}, 2)->GetContainer(0);
  EXPECT_EQ(p->GetEffect(2), nullptr);
  EXPECT_EQ(p->GetEffect(-1), nullptr);
  int marker = 0;
  // The table has 12 slots, 0 to 11. A write to 11 is kept, while one to 12 is dropped and reads
  // back as null.
  p->SetLinkedObject(11, &marker);
  EXPECT_EQ(p->GetLinkedObject(11), &marker);
  p->SetLinkedObject(12, &marker);
  EXPECT_EQ(p->GetLinkedObject(12), nullptr);
  // Slot 0 is left out because it holds the container itself, and slot 11 because the marker was
  // just put there. The slots between them must have stayed null.
  for (uint32_t i = 1; i < 11; ++i) EXPECT_EQ(p->GetLinkedObject(i), nullptr);
}

TEST_F(EffectObjectTest, ParameterCommandsSendTheirBlocksToEveryEffect) {
  CEffectContainer* p = BuildOne({}, 2)->GetContainer(0);
  int a = 0, b = 0;
  // a and b only lend two different addresses. The test compares the pointers in the blocks and
  // does not read through them.
  const void* pB = &a;
  const void* pC = &b;
  struct SSpawnCase {
    const char* pszName;
    std::function<void()> call;
    uint32_t dwMode;
    const void* pA;
    const void* pC;
  };
  const SSpawnCase spawns[] = {
      {"Kind5", [&] { p->SetParameterKind5(7, pB); }, 1, pB, nullptr},
      {"Kind5Id2", [&] { p->SetParameterKind5Id2(7, pB); }, 2, pB, nullptr},
      {"Kind5Id5", [&] { p->SetParameterKind5Id5(7, pB, pC); }, 5, pB, pC},
      {"Kind5Id10", [&] { p->SetParameterKind5Id10(7, pB, pC); }, 10, pB, pC},
  };
  for (const auto& c : spawns) {
    SCOPED_TRACE(c.pszName);
    // The list is emptied before each call, so the size check below counts the commands of this
    // case alone.
    for (int e = 0; e < 2; ++e) Effect(p, e)->m_Commands.clear();
    c.call();
    for (int e = 0; e < 2; ++e) {
      ASSERT_EQ(Effect(p, e)->m_Commands.size(), 1u);
      const auto& cmd = Effect(p, e)->m_Commands[0];
      // The low byte is 5, the next byte 0x91 is 145, and the upper half is 0xFFFF.
      EXPECT_EQ(cmd.dwCommand, 0xFFFF9105u);  // kind 5, elements 145, all
      S_EFFECT_SPAWN_BLOCK block;
      // The recorded block is a plain byte array, so it is copied into a real struct before its
      // fields are read.
      std::memcpy(&block, cmd.abyBlock, sizeof block);
      EXPECT_EQ(block.dwCount, 7u);
      EXPECT_EQ(block.dwMode, c.dwMode);
      EXPECT_EQ(block.pA, c.pA);
      EXPECT_EQ(block.pC, c.pC);
    }
  }
  // The ids are listed in the order in which the commands must arrive. ClearParameters2And19 is
  // the case with two: id 2 and then id 19, each as a command of its own with the value 0.
  struct SValueCase {
    const char* pszName;
    std::function<void()> call;
    std::vector<uint32_t> ids;
    float fValue;
  };
  const SValueCase values[] = {
      {"Kind6", [&] { p->SetParameterKind6(0.25f); }, {3}, 0.25f},
      {"Kind6Id9", [&] { p->SetParameterKind6Id9(1.5f); }, {9}, 1.5f},
      {"Kind6Id10", [&] { p->SetParameterKind6Id10(2.5f); }, {10}, 2.5f},
      {"Kind6Id11", [&] { p->SetParameterKind6Id11(3.5f); }, {11}, 3.5f},
      {"Kind6Id12", [&] { p->SetParameterKind6Id12(4.5f); }, {12}, 4.5f},
      {"ClearParameters2And19", [&] { p->ClearParameters2And19(); }, {2, 19}, 0.0f},
  };
  for (const auto& c : values) {
    SCOPED_TRACE(c.pszName);
    for (int e = 0; e < 2; ++e) Effect(p, e)->m_Commands.clear();
    c.call();
    for (int e = 0; e < 2; ++e) {
      ASSERT_EQ(Effect(p, e)->m_Commands.size(), c.ids.size());
      for (size_t k = 0; k < c.ids.size(); ++k) {
        const auto& cmd = Effect(p, e)->m_Commands[k];
        EXPECT_EQ(cmd.dwCommand, 0xFFFF9106u);  // kind 6, elements 145, all
        S_EFFECT_PARAM value;
        std::memcpy(&value, cmd.abyBlock, sizeof value);
        EXPECT_EQ(value.dwId, c.ids[k]);
        EXPECT_EQ(value.wSize, 4u);
        EXPECT_EQ(value.wType, kEffectParamFloat);
        EXPECT_EQ(value.fValue, c.fValue);
        EXPECT_EQ(value.pfnCallback, nullptr);
      }
    }
  }
}

TEST_F(EffectObjectTest, AttachmentMatricesFollowTheParent) {
  tools::SEffectContainerSpec spec;
  spec.mLocal[12] = 1.0f;  // translate x by 1
  CEffectContainer* p = BuildOne(spec)->GetContainer(0);
  S_MATRIX44 m;
  // Without a parent the node matrix is the container's own local matrix, and a pointer to it is
  // available.
  p->GetNodeMatrix(0, &m);
  EXPECT_EQ(m.m[12], 1.0f);
  ASSERT_NE(p->GetNodeMatrixPointer(0), nullptr);
  // A second container as parent: translation y by 2 at its node.
  tools::CEffectDataWriter writer;
  tools::SEffectContainerSpec parentSpec;
  parentSpec.mLocal[13] = 2.0f;
  writer.AddContainer(parentSpec);
  auto bytes = writer.Build();
  CEffectData* pData = test::LoadEffectData(bytes, m_Heap.Get());
  CEffectObject* pParentObject = CEffectObject::Create(pData, nullptr, m_Heap.Get(), nullptr, 0);
  ASSERT_NE(pParentObject, nullptr);
  p->SetParent(pParentObject->GetContainer(0), 0);
  // The parent's translation is added to the local one: x 1 from the container and y 2 from the
  // parent. GetNodeMatrixPointer now answers null, so a caller with a parented container has to
  // take the matrix by copy.
  p->GetNodeMatrix(0, &m);
  EXPECT_EQ(m.m[12], 1.0f);
  EXPECT_EQ(m.m[13], 2.0f);
  EXPECT_EQ(p->GetNodeMatrixPointer(0), nullptr);
  S_MATRIX44 inv;
  // The inverse is that of the combined matrix, parent included, so both parts of the translation
  // change sign.
  p->GetNodeInverseMatrix(0, &inv);
  EXPECT_EQ(inv.m[12], -1.0f);
  EXPECT_EQ(inv.m[13], -2.0f);
  // The link is undone first, so p does not keep a parent that the next line releases. These two
  // locals are unknown to TearDown and have to be released here.
  p->SetParent(nullptr, 0);
  pParentObject->Release();
  pData->Release();
}

TEST_F(EffectObjectTest, DestroyUnlinksTheObjectFromItsNeighbours) {
  tools::CEffectDataWriter writer;
  writer.AddContainer();
  m_pData = test::LoadEffectData(writer.Build(), m_Heap.Get());
  // All three objects are built from one definition. They are kept in locals and m_pObject stays
  // null, so TearDown has just the definition to release.
  CEffectObject* a = CEffectObject::Create(m_pData, nullptr, m_Heap.Get(), nullptr, 0);
  CEffectObject* b = CEffectObject::Create(m_pData, nullptr, m_Heap.Get(), nullptr, 0);
  CEffectObject* c = CEffectObject::Create(m_pData, nullptr, m_Heap.Get(), nullptr, 0);
  b->LinkAfter(a, nullptr);
  c->LinkAfter(b, nullptr);
  EXPECT_EQ(a->GetNext(), b);
  EXPECT_EQ(c->GetPrevious(), b);
  // This drops the only reference to the middle object. Its destruction has to join a and c in
  // both directions, or one of them would keep a pointer to freed memory.
  b->Release();
  EXPECT_EQ(a->GetNext(), c);
  EXPECT_EQ(c->GetPrevious(), a);
  // Releasing the head leaves c with nothing before it, so its back pointer must become null.
  a->Release();
  EXPECT_EQ(c->GetPrevious(), nullptr);
  c->Release();
}

}  // namespace
}  // namespace zeb2
