#include "engine/sound/core/xol_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/sound/core/xol_ima_adpcm.h"
#include "engine/sound/core/xol_obj_list.h"

namespace {

TEST(XolConversionTest, VolumeAndPitch) {
  struct VolumeCase {
    float v;
    int32_t mb;
  };
  for (const VolumeCase& c : {VolumeCase{1.0f, 0}, {0.5f, -602}, {0.00001f, -10000}, {0.0f, -10000},
                              {-1.0f, -10000}, {2.0f, 0}, {std::nanf(""), -10000}})
    EXPECT_EQ(XolVolumeToMillibels(c.v), c.mb) << c.v;
  struct PitchCase {
    float o;
    uint32_t ratio;
  };
  for (const PitchCase& c : {PitchCase{0.0f, 4096}, {-1.0f, 2048}, {1.0f, 8192}, {1.5f, 8192}, {-3.0f, 1024},
                             {0.5f, 5792}, {std::nanf(""), 4096}})
    EXPECT_EQ(XolPitchToRatio(c.o), c.ratio) << c.o;
}

TEST(XolBufferTest, GrowsOnlyWhenAskedForMoreAndCopiesTexts) {
  CXolStrBuf text;
  ASSERT_TRUE(text.Alloc(16));
  char* pFirst = text.GetData();
  ASSERT_TRUE(text.Assign("short"));
  EXPECT_EQ(text.GetData(), pFirst);
  EXPECT_EQ(text.GetCapacity(), 16u);
  ASSERT_TRUE(text.Assign("a text longer than sixteen bytes"));
  EXPECT_EQ(text.GetCapacity(), 33u);
  EXPECT_STREQ(text.GetString(), "a text longer than sixteen bytes");
  ASSERT_TRUE(text.Assign(nullptr));
  EXPECT_STREQ(text.GetString(), "");
}

struct Item : XolObj {
  int n = 0;
};

TEST(XolObjListTest, AppendTakeAndRemoveKeepLinksAndCount) {
  Item items[4];
  XolObjList list;
  EXPECT_EQ(list.TakeHead(), nullptr);
  for (int i = 0; i < 4; ++i) {
    items[i].n = i;
    list.Append(&items[i]);
  }
  EXPECT_EQ(list.GetCount(), 4u);
  list.Remove(&items[2]);  // middle
  EXPECT_EQ(items[2].m_pNext, nullptr);
  EXPECT_EQ(items[2].m_pPrev, nullptr);
  list.Remove(&items[3]);  // tail
  EXPECT_EQ(list.GetTail(), &items[1]);
  EXPECT_EQ(list.TakeHead(), &items[0]);
  EXPECT_EQ(items[1].m_pPrev, nullptr);
  EXPECT_EQ(list.TakeHead(), &items[1]);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
  list.Append(nullptr);  // reported, ignored
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(XolImaAdpcmTest, BlockSizesAndSourceNeeds) {
  EXPECT_EQ(XolImaAdpcmBlockSize(1017, 2), 1024u);
  EXPECT_EQ(XolImaAdpcmSourceSize(2034, 1017, 2), 2048u);
  // 20 samples of 17 per block, stereo: one 24-byte block and a 3-sample tail that
  // needs its headers and one group per channel.
  EXPECT_EQ(XolImaAdpcmSourceSize(20, 17, 2), 24u + 16u);
  EXPECT_EQ(XolImaAdpcmSourceSize(20, 16, 2), 0u);
  // 5 samples per block make 12-byte stereo blocks, but channel 1 reads its nibbles at
  // bytes 12 and 13 of a block: the last block needs a whole group more.
  EXPECT_EQ(XolImaAdpcmSourceSize(10, 5, 2), 12u + 16u);
}

TEST(XolImaAdpcmTest, BlocksWhoseGroupsReachPastTheirSizeAreNotReadPastTheSource) {
  // Exactly two 12-byte blocks: decoding the second would read bytes 24 and 25.
  const std::vector<uint8_t> src(24, 0);
  std::vector<int16_t> out(20, 0x5555);
  EXPECT_EQ(XolDecodeImaAdpcm(10, 5, src.data(), src.size(), out.data(), 2), 0);
  EXPECT_EQ(out, std::vector<int16_t>(20, 0x5555));
  const std::vector<uint8_t> enough(28, 0);
  EXPECT_EQ(XolDecodeImaAdpcm(10, 5, enough.data(), enough.size(), out.data(), 2), 1);
}

TEST(XolImaAdpcmTest, DecodesNibblesWithTheStepTable) {
  // Mono, 5 samples per block: header (predictor 1000, index 0) and one group.
  // Nibble 4 at step 7 adds 7 and moves the index to 2; nibble 0xC at step 9
  // subtracts 10 and moves it to 4; nibble 0 at step 11 adds 1, index 3; 0 at 10 adds 1.
  const uint8_t src[8] = {0xE8, 0x03, 0, 0, 0xC4, 0x00, 0, 0};
  int16_t out[5] = {};
  ASSERT_EQ(XolDecodeImaAdpcm(5, 5, src, sizeof src, out, 1), 1);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], 1007);
  EXPECT_EQ(out[2], 997);
  EXPECT_EQ(out[3], 998);
  EXPECT_EQ(out[4], 999);
}

