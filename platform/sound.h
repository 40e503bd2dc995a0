// The sound device the engine plays through, shaped after the DirectSound 8 calls it
// makes: a device object with capabilities and a cooperative level, the primary buffer
// with its format and the 3D listener, secondary buffers (static or streaming, with
// volume, pan, frequency, 3D parameters and position notifications), device
// enumeration and the private property set that describes a device.
//
// On the headless back end the output is null: mixed samples go nowhere, but
// everything the engine can observe is real. Buffers keep their bytes (locks hand out
// two regions at the wrap), play and write cursors advance with the platform clock
// (the virtual clock in tests) by the buffer's frequency times its block align (on the
// windowed back end: by what the audio output consumed, see sound_internal.h), a
// non-looping buffer stops at its end, and notification events are signalled when the
// play cursor passes their offsets (DSBPN_OFFSETSTOP when the buffer stops). While a buffer with notifications
// plays, a notifier thread of this layer wakes at each crossing, so a thread waiting
// for the events sees them at the right (virtual) time. 3D settings given with
// DS3D_DEFERRED take effect at the listener's CommitDeferredSettings.
//
// Tests configure the host and inject failures through SoundScript (sound::Script()).
// One lock guards the whole stand-in; every call is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/input.h"  // GUID, shared with the input stand-in
#include "platform/os.h"
#include "platform/window.h"

namespace plat {

constexpr bool DsSucceeded(HRESULT hr) { return hr >= 0; }
constexpr bool DsFailed(HRESULT hr) { return hr < 0; }

// --- result codes -------------------------------------------------------------
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);  // E_FAIL
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);  // E_INVALIDARG
constexpr HRESULT DSERR_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);

// --- ids ----------------------------------------------------------------------
extern const GUID GUID_NULL;
extern const GUID IID_IDirectSound8;
extern const GUID IID_IDirectSoundBuffer;
extern const GUID IID_IDirectSoundBuffer8;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;
extern const GUID IID_IDirectSoundNotify;
extern const GUID IID_IKsPropertySet;
extern const GUID DSDEVID_DefaultPlayback;
extern const GUID DS3DALG_DEFAULT;  // the null GUID
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;
extern const GUID DSPROPSETID_DirectSoundDevice;
extern const GUID KSDATAFORMAT_SUBTYPE_PCM;

// --- wave formats ---------------------------------------------------------------
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;  // bytes of the extension that follows
};
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    uint16_t wValidBitsPerSample;
    uint16_t wSamplesPerBlock;
    uint16_t wReserved;
  } Samples;
  uint32_t dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
constexpr uint16_t kWaveFormatExtensibleExtra = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

// --- device -------------------------------------------------------------------
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

constexpr uint32_t DSCAPS_PRIMARYMONO = 0x1;
constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x2;
constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x4;
constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x8;
constexpr uint32_t DSCAPS_CONTINUOUSRATE = 0x10;
constexpr uint32_t DSCAPS_EMULDRIVER = 0x20;
constexpr uint32_t DSCAPS_CERTIFIED = 0x40;
constexpr uint32_t DSCAPS_SECONDARYMONO = 0x100;
constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x200;
constexpr uint32_t DSCAPS_SECONDARY8BIT = 0x400;
constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x800;

struct DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
  uint32_t dwPrimaryBuffers;
  uint32_t dwMaxHwMixingAllBuffers;
  uint32_t dwMaxHwMixingStaticBuffers;
  uint32_t dwMaxHwMixingStreamingBuffers;
  uint32_t dwFreeHwMixingAllBuffers;
  uint32_t dwFreeHwMixingStaticBuffers;
  uint32_t dwFreeHwMixingStreamingBuffers;
  uint32_t dwMaxHw3DAllBuffers;
  uint32_t dwMaxHw3DStaticBuffers;
  uint32_t dwMaxHw3DStreamingBuffers;
  uint32_t dwFreeHw3DAllBuffers;
  uint32_t dwFreeHw3DStaticBuffers;
  uint32_t dwFreeHw3DStreamingBuffers;
  uint32_t dwTotalHwMemBytes;
  uint32_t dwFreeHwMemBytes;
  uint32_t dwMaxContigFreeHwMemBytes;
  uint32_t dwUnlockTransferRateHwBuffers;
  uint32_t dwPlayCpuOverheadSwBuffers;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96);

