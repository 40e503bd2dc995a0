// The in-memory stream player on the headless device and the virtual clock: track
// choice and take-over, requests recorded before an update, stops at once, the status
// of tracks, handles, the argument errors and the rings' sizes.
#include "engine/sound/player/xol_ims_player.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// The player's work area is allocated in these units so that it starts on a 16-byte boundary.
struct alignas(16) Block {
  uint8_t b[16];
};

class ImsPlayerTest : public sound_test::StreamTest {
 protected:
  // The base goes first because Create opens the player on the base's device. Four tracks with a
  // ring size of 0 is what most tests here run on.
  void SetUp() override {
    StreamTest::SetUp();
    Create(4, 0);
  }
  void TearDown() override {
    // The player goes before the files, since its tracks may still hold them. Once it is gone each
    // hold count must be back at 0, and only then is the file closed.
    XolImsDestroy(m_hIms);
    for (CXolStrFile& file : m_Files) {
      EXPECT_EQ(file.GetHoldCount(), 0);
      file.Close();
    }
    StreamTest::TearDown();
  }
  void Create(uint32_t nTracks, uint32_t dwRing) {
    // The old player must go first: it occupies the device's only slot for this kind, and it lives
    // in m_Work, which is reassigned below. On the first call the handle is still null.
    XolImsDestroy(m_hIms);
    m_hIms = nullptr;
    const XolImsParam param{0, nTracks, dwRing, 0};
    // The extra block rounds up: 100 bytes would give 100 / 16 + 1 = 7 blocks, or 112 bytes.
    m_Work.assign(XolImsGetWorkSize(&param) / 16 + 1, Block{});
    ASSERT_EQ(XolImsCreate(&m_hIms, m_hDevice, &param, m_Work.data(), XolImsGetWorkSize(&param)), XOL_OK);
  }
  // Each call uses up one entry of m_Files, so a test can open four files at most. TearDown closes
  // them.
  CXolStrFile* Open(const std::string& name) {
    CXolStrFile& file = m_Files[m_nFiles++];
    const std::vector<uint8_t>& bytes = CatalogueStream(name);
    EXPECT_EQ(file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), XOL_OK);
    return &file;
  }
  // The returned handle has the track number in its low byte and a serial in the upper 24 bits.
  uint32_t Play(uint32_t dwMask, CXolStrFile* pFile, float fPan = 0.0f) {
    const XolImsPlayParam param{0, 1.0f, 0.0f, 0, 0, fPan};
    uint32_t dwHandle = 0;
    EXPECT_EQ(XolImsPlay(m_hIms, dwMask, pFile, 0, &param, &dwHandle), XOL_OK);
    return dwHandle;
  }
  XolImsStatus Status(uint32_t nTrack) {
    XolImsStatus status{};
    EXPECT_EQ(XolImsGetStatus(m_hIms, nTrack, &status), XOL_OK);
    return status;
  }
  // The update passes on the requests recorded so far, and the sleep then gives the streams time
  // to act on them. A request made after a Frame therefore waits for the next one.
  void Frame(uint32_t dwMilliseconds = 16) {
    XolDeviceUpdate(m_hDevice);
    plat::Sleep(dwMilliseconds);
  }

  std::vector<Block> m_Work;
  XolIms m_hIms = nullptr;
  CXolStrFile m_Files[4];
  int m_nFiles = 0;
};

TEST_F(ImsPlayerTest, WhenBothTracksOfTheMaskAreBusyThePlayTakesOverTheOneStartedFirst) {
  CXolStrFile* pLong = Open("stereo_44100_loop");  // 2.5 s
  CXolStrFile* pShort = Open("mono_22050");        // 1 s
  // Mask 3 names tracks 0 and 1. The first play gets track 0, and the second finds it busy and
  // gets track 1.
  EXPECT_EQ(Play(3, pLong) & 0xFF, 0u);
  Frame(100);
  EXPECT_EQ(Play(3, pLong) & 0xFF, 1u);
  Frame(100);
  EXPECT_EQ(Status(0).dwStatus, XOL_IMS_PLAYING);
  EXPECT_EQ(Status(1).dwStatus, XOL_IMS_PLAYING);
  EXPECT_EQ(Play(3, pShort) & 0xFF, 0u);
  // Until the next update the old stream keeps playing while the new one waits, so both bits are
  // set.
  EXPECT_EQ(Status(0).dwStatus, XOL_IMS_PLAYING | XOL_IMS_PENDING);
  Frame(100);
  EXPECT_EQ(Status(0).Stream.byChannels, 1);  // the new stream replaced the old one
  EXPECT_EQ(Status(1).Stream.byChannels, 2);
  // Track 0 is now the newest: the next take-over is track 1.
  EXPECT_EQ(Play(3, pShort) & 0xFF, 1u);
  // A free track of the mask comes before any take-over.
  EXPECT_EQ(Play(0, pShort) & 0xFF, 2u);
  EXPECT_EQ(XolImsStop(m_hIms, 0, 0), XOL_OK);
  Frame(100);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Status(i).dwStatus, 0u);
}

