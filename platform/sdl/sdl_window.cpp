// The window system of the windowed back end: an SDL window behind each top-level
// window record, the event pump that turns what the user and the system do into the
// program's messages and input, message boxes, display modes and the desktop size.
//
// The records of the window layer stay the truth. A change of a record is mirrored
// onto its SDL window at once when it happens on the thread that runs the windows
// (the one that started the back end), else at that thread's next pump pass. The
// user's actions come back as the messages a window procedure gets for them:
// - the close button: WM_SYSCOMMAND SC_CLOSE (the default procedure sends WM_CLOSE);
// - focus: WM_ACTIVATE and WM_SETFOCUS / WM_KILLFOCUS, and the input devices follow
//   the foreground;
// - minimise and restore: WM_SYSCOMMAND SC_MINIMIZE / SC_RESTORE;
// - the screen saver: every half minute the window is sent WM_SYSCOMMAND
//   SC_SCREENSAVE; the screen saver (and display power saving) stays allowed while
//   the default procedure carries the command out and is held off while the
//   procedure refuses it;
// - the mouse over the window: WM_SETCURSOR, so the procedure picks the cursor.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/gfx.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/os.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_window.h"
#include "platform/text_cp1251.h"
#include "platform/headless/window_internal.h"

namespace plat {

using sdl_detail::Sdl;

namespace {

using window_detail::INativeWindows;

constexpr uint64_t kScreenSaverCheckMs = 30000;

// What a window record asks of its native window.
struct SWanted {
  bool bTopLevel = false;
  bool bVisible = false;
  bool bMinimised = false;
  bool bFullScreen = false;
  bool bBordered = true;
  int x = 0, y = 0, w = 1, h = 1;  // client area on the desktop
  std::string title;               // UTF-8
};

// A native window and what was last applied to it.
struct SNative {
  SDL_Window* pWindow = nullptr;
  bool bGl = false;
  SWanted applied;
  // The style the window had when its procedure last picked the cursor.
  uint32_t dwCursorStyle = 0;
  bool bCursorAsked = false;
};

struct SVideo {
  std::mutex mutex;
  bool bStarted = false;
  uint32_t dwThreadId = 0;
  std::map<HWND, SNative> windows;
  std::set<HWND> dirty;                // records changed on another thread
  std::vector<SDL_Window*> doomed;     // windows gone on another thread
  bool bCursorDirty = false;
  uint64_t ullNextScreenSaverCheck = 0;
  bool bDefaultRanScreenSaver = false;
  GfxHostConfig previousGfx;
};

SVideo& Video() {
  static SVideo* p = new SVideo;  // outlives static objects that may still hold windows
  return *p;
}

bool OnVideoThread(const SVideo& v) { return v.bStarted && v.dwThreadId == GetCurrentThreadId(); }

// The record's wishes; false when the handle is no window of this process.
bool ReadRecord(HWND hWnd, SWanted* pWanted) {
  window_detail::SWindowState& s = window_detail::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  window_detail::SWindow* pWindow = window_detail::FindLocked(s, hWnd);
  if (!pWindow || pWindow->bRemote || pWindow->bDestroying) return false;
  const uint32_t style = pWindow->dwStyle;
  SWanted w;
  w.bTopLevel = !(style & WS_CHILD);
  w.bVisible = (style & WS_VISIBLE) != 0;
  w.bMinimised = (style & WS_MINIMIZE) != 0;
  w.bFullScreen = (style & WS_POPUP) && !(style & WS_CAPTION);
  w.bBordered = (style & WS_CAPTION) == WS_CAPTION;
  const RECT frame = window_detail::FrameOf(style, pWindow->dwExStyle, pWindow->hMenu != nullptr && w.bTopLevel);
  const RECT& r = pWindow->rect;
  w.x = r.left + frame.left;
  w.y = r.top + frame.top;
  w.w = std::max(1, r.right - r.left - frame.left - frame.right);
  w.h = std::max(1, r.bottom - r.top - frame.top - frame.bottom);
  w.title = Cp1251ToUtf8(pWindow->title);
  *pWanted = w;
  return true;
}

// Video thread, lock held: brings the native window in line with its record.
void SyncLocked(SVideo& v, HWND hWnd) {
  SWanted w;
  const bool bExists = ReadRecord(hWnd, &w);
  auto it = v.windows.find(hWnd);
  if (!bExists || !w.bTopLevel) {
    if (it != v.windows.end()) {
      Sdl().SDL_DestroyWindow(it->second.pWindow);
      v.windows.erase(it);
    }
    return;
  }
  if (it == v.windows.end()) {
    SNative native;
    const uint32_t flags = SDL_WINDOW_HIDDEN;
    native.pWindow = Sdl().SDL_CreateWindow(w.title.c_str(), w.x, w.y, w.w, w.h, flags | SDL_WINDOW_OPENGL);
    native.bGl = native.pWindow != nullptr;
    // A window system without OpenGL still gets its window (and its input).
    if (!native.pWindow) native.pWindow = Sdl().SDL_CreateWindow(w.title.c_str(), w.x, w.y, w.w, w.h, flags);
    if (!native.pWindow) {
      std::fprintf(stderr, "windowed back end: the window cannot be made: %s\n", Sdl().SDL_GetError());
      return;
    }
    native.applied = w;
    native.applied.bVisible = false;
    native.applied.bMinimised = false;
    native.applied.bFullScreen = false;
    native.applied.bBordered = true;
    it = v.windows.emplace(hWnd, native).first;
  }
  SNative& n = it->second;
  SWanted& a = n.applied;
  SDL_Window* p = n.pWindow;
  if (w.title != a.title) Sdl().SDL_SetWindowTitle(p, w.title.c_str());
  if (w.bFullScreen != a.bFullScreen) {
    // Full screen covers the desktop; the display's mode stays as the user has it.
    Sdl().SDL_SetWindowFullscreen(p, w.bFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  if (!w.bFullScreen) {
    if (w.bBordered != a.bBordered || w.bFullScreen != a.bFullScreen) {
      Sdl().SDL_SetWindowBordered(p, w.bBordered ? SDL_TRUE : SDL_FALSE);
    }
    if (w.w != a.w || w.h != a.h || w.bFullScreen != a.bFullScreen) Sdl().SDL_SetWindowSize(p, w.w, w.h);
    if (w.x != a.x || w.y != a.y || w.bFullScreen != a.bFullScreen) Sdl().SDL_SetWindowPosition(p, w.x, w.y);
  }
  if (w.bVisible != a.bVisible) {
    if (w.bVisible) {
      Sdl().SDL_ShowWindow(p);
    } else {
      Sdl().SDL_HideWindow(p);
    }
  }
  if (w.bVisible && w.bMinimised != a.bMinimised) {
    if (w.bMinimised) {
      Sdl().SDL_MinimizeWindow(p);
    } else {
      Sdl().SDL_RestoreWindow(p);
    }
  }
  a = w;
}

HWND WindowOfId(SVideo& v, uint32_t id) {
  std::lock_guard<std::mutex> lock(v.mutex);
  for (auto& [hWnd, native] : v.windows)
    if (Sdl().SDL_GetWindowID(native.pWindow) == id) return hWnd;
  return nullptr;
}

// Video thread, lock held: the cursor shows while the program has one set and its
// display counter is not negative.
void ApplyCursorLocked(SVideo& v) {
  v.bCursorDirty = false;
  bool bShow = true;
  {
    window_detail::SWindowState& s = window_detail::State();
    std::lock_guard<std::mutex> lock(s.mutex);
    bShow = s.hCursor != nullptr && s.nCursorCount >= 0;
  }
  Sdl().SDL_ShowCursor(bShow ? SDL_ENABLE : SDL_DISABLE);
}

// The user minimised or restored the window: the program hears it as the system
// command, and its record follows without the native window being touched again.
void NoteMinimised(SVideo& v, HWND hWnd, bool bMinimised) {
  if (IsIconic(hWnd) == bMinimised) return;
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    auto it = v.windows.find(hWnd);
    if (it != v.windows.end()) it->second.applied.bMinimised = bMinimised;
  }
  PostMessageA(hWnd, WM_SYSCOMMAND, bMinimised ? SC_MINIMIZE : SC_RESTORE, 0);
}

void NoteMoved(SVideo& v, HWND hWnd, int x, int y) {
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    auto it = v.windows.find(hWnd);
    if (it == v.windows.end() || it->second.applied.bFullScreen) return;
    it->second.applied.x = x;
    it->second.applied.y = y;
  }
  window_detail::SWindowState& s = window_detail::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  window_detail::SWindow* pWindow = window_detail::FindLocked(s, hWnd);
  if (!pWindow || pWindow->bRemote) return;
  const RECT frame = window_detail::FrameOf(pWindow->dwStyle, pWindow->dwExStyle,
                                            pWindow->hMenu != nullptr && !(pWindow->dwStyle & WS_CHILD));
  RECT& r = pWindow->rect;
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  r.left = x - frame.left;
  r.top = y - frame.top;
  r.right = r.left + width;
  r.bottom = r.top + height;
}

// Whether the window's procedure is to pick the cursor again: when the mouse came over
// it and when its style changed since (full screen and back). Asking at every move
// would only repeat the answer.
bool CursorQuestionDue(SVideo& v, HWND hWnd) {
  const uint32_t dwStyle = static_cast<uint32_t>(GetWindowLongA(hWnd, GWL_STYLE));
  std::lock_guard<std::mutex> lock(v.mutex);
  auto it = v.windows.find(hWnd);
  if (it == v.windows.end()) return false;
  SNative& n = it->second;
  if (n.bCursorAsked && n.dwCursorStyle == dwStyle) return false;
  n.bCursorAsked = true;
  n.dwCursorStyle = dwStyle;
  return true;
}

void HandleWindowEvent(SVideo& v, const SDL_WindowEvent& e) {
  const HWND hWnd = WindowOfId(v, e.windowID);
  if (!hWnd) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: PostMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      ScriptActivation(hWnd, true);
      input::Script().SetForeground(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      ScriptActivation(hWnd, false);
      input::Script().SetForeground(false);
      break;
    case SDL_WINDOWEVENT_MINIMIZED: NoteMinimised(v, hWnd, true); break;
    case SDL_WINDOWEVENT_RESTORED: NoteMinimised(v, hWnd, false); break;
    case SDL_WINDOWEVENT_MOVED: NoteMoved(v, hWnd, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_ENTER: {
      // The procedure picks the cursor as the mouse comes over the window.
      {
        std::lock_guard<std::mutex> lock(v.mutex);
        auto it = v.windows.find(hWnd);
        if (it != v.windows.end()) it->second.bCursorAsked = false;
      }
      if (CursorQuestionDue(v, hWnd))
        SendMessageA(hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd), static_cast<LPARAM>(HTCLIENT | (0x0200 << 16)));
      break;
    }
    default: break;
  }
}

// Asks the window whether the screen saver may start, and holds it off when not.
void CheckScreenSaver(SVideo& v) {
  const uint64_t now = Sdl().SDL_GetTicks64();
  HWND hTarget = nullptr;
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    if (now < v.ullNextScreenSaverCheck) return;
    const HWND hForeground = GetForegroundWindow();
    for (auto& [hWnd, native] : v.windows) {
      if (!native.applied.bVisible) continue;
      if (!hTarget || hWnd == hForeground) hTarget = hWnd;
    }
    if (!hTarget) return;
    v.ullNextScreenSaverCheck = now + kScreenSaverCheckMs;
    v.bDefaultRanScreenSaver = false;
  }
  SendMessageA(hTarget, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  bool bAllowed;
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    bAllowed = v.bDefaultRanScreenSaver;
  }
  if (bAllowed) {
    Sdl().SDL_EnableScreenSaver();
  } else {
    Sdl().SDL_DisableScreenSaver();
  }
}

// Buttons of a box type: (answer, label), in the order they show.
std::vector<std::pair<int, const char*>> ButtonsOf(uint32_t uButtons) {
  switch (uButtons) {
    case MB_OK: return {{IDOK, "ОК"}};
    case MB_OKCANCEL: return {{IDOK, "ОК"}, {IDCANCEL, "Отмена"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Прервать"}, {IDRETRY, "Повтор"}, {IDIGNORE, "Пропустить"}};
    case MB_YESNOCANCEL: return {{IDYES, "Да"}, {IDNO, "Нет"}, {IDCANCEL, "Отмена"}};
    case MB_YESNO: return {{IDYES, "Да"}, {IDNO, "Нет"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Повтор"}, {IDCANCEL, "Отмена"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, "Отмена"}, {IDTRYAGAIN, "Повторить"}, {IDCONTINUE, "Продолжить"}};
    default: return {};
  }
}

// The answer Escape gives: the one that commits to nothing.
int EscapeAnswer(uint32_t uButtons) {
  switch (uButtons) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
  }
}

class CSdlWindows final : public INativeWindows {
 public:
  void OnWindowChanged(HWND hWnd) override {
    SVideo& v = Video();
    std::lock_guard<std::mutex> lock(v.mutex);
    if (!v.bStarted) return;
    if (OnVideoThread(v)) {
      SyncLocked(v, hWnd);
    } else {
      v.dirty.insert(hWnd);
    }
  }

  void OnWindowDestroyed(HWND hWnd) override {
    SVideo& v = Video();
    std::lock_guard<std::mutex> lock(v.mutex);
    auto it = v.windows.find(hWnd);
    if (it == v.windows.end()) return;
    if (OnVideoThread(v)) {
      Sdl().SDL_DestroyWindow(it->second.pWindow);
    } else {
      v.doomed.push_back(it->second.pWindow);
    }
    v.windows.erase(it);
    v.dirty.erase(hWnd);
  }

  void OnPumpPass() override {
    SVideo& v = Video();
    {
      std::lock_guard<std::mutex> lock(v.mutex);
      if (!OnVideoThread(v)) return;
    }
    SDL_Event event;
    while (Sdl().SDL_PollEvent(&event)) {
      if (event.type == SDL_WINDOWEVENT) {
        HandleWindowEvent(v, event.window);
      } else if (event.type == SDL_MOUSEMOTION) {
        if (const HWND hWnd = WindowOfId(v, event.motion.windowID); hWnd && CursorQuestionDue(v, hWnd))
          SendMessageA(hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd),
                       static_cast<LPARAM>(HTCLIENT | (0x0200 << 16)));  // WM_MOUSEMOVE in the high word
      } else {
        sdl_detail::HandleInputEvent(event);
      }
    }
    sdl_detail::ApplyRumbles();
    {
      std::lock_guard<std::mutex> lock(v.mutex);
      for (SDL_Window* pWindow : v.doomed) Sdl().SDL_DestroyWindow(pWindow);
      v.doomed.clear();
      std::set<HWND> dirty;
      dirty.swap(v.dirty);
      // Windows whose thread ended went without a word: their native windows go too.
      for (auto& [hWnd, native] : v.windows)
        if (!IsWindow(hWnd)) dirty.insert(hWnd);
      for (HWND hWnd : dirty) SyncLocked(v, hWnd);
      if (v.bCursorDirty) ApplyCursorLocked(v);
    }
    CheckScreenSaver(v);
  }

  void OnDefaultSystemCommand(HWND /*hWnd*/, WPARAM nCommand) override {
    if (nCommand != SC_SCREENSAVE) return;
    SVideo& v = Video();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.bDefaultRanScreenSaver = true;
  }

  void OnCursorChanged() override {
    SVideo& v = Video();
    std::lock_guard<std::mutex> lock(v.mutex);
    if (!v.bStarted) return;
    if (OnVideoThread(v)) {
      ApplyCursorLocked(v);
    } else {
      v.bCursorDirty = true;
    }
  }

  bool QueryCursorPos(POINT* pPoint) override {
    int x = 0;
    int y = 0;
    Sdl().SDL_GetGlobalMouseState(&x, &y);
    *pPoint = {x, y};
    return true;
  }

  bool ShowMessageBox(HWND hWnd, const std::string& text, const std::string& caption, uint32_t uType,
                      int* pAnswer) override {
    const uint32_t uButtons = uType & 0xF;
    const auto buttons = ButtonsOf(uButtons);
    if (buttons.empty()) return false;
    const size_t nDefault = std::min<size_t>((uType >> 8) & 0x3, buttons.size() - 1);
    const int nEscape = EscapeAnswer(uButtons);
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
      uint32_t flags = 0;
      if (i == nDefault) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i].first == nEscape) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data.push_back({flags, buttons[i].first, buttons[i].second});
    }
    SDL_MessageBoxData box{};
    const uint32_t uIcon = uType & 0xF0;
    box.flags = uIcon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                : uIcon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    {
      SVideo& v = Video();
      std::lock_guard<std::mutex> lock(v.mutex);
      auto it = v.windows.find(hWnd);
      box.window = it != v.windows.end() && it->second.applied.bVisible ? it->second.pWindow : nullptr;
    }
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int nButton = -1;
    if (Sdl().SDL_ShowMessageBox(&box, &nButton) != 0) return false;
    // Closed without a button: as Escape.
    *pAnswer = nButton < 0 ? nEscape : nButton;
    return true;
  }
};

