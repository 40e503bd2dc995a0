// The loading screen's bar while the battle load raises its counters on the job's
// thread: the screen reads them once a frame without a lock, and the bar never moves
// back.
#include <gtest/gtest.h>

#include "actor/resources/act_load_progress.h"
#include "app/core/background_job.h"
#include "app/loading_progress.h"
#include "screens/loading_screen.h"
#include "tests/support/link_data_archive_fixture.h"

namespace {

constexpr uint32_t kItemsPerStep = 3;

// A load of 32 steps, each bringing in three items.
void CountingLoad() {
  for (int32_t nStep = 1; nStep <= kLoadingProgressComplete; ++nStep) {
    for (uint32_t i = 0; i < kItemsPerStep; ++i) GetActLoadProgress().Step();
    SetLoadingProgress(nStep);
  }
}

class LoadingScreenThreadsTest : public archive_test::ArchiveTestBase {
 protected:
  void TearDown() override {
    StopBackgroundJob();
    CloseBackgroundJob();
    CLoadingScreen::Destroy();
    ResetLoadingProgress();
    ArchiveTestBase::TearDown();
  }
};

TEST_F(LoadingScreenThreadsTest, TheBarNeverMovesBackWhileTheJobRaisesTheCounters) {
  CLoadingScreen* pScreen = CLoadingScreen::Create();
  ASSERT_NE(pScreen, nullptr);
  pScreen->m_dwItemTotal = kItemsPerStep * kLoadingProgressComplete;
  GetActLoadProgress().Begin(pScreen->m_dwItemTotal);
  pScreen->Begin();
  ASSERT_TRUE(StartBackgroundJob(&CountingLoad));
  float fLast = pScreen->m_fShown;
  for (int i = 0; i < 2000; ++i) {
    pScreen->Update();
    ASSERT_GE(pScreen->m_fShown, fLast) << "update " << i;
    ASSERT_LE(pScreen->m_fShown, 1.0f);
    fLast = pScreen->m_fShown;
  }
  StopBackgroundJob();
  for (int i = 0; i < 40; ++i) {
    pScreen->Update();
    ASSERT_GE(pScreen->m_fShown, fLast);
    fLast = pScreen->m_fShown;
  }
  EXPECT_FLOAT_EQ(pScreen->m_fShown, 1.0f);
}

}  // namespace
