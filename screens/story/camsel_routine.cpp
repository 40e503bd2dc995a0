/*
 * Runs the campaign select as a state machine stepped once a frame: intro, commander choice,
 * difficulty choice, leaving, finished. Init loads the files, builds the lists and starts with the
 * widgets hidden; Update steps the current state first, then the carousel, widgets and fade, and
 * Draw queues what they laid out from back to front. The lists own the cursors, and the ring,
 * carousel and panel hold copies, so code that moves a cursor must also tell the widget. The
 * result and the second player's flag together decide whether the music outlives the screen, both
 * in Update and in Release.
 */
#include "screens/story/camsel_routine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "app/game_data_notice.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/tables/character_tables.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kCamSelFadeSeconds = 0.25f;
constexpr int32_t kCamSelIntroFrames = 34;
constexpr uint32_t kCamSelMusicFadeMs = 200;
constexpr uint32_t kCamSelBitBack = 2, kCamSelBitConfirm = 3, kCamSelBitJoin = 8;
constexpr uint32_t kCamSelBitArmyPrev = 11, kCamSelBitArmyNext = 12, kCamSelBitPrev = 13, kCamSelBitNext = 14;
constexpr uint32_t kCamSelKeyF12 = 0x58;
constexpr uint32_t kCamSelSeMove = 0, kCamSelSeCursor = 1, kCamSelSeBack = 3, kCamSelSeDecide = 9, kCamSelSeJoin = 10;
constexpr uint32_t kCamSelGuideCommander = 10, kCamSelGuideDifficulty = 7;
constexpr uint32_t kCamSelBannerEntry = 146;  // + campaign: the title banner on the common sheet
constexpr uint32_t kCamSelClearedEntry = 26;
// The difficulty strip's top (its title's; its soft edges reach 8 above and below). The
// strip stands in the band between the menu frame's header and the campaign's title
// banner (298 to 418), so the banner and the description below it (from 424) stay
// readable while a difficulty is chosen.
constexpr float kCamSelStripY = 160.0f;

bool CamSelPressed(uint32_t dwPlayer, uint32_t dwBit) { return (GetInputRecord(dwPlayer).pressed & InputBit(dwBit)) != 0; }
bool CamSelHeld(uint32_t dwBit) { return (GetInputRecord(0).held & InputBit(dwBit)) != 0; }
bool CamSelRepeat(uint32_t dwBit) { return (GetInputRecord(0).repeat & InputBit(dwBit)) != 0; }

// Queues prims that lie back to back in memory as one range. Without a queue, or with kMaxRanges
// already taken, the run is dropped for that frame.
void CamSelQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

// The clamp comes before the cast because converting a negative float to an unsigned integer is
// undefined. The fraction is cut off: 191.25 gives 191.
uint32_t CamSelAlpha(float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 255.0f)); }

void ShowGuide(uint32_t dwText, bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwText, bAtOnce);
}

}  // namespace


// When the track is already current it is left playing without a restart, and only its unlock is
// recorded here. Otherwise whatever plays is faded out over 200 ms before the new request.
void RequestStorySelectMusic() {
  if (GetScreenMusicTrack() == static_cast<int32_t>(kStorySelectMusicTrack)) {
    if (CGameData* pData = GetGameData()) pData->UnlockMusic(kStorySelectMusicTrack);
    return;
  }
  if (IsScreenMusicPlaying()) StopScreenMusic(kCamSelMusicFadeMs);
  RequestScreenMusic(kStorySelectMusicTrack, true);
}

void StopStoryMusic(uint32_t dwFadeMs) { StopScreenMusic(dwFadeMs); }

