/*
 * Runs the briefing and pause menu as a state machine. CreatePauseMenuObject makes the single menu
 * and its map scene, Open prepares one showing, and Update then advances the current state once a
 * frame before updating the widgets, until its result tells the caller how the menu ended. Within
 * a state, m_nStep counts the phases, many of which start a widget opening or closing and wait for
 * it to finish. The player and command picked in the main list (m_nChooser, m_nChosen) steer the
 * later states, and Draw paints the layers from back to front.
 */
#include "screens/pause/pause_menu.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/screen_fade.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/battle_texts.h"
#include "battle/troops/player_info.h"
#include "platform/input.h"
#include "screens/save_report.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"
#include "view/briefing/briefing_scene.h"
#include "view/core/view_set.h"

namespace {

// Menu input bits.
constexpr uint64_t kPuBitColour = InputBit(1);
constexpr uint64_t kPuBitCancel = InputBit(2);
constexpr uint64_t kPuBitConfirm = InputBit(3);
constexpr uint64_t kPuBitDetail = InputBit(6);
constexpr uint64_t kPuBitPause = InputBit(8);
constexpr uint64_t kPuBitUp = InputBit(11);
constexpr uint64_t kPuBitDown = InputBit(12);

// Menu sounds.
constexpr uint32_t kPuSePanelClosed = 0;
constexpr uint32_t kPuSeCursor = 1;
constexpr uint32_t kPuSeDecide = 2;
constexpr uint32_t kPuSeCancel = 3;
constexpr uint32_t kPuSeJoin = 10;

constexpr uint32_t kPuPauseMusicTrack = 29;
constexpr uint32_t kPuLabelStripCursor = 61;
constexpr uint32_t kPuLabelStripOther = 90;
constexpr uint32_t kPuLabelRows = 19;
constexpr uint32_t kPuPageTitleEntry = 89;
constexpr uint32_t kPuPageTitleRows = 12;
constexpr float kPuCaptionX = 568.0f;

// Button-guide texts.
constexpr uint32_t kPuGuideSubList = 4;
constexpr uint32_t kPuGuideMainBriefing = 15;
constexpr uint32_t kPuGuideMainPause = 16;
constexpr uint32_t kPuGuideSubListColour = 17;
constexpr uint32_t kPuGuideWeaponInfo = 21;
constexpr uint32_t kPuGuideHorseInfo = 22;

// System-message rows.
constexpr uint32_t kPuRowJoined = 2;
constexpr uint32_t kPuRowLeave = 3;
constexpr uint32_t kPuRowSavesLeft = 4;
constexpr uint32_t kPuRowSaveQuestion = 5;
constexpr uint32_t kPuRowQuitBriefing = 6;
constexpr uint32_t kPuRowQuitBattle = 7;
constexpr uint32_t kPuRowSaved = 58;
constexpr uint32_t kPuRowNotSaved = 59;

// The one menu, owned here; null before creation and after release.
CPauseMenu* g_pPuPauseMenu = nullptr;
// The registered page handler, which is not owned. It may be null, in which case a page state ends
// at once.
IPauseMenuPages* g_pPuPages = nullptr;

void PuPlaySE(uint32_t dwId) { PlayUiSe(dwId, 1.0f); }

bool PuLeaveNow() {
  IRoutineHost* pHost = GetRoutineHost();
  // Without a routine host no quit request is seen.
  return pHost != nullptr && pHost->IsQuitRequested();
}

void PuShowGuide(uint32_t dwText) {
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(dwText, false);
}

int32_t PuBoxState() {
  const CMessageBox* pBox = GetMessageBox();
  // A missing message box counts as hidden, so code waiting for a free box is not held up.
  return pBox != nullptr ? pBox->m_nState : kWidgetHidden;
}

// The text of a system-message row with its "%01d" replaced by one digit.
void PuFormatCount(char* pszOut, size_t nSize, const char* pszRow, int32_t nCount) {
  size_t n = 0;
  // One byte is kept for the terminator, which is written in every case, so nSize must be at least
  // 1.
  for (const char* p = pszRow; *p != 0 && n + 1 < nSize; ++p) {
    if (std::strncmp(p, "%01d", 4) == 0) {
      // Only one digit fits, so the count is clamped to 0..9: 12 is shown as 9.
      pszOut[n++] = static_cast<char>('0' + (nCount < 0 ? 0 : nCount > 9 ? 9 : nCount));
      // Skips three characters; the loop's own increment skips the fourth.
      p += 3;
      continue;
    }
    pszOut[n++] = *p;
  }
  pszOut[n] = 0;
}

}  // namespace

void RegisterPauseMenuPages(IPauseMenuPages* pPages) { g_pPuPages = pPages; }
IPauseMenuPages* GetPauseMenuPages() { return g_pPuPages; }

CPauseMenu::CPauseMenu() = default;
CPauseMenu::~CPauseMenu() = default;

// Reads the mode, stage and players from the game flow, which must already exist, and creates the
// map scene. A failure here leaves the menu usable without a map.
void CPauseMenu::Prepare() {
  const CGameFlow* pFlow = GetGameFlow();
  m_nGameMode = pFlow->m_iMode;
  m_nStage = pFlow->m_iStage;
  // A valid character id in the second place is what makes this a game for two players.
  m_bTwoPlayers = pFlow->m_aiCharacterId[1] >= 0 && pFlow->m_aiCharacterId[1] < static_cast<int32_t>(kCharaCount);
  CBattleViewSet* pSet = GetBattleViewSet();
  // Remembered so that ReleaseScene gives the briefing view back only if it was set up.
  m_bMenuScene = pSet != nullptr && pSet->SetupBriefingView();
  // An existing scene is kept, so a repeated call does not allocate a second one.
  if (m_pScene != nullptr || !m_bMenuScene || m_nStage < 0 || m_nStage >= static_cast<int32_t>(kBriefingStageCount))
    return;
  // The block comes from the game heap and the object is built in place, so ReleaseScene has to
  // call the destructor and free the block itself.
  void* pBlock = GetGameHeap().AllocAligned(sizeof(CBriefingScene), 16);
  if (pBlock == nullptr) return;
  m_pScene = new (pBlock) CBriefingScene();
  if (!m_pScene->Load()) m_pScene->Unload();  // an unloaded map draws nothing
}

