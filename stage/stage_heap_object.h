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
