// The details page of the options screen: a graphics preset and seven detail settings
// (the game data's display option dwords 58 to 65), stored at once; the last one resets
// the device, and a reset the device refuses puts the values of before back.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/options/opt_command.h"

class COptionRoutine;

// Detail presets: four presets (the last is custom and applies nothing) of six values
// for dwords 59 to 64, in three sets by the GPU tier.
constexpr int32_t kDetailPresetCount = 4;
constexpr int32_t kDetailPresetValues = 6;
using DetailPresetSet = int32_t[kDetailPresetCount][kDetailPresetValues];
// Picks the set for the tier (0 to 2; weaker tiers than 2 take set 2's). Once, from the
// screen's Init.
void SelectDetailPresetTables(uint32_t dwTier);
const DetailPresetSet& GetDetailPresets();

class COptDetailPage {
 public:
  enum : int32_t { kOpening = 0, kActive = 1, kClosing = 2, kClosed = 3 };
  enum : int32_t { kRowPreset = 0, kRowFormatSwitch = 6, kRowShaderDetail = 7, kRowDefaults = 8, kRowCount = 9 };
  static constexpr int32_t kDwordCount = 8;  // dwords 58 to 65

  void Link(COptionRoutine* pOwner, COptCommand* pCommand);
  void Enter();
  // True once the page has closed.
  bool Update();
  void RefreshAvailability();

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  int32_t m_iState = kClosed;
  int32_t m_iCursor = 0;
  int32_t m_aiValue[kDwordCount] = {};
  bool m_abEnabled[kRowCount] = {};

 private:
  void ShowGuide(bool bAtOnce);
  void ReadValues();
  void Change(bool bRight);
  void ApplyDefaults();
};
