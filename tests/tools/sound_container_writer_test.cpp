// The sound container writer: the heads it puts down and where the streams go.
#include "tools/engine/sound_container_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Puts the word together from its lowest byte up, so the result doesn't depend on the host's byte
// order. The caller keeps n + 3 inside the vector.
uint32_t Word(const std::vector<uint8_t>& b, size_t n) {
  return uint32_t(b[n]) | uint32_t(b[n + 1]) << 8 | uint32_t(b[n + 2]) << 16 | uint32_t(b[n + 3]) << 24;
}

TEST(SoundContainerWriter, BankContainersWrapTheirBlock) {
  const std::vector<uint8_t> block = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> hbw = tools::WrapBankHeader(block);
  const std::vector<uint8_t> dbw = tools::WrapBankData(block);
  // An 8-byte tag, a 4-byte size and the 5 bytes of the block. The size word counts the whole
  // container, not just the block.
  ASSERT_EQ(hbw.size(), 17u);
  EXPECT_EQ(std::string(hbw.begin(), hbw.begin() + 8), "_HBW0000");
  EXPECT_EQ(std::string(dbw.begin(), dbw.begin() + 8), "_DBW0000");
  EXPECT_EQ(Word(hbw, 8), 17u);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), hbw.begin() + 12));
}

TEST(SoundContainerWriter, AStreamsetListsEachStreamAtItsEntryOffset) {
  const std::vector<std::vector<uint8_t>> streams = {std::vector<uint8_t>(33, 0xA1), std::vector<uint8_t>(7, 0xB2),
                                                     {}};
  tools::StreamsetLayout layout;
  const std::vector<uint8_t> set = tools::BuildStreamset(streams, &layout);
  EXPECT_EQ(std::string(set.begin(), set.begin() + 8), "_L1G0000");
  // The entry table starts at byte 24 with 4 bytes a stream: 24 + 3 * 4 = 36.
  EXPECT_EQ(layout.dwHeadSize, 36u);
  EXPECT_EQ(Word(set, 8), 36u);   // H
  EXPECT_EQ(Word(set, 12), 36u);  // M
  EXPECT_EQ(Word(set, 20), 3u);
  ASSERT_EQ(layout.entryOffsets.size(), 3u);
  // Streams start on multiples of 16. The head's 36 rounds up to 48; the first stream ends at 48 +
  // 33 = 81, so the second starts at 96.
  EXPECT_EQ(layout.entryOffsets[0], 48u);
  EXPECT_EQ(layout.entryOffsets[1], 96u);
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(Word(set, 24 + 4 * i), layout.entryOffsets[i]);
    EXPECT_EQ(layout.entryOffsets[i] % 16, 0u);
    EXPECT_TRUE(std::equal(streams[i].begin(), streams[i].end(), set.begin() + layout.entryOffsets[i]));
  }
  const std::vector<uint8_t> empty = tools::BuildStreamset({});
  // With no entries the head is 24 bytes, and padding to 16 still applies, giving 32.
  EXPECT_EQ(empty.size(), 32u);
  EXPECT_EQ(Word(empty, 8), 24u);
}

}  // namespace
