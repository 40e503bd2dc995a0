// The menus' actor manager over a writer-made archive and a headless device: the
// officer's load runs on the background job (held at a gate so that requests can
// overtake it) while the main thread keeps updating; requests that overtake a load,
// closing during a load, a hidden actor, the shown actor's draw opening with a depth
// clear, and the heap after Term and destroy.
#include "actor/interface_act_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/resources/act_scene_loading.h"
#include "app/core/background_job.h"
#include "battle/tables/param_tables.h"
#include "platform/headless/gfx_log.h"
#include "platform/os.h"
#include "tests/actor/act_loading_fixture.h"
#include "tests/support/watchdog.h"
#include "view/core/view_set.h"

namespace actor_test {
namespace {

std::atomic<bool> g_bIfaceGateOpen{false};
std::mutex g_IfaceLogLock;
std::vector<uint32_t> g_aIfaceLoaded;
std::vector<uint32_t> g_aIfaceCancelled;

// The job's load, held until the gate opens; a stop request while held cancels it.
// While held it sleeps 10 ms between its checks, as the archive's read sleeps between
// chunks, so the manager's waits for the job must let the virtual clock move.
void IfaceGatedLoad(uint32_t dwRecord) {
  while (!g_bIfaceGateOpen.load(std::memory_order_acquire)) {
    if (IsBackgroundJobStopRequested()) {
      std::lock_guard<std::mutex> lock(g_IfaceLogLock);
      g_aIfaceCancelled.push_back(dwRecord);
      return;
    }
    plat::Sleep(10);
  }
  LoadOfficerCharacter(CActResourceSet::Get(), dwRecord);
  std::lock_guard<std::mutex> lock(g_IfaceLogLock);
  g_aIfaceLoaded.push_back(dwRecord);
}

class InterfaceActMgrTest : public ActLoadingTest {
 protected:
  void SetUp() override {
    ActLoadingTest::SetUp();
    if (HasFatalFailure()) return;
    CLinkDataWriter writer;
    AddActorAssets(&writer);
    OpenArchive(writer);
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    LoadCommon(CActResourceSet::Get());
    // The menu scene brings its own view set.
    DestroyBattleViewSet();
    g_bIfaceGateOpen = false;
    g_aIfaceLoaded.clear();
    g_aIfaceCancelled.clear();
    CInterfaceActMgr::SetLoadFunction(&IfaceGatedLoad);
    m_dwIfaceHeap = HeapFreeBytes();
    m_dwIfaceEngine = EngineUsedBytes();
    m_pMgr = CreateInterfaceActMgr();
    ASSERT_NE(m_pMgr, nullptr);
    ASSERT_EQ(GetActiveActionMgr(), m_pMgr);
    // The headless device already takes part of the engine allocator here.
    ASSERT_TRUE(m_pMgr->Init(false));
  }
  void TearDown() override {
    if (m_pMgr != nullptr) {
      m_pMgr->WaitForLoad(true);
      m_pMgr->Term();
      DestroyInterfaceActMgr();
      EXPECT_EQ(GetInterfaceActMgr(), nullptr);
      EXPECT_EQ(GetActiveActionMgr(), nullptr);
      EXPECT_EQ(HeapFreeBytes(), m_dwIfaceHeap) << "Term and destroy give the game heap back";
      EXPECT_EQ(EngineUsedBytes(), m_dwIfaceEngine) << "and the engine allocator";
    }
    CInterfaceActMgr::SetLoadFunction(nullptr);
    ReleaseCommon(CActResourceSet::Get());
    ActLoadingTest::TearDown();
  }

  // Updates (one frame each, with a millisecond's sleep) until the state is reached.
  bool UpdateUntil(int32_t nState, int nFrames = 20000) {
    for (int i = 0; i < nFrames; ++i) {
      m_pMgr->Update();
      if (m_pMgr->m_nLoadState == nState) return true;
      plat::Sleep(1);
    }
    return false;
  }
  CActData* Shown() const {
    CActData* p = m_pMgr->m_pActWorld->FindActorByNumber(0);
    return p != nullptr && p->m_bActive != 0 ? p : nullptr;
  }

  CInterfaceActMgr* m_pMgr = nullptr;
  uint32_t m_dwIfaceHeap = 0;
  uint32_t m_dwIfaceEngine = 0;
};

TEST_F(InterfaceActMgrTest, TwoQuickRequestsShowOnlyTheSecond) {
  m_pMgr->RequestModelLoad(3);
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadRunning);
  m_pMgr->RequestModelLoad(kComputerOfficer);
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadCancelling);
  EXPECT_EQ(m_pMgr->m_bReloadPending, 1);
  // The first load ends cancelled, then the second starts.
  ASSERT_TRUE(UpdateUntil(kInterfaceLoadRunning));
  m_pMgr->SpawnLoadedActor();
  EXPECT_EQ(Shown(), nullptr) << "nothing is shown while the second load runs";
  g_bIfaceGateOpen = true;
  ASSERT_TRUE(UpdateUntil(kInterfaceLoadDone));
  {
    std::lock_guard<std::mutex> lock(g_IfaceLogLock);
    EXPECT_EQ(g_aIfaceCancelled, std::vector<uint32_t>{3});
    EXPECT_EQ(g_aIfaceLoaded, std::vector<uint32_t>{kComputerOfficer});
  }
  m_pMgr->SpawnLoadedActor();
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadShown);
  CActData* pActor = Shown();
  ASSERT_NE(pActor, nullptr);
  EXPECT_EQ(pActor->m_bUnitType, GetUnitTypeData(kComputerOfficer)->m_nWord[S_UNIT_TYPE::kWordModel]);

  // Shown: each frame places it by the offsets and advances the clock; the draw runs.
  m_pMgr->m_nOffsetX = 64;
  m_pMgr->m_nOffsetY = -20;
  for (int f = 0; f < 3; ++f) {
    m_pMgr->Update();
    m_pMgr->Draw();
  }
  EXPECT_EQ(m_pMgr->m_fFrameClock, 3.0f);
  EXPECT_FLOAT_EQ(pActor->m_vPos[0], 27.0f);
  EXPECT_FLOAT_EQ(pActor->m_vPos[1], -10.0f);

  // A request for the shown record drops it and loads it again.
  g_bIfaceGateOpen = false;
  m_pMgr->RequestModelLoad(kComputerOfficer);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadRunning);
  g_bIfaceGateOpen = true;
  ASSERT_TRUE(UpdateUntil(kInterfaceLoadDone));
}

