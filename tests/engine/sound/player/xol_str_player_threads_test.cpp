// The stream player on the headless device and the virtual clock: requests recorded
// between two device updates and merged, the status of a pending play, the argument
// errors, the pause count, and start positions given as fractions.
#include "engine/sound/player/xol_str_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/streams/xol_str_file.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "tests/engine/sound/streams/test_stream_fixture.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"
#include "tools/engine/xovs_writer.h"

namespace {

using sound_test::CatalogueStream;

// Copies the float's bits into an integer unchanged, because the start position field of the play
// parameters is an integer that can also carry a fraction.
uint32_t FloatBits(float f) {
  uint32_t dw;
  std::memcpy(&dw, &f, sizeof dw);
  return dw;
}

// Gives each test one player on the base fixture's device and ring. Calls on the player record a
// request; Frame hands it to the driver and lets virtual time pass, so what a test sees before and
// after Frame differs.
class StrPlayerTest : public sound_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    // The work memory is counted in 16-byte blocks to get 16-byte alignment. The division rounds
    // down and the extra block covers the remainder: 1,000 bytes would give 62 + 1 blocks, 1,008
    // bytes.
    m_Work.resize(XolStrGetWorkSize() / 16 + 1);
    XolStrCreateParam param{};
    param.dwRingSize = static_cast<uint32_t>(m_Ring.size());
    param.pRing = m_Ring.data();
    ASSERT_EQ(XolStrCreate(&m_hStream, m_hDevice, &param, m_Work.data(), XolStrGetWorkSize()), XOL_OK);
  }
  void TearDown() override {
    // The player goes first, so that a hold it still has on a file is dropped before the counts
    // are checked. The base class destroys the device last.
    XolStrDestroy(m_hStream);
    for (CXolStrFile& file : m_Files) {
      EXPECT_EQ(file.GetHoldCount(), 0);
      file.Close();
    }
    StreamTest::TearDown();
  }
  // Takes the next of the three file slots, so a test may open at most three. The file is given
  // the catalogue's own bytes, which stay in place until the process ends, and the returned
  // pointer is good until the fixture goes.
  CXolStrFile* Open(const std::string& name) {
    CXolStrFile& file = m_Files[m_nFiles++];
    const std::vector<uint8_t>& bytes = CatalogueStream(name);
    EXPECT_EQ(file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), XOL_OK);
    return &file;
  }
  // One frame: the device's service step, then the frame's time.
  void Frame(uint32_t dwMilliseconds = 16) {
    XolDeviceUpdate(m_hDevice);
    plat::Sleep(dwMilliseconds);
  }

  struct alignas(16) Block {
    uint8_t b[16];
  };
  std::vector<Block> m_Work;
  XolStream m_hStream = nullptr;
  CXolStrFile m_Files[3];
  int m_nFiles = 0;
};

TEST_F(StrPlayerTest, APlayIsPendingBeforeTheUpdateAndPlaysAfterIt) {
  CXolStrFile* pFile = Open("mono_22050");
  const XolStrPlayParam param{};
  ASSERT_EQ(XolStrPlay(m_hStream, pFile, 0, &param), XOL_OK);
  EXPECT_EQ(pFile->GetHoldCount(), 1);
  // Both low status bits are set while a play waits for the update; once it runs, the status is
  // exactly XOL_STRSTATE_PLAYING.
  EXPECT_GE(XolStrGetStatus(m_hStream), 3u);
  XolStrInfo info{};
  ASSERT_EQ(XolStrGetInfo(m_hStream, &info), XOL_OK);
  EXPECT_EQ(info.dwStatus & 3u, 3u);
  // The play is only recorded so far: no sound buffer exists until an update has handed it over.
  EXPECT_TRUE(plat::sound::Script().LiveBuffers().empty());
  Frame(500);
  EXPECT_EQ(XolStrGetStatus(m_hStream), XOL_STRSTATE_PLAYING);
  ASSERT_EQ(XolStrGetInfo(m_hStream, &info), XOL_OK);
  EXPECT_EQ(info.Stream.byChannels, 1);
  EXPECT_EQ(info.Stream.dwSampleRate, 22050u);
  Frame(2000);  // the stream ends by itself
  EXPECT_EQ(XolStrGetStatus(m_hStream), 0u);
  const std::vector<uint8_t> pcm = sound_test::ReferencePcm(tools::XovsPlainOgg(CatalogueStream("mono_22050")));
  const std::vector<uint8_t> played = LastPlayed();
  // The buffer may play on past the end of the stream, so the record can be longer than the
  // reference, and only its first pcm.size() bytes are compared.
  ASSERT_GE(played.size(), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin()));
}

