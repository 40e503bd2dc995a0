/*
 * Runs the screen after a challenge battle as one state machine: enter the result in the ranking,
 * show it, offer to save a ranked result, then move between a menu and the record table until the
 * player leaves. Update steps the current state first and the widgets after it, so a widget opened
 * by a step is advanced and laid out in the same frame. Most transitions wait for a widget, the
 * fade or the music to reach a given state. The menu's choice goes back through the caller's
 * argument block, and the routine's result is set only when the fade and music have ended.
 */
#include "screens/challenge/challenge_result_routine.h"

#include <cmath>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/screen_fade.h"
#include "battle/tables/battle_texts.h"
#include "engine/system/debug_print.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/challenge_records.h"
#include "screens/front_end_pieces.h"
#include "screens/save_report.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/screen_fader.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kCrBitUp = InputBit(11);
constexpr uint64_t kCrBitDown = InputBit(12);

constexpr uint32_t kCrSeOpen = 0, kCrSeCursor = 1, kCrSeDecide = 2;
constexpr uint32_t kCrGuideNext = 1, kCrGuideMenu = 3, kCrGuideTable = 66;
constexpr uint32_t kCrRowSaveQuestion = 56, kCrRowSaveDeclined = 57, kCrRowSaved = 58, kCrRowNotSaved = 59;
constexpr float kCrFadeSeconds = 0.25f;
constexpr uint32_t kCrMusicFadeMs = 200;
constexpr int32_t kCrFrameLayout = 2;
constexpr uint32_t kCrLabelRows = 6;
constexpr float kCrPi = 3.14159265358979f;

void CrPlaySE(uint32_t dwId) { PlayUiSe(dwId, 1.0f); }

void CrShowGuide(uint32_t dwText) {
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(dwText, false);
}

// Without a routine host there is no one to ask for a quit, so the screen stays.
bool CrLeaveNow() {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

void CrQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

}  // namespace

// ---- backdrop ----

void CChallengeResultBackdrop::Setup() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const zeb2::CDX9TexContext* pStage = pHolder != nullptr ? pHolder->m_pStagePicture : nullptr;
  const uint32_t dwVariant = pHolder != nullptr ? pHolder->m_dwVariant : 0;
  // The stage picture is laid twice over the whole screen, the second copy at alpha 0xC0 with
  // another combine mode. Both sit near the far depth, behind the rest.
  for (int32_t k = 0; k < 2; ++k) {
    SetSpritePackPage(&m_aStage[k], pStage, dwVariant, 0.625f, 0.703125f);
    ui_prim::SetRect(&m_aStage[k], 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
    m_aStage[k].m_fDepth = 0.9999f;
  }
  m_aStage[1].m_Prim.SetCombineMode(5);
  m_aStage[1].m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, 0xC0);
  SetSpritePackPage(&m_Officer, pHolder != nullptr ? pHolder->m_apCharaPicture[0] : nullptr, 0, 0.703125f, 0.703125f);
  ui_prim::SetRect(&m_Officer, 0.0f, 40.0f, 1280.0f, 760.0f);
  m_nState = kWidgetHidden;
  m_nCounter = 0;
}

void CChallengeResultBackdrop::Open() {
  m_nState = kWidgetOpening;
  m_nCounter = 0;
}

void CChallengeResultBackdrop::Close() {
  // Closing a hidden backdrop would flash the officer, because the closing fade starts at full
  // alpha.
  if (m_nState == kWidgetHidden) return;
  m_nState = kWidgetClosing;
  m_nCounter = 0;
}

void CChallengeResultBackdrop::Update() {
  // Each counter rises only in its own state, since the increment stands behind the state test.
  if (m_nState == kWidgetOpening && ++m_nCounter >= kOpenFrames) m_nState = kWidgetShown, m_nCounter = 0;
  else if (m_nState == kWidgetClosing && ++m_nCounter >= kCloseFrames) m_nState = kWidgetHidden, m_nCounter = 0;
}

void CChallengeResultBackdrop::Layout() {
  float fAlpha = 1.0f;
  // The counter stays below the frame count in both fades, so the sine rises from 0 and the cosine
  // falls from 1 without leaving the range 0 to 1.
  if (m_nState == kWidgetOpening) fAlpha = std::sin(static_cast<float>(m_nCounter) / kOpenFrames * kCrPi / 2);
  else if (m_nState == kWidgetClosing) fAlpha = std::cos(static_cast<float>(m_nCounter) / kCloseFrames * kCrPi / 2);
  m_Officer.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(255.0f * fAlpha));
}

