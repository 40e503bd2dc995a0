/*
 * Keeps the key maps of the two players and the menu, fills them from keyboard and controller
 * defaults, and loads and saves each one as a fixed-size binary file. Player defaults go in two
 * steps: the keyboard table first, then bindings for a free controller, picked by its product
 * name. Loading reads the whole file and then rebuilds the map under g_KeyMapMutex, dropping
 * sources that the attached controllers cannot serve. Saving copies the map into a byte image
 * under the same mutex and does its disk work after releasing it. Functions ending in Locked
 * expect the mutex to be held; their public counterparts take it.
 */
#include "app/input/key_map.h"

#include <cstring>
#include <new>
#include <string>

#include "app/input/input_system.h"
#include "app/save/save_data_worker.h"
#include "engine/system/byte_reader.h"
#include "platform/file.h"
#include "platform/shell.h"
#include "platform/text_cp1251.h"

using namespace plat::literals;
using zeb2::ByteReader;

namespace {

// The number in each label's name is its map entry, and kKeyActionLabels lists them in that order.
// The spacing inside the quotes is part of the displayed text.
constexpr auto kLabel0 = "Вперёд"_cp1251;
constexpr auto kLabel1 = "Назад"_cp1251;
constexpr auto kLabel2 = "Влево"_cp1251;
constexpr auto kLabel3 = "Вправо"_cp1251;
constexpr auto kLabel4 = "Пауза"_cp1251;
constexpr auto kLabel5 = "Призвать  коня"_cp1251;
constexpr auto kLabel6 = "Прыжок"_cp1251;
constexpr auto kLabel7 = "Атака Равок"_cp1251;
constexpr auto kLabel8 = "Особая атака"_cp1251;
constexpr auto kLabel9 = "Обычная атака "_cp1251;
constexpr auto kLabel10 = "Мощная атака"_cp1251;
constexpr auto kLabel11 = "Блокирование"_cp1251;
constexpr auto kLabel12 = "Уклонение"_cp1251;
constexpr auto kLabel13 = "Имя / Жизнь"_cp1251;
constexpr auto kLabel14 = "Карта"_cp1251;
constexpr auto kLabel15 = "Камера вверх "_cp1251;
constexpr auto kLabel16 = "Камера вниз "_cp1251;
constexpr auto kLabel17 = "Камера  влево"_cp1251;
constexpr auto kLabel18 = "Камера  вправо"_cp1251;
constexpr auto kLabel19 = "Переустановить  камеру"_cp1251;

S_PLAYER_PAD g_aKeyMap[kKeyMapCount];
// The controller number chosen for each player. ApplyKnownPadDefaultsLocked reads the other
// player's value so that both do not get the same controller.
int32_t g_aiConfiguredController[kPlayerCount] = {kNoController, kNoController};
// Guards g_aKeyMap and g_aiConfiguredController. It is not recursive, so code that already holds
// it must call the Locked functions; a public one would try to take it again.
std::mutex g_KeyMapMutex;

// Keyboard defaults by entry (-1 = none).
constexpr int32_t kDefaultKeys[kKeyMapCount][kPlayerKeyCount] = {
    {0x11, 0x1F, 0x1E, 0x20, 0x01, 0x35, 0x32, 0x26, 0x31, 0x24,
     0x17, 0x2A, 0x18, 0x33, 0x34, 0x14, 0x22, 0x21, 0x23, 0x13},
    {0xC8, 0xD0, 0xCB, 0xCD, 0x43, 0x4A, 0x50, 0x4D, 0x4F, 0x4B,
     0x48, 0x9D, 0x49, 0xB5, 0x37, 0xC7, 0xCF, 0xD3, 0xD1, 0xD2},
    {0x2A, 0x0F, 0x01, 0x1C, 0xD1, 0xD3, 0xCF, 0xC7, 0x39, -1,
     0x58, 0xC8, 0xD0, 0xCB, 0xCD, -1, -1, -1, -1, -1},
};
constexpr int32_t kMenuConfirmSecondKey = 0x9C;  // NUMPADENTER beside RETURN

// Known controller models by product name.
struct S_KNOWN_PAD {
  const char* pName;
  // Row of kPadButtons, so it must stay below kKnownPadTypeCount.
  int32_t iType;
};
constexpr S_KNOWN_PAD kKnownPads[] = {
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
};
// Type 0 for models not in the list, plus types 1 to 10. A new type needs a new row in kPadButtons
// as well.
constexpr int32_t kKnownPadTypeCount = 11;
constexpr int32_t kPadTypeVibrationTwin = 9;
constexpr int32_t kPadTypeXbox360 = 10;

// Button numbers by model, by column: 0 normal attack, 1 power attack, 2 jump,
// 3 Ravok attack, 4 block, 5 dodge, 6 special attack, 7 map, 8 unused, 9 reset the
// camera, 10 name / life, 11 pause. -1 = no button.
constexpr int32_t kPadButtons[kKnownPadTypeCount][12] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},  {2, 3, 0, 1, 4, 5, 6, 7, 10, 11, 8, 9},
    {3, 0, 2, 1, 6, 7, 4, 5, 10, 11, 9, 8},  {2, 3, 0, 1, 4, 5, -1, -1, 8, 9, 6, 7},
    {3, 2, 1, 0, 4, 6, 5, 7, 10, 11, 8, 9},  {2, 3, 0, 1, 4, 5, 6, 7, 10, 11, 8, 9},
    {1, 3, 0, 2, 4, 6, 5, 7, 10, 11, 8, 9},  {3, 2, 1, 0, 6, 8, 7, 9, 10, 11, 4, 5},
    {2, 3, 1, 0, 4, 5, 10, 11, 8, 9, 7, 6},  {2, 3, 0, 1, 4, 5, 6, 7, 10, 11, 8, 9},
    {2, 3, 1, 0, 4, 5, -1, -1, 8, 9, 6, 7},
};
// The map entry each button column binds (column 8 binds nothing).
constexpr int32_t kButtonColumnEntry[12] = {kKeyNormalAttack, kKeyPowerAttack, kKeyJump,    kKeyRavokAttack,
                                            kKeyBlock,        kKeyDodge,       kKeySpecialAttack, kKeyMap,
                                            -1,               kKeyResetCamera, kKeyNameLife, kKeyPause};

