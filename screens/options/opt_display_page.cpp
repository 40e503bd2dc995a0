/*
 * Drives the display page on the shared command menu and applies each change to the device as it
 * is made. A new resolution or window mode picked on its row is followed by a question in the
 * message box: the values of before wait in the GetDisplayRevert record, and UpdateConfirm puts
 * them back when the answer is no or the countdown runs out. The other rows are stored without a
 * question. The page's fields reach the menu through CopyToCommand, so it has to follow a change
 * to them. Update returns where to go once the menu has closed.
 */
#include "screens/options/opt_display_page.h"

#include <algorithm>
#include <cstdio>

#include "app/save/game_data.h"
#include "platform/window.h"
#include "screens/options/opt_values.h"
#include "screens/screen_helpers.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr int32_t kDispStageCount = 8;
constexpr uint32_t kDispMinAnisotropy = 4;
constexpr int32_t kDispAntialiasLock = 4;

constexpr int32_t kDisplayRowIds[COptDisplayPage::kRowCount] = {
    kOptRowResolution, kOptRowWindow, kOptRowBrightness, kOptRowAntialias, kOptRowTextureFilter, kOptRowDetails,
    kOptRowDefaults};

// "Apply the changes?" and "Back to the previous settings in %s  s." in CP1251.
constexpr const char* kConfirmAsk = "\xCF\xF0\xE8\xEC\xE5\xED\xE8\xF2\xFC \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF?";
// Used as a printf format, so it must keep exactly one %s and no other percent sign. A hex escape
// takes in every hex digit after it, so a digit or a plain letter a to f must not directly follow
// one.
constexpr const char* kConfirmCount =
    "\xC2\xEE\xE7\xE2\xF0\xE0\xF2 \xEA \xEF\xF0\xE5\xE6\xED\xE8\xEC \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0\xEC "
    "\xF7\xE5\xF0\xE5\xE7 %s  \xF1\xE5\xEA.";

S_GAME_SETTINGS* DispSettings() {
  CGameData* pData = GetGameData();
  return pData != nullptr ? &pData->m_Settings : nullptr;
}

// Stores antialiasing (0 on, 1 off; always off in a window) and applies it; returns
// the value stored.
int32_t StoreAntialiasSetting(int32_t iValue) {
  S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return 1;
  CGameData* pData = GetGameData();
  // A window forces 1 whatever was asked for, so the value returned at the end can differ from
  // iValue.
  pData->SetAntialiasingSetting(pSettings->m_iWindowed == 1 ? 1 : iValue, pSettings->m_iWindowed == 1);
  // Antialiasing and the float target are not left on together: with both at 0 (on), the float
  // target is set to 1 (off) before the settings are applied.
  if (pSettings->m_iAntialiasOff == 0 && pSettings->m_iFloatTargetOff == 0) pSettings->m_iFloatTargetOff = 1;
  OptApplyDisplaySettings();
  if (pSettings->m_iWindowed == 0) RefreshDisplayGamma();
  return pSettings->m_iAntialiasOff;
}

}  // namespace

// One record for the whole run, handed out by reference, so what ToggleWindow and StoreResolution
// write is what UpdateConfirm reads.
S_DISPLAY_REVERT& GetDisplayRevert() {
  static S_DISPLAY_REVERT s_Revert;
  return s_Revert;
}

int32_t& DisplayInputLock() {
  static int32_t s_iLock = 0;
  return s_iLock;
}

int32_t& DetailInputLock() {
  static int32_t s_iLock = 0;
  return s_iLock;
}

void RefreshDisplayGamma() {
  const S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr || pSettings->m_iWindowed != 0) return;
  const int32_t iBrightness = std::clamp(pSettings->m_iBrightness, 0, 15);
  // A level that differs from the wanted one goes first, so the second call is a real change:
  // brightness 8 sends 15 then 8, brightness 5 sends 8 then 5.
  OptApplyGamma(iBrightness == 8 ? 15 : 8);
  OptApplyGamma(iBrightness);
}

void COptDisplayPage::Link(COptionRoutine* pOwner, COptCommand* pCommand) {
  m_pOwner = pOwner;
  m_pCommand = pCommand;
  m_iState = kClosed;
}

void COptDisplayPage::CopyToCommand() {
  m_pCommand->m_aiDisplay[COptCommand::kDisplayResolution] = m_iResolution;
  m_pCommand->m_aiDisplay[COptCommand::kDisplayWindow] = m_iWindow;
  m_pCommand->m_aiDisplay[COptCommand::kDisplayBrightness] = m_iBrightness;
  m_pCommand->m_aiDisplay[COptCommand::kDisplayAntialias] = m_iAntialias;
  m_pCommand->m_aiDisplay[COptCommand::kDisplayFilter] = m_iFilter;
}

