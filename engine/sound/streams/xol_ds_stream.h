// One decoded stream played through a looping secondary buffer that is refilled block
// by block. The buffer is cut into equal notification blocks; each time the play
// cursor crosses a block end, the refill thread (time-critical) copies the next blocks
// from the spooler's ring into the part already played. The object keeps its own
// account of the stream bytes played and written, so that it loops from the loop start
// a given number of times (or for ever), stops exactly at the end and reports the
// position. State changes go to the owner through a callback, called with the lock
// held (it must not take the owner's lock).
#pragma once

#include <cstdint>

#include "platform/os.h"
#include "platform/sound.h"

class CXolSpooler;

constexpr uint32_t XOL_DSSTREAM_STOPPED = 0;
constexpr uint32_t XOL_DSSTREAM_PLAYING = 1;
constexpr uint32_t XOL_DSSTREAM_ERROR = 3;

constexpr uint32_t XOL_LOOP_FOREVER = 0xFFFFFFFFu;

using PFN_XOL_DSSTREAM_STATE = void (*)(uint32_t dwEvent, uint32_t dwState, void* pvContext);

class XolDSStream {
 public:
  XolDSStream();
  ~XolDSStream();
  XolDSStream(const XolDSStream&) = delete;
  XolDSStream& operator=(const XolDSStream&) = delete;

  // Takes a reference of pDS; block count 0 means 8, else 5 to 20.
  plat::HRESULT Init(plat::IDirectSound8* pDS, uint32_t dwBlockCount);
  // Stops and lets go of the device.
  void ReleaseDirectSound();
  void SetStateCallback(PFN_XOL_DSSTREAM_STATE pfnCallback, void* pvContext);

  // Plays what the started spooler decodes: lVolume in hundredths of a decibel, a loop
  // count (0 once, n more times, XOL_LOOP_FOREVER), the buffer's creation flags and
  // 3D algorithm.
  plat::HRESULT Start(CXolSpooler* pSpooler, int32_t lVolume, uint32_t dwLoopCount, uint32_t dwFlags,
                      const plat::GUID& algorithm3D);
  void Stop();

  // 0 without a buffer, 1 when the buffer lacks the control, else the device's answer.
  plat::HRESULT SetVolume(int32_t lVolume);
  plat::HRESULT SetFrequency(uint32_t dwFrequency);
  plat::HRESULT SetPan(int32_t lPan);
  // The state; the position in ten-thousandths of the length and in sample frames, and
  // the loops still to play.
  uint32_t GetPosition(uint32_t* pdwTenThousandths, uint32_t* pdwFrames, uint32_t* pdwLoopCount);

  // What a test or a diagnostic may look at (under the lock).
  uint32_t GetBlockCount();
  uint32_t GetBlockSize();
  uint32_t GetBufferSize();
  uint32_t GetCapsFlags();
  const plat::IDirectSoundBuffer* GetBufferId();

 private:
  static uint32_t RefillMain(void* pParameter);
  bool RefillPass();
  plat::HRESULT Refill();
  // Steps d to g of a refill: one block at the next write offset.
  plat::HRESULT WriteNextBlock(bool bFirst, bool* pbPostpone);
  plat::HRESULT ResumeAfterLoss();
  plat::HRESULT WaitForFullRing();
  uint64_t CurrentPlayed(uint32_t dwPlayCursor) const;
  uint64_t CurrentPlayed();
  void SetState(uint32_t dwState);
  void StopBuffer();
  void ReleaseBuffer();
  bool InBlockFrom(uint32_t dwOffset, uint32_t dwStart) const;

  plat::CRITICAL_SECTION m_Lock;
  plat::IDirectSound8* m_pDS = nullptr;
  plat::IDirectSoundBuffer* m_pDSBuffer = nullptr;
  plat::HANDLE m_hQuitEvent = nullptr;
  plat::HANDLE m_hNotifyEvent = nullptr;
  plat::HANDLE m_hStopEvent = nullptr;
  plat::HANDLE m_hThread = nullptr;
  uint32_t m_dwThreadId = 0;
  CXolSpooler* m_pSpooler = nullptr;
  PFN_XOL_DSSTREAM_STATE m_pfnCallback = nullptr;
  void* m_pvContext = nullptr;
  uint32_t m_dwState = XOL_DSSTREAM_STOPPED;
  uint32_t m_bEnded = 0;
  uint32_t m_dwBlockAlign = 0;
  uint64_t m_qwTotalBytes = 0;
  uint64_t m_qwLoopStartBytes = 0;
  uint32_t m_dwPlayFlags = plat::DSBPLAY_LOOPING;
  uint32_t m_dwCapsFlags = 0;
  uint32_t m_dwDSBufferSize = 0;
  uint32_t m_dwNotifySize = 0;
  uint32_t m_dwBlockCount = 8;
  uint32_t m_dwLoopCount = 0;
  uint32_t m_bEndFlag = 0;
  uint64_t m_qwWritePosition = 0;
  uint32_t m_dwBufLoadSize = 0;
  uint32_t m_dwLastPlayCursor = 0;
  uint64_t m_qwPlayedPosition = 0;
  uint32_t m_dwNextWriteOffset = 0;
};
