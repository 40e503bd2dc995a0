#include "app/archive/retry_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/background_job.h"
#include "platform/os.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/app/archive/test_file_retry_host.h"

namespace archive_test {
namespace {

plat::HANDLE g_hGate = nullptr;
void GatedJob() { plat::WaitForSingleObject(g_hGate, plat::INFINITE); }

class RetryFileJobTest : public ArchiveTestBase {};

TEST_F(RetryFileJobTest, WhileAJobIsRegisteredThePauseStepSleepsAndAStopEndsTheRead) {
  CFileRetryHostDouble host(RegistryFolder());
  const std::vector<uint8_t> abyFile = MakeNoiseBytes(100, 1);
  WriteFile("data.bin", abyFile);
  g_hGate = plat::CreateEvent(false, false);
  ASSERT_TRUE(StartBackgroundJob(&GatedJob));

  // A job is registered: a read's pause step sleeps 1 ms instead of drawing.
  CRetryFile file;
  file.SetPath("./data.bin");
  std::vector<uint8_t> aby(100);
  int64_t nStart = NowMs();
  ASSERT_TRUE(file.Read(aby.data(), 0, 0));
  EXPECT_EQ(aby, abyFile);
  EXPECT_EQ(NowMs() - nStart, 1);
  file.Close();

  // Once the job is asked to stop, a read fails right after its first pause step,
  // on this thread as on any other, without touching the file.
  RequestBackgroundJobStop();
  nStart = NowMs();
  EXPECT_FALSE(file.Read(aby.data(), 0, 0));
  EXPECT_EQ(NowMs() - nStart, 1);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.WasPastEnd());
  EXPECT_EQ(host.GetBlackFrames(), 0);

  plat::SetEvent(g_hGate);
  while (!IsBackgroundJobDone()) plat::Sleep(1);
  plat::CloseHandle(g_hGate);
  ASSERT_TRUE(file.Read(aby.data(), 0, 0));
  EXPECT_EQ(host.GetBlackFrames(), 1);
}

}  // namespace
}  // namespace archive_test
