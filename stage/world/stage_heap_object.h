// Base of the stage's singletons: each lives in a 16-byte aligned block of the game
// heap, zeroed, and returns it to the heap when deleted.
#pragma once

#include <cstddef>
#include <new>

class CStageHeapObject {
 public:
  virtual ~CStageHeapObject() = default;
  // Throws std::bad_alloc when the heap has no room (CreateStageSingleton catches it).
  static void* operator new(size_t nSize);
  static void operator delete(void* p);
};

// The managers' record tables: nCount zeroed records in one 16-byte aligned block of
// the game heap; null when nCount is 0 or the heap has no room.
void* AllocateZeroedStageBlock(size_t nSize);
void FreeStageBlock(void* p);

template <typename T>
T* AllocateZeroedStageArray(size_t nCount) {
  return static_cast<T*>(AllocateZeroedStageBlock(sizeof(T) * nCount));
}

template <typename T>
void FreeStageArray(T*& p) {
  FreeStageBlock(p);
  p = nullptr;
}

// Builds the singleton unless it exists; it stays null when the heap has no room.
template <typename T>
T* CreateStageSingleton(T*& pSingleton) {
  if (pSingleton == nullptr) {
    try {
      pSingleton = new T();
    } catch (const std::bad_alloc&) {
      pSingleton = nullptr;
    }
  }
  return pSingleton;
}
