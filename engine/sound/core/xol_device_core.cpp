/*
 * Opens DirectSound, holds the 3D listener state and drives the registered players from Update.
 * Open builds everything through CreateDirectSound and rolls back through ReleaseDirectSound when
 * a step fails. SetListener only stores values and marks them in a mask; Update sends them
 * deferred and commits them between the players' two update phases. The public methods of the
 * device class take m_Lock, while the private helpers take no lock of their own. Players are
 * borrowed pointers: they register after Open and must unregister before Close. The plain
 * functions at the end wrap the class for callers that hold a handle.
 */
#include "engine/sound/core/xol_device_core.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/system/debug_print.h"

using plat::HRESULT;

namespace {

// Driver capabilities a real (not emulated) device must offer.
constexpr uint32_t kRequiredCaps = plat::DSCAPS_PRIMARYSTEREO | plat::DSCAPS_PRIMARY16BIT |
                                   plat::DSCAPS_SECONDARYMONO | plat::DSCAPS_SECONDARYSTEREO |
                                   plat::DSCAPS_SECONDARY16BIT;
// Pins the flag values: 0x2 + 0x8 + 0x100 + 0x200 + 0x800.
static_assert(kRequiredCaps == 0xB0A);

// Ten tries have nine pauses between them, so opening can block for about 0.9 s while the buffer
// keeps being lost.
constexpr int kKeepAliveTries = 10;
constexpr uint32_t kKeepAliveRetryMs = 100;

// Maps the creation parameter to a DirectSound algorithm; null for an unknown index makes Open
// refuse before any device is created.
const plat::GUID* AlgorithmOf(uint32_t dwIndex) {
  switch (dwIndex) {
    case 0: return &plat::DS3DALG_DEFAULT;
    case 1: return &plat::DS3DALG_NO_VIRTUALIZATION;
    case 2: return &plat::DS3DALG_HRTF_FULL;
    case 3: return &plat::DS3DALG_HRTF_LIGHT;
    default: return nullptr;
  }
}

// DirectSound uses a left-handed space, so z changes sign on the way in. The default front (0, 0,
// -1) set by Open arrives as (0, 0, 1).
plat::DSVECTOR ToDs(const XolVector& v) { return {v.x, v.y, -v.z}; }

// Takes a lock for the scope.
class CScopedLock {
 public:
  explicit CScopedLock(plat::CRITICAL_SECTION* pLock) : m_pLock(pLock) { plat::EnterCriticalSection(m_pLock); }
  ~CScopedLock() { plat::LeaveCriticalSection(m_pLock); }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

