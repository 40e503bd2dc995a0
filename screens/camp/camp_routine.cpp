/*
 * Runs the camp screen as a small mode machine: a two-entry top menu leads to an officer page or a
 * horse page, and each page returns to the menu when its update reports that it is done. Init
 * loads the texture pack first, because the menu, titles and backdrop all take images from it, and
 * a failed load turns Update and Draw into no-ops until IsFinished reports the failure. The pages
 * borrow the camp's own list and popup, so Update steps the active mode first and the shared
 * widgets after it. Release undoes this with the pack last.
 */
#include "screens/camp/camp_routine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/game_heap.h"
#include "app/game_data_notice.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/camp/camp_bank_switch.h"
#include "screens/camp/camp_input.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "sound/voices/voice_manager.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kCampFadeSeconds = 0.25f;
constexpr uint32_t kCampMusicFadeMs = 200;
constexpr int32_t kCampFrameLayoutMode = 3;
constexpr uint32_t kCampGlowSheetPage = 17;
// Passed to SetBlendIndex, so it selects how the glows blend, not how they are sampled.
constexpr uint32_t kCampGlowFilter = 1;
// Centre x and y of each glow, in the 1280 by 720 space the backdrop fills.
constexpr float kCampGlowCentre[2][2] = {{1160.0f, 264.0f}, {382.0f, 268.0f}};

// The camp's texture pack, held in a block of the game heap while a camp runs.
struct S_CAMP_HOLDER {
  zeb2::CDX9TexContext* pPack = nullptr;  // one counted reference
};
S_CAMP_HOLDER* g_pCampHolder = nullptr;

// Gives back the pack reference before the block that holds it. Without a holder it does nothing,
// so Init can call it both before loading and after a failed load.
void FreeCampHolder() {
  if (g_pCampHolder == nullptr) return;
  if (g_pCampHolder->pPack != nullptr) zeb2::CDX9System::ReleaseResource(g_pCampHolder->pPack);
  g_pCampHolder->pPack = nullptr;
  DestroyInHeap(&g_pCampHolder);
}

// Without a routine host no quit can be requested, so the answer is false.
bool IsCampLeaveNow() {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

}  // namespace

void RegisterCampRoutine() { RegisterRoutine<CCampRoutine>(kRoutineCamp); }

// Lends the pack without adding a reference: the pointer must not be used after FreeCampHolder.
// Null means that there is no holder or that its load failed, and Init treats both the same.
zeb2::CDX9TexContext* GetCampTexturePack() { return g_pCampHolder != nullptr ? g_pCampHolder->pPack : nullptr; }

CCampRoutine::CCampRoutine() {
  m_iResult = kRoutineResultRunning;
  InitPrimSprt(&m_Backdrop);
  InitPrimSprt(&m_aGlow[0]);
  InitPrimSprt(&m_aGlow[1]);
}

void CCampRoutine::Init(void* /*pArgs*/) {
  m_bFailed = false;
  // Drops a pack left by an earlier run, which overwriting the holder pointer would leak.
  FreeCampHolder();
  g_pCampHolder = MakeInHeap<S_CAMP_HOLDER>();
  if (g_pCampHolder != nullptr) g_pCampHolder->pPack = LoadUiTexturePack(kCampPackFileId);
  if (GetCampTexturePack() == nullptr) {
    plat::OutputDebugStringA("camp: texture pack 40 cannot be read; back to the title\n");
    // The unreadable-data notice is given only when the holder exists; without one, the heap
    // allocation failed and the file was never tried.
    if (g_pCampHolder != nullptr) TellUnreadableGameData(EGameDataUse::kScreen, "camp", kCampPackFileId);
    FreeCampHolder();
    m_bFailed = true;
    return;
  }
  zeb2::CDX9TexContext* pPack = GetCampTexturePack();
  // Without a record the camp has no character bank (the sound test's bank sounds stay silent).
  if (CreateBankSwitch() == nullptr) plat::OutputDebugStringA("camp: no room for the sound-bank record\n");

  if (CMessageBox* pBox = GetMessageBox()) pBox->Reset();
  m_Frame.Reset(kCampFrameLayoutMode);
  m_Frame.m_nState = 0;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;

  m_Command.Setup(pPack, &g_CampAtlas[kCampAtlasMenuImages], &g_CampAtlas[kCampAtlasMenuImagesOther],
                  kCampMenuImageRows, 0.0f);
  m_List.m_nState = kWidgetHidden;
  m_List.m_nCursor = -1;
  m_List.m_dwPhase = ~0u;
  m_List.OnSetup();
  m_Popup.m_dwState = CBitListPopup::kStateHidden;
  m_Popup.m_dwRowCount = 0;

  LayoutBackdrop();
  m_OfficerPage.OpenOfficerPage(this);
  m_HorsePage.BindHorsePage(&m_List, &m_Popup);

  m_dwMode = kModeTop;
  m_byLeave = 0;
  OpenTopMenu(kEntryOfficer);
  SetTitle(kTitleCamp);

  if (IsScreenMusicPlaying()) StopScreenMusic(kCampMusicFadeMs);
  RequestScreenMusic(kCampMusicTrack, true);
  StartScreenFade(0, kCampFadeSeconds);
}

