/*
 * Runs the screen shown after a battle as a state machine: each page's Step takes the sub-step in
 * m_nSub and returns the next one, and a negative return moves the screen to the next state. Init
 * makes working copies of the characters and horses, and Commit hands those copies to
 * CommitResults once the pages are through. Tally, skills, weapons and horse growth run once per
 * player, while the horse choice and the unlocks run once for both. Play mode 3 then offers a save
 * before the screen fades out. If the texture pack cannot be loaded, Init takes and commits the
 * results itself and the screen is finished at once.
 */
#include "screens/result/result_routine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/system_utils.h"
#include "app/game_data_notice.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/screen_fade.h"
#include "battle/results/battle_results.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/param_tables.h"
#include "platform/os.h"
#include "screens/save_report.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/officer_names.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kResultFadeSeconds = 0.25f;
constexpr float kResultFadeInSeconds = 0.25f;  // 15 frames
constexpr uint32_t kResultMusicFadeMs = 200;
constexpr float kResultCaptionX = 758.0f;
// Messages of the save.
constexpr uint32_t kMessageSaveQuestion = 60;
constexpr uint32_t kMessageOverwrite = 61;
constexpr uint32_t kMessageSaved = 58;
constexpr uint32_t kMessageNotSaved = 59;

// A missing routine host counts as no request to leave.
bool ResultLeaveRequested() {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

void ResultSetBoxText(CMessageBox* pBox, const char* pszText) {
  pBox->Reset();
  pBox->Setup(280.0f, 240.0f, 720.0f, 176.0f);
  pBox->SetText(pszText, true);
}

void ResultSetBoxText(CMessageBox* pBox, uint32_t dwMessage) {
  ResultSetBoxText(pBox, GetSystemMessageText(dwMessage));
}

// Only arms the question; the caller sets the text and shows the box. The cursor goes back to 0 so
// that a second question in the same open box does not start on the choice made for the first.
void ResultAskQuestion(CMessageBox* pBox) {
  pBox->m_nAnswer = CMessageBox::kWaiting;
  pBox->m_dwPlayer = 0;
  pBox->m_nCursor = 0;
  pBox->m_byCancelAllowed = 1;
  pBox->m_dwQuestionFrames = 0;
}

// A range is dropped without notice when there is no queue or when it already holds kMaxRanges.
// nBytes may span several primitives lying next to each other, as with the two background sprites.
void ResultQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

}  // namespace

// The index test comes before the record is fetched, so a player number other than 0 or 1 reads as
// nothing pressed. The two functions below follow the same rule.
bool ResultPressed(uint32_t dwPlayer, uint32_t dwBit) {
  return dwPlayer < 2 && (GetInputRecord(dwPlayer).pressed & InputBit(dwBit)) != 0;
}
bool ResultHeld(uint32_t dwPlayer, uint32_t dwBit) {
  return dwPlayer < 2 && (GetInputRecord(dwPlayer).held & InputBit(dwBit)) != 0;
}
bool ResultRepeat(uint32_t dwPlayer, uint32_t dwBit) {
  return dwPlayer < 2 && (GetInputRecord(dwPlayer).repeat & InputBit(dwBit)) != 0;
}

// Gives an empty string instead of null when there is no name. The name number is a word of the
// unit type data, not the character number; it is signed, so negative values are ruled out before
// the cast.
const char* GetResultCharaName(uint32_t dwCharacter) {
  if (dwCharacter >= kCharaCount) return "";
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwCharacter);
  if (pType == nullptr) return "";
  const int32_t nName = pType->m_nWord[S_UNIT_TYPE::kWordType];
  return nName >= 0 && static_cast<uint32_t>(nName) < kOfficerNameCount ? GetOfficerNameText(static_cast<uint32_t>(nName))
                                                                        : "";
}

void S_RESULT_PANEL::Step() { StepWidgetCycle(&m_nState, &m_nCounter); }

