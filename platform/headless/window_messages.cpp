// Per-thread message queues: posting, peeking, sending between threads, dispatch,
// the default window procedure and the test script.
#include <algorithm>

#include "platform/file.h"
#include "platform/headless/headless_script.h"
#include "platform/window.h"
#include "platform/headless/window_internal.h"

namespace plat {

using namespace window_detail;

namespace {

void OnThreadExit(uint32_t dwThreadId);

// Releases the thread's windows and queue when a thread that used the layer ends.
struct SThreadHook {
  bool bActive = false;
  uint32_t dwThreadId = 0;
  ~SThreadHook() {
    if (bActive) OnThreadExit(dwThreadId);
  }
};
thread_local SThreadHook t_hook;

// A message carrying a box answer, from its removal by PeekMessageA to its
// DispatchMessageA; the answer while its procedure runs, until a box takes it.
struct SPeekedAnswer {
  MSG msg{};
  int nAnswer = 0;
};
thread_local SPeekedAnswer t_peeked;
thread_local int t_nDispatchedAnswer = 0;

bool SameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
         a.time == b.time && a.pt.x == b.pt.x && a.pt.y == b.pt.y;
}

HANDLE WakeEventLocked(SThreadQueue& queue) {
  if (!queue.hWake) queue.hWake = CreateEvent(false, false);
  return queue.hWake;
}

// A message was posted to the queue: a thread waiting for one wakes.
void NotifyPostedLocked(SThreadQueue& queue) {
  if (queue.hPosted) SetEvent(queue.hPosted);
}

void SignalSenderLocked(SWindowState& s, const SSentMessage& sent) {
  auto sender = s.queues.find(sent.dwSenderThreadId);
  if (sender != s.queues.end() && sender->second.hWake) SetEvent(sender->second.hWake);
}

// The thread ended without destroying its windows: they go without messages, and
// threads still waiting for a message sent to it get 0.
void OnThreadExit(uint32_t dwThreadId) {
  SWindowState& s = State();
  HANDLE hWake = nullptr;
  HANDLE hPosted = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.windows.begin(); it != s.windows.end();) {
      if (!it->second->bRemote && it->second->dwThreadId == dwThreadId) {
        it->second->bDestroying = true;
        ReleaseWindowLocked(s, ToHandle(it->first), *it->second);
        it = s.windows.erase(it);
      } else {
        ++it;
      }
    }
    auto queue = s.queues.find(dwThreadId);
    if (queue == s.queues.end()) return;
    for (auto& pSent : queue->second.sent) {
      pSent->bDone = true;
      SignalSenderLocked(s, *pSent);
    }
    hWake = queue->second.hWake;
    hPosted = queue->second.hPosted;
    s.queues.erase(queue);
  }
  if (hWake) CloseHandle(hWake);
  if (hPosted) CloseHandle(hPosted);
}

MSG MakeMessageLocked(const SWindowState& s, HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
  return MSG{hWnd, uMsg, wParam, lParam, static_cast<uint32_t>(plat::clock()), s.cursor};
}

// The procedure of a window owned by the calling thread, or null.
WNDPROC OwnProcedure(HWND hWnd) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return nullptr;
  if (pWindow->dwThreadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return pWindow->pfnProc;
}

// Runs the messages other threads sent to the calling thread's windows.
void DeliverSentMessages() {
  SWindowState& s = State();
  for (;;) {
    std::shared_ptr<SSentMessage> pSent;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      SThreadQueue& queue = CurrentQueueLocked(s);
      if (queue.sent.empty()) return;
      pSent = queue.sent.front();
      queue.sent.pop_front();
    }
    const WNDPROC pfnProc = OwnProcedure(pSent->hWnd);
    const LRESULT lResult = pfnProc ? pfnProc(pSent->hWnd, pSent->uMsg, pSent->wParam, pSent->lParam) : 0;
    std::lock_guard<std::mutex> lock(s.mutex);
    pSent->lResult = lResult;
    pSent->bDone = true;
    SignalSenderLocked(s, *pSent);
  }
}

bool MatchesWindow(HWND hFilter, HWND hMessage) {
  if (!hFilter) return true;
  if (hFilter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return hMessage == nullptr;
  return hFilter == hMessage;
}

}  // namespace

namespace window_detail {

SThreadQueue& CurrentQueueLocked(SWindowState& s) {
  const uint32_t dwThreadId = GetCurrentThreadId();
  SThreadQueue& queue = s.queues[dwThreadId];
  if (!t_hook.bActive) {
    t_hook.dwThreadId = dwThreadId;
    t_hook.bActive = true;
  }
  return queue;
}

}  // namespace window_detail

