#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/ptr32.h"

namespace {

using namespace plat;

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

char* Base() { return static_cast<char*>(GetReservationBase()); }

TEST(Memory, BlocksAreZeroedPageAlignedAndInsideTheReservation) {
  auto* p = static_cast<unsigned char*>(GlobalAlloc(GPTR, 54'525'952));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsInReservation(p));
  EXPECT_TRUE(IsInReservation(p + 54'525'951));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kPage, 0u);
  EXPECT_GE(static_cast<size_t>(reinterpret_cast<char*>(p) - Base()), kPage);  // the first page stays unused
  EXPECT_EQ(GlobalSize(p), 54'525'952u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[54'525'951], 0);
  std::memset(p, 0xAB, 3 * kPage);
  EXPECT_EQ(GlobalFree(p), nullptr);

  // Handed out again, the same range reads as zeros.
  auto* q = static_cast<unsigned char*>(GlobalAlloc(GPTR, 3 * kPage));
  ASSERT_EQ(q, p);
  for (size_t i = 0; i < 3 * kPage; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(GlobalFree(q), nullptr);

  EXPECT_FALSE(IsInReservation(&q));
  EXPECT_FALSE(SetReservationSize(64u << 20));  // only before first use
}

TEST(Memory, FreeingSomethingElseFails) {
  int local = 0;
  void* p = GlobalAlloc(GMEM_FIXED, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalFree(static_cast<char*>(p) + 16), static_cast<char*>(p) + 16);  // not a block start
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalFree(&local), &local);
  EXPECT_EQ(GlobalSize(&local), 0u);
  EXPECT_EQ(GlobalFree(p), nullptr);
  EXPECT_EQ(GlobalFree(p), p);  // twice
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalAlloc(0x0002 /* movable */, 100), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Memory, FirstFitReusesFreedRanges) {
  char* a = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 4 * kPage));
  char* b = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 4 * kPage));
  char* c = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 4 * kPage));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(b, a + 4 * kPage);
  EXPECT_EQ(c, b + 4 * kPage);
  GlobalFree(b);
  char* big = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 5 * kPage));  // does not fit the hole
  EXPECT_EQ(big, c + 4 * kPage);
  char* small = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 2 * kPage + 1));  // three pages, in the hole
  EXPECT_EQ(small, b);
  char* rest = static_cast<char*>(GlobalAlloc(GMEM_FIXED, kPage));
  EXPECT_EQ(rest, b + 3 * kPage);
  // Freeing neighbours coalesces them into one range again.
  for (char* p : {small, rest, a, c}) GlobalFree(p);
  char* whole = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 12 * kPage));
  EXPECT_EQ(whole, a);
  GlobalFree(whole);
  GlobalFree(big);
}

TEST(Memory, ExhaustionFailsCleanlyAndFreeingMakesRoomAgain) {
  const size_t size = GetReservationSize();
  const size_t largest = size - kPage;
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, largest + 1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_MAX), nullptr);

  // A bisection for the largest block (as the start-up probe does) gets the truth.
  size_t lower = 0;
  size_t upper = size;
  while (lower + kPage < upper) {
    const size_t trial = (lower + upper) / 2;
    if (void* p = GlobalAlloc(GMEM_FIXED, trial)) {
      GlobalFree(p);
      lower = trial;
    } else {
      upper = trial;
    }
  }
  EXPECT_EQ(upper - lower, kPage);
  EXPECT_GE(lower, largest - kPage);
  EXPECT_LE(lower, largest);

  char* all = static_cast<char*>(GlobalAlloc(GMEM_FIXED, largest));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all, Base() + kPage);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  // A reference to the very last byte of the reservation survives the 32-bit slot.
  char* last = all + largest - 1;
  *last = 'z';
  Ptr32<char> slot(last);
  EXPECT_EQ(slot.offset(), size - 1);
  EXPECT_EQ(slot.get(), last);
  EXPECT_EQ(*slot, 'z');

  EXPECT_EQ(GlobalFree(all), nullptr);
  void* again = GlobalAlloc(GMEM_FIXED, 1);
  EXPECT_EQ(again, all);
  GlobalFree(again);
}

// Which pages from p on are in memory.
std::vector<bool> ResidentPages(const void* p, size_t nPages) {
  std::vector<unsigned char> flags(nPages);
  if (::mincore(const_cast<void*>(p), nPages * kPage, flags.data()) != 0) return {};
  std::vector<bool> resident;
  for (unsigned char f : flags) resident.push_back((f & 1) != 0);
  return resident;
}

TEST(Memory, FillZerosDropsTheWholePagesOfABlockAndWritesTheRest) {
  auto* p = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, 4 * kPage));
  ASSERT_NE(p, nullptr);
  // A fresh block stays untouched.
  FillZeros(p, 4 * kPage);
  EXPECT_EQ(ResidentPages(p, 4), std::vector<bool>(4, false));
  EXPECT_EQ(p[0], 0);

  // A used one: the pages wholly inside the range go back to the host, the pieces at
  // either end are written, and nothing outside the range changes.
  std::memset(p, 0xAB, 4 * kPage);
  EXPECT_EQ(ResidentPages(p, 4), std::vector<bool>(4, true));
  const size_t nFrom = 100, nTo = 3 * kPage + 7;
  FillZeros(p + nFrom, nTo - nFrom);
  EXPECT_EQ(ResidentPages(p, 4), (std::vector<bool>{true, false, false, true}));
  for (size_t i = 0; i < 4 * kPage; ++i) ASSERT_EQ(p[i], i >= nFrom && i < nTo ? 0 : 0xAB) << i;

  // Within one page, across two blocks or outside the reservation: written.
  auto* q = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, 2 * kPage));
  ASSERT_EQ(q, p + 4 * kPage);
  std::memset(p, 0xCD, 6 * kPage);
  FillZeros(p + 8, 16);
  FillZeros(p + 3 * kPage, 2 * kPage);
  for (size_t i = 0; i < 6 * kPage; ++i)
    ASSERT_EQ(p[i], (i >= 8 && i < 24) || (i >= 3 * kPage && i < 5 * kPage) ? 0 : 0xCD) << i;
  std::vector<unsigned char> other(3 * kPage, 0xEF);
  FillZeros(other.data() + 1, other.size() - 2);
  EXPECT_EQ(other.front(), 0xEF);
  EXPECT_EQ(other.back(), 0xEF);
  for (size_t i = 1; i + 1 < other.size(); ++i) ASSERT_EQ(other[i], 0) << i;
  FillZeros(nullptr, 16);  // nothing to do
  FillZeros(p, 0);
  EXPECT_EQ(p[0], 0xCD);

  GlobalFree(q);
  GlobalFree(p);
}