// Result 1 and kFinished are set before anything is loaded, so each early return leaves a screen
// that ends at once as if the player had gone back. The state moves to kIntro only after the whole
// setup.
void CCamSelRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<S_CAMPAIGN_SELECT_ARGS*>(pArgs);
  // Cleared on entry so that a value from an earlier visit cannot survive; only a confirmed
  // difficulty with a second player sets it again.
  if (m_pArgs != nullptr) m_pArgs->twoPlayers = false;
  m_iResult = 1;
  m_iState = kFinished;
  m_pPack = LoadScreenPack(kCamSelPackFileId, "campaign select");
  if (m_pPack == nullptr) return;
  if (m_MessageFile.Load(kCamSelMessageFileId) == nullptr) {
    plat::OutputDebugStringA("campaign select: message file 30 cannot be read; the screen ends\n");
    TellUnreadableGameData(EGameDataUse::kScreen, "campaign select", kCamSelMessageFileId);
    return;
  }
  m_Messages.Attach(m_MessageFile.m_pbyData, GetLinkDataFileSize(kCamSelMessageFileId));

  BuildCamSelLists(*GetGameData(), m_pArgs != nullptr ? m_pArgs->campaign : kCamSelCampaignNone,
                   m_pArgs != nullptr ? m_pArgs->difficulty : 1, &GetCharacterArmyGroup, &m_Lists);
  if (m_Lists.m_iArmyCount == 0) {
    plat::OutputDebugStringA("campaign select: no campaign is open; only back leaves the screen\n");
  }

  InitPrimSprt(&m_Background);
  SetSpriteAtlasEntry(g_CamSelAtlas[0], &m_Background, m_pPack);
  ui_prim::SetRect(&m_Background, 0.0f, 0.0f, 1280.0f, 720.0f);
  S_UI_PARTICLE_PARAMS params{};
  params.m_nCount = 128;
  params.m_fScaleX = params.m_fScaleY = 800.0f;
  params.m_dwFlags = kParticlePicturesB;
  const float afA[4] = {1792.0f, 352.0f, -512.0f, 352.0f};
  const float afB[4] = {1280.0f, 720.0f, -512.0f, 720.0f};
  std::copy(afA, afA + 4, params.m_afPathA);
  std::copy(afB, afB + 4, params.m_afPathB);
  params.m_fSizeFactorStart = params.m_fSizeFactorEnd = 1.0f;
  const uint8_t abyLow[4] = {192, 228, 248, 32};
  const uint8_t abyHigh[4] = {208, 244, 255, 64};
  std::copy(abyLow, abyLow + 4, params.m_abyColourLow);
  std::copy(abyHigh, abyHigh + 4, params.m_abyColourHigh);
  params.m_fSizeLow = 0.5f;
  params.m_fSizeHigh = 1.0f;
  params.m_nLifeLow = 2000;
  params.m_nLifeHigh = 9000;
  params.m_nTwinkleLow = 300;
  params.m_nTwinkleHigh = 600;
  m_Particles.Reset();
  m_Particles.Setup(params);

  for (S_CAMSEL_CAROUSEL_ENTRY& entry : m_aCarousel) {
    for (CPrimSprt& sprite : entry.m_aSprt) InitPrimSprt(&sprite);
  }
  m_Backdrop = CPrimQuad();
  m_Backdrop.m_Prim.SetBlendIndex(3);
  for (CQuadBlock9& frame : m_Info.m_aFrame) {
    for (CPrimQuad& quad : frame.m_aQuad) quad = CPrimQuad();
  }
  InitPrimSprt(&m_Info.m_Banner);
  InitPrimSprt(&m_Info.m_Cleared);
  for (CPrimSprt& glyph : m_Info.m_aGlyph) InitPrimSprt(&glyph);

  m_Carousel = S_CAROUSEL{};
  // The parts appear in turn: the ring when the fade has ended, the carousel at the end of the
  // intro, the info once both rest, and the panel on confirm.
  m_iInfoState = kInfoHidden;
  m_Ring.m_nState = kWidgetHidden;
  m_Ring.m_byWordRow = 0;
  // With no army open the ring still gets one entry. StepCommander waits for the ring to be shown
  // before it reads any button, back included.
  m_Ring.SetEntries(m_Lists.m_aiArmyId, std::max(m_Lists.m_iArmyCount, 1));
  m_Panel.m_nState = kWidgetHidden;
  m_Panel.m_nCursor = CSelectInfoPanel::kHiddenOption;
  m_Panel.SetEntries(m_Lists.m_aiDifficulty, m_Lists.m_iDifficultyCount, 640.0f, kCamSelStripY);

  m_Frame.Reset(0);
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  m_Frame.SetTitleImage(&g_CamSelAtlas[1], 1, m_pPack, 0);

  m_iState = kIntro;
  m_iCounter = 0;
  m_bySelectionActive = 0;
  m_bySecondPlayer = 0;
  StartScreenFade(0, kCamSelFadeSeconds);
  RequestStorySelectMusic();
}

