// The two file worker threads that read and decode a compressed archive entry in a
// lock-step pipeline: while the read worker reads block k of the entry into a staging
// buffer, the decode worker decodes block k-1 into the destination. The thread that
// asked for the load drives the pipeline and waits for both workers at every step.
//
// One load at a time: the workers, their job fields and the archive's data-file
// request hold a single load (the archive serialises its loads).
//
// The read worker never draws nor asks: the pause steps of its retry loop hand their
// black frame and message-pump turn to the driving thread, and so does its question to
// the player over a read that keeps failing; the driving thread serves them while it
// waits (a driver on the background job hands the question on to the main thread). So
// a compressed load on the main thread keeps the window alive while the data file is
// missing, and the device and the window's boxes stay on their thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/archive/link_data_block.h"
#include "platform/os.h"

class CRetryFile;

namespace zeb2 {
class CDX9CriticalSection;
class CDX9SimpleThread;
}  // namespace zeb2

class CFileWorkers {
 public:
  enum ESlot : int { kReadSlot = 0, kDecodeSlot = 1, kSlotCount = 2 };
  // Stack the workers ask for; the platform raises it to its minimum.
  static constexpr uint32_t kStackSize = 32768;
  static constexpr int32_t kPriorityIndex = 2;
  static constexpr size_t kStagingAlignment = 64;

  CFileWorkers();
  // Stops both workers if they still run.
  ~CFileWorkers();
  CFileWorkers(const CFileWorkers&) = delete;
  CFileWorkers& operator=(const CFileWorkers&) = delete;

  // Creates both workers (each waits for its first job). Needs the engine system for
  // the threads and the slot locks. False when something cannot be made; workers
  // already made stay and StopWorker releases them. Running slots are left alone.
  bool Start();
  bool IsStarted() const;

  // Reads one compressed entry of dwStoredSize bytes at qwPosition of pSource's file
  // and decodes it into pbyDestination, which holds dwEntrySize bytes: the sum the
  // blocks' unpacked sizes must come to. adwBlockLengths are the blocks' stored
  // lengths without padding, block k starting at the sum of the earlier lengths each
  // rounded up to 2,048. Before anything is read the layout is checked (every block at
  // least a header long and inside the stored size); each block's header is checked
  // before it is decoded (its unpacked size must fit the room left). False when the
  // layout or a block is damaged, the staging buffer cannot be had, the read gives up
  // (quit, stop, a data file shorter than the entry) or the workers are not running;
  // the destination may then hold part of the entry. No block list succeeds at once
  // for an empty entry and leaves the destination untouched.
  bool ReadCompressed(uint8_t* pbyDestination, uint32_t dwEntrySize, CRetryFile* pSource, uint64_t qwPosition,
                      uint32_t dwStoredSize, std::span<const uint32_t> adwBlockLengths);

  // Returns when the slot's stage is idle, drawing the read worker's pause frames and
  // asking its questions on the calling thread meanwhile.
  void WaitStage(int nSlot);
  // Stops the slot's thread (after its current stage) and releases it and its lock.
  // Nothing happens for a slot that is not running.
  void StopWorker(int nSlot);

 private:
  struct S_SLOT {
    zeb2::CDX9SimpleThread* m_pThread = nullptr;
    zeb2::CDX9CriticalSection* m_pLock = nullptr;
    void (CFileWorkers::*m_pfnStage)() = nullptr;
    bool m_bDone = true;  // under m_pLock: the stage is idle
    // Set by StopWorker before it wakes the thread for the last time.
    std::atomic<bool> m_bStop{false};
    CFileWorkers* m_pOwner = nullptr;
    int m_nIndex = 0;
  };

  static uint32_t FileWorkerThreadProc(zeb2::CDX9SimpleThread* pThread, void* pSlot);
  void FileWorkerReadStage();
  void FileWorkerDecompressStage();
  // The read worker's pause step (pszAskPath null) or question: asks the driving thread
  // for the frame or the player's answer and waits for it.
  static bool ForwardPauseFrame(void* pWorkers, const char* pszAskPath);

  bool IsDone(int nSlot);
  void SetDone(int nSlot);
  // Clears the slot's done flag and lets its thread run the stage once.
  void WakeSlot(int nSlot);
  // Draws the frame or asks the question the read worker handed over, if any, and lets
  // the worker go on.
  void ServePauseRequest();
  void ClearJob();

  S_SLOT m_aSlots[kSlotCount];

  // Read stage job: written by the driver while the read slot is idle.
  CRetryFile* m_pReadSource = nullptr;
  uint8_t* m_pbyReadDestination = nullptr;
  uint32_t m_dwReadLength = 0;
  uint64_t m_qwReadPosition = 0;
  bool m_bReadFailed = false;

  // Decode stage job: written by the driver while the decode slot is idle.
  uint8_t* m_pbyDecodeOutput = nullptr;
  const uint8_t* m_pbyDecodeInput = nullptr;
  uint32_t m_dwDecodeBlockLength = 0;
  size_t m_nDecodeCapacity = 0;  // room left in the destination from the output cursor
  size_t m_nDecodeWindow = 0;    // entry output already decoded before the block
  ELinkDataBlockResult m_eDecodeResult = ELinkDataBlockResult::Ok;

  // Auto-reset: a stage has finished or the read worker asks for a pause frame.
  plat::HANDLE m_hWake = nullptr;
  // Auto-reset: the pause frame the read worker asked for has been drawn.
  plat::HANDLE m_hPauseServed = nullptr;
  bool m_bPauseRequested = false;  // under the read slot's lock
  const char* m_pszPauseAsk = nullptr;  // under the read slot's lock: the question's path
  bool m_bPauseAnswer = true;           // the answer, written before m_hPauseServed is set
};

// The one worker pair, built on first use.
CFileWorkers& GetFileWorkers();
