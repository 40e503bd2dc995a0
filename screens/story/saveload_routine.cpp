/*
 * Two state machines advance together once a frame: m_iState follows what the player is doing,
 * m_iListState how the list moves. Update runs the current state's step, then the list animation
 * and layout, the widgets and the fade; Draw queues the sprites that the layout left in the
 * members. Questions and notices go through the shared message box, which one step fills and later
 * frames poll, while m_iSubStep remembers how far that exchange has come. Leave stores the result
 * and starts the way out, and the routine counts as finished once fade and music are over.
 */
#include "screens/story/saveload_routine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/screen_fade.h"
#include "battle/tables/battle_texts.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/save_report.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "screens/story/snsel_lists.h"
#include "ui/atlases/front_atlases.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kSaveLoadFadeSeconds = 0.25f;
constexpr uint32_t kSaveLoadMusicFadeMs = 200;
constexpr uint32_t kSaveLoadMusicTrack = 27;
constexpr uint32_t kSaveLoadBitBack = 2, kSaveLoadBitDecide = 3, kSaveLoadBitUp = 11, kSaveLoadBitDown = 12;
constexpr uint32_t kSaveLoadSeCursor = 1, kSaveLoadSeDecide = 2, kSaveLoadSeBack = 3, kSaveLoadSeRefuse = 5;
constexpr uint32_t kSaveLoadGuideSave = 5, kSaveLoadGuideLoad = 4;
constexpr uint32_t kSaveLoadAskSave = 19, kSaveLoadAskLeave = 20, kSaveLoadSaved = 58, kSaveLoadNotSaved = 59;
constexpr uint32_t kSaveLoadCompleteBanner = 26;  // the story-complete banner on the common sheet
// Limits a slot's campaign number to 0 to 16. LayoutSlotRow adds that number to
// kSaveLoadPlateEntry, so raising this count needs as many plate entries in the atlas.
constexpr int32_t kSaveLoadCharacterCount = 17;

bool SaveLoadPressed(uint32_t dwBit) { return (GetInputRecord(0).pressed & InputBit(dwBit)) != 0; }
bool SaveLoadRepeat(uint32_t dwBit) { return (GetInputRecord(0).repeat & InputBit(dwBit)) != 0; }

// Draw sends its sprites and its state changes through here in drawing order. Without a queue, or
// when it already holds kMaxRanges ranges, the range is dropped and the rest of the frame goes on.
void SaveLoadQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

// A hidden guide is left alone, because the closing state would set it moving again. The counter
// restarts so that the closing runs from its first frame.
void SaveLoadCloseGuide() {
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide == nullptr || pGuide->m_nState == kWidgetHidden) return;
  pGuide->m_nState = kWidgetClosing;
  pGuide->m_nCounter = 0;
}

// A missing box counts as hidden, so the steps that wait for the box to go away do not hang
// without one.
bool IsBoxHidden() {
  const CMessageBox* pBox = GetMessageBox();
  return pBox == nullptr || pBox->m_nState == kWidgetHidden;
}

// A box that is fully shown keeps its state; from any other state, closing included, the opening
// starts again at frame 0.
void OpenBox(CMessageBox* pBox) {
  if (pBox->m_nState == kWidgetShown) return;
  pBox->m_nState = kWidgetOpening;
  pBox->m_nCounter = 0;
}

// The answer to the question the box shows, taken so that it is acted on once; none while
// the box is not shown or the player has not answered.
enum class EYesNo { kNone, kYes, kNo };
EYesNo TakeYesNo(CMessageBox& box) {
  if (box.m_nState != kWidgetShown ||
      (box.m_nAnswer != CMessageBox::kAccepted && box.m_nAnswer != CMessageBox::kDeclined)) {
    return EYesNo::kNone;
  }
  const bool bYes = box.m_nAnswer == CMessageBox::kAccepted;
  box.m_nAnswer = CMessageBox::kNoQuestion;
  return bYes ? EYesNo::kYes : EYesNo::kNo;
}

}  // namespace

