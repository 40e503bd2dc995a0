// Keyboard, mouse and game controllers, shaped after the DirectInput 8 calls the game
// makes: an input object that creates and enumerates devices, devices with a data
// format, a cooperative level, acquisition, an event buffer of a set size and a state
// snapshot, and constant-force effects on controllers.
//
// The devices are fed by the script (InputScript, reached through input::Script()):
// on the headless back end a test drives it, on the windowed one the real keyboard
// and controllers do. The script presses and releases keys, attaches and
// detaches controllers, moves their axes, presses buttons and hats, takes the input
// away from the program (another window in front) and makes chosen calls fail. What
// the program sees follows the rules of the real thing:
// - a device must be acquired to be read; reads of a device that lost its acquisition
//   fail once with DIERR_INPUTLOST, then with DIERR_NOTACQUIRED until Acquire succeeds;
// - events are buffered only while the device is acquired, and only up to its buffer
//   size (DIPROP_BUFFERSIZE, 0 at creation): later events are dropped and the next
//   read reports DI_BUFFEROVERFLOW; Acquire starts with an empty buffer;
// - the state snapshot always shows the current physical state;
// - controller axes report the physical position through the axis range (0..65535 at
//   creation) after the axis dead zone (DIPROP_DEADZONE, 0..10000 of the half range);
//   every change of a reported value, button or hat is also a buffered event;
// - effects start or download only on a device acquired exclusively.
//
// All calls are safe from any thread: one lock guards the stand-in's state, so a test
// thread may feed events while the main thread reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/hresult.h"
#include "platform/window.h"

namespace plat {

using BOOL = int32_t;

constexpr bool DiSucceeded(HRESULT hr) { return hr >= 0; }
constexpr bool DiFailed(HRESULT hr) { return hr < 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Devices and interfaces the game asks for by id.
extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID GUID_ConstantForce;
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;

constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

// --- result codes -----------------------------------------------------------------
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DI_BUFFEROVERFLOW = 1;
constexpr HRESULT DI_PROPNOEFFECT = 1;
constexpr HRESULT DI_POLLEDDEVICE = 2;
constexpr HRESULT DI_DOWNLOADSKIPPED = 3;
constexpr HRESULT DIERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205u);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = static_cast<HRESULT>(0x80040206u);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);

// --- enumeration ------------------------------------------------------------------
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

constexpr uint32_t DI8DEVCLASS_ALL = 0;
constexpr uint32_t DI8DEVCLASS_DEVICE = 1;
constexpr uint32_t DI8DEVCLASS_POINTER = 2;
constexpr uint32_t DI8DEVCLASS_KEYBOARD = 3;
constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;

constexpr uint32_t DI8DEVTYPE_MOUSE = 0x12;
constexpr uint32_t DI8DEVTYPE_KEYBOARD = 0x13;
constexpr uint32_t DI8DEVTYPE_GAMEPAD = 0x15;

constexpr uint32_t DIEDFL_ALLDEVICES = 0x0;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 0x1;
constexpr uint32_t DIEDFL_FORCEFEEDBACK = 0x100;

// Object types for EnumObjects and DIPH_BYID.
constexpr uint32_t DIDFT_ALL = 0x0;
constexpr uint32_t DIDFT_RELAXIS = 0x1;
constexpr uint32_t DIDFT_ABSAXIS = 0x2;
constexpr uint32_t DIDFT_AXIS = 0x3;
constexpr uint32_t DIDFT_PSHBUTTON = 0x4;
constexpr uint32_t DIDFT_TGLBUTTON = 0x8;
constexpr uint32_t DIDFT_BUTTON = 0xC;
constexpr uint32_t DIDFT_POV = 0x10;
constexpr uint32_t DIDFT_FFACTUATOR = 0x01000000;
constexpr uint32_t DIDFT_MAKEINSTANCE(uint32_t n) { return (n & 0xFFFFu) << 8; }
constexpr uint32_t DIDFT_GETINSTANCE(uint32_t type) { return (type >> 8) & 0xFFFFu; }

constexpr uint32_t DIDOI_FFACTUATOR = 0x1;

// Capabilities flags.
constexpr uint32_t DIDC_ATTACHED = 0x1;
constexpr uint32_t DIDC_POLLEDDEVICE = 0x2;
constexpr uint32_t DIDC_FORCEFEEDBACK = 0x100;

// --- cooperative levels -----------------------------------------------------------
constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_FOREGROUND = 0x4;
constexpr uint32_t DISCL_BACKGROUND = 0x8;
constexpr uint32_t DISCL_NOWINKEY = 0x10;