TEST_F(StrPlayerTest, AStopBeforeTheUpdateDeliversOnlyTheStopAndReleasesTheFile) {
  CXolStrFile* pFile = Open("stereo_44100_loop");
  // The fields are flags, volume, pitch, start position, loop count and fade-in time in
  // milliseconds.
  const XolStrPlayParam param{0, 1.0f, 0.0f, 0, XOL_LOOP_FOREVER, 0};
  ASSERT_EQ(XolStrPlay(m_hStream, pFile, 0, &param), XOL_OK);
  ASSERT_EQ(XolStrStop(m_hStream, 0), XOL_OK);
  // The stop cancels the recorded play at once, so the hold is gone and the status is back at 0
  // before any update runs.
  EXPECT_EQ(pFile->GetHoldCount(), 0);
  EXPECT_EQ(XolStrGetStatus(m_hStream), 0u);
  Frame(200);
  EXPECT_EQ(XolStrGetStatus(m_hStream), 0u);
  // Counts every buffer recorded since SetUp; zero shows that the cancelled play never reached the
  // device.
  EXPECT_EQ(PlayedBufferCount(), 0);
}

TEST_F(StrPlayerTest, ALaterPlayReplacesAPendingPlayAndReleasesItsFile) {
  CXolStrFile* pFirst = Open("stereo_44100_loop");
  CXolStrFile* pSecond = Open("mono_22050");
  const XolStrPlayParam param{};
  // A stop with a fade is recorded first, to show that it does not keep the later plays from
  // starting.
  ASSERT_EQ(XolStrStop(m_hStream, 100), XOL_OK);
  ASSERT_EQ(XolStrPlay(m_hStream, pFirst, 0, &param), XOL_OK);
  ASSERT_EQ(XolStrPlay(m_hStream, pSecond, 0, &param), XOL_OK);
  EXPECT_EQ(pFirst->GetHoldCount(), 0);
  EXPECT_EQ(pSecond->GetHoldCount(), 1);
  // A volume set after the play joins the same pending request instead of replacing it: after one
  // update both the second stream and the volume of 0.5 are in force.
  ASSERT_EQ(XolStrSetVolume(m_hStream, 0.5f, 0), XOL_OK);
  Frame(300);
  XolStrInfo info{};
  ASSERT_EQ(XolStrGetInfo(m_hStream, &info), XOL_OK);
  EXPECT_EQ(info.dwStatus, XOL_STRSTATE_PLAYING);
  EXPECT_EQ(info.Stream.byChannels, 1);  // the second stream
  EXPECT_FLOAT_EQ(info.fStreamVolume, 0.5f);
  ASSERT_EQ(XolStrStop(m_hStream, 0), XOL_OK);
  Frame(100);
  EXPECT_EQ(XolStrGetStatus(m_hStream), 0u);
}

