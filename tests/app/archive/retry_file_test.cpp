#include "app/archive/retry_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/app/archive/test_file_retry_host.h"

namespace archive_test {
namespace {

class RetryFileTest : public ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    m_abyFile = MakeNoiseBytes(kFileSize, 7);
    WriteFile("data.bin", m_abyFile);
  }
  static constexpr size_t kFileSize = 10000;
  std::vector<uint8_t> m_abyFile;
};

TEST_F(RetryFileTest, ReadsRangesThroughOneOpenHandle) {
  CFileRetryHostDouble host(RegistryFolder());
  CRetryFile file;
  file.SetPath("./data.bin");
  std::vector<uint8_t> aby(kFileSize, 0xEE);

  ASSERT_TRUE(file.Read(aby.data(), 100, 500));
  EXPECT_EQ(0, std::memcmp(aby.data(), m_abyFile.data() + 100, 500));
  EXPECT_EQ(aby[500], 0xEE);  // nothing past the range
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(host.GetBlackFrames(), 1);  // the pause step before the first try

  // A range ending exactly at the end of the file, then length 0: the whole file.
  ASSERT_TRUE(file.Read(aby.data(), kFileSize - 1000, 1000));
  EXPECT_EQ(0, std::memcmp(aby.data(), m_abyFile.data() + kFileSize - 1000, 1000));
  std::fill(aby.begin(), aby.end(), 0);
  ASSERT_TRUE(file.Read(aby.data(), 0, 0));
  EXPECT_EQ(aby, m_abyFile);
  EXPECT_EQ(file.GetLength(), kFileSize);

  file.Close();
  EXPECT_FALSE(file.IsOpen());
  file.Close();  // closing twice is harmless
}

