/*
 * Carries each play, stop, volume and pan through three stages: a call records it as bits in the
 * track's Obj, DriverUpdate moves those bits into the Track's request, and PostUpdate delivers
 * that request to the stream driver. A play's file is held at each stage, and the hold moves along
 * with the request instead of being taken again. Status flows back the other way, from the driver
 * into the Obj, where Choose reads it to find a free track. The objects in use are linked in
 * m_Used in the order they were started, and bAllocated tells whether an object is on that list.
 */
#include "engine/sound/player/xol_ims_player.h"

#include <atomic>
#include <new>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/streams/xol_str_file.h"

namespace {

// Object request bits.
constexpr uint32_t kReqPlay = 0x1;
// The bits can be combined: a play followed by a volume change before the next service step gives
// 0x1 | 0x20 | 0x8 = 0x29, and all three go to the driver in one request.
constexpr uint32_t kReqStop = 0x4;
constexpr uint32_t kReqVolume = 0x8;
constexpr uint32_t kReqPan = 0x20;

// A driver's status word is masked with these and used directly as the track's status, so the
// driver's bits must have the same values as the XOL_IMS ones.
constexpr uint32_t kTrackStatusBits = XOL_IMS_PLAYING | XOL_IMS_PENDING | XOL_IMS_ERROR;
constexpr uint32_t kMaxRingSize = 0x400000;
// How often a stop at once looks whether the driver has carried it out.
constexpr uint32_t kStopPollMilliseconds = 1;

// 16 stays 16 and 17 becomes 32. It keeps every section of the work memory on a 16-byte boundary.
constexpr size_t ImsRoundUp16(size_t n) { return (n + 15) / 16 * 16; }

// Shared by every player, so that no two live handles are alike.
std::atomic<uint32_t> g_dwImsSerial{0};

uint32_t TakeSerial() {
  // When another thread gets in first, the failed exchange reloads dwOld, so the next try starts
  // from the current value and two callers cannot take the same step. Relaxed order is enough
  // because no other data is published through the counter.
  uint32_t dwOld = g_dwImsSerial.load(std::memory_order_relaxed);
  uint32_t dwNew;
  do {
    dwNew = XolImsNextSerial(dwOld);
  } while (!g_dwImsSerial.compare_exchange_weak(dwOld, dwNew, std::memory_order_relaxed));
  return dwNew;
}

uint32_t RingSizeOf(const XolImsParam& param) {
  return param.dwRingSize == 0 ? kXolImsDefaultRingSize : param.dwRingSize;
}

// A ring size of 0 is checked as the default size and so passes. A notification count of 0 passes
// too and goes to the driver as 0, while 1 to 4 are refused.
bool ParamsValid(const XolImsParam& param) {
  if (!(1 <= param.nNumTrack && param.nNumTrack <= kXolImsMaxTracks)) return false;
  const uint32_t dwRing = RingSizeOf(param);
  if (dwRing < kXolImsDefaultRingSize || dwRing > kMaxRingSize) return false;
  return param.dwNotifyCount == 0 || (param.dwNotifyCount >= 5 && param.dwNotifyCount <= 20);
}

}  // namespace

// What has been asked of one track and not yet moved to its request, plus the last known status.
// dwStatus is a copy, refreshed by PostUpdate, GetStatus and StopAtOnce, so between those calls it
// can lag behind the driver.
struct XolImsPlayer::Obj : XolObj {
  uint32_t nTrack = 0;
  uint32_t dwHandle = 0;
  uint32_t dwStatus = 0;
  uint32_t dwRequest = 0;
  CXolStrFile* pFile = nullptr;  // held while a play is pending here
  uint32_t nEntryOffset = 0;
  XolImsPlayParam Param{};
  uint32_t nStopFadeTime = 0;
  float fVolume = 1.0f;
  uint32_t nVolumeFadeTime = 0;
  XolImsPlayExtra Extra{};
  uint32_t dwExtraMask = 0;
  bool bAllocated = false;
};

struct XolImsPlayer::Track {
  uint32_t nIndex = 0;
  XolStrDriver Driver;
  XolStrRequest Request{};  // its file is held until the driver takes it
};

