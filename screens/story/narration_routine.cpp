/*
 * Runs the story narration screen from loading to fade-out. Init loads the packs, the message file
 * and the portraits, and sets every layer to its starting state. Update first lets the intro or
 * the page reader change layer states, then advances the frame counters of the running layers and
 * rebuilds the sprites from them. Draw only queues what those states leave visible. The layers
 * therefore talk through shared state and counter members, and the intro moves on when it sees
 * that a layer has finished. All timing is in Update calls, so Update must run once per frame, and
 * Release must follow Init to give back the textures.
 */
#include "screens/story/narration_routine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/game_data_notice.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "screens/story/camsel_routine.h"
#include "sound/voices/voice_manager.h"
#include "ui/draw/prim_queue.h"
#include "ui/atlases/story_atlases.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kNarrPi = std::numbers::pi_v<float>;
constexpr float kNarrFadeSeconds = 0.25f;
constexpr uint32_t kNarrMusicFadeMs = 200;
constexpr uint32_t kNarrBitStartOver = 1, kNarrBitBack = 2, kNarrBitConfirm = 3;
constexpr uint32_t kNarrSeBack = 3, kNarrSePage = 2, kNarrSeDecide = 9;
constexpr uint32_t kNarrGuidePages = 8, kNarrGuideStartOver = 25;
constexpr int32_t kNarrTrailVeilFrame = 50;
// A portrait pack's picture: page 0, 512 x 512.
constexpr S_UI_ATLAS_ENTRY kNarrPortraitEntry = {0, 0, 0, 0, 512, 512, 512, 512};

bool NarrPressed(uint32_t dwBit) { return (GetInputRecord(0).pressed & InputBit(dwBit)) != 0; }

// The range is a run of consecutive prims, which is why callers pass whole arrays or structs with
// their byte size. With no queue, or with a full one, the range is dropped silently.
void NarrQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

// The clamp comes before the cast because converting a negative float to an unsigned integer is
// undefined. Fractions are cut: 127.9 gives 127.
uint32_t NarrAlpha(float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 255.0f)); }

void NarrStopVoices() {
  if (CVoiceManager* pVoices = GetVoiceManager()) pVoices->StopAll();
}

// A sprite of half size (w, h) about a centre, its width scaled by fScaleX.
void NarrPlace(CPrimSprt* pSprite, float fX, float fY, float fHalfW, float fHalfH, float fScaleX = 1.0f) {
  // Only the width shrinks, about the centre: half width 256 at x 640 with scale 0.5 spans 512 to
  // 768. The sprite is also unhidden here, so a caller that wants it hidden must say so
  // afterwards.
  ui_prim::SetRect(pSprite, fX - fHalfW * fScaleX, fY - fHalfH, fX + fHalfW * fScaleX, fY + fHalfH);
  pSprite->m_Prim.SetHidden(false);
}

}  // namespace

void CNarrationRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<const int32_t*>(pArgs);
  m_iNarration = m_pArgs != nullptr ? *m_pArgs : -1;
  const bool bKnown = m_iNarration >= 0 && m_iNarration < kNarrationIdCount;
  // Narration 5 owns entries 10 and 11. An unknown id gets base -2, so both of its pages (-2 and
  // -1) stay negative and fail the range tests further on.
  m_iEntryBase = bKnown ? m_iNarration * 2 : -2;
  m_iPicture = GetNarrationPictureId(m_iNarration);
  GetNarrationLocation(m_iPicture, &m_fLocationX, &m_fLocationY);
  // Stays 0 whether the player backs out or reads to the end; 1 marks a load that failed.
  m_iResult = 0;
  // Set before any loading, so that each early return below leaves the screen already finished;
  // kFadeIn replaces it only once everything is loaded.
  m_iState = kFinished;
  // An unknown id is logged but does not end the screen: the intro still runs, and the pages come
  // up without text, portraits or voice.
  if (!bKnown) {
    char szLine[96];
    std::snprintf(szLine, sizeof(szLine), "narration: id %d is outside the table; nothing is shown\n",
                  static_cast<int>(m_iNarration));
    plat::OutputDebugStringA(szLine);
  }

  // The data: when any of it cannot be had the screen ends at once.
  m_pPack = LoadScreenPack(kNarrationPackFileId, "narration");
  // The message file is only tried once the pack is there, so a non-null pack inside this branch
  // means that the message file was the one that failed.
  if (m_pPack == nullptr || m_MessageFile.Load(kNarrationMessageFileId) == nullptr) {
    if (m_pPack != nullptr) {
      plat::OutputDebugStringA("narration: message file 48 cannot be read; the screen ends\n");
      TellUnreadableGameData(EGameDataUse::kScreen, "narration", kNarrationMessageFileId);
    }
    m_iResult = 1;
    return;
  }
  m_Messages.Attach(m_MessageFile.m_pbyData, GetLinkDataFileSize(kNarrationMessageFileId));
  // A character on both pages is listed once, so its pack is loaded once and released once. The
  // lists m_aiPortraitChara and m_apPortraitPack run in parallel, and PortraitPack searches them
  // by character.
  m_iPortraitPacks = CollectNarrationCharacters(m_iNarration, m_aiPortraitChara);
  for (int32_t k = 0; k < m_iPortraitPacks; ++k) {
    const uint32_t dwFile = kNarrationPortraitFileId + static_cast<uint32_t>(m_aiPortraitChara[k]);
    m_apPortraitPack[k] = LoadUiTexturePack(dwFile);
    if (m_apPortraitPack[k] == nullptr) {
      char szLine[96];
      std::snprintf(szLine, sizeof(szLine), "narration: portrait pack %u cannot be read; the screen ends\n",
                    static_cast<unsigned>(dwFile));
      plat::OutputDebugStringA(szLine);
      TellUnreadableGameData(EGameDataUse::kScreen, "narration", dwFile);
      m_iResult = 1;
      return;
    }
  }
  for (int32_t p = 0; p < 2; ++p) {
    // A count of 0 makes OpenPage leave the page hidden, so no portrait is laid out for it.
    m_aiPageCount[p] = bKnown ? GetNarrationPageCharacters(m_iEntryBase + p, m_aaiPageChara[p]) : 0;
  }

  InitPrimSprt(&m_MapSprite);
  SetSpriteAtlasEntry(g_NarrationAtlas[0], &m_MapSprite, m_pPack);
  for (CPrimSprt& sprite : m_aVeil) InitPrimSprt(&sprite);
  m_aVeil[0].m_Prim.SetCombineMode(3);
  m_aVeil[0].m_Prim.SetBlendIndex(6);
  SetSpriteAtlasEntry(g_NarrationAtlas[1], &m_aVeil[1], m_pPack);
  m_aVeil[1].m_Prim.SetBlendIndex(6);
  m_aVeil[2].m_Prim.SetCombineMode(3);
  m_aVeil[2].m_Prim.SetBlendIndex(3);
  for (CPrimSprt& dot : m_aTrail) {
    InitPrimSprt(&dot);
    SetSpriteAtlasEntry(g_NarrationAtlas[6], &dot, m_pPack);
  }
  // The opening scale is worked directly into the marker's rectangles by LayoutLayers; these two
  // transforms keep their default values but are still queued with the rest of the struct.
  m_Marker.m_Open = CPrimVSTrans2D();
  m_Marker.m_Close = CPrimVSTrans2D();
  InitPrimSprt(&m_Marker.m_Ring);
  InitPrimSprt(&m_Marker.m_Pointer);
  InitPrimSprt(&m_Marker.m_Plate);
  SetSpriteAtlasEntry(g_NarrationAtlas[5], &m_Marker.m_Ring, m_pPack);
  SetSpriteAtlasEntry(g_NarrationAtlas[4], &m_Marker.m_Pointer, m_pPack);
  // Picture 19 means no picture, so there is no cell to choose; LayoutLayers then keeps the plate
  // hidden.
  if (m_iPicture < kNarrationPictureCount) {
    SetSpriteAtlasCell(g_NarrationAtlas[3], &m_Marker.m_Plate, m_pPack, 1, kNarrationPictureCount,
                       static_cast<uint32_t>(m_iPicture));
  }
  for (int32_t k = 0; k < 3; ++k) {
    InitPrimSprt(&m_aPanel[k]);
    SetSpriteAtlasEntry(g_NarrationAtlas[7], &m_aPanel[k], m_pPack);
  }
  for (CPrimSprt& glyph : m_aGlyph) InitPrimSprt(&glyph);
  for (auto& page : m_aPortrait) {
    for (CNarrationPortrait& slot : page) {
      slot.m_Open = CPrimVSTrans2D();
      slot.m_Close = CPrimVSTrans2D();
      InitPrimSprt(&slot.m_Picture);
    }
  }

  S_UI_PARTICLE_PARAMS params{};
  params.m_nCount = 128;
  params.m_fScaleX = 720.0f;
  params.m_fScaleY = 512.0f;
  params.m_dwFlags = kParticlePicturesA | kParticlePicturesB;
  // Both paths run from x -512 to 1792, which puts their ends 512 units beyond either side of the
  // 1280-wide screen.
  const float afA[4] = {-512.0f, 480.0f, 1792.0f, 480.0f};
  const float afB[4] = {-512.0f, 720.0f, 1792.0f, 720.0f};
  std::copy(afA, afA + 4, params.m_afPathA);
  std::copy(afB, afB + 4, params.m_afPathB);
  params.m_fSizeFactorStart = params.m_fSizeFactorEnd = 1.0f;
  const uint8_t abyLow[4] = {240, 248, 248, 32};
  const uint8_t abyHigh[4] = {248, 255, 255, 64};
  std::copy(abyLow, abyLow + 4, params.m_abyColourLow);
  std::copy(abyHigh, abyHigh + 4, params.m_abyColourHigh);
  params.m_fSizeLow = 0.75f;
  params.m_fSizeHigh = 1.0f;
  params.m_nLifeLow = 12000;
  params.m_nLifeHigh = 20000;
  params.m_nTwinkleLow = 600;
  params.m_nTwinkleHigh = 1200;
  m_Particles.Reset();
  m_Particles.Setup(params);

  m_iMapState = kNarrationMapBefore;
  m_iMapCounter = 0;
  m_iVeilState = kShown;
  m_iVeilCounter = 0;
  // The counters of these layers are not reset here, because StepIntro and SetUpPage zero each one
  // at the moment they start its layer.
  m_iTrailState = m_iMarkerState = m_iPanelState = kHidden;
  m_iTextState = kHidden;
  m_iGlyphCount = 0;
  for (int32_t p = 0; p < 2; ++p) {
    m_aiPageState[p] = kHidden;
    m_aiPageCounter[p] = 0;
  }
  m_Frame.Reset(0);
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  m_Frame.SetTitleImage(&g_NarrationAtlas[2], 1, m_pPack, 0);

  m_iState = kFadeIn;
  m_iSubState = 0;
  m_iPage = 0;
  m_byStartOverOffered = 0;
  StartScreenFade(0, kNarrFadeSeconds);
  StopStoryMusic(kNarrMusicFadeMs);
  RequestScreenMusic(kNarrationMusicTrack, true);
  // Gives the map and the veil their rectangles now, so that a Draw before the first Update has
  // something valid to show.
  LayoutLayers();
}