void CCamSelRoutine::Release() {
  // Music plays on only after a confirmed choice with a second player joined. Going back, a failed
  // Init and a choice made alone all stop it without a fade.
  const bool bKeepMusic = m_iResult == 0 && m_bySecondPlayer != 0;
  if (!bKeepMusic) {
    StopStoryMusic(0);
    if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
  }
  // The table was attached to the file's data, so it is cleared before that data is released.
  m_Messages.Clear();
  m_MessageFile.Release();
  if (m_pPack != nullptr) zeb2::CDX9System::ReleaseResource(m_pPack);
  m_pPack = nullptr;
}

void CCamSelRoutine::Update() {
  if (m_iState == kFinished) return;
  // A join counts once, and only from the end of the intro until the player goes back or confirms
  // a difficulty. It is read before the state's step, so a join on the very frame of the final
  // confirm still makes it a game for two.
  if (m_bySelectionActive != 0 && m_bySecondPlayer == 0 &&
      (CamSelPressed(1, kCamSelBitJoin) || IsKeyPressed(kCamSelKeyF12))) {
    PlayUiSe(kCamSelSeJoin, 1.0f);
    m_Frame.SetSubValue(1);
    m_bySecondPlayer = 1;
  }

  switch (m_iState) {
    case kIntro:
      StepIntro();
      break;
    case kCommander:
      StepCommander();
      break;
    case kDifficulty:
      StepDifficulty();
      break;
    case kLeaving:
      if (IsScreenFadeFinished()) {
        // Leaving waits for the fade and, if the music is to end, for its silence too. With result
        // 0 and a second player the track keeps playing, so waiting for it would hold the screen
        // here. The condition is the reverse of bKeepMusic in Release and must change with it.
        const bool bMusicToStop = m_iResult != 0 || m_bySecondPlayer == 0;
        if (!(bMusicToStop && IsScreenMusicPlaying())) m_iState = kFinished;
      }
      break;
    default:
      break;
  }

  m_Particles.Update();
  // The state's step has already run, so a carousel opened or turned in this frame takes its first
  // step here and is laid out at once.
  m_Carousel.Step();
  if (m_Carousel.m_iState != kCarouselHidden) LayoutCarouselSprites();
  if (m_iInfoState == kInfoShown) LayoutInfo();
  m_Ring.Update();
  m_Panel.Update();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

// Waits for the fade, then sets up the ring on the starting army and lets it run before input
// opens.
void CCamSelRoutine::StepIntro() {
  if (!IsScreenFadeFinished()) return;
  if (m_iCounter == 0) {
    m_Ring.Setup(0, m_Lists.m_iArmySlot);
    m_Ring.m_byForward = 1;
  }
  // The first call after the fade raises the counter from 0 to 1, so the 34th call is the one that
  // passes and opens the carousel.
  if (++m_iCounter < kCamSelIntroFrames) return;
  const int32_t iSlot = m_Lists.m_iArmySlot;
  m_Carousel.Open(iSlot, m_Lists.m_aiCursor[iSlot]);
  ShowGuide(kCamSelGuideCommander, false);
  m_Frame.SetSubValue(0);
  m_bySelectionActive = 1;
  m_iState = kCommander;
}

void CCamSelRoutine::StepCommander() {
  // No input is read while the ring or carousel moves, which also paces the held buttons below.
  // With no army open the carousel is not waited for, so back still works.
  if (m_Ring.m_nState != kWidgetShown || (m_Carousel.m_iState != kCarouselShown && m_Lists.m_iArmyCount > 0)) return;
  // Reached only at rest, so the former campaign's text stays up during a turn and changes when
  // the turn has ended. Ids from 17 up hide the info.
  m_iInfoCampaign = m_Lists.CurrentCampaign();
  m_iInfoState = m_iInfoCampaign < kCamSelCampaignCount ? kInfoShown : kInfoHidden;

  const int32_t iArmies = m_Lists.m_iArmyCount;
  // One chain handles one action a frame: confirm comes before back, back before an army change,
  // and that before a campaign step.
  if (CamSelPressed(0, kCamSelBitConfirm) && iArmies > 0) {
    PlayUiSe(kCamSelSeDecide, 1.0f);
    // The panel opens on the cursor kept in the lists, so a difficulty picked before going back is
    // still selected.
    m_Panel.m_nCursor = m_Lists.m_iDifficultyCursor;
    m_Panel.m_dwShownFrames = 0;
    m_Panel.m_nState = kWidgetOpening;
    m_Panel.m_nCounter = 0;
    ShowGuide(kCamSelGuideDifficulty, true);
    m_iState = kDifficulty;
  } else if (CamSelPressed(0, kCamSelBitBack)) {
    PlayUiSe(kCamSelSeBack, 1.0f);
    // m_iResult still holds the 1 from Init, which is what reports going back.
    StopStoryMusic(kCamSelMusicFadeMs);
    StartScreenFade(1, kCamSelFadeSeconds);
    m_bySelectionActive = 0;
    m_iState = kLeaving;
  } else if (iArmies == 0) {
    // Nothing to step through: only back leaves.
  } else if (CamSelHeld(kCamSelBitArmyPrev) || CamSelHeld(kCamSelBitArmyNext)) {
    PlayUiSe(kCamSelSeMove, 1.0f);
    // Stepping back adds the count less one, so the remainder never sees a negative number: with 4
    // armies, slot 0 goes to (0 + 3) % 4 = 3. Previous wins when both are held.
    const int32_t iStep = CamSelHeld(kCamSelBitArmyPrev) ? iArmies - 1 : 1;
    m_Lists.m_iArmySlot = (m_Lists.m_iArmySlot + iStep) % iArmies;
    m_Ring.Rotate(m_Lists.m_iArmySlot);
    // Each army keeps its own cursor, so coming back to one opens it on the commander last looked
    // at there.
    m_Carousel.Open(m_Lists.m_iArmySlot, m_Lists.m_aiCursor[m_Lists.m_iArmySlot]);
  } else if (CamSelHeld(kCamSelBitPrev) || CamSelHeld(kCamSelBitNext)) {
    const int32_t n = m_Lists.CurrentCount();
    // A single campaign has nowhere to turn; the test also keeps a count of 0 out of the remainder
    // below.
    if (n > 1) {
      PlayUiSe(kCamSelSeMove, 1.0f);
      int32_t& iCursor = m_Lists.m_aiCursor[m_Lists.m_iArmySlot];
      iCursor = (iCursor + (CamSelHeld(kCamSelBitPrev) ? n - 1 : 1)) % n;
      // The list's cursor has already moved, while the carousel reaches the same entry only when
      // its turn ends.
      m_Carousel.StartTurn(iCursor, n);
    }
  }
}

void CCamSelRoutine::StepDifficulty() {
  // Buttons count only once the panel is fully open, so the confirm that opened it cannot also
  // choose a difficulty.
  if (m_Panel.m_nState != kWidgetShown) return;
  if (CamSelPressed(0, kCamSelBitConfirm)) {
    PlayUiSe(kCamSelSeDecide, 1.0f);
    m_bySelectionActive = 0;
    if (m_pArgs != nullptr) {
      m_pArgs->campaign = m_Lists.CurrentCampaign();
      // The cursor is a position among the difficulties on offer; the caller gets the value stored
      // there.
      m_pArgs->difficulty = m_Lists.m_aiDifficulty[m_Lists.m_iDifficultyCursor];
    }
    m_iResult = 0;
    if (m_bySecondPlayer != 0) {
      // The music is left alone on this path, matching the conditions in kLeaving and Release.
      if (m_pArgs != nullptr) m_pArgs->twoPlayers = true;
    } else {
      StopStoryMusic(kCamSelMusicFadeMs);
    }
    StartScreenFade(1, kCamSelFadeSeconds);
    m_iState = kLeaving;
    return;
  }
  if (CamSelPressed(0, kCamSelBitBack)) {
    PlayUiSe(kCamSelSeBack, 1.0f);
    m_Panel.m_nCursor = CSelectInfoPanel::kHiddenOption;
    m_Panel.m_dwShownFrames = 0;
    // StepCommander does not wait for the panel to close, so a quick confirm may set it opening
    // again from counter 0.
    m_Panel.m_nState = kWidgetClosing;
    m_Panel.m_nCounter = 0;
    ShowGuide(kCamSelGuideCommander, true);
    m_iState = kCommander;
    return;
  }
  const int32_t n = m_Lists.m_iDifficultyCount;
  int32_t iCursor = m_Lists.m_iDifficultyCursor;
  if (CamSelRepeat(kCamSelBitPrev)) {
    iCursor = iCursor == 0 ? n - 1 : iCursor - 1;
  } else if (CamSelRepeat(kCamSelBitNext)) {
    iCursor = iCursor == n - 1 ? 0 : iCursor + 1;
  }
  // A lone difficulty wraps onto itself, so nothing changes and no sound plays.
  if (iCursor != m_Lists.m_iDifficultyCursor) {
    PlayUiSe(kCamSelSeCursor, 1.0f);
    m_Lists.m_iDifficultyCursor = iCursor;
    m_Panel.m_nCursor = iCursor;
    m_Panel.m_dwShownFrames = 0;
  }
}

// Turns the carousel's layout into four stacked sprites for each entry. The layout is in draw
// order with the front entry last, so sprite slot k is not campaign k; m_iIndex leads back to the
// army's list.
void CCamSelRoutine::LayoutCarouselSprites() {
  const int32_t iSlot = m_Carousel.m_iArmySlot;
  const int32_t n = iSlot >= 0 && iSlot < m_Lists.m_iArmyCount ? m_Lists.m_aiCampaignCount[iSlot] : 0;
  S_CAROUSEL_LAYOUT layout;
  LayoutCarousel(m_Carousel, n, &layout);
  for (int32_t k = 0; k < kCamSelPerArmy; ++k) {
    S_CAMSEL_CAROUSEL_ENTRY& slot = m_aCarousel[k];
    // Draw queues all five slots whatever the count, so the spare ones must be hidden here.
    if (k >= layout.m_iCount) {
      for (CPrimSprt& sprite : slot.m_aSprt) sprite.m_Prim.SetHidden(true);
      continue;
    }
    const S_CAROUSEL_ENTRY& entry = layout.m_aEntry[k];
    const int32_t iCampaign = m_Lists.m_aiCampaign[iSlot][entry.m_iIndex];
    // Keeps the atlas index in range: an id of 17 is drawn as 16.
    const uint32_t dwCampaign = static_cast<uint32_t>(std::clamp(iCampaign, 0, kCamSelCampaignCount - 1));
    const float fSide = 1024.0f * entry.m_fSize;
    // Puts the portrait's anchor, not its middle, on the entry's x. With a size of 0.5 the side is
    // 512, and an anchor of 0.5 puts the left edge 256 before x.
    const float fLeft = entry.m_fX - GetCamSelPortraitAnchor(iCampaign) * fSide;
    const float fTop = entry.m_fY - fSide / 2.0f;
    // Each campaign owns two neighbouring atlas entries: campaign 0 uses 2 and 3, campaign 16 uses
    // 34 and 35. The backdrop's 36 follows directly.
    const uint32_t adwEntry[4] = {2 * dwCampaign + 3, 2 * dwCampaign + 2, 2 * dwCampaign + 3, 2 * dwCampaign + 2};
    // The two portrait copies share the entry's alpha by the front weight: at full alpha and a
    // weight of 0.25 they get 191 and 63. The second image has full entry alpha in both places.
    const float afAlpha[4] = {(1.0f - entry.m_fFront) * 255.0f * entry.m_fAlpha, 255.0f * entry.m_fAlpha,
                              entry.m_fFront * 255.0f * entry.m_fAlpha, 255.0f * entry.m_fAlpha};
    for (int32_t s = 0; s < 4; ++s) {
      CPrimSprt& sprite = slot.m_aSprt[s];
      SetSpriteAtlasEntry(g_CamSelAtlas[adwEntry[s]], &sprite, m_pPack);
      ui_prim::SetRect(&sprite, fLeft, fTop, fLeft + fSide, fTop + fSide);
      sprite.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, CamSelAlpha(afAlpha[s]));
      const bool bPortrait = (s % 2) == 0;
      sprite.m_Prim.SetBlendIndex(bPortrait ? 6 : 3);
      sprite.m_Prim.SetCombineMode(s == 1 ? 5 : 0);
      sprite.m_Prim.SetHidden(false);
    }
  }
  SetQuadAtlasEntry(g_CamSelAtlas[36], &m_Backdrop, m_pPack);
  for (int32_t k = 0; k < 4; ++k) {
    // Corners are stored as flat x, y pairs, so corner 2 fills positions 4 and 5.
    m_Backdrop.m_afPos[2 * k] = layout.m_afBackdrop[k][0];
    m_Backdrop.m_afPos[2 * k + 1] = layout.m_afBackdrop[k][1];
    m_Backdrop.m_adwColor[k] = ui_prim::WithAlpha(0xFFFFFFu, CamSelAlpha(layout.m_fOpen * 255.0f));
  }
  m_Backdrop.m_Prim.SetHidden(false);
}

