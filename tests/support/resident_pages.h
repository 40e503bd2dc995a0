// How many pages of a range of memory are resident: the tests that show memory given
// back, or never touched, count them.
#pragma once

#include <fcntl.h>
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

// Pages of [p, p + nSize) that the process itself holds in memory (its resident set, as
// its page map tells), the partial pages at both ends included; with bFilePagesOnly, only
// those that are still the file's own pages (never written). -1 when the host cannot
// tell. For a file's pages mincore answers another question: whether the file's cache
// holds them (or, to a process that may not write the file, that all of them are).
inline int CountMappedPages(const void* p, size_t nSize, bool bFilePagesOnly = false) {
  const auto nPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t uFirst = reinterpret_cast<uintptr_t>(p) / nPage;
  const uintptr_t uEnd = (reinterpret_cast<uintptr_t>(p) + nSize + nPage - 1) / nPage;
  const int nMap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (nMap < 0) return -1;
  std::vector<uint64_t> entries(uEnd - uFirst);
  const auto nWant = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
  const ssize_t nRead = ::pread(nMap, entries.data(), entries.size() * sizeof(uint64_t),
                                static_cast<off_t>(uFirst * sizeof(uint64_t)));
  ::close(nMap);
  if (nRead != nWant) return -1;
  // Bit 63: present; bit 61: a file's page (a written private page is anonymous).
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](uint64_t e) {
    return (e >> 63 & 1) != 0 && (!bFilePagesOnly || (e >> 61 & 1) != 0);
  }));
}

}  // namespace test_support