namespace {

// PostMessageA, the message carrying nBoxAnswer (SPostedMessage).
bool PostWithBoxAnswer(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam, int nBoxAnswer) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SThreadQueue* pQueue;
  if (!hWnd) {
    pQueue = &CurrentQueueLocked(s);
  } else {
    SWindow* pWindow = FindLocalLocked(s, hWnd);
    if (!pWindow) return false;
    pQueue = &s.queues[pWindow->dwThreadId];
  }
  pQueue->posted.push_back({MakeMessageLocked(s, hWnd, uMsg, wParam, lParam), nBoxAnswer});
  NotifyPostedLocked(*pQueue);
  return true;
}

}  // namespace

bool PostMessageA(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
  return PostWithBoxAnswer(hWnd, uMsg, wParam, lParam, 0);
}

bool PostThreadMessageA(uint32_t dwThreadId, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.queues.find(dwThreadId);
  if (it == s.queues.end()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  it->second.posted.push_back({MakeMessageLocked(s, nullptr, uMsg, wParam, lParam)});
  NotifyPostedLocked(it->second);
  return true;
}

uint32_t MsgWaitForMultipleObjects(uint32_t nCount, const HANDLE* pHandles, bool bWaitAll, uint32_t dwMilliseconds,
                                   uint32_t dwWakeMask) {
  if (bWaitAll || nCount >= MAXIMUM_WAIT_OBJECTS || (nCount != 0 && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  HANDLE ahWait[MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < nCount; ++i) ahWait[i] = pHandles[i];
  const bool bPosted = (dwWakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0;
  if (bPosted) {
    SWindowState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    SThreadQueue& queue = CurrentQueueLocked(s);
    if (!queue.hPosted) queue.hPosted = CreateEvent(false, false);
    // A signal left from a message already taken would wake the wait for nothing: the
    // queue itself is the truth, checked after the reset.
    ResetEvent(queue.hPosted);
    if (!queue.posted.empty() || queue.bQuit) return WAIT_OBJECT_0 + nCount;
    ahWait[nCount] = queue.hPosted;
  }
  const uint32_t nWait = nCount + (bPosted ? 1 : 0);
  if (nWait == 0) {
    if (dwMilliseconds == INFINITE) {
      SetLastError(ERROR_INVALID_PARAMETER);  // nothing could ever end the wait
      return WAIT_FAILED;
    }
    Sleep(dwMilliseconds);
    return WAIT_TIMEOUT;
  }
  return WaitForMultipleObjects(nWait, ahWait, false, dwMilliseconds);
}

void PostQuitMessage(int nExitCode) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SThreadQueue& queue = CurrentQueueLocked(s);
  queue.bQuit = true;
  queue.nQuitCode = nExitCode;
  NotifyPostedLocked(queue);
}

bool PeekMessageA(MSG* pMsg, HWND hWnd, uint32_t uMsgFilterMin, uint32_t uMsgFilterMax, uint32_t uRemoveMsg) {
  if (!pMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  headless_detail::OnPumpPass();
  if (INativeWindows* pNative = NativeWindows()) pNative->OnPumpPass();
  DeliverSentMessages();
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SThreadQueue& queue = CurrentQueueLocked(s);
  const bool bAll = uMsgFilterMin == 0 && uMsgFilterMax == 0;
  const auto inRange = [&](uint32_t uMsg) { return bAll || (uMsg >= uMsgFilterMin && uMsg <= uMsgFilterMax); };
  // Only the message last removed may carry its answer on to its dispatch.
  if (uRemoveMsg & PM_REMOVE) t_peeked = {};
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!MatchesWindow(hWnd, it->msg.hwnd) || !inRange(it->msg.message)) continue;
    *pMsg = it->msg;
    if (uRemoveMsg & PM_REMOVE) {
      if (it->nBoxAnswer != 0) t_peeked = {it->msg, it->nBoxAnswer};
      queue.posted.erase(it);
    }
    return true;
  }
  if (queue.bQuit && MatchesWindow(hWnd, nullptr) && inRange(WM_QUIT)) {
    *pMsg = MakeMessageLocked(s, nullptr, WM_QUIT, static_cast<WPARAM>(queue.nQuitCode), 0);
    if (uRemoveMsg & PM_REMOVE) queue.bQuit = false;
    return true;
  }
  return false;
}

bool TranslateMessage(const MSG* pMsg) {
  if (!pMsg) return false;
  switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return true;
    default: return false;
  }
}

LRESULT DispatchMessageA(const MSG* pMsg) {
  if (!pMsg || !pMsg->hwnd) return 0;
  int nAnswer = 0;
  if (t_peeked.nAnswer != 0 && SameMessage(t_peeked.msg, *pMsg)) {
    nAnswer = t_peeked.nAnswer;
    t_peeked = {};
  }
  const WNDPROC pfnProc = OwnProcedure(pMsg->hwnd);
  if (!pfnProc) return 0;
  // The answer holds for this message's own handling only: a procedure that shows no
  // box leaves it to no later box.
  const int nOuterAnswer = t_nDispatchedAnswer;
  t_nDispatchedAnswer = nAnswer;
  const LRESULT lResult = pfnProc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
  t_nDispatchedAnswer = nOuterAnswer;
  return lResult;
}

namespace window_detail {

int TakeDispatchedBoxAnswer() {
  const int nAnswer = t_nDispatchedAnswer;
  t_nDispatchedAnswer = 0;
  return nAnswer;
}

}  // namespace window_detail

LRESULT SendMessageA(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
  SWindowState& s = State();
  std::shared_ptr<SSentMessage> pSent;
  WNDPROC pfnOwnProc = nullptr;
  HANDLE hMyWake = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    SWindow* pWindow = FindLocalLocked(s, hWnd);
    if (!pWindow) return 0;
    const uint32_t dwThreadId = GetCurrentThreadId();
    if (pWindow->dwThreadId == dwThreadId) {
      pfnOwnProc = pWindow->pfnProc;
    } else {
      pSent = std::make_shared<SSentMessage>(SSentMessage{hWnd, uMsg, wParam, lParam, dwThreadId});
      hMyWake = WakeEventLocked(CurrentQueueLocked(s));
      SThreadQueue& owner = s.queues[pWindow->dwThreadId];
      owner.sent.push_back(pSent);
      // Wakes the owner when it is itself waiting for a sent message.
      SetEvent(WakeEventLocked(owner));
    }
  }
  if (pfnOwnProc) return pfnOwnProc(hWnd, uMsg, wParam, lParam);
  for (;;) {
    // Messages sent to this thread meanwhile are served, so two threads sending to
    // each other do not wait for ever.
    DeliverSentMessages();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (pSent->bDone) return pSent->lResult;
    }
    WaitForSingleObject(hMyWake, INFINITE);
  }
}

