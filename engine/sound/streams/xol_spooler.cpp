/*
 * Decodes a stream ahead of play into a ring of borrowed memory. Start seeks the loader and
 * launches a thread whose passes append chunks behind the filled part, while Read takes bytes from
 * the front and wakes the thread again. Both sides share the read position, the fill and the stop
 * and end flags under the ring lock. The main lock serialises starting and stopping, and is taken
 * before the ring lock where both are needed. SetBuffer has to come before Start, and the memory
 * must stay valid until the thread has been stopped.
 */
#include "engine/sound/streams/xol_spooler.h"

#include <algorithm>
#include <cstring>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/streams/xol_str_loader.h"

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::HRESULT;
using plat::S_OK;

namespace {

constexpr uint32_t kSpoolerStackSize = 64 * 1024;
// Upper bound of one decode step, so that the thread looks at the stop flag and publishes new
// bytes at short intervals.
constexpr uint32_t kSpoolerChunk = 4096;

// Enters a critical section for a scope.
class CSpoolerLockGuard {
 public:
  explicit CSpoolerLockGuard(plat::CRITICAL_SECTION* p) : m_p(p) { plat::EnterCriticalSection(m_p); }
  ~CSpoolerLockGuard() { plat::LeaveCriticalSection(m_p); }
  CSpoolerLockGuard(const CSpoolerLockGuard&) = delete;
  CSpoolerLockGuard& operator=(const CSpoolerLockGuard&) = delete;

 private:
  plat::CRITICAL_SECTION* m_p;
};

}  // namespace

CXolSpooler::CXolSpooler() {
  plat::InitializeCriticalSection(&m_MainLock);
  plat::InitializeCriticalSection(&m_RingLock);
}

CXolSpooler::~CXolSpooler() {
  Stop();
  plat::DeleteCriticalSection(&m_RingLock);
  plat::DeleteCriticalSection(&m_MainLock);
}

HRESULT CXolSpooler::SetBuffer(void* pMemory, uint32_t dwSize) {
  if (!pMemory || dwSize < kXolSpoolerMinRing || dwSize > kXolSpoolerMaxRing) return E_INVALIDARG;
  CSpoolerLockGuard main(&m_MainLock);
  // Stop enters the main lock again on the same thread, which a critical section allows. The
  // decoding thread must be gone before m_pRing changes, because it writes there without holding a
  // lock.
  Stop();
  m_pRing = static_cast<uint8_t*>(pMemory);
  m_dwCapacity = dwSize;
  return S_OK;
}

void CXolSpooler::ForgetBuffer() {
  CSpoolerLockGuard main(&m_MainLock);
  Stop();
  m_pRing = nullptr;
  m_dwCapacity = 0;
  CSpoolerLockGuard ring(&m_RingLock);
  m_dwRingSize = 0;
}