// Unloads the scene before destroying and freeing it, then releases the briefing view. The pointer
// and flag are cleared, so a second call does nothing.
void CPauseMenu::ReleaseScene() {
  if (m_pScene != nullptr) {
    m_pScene->Unload();
    m_pScene->~CBriefingScene();
    GetGameHeap().Free(m_pScene);
    m_pScene = nullptr;
  }
  if (m_bMenuScene) {
    if (CBattleViewSet* pSet = GetBattleViewSet(); pSet != nullptr) pSet->ReleaseBriefingScene();
    m_bMenuScene = false;
  }
}

// Builds the command list for the open mode, with up to eight entries. The command that leaves the
// menu (start or back) must stay last, because MainListInput sends the pause button to the last
// entry.
void CPauseMenu::BuildMainList() {
  m_nItemCount = 0;
  auto add = [this](int32_t n) { m_anItems[m_nItemCount++] = n; };
  if (m_nOpenMode == 0) {
    for (int32_t n : {kCmdCharacterBriefing, kCmdConditions, kCmdMissions, kCmdBattleInfo, kCmdObjective}) add(n);
    if (m_bTwoPlayers) add(kCmdLeave);
    add(kCmdQuit);
    add(kCmdStart);
  } else if (m_nOpenMode == 1) {
    for (int32_t n : {kCmdCharacterPause, kCmdConditions, kCmdMissions, kCmdBattleInfo, kCmdBattleLog}) add(n);
    // The save command is offered only while saves are left.
    if (GetGameModeState().m_nSavesLeft > 0) add(kCmdInterimSave);
    add(kCmdQuit);
    add(kCmdBack);
  } else {
    for (int32_t n : {kCmdCharacterPause, kCmdConditions, kCmdMissions, kCmdBattleInfo, kCmdBattleLog, kCmdBack}) add(n);
  }
  m_anCursor[0] = m_anCursor[1] = 0;
  m_abReady[0] = m_abReady[1] = false;
  m_nChosen = kCmdNone;
  m_nChooser = kNoChooser;
}

// Uses m_nChooser to look up the horse, so it has to run after the main list has set the choosing
// player.
void CPauseMenu::BuildSubList() {
  m_nSubCount = 0;
  if (m_nOpenMode == 0) {
    for (int32_t n : {kCmdWeapon, kCmdHorse, kCmdSkills}) m_anSubItems[m_nSubCount++] = n;
  } else {
    m_anSubItems[m_nSubCount++] = kCmdWeaponInfo;
    const int32_t p = m_nChooser == 1 ? 1 : 0;
    const int32_t nHorse = GetGameFlow()->m_aiHorse[p];
    // Without a horse in the range 0..7 the entry is left out, which shortens the list to two.
    if (nHorse >= 0 && nHorse <= 7) m_anSubItems[m_nSubCount++] = kCmdHorseInfo;
    m_anSubItems[m_nSubCount++] = kCmdSkills;
  }
  m_nSubChosen = kCmdNone;
  m_nSubCursor = 0;
}

void CPauseMenu::RemoveInterimSaveCommand() {
  for (int32_t i = 0; i < m_nItemCount; ++i) {
    if (m_anItems[i] != kCmdInterimSave) continue;
    for (int32_t j = i; j + 1 < m_nItemCount; ++j) m_anItems[j] = m_anItems[j + 1];
    --m_nItemCount;
    // The entries behind the gap have moved up, so the old cursor positions may name other
    // commands; both start again at the top.
    m_anCursor[0] = m_anCursor[1] = 0;
    m_abReady[0] = m_abReady[1] = false;
    return;
  }
}

// Resets everything a previous showing left behind and starts the fade-in. The order matters:
// lists before the map that reads them, and map setup before its intro.
void CPauseMenu::Open(int32_t nMode) {
  m_nOpenMode = nMode;
  m_bOpening = true;
  m_bClosing = false;
  // A second player can join only from the briefing, and only while there is one player.
  m_bJoinAllowed = nMode == 0 && !m_bTwoPlayers;
  m_bJoinRequested = m_bJoinShown = m_bPlayerLeft = m_bQuit = false;
  m_bLeaveNowCheck = true;
  m_bJoinIndicatorShown = false;

  // The players' troops (player 2's only when there are two players).
  const CPlayerInfo& info = GetPlayerInfo();
  // kTroopCount is outside the valid troop indices, so it yields no marker for an absent second
  // player.
  int32_t anTroop[2] = {info.m_Player[0].m_nTroop, m_bTwoPlayers ? info.m_Player[1].m_nTroop : int32_t{kTroopCount}};
  BuildPauseBattleLists(&m_Lists, GetBattleState(), anTroop);
  BuildMainList();

  m_Backdrop.Setup(this);
  m_Header.m_pOwner = m_Status.m_pOwner = this;
  m_WeaponInfo.m_pOwner = m_HorseInfo.m_pOwner = this;
  m_Header.m_nState = m_Status.m_nState = m_WeaponInfo.m_nState = m_HorseInfo.m_nState = kWidgetHidden;
  // The map keeps a pointer to m_Lists and builds its markers from it at once, so the lists must
  // be filled by now.
  m_Map.Setup(m_pScene, m_nStage, nMode, &m_Lists);
  if (g_pPuPages != nullptr) g_pPuPages->Setup(*this);

  const CUiCommonResources* pHolder = GetUiCommonResources();
  m_Command.Setup(GetUiSheet(pHolder), &g_UiAtlas[kPuLabelStripCursor], &g_UiAtlas[kPuLabelStripOther], kPuLabelRows, 0.0f);
  m_Command.m_byTwoPlayers = m_bTwoPlayers ? 1 : 0;
  // Game modes 2..7 select frame layouts 0..5 (mode 5 gives 3); other modes use layout 0.
  const int32_t nLayout = m_nGameMode >= 2 && m_nGameMode <= 7 ? m_nGameMode - 2 : 0;
  m_Frame.Reset(nLayout);
  m_Frame.m_nState = 0;  // the frame's intro
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Setup(0.0f, 0.0f, 0.0f, 0.0f);
  m_Popup.m_dwState = CBitListPopup::kStateHidden;
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->m_nState = kWidgetHidden;

  m_nStep = m_nStepFrames = 0;
  m_nState = kStateOpening;
  StartScreenFade(0, 0.25f);
  SetMainTitle();
  if (m_bTwoPlayers) m_Frame.CloseCaption();
  // Has to follow m_Map.Setup, which would put the camera back to its default and cancel the
  // intro.
  m_Map.StartIntro();

  // Mode 1 leaves the music alone; SetState stops it under the same condition when the menu
  // closes.
  if (nMode == 0 || nMode == 2) RequestScreenMusic(kPuPauseMusicTrack, true);
}

