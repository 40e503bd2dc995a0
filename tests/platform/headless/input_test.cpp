#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"

namespace {

using plat::DIDEVICEOBJECTDATA;
using plat::HRESULT;
using plat::IDirectInput8A;
using plat::IDirectInputDevice8A;
using plat::IDirectInputEffect;
using plat::input::Call;
using plat::input::EffectCall;
using plat::input::kKeyboard;
using plat::input::kMouse;
using plat::input::Script;

// A made-up window handle, used only as an opaque value. It has to be non-null, because
// SetCooperativeLevel refuses a null window with DIERR_INVALIDPARAM.
plat::HWND TestWindow() { return reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000)); }

// Owns the input object and the devices made through Create. Tests must not release those devices
// themselves, since TearDown does it. Effects are not tracked, so a test that makes one releases
// it.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseVirtualClock();
    // Clears keys, controllers and injected failures left in the shared script before the input
    // object is made, so a failure set by another test cannot reach this one.
    Script().Reset();
    void* pObject = nullptr;
    // A fatal failure here skips the test body, but gtest still runs TearDown, which is why
    // TearDown checks m_pInput for null.
    ASSERT_EQ(plat::DirectInput8Create(nullptr, plat::DIRECTINPUT_VERSION, plat::IID_IDirectInput8A, &pObject,
                                       nullptr),
              plat::DI_OK);
    m_pInput = static_cast<IDirectInput8A*>(pObject);
  }
  void TearDown() override {
    for (IDirectInputDevice8A* pDevice : m_devices) pDevice->Release();
    if (m_pInput) {
      // Release returns the references left, so 0 shows that nothing the test did still holds the
      // input object once the devices are released.
      EXPECT_EQ(m_pInput->Release(), 0u);
    }
    Script().Reset();
    plat::UseRealClock();
  }

  // Makes a device and hands it to the fixture for release. A failure is recorded without stopping
  // the test and null comes back. Tests that expect creation to fail therefore call CreateDevice
  // directly.
  IDirectInputDevice8A* Create(const plat::GUID& guid) {
    IDirectInputDevice8A* pDevice = nullptr;
    EXPECT_EQ(m_pInput->CreateDevice(guid, &pDevice, nullptr), plat::DI_OK);
    if (pDevice) m_devices.push_back(pDevice);
    return pDevice;
  }
  // Returns the result instead of checking it, because some tests expect a refusal, such as
  // DIERR_ACQUIRED on an acquired device or an injected DIERR_GENERIC.
  static HRESULT SetBufferSize(IDirectInputDevice8A* pDevice, uint32_t dwSize) {
    plat::DIPROPDWORD prop{};
    // The header gives the size of the whole property, then its own size, then the object and how
    // to read it. With DIPH_DEVICE the property addresses the device as a whole, so the object is
    // 0.
    prop.diph = {sizeof(prop), sizeof(prop.diph), 0, plat::DIPH_DEVICE};
    prop.dwData = dwSize;
    return pDevice->SetProperty(plat::DIPROP_BUFFERSIZE, &prop.diph);
  }
  // The keyboard as the game sets it up: standard format, exclusive foreground, ten
  // buffered events, acquired.
  IDirectInputDevice8A* GameKeyboard() {
    IDirectInputDevice8A* pKeyboard = Create(plat::GUID_SysKeyboard);
    EXPECT_EQ(pKeyboard->SetDataFormat(&plat::c_dfDIKeyboard), plat::DI_OK);
    EXPECT_EQ(pKeyboard->SetCooperativeLevel(TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND), plat::DI_OK);
    // The size has to be set before Acquire: an acquired device refuses it, and with the initial
    // size of 0 reads end in DIERR_NOTBUFFERED.
    EXPECT_EQ(SetBufferSize(pKeyboard, 10), plat::DI_OK);
    EXPECT_EQ(pKeyboard->Acquire(), plat::DI_OK);
    return pKeyboard;
  }
  // A controller as the game sets it up, its axes ranged -255..255 through the object
  // enumeration; returns the number of actuator axes seen.
  IDirectInputDevice8A* GamePad(plat::input::DeviceId pad, uint32_t* pActuators = nullptr) {
    // The device is returned without being acquired, so a test can still change its setup or check
    // how it behaves unacquired. Callers that read it must call Acquire first.
    IDirectInputDevice8A* pDevice = Create(Script().PadInstance(pad));
    EXPECT_EQ(pDevice->SetDataFormat(&plat::c_dfDIJoystick2), plat::DI_OK);
    EXPECT_EQ(pDevice->SetCooperativeLevel(TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND), plat::DI_OK);
    EXPECT_EQ(SetBufferSize(pDevice, 10), plat::DI_OK);
    // The callback is a plain function pointer and can capture nothing, so the device and the
    // running count travel through the reference pointer.
    struct Ctx {
      IDirectInputDevice8A* pDevice;
      uint32_t dwActuators;
    } ctx{pDevice, 0};
    auto onAxis = [](const plat::DIDEVICEOBJECTINSTANCEA* pObject, void* pvRef) -> plat::BOOL {
      auto* pCtx = static_cast<Ctx*>(pvRef);
      plat::DIPROPRANGE range{};
      // The dwType passed to the callback identifies the object, and with DIPH_BYID the range
      // applies to that one axis.
      range.diph = {sizeof(range), sizeof(range.diph), pObject->dwType, plat::DIPH_BYID};
      range.lMin = -255;
      range.lMax = 255;
      // A refused range ends the enumeration before the axis is counted, so the actuator count
      // covers only axes that took their range.
      if (pCtx->pDevice->SetProperty(plat::DIPROP_RANGE, &range.diph) != plat::DI_OK) return plat::DIENUM_STOP;
      if (pObject->dwFlags & plat::DIDOI_FFACTUATOR) pCtx->dwActuators++;
      return plat::DIENUM_CONTINUE;
    };
    EXPECT_EQ(pDevice->EnumObjects(onAxis, &ctx, plat::DIDFT_AXIS), plat::DI_OK);
    if (pActuators) *pActuators = ctx.dwActuators;
    return pDevice;
  }
  // Reads and removes up to dwMax events. The count goes in as the capacity of the array and comes
  // back as the number of records written, and the vector is cut to that. The result goes out
  // through pHr unchecked, as many tests look for a particular error.
  static std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8A* pDevice, HRESULT* pHr, uint32_t dwMax = 10) {
    std::vector<DIDEVICEOBJECTDATA> events(dwMax);
    uint32_t n = dwMax;
    *pHr = pDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events.data(), &n, 0);
    events.resize(n);
    return events;
  }
  // Needs an acquired device with the c_dfDIJoystick2 format, whose state is a DIJOYSTATE2. The
  // structure starts zeroed, so a failed call does not hand back uninitialised values.
  static plat::DIJOYSTATE2 JoyState(IDirectInputDevice8A* pDevice) {
    plat::DIJOYSTATE2 state{};
    EXPECT_EQ(pDevice->GetDeviceState(sizeof(state), &state), plat::DI_OK);
    return state;
  }

  IDirectInput8A* m_pInput = nullptr;
  // Devices to release in TearDown, ahead of the input object that made them.
  std::vector<IDirectInputDevice8A*> m_devices;
};

