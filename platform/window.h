// Windows, window classes, per-thread message queues, cursor and desktop, shaped
// after the calls the game makes.
//
// The back end is headless: nothing is drawn and there is no user, so a window is
// its recorded state (class, procedure, styles, rectangle, menu, visibility) and
// messages come only from the program itself or from a test script (ScriptClose,
// ScriptActivation, ScriptSystemCommand). Focus never changes by itself.
// Placement and cursor calls are kept in a call record that tests read.
//
// Every thread has its own queue. PostMessageA queues for the thread that owns the
// window; PeekMessageA never blocks; SendMessageA calls the procedure directly on
// the owning thread, and from another thread waits until the owner's next
// PeekMessageA delivers it.
//
// Single instance: each top-level window registers its class in a lock file under
// the runtime folder, so FindWindowA also finds a window of another running copy of
// the program. Such a window is a handle whose ShowWindow and SetForegroundWindow
// calls are only recorded (a headless copy has nothing to raise); other calls on it
// fail with ERROR_ACCESS_DENIED.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"

namespace plat {

struct WindowHandleTag;
struct ModuleTag;
struct MenuTag;
struct IconTag;
struct BrushTag;
using HWND = WindowHandleTag*;
using HINSTANCE = ModuleTag*;
using HMENU = MenuTag*;
using HICON = IconTag*;
using HCURSOR = HICON;
using HBRUSH = BrushTag*;
using HGDIOBJ = void*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using WNDPROC = LRESULT (*)(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);

struct POINT {
  int32_t x;
  int32_t y;
};
struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct MSG {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;  // milliseconds of the C runtime clock
  POINT pt;       // cursor position when the message was queued
};

// --- error codes of this layer (see GetLastError, platform/file.h) ----------
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t ERROR_TLW_WITH_WSCHILD = 1406;
constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr uint32_t ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr uint32_t ERROR_INVALID_INDEX = 1413;
constexpr uint32_t ERROR_INVALID_THREAD_ID = 1444;

// --- messages ----------------------------------------------------------------
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_NCCREATE = 0x0081;
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_USER = 0x0400;

// wParam of WM_ACTIVATE.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// wParam of WM_SYSCOMMAND (the low four bits are the system's own).
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Hit-test code in the low word of WM_SETCURSOR's lParam.
constexpr int HTCLIENT = 1;

constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
constexpr uint32_t PM_NOYIELD = 0x0002;

// --- styles ------------------------------------------------------------------
constexpr uint32_t WS_OVERLAPPED = 0x00000000u;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_MINIMIZE = 0x20000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_DISABLED = 0x08000000u;
constexpr uint32_t WS_MAXIMIZE = 0x01000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_DLGFRAME = 0x00400000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;

constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000u;

constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

// --- window classes ----------------------------------------------------------
struct WNDCLASSEXA {
  uint32_t cbSize;
  uint32_t style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

// Resource names given by number.
inline const char* MAKEINTRESOURCEA(uint16_t id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const char* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);

constexpr int WHITE_BRUSH = 0;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// The program's module (only the null name, for the program itself, is known).
HINSTANCE GetModuleHandleA(const char* pModuleName);
// Icons and cursors stand for their resource: the same name gives the same handle.
// Null when the name is null.
HICON LoadIconA(HINSTANCE hInstance, const char* pName);
HCURSOR LoadCursorA(HINSTANCE hInstance, const char* pName);
// Stock brushes 0 to 5; null otherwise.
HGDIOBJ GetStockObject(int nObject);

// Class names compare without regard to ASCII case. Fails with
// ERROR_CLASS_ALREADY_EXISTS for a name in use, ERROR_INVALID_PARAMETER without a
// name, a procedure or the right cbSize.
ATOM RegisterClassExA(const WNDCLASSEXA* pClass);
bool GetClassInfoExA(HINSTANCE hInstance, const char* pClassName, WNDCLASSEXA* pClass);
// Fails while windows of the class exist (ERROR_CLASS_HAS_WINDOWS).
bool UnregisterClassA(const char* pClassName, HINSTANCE hInstance);

// --- windows -----------------------------------------------------------------
struct CREATESTRUCTA {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int32_t cy;
  int32_t cx;
  int32_t y;
  int32_t x;
  uint32_t style;
  const char* lpszName;
  const char* lpszClass;
  uint32_t dwExStyle;
};

// Creates a window owned by the calling thread and sends it WM_NCCREATE and
// WM_CREATE (lParam: the CREATESTRUCTA); WM_NCCREATE returning 0 or WM_CREATE
// returning -1 destroys it again and gives null. CW_USEDEFAULT places a top-level
// window at an eighth of the desktop with three quarters of its size. A visible
// top-level window becomes the foreground window. The title is CP1251.
HWND CreateWindowExA(uint32_t dwExStyle, const char* pClassName, const char* pWindowName, uint32_t dwStyle, int32_t x,
                     int32_t y, int32_t nWidth, int32_t nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     void* pParam);
// Only the owning thread may destroy a window. Owned windows go first; then the
// window gets WM_DESTROY and WM_NCDESTROY, its queued messages are dropped and the
// handle becomes invalid.
bool DestroyWindow(HWND hWnd);
bool IsWindow(HWND hWnd);
bool IsWindowVisible(HWND hWnd);
bool IsIconic(HWND hWnd);
// Thread that owns the window (0 for a window of another process); the process id
// to *pdwProcessId when given.
uint32_t GetWindowThreadProcessId(HWND hWnd, uint32_t* pdwProcessId);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// Returns whether the window was visible before.
bool ShowWindow(HWND hWnd, int nCmdShow);
bool SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
// The owned pop-up that was last brought to the foreground while it still exists,
// else the window itself.
HWND GetLastActivePopup(HWND hWnd);

// GWL_STYLE and GWL_EXSTYLE; returns the previous value (0 with ERROR_INVALID_INDEX
// for other indexes). The frame follows the new style at once.
int32_t SetWindowLongA(HWND hWnd, int nIndex, int32_t lNewLong);
int32_t GetWindowLongA(HWND hWnd, int nIndex);

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;

// Moves and sizes the outer rectangle; HWND_TOPMOST and HWND_NOTOPMOST set and clear
// WS_EX_TOPMOST.
bool SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t uFlags);
// Outer rectangle in desktop coordinates.
bool GetWindowRect(HWND hWnd, RECT* pRect);
// Client area: (0, 0) to the outer size less the frame of the current styles and menu.
bool GetClientRect(HWND hWnd, RECT* pRect);
// Grows a client rectangle to the outer rectangle of a window with these styles.
// The frame is fixed: caption 23, fixed (dialog) frame 3, sizing frame 4, thin
// border 1, client edge 2, menu bar 20 pixels.
bool AdjustWindowRectEx(RECT* pRect, uint32_t dwStyle, bool bMenu, uint32_t dwExStyle);
bool AdjustWindowRect(RECT* pRect, uint32_t dwStyle, bool bMenu);

HMENU GetMenu(HWND hWnd);
bool SetMenu(HWND hWnd, HMENU hMenu);

// A top-level window of the class (and title, when given): first among this
// process's windows, then among other running copies (class needed). Null, with
// last error 0, when there is none.
HWND FindWindowA(const char* pClassName, const char* pWindowName);

// --- messages ------------------------------------------------------------------
// hWnd null queues a message for the calling thread itself.
bool PostMessageA(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);
// Queues a thread message (no window) for another thread. The thread needs a queue:
// one is made by its first call of PeekMessageA or MsgWaitForMultipleObjects (or
// anything else that touches its queue); before that, and after the thread ended, the
// post fails with ERROR_INVALID_THREAD_ID.
bool PostThreadMessageA(uint32_t dwThreadId, uint32_t uMsg, WPARAM wParam, LPARAM lParam);
// WM_QUIT with the exit code, taken once every posted message is gone.
void PostQuitMessage(int nExitCode);
// Delivers messages sent from other threads, then takes the first posted message
// for hWnd (null: any window of the thread and thread messages; (HWND)-1: thread
// messages only) within the range (0, 0: all). Never blocks.
bool PeekMessageA(MSG* pMsg, HWND hWnd, uint32_t uMsgFilterMin, uint32_t uMsgFilterMax, uint32_t uRemoveMsg);
// Wake-mask bits of MsgWaitForMultipleObjects. Only posted messages ever wake a wait
// here (QS_POSTMESSAGE or QS_ALLPOSTMESSAGE in the mask, both in QS_ALLEVENTS); the
// other kinds of input reach a queue only as posted messages.
constexpr uint32_t QS_KEY = 0x0001;
constexpr uint32_t QS_MOUSEMOVE = 0x0002;
constexpr uint32_t QS_MOUSEBUTTON = 0x0004;
constexpr uint32_t QS_POSTMESSAGE = 0x0008;
constexpr uint32_t QS_TIMER = 0x0010;
constexpr uint32_t QS_PAINT = 0x0020;
constexpr uint32_t QS_SENDMESSAGE = 0x0040;
constexpr uint32_t QS_HOTKEY = 0x0080;
constexpr uint32_t QS_ALLPOSTMESSAGE = 0x0100;
constexpr uint32_t QS_RAWINPUT = 0x0400;
constexpr uint32_t QS_ALLEVENTS = 0x04BF;
// Waits for any one of the objects or for a posted message in the calling thread's
// queue (made here when it has none): WAIT_OBJECT_0 + the object's index,
// WAIT_OBJECT_0 + nCount when a message waits in the queue (also one that was already
// there: nothing is lost between a peek and the wait), WAIT_TIMEOUT, or WAIT_FAILED
// (bWaitAll is not supported, nor more than MAXIMUM_WAIT_OBJECTS - 1 objects).
uint32_t MsgWaitForMultipleObjects(uint32_t nCount, const HANDLE* pHandles, bool bWaitAll, uint32_t dwMilliseconds,
                                   uint32_t dwWakeMask);
// True for key messages. There is no keyboard layout behind the headless back end,
// so no character messages result.
bool TranslateMessage(const MSG* pMsg);
// Calls the procedure of the message's window (owned by the calling thread).
LRESULT DispatchMessageA(const MSG* pMsg);
LRESULT SendMessageA(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);
// WM_NCCREATE: 1. WM_CLOSE: DestroyWindow. WM_SETCURSOR over the client area: the
// class cursor, 1. WM_SYSCOMMAND: close, minimise, maximise and restore act on the
// window; the screen saver and monitor power-down start (recorded, see
// GetPerformedSystemCommands). Everything else: 0.
LRESULT DefWindowProcA(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);

// --- cursor and desktop ----------------------------------------------------------
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
// Display counter (starts at 0; the cursor shows while it is not negative).
int ShowCursor(bool bShow);
// Keeps the cursor inside the rectangle (clipped to the desktop); null frees it.
bool ClipCursor(const RECT* pRect);
bool GetClipCursor(RECT* pRect);
bool GetCursorPos(POINT* pPoint);
// Moves the cursor, kept inside the clip rectangle.
bool SetCursorPos(int32_t x, int32_t y);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
// Desktop size and frame metrics; 0 for other indexes.
int GetSystemMetrics(int nIndex);

// The operating system's version. This host answers Windows NT 6.1 (the version the
// game's adapter rules were made for), build 7601.
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
  uint32_t dwOSVersionInfoSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformId;
  char szCSDVersion[128];
};
// False when the record is missing or its size field is not sizeof(OSVERSIONINFOA).
bool GetVersionExA(OSVERSIONINFOA* pInfo);