// Enters a state at step 0 with a cleared frame count, which the Step methods rely on. Entering
// the closing state also starts the fade-out and blocks any further join request.
void CPauseMenu::SetState(int32_t nState) {
  if (nState == kStateClosing) {
    if (m_nOpenMode == 0 || m_nOpenMode == 2) StopScreenMusic(200);
    m_bClosing = true;
    StartScreenFade(1, 0.25f);
  }
  m_nState = nState;
  m_nStep = 0;
  m_nStepFrames = 0;
}

// Returns 0 while the menu runs, 1 when it closed normally, 2 for quit, 3 when a player joins and
// 4 when a player leaves.
int32_t CPauseMenu::Update() {
  // A quit request ends the menu at once, without a fade. StepInterimSave turns this check off so
  // that a write in progress is not cut short.
  if (m_bLeaveNowCheck && PuLeaveNow()) return 2;

  if (m_bJoinAllowed && !m_bOpening && !m_bClosing && !m_bQuit && !m_bJoinShown) {
    // The second player's pause button or F12 asks to join. The request is remembered here and
    // shown below once the message box is free, for example after a question has been closed.
    if (!m_bJoinRequested && ((GetInputRecord(1).pressed & kPuBitPause) != 0 || IsKeyPressed(plat::DIK_F12))) {
      PuPlaySE(kPuSeJoin);
      m_Frame.SetSubValue(1);
      m_bJoinRequested = true;
    }
    if (m_bJoinRequested && PuBoxState() == kWidgetHidden) {
      // Set before the state changes so that the message is entered once per opening.
      m_bJoinShown = true;
      SetState(kStateJoinMessage);
    }
  }

  int32_t nResult = 0;
  switch (m_nState) {
    case kStateOpening: StepOpening(); break;
    case kStateMainMenu: StepMainMenu(); break;
    case kStateCharacterMenu: StepCharacterMenu(); break;
    case kStateJoinMessage: StepJoinMessage(); break;
    case kStateLeaveConfirm: {
      bool bYes = false;
      StepConfirm(kPuRowLeave, 280.0f, 720.0f, &bYes);
      // The answer is only noted here; it becomes the result once the fade-out has ended.
      if (bYes) m_bPlayerLeft = true;
      break;
    }
    case kStateInterimSave: StepInterimSave(); break;
    case kStateQuitConfirm: {
      bool bYes = false;
      StepConfirm(m_nOpenMode == 0 ? kPuRowQuitBriefing : kPuRowQuitBattle, 240.0f, 800.0f, &bYes);
      if (bYes) m_bQuit = true;
      break;
    }
    case kStateWeaponInfo: StepInformation(false); break;
    case kStateHorseInfo: StepInformation(true); break;
    case kStateClosing:
      if (IsScreenFadeFinished()) SetState(kStateClosed);
      break;
    case kStateClosed:
      // Quitting outranks leaving, and leaving outranks joining, when more than one flag is set.
      if (m_bQuit) return 2;
      if (m_bPlayerLeft) return 4;
      if (m_bJoinRequested) return 3;
      nResult = 1;
      break;
    default:
      // Page states share one step method, which passes the state number on to the page handler.
      if (m_nState >= kStateFirstPage && m_nState <= kStateLastPage) StepPage();
      break;
  }

  // The widgets run after the state step, so what it started takes effect in the same frame.
  m_Backdrop.Update();
  m_Status.Update();
  m_WeaponInfo.Update();
  m_HorseInfo.Update();
  m_Header.Update();
  m_Map.Update();
  // After the map's update, so that labels are projected with this frame's camera.
  if (g_pPuPages != nullptr) g_pPuPages->Update(*this);
  m_Command.Update();
  m_Frame.Update();
  m_Popup.Update();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Update();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Update();
  UpdateScreenFade();
  return nResult;
}