void CChallengeResultBackdrop::Draw() {
  CrQueue(PrimHeader(&m_aStage[0]), sizeof(m_aStage));
  // The stage remains as the background throughout; only the officer picture fades and disappears.
  if (m_nState != kWidgetHidden) CrQueue(PrimHeader(&m_Officer), sizeof(m_Officer));
}

// ---- the screen ----

void CChallengeResultRoutine::Init(void* pArgs) {
  // The pointer is kept, and StepMenu writes the choice through it, so the argument block must
  // live as long as the screen.
  m_pArgs = static_cast<S_CHALLENGE_RESULT_ARGS*>(pArgs);
  // Without arguments the result counts as unfinished, which shows "-" and is not entered in the
  // ranking.
  m_nValue = m_pArgs != nullptr ? m_pArgs->score : kChallengeNoValue;
  const CGameFlow* pFlow = GetGameFlow();
  m_nCourse = GetChallengeCourse(pFlow->m_iScenario);
  const int32_t nChara = pFlow->m_aiCharacterId[0];
  // A character id outside 0 to 40 becomes "none", so the result can still be ranked but without a
  // name.
  m_dwOfficer = nChara >= 0 && nChara < static_cast<int32_t>(kChallengeNoOfficer) ? static_cast<uint32_t>(nChara)
                                                                                  : kChallengeNoOfficer;
  m_nRank = 0;
  m_bEntered = false;
  m_bFailed = false;
  // If the first pack fails, the second is not tried. Both can still be freed, as freeing does
  // nothing for a pack without a holder. The early return leaves the widgets unprepared, which is
  // why Update and Draw stop at m_bFailed.
  if (!LoadChallengePack(kPackRanking) || !LoadChallengePack(kPackChallengeResult)) {
    zeb2::DebugPrintf("challenge result: the result pictures cannot be read; the challenge mode is left\n");
    FreeChallengePack(kPackChallengeResult);
    FreeChallengePack(kPackRanking);
    m_bFailed = true;
    return;
  }
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Setup(288.0f, 280.0f, 704.0f, 160.0f);
  m_Frame.Reset(kCrFrameLayout);
  m_Frame.m_nState = 0;  // the frame's intro
  const zeb2::CDX9TexContext* pPack = GetChallengePack(kPackChallengeResult);
  m_Command.Setup(pPack, &g_ChallengeResultAtlas[4], &g_ChallengeResultAtlas[3], kCrLabelRows, 0.0f);
  m_Command.m_nItemCount = kItemCount;
  for (int32_t i = 0; i < kItemCount; ++i) {
    m_Command.m_aItem[i].m_nId = m_anItem[i];
    m_Command.m_aItem[i].m_byEnabled = 1;
  }
  // No item is marked until the menu has fully opened; kStateToMenu then places the cursor.
  m_Command.SetCursor(0, CCommand::kNoCursor);
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->m_nState = kWidgetHidden;
  m_Backdrop.Setup();
  m_Rank.Reset();
  m_Panel.Reset();
  m_nState = kStateEnter;
  m_nStep = 0;
  m_nOutcome = kRoutineResultRunning;
  m_nCursor = 0;
  m_nTableCourse = 0;
  StartScreenFade(0, kCrFadeSeconds);
  // The title stays empty during the intro and gets its picture when kStateEnter ends.
  m_Frame.SetTitleImage(nullptr, 1, nullptr, 0);
  // A track that is already playing goes on instead of starting again from its beginning.
  if (!(IsScreenMusicPlaying() && GetScreenMusicTrack() == static_cast<int32_t>(kChallengeResultMusicTrack)))
    RequestScreenMusic(kChallengeResultMusicTrack, true);
}

void CChallengeResultRoutine::Release() {
  StopScreenMusic(0);
  if (IRoutineHost* pHost = GetRoutineHost(); pHost != nullptr) pHost->ServiceSoundDevice();
  FreeChallengePack(kPackChallengeResult);
  FreeChallengePack(kPackRanking);
}

