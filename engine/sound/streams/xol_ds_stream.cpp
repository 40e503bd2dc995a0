/*
 * Plays a spooler's decoded bytes through a DirectSound buffer used as a ring of equal blocks.
 * Start sizes and fills the buffer, arms a notification at the end of each block and starts a
 * refill thread, which waits for these events, counts what was played and writes fresh bytes
 * behind the play cursor. Positions are kept in stream bytes: played, written, and loaded but not
 * yet played. One lock guards this state, but waits for the thread happen outside it. Stop undoes
 * Start and is also the way out of a Start that fails halfway.
 */
#include "engine/sound/streams/xol_ds_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/streams/xol_spooler.h"
#include "engine/sound/streams/xol_str_loader.h"

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::E_UNEXPECTED;
using plat::HRESULT;
using plat::S_OK;

namespace {

// Longest sleep of a refill pass. A block lasts at most 200 ms at the nominal rate, so while
// playing the notifications normally come first, and the timeout only keeps the device checks
// going without them.
constexpr uint32_t kRefillWaitMs = 250;
constexpr uint32_t kStreamPollMs = 10;
// A buffer that stays lost while the stream starts is given up after this many tries.
constexpr int kStreamRestoreTries = 100;

// Holds the lock for a scope, so early returns release it too.
class CStreamLockGuard {
 public:
  explicit CStreamLockGuard(plat::CRITICAL_SECTION* p) : m_p(p) { plat::EnterCriticalSection(m_p); }
  ~CStreamLockGuard() { plat::LeaveCriticalSection(m_p); }
  CStreamLockGuard(const CStreamLockGuard&) = delete;
  CStreamLockGuard& operator=(const CStreamLockGuard&) = delete;

 private:
  plat::CRITICAL_SECTION* m_p;
};

}  // namespace

XolDSStream::XolDSStream() { plat::InitializeCriticalSection(&m_Lock); }

// The refill thread uses the lock, so it must have ended before the lock is deleted.
XolDSStream::~XolDSStream() {
  ReleaseDirectSound();
  plat::DeleteCriticalSection(&m_Lock);
}

HRESULT XolDSStream::Init(plat::IDirectSound8* pDS, uint32_t dwBlockCount) {
  // Runs ahead of the argument checks: a failed Init leaves the stream stopped and without a
  // device.
  ReleaseDirectSound();
  if (!pDS) return plat::E_POINTER;
  if (dwBlockCount == 0) dwBlockCount = 8;
  // The upper limit of 20 matches the notification array in Start, which has 21 entries: one per
  // block and one for the stop event.
  if (dwBlockCount < 5 || dwBlockCount > 20) return E_INVALIDARG;
  CStreamLockGuard lock(&m_Lock);
  pDS->AddRef();
  m_pDS = pDS;
  m_dwBlockCount = dwBlockCount;
  // Init clears the callback, so SetStateCallback has to be called after it.
  m_pfnCallback = nullptr;
  m_pvContext = nullptr;
  m_qwPlayedPosition = 0;
  m_dwBlockAlign = 0;
  m_qwTotalBytes = 0;
  return S_OK;
}

void XolDSStream::ReleaseDirectSound() {
  // Called before the lock is taken, because Stop waits for a thread that needs this lock.
  Stop();
  CStreamLockGuard lock(&m_Lock);
  if (m_pDS) m_pDS->Release();
  m_pDS = nullptr;
}

void XolDSStream::SetStateCallback(PFN_XOL_DSSTREAM_STATE pfnCallback, void* pvContext) {
  CStreamLockGuard lock(&m_Lock);
  m_pfnCallback = pfnCallback;
  m_pvContext = pvContext;
}

// The caller holds m_Lock, and so the callback runs with it held, only on a real change and
// possibly on the refill thread. A callback must not call Stop from there: the thread would wait
// for itself.
void XolDSStream::SetState(uint32_t dwState) {
  if (m_dwState == dwState) return;
  m_dwState = dwState;
  if (m_pfnCallback) m_pfnCallback(0, dwState, m_pvContext);
}

// Silences the buffer but keeps the object, for use on the refill thread. Stopping also signals
// m_hStopEvent through the stop notification.
void XolDSStream::StopBuffer() {
  if (m_pDSBuffer) m_pDSBuffer->Stop();
}

// The null pointer tells the other methods, which test it under the lock, that there is no buffer.
void XolDSStream::ReleaseBuffer() {
  if (m_pDSBuffer) m_pDSBuffer->Release();
  m_pDSBuffer = nullptr;
}