CSdlWindows g_Windows;

// Display modes of the first display, as the graphics adapter lists them, and its
// desktop size.
void PublishDisplayModes(SVideo& v) {
  v.previousGfx = GfxGetHostConfig();
  GfxHostConfig config = v.previousGfx;
  SDL_DisplayMode desktop{};
  if (Sdl().SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    SetDesktopSize(desktop.w, desktop.h);
  }
  if (config.adapters.empty()) return;
  std::vector<D3DDISPLAYMODE> modes;
  const int nModes = Sdl().SDL_GetNumDisplayModes(0);
  for (int i = 0; i < nModes; ++i) {
    SDL_DisplayMode mode{};
    if (Sdl().SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    const D3DDISPLAYMODE d3d{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                             static_cast<uint32_t>(std::max(mode.refresh_rate, 0)), D3DFMT_X8R8G8B8};
    const bool bKnown = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
      return m.Width == d3d.Width && m.Height == d3d.Height && m.RefreshRate == d3d.RefreshRate;
    });
    if (!bKnown) modes.push_back(d3d);
  }
  if (desktop.w > 0 && desktop.h > 0) {
    // The display's mode is never switched: full screen scales the picture onto the
    // desktop. So the usual picture sizes that fit on the desktop are modes too, and the
    // desktop itself is one; many displays list their own mode alone.
    const GfxHostConfig defaults = GfxDefaultHostConfig();
    std::vector<D3DDISPLAYMODE> offered;
    if (!defaults.adapters.empty()) offered = defaults.adapters.front().modes;
    offered.push_back({static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h), 0, D3DFMT_X8R8G8B8});
    for (D3DDISPLAYMODE mode : offered) {
      if (mode.Width > static_cast<uint32_t>(desktop.w) || mode.Height > static_cast<uint32_t>(desktop.h)) continue;
      mode.RefreshRate = static_cast<uint32_t>(std::max(desktop.refresh_rate, 0));
      mode.Format = D3DFMT_X8R8G8B8;
      const bool bKnown = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
        return m.Width == mode.Width && m.Height == mode.Height;
      });
      if (!bKnown) modes.push_back(mode);
    }
  }
  if (modes.empty()) return;
  std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width != b.Width ? a.Width < b.Width : a.Height != b.Height ? a.Height < b.Height : a.RefreshRate < b.RefreshRate;
  });
  GfxAdapterConfig& adapter = config.adapters.front();
  adapter.modes = modes;
  if (desktop.w > 0 && desktop.h > 0) {
    adapter.desktop = {static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h),
                       static_cast<uint32_t>(std::max(desktop.refresh_rate, 0)), D3DFMT_X8R8G8B8};
  }
  GfxSetHostConfig(config);
}

}  // namespace

