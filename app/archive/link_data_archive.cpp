/*
 * Turns file identifiers into bytes of the data file. Open fills the entry table and the tail from
 * the index; Load looks an entry up and either reads it in chunks on the calling thread or drives
 * the file workers through it. Open, Load and Close share one lock that a thread cannot take
 * twice, so code that holds it uses LoadLocked and FreeTail instead. The pause flags and the
 * unreadable-file note are separate atomics outside that lock. Compressed entries need
 * OpenLinkDataArchive, which also starts the workers.
 */
#include "app/archive/link_data_archive.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/background_job.h"
#include "app/archive/file_retry_host.h"
#include "app/archive/file_workers.h"
#include "app/core/game_heap.h"

namespace {

constexpr char kLinkDataFolder[] = ".";
constexpr char kLinkDataIndexPath[] = "./LINKDATA_RU.IDX";
constexpr size_t kLinkDataBufferAlignment = 16;

// Set on the main thread, read by whichever thread loads.
std::atomic<int32_t> g_nLinkDataLoading{0};
std::atomic<bool> g_bLinkDataStartupMode{false};
// Noted by whichever thread loads or reads, taken by the one that tells the player.
std::atomic<uint32_t> g_dwUnreadableFile{kNoLinkDataFile};

bool IsQuitRequested() {
  IFileRetryHost* pHost = GetFileRetryHost();
  return pHost && pHost->IsQuitRequested();
}

void ReportArchive(const std::string& text) { plat::OutputDebugStringA(("archive: " + text + "\n").c_str()); }

// The loading flag wins over start-up mode. The choice is made anew for each chunk, so a flag
// changed during a long load counts from the next pause: ten full chunks cost about 500 ms by
// default and about 10 ms while loading.
uint32_t GetChunkSleep() {
  if (g_nLinkDataLoading.load(std::memory_order_relaxed) != 0) return kLinkDataChunkSleepLoading;
  if (g_bLinkDataStartupMode.load(std::memory_order_relaxed)) return kLinkDataChunkSleepStartup;
  return kLinkDataChunkSleepDefault;
}

}  // namespace

void SetLinkDataLoadingFlag(int32_t nLoading) { g_nLinkDataLoading.store(nLoading, std::memory_order_relaxed); }
int32_t GetLinkDataLoadingFlag() { return g_nLinkDataLoading.load(std::memory_order_relaxed); }
void SetLinkDataStartupMode(bool bStartup) { g_bLinkDataStartupMode.store(bStartup, std::memory_order_relaxed); }
bool GetLinkDataStartupMode() { return g_bLinkDataStartupMode.load(std::memory_order_relaxed); }

// Holds the load lock for a scope. With a null handle or a failed wait it is not held, and Open
// and Load then return before touching the table.
class CLinkDataArchive::CLoadLock {
 public:
  // The main thread serves the background job's calls while it waits: a job whose load
  // holds the lock may be waiting for the player's answer on the main thread.
  explicit CLoadLock(plat::HANDLE hLock) : m_hLock(hLock) {
    m_bHeld = hLock && WaitServingBackgroundJob(hLock);
  }
  ~CLoadLock() {
    // Giving back a count that was never taken would let a second load run beside the one that
    // holds the lock.
    if (m_bHeld) plat::ReleaseSemaphore(m_hLock, 1, nullptr);
  }
  CLoadLock(const CLoadLock&) = delete;
  CLoadLock& operator=(const CLoadLock&) = delete;
  bool IsHeld() const { return m_bHeld; }

 private:
  plat::HANDLE m_hLock;
  bool m_bHeld;
};

CLinkDataArchive::CLinkDataArchive() {
  std::memset(m_aEntries, 0, sizeof(m_aEntries));
  m_hLoadLock = plat::CreateSemaphore(1, 1);
}

CLinkDataArchive::~CLinkDataArchive() {
  m_DataFile.Close();
  if (m_hLoadLock) plat::CloseHandle(m_hLoadLock);
}

