// The stream player: the public face of one stream driver. The music manager makes one
// per channel and plays, fades, stops and polls streams through the XolStr calls. The
// calls never wait for the driver's thread: they record a request under the player's
// lock, and the device's service step hands the whole record to the driver once its
// mailbox is free. A later play replaces a pending play and cancels a pending stop; a
// later stop cancels a pending play; a volume request keeps only its latest value.
//
// Lock order: device lock, then the player's lock, then the driver's lock. The pause
// count (XolStrPause / XolStrResume) has a lock of its own and does not touch
// playback: file readers raise it around reads that may wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/streams/xol_str_driver.h"
#include "platform/os.h"

class CXolStrFile;

class XolStrPlayer final : public IXolStreamPlayer {
 public:
  XolStrPlayer();
  ~XolStrPlayer();
  XolStrPlayer(const XolStrPlayer&) = delete;
  XolStrPlayer& operator=(const XolStrPlayer&) = delete;

  // Opens the driver (-4) and registers with the device (-2 when its stream slots are
  // taken); on failure everything is closed again.
  int32_t Init(XolDevice hDevice, const XolStrCreateParam& param);
  // Unregisters, releases the file of a pending play and closes the driver.
  void Term();

  int32_t Play(CXolStrFile* pFile, uint32_t nEntryOffset, const XolStrPlayParam* pParam);
  int32_t Stop(uint32_t nFadeTime);
  int32_t SetVolume(float fVolume, uint32_t nFadeTime);
  uint32_t GetStatus();
  int32_t GetInfo(XolStrInfo* pInfo);
  int32_t Pause();
  int32_t Resume();
  uint32_t GetPauseCount();

  // The device's service step, under this player's lock.
  void Lock() override { plat::EnterCriticalSection(&m_Lock); }
  void Unlock() override { plat::LeaveCriticalSection(&m_Lock); }
  bool HandOverRequest() override;
  void ClearRequest() override;

  // The driver (tests look at what it played).
  XolStrDriver& GetDriver() { return m_Driver; }

 private:
  void DropPendingFile();

  XolDevice m_hDevice = nullptr;
  XolStrDriver m_Driver;
  plat::CRITICAL_SECTION m_Lock;
  plat::CRITICAL_SECTION m_HoldLock;
  XolStrRequest m_Request{};
  uint32_t m_dwHoldCount = 0;
};

using XolStream = XolStrPlayer*;

// The work memory one player needs (at least 1,472 bytes).
size_t XolStrGetWorkSize();
// -5 for a null out pointer, device or work memory, or too little (or misaligned) work
// memory; -4 when the driver cannot open; -2 when the device's stream slots are taken.
int32_t XolStrCreate(XolStream* pOut, XolDevice hDevice, const XolStrCreateParam* pParam, void* pWork,
                     size_t nWorkSize);
void XolStrDestroy(XolStream hStream);
// -5 for a null file, a play volume outside 0..1 (with XOL_STRPLAY_VOLUME), a pitch
// outside -2..1 (with XOL_STRPLAY_PITCH) or a fade-in above 30,000 ms.
int32_t XolStrPlay(XolStream hStream, CXolStrFile* pFile, uint32_t nEntryOffset, const XolStrPlayParam* pParam);
// -5 for a fade above 30,000 ms.
int32_t XolStrStop(XolStream hStream, uint32_t nFadeTime);
// -5 for a volume outside 0..1 or a fade above 30,000 ms.
int32_t XolStrSetVolume(XolStream hStream, float fVolume, uint32_t nFadeTime);
// XOL_STRSTATE_* bits; 0x3 while a play is still pending in the player.
uint32_t XolStrGetStatus(XolStream hStream);
// -5 for a null out pointer, -3 when the driver is not open.
int32_t XolStrGetInfo(XolStream hStream, XolStrInfo* pInfo);
// The pause count: -4 when it cannot step further; -3 when it steps between 0 and 1
// while the driver is not open.
int32_t XolStrPause(XolStream hStream);
int32_t XolStrResume(XolStream hStream);