// The campaign number alone decides whether a slot is used; a bad difficulty or step just leaves
// its own cells at -1. The step counts won stages, so step 3 gives stage cell 2, and the battle is
// looked up from the campaign's scenario at index 2. Step 0 is a used slot with neither stage nor
// battle, and the last step gives both a stage cell and the banner.
S_SAVE_ROW_CELLS GetSaveRowCells(const S_SAVE_SLOT& slot) {
  S_SAVE_ROW_CELLS cells;
  if (slot.m_iCampaign < 0 || slot.m_iCampaign >= kSaveLoadCharacterCount) return cells;
  cells.m_bUsed = true;
  cells.m_iCharacter = slot.m_iCampaign;
  if (slot.m_iDifficulty >= 0 && slot.m_iDifficulty <= 4) cells.m_iDifficulty = slot.m_iDifficulty;
  if (slot.m_iStep >= 1 && slot.m_iStep <= kCampaignStepCount) {
    cells.m_iStage = slot.m_iStep - 1;
    const int32_t iBattle = GetSnSelScenarioBattle(GetCampaignScenario(slot.m_iCampaign, cells.m_iStage));
    if (iBattle >= 0 && iBattle < kSnSelBattleCount) cells.m_iBattle = iBattle;
  }
  cells.m_bComplete = slot.m_iStep == kCampaignStepCount;
  return cells;
}

void CRavokSaveLoadRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<int32_t*>(pArgs);
  // Any argument other than load, a null pointer included, means save mode.
  m_iMode = m_pArgs != nullptr && *m_pArgs == kSaveLoadModeLoad ? kSaveLoadModeLoad : kSaveLoadModeSave;
  const CGameData* pData = GetGameData();
  // Without game data the slot count itself is used, a number that fails the range test below, so
  // the cursor starts at 0 just as it does for a stored number outside the list.
  const uint32_t dwLast = pData != nullptr ? pData->m_dwLastSlot : kSaveSlotCount;
  m_iCursor = dwLast < kSaveSlotCount ? static_cast<int32_t>(dwLast) : 0;
  // Result and state are set before the pack is loaded: if loading fails, Init returns with the
  // routine already finished and the result of backing out, and neither fade nor music has been
  // touched.
  m_iResult = 1;
  m_iState = kFinished;
  m_pPack = LoadScreenPack(kSaveLoadPackFileId, "save and load");
  if (m_pPack == nullptr) return;

  InitPrimSprt(&m_Background);
  SetSpriteAtlasEntry(g_SaveLoadAtlas[0], &m_Background, m_pPack);
  ui_prim::SetRect(&m_Background, 0.0f, 0.0f, 1280.0f, 720.0f);
  S_UI_PARTICLE_PARAMS params{};
  params.m_nCount = 128;
  params.m_fScaleX = params.m_fScaleY = 512.0f;
  params.m_dwFlags = kParticlePicturesA;
  const float afA[4] = {1792.0f, 0.0f, -512.0f, 0.0f};
  const float afB[4] = {1280.0f, 720.0f, -512.0f, 720.0f};
  std::copy(afA, afA + 4, params.m_afPathA);
  std::copy(afB, afB + 4, params.m_afPathB);
  params.m_fSizeFactorStart = params.m_fSizeFactorEnd = 1.0f;
  const uint8_t abyLow[4] = {0xE4, 0xE4, 0xE4, 0x40};
  const uint8_t abyHigh[4] = {0xE4, 0xE4, 0xE4, 0x80};
  std::copy(abyLow, abyLow + 4, params.m_abyColourLow);
  std::copy(abyHigh, abyHigh + 4, params.m_abyColourHigh);
  params.m_fSizeLow = 0.5f;
  params.m_fSizeHigh = 1.0f;
  params.m_nLifeLow = 6000;
  params.m_nLifeHigh = 15000;
  params.m_nTwinkleLow = 300;
  params.m_nTwinkleHigh = 600;
  m_Particles.Reset();
  m_Particles.Setup(params);

  m_iListState = kListHidden;
  m_iRowsLaid = 0;
  // Puts the cursor in the middle of the five visible rows where the list allows it: slot 10 gives
  // top 8 (slots 8 to 12), while slot 1 is held at top 0 and slot 19 at top 15.
  m_iTop = m_iPrevTop = std::clamp(m_iCursor - 2, 0, kMaxTop);
  m_iCounter = 0;
  m_iCursorShown = m_iCursor;
  m_dwBlink = 0;
  m_ClipOn.m_dwEnable = 1;
  // The band from y 136 to 614 in which rows may show during a scroll. Draw switches it on just
  // before the rows and off right after them, so the scroll bar and the widgets are not cut.
  m_ClipOn.m_nX = 0, m_ClipOn.m_nY = 136, m_ClipOn.m_nWidth = 1280, m_ClipOn.m_nHeight = 478;
  m_ClipOff.m_dwEnable = 0;
  m_ZoomOff.m_dwEnable = 0;

  m_Frame.Reset(0);
  // The box and the guide come from global getters and are not members of this screen, so a state
  // left by an earlier user is cleared before the first Update.
  if (CMessageBox* pBox = GetMessageBox()) pBox->Reset();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  m_Frame.SetTitleImage(&g_SaveLoadAtlas[kSaveLoadTitleEntry], 2, m_pPack, static_cast<uint32_t>(m_iMode));

  m_iState = kOpening;
  m_iSubStep = 0;
  StartScreenFade(0, kSaveLoadFadeSeconds);
  if (IsScreenMusicPlaying()) StopScreenMusic(kSaveLoadMusicFadeMs);
  RequestScreenMusic(kSaveLoadMusicTrack, true);
}

