/*
 * Runs two screens that each show one full-screen picture between a fade in and a fade out. Init
 * loads the pack, lays out the sprite and starts the fade; Update then steps fading in, showing,
 * fading out and done, and it also advances the shared screen fade, so it has to run once per
 * frame. Both start with result 1 and change it to 0 only when the screen ends by itself. Without
 * a pack, Init goes straight to the done state, and Update and Draw do nothing.
 */
#include "screens/title/picture_routines.h"

#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/atlases/screen_atlases.h"

namespace {

constexpr float kPictureFadeSeconds = 0.25f;
constexpr int32_t kGameoverIgnoreFrames = 30;
constexpr int32_t kShowFrames = 600;
constexpr uint32_t kDisplayBgLeaveBit = 8;

// The picture over the whole layout screen.
void SetUpPicture(CPrimSprt* pSprite, const S_UI_ATLAS_ENTRY& entry, const zeb2::CDX9TexContext* pPack) {
  InitPrimSprt(pSprite);
  SetSpriteAtlasEntry(entry, pSprite, pPack);
  pSprite->m_fX0 = 0.0f;
  pSprite->m_fY0 = 0.0f;
  pSprite->m_fX1 = kLayoutWidth;
  pSprite->m_fY1 = kLayoutHeight;
}

// The picture is flushed before the fade is drawn, so that the fade lies over it.
void DrawPicture(CPrimSprt* pSprite) {
  if (CPrimQueue* pQueue = GetPrimQueue()) {
    pQueue->AddRange(PrimHeader(pSprite), sizeof(CPrimSprt));
    pQueue->Flush();
  }
  DrawScreenFade();
}

}  // namespace

// --- game over ---------------------------------------------------------------------------

void CGameoverRoutine::Init(void* pArgs) {
  m_pArgs = pArgs;
  m_iResult = 1;
  m_pPack = LoadScreenPack(kGameoverPackFileId, "game over");
  if (m_pPack == nullptr) {
    m_iState = kDone;
    return;
  }
  SetUpPicture(&m_Picture, g_GameoverAtlas[0], m_pPack);
  m_iState = kFadingIn;
  m_iCounter = 0;
  StartScreenFade(0, kPictureFadeSeconds);
  RequestScreenMusic(kGameoverMusicTrack, false);
}

void CGameoverRoutine::Release() { ReleaseScreenPack(&m_pPack); }

void CGameoverRoutine::Update() {
  if (m_pPack == nullptr) return;
  switch (m_iState) {
    case kFadingIn:
      if (IsScreenFadeFinished()) m_iState = kShowing;
      break;
    case kShowing:
      ++m_iCounter;
      // The first 30 frames of showing test neither music nor input. From frame 31, silence counts
      // as the end of the track, even if it never began to play.
      if (m_iCounter <= kGameoverIgnoreFrames) break;
      if (!IsScreenMusicPlaying()) {
        m_iResult = 0;
        StopScreenMusic(0);
      } else if (IsPadUpTriggered(0) || m_iCounter > kShowFrames) {
        // The result stays 1 here, for a time-out as well as for a press.
        StopScreenMusic(200);
      } else {
        break;
      }
      StartScreenFade(1, kPictureFadeSeconds);
      m_iState = kFadingOut;
      break;
    case kFadingOut:
      // Leaving waits for the music as well as the fade, so the next screen does not start over
      // the rest of this track.
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) m_iState = kDone;
      break;
    default:
      break;
  }
  UpdateScreenFade();
}

void CGameoverRoutine::Draw() {
  if (m_pPack != nullptr) DrawPicture(&m_Picture);
}

// --- background display ---------------------------------------------------------------------

void CDisplayBgRoutine::Init(void* pArgs) {
  m_pArgs = pArgs;
  m_iResult = 1;
  m_pPack = LoadScreenPack(kDisplayBgPackFileId, "background display");
  if (m_pPack == nullptr) {
    m_iState = kDone;
    return;
  }
  SetUpPicture(&m_Picture, g_DisplayBgAtlas[0], m_pPack);
  m_iState = kFadingIn;
  m_iCounter = 0;
  StartScreenFade(0, kPictureFadeSeconds);
  StopScreenMusic(0);
}

void CDisplayBgRoutine::Release() { ReleaseScreenPack(&m_pPack); }

void CDisplayBgRoutine::Update() {
  if (m_pPack == nullptr) return;
  switch (m_iState) {
    case kFadingIn:
      if (IsScreenFadeFinished()) m_iState = kShowing;
      break;
    case kShowing: {
      ++m_iCounter;
      bool bLeave = false;
      // Frames 1 to 600 test the button; frame 601 leaves unprompted with result 0. A press keeps
      // the 1 set in Init.
      if (m_iCounter < kShowFrames + 1) {
        bLeave = (GetInputRecord(0).pressed & InputBit(kDisplayBgLeaveBit)) != 0;
      } else {
        m_iResult = 0;
        bLeave = true;
      }
      if (bLeave) {
        StartScreenFade(1, kPictureFadeSeconds);
        m_iState = kFadingOut;
      }
      break;
    }
    case kFadingOut:
      if (IsScreenFadeFinished()) m_iState = kDone;
      break;
    default:
      break;
  }
  UpdateScreenFade();
}

void CDisplayBgRoutine::Draw() {
  if (m_pPack != nullptr) DrawPicture(&m_Picture);
}