void COptDisplayPage::ShowGuide(bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(m_iCursor == kRowDefaults ? 4u : 38u, bAtOnce);
}

void COptDisplayPage::Enter() {
  m_iState = kOpening;
  m_iCursor = 0;
  // Settings of a loaded image are kept to what the rows and the name table can show.
  if (const CGameData* pData = GetGameData()) {
    const S_OPT_DISPLAY_VALUES values = ReadOptDisplayValues(*pData);
    m_iResolution = values.aiDisplay[COptCommand::kDisplayResolution];
    m_iWindow = values.aiDisplay[COptCommand::kDisplayWindow];
    m_iBrightness = values.aiDisplay[COptCommand::kDisplayBrightness];
    m_iAntialias = values.aiDisplay[COptCommand::kDisplayAntialias];
    m_iFilter = values.aiDisplay[COptCommand::kDisplayFilter];
  }
  CopyToCommand();
  m_pCommand->ClearRows();
  for (int32_t nId : kDisplayRowIds) m_pCommand->AddRow(nId);
  m_pCommand->m_byLastAtBottom = 1;
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->Open();
  ShowGuide(false);
  RefreshAvailability();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Reset();
}

void COptDisplayPage::RefreshAvailability() {
  std::fill(std::begin(m_abEnabled), std::end(m_abEnabled), true);
  const S_GAME_SETTINGS* pSettings = DispSettings();
  const bool bWindow = pSettings != nullptr && pSettings->m_iWindowed == 1;
  if (bWindow) m_abEnabled[kRowBrightness] = m_abEnabled[kRowAntialias] = false;
  // Antialiasing on a GeForce is kept off from Windows NT 6.0 on.
  plat::OSVERSIONINFOA version{};
  // GetVersionExA fails unless the structure's size is filled in first.
  version.dwOSVersionInfoSize = sizeof(version);
  const bool bNt6 = plat::GetVersionExA(&version) && version.dwPlatformId == plat::VER_PLATFORM_WIN32_NT &&
                    version.dwMajorVersion >= 6;
  const S_DEVICE_FACTS facts = OptGetDeviceFacts();
  GetGpuTier(facts);
  if ((bNt6 && IsGeForceAdapter()) || !OptIsMultiSampleSupported()) m_abEnabled[kRowAntialias] = false;
  for (int32_t i = 0; i < kRowCount; ++i) m_pCommand->SetRowEnabled(kDisplayRowIds[i], m_abEnabled[i]);
}

bool COptDisplayPage::StoreResolution(int32_t iIndex) {
  S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return false;
  S_DISPLAY_REVERT& revert = GetDisplayRevert();
  // On entry m_iResolution must hold the mode in use, as it is recorded here as the one to return
  // to. On success the record stays for the question; on failure it is cleared again, so no later
  // revert asks for it.
  revert.iResolution = m_iResolution;
  pSettings->m_iResolution = m_iResolution = iIndex;
  if (OptApplyDisplaySettings()) return true;
  // The device refused the mode: the page and the game data keep the one it has.
  pSettings->m_iResolution = m_iResolution = revert.iResolution;
  revert.iResolution = S_DISPLAY_REVERT::kNoResolution;
  return false;
}

bool COptDisplayPage::StepResolution(bool bUp, bool bSound) {
  const S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return false;
  const int32_t iFrom = std::clamp(pSettings->m_iResolution, 0, kOptResolutionCount - 1);
  int32_t iTo = -1;
  // Skips modes that are not available and stops at the ends without wrapping: from 2 going up,
  // with 3 unavailable, it takes 4. With nothing left that way there is no sound, no change and no
  // question.
  for (int32_t i = iFrom + (bUp ? 1 : -1); i >= 0 && i < kOptResolutionCount; i += bUp ? 1 : -1) {
    if (OptIsResolutionAvailable(i)) {
      iTo = i;
      break;
    }
  }
  if (iTo < 0) return false;
  if (bSound) PlayUiSe(kOptSeMove, 1.0f);
  // StoreResolution records the page's value as the old mode, so it is first set to what the game
  // data holds.
  m_iResolution = iFrom;
  const bool bStored = StoreResolution(iTo);
  CopyToCommand();
  return bStored;
}

