/*
 * Collects effect primitives from several threads into depth buckets, turns them into one
 * far-to-near chain, and hands the built vertices and draw records to the drawing thread. A frame
 * runs BeginFrame, then the registrations, then one EndRegistration per announced pass, then Draw.
 * The lock guards the pool, the bucket heads and the pass count, while the slot state hands a
 * slot's contents from the building thread to the drawing one. The pool and buckets exist once per
 * list, not per slot, so a new frame must not begin before the last one has been built.
 */
#include "engine/effect/objects/effect_display_list.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_shader_interface.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32.
constexpr size_t ListRound16(size_t n) { return (n + 15) & ~size_t{15}; }

// Slot states are written by the thread that ends a frame's last pass and read by the
// main thread; they go through atomic references so both see one order.
uint32_t LoadState(const uint32_t& dwState) {
  return std::atomic_ref<const uint32_t>(dwState).load(std::memory_order_acquire);
}

}  // namespace

// The texture set is read when the call arrives, so changing it later does not affect primitives
// already filed. The third argument is not used.
void CDX9EffectDisplayList::CEffectRegister::AddEffect(void* pItem, float fDepth, uint32_t) {
  m_pList->AddEffect(pItem, fDepth, m_pList->m_pCurrentTextureSet);
}

void CDX9EffectDisplayList::CEffectRegister::AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount) {
  m_pList->AddEffects(ppItems, pfDepths, dwCount, m_pList->m_pCurrentTextureSet);
}

CDX9EffectDisplayList::CDX9EffectDisplayList(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator,
                                             IEffectShader* pShader, uint32_t dwEntries, uint32_t dwSlots,
                                             uint32_t dwBuckets, S_EFFECT_DISPLAY_SLOT* pSlots,
                                             S_EFFECT_REGISTRATION* pPool, S_EFFECT_REGISTRATION** ppBuckets)
    : m_Register(this),
      m_pDevice(pDevice),
      m_pAllocator(pAllocator),
      m_pShader(pShader),
      m_pPool(pPool),
      m_dwEntryCapacity(dwEntries),
      m_dwSlotCount(dwSlots),
      m_dwCurrentSlot(dwSlots - 1),  // the first frame begins slot 0
      m_pSlots(pSlots),
      m_ppBuckets(ppBuckets),
      m_dwBucketCount(dwBuckets),
      m_hSlotDone(plat::CreateEvent(true, true)) {
  plat::InitializeCriticalSection(&m_Lock);
}

CDX9EffectDisplayList::~CDX9EffectDisplayList() {
  plat::DeleteCriticalSection(&m_Lock);
  if (m_hSlotDone != nullptr) plat::CloseHandle(m_hSlotDone);
}

// The list sits at the start of the block, followed by the slots, the pool, one record array per
// slot and the bucket heads, each part rounded to 16 bytes. Because the list comes first, freeing
// its address returns everything.
CDX9EffectDisplayList* CDX9EffectDisplayList::Create(uint32_t dwBucketCount, CDX9GraphicsDevice* pDevice,
                                                     uint32_t dwEntries, uint32_t dwVertexCount, uint32_t dwSlots,
                                                     IEffectShader* pShader, IMemoryAllocator* pAllocator) {
  if (pDevice == nullptr || pAllocator == nullptr || dwEntries == 0 || dwSlots == 0 || dwBucketCount == 0) {
    return nullptr;
  }
  // Keeps the stream's byte size within 32 bits, since the product is passed to CreateVertexStream
  // as a uint32_t.
  if (dwVertexCount == 0 || dwVertexCount > 0xFFFFFFFFu / sizeof(S_EFFECT_VERTEX)) return nullptr;
  const size_t nSlotsAt = ListRound16(sizeof(CDX9EffectDisplayList));
  const size_t nPoolAt = nSlotsAt + ListRound16(sizeof(S_EFFECT_DISPLAY_SLOT) * dwSlots);
  const size_t nRecordsAt = nPoolAt + ListRound16(sizeof(S_EFFECT_REGISTRATION) * dwEntries);
  const size_t nRecordBytes = ListRound16(sizeof(S_EFFECT_DRAW_RECORD) * dwEntries);
  const size_t nBucketsAt = nRecordsAt + nRecordBytes * dwSlots;
  const size_t nTotal = nBucketsAt + ListRound16(sizeof(S_EFFECT_REGISTRATION*) * dwBucketCount);
  // The block has to arrive zeroed: BeginFrame clears bucket heads only up to the farthest one
  // used, so it would not reach the others on the first frame.
  auto* pBlock = static_cast<uint8_t*>(pAllocator->CallocAligned(nTotal, 16));
  if (pBlock == nullptr) return nullptr;

  auto* pSlots = reinterpret_cast<S_EFFECT_DISPLAY_SLOT*>(pBlock + nSlotsAt);
  auto* pPool = reinterpret_cast<S_EFFECT_REGISTRATION*>(pBlock + nPoolAt);
  auto* ppBuckets = reinterpret_cast<S_EFFECT_REGISTRATION**>(pBlock + nBucketsAt);
  for (uint32_t i = 0; i < dwSlots; ++i) {
    S_EFFECT_DISPLAY_SLOT* pSlot = new (&pSlots[i]) S_EFFECT_DISPLAY_SLOT{};
    pSlot->pRecords = reinterpret_cast<S_EFFECT_DRAW_RECORD*>(pBlock + nRecordsAt + nRecordBytes * i);
    pSlot->dwState = kEffectSlotFree;
    EffectDrawContextInit(&pSlot->context);
  }
  auto* pList = new (pBlock) CDX9EffectDisplayList(pDevice, pAllocator, pShader, dwEntries, dwSlots, dwBucketCount,
                                                   pSlots, pPool, ppBuckets);
  // The reference is taken before the first step that can fail, because the failure path goes
  // through Destroy, which releases it.
  if (pShader != nullptr) pShader->AddRef();
  bool bReady = pList->m_hSlotDone != nullptr;
  for (uint32_t i = 0; bReady && i < dwSlots; ++i) {
    pSlots[i].pVertexStream =
        pDevice->CreateVertexStream(dwVertexCount * static_cast<uint32_t>(sizeof(S_EFFECT_VERTEX)), 1, nullptr);
    bReady = pSlots[i].pVertexStream != nullptr;
  }
  if (!bReady) {
    pList->Destroy();
    return nullptr;
  }
  return pList;
}