TEST_F(RetryFileTest, MissingFileRetriesWithBlackFramesUntilTheWindowIsClosed) {
  CFileRetryHostDouble host(RegistryFolder());
  host.CloseAfterFrames(5);
  CRetryFile file;
  file.SetPath("./missing.bin");
  uint8_t aby[16];
  EXPECT_FALSE(file.Read(aby, 0, sizeof aby));
  EXPECT_FALSE(file.WasPastEnd());
  // Frame 5 scripted the close; its pump turn destroyed the window and the next pause
  // step gave up.
  EXPECT_EQ(host.GetBlackFrames(), 5);
  EXPECT_GE(host.GetPumps(), 5);
  EXPECT_FALSE(host.IsWindowAlive());
  for (uint32_t dwThread : host.GetFrameThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
}

TEST_F(RetryFileTest, FileThatAppearsWhileWaitingIsRead) {
  CFileRetryHostDouble host(RegistryFolder());
  host.SetOnFrame([this](int nFrame) {
    if (nFrame == 3) WriteFile("late.bin", m_abyFile);
  });
  CRetryFile file;
  file.SetPath("./late.bin");
  std::vector<uint8_t> aby(kFileSize);
  ASSERT_TRUE(file.Read(aby.data(), 0, 0));
  EXPECT_EQ(aby, m_abyFile);
  EXPECT_EQ(host.GetBlackFrames(), 3);
}

// Pause frames until a read that keeps failing on this thread asks: the one before the
// first try, then one a frame apart after each failed try until a second has passed.
constexpr int kFramesToAsk =
    1 + static_cast<int>((kFileRetryMsBeforeAsking + kFileRetryFrameMs - 1) / kFileRetryFrameMs);

// A read that keeps failing asks the player once its tries have failed for a second,
// and again a second after each yes: tried again while the answer is yes, given up at
// the first no (no pause step after it), and read as soon as the file is there after a
// yes. Time counts, not tries: each question comes within a pause step of its second.
TEST_F(RetryFileTest, AReadThatKeepsFailingAsksThePlayerWhetherToGoOn) {
  // A read that never asks waits for ever: this fails it in seconds.
  const CWatchdog deadline(std::chrono::seconds(30));
  {
    CFileRetryHostDouble host(RegistryFolder());
    host.SetAnswers({true, true, false});
    CRetryFile file;
    file.SetPath("./missing.bin");
    uint8_t aby[16];
    const int64_t llStart = NowMs();
    EXPECT_FALSE(file.Read(aby, 0, sizeof aby));
    EXPECT_FALSE(file.WasPastEnd());
    EXPECT_EQ(host.GetAskedPaths(), std::vector<std::string>(3, "./missing.bin"));
    const std::vector<uint32_t> adwTicks = host.GetAskedTicks();
    ASSERT_EQ(adwTicks.size(), 3u);
    for (size_t i = 0; i < adwTicks.size(); ++i) {
      SCOPED_TRACE(i);
      const int64_t llSince = i == 0 ? adwTicks[0] - llStart : int64_t{adwTicks[i] - adwTicks[i - 1]};
      EXPECT_GE(llSince, kFileRetryMsBeforeAsking);
      EXPECT_LT(llSince, kFileRetryMsBeforeAsking + kFileRetryFrameMs);
    }
    EXPECT_EQ(host.GetBlackFrames(), 3 * kFramesToAsk - 2);
    for (uint32_t dwThread : host.GetAskedThreads()) EXPECT_EQ(dwThread, plat::GetCurrentThreadId());
    EXPECT_TRUE(host.IsQuitRequested());
    EXPECT_TRUE(host.IsWindowAlive());
  }
  {
    CFileRetryHostDouble host(RegistryFolder());
    host.SetOnFrame([&](int nFrame) {
      if (nFrame == kFramesToAsk + 5) WriteFile("late.bin", m_abyFile);
    });
    CRetryFile file;
    file.SetPath("./late.bin");
    std::vector<uint8_t> aby(kFileSize);
    ASSERT_TRUE(file.Read(aby.data(), 0, 0));
    EXPECT_EQ(aby, m_abyFile);
    EXPECT_EQ(host.GetAskedPaths(), std::vector<std::string>{"./late.bin"});
    EXPECT_EQ(host.GetBlackFrames(), kFramesToAsk + 5);
  }
}

TEST_F(RetryFileTest, RangePastTheEndFailsAtOnceInsteadOfRetrying) {
  CFileRetryHostDouble host(RegistryFolder());
  struct SCase {
    uint64_t qwPosition;
    uint64_t qwLength;
  };
  const SCase aCases[] = {
      {kFileSize - 1000, 1001}, {0, kFileSize + 1}, {kFileSize, 1}, {uint64_t{1} << 40, 16}, {~uint64_t{0} - 4, 16},
  };
  std::vector<uint8_t> aby(kFileSize + 16, 0xEE);
  int nFrames = 0;
  for (const SCase& c : aCases) {
    SCOPED_TRACE(std::to_string(c.qwPosition) + "+" + std::to_string(c.qwLength));
    CRetryFile file;
    file.SetPath("./data.bin");
    EXPECT_FALSE(file.Read(aby.data(), c.qwPosition, c.qwLength));
    EXPECT_TRUE(file.WasPastEnd());
    nFrames += 1;  // only the pause step before the first try
    EXPECT_EQ(host.GetBlackFrames(), nFrames);
  }
  EXPECT_TRUE(std::all_of(aby.begin(), aby.end(), [](uint8_t by) { return by == 0xEE; }));

  // The same request reads again once the range fits.
  CRetryFile file;
  file.SetPath("./data.bin");
  EXPECT_FALSE(file.Read(aby.data(), 0, kFileSize + 1));
  EXPECT_TRUE(file.Read(aby.data(), 0, kFileSize));
  EXPECT_FALSE(file.WasPastEnd());
}

TEST_F(RetryFileTest, QuitBeforeTheFirstTryReadsNothing) {
  CFileRetryHostDouble host(RegistryFolder());
  host.SetQuit(true);
  CRetryFile file;
  file.SetPath("./data.bin");
  std::vector<uint8_t> aby(16, 0xEE);
  EXPECT_FALSE(file.Read(aby.data(), 0, 16));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(host.GetBlackFrames(), 0);
  EXPECT_EQ(aby, std::vector<uint8_t>(16, 0xEE));
}

TEST_F(RetryFileTest, MusicIsHeldForTheWholeReadWhenAsked) {
  CFileRetryHostDouble host(RegistryFolder());
  CMusicHoldDouble music;
  std::vector<int> anDepthAtFrames;
  host.SetOnFrame([&](int) { anDepthAtFrames.push_back(music.GetDepth()); });
  uint8_t aby[64];

  CRetryFile plain;
  plain.SetPath("./data.bin");
  ASSERT_TRUE(plain.Read(aby, 0, sizeof aby));
  EXPECT_EQ(music.GetHolds(), 0);

  CRetryFile held;
  held.SetPath("./data.bin");
  held.SetHoldMusic(true);
  ASSERT_TRUE(held.Read(aby, 0, sizeof aby));
  EXPECT_EQ(music.GetHolds(), 1);
  EXPECT_EQ(music.GetDepth(), 0);

  // A read that gives up releases its hold as well.
  CRetryFile missing;
  missing.SetPath("./missing.bin");
  missing.SetHoldMusic(true);
  host.CloseAfterFrames(host.GetBlackFrames() + 2);
  EXPECT_FALSE(missing.Read(aby, 0, sizeof aby));
  EXPECT_EQ(music.GetHolds(), 2);
  EXPECT_EQ(music.GetUnholds(), 2);
  EXPECT_EQ(anDepthAtFrames, (std::vector<int>{0, 1, 1, 1}));

  // Without a music manager a held read just reads.
  host.SetQuit(false);
  SetFileReadMusicHold(nullptr);
  ASSERT_TRUE(held.Read(aby, 0, sizeof aby));
  EXPECT_EQ(music.GetHolds(), 2);
}

TEST_F(RetryFileTest, PathIsCutToTheLongestItHolds) {
  CRetryFile file;
  file.SetPath(std::string(400, 'a').c_str());
  EXPECT_EQ(std::strlen(file.GetPath()), CRetryFile::kPathSize - 1);
  file.SetPath(nullptr);
  EXPECT_STREQ(file.GetPath(), "");
}

}  // namespace
}  // namespace archive_test