TEST(Memory, DiscardPagesGivesBackTheWholePagesOfABlockAndWritesNothing) {
  auto* p = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, 4 * kPage));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 4 * kPage);
  // Only the pages wholly inside the range go; the bytes around them are left as
  // they were, inside the range too.
  const size_t nFrom = 100, nTo = 3 * kPage + 7;
  EXPECT_EQ(DiscardPages(p + nFrom, nTo - nFrom), 2 * kPage);
  EXPECT_EQ(ResidentPages(p, 4), (std::vector<bool>{true, false, false, true}));
  for (size_t i = 0; i < 4 * kPage; ++i) ASSERT_EQ(p[i], i >= kPage && i < 3 * kPage ? 0 : 0xAB) << i;

  // Within one page, across two blocks, outside the reservation or nothing at all:
  // nothing is given back or written.
  auto* q = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, 2 * kPage));
  ASSERT_EQ(q, p + 4 * kPage);
  std::memset(p, 0xCD, 6 * kPage);
  EXPECT_EQ(DiscardPages(p + 8, kPage - 16), 0u);
  EXPECT_EQ(DiscardPages(p + 3 * kPage, 2 * kPage), 0u);
  for (size_t i = 0; i < 6 * kPage; ++i) ASSERT_EQ(p[i], 0xCD) << i;
  std::vector<unsigned char> other(3 * kPage, 0xEF);
  EXPECT_EQ(DiscardPages(other.data(), other.size()), 0u);
  for (unsigned char by : other) ASSERT_EQ(by, 0xEF);
  EXPECT_EQ(DiscardPages(nullptr, kPage), 0u);
  EXPECT_EQ(DiscardPages(p, 0), 0u);

  GlobalFree(q);
  GlobalFree(p);
}

struct SRecord {
  int32_t nValue;
  Ptr32<SRecord> pNext;
};
static_assert(sizeof(SRecord) == 8);
static_assert(std::is_trivially_copyable_v<SRecord>);

TEST(Ptr32, RoundTripsNullAndComparisons) {
  auto* records = static_cast<SRecord*>(GlobalAlloc(GPTR, 4 * sizeof(SRecord)));
  ASSERT_NE(records, nullptr);

  Ptr32<SRecord> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.offset(), 0u);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_EQ(Ptr32<SRecord>(nullptr), empty);
  EXPECT_EQ(records[0].pNext, nullptr);  // zeroed memory is a null slot

  records[0].nValue = 10;
  records[1].nValue = 11;
  records[0].pNext = &records[1];
  EXPECT_TRUE(records[0].pNext);
  EXPECT_EQ(records[0].pNext.get(), &records[1]);
  EXPECT_EQ(records[0].pNext->nValue, 11);
  EXPECT_EQ(records[0].pNext.offset(),
            static_cast<uint32_t>(reinterpret_cast<char*>(&records[1]) - Base()));
  EXPECT_TRUE(records[0].pNext == &records[1]);
  EXPECT_TRUE(records[0].pNext != &records[2]);
  EXPECT_NE(records[0].pNext, Ptr32<SRecord>(&records[2]));
  EXPECT_EQ(records[0].pNext, Ptr32<SRecord>(&records[1]));

  // Copying the image bytes keeps the reference.
  SRecord copy;
  std::memcpy(&copy, &records[0], sizeof copy);
  EXPECT_EQ(copy.pNext.get(), &records[1]);

  records[0].pNext = nullptr;
  EXPECT_FALSE(records[0].pNext);
  GlobalFree(records);
}

TEST(Memory, TheCheckedDecodeGivesNullOutsideTheReservation) {
  auto* p = static_cast<char*>(GlobalAlloc(GPTR, 64));
  ASSERT_NE(p, nullptr);
  const auto uOffset = static_cast<uint32_t>(p - Base());
  EXPECT_EQ(TryAddressInReservation(uOffset), p);
  EXPECT_EQ(TryAddressInReservation(uOffset + 63), p + 63);
  EXPECT_EQ(TryAddressInReservation(0), nullptr);  // a null slot
  const size_t nSize = GetReservationSize();
  if (nSize < 0xFFFFFFFFu) {  // every 32-bit offset past the end
    EXPECT_EQ(TryAddressInReservation(static_cast<uint32_t>(nSize - 1)), Base() + nSize - 1);
    EXPECT_EQ(TryAddressInReservation(static_cast<uint32_t>(nSize)), nullptr);
    EXPECT_EQ(TryAddressInReservation(0xFFFFFFFFu), nullptr);
  }
  GlobalFree(p);
}

}  // namespace