void CNarrationRoutine::Release() {
  StopStoryMusic(0);
  NarrStopVoices();
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  // Goes through the whole array and skips nulls instead of trusting m_iPortraitPacks, which holds
  // the full count even when Init stopped at a pack that would not load. The reference lets the
  // reset reach the array, so a second call releases nothing twice.
  for (zeb2::CDX9TexContext*& pPack : m_apPortraitPack) {
    if (pPack != nullptr) zeb2::CDX9System::ReleaseResource(pPack);
    pPack = nullptr;
  }
  m_iPortraitPacks = 0;
  m_Messages.Clear();
  m_MessageFile.Release();
  if (m_pPack != nullptr) zeb2::CDX9System::ReleaseResource(m_pPack);
  m_pPack = nullptr;
}

// The state step comes before StepLayers, so a layer started in this call already counts 1 when it
// is laid out. Once finished, nothing advances any more, the fade included.
void CNarrationRoutine::Update() {
  if (m_iState == kFinished) return;
  switch (m_iState) {
    case kFadeIn:
      if (IsScreenFadeFinished()) {
        m_iState = kIntro;
        m_iSubState = 0;
      }
      break;
    case kIntro:
      StepIntro();
      break;
    case kPages:
      StepPages();
      break;
    case kLeaving:
      // Waits for the music as well as the fade, since Release stops the music with a time of 0
      // and would cut off a fade still under way.
      if (IsScreenFadeFinished() && !IsScreenMusicPlaying()) m_iState = kFinished;
      break;
    default:
      break;
  }
  StepLayers();
  LayoutLayers();
  StepTyping();
  StepPortraits();
  LayoutPortraits();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

// Reads no input, so the intro always plays through. Counting its first call as frame 1: the trail
// runs to frame 90, the veil starts at 52 and ends at 111, the marker opens from 91 to 102, the
// map and panels move from 112 to 171, and frame 172 hands over to the pages.
void CNarrationRoutine::StepIntro() {
  switch (m_iSubState) {
    case 0:
      m_iTrailState = kOpening;  // running
      m_iTrailCounter = 0;
      m_iSubState = 1;
      break;
    case 1:
      // The counter is read before StepLayers raises it, so the value 51 is first seen on frame
      // 52. The veil thus begins to lift while the trail is still running.
      if (m_iTrailCounter > kNarrTrailVeilFrame) {
        m_iVeilState = kRunning;
        m_iVeilCounter = 0;
        m_iSubState = 2;
      }
      break;
    case 2:
      if (m_iTrailState == kHidden) {
        m_iMarkerState = kOpening;
        m_iMarkerOpenCounter = 0;
        m_iMarkerFrames = 0;
        m_iSubState = 3;
      }
      break;
    case 3:
      // Both must be done, in either order. With the present lengths the veil finishes 9 frames
      // after the marker, so it decides when the zoom starts.
      if (m_iMarkerState == kShown && m_iVeilState == kHidden) {
        m_iMapState = kNarrationMapZooming;
        m_iMapCounter = 0;
        m_iPanelState = kOpening;
        m_iPanelCounter = 0;
        m_iSubState = 4;
      }
      break;
    default:
      if (m_iMapState == kNarrationMapDone && m_iPanelState == kShown) {
        if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kNarrGuidePages, false);
        m_iSubState = kPageSetUp;
        m_iState = kPages;
      }
      break;
  }
}

