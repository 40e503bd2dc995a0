/*
 * Runs the pause menu of a timed battle over the captured frame, which shrinks into a corner while
 * the menu is up. Open takes a snapshot of the scores and resets the parts; then Update steps one
 * state and lays out the primitives, and Draw queues them, so Update must come first in a frame.
 * The states go from opening to selecting, then either through a confirmed question and a fade or
 * straight through closing to finished. Update returns 0 until then, and afterwards the code of
 * the outcome. The single menu object lives in the game heap, made and freed by the functions at
 * the end.
 */
#include "screens/pause/timed_battle_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/battle_texts.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_device_resources.h"
#include "screens/challenge_scores.h"
#include "screens/screen_helpers.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/screen_fader.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kTmBitCancel = InputBit(2);
constexpr uint64_t kTmBitConfirm = InputBit(3);
constexpr uint64_t kTmBitPause = InputBit(8);
constexpr uint64_t kTmBitUp = InputBit(11);
constexpr uint64_t kTmBitDown = InputBit(12);

constexpr uint32_t kTmSeCursor = 1;
constexpr uint32_t kTmSeDecide = 2;

constexpr uint32_t kTmGuideCommands = 24;
constexpr uint32_t kTmLabelStripCursor = 61;
constexpr uint32_t kTmLabelStripOther = 90;
constexpr uint32_t kTmLabelRows = 19;
constexpr uint32_t kTmBackdropEntry = 140;
constexpr int32_t kTmFrameLayout = 2;
constexpr float kTmFadeSeconds = 0.25f;

// System-message rows of the three questions.
constexpr uint32_t kTmRowRestart = 9;
constexpr uint32_t kTmRowCharacterSelect = 10;
constexpr uint32_t kTmRowLeave = 11;

// The title: the 680 x 64 strip at the origin of page 1 of the battle's loading picture.

// Score panel geometry.
constexpr float kTmClockX = 808.0f, kTmClockY = 136.0f;
constexpr float kTmRowX = 768.0f, kTmRowY = 184.0f, kTmRowStep = 48.0f, kTmRowW = 512.0f, kTmRowH = 40.0f;
constexpr float kTmValueRight = 1184.0f;
constexpr float kTmLabelU0 = 0.6015625f, kTmLabelU1 = 0.7578125f;
constexpr float kTmLabelRowV[2] = {1832.0f, 1792.0f};  // this run, the record
constexpr float kTmPi = 3.14159265358979f;

CTimedBattleMenu* g_pTmMenu = nullptr;

void TmPlaySE(uint32_t dwId) { PlayUiSe(dwId, 1.0f); }

bool TmLeaveNow() {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

// The byte count may span several primitives lying one after another, so callers pass the first
// member of a block and the size of the whole block.
void TmQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

void TmShowGuide(uint32_t dwText) {
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(dwText, false);
}

}  // namespace

const S_UI_PARTICLE_PARAMS CTimedBattleMenu::kFog = {
    128,
    512.0f, 420.0f,
    0, 0,
    kParticlePicturesA | kParticlePicturesB,
    {-512.0f, 320.0f, 1792.0f, 320.0f},
    {-512.0f, 720.0f, 1792.0f, 720.0f},
    1.0f, 1.0f,
    {204, 198, 178, 64},
    {220, 206, 178, 96},
    0.375f, 0.5f,
    6000, 14000,
    300, 600,
};

