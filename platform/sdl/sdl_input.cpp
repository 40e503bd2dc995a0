// Keyboard and controllers of the windowed back end: SDL's events move the input
// stand-in's physical state (input::Script()), so the devices the program opens keep
// every rule of the stand-in (acquisition, buffers, ranges, dead zones), and the
// controllers' constant-force effects come back out as rumble.
//
// Controllers:
// - A controller SDL knows the layout of (a game controller) shows as a pad with the
//   left stick on X and Y, the right stick on Z and Z rotation, the buttons south,
//   east, west, north, left and right shoulder, left and right trigger, left and right
//   stick, back, start and guide as buttons 0 to 12 (a trigger is down past half its
//   travel), and the D-pad as the first hat. That is the layout the game's defaults
//   for unknown pads expect (camera on Z and Z rotation, pause on button 11).
// - Any other joystick shows as it is: its first 8 axes, 128 buttons and 4 hats.
// - A pad that can rumble takes the constant force on its first two axes; the force's
//   X part drives the low-frequency motor, its Y part the high-frequency one.
// - Unplugging detaches the pad (its devices fail to read); plugging the same pad in
//   again (same identifier and name) brings it back as the same controller, so the
//   program's devices can acquire it again. A pad plugged in for the first time is
//   enumerated from then on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/headless/input_internal.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_library.h"

