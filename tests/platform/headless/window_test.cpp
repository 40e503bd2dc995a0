/*
 * Exercises the window layer through its Win32-style calls, from class registration and frame
 * sizes to the message queue, cursor and instance lock files. Tests on the WindowTest fixture make
 * windows with CreateTestWindow and drive them by direct calls or by queued messages that they
 * pump themselves. They then compare the messages recorded by the fixture's procedure, the layer's
 * own call records and the state read back. Queue, records, cursor and foreground window carry
 * over from step to step, so the order of lines within a test matters.
 */
#include "platform/window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/text_cp1251.h"
#include "tests/platform/headless/test_window_fixture.h"

namespace {

using namespace plat;
using plat_test::WindowTest;

// Equal to the default style of CreateTestWindow. Tests compare GWL_STYLE and frame sizes with
// this constant, so both values have to change together.
constexpr uint32_t kWindowedStyle = 0x10CA0000u;   // visible, caption, system menu, minimise box
constexpr uint32_t kFullScreenStyle = 0x90080000u;  // pop-up, visible, system menu

using ClassTest = WindowTest;

// ClassTest is only an alias of the fixture, so the class under test is the one SetUp has
// registered.
TEST_F(ClassTest, RegistrationLookupAndRemoval) {
  WNDCLASSEXA wc = {};
  ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), "testwindowCLASS", &wc));  // any case
  EXPECT_EQ(wc.lpfnWndProc, &WindowTest::Procedure);
  EXPECT_STREQ(wc.lpszClassName, kClassName);
  EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));  // same resource, same handle
  EXPECT_NE(wc.hCursor, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103)));
  EXPECT_EQ(wc.hbrBackground, GetStockObject(BLACK_BRUSH));

  // A copy of a valid record, so each refusal below can only come from the one field that was
  // changed: first a name that differs from the registered one in case alone, then a null
  // procedure.
  WNDCLASSEXA again = wc;
  again.lpszClassName = "TESTWINDOWCLASS";
  EXPECT_EQ(RegisterClassExA(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  again.lpszClassName = "Other";
  again.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassExA(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HWND hWnd = CreateTestWindow();
  ASSERT_NE(hWnd, nullptr);
  // A class cannot be removed while one of its windows exists; the same call succeeds once the
  // window is destroyed.
  EXPECT_FALSE(UnregisterClassA(kClassName, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(hWnd));
  EXPECT_TRUE(UnregisterClassA(kClassName, nullptr));
  EXPECT_FALSE(GetClassInfoExA(nullptr, kClassName, &wc));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  // With the class gone CreateTestWindow returns null and stores nothing in m_windows, so TearDown
  // has no stale handle to deal with.
  EXPECT_EQ(CreateTestWindow(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  wc.lpszClassName = kClassName;
  wc.lpfnWndProc = &WindowTest::Procedure;
  ASSERT_NE(RegisterClassExA(&wc), 0);  // for the fixture's tear-down
}

TEST_F(WindowTest, CreationSendsCreateMessagesAndPlacesByDefault) {
  using namespace plat::literals;
  HWND hWnd = CreateTestWindow("TORVALEN 6 — Ёлка"_cp1251);
  ASSERT_NE(hWnd, nullptr);
  EXPECT_EQ(ReceivedMessages(hWnd), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE}));
  // The title is passed in as CP1251 bytes and read back as UTF-8, so a wrong conversion of the
  // dash or the Cyrillic letters shows up here.
  EXPECT_EQ(GetWindowTitleUtf8(hWnd), "TORVALEN 6 — Ёлка");
  EXPECT_TRUE(IsWindow(hWnd));
  EXPECT_TRUE(IsWindowVisible(hWnd));
  EXPECT_EQ(GetForegroundWindow(), hWnd);
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(hWnd, GWL_STYLE)), kWindowedStyle);
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(hWnd, GWL_EXSTYLE)), WS_EX_CLIENTEDGE);

  RECT rect;
  ASSERT_TRUE(GetWindowRect(hWnd, &rect));
  // Default placement takes three quarters of the 1920 by 1080 desktop and centres it: 1440 by
  // 810, with margins of (1920 - 1440) / 2 = 240 and (1080 - 810) / 2 = 135.
  EXPECT_EQ(rect.left, 240);
  EXPECT_EQ(rect.top, 135);
  EXPECT_EQ(rect.right - rect.left, 1440);
  EXPECT_EQ(rect.bottom - rect.top, 810);
  // Fixed frame 3 + client edge 2 on each side, caption 23 on top.
  RECT client;
  ASSERT_TRUE(GetClientRect(hWnd, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.right, 1440 - 10);
  EXPECT_EQ(client.bottom, 810 - 33);

  // The create structure carries the creation arguments.
  int seen = 0;
  // Installed after the first window exists, so it sees only the creation of the second. The
  // counter proves that the checks inside the handler really ran.
  SetHandler([&](HWND, uint32_t uMsg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (uMsg == WM_CREATE) {
      const auto* pCreate = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      EXPECT_STREQ(pCreate->lpszName, "Second");
      EXPECT_EQ(pCreate->style, kFullScreenStyle);
      EXPECT_EQ(pCreate->dwExStyle, WS_EX_CLIENTEDGE);
      ++seen;
    }
    return std::nullopt;
  });
  ASSERT_NE(CreateTestWindow("Second", kFullScreenStyle), nullptr);
  EXPECT_EQ(seen, 1);
}