TEST(XolImaAdpcmTest, InterleavesChannelsAndDecodesAPartialLastBlock) {
  // Stereo, 17 samples per block, 20 samples: channel 0 holds 100 (nibble 0), channel 1
  // climbs by 2 from -100 (nibble 1 at index 0), in each block.
  std::vector<uint8_t> src;
  auto block = [&src](int nGroups) {
    const uint8_t headers[8] = {100, 0, 0, 0, 0x9C, 0xFF, 0, 0};
    src.insert(src.end(), headers, headers + 8);
    for (int g = 0; g < nGroups; ++g) {
      src.insert(src.end(), 4, uint8_t{0x00});
      src.insert(src.end(), 4, uint8_t{0x11});
    }
  };
  block(2);
  block(1);
  ASSERT_EQ(src.size(), 40u);
  std::vector<int16_t> out(40, 0x5555);
  ASSERT_EQ(XolDecodeImaAdpcm(20, 17, src.data(), src.size(), out.data(), 2), 1);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(out[2 * i], 100) << i;
    EXPECT_EQ(out[2 * i + 1], -100 + 2 * i) << i;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[34 + 2 * i], 100) << i;
    EXPECT_EQ(out[35 + 2 * i], -100 + 2 * i) << i;
  }

  // Refusals write nothing.
  std::vector<int16_t> untouched(40, 0x5555);
  EXPECT_EQ(XolDecodeImaAdpcm(20, 16, src.data(), src.size(), untouched.data(), 2), 0);
  EXPECT_EQ(XolDecodeImaAdpcm(0, 17, src.data(), src.size(), untouched.data(), 2), 0);
  EXPECT_EQ(XolDecodeImaAdpcm(20, 17, src.data(), src.size() - 1, untouched.data(), 2), 0);
  EXPECT_EQ(XolDecodeImaAdpcm(20, 17, nullptr, 40, untouched.data(), 2), 0);
  EXPECT_EQ(untouched, std::vector<int16_t>(40, 0x5555));
}

TEST(XolImaAdpcmTest, ClampsThePredictorAndReadsABadIndexAsZero) {
  // Predictor 32760, index 200 (read as 0): nibble 7 adds (15 * 7) >> 3 = 13 -> clamped.
  const uint8_t src[8] = {0xF8, 0x7F, 200, 0, 0x07, 0, 0, 0};
  int16_t out[2] = {};
  ASSERT_EQ(XolDecodeImaAdpcm(2, 3, src, sizeof src, out, 1), 1);
  EXPECT_EQ(out[1], 32767);
}

}  // namespace
