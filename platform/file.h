// Files with result codes, shaped after the calls the game makes: a file is a
// HANDLE (closed with CloseHandle), failures return INVALID_HANDLE_VALUE or false and
// leave a code for GetLastError.
//
// Paths are host paths given with `\` or `/` as the folder separator. Sharing modes
// are honoured between the handles of this process: an open that conflicts with an
// open handle, and a delete or rename of a file open without FILE_SHARE_DELETE, fail
// with ERROR_SHARING_VIOLATION. Handles of other processes are not seen.
// A file without write permission for its owner carries the read-only attribute,
// and writes to it are refused even where the host would allow them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel_object.h"

namespace plat {

// --- last error (per thread; also set by the memory and window calls) --------
uint32_t GetLastError();
void SetLastError(uint32_t dwError);

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t NO_ERROR = 0;
constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_NOT_SAME_DEVICE = 17;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_NEGATIVE_SEEK = 131;
constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t ERROR_BAD_PATHNAME = 161;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;

// Longest path the game's buffers hold, terminating zero included.
constexpr uint32_t MAX_PATH = 260;

// --- CreateFileA ---------------------------------------------------------------
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;

constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t FILE_SHARE_DELETE = 0x4;

constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// Hints the host does not need; accepted and ignored.
constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr uint32_t FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

// Opens or creates a file. Access is GENERIC_READ and/or GENERIC_WRITE; a new file
// gets FILE_ATTRIBUTE_READONLY from the attributes when it is asked for. On success
// with CREATE_ALWAYS or OPEN_ALWAYS the last error is ERROR_ALREADY_EXISTS when the
// file existed, else 0. Folders cannot be opened (ERROR_ACCESS_DENIED).
HANDLE CreateFileA(const char* pPath, uint32_t dwDesiredAccess, uint32_t dwShareMode, void* pSecurityAttributes,
                   uint32_t dwCreationDisposition, uint32_t dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to nToRead bytes; at the end of the file it succeeds with 0 bytes.
bool ReadFile(HANDLE hFile, void* pBuffer, uint32_t nToRead, uint32_t* pnRead, void* pOverlapped);
// Writes nToWrite bytes; a full disk fails with ERROR_DISK_FULL and the count written.
bool WriteFile(HANDLE hFile, const void* pBuffer, uint32_t nToWrite, uint32_t* pnWritten, void* pOverlapped);
// Pushes written data to the disk (the handle needs write access).
bool FlushFileBuffers(HANDLE hFile);

constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Moves the file position; a position before the start fails with ERROR_NEGATIVE_SEEK.
bool SetFilePointerEx(HANDLE hFile, int64_t nDistance, int64_t* pnNewPosition, uint32_t dwMoveMethod);
// 32-bit form: with pHigh the distance is (*pHigh << 32 | lDistance) and *pHigh gets
// the high half of the new position; without it lDistance is a signed distance.
// Returns the low half of the new position, or INVALID_SET_FILE_POINTER with the
// error set (a successful result of 0xFFFFFFFF leaves the last error 0).
uint32_t SetFilePointer(HANDLE hFile, int32_t lDistance, int32_t* pHigh, uint32_t dwMoveMethod);
bool GetFileSizeEx(HANDLE hFile, int64_t* pnSize);
// Low half of the size (high half to *pdwHigh when given), or INVALID_FILE_SIZE with
// the error set (a real low half of 0xFFFFFFFF leaves the last error 0).
uint32_t GetFileSize(HANDLE hFile, uint32_t* pdwHigh);

// --- names in folders ------------------------------------------------------------
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY without owner write
// permission, FILE_ATTRIBUTE_NORMAL for a plain writable file; INVALID_FILE_ATTRIBUTES
// when the name does not exist.
uint32_t GetFileAttributesA(const char* pPath);
// Only the read-only attribute has an effect: set, it removes every write
// permission; cleared, it gives the owner write permission back.
bool SetFileAttributesA(const char* pPath, uint32_t dwAttributes);
// Deletes a file (not a folder); a read-only file is refused with ERROR_ACCESS_DENIED.
// A symbolic link is deleted itself, not its target.
bool DeleteFileA(const char* pPath);

constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr uint32_t MOVEFILE_COPY_ALLOWED = 0x2;
constexpr uint32_t MOVEFILE_WRITE_THROUGH = 0x8;
// Renames a file or folder in one step. Without MOVEFILE_REPLACE_EXISTING an existing
// target fails with ERROR_ALREADY_EXISTS; a read-only target is never replaced
// (ERROR_ACCESS_DENIED). MOVEFILE_WRITE_THROUGH also makes the new name durable
// before returning. Moves between file systems are not supported (ERROR_NOT_SAME_DEVICE).
bool MoveFileExA(const char* pExisting, const char* pNew, uint32_t dwFlags);

// Creates one folder; its parent must exist (ERROR_PATH_NOT_FOUND), and an existing
// name fails with ERROR_ALREADY_EXISTS.
bool CreateDirectoryA(const char* pPath, void* pSecurityAttributes);

// The full name of a path as the host spells it: `/` separators, relative to the
// working folder when it is not absolute, "." and ".." resolved by name alone (the
// disk is not asked), so names on this host never start with a drive letter. Returns
// the length without the terminating zero; when the buffer is too small (or null), the
// size it needs with the zero, and the buffer is not touched. *ppFilePart, when given,
// points at the last name in the buffer (null when the path ends with a separator).
// 0 with the error set for a null or empty path.
uint32_t GetFullPathNameA(const char* pPath, uint32_t nBufferLength, char* pBuffer, char** ppFilePart);

constexpr uint32_t DRIVE_UNKNOWN = 0;
constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr uint32_t DRIVE_REMOVABLE = 2;
constexpr uint32_t DRIVE_FIXED = 3;
constexpr uint32_t DRIVE_REMOTE = 4;
constexpr uint32_t DRIVE_CDROM = 5;
constexpr uint32_t DRIVE_RAMDISK = 6;
// Kind of the drive whose root is given. The host has one root, "/" (or null for the
// working folder's): DRIVE_FIXED; anything else, such as "C:\\", is no root here:
// DRIVE_NO_ROOT_DIR.
uint32_t GetDriveTypeA(const char* pRootPath);

// A game path as the host spells it: every `\` becomes `/`.
std::string MapHostPath(const char* pPath);

}  // namespace plat
