// Sound of the windowed back end through SDL's disk audio driver: what the device
// mixes lands in a file (stereo 32-bit float frames at 44.1 kHz), consumed a
// callback's worth at a time, a few times faster than real time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/sound.h"
#include "tests/platform/sdl/test_sdl_back_end.h"
#include "tests/platform/test_temp_folder.h"

namespace {

constexpr uint32_t kRate = 44100;

class SdlAudioTest : public testing::Test {
 protected:
  void Start(int nDiskDelayMs) {
    plat::sound::Script().Reset();
    m_pBackEnd = std::make_unique<plat_test::CSdlBackEnd>(m_folder / "out.raw", nDiskDelayMs);
    ASSERT_TRUE(m_pBackEnd->Started()) << m_pBackEnd->Note();
    ASSERT_TRUE(m_pBackEnd->Note().empty()) << m_pBackEnd->Note();
    ASSERT_EQ(plat::DirectSoundCreate8(nullptr, &m_pDS, nullptr), plat::DS_OK);
    ASSERT_EQ(m_pDS->SetCooperativeLevel(reinterpret_cast<plat::HWND>(1), plat::DSSCL_PRIORITY), plat::DS_OK);
  }
  void TearDown() override {
    Finish();
    for (plat::HANDLE h : m_events) plat::CloseHandle(h);
    plat::sound::Script().Reset();
  }
  // Stops the output (the file is complete after it) and releases the device.
  void Finish() {
    for (plat::IDirectSoundBuffer* p : m_buffers) p->Release();
    m_buffers.clear();
    if (m_pDS) m_pDS->Release();
    m_pDS = nullptr;
    m_pBackEnd.reset();
  }

  plat::IDirectSoundBuffer* Buffer(uint32_t dwFlags, uint32_t nFrames) {
    plat::WAVEFORMATEX f{};
    f.wFormatTag = plat::WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = kRate * 2;
    plat::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = dwFlags | plat::DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = nFrames * 2;
    desc.lpwfxFormat = &f;
    plat::IDirectSoundBuffer* p = nullptr;
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&desc, &p, nullptr), plat::DS_OK);
    if (p) m_buffers.push_back(p);
    return p;
  }

  static void Write(plat::IDirectSoundBuffer* p, uint32_t dwOffset, const std::vector<int16_t>& samples) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(p->Lock(dwOffset, static_cast<uint32_t>(samples.size() * 2), &p1, &n1, &p2, &n2, 0), plat::DS_OK);
    std::memcpy(p1, samples.data(), n1);
    if (p2) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples.data()) + n1, n2);
    ASSERT_EQ(p->Unlock(p1, n1, p2, n2), plat::DS_OK);
  }

  static uint32_t PlayCursor(plat::IDirectSoundBuffer* p) {
    uint32_t dwPlay = 0;
    EXPECT_EQ(p->GetCurrentPosition(&dwPlay, nullptr), plat::DS_OK);
    return dwPlay;
  }

  plat::HANDLE Event() {
    m_events.push_back(plat::CreateEvent(false, false));
    return m_events.back();
  }

  void SetNotifications(plat::IDirectSoundBuffer* p, const std::vector<plat::DSBPOSITIONNOTIFY>& positions) {
    plat::IDirectSoundNotify* pNotify = nullptr;
    ASSERT_EQ(p->QueryInterface(plat::IID_IDirectSoundNotify, reinterpret_cast<void**>(&pNotify)), plat::DS_OK);
    ASSERT_EQ(pNotify->SetNotificationPositions(static_cast<uint32_t>(positions.size()), positions.data()),
              plat::DS_OK);
    pNotify->Release();
  }

  // The samples written so far, from the output file's size: the disk driver writes
  // far faster than real time, so polling must not read the whole file each time.
  size_t OutputSamples() {
    std::error_code ec;
    const auto nBytes = std::filesystem::file_size(m_folder / "out.raw", ec);
    return ec ? 0 : static_cast<size_t>(nBytes / sizeof(float));
  }

  // The output file as stereo frames, read in one piece.
  std::vector<float> Output() {
    std::ifstream in(m_folder / "out.raw", std::ios::binary);
    std::vector<float> samples(OutputSamples());
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    samples.resize(static_cast<size_t>(in.gcount()) / sizeof(float));
    return samples;
  }

  plat_test::CTempFolder m_folder;
  std::unique_ptr<plat_test::CSdlBackEnd> m_pBackEnd;
  plat::IDirectSound8* m_pDS = nullptr;
  std::vector<plat::IDirectSoundBuffer*> m_buffers;
  std::vector<plat::HANDLE> m_events;
};

