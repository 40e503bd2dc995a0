// A growable array of 32-bit values, used for scratch lists by the game data and the
// battle code. An array may start on inline storage of the object that contains it;
// when it grows beyond that, its storage comes from the block heap's engine allocator
// and the array owns it.
#pragma once

#include <cstdint>

class CU32Array {
 public:
  // An empty array without storage.
  CU32Array() = default;
  // An empty array on dwCapacity values of caller storage, which it never frees.
  CU32Array(uint32_t* pInline, uint32_t dwCapacity);
  ~CU32Array() { FreeBuffer(); }
  CU32Array(const CU32Array&) = delete;
  CU32Array& operator=(const CU32Array&) = delete;

  // Appends a value, moving to a larger engine-allocator block when the storage is
  // full. False (array unchanged) when no larger block can be had.
  bool Add(uint32_t dwValue);
  // Removes element dwIndex, moving the later elements one place down; nothing
  // happens when dwIndex is not below the count.
  void RemoveAt(uint32_t dwIndex);
  // Frees owned storage through the engine allocator and forgets the storage; the
  // array is then empty. Caller storage is only forgotten.
  void FreeBuffer();

  uint32_t GetCount() const { return m_dwCount; }
  uint32_t GetCapacity() const { return m_dwCapacity; }
  bool IsOwned() const { return m_bOwned; }
  uint32_t* GetData() { return m_pdwData; }
  const uint32_t* GetData() const { return m_pdwData; }
  // dwIndex must be below the count.
  uint32_t operator[](uint32_t dwIndex) const { return m_pdwData[dwIndex]; }

 private:
  uint32_t* m_pdwData = nullptr;
  uint32_t m_dwCapacity = 0;
  uint32_t m_dwCount = 0;
  bool m_bOwned = false;
};
