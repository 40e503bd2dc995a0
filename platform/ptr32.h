// A pointer that fits a 4-byte slot of a file image: the offset of the object from
// the base of the memory reservation (platform/memory.h), 0 for null. Only objects
// inside the reservation can be referred to; anything else ends the process with a
// diagnostic, since a truncated pointer would silently point elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace plat {

template <typename T>
class Ptr32 {
 public:
  constexpr Ptr32() = default;
  constexpr Ptr32(std::nullptr_t) {}
  Ptr32(T* p) : m_uOffset(p ? memory_detail::OffsetInReservation(p) : 0) {}

  Ptr32& operator=(T* p) {
    m_uOffset = p ? memory_detail::OffsetInReservation(p) : 0;
    return *this;
  }
  Ptr32& operator=(std::nullptr_t) {
    m_uOffset = 0;
    return *this;
  }

  T* get() const {
    return m_uOffset ? static_cast<T*>(memory_detail::AddressInReservation(m_uOffset)) : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return m_uOffset != 0; }

  // The stored slot value.
  uint32_t offset() const { return m_uOffset; }

  friend bool operator==(Ptr32 a, Ptr32 b) { return a.m_uOffset == b.m_uOffset; }
  friend bool operator==(Ptr32 a, std::nullptr_t) { return a.m_uOffset == 0; }
  friend bool operator==(Ptr32 a, const T* p) { return a.get() == p; }

 private:
  uint32_t m_uOffset = 0;
};

static_assert(sizeof(Ptr32<int>) == 4);
static_assert(alignof(Ptr32<int>) == 4);

}  // namespace plat
