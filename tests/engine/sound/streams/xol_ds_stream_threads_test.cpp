// The streaming buffer on the headless device: its blocks, its account of the bytes
// played and written (once, loops, the end), a lost buffer and a late spooler. What
// the buffer played is read back from the device's record and compared with the
// stream byte for byte.
#include "engine/sound/streams/xol_ds_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sound/streams/xol_spooler.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "tests/engine/sound/streams/test_stream_fixture.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"

namespace {

using plat::E_INVALIDARG;
using plat::E_UNEXPECTED;
using plat::S_OK;
using sound_test::CPatternLoader;
using sound_test::Looped;
using sound_test::PatternBytes;

constexpr uint32_t kDriverFlags = plat::DSBCAPS_GLOBALFOCUS | plat::DSBCAPS_CTRLPAN | plat::DSBCAPS_CTRLFREQUENCY;

class DSStreamTest : public sound_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    ASSERT_EQ(m_Spooler.SetBuffer(m_Ring.data(), static_cast<uint32_t>(m_Ring.size())), S_OK);
  }
  void TearDown() override {
    m_Stream.ReleaseDirectSound();
    m_Spooler.Stop();
    StreamTest::TearDown();
  }
  plat::HRESULT Init(uint32_t dwBlocks) {
    plat::IDirectSound8* pDS = DirectSound();
    const plat::HRESULT hr = m_Stream.Init(pDS, dwBlocks);
    pDS->Release();
    m_Stream.SetStateCallback(
        [](uint32_t, uint32_t dwState, void* pv) { static_cast<std::vector<uint32_t>*>(pv)->push_back(dwState); },
        &m_States);
    return hr;
  }
  plat::HRESULT Play(CPatternLoader& loader, uint32_t dwLoops, uint32_t dwBlocks = 0, uint32_t dwFlags = kDriverFlags) {
    EXPECT_EQ(Init(dwBlocks), S_OK);
    EXPECT_EQ(m_Spooler.Start(&loader, 0, XOL_SPOOL_UNIT_FRAMES), S_OK);
    return m_Stream.Start(&m_Spooler, 0, dwLoops, dwFlags, plat::GUID_NULL);
  }
  uint32_t State() { return m_Stream.GetPosition(nullptr, nullptr, nullptr); }

  CXolSpooler m_Spooler;
  XolDSStream m_Stream;
  std::vector<uint32_t> m_States;  // written by the refill thread while it runs
};

TEST_F(DSStreamTest, BlockCountsAndBlockSizes) {
  EXPECT_EQ(m_Stream.Init(nullptr, 8), plat::E_POINTER);
  EXPECT_EQ(Init(4), E_INVALIDARG);
  EXPECT_EQ(Init(21), E_INVALIDARG);
  ASSERT_EQ(Init(0), S_OK);
  EXPECT_EQ(m_Stream.GetBlockCount(), 8u);
  // Without a spooler, a loader, or a device.
  EXPECT_EQ(m_Stream.Start(nullptr, 0, 0, 0, plat::GUID_NULL), E_INVALIDARG);
  EXPECT_EQ(m_Stream.Start(&m_Spooler, 0, 0, 0, plat::GUID_NULL), E_UNEXPECTED);
  XolDSStream idle;
  EXPECT_EQ(idle.Start(&m_Spooler, 0, 0, 0, plat::GUID_NULL), plat::CO_E_NOTINITIALIZED);

  // A fifth of a second rounded down to 256 frames: 44,100 Hz stereo gives 34,816
  // bytes a block, 278,528 for eight.
  CPatternLoader loader(2, 44100, 200000, 0);
  ASSERT_EQ(Play(loader, 0), S_OK);
  EXPECT_EQ(m_Stream.GetBlockSize(), 34816u);
  EXPECT_EQ(m_Stream.GetBufferSize(), 278528u);
  const std::vector<plat::sound::BufferInfo> buffers = plat::sound::Script().LiveBuffers();
  ASSERT_EQ(buffers.size(), 1u);
  ASSERT_EQ(buffers[0].notifications.size(), 9u);
  EXPECT_EQ(buffers[0].notifications[0].dwOffset, 34815u);
  EXPECT_EQ(buffers[0].notifications[7].dwOffset, 278527u);
  EXPECT_EQ(buffers[0].notifications[8].dwOffset, plat::DSBPN_OFFSETSTOP);
  EXPECT_EQ(buffers[0].flags & 0x10180u, 0x10180u);
  EXPECT_EQ(buffers[0].playFlags, plat::DSBPLAY_LOOPING);
  m_Stream.Stop();
  EXPECT_EQ(State(), XOL_DSSTREAM_STOPPED);
  EXPECT_EQ(m_States, (std::vector<uint32_t>{1, 0}));
}

