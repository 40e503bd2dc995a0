/*
 * Turns DirectInput devices into the per-player input records that the rest of the program reads.
 * InitInput opens the keyboard, the mouse and the attached game controllers. UpdateInput then
 * polls the keyboard and controllers into the state arrays of g_Input, tests the key maps against
 * those arrays and packs the results into g_aRecords as bit masks and stick bytes. The battle mode
 * of a player selects which bit layout the record gets. Vibration goes the other way, through one
 * shared effect description that is edited and sent to the chosen pad. The functions keep their
 * state in file-level globals, and the key-map mutex is the one lock taken, around reads and
 * writes of the maps.
 */
#include "app/input/input_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/core/game_heap.h"
#include "platform/input.h"
#include "platform/text_cp1251.h"

using namespace plat::literals;

namespace {

// Serves both as the device-side queue length set by SetBufferSize and as the size of aEvents, so
// one read can take over a full queue.
constexpr uint32_t kEventBufferSize = 10;
// Together with the limit this gives a first pause of 0.26666 and then a repeat interval of
// 0.33332 - 0.26666 = 0.06666, in the unit that PCTimer::Tick returns.
constexpr double kKeyRepeatDelay = 0.26666;
constexpr double kKeyRepeatLimit = 0.33332;
constexpr double kPadRepeatDelay = 0.27;
constexpr double kPadRepeatLimit = 0.34;
// Applied when a record's stick byte is made. It is separate from the deadZone held in a pad's own
// record, which serves the held, pressed and repeat tests.
constexpr float kStickDeadZone = 0.1f;
// The square of 64, compared with a squared distance from the stick centre so that no root is
// needed.
constexpr int32_t kStickRadialDeadZone = 4096;
// Must match the range of -255 to 255 set in SetUpAxisCallback; together they bring axis values to
// -1..1.
constexpr float kAxisScale = 255.0f;

// Hat positions of the first hat, in hundredths of degrees.
constexpr uint32_t kHatCentred = 0xFFFF;

// A controller's place in aPads is the device number that bindings refer to. The instance GUID is
// kept so that the force-feedback enumeration can find the same controller again.
struct S_PAD_ENTRY {
  plat::IDirectInputDevice8A* pDevice = nullptr;
  S_PAD_DEVICE* pRecord = nullptr;
  plat::GUID guidInstance = {};
};

// One instance lives for the whole run. The effect description holds pointers to other fields of
// this struct, so it must not be copied or moved and then used. The aEvents array is a scratch
// buffer shared by the keyboard and controller polls.
struct S_INPUT_STATE {
  plat::HWND hWnd = nullptr;
  plat::IDirectInput8A* pInput = nullptr;
  plat::IDirectInputDevice8A* pKeyboard = nullptr;
  plat::IDirectInputDevice8A* pMouse = nullptr;
  S_PAD_ENTRY aPads[kMaxPadDevices];
  plat::IDirectInputEffect* apEffects[kMaxPadDevices] = {};
  uint32_t dwPadCount = 0;

  plat::DIDEVICEOBJECTDATA aEvents[kEventBufferSize] = {};
  uint8_t abyKeyState[256] = {};
  uint8_t abyKeyPressed[256] = {};
  uint8_t abyKeyRepeat[256] = {};
  double adKeyTimers[256] = {};
  PCTimer keyboardTimer;
  bool bInitialised = false;

