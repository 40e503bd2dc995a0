// Tests that start processes: a fresh process for a reservation of another size,
// and the diagnostics that end the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "platform/ptr32.h"

namespace {

using namespace plat;

// Runs in a freshly started copy of the test program, whose reservation is not made yet.
void ReserveSmallAndCheck() {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  if (SetReservationSize(0) || SetReservationSize(kMaxReservationSize + 1)) std::_Exit(2);
  if (!SetReservationSize((64u << 20) - 100)) std::_Exit(3);
  if (GetReservationSize() != (64u << 20)) std::_Exit(4);  // rounded up to whole pages
  if (SetReservationSize(128u << 20)) std::_Exit(5);
  if (GlobalAlloc(GMEM_FIXED, 64u << 20)) std::_Exit(6);
  void* p = GlobalAlloc(GPTR, (64u << 20) - page);
  if (!p) std::_Exit(7);
  if (GlobalAlloc(GPTR, 1)) std::_Exit(8);
  std::_Exit(0);
}

TEST(MemoryProcess, ConfiguredSizeBeforeFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ReserveSmallAndCheck(), testing::ExitedWithCode(0), "");
}

TEST(MemoryProcess, ReferencesOutsideTheReservationEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int onStack = 0;
  EXPECT_DEATH(Ptr32<int>{&onStack}, "outside the reservation");
  EXPECT_DEATH(Ptr32<char>{static_cast<char*>(GetReservationBase())}, "outside the reservation");
  Ptr32<int> slot;
  std::memset(static_cast<void*>(&slot), 0xFF, sizeof slot);  // a slot no reference produced
  EXPECT_DEATH((void)slot.get(), "beyond the reservation");
}

}  // namespace
