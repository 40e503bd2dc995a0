// The key configuration page inside the options screen: the player choice, the
// settings rows, the test rumble, the auto-setup question and the key list with its
// capture, clearing and refusals on the scripted keyboard and controllers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "app/save/game_data.h"
#include "platform/input.h"
#include "screens/options/opt_command.h"
#include "screens/options/opt_key_config_page.h"
#include "screens/options/option_routine.h"
#include "tests/screens/options/option_fixture.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace option_test {
namespace {

class KeyConfigPageTest : public OptionTest {
 protected:
  void TearDown() override {
    if (m_bInput) {
      ReleaseInput();
      for (uint32_t m = 0; m < kKeyMapCount; ++m) GetKeyMap(m).Allocate(0);
      GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
      plat::input::Script().Reset();
    }
    OptionTest::TearDown();
  }
  // Real devices: the scripted keyboard and one controller per entry of iPads.
  void StartDevices(int32_t nPads) {
    plat::input::Script().Reset();
    for (int32_t i = 0; i < nPads; ++i) plat::input::Script().AttachPad("Gamepad", 2, 4, 1, false);
    static int s_iWindow = 0;
    ASSERT_TRUE(InitInput(nullptr, reinterpret_cast<plat::HWND>(&s_iWindow)));
    m_bInput = true;
    SetDefaultKeyMap1();
    SetDefaultKeyMap2();
    SetDefaultMenuMap();
    GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
    Poll();  // the first poll takes the controllers
  }
  void Poll() {
    UpdateInput();
    ResetInputRecords();
  }
  // A poll of the devices, then one screen frame.
  void DeviceFrame(uint64_t qwPressed = 0, uint64_t qwRepeat = 0) {
    Poll();
    Frame(qwPressed, qwRepeat);
  }
  COptKeyConfigPage& Page() { return m_Routine.m_KeyConfigPage; }
  // From the top menu into player 1's (or player 2's) settings, taking input.
  void ChoosePlayer(int32_t iPlayer) {
    OpenPage(kOptRowKeyConfig);
    if (iPlayer == 1) {
      Frame(0, kDown);
      Frame(0, 0, kDecide);
    } else {
      Frame(kDecide);
    }
    ASSERT_TRUE(RunUntil([&] { return Page().m_iPageState == COptKeyConfigPage::kPageSettings && Page().m_iStep == 11; }));
    TakeSounds();
  }
  // From the settings down to the key list, declining the auto-setup.
  void OpenKeyList() {
    while (Page().m_iRowCursor != COptKeyConfigPage::kRowKeyList) Frame(0, kDown);
    Frame(kDecide);
    CMessageBox* pBox = GetMessageBox();
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 4; }));
    EXPECT_EQ(pBox->m_nCursor, 1) << "the question starts on no";
    pBox->m_nAnswer = CMessageBox::kDeclined;
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 8; }));
    pBox->m_nConfirmWait = CMessageBox::kConfirmed;
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 15; }));
    TakeSounds();
  }
  S_INPUT_SOURCE Binding(uint32_t dwPlayer, int32_t iRow, bool bKeyboard) {
    CKeyMapLock lock(GetKeyMapMutex());
    const S_KEY_BINDING& entry = GetKeyMap(dwPlayer).entries[GetKeyConfigEntry(iRow)];
    return bKeyboard ? entry.keyboard : entry.controller;
  }
  void SetBinding(uint32_t dwPlayer, int32_t iRow, bool bKeyboard, const S_INPUT_SOURCE& source) {
    CKeyMapLock lock(GetKeyMapMutex());
    S_KEY_BINDING& entry = GetKeyMap(dwPlayer).entries[GetKeyConfigEntry(iRow)];
    (bKeyboard ? entry.keyboard : entry.controller) = source;
  }
  bool m_bInput = false;
};

TEST_F(KeyConfigPageTest, EachPlayerChoosesOnlyTheirOwnRow) {
  StartScreen();
  OpenPage(kOptRowKeyConfig);
  EXPECT_EQ(Page().m_iPlayer, COptKeyConfigPage::kNoPlayer);
  Frame(0, kDown);
  EXPECT_EQ(m_Routine.m_Command.m_anCursor[0], 1);
  TakeSounds();
  Frame(kDecide);
  EXPECT_EQ(Page().m_iStep, 1) << "player 1's decide on the player-2 row does nothing";
  EXPECT_TRUE(TakeSounds().empty());
  Frame(0, 0, kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Page().m_iPlayer, 1);
  ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 11; }));
  EXPECT_EQ(Page().m_iPageState, COptKeyConfigPage::kPageSettings);
  EXPECT_EQ(m_Routine.m_Command.m_nItemCount, 5);
  // Back goes to the player choice, and back again to the top menu on this item.
  GetInputRecord(1).pressed = kBack;
  m_Routine.Update();
  m_Routine.Draw();
  GetInputRecord(1).pressed = 0;
  ASSERT_TRUE(RunUntil([&] { return Page().m_iPageState == COptKeyConfigPage::kPagePlayer && Page().m_iStep == 1; }));
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
  EXPECT_EQ(m_Routine.m_TopMenu.m_iCursor, kOptRowKeyConfig);
}

