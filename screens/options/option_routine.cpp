/*
 * Runs the options screen as a state machine in which m_iPageState names the page that is updated
 * and drawn. The top menu reports a chosen page, EnterPage starts it, and a page that reports its
 * end leads back to the top menu, except that details goes back to display. The pages are handed
 * the same m_Command, so a page has to be finished with it before the next one enters. Each update
 * steps the fade, then the current page, then the shared parts. Without the option pack, Update
 * and Draw do nothing.
 */
#include "screens/options/option_routine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "platform/os.h"
#include "screens/front_end_pieces.h"
#include "screens/options/opt_values.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "screens/title/staff_routine.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/screen_fader.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kOptFadeSeconds = 0.25f;
constexpr float kOptPi = std::numbers::pi_v<float>;

// Missing game data counts as no story completed, which keeps the staff roll row out of the menu.
bool OptAnyStoryCompleted(const CGameData* pData) {
  if (pData == nullptr) return false;
  return std::any_of(std::begin(pData->m_aCampaignRecord), std::end(pData->m_aCampaignRecord),
                     [](const S_CAMPAIGN_RECORD& record) { return record.m_byCompleted != 0; });
}

}  // namespace

// --- the top menu -------------------------------------------------------------------------------

void COptTopMenu::Link(COptionRoutine* pOwner, COptCommand* pCommand) {
  // The menu uses m_pCommand without a null test, so Link has to run before the first Enter.
  m_pOwner = pOwner;
  m_pCommand = pCommand;
}

// Rebuilds the row list on each entry, so a story completed in the meantime is taken into account.
// iCursor is an index into the rows and is clamped: with five rows, 9 becomes 4.
void COptTopMenu::Enter(int32_t iCursor, bool bFadeIn) {
  m_iState = kOpening;
  m_byLeave = 0;
  m_iChosenPage = kOptPageTopMenu;
  m_byStaffRoll = 0;
  m_iItemCount = 0;
  for (int32_t iItem : {kOptRowGame, kOptRowKeyConfig, kOptRowSound, kOptRowSave, kOptRowDisplay}) {
    m_aiItem[m_iItemCount++] = iItem;
  }
  // The optional row goes last, so the indexes of the five fixed rows are the same with and
  // without it.
  if (OptAnyStoryCompleted(GetGameData())) m_aiItem[m_iItemCount++] = kOptRowStaffRoll;
  m_iCursor = std::clamp(iCursor, 0, m_iItemCount - 1);
  m_pCommand->ClearRows();
  for (int32_t i = 0; i < m_iItemCount; ++i) m_pCommand->AddRow(m_aiItem[i]);
  // No row is marked while the list opens; Update sets the cursor once the list is shown and the
  // fade is over.
  m_pCommand->SetCursor(0, CCommand::kNoCursor);
  m_pCommand->Open();
  ShowButtonGuideBack();
  // Only Init asks for the fade-in. On the way back from a page no new fade is started.
  if (bFadeIn) {
    CScreenFader::GetInstance().m_nDimState = CScreenFader::kDimNone;
    StartScreenFade(0, kOptFadeSeconds);
  }
}