namespace plat {

using sdl_detail::Sdl;

namespace {

using input::DeviceId;

constexpr uint32_t kControllerButtons = 13;
constexpr uint32_t kButtonLeftTrigger = 6;
constexpr uint32_t kButtonRightTrigger = 7;
constexpr int16_t kTriggerDown = 16384;
constexpr int16_t kTriggerUp = 8192;

struct SPad {
  DeviceId id = 0;
  SDL_JoystickID instance = -1;  // -1 while unplugged
  SDL_Joystick* pJoystick = nullptr;
  SDL_GameController* pController = nullptr;
  std::string key;  // identifier and name: how a pad plugged in again is known
  input::PadDesc desc;
  bool bRumble = false;
  bool bTriggerDown[2] = {};
  uint8_t dpad = 0;  // up, down, left, right bits
};

struct SInput {
  bool bStarted = false;
  std::vector<SPad> pads;
  uint32_t dwScriptResets = 0;  // the script's reset count the pads were attached under
};

SInput& Input() {
  static SInput* p = new SInput;
  return *p;
}

// SDL scan codes (USB usage ids) to the game's scan codes; 0 where the game has none.
uint8_t ToScanCode(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_ESCAPE: return DIK_ESCAPE;
    case SDL_SCANCODE_1: return DIK_1;
    case SDL_SCANCODE_2: return DIK_2;
    case SDL_SCANCODE_3: return DIK_3;
    case SDL_SCANCODE_4: return DIK_4;
    case SDL_SCANCODE_5: return DIK_5;
    case SDL_SCANCODE_6: return DIK_6;
    case SDL_SCANCODE_7: return DIK_7;
    case SDL_SCANCODE_8: return DIK_8;
    case SDL_SCANCODE_9: return DIK_9;
    case SDL_SCANCODE_0: return DIK_0;
    case SDL_SCANCODE_MINUS: return DIK_MINUS;
    case SDL_SCANCODE_EQUALS: return DIK_EQUALS;
    case SDL_SCANCODE_BACKSPACE: return DIK_BACK;
    case SDL_SCANCODE_TAB: return DIK_TAB;
    case SDL_SCANCODE_Q: return DIK_Q;
    case SDL_SCANCODE_W: return DIK_W;
    case SDL_SCANCODE_E: return DIK_E;
    case SDL_SCANCODE_R: return DIK_R;
    case SDL_SCANCODE_T: return DIK_T;
    case SDL_SCANCODE_Y: return DIK_Y;
    case SDL_SCANCODE_U: return DIK_U;
    case SDL_SCANCODE_I: return DIK_I;
    case SDL_SCANCODE_O: return DIK_O;
    case SDL_SCANCODE_P: return DIK_P;
    case SDL_SCANCODE_LEFTBRACKET: return DIK_LBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return DIK_RBRACKET;
    case SDL_SCANCODE_RETURN: return DIK_RETURN;
    case SDL_SCANCODE_LCTRL: return DIK_LCONTROL;
    case SDL_SCANCODE_A: return DIK_A;
    case SDL_SCANCODE_S: return DIK_S;
    case SDL_SCANCODE_D: return DIK_D;
    case SDL_SCANCODE_F: return DIK_F;
    case SDL_SCANCODE_G: return DIK_G;
    case SDL_SCANCODE_H: return DIK_H;
    case SDL_SCANCODE_J: return DIK_J;
    case SDL_SCANCODE_K: return DIK_K;
    case SDL_SCANCODE_L: return DIK_L;
    case SDL_SCANCODE_SEMICOLON: return DIK_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return DIK_APOSTROPHE;
    case SDL_SCANCODE_GRAVE: return DIK_GRAVE;
    case SDL_SCANCODE_LSHIFT: return DIK_LSHIFT;
    case SDL_SCANCODE_BACKSLASH: return DIK_BACKSLASH;
    case SDL_SCANCODE_NONUSHASH: return DIK_BACKSLASH;
    case SDL_SCANCODE_Z: return DIK_Z;
    case SDL_SCANCODE_X: return DIK_X;
    case SDL_SCANCODE_C: return DIK_C;
    case SDL_SCANCODE_V: return DIK_V;
    case SDL_SCANCODE_B: return DIK_B;
    case SDL_SCANCODE_N: return DIK_N;
    case SDL_SCANCODE_M: return DIK_M;
    case SDL_SCANCODE_COMMA: return DIK_COMMA;
    case SDL_SCANCODE_PERIOD: return DIK_PERIOD;
    case SDL_SCANCODE_SLASH: return DIK_SLASH;
    case SDL_SCANCODE_RSHIFT: return DIK_RSHIFT;
    case SDL_SCANCODE_KP_MULTIPLY: return DIK_MULTIPLY;
    case SDL_SCANCODE_LALT: return DIK_LMENU;
    case SDL_SCANCODE_SPACE: return DIK_SPACE;
    case SDL_SCANCODE_CAPSLOCK: return DIK_CAPITAL;
    case SDL_SCANCODE_F1: return DIK_F1;
    case SDL_SCANCODE_F2: return DIK_F2;
    case SDL_SCANCODE_F3: return DIK_F3;
    case SDL_SCANCODE_F4: return DIK_F4;
    case SDL_SCANCODE_F5: return DIK_F5;
    case SDL_SCANCODE_F6: return DIK_F6;
    case SDL_SCANCODE_F7: return DIK_F7;
    case SDL_SCANCODE_F8: return DIK_F8;
    case SDL_SCANCODE_F9: return DIK_F9;
    case SDL_SCANCODE_F10: return DIK_F10;
    case SDL_SCANCODE_NUMLOCKCLEAR: return DIK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return DIK_SCROLL;
    case SDL_SCANCODE_KP_7: return DIK_NUMPAD7;
    case SDL_SCANCODE_KP_8: return DIK_NUMPAD8;
    case SDL_SCANCODE_KP_9: return DIK_NUMPAD9;
    case SDL_SCANCODE_KP_MINUS: return DIK_SUBTRACT;
    case SDL_SCANCODE_KP_4: return DIK_NUMPAD4;
    case SDL_SCANCODE_KP_5: return DIK_NUMPAD5;
    case SDL_SCANCODE_KP_6: return DIK_NUMPAD6;
    case SDL_SCANCODE_KP_PLUS: return DIK_ADD;
    case SDL_SCANCODE_KP_1: return DIK_NUMPAD1;
    case SDL_SCANCODE_KP_2: return DIK_NUMPAD2;
    case SDL_SCANCODE_KP_3: return DIK_NUMPAD3;
    case SDL_SCANCODE_KP_0: return DIK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return DIK_DECIMAL;
    case SDL_SCANCODE_NONUSBACKSLASH: return DIK_OEM_102;
    case SDL_SCANCODE_F11: return DIK_F11;
    case SDL_SCANCODE_F12: return DIK_F12;
    case SDL_SCANCODE_F13: return DIK_F13;
    case SDL_SCANCODE_F14: return DIK_F14;
    case SDL_SCANCODE_F15: return DIK_F15;
    case SDL_SCANCODE_INTERNATIONAL2: return DIK_KANA;
    case SDL_SCANCODE_INTERNATIONAL1: return DIK_ABNT_C1;
    case SDL_SCANCODE_INTERNATIONAL4: return DIK_CONVERT;
    case SDL_SCANCODE_INTERNATIONAL5: return DIK_NOCONVERT;
    case SDL_SCANCODE_INTERNATIONAL3: return DIK_YEN;
    case SDL_SCANCODE_KP_EQUALS: return DIK_NUMPADEQUALS;
    case SDL_SCANCODE_AUDIOPREV: return DIK_PREVTRACK;
    case SDL_SCANCODE_KP_ENTER: return DIK_NUMPADENTER;
    case SDL_SCANCODE_RCTRL: return DIK_RCONTROL;
    case SDL_SCANCODE_KP_COMMA: return DIK_NUMPADCOMMA;
    case SDL_SCANCODE_KP_DIVIDE: return DIK_DIVIDE;
    case SDL_SCANCODE_PRINTSCREEN: return DIK_SYSRQ;
    case SDL_SCANCODE_RALT: return DIK_RMENU;
    case SDL_SCANCODE_PAUSE: return DIK_PAUSE;
    case SDL_SCANCODE_HOME: return DIK_HOME;
    case SDL_SCANCODE_UP: return DIK_UP;
    case SDL_SCANCODE_PAGEUP: return DIK_PRIOR;
    case SDL_SCANCODE_LEFT: return DIK_LEFT;
    case SDL_SCANCODE_RIGHT: return DIK_RIGHT;
    case SDL_SCANCODE_END: return DIK_END;
    case SDL_SCANCODE_DOWN: return DIK_DOWN;
    case SDL_SCANCODE_PAGEDOWN: return DIK_NEXT;
    case SDL_SCANCODE_INSERT: return DIK_INSERT;
    case SDL_SCANCODE_DELETE: return DIK_DELETE;
    case SDL_SCANCODE_LGUI: return DIK_LWIN;
    case SDL_SCANCODE_RGUI: return DIK_RWIN;
    case SDL_SCANCODE_APPLICATION: return DIK_APPS;
    case SDL_SCANCODE_POWER: return DIK_POWER;
    case SDL_SCANCODE_SLEEP: return DIK_SLEEP;
    default: return 0;
  }
}

double AxisPosition(int16_t value) { return std::clamp(static_cast<double>(value) / 32767.0, -1.0, 1.0); }

uint32_t HatPosition(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPovCentred;
  }
}

