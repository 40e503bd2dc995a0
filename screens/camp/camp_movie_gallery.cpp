/*
 * Runs a grid of ten movie slots for one officer, from opening through choice and playback to
 * closing. UpdateMovieGallery advances two machines: the panel's widget state with its frame
 * counter, and m_dwState, which waits on that panel, the screen fade and the scene's model load.
 * Deciding on an unlocked slot starts a fade-out, and when that ends PlayMovie runs the movie to
 * its end inside the same update call. Layout turns the state into primitives and Draw queues
 * them. BindMovieGallery must come first, as it stores the page whose scene, model flags and next
 * sub-screen the gallery works through.
 */
#include "screens/camp/camp_movie_gallery.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "actor/interface_act_mgr.h"
#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/tables/battle_texts.h"
#include "platform/headless/headless_script.h"
#include "platform/os.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_officer_page.h"
#include "screens/camp/camp_routine.h"
#include "screens/movie/ims_movie_routine.h"
#include "screens/movie/movie_titles.h"
#include "screens/screen_helpers.h"
#include "screens/screen_music.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint32_t kMgLockedTitle = 13;  // "????"
constexpr uint32_t kMgMusicFadeMs = 200;
constexpr uint32_t kMgPulseFrames = 90;
constexpr uint32_t kMgHighlightFrames = 16;
constexpr uint32_t kMgLightOutline = ui_prim::Rgba(200, 200, 200, 255);
constexpr uint32_t kMgGreyCell = ui_prim::Rgba(128, 128, 128, 255);
constexpr float kMgPi = std::numbers::pi_v<float>;

// A sprite over a rectangle given by its corner and size.
void MgPlaceSprite(CPrimSprt* pSprite, float fX, float fY, float fW, float fH) {
  ui_prim::SetRect(pSprite, fX, fY, fX + fW, fY + fH);
  ui_prim::Show(&pSprite->m_Prim);
}

void MgSetLine(CPrimLine* pLine, float fX0, float fY0, float fX1, float fY1, uint32_t dwColour) {
  pLine->m_fX0 = fX0;
  pLine->m_fY0 = fY0;
  pLine->m_fX1 = fX1;
  pLine->m_fY1 = fY1;
  pLine->m_dwColor = dwColour;
  ui_prim::Show(&pLine->m_Prim);
}

}  // namespace

bool CCampMovieGallery::IsSlotUnlocked(uint32_t dwSlot) {
  // The range test runs before the save data is asked. Officer 16 at place 9 is slot 169, the last
  // one; officer 17 would begin at 170 and so gets ten locked slots. Without game data the answer
  // is locked too.
  const CGameData* pData = GetGameData();
  return dwSlot < kSlotCount && pData != nullptr && pData->IsEventUnlocked(dwSlot);
}

uint32_t CCampMovieGallery::MoveCursor(uint32_t dwCursor, uint32_t dwBit) {
  // Up and down share one step because, with two rows, adding 5 modulo 10 undoes itself: 7 goes to
  // 2 and 2 goes to 7. Left adds 4 instead of subtracting 1, which keeps the unsigned place from
  // going below zero: cursor 5 is row 5, place 0, and moves to 5 + 4 = 9.
  const uint32_t dwRow = dwCursor / 5 * 5, dwPlace = dwCursor % 5;
  switch (dwBit) {
    case camp::kBitUp:
    case camp::kBitDown:
      return (dwCursor + 5) % kPlaces;
    case camp::kBitLeft:
      return dwRow + (dwPlace + 4) % 5;
    case camp::kBitRight:
      return dwRow + (dwPlace + 1) % 5;
    default:
      return dwCursor;
  }
}