  // Shared vibration parameters.
  uint32_t adwEffectAxes[2] = {plat::DIJOFS_X, plat::DIJOFS_Y};
  int32_t alEffectDirection[2] = {0, 0};
  plat::DICONSTANTFORCE constantForce = {0};
  plat::DIEFFECT effect = {};
};

S_INPUT_STATE g_Input;
// UpdateInput fills the first kPlayerCount records.
S_INPUT_RECORD g_aRecords[kInputRecordCount];
// Nonzero selects the battle layout for that player in UpdateInput, zero the menu layout.
int32_t g_aiBattleMode[kPlayerCount] = {0, 0};
// Set when the shared menu map gives input in the current update. Input through a player's own map
// does not set it.
int32_t g_iMenuInputSeen = 0;
S_PAD_VIBRATION_STATE g_aVibration[kPlayerCount];

// Menu bit from each entry of a player's own map, in menu mode (-1 = none); the pause
// entry differs per player.
constexpr int32_t kMenuBitFromPlayerEntry[15] = {11, 12, 13, 14, -1, -1, 2, 3, 7, 0, 1, 5, 4, 10, 6};
// Replaces the table's value for the pause entry of a player other than the first.
constexpr int32_t kMenuBitPausePlayer2 = 10;
constexpr int32_t kMenuBitNameLifeAlso = 8;  // entries giving bit 10 also give bit 8

// The repeat rule of keys, buttons and axis halves: a held input repeats in its first
// poll, again once the delay has passed and then every (limit - delay).
bool StepRepeat(bool bDown, double& dTimer, double dt, double dDelay, double dLimit) {
  // A zero timer stands for "not held", so releasing the input makes the next press repeat at
  // once.
  if (!bDown) {
    dTimer = 0.0;
    return false;
  }
  // First poll of a hold. With the pad constants and polls 0.05 apart, poll 1 repeats here, polls
  // 2 to 5 do not, poll 6 does (0.30 passes 0.27) and poll 7 does (0.35 passes 0.34).
  if (dTimer == 0.0) {
    dTimer = dt;
    return true;
  }
  double dNext = dTimer + dt;
  bool bRepeat;
  // Past the delay the timer runs between delay and limit. On reaching the limit it goes back to
  // the delay, not to zero, so the long first pause is not repeated. In the example above poll 7
  // leaves 0.27, poll 8 reaches 0.32 without a repeat and poll 9 reaches 0.37 and repeats.
  if (dTimer >= dDelay) {
    bRepeat = dNext >= dLimit;
    if (bRepeat) dNext = dDelay;
  } else {
    bRepeat = dNext >= dDelay;
  }
  dTimer = dNext;
  return bRepeat;
}

// Rescales what lies outside the zone so that the result starts from 0 at its edge instead of
// jumping, and still reaches 1 at full deflection. With d = 0.1, 0.55 gives 0.45 / 0.9 = 0.5.
// Needs d below 1, or the division fails.
float ApplyDeadZone(float v, float d) {
  if (v > d) return (v - d) / (1.0f - d);
  if (v < -d) return (v + d) / (1.0f - d);
  return 0.0f;
}

// Names the lock and language keys that must not act as game input. The default case also refuses
// everything from the left Windows key upward, which keeps accepted codes below 256; PollKeyboard
// relies on that when it indexes the key arrays.
bool IsIgnoredScanCode(uint32_t dwCode) {
  switch (dwCode) {
    case plat::DIK_CAPITAL:
    case plat::DIK_KANA:
    case plat::DIK_KANJI:
    case plat::DIK_PAUSE:
    case plat::DIK_NUMLOCK:
    case plat::DIK_SCROLL:
    case plat::DIK_CONVERT:
    case plat::DIK_NOCONVERT:
    case plat::DIK_SYSRQ:
    case plat::DIK_ABNT_C1:
      return true;
    default:
      return dwCode >= plat::DIK_LWIN;
  }
}

// DirectInput devices start with no event queue, and GetDeviceData fails without one. The property
// must be set before the device is acquired.
void SetBufferSize(plat::IDirectInputDevice8A* pDevice, uint32_t dwSize) {
  plat::DIPROPDWORD property = {};
  property.diph.dwSize = sizeof(property);
  property.diph.dwHeaderSize = sizeof(property.diph);
  property.diph.dwHow = plat::DIPH_DEVICE;
  property.dwData = dwSize;
  pDevice->SetProperty(plat::DIPROP_BUFFERSIZE, &property.diph);
}

// --- controller records -----------------------------------------------------------

void FreePadArrays(S_PAD_DEVICE* pPad) {
  // Deleting null is harmless, so a record whose allocation failed part way can be passed here.
  // The pointers are cleared afterwards, which makes a second call harmless too.
  delete[] pPad->axes;
  delete[] pPad->previousAxes;
  delete[] pPad->axisRepeat;
  delete[] pPad->axisTimers;
  delete[] pPad->buttons;
  delete[] pPad->buttonPressed;
  delete[] pPad->previousButtons;
  delete[] pPad->buttonRepeat;
  delete[] pPad->buttonTimers;
  pPad->axes = pPad->previousAxes = pPad->axisRepeat = nullptr;
  pPad->buttons = pPad->buttonPressed = pPad->previousButtons = pPad->buttonRepeat = nullptr;
  pPad->axisTimers = pPad->buttonTimers = nullptr;
}

// Allocates and clears the arrays for the counts in the record. A record whose arrays
// cannot be had keeps no axes and no buttons.
void SetUpPadRecord(S_PAD_DEVICE* pPad) {
  const uint32_t a = pPad->axisCount;
  const uint32_t b = pPad->buttonCount;
  pPad->axes = new (std::nothrow) float[a]();
  pPad->previousAxes = new (std::nothrow) float[a]();
  pPad->axisRepeat = new (std::nothrow) float[a]();
  // Two timers for an axis: entries 0 to a-1 time the positive half, entries a to 2a-1 the
  // negative half.
  pPad->axisTimers = new (std::nothrow) double[2 * a]();
  // A zero count keeps the loops and index checks away from the missing arrays. Those that were
  // obtained stay in the record until FreePadArrays.
  if (!pPad->axes || !pPad->previousAxes || !pPad->axisRepeat || !pPad->axisTimers) pPad->axisCount = 0;
  pPad->buttons = new (std::nothrow) float[b]();
  pPad->buttonPressed = new (std::nothrow) float[b]();
  pPad->previousButtons = new (std::nothrow) float[b]();
  pPad->buttonRepeat = new (std::nothrow) float[b]();
  pPad->buttonTimers = new (std::nothrow) double[b]();
  if (!pPad->buttons || !pPad->buttonPressed || !pPad->previousButtons || !pPad->buttonRepeat ||
      !pPad->buttonTimers)
    pPad->buttonCount = 0;
  std::memset(pPad->hatBits, 0, sizeof(pPad->hatBits));
  std::memset(pPad->previousHatBits, 0, sizeof(pPad->previousHatBits));
  std::memset(pPad->hatRepeatBits, 0, sizeof(pPad->hatRepeatBits));
  // Started here so that the first poll has a starting point to measure its step from.
  pPad->timer.Start();
  // CreateEffectCallback turns this on later, so the records must be set up before the
  // force-feedback enumeration.
  pPad->hasVibration = false;
}

// First of two passes over the controllers: it opens the device and makes its record, while
// SetUpPad configures both after the enumeration. A controller that fails is skipped and the
// enumeration goes on.
plat::BOOL CreatePadCallback(const plat::DIDEVICEINSTANCEA* pInstance, void*) {
  S_INPUT_STATE& s = g_Input;
  if (s.dwPadCount >= kMaxPadDevices) return plat::DIENUM_STOP;
  plat::IDirectInputDevice8A* pDevice = nullptr;
  if (plat::DiFailed(s.pInput->CreateDevice(pInstance->guidInstance, &pDevice, nullptr)) || !pDevice)
    return plat::DIENUM_CONTINUE;
  void* pMemory = nullptr;
  // The block heap must have kPadRecordHeapReserve bytes free before a record is taken from it, so
  // controllers cannot use up its last space.
  if (GetGameHeap().GetFreeBytes() >= kPadRecordHeapReserve) pMemory = GameHeapAlloc(16, sizeof(S_PAD_DEVICE));
  if (!pMemory) {
    pDevice->Release();
    return plat::DIENUM_CONTINUE;
  }
  // The count grows after both the device and the memory exist, so entries below dwPadCount have a
  // device and a record. Other functions use them without a null check.
  S_PAD_ENTRY& entry = s.aPads[s.dwPadCount++];
  entry.pDevice = pDevice;
  // Built in place in heap memory, so ReleaseDevices has to call the destructor itself before it
  // frees the block.
  entry.pRecord = new (pMemory) S_PAD_DEVICE();
  entry.guidInstance = pInstance->guidInstance;
  return plat::DIENUM_CONTINUE;
}

// Passed through the axis enumeration: the device to configure going in, the number of
// force-feedback axes coming out.
struct S_AXIS_SETUP {
  plat::IDirectInputDevice8A* pDevice;
  uint32_t dwActuators;
};

// Gives the axis the range that kAxisScale divides by, so a raw 255 becomes 1.0 and -255 becomes
// -1.0. Axes that can carry force are counted, because SetPadVibration treats a pad with a single
// one differently.
plat::BOOL SetUpAxisCallback(const plat::DIDEVICEOBJECTINSTANCEA* pObject, void* pvRef) {
  auto* pSetup = static_cast<S_AXIS_SETUP*>(pvRef);
  plat::DIPROPRANGE range = {};
  range.diph.dwSize = sizeof(range);
  range.diph.dwHeaderSize = sizeof(range.diph);
  range.diph.dwHow = plat::DIPH_BYID;
  range.diph.dwObj = pObject->dwType;
  range.lMin = -255;
  range.lMax = 255;
  pSetup->pDevice->SetProperty(plat::DIPROP_RANGE, &range.diph);
  if (pObject->dwFlags & plat::DIDOI_FFACTUATOR) ++pSetup->dwActuators;
  return plat::DIENUM_CONTINUE;
}

// Configures an opened controller and sizes its record. The device is not acquired here: its first
// poll fails, and the failure path of PollController acquires it.
void SetUpPad(S_PAD_ENTRY& entry) {
  plat::IDirectInputDevice8A* pDevice = entry.pDevice;
  S_PAD_DEVICE* pPad = entry.pRecord;
  // The data format fixes the offsets that PollController compares events with and that the
  // effect's axis list uses, so it comes before both.
  pDevice->SetDataFormat(&plat::c_dfDIJoystick2);
  pDevice->SetCooperativeLevel(g_Input.hWnd, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND);
  SetBufferSize(pDevice, kEventBufferSize);

  plat::DIDEVCAPS caps = {};
  caps.dwSize = sizeof(caps);
  // Without capabilities the counts become zero, and the pad stays in the list with no axes,
  // buttons or hats.
  if (plat::DiFailed(pDevice->GetCapabilities(&caps))) caps = {};
  pPad->axisCount = caps.dwAxes;
  pPad->buttonCount = caps.dwButtons;
  pPad->hatCount = std::min(caps.dwPOVs, kMaxPadHats);

  S_AXIS_SETUP setup = {pDevice, 0};
  pDevice->EnumObjects(&SetUpAxisCallback, &setup, plat::DIDFT_AXIS);
  pPad->actuatorAxisCount = setup.dwActuators;

  plat::DIDEVICEINSTANCEA info = {};
  info.dwSize = sizeof(info);
  if (plat::DiSucceeded(pDevice->GetDeviceInfo(&info))) {
    std::memcpy(pPad->productName, info.tszProductName, sizeof(pPad->productName));
    // The copy may fill the whole field, so the last byte is forced to end the string.
    pPad->productName[sizeof(pPad->productName) - 1] = '\0';
  }
  // Must follow the capability read, since the array sizes come from the counts stored above.
  SetUpPadRecord(pPad);
}

// Runs for controllers with force feedback and pairs them with the opened pads by instance GUID.
// Controllers that CreatePadCallback skipped find no match and are passed over.
plat::BOOL CreateEffectCallback(const plat::DIDEVICEINSTANCEA* pInstance, void*) {
  S_INPUT_STATE& s = g_Input;
  for (uint32_t i = 0; i < s.dwPadCount; ++i) {
    if (!(s.aPads[i].guidInstance == pInstance->guidInstance)) continue;
    plat::IDirectInputEffect* pEffect = nullptr;
    if (plat::DiSucceeded(s.aPads[i].pDevice->CreateEffect(plat::GUID_ConstantForce, &s.effect, &pEffect, nullptr)) &&
        pEffect) {
      // A controller reported twice replaces its earlier effect, which is released so that its
      // reference is not lost.
      if (s.apEffects[i]) s.apEffects[i]->Release();
      s.apEffects[i] = pEffect;
      s.aPads[i].pRecord->hasVibration = true;
    }
    break;
  }
  return plat::DIENUM_CONTINUE;
}

// Prepares the description from which the effects are created, so it has to run before
// CreateEffectCallback. SetPadVibration later changes the direction, force and duration of this
// same description.
void SetUpEffectParameters() {
  S_INPUT_STATE& s = g_Input;
  s.alEffectDirection[0] = 0;
  s.alEffectDirection[1] = 0;
  s.constantForce.lMagnitude = 0;
  s.effect = {};
  s.effect.dwSize = sizeof(s.effect);
  // Object offsets mean that the axis list names axes by their place in the joystick data format,
  // here X and Y.
  s.effect.dwFlags = plat::DIEFF_CARTESIAN | plat::DIEFF_OBJECTOFFSETS;
  // In microseconds, so 0.05 seconds. SetPadVibration replaces it before an effect is started.
  s.effect.dwDuration = 50000;
  s.effect.dwSamplePeriod = 0;
  s.effect.dwGain = plat::DI_FFNOMINALMAX;
  s.effect.dwTriggerButton = plat::DIEB_NOTRIGGER;
  s.effect.dwTriggerRepeatInterval = 0;
  s.effect.cAxes = 2;
  // These pointers lead into g_Input itself; later changes to the direction and force fields reach
  // the driver through them.
  s.effect.rgdwAxes = s.adwEffectAxes;
  s.effect.rglDirection = s.alEffectDirection;
  s.effect.lpEnvelope = nullptr;
  s.effect.cbTypeSpecificParams = sizeof(plat::DICONSTANTFORCE);
  s.effect.lpvTypeSpecificParams = &s.constantForce;
  s.effect.dwStartDelay = 0;
}

// Forgets held keys as well as edges and repeats. A key that is physically down then reads as up
// until its next event arrives, because the state is built from changes.
void ClearKeyboardArrays() {
  S_INPUT_STATE& s = g_Input;
  std::memset(s.aEvents, 0, sizeof(s.aEvents));
  std::memset(s.abyKeyState, 0, sizeof(s.abyKeyState));
  std::memset(s.abyKeyPressed, 0, sizeof(s.abyKeyPressed));
  std::memset(s.abyKeyRepeat, 0, sizeof(s.abyKeyRepeat));
  std::fill(std::begin(s.adKeyTimers), std::end(s.adKeyTimers), 0.0);
}

// --- polls ----------------------------------------------------------------------

void PollKeyboard() {
  S_INPUT_STATE& s = g_Input;
  // In and out: the room in aEvents going in, the number of events read coming out.
  uint32_t dwCount = kEventBufferSize;
  const plat::HRESULT hr =
      s.pKeyboard->GetDeviceData(sizeof(plat::DIDEVICEOBJECTDATA), s.aEvents, &dwCount, 0);
  // Reading fails while the device is not acquired, for example after the window lost the
  // foreground. Edges and repeats are cleared so that old ones are not reported again, and the
  // zeroed timers make a key still marked as held repeat at once on the next good read.
  if (plat::DiFailed(hr)) {
    s.pKeyboard->Acquire();
    std::memset(s.abyKeyPressed, 0, sizeof(s.abyKeyPressed));
    std::memset(s.abyKeyRepeat, 0, sizeof(s.abyKeyRepeat));
    std::fill(std::begin(s.adKeyTimers), std::end(s.adKeyTimers), 0.0);
    return;
  }
  // A press lasts for one poll, while abyKeyState carries over, since the queue reports changes
  // and not the keys that stay down.
  std::memset(s.abyKeyPressed, 0, sizeof(s.abyKeyPressed));
  dwCount = std::min(dwCount, kEventBufferSize);
  for (uint32_t e = 0; e < dwCount; ++e) {
    const uint32_t dwCode = s.aEvents[e].dwOfs;
    if (IsIgnoredScanCode(dwCode)) continue;
    const uint8_t byData = static_cast<uint8_t>(s.aEvents[e].dwData);
    s.abyKeyState[dwCode] = byData;
    // Recorded apart from the state so that a quick tap is not lost: down and up within one poll
    // leaves the key pressed but not held.
    if (byData & 0x80) s.abyKeyPressed[dwCode] = 1;
  }
  // Read once so that the 256 keys advance by the same step.
  const double dt = s.keyboardTimer.Tick();
  for (uint32_t k = 0; k < 256; ++k)
    s.abyKeyRepeat[k] =
        StepRepeat((s.abyKeyState[k] & 0x80) != 0, s.adKeyTimers[k], dt, kKeyRepeatDelay, kKeyRepeatLimit) ? 1 : 0;
}

void ApplyHatEvent(S_PAD_DEVICE* pPad, uint32_t dwData) {
  // DirectInput drivers may report a centred hat with just the low word set to 0xFFFF, so the high
  // word is masked off. Direction bits are added and the centred report clears them: 0 followed by
  // 9000 shows up and right together.
  switch (dwData & 0xFFFF) {
    case kHatCentred:
      pPad->hatBits[0] = 0;
      break;
    case 0:
      pPad->hatBits[0] |= 1u << kHatUp;
      break;
    case 18000:
      pPad->hatBits[0] |= 1u << kHatDown;
      break;
    case 27000:
      pPad->hatBits[0] |= 1u << kHatLeft;
      break;
    case 9000:
      pPad->hatBits[0] |= 1u << kHatRight;
      break;
    default:  // diagonals keep what the hat showed
      break;
  }
}

void PollController(S_PAD_ENTRY& entry) {
  S_INPUT_STATE& s = g_Input;
  plat::IDirectInputDevice8A* pDevice = entry.pDevice;
  S_PAD_DEVICE* pPad = entry.pRecord;
  const uint32_t nButtons = pPad->buttonCount;
  const uint32_t nAxes = pPad->axisCount;

  uint32_t dwCount = kEventBufferSize;
  // Some controllers deliver new data only when polled, so Poll comes before the queue is read.
  bool bOk = plat::DiSucceeded(pDevice->Poll());
  if (bOk) bOk = plat::DiSucceeded(pDevice->GetDeviceData(sizeof(plat::DIDEVICEOBJECTDATA), s.aEvents, &dwCount, 0));
  if (!bOk) {
    // The device is taken again; until it reads, its state stays and its edges clear.
    pDevice->Acquire();
    // Making the previous state equal to the current one keeps hats and axes from showing a fresh
    // edge while the device cannot be read.
    std::copy(pPad->buttons, pPad->buttons + nButtons, pPad->previousButtons);
    std::fill(pPad->buttonPressed, pPad->buttonPressed + nButtons, 0.0f);
    std::memcpy(pPad->previousHatBits, pPad->hatBits, sizeof(pPad->hatBits));
    std::copy(pPad->axes, pPad->axes + nAxes, pPad->previousAxes);
    return;
  }

  // The old state is saved before the events change it; the pressed test for hats compares the
  // two.
  std::copy(pPad->buttons, pPad->buttons + nButtons, pPad->previousButtons);
  std::fill(pPad->buttonPressed, pPad->buttonPressed + nButtons, 0.0f);
  std::memcpy(pPad->previousHatBits, pPad->hatBits, sizeof(pPad->hatBits));

  dwCount = std::min(dwCount, kEventBufferSize);
  for (uint32_t e = 0; e < dwCount; ++e) {
    const uint32_t dwOfs = s.aEvents[e].dwOfs;
    const uint32_t dwData = s.aEvents[e].dwData;
    if (dwOfs >= plat::DIJOFS_BUTTON(0) && dwOfs <= plat::DIJOFS_BUTTON(127)) {
      const uint32_t b = dwOfs - plat::DIJOFS_BUTTON(0);
      // The data format has room for 128 buttons, but the arrays are sized for what this pad
      // reported.
      if (b >= nButtons) continue;
      if (dwData & 0x80) {
        pPad->buttons[b] = 1.0f;
        pPad->buttonPressed[b] = 1.0f;
      } else {
        pPad->buttons[b] = 0.0f;
      }
    } else if (dwOfs == plat::DIJOFS_POV(0)) {
      ApplyHatEvent(pPad, dwData);
    }
  }

  // Taken just before the new axis values are read, so that TestSource can tell an axis leaving
  // its dead zone from one that is already outside.
  std::copy(pPad->axes, pPad->axes + nAxes, pPad->previousAxes);
  plat::DIJOYSTATE2 state = {};
  // Axes are read as a current state, not from the queue, so they do not depend on an earlier
  // event. If the read fails or the count is out of range, the old values stay and no edge arises.
  if (plat::DiSucceeded(pDevice->GetDeviceState(sizeof(state), &state)) && nAxes >= 1 && nAxes <= kMaxPadAxes) {
    // This order defines the axis index used in bindings: index 3 is the Z rotation, not the X
    // rotation. The axes a pad has are assumed to fill the list from the front, so a pad with four
    // axes uses X, Y, Z and Rz.
    const int32_t alValues[kMaxPadAxes] = {state.lX,  state.lY,  state.lZ,           state.lRz,
                                           state.lRy, state.lRx, state.rglSlider[0], state.rglSlider[1]};
    for (uint32_t k = 0; k < nAxes; ++k) pPad->axes[k] = static_cast<float>(alValues[k]) / kAxisScale;
  }

  const double dt = pPad->timer.Tick();
  for (uint32_t b = 0; b < nButtons; ++b)
    pPad->buttonRepeat[b] =
        StepRepeat(pPad->buttons[b] != 0.0f, pPad->buttonTimers[b], dt, kPadRepeatDelay, kPadRepeatLimit) ? 1.0f
                                                                                                           : 0.0f;
  for (uint32_t k = 0; k < nAxes; ++k) {
    // The halves of an axis repeat separately. On a pad with four axes, axis 1 uses timers 1 and
    // 5. Clearing the opposite timer makes a stick thrown to the other side repeat at once.
    const float n = ApplyDeadZone(pPad->axes[k], pPad->deadZone);
    double& dPositive = pPad->axisTimers[k];
    double& dNegative = pPad->axisTimers[nAxes + k];
    if (n > 0.0f) {
      dNegative = 0.0;
      pPad->axisRepeat[k] = StepRepeat(true, dPositive, dt, kPadRepeatDelay, kPadRepeatLimit) ? 1.0f : 0.0f;
    } else if (n < 0.0f) {
      dPositive = 0.0;
      pPad->axisRepeat[k] = StepRepeat(true, dNegative, dt, kPadRepeatDelay, kPadRepeatLimit) ? -1.0f : 0.0f;
    } else {
      dPositive = 0.0;
      dNegative = 0.0;
      pPad->axisRepeat[k] = 0.0f;
    }
  }
}

// --- binding tests ----------------------------------------------------------------

enum class EBindingTest { kHeld, kPressed, kRepeat };

// A pad number is a place in the list of opened controllers, so a binding to one that is not
// connected gives null and simply does not fire.
const S_PAD_DEVICE* SourcePad(const S_INPUT_SOURCE& source) {
  if (source.device < 0 || source.device > kInputDeviceMaxPad) return nullptr;
  return GetPadDevice(static_cast<uint32_t>(source.device));
}

// Expects a value with the dead zone already removed, or the -1, 0 or 1 of axisRepeat; otherwise
// slight stick drift would match.
bool AxisDirectionMatches(float n, int32_t iDirection) {
  switch (iDirection) {
    case kAxisPositive:
      return n > 0.0f;
    case kAxisNegative:
      return n < 0.0f;
    case kAxisEither:
      return n != 0.0f;
    default:
      return false;
  }
}

// Answers one question (held, newly pressed or repeating) for one source of a binding. The device
// number picks keyboard or pad, and the axis and hat flags then pick the kind of control. Indexes
// outside the arrays give false.
bool TestSource(const S_INPUT_SOURCE& source, EBindingTest test, bool bNoKeyboard) {
  const S_INPUT_STATE& s = g_Input;
  if (source.device == kInputDeviceKeyboard) {
    if (bNoKeyboard || source.index < 0 || source.index > 255) return false;
    switch (test) {
      case EBindingTest::kHeld:
        return (s.abyKeyState[source.index] & 0x80) != 0;
      case EBindingTest::kPressed:
        return s.abyKeyPressed[source.index] != 0;
      case EBindingTest::kRepeat:
        return s.abyKeyRepeat[source.index] != 0;
    }
    return false;
  }
  const S_PAD_DEVICE* pPad = SourcePad(source);
  if (!pPad || source.index < 0) return false;
  const uint32_t dwIndex = static_cast<uint32_t>(source.index);
  if (source.isAxis) {
    if (dwIndex >= pPad->axisCount) return false;
    const float n = ApplyDeadZone(pPad->axes[dwIndex], pPad->deadZone);
    switch (test) {
      case EBindingTest::kHeld:
        return AxisDirectionMatches(n, source.direction);
      case EBindingTest::kPressed: {
        // Axes have no press events, so the edge is worked out from two polls. With a dead zone of
        // 0.2, a move from 0.15 to 0.5 is a press in the positive direction, and from 0.5 to 0.8
        // is not. For kAxisEither, a jump straight from one side to the other is no new press.
        const float p = ApplyDeadZone(pPad->previousAxes[dwIndex], pPad->deadZone);
        return AxisDirectionMatches(n, source.direction) && !AxisDirectionMatches(p, source.direction);
      }
      case EBindingTest::kRepeat:
        return AxisDirectionMatches(pPad->axisRepeat[dwIndex], source.direction);
    }
    return false;
  }
  if (source.isHat) {
    // For a hat the index is the direction bit, not the number of the hat; only the first hat is
    // looked at.
    if (dwIndex > static_cast<uint32_t>(kHatRight)) return false;
    const uint8_t byBit = static_cast<uint8_t>(1u << dwIndex);
    switch (test) {
      case EBindingTest::kHeld:
        return (pPad->hatBits[0] & byBit) != 0;
      case EBindingTest::kPressed:
        return (pPad->hatBits[0] & byBit) != 0 && (pPad->previousHatBits[0] & byBit) == 0;
      case EBindingTest::kRepeat:
        // Hat directions have no repeat timers, so a binding to one does not repeat.
        return false;
    }
    return false;
  }
  if (dwIndex >= pPad->buttonCount) return false;
  switch (test) {
    case EBindingTest::kHeld:
      return pPad->buttons[dwIndex] != 0.0f;
    case EBindingTest::kPressed:
      return pPad->buttonPressed[dwIndex] != 0.0f;
    case EBindingTest::kRepeat:
      return pPad->buttonRepeat[dwIndex] != 0.0f;
  }
  return false;
}

// Either source is enough. With bNoKeyboard set, keyboard sources count as idle in both places.
bool TestBinding(const S_PLAYER_PAD& pad, uint32_t dwEntry, EBindingTest test, bool bNoKeyboard) {
  if (!pad.entries || dwEntry >= pad.count) return false;
  const S_KEY_BINDING& binding = pad.entries[dwEntry];
  return TestSource(binding.keyboard, test, bNoKeyboard) || TestSource(binding.controller, test, bNoKeyboard);
}

// --- records ----------------------------------------------------------------------

uint64_t StickByte(float v) {
  if (v > kStickDeadZone) {
    v = (v - kStickDeadZone) / (1.0f - kStickDeadZone);
  } else if (v < -kStickDeadZone) {
    v = (v + kStickDeadZone) / (1.0f - kStickDeadZone);
  } else {
    v = 0.0f;
  }
  // Maps -1..1 to 0..254 with the centre at 127. For example 0.55 becomes 0.5 after the dead zone,
  // then 190.5, stored as 190. The clamp covers values beyond full deflection.
  const int32_t iByte = static_cast<int32_t>(v * 127.0f + 127.0f);
  return static_cast<uint64_t>(std::clamp(iByte, 0, 254));
}

// Toward the first entry is negative; a tie goes to the second entry.
float StickTowardFirst(const S_PLAYER_PAD& pad, uint32_t dwFirst, uint32_t dwSecond) {
  // With 0.8 on the first entry and 0 on the second the result is -0.8, which StickByte turns into
  // a value below 127.
  const float a = GetBindingAnalog(pad, dwFirst);
  const float b = GetBindingAnalog(pad, dwSecond);
  return a > b ? -a : b;
}
// Toward the first entry is positive; a tie goes to the second entry (negative).
float StickTowardFirstPositive(const S_PLAYER_PAD& pad, uint32_t dwFirst, uint32_t dwSecond) {
  const float a = GetBindingAnalog(pad, dwFirst);
  const float b = GetBindingAnalog(pad, dwSecond);
  // With both entries at rest this is -0.0, which falls in the dead zone of StickByte and still
  // gives 127.
  return a > b ? a : -b;
}

void ApplyRadialDeadZone(uint64_t& x, uint64_t& y) {
  // Converted to signed first, since the subtraction would wrap round for values below 127.
  const int32_t dx = static_cast<int32_t>(x) - 127;
  const int32_t dy = static_cast<int32_t>(y) - 127;
  // Judges both axes together, so a small diagonal push is dropped as a whole. From 170 and 150
  // the offsets are 43 and 23, giving 2378, and both return to 127; 191 and 127 gives exactly 4096
  // and is kept.
  if (dx * dx + dy * dy < kStickRadialDeadZone) x = y = 127;
}

// Used in both modes. Forward and up give bytes below 127, right gives bytes above it. The radial
// test comes last because it needs both finished bytes of a stick.
void FillSticks(S_INPUT_RECORD& record, const S_PLAYER_PAD& pad) {
  record.moveY = StickByte(StickTowardFirst(pad, kKeyMoveForward, kKeyMoveBack));
  record.moveX = StickByte(StickTowardFirstPositive(pad, kKeyMoveRight, kKeyMoveLeft));
  record.cameraY = StickByte(StickTowardFirst(pad, kKeyCameraUp, kKeyCameraDown));
  record.cameraX = StickByte(StickTowardFirstPositive(pad, kKeyCameraRight, kKeyCameraLeft));
  ApplyRadialDeadZone(record.moveX, record.moveY);
  ApplyRadialDeadZone(record.cameraX, record.cameraY);
}

void FillBattleRecord(S_INPUT_RECORD& record, const S_PLAYER_PAD& pad, uint32_t dwPlayer) {
  // The map may hold fewer entries than the bit tables, so the smaller count bounds the loop.
  const uint32_t dwEntries = std::min(pad.count, kPlayerKeyCount);
  for (uint32_t i = 0; i < dwEntries; ++i) {
    const int32_t iPress = kKeyPressBits[i];
    const int32_t iHold = kKeyHoldBits[i];
    const bool bPressed = IsBindingPressed(pad, i, false);
    if (bPressed && iPress >= 0) record.pressed |= InputBit(static_cast<uint32_t>(iPress));
    if (IsBindingHeld(pad, i, false)) {
      if (iHold >= 0) record.held |= InputBit(static_cast<uint32_t>(iHold));
      // In the poll of the press the press bit also shows as held. Entry 4 gives pressed bit 8 and
      // held bits 8 and 27 in that poll, and then held bit 27 alone while it stays down.
      if (bPressed && iPress >= 0) record.held |= InputBit(static_cast<uint32_t>(iPress));
    }
    // Repeats are reported under the hold bit, so an entry without one, such as entry 19, gives no
    // repeat.
    if (iHold >= 0 && IsBindingRepeat(pad, i, false)) record.repeat |= InputBit(static_cast<uint32_t>(iHold));
  }
  // Escape always pauses for player 1, whatever the map binds.
  if (dwPlayer == 0 && g_Input.abyKeyPressed[plat::DIK_ESCAPE]) record.pressed |= InputBit(kInputBitPause);
}

void FillMenuRecord(S_INPUT_RECORD& record, const S_PLAYER_PAD& menu, const S_PLAYER_PAD& pad, uint32_t dwPlayer) {
  // Entry i of the shared menu map sets bit i directly, with no table in between.
  const uint32_t dwMenuEntries = std::min(menu.count, kMenuKeyCount);
  for (uint32_t i = 0; i < dwMenuEntries; ++i) {
    if (IsBindingPressed(menu, i, false)) {
      record.pressed |= InputBit(i);
      g_iMenuInputSeen = 1;
    }
    if (IsBindingHeld(menu, i, false)) {
      record.held |= InputBit(i);
      g_iMenuInputSeen = 1;
    }
    if (IsBindingRepeat(menu, i, false)) {
      record.repeat |= InputBit(i);
      g_iMenuInputSeen = 1;
    }
  }
  // The limit is the length of kMenuBitFromPlayerEntry.
  const uint32_t dwEntries = std::min<uint32_t>(pad.count, 15);
  for (uint32_t i = 0; i < dwEntries; ++i) {
    int32_t iBit = kMenuBitFromPlayerEntry[i];
    if (i == kKeyPause) iBit = dwPlayer == 0 ? static_cast<int32_t>(kInputBitPause) : kMenuBitPausePlayer2;
    if (iBit < 0) continue;
    uint64_t qwBits = InputBit(static_cast<uint32_t>(iBit));
    // Applies to whatever leads to bit 10, be it the table or the second player's pause entry.
    if (iBit == kMenuBitPausePlayer2) qwBits |= InputBit(kMenuBitNameLifeAlso);
    // The player's own map is read with its keyboard sources refused, so that in menus keys act
    // through the shared menu map and not through battle bindings as well.
    if (IsBindingPressed(pad, i, true)) record.pressed |= qwBits;
    if (IsBindingHeld(pad, i, true)) record.held |= qwBits;
    if (IsBindingRepeat(pad, i, true)) record.repeat |= qwBits;
  }
}

// Undoes a complete or a partial start, which lets InitInput use it on its failure paths and
// before a fresh attempt. Effects go before the devices they were made from, and the DirectInput
// object goes last.
void ReleaseDevices() {
  S_INPUT_STATE& s = g_Input;
  for (uint32_t i = 0; i < kMaxPadDevices; ++i) {
    if (s.apEffects[i]) s.apEffects[i]->Release();
    s.apEffects[i] = nullptr;
  }
  for (uint32_t i = 0; i < s.dwPadCount; ++i) {
    S_PAD_ENTRY& entry = s.aPads[i];
    if (entry.pDevice) {
      entry.pDevice->Unacquire();
      entry.pDevice->Release();
    }
    if (entry.pRecord) {
      // The arrays come from new and the record from the block heap, so they are freed separately
      // and the arrays have to go first.
      FreePadArrays(entry.pRecord);
      entry.pRecord->~S_PAD_DEVICE();
      GetGameHeap().Free(entry.pRecord);
    }
    entry = S_PAD_ENTRY{};
  }
  s.dwPadCount = 0;
  if (s.pMouse) {
    s.pMouse->Unacquire();
    s.pMouse->Release();
    s.pMouse = nullptr;
  }
  if (s.pKeyboard) {
    s.pKeyboard->Unacquire();
    s.pKeyboard->Release();
    s.pKeyboard = nullptr;
  }
  if (s.pInput) {
    s.pInput->Release();
    s.pInput = nullptr;
  }
}

}  // namespace

