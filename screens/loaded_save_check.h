// What a screen that loads the save file does once the save-data worker's read has
// ended, the same at start-up and on the options' load page: the loaded image becomes
// the game data with each value out of its range at its default (the rest as the file
// holds it); a file that is there but not taken exactly as it was (of another size,
// unreadable, or repaired) is kept as a copy on the worker before the screen goes on,
// so nothing can write the save file first; and the player's text says what was reset
// and where the copy is.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/save/save_file_copy.h"
#include "app/save/save_range.h"
#include "platform/file.h"

class CGameData;

class CLoadedSaveCheck {
 public:
  // Forgets the last check.
  void Reset();
  // Right after a read command of the worker has ended: takes the loaded image into
  // pTarget when the read succeeded (CSaveDataWorker::CopyLoadedImageTo) and, when the
  // file needs a copy, starts it on the worker. True when the file was taken.
  bool Take(CGameData* pTarget);
  // Once a frame after Take until it answers true: the copy has ended (at once when
  // none was wanted or the worker could not start it). Then the damage, if any, is
  // named on stderr and in the step log.
  bool Update();

  // The file was there but nothing of it was taken.
  bool IsUnusable() const { return !m_bTaken && m_Finding.eFound != ESaveFileFound::kNone; }

  // The text (CP1251) that tells the player the file was damaged. pszLoadMessage is
  // null at start-up; for a load the player asked for it is the load's own message
  // (loaded or not loaded), which leads the text, and a file not taken leaves the game
  // data as it was.
  std::string ComposeText(const char* pszLoadMessage) const;

  // What the read found, whether the image was taken, what the load repaired, whether
  // the file was there but not taken exactly as it was, and the copy kept of it (empty:
  // none could be made).
  S_SAVE_FILE_FINDING m_Finding;
  bool m_bTaken = false;
  CSaveRepairLog m_RepairLog;
  bool m_bDamaged = false;
  char m_szCopyPath[plat::MAX_PATH] = {};

 private:
  void LogDamage() const;

  bool m_bCopying = false;
};

// The text of ComposeText for a check's findings; the copy's path is null when no copy
// could be made.
std::string ComposeDamagedSaveText(const S_SAVE_FILE_FINDING& finding, const CSaveRepairLog& log,
                                   const char* pszCopyPath, const char* pszLoadMessage);