// --- properties ---------------------------------------------------------------------
using DIPROPID = uint32_t;
constexpr DIPROPID DIPROP_BUFFERSIZE = 1;
constexpr DIPROPID DIPROP_RANGE = 4;
constexpr DIPROPID DIPROP_DEADZONE = 5;

constexpr uint32_t DIPH_DEVICE = 0;
constexpr uint32_t DIPH_BYOFFSET = 1;
constexpr uint32_t DIPH_BYID = 2;

struct DIPROPHEADER {
  uint32_t dwSize;
  uint32_t dwHeaderSize;
  uint32_t dwObj;
  uint32_t dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  uint32_t dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  int32_t lMin;
  int32_t lMax;
};

// --- data formats and states ---------------------------------------------------------
// The predefined formats the game selects; a device takes only the format of its kind.
struct DIDATAFORMAT {
  uint32_t dwSize;
  uint32_t dwDataSize;  // size of the state GetDeviceState fills
  uint32_t dwKind;      // which predefined format this is
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick2;

struct DIMOUSESTATE {
  int32_t lX;
  int32_t lY;
  int32_t lZ;
  uint8_t rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// Extended controller state: positions, then velocities, accelerations and forces
// (which no device here reports: always 0).
struct DIJOYSTATE2 {
  int32_t lX;
  int32_t lY;
  int32_t lZ;
  int32_t lRx;
  int32_t lRy;
  int32_t lRz;
  int32_t rglSlider[2];
  uint32_t rgdwPOV[4];  // hundredths of degrees clockwise from up; 0xFFFFFFFF centred
  uint8_t rgbButtons[128];
  int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  int32_t rglVSlider[2];
  int32_t lAX, lAY, lAZ, lARx, lARy, lARz;
  int32_t rglASlider[2];
  int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  int32_t rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

// Object offsets inside DIJOYSTATE2, as buffered events carry them.
constexpr uint32_t DIJOFS_X = 0;
constexpr uint32_t DIJOFS_Y = 4;
constexpr uint32_t DIJOFS_Z = 8;
constexpr uint32_t DIJOFS_RX = 12;
constexpr uint32_t DIJOFS_RY = 16;
constexpr uint32_t DIJOFS_RZ = 20;
constexpr uint32_t DIJOFS_SLIDER(uint32_t n) { return 24 + 4 * n; }
constexpr uint32_t DIJOFS_POV(uint32_t n) { return 32 + 4 * n; }
constexpr uint32_t DIJOFS_BUTTON(uint32_t n) { return 48 + n; }
constexpr uint32_t DIJOFS_BUTTON0 = DIJOFS_BUTTON(0);
static_assert(offsetof(DIJOYSTATE2, lRz) == DIJOFS_RZ);
static_assert(offsetof(DIJOYSTATE2, rglSlider) == DIJOFS_SLIDER(0));
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) == DIJOFS_POV(0));
static_assert(offsetof(DIJOYSTATE2, rgbButtons) == DIJOFS_BUTTON(0));

constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// One buffered event: the object's offset (the scan code for the keyboard), its new
// data (0x80 down / 0 up for keys and buttons, the reported value for an axis or hat).
struct DIDEVICEOBJECTDATA {
  uint32_t dwOfs;
  uint32_t dwData;
  uint32_t dwTimeStamp;  // milliseconds of the C runtime clock
  uint32_t dwSequence;   // increases over all devices
  uintptr_t uAppData;
};

// --- devices, objects and capabilities --------------------------------------------
struct DIDEVICEINSTANCEA {
  uint32_t dwSize;
  GUID guidInstance;
  GUID guidProduct;
  uint32_t dwDevType;
  char tszInstanceName[MAX_PATH];
  char tszProductName[MAX_PATH];
};

struct DIDEVICEOBJECTINSTANCEA {
  uint32_t dwSize;
  GUID guidType;
  uint32_t dwOfs;
  uint32_t dwType;
  uint32_t dwFlags;
  char tszName[MAX_PATH];
};

struct DIDEVCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwDevType;
  uint32_t dwAxes;
  uint32_t dwButtons;
  uint32_t dwPOVs;
  uint32_t dwFFSamplePeriod;
  uint32_t dwFFMinTimeResolution;
  uint32_t dwFirmwareRevision;
  uint32_t dwHardwareRevision;
  uint32_t dwFFDriverVersion;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* pInstance, void* pvRef);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* pObject, void* pvRef);

