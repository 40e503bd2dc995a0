// The in-memory stream player: streams that lie in memory, played on one to four
// tracks, each track a stream driver with its own ring and threads. The voice manager
// plays an entry of a memory stream file on a free track of a mask, taking over the
// track started longest ago when all of them are busy, and stops, sets volumes and
// polls tracks. Like the other players it only records requests under its lock; the
// device's service step turns them into stream requests (pre-update), hands them to
// the drivers and collects the tracks' status (post-update). The one exception is a
// stop at once, which hands its stop to the drivers itself and waits for them.
//
// Lock order: device lock, then the player's lock, then a driver's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/core/xol_obj_list.h"
#include "engine/sound/streams/xol_str_driver.h"
#include "platform/os.h"

class CXolStrFile;

constexpr uint32_t kXolImsMaxTracks = 4;
constexpr uint32_t kXolImsDefaultRingSize = 0x20000;

// Player parameters.
struct XolImsParam {
  uint32_t dwReserved;
  uint32_t nNumTrack;      // 1..4
  uint32_t dwRingSize;     // per track: 0 means 128 KiB, else 0x20000..0x400000
  uint32_t dwNotifyCount;  // per track: 0 means 8, else 5..20
};

// A play. Only the position unit bits (XOL_STRPLAY_UNIT_MASK) of the flags are read;
// volume and pitch always apply.
struct XolImsPlayParam {
  uint32_t nFlags;
  float fVolume;      // 0..1
  float fPitch;       // octaves
  uint32_t nPosition; // frames, ms, or a float fraction
  uint32_t nFadeTime; // fade-in, ms
  float fPan;         // -1..1
};

// XolImsPlayEx's extra block, in place of the pan: kept with the track, not applied
// (the track's pan stays as it was).
struct XolImsPlayExtra {
  XolVector v[2];
  uint32_t dw[2];
};

struct XolImsPlayExParam {
  uint32_t nFlags;
  float fVolume;
  float fPitch;
  uint32_t nPosition;
  uint32_t nFadeTime;
  XolImsPlayExtra Extra;
};

// Status bits of a track.
constexpr uint32_t XOL_IMS_PLAYING = 0x1;  // playing or about to play
constexpr uint32_t XOL_IMS_PENDING = 0x2;  // the play is not yet with the driver
constexpr uint32_t XOL_IMS_ERROR = 0x8000;

struct XolImsStatus {
  uint32_t dwStatus;
  float fStreamVolume;
  float fPlayVolume;
  XolStreamInfo Stream;
};
static_assert(sizeof(XolImsStatus) == 32);

class XolImsPlayer final : public IXolImsPlayer {
 public:
  XolImsPlayer();
  ~XolImsPlayer();
  XolImsPlayer(const XolImsPlayer&) = delete;
  XolImsPlayer& operator=(const XolImsPlayer&) = delete;

  // Builds the tracks, rings and objects in the work memory after the object and
  // registers with the device.
  int32_t Init(XolDevice hDevice, const XolImsParam& param, uint8_t* pAfter);
  void Term();

  int32_t Play(uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset, const XolImsPlayParam* pParam,
               uint32_t* pHandle);
  int32_t PlayEx(uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset, const XolImsPlayExParam* pParam,
                 uint32_t* pHandle);
  int32_t Stop(uint32_t dwMask, uint32_t nFadeTime);
  // Stops the tracks of the mask without a fade and returns once their drivers have
  // stopped: no stream thread reads their files any longer, so their memory may be
  // written at once. A play recorded or not yet taken by a driver is dropped.
  int32_t StopAtOnce(uint32_t dwMask);
  int32_t SetVolume(uint32_t dwMask, float fVolume);
  int32_t GetStatus(uint32_t nTrack, XolImsStatus* pStatus);
  uint32_t GetTrackCount() const { return m_nNumTrack; }

  void Lock() override { plat::EnterCriticalSection(&m_Lock); }
  void Unlock() override { plat::LeaveCriticalSection(&m_Lock); }
  // Pre-update: the objects' requests into the tracks' request records.
  void DriverUpdate() override;
  // Post-update: the tracks' requests to their drivers, then the objects' status.
  void PostUpdate() override;

  // A track's driver (tests look at what it played).
  XolStrDriver& GetDriver(uint32_t nTrack);

 // One track's driver and request record, and one object per track (defined with the
  // player's code; public for the work-size query).
  struct Obj;
  struct Track;

 private:

  Obj* Choose(uint32_t dwMask);
  int32_t Record(uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset, const XolImsPlayParam& param,
                 const XolImsPlayExtra* pExtra, uint32_t* pHandle);
  void ResetObj(Obj& obj);
  uint32_t Select(uint32_t dwMask) const;

  XolDevice m_hDevice = nullptr;
  Track* m_pTracks = nullptr;
  plat::CRITICAL_SECTION m_Lock;
  XolObjList m_Used;  // oldest first
  Obj* m_pObjs = nullptr;
  uint32_t m_nNumTrack = 0;
};

using XolIms = XolImsPlayer*;

// The serial after dwSerial: one more, skipping values whose low 24 bits are 0.
uint32_t XolImsNextSerial(uint32_t dwSerial);

// 0 for parameters that cannot make a player.
size_t XolImsGetWorkSize(const XolImsParam* pParam);
// -5 for a null out pointer, device, parameters or work memory, too little work
// memory, a track count outside 1..4 or a ring size or notification count out of
// range; a driver's error when a track cannot open; -2 when the device's slot is taken.
int32_t XolImsCreate(XolIms* pOut, XolDevice hDevice, const XolImsParam* pParam, void* pWork, size_t nWorkSize);
void XolImsDestroy(XolIms hIms);
// Mask 0 means all tracks. -5 for a file that is null, closed or not in memory, or a
// mask that selects no track of the player.
int32_t XolImsPlay(XolIms hIms, uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                   const XolImsPlayParam* pParam, uint32_t* pHandle);
int32_t XolImsPlayEx(XolIms hIms, uint32_t dwMask, CXolStrFile* pFile, uint32_t nEntryOffset,
                     const XolImsPlayExParam* pParam, uint32_t* pHandle);
int32_t XolImsStop(XolIms hIms, uint32_t dwMask, uint32_t nFadeTime);
// Not from the device's service step: it waits for the drivers' threads.
int32_t XolImsStopAtOnce(XolIms hIms, uint32_t dwMask);
// -5 for a volume outside 0..1.
int32_t XolImsSetVolume(XolIms hIms, uint32_t dwMask, float fVolume);
// -5 for a null record, or a track not below the count (the record is zeroed).
int32_t XolImsGetStatus(XolIms hIms, uint32_t nTrack, XolImsStatus* pStatus);
