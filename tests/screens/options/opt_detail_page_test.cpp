// The details page: presets by GPU tier, the rows a preset greys, the format switch
// under antialiasing, the shader detail without pixel shaders 3.0, a refused device
// reset, the defaults, the input lock, and the way back to the display page.
#include "screens/options/opt_detail_page.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/screens/options/option_fixture.h"

namespace option_test {
namespace {

// Drives the options screen frame by frame into its details page and checks what the rows do to
// the stored settings, the drawn command and the fake display device. Open() has to run before any
// page input is sent. Adapter facts and settings are mostly put in place before it, because the
// preset set is chosen and out-of-range values are clamped on the way in. ToRow() and Step() spend
// the idle frames that the change lock needs. DisplayRecord() supplies the device facts, counts
// resets and refuses them on request.
class OptDetailPageTest : public OptionTest {
 protected:
  COptDetailPage& Page() { return m_Routine.m_DetailPage; }
  S_GAME_SETTINGS& Settings() { return GetGameData()->m_Settings; }
  void SetAdapter(const char* pszDescription, uint32_t dwPixelShader) {
    S_DEVICE_FACTS& facts = DisplayRecord().Facts;
    facts.m_bCapsValid = facts.m_bDirect3DExists = facts.m_bDeviceExists = true;
    facts.m_dwPixelShaderMajor = dwPixelShader;
    facts.m_bFloatTargetSupported = true;
    // strncpy fills the rest of the copied range with zeros, so a second call leaves no tail of a
    // longer first name. The last byte is not written here and has to be zero already.
    std::strncpy(facts.m_szAdapterDescription, pszDescription, sizeof(facts.m_szAdapterDescription) - 1);
  }
  // Display page, then its details row.
  void Open() {
    StartScreen();
    OpenPage(kOptRowDisplay);
    while (m_Routine.m_DisplayPage.m_iCursor != COptDisplayPage::kRowDetails) Frame(0, kDown);
    Frame(kDecide);
    // A failed ASSERT_TRUE returns from this helper only; the calling test goes on.
    ASSERT_TRUE(RunUntil([&] {
      return m_Routine.m_iPageState == kOptPageDetails && Page().m_iState == COptDetailPage::kActive;
    }));
    // Drops whatever sounds the way here made, so a test compares only its own.
    TakeSounds();
  }
  void ToRow(int32_t iRow) {
    while (Page().m_iCursor != iRow) Frame(0, kDown);
    Frame();
    Frame();  // the lock runs out
    TakeSounds();
  }
  // Right on the row, then frames until the lock allows the next change.
  void Step(uint64_t qwDirection) {
    // A change on frame n blocks frame n + 1 and frees n + 2, so one idle frame between two steps
    // is enough.
    Frame(0, qwDirection);
    Frame();
  }
};

TEST(OptDetailPresets, TheSetFollowsTheTier) {
  struct S_CASE {
    uint32_t dwTier;
    int32_t aiPreset1[6];
  };
  static constexpr S_CASE kCases[] = {
      {0, {1, 1, 1, 1, 0, 0}},
      {1, {1, 1, 1, 1, 0, 1}},
      {2, {1, 1, 1, 2, 1, 1}},
      {7, {1, 1, 1, 2, 1, 1}},  // no such tier: the weakest set
  };
  // Preset 1 alone tells the sets apart: tiers 0 and 1 differ at index 5, and tier 2 differs from
  // both at indexes 3 and 4.
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(c.dwTier);
    SelectDetailPresetTables(c.dwTier);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(GetDetailPresets()[1][i], c.aiPreset1[i]);
  }
}

TEST_F(OptDetailPageTest, InitPicksThePresetSetOfTheAdapter) {
  // Another set is selected first, so set A cannot simply be left over from an earlier test.
  SelectDetailPresetTables(2);
  SetAdapter("NVIDIA GeForce 8800 GT", 3);  // tier 0
  StartScreen();
  EXPECT_EQ(GetDetailPresets()[2][3], 1) << "set A";
}

TEST_F(OptDetailPageTest, APresetWritesItsValuesAndGreysTheRowsCustomKeepsThem) {
  SetAdapter("Some Adapter", 3);  // tier 2: set C
  Settings().m_iGraphicsPreset = 3;
  Settings().m_iActorDetailLimit = 2;
  Settings().m_iModelDetail = 0;
  Open();
  for (int32_t i = 1; i <= 7; ++i) EXPECT_TRUE(Page().m_abEnabled[i]) << i;
  // The choice wraps over 0 to 3, with 3 as custom, so right from custom lands on preset 0 of set
  // C.
  Step(kRight);  // custom -> 0
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{1}));
  // A reference, not a copy: the later checks through s see each further change.
  const S_GAME_SETTINGS& s = Settings();
  EXPECT_EQ(s.m_iGraphicsPreset, 0);
  EXPECT_EQ(s.m_iActorDetailLimit, 0);
  EXPECT_EQ(s.m_iViewDistance, 0);
  EXPECT_EQ(s.m_iModelDetail, 1);
  EXPECT_EQ(s.m_iTextureDetail, 2);
  EXPECT_EQ(s.m_iStageDetailOff, 1);
  EXPECT_EQ(s.m_iFloatTargetOff, 1);
  EXPECT_EQ(m_Routine.m_Command.m_aiDetail[3], 1);
  for (int32_t i = 1; i <= 7; ++i) EXPECT_FALSE(Page().m_abEnabled[i]) << i;
  // A greyed row ignores left and right.
  ToRow(1);
  Step(kRight);
  EXPECT_EQ(s.m_iActorDetailLimit, 0);
  ToRow(0);
  Step(kLeft);  // back to custom: the values stay
  EXPECT_EQ(s.m_iGraphicsPreset, 3);
  EXPECT_EQ(s.m_iModelDetail, 1);
  EXPECT_TRUE(Page().m_abEnabled[1]);
  ToRow(1);
  Step(kRight);
  EXPECT_EQ(s.m_iActorDetailLimit, 1);
  // From 1 the first left gives 0 and the second gives 2, so the row holds 0 to 2.
  Step(kLeft);
  Step(kLeft);
  EXPECT_EQ(s.m_iActorDetailLimit, 2) << "wraps below 0";
}