// The officer page closes before the pack goes, since a model may still be loading for it, and the
// character bank is dropped before the record that tracks banks is freed.
void CCampRoutine::Release() {
  StopScreenMusic(0);
  if (CVoiceManager* pVoices = GetVoiceManager()) pVoices->StopAll();
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  m_OfficerPage.CloseOfficerPage();
  DropCharacterBank(true);
  FreeBankSwitch();
  FreeCampHolder();
}

// The order sets the priority: a failed Init wins over a quit request, and a quit request wins
// over the player's own way out. m_iResult is written only when the answer is true.
bool CCampRoutine::IsFinished() {
  if (m_bFailed) {
    m_iResult = kResultFailed;
    return true;
  }
  if (IsCampLeaveNow()) {
    m_iResult = kResultQuit;
    return true;
  }
  if (m_byLeave != 0) {
    m_iResult = kResultLeft;
    return true;
  }
  return false;
}

void CCampRoutine::SetTitle(uint32_t dwCell) {
  m_Frame.SetTitleImage(&g_CampAtlas[kCampAtlasTitles], kCampTitleCells, GetCampTexturePack(), dwCell);
}

// --- top menu -------------------------------------------------------------------------------

void CCampRoutine::OpenTopMenu(uint32_t dwCursor) {
  m_dwTopState = kTopOpening;
  m_dwChosen = kEntryOfficer;
  m_byHorseEnabled = 0;
  if (const CGameData* pData = GetGameData()) {
    for (const S_HORSE_RECORD& horse : pData->m_aHorseRecord) {
      if (horse.m_iBreed >= 0 && horse.m_iBreed < kHorseBreedCount) m_byHorseEnabled = 1;
    }
  }
  // A request for the horse entry falls back to the officer entry when no horse is owned, so the
  // cursor never starts on a disabled item.
  m_dwCursor = dwCursor == kEntryHorse && m_byHorseEnabled != 0 ? kEntryHorse : kEntryOfficer;
  m_Command.m_nItemCount = 2;
  for (uint32_t i = 0; i < 2; ++i) {
    S_COMMAND_ITEM& item = m_Command.m_aItem[i];
    item = S_COMMAND_ITEM{};
    item.m_nId = static_cast<int32_t>(i);
    item.m_fLabelWidth = item.m_fHighlightWidth = m_Command.m_fLabelWidth;
    item.m_byEnabled = 1;
  }
  m_Command.m_aItem[kEntryHorse].m_byEnabled = m_byHorseEnabled;
  // No cursor shows while the menu opens; UpdateTopMenu places it once the widget is shown.
  m_Command.m_anCursor[0] = m_Command.m_anCursor[1] = CCommand::kNoCursor;
  m_Command.m_nState = kWidgetOpening;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kTopGuideText, false);
}

