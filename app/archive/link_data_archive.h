// The game-data archive: every asset the game reads, in one index
// "./LINKDATA_RU.IDX" and one data file "LINKDATA_RU.BIN" in the working folder,
// named by a file identifier from 0 to 1,571 (layout in app/archive/link_data_format.h).
//
// The index is read once at start-up into a table of 1,572 entries and a copy of its
// tail (the block lists). Each load reads the entry from the data file again: plain
// entries straight into the destination in chunks of at most 1 MiB, with a pause
// after each chunk that gives the other thread time; compressed entries through the
// file workers (app/archive/file_workers.h). Loads come from the main thread and from the
// background job; one runs at a time.
#pragma once

#include <cstdint>

#include "app/archive/link_data_format.h"
#include "app/archive/retry_file.h"
#include "platform/os.h"

// Plain entries are read in chunks of at most this many bytes.
constexpr uint32_t kLinkDataChunkSize = 1048576;
// Pause after each plain chunk, in milliseconds: while the loading screen runs (so the
// job's reads stay fast), during the game system's start-up, and otherwise.
constexpr uint32_t kLinkDataChunkSleepLoading = 1;
constexpr uint32_t kLinkDataChunkSleepStartup = 0;
constexpr uint32_t kLinkDataChunkSleepDefault = 50;

// The loading flag (0 or 1): set while the loading screen runs.
void SetLinkDataLoadingFlag(int32_t nLoading);
int32_t GetLinkDataLoadingFlag();
// The start-up mode flag: set while the game system initialises.
void SetLinkDataStartupMode(bool bStartup);
bool GetLinkDataStartupMode();

class CLinkDataArchive {
 public:
  // Built with an empty table and no tail.
  CLinkDataArchive();
  // Closes the data file if it is still open.
  ~CLinkDataArchive();
  CLinkDataArchive(const CLinkDataArchive&) = delete;
  CLinkDataArchive& operator=(const CLinkDataArchive&) = delete;

  // Clears the table (freeing a tail left from an earlier open), sets up the
  // data-file request ("./LINKDATA_RU.BIN", holding the music while it reads, opened
  // by the first load) and reads the index. False only when the application quit
  // (or the player chose to quit) while the index could not be read, or memory for it
  // could not be had.
  bool Open();
  // Waits, one pause step per try, until the index exists and is a valid archive
  // index (at least its record table long, its entries inside 4 GiB of data file),
  // then builds the table and copies the tail; the player is asked whether to keep
  // waiting as for any read that keeps failing (NoteFailedFileTry). False when the
  // application quits meanwhile or the index does not fit the game heap.
  bool ReadIndex();

  // Loads entry dwId into pbyDestination, or into a new 16-byte aligned block of the
  // game heap when it is null; returns the destination, or null. An offset at or past
  // the entry's size reads from 0; dwLength 0, or more than is left, reads to the
  // end. Compressed entries are always loaded whole: a range that is not the whole
  // entry is refused. Null at once for an identifier past 1,571, while the background
  // job is asked to stop or the application quits; null when the entry is damaged or
  // the read gives up, after freeing what was allocated here. A caller's destination
  // may then hold part of the entry.
  uint8_t* Load(uint32_t dwId, uint8_t* pbyDestination, uint32_t dwOffset, uint32_t dwLength);
  // The entry's size (decoded size of a compressed entry); 0 for an identifier past
  // 1,571.
  uint32_t GetFileSize(uint32_t dwId) const;
  // Frees the tail and closes the data file.
  void Close();

 private:
  // The loads' lock is a semaphore of one count rather than a mutex, so a thread
  // waiting for it is seen as waiting by the test clock.
  class CLoadLock;

  uint8_t* LoadLocked(uint32_t dwId, uint8_t* pbyDestination, uint32_t dwOffset, uint32_t dwLength);
  void FreeTail();

  CRetryFile m_DataFile;
  S_LINKDATA_ENTRY m_aEntries[kLinkDataFileCount];
  bool m_bOpen = false;  // an index is read and the data file named; Close clears it
  uint8_t* m_pbyTail = nullptr;  // 16-byte aligned, from the game heap
  uint32_t m_dwTailSize = 0;
  plat::HANDLE m_hLoadLock = nullptr;
};

// The archive, built on first use.
CLinkDataArchive* GetLinkDataArchive();

// Start-up: opens the archive and starts the file workers. False when the
// application quit before the index could be read, or the archive or its workers
// could not be set up (then everything is closed again).
bool OpenLinkDataArchive();
// Shut-down: stops both file workers, then closes the archive.
void CloseLinkDataArchive();
// CLinkDataArchive::Load on the archive.
uint8_t* LoadLinkDataFile(uint32_t dwId, uint8_t* pbyDestination, uint32_t dwOffset, uint32_t dwLength);
uint32_t GetLinkDataFileSize(uint32_t dwId);

// Whether loads are refused now because the game quits or the background job is asked
// to stop. A load that failed meanwhile found nothing wrong with the data: its reader
// says nothing of missing or damaged data. Any thread.
bool IsLinkDataLoadRefused();

// The last archive entry found unreadable since the last take, so that what the
// player is told can name it: a load that gave up on a damaged or cut entry notes it
// (a load given up for a quit or a stop request does not), and so does a reader that
// finds the bytes of an entry damaged. kNoLinkDataFile when there is none. Any thread.
constexpr uint32_t kNoLinkDataFile = 0xFFFFFFFFu;
void NoteUnreadableLinkDataFile(uint32_t dwId);
// The noted entry, or kNoLinkDataFile; the note is cleared.
uint32_t TakeUnreadableLinkDataFile();

// Holder of one whole file loaded into the game heap.
class CLoadedFile {
 public:
  // Loads the whole entry; keeps and returns the pointer, and owns it when not null.
  uint8_t* Load(uint32_t dwId);
  // Frees the data to the game heap when owned, and forgets it.
  void Release();

  uint8_t* m_pbyData = nullptr;
  bool m_bOwned = false;
};
