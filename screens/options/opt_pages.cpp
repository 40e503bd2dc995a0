/*
 * Steps two option pages as state machines, one step per Update call, with the rows shown by the
 * COptCommand they are given. The game page works on copies of three settings, and Store passes
 * each change to the rows and to the game data in memory. The save page goes from question to
 * worker to message: a save runs through kAsking, kWorking and kReporting, while a load adds
 * kKeepingCopy and, when its data is taken, kTakingOver and kLoadMessage. A question or a first
 * message waits until the shared message box is hidden, because the box of the step before may
 * still be closing.
 */
#include "screens/options/opt_pages.h"

#include <algorithm>

#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "battle/tables/battle_texts.h"
#include "platform/os.h"
#include "platform/text_cp1251.h"
#include "screens/options/opt_command.h"
#include "screens/options/opt_values.h"
#include "screens/save_report.h"
#include "screens/screen_helpers.h"
#include "sound/sound_manager.h"
#include "ui/draw/screen_fader.h"
#include "ui/text/font_set.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// Text numbers for the button guide: the first for rows whose value changes with left and right,
// the second for rows that answer to decide.
constexpr uint32_t kPageGuideChange = 38, kPageGuideSelect = 4;
constexpr uint32_t kPageMessageAskSave = 48, kPageMessageSaveDeclined = 49, kPageMessageSaved = 50, kPageMessageSaveFailed = 51;
// A successful load has no number here, because its message is kPageLoadedText.
constexpr uint32_t kPageMessageAskLoad = 52, kPageMessageLoadDeclined = 53, kPageMessageLoadFailed = 55;

constexpr const char* kPageLoadedText = plat::kCp1251<"Данные игры загрузились.">.m_chars;

// The page's box: its place for a message of up to three lines, and the room kept above
// and below a longer one, which grows the box about the same centre.
constexpr float kBoxX = 280.0f, kBoxY = 240.0f, kBoxW = 720.0f, kBoxH = 176.0f;
// Messages up to 176 - 2 * 32 = 112 high fit the normal box; a higher one makes the box grow.
constexpr float kBoxMargin = 32.0f;

// Where the part of a message that starts at nFrom ends: before the glyph that would not
// fit the box, at the last line break before it when there is one.
size_t FindMessagePartEnd(const std::string& sText, size_t nFrom) {
  // Only drawable characters count towards the limit; line breaks do not. If the box held 3
  // glyphs, "AB\nCD" would overflow at D, the fourth, and the part would end at the break, index
  // 2.
  uint32_t dwGlyphs = 0;
  size_t nBreak = std::string::npos;
  for (size_t i = nFrom; i < sText.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(sText[i]);
    if (c == '\n') {
      // A break at nFrom itself is not remembered, as ending there would give an empty part.
      if (i > nFrom) nBreak = i;
    } else if (IsTextDrawable(c) && ++dwGlyphs > CMessageBox::kGlyphCount) {
      // Without a break the part is cut in mid-line at i, and the glyph that did not fit starts
      // the next part.
      return nBreak != std::string::npos ? nBreak : i;
    }
  }
  return sText.size();
}

void ShowPageGuide(uint32_t dwText, bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwText, bAtOnce);
}

}  // namespace

const char* GetOptLoadedText() { return kPageLoadedText; }

// --- game settings ------------------------------------------------------------------------------

void COptGamePage::Link(COptionRoutine* pOwner, COptCommand* pCommand) {
  m_pOwner = pOwner;
  m_pCommand = pCommand;
  m_iState = kClosed;
}

void COptGamePage::Enter() {
  m_iState = kOpening;
  m_iCursor = 0;
  // The page edits its own copies; the rows get the same values below, so both agree before the
  // first change.
  const S_OPT_PAGE_VALUES values = ReadOptPageValues(*GetGameData());
  m_iMinimap = values.iMinimap;
  m_iSubtitles = values.iSubtitles;
  m_iFrameSkip = values.iFrameSkip;
  m_pCommand->m_aiGame[COptCommand::kGameMinimap] = m_iMinimap;
  m_pCommand->m_aiGame[COptCommand::kGameSubtitles] = m_iSubtitles;
  m_pCommand->m_aiGame[COptCommand::kGameFrameSkip] = m_iFrameSkip;
  m_pCommand->ClearRows();
  for (int32_t nId : {kOptRowMinimap, kOptRowSubtitles, kOptRowFrameSkip, kOptRowDefaults}) m_pCommand->AddRow(nId);
  m_pCommand->m_byLastAtBottom = 1;
  // No row is marked while the rows open; Update sets the cursor once they are shown, and input is
  // read only from then on.
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->Open();
  ShowGuide();
}

