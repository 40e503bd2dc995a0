// The effect base: the factory and its allocation header, the record head, and which
// operation each parameter command reaches.
#include "engine/effect/object/effect.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/system/math_values.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace zeb2 {
namespace {

// An effect that writes down which operation ran, with what.
class CRecordingEffect final : public CEffect {
 public:
  static constexpr uint32_t kTestKind = 3;
  // The count is static so it can be read after the object is gone. No test resets it, so a test
  // takes a snapshot first and compares with that.
  static inline int s_nDestroyed = 0;

  explicit CRecordingEffect(uint32_t dwKind) : CEffect(dwKind) {}
  ~CRecordingEffect() override { ++s_nDestroyed; }

  // Placement new builds the object in the memory handed in and allocates nothing. The block and
  // the header before it are the factory's business.
  static CEffect* Construct(void* pMemory, uint32_t dwKind) { return new (pMemory) CRecordingEffect(dwKind); }

  // Forwards to the base after the note, so a test can check both that Reset was reached and what
  // the base does to the state and the time.
  void Reset() override {
    m_Calls.push_back("Reset");
    CEffect::Reset();
  }
  void OnParameterKind2(void* pBlock) override { Note("OnParameterKind2", pBlock); }
  void OnParameterKind3(void* pBlock) override { Note("OnParameterKind3", pBlock); }
  // Takes a float rather than a block, so it bypasses Note and leaves m_pBlock as it was.
  void EmitBurst(float fCount) override {
    m_Calls.push_back("EmitBurst");
    m_fBurst = fCount;
  }
  void SetElementTransform(void* pBlock) override { Note("SetElementTransform", pBlock); }
  void Reserved14(void* pBlock) override { Note("Reserved14", pBlock); }
  bool IsAlive() override { return true; }

  std::vector<std::string> m_Calls;
  // Holds the block of the last call that went through Note. Clearing m_Calls does not clear it.
  void* m_pBlock = nullptr;
  float m_fBurst = 0.0f;

 private:
  void Note(const char* pszCall, void* pBlock) {
    m_Calls.push_back(pszCall);
    m_pBlock = pBlock;
  }
};

// The size goes with the constructor because the factory must reserve the block before it can
// build the object in it.
const CEffect::S_KIND kRecordingKind{sizeof(CRecordingEffect), &CRecordingEffect::Construct};

class EffectTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    // Taken before anything is created, so TearDown can demand that the heap is back at exactly
    // these figures.
    m_Baseline = m_Heap.Figures();
    ASSERT_TRUE(CEffect::RegisterKind(CRecordingEffect::kTestKind, &kRecordingKind, &m_Previous));
  }
  void TearDown() override {
    // Puts back the entry that SetUp displaced. If the slot was empty, the saved constructor is
    // null, and null is passed instead of an entry that cannot construct.
    CEffect::RegisterKind(CRecordingEffect::kTestKind, m_Previous.pfnConstruct ? &m_Previous : nullptr);
    // A leak check for all tests of the fixture: an effect left undestroyed, or destroyed without
    // its block being freed, fails here.
    EXPECT_EQ(m_Heap.Figures(), m_Baseline);
  }
  CRecordingEffect* Make() {
    // The cast holds because SetUp put CRecordingEffect's constructor in this slot. A null from
    // the factory stays null, so callers assert on it.
    return static_cast<CRecordingEffect*>(CEffect::Create(CRecordingEffect::kTestKind, m_Heap.Get()));
  }

  test::CReservationHeap m_Heap{1 << 16};
  test::CReservationHeap::SFigures m_Baseline{};
  CEffect::S_KIND m_Previous{};
};

TEST_F(EffectTest, KindsWithoutAnEntryAllocateNothing) {
  // Kind 3 is left out because SetUp registered it. kEffectKindCount is the first value past the
  // table, and 0xFFFFFFFF would show up a signed comparison, where it reads as -1.
  for (uint32_t dwKind : {0u, 1u, 2u, kEffectKindCount, 0xFFFFFFFFu}) {
    SCOPED_TRACE(dwKind);
    EXPECT_EQ(CEffect::Create(dwKind, m_Heap.Get()), nullptr);
    EXPECT_EQ(m_Heap.Figures(), m_Baseline);
  }
  EXPECT_EQ(CEffect::Create(CRecordingEffect::kTestKind, nullptr), nullptr);
  EXPECT_FALSE(CEffect::RegisterKind(kEffectKindCount, &kRecordingKind));
}