// The two tables are parallel, indexed by the entry of a player's map, with -1 for no bit. Where
// both give a bit, the hold bit is the press bit plus 19: entry 4 has 8 and 27. Entry 19 has a
// press bit alone.
const int32_t kKeyPressBits[kPlayerKeyCount] = {-1, -1, -1, -1, 8, 10, 2, 3, 7, 0, 1, 5, 4, 9, 6, -1, -1, -1, -1, 38};
const int32_t kKeyHoldBits[kPlayerKeyCount] = {-1, -1, -1, -1, 27, 29, 21, 22, 26, 19, 20, 24, 23, 28, 25,
                                               -1, -1, -1, -1, -1};

// A player number out of range gets the state of player 0, so callers receive a usable reference
// in any case.
S_PAD_VIBRATION_STATE& GetPadVibrationState(uint32_t dwPlayer) {
  return g_aVibration[dwPlayer < kPlayerCount ? dwPlayer : 0];
}

// Does nothing when already started, even if another window is passed. The keyboard and mouse are
// required, and failing to open either undoes everything; controllers are optional and do not
// affect the result.
bool InitInput(plat::HINSTANCE hInstance, plat::HWND hWnd) {
  S_INPUT_STATE& s = g_Input;
  if (s.bInitialised) return true;
  // Clears what an earlier start may have left, so that its devices are not leaked.
  ReleaseDevices();
  s.hWnd = hWnd;
  ClearKeyboardArrays();

  void* pvInput = nullptr;
  if (plat::DiFailed(plat::DirectInput8Create(hInstance, plat::DIRECTINPUT_VERSION, plat::IID_IDirectInput8A,
                                              &pvInput, nullptr)) ||
      !pvInput)
    return false;
  s.pInput = static_cast<plat::IDirectInput8A*>(pvInput);

  if (plat::DiFailed(s.pInput->CreateDevice(plat::GUID_SysKeyboard, &s.pKeyboard, nullptr)) || !s.pKeyboard ||
      plat::DiFailed(s.pKeyboard->SetDataFormat(&plat::c_dfDIKeyboard)) ||
      plat::DiFailed(s.pKeyboard->SetCooperativeLevel(hWnd, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND))) {
    ReleaseDevices();
    return false;
  }
  SetBufferSize(s.pKeyboard, kEventBufferSize);
  // The result is not checked, because PollKeyboard acquires again whenever a read fails.
  s.pKeyboard->Acquire();
  s.keyboardTimer = PCTimer{};
  s.keyboardTimer.Start();

  // Never read: exclusive foreground access hides the system cursor over the window.
  if (s.pInput->CreateDevice(plat::GUID_SysMouse, &s.pMouse, nullptr) != plat::DI_OK || !s.pMouse ||
      s.pMouse->SetDataFormat(&plat::c_dfDIMouse) != plat::DI_OK ||
      s.pMouse->SetCooperativeLevel(hWnd, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND) != plat::DI_OK) {
    ReleaseDevices();
    return false;
  }

  s.pInput->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, &CreatePadCallback, nullptr, plat::DIEDFL_ATTACHEDONLY);
  // Runs after the enumeration and before the effects are created, which need the pads' data
  // format and finished records.
  for (uint32_t i = 0; i < s.dwPadCount; ++i) SetUpPad(s.aPads[i]);

  SetUpEffectParameters();
  s.pInput->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, &CreateEffectCallback, nullptr,
                        plat::DIEDFL_ATTACHEDONLY | plat::DIEDFL_FORCEFEEDBACK);

  s.bInitialised = true;
  return true;
}