// Prepares the page in m_iPage: builds its glyphs, restarts the typing, opens its portraits and
// starts its voice. It runs for the first page, after a page turn and after starting over.
void CNarrationRoutine::SetUpPage() {
  const int32_t iEntry = m_iEntryBase + m_iPage;
  const char* pszText = "";
  if (iEntry >= 0 && static_cast<uint32_t>(iEntry) < m_Messages.GetCount()) {
    const char* psz = m_Messages.GetText(static_cast<uint32_t>(iEntry));
    // A missing text is treated like an empty one: the text state is hidden, StepPages counts that
    // as complete, and Confirm moves on at once.
    if (psz != nullptr) pszText = psz;
  }
  m_iGlyphCount = 0;
  if (CUiFontSet* pFonts = GetUiFontSet(); pFonts != nullptr && pszText[0] != '\0') {
    S_TEXT_LAYOUT& text = pFonts->m_Text;
    CUiFontSet::SetTextStyle(&text, 120.0f, 440.0f, 20.0f, 32.0f);
    text.m_fLineSpacing = 4.0f;
    text.m_fWrapWidth = 1040.0f;
    text.m_nShadow = 2;
    text.m_nAlign = 0;
    m_iGlyphCount = static_cast<int32_t>(BuildTextPrims(pFonts, PrimHeader(&m_aGlyph[0]), pszText, kNarrationGlyphs, false));
  }
  // The sprites past this page's count may still hold glyphs of a longer text shown before.
  for (int32_t i = m_iGlyphCount; i < static_cast<int32_t>(kNarrationGlyphs); ++i) m_aGlyph[i].m_Prim.SetHidden(true);
  m_iTextState = pszText[0] != '\0' ? static_cast<int32_t>(kTextTyping) : static_cast<int32_t>(kHidden);
  m_iTypingCounter = 0;
  // A page caught while closing is opened again from frame 0; only one that is fully shown is left
  // alone.
  if (m_aiPageState[m_iPage] != kShown) OpenPage(m_iPage);
  // Keeps the negative entry of an unknown id out of the unsigned voice number, where it would
  // select a voice below the base. If no channel is free or the load fails, the page is simply
  // silent.
  if (m_iNarration >= 0 && m_iNarration < kNarrationIdCount) {
    if (CVoiceManager* pVoices = GetVoiceManager()) {
      const int32_t iChannel = pVoices->FindFreeChannel();
      if (iChannel >= 0 && pVoices->LoadVoice(static_cast<uint32_t>(iChannel), kNarrationVoiceBase + static_cast<uint32_t>(iEntry))) {
        pVoices->SetChannel(static_cast<uint32_t>(iChannel), 1, 0.0f, 0.0f, 1.0f);
      }
    }
  }
}