// --- buffers ------------------------------------------------------------------
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t DSBCAPS_STATIC = 0x2;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr uint32_t DSBCAPS_CTRLFX = 0x200;
constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x4000;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
constexpr uint32_t DSBCAPS_LOCDEFER = 0x40000;
constexpr uint32_t DSBCAPS_TRUEPLAYPOSITION = 0x80000;

constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBPLAY_LOCHARDWARE = 0x2;
constexpr uint32_t DSBPLAY_LOCSOFTWARE = 0x4;
constexpr uint32_t DSBPLAY_TERMINATEBY_TIME = 0x8;
constexpr uint32_t DSBPLAY_TERMINATEBY_DISTANCE = 0x10;
constexpr uint32_t DSBPLAY_TERMINATEBY_PRIORITY = 0x20;

constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;
constexpr uint32_t DSBSTATUS_LOCHARDWARE = 0x8;
constexpr uint32_t DSBSTATUS_LOCSOFTWARE = 0x10;
constexpr uint32_t DSBSTATUS_TERMINATED = 0x20;

constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;

constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;

constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

struct DSBUFFERDESC {
  uint32_t dwSize;  // sizeof(DSBUFFERDESC)
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  WAVEFORMATEX* lpwfxFormat;  // a WAVEFORMATEXTENSIBLE when the tag says so
  GUID guid3DAlgorithm;
};

struct DSBCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwUnlockTransferRate;
  uint32_t dwPlayCpuOverhead;
};
static_assert(sizeof(DSBCAPS) == 20);

struct DSBPOSITIONNOTIFY {
  uint32_t dwOffset;  // byte offset, or DSBPN_OFFSETSTOP
  HANDLE hEventNotify;
};

// --- 3D -------------------------------------------------------------------------
constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;
constexpr uint32_t DS3DMODE_NORMAL = 0;
constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
constexpr uint32_t DS3DMODE_DISABLE = 2;
constexpr float DS3D_MINDISTANCEFACTOR = 1.17549435e-38f;
constexpr float DS3D_MAXDISTANCEFACTOR = 3.40282347e+38f;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_MINDOPPLERFACTOR = 0.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;
constexpr uint32_t DS3D_MINCONEANGLE = 0;
constexpr uint32_t DS3D_MAXCONEANGLE = 360;

// The 3D vector of the sound calls (left-handed, as the device expects).
struct DSVECTOR {
  float x;
  float y;
  float z;
};

struct DS3DBUFFER {
  uint32_t dwSize;  // 64
  DSVECTOR vPosition;
  DSVECTOR vVelocity;
  uint32_t dwInsideConeAngle;
  uint32_t dwOutsideConeAngle;
  DSVECTOR vConeOrientation;
  int32_t lConeOutsideVolume;
  float flMinDistance;
  float flMaxDistance;
  uint32_t dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

struct DS3DLISTENER {
  uint32_t dwSize;  // 64
  DSVECTOR vPosition;
  DSVECTOR vVelocity;
  DSVECTOR vOrientFront;
  DSVECTOR vOrientTop;
  float flDistanceFactor;
  float flRolloffFactor;
  float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64);

// --- private property set: device description -------------------------------------
constexpr uint32_t DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A = 2;
constexpr uint32_t KSPROPERTY_SUPPORT_GET = 1;

constexpr uint32_t DIRECTSOUNDDEVICE_TYPE_EMULATED = 0;
constexpr uint32_t DIRECTSOUNDDEVICE_TYPE_VXD = 1;
constexpr uint32_t DIRECTSOUNDDEVICE_TYPE_WDM = 2;
constexpr uint32_t DIRECTSOUNDDEVICE_DATAFLOW_RENDER = 0;
constexpr uint32_t DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE = 1;

// In: DataFlow and DeviceId (null GUID for the default device). Out: the rest; the
// three texts live in the same block after the record, so the call needs room for
// them and reports the size it needs.
struct DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA {
  uint32_t Type;
  uint32_t DataFlow;
  GUID DeviceId;
  char* Description;
  char* Module;
  char* Interface;
  uint32_t WaveDeviceId;
};

// --- interfaces -------------------------------------------------------------------
class IDirectSoundBuffer {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetCaps(DSBCAPS* pCaps) = 0;
  virtual HRESULT GetCurrentPosition(uint32_t* pdwPlayCursor, uint32_t* pdwWriteCursor) = 0;
  // Copies up to dwSizeAllocated bytes of the format; pdwSizeWritten gets the count.
  virtual HRESULT GetFormat(WAVEFORMATEX* pFormat, uint32_t dwSizeAllocated, uint32_t* pdwSizeWritten) = 0;
  virtual HRESULT GetVolume(int32_t* plVolume) = 0;
  virtual HRESULT GetPan(int32_t* plPan) = 0;
  virtual HRESULT GetFrequency(uint32_t* pdwFrequency) = 0;
  virtual HRESULT GetStatus(uint32_t* pdwStatus) = 0;
  virtual HRESULT Lock(uint32_t dwOffset, uint32_t dwBytes, void** ppvAudioPtr1, uint32_t* pdwAudioBytes1,
                       void** ppvAudioPtr2, uint32_t* pdwAudioBytes2, uint32_t dwFlags) = 0;
  virtual HRESULT Play(uint32_t dwReserved1, uint32_t dwPriority, uint32_t dwFlags) = 0;
  virtual HRESULT SetCurrentPosition(uint32_t dwNewPosition) = 0;
  // Primary buffer only; needs DSSCL_PRIORITY or higher.
  virtual HRESULT SetFormat(const WAVEFORMATEX* pFormat) = 0;
  virtual HRESULT SetVolume(int32_t lVolume) = 0;
  virtual HRESULT SetPan(int32_t lPan) = 0;
  virtual HRESULT SetFrequency(uint32_t dwFrequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* pvAudioPtr1, uint32_t dwAudioBytes1, void* pvAudioPtr2, uint32_t dwAudioBytes2) = 0;
  virtual HRESULT Restore() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {
 protected:
  ~IDirectSoundBuffer8() override = default;
};

class IDirectSound3DBuffer {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetAllParameters(DS3DBUFFER* pParams) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* pParams, uint32_t dwApply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, uint32_t dwApply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, uint32_t dwApply) = 0;
  virtual HRESULT SetMinDistance(float flMinDistance, uint32_t dwApply) = 0;
  virtual HRESULT SetMaxDistance(float flMaxDistance, uint32_t dwApply) = 0;
  virtual HRESULT SetMode(uint32_t dwMode, uint32_t dwApply) = 0;