TEST_F(ImsPlayerTest, AStreamThatEndsFreesItsTrackAndPlayedItsPcm) {
  CXolStrFile* pFile = Open("mono_22050");
  Play(0x4, pFile, 0.0f);
  // The first Frame starts the one-second stream and sleeps past its end. The second is needed for
  // its update, which notices the end and frees the track.
  Frame(1500);
  Frame();
  EXPECT_EQ(Status(2).dwStatus, 0u);
  const std::vector<uint8_t> pcm = sound_test::ReferencePcm(tools::XovsPlainOgg(CatalogueStream("mono_22050")));
  const std::vector<uint8_t> played = LastPlayed();
  // The buffer may have played more than the stream holds, so only the leading bytes are compared.
  ASSERT_GE(played.size(), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin()));
}

TEST_F(ImsPlayerTest, AStopBeforeTheUpdateDeliversAStopAndDropsTheFile) {
  CXolStrFile* pFile = Open("stereo_44100_loop");
  Play(1, pFile);
  // The play takes its hold on the file when it is recorded, not when it starts. The stop gives it
  // back just as early, and the update then has nothing to start.
  EXPECT_EQ(pFile->GetHoldCount(), 1);
  ASSERT_EQ(XolImsStop(m_hIms, 1, 0), XOL_OK);
  EXPECT_EQ(pFile->GetHoldCount(), 0);
  Frame(100);
  EXPECT_EQ(Status(0).dwStatus, 0u);
  EXPECT_EQ(PlayedBufferCount(), 0);
}

// A stop at once returns with the track's driver stopped and its file let go, with no
// update in between: the file's memory may be written at once. Other tracks play on.
TEST_F(ImsPlayerTest, AStopAtOnceReturnsWithTheDriverStoppedAndTheFileLetGo) {
  // The same stream is opened twice so that each track's file has its own hold count.
  CXolStrFile* pStopped = Open("stereo_44100_loop");
  CXolStrFile* pOther = Open("stereo_44100_loop");
  Play(1, pStopped);
  Play(2, pOther);
  Frame(100);
  ASSERT_EQ(Status(0).dwStatus, XOL_IMS_PLAYING);
  ASSERT_GT(pStopped->GetHoldCount(), 0) << "the playing stream holds its file";
  ASSERT_EQ(XolImsStopAtOnce(m_hIms, 1), XOL_OK);
  EXPECT_EQ(pStopped->GetHoldCount(), 0);
  // The driver is asked directly, with no update since the stop, so a stop that was merely queued
  // would fail here.
  EXPECT_EQ(m_hIms->GetDriver(0).GetStatus() & (XOL_STRSTATE_PLAYING | XOL_STRSTATE_PENDING), 0u);
  EXPECT_EQ(Status(0).dwStatus, 0u);
  EXPECT_EQ(Status(1).dwStatus, XOL_IMS_PLAYING);
  // A track that is not playing stops at once as well.
  ASSERT_EQ(XolImsStopAtOnce(m_hIms, 1), XOL_OK);

  // A play recorded and not yet updated never starts; one handed to the driver's
  // mailbox in the update just before is stopped once the driver has taken it.
  Play(1, pStopped);
  ASSERT_EQ(XolImsStopAtOnce(m_hIms, 1), XOL_OK);
  EXPECT_EQ(pStopped->GetHoldCount(), 0);
  Play(1, pStopped);
  // No sleep follows this update, so the play has been handed over but the stop comes before any
  // time has passed.
  XolDeviceUpdate(m_hDevice);
  ASSERT_EQ(XolImsStopAtOnce(m_hIms, 1), XOL_OK);
  EXPECT_EQ(pStopped->GetHoldCount(), 0);
  EXPECT_EQ(Status(0).dwStatus, 0u);
  // A further update and 100 ms show that neither of the cancelled plays starts late.
  Frame(100);
  EXPECT_EQ(Status(0).dwStatus, 0u);
  EXPECT_EQ(Status(1).dwStatus, XOL_IMS_PLAYING);
  EXPECT_EQ(XolImsStopAtOnce(nullptr, 0), XOL_ERR_BAD_ARGUMENT);
  // Mask 0 stops the remaining track too, so its file is let go.
  EXPECT_EQ(XolImsStopAtOnce(m_hIms, 0), XOL_OK);
  EXPECT_EQ(pOther->GetHoldCount(), 0);
}