// Steps the menu and returns true once, on the call that finds it closed. The two outputs are
// written on that call alone, so the caller must not rely on them after a false.
bool COptTopMenu::Update(uint8_t* pbyLeave, int32_t* piPage) {
  m_pCommand->Update();
  switch (m_iState) {
    case kOpening:
      if (IsScreenFadeFinished() && m_pCommand->IsShown()) {
        m_pCommand->SetCursor(0, m_iCursor);
        m_iState = kActive;
      }
      break;
    case kActive: {
      const int32_t iItem = m_aiItem[m_iCursor];
      // Player 1's decide button counts only on the key configuration row; on the other rows
      // player 0 alone decides.
      if (IsOptPressed(kOptBitDecide) || (iItem == kOptRowKeyConfig && IsOptPressed(kOptBitDecide, 1))) {
        PlayUiSe(kOptSeDecide, 1.0f);
        if (iItem == kOptRowStaffRoll) {
          m_byStaffRoll = 1;
          StartScreenFade(1, kOptFadeSeconds);
          m_iState = kStaffRoll;
        } else {
          // The row's item number is handed on unchanged as the page number for EnterPage, so the
          // kOptRow values of these rows must match their kOptPage values.
          m_byLeave = 0;
          m_iChosenPage = iItem;
          m_pCommand->Close(false);
          HideButtonGuide();
          m_iState = kClosing;
        }
      } else if (IsOptPressed(kOptBitBack)) {
        PlayUiSe(kOptSeBack, 1.0f);
        m_byLeave = 1;
        m_iChosenPage = kOptPageNone;
        m_pCommand->SetCursor(0, CCommand::kNoCursor);
        m_pCommand->Close(true);
        HideButtonGuide();
        StartScreenFade(1, kOptFadeSeconds);
        m_iState = kClosing;
      } else if (IsOptRepeat(kOptBitUp) || IsOptRepeat(kOptBitDown)) {
        const int32_t n = std::max(m_iItemCount, 1);
        const int32_t iOld = m_iCursor;
        // Adding n - 1 instead of subtracting 1 keeps the dividend from going negative: with five
        // rows, up from 0 gives 4 % 5 = 4, and down from 4 gives 5 % 5 = 0. Up wins if both repeat
        // in the same poll.
        m_iCursor = IsOptRepeat(kOptBitUp) ? (m_iCursor + n - 1) % n : (m_iCursor + 1) % n;
        if (m_iCursor != iOld) {
          PlayUiSe(kOptSeMove, 1.0f);
          m_pCommand->SetCursor(0, m_iCursor);
        }
      }
      break;
    }
    case kClosing:
      // Leaving the screen starts a fade while choosing a page does not, but one test serves both:
      // the list must be closed and no fade may still be running.
      if (IsScreenFadeFinished() && m_pCommand->IsClosed()) {
        *pbyLeave = m_byLeave;
        *piPage = m_iChosenPage;
        // kDone has no case of its own, so further calls return false until Enter starts the menu
        // again.
        m_iState = kDone;
        return true;
      }
      break;
    case kStaffRoll:
      // The roll starts only after the fade-out has ended, and it runs to its end inside this call
      // before the fade back in begins.
      if (IsScreenFadeFinished()) {
        PresentBlackFrame();
        PresentBlackFrame();
        if (m_byStaffRoll != 0) RunStaffRoll();
        m_byStaffRoll = 0;
        StartScreenFade(0, kOptFadeSeconds);
        m_iState = kAfterStaffRoll;
      }
      break;
    case kAfterStaffRoll:
      // The row list was never closed for the roll, so the menu goes on with its rows and cursor
      // as they were, without a new Enter.
      if (IsScreenFadeFinished()) m_iState = kActive;
      break;
    default:
      break;
  }
  return false;
}

void COptTopMenu::RunStaffRoll() {
  // The roll runs in a block of its own, outside the routine factory, which keeps the
  // options screen as its one current routine.
  void* pBlock = GameHeapAlloc(16, sizeof(CStaffRoutine));
  // Without memory the roll is left out and the caller carries on with the fade back in, so the
  // menu stays usable.
  if (pBlock == nullptr) {
    plat::OutputDebugStringA("options: the game heap has no room for the staff roll; it is skipped\n");
    return;
  }
  CStaffRoutine* pStaff = new (pBlock) CStaffRoutine();
  pStaff->m_iKind = kRoutineStaff;
  uint8_t bySkip = 1;
  pStaff->Init(&bySkip);
  pStaff->Run();
  pStaff->Release();
  delete pStaff;
}

// --- the background -----------------------------------------------------------------------------