// Puts back everything an earlier run may have left, so the same object can be opened again. The
// command list gets its entries only later, in StepOpening.
void CTimedBattleMenu::Open() {
  m_bRestart = m_bCharacterSelect = m_bQuit = m_bPictureOnTop = false;
  m_nCommandCount = kCommandCount;
  m_anCommand[0] = kCmdRestart;
  m_anCommand[1] = kCmdCharacterSelect;
  m_anCommand[2] = kCmdLeave;
  m_anCommand[3] = kCmdBack;
  // The cursor starts on the last entry, Back, so confirming at once returns to the battle without
  // a question.
  m_nCursor = kCommandCount - 1;
  m_nChosen = kCmdNone;

  // The score: the time left (never below 0), this run's value and the course record.
  const CGameModeState& mode = GetGameModeState();
  m_nCourse = GetChallengeCourse(mode.m_nScenario);
  // The subtraction is done in signed 64 bits because the frame may be past the limit: limit 18000
  // and frame 18010 give -10, clamped to 0, where unsigned 32-bit arithmetic would give
  // 4294967286.
  const int64_t nLeft = static_cast<int64_t>(mode.m_dwTimeLimit) - static_cast<int64_t>(mode.m_dwFrame);
  m_nRemaining = static_cast<int32_t>(std::clamp<int64_t>(nLeft, 0, INT32_MAX));
  // The time course scores elapsed frames, the others the first player's KO count. The frame is
  // capped before the cast so that it can't turn negative.
  m_nValue = m_nCourse == kChallengeTimeCourse ? static_cast<int32_t>(std::min<uint32_t>(mode.m_dwFrame, INT32_MAX))
                                      : GetPlayerInfo().m_Player[0].m_nKoCount;
  // The course is an index into the rankings, so a battle without a course must not reach the
  // table; its record reads 0.
  m_nRecord = m_nCourse < kChallengeNoCourse ? GetGameData()->m_aRanking[m_nCourse][0].m_wValue : 0;

  m_Fog.Reset();
  m_Fog.Setup(kFog);

  m_nScoreState = kWidgetHidden;
  m_nScoreFrames = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  m_Command.Setup(GetUiSheet(pHolder), &g_UiAtlas[kTmLabelStripCursor], &g_UiAtlas[kTmLabelStripOther], kTmLabelRows,
                  0.0f);
  m_Frame.Reset(kTmFrameLayout);
  m_Frame.m_nState = 0;  // the frame's intro
  // The empty rectangle is only a reset; StepConfirming sets the real one when it asks a question.
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Setup(0.0f, 0.0f, 0.0f, 0.0f);
  // The guide is hidden at once, with no closing animation; StepOpening shows it again with this
  // menu's text.
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr && pGuide->m_nState != kWidgetHidden)
    pGuide->m_nState = kWidgetHidden;

  CScreenFader& fader = CScreenFader::GetInstance();
  fader.m_dwFadeCounter = 0;
  fader.m_bFadeActive = 0;
  fader.m_nDimState = CScreenFader::kDimNone;
  fader.m_nDimCounter = 0;

  m_Frame.SetTitleImage(&kUiStageTitleStrip, 1, pHolder != nullptr ? pHolder->m_pStagePicture : nullptr, 0);

  // The picture has its own state and counter, so it shrinks while the menu state is still
  // counting its opening delay.
  m_nPictureState = kWidgetOpening;
  m_nPictureFrames = 0;
  SetState(kStateOpening);
}

// Each state change goes through here so that the step and frame count restart at 0; the handlers
// rely on this to begin with their first step.
void CTimedBattleMenu::SetState(int32_t nState) {
  m_nState = nState;
  m_nStep = 0;
  m_nStateFrames = 0;
}

