#include "app/archive/retry_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/core/background_job.h"
#include "app/archive/file_retry_host.h"
#include "app/core/system_utils.h"
#include "platform/os.h"

namespace {

// One system read moves at most this much, well inside the 32-bit count.
constexpr uint64_t kMaxReadCall = 1u << 30;

thread_local PFN_FILE_PAUSE_FORWARD t_pfnPauseForward = nullptr;
thread_local void* t_pPauseForwardContext = nullptr;

}  // namespace

void CRetryFile::Reset() {
  m_qwPosition = 0;
  m_qwLength = 0;
  m_hFile = plat::INVALID_HANDLE_VALUE;
  m_pbyDestination = nullptr;
  std::memset(m_szPath, 0, sizeof(m_szPath));
  m_bHoldMusic = false;
  m_qwFileSize = 0;
  m_bPastEnd = false;
}

void CRetryFile::SetPath(const char* pPath) {
  std::memset(m_szPath, 0, sizeof(m_szPath));
  // Longer paths are cut to the buffer, which keeps its closing zero.
  if (pPath) std::memcpy(m_szPath, pPath, ::strnlen(pPath, kPathSize - 1));
}

bool CRetryFile::Open() {
  if (IsOpen()) return true;
  plat::HANDLE hFile = OpenPlatformFile(m_szPath, 0);
  if (hFile == plat::INVALID_HANDLE_VALUE || hFile == nullptr) return false;
  S_PLATFORM_FILE_SIZE size{};
  if (GetPlatformFileSize(hFile, &size) != 0) {
    plat::CloseHandle(hFile);
    return false;
  }
  m_hFile = hFile;
  m_qwFileSize = size.qwSize;
  m_qwLength = m_qwLength == 0 ? m_qwFileSize : std::min(m_qwLength, m_qwFileSize);
  return true;
}

bool CRetryFile::ReadAt() {
  if (!IsOpen()) return false;
  if (SeekPlatformFile(m_hFile, m_qwPosition, nullptr) != 0) return false;
  uint64_t qwDone = 0;
  while (qwDone < m_qwLength) {
    const auto dwCount = static_cast<uint32_t>(std::min(m_qwLength - qwDone, kMaxReadCall));
    uint64_t qwMoved = 0;
    if (ReadPlatformFile(m_hFile, m_pbyDestination + qwDone, dwCount, &qwMoved) != 0) return false;
    if (qwMoved == 0) return false;  // the file ended early
    qwDone += qwMoved;
  }
  return true;
}

void CRetryFile::Close() {
  if (IsOpen()) plat::CloseHandle(m_hFile);
  m_hFile = plat::INVALID_HANDLE_VALUE;
}

bool CRetryFile::Read(void* pDestination, uint64_t qwPosition, uint64_t qwLength) {
  m_pbyDestination = static_cast<uint8_t*>(pDestination);
  m_qwPosition = qwPosition;
  m_qwLength = qwLength;
  m_bPastEnd = false;

  // The same object releases the hold that took it, even if the registration changes.
  IFileReadMusicHold* pHold = m_bHoldMusic ? GetFileReadMusicHold() : nullptr;
  if (pHold) pHold->Hold();

  bool bResult = false;
  S_FAILED_FILE_TRIES tries;
  if (!WaitForFileRetry()) {
    for (;;) {
      if (IsBackgroundJobStopRequested()) break;
      if (Open()) {
        // Open cuts a long length to the file size; the range asked for is what counts.
        const uint64_t qwWanted = qwLength != 0 ? qwLength : m_qwFileSize;
        if (qwWanted > m_qwFileSize || m_qwPosition > m_qwFileSize - qwWanted) {
          m_bPastEnd = true;
          const std::string message =
              std::string("file layer: \"") + m_szPath + "\" ends before the range read from it\n";
          plat::OutputDebugStringA(message.c_str());
          break;
        }
        m_qwLength = qwWanted;
        if (ReadAt()) {
          bResult = true;
          break;
        }
        Close();  // the next try opens the file again
      }
      if (NoteFailedFileTry(m_szPath, &tries)) break;
      if (WaitAfterFailedFileTry()) break;
    }
  }

  if (pHold) pHold->Unhold();
  return bResult;
}

bool NoteFailedFileTry(const char* pszPath, S_FAILED_FILE_TRIES* pTries) {
  const uint32_t dwNow = plat::GetTickCount();
  if (++pTries->dwCount == 1) {
    pTries->dwSinceTick = dwNow;
    const std::string message = std::string("file layer: \"") + pszPath + "\" cannot be read; trying again\n";
    plat::OutputDebugStringA(message.c_str());
  }
  if (dwNow - pTries->dwSinceTick < kFileRetryMsBeforeAsking) return false;
  const bool bGoOn = AskToRetryFailingFileRead(pszPath);
  // The next question comes as long after the answer.
  pTries->dwSinceTick = plat::GetTickCount();
  return !bGoOn;
}

namespace {

struct S_QUESTION {
  const char* pszPath;
  bool bGoOn;
};

// On the main thread: the host's question, unless the job that handed it over is being
// stopped, which ends its read without a word.
void AskOnTheMainThread(void* pQuestion) {
  S_QUESTION* pAsk = static_cast<S_QUESTION*>(pQuestion);
  IFileRetryHost* pHost = GetFileRetryHost();
  pAsk->bGoOn = IsBackgroundJobStopRequested() || pHost == nullptr || pHost->AskToRetryFailingRead(pAsk->pszPath);
}

}  // namespace

bool AskToRetryFailingFileRead(const char* pszPath) {
  if (GetFileRetryHost() == nullptr) return true;
  if (t_pfnPauseForward) return t_pfnPauseForward(t_pPauseForwardContext, pszPath);
  S_QUESTION ask{pszPath, true};
  if (IsBackgroundJobStopRequested()) return true;
  if (!CallOnBackgroundJobMainThread(&AskOnTheMainThread, &ask)) AskOnTheMainThread(&ask);
  return ask.bGoOn;
}

void RunFilePauseFrame() {
  if (IsBackgroundJobRunning()) return;
  if (IFileRetryHost* pHost = GetFileRetryHost()) {
    pHost->DrawBlackFrame();
    pHost->PumpMessages();
  }
}

bool WaitForFileRetry() {
  IFileRetryHost* pHost = GetFileRetryHost();
  if (pHost && pHost->IsQuitRequested()) return true;
  if (IsBackgroundJobRunning()) {
    plat::Sleep(1);
    return false;
  }
  if (!pHost) return false;  // nothing to draw or pump
  if (t_pfnPauseForward)
    t_pfnPauseForward(t_pPauseForwardContext, nullptr);
  else
    RunFilePauseFrame();
  return false;
}

bool WaitAfterFailedFileTry() {
  const uint32_t dwStart = plat::GetTickCount();
  if (WaitForFileRetry()) return true;
  // A frame drawn or pumped (not the job's sleep) is paced to about a frame.
  if (!IsBackgroundJobRunning() && GetFileRetryHost() != nullptr) {
    const uint32_t dwSpent = plat::GetTickCount() - dwStart;
    if (dwSpent < kFileRetryFrameMs) plat::Sleep(kFileRetryFrameMs - dwSpent);
  }
  return false;
}

void SetFilePauseForwarder(PFN_FILE_PAUSE_FORWARD pfnForward, void* pContext) {
  t_pfnPauseForward = pfnForward;
  t_pPauseForwardContext = pContext;
}
