/*
 * Hands out zeroed, 16-byte aligned blocks of the game heap in two ways: the class operator new
 * throws when the heap is full, the plain allocator returns null.
 */
#include "stage/world/stage_heap_object.h"

#include <cstring>

#include "app/core/game_heap.h"

void* CStageHeapObject::operator new(size_t nSize) {
  void* p = GameHeapAlloc(16, nSize);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, nSize);
  return p;
}

void CStageHeapObject::operator delete(void* p) { FreeStageBlock(p); }

void* AllocateZeroedStageBlock(size_t nSize) {
  if (nSize == 0) return nullptr;
  void* p = GameHeapAlloc(16, nSize);
  if (p != nullptr) std::memset(p, 0, nSize);
  return p;
}

void FreeStageBlock(void* p) {
  if (p != nullptr) GetGameHeap().Free(p);
}
