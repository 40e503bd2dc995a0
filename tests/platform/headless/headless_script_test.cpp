/*
 * Checks how a headless run is scripted: TV_HEADLESS_ variables are parsed into an
 * SHeadlessScript, and SetHeadlessScript puts one into force. The tests then play the program's
 * part by hand. OnPresent counts a frame, PeekMessageA counts a pump pass, and
 * NotifyHeadlessRoutineVisit begins a visit within which the key entries count their frames. The
 * results are seen as queued WM_CLOSE messages, message box answers and keys held down in
 * input::Script(). The environment, the script in force and the key state outlive a test, so each
 * test has to leave them cleared.
 */
#include "platform/headless/headless_script.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/input.h"
#include "platform/message_box.h"
#include "tests/platform/headless/test_window_fixture.h"

namespace {

using namespace plat;

class HeadlessScriptTest : public plat_test::WindowTest {
 protected:
  // Variables set in the shell that starts the tests would otherwise script them too.
  void SetUp() override {
    WindowTest::SetUp();
    ClearEnvironment();
    ClearMessageBoxRecords();
  }
  void TearDown() override {
    ClearEnvironment();
    ClearHeadlessScript();
    ClearMessageBoxRecords();
    WindowTest::TearDown();
  }
  // Has to name each variable the tests set; one missing here would carry over into the tests
  // after it.
  static void ClearEnvironment() {
    for (const char* p : {"TV_HEADLESS_FRAMES", "TV_HEADLESS_CLOSE_AT", "TV_HEADLESS_ANSWERS", "TV_HEADLESS_NO_SOUND",
                          "TV_HEADLESS_DESKTOP", "TV_HEADLESS_KEYS", "TV_HEADLESS_CLOCK",
                          "TV_HEADLESS_DISK_FREE"}) {
      unsetenv(p);
    }
  }
  // Takes every queued message of the window; returns the close requests among them.
  int CountQueuedCloses(HWND hWnd) {
    // The filter lets only WM_CLOSE through, so other messages stay in the queue. Each peek is a
    // pump pass, including the last one that finds nothing: counting n closes costs n + 1 passes.
    // Closes are removed as they are counted, so a second call sees only newer ones.
    int nCloses = 0;
    MSG msg{};
    while (PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) ++nCloses;
    return nCloses;
  }
};

TEST_F(HeadlessScriptTest, ReadsEveryVariable) {
  setenv("TV_HEADLESS_FRAMES", "600", 1);
  setenv("TV_HEADLESS_CLOSE_AT", "1,3", 1);
  setenv("TV_HEADLESS_ANSWERS", "no,yes,ok", 1);
  setenv("TV_HEADLESS_NO_SOUND", "1", 1);
  setenv("TV_HEADLESS_DESKTOP", "1280x800", 1);
  setenv("TV_HEADLESS_CLOCK", "real", 1);
  setenv("TV_HEADLESS_DISK_FREE", "4096", 1);
  SHeadlessScript script;
  std::string error;
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  EXPECT_EQ(script.dwFrameLimit, 600u);
  EXPECT_EQ(script.closeAtPumpPasses, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(script.messageBoxAnswers, (std::vector<int>{IDNO, IDYES, IDOK}));
  EXPECT_TRUE(script.bNoSoundDevice);
  EXPECT_EQ(script.nDesktopWidth, 1280);
  EXPECT_EQ(script.nDesktopHeight, 800);
  EXPECT_TRUE(script.bRealClock);
  EXPECT_EQ(script.nDiskFreeBytes, 4096);
  // Read into the same script, whose bRealClock is true by now, so the value "virtual" has to set
  // it back.
  setenv("TV_HEADLESS_CLOCK", "virtual", 1);
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  EXPECT_FALSE(script.bRealClock);
}

TEST_F(HeadlessScriptTest, RefusesBadValuesNamingTheVariable) {
  // Each row breaks one rule: 99999999999 does not fit in 32 bits, pump passes and frames count
  // from 1, a list may have no empty item, not even after a last comma, and names must match in
  // case, so "close" is not Close. The disk size takes plain digits without sign or unit.
  const struct {
    const char* name;
    const char* value;
  } kCases[] = {{"TV_HEADLESS_FRAMES", "ten"},        {"TV_HEADLESS_FRAMES", "99999999999"},
                {"TV_HEADLESS_CLOSE_AT", "1,,2"},     {"TV_HEADLESS_CLOSE_AT", "0"},
                {"TV_HEADLESS_ANSWERS", "yes,maybe"}, {"TV_HEADLESS_NO_SOUND", "yes"},
                {"TV_HEADLESS_DESKTOP", "1280"},      {"TV_HEADLESS_DESKTOP", "0x720"},
                {"TV_HEADLESS_KEYS", "1.60"},         {"TV_HEADLESS_KEYS", "1.0:Return"},
                {"TV_HEADLESS_KEYS", "1.60:Enter"},   {"TV_HEADLESS_KEYS", "1:Return"},
                {"TV_HEADLESS_KEYS", "1.60:Return,"}, {"TV_HEADLESS_KEYS", "a.60:Up"},
                {"TV_HEADLESS_KEYS", "1.60:close"},   {"TV_HEADLESS_CLOCK", "wall"},
                {"TV_HEADLESS_DISK_FREE", "-1"},     {"TV_HEADLESS_DISK_FREE", "4k"}};
  for (const auto& c : kCases) {
    // Only the variable under test is set, so the error cannot come from another one.
    ClearEnvironment();
    setenv(c.name, c.value, 1);
    SHeadlessScript script;
    // A marker that differs from the default, to show that a failed read does not write even part
    // of its result.
    script.dwFrameLimit = 7;
    std::string error;
    EXPECT_FALSE(ReadHeadlessScriptFromEnvironment(&script, &error)) << c.name << "=" << c.value;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_EQ(script.dwFrameLimit, 7u) << "a refused script leaves the caller's as it was";
  }
}

TEST_F(HeadlessScriptTest, NothingIsScriptedWithoutVariables) {
  ASSERT_TRUE(LoadHeadlessScript());
  const HWND hWnd = CreateTestWindow();
  MSG msg{};
  for (int i = 0; i < 5; ++i) {
    headless_detail::OnPresent();
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  EXPECT_EQ(CountQueuedCloses(hWnd), 0);
  // With no answer queued, a Yes/No box returns IDNO.
  EXPECT_EQ(MessageBoxA(hWnd, "?", "t", MB_YESNO), IDNO);
}

TEST_F(HeadlessScriptTest, CloseRequestsArriveBeforeTheGivenPumpPasses) {
  const HWND hWnd = CreateTestWindow();
  SHeadlessScript script;
  // Passes count from 1. The request is queued before the peek of its pass looks, so the second
  // peek itself already returns the close.
  script.closeAtPumpPasses = {2, 4};
  SetHeadlessScript(script);
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));  // pass 1
  EXPECT_TRUE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));   // pass 2 brings one
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_FALSE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));  // pass 3
  EXPECT_TRUE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));   // pass 4
  EXPECT_FALSE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  // All five peeks count, also the three that found nothing.
  EXPECT_EQ(GetHeadlessPumpPassCount(), 5u);
}