// Twelve events meet a buffer of ten. The first ten are kept, six presses and four releases, while
// the release of Escape and the press of Space are dropped.
TEST_F(InputTest, KeyboardEventsArriveInOrderAndOverflowDropsTheNewest) {
  IDirectInputDevice8A* pKeyboard = GameKeyboard();
  EXPECT_EQ(Script().BufferSize(kKeyboard), 10u);
  EXPECT_EQ(Script().CooperativeLevel(kKeyboard), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND);
  EXPECT_EQ(Script().CooperativeWindow(kKeyboard), TestWindow());

  // Six keys down, five of them up again, then one more down: twelve events.
  const uint8_t keys[] = {plat::DIK_W, plat::DIK_A, plat::DIK_S, plat::DIK_D, plat::DIK_ESCAPE, plat::DIK_RETURN};
  for (uint8_t key : keys) Script().PressKey(key);
  Script().PressKey(plat::DIK_W);  // already down: no event
  for (int i = 0; i < 5; ++i) Script().ReleaseKey(keys[i]);
  Script().PressKey(plat::DIK_SPACE);

  HRESULT hr = plat::DI_OK;
  // Asks for 16, more than the buffer holds, so the ten events that come back show the limit of
  // the buffer and not that of the request.
  const std::vector<DIDEVICEOBJECTDATA> events = Read(pKeyboard, &hr, 16);
  EXPECT_EQ(hr, plat::DI_BUFFEROVERFLOW);
  ASSERT_EQ(events.size(), 10u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(events[i].dwOfs, keys[i]);
    EXPECT_EQ(events[i].dwData, 0x80u);
  }
  for (size_t i = 6; i < 10; ++i) {
    // Events 6 to 9 are the releases of W, A, S and D, in the order the loop let them go, so event
    // 6 matches keys[0].
    EXPECT_EQ(events[i].dwOfs, keys[i - 6]);
    EXPECT_EQ(events[i].dwData, 0u);
  }
  // Sequence numbers must rise strictly, which lets a reader order events by them.
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].dwSequence, events[i - 1].dwSequence);

  // The overflow is reported once; the lost events stay lost, but the state is whole.
  EXPECT_TRUE(Read(pKeyboard, &hr).empty());
  EXPECT_EQ(hr, plat::DI_OK);
  uint8_t state[256] = {};
  ASSERT_EQ(pKeyboard->GetDeviceState(sizeof(state), state), plat::DI_OK);
  EXPECT_EQ(state[plat::DIK_RETURN], 0x80);
  // The press of Space never made it into the buffer, yet it shows here, because the state follows
  // the keys and not the queued events.
  EXPECT_EQ(state[plat::DIK_SPACE], 0x80);
  EXPECT_EQ(state[plat::DIK_W], 0);
  // The size has to match the data format, 256 bytes for the keyboard. A smaller buffer is refused
  // and not partly filled.
  EXPECT_EQ(pKeyboard->GetDeviceState(100, state), plat::DIERR_INVALIDPARAM);
}

TEST_F(InputTest, ReadsTakeAtMostTheCountAskedAndLeaveTheRest) {
  IDirectInputDevice8A* pKeyboard = GameKeyboard();
  Script().PressKey(plat::DIK_1);
  Script().PressKey(plat::DIK_2);
  Script().PressKey(plat::DIK_3);
  HRESULT hr = plat::DI_OK;
  // Takes two of the three queued events. The third stays for the next read, which also asks for
  // two and gets one, without an error.
  std::vector<DIDEVICEOBJECTDATA> events = Read(pKeyboard, &hr, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].dwOfs, plat::DIK_2);
  events = Read(pKeyboard, &hr, 2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dwOfs, plat::DIK_3);

  // A null array discards; a wrong record size or a missing count is refused.
  Script().PressKey(plat::DIK_4);
  uint32_t n = 10;
  EXPECT_EQ(pKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &n, 0), plat::DI_OK);
  // The count went in as 10 and comes back as 1, the number of events thrown away. The read after
  // it finds nothing left.
  EXPECT_EQ(n, 1u);
  EXPECT_TRUE(Read(pKeyboard, &hr).empty());
  DIDEVICEOBJECTDATA one{};
  n = 1;
  EXPECT_EQ(pKeyboard->GetDeviceData(16, &one, &n, 0), plat::DIERR_INVALIDPARAM);
  // A refused read still sets the count to 0, so a caller that looks only at the count does not
  // take the untouched record for an event.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(pKeyboard->GetDeviceData(sizeof(one), &one, nullptr, 0), plat::DIERR_INVALIDPARAM);
}

