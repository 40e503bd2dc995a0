// The input system: reads the keyboard and up to eight game controllers once per frame
// and turns them into one S_INPUT_RECORD per player. In battle a player's record
// carries game-action bits from the player's key map; on every other screen it carries
// menu bits from the menu map and the player's own controller. It also drives
// controller vibration and names bindings for the key configuration screen.
//
// Main thread only; the key maps it reads are shared with the save-data worker under
// CKeyMapLock (app/input/key_map.h).
#pragma once

#include <cstdint>

#include "app/input/key_map.h"
#include "app/core/pc_timer.h"
#include "platform/window.h"

constexpr uint32_t kMaxPadDevices = 8;
constexpr uint32_t kPlayerCount = 2;
constexpr uint32_t kInputRecordCount = 4;
constexpr uint32_t kMaxPadAxes = 8;
constexpr uint32_t kMaxPadHats = 4;
constexpr float kPadDeadZone = 0.4f;
// Free bytes the game heap must have for a controller record to be taken from it.
constexpr uint32_t kPadRecordHeapReserve = 480;

// One attached controller. The axis and button arrays are allocated with the record
// and belong to it.
struct alignas(16) S_PAD_DEVICE {
  char productName[260] = {};  // as the device reports it (CP1251)
  float deadZone = kPadDeadZone;
  float* axes = nullptr;          // raw value / 255, so -1..1
  float* previousAxes = nullptr;
  float* axisRepeat = nullptr;    // +1, -1 or 0
  double* axisTimers = nullptr;   // positive halves of every axis, then negative halves
  uint8_t hatBits[kMaxPadHats] = {};  // first hat only: bit 0 up, 1 down, 2 left, 3 right
  uint8_t previousHatBits[kMaxPadHats] = {};
  uint8_t hatRepeatBits[kMaxPadHats] = {};  // hats never repeat
  float* buttons = nullptr;        // 1 while held
  float* buttonPressed = nullptr;  // 1 in the poll the button went down
  float* previousButtons = nullptr;
  float* buttonRepeat = nullptr;
  double* buttonTimers = nullptr;
  uint32_t axisCount = 0;
  uint32_t actuatorAxisCount = 0;
  uint32_t buttonCount = 0;
  uint32_t hatCount = 0;
  PCTimer timer;
  bool hasVibration = false;
};

// One player's input of one poll.
struct S_INPUT_RECORD {
  uint64_t held = 0;
  uint64_t previousHeld = 0;
  uint64_t pressed = 0;
  uint64_t repeat = 0;
  // Sticks: 0..254, 127 at rest; 0 = full left / full up.
  uint64_t cameraX = 127;
  uint64_t cameraY = 127;
  uint64_t moveX = 127;
  uint64_t moveY = 127;
};

// Game-action bits (battle mode).
constexpr uint64_t InputBit(uint32_t dwBit) { return uint64_t{1} << dwBit; }
enum : uint32_t {
  kInputBitNormalAttack = 0,
  kInputBitPowerAttack = 1,
  kInputBitJump = 2,
  kInputBitRavokAttack = 3,
  kInputBitDodge = 4,
  kInputBitBlock = 5,
  kInputBitMap = 6,
  kInputBitSpecialAttack = 7,
  kInputBitPause = 8,
  kInputBitNameLife = 9,
  kInputBitCallHorse = 10,
  kInputBitHoldNormalAttack = 19,  // hold bits: 19 to 29 in the order above
  kInputBitResetCamera = 38,
};
// Menu bits of the default menu map.
enum : uint32_t {
  kMenuBitCancel = 2,
  kMenuBitConfirm = 3,
};
// No hold bit.
constexpr int32_t kNoInputBit = -1;
// Press and hold bits of each entry of maps 0 and 1 (kNoInputBit where none).
extern const int32_t kKeyPressBits[kPlayerKeyCount];
extern const int32_t kKeyHoldBits[kPlayerKeyCount];

// Per-player vibration state. The input system uses only the flags; the key
// configuration screen keeps its test values beside them.
constexpr uint32_t kVibrationFlagEnabled = 0x04;
constexpr uint32_t kVibrationFlagActive = 0x40;
struct S_PAD_VIBRATION_STATE {
  uint32_t flags = 0;
};
S_PAD_VIBRATION_STATE& GetPadVibrationState(uint32_t dwPlayer);

// Creates the input object, the keyboard, the mouse and every attached controller.
// True on success; on failure the system stays uninitialised, polls read nothing and
// the records stay at rest.
bool InitInput(plat::HINSTANCE hInstance, plat::HWND hWnd);
// Releases every device and controller record (program exit; tests start again after it).
void ReleaseInput();
bool IsInputInitialised();

// The per-frame poll and mapping; battleMode must be set before.
void UpdateInput();
// Every mask 0, every stick 127, in all four records.
void ResetInputRecords();
// Forgets every key and controller state (focus changes, loop starts, device resets).
void ClearInputState();

// The records (index = player; 0 and 1 are filled).
S_INPUT_RECORD& GetInputRecord(uint32_t dwPlayer);
// Written by the frame loops before each poll: 1 in battle, 0 on every other screen.
int32_t* GetBattleMode();
// Set by a poll when any menu-map entry was active for either player.
int32_t GetMenuInputSeen();

// The key went down in this poll (false for codes above 255).
bool IsKeyPressed(uint32_t dwScanCode);
// The key is held down in this poll (false for codes above 255).
bool IsKeyDown(uint32_t dwScanCode);
// Any key or any controller button went down in this poll.
bool IsAnyInputPressed();

uint32_t GetControllerCount();
// Null past the end of the list.
S_PAD_DEVICE* GetPadDevice(uint32_t dwIndex);

// Binding tests of one map entry. bNoKeyboard leaves the keyboard sources out.
// The caller holds CKeyMapLock (UpdateInput takes it itself).
bool IsBindingPressed(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bNoKeyboard);
bool IsBindingHeld(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bNoKeyboard);
bool IsBindingRepeat(const S_PLAYER_PAD& pad, uint32_t dwEntry, bool bNoKeyboard);
// The entry as an analog value 0..1 (no dead zone).
float GetBindingAnalog(const S_PLAYER_PAD& pad, uint32_t dwEntry);

// Applies a player's vibration-off setting (0 = vibration on) and, with vibration on,
// binds the player's configured controller for vibration.
void SetPlayerPadMode(uint32_t dwPlayer, int32_t iVibrationOff);
// Starts vibration on a controller; -1 for an argument that is not given. Times are in
// frames.
void SetPadVibration(int32_t iController, int32_t iStrength1, int32_t iStrength2, int32_t iTime1, int32_t iTime2);
void StopPadVibration(int32_t iController);
// Stops the controller of each of the three maps.
void StopAllVibration();

// The display text (CP1251) of a source, in one shared buffer that the next call
// overwrites.
const char* GetBindingName(const S_INPUT_SOURCE& source);
constexpr uint32_t kBindingNameSize = 30;
