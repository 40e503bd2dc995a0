// The stream driver: owner of one stream's three threads. It keeps a spooler that
// decodes ahead, a streaming buffer that plays, and a thread of its own that carries
// out the requests delivered to its one-slot mailbox (play, stop with a fade, stream
// and play volume, pitch, pan) and steps the fades. The players (the stream player and
// the in-memory stream player) deliver requests from the device's service step and
// read the state words under the driver's lock.
#pragma once

#include <cstdint>

#include "engine/sound/streams/xol_ds_stream.h"
#include "engine/sound/core/xol_interpolator.h"
#include "engine/sound/streams/xol_spooler.h"
#include "engine/sound/streams/xol_str_loader.h"
#include "engine/sound/streams/xol_vorbis_str_loader.h"
#include "platform/os.h"
#include "platform/sound.h"

class XolDeviceCore;
class CXolStrFile;

// Request bits.
constexpr uint32_t XOL_STRREQ_PLAY = 0x1;
constexpr uint32_t XOL_STRREQ_STOP = 0x2;
constexpr uint32_t XOL_STRREQ_STREAM_VOLUME = 0x10;
constexpr uint32_t XOL_STRREQ_PLAY_VOLUME = 0x20;
constexpr uint32_t XOL_STRREQ_PITCH = 0x40;
constexpr uint32_t XOL_STRREQ_PAN = 0x80;

// Play flags.
constexpr uint32_t XOL_STRPLAY_VOLUME = 0x100;
constexpr uint32_t XOL_STRPLAY_PITCH = 0x200;
constexpr uint32_t XOL_STRPLAY_UNIT_MASK = 0xC000;
constexpr uint32_t XOL_STRPLAY_UNIT_FRAMES = 0x0000;
constexpr uint32_t XOL_STRPLAY_UNIT_MILLISECONDS = 0x4000;
constexpr uint32_t XOL_STRPLAY_UNIT_FRACTION = 0x8000;

// State word bits.
constexpr uint32_t XOL_STRSTATE_PLAYING = 0x1;
constexpr uint32_t XOL_STRSTATE_PENDING = 0x2;
constexpr uint32_t XOL_STRSTATE_LOOPING = 0x4;
constexpr uint32_t XOL_STRSTATE_FADE_IN = 0x100;
constexpr uint32_t XOL_STRSTATE_FADE_OUT = 0x200;
constexpr uint32_t XOL_STRSTATE_VOLUME_GLIDE = 0x400;
constexpr uint32_t XOL_STRSTATE_PITCH_GLIDE = 0x800;
constexpr uint32_t XOL_STRSTATE_ERROR = 0x8000;

constexpr uint32_t kXolMaxFadeTime = 30000;
// The thread message the streaming buffer's state changes arrive as.
constexpr uint32_t XOL_WM_STREAM_STATE = 0x8001;

// Parameters of a play (24 bytes, as the play operations take them).
struct XolStrPlayParam {
  uint32_t nFlags;       // XOL_STRPLAY_*
  float fVolume;         // 0..1, with XOL_STRPLAY_VOLUME
  float fPitch;          // octaves -2..1, with XOL_STRPLAY_PITCH
  uint32_t nPosition;    // frames or ms; a float fraction 0..1 for the fraction unit
  uint32_t nLoopCount;   // 0 once, n more times, XOL_LOOP_FOREVER
  uint32_t nFadeTime;    // fade-in, ms, at most 30000
};
static_assert(sizeof(XolStrPlayParam) == 24);

// One request, as the players record it and the mailbox holds it. A play request holds
// its file until the driver's loader has it.
struct XolStrRequest {
  uint32_t nReqFlags;
  CXolStrFile* pStrFile;
  uint32_t nEntryOffset;
  XolStrPlayParam PlayParam;
  uint32_t nStopFadeTime;
  float fStreamVolume;
  uint32_t nStreamVolumeFadeTime;
  float fPlayVolume;
  uint32_t nPlayVolumeFadeTime;
  float fPitch;
  uint32_t nPitchFadeTime;
  float fPan;
};