HRESULT CXolSpooler::Start(CXolStrLoader* pLoader, uint32_t dwPosition, uint32_t dwUnit) {
  CSpoolerLockGuard main(&m_MainLock);
  Stop();
  if (!pLoader) return E_INVALIDARG;
  const uint32_t dwBlockAlign = pLoader->GetFormat().Format.nBlockAlign;
  if (!XOL_CHECK(dwBlockAlign) || !m_pRing) return E_INVALIDARG;
  uint64_t qwFrame = 0;
  const uint64_t qwTotal = pLoader->GetTotalSamples();
  // Converted in 64 bits so that the products do not wrap: 1500 ms at 44100 Hz is frame 66150, and
  // 2500 ten-thousandths of 1000000 frames is frame 250000.
  switch (dwUnit) {
    case XOL_SPOOL_UNIT_FRAMES: qwFrame = dwPosition; break;
    case XOL_SPOOL_UNIT_MILLISECONDS:
      qwFrame = uint64_t{dwPosition} * pLoader->GetFormat().Format.nSamplesPerSec / 1000;
      break;
    case XOL_SPOOL_UNIT_TEN_THOUSANDTHS: qwFrame = uint64_t{dwPosition} * qwTotal / 10000; break;
    default: return E_INVALIDARG;
  }
  // The end itself is refused too, so 10000 ten-thousandths is never a valid start.
  if (qwFrame >= qwTotal) return E_INVALIDARG;
  if (HRESULT hr = pLoader->Seek(static_cast<uint32_t>(qwFrame)); plat::FAILED(hr)) return hr;
  {
    CSpoolerLockGuard ring(&m_RingLock);
    // Cut down to whole sample frames so that no frame straddles the wrap: 131072 bytes with
    // 6-byte frames leave 131070.
    m_dwRingSize = m_dwCapacity - m_dwCapacity % dwBlockAlign;
    m_dwReadPosition = 0;
    m_dwFill = 0;
    m_dwStop = 0;
    m_bAfterLoopSeek = false;
    m_bEnded = false;
  }
  m_pStrLoader = pLoader;
  m_dwStartPosition = static_cast<uint32_t>(qwFrame);
  m_dwLoopStart = pLoader->GetLoopStart();
  // Auto-reset and created signalled, so the first pass decodes at once instead of waiting for a
  // Read.
  m_hWakeEvent = plat::CreateEvent(false, true);
  if (!m_hWakeEvent) {
    m_pStrLoader = nullptr;
    return E_FAIL;
  }
  m_hThread = plat::CreateThread(kSpoolerStackSize, &ThreadMain, this, 0, &m_dwThreadId);
  if (!m_hThread) {
    plat::CloseHandle(m_hWakeEvent);
    m_hWakeEvent = nullptr;
    m_pStrLoader = nullptr;
    // m_bEnded was cleared above for a thread that never came to run; left so, IsDecoding would
    // promise bytes that cannot come.
    CSpoolerLockGuard ring(&m_RingLock);
    m_bEnded = true;
    return E_FAIL;
  }
  return S_OK;
}

void CXolSpooler::Stop() {
  CSpoolerLockGuard main(&m_MainLock);
  if (m_hThread) {
    {
      // The ring lock is let go before the wait below, because the thread needs it to see the flag
      // and finish. The main lock can stay held, since the thread's own code does not take it.
      CSpoolerLockGuard ring(&m_RingLock);
      m_dwStop = 1;
    }
    // A thread with a full ring sleeps on this event and would otherwise never see the stop flag.
    plat::SetEvent(m_hWakeEvent);
    plat::WaitForSingleObject(m_hThread, plat::INFINITE);
    plat::CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
  }
  if (m_hWakeEvent) {
    plat::CloseHandle(m_hWakeEvent);
    m_hWakeEvent = nullptr;
  }
  m_pStrLoader = nullptr;
  CSpoolerLockGuard ring(&m_RingLock);
  m_bEnded = true;
  m_dwFill = 0;
  m_dwReadPosition = 0;
}

HRESULT CXolSpooler::Read(void* pDestination, uint32_t dwBytes) {
  HRESULT hr = S_OK;
  {
    CSpoolerLockGuard ring(&m_RingLock);
    if (m_dwFill < dwBytes || m_dwRingSize == 0) {
      hr = plat::S_FALSE;
    } else {
      // The copy is split at the wrap: in a ring of 131072 bytes, 4096 bytes from position 129024
      // come as 2048 from there and 2048 from the start. Without a wrap the second part is empty.
      const uint32_t dwFirst = std::min(dwBytes, m_dwRingSize - m_dwReadPosition);
      auto* pOut = static_cast<uint8_t*>(pDestination);
      std::memcpy(pOut, m_pRing + m_dwReadPosition, dwFirst);
      std::memcpy(pOut + dwFirst, m_pRing, dwBytes - dwFirst);
      m_dwReadPosition = static_cast<uint32_t>((uint64_t{m_dwReadPosition} + dwBytes) % m_dwRingSize);
      m_dwFill -= dwBytes;
    }
  }
  if (m_hWakeEvent) plat::SetEvent(m_hWakeEvent);
  return hr;
}

