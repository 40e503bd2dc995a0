// The program's one memory reservation and the large blocks carved from it.
//
// The process reserves one contiguous range of address space on first use (1 GiB
// unless SetReservationSize chose otherwise before). Pages cost nothing until they
// are touched. GlobalAlloc hands out the program's few large start-up blocks from
// it, first fit; a request that does not fit fails cleanly, so a probe of the largest
// possible block gets an honest answer. Because every such block lies inside the
// reservation, a 32-bit offset from its base can stand for a pointer inside file
// images (Ptr32, platform/ptr32.h). The first page is never handed out, so offset 0
// always means null.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using HGLOBAL = void*;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr size_t kDefaultReservationSize = size_t{1} << 30;
// Ptr32 offsets are 32 bits wide.
constexpr size_t kMaxReservationSize = size_t{1} << 32;

// Chooses the size of the reservation (rounded up to whole pages). Only before the
// reservation exists; false afterwards, or for 0 or a size above kMaxReservationSize.
bool SetReservationSize(size_t nBytes);
// Base address and size of the reservation, making it on first use. The process
// ends with a diagnostic when the host refuses the address space.
void* GetReservationBase();
size_t GetReservationSize();
// Whether p points into the reservation (false while no reservation exists).
bool IsInReservation(const void* p);

// A block of nBytes (at least one byte is reserved for 0), page aligned, from the
// reservation. GMEM_ZEROINIT fills it with zeros; without it the content is
// unspecified. Only GMEM_FIXED blocks exist: the result is the block's address.
// Null with ERROR_NOT_ENOUGH_MEMORY when no free range is large enough, or
// ERROR_INVALID_PARAMETER for flags other than the two above.
HGLOBAL GlobalAlloc(uint32_t uFlags, size_t nBytes);
// Returns the block to the reservation (its pages go back to the host). Null on
// success; the argument itself (and ERROR_INVALID_HANDLE) when it is not a block.
HGLOBAL GlobalFree(HGLOBAL hMem);
// Size the block was asked for; 0 (ERROR_INVALID_HANDLE) when hMem is not a block.
size_t GlobalSize(HGLOBAL hMem);
// Fills nBytes at p with zeros. The whole pages of a range that lies inside one
// block are exchanged for fresh zero pages rather than written: clearing a block
// nobody has touched yet costs nothing and touches nothing, and a used one gives its
// memory back to the host. Anything else is written; the range must be writable.
void FillZeros(void* p, size_t nBytes);
// Gives the whole pages inside [p, p + nBytes) back to the host when the range lies
// inside one block, for memory whose contents are no longer needed (a heap's freed
// block): the pages read as zeros when next touched. Nothing is written, and memory
// outside the blocks is left as it is. Returns the bytes given back.
size_t DiscardPages(void* p, size_t nBytes);

// Paths of the shared objects loaded now, sorted (the program itself and the kernel's
// vDSO, which come from no file of their own, left out).
std::vector<std::string> LoadedLibraries();
// What DiscardUnwrittenLibraryPages gave back: the libraries that had such pages in
// memory, and the bytes of those pages.
struct SLibraryPagesGiven {
  uint32_t nLibraries = 0;
  size_t nBytes = 0;
};
// For libraries that stay loaded though nothing calls them: drops from memory the pages
// of the named loaded libraries' segments that are never written after load (code,
// read-only data). They are clean copies of the file and are read from it again when
// touched. Writable segments, the part made read-only after its relocations, and every
// page of a library whose code is patched at load (text relocations) stay as they are.
// Names that are not loaded are passed over. Of those segments, only the pages held in
// memory as the file's own are dropped (one written anyway is a copy and stays); where
// the host does not tell which pages those are, the segments are dropped whole and
// counted whole.
SLibraryPagesGiven DiscardUnwrittenLibraryPages(const std::vector<std::string>& paths);

// The address at an offset from the reservation base, or null for 0 and for an offset
// outside the reservation (or while none exists): the checked decode of a 32-bit
// reference whose value comes from data rather than from the program itself.
void* TryAddressInReservation(uint32_t uOffset);

namespace memory_detail {
// The reservation's base and size: published once when the mapping is made, read
// without a lock. Declared here so that the decode of a 32-bit reference, which the
// effect particles make twice each per step, is inline.
extern std::atomic<uintptr_t> g_uReservationBase;
extern std::atomic<size_t> g_nReservationSize;
// Ends the process with a diagnostic (a reference beyond the reservation).
[[noreturn]] void FailAddressInReservation();

// Offset of p from the reservation base; ends the process when p is outside it.
uint32_t OffsetInReservation(const void* p);
// Address at an offset; ends the process when the offset is outside the reservation.
inline void* AddressInReservation(uint32_t uOffset) {
  const uintptr_t base = g_uReservationBase.load(std::memory_order_acquire);
  if (base == 0 || uOffset >= g_nReservationSize.load(std::memory_order_relaxed)) [[unlikely]] {
    FailAddressInReservation();
  }
  return reinterpret_cast<void*>(base + uOffset);
}
}  // namespace memory_detail

}  // namespace plat
