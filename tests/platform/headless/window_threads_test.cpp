// Message queues across threads, windows of ending threads, and the single-instance
// registry seen from a second process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/file.h"
#include "platform/window.h"
#include "tests/platform/headless/test_window_fixture.h"

namespace {

using namespace plat;
using plat_test::WindowTest;

using WindowThreadsTest = WindowTest;

// Runs the calling thread's message loop until another thread sets bDone. It polls with
// PeekMessageA instead of blocking, since setting the flag posts no message that could end a
// blocking wait. Messages sent from other threads get their turn inside these calls.
void PumpUntil(const std::atomic<bool>& bDone) {
  MSG msg;
  while (!bDone.load()) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::yield();
  }
}

TEST_F(WindowThreadsTest, EachThreadHasItsOwnQueue) {
  HWND hWnd = CreateTestWindow();
  std::atomic<bool> bWorkerSawOwn{false};
  std::atomic<bool> bWorkerSawOther{false};
  std::thread worker([&] {
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // a thread without windows: nothing
    EXPECT_TRUE(PostMessageA(hWnd, WM_USER + 1, 1, 0));          // goes to the window's thread
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 2, 2, 0));       // stays with this thread
    // The quit belongs to the worker's own queue. The loop below takes it like any other message
    // and ends once the queue is empty, so the quit must be handed out once and not again on every
    // call.
    PostQuitMessage(3);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_USER + 2) bWorkerSawOwn = true;
      if (msg.message == WM_USER + 1) bWorkerSawOther = true;
    }
    // A thread cannot destroy or dispatch to another thread's window.
    EXPECT_FALSE(DestroyWindow(hWnd));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Names the main thread's window in a message that was never posted. Dispatching it here must
    // give 0 without reaching the window procedure, or WM_USER + 9 would show up in the record
    // compared at the end of the test.
    MSG forged = {hWnd, WM_USER + 9, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&forged), 0);
  });
  // Joining first means the worker's post has already arrived, so a single PeekMessageA on this
  // thread is enough and no waiting loop is needed.
  worker.join();
  EXPECT_TRUE(bWorkerSawOwn);
  EXPECT_FALSE(bWorkerSawOther);

  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.hwnd, hWnd);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // neither the worker's message nor its quit
  // Only the two creation messages reached the procedure: WM_USER + 1 was taken from the queue
  // above but not dispatched.
  EXPECT_TRUE(ReceivedMessages(hWnd) == (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE}));
}

TEST_F(WindowThreadsTest, SendFromAnotherThreadRunsOnTheOwnerDuringItsPump) {
  HWND hWnd = CreateTestWindow();
  const uint32_t dwMainThread = GetCurrentThreadId();
  std::atomic<uint32_t> dwRanOn{0};
  SetHandler([&](HWND, uint32_t uMsg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (uMsg != WM_USER) return std::nullopt;
    dwRanOn = GetCurrentThreadId();
    return static_cast<LRESULT>(wParam * 2);
  });
  std::atomic<bool> bDone{false};
  // Needs no atomic: the sender writes it before it sets bDone, and this thread reads it only
  // after the join.
  LRESULT lResult = 0;
  std::thread sender([&] {
    lResult = SendMessageA(hWnd, WM_USER, 21, 0);
    bDone = true;
  });
  // The pump has to come before the join. SendMessageA waits for this thread to run the handler,
  // so joining first would leave both threads waiting for each other. The handler doubles wParam,
  // so 21 comes back as 42.
  PumpUntil(bDone);
  sender.join();
  EXPECT_EQ(lResult, 42);
  EXPECT_EQ(dwRanOn.load(), dwMainThread);
}