void CCampMovieGallery::BindMovieGallery(CCampRoutine* pRoutine, CCampOfficerPage* pPage) {
  m_pRoutine = pRoutine;
  m_pPage = pPage;
  m_dwState = kClosed;
  m_nPanelState = kWidgetHidden;
  m_nPanelCounter = 0;
  m_dwOfficer = m_dwShownOfficer = kCharaNone;
  m_dwHighlight = kNoPlace;
  m_dwMovie = kNoMovie;
  for (uint32_t& dwTimer : m_adwTimer) dwTimer = 0;
  const CUiCommonResources* pCommon = GetUiCommonResources();
  // Both frames are laid once, at fixed places. Layout later changes just the transform, the
  // cells, the cursor pieces and the title, so a moved grid needs these numbers changed together
  // with the cell centres there.
  BuildSoftBoxQuadsAlt(pCommon, m_Prims.m_aGridFrame, 192.0f, 256.0f, 896.0f, 320.0f, 96.0f, 96.0f);
  BuildSoftBoxQuads(pCommon, m_Prims.m_aTitleFrame, 400.0f, 198.0f, 480.0f, 40.0f, 64.0f, 64.0f);
  const zeb2::CDX9TexContext* pPack = GetCampTexturePack();
  // The border pieces of a 3 x 3 sheet, read row by row; cell 4, the centre, is left out so the
  // thumbnail under the cursor stays uncovered. Layout uses the same list to place them, and the
  // two must agree.
  static constexpr uint32_t kFramePieces[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  for (uint32_t k = 0; k < 8; ++k) {
    InitPrimSprt(&m_Prims.m_aCursor[k]);
    SetSpriteAtlasCell(g_CampAtlas[kCampAtlasMoviePieces], &m_Prims.m_aCursor[k], pPack, 3, 3, kFramePieces[k]);
  }
  for (S_CAMP_MOVIE_CELL& cell : m_Prims.m_aCell) {
    InitPrimSprt(&cell.m_Plate);
    InitPrimSprt(&cell.m_Thumbnail);
    SetSpriteAtlasEntry(g_CampAtlas[kCampAtlasMoviePlate], &cell.m_Plate, pPack);
  }
  for (CPrimSprt& glyph : m_Prims.m_aTitle) ui_prim::Hide(&glyph.m_Prim);
  m_Prims.m_Trans.m_dwEnable = 0;
  m_Prims.m_TransEnd.m_dwEnable = 0;
}

void CCampMovieGallery::OpenMovieGallery(uint32_t dwOfficer) {
  // The logical state and the panel state start together; the update leaves kOpening once the
  // panel has counted its 12 opening frames, so no input is taken before that.
  m_dwState = kOpening;
  m_dwOfficer = dwOfficer;
  m_dwCursor = 0;
  m_dwCount = kPlaces;
  m_dwMovie = kNoMovie;
  m_nPanelState = kWidgetOpening;
  m_nPanelCounter = 0;
  m_dwShownOfficer = dwOfficer;
  m_dwHighlight = 0;
  for (uint32_t& dwTimer : m_adwTimer) dwTimer = 0;
  camp::PlaySe(camp::kSeOpen);
  // With the panel flag at zero the page's StepModelViewer keeps the model hidden, while the open
  // load gate still lets it load the officer's model behind the gallery.
  m_pPage->m_byPanelReady = 0;
  m_pPage->m_byModelVisible = 0;
  m_pPage->m_byLoadBlocked = 0;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kGuideText, false);
}

void CCampMovieGallery::RefreshMovieGallery(uint32_t dwOfficer) {
  // Neither m_dwState nor the panel state is touched, so stepping to another officer swaps the
  // slots in place without playing the opening again. Clearing the timers drops the old officer's
  // shrinking cells at once.
  m_dwOfficer = dwOfficer;
  m_dwCursor = 0;
  m_dwCount = kPlaces;
  m_dwShownOfficer = dwOfficer;
  m_dwHighlight = 0;
  for (uint32_t& dwTimer : m_adwTimer) dwTimer = 0;
}

