// Unattended runs of a whole program on the headless back end. With no user, a run
// needs someone to close the window and answer the message boxes; this script does it,
// set from the environment by the program's entry (LoadHeadlessScript):
//
//   TV_HEADLESS_FRAMES=n        after the n-th presented frame the foreground window
//                               is asked to close, and the box that may follow is
//                               answered Yes ahead of the queued answers, which stay
//                               for the boxes after it: the run lasts at most n frames.
//   TV_HEADLESS_CLOSE_AT=a,b,.. a close request for the foreground window right before
//                               the a-th, b-th ... message-pump pass (PeekMessageA).
//   TV_HEADLESS_ANSWERS=no,yes  answers queued for the message boxes, in order
//                               (ok, cancel, yes, no, abort, retry, ignore).
//   TV_HEADLESS_NO_SOUND=1      the host offers no sound device.
//   TV_HEADLESS_DESKTOP=WxH     desktop size.
//   TV_HEADLESS_KEYS=K.F:key,.. the key pressed on the F-th frame presented in the
//                               next visit of routine kind K and released on the
//                               frame after; entries are used in order, each waiting
//                               for its kind's next visit once its frame has passed,
//                               so an entry that never comes blocks every later one
//                               (DescribeHeadlessKeyWait names it at the run's end).
//                               Keys: the letters A to Z, Return, Escape, Space, Tab,
//                               Up, Down, Left, Right, LShift, RShift, LCtrl, RCtrl,
//                               Insert, Delete, Home, End, PageUp, PageDown, Comma,
//                               Period, Slash, F1 to F12, Keypad0 to Keypad9,
//                               KeypadPlus, KeypadMinus, KeypadMultiply,
//                               KeypadDivide, KeypadPeriod, KeypadEnter; Close asks
//                               the foreground window to close on that frame (the
//                               box that may follow is answered Yes, as the frame
//                               limit's is), which ends a
//                               run at a given frame of a screen however many frames
//                               the screens before it took.
//   TV_HEADLESS_CLOCK=real      the run keeps the real clock. By default a run
//                               without a window is on the virtual clock
//                               (platform/clock.h): its frames wait for no real time,
//                               so a run costs only its work and the same script
//                               gives the same frames however busy the machine.
//                               `virtual` asks for the default.
//   TV_HEADLESS_DISK_FREE=n     the disk takes n more bytes: a file write past them
//                               fails as on a full disk (plat::SetDiskFreeBytes);
//                               deleting a file gives no room back.
//
// Nothing is scripted while none of these is set. Tests set the same script directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct SHeadlessScript {
  uint32_t dwFrameLimit = 0;                // 0: no limit
  std::vector<uint32_t> closeAtPumpPasses;  // 1-based pass numbers
  std::vector<int> messageBoxAnswers;       // IDYES, IDNO...
  bool bNoSoundDevice = false;
  int32_t nDesktopWidth = 0;  // 0: keep the default
  int32_t nDesktopHeight = 0;
  struct SKey {
    int32_t nRoutineKind;
    uint32_t dwFrame;  // 1-based, in the visit
    uint8_t byScanCode;  // 0 for Close
    bool bClose = false;
    std::string text;  // the entry as written, for messages
  };
  std::vector<SKey> keys;
  bool bRealClock = false;  // keep the real clock without a window
  int64_t nDiskFreeBytes = -1;  // negative: the host's disk alone limits writes
};

// The scan code of a key name of TV_HEADLESS_KEYS; 0 for an unknown name.
uint8_t HeadlessKeyScanCode(const std::string& name);

// The program starts a visit of a routine kind (a screen); the key script counts its
// frames from here.
void NotifyHeadlessRoutineVisit(int32_t nKind);
// Empty once every TV_HEADLESS_KEYS entry was used; otherwise a line naming the entry
// the script still waits on, why it has not come, and how many wait behind it.
std::string DescribeHeadlessKeyWait();

// Parses the environment into a script; false, with a message naming the variable in
// *pError, for a value it cannot read.
bool ReadHeadlessScriptFromEnvironment(SHeadlessScript* pScript, std::string* pError);
// Applies a script (answers queued, sound host and desktop set, counters reset).
void SetHeadlessScript(const SHeadlessScript& script);
// Reads the environment and applies it; false (nothing applied) on a bad value, which
// is reported on stderr.
bool LoadHeadlessScript();
// Back to no script.
void ClearHeadlessScript();

// Frames presented and pump passes seen since the script was set.
uint32_t GetHeadlessPresentCount();
uint32_t GetHeadlessPumpPassCount();

namespace headless_detail {
// Called by the back ends: a frame was presented; a pump pass begins.
void OnPresent();
void OnPumpPass();
}  // namespace headless_detail

}  // namespace plat
