/*
 * Checks the pack reader against packs made by the writer: a count word, one size word per entry,
 * then the entry data from a 16-byte boundary. Intact packs are read back entry by entry,
 * including a pack nested inside another. Truncated buffers and patched header words must then be
 * refused, without leaving the view open after a cut.
 */
#include "actor/resources/pack_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/pack_writer.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> a) { return std::vector<uint8_t>(a); }

// The caller must keep nAt + 4 within the buffer; offset 0 is the count and 4 + 4 * i the size of
// entry i.
void PutWord(std::vector<uint8_t>& ab, size_t nAt, uint32_t dw) { std::memcpy(ab.data() + nAt, &dw, 4); }

TEST(PackViewTest, WriterBuiltPacksReadBackEntryByEntryAndNest) {
  const std::vector<uint8_t> inner = tools::BuildPack({Bytes({7, 8, 9}), {}, Bytes({10})});
  const std::vector<std::vector<uint8_t>> aOuter = {Bytes({1, 2}), inner, {}, Bytes({3, 4, 5, 6})};
  const std::vector<uint8_t> pack = tools::BuildPack(aOuter);
  // Four entries: the header (20 bytes) rounds up to 32.
  EXPECT_EQ(tools::PackDataStart(4), 32u);
  // Three entries need 4 + 3 * 4 = 16 bytes, already on the boundary, so no padding is added.
  EXPECT_EQ(tools::PackDataStart(3), 16u);
  // The inner pack takes 16 + 3 + 0 + 1 = 20 bytes, so the outer one is 32 + 2 + 20 + 4 = 58.
  EXPECT_EQ(pack.size(), 32u + 2 + inner.size() + 4);

  CPackView view;
  ASSERT_TRUE(view.Open(pack.data(), pack.size()));
  ASSERT_EQ(view.GetCount(), 4u);
  EXPECT_EQ(view.GetDataSize(), 2 + inner.size() + 4);
  const uint8_t* p = nullptr;
  uint32_t dwSize = 0;
  ASSERT_TRUE(view.GetEntry(3, &p, &dwSize));
  EXPECT_EQ(std::vector<uint8_t>(p, p + dwSize), Bytes({3, 4, 5, 6}));
  // An empty entry is still found, with size 0; only an index equal to the count or beyond fails.
  ASSERT_TRUE(view.GetEntry(2, &p, &dwSize));
  EXPECT_EQ(dwSize, 0u);
  EXPECT_FALSE(view.GetEntry(4, &p, &dwSize));

  ASSERT_TRUE(view.GetEntry(1, &p, &dwSize));
  CPackView nested;
  ASSERT_TRUE(nested.Open(p, dwSize));
  std::vector<std::vector<uint8_t>> aSeen;
  nested.ForEachEntry([&](uint32_t, const uint8_t* pEntry, uint32_t dw) { aSeen.emplace_back(pEntry, pEntry + dw); });
  EXPECT_EQ(aSeen, (std::vector<std::vector<uint8_t>>{Bytes({7, 8, 9}), {}, Bytes({10})}));
}

TEST(PackViewTest, EveryTruncationAndDamagedHeaderIsRefused) {
  const std::vector<uint8_t> pack = tools::BuildPack({Bytes({1, 2, 3}), Bytes({4, 5})});
  CPackView view;
  // The header rounds up to 16 and the data adds 5, so the lengths 0 to 20 of a 21-byte pack are
  // tried.
  for (size_t n = 0; n < pack.size(); ++n) {
    std::vector<uint8_t> cut(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(view.Open(cut.data(), cut.size())) << n;
    EXPECT_FALSE(view.IsOpen());
  }
  EXPECT_FALSE(view.Open(nullptr, 100));

  struct Case {
    const char* pszName;
    size_t nAt;
    uint32_t dwValue;
  };
  for (const Case& c : {Case{"huge count", 0, 0xFFFFFFFFu}, Case{"count past the sizes", 0, 1000},
                        Case{"one size past the end", 8, 1000},
                        Case{"sizes wrap in 32 bits", 4, 0xFFFFFFFFu}}) {
    std::vector<uint8_t> bad = pack;
    PutWord(bad, c.nAt, c.dwValue);
    // The wrapped total of 2 would fit the 5 data bytes present, so adding the sizes in 32 bits
    // could let this header through.
    if (c.nAt == 4) PutWord(bad, 8, 3);  // 0xFFFFFFFF + 3 wraps to 2 in 32 bits
    EXPECT_FALSE(view.Open(bad.data(), bad.size())) << c.pszName;
  }
  // A header alone that ends before its data start is refused too.
  std::vector<uint8_t> head = Bytes({0, 0, 0, 0});
  EXPECT_FALSE(view.Open(head.data(), head.size()));
  // With no entries the 4-byte header still rounds up to 16, the smallest size an empty pack can
  // have.
  head.resize(16, 0);
  EXPECT_TRUE(view.Open(head.data(), head.size()));
  EXPECT_EQ(view.GetCount(), 0u);
}

}  // namespace
