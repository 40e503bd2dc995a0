/*
 * Plays a notifying sound buffer on a virtual clock and checks at which tick waiting threads wake.
 * SetUp makes the device and two events, and CreateBlockBuffer ties those events to byte positions
 * in the buffer. The two timing tests take a start time, call Play and let a waiter thread record
 * its wake times. Positions have to be set while the buffer is stopped, so CreateBlockBuffer comes
 * before Play.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/sound.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using plat::IDirectSoundBuffer;
using plat_test::Now;

constexpr int64_t kTicksPerMs = plat::kCounterFrequency / 1000;

class SoundThreadsTest : public plat_test::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    plat::sound::Script().Reset();
    ASSERT_EQ(plat::DirectSoundCreate8(nullptr, &m_pDS, nullptr), plat::DS_OK);
    ASSERT_EQ(m_pDS->SetCooperativeLevel(reinterpret_cast<plat::HWND>(uintptr_t{0x1000}), plat::DSSCL_PRIORITY),
              plat::DS_OK);
    // Both events start unsignalled and reset when a wait succeeds, so one signal gives one wake.
    // With a manual-reset event the first signal would satisfy all later waits at once.
    m_hBlock = plat::CreateEvent(false, false);
    m_hStop = plat::CreateEvent(false, false);
  }
  void TearDown() override {
    // The buffer goes before the device that made it. Both checks for null matter because TearDown
    // also runs after a failed SetUp or a test without a buffer.
    if (m_pBuffer) m_pBuffer->Release();
    if (m_pDS) m_pDS->Release();  // the last device ends the notifier thread
    EXPECT_EQ(plat::sound::Script().LiveObjectCount(), 0);
    plat::CloseHandle(m_hBlock);
    plat::CloseHandle(m_hStop);
    VirtualClockTest::TearDown();
  }

  // A buffer of eight blocks of 0.1 s (22050 Hz mono 16 bit) with an event at the last
  // byte of each block and one at the stop.
  void CreateBlockBuffer() {
    plat::WAVEFORMATEX fmt{plat::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    plat::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = plat::DSBCAPS_CTRLPOSITIONNOTIFY | plat::DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = 8 * kBlock;
    desc.lpwfxFormat = &fmt;
    ASSERT_EQ(m_pDS->CreateSoundBuffer(&desc, &m_pBuffer, nullptr), plat::DS_OK);
    plat::IDirectSoundNotify* pNotify = nullptr;
    ASSERT_EQ(m_pBuffer->QueryInterface(plat::IID_IDirectSoundNotify, reinterpret_cast<void**>(&pNotify)),
              plat::DS_OK);
    std::vector<plat::DSBPOSITIONNOTIFY> positions;
    // Offsets are the last byte of each block: 4409, 8819 and so on up to 35279, the last byte of
    // the 35280-byte buffer.
    for (uint32_t i = 0; i < 8; ++i) positions.push_back({kBlock * (i + 1) - 1, m_hBlock});
    positions.push_back({plat::DSBPN_OFFSETSTOP, m_hStop});
    ASSERT_EQ(pNotify->SetNotificationPositions(static_cast<uint32_t>(positions.size()), positions.data()),
              plat::DS_OK);
    pNotify->Release();
  }

  static constexpr uint32_t kBlock = 4410;
  plat::IDirectSound8* m_pDS = nullptr;
  IDirectSoundBuffer* m_pBuffer = nullptr;
  plat::HANDLE m_hBlock = nullptr;
  plat::HANDLE m_hStop = nullptr;
};

TEST_F(SoundThreadsTest, AWaitingThreadWakesWhenThePlayCursorPassesEachBlockEnd) {
  CreateBlockBuffer();
  std::vector<int64_t> wakes;
  int nTimeouts = 0;
  const int64_t start = Now();
  plat::HANDLE hWaiter = plat_test::StartThread([&] {
    // Twelve wakes are more than the eight blocks, so the last four prove that notifications go on
    // after the loop wraps. The vector needs no lock because the test reads it only after
    // JoinThread.
    while (wakes.size() < 12) {
      const uint32_t r = plat::WaitForSingleObject(m_hBlock, 250);
      if (r == plat::WAIT_OBJECT_0) wakes.push_back(Now() - start);
      else ++nTimeouts;
    }
    return 0u;
  });
  ASSERT_EQ(m_pBuffer->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  plat_test::JoinThread(hWaiter);
  ASSERT_EQ(wakes.size(), 12u);
  // Exact equality is possible because time is virtual: wake 0 is due at 100 ms and wake 11 at
  // 1200 ms.
  for (size_t i = 0; i < wakes.size(); ++i) EXPECT_EQ(wakes[i], static_cast<int64_t>(i + 1) * 100 * kTicksPerMs) << i;
  EXPECT_EQ(nTimeouts, 0);

  // Stopping signals the stop event; no block event follows.
  ASSERT_EQ(m_pBuffer->Stop(), plat::DS_OK);
  EXPECT_EQ(plat::WaitForSingleObject(m_hStop, 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(m_hBlock, 1000), plat::WAIT_TIMEOUT);
}

TEST_F(SoundThreadsTest, ANonLoopingBufferSignalsItsLastBlockAndTheStopAtItsEnd) {
  CreateBlockBuffer();
  // Two blocks, 8820 bytes or 200 ms, remain from here. The first block end is reached after 100
  // ms and the stop comes after 200 ms.
  ASSERT_EQ(m_pBuffer->SetCurrentPosition(6 * kBlock), plat::DS_OK);
  const int64_t start = Now();
  ASSERT_EQ(m_pBuffer->Play(0, 0, 0), plat::DS_OK);
  int64_t blockAt = -1;
  int64_t stopAt = -1;
  plat::HANDLE hWaiter = plat_test::StartThread([&] {
    if (plat::WaitForSingleObject(m_hBlock, 1000) == plat::WAIT_OBJECT_0) blockAt = Now() - start;
    if (plat::WaitForSingleObject(m_hStop, 1000) == plat::WAIT_OBJECT_0) stopAt = Now() - start;
    return 0u;
  });
  plat_test::JoinThread(hWaiter);
  EXPECT_EQ(blockAt, 100 * kTicksPerMs);
  EXPECT_EQ(stopAt, 200 * kTicksPerMs);
  // Starts non-zero so that the final zero must have been written by GetStatus.
  uint32_t status = 1;
  ASSERT_EQ(m_pBuffer->GetStatus(&status), plat::DS_OK);
  EXPECT_EQ(status, 0u);
}

TEST_F(SoundThreadsTest, PositionsCannotChangeWhilePlaying) {
  CreateBlockBuffer();
  ASSERT_EQ(m_pBuffer->Play(0, 0, plat::DSBPLAY_LOOPING), plat::DS_OK);
  plat::IDirectSoundNotify* pNotify = nullptr;
  ASSERT_EQ(m_pBuffer->QueryInterface(plat::IID_IDirectSoundNotify, reinterpret_cast<void**>(&pNotify)),
            plat::DS_OK);
  const plat::DSBPOSITIONNOTIFY one{0, m_hBlock};
  EXPECT_EQ(pNotify->SetNotificationPositions(1, &one), plat::DSERR_INVALIDCALL);
  ASSERT_EQ(m_pBuffer->Stop(), plat::DS_OK);
  // Offset 35280 is one past the last byte, so it is refused even when stopped, while offset 0 is
  // then accepted.
  const plat::DSBPOSITIONNOTIFY outside{8 * kBlock, m_hBlock};
  EXPECT_EQ(pNotify->SetNotificationPositions(1, &outside), plat::DSERR_INVALIDPARAM);
  EXPECT_EQ(pNotify->SetNotificationPositions(1, &one), plat::DS_OK);
  pNotify->Release();
}

}  // namespace