// Walks one keyboard through its setup states in order, so a step relies on the ones before it. No
// cooperative level is set at any point, which shows that Acquire does not demand one.
TEST_F(InputTest, DeviceMustBeSetUpAndAcquiredToBeRead) {
  IDirectInputDevice8A* pKeyboard = Create(plat::GUID_SysKeyboard);
  EXPECT_EQ(pKeyboard->Acquire(), plat::DIERR_INVALIDPARAM);  // no data format yet
  // A format must suit the kind of device: the keyboard refuses the joystick layout.
  EXPECT_EQ(pKeyboard->SetDataFormat(&plat::c_dfDIJoystick2), plat::DIERR_INVALIDPARAM);
  ASSERT_EQ(pKeyboard->SetDataFormat(&plat::c_dfDIKeyboard), plat::DI_OK);
  HRESULT hr = plat::DI_OK;
  // The device is neither acquired nor buffered at this point. The answer is DIERR_NOTACQUIRED, so
  // that check comes first.
  Read(pKeyboard, &hr);
  EXPECT_EQ(hr, plat::DIERR_NOTACQUIRED);
  ASSERT_EQ(pKeyboard->Acquire(), plat::DI_OK);
  // DI_NOEFFECT is a success code: acquiring twice is harmless and does not count as an error.
  EXPECT_EQ(pKeyboard->Acquire(), plat::DI_NOEFFECT);
  Read(pKeyboard, &hr);
  EXPECT_EQ(hr, plat::DIERR_NOTBUFFERED);  // buffer size 0 at creation
  // Buffer size and data format are locked while the device is acquired. Unacquire has to come
  // first, after which the same call succeeds.
  EXPECT_EQ(SetBufferSize(pKeyboard, 10), plat::DIERR_ACQUIRED);
  EXPECT_EQ(pKeyboard->SetDataFormat(&plat::c_dfDIKeyboard), plat::DIERR_ACQUIRED);
  EXPECT_EQ(pKeyboard->Unacquire(), plat::DI_OK);
  EXPECT_EQ(SetBufferSize(pKeyboard, 10), plat::DI_OK);
  Read(pKeyboard, &hr);
  // Giving the device up with Unacquire goes straight to DIERR_NOTACQUIRED. DIERR_INPUTLOST is
  // kept for input that was taken away.
  EXPECT_EQ(hr, plat::DIERR_NOTACQUIRED);  // given up, not lost
}

TEST_F(InputTest, CooperativeLevelsAreCheckedAndRecorded) {
  IDirectInputDevice8A* pKeyboard = Create(plat::GUID_SysKeyboard);
  struct Case {
    plat::HWND hWnd;
    uint32_t dwFlags;
    HRESULT hr;
  };
  // The refused rows are exclusive in the background, exclusive and nonexclusive at once, neither
  // foreground nor background, and a null window. Only the first of these is DIERR_UNSUPPORTED,
  // the others are invalid parameters.
  const Case cases[] = {
      {TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND, plat::DI_OK},
      {TestWindow(), plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND | plat::DISCL_NOWINKEY, plat::DI_OK},
      {TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_BACKGROUND, plat::DIERR_UNSUPPORTED},
      {TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_NONEXCLUSIVE | plat::DISCL_FOREGROUND,
       plat::DIERR_INVALIDPARAM},
      {TestWindow(), plat::DISCL_EXCLUSIVE, plat::DIERR_INVALIDPARAM},
      {nullptr, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND, plat::DIERR_INVALIDPARAM},
  };
  // All rows run on the same device, so their order matters: the second is the last to succeed,
  // and its flags are what the check after the loop expects to find.
  for (const Case& c : cases) {
    EXPECT_EQ(pKeyboard->SetCooperativeLevel(c.hWnd, c.dwFlags), c.hr) << c.dwFlags;
    if (c.hr == plat::DI_OK) {
      EXPECT_EQ(Script().CooperativeLevel(kKeyboard), c.dwFlags);
    }
  }
  // Refused levels leave the last good one.
  EXPECT_EQ(Script().CooperativeLevel(kKeyboard),
            plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND | plat::DISCL_NOWINKEY);
}

// One key is pressed before the loss and one during it, to tell apart what the event buffer
// forgets from what the key state remembers.
TEST_F(InputTest, LostInputIsReportedOnceAndReacquiredWithTheCurrentState) {
  IDirectInputDevice8A* pKeyboard = GameKeyboard();
  Script().PressKey(plat::DIK_A);
  Script().LoseInput();
  EXPECT_FALSE(Script().IsAcquired(kKeyboard));
  Script().PressKey(plat::DIK_B);  // while lost: not buffered

  HRESULT hr = plat::DI_OK;
  // The first read after the loss reports DIERR_INPUTLOST and uses that report up. From then on
  // the device is simply not acquired, whichever read is tried.
  Read(pKeyboard, &hr);
  EXPECT_EQ(hr, plat::DIERR_INPUTLOST);
  Read(pKeyboard, &hr);
  EXPECT_EQ(hr, plat::DIERR_NOTACQUIRED);
  uint8_t state[256];
  EXPECT_EQ(pKeyboard->GetDeviceState(sizeof(state), state), plat::DIERR_NOTACQUIRED);

  ASSERT_EQ(pKeyboard->Acquire(), plat::DI_OK);
  // Even the press of A, buffered before the input was lost, is gone after Acquire. A caller has
  // to take the held keys from the state, where both A and B are down.
  EXPECT_TRUE(Read(pKeyboard, &hr).empty());  // the buffer starts empty
  EXPECT_EQ(hr, plat::DI_OK);
  ASSERT_EQ(pKeyboard->GetDeviceState(sizeof(state), state), plat::DI_OK);
  EXPECT_EQ(state[plat::DIK_A], 0x80);
  EXPECT_EQ(state[plat::DIK_B], 0x80);
  // Buffering works again after Acquire, so this release arrives as the only event.
  Script().ReleaseKey(plat::DIK_B);
  const std::vector<DIDEVICEOBJECTDATA> events = Read(pKeyboard, &hr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dwOfs, plat::DIK_B);
  EXPECT_EQ(events[0].dwData, 0u);
}