// May be called without a prior start. The records in g_aRecords keep their last contents;
// ResetInputRecords clears them.
void ReleaseInput() {
  ReleaseDevices();
  g_Input.bInitialised = false;
  ClearKeyboardArrays();
  // What the last poll saw goes with the devices: a menu read after a release must not
  // take the keyboard for the menus' input.
  g_iMenuInputSeen = 0;
}

bool IsInputInitialised() { return g_Input.bInitialised; }

// Meant to run once per frame, since presses last from one call to the next. Without a started
// input system the polls are skipped, but the records are still rebuilt.
void UpdateInput() {
  S_INPUT_STATE& s = g_Input;
  if (s.bInitialised) {
    PollKeyboard();
    for (uint32_t i = 0; i < s.dwPadCount; ++i) PollController(s.aPads[i]);
  }
  for (uint32_t p = 0; p < kPlayerCount; ++p) {
    S_INPUT_RECORD& record = g_aRecords[p];
    // Saved before the masks are cleared, so a reader can compare this update's held bits with
    // those of the last one.
    record.previousHeld = record.held;
    record.held = record.pressed = record.repeat = 0;
  }
  g_iMenuInputSeen = 0;

  // Held to the end of the function, because the map references below are used throughout the
  // filling of the records.
  CKeyMapLock lock(GetKeyMapMutex());
  const S_PLAYER_PAD& menu = GetKeyMap(kMenuKeyMap);
  for (uint32_t p = 0; p < kPlayerCount; ++p) {
    S_INPUT_RECORD& record = g_aRecords[p];
    const S_PLAYER_PAD& pad = GetKeyMap(p);
    if (g_aiBattleMode[p] != 0)
      FillBattleRecord(record, pad, p);
    else
      FillMenuRecord(record, menu, pad, p);
    FillSticks(record, pad);
  }
}

