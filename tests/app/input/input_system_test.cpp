/*
 * Checks how scripted keyboard and controller events become the players' input records. A typical
 * test attaches controllers, starts the input, chooses battle or menu mode and calls Frame, which
 * polls the devices once; it then looks at the records, the controller's own state or the binding
 * queries. Controllers are attached before start-up because the controller list is built there,
 * and the tests usually run a Frame before the first event, since a controller's first poll fails
 * and merely takes the device. The later tests cover refused device calls at start-up, vibration
 * effects, the CP1251 names of bindings and the interval timer; the names and the timer need no
 * devices.
 */
#include "app/input/input_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/text_cp1251.h"
#include "tests/app/input/test_input_fixture.h"

namespace {

using namespace input_test;
using plat::input::EffectCall;
using plat::input::PadDesc;

class InputSystemTest : public CInputTest {
 protected:
  // Runs nFrames polls and returns the zero-based numbers of those in which the bit was set in the
  // chosen mask. The mask is a pointer to member, so the same loop can watch pressed, held or
  // repeat. An event scripted just before the call shows up as frame 0. The frames are really
  // consumed, so timers and edges have moved on when it returns.
  std::vector<int> HeldFrames(uint64_t S_INPUT_RECORD::*pMask, uint32_t dwBit, int nFrames, uint32_t dwPlayer = 0) {
    std::vector<int> frames;
    for (int f = 0; f < nFrames; ++f) {
      Frame();
      if (Record(dwPlayer).*pMask & InputBit(dwBit)) frames.push_back(f);
    }
    return frames;
  }
};

// Frames 0, 15, 19, 23, ... of a key held at 60 frames per second; 0, 16, 20, 25, ...
// of a button.
std::vector<int> ExpectedRepeats(int iFirst, int iSecond, int iStep, int nFrames) {
  // Frame 0 and iFirst go in without a look at nFrames, so nFrames must be larger than iFirst.
  // With 15, 19, 4 and 60 the list is 0, 15, 19, 23 and so on up to 59; with 16, 20, 5 and 60 it
  // ends at 55.
  std::vector<int> frames = {0, iFirst};
  for (int f = iSecond; f < nFrames; f += iStep) frames.push_back(f);
  return frames;
}

// Follows one key through four views of the same 60 frames. The press bit appears in pressed and
// in held on frame 0 and then goes away, while the separate hold bit stays in held throughout and
// is the one that repeat carries. A quarter of a second is 15 frames at 60 frames per second,
// hence the first repeat on frame 15.
TEST_F(InputSystemTest, HeldKeyRepeatsOnItsFirstFrameThenAfterAQuarterSecondThenEveryFourthFrame) {
  StartInput();
  SetBattleMode(1);
  Frame();
  Script().PressKey(plat::DIK_J);  // normal attack of player 1
  std::vector<int> pressed, held, heldPress, repeat;
  for (int f = 0; f < 60; ++f) {
    Frame();
    const S_INPUT_RECORD& r = Record(0);
    if (r.pressed & InputBit(kInputBitNormalAttack)) pressed.push_back(f);
    if (r.held & InputBit(kInputBitHoldNormalAttack)) held.push_back(f);
    if (r.held & InputBit(kInputBitNormalAttack)) heldPress.push_back(f);
    if (r.repeat & InputBit(kInputBitHoldNormalAttack)) repeat.push_back(f);
  }
  EXPECT_EQ(pressed, std::vector<int>{0});
  EXPECT_EQ(heldPress, std::vector<int>{0});
  EXPECT_EQ(held.size(), 60u);
  EXPECT_EQ(repeat, ExpectedRepeats(15, 19, 4, 60));

  Script().ReleaseKey(plat::DIK_J);
  Frame();
  EXPECT_EQ(Record(0).held, 0u);
  // After the release held is empty, but previousHeld still shows the hold bit of the poll before,
  // so a release can be told from a key that was never down.
  EXPECT_EQ(Record(0).previousHeld & InputBit(kInputBitHoldNormalAttack), InputBit(kInputBitHoldNormalAttack));
  // Pressed again, it starts over.
  Script().PressKey(plat::DIK_J);
  // Twenty frames are enough to see the restart: a timer carried over from the first press would
  // not give 0, 15 and 19 again.
  EXPECT_EQ(HeldFrames(&S_INPUT_RECORD::repeat, kInputBitHoldNormalAttack, 20), (std::vector<int>{0, 15, 19}));
}

TEST_F(InputSystemTest, HeldButtonRepeatsOnItsFirstFrameThenAt027SecondsThenEveryFifthFrame) {
  const auto pad = Script().AttachPad("Gamepad", 2, 12, 1, false);
  StartInput();
  SetBattleMode(1);
  Frame();  // the first poll fails and takes the controller
  Frame();  // the first read starts the controller's frame timing
  // The button goes down only after the two polls above, so that frame 0 of the count is the first
  // frame on which it can be read with the timing running.
  Script().SetButton(pad, 0, true);  // generic model: button 0 is normal attack
  EXPECT_EQ(HeldFrames(&S_INPUT_RECORD::repeat, kInputBitHoldNormalAttack, 60), ExpectedRepeats(16, 20, 5, 60));
}

// An axis keeps a repeat timer for each direction, and axisRepeat carries the direction as its
// sign: above zero for the positive half, -1 for the negative one, zero on frames without a
// repeat.
TEST_F(InputSystemTest, AxisHalvesRepeatWithTheirSignAndRestartWhenTheStickCrossesOver) {
  const auto pad = Script().AttachPad("Gamepad", 2, 4, 0, false);
  StartInput();
  Frame();
  Frame();
  S_PAD_DEVICE* pPad = GetPadDevice(0);
  ASSERT_NE(pPad, nullptr);
  Script().SetAxis(pad, plat::input::kAxisX, 1.0);
  std::vector<int> positive;
  // Twenty frames cover numbers 0 to 19, so the positive half repeats on 0 and 16; the next
  // repeat, on 20 by the rhythm of buttons, falls outside the loop.
  for (int f = 0; f < 20; ++f) {
    Frame();
    if (pPad->axisRepeat[0] > 0.0f) positive.push_back(f);
    EXPECT_GE(pPad->axisRepeat[0], 0.0f);
  }
  EXPECT_EQ(positive, (std::vector<int>{0, 16}));
  // The stick jumps from one end to the other without a poll at the centre. The negative half must
  // still count as newly active and give its repeat at once, on the first frame.
  Script().SetAxis(pad, plat::input::kAxisX, -1.0);
  Frame();
  EXPECT_EQ(pPad->axisRepeat[0], -1.0f);
  EXPECT_EQ(pPad->axisTimers[0], 0.0);  // the positive half starts over
  // 0.3 is below the dead zone of 0.4, so neither half is active; the repeat value and the timers
  // must drop to zero although the stick is not centred.
  Script().SetAxis(pad, plat::input::kAxisX, 0.3);  // inside the controller's dead zone
  Frame();
  EXPECT_EQ(pPad->axisRepeat[0], 0.0f);
  EXPECT_EQ(pPad->axisTimers[0], 0.0);
  EXPECT_EQ(pPad->axisTimers[2], 0.0);
}

// Keys held down together and the stick bytes they should give. A stick byte is 0 at full left or
// up, 127 at rest and 254 at full right or down.
struct S_STICK_CASE {
  const char* pName;
  std::vector<uint8_t> keys;
  uint64_t qwMoveX, qwMoveY, qwCameraX, qwCameraY;
};

// Key sticks have no values in between. When opposite keys are held they do not cancel out: left
// wins over right and back or down wins over forward or up, for the movement stick and the camera
// stick alike.
TEST_F(InputSystemTest, KeyboardSticksOfPlayer1) {
  StartInput();
  const S_STICK_CASE cases[] = {
      {"nothing", {}, 127, 127, 127, 127},
      {"forward", {plat::DIK_W}, 127, 0, 127, 127},
      {"back", {plat::DIK_S}, 127, 254, 127, 127},
      {"left", {plat::DIK_A}, 0, 127, 127, 127},
      {"right", {plat::DIK_D}, 254, 127, 127, 127},
      {"left and right: full left", {plat::DIK_A, plat::DIK_D}, 0, 127, 127, 127},
      {"forward and back: full back", {plat::DIK_W, plat::DIK_S}, 127, 254, 127, 127},
      {"diagonal", {plat::DIK_W, plat::DIK_D}, 254, 0, 127, 127},
      {"camera up and right", {plat::DIK_T, plat::DIK_H}, 127, 127, 254, 0},
      {"camera left and right", {plat::DIK_F, plat::DIK_H}, 127, 127, 0, 127},
      {"camera up and down", {plat::DIK_T, plat::DIK_G}, 127, 127, 127, 254},
  };
  // Both modes run the same table, because the sticks are filled in menus as well as in battle;
  // only the bits of the masks depend on the mode.
  for (int iMode = 0; iMode <= 1; ++iMode) {
    SetBattleMode(iMode);
    for (const S_STICK_CASE& c : cases) {
      SCOPED_TRACE(std::string(c.pName) + (iMode ? " (battle)" : " (menu)"));
      for (uint8_t key : c.keys) Script().PressKey(key);
      Frame();
      EXPECT_EQ(Record(0).moveX, c.qwMoveX);
      EXPECT_EQ(Record(0).moveY, c.qwMoveY);
      EXPECT_EQ(Record(0).cameraX, c.qwCameraX);
      EXPECT_EQ(Record(0).cameraY, c.qwCameraY);
      EXPECT_EQ(Record(1).moveX, 127u);  // player 2's keys are the arrows
      for (uint8_t key : c.keys) Script().ReleaseKey(key);
      // This poll reads the releases and brings the sticks back to rest. Without it the releases
      // would be read together with the presses of the next case.
      Frame();
    }
  }
}

// The dead zone is a circle around the centre, not a limit for each axis on its own. An offset of
// 56 on one axis stays inside and reads 127, but 56 on both axes is about 79 from the centre and
// passes. Once outside, the bytes keep their values and are not stretched to start from the edge
// of the circle.
TEST_F(InputSystemTest, ControllerStickHasARadialDeadZoneAroundTheCentre) {
  const auto pad = Script().AttachPad("Gamepad", 4, 12, 1, false);
  StartInput();
  Frame();
  struct S_CASE {
    double x, y;
    uint64_t qwMoveX, qwMoveY;
  };
  const S_CASE cases[] = {
      {0.5, 0.0, 127, 127},   // byte 183: 56 from the centre, inside the circle
      {0.6, 0.0, 197, 127},   // byte 197: 70 from the centre, outside
      {-0.6, 0.0, 56, 127},
      {0.0, -0.6, 127, 56},
      {0.5, 0.5, 183, 183},   // 56 on both axes lies outside
      {0.05, 0.0, 127, 127},  // below the stick's own dead zone
      {1.0, 1.0, 254, 254},
  };
  // Both axes are set in every case, so no position carries over from the case before and no poll
  // at rest is needed in between. The last case shows that a corner reaches 254 on both axes; the
  // result is not limited to a circle.
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Script().SetAxis(pad, plat::input::kAxisX, c.x);
    Script().SetAxis(pad, plat::input::kAxisY, c.y);
    Frame();
    EXPECT_EQ(Record(0).moveX, c.qwMoveX);
    EXPECT_EQ(Record(0).moveY, c.qwMoveY);
  }
}

