/*
 * Runs save file reads, writes and damaged-file copies on a background thread, one command at a
 * time. The caller stores an image for a write, calls Start, polls IsBusy and then fetches the
 * outcome; after a read, CopyLoadedImageTo passes the image on. The lock covers the busy flag and
 * the results, but not the image itself: that is protected by the rule that callers leave it alone
 * while busy is set.
 */
#include "app/save/save_data_worker.h"

#include <atomic>
#include <cstring>

#include "app/core/system_utils.h"
#include "engine/system/dx9_system.h"

namespace {

std::atomic<void (*)(uint32_t)> g_pfnReadKeyMap{nullptr};
std::atomic<bool (*)(uint32_t)> g_pfnWriteKeyMap{nullptr};

void ReadKeyMaps() {
  if (auto pfnRead = g_pfnReadKeyMap.load(std::memory_order_acquire)) {
    pfnRead(0);
    pfnRead(1);
  }
}

// Writes both maps, the second even when the first failed; true when both were written
// (or there is nothing to write them with).
bool WriteKeyMaps() {
  auto pfnWrite = g_pfnWriteKeyMap.load(std::memory_order_acquire);
  // Without a registered routine this counts as success, so a program that has no key maps reports
  // no write failure.
  if (!pfnWrite) return true;
  const bool bFirst = pfnWrite(0);
  const bool bSecond = pfnWrite(1);
  return bFirst && bSecond;
}

bool IsReadCommand(uint32_t dwCommand) {
  return dwCommand == CSaveDataWorker::kCommandReadAll || dwCommand == CSaveDataWorker::kCommandReadSave;
}

// Scoped entry into the worker's lock.
class CLockScope {
 public:
  explicit CLockScope(zeb2::CDX9CriticalSection* pLock) : m_pLock(pLock) { m_pLock->Enter(); }
  ~CLockScope() { m_pLock->Leave(); }
  CLockScope(const CLockScope&) = delete;
  CLockScope& operator=(const CLockScope&) = delete;

 private:
  zeb2::CDX9CriticalSection* m_pLock;
};

}  // namespace

void SetKeyMapFileRoutines(const S_KEY_MAP_FILE_ROUTINES& routines) {
  g_pfnReadKeyMap.store(routines.pfnRead, std::memory_order_release);
  g_pfnWriteKeyMap.store(routines.pfnWrite, std::memory_order_release);
}

CSaveDataWorker::CSaveDataWorker() = default;

bool CSaveDataWorker::Init() {
  if (m_bInitialised) return true;
  m_pLock = zeb2::CDX9System::CreateCriticalSection();
  if (!m_pLock) return false;
  m_bBusy = false;
  m_bResult = false;
  // The buffer is the image member itself, so StoreGameData fills exactly the bytes that a write
  // command sends to the file.
  m_pbyBuffer = m_Image.GetImage();
  m_dwSize = kGameDataImageSize;
  m_bInitialised = true;
  return true;
}

void CSaveDataWorker::Release() {
  // The thread enters the lock at the end of its run, so it must have finished before the lock is
  // released.
  WaitUntilIdle();
  if (m_pLock) {
    zeb2::CDX9System::ReleaseResource(m_pLock);
    m_pLock = nullptr;
  }
  m_bInitialised = false;
  m_pbyBuffer = nullptr;
  m_dwSize = 0;
}

bool CSaveDataWorker::ReadBusy() {
  CLockScope lock(m_pLock);
  return m_bBusy;
}

