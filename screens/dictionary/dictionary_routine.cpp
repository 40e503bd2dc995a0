/*
 * Runs the dictionary screen as one mode at a time: the top menu, or one of five category pages.
 * Init loads the data and the texture pack, then connects the pages to the shared lists, popup and
 * dimmer. Each frame Update steps the shared pieces, then the current mode, and finally lays
 * everything out for Draw. A page that reports true leads back to the menu, while the menu's own
 * result either picks a page or sets the flag that IsFinished turns into a result.
 */
#include "screens/dictionary/dictionary_routine.h"

#include "app/game_data_notice.h"
#include "app/screen_fade.h"
#include "engine/system/debug_print.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/draw/prim_queue.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/menu_sound.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kDicFadeSeconds = 0.25f;
constexpr uint32_t kDicMusicFadeMs = 200;
constexpr uint32_t kDicGuideTopMenu = 4;
constexpr int32_t kDicFrameLayoutMode = 4;

constexpr uint32_t kDicRowItems = 1, kDicRowTitles = 2, kDicRowItemsOther = 4;
// One title cell for each mode, 0 to 5; EnterMode passes the mode itself as the cell.
constexpr uint32_t kDicTitleCells = 6;

bool IsDicLeaveNow() {
  // With no host there is nobody to ask, which counts as no quit request.
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

}  // namespace

// --- top menu -------------------------------------------------------------------------

void CDicTopMenu::Setup(CDictionaryRoutine* pOwner) {
  m_pOwner = pOwner;
  m_dwState = kIdle;
  m_Command.Setup(GetDictionaryTexturePack(), &DictionaryAtlasRow(kDicRowItems), &DictionaryAtlasRow(kDicRowItemsOther),
                  kCategories, 0.0f);
  m_Command.m_nItemCount = kCategories;
  for (uint32_t i = 0; i < kCategories; ++i) {
    S_COMMAND_ITEM& item = m_Command.m_aItem[i];
    item = S_COMMAND_ITEM{};
    item.m_nId = static_cast<int32_t>(i);
    item.m_fLabelWidth = item.m_fHighlightWidth = m_Command.m_fLabelWidth;
    item.m_byEnabled = 1;
  }
  // No row is marked until the menu has slid in; Update sets cursor 0 once the widget reports
  // kWidgetShown.
  m_Command.m_anCursor[0] = m_Command.m_anCursor[1] = CCommand::kNoCursor;
}

void CDicTopMenu::Open(uint32_t dwCursor, bool bFadeIn) {
  m_dwState = kOpening;
  // Anything outside 0..4 falls back to the first row. That includes the wrapped value EnterMode
  // passes when the mode before was kModeTop: 0 - 1 is 0xFFFFFFFF as unsigned.
  m_dwCursor = dwCursor < kCategories ? dwCursor : 0;
  m_Command.m_nState = kWidgetOpening;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kDicGuideTopMenu, false);
  if (bFadeIn) StartScreenFade(0, kDicFadeSeconds);
}