// Escape has a path of its own to player 1's pause bit. The test moves the pause binding to
// another key first, so the bit that Escape gives cannot come from the map.
TEST_F(InputSystemTest, EscapePausesPlayer1InBattleWhateverTheMapBinds) {
  StartInput();
  SetBattleMode(1);
  {
    // The key map is shared, so it is changed under its mutex. The braces end the lock before the
    // next Frame, which keeps it from being held across a poll.
    CKeyMapLock lock(GetKeyMapMutex());
    GetKeyMap(0).entries[kKeyPause].keyboard = Key(plat::DIK_P);
  }
  Frame();
  Script().PressKey(plat::DIK_ESCAPE);
  Frame();
  EXPECT_EQ(Record(0).pressed, InputBit(kInputBitPause));
  // The path of Escape sets the bit in pressed alone. A mapped key puts its press bit in held too
  // on the first frame, as player 2's pause key shows below.
  EXPECT_EQ(Record(0).held & InputBit(kInputBitPause), 0u);  // only the press
  EXPECT_EQ(Record(1).pressed, 0u);
  Frame();
  EXPECT_EQ(Record(0).pressed, 0u);
  Script().ReleaseKey(plat::DIK_ESCAPE);

  // Player 2 pauses with the key the map names.
  Script().PressKey(plat::DIK_F9);
  Frame();
  EXPECT_EQ(Record(1).pressed, InputBit(kInputBitPause));
  // A mapped key gives two bits in held on its first frame: the press bit, here pause, and the
  // hold bit of the same entry, here 27.
  EXPECT_EQ(Record(1).held, InputBit(kInputBitPause) | InputBit(27));
  EXPECT_EQ(Record(0).pressed, 0u);
}

// Presses the keys of player 1's map one after another and compares whole masks, so a key that
// also set the bit of another entry would fail the test. The order of keys must match the order of
// the map's entries, because the index e is used for the keys and for both bit tables.
TEST_F(InputSystemTest, BattleBitsOfEveryEntryOfPlayer1) {
  StartInput();
  SetBattleMode(1);
  Frame();
  const uint8_t keys[kPlayerKeyCount] = {plat::DIK_W, plat::DIK_S, plat::DIK_A,      plat::DIK_D,      plat::DIK_ESCAPE,
                                         plat::DIK_SLASH, plat::DIK_M, plat::DIK_L, plat::DIK_N,      plat::DIK_J,
                                         plat::DIK_I, plat::DIK_LSHIFT, plat::DIK_O, plat::DIK_COMMA, plat::DIK_PERIOD,
                                         plat::DIK_T, plat::DIK_G, plat::DIK_F,      plat::DIK_H,      plat::DIK_R};
  for (uint32_t e = 0; e < kPlayerKeyCount; ++e) {
    SCOPED_TRACE(e);
    Script().PressKey(keys[e]);
    Frame();
    // A negative number in the tables means that the entry has no such bit, so the expected mask
    // is zero and InputBit is not called with a negative number.
    const uint64_t qwPress = kKeyPressBits[e] >= 0 ? InputBit(kKeyPressBits[e]) : 0;
    const uint64_t qwHold = kKeyHoldBits[e] >= 0 ? InputBit(kKeyHoldBits[e]) : 0;
    EXPECT_EQ(Record(0).pressed, qwPress);
    EXPECT_EQ(Record(0).held, qwPress | qwHold);
    EXPECT_EQ(Record(0).repeat, qwHold);
    // On the second frame the press bit has left both masks and only the hold bit, if the entry
    // has one, remains in held.
    Frame();
    EXPECT_EQ(Record(0).pressed, 0u);
    EXPECT_EQ(Record(0).held, qwHold);
    Script().ReleaseKey(keys[e]);
    // The release is polled before the next key goes down, so held starts from zero for each
    // entry.
    Frame();
  }
  // Bit 38 does not fit in 32 bits, so the masks and any code that builds them must stay 64 bits
  // wide.
  EXPECT_EQ(kKeyPressBits[kKeyResetCamera], 38);
}

// A menu that reads the input after the devices were released (a later screen, a test
// that sets the records itself) must not find the last poll's keyboard still "seen".
TEST_F(InputSystemTest, ReleasingTheDevicesForgetsThatTheKeyboardWasSeen) {
  StartInput();
  SetBattleMode(0);
  Script().PressKey(plat::DIK_RETURN);
  Frame();
  ASSERT_EQ(GetMenuInputSeen(), 1);
  // The key is still down and no poll runs after the check above, so the zero can come only from
  // ReleaseInput itself.
  ReleaseInput();
  EXPECT_EQ(GetMenuInputSeen(), 0);
}