// --- effects --------------------------------------------------------------------------
constexpr uint32_t DIEFF_OBJECTIDS = 0x1;
constexpr uint32_t DIEFF_OBJECTOFFSETS = 0x2;
constexpr uint32_t DIEFF_CARTESIAN = 0x10;
constexpr uint32_t DIEFF_POLAR = 0x20;
constexpr uint32_t DIEFF_SPHERICAL = 0x40;

constexpr uint32_t DIEP_DURATION = 0x1;
constexpr uint32_t DIEP_SAMPLEPERIOD = 0x2;
constexpr uint32_t DIEP_GAIN = 0x4;
constexpr uint32_t DIEP_TRIGGERBUTTON = 0x8;
constexpr uint32_t DIEP_TRIGGERREPEATINTERVAL = 0x10;
constexpr uint32_t DIEP_AXES = 0x20;
constexpr uint32_t DIEP_DIRECTION = 0x40;
constexpr uint32_t DIEP_ENVELOPE = 0x80;
constexpr uint32_t DIEP_TYPESPECIFICPARAMS = 0x100;
constexpr uint32_t DIEP_STARTDELAY = 0x200;
constexpr uint32_t DIEP_ALLPARAMS = 0x3FF;
constexpr uint32_t DIEP_START = 0x20000000;
constexpr uint32_t DIEP_NORESTART = 0x40000000;
constexpr uint32_t DIEP_NODOWNLOAD = 0x80000000;

constexpr uint32_t DIEB_NOTRIGGER = 0xFFFFFFFFu;
constexpr uint32_t DI_FFNOMINALMAX = 10000;
constexpr uint32_t DI_SECONDS = 1000000;
constexpr uint32_t INFINITE_DURATION = 0xFFFFFFFFu;

constexpr uint32_t DIES_SOLO = 0x1;
constexpr uint32_t DIES_NODOWNLOAD = 0x80000000;

struct DICONSTANTFORCE {
  int32_t lMagnitude;
};

struct DIEFFECT {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwDuration;  // microseconds
  uint32_t dwSamplePeriod;
  uint32_t dwGain;
  uint32_t dwTriggerButton;
  uint32_t dwTriggerRepeatInterval;
  uint32_t cAxes;
  uint32_t* rgdwAxes;      // cAxes object offsets (DIEFF_OBJECTOFFSETS)
  int32_t* rglDirection;   // cAxes cartesian components
  void* lpEnvelope;        // no envelopes here: must be null
  uint32_t cbTypeSpecificParams;
  void* lpvTypeSpecificParams;  // DICONSTANTFORCE
  uint32_t dwStartDelay;
};

// --- interfaces ----------------------------------------------------------------------
class IDirectInputEffect {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT SetParameters(const DIEFFECT* pEffect, uint32_t dwFlags) = 0;
  virtual HRESULT Start(uint32_t dwIterations, uint32_t dwFlags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Download() = 0;
  virtual HRESULT Unload() = 0;

 protected:
  virtual ~IDirectInputEffect() = default;
};

class IDirectInputDevice8A {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* pCaps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA pCallback, void* pvRef, uint32_t dwFlags) = 0;
  virtual HRESULT GetProperty(DIPROPID property, DIPROPHEADER* pHeader) = 0;
  virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* pHeader) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT GetDeviceState(uint32_t cbData, void* pData) = 0;
  // Takes up to *pdwInOut events out of the buffer into rgdod (or only discards them
  // when rgdod is null); *pdwInOut receives the number taken.
  virtual HRESULT GetDeviceData(uint32_t cbObjectData, DIDEVICEOBJECTDATA* rgdod, uint32_t* pdwInOut,
                                uint32_t dwFlags) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* pFormat) = 0;
  virtual HRESULT SetCooperativeLevel(HWND hWnd, uint32_t dwFlags) = 0;
  virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* pInstance) = 0;
  virtual HRESULT CreateEffect(const GUID& rguid, const DIEFFECT* pEffect, IDirectInputEffect** ppEffect,
                               void* pUnkOuter) = 0;
  virtual HRESULT Poll() = 0;

 protected:
  virtual ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT CreateDevice(const GUID& rguid, IDirectInputDevice8A** ppDevice, void* pUnkOuter) = 0;
  virtual HRESULT EnumDevices(uint32_t dwDevType, LPDIENUMDEVICESCALLBACKA pCallback, void* pvRef,
                              uint32_t dwFlags) = 0;

 protected:
  virtual ~IDirectInput8A() = default;
};

