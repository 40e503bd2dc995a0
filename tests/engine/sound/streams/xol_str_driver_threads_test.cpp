// The stream driver with its three threads on the headless device and the virtual
// clock: requests through the mailbox, what the buffer played, the end of a stream,
// fades, volumes, pitch and pan, a close right after an open, and requests from the
// main thread while everything runs.
#include "engine/sound/streams/xol_str_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/sound/streams/xol_str_file.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "tests/engine/sound/streams/test_stream_fixture.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"
#include "tools/engine/xovs_writer.h"

namespace {

using sound_test::CatalogueSpec;
using sound_test::CatalogueStream;

// Runs one driver on a headless device against the fixture's ring. Each test opens catalogue
// streams as memory files, posts requests through the mailbox, then sleeps on the virtual clock so
// that the driver's threads can act before the status, the live buffer or the played bytes are
// checked. A play passes one hold on its file to the driver, and TearDown checks that every hold
// has come back.
class StrDriverTest : public sound_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    XolStrCreateParam param{};
    param.dwRingSize = static_cast<uint32_t>(m_Ring.size());
    param.pRing = m_Ring.data();
    ASSERT_EQ(m_Driver.Open(m_hDevice, param), XOL_OK);
  }
  // The driver closes first because it may still hold files; only after that must each count be 0.
  // All four slots are walked, including those a test never opened or has already closed.
  void TearDown() override {
    m_Driver.Close();
    for (CXolStrFile& file : m_Files) {
      EXPECT_EQ(file.GetHoldCount(), 0);
      file.Close();
    }
    StreamTest::TearDown();
  }
  // Takes the next free slot, so a test can open at most four files. The file reads straight from
  // the catalogue's bytes, and the returned pointer stays valid until TearDown.
  CXolStrFile* Open(const std::string& name) {
    CXolStrFile& file = m_Files[m_nFiles++];
    const std::vector<uint8_t>& bytes = CatalogueStream(name);
    EXPECT_EQ(file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), XOL_OK);
    return &file;
  }
  // Hands a request over as the device's service step does: again at the next frame
  // while the mailbox is full.
  void Deliver(const XolStrRequest& request) {
    // Only 1 is retried, and each sleep gives the driver thread time to empty the mailbox. Any
    // other result leaves the loop, and anything but XOL_OK fails the test.
    int32_t nResult;
    while ((nResult = m_Driver.Deliver(request)) == 1) plat::Sleep(16);
    EXPECT_EQ(nResult, XOL_OK);
  }
  void Play(CXolStrFile* pFile, uint32_t dwLoops, uint32_t dwFlags = 0, uint32_t dwPosition = 0,
            uint32_t dwFadeIn = 0, float fVolume = 1.0f, float fPitch = 0.0f) {
    XolStrRequest request{};
    request.nReqFlags = XOL_STRREQ_PLAY;
    // The hold is taken before delivery, since the driver thread may finish with the file at any
    // moment afterwards. The driver gives it back, so nothing here calls Unhold.
    pFile->Hold();
    request.pStrFile = pFile;
    // The record's order differs from this method's parameters: volume and pitch come before
    // position, loops and fade-in.
    request.PlayParam = {dwFlags, fVolume, fPitch, dwPosition, dwLoops, dwFadeIn};
    Deliver(request);
  }
  void Stop(uint32_t dwFade) {
    XolStrRequest request{};
    request.nReqFlags = XOL_STRREQ_STOP;
    request.nStopFadeTime = dwFade;
    Deliver(request);
  }
  // Expects exactly one live device buffer. With none it returns an empty record, so that the test
  // fails on its expectations instead of indexing an empty list.
  plat::sound::BufferInfo Buffer() {
    const std::vector<plat::sound::BufferInfo> buffers = plat::sound::Script().LiveBuffers();
    EXPECT_EQ(buffers.size(), 1u);
    return buffers.empty() ? plat::sound::BufferInfo{} : buffers[0];
  }
  static float Fraction(float f) { return f; }
  // A start position travels as a 32-bit integer even when its unit is a fraction, so the float's
  // bits are copied unchanged rather than converted to a number.
  static uint32_t FloatBits(float f) {
    uint32_t dw;
    std::memcpy(&dw, &f, sizeof dw);
    return dw;
  }

  XolStrDriver m_Driver;
  CXolStrFile m_Files[4];
  int m_nFiles = 0;
};

