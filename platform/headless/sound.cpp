// The null-output sound device. See sound.h for what it models.
//
// Cursor model: a playing buffer keeps an anchor (the clock reading and the byte offset
// at its last start, position change or frequency change). The play cursor is the
// anchor offset plus the whole frames played since then at the buffer's frequency.
// Every call settles a buffer against the clock first (a non-looping buffer that ran
// past its end stops there, notification offsets passed since the last settle have
// their events signalled), and the notifier thread settles all buffers at the next
// crossing, so waiting threads are woken in time.
#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "platform/clock_internal.h"
#include "platform/headless/ref_counted.h"
#include "platform/headless/sound_internal.h"
#include "platform/headless/sound_mix.h"
#include "platform/headless/zeroed_bytes.h"

namespace plat {

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirectSound8 = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x01}};
const GUID IID_IDirectSoundBuffer = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x02}};
const GUID IID_IDirectSoundBuffer8 = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x03}};
const GUID IID_IDirectSound3DBuffer = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x04}};
const GUID IID_IDirectSound3DListener = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x05}};
const GUID IID_IDirectSoundNotify = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x06}};
const GUID IID_IKsPropertySet = {0x6B1C3E01, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x07}};
const GUID DSDEVID_DefaultPlayback = {0x6B1C3E02, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x01}};
const GUID DS3DALG_DEFAULT = GUID_NULL;
const GUID DS3DALG_NO_VIRTUALIZATION = {0x6B1C3E03, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x01}};
const GUID DS3DALG_HRTF_FULL = {0x6B1C3E03, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x02}};
const GUID DS3DALG_HRTF_LIGHT = {0x6B1C3E03, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x03}};
const GUID DSPROPSETID_DirectSoundDevice = {0x6B1C3E04, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x01}};
// The PCM subformat of extensible wave formats (the value wave files carry).
const GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

namespace {

using sound::Call;

const GUID kNullDeviceGuid = {0x6B1C3E05, 0x52A4, 0x4F0B, {0x9A, 0x11, 0x3D, 0x80, 0x21, 0x5E, 0x00, 0x01}};

// Not recursive: a helper whose name ends in Locked expects the caller to hold it already.
// Dropping an object's last reference takes it in FinalRelease, so no such Release may happen
// while it is held.
std::mutex g_mutex;  // guards everything below and every object's state

// What a script can change about the pretended machine. The fields are read at call time, so a
// change also reaches objects that exist already, except that each CDirectSound keeps its own copy
// of its DeviceInfo.
struct HostConfig {
  std::vector<sound::DeviceInfo> devices;
  uint32_t hardwareBuffers = 0;
  // One result per Call value. DS_OK lets the call run normally; a failure code stays in force
  // until it is overwritten or cleared.
  HRESULT failures[static_cast<int>(Call::kCount)] = {};
  // Zero means report the real size. Another value is reported in its place and makes
  // CPropertySet::Get fail.
  uint32_t reportedDescriptionSize = 0;
  bool restoreBlocked = false;
};
HostConfig g_host;
bool g_bHostInitialised = false;
int g_nLiveObjects = 0;

class CBuffer;
struct CDeviceState;
// The list holds no references: a buffer adds itself in its constructor and is erased before it is
// deleted.
std::vector<CBuffer*> g_buffers;          // live secondary buffers
std::vector<CDeviceState*> g_devices;     // live device states, oldest first
HANDLE g_hNotifier = nullptr;             // notifier thread while any device lives
// Ends the thread's wait early when a due time has moved or the thread has to quit.
HANDLE g_hNotifierWake = nullptr;
bool g_bNotifierQuit = false;
// An output consumes the buffers: cursors follow what it mixed, not the clock.
bool g_bOutputAttached = false;
// What the buffers created while recording have played, in creation order.
bool g_bRecordPlayed = false;
std::vector<sound::PlayedRecord> g_played;

// Fills in the defaults at first use, so script calls and device calls may come in either order.
// It runs with g_mutex held and so can only use functions that do not lock, such as
// DefaultCapsFlags.
void EnsureHostLocked() {
  if (g_bHostInitialised) return;
  g_bHostInitialised = true;
  g_host = HostConfig{};
  sound::DeviceInfo info;
  info.guid = kNullDeviceGuid;
  info.description = "Null Audio Device";
  info.module = "null.sys";
  info.type = DIRECTSOUNDDEVICE_TYPE_WDM;
  info.capsFlags = sound::SoundScript::DefaultCapsFlags();
  g_host.devices.push_back(info);
}

HRESULT FailureLocked(Call call) { return g_host.failures[static_cast<int>(call)]; }

int64_t NowTicks() { return detail::ReadCounterTicks(false); }

bool IsNullGuid(const GUID& g) { return g == GUID_NULL; }

// The device a GUID names: null, the null GUID and the default id mean the first.
const sound::DeviceInfo* FindDeviceLocked(const GUID* pGuid) {
  // An empty list plays a machine without sound: the callers turn the null result into
  // DSERR_NODRIVER.
  if (g_host.devices.empty()) return nullptr;
  if (!pGuid || IsNullGuid(*pGuid) || *pGuid == DSDEVID_DefaultPlayback) return &g_host.devices.front();
  for (const sound::DeviceInfo& d : g_host.devices)
    if (d.guid == *pGuid) return &d;
  return nullptr;
}

// The emulated-driver bit follows the device type, so a scripted capsFlags value cannot contradict
// it.
uint32_t CapsFlagsOf(const sound::DeviceInfo& d) {
  uint32_t f = d.capsFlags & ~DSCAPS_EMULDRIVER;
  if (d.type == DIRECTSOUNDDEVICE_TYPE_EMULATED) f |= DSCAPS_EMULDRIVER;
  return f;
}

// Checks a wave format and copies it (with its extension) into *pOut.
HRESULT ValidateFormat(const WAVEFORMATEX* pFormat, WAVEFORMATEXTENSIBLE* pOut) {
  if (!pFormat) return DSERR_INVALIDPARAM;
  // Only the basic part is read at first, since a plain PCM caller may own no bytes beyond it. The
  // extension is copied once the tag and cbSize say that it is there.
  WAVEFORMATEXTENSIBLE fmt{};
  std::memcpy(&fmt.Format, pFormat, sizeof(WAVEFORMATEX));
  const WAVEFORMATEX& f = fmt.Format;
  if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (f.cbSize < kWaveFormatExtensibleExtra) return DSERR_BADFORMAT;
    std::memcpy(&fmt, pFormat, sizeof(WAVEFORMATEXTENSIBLE));
    if (!(fmt.SubFormat == KSDATAFORMAT_SUBTYPE_PCM)) return DSERR_BADFORMAT;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24 && f.wBitsPerSample != 32)
      return DSERR_BADFORMAT;
    if (fmt.Samples.wValidBitsPerSample == 0 || fmt.Samples.wValidBitsPerSample > f.wBitsPerSample)
      return DSERR_BADFORMAT;
  } else if (f.wFormatTag == WAVE_FORMAT_PCM) {
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return DSERR_BADFORMAT;
    // Plain PCM has no extension; a stray cbSize would make GetFormat count bytes that mean
    // nothing.
    fmt.Format.cbSize = 0;
  } else {
    return DSERR_BADFORMAT;
  }
  if (f.nChannels < 1 || f.nChannels > 8) return DSERR_BADFORMAT;
  // The derived fields must agree with the basic ones. Stereo 16-bit at 22050 Hz needs a block of
  // 2 * 2 = 4 bytes and 22050 * 4 = 88200 bytes per second. The cursor arithmetic relies on
  // nBlockAlign being the size of one frame.
  if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return DSERR_BADFORMAT;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return DSERR_BADFORMAT;
  if (f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return DSERR_BADFORMAT;
  *pOut = fmt;
  return DS_OK;
}

// 8-bit stereo at 22050 Hz: 2 bytes a frame, 44100 bytes a second. GetFormat on a primary buffer
// returns this until SetFormat replaces it.
WAVEFORMATEXTENSIBLE DefaultPrimaryFormat() {
  WAVEFORMATEXTENSIBLE fmt{};
  fmt.Format.wFormatTag = WAVE_FORMAT_PCM;
  fmt.Format.nChannels = 2;
  fmt.Format.nSamplesPerSec = 22050;
  fmt.Format.wBitsPerSample = 8;
  fmt.Format.nBlockAlign = 2;
  fmt.Format.nAvgBytesPerSec = 44100;
  return fmt;
}

// The listener stands at the origin, looks along +z with +y up and has all factors at 1. The
// listener setters also use it as the base for the one field they fill in.
DS3DLISTENER DefaultListener() {
  DS3DLISTENER l{};
  l.dwSize = sizeof(DS3DLISTENER);
  l.vOrientFront = {0.0f, 0.0f, 1.0f};
  l.vOrientTop = {0.0f, 1.0f, 0.0f};
  l.flDistanceFactor = 1.0f;
  l.flRolloffFactor = 1.0f;
  l.flDopplerFactor = 1.0f;
  return l;
}

// Both cones have the maximum angle and the distances run from 1 to 1e9; what is not set here is
// zero, position and velocity included.
DS3DBUFFER Default3DBuffer() {
  DS3DBUFFER b{};
  b.dwSize = sizeof(DS3DBUFFER);
  b.dwInsideConeAngle = DS3D_MAXCONEANGLE;
  b.dwOutsideConeAngle = DS3D_MAXCONEANGLE;
  b.vConeOrientation = {0.0f, 0.0f, 1.0f};
  b.flMinDistance = 1.0f;
  b.flMaxDistance = 1.0e9f;
  b.dwMode = DS3DMODE_NORMAL;
  return b;
}

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN

