// What the read of the save file found, and the copy that keeps a save file the game
// could not take as it was: its bytes exactly as they lie on the disk, beside it under
// a name that says so, made before anything writes the save file again. Both run on
// the save-data worker's thread.
#pragma once

#include <cstdint>

#include "platform/file.h"

enum class ESaveFileFound : uint8_t {
  kNone,        // there is no save file
  kWhole,       // a file of the image's size, read whole
  kWrongSize,   // a file of another size: empty, cut short or too long
  kUnreadable,  // a file that could not be opened or read
};

struct S_SAVE_FILE_FINDING {
  ESaveFileFound eFound = ESaveFileFound::kNone;
  int64_t nSize = -1;  // the file's size when it could be asked; -1 otherwise
};

// Why "save.dat" could not be read, asked after a read that failed: no file, a file of
// another size, or one that cannot be opened or read.
S_SAVE_FILE_FINDING FindWhySaveFileWasNotRead();

// The copies are "save.dat.damaged-1", "save.dat.damaged-2" and so on in the save folder.
inline constexpr char kDamagedSaveCopyPrefix[] = "save.dat.damaged-";
constexpr uint32_t kDamagedSaveCopyLimit = 9999;

// Keeps "save.dat" byte for byte as "save.dat.damaged-<n>" in the save folder, one copy
// for each content: the names are walked from 1, and the first one that already holds
// exactly the file's bytes is named and no new copy made; otherwise the file is copied
// to the first number that names nothing there, so an earlier copy is never written
// over. (Copies past a missing number, one the player removed, are not compared.)
// True with the copy's path as the host spells it in szPath. False, with szPath empty
// and no part of a new copy left, when the file cannot be read, every name up to the
// limit is taken, the path would not fit, or the copy cannot be written (a full disk).
bool CopyDamagedSaveFile(char (&szPath)[plat::MAX_PATH]);