void CPauseMenu::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  m_Backdrop.Draw();
  // The backdrop is sent out before the map, whose 3D drawing would otherwise come ahead of the
  // queued 2D.
  if (pQueue != nullptr) pQueue->Flush();
  m_Map.Draw();
  m_Status.Draw();
  m_Header.Draw();
  if (g_pPuPages != nullptr) g_pPuPages->DrawPlates(*this);
  m_WeaponInfo.Draw();
  m_HorseInfo.Draw();
  if (g_pPuPages != nullptr) g_pPuPages->DrawPages(*this);
  m_Command.Draw();
  m_Frame.Draw();
  m_Popup.Draw();
  if (CMessageBox* pBox = GetMessageBox(); pBox != nullptr) pBox->Draw();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Draw();
  // Everything queued goes out before the fade, so the fade covers the whole menu.
  if (pQueue != nullptr) pQueue->Flush();
  DrawScreenFade();
}

// ---- command menu, titles, guides ----

void CPauseMenu::FillCommand(const int32_t* pnItems, int32_t nCount) {
  m_Command.m_nItemCount = nCount;
  for (int32_t i = 0; i < nCount && i < CCommand::kMaxItems; ++i) {
    m_Command.m_aItem[i].m_nId = pnItems[i];
    m_Command.m_aItem[i].m_byEnabled = 1;
  }
}

void CPauseMenu::OpenCommand() {
  m_Command.m_nState = kWidgetOpening;
  m_Command.m_byCloseHeader = 1;
}

// A closed command list ends with its header kept or fully hidden, depending on the flag, so code
// waiting for the close accepts both states. A list that is already closed is left as it is.
void CPauseMenu::CloseCommand(bool bKeepHeader) {
  m_Command.m_byCloseHeader = bKeepHeader ? 0 : 1;
  if (m_Command.m_nState != kWidgetHidden && m_Command.m_nState != CCommand::kClosedHeaderKept)
    m_Command.m_nState = kWidgetClosing;
}

void CPauseMenu::ShowMainGuide() { PuShowGuide(m_nOpenMode == 1 ? kPuGuideMainPause : kPuGuideMainBriefing); }

void CPauseMenu::SetMainTitle() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  m_Frame.SetTitleImage(&kUiStageTitleStrip, 1, pHolder != nullptr ? pHolder->m_pStagePicture : nullptr, 0);
}

void CPauseMenu::SetPageTitle(uint32_t dwRow) {
  m_Frame.SetTitleImage(&g_UiAtlas[kPuPageTitleEntry], kPuPageTitleRows, GetUiSheet(GetUiCommonResources()), dwRow);
  // The caption names the choosing player, so it needs two players and a known chooser.
  if (m_bTwoPlayers && m_nChooser < 2) m_Frame.SetCaptionId(m_nChooser, kPuCaptionX);
}

void CPauseMenu::FreezeCursor(bool bFreeze) {
  m_Command.m_byFreezeShown = bFreeze ? 1 : 0;
  if (bFreeze) m_Command.m_dwShownFrames = 0;
}

// Brings back the cursor that StepMainMenu hid when the other player made a choice. A player who
// is ready has no cursor, so none is restored for them.
void CPauseMenu::RestoreOtherCursor() {
  if (!m_bTwoPlayers || m_nChooser >= 2) return;
  const int32_t nOther = 1 - m_nChooser;
  if (!m_abReady[nOther]) m_Command.SetCursor(nOther, m_anCursor[nOther]);
}

bool CPauseMenu::HasSecondColour() const {
  const int32_t p = m_nChooser == 1 ? 1 : 0;
  return GetGameFlow()->m_aCharacter[p].m_dwLevel >= 24;
}

// ---- states 0 to 2 ----

void CPauseMenu::StepOpening() {
  if (!IsScreenFadeFinished()) return;
  m_bOpening = false;
  m_Header.Open();
  FillCommand(m_anItems, m_nItemCount);
  // A ready player's cursor stays hidden until that player cancels.
  m_Command.SetCursor(0, m_abReady[0] ? CCommand::kNoCursor : m_anCursor[0]);
  m_Command.SetCursor(1, m_bTwoPlayers && !m_abReady[1] ? m_anCursor[1] : CCommand::kNoCursor);
  OpenCommand();
  ShowMainGuide();
  // The join indicator is set up once per opening, not on each return to the main list.
  if (m_bJoinAllowed && !m_bJoinIndicatorShown) {
    m_Frame.SetSubValue(0);
    m_bJoinIndicatorShown = true;
  }
  SetState(kStateMainMenu);
}

// Step 0 waits until the list is shown, step 1 takes input and step 2 waits for the list to close
// before the next state begins.
void CPauseMenu::StepMainMenu() {
  if (m_nStep == 0) {
    if (m_Command.m_nState == kWidgetShown) m_nStep = 1;
    return;
  }
  if (m_nStep == 1) {
    MapControl();
    MainListInput();
    if (m_nChosen == kCmdNone) return;
    if (m_bTwoPlayers && m_nChooser < 2) m_Command.SetCursor(1 - m_nChooser, CCommand::kNoCursor);
    HideButtonGuide();
    switch (m_nChosen) {
      case kCmdStart:
      case kCmdBack:
        CloseCommand(false);
        SetState(kStateClosing);
        return;
      // The two questions and the save keep the list on screen beneath the message box, so they
      // change state without closing it.
      case kCmdQuit: SetState(kStateQuitConfirm); return;
      case kCmdLeave: SetState(kStateLeaveConfirm); return;
      case kCmdInterimSave: SetState(kStateInterimSave); return;
      default: break;
    }
    // Built here and not in StepCharacterMenu, which is entered again after each sub-page; the
    // sub-cursor therefore survives the return.
    if (m_nChosen == kCmdCharacterBriefing || m_nChosen == kCmdCharacterPause) BuildSubList();
    CloseCommand(m_nChosen == kCmdCharacterBriefing || m_nChosen == kCmdCharacterPause);
    m_Header.Close();
    m_nStep = 2;
    return;
  }
  if (m_Command.m_nState != CCommand::kClosedHeaderKept && m_Command.m_nState != kWidgetHidden) return;
  if (m_nChosen == kCmdCharacterBriefing || m_nChosen == kCmdCharacterPause) {
    SetState(kStateCharacterMenu);
  } else if (m_nChosen >= kCmdConditions && m_nChosen <= kCmdBattleLog) {
    // Commands 2..6: title rows 2..6, states 7..11.
    SetPageTitle(static_cast<uint32_t>(m_nChosen));
    SetState(m_nChosen + 5);
  } else {
    SetState(kStateOpening);
  }
}