// The keyboard was set up with DISCL_FOREGROUND, so leaving the foreground takes the input away
// just as LoseInput does.
TEST_F(InputTest, ForegroundDevicesCannotBeAcquiredInTheBackground) {
  IDirectInputDevice8A* pKeyboard = GameKeyboard();
  Script().SetForeground(false);
  HRESULT hr = plat::DI_OK;
  Read(pKeyboard, &hr);
  EXPECT_EQ(hr, plat::DIERR_INPUTLOST);
  // Acquire keeps failing while the program is in the background, with a code different from that
  // of the lost read, and works once the foreground is back.
  EXPECT_EQ(pKeyboard->Acquire(), plat::DIERR_OTHERAPPHASPRIO);
  // The read above already used up the single DIERR_INPUTLOST, so Poll gets DIERR_NOTACQUIRED.
  EXPECT_EQ(pKeyboard->Poll(), plat::DIERR_NOTACQUIRED);
  Script().SetForeground(true);
  EXPECT_EQ(pKeyboard->Acquire(), plat::DI_OK);
  // The keyboard needs no polling, so Poll succeeds with DI_NOEFFECT. An acquired controller
  // answers DI_OK.
  EXPECT_EQ(pKeyboard->Poll(), plat::DI_NOEFFECT);
}

// Collects what an enumeration reports. The default limit of 100 is far above the number of
// devices attached here, so it only stops a walk when a test lowers it.
struct EnumCtx {
  std::vector<plat::DIDEVICEINSTANCEA> found;
  size_t stopAfter = 100;
};
// Copies the instance first and compares afterwards, so with stopAfter 1 exactly one device is
// kept: the size is 1, 1 < 1 is false, and the walk stops.
plat::BOOL CollectDevice(const plat::DIDEVICEINSTANCEA* pInstance, void* pvRef) {
  auto* pCtx = static_cast<EnumCtx*>(pvRef);
  pCtx->found.push_back(*pInstance);
  return pCtx->found.size() < pCtx->stopAfter ? plat::DIENUM_CONTINUE : plat::DIENUM_STOP;
}

TEST_F(InputTest, ControllersEnumerateInAttachOrderWithNamesAndInstanceIds) {
  // After the name come the numbers of axes, buttons and hats, then whether the pad has force
  // feedback and with how many actuator axes. The trailing space in this name is deliberate test
  // data, as the name must come back unchanged.
  const auto padA = Script().AttachPad("USB Joystick ", 4, 12, 1, false);
  const auto padB = Script().AttachPad("XUSB Gamepad (Controller)", 6, 10, 1, true, 2);
  const auto padC = Script().AttachPad("Logitech ChillStream", 4, 12, 1, false);
  EnumCtx ctx;
  ASSERT_EQ(m_pInput->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, CollectDevice, &ctx, plat::DIEDFL_ATTACHEDONLY),
            plat::DI_OK);
  ASSERT_EQ(ctx.found.size(), 3u);
  const char* const names[] = {"USB Joystick ", "XUSB Gamepad (Controller)", "Logitech ChillStream"};
  const plat::input::DeviceId ids[] = {padA, padB, padC};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(ctx.found[i].tszProductName, names[i]);
    EXPECT_TRUE(ctx.found[i].guidInstance == Script().PadInstance(ids[i]));
  }
  // The first and third pads have the same layout, so only their instance ids tell them apart.
  EXPECT_FALSE(ctx.found[0].guidInstance == ctx.found[2].guidInstance);

  EnumCtx forces;
  ASSERT_EQ(m_pInput->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, CollectDevice, &forces,
                                  plat::DIEDFL_ATTACHEDONLY | plat::DIEDFL_FORCEFEEDBACK),
            plat::DI_OK);
  ASSERT_EQ(forces.found.size(), 1u);
  EXPECT_TRUE(forces.found[0].guidInstance == Script().PadInstance(padB));

  EnumCtx stopped;
  stopped.stopAfter = 1;
  // Stopping early is still DI_OK for the caller. Over all device classes the keyboard comes
  // before the controllers.
  EXPECT_EQ(m_pInput->EnumDevices(plat::DI8DEVCLASS_ALL, CollectDevice, &stopped, 0), plat::DI_OK);
  ASSERT_EQ(stopped.found.size(), 1u);
  EXPECT_TRUE(stopped.found[0].guidInstance == plat::GUID_SysKeyboard);

  // A created device reports the same name, id and capabilities.
  IDirectInputDevice8A* pDevice = Create(ctx.found[1].guidInstance);
  plat::DIDEVICEINSTANCEA info{};
  // The caller states the structure size before the call. GetCapabilities below shows the refusal
  // when it is left at 0.
  info.dwSize = sizeof(info);
  ASSERT_EQ(pDevice->GetDeviceInfo(&info), plat::DI_OK);
  EXPECT_STREQ(info.tszProductName, "XUSB Gamepad (Controller)");
  EXPECT_TRUE(info.guidInstance == Script().PadInstance(padB));
  plat::DIDEVCAPS caps{};
  EXPECT_EQ(pDevice->GetCapabilities(&caps), plat::DIERR_INVALIDPARAM);  // dwSize not set
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(pDevice->GetCapabilities(&caps), plat::DI_OK);
  EXPECT_EQ(caps.dwAxes, 6u);
  EXPECT_EQ(caps.dwButtons, 10u);
  EXPECT_EQ(caps.dwPOVs, 1u);
  EXPECT_TRUE(caps.dwFlags & plat::DIDC_FORCEFEEDBACK);
  EXPECT_EQ(Script().DevicesCreated(padB), 1u);

  // A detached controller leaves the enumeration; its device fails to read and to
  // acquire; an unknown id makes no device.
  Script().DetachPad(padA);
  EnumCtx after;
  m_pInput->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, CollectDevice, &after, plat::DIEDFL_ATTACHEDONLY);
  // The remaining pads close the gap, so index 0 is now the second pad. An index into an
  // enumeration is therefore no lasting identity, but the instance id is.
  ASSERT_EQ(after.found.size(), 2u);
  EXPECT_STREQ(after.found[0].tszProductName, "XUSB Gamepad (Controller)");
  IDirectInputDevice8A* pGone = nullptr;
  EXPECT_EQ(m_pInput->CreateDevice(Script().PadInstance(padA), &pGone, nullptr), plat::DIERR_DEVICENOTREG);
  EXPECT_EQ(pGone, nullptr);
}