TEST_F(WindowTest, CreateRefusedByTheProcedureGivesNull) {
  // Answering WM_CREATE with -1 cancels the creation. The window has already received two messages
  // by then, so it is still torn down with WM_DESTROY as the third of four, and its handle is dead
  // afterwards.
  SetHandler([](HWND, uint32_t uMsg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (uMsg == WM_CREATE) return -1;
    return std::nullopt;
  });
  EXPECT_EQ(CreateTestWindow(), nullptr);
  const auto received = Received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[2].uMsg, WM_DESTROY);
  EXPECT_FALSE(IsWindow(received[0].hWnd));
  EXPECT_EQ(CreateWindowExA(0, kClassName, "", 0x40000000u /* child without parent */, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
}

TEST_F(WindowTest, FrameMatchesAdjustWindowRect) {
  struct Case {
    uint32_t style;
    uint32_t exStyle;
    bool menu;
    RECT grown;  // from a client rectangle of (0, 0, 640, 360)
  };
  // The growth adds up from parts: fixed frame 3, sizing frame 4, thin border 1, client edge 2,
  // caption 23 and menu 20. In the first row the sides grow by 3 + 2 = 5 and the top by 5 + 23 =
  // 28; in the third the top grows by 3 + 23 + 20 = 46. A bare pop-up has no frame at all.
  const Case cases[] = {
      {kWindowedStyle, WS_EX_CLIENTEDGE, false, {-5, -28, 645, 365}},
      {kWindowedStyle, 0, false, {-3, -26, 643, 363}},
      {kWindowedStyle, 0, true, {-3, -46, 643, 363}},
      {kFullScreenStyle, WS_EX_CLIENTEDGE, false, {-2, -2, 642, 362}},
      {kFullScreenStyle, 0, false, {0, 0, 640, 360}},
      {WS_OVERLAPPEDWINDOW, 0, false, {-4, -27, 644, 364}},
      {WS_POPUP | WS_BORDER, 0, false, {-1, -1, 641, 361}},
  };
  for (const Case& c : cases) {
    RECT rect = {0, 0, 640, 360};
    ASSERT_TRUE(AdjustWindowRectEx(&rect, c.style, c.menu, c.exStyle));
    EXPECT_EQ(rect.left, c.grown.left) << std::hex << c.style;
    EXPECT_EQ(rect.top, c.grown.top) << std::hex << c.style;
    EXPECT_EQ(rect.right, c.grown.right) << std::hex << c.style;
    EXPECT_EQ(rect.bottom, c.grown.bottom) << std::hex << c.style;
  }

  // A window sized by AdjustWindowRectEx has exactly the asked client area, also
  // after a style change, which takes effect at once.
  HWND hWnd = CreateTestWindow();
  RECT rect = {0, 0, 1280, 720};
  AdjustWindowRectEx(&rect, kWindowedStyle, false, WS_EX_CLIENTEDGE);
  // The adjusted rectangle is 1290 by 753. SWP_NOMOVE makes the call ignore the position 0, 0, so
  // only the size changes.
  ASSERT_TRUE(SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE));
  RECT client;
  GetClientRect(hWnd, &client);
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 720);
  // The return value is the previous style. The outer size stays 1290 by 753 and only the client
  // edge of 2 per side is left, which gives a client area of 1286 by 749.
  EXPECT_EQ(SetWindowLongA(hWnd, GWL_STYLE, static_cast<int32_t>(kFullScreenStyle)),
            static_cast<int32_t>(kWindowedStyle));
  GetClientRect(hWnd, &client);
  EXPECT_EQ(client.right, 1280 + 6);
  EXPECT_EQ(client.bottom, 720 + 29);  // caption and fixed frame gone, client edge stays
  // A menu bar takes room from the client area.
  const HMENU hMenu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x5000));
  EXPECT_TRUE(SetMenu(hWnd, hMenu));
  EXPECT_EQ(GetMenu(hWnd), hMenu);
  GetClientRect(hWnd, &client);
  EXPECT_EQ(client.bottom, 720 + 29 - 20);
  // Zero could also be a genuine old value, so the refusal of this index is confirmed through
  // GetLastError.
  EXPECT_EQ(SetWindowLongA(hWnd, -21, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, ShowWindowCommands) {
  // Created without WS_VISIBLE so that the first SW_SHOW has a hidden window to show.
  HWND hWnd = CreateTestWindow("Test", kWindowedStyle & ~WS_VISIBLE);
  struct Case {
    int command;
    bool wasVisible;
    bool visible;
    bool iconic;
  };
  // The rows form one sequence: each starts from the state the row before left behind, so they
  // cannot be reordered freely. ShowWindow returns whether the window was visible before the call,
  // not whether it succeeded. A minimised window still counts as visible, and SW_SHOWNA leaves it
  // minimised.
  const Case cases[] = {
      {SW_SHOW, false, true, false},       {SW_MINIMIZE, true, true, true},  {SW_SHOWNA, true, true, true},
      {SW_RESTORE, true, true, false},     {SW_MAXIMIZE, true, true, false}, {SW_SHOWMINIMIZED, true, true, true},
      {SW_SHOWNORMAL, true, true, false},  {SW_HIDE, true, false, false},    {SW_HIDE, false, false, false},
      {SW_FORCEMINIMIZE, false, true, true}, {SW_RESTORE, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowWindow(hWnd, c.command), c.wasVisible) << c.command;
    EXPECT_EQ(IsWindowVisible(hWnd), c.visible) << c.command;
    EXPECT_EQ(IsIconic(hWnd), c.iconic) << c.command;
  }
  const auto calls = GetWindowCallRecords();
  // One record per command, including the second SW_HIDE that changes nothing. Creating the window
  // adds no record, which is why the indices match the table.
  ASSERT_EQ(calls.size(), std::size(cases));
  EXPECT_EQ(calls[1].eCall, EWindowCall::ShowWindow);
  EXPECT_EQ(calls[1].hWnd, hWnd);
  EXPECT_EQ(calls[1].nArgs[0], SW_MINIMIZE);
}

TEST_F(WindowTest, PlacementCallsAreRecordedAndApplied) {
  HWND hWnd = CreateTestWindow();
  ClearWindowCallRecords();
  // The arguments are x, y, width and height, not corners, so the bottom edge is 50 + 633 = 683.
  ASSERT_TRUE(SetWindowPos(hWnd, HWND_TOPMOST, 100, 50, 810, 633, SWP_SHOWWINDOW));
  RECT rect;
  GetWindowRect(hWnd, &rect);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 683);
  EXPECT_TRUE(GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // SWP_NOSIZE keeps 810 by 633 in spite of the zeros, so the right edge moves to 7 + 810 = 817.
  // HWND_NOTOPMOST also clears the topmost bit set by the first call.
  ASSERT_TRUE(SetWindowPos(hWnd, HWND_NOTOPMOST, 7, 8, 0, 0, SWP_NOSIZE));
  GetWindowRect(hWnd, &rect);
  EXPECT_EQ(rect.left, 7);
  EXPECT_EQ(rect.right, 7 + 810);
  EXPECT_FALSE(GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ASSERT_TRUE(SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, 640, 400, SWP_NOMOVE | SWP_HIDEWINDOW));
  GetWindowRect(hWnd, &rect);
  EXPECT_EQ(rect.left, 7);
  EXPECT_EQ(rect.right - rect.left, 640);
  EXPECT_FALSE(IsWindowVisible(hWnd));
  SetWindowLongA(hWnd, GWL_STYLE, static_cast<int32_t>(kFullScreenStyle));

  const auto calls = GetWindowCallRecords();
  // Only the calls that change something are recorded: three SetWindowPos and one SetWindowLongA.
  // The reads in between leave no trace.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].eCall, EWindowCall::SetWindowPos);
  // For SetWindowPos, argument 0 holds the insert-after handle, 1 the x position, 4 the height and
  // 5 the flags.
  EXPECT_EQ(calls[0].nArgs[0], reinterpret_cast<intptr_t>(HWND_TOPMOST));
  EXPECT_EQ(calls[0].nArgs[1], 100);
  EXPECT_EQ(calls[0].nArgs[4], 633);
  EXPECT_EQ(calls[0].nArgs[5], static_cast<intptr_t>(SWP_SHOWWINDOW));
  EXPECT_EQ(calls[2].nArgs[5], static_cast<intptr_t>(SWP_NOMOVE | SWP_HIDEWINDOW));
  EXPECT_EQ(calls[3].eCall, EWindowCall::SetWindowLong);
  EXPECT_EQ(calls[3].nArgs[0], GWL_STYLE);
  EXPECT_EQ(calls[3].nArgs[1], static_cast<int32_t>(kFullScreenStyle));
}

TEST_F(WindowTest, DestroySendsDestroyMessagesOwnedWindowsFirstAndDropsQueuedMessages) {
  HWND hOwner = CreateTestWindow("Owner");
  HWND hPopup = CreateTestWindow("Popup", WS_POPUP | WS_VISIBLE, hOwner);
  ASSERT_TRUE(hOwner && hPopup);
  // Drops the creation messages of both windows, so the indices below count only what
  // DestroyWindow sends.
  ClearReceived();
  ASSERT_TRUE(PostMessageA(hOwner, WM_USER, 1, 2));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 1, 3, 4));  // a thread message stays

  EXPECT_TRUE(DestroyWindow(hOwner));
  const auto received = Received();
  // The owned pop-up receives both of its destroy messages before the owner receives its first.
  // The posted WM_USER is not among the four because it was still queued when its window went
  // away.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].hWnd, hPopup);
  EXPECT_EQ(received[0].uMsg, WM_DESTROY);
  EXPECT_EQ(received[1].uMsg, WM_NCDESTROY);
  EXPECT_EQ(received[2].hWnd, hOwner);
  EXPECT_EQ(received[2].uMsg, WM_DESTROY);
  EXPECT_EQ(received[3].uMsg, WM_NCDESTROY);
  EXPECT_FALSE(IsWindow(hOwner));
  EXPECT_FALSE(IsWindow(hPopup));
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  MSG msg;
  // Only the message posted without a window is left, and the next call finds the queue empty.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

  // A dead handle is harmless to every call here: each one fails or returns zero instead of
  // reaching the procedure.
  EXPECT_FALSE(DestroyWindow(hOwner));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageA(hOwner, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(hOwner, WM_USER, 0, 0), 0);
  EXPECT_FALSE(ShowWindow(hOwner, SW_SHOW));
}