// One default stick binding: axes 0 and 1 move, axes 2 and 3 turn the camera. Up and left are the
// negative halves, so moving forward is axis 1 negative.
struct S_AXIS_DEFAULT {
  uint32_t dwEntry;
  int32_t iAxis;
  int32_t iDirection;
};
constexpr S_AXIS_DEFAULT kAxisDefaults[] = {
    {kKeyMoveForward, 1, kAxisNegative}, {kKeyMoveBack, 1, kAxisPositive},
    {kKeyMoveLeft, 0, kAxisNegative},    {kKeyMoveRight, 0, kAxisPositive},
    {kKeyCameraUp, 3, kAxisNegative},    {kKeyCameraDown, 3, kAxisPositive},
    {kKeyCameraLeft, 2, kAxisNegative},  {kKeyCameraRight, 2, kAxisPositive},
};

// The map's length in memory and in its file. The rows of kDefaultKeys and the image buffers are
// sized by kPlayerKeyCount, so the menu count must not exceed it.
constexpr uint32_t MapEntryCount(uint32_t dwMap) { return dwMap == kMenuKeyMap ? kMenuKeyCount : kPlayerKeyCount; }

S_INPUT_SOURCE NoneSource() { return S_INPUT_SOURCE{}; }

// A negative code, the -1 of the default tables, yields a source bound to nothing.
S_INPUT_SOURCE KeySource(int32_t iScanCode) {
  S_INPUT_SOURCE source;
  if (iScanCode >= 0) {
    source.device = kInputDeviceKeyboard;
    source.index = iScanCode;
  }
  return source;
}

// As with KeySource, button -1 from kPadButtons yields a source bound to nothing.
S_INPUT_SOURCE PadButtonSource(int32_t iPad, int32_t iButton) {
  S_INPUT_SOURCE source;
  if (iButton >= 0) {
    source.device = iPad;
    source.index = iButton;
  }
  return source;
}

