// The operate manager's pool, order and replay, on the real hub's instances.
#include "effect/effect_operate_manager.h"

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "tests/effect/effect_hub_fixture.h"

namespace effect_test::operate {

using Effect::CEffectOperateManager;
using Effect::CNormalEffectObject;

constexpr uint32_t kPlain = 10;  // three instances

// Puts a real hub with three instances of one type behind the operate manager. The tests queue
// requests for those instances, run them with Execute, then read both the manager's own records
// and the instances' state, so a request can be checked while it waits and after it has run.
class OperateManagerTest : public EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before the tables are used.
    if (HasFatalFailure()) return;
    tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
    // With each type's counts zeroed first, kPlain is left as the one type with instances. The
    // tables and files must be written before StartUp.
    for (auto& type : tables.aTypes) type = {0, 0};
    tables.aTypes[kPlain][0] = 3;
    PutFixTables(tables);
    WriteFiles();
    m_pHub = StartUp();
    ASSERT_NE(m_pHub, nullptr);
    m_pOperate = m_pHub->GetOperateManager();
  }

  CNormalEffectObject* Instance(uint32_t i) const { return m_pHub->GetInstances(kPlain)[i]; }
  static zeb2::CEffectContainer& First(CNormalEffectObject* p) { return *p->m_pObject->GetContainer(0); }
  // Counts over the whole array and not along the list, so a record that dropped out of the list
  // without being freed still shows.
  uint32_t FreeRecords() const {
    uint32_t n = 0;
    for (const auto& r : m_pOperate->m_aRequests) n += r.nCommand == Effect::kOperateFree ? 1 : 0;
    return n;
  }

  CEffectHub* m_pHub = nullptr;
  CEffectOperateManager* m_pOperate = nullptr;
  const S_VECTOR4 kAt{100.0f, 5.0f, 200.0f, 1.0f};
};

TEST_F(OperateManagerTest, FiftyRequestsFillThePoolAndExecuteFreesIt) {
  CNormalEffectObject* p = Instance(0);
  for (uint32_t i = 0; i < CEffectOperateManager::kRequestCount; ++i)
    ASSERT_TRUE(m_pOperate->QueueSetScale(p, static_cast<float>(i))) << i;
  EXPECT_FALSE(m_pOperate->QueueSetScale(p, 99.0f));
  EXPECT_EQ(FreeRecords(), 0u);
  EXPECT_TRUE(m_pOperate->Execute());
  EXPECT_EQ(FreeRecords(), CEffectOperateManager::kRequestCount);
  EXPECT_EQ(m_pOperate->m_pHead, nullptr);
  EXPECT_EQ(m_pOperate->m_pTail, nullptr);
  // The emptied pool hands out record 0 again, and as the sole entry it is the head. Reset below
  // must free this record though it was not executed.
  EXPECT_TRUE(m_pOperate->QueueSetScale(p, 1.0f));
  EXPECT_EQ(m_pOperate->m_pHead, &m_pOperate->m_aRequests[0]);
  EXPECT_TRUE(m_pOperate->Reset());
  EXPECT_EQ(FreeRecords(), CEffectOperateManager::kRequestCount);
}

// Both orders are replayed because the last request decides the state: start then stop leaves the
// container disabled, stop then start leaves it enabled. The x of 100 in the matrix proves that
// the first start did run before its stop.
TEST_F(OperateManagerTest, AStartThenAStopReplayInThatOrder) {
  CNormalEffectObject* p = Instance(0);
  ASSERT_TRUE(m_pOperate->QueueStart(p, kAt, 1.0f, 0));
  ASSERT_TRUE(m_pOperate->QueueStop(p, false));
  m_pOperate->Execute();
  EXPECT_FALSE(First(p).IsEnabled());  // stopped after it started
  EXPECT_EQ(First(p).GetLocalMatrix().m[12], kAt.x);

  ASSERT_TRUE(m_pOperate->QueueStop(p, false));
  ASSERT_TRUE(m_pOperate->QueueStart(p, kAt, 1.0f, 0));
  m_pOperate->Execute();
  EXPECT_TRUE(First(p).IsEnabled());
}