TEST_F(WindowThreadsTest, ThreadsSendingToEachOtherBothFinish) {
  std::atomic<HWND> hWindows[2] = {};
  std::atomic<int> nReady{0};
  LRESULT results[2] = {};
  SetHandler([](HWND, uint32_t uMsg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (uMsg == WM_USER) return static_cast<LRESULT>(wParam + 100);
    return std::nullopt;
  });
  // Each thread creates its own window and so owns it. nReady counts both phases: at 2 both
  // handles are stored and may be read, at 4 both sends have returned.
  const auto run = [&](int i) {
    hWindows[i] = CreateWindowExA(0, kClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ++nReady;
    while (nReady.load() < 2) std::this_thread::yield();
    // Both threads can be inside this call at once, so each must serve the other's message while
    // it waits for its own answer. The handler adds 100 to the sender's index: thread 0 gets 100
    // and thread 1 gets 101.
    results[i] = SendMessageA(hWindows[1 - i].load(), WM_USER, static_cast<WPARAM>(i), 0);
    ++nReady;
    // Stay to serve the other thread until it is done too.
    MSG msg;
    while (nReady.load() < 4) {
      // Nothing is dispatched because nothing is posted here; the call itself runs a message sent
      // by the other thread. Destroying the window before the count reaches 4 could take away the
      // target of a send still under way.
      PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
      std::this_thread::yield();
    }
    DestroyWindow(hWindows[i]);
  };
  std::thread a(run, 0);
  std::thread b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(results[0], 100);
  EXPECT_EQ(results[1], 101);
}

TEST_F(WindowThreadsTest, WindowsOfAnEndedThreadAreReleased) {
  std::atomic<HWND> hWnd{nullptr};
  std::atomic<bool> bCreated{false};
  std::thread owner([&] {
    hWnd = CreateWindowExA(0, kClassName, "Left behind", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
    bCreated = true;
    // Ends without pumping: a message sent meanwhile is answered with 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  while (!bCreated) std::this_thread::yield();
  ASSERT_NE(hWnd.load(), nullptr);
  EXPECT_EQ(FindWindowA(kClassName, "Left behind"), hWnd.load());
  EXPECT_EQ(SendMessageA(hWnd, WM_USER, 1, 0), 0);  // returns once the owner has ended
  owner.join();
  EXPECT_FALSE(IsWindow(hWnd));
  // A null title matches any window of the class, so this also rules out a leftover under another
  // title.
  EXPECT_EQ(FindWindowA(kClassName, nullptr), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // The class has no windows left.
  EXPECT_TRUE(UnregisterClassA(kClassName, nullptr));
  // Puts back the class just unregistered, with the fixture's procedure. A nonzero result also
  // shows that the name had become free.
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowTest::Procedure;
  wc.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassExA(&wc), 0);
}

// The first copy runs in a child process; this process is the second copy.
TEST_F(WindowThreadsTest, SecondCopyFindsTheFirstCopysWindowUntilThatProcessEnds) {
  // The child writes one byte to ready once its windows exist. Nothing is ever written to go: the
  // child blocks reading it and so stays alive, and would leave by itself if this process ended
  // and closed its end.
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    // Two windows of the class; the one that registered goes, the other takes over.
    HWND hFirst = CreateWindowExA(0, kClassName, "Splash", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    HWND hMain = CreateWindowExA(0, kClassName, "Running Copy", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    // The child leaves through _exit so that it doesn't run the test program's own exit handling a
    // second time. An early exit closes its end of ready, so the parent's read returns 0 and the
    // assertion fails instead of hanging.
    if (!hFirst || !hMain || !DestroyWindow(hFirst)) ::_exit(2);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    while (::read(go[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  HWND hRemote = FindWindowA("TestWindowClass", nullptr);
  ASSERT_NE(hRemote, nullptr);
  EXPECT_EQ(FindWindowA(kClassName, "Running Copy"), hRemote);
  EXPECT_EQ(FindWindowA(kClassName, "Splash"), nullptr);
  EXPECT_TRUE(IsWindow(hRemote));
  uint32_t pid = 0;
  // For a window of another process the thread id comes back as 0, while the process id is still
  // filled in.
  EXPECT_EQ(GetWindowThreadProcessId(hRemote, &pid), 0u);
  EXPECT_EQ(pid, static_cast<uint32_t>(child));
  EXPECT_EQ(GetWindowTitleUtf8(hRemote), "Running Copy");

  // What a second copy does with it: recorded, nothing more.
  ClearWindowCallRecords();
  const HWND hPopup = GetLastActivePopup(hRemote);
  EXPECT_EQ(hPopup, hRemote);
  EXPECT_FALSE(IsIconic(hRemote));
  EXPECT_TRUE(ShowWindow(hRemote, SW_RESTORE));
  EXPECT_TRUE(SetForegroundWindow(hRemote));
  EXPECT_TRUE(SetForegroundWindow(hPopup));
  const auto calls = GetWindowCallRecords();
  // One ShowWindow and two SetForegroundWindow calls; the GetLastActivePopup and IsIconic queries
  // leave no record.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].eCall, EWindowCall::ShowWindow);
  EXPECT_EQ(calls[0].hWnd, hRemote);
  EXPECT_EQ(calls[0].nArgs[0], SW_RESTORE);
  EXPECT_EQ(calls[1].eCall, EWindowCall::SetForegroundWindow);
  EXPECT_EQ(GetForegroundWindow(), nullptr);  // this process's foreground did not change
  EXPECT_FALSE(DestroyWindow(hRemote));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(PostMessageA(hRemote, WM_CLOSE, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // However the first copy ends, its registration goes with it.
  ::kill(child, SIGKILL);
  int status = 0;
  // kill only sends the signal, so the checks below must wait until the child has been reaped.
  // SIGKILL lets no code of the child run, so the release cannot depend on cleanup there.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(go[1]);
  EXPECT_FALSE(IsWindow(hRemote));
  EXPECT_EQ(FindWindowA(kClassName, nullptr), nullptr);
}

TEST_F(WindowThreadsTest, FirstCopyExitingNormallyReleasesTheClass) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    HWND hWnd = CreateWindowExA(0, kClassName, "Short", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A failed creation is still reported, as 'x', so the parent can tell it from a child that
    // ended before writing.
    char c = hWnd ? 'r' : 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'r');
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child exits without calling DestroyWindow, so the lookup below shows that the end of the
  // process alone frees the class.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  EXPECT_EQ(FindWindowA(kClassName, nullptr), nullptr);
}

// A windowless worker that waits for an event or a thread message, as a stream's
// driver thread does.
TEST(ThreadMessages, AWorkerWakesForItsEventOrAPostedMessage) {
  // The vectors have no lock: the worker alone fills them, and the test reads them only after the
  // thread has ended.
  struct SShared {
    HANDLE hRequest = CreateEvent(false, false);
    HANDLE hReady = CreateEvent(false, false);
    HANDLE hNext = CreateEvent(false, false);
    std::vector<uint32_t> results;
    std::vector<uint32_t> messages;
  } shared;
  uint32_t dwWorkerId = 0;
  auto worker = [](void* pParameter) -> uint32_t {
    auto& s = *static_cast<SShared*>(pParameter);
    MSG msg;
    // Must come before hReady is set, since the test posts to this thread after that signal and a
    // post to a thread without a queue is refused.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
    SetEvent(s.hReady);
    for (;;) {
      // With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1, the handle count,
      // means a message is waiting.
      const uint32_t dwResult = MsgWaitForMultipleObjects(1, &s.hRequest, false, INFINITE, QS_ALLEVENTS);
      s.results.push_back(dwResult);
      bool bQuit = false;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        s.messages.push_back(msg.message);
        bQuit |= msg.message == WM_QUIT;
      }
      // Returns without setting hNext, so the last step has to be awaited on the thread handle.
      // The 7 becomes the thread's exit code.
      if (bQuit) return 7;
      SetEvent(s.hNext);
    }
  };
  // Starting suspended gives the test a valid thread id while the worker surely has not run yet,
  // so the refused post below does not depend on timing.
  HANDLE hThread = CreateThread(0, worker, &shared, CREATE_SUSPENDED, &dwWorkerId);
  ASSERT_NE(hThread, nullptr);
  // No queue yet: the post is refused rather than lost.
  EXPECT_FALSE(PostThreadMessageA(dwWorkerId, WM_USER + 1, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  ResumeThread(hThread);
  ASSERT_EQ(WaitForSingleObject(shared.hReady, INFINITE), WAIT_OBJECT_0);

  SetEvent(shared.hRequest);
  // Waiting for hNext after each step keeps the wakeups apart. Without it the worker could drain
  // two messages in one round and record fewer results than the three expected.
  ASSERT_EQ(WaitForSingleObject(shared.hNext, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(PostThreadMessageA(dwWorkerId, 0x8001, 3, 0));
  ASSERT_EQ(WaitForSingleObject(shared.hNext, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(PostThreadMessageA(dwWorkerId, WM_QUIT, 0, 0));
  ASSERT_EQ(WaitForSingleObject(hThread, INFINITE), WAIT_OBJECT_0);
  uint32_t dwExit = 0;
  EXPECT_TRUE(GetExitCodeThread(hThread, &dwExit));
  EXPECT_EQ(dwExit, 7u);
  CloseHandle(hThread);
  // One entry per wakeup: the event, then the posted message, then WM_QUIT. The event shows up
  // once, so the wait that it ended also reset it.
  EXPECT_EQ(shared.results, (std::vector<uint32_t>{WAIT_OBJECT_0, WAIT_OBJECT_0 + 1, WAIT_OBJECT_0 + 1}));
  EXPECT_EQ(shared.messages, (std::vector<uint32_t>{0x8001, WM_QUIT}));
  for (HANDLE h : {shared.hRequest, shared.hReady, shared.hNext}) CloseHandle(h);
}

TEST(ThreadMessages, AMessageAlreadyQueuedEndsTheWaitAtOnce) {
  MSG msg;
  // Gives this thread a queue first, so that the post to itself below is accepted.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE hEvent = CreateEvent(false, false);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, false, 0, QS_ALLEVENTS), WAIT_TIMEOUT);
  EXPECT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, false, 0, QS_ALLEVENTS), WAIT_OBJECT_0 + 1);
  // Still there until taken; a mask without posted messages does not see it.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, false, INFINITE, QS_ALLEVENTS), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, false, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);
  // Taking the message empties the queue, which is why the same wait times out again afterwards.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, false, 0, QS_ALLEVENTS), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, true, 0, QS_ALLEVENTS), WAIT_FAILED);  // not supported
  // With the queue empty, only the event can end the next wait, so the result is its index 0 and
  // not the 1 that stands for messages.
  SetEvent(hEvent);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &hEvent, false, 0, QS_ALLEVENTS), WAIT_OBJECT_0);
  CloseHandle(hEvent);
}

}  // namespace
