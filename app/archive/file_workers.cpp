/*
 * Each slot's done flag decides who may touch its job fields. The driving thread fills them while
 * the slot is idle and calls WakeSlot; the worker runs its stage, stores the result and calls
 * SetDone, and WaitStage gives the fields back to the driver. One wake event carries both workers'
 * completions and the read worker's pause requests, so a wake only means "look again".
 * ReadCompressed needs a successful Start and leaves both stages idle on return. StopWorker goes
 * through the same wait before it ends a thread.
 */
#include "app/archive/file_workers.h"

#include <string>

#include "app/archive/file_retry_host.h"
#include "app/core/game_heap.h"
#include "app/archive/retry_file.h"
#include "engine/system/dx9_system.h"

namespace {

// A length already on the boundary stays as it is: 2,048 gives 2,048 and 2,049 gives 4,096. The
// 64-bit type keeps a length near 4 GiB from wrapping when it is rounded up.
constexpr uint64_t RoundUpToBlockAlignment(uint64_t qwSize) {
  return (qwSize + kLinkDataBlockAlignment - 1) / kLinkDataBlockAlignment * kLinkDataBlockAlignment;
}

void ReportPipelineFailure(const char* pWhat, size_t nBlock) {
  const std::string message =
      "file workers: block " + std::to_string(nBlock) + " of a compressed entry: " + pWhat + "\n";
  plat::OutputDebugStringA(message.c_str());
}

}  // namespace

CFileWorkers::CFileWorkers() {
  for (int i = 0; i < kSlotCount; ++i) {
    m_aSlots[i].m_pOwner = this;
    m_aSlots[i].m_nIndex = i;
    m_aSlots[i].m_bDone = true;
  }
}

CFileWorkers::~CFileWorkers() {
  for (int i = 0; i < kSlotCount; ++i) StopWorker(i);
}

CFileWorkers& GetFileWorkers() {
  static CFileWorkers s_Workers;
  return s_Workers;
}

bool CFileWorkers::IsStarted() const {
  return m_aSlots[kReadSlot].m_pThread != nullptr && m_aSlots[kDecodeSlot].m_pThread != nullptr;
}

void CFileWorkers::ClearJob() {
  m_pReadSource = nullptr;
  m_pbyReadDestination = nullptr;
  m_dwReadLength = 0;
  m_qwReadPosition = 0;
  m_bReadFailed = false;
  m_pbyDecodeOutput = nullptr;
  m_pbyDecodeInput = nullptr;
  m_dwDecodeBlockLength = 0;
  m_nDecodeCapacity = 0;
  m_nDecodeWindow = 0;
  m_eDecodeResult = ELinkDataBlockResult::Ok;
}

bool CFileWorkers::Start() {
  if (!m_hWake) m_hWake = plat::CreateEvent(false, false);
  if (!m_hPauseServed) m_hPauseServed = plat::CreateEvent(false, false);
  if (!m_hWake || !m_hPauseServed) return false;
  // The shared job fields are cleared only when neither thread exists. On a repeated Start a
  // worker that is already running may be using them.
  if (!m_aSlots[kReadSlot].m_pThread && !m_aSlots[kDecodeSlot].m_pThread) {
    ClearJob();
    m_bPauseRequested = false;
    m_pszPauseAsk = nullptr;
  }

  for (int i = 0; i < kSlotCount; ++i) {
    S_SLOT& slot = m_aSlots[i];
    if (slot.m_pThread) continue;
    slot.m_bDone = true;
    // StopWorker leaves this flag set, so without the reset a restarted thread would return
    // without running a stage.
    slot.m_bStop.store(false);
    slot.m_pfnStage = i == kReadSlot ? &CFileWorkers::FileWorkerReadStage : &CFileWorkers::FileWorkerDecompressStage;
    // The lock first: the thread may not exist without it.
    if (!slot.m_pLock) slot.m_pLock = zeb2::CDX9System::CreateCriticalSection();
    if (!slot.m_pLock) return false;
    slot.m_pThread =
        zeb2::CDX9System::CreateSimpleThread(&CFileWorkers::FileWorkerThreadProc, &slot, kStackSize, kPriorityIndex);
    if (!slot.m_pThread) return false;
  }
  return true;
}