void ResetInputRecords() {
  for (S_INPUT_RECORD& record : g_aRecords) record = S_INPUT_RECORD{};
}

// Buttons, like keys, are built from change events, so one that is physically down reads as up
// until its next event. Axes come back with the next poll, which reads them afresh.
void ClearInputState() {
  S_INPUT_STATE& s = g_Input;
  ClearKeyboardArrays();
  for (uint32_t i = 0; i < s.dwPadCount; ++i) {
    S_PAD_DEVICE* pPad = s.aPads[i].pRecord;
    std::fill(pPad->axes, pPad->axes + pPad->axisCount, 0.0f);
    std::fill(pPad->buttons, pPad->buttons + pPad->buttonCount, 0.0f);
  }
}

// A number out of range returns record 0, not an error.
S_INPUT_RECORD& GetInputRecord(uint32_t dwPlayer) {
  return g_aRecords[dwPlayer < kInputRecordCount ? dwPlayer : 0];
}
int32_t* GetBattleMode() { return g_aiBattleMode; }
int32_t GetMenuInputSeen() { return g_iMenuInputSeen; }

bool IsKeyPressed(uint32_t dwScanCode) { return dwScanCode <= 255 && g_Input.abyKeyPressed[dwScanCode] != 0; }
bool IsKeyDown(uint32_t dwScanCode) { return dwScanCode <= 255 && (g_Input.abyKeyState[dwScanCode] & 0x80u) != 0; }