TEST_F(KeyConfigPageTest, SettingsRowsWriteTheGameDataAndVibrationOnBlocksInputForTheRumble) {
  StartScreen();
  ChoosePlayer(0);
  CGameData* pData = GetGameData();
  Frame(0, kRight);
  EXPECT_EQ(pData->m_Settings.m_aiCameraInvertV[0], 1);
  EXPECT_EQ(m_Routine.m_Command.m_aiKey[COptCommand::kKeyInvertV], 1);
  EXPECT_EQ(pData->m_Settings.m_aiCameraInvertV[1], 0) << "player 2 untouched";
  Frame(0, kDown);
  Frame(0, kLeft);
  EXPECT_EQ(pData->m_Settings.m_aiCameraInvertH[0], 1);
  Frame(0, kDown);
  Frame(0, kRight);
  EXPECT_EQ(pData->m_Settings.m_aiVibrationOff[0], 1);
  EXPECT_EQ(Page().m_iStep, 11) << "vibration off: no rumble";
  Frame(0, kRight);
  EXPECT_EQ(pData->m_Settings.m_aiVibrationOff[0], 0);
  EXPECT_EQ(Page().m_iStep, 13);
  TakeSounds();
  for (int32_t f = 0; f < COptKeyConfigPage::kRumbleFrames - 1; ++f) Frame(0, kRight | kDown);
  EXPECT_TRUE(TakeSounds().empty()) << "no input during the rumble";
  EXPECT_EQ(pData->m_Settings.m_aiVibrationOff[0], 0);
  Frame();
  EXPECT_EQ(Page().m_iStep, 11);
  // Defaults: both inversions and vibration back, the key rows reset.
  pData->m_Settings.m_aKeyConfig[0].m_aiRow[0] = 99;
  while (Page().m_iRowCursor != COptKeyConfigPage::kRowDefaults) Frame(0, kDown);
  Frame(kDecide);
  EXPECT_EQ(pData->m_Settings.m_aiCameraInvertV[0], 0);
  EXPECT_EQ(pData->m_Settings.m_aiCameraInvertH[0], 0);
  EXPECT_EQ(pData->m_Settings.m_aKeyConfig[0].m_aiRow[0], S_GAME_SETTINGS{}.m_aKeyConfig[0].m_aiRow[0]);
}

TEST_F(KeyConfigPageTest, CaptureBindsClearsCancelsAndRefuses) {
  StartDevices(2);
  StartScreen();
  ChoosePlayer(0);
  OpenKeyList();
  EXPECT_EQ(m_Routine.m_KeyList.m_nState, kWidgetShown);

  // Row 0 (left): a key.
  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_KeyList.m_iCapture, CKeyConfigList::kCaptureWaiting);
  plat::input::Script().PressKey(plat::DIK_A);
  DeviceFrame();
  plat::input::Script().ReleaseKey(plat::DIK_A);
  EXPECT_EQ(Page().m_iStep, 15);
  EXPECT_EQ(Binding(0, 0, true).device, kInputDeviceKeyboard);
  EXPECT_EQ(Binding(0, 0, true).index, plat::DIK_A);

  // Escape cancels a capture without change.
  Frame(kDecide);
  plat::input::Script().PressKey(plat::DIK_ESCAPE);
  DeviceFrame();
  plat::input::Script().ReleaseKey(plat::DIK_ESCAPE);
  EXPECT_EQ(Page().m_iStep, 15);
  EXPECT_EQ(Binding(0, 0, true).index, plat::DIK_A);

  // A controller button on row 0 makes controller 0 player 1's.
  DeviceFrame(kDecide);
  plat::input::Script().SetButton(0, 1, true);
  DeviceFrame();
  plat::input::Script().SetButton(0, 1, false);
  EXPECT_EQ(Binding(0, 0, false).device, 0);
  EXPECT_EQ(Binding(0, 0, false).index, 1);
  EXPECT_EQ(GetConfiguredControllers()[0], 0);

  // Row 1: the same key again is refused with its notice; the map stays.
  Frame(0, kDown);
  DeviceFrame(kDecide);
  const S_INPUT_SOURCE before = Binding(0, 1, true);
  plat::input::Script().PressKey(plat::DIK_A);
  DeviceFrame();
  plat::input::Script().ReleaseKey(plat::DIK_A);
  EXPECT_EQ(Page().m_iStep, 17);
  EXPECT_EQ(Binding(0, 1, true).index, before.index);
  CMessageBox* pBox = GetMessageBox();
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_KeyList.m_nState == kWidgetHidden; }));
  pBox->m_nConfirmWait = CMessageBox::kConfirmed;
  ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 15 && m_Routine.m_KeyList.m_nState == kWidgetShown; }));

  // The other player's controller is refused, naming that player.
  GetConfiguredControllers()[1] = 1;
  const S_INPUT_SOURCE padBefore = Binding(0, 1, false);
  DeviceFrame(kDecide);
  plat::input::Script().SetButton(1, 0, true);
  DeviceFrame();
  plat::input::Script().SetButton(1, 0, false);
  EXPECT_EQ(Page().m_iStep, 17);
  EXPECT_EQ(Binding(0, 1, false).device, padBefore.device);
  EXPECT_EQ(GetConfiguredControllers()[0], 0) << "the refused controller is not taken";
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_KeyList.m_nState == kWidgetHidden; }));
  pBox->m_nConfirmWait = CMessageBox::kConfirmed;
  ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 15 && m_Routine.m_KeyList.m_nState == kWidgetShown; }));

  // F12 on row 0 clears its gamepad binding; controller 0 is still used by no other
  // binding of player 1 (the defaults bind no controller), so the assignment goes.
  Frame(0, kUp);
  DeviceFrame(kDecide);
  plat::input::Script().PressKey(plat::DIK_F12);
  DeviceFrame();
  plat::input::Script().ReleaseKey(plat::DIK_F12);
  EXPECT_EQ(Binding(0, 0, false).device, kInputDeviceNone);
  EXPECT_EQ(GetConfiguredControllers()[0], kNoController);
  // Tab clears the keyboard binding.
  DeviceFrame();
  DeviceFrame(kDecide);
  plat::input::Script().PressKey(plat::DIK_TAB);
  DeviceFrame();
  plat::input::Script().ReleaseKey(plat::DIK_TAB);
  EXPECT_EQ(Binding(0, 0, true).device, kInputDeviceNone);
  EXPECT_EQ(Page().m_iStep, 15);

  // Back leaves the list for the settings.
  DeviceFrame(kBack);
  ASSERT_TRUE(RunUntil([&] { return Page().m_iPageState == COptKeyConfigPage::kPageSettings && Page().m_iStep == 11; }));
}

