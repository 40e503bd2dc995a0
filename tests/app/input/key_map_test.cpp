/*
 * Tests the key maps of both players and the menus: their default keys, the bindings chosen for a
 * controller model, which controller each player gets, and the files the maps are stored in. A
 * test scripts the attached controllers first and then starts input, because the bindings depend
 * on what is attached at that moment. It then fills, edits, writes or reads a map and compares
 * copies of its entries. The maps and the table of configured controllers are shared state reached
 * through global accessors, so the tests often plant a wrong value before a call to prove that the
 * call replaced it.
 */
#include "app/input/key_map.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/input/input_system.h"
#include "platform/disk_space.h"
#include "platform/headless/headless_script.h"
#include "platform/input.h"
#include "platform/text_cp1251.h"
#include "tests/app/input/test_input_fixture.h"

namespace {

using namespace input_test;

// The malformed-file cases' records bind entry k to the key with scan code 0x50 + k.
S_INPUT_SOURCE FileKey(uint32_t k) { return Key(static_cast<int32_t>(0x50 + k)); }

// Adds access to the shared maps under their mutex. Tests work on copies, so no lock is held while
// they compare entries or call the key-map functions.
class KeyMapTest : public CInputTest {
 protected:
  // Copies of a map's entries, taken under the lock.
  std::vector<S_KEY_BINDING> Entries(uint32_t dwMap) {
    // The returned vector is built before the lock is released, so the count and the entries
    // belong to the same state of the map.
    CKeyMapLock lock(GetKeyMapMutex());
    const S_PLAYER_PAD& pad = GetKeyMap(dwMap);
    return std::vector<S_KEY_BINDING>(pad.entries, pad.entries + pad.count);
  }
  // Does no bounds check: the entry must lie below the map's current count, which Allocate can
  // change.
  void SetEntry(uint32_t dwMap, uint32_t dwEntry, const S_KEY_BINDING& binding) {
    CKeyMapLock lock(GetKeyMapMutex());
    GetKeyMap(dwMap).entries[dwEntry] = binding;
  }
  // Leaves flag and analogSign at the defaults of S_KEY_BINDING. Without a second argument the
  // controller half is an unset source, so a binding made this way replaces both halves of an
  // entry.
  static S_KEY_BINDING Binding(const S_INPUT_SOURCE& keyboard, const S_INPUT_SOURCE& controller = S_INPUT_SOURCE{}) {
    S_KEY_BINDING binding;
    binding.keyboard = keyboard;
    binding.controller = controller;
    return binding;
  }
  // Expects the map to hold player 1's defaults for a generic controller 0 (or none).
  void ExpectDefaultMap1(bool bWithPad) {
    const auto entries = Entries(0);
    // A failed ASSERT leaves only this helper, not the test that called it, but it does stop the
    // indexing below from running past a short map.
    ASSERT_EQ(entries.size(), kPlayerKeyCount);
    EXPECT_TRUE(SameSource(entries[kKeyMoveForward].keyboard, Key(plat::DIK_W)));
    EXPECT_TRUE(SameSource(entries[kKeyResetCamera].keyboard, Key(plat::DIK_R)));
    // The controller entries tell the two cases apart: a generic controller 0 puts button 0 on
    // normal attack, while without a controller that half is unset.
    if (bWithPad) {
      EXPECT_TRUE(SameSource(entries[kKeyNormalAttack].controller, Button(0, 0)));
      EXPECT_TRUE(SameSource(entries[kKeyCallHorse].controller, Hat(0, kHatDown)));
    } else {
      EXPECT_EQ(entries[kKeyNormalAttack].controller.device, kInputDeviceNone);
    }
  }
};

TEST_F(KeyMapTest, DefaultKeyboardMaps) {
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  SetDefaultKeyMap1();
  SetDefaultKeyMap2();
  SetDefaultMenuMap();
  const int32_t kNone = -1;
  // One row per map, in entry order. The menu map has 18 entries, so its row is two short of the
  // 20 columns; those two are zero-filled and never compared, because the loop runs over the map's
  // own size.
  const int32_t expected[kKeyMapCount][kPlayerKeyCount] = {
      {plat::DIK_W, plat::DIK_S, plat::DIK_A, plat::DIK_D, plat::DIK_ESCAPE, plat::DIK_SLASH, plat::DIK_M,
       plat::DIK_L, plat::DIK_N, plat::DIK_J, plat::DIK_I, plat::DIK_LSHIFT, plat::DIK_O, plat::DIK_COMMA,
       plat::DIK_PERIOD, plat::DIK_T, plat::DIK_G, plat::DIK_F, plat::DIK_H, plat::DIK_R},
      {plat::DIK_UP, plat::DIK_DOWN, plat::DIK_LEFT, plat::DIK_RIGHT, plat::DIK_F9, plat::DIK_SUBTRACT,
       plat::DIK_NUMPAD2, plat::DIK_NUMPAD6, plat::DIK_NUMPAD1, plat::DIK_NUMPAD4, plat::DIK_NUMPAD8,
       plat::DIK_RCONTROL, plat::DIK_NUMPAD9, plat::DIK_DIVIDE, plat::DIK_MULTIPLY, plat::DIK_HOME, plat::DIK_END,
       plat::DIK_DELETE, plat::DIK_NEXT, plat::DIK_INSERT},
      {plat::DIK_LSHIFT, plat::DIK_TAB, plat::DIK_ESCAPE, plat::DIK_RETURN, plat::DIK_NEXT, plat::DIK_DELETE,
       plat::DIK_END, plat::DIK_HOME, plat::DIK_SPACE, kNone, plat::DIK_F12, plat::DIK_UP, plat::DIK_DOWN,
       plat::DIK_LEFT, plat::DIK_RIGHT, kNone, kNone, kNone},
  };
  for (uint32_t m = 0; m < kKeyMapCount; ++m) {
    const auto entries = Entries(m);
    // Must be an ASSERT, since the size also bounds the index into the expected row.
    ASSERT_EQ(entries.size(), m == kMenuKeyMap ? kMenuKeyCount : kPlayerKeyCount);
    EXPECT_FALSE(GetKeyMap(m).assigned);
    for (uint32_t e = 0; e < entries.size(); ++e) {
      SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(e));
      EXPECT_EQ(entries[e].flag, 1);
      EXPECT_EQ(entries[e].analogSign, 0);
      if (expected[m][e] == kNone)
        EXPECT_EQ(entries[e].keyboard.device, kInputDeviceNone);
      else
        EXPECT_TRUE(SameSource(entries[e].keyboard, Key(expected[m][e])));
      // The menus use the controller half of entry 3 for a second keyboard key, so a source's
      // device decides what it is, not the half it sits in.
      if (m == kMenuKeyMap && e == 3)
        EXPECT_TRUE(SameSource(entries[e].controller, Key(plat::DIK_NUMPADENTER)));
      else
        EXPECT_EQ(entries[e].controller.device, kInputDeviceNone);
    }
  }
}