// Results are 0 while running, 1 back to the battle, 2 restart, 3 leave and 4 character select. A
// quit request gives 3 at once, whatever the state. A state that finishes in this call still lays
// out its last frame and returns 0; the outcome comes from the next call.
int32_t CTimedBattleMenu::Update() {
  if (TmLeaveNow()) return 3;

  switch (m_nState) {
    case kStateOpening: StepOpening(); break;
    case kStateSelecting: StepSelecting(); break;
    case kStateConfirming: StepConfirming(); break;
    case kStateFading:
      if (IsScreenFadeFinished()) SetState(kStateFinished);
      break;
    case kStateClosing:
      // Only the picture is waited for here; the list and the score panel close alongside it
      // without being checked.
      if (m_nPictureState == kPictureClosed) SetState(kStateFinished);
      break;
    default:
      // At most one flag is set, by the accepted question; with none set the menu was left through
      // Back.
      if (m_bQuit) return 3;
      if (m_bCharacterSelect) return 4;
      if (m_bRestart) return 2;
      return 1;
  }

  SetSpriteAtlasEntry(g_UiAtlas[kTmBackdropEntry], &m_Backdrop, GetUiSheet(GetUiCommonResources()));
  ui_prim::SetRect(&m_Backdrop, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  m_Fog.Update();
  // Counters move before the layouts read them, so a panel that reaches a new state this frame is
  // already laid out in it.
  UpdateScorePanel();
  LayoutScorePanel();
  UpdatePicture();
  LayoutPicture();
  m_Command.Update();
  m_Frame.Update();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Update();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Update();
  UpdateScreenFade();
  return 0;
}

void CTimedBattleMenu::Draw() {
  TmQueue(PrimHeader(&m_Backdrop), sizeof(m_Backdrop));
  if (m_Fog.GetSpriteRunBytes() > 0) TmQueue(m_Fog.GetSpriteRun(), m_Fog.GetSpriteRunBytes());
  // Queues the strips and the picture as one range, which needs the first strip to be the block's
  // first member. The picture normally lies below the panels; while closing it is queued after
  // them and grows over them instead.
  if (!m_bPictureOnTop) TmQueue(PrimHeader(&m_Picture.m_aShadow[0]), sizeof(m_Picture));
  if (m_nScoreState != kWidgetHidden) TmQueue(PrimHeader(&m_Score.m_Trans), sizeof(m_Score));
  m_Command.Draw();
  m_Frame.Draw();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Draw();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Draw();
  if (m_bPictureOnTop) TmQueue(PrimHeader(&m_Picture.m_aShadow[0]), sizeof(m_Picture));
  // The queue is flushed before the fade is drawn, so the fade comes after everything the menu
  // queued.
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->Flush();
  DrawScreenFade();
}

// ---- states ----

void CTimedBattleMenu::StepOpening() {
  // Returns for the first kOpenAfterFrames calls; the call after those opens the score panel and
  // the list together.
  if (++m_nStateFrames <= kOpenAfterFrames) return;
  if (m_nScoreState != kWidgetShown && m_nScoreState != kWidgetOpening) {
    m_nScoreState = kWidgetOpening;
    m_nScoreFrames = 0;
  }
  m_Command.InitItems();
  m_Command.m_nItemCount = m_nCommandCount;
  // Row i of the list and m_anCommand[i] must hold the same command, because CommandInput looks up
  // the choice by the cursor's row.
  for (int32_t i = 0; i < m_nCommandCount; ++i) {
    m_Command.m_aItem[i].m_nId = m_anCommand[i];
    m_Command.m_aItem[i].m_byEnabled = 1;
  }
  m_Command.SetCursor(0, m_nCursor);
  m_Command.m_nState = kWidgetOpening;
  m_Command.m_byCloseHeader = 1;
  TmShowGuide(kTmGuideCommands);
  SetState(kStateSelecting);
}

void CTimedBattleMenu::StepSelecting() {
  // Input waits until the list is fully shown, so keys pressed during its opening choose nothing.
  // After a declined question this step also clears the old choice, which would otherwise be taken
  // again.
  if (m_nStep == 0) {
    if (m_Command.m_nState == kWidgetShown) {
      m_nStep = 1;
      m_nChosen = kCmdNone;
    }
    return;
  }
  CommandInput();
  if (m_nChosen == kCmdNone) return;
  HideButtonGuide();
  if (m_nChosen != kCmdBack) {
    SetState(kStateConfirming);
    return;
  }
  // Back needs no question: the parts close and the picture returns to full size. The state checks
  // keep a panel that is already hidden from playing its closing.
  if (m_Command.m_nState != kWidgetHidden) m_Command.m_nState = kWidgetClosing;
  if (m_nScoreState != kWidgetHidden && m_nScoreState != kWidgetClosing) {
    m_nScoreState = kWidgetClosing;
    m_nScoreFrames = 0;
  }
  m_nPictureState = kWidgetClosing;
  m_nPictureFrames = 0;
  m_bPictureOnTop = true;
  SetState(kStateClosing);
}

// Handles one action per frame, in the order confirm, cancel, pause, up, down, and reads the first
// player's record only. The result is left in m_nChosen for StepSelecting.
void CTimedBattleMenu::CommandInput() {
  const S_INPUT_RECORD& r = GetInputRecord(0);
  const int32_t nLast = m_nCommandCount - 1;
  const int32_t nOld = m_nCursor;
  if ((r.pressed & kTmBitConfirm) != 0) {
    TmPlaySE(kTmSeDecide);
    m_nChosen = m_anCommand[m_nCursor];
    return;
  }
  // Cancel moves to the last entry and takes it in the same frame, which equals choosing Back.
  if ((r.pressed & kTmBitCancel) != 0) {
    TmPlaySE(kTmSeDecide);
    m_nCursor = nLast;
    m_Command.SetCursor(0, m_nCursor);
    m_nChosen = m_anCommand[m_nCursor];
    return;
  }
  // Pause takes Back only when the cursor is already there; from another row it just moves to it,
  // and a second press closes the menu.
  if ((r.pressed & kTmBitPause) != 0) {
    if (m_nCursor == nLast) {
      TmPlaySE(kTmSeDecide);
      m_nChosen = m_anCommand[m_nCursor];
      return;
    }
    m_nCursor = nLast;
  } else if ((r.repeat & kTmBitUp) != 0) {
    // The cursor wraps at both ends: with four commands, up from row 0 goes to row 3 and down from
    // row 3 to row 0.
    m_nCursor = m_nCursor == 0 ? nLast : m_nCursor - 1;
  } else if ((r.repeat & kTmBitDown) != 0) {
    m_nCursor = m_nCursor == nLast ? 0 : m_nCursor + 1;
  }
  if (m_nCursor != nOld) {
    TmPlaySE(kTmSeCursor);
    m_Command.SetCursor(0, m_nCursor);
  }
}

// Asks before a command is taken: step 0 opens the box, step 1 waits for the answer, and step 2,
// reached only by declining, waits for the box to disappear before the list gets input again.
void CTimedBattleMenu::StepConfirming() {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) {  // no box to ask with: the command is not taken
    TmShowGuide(kTmGuideCommands);
    SetState(kStateSelecting);
    return;
  }
  if (m_nStep == 0) {
    // A box still on screen is waited out, so its text and rectangle don't change while it is
    // visible.
    if (pBox->m_nState != kWidgetHidden) return;
    m_Command.m_byFreezeShown = 1;
    m_Command.m_dwShownFrames = 0;
    pBox->Setup(248.0f, 264.0f, 784.0f, 192.0f);
    // Back never gets here, so what is neither restart nor character select must be leave.
    const uint32_t dwRow = m_nChosen == kCmdRestart ? kTmRowRestart
                           : m_nChosen == kCmdCharacterSelect ? kTmRowCharacterSelect
                                                              : kTmRowLeave;
    pBox->SetText(GetSystemMessageText(dwRow), true);
    // The previous answer is cleared before the box opens; otherwise step 1 could take it as the
    // answer to this question.
    pBox->m_nAnswer = CMessageBox::kWaiting;
    pBox->m_dwPlayer = 0;
    pBox->m_byCancelAllowed = 1;
    pBox->m_nCursor = m_nChosen == kCmdLeave ? 1 : 0;
    if (pBox->m_nState != kWidgetShown) {
      pBox->m_nState = kWidgetOpening;
      pBox->m_nCounter = 0;
    }
    m_nStep = 1;
    return;
  }
  if (m_nStep == 1) {
    // Values below kAccepted mean that no answer has been given yet; kAccepted takes the command
    // and higher values decline it.
    if (pBox->m_nState != kWidgetShown || pBox->m_nAnswer < CMessageBox::kAccepted) return;
    if (pBox->m_nAnswer == CMessageBox::kAccepted) {
      // The flag only records the choice; Update reports it after the fade has finished.
      if (m_nChosen == kCmdRestart) m_bRestart = true;
      else if (m_nChosen == kCmdCharacterSelect) m_bCharacterSelect = true;
      else m_bQuit = true;
      StartScreenFade(1, kTmFadeSeconds);
      pBox->Close();
      SetState(kStateFading);
      return;
    }
    m_nStep = 2;
    TmShowGuide(kTmGuideCommands);
    pBox->Close();
    return;
  }
  if (pBox->m_nState != kWidgetHidden) return;
  // The freeze set in step 0 is lifted only here. The accepted path leaves it on, since the list
  // takes no more input before the menu ends.
  m_Command.m_byFreezeShown = 0;
  SetState(kStateSelecting);
}