void COptBackground::Setup() {
  const zeb2::CDX9TexContext* pPack = GetOptionPack();
  for (int32_t i = 0; i < 3; ++i) {
    CPrimSprt* pSprite = &m_Sprites.m_aSprt[i];
    InitPrimSprt(pSprite);
    SetSpriteAtlasEntry(g_OptionAtlas[i], pSprite, pPack);
    if (i == 0) ui_prim::SetRect(pSprite, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
    else ui_prim::SetRect(pSprite, 0.0f, 256.0f, 1024.0f, 720.0f);
    pSprite->m_fDepth = 0.9999f;
  }
  m_Sprites.m_aSprt[1].m_Prim.SetBlendIndex(6);
  m_Sprites.m_aSprt[2].m_Prim.SetBlendIndex(4);
  m_dwFrame = 0;
  // Sets frame 0's alpha and scroll position now, so the sprites are complete before the first
  // update.
  Animate();
}

// Derives the look from m_dwFrame alone and does not advance it; the screen's Update does. The
// alpha swings by 32 around 208 every 360 frames: 240 at frame 90, 176 at frame 270.
void COptBackground::Animate() {
  const float t = static_cast<float>(m_dwFrame % 360u);
  const float fAlpha = 32.0f * std::sin(2.0f * kOptPi * t / 360.0f) + 208.0f;
  m_Sprites.m_aSprt[1].m_dwColor = ui_prim::Rgba(255, 255, 255, static_cast<uint32_t>(std::clamp(fAlpha, 0.0f, 255.0f)));
  CPrimSprt* pScroll = &m_Sprites.m_aSprt[2];
  // U runs from 1 down towards 0 over 2700 frames, for example 0.75 at frame 675. The jump back to
  // 1 is one whole texture width, so it does not show on a wrapping texture. V sways by 0.125
  // either way over 6000 frames.
  const float fU = 1.0f - static_cast<float>(m_dwFrame % 2700u) / 2700.0f;
  const float fV = 0.125f * std::sin(2.0f * kOptPi * static_cast<float>(m_dwFrame % 6000u) / 6000.0f);
  ui_prim::SetUV(pScroll, fU, fV, fU + 2.0f, fV + 4.0f);
  pScroll->m_dwColor = ui_prim::Rgba(255, 255, 224, 255);
}

// The sprites are queued as one run of bytes from the first header, so m_Sprites must hold nothing
// but prims laid end to end.
void COptBackground::Draw() { QueueOptRange(PrimHeader(&m_Sprites.m_aSprt[0]), sizeof(m_Sprites)); }

// --- the screen ---------------------------------------------------------------------------------

void COptionRoutine::Init(void* /*pArgs*/) {
  m_iPageState = kOptPageNone;
  m_byFinished = 0;
  if (!LoadOptionPack()) {
    // Nothing to show: the screen ends at once and the options state goes on.
    m_byFinished = 1;
    return;
  }
  m_Frame.Reset(5);
  m_Frame.m_nState = 0;  // the intro
  // Any guide left showing is hidden first; m_TopMenu.Enter below then puts up the menu's own, so
  // this has to stay ahead of it.
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
    pGuide->m_nState = kWidgetHidden;
  }
  m_Background.Setup();
  m_TopMenu.Link(this, &m_Command);
  m_GamePage.Link(this, &m_Command);
  m_KeyConfigPage.Init(this, &m_Command, &m_Frame, &m_KeyList);
  m_SoundPage.Init(this, &m_Command);
  m_SavePage.Init(this, &m_Command);
  m_DisplayPage.Link(this, &m_Command);
  m_DetailPage.Link(this, &m_Command);
  // The detail tables are chosen from the hardware tier before any page can be entered.
  SelectDetailPresetTables(GetGpuTier(OptGetDeviceFacts()));
  // The key list: no phase, hidden, its rows and scroll marks laid out empty.
  m_KeyList.InitRows();
  m_KeyList.m_dwPhase = ~0u;
  m_KeyList.m_nState = kWidgetHidden;
  m_KeyList.Layout();
  m_KeyList.OnSetup();
  // The row list gets its images here, ahead of m_TopMenu.Enter, which fills and opens it.
  m_Command.Setup(GetOptionPack(), &g_OptionAtlas[6], &g_OptionAtlas[5], kOptionLabelRows, 400.0f);
  m_iPageState = kOptPageGame;
  m_byFinished = 0;
  m_TopMenu.Enter(0, true);
  ShowTitle(0);
  m_iPageState = kOptPageTopMenu;
}

void COptionRoutine::Release() {
  StopScreenMusic(0);
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  StopAllVibration();
  ReleaseOptionPack();
}

// Not a pure query: the result is set to 0 on the way to answering true, and is left alone until
// then.
bool COptionRoutine::IsFinished() {
  if (m_byFinished == 0) return false;
  m_iResult = 0;
  return true;
}

// Title cells as the callers use them: 0 top menu, 1 game, 2 key configuration, 3 sound, 4 save, 5
// for both display and details.
void COptionRoutine::ShowTitle(uint32_t dwCell) {
  m_Frame.SetTitleImage(&g_OptionAtlas[3], kOptionTitleCells, GetOptionPack(), dwCell);
}

void COptionRoutine::ReturnToTopMenu(int32_t iPage) {
  m_TopMenu.Enter(iPage, false);
  ShowTitle(0);
  m_iPageState = kOptPageTopMenu;
}

