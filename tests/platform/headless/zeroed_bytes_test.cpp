// The headless device's image and buffer storage starts as zeros without being written:
// large storage stays out of memory until touched, whatever the C heap has reused
// before, and a reset gives fresh zeros.
#include "platform/headless/zeroed_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/resident_pages.h"

namespace plat_test {
namespace {

using plat::headless::ZeroedBytes;

// Pages of the storage that are in memory.
size_t ResidentPages(const ZeroedBytes& bytes) {
  const int nResident = test_support::CountResidentPages(bytes.data(), bytes.size());
  EXPECT_GE(nResident, 0);
  return static_cast<size_t>(std::max(nResident, 0));
}

bool AllZero(const ZeroedBytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST(ZeroedBytes, LargeStorageStaysUntouchedWhateverTheCHeapReusedAndResetsToFreshZeros) {
  constexpr size_t kLarge = size_t{6} << 20;
  // A large block freed first makes the C heap serve blocks of that size from memory
  // it keeps and has written, where calloc clears by writing.
  {
    auto* pUsed = static_cast<unsigned char*>(std::malloc(2 * kLarge));
    ASSERT_NE(pUsed, nullptr);
    std::memset(pUsed, 0x5A, 2 * kLarge);
    std::free(pUsed);
  }
  ZeroedBytes image(kLarge);
  ASSERT_EQ(image.size(), kLarge);
  EXPECT_EQ(ResidentPages(image), 0u);
  EXPECT_TRUE(AllZero(image));

  // Written, then made again: zeros everywhere, the written pages gone.
  std::memset(image.data(), 0xCD, kLarge);
  image.Reset(kLarge);
  EXPECT_EQ(ResidentPages(image), 0u);
  EXPECT_TRUE(AllZero(image));

  // A copy holds the bytes; small storage starts as zeros too.
  image.data()[kLarge - 1] = 7;
  const ZeroedBytes copy = image;
  EXPECT_EQ(copy.data()[kLarge - 1], 7);
  EXPECT_TRUE(copy == image);
  ZeroedBytes small(1000);
  EXPECT_TRUE(AllZero(small));
  small.Reset(0);
  EXPECT_TRUE(small.empty());
}

}  // namespace
}  // namespace plat_test
