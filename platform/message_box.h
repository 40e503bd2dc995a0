// Message boxes. Text and caption are CP1251 (the game's runtime text); each box is
// recorded in UTF-8 and also written to stderr, since the headless back end has no
// screen to show it on. The answer comes from a queue that tests fill; with none
// queued, the windowed back end shows the box and takes the user's answer, and the
// headless one gives the answer that commits to nothing (see MessageBoxA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

// Buttons (low four bits of the type).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
// Icons.
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button, modality and placement (recorded only).
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_APPLMODAL = 0x0000;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows (records) a box and returns the next queued answer. With none queued, the
// answer is the one that commits to nothing, so a stray box never confirms an
// action: IDOK for OK boxes, IDCANCEL where a Cancel button exists, IDNO for Yes/No,
// IDABORT for Abort/Retry/Ignore. A null caption reads "Error". Returns 0
// (ERROR_INVALID_PARAMETER) for an unknown button set. A queued answer that is not a
// button of the box is a fault of the test script and ends the process.
int MessageBoxA(HWND hWnd, const char* pText, const char* pCaption, uint32_t uType);

// Queues the answer for the next box (first queued, first used).
void QueueMessageBoxAnswer(int nAnswer);

struct SMessageBoxRecord {
  HWND hWnd;
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  uint32_t uType;
  int nAnswer;
};
std::vector<SMessageBoxRecord> GetMessageBoxRecords();
// Forgets the recorded boxes and any answers still queued.
void ClearMessageBoxRecords();

}  // namespace plat