TEST_F(EffectTest, AnEffectLivesBehindItsAllocatorAndGoesBackThroughIt) {
  CRecordingEffect* pEffect = Make();
  ASSERT_NE(pEffect, nullptr);
  // The allocator's address is stored at the start of the block, 16 bytes before the object. This
  // is how Destroy can free the block without being told the heap.
  EXPECT_EQ(*reinterpret_cast<IMemoryAllocator**>(reinterpret_cast<uint8_t*>(pEffect) - 16), m_Heap.Get());
  EXPECT_EQ(m_Heap.Figures().nBlocks, m_Baseline.nBlocks + 1);
  // A lower bound, because the heap may add its own bookkeeping to the object and its 16-byte
  // header.
  EXPECT_GE(m_Heap.Figures().dwUsed, m_Baseline.dwUsed + sizeof(CRecordingEffect) + 16);
  // Constructed state.
  EXPECT_EQ(pEffect->GetKind(), CRecordingEffect::kTestKind);
  EXPECT_EQ(pEffect->GetOwner(), nullptr);
  EXPECT_EQ(pEffect->GetHead().fElapsed, 0.0f);
  EXPECT_EQ(pEffect->GetHead().fStartTime, 0.0f);
  EXPECT_EQ(pEffect->GetHead().fDuration, -1.0f);
  EXPECT_EQ(pEffect->GetState(), kEffectStateVisible);

  // Without the free bit only the object ends.
  const int nDestroyed = CRecordingEffect::s_nDestroyed;
  // The heap knows the block by its start, not by the object's address, so Free needs the pointer
  // 16 bytes back.
  void* pBlock = reinterpret_cast<uint8_t*>(pEffect) - 16;
  pEffect->Destroy(0);
  EXPECT_EQ(CRecordingEffect::s_nDestroyed, nDestroyed + 1);
  EXPECT_EQ(m_Heap.Figures().nBlocks, m_Baseline.nBlocks + 1);
  m_Heap.Get()->Free(pBlock);

  pEffect = Make();
  ASSERT_NE(pEffect, nullptr);
  pEffect->Destroy(kEffectDestroyFree);
  // Two more than the snapshot: one from the Destroy that kept the block and one from this one.
  EXPECT_EQ(CRecordingEffect::s_nDestroyed, nDestroyed + 2);
  EXPECT_EQ(m_Heap.Figures(), m_Baseline);
}

TEST_F(EffectTest, LoadCopiesThe80ByteHeadAndReturnsWhatFollows) {
  tools::CEffectDataWriter writer;
  const size_t c = writer.AddContainer();
  tools::SEffectHeadSpec head;
  // The values set here differ from the constructed ones (0, 0, -1 and visible), so a field that
  // Load failed to copy would be noticed.
  head.mLocal[13] = 7.0f;
  head.fElapsed = 0.5f;
  head.fStartTime = 1.5f;
  head.fDuration = 4.0f;
  head.dwState = kEffectStateRunning;
  writer.AddParticleEffect(c, head, std::vector<uint8_t>(8, 0));
  tools::SEffectDataLayout layout;
  const std::vector<uint8_t> bytes = writer.Build(&layout);
  const uint8_t* pRecord = bytes.data() + layout.recordAt[0][0] + 4;  // after the kind word

  CRecordingEffect* pEffect = Make();
  ASSERT_NE(pEffect, nullptr);
  IMemoryAllocator* pOther = reinterpret_cast<IMemoryAllocator*>(0x10);  // kept, never called
  // The head is 80 bytes long, so the returned pointer is where the effect's own payload starts.
  // The next line checks that against the writer's layout.
  EXPECT_EQ(pEffect->Load(pRecord, pOther, nullptr), pRecord + 80);
  EXPECT_EQ(pRecord + 80, bytes.data() + layout.payloadAt[0][0]);
  EXPECT_EQ(pEffect->GetAllocator(), pOther);
  EXPECT_EQ(pEffect->GetHead().mLocal.m[13], 7.0f);
  EXPECT_EQ(pEffect->GetHead().fElapsed, 0.5f);
  EXPECT_EQ(pEffect->GetHead().fStartTime, 1.5f);
  EXPECT_EQ(pEffect->GetHead().fDuration, 4.0f);
  EXPECT_EQ(pEffect->GetState(), kEffectStateRunning);
  EXPECT_EQ(pEffect->Load(nullptr, pOther, nullptr), nullptr);

  // Reset clears the running bit and the time, nothing else.
  pEffect->Reset();
  EXPECT_EQ(pEffect->GetState(), 0u);
  EXPECT_EQ(pEffect->GetHead().fElapsed, 0.0f);
  EXPECT_EQ(pEffect->GetHead().fStartTime, 1.5f);
  pEffect->Destroy(kEffectDestroyFree);  // the header's allocator, not the loaded one
}

