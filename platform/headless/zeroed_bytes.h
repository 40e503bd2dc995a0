// Byte storage of the headless device's images and buffers that starts as zeros
// without writing them. A surface or buffer is mostly created and then written
// by the game (or never read at all), so clearing it page by page only makes the
// process resident in memory it does not use: large storage is mapped from the
// system directly (fresh pages read zero and stay out until touched, and go back
// whole when freed; calloc would clear them by writing once the C heap serves
// sizes this large from its own reused memory), small storage comes from calloc,
// and growing the vector writes nothing. Copies and explicit fills behave as in any
// vector.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace plat::headless {

template <class T>
struct CZeroedAllocator {
  using value_type = T;
  CZeroedAllocator() = default;
  template <class U>
  CZeroedAllocator(const CZeroedAllocator<U>&) noexcept {}

  // Storage from this size on is mapped page by page.
  static constexpr size_t kMapFrom = size_t{256} << 10;

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) >= kMapFrom) {
      void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) >= kMapFrom) {
      ::munmap(p, n * sizeof(T));
    } else {
      std::free(p);
    }
  }

  // Value-initialising an element leaves calloc's zero as it is; any other
  // construction (a copy, a fill value) is done as usual.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
    requires(sizeof...(Args) > 0)
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const CZeroedAllocator&, const CZeroedAllocator&) noexcept { return true; }
};

// Only whole-buffer resets are offered: a vector with this allocator that shrank and
// grew again in place would keep its old bytes where zeros are promised.
class ZeroedBytes {
 public:
  using Storage = std::vector<uint8_t, CZeroedAllocator<uint8_t>>;
  using value_type = uint8_t;
  using iterator = Storage::iterator;
  using const_iterator = Storage::const_iterator;

  ZeroedBytes() = default;
  explicit ZeroedBytes(size_t nBytes) : m_bytes(nBytes) {}

  // nBytes of zeros in storage of their own. The old storage is dropped first rather
  // than overwritten, so a resized image reads zero everywhere without a clear.
  void Reset(size_t nBytes) {
    Storage().swap(m_bytes);
    m_bytes.resize(nBytes);
  }

  uint8_t* data() { return m_bytes.data(); }
  const uint8_t* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }
  iterator begin() { return m_bytes.begin(); }
  iterator end() { return m_bytes.end(); }
  const_iterator begin() const { return m_bytes.begin(); }
  const_iterator end() const { return m_bytes.end(); }

  friend bool operator==(const ZeroedBytes&, const ZeroedBytes&) = default;

 private:
  Storage m_bytes;
};

}  // namespace plat::headless
