// Keyboard and controllers of the windowed back end: SDL events reach the program's
// input devices with the game's scan codes and the controllers' objects, and effects
// come back out as rumble.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "tests/platform/sdl/test_sdl_back_end.h"
#include "tests/platform/sdl/test_sdl_functions.h"

namespace {

using plat_test::PumpAll;
using plat_test::TestSdl;

// Rumble the virtual joystick was asked for.
struct SRumbleSeen {
  int nCalls = 0;
  uint16_t low = 0;
  uint16_t high = 0;
};
// File-wide because RecordRumble is registered without user data. SetUp clears it, so no test sees
// another's rumble.
SRumbleSeen g_rumble;

int RecordRumble(void* /*userdata*/, Uint16 low, Uint16 high) {
  // Calls are counted, but only the latest pair of strengths is kept. The 0 returned tells SDL
  // that the rumble worked.
  ++g_rumble.nCalls;
  g_rumble.low = low;
  g_rumble.high = high;
  return 0;
}

class SdlInputTest : public testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, so TearDown has to cope
  // with a half-finished set-up.
  void SetUp() override {
    plat::input::Script().Reset();
    g_rumble = {};
    m_pBackEnd = std::make_unique<plat_test::CSdlBackEnd>();
    ASSERT_TRUE(m_pBackEnd->Started()) << m_pBackEnd->Note();
    ASSERT_EQ(plat::DirectInput8Create(nullptr, plat::DIRECTINPUT_VERSION, plat::IID_IDirectInput8A,
                                       reinterpret_cast<void**>(&m_pInput), nullptr),
              plat::DI_OK);
  }
  // Undoes the set-up in reverse: devices, then the input object that created them, then the
  // virtual joysticks, and the back end last.
  void TearDown() override {
    for (plat::IDirectInputDevice8A* pDevice : m_devices) pDevice->Release();
    if (m_pInput) m_pInput->Release();
    for (int index : m_virtual) TestSdl().SDL_JoystickDetachVirtual(index);
    m_pBackEnd.reset();
    plat::input::Script().Reset();
  }

  // A device set up as the input system does it: its format, exclusive foreground,
  // 10 buffered events, acquired.
  plat::IDirectInputDevice8A* OpenDevice(const plat::GUID& guid, const plat::DIDATAFORMAT& format) {
    plat::IDirectInputDevice8A* pDevice = nullptr;
    EXPECT_EQ(m_pInput->CreateDevice(guid, &pDevice, nullptr), plat::DI_OK);
    if (!pDevice) return nullptr;
    // The fixture holds the reference and TearDown releases it, so tests must not release the
    // device themselves.
    m_devices.push_back(pDevice);
    // The format, cooperative level and buffer size all come before Acquire, since DirectInput
    // does not let them change on an acquired device.
    EXPECT_EQ(pDevice->SetDataFormat(&format), plat::DI_OK);
    EXPECT_EQ(pDevice->SetCooperativeLevel(reinterpret_cast<plat::HWND>(1),
                                           plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND),
              plat::DI_OK);
    // The size counts events, not bytes.
    plat::DIPROPDWORD size{{sizeof(plat::DIPROPDWORD), sizeof(plat::DIPROPHEADER), 0, plat::DIPH_DEVICE}, 10};
    EXPECT_EQ(pDevice->SetProperty(plat::DIPROP_BUFFERSIZE, &size.diph), plat::DI_OK);
    EXPECT_EQ(pDevice->Acquire(), plat::DI_OK);
    return pDevice;
  }

  static std::vector<plat::DIDEVICEOBJECTDATA> Events(plat::IDirectInputDevice8A* pDevice) {
    std::vector<plat::DIDEVICEOBJECTDATA> events(10);
    // Goes in as the room in the array and comes back as the number of events read. The read
    // removes them from the buffer, so the next call returns only newer ones.
    uint32_t n = 10;
    EXPECT_TRUE(plat::DiSucceeded(pDevice->GetDeviceData(sizeof(plat::DIDEVICEOBJECTDATA), events.data(), &n, 0)));
    events.resize(n);
    return events;
  }

