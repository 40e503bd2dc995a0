// The cloth set and the work buffers: the shared buffer's first and later reservations,
// holders and the last holder's free, re-pointing a handle at a worker's buffer and back
// without touching the shared block, building a set from a model's sheets and chains,
// empty entries skipped, node-set exclusion by parts and by nodes, and the cloth model
// object keeping or rebuilding its set.
#include "engine/scene/cloth/cloth_set.h"

#include <gtest/gtest.h>

#include "engine/scene/cloth/cloth_sheet.h"
#include "tests/engine/scene/cloth/cloth_chain_fixture.h"

namespace zeb2 {
namespace {

using namespace cloth_chain_test;

// --- work buffers -----------------------------------------------------------------------

class SharedWorkBufferTest : public EngineSystemTest {
 protected:
  void SetUp() override {
    EngineSystemTest::SetUp();
    m_pAllocator = CDX9System::GetAllocator();
    // Taken before the test makes a reservation, so the comparison in TearDown counts only blocks
    // the test itself left allocated.
    m_nBaseBlocks = m_pAllocator->CountBlocks();
  }
  void TearDown() override {
    // Checked while the allocator still exists, before the base class shuts the engine system
    // down. A use or hold that a test forgets to give back shows up here as an extra block.
    EXPECT_EQ(m_pAllocator->CountBlocks(), m_nBaseBlocks) << "blocks left behind";
    EngineSystemTest::TearDown();
  }
  // A handle on the shared buffer as a set makes one.
  void OpenShared(S_CLOTH_WORK_BUFFER_HANDLE* pHandle) {
    // After these two calls the handle counts as a holder of the shared buffer: two opened handles
    // give nHolders 2. Each one has to be matched by a ReleaseWorkBufferHold.
    pHandle->pBuffer = GetSharedWorkBuffer();
    SetWorkBufferAllocator(pHandle, m_pAllocator);
  }

