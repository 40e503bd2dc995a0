// Small operating-system services of the application core: the save folder and the
// save file, plain file calls with result codes for the file layer, a wait on a
// handle, a probe of the largest memory block the system grants, and a local-time
// stamp for the save slots. All are synchronous and run on the calling thread (the
// save routines on the save-data worker's thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "platform/os.h"

// --- result codes -------------------------------------------------------------------
constexpr uint32_t kSaveFileResultFailed = 0x8002B407u;  // save-file read or write failed
constexpr uint32_t kPlatformFileResultFailed = 49;       // a plain file call failed
constexpr uint32_t kPlatformFileResultBadHandle = 17;    // a size query on an invalid handle
constexpr uint32_t kWaitResultNullHandle = 0x80010005u;  // a wait on a null handle
constexpr uint32_t kWaitResultTimedOut = 0x8001000Bu;    // a wait that timed out
constexpr uint32_t kWaitResultFailed = 51;               // any other failed wait

// --- save folder and save file ------------------------------------------------------
// The save file is the game data's persistent image, byte for byte.
constexpr uint32_t kSaveFileSize = 212248;
// Save folder under the user's documents folder; `\` is the platform's separator.
inline constexpr char kSaveFolderSuffix[] = "\\VARNEK\\TORVALEN 6\\Savedata\\";
inline constexpr char kSaveFileName[] = "save.dat";
// A save is written here in full, flushed, then renamed over the save file, so a
// crash or a failure mid-write leaves the previous save as it was. As long as the
// save file's name, so a folder that holds one can hold the other.
inline constexpr char kSaveTempFileName[] = "save.tmp";

// Writes the save folder's path (ending in a separator) into pBuffer, which holds
// plat::MAX_PATH characters; the documents folder is created when missing. False,
// with the buffer left as it was, when the documents folder cannot be found or the
// path would not fit.
bool GetSaveFolderPath(char* pBuffer);
// Whether the save folder exists. Does not touch the process's current folder, which
// other threads rely on for relative archive paths.
bool SaveFolderExists();
// True when the save folder exists or could be made with all its missing parents.
bool EnsureSaveFolder();
// Opens the file a save is written to (the temporary file beside "save.dat"), created
// anew for writing and not shared. Makes the save folder first and clears a read-only
// attribute of "save.dat" so the finished save can replace it. The invalid handle on
// failure. WriteSaveFile is the way to write a save; this is its first step.
plat::HANDLE OpenSaveFileForWrite();
// Opens the existing "save.dat" for reading, shared for reading; the invalid handle
// when it cannot be opened.
plat::HANDLE OpenSaveFileForRead();
// Whether "save.dat" can be opened for reading.
bool SaveFileExists();
// Reads "save.dat" into pImage (kSaveFileSize bytes). 0 on success; kSaveFileResultFailed
// when the file is missing, cannot be read or is not exactly kSaveFileSize bytes long,
// and then pImage keeps what it held.
uint32_t ReadSaveFile(void* pImage);
// Writes the kSaveFileSize bytes at pImage as "save.dat": to the temporary file,
// flushed, then renamed over the old file. 0 on success, else kSaveFileResultFailed
// with the previous "save.dat" unchanged.
uint32_t WriteSaveFile(const void* pImage);

// --- plain file calls for the file layer --------------------------------------------
constexpr uint32_t kPlatformFileMaxPath = plat::MAX_PATH - 1;
// OpenPlatformFile flag: open for reading and writing and truncate the existing file.
constexpr uint32_t kPlatformFileOpenWrite = 0x1;

// Size query result: the first word is reserved (0), the second is the size.
struct S_PLATFORM_FILE_SIZE {
  uint64_t qwReserved;
  uint64_t qwSize;
};
static_assert(sizeof(S_PLATFORM_FILE_SIZE) == 16);

// Opens an existing file, shared for reading: for reading, or with kPlatformFileOpenWrite
// for reading and writing, truncated to zero bytes. "/" in the path counts as "\".
// The invalid handle on failure or for a path longer than kPlatformFileMaxPath.
plat::HANDLE OpenPlatformFile(const char* pPath, uint32_t dwFlags);
// kPlatformFileResultBadHandle (result zeroed) for a handle that is not an open file;
// otherwise 0 with the low 32 bits of the size (files of 4 GiB or more are not
// supported).
uint32_t GetPlatformFileSize(plat::HANDLE hFile, S_PLATFORM_FILE_SIZE* pResult);
// Moves the file position to qwOffset from the start: 0 with the new position in
// *pqwPosition, or kPlatformFileResultFailed.
uint32_t SeekPlatformFile(plat::HANDLE hFile, uint64_t qwOffset, uint64_t* pqwPosition);
// One system read or write: 0 with the bytes transferred in *pqwDone, or
// kPlatformFileResultFailed (*pqwDone then holds what was transferred before the error).
uint32_t ReadPlatformFile(plat::HANDLE hFile, void* pBuffer, uint32_t dwCount, uint64_t* pqwDone);
uint32_t WritePlatformFile(plat::HANDLE hFile, const void* pBuffer, uint32_t dwCount, uint64_t* pqwDone);

// Waits for a handle without time-out: 0 when it was signalled, kWaitResultNullHandle
// for a null handle (no wait), kWaitResultTimedOut, or kWaitResultFailed.
uint32_t WaitForHandle(plat::HANDLE hObject);

// --- local-time stamp of the save slots ---------------------------------------------
struct S_LOCAL_TIME_STAMP {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint32_t dwMicroseconds;  // milliseconds * 1000
};
static_assert(sizeof(S_LOCAL_TIME_STAMP) == 16);
static_assert(offsetof(S_LOCAL_TIME_STAMP, wSecond) == 10);
static_assert(offsetof(S_LOCAL_TIME_STAMP, dwMicroseconds) == 12);

// Fills the stamp from the local time: 0, or -1 for a null stamp.
int32_t GetLocalTimeStamp(S_LOCAL_TIME_STAMP* pStamp);

// --- memory probe -------------------------------------------------------------------
// Finds the largest block the system grants (to 64 KiB, up to 512 MiB) by bisection.
// The first call returns 256 MiB when more than that can be had in one block, else 0,
// and keeps the rest as its baseline; later calls return how far the largest block
// now exceeds that baseline (0 when it does not).
uint32_t ProbeLargestAllocation();
// The largest block size the last probe was granted (0 before the first probe).
uint32_t GetLastProbedLargestBlock();

// Memory left outside the block-heap region, and the region's unit.
constexpr uint32_t kHeapRegionHeadroom = 8u << 20;
constexpr uint32_t kHeapRegionUnit = 1u << 20;
// Size of the block-heap region from the start-up's first probe: (probe - 8 MiB) in
// whole MiB. When the probe gave 0 (no block above 256 MiB) or too little for that,
// the region is sized from dwLargestBlock, the largest block the probe was granted
// (GetLastProbedLargestBlock), by the same rule, so it can still be allocated; when
// even that leaves nothing, the region is one unit (1 MiB).
uint32_t ComputeHeapRegionSize(uint32_t dwProbeResult, uint32_t dwLargestBlock);
