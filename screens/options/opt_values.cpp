/*
 * Reads stored settings and input records into the form the options pages show, and sends the
 * pages' display operations through a replaceable table. The two read functions copy fields out of
 * the game data and limit each one on the way, leaving the stored data as it was. The Opt
 * functions look the table up anew on each call through GetOptDisplayOps, so a change of table
 * takes effect at the next call, and they test the one entry they need before calling it.
 */
#include "screens/options/opt_values.h"

#include <algorithm>

#include "app/application.h"
#include "app/input/input_system.h"
#include "app/display_mode.h"
#include "app/save/game_data.h"

namespace {

bool OptAppApplyDisplaySettings() { return GetApplication()->m_Display.ApplyDisplaySettings(); }
bool OptAppToggleWindowMode() { return GetApplication()->m_Display.ToggleWindowMode(); }
bool OptAppIsWindowed() { return GetApplication()->m_Display.m_bWindowed; }
void OptAppApplyGamma(int32_t iBrightness) { ApplyDisplayGamma(iBrightness); }
// The mode table is rebuilt on each call, before the index is looked at, so the answer follows the
// present device. The range test comes before the array read, so an index outside the table
// answers false.
bool OptAppIsResolutionAvailable(int32_t iIndex) {
  CAppDisplay& display = GetApplication()->m_Display;
  display.BuildModeTable(display.GetD3D());
  return iIndex >= 0 && iIndex < kResolutionCount && display.m_abModeSupported[iIndex];
}
bool OptAppIsMultiSampleSupported() {
  zeb2::CDX9GraphicsDevice* pDevice = GetApplication()->m_Display.GetDevice();
  return pDevice != nullptr && pDevice->IsMultiSampleSupported(5, 0);
}
S_DEVICE_FACTS OptAppGetDeviceFacts() { return GetDeviceFacts(GetApplication()->m_Display); }
// Both the device wrapper and the D3D device inside it can be null, so each is tested. The value
// goes to the sampler state as given, with no limit applied here.
void OptAppSetStageAnisotropy(uint32_t dwStage, uint32_t dwValue) {
  zeb2::CDX9GraphicsDevice* pDevice = GetApplication()->m_Display.GetDevice();
  if (pDevice != nullptr && pDevice->GetD3DDevice() != nullptr) {
    pDevice->GetD3DDevice()->SetSamplerState(dwStage, plat::D3DSAMP_MAXANISOTROPY, dwValue);
  }
}
bool OptAppSetMultisampleState(bool bOn) {
  zeb2::CDX9GraphicsDevice* pDevice = GetApplication()->m_Display.GetDevice();
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) return false;
  return plat::GfxSucceeded(
      pDevice->GetD3DDevice()->SetRenderState(plat::D3DRS_MULTISAMPLEANTIALIAS, bOn ? 1u : 0u));
}

// The entries are matched to S_OPT_DISPLAY_OPS by position. Several share a signature, such as
// ToggleWindowMode and IsWindowed, so swapping those two would still compile and call the wrong
// operation.
const S_OPT_DISPLAY_OPS kOptAppDisplayOps{&OptAppApplyDisplaySettings, &OptAppToggleWindowMode, &OptAppIsWindowed,
                                          &OptAppApplyGamma, &OptAppIsResolutionAvailable,
                                          &OptAppIsMultiSampleSupported, &OptAppGetDeviceFacts,
                                          &OptAppSetStageAnisotropy, &OptAppSetMultisampleState};
// Only the pointer is kept, so a table put in place must live until it is replaced.
const S_OPT_DISPLAY_OPS* g_pOptDisplayOps = nullptr;

}  // namespace

bool IsOptPressed(uint32_t dwBit, uint32_t dwPlayer) {
  return (GetInputRecord(dwPlayer).pressed & InputBit(dwBit)) != 0;
}
bool IsOptRepeat(uint32_t dwBit) { return (GetInputRecord(0).repeat & InputBit(dwBit)) != 0; }