uint32_t CXolSpooler::GetFill() {
  CSpoolerLockGuard ring(&m_RingLock);
  return m_dwFill;
}

uint32_t CXolSpooler::GetFillLevel() {
  CSpoolerLockGuard main(&m_MainLock);
  CSpoolerLockGuard ring(&m_RingLock);
  if (!m_hThread || m_bEnded || m_dwRingSize == 0) return 0;
  // Widened first, since a full 4 MiB ring times 10000 does not fit in 32 bits.
  return static_cast<uint32_t>(uint64_t{m_dwFill} * 10000 / m_dwRingSize);
}

bool CXolSpooler::IsDecoding() {
  CSpoolerLockGuard ring(&m_RingLock);
  return !m_bEnded;
}

uint32_t CXolSpooler::GetRingSize() {
  CSpoolerLockGuard ring(&m_RingLock);
  return m_dwRingSize;
}

void CXolSpooler::SetThreadPriority(int nPriority) {
  CSpoolerLockGuard main(&m_MainLock);
  if (m_hThread) plat::SetThreadPriority(m_hThread, nPriority);
}

uint32_t CXolSpooler::ThreadMain(void* pParameter) {
  auto* pThis = static_cast<CXolSpooler*>(pParameter);
  while (!pThis->ThreadPass()) {
  }
  CSpoolerLockGuard ring(&pThis->m_RingLock);
  pThis->m_bEnded = true;
  return 0;
}

// One pass; true when the thread is to end.
bool CXolSpooler::ThreadPass() {
  plat::WaitForSingleObject(m_hWakeEvent, plat::INFINITE);
  plat::EnterCriticalSection(&m_RingLock);
  if (!m_dwStop && m_pRing && m_dwRingSize) {
    // The first free byte lies behind the filled part: read position 129024 with 4096 bytes filled
    // gives 2048 in a ring of 131072.
    const uint32_t dwWrite = static_cast<uint32_t>((uint64_t{m_dwReadPosition} + m_dwFill) % m_dwRingSize);
    const uint32_t dwFree = m_dwRingSize - m_dwFill;
    if (dwFree) {
      // Decoding runs unlocked so that Read need not wait for it. A Read meanwhile moves the read
      // position up and the fill down by the same amount, so dwWrite stays right and the free part
      // can only grow.
      plat::LeaveCriticalSection(&m_RingLock);
      // The decoder writes only into the free part, which the reader never touches.
      uint32_t dwBytes = std::min({dwFree, m_dwRingSize - dwWrite, kSpoolerChunk});
      // dwBytes goes in as the room up to the wrap, at most one chunk, and comes back as the bytes
      // decoded.
      const HRESULT hr = m_pStrLoader->Read(m_pRing + dwWrite, &dwBytes);
      bool bFailed = plat::FAILED(hr);
      if (!bFailed && dwBytes == 0) {
        // The end of the data: on from the loop start. Nothing decoded right after such
        // a seek means there is nothing to loop over.
        bFailed = m_bAfterLoopSeek || plat::FAILED(m_pStrLoader->Seek(m_dwLoopStart));
        m_bAfterLoopSeek = true;
      } else if (!bFailed) {
        m_bAfterLoopSeek = false;
      }
      plat::EnterCriticalSection(&m_RingLock);
      if (bFailed) {
        // Bytes that were not decoded are never counted: the spooler stops, and the
        // streaming buffer sees no more bytes coming.
        m_dwStop = 1;
      } else {
        m_dwFill += dwBytes;
        // The thread wakes itself until the ring is full, and after that only a Read or Stop wakes
        // it. After a loop seek the fill has not grown, so this also brings on the pass that
        // decodes from the loop start.
        if (m_dwFill < m_dwRingSize) plat::SetEvent(m_hWakeEvent);
      }
    }
  }
  const bool bStop = m_dwStop != 0;
  plat::LeaveCriticalSection(&m_RingLock);
  return bStop;
}
