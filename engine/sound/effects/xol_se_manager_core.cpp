/*
 * Runs sound effects through a pool of objects placed, with the driver's memory, in one work block
 * the caller supplies. Play and Play3D take an object from a free list and note a start request;
 * Stop, SetVolume and SetParam note further requests on it. PreUpdate hands these to the driver,
 * and PostUpdate updates the driver and lets Collect return finished, unheld objects, so both have
 * to be called regularly. Bank changes and the master volume go to the driver at once. After Init,
 * the manager's lock guards the lists, the objects and the driver calls.
 */
#include "engine/sound/effects/xol_se_manager_core.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/sound/core/xol_common.h"

namespace {
namespace se_manager {

constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~size_t{15}; }
constexpr size_t RoundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

// The serial of new handles, shared by every manager; never 0, so neither is a handle.
std::atomic<uint32_t> g_nSerial{0};

// Atomic because managers have separate locks but share this counter. After 65535 the masked value
// is 0, so the loop takes another turn and returns 1.
uint32_t NextSerial() {
  for (;;) {
    const uint32_t nSerial = (g_nSerial.fetch_add(1, std::memory_order_relaxed) + 1) & 0xFFFF;
    if (nSerial != 0) return nSerial;
  }
}

XolSeDrvParam DriverParamOf(const XolSeInitParam& param) {
  return {param.nNumPort, param.nNumBank, param.nNumVoice};
}

// Sizes of the parts behind the manager object; counts past their limits (which
// creation refuses) are held at the limits so the sum stays sensible.
struct SLayout {
  size_t nDriver;
  size_t nObjects;
  size_t nMarks;
  size_t nTotal;
};
// XolSeGetWorkSize and Init both use this, so the size reported and the places handed out agree.
// The order in memory is manager, driver, objects, marks; rounding each part before the marks to
// 16 keeps the object array aligned.
SLayout LayoutOf(const XolSeInitParam& param) {
  XolSeDrvParam drv = DriverParamOf(param);
  drv.nNumPort = std::min(drv.nNumPort, kXolSeMaxPorts);
  drv.nNumBank = std::min(drv.nNumBank, kXolSeMaxBanks);
  drv.nNumVoice = std::min(drv.nNumVoice, kXolSeMaxVoices);
  const size_t nObjs = size_t{std::min(param.nNum2DProg, kXolSeMaxObjects)} + std::min(param.nNum3DProg, kXolSeMaxObjects);
  SLayout layout{};
  layout.nDriver = RoundUp16(XolSeDriver::GetMemorySize(drv));
  layout.nObjects = RoundUp16(nObjs * sizeof(XolSeObj));
  layout.nMarks = RoundUp4(nObjs);
  layout.nTotal = RoundUp16(RoundUp16(sizeof(XolSeManagerCore)) + layout.nDriver + layout.nObjects + layout.nMarks);
  return layout;
}

// Pan -1..1 to hundredths of a decibel: the far side is attenuated as a volume would be.
int32_t ToMillibelPan(float fPan) {
  // Pan -0.25 converts the level 0.75, and 0.25 converts the same level with the sign turned, so
  // both sides are mirror images.
  return fPan < 0.0f ? XolVolumeToMillibels(fPan + 1.0f) : -XolVolumeToMillibels(1.0f - fPan);
}

// Holds the manager's lock to the end of the scope, so early returns release it too. Copying is
// barred because a second destructor would unlock once more.
class CLockScope {
 public:
  explicit CLockScope(XolSeManagerCore* pManager) : m_pManager(pManager) { m_pManager->Lock(); }
  ~CLockScope() { m_pManager->Unlock(); }
  CLockScope(const CLockScope&) = delete;
  CLockScope& operator=(const CLockScope&) = delete;

 private:
  XolSeManagerCore* m_pManager;
};

// What a 2D and a 3D start share: the owner, volume and pitch, and the hold the caller
// asks for by passing a handle.
template <typename TParam>
void SetStart(XolSeObj* pObj, const TParam& param, uint32_t* pHandle) {
  pObj->m_Owner.byPort = param.byPort;
  pObj->m_Owner.bySlot = param.bySlot;
  pObj->m_Owner.byProgram = param.byProgram;
  pObj->m_Owner.byUser = param.byUser;
  pObj->m_fVolume = param.fVolume;
  pObj->m_fPitch = param.fPitch;
  // Without a handle the object is not held, and Collect takes it back when its sound ends. With
  // one, the caller must call Release or the object stays out of the pool.
  if (pHandle) {
    pObj->m_nStatus |= XOL_SE_STATUS_HELD;
    *pHandle = pObj->m_nSeHandle;
  }
}

}  // namespace se_manager
}  // namespace