// Positions run from -1.0 to 1.0 and are mapped onto the range of the axis after its dead zone is
// applied. The checks build on one another, as dead zone and ranges stay set on the device.
TEST_F(InputTest, AxisRangeAndDeadZoneShapeTheReportedValues) {
  const auto pad = Script().AttachPad("USB,4-Axis,12-Button with POV", 8, 12, 1, true, 1);
  uint32_t dwActuators = 0;
  IDirectInputDevice8A* pDevice = GamePad(pad, &dwActuators);
  EXPECT_EQ(dwActuators, 1u);
  for (uint32_t axis = 0; axis < 8; ++axis) {
    const plat::DIPROPRANGE range = Script().AxisRange(pad, axis);
    EXPECT_EQ(range.lMin, -255);
    EXPECT_EQ(range.lMax, 255);
  }
  ASSERT_EQ(pDevice->Acquire(), plat::DI_OK);

  // Each axis in the game's order lands in its own field of the state.
  const double positions[8] = {1.0, -1.0, 0.5, -0.5, 0.25, -0.25, 127.0 / 255.0, 0.0};
  // Indexes 0 to 7 land in X, Y, Z, Rz, Ry, Rx and the two sliders, so Rz comes ahead of Ry and
  // Rx. The distinct positions would expose a swap: 0.25 * 255 = 63.75 reads 64 in lRy, and -0.25
  // reads -64 in lRx.
  for (uint32_t axis = 0; axis < 8; ++axis) Script().SetAxis(pad, axis, positions[axis]);
  plat::DIJOYSTATE2 state = JoyState(pDevice);
  EXPECT_EQ(state.lX, 255);
  EXPECT_EQ(state.lY, -255);
  EXPECT_EQ(state.lZ, 128);  // 127.5 rounds away from zero
  EXPECT_EQ(state.lRz, -128);
  EXPECT_EQ(state.lRy, 64);
  EXPECT_EQ(state.lRx, -64);
  EXPECT_EQ(state.rglSlider[0], 127);
  EXPECT_EQ(state.rglSlider[1], 0);

  // Dead zone of 20 percent on X only: inside it reads centre, outside it is rescaled.
  plat::DIPROPDWORD dead{};
  dead.diph = {sizeof(dead), sizeof(dead.diph), plat::DIJOFS_X, plat::DIPH_BYOFFSET};
  // Dead zones are given in ten-thousandths of the travel, so 2000 is the 20 percent.
  dead.dwData = 2000;
  ASSERT_EQ(pDevice->SetProperty(plat::DIPROP_DEADZONE, &dead.diph), plat::DI_OK);
  EXPECT_EQ(Script().AxisDeadZone(pad, plat::input::kAxisX), 2000u);
  EXPECT_EQ(Script().AxisDeadZone(pad, plat::input::kAxisY), 0u);
  struct Case {
    double position;
    int32_t value;
  };
  // Outside the zone the rest of the travel is stretched over the full range: 0.6 gives (0.6 -
  // 0.2) / 0.8 = 0.5, then 127.5, which rounds to 128. Full deflection still reaches 255.
  const Case cases[] = {{0.1, 0}, {-0.19, 0}, {0.6, 128}, {-0.6, -128}, {1.0, 255}, {-1.0, -255}};
  for (const Case& c : cases) {
    Script().SetAxis(pad, plat::input::kAxisX, c.position);
    EXPECT_EQ(JoyState(pDevice).lX, c.value) << c.position;
  }
  plat::DIPROPDWORD readBack{};
  readBack.diph = {sizeof(readBack), sizeof(readBack.diph), plat::DIJOFS_X, plat::DIPH_BYOFFSET};
  ASSERT_EQ(pDevice->GetProperty(plat::DIPROP_DEADZONE, &readBack.diph), plat::DI_OK);
  EXPECT_EQ(readBack.dwData, 2000u);

  // A range over the whole device; bad ranges and unknown objects are refused.
  plat::DIPROPRANGE range{};
  range.diph = {sizeof(range), sizeof(range.diph), 0, plat::DIPH_DEVICE};
  range.lMin = 0;
  range.lMax = 1000;
  ASSERT_EQ(pDevice->SetProperty(plat::DIPROP_RANGE, &range.diph), plat::DI_OK);
  Script().SetAxis(pad, plat::input::kAxisY, 0.0);
  // The centre maps to the middle of the range, which for 0 to 1000 is 500 and not 0.
  EXPECT_EQ(JoyState(pDevice).lY, 500);
  // The minimum must lie below the maximum, so an empty range is refused.
  range.lMin = 5;
  range.lMax = 5;
  EXPECT_EQ(pDevice->SetProperty(plat::DIPROP_RANGE, &range.diph), plat::DIERR_INVALIDPARAM);
  // Makes the range valid again, -1 to 5, so the next refusal can only come from the object: a
  // button exists but has no range.
  range.lMin = -1;
  range.diph.dwHow = plat::DIPH_BYOFFSET;
  range.diph.dwObj = plat::DIJOFS_BUTTON(0);
  EXPECT_EQ(pDevice->SetProperty(plat::DIPROP_RANGE, &range.diph), plat::DIERR_NOTFOUND);
  // The object is still the button, yet the answer changes from DIERR_NOTFOUND to
  // DIERR_INVALIDPARAM, so the size is checked before the object is looked up.
  range.diph.dwSize = sizeof(plat::DIPROPDWORD);
  EXPECT_EQ(pDevice->SetProperty(plat::DIPROP_RANGE, &range.diph), plat::DIERR_INVALIDPARAM);
  // One above the limit of 10000, which would be the whole travel.
  dead.dwData = 10001;
  EXPECT_EQ(pDevice->SetProperty(plat::DIPROP_DEADZONE, &dead.diph), plat::DIERR_INVALIDPARAM);
}

