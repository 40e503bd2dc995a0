// Window classes, windows, placement, cursor and desktop of the headless back end.
#include "platform/window.h"

#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>

#include "platform/file.h"
#include "platform/text_cp1251.h"
#include "platform/headless/window_internal.h"

namespace plat {

using namespace window_detail;

namespace window_detail {

namespace {
// Frame metrics of the headless desktop.
constexpr int32_t kCaption = 23;
// FrameOf and GetSystemMetrics both use these thicknesses, so a program that adds up the metrics
// itself gets the same sizes as AdjustWindowRectEx and GetClientRect.
constexpr int32_t kFixedFrame = 3;
constexpr int32_t kSizeFrame = 4;
constexpr int32_t kBorder = 1;
constexpr int32_t kEdge = 2;
constexpr int32_t kMenuBar = 20;
}  // namespace

namespace {
// Null while no native window system runs; notifications are then dropped and the records alone
// answer. Atomic, because it is read without the state's mutex.
std::atomic<INativeWindows*> g_pNative{nullptr};
}  // namespace

// The release store pairs with the acquire load in NativeWindows: a thread that sees the pointer
// also sees the object as it was set up before this call.
void SetNativeWindows(INativeWindows* pNative) { g_pNative.store(pNative, std::memory_order_release); }
INativeWindows* NativeWindows() { return g_pNative.load(std::memory_order_acquire); }

SWindowState& State() {
  // Never destroyed: threads may still release their windows during process exit.
  static SWindowState* s = new SWindowState;
  return *s;
}

// Class names compare without regard to case through this key: "MainWnd" becomes "mainwnd". A null
// or numeric name gives the empty key, which matches no class because RegisterClassExA refuses
// empty names.
std::string ClassKey(const char* pName) {
  std::string key;
  if (IS_INTRESOURCE(pName)) return key;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (const char* p = pName; *p; ++p) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return key;
}

// The caller holds s.mutex and must not use the pointer after releasing it, since another thread
// may destroy the window. Sets no error, so callers choose their own.
SWindow* FindLocked(SWindowState& s, HWND hWnd) {
  auto it = s.windows.find(HandleValue(hWnd));
  return it == s.windows.end() ? nullptr : it->second.get();
}

// For calls that need a window's full record. A remote entry stands for a window of another
// process, of which little is known here, so it is refused with a different error than an unknown
// handle.
SWindow* FindLocalLocked(SWindowState& s, HWND hWnd) {
  SWindow* pWindow = FindLocked(s, hWnd);
  if (!pWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (pWindow->bRemote) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return pWindow;
}

void RecordLocked(SWindowState& s, EWindowCall eCall, HWND hWnd, std::initializer_list<intptr_t> args) {
  // The empty braces zero the arguments, so those a call does not pass read as 0; more than six
  // are cut off.
  SWindowCallRecord record = {eCall, hWnd, {}};
  std::copy_n(args.begin(), std::min<size_t>(args.size(), 6), record.nArgs);
  s.calls.push_back(record);
}

// Returns the thickness of each side, not a rectangle with a position. WS_CAPTION with a menu
// gives 3 left, right and bottom, and 3 + 23 + 20 = 46 on top.
RECT FrameOf(uint32_t dwStyle, uint32_t dwExStyle, bool bMenu) {
  RECT frame = {};
  const auto grow = [&](int32_t n) {
    frame.left += n;
    frame.top += n;
    frame.right += n;
    frame.bottom += n;
  };
  // One kind of border applies, the sizing frame first; the order matters because a caption style
  // also contains the border and dialog frame bits.
  if (dwStyle & WS_THICKFRAME) {
    grow(kSizeFrame);
  } else if ((dwStyle & WS_DLGFRAME) || (dwExStyle & WS_EX_DLGMODALFRAME)) {
    grow(kFixedFrame);
  } else if (dwStyle & WS_BORDER) {
    grow(kBorder);
  }
  // WS_CAPTION is made of two bits, so both must be set; testing for either would give a title bar
  // to windows that merely have a border.
  if ((dwStyle & WS_CAPTION) == WS_CAPTION) frame.top += kCaption;
  if (bMenu) frame.top += kMenuBar;
  if (dwExStyle & WS_EX_CLIENTEDGE) grow(kEdge);
  return frame;
}

// Removes what other records still hold of a window about to go: foreground, owner and popup
// links, posted messages, instance lock and class count. The caller holds the mutex and erases the
// entry afterwards, since window refers into it.
void ReleaseWindowLocked(SWindowState& s, HWND hWnd, SWindow& window) {
  if (s.hForeground == hWnd) s.hForeground = nullptr;
  for (auto& [value, pOther] : s.windows) {
    if (pOther->hLastActivePopup == hWnd) pOther->hLastActivePopup = nullptr;
    if (pOther->hOwner == hWnd) pOther->hOwner = nullptr;
  }
  auto queue = s.queues.find(window.dwThreadId);
  if (queue != s.queues.end()) {
    auto& posted = queue->second.posted;
    // Messages already posted to the window are dropped, or its thread would later fetch them for
    // a handle that no longer exists.
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const SPostedMessage& m) { return m.msg.hwnd == hWnd; }),
                 posted.end());
  }
  if (window.nInstanceLockFd >= 0) {
    // Another window of the class keeps the class visible to other copies.
    SWindow* pHeir = nullptr;
    for (auto& [value, pOther] : s.windows) {
      // An heir must be a living local top-level window of the same class without a lock of its
      // own, the kind FindWindowA can return.
      if (pOther.get() != &window && !pOther->bRemote && !pOther->bDestroying && pOther->nInstanceLockFd < 0 &&
          !(pOther->dwStyle & WS_CHILD) && pOther->classKey == window.classKey) {
        pHeir = pOther.get();
        break;
      }
    }
    if (pHeir) {
      pHeir->nInstanceLockFd = window.nInstanceLockFd;
      // The record carries the title that a search from another process compares, so it must
      // change to the heir's.
      WriteInstanceRecord(pHeir->nInstanceLockFd, pHeir->title);
    } else {
      ReleaseInstanceLock(window.nInstanceLockFd);
    }
    // The descriptor now belongs to the heir or is released; clearing it keeps this window from
    // using it again.
    window.nInstanceLockFd = -1;
  }
  auto cls = s.classes.find(window.classKey);
  // UnregisterClassA refuses a class while this count is above zero.
  if (cls != s.classes.end()) --cls->second.nWindows;
}

}  // namespace window_detail