// Opening follows a quarter sine wave: width grows from 0 to 1 while height shrinks from 1.15 to
// 1. Halfway through, fS is about 0.707, which gives a width of 0.707 and a height of about 1.044.
// In any state other than opening or closing the transform is switched off and set to identity.
void LayoutResultPanelTrans(CPrimVSTrans2D* pTrans, const S_RESULT_PANEL& panel) {
  const float afNoOffset[2] = {0.0f, 0.0f};
  if (panel.m_nState == kWidgetOpening) {
    const float fS = std::sin(static_cast<float>(panel.m_nCounter) / static_cast<float>(kWidgetOpenFrames) *
                              std::numbers::pi_v<float> / 2.0f);
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = fS;
    pTrans->m_fScaleY = 1.0f + 0.15f * (1.0f - fS);
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  } else if (panel.m_nState == kWidgetClosing) {
    SetTransZoomToTarget(pTrans, afNoOffset, panel.m_nCounter, kWidgetCloseFrames, 0.0f, 1.0f);
  } else {
    pTrans->m_dwEnable = 0;
    pTrans->m_fScaleX = pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  }
}

// The pages keep a pointer back to this object, so it must stay at the same address: a copied or
// moved routine would have pages that still point at the old one.
CResultRoutine::CResultRoutine() {
  m_Tally.m_pOwner = this;
  m_Skills.m_pOwner = this;
  m_Weapons.m_pOwner = this;
  m_Growth.m_pOwner = this;
  m_Horses.m_pOwner = this;
  m_Unlocks.m_pOwner = this;
  for (CPrimSprt& sprite : m_aBackground) InitPrimSprt(&sprite);
  InitPrimSprt(&m_Portrait.m_Sprite);
}

void CResultRoutine::Init(void*) {
  m_iResult = 0;
  // Stands until the end of Init, so the early return for a missing pack leaves the screen already
  // finished.
  m_dwState = kStateFinished;
  const CGameFlow* pFlow = GetGameFlow();
  const CGameData* pData = GetGameData();
  m_dwPlayMode = static_cast<uint32_t>(std::max(pFlow->m_iMode, 0));
  for (uint32_t p = 0; p < kResultPlayerCount; ++p) {
    const int32_t nId = pFlow->m_aiCharacterId[p];
    // Ids outside the table become kCharaNone, so the rest of the code needs only the test against
    // kCharaCount to tell whether a player takes part.
    m_adwCharacter[p] = nId >= 0 && nId < static_cast<int32_t>(kCharaCount) ? static_cast<uint32_t>(nId) : kCharaNone;
    m_aChara[p] = pFlow->m_aCharacter[p];
    m_adwLevelsGained[p] = 0;
    if (m_adwCharacter[p] < kCharaCount) {
      // The stored record still has the level from before the commit. Level 12 now against 10
      // stored gives 2 gained; an equal or lower level gives 0 instead of wrapping round as an
      // unsigned difference would.
      const uint32_t dwBefore = pData->m_aCharaRecord[m_adwCharacter[p]].m_dwLevel;
      m_adwLevelsGained[p] = m_aChara[p].m_dwLevel > dwBefore ? m_aChara[p].m_dwLevel - dwBefore : 0;
    }
  }
  m_byTwoPlayers = m_adwCharacter[1] < kCharaCount ? 1 : 0;
  std::copy(std::begin(pData->m_aHorseRecord), std::end(pData->m_aHorseRecord), m_aHorse);
  m_byCommitted = 0;
  m_byLeaveAllowed = 1;

  m_pPack = LoadUiTexturePack(kResultPackFileId);
  if (m_pPack == nullptr) {
    // Without its pictures the screen cannot show the pages; the results are still
    // committed so that nothing the battle won is lost.
    plat::OutputDebugStringA("battle result: texture pack 34 cannot be read; the results are committed without the pages\n");
    TellUnreadableGameData(EGameDataUse::kScreen, "battle result", kResultPackFileId);
    // Must come before Commit, which passes on m_aChara and m_aHorse as they stand at that moment.
    TakeResultsWithoutPages();
    Commit();
    return;
  }

  m_Tally.m_aPanel[0] = m_Tally.m_aPanel[1] = m_Tally.m_aPanel[2] = m_Tally.m_aPanel[3] = S_RESULT_PANEL{};
  m_Growth.m_aPanel[0] = m_Growth.m_aPanel[1] = S_RESULT_PANEL{};
  m_Skills.m_DataState = S_RESULT_PANEL{};
  m_Unlocks.m_PopupState = S_RESULT_PANEL{};
  m_Skills.m_Panel.Init();
  m_Weapons.m_Sel.m_Plate.m_nState = kWidgetHidden;
  m_Weapons.m_Sel.m_Sel.m_nState = kSelStateIdle;
  m_Horses.m_Sel.m_Plate.m_nState = kWidgetHidden;
  m_Horses.m_Sel.m_Sel.m_nState = kSelStateIdle;
  // Play modes 2 to 7 select 0 to 5, so mode 3 gives 1; other modes use 0.
  m_Frame.Reset(m_dwPlayMode >= 2 && m_dwPlayMode <= 7 ? static_cast<int32_t>(m_dwPlayMode - 2) : 0);
  m_Popup.m_dwState = CBitListPopup::kStateHidden;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  m_nPortraitState = kWidgetHidden;
  m_nPortraitCounter = 0;

  m_dwPlayer = 0;
  // No title is recorded yet, so the first SetPageTitle call sees a change and sets the image.
  m_nPageTitle = kResultPageNone;
  m_dwState = kStateStart;
  m_nSub = 0;
  m_Frame.SetTitleImage(nullptr, 0, nullptr, 0);
  StartScreenFade(0, kResultFadeInSeconds);

  if (IsScreenMusicPlaying()) StopScreenMusic(kResultMusicFadeMs);
  RequestScreenMusic(kResultMusicTrack, true);
}

