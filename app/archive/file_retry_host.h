// What the file layer needs from the application while a read waits for its file:
// the quit flag, one black frame and one turn of the message pump (the pause step),
// the player's word on a read that keeps failing, and the music stream's hold around
// each read of the archive's data file. The application and the music manager
// implement these and register them at start-up; the file layer sits below both and
// only sees the interfaces.
#pragma once

// The pause step's view of the application.
class IFileRetryHost {
 public:
  virtual ~IFileRetryHost() = default;
  // Whether the application is quitting. Called from the loading thread and from the
  // file workers, so it must be safe on any thread.
  virtual bool IsQuitRequested() = 0;
  // Presents one frame cleared to opaque black with depth 1.0. Called only on the
  // thread that owns the device while no background job is registered.
  virtual void DrawBlackFrame() = 0;
  // Handles the calling thread's pending window messages without waiting for more.
  virtual void PumpMessages() = 0;
  // A read of the file at pszPath has failed for kFileRetryMsBeforeAsking in a row (a
  // missing, unreadable or invalid file): tells the player and asks whether to keep
  // trying. True: the read tries again; false: the player chose to quit, and the host
  // has set its quit flag. Called on the main thread only, whichever thread reads: the
  // file workers and the background job hand the question over
  // (AskToRetryFailingFileRead). A host that cannot ask keeps trying.
  virtual bool AskToRetryFailingRead(const char* pszPath) {
    (void)pszPath;
    return true;
  }
};

// Registers the host (null: none). Without a host the pause step never quits and
// neither draws nor pumps, so a read waits for its file until the background job is
// asked to stop.
void SetFileRetryHost(IFileRetryHost* pHost);
IFileRetryHost* GetFileRetryHost();

// The music stream's hold: a streaming music track stops refilling while the archive
// reads, so the two do not compete for the disk. Holds nest; calls come from the
// thread that reads (a file worker included).
class IFileReadMusicHold {
 public:
  virtual ~IFileReadMusicHold() = default;
  virtual void Hold() = 0;
  virtual void Unhold() = 0;
};

// Registered while the music manager exists; null otherwise.
void SetFileReadMusicHold(IFileReadMusicHold* pHold);
IFileReadMusicHold* GetFileReadMusicHold();