HRESULT ValidateListener(const DS3DLISTENER& l) {
  if (!InRange(l.flDistanceFactor, DS3D_MINDISTANCEFACTOR, DS3D_MAXDISTANCEFACTOR)) return DSERR_INVALIDPARAM;
  if (!InRange(l.flRolloffFactor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR)) return DSERR_INVALIDPARAM;
  if (!InRange(l.flDopplerFactor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR)) return DSERR_INVALIDPARAM;
  return DS_OK;
}

HRESULT Validate3DBuffer(const DS3DBUFFER& b) {
  // Written as a negated comparison so that NaN is refused along with zero and negative distances.
  if (!(b.flMinDistance > 0.0f) || !(b.flMaxDistance > 0.0f)) return DSERR_INVALIDPARAM;
  if (b.dwInsideConeAngle > DS3D_MAXCONEANGLE || b.dwOutsideConeAngle > DS3D_MAXCONEANGLE)
    return DSERR_INVALIDPARAM;
  if (b.lConeOutsideVolume < DSBVOLUME_MIN || b.lConeOutsideVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  if (b.dwMode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
  return DS_OK;
}

// Shared state of one opened device: what its buffers and listener see.
struct CDeviceState {
  // Needs g_mutex held, like the destructor, as both edit g_devices. The device object and its
  // buffers share this state through shared_ptr, so it outlives the device object while a buffer
  // remains.
  CDeviceState() { g_devices.push_back(this); }
  ~CDeviceState() { g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this)); }
  CDeviceState(const CDeviceState&) = delete;
  CDeviceState& operator=(const CDeviceState&) = delete;

  sound::DeviceInfo info;
  uint32_t cooperativeLevel = 0;  // 0 until set
  HWND hWnd = nullptr;
  WAVEFORMATEXTENSIBLE primaryFormat = DefaultPrimaryFormat();
  DS3DLISTENER listener = DefaultListener();          // committed
  // Receives immediate changes too, so that a later commit does not undo them.
  DS3DLISTENER listenerDeferred = DefaultListener();  // what the next commit applies
  uint32_t commitCount = 0;
};

// Gives one object further COM interfaces: a face is a member of its owner and forwards reference
// counting and QueryInterface to it. A reference to a face therefore keeps the whole owner alive,
// and the face ends together with it.
template <class Face, class Owner>
class CFace : public Face {
 public:
  explicit CFace(Owner* pOwner) : m_pOwner(pOwner) {}
  HRESULT QueryInterface(const GUID& riid, void** ppv) override { return m_pOwner->QueryInterface(riid, ppv); }
  uint32_t AddRef() override { return m_pOwner->AddRef(); }
  uint32_t Release() override { return m_pOwner->Release(); }

 protected:
  // Not a counted reference: the owner contains the face, so counting it would keep the owner
  // alive for ever.
  Owner* m_pOwner;
};

void StartNotifierLocked();
void WakeNotifierLocked() {
  if (g_hNotifierWake) SetEvent(g_hNotifierWake);
}
// After the last device state is gone: ends the notifier thread (outside the lock).
void StopNotifierIfIdle(std::unique_lock<std::mutex>& lock);

// Serves as primary and as secondary buffer. A primary one has no bytes and stands for its
// device's format and listener; a secondary one has bytes, a cursor and, by flag, 3D and
// notification faces. Methods that read or move the cursor first call SettleLocked, which turns
// elapsed time or mixed frames into travel since the anchor, and then work from that settled
// state.
class CBuffer final : public RefCounted<IDirectSoundBuffer8> {
 public:
  CBuffer(std::shared_ptr<CDeviceState> pDevice, bool bPrimary, uint32_t dwFlags)
      : m_pDevice(std::move(pDevice)), m_bPrimary(bPrimary), m_dwFlags(dwFlags) {
    ++g_nLiveObjects;
    if (!m_bPrimary) g_buffers.push_back(this);
    if (!m_bPrimary && g_bRecordPlayed) {
      g_played.push_back({static_cast<const IDirectSoundBuffer*>(this), {}});
      // The size after the push is the index plus one, which leaves 0 free to mean not recorded:
      // the first recorded buffer gets 1 and owns g_played[0].
      m_nPlayedRecord = g_played.size();
    }
  }