// A handle keeps only the low 24 bits of the serial, above the track byte. Skipping zero there
// keeps track 0 from getting the handle 0: after 0xFFFFFF comes 0x1000001, not 0x1000000.
uint32_t XolImsNextSerial(uint32_t dwSerial) {
  do {
    ++dwSerial;
  } while ((dwSerial & 0xFFFFFFu) == 0);
  return dwSerial;
}

XolImsPlayer::XolImsPlayer() { plat::InitializeCriticalSection(&m_Lock); }

XolImsPlayer::~XolImsPlayer() { plat::DeleteCriticalSection(&m_Lock); }

int32_t XolImsPlayer::Init(XolDevice hDevice, const XolImsParam& param, uint8_t* pAfter) {
  const uint32_t nTracks = param.nNumTrack;
  const uint32_t dwRing = RingSizeOf(param);
  // The memory after the player holds the tracks, then one ring per track, then the objects.
  // XolImsGetWorkSize adds up the same sections with the same rounding, so the two must change
  // together.
  m_pTracks = reinterpret_cast<Track*>(pAfter);
  uint8_t* pRings = pAfter + ImsRoundUp16(sizeof(Track) * nTracks);
  // The drivers open against the device, whose lock comes before this player's: they
  // open outside the player's lock. Until the player is registered nothing else can
  // reach it.
  int32_t nResult = XOL_OK;
  for (uint32_t i = 0; i < nTracks && nResult == XOL_OK; ++i) {
    Track* pTrack = new (&m_pTracks[i]) Track();
    pTrack->nIndex = i;
    // Counted before the driver opens, so that Term also closes and destroys the track whose open
    // failed.
    ++m_nNumTrack;
    XolStrCreateParam create{};
    create.dwRingSize = dwRing;
    create.pRing = pRings + ImsRoundUp16(dwRing) * i;
    create.dwNotifyCount = param.dwNotifyCount;
    nResult = pTrack->Driver.Open(hDevice, create);
  }
  if (nResult == XOL_OK) {
    // m_pObjs stays null until every driver is open, which tells Term whether there are objects to
    // destroy.
    m_pObjs = reinterpret_cast<Obj*>(pRings + ImsRoundUp16(dwRing) * nTracks);
    for (uint32_t i = 0; i < nTracks; ++i) (new (&m_pObjs[i]) Obj())->nTrack = i;
    nResult = XolDeviceRegisterIms(hDevice, this);
    if (nResult >= 0) {
      // Set only after the registration succeeds, so a failed Init does not unregister a player
      // the device never took.
      m_hDevice = hDevice;
      return XOL_OK;
    }
  }
  Term();
  return nResult;
}

void XolImsPlayer::Term() {
  // Off the device first: its service step no longer reaches the player.
  if (m_hDevice) XolDeviceUnregisterIms(m_hDevice, this);
  m_hDevice = nullptr;
  Lock();
  if (m_pObjs) {
    for (uint32_t i = 0; i < m_nNumTrack; ++i) {
      if (m_pObjs[i].pFile) m_pObjs[i].pFile->Unhold();
      m_pObjs[i].~Obj();
    }
    m_pObjs = nullptr;
  }
  m_Used.Clear();
  // The count becomes 0 under the lock, so a call that gets the lock later finds no track to
  // touch. The local copy drives the closing loop below.
  const uint32_t nTracks = m_nNumTrack;
  m_nNumTrack = 0;
  Unlock();
  // The drivers close outside the player's lock, as they opened.
  for (uint32_t i = 0; i < nTracks; ++i) {
    Track& track = m_pTracks[i];
    track.Driver.Close();
    if (track.Request.pStrFile) track.Request.pStrFile->Unhold();
    track.~Track();
  }
  m_pTracks = nullptr;
}

uint32_t XolImsPlayer::Select(uint32_t dwMask) const {
  // With three tracks dwAll is 7: mask 0 gives 7, 0xC gives 4, and 0x8 gives 0, which Record
  // refuses.
  const uint32_t dwAll = (1u << m_nNumTrack) - 1;
  return dwMask == 0 ? dwAll : (dwMask & dwAll);
}

// Releases the file and forgets the requests, but leaves the object on m_Used: a caller that
// retires the track must also remove it there. It clears dwStatus too, so callers store the fresh
// status afterwards.
void XolImsPlayer::ResetObj(Obj& obj) {
  if (obj.pFile) obj.pFile->Unhold();
  obj.pFile = nullptr;
  obj.dwRequest = 0;
  obj.nEntryOffset = 0;
  obj.dwExtraMask = 0;
  obj.dwStatus = 0;
}

