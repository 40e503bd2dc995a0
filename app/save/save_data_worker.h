// The save-data worker: reads and writes the save file (and the two players' key maps)
// on a thread of its own, so a screen keeps drawing while the disk works.
//
// Protocol of every caller, all on the main thread:
// - to save: StoreGameData(current game data), then Start(kCommandWrite);
// - to load: Start(kCommandReadAll) (save file and key maps) or Start(kCommandReadSave);
// - every frame: IsBusy(); while it is true, keep drawing;
// - then GetResult(); after a load, CopyLoadedImageTo(current game data), which only
//   copies after a successful read (a failed load leaves the game data as it was) and
//   puts a value out of its range back to its default (CGameData::AssignLoadedImage);
//   GetReadFinding says what the read found;
// - a load that did not take the file exactly as it was keeps a copy of it first:
//   Start(kCommandKeepDamagedCopy), then GetResult() and GetDamagedCopyPath() (the
//   screens do both through CLoadedSaveCheck).
// The worker's own game data is the file buffer; it belongs to the worker thread from
// Start until IsBusy has answered false.
#pragma once

#include <cstdint>

#include "app/save/game_data.h"
#include "app/save/save_file_copy.h"
#include "platform/os.h"

namespace zeb2 {
class CDX9CriticalSection;
}

// The key-map file routines (one key map per player, 0 and 1). The key-map module
// registers them; while none are registered the key-map steps of the commands are
// skipped. Their outcome never changes a command's result; a write that fails is kept
// apart (GetKeyMapsWriteFailed), so a screen can tell the player the key maps were lost.
struct S_KEY_MAP_FILE_ROUTINES {
  void (*pfnRead)(uint32_t dwPlayer) = nullptr;
  bool (*pfnWrite)(uint32_t dwPlayer) = nullptr;  // true when the map reached its file
};
void SetKeyMapFileRoutines(const S_KEY_MAP_FILE_ROUTINES& routines);

class CSaveDataWorker {
 public:
  enum : uint32_t {
    kCommandWrite = 0,     // save file from the image, then key maps 0 and 1
    kCommandReadAll = 1,   // save file into the image, then key maps 0 and 1
    kCommandReadSave = 2,  // save file into the image only
    kCommandWriteAgain = 3,  // exactly as kCommandWrite
    kCommandKeepDamagedCopy = 4,  // the save file kept aside byte for byte (CopyDamagedSaveFile)
  };
  static constexpr uint32_t kThreadStackSize = 16384;

  CSaveDataWorker();
  CSaveDataWorker(const CSaveDataWorker&) = delete;
  CSaveDataWorker& operator=(const CSaveDataWorker&) = delete;

  // Once at start-up, with the engine system up: makes the lock and points the file
  // buffer at the image. False when the engine system cannot make the lock.
  bool Init();
  // At shut-down: waits for a running command, then releases the lock.
  void Release();

  // Starts a command on a new thread. Dropped (false) while a command runs, before Init,
  // or when no thread can be made (the result then reads false).
  bool Start(uint32_t dwCommand);
  bool IsBusy();
  // The last command's outcome; meaningful once IsBusy has answered false.
  bool GetResult();
  void ClearResult();
  // Whether the last write command failed to write a key map, whatever the save file
  // did; false after any other command. Meaningful once IsBusy has answered false.
  bool GetKeyMapsWriteFailed();
  // Blocks until the running command (if any) has finished and its thread has ended.
  void WaitUntilIdle();

  // The file buffer. Touch it only while no command runs.
  CGameData& GetImage() { return m_Image; }
  // Copies the current game data in before a save; refused while a command runs.
  bool StoreGameData(const CGameData& source);
  // After a successful read (kCommandReadAll or kCommandReadSave) copies the image into
  // the target, each value out of its range given its default and noted in pLog (may
  // be null; CGameData::AssignLoadedImage). Otherwise, or while a command runs, false
  // and the target is left untouched.
  bool CopyLoadedImageTo(CGameData* pTarget, CSaveRepairLog* pLog = nullptr);
  // What the last read command found of the save file (kNone after other commands).
  // Meaningful once IsBusy has answered false.
  S_SAVE_FILE_FINDING GetReadFinding();
  // The path of the copy the last kCommandKeepDamagedCopy made or found holding the
  // file's bytes; empty when there is none or another command ran last. Meaningful once IsBusy has answered false.
  const char* GetDamagedCopyPath();

  // The worker thread's work: runs a command and clears busy.
  void Run(uint32_t dwCommand);

 private:
  bool ReadBusy();

  CGameData m_Image;
  zeb2::CDX9CriticalSection* m_pLock = nullptr;
  uint8_t* m_pbyBuffer = nullptr;
  uint32_t m_dwSize = 0;
  bool m_bInitialised = false;
  bool m_bBusy = false;    // guarded by m_pLock
  bool m_bResult = false;  // written by the worker before it clears busy
  bool m_bKeyMapsWriteFailed = false;  // likewise
  S_SAVE_FILE_FINDING m_ReadFinding;      // likewise
  char m_szDamagedCopyPath[plat::MAX_PATH] = {};  // likewise
  // Kept so that shut-down can wait for a save to reach the disk.
  plat::HANDLE m_hThread = nullptr;
  uint32_t m_dwLastCommand = 0xFFFFFFFFu;
};

// The one worker, built on first use.
CSaveDataWorker* GetSaveDataWorker();
// The worker thread's entry; the command is the parameter.
uint32_t SaveDataThreadProc(void* pParameter);
// For the exit path: waits until a running save or load has finished.
void WaitForSaveDataWorker();