XolSeManagerCore::XolSeManagerCore() { plat::InitializeCriticalSection(&m_Lock); }

XolSeManagerCore::~XolSeManagerCore() {
  Shutdown();
  plat::DeleteCriticalSection(&m_Lock);
}

void XolSeManagerCore::Lock() { plat::EnterCriticalSection(&m_Lock); }
void XolSeManagerCore::Unlock() { plat::LeaveCriticalSection(&m_Lock); }

// Must run on an object at the start of the work block, since the other parts are placed by
// offsets from this.
int32_t XolSeManagerCore::Init(XolDevice hDevice, const XolSeInitParam& param, size_t nWorkSize) {
  using se_manager::RoundUp16;
  if (param.nNumPort == 0 || param.nNumBank == 0) return XOL_ERR_BAD_ARGUMENT;
  if (param.nNum2DProg > kXolSeMaxObjects || param.nNum3DProg > kXolSeMaxObjects) return XOL_ERR_BAD_ARGUMENT;
  const uint32_t nObjs = param.nNum2DProg + param.nNum3DProg;
  if (nObjs < 1 || nObjs > kXolSeMaxObjects) return XOL_ERR_BAD_ARGUMENT;
  const se_manager::SLayout layout = se_manager::LayoutOf(param);
  if (nWorkSize < layout.nTotal) return XOL_ERR_BAD_ARGUMENT;
  m_InitParam = param;
  auto* pBytes = reinterpret_cast<uint8_t*>(this) + RoundUp16(sizeof(XolSeManagerCore));

  // The driver reads the device's settings under the device's lock; nobody else can
  // reach this manager yet, so its own lock is not taken here.
  if (const int32_t nResult = m_Driver.Init(hDevice, se_manager::DriverParamOf(param), pBytes); nResult != XOL_OK)
    return nResult;
  pBytes += layout.nDriver;
  m_pObjs = reinterpret_cast<XolSeObj*>(pBytes);
  pBytes += layout.nObjects;
  m_pMarks = pBytes;
  // Ids below nNum2DProg are 2D objects and the rest 3D: with 4 and 2, ids 0 to 3 and 4 to 5.
  // Collect and SetParam tell the kind from the id alone, so the ranges must not change.
  for (uint32_t i = 0; i < nObjs; ++i) {
    XolSeObj* pObj = new (&m_pObjs[i]) XolSeObj();
    pObj->m_Owner.dwId = i;
    (i < param.nNum2DProg ? m_Free2D : m_Free3D).Append(pObj);
  }
  std::fill(m_pMarks, m_pMarks + nObjs, uint8_t{0});
  m_hDevice = hDevice;
  if (const int32_t nResult = XolDeviceRegisterSe(hDevice, this); nResult != XOL_OK) {
    Shutdown();
    return nResult;
  }
  m_bRegistered = true;
  return XOL_OK;
}

void XolSeManagerCore::Shutdown() {
  // Out of the device's service first (device lock alone), then the voices.
  if (m_bRegistered) XolDeviceUnregisterSe(m_hDevice, this);
  // Keeps a second Shutdown, such as the destructor's after an explicit one, from unregistering
  // again.
  m_bRegistered = false;
  se_manager::CLockScope lock(this);
  m_Driver.Shutdown();
  m_Free2D.Clear();
  m_Free3D.Clear();
  m_InUse.Clear();
  m_pObjs = nullptr;
  m_pMarks = nullptr;
  m_hDevice = nullptr;
}

