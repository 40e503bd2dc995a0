// The file layer's read request: reads a byte range of one file and does not give up
// on a transient failure. A read that fails (file missing, locked, unreadable) is
// tried again, with the pause step between tries so the window stays alive, until it
// succeeds, the application quits or the running background job is asked to stop.
// The player is not left waiting without a word: the first failed try is reported in
// the debug output, and once the tries have failed for kFileRetryMsBeforeAsking in a
// row the host asks the player whether to keep trying or quit, on the main thread
// whichever thread reads.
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

// Time of failed tries in a row after which a read asks the player whether to go on,
// and again after each Yes: a file that is busy for a moment is read without a
// question. Time, not tries: a try waits a frame on the main thread but 1 ms while a
// background job runs.
constexpr uint32_t kFileRetryMsBeforeAsking = 1000;
// The pause step after a failed try lasts at least this long on a thread that draws
// (or has its frames drawn): about a frame, so a missing file does not spin a processor.
constexpr uint32_t kFileRetryFrameMs = 16;

// A read's failed tries in a row: how many, and the clock (GetTickCount) at the first
// one since the last question.
struct S_FAILED_FILE_TRIES {
  uint32_t dwCount = 0;
  uint32_t dwSinceTick = 0;
};

// Counts one failed try of a read of pszPath in *pTries: the first is reported in the
// debug output; once tries have failed for kFileRetryMsBeforeAsking since the first
// (or since the last Yes) the player is asked (AskToRetryFailingFileRead). True means
// give up: the player chose to quit.
bool NoteFailedFileTry(const char* pszPath, S_FAILED_FILE_TRIES* pTries);

// Asks the player, through the host, whether to keep trying a read of pszPath; always
// on the main thread, as the box takes the window as its parent: a file worker hands
// the question to the thread whose load it serves, the background job to the main
// thread at its next hand-over point (CBackgroundJob::CallOnMainThread), and each waits
// for the answer. True: try again (also without a host, and without a question once
// the background job is asked to stop, which ends the read). False: the player chose
// to quit.
bool AskToRetryFailingFileRead(const char* pszPath);

// The pause step between two tries of a read. True means give up: the application is
// quitting. Otherwise, while a background job is registered (it may own the device
// and its thread must not draw) it sleeps 1 ms; else it presents one black frame and
// takes one turn of the message pump through the registered host (nothing without
// one), or, on a thread that hands its frames over, has them drawn there.
bool WaitForFileRetry();
// The pause step after a failed try: WaitForFileRetry, lengthened to kFileRetryFrameMs
// where it drew (or had drawn) a frame.
bool WaitAfterFailedFileTry();

// The pause step's frame on the calling thread: one black frame and one pump turn
// through the host; nothing while a background job is registered or without a host.
void RunFilePauseFrame();

// A thread that must not touch the device or the window (a file worker) sets this for
// itself: its pause steps and its questions go to pfnForward(pContext, pszAskPath)
// instead, which returns once the thread the worker serves has drawn the frame
// (pszAskPath null; the result is not used) or asked the player about pszAskPath
// (AskToRetryFailingFileRead there; the result is the answer). Null: here.
using PFN_FILE_PAUSE_FORWARD = bool (*)(void* pContext, const char* pszAskPath);
void SetFilePauseForwarder(PFN_FILE_PAUSE_FORWARD pfnForward, void* pContext);