bool CChallengeResultRoutine::IsFinished() {
  // A failed Init returned before it started a fade, so the failure is reported without waiting
  // for one.
  if (m_bFailed) {
    m_iResult = kResultFailed;
    return true;
  }
  return m_iResult != kRoutineResultRunning && IsScreenFadeFinished();
}

void CChallengeResultRoutine::Update() {
  if (m_bFailed) return;
  // No leaving while the save file is written.
  if (m_nState != kStateQuitting && m_nState != kStateSaving && CrLeaveNow()) {
    StartScreenFade(1, kCrFadeSeconds);
    StopScreenMusic(kCrMusicFadeMs);
    m_nState = kStateQuitting;
  }
  switch (m_nState) {
    case kStateEnter:
      // Both the fade-in and the frame's intro must end first; Init started the frame at state 0
      // and this waits for 2.
      if (!IsScreenFadeFinished() || m_Frame.m_nState != 2) break;
      m_Frame.SetTitleImage(&g_ChallengeResultAtlas[0], 1, GetChallengePack(kPackChallengeResult), 0);
      m_Backdrop.Open();
      m_nState = kStateResult;
      break;
    case kStateResult: StepResult(); break;
    case kStateAskSave: StepAskSave(); break;
    case kStateNotSaved:
    case kStateSaving: StepSaveNotice(); break;
    case kStateToMenu:
      if (m_Command.m_nState != kWidgetShown) break;
      m_Command.SetCursor(0, m_nCursor);
      m_nState = kStateMenu;
      break;
    case kStateMenu: StepMenu(); break;
    case kStateLeaving:
      // The outcome is published only when the picture, menu and music are all gone, so the next
      // screen does not cut them off.
      if (IsScreenFadeFinished() && m_Command.m_nState == kWidgetHidden && !IsScreenMusicPlaying())
        m_iResult = m_nOutcome;
      break;
    case kStateToTable:
      if (m_Command.m_nState != kWidgetHidden && m_Command.m_nState != CCommand::kClosedHeaderKept) break;
      m_Rank.Open(m_nTableCourse);
      // The player's own row is marked only when the result entered a table; rank 0 has no row.
      if (m_nCourse < kChallengeNoCourse && m_nRank != 0) m_Rank.SetMark(m_nCourse, m_nRank);
      CrPlaySE(kCrSeOpen);
      m_Frame.SetTitleImage(&g_RankingAtlas[0], 2, GetChallengePack(kPackRanking), 0);
      CrShowGuide(kCrGuideTable);
      m_nState = kStateTable;
      break;
    case kStateTable: StepTable(); break;
    case kStateQuitting:
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) m_iResult = kResultQuit;
      break;
    default:
      break;
  }

  UpdateScreenFade();
  m_Backdrop.Update();
  m_Rank.Update();
  m_Panel.Update();
  // Layouts follow the updates, so Draw gets positions that match this frame's counters.
  m_Backdrop.Layout();
  m_Rank.Layout();
  m_Panel.Layout();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Update();
  m_Command.Update();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Update();
}

void CChallengeResultRoutine::StepResult() {
  if (m_Backdrop.m_nState != kWidgetShown) return;
  // This branch runs once. m_bEntered keeps the same result from taking a second place in the
  // table.
  if (m_Panel.m_nState == CChallengeResultPanel::kHidden && !m_bEntered) {
    // The old record must be read before the insertion. After it, a new best would already be in
    // row 0 and the panel would show the player's own result as the record to beat.
    const S_RANKING_ENTRY best = ReadChallengeRecord(m_nCourse, 0);
    m_dwBestOfficer = best.m_byCharaId;
    m_nBestValue = m_nCourse < kChallengeNoCourse ? best.m_wValue : 0;
    m_nRank = InsertChallengeRecord(m_nCourse, m_dwOfficer, m_nValue);
    m_bEntered = true;
    m_Panel.Open(m_nCourse, m_dwOfficer, m_nValue, m_nRank, m_dwBestOfficer, m_nBestValue);
    CrShowGuide(kCrGuideNext);
    return;
  }
  if (m_Panel.m_nState == CChallengeResultPanel::kCounting) {
    // The press that ends the count is used up here; going on takes another press once the panel
    // is finished.
    if (IsPadDownTriggered(0)) m_Panel.Finish();
    return;
  }
  if (m_Panel.m_nState != CChallengeResultPanel::kFinished || !IsPadDownTriggered(0)) return;
  CrPlaySE(kCrSeDecide);
  // Only a ranked result changed the table, so only then is there something to offer for saving.
  if (m_nRank >= 1 && m_nRank <= 10) {
    m_nState = kStateAskSave;
    m_nStep = 0;
  } else {
    ToMenu();
  }
}