XolSeObj* XolSeManagerCore::Allocate(bool b3D) {
  auto* pObj = static_cast<XolSeObj*>((b3D ? m_Free3D : m_Free2D).TakeHead());
  // An empty list ends the request; an object in use is not taken over.
  if (!pObj) return nullptr;
  XOL_CHECK(pObj->m_nSeHandle == (0));
  XOL_CHECK(!(pObj->m_nStatus & (1 << 7)));
  m_InUse.Append(pObj);
  // Serial 3 and id 5 make 0x00030005. The next use of the object gets another serial, so an old
  // handle no longer matches.
  pObj->m_nSeHandle = (se_manager::NextSerial() << 16) | pObj->GetSeId();
  pObj->m_nStatus = XOL_SE_STATUS_ALLOCATED | (b3D ? XOL_SE_STATUS_3D : 0);
  pObj->m_wRequest = XOL_SE_REQ_START;
  return pObj;
}

XolSeObj* XolSeManagerCore::FindHandle(uint32_t nHandle) const {
  const uint32_t nIndex = nHandle & 0xFFFF;
  if (!m_pObjs || nIndex >= m_InitParam.nNum2DProg + m_InitParam.nNum3DProg) return nullptr;
  XolSeObj* pObj = &m_pObjs[nIndex];
  // After Release the handle is refused at once, even while the sound plays on.
  if (!(pObj->m_nStatus & XOL_SE_STATUS_HELD) || pObj->m_nSeHandle != nHandle) return nullptr;
  return pObj;
}

// Drops pending requests, starts above all, for a slot whose bank is about to change; a start left
// queued would reach the driver after the change. The objects stay in use until Collect.
void XolSeManagerCore::CancelSlot(uint32_t nPort, uint32_t nSlot) {
  for (XolObj* p = m_InUse.GetHead(); p; p = p->m_pNext) {
    auto* pObj = static_cast<XolSeObj*>(p);
    if (pObj->m_Owner.byPort == nPort && pObj->m_Owner.bySlot == nSlot) pObj->m_wRequest = 0;
  }
}

void XolSeManagerCore::Collect() {
  const uint32_t nObjs = m_InitParam.nNum2DProg + m_InitParam.nNum3DProg;
  // An object with the playing status whose mark is 0 after this counts as finished.
  m_Driver.MarkOwners(m_pMarks, nObjs);
  for (XolObj* p = m_InUse.GetHead(); p;) {
    auto* pObj = static_cast<XolSeObj*>(p);
    // Taken before Remove and Append change the links.
    p = p->m_pNext;
    const uint32_t nId = pObj->GetSeId();
    if ((pObj->m_nStatus & XOL_SE_STATUS_PLAYING) && nId < nObjs && m_pMarks[nId] == 0)
      pObj->m_nStatus &= static_cast<uint16_t>(~XOL_SE_STATUS_PLAYING);
    // A start requested since the last update keeps its object.
    if (pObj->m_nStatus & (XOL_SE_STATUS_PLAYING | XOL_SE_STATUS_HELD)) continue;
    if (pObj->m_wRequest & XOL_SE_REQ_START) continue;
    pObj->m_nSeHandle = 0;
    pObj->m_nStatus = 0;
    pObj->m_wRequest = 0;
    m_InUse.Remove(pObj);
    if (!XOL_CHECK(pObj->GetSeId() < m_InitParam.nNum2DProg + m_InitParam.nNum3DProg)) continue;
    (nId < m_InitParam.nNum2DProg ? m_Free2D : m_Free3D).Append(pObj);
  }
}

void XolSeManagerCore::StartObject(XolSeObj* pObj) {
  XolSeDrvStart start{};
  start.owner = pObj->m_Owner;
  start.fVolume = pObj->m_fVolume;
  start.fPitch = pObj->m_fPitch;
  int32_t nResult;
  if (pObj->Is3D()) {
    plat::DS3DBUFFER b{};
    b.dwSize = sizeof b;
    // DirectSound's axes are left-handed, so z is turned for position and velocity alike: (1, 2,
    // 3) goes in as (1, 2, -3).
    b.vPosition = {pObj->m_vPosition.x, pObj->m_vPosition.y, -pObj->m_vPosition.z};
    b.vVelocity = {pObj->m_vVelocity.x, pObj->m_vVelocity.y, -pObj->m_vVelocity.z};
    // Full cones make the source sound the same in all directions, so the orientation has no
    // effect.
    b.dwInsideConeAngle = plat::DS3D_MAXCONEANGLE;
    b.dwOutsideConeAngle = plat::DS3D_MAXCONEANGLE;
    b.vConeOrientation = {0.0f, 0.0f, -1.0f};
    b.lConeOutsideVolume = 0;
    b.flMinDistance = pObj->m_fMinDistance;
    b.flMaxDistance = pObj->m_fMaxDistance;
    b.dwMode = plat::DS3DMODE_NORMAL;
    nResult = m_Driver.Start(start, &b);
  } else {
    start.lPan = se_manager::ToMillibelPan(pObj->m_fPan);
    nResult = m_Driver.Start(start, nullptr);
  }
  // Cleared even when the start failed, so it is not tried again; such an object without a holder
  // is freed by the next Collect.
  pObj->m_wRequest = 0;
  if (nResult == XOL_OK) pObj->m_nStatus |= XOL_SE_STATUS_PLAYING;
}