uint32_t CFileWorkers::FileWorkerThreadProc(zeb2::CDX9SimpleThread* pThread, void* pSlotValue) {
  S_SLOT* pSlot = static_cast<S_SLOT*>(pSlotValue);
  CFileWorkers* pWorkers = pSlot->m_pOwner;
  // The read worker's pause steps are drawn by the thread that drives the load.
  if (pSlot->m_nIndex == kReadSlot) SetFilePauseForwarder(&CFileWorkers::ForwardPauseFrame, pWorkers);

  // A worker stopped before its first job finds m_bStop set here and must run no stage, since no
  // job has been filled in.
  if (!pSlot->m_bStop.load()) {
    do {
      (pWorkers->*pSlot->m_pfnStage)();
      pWorkers->SetDone(pSlot->m_nIndex);
      plat::WaitForSingleObject(pThread->GetStartEvent(), plat::INFINITE);
    } while (!pSlot->m_bStop.load());
  }
  pWorkers->SetDone(pSlot->m_nIndex);
  SetFilePauseForwarder(nullptr, nullptr);
  return 0;
}

void CFileWorkers::FileWorkerReadStage() {
  m_bReadFailed = !m_pReadSource->Read(m_pbyReadDestination, m_qwReadPosition, m_dwReadLength);
}

void CFileWorkers::FileWorkerDecompressStage() {
  m_eDecodeResult = DecompressLinkDataBlock(m_pbyDecodeInput, m_dwDecodeBlockLength, m_pbyDecodeOutput,
                                            m_nDecodeCapacity, m_nDecodeWindow);
}

// A slot without a lock has no thread and counts as idle, so waiting for it returns at once.
// Taking the lock also makes the results the stage wrote before SetDone visible to the driver.
bool CFileWorkers::IsDone(int nSlot) {
  S_SLOT& slot = m_aSlots[nSlot];
  if (!slot.m_pLock) return true;
  slot.m_pLock->Enter();
  const bool bDone = slot.m_bDone;
  slot.m_pLock->Leave();
  return bDone;
}

// The flag is set before the event. The other way round, the driver could use up the wake, still
// see the stage busy and then wait for a signal that never comes.
void CFileWorkers::SetDone(int nSlot) {
  S_SLOT& slot = m_aSlots[nSlot];
  slot.m_pLock->Enter();
  slot.m_bDone = true;
  slot.m_pLock->Leave();
  plat::SetEvent(m_hWake);
}

// The slot must be started and idle, with its job fields filled in. The flag is cleared before the
// event is set: a quick worker could otherwise finish first, have its done flag wiped here and
// leave WaitStage waiting forever.
void CFileWorkers::WakeSlot(int nSlot) {
  S_SLOT& slot = m_aSlots[nSlot];
  slot.m_pLock->Enter();
  slot.m_bDone = false;
  slot.m_pLock->Leave();
  plat::SetEvent(slot.m_pThread->GetStartEvent());
}

// Runs on the read worker in the middle of its stage, so the slot stays busy and the driver cannot
// leave WaitStage(kReadSlot) before serving the request. The lock is let go before the wait
// because ServePauseRequest needs it.
bool CFileWorkers::ForwardPauseFrame(void* pWorkersValue, const char* pszAskPath) {
  CFileWorkers* pWorkers = static_cast<CFileWorkers*>(pWorkersValue);
  S_SLOT& slot = pWorkers->m_aSlots[kReadSlot];
  slot.m_pLock->Enter();
  pWorkers->m_bPauseRequested = true;
  pWorkers->m_pszPauseAsk = pszAskPath;
  slot.m_pLock->Leave();
  plat::SetEvent(pWorkers->m_hWake);
  plat::WaitForSingleObject(pWorkers->m_hPauseServed, plat::INFINITE);
  // Written by the driver before it set the event.
  return pWorkers->m_bPauseAnswer;
}