  // The faces on offer depend on the kind of buffer and its creation flags: 3D and notifications
  // for a secondary buffer, the listener for a primary one, each with its control flag. On failure
  // *ppv stays null, unless ppv itself is null.
  HRESULT QueryInterface(const GUID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (riid == IID_IDirectSoundBuffer || riid == IID_IDirectSoundBuffer8) {
      *ppv = static_cast<IDirectSoundBuffer8*>(this);
    } else if (riid == IID_IDirectSound3DBuffer && !m_bPrimary && (m_dwFlags & DSBCAPS_CTRL3D)) {
      *ppv = static_cast<IDirectSound3DBuffer*>(&m_3D);
    } else if (riid == IID_IDirectSoundNotify && !m_bPrimary && (m_dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY)) {
      *ppv = static_cast<IDirectSoundNotify*>(&m_Notify);
    } else if (riid == IID_IDirectSound3DListener && m_bPrimary && (m_dwFlags & DSBCAPS_CTRL3D)) {
      if (HRESULT hr = FailureLocked(Call::kQueryListener); hr != DS_OK) return hr;
      *ppv = static_cast<IDirectSound3DListener*>(&m_Listener);
    } else {
      return E_NOINTERFACE;
    }
    // The faces share the buffer's count, so one increment covers whichever interface was handed
    // out.
    ++m_nRefs;
    return DS_OK;
  }
  // Settling first records the bytes played up to now and signals offsets already passed.
  // Unlisting comes before the delete so that the notifier and the mixer cannot reach a dead
  // buffer. The delete may drop the last hold on CDeviceState, whose destructor edits g_devices,
  // so the lock is still held; only afterwards can the notifier turn out to be idle.
  void FinalRelease() override {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!m_bPrimary) {
      SettleLocked(NowTicks());
      g_buffers.erase(std::find(g_buffers.begin(), g_buffers.end(), this));
    }
    --g_nLiveObjects;
    // No member may be touched after this; lock is a local that refers to a global mutex and stays
    // usable.
    delete this;
    StopNotifierIfIdle(lock);
  }

  HRESULT GetCaps(DSBCAPS* pCaps) override {
    if (!pCaps || pCaps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    pCaps->dwFlags = m_dwFlags;
    // A buffer whose place is decided at Play reports neither location here; GetStatus tells it
    // while the buffer plays. Another secondary buffer counts as software unless it was created as
    // hardware.
    if (m_dwFlags & DSBCAPS_LOCDEFER) pCaps->dwFlags &= ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE);
    else if (!m_bPrimary && !(m_dwFlags & DSBCAPS_LOCHARDWARE)) pCaps->dwFlags |= DSBCAPS_LOCSOFTWARE;
    pCaps->dwBufferBytes = m_bPrimary ? 0 : Size();
    pCaps->dwUnlockTransferRate = 0;
    pCaps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }

  // Either pointer may be null. While the buffer is stopped both cursors are equal; while it
  // plays, the write cursor runs WriteLead bytes ahead and wraps: size 1000, play 900 and lead 200
  // give 100.
  HRESULT GetCurrentPosition(uint32_t* pdwPlay, uint32_t* pdwWrite) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bPrimary) {
      if (pdwPlay) *pdwPlay = 0;
      if (pdwWrite) *pdwWrite = 0;
      return DS_OK;
    }
    SettleLocked(NowTicks());
    const uint32_t dwPlay = PlayCursorLocked();
    if (pdwPlay) *pdwPlay = dwPlay;
    if (pdwWrite) *pdwWrite = m_bPlaying ? static_cast<uint32_t>((uint64_t{dwPlay} + WriteLead()) % Size()) : dwPlay;
    return DS_OK;
  }

  HRESULT GetFormat(WAVEFORMATEX* pFormat, uint32_t dwSizeAllocated, uint32_t* pdwSizeWritten) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    const WAVEFORMATEXTENSIBLE& fmt = m_bPrimary ? m_pDevice->primaryFormat : m_Format;
    const uint32_t dwNeeded = sizeof(WAVEFORMATEX) + fmt.Format.cbSize;
    if (!pFormat) {
      if (!pdwSizeWritten) return DSERR_INVALIDPARAM;
      *pdwSizeWritten = dwNeeded;
      return DS_OK;
    }
    const uint32_t dwCopy = std::min(dwNeeded, dwSizeAllocated);
    std::memcpy(pFormat, &fmt, dwCopy);
    if (pdwSizeWritten) *pdwSizeWritten = dwCopy;
    return DS_OK;
  }

  HRESULT GetVolume(int32_t* plVolume) override {
    if (!plVolume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *plVolume = m_lVolume;
    return DS_OK;
  }
  HRESULT GetPan(int32_t* plPan) override {
    if (!plPan) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!(m_dwFlags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *plPan = m_lPan;
    return DS_OK;
  }
  HRESULT GetFrequency(uint32_t* pdwFrequency) override {
    if (!pdwFrequency) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bPrimary || !(m_dwFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *pdwFrequency = m_dwFrequency;
    return DS_OK;
  }

  HRESULT GetStatus(uint32_t* pdwStatus) override {
    if (!pdwStatus) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (HRESULT hr = FailureLocked(Call::kGetStatus); hr != DS_OK) return hr;
    // Without this, a non-looping buffer that ran out since the last call would still be reported
    // as playing.
    if (!m_bPrimary) SettleLocked(NowTicks());
    *pdwStatus = StatusLocked();
    return DS_OK;
  }

  // Hands out pointers straight into m_data, in two parts when the range runs past the end. With
  // 1000 bytes, offset 800 and length 400, the first part is 200 bytes at 800 and the second 200
  // bytes at 0. The outputs are cleared before the later checks, so those failures leave null and
  // 0 behind.
  HRESULT Lock(uint32_t dwOffset, uint32_t dwBytes, void** ppv1, uint32_t* pdw1, void** ppv2, uint32_t* pdw2,
               uint32_t dwFlags) override {
    if (!ppv1 || !pdw1) return DSERR_INVALIDPARAM;
    *ppv1 = nullptr;
    *pdw1 = 0;
    if (ppv2) *ppv2 = nullptr;
    if (pdw2) *pdw2 = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bPrimary) return DSERR_PRIOLEVELNEEDED;  // the primary is written only at DSSCL_WRITEPRIMARY
    if (HRESULT hr = FailureLocked(Call::kLock); hr != DS_OK) return hr;
    if (m_bLost) return DSERR_BUFFERLOST;
    // Settling now records the bytes already played before the caller overwrites them, and brings
    // the write cursor up to date.
    SettleLocked(NowTicks());
    const uint32_t dwSize = Size();
    if (dwFlags & DSBLOCK_ENTIREBUFFER) {
      dwOffset = 0;
      dwBytes = dwSize;
    } else if (dwFlags & DSBLOCK_FROMWRITECURSOR) {
      const uint32_t dwPlay = PlayCursorLocked();
      dwOffset = m_bPlaying ? static_cast<uint32_t>((uint64_t{dwPlay} + WriteLead()) % dwSize) : dwPlay;
    }
    if (dwOffset >= dwSize || dwBytes == 0 || dwBytes > dwSize) return DSERR_INVALIDPARAM;
    const uint32_t dw1 = std::min(dwBytes, dwSize - dwOffset);
    const uint32_t dw2 = dwBytes - dw1;
    // A range that wraps is refused when the caller gave no room for the second part, instead of
    // being cut short silently.
    if (dw2 != 0 && (!ppv2 || !pdw2)) return DSERR_INVALIDPARAM;
    *ppv1 = m_data.data() + dwOffset;
    *pdw1 = dw1;
    if (dw2 != 0) {
      *ppv2 = m_data.data();
      *pdw2 = dw2;
    }
    // Unlock checks its arguments against this entry.
    m_locks.push_back({*ppv1, dw1, dw2 != 0 ? m_data.data() : nullptr, dw2});
    return DS_OK;
  }

  // Finds the lock by its first pointer. The sizes may be smaller than what was locked but not
  // larger, and without a second pointer dw2 must be 0. A mismatch leaves the lock open. There is
  // nothing to copy, because the caller wrote into m_data directly.
  HRESULT Unlock(void* pv1, uint32_t dw1, void* pv2, uint32_t dw2) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = m_locks.begin(); it != m_locks.end(); ++it) {
      if (it->p1 != pv1) continue;
      if (dw1 > it->n1 || (pv2 && pv2 != it->p2) || dw2 > (pv2 ? it->n2 : 0)) return DSERR_INVALIDPARAM;
      m_locks.erase(it);
      return DS_OK;
    }
    return DSERR_INVALIDPARAM;
  }

  // Starts from where the cursor stands, so Play after Stop resumes, and Play on a playing buffer
  // takes over the new flags and priority without a jump. A non-looping buffer that reached its
  // end starts over, as settling put its cursor at 0.
  HRESULT Play(uint32_t dwReserved1, uint32_t dwPriority, uint32_t dwFlags) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (dwReserved1 != 0) return DSERR_INVALIDPARAM;
    if (HRESULT hr = FailureLocked(Call::kPlay); hr != DS_OK) return hr;
    if (m_bPrimary) {
      if (!(dwFlags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
      m_bPlaying = true;
      return DS_OK;
    }
    constexpr uint32_t kDeferOnly = DSBPLAY_LOCHARDWARE | DSBPLAY_LOCSOFTWARE | DSBPLAY_TERMINATEBY_TIME |
                                    DSBPLAY_TERMINATEBY_DISTANCE | DSBPLAY_TERMINATEBY_PRIORITY;
    if (!(m_dwFlags & DSBCAPS_LOCDEFER) && (dwPriority != 0 || (dwFlags & kDeferOnly))) return DSERR_INVALIDPARAM;
    if ((dwFlags & DSBPLAY_LOCHARDWARE) && (dwFlags & DSBPLAY_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
    if (m_bLost) return DSERR_BUFFERLOST;
    const int64_t now = NowTicks();
    SettleLocked(now);
    if (m_dwFlags & DSBCAPS_LOCDEFER) {
      bool bHardware = false;
      if (dwFlags & DSBPLAY_LOCHARDWARE) {
        // The buffer leaves itself out of the count, so replaying it does not compete with the
        // slot it holds. With a limit of 0, the default, a request for hardware fails here.
        if (HardwareInUseLocked(this) >= g_host.hardwareBuffers) return DSERR_ALLOCATED;
        bHardware = true;
      }
      m_bDeferredHardware = bHardware;
    }
    const uint32_t dwStart = PlayCursorLocked();
    m_bPlaying = true;
    m_bLooping = (dwFlags & DSBPLAY_LOOPING) != 0;
    m_dwPlayFlags = dwFlags;
    m_dwPriority = dwPriority;
    AnchorLocked(now, dwStart);
    // The thread is there to wake waiters, so a buffer without notifications does not start it;
    // the calls settle such a buffer themselves.
    if (!m_notifications.empty()) {
      StartNotifierLocked();
      WakeNotifierLocked();
    }
    return DS_OK;
  }

  HRESULT SetCurrentPosition(uint32_t dwNewPosition) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bPrimary) return DSERR_INVALIDCALL;
    if (dwNewPosition >= Size()) return DSERR_INVALIDPARAM;
    const int64_t now = NowTicks();
    SettleLocked(now);
    // Rounds down to a whole frame: 1003 with 4-byte frames becomes 1000. The settling above has
    // signalled what was passed before the jump; the jump itself signals nothing, since counting
    // starts anew.
    const uint32_t dwAligned = dwNewPosition - dwNewPosition % BlockAlign();
    AnchorLocked(now, dwAligned);
    // The next crossing has moved, so the notifier must work out its wait again.
    WakeNotifierLocked();
    return DS_OK;
  }

  // Changes the format that all primary buffers of the device report. The mixing code does not
  // read it; that works from the buffer's own format and the rate it is handed.
  HRESULT SetFormat(const WAVEFORMATEX* pFormat) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!m_bPrimary) return DSERR_INVALIDCALL;
    if (HRESULT hr = FailureLocked(Call::kSetFormat); hr != DS_OK) return hr;
    if (m_pDevice->cooperativeLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    WAVEFORMATEXTENSIBLE fmt{};
    if (HRESULT hr = ValidateFormat(pFormat, &fmt); hr != DS_OK) return hr;
    m_pDevice->primaryFormat = fmt;
    return DS_OK;
  }

  HRESULT SetVolume(int32_t lVolume) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (HRESULT hr = FailureLocked(Call::kSetVolume); hr != DS_OK) return hr;
    if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    m_lVolume = lVolume;
    return DS_OK;
  }
  HRESULT SetPan(int32_t lPan) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!(m_dwFlags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (lPan < DSBPAN_LEFT || lPan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    m_lPan = lPan;
    return DS_OK;
  }
  HRESULT SetFrequency(uint32_t dwFrequency) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bPrimary || !(m_dwFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (dwFrequency == DSBFREQUENCY_ORIGINAL) dwFrequency = m_Format.Format.nSamplesPerSec;
    if (dwFrequency < DSBFREQUENCY_MIN || dwFrequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    const int64_t now = NowTicks();
    // The time so far must be counted at the old frequency, and the cursor anchored there, before
    // the new one takes over. After one second at 22050 Hz the buffer has played 22050 frames;
    // changing the value first would turn that same second into 44100 frames and make the cursor
    // jump.
    SettleLocked(now);
    AnchorLocked(now, PlayCursorLocked());
    m_dwFrequency = dwFrequency;
    WakeNotifierLocked();
    return DS_OK;
  }

  HRESULT Stop() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bPrimary) {
      m_bPlaying = false;
      return DS_OK;
    }
    const int64_t now = NowTicks();
    // Settling may itself reach the end and signal the stop events; m_bPlaying is then false and
    // they are not signalled a second time.
    SettleLocked(now);
    if (m_bPlaying) {
      FreezeLocked();
      SignalStopLocked();
    }
    return DS_OK;
  }

  HRESULT Restore() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (HRESULT hr = FailureLocked(Call::kRestore); hr != DS_OK) return hr;
    if (m_bLost) {
      if (g_host.restoreBlocked) return DSERR_BUFFERLOST;
      // The buffer stays stopped at the position where LoseLocked froze it, until the next Play.
      // One that was not lost keeps its contents and reports success.
      m_bLost = false;
      std::fill(m_data.begin(), m_data.end(), uint8_t{0});  // contents do not survive a loss
    }
    return DS_OK;
  }

  // --- 3D buffer face -------------------------------------------------------------
  HRESULT Set3D(const DS3DBUFFER& b, uint32_t dwApply, void (*pfnApply)(DS3DBUFFER&, const DS3DBUFFER&)) {
    // The change is tried on a copy of the deferred set, so a refused value leaves both sets as
    // they were. It enters the deferred set even when it is immediate; otherwise the next commit
    // would bring the old value back. The committed set receives just what pfnApply copies, so
    // other pending changes go on waiting.
    DS3DBUFFER next = m_3DDeferred;
    pfnApply(next, b);
    if (HRESULT hr = Validate3DBuffer(next); hr != DS_OK) return hr;
    m_3DDeferred = next;
    if (dwApply == DS3D_IMMEDIATE) pfnApply(m_3DCommitted, b);
    return DS_OK;
  }

  class C3DFace final : public CFace<IDirectSound3DBuffer, CBuffer> {
   public:
    using CFace::CFace;
    HRESULT GetAllParameters(DS3DBUFFER* p) override {
      if (!p || p->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
      std::lock_guard<std::mutex> lock(g_mutex);
      *p = m_pOwner->m_3DCommitted;
      return DS_OK;
    }
    HRESULT SetAllParameters(const DS3DBUFFER* p, uint32_t dwApply) override {
      if (!p || p->dwSize != sizeof(DS3DBUFFER) || dwApply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
      std::lock_guard<std::mutex> lock(g_mutex);
      return m_pOwner->Set3D(*p, dwApply, [](DS3DBUFFER& d, const DS3DBUFFER& s) { d = s; });
    }
    HRESULT SetPosition(float x, float y, float z, uint32_t dwApply) override {
      DS3DBUFFER b{};
      b.vPosition = {x, y, z};
      return Set(b, dwApply, [](DS3DBUFFER& d, const DS3DBUFFER& s) { d.vPosition = s.vPosition; });
    }
    HRESULT SetVelocity(float x, float y, float z, uint32_t dwApply) override {
      DS3DBUFFER b{};
      b.vVelocity = {x, y, z};
      return Set(b, dwApply, [](DS3DBUFFER& d, const DS3DBUFFER& s) { d.vVelocity = s.vVelocity; });
    }
    HRESULT SetMinDistance(float f, uint32_t dwApply) override {
      DS3DBUFFER b{};
      b.flMinDistance = f;
      return Set(b, dwApply, [](DS3DBUFFER& d, const DS3DBUFFER& s) { d.flMinDistance = s.flMinDistance; });
    }
    HRESULT SetMaxDistance(float f, uint32_t dwApply) override {
      DS3DBUFFER b{};
      b.flMaxDistance = f;
      return Set(b, dwApply, [](DS3DBUFFER& d, const DS3DBUFFER& s) { d.flMaxDistance = s.flMaxDistance; });
    }
    HRESULT SetMode(uint32_t dwMode, uint32_t dwApply) override {
      DS3DBUFFER b{};
      b.dwMode = dwMode;
      return Set(b, dwApply, [](DS3DBUFFER& d, const DS3DBUFFER& s) { d.dwMode = s.dwMode; });
    }

   private:
    HRESULT Set(const DS3DBUFFER& b, uint32_t dwApply, void (*pfn)(DS3DBUFFER&, const DS3DBUFFER&)) {
      if (dwApply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
      std::lock_guard<std::mutex> lock(g_mutex);
      return m_pOwner->Set3D(b, dwApply, pfn);
    }
  };

  // --- listener face (primary buffer) -------------------------------------------------
  class CListenerFace final : public CFace<IDirectSound3DListener, CBuffer> {
   public:
    using CFace::CFace;
    HRESULT GetAllParameters(DS3DLISTENER* p) override {
      if (!p || p->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
      std::lock_guard<std::mutex> lock(g_mutex);
      *p = m_pOwner->m_pDevice->listener;
      return DS_OK;
    }
    HRESULT SetAllParameters(const DS3DLISTENER* p, uint32_t dwApply) override {
      if (!p || p->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
      return Set(*p, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) { d = s; });
    }
    HRESULT SetPosition(float x, float y, float z, uint32_t dwApply) override {
      DS3DLISTENER l = DefaultListener();
      l.vPosition = {x, y, z};
      return Set(l, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) { d.vPosition = s.vPosition; });
    }
    HRESULT SetVelocity(float x, float y, float z, uint32_t dwApply) override {
      DS3DLISTENER l = DefaultListener();
      l.vVelocity = {x, y, z};
      return Set(l, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) { d.vVelocity = s.vVelocity; });
    }
    HRESULT SetOrientation(float xf, float yf, float zf, float xt, float yt, float zt, uint32_t dwApply) override {
      DS3DLISTENER l = DefaultListener();
      l.vOrientFront = {xf, yf, zf};
      l.vOrientTop = {xt, yt, zt};
      return Set(l, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) {
        d.vOrientFront = s.vOrientFront;
        d.vOrientTop = s.vOrientTop;
      });
    }
    HRESULT SetDistanceFactor(float f, uint32_t dwApply) override {
      DS3DLISTENER l = DefaultListener();
      l.flDistanceFactor = f;
      return Set(l, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) { d.flDistanceFactor = s.flDistanceFactor; });
    }
    HRESULT SetRolloffFactor(float f, uint32_t dwApply) override {
      DS3DLISTENER l = DefaultListener();
      l.flRolloffFactor = f;
      return Set(l, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) { d.flRolloffFactor = s.flRolloffFactor; });
    }
    HRESULT SetDopplerFactor(float f, uint32_t dwApply) override {
      DS3DLISTENER l = DefaultListener();
      l.flDopplerFactor = f;
      return Set(l, dwApply, [](DS3DLISTENER& d, const DS3DLISTENER& s) { d.flDopplerFactor = s.flDopplerFactor; });
    }
    // Applies the pending listener and the pending 3D settings of the same device's buffers in one
    // step under the lock, so the mixer cannot see half of them. Buffers of other devices keep
    // theirs. The count goes up even when nothing was pending.
    HRESULT CommitDeferredSettings() override {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (HRESULT hr = FailureLocked(Call::kCommit); hr != DS_OK) return hr;
      CDeviceState* pDevice = m_pOwner->m_pDevice.get();
      pDevice->listener = pDevice->listenerDeferred;
      for (CBuffer* pBuffer : g_buffers)
        if (pBuffer->m_pDevice.get() == pDevice) pBuffer->m_3DCommitted = pBuffer->m_3DDeferred;
      ++pDevice->commitCount;
      return DS_OK;
    }

   private:
    // Works like Set3D, but on the listener kept in CDeviceState, which the primary buffers of a
    // device share.
    HRESULT Set(const DS3DLISTENER& l, uint32_t dwApply, void (*pfn)(DS3DLISTENER&, const DS3DLISTENER&)) {
      if (dwApply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
      std::lock_guard<std::mutex> lock(g_mutex);
      CDeviceState* pDevice = m_pOwner->m_pDevice.get();
      DS3DLISTENER next = pDevice->listenerDeferred;
      pfn(next, l);
      if (HRESULT hr = ValidateListener(next); hr != DS_OK) return hr;
      pDevice->listenerDeferred = next;
      if (dwApply == DS3D_IMMEDIATE) pfn(pDevice->listener, l);
      return DS_OK;
    }
  };

  // --- notification face ------------------------------------------------------------
  class CNotifyFace final : public CFace<IDirectSoundNotify, CBuffer> {
   public:
    using CFace::CFace;
    // Replaces the whole list; a count of 0 clears it. The entries are checked before any is
    // stored, so a bad one leaves the old list in place. Settling first matters for a non-looping
    // buffer that has run out: it then counts as stopped and the call goes through.
    HRESULT SetNotificationPositions(uint32_t dwCount, const DSBPOSITIONNOTIFY* pPositions) override {
      if (dwCount != 0 && !pPositions) return DSERR_INVALIDPARAM;
      std::lock_guard<std::mutex> lock(g_mutex);
      CBuffer* pBuffer = m_pOwner;
      pBuffer->SettleLocked(NowTicks());
      if (pBuffer->m_bPlaying) return DSERR_INVALIDCALL;
      for (uint32_t i = 0; i < dwCount; ++i) {
        if (!pPositions[i].hEventNotify) return DSERR_INVALIDPARAM;
        if (pPositions[i].dwOffset != DSBPN_OFFSETSTOP && pPositions[i].dwOffset >= pBuffer->Size())
          return DSERR_INVALIDPARAM;
      }
      pBuffer->m_notifications.assign(pPositions, pPositions + dwCount);
      return DS_OK;
    }
  };

  // --- state used by the notifier and the script ----------------------------------------
  // Brings the buffer up to the clock: signals passed positions, stops at the end.
  void SettleLocked(int64_t now) {
    if (m_bPrimary || !m_bPlaying) return;
    if (!g_bOutputAttached && now < m_llAnchorTicks) {  // the clock was switched: start counting again
      m_llAnchorTicks = now;
      m_ullTravelDone = 0;
      // Must come before m_ullTravel is cleared, as the cursor is the anchor offset plus that
      // travel.
      m_dwAnchorOffset = PlayCursorLocked();
      m_ullTravel = 0;
      return;
    }
    uint64_t travel = TravelAt(now);
    const uint32_t dwSize = Size();
    bool bEnded = false;
    // Cuts the travel at the end: with 1000 bytes, anchor 800 and travel 300 it becomes 200, so
    // that nothing beyond the end is recorded or signalled.
    if (!m_bLooping && m_dwAnchorOffset + travel >= dwSize) {
      travel = dwSize - m_dwAnchorOffset;
      bEnded = true;
    }
    // Both calls work on the stretch between the last settled travel and the new one and measure
    // it from the anchor, so they run before any of these change.
    RecordPlayedLocked(m_ullTravelDone, travel);
    SignalPassedLocked(m_ullTravelDone, travel);
    m_ullTravelDone = travel;
    m_ullTravel = travel;
    if (bEnded) {
      m_bPlaying = false;
      // The next Play starts from the beginning. Until then this method returns at the top, so the
      // stop events go out once.
      m_dwAnchorOffset = 0;
      m_ullTravel = 0;
      m_ullMixFrames = 0;
      m_ullMixFraction = 0;
      SignalStopLocked();
    }
  }

  // Ticks until the next notification offset or the end of a non-looping play; -1 when
  // nothing is due.
  int64_t NextDueLocked(int64_t now) const {
    // With an output the mixer settles the buffers as it consumes them.
    if (m_bPrimary || !m_bPlaying || m_dwFrequency == 0 || g_bOutputAttached) return -1;
    const uint32_t dwSize = Size();
    uint64_t best = UINT64_MAX;
    for (const DSBPOSITIONNOTIFY& n : m_notifications) {
      if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
      const uint64_t v = NextCrossing(n.dwOffset, m_ullTravelDone);
      if (!m_bLooping && m_dwAnchorOffset + v > dwSize) continue;
      best = std::min(best, v);
    }
    if (!m_bLooping) best = std::min<uint64_t>(best, dwSize - m_dwAnchorOffset);
    if (best == UINT64_MAX) return -1;
    // Bytes become frames and frames become ticks, both rounded up because TravelAt rounds down:
    // waking a little early would find the crossing not reached yet. For example, 10 bytes of
    // 4-byte frames take 3 frames.
    const uint64_t frames = (best + BlockAlign() - 1) / BlockAlign();
    const unsigned __int128 ticks =
        (static_cast<unsigned __int128>(frames) * kCounterFrequency + m_dwFrequency - 1) / m_dwFrequency;
    const int64_t due = m_llAnchorTicks + static_cast<int64_t>(ticks);
    return due > now ? due - now : 0;
  }

  bool HasNotificationsLocked() const { return !m_notifications.empty(); }

  // Adds what the buffer plays in the next nFrames output frames at dwRate to pOut
  // (interleaved left, right) and moves its cursor by what that consumed.
  void MixLocked(float* pOut, uint32_t nFrames, uint32_t dwRate, const DS3DLISTENER& listener) {
    if (m_bPrimary || !m_bPlaying || m_bLost || dwRate == 0 || m_data.empty()) return;
    const uint32_t dwAlign = BlockAlign();
    const uint64_t nBufferFrames = Size() / dwAlign;
    if (nBufferFrames == 0) return;
    float fGain = (m_dwFlags & DSBCAPS_CTRLVOLUME) ? sound_mix::VolumeToGain(m_lVolume) : 1.0f;
    sound_mix::SStereoGain side = (m_dwFlags & DSBCAPS_CTRLPAN) ? sound_mix::PanToGains(m_lPan) : sound_mix::SStereoGain{};
    double dPitch = 1.0;
    // Creation refuses 3D together with pan, so replacing the side gains here loses no pan
    // setting.
    if (m_dwFlags & DSBCAPS_CTRL3D) {
      const sound_mix::S3DMix mix =
          sound_mix::Compute3D(listener, m_3DCommitted, (m_dwFlags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
      fGain *= mix.fGain;
      side = sound_mix::PositionToGains(mix.fPosition);
      dPitch = mix.dPitch;
    }
    const float fLeft = fGain * side.fLeft;
    const float fRight = fGain * side.fRight;
    // Frames of the buffer per output frame, as a 32.32 fixed-point step.
    const double dStep = static_cast<double>(m_dwFrequency) * dPitch / dwRate;
    // The upper 32 bits count whole frames, the lower ones the fraction. A 22050 Hz buffer in a
    // 44100 Hz output at pitch 1 gives 0.5, or 0x80000000, so it advances by one frame every
    // second output frame. The clamp keeps the step above zero and, at 4096 frames at most, within
    // 64 bits.
    const uint64_t ullStep = static_cast<uint64_t>(std::clamp(dStep, 1.0 / 4096, 4096.0) * 4294967296.0);
    const uint32_t nChannels = m_Format.Format.nChannels;
    const uint32_t nBits = m_Format.Format.wBitsPerSample;
    // The common formats read their samples inline; the rest go through ReadFrame.
    if (nBits == 16 && nChannels == 1) {
      MixFramesLocked(pOut, nFrames, nBufferFrames, ullStep, fLeft, fRight, [](const uint8_t* p, float* l, float* r) {
        int16_t v;
        std::memcpy(&v, p, 2);
        *l = *r = static_cast<float>(v) / 32768.0f;
      });
    } else if (nBits == 16 && nChannels == 2) {
      MixFramesLocked(pOut, nFrames, nBufferFrames, ullStep, fLeft, fRight, [](const uint8_t* p, float* l, float* r) {
        int16_t v[2];
        std::memcpy(v, p, 4);
        *l = static_cast<float>(v[0]) / 32768.0f;
        *r = static_cast<float>(v[1]) / 32768.0f;
      });
    } else if (nBits == 8 && nChannels == 1) {
      // 8-bit samples are unsigned with silence at 128: 0 becomes -1 and 255 just under 1.
      MixFramesLocked(pOut, nFrames, nBufferFrames, ullStep, fLeft, fRight, [](const uint8_t* p, float* l, float* r) {
        *l = *r = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
      });
    } else {
      MixFramesLocked(pOut, nFrames, nBufferFrames, ullStep, fLeft, fRight,
                      [nChannels, nBits](const uint8_t* p, float* l, float* r) {
                        sound_mix::ReadFrame(p, nChannels, nBits, l, r);
                      });
    }
    // The frames just consumed become travel here: this records them, signals the offsets passed
    // and stops a buffer that reached its end.
    SettleLocked(NowTicks());
  }

  // The frame loop of MixLocked: linear interpolation between neighbouring frames,
  // the cursor kept as a frame index inside the buffer (no division per frame).
  template <class ReadFn>
  void MixFramesLocked(float* pOut, uint32_t nFrames, uint64_t nBufferFrames, uint64_t ullStep, float fLeft,
                       float fRight, ReadFn read) {
    const uint32_t dwAlign = BlockAlign();
    const uint8_t* pData = m_data.data();
    const bool bLooping = m_bLooping;
    uint64_t ullFraction = m_ullMixFraction;
    uint64_t ullMixed = m_ullMixFrames;
    uint64_t ullFrame = m_dwAnchorOffset / dwAlign + ullMixed;  // frames from the buffer's start, unwrapped
    uint64_t f0 = ullFrame % nBufferFrames;
    for (uint32_t i = 0; i < nFrames; ++i) {
      if (!bLooping && ullFrame >= nBufferFrames) break;
      uint64_t f1 = f0 + 1;
      // The last frame blends into the first when looping and with itself otherwise, so nothing
      // past the buffer is read.
      if (f1 >= nBufferFrames) f1 = bLooping ? 0 : f0;
      float l0, r0, l1, r1;
      read(pData + f0 * dwAlign, &l0, &r0);
      read(pData + f1 * dwAlign, &l1, &r1);
      // The fraction over 2^32, rounded once to a float: the fraction is below 2^32, so a
      // signed conversion is exact up to that rounding, and scaling by 2^-32 is exact.
      const float t = static_cast<float>(static_cast<int64_t>(ullFraction)) * 0x1p-32f;
      // Added, not stored, because the buffers share one output block, which MixOutput has zeroed.
      // The sum is not clipped here.
      pOut[2 * i] += (l0 + (l1 - l0) * t) * fLeft;
      pOut[2 * i + 1] += (r0 + (r1 - r0) * t) * fRight;
      ullFraction += ullStep;
      // Whole frames leave the fraction: 0xC0000000 plus 0x80000000 is 0x140000000, an advance of
      // 1 with 0x40000000 carried over.
      const uint64_t ullAdvance = ullFraction >> 32;
      ullFraction &= 0xFFFFFFFFull;
      ullMixed += ullAdvance;
      ullFrame += ullAdvance;
      f0 += ullAdvance;
      // One subtraction is enough while the advance is shorter than the buffer; the division is
      // left for longer ones.
      if (f0 >= nBufferFrames) f0 = f0 - nBufferFrames < nBufferFrames ? f0 - nBufferFrames : f0 % nBufferFrames;
    }
    m_ullMixFraction = ullFraction;
    m_ullMixFrames = ullMixed;
  }
  const CDeviceState* DeviceLocked() const { return m_pDevice.get(); }
  // Starts counting again from where the cursor stands (the cursor source changed).
  void ReanchorLocked(int64_t now) {
    // The buffer must have been settled already, because the cursor is taken from the last settled
    // travel.
    if (!m_bPrimary && m_bPlaying) AnchorLocked(now, PlayCursorLocked());
  }

  sound::BufferInfo InfoLocked() {
    sound::BufferInfo info;
    info.id = static_cast<const IDirectSoundBuffer*>(this);
    info.flags = m_dwFlags;
    info.size = Size();
    info.format = m_Format;
    info.status = StatusLocked();
    info.volume = m_lVolume;
    info.pan = m_lPan;
    info.frequency = m_dwFrequency;
    info.playFlags = m_dwPlayFlags;
    info.priority = m_dwPriority;
    info.params3D = m_3DCommitted;
    info.algorithm3D = m_Algorithm3D;
    info.notifications = m_notifications;
    return info;
  }

  void LoseLocked() {
    // Settling first leaves the cursor at the position reached when the loss happens. From then on
    // Lock and Play return DSERR_BUFFERLOST until Restore succeeds.
    SettleLocked(NowTicks());
    m_bLost = true;
    if (m_bPlaying) FreezeLocked();
  }

  // The second step of creation, since a constructor cannot return an HRESULT. A failed allocation
  // becomes DSERR_OUTOFMEMORY, and CreateSoundBuffer then takes the buffer off the list again.
  HRESULT InitSecondaryLocked(const DSBUFFERDESC& desc, const WAVEFORMATEXTENSIBLE& fmt) {
    m_Format = fmt;
    m_dwFrequency = fmt.Format.nSamplesPerSec;
    m_3DCommitted = m_3DDeferred = Default3DBuffer();
    if (m_dwFlags & DSBCAPS_CTRL3D) m_Algorithm3D = desc.guid3DAlgorithm;
    try {
      m_data.Reset(desc.dwBufferBytes);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }

  // A buffer created as hardware holds its slot for its whole life; a deferred one holds it only
  // while it plays there.
  bool IsHardwareLocked() const {
    return (m_dwFlags & DSBCAPS_LOCHARDWARE) || ((m_dwFlags & DSBCAPS_LOCDEFER) && m_bPlaying && m_bDeferredHardware);
  }
  static uint32_t HardwareInUseLocked(const CBuffer* pExcept) {
    uint32_t n = 0;
    for (const CBuffer* p : g_buffers)
      if (p != pExcept && p->IsHardwareLocked()) ++n;
    return n;
  }

  void ForgetPlayedRecordLocked() { m_nPlayedRecord = 0; }

  // A buffer whose creation failed before anyone saw it (it is already unlisted).
  void DestroyUnpublishedLocked() { delete this; }

  std::shared_ptr<CDeviceState> m_pDevice;
  plat::headless::ZeroedBytes m_data;  // reads zero until written

 private:
  ~CBuffer() override = default;

  struct LockRecord {
    void* p1;
    uint32_t n1;
    void* p2;
    uint32_t n2;
  };

  uint32_t Size() const { return static_cast<uint32_t>(m_data.size()); }
  // Falls back to 1 so that divisions stay defined for a buffer whose format was not set, such as
  // a primary one.
  uint32_t BlockAlign() const { return m_Format.Format.nBlockAlign ? m_Format.Format.nBlockAlign : 1; }
  // Bytes the write cursor runs ahead of the play cursor: about 15 ms, whole frames.
  uint32_t WriteLead() const {
    // Rounded up to whole frames: 22050 Hz gives (330750 + 999) / 1000 = 331 frames, or 662 bytes
    // at 2 bytes each. The cap, one frame short of the buffer's size, keeps the write cursor of a
    // small buffer from coming round onto the play cursor.
    const uint64_t frames = (uint64_t{m_dwFrequency} * 15 + 999) / 1000;
    const uint64_t lead = frames * BlockAlign();
    const uint32_t dwMax = Size() > BlockAlign() ? Size() - BlockAlign() : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(lead, dwMax));
  }

  // Bytes since the anchor, in whole frames rounded down. With an output the mixer's frame count
  // replaces the clock. The product is taken afresh from the anchor each time, so rounding does
  // not pile up from settle to settle, and 128 bits leave room for ticks times frequency.
  uint64_t TravelAt(int64_t now) const {
    if (g_bOutputAttached) return m_ullMixFrames * BlockAlign();
    const unsigned __int128 frames =
        static_cast<unsigned __int128>(now - m_llAnchorTicks) * m_dwFrequency / kCounterFrequency;
    return static_cast<uint64_t>(frames) * BlockAlign();
  }
  // Reads the last settled travel, not the clock, so it is only as fresh as the last SettleLocked.
  // A primary buffer has size 0 and must not get here, as the remainder would divide by it.
  uint32_t PlayCursorLocked() const {
    const uint32_t dwSize = Size();
    return static_cast<uint32_t>((m_dwAnchorOffset + m_ullTravel) % dwSize);
  }
  // Stops the cursor where it stands.
  void FreezeLocked() {
    m_dwAnchorOffset = PlayCursorLocked();
    m_ullTravel = 0;
    m_ullTravelDone = 0;
    m_ullMixFrames = 0;
    m_ullMixFraction = 0;
    m_bPlaying = false;
  }
  // Starts a new count at dwOffset. The counters are measured from the anchor, so they go back to
  // zero together with it; an old m_ullTravelDone would hide the crossings below it.
  void AnchorLocked(int64_t now, uint32_t dwOffset) {
    m_llAnchorTicks = now;
    m_dwAnchorOffset = dwOffset;
    m_ullTravel = 0;
    m_ullTravelDone = 0;
    m_ullMixFrames = 0;
    m_ullMixFraction = 0;
  }

  // Smallest travel above 'after' at which the cursor stands on or past dwOffset.
  uint64_t NextCrossing(uint32_t dwOffset, uint64_t after) const {
    const uint64_t size = Size();
    // Distance forward from the anchor to the offset: size 1000, anchor 800 and offset 100 give
    // 300. An offset at the anchor itself counts as a full lap away, so starting on it does not
    // signal it.
    uint64_t d = (uint64_t{dwOffset} + size - m_dwAnchorOffset) % size;
    if (d == 0) d = size;
    if (d > after) return d;
    // Adds the laps needed to get strictly past: with d 300 and after 1500, 1200 / 1000 + 1 = 2
    // laps give 2300.
    return d + ((after - d) / size + 1) * size;
  }

  // An entry's event is set once per settle, even when the cursor passed it several times. The
  // stretch excludes from and includes to, so consecutive settles neither miss nor repeat a
  // crossing.
  void SignalPassedLocked(uint64_t from, uint64_t to) {
    if (to <= from) return;
    for (const DSBPOSITIONNOTIFY& n : m_notifications) {
      if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
      if (NextCrossing(n.dwOffset, from) <= to) SetEvent(n.hEventNotify);
    }
  }
  // Appends the bytes the cursor passed between two travels to the buffer's record.
  void RecordPlayedLocked(uint64_t from, uint64_t to) {
    if (m_nPlayedRecord == 0 || m_nPlayedRecord > g_played.size() || to <= from || m_data.empty()) return;
    std::vector<uint8_t>& out = g_played[m_nPlayedRecord - 1].bytes;
    const uint64_t size = m_data.size();
    // Split at the buffer's end: with size 1000 and anchor 800, travel 0 to 500 copies 200 bytes
    // from 800 and then 300 from 0.
    for (uint64_t t = from; t < to;) {
      const uint64_t offset = (m_dwAnchorOffset + t) % size;
      const uint64_t n = std::min(to - t, size - offset);
      out.insert(out.end(), m_data.begin() + static_cast<ptrdiff_t>(offset),
                 m_data.begin() + static_cast<ptrdiff_t>(offset + n));
      t += n;
    }
  }
  void SignalStopLocked() {
    for (const DSBPOSITIONNOTIFY& n : m_notifications)
      if (n.dwOffset == DSBPN_OFFSETSTOP) SetEvent(n.hEventNotify);
  }

  uint32_t StatusLocked() const {
    uint32_t s = 0;
    if (m_bLost) s |= DSBSTATUS_BUFFERLOST;
    if (m_bPlaying) {
      s |= DSBSTATUS_PLAYING;
      if (m_bLooping) s |= DSBSTATUS_LOOPING;
      if (m_dwFlags & DSBCAPS_LOCDEFER) s |= m_bDeferredHardware ? DSBSTATUS_LOCHARDWARE : DSBSTATUS_LOCSOFTWARE;
    }
    return s;
  }

  bool m_bPrimary;
  uint32_t m_dwFlags;
  WAVEFORMATEXTENSIBLE m_Format{};
  GUID m_Algorithm3D = GUID_NULL;
  int32_t m_lVolume = 0;
  int32_t m_lPan = 0;
  uint32_t m_dwFrequency = 0;
  bool m_bPlaying = false;
  bool m_bLooping = false;
  bool m_bLost = false;
  bool m_bDeferredHardware = false;
  uint32_t m_dwPlayFlags = 0;
  uint32_t m_dwPriority = 0;
  int64_t m_llAnchorTicks = 0;
  uint32_t m_dwAnchorOffset = 0;
  uint64_t m_ullTravel = 0;      // bytes played since the anchor, as last settled
  uint64_t m_ullTravelDone = 0;  // notifications are signalled up to here
  uint64_t m_ullMixFrames = 0;    // with an output: whole frames it consumed since the anchor
  uint64_t m_ullMixFraction = 0;  // and the part of the next one (32-bit fraction)
  size_t m_nPlayedRecord = 0;     // 1 + its index in g_played; 0 when not recorded
  std::vector<LockRecord> m_locks;
  std::vector<DSBPOSITIONNOTIFY> m_notifications;
  DS3DBUFFER m_3DCommitted{};
  DS3DBUFFER m_3DDeferred{};
  C3DFace m_3D{this};
  CListenerFace m_Listener{this};
  CNotifyFace m_Notify{this};
};

// The device interface. Its buffers share its CDeviceState, so it may be released before them, and
// the cooperative level, format and listener stay in force for those that remain.
class CDirectSound final : public RefCounted<IDirectSound8> {
 public:
  explicit CDirectSound(const sound::DeviceInfo& info) : m_pDevice(std::make_shared<CDeviceState>()) {
    m_pDevice->info = info;
    ++g_nLiveObjects;
  }

  HRESULT QueryInterface(const GUID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IDirectSound8)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IDirectSound8*>(this);
    return DS_OK;
  }
  void FinalRelease() override {
    std::unique_lock<std::mutex> lock(g_mutex);
    --g_nLiveObjects;
    delete this;
    StopNotifierIfIdle(lock);
  }

  // Checks the flag rules that hold for both kinds and then splits: a primary buffer takes neither
  // size nor format, a secondary one needs both. A cooperative level must have been set before.
  // *ppBuffer stays null unless the call succeeds.
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* pDesc, IDirectSoundBuffer** ppBuffer, void* pUnkOuter) override {
    if (!ppBuffer) return DSERR_INVALIDPARAM;
    *ppBuffer = nullptr;
    if (pUnkOuter) return DSERR_NOAGGREGATION;
    if (!pDesc || pDesc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_pDevice->cooperativeLevel == 0) return DSERR_PRIOLEVELNEEDED;
    const uint32_t f = pDesc->dwFlags;
    if ((f & DSBCAPS_LOCHARDWARE) && (f & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
    if ((f & DSBCAPS_LOCDEFER) && (f & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE))) return DSERR_INVALIDPARAM;
    if ((f & DSBCAPS_CTRL3D) && (f & DSBCAPS_CTRLPAN)) return DSERR_INVALIDPARAM;
    if (f & DSBCAPS_PRIMARYBUFFER) {
      if (HRESULT hr = FailureLocked(Call::kCreatePrimaryBuffer); hr != DS_OK) return hr;
      constexpr uint32_t kNotForPrimary =
          DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_LOCDEFER;
      if (pDesc->dwBufferBytes != 0 || pDesc->lpwfxFormat || (f & kNotForPrimary)) return DSERR_INVALIDPARAM;
      *ppBuffer = new CBuffer(m_pDevice, true, f);
      return DS_OK;
    }
    if (HRESULT hr = FailureLocked(Call::kCreateSecondaryBuffer); hr != DS_OK) return hr;
    WAVEFORMATEXTENSIBLE fmt{};
    if (!pDesc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (HRESULT hr = ValidateFormat(pDesc->lpwfxFormat, &fmt); hr != DS_OK) return hr;
    if (pDesc->dwBufferBytes < DSBSIZE_MIN || pDesc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    if ((f & DSBCAPS_CTRL3D) && fmt.Format.nChannels != 1) return DSERR_INVALIDPARAM;
    // Checked before construction, because a new buffer lists itself at once and would count
    // against its own limit.
    if ((f & DSBCAPS_LOCHARDWARE) && CBuffer::HardwareInUseLocked(nullptr) >= g_host.hardwareBuffers)
      return DSERR_INVALIDCALL;
    auto* pBuffer = new CBuffer(m_pDevice, false, f);
    // Undoes by hand what the constructor did. Release would not do: its FinalRelease locks
    // g_mutex, which is held here.
    if (HRESULT hr = pBuffer->InitSecondaryLocked(*pDesc, fmt); hr != DS_OK) {
      g_buffers.erase(std::find(g_buffers.begin(), g_buffers.end(), pBuffer));
      --g_nLiveObjects;
      pBuffer->DestroyUnpublishedLocked();
      return hr;
    }
    *ppBuffer = pBuffer;
    return DS_OK;
  }

  HRESULT GetCaps(DSCAPS* pCaps) override {
    if (!pCaps || pCaps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (HRESULT hr = FailureLocked(Call::kGetCaps); hr != DS_OK) return hr;
    std::memset(pCaps, 0, sizeof(DSCAPS));
    pCaps->dwSize = sizeof(DSCAPS);
    pCaps->dwFlags = CapsFlagsOf(m_pDevice->info);
    pCaps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    pCaps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    pCaps->dwPrimaryBuffers = 1;
    pCaps->dwMaxHwMixingAllBuffers = g_host.hardwareBuffers;
    pCaps->dwMaxHwMixingStaticBuffers = g_host.hardwareBuffers;
    pCaps->dwMaxHwMixingStreamingBuffers = g_host.hardwareBuffers;
    const uint32_t dwUsed = CBuffer::HardwareInUseLocked(nullptr);
    // A script may lower the limit below what is in use; the comparison keeps the unsigned
    // difference from wrapping.
    const uint32_t dwFree = g_host.hardwareBuffers > dwUsed ? g_host.hardwareBuffers - dwUsed : 0;
    pCaps->dwFreeHwMixingAllBuffers = dwFree;
    pCaps->dwFreeHwMixingStaticBuffers = dwFree;
    pCaps->dwFreeHwMixingStreamingBuffers = dwFree;
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND hWnd, uint32_t dwLevel) override {
    if (!hWnd || dwLevel < DSSCL_NORMAL || dwLevel > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (HRESULT hr = FailureLocked(Call::kSetCooperativeLevel); hr != DS_OK) return hr;
    m_pDevice->cooperativeLevel = dwLevel;
    m_pDevice->hWnd = hWnd;
    return DS_OK;
  }

 private:
  ~CDirectSound() override = default;
  std::shared_ptr<CDeviceState> m_pDevice;
};

// Answers a single property, the device description. It holds no device state, so releasing it has
// no bearing on the notifier thread.
class CPropertySet final : public RefCounted<IKsPropertySet> {
 public:
  CPropertySet() { ++g_nLiveObjects; }
  HRESULT QueryInterface(const GUID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IKsPropertySet)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IKsPropertySet*>(this);
    return DS_OK;
  }
  void FinalRelease() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    --g_nLiveObjects;
    delete this;
  }

  // Meant for two calls. With room for just the fixed part it reports the size needed and returns
  // DSERR_INVALIDPARAM; with enough room it fills the structure and puts the strings behind it in
  // the same block. For the default device these take 18 + 9 + 15 = 42 bytes, terminators
  // included.
  HRESULT Get(const GUID& rguidPropSet, uint32_t ulId, void*, uint32_t, void* pData, uint32_t ulDataLength,
              uint32_t* pulBytesReturned) override {
    using Data = DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA;
    if (!(rguidPropSet == DSPROPSETID_DirectSoundDevice) || ulId != DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A)
      return E_NOINTERFACE;
    if (!pData || ulDataLength < sizeof(Data)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureHostLocked();
    if (HRESULT hr = FailureLocked(Call::kPropertyGet); hr != DS_OK) return hr;
    Data in;
    std::memcpy(&in, pData, sizeof(Data));
    if (in.DataFlow != DIRECTSOUNDDEVICE_DATAFLOW_RENDER) return DSERR_NODRIVER;
    const sound::DeviceInfo* pInfo = FindDeviceLocked(&in.DeviceId);
    if (!pInfo) return DSERR_NODRIVER;
    static const char kInterface[] = "\\\\?\\null#audio";
    const uint32_t dwNeeded = static_cast<uint32_t>(sizeof(Data) + pInfo->description.size() + 1 +
                                                    pInfo->module.size() + 1 + sizeof kInterface);
    const uint32_t dwReported = g_host.reportedDescriptionSize ? g_host.reportedDescriptionSize : dwNeeded;
    if (pulBytesReturned) *pulBytesReturned = dwReported;
    if (ulDataLength < dwNeeded || g_host.reportedDescriptionSize) return DSERR_INVALIDPARAM;
    auto* pBytes = static_cast<uint8_t*>(pData);
    char* pText = reinterpret_cast<char*>(pBytes + sizeof(Data));
    Data out{};
    out.Type = pInfo->type;
    out.DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
    out.DeviceId = pInfo->guid;
    out.WaveDeviceId = 0;
    // Appends one string with its terminator and returns where it landed. The pointers stored in
    // out lead into the caller's block, so they hold only while that block stays where it is.
    auto put = [&pText](const char* s, size_t n) {
      std::memcpy(pText, s, n);
      pText[n] = '\0';
      char* p = pText;
      pText += n + 1;
      return p;
    };
    out.Description = put(pInfo->description.c_str(), pInfo->description.size());
    out.Module = put(pInfo->module.c_str(), pInfo->module.size());
    out.Interface = put(kInterface, sizeof kInterface - 1);
    std::memcpy(pData, &out, sizeof(Data));
    return DS_OK;
  }

  HRESULT QuerySupport(const GUID& rguidPropSet, uint32_t ulId, uint32_t* pulTypeSupport) override {
    if (!pulTypeSupport) return DSERR_INVALIDPARAM;
    *pulTypeSupport = 0;
    if (!(rguidPropSet == DSPROPSETID_DirectSoundDevice) || ulId != DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A)
      return E_NOINTERFACE;
    *pulTypeSupport = KSPROPERTY_SUPPORT_GET;
    return DS_OK;
  }

 private:
  ~CPropertySet() override = default;
};

// --- notifier thread ------------------------------------------------------------------
uint32_t NotifierMain(void*) {
  // Holds g_mutex except while waiting. Each round settles the buffers, which sets the events, and
  // then takes the shortest wait among those with notifications.
  std::unique_lock<std::mutex> lock(g_mutex);
  for (;;) {
    if (g_bNotifierQuit) return 0;
    const int64_t now = NowTicks();
    int64_t wait = -1;
    for (CBuffer* pBuffer : g_buffers) {
      pBuffer->SettleLocked(now);
      if (!pBuffer->HasNotificationsLocked()) continue;
      const int64_t due = pBuffer->NextDueLocked(now);
      if (due >= 0 && (wait < 0 || due < wait)) wait = due;
    }
    // Read while the lock is held, because StopNotifierIfIdle clears the global; it closes the
    // handle only after waiting for this thread.
    HANDLE hWake = g_hNotifierWake;
    lock.unlock();
    uint32_t dwMs = INFINITE;
    if (wait >= 0) {
      // Rounded up so that the thread does not wake before the crossing. The lower bound of 1 ms
      // keeps an overdue crossing from turning into a busy loop, and the upper one stays clear of
      // INFINITE.
      const int64_t ms = (wait + detail::kTicksPerMillisecond - 1) / detail::kTicksPerMillisecond;
      dwMs = static_cast<uint32_t>(std::clamp<int64_t>(ms, 1, 0x7FFFFFFF));
    }
    WaitForSingleObject(hWake, dwMs);
    lock.lock();
  }
}

// Does nothing when the thread exists already. The event is created before the thread that waits
// on it, and the new thread blocks on g_mutex until the caller lets go.
void StartNotifierLocked() {
  if (g_hNotifier) return;
  g_bNotifierQuit = false;
  g_hNotifierWake = CreateEvent(false, false);
  g_hNotifier = CreateThread(0, &NotifierMain, nullptr, 0, nullptr);
  if (g_hNotifier) SetThreadPriority(g_hNotifier, THREAD_PRIORITY_TIME_CRITICAL);
}

void StopNotifierIfIdle(std::unique_lock<std::mutex>& lock) {
  // Buffers keep their device state alive, so the list is empty only when the last device object
  // and the last buffer are both gone.
  if (!g_devices.empty() || !g_hNotifier) return;
  HANDLE hThread = g_hNotifier;
  HANDLE hWake = g_hNotifierWake;
  g_hNotifier = nullptr;
  g_hNotifierWake = nullptr;
  g_bNotifierQuit = true;
  SetEvent(hWake);
  // The thread needs g_mutex to leave its wait and see the quit flag, so joining it with the lock
  // held would deadlock. The handles were moved into locals before this, so another caller finds
  // no notifier to stop.
  lock.unlock();
  WaitForSingleObject(hThread, INFINITE);
  CloseHandle(hThread);
  CloseHandle(hWake);
  lock.lock();
}

}  // namespace

namespace sound_detail {

void SetOutputAttached(bool bAttached) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_bOutputAttached == bAttached) return;
  // Playing buffers go on from where they stand under the new cursor source.
  const int64_t now = NowTicks();
  // Settled while the old source still applies, and anchored before the switch; the other way
  // round, TravelAt would measure the past stretch by the wrong source.
  for (CBuffer* pBuffer : g_buffers) pBuffer->SettleLocked(now);
  for (CBuffer* pBuffer : g_buffers) pBuffer->ReanchorLocked(now);
  g_bOutputAttached = bAttached;
  // The notifier has no due times while an output is attached and needs them again once it is
  // gone, so it must recompute its wait.
  WakeNotifierLocked();
}

bool IsOutputAttached() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_bOutputAttached;
}