// Takes the lowest idle track of the mask, else the oldest started one. With the list 2, 0, 1, all
// playing, and mask 0x6, track 2 is taken over and the list becomes 0, 1, 2.
XolImsPlayer::Obj* XolImsPlayer::Choose(uint32_t dwMask) {
  Obj* pChosen = nullptr;
  for (uint32_t i = 0; i < m_nNumTrack && !pChosen; ++i) {
    if ((dwMask & (1u << i)) && !(m_pObjs[i].dwStatus & XOL_IMS_PLAYING)) pChosen = &m_pObjs[i];
  }
  if (!pChosen) {
    for (XolObj* p = m_Used.GetHead(); p && !pChosen; p = p->m_pNext) {
      Obj* pObj = static_cast<Obj*>(p);
      if (dwMask & (1u << pObj->nTrack)) pChosen = pObj;
    }
  }
  if (!pChosen) return nullptr;
  // An idle object can still be linked, for example after Stop reset it and before PostUpdate has
  // run. It is unlinked first, so that it appears once and moves to the newest end.
  if (pChosen->bAllocated) {
    m_Used.Remove(pChosen);
    pChosen->bAllocated = false;
  }
  XOL_CHECK(!pChosen->bAllocated);
  m_Used.Append(pChosen);
  pChosen->bAllocated = true;
  return pChosen;
}

int32_t XolImsPlayer::Record(uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                             const XolImsPlayParam& param, const XolImsPlayExtra* pExtra, uint32_t* pHandle) {
  if (!XOL_CHECK(pFile) || !XOL_CHECK(pFile->IsValid()) || !XOL_CHECK(pFile->IsMemoryFile())) {
    return XOL_ERR_BAD_ARGUMENT;
  }
  Lock();
  const uint32_t dwSelected = Select(dwMask);
  Obj* pObj = dwSelected ? Choose(dwSelected) : nullptr;
  if (!pObj) {
    Unlock();
    return XOL_ERR_BAD_ARGUMENT;
  }
  // Held before the old file is let go, so that replaying the same file cannot release its last
  // hold in between.
  pFile->Hold();
  if (pObj->pFile) pObj->pFile->Unhold();
  pObj->pFile = pFile;
  pObj->nEntryOffset = nEntryOffset;
  pObj->Param = param;
  // Requests meant for the track's earlier play must not hit the new one: a waiting stop and
  // volume, 0xC, become 0x1, and a plain play then adds the pan for 0x21.
  pObj->dwRequest = (pObj->dwRequest | kReqPlay) & ~(kReqStop | kReqVolume | kReqPan);
  if (pExtra) {
    pObj->Extra = *pExtra;
    pObj->dwExtraMask = 0xF;
  } else {
    pObj->dwRequest |= kReqPan;
  }
  // Marked busy at once, before any driver knows of the play, so that a second play before the
  // next service step picks another free track.
  pObj->dwStatus = XOL_IMS_PLAYING | XOL_IMS_PENDING;
  pObj->dwHandle = (TakeSerial() << 8) | pObj->nTrack;
  if (pHandle) *pHandle = pObj->dwHandle;
  Unlock();
  return XOL_OK;
}

int32_t XolImsPlayer::Play(uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                           const XolImsPlayParam* pParam, uint32_t* pHandle) {
  if (!pParam) return XOL_ERR_BAD_ARGUMENT;
  return Record(dwMask, pFile, nEntryOffset, *pParam, nullptr, pHandle);
}

int32_t XolImsPlayer::PlayEx(uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                             const XolImsPlayExParam* pParam, uint32_t* pHandle) {
  if (!pParam) return XOL_ERR_BAD_ARGUMENT;
  // The pan of 0 is never sent, because a play with an extra block does not set the pan request.
  const XolImsPlayParam param{pParam->nFlags, pParam->fVolume, pParam->fPitch, pParam->nPosition,
                              pParam->nFadeTime, 0.0f};
  return Record(dwMask, pFile, nEntryOffset, param, &pParam->Extra, pHandle);
}