// Called only while the info is shown, which StepCommander allows for ids below 17 alone. The
// banner index therefore stays within 146 to 162.
void CCamSelRoutine::LayoutInfo() {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const int32_t k = m_iInfoCampaign;
  BuildSoftBoxQuads(pCommon, m_Info.m_aFrame[0].m_aQuad, 684.0f, 390.0f, 596.0f, 28.0f, 64.0f, 0.0f);
  BuildSoftBoxQuads(pCommon, m_Info.m_aFrame[1].m_aQuad, 684.0f, 424.0f, 596.0f, 200.0f, 64.0f, 0.0f);
  SetSpriteAtlasEntry(g_UiAtlas[kCamSelBannerEntry + static_cast<uint32_t>(k)], &m_Info.m_Banner,
                      pCommon != nullptr ? pCommon->m_pSheet : nullptr);
  ui_prim::SetRect(&m_Info.m_Banner, 626.0f, 298.0f, 946.0f, 418.0f);
  m_Info.m_Banner.m_Prim.SetHidden(false);
  const CGameData* pData = GetGameData();
  if (pData != nullptr && GetCamSelCampaignRecord(*pData, k).m_byCompleted != 0) {
    SetSmallBannerSprite(pCommon, &m_Info.m_Cleared, kCamSelClearedEntry, 976.0f, 370.0f);
    m_Info.m_Cleared.m_Prim.SetHidden(false);
  } else {
    m_Info.m_Cleared.m_Prim.SetHidden(true);
  }
  // An id beyond the message table, or a null text, becomes an empty string.
  const char* pszText = static_cast<uint32_t>(k) < m_Messages.GetCount() ? m_Messages.GetText(static_cast<uint32_t>(k)) : "";
  if (pszText == nullptr) pszText = "";
  CUiFontSet* pFonts = GetUiFontSet();
  if (pFonts == nullptr) {
    // Without fonts no text can be built, so the glyphs are hidden rather than left with the
    // previous campaign's text.
    for (CPrimSprt& glyph : m_Info.m_aGlyph) glyph.m_Prim.SetHidden(true);
    return;
  }
  S_TEXT_LAYOUT& text = pFonts->m_Text;
  CUiFontSet::SetTextStyle(&text, 684.0f, 429.0f, 18.0f, 30.0f);
  text.m_fLineSpacing = 2.0f;
  text.m_fWrapWidth = 500.0f;
  text.m_nColour = text.m_nDefaultColour = 0;
  text.m_nShadow = 0;
  text.m_nAlign = 0;
  // The limit of 256 is the length of m_aGlyph; the two must change together.
  BuildTextPrims(pFonts, PrimHeader(&m_Info.m_aGlyph[0]), pszText, 256, true);
}