void XolSeManagerCore::PreUpdate() {
  se_manager::CLockScope lock(this);
  for (XolObj* p = m_InUse.GetHead(); p; p = p->m_pNext) {
    auto* pObj = static_cast<XolSeObj*>(p);
    const uint16_t wRequest = pObj->m_wRequest;
    if (wRequest == 0) continue;
    // The start reads the object's current fields, so a volume or position set after Play is
    // already included and needs no request of its own.
    if (wRequest & XOL_SE_REQ_START) {
      StartObject(pObj);
      continue;
    }
    if (wRequest & XOL_SE_REQ_VOLUME) m_Driver.SetOwnerVolume(pObj->m_Owner, pObj->m_fVolume);
    if (wRequest & XOL_SE_REQ_POSITION)
      m_Driver.SetOwnerPosition(pObj->m_Owner, pObj->m_vPosition.x, pObj->m_vPosition.y, pObj->m_vPosition.z);
    if (wRequest & XOL_SE_REQ_STOP) m_Driver.StopOwner(pObj->m_Owner);
    pObj->m_wRequest = 0;
  }
  m_Driver.PreUpdate();
}

void XolSeManagerCore::PostUpdate() {
  se_manager::CLockScope lock(this);
  // Before Collect, so sounds that ended in this update can free their objects in the same call.
  m_Driver.Update();
  Collect();
}

int32_t XolSeManagerCore::BindBank(uint32_t nPort, uint32_t nSlot, const XolSeBankPair* pPair) {
  se_manager::CLockScope lock(this);
  XolSeBankPair current{};
  // GetBank serves to test port and slot; the pair it returns is not used. Nothing is cancelled
  // for a bad argument.
  if (!pPair || !pPair->lpHD || !pPair->lpBD || m_Driver.GetBank(nPort, nSlot, &current) != XOL_OK)
    return XOL_ERR_BAD_ARGUMENT;
  CancelSlot(nPort, nSlot);
  const int32_t nResult = m_Driver.BindBank(nPort, nSlot, *pPair);
  // Runs here rather than at the next PostUpdate, so objects whose starts were cancelled can be
  // used again at once, unless held.
  Collect();
  return nResult;
}

int32_t XolSeManagerCore::GetBank(uint32_t nPort, uint32_t nSlot, XolSeBankPair* pPair) {
  se_manager::CLockScope lock(this);
  if (!pPair) return XOL_ERR_BAD_ARGUMENT;
  return m_Driver.GetBank(nPort, nSlot, pPair);
}

int32_t XolSeManagerCore::UnbindBank(uint32_t nPort, uint32_t nSlot) {
  se_manager::CLockScope lock(this);
  XolSeBankPair current{};
  if (m_Driver.GetBank(nPort, nSlot, &current) != XOL_OK) return XOL_ERR_BAD_ARGUMENT;
  CancelSlot(nPort, nSlot);
  const int32_t nResult = m_Driver.UnbindBank(nPort, nSlot);
  Collect();
  return nResult;
}

int32_t XolSeManagerCore::SetMasterVolume(float fVolume) {
  se_manager::CLockScope lock(this);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(fVolume >= 0.0f && fVolume <= 1.0f)) return XOL_ERR_BAD_ARGUMENT;
  m_Driver.SetMasterLevel(fVolume);
  return XOL_OK;
}

int32_t XolSeManagerCore::StopPort(uint32_t nPort) {
  se_manager::CLockScope lock(this);
  for (XolObj* p = m_InUse.GetHead(); p; p = p->m_pNext) {
    auto* pObj = static_cast<XolSeObj*>(p);
    if (pObj->m_Owner.byPort != nPort) continue;
    // Taking the start away means a sound not yet handed to the driver never begins. The stop
    // itself waits for PreUpdate.
    pObj->m_wRequest = static_cast<uint16_t>((pObj->m_wRequest & ~XOL_SE_REQ_START) | XOL_SE_REQ_STOP);
  }
  return XOL_OK;
}