TEST_F(HeadlessScriptTest, FrameLimitClosesOnce) {
  const HWND hWnd = CreateTestWindow();
  SHeadlessScript script;
  script.dwFrameLimit = 3;
  SetHeadlessScript(script);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 0);
  // The third present reaches the limit and queues the close. The fourth goes past it and must not
  // queue another, while the present count goes on to 4.
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 1);
  EXPECT_EQ(GetHeadlessPresentCount(), 4u);
}

// The run's own close (the frame limit, a Close entry) asks the window to close and
// answers the question its procedure asks Yes, whatever answers are queued: those stay,
// in order, for the boxes after it. A close request of the script's pump passes is a
// user's and takes the queued answer. A close handled without a box gives its Yes to no
// later box.
TEST_F(HeadlessScriptTest, TheRunsOwnCloseIsAnsweredYesAndLeavesTheQueuedAnswers) {
  enum class EClose { FrameLimit, CloseEntry, PumpPass };
  const struct {
    const char* name;
    EClose eClose;
    bool bAsks;         // the procedure asks Yes or No on a close
    int nCloseAnswer;   // the close question's answer (asked)
    std::vector<int> later;  // the answers of the two boxes after the close
  } kCases[] = {
      {"frame limit", EClose::FrameLimit, true, IDYES, {IDNO, IDYES}},
      {"Close entry", EClose::CloseEntry, true, IDYES, {IDNO, IDYES}},
      {"frame limit, no box", EClose::FrameLimit, false, 0, {IDNO, IDYES}},
      {"Close entry, no box", EClose::CloseEntry, false, 0, {IDNO, IDYES}},
      {"pump pass", EClose::PumpPass, true, IDNO, {IDYES, IDNO}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearMessageBoxRecords();
    SHeadlessScript script;
    // No comes first in the queue, so a Yes to the close question cannot have been taken from it.
    script.messageBoxAnswers = {IDNO, IDYES};
    if (c.eClose == EClose::FrameLimit) script.dwFrameLimit = 2;
    // The same entry that the text 12.2:Close stands for: kind 12, frame 2, no scan code, and the
    // close flag set.
    if (c.eClose == EClose::CloseEntry) script.keys.push_back({12, 2, 0, true, "12.2:Close"});
    if (c.eClose == EClose::PumpPass) script.closeAtPumpPasses = {1};
    SetHeadlessScript(script);
    const HWND hWnd = CreateTestWindow();
    std::vector<int> closeAnswers;
    int nCloses = 0;
    // Returning 0 marks the close as handled. The default handling would destroy the window, which
    // the boxes after the close still use as their owner.
    SetHandler([&](HWND, uint32_t uMsg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (uMsg != WM_CLOSE) return std::nullopt;
      ++nCloses;
      if (c.bAsks) closeAnswers.push_back(MessageBoxA(hWnd, "Quit?", "t", MB_YESNO));
      return 0;
    });
    // Begins the visit the Close entry counts in, so its frame 2 is the second present, the same
    // one that reaches the frame limit of 2.
    NotifyHeadlessRoutineVisit(12);
    // Four frames go past the trigger in each case, so a close that repeats would raise nCloses
    // above 1.
    for (int i = 0; i < 4; ++i) {
      headless_detail::OnPresent();
      MSG msg{};
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // The handler refers to variables of this pass of the loop and must be gone before they are.
    SetHandler(nullptr);
    EXPECT_EQ(nCloses, 1);
    EXPECT_EQ(closeAnswers, c.bAsks ? std::vector<int>{c.nCloseAnswer} : std::vector<int>{});
    std::vector<int> later;
    // After the run's own close both queued answers are left, No and then Yes. In the pump pass
    // case the close has used up the No, so the boxes get Yes and then the No of an empty queue.
    for (int i = 0; i < 2; ++i) later.push_back(MessageBoxA(hWnd, "Again?", "t", MB_YESNO));
    EXPECT_EQ(later, c.later);
    EXPECT_EQ(MessageBoxA(hWnd, "Again?", "t", MB_YESNO), IDNO) << "nothing more queued";
    DestroyWindow(hWnd);
    ClearHeadlessScript();
  }
}

TEST_F(HeadlessScriptTest, KeysArePressedOnTheirFrameOfTheirKindsNextVisitAndReleasedOnTheNext) {
  // Entries are used strictly in the order written, each waiting for the one before. The third
  // asks for frame 2 again after the second used frame 3, so it has to wait for another visit; the
  // fourth is never reached here.
  setenv("TV_HEADLESS_KEYS", "1.2:Return,1.3:Up,1.2:A,5.1:M", 1);
  SHeadlessScript script;
  std::string error;
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  ASSERT_EQ(script.keys.size(), 4u);
  EXPECT_EQ(script.keys[0].byScanCode, DIK_RETURN);
  EXPECT_EQ(script.keys[1].byScanCode, DIK_UP);
  EXPECT_EQ(script.keys[2].byScanCode, 0x1E) << "A";
  EXPECT_EQ(script.keys[3].byScanCode, 0x32) << "M";
  EXPECT_EQ(HeadlessKeyScanCode("Z"), 0x2C);
  EXPECT_EQ(HeadlessKeyScanCode("P"), 0x19);
  // Names are case-sensitive, and 0 means that the name is not known.
  EXPECT_EQ(HeadlessKeyScanCode("a"), 0);
  SetHeadlessScript(script);
  input::InputScript& keys = input::Script();
  keys.Reset();

  headless_detail::OnPresent();  // no visit yet: nothing
  // Two frames pass in a visit of kind 0. They must not count towards frame 2 of kind 1.
  NotifyHeadlessRoutineVisit(0);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_RETURN)) << "a visit of another kind";
  NotifyHeadlessRoutineVisit(1);
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_RETURN));
  headless_detail::OnPresent();
  EXPECT_TRUE(keys.IsKeyDown(DIK_RETURN)) << "frame 2 of the visit";
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_RETURN)) << "released on the next frame";
  EXPECT_TRUE(keys.IsKeyDown(DIK_UP)) << "frame 3 of the same visit";
  // Frame 4 releases Up, which was pressed on frame 3.
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_UP));
  // The next entry's frame has passed in this visit: it waits for the next visit of kind 1.
  headless_detail::OnPresent();
  // A new visit starts its frame count again, so the second present below is frame 2 and presses
  // A.
  NotifyHeadlessRoutineVisit(1);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_TRUE(keys.IsKeyDown(0x1E));
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(0x1E));
  // The fixture does not reset the key state, which is shared by the whole program, so the test
  // does it itself.
  keys.Reset();
}