TEST_F(WindowTest, LastActivePopup) {
  HWND hOwner = CreateTestWindow("Owner");
  EXPECT_EQ(GetLastActivePopup(hOwner), hOwner);
  HWND hPopup = CreateTestWindow("Popup", WS_POPUP | WS_VISIBLE, hOwner);
  // Creating the pop-up is not enough to make it the last active one. The answer changes only
  // after SetForegroundWindow, and falls back to the owner once the pop-up is destroyed.
  EXPECT_EQ(GetLastActivePopup(hOwner), hOwner);
  EXPECT_TRUE(SetForegroundWindow(hPopup));
  EXPECT_EQ(GetLastActivePopup(hOwner), hPopup);
  EXPECT_EQ(GetForegroundWindow(), hPopup);
  DestroyWindow(hPopup);
  EXPECT_EQ(GetLastActivePopup(hOwner), hOwner);
}

TEST_F(WindowTest, QueueOrderFiltersAndQuit) {
  HWND hA = CreateTestWindow("A");
  HWND hB = CreateTestWindow("B");
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // empty: returns at once

  PostMessageA(hA, WM_USER + 1, 11, 12);
  PostMessageA(hB, WM_USER + 2, 21, 22);
  PostMessageA(nullptr, WM_USER + 3, 31, 32);
  PostMessageA(hA, WM_USER + 4, 41, 42);
  // Posted last with exit code 7, which comes back as the wParam of WM_QUIT.
  PostQuitMessage(7);

  // Looking without removing, by window, by range.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  // The window filter skips the older message for the first window. PM_NOREMOVE leaves the queue
  // as it was, so the drain loop below still finds both messages.
  ASSERT_TRUE(PeekMessageA(&msg, hB, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  // The range skips the two older messages and takes the third out of the middle of the queue,
  // which is why it is absent from the drained order.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  EXPECT_EQ(msg.wParam, 31u);
  EXPECT_EQ(msg.lParam, 32);
  // A handle of -1 asks only for messages that belong to no window. The posted one has just been
  // removed, so the pending quit is what remains.
  ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);  // the only thread "message" left
  // The second window has only WM_USER + 2 waiting, outside this range, and the pending quit does
  // not pass this filter.
  EXPECT_FALSE(PeekMessageA(&msg, hB, WM_USER + 3, WM_USER + 9, PM_REMOVE));

  // WM_QUIT comes after every posted message, once.
  std::vector<uint32_t> order;
  // The loop runs until the queue is empty instead of ending at WM_QUIT, which shows that the quit
  // is delivered once and that nothing follows it.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(msg.message);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 7u);
    }
    EXPECT_EQ(TranslateMessage(&msg), false);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_USER + 4, WM_QUIT}));
  const auto received = Received();
  ASSERT_GE(received.size(), 3u);
  const plat_test::SReceived& last = received.back();
  // Dispatching WM_QUIT, which has no window, adds no entry, so the last one recorded is still the
  // WM_USER + 4 of the first window.
  EXPECT_EQ(last.hWnd, hA);
  EXPECT_EQ(last.uMsg, WM_USER + 4u);
  EXPECT_EQ(last.wParam, 41u);
  EXPECT_EQ(last.lParam, 42);

  MSG key = {hA, WM_KEYDOWN, 0x41, 0, 0, {}};
  // TranslateMessage reports true for a key message although it queues nothing, so code built on
  // this layer cannot wait for WM_CHAR after a key press.
  EXPECT_TRUE(TranslateMessage(&key));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // no character message
  EXPECT_EQ(SendMessageA(hA, WM_USER, 5, 6), 0);
  EXPECT_EQ(Received().back().uMsg, WM_USER);
}