// In menus the keyboard goes through one menu map that serves both players, while a controller
// goes through the map of the player who owns it. GetMenuInputSeen tells the two apart: it is 1
// while a menu key is held and stays 0 for controller buttons.
TEST_F(InputSystemTest, MenuModeGivesBothPlayersTheKeyboardMenuBitsAndEachTheirOwnController) {
  const auto pad1 = Script().AttachPad("Gamepad", 2, 12, 1, false);
  const auto pad2 = Script().AttachPad("Gamepad", 2, 12, 1, false);
  StartInput();
  SetBattleMode(0);
  Frame();
  EXPECT_EQ(GetMenuInputSeen(), 0);

  Script().PressKey(plat::DIK_RETURN);
  Frame();
  for (uint32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(Record(p).pressed, InputBit(kMenuBitConfirm));
    EXPECT_EQ(Record(p).held, InputBit(kMenuBitConfirm));
  }
  EXPECT_EQ(GetMenuInputSeen(), 1);
  Script().ReleaseKey(plat::DIK_RETURN);
  Frame();
  EXPECT_EQ(GetMenuInputSeen(), 0);

  // The second source of confirm is the keypad's Enter; Escape cancels.
  Script().PressKey(plat::DIK_NUMPADENTER);
  Script().PressKey(plat::DIK_ESCAPE);
  Frame();
  EXPECT_EQ(Record(1).pressed, InputBit(kMenuBitConfirm) | InputBit(kMenuBitCancel));
  Script().ReleaseKey(plat::DIK_NUMPADENTER);
  Script().ReleaseKey(plat::DIK_ESCAPE);

  // A player's own keys give no menu bits; only the controller does.
  Script().PressKey(plat::DIK_J);
  Frame();
  EXPECT_EQ(Record(0).pressed, 0u);
  Script().ReleaseKey(plat::DIK_J);

  // One controller button and the whole pressed mask expected for each player. The two columns
  // differ only for button 11: player 1 gets bit 8 from it, player 2 gets bits 10 and 8.
  struct S_CASE {
    uint32_t dwButton;  // generic model: button b binds the entry of column b
    uint64_t qwPlayer1, qwPlayer2;
  };
  const S_CASE cases[] = {
      {0, InputBit(0), InputBit(0)},                              // normal attack
      {2, InputBit(2), InputBit(2)},                              // jump: cancel
      {3, InputBit(3), InputBit(3)},                              // Ravok attack: confirm
      {10, InputBit(10) | InputBit(8), InputBit(10) | InputBit(8)},  // name / life
      {11, InputBit(8), InputBit(10) | InputBit(8)},                // pause
      {9, 0, 0},                                                  // reset the camera: none
  };
  // Each button is tried on the first controller and then on the second. The release of the one
  // and the press of the other fall in the same poll, and the last Frame of the round reads the
  // second release so that the next case starts with no button down.
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.dwButton);
    Script().SetButton(pad1, c.dwButton, true);
    Frame();
    EXPECT_EQ(Record(0).pressed, c.qwPlayer1);
    EXPECT_EQ(Record(1).pressed, 0u);
    EXPECT_EQ(GetMenuInputSeen(), 0);  // only the menu map counts
    Script().SetButton(pad1, c.dwButton, false);
    Script().SetButton(pad2, c.dwButton, true);
    Frame();
    EXPECT_EQ(Record(1).pressed, c.qwPlayer2);
    EXPECT_EQ(Record(0).pressed, 0u);
    Script().SetButton(pad2, c.dwButton, false);
    Frame();
  }

  // Hat down calls the horse in battle; in menus the hat moves along the stick entries.
  Script().SetHat(pad1, 0, 18000);
  Frame();
  EXPECT_EQ(Record(0).pressed, 0u);
  Script().SetHat(pad1, 0, plat::kPovCentred);
  Script().SetAxis(pad1, plat::input::kAxisY, -1.0);
  Frame();
  EXPECT_EQ(Record(0).pressed, InputBit(11));  // forward
  EXPECT_EQ(Record(0).moveY, 0u);              // the sticks are filled in menus too
}

// The hat bits are 0x01 for up, 0x02 for down, 0x04 for left and 0x08 for right. A straight
// position adds its bit to those already set, a diagonal changes nothing, and only the centre
// clears them.
TEST_F(InputSystemTest, HatDirectionsFollowTheFirstHatAndDiagonalsKeepTheBits) {
  const auto pad = Script().AttachPad("Gamepad", 2, 4, 2, false);
  StartInput();
  Frame();
  const S_PAD_DEVICE* pPad = GetPadDevice(0);
  struct S_STEP {
    uint32_t dwPosition;
    uint8_t byBits;
  };
  // The order matters, since each result builds on the one before. From up (0x01) the turn to
  // right gives 0x01 + 0x08 = 0x09. After the centre, down gives 0x02, left makes it 0x06, and the
  // diagonal 31500 leaves 0x06 as it is.
  const S_STEP steps[] = {
      {0, 0x01},      {4500, 0x01},  // a diagonal keeps up
      {9000, 0x09},   // right is added to the bits
      {plat::kPovCentred, 0x00}, {18000, 0x02}, {27000, 0x06}, {31500, 0x06}, {plat::kPovCentred, 0x00},
  };
  for (const S_STEP& step : steps) {
    SCOPED_TRACE(step.dwPosition);
    Script().SetHat(pad, 0, step.dwPosition);
    Frame();
    EXPECT_EQ(pPad->hatBits[0], step.byBits);
  }
  // The second hat is not read.
  Script().SetHat(pad, 1, 0);
  Frame();
  EXPECT_EQ(pPad->hatBits[0], 0);

  // Pressed is the edge of a direction bit; a hat never repeats.
  S_PLAYER_PAD map;
  map.Allocate(1);
  map.entries[0].controller = Hat(0, kHatUp);
  Script().SetHat(pad, 0, 0);
  Frame();
  EXPECT_TRUE(IsBindingPressed(map, 0, true));
  EXPECT_TRUE(IsBindingHeld(map, 0, true));
  EXPECT_FALSE(IsBindingRepeat(map, 0, true));
  EXPECT_EQ(GetBindingAnalog(map, 0), 1.0f);
  Frame();
  EXPECT_FALSE(IsBindingPressed(map, 0, true));
  EXPECT_TRUE(IsBindingHeld(map, 0, true));
}