 private:
  plat::CRITICAL_SECTION* m_pLock;
};

// Takes the pointer by reference and nulls it, so a repeated release does nothing. The cleanup
// paths rely on this when the device is only partly built.
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

XolDeviceCore::XolDeviceCore() {
  plat::InitializeCriticalSection(&m_Lock);
  // Reserves room up front so that short descriptions need no new block; the empty text then puts
  // a terminator into the fresh memory.
  m_Description.Alloc(256);
  m_Description.Assign("");
}

XolDeviceCore::~XolDeviceCore() {
  // Close has given the lock back by the time it returns, which must happen before the critical
  // section is deleted below.
  Close();
  // Close has already dropped the keep-alive buffer, so this is a check with a fallback: if one is
  // still there, it is reported and released.
  if (!XOL_CHECK(!m_pDSBuffer)) ReleaseKeepAliveBuffer();
  m_Description.Free();
  plat::DeleteCriticalSection(&m_Lock);
}

int32_t XolDeviceCore::Open(const XolDeviceParam& param) {
  CScopedLock lock(&m_Lock);
  // Tested before anything is stored, so a second Open leaves the settings of the running device
  // alone.
  if (m_pDS) return XOL_ERR_ALREADY_OPEN;
  m_dwBufferOptions = param.dwBufferOptions;
  const plat::GUID* pAlgorithm = AlgorithmOf(param.dw3DAlgorithm);
  if (!pAlgorithm) return XOL_ERR_BAD_ARGUMENT;
  m_Algorithm3D = *pAlgorithm;
  // CreateDirectSound can stop halfway with some members set. Releasing them here returns the
  // object to its closed state, and Open may be called again.
  if (plat::DsFailed(CreateDirectSound(param))) {
    ReleaseDirectSound();
    return XOL_ERR_CREATE;
  }
  m_Listener = XolListener{};
  m_Listener.front = {0.0f, 0.0f, -1.0f, 0.0f};
  m_Listener.top = {0.0f, 1.0f, 0.0f, 0.0f};
  m_Listener.fDistanceFactor = 1.0f;
  m_Listener.fRolloffFactor = 1.0f;
  m_Listener.fDopplerFactor = 1.0f;
  // A successful CreateDirectSound guarantees a listener. The defaults are sent and committed at
  // once, and the mask is cleared because the next Update has nothing left to send.
  ApplyListener();
  m_pListener->CommitDeferredSettings();
  m_dwListenerMask = 0;
  return XOL_OK;
}

// The order of the steps matters: the cooperative level is set before any buffer is made, and the
// description is read before the primary buffer because the device kind decides how that buffer is
// handled. On failure it returns without cleaning up; Open does that.
HRESULT XolDeviceCore::CreateDirectSound(const XolDeviceParam& param) {
  HRESULT hr = plat::DirectSoundCreate8(param.pDevice, &m_pDS, nullptr);
  if (plat::DsFailed(hr)) return hr;

  plat::DSCAPS caps{};
  caps.dwSize = sizeof caps;
  hr = m_pDS->GetCaps(&caps);
  if (plat::DsFailed(hr)) return hr;
  // An emulated driver needs the caller's consent but skips the capability test; any other driver
  // must offer the full required set.
  if (caps.dwFlags & plat::DSCAPS_EMULDRIVER) {
    if (!(param.dwFlags & XOL_DEVICE_ACCEPT_EMULATED)) return plat::DSERR_GENERIC;
  } else if ((caps.dwFlags & kRequiredCaps) != kRequiredCaps) {
    return plat::DSERR_GENERIC;
  }

  hr = m_pDS->SetCooperativeLevel(param.hWnd, param.dwCoopLevel);
  if (plat::DsFailed(hr)) return hr;

  hr = ReadDescription(param.pDevice);
  if (plat::DsFailed(hr)) return hr;

  // Primary format.
  const uint32_t dwChannels = param.wChannels;
  // With 16 bits and 2 channels a frame is 2 * 2 = 4 bytes, which at 48000 Hz makes 192000 bytes
  // per second.
  const uint32_t dwBlockAlign = (param.wBitsPerSample / 8u) * dwChannels;
  plat::WAVEFORMATEXTENSIBLE fmt{};
  fmt.Format.nChannels = param.wChannels;
  fmt.Format.nSamplesPerSec = param.dwSampleRate;
  fmt.Format.wBitsPerSample = param.wBitsPerSample;
  fmt.Format.nBlockAlign = static_cast<uint16_t>(dwBlockAlign);
  fmt.Format.nAvgBytesPerSec = dwBlockAlign * param.dwSampleRate;
  // Runs before the format is used: a frame size over 65535 would not fit the 16-bit field, and
  // fewer than 8 bits per sample gives 0, by which CreateKeepAliveBuffer would later divide.
  if (dwChannels == 0 || dwBlockAlign == 0 || dwBlockAlign > 0xFFFF) return plat::E_UNEXPECTED;
  if (dwChannels <= 2) {
    fmt.Format.wFormatTag = plat::WAVE_FORMAT_PCM;
    fmt.Format.cbSize = 0;
  } else if (dwChannels >= 4 && dwChannels <= 6) {
    // Speaker masks for 4, 5 and 6 channels: front and back pairs (0x33), plus front centre
    // (0x04), plus low frequency (0x08). Three channels have no entry and are refused.
    static constexpr uint32_t kMasks[3] = {0x33, 0x37, 0x3F};
    fmt.Format.wFormatTag = plat::WAVE_FORMAT_EXTENSIBLE;
    fmt.Format.cbSize = plat::kWaveFormatExtensibleExtra;
    fmt.Samples.wValidBitsPerSample = param.wBitsPerSample;
    fmt.dwChannelMask = kMasks[dwChannels - 4];
    fmt.SubFormat = plat::KSDATAFORMAT_SUBTYPE_PCM;
  } else {
    return plat::E_UNEXPECTED;
  }
  m_PrimaryFormat = fmt;
  // 8-bit PCM is unsigned with its midpoint at 0x80; wider samples are signed and rest at 0.
  m_bySilence = param.wBitsPerSample == 8 ? 0x80 : 0;

  plat::DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  if (m_dwKind == XOL_DEVICE_KIND_WDM) {
    // The WDM mixer picks its own format; it may need a sound playing to stay awake.
    if (param.dwFlags & XOL_DEVICE_WDM_KEEP_ALIVE) {
      hr = CreateKeepAliveBuffer();
      if (plat::DsFailed(hr)) {
        // The device works without this buffer, so the failure is only logged; hr is overwritten
        // by the listener steps below.
        zeb2::DebugPrintf("XolDevice: no keep-alive buffer (0x%08x)\n", static_cast<unsigned>(hr));
        ReleaseKeepAliveBuffer();
      }
    }
  } else {
    desc.dwFlags = plat::DSBCAPS_PRIMARYBUFFER;
    plat::IDirectSoundBuffer* pPrimary = nullptr;
    hr = m_pDS->CreateSoundBuffer(&desc, &pPrimary, nullptr);
    if (plat::DsFailed(hr)) return hr;
    // DirectSound accepts a primary format only from the priority cooperative level upwards, so
    // the level the caller passes matters here. The buffer is released before the result is
    // tested, so neither outcome leaks it.
    hr = pPrimary->SetFormat(&m_PrimaryFormat.Format);
    pPrimary->Release();
    if (plat::DsFailed(hr)) return hr;
  }

  m_DeviceGuid = param.pDevice ? *param.pDevice : plat::GUID_NULL;
  // The listener interface comes only from a primary buffer created with 3D control, hence this
  // second request, made for every device kind. The listener holds its own reference, so the
  // buffer can be released right after the query.
  desc.dwFlags = plat::DSBCAPS_PRIMARYBUFFER | plat::DSBCAPS_CTRL3D;
  plat::IDirectSoundBuffer* pPrimary = nullptr;
  hr = m_pDS->CreateSoundBuffer(&desc, &pPrimary, nullptr);
  if (plat::DsFailed(hr)) return hr;
  hr = pPrimary->QueryInterface(plat::IID_IDirectSound3DListener, reinterpret_cast<void**>(&m_pListener));
  pPrimary->Release();
  if (plat::DsFailed(hr)) {
    m_pListener = nullptr;
    return hr;
  }
  return plat::DS_OK;
}

// Fetches the driver's text and kind through the property set. It fails the whole open if the set
// is missing, the sizes never agree, the text is malformed or the kind is unknown.
HRESULT XolDeviceCore::ReadDescription(const plat::GUID* pDevice) {
  using Data = plat::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA;
  plat::IKsPropertySet* pSet = nullptr;
  if (plat::DsFailed(plat::DirectSoundPrivateCreate(&pSet)) || !pSet) return plat::E_NOINTERFACE;

  // The texts come after the record in the same block: ask once with the record's
  // size, then once more with the size the set asks for.
  std::vector<uint8_t> block(sizeof(Data), 0);
  bool bGot = false;
  for (int nTry = 0; nTry < 2 && !bGot; ++nTry) {
    Data in{};
    in.DataFlow = plat::DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
    in.DeviceId = pDevice ? *pDevice : plat::GUID_NULL;
    std::fill(block.begin(), block.end(), uint8_t{0});
    std::memcpy(block.data(), &in, sizeof in);
    uint32_t dwReturned = 0;
    const HRESULT hr = pSet->Get(plat::DSPROPSETID_DirectSoundDevice, plat::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A,
                                 nullptr, 0, block.data(), static_cast<uint32_t>(block.size()), &dwReturned);
    // Success alone is not enough: the reported size must equal the block size. If the first call
    // reports 200 bytes, the second passes a 200-byte block and must get 200 back.
    if (plat::DsSucceeded(hr) && dwReturned == block.size()) {
      bGot = true;
      break;
    }
    if (nTry == 1) break;
    // A block smaller than the record could not take the memcpy at the top of the next pass.
    if (dwReturned < sizeof(Data)) {
      pSet->Release();
      return plat::E_UNEXPECTED;
    }
    block.assign(dwReturned, 0);
  }
  pSet->Release();
  if (!bGot) return plat::DSERR_GENERIC;

  Data out;
  std::memcpy(&out, block.data(), sizeof out);
  // The description must point into the block and end inside it.
  const char* pText = out.Description;
  const char* pBegin = reinterpret_cast<const char*>(block.data());
  const char* pEnd = pBegin + block.size();
  if (!pText || pText < pBegin || pText >= pEnd || !std::memchr(pText, 0, static_cast<size_t>(pEnd - pText)))
    return plat::DSERR_GENERIC;
  // pText points into the local block, which is freed on return, so the text is copied now.
  if (!m_Description.Assign(pText)) return plat::DSERR_OUTOFMEMORY;
  switch (out.Type) {
    case plat::DIRECTSOUNDDEVICE_TYPE_EMULATED: m_dwKind = XOL_DEVICE_KIND_EMULATED; break;
    case plat::DIRECTSOUNDDEVICE_TYPE_VXD: m_dwKind = XOL_DEVICE_KIND_VXD; break;
    case plat::DIRECTSOUNDDEVICE_TYPE_WDM: m_dwKind = XOL_DEVICE_KIND_WDM; break;
    default: return plat::DSERR_GENERIC;
  }
  return plat::DS_OK;
}

// Creates and starts the silent loop. A failure after the buffer exists leaves it in m_pDSBuffer
// for the caller to release.
HRESULT XolDeviceCore::CreateKeepAliveBuffer() {
  const uint32_t dwBlockAlign = m_PrimaryFormat.Format.nBlockAlign;
  // A quarter of a second, cut to whole frames: 11025 Hz with 4-byte frames gives 11025 bytes,
  // reduced to 11024.
  uint32_t dwBytes = m_PrimaryFormat.Format.nSamplesPerSec * dwBlockAlign / 4;
  dwBytes -= dwBytes % dwBlockAlign;
  plat::DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = plat::DSBCAPS_LOCSOFTWARE;
  desc.dwBufferBytes = dwBytes;
  desc.lpwfxFormat = &m_PrimaryFormat.Format;
  HRESULT hr = m_pDS->CreateSoundBuffer(&desc, &m_pDSBuffer, nullptr);
  if (plat::DsFailed(hr)) {
    m_pDSBuffer = nullptr;
    return hr;
  }
  // Either filling or playing can report a lost buffer. Both go back to the fill, because restored
  // memory no longer holds the silence. After the last try the loss itself is returned.
  for (int nTry = 0; nTry < kKeepAliveTries; ++nTry) {
    if (nTry > 0) plat::Sleep(kKeepAliveRetryMs);
    hr = FillKeepAliveBuffer();
    if (hr == plat::DSERR_BUFFERLOST) continue;
    if (plat::DsFailed(hr)) return hr;
    hr = m_pDSBuffer->Play(0, 0, plat::DSBPLAY_LOOPING);
    if (hr == plat::DSERR_BUFFERLOST) continue;
    return hr;
  }
  return hr;
}

// Writes silence over the whole buffer. One loss is handled here by restoring and locking again; a
// second one goes back to the caller.
HRESULT XolDeviceCore::FillKeepAliveBuffer() {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HRESULT hr = m_pDSBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER);
  if (hr == plat::DSERR_BUFFERLOST) {
    hr = m_pDSBuffer->Restore();
    if (plat::DsSucceeded(hr)) hr = m_pDSBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER);
  }
  if (plat::DsFailed(hr)) return hr;
  // Lock can return the area as two spans, and the second may be null. Unlock needs the same
  // pointers and sizes back.
  if (p1) std::memset(p1, m_bySilence, n1);
  if (p2) std::memset(p2, m_bySilence, n2);
  return m_pDSBuffer->Unlock(p1, n1, p2, n2);
}