// A headless run's key script can press every key of the default maps, so either
// player's controls and the menus can be scripted.
TEST_F(KeyMapTest, EveryDefaultKeyHasAKeyScriptName) {
  ApplyDefaultKeyMap(0);
  ApplyDefaultKeyMap(1);
  ApplyDefaultKeyMap(kMenuKeyMap);
  // Same order as the maps' entries. A null pointer marks an entry without a default key, and each
  // row must be exactly as long as its map.
  const std::vector<std::vector<const char*>> kNames = {
      {"W", "S", "A", "D", "Escape", "Slash", "M", "L", "N", "J", "I", "LShift", "O", "Comma", "Period", "T", "G",
       "F", "H", "R"},
      {"Up", "Down", "Left", "Right", "F9", "KeypadMinus", "Keypad2", "Keypad6", "Keypad1", "Keypad4", "Keypad8",
       "RCtrl", "Keypad9", "KeypadDivide", "KeypadMultiply", "Home", "End", "Delete", "PageDown", "Insert"},
      {"LShift", "Tab", "Escape", "Return", "PageDown", "Delete", "End", "Home", "Space", nullptr, "F12", "Up", "Down",
       "Left", "Right", nullptr, nullptr, nullptr},
  };
  for (uint32_t m = 0; m < kKeyMapCount; ++m) {
    const auto entries = Entries(m);
    ASSERT_EQ(entries.size(), kNames[m].size());
    for (uint32_t e = 0; e < entries.size(); ++e) {
      SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(e));
      if (kNames[m][e] == nullptr) {
        EXPECT_EQ(entries[e].keyboard.device, kInputDeviceNone);
        // Skipping here keeps the null name from reaching the lookup and the output stream.
        continue;
      }
      ASSERT_EQ(entries[e].keyboard.device, kInputDeviceKeyboard);
      EXPECT_EQ(plat::HeadlessKeyScanCode(kNames[m][e]), entries[e].keyboard.index) << kNames[m][e];
    }
  }
  // Checked apart from the loop, which looks only at keyboard halves, while this key is stored in
  // the controller half.
  EXPECT_EQ(plat::HeadlessKeyScanCode("KeypadEnter"), Entries(kMenuKeyMap)[3].controller.index)
      << "the menus' second confirm key";
}