bool CCampMovieGallery::UpdateMovieGallery() {
  if (m_nPanelState == kWidgetOpening) {
    if (++m_nPanelCounter >= kOpenFrames) {
      m_nPanelState = kWidgetShown;
      m_nPanelCounter = 0;
    }
  } else if (m_nPanelState == kWidgetClosing) {
    if (++m_nPanelCounter >= kCloseFrames) {
      m_nPanelState = kWidgetHidden;
      m_nPanelCounter = 0;
    }
  } else if (m_nPanelState == kWidgetShown) {
    // While shown, the counter goes on without a limit; Layout takes it modulo 90 to pulse the
    // cursor frame.
    ++m_nPanelCounter;
  }
  CInterfaceActMgr* pScene = m_pPage->m_pScene;
  // Taken once before the switch, so the choosing and fading states below judge the load by its
  // state at the start of this update.
  const bool bLoadInFlight = pScene != nullptr && (pScene->m_nLoadState == kInterfaceLoadRunning ||
                                                   pScene->m_nLoadState == kInterfaceLoadCancelling);
  switch (m_dwState) {
    case kOpening:
      if (m_nPanelState == kWidgetShown) m_dwState = kChoosing;
      break;
    case kChoosing: {
      if (m_nPanelState != kWidgetShown) break;
      // Officer 2 with the cursor on 7 gives slot 27, which plays movie 30. The same sum is made
      // by Slot() for the pictures; it reads m_dwShownOfficer, which opening and refreshing set to
      // the same officer.
      const uint32_t dwSlot = m_dwOfficer * kPlaces + m_dwCursor;
      if (IsPadDownTriggered(0)) {
        if (!IsSlotUnlocked(dwSlot)) break;
        camp::PlaySe(camp::kSeDecide);
        m_dwMovie = dwSlot + kFirstMovie;
        m_dwState = kFadingOut;
        StopScreenMusic(kMgMusicFadeMs);
        // No model load may start or run while the scene is taken down for the movie.
        m_pPage->m_byLoadBlocked = 1;
        if (bLoadInFlight) {
          // Forgetting the model here makes the page ask for it again later, since the load in
          // progress is not going to be used.
          m_pPage->m_dwModelState = CCampOfficerPage::kModelNone;
          m_pPage->m_byModelVisible = 0;
          pScene->WaitForLoad(false);
        }
        StartScreenFade(1, kFadeSeconds);
      } else if (IsPadUpTriggered(0)) {
        camp::PlaySe(camp::kSeCancel);
        m_nPanelState = kWidgetClosing;
        m_nPanelCounter = 0;
        m_dwState = kClosing;
        // This just names the sub-menu as the page's next screen. The switch itself happens when
        // this update returns true, after the panel has counted its closing frames.
        m_pPage->LeaveToSubMenu();
      } else if (m_pPage->StepOfficerOnInput()) {
        // another officer's page (the same screen)
      } else {
        for (uint32_t dwBit : {camp::kBitUp, camp::kBitDown, camp::kBitLeft, camp::kBitRight}) {
          if (!camp::Repeated(dwBit)) continue;
          camp::PlaySe(camp::kSeCursor);
          m_dwCursor = MoveCursor(m_dwCursor, dwBit);
          break;
        }
      }
      m_dwHighlight = m_dwCursor;
      break;
    }
    case kFadingOut:
      // Both conditions are needed: the fade hides the scene from the player, and a load still in
      // flight would be working on the scene that PlayMovie is about to end.
      if (IsScreenFadeFinished() && !bLoadInFlight) {
        PlayMovie();
        m_dwState = kFadingIn;
        StartScreenFade(0, kFadeSeconds);
      }
      break;
    case kFadingIn:
      if (IsScreenFadeFinished()) m_dwState = kChoosing;
      break;
    case kClosing:
      if (m_nPanelState == kWidgetHidden) {
        m_dwState = kClosed;
        return true;
      }
      break;
    default:
      return true;
  }
  return false;
}

