/*
 * Runs the whole option screen frame by frame on scripted input, with display, sound and music
 * calls going to recording doubles. SetUp saves the shared game data and sound services and
 * installs the doubles; TearDown puts them back. A test normally changes the game data, calls
 * StartScreen to write the archive and reach the top menu, then OpenPage, then Frame for each
 * input. The display doubles write to one shared record, which tests read and also use to set up
 * answers such as a failing apply.
 */
#include "tests/screens/options/option_fixture.h"

#include "app/screen_fade.h"
#include "ui/draw/screen_fader.h"

namespace option_test {

namespace {

// Notes the resolution found in the game data at the moment of the call, even when the call then
// fails. nApplyFailures counts down: with 1, the first call returns false and the next one true.
bool DoubleApply() {
  ++DisplayRecord().nApplied;
  DisplayRecord().aiAppliedResolution.push_back(GetGameData()->m_Settings.m_iResolution);
  if (DisplayRecord().nApplyFailures > 0) {
    --DisplayRecord().nApplyFailures;
    return false;
  }
  return true;
}
bool DoubleToggle() {
  ++DisplayRecord().nToggled;
  // DoubleIsWindowed reads the same flag, so the screen sees the new mode right after a toggle.
  DisplayRecord().bWindowed = !DisplayRecord().bWindowed;
  return true;
}
bool DoubleIsWindowed() { return DisplayRecord().bWindowed; }
void DoubleGamma(int32_t iBrightness) { DisplayRecord().aiGamma.push_back(iBrightness); }
bool DoubleIsResolutionAvailable(int32_t iIndex) {
  // The range is tested first, so an index outside the list returns false without reading the
  // array.
  return iIndex >= 0 && iIndex < kOptResolutionCount && DisplayRecord().abAvailable[iIndex];
}
bool DoubleIsMultiSampleSupported() { return DisplayRecord().bMultiSample; }
S_DEVICE_FACTS DoubleGetDeviceFacts() { return DisplayRecord().Facts; }
void DoubleSetStageAnisotropy(uint32_t, uint32_t dwValue) { DisplayRecord().adwAnisotropy.push_back(dwValue); }
bool DoubleSetMultisampleState(bool bOn) {
  DisplayRecord().abMultisampleState.push_back(bOn);
  return true;
}

}  // namespace

// A single object for the whole process; SetUp clears it by assignment, so references to it stay
// valid.
S_DISPLAY_RECORD& DisplayRecord() {
  static S_DISPLAY_RECORD s_Record;
  return s_Record;
}

const S_OPT_DISPLAY_OPS& DisplayDouble() {
  // Filled by position, so the order must match the fields of S_OPT_DISPLAY_OPS. Several entries
  // share a signature, such as apply, toggle and is-windowed, and swapping them would still
  // compile. The table is static because its address is handed to SetOptDisplayOps.
  static const S_OPT_DISPLAY_OPS kOps{&DoubleApply,
                                      &DoubleToggle,
                                      &DoubleIsWindowed,
                                      &DoubleGamma,
                                      &DoubleIsResolutionAvailable,
                                      &DoubleIsMultiSampleSupported,
                                      &DoubleGetDeviceFacts,
                                      &DoubleSetStageAnisotropy,
                                      &DoubleSetMultisampleState};
  return kOps;
}

void OptionTest::SetUp() {
  UiDeviceTest::SetUp();
  // A failed ASSERT in the base SetUp returns from that function alone, so it has to be checked
  // here.
  if (HasFatalFailure()) return;
  m_pSavedData = std::make_unique<CGameData>(*GetGameData());
  *GetGameData() = CGameData();
  m_pSavedSe = GetUiSoundServices();
  RegisterUiSoundServices(&m_Se);
  RegisterScreenMusic(&m_Music);
  RegisterScreenFaderAsScreenFade();
  CScreenFader::GetInstance().StartFade(0, 0.0f);
  // The record, the revert state and the input locks outlive a test, so each test starts them
  // afresh.
  DisplayRecord() = S_DISPLAY_RECORD{};
  GetDisplayRevert() = S_DISPLAY_REVERT{};
  DisplayInputLock() = 0;
  DetailInputLock() = 0;
  SetOptDisplayOps(&DisplayDouble());
  ResetInputRecords();
}

void OptionTest::TearDown() {
  SetOptDisplayOps(nullptr);
  CScreenFader::GetInstance().StartFade(0, 0.0f);
  RegisterScreenFade(nullptr);
  RegisterScreenMusic(nullptr);
  RegisterUiSoundServices(m_pSavedSe);
  ResetInputRecords();
  ReleaseOptionPack();
  // The objects are destroyed in the reverse of the order in which WriteData creates them.
  CMessageBox::Destroy();
  CButtonGuide::Destroy();
  CUiFontSet::Destroy();
  CUiCommonResources::Destroy();
  CPrimQueue::Destroy();
  *GetGameData() = *m_pSavedData;
  GetLinkDataArchive()->Close();
  UiDeviceTest::TearDown();
}

// Writes a small archive with the resources the screen needs, opens it and creates the shared UI
// objects from it. With bPack false the option pack is left out. A failed ASSERT ends just this
// function, so callers check HasFatalFailure.
void OptionTest::WriteData(bool bPack) {
  CLinkDataWriter writer;
  writer.SetPlain(kUiCommonSheetFileId, tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
  writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
  writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
  if (bPack) writer.SetPlain(kOptionPackFileId, tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(5, {2, 2})));
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  ASSERT_NE(CPrimQueue::Create(), nullptr);
  ASSERT_NE(CUiCommonResources::Create(), nullptr);
  ASSERT_NE(CUiFontSet::Create(), nullptr);
  ASSERT_NE(CButtonGuide::Create(), nullptr);
  ASSERT_NE(CMessageBox::Create(), nullptr);
}

// Runs one update and draw with the given input. Frame(0, kDown) sets held and repeat but not
// pressed, as cursor steps use; Frame(kDecide) sets pressed and held.
void OptionTest::Frame(uint64_t qwPressed, uint64_t qwRepeat, uint64_t qwPressed2) {
  S_INPUT_RECORD& input = GetInputRecord(0);
  input.pressed = qwPressed;
  input.held = qwPressed | qwRepeat;
  input.repeat = qwRepeat;
  GetInputRecord(1).pressed = qwPressed2;
  m_Routine.Update();
  m_Routine.Draw();
  S_INPUT_RECORD rest;
  // Both players' records are cleared again, so no input carries over into the next frame.
  GetInputRecord(0) = rest;
  GetInputRecord(1) = rest;
}

void OptionTest::StartScreen() {
  WriteData();
  if (HasFatalFailure()) return;
  m_Routine.Init(nullptr);
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
}

void OptionTest::OpenPage(int32_t iItem) {
  // The steps below need a menu that takes input, and iItem must be one of its items, since the
  // loop ends only when the cursor is on it.
  ASSERT_TRUE(TopMenuActive());
  while (m_Routine.m_TopMenu.m_aiItem[m_Routine.m_TopMenu.m_iCursor] != iItem) Frame(0, kDown);
  Frame(kDecide);
  ASSERT_TRUE(RunUntil([&] {
    // Each page has its own sign of being ready: the key configuration page uses step 1, the
    // others an active state. Any other page state keeps waiting, so a new page needs a case here.
    switch (m_Routine.m_iPageState) {
      case kOptPageGame: return m_Routine.m_GamePage.m_iState == COptGamePage::kActive;
      case kOptPageKeyConfig: return m_Routine.m_KeyConfigPage.m_iStep == 1;
      case kOptPageSound: return m_Routine.m_SoundPage.m_iState == COptSoundPage::kActive;
      case kOptPageSave: return m_Routine.m_SavePage.m_iState == COptSavePage::kActive;
      case kOptPageDisplay: return m_Routine.m_DisplayPage.m_iState == COptDisplayPage::kActive;
      case kOptPageDetails: return m_Routine.m_DetailPage.m_iState == COptDetailPage::kActive;
      default: return false;
    }
  }));
  // Drops the sounds of the menu steps and the decide, so tests start with an empty sound list.
  TakeSounds();
}

}  // namespace option_test