  // Only queues the event; the device sees it after PumpAll. SDL_PushEvent returns 1 when the
  // event was queued and 0 when a filter dropped it.
  static void PushKey(SDL_Scancode code, bool bDown, bool bRepeat = false) {
    SDL_Event e{};
    e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = bRepeat ? 1 : 0;
    e.key.keysym.scancode = code;
    ASSERT_EQ(TestSdl().SDL_PushEvent(&e), 1);
  }

  // Plugs in a virtual joystick; its device index.
  int AttachVirtual(const char* pName, int nAxes, int nButtons, int nHats, bool bRumble,
                    SDL_JoystickType eType = SDL_JOYSTICK_TYPE_UNKNOWN) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(eType);
    desc.naxes = static_cast<Uint16>(nAxes);
    desc.nbuttons = static_cast<Uint16>(nButtons);
    desc.nhats = static_cast<Uint16>(nHats);
    desc.name = pName;
    // Without this callback the joystick has no rumble, and the back end then reports no force
    // feedback.
    if (bRumble) desc.Rumble = &RecordRumble;
    const int index = TestSdl().SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << TestSdl().SDL_GetError();
    m_virtual.push_back(index);
    // Lets the back end handle the arrival, so that the caller can enumerate the pad at once.
    PumpAll();
    return index;
  }

  // Controllers the input object enumerates.
  std::vector<plat::DIDEVICEINSTANCEA> Controllers() {
    std::vector<plat::DIDEVICEINSTANCEA> found;
    // The callback is a plain function pointer, so the lambda captures nothing and receives the
    // vector through the user pointer.
    m_pInput->EnumDevices(
        plat::DI8DEVCLASS_GAMECTRL,
        [](const plat::DIDEVICEINSTANCEA* p, void* pv) {
          static_cast<std::vector<plat::DIDEVICEINSTANCEA>*>(pv)->push_back(*p);
          return plat::DIENUM_CONTINUE;
        },
        &found, plat::DIEDFL_ATTACHEDONLY);
    return found;
  }

  std::unique_ptr<plat_test::CSdlBackEnd> m_pBackEnd;
  plat::IDirectInput8A* m_pInput = nullptr;
  // One reference is held for each device opened.
  std::vector<plat::IDirectInputDevice8A*> m_devices;
  // Device indices still to be detached; a test that detaches one itself must take it out of here.
  std::vector<int> m_virtual;
};