// Handles two forms of loss once per Update. If GetStatus itself fails with it, the buffer is
// given up until the next Open; if only the status bit is set, the buffer is restored, refilled
// and restarted, and a failed attempt is repeated on the next Update.
void XolDeviceCore::CheckKeepAliveBuffer() {
  if (!m_pDSBuffer) return;
  uint32_t dwStatus = 0;
  const HRESULT hr = m_pDSBuffer->GetStatus(&dwStatus);
  if (hr == plat::DSERR_BUFFERLOST) {
    m_pDSBuffer->Stop();
    SafeRelease(m_pDSBuffer);
    return;
  }
  if (plat::DsSucceeded(hr) && (dwStatus & plat::DSBSTATUS_BUFFERLOST)) {
    if (plat::DsSucceeded(m_pDSBuffer->Restore()) && plat::DsSucceeded(FillKeepAliveBuffer()))
      m_pDSBuffer->Play(0, 0, plat::DSBPLAY_LOOPING);
  }
}

// The pause is spent only when a buffer exists, so a Close with keep-alive takes at least 100 ms.
void XolDeviceCore::ReleaseKeepAliveBuffer() {
  if (!m_pDSBuffer) return;
  plat::Sleep(100);  // let the mixer finish what it holds of the buffer
  m_pDSBuffer->Stop();
  SafeRelease(m_pDSBuffer);
}