// Writes nFrames interleaved stereo frames. The block is zeroed first, so without an attached
// output the caller gets silence and the cursors go on following the clock.
void MixOutput(float* pOut, uint32_t nFrames, uint32_t dwRate) {
  std::fill(pOut, pOut + 2 * static_cast<size_t>(nFrames), 0.0f);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_bOutputAttached) return;
  // Buffers hear the listener of their own device.
  for (CBuffer* pBuffer : g_buffers) pBuffer->MixLocked(pOut, nFrames, dwRate, pBuffer->DeviceLocked()->listener);
}

}  // namespace sound_detail

HRESULT DirectSoundCreate8(const GUID* pcGuidDevice, IDirectSound8** ppDS8, void* pUnkOuter) {
  if (!ppDS8) return DSERR_INVALIDPARAM;
  *ppDS8 = nullptr;
  if (pUnkOuter) return DSERR_NOAGGREGATION;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  if (HRESULT hr = FailureLocked(Call::kCreate); hr != DS_OK) return hr;
  const sound::DeviceInfo* pInfo = FindDeviceLocked(pcGuidDevice);
  if (!pInfo) return DSERR_NODRIVER;
  *ppDS8 = new CDirectSound(*pInfo);
  return DS_OK;
}

// Reports the default entry first, with a null GUID, and then each device, so a list of one gives
// two callbacks. A false result ends the enumeration, and the call still returns DS_OK.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA pCallback, void* pContext) {
  if (!pCallback) return DSERR_INVALIDPARAM;
  std::vector<sound::DeviceInfo> devices;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureHostLocked();
    devices = g_host.devices;
  }
  // The callback runs outside the lock so it may call back into the device.
  if (!devices.empty() && !pCallback(nullptr, "Primary Sound Driver", "", pContext)) return DS_OK;
  for (sound::DeviceInfo& d : devices)
    if (!pCallback(&d.guid, d.description.c_str(), d.module.c_str(), pContext)) break;
  return DS_OK;
}