// The caller holds the load lock. Pointer and size are cleared together because LoadLocked passes
// both to the block list reader; a second call does nothing.
void CLinkDataArchive::FreeTail() {
  if (m_pbyTail) GetGameHeap().Free(m_pbyTail);
  m_pbyTail = nullptr;
  m_dwTailSize = 0;
}

bool CLinkDataArchive::Open() {
  CLoadLock lock(m_hLoadLock);
  if (!lock.IsHeld()) return false;
  // ReadIndex overwrites the tail pointer without freeing it, so an earlier tail has to go first.
  FreeTail();
  std::memset(m_aEntries, 0, sizeof(m_aEntries));
  m_DataFile.Close();
  m_DataFile.Reset();
  char szPath[CRetryFile::kPathSize];
  std::snprintf(szPath, sizeof(szPath), "%s/%s", kLinkDataFolder, kLinkDataDataFileName);
  m_DataFile.SetPath(szPath);
  m_DataFile.SetHoldMusic(true);
  m_bOpen = ReadIndex();
  return m_bOpen;
}

// A missing, short, shrinking or invalid index is tried again, after freeing the try's buffer; a
// quit or a lack of memory ends the loop with false. The load lock stays held throughout when
// called from Open, so loads on other threads wait too.
bool CLinkDataArchive::ReadIndex() {
  CRetryFile index;
  index.SetPath(kLinkDataIndexPath);
  // An invalid index is reported once per call, not on each try of what may be a long wait.
  bool bReportedInvalid = false;
  S_FAILED_FILE_TRIES tries;
  for (;;) {
    // The length is measured once; the read then asks for exactly that much, so a
    // file that changes in between cannot overrun the buffer.
    uint64_t qwSize = 0;
    const bool bOpened = index.Open();
    if (bOpened) {
      qwSize = index.GetFileSize();
      index.Close();
    }
    if (!bOpened || qwSize < kLinkDataIndexTableSize) {
      if (bOpened && !bReportedInvalid) {
        ReportArchive("\"" + std::string(kLinkDataIndexPath) +
                      "\" is shorter than its record table; waiting for a valid index");
        bReportedInvalid = true;
      }
      // Either call returning true ends the wait. The pause step is skipped when the first has
      // already decided to give up.
      if (NoteFailedFileTry(kLinkDataIndexPath, &tries) || WaitAfterFailedFileTry()) return false;
      continue;
    }

    zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
    uint8_t* pbyIndex =
        pAllocator ? static_cast<uint8_t*>(pAllocator->AllocAligned(qwSize, kLinkDataBufferAlignment)) : nullptr;
    if (!pbyIndex) {
      ReportArchive("no room for the index (" + std::to_string(qwSize) + " bytes)");
      return false;
    }
    const bool bRead = index.Read(pbyIndex, 0, qwSize);
    index.Close();
    if (!bRead) {
      pAllocator->Free(pbyIndex);
      if (!index.WasPastEnd()) return false;  // quitting
      // The file shrank under the read: measure again.
      if (NoteFailedFileTry(kLinkDataIndexPath, &tries) || WaitAfterFailedFileTry()) return false;
      continue;
    }

    const ELinkDataIndexResult eParsed = ParseLinkDataIndex(pbyIndex, qwSize, m_aEntries);
    if (eParsed != ELinkDataIndexResult::Ok) {
      pAllocator->Free(pbyIndex);
      if (!bReportedInvalid) {
        ReportArchive("\"" + std::string(kLinkDataIndexPath) + "\": " + DescribeLinkDataIndexResult(eParsed) +
                      "; waiting for a valid index");
        bReportedInvalid = true;
      }
      if (NoteFailedFileTry(kLinkDataIndexPath, &tries) || WaitAfterFailedFileTry()) return false;
      continue;
    }

    // Cannot go below zero, since shorter files were turned away above. An index of exactly the
    // table's size has no tail: the pointer stays null and the size 0.
    const auto dwTailSize = static_cast<uint32_t>(qwSize - kLinkDataIndexTableSize);
    if (dwTailSize != 0) {
      m_pbyTail = static_cast<uint8_t*>(GetGameHeap().AllocAligned(dwTailSize, kLinkDataBufferAlignment));
      if (!m_pbyTail) {
        pAllocator->Free(pbyIndex);
        // The table is already filled at this point, and GetFileSize does not look at m_bOpen, so
        // it would go on reporting sizes from an archive that failed to open.
        std::memset(m_aEntries, 0, sizeof(m_aEntries));
        ReportArchive("no room for the index tail (" + std::to_string(dwTailSize) + " bytes)");
        return false;
      }
      std::memcpy(m_pbyTail, pbyIndex + kLinkDataIndexTableSize, dwTailSize);
    }
    m_dwTailSize = dwTailSize;
    pAllocator->Free(pbyIndex);
    return true;
  }
}