void CResultRoutine::Release() {
  // A save still writing when the application leaves is waited for: the file is never
  // left half written.
  if (m_byLeaveAllowed == 0) {
    if (CSaveDataWorker* pWorker = GetSaveDataWorker()) pWorker->WaitUntilIdle();
    m_byLeaveAllowed = 1;
  }
  ReleaseScreenPack(&m_pPack);
}

// A quit request is ignored while m_byLeaveAllowed is 0, which lasts from the first step of
// StepSave to its last. Result 2 marks leaving by request; a normal end keeps the 0 set in Init.
bool CResultRoutine::IsFinished() {
  if (m_byLeaveAllowed != 0 && ResultLeaveRequested()) {
    m_iResult = 2;
    return true;
  }
  return m_dwState == kStateFinished;
}

// Clearing m_nSub starts the new state at its first step and also wipes the negative value with
// which the previous page ended.
void CResultRoutine::EnterState(uint32_t dwState) {
  m_dwState = dwState;
  m_nSub = 0;
}

// Music and picture fade side by side; kStateClosing waits until both have ended.
void CResultRoutine::StartClosing() {
  StopScreenMusic(kResultMusicFadeMs);
  StartScreenFade(1, kResultFadeSeconds);
  EnterState(kStateClosing);
}

void CResultRoutine::Commit() {
  CommitResults(m_aChara, GetGameFlow()->m_RewardsRecord, m_aHorse);
  m_byCommitted = 1;
}

// Does in one call what the pages do over many frames. Nobody can choose here, so weapons and
// horses go in through TakeIntoFreeSlot. The choice objects work on their own arrays, which are
// loaded first and copied back afterwards.
void CResultRoutine::TakeResultsWithoutPages() {
  const CGameFlow& flow = *GetGameFlow();
  const S_BATTLE_RESULT& result = flow.m_RewardsRecord;
  for (uint32_t p = 0; p < kResultPlayerCount; ++p) {
    if (m_adwCharacter[p] >= kCharaCount) continue;
    S_TALLY_COUNT count;
    count.Start(result.m_aScore[p]);
    count.Step(result.m_aScore[p], 0, true, &m_aChara[p], &m_adwLevelsGained[p]);
    const S_WEAPON_REWARD* pFirst = nullptr;
    const uint32_t dwWeapons = GetPlayerWeaponRewards(result, p, &pFirst);
    S_WEAPON_CHOICES& weapons = m_Weapons.m_Choices;
    weapons.Start(m_aChara[p].m_weaponSlots);
    for (uint32_t i = 0; i < dwWeapons; ++i) weapons.TakeIntoFreeSlot(pFirst[i]);
    std::copy(std::begin(weapons.m_aSlot), std::end(weapons.m_aSlot), m_aChara[p].m_weaponSlots);
    const int32_t nHorse = flow.m_aiHorse[p];
    // The flow's horse number may be negative or out of range, so it is checked before it is used
    // as an index; an empty horse record gets no growth.
    if (nHorse >= 0 && nHorse < static_cast<int32_t>(kHorseRecordCount) && !IsEmptyHorse(m_aHorse[nHorse])) {
      S_HORSE_GROWTH_COUNT growth;
      growth.Step(result.m_aHorseGrowth[p], 0, true, &m_aHorse[nHorse]);
    }
  }
  S_HORSE_CHOICES& horses = m_Horses.m_Choices;
  // Has to follow the player loop: the copy back at the end overwrites the whole of m_aHorse, so a
  // list started earlier would undo the growth just added.
  horses.Start(m_aHorse);
  const uint32_t dwHorses = CountHorseRewards(result);
  for (uint32_t i = 0; i < dwHorses; ++i) horses.TakeIntoFreeSlot(result.m_aHorse[i]);
  std::copy(std::begin(horses.m_aHorse), std::end(horses.m_aHorse), m_aHorse);
}

