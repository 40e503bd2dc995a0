/*
 * Serves bytes at 64-bit offsets from either a caller's memory block or a read-only file handle,
 * chosen when the source is opened. m_dwKind is the state the rest turns on: it says whether the
 * source is open and which path Read takes. Opening is refused until Close has reset it. The hold
 * count is kept apart from that state, with interlocked operations, so users can hold and release
 * without taking the read lock.
 */
#include "engine/sound/streams/xol_str_file.h"

#include <cstring>
#include <limits>

#include "engine/sound/core/xol_common.h"
#include "platform/file.h"
#include "platform/kernel_object.h"

CXolStrFile::CXolStrFile() : m_hFile(plat::INVALID_HANDLE_VALUE) {
  plat::InterlockedExchange(&m_lRefCount, 0);
  plat::InitializeCriticalSection(&m_ReadLock);
}

CXolStrFile::~CXolStrFile() {
  Close();
  plat::DeleteCriticalSection(&m_ReadLock);
}

int32_t CXolStrFile::OpenMemory(const void* pMemory, uint32_t dwSize) {
  if (IsValid()) return XOL_ERR_FILE_OPEN_ALREADY;
  if (!pMemory) return XOL_ERR_BAD_ARGUMENT;
  m_dwKind = XOL_STR_FILE_MEMORY;
  m_qwSize = dwSize;
  m_pMemory = static_cast<const uint8_t*>(pMemory);
  return XOL_OK;
}

int32_t CXolStrFile::OpenFile(const char* pPath) {
  if (IsValid()) return XOL_ERR_FILE_OPEN_ALREADY;
  if (!pPath) return XOL_ERR_BAD_ARGUMENT;
  plat::HANDLE hFile = plat::CreateFileA(pPath, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr,
                                         plat::OPEN_EXISTING, plat::FILE_ATTRIBUTE_NORMAL, nullptr);
  // Taken straight after the open, before another system call can replace the code; it is stored
  // on success too.
  m_dwLastError = plat::GetLastError();
  if (hFile == plat::INVALID_HANDLE_VALUE) return XOL_ERR_FILE_OPEN;
  int64_t nSize = 0;
  if (!plat::GetFileSizeEx(hFile, &nSize)) {
    m_dwLastError = plat::GetLastError();
    plat::CloseHandle(hFile);
    return XOL_ERR_FILE_OPEN;
  }
  m_hFile = hFile;
  m_qwSize = static_cast<uint64_t>(nSize);
  m_dwKind = XOL_STR_FILE_OTHER;
  // A file on a drive of its own may be on a CD-ROM, which is read more gently.
  char szFull[plat::MAX_PATH];
  const uint32_t nLength = plat::GetFullPathNameA(pPath, sizeof szFull, szFull, nullptr);
  // A length of MAX_PATH or more means the buffer was too small and holds no usable path. Paths
  // without a drive letter, such as network shares, fail the test too; the file stays open with
  // kind OTHER.
  if (nLength >= 3 && nLength < plat::MAX_PATH - 1 && szFull[0] != '\\' && szFull[0] != '/' &&
      ((szFull[0] >= 'A' && szFull[0] <= 'Z') || (szFull[0] >= 'a' && szFull[0] <= 'z')) && szFull[1] == ':' &&
      (szFull[2] == '\\' || szFull[2] == '/')) {
    // For "D:\music\a.xov" the root is "D:\", the form GetDriveTypeA expects.
    const char szRoot[4] = {szFull[0], ':', szFull[2], '\0'};
    const uint32_t dwType = plat::GetDriveTypeA(szRoot);
    if (dwType == plat::DRIVE_FIXED) m_dwKind = XOL_STR_FILE_FIXED;
    if (dwType == plat::DRIVE_CDROM) m_dwKind = XOL_STR_FILE_CDROM;
  }
  return XOL_OK;
}

int32_t CXolStrFile::Close() {
  if (m_hFile != plat::INVALID_HANDLE_VALUE) {
    XOL_CHECK(!IsBusy());
    plat::CloseHandle(m_hFile);
    m_dwLastError = plat::GetLastError();
    m_hFile = plat::INVALID_HANDLE_VALUE;
  }
  // Runs for memory sources as well, which have no handle to close; the block itself is left to
  // its owner.
  m_qwSize = 0;
  m_pMemory = nullptr;
  m_dwKind = XOL_STR_FILE_CLOSED;
  return XOL_OK;
}

int32_t CXolStrFile::Read(void* pBuffer, uint32_t dwBytes, uint64_t qwOffset) {
  if (!IsValid()) return XOL_ERR_NOT_OPEN;
  if (!pBuffer) return XOL_ERR_BAD_ARGUMENT;
  if (dwBytes == 0) return XOL_OK;
  if (IsMemoryFile()) {
    if (!m_pMemory) return XOL_ERR_NOT_OPEN;
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes, offset 90
    // and 20 wanted, 20 > 10 is refused.
    if (qwOffset > m_qwSize || dwBytes > m_qwSize - qwOffset) return XOL_ERR_BAD_ARGUMENT;
    std::memcpy(pBuffer, m_pMemory + qwOffset, dwBytes);
    return XOL_OK;
  }
  if (!XOL_CHECK(m_hFile != plat::INVALID_HANDLE_VALUE)) return XOL_ERR_FILE_READ;
  // SetFilePointerEx takes a signed offset, so a larger value would turn negative in the cast.
  if (qwOffset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return XOL_ERR_FILE_READ;
  plat::EnterCriticalSection(&m_ReadLock);
  uint32_t dwRead = 0;
  const bool bOk = plat::SetFilePointerEx(m_hFile, static_cast<int64_t>(qwOffset), nullptr, plat::FILE_BEGIN) &&
                   plat::ReadFile(m_hFile, pBuffer, dwBytes, &dwRead, nullptr);
  if (!bOk) m_dwLastError = plat::GetLastError();
  plat::LeaveCriticalSection(&m_ReadLock);
  if (!bOk || dwRead != dwBytes) return XOL_ERR_FILE_READ;
  return XOL_OK;
}

// The offset is not compared with the size here; callers check it against GetSize() first, as the
// Vorbis loader does for its header.
const uint8_t* CXolStrFile::GetAddress(uint64_t qwOffset) const {
  if (!IsMemoryFile() || !m_pMemory) return nullptr;
  return m_pMemory + qwOffset;
}

bool CXolStrFile::IsBusy() const { return GetHoldCount() > 0; }

// Adding 0 reads the count atomically; this write access is why the counter is mutable.
int32_t CXolStrFile::GetHoldCount() const { return plat::InterlockedExchangeAdd(&m_lRefCount, 0); }

int32_t CXolStrFile::Hold() {
  const int32_t lCount = plat::InterlockedIncrement(&m_lRefCount);
  XOL_CHECK(lCount >= 1);
  return lCount;
}

int32_t CXolStrFile::Unhold() {
  const int32_t lCount = plat::InterlockedDecrement(&m_lRefCount);
  XOL_CHECK(lCount >= 0);
  return lCount;
}