TEST_F(InputTest, ButtonsHatsAndAxesAreBufferedByObjectOffset) {
  const auto pad = Script().AttachPad("ELECOM JC-U1512F/V series", 2, 12, 2, false);
  IDirectInputDevice8A* pDevice = GamePad(pad);
  ASSERT_EQ(pDevice->Acquire(), plat::DI_OK);
  HRESULT hr = plat::DI_OK;
  // Acquiring does not queue the present state as events; only later changes do.
  EXPECT_TRUE(Read(pDevice, &hr).empty());

  // Eight calls make six events, since the repeated button and axis values change nothing. Six fit
  // in the buffer of ten, so the read reports plain DI_OK.
  Script().SetButton(pad, 2, true);
  Script().SetButton(pad, 2, true);  // no change: no event
  Script().SetHat(pad, 0, 9000);
  Script().SetHat(pad, 1, 4500);
  Script().SetAxis(pad, plat::input::kAxisY, -1.0);
  Script().SetAxis(pad, plat::input::kAxisY, -1.0);  // the same value: no event
  Script().SetButton(pad, 2, false);
  Script().SetHat(pad, 0, plat::kPovCentred);

  const std::vector<DIDEVICEOBJECTDATA> events = Read(pDevice, &hr);
  EXPECT_EQ(hr, plat::DI_OK);
  struct Expected {
    uint32_t dwOfs;
    uint32_t dwData;
  };
  // Events carry the same values as the state: 0x80 or 0 for a button, the angle for a hat, the
  // ranged value for an axis. The data field is unsigned, so -255 has to be cast for the
  // comparison.
  const Expected expected[] = {{plat::DIJOFS_BUTTON(2), 0x80}, {plat::DIJOFS_POV(0), 9000},
                               {plat::DIJOFS_POV(1), 4500},    {plat::DIJOFS_Y, static_cast<uint32_t>(-255)},
                               {plat::DIJOFS_BUTTON(2), 0},    {plat::DIJOFS_POV(0), plat::kPovCentred}};
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].dwOfs, expected[i].dwOfs) << i;
    EXPECT_EQ(events[i].dwData, expected[i].dwData) << i;
  }

  Script().SetButton(pad, 11, true);
  const plat::DIJOYSTATE2 state = JoyState(pDevice);
  EXPECT_EQ(state.rgbButtons[11], 0x80);
  EXPECT_EQ(state.rgbButtons[2], 0);
  EXPECT_EQ(state.rgdwPOV[0], plat::kPovCentred);
  EXPECT_EQ(state.rgdwPOV[1], 4500u);
  // A hat the pad lacks must read as centred, because 0 is a direction, straight up.
  EXPECT_EQ(state.rgdwPOV[2], plat::kPovCentred);  // the pad has two hats
  EXPECT_EQ(state.lY, -255);
  EXPECT_EQ(pDevice->Poll(), plat::DI_OK);

  // Unplugged: reads fail, lost once then not acquired; it cannot be acquired again.
  Script().DetachPad(pad);
  EXPECT_EQ(pDevice->Poll(), plat::DIERR_INPUTLOST);
  EXPECT_EQ(pDevice->Poll(), plat::DIERR_NOTACQUIRED);
  EXPECT_EQ(pDevice->Acquire(), plat::DIERR_UNPLUGGED);
}