// Returns true once per opening, on the frame the closing menu is found hidden, and only then
// writes the entry. The idle state that follows keeps it from reporting again until OpenTopMenu
// runs.
bool CCampRoutine::UpdateTopMenu(uint32_t* pdwEntry) {
  switch (m_dwTopState) {
    case kTopOpening:
      if (m_Command.m_nState == kWidgetShown) {
        m_dwTopState = kTopChoosing;
        m_Command.SetCursor(0, static_cast<int32_t>(m_dwCursor));
      }
      break;
    case kTopChoosing:
      // Decide is tested before cancel, so it wins when both are pressed in one frame.
      if (IsPadDownTriggered(0)) {
        camp::PlaySe(camp::kSeDecide);
        m_dwChosen = m_dwCursor;
        m_Command.m_nState = kWidgetClosing;
        HideButtonGuide();
        m_dwTopState = kTopClosing;
      } else if (IsPadUpTriggered(0)) {
        camp::PlaySe(camp::kSeCancel);
        m_dwChosen = kEntryBack;
        m_Command.SetCursor(0, CCommand::kNoCursor);
        m_Command.m_nState = kWidgetClosing;
        HideButtonGuide();
        // Music and picture fade out while the menu closes, as backing out here leaves the camp;
        // choosing a page keeps both.
        StopScreenMusic(kCampMusicFadeMs);
        StartScreenFade(1, kCampFadeSeconds);
        m_dwTopState = kTopClosing;
      } else if (camp::Repeated(camp::kBitUp) || camp::Repeated(camp::kBitDown)) {
        camp::PlaySe(camp::kSeCursor);
        // With two entries, up and down both flip the cursor between 0 and 1. With the horse entry
        // disabled it stays on the officer entry, though the sound still plays.
        m_dwCursor = m_byHorseEnabled != 0 ? 1 - m_dwCursor : kEntryOfficer;
        m_Command.SetCursor(0, static_cast<int32_t>(m_dwCursor));
      }
      break;
    case kTopClosing:
      if (m_Command.m_nState == kWidgetHidden) {
        m_dwTopState = kTopIdle;
        *pdwEntry = m_dwChosen;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

void CCampRoutine::EnterMode(uint32_t dwMode) {
  switch (dwMode) {
    case kModeTop:
      // m_dwMode still holds the mode being left, which puts the cursor back on the entry the
      // player came from. It must therefore be assigned only after this switch.
      OpenTopMenu(m_dwMode == kModeHorse ? kEntryHorse : kEntryOfficer);
      SetTitle(kTitleCamp);
      break;
    case kModeOfficer:
      m_OfficerPage.EnterOfficerPage();
      SetTitle(kTitleOfficers);
      break;
    case kModeHorse:
      m_HorsePage.OpenHorsePage();
      SetTitle(kTitleHorses);
      break;
    default:
      // An unknown mode changes nothing, not even m_dwMode.
      return;
  }
  m_dwMode = dwMode;
}

// --- frame ----------------------------------------------------------------------------------

void CCampRoutine::Update() {
  // After a failed Init the widgets were never set up.
  if (m_bFailed) return;
  switch (m_dwMode) {
    case kModeTop: {
      uint32_t dwEntry = kEntryOfficer;
      // This reads the menu widget's state from the previous frame, because m_Command is updated
      // further down.
      if (UpdateTopMenu(&dwEntry)) {
        if (dwEntry == kEntryBack) {
          m_byLeave = 1;
        } else {
          EnterMode(dwEntry == kEntryHorse ? kModeHorse : kModeOfficer);
        }
      }
      break;
    }
    case kModeOfficer:
      if (m_OfficerPage.UpdateOfficerPage()) {
        m_OfficerPage.LeaveOfficerPage();
        EnterMode(kModeTop);
      }
      break;
    case kModeHorse:
      if (m_HorsePage.UpdateHorsePage()) EnterMode(kModeTop);
      break;
    default:
      break;
  }
  UpdateScreenFade();
  ++m_adwGlowCounter[0];
  ++m_adwGlowCounter[1];
  if (CMessageBox* pBox = GetMessageBox()) pBox->Update();
  m_Command.Update();
  UpdateBackdrop();
  m_OfficerPage.UpdateWidgets();
  // The list is shared, so the branches update it at most once a frame, and not at all while no
  // screen that uses it is open. The horse page lays itself out after the list has moved, to match
  // its new state.
  if (m_HorsePage.m_dwState != CCampHorsePage::kClosed) {
    m_List.Update();
    m_HorsePage.Layout();
  } else if (m_OfficerPage.m_WeaponScreen.m_dwState != CCampWeaponScreen::kClosed ||
             m_OfficerPage.m_SoundTest.m_dwState != CCampSoundTest::kClosed) {
    m_List.Update();
  }
  m_Popup.Update();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
}

void CCampRoutine::Draw() {
  if (m_bFailed) return;
  camp::Queue(PrimHeader(&m_Backdrop), sizeof(CPrimSprt));
  // Both glows are queued as one run, which relies on their lying next to each other in the array.
  camp::Queue(PrimHeader(&m_aGlow[0]), sizeof(m_aGlow));
  CPrimQueue* pQueue = GetPrimQueue();
  // Pushes the backdrop out before the officer page draws, so that the page's 3D model is not
  // covered by it.
  if (pQueue != nullptr) pQueue->Flush();
  m_OfficerPage.Draw();
  if (m_HorsePage.m_dwState != CCampHorsePage::kClosed) {
    m_List.Draw();
    m_HorsePage.Draw();
  }
  m_Popup.Draw();
  m_Command.Draw();
  if (CMessageBox* pBox = GetMessageBox()) pBox->Draw();
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // Empties the queue so that the fade is drawn over everything else.
  if (pQueue != nullptr) pQueue->Flush();
  DrawScreenFade();
}

// --- backdrop -------------------------------------------------------------------------------

void CCampRoutine::LayoutBackdrop() {
  m_dwBackdropState = 0;
  m_adwGlowCounter[0] = m_adwGlowCounter[1] = 0;
  SetSpriteAtlasEntry(g_CampAtlas[kCampAtlasBackdrop], &m_Backdrop, GetCampTexturePack());
  ui_prim::SetRect(&m_Backdrop, 0.0f, 0.0f, 1280.0f, 720.0f);
  // Almost at the far end of the 0 to 1 depth range, behind the rest of the screen.
  m_Backdrop.m_fDepth = 0.9999f;
  const CUiCommonResources* pCommon = GetUiCommonResources();
  for (CPrimSprt& glow : m_aGlow) {
    SetPrimPicture(&glow, ui_prim::PageTexture(pCommon, kCampGlowSheetPage));
    ui_prim::SetUV(&glow, 0.0f, 0.0f, 1.0f, 1.0f);
    glow.m_Prim.SetBlendIndex(kCampGlowFilter);
  }
  // Gives the glows their first rectangles and colours, so they are valid before the first Update.
  UpdateBackdrop();
}

// Turns a frame counter into a half size around 64 and an alpha around 8, both following one sine.
// Glow 0 repeats every 10 frames: at counter 2, t is 0.2 and s about 0.95, giving a half size of
// about 71.6 and an alpha of 12.
void CCampRoutine::GetGlowLook(uint32_t dwGlow, uint32_t dwCounter, float* pfHalf, uint32_t* pdwAlpha) {
  const uint32_t i = dwGlow != 0 ? 1 : 0;
  const float t = static_cast<float>(dwCounter % (10 + 2 * i)) / static_cast<float>(10 + 5 * i);
  const float s = std::sin(2.0f * std::numbers::pi_v<float> * t);
  *pfHalf = 64.0f + 8.0f * s;
  *pdwAlpha = static_cast<uint32_t>(std::lround(8.0f + 4.0f * s));
}

void CCampRoutine::UpdateBackdrop() {
  for (uint32_t i = 0; i < 2; ++i) {
    float fHalf = 0.0f;
    uint32_t dwAlpha = 0;
    GetGlowLook(i, m_adwGlowCounter[i], &fHalf, &dwAlpha);
    const float fX = kCampGlowCentre[i][0], fY = kCampGlowCentre[i][1];
    // The square grows around a fixed centre: glow 0 at counter 0 has a half size of 64 and spans
    // x 1096 to 1224 and y 200 to 328.
    ui_prim::SetRect(&m_aGlow[i], fX - fHalf, fY - fHalf, fX + fHalf, fY + fHalf);
    m_aGlow[i].m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, dwAlpha);
  }
}