// The state is stepped before the widgets, so a panel opened by a page already advances in the
// same frame. The fade is updated last, so the states test its progress as of the previous frame.
void CResultRoutine::Update() {
  if (m_pPack == nullptr) return;
  switch (m_dwState) {
    case kStateStart:
      if (IsScreenFadeFinished() && m_Frame.m_nState == kWidgetShown) EnterState(kStateTally);
      break;
    case kStateTally:
      if ((m_nSub = m_Tally.Step(m_nSub)) < 0) EnterState(kStateSkills);
      break;
    case kStateSkills:
      if ((m_nSub = m_Skills.Step(m_nSub)) < 0) EnterState(kStateWeapons);
      break;
    case kStateWeapons:
      if ((m_nSub = m_Weapons.Step(m_nSub)) < 0) EnterState(kStateHorseGrowth);
      break;
    case kStateHorseGrowth:
      if ((m_nSub = m_Growth.Step(m_nSub)) < 0) {
        // With two players the four personal pages run through for player 0 and then start again
        // at the tally for player 1. Only after that does the shared horse page come.
        if (m_byTwoPlayers != 0 && m_dwPlayer == 0) {
          m_dwPlayer = 1;
          EnterState(kStateTally);
        } else {
          EnterState(kStateHorses);
        }
      }
      break;
    case kStateHorses:
      if ((m_nSub = m_Horses.Step(m_nSub)) < 0) EnterState(kStateUnlocks);
      break;
    case kStateUnlocks:
      if ((m_nSub = m_Unlocks.Step(m_nSub)) < 0) EnterState(kStateCommit);
      break;
    case kStateCommit:
      // The commit comes before the save question because StepSave stores GetGameData(), not the
      // working copies held here.
      Commit();
      if (m_dwPlayMode == 3) {
        EnterState(kStateSavePrompt);
      } else {
        StartClosing();
      }
      break;
    case kStateSavePrompt: {
      const int32_t nNext = StepSavePrompt(m_nSub);
      // 2 means save and 3 means do not save; lower values are steps of the question itself and
      // are kept in m_nSub.
      if (nNext == 2) {
        EnterState(kStateSave);
      } else if (nNext == 3) {
        StartClosing();
      } else {
        m_nSub = nNext;
      }
      break;
    }
    case kStateSave:
      if ((m_nSub = StepSave(m_nSub)) < 0) StartClosing();
      break;
    case kStateClosing:
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) EnterState(kStateFinished);
      break;
    default:
      break;
  }

  UpdatePortrait();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  m_Tally.Update();
  m_Skills.Update();
  m_Weapons.m_Sel.Update();
  m_Growth.Update();
  m_Horses.m_Sel.Update();
  m_Unlocks.Update();
  m_Frame.Update();
  m_Popup.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

void CResultRoutine::Draw() {
  if (m_pPack == nullptr) return;
  LayoutBackground();
  ResultQueue(PrimHeader(&m_aBackground[0]), sizeof(m_aBackground));
  if (m_nPortraitState != kWidgetHidden) ResultQueue(PrimHeader(&m_Portrait.m_Trans), sizeof(m_Portrait));
  if (CMessageBox* pBox = GetMessageBox()) pBox->Draw();
  m_Tally.Draw();
  m_Skills.Draw();
  m_Weapons.m_Sel.Draw();
  m_Growth.Draw();
  m_Horses.m_Sel.Draw();
  m_Unlocks.Draw();
  m_Frame.Draw();
  m_Popup.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  // Drawn after the flush so that the fade covers everything queued above.
  DrawScreenFade();
}