// The controller bindings each known model gets.
TEST_F(KeyMapTest, KnownControllerTable) {
  struct S_NAME {
    const char* pName;
    int32_t iType;
  };
  // Names must match exactly, including case and spaces: "USB Joystick " with its trailing space
  // is type 7, and without it the name falls back to type 0. Type 0 is the answer for every
  // unlisted name here, and row 0 of the button table holds its generic layout.
  const S_NAME names[] = {
      {"ELECOM JC-U1512F/V series", 1},
      {"JC-PS101U", 2},
      {"ELECOM JC-PS101U series", 2},
      {"JC-PS102U", 2},
      {"ELECOM JC-PS102U series", 2},
      {"XUSB Gamepad (Controller)", 3},
      {"SANWA SUPPLY USB GAMEPAD", 4},
      {"JY-P60U Series MICRO GRIP2", 4},
      {"USB,4-Axis,12-Button with POV", 5},
      {"JY-P58U Series MICRO GRIP Pro", 6},
      {"JY-P59U Series MICRO GRIP Pro", 6},
      {"USB Joystick ", 7},
      {"Logitech ChillStream", 8},
      {"USB Dual Vibration Joystick - Twin", 9},
      {"Controller (XBOX 360 For Windows)", 10},
      {"XBOX 360 For Windows (Controller)", 10},
      {"Controller (Xbox 360 Wireless Receiver for Windows)", 10},
      {"USB Joystick", 0},
      {"JC-U1012V", 0},
      {"JC - U912V vibration game pad", 0},
      {"JC-U1012F", 0},
      {"Game VIB Joystick", 0},
      {"logitech chillstream", 0},
      {"", 0},
  };
  // Entries by column: normal attack, power attack, jump, Ravok attack, block, dodge,
  // special attack, map, reset the camera, name / life, pause.
  const uint32_t kEntries[11] = {9, 10, 6, 7, 11, 12, 8, 14, 19, 13, 4};
  // Indexed by type, then by the columns of kEntries; -1 means no button. For example, type 2 has
  // button 2 in column 2, so entry 6 must hold button 2 of controller 0. Types 3 and 10 both have
  // -1 in columns 6 and 7, but only type 10 fills those entries with an axis instead.
  const int32_t kButtons[11][11] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11},  {2, 3, 0, 1, 4, 5, 6, 7, 11, 8, 9},
      {3, 0, 2, 1, 6, 7, 4, 5, 11, 9, 8},   {2, 3, 0, 1, 4, 5, -1, -1, 9, 6, 7},
      {3, 2, 1, 0, 4, 6, 5, 7, 11, 8, 9},   {2, 3, 0, 1, 4, 5, 6, 7, 11, 8, 9},
      {1, 3, 0, 2, 4, 6, 5, 7, 11, 8, 9},   {3, 2, 1, 0, 6, 8, 7, 9, 11, 4, 5},
      {2, 3, 1, 0, 4, 5, 10, 11, 9, 7, 6},  {2, 3, 0, 1, 4, 5, 6, 7, 11, 8, 9},
      {2, 3, 1, 0, 4, 5, -1, -1, 9, 6, 7},
  };
  for (const S_NAME& name : names) {
    SCOPED_TRACE(name.pName);
    EXPECT_EQ(GetKnownPadType(name.pName), name.iType);

    // Clears the controller of the previous row, so that the new one is again controller 0, which
    // every expected source below names.
    Script().Reset();
    // Four axes, sixteen buttons and one hat cover the whole table; the highest button used is 14,
    // for type 9.
    Script().AttachPad(name.pName, 4, 16, 1, false);
    ASSERT_TRUE(InitInput(nullptr, TestWindow()));
    ApplyDefaultKeyMap(0);
    EXPECT_EQ(GetConfiguredControllers()[0], 0);
    const auto entries = Entries(0);
    const int32_t t = name.iType;
    for (int c = 0; c < 11; ++c) {
      const S_INPUT_SOURCE& source = entries[kEntries[c]].controller;
      if (t == 10 && (c == 6 || c == 7)) continue;  // replaced by the triggers below
      // An unset source must have index 0 as well as no device, so no leftover button number stays
      // in the entry.
      if (kButtons[t][c] < 0) {
        EXPECT_EQ(source.device, kInputDeviceNone) << c;
        EXPECT_EQ(source.index, 0) << c;
      } else {
        EXPECT_TRUE(SameSource(source, Button(0, kButtons[t][c]))) << c;
      }
    }
    EXPECT_TRUE(SameSource(entries[kKeyCallHorse].controller, t == 9 ? Button(0, 14) : Hat(0, kHatDown)));
    // The movement stick is the same for each type: axis 1 is forward and back, axis 0 left and
    // right, and the sign picks the direction.
    EXPECT_TRUE(SameSource(entries[kKeyMoveForward].controller, Axis(0, 1, kAxisNegative)));
    EXPECT_TRUE(SameSource(entries[kKeyMoveBack].controller, Axis(0, 1, kAxisPositive)));
    EXPECT_TRUE(SameSource(entries[kKeyMoveLeft].controller, Axis(0, 0, kAxisNegative)));
    EXPECT_TRUE(SameSource(entries[kKeyMoveRight].controller, Axis(0, 0, kAxisPositive)));
    // Axis 2 turns the camera on the other types. Here its two signs carry the triggers, so it
    // cannot serve the camera too.
    if (t == 10) {
      // No camera on the controller; the triggers on axis 2 are map and special attack.
      for (uint32_t e = kKeyCameraUp; e <= kKeyCameraRight; ++e)
        EXPECT_EQ(entries[e].controller.device, kInputDeviceNone) << e;
      EXPECT_TRUE(SameSource(entries[kKeyMap].controller, Axis(0, 2, kAxisNegative)));
      EXPECT_TRUE(SameSource(entries[kKeySpecialAttack].controller, Axis(0, 2, kAxisPositive)));
    } else {
      EXPECT_TRUE(SameSource(entries[kKeyCameraUp].controller, Axis(0, 3, kAxisNegative)));
      EXPECT_TRUE(SameSource(entries[kKeyCameraDown].controller, Axis(0, 3, kAxisPositive)));
      EXPECT_TRUE(SameSource(entries[kKeyCameraLeft].controller, Axis(0, 2, kAxisNegative)));
      EXPECT_TRUE(SameSource(entries[kKeyCameraRight].controller, Axis(0, 2, kAxisPositive)));
    }
    // The keyboard half stays.
    EXPECT_TRUE(SameSource(entries[kKeyNormalAttack].keyboard, Key(plat::DIK_J)));
    // Ends this row's input session, so the next InitInput starts with the controller scripted for
    // the next row.
    ReleaseInput();
  }
}

