// The windowed back end's window system on SDL's dummy video driver: native windows
// follow the records, the user's actions arrive as the messages the window
// procedure handles, and display modes and the desktop come from SDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "platform/backend.h"
#include "platform/gfx.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window.h"
#include "tests/platform/sdl/test_sdl_back_end.h"
#include "tests/platform/sdl/test_sdl_functions.h"
#include "tests/platform/headless/test_window_fixture.h"

namespace {

using plat_test::PumpAll;
using plat_test::TestSdl;

constexpr uint32_t kWindowedStyle = 0x10CA0000u;
constexpr uint32_t kFullScreenStyle = 0x90080000u;
// "Окно" in CP1251, as the program passes titles.
constexpr const char* kTitleCp1251 = "\xCE\xEA\xED\xEE";

// Runs the windowed back end for the length of one test. Tests act on a window through the plat
// calls or by pushing SDL events, pump, then compare what the procedure received with the state
// SDL reports for the native window.
class SdlWindowTest : public plat_test::WindowTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a back end that fell
  // back to another kind. The note then gives the reason.
  void SetUp() override {
    WindowTest::SetUp();
    m_pBackEnd = std::make_unique<plat_test::CSdlBackEnd>();
    ASSERT_TRUE(m_pBackEnd->Started()) << m_pBackEnd->Note();
  }
  // The base fixture is torn down while the SDL back end still runs. Resetting the pointer then
  // stops the back end and removes the driver variables.
  void TearDown() override {
    WindowTest::TearDown();
    m_pBackEnd.reset();
  }

  // A window whose native window exists, with the first pump (and its screen-saver
  // question) behind it.
  plat::HWND MakeWindow(uint32_t dwStyle = kWindowedStyle) {
    // Creation and the first pump leave messages of their own in the record. Clearing it after the
    // pump makes Received()[0] the first message caused by the test's own action.
    const plat::HWND hWnd = CreateTestWindow(kTitleCp1251, dwStyle);
    PumpAll();
    ClearReceived();
    return hWnd;
  }

  // Looks the window up in SDL by the ID the back end keeps for the record. An ID of 0 gives a
  // null pointer.
  static SDL_Window* Native(plat::HWND hWnd) {
    return TestSdl().SDL_GetWindowFromID(plat::sdl_window::GetNativeWindowId(hWnd));
  }

  // Only queues the event: the procedure sees nothing until PumpAll runs. SDL_PushEvent returns 1
  // when the event was queued, 0 when a filter dropped it and a negative value on error. The
  // ASSERT leaves this helper, not the calling test.
  static void PushWindowEvent(plat::HWND hWnd, uint8_t nEvent, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = plat::sdl_window::GetNativeWindowId(hWnd);
    e.window.event = nEvent;
    e.window.data1 = data1;
    e.window.data2 = data2;
    ASSERT_EQ(TestSdl().SDL_PushEvent(&e), 1);
  }

  // Held by pointer so that a test can stop the back end and start it again halfway through.
  std::unique_ptr<plat_test::CSdlBackEnd> m_pBackEnd;
};

}  // namespace

TEST(BackEndChoiceTest, HeadlessWhenAskedOrWithoutDisplayOffscreenForScreenshotsWithoutDisplay) {
  struct SCase {
    bool bHeadless, bDisplay, bScreenshots;
    plat::EBackEnd eExpected;
  };
  // The headless request wins over the other two inputs, then a display decides for the windowed
  // back end, and screenshots count only when there is no display: {false, true, true} is
  // windowed, {false, false, true} offscreen.
  const SCase cases[] = {
      {false, false, false, plat::EBackEnd::kHeadless}, {false, true, false, plat::EBackEnd::kWindowed},
      {false, true, true, plat::EBackEnd::kWindowed},   {false, false, true, plat::EBackEnd::kOffscreen},
      {true, true, true, plat::EBackEnd::kHeadless},    {true, false, true, plat::EBackEnd::kHeadless},
  };
  for (const SCase& c : cases) {
    // Names the failing row by its three inputs run together, such as falsefalsetrue for the
    // offscreen one.
    SCOPED_TRACE(testing::Message() << c.bHeadless << c.bDisplay << c.bScreenshots);
    EXPECT_EQ(plat::ChooseBackEnd({c.bHeadless, c.bDisplay, c.bScreenshots}), c.eExpected);
  }
}