// ---- score panel ----

void CTimedBattleMenu::UpdateScorePanel() {
  if (m_nScoreState == kWidgetOpening) {
    // This is the same as reaching kWidgetOpenFrames. The counter goes back to 0 on that frame, so
    // the opening layout sees fractions below 1 and the shown branch supplies the full size.
    if (++m_nScoreFrames > kWidgetOpenFrames - 1) {
      m_nScoreState = kWidgetShown;
      m_nScoreFrames = 0;
    }
  } else if (m_nScoreState == kWidgetClosing) {
    if (++m_nScoreFrames > kWidgetCloseFrames - 1) {
      m_nScoreState = kWidgetHidden;
      m_nScoreFrames = 0;
    }
  }
}

void CTimedBattleMenu::LayoutScorePanel() {
  CPrimVSTrans2D& trans = m_Score.m_Trans;
  if (m_nScoreState == kWidgetOpening) {
    // A quarter sine makes the panel open fast and settle slowly. Halfway, s is about 0.707, so
    // the width scale is 0.707 and the offset 32 x 0.293, about 9.4 units; at s = 1 both reach the
    // resting look.
    const float s = std::sin(static_cast<float>(m_nScoreFrames) / kWidgetOpenFrames * kTmPi / 2);
    trans.m_dwEnable = 1;
    trans.m_fScaleX = s;
    trans.m_fScaleY = 1.0f;
    trans.m_fOffsetX = 32.0f * (1.0f - s);
    trans.m_fOffsetY = 0.0f;
  } else if (m_nScoreState == kWidgetClosing) {
    const float afOffset[2] = {32.0f, 0.0f};
    // The closing goes back to where the opening began: width scale 0 at offset 32, with the
    // height unchanged.
    SetTransZoomToTarget(&trans, afOffset, m_nScoreFrames, kWidgetCloseFrames, 0.0f, 1.0f);
  } else {
    trans.m_dwEnable = 0;
    trans.m_fScaleX = trans.m_fScaleY = 1.0f;
    trans.m_fOffsetX = trans.m_fOffsetY = 0.0f;
  }
  m_Score.m_TransEnd.m_dwEnable = 0;
  // The transforms are reset even when hidden, but the text and frames are not built, as Draw
  // skips the panel in that state.
  if (m_nScoreState == kWidgetHidden) return;

  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildTimeText(pHolder, &m_Score.m_Clock.m_Head, m_nRemaining, kTmClockX, kTmClockY);
  const int32_t anValue[2] = {m_nValue, m_nRecord};
  // Row 0 is this run at height 184, row 1 the record at 184 + 48 = 232; the label rows and the
  // values use the same order.
  for (int32_t r = 0; r < 2; ++r) {
    const float fY = kTmRowY + kTmRowStep * static_cast<float>(r);
    BuildSoftBoxQuads(pHolder, &m_Score.m_aRowFrame[r].m_aQuad[0], kTmRowX, fY, kTmRowW, kTmRowH, 64.0f, 0.0f);
    CPrimSprt& label = m_Score.m_aLabel[r];
    SetPrimPicture(&label, ui_prim::PageTexture(pHolder, ui_prim::kPage28));
    // The label's V coordinates are kept in page units and divided by the page height here, while
    // its U coordinates are already fractions.
    ui_prim::SetUV(&label, kTmLabelU0, kTmLabelRowV[r] / ui_prim::kPage28Height, kTmLabelU1,
                   (kTmLabelRowV[r] + kTmRowH) / ui_prim::kPage28Height);
    ui_prim::SetRect(&label, kTmRowX, fY, kTmRowX + 160.0f, fY + kTmRowH);
    // On the time course both values are frame counts and need the time format; on the others they
    // are plain numbers.
    if (m_nCourse == kChallengeTimeCourse) FormatRecordTime(m_aszValue[r], sizeof(m_aszValue[r]), anValue[r]);
    else std::snprintf(m_aszValue[r], sizeof(m_aszValue[r]), "%d", anValue[r]);
    // The rows share one glyph array, each with its own kRowGlyphs slots, so the limit passed must
    // match the stride or the first row would run into the second.
    BuildSmallFontText(pHolder, PrimHeader(&m_Score.m_aGlyph[r * CChallengeScorePanel::kRowGlyphs]), m_aszValue[r],
                       CChallengeScorePanel::kRowGlyphs, 2, kTmValueRight, fY + 4.0f, 16.0f, 32.0f);
  }
}