TEST_F(ImsPlayerTest, FilesThatAreNotInMemoryAndMasksWithoutATrackAreRefused) {
  const std::string path = testing::TempDir() + "ims_player_stream.xovs";
  const std::vector<uint8_t>& bytes = CatalogueStream("mono_22050");
  std::FILE* pOut = std::fopen(path.c_str(), "wb");
  ASSERT_NE(pOut, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), pOut);
  std::fclose(pOut);
  CXolStrFile onDisk;
  ASSERT_EQ(onDisk.OpenFile(path.c_str()), XOL_OK);
  CXolStrFile closed;
  const XolImsPlayParam param{0, 1.0f, 0.0f, 0, 0, 0.0f};
  // A marker value: refused plays must leave the caller's handle as it was, which is checked after
  // the last of them.
  uint32_t dwHandle = 0xABCD;
  // Mask 0 allows any track and all four are free, so this and the next two refusals are due to
  // the file alone.
  EXPECT_EQ(XolImsPlay(m_hIms, 0, &onDisk, 0, &param, &dwHandle), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolImsPlay(m_hIms, 0, &closed, 0, &param, &dwHandle), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolImsPlay(m_hIms, 0, nullptr, 0, &param, &dwHandle), XOL_ERR_BAD_ARGUMENT);
  CXolStrFile* pFile = Open("mono_22050");
  // Bit 4 is the only one set, and the player's tracks are 0 to 3.
  EXPECT_EQ(XolImsPlay(m_hIms, 0x10, pFile, 0, &param, &dwHandle), XOL_ERR_BAD_ARGUMENT);  // no track 4
  EXPECT_EQ(XolImsPlay(m_hIms, 1, pFile, 0, nullptr, &dwHandle), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(dwHandle, 0xABCDu);
  EXPECT_EQ(pFile->GetHoldCount(), 0);
  EXPECT_EQ(onDisk.GetHoldCount(), 0);
  // Volumes run from 0 to 1, and these two lie just outside either end.
  EXPECT_EQ(XolImsSetVolume(m_hIms, 0, 1.01f), XOL_ERR_BAD_ARGUMENT);
  EXPECT_EQ(XolImsSetVolume(m_hIms, 0, -0.01f), XOL_ERR_BAD_ARGUMENT);
  onDisk.Close();
  std::remove(path.c_str());
}

TEST_F(ImsPlayerTest, TheStatusOfATrackPastTheCountIsRefusedAndZeroed) {
  XolImsStatus status;
  // Filling the struct with 0xFF first makes sure that the zeros found afterwards were written by
  // the call.
  std::memset(&status, 0xFF, sizeof status);
  EXPECT_EQ(XolImsGetStatus(m_hIms, 4, &status), XOL_ERR_BAD_ARGUMENT);
  const XolImsStatus zero{};
  EXPECT_EQ(std::memcmp(&status, &zero, sizeof status), 0);
  EXPECT_EQ(XolImsGetStatus(m_hIms, 0, nullptr), XOL_ERR_BAD_ARGUMENT);
}

TEST_F(ImsPlayerTest, VolumeAndPanReachTheTrackAndPlayExSendsNoPan) {
  CXolStrFile* pFile = Open("mono_22050");
  Play(1, pFile, -1.0f);
  Frame(100);
  ASSERT_EQ(plat::sound::Script().LiveBuffers().size(), 1u);
  // Full left arrives at the buffer as -10000, in DirectSound's hundredths of a decibel.
  EXPECT_EQ(plat::sound::Script().LiveBuffers()[0].pan, -10000);
  ASSERT_EQ(XolImsSetVolume(m_hIms, 1, 0.5f), XOL_OK);
  Frame(50);
  EXPECT_FLOAT_EQ(Status(0).fPlayVolume, 0.5f);
  // Stopped tracks take no volume.
  ASSERT_EQ(XolImsSetVolume(m_hIms, 2, 0.25f), XOL_OK);
  Frame(50);
  EXPECT_FLOAT_EQ(Status(1).fPlayVolume, 1.0f);
  XolImsPlayExParam ex{};
  ex.fVolume = 1.0f;
  ex.Extra.dw[0] = 7;
  uint32_t dwHandle = 0;
  // Track 0 is still playing and is the only one in the mask, so it is taken over. One live buffer
  // afterwards shows that the old one went.
  ASSERT_EQ(XolImsPlayEx(m_hIms, 1, pFile, 0, &ex, &dwHandle), XOL_OK);
  EXPECT_EQ(dwHandle & 0xFF, 0u);
  Frame(100);
  ASSERT_EQ(plat::sound::Script().LiveBuffers().size(), 1u);
  EXPECT_EQ(plat::sound::Script().LiveBuffers()[0].pan, 0);  // a new buffer, no pan request
  EXPECT_EQ(Status(0).dwStatus, XOL_IMS_PLAYING);
  EXPECT_EQ(XolImsStop(m_hIms, 0, 0), XOL_OK);
  Frame();
}