// Creates the input object (version 0x0800, interface IID_IDirectInput8A).
HRESULT DirectInput8Create(HINSTANCE hInstance, uint32_t dwVersion, const GUID& riid, void** ppvOut,
                           void* pUnkOuter);

// --- keyboard scan codes -----------------------------------------------------------
constexpr uint8_t DIK_ESCAPE = 0x01;
constexpr uint8_t DIK_1 = 0x02;
constexpr uint8_t DIK_2 = 0x03;
constexpr uint8_t DIK_3 = 0x04;
constexpr uint8_t DIK_4 = 0x05;
constexpr uint8_t DIK_5 = 0x06;
constexpr uint8_t DIK_6 = 0x07;
constexpr uint8_t DIK_7 = 0x08;
constexpr uint8_t DIK_8 = 0x09;
constexpr uint8_t DIK_9 = 0x0A;
constexpr uint8_t DIK_0 = 0x0B;
constexpr uint8_t DIK_MINUS = 0x0C;
constexpr uint8_t DIK_EQUALS = 0x0D;
constexpr uint8_t DIK_BACK = 0x0E;
constexpr uint8_t DIK_TAB = 0x0F;
constexpr uint8_t DIK_Q = 0x10;
constexpr uint8_t DIK_W = 0x11;
constexpr uint8_t DIK_E = 0x12;
constexpr uint8_t DIK_R = 0x13;
constexpr uint8_t DIK_T = 0x14;
constexpr uint8_t DIK_Y = 0x15;
constexpr uint8_t DIK_U = 0x16;
constexpr uint8_t DIK_I = 0x17;
constexpr uint8_t DIK_O = 0x18;
constexpr uint8_t DIK_P = 0x19;
constexpr uint8_t DIK_LBRACKET = 0x1A;
constexpr uint8_t DIK_RBRACKET = 0x1B;
constexpr uint8_t DIK_RETURN = 0x1C;
constexpr uint8_t DIK_LCONTROL = 0x1D;
constexpr uint8_t DIK_A = 0x1E;
constexpr uint8_t DIK_S = 0x1F;
constexpr uint8_t DIK_D = 0x20;
constexpr uint8_t DIK_F = 0x21;
constexpr uint8_t DIK_G = 0x22;
constexpr uint8_t DIK_H = 0x23;
constexpr uint8_t DIK_J = 0x24;
constexpr uint8_t DIK_K = 0x25;
constexpr uint8_t DIK_L = 0x26;
constexpr uint8_t DIK_SEMICOLON = 0x27;
constexpr uint8_t DIK_APOSTROPHE = 0x28;
constexpr uint8_t DIK_GRAVE = 0x29;
constexpr uint8_t DIK_LSHIFT = 0x2A;
constexpr uint8_t DIK_BACKSLASH = 0x2B;
constexpr uint8_t DIK_Z = 0x2C;
constexpr uint8_t DIK_X = 0x2D;
constexpr uint8_t DIK_C = 0x2E;
constexpr uint8_t DIK_V = 0x2F;
constexpr uint8_t DIK_B = 0x30;
constexpr uint8_t DIK_N = 0x31;
constexpr uint8_t DIK_M = 0x32;
constexpr uint8_t DIK_COMMA = 0x33;
constexpr uint8_t DIK_PERIOD = 0x34;
constexpr uint8_t DIK_SLASH = 0x35;
constexpr uint8_t DIK_RSHIFT = 0x36;
constexpr uint8_t DIK_MULTIPLY = 0x37;
constexpr uint8_t DIK_LMENU = 0x38;
constexpr uint8_t DIK_SPACE = 0x39;
constexpr uint8_t DIK_CAPITAL = 0x3A;
constexpr uint8_t DIK_F1 = 0x3B;
constexpr uint8_t DIK_F2 = 0x3C;
constexpr uint8_t DIK_F3 = 0x3D;
constexpr uint8_t DIK_F4 = 0x3E;
constexpr uint8_t DIK_F5 = 0x3F;
constexpr uint8_t DIK_F6 = 0x40;
constexpr uint8_t DIK_F7 = 0x41;
constexpr uint8_t DIK_F8 = 0x42;
constexpr uint8_t DIK_F9 = 0x43;
constexpr uint8_t DIK_F10 = 0x44;
constexpr uint8_t DIK_NUMLOCK = 0x45;
constexpr uint8_t DIK_SCROLL = 0x46;
constexpr uint8_t DIK_NUMPAD7 = 0x47;
constexpr uint8_t DIK_NUMPAD8 = 0x48;
constexpr uint8_t DIK_NUMPAD9 = 0x49;
constexpr uint8_t DIK_SUBTRACT = 0x4A;
constexpr uint8_t DIK_NUMPAD4 = 0x4B;
constexpr uint8_t DIK_NUMPAD5 = 0x4C;
constexpr uint8_t DIK_NUMPAD6 = 0x4D;
constexpr uint8_t DIK_ADD = 0x4E;
constexpr uint8_t DIK_NUMPAD1 = 0x4F;
constexpr uint8_t DIK_NUMPAD2 = 0x50;
constexpr uint8_t DIK_NUMPAD3 = 0x51;
constexpr uint8_t DIK_NUMPAD0 = 0x52;
constexpr uint8_t DIK_DECIMAL = 0x53;
constexpr uint8_t DIK_OEM_102 = 0x56;
constexpr uint8_t DIK_F11 = 0x57;
constexpr uint8_t DIK_F12 = 0x58;
constexpr uint8_t DIK_F13 = 0x64;
constexpr uint8_t DIK_F14 = 0x65;
constexpr uint8_t DIK_F15 = 0x66;
constexpr uint8_t DIK_KANA = 0x70;
constexpr uint8_t DIK_ABNT_C1 = 0x73;
constexpr uint8_t DIK_CONVERT = 0x79;
constexpr uint8_t DIK_NOCONVERT = 0x7B;
constexpr uint8_t DIK_YEN = 0x7D;
constexpr uint8_t DIK_ABNT_C2 = 0x7E;
constexpr uint8_t DIK_NUMPADEQUALS = 0x8D;
constexpr uint8_t DIK_PREVTRACK = 0x90;
constexpr uint8_t DIK_AT = 0x91;
constexpr uint8_t DIK_COLON = 0x92;
constexpr uint8_t DIK_UNDERLINE = 0x93;
constexpr uint8_t DIK_KANJI = 0x94;
constexpr uint8_t DIK_STOP = 0x95;
constexpr uint8_t DIK_NUMPADENTER = 0x9C;
constexpr uint8_t DIK_RCONTROL = 0x9D;
constexpr uint8_t DIK_NUMPADCOMMA = 0xB3;
constexpr uint8_t DIK_DIVIDE = 0xB5;
constexpr uint8_t DIK_SYSRQ = 0xB7;
constexpr uint8_t DIK_RMENU = 0xB8;
constexpr uint8_t DIK_PAUSE = 0xC5;
constexpr uint8_t DIK_HOME = 0xC7;
constexpr uint8_t DIK_UP = 0xC8;
constexpr uint8_t DIK_PRIOR = 0xC9;
constexpr uint8_t DIK_LEFT = 0xCB;
constexpr uint8_t DIK_RIGHT = 0xCD;
constexpr uint8_t DIK_END = 0xCF;
constexpr uint8_t DIK_DOWN = 0xD0;
constexpr uint8_t DIK_NEXT = 0xD1;
constexpr uint8_t DIK_INSERT = 0xD2;
constexpr uint8_t DIK_DELETE = 0xD3;
constexpr uint8_t DIK_LWIN = 0xDB;
constexpr uint8_t DIK_RWIN = 0xDC;
constexpr uint8_t DIK_APPS = 0xDD;
constexpr uint8_t DIK_POWER = 0xDE;
constexpr uint8_t DIK_SLEEP = 0xDF;

}  // namespace plat