void CNarrationRoutine::OpenPage(int32_t iPage) {
  m_aiPageState[iPage] = m_aiPageCount[iPage] > 0 ? kOpening : kHidden;
  m_aiPageCounter[iPage] = 0;
}

void CNarrationRoutine::ClosePage(int32_t iPage) {
  // A page without portraits is hidden already and must not pass through the closing frames.
  if (m_aiPageState[iPage] == kHidden) return;
  m_aiPageState[iPage] = kClosing;
  m_aiPageCounter[iPage] = 0;
}

// The tests in kReading form one chain, so a frame performs at most one action and Back wins over
// Confirm when both are pressed.
void CNarrationRoutine::StepPages() {
  CButtonGuide* pGuide = GetButtonGuide();
  switch (m_iSubState) {
    case kPageSetUp:
      SetUpPage();
      m_iSubState = kReading;
      break;
    case kReading: {
      // Hidden text counts as complete too, so a page without text never waits for typing.
      const bool bComplete = m_iTextState != kTextTyping;
      if (NarrPressed(kNarrBitBack)) {
        PlayUiSe(kNarrSeBack, 1.0f);
        m_iSubState = kPageLeave;
      } else if (NarrPressed(kNarrBitConfirm) && !bComplete) {
        // The first Confirm only finishes the typing and the portrait movement; the voice plays
        // on, and the page turns at the next press.
        m_iTextState = kTextComplete;
        // Puts the counter at the end value to match: 40 glyphs give (40 + 3) x 3 = 129.
        m_iTypingCounter = GetNarrationTypingFrames(m_iGlyphCount);
        // Both pages are settled because page 0 may still be closing while page 1 is typing.
        for (int32_t p = 0; p < 2; ++p) {
          if (m_aiPageState[p] == kOpening) m_aiPageState[p] = kShown;
          if (m_aiPageState[p] == kClosing) m_aiPageState[p] = kHidden;
        }
      } else if (NarrPressed(kNarrBitConfirm) && m_iPage == 0) {
        PlayUiSe(kNarrSePage, 1.0f);
        // Stopped before SetUpPage starts the next voice on the following frame, so that the two
        // do not overlap.
        NarrStopVoices();
        ClosePage(0);
        m_iPage = 1;
        m_iTextState = kHidden;
        m_iSubState = kPageSetUp;
      } else if (NarrPressed(kNarrBitConfirm)) {
        PlayUiSe(kNarrSeDecide, 1.0f);
        m_iSubState = kPageLeave;
      } else if (NarrPressed(kNarrBitStartOver) && m_byStartOverOffered != 0) {
        PlayUiSe(kNarrSeBack, 1.0f);
        if (pGuide != nullptr) pGuide->Show(kNarrGuidePages, true);
        NarrStopVoices();
        ClosePage(1);
        m_iPage = 0;
        m_iTextState = kHidden;
        m_iSubState = kPageSetUp;
        // Cleared so that the guide offers starting over again when page 1 is next read to its
        // end.
        m_byStartOverOffered = 0;
      } else if (m_iPage == 1 && bComplete && m_byStartOverOffered == 0) {
        if (pGuide != nullptr) pGuide->Show(kNarrGuideStartOver, true);
        // Guards against calling Show every frame, and also unlocks the start-over button, which
        // has no effect until then.
        m_byStartOverOffered = 1;
      }
      break;
    }
    default:
      // The leave step, taken one frame after the decision. It starts the fades once and hands
      // over to kLeaving, where Update waits for them.
      NarrStopVoices();
      StopStoryMusic(kNarrMusicFadeMs);
      StartScreenFade(1, kNarrFadeSeconds);
      if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
        pGuide->m_nState = kWidgetClosing;
        pGuide->m_nCounter = 0;
      }
      m_iState = kLeaving;
      break;
  }
}