// Up, down, left, right bits of the D-pad as a hat position.
uint32_t DpadPosition(uint8_t bits) {
  uint8_t hat = SDL_HAT_CENTERED;
  if (bits & 1) hat |= SDL_HAT_UP;
  if (bits & 2) hat |= SDL_HAT_DOWN;
  if (bits & 4) hat |= SDL_HAT_LEFT;
  if (bits & 8) hat |= SDL_HAT_RIGHT;
  // Opposite directions at once cancel.
  if ((hat & (SDL_HAT_UP | SDL_HAT_DOWN)) == (SDL_HAT_UP | SDL_HAT_DOWN)) hat &= ~(SDL_HAT_UP | SDL_HAT_DOWN);
  if ((hat & (SDL_HAT_LEFT | SDL_HAT_RIGHT)) == (SDL_HAT_LEFT | SDL_HAT_RIGHT)) hat &= ~(SDL_HAT_LEFT | SDL_HAT_RIGHT);
  return HatPosition(hat);
}

// The pad's button for a game-controller button; -1 for none.
int ControllerButton(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return 0;
    case SDL_CONTROLLER_BUTTON_B: return 1;
    case SDL_CONTROLLER_BUTTON_X: return 2;
    case SDL_CONTROLLER_BUTTON_Y: return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 9;
    case SDL_CONTROLLER_BUTTON_BACK: return 10;
    case SDL_CONTROLLER_BUTTON_START: return 11;
    case SDL_CONTROLLER_BUTTON_GUIDE: return 12;
    default: return -1;
  }
}