// Turns the null GUID or the default id into the first device's own id. A null pointer is refused
// here, although DirectSoundCreate8 accepts one.
HRESULT GetDeviceID(const GUID* pGuidSrc, GUID* pGuidDest) {
  if (!pGuidSrc || !pGuidDest) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  const sound::DeviceInfo* pInfo = FindDeviceLocked(pGuidSrc);
  if (!pInfo) return DSERR_NODRIVER;
  *pGuidDest = pInfo->guid;
  return DS_OK;
}

HRESULT DirectSoundPrivateCreate(IKsPropertySet** ppPropertySet) {
  if (!ppPropertySet) return E_POINTER;
  *ppPropertySet = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  if (HRESULT hr = FailureLocked(Call::kPropertySet); hr != DS_OK) return hr;
  *ppPropertySet = new CPropertySet();
  return DS_OK;
}

namespace sound {

uint32_t SoundScript::DefaultCapsFlags() {
  return DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
         DSCAPS_CONTINUOUSRATE | DSCAPS_CERTIFIED | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
         DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
}

// Clearing the flag makes EnsureHostLocked rebuild the defaults. Only the host settings are
// replaced: live objects, played records and an attached output stay as they are.
void SoundScript::Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bHostInitialised = false;
  EnsureHostLocked();
}