void CRavokSaveLoadRoutine::Release() { ReleaseScreenPack(&m_pPack); }

void CRavokSaveLoadRoutine::ShowModeGuide() {
  if (CButtonGuide* pGuide = GetButtonGuide()) {
    pGuide->Show(m_iMode == kSaveLoadModeSave ? kSaveLoadGuideSave : kSaveLoadGuideLoad, false);
  }
}

// The common way out for loading, saving and backing out. In kLeaving, Update takes no more list
// input and waits until the fade is finished and the music is silent; the result must be set here
// because IsFinished turns true without another step.
void CRavokSaveLoadRoutine::Leave(int32_t iResult) {
  m_iResult = iResult;
  StopScreenMusic(kSaveLoadMusicFadeMs);
  StartScreenFade(1, kSaveLoadFadeSeconds);
  m_iState = kLeaving;
  m_iSubStep = 0;
}

// The state's step runs before the animation, so a cursor move is laid out in the same frame. The
// box is updated after the step, so an answer it takes in its own Update is seen by the step one
// frame later. Box and guide keep moving in kLeaving, which lets a closing box finish.
void CRavokSaveLoadRoutine::Update() {
  if (m_iState == kFinished) return;
  switch (m_iState) {
    case kOpening:
      StepOpening();
      break;
    case kList:
      StepList();
      break;
    case kSaving:
      StepSaving();
      break;
    case kLeaveAsk:
      StepLeaveAsk();
      break;
    case kLeaving:
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) m_iState = kFinished;
      break;
    default:
      break;
  }
  m_Particles.Update();
  StepListAnimation();
  m_Frame.Update();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

// The list is still hidden when MoveListCursor runs, so the top row settles without a scroll. The
// opening set here gets its first animation frame in the same Update.
void CRavokSaveLoadRoutine::StepOpening() {
  if (!IsScreenFadeFinished()) return;
  MoveListCursor(m_iCursor);
  ShowModeGuide();
  m_iListState = kListOpening;
  m_iCounter = 0;
  m_iState = kList;
}