int32_t XolImsPlayer::Stop(uint32_t dwMask, uint32_t nFadeTime) {
  Lock();
  const uint32_t dwSelected = Select(dwMask);
  for (uint32_t i = 0; i < m_nNumTrack; ++i) {
    if (!(dwSelected & (1u << i))) continue;
    Obj& obj = m_pObjs[i];
    if (obj.pFile) obj.pFile->Unhold();
    obj.pFile = nullptr;
    // A play still recorded here is cancelled outright. One that has already moved to the track's
    // request is not touched; the stop follows it to the driver in a later request.
    obj.dwRequest &= ~(kReqPlay | kReqPan);
    if (obj.dwStatus & XOL_IMS_PLAYING) {
      obj.nStopFadeTime = nFadeTime;
      obj.dwRequest |= kReqStop;
    } else {
      ResetObj(obj);
    }
  }
  Unlock();
  return XOL_OK;
}

// Works in three passes: drop what is recorded and prepare the stops, deliver them and wait for
// each driver, then refresh the status. The lock is free during the waits.
int32_t XolImsPlayer::StopAtOnce(uint32_t dwMask) {
  constexpr uint32_t kDriverBusy = XOL_STRSTATE_PLAYING | XOL_STRSTATE_PENDING;
  Lock();
  const uint32_t dwSelected = Select(dwMask);
  uint32_t dwStopping = 0;
  for (uint32_t i = 0; i < m_nNumTrack; ++i) {
    if (!(dwSelected & (1u << i))) continue;
    Obj& obj = m_pObjs[i];
    Track& track = m_pTracks[i];
    if (obj.pFile) obj.pFile->Unhold();
    obj.pFile = nullptr;
    obj.dwRequest = 0;
    obj.dwExtraMask = 0;
    // The request owns a hold on its file only when it carries a play, so the hold is given back
    // before the record is wiped.
    if ((track.Request.nReqFlags & XOL_STRREQ_PLAY) && track.Request.pStrFile) track.Request.pStrFile->Unhold();
    track.Request = {};
    // A driver that plays, or holds a play in its mailbox, gets a stop without a fade.
    if (track.Driver.GetStatus() & kDriverBusy) {
      track.Request.nReqFlags = XOL_STRREQ_STOP;
      dwStopping |= 1u << i;
    }
  }
  Unlock();

  for (uint32_t i = 0; i < kXolImsMaxTracks; ++i) {
    if (!(dwStopping & (1u << i))) continue;
    for (;;) {
      Lock();
      Track& track = m_pTracks[i];
      // A full mailbox takes the stop after the driver's next pass.
      const int32_t nResult = track.Request.nReqFlags ? track.Driver.Deliver(track.Request) : XOL_OK;
      // A result of 1 keeps the stop for the next try. A negative result drops it and ends the
      // wait for this track.
      if (nResult != 1) track.Request = {};
      const bool bStopped = nResult < 0 || (nResult == XOL_OK && !(track.Driver.GetStatus() & kDriverBusy));
      Unlock();
      if (bStopped) break;
      // The driver's thread carries the stop out in a few milliseconds; a sleep, not a
      // yield, so the virtual clock of tests moves on while it does.
      plat::Sleep(kStopPollMilliseconds);
    }
  }

  Lock();
  for (uint32_t i = 0; i < m_nNumTrack; ++i) {
    if (!(dwSelected & (1u << i))) continue;
    Obj& obj = m_pObjs[i];
    const uint32_t dwStatus = m_pTracks[i].Driver.GetStatus() & kTrackStatusBits;
    if (!(dwStatus & XOL_IMS_PLAYING)) {
      ResetObj(obj);
      if (obj.bAllocated) {
        m_Used.Remove(&obj);
        obj.bAllocated = false;
      }
    }
    obj.dwStatus = dwStatus;
  }
  Unlock();
  return XOL_OK;
}

int32_t XolImsPlayer::SetVolume(uint32_t dwMask, float fVolume) {
  // Written as a negated range test so that a NaN is refused as well.
  if (!(fVolume >= 0.0f && fVolume <= 1.0f)) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  const uint32_t dwSelected = Select(dwMask);
  for (uint32_t i = 0; i < m_nNumTrack; ++i) {
    Obj& obj = m_pObjs[i];
    // Tracks that are not playing are skipped without an error, so a volume set before a play has
    // no effect on it.
    if (!(dwSelected & (1u << i)) || !(obj.dwStatus & XOL_IMS_PLAYING)) continue;
    obj.fVolume = fVolume;
    obj.nVolumeFadeTime = 0;
    obj.dwRequest |= kReqVolume;
  }
  Unlock();
  return XOL_OK;
}