// Sends the stored listener as one deferred block, which has no audible effect until
// CommitDeferredSettings. The current parameters are read first, and if that fails nothing is
// sent.
void XolDeviceCore::ApplyListener() {
  if (!m_pListener) return;
  plat::DS3DLISTENER l{};
  l.dwSize = sizeof l;
  if (plat::DsFailed(m_pListener->GetAllParameters(&l))) return;
  l.vPosition = ToDs(m_Listener.position);
  l.vVelocity = ToDs(m_Listener.velocity);
  l.vOrientFront = ToDs(m_Listener.front);
  l.vOrientTop = ToDs(m_Listener.top);
  l.flDistanceFactor = m_Listener.fDistanceFactor;
  l.flRolloffFactor = m_Listener.fRolloffFactor;
  l.flDopplerFactor = m_Listener.fDopplerFactor;
  m_pListener->SetAllParameters(&l, plat::DS3D_DEFERRED);
}

// Releases the objects made from the device before the device itself, and accepts any of them
// being null. The buffer options and the 3D algorithm keep their last values.
void XolDeviceCore::ReleaseDirectSound() {
  ReleaseKeepAliveBuffer();
  SafeRelease(m_pListener);
  SafeRelease(m_pDS);
  m_DeviceGuid = plat::GUID_NULL;
  m_Description.Assign("");
  m_dwKind = XOL_DEVICE_KIND_NONE;
}