// Input counts only while the list is at rest; presses during an opening or a scroll are ignored,
// so the top row cannot change halfway through a scroll. Decide goes before back, and back before
// a cursor move.
void CRavokSaveLoadRoutine::StepList() {
  if (m_iListState != kListShown) return;
  if (SaveLoadPressed(kSaveLoadBitDecide)) {
    if (m_iMode == kSaveLoadModeSave) {
      PlayUiSe(kSaveLoadSeDecide, 1.0f);
      SaveLoadCloseGuide();
      m_iState = kSaving;
      m_iSubStep = 0;
      return;
    }
    CGameData* pData = GetGameData();
    // Loading refuses an empty slot with a sound and stays in the list, whereas the save branch
    // above takes used and empty slots alike and leaves the decision to its question.
    if (pData == nullptr || !GetSaveRowCells(pData->m_aSaveSlot[m_iCursor]).m_bUsed) {
      PlayUiSe(kSaveLoadSeRefuse, 1.0f);
      return;
    }
    PlayUiSe(kSaveLoadSeDecide, 1.0f);
    pData->LoadSaveSlot(static_cast<uint32_t>(m_iCursor), &GetGameFlow()->m_SaveBlock);
    Leave(0);
    return;
  }
  if (SaveLoadPressed(kSaveLoadBitBack)) {
    PlayUiSe(kSaveLoadSeBack, 1.0f);
    if (m_iMode == kSaveLoadModeSave) {
      SaveLoadCloseGuide();
      m_iState = kLeaveAsk;
      m_iSubStep = 0;
    } else {
      Leave(1);
    }
    return;
  }
  int32_t iCursor = m_iCursor;
  // The ends of the list are joined: up from slot 0 goes to 19, down from 19 to 0. A held
  // direction repeats, and up wins when both are held.
  if (SaveLoadRepeat(kSaveLoadBitUp)) {
    iCursor = iCursor == 0 ? kSlotCount - 1 : iCursor - 1;
  } else if (SaveLoadRepeat(kSaveLoadBitDown)) {
    iCursor = iCursor == kSlotCount - 1 ? 0 : iCursor + 1;
  }
  if (iCursor != m_iCursor) {
    PlayUiSe(kSaveLoadSeCursor, 1.0f);
    m_iCursor = iCursor;
    MoveListCursor(iCursor);
  }
}

// Keeps the 144 high box off the chosen row. Visible rows 0 to 2 get it below: row 2 lies at y
// 335, so the box covers 455 to 599. Rows 3 and 4 get it above: row 3 lies at y 431, so the box
// covers 245 to 389.
float CRavokSaveLoadRoutine::GetSaveQuestionY() const {
  const float fRowY = 96.0f * static_cast<float>(m_iCursor - m_iTop) + 143.0f;
  return m_iCursor - m_iTop < 3 ? fRowY + 120.0f : fRowY - 186.0f;
}

void CRavokSaveLoadRoutine::AskQuestion(bool bSave) {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) return;
  if (bSave) {
    pBox->Setup(280.0f, GetSaveQuestionY(), 720.0f, 144.0f);
    pBox->SetText(GetSystemMessageText(kSaveLoadAskSave), true);
    pBox->m_nCursor = 0;
  } else {
    pBox->Setup(280.0f, 264.0f, 720.0f, 192.0f);
    pBox->SetText(GetSystemMessageText(kSaveLoadAskLeave), true);
    pBox->m_nCursor = 1;
  }
  // The answer goes back to waiting before the box opens, so TakeYesNo cannot take an earlier
  // accept or decline as the reply to this question.
  pBox->m_nAnswer = CMessageBox::kWaiting;
  pBox->m_dwPlayer = 0;
  pBox->m_byCancelAllowed = 1;
  pBox->m_dwQuestionFrames = 0;
  OpenBox(pBox);
}

