/*
 * Runs the course select as a state machine over the wheel and the record table, which share
 * m_nCourse and take turns on the screen. Update handles one step of m_nState, then advances the
 * fade and the widgets and lays them out for Draw. The normal path is entry, choosing, then
 * leaving; the table is a detour through kStateToTable, kStateTable and kStateReturn. Setting
 * m_iResult ends the screen, once the fade has finished.
 */
#include "screens/challenge/course_sel_routine.h"

#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "engine/system/debug_print.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge_scores.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kCsBitRecord = InputBit(1);
constexpr uint64_t kCsBitUp = InputBit(11);
constexpr uint64_t kCsBitDown = InputBit(12);

constexpr uint32_t kCsSeOpen = 0, kCsSeDecide = 2, kCsSeCancel = 3, kCsSeStart = 9;
constexpr uint32_t kCsGuideWheel = 65, kCsGuideTable = 66;
constexpr float kCsFadeSeconds = 0.25f;
constexpr uint32_t kCsMusicFadeMs = 200;
constexpr int32_t kCsFrameLayout = 2;
constexpr int32_t kCsCourses = 5;

void CsPlaySE(uint32_t dwId) { PlayUiSe(dwId, 1.0f); }

void CsShowGuide(uint32_t dwText) {
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(dwText, false);
}

// Without a routine host there is no request to leave.
bool CsLeaveNow() {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

void CsQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

}  // namespace

// ---- backdrop ----

const S_UI_PARTICLE_PARAMS CCourseSelBackdrop::kParticles = {
    128,
    384.0f, 384.0f,
    32, 16,
    kParticlePicturesA,
    {-100.0f, 96.0f, 1380.0f, -32.0f},
    {-100.0f, 608.0f, 1380.0f, 1020.0f},
    0.8f, 1.0f,
    {0xff, 0xf0, 0xd8, 0x40},
    {0xff, 0xff, 0xf0, 0x60},
    0.5f, 1.0f,
    2400, 4800,
    480, 960,
};

void CCourseSelBackdrop::Setup() {
  m_Emitter.Reset();
  m_Emitter.Setup(kParticles);
  SetSpriteAtlasEntry(g_CourseSelAtlas[0], &m_Picture, GetChallengePack(kPackCourseSel));
  ui_prim::SetRect(&m_Picture, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  // Just short of the far depth of 1, which keeps the picture behind the rest.
  m_Picture.m_fDepth = 0.9999f;
}

void CCourseSelBackdrop::Update() { m_Emitter.Update(); }

void CCourseSelBackdrop::Draw() {
  CsQueue(PrimHeader(&m_Picture), sizeof(m_Picture));
  if (m_Emitter.GetSpriteRunBytes() > 0) CsQueue(m_Emitter.GetSpriteRun(), m_Emitter.GetSpriteRunBytes());
}

// ---- the screen ----

void CCourseSelRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<int32_t*>(pArgs);
  // Written before anything can fail, so a failed load or backing out leaves the caller with no
  // scenario.
  if (m_pArgs != nullptr) *m_pArgs = kNoScenario;
  m_bFailed = false;
  // The second pack is not tried when the first fails; both are freed either way. The early return
  // comes before a fade or music is started, and m_bFailed then turns Update and Draw into no-ops.
  if (!LoadChallengePack(kPackCourseSel) || !LoadChallengePack(kPackRanking)) {
    zeb2::DebugPrintf("course select: the course pictures cannot be read; the challenge mode is left\n");
    FreeChallengePack(kPackRanking);
    FreeChallengePack(kPackCourseSel);
    m_bFailed = true;
    return;
  }
  AllocChallengeWork();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Setup(288.0f, 280.0f, 704.0f, 160.0f);
  m_Frame.Reset(kCsFrameLayout);
  m_Frame.m_nState = 0;  // the frame's intro
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->m_nState = kWidgetHidden;
  m_Backdrop.Setup();
  m_Wheel.Reset();
  m_Rank.Reset();
  m_nState = kStateEntry;
  // 9 matches none of this screen's states. StepChoosing stores the real one before kStateToTable
  // reads it.
  m_nNextState = 9;
  m_nOutcome = kRoutineResultRunning;
  m_nCourse = 0;
  StartScreenFade(0, kCsFadeSeconds);
  SetCourseTitle();
  // Entering from another challenge screen keeps the course select's music running.
  if (!(IsScreenMusicPlaying() && GetScreenMusicTrack() == static_cast<int32_t>(kCourseSelMusicTrack)))
    RequestScreenMusic(kCourseSelMusicTrack, true);
}

void CCourseSelRoutine::Release() {
  // A started course keeps the music running; any other result stops it at once, without a fade.
  if (m_iResult != kResultStart) {
    StopScreenMusic(0);
    if (IRoutineHost* pHost = GetRoutineHost(); pHost != nullptr) pHost->ServiceSoundDevice();
  }
  FreeChallengePack(kPackRanking);
  FreeChallengePack(kPackCourseSel);
  FreeChallengeWork();
}

bool CCourseSelRoutine::IsFinished() {
  // No fade was started on the failure path, so this does not wait for one.
  if (m_bFailed) {
    m_iResult = kResultBack;
    return true;
  }
  return m_iResult != kRoutineResultRunning && IsScreenFadeFinished();
}

void CCourseSelRoutine::SetCourseTitle() {
  m_Frame.SetTitleImage(&g_CourseSelAtlas[11], 1, GetChallengePack(kPackCourseSel), 0);
}