void SoundScript::SetDevices(std::vector<DeviceInfo> devices) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  g_host.devices = std::move(devices);
}

void SoundScript::SetHardwareBuffers(uint32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  g_host.hardwareBuffers = count;
}

// kCount is the array's size and not a call, so it and anything above are ignored. Passing DS_OK
// lifts the failure of one call.
void SoundScript::FailCall(Call call, HRESULT hr) {
  if (call >= Call::kCount) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  g_host.failures[static_cast<int>(call)] = hr;
}

void SoundScript::ClearFailures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  for (HRESULT& hr : g_host.failures) hr = DS_OK;
}

void SoundScript::SetReportedDescriptionSize(uint32_t size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  g_host.reportedDescriptionSize = size;
}

void SoundScript::LoseBuffers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (CBuffer* pBuffer : g_buffers) pBuffer->LoseLocked();
}

void SoundScript::SetRestoreBlocked(bool bBlocked) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureHostLocked();
  g_host.restoreBlocked = bBlocked;
}

std::vector<BufferInfo> SoundScript::LiveBuffers() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<BufferInfo> result;
  const int64_t now = NowTicks();
  for (CBuffer* pBuffer : g_buffers) {
    pBuffer->SettleLocked(now);
    result.push_back(pBuffer->InfoLocked());
  }
  return result;
}