// Looks at newly pressed keys and pad buttons. Sticks and hats do not count, nor do the keys that
// IsIgnoredScanCode filters out.
bool IsAnyInputPressed() {
  const S_INPUT_STATE& s = g_Input;
  for (uint8_t byPressed : s.abyKeyPressed)
    if (byPressed) return true;
  for (uint32_t i = 0; i < s.dwPadCount; ++i) {
    const S_PAD_DEVICE* pPad = s.aPads[i].pRecord;
    for (uint32_t b = 0; b < pPad->buttonCount; ++b)
      if (pPad->buttonPressed[b] != 0.0f) return true;
  }
  return false;
}

uint32_t GetControllerCount() { return g_Input.dwPadCount; }

// The record belongs to this module and is destroyed with the devices, so the pointer must not be
// kept past ReleaseInput.
S_PAD_DEVICE* GetPadDevice(uint32_t dwIndex) {
  return dwIndex < g_Input.dwPadCount ? g_Input.aPads[dwIndex].pRecord : nullptr;
}

bool IsBindingPressed(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bNoKeyboard) {
  return TestBinding(pad, dwEntry, EBindingTest::kPressed, bNoKeyboard);
}
bool IsBindingHeld(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bNoKeyboard) {
  return TestBinding(pad, dwEntry, EBindingTest::kHeld, bNoKeyboard);
}
bool IsBindingRepeat(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bNoKeyboard) {
  return TestBinding(pad, dwEntry, EBindingTest::kRepeat, bNoKeyboard);
}

