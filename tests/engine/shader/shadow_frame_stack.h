// A shadow frame stack over a fixed buffer, for the shadow tests and benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/shader/shadow_mapper.h"

namespace zeb2 {

// A frame stack of cbCapacity bytes; Take refuses what does not fit.
class TestFrameStack final : public IShadowFrameStack {
 public:
  explicit TestFrameStack(size_t cbCapacity = 1 << 20) : m_Buffer(cbCapacity + 64) {}
  void* Take(size_t cbSize, size_t cbAlignment) override {
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_Buffer.data());
    uintptr_t p = base + m_cbUsed;
    p = (p + cbAlignment - 1) & ~(uintptr_t{cbAlignment} - 1);
    if (p + cbSize > base + m_Buffer.size() - 64) return nullptr;
    m_cbUsed = p + cbSize - base;
    ++m_nTakes;
    return reinterpret_cast<void*>(p);
  }
  size_t Used() const { return m_cbUsed; }
  int Takes() const { return m_nTakes; }
  void Reset() { m_cbUsed = 0; }

 private:
  std::vector<uint8_t> m_Buffer;
  size_t m_cbUsed = 0;
  int m_nTakes = 0;
};

}  // namespace zeb2