// The close flow of a game window: a confirmation box, destroy on Yes, quit after.
TEST_F(WindowTest, ScriptedCloseAskedThroughAMessageBox) {
  using namespace plat::literals;
  // Returning 0 swallows WM_CLOSE and keeps the window. Returning nullopt passes the message on to
  // DefWindowProcA, which destroys the window and so leads to WM_DESTROY and the posted quit.
  SetHandler([](HWND hWnd, uint32_t uMsg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (uMsg == WM_CLOSE) {
      if (MessageBoxA(hWnd, "Выйти из игры? "_cp1251, "TORVALEN 6", MB_YESNO) != IDYES) return 0;
      return std::nullopt;  // the default procedure destroys the window
    }
    if (uMsg == WM_DESTROY) PostQuitMessage(0);
    return std::nullopt;
  });
  HWND hWnd = CreateTestWindow();
  const auto pump = [] {
    MSG msg;
    std::vector<uint32_t> taken;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      taken.push_back(msg.message);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return taken;
  };

  ASSERT_TRUE(ScriptClose(hWnd));
  EXPECT_EQ(pump(), std::vector<uint32_t>{WM_CLOSE});  // no answer queued: No
  EXPECT_TRUE(IsWindow(hWnd));

  QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(ScriptClose(hWnd));
  // WM_DESTROY is sent straight to the procedure and never queued, so the pump sees only the close
  // and then the quit that was posted while the close was being dispatched.
  EXPECT_EQ(pump(), (std::vector<uint32_t>{WM_CLOSE, WM_QUIT}));
  EXPECT_FALSE(IsWindow(hWnd));
  const auto boxes = GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Выйти из игры? ");
  EXPECT_EQ(boxes[0].nAnswer, IDNO);
  EXPECT_EQ(boxes[1].nAnswer, IDYES);
}

