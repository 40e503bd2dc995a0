#include "platform/memory.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/file.h"

namespace plat {

namespace memory_detail {
std::atomic<uintptr_t> g_uReservationBase{0};
std::atomic<size_t> g_nReservationSize{0};
}  // namespace memory_detail

namespace {

// The reservation is mapped without access; a block's pages become readable and
// writable when it is handed out (that is where the host may refuse memory), and
// are replaced by fresh inaccessible pages when it is freed. So every free range
// reads as zeros once handed out again, and a freed block cannot be touched.
struct SReservation {
  std::mutex mutex;
  size_t nConfiguredSize = kDefaultReservationSize;
  size_t nPageSize = 0;
  // Free ranges by offset, coalesced: offset -> length.
  std::map<size_t, size_t> freeRanges;
  // Blocks by offset: offset -> {length in pages, size asked for}.
  struct SBlock {
    size_t nLength;
    size_t nRequested;
  };
  std::map<size_t, SBlock> blocks;
};

SReservation& State() {
  static SReservation s;
  return s;
}

// Published once the mapping exists; read without the lock by Ptr32.
std::atomic<uintptr_t>& g_uBase = memory_detail::g_uReservationBase;
std::atomic<size_t>& g_nSize = memory_detail::g_nReservationSize;

[[noreturn]] void Fatal(const char* pText) {
  std::fprintf(stderr, "memory reservation: %s\n", pText);
  std::abort();
}

size_t PageSize() {
  const long n = ::sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<size_t>(n) : 4096;
}

size_t RoundUp(size_t n, size_t page) { return (n + page - 1) / page * page; }

// Makes the mapping when it does not exist yet. Called with the lock held.
void EnsureReservedLocked(SReservation& s) {
  if (g_uBase.load(std::memory_order_relaxed) != 0) return;
  if (s.nPageSize == 0) s.nPageSize = PageSize();
  const size_t nSize = RoundUp(s.nConfiguredSize, s.nPageSize);
  void* p = ::mmap(nullptr, nSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) Fatal("the host refused the address space");
  // The first page stays unused so that offset 0 never names an object.
  s.freeRanges.clear();
  s.freeRanges.emplace(s.nPageSize, nSize - s.nPageSize);
  g_nSize.store(nSize, std::memory_order_relaxed);
  g_uBase.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
}

void InsertFreeRange(SReservation& s, size_t nOffset, size_t nLength) {
  auto it = s.freeRanges.emplace(nOffset, nLength).first;
  auto next = std::next(it);
  if (next != s.freeRanges.end() && it->first + it->second == next->first) {
    it->second += next->second;
    s.freeRanges.erase(next);
  }
  if (it != s.freeRanges.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      s.freeRanges.erase(it);
    }
  }
}

}  // namespace

bool SetReservationSize(size_t nBytes) {
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (g_uBase.load(std::memory_order_relaxed) != 0) return false;
  if (s.nPageSize == 0) s.nPageSize = PageSize();
  // Room for the unused first page and at least one block page.
  if (nBytes <= s.nPageSize || nBytes > kMaxReservationSize) return false;
  s.nConfiguredSize = RoundUp(nBytes, s.nPageSize);
  return true;
}

void* GetReservationBase() {
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureReservedLocked(s);
  return reinterpret_cast<void*>(g_uBase.load(std::memory_order_relaxed));
}

size_t GetReservationSize() {
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureReservedLocked(s);
  return g_nSize.load(std::memory_order_relaxed);
}

bool IsInReservation(const void* p) {
  const uintptr_t base = g_uBase.load(std::memory_order_acquire);
  const auto address = reinterpret_cast<uintptr_t>(p);
  return base != 0 && address >= base && address - base < g_nSize.load(std::memory_order_relaxed);
}