// Every path out of the result and save steps ends here. The panel's state is written directly and
// settles in its menu state two updates later.
void CChallengeResultRoutine::ToMenu() {
  m_Panel.m_nState = CChallengeResultPanel::kMenuGoing;
  m_Panel.m_nCounter = 0;
  m_Backdrop.Close();
  OpenCommand();
  CrShowGuide(kCrGuideMenu);
  m_nState = kStateToMenu;
}

void CChallengeResultRoutine::OpenCommand() {
  m_Command.SetCursor(0, CCommand::kNoCursor);
  m_Command.m_nState = kWidgetOpening;
  m_Command.m_byCloseHeader = 1;
}

void CChallengeResultRoutine::StepAskSave() {
  CMessageBox* pBox = GetMessageBox();
  // Without a message box the question cannot be asked, so the new ranking stays in memory and the
  // menu opens.
  if (pBox == nullptr) {
    ToMenu();
    return;
  }
  if (m_nStep == 0) {
    // The box is shared, so the question waits until an earlier message has closed.
    if (pBox->m_nState != kWidgetHidden) return;
    pBox->Setup(280.0f, 240.0f, 720.0f, 176.0f);
    pBox->SetText(GetSystemMessageText(kCrRowSaveQuestion), true);
    pBox->m_nAnswer = CMessageBox::kWaiting;
    pBox->m_nCursor = 0;
    pBox->m_byCancelAllowed = 1;
    pBox->m_dwPlayer = 0;
    pBox->m_nState = kWidgetShown;
    m_nStep = 1;
    return;
  }
  if (pBox->m_nState != kWidgetShown || pBox->m_nAnswer < CMessageBox::kAccepted) return;
  if (pBox->m_nAnswer == CMessageBox::kAccepted) {
    // The screen dims for the duration of the save; StepSaveNotice lifts the dimming when it puts
    // up the notice.
    CScreenFader& fader = CScreenFader::GetInstance();
    fader.m_nDimState = CScreenFader::kDimOpening;
    fader.m_nDimCounter = 0;
    CSaveDataWorker* pWorker = GetSaveDataWorker();
    // The data is stored in the worker before the write command starts, and a failed store stops
    // the chain, so no write starts with old data.
    const bool bStarted = pWorker != nullptr && pWorker->StoreGameData(*GetGameData()) &&
                          pWorker->Start(CSaveDataWorker::kCommandWrite);
    m_nStep = bStarted ? 0 : 2;  // a worker that cannot start reports the save as failed
    m_nState = kStateSaving;
  } else {
    m_nStep = 0;
    m_nState = kStateNotSaved;
  }
  pBox->Close();
}

// Serves both the finished save and the declined one. The state selects the message, and m_nStep
// tells whether the notice still has to be put up.
void CChallengeResultRoutine::StepSaveNotice() {
  CMessageBox* pBox = GetMessageBox();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  // Step 0: the save runs (or none was asked for); 1: the notice waits for decide; 2: the
  // worker did not start.
  if (m_nStep == 0 && m_nState == kStateSaving && pWorker != nullptr && pWorker->IsBusy()) return;
  if (pBox == nullptr) {
    ToMenu();
    return;
  }
  if (m_nStep == 0 || m_nStep == 2) {
    // The question's box was closed in the step before and must be hidden before its texts and
    // layout are replaced.
    if (pBox->m_nState != kWidgetHidden) return;
    uint32_t dwRow = kCrRowSaveDeclined;
    if (m_nState == kStateSaving) {
      CScreenFader& fader = CScreenFader::GetInstance();
      if (fader.m_nDimState != CScreenFader::kDimNone) {
        fader.m_nDimState = CScreenFader::kDimClosing;
        fader.m_nDimCounter = 0;
      }
      // In the saving state, step 0 means the worker did start, so it can be asked for its result.
      // Step 2 stops the test before pWorker, which may be null then.
      dwRow = m_nStep == 0 && pWorker->GetResult() ? kCrRowSaved : kCrRowNotSaved;
    }
    m_dwNoticeRow = dwRow;
    pBox->Reset();
    pBox->Setup(280.0f, 240.0f, 720.0f, 176.0f);
    // A save's own message has the key-map line under it when a key map was lost.
    char szReport[256];
    const char* pszText = GetSystemMessageText(dwRow);
    pBox->SetText(m_nState == kStateSaving ? GetSaveReportText(pszText, szReport) : pszText, false);
    pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
    pBox->m_dwConfirmPlayer = 0;
    pBox->m_dwConfirmFrames = 0;
    pBox->m_nState = kWidgetShown;
    // Step 1 keeps the notice from being rebuilt each frame, which would reset the confirmation it
    // waits for.
    m_nStep = 1;
    return;
  }
  if (pBox->m_nState != kWidgetShown || pBox->m_nConfirmWait != CMessageBox::kConfirmed) return;
  pBox->Close();
  ToMenu();
}

