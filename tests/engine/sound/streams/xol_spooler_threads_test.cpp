// The spooler: its ring, its start positions and its thread decoding in a circle.
#include "engine/sound/streams/xol_spooler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"
#include "tests/engine/sound/streams/test_stream_fixture.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"

namespace {

using plat::E_INVALIDARG;
using plat::S_OK;
using sound_test::CPatternLoader;
using sound_test::PatternBytes;

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::UseVirtualClock(); }
  void TearDown() override { plat::UseRealClock(); }
  std::vector<uint8_t> m_Ring = std::vector<uint8_t>(0x40000);
};

TEST_F(SpoolerTest, RingSizesAndStartPositions) {
  CXolSpooler spooler;
  EXPECT_EQ(spooler.SetBuffer(m_Ring.data(), 0x1FFFF), E_INVALIDARG);
  EXPECT_EQ(spooler.SetBuffer(m_Ring.data(), 0x400001), E_INVALIDARG);
  EXPECT_EQ(spooler.SetBuffer(nullptr, 0x20000), E_INVALIDARG);
  ASSERT_EQ(spooler.SetBuffer(m_Ring.data(), 0x20000), S_OK);
  EXPECT_EQ(spooler.Start(nullptr, 0, 0), E_INVALIDARG);

  CPatternLoader six(3, 22050, 100000, 0);  // block align 6
  ASSERT_EQ(spooler.Start(&six, 0, XOL_SPOOL_UNIT_FRAMES), S_OK);
  EXPECT_EQ(spooler.GetRingSize(), 131070u);
  spooler.Stop();

  CPatternLoader loader(2, 44100, 44100, 100);
  struct SCase {
    uint32_t dwPosition;
    uint32_t dwUnit;
    plat::HRESULT expected;
    uint32_t dwFrame;
  };
  const SCase cases[] = {
      {44099, XOL_SPOOL_UNIT_FRAMES, S_OK, 44099},
      {44100, XOL_SPOOL_UNIT_FRAMES, E_INVALIDARG, 0},  // at the total
      {500, XOL_SPOOL_UNIT_MILLISECONDS, S_OK, 22050},
      {1000, XOL_SPOOL_UNIT_MILLISECONDS, E_INVALIDARG, 0},
      {0xFFFFFFFFu, XOL_SPOOL_UNIT_MILLISECONDS, E_INVALIDARG, 0},  // 64-bit product
      {9999, XOL_SPOOL_UNIT_TEN_THOUSANDTHS, S_OK, 44095},
      {10000, XOL_SPOOL_UNIT_TEN_THOUSANDTHS, E_INVALIDARG, 0},
      {0, 3, E_INVALIDARG, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dwPosition << " in unit " << c.dwUnit);
    EXPECT_EQ(spooler.Start(&loader, c.dwPosition, c.dwUnit), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(spooler.GetStartPosition(), c.dwFrame);
      EXPECT_EQ(spooler.GetLoopStart(), 100u);
    }
    spooler.Stop();
  }
}

TEST_F(SpoolerTest, DecodesAheadInACircleFromTheLoopStart) {
  CXolSpooler spooler;
  ASSERT_EQ(spooler.SetBuffer(m_Ring.data(), 0x20000), S_OK);
  // 10,000 stereo frames (40,000 bytes) looping from frame 2,500: the ring of 131,072
  // bytes holds the stream, then the loop region again and again.
  CPatternLoader loader(2, 22050, 10000, 2500);
  ASSERT_EQ(spooler.Start(&loader, 1000, XOL_SPOOL_UNIT_FRAMES), S_OK);
  plat::Sleep(1);  // the thread fills the ring while this one sleeps
  EXPECT_EQ(spooler.GetFill(), 131072u);
  EXPECT_EQ(spooler.GetFillLevel(), 10000u);
  EXPECT_TRUE(spooler.IsDecoding());

  std::vector<uint8_t> out(131072);
  EXPECT_EQ(spooler.Read(out.data(), 131073), plat::S_FALSE);  // an underrun takes nothing
  EXPECT_EQ(spooler.GetFill(), 131072u);
  ASSERT_EQ(spooler.Read(out.data(), 100000), S_OK);
  ASSERT_EQ(spooler.Read(out.data() + 100000, 31072), S_OK);
  const std::vector<uint8_t> stream = PatternBytes(2, 0, 10000);
  const std::vector<uint8_t> looped = sound_test::Looped(stream, 10000, 4000 + 131072 + 4000);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), looped.begin() + 4000));

  // Reading woke the thread: the ring is full again and goes on where it was.
  plat::Sleep(1);
  EXPECT_EQ(spooler.GetFill(), 131072u);
  std::vector<uint8_t> next(4000);
  ASSERT_EQ(spooler.Read(next.data(), 4000), S_OK);
  EXPECT_TRUE(std::equal(next.begin(), next.end(), looped.begin() + 4000 + 131072));
  spooler.Stop();
  EXPECT_FALSE(spooler.IsDecoding());
  EXPECT_EQ(spooler.GetFillLevel(), 0u);
}

TEST_F(SpoolerTest, AFailedDecodeOrAnEmptyLoopStopsItWithoutCountingBytes) {
  CXolSpooler spooler;
  ASSERT_EQ(spooler.SetBuffer(m_Ring.data(), 0x20000), S_OK);
  CPatternLoader failing(2, 22050, 100000, 0);
  failing.FailAfter(8192);
  ASSERT_EQ(spooler.Start(&failing, 0, XOL_SPOOL_UNIT_FRAMES), S_OK);
  plat::Sleep(1);
  EXPECT_FALSE(spooler.IsDecoding());
  EXPECT_EQ(spooler.GetFill(), 8192u);  // only what was decoded
  EXPECT_EQ(spooler.GetFillLevel(), 0u);
  spooler.Stop();

  // A stream whose loop start is its end: nothing follows the seek back.
  CPatternLoader empty(2, 22050, 1000, 1000);
  ASSERT_EQ(spooler.Start(&empty, 0, XOL_SPOOL_UNIT_FRAMES), S_OK);
  plat::Sleep(1);
  EXPECT_FALSE(spooler.IsDecoding());
  EXPECT_EQ(spooler.GetFill(), 4000u);
  spooler.Stop();
}

}  // namespace