// Turns and zooms the map from the players' camera sticks, then from the keys. Values 64..190 are
// the dead zone, so 191 turns by pi / 256, or a full circle in 512 frames. With two players both
// sticks count, and their steps add up.
void CPauseMenu::MapControl() {
  const float fStep = CPauseMapView::kTurnStep;
  const int32_t nPlayers = m_bTwoPlayers ? 2 : 1;
  for (int32_t p = 0; p < nPlayers; ++p) {
    const S_INPUT_RECORD& r = GetInputRecord(static_cast<uint32_t>(p));
    if (r.cameraX > 190) m_Map.Turn(fStep);
    else if (r.cameraX < 64) m_Map.Turn(-fStep);
    if (r.cameraY > 190) m_Map.Zoom(+1);
    else if (r.cameraY < 64) m_Map.Zoom(-1);
  }
  // The keys, once a frame. Player 1's key map may bind the same keys to the camera
  // stick (the default one does); an axis the stick already moved this frame is not
  // moved again by them.
  const S_INPUT_RECORD& first = GetInputRecord(0);
  const bool bTurnFree = first.cameraX >= 64 && first.cameraX <= 190;
  const bool bZoomFree = first.cameraY >= 64 && first.cameraY <= 190;
  if (bTurnFree) {
    if (IsKeyDown(plat::DIK_NEXT)) m_Map.Turn(fStep);
    else if (IsKeyDown(plat::DIK_DELETE)) m_Map.Turn(-fStep);
  }
  if (bZoomFree) {
    if (IsKeyDown(plat::DIK_HOME)) m_Map.Zoom(+1);
    else if (IsKeyDown(plat::DIK_END)) m_Map.Zoom(-1);
  }
}

// Reads each player's input into anChoice, settles the ready rule for two players and then
// publishes one command with its chooser.
void CPauseMenu::MainListInput() {
  const int32_t nPlayers = m_bTwoPlayers ? 2 : 1;
  const bool bKeyboard = GetMenuInputSeen() != 0;
  const int32_t nLast = m_nItemCount - 1;
  int32_t anChoice[2] = {kCmdNone, kCmdNone};
  for (int32_t p = 0; p < nPlayers && nLast >= 0; ++p) {
    // With keyboard input the second player is skipped until the first is ready, so the players
    // take turns.
    if (p == 1 && bKeyboard && !m_abReady[0]) continue;
    const S_INPUT_RECORD& r = GetInputRecord(static_cast<uint32_t>(p));
    // A reference, so the changes below go straight into the stored cursor.
    int32_t& nCursor = m_anCursor[p];
    if (nCursor < 0 || nCursor > nLast) nCursor = 0;
    // A ready player can only take the readiness back.
    if (m_abReady[p]) {
      if ((r.pressed & kPuBitCancel) != 0) {
        PuPlaySE(kPuSeCancel);
        m_Command.SetCursor(p, nCursor);
        m_abReady[p] = false;
      }
      continue;
    }
    // The pause button confirms when the cursor is already on the last entry; elsewhere it only
    // moves the cursor there. Two presses therefore leave the menu from any entry.
    if ((r.pressed & kPuBitConfirm) != 0 || ((r.pressed & kPuBitPause) != 0 && nCursor == nLast)) {
      PuPlaySE(kPuSeDecide);
      anChoice[p] = m_anItems[nCursor];
    } else if ((r.pressed & kPuBitCancel) != 0 && m_nOpenMode == 1) {
      PuPlaySE(kPuSeDecide);
      nCursor = nLast;
      m_Command.SetCursor(p, nCursor);
      anChoice[p] = m_anItems[nCursor];
    }
    if (anChoice[p] == kCmdNone) {
      // Up and down wrap around: with seven entries, up from 0 goes to 6 and down from 6 goes to
      // 0.
      const int32_t nOld = nCursor;
      if ((r.pressed & kPuBitPause) != 0) nCursor = nLast;
      else if ((r.repeat & kPuBitUp) != 0) nCursor = nCursor == 0 ? nLast : nCursor - 1;
      else if ((r.repeat & kPuBitDown) != 0) nCursor = nCursor == nLast ? 0 : nCursor + 1;
      if (nCursor != nOld) {
        PuPlaySE(kPuSeCursor);
        m_Command.SetCursor(p, nCursor);
      }
    }
    if (m_bTwoPlayers && anChoice[p] == kCmdStart) {
      m_abReady[p] = true;
      // The first player has just become ready, so the skip above no longer holds. Stopping here
      // keeps the same key press from counting for the second player too.
      if (bKeyboard) break;
    }
  }
  // The battle starts only when both are ready; the first to choose waits.
  if (m_bTwoPlayers) {
    for (int32_t p = 0; p < 2; ++p) {
      // If the first player picks start alone, the choice is dropped and the cursor hidden. When
      // the second player picks it later, both are ready and that choice stands.
      if (anChoice[p] == kCmdStart && !(m_abReady[0] && m_abReady[1])) {
        anChoice[p] = kCmdNone;
        m_Command.SetCursor(p, CCommand::kNoCursor);
      }
    }
  }
  m_nChosen = kCmdNone;
  m_nChooser = kNoChooser;
  // The lower player number wins when both choose in the same frame.
  for (int32_t p = 0; p < 2; ++p) {
    if (anChoice[p] == kCmdNone) continue;
    m_nChosen = anChoice[p];
    m_nChooser = p;
    break;
  }
}

