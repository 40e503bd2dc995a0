// The display page of the options screen: resolution, window mode, brightness,
// antialiasing and texture filter, each stored in the game data and applied to the
// device at once. A new resolution or window mode stays only when the player confirms
// it within 16 seconds; otherwise the mode of before comes back by itself.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/options/opt_command.h"

class COptionRoutine;

// What a change of resolution or window mode remembers for its revert; one record for
// the program, since it outlives the page.
struct S_DISPLAY_REVERT {
  static constexpr int32_t kNoResolution = 11, kNoWindow = 2, kNoBrightness = 16, kNoAntialias = 2;
  static constexpr int32_t kConfirmFrames = 960;
  int32_t iCountdown = kConfirmFrames;
  int32_t iResolution = kNoResolution;
  int32_t iWindow = kNoWindow;
  int32_t iBrightness = kNoBrightness;
  int32_t iAntialias = kNoAntialias;
  void Forget() {
    iResolution = kNoResolution;
    iWindow = kNoWindow;
    iBrightness = kNoBrightness;
    iAntialias = kNoAntialias;
  }
};
S_DISPLAY_REVERT& GetDisplayRevert();

// The two input locks (frames): after an antialiasing change, and after a change on
// the details page; the screen's Draw counts each down while its page is shown.
int32_t& DisplayInputLock();
int32_t& DetailInputLock();

class COptDisplayPage {
 public:
  enum : int32_t { kOpening = 0, kActive = 1, kClosing = 2, kConfirming = 3, kAfterBox = 4, kClosed = 5 };
  enum : int32_t { kRowResolution = 0, kRowWindow = 1, kRowBrightness = 2, kRowAntialias = 3, kRowFilter = 4,
                   kRowDetails = 5, kRowDefaults = 6, kRowCount = 7 };
  enum : int32_t { kRunning = 0, kToTopMenu = 1, kToDetails = 2 };

  void Link(COptionRoutine* pOwner, COptCommand* pCommand);
  void Enter();
  // kRunning, kToTopMenu or kToDetails once the page has closed.
  int32_t Update();
  // Opens the apply-or-revert question with its 16-second countdown.
  void StartConfirm();
  // The rows that can change (the window mode, the device's support).
  void RefreshAvailability();

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  int32_t m_iState = kClosed;
  int32_t m_iCursor = 0;
  int32_t m_iResolution = 0;
  int32_t m_iWindow = 0;
  int32_t m_iBrightness = 0;
  int32_t m_iAntialias = 0;
  int32_t m_iFilter = 0;
  bool m_abEnabled[kRowCount] = {};
  char m_szConfirm[160] = {};

 private:
  void ShowGuide(bool bAtOnce);
  void CopyToCommand();
  // True when a new index was stored and applied (false also when there was none).
  bool StepResolution(bool bUp, bool bSound);
  bool StoreResolution(int32_t iIndex);
  bool ToggleWindow(bool bSound);
  void StepBrightness(bool bUp);
  void StoreAntialias(int32_t iValue);
  void StoreFilter(int32_t iValue);
  void ApplyDefaults();
  void UpdateConfirm();
  void SetConfirmText(int32_t iSeconds);
};

// Full screen only: sends the gamma ramp of another level, then of the stored
// brightness, so that the device takes the ramp anew.
void RefreshDisplayGamma();