TEST_F(ImsPlayerTest, HandlesCarryASerialThatSkipsLowZerosAndTheTrack) {
  EXPECT_EQ(XolImsNextSerial(1), 2u);
  // A handle keeps only the low 24 bits of the serial, so a serial where these are all zero is
  // skipped: 0xFFFFFF + 1 = 0x1000000 becomes 0x1000001. At the top the sum wraps to 0 and becomes
  // 1. No handle can therefore be 0.
  EXPECT_EQ(XolImsNextSerial(0xFFFFFF), 0x1000001u);
  EXPECT_EQ(XolImsNextSerial(0x2FFFFFF), 0x3000001u);
  EXPECT_EQ(XolImsNextSerial(0xFFFFFFFF), 1u);
  CXolStrFile* pFile = Open("mono_22050");
  const uint32_t dwFirst = Play(0x2, pFile);
  const uint32_t dwSecond = Play(0x8, pFile);
  EXPECT_EQ(dwFirst & 0xFF, 1u);
  EXPECT_EQ(dwSecond & 0xFF, 3u);
  // The serial is shared by the whole player: plays on tracks 1 and 3 get consecutive numbers.
  EXPECT_EQ(dwSecond >> 8, XolImsNextSerial(dwFirst >> 8));
  EXPECT_EQ(XolImsStop(m_hIms, 0, 0), XOL_OK);
}

TEST_F(ImsPlayerTest, RingSizesCountsAndTheDeviceSlot) {
  // A mono stream's frames divide the ring: the spooler uses all of it.
  CXolStrFile* pFile = Open("mono_22050");
  for (uint32_t i = 0; i < 4; ++i) Play(1u << i, pFile);
  Frame(100);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_hIms->GetDriver(i).GetSpooler().GetRingSize(), 0x20000u);
  EXPECT_EQ(XolImsStop(m_hIms, 0, 0), XOL_OK);
  Frame();
  // A ring size of 0 means the default of 0x20000, so both parameter sets need the same work
  // memory.
  const XolImsParam zero{0, 2, 0, 0};
  const XolImsParam explicitRing{0, 2, 0x20000, 0};
  EXPECT_EQ(XolImsGetWorkSize(&zero), XolImsGetWorkSize(&explicitRing));
  // The device has one slot for this kind of player.
  XolIms hSecond = nullptr;
  std::vector<Block> work(XolImsGetWorkSize(&zero) / 16 + 1);
  EXPECT_EQ(XolImsCreate(&hSecond, m_hDevice, &zero, work.data(), XolImsGetWorkSize(&zero)), XOL_ERR_ALREADY_OPEN);
  EXPECT_EQ(hSecond, nullptr);
  struct SCase {
    XolImsParam param;
  };
  // Track counts must be 1 to 4, and 0x1FFFF is one byte under the default ring. A work size of 0
  // is how bad parameters are reported.
  const SCase refused[] = {{{0, 0, 0, 0}}, {{0, 5, 0, 0}}, {{0, 1, 0x1FFFF, 0}}, {{0, 1, 0x400001, 0}},
                           {{0, 1, 0, 4}}, {{0, 1, 0, 21}}};
  for (const SCase& c : refused) {
    EXPECT_EQ(XolImsGetWorkSize(&c.param), 0u);
    // The fixture's player still has the slot, yet the answer is a bad argument and not
    // XOL_ERR_ALREADY_OPEN, so arguments are checked before the slot. The work area one byte too
    // small below shows the same.
    EXPECT_EQ(XolImsCreate(&hSecond, m_hDevice, &c.param, work.data(), work.size() * 16), XOL_ERR_BAD_ARGUMENT);
  }
  EXPECT_EQ(XolImsCreate(&hSecond, m_hDevice, &zero, work.data(), XolImsGetWorkSize(&zero) - 1),
            XOL_ERR_BAD_ARGUMENT);
  // A one-track player with larger rings.
  Create(1, 0x40000);
  EXPECT_EQ(m_hIms->GetTrackCount(), 1u);
  Play(0, pFile);
  Frame(100);
  EXPECT_EQ(m_hIms->GetDriver(0).GetSpooler().GetRingSize(), 0x40000u);
  EXPECT_EQ(XolImsStop(m_hIms, 0, 0), XOL_OK);
  Frame();
}

}  // namespace