void CCampMovieGallery::PlayMovie() {
  // Blocks until the movie is over. The scene goes down before the movie screen is made and comes
  // up after it is deleted, so the two do not hold their memory at the same time. If the movie
  // screen cannot be made, the same restoring steps still run and the player returns to the
  // gallery.
  StopScreenMusic(0);
  // The movie needs the memory of the scene's models: the scene is ended and made again.
  CInterfaceActMgr* pScene = m_pPage->m_pScene;
  if (pScene != nullptr) {
    // The wait has to come before Term, because the load works for the scene being ended.
    pScene->WaitForLoad(true);
    pScene->Term();
  }
  // The actor went with the scene. Resetting the state is what makes StepModelViewer request the
  // model again once the load gate opens below.
  m_pPage->m_dwModelState = CCampOfficerPage::kModelNone;
  m_pPage->m_byModelVisible = 0;
  for (int32_t i = 0; i < 3; ++i) PresentBlackFrame();

  int32_t nMovie = static_cast<int32_t>(m_dwMovie);
  // A scripted headless run times its keys from the start of each visit: the movie's,
  // then the camp's again from the movie's end.
  plat::NotifyHeadlessRoutineVisit(kRoutineStoryMovie);
  if (CImsMovieRoutine* pMovie = MakeInHeap<CImsMovieRoutine>()) {
    pMovie->Init(&nMovie);
    const int32_t nResult = pMovie->Run();
    pMovie->Release();
    delete pMovie;
    // The movie is a visit of its own, though not made by the routine factory.
    char szLine[64];
    std::snprintf(szLine, sizeof(szLine), "camp gallery: movie %d, result %d", static_cast<int>(nMovie),
                  static_cast<int>(nResult));
    LogApplicationStep(szLine);
  } else {
    plat::OutputDebugStringA("camp: no room for the movie screen; the movie is skipped\n");
  }
  plat::NotifyHeadlessRoutineVisit(kRoutineCamp);

  m_dwMovie = kNoMovie;
  if (pScene != nullptr && !pScene->Init()) {
    plat::OutputDebugStringA("camp: the menu scene has no model buffers after the movie; no model is shown\n");
  }
  // Opened after Init, so that no model is requested from a scene that has been ended.
  m_pPage->m_byLoadBlocked = 0;
  // The track is compared first, so camp music that is already current is not started over.
  if (GetScreenMusicTrack() != static_cast<int32_t>(kCampMusicTrack)) {
    StopScreenMusic(kMgMusicFadeMs);
    RequestScreenMusic(kCampMusicTrack, true);
  }
}

