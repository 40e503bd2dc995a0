/*
 * Offers Windows-style file calls on top of POSIX ones, with sharing modes, the read-only
 * attribute and per-thread error codes enforced inside the process. An open registers a
 * CFileObject in one shared set. Calls on a handle look it up there, and opens, deletes and
 * renames compare device and inode numbers against the set to find sharing conflicts. HostPathOf
 * checks and maps a path before the host sees it, and ErrorFromErrno turns a failed host call into
 * a result code. Writes also draw on an optional byte budget, whose lock is not held together with
 * the open-files lock.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/disk_space.h"

namespace plat {

namespace {

// Kept per thread, so a failure on one thread cannot replace the code another thread is about to
// read.
thread_local uint32_t t_dwLastError = 0;

// The room left on the pretended disk (SetDiskFreeBytes); the save-data worker writes
// on its own thread, so the budget is taken under a lock.
std::mutex g_DiskFreeMutex;
int64_t g_nDiskFreeBytes = -1;

// Takes up to nWanted bytes of the disk's room; all of them without a limit.
uint32_t TakeDiskRoom(uint32_t nWanted) {
  std::lock_guard<std::mutex> lock(g_DiskFreeMutex);
  if (g_nDiskFreeBytes < 0) return nWanted;
  // With 100 bytes left, a request for 300 is granted 100 and leaves 0; the next request is
  // granted 0. The grant cannot exceed what is left, so the budget does not turn negative, which
  // would mean no limit.
  const uint32_t nGranted =
      g_nDiskFreeBytes < static_cast<int64_t>(nWanted) ? static_cast<uint32_t>(g_nDiskFreeBytes) : nWanted;
  g_nDiskFreeBytes -= nGranted;
  return nGranted;
}

// Gives back room a write took but did not use.
void ReturnDiskRoom(uint32_t nUnused) {
  std::lock_guard<std::mutex> lock(g_DiskFreeMutex);
  // The test keeps an unlimited disk unlimited: adding to -1 would turn it into a real limit.
  if (g_nDiskFreeBytes >= 0) g_nDiskFreeBytes += nUnused;
}

// Works on the text alone: "save/a.dat" gives "save", "/a.dat" gives "/", and a bare name gives
// the working folder.
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The result code of a failed host call on a path. A missing name is
// ERROR_FILE_NOT_FOUND when its folder exists, ERROR_PATH_NOT_FOUND when not.
uint32_t ErrorFromErrno(int error, const std::string& hostPath = std::string()) {
  switch (error) {
    case ENOENT: {
      // Calls on an open descriptor pass no path, so there is no folder to check.
      if (hostPath.empty()) return ERROR_FILE_NOT_FOUND;
      struct stat st;
      const std::string parent = ParentFolder(hostPath);
      // For a missing "save/a.dat", the answer depends on whether "save" is there and is a folder.
      return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// Returns false so that a caller can record the error and leave in one statement; callers with
// another failure value call it first and then return their own.
bool Fail(uint32_t dwError) {
  t_dwLastError = dwError;
  return false;
}

HANDLE FailOpen(uint32_t dwError) {
  t_dwLastError = dwError;
  return INVALID_HANDLE_VALUE;
}

// An open file. Its sharing mode and access are kept so that later opens, deletes
// and renames of the same file in this process can be checked against it.
struct CFileObject final : KernelObject {
  // The object owns this descriptor; the destructor closes it.
  int m_fd = -1;
  bool m_bRead = false;
  bool m_bWrite = false;
  uint32_t m_dwShare = 0;
  // Device and inode together identify the file itself, so two different paths or hard links to
  // one file still meet in the sharing check.
  dev_t m_dev = 0;
  ino_t m_ino = 0;

  ~CFileObject() override;
};

// Every open file of the process. The lock also makes an open's sharing check and
// its truncation one step with respect to other opens.
struct SOpenFiles {
  std::mutex mutex;
  // LookUp compares a handle with these pointers before using it, so a stale or foreign handle is
  // not dereferenced. Only CFileObjects are inserted, which is what makes the static casts from
  // KernelObject valid.
  std::unordered_set<const KernelObject*> live;
};

SOpenFiles& OpenFiles() {
  static SOpenFiles s;
  return s;
}

// Takes the open-files lock, which is not recursive, so a file object must not be destroyed by
// code that holds it. The object leaves the set first, while its fields are still intact for
// ConflictsLocked, and the descriptor is closed after the lock is released.
CFileObject::~CFileObject() {
  {
    SOpenFiles& files = OpenFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    files.live.erase(this);
  }
  if (m_fd >= 0) ::close(m_fd);
}

// The file object behind a handle, or null (ERROR_INVALID_HANDLE) when the handle
// is not an open file of this layer.
CFileObject* LookUp(HANDLE hFile) {
  if (hFile && hFile != INVALID_HANDLE_VALUE) {
    SOpenFiles& files = OpenFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    if (files.live.count(hFile)) return static_cast<CFileObject*>(hFile);
  }
  t_dwLastError = ERROR_INVALID_HANDLE;
  return nullptr;
}

// Whether a file is open in this process in a way that forbids the given use.
// Called with the open-files lock held.
bool ConflictsLocked(const SOpenFiles& files, const struct stat& st, bool bRead, bool bWrite, uint32_t dwShare,
                     bool bDelete) {
  // Sharing must hold in both directions: each earlier open has to permit the new access, and the
  // new open has to permit the access each earlier one already has. For example, a file open for
  // writing refuses a reader that does not pass FILE_SHARE_WRITE, even if the writer passed
  // FILE_SHARE_READ. Deletes and renames ask only for FILE_SHARE_DELETE from every open of the
  // file.
  for (const KernelObject* pObject : files.live) {
    const auto* pFile = static_cast<const CFileObject*>(pObject);
    if (pFile->m_dev != st.st_dev || pFile->m_ino != st.st_ino) continue;
    if (bDelete) {
      if (!(pFile->m_dwShare & FILE_SHARE_DELETE)) return true;
      continue;
    }
    if (bRead && !(pFile->m_dwShare & FILE_SHARE_READ)) return true;
    if (bWrite && !(pFile->m_dwShare & FILE_SHARE_WRITE)) return true;
    if (pFile->m_bRead && !(dwShare & FILE_SHARE_READ)) return true;
    if (pFile->m_bWrite && !(dwShare & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

// Looks at the owner's write bit only, the same bit SetFileAttributesA sets again. Folders and
// links do not count as read-only.
bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Validates a path argument and maps it; false (with the error set) when unusable.
bool HostPathOf(const char* pPath, std::string& hostPath) {
  if (!pPath) return Fail(ERROR_INVALID_PARAMETER);
  if (!*pPath) return Fail(ERROR_PATH_NOT_FOUND);
  hostPath = MapHostPath(pPath);
  return true;
}

// Position a move would reach, without moving.
bool TargetPosition(const CFileObject& file, int64_t nDistance, uint32_t dwMoveMethod, int64_t& nTarget) {
  int64_t nBase;
  switch (dwMoveMethod) {
    case FILE_BEGIN: nBase = 0; break;
    case FILE_CURRENT: {
      const off_t pos = ::lseek(file.m_fd, 0, SEEK_CUR);
      if (pos < 0) return Fail(ErrorFromErrno(errno));
      nBase = pos;
      break;
    }
    case FILE_END: {
      struct stat st;
      if (::fstat(file.m_fd, &st) != 0) return Fail(ErrorFromErrno(errno));
      nBase = st.st_size;
      break;
    }
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  if (__builtin_add_overflow(nBase, nDistance, &nTarget)) return Fail(ERROR_INVALID_PARAMETER);
  if (nTarget < 0) return Fail(ERROR_NEGATIVE_SEEK);
  return true;
}

// Syncing the folder rather than the file is what makes a changed name in it durable.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool bOk = ::fsync(fd) == 0;
  ::close(fd);
  return bOk;
}

}  // namespace

uint32_t GetLastError() { return t_dwLastError; }
void SetLastError(uint32_t dwError) { t_dwLastError = dwError; }

// Changes separators only: "save\a.dat" becomes "save/a.dat", while a drive prefix such as "C:"
// stays part of the name. Null gives an empty string.
std::string MapHostPath(const char* pPath) {
  std::string path(pPath ? pPath : "");
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

HANDLE CreateFileA(const char* pPath, uint32_t dwDesiredAccess, uint32_t dwShareMode, void* /*pSecurityAttributes*/,
                   uint32_t dwCreationDisposition, uint32_t dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
  std::string hostPath;
  if (!HostPathOf(pPath, hostPath)) return INVALID_HANDLE_VALUE;
  const bool bRead = dwDesiredAccess & GENERIC_READ;
  const bool bWrite = dwDesiredAccess & GENERIC_WRITE;
  // Unknown access or share bits are refused instead of ignored. The range test relies on the
  // creation dispositions being consecutive values from CREATE_NEW to TRUNCATE_EXISTING.
  if ((dwDesiredAccess & ~(GENERIC_READ | GENERIC_WRITE)) != 0 ||
      (dwShareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) != 0 ||
      dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
      (dwCreationDisposition == TRUNCATE_EXISTING && !bWrite)) {
    return FailOpen(ERROR_INVALID_PARAMETER);
  }
  const bool bTruncate = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;

  SOpenFiles& files = OpenFiles();
  // Held from the check to the insertion below. Otherwise two threads could both pass the sharing
  // check, or one could truncate a file the other had just opened without sharing.
  std::lock_guard<std::mutex> lock(files.mutex);

  struct stat st;
  const bool bExisted = ::stat(hostPath.c_str(), &st) == 0;
  if (bExisted) {
    // Folders, pipes, devices and sockets are not files to open here.
    if (!S_ISREG(st.st_mode)) return FailOpen(ERROR_ACCESS_DENIED);
    if (dwCreationDisposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
    // Truncation counts as writing even when only read access is asked for, because it destroys
    // data that other opens may be using.
    if (ConflictsLocked(files, st, bRead, bWrite || bTruncate, dwShareMode, false)) {
      return FailOpen(ERROR_SHARING_VIOLATION);
    }
    // The read-only attribute holds even for a user the host would let write.
    if ((bWrite || bTruncate) && IsReadOnly(st)) return FailOpen(ERROR_ACCESS_DENIED);
  } else if (errno != ENOENT) {
    return FailOpen(ErrorFromErrno(errno, hostPath));
  } else if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
    return FailOpen(ErrorFromErrno(ENOENT, hostPath));
  }

  // Not blocking, so that a pipe put under the name meanwhile cannot stall the open.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A truncating open without write access still needs a writable descriptor.
  flags |= bWrite || bTruncate ? (bRead || !bWrite ? O_RDWR : O_WRONLY) : O_RDONLY;
  // The three remaining dispositions may create the file: CREATE_NEW, CREATE_ALWAYS and
  // OPEN_ALWAYS.
  if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING) flags |= O_CREAT;
  // Makes the host refuse a file that another process created after the stat above.
  if (dwCreationDisposition == CREATE_NEW) flags |= O_EXCL;
  if (bTruncate) flags |= O_TRUNC;
  // The mode matters only when this open creates the file. The descriptor gets the access asked
  // for even with 0444, so a new read-only file can still be filled through this handle.
  const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd;
  do {
    fd = ::open(hostPath.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    // An open reports an existing name as ERROR_FILE_EXISTS, whereas the general mapping gives
    // ERROR_ALREADY_EXISTS.
    return FailOpen(error == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(error, hostPath));
  }
  // Asks again through the descriptor, since the name may have changed hands since the stat; this
  // also fills in the identity of a file just created. Clearing the flags makes later reads and
  // writes blocking again.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return FailOpen(ERROR_ACCESS_DENIED);
  }

  auto* pFile = new CFileObject;
  pFile->m_fd = fd;
  pFile->m_bRead = bRead;
  pFile->m_bWrite = bWrite;
  pFile->m_dwShare = dwShareMode;
  pFile->m_dev = st.st_dev;
  pFile->m_ino = st.st_ino;
  files.live.insert(pFile);
  const bool bAlwaysKind = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  // A successful open also sets the code: ERROR_ALREADY_EXISTS tells the caller that CREATE_ALWAYS
  // or OPEN_ALWAYS found the file rather than made it.
  t_dwLastError = bAlwaysKind && bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
  return pFile;
}