TEST_F(SdlInputTest, KeyEventsReachTheKeyboardWithTheGameScanCodes) {
  plat::IDirectInputDevice8A* pKeyboard = OpenDevice(plat::GUID_SysKeyboard, plat::c_dfDIKeyboard);
  ASSERT_NE(pKeyboard, nullptr);
  struct SCase {
    SDL_Scancode sdl;
    uint8_t dik;
  };
  // Includes keys that share a meaning but not a code: Return and keypad Enter, slash and keypad
  // divide. A mapping by character instead of by position would mix them up.
  const SCase cases[] = {
      {SDL_SCANCODE_W, plat::DIK_W},           {SDL_SCANCODE_RETURN, plat::DIK_RETURN},
      {SDL_SCANCODE_KP_ENTER, plat::DIK_NUMPADENTER}, {SDL_SCANCODE_ESCAPE, plat::DIK_ESCAPE},
      {SDL_SCANCODE_UP, plat::DIK_UP},         {SDL_SCANCODE_PAGEDOWN, plat::DIK_NEXT},
      {SDL_SCANCODE_RCTRL, plat::DIK_RCONTROL}, {SDL_SCANCODE_KP_DIVIDE, plat::DIK_DIVIDE},
      {SDL_SCANCODE_LSHIFT, plat::DIK_LSHIFT}, {SDL_SCANCODE_SLASH, plat::DIK_SLASH},
      {SDL_SCANCODE_F9, plat::DIK_F9},         {SDL_SCANCODE_KP_2, plat::DIK_NUMPAD2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(TestSdl().SDL_GetScancodeName(c.sdl));
    PushKey(c.sdl, true);
    PushKey(c.sdl, true, true);  // the window system's repeat: the program makes its own
    PumpAll();
    // One byte per scan code; the high bit, 0x80, means pressed.
    uint8_t keys[256] = {};
    ASSERT_EQ(pKeyboard->GetDeviceState(256, keys), plat::DI_OK);
    EXPECT_EQ(keys[c.dik], 0x80);
    PushKey(c.sdl, false);
    PumpAll();
    const auto events = Events(pKeyboard);
    // Three pushes, press, repeat and release, must leave two events. Reading them also empties
    // the buffer for the next key.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dwOfs, c.dik);
    EXPECT_EQ(events[0].dwData, 0x80u);
    EXPECT_EQ(events[1].dwOfs, c.dik);
    EXPECT_EQ(events[1].dwData, 0u);
  }
  // A key the game has no code for makes no event.
  PushKey(SDL_SCANCODE_AC_BACK, true);
  PumpAll();
  // The last case drained the buffer, so an event here could come only from this key.
  EXPECT_TRUE(Events(pKeyboard).empty());
}

TEST_F(SdlInputTest, VirtualJoystickIsAControllerWithItsNameAxesButtonsAndHat) {
  const int index = AttachVirtual("Test Pad", 4, 10, 1, false);
  const auto pads = Controllers();
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_STREQ(pads[0].tszProductName, "Test Pad");
  plat::IDirectInputDevice8A* pPad = OpenDevice(pads[0].guidInstance, plat::c_dfDIJoystick2);
  ASSERT_NE(pPad, nullptr);
  plat::DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(pPad->GetCapabilities(&caps), plat::DI_OK);
  EXPECT_EQ(caps.dwAxes, 4u);
  EXPECT_EQ(caps.dwButtons, 10u);
  EXPECT_EQ(caps.dwPOVs, 1u);
  EXPECT_EQ(caps.dwFlags & plat::DIDC_FORCEFEEDBACK, 0u);
  // The range the input system sets.
  plat::DIPROPRANGE range{{sizeof(plat::DIPROPRANGE), sizeof(plat::DIPROPHEADER), plat::DIJOFS_X, plat::DIPH_BYOFFSET},
                          -255, 255};
  // The range is set for one axis at a time, chosen by its offset in the data format, hence the
  // second call for Y.
  ASSERT_EQ(pPad->SetProperty(plat::DIPROP_RANGE, &range.diph), plat::DI_OK);
  range.diph.dwObj = plat::DIJOFS_Y;
  ASSERT_EQ(pPad->SetProperty(plat::DIPROP_RANGE, &range.diph), plat::DI_OK);

  // SDL finds a joystick by instance id only while it is open, so a non-null result also shows
  // that the back end has opened the pad.
  SDL_Joystick* pJoystick = TestSdl().SDL_JoystickFromInstanceID(TestSdl().SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(pJoystick, nullptr);
  // The virtual values reach the device only with the pump below. With the range set above, 32767
  // becomes 255 and -32768 becomes -255.
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, 0, 32767);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, 1, -32768);
  TestSdl().SDL_JoystickSetVirtualButton(pJoystick, 7, SDL_PRESSED);
  TestSdl().SDL_JoystickSetVirtualHat(pJoystick, 0, SDL_HAT_RIGHT);
  PumpAll();
  plat::DIJOYSTATE2 state{};
  ASSERT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DI_OK);
  EXPECT_EQ(state.lX, 255);
  EXPECT_EQ(state.lY, -255);
  EXPECT_EQ(state.rgbButtons[7], 0x80);
  // Hats report hundredths of a degree clockwise from up, so right is 90 * 100 = 9000; up and
  // left, further down, is 315 degrees, 31500.
  EXPECT_EQ(state.rgdwPOV[0], 9000u);
  bool bButton = false, bHat = false;
  // The axes make events too, so the button and the hat are searched for instead of being expected
  // at fixed places.
  for (const auto& e : Events(pPad)) {
    bButton |= e.dwOfs == plat::DIJOFS_BUTTON(7) && e.dwData == 0x80;
    bHat |= e.dwOfs == plat::DIJOFS_POV(0) && e.dwData == 9000;
  }
  EXPECT_TRUE(bButton);
  EXPECT_TRUE(bHat);
  TestSdl().SDL_JoystickSetVirtualHat(pJoystick, 0, SDL_HAT_LEFTUP);
  PumpAll();
  ASSERT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DI_OK);
  EXPECT_EQ(state.rgdwPOV[0], 31500u);
}