// iCursor matters only for the top menu; the other pages ignore it. m_iPageState changes last,
// after the page's own Enter.
void COptionRoutine::EnterPage(int32_t iPage, int32_t iCursor) {
  switch (iPage) {
    case kOptPageGame:
      m_GamePage.Enter();
      ShowTitle(1);
      break;
    case kOptPageSound:
      m_SoundPage.Enter();
      ShowTitle(3);
      break;
    case kOptPageSave:
      m_SavePage.Enter();
      ShowTitle(4);
      break;
    case kOptPageDisplay:
      m_DisplayPage.Enter();
      ShowTitle(5);
      break;
    case kOptPageDetails:
      m_DetailPage.Enter();
      ShowTitle(5);
      break;
    case kOptPageKeyConfig:
      m_KeyConfigPage.Enter();
      ShowTitle(2);
      break;
    case kOptPageTopMenu:
      m_TopMenu.Enter(iCursor, false);
      ShowTitle(0);
      break;
    // Nothing is entered here: the state alone makes UpdateCommon go back to the top menu at
    // m_iReturnPage.
    case kOptPageReturn:
      break;
    default:
      // An unknown page number leaves the current page and its title in place.
      return;
  }
  m_iPageState = iPage;
}

void COptionRoutine::Update() {
  if (GetOptionPack() == nullptr) return;
  UpdateScreenFade();
  ++m_Background.m_dwFrame;
  switch (m_iPageState) {
    case kOptPageGame:
      if (m_GamePage.Update()) ReturnToTopMenu(kOptPageGame);
      break;
    case kOptPageKeyConfig:
      if (m_KeyConfigPage.Update()) ReturnToTopMenu(kOptPageKeyConfig);
      break;
    case kOptPageSound:
      if (m_SoundPage.Update()) {
        // Stops the music test before the top menu takes over; the page's own Update does not
        // count as leaving it.
        m_SoundPage.Leave();
        ReturnToTopMenu(kOptPageSound);
      }
      break;
    case kOptPageSave:
      if (m_SavePage.Update()) ReturnToTopMenu(kOptPageSave);
      break;
    case kOptPageDisplay:
      switch (m_DisplayPage.Update()) {
        case COptDisplayPage::kToTopMenu:
          ReturnToTopMenu(kOptPageDisplay);
          break;
        case COptDisplayPage::kToDetails:
          EnterPage(kOptPageDetails, 0);
          break;
        default:
          break;
      }
      break;
    case kOptPageDetails:
      // Details was opened from the display page and goes back there, not to the top menu.
      if (m_DetailPage.Update()) EnterPage(kOptPageDisplay, 0);
      break;
    case kOptPageTopMenu: {
      uint8_t byLeave = 0;
      int32_t iPage = kOptPageTopMenu;
      if (m_TopMenu.Update(&byLeave, &iPage)) {
        if (byLeave != 0) m_byFinished = 1;
        else EnterPage(iPage, 0);
      }
      break;
    }
    default:
      break;
  }
  // Runs after the switch, so it already sees a page entered in this frame; that page's own Update
  // first runs in the next one.
  UpdateCommon();
}

void COptionRoutine::UpdateCommon() {
  m_Background.Animate();
  if (m_iPageState == kOptPageKeyConfig) {
    m_KeyList.Update();
    m_KeyConfigPage.UpdateHelpPanel();
  }
  // The panel is laid out even in the frame the sound page is entered, so its first draw has a
  // current layout.
  if (m_iPageState == kOptPageSound) m_SoundPage.LayoutPanel();
  if (m_iPageState == kOptPageReturn) ReturnToTopMenu(m_iReturnPage);
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
}

// Queues from back to front: the background, the page, then the title frame and the button guide.
// The message box goes under the key list but over the rows on the save and display pages.
void COptionRoutine::Draw() {
  if (GetOptionPack() == nullptr) return;
  m_Background.Draw();
  CMessageBox* pBox = GetMessageBox();
  switch (m_iPageState) {
    case kOptPageGame:
    case kOptPageTopMenu:
      m_Command.Draw();
      break;
    case kOptPageKeyConfig:
      if (pBox != nullptr) pBox->Draw();
      m_KeyList.Draw();
      m_KeyConfigPage.Draw();
      m_Command.Draw();
      break;
    case kOptPageSound:
      m_SoundPage.DrawPanel();
      m_Command.Draw();
      break;
    case kOptPageSave:
      m_Command.Draw();
      if (pBox != nullptr) pBox->Draw();
      break;
    case kOptPageDisplay:
      m_Command.Draw();
      if (pBox != nullptr) pBox->Draw();
      // The lock counts drawn frames, not updates: a value of 3 is used up after three draws of
      // this page and then stays at 0.
      if (DisplayInputLock() > 0) --DisplayInputLock();
      break;
    case kOptPageDetails:
      m_Command.Draw();
      if (DetailInputLock() > 0) --DetailInputLock();
      break;
    default:
      break;
  }
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // The queue is emptied before the fade is drawn, so the fade covers everything queued above.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterOptionScreen() { RegisterRoutine<COptionRoutine>(kRoutineOption); }