bool COptDisplayPage::ToggleWindow(bool bSound) {
  S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return false;
  const int32_t iNew = pSettings->m_iWindowed == 1 ? 0 : 1;
  if (bSound) PlayUiSe(kOptSeMove, 1.0f);
  if (iNew == m_iWindow) return false;
  S_DISPLAY_REVERT& revert = GetDisplayRevert();
  // The old values are taken before the steps below change them, StoreAntialiasSetting included.
  revert.iWindow = m_iWindow;
  revert.iBrightness = m_iBrightness;
  revert.iAntialias = m_iAntialias;
  revert.iResolution = m_iResolution;
  revert.iCountdown = S_DISPLAY_REVERT::kConfirmFrames;
  pSettings->m_iWindowed = iNew;
  if (iNew == 1) {
    m_iAntialias = 1;
    StoreAntialiasSetting(1);
  }
  if (!OptToggleWindowMode()) {
    pSettings->m_iWindowed = m_iWindow;
    OptToggleWindowMode();
    if (m_iWindow == 1) m_iAntialias = StoreAntialiasSetting(1);
    // An empty record and a false return leave nothing to ask about: Update starts the question
    // only on true.
    revert.Forget();
    CopyToCommand();
    return false;
  }
  if (iNew == 1) {
    // Going to a window may have taken a smaller mode that fits the screen.
    m_iResolution = std::clamp(pSettings->m_iResolution, 0, kOptResolutionCount - 1);
    // An unchanged resolution is marked as nothing to revert. If the window took index 1 where
    // full screen had 4, the record keeps 4 and a no asks for it again.
    if (revert.iResolution == m_iResolution) revert.iResolution = S_DISPLAY_REVERT::kNoResolution;
  }
  m_iWindow = pSettings->m_iWindowed = iNew;
  if (iNew == 0) OptApplyGamma(std::clamp(pSettings->m_iBrightness, 0, 15));
  CopyToCommand();
  return true;
}

void COptDisplayPage::StepBrightness(bool bUp) {
  S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return;
  // Stops at 0 and 15 instead of wrapping; a step past the end changes nothing and makes no sound,
  // also while the key is held.
  const int32_t iValue = std::clamp(m_iBrightness + (bUp ? 1 : -1), 0, 15);
  if (iValue == m_iBrightness) return;
  pSettings->m_iBrightness = m_iBrightness = iValue;
  OptApplyGamma(iValue);
  PlayUiSe(kOptSeMove, 1.0f);
  CopyToCommand();
}

void COptDisplayPage::StoreAntialias(int32_t iValue) {
  m_iAntialias = StoreAntialiasSetting(iValue);
  CopyToCommand();
}

void COptDisplayPage::StoreFilter(int32_t iValue) {
  S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return;
  const S_DEVICE_FACTS facts = OptGetDeviceFacts();
  // Filter 0 is the anisotropic one and is taken only when the device offers more than 1;
  // otherwise the old setting stays and is applied again.
  if (iValue != 0 || facts.m_dwMaxAnisotropy > 1) pSettings->m_iTextureFilter = iValue;
  // With a device maximum of 16, filter 0 sets 16 on each stage, while 1 and 2 set 1.
  const uint32_t dwAnisotropy =
      pSettings->m_iTextureFilter == 0 ? std::max(facts.m_dwMaxAnisotropy, kDispMinAnisotropy) : 1u;
  for (int32_t s = 0; s < kDispStageCount; ++s) OptSetStageAnisotropy(static_cast<uint32_t>(s), dwAnisotropy);
  m_iFilter = std::clamp(pSettings->m_iTextureFilter, 0, 2);
  CopyToCommand();
}

void COptDisplayPage::ApplyDefaults() {
  S_GAME_SETTINGS* pSettings = DispSettings();
  if (pSettings == nullptr) return;
  const S_DEVICE_FACTS facts = OptGetDeviceFacts();
  const uint32_t dwTier = GetGpuTier(facts);
  const int32_t iDesktop = plat::GetSystemMetrics(0);
  int32_t iResolution = 0;
  // iDesktop is the primary screen's width in pixels. In tiers 0 and 1 a width below 800 gives
  // index 0, 800 to 1023 gives 1, and 1024 or more gives 2. Higher tiers stop at 1, and reach it
  // only with pixel shader 3 and 800 pixels.
  if (dwTier <= 1) {
    iResolution = iDesktop < 800 ? 0 : iDesktop < 1024 ? 1 : 2;
  } else {
    iResolution = GetPixelShaderMajorVersion() >= 3 && iDesktop >= 800 ? 1 : 0;
  }
  m_iResolution = std::clamp(pSettings->m_iResolution, 0, kOptResolutionCount - 1);
  StoreResolution(iResolution);
  CopyToCommand();
  if (m_iWindow != 1) ToggleWindow(false);
  // Stored before StoreAntialias, which sends it to the gamma when the game is still in full
  // screen.
  pSettings->m_iBrightness = m_iBrightness = 8;
  CopyToCommand();
  StoreAntialias(1);
  StoreFilter(2);
}