void CCourseSelRoutine::Update() {
  if (m_bFailed) return;
  // A request to leave overrides whichever state is running, even kStateLeaving. The state test
  // makes it start the fade and stop the music just once.
  if (m_nState != kStateQuitting && CsLeaveNow()) {
    StartScreenFade(1, kCsFadeSeconds);
    StopScreenMusic(kCsMusicFadeMs);
    m_nState = kStateQuitting;
  }
  switch (m_nState) {
    case kStateEntry:
      // Two waits in one state: the wheel opens when the fade is over, and choosing begins when
      // the wheel is shown. While it is opening neither branch applies.
      if (!IsScreenFadeFinished()) break;
      if (m_Wheel.m_nState == CCourseWheel::kHidden) {
        m_Wheel.Open(m_nCourse);
        CsShowGuide(kCsGuideWheel);
      } else if (m_Wheel.m_nState == CCourseWheel::kShown) {
        m_nState = kStateChoosing;
      }
      break;
    case kStateReturn:
      if (m_Wheel.m_nState == CCourseWheel::kShown) m_nState = kStateChoosing;
      break;
    case kStateChoosing:
      if (m_Wheel.m_nState == CCourseWheel::kShown) StepChoosing();
      break;
    case kStateLeaving:
      // Both the fade and the wheel's countdown have to end. Starting a course then returns with
      // the music still playing, while backing out also waits until the music has faded.
      if (!IsScreenFadeFinished() || m_Wheel.m_nState != CCourseWheel::kHidden) break;
      if (m_nOutcome == kResultStart) m_iResult = kResultStart;
      else if (!IsScreenMusicPlaying()) m_iResult = m_nOutcome;
      break;
    case kStateToTable:
      // The table opens only when the wheel is gone, so the two are never drawn over each other.
      if (m_Wheel.m_nState != CCourseWheel::kHidden) break;
      m_Rank.Open(m_nCourse);
      CsPlaySE(kCsSeOpen);
      m_Frame.SetTitleImage(&g_RankingAtlas[0], 2, GetChallengePack(kPackRanking), 0);
      CsShowGuide(kCsGuideTable);
      m_nState = m_nNextState;
      break;
    case kStateTable:
      StepTable();
      break;
    case kStateQuitting:
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) m_iResult = kResultQuit;
      break;
    default:
      break;
  }

  // The widgets are advanced after the state step, so a wheel or table opened in this call already
  // has its first frame laid out when Draw comes.
  UpdateScreenFade();
  m_Wheel.Update();
  m_Rank.Update();
  m_Backdrop.Update();
  m_Wheel.Layout();
  m_Rank.Layout();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Update();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Update();
}

void CCourseSelRoutine::StepChoosing() {
  const S_INPUT_RECORD& r = GetInputRecord(0);
  // One action a frame, in this order of preference. Up and down are read as held: Turn takes the
  // wheel out of kShown, which blocks this method until the plates have settled, so a held
  // direction turns one course every 15 frames.
  if ((r.held & kCsBitUp) != 0) {
    CsPlaySE(kCsSeOpen);
    m_nCourse = (m_nCourse + kCsCourses - 1) % kCsCourses;
    m_Wheel.Turn(m_nCourse);
  } else if ((r.held & kCsBitDown) != 0) {
    CsPlaySE(kCsSeOpen);
    m_nCourse = (m_nCourse + 1) % kCsCourses;
    m_Wheel.Turn(m_nCourse);
  } else if (IsPadDownTriggered(0) || IsPadUpTriggered(0)) {
    // When confirm and cancel are triggered on the same frame, confirm wins.
    const bool bStart = IsPadDownTriggered(0);
    CsPlaySE(bStart ? kCsSeStart : kCsSeCancel);
    if (bStart && m_pArgs != nullptr) *m_pArgs = kChallengeFirstScenario + m_nCourse;
    m_nOutcome = bStart ? kResultStart : kResultBack;
    // The wheel fades out under the picture as it stands.
    m_Wheel.m_nState = CCourseWheel::kClosing;
    // Only the wheel's own state is set, since Close would also set its parts moving. The counter
    // still has to run past 24 before the wheel is kHidden, which kStateLeaving waits for.
    m_Wheel.m_nCounter = 0;
    HideButtonGuide();
    StartScreenFade(1, kCsFadeSeconds);
    if (!bStart) StopScreenMusic(kCsMusicFadeMs);
    m_nState = kStateLeaving;
  } else if ((r.pressed & kCsBitRecord) != 0) {
    CsPlaySE(kCsSeDecide);
    m_nNextState = kStateTable;
    m_Wheel.Close();
    HideButtonGuide();
    m_nState = kStateToTable;
  }
}

void CCourseSelRoutine::StepTable() {
  // Input goes to the table only while it is fully shown, so a course cannot change during an
  // animation. The course is written straight into m_nCourse, which the wheel opens on afterwards.
  if (m_Rank.m_nState == CCourseRankPanel::kStateShown) m_Rank.StepShownInput(GetInputRecord(0).held, &m_nCourse);
  if (m_Rank.m_nState != CCourseRankPanel::kStateHidden) return;
  // Back to the wheel, on the course the table showed last.
  m_Wheel.Open(m_nCourse);
  SetCourseTitle();
  CsShowGuide(kCsGuideWheel);
  m_nState = kStateReturn;
}

void CCourseSelRoutine::Draw() {
  if (m_bFailed) return;
  m_Backdrop.Draw();
  m_Wheel.Draw();
  m_Rank.Draw();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Draw();
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Draw();
  // The queued primitives are flushed before the fade is drawn, so that the fade covers them.
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->Flush();
  DrawScreenFade();
}

void RegisterCourseSelRoutine() { RegisterRoutine<CCourseSelRoutine>(kRoutineCourseSelect); }