LRESULT DefWindowProcA(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SETCURSOR: {
      if ((lParam & 0xFFFF) != HTCLIENT) return 0;
      HCURSOR hCursor = nullptr;
      {
        SWindowState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (SWindow* pWindow = FindLocalLocked(s, hWnd)) hCursor = pWindow->hClassCursor;
      }
      if (!hCursor) return 0;
      SetCursor(hCursor);
      return 1;
    }
    case WM_SYSCOMMAND: {
      const WPARAM nCommand = wParam & 0xFFF0;
      {
        SWindowState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.performedCommands.push_back(nCommand);
      }
      switch (nCommand) {
        case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        default: break;  // the screen saver and monitor power-down: recorded only
      }
      if (INativeWindows* pNative = NativeWindows()) pNative->OnDefaultSystemCommand(hWnd, nCommand);
      return 0;
    }
    default: return 0;
  }
}

bool ScriptClose(HWND hWnd) { return PostMessageA(hWnd, WM_CLOSE, 0, 0); }

bool ScriptAnsweredClose(HWND hWnd, int nAnswer) {
  // A window handle is required: a thread message reaches no window procedure.
  return hWnd != nullptr && PostWithBoxAnswer(hWnd, WM_CLOSE, 0, 0, nAnswer);
}

bool ScriptActivation(HWND hWnd, bool bActive) {
  SWindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SWindow* pWindow = FindLocalLocked(s, hWnd);
  if (!pWindow) return false;
  SThreadQueue& queue = s.queues[pWindow->dwThreadId];
  queue.posted.push_back({MakeMessageLocked(s, hWnd, WM_ACTIVATE, bActive ? WA_ACTIVE : WA_INACTIVE, 0)});
  queue.posted.push_back({MakeMessageLocked(s, hWnd, bActive ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0)});
  NotifyPostedLocked(queue);
  if (bActive) {
    s.hForeground = hWnd;
  } else if (s.hForeground == hWnd) {
    s.hForeground = nullptr;
  }
  return true;
}

bool ScriptSystemCommand(HWND hWnd, WPARAM nCommand, LPARAM lParam) {
  return PostMessageA(hWnd, WM_SYSCOMMAND, nCommand, lParam);
}

}  // namespace plat