// Can be called on a closed device. The constant false makes the check report whenever a player is
// still registered; the pointer is then just cleared, as the device does not own players.
void XolDeviceCore::Close() {
  CScopedLock lock(&m_Lock);
  // Every player must be gone before the device closes; a forgotten one is dropped.
  if (m_pSe) {
    XOL_CHECK(((XOL_BOOL) false));
    m_pSe = nullptr;
  }
  for (IXolStreamPlayer*& pStream : m_pStreams) {
    if (pStream) {
      XOL_CHECK(((XOL_BOOL) false));
      pStream = nullptr;
    }
  }
  if (m_pIms) {
    XOL_CHECK(((XOL_BOOL) false));
    m_pIms = nullptr;
  }
  ReleaseDirectSound();
}

// One service pass: listener, first player phase, commit, second player phase, keep-alive. Player
// code runs with the device lock held, so a thread that holds a player's lock must not call into
// the device, or the two could wait for each other.
int32_t XolDeviceCore::Update() {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (m_dwListenerMask) {
    ApplyListener();
    m_dwListenerMask = 0;
  }
  // The member is read again for Unlock, so a player must not unregister itself from inside its
  // own update.
  if (m_pSe) {
    m_pSe->Lock();
    m_pSe->PreUpdate();
    m_pSe->Unlock();
  }
  if (m_pIms) {
    m_pIms->Lock();
    m_pIms->DriverUpdate();
    m_pIms->Unlock();
  }
  // Falls between the two phases so that listener changes and other deferred 3D settings take
  // effect together, before PostUpdate runs.
  if (m_pListener) m_pListener->CommitDeferredSettings();
  if (m_pSe) {
    m_pSe->Lock();
    m_pSe->PostUpdate();
    m_pSe->Unlock();
  }
  for (IXolStreamPlayer* pStream : m_pStreams) {
    if (!pStream) continue;
    pStream->Lock();
    // A request that is not taken stays pending and is offered again on the next Update.
    if (pStream->HandOverRequest()) pStream->ClearRequest();
    pStream->Unlock();
  }
  if (m_pIms) {
    m_pIms->Lock();
    m_pIms->PostUpdate();
    m_pIms->Unlock();
  }
  CheckKeepAliveBuffer();
  return XOL_OK;
}