TEST_F(SdlInputTest, GameControllerShowsInTheLayoutOfAGenericPad) {
  const int index = AttachVirtual("Virtual Gamepad", SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0, false,
                                  SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  // The layout checked below applies only if SDL takes the joystick for a game controller.
  ASSERT_TRUE(TestSdl().SDL_IsGameController(index));
  const auto pads = Controllers();
  ASSERT_EQ(pads.size(), 1u);
  plat::IDirectInputDevice8A* pPad = OpenDevice(pads[0].guidInstance, plat::c_dfDIJoystick2);
  ASSERT_NE(pPad, nullptr);
  plat::DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(pPad->GetCapabilities(&caps), plat::DI_OK);
  // Six axes and no hat went in, but four axes and one hat come out: the two triggers show as
  // buttons and the direction pad as the hat.
  EXPECT_EQ(caps.dwAxes, 4u);
  EXPECT_EQ(caps.dwButtons, 13u);
  EXPECT_EQ(caps.dwPOVs, 1u);

  // A virtual controller's objects come in the order of SDL's controller axes and buttons.
  SDL_Joystick* pJoystick = TestSdl().SDL_JoystickFromInstanceID(TestSdl().SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(pJoystick, nullptr);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  TestSdl().SDL_JoystickSetVirtualButton(pJoystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  TestSdl().SDL_JoystickSetVirtualButton(pJoystick, SDL_CONTROLLER_BUTTON_Y, SDL_PRESSED);
  TestSdl().SDL_JoystickSetVirtualButton(pJoystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
  TestSdl().SDL_JoystickSetVirtualButton(pJoystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
  PumpAll();
  plat::DIJOYSTATE2 state{};
  ASSERT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DI_OK);
  // No range was set here, so the axes use the default one, which amounts to adding 32768: 0 gives
  // 32768, 32767 gives 65535 and -32768 gives 0.
  EXPECT_EQ(state.lX, 32768);  // at rest in 0..65535
  EXPECT_EQ(state.lZ, 65535);  // right stick across
  EXPECT_EQ(state.lRz, 0);     // right stick up
  EXPECT_EQ(state.rgbButtons[6], 0x80);   // left trigger
  EXPECT_EQ(state.rgbButtons[11], 0x80);  // start: the pause of the defaults
  EXPECT_EQ(state.rgbButtons[3], 0x80);   // north
  EXPECT_EQ(state.rgdwPOV[0], 22500u);    // down and left
  // A trigger lets go below a quarter of its travel (a virtual trigger's travel is its
  // whole axis, -32768 .. 32767).
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1000);
  PumpAll();
  ASSERT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DI_OK);
  // A quarter of the travel lies at -32768 + 16384 = -16384. The trigger at -1000 is still above
  // that and stays pressed, while -20000 is below it and lets go.
  EXPECT_EQ(state.rgbButtons[6], 0x80);
  TestSdl().SDL_JoystickSetVirtualAxis(pJoystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -20000);
  PumpAll();
  ASSERT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DI_OK);
  EXPECT_EQ(state.rgbButtons[6], 0);
}

TEST_F(SdlInputTest, UnpluggedPadFailsToReadAndComesBackAsTheSameController) {
  const int index = AttachVirtual("Test Pad", 2, 4, 0, false);
  const auto pads = Controllers();
  ASSERT_EQ(pads.size(), 1u);
  plat::IDirectInputDevice8A* pPad = OpenDevice(pads[0].guidInstance, plat::c_dfDIJoystick2);
  ASSERT_NE(pPad, nullptr);

  ASSERT_EQ(TestSdl().SDL_JoystickDetachVirtual(index), 0);
  // Already detached, so TearDown must not detach this index again.
  m_virtual.clear();
  PumpAll();
  plat::DIJOYSTATE2 state{};
  // The device object outlives its pad: reading reports lost input, and Acquire fails until the
  // pad is back.
  EXPECT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DIERR_INPUTLOST);
  EXPECT_EQ(pPad->Acquire(), plat::DIERR_UNPLUGGED);
  EXPECT_TRUE(Controllers().empty());

  AttachVirtual("Test Pad", 2, 4, 0, false);
  const auto again = Controllers();
  ASSERT_EQ(again.size(), 1u);
  // The instance identifier has to survive replugging, so that a controller the program remembers
  // is found again.
  EXPECT_TRUE(again[0].guidInstance == pads[0].guidInstance);
  // The old device object works again after a plain Acquire, with no need to create a new one.
  EXPECT_EQ(pPad->Acquire(), plat::DI_OK);
  EXPECT_EQ(pPad->GetDeviceState(sizeof state, &state), plat::DI_OK);

  // A different pad is a new controller.
  AttachVirtual("Other Pad", 2, 4, 0, false);
  // Both pads are plugged in now, and the different name is enough to keep them apart.
  EXPECT_EQ(Controllers().size(), 2u);
}

