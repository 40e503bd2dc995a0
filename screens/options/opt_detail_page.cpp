/*
 * Drives a nine-row page on the shared command menu: Enter reads the values, fills the rows and
 * opens the menu, and Update then carries the page through opening, active and closing. A change
 * is stored in the game data at once and read back through ReadValues, so the rows show what was
 * really stored and not what was asked for. The graphics preset decides which of the other rows
 * can be changed, and the format switch also depends on antialiasing, which the display page sets.
 * Link has to come before Enter and Update, because the menu pointer is used unchecked.
 */
#include "screens/options/opt_detail_page.h"

#include <algorithm>
#include <iterator>

#include "app/save/game_data.h"
#include "screens/options/opt_display_page.h"
#include "screens/options/opt_values.h"
#include "screens/screen_helpers.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"

namespace {

constexpr int32_t kDetailLockFrames = 2;
constexpr int32_t kCustomPreset = 3;

// Indexed by the cursor, in step with m_abEnabled and, for rows 0 to 7, with kOptDetailDword; a
// new order here needs the same order there. The defaults row stands last because it has no dword.
constexpr int32_t kDetailRowIds[COptDetailPage::kRowCount] = {kOptRowPreset, 28, 29, 35, 36, 32, 33, 34,
                                                             kOptRowDefaults};

// Indexed by tier, then preset; the six columns are dwords 59 to 64. In set 1, preset 2 stores 2,
// 2, 2, 1, 0 directly and offers 1 for dword 64 to the format check.
constexpr DetailPresetSet kPresetSets[3] = {
    {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {0, 0, 1, 0, 0, 0}},
    {{0, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 0, 1}, {2, 2, 2, 1, 0, 1}, {0, 0, 1, 0, 0, 0}},
    {{0, 0, 1, 2, 1, 1}, {1, 1, 1, 2, 1, 1}, {2, 2, 2, 2, 1, 1}, {0, 0, 1, 2, 1, 1}},
};
const DetailPresetSet* g_pPresets = &kPresetSets[2];

// Dword 64 through the format check; always off (1) while antialiasing is on.
void StoreFormatSwitch(CGameData* pData, int32_t iValue, const S_DEVICE_FACTS& facts) {
  pData->SetFormatDependentOption(pData->m_Settings.m_iAntialiasOff == 0 ? 1 : iValue, facts);
}

void ApplyPreset(CGameData* pData, int32_t iPreset, const S_DEVICE_FACTS& facts) {
  if (iPreset < 0 || iPreset >= kCustomPreset) return;
  const int32_t* piValues = (*g_pPresets)[iPreset];
  // Entry 0 of kOptDetailDword is the preset itself, so value i goes to entry i + 1. The sixth
  // value is left to the format check, which has the last word on dword 64.
  for (int32_t i = 0; i < 5; ++i) pData->m_Settings.*kOptDetailDword[i + 1] = piValues[i];
  StoreFormatSwitch(pData, piValues[5], facts);
}

}  // namespace

void SelectDetailPresetTables(uint32_t dwTier) { g_pPresets = &kPresetSets[std::min<uint32_t>(dwTier, 2)]; }
const DetailPresetSet& GetDetailPresets() { return *g_pPresets; }

void COptDetailPage::Link(COptionRoutine* pOwner, COptCommand* pCommand) {
  m_pOwner = pOwner;
  m_pCommand = pCommand;
  m_iState = kClosed;
}

void COptDetailPage::ReadValues() {
  const CGameData* pData = GetGameData();
  const S_OPT_DISPLAY_VALUES values = pData != nullptr ? ReadOptDisplayValues(*pData) : S_OPT_DISPLAY_VALUES{};
  for (int32_t i = 0; i < kDwordCount; ++i) m_aiValue[i] = m_pCommand->m_aiDetail[i] = values.aiDetail[i];
}

void COptDetailPage::ShowGuide(bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(m_iCursor == kRowDefaults ? 4u : 38u, bAtOnce);
}

void COptDetailPage::Enter() {
  m_iState = kOpening;
  m_iCursor = 0;
  ReadValues();
  m_pCommand->ClearRows();
  for (int32_t nId : kDetailRowIds) m_pCommand->AddRow(nId);
  m_pCommand->m_byLastAtBottom = 1;
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->Open();
  ShowGuide(false);
  // Has to follow AddRow: SetRowEnabled does nothing for an id the menu lacks, and AddRow appends
  // its rows enabled.
  RefreshAvailability();
}

void COptDetailPage::RefreshAvailability() {
  std::fill(std::begin(m_abEnabled), std::end(m_abEnabled), true);
  const CGameData* pData = GetGameData();
  if (pData != nullptr) {
    // Only the custom preset leaves rows 1 to 7 open; with it and antialiasing on, just row 6 is
    // locked.
    if (pData->m_Settings.m_iGraphicsPreset != kCustomPreset) {
      for (int32_t i = 1; i <= 7; ++i) m_abEnabled[i] = false;
    }
    if (pData->m_Settings.m_iAntialiasOff == 0) m_abEnabled[kRowFormatSwitch] = false;
  }
  for (int32_t i = 0; i < kRowCount; ++i) m_pCommand->SetRowEnabled(kDetailRowIds[i], m_abEnabled[i]);
}