// Stores the selected fields for the next Update and makes no DirectSound call itself.
int32_t XolDeviceCore::SetListener(uint32_t dwMask, const XolListener& listener) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  dwMask &= XOL_LISTENER_ALL;
  if (dwMask == 0) return XOL_OK;
  auto inRange = [](float v, float lo, float hi) { return v >= lo && v <= hi; };  // false for NaN
  // The selected factors are all tested before the first write, so one bad value leaves the stored
  // listener unchanged.
  if ((dwMask & XOL_LISTENER_DISTANCE_FACTOR) &&
      !inRange(listener.fDistanceFactor, plat::DS3D_MINDISTANCEFACTOR, plat::DS3D_MAXDISTANCEFACTOR))
    return XOL_ERR_BAD_ARGUMENT;
  if ((dwMask & XOL_LISTENER_ROLLOFF_FACTOR) && !inRange(listener.fRolloffFactor, 0.0f, 10.0f))
    return XOL_ERR_BAD_ARGUMENT;
  if ((dwMask & XOL_LISTENER_DOPPLER_FACTOR) && !inRange(listener.fDopplerFactor, 0.0f, 10.0f))
    return XOL_ERR_BAD_ARGUMENT;
  if (dwMask & XOL_LISTENER_POSITION) m_Listener.position = listener.position;
  if (dwMask & XOL_LISTENER_VELOCITY) m_Listener.velocity = listener.velocity;
  if (dwMask & XOL_LISTENER_FRONT) m_Listener.front = listener.front;
  if (dwMask & XOL_LISTENER_TOP) m_Listener.top = listener.top;
  if (dwMask & XOL_LISTENER_DISTANCE_FACTOR) m_Listener.fDistanceFactor = listener.fDistanceFactor;
  if (dwMask & XOL_LISTENER_ROLLOFF_FACTOR) m_Listener.fRolloffFactor = listener.fRolloffFactor;
  if (dwMask & XOL_LISTENER_DOPPLER_FACTOR) m_Listener.fDopplerFactor = listener.fDopplerFactor;
  // Calls between two updates add up: mask 0x03 followed by 0x10 leaves 0x13 pending.
  m_dwListenerMask |= dwMask;
  return XOL_OK;
}