// The request is taken and cleared under the lock, but served outside it, as drawing or asking the
// player can take long. The event comes last because it lets the worker read the answer.
void CFileWorkers::ServePauseRequest() {
  S_SLOT& slot = m_aSlots[kReadSlot];
  if (!slot.m_pLock) return;
  slot.m_pLock->Enter();
  const bool bRequested = m_bPauseRequested;
  const char* pszAskPath = m_pszPauseAsk;
  m_bPauseRequested = false;
  m_pszPauseAsk = nullptr;
  slot.m_pLock->Leave();
  if (!bRequested) return;
  if (pszAskPath != nullptr) {
    m_bPauseAnswer = AskToRetryFailingFileRead(pszAskPath);
  } else {
    RunFilePauseFrame();
    m_bPauseAnswer = true;
  }
  plat::SetEvent(m_hPauseServed);
}

// The wake event is shared, so a wait for the read slot may use up the decode worker's signal.
// Nothing is lost: the later wait for the decode slot checks the flag before it sleeps and returns
// at once.
void CFileWorkers::WaitStage(int nSlot) {
  if (nSlot < 0 || nSlot >= kSlotCount) return;
  // A wait on the wake event rather than a spin: the waiting thread takes no processor
  // time from the workers, and the virtual clock of the tests can move on.
  for (;;) {
    ServePauseRequest();
    if (IsDone(nSlot)) return;
    plat::WaitForSingleObject(m_hWake, plat::INFINITE);
  }
}

// The wait comes before Join because Join serves no pause requests: a read worker blocked in
// ForwardPauseFrame would never end.
void CFileWorkers::StopWorker(int nSlot) {
  if (nSlot < 0 || nSlot >= kSlotCount) return;
  S_SLOT& slot = m_aSlots[nSlot];
  if (slot.m_pThread) {
    WaitStage(nSlot);
    slot.m_bStop.store(true);
    plat::SetEvent(slot.m_pThread->GetStartEvent());
    slot.m_pThread->Join();
    zeb2::CDX9System::ReleaseResource(slot.m_pThread);
    slot.m_pThread = nullptr;
  }
  // The lock goes after the thread, which takes it in SetDone on its way out. This also releases
  // the lock of a slot whose thread could not be created.
  if (slot.m_pLock) {
    zeb2::CDX9System::ReleaseResource(slot.m_pLock);
    slot.m_pLock = nullptr;
  }
  // Both slots share the events, so they are closed only with the last slot; the remaining worker
  // still signals m_hWake.
  bool bAnyLeft = false;
  for (const S_SLOT& other : m_aSlots) bAnyLeft = bAnyLeft || other.m_pThread || other.m_pLock;
  if (!bAnyLeft) {
    if (m_hWake) plat::CloseHandle(m_hWake);
    if (m_hPauseServed) plat::CloseHandle(m_hPauseServed);
    m_hWake = nullptr;
    m_hPauseServed = nullptr;
  }
}