TEST_F(InputTest, ConstantForceEffectCallsAreRecordedAndPlayForTheirDuration) {
  const auto pad = Script().AttachPad("Controller (XBOX 360 For Windows)", 5, 10, 1, true, 2);
  const auto plain = Script().AttachPad("JC-PS101U", 4, 12, 1, false);
  IDirectInputDevice8A* pDevice = GamePad(pad);

  // The effect structure points at these two arrays and at the force, so they must live as long as
  // it is used. Changing them later changes what the next SetParameters call sends.
  uint32_t rgdwAxes[2] = {plat::DIJOFS_X, plat::DIJOFS_Y};
  int32_t rglDirection[2] = {0, 0};
  plat::DICONSTANTFORCE force{0};
  plat::DIEFFECT effect{};
  effect.dwSize = sizeof(effect);
  effect.dwFlags = plat::DIEFF_CARTESIAN | plat::DIEFF_OBJECTOFFSETS;
  effect.dwDuration = 50000;
  effect.dwGain = 10000;
  effect.dwTriggerButton = plat::DIEB_NOTRIGGER;
  effect.cAxes = 2;
  effect.rgdwAxes = rgdwAxes;
  effect.rglDirection = rglDirection;
  effect.cbTypeSpecificParams = sizeof(force);
  effect.lpvTypeSpecificParams = &force;

  // Before the device is acquired exclusively the effect is made but not downloaded,
  // and it cannot start.
  IDirectInputEffect* pEffect = nullptr;
  // DI_DOWNLOADSKIPPED is a success code, so the effect object exists and must be released later.
  ASSERT_EQ(pDevice->CreateEffect(plat::GUID_ConstantForce, &effect, &pEffect, nullptr), plat::DI_DOWNLOADSKIPPED);
  ASSERT_NE(pEffect, nullptr);
  rglDirection[0] = 10000;
  rglDirection[1] = 10000;
  force.lMagnitude = 10000;
  effect.dwDuration = 4 * 16667;
  // The flags pick the fields SetParameters takes from the structure. DIEP_START also starts the
  // effect in the same call.
  const uint32_t dwStartFlags = plat::DIEP_DURATION | plat::DIEP_DIRECTION | plat::DIEP_TYPESPECIFICPARAMS |
                                plat::DIEP_GAIN | plat::DIEP_START;
  EXPECT_EQ(pEffect->SetParameters(&effect, dwStartFlags), plat::DIERR_NOTEXCLUSIVEACQUIRED);

  ASSERT_EQ(pDevice->Acquire(), plat::DI_OK);
  ASSERT_EQ(pEffect->SetParameters(&effect, dwStartFlags), plat::DI_OK);
  EXPECT_TRUE(Script().IsEffectPlaying(pad));
  // The duration is in microseconds and the virtual clock counts tenths of them: 4 * 16667 = 66668
  // microseconds is 666680 ticks. One tick short of that the effect still plays, and the next tick
  // ends it.
  plat::AdvanceVirtualClock(4 * 16667 * 10 - 1);
  EXPECT_TRUE(Script().IsEffectPlaying(pad));
  plat::AdvanceVirtualClock(1);
  EXPECT_FALSE(Script().IsEffectPlaying(pad));
  // An effect that has run out can be started again with the parameters it already has.
  EXPECT_EQ(pEffect->Start(1, 0), plat::DI_OK);
  EXPECT_EQ(pEffect->Stop(), plat::DI_OK);
  EXPECT_FALSE(Script().IsEffectPlaying(pad));
  EXPECT_EQ(pEffect->Download(), plat::DI_OK);

  // A very long effect repeated many times plays on; only Stop ends it.
  effect.dwDuration = 0xFFFFFFF0u;
  ASSERT_EQ(pEffect->SetParameters(&effect, plat::DIEP_DURATION), plat::DI_OK);
  // Duration times repeats times ten is about 2^67, more than 64 bits hold, so the end time must
  // not wrap round. The clock moves 2^50 ticks, over 26000 passes of the effect, and it has to be
  // playing still.
  ASSERT_EQ(pEffect->Start(0xFFFFFFF0u, 0), plat::DI_OK);
  plat::AdvanceVirtualClock(int64_t{1} << 50);
  EXPECT_TRUE(Script().IsEffectPlaying(pad));
  ASSERT_EQ(pEffect->Stop(), plat::DI_OK);
  // Goes back to the short duration, because the check of the refused change further down compares
  // against it.
  effect.dwDuration = 4 * 16667;
  ASSERT_EQ(pEffect->SetParameters(&effect, plat::DIEP_DURATION), plat::DI_OK);

  const std::vector<plat::input::EffectRecord> log = Script().EffectLog();
  // Refused calls are logged too, with their result. A start through DIEP_START shows only in the
  // flags of its SetParameters record, and an effect that runs out leaves no record.
  const EffectCall calls[] = {EffectCall::kCreate,        EffectCall::kSetParameters, EffectCall::kSetParameters,
                              EffectCall::kStart,         EffectCall::kStop,          EffectCall::kDownload,
                              EffectCall::kSetParameters, EffectCall::kStart,         EffectCall::kStop,
                              EffectCall::kSetParameters};
  ASSERT_EQ(log.size(), std::size(calls));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].call, calls[i]) << i;
    EXPECT_EQ(log[i].pad, pad);
  }
  EXPECT_EQ(log[0].dwDuration, 50000u);
  // The record holds the values at the time of the call: magnitude 0 here, although the same force
  // structure has since been set to 10000.
  EXPECT_EQ(log[0].lMagnitude, 0);
  EXPECT_EQ(log[0].dwTriggerButton, plat::DIEB_NOTRIGGER);
  EXPECT_EQ(log[1].hr, plat::DIERR_NOTEXCLUSIVEACQUIRED);
  EXPECT_EQ(log[2].hr, plat::DI_OK);
  EXPECT_EQ(log[2].dwFlags, dwStartFlags);
  EXPECT_EQ(log[2].dwDuration, 4u * 16667u);
  EXPECT_EQ(log[2].cAxes, 2u);
  EXPECT_EQ(log[2].rgdwAxes[1], plat::DIJOFS_Y);
  EXPECT_EQ(log[2].rglDirection[0], 10000);
  EXPECT_EQ(log[2].rglDirection[1], 10000);
  EXPECT_EQ(log[2].lMagnitude, 10000);
  EXPECT_EQ(log[3].dwIterations, 1u);

  // Losing the input stops the effect; parameters that do not fit are refused whole.
  ASSERT_EQ(pEffect->Start(1, 0), plat::DI_OK);
  Script().LoseInput();
  EXPECT_FALSE(Script().IsEffectPlaying(pad));
  EXPECT_EQ(pEffect->Start(1, 0), plat::DIERR_NOTEXCLUSIVEACQUIRED);
  // One axis does not fit an effect made with two, so the direction is refused. The duration of 1
  // is valid by itself, but must not be applied either: the newest record still shows 66668.
  effect.cAxes = 1;
  effect.dwDuration = 1;
  EXPECT_EQ(pEffect->SetParameters(&effect, plat::DIEP_DIRECTION | plat::DIEP_DURATION), plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(Script().EffectLog().back().dwDuration, 4u * 16667u);
  // Restores the axis count, so only the gain, one above its limit of 10000, can cause the
  // refusal.
  effect.cAxes = 2;
  effect.dwGain = 10001;
  EXPECT_EQ(pEffect->SetParameters(&effect, plat::DIEP_GAIN), plat::DIERR_INVALIDPARAM);

  Script().ClearEffectLog();
  // The fixture does not know about this effect, so the test gives up the last reference itself.
  // The log was cleared just before, which leaves the release as its only entry.
  EXPECT_EQ(pEffect->Release(), 0u);
  ASSERT_EQ(Script().EffectLog().size(), 1u);
  EXPECT_EQ(Script().EffectLog()[0].call, EffectCall::kRelease);

  // A controller without force feedback makes no effect; nor does an unknown kind.
  IDirectInputDevice8A* pPlain = GamePad(plain);
  IDirectInputEffect* pNone = nullptr;
  EXPECT_EQ(pPlain->CreateEffect(plat::GUID_ConstantForce, &effect, &pNone, nullptr), plat::DIERR_DEVICENOTREG);
  EXPECT_EQ(pNone, nullptr);
  // This device does support forces, so the refusal comes from the GUID, which names an axis and
  // not an effect.
  EXPECT_EQ(pDevice->CreateEffect(plat::GUID_XAxis, &effect, &pNone, nullptr), plat::DIERR_DEVICENOTREG);
  EXPECT_EQ(pNone, nullptr);
}

