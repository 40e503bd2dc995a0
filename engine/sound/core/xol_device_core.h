// The sound library's device: one DirectSound device per program, built in memory the
// caller provides. It opens the device with its capability checks, sets the primary
// format and the 3D listener, reads the driver's description, may keep a looping
// silent buffer playing so that WDM drivers stay awake, and services the players
// registered with it once a frame (XolDeviceUpdate, on the game's main thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/core/xol_common.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "platform/window.h"

// Creation flags.
constexpr uint32_t XOL_DEVICE_ACCEPT_EMULATED = 0x100;
constexpr uint32_t XOL_DEVICE_WDM_KEEP_ALIVE = 0x200;
// Buffer options: voices and stream buffers in software.
constexpr uint32_t XOL_BUFOPT_2D_SOFTWARE = 0x1;
constexpr uint32_t XOL_BUFOPT_3D_SOFTWARE = 0x2;

struct XolDeviceParam {
  uint32_t dwFlags;
  plat::HWND hWnd;             // for the cooperative level
  const plat::GUID* pDevice;   // null: the default playback device
  uint32_t dwCoopLevel;
  uint32_t dwSampleRate;       // primary buffer
  uint16_t wChannels;          // 1, 2, 4, 5 or 6
  uint16_t wBitsPerSample;
  uint32_t dwBufferOptions;
  uint32_t dw3DAlgorithm;      // 0 default, 1 no virtualisation, 2 HRTF full, 3 HRTF light
};

struct XolVector {
  float x, y, z, w;  // w is not read
};

struct XolListener {
  XolVector position;
  XolVector velocity;
  XolVector front;
  XolVector top;
  float fDistanceFactor;
  float fRolloffFactor;
  float fDopplerFactor;
};

// Listener mask bits of XolDeviceSetListener.
constexpr uint32_t XOL_LISTENER_POSITION = 0x01;
constexpr uint32_t XOL_LISTENER_VELOCITY = 0x02;
constexpr uint32_t XOL_LISTENER_FRONT = 0x04;
constexpr uint32_t XOL_LISTENER_TOP = 0x08;
constexpr uint32_t XOL_LISTENER_DISTANCE_FACTOR = 0x10;
constexpr uint32_t XOL_LISTENER_ROLLOFF_FACTOR = 0x20;
constexpr uint32_t XOL_LISTENER_DOPPLER_FACTOR = 0x40;
constexpr uint32_t XOL_LISTENER_ALL = 0x7F;

// Device kinds.
constexpr uint32_t XOL_DEVICE_KIND_NONE = 0;
constexpr uint32_t XOL_DEVICE_KIND_EMULATED = 1;
constexpr uint32_t XOL_DEVICE_KIND_VXD = 2;
constexpr uint32_t XOL_DEVICE_KIND_WDM = 3;

// What the device's service step asks of each kind of player. The device takes the
// player's lock around each call (device lock first, player lock second).
class IXolSePlayer {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Before the listener commit: start requests, parameter changes, stops, volumes.
  virtual void PreUpdate() = 0;
  // After the commit: start and service the voices, return finished objects.
  virtual void PostUpdate() = 0;

 protected:
  ~IXolSePlayer() = default;
};

class IXolStreamPlayer {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Hands the pending request to the stream driver; true when it was taken.
  virtual bool HandOverRequest() = 0;
  virtual void ClearRequest() = 0;

 protected:
  ~IXolStreamPlayer() = default;
};

class IXolImsPlayer {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Before the listener commit, under the player's lock: the driver's update.
  virtual void DriverUpdate() = 0;
  // After the sound effects and streams: track hand-over and status collection.
  virtual void PostUpdate() = 0;

 protected:
  ~IXolImsPlayer() = default;
};

constexpr int kXolStreamSlots = 4;

class XolDeviceCore {
 public:
  XolDeviceCore();
  ~XolDeviceCore();
  XolDeviceCore(const XolDeviceCore&) = delete;
  XolDeviceCore& operator=(const XolDeviceCore&) = delete;