S_INPUT_SOURCE PadAxisSource(int32_t iPad, int32_t iAxis, int32_t iDirection) {
  S_INPUT_SOURCE source;
  source.device = iPad;
  source.isAxis = 1;
  source.direction = iDirection;
  source.index = iAxis;
  return source;
}

S_INPUT_SOURCE PadHatSource(int32_t iPad, int32_t iBit) {
  S_INPUT_SOURCE source;
  source.device = iPad;
  source.isHat = 1;
  source.index = iBit;
  return source;
}

// The following run with the key-map lock held.

void SetDefaultKeyMapLocked(uint32_t dwMap) {
  // Rebuilds the map from the keyboard table alone. Allocate discards the old entries, controller
  // bindings included, so controller defaults have to be applied after this. If the allocation
  // fails, the map stays empty.
  S_PLAYER_PAD& pad = g_aKeyMap[dwMap];
  const uint32_t dwCount = MapEntryCount(dwMap);
  pad.Allocate(dwCount);
  pad.assigned = false;
  if (!pad.entries) return;
  for (uint32_t i = 0; i < dwCount; ++i) pad.entries[i].keyboard = KeySource(kDefaultKeys[dwMap][i]);
  // Either slot of an entry can hold a keyboard source. Confirm uses its controller slot for a
  // second key, so both 0x1C and 0x9C trigger it.
  if (dwMap == kMenuKeyMap) pad.entries[3].controller = KeySource(kMenuConfirmSecondKey);
}

// Picks the lowest-numbered controller that the other player does not have and writes its default
// bindings into the player's map. With controllers 0 and 1 attached and player 0 on 0, player 1
// gets 1; with only controller 0 attached, player 1 gets none and the result is false. Keyboard
// bindings are not touched.
bool ApplyKnownPadDefaultsLocked(uint32_t dwPlayer) {
  if (dwPlayer >= kPlayerCount) return false;
  // Cleared before the search, so a player for whom no controller is found ends with none instead
  // of a stale number.
  g_aiConfiguredController[dwPlayer] = kNoController;
  const int32_t iOther = g_aiConfiguredController[1 - dwPlayer];
  const uint32_t dwPads = GetControllerCount();
  int32_t iPad = -1;
  for (uint32_t c = 0; c < dwPads; ++c) {
    if (!GetPadDevice(c)) return false;
    if (static_cast<int32_t>(c) != iOther) {
      iPad = static_cast<int32_t>(c);
      break;
    }
  }
  if (iPad < 0) return false;

  const int32_t iType = GetKnownPadType(GetPadDevice(static_cast<uint32_t>(iPad))->productName);
  g_aiConfiguredController[dwPlayer] = iPad;
  S_PLAYER_PAD& pad = g_aKeyMap[dwPlayer];
  // The controller choice stands even when the map has no entries to bind, so this still counts as
  // success.
  if (!pad.entries || pad.count < kPlayerKeyCount) return true;

  for (const S_AXIS_DEFAULT& axis : kAxisDefaults)
    pad.entries[axis.dwEntry].controller = PadAxisSource(iPad, axis.iAxis, axis.iDirection);
  for (int32_t column = 0; column < 12; ++column) {
    const int32_t iEntry = kButtonColumnEntry[column];
    if (iEntry >= 0) pad.entries[iEntry].controller = PadButtonSource(iPad, kPadButtons[iType][column]);
  }
  // Calling the horse has no column in kPadButtons, so it is bound here: button 14 on the twin
  // model, hat down on the others.
  pad.entries[kKeyCallHorse].controller =
      iType == kPadTypeVibrationTwin ? PadButtonSource(iPad, 14) : PadHatSource(iPad, kHatDown);
  // Must follow both loops, because it replaces their results. The axis defaults have put the
  // camera on axes 2 and 3, and columns 6 and 7 of this model's row are -1, which left special
  // attack and map unbound.
  if (iType == kPadTypeXbox360) {
    // The right stick is the camera on this model; its triggers share axis 2.
    for (uint32_t e = kKeyCameraUp; e <= kKeyCameraRight; ++e) pad.entries[e].controller = NoneSource();
    pad.entries[kKeyMap].controller = PadAxisSource(iPad, 2, kAxisNegative);
    pad.entries[kKeySpecialAttack].controller = PadAxisSource(iPad, 2, kAxisPositive);
  }
  return true;
}