TEST(BackEndChoiceTest, InputsComeFromTheCommandLineAndTheEnvironment) {
  ::setenv("DISPLAY", "", 1);
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  ::setenv("TV_SCREENSHOT_DIR", "", 1);
  const char* argv[] = {"torvalen6", "--headless", nullptr};
  plat::SBackEndInputs in = plat::ReadBackEndInputs(2, argv);
  // An empty DISPLAY does not count as a display, but WAYLAND_DISPLAY alone is enough for one.
  EXPECT_TRUE(in.bHeadlessAsked);
  EXPECT_TRUE(in.bDisplay);
  EXPECT_FALSE(in.bScreenshots);  // set but empty
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("TV_SCREENSHOT_DIR", "/tmp/shots", 1);
  in = plat::ReadBackEndInputs(1, argv);
  // The count passed is 1 now, so the "--headless" still in argv lies beyond it and is not read.
  EXPECT_FALSE(in.bHeadlessAsked);
  // DISPLAY is still set but empty and WAYLAND_DISPLAY is gone, which leaves no display.
  EXPECT_FALSE(in.bDisplay);
  EXPECT_TRUE(in.bScreenshots);
  ::unsetenv("DISPLAY");
  ::unsetenv("TV_SCREENSHOT_DIR");
}

TEST(BackEndChoiceTest, AWindowedBackEndThatCannotOpenTheDisplayFallsBackAsWithoutOne) {
  ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  std::string note;
  // SDL knows no driver of that name, so opening the display fails. The return value is the back
  // end really in use, not the one asked for, and the note carries the reason.
  EXPECT_EQ(plat::StartBackEnd(plat::EBackEnd::kWindowed, &note), plat::EBackEnd::kHeadless);
  EXPECT_EQ(plat::GetBackEnd(), plat::EBackEnd::kHeadless);
  EXPECT_NE(note.find("the display cannot be opened"), std::string::npos) << note;
  ::setenv("TV_SCREENSHOT_DIR", "/tmp/shots", 1);
  // The same failure with a screenshot directory set ends offscreen, which is what ChooseBackEnd
  // gives for screenshots without a display. The variable is read at this start, with no stop in
  // between.
  EXPECT_EQ(plat::StartBackEnd(plat::EBackEnd::kWindowed, &note), plat::EBackEnd::kOffscreen);
  EXPECT_EQ(plat::GetBackEnd(), plat::EBackEnd::kOffscreen);
  plat::StopBackEnd();
  EXPECT_EQ(plat::GetBackEnd(), plat::EBackEnd::kHeadless);
  ::unsetenv("TV_SCREENSHOT_DIR");
  ::unsetenv("SDL_VIDEODRIVER");
}

TEST_F(SdlWindowTest, NativeWindowFollowsTheRecordThroughFullScreenAndBack) {
  const plat::HWND hWnd = MakeWindow();
  SDL_Window* pNative = Native(hWnd);
  ASSERT_NE(pNative, nullptr);
  // SDL keeps titles in UTF-8, so the four CP1251 bytes must have been converted: each letter
  // takes two bytes here, eight in all.
  EXPECT_STREQ(TestSdl().SDL_GetWindowTitle(pNative), "Окно");
  EXPECT_TRUE(TestSdl().SDL_GetWindowFlags(pNative) & SDL_WINDOW_SHOWN);

  // The client area is the native window.
  ASSERT_TRUE(plat::SetWindowPos(hWnd, plat::HWND_NOTOPMOST, 100, 50, 806, 478, 0));
  // 806 by 478 is the outer size, frame included. The client rectangle starts at 0, 0, so its
  // right and bottom are the width and height the native window must have.
  plat::RECT client{};
  plat::GetClientRect(hWnd, &client);
  int w = 0, h = 0;
  TestSdl().SDL_GetWindowSize(pNative, &w, &h);
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);

  // The full-screen style covers the desktop; the windowed style brings the window back.
  plat::SetWindowLongA(hWnd, plat::GWL_STYLE, static_cast<int32_t>(kFullScreenStyle));
  // SDL_WINDOW_FULLSCREEN_DESKTOP is made of several bits, one of them SDL_WINDOW_FULLSCREEN.
  // Comparing the whole mask tells desktop full screen from a real mode change; the single bit
  // tested after the switch back rules out both.
  EXPECT_EQ(TestSdl().SDL_GetWindowFlags(pNative) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  plat::SetWindowLongA(hWnd, plat::GWL_STYLE, static_cast<int32_t>(kWindowedStyle));
  EXPECT_EQ(TestSdl().SDL_GetWindowFlags(pNative) & SDL_WINDOW_FULLSCREEN, 0u);
  TestSdl().SDL_GetWindowSize(pNative, &w, &h);
  // The rectangle was read before full screen, so this shows that the old width came back.
  EXPECT_EQ(w, client.right);

  plat::ShowWindow(hWnd, plat::SW_HIDE);
  EXPECT_TRUE(TestSdl().SDL_GetWindowFlags(pNative) & SDL_WINDOW_HIDDEN);

  ASSERT_TRUE(plat::DestroyWindow(hWnd));
  // 0 means that the record has no native window any more. The SDL pointer taken earlier is not
  // used past this point.
  EXPECT_EQ(plat::sdl_window::GetNativeWindowId(hWnd), 0u);
}

