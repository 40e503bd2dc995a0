// A command ring over memory owned by the test, and records that carry their own
// sequence number in every field so that a torn or misplaced record shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/scene/channels/command_ring.h"

namespace zeb2 {

class CTestRing {
 public:
  explicit CTestRing(uint32_t nCapacity)
      : m_nSize(CCommandRing::GetAllocationSize(nCapacity)),
        m_pMemory(::operator new(m_nSize, std::align_val_t{16})),
        m_pRing(CCommandRing::Create(m_pMemory, nCapacity)) {}
  ~CTestRing() {
    if (m_pRing) m_pRing->Delete();
    ::operator delete(m_pMemory, std::align_val_t{16});
  }
  CTestRing(const CTestRing&) = delete;
  CTestRing& operator=(const CTestRing&) = delete;

  CCommandRing* operator->() { return m_pRing; }
  CCommandRing* Get() { return m_pRing; }

 private:
  size_t m_nSize;
  void* m_pMemory;
  CCommandRing* m_pRing;
};

inline CCommandRing::Record NumberedRecord(uint32_t n) {
  return {reinterpret_cast<void*>(uintptr_t{n} * 16 + 8), ~uintptr_t{n}, static_cast<float>(n & 0xFFFF),
          static_cast<uint16_t>(n | 1), static_cast<uint16_t>(n >> 16)};
}

// True when the record is NumberedRecord(n) in every field.
inline bool IsNumberedRecord(const CCommandRing::Record& r, uint32_t n) {
  const CCommandRing::Record e = NumberedRecord(n);
  return r.pObject == e.pObject && r.dwValue == e.dwValue && r.fTimeStep == e.fTimeStep && r.wFlags == e.wFlags &&
         r.wKind == e.wKind;
}

}  // namespace zeb2
