// The library's intrusive doubly linked list: free lists and active lists of the
// managers. Listed objects begin with their links.
#pragma once

#include <cstdint>

struct XolObj {
  XolObj* m_pNext = nullptr;
  XolObj* m_pPrev = nullptr;
};

class XolObjList {
 public:
  void Append(XolObj* pObj);
  // The head, unlinked; null when the list is empty.
  XolObj* TakeHead();
  void Remove(XolObj* pObj);
  void Clear() {
    m_pHead = m_pTail = nullptr;
    m_dwCount = 0;
  }

  XolObj* GetHead() const { return m_pHead; }
  XolObj* GetTail() const { return m_pTail; }
  uint32_t GetCount() const { return m_dwCount; }

 private:
  XolObj* m_pHead = nullptr;
  XolObj* m_pTail = nullptr;
  uint32_t m_dwCount = 0;
};
