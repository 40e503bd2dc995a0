/*
 * Sits between callers and one stream driver. Play, stop and volume calls are checked, merged into
 * one request record under the player's lock and return at once; the device's service step later
 * delivers that record through HandOverRequest and wipes it with ClearRequest, under the same
 * lock. While a play is pending the record owns one hold on its file, and that hold either goes to
 * the driver with the record or is given back. The pause count is kept apart under its own lock.
 * The free functions at the end wrap the class as a handle built in memory the caller supplies.
 */
#include "engine/sound/player/xol_str_player.h"

#include <new>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/streams/xol_str_file.h"

namespace {

// Floor for the reported work size. It is a multiple of 16 (92 * 16), as is the rounded class
// size, so either result of XolStrGetWorkSize is too.
constexpr size_t kStrPlayerWorkSize = 1472;

// Rounds up to a multiple of 16: 16 stays 16, and 17 gives 32 / 16 * 16 = 32.
constexpr size_t StrRoundUp16(size_t n) { return (n + 15) / 16 * 16; }

// Both ends count as inside. A NaN fails both comparisons and is therefore refused.
bool StrInRange(float f, float fLow, float fHigh) { return f >= fLow && f <= fHigh; }

}  // namespace

XolStrPlayer::XolStrPlayer() {
  plat::InitializeCriticalSection(&m_Lock);
  plat::InitializeCriticalSection(&m_HoldLock);
}

XolStrPlayer::~XolStrPlayer() {
  plat::DeleteCriticalSection(&m_HoldLock);
  plat::DeleteCriticalSection(&m_Lock);
}

int32_t XolStrPlayer::Init(XolDevice hDevice, const XolStrCreateParam& param) {
  // The driver opens and closes against the device, whose lock comes before this
  // player's: it does so outside the player's locks. Until the player is registered
  // nothing else can reach it.
  const int32_t nOpen = m_Driver.Open(hDevice, param);
  if (nOpen != XOL_OK) return nOpen;
  plat::EnterCriticalSection(&m_Lock);
  plat::EnterCriticalSection(&m_HoldLock);
  m_Request = {};
  m_dwHoldCount = 0;
  plat::LeaveCriticalSection(&m_HoldLock);
  plat::LeaveCriticalSection(&m_Lock);
  // Registration comes last because the service step can call in from here on, so the driver must
  // be open and the record empty by now.
  const int32_t nResult = XolDeviceRegisterStream(hDevice, this);
  if (nResult < 0) {
    m_Driver.Close();
    return nResult;
  }
  // Set only once registered, so Term unregisters only a player the device knows.
  m_hDevice = hDevice;
  return XOL_OK;
}

void XolStrPlayer::Term() {
  // Off the device first: its service step no longer reaches the player.
  if (m_hDevice) XolDeviceUnregisterStream(m_hDevice, this);
  // Both locks are taken in the same order as in Init; reversing them in one place could deadlock.
  plat::EnterCriticalSection(&m_Lock);
  plat::EnterCriticalSection(&m_HoldLock);
  m_hDevice = nullptr;
  DropPendingFile();
  m_Request = {};
  plat::LeaveCriticalSection(&m_HoldLock);
  plat::LeaveCriticalSection(&m_Lock);
  m_Driver.Close();
}

// Gives back the hold that Play took; the caller has m_Lock. Nulling the pointer makes a second
// call harmless. The play flag stays set, so the caller must clear or replace it.
void XolStrPlayer::DropPendingFile() {
  if (m_Request.pStrFile) {
    m_Request.pStrFile->Unhold();
    m_Request.pStrFile = nullptr;
  }
}

int32_t XolStrPlayer::Play(CXolStrFile* pFile, uint32_t nEntryOffset, const XolStrPlayParam* pParam) {
  if (!pFile || !pParam) return XOL_ERR_BAD_ARGUMENT;
  // Volume and pitch are checked only when their flag is set. All checks come before the lock, so
  // a refused call leaves an earlier pending request as it was.
  if ((pParam->nFlags & XOL_STRPLAY_VOLUME) && !StrInRange(pParam->fVolume, 0.0f, 1.0f)) return XOL_ERR_BAD_ARGUMENT;
  if ((pParam->nFlags & XOL_STRPLAY_PITCH) && !StrInRange(pParam->fPitch, -2.0f, 1.0f)) return XOL_ERR_BAD_ARGUMENT;
  if (pParam->nFadeTime > kXolMaxFadeTime) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  DropPendingFile();
  const int32_t lCount = pFile->Hold();
  XOL_CHECK(lCount >= 1);
  m_Request.pStrFile = pFile;
  m_Request.nEntryOffset = nEntryOffset;
  m_Request.PlayParam = *pParam;
  // Only the stop bit is cleared: a volume change recorded earlier still goes out in the same
  // record.
  m_Request.nReqFlags = (m_Request.nReqFlags | XOL_STRREQ_PLAY) & ~XOL_STRREQ_STOP;
  Unlock();
  return XOL_OK;
}

int32_t XolStrPlayer::Stop(uint32_t nFadeTime) {
  if (nFadeTime > kXolMaxFadeTime) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  m_Request.nStopFadeTime = nFadeTime;
  // Has to go together with clearing the play bit below, or the file's hold would stay in a record
  // that no longer plays it.
  DropPendingFile();
  m_Request.nReqFlags = (m_Request.nReqFlags | XOL_STRREQ_STOP) & ~XOL_STRREQ_PLAY;
  Unlock();
  return XOL_OK;
}

