// Byte storage of the headless device's images and buffers that starts as zeros
// without writing them. A surface or buffer is mostly created and then written
// by the game (or never read at all), so clearing it page by page only makes the
// process resident in memory it does not use: the bytes come from calloc, which
// hands out fresh pages from the system as they are (they read zero), and growing
// the vector writes nothing. Copies and explicit fills behave as in any vector.
#pragma once

#include <cstdint>
#include <cstdlib>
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

  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }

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