TEST_F(WindowTest, DefaultProcedureAndScriptedSystemMessages) {
  HWND hWnd = CreateTestWindow();
  const HCURSOR hArrow = LoadCursorA(nullptr, IDC_ARROW);
  // Over the client area the default procedure sets the class cursor and answers 1. Over the
  // caption it answers 0 and leaves the cursor alone, which is visible because the cursor was set
  // to null in between.
  EXPECT_EQ(DefWindowProcA(hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd), HTCLIENT), 1);
  EXPECT_EQ(GetCursor(), hArrow);
  SetCursor(nullptr);
  EXPECT_EQ(DefWindowProcA(hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd), 2 /* caption */), 0);
  EXPECT_EQ(GetCursor(), nullptr);

  // A procedure that swallows the screen saver keeps it from starting.
  SetHandler([](HWND, uint32_t uMsg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (uMsg == WM_SYSCOMMAND && (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)) return 1;
    return std::nullopt;
  });
  ScriptSystemCommand(hWnd, SC_SCREENSAVE);
  ScriptSystemCommand(hWnd, SC_MONITORPOWER, 2);
  ScriptSystemCommand(hWnd, SC_MINIMIZE);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // The handler answered two of the three commands itself, so only SC_MINIMIZE reached the default
  // procedure, which performs and records it.
  EXPECT_EQ(GetPerformedSystemCommands(), std::vector<WPARAM>{SC_MINIMIZE});
  EXPECT_TRUE(IsIconic(hWnd));
  SetHandler(nullptr);
  EXPECT_EQ(DefWindowProcA(hWnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  EXPECT_EQ(DefWindowProcA(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0), 0);
  EXPECT_FALSE(IsIconic(hWnd));
  // The list keeps growing across the direct calls above, so it begins with the SC_MINIMIZE from
  // the pumped part.
  EXPECT_EQ(GetPerformedSystemCommands(), (std::vector<WPARAM>{SC_MINIMIZE, SC_SCREENSAVE, SC_RESTORE}));

  // Activation changes arrive as two messages and move the foreground.
  HWND hOther = CreateTestWindow("Other");
  EXPECT_EQ(GetForegroundWindow(), hOther);
  ClearReceived();
  ASSERT_TRUE(ScriptActivation(hWnd, true));
  // The foreground has already moved here, before the two queued messages are dispatched. Code
  // that handles WM_ACTIVATE therefore sees the new foreground window.
  EXPECT_EQ(GetForegroundWindow(), hWnd);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  ASSERT_TRUE(ScriptActivation(hWnd, false));
  // Deactivation leaves no foreground window at all; the other test window does not take over.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  const auto received = Received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].uMsg, WM_ACTIVATE);
  EXPECT_EQ(received[0].wParam, WA_ACTIVE);
  EXPECT_EQ(received[1].uMsg, WM_SETFOCUS);
  EXPECT_EQ(received[2].uMsg, WM_ACTIVATE);
  EXPECT_EQ(received[2].wParam, WA_INACTIVE);
  EXPECT_EQ(received[3].uMsg, WM_KILLFOCUS);

  // The default procedure closes on WM_CLOSE.
  ScriptClose(hOther);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_FALSE(IsWindow(hOther));
}

TEST_F(WindowTest, CursorAndDesktop) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  // Shrinks the desktop so that the limits checked below, 1279 and 800, cannot come from the
  // default size.
  SetDesktopSize(1280, 800);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
  EXPECT_EQ(GetSystemMetrics(9999), 0);

  // ShowCursor returns the display counter after the change. It starts at 0, so two hides and one
  // show give -1, -2 and -1.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);

  POINT pt;
  // Positions are clamped to the desktop: x 5000 becomes 1279, the last column, and y -3 becomes
  // 0.
  ASSERT_TRUE(SetCursorPos(5000, -3));
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 1279);
  EXPECT_EQ(pt.y, 0);
  RECT clip = {100, 100, 200, 150};
  // Setting a clip rectangle moves the cursor into it at once. Right and bottom are exclusive, so
  // x goes from 1279 to 199 and y from 0 to 100.
  ASSERT_TRUE(ClipCursor(&clip));
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 199);
  EXPECT_EQ(pt.y, 100);
  SetCursorPos(150, 120);
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 150);
  EXPECT_EQ(pt.y, 120);
  // A null rectangle lifts the limit, and the clip area reads back as the whole desktop.
  ASSERT_TRUE(ClipCursor(nullptr));
  RECT current;
  GetClipCursor(&current);
  EXPECT_EQ(current.right, 1280);
  EXPECT_EQ(current.bottom, 800);

  // The screen-saver guard of the game: the cursor is set to its own position.
  SetCursorPos(pt.x, pt.y);
  const auto calls = GetWindowCallRecords();
  // Three ShowCursor calls, three SetCursorPos and two ClipCursor. SetDesktopSize and the reads
  // are not recorded.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].eCall, EWindowCall::ShowCursor);
  EXPECT_EQ(calls[0].nArgs[1], -1);
  EXPECT_EQ(calls[3].eCall, EWindowCall::SetCursorPos);
  // The record keeps the requested 5000, not the clamped 1279. For ShowCursor, argument 1 is the
  // resulting counter; for ClipCursor, argument 0 tells whether a rectangle was given and argument
  // 3 is its right edge.
  EXPECT_EQ(calls[3].nArgs[0], 5000);
  EXPECT_EQ(calls[4].eCall, EWindowCall::ClipCursor);
  EXPECT_EQ(calls[4].nArgs[0], 1);
  EXPECT_EQ(calls[4].nArgs[3], 200);
  EXPECT_EQ(calls[6].nArgs[0], 0);
  EXPECT_EQ(calls[7].nArgs[0], 150);

  // Restores the default desktop size as well as clearing the records, so a changed size does not
  // carry over into later tests.
  ResetWindowRecords();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_TRUE(GetWindowCallRecords().empty());
}