// Blocks until the ring is full or decoding stops, with no time limit, and so must run without
// m_Lock.
HRESULT XolDSStream::WaitForFullRing() {
  // A spooler that stopped decoding (a failed decode, an empty stream) fills no more.
  while (m_pSpooler->GetFill() < m_pSpooler->GetRingSize()) {
    if (!m_pSpooler->IsDecoding()) return E_FAIL;
    plat::Sleep(kStreamPollMs);
  }
  return S_OK;
}

HRESULT XolDSStream::Start(CXolSpooler* pSpooler, int32_t lVolume, uint32_t dwLoopCount, uint32_t dwFlags,
                           const plat::GUID& algorithm3D) {
  // A running stream is ended even if the arguments are then refused.
  Stop();
  if (!m_pDS) return plat::CO_E_NOTINITIALIZED;
  if (!pSpooler) return E_INVALIDARG;
  CXolStrLoader* pLoader = pSpooler->GetLoader();
  if (!pLoader) return E_UNEXPECTED;

  plat::WAVEFORMATEXTENSIBLE fmt{};
  pLoader->GetFormat(&fmt);
  const uint32_t dwBlockAlign = pLoader->GetBlockAlign();
  const uint64_t qwTotal = pLoader->GetTotalBytes();
  const uint32_t dwChannels = fmt.Format.nChannels;
  if (dwChannels == 0 || dwBlockAlign == 0 || qwTotal == 0) return E_UNEXPECTED;
  // A block is a fifth of a second cut down to whole units of 256 * dwBlockAlign bytes. At 44,100
  // Hz and 4 bytes, 176,400 / 5 = 35,280 becomes 34 * 1,024 = 34,816, and 8 blocks make 278,528. A
  // rate below 1,280 Hz gives 0 and is refused below.
  const uint64_t qwUnit = 256ull * dwBlockAlign;
  if (qwUnit % dwChannels != 0) return E_UNEXPECTED;
  uint64_t qwBlock = uint64_t{fmt.Format.nSamplesPerSec} * dwBlockAlign / 5;
  qwBlock -= qwBlock % qwUnit;
  const uint64_t qwBufferSize = qwBlock * m_dwBlockCount;
  if (qwBlock == 0 || qwBufferSize > plat::DSBSIZE_MAX) return E_UNEXPECTED;
  // Reads ask for up to one block at a time, so the ring must be able to hold one.
  if (pSpooler->GetRingSize() < qwBlock) return E_UNEXPECTED;
  const uint64_t qwLoopStartBytes = uint64_t{dwBlockAlign} * pSpooler->GetLoopStart();
  // The looped part must be at least as long as the buffer. Running past the end by less than a
  // buffer then lands inside the stream after one wrap, which the position sums below rely on.
  if (dwLoopCount != 0 && (qwLoopStartBytes >= qwTotal || qwTotal - qwLoopStartBytes < qwBufferSize))
    return E_UNEXPECTED;

  {
    CStreamLockGuard lock(&m_Lock);
    m_pSpooler = pSpooler;
    m_dwBlockAlign = dwBlockAlign;
    m_qwTotalBytes = qwTotal;
    m_qwLoopStartBytes = qwLoopStartBytes;
    m_qwPlayedPosition = uint64_t{dwBlockAlign} * pSpooler->GetStartPosition();
    m_dwNotifySize = static_cast<uint32_t>(qwBlock);
    m_dwDSBufferSize = static_cast<uint32_t>(qwBufferSize);
  }

  uint32_t dwCreate = dwFlags | plat::DSBCAPS_GETCURRENTPOSITION2 | plat::DSBCAPS_CTRLPOSITIONNOTIFY |
                      plat::DSBCAPS_CTRLVOLUME;
  // Multichannel formats with a speaker mask ask for hardware mixing first; if that fails, the
  // retry below names no location and leaves the choice to DirectSound.
  if (fmt.Format.wFormatTag == plat::WAVE_FORMAT_EXTENSIBLE && fmt.dwChannelMask != 0)
    dwCreate = (dwCreate & ~plat::DSBCAPS_LOCSOFTWARE) | plat::DSBCAPS_LOCHARDWARE;
  // DirectSound takes 3D control only on mono buffers. Pan control is dropped as well, so SetPan
  // answers S_FALSE for such streams.
  if (dwChannels >= 2) dwCreate &= ~(plat::DSBCAPS_CTRL3D | plat::DSBCAPS_CTRLPAN);
  plat::DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = dwCreate;
  desc.dwBufferBytes = m_dwDSBufferSize;
  desc.lpwfxFormat = &fmt.Format;
  // DirectSound expects GUID_NULL here when the buffer has no 3D control.
  desc.guid3DAlgorithm = (dwCreate & plat::DSBCAPS_CTRL3D) ? algorithm3D : plat::GUID_NULL;
  plat::IDirectSoundBuffer* pFirst = nullptr;
  HRESULT hr = m_pDS->CreateSoundBuffer(&desc, &pFirst, nullptr);
  if (plat::FAILED(hr) && (desc.dwFlags & plat::DSBCAPS_LOCHARDWARE)) {
    desc.dwFlags &= ~plat::DSBCAPS_LOCHARDWARE;
    hr = m_pDS->CreateSoundBuffer(&desc, &pFirst, nullptr);
  }
  if (plat::FAILED(hr)) return hr;
  void* pvBuffer8 = nullptr;
  // The query adds a reference of its own, so the first interface is released whether it succeeds
  // or not.
  hr = pFirst->QueryInterface(plat::IID_IDirectSoundBuffer8, &pvBuffer8);
  pFirst->Release();
  if (plat::FAILED(hr)) return hr;
  plat::DSBCAPS caps{};
  caps.dwSize = sizeof caps;
  {
    CStreamLockGuard lock(&m_Lock);
    m_pDSBuffer = static_cast<plat::IDirectSoundBuffer8*>(pvBuffer8);
    hr = m_pDSBuffer->GetCaps(&caps);
    m_dwCapsFlags = plat::SUCCEEDED(hr) ? caps.dwFlags : 0;
  }
  if (plat::FAILED(hr)) {
    Stop();
    return hr;
  }
  XOL_CHECK(m_dwCapsFlags & 0x00000100);
  XOL_CHECK(m_dwCapsFlags & 0x00010000);

  m_hQuitEvent = plat::CreateEvent(false, false);
  m_hNotifyEvent = plat::CreateEvent(false, false);
  m_hStopEvent = plat::CreateEvent(false, false);
  if (!m_hQuitEvent || !m_hNotifyEvent || !m_hStopEvent || !(m_dwCapsFlags & plat::DSBCAPS_CTRLPOSITIONNOTIFY)) {
    Stop();
    return E_FAIL;
  }
  {
    void* pvNotify = nullptr;
    hr = m_pDSBuffer->QueryInterface(plat::IID_IDirectSoundNotify, &pvNotify);
    if (plat::FAILED(hr)) {
      Stop();
      return E_FAIL;
    }
    auto* pNotify = static_cast<plat::IDirectSoundNotify*>(pvNotify);
    plat::DSBPOSITIONNOTIFY aPositions[21];
    // Marks the last byte of each block: with blocks of 34,816 bytes, 34,815, then 69,631 and so
    // on. DirectSound wants ascending offsets with the stop entry last, and the buffer not playing
    // while they are set.
    for (uint32_t i = 0; i < m_dwBlockCount; ++i) aPositions[i] = {m_dwNotifySize * (i + 1) - 1, m_hNotifyEvent};
    aPositions[m_dwBlockCount] = {plat::DSBPN_OFFSETSTOP, m_hStopEvent};
    hr = pNotify->SetNotificationPositions(m_dwBlockCount + 1, aPositions);
    pNotify->Release();
    if (plat::FAILED(hr)) {
      Stop();
      return hr;
    }
  }

  // Filling the ring first lets the initial reads find their data with little waiting.
  if (plat::FAILED(hr = WaitForFullRing())) {
    Stop();
    return hr;
  }

  {
    CStreamLockGuard lock(&m_Lock);
    // Loaded bytes are stream bytes in the buffer that have not been played; silence is not
    // counted.
    m_dwBufLoadSize = m_dwDSBufferSize;
    m_qwWritePosition = m_qwPlayedPosition + m_dwDSBufferSize;
    m_dwLoopCount = dwLoopCount;
    m_bEndFlag = 0;
    m_bEnded = 0;
    m_dwLastPlayCursor = 0;
    m_dwNextWriteOffset = 0;
    // The first fill may already reach the end. With a total of 1,000, a start at 900 and a buffer
    // of 400, the write position would be 1,300. Without loops, 100 bytes are loaded and the end
    // flag is set; with a loop start of 200, writing goes on at 1,300 % 1,000 + 200 = 500.
    if (m_qwWritePosition >= m_qwTotalBytes) {
      if (m_dwLoopCount == 0) {
        m_dwBufLoadSize = static_cast<uint32_t>(m_qwTotalBytes - m_qwPlayedPosition);
        m_qwWritePosition = m_qwTotalBytes;
        m_bEndFlag = 1;
      } else {
        // Loops are counted when writing passes the end, so the count can drop before the loop is
        // heard.
        if (m_dwLoopCount != XOL_LOOP_FOREVER) --m_dwLoopCount;
        m_qwWritePosition = m_qwWritePosition % m_qwTotalBytes + m_qwLoopStartBytes;
      }
    }
  }

  // The first fill: the whole buffer, the bytes past the stream's end silent.
  for (int nTry = 0;; ++nTry) {
    // Only a lost buffer is tried again, for about a second in all; any other result leaves the
    // loop at once.
    hr = m_pDSBuffer->Restore();
    if (hr != plat::DSERR_BUFFERLOST || nTry + 1 >= kStreamRestoreTries) break;
    plat::Sleep(kStreamPollMs);
  }
  if (plat::FAILED(hr)) {
    Stop();
    return hr;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  hr = m_pDSBuffer->Lock(0, m_dwDSBufferSize, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER);
  if (plat::FAILED(hr)) {
    Stop();
    return hr;
  }
  // The reads below need one unbroken span over the whole buffer, so a second span is refused.
  if (p2 || !XOL_CHECK(n1 == m_dwDSBufferSize)) {
    m_pDSBuffer->Unlock(p1, n1, p2, n2);
    Stop();
    return E_UNEXPECTED;
  }
  auto* pBytes = static_cast<uint8_t*>(p1);
  uint32_t dwDone = 0;
  while (dwDone < m_dwBufLoadSize) {
    const uint32_t n = std::min(m_dwNotifySize, m_dwBufLoadSize - dwDone);
    const HRESULT hrRead = m_pSpooler->Read(pBytes + dwDone, n);
    // S_FALSE means the bytes are not there yet: wait while the spooler decodes, give up once it
    // has stopped.
    if (hrRead == plat::S_FALSE) {
      if (!m_pSpooler->IsDecoding()) {
        m_pDSBuffer->Unlock(p1, n1, nullptr, 0);
        Stop();
        return E_FAIL;
      }
      plat::Sleep(kStreamPollMs);
      continue;
    }
    if (plat::FAILED(hrRead)) break;
    dwDone += n;
  }
  std::memset(pBytes + dwDone, 0, m_dwDSBufferSize - dwDone);
  m_pDSBuffer->Unlock(p1, n1, nullptr, 0);

  if (m_dwCapsFlags & plat::DSBCAPS_CTRLVOLUME) m_pDSBuffer->SetVolume(lVolume);
  // The first fill drained the ring, so it is topped up before playback to give the first refill
  // something to read.
  if (plat::FAILED(hr = WaitForFullRing())) {
    Stop();
    return hr;
  }
  m_pDSBuffer->SetCurrentPosition(0);

  // The thread starts before Play so that early notifications find it waiting. Until the state is
  // PLAYING its passes leave the buffer alone.
  m_hThread = plat::CreateThread(0, &RefillMain, this, 0, &m_dwThreadId);
  if (!m_hThread) {
    Stop();
    return E_FAIL;
  }
  plat::SetThreadPriority(m_hThread, plat::THREAD_PRIORITY_TIME_CRITICAL);
  m_pSpooler->SetThreadPriority(plat::THREAD_PRIORITY_HIGHEST);

  // Play and the state change share one lock scope, so a refill pass cannot see one without the
  // other.
  CStreamLockGuard lock(&m_Lock);
  hr = m_pDSBuffer->Play(0, 0, m_dwPlayFlags);
  if (plat::FAILED(hr)) return hr;
  SetState(XOL_DSSTREAM_PLAYING);
  return S_OK;
}

// Ends playback, then the thread, then closes the events, in that order. The lock is dropped
// before waiting for the thread, whose pass needs it, and the events stay open until nobody waits
// on them. Each step tests its handle, so a repeated call or a half-finished Start is fine. Must
// not run on the refill thread.
void XolDSStream::Stop() {
  {
    CStreamLockGuard lock(&m_Lock);
    if (m_pDSBuffer) {
      m_pDSBuffer->Stop();
      // The buffer may report playing for a moment after the stop; the wait is limited to about
      // 100 ms.
      for (int i = 0; i < 10; ++i) {
        uint32_t dwStatus = 0;
        if (plat::FAILED(m_pDSBuffer->GetStatus(&dwStatus))) {
          XOL_CHECK(0);
          break;
        }
        if (!(dwStatus & plat::DSBSTATUS_PLAYING)) break;
        plat::Sleep(kStreamPollMs);
      }
      // Must come before the release and the state change: without a buffer or the PLAYING state,
      // CurrentPlayed returns only the stored position. The result is what GetPosition reports
      // after the stop.
      m_qwPlayedPosition = CurrentPlayed();
      ReleaseBuffer();
    }
    SetState(XOL_DSSTREAM_STOPPED);
  }
  if (m_hThread) {
    plat::SetEvent(m_hQuitEvent);
    plat::WaitForSingleObject(m_hThread, plat::INFINITE);
    plat::CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
  }
  for (plat::HANDLE* ph : {&m_hQuitEvent, &m_hNotifyEvent, &m_hStopEvent}) {
    if (*ph) plat::CloseHandle(*ph);
    *ph = nullptr;
  }
}

HRESULT XolDSStream::SetVolume(int32_t lVolume) {
  CStreamLockGuard lock(&m_Lock);
  // Without a buffer the value is not remembered; Start takes its own volume.
  if (!m_pDSBuffer) return S_OK;
  if (!(m_dwCapsFlags & plat::DSBCAPS_CTRLVOLUME)) return plat::S_FALSE;
  const HRESULT hr = m_pDSBuffer->SetVolume(lVolume);
  XOL_CHECK((((plat::HRESULT)(hr)) >= 0));
  return hr;
}

HRESULT XolDSStream::SetFrequency(uint32_t dwFrequency) {
  CStreamLockGuard lock(&m_Lock);
  if (!m_pDSBuffer) return S_OK;
  // Start does not add frequency control itself, so this works only if the caller's flags asked
  // for it.
  if (!(m_dwCapsFlags & plat::DSBCAPS_CTRLFREQUENCY)) return plat::S_FALSE;
  const HRESULT hr = m_pDSBuffer->SetFrequency(dwFrequency);
  XOL_CHECK((((plat::HRESULT)(hr)) >= 0));
  return hr;
}

HRESULT XolDSStream::SetPan(int32_t lPan) {
  CStreamLockGuard lock(&m_Lock);
  if (!m_pDSBuffer) return S_OK;
  if (!(m_dwCapsFlags & plat::DSBCAPS_CTRLPAN)) return plat::S_FALSE;
  const HRESULT hr = m_pDSBuffer->SetPan(lPan);
  XOL_CHECK((((plat::HRESULT)(hr)) >= 0));
  return hr;
}

// The played position with the bytes played since the last look at the cursor.
uint64_t XolDSStream::CurrentPlayed(uint32_t dwPlayCursor) const {
  if (m_dwDSBufferSize == 0 || m_qwTotalBytes == 0) return m_qwPlayedPosition;
  // Distance round the ring: with a buffer of 1,000, from 900 to 100 is 1,000 - 900 + 100 = 200.
  uint32_t dwDelta = dwPlayCursor >= m_dwLastPlayCursor ? dwPlayCursor - m_dwLastPlayCursor
                                                         : m_dwDSBufferSize - m_dwLastPlayCursor + dwPlayCursor;
  // Capped at the loaded bytes, so silence behind the stream's end does not count as played.
  dwDelta = std::min(dwDelta, m_dwBufLoadSize);
  uint64_t qwPlayed = m_qwPlayedPosition + dwDelta;
  // Nothing is stored here. Refill does the same sum and commits it, so asking for the position
  // does not disturb the accounting.
  if (qwPlayed >= m_qwTotalBytes) qwPlayed = m_bEndFlag ? m_qwTotalBytes : qwPlayed % m_qwTotalBytes + m_qwLoopStartBytes;
  return qwPlayed;
}

// Reads the cursor itself, and falls back to the stored position when not playing or when the
// device does not answer. The caller holds m_Lock.
uint64_t XolDSStream::CurrentPlayed() {
  if (!m_pDSBuffer || m_dwState != XOL_DSSTREAM_PLAYING) return m_qwPlayedPosition;
  uint32_t dwPlay = 0;
  if (plat::FAILED(m_pDSBuffer->GetCurrentPosition(&dwPlay, nullptr))) return m_qwPlayedPosition;
  return CurrentPlayed(dwPlay);
}

uint32_t XolDSStream::GetPosition(uint32_t* pdwTenThousandths, uint32_t* pdwFrames, uint32_t* pdwLoopCount) {
  CStreamLockGuard lock(&m_Lock);
  uint32_t dwTenThousandths = 0;
  uint64_t qwPosition = m_qwPlayedPosition;
  // The progress value is filled in only while playing and is 0 otherwise, whereas the frame
  // position stays valid after a stop. 250 of 1,000 bytes gives 2,500.
  if (m_dwState == XOL_DSSTREAM_PLAYING) {
    qwPosition = CurrentPlayed();
    if (m_qwTotalBytes) dwTenThousandths = static_cast<uint32_t>(qwPosition * 10000 / m_qwTotalBytes);
  }
  if (pdwTenThousandths) *pdwTenThousandths = dwTenThousandths;
  if (pdwFrames) *pdwFrames = m_dwBlockAlign ? static_cast<uint32_t>(qwPosition / m_dwBlockAlign) : 0;
  if (pdwLoopCount) *pdwLoopCount = m_dwLoopCount;
  return m_dwState;
}

uint32_t XolDSStream::GetBlockCount() {
  CStreamLockGuard lock(&m_Lock);
  return m_dwBlockCount;
}
uint32_t XolDSStream::GetBlockSize() {
  CStreamLockGuard lock(&m_Lock);
  return m_dwNotifySize;
}
uint32_t XolDSStream::GetBufferSize() {
  CStreamLockGuard lock(&m_Lock);
  return m_dwDSBufferSize;
}
uint32_t XolDSStream::GetCapsFlags() {
  CStreamLockGuard lock(&m_Lock);
  return m_dwCapsFlags;
}
// No reference is added, so the pointer serves to identify the buffer, not to keep it alive.
const plat::IDirectSoundBuffer* XolDSStream::GetBufferId() {
  CStreamLockGuard lock(&m_Lock);
  return m_pDSBuffer;
}

// --- refill thread -------------------------------------------------------------------

uint32_t XolDSStream::RefillMain(void* pParameter) {
  auto* pThis = static_cast<XolDSStream*>(pParameter);
  while (pThis->RefillPass()) {
  }
  return 0;
}

// One pass; false when the thread is to end.
bool XolDSStream::RefillPass() {
  const plat::HANDLE ahEvents[3] = {m_hQuitEvent, m_hNotifyEvent, m_hStopEvent};
  // When several events are signalled the lowest index wins, so quitting goes ahead of refilling.
  const uint32_t dwResult = plat::WaitForMultipleObjects(3, ahEvents, false, kRefillWaitMs);
  CStreamLockGuard lock(&m_Lock);
  if (m_dwState == XOL_DSSTREAM_PLAYING && m_pDSBuffer) {
    // The device is looked at on every pass, so its loss shows even without
    // notifications.
    uint32_t dwStatus = 0;
    HRESULT hr = m_pDSBuffer->GetStatus(&dwStatus);
    if (plat::FAILED(hr)) {
      XOL_CHECK(hr == ((HRESULT)(((unsigned long)(1) << 31) | ((unsigned long)(0x878) << 16) | ((unsigned long)(150)))));
      StopBuffer();
      SetState(XOL_DSSTREAM_ERROR);
    } else {
      plat::DSCAPS caps{};
      caps.dwSize = sizeof caps;
      // Asking the device for its capabilities serves as a probe; a failure ends playback with the
      // error state.
      hr = m_pDS->GetCaps(&caps);
      if (plat::FAILED(hr)) {
        XOL_CHECK(hr == ((HRESULT)(((unsigned long)(1) << 31) | ((unsigned long)(0x878) << 16) | ((unsigned long)(120)))));
        StopBuffer();
        SetState(XOL_DSSTREAM_ERROR);
      } else if ((dwStatus & plat::DSBSTATUS_BUFFERLOST) && plat::FAILED(ResumeAfterLoss())) {
        StopBuffer();
        SetState(XOL_DSSTREAM_ERROR);
      }
    }
  }
  switch (dwResult) {
    case plat::WAIT_OBJECT_0: return false;
    case plat::WAIT_OBJECT_0 + 1:
      // State and buffer are tested again because the checks above may just have ended playback.
      if (m_dwState == XOL_DSSTREAM_PLAYING && m_pDSBuffer && plat::FAILED(Refill())) {
        StopBuffer();
        SetState(XOL_DSSTREAM_ERROR);
      }
      return true;
    case plat::WAIT_OBJECT_0 + 2:
      // The stop event also fires when the buffer halts for other reasons. Only m_bEnded, set by
      // Refill at the stream's end, lets the thread release the buffer and finish; the thread
      // handle is closed by the next Stop.
      if (!m_bEnded) return true;
      m_qwPlayedPosition = CurrentPlayed();
      ReleaseBuffer();
      if (m_dwState != XOL_DSSTREAM_STOPPED && m_dwState != XOL_DSSTREAM_ERROR) SetState(XOL_DSSTREAM_STOPPED);
      return false;
    case plat::WAIT_TIMEOUT: return true;
    default: return false;  // the events are gone
  }
}

// Measures forward from dwStart round the ring. With a buffer of 1,000, blocks of 200 and a start
// of 800, offset 850 is 50 away and inside, while offset 100 is 300 away and outside.
bool XolDSStream::InBlockFrom(uint32_t dwOffset, uint32_t dwStart) const {
  const uint32_t dwFromStart = dwOffset >= dwStart ? dwOffset - dwStart : m_dwDSBufferSize - dwStart + dwOffset;
  return dwFromStart < m_dwNotifySize;
}

// Brings the accounts up to the play cursor, then writes blocks until one is in use, the buffer is
// full, the stream ends or the spooler has too little. Runs under the lock taken in RefillPass.
HRESULT XolDSStream::Refill() {
  uint32_t dwStatus = 0;
  if (plat::SUCCEEDED(m_pDSBuffer->GetStatus(&dwStatus)) && (dwStatus & plat::DSBSTATUS_BUFFERLOST))
    return ResumeAfterLoss();
  // Only the first block of a call may be filled with silence on an underrun; later ones can wait.
  bool bFirst = true;
  do {
    uint32_t dwPlay = 0, dwWrite = 0;
    HRESULT hr = m_pDSBuffer->GetCurrentPosition(&dwPlay, &dwWrite);
    if (plat::FAILED(hr)) return hr;
    // The block at the next write offset is still being played or about to be.
    // The block at the next write offset is still in use: a cursor lies in it (the
    // bytes between the play and the write cursor are the device's already).
    if (InBlockFrom(dwPlay, m_dwNextWriteOffset) || InBlockFrom(dwWrite, m_dwNextWriteOffset)) break;
    const uint32_t dwDelta = dwPlay >= m_dwLastPlayCursor ? dwPlay - m_dwLastPlayCursor
                                                          : m_dwDSBufferSize - m_dwLastPlayCursor + dwPlay;
    const uint32_t dwPlayed = std::min(dwDelta, m_dwBufLoadSize);
    m_qwPlayedPosition += dwPlayed;
    m_dwBufLoadSize -= dwPlayed;
    m_dwLastPlayCursor = dwPlay;
    if (m_qwPlayedPosition >= m_qwTotalBytes) {
      // The last stream byte has been played. Stopping the buffer signals m_hStopEvent, and
      // m_bEnded, set under the same lock, tells the next pass that this is the real end.
      if (m_bEndFlag) {
        m_qwPlayedPosition = m_qwTotalBytes;
        StopBuffer();
        SetState(XOL_DSSTREAM_STOPPED);
        m_bEnded = 1;
        return S_OK;
      }
      m_qwPlayedPosition = m_qwPlayedPosition % m_qwTotalBytes + m_qwLoopStartBytes;
    }
    bool bPostpone = false;
    if (plat::FAILED(hr = WriteNextBlock(bFirst, &bPostpone))) return hr;
    if (bPostpone) break;
    bFirst = false;
  } while (!m_bEndFlag && m_dwBufLoadSize < m_dwDSBufferSize);
  return S_OK;
}

HRESULT XolDSStream::WriteNextBlock(bool bFirst, bool* pbPostpone) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HRESULT hr = m_pDSBuffer->Lock(m_dwNextWriteOffset, m_dwNotifySize, &p1, &n1, &p2, &n2, 0);
  if (plat::FAILED(hr)) return hr;
  // The buffer is a whole number of blocks and the offset a multiple of the block size, so a lock
  // should not wrap into a second span.
  if (p2) {
    XOL_CHECK(0);
    m_pDSBuffer->Unlock(p1, n1, p2, n2);
    return E_UNEXPECTED;
  }
  XOL_CHECK(n1 == m_dwNotifySize);
  // What this block takes of the stream; kept aside until the bytes are there, so an
  // underrun changes neither the loop count nor the end.
  uint64_t qwBytes = std::min<uint64_t>(m_dwNotifySize, n1);
  uint32_t dwLoopCount = m_dwLoopCount;
  uint32_t bEnd = m_bEndFlag;
  if (m_qwWritePosition + qwBytes >= m_qwTotalBytes) {
    // Without loops the final block is cut short: at 950 of 1,000 with a block of 200, 50 bytes
    // are read and 150 are silence. Later blocks take 0 bytes and are all silence, which keeps old
    // sound from being heard until the played position reaches the end. With loops left, the whole
    // block is still asked of the spooler.
    if (dwLoopCount == 0) {
      qwBytes = m_qwWritePosition < m_qwTotalBytes ? m_qwTotalBytes - m_qwWritePosition : 0;
      bEnd = 1;
    } else if (dwLoopCount != XOL_LOOP_FOREVER) {
      --dwLoopCount;
    }
  }
  const auto dwBytes = static_cast<uint32_t>(qwBytes);
  auto* pBytes = static_cast<uint8_t*>(p1);
  const HRESULT hrRead = dwBytes ? m_pSpooler->Read(pBytes, dwBytes) : S_OK;
  if (hrRead == S_OK) {
    std::memset(pBytes + dwBytes, 0, n1 - dwBytes);
    // The bytes have arrived, so the values kept aside are committed together with the new
    // position.
    m_dwLoopCount = dwLoopCount;
    m_bEndFlag = bEnd;
    m_qwWritePosition += dwBytes;
    if (!m_bEndFlag && m_qwWritePosition >= m_qwTotalBytes)
      m_qwWritePosition = m_qwWritePosition % m_qwTotalBytes + m_qwLoopStartBytes;
    m_dwBufLoadSize += dwBytes;
    XOL_CHECK(m_dwBufLoadSize <= m_dwDSBufferSize);
  } else if (!m_pSpooler->IsDecoding()) {
    // No more bytes will come: the stream cannot go on.
    m_pDSBuffer->Unlock(p1, n1, nullptr, 0);
    return E_FAIL;
  } else if (bFirst) {
    // The block offset moves on below but the stream's write position does not, so the missing
    // bytes are delayed and not skipped.
    std::memset(pBytes, 0, n1);  // an underrun: one block of silence, play goes on
  } else {
    // The block offset stays, so the next refill tries this same block again.
    m_pDSBuffer->Unlock(p1, n1, nullptr, 0);
    *pbPostpone = true;  // the rest waits for the next notification
    return S_OK;
  }
  m_pDSBuffer->Unlock(p1, n1, nullptr, 0);
  m_dwNextWriteOffset = (m_dwNextWriteOffset + m_dwNotifySize) % m_dwDSBufferSize;
  return S_OK;
}