// Writes pdwResult only in the frame that returns true, so the caller must not read it before. The
// choice waits in m_dwResult while the closing animation runs.
bool CDicTopMenu::Update(uint32_t* pdwResult) {
  // The widget moves first, so the state tests below see where it stands in this frame.
  m_Command.Update();
  switch (m_dwState) {
    case kOpening:
      if (m_Command.m_nState == kWidgetShown) {
        m_Command.SetCursor(0, static_cast<int32_t>(m_dwCursor));
        m_dwState = kChoosing;
      }
      break;
    case kChoosing:
      // Confirm is tested before back, and back before the cursor keys, so one frame acts on one
      // of them even if several arrive together.
      if (IsPadDownTriggered(0)) {
        PlayMenuConfirmSound();
        m_dwResult = m_dwCursor;
        HideButtonGuide();
        m_Command.m_nState = kWidgetClosing;
        m_dwState = kClosing;
      } else if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwResult = kLeave;
        // Backing out ends the whole screen, so the music and the picture fade as well. A
        // confirmed category skips both because its page opens within the same screen.
        m_Command.SetCursor(0, CCommand::kNoCursor);
        m_Command.m_nState = kWidgetClosing;
        HideButtonGuide();
        StopScreenMusic(kDicMusicFadeMs);
        StartScreenFade(1, kDicFadeSeconds);
        m_dwState = kClosing;
      } else if (IsDicUpRepeated() || IsDicDownRepeated()) {
        PlayMenuCursorSound();
        // Up wins when both directions repeat in one frame. The cursor wraps: up from 0 gives 4,
        // and down from 4 gives 0.
        if (IsDicUpRepeated()) {
          m_dwCursor = m_dwCursor == 0 ? kCategories - 1 : m_dwCursor - 1;
        } else {
          m_dwCursor = m_dwCursor + 1 >= kCategories ? 0 : m_dwCursor + 1;
        }
        m_Command.SetCursor(0, static_cast<int32_t>(m_dwCursor));
      }
      break;
    case kClosing:
      // The rows slide out and the header turns away before the menu counts as closed.
      if (m_Command.m_nState == kWidgetHidden) {
        // Draw leaves the menu out from here on, since it skips a menu in kIdle.
        m_dwState = kIdle;
        *pdwResult = m_dwResult;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

// --- routine --------------------------------------------------------------------------

CDictionaryRoutine::CDictionaryRoutine() {
  m_iResult = kRoutineResultRunning;
  m_PicturePage.m_dwState = CDicLinkBrowser::kInactive;
  // The count itself is one past the last index, so no record is selected yet; the term page below
  // starts in the same way.
  m_PicturePage.m_dwRecord = kDicPictureCount;
  m_TermPage.m_dwState = CDicLinkBrowser::kInactive;
  m_TermPage.m_dwTerm = kDicTermCount;
  m_Backdrop.m_dwState = CDicBackdrop::kHidden;
  m_Dimmer.m_dwState = CDicDimmer::kHidden;
}

// Hands out pointers to this object and its members, so the object must stay at its address
// afterwards. On a failure m_bReady stays false, which keeps Update and Draw idle, and m_bFailed
// makes IsFinished end the routine.
void CDictionaryRoutine::Init(void* /*pArgs*/) {
  m_bReady = false;
  CDictionaryData* pData = CDictionaryData::Create();
  if (pData == nullptr || !pData->Load()) {
    zeb2::DebugPrintf("dictionary: the dictionary file cannot be read; back to the title\n");
    // The notice names the file, so it is given only when the data object exists and its Load
    // failed, not when the object could not be made.
    if (pData != nullptr) TellUnreadableGameData(EGameDataUse::kScreen, "dictionary", kDictionaryFileId);
    m_bFailed = true;
    return;
  }
  // Must come before m_TopMenu.Setup and EnterMode, which both pass the loaded pack on.
  if (!LoadDictionaryTexturePack()) {
    zeb2::DebugPrintf("dictionary: the dictionary pictures cannot be read; back to the title\n");
    TellUnreadableGameData(EGameDataUse::kScreen, "dictionary", kDictionaryPackFileId);
    m_bFailed = true;
    return;
  }
  m_Frame.Reset(kDicFrameLayoutMode);
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  m_Backdrop.Start();
  m_LinkList.Init(this, &m_Dimmer);
  m_Popup.Init();
  m_ItemList.InitItemList(this);
  m_Dimmer.Init();
  m_TopMenu.Setup(this);
  m_ChapterPage.Init(&m_Popup, &m_LinkList);
  m_PersonPage.Init(&m_ItemList, &m_Popup, &m_LinkList);
  m_PicturePage.Init(&m_ItemList, &m_Popup, &m_LinkList);
  m_TermPage.Init(&m_ItemList, &m_Popup, &m_LinkList);
  m_SetPage.Init(&m_Popup, &m_LinkList);

  // EnterMode opens the menu on row m_dwMode - 1, so starting from kModeChapters (1) puts the
  // cursor on row 0.
  m_dwMode = kModeChapters;
  m_bLeave = false;
  EnterMode(kModeTop, true);

  if (IsScreenMusicPlaying()) StopScreenMusic(kDicMusicFadeMs);
  RequestScreenMusic(kDictionaryMusicTrack, true);
  StartScreenFade(0, kDicFadeSeconds);
  m_bReady = true;
}

// Also copes with an Init that stopped early: freeing the pack does nothing without a holder, and
// the data is destroyed only if it exists.
void CDictionaryRoutine::Release() {
  StopScreenMusic(0);
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  FreeDictionaryTexturePack();
  if (GetDictionaryData() != nullptr) CDictionaryData::Destroy();
  m_bReady = false;
}

// The order decides the result when several conditions hold: a failed Init beats a quit request,
// and a quit request beats leaving through the menu. m_iResult is left alone while the screen goes
// on.
bool CDictionaryRoutine::IsFinished() {
  if (m_bFailed) {
    m_iResult = kResultFailed;
    return true;
  }
  if (IsDicLeaveNow()) {
    m_iResult = kResultQuit;
    return true;
  }
  if (m_bLeave) {
    m_iResult = kResultLeft;
    return true;
  }
  return false;
}

void CDictionaryRoutine::EnterMode(uint32_t dwMode, bool bFadeIn) {
  switch (dwMode) {
    case kModeTop:
      // m_dwMode still holds the mode being left, so the cursor returns to its category: coming
      // from kModeTerms (4) opens row 3. This is why m_dwMode is assigned only at the end.
      m_TopMenu.Open(m_dwMode - 1, bFadeIn);
      break;
    case kModeChapters:
      m_ChapterPage.Enter();
      break;
    case kModePersons:
      m_PersonPage.Enter();
      break;
    case kModePictures:
      m_PicturePage.Enter();
      break;
    case kModeTerms:
      m_TermPage.Enter();
      break;
    case kModeSets:
      m_SetPage.Open();
      break;
    default:
      // An unknown mode changes neither the title nor m_dwMode.
      return;
  }
  m_Frame.SetTitleImage(&DictionaryAtlasRow(kDicRowTitles), kDicTitleCells, GetDictionaryTexturePack(), dwMode);
  m_dwMode = dwMode;
}

void CDictionaryRoutine::Update() {
  if (!m_bReady) return;
  UpdateScreenFade();
  m_Backdrop.Step();
  m_Dimmer.Step();
  m_LinkList.StepLinkMode();
  m_Popup.Step();
  switch (m_dwMode) {
    case kModeTop: {
      uint32_t dwResult = 0;
      if (m_TopMenu.Update(&dwResult)) {
        if (dwResult == CDicTopMenu::kLeave) {
          m_bLeave = true;
        } else {
          // Categories 0..4 become modes 1..5. kLeave is 5 and has to be caught first, as it would
          // give mode 6.
          EnterMode(dwResult + 1, false);
        }
      }
      break;
    }
    case kModeChapters:
      if (m_ChapterPage.Update()) EnterMode(kModeTop, false);
      break;
    case kModePersons:
      if (m_PersonPage.Update()) EnterMode(kModeTop, false);
      break;
    case kModePictures:
      if (m_PicturePage.Update()) EnterMode(kModeTop, false);
      break;
    case kModeTerms:
      if (m_TermPage.Update()) EnterMode(kModeTop, false);
      break;
    case kModeSets:
      if (m_SetPage.Update()) EnterMode(kModeTop, false);
      break;
    default:
      break;
  }
  // Runs after the mode switch, so a page entered in this frame is laid out before it is drawn.
  UpdateMembers();
}

void CDictionaryRoutine::UpdateMembers() {
  m_Backdrop.Update();
  m_Dimmer.Update();
  m_ChapterPage.Layout();
  m_PersonPage.Layout();
  // The item list belongs to no single page, so it is updated here on behalf of the picture or
  // term page, and only while that page is active.
  if (m_PicturePage.m_dwState != CDicLinkBrowser::kInactive) {
    m_ItemList.Update();
    m_PicturePage.m_Panel.Layout();
  }
  if (m_TermPage.m_dwState != CDicLinkBrowser::kInactive) {
    m_ItemList.Update();
    m_TermPage.m_Panel.Layout();
  }
  m_SetPage.Layout();
  // The list moves only in these three modes and with at least one row. Draw asks more loosely,
  // excluding just kModeHidden and kModePopup, so any further mode would show the list as last
  // laid out.
  const uint32_t dwLinkMode = m_LinkList.m_dwMode;
  if ((dwLinkMode == CDicList::kModeOpenRequested || dwLinkMode == CDicList::kModeCloseRequested ||
       dwLinkMode == CDicList::kModeOpen) &&
      m_LinkList.m_dwRowCount != 0) {
    m_LinkList.Update();
  }
  m_Popup.Layout();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
}

// The call order is the layering: the dimmer comes after the pages but before the link list and
// popup, which therefore stay undimmed.
void CDictionaryRoutine::Draw() {
  if (!m_bReady) return;
  m_Backdrop.Draw();
  if (m_TopMenu.m_dwState != CDicTopMenu::kIdle) m_TopMenu.m_Command.Draw();
  m_ChapterPage.Draw();
  m_PersonPage.Draw();
  if (m_PicturePage.m_dwState != CDicLinkBrowser::kInactive) {
    m_ItemList.Draw();
    m_PicturePage.m_Panel.Draw();
  }
  if (m_TermPage.m_dwState != CDicLinkBrowser::kInactive) {
    m_ItemList.Draw();
    m_TermPage.m_Panel.Draw();
  }
  m_SetPage.Draw();
  m_Dimmer.Draw();
  const uint32_t dwLinkMode = m_LinkList.m_dwMode;
  if (dwLinkMode != CDicList::kModeHidden && dwLinkMode != CDicList::kModePopup && m_LinkList.m_dwRowCount != 0) {
    m_LinkList.Draw();
  }
  m_Popup.Draw();
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // Queued primitives go out before the fade is drawn, so that it lies over them.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterDictionaryRoutine() { RegisterRoutine<CDictionaryRoutine>(kRoutineDictionary); }
