// The display page: row availability, the resolution step over available indexes, the
// window toggle, brightness and antialiasing, the texture filter, the confirmation with
// its countdown and the revert, failed device resets, the defaults.
#include "screens/options/opt_display_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/screens/options/option_fixture.h"
#include "ui/widgets/widget_cycle.h"

namespace option_test {
namespace {

// Sends scripted presses and repeats to the display page and compares the stored settings with the
// page's own copies, the drawn command and the fake device's record. A step of the resolution or
// window row is applied at once, the old values go into the revert record, and a message box asks
// whether to keep the new mode. A no, or the countdown running out, applies the old mode again.
// Antialiasing, brightness and the filter take effect without that question. Tests that change
// brightness or antialiasing first set full screen in both the settings and the device record,
// since a window greys those rows.
class OptDisplayPageTest : public OptionTest {
 protected:
  COptDisplayPage& Page() { return m_Routine.m_DisplayPage; }
  S_GAME_SETTINGS& Settings() { return GetGameData()->m_Settings; }
  void Open() {
    StartScreen();
    OpenPage(kOptRowDisplay);
    ASSERT_EQ(m_Routine.m_iPageState, kOptPageDisplay);
  }
  // Has no frame limit, so a row the cursor skipped would hang the test. Grey rows have to stay
  // reachable, which the window test relies on.
  void ToRow(int32_t iRow) {
    while (Page().m_iCursor != iRow) Frame(0, kDown);
    TakeSounds();
  }
  // Frames until the confirmation box takes input.
  void WaitForBox() {
    // The countdown also stands still until the box is shown, so tests that read it wait here
    // first.
    ASSERT_TRUE(RunUntil([&] { return GetMessageBox()->m_nState == kWidgetShown; }));
  }
  std::string BoxSeconds() {
    const char* pszOpen = std::strchr(Page().m_szConfirm, '(');
    if (pszOpen == nullptr) return {};
    // "... через %2d  сек."
    const std::string text(pszOpen);
    // The pattern starts with both blanks of the format, so the two characters before it are the
    // number. %2d keeps its width, and one second reads as a blank and a 1.
    const size_t at = text.find("  \xF1\xE5\xEA");
    // Without the test for at < 2 the subtraction would wrap around in size_t and substr would
    // throw. An empty result just fails the comparison.
    return at == std::string::npos || at < 2 ? std::string{} : text.substr(at - 2, 2);
  }
};

TEST_F(OptDisplayPageTest, EnterClampsOutOfRangeSettingsOfALoadedImage) {
  Settings().m_iResolution = 57;
  Settings().m_iWindowed = -3;
  Settings().m_iBrightness = 99;
  Settings().m_iAntialiasOff = 7;
  Settings().m_iTextureFilter = -1;
  Open();
  // Each value goes to the nearer end of its range: 57 to 10, -3 to 0, 99 to 15, 7 to 1 and -1 to
  // 0.
  const int32_t* pShown = m_Routine.m_Command.m_aiDisplay;
  EXPECT_EQ(pShown[COptCommand::kDisplayResolution], 10);
  EXPECT_EQ(pShown[COptCommand::kDisplayWindow], 0);
  EXPECT_EQ(pShown[COptCommand::kDisplayBrightness], 15);
  EXPECT_EQ(pShown[COptCommand::kDisplayAntialias], 1);
  EXPECT_EQ(pShown[COptCommand::kDisplayFilter], 0);
  // The highest index, 10, needs an entry in the name table, so the clamp limit and the table have
  // to change together.
  EXPECT_NE(GetOptResolutionName(pShown[COptCommand::kDisplayResolution]), nullptr);
}

TEST_F(OptDisplayPageTest, ResolutionStepsToTheNearestAvailableIndexOrDoesNothing) {
  Settings().m_iResolution = 2;
  // Left from 2 now has nowhere to go, and right has to pass over two entries.
  for (int32_t i : {0, 1, 3, 4}) DisplayRecord().abAvailable[i] = false;
  Open();
  Frame(kLeft);
  EXPECT_EQ(Settings().m_iResolution, 2) << "no available index below";
  EXPECT_TRUE(TakeSounds().empty());
  // A step that finds nothing must not reset the device either, not even to the mode it already
  // has.
  EXPECT_EQ(DisplayRecord().nApplied, 0);
  EXPECT_EQ(Page().m_iState, COptDisplayPage::kActive);
  Frame(kRight);
  EXPECT_EQ(Settings().m_iResolution, 5) << "3 and 4 are skipped";
  EXPECT_EQ(Page().m_iResolution, 5);
  EXPECT_EQ(DisplayRecord().aiAppliedResolution, (std::vector<int32_t>{5}));
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Page().m_iState, COptDisplayPage::kConfirming);
  // The record holds the index stored before the step, not 4, the entry just below the new one.
  EXPECT_EQ(GetDisplayRevert().iResolution, 2);
}

TEST_F(OptDisplayPageTest, HeldRightRepeatsBrightnessButStepsTheResolutionOncePerPress) {
  Settings().m_iWindowed = 0;
  DisplayRecord().bWindowed = false;
  Settings().m_iResolution = 2;
  Settings().m_iBrightness = 8;
  Open();
  Frame(0, kRight);  // a repeat without a press: the resolution row ignores it
  EXPECT_EQ(Settings().m_iResolution, 2);
  ToRow(COptDisplayPage::kRowBrightness);
  Frame(0, kRight);
  Frame(0, kRight);
  // The two repeats took 8 to 10. This frame carries both a press and a repeat and still gives 11,
  // not 12.
  Frame(kRight, kRight);  // a press counts once
  EXPECT_EQ(Settings().m_iBrightness, 11);
  EXPECT_EQ(DisplayRecord().aiGamma.back(), 11);
  // The setting and the page's copy are set together, so the page stands at the top of the range
  // whichever of them it reads.
  Settings().m_iBrightness = 15;
  Page().m_iBrightness = 15;
  TakeSounds();
  Frame(0, kRight);
  EXPECT_EQ(Settings().m_iBrightness, 15);
  EXPECT_TRUE(TakeSounds().empty()) << "no sound at the top";
}

TEST_F(OptDisplayPageTest, InAWindowBrightnessAndAntialiasingAreGreyAndGoingToAWindowSetsAntialiasingOff) {
  Settings().m_iWindowed = 0;
  DisplayRecord().bWindowed = false;
  Settings().m_iAntialiasOff = 0;
  Settings().m_iBrightness = 8;
  Open();
  EXPECT_TRUE(Page().m_abEnabled[COptDisplayPage::kRowAntialias]);
  ToRow(COptDisplayPage::kRowWindow);
  Frame(kRight);
  EXPECT_EQ(Settings().m_iWindowed, 1);
  EXPECT_EQ(DisplayRecord().nToggled, 1);
  EXPECT_EQ(Settings().m_iAntialiasOff, 1) << "a window has no antialiasing";
  EXPECT_EQ(Page().m_iAntialias, 1);
  // Going to a window changes two settings, so the record keeps both, and a no has to bring back
  // antialiasing along with full screen.
  EXPECT_EQ(GetDisplayRevert().iWindow, 0);
  EXPECT_EQ(GetDisplayRevert().iAntialias, 0);
  WaitForBox();
  Frame(kDecide);  // the box starts on no: decide at once reverts
  ASSERT_TRUE(RunUntil([&] { return Page().m_iState == COptDisplayPage::kActive; }));
  EXPECT_EQ(Settings().m_iWindowed, 0);
  EXPECT_EQ(Settings().m_iAntialiasOff, 0);
  EXPECT_EQ(DisplayRecord().nToggled, 2);

  // Now in a window for good: the rows are grey and ignore left and right.
  Settings().m_iWindowed = 1;
  // The page's copy is written along with the setting, which puts the page in a window without the
  // toggle and its question.
  Page().m_iWindow = 1;
  Settings().m_iAntialiasOff = 1;
  Frame();
  EXPECT_FALSE(Page().m_abEnabled[COptDisplayPage::kRowBrightness]);
  EXPECT_FALSE(Page().m_abEnabled[COptDisplayPage::kRowAntialias]);
  ToRow(COptDisplayPage::kRowBrightness);
  // Sends press and repeat together, since the brightness row answers to both and neither may get
  // through while it is grey.
  Frame(kLeft, kLeft);
  EXPECT_EQ(Settings().m_iBrightness, 8);
  ToRow(COptDisplayPage::kRowAntialias);
  Frame(kRight);
  EXPECT_EQ(Settings().m_iAntialiasOff, 1);
  EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(OptDisplayPageTest, AntialiasingAvailabilityFollowsTheAdapterAndTheDevice) {
  struct S_CASE {
    const char* pszAdapter;
    bool bMultiSample;
    bool bEnabled;
  };
  static constexpr S_CASE kCases[] = {
      {"Radeon HD 4870", true, true},
      {"NVIDIA GeForce 8800 GT", true, false},  // NT 6.1 with a GeForce
      {"Radeon HD 4870", false, false},
  };
  Settings().m_iWindowed = 0;
  DisplayRecord().bWindowed = false;
  Open();
  // The facts change under the open page, and one frame per case refreshes the row. Against the
  // first case, the second differs only in the adapter name and the third only in multisample
  // support.
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(c.pszAdapter);
    S_DEVICE_FACTS& facts = DisplayRecord().Facts;
    facts.m_bCapsValid = facts.m_bDirect3DExists = true;
    facts.m_dwPixelShaderMajor = 3;
    std::strncpy(facts.m_szAdapterDescription, c.pszAdapter, sizeof(facts.m_szAdapterDescription) - 1);
    DisplayRecord().bMultiSample = c.bMultiSample;
    Frame();
    EXPECT_EQ(Page().m_abEnabled[COptDisplayPage::kRowAntialias], c.bEnabled);
  }
}

TEST_F(OptDisplayPageTest, AntialiasingToggleLocksInputForFourFrames) {
  Settings().m_iWindowed = 0;
  DisplayRecord().bWindowed = false;
  Settings().m_iAntialiasOff = 1;
  Settings().m_iFloatTargetOff = 0;
  Open();
  ToRow(COptDisplayPage::kRowAntialias);
  Frame(kRight);
  EXPECT_EQ(Settings().m_iAntialiasOff, 0);
  EXPECT_EQ(Settings().m_iFloatTargetOff, 1) << "float targets go off with antialiasing on";
  EXPECT_EQ(DisplayRecord().nApplied, 1);
  EXPECT_EQ(Page().m_iState, COptDisplayPage::kActive) << "no confirmation";
  // With the change as frame 1, this press on frame 2 is dropped, frames 3 and 4 pass idle, and
  // the press on frame 5 counts.
  Frame(kRight);
  EXPECT_EQ(Settings().m_iAntialiasOff, 0) << "locked";
  Frame();
  Frame();
  Frame(kRight);
  EXPECT_EQ(Settings().m_iAntialiasOff, 1);
}

TEST_F(OptDisplayPageTest, TextureFilterWrapsAndSetsTheStagesAnisotropy) {
  Settings().m_iTextureFilter = 2;
  DisplayRecord().Facts.m_dwMaxAnisotropy = 16;
  Open();
  ToRow(COptDisplayPage::kRowFilter);
  // The filter runs 0 to 2, so right from 2 wraps to 0, which puts the device's maximum of 16 on
  // eight stages.
  Frame(kRight);
  EXPECT_EQ(Settings().m_iTextureFilter, 0);
  EXPECT_EQ(DisplayRecord().adwAnisotropy, std::vector<uint32_t>(8, 16u));
  // Emptied so that the next comparison sees only the eight entries of the step to 2, which sets
  // an anisotropy of 1.
  DisplayRecord().adwAnisotropy.clear();
  Frame(kLeft);
  EXPECT_EQ(Settings().m_iTextureFilter, 2);
  EXPECT_EQ(DisplayRecord().adwAnisotropy, std::vector<uint32_t>(8, 1u));
  // Without anisotropy in the device, 0 is never stored.
  DisplayRecord().Facts.m_dwMaxAnisotropy = 1;
  // From 2 the next value would be 0 again. With a maximum of 1 the step leaves 2 in place, in the
  // setting and in the page's copy.
  Frame(kRight);
  EXPECT_EQ(Settings().m_iTextureFilter, 2);
  EXPECT_EQ(Page().m_iFilter, 2);
}

TEST_F(OptDisplayPageTest, ConfirmationCountsDownSixteenSecondsAndRevertsAtTheEnd) {
  Settings().m_iResolution = 2;
  Open();
  Frame(kRight);
  ASSERT_EQ(Settings().m_iResolution, 3);
  EXPECT_EQ(BoxSeconds(), "16");
  EXPECT_EQ(GetMessageBox()->m_nCursor, 1) << "starts on no";
  Frame(kBack);  // back is disabled in the box
  WaitForBox();
  EXPECT_EQ(GetDisplayRevert().iCountdown, 960) << "nothing counts while the box opens";
  Frame();
  EXPECT_EQ(GetMessageBox()->m_nAnswer, CMessageBox::kWaiting);
  // The text shows the countdown divided by 60, rounded down: 960 gives 16, 959 already gives 15,
  // and 60 gives 1.
  EXPECT_EQ(GetDisplayRevert().iCountdown, 959);
  EXPECT_EQ(BoxSeconds(), "15");
  // It takes 899 more frames to get from 959 to 60, hence the explicit limit.
  ASSERT_TRUE(RunUntil([&] { return GetDisplayRevert().iCountdown == 60; }, 1000));
  EXPECT_EQ(BoxSeconds(), " 1");
  ASSERT_TRUE(RunUntil([&] { return Page().m_iState != COptDisplayPage::kConfirming; }, 100));
  EXPECT_EQ(BoxSeconds(), " 0");
  EXPECT_EQ(Settings().m_iResolution, 2);
  EXPECT_EQ(Page().m_iResolution, 2);
  EXPECT_EQ(m_Routine.m_Command.m_aiDisplay[COptCommand::kDisplayResolution], 2);
  // The 3 is the step itself and the 2 is the revert, so the old mode went through the device
  // again and not only into the settings.
  EXPECT_EQ(DisplayRecord().aiAppliedResolution, (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(GetDisplayRevert().iResolution, S_DISPLAY_REVERT::kNoResolution);
  ASSERT_TRUE(RunUntil([&] { return Page().m_iState == COptDisplayPage::kActive; }));
}

TEST_F(OptDisplayPageTest, YesKeepsTheNewMode) {
  Settings().m_iResolution = 2;
  Open();
  Frame(kRight);
  WaitForBox();
  Frame(0, kLeft);  // to yes
  Frame(kDecide);
  ASSERT_TRUE(RunUntil([&] { return Page().m_iState == COptDisplayPage::kActive; }));
  EXPECT_EQ(Settings().m_iResolution, 3);
  // A single entry shows that a yes makes no second reset, since the new mode is already running.
  EXPECT_EQ(DisplayRecord().aiAppliedResolution, (std::vector<int32_t>{3}));
  EXPECT_EQ(GetDisplayRevert().iResolution, S_DISPLAY_REVERT::kNoResolution);
}

TEST_F(OptDisplayPageTest, FailedResetsLeaveTheModeTheDeviceHas) {
  Settings().m_iResolution = 2;
  Open();
  // Refuses one reset only, so the next press on the same row goes through.
  DisplayRecord().nApplyFailures = 1;
  Frame(kRight);
  EXPECT_EQ(Settings().m_iResolution, 2);
  EXPECT_EQ(Page().m_iResolution, 2);
  EXPECT_EQ(Page().m_iState, COptDisplayPage::kActive) << "no confirmation after a refused mode";
  EXPECT_EQ(GetDisplayRevert().iResolution, S_DISPLAY_REVERT::kNoResolution);

  // A revert the device refuses keeps the mode it has in the data and the page.
  Frame(kRight);
  ASSERT_EQ(Settings().m_iResolution, 3);
  WaitForBox();
  // Set after the new mode went in, so the refusal hits the revert. The device still runs mode 3,
  // and the setting, the page and the drawn row have to say 3, not 2.
  DisplayRecord().nApplyFailures = 1;
  Frame(kDecide);  // no
  ASSERT_TRUE(RunUntil([&] { return Page().m_iState == COptDisplayPage::kActive; }));
  EXPECT_EQ(Settings().m_iResolution, 3);
  EXPECT_EQ(Page().m_iResolution, 3);
  EXPECT_EQ(m_Routine.m_Command.m_aiDisplay[COptCommand::kDisplayResolution], 3);
}

TEST_F(OptDisplayPageTest, BackClosesToTheTopMenuOnTheDisplayItem) {
  Open();
  Frame(kBack);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{3}));
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
  // The menu cursor has to stand on the item this page was opened from.
  EXPECT_EQ(m_Routine.m_TopMenu.m_iCursor, kOptPageDisplay);
}

TEST_F(OptDisplayPageTest, DefaultsFollowTheDesktopWidthWithoutConfirmation) {
  // The values set here all differ from the defaults checked below, so one that the defaults row
  // missed would show.
  Settings().m_iWindowed = 0;
  DisplayRecord().bWindowed = false;
  Settings().m_iResolution = 9;
  Settings().m_iBrightness = 3;
  Settings().m_iTextureFilter = 0;
  Open();
  ToRow(COptDisplayPage::kRowDefaults);
  Frame(kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  // The defaults change both the resolution and the window mode here, yet unlike those two rows
  // they open no question.
  EXPECT_EQ(Page().m_iState, COptDisplayPage::kActive);
  EXPECT_EQ(Settings().m_iWindowed, 1);
  EXPECT_EQ(Settings().m_iBrightness, 8);
  EXPECT_EQ(Settings().m_iAntialiasOff, 1);
  EXPECT_EQ(Settings().m_iTextureFilter, 2);
  // No caps: tier 2 without pixel shaders 3.0 takes index 0.
  EXPECT_EQ(Settings().m_iResolution, 0);
  EXPECT_EQ(m_Routine.m_Command.m_aiDisplay[COptCommand::kDisplayBrightness], 8);
}

}  // namespace
}  // namespace option_test