TEST_F(OptDetailPageTest, ChangesAreLockedForTwoFrames) {
  Settings().m_iGraphicsPreset = 3;
  Settings().m_iActorDetailLimit = 0;
  Open();
  ToRow(1);
  // Frame() is called directly because the idle frame in Step() would hide the lock.
  Frame(0, kRight);
  Frame(0, kRight);  // locked
  EXPECT_EQ(Settings().m_iActorDetailLimit, 1);
  Frame(0, kRight);
  EXPECT_EQ(Settings().m_iActorDetailLimit, 2);
}

TEST_F(OptDetailPageTest, AntialiasingOnShowsTheFormatSwitchOffAndGrey) {
  SetAdapter("Some Adapter", 3);
  Settings().m_iGraphicsPreset = 3;
  // The Off settings are inverted: 0 here turns antialiasing on, while 1 below turns float targets
  // off.
  Settings().m_iAntialiasOff = 0;
  Settings().m_iFloatTargetOff = 1;
  Open();
  EXPECT_FALSE(Page().m_abEnabled[COptDetailPage::kRowFormatSwitch]);
  EXPECT_EQ(m_Routine.m_Command.m_aiDetail[6], 1);
  // A preset asking for float targets is overruled while antialiasing is on.
  SelectDetailPresetTables(0);
  // Set A had to be selected after Open(), because starting the screen picks a set by adapter and
  // would replace it.
  ToRow(0);
  Step(kRight);  // custom -> preset 0 of set A, whose value 6 is 0
  EXPECT_EQ(Settings().m_iGraphicsPreset, 0);
  EXPECT_EQ(Settings().m_iFloatTargetOff, 1);
  // Written past the rows, so no change lock is involved; a single frame lets the page work out
  // again which rows are grey.
  Settings().m_iGraphicsPreset = 3;
  Settings().m_iAntialiasOff = 1;
  Frame();
  EXPECT_TRUE(Page().m_abEnabled[COptDetailPage::kRowFormatSwitch]);
  ToRow(COptDetailPage::kRowFormatSwitch);
  Step(kRight);
  EXPECT_EQ(Settings().m_iFloatTargetOff, 0) << "the device takes float targets";
}