TEST_F(InterfaceActMgrTest, ClosingDuringALoadWaitsAndShowsNothing) {
  // A wait for the job that does not block never returns: this fails it in seconds.
  const test_support::CWatchdog deadline(std::chrono::seconds(30));
  const int64_t nStart = NowMs();
  m_pMgr->RequestModelLoad(kComputerOfficer);
  m_pMgr->Update();
  // A frame's sleep: the job is asleep at its gate (until 20 ms) when the close comes.
  plat::Sleep(16);
  m_pMgr->WaitForLoad(true);
  EXPECT_EQ(NowMs() - nStart, 20) << "the wait ends at the job's wake-up";
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadIdle);
  EXPECT_FALSE(IsBackgroundJobRunning()) << "the job has ended and been reaped";
  {
    std::lock_guard<std::mutex> lock(g_IfaceLogLock);
    EXPECT_EQ(g_aIfaceCancelled, std::vector<uint32_t>{kComputerOfficer});
    EXPECT_TRUE(g_aIfaceLoaded.empty());
  }
  m_pMgr->SpawnLoadedActor();
  EXPECT_EQ(Shown(), nullptr);

  // Without waiting the load is only asked to stop; a later wait ends it.
  m_pMgr->RequestModelLoad(3);
  m_pMgr->WaitForLoad(false);
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadCancelling);
  m_pMgr->WaitForLoad(true);
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadIdle);
  EXPECT_EQ(m_pMgr->m_bReloadPending, 0);
}

TEST_F(InterfaceActMgrTest, AHiddenActorKeepsLoadingButIsNeitherSteppedNorDrawn) {
  m_pMgr->RequestModelLoad(kComputerOfficer);
  m_pMgr->m_bShown = 0;
  g_bIfaceGateOpen = true;
  ASSERT_TRUE(UpdateUntil(kInterfaceLoadDone));
  m_pMgr->SpawnLoadedActor();
  ASSERT_NE(Shown(), nullptr);
  m_pMgr->Update();
  m_pMgr->Draw();
  EXPECT_EQ(m_pMgr->m_fFrameClock, 0.0f);
  m_pMgr->m_bShown = 1;
  m_pMgr->Update();
  EXPECT_EQ(m_pMgr->m_fFrameClock, 1.0f);
}

// The menus draw the actor over their 2D backdrop, whose sprites may write the nearest
// depth: the actor's draw opens with a clear of the depth alone (the colour stays), and
// a hidden actor clears nothing.
TEST_F(InterfaceActMgrTest, TheShownActorsDrawOpensWithADepthClear) {
  m_pMgr->RequestModelLoad(kComputerOfficer);
  g_bIfaceGateOpen = true;
  ASSERT_TRUE(UpdateUntil(kInterfaceLoadDone));
  m_pMgr->SpawnLoadedActor();
  ASSERT_NE(Shown(), nullptr);
  m_pMgr->Update();
  plat::GfxLog& log = plat::GfxGetLog(m_pDevice->GetD3DDevice());
  log.Clear();
  m_pMgr->Draw();
  const std::vector<plat::GfxLogRecord> records = log.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().eCall, plat::GfxCall::Clear) << "before anything of the scene pass";
  EXPECT_EQ(records.front().a[1], plat::D3DCLEAR_ZBUFFER);
  EXPECT_EQ(records.front().f, std::vector<float>{1.0f});
  EXPECT_EQ(log.Count(plat::GfxCall::Clear), 1u);

  m_pMgr->m_bShown = 0;
  log.Clear();
  m_pMgr->Draw();
  EXPECT_EQ(log.Count(plat::GfxCall::Clear), 0u);
}

TEST_F(InterfaceActMgrTest, ALoadThatCannotStartStaysIdle) {
  // Another job holds the background job: the request says so and stays idle, and the
  // wait does not take the other job for its own.
  g_bIfaceGateOpen = false;
  ASSERT_TRUE(StartBackgroundJob([] {
    while (!IsBackgroundJobStopRequested()) plat::Sleep(0);
  }));
  m_pMgr->RequestModelLoad(kComputerOfficer);
  EXPECT_EQ(m_pMgr->m_nLoadState, kInterfaceLoadIdle);
  m_pMgr->WaitForLoad(true);
  EXPECT_TRUE(IsBackgroundJobRunning()) << "the other job is not this manager's to end";
  StopBackgroundJob();
}

}  // namespace
}  // namespace actor_test