TEST_F(HeadlessScriptTest, KeyNamesCoverTheKeypadAndTheEditingAndFunctionKeys) {
  // The last rows are names that must be refused with 0: wrong case, function keys outside the
  // known range, and a keypad name without its digit.
  const struct {
    const char* name;
    uint8_t code;
  } kCases[] = {{"Keypad0", DIK_NUMPAD0},     {"Keypad5", DIK_NUMPAD5},           {"Keypad9", DIK_NUMPAD9},
                {"KeypadMinus", DIK_SUBTRACT}, {"KeypadMultiply", DIK_MULTIPLY}, {"KeypadDivide", DIK_DIVIDE},
                {"KeypadEnter", DIK_NUMPADENTER}, {"RCtrl", DIK_RCONTROL},       {"F1", DIK_F1},
                {"F9", DIK_F9},               {"F10", DIK_F10},                   {"F11", DIK_F11},
                {"Home", DIK_HOME},           {"End", DIK_END},                   {"Insert", DIK_INSERT},
                {"PageUp", DIK_PRIOR},        {"Slash", DIK_SLASH},               {"Comma", DIK_COMMA},
                {"keypad0", 0},               {"F13", 0},                         {"F0", 0},
                {"Keypad", 0},                {"", 0}};
  for (const auto& c : kCases) EXPECT_EQ(HeadlessKeyScanCode(c.name), c.code) << c.name;
  setenv("TV_HEADLESS_KEYS", "12.30:Keypad4,12.31:RCtrl,12.32:F9", 1);
  SHeadlessScript script;
  std::string error;
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  ASSERT_EQ(script.keys.size(), 3u);
  EXPECT_EQ(script.keys[0].byScanCode, DIK_NUMPAD4);
  // The entry keeps its text as written, which the report on an unfinished run quotes.
  EXPECT_EQ(script.keys[2].text, "12.32:F9");
}