TEST(WindowVersionTest, AnswersNt61OnlyToARecordOfItsSize) {
  OSVERSIONINFOA info{};
  EXPECT_FALSE(GetVersionExA(&info)) << "size field not set";
  EXPECT_FALSE(GetVersionExA(nullptr));
  // The caller has to state the record size first. With the zero left by the initialiser the call
  // is refused, just as it is for a null pointer.
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
}

TEST_F(WindowTest, FindWindowInThisProcess) {
  EXPECT_EQ(FindWindowA(kClassName, nullptr), nullptr);
  // Finding nothing is not an error, so callers have to test the returned handle and not the last
  // error.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HWND hFirst = CreateTestWindow("First");
  HWND hSecond = CreateTestWindow("Second");
  // With no title given the window created first wins, and the class name matches in any case.
  // Once the first window is destroyed, the same search gives the second.
  EXPECT_EQ(FindWindowA("TESTWINDOWCLASS", nullptr), hFirst);
  EXPECT_EQ(FindWindowA(kClassName, "Second"), hSecond);
  EXPECT_EQ(FindWindowA(nullptr, "Second"), hSecond);
  EXPECT_EQ(FindWindowA(kClassName, "Third"), nullptr);
  uint32_t pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hFirst, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, static_cast<uint32_t>(::getpid()));
  DestroyWindow(hFirst);
  EXPECT_EQ(FindWindowA(kClassName, nullptr), hSecond);
}

}  // namespace

