// How many pages of a range of memory are resident: the tests that show memory given
// back, or never touched, count them.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// Pages of [p, p + nSize) that are in memory, the partial pages at both ends included;
// -1 when the host cannot tell.
inline int CountResidentPages(const void* p, size_t nSize) {
  const auto nPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t uFirst = reinterpret_cast<uintptr_t>(p) / nPage * nPage;
  const size_t nPages = (reinterpret_cast<uintptr_t>(p) + nSize - uFirst + nPage - 1) / nPage;
  std::vector<unsigned char> flags(nPages);
  if (::mincore(reinterpret_cast<void*>(uFirst), nPages * nPage, flags.data()) != 0) return -1;
  return static_cast<int>(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return (f & 1) != 0; }));
}

}  // namespace test_support