// The queries for held, pressed and repeat treat an axis as a switch at the dead zone of 0.4,
// while GetBindingAnalog returns the size of the deflection even below it. At 0.3 nothing is held,
// yet the analog value is about 0.3.
TEST_F(InputSystemTest, BindingTestsOfAxesUseTheControllerDeadZoneAndAnalogValuesDoNot) {
  const auto pad = Script().AttachPad("Gamepad", 3, 4, 0, false);
  StartInput();
  Frame();
  S_PLAYER_PAD map;
  map.Allocate(4);
  map.entries[0].controller = Axis(0, 0, kAxisPositive);
  map.entries[1].controller = Axis(0, 0, kAxisNegative);
  map.entries[2].controller = Axis(0, 0, kAxisEither);
  map.entries[3].controller = Axis(0, 0, kAxisNegative);
  // Same source as entry 1, so that a difference between their analog values can come only from
  // analogSign.
  map.entries[3].analogSign = 1;

  Script().SetAxis(pad, plat::input::kAxisX, 0.3);  // inside the dead zone of 0.4
  Frame();
  for (uint32_t e = 0; e < 3; ++e) EXPECT_FALSE(IsBindingHeld(map, e, false)) << e;
  // Axis positions are whole numbers from -255 to 255, and 0.3 of 255 is 76.5, so the value read
  // back is close to 0.3 but not equal to it. That is why the comparison has a tolerance.
  EXPECT_NEAR(GetBindingAnalog(map, 0), 0.3f, 0.01f);
  EXPECT_EQ(GetBindingAnalog(map, 1), 0.0f);
  EXPECT_NEAR(GetBindingAnalog(map, 2), 0.3f, 0.01f);

  Script().SetAxis(pad, plat::input::kAxisX, -0.8);
  Frame();
  EXPECT_FALSE(IsBindingHeld(map, 0, false));
  EXPECT_TRUE(IsBindingHeld(map, 1, false));
  EXPECT_TRUE(IsBindingPressed(map, 1, false));
  EXPECT_TRUE(IsBindingPressed(map, 2, false));
  EXPECT_TRUE(IsBindingRepeat(map, 1, false));
  // The negative half reports its deflection as a positive size: -0.8 on the axis gives 0.8.
  EXPECT_NEAR(GetBindingAnalog(map, 1), 0.8f, 0.01f);
  EXPECT_EQ(GetBindingAnalog(map, 3), 0.0f);  // analog sign 1 leaves only negatives

  Script().SetAxis(pad, plat::input::kAxisX, 0.9);  // crosses straight over
  Frame();
  // The two entries read the same jump from -0.8 to 0.9 differently. For the positive half it is a
  // new press. For the entry that takes either half the axis was active in the last poll and still
  // is, so there is no edge.
  EXPECT_TRUE(IsBindingPressed(map, 0, false));
  EXPECT_FALSE(IsBindingPressed(map, 2, false));  // either half was already active
  Frame();
  EXPECT_FALSE(IsBindingPressed(map, 0, false));
}

// Bindings may name a button, axis, hat or controller that the attached device lacks, for example
// when a map made for a larger pad meets a smaller one. The queries must then answer false or 0
// instead of reading beyond the device's arrays.
TEST_F(InputSystemTest, SourcesOutsideTheDeviceBindNothing) {
  Script().AttachPad("Gamepad", 2, 4, 0, false);
  StartInput();
  Frame();
  S_PLAYER_PAD map;
  map.Allocate(6);
  map.entries[0].controller = Button(0, 11);            // the model's pause button; this pad has 4
  map.entries[1].controller = Axis(0, 3, kAxisEither);  // camera axis; this pad has 2
  map.entries[2].controller = Button(3, 0);             // no fourth controller
  // Key codes run from 0 to 255, so 300 lies beyond the key table.
  map.entries[3].keyboard = Key(300);
  map.entries[4].keyboard = Button(99, 0);
  map.entries[5].controller = Hat(0, 7);
  for (uint32_t e = 0; e < 6; ++e) {
    EXPECT_FALSE(IsBindingHeld(map, e, false)) << e;
    EXPECT_FALSE(IsBindingPressed(map, e, false)) << e;
    EXPECT_FALSE(IsBindingRepeat(map, e, false)) << e;
    EXPECT_EQ(GetBindingAnalog(map, e), 0.0f) << e;
  }
  // The map has entries 0 to 5, so 6 is the first index past its end.
  EXPECT_FALSE(IsBindingHeld(map, 6, false));  // past the end of the map
  EXPECT_FALSE(IsKeyPressed(300));
}

// With the last argument true the binding queries skip the keyboard source of an entry.
// IsKeyPressed and IsAnyInputPressed take no such argument and still see the key.
TEST_F(InputSystemTest, NoKeyboardFlagLeavesKeysOut) {
  StartInput();
  Frame();
  Script().PressKey(plat::DIK_W);
  Frame();
  // The lock is held to the end of the test because the queries below read the shared map. No
  // Frame runs while it is held.
  CKeyMapLock lock(GetKeyMapMutex());
  EXPECT_TRUE(IsBindingPressed(GetKeyMap(0), kKeyMoveForward, false));
  EXPECT_FALSE(IsBindingPressed(GetKeyMap(0), kKeyMoveForward, true));
  EXPECT_FALSE(IsBindingHeld(GetKeyMap(0), kKeyMoveForward, true));
  EXPECT_FALSE(IsBindingRepeat(GetKeyMap(0), kKeyMoveForward, true));
  EXPECT_TRUE(IsKeyPressed(plat::DIK_W));
  EXPECT_TRUE(IsAnyInputPressed());
}

TEST_F(InputSystemTest, KeyDownHoldsUntilReleased) {
  StartInput();
  Frame();
  Script().PressKey(plat::DIK_NEXT);
  Frame();
  EXPECT_TRUE(IsKeyDown(plat::DIK_NEXT));
  EXPECT_TRUE(IsKeyPressed(plat::DIK_NEXT));
  Frame();
  EXPECT_TRUE(IsKeyDown(plat::DIK_NEXT));  // still held, no longer newly pressed
  EXPECT_FALSE(IsKeyPressed(plat::DIK_NEXT));
  Script().ReleaseKey(plat::DIK_NEXT);
  Frame();
  EXPECT_FALSE(IsKeyDown(plat::DIK_NEXT));
  // A code beyond the key table counts as not down.
  EXPECT_FALSE(IsKeyDown(300));
}

// Some keys are filtered out before they reach the key state, so they cannot be seen as a press
// nor count as any input in a "press any key" check. Delete is the counter-example: its code lies
// close to the filtered Windows keys but must get through.
TEST_F(InputSystemTest, IgnoredKeysNeverReachTheState) {
  StartInput();
  Frame();
  for (uint8_t key : {plat::DIK_CAPITAL, plat::DIK_KANA, plat::DIK_KANJI, plat::DIK_PAUSE, plat::DIK_NUMLOCK,
                      plat::DIK_SCROLL, plat::DIK_CONVERT, plat::DIK_NOCONVERT, plat::DIK_SYSRQ, plat::DIK_ABNT_C1}) {
    Script().PressKey(key);
    Frame();
    EXPECT_FALSE(IsKeyPressed(key)) << int{key};
    EXPECT_FALSE(IsAnyInputPressed()) << int{key};
    Script().ReleaseKey(key);
    Frame();
  }
  for (uint8_t key : {plat::DIK_LWIN, plat::DIK_APPS, plat::DIK_SLEEP}) {
    Script().PressKey(key);
    Frame();
    EXPECT_FALSE(IsKeyPressed(key)) << int{key};
    Script().ReleaseKey(key);
  }
  Script().PressKey(plat::DIK_DELETE);  // 0xD3, just below the Windows keys
  Frame();
  EXPECT_TRUE(IsKeyPressed(plat::DIK_DELETE));
}

// The keyboard is read from a buffer of 10 events. Twelve presses between two polls fill it with
// the first ten, and the last two are dropped, so a key pressed in such a burst may never be seen.
TEST_F(InputSystemTest, TenEventsPerDeviceBetweenPolls) {
  StartInput();
  Frame();
  const uint8_t keys[12] = {plat::DIK_1, plat::DIK_2, plat::DIK_3, plat::DIK_4, plat::DIK_5, plat::DIK_6,
                            plat::DIK_7, plat::DIK_8, plat::DIK_9, plat::DIK_0, plat::DIK_Q, plat::DIK_E};
  for (uint8_t key : keys) Script().PressKey(key);
  Frame();
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(IsKeyPressed(keys[k])) << k;
  EXPECT_FALSE(IsKeyPressed(keys[10]));
  EXPECT_FALSE(IsKeyPressed(keys[11]));
  Frame();
  EXPECT_FALSE(IsKeyPressed(keys[10]));  // lost, not delayed
}