// Gives how far a binding is pushed, as the larger of its two sources. A held key counts as full
// deflection and ends the search.
float GetBindingAnalog(const S_PLAYER_PAD& pad, uint32_t dwEntry) {
  if (!pad.entries || dwEntry >= pad.count) return 0.0f;
  const S_KEY_BINDING& binding = pad.entries[dwEntry];
  float r = 0.0f;
  for (const S_INPUT_SOURCE* pSource : {&binding.keyboard, &binding.controller}) {
    const S_INPUT_SOURCE& source = *pSource;
    if (source.device == kInputDeviceKeyboard) {
      if (TestSource(source, EBindingTest::kHeld, false)) return 1.0f;
      continue;
    }
    const S_PAD_DEVICE* pPad = SourcePad(source);
    if (!pPad || source.index < 0) continue;
    const uint32_t dwIndex = static_cast<uint32_t>(source.index);
    if (source.isAxis) {
      if (dwIndex >= pPad->axisCount) continue;
      // Taken without the pad's own dead zone, since StickByte applies one of its own.
      float v = pPad->axes[dwIndex];
      if (v == 0.0f) continue;
      // First the half the binding does not use is dropped, then the sign is adjusted. With
      // direction kAxisNegative and analogSign 0, an axis at -0.6 passes the filter and becomes
      // 0.6, while one at 0.6 gives 0.
      if (source.direction == kAxisPositive && v < 0.0f) v = 0.0f;
      if (source.direction == kAxisNegative && v > 0.0f) v = 0.0f;
      if (binding.analogSign == 0 && v < 0.0f) v = -v;
      if (binding.analogSign == 1 && v > 0.0f) v = -v;
      r = std::max(r, v);
    } else if (source.isHat) {
      return TestSource(source, EBindingTest::kHeld, false) ? 1.0f : 0.0f;
    } else if (dwIndex < pPad->buttonCount) {
      r = std::max(r, pPad->buttons[dwIndex]);
    }
  }
  return r;
}

// The second argument is inverted: 0 switches vibration on. Switching it on also ties the player's
// key map to the configured controller, provided that controller is connected.
void SetPlayerPadMode(uint32_t dwPlayer, int32_t iVibrationOff) {
  if (dwPlayer >= kPlayerCount) return;
  uint32_t& dwFlags = g_aVibration[dwPlayer].flags;
  if (iVibrationOff == 0) {
    // A fresh switch-on starts with no vibration marked as active; if it was already on, a running
    // one keeps its mark.
    if (!(dwFlags & kVibrationFlagEnabled)) dwFlags &= ~kVibrationFlagActive;
    dwFlags |= kVibrationFlagEnabled;
  } else {
    dwFlags &= ~(kVibrationFlagEnabled | kVibrationFlagActive);
  }
  if (iVibrationOff != 0) return;
  CKeyMapLock lock(GetKeyMapMutex());
  const int32_t iController = GetConfiguredControllers()[dwPlayer];
  if (iController >= 0 && GetPadDevice(static_cast<uint32_t>(iController))) {
    S_PLAYER_PAD& pad = GetKeyMap(dwPlayer);
    pad.controllerIndex = iController;
    pad.assigned = true;
  }
}

// Restarts the pad's effect with new parameters. Unknown pads and pads without an effect are
// ignored. The description is shared between the pads, so its force and duration are set again
// before it is sent.
void SetPadVibration(int32_t iController, int32_t iStrength1, int32_t iStrength2, int32_t iTime1, int32_t iTime2) {
  S_INPUT_STATE& s = g_Input;
  if (iController < 0 || static_cast<uint32_t>(iController) >= s.dwPadCount) return;
  plat::IDirectInputEffect* pEffect = s.apEffects[iController];
  if (!pEffect || !s.aPads[iController].pRecord->hasVibration) return;

  // With a single force axis there is no direction to choose, so it gets full force and the
  // strengths are not consulted.
  if (s.aPads[iController].pRecord->actuatorAxisCount == 1) {
    s.alEffectDirection[0] = 0;
    s.constantForce.lMagnitude = static_cast<int32_t>(plat::DI_FFNOMINALMAX);
  } else {
    // Strengths are not graded: a value other than -1 becomes the nominal maximum of 10000. With
    // both sides on the root is about 14142, which the limit below brings back to 10000.
    if (iStrength2 != -1) {
      iStrength2 = static_cast<int32_t>(plat::DI_FFNOMINALMAX);
      s.alEffectDirection[0] = static_cast<int32_t>(plat::DI_FFNOMINALMAX);
    }
    if (iStrength1 != -1) {
      iStrength1 = static_cast<int32_t>(plat::DI_FFNOMINALMAX);
      s.alEffectDirection[1] = static_cast<int32_t>(plat::DI_FFNOMINALMAX);
    }
    const double dMagnitude =
        std::sqrt(static_cast<double>(iStrength2) * iStrength2 + static_cast<double>(iStrength1) * iStrength1);
    s.constantForce.lMagnitude = static_cast<int32_t>(std::min(dMagnitude, static_cast<double>(plat::DI_FFNOMINALMAX)));
  }
  s.effect.dwGain = plat::DI_FFNOMINALMAX;
  // The times plus two frames; a negative sum (bad arguments) plays nothing rather
  // than wrapping round to a near-endless effect.
  const int64_t nFrames = std::max<int64_t>(0, int64_t{iTime1} + iTime2 + 2);
  // Counts a frame as 16667 microseconds, a sixtieth of a second: times of 10 and 5 make 17
  // frames, or 283339. The cap stays one below 0xFFFFFFFF, which DirectInput takes as an endless
  // effect.
  s.effect.dwDuration = static_cast<uint32_t>(std::min<int64_t>(nFrames * 16667, 0xFFFFFFFEll));
  // The start flag makes this one call both update the effect and play it from the beginning.
  pEffect->SetParameters(&s.effect, plat::DIEP_DURATION | plat::DIEP_DIRECTION | plat::DIEP_TYPESPECIFICPARAMS |
                                        plat::DIEP_START);
}

void StopPadVibration(int32_t iController) {
  S_INPUT_STATE& s = g_Input;
  if (iController < 0 || static_cast<uint32_t>(iController) >= s.dwPadCount) return;
  if (s.apEffects[iController]) s.apEffects[iController]->Stop();
}

void StopAllVibration() {
  // The controller numbers are copied under the lock and the devices are stopped after it is
  // released, so slow driver calls do not hold up other users of the key maps.
  int32_t aiControllers[kKeyMapCount];
  {
    CKeyMapLock lock(GetKeyMapMutex());
    for (uint32_t m = 0; m < kKeyMapCount; ++m) aiControllers[m] = GetKeyMap(m).controllerIndex;
  }
  for (int32_t iController : aiControllers)
    if (iController < static_cast<int32_t>(kMaxPadDevices)) StopPadVibration(iController);
}

// --- binding names ----------------------------------------------------------------