// Rows 0 to 2 hold values and row 3 restores the defaults, hence the two texts. The guide is asked
// to appear at once except when called from Enter, where the state is still kOpening.
void COptGamePage::ShowGuide() { ShowPageGuide(m_iCursor < 3 ? kPageGuideChange : kPageGuideSelect, m_iState != kOpening); }

// Must follow every change of the three values, or the rows and the game data keep the old ones.
// Nothing goes to disk here; that takes a save on the save page.
void COptGamePage::Store() {
  m_pCommand->m_aiGame[COptCommand::kGameMinimap] = m_iMinimap;
  m_pCommand->m_aiGame[COptCommand::kGameSubtitles] = m_iSubtitles;
  m_pCommand->m_aiGame[COptCommand::kGameFrameSkip] = m_iFrameSkip;
  if (CGameData* pData = GetGameData()) {
    pData->m_Settings.m_iMinimap = m_iMinimap;
    // The page's value goes in unchanged, here and for the frame skip, so it has the same sense on
    // the page as in the settings field.
    pData->m_Settings.m_iSubtitlesOff = m_iSubtitles;
    pData->m_Settings.m_iFrameSkipOff = m_iFrameSkip;
  }
}

// Handles one kind of input per call, in the order decide, back, up or down, left or right. The
// result is true in just the one call that finds the rows closed; after that the state is kClosed
// and it is false again.
bool COptGamePage::Update() {
  m_pCommand->Update();
  switch (m_iState) {
    case kOpening:
      if (m_pCommand->IsShown()) {
        m_pCommand->SetCursor(0, m_iCursor);
        m_iState = kActive;
      }
      break;
    case kActive:
      if (IsOptPressed(kOptBitDecide)) {
        // Decide acts on the defaults row alone, where all three values become 0. On the other
        // rows it does nothing, but still keeps the other keys from being read in this call.
        if (m_iCursor == 3) {
          PlayUiSe(kOptSeDecide, 1.0f);
          m_iMinimap = m_iSubtitles = m_iFrameSkip = 0;
          Store();
        }
      } else if (IsOptPressed(kOptBitBack)) {
        PlayUiSe(kOptSeBack, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(false);
        HideButtonGuide();
        m_iState = kClosing;
      } else if (IsOptRepeat(kOptBitUp) || IsOptRepeat(kOptBitDown)) {
        // Adding kRowCount - 1 instead of subtracting 1 keeps the remainder from going negative:
        // up from row 0 gives (0 + 3) % 4 = 3, the last row. Up wins when both directions repeat
        // together.
        m_iCursor = IsOptRepeat(kOptBitUp) ? (m_iCursor + kRowCount - 1) % kRowCount : (m_iCursor + 1) % kRowCount;
        PlayUiSe(kOptSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iCursor);
        ShowGuide();
      } else if ((IsOptRepeat(kOptBitLeft) || IsOptRepeat(kOptBitRight)) && m_iCursor < 3) {
        const bool bRight = IsOptRepeat(kOptBitRight);
        // The minimap has three values, and adding 2 modulo 3 steps back by one: 0 becomes 2, 2
        // becomes 1. The two settings below have two values, so left and right do the same there.
        if (m_iCursor == 0) m_iMinimap = bRight ? (m_iMinimap + 1) % 3 : (m_iMinimap + 2) % 3;
        else if (m_iCursor == 1) m_iSubtitles = m_iSubtitles == 0 ? 1 : 0;
        else m_iFrameSkip = m_iFrameSkip == 0 ? 1 : 0;
        PlayUiSe(kOptSeMove, 1.0f);
        Store();
      }
      break;
    case kClosing:
      if (m_pCommand->IsClosed()) {
        m_iState = kClosed;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

// --- save and load ------------------------------------------------------------------------------

void COptSavePage::Init(COptionRoutine* pOwner, COptCommand* pCommand) {
  m_pOwner = pOwner;
  m_pCommand = pCommand;
  m_iState = kClosed;
  if (CMessageBox* pBox = GetMessageBox()) pBox->Reset();
}

void COptSavePage::Enter() {
  m_iState = kOpening;
  m_iOperation = kSave;
  m_byBoxUp = 0;
  m_sMessage.clear();
  m_nMessageAt = 0;
  m_pCommand->ClearRows();
  m_pCommand->AddRow(kOptRowSaveData);
  m_pCommand->AddRow(kOptRowLoadData);
  m_pCommand->m_byLastAtBottom = 1;
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->Open();
  ShowPageGuide(kPageGuideSelect, false);
}

void COptSavePage::ShowBox(const char* pszText, bool bQuestion) {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) return;
  float fH = kBoxH;
  if (!bQuestion) {
    const CUiFontSet* pFonts = GetUiFontSet();
    float fTextH = 0.0f;
    MeasureText(pszText, pFonts != nullptr ? pFonts->m_Text : S_TEXT_LAYOUT{}, pBox->m_fGlyphW, pBox->m_fGlyphH, 0.0f,
                kBoxW, nullptr, &fTextH);
    // A text 150 high gives a box of 214, and the line below then puts its top at 240 + (176 -
    // 214) / 2 = 221, so the centre stays at 328.
    fH = std::max(fH, fTextH + 2.0f * kBoxMargin);
  }
  pBox->Setup(kBoxX, kBoxY + (kBoxH - fH) * 0.5f, kBoxW, fH);
  pBox->SetText(pszText, bQuestion);
  // Just the pointer is kept, so the text has to outlive this call; that is why a part is held in
  // the member m_sMessagePart and not in a local string.
  m_pszShownText = pszText;
  if (bQuestion) {
    // A question is read back through m_nAnswer in StepAsking, a message through m_nConfirmWait in
    // the reporting states; each is set to waiting here so that an earlier reply is not taken for
    // the new one.
    pBox->m_nAnswer = CMessageBox::kWaiting;
    pBox->m_nCursor = 0;
    pBox->m_dwPlayer = 0;
    pBox->m_byCancelAllowed = 1;
    pBox->m_dwQuestionFrames = 0;
  } else {
    pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
    pBox->m_dwConfirmPlayer = 0;
    pBox->m_dwConfirmFrames = 0;
  }
  // Shown at once: no zoom left over from its last opening or closing.
  pBox->m_nState = kWidgetShown;
  pBox->m_nCounter = 0;
  LayoutWidgetZoom(&pBox->m_Zoom, kWidgetShown, 0, 1.0f);
}

void COptSavePage::ShowMessage(const char* pszText) {
  // The text is copied because callers pass the c_str() of a temporary string, which is gone once
  // the call returns, while later parts are still cut from it.
  m_sMessage = pszText != nullptr ? pszText : "";
  // A control byte (from a file name) would be read as a layout command.
  for (char& c : m_sMessage) {
    // The cast matters: CP1251 letters lie above 0x7F, and where char is signed they would be
    // negative, pass the test and all turn into question marks.
    if (static_cast<uint8_t>(c) < 0x20 && c != '\n') c = '?';
  }
  m_nMessageAt = 0;
  // An empty text has no first part, so the box is shown empty and there is still something to
  // confirm.
  if (!ShowNextMessagePart()) ShowBox(m_sMessage.c_str(), false);
}

bool COptSavePage::ShowNextMessagePart() {
  // This also ends messages given straight to ShowBox, whose callers empty m_sMessage first; text
  // left there would appear as a further part.
  if (m_nMessageAt >= m_sMessage.size()) return false;
  const size_t nEnd = FindMessagePartEnd(m_sMessage, m_nMessageAt);
  m_sMessagePart.assign(m_sMessage, m_nMessageAt, nEnd - m_nMessageAt);
  // A line break at the cut is skipped, or the next part would begin with an empty line. In
  // "AB\nCD" cut at 2, the next part begins at 3.
  m_nMessageAt = nEnd < m_sMessage.size() && m_sMessage[nEnd] == '\n' ? nEnd + 1 : nEnd;
  ShowBox(m_sMessagePart.c_str(), false);
  return true;
}

bool COptSavePage::Update() {
  m_pCommand->Update();
  // The rows and the box are updated before the state is examined, so the tests below see them as
  // they are after this call's update.
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  switch (m_iState) {
    case kOpening:
      if (m_pCommand->IsShown()) {
        m_pCommand->SetCursor(0, m_iOperation);
        m_iState = kActive;
      }
      break;
    case kActive:
      if (IsOptPressed(kOptBitDecide)) {
        PlayUiSe(kOptSeDecide, 1.0f);
        m_byBoxUp = 0;
        m_iState = kAsking;
      } else if (IsOptPressed(kOptBitBack)) {
        PlayUiSe(kOptSeBack, 1.0f);
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(false);
        HideButtonGuide();
        m_iState = kClosing;
      } else if (IsOptRepeat(kOptBitUp) || IsOptRepeat(kOptBitDown)) {
        // With two rows, up and down both just switch between kSave (0) and kLoad (1).
        m_iOperation ^= 1;
        PlayUiSe(kOptSeMove, 1.0f);
        m_pCommand->SetCursor(0, m_iOperation);
      }
      break;
    case kAsking:
      StepAsking();
      break;
    case kWorking:
      StepWorking();
      break;
    case kDeclined:
      StepReporting();
      break;
    case kReporting: {
      CMessageBox* pBox = GetMessageBox();
      if (pBox == nullptr || pBox->m_nConfirmWait == CMessageBox::kConfirmed) {
        // ShowBox sets the box waiting again, so each part needs its own confirmation; the state
        // stays kReporting until no part is left.
        if (pBox != nullptr && ShowNextMessagePart()) break;
        if (pBox != nullptr) {
          pBox->m_nConfirmWait = CMessageBox::kConfirmNone;
          pBox->Close();
        }
        m_iState = kActive;
      }
      break;
    }
    case kKeepingCopy:
      StepKeepingCopy();
      break;
    case kTakingOver:
      StepTakingOver();
      break;
    case kLoadMessage:
      StepLoadMessage();
      break;
    case kClosing:
      if (m_pCommand->IsClosed()) {
        m_iState = kClosed;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

// Runs in two stages told apart by m_byBoxUp: first it waits for a hidden box and shows the
// question, then later calls wait for the answer.
void COptSavePage::StepAsking() {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) {
    // Without the box the question cannot be asked: nothing is written or read.
    m_iState = kActive;
    return;
  }
  if (m_byBoxUp == 0) {
    if (pBox->m_nState != kWidgetHidden) return;
    ShowBox(GetSystemMessageText(m_iOperation == kSave ? kPageMessageAskSave : kPageMessageAskLoad), true);
    m_byBoxUp = 1;
    return;
  }
  if (pBox->m_nState != kWidgetShown ||
      (pBox->m_nAnswer != CMessageBox::kAccepted && pBox->m_nAnswer != CMessageBox::kDeclined)) {
    return;
  }
  const bool bYes = pBox->m_nAnswer == CMessageBox::kAccepted;
  // The answer is used up here, before the box starts to close.
  pBox->m_nAnswer = CMessageBox::kNoQuestion;
  pBox->Close();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  if (!bYes) {
    pWorker->ClearResult();
    m_iState = kDeclined;
    m_byBoxUp = 0;
    return;
  }
  if (m_iOperation == kSave) {
    // The worker is handed the current game data before it is started, so that the write command
    // finds this data and not an earlier copy.
    if (const CGameData* pData = GetGameData()) pWorker->StoreGameData(*pData);
  }
  if (!pWorker->Start(m_iOperation == kSave ? CSaveDataWorker::kCommandWrite : CSaveDataWorker::kCommandReadAll)) {
    plat::OutputDebugStringA("options: the save-data worker could not start; the page reports a failure\n");
  }
  m_byBoxUp = 0;
  m_iState = kWorking;
}

void COptSavePage::StepWorking() {
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  // Busy is read before the sleep, so a worker that finishes during it is noticed on the next
  // call. The sleep gives up the processor for about a millisecond while the page waits.
  const bool bBusy = pWorker->IsBusy();
  plat::Sleep(1);
  if (bBusy) return;
  if (m_iOperation == kLoad) {
    // The loaded image is taken (values out of range at their defaults) and a file not
    // taken exactly as it was is copied aside before the page goes on.
    m_LoadCheck.Take(GetGameData());
    // The state changes before anything else can return, so the loaded image is taken once,
    // however long the copying lasts. The step is also run at once, and a load with nothing to
    // wait for loses no call.
    m_iState = kKeepingCopy;
    StepKeepingCopy();
    return;
  }
  // If the question's box is still closing, StepReporting returns with the state unchanged, and
  // the next call comes back here with the worker idle and tries again.
  StepReporting();
}

void COptSavePage::StepKeepingCopy() {
  if (!m_LoadCheck.Update()) return;
  if (m_LoadCheck.m_bTaken) {
    m_iState = kTakingOver;
    StepTakingOver();
    return;
  }
  // Reported as a failed load, the game data as it was (once the box is free).
  StepReporting();
}

// Shared by declined requests, finished saves and loads that were not taken; m_iState and
// m_iOperation choose the text. Until the box is hidden it changes nothing, so it can be called
// again on each step.
void COptSavePage::StepReporting() {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) {
    m_iState = kActive;
    return;
  }
  if (pBox->m_nState != kWidgetHidden) return;
  m_sMessage.clear();
  m_nMessageAt = 0;
  const char* pszText = nullptr;
  if (m_iState == kDeclined) {
    pszText = GetSystemMessageText(m_iOperation == kSave ? kPageMessageSaveDeclined : kPageMessageLoadDeclined);
  } else if (m_iOperation == kSave) {
    const bool bSaved = GetSaveDataWorker()->GetResult();
    // The buffer is a member, so a text composed in it stays valid after this function returns.
    pszText = GetSaveReportText(GetSystemMessageText(bSaved ? kPageMessageSaved : kPageMessageSaveFailed), m_szReport);
  } else if (m_LoadCheck.m_bDamaged) {
    // The composed report can be longer than the box, so it goes through ShowMessage, and the
    // return keeps the plain ShowBox below from replacing it.
    ShowMessage(m_LoadCheck.ComposeText(GetSystemMessageText(kPageMessageLoadFailed)).c_str());
    m_iState = kReporting;
    return;
  } else {
    pszText = GetSystemMessageText(kPageMessageLoadFailed);
  }
  ShowBox(pszText, false);
  m_iState = kReporting;
}

void COptSavePage::StepTakingOver() {
  CGameData* pData = GetGameData();
  if (pData == nullptr) {
    // Without game data the load counts as not taken, and StepKeepingCopy then goes the way of a
    // failed load.
    m_LoadCheck.m_bTaken = false;
    m_iState = kKeepingCopy;
    return;
  }
  ApplySoundVolumes();
  OptApplyDisplaySettings();
  const bool bWindowed = pData->m_Settings.m_iWindowed != 0;
  const S_OPT_DISPLAY_OPS& ops = GetOptDisplayOps();
  // The call toggles instead of setting a mode, so it is made only when the actual mode differs
  // from the loaded setting; otherwise it would switch to the wrong one.
  if (ops.pfnIsWindowed != nullptr && ops.pfnIsWindowed() != bWindowed) OptToggleWindowMode();
  // The loaded brightness is applied only when the settings ask for full screen.
  if (!bWindowed) OptApplyGamma(pData->m_Settings.m_iBrightness);
  m_pCommand->m_dwShownFrames = 0;
  CScreenFader& fader = CScreenFader::GetInstance();
  if (fader.m_nDimState != CScreenFader::kDimNone) {
    // Starts to lift a dimmed screen; StepLoadMessage holds its message back until the dimming is
    // gone.
    fader.m_nDimState = CScreenFader::kDimClosing;
    fader.m_nDimCounter = 0;
  }
  m_byBoxUp = 0;
  m_iState = kLoadMessage;
}

void COptSavePage::StepLoadMessage() {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) {
    m_iState = kActive;
    return;
  }
  if (m_byBoxUp == 0) {
    if (CScreenFader::GetInstance().m_nDimState != CScreenFader::kDimNone || pBox->m_nState != kWidgetHidden) return;
    pBox->Reset();
    m_sMessage.clear();
    m_nMessageAt = 0;
    if (m_LoadCheck.m_bDamaged) {
      ShowMessage(m_LoadCheck.ComposeText(kPageLoadedText).c_str());
    } else {
      ShowBox(kPageLoadedText, false);
    }
    m_byBoxUp = 1;
    return;
  }
  if (pBox->m_nConfirmWait == CMessageBox::kConfirmed) {
    // m_byBoxUp stays 1 while parts remain, so the next call waits for a confirmation instead of
    // starting the message again.
    if (ShowNextMessagePart()) return;
    pBox->m_nConfirmWait = CMessageBox::kConfirmNone;
    pBox->Close();
    m_byBoxUp = 0;
    m_iState = kActive;
  }
}