  IMemoryAllocator* m_pAllocator = nullptr;
  int32_t m_nBaseBlocks = 0;
};

TEST_F(SharedWorkBufferTest, SharedBufferGrowsToTheLargestRequestAndGoesWithItsLastHolder) {
  S_CLOTH_WORK_BUFFER_HANDLE a;
  S_CLOTH_WORK_BUFFER_HANDLE b;
  OpenShared(&a);
  OpenShared(&b);
  ASSERT_EQ(a.pBuffer, b.pBuffer);
  // Kept separately because releasing a hold clears the handle's own pBuffer, and the buffer is
  // still inspected after both handles have let go.
  S_CLOTH_WORK_BUFFER* pShared = a.pBuffer;
  EXPECT_EQ(pShared->nHolders, 2);

  ASSERT_TRUE(AcquireWorkBuffer(&a, 1000));
  EXPECT_EQ(pShared->dwCapacity, kClothWorkBufferMinimum) << "a first reservation takes at least 64 KiB";
  // 70000 does not fit in the 65536 bytes reserved through a, so the block is replaced. Both
  // handles point at the same buffer, so a sees the new block too.
  ASSERT_TRUE(AcquireWorkBuffer(&b, 70000));
  EXPECT_EQ(pShared->dwCapacity, 70000u) << "a larger one takes exactly what is asked";
  // Uses are counted in each handle and holders in the buffer: b's acquire leaves a's count at 1.
  EXPECT_EQ(a.dwUsers, 1u);
  // One block above the baseline, not two: the 64 KiB block went back when the 70000-byte one took
  // its place.
  EXPECT_EQ(m_pAllocator->CountBlocks(), m_nBaseBlocks + 1);

  ReleaseWorkBufferUse(&a);
  ReleaseWorkBufferHold(&a);
  EXPECT_EQ(a.pBuffer, nullptr);
  EXPECT_NE(pShared->pBlock, nullptr) << "b still holds it";
  ReleaseWorkBufferUse(&b);
  ReleaseWorkBufferHold(&b);
  EXPECT_EQ(pShared->nHolders, 0);
  EXPECT_EQ(pShared->pBlock, nullptr);
  EXPECT_EQ(pShared->pAllocator, nullptr);
}

TEST_F(SharedWorkBufferTest, PushesAreCheckedAgainstTheBlock) {
  S_CLOTH_WORK_BUFFER_HANDLE h;
  OpenShared(&h);
  ASSERT_TRUE(AcquireWorkBuffer(&h, 1000));
  S_CLOTH_WORK_BUFFER* pBuffer = h.pBuffer;
  // A push takes its size plus a 4-byte link, rounded up to 16. Here 65532 + 4 = 65536, which is
  // exactly the capacity that the 1000-byte request was raised to.
  void* p = PushWorkBuffer(pBuffer, 65536 - 4);  // with its link: the whole block
  ASSERT_NE(p, nullptr);
  // Even one byte needs 16 with its link and rounding, and nothing is left.
  EXPECT_EQ(PushWorkBuffer(pBuffer, 1), nullptr) << "full";
  PopWorkBuffer(pBuffer);
  EXPECT_EQ(pBuffer->pTop, pBuffer->pBlock);
  // The block is empty again, but 65536 + 4 rounds up to 65552, 16 bytes too many. The refusal
  // must leave pTop where it was.
  EXPECT_EQ(PushWorkBuffer(pBuffer, 65536), nullptr) << "one push larger than the block";
  EXPECT_EQ(pBuffer->pTop, pBuffer->pBlock);
  ReleaseWorkBufferUse(&h);
  ReleaseWorkBufferHold(&h);
}

TEST_F(SharedWorkBufferTest, WorkerBufferIsReservedToTheSetsNeedAndTheSharedBlockIsNeverReplaced) {
  S_CLOTH_WORK_BUFFER_HANDLE set;
  OpenShared(&set);
  // Above the 64 KiB minimum, so the capacity is exactly 100000. That is the figure the worker's
  // buffer has to reach below.
  ASSERT_TRUE(AcquireWorkBuffer(&set, 100000));
  S_CLOTH_WORK_BUFFER* pShared = set.pBuffer;
  uint8_t* pSharedBlock = pShared->pBlock;

  // A worker's own buffer, smaller than the set needs.
  S_CLOTH_WORK_BUFFER worker;
  worker.pAllocator = m_pAllocator;
  // The worker's own hold, separate from the one a set brings. It keeps the worker's block alive
  // when the set moves away again.
  HoldWorkBuffer(&worker);
  // Raised to 65536 bytes, still below the set's 100000, so the assignment has to grow it.
  ASSERT_TRUE(ReserveWorkBuffer(&worker, 1000));

  AssignWorkBuffer(&set, &worker);
  EXPECT_EQ(set.pBuffer, &worker);
  EXPECT_EQ(worker.dwCapacity, 100000u) << "grown to the shared buffer's capacity";
  EXPECT_EQ(worker.nHolders, 2);
  EXPECT_EQ(pShared->nHolders, 0) << "the set's hold moved to the worker's buffer";
  EXPECT_EQ(pShared->pBlock, nullptr) << "no holder left: freed";

  // Back to the shared buffer: it is held again but its block is left to the main
  // thread, which builds it when an object acquires it.
  AssignWorkBuffer(&set, nullptr);
  EXPECT_EQ(set.pBuffer, pShared);
  EXPECT_EQ(pShared->nHolders, 1);
  EXPECT_EQ(pShared->pBlock, nullptr);
  EXPECT_EQ(pShared->pAllocator, m_pAllocator) << "the allocator came back with the hold";
  EXPECT_EQ(worker.nHolders, 1) << "the worker's own hold stays";
  EXPECT_NE(worker.pBlock, nullptr);

  // With a second holder the shared block survives the round trip unchanged.
  S_CLOTH_WORK_BUFFER_HANDLE other;
  OpenShared(&other);
  // The shared buffer has no block at this point, so this counts as a first reservation and yields
  // 65536 bytes; the earlier 100000 is not remembered.
  ASSERT_TRUE(AcquireWorkBuffer(&other, 5000));
  pSharedBlock = pShared->pBlock;
  // The set's hold leaves and comes back, but other keeps the holder count above zero throughout,
  // so the block is not freed in between.
  AssignWorkBuffer(&set, &worker);
  AssignWorkBuffer(&set, nullptr);
  EXPECT_EQ(pShared->pBlock, pSharedBlock);
  EXPECT_EQ(pShared->dwCapacity, kClothWorkBufferMinimum) << "not grown by the worker";

  ReleaseWorkBufferUse(&other);
  ReleaseWorkBufferHold(&other);
  // This returns the use from the 100000-byte acquire. It is counted in the handle, so it stayed
  // with the set through every change of buffer.
  ReleaseWorkBufferUse(&set);
  ReleaseWorkBufferHold(&set);
  // The set is back on the shared buffer, so the worker's own hold is the last one and its block
  // is freed with it.
  ReleaseWorkBuffer(&worker);
  EXPECT_EQ(worker.pBlock, nullptr);
}

// --- sets -----------------------------------------------------------------------------------

// A model with sheets and chains: every sheet a 4 × 4 grid with one pinned row, the
// chains those of the chain model. Group 0 shows every sheet; group 1 none.
tools::M1gFile SetModelFile(uint32_t dwSheets, uint32_t dwChains, bool bBadFirstSheet = false) {
  ChainModel m;
  m.dwJoints = 2;
  m.bSecondNodeSet = true;
  tools::M1gFile f = ChainModelFile(m, MakeChain(m, 0.0f, 0.2f));
  f.chains.assign(dwChains, f.chains[0]);
  for (uint32_t i = 0; i < dwSheets; ++i) {
    tools::M1gSheet sheet = tools::MakeM1gSheetGrid(4, 4, 2.0f, 1, 0);
    // A multiplier of 0 makes the sheet's object creation fail while its record stays in the file,
    // so the sheets after it keep their indices.
    if (i == 0 && bBadFirstSheet) sheet.rec.wSubStepMultiplier = 0;
    f.sheets.push_back(sheet);
    // The entry names its sheet by index i. Only group 0 receives entries, which is what later
    // excludes the sheets from group 1.
    f.meshGroups[0].a.push_back(tools::M1gLayerEntry{"STD", kClothPartKindSheet, i, {}});
  }
  return f;
}

class ClothSetTest : public ModelSceneTest {
 protected:
  void SetUp() override {
    ModelSceneTest::SetUp();
    m_pAllocator = CDX9System::GetAllocator();
    m_nBaseBlocks = m_pAllocator->CountBlocks();
  }
  void TearDown() override {
    // The set goes first because its objects point into the model data's cloth records, which must
    // outlive them.
    if (m_pSet != nullptr) m_pSet->Destroy();
    m_pSet = nullptr;
    m_Object.SetModelData(nullptr);
    if (m_pData != nullptr) m_pData->Release();
    m_pData = nullptr;
    EXPECT_EQ(m_pAllocator->CountBlocks(), m_nBaseBlocks) << "blocks left behind";
    ModelSceneTest::TearDown();
  }