// When a read fails, the poll takes the device again and leaves the key state as it was. Pressed
// and repeat are cleared, so that one press is not reported twice, while held keeps showing the
// key until a release is read.
TEST_F(InputSystemTest, LostKeyboardIsTakenAgainAndKeepsItsLastState) {
  StartInput();
  SetBattleMode(1);
  Frame();
  Script().PressKey(plat::DIK_J);
  Frame();
  ASSERT_TRUE(Record(0).pressed & InputBit(kInputBitNormalAttack));
  Script().LoseInput();
  Frame();  // the read fails: edges and repeats cleared, the key still shows held
  EXPECT_EQ(Record(0).pressed, 0u);
  EXPECT_EQ(Record(0).repeat, 0u);
  EXPECT_EQ(Record(0).held, InputBit(kInputBitHoldNormalAttack));
  // The same poll that failed to read has already taken the keyboard back, so the release below is
  // seen on the next frame.
  EXPECT_TRUE(Script().IsAcquired(plat::input::kKeyboard));
  Script().ReleaseKey(plat::DIK_J);
  Frame();
  EXPECT_EQ(Record(0).held, 0u);

  // Not in the foreground: every read fails and the state stays.
  Script().PressKey(plat::DIK_J);
  Frame();
  Script().SetForeground(false);
  // Three failing polls in a row show that the held bit does not fade and that the repeat timer
  // gives nothing while the reads fail.
  for (int f = 0; f < 3; ++f) {
    Frame();
    EXPECT_EQ(Record(0).held, InputBit(kInputBitHoldNormalAttack));
    EXPECT_EQ(Record(0).repeat, 0u);
  }
  Script().SetForeground(true);
  Frame();
  EXPECT_TRUE(Script().IsAcquired(plat::input::kKeyboard));
}

// The controller follows the rule of the keyboard: a failed read keeps buttons and axes and clears
// the edges. The binding queries must agree with the records about this.
TEST_F(InputSystemTest, LostControllerKeepsItsStateAndClearsItsEdges) {
  const auto pad = Script().AttachPad("Gamepad", 2, 12, 1, false);
  StartInput();
  SetBattleMode(1);
  Frame();
  Script().SetButton(pad, 0, true);
  Script().SetAxis(pad, plat::input::kAxisX, 1.0);
  Frame();
  const S_PAD_DEVICE* pPad = GetPadDevice(0);
  ASSERT_EQ(pPad->buttonPressed[0], 1.0f);
  S_PLAYER_PAD map;
  map.Allocate(1);
  map.entries[0].controller = Axis(0, 0, kAxisPositive);
  ASSERT_TRUE(IsBindingPressed(map, 0, false));

  Script().LoseInput();
  Frame();
  EXPECT_EQ(pPad->buttons[0], 1.0f);
  EXPECT_EQ(pPad->buttonPressed[0], 0.0f);
  // The previous state has caught up with the current one, so the button that is still down does
  // not look like a new press.
  EXPECT_EQ(pPad->previousButtons[0], 1.0f);
  EXPECT_EQ(pPad->axes[0], 1.0f);
  EXPECT_FALSE(IsBindingPressed(map, 0, false));
  EXPECT_TRUE(IsBindingHeld(map, 0, false));
  EXPECT_EQ(Record(0).pressed, 0u);
  EXPECT_EQ(Record(0).held & InputBit(kInputBitHoldNormalAttack), InputBit(kInputBitHoldNormalAttack));
  EXPECT_TRUE(Script().IsAcquired(0));

  // Unplugged: nothing reads, the last state stays.
  Script().DetachPad(pad);
  Frame();
  Frame();
  EXPECT_EQ(pPad->buttons[0], 1.0f);
  // An unplugged controller keeps its place in the list. Indexes stored in the key maps therefore
  // still point to the same controller.
  EXPECT_EQ(GetControllerCount(), 1u);
}

// Clearing affects keys and axes differently afterwards. Keys are built up from buffered events,
// so a key that stays down remains unseen until it is pressed again. Axes are read as positions,
// so the next poll brings them back.
TEST_F(InputSystemTest, ClearInputStateForgetsKeysAndControllerValues) {
  const auto pad = Script().AttachPad("Gamepad", 2, 4, 0, false);
  StartInput();
  SetBattleMode(1);
  Frame();
  Script().PressKey(plat::DIK_J);
  Script().SetButton(pad, 1, true);
  Script().SetAxis(pad, plat::input::kAxisX, -1.0);
  Frame();
  ClearInputState();
  EXPECT_FALSE(IsKeyPressed(plat::DIK_J));
  const S_PAD_DEVICE* pPad = GetPadDevice(0);
  EXPECT_EQ(pPad->buttons[1], 0.0f);
  EXPECT_EQ(pPad->axes[0], 0.0f);
  // The next poll reads only new events, so the held key is not seen again until it
  // is pressed anew; the axis comes back from the device state.
  Frame();
  EXPECT_EQ(Record(0).held & InputBit(kInputBitHoldNormalAttack), 0u);
  EXPECT_EQ(pPad->axes[0], -1.0f);

  // Resting sticks are 127 and not 0, because 0 would mean full left or full up.
  ResetInputRecords();
  for (uint32_t p = 0; p < kInputRecordCount; ++p) {
    EXPECT_EQ(GetInputRecord(p).held, 0u);
    EXPECT_EQ(GetInputRecord(p).moveX, 127u);
    EXPECT_EQ(GetInputRecord(p).cameraY, 127u);
  }
}

// Any input works on edges: a button counts in the poll where it goes down and no longer in the
// next one, even while it is held.
TEST_F(InputSystemTest, AnyInputSeesKeysAndButtonsOnlyInTheirFirstPoll) {
  const auto pad = Script().AttachPad("Gamepad", 2, 4, 0, false);
  StartInput();
  Frame();
  EXPECT_FALSE(IsAnyInputPressed());
  Script().SetButton(pad, 3, true);
  Frame();
  EXPECT_TRUE(IsAnyInputPressed());
  Frame();
  EXPECT_FALSE(IsAnyInputPressed());
  Script().SetAxis(pad, plat::input::kAxisX, 1.0);
  Frame();
  EXPECT_FALSE(IsAnyInputPressed());  // axes are not presses
}

// --- start-up ------------------------------------------------------------------------

TEST_F(InputSystemTest, StartUpSetsUpEveryDeviceAndController) {
  // The numbers are 4 axes, 12 buttons, 1 hat and 2 actuator axes, with force feedback. The second
  // pad is larger but has no force feedback, so a single effect is expected in the log.
  const auto padA = Script().AttachPad(PadDesc{"Logitech ChillStream", 4, 12, 1, 2}, true);
  const auto padB = Script().AttachPad("Plain pad", 6, 128, 4, false);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  EXPECT_TRUE(IsInputInitialised());
  using plat::input::kKeyboard;
  using plat::input::kMouse;
  // Exclusive access matters for the controllers in particular, as DirectInput plays force
  // feedback only on a device that is held exclusively.
  const uint32_t dwExclusiveForeground = plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND;
  EXPECT_EQ(Script().CooperativeLevel(kKeyboard), dwExclusiveForeground);
  EXPECT_EQ(Script().CooperativeWindow(kKeyboard), TestWindow());
  EXPECT_EQ(Script().BufferSize(kKeyboard), 10u);
  EXPECT_TRUE(Script().IsAcquired(kKeyboard));
  EXPECT_EQ(Script().CooperativeLevel(kMouse), dwExclusiveForeground);
  EXPECT_EQ(Script().DevicesCreated(kMouse), 1u);

  ASSERT_EQ(GetControllerCount(), 2u);
  const S_PAD_DEVICE* pA = GetPadDevice(0);
  const S_PAD_DEVICE* pB = GetPadDevice(1);
  EXPECT_EQ(GetPadDevice(2), nullptr);
  EXPECT_STREQ(pA->productName, "Logitech ChillStream");
  EXPECT_STREQ(pB->productName, "Plain pad");
  // The controller records come from the game heap and must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pA) % 16, 0u);
  EXPECT_EQ(pA->axisCount, 4u);
  EXPECT_EQ(pA->buttonCount, 12u);
  EXPECT_EQ(pA->hatCount, 1u);
  EXPECT_EQ(pA->actuatorAxisCount, 2u);
  EXPECT_TRUE(pA->hasVibration);
  EXPECT_FLOAT_EQ(pA->deadZone, 0.4f);
  EXPECT_EQ(pB->axisCount, 6u);
  EXPECT_EQ(pB->buttonCount, 128u);
  EXPECT_EQ(pB->hatCount, 4u);
  EXPECT_FALSE(pB->hasVibration);
  for (auto pad : {padA, padB}) {
    EXPECT_EQ(Script().CooperativeLevel(pad), dwExclusiveForeground);
    EXPECT_EQ(Script().BufferSize(pad), 10u);
    for (uint32_t a = 0; a < 4; ++a) {
      EXPECT_EQ(Script().AxisRange(pad, a).lMin, -255);
      EXPECT_EQ(Script().AxisRange(pad, a).lMax, 255);
    }
  }
  // The effect starts with the shared parameters: constant force over X and Y.
  const auto log = Script().EffectLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].call, EffectCall::kCreate);
  EXPECT_EQ(log[0].pad, padA);
  // DirectInput counts durations in microseconds, so this is 0.05 seconds, and a gain of 10000 is
  // the full one. With a magnitude of 0 the effect exists from start-up on but has no force until
  // SetPadVibration changes it.
  EXPECT_EQ(log[0].dwDuration, 50000u);
  EXPECT_EQ(log[0].dwGain, 10000u);
  EXPECT_EQ(log[0].dwTriggerButton, plat::DIEB_NOTRIGGER);
  EXPECT_EQ(log[0].cAxes, 2u);
  EXPECT_EQ(log[0].rgdwAxes[0], plat::DIJOFS_X);
  EXPECT_EQ(log[0].rgdwAxes[1], plat::DIJOFS_Y);
  EXPECT_EQ(log[0].lMagnitude, 0);

  ReleaseInput();
  EXPECT_EQ(Script().InputObjectsAlive(), 0u);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), kHeapSize - 16);  // both records returned
}