void CNarrationRoutine::StepLayers() {
  // The && keeps the counter still unless the layer is running. It ends at 60, on the 60th frame,
  // and the other layers below follow the same pattern.
  if (m_iMapState == kNarrationMapZooming && ++m_iMapCounter >= kNarrationZoomFrames) m_iMapState = kNarrationMapDone;
  if (m_iVeilState == kRunning && ++m_iVeilCounter >= kNarrationVeilFrames) m_iVeilState = kHidden;
  if (m_iTrailState == kOpening && ++m_iTrailCounter >= kNarrationTrailFrames) m_iTrailState = kHidden;
  if (m_iMarkerState != kHidden) {
    // Goes on counting after the opening, because the marker's ring and pointer are computed from
    // it for as long as it is shown.
    ++m_iMarkerFrames;
    if (m_iMarkerState == kOpening && ++m_iMarkerOpenCounter >= kNarrationMarkerOpenFrames) m_iMarkerState = kShown;
  }
  if (m_iPanelState == kOpening && ++m_iPanelCounter >= kNarrationPanelFrames) m_iPanelState = kShown;
}

void CNarrationRoutine::LayoutLayers() {
  m_Map = GetNarrationMap(m_iMapState, m_iMapCounter);
  // The same scale and offset place the map's rectangle, so the marker stays on its battle during
  // the zoom. With scale 0.5 and offset 100, map x 1024 lands at 612. The veil, trail and marker
  // below use this point, so it must be computed first.
  m_fMarkerX = m_Map.m_fOffsetX + m_Map.m_fScaleX * m_fLocationX;
  m_fMarkerY = m_Map.m_fOffsetY + m_Map.m_fScaleY * m_fLocationY;
  ui_prim::SetRect(&m_MapSprite, m_Map.m_fOffsetX, m_Map.m_fOffsetY, m_Map.m_fOffsetX + m_Map.m_fScaleX * 2048.0f,
                   m_Map.m_fOffsetY + m_Map.m_fScaleY * 1024.0f);
  // Equals 0.5 + 0.5 x the map's scale, so the particles follow the zoom at half its strength: a
  // map scale of 0.5 gives 0.75.
  m_Particles.m_fScale = (1.0f - m_Map.m_fScaleX) * 0.5f + m_Map.m_fScaleX;
  // Moves the particles on, so LayoutLayers is not free of side effects and should run only once
  // per frame.
  m_Particles.Update();

  if (m_iVeilState != kHidden) {
    const uint32_t dwAlpha = static_cast<uint32_t>(GetNarrationVeilAlpha(m_iVeilState == kRunning, m_iVeilCounter));
    ui_prim::SetRect(&m_aVeil[0], 0.0f, 0.0f, 1280.0f, 720.0f);
    m_aVeil[0].m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, dwAlpha);
    float fHalfW = 0.0f, fHalfH = 0.0f;
    GetNarrationSpotlightHalfSize(m_iVeilCounter, &fHalfW, &fHalfH);
    NarrPlace(&m_aVeil[1], m_fMarkerX, m_fMarkerY, fHalfW, fHalfH);
    m_aVeil[1].m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, dwAlpha);
    // Must follow NarrPlace, which unhides the sprite. The spotlight appears only once the veil
    // has started to run.
    m_aVeil[1].m_Prim.SetHidden(m_iVeilState != kRunning);
    ui_prim::SetRect(&m_aVeil[2], 0.0f, 0.0f, 1280.0f, 720.0f);
    m_aVeil[2].m_dwColor = 0xFF000000u;
  }
  if (m_iTrailState != kHidden) {
    for (int32_t i = 0; i < kNarrationTrailDots; ++i) {
      // The trail is over before StepIntro starts the zoom, so the point it runs to stays still
      // for its whole length.
      const S_NARRATION_DOT dot = GetNarrationTrailDot(i, m_iTrailCounter, m_fMarkerX, m_fMarkerY);
      CPrimSprt& sprite = m_aTrail[i];
      if (!dot.m_bVisible) {
        sprite.m_Prim.SetHidden(true);
        continue;
      }
      NarrPlace(&sprite, dot.m_fX, dot.m_fY, dot.m_fHalfSize, dot.m_fHalfSize);
      sprite.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, NarrAlpha(dot.m_fAlpha));
    }
  }
  if (m_iMarkerState != kHidden) {
    // Once open, the full frame count is passed, which holds the group at its final width.
    const int32_t iOpen = m_iMarkerState == kOpening ? m_iMarkerOpenCounter : kNarrationMarkerOpenFrames;
    const S_NARRATION_MARKER marker = GetNarrationMarker(iOpen, m_iMarkerFrames, m_fMarkerX, m_fMarkerY);
    // The opening widens the group about the marker.
    const float s = marker.m_fOpenScaleX;
    NarrPlace(&m_Marker.m_Ring, m_fMarkerX, m_fMarkerY, marker.m_fRingHalfW, marker.m_fRingHalfH, s);
    m_Marker.m_Ring.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, NarrAlpha(marker.m_fRingAlpha));
    NarrPlace(&m_Marker.m_Pointer, m_fMarkerX, marker.m_fPointerY, 56.0f, 40.0f, s);
    // The plate's distance from the marker is scaled as well as its width, so the group widens as
    // one piece: marker 600, plate 700 and scale 0.5 put the plate at 650.
    const float fPlateX = m_fMarkerX + (marker.m_fPlateX - m_fMarkerX) * s;
    NarrPlace(&m_Marker.m_Plate, fPlateX, marker.m_fPlateY, 120.0f, 20.0f, s);
    m_Marker.m_Plate.m_Prim.SetHidden(m_iPicture >= kNarrationPictureCount);
  }
  if (m_iPanelState != kHidden) {
    for (int32_t k = 0; k < 3; ++k) {
      const float fX = GetNarrationPanelX(k, m_iPanelState == kOpening, m_iPanelCounter);
      ui_prim::SetRect(&m_aPanel[k], fX, 0.0f, fX + 680.0f, 720.0f);
      m_aPanel[k].m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, static_cast<uint32_t>(GetNarrationPanelAlpha(k)));
      m_aPanel[k].m_Prim.SetHidden(false);
    }
  }
}