// A player gets the first controller that the other has not claimed in the configured table, so
// the result depends on who is set up first.
TEST_F(KeyMapTest, EachPlayerGetsAControllerTheOtherHasNotConfigured) {
  Script().AttachPad("A", 4, 12, 1, false);
  Script().AttachPad("B", 4, 12, 1, false);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  ApplyDefaultKeyMap(0);
  ApplyDefaultKeyMap(1);
  EXPECT_EQ(GetConfiguredControllers()[0], 0);
  EXPECT_EQ(GetConfiguredControllers()[1], 1);
  // A controller source's device is the controller's index, so 1 here means the second controller.
  EXPECT_EQ(Entries(1)[kKeyNormalAttack].controller.device, 1);
  // Set up in the other order, the controllers change hands.
  GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
  // Player 2 goes first and takes controller 0, which leaves controller 1 for player 1. The claims
  // were cleared above, since existing ones would affect the choice.
  EXPECT_TRUE(ApplyKnownPadDefaults(1));
  EXPECT_TRUE(ApplyKnownPadDefaults(0));
  EXPECT_EQ(GetConfiguredControllers()[1], 0);
  EXPECT_EQ(GetConfiguredControllers()[0], 1);
  ReleaseInput();

  Script().Reset();
  Script().AttachPad("A", 4, 12, 1, false);
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  // Both players start without a claim, whatever the part above left in the table.
  GetConfiguredControllers()[0] = GetConfiguredControllers()[1] = kNoController;
  ApplyDefaultKeyMap(0);
  ApplyDefaultKeyMap(1);
  EXPECT_EQ(GetConfiguredControllers()[0], 0);
  EXPECT_EQ(GetConfiguredControllers()[1], kNoController);
  // With the only controller claimed by player 1, player 2's map keeps no controller source at all
  // rather than sharing it.
  for (const S_KEY_BINDING& binding : Entries(1)) EXPECT_EQ(binding.controller.device, kInputDeviceNone);
  ReleaseInput();

  Script().Reset();
  ASSERT_TRUE(InitInput(nullptr, TestWindow()));
  // A claim on a controller that is not attached must not survive: the call reports failure and
  // resets the claim.
  GetConfiguredControllers()[0] = 3;
  EXPECT_FALSE(ApplyKnownPadDefaults(0));
  EXPECT_EQ(GetConfiguredControllers()[0], kNoController);
}

// --- files -----------------------------------------------------------------------------

