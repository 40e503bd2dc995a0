// The file layer's read request: reads a byte range of one file and does not give up
// on a transient failure. A read that fails (file missing, locked, unreadable) is
// tried again, with the pause step between tries so the window stays alive, until it
// succeeds, the application quits or the running background job is asked to stop.
// The player is not left waiting without a word: the first failed try is reported in
// the debug output, and after every kFileTriesBeforeAsking failed tries in a row the
// host asks the player whether to keep trying or quit.
// A file that exists but is too short for the range is damaged rather than busy, so
// that read fails at once instead of waiting for ever.
//
// A request is used by one thread at a time; its handle stays open between reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

class CRetryFile {
 public:
  // Longest path kept, terminating zero included.
  static constexpr size_t kPathSize = plat::MAX_PATH;

  CRetryFile() { Reset(); }
  // Closes the handle when it is still open.
  ~CRetryFile() { Close(); }
  CRetryFile(const CRetryFile&) = delete;
  CRetryFile& operator=(const CRetryFile&) = delete;

  // Position 0, length 0, no destination, empty path, no handle, no music hold. An
  // open handle is forgotten, not closed: call Close first.
  void Reset();
  // Copies at most kPathSize - 1 characters of pPath; "/" and "\" both separate folders.
  void SetPath(const char* pPath);
  const char* GetPath() const { return m_szPath; }
  // Whether every Read holds the music stream while it runs.
  void SetHoldMusic(bool bHoldMusic) { m_bHoldMusic = bHoldMusic; }

  // Opens the file for reading (shared for reading) when no handle is open and reads
  // its size (32-bit). A length of 0 becomes the file size, a longer one is cut to it.
  // True at once when a handle is open.
  bool Open();
  // Reads length bytes from position into the destination; true only when all arrived.
  bool ReadAt();
  // Closes the handle when one is open.
  void Close();
  bool IsOpen() const { return m_hFile != plat::INVALID_HANDLE_VALUE && m_hFile != nullptr; }

  // Reads qwLength bytes (0: the whole file) from qwPosition into pDestination,
  // retrying as described above. One pause step runs before the first try and one
  // after every failed try. False when the application quits, the background job is
  // asked to stop, or the file is shorter than the range (then WasPastEnd()).
  bool Read(void* pDestination, uint64_t qwPosition, uint64_t qwLength);
  // Whether the last Read failed because the file ends before the range does.
  bool WasPastEnd() const { return m_bPastEnd; }

  uint64_t GetPosition() const { return m_qwPosition; }
  uint64_t GetLength() const { return m_qwLength; }
  // The size measured by the last Open.
  uint64_t GetFileSize() const { return m_qwFileSize; }

 private:
  uint64_t m_qwPosition;
  uint64_t m_qwLength;
  plat::HANDLE m_hFile;
  uint8_t* m_pbyDestination;
  char m_szPath[kPathSize];
  bool m_bHoldMusic;
  uint64_t m_qwFileSize;
  bool m_bPastEnd;
};

// Failed tries in a row after which a read asks the player whether to go on: about a
// second of pause frames on the main thread, so a file that is busy for a moment is
// read without a question.
constexpr uint32_t kFileTriesBeforeAsking = 60;

// Counts one failed try of a read of pszPath in *pdwFailedTries: the first is reported
// in the debug output; every kFileTriesBeforeAsking-th has the host ask the player.
// True means give up: the player chose to quit.
bool NoteFailedFileTry(const char* pszPath, uint32_t* pdwFailedTries);

// The pause step between two tries of a read. True means give up: the application is
// quitting. Otherwise, while a background job is registered (it may own the device
// and its thread must not draw) it sleeps 1 ms; else it presents one black frame and
// takes one turn of the message pump through the registered host (nothing without
// one), or, on a thread that hands its frames over, has them drawn there.
bool WaitForFileRetry();

// The pause step's frame on the calling thread: one black frame and one pump turn
// through the host; nothing while a background job is registered or without a host.
void RunFilePauseFrame();

// A thread that must not touch the device or the window (a file worker) sets this for
// itself: its pause steps call pfnForward(pContext) instead of drawing, which returns
// once the frame has been drawn by the thread the worker serves. Null draws here.
using PFN_FILE_PAUSE_FORWARD = void (*)(void* pContext);
void SetFilePauseForwarder(PFN_FILE_PAUSE_FORWARD pfnForward, void* pContext);