// A notice has no yes or no: its confirmation is tracked in m_nConfirmWait, which StepSaving polls
// in sub-step 6. With no box nothing is shown, and that sub-step then leaves at once.
void CRavokSaveLoadRoutine::ShowNotice(uint32_t dwMessage) {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) return;
  m_dwNotice = dwMessage;
  pBox->Setup(280.0f, 264.0f, 720.0f, 144.0f);
  pBox->SetText(GetSaveReportText(GetSystemMessageText(dwMessage), m_szNotice), false);
  pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
  pBox->m_dwConfirmPlayer = 0;
  pBox->m_dwConfirmFrames = 0;
  OpenBox(pBox);
}

// Sub-steps: 0 asks, 1 waits for the answer, 2 starts the write, 3 waits for the worker, 4 and 5
// show the good or bad notice, 6 waits for its confirmation, 7 returns to the list. A yes whose
// write succeeds runs 0, 1, 2, 3, 4, 6 and leaves; a no runs 0, 1, 7.
void CRavokSaveLoadRoutine::StepSaving() {
  CMessageBox* pBox = GetMessageBox();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  switch (m_iSubStep) {
    case 0:
      if (!IsBoxHidden()) return;
      AskQuestion(true);
      m_iSubStep = 1;
      return;
    case 1: {
      if (pBox == nullptr) {
        m_iSubStep = 7;
        return;
      }
      const EYesNo answer = TakeYesNo(*pBox);
      if (answer == EYesNo::kNone) return;
      if (answer == EYesNo::kYes) {
        if (CGameData* pData = GetGameData()) {
          // The slot is stamped in memory first, because sub-step 2 hands the worker a copy of the
          // whole game data and that copy must already hold the new progress.
          pData->StoreSaveSlot(static_cast<uint32_t>(m_iCursor), &GetGameFlow()->m_SaveBlock);
        }
        m_iSubStep = 2;
      } else {
        ShowModeGuide();
        m_iSubStep = 7;
      }
      pBox->Close();
      return;
    }
    case 2: {
      // Question and notice share one box, so the closing question has to be gone before the
      // sequence moves on.
      if (!IsBoxHidden()) return;
      // The worker writes its own copy: the game data may change while the file is written.
      const CGameData* pData = GetGameData();
      // The order matters: Start is reached only when the worker has taken its copy, so a failed
      // copy never sets off a write.
      const bool bStarted = pData != nullptr && pWorker->StoreGameData(*pData) &&
                            pWorker->Start(CSaveDataWorker::kCommandWrite);
      if (!bStarted) {
        plat::OutputDebugStringA("save and load: the save-data worker could not start; nothing was written\n");
        m_iSubStep = 5;
        return;
      }
      m_iSubStep = 3;
      return;
    }
    case 3:
      // The result is read only after the worker has stopped being busy; until then the screen
      // keeps animating.
      if (pWorker->IsBusy()) return;
      m_iSubStep = pWorker->GetResult() ? 4 : 5;
      return;
    case 4:
    case 5:
      if (!IsBoxHidden()) return;
      ShowNotice(m_iSubStep == 4 ? kSaveLoadSaved : kSaveLoadNotSaved);
      m_iSubStep = 6;
      return;
    case 6:
      if (pBox == nullptr || (pBox->m_nState == kWidgetShown && pBox->m_nConfirmWait == CMessageBox::kConfirmed)) {
        if (pBox != nullptr) {
          pBox->m_nConfirmWait = CMessageBox::kConfirmNone;
          pBox->Close();
        }
        Leave(0);
      }
      return;
    default:  // 7
      if (!IsBoxHidden()) return;
      m_iState = kList;
      m_iSubStep = 0;
      return;
  }
}