 protected:
  virtual ~IDirectSound3DBuffer() = default;
};

class IDirectSound3DListener {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetAllParameters(DS3DLISTENER* pParams) = 0;
  virtual HRESULT SetAllParameters(const DS3DLISTENER* pParams, uint32_t dwApply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, uint32_t dwApply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, uint32_t dwApply) = 0;
  virtual HRESULT SetOrientation(float xFront, float yFront, float zFront, float xTop, float yTop, float zTop,
                                 uint32_t dwApply) = 0;
  virtual HRESULT SetDistanceFactor(float flDistanceFactor, uint32_t dwApply) = 0;
  virtual HRESULT SetRolloffFactor(float flRolloffFactor, uint32_t dwApply) = 0;
  virtual HRESULT SetDopplerFactor(float flDopplerFactor, uint32_t dwApply) = 0;
  // Applies every deferred 3D setting of the device: the listener's and its buffers'.
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  virtual ~IDirectSound3DListener() = default;
};

class IDirectSoundNotify {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Replaces the positions; only while the buffer is stopped.
  virtual HRESULT SetNotificationPositions(uint32_t dwPositionNotifies, const DSBPOSITIONNOTIFY* pcPositionNotifies) = 0;

 protected:
  virtual ~IDirectSoundNotify() = default;
};

class IDirectSound8 {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* pcDesc, IDirectSoundBuffer** ppBuffer, void* pUnkOuter) = 0;
  virtual HRESULT GetCaps(DSCAPS* pCaps) = 0;
  virtual HRESULT SetCooperativeLevel(HWND hWnd, uint32_t dwLevel) = 0;

 protected:
  virtual ~IDirectSound8() = default;
};

class IKsPropertySet {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT Get(const GUID& rguidPropSet, uint32_t ulId, void* pInstanceData, uint32_t ulInstanceLength,
                      void* pPropertyData, uint32_t ulDataLength, uint32_t* pulBytesReturned) = 0;
  virtual HRESULT QuerySupport(const GUID& rguidPropSet, uint32_t ulId, uint32_t* pulTypeSupport) = 0;

 protected:
  virtual ~IKsPropertySet() = default;
};

// --- entry points -----------------------------------------------------------------
// Opens a device: pcGuidDevice null or DSDEVID_DefaultPlayback for the default one.
// DSERR_NODRIVER when the device does not exist (or the host has none).
HRESULT DirectSoundCreate8(const GUID* pcGuidDevice, IDirectSound8** ppDS8, void* pUnkOuter);