TEST_F(SdlAudioTest, LoopingToneComesOutAtItsVolumeAndPanOnEachChannel) {
  Start(5);
  // One period of 100 Hz at half of full scale.
  constexpr uint32_t kPeriod = kRate / 100;
  std::vector<int16_t> tone(kPeriod);
  for (uint32_t i = 0; i < kPeriod; ++i)
    tone[i] = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * i / kPeriod)));
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLPAN, kPeriod);
  ASSERT_NE(p, nullptr);
  Write(p, 0, tone);
  ASSERT_EQ(p->SetVolume(-602), plat::DS_OK);  // half
  ASSERT_EQ(p->SetPan(-1000), plat::DS_OK);    // the right side 10 dB down
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  // Half a second of output or more.
  for (int i = 0; i < 5000 && OutputSamples() < 2 * kRate; ++i) plat::Sleep(1);
  ASSERT_EQ(p->Stop(), plat::DS_OK);
  Finish();

  const std::vector<float> out = Output();
  // The tone's frames: from the first sound to the last, less a period at each end,
  // in whole periods.
  size_t nFirst = 0;
  while (nFirst < out.size() / 2 && out[2 * nFirst] == 0.0f && out[2 * nFirst + 1] == 0.0f) ++nFirst;
  size_t nLast = out.size() / 2;
  while (nLast > nFirst && out[2 * (nLast - 1)] == 0.0f && out[2 * (nLast - 1) + 1] == 0.0f) --nLast;
  ASSERT_GT(nLast - nFirst, 20 * kPeriod);
  const size_t nBegin = nFirst + kPeriod;
  const size_t nCount = (nLast - kPeriod - nBegin) / kPeriod * kPeriod;
  double sumL = 0, sumR = 0;
  for (size_t i = nBegin; i < nBegin + nCount; ++i) {
    sumL += static_cast<double>(out[2 * i]) * out[2 * i];
    sumR += static_cast<double>(out[2 * i + 1]) * out[2 * i + 1];
  }
  const double rmsL = std::sqrt(sumL / nCount);
  const double rmsR = std::sqrt(sumR / nCount);
  const double expectedL = 0.5 / std::sqrt(2.0) * std::pow(10.0, -602 / 2000.0);
  EXPECT_NEAR(rmsL, expectedL, expectedL * 0.01);
  EXPECT_NEAR(rmsR, expectedL * std::pow(10.0, -1000 / 2000.0), expectedL * 0.01);
}

TEST_F(SdlAudioTest, NotificationsFireWhenTheOutputReachesTheirPositions) {
  Start(20);  // about real time
  constexpr uint32_t kFrames = kRate;  // one second
  constexpr uint32_t kBytes = kFrames * 2;
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRLPOSITIONNOTIFY, kFrames);
  ASSERT_NE(p, nullptr);
  std::vector<plat::DSBPOSITIONNOTIFY> positions;
  for (uint32_t q = 1; q < 4; ++q) positions.push_back({q * kBytes / 4, Event()});
  positions.push_back({plat::DSBPN_OFFSETSTOP, Event()});
  SetNotifications(p, positions);
  ASSERT_EQ(p->Play(0, 0, 0), plat::DS_OK);
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    SCOPED_TRACE(positions[i].dwOffset);
    ASSERT_EQ(plat::WaitForSingleObject(positions[i].hEventNotify, 5000), plat::WAIT_OBJECT_0);
    // The cursor has reached the position and not yet the next quarter.
    const uint32_t dwPlay = PlayCursor(p);
    uint32_t dwStatus = 0;
    ASSERT_EQ(p->GetStatus(&dwStatus), plat::DS_OK);
    if (dwStatus & plat::DSBSTATUS_PLAYING) {
      EXPECT_GE(dwPlay, positions[i].dwOffset);
      EXPECT_LT(dwPlay, positions[i].dwOffset + kBytes / 4);
    }
    // Later positions have not fired yet.
    for (size_t j = i + 1; j + 1 < positions.size(); ++j)
      EXPECT_EQ(plat::WaitForSingleObject(positions[j].hEventNotify, 0), plat::WAIT_TIMEOUT);
  }
  // A buffer that is not looping stops at its end.
  ASSERT_EQ(plat::WaitForSingleObject(positions.back().hEventNotify, 5000), plat::WAIT_OBJECT_0);
  uint32_t dwStatus = 0;
  ASSERT_EQ(p->GetStatus(&dwStatus), plat::DS_OK);
  EXPECT_EQ(dwStatus & plat::DSBSTATUS_PLAYING, 0u);
}