// --- the test script -------------------------------------------------------------------
namespace plat::input {

// The calls whose failure the script can inject, per device.
enum class Call {
  kCreateDevice,
  kSetDataFormat,
  kSetCooperativeLevel,
  kSetProperty,
  kAcquire,
  kGetCapabilities,
  kEnumObjects,
  kGetDeviceInfo,
  kPoll,
  kGetDeviceState,
  kGetDeviceData,
  kCreateEffect,
};

// Device selectors for the script: the keyboard, the mouse, or a controller by the id
// AttachPad returned (0, 1, 2 ... in attach order).
using DeviceId = int32_t;
constexpr DeviceId kKeyboard = -1;
constexpr DeviceId kMouse = -2;

// Controller axes by index, in the order the game reads them.
enum PadAxis : uint32_t {
  kAxisX = 0,
  kAxisY,
  kAxisZ,
  kAxisRz,
  kAxisRy,
  kAxisRx,
  kAxisSlider0,
  kAxisSlider1,
};
constexpr uint32_t kMaxPadAxes = 8;

// What a controller is made of.
struct PadDesc {
  std::string productName;
  uint32_t dwAxes = 2;            // the first dwAxes of X, Y, Z, Rz, Ry, Rx, slider 0, slider 1
  uint32_t dwButtons = 4;         // at most 128
  uint32_t dwPOVs = 0;            // hats, at most 4
  uint32_t dwActuatorAxes = 0;    // the first dwActuatorAxes axes take forces
};

// One call on a controller's effect, with the parameters in force after it.
enum class EffectCall { kCreate, kSetParameters, kStart, kStop, kDownload, kUnload, kRelease };
struct EffectRecord {
  DeviceId pad = 0;
  EffectCall call = EffectCall::kCreate;
  uint32_t dwFlags = 0;        // flags of the call (DIEP_* or DIES_*)
  uint32_t dwIterations = 0;   // Start only
  HRESULT hr = DI_OK;
  uint32_t dwDuration = 0;
  uint32_t dwGain = 0;
  uint32_t dwTriggerButton = 0;
  uint32_t cAxes = 0;
  uint32_t rgdwAxes[2] = {};
  int32_t rglDirection[2] = {};
  int32_t lMagnitude = 0;
};

class InputScript {
 public:
  // Back to no controllers, no keys down, foreground, no injected failures, empty
  // records. Keyboard and mouse devices the program still holds keep working; its
  // controller devices lose their acquisition and cannot be acquired again.
  void Reset();
  // Resets so far (a back end that feeds the script knows from it that its
  // controllers are gone).
  uint32_t ResetCount() const;