TEST_F(SdlInputTest, ConstantForceRumblesThePad) {
  AttachVirtual("Rumble Pad", 2, 4, 0, true);
  const auto pads = Controllers();
  ASSERT_EQ(pads.size(), 1u);
  plat::IDirectInputDevice8A* pPad = OpenDevice(pads[0].guidInstance, plat::c_dfDIJoystick2);
  ASSERT_NE(pPad, nullptr);
  plat::DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(pPad->GetCapabilities(&caps), plat::DI_OK);
  EXPECT_NE(caps.dwFlags & plat::DIDC_FORCEFEEDBACK, 0u);

  // The force the input system makes for a hit with the second strength only: X.
  uint32_t axes[2] = {plat::DIJOFS_X, plat::DIJOFS_Y};
  // The effect only points to this array, to the axes and to the force, so they must stay alive
  // while it is used, and a later change to the array is picked up by SetParameters.
  int32_t direction[2] = {10000, 0};
  plat::DICONSTANTFORCE force{10000};
  plat::DIEFFECT effect{};
  effect.dwSize = sizeof effect;
  effect.dwFlags = plat::DIEFF_CARTESIAN | plat::DIEFF_OBJECTOFFSETS;
  // In microseconds, so 50 ms.
  effect.dwDuration = 50000;
  effect.dwGain = 10000;
  effect.dwTriggerButton = plat::DIEB_NOTRIGGER;
  effect.cAxes = 2;
  effect.rgdwAxes = axes;
  effect.rglDirection = direction;
  effect.cbTypeSpecificParams = sizeof force;
  effect.lpvTypeSpecificParams = &force;
  plat::IDirectInputEffect* pEffect = nullptr;
  ASSERT_EQ(pPad->CreateEffect(plat::GUID_ConstantForce, &effect, &pEffect, nullptr), plat::DI_OK);
  ASSERT_EQ(pEffect->Start(1, 0), plat::DI_OK);
  PumpAll();
  // The number of calls is left open; only the last strengths matter.
  EXPECT_GE(g_rumble.nCalls, 1);
  // X drives the low motor and Y the high one. Full direction, force and gain on X give 65535, and
  // the zero on Y leaves the other motor still.
  EXPECT_EQ(g_rumble.low, 65535);
  EXPECT_EQ(g_rumble.high, 0);

  // Both strengths at half the size: both motors at half.
  direction[0] = direction[1] = 10000;
  // Half of the full gain of 10000, so 65535 / 2 = 32767.5, rounded up to 32768. The two
  // directions are not scaled down for being used together.
  effect.dwGain = 5000;
  // The flags name the members to take over, and the last one also restarts the effect.
  // DirectInput has several success codes for this call, so the test accepts any of them.
  ASSERT_TRUE(plat::DiSucceeded(
      pEffect->SetParameters(&effect, plat::DIEP_DIRECTION | plat::DIEP_GAIN | plat::DIEP_START)));
  PumpAll();
  EXPECT_EQ(g_rumble.low, 32768);
  EXPECT_EQ(g_rumble.high, 32768);

  ASSERT_EQ(pEffect->Stop(), plat::DI_OK);
  PumpAll();
  EXPECT_EQ(g_rumble.low, 0);
  EXPECT_EQ(g_rumble.high, 0);
  // Released here because the fixture keeps track of devices only, and before TearDown releases
  // the device it belongs to.
  pEffect->Release();
}

}  // namespace