// Uses the same sub-step numbers as StepSaving for asking (0), answering (1) and returning to the
// list (7). A yes leaves with result 1 while the box is still closing; a no brings the guide back
// and waits for the box to vanish before the list takes input again.
void CRavokSaveLoadRoutine::StepLeaveAsk() {
  CMessageBox* pBox = GetMessageBox();
  switch (m_iSubStep) {
    case 0:
      if (!IsBoxHidden()) return;
      AskQuestion(false);
      m_iSubStep = 1;
      return;
    case 1: {
      if (pBox == nullptr) {
        m_iSubStep = 7;
        return;
      }
      const EYesNo answer = TakeYesNo(*pBox);
      if (answer == EYesNo::kNone) return;
      pBox->Close();
      if (answer == EYesNo::kYes) {
        Leave(1);
      } else {
        ShowModeGuide();
        m_iSubStep = 7;
      }
      return;
    }
    default:  // 7
      if (!IsBoxHidden()) return;
      m_iState = kList;
      m_iSubStep = 0;
      return;
  }
}

// --- the list --------------------------------------------------------------------------------

void CRavokSaveLoadRoutine::MoveListCursor(int32_t n) {
  // A cursor above the window becomes its top row, one below it becomes its last row: from top 3
  // (slots 3 to 7), slot 8 gives top 4 and slot 2 gives top 2.
  int32_t iTop = m_iTop;
  if (n < m_iTop) {
    iTop = n;
  } else if (n >= m_iTop + kVisibleRows) {
    iTop = n - (kVisibleRows - 1);
  }
  iTop = std::clamp(iTop, 0, kMaxTop);
  if (iTop != m_iTop) {
    // Only a list at rest starts a scroll; while it is hidden the new top simply applies. The old
    // top is kept below as the point the scroll starts from, so it must be saved before m_iTop is
    // overwritten.
    if (m_iListState == kListShown) {
      m_iListState = kListScrolling;
      m_iCounter = 0;
    }
    m_iPrevTop = m_iTop;
    m_iTop = iTop;
  }
  m_dwBlink = 0;
  m_iCursorShown = n;
}

float CRavokSaveLoadRoutine::GetListPosition() const {
  if (m_iListState != kListScrolling) return static_cast<float>(m_iTop);
  // Wrapping from slot 19 to 0 moves the top from 15 to 0; at counter 4 the position is 15 - 15 x
  // 4 x 0.125 = 7.5. The factor is one over kScrollFrames, so the two have to change together.
  return static_cast<float>(m_iPrevTop) +
         static_cast<float>(m_iTop - m_iPrevTop) * static_cast<float>(m_iCounter) * 0.125f;
}

void CRavokSaveLoadRoutine::StepListAnimation() {
  if (m_iListState == kListHidden) return;
  if (m_iListState == kListOpening) {
    // On its last frame the state turns to shown before the layout below, so that frame is already
    // drawn at rest, without zoom or row shift.
    if (++m_iCounter >= kOpenFrames) m_iListState = kListShown, m_iCounter = 0;
  } else if (m_iListState == kListScrolling) {
    if (++m_iCounter >= kScrollFrames) m_iListState = kListShown, m_iCounter = 0;
  } else if (m_iListState == kListShown) {
    ++m_dwBlink;
  }
  LayoutList();
}

void CRavokSaveLoadRoutine::LayoutList() {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  if (m_iListState == kListOpening) {
    // A zero divisor would throw the list to infinity on the first frame.
    const float s = std::max(std::sin(1.57079632679f * static_cast<float>(m_iCounter) / kOpenFrames), 1.0f / 64.0f);
    // The list unfolds sideways while its height settles from up to 15 percent too tall: at
    // counter 6 of 12, s is about 0.71 and the vertical scale about 1.04.
    m_ZoomOn.m_dwEnable = 1;
    m_ZoomOn.m_fScaleX = s;
    m_ZoomOn.m_fScaleY = 1.0f + 0.15f * (1.0f - s);
    m_ZoomOn.m_fOffsetX = m_ZoomOn.m_fOffsetY = 0.0f;
  } else {
    m_ZoomOn.m_dwEnable = 0;
  }
  BuildSoftBoxQuadsAlt(pCommon, m_aListFrame, 197.0f, 135.0f, 886.0f, 480.0f, 64.0f, 64.0f);

  const float fPosition = GetListPosition();
  const bool bScrolling = m_iListState == kListScrolling;
  // While scrolling, the whole part of the position picks the first slot and the fraction moves
  // the rows up. Position 7.5 starts at slot 7 with a shift of 48, so the first row lies at y 95
  // and a sixth row is needed to fill the bottom. Slot numbers past 19 get no row.
  const int32_t iFirst = static_cast<int32_t>(std::floor(fPosition));
  const float fShift = bScrolling ? 96.0f * (fPosition - static_cast<float>(iFirst)) : 0.0f;
  const int32_t nRows = bScrolling ? kVisibleRows + 1 : kVisibleRows;
  m_iRowsLaid = 0;
  for (int32_t i = 0; i < nRows; ++i) {
    const int32_t iSlot = iFirst + i;
    if (iSlot >= kSlotCount) continue;
    LayoutSlotRow(m_iRowsLaid++, iSlot, 96.0f * static_cast<float>(i) + 143.0f - fShift);
  }
  BuildScrollBarSprites(pCommon, m_aGauge, 1083.0f, 136.0f, kVisibleRows, 478.0f, fPosition, kSlotCount);
}