// The buffer was lost (another program took the device): what it held is gone. Once it
// is restored the stream goes on from its write position at the next block.
HRESULT XolDSStream::ResumeAfterLoss() {
  HRESULT hr = m_pDSBuffer->Restore();
  if (hr == plat::DSERR_BUFFERLOST) return S_OK;  // still lost: the next pass tries again
  if (plat::FAILED(hr)) return hr;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The restored memory does not hold the old sound, so all of it is silenced before play can
  // reach it.
  if (plat::FAILED(hr = m_pDSBuffer->Lock(0, m_dwDSBufferSize, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER)))
    return hr;
  std::memset(p1, 0, n1);
  if (p2) std::memset(p2, 0, n2);
  m_pDSBuffer->Unlock(p1, n1, p2, n2);
  uint32_t dwPlay = 0;
  if (plat::FAILED(hr = m_pDSBuffer->GetCurrentPosition(&dwPlay, nullptr))) return hr;
  // Picks the start of the block after the play cursor, wrapping at the end: with 5 blocks of 200,
  // a cursor at 350 gives 400 and one at 850 gives 5 % 5 = 0.
  const uint32_t dwNext = (dwPlay / m_dwNotifySize + 1) % m_dwBlockCount * m_dwNotifySize;
  if (plat::FAILED(hr = m_pDSBuffer->SetCurrentPosition(dwNext))) return hr;
  // Bytes that were loaded but not yet heard are given up. Played and written positions meet,
  // nothing counts as loaded, and both offsets start at the new cursor.
  m_qwPlayedPosition = m_qwWritePosition;
  m_dwBufLoadSize = 0;
  m_dwLastPlayCursor = dwNext;
  m_dwNextWriteOffset = dwNext;
  for (uint32_t i = 0; i < m_dwBlockCount; ++i) {
    bool bPostpone = false;
    // The first block may be silent if the spooler is behind, so playback can restart anyway; a
    // later shortage ends the loop and is left to the next refill.
    if (plat::FAILED(hr = WriteNextBlock(i == 0, &bPostpone))) return hr;
    if (bPostpone || m_bEndFlag) break;
  }
  return m_pDSBuffer->Play(0, 0, m_dwPlayFlags);
}