// Can be called repeatedly, since the image and the caption are set only when they differ from the
// current ones. Tally to horses take their title from the result pack, with the page number as the
// row; any other value is treated as the unlock page and takes the title strip of the stage
// picture.
void CResultRoutine::SetPageTitle(int32_t nPage) {
  if (nPage >= kResultPageTally && nPage <= kResultPageHorses) {
    if (m_nPageTitle != nPage) {
      m_Frame.SetTitleImage(&g_ResultAtlas[0], kResultTitleRows, m_pPack, static_cast<uint32_t>(nPage));
      m_nPageTitle = nPage;
    }
    if (m_byTwoPlayers != 0) {
      // Pages up to horse growth belong to one player, so with two players a caption tells whose
      // page it is; the shared pages close it.
      if (nPage <= kResultPageHorseGrowth) {
        if (m_Frame.m_nCaptionId != static_cast<int32_t>(m_dwPlayer)) {
          m_Frame.SetCaptionId(static_cast<int32_t>(m_dwPlayer), kResultCaptionX);
        }
      } else {
        m_Frame.CloseCaption();
      }
    }
    return;
  }
  if (m_nPageTitle != kResultPageUnlocks) {
    const CUiCommonResources* pCommon = GetUiCommonResources();
    m_Frame.SetTitleImage(&kUiStageTitleStrip, 1, pCommon != nullptr ? pCommon->m_pStagePicture : nullptr, 0);
    m_nPageTitle = kResultPageUnlocks;
  }
  if (m_byTwoPlayers != 0) m_Frame.CloseCaption();
}

// A portrait already on show changes player at once without opening again. In any other state,
// opening included, the animation starts from frame 0.
void CResultRoutine::OpenPortrait(uint32_t dwPlayer) {
  if (m_nPortraitState == kWidgetShown && m_dwPortraitPlayer == dwPlayer) return;
  m_dwPortraitPlayer = dwPlayer;
  if (m_nPortraitState != kWidgetShown) {
    m_nPortraitState = kWidgetOpening;
    m_nPortraitCounter = 0;
  }
}

void CResultRoutine::ClosePortrait() {
  if (m_nPortraitState != kWidgetHidden) {
    m_nPortraitState = kWidgetClosing;
    m_nPortraitCounter = 0;
  }
}

// The state moves on before the layout, so the last opening frame is already laid out as shown, at
// full size with the transform off. Once closing ends nothing is laid out, as Draw skips a hidden
// portrait.
void CResultRoutine::UpdatePortrait() {
  if (m_nPortraitState == kWidgetOpening) {
    if (++m_nPortraitCounter >= kPortraitOpenFrames) m_nPortraitState = kWidgetShown;
  } else if (m_nPortraitState == kWidgetClosing) {
    if (++m_nPortraitCounter >= kPortraitCloseFrames) m_nPortraitState = kWidgetHidden;
  }
  if (m_nPortraitState == kWidgetHidden) return;
  CPrimVSTrans2D& trans = m_Portrait.m_Trans;
  if (m_nPortraitState == kWidgetOpening) {
    trans.m_dwEnable = 1;
    trans.m_fScaleX = std::sin(static_cast<float>(m_nPortraitCounter) / static_cast<float>(kPortraitOpenFrames) *
                               std::numbers::pi_v<float> / 2.0f);
    trans.m_fScaleY = 1.0f;
    trans.m_fOffsetX = trans.m_fOffsetY = 0.0f;
  } else if (m_nPortraitState == kWidgetClosing) {
    const float afNoOffset[2] = {0.0f, 0.0f};
    SetTransZoomToTarget(&trans, afNoOffset, m_nPortraitCounter, kPortraitCloseFrames, 0.0f, 1.0f);
  } else {
    trans.m_dwEnable = 0;
    trans.m_fScaleX = trans.m_fScaleY = 1.0f;
    trans.m_fOffsetX = trans.m_fOffsetY = 0.0f;
  }
  m_Portrait.m_TransEnd.m_dwEnable = 0;
  const CUiCommonResources* pCommon = GetUiCommonResources();
  // The picture takes up 720 of 1024 texels each way, about 0.703 of the page. The mask keeps the
  // player number within the two pictures.
  SetSpritePackPage(&m_Portrait.m_Sprite,
                    pCommon != nullptr ? pCommon->m_apCharaPicture[m_dwPortraitPlayer & 1] : nullptr, 0,
                    720.0f / 1024.0f, 720.0f / 1024.0f);
  ui_prim::SetRect(&m_Portrait.m_Sprite, 40.0f, 0.0f, 760.0f, 720.0f);
}