namespace {

using namespace plat;
using plat_test::WindowTest;

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted to make them comparable with
  // a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WindowTest, InstanceLockFilesStayInsideAPrivateFolder) {
  HWND hWnd = CreateTestWindow("Main");
  ASSERT_NE(hWnd, nullptr);
  // The file name is the class name in lower case plus an extension. The content is the process id
  // on the first line and the window title on the second.
  EXPECT_EQ(FolderEntries(m_registry.Path()), std::vector<std::string>{"testwindowclass.lock"});
  EXPECT_EQ(m_registry.ReadFile("testwindowclass.lock"), std::to_string(::getpid()) + "\nMain");

  // A class name cannot lead the file out of the folder.
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowTest::Procedure;
  wc.lpszClassName = "../Evil/Name";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND hEvil = CreateWindowExA(0, "../Evil/Name", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hEvil, nullptr);
  // Dots and slashes are written as %2E and %2F and letters are lowered, so the name stays a
  // single path component. The percent sign sorts before letters, which puts this entry first.
  EXPECT_EQ(FolderEntries(m_registry.Path()),
            (std::vector<std::string>{"%2E%2E%2Fevil%2Fname.lock", "testwindowclass.lock"}));
  // This window was made without CreateTestWindow, so TearDown does not know it. It has to go
  // before its class, because a class with windows cannot be unregistered.
  DestroyWindow(hEvil);
  UnregisterClassA("../Evil/Name", nullptr);

  // A folder that other users can enter is not used.
  const std::string shared = m_registry / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  // mkdir applies the process umask, for example 0777 becomes 0755 under 022, so chmod is needed
  // to get the open permissions for certain.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  SetInstanceRegistryFolder(shared.c_str());
  HWND hOther = CreateTestWindow("Other");
  // Refusing the folder does not stop the window from being created; it only means that no lock
  // file is written there.
  ASSERT_NE(hOther, nullptr);
  EXPECT_TRUE(FolderEntries(shared).empty());
}

}  // namespace