bool CFileWorkers::ReadCompressed(uint8_t* pbyDestination, uint32_t dwEntrySize, CRetryFile* pSource,
                                  uint64_t qwPosition, uint32_t dwStoredSize,
                                  std::span<const uint32_t> adwBlockLengths) {
  if (!IsStarted() || !pSource || (dwEntrySize != 0 && !pbyDestination)) return false;

  // The blocks' layout inside the stored bytes, before anything is read or written.
  uint64_t qwBlockStart = 0;
  for (size_t i = 0; i < adwBlockLengths.size(); ++i) {
    const uint32_t dwLength = adwBlockLengths[i];
    if (dwLength < kLinkDataBlockHeaderSize) {
      ReportPipelineFailure("shorter than a block header", i);
      return false;
    }
    // Only the block's own length must fit, not its padding. With 5,000 stored bytes and lengths
    // 2,049 and 904, the second block starts at 4,096 and ends at exactly 5,000.
    if (qwBlockStart + dwLength > dwStoredSize) {
      ReportPipelineFailure("runs past the entry's stored size", i);
      return false;
    }
    qwBlockStart += RoundUpToBlockAlignment(dwLength);
  }
  if (adwBlockLengths.empty()) {
    if (dwEntrySize == 0) return true;
    ReportPipelineFailure("missing (the entry has no blocks)", 0);
    return false;
  }

  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  uint8_t* pbyStaging =
      pAllocator ? static_cast<uint8_t*>(pAllocator->AllocAligned(dwStoredSize, kStagingAlignment)) : nullptr;
  if (!pbyStaging) {
    plat::OutputDebugStringA("file workers: no room for a compressed entry's staging buffer\n");
    return false;
  }

  m_bReadFailed = false;
  m_eDecodeResult = ELinkDataBlockResult::Ok;
  const size_t nBlocks = adwBlockLengths.size();
  size_t nReadIssued = 0;
  // Starting at 1 holds decoding one pass behind reading. With two blocks, pass 1 reads block 0,
  // pass 2 reads block 1 and decodes block 0, pass 3 decodes block 1, and pass 4 checks that last
  // result and ends the loop.
  size_t nDecodeIssued = 1;
  size_t nDecodeCursor = 0;
  uint64_t qwReadOffset = 0;
  uint64_t qwDecodeOffset = 0;
  uint32_t dwOutput = 0;  // where the next block's output goes
  bool bReadDone = false;
  bool bDecodeDone = false;
  bool bResult = false;

  // Iteration k reads block k while block k-1 decodes; a block is decoded in the
  // iteration after the one that read it.
  for (;;) {
    if (!bReadDone) {
      // Tested before the decode step, so a block whose read failed is never handed to the
      // decoder.
      if (m_bReadFailed) break;
      if (nReadIssued == nBlocks) {
        bReadDone = true;
      } else {
        const uint32_t dwLength = adwBlockLengths[nReadIssued];
        m_pReadSource = pSource;
        m_pbyReadDestination = pbyStaging + qwReadOffset;
        m_dwReadLength = dwLength;
        m_qwReadPosition = qwPosition + qwReadOffset;
        WakeSlot(kReadSlot);
        qwReadOffset += RoundUpToBlockAlignment(dwLength);
        ++nReadIssued;
      }
    }

    if (!bDecodeDone && (bReadDone || nReadIssued > nDecodeIssued)) {
      if (m_eDecodeResult != ELinkDataBlockResult::Ok) {
        ReportPipelineFailure("does not decode", nDecodeCursor - 1);
        break;
      }
      if (nDecodeCursor == nBlocks) {
        bDecodeDone = true;
      } else {
        const uint32_t dwLength = adwBlockLengths[nDecodeCursor];
        const uint8_t* pbyBlock = pbyStaging + qwDecodeOffset;
        uint32_t dwUnpacked = 0;
        // The subtraction cannot wrap, because this test keeps dwOutput within dwEntrySize. With
        // 65,536 of 100,000 bytes already assigned, a block claiming 40,000 is refused, as only
        // 34,464 are left.
        if (!GetLinkDataBlockUnpackedSize(pbyBlock, dwLength, &dwUnpacked) || dwUnpacked > dwEntrySize - dwOutput) {
          ReportPipelineFailure("unpacks past the end of the entry", nDecodeCursor);
          break;
        }
        m_pbyDecodeInput = pbyBlock;
        m_dwDecodeBlockLength = dwLength;
        m_pbyDecodeOutput = pbyDestination + dwOutput;
        m_nDecodeCapacity = dwEntrySize - dwOutput;
        m_nDecodeWindow = dwOutput;
        WakeSlot(kDecodeSlot);
        dwOutput += dwUnpacked;
        ++nDecodeIssued;
        qwDecodeOffset += RoundUpToBlockAlignment(dwLength);
        ++nDecodeCursor;
      }
    }

    if (bReadDone && bDecodeDone) {
      bResult = true;
      break;
    }

    WaitStage(kReadSlot);
    WaitStage(kDecodeSlot);
    if (IFileRetryHost* pHost = GetFileRetryHost()) pHost->PumpMessages();
    // Both stages are idle here, so this waits for nothing: a courtesy yield between
    // passes, and no more than one per block.
    plat::Sleep(0);
  }

  // A pass that breaks off at a decode check has already woken the read worker, which may still be
  // writing to the staging buffer. Both stages must be idle before it is freed.
  WaitStage(kReadSlot);
  WaitStage(kDecodeSlot);
  // The check in the loop only stops blocks that unpack to too much; a total that is too small
  // shows up here.
  if (bResult && dwOutput != dwEntrySize) {
    ReportPipelineFailure("ends the entry short of its size", nBlocks - 1);
    bResult = false;
  }
  pAllocator->Free(pbyStaging);
  return bResult;
}