TEST_F(EffectTest, EachCommandKindReachesItsOperation) {
  CRecordingEffect* pEffect = Make();
  ASSERT_NE(pEffect, nullptr);
  int block = 0;
  struct SCase {
    // Kinds 0 and 4 are missing from the table: 4 is checked after the loop, and 0 changes the
    // state without a recorded call, so it has its own test.
    uint32_t dwKind;
    const char* pszCall;  // null: none
  } const cases[] = {
      {2, "OnParameterKind2"}, {3, "OnParameterKind3"}, {5, "SetElementTransform"}, {6, "Reserved14"},
      {1, "Reset"},            {7, nullptr},            {8, nullptr},             {255, nullptr},
  };
  for (uint32_t dwElement : {kEffectElementSelf, kEffectElementEmitters, kEffectElementUnits, 255u}) {
    for (const SCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << c.dwKind << ", element " << dwElement);
      pEffect->m_Calls.clear();
      pEffect->SetParameter(MakeEffectCommand(c.dwKind, dwElement), &block);
      if (c.pszCall) {
        // Comparing the whole vector also catches a command that reaches a second operation.
        ASSERT_EQ(pEffect->m_Calls, std::vector<std::string>{c.pszCall});
        // Reset takes no block, so after it m_pBlock still holds whatever an earlier command left.
        if (c.dwKind != 1) {
          EXPECT_EQ(pEffect->m_pBlock, &block);
        }
      } else {
        EXPECT_TRUE(pEffect->m_Calls.empty());
      }
    }
  }
  // Kind 4: the block word itself is the count.
  pEffect->m_Calls.clear();
  pEffect->SetParameter(MakeEffectCommand(kEffectCommandBurst, kEffectElementSelf), EffectFloatBlock(2.7f));
  EXPECT_EQ(pEffect->m_Calls, std::vector<std::string>{"EmitBurst"});
  EXPECT_EQ(pEffect->m_fBurst, 2.7f);
  // Element codes below 128 reach no handler of the base.
  pEffect->m_Calls.clear();
  // 127 is the highest code the base ignores and 0 the lowest. Kind 0 with a null block would hide
  // the effect if it got through, which is why the state is checked as well as the calls.
  for (uint32_t dwKind = 0; dwKind < 8; ++dwKind) {
    pEffect->SetParameter(MakeEffectCommand(dwKind, 127), nullptr);
    pEffect->SetParameter(MakeEffectCommand(dwKind, 0), &block);
  }
  EXPECT_TRUE(pEffect->m_Calls.empty());
  EXPECT_EQ(pEffect->GetState(), kEffectStateVisible);
  pEffect->Destroy(kEffectDestroyFree);
}

TEST_F(EffectTest, CommandKind0HidesWithANullBlockAndShowsWithAnyOther) {
  CRecordingEffect* pEffect = Make();
  ASSERT_NE(pEffect, nullptr);
  const uint32_t dwHide = MakeEffectCommand(kEffectCommandVisible, kEffectElementSelf, kEffectElementIndexAll);
  // From the top byte down: index 0xFF for all, 0xFF, element 0x80 for the effect itself, kind 0.
  EXPECT_EQ(dwHide, 0xFFFF8000u);
  pEffect->GetHead().dwState = kEffectStateVisible | kEffectStateRunning;
  pEffect->SetParameter(dwHide, nullptr);
  EXPECT_EQ(pEffect->GetState(), kEffectStateRunning);
  int any = 0;
  // The int holds 0 and the effect is still shown: the word itself is tested, not what it points
  // at.
  pEffect->SetParameter(dwHide, &any);
  EXPECT_EQ(pEffect->GetState(), kEffectStateVisible | kEffectStateRunning);
  pEffect->SetParameter(dwHide, EffectFloatBlock(1.0f));  // any non-null word
  EXPECT_EQ(pEffect->GetState(), kEffectStateVisible | kEffectStateRunning);
  pEffect->SetParameter(MakeEffectCommand(kEffectCommandVisible, 127), nullptr);
  EXPECT_EQ(pEffect->GetState(), kEffectStateVisible | kEffectStateRunning) << "code 127 changes nothing";
  pEffect->SetVisible(false);
  EXPECT_EQ(pEffect->GetState(), kEffectStateRunning);
  EXPECT_TRUE(pEffect->m_Calls.empty());
  pEffect->Destroy(kEffectDestroyFree);
}

TEST(EffectCommandWord, FieldsSitWhereEveryCommandPutsThem) {
  const uint32_t dw = MakeEffectCommand(6, kEffectElementSpawnLinks, 3);
  // Kind 6 is the low byte, element 146 (0x92) the next, and index 3 the top byte. The byte
  // between element and index is 0xFF.
  EXPECT_EQ(dw, 0x03FF9206u);
  EXPECT_EQ(GetEffectCommandKind(dw), 6u);
  EXPECT_EQ(GetEffectCommandElement(dw), 146u);
  EXPECT_EQ(GetEffectCommandIndex(dw), 3u);
  EXPECT_EQ(EffectBlockFloat(EffectFloatBlock(-0.25f)), -0.25f);
  // So a burst command with a count of 0 carries the same word as one with no block, and a
  // visibility command given 0.0f hides.
  EXPECT_EQ(EffectFloatBlock(0.0f), nullptr) << "a count of 0 is a null word";
}

}  // namespace
}  // namespace zeb2