// The pad's axis for a game-controller stick axis; -1 for the triggers.
int ControllerAxis(uint8_t axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return input::kAxisX;
    case SDL_CONTROLLER_AXIS_LEFTY: return input::kAxisY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return input::kAxisZ;
    case SDL_CONTROLLER_AXIS_RIGHTY: return input::kAxisRz;
    default: return -1;
  }
}

SPad* PadOfInstance(SDL_JoystickID instance) {
  for (SPad& pad : Input().pads)
    if (pad.instance == instance) return &pad;
  return nullptr;
}

void ControllerAxisMoved(SPad& pad, uint8_t axis, int16_t value) {
  const int padAxis = ControllerAxis(axis);
  if (padAxis >= 0) {
    input::Script().SetAxis(pad.id, static_cast<uint32_t>(padAxis), AxisPosition(value));
    return;
  }
  const int side = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? 1 : -1;
  if (side < 0) return;
  bool& bDown = pad.bTriggerDown[side];
  const bool bNow = bDown ? value > kTriggerUp : value >= kTriggerDown;
  if (bNow == bDown) return;
  bDown = bNow;
  input::Script().SetButton(pad.id, side == 0 ? kButtonLeftTrigger : kButtonRightTrigger, bNow);
}

void ControllerButtonChanged(SPad& pad, uint8_t button, bool bDown) {
  uint8_t bit = 0;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: bit = 1; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: bit = 2; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: bit = 4; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: bit = 8; break;
    default: break;
  }
  if (bit != 0) {
    pad.dpad = bDown ? (pad.dpad | bit) : (pad.dpad & ~bit);
    input::Script().SetHat(pad.id, 0, DpadPosition(pad.dpad));
    return;
  }
  const int padButton = ControllerButton(button);
  if (padButton >= 0) input::Script().SetButton(pad.id, static_cast<uint32_t>(padButton), bDown);
}

// Feeds the pad's present state to the stand-in (after it is plugged in).
void PushState(SPad& pad) {
  input::InputScript& script = input::Script();
  if (pad.pController) {
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
      ControllerAxisMoved(pad, static_cast<uint8_t>(axis),
                          Sdl().SDL_GameControllerGetAxis(pad.pController, static_cast<SDL_GameControllerAxis>(axis)));
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
      const bool bDown =
          Sdl().SDL_GameControllerGetButton(pad.pController, static_cast<SDL_GameControllerButton>(button));
      if (bDown) ControllerButtonChanged(pad, static_cast<uint8_t>(button), true);
    }
    return;
  }
  for (uint32_t axis = 0; axis < pad.desc.dwAxes; ++axis)
    script.SetAxis(pad.id, axis, AxisPosition(Sdl().SDL_JoystickGetAxis(pad.pJoystick, static_cast<int>(axis))));
  for (uint32_t button = 0; button < pad.desc.dwButtons; ++button)
    script.SetButton(pad.id, button, Sdl().SDL_JoystickGetButton(pad.pJoystick, static_cast<int>(button)) != 0);
  for (uint32_t hat = 0; hat < pad.desc.dwPOVs; ++hat)
    script.SetHat(pad.id, hat, HatPosition(Sdl().SDL_JoystickGetHat(pad.pJoystick, static_cast<int>(hat))));
}