  int32_t Open(const XolDeviceParam& param);
  void Close();
  int32_t Update();
  int32_t SetListener(uint32_t dwMask, const XolListener& listener);

  int32_t RegisterSe(IXolSePlayer* pPlayer);
  int32_t UnregisterSe(IXolSePlayer* pPlayer);
  int32_t RegisterStream(IXolStreamPlayer* pPlayer);
  int32_t UnregisterStream(IXolStreamPlayer* pPlayer);
  int32_t RegisterIms(IXolImsPlayer* pPlayer);
  int32_t UnregisterIms(IXolImsPlayer* pPlayer);

  plat::IDirectSound8* GetDirectSound();
  int32_t Get3DAlgorithm(plat::GUID* pGuid);
  int32_t GetBufferOptions(uint32_t* pdwOptions);

  // Read under the device lock (diagnostics and the sound settings page).
  uint32_t GetDeviceKind();
  // Copies the driver's description (empty while not open) into pText.
  void GetDescription(char* pText, size_t nSize);

 private:
  plat::HRESULT CreateDirectSound(const XolDeviceParam& param);
  plat::HRESULT ReadDescription(const plat::GUID* pDevice);
  plat::HRESULT CreateKeepAliveBuffer();
  plat::HRESULT FillKeepAliveBuffer();
  void CheckKeepAliveBuffer();
  void ReleaseKeepAliveBuffer();
  void ApplyListener();
  void ReleaseDirectSound();

  plat::CRITICAL_SECTION m_Lock;
  XolListener m_Listener{};
  uint32_t m_dwListenerMask = 0;
  plat::GUID m_DeviceGuid{};
  plat::IDirectSound8* m_pDS = nullptr;
  plat::IDirectSound3DListener* m_pListener = nullptr;
  CXolStrBuf m_Description;
  uint32_t m_dwKind = XOL_DEVICE_KIND_NONE;
  uint32_t m_dwBufferOptions = 0;
  plat::GUID m_Algorithm3D{};
  IXolSePlayer* m_pSe = nullptr;
  IXolStreamPlayer* m_pStreams[kXolStreamSlots] = {};
  IXolImsPlayer* m_pIms = nullptr;
  plat::IDirectSoundBuffer* m_pDSBuffer = nullptr;
  uint8_t m_bySilence = 0;
  plat::WAVEFORMATEXTENSIBLE m_PrimaryFormat{};
};

using XolDevice = XolDeviceCore*;

size_t XolDeviceGetWorkSize(const XolDeviceParam* pParam);
// The work memory must be aligned for the device object (16 bytes).
int32_t XolDeviceCreate(XolDevice* pOut, const XolDeviceParam* pParam, void* pWork, size_t nWorkSize);
void XolDeviceDestroy(XolDevice hDevice);
int32_t XolDeviceUpdate(XolDevice hDevice);
int32_t XolDeviceSetListener(XolDevice hDevice, uint32_t dwMask, const XolListener* pListener);

int32_t XolDeviceRegisterSe(XolDevice hDevice, IXolSePlayer* pPlayer);
int32_t XolDeviceUnregisterSe(XolDevice hDevice, IXolSePlayer* pPlayer);
int32_t XolDeviceRegisterStream(XolDevice hDevice, IXolStreamPlayer* pPlayer);
int32_t XolDeviceUnregisterStream(XolDevice hDevice, IXolStreamPlayer* pPlayer);
// Returns the slot index (0) on success.
int32_t XolDeviceRegisterIms(XolDevice hDevice, IXolImsPlayer* pPlayer);
int32_t XolDeviceUnregisterIms(XolDevice hDevice, IXolImsPlayer* pPlayer);

// The device's DirectSound with a reference for the caller, or null when not open.
plat::IDirectSound8* XolDeviceGetDirectSound(XolDevice hDevice);
int32_t XolDeviceGet3DAlgorithm(XolDevice hDevice, plat::GUID* pGuid);
int32_t XolDeviceGetBufferOptions(XolDevice hDevice, uint32_t* pdwOptions);