// Step 0 opens the sub-list and focuses the map, step 1 reads input, and step 2 waits for the list
// to close and then goes to the chosen view or back to the main list.
void CPauseMenu::StepCharacterMenu() {
  const int32_t p = m_nChooser == 1 ? 1 : 0;
  if (m_nStep == 0) {
    // Marker group 3 holds the players' troops. An inactive marker means there is no troop to
    // focus on, so the camera stays where it is.
    if (S_MAP_MARKER* pMarker = m_Map.GetMarker(3, p); pMarker != nullptr && pMarker->m_bActive) {
      m_Map.FocusOn(pMarker->m_fX, pMarker->m_fZ, 0.0f, 0.0f, 0.0f, 30);
      pMarker->m_nLook = S_MAP_MARKER::kLookHighlighted;
    }
    // Dims the markers to 0.35 in eleven updates; the highlighted one keeps its full opacity.
    m_Map.m_fMarkerStep = -0.0625f;
    m_Map.m_fMarkerGoal = 0.35f;
    SetPageTitle(m_nChosen == kCmdCharacterBriefing ? 0 : 1);
    m_Status.Open(p);
    FillCommand(m_anSubItems, m_nSubCount);
    if (m_nSubCursor < 0 || m_nSubCursor >= m_nSubCount) m_nSubCursor = 0;
    m_Command.SetCursor(p, m_nSubCursor);
    m_Command.SetCursor(1 - p, CCommand::kNoCursor);
    OpenCommand();
    // Step 2 tells a choice from a cancel by this value, so it is cleared on each entry.
    m_nSubChosen = kCmdNone;
    PuShowGuide(m_nOpenMode == 0 && HasSecondColour() ? kPuGuideSubListColour : kPuGuideSubList);
    m_nStep = 1;
    return;
  }
  if (m_nStep == 1) {
    if (m_Command.m_nState == kWidgetShown) SubListInput();
    return;
  }
  if (m_Command.m_nState != CCommand::kClosedHeaderKept && m_Command.m_nState != kWidgetHidden) return;
  if (m_nSubChosen != kCmdNone) {
    // Sub-commands 12..16 are states 12..16; the pages' titles are rows 7..9 (the
    // information views set rows 10 and 11 themselves).
    if (m_nSubChosen <= kCmdSkills) SetPageTitle(static_cast<uint32_t>(m_nSubChosen - 5));
    SetState(m_nSubChosen);
    return;
  }
  // Reached after a cancel: undoes the focus, dimming, highlight and title from step 0 before the
  // main list returns.
  m_Map.ResetView();
  m_Map.m_fMarkerStep = 0.0625f;
  m_Map.m_fMarkerGoal = 1.0f;
  if (S_MAP_MARKER* pMarker = m_Map.GetMarker(3, p); pMarker != nullptr && pMarker->m_bActive)
    pMarker->m_nLook = S_MAP_MARKER::kLookNormal;
  SetMainTitle();
  if (m_bTwoPlayers) m_Frame.CloseCaption();
  SetState(kStateOpening);
}

void CPauseMenu::SubListInput() {
  const int32_t p = m_nChooser == 1 ? 1 : 0;
  const S_INPUT_RECORD& r = GetInputRecord(static_cast<uint32_t>(p));
  if ((r.pressed & kPuBitConfirm) != 0) {
    PuPlaySE(kPuSeDecide);
    m_nSubChosen = m_anSubItems[m_nSubCursor];
    m_Status.Close();
    // Choosing drops the header because another view follows; cancelling keeps it for the main
    // list.
    CloseCommand(false);
    HideButtonGuide();
    // Moves the focused map aside for the view that follows.
    m_Map.PullBack();
    m_nStep = 2;
    return;
  }
  if ((r.pressed & kPuBitCancel) != 0) {
    PuPlaySE(kPuSeCancel);
    m_Status.Close();
    CloseCommand(true);
    HideButtonGuide();
    m_nStep = 2;
    return;
  }
  if ((r.pressed & kPuBitColour) != 0 && m_nOpenMode == 0 && HasSecondColour()) {
    PuPlaySE(kPuSeDecide);
    S_CHARA_RECORD& record = GetGameFlow()->m_aCharacter[p];
    // Switches between variants 0 and 1 directly in the game flow's record, so the change stays
    // when the menu is cancelled.
    record.m_dwVariant = (record.m_dwVariant + 1) % 2;
    return;
  }
  // BuildSubList adds at least two entries, so the last index is at least 1 and the wrap holds.
  const int32_t nLast = m_nSubCount - 1;
  const int32_t nOld = m_nSubCursor;
  if ((r.repeat & kPuBitUp) != 0) m_nSubCursor = m_nSubCursor == 0 ? nLast : m_nSubCursor - 1;
  else if ((r.repeat & kPuBitDown) != 0) m_nSubCursor = m_nSubCursor == nLast ? 0 : m_nSubCursor + 1;
  if (m_nSubCursor != nOld) {
    PuPlaySE(kPuSeCursor);
    m_Command.SetCursor(p, m_nSubCursor);
  }
}

// ---- states 3 to 6, 15 and 16 ----

void CPauseMenu::StepJoinMessage() {
  CMessageBox* pBox = GetMessageBox();
  // With no box to show the message, the menu closes at once; the join request still decides the
  // result.
  if (pBox == nullptr) {
    SetState(kStateClosing);
    return;
  }
  if (m_nStep == 0) {
    if (pBox->m_nState != kWidgetHidden) return;
    pBox->Setup(384.0f, 328.0f, 512.0f, 64.0f);
    std::snprintf(m_szText, sizeof(m_szText), "%s", GetSystemMessageText(kPuRowJoined));
    pBox->SetText(m_szText, false);
    pBox->m_nState = kWidgetOpening;
    pBox->m_nCounter = 0;
    m_nStep = 1;
    return;
  }
  if (pBox->m_nState != kWidgetShown) return;
  // Frames count only while the box is fully shown, so its opening does not shorten the message.
  if (++m_nStepFrames > kJoinMessageFrames) {
    pBox->Close();
    SetState(kStateClosing);
  }
}