TEST_F(OperateManagerTest, DeferredAttachesKeepTheirOptionsAndMatrix) {
  CNormalEffectObject* p = Instance(0);
  CNormalEffectObject* q = Instance(1);
  zeb2::IModelAttachment* pOwner = &First(Instance(2));
  // The posted flag turns a direct attach into a queued one. It is cleared again before Execute,
  // so that the replayed attach acts on the instance.
  p->m_dwFlags |= Effect::kNormalEffectPosted;
  q->m_dwFlags |= Effect::kNormalEffectPosted;
  const S_VECTOR4 local = {1.0f, 2.0f, 3.0f, 1.0f};
  p->AttachToNode(pOwner, 3, &local, 1.0f, Effect::kEffectOptionView1Only);
  S_MATRIX44 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}};
  q->AttachToNodeWithMatrix(pOwner, 5, m, 1.0f, Effect::kEffectOptionView0Only);
  EXPECT_EQ(p->m_pOwner, nullptr);  // nothing yet
  EXPECT_EQ(m_pOperate->m_aRequests[0].nCommand, Effect::kOperateAttachToNode);
  EXPECT_EQ(m_pOperate->m_aRequests[1].nCommand, Effect::kOperateAttachToNodeWithMatrix);
  p->m_dwFlags &= ~Effect::kNormalEffectPosted;
  q->m_dwFlags &= ~Effect::kNormalEffectPosted;
  m_pOperate->Execute();
  EXPECT_EQ(p->m_pOwner, pOwner);
  EXPECT_EQ(p->m_dwOptions, Effect::kEffectOptionView1Only);
  EXPECT_EQ(First(p).GetLocalMatrix().m[14], 3.0f);
  EXPECT_EQ(q->m_pOwner, pOwner);
  EXPECT_EQ(q->m_dwOptions, Effect::kEffectOptionView0Only);
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(First(q).GetLocalMatrix().m[k], m.m[k]) << k;
}

TEST_F(OperateManagerTest, RequestsDuringExecuteAreRefused) {
  CNormalEffectObject* p = Instance(0);
  // Set by hand to put the manager in the state it has while replaying; both kinds of request must
  // then be turned away, and taken again once it is 0.
  m_pOperate->m_byExecuting = 1;
  EXPECT_FALSE(m_pOperate->QueueStart(p, kAt, 1.0f, 0));
  EXPECT_FALSE(m_pOperate->QueueDetach(p, false));
  m_pOperate->m_byExecuting = 0;
  EXPECT_TRUE(m_pOperate->QueueDetach(p, false));
}

TEST_F(OperateManagerTest, DamagedRecordsAreFreedWithoutACall) {
  CNormalEffectObject* p = Instance(0);
  ASSERT_TRUE(m_pOperate->QueueStart(p, kAt, 1.0f, 0));
  ASSERT_TRUE(m_pOperate->QueueStop(p, false));
  ASSERT_TRUE(m_pOperate->QueueStart(p, kAt, 1.0f, 0));
  m_pOperate->m_aRequests[1].nCommand = 12;  // an unknown command: no stop
  // The records now link 0, 1, 2 and back to 0. Execute must still return, free the whole pool and
  // clear its executing mark, since a mark left set would refuse later requests.
  m_pOperate->m_aRequests[2].pNext = &m_pOperate->m_aRequests[0];  // a loop
  m_pOperate->Execute();
  EXPECT_TRUE(First(p).IsEnabled());
  EXPECT_EQ(FreeRecords(), CEffectOperateManager::kRequestCount);
  EXPECT_EQ(m_pOperate->m_byExecuting, 0u);
}

TEST_F(OperateManagerTest, StopEffectsOfOwnerQueuesADetachForAPostedInstance) {
  CNormalEffectObject* p = Instance(0);
  zeb2::IModelAttachment* pOwner = &First(Instance(2));
  // Attached before the posted flag is set, so it takes effect at once and uses no record; the
  // detach below is therefore found in record 0.
  p->AttachToNode(pOwner, 1, nullptr, 1.0f, 0);
  p->m_dwFlags |= Effect::kNormalEffectRunning | Effect::kNormalEffectPosted;
  m_pHub->StopEffectsOfOwner(pOwner);
  EXPECT_EQ(p->m_pOwner, pOwner);
  EXPECT_EQ(m_pOperate->m_aRequests[0].nCommand, Effect::kOperateDetach);
  p->m_dwFlags &= ~Effect::kNormalEffectPosted;
  m_pOperate->Execute();
  EXPECT_EQ(p->m_pOwner, nullptr);
  EXPECT_FALSE(IsNormalEffectPlaying(p));
}

}  // namespace effect_test::operate