void CDX9EffectDisplayList::Destroy() {
  if (m_pShader != nullptr) m_pShader->Release();
  m_pShader = nullptr;
  for (uint32_t i = 0; i < m_dwSlotCount; ++i) {
    WaitWhileFilling(i, "Destroy");
    S_EFFECT_DISPLAY_SLOT& slot = m_pSlots[i];
    // A Create that failed part way leaves slots without a stream; they have nothing to release.
    if (slot.pVertexStream == nullptr) continue;
    if (slot.pLocked != nullptr) slot.pVertexStream->Unlock();
    slot.pLocked = nullptr;
    // A stream the device still draws from is unbound before it goes.
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    CDX9System::ReleaseResource(slot.pVertexStream);
    slot.pVertexStream = nullptr;
  }
  // The allocator pointer is copied out first, as the member is gone once the destructor has run.
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CDX9EffectDisplayList();
  pAllocator->Free(this);
}

uint32_t CDX9EffectDisplayList::GetSlotState(uint32_t i) const { return LoadState(m_pSlots[i].dwState); }

void CDX9EffectDisplayList::SetSlotState(uint32_t dwSlot, uint32_t dwState) {
  // This release store pairs with the acquire load in LoadState: a thread that reads the new state
  // also sees the records and vertices written before it.
  std::atomic_ref<uint32_t>(m_pSlots[dwSlot].dwState).store(dwState, std::memory_order_release);
}

bool CDX9EffectDisplayList::WaitWhileFilling(uint32_t dwSlot, const char* pszWho) {
  if (LoadState(m_pSlots[dwSlot].dwState) != kEffectSlotFilling) return true;
  plat::WaitForSingleObject(m_hSlotDone, kFillWaitMilliseconds);
  // The state decides, not the result of the wait, because the event belongs to the whole list and
  // does not say which slot is meant.
  if (LoadState(m_pSlots[dwSlot].dwState) != kEffectSlotFilling) return true;
  if (!m_bWaitReported) {
    m_bWaitReported = true;
    char szText[160];
    std::snprintf(szText, sizeof szText,
                  "CDX9EffectDisplayList::%s: a slot is still filling after %u ms; a registration pass never ended\n",
                  pszWho, kFillWaitMilliseconds);
    plat::OutputDebugStringA(szText);
  }
  return false;
}

