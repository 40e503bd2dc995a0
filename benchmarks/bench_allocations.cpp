#include "benchmarks/bench_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> g_qwBenchAllocations{0};

}  // namespace

uint64_t BenchAllocationCount() { return g_qwBenchAllocations.load(std::memory_order_relaxed); }

// Every unaligned form is replaced, so each pair meets (a sanitizer runtime's own forms
// are never mixed with these).
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
  g_qwBenchAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(nBytes == 0 ? 1 : nBytes);
}
void* operator new(std::size_t nBytes) {
  if (void* p = operator new(nBytes, std::nothrow)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t nBytes) { return operator new(nBytes); }
void* operator new[](std::size_t nBytes, const std::nothrow_t&) noexcept { return operator new(nBytes, std::nothrow); }
// The pair of the replacement above: what it took from malloc goes back to free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