TEST_F(SdlWindowTest, CloseButtonReachesTheProcedureAsCloseCommandThenClose) {
  const plat::HWND hWnd = MakeWindow();
  // The procedure refuses the close, as the game does when the player answers No.
  SetHandler([](plat::HWND, uint32_t uMsg, plat::WPARAM, plat::LPARAM) -> std::optional<plat::LRESULT> {
    // A returned value ends the handling, so the default procedure never gets WM_CLOSE and cannot
    // destroy the window. nullopt passes the other messages on, which WM_SYSCOMMAND needs: its
    // default handling is what sends WM_CLOSE.
    if (uMsg == plat::WM_CLOSE) return 0;
    return std::nullopt;
  });
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_CLOSE);
  PumpAll();
  const auto received = Received();
  // Fatal, because the first two entries are indexed next.
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0].uMsg, plat::WM_SYSCOMMAND);
  EXPECT_EQ(received[0].wParam, plat::SC_CLOSE);
  EXPECT_EQ(received[1].uMsg, plat::WM_CLOSE);
  EXPECT_TRUE(plat::IsWindow(hWnd));
}

TEST_F(SdlWindowTest, FocusArrivesAsActivationAndMovesTheInputForeground) {
  const plat::HWND hWnd = MakeWindow();
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_FOCUS_LOST);
  PumpAll();
  // The whole list is compared, so an extra message or the opposite order fails too. Activation
  // comes before the focus message both on losing and on gaining focus.
  EXPECT_EQ(ReceivedMessages(hWnd), (std::vector<uint32_t>{plat::WM_ACTIVATE, plat::WM_KILLFOCUS}));
  EXPECT_EQ(Received()[0].wParam, plat::WA_INACTIVE);
  EXPECT_NE(plat::GetForegroundWindow(), hWnd);
  ClearReceived();
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_FOCUS_GAINED);
  PumpAll();
  EXPECT_EQ(ReceivedMessages(hWnd), (std::vector<uint32_t>{plat::WM_ACTIVATE, plat::WM_SETFOCUS}));
  EXPECT_EQ(Received()[0].wParam, plat::WA_ACTIVE);
  EXPECT_EQ(plat::GetForegroundWindow(), hWnd);
}

TEST_F(SdlWindowTest, MinimiseAndRestoreArriveAsSystemCommands) {
  const plat::HWND hWnd = MakeWindow();
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_MINIMIZED);
  PumpAll();
  ASSERT_FALSE(Received().empty());
  EXPECT_EQ(Received()[0].uMsg, plat::WM_SYSCOMMAND);
  EXPECT_EQ(Received()[0].wParam, plat::SC_MINIMIZE);
  // The window's own state has to follow the command, since it decides whether a later restore
  // event means anything.
  EXPECT_TRUE(plat::IsIconic(hWnd));
  ClearReceived();
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_RESTORED);
  PumpAll();
  ASSERT_FALSE(Received().empty());
  EXPECT_EQ(Received()[0].wParam, plat::SC_RESTORE);
  EXPECT_FALSE(plat::IsIconic(hWnd));
  // A restore of a window that is not minimised says nothing.
  ClearReceived();
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_RESTORED);
  PumpAll();
  EXPECT_TRUE(Received().empty());
}