bool CDX9EffectDisplayList::BeginFrame(uint32_t dwPasses, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                                       const S_SCENE_LIGHT_SET* pLights) {
  // A frame nobody closes would stay filling: at least one pass.
  if (pCamera == nullptr || dwPasses == 0) return false;
  if (GetPendingPasses() != 0) return false;
  // The last pass may still be building the current slot.
  if (!WaitWhileFilling(m_dwCurrentSlot, "BeginFrame")) return false;
  // The slots form a ring: with three of them, slot 2 is followed by (2 + 1) % 3 = 0. The current
  // index changes only after both waits succeed, so a frame refused up to here leaves it as it
  // was.
  const uint32_t dwSlot = (m_dwCurrentSlot + 1) % m_dwSlotCount;
  if (!WaitWhileFilling(dwSlot, "BeginFrame")) return false;
  m_dwCurrentSlot = dwSlot;
  S_EFFECT_DISPLAY_SLOT& slot = m_pSlots[dwSlot];

  plat::ResetEvent(m_hSlotDone);
  SetSlotState(dwSlot, kEffectSlotFilling);
  slot.dwRecordCount = 0;
  EffectDrawContextSetLights(&slot.context, pLights);
  slot.camera = *pCamera;
  if (pFog != nullptr) {
    slot.fog = *pFog;
  } else {
    // Only the mode is written; the other fog fields keep what an earlier frame left in the slot.
    slot.fog.dwMode = kEffectFogNone;
  }
  slot.dwListWord = m_dwListWord;
  slot.dwStencilMask = m_dwStencilMask;
  EffectDrawContextUpdate(&slot.context, pCamera->m_mView);

  m_Camera.SetFromCamera(pCamera);
  m_pCurrentTextureSet = nullptr;
  // A camera whose far is not beyond its near gives no depth range: the frame
  // registers nothing.
  const float fLog = FastLog(pCamera->m_fFar / pCamera->m_fNear);
  // With near 1 and far 1024 the log is 10 and the scale 0.1. A scale of 0 is the mark by which
  // FileLocked refuses every primitive of the frame.
  const float fScale = pCamera->m_fFar > pCamera->m_fNear && fLog > 0.0f ? 1.0f / fLog : 0.0f;

  plat::EnterCriticalSection(&m_Lock);
  // Registration may start only after BeginFrame has returned true: the pool and buckets are reset
  // here, and the vertex buffer is locked further down.
  m_dwPendingPasses = dwPasses;
  m_fDepthScale = std::isfinite(fScale) ? fScale : 0.0f;
  // No bucket beyond the farthest one holds a registration: only those up to it are cleared.
  std::memset(m_ppBuckets, 0, sizeof(S_EFFECT_REGISTRATION*) * (size_t{m_dwFarthestBucket} + 1));
  m_dwFarthestBucket = 0;
  m_dwEntriesInUse = 0;
  plat::LeaveCriticalSection(&m_Lock);

  // A slot that was filled but never drawn still holds its lock, which has to go before the buffer
  // is locked again.
  if (slot.pLocked != nullptr) slot.pVertexStream->Unlock();
  slot.pLocked = static_cast<S_EFFECT_VERTEX*>(slot.pVertexStream->Lock(0, 0, 0));
  if (slot.pLocked == nullptr) {
    // Pending passes and state are taken back, or the next BeginFrame would refuse because of a
    // frame that never opened.
    plat::EnterCriticalSection(&m_Lock);
    m_dwPendingPasses = 0;
    plat::LeaveCriticalSection(&m_Lock);
    SetSlotState(dwSlot, kEffectSlotFree);
    plat::SetEvent(m_hSlotDone);
    return false;
  }
  return true;
}

void CDX9EffectDisplayList::AddEffect(void* pItem, float fDepth, CDX9TexContext* pTextureSet) {
  // The log is computed before the lock is taken, to keep the hold short.
  const float fLog = FastLog(fDepth);
  plat::EnterCriticalSection(&m_Lock);
  FileLocked(pItem, fLog, pTextureSet);
  plat::LeaveCriticalSection(&m_Lock);
}

void CDX9EffectDisplayList::AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount,
                                       CDX9TexContext* pTextureSet) {
  plat::EnterCriticalSection(&m_Lock);
  for (uint32_t i = 0; i < dwCount; ++i) FileLocked(ppItems[i], FastLog(pfDepths[i]), pTextureSet);
  plat::LeaveCriticalSection(&m_Lock);
}

void CDX9EffectDisplayList::FileLocked(void* pItem, float fLog, CDX9TexContext* pTextureSet) {
  // Maps depths from near/far up to 1 onto 0 to 1; anything outside is dropped. With a scale of
  // 0.1, depth 0.125 has the log -3, so d is 0.7 and with 64 buckets the index is 44 (from 44.8).
  // Depth 1 gives d = 1 and is refused.
  const float d = m_fDepthScale == 0.0f ? -1.0f : fLog * m_fDepthScale + 1.0f;
  if (!(d >= 0.0f) || d >= 1.0f) return;
  uint32_t b = static_cast<uint32_t>(static_cast<float>(m_dwBucketCount) * d);
  if (b >= m_dwBucketCount) b = m_dwBucketCount - 1;
  S_EFFECT_REGISTRATION* pEntry;
  if (m_dwEntriesInUse < m_dwEntryCapacity) {
    pEntry = &m_pPool[m_dwEntriesInUse++];
    if (b > m_dwFarthestBucket) m_dwFarthestBucket = b;
  } else {
    // With the pool full, a primitive no nearer than the farthest bucket is dropped, so an entry
    // is only ever taken for something nearer.
    if (b >= m_dwFarthestBucket) return;
    // The latest registration of the farthest bucket gives up its entry.
    pEntry = m_ppBuckets[m_dwFarthestBucket];
    // If that empties the bucket, the farthest index moves down to the next occupied one, or stops
    // at b, which is filled below. Either way it names an occupied bucket, which the next eviction
    // needs to find an entry.
    m_ppBuckets[m_dwFarthestBucket] = pEntry->pNext;
    while (m_dwFarthestBucket > b && m_ppBuckets[m_dwFarthestBucket] == nullptr) --m_dwFarthestBucket;
  }
  pEntry->pItem = pItem;
  pEntry->pTextures = pTextureSet;
  pEntry->fDepth = d;
  pEntry->pNext = m_ppBuckets[b];
  m_ppBuckets[b] = pEntry;
}