TEST_F(StrDriverTest, TheBufferPlaysTheLoadersPcmInOrderLoopingAtTheLoopStart) {
  CXolStrFile* pFile = Open("stereo_44100_loop");
  const tools::XovsToneSpec& spec = CatalogueSpec("stereo_44100_loop");
  Play(pFile, XOL_LOOP_FOREVER);
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_PLAYING, XOL_STRSTATE_PLAYING);  // pending, then playing
  // The stream lasts 110,250 / 44,100 = 2.5 s, so after four seconds playback has wrapped once. It
  // is 1.5 s past a loop start at 0.5 s, which is 2.0 s into the stream, or 0.8 of its length.
  plat::Sleep(4000);
  XolStrInfo info{};
  ASSERT_EQ(m_Driver.GetInfo(&info), XOL_OK);
  EXPECT_EQ(info.dwStatus, XOL_STRSTATE_PLAYING | XOL_STRSTATE_LOOPING);
  EXPECT_EQ(info.dwLoopCount, XOL_LOOP_FOREVER);
  EXPECT_EQ(info.Stream.byChannels, 2);
  EXPECT_EQ(info.Stream.dwSampleRate, 44100u);
  EXPECT_EQ(info.Stream.dwTotalSamples, spec.dwFrames);
  EXPECT_EQ(info.Stream.dwLoopStart, spec.dwLoopStart);
  EXPECT_FLOAT_EQ(info.fStreamVolume, 1.0f);
  EXPECT_GT(info.fFillLevel, 0.0f);
  // Four seconds: the stream's 2.5 and 1.5 of its loop region.
  // (less the few hundredths the start takes).
  EXPECT_NEAR(info.fPosition, (4.0f - 2.5f + 0.5f) / 2.5f, 0.03f);
  EXPECT_EQ(Buffer().volume, 0);
  EXPECT_EQ(Buffer().frequency, 44100u);
  Stop(0);
  plat::Sleep(20);
  EXPECT_EQ(m_Driver.GetStatus(), 0u);
  EXPECT_TRUE(plat::sound::Script().LiveBuffers().empty());

  const std::vector<uint8_t> pcm = sound_test::ReferencePcm(tools::XovsPlainOgg(CatalogueStream("stereo_44100_loop")));
  const std::vector<uint8_t> played = LastPlayed();
  // One second is 44,100 frames of 4 bytes, 176,400 bytes. Asking for 3.9 s leaves room for the
  // time the start takes.
  EXPECT_GE(played.size(), 3.9 * 176400);
  // The loop start is turned into bytes at 4 per stereo frame. The reference is built to the
  // length actually played, so every played byte is compared, across the wrap too.
  EXPECT_TRUE(played == sound_test::Looped(pcm, size_t{spec.dwLoopStart} * 4, played.size()));
}

TEST_F(StrDriverTest, ANonLoopingStreamThatEndsClearsPlayingWithoutAStop) {
  CXolStrFile* pFile = Open("mono_22050");
  Play(pFile, 0);
  plat::Sleep(500);
  EXPECT_EQ(m_Driver.GetStatus(), XOL_STRSTATE_PLAYING);
  plat::Sleep(1500);
  EXPECT_EQ(m_Driver.GetStatus(), 0u);  // neither playing nor failed
  XolStrInfo info{};
  ASSERT_EQ(m_Driver.GetInfo(&info), XOL_OK);
  EXPECT_EQ(info.Stream.byMarker, 0);  // the stream is closed
  const std::vector<uint8_t> pcm = sound_test::ReferencePcm(tools::XovsPlainOgg(CatalogueStream("mono_22050")));
  const std::vector<uint8_t> played = LastPlayed();
  // The buffer may play on for a little after the stream's last byte, so only the part as long as
  // the reference is compared.
  ASSERT_GE(played.size(), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin()));
}