namespace sdl_detail {

bool StartVideo(std::string* pError) {
  if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (pError) *pError = Sdl().SDL_GetError();
    return false;
  }
  // What the renderer's contexts are made with; set before any window exists, since
  // some window systems choose a window's pixel format when it is made.
  Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  Sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Sdl().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Sdl().SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SVideo& v = Video();
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    v.bStarted = true;
    v.dwThreadId = GetCurrentThreadId();
    v.ullNextScreenSaverCheck = 0;
    v.bCursorDirty = false;
  }
  PublishDisplayModes(v);
  window_detail::SetNativeWindows(&g_Windows);
  // Windows that exist already get their native windows.
  std::vector<HWND> existing;
  {
    window_detail::SWindowState& s = window_detail::State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& [value, pWindow] : s.windows)
      if (!pWindow->bRemote && !(pWindow->dwStyle & WS_CHILD)) existing.push_back(window_detail::ToHandle(value));
  }
  for (HWND hWnd : existing) g_Windows.OnWindowChanged(hWnd);
  return true;
}

void StopVideo() {
  window_detail::SetNativeWindows(nullptr);
  SVideo& v = Video();
  GfxHostConfig previous;
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    for (auto& [hWnd, native] : v.windows) Sdl().SDL_DestroyWindow(native.pWindow);
    for (SDL_Window* pWindow : v.doomed) Sdl().SDL_DestroyWindow(pWindow);
    v.windows.clear();
    v.doomed.clear();
    v.dirty.clear();
    v.bStarted = false;
    previous = v.previousGfx;
  }
  GfxSetHostConfig(previous);
  SetDesktopSize(1920, 1080);
  Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace sdl_detail