TEST_F(KeyMapTest, WriteThenReadRoundTrips) {
  Script().AttachPad("Logitech ChillStream", 4, 12, 1, true, 2);
  StartInput();
  ASSERT_TRUE(GetKeyMap(0).assigned);
  // These two entries differ from the defaults in every part a record stores: a hat, an axis, a
  // missing keyboard half and a nonzero analog sign.
  S_KEY_BINDING custom = Binding(Key(plat::DIK_Q), Hat(0, kHatLeft));
  custom.analogSign = 1;
  SetEntry(0, kKeyJump, custom);
  SetEntry(0, kKeyBlock, Binding(S_INPUT_SOURCE{}, Axis(0, 3, kAxisEither)));
  const auto before = Entries(0);

  EXPECT_FALSE(WriteKeyMapFile(0)) << "the key-map folder does not exist yet: nothing is written";
  EXPECT_FALSE(fs::exists(m_docs.KeyMapPath(0)));
  // Writing does not create the folder; a failed read does, as
  // MissingFileGivesTheDefaultsAndMakesTheFolder shows.
  fs::create_directories(m_docs.KeyMapFolder());
  EXPECT_TRUE(WriteKeyMapFile(0));
  EXPECT_TRUE(WriteKeyMapFile(1));
  EXPECT_TRUE(WriteKeyMapFile(kMenuKeyMap));
  // The size is a 20-byte header plus 44 bytes for each entry: 20 + 44 * 20 = 900 for a player and
  // 20 + 44 * 18 = 812 for the menus.
  EXPECT_EQ(fs::file_size(m_docs.KeyMapPath(0)), 900u);
  EXPECT_EQ(fs::file_size(m_docs.KeyMapPath(1)), 900u);
  EXPECT_EQ(fs::file_size(m_docs.KeyMapPath(kMenuKeyMap)), 812u);
  // A temporary file left over from writing would show up here through its other extension.
  for (const auto& item : fs::directory_iterator(m_docs.KeyMapFolder()))
    EXPECT_EQ(item.path().extension(), ".dat") << item.path();

  // The layout: header, then the entry index and the binding of each record.
  const Bytes bytes = m_docs.ReadKeyMap(0);
  // Numbers are stored with the low byte first. Building them from bytes makes the check
  // independent of the machine's byte order: 84 03 00 00 reads as 0x384, which is 900.
  const auto U32 = [&](size_t n) {
    return uint32_t{bytes[n]} | uint32_t{bytes[n + 1]} << 8 | uint32_t{bytes[n + 2]} << 16 |
           uint32_t{bytes[n + 3]} << 24;
  };
  // The five header fields are the assigned flag, the map's own controller, the entry count, and
  // the configured controllers of players 1 and 2.
  EXPECT_EQ(U32(0), 1u);
  EXPECT_EQ(U32(4), 0u);
  EXPECT_EQ(U32(8), 20u);
  EXPECT_EQ(U32(12), 0u);
  EXPECT_EQ(U32(16), static_cast<uint32_t>(kNoController));
  // Records follow the header directly. Each has a 4-byte entry index and a 40-byte binding, in
  // which the two 16-byte sources start at record offsets 12 and 28.
  const size_t nJump = 20 + 44 * kKeyJump;
  EXPECT_EQ(U32(nJump), kKeyJump);
  EXPECT_EQ(bytes[nJump + 4], 1);                              // flag
  EXPECT_EQ(U32(nJump + 8), 1u);                               // analog sign
  EXPECT_EQ(U32(nJump + 12), uint32_t{kInputDeviceKeyboard});  // keyboard source
  EXPECT_EQ(U32(nJump + 24), uint32_t{plat::DIK_Q});
  EXPECT_EQ(U32(nJump + 28), 0u);                              // controller source
  EXPECT_EQ(bytes[nJump + 33], 1);                             // isHat
  EXPECT_EQ(U32(nJump + 40), uint32_t(kHatLeft));

  // Spoils the entries, the assigned flag and the claim in memory. Otherwise the comparison below
  // would pass even if reading changed nothing.
  ApplyDefaultKeyMap(0);
  GetKeyMap(0).assigned = false;
  GetConfiguredControllers()[0] = kNoController;
  ASSERT_TRUE(ReadKeyMapFile(0));
  const auto after = Entries(0);
  ASSERT_EQ(after.size(), before.size());
  for (uint32_t e = 0; e < after.size(); ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(after[e].flag, before[e].flag);
    EXPECT_EQ(after[e].analogSign, before[e].analogSign);
    EXPECT_TRUE(SameSource(after[e].keyboard, before[e].keyboard));
    EXPECT_TRUE(SameSource(after[e].controller, before[e].controller));
  }
  EXPECT_TRUE(GetKeyMap(0).assigned);
  EXPECT_EQ(GetKeyMap(0).controllerIndex, 0);
  EXPECT_EQ(GetConfiguredControllers()[0], 0);
}

