// What the options pages read of the game data, and the application's display
// operations the pages apply settings with.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/options/opt_command.h"

class CGameData;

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

// The application's display operations (the application's display by default; tests
// put their own in place).
struct S_OPT_DISPLAY_OPS {
  bool (*pfnApplyDisplaySettings)() = nullptr;  // device reset for the stored settings
  bool (*pfnToggleWindowMode)() = nullptr;
  bool (*pfnIsWindowed)() = nullptr;           // the application's current mode
  void (*pfnApplyGamma)(int32_t iBrightness) = nullptr;
};
// Null: back to the application's display.
void SetOptDisplayOps(const S_OPT_DISPLAY_OPS* pOps);
const S_OPT_DISPLAY_OPS& GetOptDisplayOps();