TEST_F(SdlWindowTest, ScreenSaverIsHeldOffOnlyWhileTheProcedureRefusesIt) {
  // The default procedure lets the screen saver start.
  const plat::HWND hWnd = CreateTestWindow();
  // MakeWindow would clear the record and with it the question this test looks for, so the window
  // is created and pumped by hand.
  PumpAll();
  auto received = Received();
  const bool bAsked = std::any_of(received.begin(), received.end(), [&](const plat_test::SReceived& r) {
    return r.hWnd == hWnd && r.uMsg == plat::WM_SYSCOMMAND && r.wParam == plat::SC_SCREENSAVE;
  });
  EXPECT_TRUE(bAsked);
  // SDL2 switches the screen saver off when its video part starts, so finding it enabled shows
  // that the back end turned it on after the procedure let the command through.
  EXPECT_TRUE(TestSdl().SDL_IsScreenSaverEnabled());
  ASSERT_TRUE(plat::DestroyWindow(hWnd));

  // A procedure that swallows the command (as the game's does) holds it off.
  SetHandler([](plat::HWND, uint32_t uMsg, plat::WPARAM wParam, plat::LPARAM) -> std::optional<plat::LRESULT> {
    // Windows uses the low four bits of a system command's wParam itself, so they are masked off
    // before comparing: 0xF142 still matches SC_SCREENSAVE, 0xF140.
    if (uMsg == plat::WM_SYSCOMMAND && (wParam & 0xFFF0) == plat::SC_SCREENSAVE) return 1;
    return std::nullopt;
  });
  // The reset must come first. Assigning straight away would build the new back end before
  // destroying the old one, whose destructor would then stop the new one and remove its driver
  // variables.
  m_pBackEnd.reset();  // the check runs again on a fresh start
  m_pBackEnd = std::make_unique<plat_test::CSdlBackEnd>();
  CreateTestWindow();
  PumpAll();
  EXPECT_FALSE(TestSdl().SDL_IsScreenSaverEnabled());
}

TEST_F(SdlWindowTest, DisplayModesAndDesktopComeFromTheWindowSystem) {
  SDL_DisplayMode desktop{};
  ASSERT_EQ(TestSdl().SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), desktop.w);
  EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CYSCREEN), desktop.h);
  plat::IGfxObject* pD3D = plat::GfxCreateObject(plat::D3D_SDK_VERSION);
  ASSERT_NE(pD3D, nullptr);
  const uint32_t nModes = pD3D->GetAdapterModeCount(0, plat::D3DFMT_X8R8G8B8);
  ASSERT_GE(nModes, 1u);
  // A set of sizes, because modes that differ only in refresh rate count once and the order of
  // listing does not matter.
  std::set<std::pair<int, int>> listed;
  for (uint32_t i = 0; i < nModes; ++i) {
    plat::D3DDISPLAYMODE mode{};
    ASSERT_EQ(pD3D->EnumAdapterModes(0, plat::D3DFMT_X8R8G8B8, i, &mode), plat::D3D_OK);
    listed.insert({static_cast<int>(mode.Width), static_cast<int>(mode.Height)});
  }
  pD3D->Release();
  // The display's own modes, the desktop, and (full screen scales the picture onto the
  // desktop) the usual sizes that fit on it; none of those beyond it.
  std::set<std::pair<int, int>> expected{{desktop.w, desktop.h}};
  for (int i = 0; i < TestSdl().SDL_GetNumDisplayModes(0); ++i) {
    SDL_DisplayMode mode{};
    ASSERT_EQ(TestSdl().SDL_GetDisplayMode(0, i, &mode), 0);
    expected.insert({mode.w, mode.h});
  }
  const plat::GfxHostConfig defaults = plat::GfxDefaultHostConfig();
  for (const plat::D3DDISPLAYMODE& mode : defaults.adapters.front().modes) {
    const std::pair<int, int> size{static_cast<int>(mode.Width), static_cast<int>(mode.Height)};
    // Both sides must fit: a mode as wide as the desktop but taller is left out.
    if (size.first <= desktop.w && size.second <= desktop.h) expected.insert(size);
  }
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(listed.contains({640, 480}));
  EXPECT_FALSE(listed.contains({1920, 1200}));  // the dummy desktop is smaller

  // Stopping the back end gives the headless desktop and modes back.
  m_pBackEnd.reset();
  // These metrics were the SDL desktop's a moment ago; the stop has to undo what the start
  // installed.
  EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), 1920);
  EXPECT_EQ(plat::GfxGetHostConfig().adapters.front().modes.size(),
            plat::GfxDefaultHostConfig().adapters.front().modes.size());
  // Started again so that the teardown runs under the same back end as after the other tests.
  m_pBackEnd = std::make_unique<plat_test::CSdlBackEnd>();
}