TEST_F(DSStreamTest, ChannelsDecideTheControls) {
  // Six channels: no 3D and no pan (pan then answers 1); the channel mask asks for a
  // hardware buffer first, which the headless device does not have.
  CPatternLoader six(6, 22050, 50000, 0);
  ASSERT_EQ(Play(six, 0, 0, kDriverFlags), S_OK);
  EXPECT_EQ(m_Stream.GetCapsFlags() & (plat::DSBCAPS_CTRL3D | plat::DSBCAPS_CTRLPAN), 0u);
  EXPECT_EQ(m_Stream.SetPan(-300), plat::S_FALSE);
  EXPECT_EQ(m_Stream.SetFrequency(30000), S_OK);
  EXPECT_EQ(m_Stream.SetVolume(-600), S_OK);
  EXPECT_EQ(plat::sound::Script().LiveBuffers()[0].volume, -600);
  m_Stream.Stop();
  EXPECT_EQ(m_Stream.SetPan(0), S_OK);  // no buffer: nothing to do

  // Mono keeps its pan; 3D is taken as given.
  CPatternLoader mono(1, 22050, 50000, 0);
  ASSERT_EQ(Play(mono, 0, 0, kDriverFlags), S_OK);
  EXPECT_EQ(m_Stream.SetPan(602), S_OK);
  EXPECT_EQ(plat::sound::Script().LiveBuffers()[0].pan, 602);
}

TEST_F(DSStreamTest, LoopRegionsSmallerThanTheBufferAreRefused) {
  CPatternLoader loader(2, 44100, 80000, 20000);  // loop region 240,000 bytes < 278,528
  EXPECT_EQ(Play(loader, 1), E_UNEXPECTED);
  EXPECT_EQ(m_Stream.Start(&m_Spooler, 0, XOL_LOOP_FOREVER, kDriverFlags, plat::GUID_NULL), E_UNEXPECTED);
  // Once is fine, and so is a loop with fewer blocks.
  EXPECT_EQ(m_Stream.Start(&m_Spooler, 0, 0, kDriverFlags, plat::GUID_NULL), S_OK);
  m_Stream.Stop();
  m_Spooler.Stop();
  EXPECT_EQ(Play(loader, 1, 6), S_OK);
}

TEST_F(DSStreamTest, AStreamShorterThanTheBufferPlaysOnceThenSilence) {
  CPatternLoader loader(2, 44100, 30000, 0);  // 120,000 bytes
  ASSERT_EQ(Play(loader, 0), S_OK);
  EXPECT_EQ(State(), XOL_DSSTREAM_PLAYING);
  plat::Sleep(2000);
  uint32_t dwTenThousandths = 1, dwFrames = 0, dwLoops = 1;
  EXPECT_EQ(m_Stream.GetPosition(&dwTenThousandths, &dwFrames, &dwLoops), XOL_DSSTREAM_STOPPED);
  EXPECT_EQ(dwTenThousandths, 0u);
  EXPECT_EQ(dwFrames, 30000u);
  EXPECT_EQ(dwLoops, 0u);
  EXPECT_EQ(m_States, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(plat::sound::Script().LiveBuffers().empty());  // released at the end

  const std::vector<uint8_t> played = LastPlayed();
  const std::vector<uint8_t> stream = PatternBytes(2, 0, 30000);
  ASSERT_GT(played.size(), stream.size());
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), played.begin()));
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(stream.size()), played.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_LE(played.size(), stream.size() + 2 * 34816u);  // it stops within two blocks
}

TEST_F(DSStreamTest, LoopCountTwoPlaysTheLoopRegionTwiceMore) {
  CPatternLoader loader(2, 44100, 100000, 20000);  // loop region 320,000 bytes
  ASSERT_EQ(Play(loader, 2), S_OK);
  uint32_t dwLoops = 0;
  m_Stream.GetPosition(nullptr, nullptr, &dwLoops);
  EXPECT_EQ(dwLoops, 2u);
  plat::Sleep(1000);
  uint32_t dwTenThousandths = 0, dwFrames = 0;
  EXPECT_EQ(m_Stream.GetPosition(&dwTenThousandths, &dwFrames, nullptr), XOL_DSSTREAM_PLAYING);
  EXPECT_EQ(dwFrames, 44100u);
  EXPECT_EQ(dwTenThousandths, 4410u);
  plat::Sleep(6000);
  EXPECT_EQ(State(), XOL_DSSTREAM_STOPPED);

  const std::vector<uint8_t> stream = PatternBytes(2, 0, 100000);
  const size_t nExpected = 400000 + 2 * 320000;
  const std::vector<uint8_t> expected = Looped(stream, 80000, nExpected);
  const std::vector<uint8_t> played = LastPlayed();
  ASSERT_GE(played.size(), nExpected);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(nExpected), played.end(),
                          [](uint8_t b) { return b == 0; }));
}

