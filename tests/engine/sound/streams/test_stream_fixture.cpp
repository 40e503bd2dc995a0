/*
 * Puts the virtual clock and a freshly reset sound script under a 44,100 Hz, 16-bit stereo device
 * for each test, and afterwards checks that no sound object is left before the real clock returns.
 */
#include "tests/engine/sound/streams/test_stream_fixture.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/sound.h"

namespace sound_test {

void StreamTest::SetUp() {
  plat::UseVirtualClock();
  plat::sound::Script().Reset();
  plat::sound::Script().RecordPlayed(true);
  XolDeviceParam param{};
  param.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  param.dwCoopLevel = plat::DSSCL_PRIORITY;
  param.dwSampleRate = 44100;
  param.wChannels = 2;
  param.wBitsPerSample = 16;
  // Rounded up to a multiple of 64, as aligned_alloc expects: 100 bytes would become 128.
  const size_t nSize = (XolDeviceGetWorkSize(&param) + 63) / 64 * 64;
  m_pWork = std::aligned_alloc(64, nSize);
  ASSERT_EQ(XolDeviceCreate(&m_hDevice, &param, m_pWork, nSize), XOL_OK);
}

void StreamTest::TearDown() {
  // The device lives in m_pWork, so it is destroyed before that memory is freed.
  XolDeviceDestroy(m_hDevice);
  std::free(m_pWork);
  plat::sound::Script().RecordPlayed(false);
  EXPECT_EQ(plat::sound::Script().LiveObjectCount(), 0);
  plat::sound::Script().Reset();
  plat::UseRealClock();
}

std::vector<uint8_t> StreamTest::LastPlayed() const {
  const std::vector<plat::sound::PlayedRecord> records = plat::sound::Script().PlayedRecords();
  return records.empty() ? std::vector<uint8_t>() : records.back().bytes;
}

int StreamTest::PlayedBufferCount() const {
  return static_cast<int>(plat::sound::Script().PlayedRecords().size());
}

std::vector<uint8_t> Looped(const std::vector<uint8_t>& stream, size_t nLoopStart, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  size_t i = 0;
  while (out.size() < n && !stream.empty()) {
    out.push_back(stream[i]);
    // With five bytes, loop start 2 and n = 9, the indices run 0 1 2 3 4 2 3 4 2.
    if (++i == stream.size()) i = nLoopStart;
  }
  return out;
}

}  // namespace sound_test