TEST_F(SdlWindowTest, MessageBoxTakesAScriptedAnswerFirstAndWithoutAScreenTheUncommittedOne) {
  // The dummy video driver cannot show a box: the box gives the answer that commits to
  // nothing, as on the headless back end.
  EXPECT_EQ(plat::MessageBoxA(nullptr, "text", "caption", plat::MB_YESNO), plat::IDNO);
  // The answer depends on the buttons: No where there is no Cancel, Cancel where there is one.
  EXPECT_EQ(plat::MessageBoxA(nullptr, "text", "caption", plat::MB_OKCANCEL), plat::IDCANCEL);
  plat::QueueMessageBoxAnswer(plat::IDYES);
  EXPECT_EQ(plat::MessageBoxA(nullptr, "text", "caption", plat::MB_YESNO), plat::IDYES);
  // Two boxes without a script and one with it: a scripted answer is recorded like the others.
  EXPECT_EQ(plat::GetMessageBoxRecords().size(), 3u);
}

TEST_F(SdlWindowTest, CursorShowsWhileTheProgramHasOneAndItsCounterIsNotNegative) {
  MakeWindow();
  plat::SetCursor(plat::LoadCursorA(nullptr, plat::IDC_ARROW));
  // SDL_QUERY reads the state without changing it. The cursor is visible only while one is set and
  // the counter is at least 0.
  EXPECT_EQ(TestSdl().SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  plat::SetCursor(nullptr);  // what the game does in full screen
  EXPECT_EQ(TestSdl().SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  plat::SetCursor(plat::LoadCursorA(nullptr, plat::IDC_ARROW));
  // Lowers the counter from 0 to -1, which hides the cursor although an arrow is set.
  // ShowCursor(true) takes it back to 0.
  plat::ShowCursor(false);
  EXPECT_EQ(TestSdl().SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  plat::ShowCursor(true);
  EXPECT_EQ(TestSdl().SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(SdlWindowTest, MouseOverTheWindowAsksItsProcedureForTheCursorOncePerStyle) {
  const plat::HWND hWnd = MakeWindow();
  const auto move = [&] {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = plat::sdl_window::GetNativeWindowId(hWnd);
    ASSERT_EQ(TestSdl().SDL_PushEvent(&e), 1);
    PumpAll();
  };
  // The record is not cleared between the steps, so the count runs on: 1, 2, 3.
  const auto asked = [&] {
    const auto messages = ReceivedMessages(hWnd);
    return std::count(messages.begin(), messages.end(), plat::WM_SETCURSOR);
  };
  move();
  move();
  // The second motion asked nothing, as neither the style nor the window under the mouse had
  // changed.
  EXPECT_EQ(asked(), 1);
  // The low word of WM_SETCURSOR's lParam is the hit-test code, here the client area.
  EXPECT_EQ(Received()[0].lParam & 0xFFFF, plat::HTCLIENT);
  plat::SetWindowLongA(hWnd, plat::GWL_STYLE, static_cast<int32_t>(kFullScreenStyle));
  move();
  // A new style makes the next motion ask once more, so that the procedure can choose a cursor for
  // full screen.
  EXPECT_EQ(asked(), 2);
  // Coming over the window again asks again.
  PushWindowEvent(hWnd, SDL_WINDOWEVENT_ENTER);
  PumpAll();
  // The enter event asks by itself, with no motion after it.
  EXPECT_EQ(asked(), 3);
}

TEST_F(SdlWindowTest, WindowsWithoutOpenGlHaveNoContext) {
  const plat::HWND hWnd = MakeWindow();
  // The dummy driver has no OpenGL: the window exists, a context does not.
  EXPECT_NE(plat::sdl_window::GetNativeWindowId(hWnd), 0u);
  // The lack of OpenGL is reported by each call in its own way: false here, a null context with an
  // error text, and false again for the drawable size.
  EXPECT_FALSE(plat::sdl_window::HasGlWindow(hWnd));
  std::string error;
  EXPECT_EQ(plat::sdl_window::CreateGlContext(hWnd, &error), nullptr);
  EXPECT_FALSE(error.empty());
  int w = 0, h = 0;
  EXPECT_FALSE(plat::sdl_window::GetDrawableSize(hWnd, &w, &h));
}