// FailCall sets a result for one call on one device, DIERR_GENERIC unless another is given. It
// stays until the same call is set to DI_OK.
TEST_F(InputTest, InjectedFailuresHitTheChosenCallUntilCleared) {
  // No input object.
  Script().FailCreateInput();
  // Starts from a non-null value, so the check below proves that a failed creation clears the
  // pointer.
  void* pObject = reinterpret_cast<void*>(1);
  EXPECT_EQ(plat::DirectInput8Create(nullptr, plat::DIRECTINPUT_VERSION, plat::IID_IDirectInput8A, &pObject, nullptr),
            plat::DIERR_GENERIC);
  EXPECT_EQ(pObject, nullptr);
  Script().FailCreateInput(plat::DI_OK);
  EXPECT_EQ(plat::DirectInput8Create(nullptr, 0x0700, plat::IID_IDirectInput8A, &pObject, nullptr),
            plat::DIERR_OLDDIRECTINPUTVERSION);
  // Only the object from SetUp is alive, so neither refused creation left one behind.
  EXPECT_EQ(Script().InputObjectsAlive(), 1u);

  // No keyboard, then a keyboard whose format cannot be set.
  Script().FailCall(kKeyboard, Call::kCreateDevice, plat::DIERR_NOTFOUND);
  IDirectInputDevice8A* pDevice = nullptr;
  EXPECT_EQ(m_pInput->CreateDevice(plat::GUID_SysKeyboard, &pDevice, nullptr), plat::DIERR_NOTFOUND);
  EXPECT_EQ(pDevice, nullptr);
  EXPECT_EQ(Script().DevicesCreated(kKeyboard), 0u);
  Script().FailCall(kKeyboard, Call::kCreateDevice, plat::DI_OK);
  Script().FailCall(kKeyboard, Call::kSetDataFormat);
  IDirectInputDevice8A* pKeyboard = Create(plat::GUID_SysKeyboard);
  EXPECT_EQ(pKeyboard->SetDataFormat(&plat::c_dfDIKeyboard), plat::DIERR_GENERIC);

  // The mouse is a device of its own.
  IDirectInputDevice8A* pMouse = Create(plat::GUID_SysMouse);
  // The keyboard is still set to fail this very call, and the mouse is not affected.
  EXPECT_EQ(pMouse->SetDataFormat(&plat::c_dfDIMouse), plat::DI_OK);
  Script().FailCall(kMouse, Call::kSetCooperativeLevel, plat::DIERR_INVALIDPARAM);
  EXPECT_EQ(pMouse->SetCooperativeLevel(TestWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND),
            plat::DIERR_INVALIDPARAM);

  // One controller fails to be created, another to take properties.
  const auto padA = Script().AttachPad("JY-P58U Series MICRO GRIP Pro", 4, 12, 1, false);
  const auto padB = Script().AttachPad("JY-P59U Series MICRO GRIP Pro", 4, 12, 1, true, 2);
  Script().FailCall(padA, Call::kCreateDevice);
  EXPECT_EQ(m_pInput->CreateDevice(Script().PadInstance(padA), &pDevice, nullptr), plat::DIERR_GENERIC);
  Script().FailCall(padB, Call::kSetProperty);
  IDirectInputDevice8A* pPad = Create(Script().PadInstance(padB));
  // The buffer size is set through SetProperty, so it meets the injected failure.
  EXPECT_EQ(SetBufferSize(pPad, 10), plat::DIERR_GENERIC);
  Script().FailCall(padB, Call::kCreateEffect);
  IDirectInputEffect* pEffect = nullptr;
  // The injected result comes back even though no effect parameters are passed.
  EXPECT_EQ(pPad->CreateEffect(plat::GUID_ConstantForce, nullptr, &pEffect, nullptr), plat::DIERR_GENERIC);
  EXPECT_EQ(pEffect, nullptr);
  Script().FailCall(padB, Call::kSetProperty, plat::DI_OK);
  EXPECT_EQ(SetBufferSize(pPad, 10), plat::DI_OK);

  // Reads can be made to fail as well.
  ASSERT_EQ(pPad->SetDataFormat(&plat::c_dfDIJoystick2), plat::DI_OK);
  ASSERT_EQ(pPad->Acquire(), plat::DI_OK);
  Script().FailCall(padB, Call::kPoll, plat::DIERR_INPUTLOST);
  EXPECT_EQ(pPad->Poll(), plat::DIERR_INPUTLOST);
  // An injected loss repeats on each call until cleared, unlike a real one, which turns into
  // DIERR_NOTACQUIRED. The device stays acquired, so Poll works again without another Acquire.
  EXPECT_EQ(pPad->Poll(), plat::DIERR_INPUTLOST);
  Script().FailCall(padB, Call::kPoll, plat::DI_OK);
  EXPECT_EQ(pPad->Poll(), plat::DI_OK);
}

TEST_F(InputTest, ResetForgetsControllersButKeepsTheKeyboard) {
  IDirectInputDevice8A* pKeyboard = GameKeyboard();
  const auto pad = Script().AttachPad("USB Dual Vibration Joystick - Twin", 4, 12, 1, true, 2);
  IDirectInputDevice8A* pPad = GamePad(pad);
  ASSERT_EQ(pPad->Acquire(), plat::DI_OK);
  Script().PressKey(plat::DIK_Q);
  // Resets the script while both devices are still held, to check what an old device pointer does
  // afterwards.
  Script().Reset();

  // A new controller takes id 0 again; the old device is not mistaken for it.
  const auto fresh = Script().AttachPad("Logitech ChillStream", 2, 4, 0, false);
  EXPECT_EQ(fresh, pad);
  EXPECT_EQ(Script().DevicesCreated(fresh), 0u);
  // The old device shares its id with the new controller, but must not pick up this press. It
  // reports the loss once and can never be acquired again.
  Script().SetButton(fresh, 0, true);
  EXPECT_EQ(pPad->Poll(), plat::DIERR_INPUTLOST);
  EXPECT_EQ(pPad->Acquire(), plat::DIERR_UNPLUGGED);

  // The keyboard stays acquired across the reset, while the key held down before it is forgotten.
  EXPECT_TRUE(Script().IsAcquired(kKeyboard));
  uint8_t state[256];
  ASSERT_EQ(pKeyboard->GetDeviceState(sizeof(state), state), plat::DI_OK);
  EXPECT_EQ(state[plat::DIK_Q], 0);
}

}  // namespace
