#include "app/save/save_file_copy.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/core/system_utils.h"

namespace {

// The copy moves through the heap in pieces: the worker's thread has a small stack, and
// a file far longer than a save need not fit in memory.
constexpr uint32_t kCopyPieceSize = 64 * 1024;

bool IsOpen(plat::HANDLE hFile) { return hFile && hFile != plat::INVALID_HANDLE_VALUE; }

// Creates the first free copy name in the folder for writing; the invalid handle when
// none can be made.
plat::HANDLE CreateFreeCopy(const char* pszFolder, char (&szCopy)[plat::MAX_PATH]) {
  for (uint32_t n = 1; n <= kDamagedSaveCopyLimit; ++n) {
    const int nLength = std::snprintf(szCopy, sizeof(szCopy), "%s%s%u", pszFolder, kDamagedSaveCopyPrefix, n);
    if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof(szCopy)) break;
    plat::HANDLE hCopy = plat::CreateFileA(szCopy, plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_NEW,
                                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (IsOpen(hCopy)) return hCopy;
    // A name that is taken (a file, a folder) moves on to the next; any other failure
    // would meet every name alike.
    if (plat::GetFileAttributesA(szCopy) == plat::INVALID_FILE_ATTRIBUTES) break;
  }
  szCopy[0] = '\0';
  return plat::INVALID_HANDLE_VALUE;
}

bool CopyFileContents(plat::HANDLE hSource, plat::HANDLE hCopy, uint8_t* pbyPiece) {
  for (;;) {
    uint32_t dwRead = 0;
    if (!plat::ReadFile(hSource, pbyPiece, kCopyPieceSize, &dwRead, nullptr)) return false;
    if (dwRead == 0) return true;
    uint32_t dwWritten = 0;
    if (!plat::WriteFile(hCopy, pbyPiece, dwRead, &dwWritten, nullptr) || dwWritten != dwRead) return false;
  }
}

}  // namespace

S_SAVE_FILE_FINDING FindWhySaveFileWasNotRead() {
  S_SAVE_FILE_FINDING finding;
  char szFolder[plat::MAX_PATH];
  if (!GetSaveFolderPath(szFolder)) return finding;
  char szSave[plat::MAX_PATH];
  const int nLength = std::snprintf(szSave, sizeof(szSave), "%s%s", szFolder, kSaveFileName);
  if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof(szSave)) return finding;
  if (plat::GetFileAttributesA(szSave) == plat::INVALID_FILE_ATTRIBUTES) return finding;
  finding.eFound = ESaveFileFound::kUnreadable;
  plat::HANDLE hFile = OpenSaveFileForRead();
  if (!IsOpen(hFile)) return finding;
  int64_t nSize = -1;
  if (plat::GetFileSizeEx(hFile, &nSize)) {
    finding.nSize = nSize;
    // A file of the right size that was not read could not be read.
    if (nSize != static_cast<int64_t>(kSaveFileSize)) finding.eFound = ESaveFileFound::kWrongSize;
  }
  plat::CloseHandle(hFile);
  return finding;
}

bool CopyDamagedSaveFile(char (&szPath)[plat::MAX_PATH]) {
  szPath[0] = '\0';
  char szFolder[plat::MAX_PATH];
  if (!GetSaveFolderPath(szFolder)) return false;
  std::unique_ptr<uint8_t[]> pbyPiece(new (std::nothrow) uint8_t[kCopyPieceSize]);
  if (!pbyPiece) return false;
  plat::HANDLE hSource = OpenSaveFileForRead();
  if (!IsOpen(hSource)) return false;
  char szCopy[plat::MAX_PATH];
  plat::HANDLE hCopy = CreateFreeCopy(szFolder, szCopy);
  if (!IsOpen(hCopy)) {
    plat::CloseHandle(hSource);
    return false;
  }
  bool bOk = CopyFileContents(hSource, hCopy, pbyPiece.get());
  bOk = plat::FlushFileBuffers(hCopy) && bOk;
  plat::CloseHandle(hCopy);
  plat::CloseHandle(hSource);
  const std::string sHostPath = plat::MapHostPath(szCopy);
  if (bOk && sHostPath.size() < sizeof(szPath)) {
    std::memcpy(szPath, sHostPath.c_str(), sHostPath.size() + 1);
    return true;
  }
  // Half a copy would pass for the whole file.
  plat::DeleteFileA(szCopy);
  return false;
}