bool ReadFile(HANDLE hFile, void* pBuffer, uint32_t nToRead, uint32_t* pnRead, void* pOverlapped) {
  if (pnRead) *pnRead = 0;
  CFileObject* pFile = LookUp(hFile);
  if (!pFile) return false;
  if (pOverlapped || (!pBuffer && nToRead)) return Fail(ERROR_INVALID_PARAMETER);
  if (!pFile->m_bRead) return Fail(ERROR_ACCESS_DENIED);
  auto* pOut = static_cast<unsigned char*>(pBuffer);
  uint32_t nDone = 0;
  // The host may deliver less than asked, so the loop goes on until the count is reached or the
  // file ends. Reaching the end is a success: asking for 100 bytes with 40 left returns true and a
  // count of 40.
  while (nDone < nToRead) {
    const ssize_t n = ::read(pFile->m_fd, pOut + nDone, nToRead - nDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are in the buffer and have moved the position, so they are
      // still reported.
      if (pnRead) *pnRead = nDone;
      return Fail(ErrorFromErrno(errno));
    }
    if (n == 0) break;
    nDone += static_cast<uint32_t>(n);
  }
  if (pnRead) *pnRead = nDone;
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

bool WriteFile(HANDLE hFile, const void* pBuffer, uint32_t nToWrite, uint32_t* pnWritten, void* pOverlapped) {
  if (pnWritten) *pnWritten = 0;
  CFileObject* pFile = LookUp(hFile);
  if (!pFile) return false;
  if (pOverlapped || (!pBuffer && nToWrite)) return Fail(ERROR_INVALID_PARAMETER);
  if (!pFile->m_bWrite) return Fail(ERROR_ACCESS_DENIED);
  const auto* pIn = static_cast<const unsigned char*>(pBuffer);
  // Room is taken before writing, so that two threads cannot spend the same bytes. Overwriting
  // existing data costs room as well.
  const uint32_t nRoom = TakeDiskRoom(nToWrite);
  uint32_t nDone = 0;
  while (nDone < nRoom) {
    const ssize_t n = ::write(pFile->m_fd, pIn + nDone, nRoom - nDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Only bytes that reached the file stay charged: with 100 granted and 60 written before the
      // error, 40 go back.
      ReturnDiskRoom(nRoom - nDone);
      if (pnWritten) *pnWritten = nDone;
      return Fail(ErrorFromErrno(errno));
    }
    // A write without progress must end the loop, which would otherwise spin for good.
    if (n == 0) {
      ReturnDiskRoom(nRoom - nDone);
      if (pnWritten) *pnWritten = nDone;
      return Fail(ERROR_DISK_FULL);
    }
    nDone += static_cast<uint32_t>(n);
  }
  if (pnWritten) *pnWritten = nDone;
  // Reached when the budget granted less than was asked. With 100 bytes left, a write of 300 puts
  // 100 in the file, reports 100 and fails.
  if (nDone < nToWrite) return Fail(ERROR_DISK_FULL);
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

bool FlushFileBuffers(HANDLE hFile) {
  CFileObject* pFile = LookUp(hFile);
  if (!pFile) return false;
  if (!pFile->m_bWrite) return Fail(ERROR_ACCESS_DENIED);
  if (::fsync(pFile->m_fd) != 0) return Fail(ErrorFromErrno(errno));
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

bool SetFilePointerEx(HANDLE hFile, int64_t nDistance, int64_t* pnNewPosition, uint32_t dwMoveMethod) {
  CFileObject* pFile = LookUp(hFile);
  if (!pFile) return false;
  int64_t nTarget;
  if (!TargetPosition(*pFile, nDistance, dwMoveMethod, nTarget)) return false;
  if (::lseek(pFile->m_fd, static_cast<off_t>(nTarget), SEEK_SET) < 0) return Fail(ErrorFromErrno(errno));
  if (pnNewPosition) *pnNewPosition = nTarget;
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

uint32_t SetFilePointer(HANDLE hFile, int32_t lDistance, int32_t* pHigh, uint32_t dwMoveMethod) {
  CFileObject* pFile = LookUp(hFile);
  if (!pFile) return INVALID_SET_FILE_POINTER;
  // With a high half, the two parts form one signed 64-bit distance: high -1 and low -16 make -16,
  // high 1 and low 0 make 4294967296. The low half goes through uint32_t so that its sign does not
  // spill into the high half. Without a high half, the low one alone is signed.
  const int64_t nDistance =
      pHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*pHigh)) << 32) |
                                   static_cast<uint32_t>(lDistance))
            : lDistance;
  int64_t nTarget;
  if (!TargetPosition(*pFile, nDistance, dwMoveMethod, nTarget)) return INVALID_SET_FILE_POINTER;
  // Without a high half the position must fit the 32-bit result.
  if (!pHigh && nTarget > std::numeric_limits<uint32_t>::max()) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(pFile->m_fd, static_cast<off_t>(nTarget), SEEK_SET) < 0) {
    Fail(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (pHigh) *pHigh = static_cast<int32_t>(static_cast<uint64_t>(nTarget) >> 32);
  // A low half of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER, so a caller that passes a high half
  // needs this code to tell that position from a failure.
  t_dwLastError = NO_ERROR;
  return static_cast<uint32_t>(nTarget);
}

bool GetFileSizeEx(HANDLE hFile, int64_t* pnSize) {
  CFileObject* pFile = LookUp(hFile);
  if (!pFile) return false;
  if (!pnSize) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (::fstat(pFile->m_fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  *pnSize = st.st_size;
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

uint32_t GetFileSize(HANDLE hFile, uint32_t* pdwHigh) {
  int64_t nSize;
  if (!GetFileSizeEx(hFile, &nSize)) return INVALID_FILE_SIZE;
  if (pdwHigh) *pdwHigh = static_cast<uint32_t>(static_cast<uint64_t>(nSize) >> 32);
  // Size and failure value can coincide here too; NO_ERROR marks the result as a size.
  t_dwLastError = NO_ERROR;
  return static_cast<uint32_t>(nSize);
}

uint32_t GetFileAttributesA(const char* pPath) {
  std::string hostPath;
  if (!HostPathOf(pPath, hostPath)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    Fail(ErrorFromErrno(errno, hostPath));
    return INVALID_FILE_ATTRIBUTES;
  }
  t_dwLastError = ERROR_SUCCESS;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnly(st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributesA(const char* pPath, uint32_t dwAttributes) {
  std::string hostPath;
  if (!HostPathOf(pPath, hostPath)) return false;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, hostPath));
  // Folders carry no read-only attribute here.
  if (S_ISREG(st.st_mode)) {
    const mode_t mode = st.st_mode & 07777;
    // Setting the attribute clears the write bits of owner, group and others, but clearing it
    // restores only the owner's: 0666 becomes 0444 and then 0644.
    const mode_t newMode = (dwAttributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t{0222} : mode | S_IWUSR;
    if (newMode != mode && ::chmod(hostPath.c_str(), newMode) != 0) return Fail(ErrorFromErrno(errno, hostPath));
  }
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

bool DeleteFileA(const char* pPath) {
  std::string hostPath;
  if (!HostPathOf(pPath, hostPath)) return false;
  SOpenFiles& files = OpenFiles();
  std::lock_guard<std::mutex> lock(files.mutex);
  struct stat st;
  // Looks at the name itself, as unlink does, so a symbolic link is judged and removed rather than
  // the file it points to.
  if (::lstat(hostPath.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, hostPath));
  // The host's unlink asks for rights on the folder, not on the file, so the read-only attribute
  // has to be enforced here.
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (ConflictsLocked(files, st, false, false, 0, true)) return Fail(ERROR_SHARING_VIOLATION);
  if (::unlink(hostPath.c_str()) != 0) return Fail(ErrorFromErrno(errno, hostPath));
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

bool MoveFileExA(const char* pExisting, const char* pNew, uint32_t dwFlags) {
  std::string fromPath;
  std::string toPath;
  if (!HostPathOf(pExisting, fromPath) || !HostPathOf(pNew, toPath)) return false;
  SOpenFiles& files = OpenFiles();
  std::lock_guard<std::mutex> lock(files.mutex);
  struct stat from;
  if (::lstat(fromPath.c_str(), &from) != 0) return Fail(ErrorFromErrno(errno, fromPath));
  // A rename needs the same permission from existing opens as a delete does.
  if (ConflictsLocked(files, from, false, false, 0, true)) return Fail(ERROR_SHARING_VIOLATION);
  struct stat to;
  const bool bTargetExists = ::lstat(toPath.c_str(), &to) == 0;
  const bool bSameFile = bTargetExists && to.st_dev == from.st_dev && to.st_ino == from.st_ino;
  // Replacing removes the old target, so it must pass the same checks as in DeleteFileA. They are
  // skipped when both names already refer to one file.
  if (bTargetExists && !bSameFile) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(to.st_mode) || IsReadOnly(to)) return Fail(ERROR_ACCESS_DENIED);
    if (ConflictsLocked(files, to, false, false, 0, true)) return Fail(ERROR_SHARING_VIOLATION);
  }
  int result;
  if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
    result = ::rename(fromPath.c_str(), toPath.c_str());
  } else {
    // Lets the host refuse a target that another process created after the check above.
    result = ::renameat2(AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE);
    // A file system without the no-replace form: the target was seen missing above.
    if (result != 0 && errno == EINVAL) result = ::rename(fromPath.c_str(), toPath.c_str());
  }
  if (result != 0) {
    const int error = errno;
    if (error == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // The source was found earlier, so a missing name is explained by the target's folder.
    return Fail(ErrorFromErrno(error, toPath));
  }
  if ((dwFlags & MOVEFILE_WRITE_THROUGH) && !SyncFolder(ParentFolder(toPath))) return Fail(ErrorFromErrno(errno));
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

bool CreateDirectoryA(const char* pPath, void* /*pSecurityAttributes*/) {
  std::string hostPath;
  if (!HostPathOf(pPath, hostPath)) return false;
  if (::mkdir(hostPath.c_str(), 0777) != 0) {
    const int error = errno;
    // A folder to be created is missing by nature, so ENOENT here speaks of its parent.
    return Fail(error == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error, hostPath));
  }
  t_dwLastError = ERROR_SUCCESS;
  return true;
}

uint32_t GetFullPathNameA(const char* pPath, uint32_t nBufferLength, char* pBuffer, char** ppFilePart) {
  if (ppFilePart) *ppFilePart = nullptr;
  std::string hostPath;
  if (!HostPathOf(pPath, hostPath)) return 0;
  if (hostPath[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
      Fail(ErrorFromErrno(errno));
      return 0;
    }
    hostPath = std::string(cwd) + "/" + hostPath;
  }
  // The name alone: "." and ".." components and doubled separators go, the disk is not
  // asked. Two leading separators (a network-style name) stay as they are.
  const bool bDoubleRoot = hostPath.size() >= 2 && hostPath[1] == '/' && (hostPath.size() == 2 || hostPath[2] != '/');
  // Acts as a stack: a name is pushed and ".." pops the last one, or does nothing at the root.
  // "/a/./b//../c.dat" ends with "a" and "c.dat", giving "/a/c.dat".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < hostPath.size()) {
    const size_t next = hostPath.find('/', i);
    const std::string part = hostPath.substr(i, next == std::string::npos ? std::string::npos : next - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (next == std::string::npos) break;
    i = next + 1;
  }
  const bool bTrailing = hostPath.back() == '/' && !parts.empty();
  std::string full = bDoubleRoot ? "//" : "/";
  for (size_t n = 0; n < parts.size(); ++n) {
    if (n) full += '/';
    full += parts[n];
  }
  if (bTrailing) full += '/';
  if (full.size() + 1 > std::numeric_limits<uint32_t>::max()) {
    Fail(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  const auto nLength = static_cast<uint32_t>(full.size());
  // A missing or short buffer is left untouched, and the result is the size needed with the
  // terminator, whereas success returns the length without it. For "/a/c.dat" that is 9 against 8,
  // so a result not below the buffer size means nothing was copied.
  if (!pBuffer || nBufferLength < nLength + 1) return nLength + 1;
  std::memcpy(pBuffer, full.c_str(), nLength + 1);
  // The last component starts its own length before the end: 8 - 5 = 3 for "/a/c.dat". A path
  // ending in a separator names no file, so the pointer stays null.
  if (ppFilePart && !bTrailing && !parts.empty()) *ppFilePart = pBuffer + (full.size() - parts.back().size());
  t_dwLastError = ERROR_SUCCESS;
  return nLength;
}

uint32_t GetDriveTypeA(const char* pRootPath) {
  if (!pRootPath) return DRIVE_FIXED;  // the root of the working folder
  // Only the bare root, written with either separator, counts as a drive; "C:\" becomes "C:/" and
  // does not.
  return MapHostPath(pRootPath) == "/" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

void SetDiskFreeBytes(int64_t nBytes) {
  std::lock_guard<std::mutex> lock(g_DiskFreeMutex);
  // Zero is a real limit: the next write of at least one byte fails with ERROR_DISK_FULL.
  g_nDiskFreeBytes = nBytes < 0 ? -1 : nBytes;
}

int64_t GetDiskFreeBytes() {
  std::lock_guard<std::mutex> lock(g_DiskFreeMutex);
  return g_nDiskFreeBytes;
}

}  // namespace plat