S_OPT_PAGE_VALUES ReadOptPageValues(const CGameData& data) {
  const S_GAME_SETTINGS& s = data.m_Settings;
  S_OPT_PAGE_VALUES values;
  values.aiVolume[COptCommand::kVolumeMusic] = std::clamp(s.m_iMusicVolume, 0, 15);
  values.aiVolume[COptCommand::kVolumeEffect] = std::clamp(s.m_iEffectVolume, 0, 15);
  values.aiVolume[COptCommand::kVolumeVoice] = std::clamp(s.m_iVoiceVolume, 0, 15);
  for (int32_t i = 0; i < kOptMusicEntryCount; ++i) {
    // Entry 10 reads byte 1 and shifts it right by 2; the mask leaves 0 or 1.
    values.abyUnlocked[i] = static_cast<uint8_t>((s.m_abyMusicUnlock[i / 8] >> (i % 8)) & 1u);
  }
  values.iMinimap = std::clamp(s.m_iMinimap, 0, 2);
  values.iSubtitles = std::clamp(s.m_iSubtitlesOff, 0, 1);
  values.iFrameSkip = std::clamp(s.m_iFrameSkipOff, 0, 1);
  return values;
}

S_OPT_DISPLAY_VALUES ReadOptDisplayValues(const CGameData& data) {
  const S_GAME_SETTINGS& s = data.m_Settings;
  S_OPT_DISPLAY_VALUES values;
  values.aiDisplay[COptCommand::kDisplayResolution] = std::clamp(s.m_iResolution, 0, kOptResolutionCount - 1);
  values.aiDisplay[COptCommand::kDisplayWindow] = std::clamp(s.m_iWindowed, 0, 1);
  values.aiDisplay[COptCommand::kDisplayBrightness] = std::clamp(s.m_iBrightness, 0, 15);
  values.aiDisplay[COptCommand::kDisplayAntialias] = std::clamp(s.m_iAntialiasOff, 0, 1);
  values.aiDisplay[COptCommand::kDisplayFilter] = std::clamp(s.m_iTextureFilter, 0, 2);
  // Each field is reached through its member pointer, so both arrays must keep the same order. For
  // i = 5 the limit is 1, so a stored 7 is shown as 1.
  for (int32_t i = 0; i < 8; ++i) values.aiDetail[i] = std::clamp(s.*kOptDetailDword[i], 0, kOptDetailMax[i]);
  return values;
}

void SetOptDisplayOps(const S_OPT_DISPLAY_OPS* pOps) { g_pOptDisplayOps = pOps; }
// A table put in place replaces the application's as a whole: an entry it leaves null is not
// filled in from kOptAppDisplayOps.
const S_OPT_DISPLAY_OPS& GetOptDisplayOps() { return g_pOptDisplayOps != nullptr ? *g_pOptDisplayOps : kOptAppDisplayOps; }

bool OptApplyDisplaySettings() {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  return ops.pfnApplyDisplaySettings != nullptr && ops.pfnApplyDisplaySettings();
}
bool OptToggleWindowMode() {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  return ops.pfnToggleWindowMode != nullptr && ops.pfnToggleWindowMode();
}
void OptApplyGamma(int32_t iBrightness) {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  if (ops.pfnApplyGamma != nullptr) ops.pfnApplyGamma(iBrightness);
}
bool OptIsResolutionAvailable(int32_t iIndex) {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  return ops.pfnIsResolutionAvailable != nullptr && ops.pfnIsResolutionAvailable(iIndex);
}
bool OptIsMultiSampleSupported() {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  return ops.pfnIsMultiSampleSupported != nullptr && ops.pfnIsMultiSampleSupported();
}
S_DEVICE_FACTS OptGetDeviceFacts() {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  return ops.pfnGetDeviceFacts != nullptr ? ops.pfnGetDeviceFacts() : S_DEVICE_FACTS{};
}
void OptSetStageAnisotropy(uint32_t dwStage, uint32_t dwValue) {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  if (ops.pfnSetStageAnisotropy != nullptr) ops.pfnSetStageAnisotropy(dwStage, dwValue);
}
bool OptSetMultisampleState(bool bOn) {
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  return ops.pfnSetMultisampleState != nullptr && ops.pfnSetMultisampleState(bOn);
}