TEST_F(StrDriverTest, StartPositionsInEachUnit) {
  CXolStrFile* pFile = Open("stereo_44100_loop");  // 110,250 frames
  struct SCase {
    uint32_t dwFlags;
    uint32_t dwPosition;
    uint32_t dwFrame;
  };
  // 500 ms is 500 * 44,100 / 1,000 = frame 22,050. A fraction is scaled by 9,999 and cut down: 0.5
  // becomes 4,999, which gives frame 55,113, and 1.0 becomes 9,999, which gives 110,238, still
  // below the total. A negative fraction counts as 0.
  const SCase cases[] = {
      {XOL_STRPLAY_UNIT_FRAMES, 1234, 1234},
      {XOL_STRPLAY_UNIT_MILLISECONDS, 500, 22050},
      {XOL_STRPLAY_UNIT_FRACTION, FloatBits(1.0f), 110250u * 9999 / 10000},  // 9,999 ten-thousandths
      {XOL_STRPLAY_UNIT_FRACTION, FloatBits(0.5f), 110250u * 4999 / 10000},
      {XOL_STRPLAY_UNIT_FRACTION, FloatBits(-3.0f), 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.dwFrame);
    // No stop comes between the cases: each play replaces the one before it, whose hold must come
    // back as well.
    Play(pFile, 0, c.dwFlags, c.dwPosition);
    plat::Sleep(100);
    EXPECT_EQ(m_Driver.GetSpooler().GetStartPosition(), c.dwFrame);
  }
  // An unknown unit plays nothing and gives the file back.
  Play(pFile, 0, 0xC000, 0);
  plat::Sleep(100);
  EXPECT_EQ(m_Driver.GetStatus(), XOL_STRSTATE_ERROR);
}

TEST_F(StrDriverTest, AStopWithAFadeEndsTheStream) {
  CXolStrFile* pFile = Open("stereo_44100_loop");
  Play(pFile, XOL_LOOP_FOREVER);
  plat::Sleep(500);
  Stop(200);
  plat::Sleep(100);
  EXPECT_EQ(m_Driver.GetStatus() & (XOL_STRSTATE_PLAYING | XOL_STRSTATE_FADE_OUT),
            XOL_STRSTATE_PLAYING | XOL_STRSTATE_FADE_OUT);
  // Half way through the fade the level is 0.5 squared, about -1,204, so the limit of -1,000
  // leaves some slack for timing.
  EXPECT_LT(Buffer().volume, -1000);
  plat::Sleep(200);
  EXPECT_EQ(m_Driver.GetStatus() & (XOL_STRSTATE_PLAYING | XOL_STRSTATE_FADE_IN | XOL_STRSTATE_FADE_OUT), 0u);
  EXPECT_TRUE(plat::sound::Script().LiveBuffers().empty());
  // Not playing: a fading stop has nothing to do.
  Stop(200);
  plat::Sleep(50);
  EXPECT_EQ(m_Driver.GetStatus(), 0u);
}

TEST_F(StrDriverTest, AFadeOfFortySecondsTakesThirty) {
  CXolStrFile* pFile = Open("stereo_44100_loop");
  Play(pFile, XOL_LOOP_FOREVER);
  plat::Sleep(100);
  const uint32_t dwStart = plat::GetTickCount();
  Stop(40000);
  // Half way, the fade is 0.5 and the buffer hears it squared: -1,204.
  plat::Sleep(15010);
  EXPECT_EQ(plat::GetTickCount() - dwStart, 15010u);
  EXPECT_EQ(Buffer().volume, -1204);
  // The sleeps add up to 29,990 ms here, just inside thirty seconds, so the fade still runs. The
  // next 60 ms carry it to 30,050 ms, past the end.
  plat::Sleep(14980);
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_FADE_OUT, XOL_STRSTATE_FADE_OUT);
  plat::Sleep(60);
  EXPECT_EQ(m_Driver.GetStatus(), 0u);
}