TEST_F(StrPlayerTest, ArgumentErrorsLeaveThePendingRequestAlone) {
  CXolStrFile* pFile = Open("mono_22050");
  struct SCase {
    const char* name;
    uint32_t dwFlags;
    float fVolume;
    float fPitch;
    uint32_t dwFade;
  };
  // Each row steps just over one limit and keeps the other values legal, so the refusal can come
  // from that limit alone: volume 0 to 1, pitch -2 to 1, fade at most 30,000 ms.
  const SCase cases[] = {
      {"volume above 1", XOL_STRPLAY_VOLUME, 1.01f, 0.0f, 0},
      {"volume below 0", XOL_STRPLAY_VOLUME, -0.01f, 0.0f, 0},
      {"pitch above 1", XOL_STRPLAY_PITCH, 1.0f, 1.01f, 0},
      {"pitch below -2", XOL_STRPLAY_PITCH, 1.0f, -2.01f, 0},
      {"fade-in above 30 s", 0, 1.0f, 0.0f, 30001},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const XolStrPlayParam param{c.dwFlags, c.fVolume, c.fPitch, 0, 0, c.dwFade};
    EXPECT_EQ(XolStrPlay(m_hStream, pFile, 0, &param), XOL_ERR_BAD_ARGUMENT);
  }
  // Out-of-range values without their flag are not looked at.
  const XolStrPlayParam unflagged{0, 7.0f, 9.0f, 0, 0, 30000};
  // The fade of 30,000 ms is exactly the limit and is accepted. This play stays pending while the
  // calls below are refused.
  EXPECT_EQ(XolStrPlay(m_hStream, pFile, 0, &unflagged), XOL_OK);
  EXPECT_EQ(XolStrPlay(m_hStream, nullptr, 0, &unflagged), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrStop(m_hStream, 30001), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrSetVolume(m_hStream, 1.5f, 0), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrSetVolume(m_hStream, 0.5f, 30001), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrGetInfo(m_hStream, nullptr), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrGetStatus(m_hStream), 3u);  // the play is still pending
  EXPECT_EQ(pFile->GetHoldCount(), 1);
  ASSERT_EQ(XolStrStop(m_hStream, 0), XOL_OK);
  Frame();
}

TEST_F(StrPlayerTest, ThePauseCountStepsWithoutTouchingPlayback) {
  // With the count at zero there is nothing to resume and the call is refused. The same answer
  // comes again below, once two resumes have matched the two pauses.
  EXPECT_EQ(XolStrResume(m_hStream), XOL_ERR_CREATE);
  CXolStrFile* pFile = Open("stereo_44100_loop");
  const XolStrPlayParam param{0, 1.0f, 0.0f, 0, XOL_LOOP_FOREVER, 0};
  ASSERT_EQ(XolStrPlay(m_hStream, pFile, 0, &param), XOL_OK);
  Frame(100);
  EXPECT_EQ(XolStrPause(m_hStream), XOL_OK);
  EXPECT_EQ(XolStrPause(m_hStream), XOL_OK);
  EXPECT_EQ(m_hStream->GetPauseCount(), 2u);
  Frame(100);
  EXPECT_EQ(XolStrResume(m_hStream), XOL_OK);
  EXPECT_EQ(XolStrResume(m_hStream), XOL_OK);
  EXPECT_EQ(XolStrResume(m_hStream), XOL_ERR_CREATE);
  Frame(100);
  // Only the playing bit is compared, after the pause count has returned to zero.
  EXPECT_EQ(XolStrGetStatus(m_hStream) & XOL_STRSTATE_PLAYING, XOL_STRSTATE_PLAYING);
  ASSERT_EQ(XolStrStop(m_hStream, 0), XOL_OK);
  Frame();
}

TEST_F(StrPlayerTest, AFractionStartPositionCountsInTenThousandths) {
  CXolStrFile* pFile = Open("stereo_44100_loop");  // 110,250 frames
  // The fourth field holds the bit pattern of 0.5f, not a frame number.
  const XolStrPlayParam param{0x8300, 1.0f, 0.0f, FloatBits(0.5f), 0, 0};
  ASSERT_EQ(XolStrPlay(m_hStream, pFile, 0, &param), XOL_OK);
  Frame(100);
  // One half is expected as 4,999 ten-thousandths, not 5,000: 110,250 * 4,999 / 10,000 is 55,113
  // after rounding down, where an exact half would be 55,125. The product, 551,139,750, fits in 32
  // bits.
  EXPECT_EQ(m_hStream->GetDriver().GetSpooler().GetStartPosition(), 110250u * 4999 / 10000);
  ASSERT_EQ(XolStrStop(m_hStream, 0), XOL_OK);
  Frame();
}