// ---- battle picture ----

void CTimedBattleMenu::UpdatePicture() {
  if (m_nPictureState == kWidgetOpening) {
    if (++m_nPictureFrames > kPictureOpenFrames - 1) {
      m_nPictureState = kWidgetShown;
      m_nPictureFrames = 0;
    }
  } else if (m_nPictureState == kWidgetClosing) {
    if (++m_nPictureFrames > kPictureCloseFrames - 1) {
      // The end state is kPictureClosed, not the widgets' hidden state, because the closing step
      // of Update waits for exactly this value.
      m_nPictureState = kPictureClosed;
      m_nPictureFrames = 0;
    }
  }
}

void CTimedBattleMenu::LayoutPicture() {
  // s runs from 0, the picture filling the layout, to 1, its small size. The sine on opening and
  // the cosine on closing meet at 1 while shown, and a closed picture keeps s = 0 and so stays
  // full size.
  float s = 0.0f;
  if (m_nPictureState == kWidgetOpening) {
    s = std::sin(static_cast<float>(m_nPictureFrames) / kPictureOpenFrames * kTmPi / 2);
  } else if (m_nPictureState == kWidgetClosing) {
    s = std::cos(static_cast<float>(m_nPictureFrames) / kPictureCloseFrames * kTmPi / 2);
  } else if (m_nPictureState == kWidgetShown) {
    s = 1.0f;
  }
  // At s = 1 the scale is 0.45 and the top left corner is at (608, 288); at s = 0.5 they are 0.725
  // and (304, 144).
  const float fScale = 1.0f - 0.55f * s;
  const float fX0 = 608.0f * s, fY0 = 288.0f * s;
  const float fX1 = fX0 + kLayoutWidth * fScale, fY1 = fY0 + kLayoutHeight * fScale;

  // The captured frame; without a capture target there is nothing to show.
  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  zeb2::CDX9Texture* pCapture = pTargets != nullptr ? pTargets->apTarget[0] : nullptr;
  CPrimSprt& picture = m_Picture.m_Picture;
  SetPrimPicture(&picture, pCapture != nullptr ? pCapture->GetEntry() : nullptr);
  picture.m_Prim.SetHidden(pCapture == nullptr);
  ui_prim::SetUV(&picture, 0.0f, 0.0f, 1.0f, 1.0f);
  ui_prim::SetRect(&picture, fX0, fY0, fX1, fY1);
  picture.m_dwColor = ui_prim::kWhite;

  // Shadow strips 10 deep inside the picture's edges, shifted by (8 s, 8 s): left, right,
  // top, bottom; opaque on the inner edge, clear on the outer one.
  constexpr float kDepth = 10.0f;
  constexpr uint32_t kOpaque = 0xFF000000u, kClear = 0x00000000u;
  // The shift decides how much shadow shows: at s = 1 the right strip runs from fX1 - 2 to fX1 +
  // 8, so 8 units stick out past the picture. At s = 0 the strips lie wholly within its edges.
  const float d = 8.0f * s;
  const float x0 = fX0 + d, y0 = fY0 + d, x1 = fX1 + d, y1 = fY1 + d;
  CPrimQuad* q = m_Picture.m_aShadow;
  ui_prim::SetQuadRect(&q[0], x0, y0, x0 + kDepth, y1);
  ui_prim::SetQuadColours(&q[0], kClear, kOpaque);
  ui_prim::SetQuadRect(&q[1], x1 - kDepth, y0, x1, y1);
  ui_prim::SetQuadColours(&q[1], kOpaque, kClear);
  ui_prim::SetQuadRect(&q[2], x0, y0, x1, y0 + kDepth);
  // These two strips fade from top to bottom, so the colours are set by corner: 0 and 1 are the
  // upper corners, 2 and 3 the lower ones.
  q[2].m_adwColor[0] = q[2].m_adwColor[1] = kClear;
  q[2].m_adwColor[2] = q[2].m_adwColor[3] = kOpaque;
  ui_prim::SetQuadRect(&q[3], x0, y1 - kDepth, x1, y1);
  q[3].m_adwColor[0] = q[3].m_adwColor[1] = kOpaque;
  q[3].m_adwColor[2] = q[3].m_adwColor[3] = kClear;
  for (int32_t i = 0; i < 4; ++i) {
    q[i].m_pTexture = nullptr;
    q[i].m_Prim.SetCombineMode(3);  // colour only
    // The strips are hidden along with the picture, or a shadow would appear around nothing.
    q[i].m_Prim.SetHidden(pCapture == nullptr);
  }
}