void PadPluggedIn(int nDeviceIndex) {
  SInput& in = Input();
  const SDL_JoystickID instance = Sdl().SDL_JoystickGetDeviceInstanceID(nDeviceIndex);
  if (instance < 0 || PadOfInstance(instance)) return;  // already known (seen at start)
  SPad pad;
  if (Sdl().SDL_IsGameController(nDeviceIndex)) {
    pad.pController = Sdl().SDL_GameControllerOpen(nDeviceIndex);
    if (pad.pController) pad.pJoystick = Sdl().SDL_GameControllerGetJoystick(pad.pController);
  }
  if (!pad.pJoystick) pad.pJoystick = Sdl().SDL_JoystickOpen(nDeviceIndex);
  if (!pad.pJoystick) {
    std::fprintf(stderr, "windowed back end: a controller cannot be opened: %s\n", Sdl().SDL_GetError());
    return;
  }
  pad.instance = Sdl().SDL_JoystickInstanceID(pad.pJoystick);
  const char* pName =
      pad.pController ? Sdl().SDL_GameControllerName(pad.pController) : Sdl().SDL_JoystickName(pad.pJoystick);
  pad.desc.productName = pName ? pName : "Controller";
  if (pad.pController) {
    pad.desc.dwAxes = 4;
    pad.desc.dwButtons = kControllerButtons;
    pad.desc.dwPOVs = 1;
    pad.bRumble = Sdl().SDL_GameControllerHasRumble(pad.pController) == SDL_TRUE;
  } else {
    pad.desc.dwAxes = static_cast<uint32_t>(std::clamp(Sdl().SDL_JoystickNumAxes(pad.pJoystick), 0, 8));
    pad.desc.dwButtons = static_cast<uint32_t>(std::clamp(Sdl().SDL_JoystickNumButtons(pad.pJoystick), 0, 128));
    pad.desc.dwPOVs = static_cast<uint32_t>(std::clamp(Sdl().SDL_JoystickNumHats(pad.pJoystick), 0, 4));
    pad.bRumble = Sdl().SDL_JoystickHasRumble(pad.pJoystick) == SDL_TRUE;
  }
  pad.desc.dwActuatorAxes = pad.bRumble ? std::min<uint32_t>(2, pad.desc.dwAxes) : 0;
  char guid[33] = {};
  Sdl().SDL_JoystickGetGUIDString(Sdl().SDL_JoystickGetGUID(pad.pJoystick), guid, sizeof guid);
  pad.key = std::string(guid) + "/" + pad.desc.productName;

  // The same pad again: it comes back as the controller it was.
  for (SPad& known : in.pads) {
    if (known.instance >= 0 || known.key != pad.key || known.desc.dwAxes != pad.desc.dwAxes ||
        known.desc.dwButtons != pad.desc.dwButtons || known.desc.dwPOVs != pad.desc.dwPOVs)
      continue;
    known.instance = pad.instance;
    known.pJoystick = pad.pJoystick;
    known.pController = pad.pController;
    known.bTriggerDown[0] = known.bTriggerDown[1] = false;
    known.dpad = 0;
    input::Script().ReattachPad(known.id);
    PushState(known);
    return;
  }
  pad.id = input::Script().AttachPad(pad.desc, pad.bRumble);
  in.pads.push_back(pad);
  PushState(in.pads.back());
}

// The script was reset (a test starting again): the pads still plugged in are attached
// anew, the unplugged ones are forgotten.
void FollowScriptReset() {
  SInput& in = Input();
  const uint32_t dwResets = input::Script().ResetCount();
  if (dwResets == in.dwScriptResets) return;
  in.dwScriptResets = dwResets;
  std::erase_if(in.pads, [](const SPad& pad) { return pad.instance < 0; });
  for (SPad& pad : in.pads) {
    pad.id = input::Script().AttachPad(pad.desc, pad.bRumble);
    pad.bTriggerDown[0] = pad.bTriggerDown[1] = false;
    pad.dpad = 0;
    PushState(pad);
  }
}

void PadUnplugged(SDL_JoystickID instance) {
  SPad* pPad = PadOfInstance(instance);
  if (!pPad) return;
  input::Script().DetachPad(pPad->id);
  if (pPad->pController) {
    Sdl().SDL_GameControllerClose(pPad->pController);
  } else {
    Sdl().SDL_JoystickClose(pPad->pJoystick);
  }
  pPad->pController = nullptr;
  pPad->pJoystick = nullptr;
  pPad->instance = -1;
}

}  // namespace