// There is one sound effect slot. The player must stay alive until it is unregistered, since
// Update calls through this pointer.
int32_t XolDeviceCore::RegisterSe(IXolSePlayer* pPlayer) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (!pPlayer) return XOL_ERR_BAD_ARGUMENT;
  if (m_pSe) return XOL_ERR_ALREADY_OPEN;
  m_pSe = pPlayer;
  return XOL_OK;
}

// The pointer must match, so one player cannot remove another. Because Update holds the same lock,
// once this returns on another thread the device makes no further calls to the player.
int32_t XolDeviceCore::UnregisterSe(IXolSePlayer* pPlayer) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (!pPlayer || m_pSe != pPlayer) return XOL_ERR_BAD_ARGUMENT;
  m_pSe = nullptr;
  return XOL_OK;
}

// Takes the first free slot. Duplicates are not looked for: a player registered twice uses two of
// the four slots and needs two calls to UnregisterStream.
int32_t XolDeviceCore::RegisterStream(IXolStreamPlayer* pPlayer) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (!pPlayer) return XOL_ERR_BAD_ARGUMENT;
  for (IXolStreamPlayer*& pSlot : m_pStreams) {
    if (!pSlot) {
      pSlot = pPlayer;
      return XOL_OK;
    }
  }
  return XOL_ERR_ALREADY_OPEN;
}

int32_t XolDeviceCore::UnregisterStream(IXolStreamPlayer* pPlayer) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (!pPlayer) return XOL_ERR_BAD_ARGUMENT;
  for (IXolStreamPlayer*& pSlot : m_pStreams) {
    if (pSlot == pPlayer) {
      pSlot = nullptr;
      return XOL_OK;
    }
  }
  return XOL_ERR_BAD_ARGUMENT;
}

int32_t XolDeviceCore::RegisterIms(IXolImsPlayer* pPlayer) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (!pPlayer) return XOL_ERR_BAD_ARGUMENT;
  if (m_pIms) return XOL_ERR_ALREADY_OPEN;
  m_pIms = pPlayer;
  return 0;  // the slot index
}

int32_t XolDeviceCore::UnregisterIms(IXolImsPlayer* pPlayer) {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return XOL_ERR_NOT_OPEN_DEVICE;
  if (!pPlayer || m_pIms != pPlayer) return XOL_ERR_BAD_ARGUMENT;
  m_pIms = nullptr;
  return XOL_OK;
}

plat::IDirectSound8* XolDeviceCore::GetDirectSound() {
  CScopedLock lock(&m_Lock);
  if (!m_pDS) return nullptr;
  // The reference is added under the lock, so a Close on another thread cannot release the device
  // in between. The caller must release it.
  m_pDS->AddRef();
  return m_pDS;
}

// Does not require an open device: it returns what the last Open stored, or a zero GUID before
// that.
int32_t XolDeviceCore::Get3DAlgorithm(plat::GUID* pGuid) {
  if (!pGuid) return XOL_ERR_BAD_ARGUMENT;
  CScopedLock lock(&m_Lock);
  *pGuid = m_Algorithm3D;
  return XOL_OK;
}

int32_t XolDeviceCore::GetBufferOptions(uint32_t* pdwOptions) {
  if (!pdwOptions) return XOL_ERR_BAD_ARGUMENT;
  CScopedLock lock(&m_Lock);
  *pdwOptions = m_dwBufferOptions;
  return XOL_OK;
}

uint32_t XolDeviceCore::GetDeviceKind() {
  CScopedLock lock(&m_Lock);
  return m_dwKind;
}