TEST_F(KeyMapTest, AWriteThatCannotBeMadeSaysSoAndKeepsTheOldFile) {
  StartInput();
  fs::create_directories(m_docs.KeyMapFolder());
  ASSERT_TRUE(WriteKeyMapFile(0));
  const Bytes before = m_docs.ReadKeyMap(0);
  ASSERT_EQ(before.size(), 900u);
  // A player's file has a fixed size, so a map of 19 entries is refused, and the file already
  // there must stay untouched.
  GetKeyMap(0).Allocate(19);
  EXPECT_FALSE(WriteKeyMapFile(0)) << "a map of the wrong size";
  EXPECT_EQ(m_docs.ReadKeyMap(0), before);
  EXPECT_FALSE(WriteKeyMapFile(7)) << "no such map";

  // A full disk: the file is cut short, so the old one stays and no temporary is left.
  SetDefaultKeyMap1();
  // Makes the map differ from the stored file. Only then does an unchanged file prove that the old
  // one was kept, and a changed one that the last write went through.
  SetEntry(0, 0, Binding(Key(plat::DIK_Z)));
  // 899 is one byte less than the file needs, so even a nearly complete write must count as
  // failed.
  for (int64_t nFree : {0, 899}) {
    plat::SetDiskFreeBytes(nFree);
    EXPECT_FALSE(WriteKeyMapFile(0)) << nFree << " bytes free";
    // Lifts the limit before the checks, so it cannot affect them or the next round.
    plat::SetDiskFreeBytes(-1);
    EXPECT_EQ(m_docs.ReadKeyMap(0), before) << nFree << " bytes free";
    EXPECT_FALSE(fs::exists(fs::path(m_docs.KeyMapFolder()) / "inputmap1.tmp")) << nFree << " bytes free";
  }
  plat::SetDiskFreeBytes(900);
  EXPECT_TRUE(WriteKeyMapFile(0)) << "exactly the room it needs";
  plat::SetDiskFreeBytes(-1);
  EXPECT_NE(m_docs.ReadKeyMap(0), before);

  // A read-only folder: no file can be made, and the old one stays.
  if (::geteuid() == 0) return;  // permissions do not bind the superuser
  const Bytes written = m_docs.ReadKeyMap(0);
  // Without write permission on the folder no new file can be created in it, though an existing
  // one could still be overwritten in place. The expected failure therefore also shows that
  // writing goes through a new file.
  fs::permissions(m_docs.KeyMapFolder(), fs::perms::owner_write, fs::perm_options::remove);
  SetEntry(0, 0, Binding(Key(plat::DIK_X)));
  EXPECT_FALSE(WriteKeyMapFile(0));
  // Restored at once, because files in the folder can be neither created nor removed without it.
  fs::permissions(m_docs.KeyMapFolder(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(m_docs.ReadKeyMap(0), written);
}

TEST_F(KeyMapTest, MissingFileGivesTheDefaultsAndMakesTheFolder) {
  Script().AttachPad("Pad", 4, 12, 1, false);
  StartInput();
  SetEntry(0, 0, Binding(Key(plat::DIK_Z)));
  // False means that no file was used, not that the map is unusable: it now holds the defaults,
  // including those for the attached controller.
  EXPECT_FALSE(ReadKeyMapFile(0));
  ExpectDefaultMap1(true);
  EXPECT_TRUE(fs::is_directory(m_docs.KeyMapFolder()));

  // Without a documents folder the map is left as it is.
  SetEntry(0, 0, Binding(Key(plat::DIK_Z)));
  plat::SetDocumentsFolderOverride("");
  EXPECT_FALSE(ReadKeyMapFile(0));
  EXPECT_TRUE(SameSource(Entries(0)[0].keyboard, Key(plat::DIK_Z)));
  EXPECT_FALSE(WriteKeyMapFile(0));
}

// Malformed files: each row builds a file from player 1's written map, spoils it, and
// reads it back on a machine with one 4-axis, 12-button, one-hat controller.
TEST_F(KeyMapTest, MalformedFilesGiveTheDefaultsOrLoseOnlyTheBadRecords) {
  Script().AttachPad("Pad", 4, 12, 1, true, 2);
  StartInput();

  // kDefaults means the read returns false and the whole map is reset. kLoaded means it returns
  // true, even if some records were dropped.
  enum class EOutcome { kDefaults, kLoaded };
  // The callbacks are plain function pointers, so the lambdas in the table cannot capture
  // anything. A null pfnCheck means there is nothing to check beyond the outcome.
  struct S_CASE {
    const char* pName;
    void (*pfnSpoil)(CKeyMapImage& image);
    EOutcome outcome;
    void (*pfnCheck)(const std::vector<S_KEY_BINDING>& entries);
  };
  const S_CASE cases[] = {
      {"well formed", [](CKeyMapImage&) {}, EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         for (uint32_t k = 0; k < kPlayerKeyCount; ++k) EXPECT_TRUE(SameSource(e[k].keyboard, FileKey(k))) << k;
       }},
      {"one byte short", [](CKeyMapImage& i) { i.bytes().pop_back(); }, EOutcome::kDefaults, nullptr},
      {"one byte long", [](CKeyMapImage& i) { i.bytes().push_back(0); }, EOutcome::kDefaults, nullptr},
      {"empty", [](CKeyMapImage& i) { i.bytes().clear(); }, EOutcome::kDefaults, nullptr},
      {"menu-map size", [](CKeyMapImage& i) { i.bytes().resize(812); }, EOutcome::kDefaults, nullptr},
      {"count below 20: defaults, then the first records", [](CKeyMapImage& i) { i.Put(8, 5); }, EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         // A count below 20 starts from the defaults and lays the stored records over them, so
         // entries 5 to 19 keep both their default keys and their controller bindings.
         for (uint32_t k = 0; k < 5; ++k) EXPECT_TRUE(SameSource(e[k].keyboard, FileKey(k))) << k;
         EXPECT_TRUE(SameSource(e[5].keyboard, Key(plat::DIK_SLASH)));
         EXPECT_TRUE(SameSource(e[5].controller, Hat(0, kHatDown)));  // known-controller defaults
         EXPECT_TRUE(SameSource(e[19].keyboard, Key(plat::DIK_R)));
       }},
      {"count 0", [](CKeyMapImage& i) { i.Put(8, 0); }, EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) { EXPECT_TRUE(SameSource(e[0].keyboard, Key(plat::DIK_W))); }},
      {"count above 20: at most the map's entries", [](CKeyMapImage& i) { i.Put(8, 21); }, EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         // A 21st record would end at 20 + 44 * 21 = 944, past the 900 bytes of the file, so the
         // count is capped at the map's 20 entries.
         for (uint32_t k = 0; k < kPlayerKeyCount; ++k) EXPECT_TRUE(SameSource(e[k].keyboard, FileKey(k))) << k;
       }},
      {"count 0xFFFFFFFF", [](CKeyMapImage& i) { i.Put(8, 0xFFFFFFFF); }, EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) { EXPECT_TRUE(SameSource(e[19].keyboard, FileKey(19))); }},
      {"entry index 20 and 0xFFFFFFFF are skipped",
       [](CKeyMapImage& i) {
         // The entry index is the first field of a record, here at 20 + 44 * 3 = 152. Index 20 is
         // one past the last entry.
         i.Put(20 + 44 * 3, 20);
         i.Put(20 + 44 * 4, 0xFFFFFFFF);
       },
       EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         // With a full count the map starts from unset entries instead of the defaults, so a
         // skipped record leaves a gap.
         EXPECT_EQ(e[3].keyboard.device, kInputDeviceNone);  // fresh entries, nothing stored
         EXPECT_EQ(e[4].keyboard.device, kInputDeviceNone);
         EXPECT_TRUE(SameSource(e[5].keyboard, FileKey(5)));
       }},
      {"a record may name another entry",
       [](CKeyMapImage& i) { i.Put(20 + 44 * 3, 0); }, EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         // Records are applied in file order, so record 3 overwrites what record 0 stored in entry
         // 0, and no record is left for entry 3.
         EXPECT_TRUE(SameSource(e[0].keyboard, FileKey(3)));
         EXPECT_EQ(e[3].keyboard.device, kInputDeviceNone);
       }},
      {"device 99, scan code 300, negative scan code",
       [](CKeyMapImage& i) {
         i.Put(24 + 8, 99);                    // record 0: keyboard source device
         // The keyboard index lies 24 bytes into a record: 4 for the entry index and 20 within the
         // binding. For record 1 that is 20 + 44 + 24 = 88.
         i.Put(20 + 44 * 1 + 4 + 20, 300);     // record 1: keyboard index
         i.Put(20 + 44 * 2 + 4 + 20, -1);      // record 2: keyboard index
       },
       EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         for (uint32_t k = 0; k < 3; ++k) {
           // A bad source is cleared as a whole, so the index reads 0 and not the rejected 300 or
           // -1.
           EXPECT_EQ(e[k].keyboard.device, kInputDeviceNone) << k;
           EXPECT_EQ(e[k].keyboard.index, 0) << k;
         }
         EXPECT_TRUE(SameSource(e[3].keyboard, FileKey(3)));
       }},
      {"controller objects the controller does not have",
       [](CKeyMapImage& i) {
         // One binding is reused for all eight records, so each carries the key FileKey(0); the
         // check below therefore compares every entry with that key and not with its own.
         S_KEY_BINDING b;
         b.keyboard = FileKey(0);
         b.controller = Button(0, 12);  // 12 buttons: 0..11
         i.SetRecord(0, 0, b);
         b.controller = Axis(0, 4, kAxisPositive);  // 4 axes
         i.SetRecord(1, 1, b);
         b.controller = Button(0, -1);
         i.SetRecord(2, 2, b);
         b.controller = Hat(0, 4);
         i.SetRecord(3, 3, b);
         b.controller = Button(1, 0);  // no second controller
         i.SetRecord(4, 4, b);
         // The last valid button and axis, 11 of 12 and 3 of 4, must still pass next to the
         // numbers just rejected.
         b.controller = Button(0, 11);
         i.SetRecord(5, 5, b);
         b.controller = Axis(0, 3, kAxisEither);
         i.SetRecord(6, 6, b);
         b.controller = Hat(0, kHatRight);
         i.SetRecord(7, 7, b);
       },
       EOutcome::kLoaded,
       [](const std::vector<S_KEY_BINDING>& e) {
         for (uint32_t k = 0; k < 5; ++k) {
           EXPECT_EQ(e[k].controller.device, kInputDeviceNone) << k;
           EXPECT_TRUE(SameSource(e[k].keyboard, FileKey(0))) << k;  // the keyboard half survives
         }
         EXPECT_TRUE(SameSource(e[5].controller, Button(0, 11)));
         EXPECT_TRUE(SameSource(e[6].controller, Axis(0, 3, kAxisEither)));
         EXPECT_TRUE(SameSource(e[7].controller, Hat(0, kHatRight)));
       }},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pName);
    CKeyMapImage image;
    // The arguments are the record's position, the entry index stored in it, and the binding. All
    // three agree until the row's callback changes something.
    for (uint32_t k = 0; k < kPlayerKeyCount; ++k) image.SetRecord(k, k, Binding(FileKey(k)));
    c.pfnSpoil(image);
    m_docs.WriteKeyMap(0, image.bytes());
    // Planted so that entry 0 shows whether the read replaced the map.
    SetEntry(0, 0, Binding(Key(plat::DIK_Z)));
    EXPECT_EQ(ReadKeyMapFile(0), c.outcome == EOutcome::kLoaded);
    if (c.outcome == EOutcome::kDefaults) ExpectDefaultMap1(true);
    // Guards the callbacks, which index up to entry 19 without checking.
    ASSERT_EQ(GetKeyMap(0).count, kPlayerKeyCount);
    if (c.pfnCheck) c.pfnCheck(Entries(0));
  }
}

