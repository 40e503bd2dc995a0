// Two pages of the options screen: the game settings (minimap, subtitles, frame skip)
// and save and load, which writes the whole game data to the save file or reads it
// back through the save-data worker, with a question before and a message after. A
// load that cannot take the file exactly as it is does what the start-up does
// (CLoadedSaveCheck): values out of range at their defaults, the file copied aside
// before the page goes on, and the message says what was reset and where the copy is.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screens/loaded_save_check.h"

class COptionRoutine;
class COptCommand;

// The save page's own message after a load (CP1251).
const char* GetOptLoadedText();

class COptGamePage {
 public:
  enum : int32_t { kOpening = 0, kActive = 1, kClosing = 2, kClosed = 3 };
  static constexpr int32_t kRowCount = 4;

  void Link(COptionRoutine* pOwner, COptCommand* pCommand);
  void Enter();
  // True once the page has closed.
  bool Update();

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  int32_t m_iState = kClosed;
  int32_t m_iCursor = 0;
  int32_t m_iMinimap = 0;
  int32_t m_iSubtitles = 0;
  int32_t m_iFrameSkip = 0;

 private:
  void ShowGuide();
  void Store();
};

class COptSavePage {
 public:
  enum : int32_t {
    kOpening = 0,
    kActive = 1,
    kAsking = 2,
    kWorking = 3,
    kDeclined = 4,
    kReporting = 5,
    kTakingOver = 6,
    kLoadMessage = 7,
    kClosing = 8,
    kClosed = 9,
    kKeepingCopy = 10,  // a load's damaged file is being copied aside on the worker
  };
  enum : int32_t { kSave = 0, kLoad = 1 };

  // Once, from the screen's Init: linked, closed, the message box set up empty.
  void Init(COptionRoutine* pOwner, COptCommand* pCommand);
  void Enter();
  // True once the page has closed.
  bool Update();

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  int32_t m_iState = kClosed;
  int32_t m_iOperation = kSave;  // the cursor
  uint8_t m_byBoxUp = 0;         // the current question or message has been shown
  const char* m_pszShownText = nullptr;  // the text the box was last given
  char m_szReport[128] = {};             // a save's message with the key-map line under it
  // What the last load found and repaired, and the copy kept of a damaged file.
  CLoadedSaveCheck m_LoadCheck;
  // A message longer than the box holds is shown in parts, one after another: the whole
  // text, where the next part begins, and the part shown.
  std::string m_sMessage;
  size_t m_nMessageAt = 0;
  std::string m_sMessagePart;

 private:
  void StepAsking();
  void StepWorking();
  void StepReporting();
  void StepTakingOver();
  void StepLoadMessage();
  void StepKeepingCopy();
  // Shows a message (not a question) in as many parts as the box needs; the first one
  // now, the others by ShowNextMessagePart.
  void ShowMessage(const char* pszText);
  // Shows the next part of the message once the last one is confirmed; false when it
  // was the last.
  bool ShowNextMessagePart();
  // Sets the box up at (280, 240), 720 x 176, with the text, shown at once: a yes/no
  // question (yes preselected, back allowed) or a message waiting for decide; a message
  // of more lines than that holds gets a taller box about the same centre.
  void ShowBox(const char* pszText, bool bQuestion);
};
