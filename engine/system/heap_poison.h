// Marks for AddressSanitizer inside the game's own heaps.
//
// The block heap and the engine allocators carve blocks from regions that the
// sanitizer sees as one allocation each, so it cannot tell a block from its
// neighbours. In sanitizer builds the heaps poison every byte of their regions
// that no caller asked for (free space, block headers, the slack behind each
// payload) and unpoison exactly the bytes of each request; their own reads and
// writes of headers go through accessors the sanitizer does not instrument.
// Elsewhere every helper here is empty and inline, and the accessors are plain
// loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_HEAP_POISONING 1
#endif
#endif
#if !defined(TV_HEAP_POISONING) && defined(__SANITIZE_ADDRESS__)
#define TV_HEAP_POISONING 1
#endif

#if defined(TV_HEAP_POISONING)
#include <sanitizer/asan_interface.h>
// On the heaps' own header accessors: they read and write poisoned bytes by design.
#define TV_HEAP_BOOKKEEPING __attribute__((no_sanitize_address))
#else
#define TV_HEAP_BOOKKEEPING
#endif

namespace zeb2::heap_poison {

#if defined(TV_HEAP_POISONING)
inline constexpr bool kEnabled = true;
// The sanitizer tracks memory in 8-byte granules and can only mark a granule's
// leading bytes addressable: a range that starts inside a granule shares it with
// whatever lies before.
inline void Poison(const void* p, size_t n) {
  if (n != 0) ASAN_POISON_MEMORY_REGION(p, n);
}
inline void Unpoison(const void* p, size_t n) {
  if (n != 0) ASAN_UNPOISON_MEMORY_REGION(p, n);
}
// Whether any byte of [p, p + n) is poisoned; for the heaps' tests.
inline bool IsPoisoned(const void* p, size_t n) {
  return n != 0 && __asan_region_is_poisoned(const_cast<void*>(p), n) != nullptr;
}

// Unaligned 32-bit words of a heap's own records, unchecked.
// (A plain load, not memcpy: the sanitizer's memcpy checks its bytes wherever it is called.)
typedef uint32_t UnalignedWord __attribute__((aligned(1), may_alias));
TV_HEAP_BOOKKEEPING inline uint32_t LoadWord(const uint8_t* p) { return *reinterpret_cast<const UnalignedWord*>(p); }
TV_HEAP_BOOKKEEPING inline void StoreWord(uint8_t* p, uint32_t v) { *reinterpret_cast<UnalignedWord*>(p) = v; }
#else
inline constexpr bool kEnabled = false;
inline void Poison(const void*, size_t) {}
inline void Unpoison(const void*, size_t) {}
inline bool IsPoisoned(const void*, size_t) { return false; }

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
#endif

}  // namespace zeb2::heap_poison