// The header's own controller is kept for an assigned map only if it is attached and can vibrate.
// Failing that, both the flag and the index are reset, yet the file still counts as loaded.
TEST_F(KeyMapTest, StoredOwnControllerIsKeptOnlyWhenPresentWithVibration) {
  Script().AttachPad("Shaker", 4, 12, 1, true, 2);
  Script().AttachPad("Still", 4, 12, 1, false);
  StartInput();
  struct S_CASE {
    bool bAssigned;
    int32_t iController;
    bool bAssignedAfter;
    int32_t iControllerAfter;
  };
  const S_CASE cases[] = {
      {true, 0, true, 0},             // present, vibrates
      {true, 1, false, kNoController},  // present, no effect
      {true, 5, false, kNoController},  // not attached
      {true, -2, false, kNoController},
      {false, 1, false, 1},            // not assigned: stored as it is
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.iController);
    CKeyMapImage image;
    // The last two arguments are the configured controllers of players 1 and 2. They are
    // deliberately crossed, so a mix-up would show in the checks below.
    image.SetHeader(c.bAssigned, c.iController, kPlayerKeyCount, 1, 0);
    m_docs.WriteKeyMap(0, image.bytes());
    ASSERT_TRUE(ReadKeyMapFile(0));
    EXPECT_EQ(GetKeyMap(0).assigned, c.bAssignedAfter);
    EXPECT_EQ(GetKeyMap(0).controllerIndex, c.iControllerAfter);
    // Reading player 1's file sets the claims of both players, so it also replaces what player 2
    // had configured.
    EXPECT_EQ(GetConfiguredControllers()[0], 1);
    EXPECT_EQ(GetConfiguredControllers()[1], 0);
  }
  // With the vibration-off setting the player's controller is not bound.
  CKeyMapImage image;
  // No own controller is stored, so the index 1 expected at the end can only come from player 1's
  // configured controller.
  image.SetHeader(false, kNoController, kPlayerKeyCount, 1, kNoController);
  m_docs.WriteKeyMap(0, image.bytes());
  ASSERT_TRUE(ReadKeyMapFile(0));
  SetPlayerPadMode(0, 1);
  EXPECT_FALSE(GetKeyMap(0).assigned);
  // Going back to mode 0 binds the configured controller again without rereading the file.
  SetPlayerPadMode(0, 0);
  EXPECT_TRUE(GetKeyMap(0).assigned);
  EXPECT_EQ(GetKeyMap(0).controllerIndex, 1);
}

}  // namespace