int32_t XolImsPlayer::GetStatus(uint32_t nTrack, XolImsStatus* pStatus) {
  if (!pStatus) return XOL_ERR_BAD_ARGUMENT;
  Lock();
  if (nTrack >= m_nNumTrack) {
    Unlock();
    *pStatus = {};
    return XOL_ERR_BAD_ARGUMENT;
  }
  XolStrInfo info{};
  m_pTracks[nTrack].Driver.GetInfo(&info);
  Obj& obj = m_pObjs[nTrack];
  *pStatus = {};
  pStatus->dwStatus = info.dwStatus & kTrackStatusBits;
  pStatus->fStreamVolume = info.fStreamVolume;
  pStatus->fPlayVolume = info.fPlayVolume;
  pStatus->Stream = info.Stream;
  // The driver cannot report a play it has not received, so one still waiting in the object or the
  // request is added here. Without this the track would look idle and be reset below, losing the
  // play.
  if ((obj.dwRequest & kReqPlay) || (m_pTracks[nTrack].Request.nReqFlags & XOL_STRREQ_PLAY)) {
    pStatus->dwStatus |= XOL_IMS_PLAYING | XOL_IMS_PENDING;
  }
  if (!(pStatus->dwStatus & XOL_IMS_PLAYING)) {
    ResetObj(obj);
    if (obj.bAllocated) {
      m_Used.Remove(&obj);
      obj.bAllocated = false;
    }
  }
  obj.dwStatus = pStatus->dwStatus;
  Unlock();
  return XOL_OK;
}

// Neither this nor PostUpdate takes the lock, so both rely on the caller holding it through
// Lock().
void XolImsPlayer::DriverUpdate() {
  for (XolObj* p = m_Used.GetHead(); p; p = p->m_pNext) {
    Obj& obj = *static_cast<Obj*>(p);
    if (!obj.dwRequest) continue;
    Track& track = m_pTracks[obj.nTrack];
    // The object keeps its bits meanwhile, and later calls go on merging into them until the
    // request is free.
    if (track.Request.nReqFlags) continue;  // the driver has not taken the last one yet
    XolStrRequest& req = track.Request;
    XOL_CHECK(!req.nReqFlags);
    req = {};
    if (obj.dwRequest & kReqPlay) {
      req.nReqFlags |= XOL_STRREQ_PLAY;
      req.pStrFile = obj.pFile;  // the hold passes to the request
      obj.pFile = nullptr;
      req.nEntryOffset = obj.nEntryOffset;
      req.PlayParam = {XOL_STRPLAY_VOLUME | XOL_STRPLAY_PITCH | (obj.Param.nFlags & XOL_STRPLAY_UNIT_MASK),
                       obj.Param.fVolume,
                       obj.Param.fPitch,
                       obj.Param.nPosition,
                       0,
                       obj.Param.nFadeTime};
    }
    if (obj.dwRequest & kReqStop) {
      req.nReqFlags |= XOL_STRREQ_STOP;
      req.nStopFadeTime = obj.nStopFadeTime;
    }
    if (obj.dwRequest & kReqVolume) {
      req.nReqFlags |= XOL_STRREQ_PLAY_VOLUME;
      req.fPlayVolume = obj.fVolume;
      req.nPlayVolumeFadeTime = 0;
    }
    if (obj.dwRequest & kReqPan) {
      req.nReqFlags |= XOL_STRREQ_PAN;
      req.fPan = obj.Param.fPan;
    }
    if (obj.pFile) obj.pFile->Unhold();
    obj.pFile = nullptr;
    obj.dwRequest = 0;
    obj.dwExtraMask = 0;
  }
}