void CPauseMenu::AskQuestion(const char* pszText, float fX, float fW, bool bOnYes) {
  // The interim save passes m_szText itself, and formatting a buffer into itself is undefined, so
  // the copy is skipped then.
  if (pszText != m_szText) std::snprintf(m_szText, sizeof(m_szText), "%s", pszText);
  CMessageBox* pBox = GetMessageBox();
  FreezeCursor(true);
  pBox->Setup(fX, 264.0f, fW, 192.0f);
  pBox->SetText(pszText, true);
  // Clears the previous answer, which the next step would otherwise take for a new one.
  pBox->m_nAnswer = CMessageBox::kWaiting;
  pBox->m_nCursor = bOnYes ? 0 : 1;
  // The player who chose the command is the one who answers.
  pBox->m_dwPlayer = m_nChooser == 1 ? 1u : 0u;
  pBox->m_byCancelAllowed = 1;
  pBox->m_nState = kWidgetOpening;
  pBox->m_nCounter = 0;
}

// Asks a question with the cursor on no. Yes sets *pbOnYes for that one call and starts closing;
// no returns to the main list once the box has gone. A missing box counts as no.
void CPauseMenu::StepConfirm(int32_t nRow, float fX, float fW, bool* pbOnYes) {
  CMessageBox* pBox = GetMessageBox();
  if (pBox == nullptr) {
    SetState(kStateMainMenu);
    return;
  }
  if (m_nStep == 0) {
    if (pBox->m_nState != kWidgetHidden) return;
    AskQuestion(GetSystemMessageText(static_cast<uint32_t>(nRow)), fX, fW, false);
    m_nStep = 1;
    return;
  }
  if (m_nStep == 1) {
    // Values below kAccepted mean that no answer has been given yet.
    if (pBox->m_nState != kWidgetShown || pBox->m_nAnswer < CMessageBox::kAccepted) return;
    if (pBox->m_nAnswer == CMessageBox::kAccepted) {
      *pbOnYes = true;
      SetState(kStateClosing);
      pBox->Close();
      return;
    }
    ShowMainGuide();
    pBox->Close();
    m_nStep = 2;
    return;
  }
  if (pBox->m_nState != kWidgetHidden) return;
  FreezeCursor(false);
  RestoreOtherCursor();
  SetState(kStateMainMenu);
}

// The steps do not run in numeric order: 0 asks, 1 reads the answer, 2 returns after a no, 3
// starts the write, 4 waits for it, 6 and 7 report success or failure, and 5 closes the list and
// reopens it.
void CPauseMenu::StepInterimSave() {
  CMessageBox* pBox = GetMessageBox();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  if (pBox == nullptr) {
    SetState(kStateMainMenu);
    return;
  }
  switch (m_nStep) {
    case 0: {
      if (pBox->m_nState != kWidgetHidden) return;
      const int32_t nSaves = GetGameModeState().m_nSavesLeft;
      m_szText[0] = 0;
      // Unlimited saves leave the count out, so the text starts with the question.
      if (nSaves != kSavesUnlimited)
        PuFormatCount(m_szText, sizeof(m_szText), GetSystemMessageText(kPuRowSavesLeft), nSaves);
      const size_t n = std::strlen(m_szText);
      // The limit of strncat excludes the terminator, hence the extra - 1.
      std::strncat(m_szText, GetSystemMessageText(kPuRowSaveQuestion), sizeof(m_szText) - n - 1);
      AskQuestion(m_szText, 280.0f, 720.0f, true);
      m_nStep = 1;
      return;
    }
    case 1:
      if (pBox->m_nState != kWidgetShown || pBox->m_nAnswer < CMessageBox::kAccepted) return;
      pBox->Close();
      if (pBox->m_nAnswer == CMessageBox::kAccepted) {
        // No early exit from here until step 5, so the write and its report can finish.
        m_bLeaveNowCheck = false;
        m_nStep = 3;
      } else {
        ShowMainGuide();
        m_nStep = 2;
      }
      return;
    case 2:
      if (pBox->m_nState != kWidgetHidden) return;
      FreezeCursor(false);
      RestoreOtherCursor();
      SetState(kStateMainMenu);
      return;
    case 3: {
      // The same box shows the report later, so the question has to be gone first.
      if (pBox->m_nState != kWidgetHidden) return;
      CGameData* pData = GetGameData();
      // The capture comes before the store, which hands the game data to the worker.
      pData->m_InterimSave.Capture();
      // Each part runs only if the one before succeeded; a missing worker, a failed store or a
      // failed start all lead to the failure report in step 7.
      const bool bStarted =
          pWorker != nullptr && pWorker->StoreGameData(*pData) && pWorker->Start(CSaveDataWorker::kCommandWrite);
      m_nStep = bStarted ? 4 : 7;
      m_nStepFrames = 0;
      return;
    }
    case 4:
      // Step 4 is entered only after the worker has started, so it is used here without a null
      // test.
      if (pWorker->IsBusy()) return;
      m_nStep = pWorker->GetResult() ? 6 : 7;
      m_nStepFrames = 0;
      return;
    case 6:
    case 7:
      // The frame count serves as a flag here: 0 means the report still has to be set up, 1 that
      // it awaits confirmation. That is why it is cleared before entering these steps.
      if (m_nStepFrames == 0) {
        if (pBox->m_nState != kWidgetHidden) return;
        pBox->Setup(280.0f, 264.0f, 720.0f, 192.0f);
        char szReport[256];
        // Copied into the member buffer because szReport is gone after this call.
        std::snprintf(m_szText, sizeof(m_szText), "%s",
                      GetSaveReportText(GetSystemMessageText(m_nStep == 6 ? kPuRowSaved : kPuRowNotSaved), szReport));
        pBox->SetText(m_szText, false);
        pBox->m_nConfirmWait = CMessageBox::kConfirmWaiting;
        pBox->m_dwConfirmPlayer = m_nChooser == 1 ? 1u : 0u;
        pBox->m_dwConfirmFrames = 0;
        pBox->m_nState = kWidgetOpening;
        pBox->m_nCounter = 0;
        m_nStepFrames = 1;
        return;
      }
      if (pBox->m_nConfirmWait != CMessageBox::kConfirmed) return;
      pBox->Close();
      FreezeCursor(false);
      CloseCommand(true);
      m_nStep = 5;
      return;
    case 5:
      // The entry is removed once the list is off screen, so the visible list does not change.
      // This also follows a failed write, so one opening offers the save once.
      if (m_Command.m_nState != CCommand::kClosedHeaderKept && m_Command.m_nState != kWidgetHidden) return;
      m_bLeaveNowCheck = true;
      RemoveInterimSaveCommand();
      SetState(kStateOpening);
      return;
    default:
      SetState(kStateMainMenu);
      return;
  }
}