// The stream creation record (given to the stream player's creation).
struct XolStrCreateParam {
  uint32_t dwReserved;
  uint32_t dwRingSize;    // 0x20000 .. 0x400000
  void* pRing;
  uint32_t dwNotifyCount; // 0: 8, else 5..20
  uint16_t wReserved[2];
};

// What a player reports of its stream (48 bytes).
struct XolStrInfo {
  uint32_t dwStatus;
  float fStreamVolume;
  float fPlayVolume;
  float fPitch;
  uint32_t dwLoopCount;
  float fFillLevel;     // 0..1
  float fPosition;      // 0..1 of the length
  XolStreamInfo Stream;
};
static_assert(sizeof(XolStrInfo) == 48);

class XolStrDriver {
 public:
  XolStrDriver();
  ~XolStrDriver();
  XolStrDriver(const XolStrDriver&) = delete;
  XolStrDriver& operator=(const XolStrDriver&) = delete;

  // -4 when anything fails (and everything is closed again).
  int32_t Open(XolDeviceCore* pDevice, const XolStrCreateParam& param);
  void Close();
  bool IsOpen();
  // -3 not open; 0 taken (or empty); 1 the mailbox is still full, try again later.
  int32_t Deliver(const XolStrRequest& request);
  // -3 when not open. The status is the state word with the start-pending word.
  int32_t GetInfo(XolStrInfo* pInfo);
  uint32_t GetStatus();

  // The driver's lock, for a player that reads more than one thing at once.
  void Lock() { plat::EnterCriticalSection(&m_Lock); }
  void Unlock() { plat::LeaveCriticalSection(&m_Lock); }
  // The stream buffer (tests look at its blocks and its device buffer).
  XolDSStream& GetStream() { return m_Stream; }
  CXolSpooler& GetSpooler() { return m_Spooler; }

  // The buffer volume of a stream volume, a play volume and a fade (applied squared).
  static int32_t EffectiveVolume(float fStreamVolume, float fPlayVolume, float fFade);
  // The buffer pan of a pan -1..1.
  static int32_t PanToBuffer(float fPan);

 private:
  static uint32_t ThreadMain(void* pParameter);
  static void OnStreamState(uint32_t dwEvent, uint32_t dwState, void* pvContext);
  bool ThreadPass(uint32_t* pdwTimeout);
  void CarryOut(XolStrRequest& request);
  void Play(XolStrRequest& request);
  int32_t StopStream(uint32_t dwFadeTime);
  void StopNow();
  void SetStreamVolume(float v, uint32_t dwFade);
  void SetPlayVolume(float v, uint32_t dwFade);
  void SetPitch(float v, uint32_t dwFade);
  void ApplyVolume();
  void ApplyFrequency();
  bool StepFades(uint32_t dwTick);
  void ReleaseMailbox();

  XolDeviceCore* m_pDevice = nullptr;
  CXolSpooler m_Spooler;
  CXolVorbisStrLoader m_Loader;
  XolDSStream m_Stream;
  plat::IDirectSound8* m_pDS = nullptr;
  plat::CRITICAL_SECTION m_Lock;
  plat::HANDLE m_hRequestEvent = nullptr;
  plat::HANDLE m_hThread = nullptr;
  uint32_t m_dwThreadId = 0;
  plat::GUID m_Algorithm3D{};
  uint32_t m_dwCreateFlags = 0;
  XolStrRequest m_Mailbox{};
  XolInterpolator m_StreamVolume;
  XolInterpolator m_PlayFade;
  XolInterpolator m_PlayVolume;
  XolInterpolator m_Pitch;
  uint32_t m_dwState = 0;
  uint32_t m_dwStartPending = 0;
  // What the open stream is, kept under the driver's lock for the status readers (the
  // loader itself is opened and closed with the lock released).
  XolStreamInfo m_StreamInfo{};
  uint32_t m_dwSampleRate = 0;
  bool m_bQuit = false;
};