// Succeeds once an object is free: port, slot and program are first put to the driver in
// PreUpdate, so a failing start shows only in GetStatus, as a sound no longer playing.
int32_t XolSeManagerCore::Play(const XolSePlayParam* pParam, uint32_t* pHandle) {
  if (pHandle) *pHandle = 0;
  if (!pParam) return XOL_ERR_BAD_ARGUMENT;
  se_manager::CLockScope lock(this);
  XolSeObj* pObj = Allocate(false);
  if (!pObj) return XOL_ERR_NO_SE_OBJECT;
  pObj->m_fPan = pParam->fPan;
  se_manager::SetStart(pObj, *pParam, pHandle);
  return XOL_OK;
}

int32_t XolSeManagerCore::Play3D(const XolSePlay3DParam* pParam, uint32_t* pHandle) {
  if (pHandle) *pHandle = 0;
  if (!pParam) return XOL_ERR_BAD_ARGUMENT;
  se_manager::CLockScope lock(this);
  XolSeObj* pObj = Allocate(true);
  if (!pObj) return XOL_ERR_NO_SE_OBJECT;
  pObj->m_vPosition = pParam->vPosition;
  pObj->m_vVelocity = pParam->vVelocity;
  pObj->m_fMinDistance = pParam->fMinDistance;
  pObj->m_fMaxDistance = pParam->fMaxDistance;
  se_manager::SetStart(pObj, *pParam, pHandle);
  return XOL_OK;
}

int32_t XolSeManagerCore::Stop(uint32_t nHandle) {
  se_manager::CLockScope lock(this);
  XolSeObj* pObj = FindHandle(nHandle);
  if (!pObj) return XOL_ERR_BAD_HANDLE;
  pObj->m_wRequest = static_cast<uint16_t>((pObj->m_wRequest & ~XOL_SE_REQ_START) | XOL_SE_REQ_STOP);
  return XOL_OK;
}

int32_t XolSeManagerCore::SetVolume(uint32_t nHandle, float fVolume) {
  if (!(fVolume >= 0.0f && fVolume <= 1.0f)) return XOL_ERR_BAD_ARGUMENT;
  se_manager::CLockScope lock(this);
  XolSeObj* pObj = FindHandle(nHandle);
  if (!pObj) return XOL_ERR_BAD_HANDLE;
  pObj->m_fVolume = fVolume;
  pObj->m_wRequest |= XOL_SE_REQ_VOLUME;
  return XOL_OK;
}

int32_t XolSeManagerCore::SetParam(uint32_t nHandle, float x, float y, float z) {
  se_manager::CLockScope lock(this);
  XolSeObj* pObj = FindHandle(nHandle);
  // A 2D sound has no position to set; its id gives it away, and it is answered like a bad handle.
  if (!pObj || pObj->GetSeId() < m_InitParam.nNum2DProg) return XOL_ERR_BAD_HANDLE;
  pObj->m_vPosition.x = x;
  pObj->m_vPosition.y = y;
  pObj->m_vPosition.z = z;
  pObj->m_wRequest |= XOL_SE_REQ_POSITION;
  return XOL_OK;
}

int32_t XolSeManagerCore::Release(uint32_t nHandle) {
  se_manager::CLockScope lock(this);
  XolSeObj* pObj = FindHandle(nHandle);
  if (!pObj) return XOL_ERR_BAD_HANDLE;
  // Lets go of the object without stopping the sound; Collect frees it once the sound has ended. A
  // looping sound should be stopped first, since Stop no longer accepts the handle.
  pObj->m_nStatus &= static_cast<uint16_t>(~XOL_SE_STATUS_HELD);
  return XOL_OK;
}