void CCamSelRoutine::Draw() {
  // After a failed load the sprites were never set up, so nothing is drawn.
  if (m_pPack == nullptr || m_MessageFile.m_pbyData == nullptr) return;
  CamSelQueue(PrimHeader(&m_Background), sizeof(CPrimSprt));
  CamSelQueue(m_Particles.GetSpriteRun(), m_Particles.GetSpriteRunBytes());
  if (m_Carousel.m_iState != kCarouselHidden) {
    for (S_CAMSEL_CAROUSEL_ENTRY& entry : m_aCarousel) CamSelQueue(PrimHeader(&entry.m_aSprt[0]), sizeof(entry));
    CamSelQueue(PrimHeader(&m_Backdrop), sizeof(CPrimQuad));
  }
  // The whole block goes out as one run of 18 quads and 258 sprites. This holds only while the
  // struct contains nothing but prims without gaps, which the header's static_assert checks by
  // size.
  if (m_iInfoState == kInfoShown) CamSelQueue(reinterpret_cast<CPrim*>(&m_Info), sizeof(m_Info));
  m_Ring.Draw();
  m_Panel.Draw();
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // The queue is emptied before the fade is drawn, so the fade comes last, over the whole screen.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterCamSelScreen() { RegisterRoutine<CCamSelRoutine>(kRoutineCampaignSelect); }