// Shows the weapon or horse panel in the same three steps: open it, read input, then wait until it
// has closed.
void CPauseMenu::StepInformation(bool bHorse) {
  const int32_t p = m_nChooser == 1 ? 1 : 0;
  const CGameFlow* pFlow = GetGameFlow();
  if (m_nStep == 0) {
    if (bHorse) {
      m_HorseInfo.Show(pFlow->m_aiHorse[p], 400.0f, 184.0f, false);
    } else {
      const uint32_t dwSlot = pFlow->m_aCharacter[p].m_dwCurrentSlot;
      // A slot number out of range falls back to slot 0.
      m_WeaponInfo.Show(p, dwSlot < kCharaWeaponSlotCount ? static_cast<int32_t>(dwSlot) : 0, 392.0f, 256.0f, false);
    }
    PuPlaySE(kPuSeCancel);
    PuShowGuide(bHorse ? kPuGuideHorseInfo : kPuGuideWeaponInfo);
    SetPageTitle(bHorse ? 11 : 10);
    m_nStep = 1;
    return;
  }
  if (m_nStep == 1) {
    const int32_t nPanelState = bHorse ? m_HorseInfo.m_nState : m_WeaponInfo.m_nState;
    if (nPanelState != kWidgetShown) return;
    const S_INPUT_RECORD& r = GetInputRecord(static_cast<uint32_t>(p));
    if ((r.pressed & kPuBitCancel) != 0) {
      PuPlaySE(kPuSePanelClosed);
      if (bHorse) m_HorseInfo.Close();
      else m_WeaponInfo.Close();
      HideButtonGuide();
      m_nStep = 2;
      return;
    }
    // Tests the held state, so the popup is requested in each frame while the button stays down.
    if ((r.held & kPuBitDetail) != 0) {
      if (bHorse) {
        const int32_t nHorse = m_HorseInfo.m_nSlot;
        if (nHorse >= 0 && nHorse < static_cast<int32_t>(kHorseRecordCount))
          m_Popup.OpenFromMask11(&GetGameData()->m_aHorseRecord[nHorse]);
      } else {
        m_Popup.OpenFromMask10(&pFlow->m_aCharacter[p].m_weaponSlots[m_WeaponInfo.m_nSlot]);
      }
    }
    return;
  }
  const int32_t nPanelState = bHorse ? m_HorseInfo.m_nState : m_WeaponInfo.m_nState;
  // Waits for the popup as well as the panel, so neither overlaps the sub-list when it reopens.
  if (nPanelState == kWidgetHidden && m_Popup.m_dwState == CBitListPopup::kStateHidden)
    SetState(kStateCharacterMenu);
}

// The page handler returns its next step number, or -1 when the page is done. Without a handler
// the page is done at once.
void CPauseMenu::StepPage() {
  const int32_t nStep = g_pPuPages != nullptr ? g_pPuPages->Step(*this, m_nState, m_nStep) : -1;
  if (nStep != -1) {
    m_nStep = nStep;
    return;
  }
  // States up to 11 were opened from the main list and return there; higher ones came from the
  // character sub-list.
  if (m_nState <= 11) {
    SetMainTitle();
    if (m_bTwoPlayers) m_Frame.CloseCaption();
    SetState(kStateOpening);
  } else {
    SetState(kStateCharacterMenu);
  }
}

// ---- the one menu ----

CPauseMenu* GetPauseMenu() { return g_pPuPauseMenu; }

bool CreatePauseMenuObject() {
  // A second call keeps the existing menu and does not prepare it again.
  if (g_pPuPauseMenu != nullptr) return true;
  void* pBlock = GetGameHeap().AllocAligned(sizeof(CPauseMenu), 16);
  if (pBlock == nullptr) return false;
  g_pPuPauseMenu = new (pBlock) CPauseMenu();
  // Prepare reports no failure: the menu exists even when its map could not be created.
  g_pPuPauseMenu->Prepare();
  return true;
}

void ReleasePauseMenuObject() {
  if (g_pPuPauseMenu == nullptr) return;
  // The scene has to be released first, because the defaulted destructor does not free it.
  g_pPuPauseMenu->ReleaseScene();
  g_pPuPauseMenu->~CPauseMenu();
  GetGameHeap().Free(g_pPuPauseMenu);
  g_pPuPauseMenu = nullptr;
}