// Lays the same stage picture down twice, the second time with another combine mode and an alpha
// of 192 out of 255, about 75 percent. The picture fills 1280 by 720 of a 2048 by 1024 page, hence
// 0.625 and about 0.703.
void CResultRoutine::LayoutBackground() {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const zeb2::CDX9TexContext* pStage = pCommon != nullptr ? pCommon->m_pStagePicture : nullptr;
  for (uint32_t i = 0; i < 2; ++i) {
    CPrimSprt& sprite = m_aBackground[i];
    SetSpritePackPage(&sprite, pStage, 0, 1280.0f / 2048.0f, 720.0f / 1024.0f);
    ui_prim::SetRect(&sprite, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  }
  m_aBackground[1].m_Prim.SetCombineMode(5);
  m_aBackground[1].m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, 192);
}

// Returns 0 or 1 while a question is open, 2 to save and 3 to skip. With a save file present, a
// first yes at step 0 swaps in the overwrite question and returns 1; a yes at step 1 passes over
// the file test and returns 2. A no at either step gives 3.
int32_t CResultRoutine::StepSavePrompt(int32_t nSub) {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) return 3;  // without the box the question cannot be asked: no save
  if (pBox->m_nState == kWidgetHidden && pBox->m_nAnswer == CMessageBox::kNoQuestion && nSub == 0) {
    ResultSetBoxText(pBox, kMessageSaveQuestion);
    ResultAskQuestion(pBox);
    pBox->m_nState = kWidgetShown;
    pBox->m_nCounter = 0;
    return 0;
  }
  if (pBox->m_nState != kWidgetShown ||
      (pBox->m_nAnswer != CMessageBox::kAccepted && pBox->m_nAnswer != CMessageBox::kDeclined)) {
    return nSub;
  }
  const bool bYes = pBox->m_nAnswer == CMessageBox::kAccepted;
  if (nSub == 0 && bYes && SaveFileExists()) {
    pBox->SetText(GetSystemMessageText(kMessageOverwrite), true);
    ResultAskQuestion(pBox);
    return 1;
  }
  // The answer is put back before closing because a new question is asked only when the box is
  // hidden and holds no question.
  pBox->m_nAnswer = CMessageBox::kNoQuestion;
  pBox->Close();
  return bYes ? 2 : 3;
}

// Steps: 0 bars leaving, 1 waits for the title and starts the write, 2 polls the worker, 3 reports
// success and 4 failure, and 5 falls to the default case, which allows leaving again and ends the
// state. Each path out must pass through that last step, or quit requests would stay ignored.
int32_t CResultRoutine::StepSave(int32_t nSub) {
  CMessageBox* pBox = GetMessageBox();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  switch (nSub) {
    case 0:
      SetPageTitle(kResultPageUnlocks);
      m_byLeaveAllowed = 0;
      return 1;
    case 1:
      if (!IsTitleShown()) return 1;
      // The order matters: the worker is given the data before the write command starts. A missing
      // worker or a failure in either call goes straight to the failure report.
      if (pWorker == nullptr || !pWorker->StoreGameData(*GetGameData()) ||
          !pWorker->Start(CSaveDataWorker::kCommandWrite)) {
        return 4;
      }
      return 2;
    case 2:
      if (pWorker == nullptr) return 4;
      if (pWorker->IsBusy()) return 2;
      return pWorker->GetResult() ? 3 : 4;
    case 3:
    case 4:
      if (pBox == nullptr) return 5;
      // The box from the save question may still be closing, so the report waits until it is
      // hidden. Returning nSub unchanged keeps 3 and 4 apart until the player confirms.
      if (pBox->m_nState == kWidgetHidden && pBox->m_nConfirmWait == CMessageBox::kConfirmNone) {
        char szReport[256];
        ResultSetBoxText(pBox, GetSaveReportText(GetSystemMessageText(nSub == 3 ? kMessageSaved : kMessageNotSaved),
                                                 szReport));
        pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
        pBox->m_dwConfirmPlayer = 0;
        pBox->m_dwConfirmFrames = 0;
        pBox->m_nState = kWidgetShown;
        pBox->m_nCounter = 0;
        return nSub;
      }
      if (pBox->m_nState == kWidgetShown && pBox->m_nConfirmWait == CMessageBox::kConfirmed) {
        pBox->m_nConfirmWait = CMessageBox::kConfirmNone;
        pBox->Close();
        return 5;
      }
      return nSub;
    default:
      m_byLeaveAllowed = 1;
      return -1;
  }
}

void RegisterResultRoutine() { RegisterRoutine<CResultRoutine>(kRoutineResult); }
