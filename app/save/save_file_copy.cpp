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

// Whether the file at pszPath holds exactly the bytes of hSource (read from its start;
// nSourceSize long). The sizes are compared first, so a copy of another size costs one
// open. Anything that cannot be opened or read (a folder, a file without read access)
// holds other bytes.
bool HoldsSameBytes(plat::HANDLE hSource, int64_t nSourceSize, const char* pszPath, uint8_t* pbySource,
                    uint8_t* pbyOther) {
  plat::HANDLE hOther = plat::CreateFileA(pszPath, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr,
                                          plat::OPEN_EXISTING, plat::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!IsOpen(hOther)) return false;
  int64_t nOtherSize = -1;
  bool bSame = plat::GetFileSizeEx(hOther, &nOtherSize) && nOtherSize == nSourceSize &&
               plat::SetFilePointerEx(hSource, 0, nullptr, plat::FILE_BEGIN);
  for (int64_t nLeft = nSourceSize; bSame && nLeft > 0;) {
    const uint32_t dwPiece = nLeft < kCopyPieceSize ? static_cast<uint32_t>(nLeft) : kCopyPieceSize;
    uint32_t dwSource = 0, dwOther = 0;
    bSame = plat::ReadFile(hSource, pbySource, dwPiece, &dwSource, nullptr) && dwSource == dwPiece &&
            plat::ReadFile(hOther, pbyOther, dwPiece, &dwOther, nullptr) && dwOther == dwPiece &&
            std::memcmp(pbySource, pbyOther, dwPiece) == 0;
    nLeft -= dwPiece;
  }
  plat::CloseHandle(hOther);
  return bSame;
}

// Walks the copy names from 1: a copy that already holds the save file's bytes is named
// in szCopy with *pbSame set (no new copy is needed); otherwise the first free name is
// created for writing. The walk ends at the first free name, so it costs one look per
// copy the folder holds. The invalid handle, szCopy empty, when no copy can be made.
plat::HANDLE FindOrCreateCopy(const char* pszFolder, plat::HANDLE hSource, int64_t nSourceSize,
                              uint8_t* pbySource, uint8_t* pbyOther, char (&szCopy)[plat::MAX_PATH],
                              bool* pbSame) {
  *pbSame = false;
  for (uint32_t n = 1; n <= kDamagedSaveCopyLimit; ++n) {
    const int nLength = std::snprintf(szCopy, sizeof(szCopy), "%s%s%u", pszFolder, kDamagedSaveCopyPrefix, n);
    if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof(szCopy)) break;
    plat::HANDLE hCopy = plat::CreateFileA(szCopy, plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_NEW,
                                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (IsOpen(hCopy)) return hCopy;
    // A name that is taken (a file, a folder) is compared, then passed; any other
    // failure would meet every name alike.
    if (plat::GetFileAttributesA(szCopy) == plat::INVALID_FILE_ATTRIBUTES) break;
    if (HoldsSameBytes(hSource, nSourceSize, szCopy, pbySource, pbyOther)) {
      *pbSame = true;
      return plat::INVALID_HANDLE_VALUE;
    }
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
  std::unique_ptr<uint8_t[]> pbyPieces(new (std::nothrow) uint8_t[2 * kCopyPieceSize]);
  if (!pbyPieces) return false;
  uint8_t* pbySource = pbyPieces.get();
  uint8_t* pbyOther = pbySource + kCopyPieceSize;
  plat::HANDLE hSource = OpenSaveFileForRead();
  if (!IsOpen(hSource)) return false;
  int64_t nSourceSize = -1;
  if (!plat::GetFileSizeEx(hSource, &nSourceSize)) {
    plat::CloseHandle(hSource);
    return false;
  }
  char szCopy[plat::MAX_PATH];
  bool bSame = false;
  plat::HANDLE hCopy = FindOrCreateCopy(szFolder, hSource, nSourceSize, pbySource, pbyOther, szCopy, &bSame);
  bool bOk = bSame;
  if (IsOpen(hCopy)) {
    bOk = plat::SetFilePointerEx(hSource, 0, nullptr, plat::FILE_BEGIN) && CopyFileContents(hSource, hCopy, pbySource);
    bOk = plat::FlushFileBuffers(hCopy) && bOk;
    plat::CloseHandle(hCopy);
  }
  plat::CloseHandle(hSource);
  if (szCopy[0] == '\0') return false;
  const std::string sHostPath = plat::MapHostPath(szCopy);
  if (bOk && sHostPath.size() < sizeof(szPath)) {
    std::memcpy(szPath, sHostPath.c_str(), sHostPath.size() + 1);
    return true;
  }
  // Half a copy would pass for the whole file; a copy kept from before stays.
  if (!bSame) plat::DeleteFileA(szCopy);
  return false;
}
