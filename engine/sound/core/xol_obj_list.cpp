/*
 * Links objects through pointers kept in the objects themselves, so no call allocates and an
 * object can be on only one list at a time. Head, tail and count change together.
 */
#include "engine/sound/core/xol_obj_list.h"

#include "engine/sound/core/xol_common.h"

void XolObjList::Append(XolObj* pObj) {
  if (!XOL_CHECK(pObj)) return;
  pObj->m_pNext = nullptr;
  pObj->m_pPrev = m_pTail;
  if (m_pTail) {
    XOL_CHECK(!m_pTail->m_pNext);
    m_pTail->m_pNext = pObj;
  } else {
    XOL_CHECK(m_dwCount == 0);
    XOL_CHECK(!m_pHead);
    m_pHead = pObj;
  }
  m_pTail = pObj;
  ++m_dwCount;
}

XolObj* XolObjList::TakeHead() {
  XolObj* pObj = m_pHead;
  if (!pObj) return nullptr;
  if (!XOL_CHECK(m_dwCount != 0)) return nullptr;
  XOL_CHECK(!pObj->m_pPrev);
  XolObj* pNext = pObj->m_pNext;
  m_pHead = pNext;
  --m_dwCount;
  if (pNext) {
    XOL_CHECK(pNext->m_pPrev == pObj);
    pNext->m_pPrev = nullptr;
  } else {
    XOL_CHECK(m_dwCount == 0);
    XOL_CHECK(m_pTail == pObj);
    m_pTail = nullptr;
  }
  // Cleared links keep the object from pointing into a list it has left.
  pObj->m_pNext = pObj->m_pPrev = nullptr;
  return pObj;
}

void XolObjList::Remove(XolObj* pObj) {
  if (!XOL_CHECK(pObj)) return;
  if (!XOL_CHECK((m_pHead && m_pTail) || (!m_pHead && !m_pTail))) return;
  if (!XOL_CHECK(m_dwCount != 0)) return;
  // A missing neighbour means pObj is an end of the list, so it must be on this one.
  if (pObj->m_pPrev) pObj->m_pPrev->m_pNext = pObj->m_pNext;
  else m_pHead = pObj->m_pNext;
  if (pObj->m_pNext) pObj->m_pNext->m_pPrev = pObj->m_pPrev;
  else m_pTail = pObj->m_pPrev;
  --m_dwCount;
  pObj->m_pNext = pObj->m_pPrev = nullptr;
}