void ApplyDefaultKeyMapLocked(uint32_t dwMap) {
  // This order matters: the first step replaces the entry array and would wipe the controller
  // bindings written by the second. The menu map gets no controller defaults.
  SetDefaultKeyMapLocked(dwMap);
  if (dwMap < kPlayerCount) ApplyKnownPadDefaultsLocked(dwMap);
}

// A stored source that the attached devices can serve, or none.
S_INPUT_SOURCE CheckStoredSource(const S_INPUT_SOURCE& source) {
  // Controller sources are checked against the devices attached at this moment, so the controllers
  // must be enumerated before a map is loaded; otherwise their bindings are dropped. A source with
  // both isAxis and isHat set is treated as an axis.
  if (source.device == kInputDeviceKeyboard)
    return source.index >= 0 && source.index <= 255 ? source : NoneSource();
  if (source.device == kInputDeviceNone || source.device == kInputDeviceEmpty) return source;
  if (source.device < 0 || source.device > kInputDeviceMaxPad) return NoneSource();
  const S_PAD_DEVICE* pPad = GetPadDevice(static_cast<uint32_t>(source.device));
  if (!pPad || source.index < 0) return NoneSource();
  const uint32_t dwIndex = static_cast<uint32_t>(source.index);
  if (source.isAxis) return dwIndex < pPad->axisCount && dwIndex < kMaxPadAxes ? source : NoneSource();
  if (source.isHat) return pPad->hatCount > 0 && dwIndex <= kHatRight ? source : NoneSource();
  return dwIndex < pPad->buttonCount ? source : NoneSource();
}

