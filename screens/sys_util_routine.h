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

#include "app/routine.h"
#include "screens/loaded_save_check.h"

class CSysUtilRoutine final : public IRoutine {
 public:
  void Init(void* pArgs) override;
  void Release() override {}
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  // Steps 0 and 1: black frames; 2: the read starts on the worker's thread; 3: waits
  // for the worker, then takes the file when it was read (a damaged file's copy starts
  // on the worker); 4: waits for the copy, then tells the player; 5: done (result 0).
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
  // What the read found and repaired, and the copy kept of a damaged file.
  CLoadedSaveCheck m_Check;
};

// Registers the screen for kind 13.
void RegisterSysUtilRoutine();