// Shows which refused calls stop the start-up. Creating the keyboard or the mouse, setting its
// data format and setting its cooperative level are required. A keyboard that cannot be acquired
// yet, or has no event buffer, still lets the start-up succeed, since a later poll can try to take
// the device again.
TEST_F(InputSystemTest, StartUpFailures) {
  using plat::input::Call;
  using plat::input::kKeyboard;
  using plat::input::kMouse;
  struct S_CASE {
    const char* pName;
    plat::input::DeviceId device;
    // DI_PROPNOEFFECT in the last case is a success code in DirectInput, but the start-up accepts
    // only DI_OK for the mouse level. A test for success in general would let that case through.
    Call call;
    plat::HRESULT hr;
    bool bStarted;
  };
  const S_CASE cases[] = {
      {"keyboard not created", kKeyboard, Call::kCreateDevice, plat::DIERR_GENERIC, false},
      {"keyboard format refused", kKeyboard, Call::kSetDataFormat, plat::DIERR_GENERIC, false},
      {"keyboard level refused", kKeyboard, Call::kSetCooperativeLevel, plat::DIERR_GENERIC, false},
      {"keyboard not acquired", kKeyboard, Call::kAcquire, plat::DIERR_OTHERAPPHASPRIO, true},
      {"keyboard buffer refused", kKeyboard, Call::kSetProperty, plat::DIERR_GENERIC, true},
      {"mouse not created", kMouse, Call::kCreateDevice, plat::DIERR_GENERIC, false},
      {"mouse format refused", kMouse, Call::kSetDataFormat, plat::DIERR_GENERIC, false},
      {"mouse level not exactly accepted", kMouse, Call::kSetCooperativeLevel, plat::DI_PROPNOEFFECT, false},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pName);
    // Reset removes the failure planned for the case before, so each round has exactly one refused
    // call.
    Script().Reset();
    Script().FailCall(c.device, c.call, c.hr);
    EXPECT_EQ(InitInput(nullptr, TestWindow()), c.bStarted);
    EXPECT_EQ(IsInputInitialised(), c.bStarted);
    // ReleaseInput is called after failed starts too and has to cope with a half-built state:
    // whatever was created before the refused call must be gone afterwards.
    ReleaseInput();
    EXPECT_EQ(Script().InputObjectsAlive(), 0u);
  }

  Script().Reset();
  Script().FailCreateInput();
  EXPECT_FALSE(InitInput(nullptr, TestWindow()));
  // Without input the records stay at rest and nothing is read.
  Script().PressKey(plat::DIK_J);
  SetBattleMode(1);
  SetDefaultKeyMap1();
  SetDefaultKeyMap2();
  SetDefaultMenuMap();
  Frame();
  EXPECT_EQ(Record(0).pressed, 0u);
  EXPECT_EQ(Record(0).moveX, 127u);
  EXPECT_FALSE(IsAnyInputPressed());
  EXPECT_EQ(GetControllerCount(), 0u);
}

// A controller that cannot be created is left out, and those after it move up, so list index 0 is
// the second pad attached. A refused property or effect does not remove a controller; it stays
// with what could be set up.
TEST_F(InputSystemTest, ControllersThatCannotBeSetUpAreLeftOutOrKeepWhatTheyHave) {
  using plat::input::Call;
  const auto pad0 = Script().AttachPad("First", 2, 4, 0, true, 1);
  const auto pad1 = Script().AttachPad("Second", 2, 4, 0, true, 1);
  const auto pad2 = Script().AttachPad("Third", 2, 4, 0, true, 1);
  const auto pad3 = Script().AttachPad("Fourth", 2, 4, 0, true, 1);
  Script().FailCall(pad0, Call::kCreateDevice);
  Script().FailCall(pad2, Call::kSetProperty);  // axis ranges refused
  Script().FailCall(pad3, Call::kCreateEffect);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  ASSERT_EQ(GetControllerCount(), 3u);
  EXPECT_STREQ(GetPadDevice(0)->productName, "Second");
  EXPECT_STREQ(GetPadDevice(1)->productName, "Third");
  EXPECT_STREQ(GetPadDevice(2)->productName, "Fourth");
  EXPECT_TRUE(GetPadDevice(0)->hasVibration);
  EXPECT_TRUE(GetPadDevice(1)->hasVibration);
  EXPECT_FALSE(GetPadDevice(2)->hasVibration);

  // The pad whose properties were refused has no event buffer: every read fails and
  // it stays at rest, while the others read.
  Frame();
  // The pad handles are one ahead of the list here: pad1 is list index 0 and pad2 is list index 1.
  Script().SetAxis(pad2, plat::input::kAxisX, 1.0);
  Script().SetButton(pad2, 0, true);
  Script().SetAxis(pad1, plat::input::kAxisX, -1.0);
  Frame();
  Frame();
  EXPECT_EQ(GetPadDevice(1)->axes[0], 0.0f);
  EXPECT_EQ(GetPadDevice(1)->buttons[0], 0.0f);
  EXPECT_EQ(GetPadDevice(0)->axes[0], -1.0f);
}

// Running out of heap during start-up is not an error: the controllers that got a record stay, and
// the rest are left out.
TEST_F(InputSystemTest, ControllerRecordsNeedRoomInTheGameHeap) {
  Script().AttachPad("First", 2, 4, 0, false);
  Script().AttachPad("Second", 2, 4, 0, false);
  // Leave room for one record, after which less than the reserve is free.
  CGameHeap& heap = GetGameHeap();
  const size_t nRecord = CGameHeap::GetAlignedBlockSize(sizeof(S_PAD_DEVICE), 16);
  // The filler takes all but one record plus 464 bytes. The first controller's record then leaves
  // 464 bytes at most, which is under the heap's reserve, so the second controller gets none.
  S_GAME_HEAP_BLOCK* pFiller = heap.AllocBlock(heap.GetFreeBytes() - nRecord - 464);
  ASSERT_NE(pFiller, nullptr);
  ASSERT_EQ(heap.GetFreeBytes(), nRecord + 464);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  EXPECT_EQ(GetControllerCount(), 1u);
  EXPECT_STREQ(GetPadDevice(0)->productName, "First");
  EXPECT_EQ(Script().InputObjectsAlive(), 1u);
  ReleaseInput();
  // AllocBlock returns the block and not its data, so the data pointer has to be fetched before
  // Free can take it.
  heap.Free(heap.GetBlockData(pFiller));
}