void XolImsPlayer::PostUpdate() {
  for (uint32_t i = 0; i < m_nNumTrack; ++i) {
    Track& track = m_pTracks[i];
    if (!track.Request.nReqFlags) continue;
    // On success the driver's mailbox holds the play's file from here on.
    if (track.Driver.Deliver(track.Request) == XOL_OK) track.Request = {};
  }
  XolObj* p = m_Used.GetHead();
  while (p) {
    Obj& obj = *static_cast<Obj*>(p);
    // Advanced before the object may be removed from the list, which would change its link.
    p = p->m_pNext;
    uint32_t dwStatus = m_pTracks[obj.nTrack].Driver.GetStatus() & kTrackStatusBits;
    if ((obj.dwRequest & kReqPlay) || (m_pTracks[obj.nTrack].Request.nReqFlags & XOL_STRREQ_PLAY)) {
      dwStatus |= XOL_IMS_PLAYING | XOL_IMS_PENDING;
    }
    obj.dwStatus = dwStatus;
    if (!(dwStatus & XOL_IMS_PLAYING)) {
      ResetObj(obj);
      // Stored again because ResetObj cleared it; an error bit thus stays visible after the track
      // is retired.
      obj.dwStatus = dwStatus;
      m_Used.Remove(&obj);
      obj.bAllocated = false;
    }
  }
}

// There is no range check: nTrack must be below GetTrackCount().
XolStrDriver& XolImsPlayer::GetDriver(uint32_t nTrack) { return m_pTracks[nTrack].Driver; }

size_t XolImsGetWorkSize(const XolImsParam* pParam) {
  if (!pParam || !ParamsValid(*pParam)) return 0;
  const size_t n = pParam->nNumTrack;
  return ImsRoundUp16(sizeof(XolImsPlayer)) + ImsRoundUp16(sizeof(XolImsPlayer::Track) * n) +
         n * ImsRoundUp16(RingSizeOf(*pParam)) + ImsRoundUp16(sizeof(XolImsPlayer::Obj) * n);
}

int32_t XolImsCreate(XolIms* pOut, XolDevice hDevice, const XolImsParam* pParam, void* pWork, size_t nWorkSize) {
  if (!pOut || !hDevice || !pParam || !pWork) return XOL_ERR_BAD_ARGUMENT;
  if (!XOL_CHECK(1 <= pParam->nNumTrack && pParam->nNumTrack <= 4) || !ParamsValid(*pParam)) {
    return XOL_ERR_BAD_ARGUMENT;
  }
  // The alignment matters because Init places its sections at multiples of 16 from the start of
  // the work memory.
  if (nWorkSize < XolImsGetWorkSize(pParam) || reinterpret_cast<uintptr_t>(pWork) % 16 != 0) {
    return XOL_ERR_BAD_ARGUMENT;
  }
  auto* pPlayer = new (pWork) XolImsPlayer();
  const int32_t nResult =
      pPlayer->Init(hDevice, *pParam, static_cast<uint8_t*>(pWork) + ImsRoundUp16(sizeof(XolImsPlayer)));
  if (nResult != XOL_OK) {
    // Init has already called Term when it fails, so only the destructor is left to run, and *pOut
    // is not written.
    pPlayer->~XolImsPlayer();
    return nResult;
  }
  *pOut = pPlayer;
  return XOL_OK;
}

// The work memory is not freed here; it stays with whoever passed it to XolImsCreate.
void XolImsDestroy(XolIms h) {
  if (!h) return;
  h->Term();
  h->~XolImsPlayer();
}

int32_t XolImsPlay(XolIms h, uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                   const XolImsPlayParam* pParam, uint32_t* pHandle) {
  return h ? h->Play(dwMask, pFile, nEntryOffset, pParam, pHandle) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolImsPlayEx(XolIms h, uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                     const XolImsPlayExParam* pParam, uint32_t* pHandle) {
  return h ? h->PlayEx(dwMask, pFile, nEntryOffset, pParam, pHandle) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolImsStop(XolIms h, uint32_t dwMask, uint32_t nFadeTime) {
  return h ? h->Stop(dwMask, nFadeTime) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolImsStopAtOnce(XolIms h, uint32_t dwMask) { return h ? h->StopAtOnce(dwMask) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolImsSetVolume(XolIms h, uint32_t dwMask, float fVolume) {
  return h ? h->SetVolume(dwMask, fVolume) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolImsGetStatus(XolIms h, uint32_t nTrack, XolImsStatus* pStatus) {
  if (!h) {
    if (pStatus) *pStatus = {};
    return XOL_ERR_BAD_ARGUMENT;
  }
  return h->GetStatus(nTrack, pStatus);
}
