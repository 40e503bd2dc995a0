// The input system over the windowed back end: keys and a controller pushed through
// SDL reach the players' records, and the controller's stick moves the menu cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/input/input_system.h"
#include "platform/backend.h"
#include "platform/window.h"
#include "tests/app/input/test_input_fixture.h"
#include "tests/platform/sdl/test_sdl_functions.h"

namespace {

using namespace input_test;
using plat_test::TestSdl;

class InputSystemSdlTest : public CInputTest {
 protected:
  void SetUp() override {
    CInputTest::SetUp();
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string note;
    ASSERT_EQ(plat::StartBackEnd(plat::EBackEnd::kWindowed, &note), plat::EBackEnd::kWindowed) << note;
  }
  void TearDown() override {
    if (m_nVirtual >= 0) TestSdl().SDL_JoystickDetachVirtual(m_nVirtual);
    CInputTest::TearDown();
    plat::StopBackEnd();
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("SDL_AUDIODRIVER");
  }

  // A frame as the frame loops run it: the message pump, then the poll.
  void PumpedFrame() {
    plat::MSG msg{};
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
    Frame();
  }

  static void PushKey(SDL_Scancode code, bool bDown) {
    SDL_Event e{};
    e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    ASSERT_EQ(TestSdl().SDL_PushEvent(&e), 1);
  }

  int m_nVirtual = -1;
};

TEST_F(InputSystemSdlTest, KeysPushedThroughTheWindowSystemGiveMenuAndBattleBits) {
  StartInput();
  SetBattleMode(0);
  PushKey(SDL_SCANCODE_RETURN, true);
  PumpedFrame();
  EXPECT_EQ(Record(0).pressed, InputBit(kMenuBitConfirm));
  EXPECT_TRUE(IsKeyPressed(plat::DIK_RETURN));
  PushKey(SDL_SCANCODE_RETURN, false);
  PumpedFrame();
  EXPECT_EQ(Record(0).held, 0u);

  // In battle, player 1's J is the normal attack and the arrows are player 2's stick.
  SetBattleMode(1);
  PushKey(SDL_SCANCODE_J, true);
  PushKey(SDL_SCANCODE_LEFT, true);
  PumpedFrame();
  EXPECT_EQ(Record(0).pressed, InputBit(kInputBitNormalAttack));
  EXPECT_EQ(Record(1).moveX, 0u);
  PushKey(SDL_SCANCODE_J, false);
  PushKey(SDL_SCANCODE_LEFT, false);
  PumpedFrame();
}

TEST_F(InputSystemSdlTest, VirtualJoystickIsPlayer1ControllerAndItsStickMovesTheMenuCursor) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = 4;
  desc.nbuttons = 12;
  desc.nhats = 1;
  desc.name = "USB Joystick ";
  m_nVirtual = TestSdl().SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(m_nVirtual, 0) << TestSdl().SDL_GetError();
  {
    plat::MSG msg{};
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
  }
  StartInput();
  ASSERT_EQ(GetControllerCount(), 1u);
  const S_PAD_DEVICE* pPad = GetPadDevice(0);
  ASSERT_NE(pPad, nullptr);
  EXPECT_STREQ(pPad->productName, "USB Joystick ");
  EXPECT_EQ(pPad->axisCount, 4u);
  EXPECT_EQ(pPad->buttonCount, 12u);
  EXPECT_EQ(pPad->hatCount, 1u);
  // The known-controller defaults took it for player 1 (type 7 by its name).
  EXPECT_EQ(GetConfiguredControllers()[0], 0);

  SDL_Joystick* pJoystick = TestSdl().SDL_JoystickFromInstanceID(TestSdl().SDL_JoystickGetDeviceInstanceID(m_nVirtual));
  ASSERT_NE(pJoystick, nullptr);
  SetBattleMode(0);
  PumpedFrame();

  // Stick up: the cursor moves up (menu bit 11, forward) and the stick reads full up.
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, 1, -32768);
  PumpedFrame();
  EXPECT_EQ(Record(0).pressed, InputBit(11));
  EXPECT_EQ(Record(0).moveY, 0u);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, 1, 0);
  PumpedFrame();
  EXPECT_EQ(Record(0).held, 0u);
  EXPECT_EQ(Record(0).moveY, 127u);

  // Stick right: bit 14 (right).
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, 0, 32767);
  PumpedFrame();
  EXPECT_EQ(Record(0).pressed, InputBit(14));
  EXPECT_EQ(Record(0).moveX, 254u);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, 0, 0);
  PumpedFrame();

  // Player 2 sees nothing of player 1's controller.
  EXPECT_EQ(Record(1).held, 0u);
  EXPECT_EQ(Record(1).moveX, 127u);

  // A button of the controller counts as any input.
  TestSdl().SDL_JoystickSetVirtualButton(pJoystick, 3, SDL_PRESSED);
  PumpedFrame();
  EXPECT_TRUE(IsAnyInputPressed());
}

}  // namespace