void COptDisplayPage::SetConfirmText(int32_t iSeconds) {
  char szSeconds[12];
  // The clamp keeps the number to two places, so the text keeps its length as it counts down: 9
  // becomes a space and a 9.
  std::snprintf(szSeconds, sizeof(szSeconds), "%2d", static_cast<int>(std::clamp(iSeconds, 0, 99)));
  char szCount[96];
  std::snprintf(szCount, sizeof(szCount), kConfirmCount, szSeconds);
  std::snprintf(m_szConfirm, sizeof(m_szConfirm), "%s\n(%s)", kConfirmAsk, szCount);
}

void COptDisplayPage::StartConfirm() {
  GetDisplayRevert().iCountdown = S_DISPLAY_REVERT::kConfirmFrames;
  SetConfirmText(S_DISPLAY_REVERT::kConfirmFrames / 60);
  if (CMessageBox* pBox = GetMessageBox()) {
    const bool bShown = pBox->m_nState == kWidgetShown;
    pBox->Setup(320.0f, 200.0f, 640.0f, 320.0f);
    pBox->SetText(m_szConfirm, true);
    pBox->m_nAnswer = CMessageBox::kWaiting;
    pBox->m_nCursor = 1;  // no
    pBox->m_dwPlayer = 0;
    pBox->m_byCancelAllowed = 0;
    pBox->m_dwQuestionFrames = 0;
    pBox->m_nState = bShown ? kWidgetShown : kWidgetOpening;
    pBox->m_nCounter = 0;
  }
  HideButtonGuide();
  m_iState = kConfirming;
}

void COptDisplayPage::UpdateConfirm() {
  CMessageBox* pBox = GetMessageBox();
  // The countdown below does not run while the box is still opening, so the player gets the full
  // time to answer.
  if (pBox == nullptr || pBox->m_nState != kWidgetShown) return;
  S_DISPLAY_REVERT& revert = GetDisplayRevert();
  bool bClosed = false;
  bool bKeep = false;
  if (pBox->m_nAnswer == CMessageBox::kAccepted || pBox->m_nAnswer == CMessageBox::kDeclined) {
    bKeep = pBox->m_nAnswer == CMessageBox::kAccepted;
    pBox->m_nAnswer = CMessageBox::kNoQuestion;
    pBox->Close();
    bClosed = true;
    m_iState = kAfterBox;
  }
  // Counts on the frame of the answer too, so a yes given on the very last frame still loses to
  // the timeout.
  if (--revert.iCountdown <= 0) {
    revert.iCountdown = 0;
    if (!bClosed) pBox->Close();
    bClosed = true;
    bKeep = false;
    m_iState = kAfterBox;
  }
  if (bClosed) {
    S_GAME_SETTINGS* pSettings = DispSettings();
    if (!bKeep && pSettings != nullptr) {
      if (revert.iWindow != S_DISPLAY_REVERT::kNoWindow) {
        pSettings->m_iWindowed = revert.iWindow;
        // The page's own value tells whether the mode really differs. It is updated before the
        // antialiasing call, which needs the mode being returned to.
        if (m_iWindow != revert.iWindow) {
          m_iWindow = revert.iWindow;
          if (revert.iAntialias != S_DISPLAY_REVERT::kNoAntialias) {
            m_iAntialias = revert.iAntialias;
            GetGameData()->SetAntialiasingSetting(m_iAntialias, m_iWindow == 1);
            m_iAntialias = pSettings->m_iAntialiasOff;
          }
          if (revert.iBrightness != S_DISPLAY_REVERT::kNoBrightness) {
            pSettings->m_iBrightness = m_iBrightness = revert.iBrightness;
          }
          // Multisampling goes off before the switch to a window and is turned on only after the
          // switch to full screen.
          if (m_iWindow == 1) OptSetMultisampleState(false);
          OptToggleWindowMode();
          if (m_iWindow == 0) {
            if (m_iAntialias == 0 && !OptSetMultisampleState(true)) OptSetMultisampleState(false);
            OptApplyGamma(m_iBrightness);
          }
        }
      }
      if (revert.iResolution != S_DISPLAY_REVERT::kNoResolution) {
        pSettings->m_iResolution = revert.iResolution;
        if (m_iResolution != revert.iResolution) {
          if (OptApplyDisplaySettings()) {
            m_iResolution = revert.iResolution;
          } else {
            // The device keeps the mode it has: so do the game data and the page.
            pSettings->m_iResolution = m_iResolution;
          }
        }
      }
    }
    // Emptied after a yes as well, so a later question cannot return to these values.
    revert.Forget();
    CopyToCommand();
  }
  // Whole seconds of 60 frames each: 120 frames left show 2, and 119 show 1.
  SetConfirmText(revert.iCountdown / 60);
  pBox->SetText(m_szConfirm, true);
  ShowGuide(true);
}