// A run that ends with entries left names the one it waited on and why.
TEST_F(HeadlessScriptTest, TheEntryARunEndsWaitingOnIsNamedWithItsReason) {
  constexpr int P = -1;  // a presented frame; other steps begin a visit of that kind
  // In the first row the run ends on the very frame that presses Return; the entry counts as used
  // although the key was not yet released. In the last row the first entry is used on frame 5, too
  // late for frame 3 of that visit, and the second visit of kind 1 ends after two frames, which
  // gives the 2 visits in the message.
  const struct {
    const char* keys;
    std::vector<int> steps;
    const char* expected;  // "" when every entry was used
  } kCases[] = {
      {"1.2:Return", {1, P, P}, ""},
      {"4.1:Up,4.2:Down", {},
       "TV_HEADLESS_KEYS: the run ended waiting on entry 1 of 2, 4.1:Up: routine kind 4 was not visited after the "
       "run began; the entry after it waited behind it"},
      {"1.2:Return,4.1:Up,1.1:A,1.2:B", {1, P, P, 0, P, P},
       "TV_HEADLESS_KEYS: the run ended waiting on entry 2 of 4, 4.1:Up: routine kind 4 was not visited after the "
       "entry before it; the 2 entries after it waited behind it"},
      {"1.9:Return", {1, P, P, P},
       "TV_HEADLESS_KEYS: the run ended waiting on entry 1 of 1, 1.9:Return: the run ended on frame 3 of a visit of "
       "routine kind 1, before its frame 9"},
      // Its frame had passed in the visit under way, and the next visit ended too soon.
      {"1.5:Return,1.3:Up", {1, P, P, P, P, P, P, 0, P, 1, P, P, 0, P},
       "TV_HEADLESS_KEYS: the run ended waiting on entry 2 of 2, 1.3:Up: routine kind 1 was visited 2 times while it "
       "waited, none on its frame 3 (a visit already past that frame when the entry became next, or ended before it, "
       "does not count)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    setenv("TV_HEADLESS_KEYS", c.keys, 1);
    SHeadlessScript script;
    std::string error;
    ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
    // A newly set script begins again at its first entry, whatever the row before had reached.
    SetHeadlessScript(script);
    for (int nStep : c.steps) {
      if (nStep == P) {
        headless_detail::OnPresent();
      } else {
        NotifyHeadlessRoutineVisit(nStep);
      }
    }
    EXPECT_EQ(DescribeHeadlessKeyWait(), c.expected);
    // Lets go of keys a row leaves pressed, such as Return in the first one.
    input::Script().Reset();
  }
}

// A Close entry ends a run at a frame of a screen: one close request on that frame of
// the kind's visit, whatever number of frames came before.
TEST_F(HeadlessScriptTest, CloseEntryClosesOnItsFrameOfItsKindsVisit) {
  setenv("TV_HEADLESS_KEYS", "1.2:Return,12.3:Close", 1);
  SHeadlessScript script;
  std::string error;
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  ASSERT_EQ(script.keys.size(), 2u);
  // A Close entry carries the flag in place of a key, so its scan code stays 0.
  EXPECT_FALSE(script.keys[0].bClose);
  EXPECT_TRUE(script.keys[1].bClose);
  EXPECT_EQ(script.keys[1].byScanCode, 0);
  SetHeadlessScript(script);
  const HWND hWnd = CreateTestWindow();
  input::InputScript& keys = input::Script();
  keys.Reset();

  NotifyHeadlessRoutineVisit(1);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_TRUE(keys.IsKeyDown(DIK_RETURN));
  // The new visit begins while Return is still down. The release belongs to the next presented
  // frame, not to the visit that pressed the key.
  NotifyHeadlessRoutineVisit(12);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_RETURN));
  EXPECT_EQ(CountQueuedCloses(hWnd), 0) << "frame 2 of the visit";
  headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 1) << "frame 3 of the visit";
  // The count above removed the first request, so any close found after these five frames would be
  // a second one.
  for (int i = 0; i < 5; ++i) headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 0) << "once";
  keys.Reset();
}

}  // namespace