uint8_t* CLinkDataArchive::Load(uint32_t dwId, uint8_t* pbyDestination, uint32_t dwOffset, uint32_t dwLength) {
  if (dwId >= kLinkDataFileCount) return nullptr;
  // Asked before the lock as well, so that a refused load does not queue behind a long one.
  if (IsLinkDataLoadRefused()) return nullptr;
  CLoadLock lock(m_hLoadLock);
  if (!lock.IsHeld()) return nullptr;
  // The other thread's load may have taken long: look again.
  if (IsLinkDataLoadRefused()) return nullptr;
  if (!m_bOpen) return nullptr;
  return LoadLocked(dwId, pbyDestination, dwOffset, dwLength);
}

// The caller holds the load lock, has checked dwId and knows the archive is open.
uint8_t* CLinkDataArchive::LoadLocked(uint32_t dwId, uint8_t* pbyDestination, uint32_t dwOffset, uint32_t dwLength) {
  const S_LINKDATA_ENTRY entry = m_aEntries[dwId];
  // For an entry of 1,000 bytes, offset 200 with length 300 reads 300 bytes, and with length 900
  // the 800 that are left. Offset 1,000 starts again from 0. An empty entry ends up with offset 0
  // and count 0.
  if (dwOffset >= entry.m_dwSize) dwOffset = 0;
  uint32_t dwCount = entry.m_dwSize - dwOffset;
  if (dwLength != 0 && dwLength <= dwCount) dwCount = dwLength;

  const bool bCompressed = entry.m_dwStoredSize != 0;
  std::vector<uint32_t> adwBlockLengths;
  if (bCompressed) {
    // The decoder always produces the whole entry.
    if (dwOffset != 0 || dwCount != entry.m_dwSize) {
      ReportArchive("file " + std::to_string(dwId) + " is compressed and cannot be read in part");
      return nullptr;
    }
    // Done before the destination is allocated, so a damaged list leaves nothing to free.
    const ELinkDataBlockListResult eList = ReadLinkDataBlockList(entry, m_pbyTail, m_dwTailSize, &adwBlockLengths);
    if (eList != ELinkDataBlockListResult::Ok) {
      ReportArchive("file " + std::to_string(dwId) + ": " + DescribeLinkDataBlockListResult(eList));
      NoteUnreadableLinkDataFile(dwId);
      return nullptr;
    }
  }

  bool bAllocated = false;
  if (!pbyDestination) {
    pbyDestination = static_cast<uint8_t*>(GetGameHeap().AllocAligned(dwCount, kLinkDataBufferAlignment));
    if (!pbyDestination) return nullptr;
    bAllocated = true;
  }

  // Added in 64 bits, as the entry's offset plus the offset inside it may pass 32 bits.
  const uint64_t qwPosition = uint64_t{entry.m_dwOffset} + dwOffset;
  bool bRead = true;
  if (!bCompressed) {
    uint8_t* pbyCursor = pbyDestination;
    uint64_t qwCursor = qwPosition;
    uint32_t dwLeft = dwCount;
    // An entry of 2.5 MiB takes reads of 1, 1 and 0.5 MiB, with a pause after each one, the last
    // included. The load lock is kept during the pauses. An empty entry reads nothing and
    // succeeds.
    while (dwLeft != 0) {
      const uint32_t dwChunk = std::min(dwLeft, kLinkDataChunkSize);
      if (!m_DataFile.Read(pbyCursor, qwCursor, dwChunk)) {
        bRead = false;
        break;
      }
      pbyCursor += dwChunk;
      qwCursor += dwChunk;
      dwLeft -= dwChunk;
      plat::Sleep(GetChunkSleep());
    }
  } else {
    // The load lock also keeps a second thread from driving the single worker pair at the same
    // time.
    bRead = GetFileWorkers().ReadCompressed(pbyDestination, entry.m_dwSize, &m_DataFile, qwPosition,
                                            entry.m_dwStoredSize, adwBlockLengths);
  }

  if (!bRead) {
    // Running past the end is noted even when a quit arrives meanwhile, because then the entry
    // itself does not fit the data file.
    if (m_DataFile.WasPastEnd())
      ReportArchive("file " + std::to_string(dwId) + " runs past the end of \"" + m_DataFile.GetPath() + "\"");
    // A read that gave up for a quit or a stop finds nothing wrong with the entry.
    if (m_DataFile.WasPastEnd() || !IsLinkDataLoadRefused())
      NoteUnreadableLinkDataFile(dwId);
    if (bAllocated) GetGameHeap().Free(pbyDestination);
    return nullptr;
  }
  return pbyDestination;
}

