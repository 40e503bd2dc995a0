// Key maps: which keyboard key and which controller object stand for each game input.
//
// Three maps: map 0 for player 1 and map 1 for player 2 (20 entries each, kept in the
// documents folder and edited on the key configuration screen), and map 2, the menu
// map (18 entries), read for both players on every screen outside the battle; it
// always starts from its defaults.
//
// Maps 0 and 1 are read and written by the save-data worker's thread while the main
// thread polls them, so every access to the maps and to the configured-controller
// pair goes through CKeyMapLock. A load builds the new entry array under the lock, so
// a poll never sees a freed or half-filled array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// Source devices.
constexpr int32_t kInputDeviceMaxPad = 7;    // 0 to 7: controller with that list index
constexpr int32_t kInputDeviceKeyboard = 8;
constexpr int32_t kInputDeviceEmpty = 9;     // shown as an empty text
constexpr int32_t kInputDeviceNone = 10;
constexpr int32_t kNoController = 10;

// Axis directions of a source.
constexpr int32_t kAxisPositive = 0;
constexpr int32_t kAxisNegative = 1;
constexpr int32_t kAxisEither = 2;

// Hat direction bits.
constexpr int32_t kHatUp = 0;
constexpr int32_t kHatDown = 1;
constexpr int32_t kHatLeft = 2;
constexpr int32_t kHatRight = 3;

// One physical input.
struct S_INPUT_SOURCE {
  int32_t device = kInputDeviceNone;  // 0-7 controller, 8 keyboard, 10 none; others bind nothing
  uint8_t isAxis = 0;                 // controller only
  uint8_t isHat = 0;                  // controller only, when isAxis is 0: a first-hat direction
  uint8_t padding[2] = {};
  int32_t direction = 0;              // axis only: kAxisPositive, kAxisNegative, kAxisEither
  int32_t index = 0;                  // scan code, button number, axis number or hat bit
};
static_assert(sizeof(S_INPUT_SOURCE) == 16);
static_assert(offsetof(S_INPUT_SOURCE, isAxis) == 4);
static_assert(offsetof(S_INPUT_SOURCE, isHat) == 5);
static_assert(offsetof(S_INPUT_SOURCE, direction) == 8);
static_assert(offsetof(S_INPUT_SOURCE, index) == 12);

// One map entry; active when either source is.
struct S_KEY_BINDING {
  uint8_t flag = 1;  // stored and loaded, read by nothing else
  uint8_t padding[3] = {};
  int32_t analogSign = 0;  // 0: an axis value of either sign counts; 1: positive axis values turn negative
  S_INPUT_SOURCE keyboard;    // edited as the keyboard key
  S_INPUT_SOURCE controller;  // edited as the controller input
};
static_assert(sizeof(S_KEY_BINDING) == 40);
static_assert(offsetof(S_KEY_BINDING, analogSign) == 4);
static_assert(offsetof(S_KEY_BINDING, keyboard) == 8);
static_assert(offsetof(S_KEY_BINDING, controller) == 24);

// Entries of maps 0 and 1 (game actions).
enum : uint32_t {
  kKeyMoveForward = 0,
  kKeyMoveBack = 1,
  kKeyMoveLeft = 2,
  kKeyMoveRight = 3,
  kKeyPause = 4,
  kKeyCallHorse = 5,
  kKeyJump = 6,
  kKeyRavokAttack = 7,
  kKeySpecialAttack = 8,
  kKeyNormalAttack = 9,
  kKeyPowerAttack = 10,
  kKeyBlock = 11,
  kKeyDodge = 12,
  kKeyNameLife = 13,
  kKeyMap = 14,
  kKeyCameraUp = 15,
  kKeyCameraDown = 16,
  kKeyCameraLeft = 17,
  kKeyCameraRight = 18,
  kKeyResetCamera = 19,
};
constexpr uint32_t kPlayerKeyCount = 20;
constexpr uint32_t kMenuKeyCount = 18;
constexpr uint32_t kKeyMapCount = 3;
constexpr uint32_t kMenuKeyMap = 2;

// The label the key configuration screen shows for each entry of maps 0 and 1 (UTF-8
// here; the screen converts), and the order in which it lists the entries.
extern const char* const kKeyActionLabels[kPlayerKeyCount];
extern const uint32_t kKeyConfigOrder[kPlayerKeyCount];

// One map. Owns its entry array.
struct S_PLAYER_PAD {
  S_KEY_BINDING* entries = nullptr;
  uint32_t count = 0;
  bool assigned = false;                  // the player has a controller of their own
  int32_t controllerIndex = kNoController;  // the controller that vibrates for the player

  S_PLAYER_PAD() = default;
  ~S_PLAYER_PAD();
  S_PLAYER_PAD(const S_PLAYER_PAD&) = delete;
  S_PLAYER_PAD& operator=(const S_PLAYER_PAD&) = delete;

  // Frees the old array and allocates dwCount fresh bindings (flag 1, both sources
  // none). A failed allocation leaves entries null and count 0.
  void Allocate(uint32_t dwCount);
};

// Maps 0, 1 and 2. Hold CKeyMapLock while reading or changing them.
S_PLAYER_PAD& GetKeyMap(uint32_t dwMap);
// The configured controller of each player (kNoController = none); stored in both
// key-map files. Hold CKeyMapLock.
int32_t* GetConfiguredControllers();

// The lock of the maps and the configured-controller pair. Not recursive: the routines
// below take it themselves, so do not call them while holding it.
std::mutex& GetKeyMapMutex();
using CKeyMapLock = std::lock_guard<std::mutex>;

// Keyboard defaults of each map; assigned is cleared, controller sources stay none.
void SetDefaultKeyMap1();
void SetDefaultKeyMap2();
void SetDefaultMenuMap();
// Map 0: SetDefaultKeyMap1 and the known-controller defaults for player 1; map 1 the
// same for player 2; map 2: SetDefaultMenuMap.
void ApplyDefaultKeyMap(uint32_t dwMap);

// Chooses a controller for the player (the first one in the list that the other player
// has not configured), remembers it as the player's configured controller and writes
// the controller sources of the player's map from the defaults of its model. False
// (configured controller none, map unchanged) when there is no controller to choose.
bool ApplyKnownPadDefaults(uint32_t dwPlayer);

// The controller model of a product name (0 = generic), by exact match of the whole name.
int32_t GetKnownPadType(const char* pProductName);

// Loads a map's file from the documents folder. True when the file was loaded;
// otherwise the map holds its defaults (or is unchanged when there is no documents
// folder). Records are checked against the map and the attached devices: a record
// whose entry index lies outside the map is skipped, and a source naming a controller
// that is absent, or a key, button, axis or hat direction its device does not have,
// becomes none.
bool ReadKeyMapFile(uint32_t dwMap);
// Writes a map's file (through a temporary file renamed over the old one, which a
// failed write leaves as it was). True when the file now holds the map; false with no
// documents folder, no key-map folder, a map of the wrong size or a write that failed
// (a full disk).
bool WriteKeyMapFile(uint32_t dwMap);

// Size of a map's file: 20 bytes of header and 44 per entry.
constexpr uint32_t KeyMapFileSize(uint32_t dwCount) { return 20 + 44 * dwCount; }
// File name of each map and the folder under the documents folder.
extern const char* const kKeyMapFileNames[kKeyMapCount];
inline constexpr char kKeyMapFolderSuffix[] = "\\VARNEK\\TORVALEN 6\\";

// Registers the file routines with the save-data worker.
void RegisterKeyMapFileRoutines();
