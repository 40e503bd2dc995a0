// State shared by the window layer's parts (windows, messages, instance registry).
// Everything is guarded by SWindowState::mutex; window procedures are always called
// with it released, since they call back into the layer.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/os.h"
#include "platform/window.h"

namespace plat::window_detail {

struct SClass {
  std::string name;  // as registered
  WNDCLASSEXA wc;    // lpszClassName points at name, lpszMenuName at menuName
  std::string menuName;
  bool bHasMenuName = false;
  ATOM atom = 0;
  int nWindows = 0;
};

struct SWindow {
  bool bRemote = false;
  std::string classKey;  // lower-case class name
  std::string title;     // CP1251

  // A window of this process.
  uint32_t dwThreadId = 0;
  WNDPROC pfnProc = nullptr;
  HCURSOR hClassCursor = nullptr;
  uint32_t dwStyle = 0;
  uint32_t dwExStyle = 0;
  RECT rect = {};
  HMENU hMenu = nullptr;
  HWND hOwner = nullptr;
  HWND hLastActivePopup = nullptr;
  bool bDestroying = false;
  int nInstanceLockFd = -1;  // held while this window registers its class

  // A window of another process.
  uint32_t dwRemoteProcessId = 0;
};

// A message sent from another thread, waiting for the owner's next PeekMessageA.
struct SSentMessage {
  HWND hWnd;
  uint32_t uMsg;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t dwSenderThreadId;
  LRESULT lResult = 0;
  bool bDone = false;
};

// A posted message. A non-zero nBoxAnswer answers the first message box the window's
// procedure shows while handling it, ahead of the queued answers.
struct SPostedMessage {
  MSG msg;
  int nBoxAnswer = 0;
};

struct SThreadQueue {
  std::deque<SPostedMessage> posted;
  std::deque<std::shared_ptr<SSentMessage>> sent;
  bool bQuit = false;
  int nQuitCode = 0;
  // Signalled when a message is sent to this thread or a message it sent is done;
  // made on first need.
  HANDLE hWake = nullptr;
  // Signalled when a message is posted to this thread (MsgWaitForMultipleObjects);
  // made on first need.
  HANDLE hPosted = nullptr;
};

struct SWindowState {
  std::mutex mutex;
  std::map<std::string, SClass> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;
  std::map<uintptr_t, std::unique_ptr<SWindow>> windows;  // by handle value, in creation order
  uintptr_t nextHandle = 0x10000;
  std::unordered_map<uint32_t, SThreadQueue> queues;  // by thread id
  HWND hForeground = nullptr;

  int32_t nDesktopWidth = 1920;
  int32_t nDesktopHeight = 1080;
  HCURSOR hCursor = nullptr;
  int nCursorCount = 0;
  POINT cursor = {960, 540};
  bool bClipped = false;
  RECT clip = {};

  std::vector<SWindowCallRecord> calls;
  std::vector<WPARAM> performedCommands;
  std::string registryFolderOverride;
  bool bRegistryFolderOverridden = false;
};

SWindowState& State();

std::string ClassKey(const char* pName);
inline uintptr_t HandleValue(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline HWND ToHandle(uintptr_t v) { return reinterpret_cast<HWND>(v); }

// Window of this process or of another one; null when the handle is not a window.
SWindow* FindLocked(SWindowState& s, HWND hWnd);
// Window of this process; null (last error set) otherwise.
SWindow* FindLocalLocked(SWindowState& s, HWND hWnd);
void RecordLocked(SWindowState& s, EWindowCall eCall, HWND hWnd, std::initializer_list<intptr_t> args);
// The calling thread's queue, made on first use (then the thread's windows and queue
// are released when it ends).
SThreadQueue& CurrentQueueLocked(SWindowState& s);
// Drops a window that is going away: its queued messages, its instance lock (handed
// to another window of the class when there is one), foreground and pop-up links.
void ReleaseWindowLocked(SWindowState& s, HWND hWnd, SWindow& window);
// The window's frame: widths of the left, top, right and bottom edges.
RECT FrameOf(uint32_t dwStyle, uint32_t dwExStyle, bool bMenu);

// The answer the message being dispatched on the calling thread carries for its first
// message box (SPostedMessage::nBoxAnswer); 0 when it carries none or it was taken.
int TakeDispatchedBoxAnswer();

// --- native windows -------------------------------------------------------------------
// A window system behind the records (the windowed back end); none on the headless
// back end. The records stay the truth: the native side mirrors them and turns what
// the user does into the messages the program's procedures handle. Every call is made
// without the state lock held.
class INativeWindows {
 public:
  // A top-level window was made, changed (style, rectangle, visibility, title) or is
  // going away; called on any thread.
  virtual void OnWindowChanged(HWND hWnd) = 0;
  virtual void OnWindowDestroyed(HWND hWnd) = 0;
  // Start of a message-pump pass on the calling thread.
  virtual void OnPumpPass() = 0;
  // The default procedure carried out a system command.
  virtual void OnDefaultSystemCommand(HWND hWnd, WPARAM nCommand) = 0;
  // The cursor handle, display counter or position changed.
  virtual void OnCursorChanged() = 0;
  // The cursor position on the desktop, when the window system knows it.
  virtual bool QueryCursorPos(POINT* pPoint) = 0;
  // Shows a message box and takes the user's answer; false when none could be shown.
  virtual bool ShowMessageBox(HWND hWnd, const std::string& text, const std::string& caption, uint32_t uType,
                              int* pAnswer) = 0;

 protected:
  ~INativeWindows() = default;
};
// Null: headless.
void SetNativeWindows(INativeWindows* pNative);
INativeWindows* NativeWindows();

// --- single-instance registry (window_instance.cpp) --------------------------------
// Takes the class's lock for this process; the descriptor, or -1 when another
// window (of any process) holds it or the registry folder is unusable.
int AcquireInstanceLock(SWindowState& s, const std::string& classKey, const std::string& title);
void ReleaseInstanceLock(int fd);
// Puts this process and the title of the window now holding the lock in the file.
void WriteInstanceRecord(int fd, const std::string& title);
// Whether some process holds the class's lock; its process id and window title.
bool ProbeInstanceLock(SWindowState& s, const std::string& classKey, uint32_t& dwProcessId, std::string& title);

}  // namespace plat::window_detail