// The list stops at kMaxPadDevices and keeps the first ones in the order they were attached: index
// 7 holds "Pad 7", and the last two are ignored.
TEST_F(InputSystemTest, AtMostEightControllers) {
  for (int i = 0; i < 10; ++i) Script().AttachPad("Pad " + std::to_string(i), 2, 4, 0, false);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  EXPECT_EQ(GetControllerCount(), kMaxPadDevices);
  EXPECT_STREQ(GetPadDevice(7)->productName, "Pad 7");
}

// --- vibration -----------------------------------------------------------------------

TEST_F(InputSystemTest, VibrationSettingBindsTheConfiguredController) {
  Script().AttachPad("Pad", 2, 12, 1, true, 2);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  SetDefaultKeyMap1();
  ASSERT_TRUE(ApplyKnownPadDefaults(0));

  // The flag 0x1 stands beside the vibration flags to show that the call clears or sets only its
  // own bits.
  GetPadVibrationState(0).flags = kVibrationFlagActive | 0x1;
  // The mode is inverted: 1 turns vibration off and 0 turns it on. Turning it off also takes the
  // controller out of the player's map, and turning it on puts the configured one back.
  SetPlayerPadMode(0, 1);  // vibration off: not bound
  EXPECT_EQ(GetPadVibrationState(0).flags, 0x1u);
  EXPECT_FALSE(GetKeyMap(0).assigned);
  EXPECT_EQ(GetKeyMap(0).controllerIndex, kNoController);

  SetPlayerPadMode(0, 0);
  EXPECT_EQ(GetPadVibrationState(0).flags, 0x1u | kVibrationFlagEnabled);
  EXPECT_TRUE(GetKeyMap(0).assigned);
  EXPECT_EQ(GetKeyMap(0).controllerIndex, 0);
  // Switched on again while on: the active flag stays.
  GetPadVibrationState(0).flags |= kVibrationFlagActive;
  SetPlayerPadMode(0, 0);
  EXPECT_EQ(GetPadVibrationState(0).flags, 0x1u | kVibrationFlagEnabled | kVibrationFlagActive);

  // Player 2 has no controller of their own.
  SetDefaultKeyMap2();
  // The one controller already belongs to player 1, so there is none to assign to player 2. Mode 0
  // then still sets the enabled flag but leaves the map unassigned.
  EXPECT_FALSE(ApplyKnownPadDefaults(1));
  SetPlayerPadMode(1, 0);
  EXPECT_FALSE(GetKeyMap(1).assigned);
  EXPECT_EQ(GetPadVibrationState(1).flags, kVibrationFlagEnabled);
}

// The strengths act as switches: 1, 3000 and 5000 all give the full magnitude of 10000, and -1
// turns that strength off. The length is the sum of both times plus 2, in frames of 16667
// microseconds: times 10 and 5 give 17 frames, or 283339 microseconds.
TEST_F(InputSystemTest, VibrationParameters) {
  const auto twoAxes = Script().AttachPad("Two", 2, 4, 0, true, 2);
  const auto oneAxis = Script().AttachPad("One", 2, 4, 0, true, 1);
  const auto noEffect = Script().AttachPad("None", 2, 4, 0, false);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  Frame();  // acquires the controllers
  Script().ClearEffectLog();

  struct S_CASE {
    const char* pName;
    int32_t iPad, iStrength1, iStrength2, iTime1, iTime2;
    plat::input::DeviceId pad;
    int32_t lDirectionX, lDirectionY, lMagnitude;
    uint32_t dwDuration;
  };
  // Directions persist between calls on the shared parameters.
  const S_CASE cases[] = {
      {"second strength", 0, -1, 3000, 10, 5, twoAxes, 10000, 0, 10000, 17 * 16667},
      {"both strengths", 0, 1, 1, 0, 0, twoAxes, 10000, 10000, 10000, 2 * 16667},
      {"no strength", 0, -1, -1, -1, -1, twoAxes, 10000, 10000, 1, 0},
      {"one actuator", 1, 5000, -1, 4, 4, oneAxis, 0, 10000, 10000, 10 * 16667},
  };
  // The cases must run in this order. "No strength" expects both directions at 10000, which are
  // left over from the case before it.
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pName);
    Script().ClearEffectLog();
    SetPadVibration(c.iPad, c.iStrength1, c.iStrength2, c.iTime1, c.iTime2);
    const auto log = Script().EffectLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].call, EffectCall::kSetParameters);
    EXPECT_EQ(log[0].pad, c.pad);
    // The start flag makes the same call change the parameters and play the effect, so one log
    // entry is expected and no separate start.
    EXPECT_EQ(log[0].dwFlags, plat::DIEP_DURATION | plat::DIEP_DIRECTION | plat::DIEP_TYPESPECIFICPARAMS |
                                  plat::DIEP_START);
    EXPECT_EQ(log[0].hr, plat::DI_OK);
    EXPECT_EQ(log[0].rglDirection[0], c.lDirectionX);
    EXPECT_EQ(log[0].rglDirection[1], c.lDirectionY);
    EXPECT_EQ(log[0].lMagnitude, c.lMagnitude);
    EXPECT_EQ(log[0].dwDuration, c.dwDuration);
  }
  EXPECT_TRUE(Script().IsEffectPlaying(oneAxis));
  StopPadVibration(1);
  EXPECT_FALSE(Script().IsEffectPlaying(oneAxis));

  // A negative time sum plays nothing instead of wrapping round.
  Script().ClearEffectLog();
  // The sum is -50 + 3 + 2 = -45 frames. Stored in the unsigned duration this would become a very
  // long effect, so it is cut to 0.
  SetPadVibration(0, 1, 1, -50, 3);
  ASSERT_EQ(Script().EffectLog().size(), 1u);
  EXPECT_EQ(Script().EffectLog()[0].dwDuration, 0u);

  // Controllers without an effect, and indexes outside the list, do nothing.
  Script().ClearEffectLog();
  // Index 2 is a real controller without an effect, while 8 and -1 lie outside the list. An empty
  // log shows that no effect call was made for any of them.
  SetPadVibration(2, 1, 1, 1, 1);
  SetPadVibration(8, 1, 1, 1, 1);
  SetPadVibration(-1, 1, 1, 1, 1);
  StopPadVibration(2);
  StopPadVibration(-3);
  EXPECT_TRUE(Script().EffectLog().empty());
  (void)noEffect;
}

TEST_F(InputSystemTest, StopAllVibrationStopsTheControllerOfEachMap) {
  const auto padA = Script().AttachPad("A", 2, 12, 0, true, 2);
  const auto padB = Script().AttachPad("B", 2, 12, 0, true, 2);
  StartInput();
  Frame();
  ASSERT_EQ(GetKeyMap(0).controllerIndex, 0);
  ASSERT_EQ(GetKeyMap(1).controllerIndex, 1);
  // Times of 60 and 60 give 122 frames, about two seconds, and no frame runs before the stop, so
  // the effects cannot simply have run out.
  SetPadVibration(0, 1, 1, 60, 60);
  SetPadVibration(1, 1, 1, 60, 60);
  ASSERT_TRUE(Script().IsEffectPlaying(padA));
  ASSERT_TRUE(Script().IsEffectPlaying(padB));
  StopAllVibration();
  EXPECT_FALSE(Script().IsEffectPlaying(padA));
  EXPECT_FALSE(Script().IsEffectPlaying(padB));
}

// --- binding names -------------------------------------------------------------------

using namespace plat::literals;