int32_t XolStrPlayer::SetVolume(float fVolume, uint32_t nFadeTime) {
  if (!StrInRange(fVolume, 0.0f, 1.0f) || nFadeTime > kXolMaxFadeTime) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  m_Request.fStreamVolume = fVolume;
  m_Request.nStreamVolumeFadeTime = nFadeTime;
  m_Request.nReqFlags |= XOL_STRREQ_STREAM_VOLUME;
  Unlock();
  return XOL_OK;
}

uint32_t XolStrPlayer::GetStatus() {
  Lock();
  // Both reads happen under m_Lock, which the handover also needs, so a play cannot slip from the
  // record to the driver between them and be missed by a polling caller.
  const uint32_t dwPending = (m_Request.nReqFlags & XOL_STRREQ_PLAY) ? 3u : 0u;
  const uint32_t dwStatus = dwPending | m_Driver.GetStatus();
  Unlock();
  return dwStatus;
}

int32_t XolStrPlayer::GetInfo(XolStrInfo* pInfo) {
  if (!pInfo) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  const int32_t nResult = m_Driver.GetInfo(pInfo);
  if (nResult == XOL_OK && (m_Request.nReqFlags & XOL_STRREQ_PLAY)) pInfo->dwStatus |= 3;
  Unlock();
  return nResult;
}

int32_t XolStrPlayer::Pause() {
  plat::EnterCriticalSection(&m_HoldLock);
  int32_t nResult = XOL_OK;
  // Refused at the top value, since a wrap to 0 would look like no pause at all.
  if (m_dwHoldCount == 0xFFFFFFFFu) {
    nResult = XOL_ERR_CREATE;
  } else if (m_dwHoldCount++ == 0 && !m_Driver.IsOpen()) {
    nResult = XOL_ERR_NOT_OPEN;
  }
  plat::LeaveCriticalSection(&m_HoldLock);
  return nResult;
}

int32_t XolStrPlayer::Resume() {
  plat::EnterCriticalSection(&m_HoldLock);
  int32_t nResult = XOL_OK;
  if (m_dwHoldCount == 0) {
    nResult = XOL_ERR_CREATE;
  } else if (--m_dwHoldCount == 0 && !m_Driver.IsOpen()) {
    nResult = XOL_ERR_NOT_OPEN;
  }
  plat::LeaveCriticalSection(&m_HoldLock);
  return nResult;
}

uint32_t XolStrPlayer::GetPauseCount() {
  plat::EnterCriticalSection(&m_HoldLock);
  const uint32_t dwCount = m_dwHoldCount;
  plat::LeaveCriticalSection(&m_HoldLock);
  return dwCount;
}

// True means the record is finished with, delivered or dropped; false keeps it, with its file
// hold, for another try.
bool XolStrPlayer::HandOverRequest() {
  // A full mailbox (1) keeps the record for the next update; a closed driver drops it.
  const int32_t nResult = m_Driver.Deliver(m_Request);
  if (nResult == XOL_ERR_NOT_OPEN) {
    DropPendingFile();
    return true;
  }
  return nResult == XOL_OK;
}

// Wipes the record without an Unhold, so it may run only after HandOverRequest returned true. On
// an undelivered play it would lose the file's hold.
void XolStrPlayer::ClearRequest() {
  // The driver's mailbox holds the play's file from here on.
  m_Request = {};
}

size_t XolStrGetWorkSize() {
  constexpr size_t nSize = StrRoundUp16(sizeof(XolStrPlayer));
  return nSize > kStrPlayerWorkSize ? nSize : kStrPlayerWorkSize;
}

int32_t XolStrCreate(XolStream* pOut, XolDevice hDevice, const XolStrCreateParam* pParam, void* pWork,
                     size_t nWorkSize) {
  if (!pOut || !hDevice || !pParam || !pWork || nWorkSize < XolStrGetWorkSize()) return XOL_ERR_BAD_ARGUMENT;
  // Placement new needs suitably aligned memory, which the size check alone does not ensure.
  if (reinterpret_cast<uintptr_t>(pWork) % alignof(XolStrPlayer) != 0) return XOL_ERR_BAD_ARGUMENT;
  auto* pPlayer = new (pWork) XolStrPlayer();
  const int32_t nResult = pPlayer->Init(hDevice, *pParam);
  if (nResult != XOL_OK) {
    // The memory is the caller's, so only the destructor runs; pOut is left untouched.
    pPlayer->~XolStrPlayer();
    return nResult;
  }
  *pOut = pPlayer;
  return XOL_OK;
}

// Term must come before the destructor, which deletes only the player's own locks. The work memory
// is not freed here: it goes back to the caller.
void XolStrDestroy(XolStream hStream) {
  if (!hStream) return;
  hStream->Term();
  hStream->~XolStrPlayer();
}

int32_t XolStrPlay(XolStream h, CXolStrFile* pFile, uint32_t nEntryOffset, const XolStrPlayParam* pParam) {
  return h ? h->Play(pFile, nEntryOffset, pParam) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolStrStop(XolStream h, uint32_t nFadeTime) { return h ? h->Stop(nFadeTime) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolStrSetVolume(XolStream h, float fVolume, uint32_t nFadeTime) {
  return h ? h->SetVolume(fVolume, nFadeTime) : XOL_ERR_BAD_ARGUMENT;
}
// A status has no room for an error code, so a null handle reads as 0.
uint32_t XolStrGetStatus(XolStream h) { return h ? h->GetStatus() : 0; }
int32_t XolStrGetInfo(XolStream h, XolStrInfo* pInfo) { return h ? h->GetInfo(pInfo) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolStrPause(XolStream h) { return h ? h->Pause() : XOL_ERR_BAD_ARGUMENT; }
int32_t XolStrResume(XolStream h) { return h ? h->Resume() : XOL_ERR_BAD_ARGUMENT; }