// Stores the low byte first whatever the machine's byte order: 0x11223344 becomes 44 33 22 11.
void WriteU32(uint8_t* pBytes, uint32_t dwValue) {
  for (int i = 0; i < 4; ++i) pBytes[i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

// One binding record at the reader's position.
S_KEY_BINDING ReadBinding(ByteReader* pImage) {
  S_KEY_BINDING binding;
  binding.flag = pImage->ReadU8();
  pImage->ReadBytes(binding.padding, 3);
  binding.analogSign = pImage->ReadI32();
  for (int s = 0; s < 2; ++s) {
    S_INPUT_SOURCE& source = s == 0 ? binding.keyboard : binding.controller;
    source.device = pImage->ReadI32();
    source.isAxis = pImage->ReadU8();
    source.isHat = pImage->ReadU8();
    pImage->ReadBytes(source.padding, 2);
    source.direction = pImage->ReadI32();
    source.index = pImage->ReadI32();
  }
  return binding;
}

void WriteBinding(uint8_t* pBytes, const S_KEY_BINDING& binding) {
  pBytes[0] = binding.flag;
  std::memcpy(pBytes + 1, binding.padding, 3);
  WriteU32(pBytes + 4, static_cast<uint32_t>(binding.analogSign));
  for (int s = 0; s < 2; ++s) {
    // The sources start after the 8-byte head, at offsets 8 and 24.
    uint8_t* pSource = pBytes + 8 + 16 * s;
    const S_INPUT_SOURCE& source = s == 0 ? binding.keyboard : binding.controller;
    WriteU32(pSource, static_cast<uint32_t>(source.device));
    pSource[4] = source.isAxis;
    pSource[5] = source.isHat;
    std::memcpy(pSource + 6, source.padding, 2);
    WriteU32(pSource + 8, static_cast<uint32_t>(source.direction));
    WriteU32(pSource + 12, static_cast<uint32_t>(source.index));
  }
}

// The key-map folder (ending in a separator) under the documents folder, which is not
// created. Empty when there is no documents folder or the path would not fit.
std::string KeyMapFolder() {
  char szDocuments[plat::MAX_PATH] = {};
  if (plat::SHGetFolderPathA(nullptr, plat::CSIDL_PERSONAL, nullptr, plat::SHGFP_TYPE_CURRENT, szDocuments) !=
      plat::S_OK)
    return {};
  return std::string(szDocuments) + kKeyMapFolderSuffix;
}

// MAX_PATH counts the terminating zero, so the length must be strictly below it.
bool FitsPath(const std::string& path) { return path.size() < plat::MAX_PATH; }

plat::HANDLE OpenForRead(const std::string& path) {
  return plat::CreateFileA(path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr, plat::OPEN_EXISTING,
                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads the whole file if it has exactly nSize bytes.
bool ReadWholeFile(plat::HANDLE hFile, uint8_t* pBuffer, uint32_t dwSize) {
  int64_t nFileSize = -1;
  // The exact size is the first validity check: a file that is longer or shorter is rejected
  // before any byte of it is used.
  if (!plat::GetFileSizeEx(hFile, &nFileSize) || nFileSize != dwSize) return false;
  uint32_t dwDone = 0;
  // ReadFile may return fewer bytes than asked, so it is repeated until the image is full. A read
  // of 0 bytes means the file ended early and counts as failure.
  while (dwDone < dwSize) {
    uint32_t dwRead = 0;
    if (!plat::ReadFile(hFile, pBuffer + dwDone, dwSize - dwDone, &dwRead, nullptr) || dwRead == 0) return false;
    dwDone += dwRead;
  }
  return true;
}

// Applies a file image of exactly KeyMapFileSize(map's count) bytes to the map.
void ApplyKeyMapImage(uint32_t dwMap, const uint8_t* pImage) {
  S_PLAYER_PAD& pad = g_aKeyMap[dwMap];
  const uint32_t dwEntries = MapEntryCount(dwMap);

  ByteReader image(pImage, KeyMapFileSize(dwEntries));
  const bool bAssigned = image.ReadU32() != 0;
  const int32_t iController = image.ReadI32();
  // An assigned controller is kept only if it is attached now and can vibrate; otherwise the map
  // loses both the flag and the number. An unassigned map takes the stored number unchecked.
  if (bAssigned) {
    const S_PAD_DEVICE* pPad = iController >= 0 ? GetPadDevice(static_cast<uint32_t>(iController)) : nullptr;
    const bool bKeep = pPad && pPad->hasVibration;
    pad.assigned = bKeep;
    pad.controllerIndex = bKeep ? iController : kNoController;
  } else {
    pad.assigned = false;
    pad.controllerIndex = iController;
  }

  // The count stored in the file can differ from the map's length even when the file size is
  // right, so it is compared before it is used.
  const uint32_t dwCount = image.ReadU32();
  if (dwCount == dwEntries) {
    pad.Allocate(dwEntries);
  } else {
    // A map of the wrong length starts from the defaults; the records in the file
    // (never more than the map holds) are applied over them.
    ApplyDefaultKeyMapLocked(dwMap);
  }

  // Read after the defaults above, which may have chosen a controller themselves, so the file's
  // values win. Every map file carries both numbers, and the last file loaded decides them.
  g_aiConfiguredController[0] = image.ReadI32();
  g_aiConfiguredController[1] = image.ReadI32();

  // Capped at the map's length, because the image has room for no more records. With 20 entries, a
  // stored count of 25 reads 20 records and a count of 5 reads 5.
  const uint32_t dwRecords = dwCount < dwEntries ? dwCount : dwEntries;
  for (uint32_t k = 0; k < dwRecords; ++k) {
    const uint32_t dwEntry = image.ReadU32();
    S_KEY_BINDING binding = ReadBinding(&image);
    // The record has already been consumed, so skipping a bad entry number keeps the reader
    // aligned on the next one. If an entry number occurs twice, the later record wins.
    if (dwEntry >= pad.count || !pad.entries) continue;
    binding.keyboard = CheckStoredSource(binding.keyboard);
    binding.controller = CheckStoredSource(binding.controller);
    pad.entries[dwEntry] = binding;
  }
}

// Drops the result to fit the routine's void signature. The argument is passed on as a map number.
void ReadKeyMapRoutine(uint32_t dwPlayer) { ReadKeyMapFile(dwPlayer); }
bool WriteKeyMapRoutine(uint32_t dwPlayer) { return WriteKeyMapFile(dwPlayer); }

}  // namespace

const char* const kKeyActionLabels[kPlayerKeyCount] = {
    kLabel0,  kLabel1,  kLabel2,  kLabel3,  kLabel4,  kLabel5,  kLabel6,  kLabel7,  kLabel8,  kLabel9,
    kLabel10, kLabel11, kLabel12, kLabel13, kLabel14, kLabel15, kLabel16, kLabel17, kLabel18, kLabel19,
};
// Holds each entry number from 0 to 19 once, so it reorders the entries without losing any. It
// starts with left, right, forward, back.
const uint32_t kKeyConfigOrder[kPlayerKeyCount] = {2, 3, 0, 1, 9, 10, 7, 8, 6, 11, 12, 5, 13, 14, 17, 18, 15, 16, 4, 19};
const char* const kKeyMapFileNames[kKeyMapCount] = {"inputmap1.dat", "inputmap2.dat", "inputmapm.dat"};

S_PLAYER_PAD::~S_PLAYER_PAD() { delete[] entries; }

// The old entries are freed first, so their contents are lost and pointers into them become
// invalid. On failure entries is null and count is 0, which callers test before they index.
void S_PLAYER_PAD::Allocate(uint32_t dwCount) {
  delete[] entries;
  entries = new (std::nothrow) S_KEY_BINDING[dwCount];
  count = entries ? dwCount : 0;
}

// A map number out of range gives the menu map. No lock is taken here, so the caller holds
// CKeyMapLock for as long as it uses the reference.
S_PLAYER_PAD& GetKeyMap(uint32_t dwMap) { return g_aKeyMap[dwMap < kKeyMapCount ? dwMap : kMenuKeyMap]; }
int32_t* GetConfiguredControllers() { return g_aiConfiguredController; }
std::mutex& GetKeyMapMutex() { return g_KeyMapMutex; }

// Restores the keyboard defaults only; ApplyDefaultKeyMap also binds a controller.
void SetDefaultKeyMap1() {
  CKeyMapLock lock(g_KeyMapMutex);
  SetDefaultKeyMapLocked(0);
}

void SetDefaultKeyMap2() {
  CKeyMapLock lock(g_KeyMapMutex);
  SetDefaultKeyMapLocked(1);
}

void SetDefaultMenuMap() {
  CKeyMapLock lock(g_KeyMapMutex);
  SetDefaultKeyMapLocked(kMenuKeyMap);
}

void ApplyDefaultKeyMap(uint32_t dwMap) {
  if (dwMap >= kKeyMapCount) return;
  CKeyMapLock lock(g_KeyMapMutex);
  ApplyDefaultKeyMapLocked(dwMap);
}

bool ApplyKnownPadDefaults(uint32_t dwPlayer) {
  CKeyMapLock lock(g_KeyMapMutex);
  return ApplyKnownPadDefaultsLocked(dwPlayer);
}

// Compares whole names, case and spaces included: "USB Joystick " matches only with its trailing
// space. Null and unlisted names give 0, whose row in kPadButtons has button n in column n.
int32_t GetKnownPadType(const char* pProductName) {
  if (!pProductName) return 0;
  for (const S_KNOWN_PAD& known : kKnownPads)
    if (std::strcmp(known.pName, pProductName) == 0) return known.iType;
  return 0;
}

// Returns true only when the file was applied. A bad map number or a missing documents folder
// leaves the map as it was; the later failures load the defaults and return false.
bool ReadKeyMapFile(uint32_t dwMap) {
  if (dwMap >= kKeyMapCount) return false;
  const std::string folder = KeyMapFolder();
  if (folder.empty()) return false;
  const std::string path = folder + kKeyMapFileNames[dwMap];
  if (!FitsPath(path)) {
    // The mutex is not held yet, so this is the public version; after the lock below, the Locked
    // one is needed.
    ApplyDefaultKeyMap(dwMap);
    return false;
  }

  plat::HANDLE hFile = OpenForRead(path);
  if (hFile == plat::INVALID_HANDLE_VALUE) {
    // Creating the folder here also prepares for a later save, because WriteKeyMapFile does not
    // create it.
    plat::SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    hFile = OpenForRead(path);
  }
  if (hFile == plat::INVALID_HANDLE_VALUE) {
    ApplyDefaultKeyMap(dwMap);
    return false;
  }

  // The file is read whole before the map is touched, and applied under the lock in
  // one step.
  const uint32_t dwSize = KeyMapFileSize(MapEntryCount(dwMap));
  // Sized for a player map, the largest; dwSize is the part this map uses.
  uint8_t abyImage[KeyMapFileSize(kPlayerKeyCount)];
  const bool bRead = ReadWholeFile(hFile, abyImage, dwSize);
  plat::CloseHandle(hFile);

  CKeyMapLock lock(g_KeyMapMutex);
  if (!bRead) {
    ApplyDefaultKeyMapLocked(dwMap);
    return false;
  }
  ApplyKeyMapImage(dwMap, abyImage);
  return true;
}

bool WriteKeyMapFile(uint32_t dwMap) {
  if (dwMap >= kKeyMapCount) return false;
  const uint32_t dwEntries = MapEntryCount(dwMap);
  const uint32_t dwSize = KeyMapFileSize(dwEntries);
  uint8_t abyImage[KeyMapFileSize(kPlayerKeyCount)] = {};
  {
    // The lock covers only the copy into abyImage, so code waiting for the key maps is not held up
    // by the disk.
    CKeyMapLock lock(g_KeyMapMutex);
    const S_PLAYER_PAD& pad = g_aKeyMap[dwMap];
    // A map whose allocation failed is not written, so the file on disk stays as it is.
    if (pad.count != dwEntries || !pad.entries) return false;
    WriteU32(abyImage, pad.assigned ? 1 : 0);
    WriteU32(abyImage + 4, static_cast<uint32_t>(pad.controllerIndex));
    WriteU32(abyImage + 8, dwEntries);
    WriteU32(abyImage + 12, static_cast<uint32_t>(g_aiConfiguredController[0]));
    WriteU32(abyImage + 16, static_cast<uint32_t>(g_aiConfiguredController[1]));
    for (uint32_t k = 0; k < dwEntries; ++k) {
      // After the 20-byte header each record takes 44 bytes: a 4-byte entry number and a 40-byte
      // binding. Record 2 starts at 108 and its binding at 112.
      WriteU32(abyImage + 20 + 44 * k, k);
      WriteBinding(abyImage + 24 + 44 * k, pad.entries[k]);
    }
  }

  const std::string folder = KeyMapFolder();
  if (folder.empty()) return false;
  const std::string path = folder + kKeyMapFileNames[dwMap];
  std::string tempPath = path;
  // Swaps the three-letter extension, so inputmap1.dat becomes inputmap1.tmp. The length stays the
  // same, and the one FitsPath check covers both paths. New file names must keep a three-letter
  // extension.
  tempPath.replace(tempPath.size() - 3, 3, "tmp");
  if (!FitsPath(path)) return false;

  // Written beside the map and renamed over it, so a failed write keeps the old map.
  plat::HANDLE hFile = plat::CreateFileA(tempPath.c_str(), plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_ALWAYS,
                                         plat::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == plat::INVALID_HANDLE_VALUE) return false;
  uint32_t dwWritten = 0;
  bool bOk = plat::WriteFile(hFile, abyImage, dwSize, &dwWritten, nullptr) && dwWritten == dwSize;
  // Flushed before the rename, so the data reaches the disk before it replaces the old map. The
  // call comes first in the expression and therefore runs even after a failed write.
  bOk = plat::FlushFileBuffers(hFile) && bOk;
  // The file was opened without sharing, so it must be closed before it can be renamed or deleted.
  plat::CloseHandle(hFile);
  if (bOk) bOk = plat::MoveFileExA(tempPath.c_str(), path.c_str(), plat::MOVEFILE_REPLACE_EXISTING | plat::MOVEFILE_WRITE_THROUGH);
  if (!bOk) plat::DeleteFileA(tempPath.c_str());
  return bOk;
}

// Hands the read and write routines to the save-data worker, which reaches the key maps through
// these pointers.
void RegisterKeyMapFileRoutines() {
  S_KEY_MAP_FILE_ROUTINES routines;
  routines.pfnRead = &ReadKeyMapRoutine;
  routines.pfnWrite = &WriteKeyMapRoutine;
  SetKeyMapFileRoutines(routines);
}