void CCampMovieGallery::Layout() {
  if (m_dwState == kClosed) return;
  CPrimVSTrans2D& trans = m_Prims.m_Trans;
  if (m_nPanelState == kWidgetOpening) {
    // A quarter sine eases the panel out to full width. At counter 6 p is about 0.71, so the panel
    // has 71% of its width and is shifted by about 19; at 12 it has full width and no shift.
    const float p = std::sin(static_cast<float>(m_nPanelCounter) / 12.0f * kMgPi / 2.0f);
    trans.m_dwEnable = 1;
    trans.m_fScaleX = p;
    trans.m_fScaleY = 1.0f;
    trans.m_fOffsetX = 64.0f * (1.0f - p);
    trans.m_fOffsetY = 0.0f;
  } else if (m_nPanelState == kWidgetClosing) {
    const float afOffset[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(&trans, afOffset, m_nPanelCounter, kCloseFrames, 0.0f, 1.0f);
  } else {
    trans.m_dwEnable = 0;
    trans.m_fScaleX = trans.m_fScaleY = 1.0f;
    trans.m_fOffsetX = trans.m_fOffsetY = 0.0f;
  }
  m_Prims.m_TransEnd.m_dwEnable = 0;
  if (m_dwShownOfficer >= kCharaNone) return;
  const zeb2::CDX9TexContext* pPack = GetCampTexturePack();
  for (uint32_t i = 0; i < kPlaces; ++i) {
    // The highlighted cell is held at 16 and a cell that was left counts down by one a frame, so
    // growth is immediate and shrinking takes 16 frames. A timer of 8 gives a scale of 0.95, a
    // plate of 182.4 x 121.6.
    if (i == m_dwHighlight) {
      m_adwTimer[i] = kMgHighlightFrames;
    } else if (m_adwTimer[i] > 0) {
      --m_adwTimer[i];
    }
    const float fScale = 0.9f + 0.1f * static_cast<float>(m_adwTimer[i]) / static_cast<float>(kMgHighlightFrames);
    const float fCX = 256.0f + 192.0f * static_cast<float>(i % 5), fCY = 340.0f + 160.0f * static_cast<float>(i / 5);
    const float fW = 192.0f * fScale, fH = 128.0f * fScale;
    const float fX = fCX - fW / 2.0f, fY = fCY - fH / 2.0f;
    S_CAMP_MOVIE_CELL& cell = m_Prims.m_aCell[i];
    MgPlaceSprite(&cell.m_Plate, fX, fY, fW, fH);
    const uint32_t dwSlot = Slot(i);
    SetSpriteAtlasEntry(g_CampAtlas[IsSlotUnlocked(dwSlot) ? kCampAtlasThumbnailFirst + dwSlot : kCampAtlasLocked],
                        &cell.m_Thumbnail, pPack);
    // The thumbnail shares the plate's top left corner but is 8 smaller each way before scaling,
    // so the plate shows along the right and bottom edges. The outline follows the thumbnail.
    const float fTW = 184.0f * fScale, fTH = 120.0f * fScale;
    MgPlaceSprite(&cell.m_Thumbnail, fX, fY, fTW, fTH);
    const bool bLit = i == m_dwHighlight;
    const uint32_t dwColour = bLit ? 0xFFFFFFFFu : kMgGreyCell;
    cell.m_Plate.m_dwColor = cell.m_Thumbnail.m_dwColor = dwColour;
    const uint32_t dwOutline = bLit ? kMgLightOutline : kMgGreyCell;
    MgSetLine(&cell.m_aOutline[0], fX, fY, fX + fTW, fY, dwOutline);
    MgSetLine(&cell.m_aOutline[1], fX + fTW, fY, fX + fTW, fY + fTH, dwOutline);
    MgSetLine(&cell.m_aOutline[2], fX + fTW, fY + fTH, fX, fY + fTH, dwOutline);
    MgSetLine(&cell.m_aOutline[3], fX, fY + fTH, fX, fY, dwOutline);
  }
  if (m_dwHighlight >= kPlaces) {
    for (CPrimSprt& piece : m_Prims.m_aCursor) ui_prim::Hide(&piece.m_Prim);
    for (CPrimSprt& glyph : m_Prims.m_aTitle) ui_prim::Hide(&glyph.m_Prim);
    return;
  }
  // The cursor frame: corners of 16, edges stretched between them; its alpha pulses.
  const float fCX = 256.0f + 192.0f * static_cast<float>(m_dwHighlight % 5);
  const float fCY = 340.0f + 160.0f * static_cast<float>(m_dwHighlight / 5);
  // Place 0 has its centre at (256, 340) and, highlighted, its thumbnail spans 160 to 344 across.
  // The frame line runs from 165 to 339, and pieces 16 wide centred on it reach from 157 to 347,
  // just over the thumbnail's edges. The offsets fit the full-size cell, which the highlighted one
  // has from its first frame.
  const float fX0 = fCX - 91.0f, fY0 = fCY - 59.0f, fX1 = fX0 + 174.0f, fY1 = fY0 + 110.0f;
  constexpr float kC = 16.0f;
  const float afX[3][2] = {{fX0 - kC / 2, fX0 + kC / 2}, {fX0 + kC / 2, fX1 - kC / 2}, {fX1 - kC / 2, fX1 + kC / 2}};
  const float afY[3][2] = {{fY0 - kC / 2, fY0 + kC / 2}, {fY0 + kC / 2, fY1 - kC / 2}, {fY1 - kC / 2, fY1 + kC / 2}};
  // The alpha falls from 255 at phase 0 to 63 at phase 45 and climbs again until 90. The
  // subtraction is signed because the phase is below 45 for half the cycle; phase 22 gives 63 +
  // 192 * 23 / 45 = 161.
  const uint32_t dwPhase = static_cast<uint32_t>(m_nPanelCounter) % kMgPulseFrames;
  const uint32_t dwAlpha = 63 + 192 * static_cast<uint32_t>(std::abs(static_cast<int32_t>(dwPhase) - 45)) / 45;
  static constexpr uint32_t kPiece[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  for (uint32_t k = 0; k < 8; ++k) {
    CPrimSprt& piece = m_Prims.m_aCursor[k];
    const uint32_t c = kPiece[k] % 3, r = kPiece[k] / 3;
    ui_prim::SetRect(&piece, afX[c][0], afY[r][0], afX[c][1], afY[r][1]);
    piece.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, dwAlpha);
    ui_prim::Show(&piece.m_Prim);
  }
  const uint32_t dwSlot = Slot(m_dwHighlight);
  const char* pszTitle = IsSlotUnlocked(dwSlot) ? GetMovieTitle(dwSlot + kFirstMovie)
                                                : GetSystemMessageText(kMgLockedTitle);
  LayPanelText(m_Prims.m_aTitle, kTitleGlyphs, pszTitle, 640.0f, 203.0f, 24.0f, 32.0f, 480.0f, 480.0f, 1);
}

void CCampMovieGallery::Draw() {
  if (m_dwState == kClosed || m_nPanelState == kWidgetHidden) return;
  // The whole struct is queued as one block starting at its first header, so anything added
  // between the two transforms has to be a primitive too.
  camp::Queue(PrimHeader(&m_Prims.m_Trans), sizeof(m_Prims));
}