// Frame numbers of mono pattern bytes (0 for a silent frame).
std::vector<int64_t> MonoFrames(const std::vector<uint8_t>& bytes) {
  std::vector<int64_t> frames;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint16_t w = static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8));
    frames.push_back(w == 0 ? -1 : static_cast<int64_t>(static_cast<uint16_t>((w - 1u) * 28087u)));
  }
  return frames;
}

TEST_F(DSStreamTest, ALostBufferResumesAtTheNextBlock) {
  // Mono 22,050 Hz: blocks of 8,704 bytes (4,352 frames), five of them; 30,000 frames
  // looping from the start.
  CPatternLoader loader(1, 22050, 30000, 0);
  ASSERT_EQ(Play(loader, XOL_LOOP_FOREVER, 5), S_OK);
  plat::Sleep(1500);
  plat::sound::Script().LoseBuffers();
  plat::Sleep(2000);
  EXPECT_EQ(State(), XOL_DSSTREAM_PLAYING);
  m_Stream.Stop();

  const std::vector<int64_t> frames = MonoFrames(LastPlayed());
  // Before the loss: the stream from its start, in order.
  size_t i = 0;
  while (i < frames.size() && frames[i] == static_cast<int64_t>(i % 30000)) ++i;
  ASSERT_GE(i, 33000u);
  ASSERT_LT(i, frames.size());
  // After it: the stream again, from a later frame on, without a gap of its own. What
  // the lost buffer held (at most five blocks) is skipped.
  const int64_t nResume = frames[i];
  const int64_t nSkipped = (nResume - static_cast<int64_t>(i % 30000) + 30000) % 30000;
  EXPECT_GT(nSkipped, 0);
  EXPECT_LE(nSkipped, 5 * 4352);
  for (size_t k = i; k < frames.size(); ++k)
    ASSERT_EQ(frames[k], (nResume + static_cast<int64_t>(k - i)) % 30000) << k;
  EXPECT_GT(frames.size() - i, 22050u);  // and it played on for more than a second
}

TEST_F(DSStreamTest, ALateSpoolerGivesWholeBlocksOfSilenceAndPlayGoesOn) {
  CPatternLoader loader(1, 22050, 30000, 0);
  // The decoder stalls for five seconds once 200,000 bytes are out: the ring (three
  // seconds of this stream) runs dry.
  loader.StallAfter(200000, 5000);
  ASSERT_EQ(Play(loader, XOL_LOOP_FOREVER, 5), S_OK);
  plat::Sleep(12000);
  EXPECT_EQ(State(), XOL_DSSTREAM_PLAYING);
  m_Stream.Stop();

  const std::vector<int64_t> frames = MonoFrames(LastPlayed());
  int64_t nNext = 0;
  size_t nSilentRuns = 0;
  for (size_t k = 0; k < frames.size();) {
    if (frames[k] < 0) {
      size_t n = 0;
      while (k + n < frames.size() && frames[k + n] < 0) ++n;
      if (k + n < frames.size()) {
        EXPECT_EQ(n % 4352, 0u) << "silence of whole blocks at " << k;
      }
      ++nSilentRuns;
      k += n;
      continue;
    }
    ASSERT_EQ(frames[k], nNext) << "no stream frame is lost or repeated, at " << k;
    nNext = (nNext + 1) % 30000;
    ++k;
  }
  EXPECT_GE(nSilentRuns, 1u);
  EXPECT_GT(frames.size(), 22050u * 7);
}

TEST_F(DSStreamTest, AStoppedSpoolerFailsTheStartInsteadOfWaitingForEver) {
  CPatternLoader loader(2, 44100, 200000, 0);
  loader.FailAfter(20000);
  EXPECT_EQ(Play(loader, 0), plat::E_FAIL);
  EXPECT_EQ(State(), XOL_DSSTREAM_STOPPED);
  EXPECT_TRUE(plat::sound::Script().LiveBuffers().empty());
}

}  // namespace