// The sample of the streamed signal at frame n: never silent at the start, so its
// beginning can be found in the output.
int16_t StreamSample(uint64_t n) { return static_cast<int16_t>(static_cast<int64_t>((n * 7919) % 60001) - 30000); }

TEST_F(SdlAudioTest, StreamingBufferKeepsUpForTenSeconds) {
  // The disk driver plays about twice as fast as real time at this delay.
  Start(10);
  // Two seconds, refilled a half at a time: the feeder may be half a second late (a
  // busy machine under the sanitizers) before the cursor reaches what it has not
  // refilled.
  constexpr uint32_t kFrames = kRate * 2;
  constexpr uint32_t kHalf = kFrames / 2;
  constexpr uint64_t kTotal = 10ull * kRate;
  plat::IDirectSoundBuffer* p = Buffer(plat::DSBCAPS_CTRLPOSITIONNOTIFY, kFrames);
  ASSERT_NE(p, nullptr);
  const plat::HANDLE hRefill = Event();
  SetNotifications(p, {{0, hRefill}, {kHalf * 2, hRefill}});

  uint64_t nWritten = 0;
  const auto fill = [&](uint32_t dwHalf) {
    std::vector<int16_t> part(kHalf);
    for (uint32_t i = 0; i < kHalf; ++i) part[i] = nWritten < kTotal + kFrames ? StreamSample(nWritten + i) : 0;
    Write(p, dwHalf * kHalf * 2, part);
    nWritten += kHalf;
  };
  fill(0);
  fill(1);
  uint32_t dwNextHalf = 0;  // the half that frees up first
  ASSERT_EQ(p->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  while (nWritten < kTotal + kFrames) {
    ASSERT_EQ(plat::WaitForSingleObject(hRefill, 5000), plat::WAIT_OBJECT_0);
    const uint32_t dwCursorHalf = PlayCursor(p) < kHalf * 2 ? 0 : 1;
    if (dwCursorHalf == dwNextHalf) continue;  // the position it just left is the one being filled
    fill(dwNextHalf);
    dwNextHalf ^= 1;
  }
  ASSERT_EQ(p->Stop(), plat::DS_OK);
  Finish();

  // Every frame of the ten seconds in order, on both channels: nothing lost, nothing
  // repeated.
  const std::vector<float> out = Output();
  size_t nStart = 0;
  while (nStart < out.size() / 2 && out[2 * nStart] == 0.0f) ++nStart;
  ASSERT_GE(out.size() / 2, nStart + kTotal) << "the output holds less than ten seconds";
  uint64_t nWrong = 0;
  uint64_t nFirstWrong = 0;
  for (uint64_t n = 0; n < kTotal; ++n) {
    const float expected = StreamSample(n) / 32768.0f;
    const size_t i = nStart + n;
    if (out[2 * i] != expected || out[2 * i + 1] != expected) {
      if (nWrong++ == 0) nFirstWrong = n;
    }
  }
  EXPECT_EQ(nWrong, 0u) << "first wrong frame: " << nFirstWrong;
}

}  // namespace
