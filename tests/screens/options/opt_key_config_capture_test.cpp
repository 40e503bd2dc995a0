// The key configuration page's capture order and conflict test, on scripted devices.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "platform/input.h"
#include "screens/options/opt_key_config_page.h"
#include "tests/app/input/test_input_fixture.h"

namespace {

using input_test::CInputTest;

class KeyConfigCaptureTest : public CInputTest {
 protected:
  bool Capture(S_INPUT_SOURCE* pSource) {
    Frame();
    return CaptureKeyConfigInput(pSource);
  }
};

TEST_F(KeyConfigCaptureTest, KeysComeFirstByCodeThenEachControllerButtonsHatsAxes) {
  Script().AttachPad("Gamepad", 2, 4, 1, false);
  const auto pad1 = Script().AttachPad("Gamepad", 2, 4, 1, false);
  StartInput();
  Frame();  // the first poll takes the controllers
  Frame();
  S_INPUT_SOURCE source;
  EXPECT_FALSE(Capture(&source)) << "nothing newly given";

  // Two keys and a button at once: the lower key code wins.
  Script().PressKey(plat::DIK_B);
  Script().PressKey(plat::DIK_A);
  Script().SetButton(pad1, 2, true);
  ASSERT_TRUE(Capture(&source));
  EXPECT_EQ(source.device, kInputDeviceKeyboard);
  EXPECT_EQ(source.index, plat::DIK_A);
  // Held keys are not new any more; the held button still reads (analog buttons count while not 0).
  ASSERT_TRUE(Capture(&source));
  EXPECT_EQ(source.device, 1);
  EXPECT_EQ(source.index, 2);
  EXPECT_EQ(source.isAxis, 0);
  EXPECT_EQ(source.isHat, 0);
  Script().SetButton(pad1, 2, false);

  // Hat and axis on the same controller: the hat comes first.
  Script().SetHat(pad1, 0, 18000);  // down
  Script().SetAxis(pad1, plat::input::kAxisX, -1.0);
  ASSERT_TRUE(Capture(&source));
  EXPECT_EQ(source.device, 1);
  EXPECT_EQ(source.isHat, 1);
  EXPECT_EQ(source.index, kHatDown);
  // The axis crossed its dead zone in the same poll, so it is no longer new.
  EXPECT_FALSE(Capture(&source));
  Script().SetHat(pad1, 0, plat::kPovCentred);
  Script().SetAxis(pad1, plat::input::kAxisX, 0.0);
  Capture(&source);

  // Inside the dead zone nothing; crossing it gives the axis with its direction.
  Script().SetAxis(pad1, plat::input::kAxisX, 0.3);
  EXPECT_FALSE(Capture(&source));
  Script().SetAxis(pad1, plat::input::kAxisX, 0.9);
  ASSERT_TRUE(Capture(&source));
  EXPECT_EQ(source.device, 1);
  EXPECT_EQ(source.isAxis, 1);
  EXPECT_EQ(source.direction, kAxisPositive);
  EXPECT_EQ(source.index, 0);
  EXPECT_FALSE(Capture(&source)) << "an axis held out is not new";
  Script().SetAxis(pad1, plat::input::kAxisX, -0.9);
  ASSERT_TRUE(Capture(&source));
  EXPECT_EQ(source.direction, kAxisNegative);
}

TEST_F(KeyConfigCaptureTest, ConflictTestComparesTheColumnOverTheOtherEntriesAndTheOtherPlayersController) {
  StartInput();
  CKeyMapLock lock(GetKeyMapMutex());
  S_PLAYER_PAD& pad = GetKeyMap(0);
  ASSERT_EQ(pad.count, kPlayerKeyCount);
  S_INPUT_SOURCE key;
  key.device = kInputDeviceKeyboard;
  key.index = plat::DIK_A;
  for (uint32_t e = 0; e < kPlayerKeyCount; ++e) pad.entries[e].keyboard = pad.entries[e].controller = S_INPUT_SOURCE{};
  pad.entries[5].keyboard = key;
  S_INPUT_SOURCE padButton;
  padButton.device = 1;
  padButton.index = 3;
  pad.entries[6].controller = padButton;

  struct Case {
    const char* what;
    uint32_t dwEntry;
    bool bKeyboard;
    S_INPUT_SOURCE candidate;
    int32_t iOther;
    EKeyConfigVerdict expected;
  };
  S_INPUT_SOURCE padAxis = padButton;
  padAxis.isAxis = 1;
  S_INPUT_SOURCE otherPad = padButton;
  otherPad.device = 2;
  const Case cases[] = {
      {"the same key on another action", 4, true, key, kNoController, kKeyConfigDuplicate},
      {"the same key on its own action", 5, true, key, kNoController, kKeyConfigAccepted},
      {"the same button on another action", 0, false, padButton, kNoController, kKeyConfigDuplicate},
      {"an axis of that number is not the button", 0, false, padAxis, kNoController, kKeyConfigAccepted},
      {"the other player's controller", 0, false, otherPad, 2, kKeyConfigOtherPlayer},
      {"a duplicate is named before the other player", 0, false, padButton, 1, kKeyConfigDuplicate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TestKeyConfigCandidate(pad, c.dwEntry, c.bKeyboard, c.candidate, c.iOther), c.expected);
  }
  // Player 1's keys do not count against player 2's map.
  S_PLAYER_PAD& pad2 = GetKeyMap(1);
  for (uint32_t e = 0; e < kPlayerKeyCount; ++e) pad2.entries[e].keyboard = S_INPUT_SOURCE{};
  EXPECT_EQ(TestKeyConfigCandidate(pad2, 4, true, key, kNoController), kKeyConfigAccepted);
  EXPECT_STREQ(GetKeyConfigRefusalText(kKeyConfigOtherPlayer, 0),
               "\xdd\xf2\xee\xf2 \xe4\xe6\xee\xe9\xf1\xf2\xe8\xea \xf3\xe6\xe5 \xed\xe0\xf5\xee\xe4\xe8\xf2\xf1\xff \xe2 "
               "\xe8\xf1\xef\xee\xeb\xfc\xe7\xee\xe2\xe0\xed\xe8\xe8 \xc8\xe3\xf0\xee\xea\xee\xec 1.");
  EXPECT_NE(std::strstr(GetKeyConfigRefusalText(kKeyConfigOtherPlayer, 1), "2."), nullptr);
}

TEST(KeyConfigActionNames, ListOrderEditsTheMapEntriesAndNamesOutsideAreEmpty) {
  EXPECT_EQ(GetKeyConfigEntry(0), static_cast<int32_t>(kKeyMoveLeft));
  EXPECT_EQ(GetKeyConfigEntry(4), static_cast<int32_t>(kKeyNormalAttack));
  EXPECT_EQ(GetKeyConfigEntry(18), static_cast<int32_t>(kKeyPause));
  EXPECT_EQ(GetKeyConfigEntry(20), -1);
  EXPECT_EQ(GetKeyConfigEntry(-1), -1);
  EXPECT_STREQ(GetKeyConfigActionName(18), "\xcf\xe0\xf3\xe7\xe0");  // "Пауза"
  EXPECT_STREQ(GetKeyConfigActionName(20), "");
}

}  // namespace