namespace {

// Identifies a resource either by nId, with name empty, or by name, with nId 0. The address of an
// entry is the handle given out.
struct SResourceName {
  int nKind;  // 0 icon, 1 cursor, 2 brush
  HINSTANCE hInstance;
  uintptr_t nId;
  std::string name;
};

// Handles of icons, cursors and brushes: each stands for one resource name.
void* ResourceHandle(int nKind, HINSTANCE hInstance, const char* pName) {
  static std::mutex mutex;
  // A list, because its entries keep their addresses as it grows; in a vector, growth would
  // invalidate handles already given out. Entries are not removed, so a handle stays valid for the
  // life of the process.
  static std::list<SResourceName>* names = new std::list<SResourceName>;
  std::lock_guard<std::mutex> lock(mutex);
  const bool bNumber = IS_INTRESOURCE(pName);
  // A numeric name is a small integer inside the pointer and must not be read as text.
  const uintptr_t nId = bNumber ? reinterpret_cast<uintptr_t>(pName) : 0;
  const std::string name = bNumber ? std::string() : std::string(pName);
  for (SResourceName& entry : *names) {
    // The same kind, module and name give the same handle again, so callers can compare handles.
    // Text names are compared with case here, unlike class names.
    if (entry.nKind == nKind && entry.hInstance == hInstance && entry.nId == nId && entry.name == name) return &entry;
  }
  names->push_back({nKind, hInstance, nId, name});
  return &names->back();
}

// The address of a static byte serves as a unique, non-null module handle; there is no ModuleTag
// object behind it.
ModuleTag* ProgramModule() {
  static char module;
  return reinterpret_cast<ModuleTag*>(&module);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Run after the cursor, the clip or the desktop size changes; the caller holds the mutex. Right
// and bottom are exclusive, so on a desktop 1920 wide x = 5000 becomes 1919. The inner max pins
// the cursor to the left or top edge when the area is empty.
void KeepCursorInsideLocked(SWindowState& s) {
  RECT area = {0, 0, s.nDesktopWidth, s.nDesktopHeight};
  if (s.bClipped) area = s.clip;
  s.cursor.x = Clamp(s.cursor.x, area.left, std::max(area.left, area.right - 1));
  s.cursor.y = Clamp(s.cursor.y, area.top, std::max(area.top, area.bottom - 1));
}

// Decides whether the frame includes the menu row, so a window's client height depends on its
// current menu.
bool HasMenuBar(const SWindow& w) { return w.hMenu && !(w.dwStyle & WS_CHILD); }

// Tells the native window system (when one runs) that a window's record changed.
void NotifyChanged(HWND hWnd) {
  // Call this without holding the state's mutex: it is not recursive, so a native side that calls
  // back into the functions here would deadlock.
  if (INativeWindows* pNative = NativeWindows()) pNative->OnWindowChanged(hWnd);
}
void NotifyCursor() {
  if (INativeWindows* pNative = NativeWindows()) pNative->OnCursorChanged();
}

}  // namespace

// --- modules and resources ----------------------------------------------------------

HINSTANCE GetModuleHandleA(const char* pModuleName) {
  // Only the program itself, asked for with a null name, has a module; a named one is reported as
  // not found.
  if (pModuleName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ProgramModule();
}

HICON LoadIconA(HINSTANCE hInstance, const char* pName) {
  // Null is refused here because ResourceHandle would take it for the number 0. No image is
  // loaded: the handle only stands for the name.
  if (!pName) return nullptr;
  return static_cast<HICON>(ResourceHandle(0, hInstance, pName));
}

HCURSOR LoadCursorA(HINSTANCE hInstance, const char* pName) {
  if (!pName) return nullptr;
  return static_cast<HCURSOR>(ResourceHandle(1, hInstance, pName));
}

HGDIOBJ GetStockObject(int nObject) {
  // The brush constants run without gaps, so a range check is enough. WHITE_BRUSH is 0 and becomes
  // a null name, which is why this goes straight to ResourceHandle, where it counts as number 0.
  if (nObject < WHITE_BRUSH || nObject > NULL_BRUSH) return nullptr;
  return ResourceHandle(2, nullptr, MAKEINTRESOURCEA(static_cast<uint16_t>(nObject)));
}

// --- classes -------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* pClass) {
  // The numeric test comes before the first character is read, as a numeric name is not a readable
  // pointer.
  if (!pClass || pClass->cbSize != sizeof(WNDCLASSEXA) || !pClass->lpfnWndProc || !pClass->lpszClassName ||
      IS_INTRESOURCE(pClass->lpszClassName) || !*pClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = ClassKey(pClass->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  SClass& cls = s.classes[key];
  // The strings are copied so that the class does not depend on the caller's memory, and the
  // structure's pointers are then set to the copies. This happens inside the map entry because a
  // short string holds its characters in itself, and moving it would change their address.
  cls.name = pClass->lpszClassName;
  cls.wc = *pClass;
  cls.bHasMenuName = pClass->lpszMenuName != nullptr;
  // A numeric menu name needs no copy and stays in wc as it came.
  if (pClass->lpszMenuName && !IS_INTRESOURCE(pClass->lpszMenuName)) cls.menuName = pClass->lpszMenuName;
  cls.wc.lpszClassName = cls.name.c_str();
  if (!cls.menuName.empty()) cls.wc.lpszMenuName = cls.menuName.c_str();
  cls.atom = s.nextAtom++;
  // Zero means failure to the caller, so after 0xFFFF the numbering starts again at 0xC000.
  if (s.nextAtom == 0) s.nextAtom = 0xC000;
  return cls.atom;
}

// The module is ignored: classes are shared by the whole process. The name in the copied structure
// points into the class entry and is valid until the class is unregistered.
bool GetClassInfoExA(HINSTANCE /*hInstance*/, const char* pClassName, WNDCLASSEXA* pClass) {
  if (!pClassName || !pClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.classes.find(ClassKey(pClassName));
  if (it == s.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  *pClass = it->second.wc;
  return true;
}

bool UnregisterClassA(const char* pClassName, HINSTANCE /*hInstance*/) {
  if (!pClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.classes.find(ClassKey(pClassName));
  if (it == s.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // Windows look their class up by key, and the count tells whether some still do; remote entries
  // are not counted.
  if (it->second.nWindows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return false;
  }
  s.classes.erase(it);
  return true;
}

// --- windows -------------------------------------------------------------------------

HWND CreateWindowExA(uint32_t dwExStyle, const char* pClassName, const char* pWindowName, uint32_t dwStyle, int32_t x,
                     int32_t y, int32_t nWidth, int32_t nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     void* pParam) {
  // The window is entered under the lock, then its creation messages are sent with the lock
  // released, because the window procedure may call back into these functions.
  SWindowState& s = State();
  HWND hWnd;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto cls = pClassName ? s.classes.find(ClassKey(pClassName)) : s.classes.end();
    if (cls == s.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The parent must belong to this process; FindLocalLocked has set the error.
    if (hWndParent && !FindLocalLocked(s, hWndParent)) return nullptr;
    if ((dwStyle & WS_CHILD) && !hWndParent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    auto window = std::make_unique<SWindow>();
    window->classKey = cls->first;
    window->title = pWindowName ? pWindowName : "";
    // The creating thread owns the window: its queue holds the window's messages, and
    // DestroyWindow accepts no other thread.
    window->dwThreadId = GetCurrentThreadId();
    window->pfnProc = cls->second.wc.lpfnWndProc;
    window->hClassCursor = cls->second.wc.hCursor;
    window->dwStyle = dwStyle;
    window->dwExStyle = dwExStyle;
    window->hOwner = hWndParent;
    // A child's menu argument is its identifier, not a menu.
    window->hMenu = (dwStyle & WS_CHILD) ? nullptr : hMenu;
    const bool bTopLevel = !(dwStyle & WS_CHILD);
    // A default x also replaces y, whatever y was. On a 1920 by 1080 desktop a top-level window
    // lands at 240, 135 and, with a default width, measures 1440 by 810; a child gets zeros.
    if (bTopLevel && x == CW_USEDEFAULT) {
      x = s.nDesktopWidth / 8;
      y = s.nDesktopHeight / 8;
    } else if (x == CW_USEDEFAULT) {
      x = y = 0;
    }
    if (bTopLevel && nWidth == CW_USEDEFAULT) {
      nWidth = s.nDesktopWidth * 3 / 4;
      nHeight = s.nDesktopHeight * 3 / 4;
    } else if (nWidth == CW_USEDEFAULT) {
      nWidth = nHeight = 0;
    }
    // Right and bottom are exclusive edges; a negative size counts as 0.
    window->rect = {x, y, x + std::max(nWidth, 0), y + std::max(nHeight, 0)};
    // Makes the class visible to other processes, whose FindWindowA probes this lock. Children
    // take none, as searches skip them.
    if (bTopLevel) window->nInstanceLockFd = AcquireInstanceLock(s, window->classKey, window->title);

    hWnd = ToHandle(s.nextHandle);
    // Remote entries made by FindWindowA draw from the same counter, so the two kinds do not share
    // handles.
    s.nextHandle += 4;
    s.windows.emplace(HandleValue(hWnd), std::move(window));
    ++cls->second.nWindows;
    CurrentQueueLocked(s);
    if (bTopLevel && (dwStyle & WS_VISIBLE)) s.hForeground = hWnd;
  }

  // The order is that of the structure: height before width and y before x. Position and size are
  // passed with the defaults already resolved.
  CREATESTRUCTA create = {pParam, hInstance,    hMenu,     hWndParent, nHeight,  nWidth,
                          y,      x,            dwStyle,   pWindowName, pClassName, dwExStyle};
  // Zero from WM_NCCREATE or -1 from WM_CREATE cancels the creation. A refused WM_NCCREATE means
  // WM_CREATE is not sent.
  if (SendMessageA(hWnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
      SendMessageA(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hWnd);
    // Set after DestroyWindow, whose messages run the window procedure and could leave another
    // error behind.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(dwStyle & WS_CHILD)) NotifyChanged(hWnd);
  return hWnd;
}

// Destroys owned windows first, then sends the closing messages, tells the native side and drops
// the record. The mutex is free during the messages, so the record stays in place for the window
// procedure to query.
bool DestroyWindow(HWND hWnd) {
  SWindowState& s = State();
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    SWindow* pWindow = FindLocalLocked(s, hWnd);
    if (!pWindow) return false;
    if (pWindow->dwThreadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (pWindow->bDestroying) return true;  // called again from its own WM_DESTROY
    // From here on FindWindowA and the choice of a lock heir pass over this window, though its
    // record still exists.
    pWindow->bDestroying = true;
    // hOwner holds a child's parent as well as a popup's owner, so both kinds are collected. They
    // are gathered first because destroying them takes the mutex and changes the map being walked.
    for (auto& [value, pOther] : s.windows) {
      if (!pOther->bRemote && pOther->hOwner == hWnd && !pOther->bDestroying) owned.push_back(ToHandle(value));
    }
  }
  for (HWND hOwned : owned) DestroyWindow(hOwned);
  SendMessageA(hWnd, WM_DESTROY, 0, 0);
  SendMessageA(hWnd, WM_NCDESTROY, 0, 0);
  if (INativeWindows* pNative = NativeWindows()) pNative->OnWindowDestroyed(hWnd);
  std::lock_guard<std::mutex> lock(s.mutex);
  // Looked up again, since the lock was released in between and an earlier pointer might no longer
  // hold. ReleaseWindowLocked must run before the erase because it works on the entry.
  auto it = s.windows.find(HandleValue(hWnd));
  if (it != s.windows.end()) {
    ReleaseWindowLocked(s, hWnd, *it->second);
    s.windows.erase(it);
  }
  return true;
}

bool IsWindow(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  if (!pWindow) return false;
  if (!pWindow->bRemote) return true;
  uint32_t dwProcessId = 0;
  std::string title;
  // A remote window lives as long as the process that was found still holds the class's lock. If
  // the lock is free or another process has it, the handle is stale.
  return ProbeInstanceLock(s, pWindow->classKey, dwProcessId, title) && dwProcessId == pWindow->dwRemoteProcessId;
}

bool IsWindowVisible(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  // A remote window's style is not known here, so it counts as visible.
  return pWindow && (pWindow->bRemote || (pWindow->dwStyle & WS_VISIBLE));
}

bool IsIconic(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  return pWindow && !pWindow->bRemote && (pWindow->dwStyle & WS_MINIMIZE);
}

uint32_t GetWindowThreadProcessId(HWND hWnd, uint32_t* pdwProcessId) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  if (!pWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (pdwProcessId) {
    *pdwProcessId = pWindow->bRemote ? pWindow->dwRemoteProcessId : static_cast<uint32_t>(::getpid());
  }
  // A remote window gives its process, but 0 for the thread, which is not known here.
  return pWindow->bRemote ? 0 : pWindow->dwThreadId;
}

static bool ShowWindowRecord(HWND hWnd, int nCmdShow) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  if (!pWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Recorded before the remote check, so requests to another process's window are logged although
  // they change nothing here.
  RecordLocked(s, EWindowCall::ShowWindow, hWnd, {nCmdShow});
  if (pWindow->bRemote) return true;
  // The result is the visibility before the call, not success.
  const bool bWasVisible = pWindow->dwStyle & WS_VISIBLE;
  uint32_t& style = pWindow->dwStyle;
  switch (nCmdShow) {
    case SW_HIDE: style &= ~WS_VISIBLE; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: style = (style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: style = (style | WS_VISIBLE | WS_MINIMIZE) & ~WS_MAXIMIZE; break;
    case SW_MAXIMIZE: style = (style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE; break;
    // These show the window but keep a minimised or maximised state, unlike SW_RESTORE, which
    // clears both.
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWDEFAULT: style |= WS_VISIBLE; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); break;
  }
  // A hidden window cannot stay in the foreground; no successor is chosen.
  if (!(style & WS_VISIBLE) && s.hForeground == hWnd) s.hForeground = nullptr;
  return bWasVisible;
}

bool SetForegroundWindow(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  if (!pWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  RecordLocked(s, EWindowCall::SetForegroundWindow, hWnd, {});
  // Another process's window is reported as activated, but the local foreground stays as it was.
  if (pWindow->bRemote) return true;
  s.hForeground = hWnd;
  if (pWindow->hOwner) {
    // Only the direct owner remembers the popup; GetLastActivePopup reads it from there.
    if (SWindow* pOwner = FindLocked(s, pWindow->hOwner)) pOwner->hLastActivePopup = hWnd;
  }
  return true;
}

HWND GetForegroundWindow() {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.hForeground;
}

HWND GetLastActivePopup(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  if (!pWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Without a remembered popup the window itself is the answer.
  return pWindow->hLastActivePopup ? pWindow->hLastActivePopup : hWnd;
}

static int32_t SetWindowLongRecord(HWND hWnd, int nIndex, int32_t lNewLong) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return 0;
  uint32_t* pField = nIndex == GWL_STYLE ? &pWindow->dwStyle : nIndex == GWL_EXSTYLE ? &pWindow->dwExStyle : nullptr;
  if (!pField) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  RecordLocked(s, EWindowCall::SetWindowLong, hWnd, {nIndex, lNewLong});
  const auto previous = static_cast<int32_t>(*pField);
  *pField = static_cast<uint32_t>(lNewLong);
  // Zero can be a genuine previous value, so a caller tells success from failure by the cleared
  // error.
  SetLastError(ERROR_SUCCESS);
  return previous;
}

int32_t GetWindowLongA(HWND hWnd, int nIndex) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return 0;
  if (nIndex == GWL_STYLE) return static_cast<int32_t>(pWindow->dwStyle);
  if (nIndex == GWL_EXSTYLE) return static_cast<int32_t>(pWindow->dwExStyle);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

static bool SetWindowPosRecord(HWND hWnd, HWND hWndInsertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                              uint32_t uFlags) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return false;
  RecordLocked(s, EWindowCall::SetWindowPos, hWnd,
               {reinterpret_cast<intptr_t>(hWndInsertAfter), x, y, cx, cy, static_cast<intptr_t>(uFlags)});
  RECT& rect = pWindow->rect;
  if (!(uFlags & SWP_NOMOVE)) {
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    // Moving keeps the size, and the sizing below starts from the moved corner: {10,10,110,60}
    // moved to 0,0 is {0,0,100,50}, and a size of 200 by 100 makes it {0,0,200,100}.
    rect = {x, y, x + width, y + height};
  }
  if (!(uFlags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(cx, 0);
    rect.bottom = rect.top + std::max(cy, 0);
  }
  // No stacking order is kept, only the topmost bit; other values of hWndInsertAfter change
  // nothing in the window.
  if (!(uFlags & SWP_NOZORDER)) {
    if (hWndInsertAfter == HWND_TOPMOST) pWindow->dwExStyle |= WS_EX_TOPMOST;
    if (hWndInsertAfter == HWND_NOTOPMOST) pWindow->dwExStyle &= ~WS_EX_TOPMOST;
  }
  if (uFlags & SWP_SHOWWINDOW) pWindow->dwStyle |= WS_VISIBLE;
  // Checked last, so hiding wins if both flags are given.
  if (uFlags & SWP_HIDEWINDOW) pWindow->dwStyle &= ~WS_VISIBLE;
  return true;
}

bool GetWindowRect(HWND hWnd, RECT* pRect) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return false;
  if (!pRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *pRect = pWindow->rect;
  return true;
}

bool GetClientRect(HWND hWnd, RECT* pRect) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return false;
  if (!pRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The frame comes from the current styles and menu, so changing them alters the client area
  // while the outer rectangle stays. An 800 by 600 window with sizing frame, caption and menu has
  // 792 by 549 inside.
  const RECT frame = FrameOf(pWindow->dwStyle, pWindow->dwExStyle, HasMenuBar(*pWindow));
  const RECT& r = pWindow->rect;
  *pRect = {0, 0, std::max(0, r.right - r.left - frame.left - frame.right),
            std::max(0, r.bottom - r.top - frame.top - frame.bottom)};
  return true;
}

bool AdjustWindowRectEx(RECT* pRect, uint32_t dwStyle, bool bMenu, uint32_t dwExStyle) {
  if (!pRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The reverse of GetClientRect: a client area of {0,0,640,480} with WS_CAPTION and no menu
  // becomes {-3,-26,643,483}.
  const RECT frame = FrameOf(dwStyle, dwExStyle, bMenu);
  pRect->left -= frame.left;
  pRect->top -= frame.top;
  pRect->right += frame.right;
  pRect->bottom += frame.bottom;
  return true;
}

bool AdjustWindowRect(RECT* pRect, uint32_t dwStyle, bool bMenu) { return AdjustWindowRectEx(pRect, dwStyle, bMenu, 0); }

HMENU GetMenu(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  return pWindow ? pWindow->hMenu : nullptr;
}

static bool SetMenuRecord(HWND hWnd, HMENU hMenu) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return false;
  // A child's menu argument was an identifier and was not stored, so no menu can be set on it
  // later either.
  if (pWindow->dwStyle & WS_CHILD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  RecordLocked(s, EWindowCall::SetMenu, hWnd, {reinterpret_cast<intptr_t>(hMenu)});
  pWindow->hMenu = hMenu;
  return true;
}

HWND FindWindowA(const char* pClassName, const char* pWindowName) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = pClassName ? ClassKey(pClassName) : std::string();
  // Windows of this process come first; the instance lock is probed only if none fits. A null
  // class or title matches anything, and titles compare exactly.
  for (auto& [value, pWindow] : s.windows) {
    if (pWindow->bRemote || pWindow->bDestroying || (pWindow->dwStyle & WS_CHILD)) continue;
    if (pClassName && pWindow->classKey != key) continue;
    if (pWindowName && pWindow->title != pWindowName) continue;
    return ToHandle(value);
  }
  // Null with a cleared error means that nothing matched, not that the search failed.
  SetLastError(ERROR_SUCCESS);
  // Other processes are found by class alone, so a search without a class name ends here.
  if (key.empty()) return nullptr;
  uint32_t dwProcessId = 0;
  std::string title;
  if (!ProbeInstanceLock(s, key, dwProcessId, title)) return nullptr;
  if (dwProcessId == static_cast<uint32_t>(::getpid())) return nullptr;  // our own window went away meanwhile
  if (pWindowName && title != pWindowName) return nullptr;
  // Finding the same process again gives the same handle as before, with the title brought up to
  // date.
  for (auto& [value, pWindow] : s.windows) {
    if (pWindow->bRemote && pWindow->classKey == key && pWindow->dwRemoteProcessId == dwProcessId) {
      pWindow->title = title;
      return ToHandle(value);
    }
  }
  auto window = std::make_unique<SWindow>();
  window->bRemote = true;
  window->classKey = key;
  window->title = title;
  window->dwRemoteProcessId = dwProcessId;
  const HWND hWnd = ToHandle(s.nextHandle);
  s.nextHandle += 4;
  s.windows.emplace(HandleValue(hWnd), std::move(window));
  return hWnd;
}

// --- cursor and desktop -----------------------------------------------------------------

static HCURSOR SetCursorRecord(HCURSOR hCursor) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  RecordLocked(s, EWindowCall::SetCursor, nullptr, {reinterpret_cast<intptr_t>(hCursor)});
  const HCURSOR hPrevious = s.hCursor;
  s.hCursor = hCursor;
  return hPrevious;
}

HCURSOR GetCursor() {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.hCursor;
}

static int ShowCursorRecord(bool bShow) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.nCursorCount += bShow ? 1 : -1;
  // Recorded after the change so that the entry holds the new count. Calls add up: two hides need
  // two shows to return to the start.
  RecordLocked(s, EWindowCall::ShowCursor, nullptr, {bShow ? 1 : 0, s.nCursorCount});
  return s.nCursorCount;
}

bool ClipCursor(const RECT* pRect) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!pRect) {
    // The first argument tells the two forms apart in the log: 0 lifts the clip, 1 sets one.
    RecordLocked(s, EWindowCall::ClipCursor, nullptr, {0});
    s.bClipped = false;
    return true;
  }
  // The log keeps the rectangle as asked for, before it is cut to the desktop.
  RecordLocked(s, EWindowCall::ClipCursor, nullptr, {1, pRect->left, pRect->top, pRect->right, pRect->bottom});
  RECT clip = {Clamp(pRect->left, 0, s.nDesktopWidth), Clamp(pRect->top, 0, s.nDesktopHeight),
               Clamp(pRect->right, 0, s.nDesktopWidth), Clamp(pRect->bottom, 0, s.nDesktopHeight)};
  // An inverted rectangle becomes an empty one, which holds the cursor at its top-left corner.
  // {-50,0,3000,500} on a 1920 by 1080 desktop is stored as {0,0,1920,500}.
  clip.right = std::max(clip.right, clip.left);
  clip.bottom = std::max(clip.bottom, clip.top);
  s.clip = clip;
  s.bClipped = true;
  KeepCursorInsideLocked(s);
  return true;
}

bool GetClipCursor(RECT* pRect) {
  if (!pRect) return false;
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  *pRect = s.bClipped ? s.clip : RECT{0, 0, s.nDesktopWidth, s.nDesktopHeight};
  return true;
}

static bool GetCursorPosRecord(POINT* pPoint) {
  if (!pPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  *pPoint = s.cursor;
  return true;
}

static bool SetCursorPosRecord(int32_t x, int32_t y) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The log has the requested point; the stored one is then kept inside the clip or desktop.
  RecordLocked(s, EWindowCall::SetCursorPos, nullptr, {x, y});
  s.cursor = {x, y};
  KeepCursorInsideLocked(s);
  return true;
}

bool GetVersionExA(OSVERSIONINFOA* pInfo) {
  // The caller must fill in the size first, and it must match exactly. The version reported is
  // fixed and does not depend on the host.
  if (pInfo == nullptr || pInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
  pInfo->dwMajorVersion = 6;
  pInfo->dwMinorVersion = 1;
  pInfo->dwBuildNumber = 7601;
  pInfo->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(pInfo->szCSDVersion, 0, sizeof(pInfo->szCSDVersion));
  return true;
}

int GetSystemMetrics(int nIndex) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  switch (nIndex) {
    case SM_CXSCREEN:
    // With one monitor the virtual screen and the screen are the same.
    case SM_CXVIRTUALSCREEN: return s.nDesktopWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return s.nDesktopHeight;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CYMENU: return kMenuBar;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return kSizeFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

void SetDesktopSize(int32_t nWidth, int32_t nHeight) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // At least one pixel each way, so the cursor has a valid place to be.
  s.nDesktopWidth = std::max(nWidth, 1);
  s.nDesktopHeight = std::max(nHeight, 1);
  KeepCursorInsideLocked(s);
}

// --- records ----------------------------------------------------------------------------

std::vector<SWindowCallRecord> GetWindowCallRecords() {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returns a copy, so the caller can read it without the lock while other threads go on
  // recording.
  return s.calls;
}

void ClearWindowCallRecords() {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.clear();
}

std::vector<WPARAM> GetPerformedSystemCommands() {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.performedCommands;
}

std::string GetWindowTitleUtf8(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocked(s, hWnd);
  // Titles are stored in code page 1251. Remote windows are answered too; an unknown handle gives
  // an empty string.
  return pWindow ? Cp1251ToUtf8(pWindow->title) : std::string();
}

void SetInstanceRegistryFolder(const char* pFolder) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The flag keeps an empty folder apart from none: null ends the override, while an empty string
  // is still one.
  s.bRegistryFolderOverridden = pFolder != nullptr;
  s.registryFolderOverride = pFolder ? pFolder : "";
}

void ResetWindowRecords() {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Restores the logs, desktop and cursor, with the cursor at the centre of 1920 by 1080. Classes,
  // windows, the foreground and the registry folder stay as they are.
  s.calls.clear();
  s.performedCommands.clear();
  s.nDesktopWidth = 1920;
  s.nDesktopHeight = 1080;
  s.hCursor = nullptr;
  s.nCursorCount = 0;
  s.cursor = {960, 540};
  s.bClipped = false;
}

// --- the public calls: the record, then the native window system ------------------------

bool ShowWindow(HWND hWnd, int nCmdShow) {
  const bool bWasVisible = ShowWindowRecord(hWnd, nCmdShow);
  // Sent whatever the result, because it tells the earlier visibility and not whether something
  // changed.
  NotifyChanged(hWnd);
  return bWasVisible;
}

int32_t SetWindowLongA(HWND hWnd, int nIndex, int32_t lNewLong) {
  const int32_t previous = SetWindowLongRecord(hWnd, nIndex, lNewLong);
  // The native side may change the last error, which the caller needs to interpret a result of 0,
  // so it is saved around the notification.
  const uint32_t dwError = GetLastError();
  NotifyChanged(hWnd);
  SetLastError(dwError);
  return previous;
}

bool SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t uFlags) {
  const bool bDone = SetWindowPosRecord(hWnd, hWndInsertAfter, x, y, cx, cy, uFlags);
  // A refused call left the record unchanged, so there is nothing to pass on.
  if (bDone) NotifyChanged(hWnd);
  return bDone;
}

bool SetMenu(HWND hWnd, HMENU hMenu) {
  const bool bDone = SetMenuRecord(hWnd, hMenu);
  if (bDone) NotifyChanged(hWnd);
  return bDone;
}

HCURSOR SetCursor(HCURSOR hCursor) {
  const HCURSOR hPrevious = SetCursorRecord(hCursor);
  NotifyCursor();
  return hPrevious;
}

int ShowCursor(bool bShow) {
  const int nCount = ShowCursorRecord(bShow);
  NotifyCursor();
  return nCount;
}

bool SetCursorPos(int32_t x, int32_t y) {
  const bool bDone = SetCursorPosRecord(x, y);
  NotifyCursor();
  return bDone;
}

bool GetCursorPos(POINT* pPoint) {
  if (INativeWindows* pNative = NativeWindows(); pNative && pPoint) {
    POINT pt{};
    // Asked before the mutex is taken. The real position replaces the recorded one, kept within
    // the clip; if the query fails, the recorded position is returned. A null pointer goes on to
    // GetCursorPosRecord, which sets the error.
    if (pNative->QueryCursorPos(&pt)) {
      SWindowState& s = State();
      std::lock_guard<std::mutex> lock(s.mutex);
      s.cursor = pt;
      KeepCursorInsideLocked(s);
    }
  }
  return GetCursorPosRecord(pPoint);
}

}  // namespace plat