TEST_F(StrDriverTest, VolumesPitchAndPanReachTheBuffer) {
  // Volumes are in hundredths of a decibel. The third factor counts squared: 0.5 becomes 0.25, or
  // -12.04 dB, while 0.5 as the first factor gives -6.02 dB. Silence has no logarithm and takes
  // the floor of -10,000.
  EXPECT_EQ(XolStrDriver::EffectiveVolume(1.0f, 1.0f, 0.5f), -1204);
  EXPECT_EQ(XolStrDriver::EffectiveVolume(0.5f, 1.0f, 1.0f), -602);
  EXPECT_EQ(XolStrDriver::EffectiveVolume(0.0f, 1.0f, 1.0f), -10000);
  // The sign picks the side, and the size is the attenuation of 1 - |pan|: for 0.5 that is half,
  // 6.02 dB, so 602. A full pan leaves 0 and takes the limit of 10,000.
  EXPECT_EQ(XolStrDriver::PanToBuffer(-1.0f), -10000);
  EXPECT_EQ(XolStrDriver::PanToBuffer(0.0f), 0);
  EXPECT_EQ(XolStrDriver::PanToBuffer(0.5f), 602);
  EXPECT_EQ(XolStrDriver::PanToBuffer(-0.5f), -602);

  CXolStrFile* pFile = Open("stereo_44100_loop");
  // Play volume 0.5 and pitch one octave up, with a fade-in of a second.
  Play(pFile, XOL_LOOP_FOREVER, XOL_STRPLAY_VOLUME | XOL_STRPLAY_PITCH, 0, 1000, 0.5f, 1.0f);
  plat::Sleep(100);
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_FADE_IN, XOL_STRSTATE_FADE_IN);
  EXPECT_EQ(Buffer().frequency, 88200u);
  // A tenth of the way in, the fade counts 0.01, and with the play volume of 0.5 that makes 0.005,
  // about -4,600. The limit is far looser so that the thread's timing does not matter.
  EXPECT_LT(Buffer().volume, -2000);
  plat::Sleep(1000);
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_FADE_IN, 0u);
  EXPECT_EQ(Buffer().volume, -602);

  XolStrRequest request{};
  // The stream volume's fade time stays 0, so it applies at once: 0.5 times the play volume of 0.5
  // is 0.25, hence -1,204 after 5 ms. The pitch glides for 400 ms, and the two sleeps total 435
  // ms.
  request.nReqFlags = XOL_STRREQ_STREAM_VOLUME | XOL_STRREQ_PITCH;
  request.fStreamVolume = 0.5f;
  request.fPitch = -1.0f;
  request.nPitchFadeTime = 400;
  Deliver(request);
  plat::Sleep(5);
  EXPECT_EQ(Buffer().volume, -1204);
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_PITCH_GLIDE, XOL_STRSTATE_PITCH_GLIDE);
  plat::Sleep(430);
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_PITCH_GLIDE, 0u);
  // The new pitch replaces the play's pitch instead of adding to it: 44,100 halved is 22,050,
  // whereas a sum of +1 and -1 would give 44,100.
  EXPECT_EQ(Buffer().frequency, 22050u);
  XolStrInfo info{};
  ASSERT_EQ(m_Driver.GetInfo(&info), XOL_OK);
  EXPECT_FLOAT_EQ(info.fPitch, -1.0f);
  EXPECT_FLOAT_EQ(info.fPlayVolume, 0.5f);
  EXPECT_FLOAT_EQ(info.fStreamVolume, 0.5f);

  // Pan reaches a mono stream's buffer (more channels have none).
  Play(Open("mono_22050"), 0);
  plat::Sleep(100);
  for (auto [fPan, lExpected] : {std::pair{-1.0f, -10000}, std::pair{0.0f, 0}, std::pair{0.5f, 602}}) {
    XolStrRequest pan{};
    pan.nReqFlags = XOL_STRREQ_PAN;
    pan.fPan = fPan;
    Deliver(pan);
    plat::Sleep(5);
    EXPECT_EQ(Buffer().pan, lExpected) << fPan;
  }
}

TEST_F(StrDriverTest, AStreamThatCannotPlayLeavesTheErrorBitAndGivesItsFileBack) {
  std::vector<uint8_t> damaged = CatalogueStream("mono_22050");
  // Breaks the header's magic. Opening the memory file still succeeds because the source does not
  // look at the header; the failure appears only when the driver opens the stream.
  damaged[0] = 'Y';
  CXolStrFile& file = m_Files[m_nFiles++];
  ASSERT_EQ(file.OpenMemory(damaged.data(), static_cast<uint32_t>(damaged.size())), XOL_OK);
  Play(&file, 0);
  plat::Sleep(100);
  EXPECT_EQ(m_Driver.GetStatus(), XOL_STRSTATE_ERROR);
  EXPECT_EQ(file.GetHoldCount(), 0);
  // The next delivery clears it.
  Play(Open("mono_22050"), 0);
  // Read straight after the delivery with no sleep between, so the bit has to be gone before the
  // driver thread has had time to play anything.
  EXPECT_EQ(m_Driver.GetStatus() & XOL_STRSTATE_ERROR, 0u);
  plat::Sleep(100);
  EXPECT_EQ(m_Driver.GetStatus(), XOL_STRSTATE_PLAYING);
  // The file points into the local vector, which is gone before TearDown runs, so it is closed
  // here.
  file.Close();
}

