/*
 * Checks that input scripted on one thread reaches buffered devices read on another thread,
 * complete and in order. The main thread resets the shared script, attaches a pad, then creates
 * and acquires a keyboard and a pad device with generous buffers. A feeder thread presses and
 * releases one key and one button in strict turn while the main thread keeps draining events and
 * state snapshots. Once the feeder is joined, a last drain empties the buffers, so counts, values
 * and sequence numbers can be compared exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/input.h"
#include "tests/platform/test_virtual_clock.h"

namespace {

using plat::input::Script;

// A made-up, non-null handle; no window stands behind it.
plat::HWND TestWindow() { return reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000)); }

// A test thread feeds keys and buttons while the main thread reads the devices the way
// a frame loop does: nothing is lost or reordered while the buffers have room.
TEST(InputThreadsTest, ScriptFeedsWhileTheProgramReads) {
  Script().Reset();
  const auto pad = Script().AttachPad("USB Joystick ", 2, 4, 1, false);
  void* pObject = nullptr;
  ASSERT_EQ(plat::DirectInput8Create(nullptr, plat::DIRECTINPUT_VERSION, plat::IID_IDirectInput8A, &pObject, nullptr),
            plat::DI_OK);
  auto* pInput = static_cast<plat::IDirectInput8A*>(pObject);

  constexpr uint32_t kRounds = 2000;
  plat::DIPROPDWORD size{};
  size.diph = {sizeof(size), sizeof(size.diph), 0, plat::DIPH_DEVICE};
  // Each device gets two events a round, 4000 in all, and 4 * 2000 + 8 = 8008 is more than twice
  // that.
  size.dwData = 4 * kRounds + 8;  // room for everything the feeder makes
  plat::IDirectInputDevice8A* pKeyboard = nullptr;
  plat::IDirectInputDevice8A* pPad = nullptr;
  ASSERT_EQ(pInput->CreateDevice(plat::GUID_SysKeyboard, &pKeyboard, nullptr), plat::DI_OK);
  ASSERT_EQ(pInput->CreateDevice(Script().PadInstance(pad), &pPad, nullptr), plat::DI_OK);
  for (plat::IDirectInputDevice8A* pDevice : {pKeyboard, pPad}) {
    ASSERT_EQ(pDevice->SetDataFormat(pDevice == pKeyboard ? &plat::c_dfDIKeyboard : &plat::c_dfDIJoystick2),
              plat::DI_OK);
    ASSERT_EQ(pDevice->SetCooperativeLevel(TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND),
              plat::DI_OK);
    // DirectInput accepts a buffer size only while the device is unacquired, so this has to come
    // before Acquire.
    ASSERT_EQ(pDevice->SetProperty(plat::DIPROP_BUFFERSIZE, &size.diph), plat::DI_OK);
    ASSERT_EQ(pDevice->Acquire(), plat::DI_OK);
  }

  std::atomic<bool> bDone{false};
  plat::HANDLE hFeeder = plat_test::StartThread([&]() -> uint32_t {
    for (uint32_t i = 0; i < kRounds; ++i) {
      Script().PressKey(plat::DIK_SPACE);
      Script().SetButton(pad, 1, true);
      Script().ReleaseKey(plat::DIK_SPACE);
      Script().SetButton(pad, 1, false);
    }
    // Set after the last event, so once the reader sees true, whatever is still unread is already
    // in the buffers.
    bDone = true;
    return 0;
  });
  ASSERT_NE(hFeeder, nullptr);

  std::vector<plat::DIDEVICEOBJECTDATA> keys;
  std::vector<plat::DIDEVICEOBJECTDATA> buttons;
  // Events, then the state snapshot, as a frame reads them.
  auto drain = [](plat::IDirectInputDevice8A* pDevice, std::vector<plat::DIDEVICEOBJECTDATA>* pOut,
                  uint32_t cbState) {
    plat::DIDEVICEOBJECTDATA events[10];
    // Goes in as the room in the array and comes back as the number of events copied, which the
    // insert relies on.
    uint32_t n = 10;
    EXPECT_EQ(pDevice->GetDeviceData(sizeof(events[0]), events, &n, 0), plat::DI_OK);
    pOut->insert(pOut->end(), events, events + n);
    uint8_t state[sizeof(plat::DIJOYSTATE2)];
    EXPECT_EQ(pDevice->GetDeviceState(cbState, state), plat::DI_OK);
  };
  auto drainBoth = [&]() {
    const size_t before = keys.size() + buttons.size();
    drain(pKeyboard, &keys, 256);
    drain(pPad, &buttons, sizeof(plat::DIJOYSTATE2));
    return keys.size() + buttons.size() != before;
  };
  while (!bDone) drainBoth();
  EXPECT_EQ(plat_test::JoinThread(hFeeder), 0u);
  // Nothing can arrive after the join, so the first pass that adds nothing means both buffers are
  // empty.
  while (drainBoth()) {
  }

  ASSERT_EQ(keys.size(), 2 * kRounds);
  ASSERT_EQ(buttons.size(), 2 * kRounds);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].dwData, i % 2 == 0 ? 0x80u : 0u);
    EXPECT_EQ(buttons[i].dwOfs, plat::DIJOFS_BUTTON(1));
    EXPECT_EQ(buttons[i].dwData, i % 2 == 0 ? 0x80u : 0u);
    // The feeder alternates keyboard and controller, so sequence numbers interleave.
    EXPECT_LT(keys[i].dwSequence, buttons[i].dwSequence);
  }

  pPad->Release();
  pKeyboard->Release();
  pInput->Release();
  Script().Reset();
}

}  // namespace
