/*
 * Thin layers over the platform calls turn the outcome of saving, loading, file access and waiting
 * into the header's result codes. The save paths are built anew from the user's documents folder
 * on each call. A save goes to a temporary file through OpenSaveTempFile, and WriteSaveFile moves
 * it over the old one only once the bytes are written and flushed and the handle is closed. The
 * only state kept between calls is the pair of words the memory probe leaves behind.
 */
#include "app/core/system_utils.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/memory.h"
#include "platform/shell.h"

namespace {

// Appends pName to the save folder's path in pBuffer (plat::MAX_PATH characters).
// False, with the buffer untouched, when there is no save folder path or no room.
bool BuildSaveFolderEntryPath(const char* pName, char* pBuffer) {
  char szFolder[plat::MAX_PATH];
  if (!GetSaveFolderPath(szFolder)) return false;
  const size_t nFolder = std::strlen(szFolder);
  const size_t nName = std::strlen(pName);
  // The equal case is refused too, since the terminator needs the last of the MAX_PATH characters.
  if (nFolder + nName >= plat::MAX_PATH) return false;
  std::memcpy(pBuffer, szFolder, nFolder);
  std::memcpy(pBuffer + nFolder, pName, nName + 1);
  return true;
}

bool IsFolder(const char* pPath) {
  const uint32_t dwAttributes = plat::GetFileAttributesA(pPath);
  // The invalid value has all its bits set, so it would pass the folder test by itself and must be
  // ruled out first.
  return dwAttributes != plat::INVALID_FILE_ATTRIBUTES && (dwAttributes & plat::FILE_ATTRIBUTE_DIRECTORY);
}

bool IsUsableHandle(plat::HANDLE hFile) { return hFile && hFile != plat::INVALID_HANDLE_VALUE; }

// The save file's path and the path of the temporary file a save is written to.
struct SSavePaths {
  char szSave[plat::MAX_PATH];
  char szTemp[plat::MAX_PATH];
};

bool BuildSavePaths(SSavePaths* pPaths) {
  return BuildSaveFolderEntryPath(kSaveFileName, pPaths->szSave) &&
         BuildSaveFolderEntryPath(kSaveTempFileName, pPaths->szTemp);
}

// Makes the save folder, makes a read-only "save.dat" writable so the new save can
// replace it, and creates the temporary file anew for writing, not shared.
plat::HANDLE OpenSaveTempFile(const SSavePaths& paths) {
  if (!EnsureSaveFolder()) return plat::INVALID_HANDLE_VALUE;
  const uint32_t dwAttributes = plat::GetFileAttributesA(paths.szSave);
  // MoveFileExA cannot replace a read-only file. The result of the change is not tested here; if
  // the attribute stays, WriteSaveFile's rename fails and reports it.
  if (dwAttributes != plat::INVALID_FILE_ATTRIBUTES && (dwAttributes & plat::FILE_ATTRIBUTE_READONLY)) {
    plat::SetFileAttributesA(paths.szSave, dwAttributes & ~plat::FILE_ATTRIBUTE_READONLY);
  }
  // CREATE_ALWAYS empties a temporary file left over from an interrupted save, and share mode 0
  // keeps others from opening it until the handle is closed.
  return plat::CreateFileA(paths.szTemp, plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_ALWAYS,
                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Largest block the last probe was granted, and the first probe's baseline.
uint32_t g_dwLastLargestBlock = 0;
uint32_t g_dwProbeBaseline = 0;

}  // namespace

// --- save folder and save file ------------------------------------------------------

bool GetSaveFolderPath(char* pBuffer) {
  if (!pBuffer) return false;
  char szDocuments[plat::MAX_PATH];
  if (plat::SHGetFolderPathA(nullptr, plat::CSIDL_PERSONAL | plat::CSIDL_FLAG_CREATE, nullptr,
                             plat::SHGFP_TYPE_CURRENT, szDocuments) != plat::S_OK) {
    return false;
  }
  const size_t nDocuments = std::strlen(szDocuments);
  // sizeof counts the terminator: 29 bytes here, so nSuffix is 28.
  constexpr size_t nSuffix = sizeof kSaveFolderSuffix - 1;
  if (nDocuments + nSuffix >= plat::MAX_PATH) return false;
  std::memcpy(pBuffer, szDocuments, nDocuments);
  std::memcpy(pBuffer + nDocuments, kSaveFolderSuffix, nSuffix + 1);
  return true;
}

bool SaveFolderExists() {
  char szFolder[plat::MAX_PATH];
  return GetSaveFolderPath(szFolder) && IsFolder(szFolder);
}

bool EnsureSaveFolder() {
  char szFolder[plat::MAX_PATH];
  if (!GetSaveFolderPath(szFolder)) return false;
  if (IsFolder(szFolder)) return true;
  const int nResult = plat::SHCreateDirectoryExA(nullptr, szFolder, nullptr);
  // ERROR_ALREADY_EXISTS covers a folder that appeared between the test above and this call.
  return nResult == static_cast<int>(plat::ERROR_SUCCESS) || nResult == static_cast<int>(plat::ERROR_ALREADY_EXISTS);
}

plat::HANDLE OpenSaveFileForWrite() {
  SSavePaths paths;
  if (!BuildSavePaths(&paths)) return plat::INVALID_HANDLE_VALUE;
  return OpenSaveTempFile(paths);
}

plat::HANDLE OpenSaveFileForRead() {
  char szSave[plat::MAX_PATH];
  if (!BuildSaveFolderEntryPath(kSaveFileName, szSave)) return plat::INVALID_HANDLE_VALUE;
  return plat::CreateFileA(szSave, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr, plat::OPEN_EXISTING,
                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SaveFileExists() {
  // Only opening is tried, so a file of the wrong length still counts as existing although
  // ReadSaveFile refuses it.
  plat::HANDLE hFile = OpenSaveFileForRead();
  if (hFile == plat::INVALID_HANDLE_VALUE) return false;
  plat::CloseHandle(hFile);
  return true;
}

uint32_t ReadSaveFile(void* pImage) {
  if (!pImage) return kSaveFileResultFailed;
  plat::HANDLE hFile = OpenSaveFileForRead();
  if (hFile == plat::INVALID_HANDLE_VALUE) return kSaveFileResultFailed;
  // The image is only replaced by a complete file: a save of any other length is not
  // this game's data, and a half-filled image would mix two saves.
  int64_t nSize = -1;
  bool bOk = plat::GetFileSizeEx(hFile, &nSize) && nSize == static_cast<int64_t>(kSaveFileSize);
  std::unique_ptr<uint8_t[]> pbyStaging;
  if (bOk) {
    // The staging block takes about 207 KiB of heap, and nothrow turns a lack of memory into the
    // failure code.
    pbyStaging.reset(new (std::nothrow) uint8_t[kSaveFileSize]);
    bOk = pbyStaging != nullptr;
  }
  if (bOk) {
    uint32_t dwRead = 0;
    // ReadFile succeeds even when it meets the end of the file early, so the byte count must be
    // checked as well.
    bOk = plat::ReadFile(hFile, pbyStaging.get(), kSaveFileSize, &dwRead, nullptr) && dwRead == kSaveFileSize;
  }
  plat::CloseHandle(hFile);
  if (!bOk) return kSaveFileResultFailed;
  std::memcpy(pImage, pbyStaging.get(), kSaveFileSize);
  return 0;
}

uint32_t WriteSaveFile(const void* pImage) {
  if (!pImage) return kSaveFileResultFailed;
  SSavePaths paths;
  if (!BuildSavePaths(&paths)) return kSaveFileResultFailed;
  plat::HANDLE hFile = OpenSaveTempFile(paths);
  if (hFile == plat::INVALID_HANDLE_VALUE) return kSaveFileResultFailed;
  uint32_t dwWritten = 0;
  bool bOk = plat::WriteFile(hFile, pImage, kSaveFileSize, &dwWritten, nullptr) && dwWritten == kSaveFileSize;
  // The flush stands first in the expression so that it runs even after a failed write; either
  // failure keeps bOk false.
  bOk = plat::FlushFileBuffers(hFile) && bOk;
  // The file was opened without sharing, so it must be closed before the rename, which would
  // otherwise fail.
  plat::CloseHandle(hFile);
  if (bOk) {
    bOk = plat::MoveFileExA(paths.szTemp, paths.szSave, plat::MOVEFILE_REPLACE_EXISTING | plat::MOVEFILE_WRITE_THROUGH);
  }
  if (!bOk) {
    plat::DeleteFileA(paths.szTemp);
    return kSaveFileResultFailed;
  }
  return 0;
}

// --- plain file calls ---------------------------------------------------------------

plat::HANDLE OpenPlatformFile(const char* pPath, uint32_t dwFlags) {
  if (!pPath) return plat::INVALID_HANDLE_VALUE;
  const size_t nLength = strnlen(pPath, kPlatformFileMaxPath + 1);
  if (nLength > kPlatformFileMaxPath) return plat::INVALID_HANDLE_VALUE;
  char szPath[plat::MAX_PATH];
  // With nLength at most MAX_PATH - 1, the inclusive bound copies the terminator too and still
  // stays inside szPath.
  for (size_t i = 0; i <= nLength; ++i) szPath[i] = pPath[i] == '/' ? '\\' : pPath[i];
  if (dwFlags & kPlatformFileOpenWrite) {
    // TRUNCATE_EXISTING fails for a missing file, so opening for writing never creates one.
    return plat::CreateFileA(szPath, plat::GENERIC_READ | plat::GENERIC_WRITE, plat::FILE_SHARE_READ, nullptr,
                             plat::TRUNCATE_EXISTING, plat::FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return plat::CreateFileA(szPath, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr, plat::OPEN_EXISTING,
                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint32_t GetPlatformFileSize(plat::HANDLE hFile, S_PLATFORM_FILE_SIZE* pResult) {
  int64_t nSize = 0;
  if (!IsUsableHandle(hFile) || !plat::GetFileSizeEx(hFile, &nSize)) {
    if (pResult) *pResult = S_PLATFORM_FILE_SIZE{0, 0};
    return kPlatformFileResultBadHandle;
  }
  if (pResult) *pResult = S_PLATFORM_FILE_SIZE{0, static_cast<uint32_t>(nSize)};
  return 0;
}

uint32_t SeekPlatformFile(plat::HANDLE hFile, uint64_t qwOffset, uint64_t* pqwPosition) {
  int64_t nPosition = 0;
  // An offset above INT64_MAX would turn negative in the cast. On failure *pqwPosition is not
  // written, unlike the counts of the read and write calls.
  if (!IsUsableHandle(hFile) || qwOffset > static_cast<uint64_t>(INT64_MAX) ||
      !plat::SetFilePointerEx(hFile, static_cast<int64_t>(qwOffset), &nPosition, plat::FILE_BEGIN)) {
    return kPlatformFileResultFailed;
  }
  if (pqwPosition) *pqwPosition = static_cast<uint64_t>(nPosition);
  return 0;
}

uint32_t ReadPlatformFile(plat::HANDLE hFile, void* pBuffer, uint32_t dwCount, uint64_t* pqwDone) {
  uint32_t dwDone = 0;
  const bool bOk = IsUsableHandle(hFile) && plat::ReadFile(hFile, pBuffer, dwCount, &dwDone, nullptr);
  // Written on failure too, as 0 for an unusable handle. A read at the end of a file succeeds with
  // 0 bytes, so callers find the end by this count.
  if (pqwDone) *pqwDone = dwDone;
  return bOk ? 0 : kPlatformFileResultFailed;
}

uint32_t WritePlatformFile(plat::HANDLE hFile, const void* pBuffer, uint32_t dwCount, uint64_t* pqwDone) {
  uint32_t dwDone = 0;
  const bool bOk = IsUsableHandle(hFile) && plat::WriteFile(hFile, pBuffer, dwCount, &dwDone, nullptr);
  if (pqwDone) *pqwDone = dwDone;
  return bOk ? 0 : kPlatformFileResultFailed;
}

uint32_t WaitForHandle(plat::HANDLE hObject) {
  if (!hObject) return kWaitResultNullHandle;
  switch (plat::WaitForSingleObject(hObject, plat::INFINITE)) {
    case plat::WAIT_OBJECT_0: return 0;
    case plat::WAIT_TIMEOUT: return kWaitResultTimedOut;
    default: return kWaitResultFailed;
  }
}

// --- local-time stamp ---------------------------------------------------------------

int32_t GetLocalTimeStamp(S_LOCAL_TIME_STAMP* pStamp) {
  if (!pStamp) return -1;
  plat::SYSTEMTIME time{};
  plat::GetLocalTime(&time);
  pStamp->wYear = time.wYear;
  pStamp->wMonth = time.wMonth;
  pStamp->wDay = time.wDay;
  pStamp->wHour = time.wHour;
  pStamp->wMinute = time.wMinute;
  pStamp->wSecond = time.wSecond;
  pStamp->dwMicroseconds = uint32_t{time.wMilliseconds} * 1000u;
  return 0;
}

// --- memory probe -------------------------------------------------------------------

uint32_t ProbeLargestAllocation() {
  constexpr uint32_t kUpperBound = 0x20000000u;  // 512 MiB
  constexpr uint32_t kReserve = 0x10000000u;     // 256 MiB
  constexpr uint32_t kGranularity = 65535u;
  uint32_t dwLower = 0;
  uint32_t dwUpper = kUpperBound;
  uint32_t dwTrial = kReserve;
  // dwLower is the largest size granted so far and dwUpper one that was refused, or the untried
  // bound. If 300 MiB is the most to be had, the trials run 256 granted, 384 refused, 320 refused,
  // 288 granted, and so on. The gap halves each time from 512 MiB, and the loop ends at 32 KiB
  // after 14 trials.
  while (dwLower + kGranularity < dwUpper) {
    if (plat::HGLOBAL hBlock = plat::GlobalAlloc(plat::GMEM_FIXED, dwTrial)) {
      plat::GlobalFree(hBlock);
      dwLower = dwTrial;
    } else {
      dwUpper = dwTrial;
    }
    dwTrial = (dwLower + dwUpper) / 2;
  }
  g_dwLastLargestBlock = dwLower;

  // With 300 MiB granted, the first call returns 256 MiB and keeps 44 MiB as baseline; a later
  // call that is granted 200 MiB returns 156 MiB. When nothing above 256 MiB is granted, the whole
  // block becomes the baseline and the result is 0.
  if (g_dwProbeBaseline == 0) {
    const uint32_t dwReserve = dwLower > kReserve ? kReserve : 0;
    g_dwProbeBaseline = dwLower - dwReserve;
    return dwReserve;
  }
  return dwLower > g_dwProbeBaseline ? dwLower - g_dwProbeBaseline : 0;
}

uint32_t GetLastProbedLargestBlock() { return g_dwLastLargestBlock; }

uint32_t ComputeHeapRegionSize(uint32_t dwProbeResult, uint32_t dwLargestBlock) {
  const auto RegionFrom = [](uint32_t dwBlock) -> uint32_t {
    // The lower limit of 9 MiB keeps the subtraction from wrapping and the result from being 0,
    // which stands for no region. The mask rounds down because the unit is a power of two: 256 MiB
    // gives 248 MiB, and 100.5 MiB gives 92 MiB.
    return dwBlock >= kHeapRegionHeadroom + kHeapRegionUnit ? (dwBlock - kHeapRegionHeadroom) & ~(kHeapRegionUnit - 1)
                                                            : 0;
  };
  if (const uint32_t dwRegion = RegionFrom(dwProbeResult)) return dwRegion;
  // No single block above 256 MiB: take the largest block there was, with the same
  // headroom, so the region can still be allocated.
  if (const uint32_t dwRegion = RegionFrom(dwLargestBlock)) return dwRegion;
  return kHeapRegionUnit;
}