// A row block is not tied to a slot: as the list scrolls the same block shows other slots, so
// hidden flags left by the previous one have to be overwritten for both used and empty slots.
void CRavokSaveLoadRoutine::LayoutSlotRow(int32_t iRow, int32_t iSlot, float fY) {
  if (iRow < 0 || iRow >= 6 || iSlot < 0 || iSlot >= kSlotCount) return;
  S_SAVE_ROW& row = m_aRow[iRow];
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const bool bHighlight = (m_iListState == kListShown || m_iListState == kListScrolling) && iSlot == m_iCursorShown;
  BuildWindowFrameSprites(pCommon, row.m_Frame.m_aFrame, 222.0f, fY + 18.0f, 836.0f, 44.0f, bHighlight, m_dwBlink);

  const CGameData* pData = GetGameData();
  static const S_SAVE_SLOT kEmpty;
  const S_SAVE_SLOT& slot = pData != nullptr ? pData->m_aSaveSlot[iSlot] : kEmpty;
  const S_SAVE_ROW_CELLS cells = GetSaveRowCells(slot);
  CPrimSprt* const apUsed[] = {&row.m_Icon, &row.m_Plate, &row.m_Difficulty, &row.m_Stage, &row.m_Battle, &row.m_Banner};
  if (!cells.m_bUsed) {
    for (CPrimSprt* p : apUsed) p->m_Prim.SetHidden(true);
    for (CPrimSprt& glyph : row.m_aDate) glyph.m_Prim.SetHidden(true);
    SetSpriteAtlasEntry(g_SaveLoadAtlas[kSaveLoadEmptyEntry], &row.m_Empty, m_pPack);
    ui_prim::SetRect(&row.m_Empty, 480.0f, fY + 16.0f, 800.0f, fY + 64.0f);
    row.m_Empty.m_Prim.SetHidden(false);
    return;
  }
  row.m_Empty.m_Prim.SetHidden(true);
  SetIconSprite4x16(pCommon, &row.m_Icon, cells.m_iCharacter, 222.0f, fY, 160.0f, 80.0f);
  row.m_Icon.m_Prim.SetHidden(false);
  SetSpriteAtlasEntry(g_SaveLoadAtlas[kSaveLoadPlateEntry + static_cast<uint32_t>(cells.m_iCharacter)], &row.m_Plate,
                      m_pPack);
  ui_prim::SetRect(&row.m_Plate, 366.0f, fY + 4.0f, 558.0f, fY + 76.0f);
  row.m_Plate.m_Prim.SetHidden(false);
  if (cells.m_iStage >= 0) {
    SetSpriteAtlasCell(g_SaveLoadAtlas[kSaveLoadStageEntry], &row.m_Stage, m_pPack, 1, 6,
                       static_cast<uint32_t>(cells.m_iStage));
    ui_prim::SetRect(&row.m_Stage, 542.0f, fY + 8.0f, 694.0f, fY + 40.0f);
  }
  // The flag is set outside the test above, so a cell without a value hides the picture an earlier
  // slot left there. Battle, difficulty and banner follow the same pattern.
  row.m_Stage.m_Prim.SetHidden(cells.m_iStage < 0);
  if (cells.m_iBattle >= 0) {
    SetSpriteAtlasCell(g_SaveLoadAtlas[kSaveLoadBattleEntry], &row.m_Battle, m_pPack, 1, kSnSelBattleCount,
                       static_cast<uint32_t>(cells.m_iBattle));
    ui_prim::SetRect(&row.m_Battle, 686.0f, fY + 8.0f, 942.0f, fY + 40.0f);
  }
  row.m_Battle.m_Prim.SetHidden(cells.m_iBattle < 0);
  if (cells.m_iDifficulty >= 0) {
    SetBadgeSprite1x5(pCommon, &row.m_Difficulty, cells.m_iDifficulty, 940.0f, fY + 4.0f, true);
    ui_prim::SetRect(&row.m_Difficulty, 940.0f, fY + 4.0f, 1048.0f, fY + 44.0f);
  }
  row.m_Difficulty.m_Prim.SetHidden(cells.m_iDifficulty < 0);
  char szDate[40];
  // A normal date such as 2000/01/02 03:04 has exactly 16 characters, one for each sprite in
  // m_aDate; a longer format would need a larger array and a new S_SAVE_ROW size check.
  std::snprintf(szDate, sizeof(szDate), "%04d/%02d/%02d %02d:%02d", slot.m_iYear, slot.m_iMonth, slot.m_iDay,
                slot.m_iHour, slot.m_iMinute);
  BuildSmallFontText(pCommon, PrimHeader(&row.m_aDate[0]), szDate, 16, 2, 1052.0f, fY + 44.0f, 16.0f, 32.0f);
  if (cells.m_bComplete) SetSmallBannerSprite(pCommon, &row.m_Banner, kSaveLoadCompleteBanner, 88.0f, fY + 16.0f);
  row.m_Banner.m_Prim.SetHidden(!cells.m_bComplete);
}