TEST_F(KeyConfigPageTest, ClearingAControllerStillBoundElsewhereKeepsTheAssignment) {
  StartDevices(1);
  StartScreen();
  ChoosePlayer(0);
  S_INPUT_SOURCE button;
  button.device = 0;
  button.index = 2;
  SetBinding(0, 0, false, button);
  button.index = 3;
  SetBinding(0, 5, false, button);
  GetConfiguredControllers()[0] = 0;
  OpenKeyList();
  DeviceFrame(kDecide);
  plat::input::Script().PressKey(plat::DIK_F12);
  DeviceFrame();
  plat::input::Script().ReleaseKey(plat::DIK_F12);
  EXPECT_EQ(Binding(0, 0, false).device, kInputDeviceNone);
  EXPECT_EQ(GetConfiguredControllers()[0], 0) << "row 5 still uses controller 0";
}

// Yes to the auto-setup question: with a controller it is set up for player 1 and the
// confirming notice follows; without one the manual-setup notice. Either way the key
// list opens with its help panel, which closes again with the list.
class KeyConfigAutoSetupTest : public KeyConfigPageTest {
 protected:
  void Run(int32_t nPads, int32_t iNotice, int32_t iController) {
    StartDevices(nPads);
    StartScreen();
    ChoosePlayer(0);
    while (Page().m_iRowCursor != COptKeyConfigPage::kRowKeyList) Frame(0, kDown);
    Frame(kDecide);
    CMessageBox* pBox = GetMessageBox();
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 4; }));
    EXPECT_EQ(pBox->m_nState, kWidgetShown) << "shown at once";
    pBox->m_nAnswer = CMessageBox::kAccepted;
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == iNotice; }));
    EXPECT_EQ(GetConfiguredControllers()[0], iController);
    pBox->m_nConfirmWait = CMessageBox::kConfirmed;
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 15; }));
    EXPECT_EQ(Page().m_iHelpState, COptKeyConfigPage::kHelpShown) << "the help panel opened over 6 frames";
    Frame(kBack);
    EXPECT_EQ(Page().m_iHelpState, COptKeyConfigPage::kHelpClosing);
    ASSERT_TRUE(RunUntil([&] { return Page().m_iStep == 11; }));
    EXPECT_EQ(Page().m_iHelpState, COptKeyConfigPage::kHelpHidden);
  }
};

TEST_F(KeyConfigAutoSetupTest, YesWithAControllerSetsItUp) { Run(1, 6, 0); }
TEST_F(KeyConfigAutoSetupTest, YesWithoutAControllerShowsTheManualNotice) { Run(0, 8, kNoController); }

}  // namespace
}  // namespace option_test