HGLOBAL GlobalAlloc(uint32_t uFlags, size_t nBytes) {
  if ((uFlags & ~GMEM_ZEROINIT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureReservedLocked(s);
  const size_t nSize = g_nSize.load(std::memory_order_relaxed);
  if (nBytes >= nSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t nLength = RoundUp(nBytes == 0 ? 1 : nBytes, s.nPageSize);
  for (auto it = s.freeRanges.begin(); it != s.freeRanges.end(); ++it) {
    if (it->second < nLength) continue;
    const size_t nOffset = it->first;
    char* p = reinterpret_cast<char*>(g_uBase.load(std::memory_order_relaxed)) + nOffset;
    if (::mprotect(p, nLength, PROT_READ | PROT_WRITE) != 0) {
      // The host cannot back this much memory now.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const size_t nRest = it->second - nLength;
    s.freeRanges.erase(it);
    if (nRest) s.freeRanges.emplace(nOffset + nLength, nRest);
    s.blocks.emplace(nOffset, SReservation::SBlock{nLength, nBytes});
    // Free ranges always read as zeros (see SReservation), so GMEM_ZEROINIT costs
    // nothing and large blocks are not touched here.
    return p;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// The block that starts at hMem, or blocks.end(). Called with the mutex held.
static std::map<size_t, SReservation::SBlock>::iterator FindBlockLocked(SReservation& s, const void* hMem) {
  const uintptr_t base = g_uBase.load(std::memory_order_relaxed);
  const auto address = reinterpret_cast<uintptr_t>(hMem);
  return base != 0 && address > base ? s.blocks.find(address - base) : s.blocks.end();
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = FindBlockLocked(s, hMem);
  if (it == s.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  const size_t nOffset = it->first;
  const size_t nLength = it->second.nLength;
  // Fresh, inaccessible zero pages in place of the block: its memory goes back to
  // the host and the range reads as zeros when handed out again.
  if (::mmap(hMem, nLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) ==
      MAP_FAILED) {
    Fatal("cannot return a block's pages");
  }
  s.blocks.erase(it);
  InsertFreeRange(s, nOffset, nLength);
  return nullptr;
}

namespace {

// Drops the whole pages of [address, address + nBytes) when the range lies inside one
// block of the reservation; the pages read as zeros when next touched. Returns the
// dropped range (empty when nothing was dropped).
std::pair<uintptr_t, uintptr_t> DropWholePages(uintptr_t address, size_t nBytes) {
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const uintptr_t base = g_uBase.load(std::memory_order_relaxed);
  // The block the range starts in is the last one starting at or before it.
  auto it = base != 0 && address > base ? s.blocks.upper_bound(address - base) : s.blocks.begin();
  if (it == s.blocks.begin()) return {0, 0};
  --it;
  const size_t nOffset = address - base;
  const size_t nEnd = it->first + it->second.nLength;
  if (nOffset >= nEnd || nBytes > nEnd - nOffset) return {0, 0};
  const uintptr_t uFirstPage = RoundUp(address, s.nPageSize);
  const uintptr_t uEndPage = std::max(uFirstPage, (address + nBytes) / s.nPageSize * s.nPageSize);
  // Private anonymous pages read as zeros once dropped.
  if (uFirstPage == uEndPage ||
      ::madvise(reinterpret_cast<void*>(uFirstPage), uEndPage - uFirstPage, MADV_DONTNEED) != 0) {
    return {0, 0};
  }
  return {uFirstPage, uEndPage};
}

}  // namespace

void FillZeros(void* p, size_t nBytes) {
  if (!p || nBytes == 0) return;
  const auto address = reinterpret_cast<uintptr_t>(p);
  const auto [uFirstPage, uEndPage] = DropWholePages(address, nBytes);
  if (uFirstPage == uEndPage) {
    std::memset(p, 0, nBytes);
    return;
  }
  // The pieces of pages at either end are written.
  std::memset(p, 0, uFirstPage - address);
  std::memset(reinterpret_cast<void*>(uEndPage), 0, address + nBytes - uEndPage);
}

size_t DiscardPages(void* p, size_t nBytes) {
  if (!p || nBytes == 0) return 0;
  const auto [uFirstPage, uEndPage] = DropWholePages(reinterpret_cast<uintptr_t>(p), nBytes);
  return uEndPage - uFirstPage;
}

namespace {

// Drops the pages of [uFirst, uEnd) (whole pages) but those that the page map shows to
// be written copies (bit 63: present, bit 61: a file's page; a written private page is
// anonymous). Without the page map the whole range is dropped. Returns the bytes of the
// file's pages that were in memory (the whole range without the map).
size_t DropFilePages(int nPageMap, uintptr_t uFirst, uintptr_t uEnd, size_t nPage) {
  const auto drop = [](uintptr_t uFrom, uintptr_t uTo) {
    return uFrom < uTo && ::madvise(reinterpret_cast<void*>(uFrom), uTo - uFrom, MADV_DONTNEED) == 0;
  };
  if (nPageMap < 0) return drop(uFirst, uEnd) ? uEnd - uFirst : 0;
  size_t nDropped = 0;
  uintptr_t uRun = uFirst;  // start of the run without written copies that reaches the current page
  size_t nRunPages = 0;     // the file's pages in memory in that run
  const auto endRun = [&](uintptr_t uTo) {
    if (drop(uRun, uTo)) nDropped += nRunPages * nPage;
    nRunPages = 0;
  };
  uint64_t aqwEntries[512];
  uintptr_t uPage = uFirst / nPage;
  while (uPage < uEnd / nPage) {
    const size_t nWant = std::min<size_t>(std::size(aqwEntries), uEnd / nPage - uPage);
    const ssize_t nRead =
        ::pread(nPageMap, aqwEntries, nWant * sizeof(uint64_t), static_cast<off_t>(uPage * sizeof(uint64_t)));
    if (nRead <= 0 || nRead % static_cast<ssize_t>(sizeof(uint64_t)) != 0) {
      // The first read tells whether the map can be read at all.
      if (uPage == uFirst / nPage) return drop(uFirst, uEnd) ? uEnd - uFirst : 0;
      break;
    }
    for (size_t i = 0; i < static_cast<size_t>(nRead) / sizeof(uint64_t); ++i, ++uPage) {
      // Pages not in memory stay in the run: dropping them costs nothing, and fewer
      // calls mean fewer flushes of the address translations.
      if ((aqwEntries[i] >> 63 & 1) == 0) continue;
      if ((aqwEntries[i] >> 61 & 1) != 0) {
        ++nRunPages;
        continue;
      }
      endRun(uPage * nPage);
      uRun = (uPage + 1) * nPage;
    }
  }
  endRun(uPage * nPage);
  return nDropped;
}

// Whether the loader patched the object's code when it loaded it: such pages were
// written and are no longer copies of the file.
bool HasTextRelocations(const dl_phdr_info& info) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& phdr = info.dlpi_phdr[i];
    if (phdr.p_type != PT_DYNAMIC) continue;
    const auto* pDyn = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + phdr.p_vaddr);
    const size_t nEntries = phdr.p_memsz / sizeof(ElfW(Dyn));
    for (size_t j = 0; j < nEntries && pDyn[j].d_tag != DT_NULL; ++j) {
      if (pDyn[j].d_tag == DT_TEXTREL) return true;
      if (pDyn[j].d_tag == DT_FLAGS && (pDyn[j].d_un.d_val & DF_TEXTREL) != 0) return true;
    }
  }
  return false;
}

struct SLibraryWalk {
  const std::vector<std::string>* pPaths;
  size_t nPage;
  int nPageMap;
  SLibraryPagesGiven given;
};

// Drops the pages of one named library's never-written segments (see
// DiscardUnwrittenLibraryPages).
int DiscardOneLibrary(dl_phdr_info* pInfo, size_t, void* pData) {
  auto& walk = *static_cast<SLibraryWalk*>(pData);
  // The vDSO (no path) is the kernel's, not a file's.
  if (pInfo->dlpi_name == nullptr || std::strchr(pInfo->dlpi_name, '/') == nullptr ||
      std::find(walk.pPaths->begin(), walk.pPaths->end(), pInfo->dlpi_name) == walk.pPaths->end() ||
      HasTextRelocations(*pInfo)) {
    return 0;
  }
  const size_t nPage = walk.nPage;
  // The relocated range made read-only afterwards, widened to whole pages: it was
  // written, so even a loader that gave it a segment of its own keeps it.
  uintptr_t uRelroFirst = 0, uRelroEnd = 0;
  for (ElfW(Half) i = 0; i < pInfo->dlpi_phnum; ++i) {
    const ElfW(Phdr)& phdr = pInfo->dlpi_phdr[i];
    if (phdr.p_type != PT_GNU_RELRO) continue;
    uRelroFirst = (pInfo->dlpi_addr + phdr.p_vaddr) / nPage * nPage;
    uRelroEnd = RoundUp(pInfo->dlpi_addr + phdr.p_vaddr + phdr.p_memsz, nPage);
  }
  // The ranges are all found before any is dropped: the program headers lie in the
  // first of them, and reading them again would bring those pages back.
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  const auto addRange = [&](uintptr_t uFirst, uintptr_t uEnd) {
    if (uFirst < uEnd) ranges.emplace_back(uFirst, uEnd);
  };
  for (ElfW(Half) i = 0; i < pInfo->dlpi_phnum; ++i) {
    const ElfW(Phdr)& phdr = pInfo->dlpi_phdr[i];
    if (phdr.p_type != PT_LOAD || (phdr.p_flags & PF_W) != 0) continue;
    const uintptr_t uStart = pInfo->dlpi_addr + phdr.p_vaddr;
    const uintptr_t uFirst = uStart / nPage * nPage;
    // Where the segment reaches past its file bytes, the loader cleared the rest of the
    // last file page: that page was written and stays.
    const uintptr_t uEnd = phdr.p_memsz > phdr.p_filesz ? (uStart + phdr.p_filesz) / nPage * nPage
                                                        : RoundUp(uStart + phdr.p_memsz, nPage);
    if (uRelroEnd <= uFirst || uEnd <= uRelroFirst) {
      addRange(uFirst, uEnd);
    } else {
      addRange(uFirst, std::min(uEnd, uRelroFirst));
      addRange(std::max(uFirst, uRelroEnd), uEnd);
    }
  }
  size_t nGiven = 0;
  for (const auto& [uFirst, uEnd] : ranges) {
    nGiven += DropFilePages(walk.nPageMap, uFirst, uEnd, nPage);
  }
  if (nGiven > 0) {
    ++walk.given.nLibraries;
    walk.given.nBytes += nGiven;
  }
  return 0;
}

}  // namespace

std::vector<std::string> LoadedLibraries() {
  std::vector<std::string> paths;
  ::dl_iterate_phdr(
      [](dl_phdr_info* pInfo, size_t, void* pData) {
        // The program has no name here and the vDSO no path.
        if (pInfo->dlpi_name != nullptr && std::strchr(pInfo->dlpi_name, '/') != nullptr) {
          static_cast<std::vector<std::string>*>(pData)->emplace_back(pInfo->dlpi_name);
        }
        return 0;
      },
      &paths);
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

SLibraryPagesGiven DiscardUnwrittenLibraryPages(const std::vector<std::string>& paths) {
  SLibraryWalk walk{&paths, PageSize(), ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC), {}};
  if (!paths.empty()) ::dl_iterate_phdr(DiscardOneLibrary, &walk);
  if (walk.nPageMap >= 0) ::close(walk.nPageMap);
  return walk.given;
}

size_t GlobalSize(HGLOBAL hMem) {
  SReservation& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = FindBlockLocked(s, hMem);
  if (it == s.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.nRequested;
}

void* TryAddressInReservation(uint32_t uOffset) {
  const uintptr_t base = g_uBase.load(std::memory_order_acquire);
  if (base == 0 || uOffset == 0 || uOffset >= g_nSize.load(std::memory_order_relaxed)) return nullptr;
  return reinterpret_cast<void*>(base + uOffset);
}

namespace memory_detail {

uint32_t OffsetInReservation(const void* p) {
  const uintptr_t base = g_uBase.load(std::memory_order_acquire);
  const auto address = reinterpret_cast<uintptr_t>(p);
  if (base == 0 || address <= base || address - base >= g_nSize.load(std::memory_order_relaxed)) {
    Fatal("a 32-bit reference to an object outside the reservation");
  }
  return static_cast<uint32_t>(address - base);
}

void FailAddressInReservation() { Fatal("a 32-bit reference beyond the reservation"); }

}  // namespace memory_detail

}  // namespace plat