void CChallengeResultRoutine::StepMenu() {
  if (m_Command.m_nState != kWidgetShown) return;
  const S_INPUT_RECORD& r = GetInputRecord(0);
  const int32_t nOld = m_nCursor;
  // The cursor wraps at both ends: up from item 0 goes to the last item, and down from the last
  // goes to 0. Up wins when both are held.
  if ((r.repeat & kCrBitUp) != 0) m_nCursor = m_nCursor == 0 ? kItemCount - 1 : m_nCursor - 1;
  else if ((r.repeat & kCrBitDown) != 0) m_nCursor = m_nCursor == kItemCount - 1 ? 0 : m_nCursor + 1;
  // A move uses up the frame, so a decide press in the same frame does not choose the item just
  // reached.
  if (m_nCursor != nOld) {
    CrPlaySE(kCrSeCursor);
    m_Command.SetCursor(0, m_nCursor);
    return;
  }
  if (!IsPadDownTriggered(0)) return;
  CrPlaySE(kCrSeDecide);
  const int32_t nItem = m_anItem[m_nCursor];
  // The menu, panel and guide close for every item; what differs is only where the screen goes
  // next.
  m_Command.m_byCloseHeader = 1;
  m_Command.m_nState = kWidgetClosing;
  m_Panel.Close();
  HideButtonGuide();
  if (nItem == kItemTable) {
    m_nNextState = kStateTable;
    // A battle without a ranked course opens the table at course 0.
    m_nTableCourse = m_nCourse < kChallengeNoCourse ? m_nCourse : 0;
    m_nState = kStateToTable;
    return;
  }
  // The caller reads 1 for another try, 2 for character selection and 0 for the remaining item.
  if (m_pArgs != nullptr) m_pArgs->choice = nItem == kItemAgain ? 1 : nItem == kItemCharacterSelect ? 2 : 0;
  // The outcome waits in m_nOutcome, because setting m_iResult now would let IsFinished end the
  // screen as soon as the fade was over, even with music still playing.
  m_nOutcome = kResultDone;
  StartScreenFade(1, kCrFadeSeconds);
  StopScreenMusic(kCrMusicFadeMs);
  m_nState = kStateLeaving;
}

void CChallengeResultRoutine::StepTable() {
  // The panel changes m_nTableCourse through the pointer, so the course follows the player's input
  // while the table is open.
  if (m_Rank.m_nState == CCourseRankPanel::kStateShown) m_Rank.StepShownInput(GetInputRecord(0).repeat, &m_nTableCourse);
  if (m_Rank.m_nState != CCourseRankPanel::kStateHidden) return;
  OpenCommand();
  m_Panel.ReturnToMenu();
  m_Frame.SetTitleImage(&g_ChallengeResultAtlas[0], 1, GetChallengePack(kPackChallengeResult), 0);
  CrShowGuide(kCrGuideMenu);
  // m_nCursor was not touched, so the menu returns with the cursor on the item that opened the
  // table.
  m_nState = kStateToMenu;
}

void CChallengeResultRoutine::Draw() {
  if (m_bFailed) return;
  m_Backdrop.Draw();
  m_Rank.Draw();
  m_Panel.Draw();
  m_Command.Draw();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Draw();
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Draw();
  // The queued primitives are flushed before the fade is drawn, so the fade covers the whole
  // screen, the button guide included.
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->Flush();
  DrawScreenFade();
}

void RegisterChallengeResultRoutine() { RegisterRoutine<CChallengeResultRoutine>(kRoutineChallengeResult); }