bool CSaveDataWorker::Start(uint32_t dwCommand) {
  if (!m_bInitialised) return false;
  const bool bBusy = ReadBusy();
  plat::Sleep(1);
  if (bBusy) return false;

  // The previous command's thread has cleared busy; let it end before it is forgotten.
  if (m_hThread) {
    plat::WaitForSingleObject(m_hThread, plat::INFINITE);
    plat::CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  {
    CLockScope lock(m_pLock);
    // Busy is set before the thread exists; set afterwards, it could overwrite the false that a
    // quick command had already stored and block later starts. The old results go at the same
    // time, so none can pass for the new command's.
    m_bBusy = true;
    m_bResult = false;
    m_bKeyMapsWriteFailed = false;
    m_ReadFinding = S_SAVE_FILE_FINDING{};
    m_szDamagedCopyPath[0] = '\0';
  }
  m_dwLastCommand = dwCommand;
  // The command travels inside the pointer value, so there is no memory to keep alive. The thread
  // is created suspended so that its priority is set and its handle stored before it runs.
  plat::HANDLE hThread = plat::CreateThread(kThreadStackSize, SaveDataThreadProc,
                                            reinterpret_cast<void*>(static_cast<uintptr_t>(dwCommand)),
                                            plat::CREATE_SUSPENDED, nullptr);
  if (!hThread) {
    CLockScope lock(m_pLock);
    // No thread will clear the flag in this case, and leaving it set would make every later Start
    // refuse.
    m_bBusy = false;
    return false;
  }
  plat::SetThreadPriority(hThread, plat::THREAD_PRIORITY_BELOW_NORMAL);
  m_hThread = hThread;
  plat::ResumeThread(hThread);
  return true;
}

bool CSaveDataWorker::IsBusy() {
  if (!m_bInitialised) return false;
  const bool bBusy = ReadBusy();
  plat::Sleep(1);
  return bBusy;
}

bool CSaveDataWorker::GetResult() {
  if (!m_pLock) return m_bResult;
  CLockScope lock(m_pLock);
  return m_bResult;
}

void CSaveDataWorker::ClearResult() {
  if (!m_pLock) {
    m_bResult = false;
    return;
  }
  CLockScope lock(m_pLock);
  m_bResult = false;
}

bool CSaveDataWorker::GetKeyMapsWriteFailed() {
  if (!m_pLock) return m_bKeyMapsWriteFailed;
  CLockScope lock(m_pLock);
  return m_bKeyMapsWriteFailed;
}

void CSaveDataWorker::WaitUntilIdle() {
  if (!m_hThread) return;
  plat::WaitForSingleObject(m_hThread, plat::INFINITE);
  plat::CloseHandle(m_hThread);
  m_hThread = nullptr;
}

bool CSaveDataWorker::StoreGameData(const CGameData& source) {
  // The worker may be reading or filling the image while busy, so the copy is refused rather than
  // mixed into it.
  if (m_bInitialised && ReadBusy()) return false;
  std::memcpy(static_cast<void*>(&m_Image), &source, kGameDataImageSize);
  return true;
}

bool CSaveDataWorker::CopyLoadedImageTo(CGameData* pTarget, CSaveRepairLog* pLog) {
  if (!pTarget || !m_bInitialised || ReadBusy()) return false;
  // A successful write also leaves the result true, so the last command must have been a read as
  // well.
  if (!IsReadCommand(m_dwLastCommand) || !GetResult()) return false;
  return pTarget->AssignLoadedImage(m_Image.GetImage(), kGameDataImageSize, pLog);
}

S_SAVE_FILE_FINDING CSaveDataWorker::GetReadFinding() {
  if (!m_pLock) return m_ReadFinding;
  CLockScope lock(m_pLock);
  return m_ReadFinding;
}

const char* CSaveDataWorker::GetDamagedCopyPath() {
  if (!m_pLock) return m_szDamagedCopyPath;
  CLockScope lock(m_pLock);
  // The caller gets the worker's own buffer, which the next Start empties, so the path should be
  // used or copied before then.
  return m_szDamagedCopyPath;
}

void CSaveDataWorker::Run(uint32_t dwCommand) {
  bool bResult = false;
  bool bKeyMapsFailed = false;
  S_SAVE_FILE_FINDING finding;
  char szCopy[plat::MAX_PATH] = "";
  switch (dwCommand) {
    case kCommandWrite:
    case kCommandWriteAgain:
      // A key map failure is kept apart and does not turn a successful save into a failed one.
      bResult = WriteSaveFile(m_pbyBuffer) == 0;
      bKeyMapsFailed = !WriteKeyMaps();
      break;
    case kCommandReadAll:
    case kCommandReadSave:
      bResult = ReadSaveFile(m_pbyBuffer) == 0;
      finding = bResult ? S_SAVE_FILE_FINDING{ESaveFileFound::kWhole, static_cast<int64_t>(kSaveFileSize)}
                        : FindWhySaveFileWasNotRead();
      if (dwCommand == kCommandReadAll) ReadKeyMaps();
      break;
    case kCommandKeepDamagedCopy:
      bResult = CopyDamagedSaveFile(szCopy);
      break;
    default:
      break;
  }
  // The slow file work is done on locals outside the lock, so polling callers are not held up.
  // Everything is published in one locked step, and whoever sees busy false also sees the matching
  // results.
  CLockScope lock(m_pLock);
  m_bResult = bResult;
  m_bKeyMapsWriteFailed = bKeyMapsFailed;
  m_ReadFinding = finding;
  std::memcpy(m_szDamagedCopyPath, szCopy, sizeof(szCopy));
  m_bBusy = false;
}

CSaveDataWorker* GetSaveDataWorker() {
  static CSaveDataWorker s_Worker;
  return &s_Worker;
}

uint32_t SaveDataThreadProc(void* pParameter) {
  // The thread works on the shared instance, whichever object started it, so Start belongs on the
  // worker from GetSaveDataWorker.
  GetSaveDataWorker()->Run(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pParameter)));
  return 0;
}

void WaitForSaveDataWorker() { GetSaveDataWorker()->WaitUntilIdle(); }