namespace sdl_detail {

bool StartInput(std::string* pError) {
  // The stand-in's devices follow the window's focus themselves; SDL is to report the
  // controllers always.
  Sdl().SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (Sdl().SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    if (pError) *pError = Sdl().SDL_GetError();
    return false;
  }
  SInput& in = Input();
  in.bStarted = true;
  in.dwScriptResets = input::Script().ResetCount();
  // The controllers present now are there before the program first enumerates.
  for (int i = 0; i < Sdl().SDL_NumJoysticks(); ++i) PadPluggedIn(i);
  return true;
}

void StopInput() {
  SInput& in = Input();
  if (!in.bStarted) return;
  FollowScriptReset();
  for (SPad& pad : in.pads) {
    if (pad.instance < 0) continue;
    input::Script().DetachPad(pad.id);
    if (pad.pController) {
      Sdl().SDL_GameControllerClose(pad.pController);
    } else {
      Sdl().SDL_JoystickClose(pad.pJoystick);
    }
  }
  in.pads.clear();
  in.bStarted = false;
  Sdl().SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool HandleInputEvent(const SDL_Event& event) {
  SInput& in = Input();
  if (!in.bStarted) return false;
  FollowScriptReset();
  input::InputScript& script = input::Script();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) return true;  // the program makes its own repeat
      const uint8_t code = ToScanCode(event.key.keysym.scancode);
      if (code == 0) return true;
      if (event.type == SDL_KEYDOWN) {
        script.PressKey(code);
      } else {
        script.ReleaseKey(code);
      }
      return true;
    }
    case SDL_JOYDEVICEADDED: PadPluggedIn(event.jdevice.which); return true;
    case SDL_JOYDEVICEREMOVED: PadUnplugged(event.jdevice.which); return true;
    case SDL_JOYAXISMOTION: {
      SPad* pPad = PadOfInstance(event.jaxis.which);
      if (pPad && !pPad->pController && event.jaxis.axis < pPad->desc.dwAxes)
        script.SetAxis(pPad->id, event.jaxis.axis, AxisPosition(event.jaxis.value));
      return true;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      SPad* pPad = PadOfInstance(event.jbutton.which);
      if (pPad && !pPad->pController && event.jbutton.button < pPad->desc.dwButtons)
        script.SetButton(pPad->id, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
      return true;
    }
    case SDL_JOYHATMOTION: {
      SPad* pPad = PadOfInstance(event.jhat.which);
      if (pPad && !pPad->pController && event.jhat.hat < pPad->desc.dwPOVs)
        script.SetHat(pPad->id, event.jhat.hat, HatPosition(event.jhat.value));
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      SPad* pPad = PadOfInstance(event.caxis.which);
      if (pPad && pPad->pController) ControllerAxisMoved(*pPad, event.caxis.axis, event.caxis.value);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      SPad* pPad = PadOfInstance(event.cbutton.which);
      if (pPad && pPad->pController)
        ControllerButtonChanged(*pPad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    }
    default: return false;
  }
}

void ApplyRumbles() {
  SInput& in = Input();
  if (!in.bStarted) return;
  FollowScriptReset();
  for (const input_detail::SRumble& rumble : input_detail::TakeRumbles()) {
    for (SPad& pad : in.pads) {
      if (pad.id != rumble.pad || pad.instance < 0 || !pad.bRumble) continue;
      const auto strength = [](double d) { return static_cast<uint16_t>(std::lround(std::clamp(d, 0.0, 1.0) * 65535.0)); };
      const uint16_t low = rumble.bPlaying ? strength(rumble.dLow) : 0;
      const uint16_t high = rumble.bPlaying ? strength(rumble.dHigh) : 0;
      const uint32_t ms = rumble.bPlaying ? rumble.dwDurationMs : 0;
      Sdl().SDL_JoystickRumble(pad.pJoystick, low, high, ms);
    }
  }
}

}  // namespace sdl_detail
}  // namespace plat