// Queue order is drawing order. The zoom state encloses the whole list, and during a scroll the
// clip state encloses just the rows, so each switch-off must follow what it covers. Title frame,
// box and guide come after the zoom is off and keep their size while the list opens.
void CRavokSaveLoadRoutine::Draw() {
  if (m_pPack == nullptr) return;
  SaveLoadQueue(PrimHeader(&m_Background), sizeof(CPrimSprt));
  if (m_Particles.GetSpriteRunBytes() > 0) SaveLoadQueue(m_Particles.GetSpriteRun(), m_Particles.GetSpriteRunBytes());
  if (m_iListState != kListHidden) {
    const bool bScrolling = m_iListState == kListScrolling;
    SaveLoadQueue(PrimHeader(&m_ZoomOn), sizeof(m_ZoomOn));
    SaveLoadQueue(PrimHeader(&m_aListFrame[0]), sizeof(m_aListFrame));
    if (bScrolling) SaveLoadQueue(PrimHeader(&m_ClipOn), sizeof(m_ClipOn));
    for (int32_t i = 0; i < m_iRowsLaid; ++i) SaveLoadQueue(PrimHeader(&m_aRow[i].m_Frame.m_aFrame[0]), sizeof(S_SAVE_ROW));
    if (bScrolling) SaveLoadQueue(PrimHeader(&m_ClipOff), sizeof(m_ClipOff));
    SaveLoadQueue(PrimHeader(&m_aGauge[0]), sizeof(m_aGauge));
    SaveLoadQueue(PrimHeader(&m_ZoomOff), sizeof(m_ZoomOff));
  }
  m_Frame.Draw();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // The queue is flushed before the fade is drawn, so that the fade covers the whole screen,
  // widgets included.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterSaveLoadScreen() { RegisterRoutine<CRavokSaveLoadRoutine>(kRoutineSaveLoad); }