void COptDetailPage::Change(bool bRight) {
  CGameData* pData = GetGameData();
  if (pData == nullptr) return;
  S_GAME_SETTINGS& s = pData->m_Settings;
  const S_DEVICE_FACTS facts = OptGetDeviceFacts();
  const int32_t iRow = m_iCursor;
  // The defaults row has no dword, so the caller must keep the cursor below it. A stored value
  // outside the row's range is brought back before it is stepped.
  const int32_t iValue = std::clamp(s.*kOptDetailDword[iRow], 0, kOptDetailMax[iRow]);
  PlayUiSe(kOptSeMove, 1.0f);
  if (iRow == kRowPreset) {
    // Adding 3 modulo 4 steps left without going negative: 0 becomes 3, and 3 becomes 2.
    s.m_iGraphicsPreset = bRight ? (iValue + 1) % 4 : (iValue + 3) % 4;
    ApplyPreset(pData, s.m_iGraphicsPreset, facts);
    RefreshDisplayGamma();
  } else if (iRow >= 1 && iRow <= 4) {
    s.*kOptDetailDword[iRow] = bRight ? (iValue + 1) % 3 : (iValue + 2) % 3;
  } else if (iRow == 5) {
    s.m_iStageDetailOff = iValue == 0 ? 1 : 0;
  } else if (iRow == kRowFormatSwitch) {
    StoreFormatSwitch(pData, iValue == 0 ? 1 : 0, facts);
  } else if (iRow == kRowShaderDetail) {
    const int32_t iOld65 = s.m_iReducedShaders, iOld63 = s.m_iStageDetailOff, iOld64 = s.m_iFloatTargetOff;
    GetGpuTier(facts);
    // Without valid caps or pixel shader 3 the row is held at 2, whichever way it is stepped.
    s.m_iReducedShaders = !facts.m_bCapsValid || GetPixelShaderMajorVersion() < 3
                              ? 2
                              : (bRight ? (iValue + 1) % 3 : (iValue + 2) % 3);
    if (!OptApplyDisplaySettings()) {
      // The device refused: the values of before, applied again.
      s.m_iReducedShaders = iOld65;
      s.m_iStageDetailOff = iOld63;
      StoreFormatSwitch(pData, iOld64, facts);
      OptApplyDisplaySettings();
    }
    RefreshDisplayGamma();
  }
  ReadValues();
}

void COptDetailPage::ApplyDefaults() {
  CGameData* pData = GetGameData();
  if (pData == nullptr) return;
  S_GAME_SETTINGS& s = pData->m_Settings;
  const S_DEVICE_FACTS facts = OptGetDeviceFacts();
  int32_t aiOld[7];
  for (int32_t i = 0; i < 7; ++i) aiOld[i] = s.*kOptDetailDword[i];
  const uint32_t dwTier = GetGpuTier(facts);
  // Tier 0 takes preset 0. Tier 2 or above without pixel shader 3 takes preset 2 and shader value
  // 2. The rest, tier 1 among them, keep preset 1 and shader value 0.
  int32_t iPreset = 1, iShaders = 0;
  if (dwTier == 0) {
    iPreset = 0;
  } else if (dwTier >= 2 && !(facts.m_bCapsValid && GetPixelShaderMajorVersion() >= 3)) {
    iPreset = 2;
    iShaders = 2;
  }
  s.m_iGraphicsPreset = iPreset;
  ApplyPreset(pData, iPreset, facts);
  s.m_iReducedShaders = iShaders;
  if (!OptApplyDisplaySettings()) {
    if (aiOld[0] >= 0 && aiOld[0] < kCustomPreset) ApplyPreset(pData, aiOld[0], facts);
    for (int32_t i = 0; i < 6; ++i) s.*kOptDetailDword[i] = aiOld[i];
    StoreFormatSwitch(pData, aiOld[6], facts);
  }
  if (s.m_iWindowed == 0) {
    RefreshDisplayGamma();
    OptApplyGamma(std::clamp(s.m_iBrightness, 0, 15));
  }
  ReadValues();
}

bool COptDetailPage::Update() {
  RefreshAvailability();
  m_pCommand->Update();
  switch (m_iState) {
    case kOpening:
      if (m_pCommand->IsShown()) {
        m_pCommand->SetCursor(0, m_iCursor);
        m_iState = kActive;
      }
      break;
    case kActive:
      if (IsOptPressed(kOptBitDecide) && m_iCursor == kRowDefaults) {
        PlayUiSe(kOptSeDecide, 1.0f);
        ApplyDefaults();
      } else if (IsOptPressed(kOptBitBack)) {
        PlayUiSe(kOptSeBack, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(false);
        HideButtonGuide();
        m_iState = kClosing;
      } else if (IsOptRepeat(kOptBitUp) || IsOptRepeat(kOptBitDown)) {
        m_iCursor = IsOptRepeat(kOptBitUp) ? (m_iCursor + kRowCount - 1) % kRowCount : (m_iCursor + 1) % kRowCount;
        PlayUiSe(kOptSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iCursor);
        ShowGuide(true);
      } else if ((IsOptRepeat(kOptBitLeft) || IsOptRepeat(kOptBitRight)) && m_iCursor < kRowDefaults &&
                 m_abEnabled[m_iCursor] && DetailInputLock() == 0) {
        Change(IsOptRepeat(kOptBitRight));
        // Left and right do nothing on this page until the lock is back at 0.
        DetailInputLock() = kDetailLockFrames;
      }
      break;
    case kClosing:
      if (m_pCommand->IsClosed()) {
        m_iState = kClosed;
        // Given on a single call: the state is kClosed from here on, and Update returns false
        // until Enter opens the page again.
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