// Typing only changes colours; SetUpPage has already placed the glyphs. The counter reaches 1 in
// the same frame as the set-up, and 10 glyphs are complete at (10 + 3) x 3 = 39.
void CNarrationRoutine::StepTyping() {
  if (m_iTextState == kTextTyping) {
    ++m_iTypingCounter;
    if (m_iTypingCounter >= GetNarrationTypingFrames(m_iGlyphCount)) m_iTextState = kTextComplete;
  }
  if (m_iTextState == kHidden) return;
  for (int32_t i = 0; i < m_iGlyphCount; ++i) {
    const int32_t iAlpha = m_iTextState == kTextComplete ? 255 : GetNarrationGlyphAlpha(i, m_iTypingCounter);
    m_aGlyph[i].m_dwColor = ui_prim::Rgba(194, 225, 225, static_cast<uint32_t>(iAlpha));
  }
}

// Both pages are stepped because, after a page turn, one closes for 8 frames while the other is
// already opening.
void CNarrationRoutine::StepPortraits() {
  for (int32_t p = 0; p < 2; ++p) {
    if (m_aiPageState[p] == kOpening && ++m_aiPageCounter[p] >= kNarrationPortraitOpenFrames) {
      m_aiPageState[p] = kShown;
    } else if (m_aiPageState[p] == kClosing && ++m_aiPageCounter[p] >= kNarrationPortraitCloseFrames) {
      m_aiPageState[p] = kHidden;
    }
  }
}