// The names are stored in CP1251, one byte for a character, while the expected texts here are
// written in UTF-8. They have to be converted before the bytes are compared.
std::string Cp(std::string_view utf8) { return plat::Utf8ToCp1251(utf8); }

// The comparison is by bytes, so the double spaces in some names are part of what is expected.
// Letter keys carry the letters of the Russian layout, and a code without a name is shown with its
// decimal number, for example 0x54 as 84.
TEST(BindingName, EveryNamedKeyIsByteExactInCp1251) {
  struct S_CASE {
    int32_t iCode;
    const char* pUtf8;
  };
  const S_CASE cases[] = {
      {0x01, "ESC"}, {0x02, "1"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x0E, "BackSpace"},
      {0x0F, "Tab"}, {0x10, "й"}, {0x11, "ц"}, {0x12, "у"}, {0x13, "к"}, {0x14, "е"}, {0x15, "н"}, {0x16, "г"},
      {0x17, "ш"}, {0x18, "щ"}, {0x19, "з"}, {0x1A, "х"}, {0x1B, "ъ"}, {0x1C, "Enter"}, {0x1D, "Левый  Ctrl"},
      {0x1E, "ф"}, {0x1F, "ы"}, {0x20, "в"}, {0x21, "а"}, {0x22, "п"}, {0x23, "р"}, {0x24, "о"}, {0x25, "л"},
      {0x26, "д"}, {0x27, "ж"}, {0x28, "э"}, {0x29, "ё"}, {0x2A, "Левый Shift"}, {0x2B, "\\"}, {0x2C, "я"},
      {0x2D, "ч"}, {0x2E, "с"}, {0x2F, "м"}, {0x30, "и"}, {0x31, "т"}, {0x32, "ь"}, {0x33, "б"}, {0x34, "ю"},
      {0x35, "."}, {0x36, "Правый Shift"}, {0x37, "Цифровая  панель  *"}, {0x38, "Левый Alt"}, {0x39, "Space"},
      {0x3A, "Caps Lock"}, {0x3B, "F1"}, {0x44, "F10"}, {0x45, "Num Lock"}, {0x46, "Scroll"},
      {0x47, "Цифровая  панель 7"}, {0x48, "Цифровая  панель 8"}, {0x49, "Цифровая  панель 9"},
      {0x4A, "Цифровая  панель -"}, {0x4B, "Цифровая  панель 4"}, {0x4C, "Цифровая  панель 5"},
      {0x4D, "Цифровая  панель 6"}, {0x4E, "Цифровая  панель +"}, {0x4F, "Цифровая  панель 1"},
      {0x50, "Цифровая  панель 2"}, {0x51, "Цифровая  панель 3"}, {0x52, "Цифровая  панель 0"},
      {0x53, "Цифровая  панель ."}, {0x57, "F11"}, {0x58, "F12"}, {0x64, "F13"}, {0x65, "F14"}, {0x66, "F15"},
      {0x90, "="}, {0x91, "х"}, {0x92, "э"}, {0x9C, "Цифровая  панель Enter"}, {0x9D, "Правый Ctrl"},
      {0xB5, "Цифровая  панель /"}, {0xB7, "Print Screen"}, {0xB8, "Правый Alt"}, {0xC5, "Pause/Break"},
      {0xC7, "Home"}, {0xC8, "Стрелка Вверх"}, {0xC9, "Page Up"}, {0xCB, "Стрелка Влево"},
      {0xCD, "Стрелка Вправо"}, {0xCF, "End"}, {0xD0, "Стрелка Вниз"}, {0xD1, "Page Down"}, {0xD2, "Insert"},
      {0xD3, "Delete"}, {0xDB, "Левый Win"}, {0xDC, "Правый Win"}, {0xDD, "Apps Key"},
      // Keys without a name.
      {0x54, "Ключ  84"}, {0x00, "Ключ  0"}, {0xFF, "Ключ  255"}, {0xCA, "Ключ  202"},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.iCode);
    const std::string expected = Cp(c.pUtf8);
    // The size must be strictly smaller, as the buffer also holds the terminating zero.
    ASSERT_LT(expected.size(), kBindingNameSize);
    EXPECT_EQ(std::string(GetBindingName(Key(c.iCode))), expected);
  }
  // Every code of the table has a name that fits the buffer.
  for (int32_t code = 0; code < 256; ++code) EXPECT_LT(std::strlen(GetBindingName(Key(code))), kBindingNameSize);
}

// Controllers, buttons and axes count from 0 in a source but from 1 in its name: Button(0, 2)
// reads "J1  B3". A source that was never set has a name of its own, while an empty one and one
// with an unknown device give an empty text.
TEST(BindingName, ControllerSourcesAndNone) {
  S_INPUT_SOURCE none;
  S_INPUT_SOURCE empty;
  empty.device = kInputDeviceEmpty;
  S_INPUT_SOURCE stray = Button(99, 1);
  struct S_CASE {
    S_INPUT_SOURCE source;
    const char* pUtf8;
  };
  const S_CASE cases[] = {
      {none, "Нет"},
      {empty, ""},
      {stray, ""},
      {Button(0, 2), "J1  B3"},
      {Button(7, 127), "J8  B128"},
      {Hat(1, kHatUp), "J2  HВверх"},
      {Hat(1, kHatDown), "J2  HВниз"},
      {Hat(1, kHatLeft), "J2  HЛевый"},
      {Hat(1, kHatRight), "J2  HПравый"},
      {Axis(0, 0, kAxisPositive), "J1  Ось1-"},
      {Axis(0, 3, kAxisNegative), "J1  Ось4+"},
      {Axis(2, 7, kAxisEither), "J3  Ось8  -+"},
      {Key(-5), "Ключ  -5"},
      {Key(300), "Ключ  300"},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pUtf8);
    // The result is copied into a string at once, because the returned pointer leads to a buffer
    // that the next call reuses.
    EXPECT_EQ(std::string(GetBindingName(c.source)), Cp(c.pUtf8));
  }
  // One shared buffer: the next call overwrites it.
  const char* pFirst = GetBindingName(Key(0x1C));
  EXPECT_EQ(pFirst, GetBindingName(none));
}

}  // namespace

namespace {

// --- interval timer ------------------------------------------------------------------

TEST(PCTimerTest, MeasuresIntervalsOfTheCounterAndRefusesWithoutOne) {
  // The virtual clock moves only when the test advances it, so the intervals are exact and do not
  // depend on the speed of the machine.
  plat::UseVirtualClock();
  PCTimer timer;
  // Tick before Start gives 0 instead of an interval measured from an unset counter.
  EXPECT_EQ(timer.Tick(), 0.0);  // not started
  ASSERT_EQ(timer.Start(), 0u);
  EXPECT_TRUE(timer.started);
  EXPECT_EQ(timer.frequency, plat::kCounterFrequency);
  plat::AdvanceVirtualClock(plat::kCounterFrequency / 4);
  // The first Tick measures from Start. A quarter of the counter's frequency is a quarter of a
  // second.
  EXPECT_NEAR(timer.Tick(), 0.25, 1e-6);
  EXPECT_EQ(timer.deltaCount, plat::kCounterFrequency / 4);
  EXPECT_NEAR(timer.Tick(), 0.0, 1e-9);  // each tick measures from the previous one
  plat::AdvanceVirtualClock(input_test::kFrameTicks);
  EXPECT_NEAR(timer.Tick(), 1.0 / 60.0, 1e-6);

  plat::SetPerformanceCounterAvailable(false);
  PCTimer without;
  // Without a counter Start fails and leaves the timer stopped, so Tick takes the same path as
  // before Start and gives 0.
  EXPECT_EQ(without.Start(), PCTimer::kResultFailed);
  EXPECT_FALSE(without.started);
  EXPECT_EQ(without.Tick(), 0.0);
  // The counter setting and the clock are shared by the whole test program, so both are put back
  // for the tests that run later.
  plat::SetPerformanceCounterAvailable(true);
  plat::UseRealClock();
}

}  // namespace