int32_t XolSeManagerCore::GetStatus(uint32_t nHandle, uint32_t* pStatus) {
  if (!pStatus) return XOL_ERR_BAD_ARGUMENT;
  *pStatus = 0;
  se_manager::CLockScope lock(this);
  const XolSeObj* pObj = FindHandle(nHandle);
  if (!pObj) return XOL_ERR_BAD_HANDLE;
  // A queued start counts as playing too, so callers polling right after Play do not take the
  // sound for finished. A held object whose sound has ended gives status 0 with XOL_OK.
  const bool bStarting = (pObj->m_wRequest & XOL_SE_REQ_START) != 0;
  if (bStarting || (pObj->m_nStatus & XOL_SE_STATUS_PLAYING)) *pStatus |= XOL_SE_PLAYING;
  if (bStarting) *pStatus |= XOL_SE_STARTING;
  return XOL_OK;
}

uint32_t XolSeManagerCore::GetObjectsInUse() {
  se_manager::CLockScope lock(this);
  return m_InUse.GetCount();
}

uint32_t XolSeManagerCore::GetFreeObjects(bool b3D) {
  se_manager::CLockScope lock(this);
  return (b3D ? m_Free3D : m_Free2D).GetCount();
}

// --- plain entry points -------------------------------------------------------------

size_t XolSeGetWorkSize(const XolSeInitParam* pParam) { return pParam ? se_manager::LayoutOf(*pParam).nTotal : 0; }

int32_t XolSeCreate(XolSeManager* pOut, XolDevice hDevice, const XolSeInitParam* pParam, void* pWork,
                    size_t nWorkSize) {
  if (pOut) *pOut = nullptr;
  if (!pOut || !hDevice || !pParam || !pWork || nWorkSize < XolSeGetWorkSize(pParam)) return XOL_ERR_BAD_ARGUMENT;
  // The parts lie at multiples of 16 from pWork, so its own alignment carries over to them.
  if (reinterpret_cast<uintptr_t>(pWork) % 16 != 0) return XOL_ERR_BAD_ARGUMENT;
  auto* pManager = new (pWork) XolSeManagerCore();
  const int32_t nResult = pManager->Init(hDevice, *pParam, nWorkSize);
  if (nResult != XOL_OK) {
    // The destructor undoes a partial Init; the memory stays the caller's.
    pManager->~XolSeManagerCore();
    return nResult;
  }
  *pOut = pManager;
  return XOL_OK;
}

// Only the destructor runs; the caller frees or reuses the work block afterwards.
void XolSeDestroy(XolSeManager h) {
  if (h) h->~XolSeManagerCore();
}

int32_t XolSeBindBank(XolSeManager h, uint32_t nPort, uint32_t nSlot, const XolSeBankPair* pPair) {
  return h ? h->BindBank(nPort, nSlot, pPair) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeGetBank(XolSeManager h, uint32_t nPort, uint32_t nSlot, XolSeBankPair* pPair) {
  return h ? h->GetBank(nPort, nSlot, pPair) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeUnbindBank(XolSeManager h, uint32_t nPort, uint32_t nSlot) {
  return h ? h->UnbindBank(nPort, nSlot) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeSetMasterVolume(XolSeManager h, float fVolume) {
  return h ? h->SetMasterVolume(fVolume) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeStopPort(XolSeManager h, uint32_t nPort) { return h ? h->StopPort(nPort) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolSePlay(XolSeManager h, const XolSePlayParam* pParam, uint32_t* pHandle) {
  // Set here as well, since Play is not reached with a null manager.
  if (pHandle) *pHandle = 0;
  return h ? h->Play(pParam, pHandle) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSePlay3D(XolSeManager h, const XolSePlay3DParam* pParam, uint32_t* pHandle) {
  if (pHandle) *pHandle = 0;
  return h ? h->Play3D(pParam, pHandle) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeStop(XolSeManager h, uint32_t nHandle) { return h ? h->Stop(nHandle) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolSeSetVolume(XolSeManager h, uint32_t nHandle, float fVolume) {
  return h ? h->SetVolume(nHandle, fVolume) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeSetParam(XolSeManager h, uint32_t nHandle, float x, float y, float z) {
  return h ? h->SetParam(nHandle, x, y, z) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolSeRelease(XolSeManager h, uint32_t nHandle) { return h ? h->Release(nHandle) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolSeGetStatus(XolSeManager h, uint32_t nHandle, uint32_t* pStatus) {
  if (!pStatus) return XOL_ERR_BAD_ARGUMENT;
  *pStatus = 0;
  return h ? h->GetStatus(nHandle, pStatus) : XOL_ERR_BAD_ARGUMENT;
}