const zeb2::CDX9TexContext* CNarrationRoutine::PortraitPack(int32_t iChara) const {
  for (int32_t k = 0; k < m_iPortraitPacks; ++k) {
    if (m_aiPortraitChara[k] == iChara) return m_apPortraitPack[k];
  }
  return nullptr;
}

void CNarrationRoutine::LayoutPortraits() {
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t n = m_aiPageCount[p];
    for (int32_t s = 0; s < 4; ++s) {
      CNarrationPortrait& slot = m_aPortrait[p][s];
      float fX = 0.0f, fY = 0.0f, fScale = 0.0f;
      // Slots beyond the page's portrait count are hidden here, so the four sprites of a page can
      // be queued together whatever the count.
      if (m_aiPageState[p] == kHidden || !GetNarrationPortraitSlot(n, s, &fX, &fY, &fScale)) {
        slot.m_Picture.m_Prim.SetHidden(true);
        continue;
      }
      float fScaleX = 1.0f, fScaleY = 1.0f;
      if (m_aiPageState[p] == kOpening) {
        GetNarrationPortraitOpening(s, m_aiPageCounter[p], &fScaleX, &fScaleY);
      } else if (m_aiPageState[p] == kClosing) {
        // A quarter cosine narrows the picture from full width: about 0.71 at frame 4 and 0.20 at
        // frame 7. At frame 8, StepPortraits has already hidden the page.
        fScaleX = std::cos(kNarrPi / 2 * static_cast<float>(m_aiPageCounter[p]) / kNarrationPortraitCloseFrames);
      }
      SetSpriteAtlasEntry(kNarrPortraitEntry, &slot.m_Picture, PortraitPack(m_aaiPageChara[p][s]));
      // Half of the 512-unit square: scale 0.75 gives 192, a picture 384 units wide.
      const float fHalf = 256.0f * fScale;
      NarrPlace(&slot.m_Picture, fX, fY, fHalf, fHalf * fScaleY, fScaleX);
    }
  }
}

// The layers are queued from back to front, map first and text last, followed by the frame and the
// button guide. Changing the order of these calls changes what covers what.
void CNarrationRoutine::Draw() {
  if (m_iState == kFinished && m_pPack == nullptr) return;
  if (m_pPack == nullptr) return;
  NarrQueue(PrimHeader(&m_MapSprite), sizeof(CPrimSprt));
  if (m_iVeilState != kHidden) NarrQueue(PrimHeader(&m_aVeil[0]), sizeof(m_aVeil));
  if (m_iTrailState != kHidden) NarrQueue(PrimHeader(&m_aTrail[0]), sizeof(m_aTrail));
  // Passes the struct as a plain run of prims, so CNarrationRoutine's marker and portrait structs
  // must hold nothing but prims, in drawing order.
  if (m_iMarkerState != kHidden) NarrQueue(reinterpret_cast<CPrim*>(&m_Marker), sizeof(m_Marker));
  NarrQueue(m_Particles.GetSpriteRun(), m_Particles.GetSpriteRunBytes());
  if (m_iPanelState != kHidden) NarrQueue(PrimHeader(&m_aPanel[0]), sizeof(m_aPanel));
  for (int32_t p = 0; p < 2; ++p) {
    if (m_aiPageState[p] != kHidden) NarrQueue(reinterpret_cast<CPrim*>(&m_aPortrait[p][0]), sizeof(m_aPortrait[p]));
  }
  if (m_iTextState != kHidden && m_iGlyphCount > 0) {
    NarrQueue(PrimHeader(&m_aGlyph[0]), sizeof(CPrimSprt) * static_cast<size_t>(m_iGlyphCount));
  }
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // Flushed before the fade is drawn, so that the fade covers everything queued above.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterNarrationScreen() { RegisterRoutine<CNarrationRoutine>(kRoutineNarration); }