TEST_F(StrPlayerTest, ARequestMeetingAFullMailboxWaitsForTheNextUpdate) {
  CXolStrFile* pFirst = Open("stereo_44100_loop");
  CXolStrFile* pSecond = Open("mono_22050");
  const XolStrPlayParam param{};
  XolStrDriver& driver = m_hStream->GetDriver();
  // The hand-over as the device's service step makes it (player lock, then the
  // driver's), with the driver's lock held throughout so that its thread cannot empty
  // the mailbox in between (both locks are recursive).
  m_hStream->Lock();
  driver.Lock();
  ASSERT_EQ(XolStrPlay(m_hStream, pFirst, 0, &param), XOL_OK);
  EXPECT_TRUE(m_hStream->HandOverRequest());
  // Empties the player's record after a successful hand-over, so that the second play starts a new
  // request. The first file keeps its hold, which now goes with the mailbox.
  m_hStream->ClearRequest();
  ASSERT_EQ(XolStrPlay(m_hStream, pSecond, 0, &param), XOL_OK);
  EXPECT_FALSE(m_hStream->HandOverRequest());  // the mailbox still holds the first play
  EXPECT_EQ(pFirst->GetHoldCount(), 1);        // in the mailbox
  EXPECT_EQ(pSecond->GetHoldCount(), 1);       // still in the player
  driver.Unlock();
  m_hStream->Unlock();
  // Time passes without a device update: the driver's thread can take the first play from the
  // mailbox, but the second stays in the player. Hence two channels are reported below together
  // with a pending status.
  plat::Sleep(50);
  XolStrInfo info{};
  ASSERT_EQ(XolStrGetInfo(m_hStream, &info), XOL_OK);
  EXPECT_EQ(info.Stream.byChannels, 2);
  EXPECT_EQ(info.dwStatus & 3u, 3u);  // the second play is pending
  // This update finds the mailbox empty and hands over the second play, which replaces the first
  // stream and releases its file.
  Frame(100);
  ASSERT_EQ(XolStrGetInfo(m_hStream, &info), XOL_OK);
  EXPECT_EQ(info.Stream.byChannels, 1);
  EXPECT_EQ(pFirst->GetHoldCount(), 0);
  ASSERT_EQ(XolStrStop(m_hStream, 0), XOL_OK);
  Frame();
}

TEST_F(StrPlayerTest, CreationRefusesBadArgumentsAndAFifthPlayer) {
  XolStrCreateParam param{};
  param.dwRingSize = static_cast<uint32_t>(m_Ring.size());
  param.pRing = m_Ring.data();
  std::vector<Block> work(XolStrGetWorkSize() / 16 + 1);
  XolStream h = nullptr;
  EXPECT_EQ(XolStrCreate(nullptr, m_hDevice, &param, work.data(), XolStrGetWorkSize()), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrCreate(&h, nullptr, &param, work.data(), XolStrGetWorkSize()), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolStrCreate(&h, m_hDevice, &param, nullptr, XolStrGetWorkSize()), XOL_ERR_BAD_ARGUMENT);
  // One byte less than the reported work size is refused.
  EXPECT_EQ(XolStrCreate(&h, m_hDevice, &param, work.data(), XolStrGetWorkSize() - 1), XOL_ERR_BAD_ARGUMENT);
  // Three more players fill the device's four stream slots; a fifth is refused.
  std::vector<std::vector<uint8_t>> rings(4, std::vector<uint8_t>(0x20000));
  std::vector<std::vector<Block>> works(4, std::vector<Block>(XolStrGetWorkSize() / 16 + 1));
  XolStream players[4] = {};
  // The fixture's own player already has one slot, so rounds 0 to 2 fill the other three and round
  // 3 is refused. Each player gets its own ring and work memory; dwRingSize stays right because
  // these rings are as large as m_Ring.
  for (int i = 0; i < 4; ++i) {
    param.pRing = rings[i].data();
    const int32_t nExpected = i < 3 ? XOL_OK : XOL_ERR_ALREADY_OPEN;
    EXPECT_EQ(XolStrCreate(&players[i], m_hDevice, &param, works[i].data(), XolStrGetWorkSize()), nExpected);
  }
  EXPECT_EQ(players[3], nullptr);
  // The refused entry is still null, so this loop also destroys a null handle, which must be
  // harmless. The players go before the vectors that hold their memory.
  for (XolStream p : players) XolStrDestroy(p);
  XolStrDestroy(nullptr);
}

}  // namespace
