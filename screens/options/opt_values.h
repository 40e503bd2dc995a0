// What the options pages read of the game data and of the input, the menu sounds they
// play, and the application's display operations the pages apply settings with.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/save/game_data.h"
#include "screens/options/opt_command.h"

// The input bits the screen reads (player 0's unless another is named), and the menu
// sounds it plays.
enum : uint32_t {
  kOptBitStop = 1,
  kOptBitBack = 2,
  kOptBitDecide = 3,
  kOptBitUp = 11,
  kOptBitDown = 12,
  kOptBitLeft = 13,
  kOptBitRight = 14,
};
enum : uint32_t { kOptSeMove = 1, kOptSeDecide = 2, kOptSeBack = 3, kOptSeRefuse = 5 };
// The bit went down in this poll; it repeats in this poll.
bool IsOptPressed(uint32_t dwBit, uint32_t dwPlayer = 0);
bool IsOptRepeat(uint32_t dwBit);

// The values the sound and game settings pages show, each kept to what its row can
// show: volumes 0 to 15, minimap 0 to 2, the two toggles 0 or 1, the unlock flags of
// the music list (entry i: bit i mod 8 of unlock byte i / 8).
struct S_OPT_PAGE_VALUES {
  int32_t aiVolume[3] = {};  // music, sound effects, voice
  uint8_t abyUnlocked[kOptMusicEntryCount] = {};
  int32_t iMinimap = 0;
  int32_t iSubtitles = 0;
  int32_t iFrameSkip = 0;
};
S_OPT_PAGE_VALUES ReadOptPageValues(const CGameData& data);

// The values the display and details pages show, each kept to what its row, the
// resolution names and the presets can take: resolution 0 to 10, window 0 or 1,
// brightness 0 to 15, antialiasing 0 or 1, filter 0 to 2; dwords 58 to 65: the preset
// 0 to 3, dwords 63 and 64 0 or 1, the others 0 to 2.
struct S_OPT_DISPLAY_VALUES {
  int32_t aiDisplay[5] = {};  // COptCommand::kDisplay* order
  int32_t aiDetail[8] = {};
};
S_OPT_DISPLAY_VALUES ReadOptDisplayValues(const CGameData& data);
// Display option dword 58 + i (i 0 to 7) of the settings block, and the largest value
// its row shows.
inline constexpr int32_t S_GAME_SETTINGS::*kOptDetailDword[8] = {
    &S_GAME_SETTINGS::m_iGraphicsPreset, &S_GAME_SETTINGS::m_iActorDetailLimit, &S_GAME_SETTINGS::m_iViewDistance,
    &S_GAME_SETTINGS::m_iModelDetail,    &S_GAME_SETTINGS::m_iTextureDetail,    &S_GAME_SETTINGS::m_iStageDetailOff,
    &S_GAME_SETTINGS::m_iFloatTargetOff, &S_GAME_SETTINGS::m_iReducedShaders};
inline constexpr int32_t kOptDetailMax[8] = {3, 2, 2, 2, 2, 1, 1, 2};

// The application's display operations (the application's display by default; tests
// put their own in place).
struct S_OPT_DISPLAY_OPS {
  bool (*pfnApplyDisplaySettings)() = nullptr;  // device reset for the stored settings
  bool (*pfnToggleWindowMode)() = nullptr;
  bool (*pfnIsWindowed)() = nullptr;           // the application's current mode
  void (*pfnApplyGamma)(int32_t iBrightness) = nullptr;
  // Refreshes the mode table, then whether resolution index 0 to 10 is available.
  bool (*pfnIsResolutionAvailable)(int32_t iIndex) = nullptr;
  // Whether the device takes the multisample kind antialiasing uses.
  bool (*pfnIsMultiSampleSupported)() = nullptr;
  // The hardware as the tier, defaults and format checks read it.
  S_DEVICE_FACTS (*pfnGetDeviceFacts)() = nullptr;
  // Maximum anisotropy of one of the eight sampler stages.
  void (*pfnSetStageAnisotropy)(uint32_t dwStage, uint32_t dwValue) = nullptr;
  // The device's multisample antialiasing render state; false when it is refused.
  bool (*pfnSetMultisampleState)(bool bOn) = nullptr;
};
// Null: back to the application's display.
void SetOptDisplayOps(const S_OPT_DISPLAY_OPS* pOps);
const S_OPT_DISPLAY_OPS& GetOptDisplayOps();
// The operations above as the pages call them: where the table has none, nothing is
// done and the answer is false (empty facts).
bool OptApplyDisplaySettings();
bool OptToggleWindowMode();
void OptApplyGamma(int32_t iBrightness);
bool OptIsResolutionAvailable(int32_t iIndex);
bool OptIsMultiSampleSupported();
S_DEVICE_FACTS OptGetDeviceFacts();
void OptSetStageAnisotropy(uint32_t dwStage, uint32_t dwValue);
bool OptSetMultisampleState(bool bOn);