  bool Load(const tools::M1gFile& f) {
    m_pData = model_object_test::LoadModel(m_pScene, f);
    if (m_pData == nullptr) return false;
    m_Object.SetModelData(m_pData);
    // The object only points at this array. It is a fixture member, so it stays valid for as long
    // as the set reads or writes node matrices.
    m_Object.pNodeMatrices = m_aNodes.data();
    m_Object.ResetToBindPose();
    m_Object.UpdateHierarchy(&kIdentity);
    return true;
  }
  CClothSet* MakeSet() {
    m_pSet = CClothSet::Create(&m_Object, &m_Object, m_pAllocator, 0, false);
    return m_pSet;
  }
  // One frame of the set for the node set: flip, input, step.
  void Frame(uint32_t dwNodeSet) {
    m_Object.dwGroup = dwNodeSet;
    // The flip leaves each sheet's frame flag at 1 and a step brings it back to 0, so after a
    // frame the flag tells whether the sheet was stepped or skipped.
    m_pSet->FlipFrame(1);
    m_pSet->PushInputAll(dwNodeSet);
    m_pSet->StepAll(dwNodeSet, 1.0f / 60.0f);
  }

  IMemoryAllocator* m_pAllocator = nullptr;
  int32_t m_nBaseBlocks = 0;
  CModelData* m_pData = nullptr;
  CModelObject m_Object;
  std::array<S_MATRIX44, kMaxNodes> m_aNodes{};
  CClothSet* m_pSet = nullptr;
};

TEST_F(ClothSetTest, ModelWithoutClothGetsNoSet) {
  ASSERT_TRUE(Load(SetModelFile(0, 0)));
  EXPECT_EQ(MakeSet(), nullptr);
}

TEST_F(ClothSetTest, SetHoldsEveryRecordsObjectInFileOrder) {
  struct Case {
    uint32_t dwSheets;
    uint32_t dwChains;
  };
  // Sheets alone, chains alone, then both together, so that neither kind depends on the other
  // being present.
  for (const Case& c : {Case{2, 0}, Case{0, 3}, Case{5, 1}}) {
    SCOPED_TRACE(testing::Message() << c.dwSheets << " sheets, " << c.dwChains << " chains");
    ASSERT_TRUE(Load(SetModelFile(c.dwSheets, c.dwChains)));
    ASSERT_NE(MakeSet(), nullptr);
    EXPECT_EQ(m_pSet->GetSheetCount(), c.dwSheets);
    EXPECT_EQ(m_pSet->GetChainCount(), c.dwChains);
    for (uint32_t i = 0; i < c.dwSheets; ++i) {
      ASSERT_NE(m_pSet->GetSheet(i), nullptr);
      // Compares addresses, not contents: object i must refer to record i in place, which also
      // proves the order.
      EXPECT_EQ(&m_pSet->GetSheet(i)->GetSheet(), &m_pData->m_Cloth.pSheets[i]);
    }
    for (uint32_t i = 0; i < c.dwChains; ++i) EXPECT_NE(m_pSet->GetChain(i), nullptr);
    Frame(0);
    // Torn down inside the loop because the next Load overwrites m_pData and MakeSet overwrites
    // m_pSet. It also lets the block count be checked for each case.
    m_pSet->Destroy();
    m_pSet = nullptr;
    m_Object.SetModelData(nullptr);
    m_pData->Release();
    m_pData = nullptr;
    EXPECT_EQ(m_pAllocator->CountBlocks(), m_nBaseBlocks);
  }
}

TEST_F(ClothSetTest, FailedSheetLeavesAnEmptyEntryThatEveryOperationSkips) {
  ASSERT_TRUE(Load(SetModelFile(2, 1, true)));
  ASSERT_NE(MakeSet(), nullptr);
  ASSERT_EQ(m_pSet->GetSheetCount(), 2u);
  EXPECT_EQ(m_pSet->GetSheet(0), nullptr);
  ASSERT_NE(m_pSet->GetSheet(1), nullptr);
  // These calls have no expectations of their own; the test passes them by getting through the
  // null entry 0 without touching it.
  m_pSet->SetWind({1, 2, 3, 4});
  m_pSet->SetLimitCheck(false);
  m_pSet->RequestReset();
  m_pSet->BindModel();
  m_pSet->UnbindModel();
  Frame(0);
  EXPECT_EQ(m_pSet->GetSheet(1)->GetFrameFlag(), 0u) << "the present sheet was stepped";
  // This empties the entries but keeps the set, so the frame below runs over nothing but null
  // entries and TearDown can still destroy the set.
  m_pSet->ReleaseAll();
  EXPECT_EQ(m_pSet->GetSheet(1), nullptr);
  EXPECT_EQ(m_pSet->GetChain(0), nullptr);
  Frame(0);
}

TEST_F(ClothSetTest, ObjectsAreSteppedOnlyInNodeSetsThatShowThem) {
  ASSERT_TRUE(Load(SetModelFile(1, 1)));
  ASSERT_NE(MakeSet(), nullptr);
  CClothObject* pSheet = m_pSet->GetSheet(0);
  CPonytailObject* pChain = m_pSet->GetChain(0);
  ASSERT_NE(pSheet, nullptr);
  ASSERT_NE(pChain, nullptr);
  // A set bit means excluded: 0x2 is bit 1, group 1. The sheet is excluded by its parts, the chain
  // below by its nodes.
  EXPECT_EQ(m_pSet->GetSheetPartMask(0), 0x2u) << "group 1 has no part for the sheet";
  EXPECT_EQ(pChain->GetGroupMask() & 0x2u, 0x2u) << "node set 1 lacks the chain's last joint";

  // The first frame uses up the reset a new object starts with. After the second the chain is
  // falling, so a further step would visibly change its end.
  Frame(0);
  Frame(0);
  EXPECT_EQ(pSheet->GetFrameFlag(), 0u);
  const S_VECTOR4 end = pChain->GetFreeEnd();
  // 33 lies beyond the 32 bits of a mask; modulo 32 it falls on bit 1, and the same result is
  // expected as for node set 1.
  for (uint32_t dwSet : {1u, 33u}) {
    Frame(dwSet);
    EXPECT_EQ(pSheet->GetFrameFlag(), 1u) << "node set " << dwSet << ": not stepped";
    // Exact equality is intended: a chain that is not stepped keeps its position to the last bit.
    EXPECT_EQ(pChain->GetFreeEnd().y, end.y) << "node set " << dwSet;
  }
  Frame(0);
  EXPECT_EQ(pSheet->GetFrameFlag(), 0u) << "stepped again back in node set 0";
  EXPECT_NE(pChain->GetFreeEnd().y, end.y);
}

TEST_F(ClothSetTest, BindModelHandsTheParentsModelDataToEveryObject) {
  ASSERT_TRUE(Load(SetModelFile(1, 1)));
  ASSERT_NE(MakeSet(), nullptr);
  // Uses up the initial reset, so the request seen after BindModel can only come from the new
  // parent.
  Frame(0);
  S_MODEL_OBJECT parent;
  parent.pModelData = m_pData;
  m_Object.pParent = &parent;
  m_pSet->BindModel();
  EXPECT_EQ(m_pSet->GetSheet(0)->GetParentModelData(), m_pData);
  EXPECT_EQ(m_pSet->GetChain(0)->GetParentModelData(), m_pData);
  EXPECT_TRUE(m_pSet->GetChain(0)->IsResetRequested()) << "a new parent resets";
  // Called while pParent is still set, so the null results below come from the unbinding and not
  // from a missing parent.
  m_pSet->UnbindModel();
  // The parent is a local of this test while m_Object lives on into TearDown, so the pointer must
  // not stay behind.
  m_Object.pParent = nullptr;
  EXPECT_EQ(m_pSet->GetSheet(0)->GetParentModelData(), nullptr);
  EXPECT_EQ(m_pSet->GetChain(0)->GetParentModelData(), nullptr);
}

TEST_F(ClothSetTest, ClothModelObjectKeepsItsSetForTheSameDataAndRebuildsItForOther) {
  CModelData* pFirst = model_object_test::LoadModel(m_pScene, SetModelFile(1, 1));
  CModelData* pSecond = model_object_test::LoadModel(m_pScene, SetModelFile(0, 2));
  ASSERT_NE(pFirst, nullptr);
  ASSERT_NE(pSecond, nullptr);
  {
    // The inner block ends the object's life before the two models are released; it still has a
    // set built on pFirst at that point.
    CClothModelObject object;
    object.SetResources(m_pAllocator, pFirst, nullptr, nullptr, nullptr, 0, false);
    CClothSet* pSet = object.GetClothSet();
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->GetSheetCount(), 1u);
    object.SetResources(m_pAllocator, pFirst, nullptr, nullptr, nullptr, 0, false);
    EXPECT_EQ(object.GetClothSet(), pSet) << "same model data: kept";
    EXPECT_EQ(object.pModelData, pFirst);
    object.SetResources(m_pAllocator, pSecond, nullptr, nullptr, nullptr, 0, false);
    ASSERT_NE(object.GetClothSet(), nullptr);
    // The chain count identifies the new set: pSecond has two chains and pFirst one. Comparing
    // pointers would not do, since a freed address can be handed out again.
    EXPECT_EQ(object.GetClothSet()->GetChainCount(), 2u);
    object.ReleaseResources();
    EXPECT_EQ(object.GetClothSet(), nullptr);
    object.SetResources(m_pAllocator, pFirst, nullptr, nullptr, nullptr, 0, false);
    EXPECT_NE(object.GetClothSet(), nullptr);
  }
  // Gives back the references LoadModel handed to the test, after the object that used the models
  // is gone.
  pFirst->Release();
  pSecond->Release();
}

}  // namespace
}  // namespace zeb2