bool IsLinkDataLoadRefused() { return IsBackgroundJobStopRequested() || IsQuitRequested(); }

// Takes no lock, so it does not wait behind a running load. The table changes only while the
// archive is opened or closed.
uint32_t CLinkDataArchive::GetFileSize(uint32_t dwId) const {
  return dwId < kLinkDataFileCount ? m_aEntries[dwId].m_dwSize : 0;
}

void CLinkDataArchive::Close() {
  // Waits for a load in progress, which may still be using the tail and the data file.
  CLoadLock lock(m_hLoadLock);
  FreeTail();
  m_DataFile.Close();
  // A closed archive names no files: a later load finds nothing rather than retrying a
  // data file that may be gone.
  m_bOpen = false;
  std::memset(m_aEntries, 0, sizeof(m_aEntries));
}

CLinkDataArchive* GetLinkDataArchive() {
  static CLinkDataArchive s_Archive;
  return &s_Archive;
}

bool OpenLinkDataArchive() {
  if (!GetLinkDataArchive()->Open()) return false;
  if (!GetFileWorkers().Start()) {
    ReportArchive("the file workers could not be started");
    // Start may have made one worker before it failed; this stops that one too.
    CloseLinkDataArchive();
    return false;
  }
  return true;
}

void CloseLinkDataArchive() {
  // The workers go first because a read stage still running uses the archive's data file.
  GetFileWorkers().StopWorker(CFileWorkers::kReadSlot);
  GetFileWorkers().StopWorker(CFileWorkers::kDecodeSlot);
  GetLinkDataArchive()->Close();
}

uint8_t* LoadLinkDataFile(uint32_t dwId, uint8_t* pbyDestination, uint32_t dwOffset, uint32_t dwLength) {
  return GetLinkDataArchive()->Load(dwId, pbyDestination, dwOffset, dwLength);
}

uint32_t GetLinkDataFileSize(uint32_t dwId) { return GetLinkDataArchive()->GetFileSize(dwId); }

// A newer note replaces one that has not been taken yet.
void NoteUnreadableLinkDataFile(uint32_t dwId) { g_dwUnreadableFile.store(dwId, std::memory_order_relaxed); }

// Reading and clearing are one step, so two takers cannot both get the same note and one stored in
// between is not wiped unseen.
uint32_t TakeUnreadableLinkDataFile() { return g_dwUnreadableFile.exchange(kNoLinkDataFile, std::memory_order_relaxed); }

// Release an earlier file first: the pointer is overwritten without being freed.
uint8_t* CLoadedFile::Load(uint32_t dwId) {
  m_pbyData = GetLinkDataArchive()->Load(dwId, nullptr, 0, 0);
  if (m_pbyData) m_bOwned = true;
  return m_pbyData;
}

void CLoadedFile::Release() {
  // m_bOwned stays set after a release; the null pointer is what makes a second call do nothing.
  if (m_bOwned && m_pbyData) {
    GetGameHeap().Free(m_pbyData);
    m_pbyData = nullptr;
  }
}