void XolDeviceCore::GetDescription(char* pText, size_t nSize) {
  if (!pText || nSize == 0) return;
  CScopedLock lock(&m_Lock);
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand. A
  // size of 8 keeps at most 7 characters.
  std::strncpy(pText, m_Description.GetString(), nSize - 1);
  pText[nSize - 1] = '\0';
}

// --- plain entry points -------------------------------------------------------------

size_t XolDeviceGetWorkSize(const XolDeviceParam*) { return sizeof(XolDeviceCore); }

// Builds the device inside the caller's memory, which must be large enough, aligned and outlive
// the handle. The output is nulled first, so it is non-null only on success.
int32_t XolDeviceCreate(XolDevice* pOut, const XolDeviceParam* pParam, void* pWork, size_t nWorkSize) {
  if (pOut) *pOut = nullptr;
  if (!pOut || !pParam || !pWork || nWorkSize < XolDeviceGetWorkSize(pParam)) return XOL_ERR_BAD_ARGUMENT;
  if (reinterpret_cast<uintptr_t>(pWork) % alignof(XolDeviceCore) != 0) return XOL_ERR_BAD_ARGUMENT;
  auto* pDevice = new (pWork) XolDeviceCore();
  const int32_t nResult = pDevice->Open(*pParam);
  if (nResult != XOL_OK) {
    pDevice->~XolDeviceCore();  // closes first
    return nResult;
  }
  *pOut = pDevice;
  return XOL_OK;
}

void XolDeviceDestroy(XolDevice hDevice) {
  // Only the destructor runs; the work memory still belongs to the caller, who may reuse it
  // afterwards.
  if (hDevice) hDevice->~XolDeviceCore();
}

int32_t XolDeviceUpdate(XolDevice hDevice) {
  return hDevice ? hDevice->Update() : XOL_ERR_BAD_ARGUMENT;
}

int32_t XolDeviceSetListener(XolDevice hDevice, uint32_t dwMask, const XolListener* pListener) {
  if (!hDevice) return XOL_ERR_BAD_ARGUMENT;
  // A missing listener is accepted only when the mask selects no known field. The call still goes
  // through, so a closed device is reported as such.
  if (!pListener) return (dwMask & XOL_LISTENER_ALL) ? XOL_ERR_BAD_ARGUMENT : hDevice->SetListener(0, XolListener{});
  return hDevice->SetListener(dwMask, *pListener);
}

// These wrappers add only the null handle test; the method's own result passes through unchanged.
int32_t XolDeviceRegisterSe(XolDevice h, IXolSePlayer* p) { return h ? h->RegisterSe(p) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolDeviceUnregisterSe(XolDevice h, IXolSePlayer* p) { return h ? h->UnregisterSe(p) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolDeviceRegisterStream(XolDevice h, IXolStreamPlayer* p) {
  return h ? h->RegisterStream(p) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolDeviceUnregisterStream(XolDevice h, IXolStreamPlayer* p) {
  return h ? h->UnregisterStream(p) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolDeviceRegisterIms(XolDevice h, IXolImsPlayer* p) { return h ? h->RegisterIms(p) : XOL_ERR_BAD_ARGUMENT; }
int32_t XolDeviceUnregisterIms(XolDevice h, IXolImsPlayer* p) {
  return h ? h->UnregisterIms(p) : XOL_ERR_BAD_ARGUMENT;
}

// Null means either no handle or a device that is not open.
plat::IDirectSound8* XolDeviceGetDirectSound(XolDevice h) { return h ? h->GetDirectSound() : nullptr; }
int32_t XolDeviceGet3DAlgorithm(XolDevice h, plat::GUID* pGuid) {
  return h ? h->Get3DAlgorithm(pGuid) : XOL_ERR_BAD_ARGUMENT;
}
int32_t XolDeviceGetBufferOptions(XolDevice h, uint32_t* pdwOptions) {
  return h ? h->GetBufferOptions(pdwOptions) : XOL_ERR_BAD_ARGUMENT;
}