TEST_F(OptDetailPageTest, ShaderDetailStaysTwoWithoutPixelShaders3AndARefusedResetPutsItBack) {
  SetAdapter("Some Adapter", 2);
  Settings().m_iGraphicsPreset = 3;
  Settings().m_iReducedShaders = 2;
  Open();
  ToRow(COptDetailPage::kRowShaderDetail);
  // Right from 2 would wrap to 0. With pixel shader major 2 the value stays, and the same step
  // with 3 does wrap.
  Step(kRight);
  EXPECT_EQ(Settings().m_iReducedShaders, 2);
  SetAdapter("Some Adapter", 3);
  Step(kRight);
  EXPECT_EQ(Settings().m_iReducedShaders, 0);
  const int32_t nApplied = DisplayRecord().nApplied;
  // Refuses one reset: the step from 0 to 1 fails, and the old value is applied in a second
  // attempt. Both attempts count, hence nApplied + 2.
  DisplayRecord().nApplyFailures = 1;
  // An unrelated setting, to show that putting the shader detail back leaves the others alone.
  Settings().m_iStageDetailOff = 1;
  Step(kRight);
  EXPECT_EQ(Settings().m_iReducedShaders, 0) << "refused: the value of before";
  EXPECT_EQ(Settings().m_iStageDetailOff, 1);
  EXPECT_EQ(m_Routine.m_Command.m_aiDetail[7], 0);
  EXPECT_EQ(DisplayRecord().nApplied, nApplied + 2) << "applied again";
}

TEST_F(OptDetailPageTest, DefaultsByTierAndARefusedResetRestoresTheValues) {
  SetAdapter("NVIDIA GeForce 8800 GT", 3);  // tier 0: preset 0, detail 0
  Settings().m_iGraphicsPreset = 3;
  Settings().m_iReducedShaders = 1;
  Settings().m_iModelDetail = 2;
  Open();
  ToRow(COptDetailPage::kRowDefaults);
  Frame(kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Settings().m_iGraphicsPreset, 0);
  EXPECT_EQ(Settings().m_iReducedShaders, 0);
  EXPECT_EQ(Settings().m_iModelDetail, 0);

  // Both differ from the defaults 0 and 0, so a default left behind by the refused reset would
  // show.
  Settings().m_iGraphicsPreset = 3;
  Settings().m_iModelDetail = 2;
  DisplayRecord().nApplyFailures = 1;
  Frame(kDecide);
  EXPECT_EQ(Settings().m_iGraphicsPreset, 3);
  EXPECT_EQ(Settings().m_iModelDetail, 2);
}

TEST_F(OptDetailPageTest, BackReturnsToTheDisplayPage) {
  Open();
  Frame(kBack);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{3}));
  ASSERT_TRUE(RunUntil([&] {
    return m_Routine.m_iPageState == kOptPageDisplay && m_Routine.m_DisplayPage.m_iState == COptDisplayPage::kActive;
  }));
}

TEST_F(OptDetailPageTest, EnterClampsOutOfRangeDetailsOfALoadedImage) {
  Settings().m_iGraphicsPreset = 9;
  Settings().m_iModelDetail = -4;
  Settings().m_iStageDetailOff = 5;
  Settings().m_iReducedShaders = 77;
  Open();
  // Values go to the nearer end of their range: preset 9 to 3, model detail -4 to 0, stage detail
  // 5 to 1, shader detail 77 to 2.
  const int32_t* piShown = m_Routine.m_Command.m_aiDetail;
  EXPECT_EQ(piShown[0], 3);
  EXPECT_EQ(piShown[3], 0);
  EXPECT_EQ(piShown[5], 1);
  EXPECT_EQ(piShown[7], 2);
}

}  // namespace
}  // namespace option_test
