// Telling the player that the game's data cannot be read: a file of the archive that
// is missing or unreadable, an entry of it that is damaged or cut, and what cannot be
// made without it (a screen, a battle). Each notice names the file on stderr and in a
// message box of the game, which asks whether to go on; the answer No quits the game,
// and so does a box nobody answers (a headless run without a scripted answer). A run
// that quit so ends with kExitCodeGameDataUnreadable.
//
// Each box's text also goes to the application's step log ("message box: ..."),
// followed by the player's choice.
#pragma once

#include <cstdint>

// The quit flag is the routine host's (app/routine.h): a notice is not shown while it
// is set, and the answer No sets it through IRoutineHost::RequestQuit.

// A read of pszPath keeps failing (the file is missing, unreadable or not valid):
// says so and asks whether to try again. True: try again. False: the player chose to
// quit. False at once, with nothing said, while the game quits already. Main thread
// (the file layer hands the question over from the thread that reads).
bool AskToRetryGameDataRead(const char* pszPath);

// What cannot be made of data that could not be read.
enum class EGameDataUse : int32_t {
  kScreen,          // a screen: its name in pszWhat ("title")
  kBattle,          // the battle's set-up (pszWhat is not needed)
  kSharedPictures,  // the pictures every screen draws from: their name in pszWhat
                    // ("common UI sheet")
};

// pszWhat cannot be made because the game's data cannot be read: entry dwFileId of the
// archive's data file, or kNoLinkDataFile when no one entry is known. Says so and asks
// whether to go on (the caller then ends as it does without the data). True: go on.
// False: the player chose to quit. False at once, with nothing said, while the game
// quits already: a load given up for the quit finds no fault in the data. Main thread.
bool TellUnreadableGameData(EGameDataUse eUse, const char* pszWhat, uint32_t dwFileId);

// What kept a screen from being made when its data was whole.
enum class EScreenFault : int32_t {
  kMemory,  // no room in memory for its pictures
  kDevice,  // the graphics device could not make its textures
};

// pszWhat (a screen's name) cannot be shown although its data, entry dwFileId of the
// archive's data file, was read: says what failed (stderr and a box) and asks whether
// to go on, as TellUnreadableGameData does. A No quits with kExitCodeScreenMissing, not
// as a quit over the game data. False at once, with nothing said, while the game quits
// already. Main thread.
bool TellScreenCannotBeMade(EScreenFault eFault, const char* pszWhat, uint32_t dwFileId);

// Whether the player was told in this run that entry dwFileId could not be had (its data
// unreadable, or no memory or textures for it) and chose to go on: a screen that can do
// without the entry goes on without asking again. Main thread.
bool HasGoneOnWithoutEntry(uint32_t dwFileId);

// Whether the player was told of unreadable game data and chose to quit.
bool HasQuitOverGameData();
// Whether the player was told that a screen could not be made and chose to quit.
bool HasQuitOverScreenFault();
// Forgets both, and the entries the player went on without (the start of a run; tests).
void ClearQuitOverGameData();