namespace {

constexpr auto kNameNumpad = "Цифровая  панель "_cp1251;
constexpr auto kNameNone = "Нет"_cp1251;
constexpr auto kNameKey = "Ключ"_cp1251;
constexpr auto kNameAxis = "Ось"_cp1251;
// Indexed by the hat direction of a source, so the order must follow the kHat bit numbers.
constexpr const char* kHatNames[4] = {plat::kCp1251<"Вверх">.c_str(), plat::kCp1251<"Вниз">.c_str(), plat::kCp1251<"Левый">.c_str(),
                                      plat::kCp1251<"Правый">.c_str()};

struct S_KEY_NAME {
  uint8_t byCode;
  const char* pName;
};

// Keys whose names are not made from a pattern.
const S_KEY_NAME kKeyNames[] = {
    {0x01, "ESC"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "BackSpace"},
    {0x0F, "Tab"},
    {0x10, plat::kCp1251<"й">.c_str()},
    {0x11, plat::kCp1251<"ц">.c_str()},
    {0x12, plat::kCp1251<"у">.c_str()},
    {0x13, plat::kCp1251<"к">.c_str()},
    {0x14, plat::kCp1251<"е">.c_str()},
    {0x15, plat::kCp1251<"н">.c_str()},
    {0x16, plat::kCp1251<"г">.c_str()},
    {0x17, plat::kCp1251<"ш">.c_str()},
    {0x18, plat::kCp1251<"щ">.c_str()},
    {0x19, plat::kCp1251<"з">.c_str()},
    {0x1A, plat::kCp1251<"х">.c_str()},
    {0x1B, plat::kCp1251<"ъ">.c_str()},
    {0x1C, "Enter"},
    {0x1D, plat::kCp1251<"Левый  Ctrl">.c_str()},
    {0x1E, plat::kCp1251<"ф">.c_str()},
    {0x1F, plat::kCp1251<"ы">.c_str()},
    {0x20, plat::kCp1251<"в">.c_str()},
    {0x21, plat::kCp1251<"а">.c_str()},
    {0x22, plat::kCp1251<"п">.c_str()},
    {0x23, plat::kCp1251<"р">.c_str()},
    {0x24, plat::kCp1251<"о">.c_str()},
    {0x25, plat::kCp1251<"л">.c_str()},
    {0x26, plat::kCp1251<"д">.c_str()},
    {0x27, plat::kCp1251<"ж">.c_str()},
    {0x28, plat::kCp1251<"э">.c_str()},
    {0x29, plat::kCp1251<"ё">.c_str()},
    {0x2A, plat::kCp1251<"Левый Shift">.c_str()},
    {0x2B, "\\"},
    {0x2C, plat::kCp1251<"я">.c_str()},
    {0x2D, plat::kCp1251<"ч">.c_str()},
    {0x2E, plat::kCp1251<"с">.c_str()},
    {0x2F, plat::kCp1251<"м">.c_str()},
    {0x30, plat::kCp1251<"и">.c_str()},
    {0x31, plat::kCp1251<"т">.c_str()},
    {0x32, plat::kCp1251<"ь">.c_str()},
    {0x33, plat::kCp1251<"б">.c_str()},
    {0x34, plat::kCp1251<"ю">.c_str()},
    {0x35, "."},
    {0x36, plat::kCp1251<"Правый Shift">.c_str()},
    {0x37, plat::kCp1251<"Цифровая  панель  *">.c_str()},
    {0x38, plat::kCp1251<"Левый Alt">.c_str()},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x45, "Num Lock"},
    {0x46, "Scroll"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x90, "="},
    {0x91, plat::kCp1251<"х">.c_str()},
    {0x92, plat::kCp1251<"э">.c_str()},
    {0x9C, plat::kCp1251<"Цифровая  панель Enter">.c_str()},
    {0x9D, plat::kCp1251<"Правый Ctrl">.c_str()},
    {0xB5, plat::kCp1251<"Цифровая  панель /">.c_str()},
    {0xB7, "Print Screen"},
    {0xB8, plat::kCp1251<"Правый Alt">.c_str()},
    {0xC5, "Pause/Break"},
    {0xC7, "Home"},
    {0xC8, plat::kCp1251<"Стрелка Вверх">.c_str()},
    {0xC9, "Page Up"},
    {0xCB, plat::kCp1251<"Стрелка Влево">.c_str()},
    {0xCD, plat::kCp1251<"Стрелка Вправо">.c_str()},
    {0xCF, "End"},
    {0xD0, plat::kCp1251<"Стрелка Вниз">.c_str()},
    {0xD1, "Page Down"},
    {0xD2, "Insert"},
    {0xD3, "Delete"},
    {0xDB, plat::kCp1251<"Левый Win">.c_str()},
    {0xDC, plat::kCp1251<"Правый Win">.c_str()},
    {0xDD, "Apps Key"},
};

// The name of a scan code, or empty when the key has none.
std::string KeyNameOf(uint32_t dwCode) {
  // Codes 0x02 to 0x0A are the digits 1 to 9 and 0x0B is 0, as on the keyboard's top row: 0x04
  // gives "3".
  if (dwCode >= 0x02 && dwCode <= 0x0B) return std::string(1, static_cast<char>(dwCode == 0x0B ? '0' : '1' + (dwCode - 0x02)));
  // 0x3B gives F1 and 0x44 gives F10. The later function keys do not follow on from these codes
  // and stand in the table.
  if (dwCode >= 0x3B && dwCode <= 0x44) return "F" + std::to_string(dwCode - 0x3B + 1);
  if (dwCode >= 0x47 && dwCode <= 0x53) {
    // One character for each code from 0x47 to 0x53, so 0x4A gives the minus and 0x53 the point.
    static constexpr char kNumpadKeys[] = "789-456+1230.";
    return std::string(kNameNumpad.c_str()) + kNumpadKeys[dwCode - 0x47];
  }
  for (const S_KEY_NAME& key : kKeyNames)
    if (key.byCode == dwCode) return key.pName;
  return {};
}

// Holds the result of the last GetBindingName call. The next call overwrites it, so a caller that
// needs two names must copy the first.
char g_szBindingName[kBindingNameSize];

}  // namespace

const char* GetBindingName(const S_INPUT_SOURCE& source) {
  std::memset(g_szBindingName, 0, sizeof(g_szBindingName));
  std::string text;
  if (source.device == kInputDeviceKeyboard) {
    text = source.index >= 0 && source.index <= 255 ? KeyNameOf(static_cast<uint32_t>(source.index)) : std::string();
    // A key without a name is shown by its number: code 84 gives the word for key, two spaces and
    // 84.
    if (text.empty()) text = std::string(kNameKey.c_str()) + "  " + std::to_string(source.index);
  } else if (source.device == kInputDeviceNone) {
    text = kNameNone.c_str();
  } else if (source.device >= 0 && source.device <= kInputDeviceMaxPad) {
    // Built by appends: g++ 12 at -O3 misreports the temporaries of "J" + ... as overlapping.
    text = "J";
    // Controllers, axes and buttons are counted from 1 for display: button index 2 on device 0
    // reads "J1  B3".
    text += std::to_string(source.device + 1);
    text += "  ";
    if (source.isAxis) {
      text += std::string(kNameAxis.c_str()) + std::to_string(source.index + 1);
      if (source.direction == kAxisPositive) text += "-";
      else if (source.direction == kAxisNegative) text += "+";
      else if (source.direction == kAxisEither) text += "  -+";
    } else if (source.isHat) {
      text += "H";
      if (source.index >= 0 && source.index <= kHatRight) text += kHatNames[static_cast<size_t>(source.index)];
    } else {
      text += "B" + std::to_string(source.index + 1);
    }
  }
  // Longer text is cut to leave room for the closing zero, which the clearing at the top has
  // already put there. The names use one byte per character in code page 1251, so a cut cannot
  // split a letter.
  const size_t nLength = std::min(text.size(), sizeof(g_szBindingName) - 1);
  std::memcpy(g_szBindingName, text.data(), nLength);
  return g_szBindingName;
}
