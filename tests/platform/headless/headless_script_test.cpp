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
  static void ClearEnvironment() {
    for (const char* p : {"TV_HEADLESS_FRAMES", "TV_HEADLESS_CLOSE_AT", "TV_HEADLESS_ANSWERS", "TV_HEADLESS_NO_SOUND",
                          "TV_HEADLESS_DESKTOP", "TV_HEADLESS_KEYS", "TV_HEADLESS_CLOCK",
                          "TV_HEADLESS_DISK_FREE"}) {
      unsetenv(p);
    }
  }
  // Takes every queued message of the window; returns the close requests among them.
  int CountQueuedCloses(HWND hWnd) {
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
  setenv("TV_HEADLESS_CLOCK", "virtual", 1);
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  EXPECT_FALSE(script.bRealClock);
}

TEST_F(HeadlessScriptTest, RefusesBadValuesNamingTheVariable) {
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
    ClearEnvironment();
    setenv(c.name, c.value, 1);
    SHeadlessScript script;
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
  EXPECT_EQ(MessageBoxA(hWnd, "?", "t", MB_YESNO), IDNO);
}

TEST_F(HeadlessScriptTest, CloseRequestsArriveBeforeTheGivenPumpPasses) {
  const HWND hWnd = CreateTestWindow();
  SHeadlessScript script;
  script.closeAtPumpPasses = {2, 4};
  SetHeadlessScript(script);
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));  // pass 1
  EXPECT_TRUE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));   // pass 2 brings one
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_FALSE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));  // pass 3
  EXPECT_TRUE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));   // pass 4
  EXPECT_FALSE(PeekMessageA(&msg, hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_EQ(GetHeadlessPumpPassCount(), 5u);
}

TEST_F(HeadlessScriptTest, FrameLimitClosesOnceAndAnswersYes) {
  const HWND hWnd = CreateTestWindow();
  SHeadlessScript script;
  script.dwFrameLimit = 3;
  script.messageBoxAnswers = {IDNO};
  SetHeadlessScript(script);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 0);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 1);
  EXPECT_EQ(GetHeadlessPresentCount(), 4u);
  // The script's own answers come first, then the frame limit's Yes.
  EXPECT_EQ(MessageBoxA(hWnd, "?", "t", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(hWnd, "?", "t", MB_YESNO), IDYES);
}

TEST_F(HeadlessScriptTest, KeysArePressedOnTheirFrameOfTheirKindsNextVisitAndReleasedOnTheNext) {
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
  EXPECT_EQ(HeadlessKeyScanCode("a"), 0);
  SetHeadlessScript(script);
  input::InputScript& keys = input::Script();
  keys.Reset();

  headless_detail::OnPresent();  // no visit yet: nothing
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
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_UP));
  // The next entry's frame has passed in this visit: it waits for the next visit of kind 1.
  headless_detail::OnPresent();
  NotifyHeadlessRoutineVisit(1);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_TRUE(keys.IsKeyDown(0x1E));
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(0x1E));
  keys.Reset();
}

// A Close entry ends a run at a frame of a screen: one close request on that frame of
// the kind's visit, answered Yes, whatever number of frames came before.
TEST_F(HeadlessScriptTest, CloseEntryClosesOnItsFrameOfItsKindsVisitAndAnswersYes) {
  setenv("TV_HEADLESS_KEYS", "1.2:Return,12.3:Close", 1);
  SHeadlessScript script;
  std::string error;
  ASSERT_TRUE(ReadHeadlessScriptFromEnvironment(&script, &error)) << error;
  ASSERT_EQ(script.keys.size(), 2u);
  EXPECT_FALSE(script.keys[0].bClose);
  EXPECT_TRUE(script.keys[1].bClose);
  EXPECT_EQ(script.keys[1].byScanCode, 0);
  script.messageBoxAnswers = {IDNO};
  SetHeadlessScript(script);
  const HWND hWnd = CreateTestWindow();
  input::InputScript& keys = input::Script();
  keys.Reset();

  NotifyHeadlessRoutineVisit(1);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_TRUE(keys.IsKeyDown(DIK_RETURN));
  NotifyHeadlessRoutineVisit(12);
  headless_detail::OnPresent();
  headless_detail::OnPresent();
  EXPECT_FALSE(keys.IsKeyDown(DIK_RETURN));
  EXPECT_EQ(CountQueuedCloses(hWnd), 0) << "frame 2 of the visit";
  headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 1) << "frame 3 of the visit";
  for (int i = 0; i < 5; ++i) headless_detail::OnPresent();
  EXPECT_EQ(CountQueuedCloses(hWnd), 0) << "once";
  // The script's own answers come first, then the close's Yes.
  EXPECT_EQ(MessageBoxA(hWnd, "?", "t", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(hWnd, "?", "t", MB_YESNO), IDYES);
  keys.Reset();
}

}  // namespace