uint32_t CDX9EffectDisplayList::GetEntriesInUse() {
  plat::EnterCriticalSection(&m_Lock);
  const uint32_t n = m_dwEntriesInUse;
  plat::LeaveCriticalSection(&m_Lock);
  return n;
}

uint32_t CDX9EffectDisplayList::GetFarthestBucket() {
  plat::EnterCriticalSection(&m_Lock);
  const uint32_t n = m_dwFarthestBucket;
  plat::LeaveCriticalSection(&m_Lock);
  return n;
}

uint32_t CDX9EffectDisplayList::GetPendingPasses() {
  plat::EnterCriticalSection(&m_Lock);
  const uint32_t n = m_dwPendingPasses;
  plat::LeaveCriticalSection(&m_Lock);
  return n;
}

void CDX9EffectDisplayList::EndRegistration(const CDX9EffectRenderer* pRenderer) {
  plat::EnterCriticalSection(&m_Lock);
  // A call with no pass pending is ignored, so the count cannot wrap below 0. Only the call that
  // brings it to 0 goes on to build.
  if (m_dwPendingPasses == 0 || --m_dwPendingPasses != 0) {
    plat::LeaveCriticalSection(&m_Lock);
    return;
  }
  // Far to near: each bucket's registrations (latest first) after the farther ones.
  S_EFFECT_REGISTRATION* pChain = nullptr;
  S_EFFECT_REGISTRATION** ppTail = &pChain;
  // Buckets are joined through the pNext links of their own entries, so afterwards a bucket's list
  // runs on into the nearer ones. The heads stay as they are until the next BeginFrame clears
  // them.
  for (uint32_t b = m_dwFarthestBucket + 1; b-- > 0;) {
    for (S_EFFECT_REGISTRATION* p = m_ppBuckets[b]; p != nullptr; p = p->pNext) {
      *ppTail = p;
      ppTail = &p->pNext;
    }
    *ppTail = nullptr;
  }
  // The chain is read without the lock from here on. That holds as long as nobody registers
  // outside an open pass; BeginFrame will not reuse the pool while this slot is filling.
  plat::LeaveCriticalSection(&m_Lock);

  S_EFFECT_DISPLAY_SLOT* pSlot = &m_pSlots[m_dwCurrentSlot];
  if (pRenderer != nullptr) {
    // The entry capacity is also the length of the slot's record array, so it serves as the limit
    // for the build.
    pRenderer->Build(&m_Builder, pChain, pSlot, m_dwEntryCapacity);
  } else {
    pSlot->dwRecordCount = 0;
  }
  SetSlotState(m_dwCurrentSlot, kEffectSlotReady);
  plat::SetEvent(m_hSlotDone);
}

bool CDX9EffectDisplayList::Draw(CDX9EffectRenderer* pRenderer, const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra) {
  if (!WaitWhileFilling(m_dwCurrentSlot, "Draw")) return false;
  S_EFFECT_DISPLAY_SLOT& slot = m_pSlots[m_dwCurrentSlot];
  // The buffer has been locked since BeginFrame and must be unlocked before the device draws from
  // it. Clearing the pointer keeps a later BeginFrame or Destroy from unlocking it twice.
  if (slot.pLocked != nullptr) slot.pVertexStream->Unlock();
  slot.pLocked = nullptr;
  SetSlotState(m_dwCurrentSlot, kEffectSlotDrawing);
  const bool bDrawn = pRenderer != nullptr && pRenderer->DrawSlot(&slot, m_pShader, pLights, dwExtra);
  // The slot becomes free even when there is no renderer or it drew nothing, so the ring keeps
  // moving.
  SetSlotState(m_dwCurrentSlot, kEffectSlotFree);
  return bDrawn;
}

}  // namespace zeb2
