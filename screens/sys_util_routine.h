// The start-up screen (routine kind 13). The start-up runs it once, after the archive
// and the file workers exist and before the display settings are applied: it reads
// "save.dat" through the save-data worker and, when that succeeds, makes the file the
// current game data, so the settings, volumes and unlocks of the previous run apply
// from the first frame. It shows only black frames.
//
// A file it cannot take exactly as it is (of another size, unreadable, or holding
// values out of their range, which get their defaults while every other value is kept)
// is copied aside byte for byte on the worker before anything can write the save file
// again, and the player is told in a message box what was reset and where the copy is.
#pragma once

#include <cstdint>
#include <string>

#include "app/routine.h"
#include "app/save/save_file_copy.h"
#include "app/save/save_range.h"

class CSysUtilRoutine final : public IRoutine {
 public:
  void Init(void* pArgs) override;
  void Release() override {}
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  // Steps 0 and 1: black frames; 2: the read starts on the worker's thread; 3: waits
  // for the worker, then takes the file when it was read; 4: a damaged file's copy
  // starts on the worker; 5: waits for it, then tells the player; 6: done (result 0).
  void Update() override;
  void Draw() override {}
  // Its own loop: update, present, one black scene, then the quit and finished tests.
  // Neither paced nor pumping messages. Returns the result (3 when quitting).
  int32_t Run() override;

  void* m_pArgs = nullptr;  // kept, not read
  int32_t m_iStep = 0;
  // Frames presented by the last Run, and whether the save file was taken.
  uint32_t m_dwFramesPresented = 0;
  bool m_bSaveRead = false;
  // What the read found, what the load repaired, whether the file was there but not
  // taken exactly as it was, and the copy kept of it (empty: none could be made).
  S_SAVE_FILE_FINDING m_Finding;
  CSaveRepairLog m_RepairLog;
  bool m_bSaveDamaged = false;
  char m_szCopyPath[plat::MAX_PATH] = {};
};

// The message box text (CP1251) that tells the player the save file was damaged: what
// the read found, what was reset or dropped, and the copy's path (null: no copy could
// be made).
std::string ComposeDamagedSaveText(const S_SAVE_FILE_FINDING& finding, const CSaveRepairLog& log,
                                   const char* pszCopyPath);

// Registers the screen for kind 13.
void RegisterSysUtilRoutine();