int32_t COptDisplayPage::Update() {
  RefreshAvailability();
  m_pCommand->Update();
  int32_t iResult = kRunning;
  switch (m_iState) {
    case kOpening:
      if (m_pCommand->IsShown()) {
        m_pCommand->SetCursor(0, m_iCursor);
        m_iState = kActive;
      }
      break;
    case kActive:
      if (IsOptPressed(kOptBitDecide) && (m_iCursor == kRowDetails || m_iCursor == kRowDefaults)) {
        PlayUiSe(kOptSeDecide, 1.0f);
        if (m_iCursor == kRowDetails) {
          m_pCommand->SetCursor(0, CCommand::kNoCursor);
          m_pCommand->Close(false);
          HideButtonGuide();
          m_iState = kClosing;
        } else {
          ApplyDefaults();
        }
      } else if (IsOptPressed(kOptBitBack)) {
        PlayUiSe(kOptSeBack, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(false);
        HideButtonGuide();
        // Back on the details row must not open the details page, so the cursor is moved past the
        // last row, which kClosing takes as the way to the top menu.
        if (m_iCursor == kRowDetails) m_iCursor = kRowCount;
        m_iState = kClosing;
      } else if (IsOptRepeat(kOptBitUp) || IsOptRepeat(kOptBitDown)) {
        m_iCursor = IsOptRepeat(kOptBitUp) ? (m_iCursor + kRowCount - 1) % kRowCount : (m_iCursor + 1) % kRowCount;
        PlayUiSe(kOptSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iCursor);
        ShowGuide(true);
      } else if ((IsOptPressed(kOptBitLeft) || IsOptPressed(kOptBitRight)) && m_abEnabled[m_iCursor]) {
        // Resolution, window, antialiasing and filter need a fresh press; brightness alone also
        // repeats while held. With both directions pressed, right wins.
        const bool bRight = IsOptPressed(kOptBitRight);
        switch (m_iCursor) {
          case kRowResolution:
            if (StepResolution(bRight, true)) StartConfirm();
            break;
          case kRowWindow:
            if (ToggleWindow(true)) StartConfirm();
            break;
          case kRowBrightness:
            StepBrightness(bRight);
            break;
          case kRowAntialias:
            if (DisplayInputLock() == 0) {
              const S_GAME_SETTINGS* pSettings = DispSettings();
              PlayUiSe(kOptSeMove, 1.0f);
              StoreAntialias(pSettings != nullptr && pSettings->m_iAntialiasOff == 0 ? 1 : 0);
              DisplayInputLock() = kDispAntialiasLock;
            }
            break;
          case kRowFilter: {
            const S_GAME_SETTINGS* pSettings = DispSettings();
            const int32_t iFilter = pSettings != nullptr ? std::clamp(pSettings->m_iTextureFilter, 0, 2) : 0;
            PlayUiSe(kOptSeMove, 1.0f);
            StoreFilter(bRight ? (iFilter + 1) % 3 : (iFilter + 2) % 3);
            break;
          }
          default:
            break;
        }
      } else if ((IsOptRepeat(kOptBitLeft) || IsOptRepeat(kOptBitRight)) && m_iCursor == kRowBrightness &&
                 m_abEnabled[kRowBrightness]) {
        StepBrightness(IsOptRepeat(kOptBitRight));
      }
      break;
    case kClosing:
      if (m_pCommand->IsClosed()) {
        m_iState = kClosed;
        iResult = m_iCursor == kRowDetails ? kToDetails : kToTopMenu;
      }
      break;
    case kConfirming:
      UpdateConfirm();
      break;
    case kAfterBox:
      // Rows take no input until the box is gone, so the press that answered it cannot also act on
      // a row.
      if (CMessageBox* pBox = GetMessageBox(); pBox == nullptr || pBox->m_nState == kWidgetHidden) m_iState = kActive;
      break;
    default:
      break;
  }
  // Runs in every state and after the page's own step, so a box set up above gets its first update
  // in the same frame.
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  return iResult;
}