TEST_F(StrDriverTest, ClosedDriversRefuseAndAPendingPlayGivesItsFileBack) {
  m_Driver.Close();
  XolStrRequest request{};
  request.nReqFlags = XOL_STRREQ_STOP;
  EXPECT_EQ(m_Driver.Deliver(request), XOL_ERR_NOT_OPEN);
  XolStrInfo info{};
  EXPECT_EQ(m_Driver.GetInfo(&info), XOL_ERR_NOT_OPEN);
  // The null check comes before the open check: on a closed driver a null pointer is a bad
  // argument, not "not open".
  EXPECT_EQ(m_Driver.GetInfo(nullptr), XOL_ERR_BAD_ARGUMENT);

  // A close right after an open ends the thread every time, and a play still in the
  // mailbox gives its file back.
  XolStrCreateParam param{};
  param.dwRingSize = static_cast<uint32_t>(m_Ring.size());
  param.pRing = m_Ring.data();
  CXolStrFile* pFile = Open("mono_22050");
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(m_Driver.Open(m_hDevice, param), XOL_OK);
    // Every third round, ten of the thirty, leaves a play in the mailbox; the others close an idle
    // driver.
    if (i % 3 == 0) {
      XolStrRequest play{};
      play.nReqFlags = XOL_STRREQ_PLAY;
      pFile->Hold();
      play.pStrFile = pFile;
      EXPECT_EQ(m_Driver.Deliver(play), XOL_OK);
    }
    m_Driver.Close();
    // Checked as soon as Close returns: the hold must be back whether or not the thread had
    // already taken the request.
    EXPECT_EQ(pFile->GetHoldCount(), 0);
  }
  // One byte below the smallest ring, 0x20000. The ring size is then made valid, so that the next
  // refusal can only come from the notify count.
  param.dwRingSize = 0x1FFFF;
  EXPECT_EQ(m_Driver.Open(m_hDevice, param), XOL_ERR_CREATE);
  param.dwRingSize = 0x20000;
  param.dwNotifyCount = 4;
  EXPECT_EQ(m_Driver.Open(m_hDevice, param), XOL_ERR_CREATE);
  param.dwNotifyCount = 0;
  // A refused open must leave the driver able to open again. TearDown closes it.
  ASSERT_EQ(m_Driver.Open(m_hDevice, param), XOL_OK);
}

// Requests of every kind from the main thread while the driver, spooler and refill
// threads run (and the status read meanwhile); under ThreadSanitizer this also checks
// the order in which the locks are taken.
TEST_F(StrDriverTest, RequestsWhileTheThreeThreadsRun) {
  CXolStrFile* pLoop = Open("stereo_44100_loop");
  CXolStrFile* pShort = Open("mono_22050");
  for (int i = 0; i < 20; ++i) {
    XolStrRequest request{};
    switch (i % 5) {
      case 0:
        // Rounds 0, 5, 10 and 15 come here, so the looping and the short stream alternate, with
        // fade-ins of 0, 50, 100 and 150 ms.
        Play(i % 2 ? pShort : pLoop, i % 2 ? 0 : XOL_LOOP_FOREVER, XOL_STRPLAY_VOLUME, 0, i * 10, 0.8f);
        break;
      case 1:
        request.nReqFlags = XOL_STRREQ_STREAM_VOLUME | XOL_STRREQ_PLAY_VOLUME;
        request.fStreamVolume = 0.3f + 0.01f * i;
        request.nStreamVolumeFadeTime = 90;
        request.fPlayVolume = 0.7f;
        request.nPlayVolumeFadeTime = 60;
        Deliver(request);
        break;
      case 2:
        request.nReqFlags = XOL_STRREQ_PITCH | XOL_STRREQ_PAN;
        request.fPitch = -0.5f;
        request.nPitchFadeTime = 50;
        Deliver(request);
        break;
      case 3: Stop(i * 7); break;
      default: Play(pLoop, 1, 0, 0, 0); break;
    }
    XolStrInfo info{};
    EXPECT_EQ(m_Driver.GetInfo(&info), XOL_OK);
    // The waits run from 37 to 70 ms, shorter than the 90 ms stream volume fade, so the pitch and
    // pan request of the next round lands while that fade is still running.
    plat::Sleep(37 + 11 * (i % 4));
    EXPECT_EQ(m_Driver.GetInfo(&info), XOL_OK);
    EXPECT_EQ(info.dwStatus & XOL_STRSTATE_ERROR, 0u);
  }
  // Closing here may cut off a play or a fade, and both files must still come back.
  m_Driver.Close();
  EXPECT_EQ(pLoop->GetHoldCount(), 0);
  EXPECT_EQ(pShort->GetHoldCount(), 0);
}

}  // namespace
