// The spooler of one stream: a thread that decodes the stream ahead of play into a
// ring of caller memory, in a circle (at the end of the data it goes on from the loop
// start; where the stream really ends is the streaming buffer's business). The
// streaming buffer's refill thread takes whole blocks out of the ring.
#pragma once

#include <cstdint>

#include "platform/hresult.h"
#include "platform/os.h"

class CXolStrLoader;

// Start position units.
constexpr uint32_t XOL_SPOOL_UNIT_FRAMES = 0;
constexpr uint32_t XOL_SPOOL_UNIT_MILLISECONDS = 1;
constexpr uint32_t XOL_SPOOL_UNIT_TEN_THOUSANDTHS = 2;

constexpr uint32_t kXolSpoolerMinRing = 0x20000;
constexpr uint32_t kXolSpoolerMaxRing = 0x400000;

class CXolSpooler {
 public:
  CXolSpooler();
  virtual ~CXolSpooler();
  CXolSpooler(const CXolSpooler&) = delete;
  CXolSpooler& operator=(const CXolSpooler&) = delete;

  // The ring: 128 KiB to 4 MiB of memory that outlives the spooler's use of it.
  plat::HRESULT SetBuffer(void* pMemory, uint32_t dwSize);
  // Stops and lets go of the ring.
  void ForgetBuffer();
  // Seeks the loader to the position and starts decoding on the spooler thread.
  plat::HRESULT Start(CXolStrLoader* pLoader, uint32_t dwPosition, uint32_t dwUnit);
  void Stop();

  // Copies n bytes out of the ring: 0, or 1 (an underrun: fewer are there, nothing is
  // taken). Wakes the spooler thread either way.
  plat::HRESULT Read(void* pDestination, uint32_t dwBytes);
  uint32_t GetFill();
  // Fill in ten-thousandths of the ring while the thread runs, else 0.
  uint32_t GetFillLevel();
  // True while the thread runs: a decode failure or an empty stream ends it, and no
  // more bytes will come.
  bool IsDecoding();
  uint32_t GetRingSize();
  uint32_t GetLoopStart() const { return m_dwLoopStart; }
  uint32_t GetStartPosition() const { return m_dwStartPosition; }
  CXolStrLoader* GetLoader() const { return m_pStrLoader; }
  // The thread's priority (the streaming buffer raises it while the stream plays).
  void SetThreadPriority(int nPriority);

 private:
  static uint32_t ThreadMain(void* pParameter);
  bool ThreadPass();

  plat::CRITICAL_SECTION m_MainLock;
  plat::CRITICAL_SECTION m_RingLock;
  CXolStrLoader* m_pStrLoader = nullptr;
  uint32_t m_dwLoopStart = 0;
  uint32_t m_dwStartPosition = 0;  // sample frame
  plat::HANDLE m_hThread = nullptr;
  uint32_t m_dwThreadId = 0;
  plat::HANDLE m_hWakeEvent = nullptr;
  uint8_t* m_pRing = nullptr;
  uint32_t m_dwCapacity = 0;
  // Under the ring lock.
  uint32_t m_dwRingSize = 0;
  uint32_t m_dwReadPosition = 0;
  uint32_t m_dwFill = 0;
  uint32_t m_dwStop = 0;
  bool m_bEnded = true;         // the thread has ended (or never ran)
  bool m_bAfterLoopSeek = false; // the last decode step sought to the loop start
};