// ---- the one menu ----

CTimedBattleMenu* GetTimedBattleMenuObject() { return g_pTmMenu; }

// Calling this again keeps the existing menu and returns true. On failure the pointer stays null,
// so a later call can try again.
bool CreateTimedBattleMenuObject() {
  if (g_pTmMenu != nullptr) return true;
  const size_t nBlock = CGameHeap::GetAlignedBlockSize(sizeof(CTimedBattleMenu), 16);
  // The free total is checked against the block size including alignment; the allocation can still
  // fail, for instance when no single gap is large enough, so its result is tested too.
  if (nBlock == 0 || GetGameHeap().GetFreeBytes() < nBlock) return false;
  void* pBlock = GetGameHeap().AllocAligned(sizeof(CTimedBattleMenu), 16);
  if (pBlock == nullptr) return false;
  g_pTmMenu = new (pBlock) CTimedBattleMenu();
  return true;
}

// The object was built by placement new, so its destructor is called by hand before the block is
// freed. Clearing the pointer makes a second call do nothing and lets the menu be created again.
void DestroyTimedBattleMenuObject() {
  if (g_pTmMenu == nullptr) return;
  g_pTmMenu->~CTimedBattleMenu();
  GetGameHeap().Free(g_pTmMenu);
  g_pTmMenu = nullptr;
}