// The callback gets the device GUID (null for the default device, listed first), its
// description and module; it returns TRUE to go on.
using LPDSENUMCALLBACKA = BOOL (*)(GUID* pGuid, const char* pDescription, const char* pModule, void* pContext);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA pCallback, void* pContext);

// The GUID of the device a default id (or a device GUID) stands for.
HRESULT GetDeviceID(const GUID* pGuidSrc, GUID* pGuidDest);

// The private property set of the sound host (what the host's sound library hands out
// through its class factory); E_NOINTERFACE when the host offers none.
HRESULT DirectSoundPrivateCreate(IKsPropertySet** ppPropertySet);

// --- test script ------------------------------------------------------------------
namespace sound {

// Calls whose failure can be injected.
enum class Call {
  kCreate,             // DirectSoundCreate8
  kGetCaps,            // IDirectSound8::GetCaps
  kSetCooperativeLevel,
  kCreatePrimaryBuffer,
  kCreateSecondaryBuffer,
  kSetFormat,          // primary buffer
  kQueryListener,      // QueryInterface for IDirectSound3DListener
  kPropertySet,        // DirectSoundPrivateCreate
  kPropertyGet,
  kLock,
  kPlay,
  kGetStatus,
  kRestore,
  kSetVolume,
  kCommit,             // CommitDeferredSettings
  kCount
};

struct DeviceInfo {
  GUID guid;
  std::string description;
  std::string module;
  uint32_t type = DIRECTSOUNDDEVICE_TYPE_WDM;
  uint32_t capsFlags = 0;  // DSCAPS_* (DSCAPS_EMULDRIVER follows from the type)
};

// What a test can see of a live secondary buffer.
struct BufferInfo {
  const void* id = nullptr;  // the IDirectSoundBuffer of the object
  uint32_t flags = 0;
  uint32_t size = 0;
  WAVEFORMATEXTENSIBLE format{};
  uint32_t status = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  uint32_t playFlags = 0;
  uint32_t priority = 0;
  DS3DBUFFER params3D{};  // committed
  GUID algorithm3D{};
  std::vector<DSBPOSITIONNOTIFY> notifications;
};

// What one secondary buffer played: the bytes its play cursor passed, in order.
struct PlayedRecord {
  const void* id = nullptr;  // the IDirectSoundBuffer of the object (may be gone)
  std::vector<uint8_t> bytes;
};

class SoundScript {
 public:
  // Default host: one WDM device "Null Audio Device", full caps, no hardware buffers,
  // no injected failures. Existing objects stay as they are.
  void Reset();

  void SetDevices(std::vector<DeviceInfo> devices);
  static uint32_t DefaultCapsFlags();
  // Hardware mixing buffers the devices offer (for DSBCAPS_LOCHARDWARE); default 0.
  void SetHardwareBuffers(uint32_t count);
  // The call fails with hr until cleared (hr DS_OK).
  void FailCall(Call call, HRESULT hr = DSERR_GENERIC);
  void ClearFailures();
  // The description query reports this size instead of the one it needs (0: off).
  void SetReportedDescriptionSize(uint32_t size);

  // Every live secondary buffer is lost (as when another program takes the device);
  // while bBlockRestore is set, Restore keeps failing with DSERR_BUFFERLOST.
  void LoseBuffers();
  void SetRestoreBlocked(bool bBlocked);

  std::vector<BufferInfo> LiveBuffers() const;
  // Copy of a buffer's bytes; empty when it is not a live buffer.
  std::vector<uint8_t> BufferData(const IDirectSoundBuffer* pBuffer) const;
  // On: every secondary buffer created from now on records the bytes its play cursor
  // passes (what the output would have played), the records kept after the buffer is
  // released; earlier records are dropped. Off: buffers created later record nothing.
  void RecordPlayed(bool bOn);
  // The records, in the order of the buffers' creation, brought up to the clock.
  std::vector<PlayedRecord> PlayedRecords() const;
  // Live interface objects of every kind (devices, buffers, property sets).
  int LiveObjectCount() const;
  // Listener of the most recently created device that is still alive: committed values.
  bool GetCommittedListener(DS3DLISTENER* pListener) const;
  // Commits seen by the most recent device.
  uint32_t CommitCount() const;
  // Primary format of the most recent device.
  bool GetPrimaryFormat(WAVEFORMATEXTENSIBLE* pFormat) const;
  // Cooperative level of the most recent device and the window it was given.
  uint32_t CooperativeLevel() const;
};

SoundScript& Script();

}  // namespace sound
}  // namespace plat