// --- control of the headless back end ------------------------------------------
// Desktop size (default 1920 x 1080). The cursor is kept inside it.
void SetDesktopSize(int32_t nWidth, int32_t nHeight);

// Test script: messages a user or the system would cause, queued for the window's
// thread. A close request (WM_CLOSE); an activation change (WM_ACTIVATE with
// WA_ACTIVE or WA_INACTIVE, then WM_SETFOCUS or WM_KILLFOCUS; the foreground window
// follows); a system command such as SC_SCREENSAVE or SC_MONITORPOWER.
bool ScriptClose(HWND hWnd);
// A close request that is its own answer: the first message box the window's procedure
// shows while handling it gets nAnswer (an ID of message_box.h), whatever answers are
// queued; those stay for the boxes after it.
bool ScriptAnsweredClose(HWND hWnd, int nAnswer);
bool ScriptActivation(HWND hWnd, bool bActive);
bool ScriptSystemCommand(HWND hWnd, WPARAM nCommand, LPARAM lParam = 0);

// One recorded placement or cursor call.
enum class EWindowCall {
  ShowWindow,           // nArgs: command
  SetForegroundWindow,  // -
  SetWindowLong,        // nArgs: index, value
  SetWindowPos,         // nArgs: insert-after, x, y, cx, cy, flags
  SetMenu,              // nArgs: menu
  SetCursor,            // nArgs: cursor
  ShowCursor,           // nArgs: show, resulting counter
  ClipCursor,           // nArgs: 1 and left, top, right, bottom; or 0 when freed
  SetCursorPos,         // nArgs: x, y as asked
};
struct SWindowCallRecord {
  EWindowCall eCall;
  HWND hWnd;  // null for cursor calls
  intptr_t nArgs[6];
};
std::vector<SWindowCallRecord> GetWindowCallRecords();
void ClearWindowCallRecords();

// System commands that DefWindowProcA carried out (SC_SCREENSAVE, SC_MONITORPOWER...).
std::vector<WPARAM> GetPerformedSystemCommands();
// The window's title converted to UTF-8.
std::string GetWindowTitleUtf8(HWND hWnd);

// Folder of the single-instance lock files (default: a folder of the program's own
// under $XDG_RUNTIME_DIR, else /tmp, private to the user). For windows created
// afterwards; null restores the default.
void SetInstanceRegistryFolder(const char* pFolder);

// Clears the call record and the performed system commands, restores the desktop
// size, cursor, clip rectangle and display counter. Windows and classes stay.
void ResetWindowRecords();

}  // namespace plat