  // Keyboard. A key that is already in the state asked for makes no event.
  void PressKey(uint8_t scanCode);
  void ReleaseKey(uint8_t scanCode);
  bool IsKeyDown(uint8_t scanCode) const;

  // Controllers, enumerated in attach order. Effects: the controller supports the
  // constant force (it must have at least one actuator axis for it to act).
  DeviceId AttachPad(const PadDesc& desc, bool bEffects = false);
  DeviceId AttachPad(const std::string& productName, uint32_t dwAxes, uint32_t dwButtons, uint32_t dwPOVs,
                     bool bEffects, uint32_t dwActuatorAxes = 0);
  // Unplugs the controller: it leaves the enumeration and its devices fail to read.
  void DetachPad(DeviceId pad);
  // Plugs a detached controller in again, at rest: it is enumerated again and its
  // devices can be acquired again.
  void ReattachPad(DeviceId pad);
  // Physical position of an axis, -1 (left / up) .. 1 (right / down), clamped.
  void SetAxis(DeviceId pad, uint32_t axis, double position);
  void SetButton(DeviceId pad, uint32_t button, bool bDown);
  // Hat position in hundredths of degrees (0 up, 9000 right, 18000 down, 27000 left),
  // kPovCentred when released.
  void SetHat(DeviceId pad, uint32_t hat, uint32_t position);
  GUID PadInstance(DeviceId pad) const;

  // Another window takes the input: every acquired device loses its acquisition (its
  // next read reports DIERR_INPUTLOST); it can be acquired again at once.
  void LoseInput();
  // Whether the program's window is in the foreground. While it is not, foreground
  // devices lose their acquisition and Acquire fails with DIERR_OTHERAPPHASPRIO.
  void SetForeground(bool bForeground);

  // Failure injection: the call fails with hr on that device until cleared (hr DI_OK).
  void FailCall(DeviceId device, Call call, HRESULT hr = DIERR_GENERIC);
  // DirectInput8Create fails with hr until cleared.
  void FailCreateInput(HRESULT hr = DIERR_GENERIC);

  // What the program did.
  bool IsAcquired(DeviceId device) const;
  uint32_t CooperativeLevel(DeviceId device) const;  // 0 until set
  HWND CooperativeWindow(DeviceId device) const;
  uint32_t BufferSize(DeviceId device) const;
  DIPROPRANGE AxisRange(DeviceId pad, uint32_t axis) const;
  uint32_t AxisDeadZone(DeviceId pad, uint32_t axis) const;
  uint32_t DevicesCreated(DeviceId device) const;  // CreateDevice calls that succeeded
  uint32_t InputObjectsAlive() const;
  std::vector<EffectRecord> EffectLog() const;
  void ClearEffectLog();
  // The effect of the controller is playing (started, not stopped, duration not over
  // on the clock of this layer).
  bool IsEffectPlaying(DeviceId pad) const;
};

// The one script of the stand-in.
InputScript& Script();

}  // namespace plat::input
