// The officer page's model viewer with the menu scene loading on the background job
// (held at a gate): no load starts while a scroll direction is held, the officer
// finally chosen loads and spawns, the model is shown centred and moves aside and back
// over 20 frames, and leaving the page or the camp stops a load still running.
#include <gtest/gtest.h>

#include <atomic>

#include "actor/interface_act_mgr.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "platform/os.h"
#include "tests/screens/camp/camp_fixture.h"

namespace camp_test {
namespace {

std::atomic<bool> g_bCampGateOpen{false};
std::atomic<int32_t> g_nCampLoads{0};
std::atomic<int32_t> g_nCampCancelled{0};
std::atomic<uint32_t> g_dwCampLastRecord{99};

void CampGatedLoad(uint32_t dwRecord) {
  while (!g_bCampGateOpen.load(std::memory_order_acquire)) {
    if (IsBackgroundJobStopRequested()) {
      ++g_nCampCancelled;
      return;
    }
    plat::Sleep(0);
  }
  g_dwCampLastRecord = dwRecord;
  ++g_nCampLoads;
}

class CampModelTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    g_bCampGateOpen = false;
    g_nCampLoads = 0;
    g_nCampCancelled = 0;
    g_dwCampLastRecord = 99;
    CInterfaceActMgr::SetLoadFunction(&CampGatedLoad);
  }
  void TearDown() override {
    if (m_pBox != nullptr && m_bInit) R().Release();
    m_bInit = false;
    CInterfaceActMgr::SetLoadFunction(nullptr);
    CBackgroundJob::GetInstance().Destroy();
    CampTest::TearDown();
  }
  // Frames (a millisecond apart, for the job) until the viewer shows a model.
  bool StepUntilShown() {
    for (int32_t i = 0; i < 20000; ++i) {
      if (Page().m_dwModelState >= CCampOfficerPage::kModelCentred && Page().m_byModelVisible != 0) return true;
      Step();
      plat::Sleep(1);
    }
    return false;
  }
};

TEST_F(CampModelTest, NoLoadWhileScrollingAndTheFinallyChosenOfficerLoads) {
  Available({10, 11, 12});
  Init();
  ASSERT_NE(Page().m_pScene, nullptr);
  ASSERT_TRUE(EnterOfficers());
  CInterfaceActMgr* pScene = Page().m_pScene;
  EXPECT_EQ(pScene->m_nRecord, 10);
  EXPECT_EQ(Page().m_dwModelState, CCampOfficerPage::kModelLoading);
  g_bCampGateOpen = true;
  ASSERT_TRUE(StepUntilShown());
  EXPECT_EQ(g_nCampLoads.load(), 1);
  EXPECT_EQ(g_dwCampLastRecord.load(), 10u);
  EXPECT_EQ(pScene->m_nLoadState, kInterfaceLoadShown);
  EXPECT_EQ(pScene->m_bShown, 1);
  EXPECT_EQ(pScene->m_nOffsetX, 0);

  // Holding right steps through 11 and 12; nothing loads until it is let go.
  g_bCampGateOpen = false;
  Script().PressKey(kKeyRight);
  for (int32_t f = 0; f < 60; ++f) Step();
  EXPECT_EQ(Page().m_dwOfficer, 12u);
  EXPECT_EQ(Page().m_dwModelState, CCampOfficerPage::kModelNone);
  EXPECT_EQ(pScene->m_bShown, 0) << "the old model is hidden while scrolling";
  EXPECT_EQ(pScene->m_nRecord, 10) << "no load was asked for";
  Script().ReleaseKey(kKeyRight);
  Step();
  EXPECT_EQ(pScene->m_nRecord, 12);
  EXPECT_EQ(pScene->m_nLoadState, kInterfaceLoadRunning);
  g_bCampGateOpen = true;
  ASSERT_TRUE(StepUntilShown());
  EXPECT_EQ(g_nCampLoads.load(), 2);
  EXPECT_EQ(g_dwCampLastRecord.load(), 12u);

  // Steady frames with the model shown take nothing of the game heap (the C heap grows
  // with the headless device's call log here; the benchmark counts it without one).
  Step(5);
  const size_t nHeapBefore = GetGameHeap().GetFreeBytes();
  Step(30);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), nHeapBefore);

  // Centred at 0, aside at 240; a move takes 20 frames.
  CCampOfficerPage& page = Page();
  page.m_dwModelState = CCampOfficerPage::kModelMovingAside;
  page.m_dwModelFrames = 0;
  page.m_fStartOffset = 0.0f;
  Step(10);
  EXPECT_EQ(pScene->m_nOffsetX, 120);
  Step(10);
  EXPECT_EQ(page.m_dwModelState, CCampOfficerPage::kModelAside);
  EXPECT_EQ(pScene->m_nOffsetX, 240);
  Step();
  EXPECT_EQ(pScene->m_nOffsetX, 240);
  page.m_dwModelState = CCampOfficerPage::kModelMovingBack;
  page.m_dwModelFrames = 0;
  page.m_fStartOffset = 240.0f;
  Step(5);
  EXPECT_EQ(pScene->m_nOffsetX, 180);
  Step(15);
  EXPECT_EQ(page.m_dwModelState, CCampOfficerPage::kModelCentred);
  EXPECT_EQ(pScene->m_nOffsetX, 0);

  // The scene's offset stays within -640..640.
  for (const auto& [nValue, nStored] : {std::pair{1000, 640}, std::pair{-1000, -640}, std::pair{-640, -640}, std::pair{33, 33}}) {
    SetMenuModelOffsetX(nValue);
    EXPECT_EQ(pScene->m_nOffsetX, nStored) << nValue;
  }
}

TEST_F(CampModelTest, LeavingThePageAndReleasingStopALoadStillRunning) {
  Available({10});
  Init();
  ASSERT_TRUE(EnterOfficers());
  ASSERT_EQ(Page().m_pScene->m_nLoadState, kInterfaceLoadRunning);
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return R().m_dwMode == CCampRoutine::kModeTop; }), 0u);
  EXPECT_NE(Page().m_pScene->m_nLoadState, kInterfaceLoadRunning) << "leaving asked the job to stop";
  EXPECT_EQ(Page().m_pScene->m_bShown, 0);
  ASSERT_TRUE(TopMenuChoosing());
  Press(kKeyReturn);
  ASSERT_NE(StepUntil([&] { return Page().m_dwModelState == CCampOfficerPage::kModelLoading; }), 0u);
  R().Release();
  m_bInit = false;
  EXPECT_GE(g_nCampCancelled.load(), 1);
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
}

}  // namespace
}  // namespace camp_test
