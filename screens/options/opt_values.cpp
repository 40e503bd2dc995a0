#include "screens/options/opt_values.h"

#include <algorithm>

#include "app/application.h"
#include "app/display_mode.h"
#include "app/save/game_data.h"

namespace {

bool OptAppApplyDisplaySettings() { return GetApplication()->m_Display.ApplyDisplaySettings(); }
bool OptAppToggleWindowMode() { return GetApplication()->m_Display.ToggleWindowMode(); }
bool OptAppIsWindowed() { return GetApplication()->m_Display.m_bWindowed; }
void OptAppApplyGamma(int32_t iBrightness) { ApplyDisplayGamma(iBrightness); }

const S_OPT_DISPLAY_OPS kOptAppDisplayOps{&OptAppApplyDisplaySettings, &OptAppToggleWindowMode, &OptAppIsWindowed, &OptAppApplyGamma};
const S_OPT_DISPLAY_OPS* g_pOptDisplayOps = nullptr;

}  // namespace

S_OPT_PAGE_VALUES ReadOptPageValues(const CGameData& data) {
  const S_GAME_SETTINGS& s = data.m_Settings;
  S_OPT_PAGE_VALUES values;
  values.aiVolume[COptCommand::kVolumeMusic] = std::clamp(s.m_iMusicVolume, 0, 15);
  values.aiVolume[COptCommand::kVolumeEffect] = std::clamp(s.m_iEffectVolume, 0, 15);
  values.aiVolume[COptCommand::kVolumeVoice] = std::clamp(s.m_iVoiceVolume, 0, 15);
  for (int32_t i = 0; i < kOptMusicEntryCount; ++i) {
    values.abyUnlocked[i] = static_cast<uint8_t>((s.m_abyMusicUnlock[i / 8] >> (i % 8)) & 1u);
  }
  values.iMinimap = std::clamp(s.m_iMinimap, 0, 2);
  values.iSubtitles = std::clamp(s.m_iSubtitlesOff, 0, 1);
  values.iFrameSkip = std::clamp(s.m_iFrameSkipOff, 0, 1);
  return values;
}

void SetOptDisplayOps(const S_OPT_DISPLAY_OPS* pOps) { g_pOptDisplayOps = pOps; }
const S_OPT_DISPLAY_OPS& GetOptDisplayOps() { return g_pOptDisplayOps != nullptr ? *g_pOptDisplayOps : kOptAppDisplayOps; }