// --- the renderer's side ----------------------------------------------------------------

namespace sdl_window {

namespace {

SDL_Window* GlWindowOf(HWND hWnd) {
  SVideo& v = Video();
  std::lock_guard<std::mutex> lock(v.mutex);
  auto it = v.windows.find(hWnd);
  return it != v.windows.end() && it->second.bGl ? it->second.pWindow : nullptr;
}

}  // namespace

bool HasGlWindow(HWND hWnd) { return GlWindowOf(hWnd) != nullptr; }

uint32_t GetNativeWindowId(HWND hWnd) {
  SVideo& v = Video();
  std::lock_guard<std::mutex> lock(v.mutex);
  auto it = v.windows.find(hWnd);
  return it != v.windows.end() ? Sdl().SDL_GetWindowID(it->second.pWindow) : 0;
}

void* CreateGlContext(HWND hWnd, std::string* pError) {
  SDL_Window* pWindow = GlWindowOf(hWnd);
  if (!pWindow) {
    if (pError) *pError = "the window has no native window with OpenGL";
    return nullptr;
  }
  SDL_GLContext context = Sdl().SDL_GL_CreateContext(pWindow);
  if (!context && pError) *pError = Sdl().SDL_GetError();
  return context;
}

bool MakeGlContextCurrent(HWND hWnd, void* pContext) {
  if (!pContext) return Sdl().SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
  SDL_Window* pWindow = GlWindowOf(hWnd);
  return pWindow && Sdl().SDL_GL_MakeCurrent(pWindow, pContext) == 0;
}

void DeleteGlContext(void* pContext) {
  if (pContext) Sdl().SDL_GL_DeleteContext(pContext);
}

void* GetGlProcAddress(const char* pName) { return Sdl().SDL_GL_GetProcAddress(pName); }

bool SetGlSwapInterval(int nInterval) { return Sdl().SDL_GL_SetSwapInterval(nInterval) == 0; }

void SwapGlWindow(HWND hWnd) {
  if (SDL_Window* pWindow = GlWindowOf(hWnd)) Sdl().SDL_GL_SwapWindow(pWindow);
}

bool GetDrawableSize(HWND hWnd, int* pnWidth, int* pnHeight) {
  SDL_Window* pWindow = GlWindowOf(hWnd);
  if (!pWindow) return false;
  Sdl().SDL_GL_GetDrawableSize(pWindow, pnWidth, pnHeight);
  return true;
}

}  // namespace sdl_window
}  // namespace plat
