// The reference count of the COM-shaped sound and input objects: an object starts
// with one reference, and the Release that drops the last one hands it to
// FinalRelease, which ends it (and takes whatever lock its teardown needs).
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {

template <class TInterface>
class RefCounted : public TInterface {
 public:
  uint32_t AddRef() override { return m_nRefs.fetch_add(1) + 1; }

  // A Release past zero (an over-release) is refused: it returns 0 and ends nothing.
  uint32_t Release() override {
    uint32_t n = m_nRefs.load();
    do {
      if (n == 0) return 0;
    } while (!m_nRefs.compare_exchange_weak(n, n - 1));
    if (n == 1) FinalRelease();
    return n - 1;
  }

 protected:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  ~RefCounted() = default;

  // Runs once, when the last reference goes; it deletes the object.
  virtual void FinalRelease() = 0;

  std::atomic<uint32_t> m_nRefs{1};
};

}  // namespace plat