// The pointer is compared and not followed, so one to a buffer already gone gives an empty result.
std::vector<uint8_t> SoundScript::BufferData(const IDirectSoundBuffer* pBuffer) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (CBuffer* p : g_buffers)
    if (static_cast<const IDirectSoundBuffer*>(p) == pBuffer) return {p->m_data.begin(), p->m_data.end()};
  return {};
}

// Turning it on starts over: old records are dropped and live buffers forget their index, which
// would otherwise lead to another buffer's record. Turning it off only keeps new buffers from
// being recorded; those that have a record go on adding to it.
void SoundScript::RecordPlayed(bool bOn) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bRecordPlayed = bOn;
  if (!bOn) return;
  g_played.clear();
  for (CBuffer* pBuffer : g_buffers) pBuffer->ForgetPlayedRecordLocked();
}

std::vector<PlayedRecord> SoundScript::PlayedRecords() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  const int64_t now = NowTicks();
  for (CBuffer* pBuffer : g_buffers) pBuffer->SettleLocked(now);
  return g_played;
}

int SoundScript::LiveObjectCount() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_nLiveObjects;
}

// Answers for the live device opened last, as do the three queries below; false when there is
// none.
bool SoundScript::GetCommittedListener(DS3DLISTENER* pListener) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_devices.empty() || !pListener) return false;
  *pListener = g_devices.back()->listener;
  return true;
}

uint32_t SoundScript::CommitCount() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_devices.empty() ? 0 : g_devices.back()->commitCount;
}

bool SoundScript::GetPrimaryFormat(WAVEFORMATEXTENSIBLE* pFormat) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_devices.empty() || !pFormat) return false;
  *pFormat = g_devices.back()->primaryFormat;
  return true;
}

uint32_t SoundScript::CooperativeLevel() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_devices.empty() ? 0 : g_devices.back()->cooperativeLevel;
}

SoundScript& Script() {
  static SoundScript script;
  return script;
}

}  // namespace sound
}  // namespace plat
