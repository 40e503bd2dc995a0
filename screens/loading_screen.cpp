/*
 * Shows a picture screen while a battle loads: the stage picture and the characters take turns,
 * each with a tip, and a bar eases towards the loaders' counters. The battle code reaches it
 * through a seam object that also copes when no screen could be made. Create prepares counters and
 * sprites, Begin takes the starting progress and starts the fade-in, then Update steps the states
 * from fade-in through waiting and fade-out to done, where it reports finished or abandoned. Draw
 * queues runs of neighbouring members, so the member order in the class is part of the drawing.
 */
#include "screens/loading_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <span>

#include "actor/resources/act_load_progress.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/loading_progress.h"
#include "app/screen_fade.h"
#include "battle/battle_setup.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/debug_print.h"
#include "sound/music/bgm_manager.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"

namespace {

CLoadingScreen* g_pLoadingScreen = nullptr;

constexpr uint32_t kLoadSteps = static_cast<uint32_t>(kLoadingProgressComplete);
constexpr float kBarX = 240.0f;
constexpr float kBarY = 512.0f;
constexpr float kBarWidth = 800.0f;
// One sixteenth: StepProgress multiplies the gap by it once per new target and keeps that speed
// until the bar arrives.
constexpr float kBarApproach = 0.0625f;
constexpr uint32_t kCharaAlpha = 224;
constexpr float kCharaX0 = -64.0f;
constexpr float kCharaX1 = 656.0f;
constexpr int32_t kTipColour = 7;
constexpr float kTipLetterGap = 4.0f;
// The picture's second copy is drawn in the stage pictures' own mode.
constexpr uint32_t kStageCoverCombine = 5;
// Player 1's buttons that abandon a demo battle: cancel, confirm, pause, horse call.
constexpr uint64_t kDemoAbandonBits = InputBit(2) | InputBit(3) | InputBit(8) | InputBit(10);

struct S_TIP_LAYOUT {
  float fX, fY, fGlyphW, fGlyphH, fWrap;
};
constexpr S_TIP_LAYOUT kStageTip = {240.0f, 192.0f, 20.0f, 32.0f, 800.0f};
// The stage tip shares the bar's left edge and width, 240 and 800; the character tip starts at 432
// and so overlaps the right part of the character picture, which reaches 656.
constexpr S_TIP_LAYOUT kCharaTip = {432.0f, 128.0f, 20.0f, 30.0f, 664.0f};

// Runs a collector into a scratch buffer with room for 96 ids and keeps just the returned count.
// The span carries the buffer's size to the collector.
uint32_t CountIds(uint32_t (*pfnCollect)(std::span<uint32_t>)) {
  std::array<uint32_t, 96> adwIds{};
  return pfnCollect(adwIds);
}

uint32_t CountModelIds() {
  std::array<uint32_t, 96> adwModels{};
  std::array<uint32_t, 96> adwVariants{};
  return CollectModelIds(adwModels, adwVariants);
}

// Holds no state of its own: it looks the screen up on each call. With no screen it still handles
// the loading flag and reports the end of the load by itself.
class CLoadingScreenSeam final : public IBattleLoadingScreen {
 public:
  bool CreateLoadingScreen() override {
    // Needed besides the reset in Setup, because Setup does not run when the heap has no room or
    // when Create finds a screen already made.
    ResetLoadingProgress();
    // A heap without room leaves the battle without a loading screen; the seam's
    // calls then skip it.
    if (CLoadingScreen::Create() == nullptr) {
      zeb2::DebugPrintf("loading screen: no game heap room; the battle loads without it\n");
    }
    return true;
  }
  void DestroyLoadingScreen() override {
    CLoadingScreen::Destroy();
    // A finished load leaves the flag on when Update answers, so it goes off here; the abandoned
    // path has cleared it already.
    SetLinkDataLoadingFlag(0);
  }
  void BeginLoadingScreen() override {
    if (CLoadingScreen* p = GetLoadingScreen()) {
      p->Begin();
    } else {
      SetLinkDataLoadingFlag(1);
    }
  }
  int32_t UpdateLoadingScreen() override {
    if (CLoadingScreen* p = GetLoadingScreen()) return p->Update();
    // Without a screen the end of the load is reported at once, with no wait for confirm and no
    // way to abandon a demo.
    return IsBattleLoadOver() ? kLoadingFinished : kLoadingRunning;
  }
  void DrawLoadingScreen() override {
    if (CLoadingScreen* p = GetLoadingScreen()) p->Draw();
  }
};

CLoadingScreenSeam g_Seam;

}  // namespace

CLoadingScreen* GetLoadingScreen() { return g_pLoadingScreen; }
IBattleLoadingScreen* GetLoadingScreenSeam() { return &g_Seam; }
void RegisterLoadingScreen() { RegisterBattleLoadingScreen(&g_Seam); }

CLoadingScreen* CLoadingScreen::Create() {
  // An existing screen comes back as it stands, without a second Setup.
  if (g_pLoadingScreen) return g_pLoadingScreen;
  void* pBlock = GetGameHeap().AllocAligned(sizeof(CLoadingScreen), 16);
  if (!pBlock) return nullptr;
  // Built in place in a heap block, so Destroy has to pair it with an explicit destructor call and
  // the heap's Free, not with delete.
  g_pLoadingScreen = new (pBlock) CLoadingScreen();
  g_pLoadingScreen->Setup();
  return g_pLoadingScreen;
}

void CLoadingScreen::Destroy() {
  if (!g_pLoadingScreen) return;
  g_pLoadingScreen->~CLoadingScreen();
  GetGameHeap().Free(g_pLoadingScreen);
  g_pLoadingScreen = nullptr;
}

void CLoadingScreen::Setup() {
  ResetLoadingProgress();
  const CGameFlow* pFlow = GetGameFlow();
  m_nScenario = pFlow ? pFlow->m_iScenario : 0;
  m_anOfficer[0] = pFlow ? pFlow->m_aiCharacterId[0] : kLoadingNoOfficer;
  m_anOfficer[1] = pFlow ? pFlow->m_aiCharacterId[1] : kLoadingNoOfficer;
  // The second character gets a turn when its id lies in 0 to 40. With 2 pictures the turns run 0,
  // 1, 0; with 3 they run 0, 1, 2, 0.
  m_nPictureCount = (m_anOfficer[1] >= 0 && m_anOfficer[1] < kLoadingNoOfficer) ? 3 : 2;
  m_byDemo = GetGameModeState().TestFlags(kGameModeFlagDemo) ? 1 : 0;
  m_dwTipGlyphs = 0;
  // What the resource loaders will take in: model pairs, motion sets, weapon models and
  // banner designs (the loaders count the same lists).
  m_dwItemTotal = CountModelIds() + CountIds(&CollectMotionSetIds) + CountIds(&CollectWeaponModelIds) +
                  CountIds(&CollectBattleAppearanceIds);
  GetActLoadProgress().Begin(m_dwItemTotal);
  SetLinkDataLoadingFlag(0);
  for (CPrimSprt* p : {&m_StageSprite, &m_StageCover, &m_CharaSprite}) {
    ui_prim::SetRect(p, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
    p->m_Prim.SetHidden(true);
  }
  m_StageCover.m_Prim.SetCombineMode(kStageCoverCombine);
  for (CPrimSprt& glyph : m_aGlyph) glyph.m_Prim.SetHidden(true);
  m_Reset.m_dwEnable = 0;
  m_Zoom.m_dwEnable = 1;
}

// With 40 items, step 5 and 10 items taken in give 15. A complete load gives 40 + 32 = 72 whatever
// the item count says, so the bar reaches its end even when fewer items were counted.
uint32_t CLoadingScreen::GetProgressValue() const {
  const int32_t nStep = GetLoadingProgress();
  if (nStep >= kLoadingProgressComplete) return m_dwItemTotal + kLoadSteps;
  // The loaders never count past their total.
  const uint32_t dwDone = std::min(GetActLoadProgress().GetDone(), m_dwItemTotal);
  return static_cast<uint32_t>(std::max(nStep, 0)) + dwDone;
}

// The load's steps keep the divisor above 0 when the item lists are empty. A value of 15 with 40
// items gives 15 / 72, about 0.21.
float CLoadingScreen::GetFractionOf(uint32_t dwValue) const {
  return static_cast<float>(dwValue) / static_cast<float>(m_dwItemTotal + kLoadSteps);
}

void CLoadingScreen::Begin() {
  SetLinkDataLoadingFlag(1);
  m_byLoadFinished = 0;
  m_byAbandon = 0;
  m_dwTargetValue = GetProgressValue();
  // Shown and target start equal, so the bar appears at the progress already made and does not
  // slide up from 0.
  m_fShown = m_fTarget = GetFractionOf(m_dwTargetValue);
  m_fBarSpeed = 0.0f;
  const CUiCommonResources* pUi = GetUiCommonResources();
  const zeb2::CDX9TexContext* pStage = pUi ? pUi->m_pStagePicture : nullptr;
  const uint32_t dwVariant = pUi ? pUi->m_dwVariant : 0;
  SetSpritePackPage(&m_StageSprite, pStage, dwVariant, 1.0f, 1.0f);
  SetSpritePackPage(&m_StageCover, pStage, dwVariant, 1.0f, 1.0f);
  SelectPicture(0);
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide && pGuide->m_nState != 11) {
    pGuide->m_nState = 11;
  }
  m_nState = kStateFadeIn;
  m_nStateCounter = 0;
  StartScreenFade(0, kLoadingFadeSeconds);
  if (CBGMManager* pBgm = GetBGMManager()) pBgm->Stop(kLoadingMusicFadeMs);
}

int32_t CLoadingScreen::Update() {
  if (!m_byLoadFinished && IsBattleLoadOver()) m_byLoadFinished = 1;
  int32_t nResult = kLoadingRunning;
  const uint64_t qwPressed = GetInputRecord(0).pressed;
  const auto FadeOut = [this] {
    StartScreenFade(1, kLoadingFadeSeconds);
    m_nState = kStateFadeOut;
    m_nStateCounter = 0;
  };
  switch (m_nState) {
    case kStateFadeIn:
      if (IsScreenFadeFinished()) m_nState = kStateWaiting;
      break;
    case kStateWaiting:
      if (!m_byDemo) {
        if (!m_byLoadFinished) break;
        CButtonGuide* pGuide = GetButtonGuide();
        // Begin leaves the guide in state 11; the test keeps Show from being called again once the
        // guide has left that state.
        if (pGuide && pGuide->m_nState == 11) pGuide->Show(kLoadingGuideText, false);
        if (qwPressed & InputBit(kMenuBitConfirm)) {
          PlayUiSe(kLoadingSoundEffect, 1.0f);
          FadeOut();
        }
      } else if (qwPressed & kDemoAbandonBits) {
        PlayUiSe(kLoadingSoundEffect, 1.0f);
        // The press is tested before the finished load, so when both fall on one frame the demo is
        // abandoned.
        m_byAbandon = 1;
        FadeOut();
      } else if (m_byLoadFinished) {
        FadeOut();
      }
      break;
    case kStateFadeOut:
      if (IsScreenFadeFinished()) m_nState = kStateDone;
      break;
    default:
      if (!m_byAbandon) {
        nResult = kLoadingFinished;
      } else {
        SetLinkDataLoadingFlag(0);
        nResult = kLoadingAbandoned;
      }
      break;
  }
  ++m_nStateCounter;
  StepProgress();
  UpdatePicture();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  // The fade advances after the switch, so the states above test it as the previous frame left it.
  UpdateScreenFade();
  return nResult;
}

void CLoadingScreen::StepProgress() {
  const uint32_t dwValue = GetProgressValue();
  const float fUnit = GetFractionOf(1);
  // A lower value is ignored, so the bar does not move back. With 100 units in all, shown 0.20 and
  // a new value of 36, the speed is (0.16 + 0.01) / 16 = 0.010625: 15 frames reach about 0.359 and
  // the 16th is cut to 0.36. The extra unit keeps rounding from leaving the bar short.
  if (m_dwTargetValue < dwValue) {
    // The speed closes the gap to the new target (and one unit more) in 16 frames.
    m_dwTargetValue = dwValue;
    m_fTarget = GetFractionOf(dwValue);
    m_fBarSpeed = ((m_fTarget - m_fShown) + fUnit) * kBarApproach;
  }
  if (m_fTarget <= m_fShown) {
    m_fBarSpeed = 0.0f;
  } else {
    m_fShown = std::min(m_fShown + m_fBarSpeed, m_fTarget);
  }
  // At 0.25 shown the cover's alpha is 0.75 * 255, cut to 191; on a full bar it is 0.
  const float fLeft = std::clamp(1.0f - m_fShown, 0.0f, 1.0f);
  m_StageCover.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(fLeft * 255.0f));
  BuildProgressBar(GetUiCommonResources(), m_aBar, kBarX, kBarY, kBarWidth, m_fShown);
}

void CLoadingScreen::SelectPicture(int32_t nPicture) {
  m_nPicture = nPicture;
  m_nPictureTimer = 0;
  if (nPicture <= 0) {
    m_CharaSprite.m_Prim.SetHidden(true);
    m_dwTipGlyphs = LayoutTip(m_nScenario, true);
    return;
  }
  const uint32_t dwPlayer = nPicture == 1 ? 0 : 1;
  const CUiCommonResources* pUi = GetUiCommonResources();
  SetSpritePackPage(&m_CharaSprite, pUi ? pUi->m_apCharaPicture[dwPlayer] : nullptr, 0, 720.0f / 1024.0f,
                    720.0f / 1024.0f);
  ui_prim::SetRect(&m_CharaSprite, kCharaX0, 0.0f, kCharaX1, kLayoutHeight);
  m_CharaSprite.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, kCharaAlpha);
  m_dwTipGlyphs = LayoutTip(kLoadingCharaTipBase + m_anOfficer[dwPlayer], false);
}

uint32_t CLoadingScreen::LayoutTip(int32_t nTip, bool bStageTip) {
  for (CPrimSprt& glyph : m_aGlyph) glyph.m_Prim.SetHidden(true);
  const CUiCommonResources* pUi = GetUiCommonResources();
  CUiFontSet* pFonts = GetUiFontSet();
  // The sign is tested before the cast, since a negative number would turn into a huge unsigned
  // one. A return of 0 makes Draw leave the tip out.
  if (!pUi || !pFonts || nTip < 0 || static_cast<uint32_t>(nTip) >= pUi->m_Tips.GetCount()) return 0;
  const char* pszTip = pUi->m_Tips.GetText(static_cast<uint32_t>(nTip));
  if (!pszTip) return 0;
  const S_TIP_LAYOUT& layout = bStageTip ? kStageTip : kCharaTip;
  S_TEXT_LAYOUT& state = pFonts->m_Text;
  CUiFontSet::SetTextStyle(&state, layout.fX, layout.fY, layout.fGlyphW, layout.fGlyphH);
  state.m_fWrapWidth = layout.fWrap;
  state.m_fLineSpacing = kTipLetterGap;
  state.m_nDefaultColour = state.m_nColour = kTipColour;
  state.m_nAlign = 0;
  const uint32_t dwLaid = BuildTextPrims(pFonts, PrimHeader(&m_aGlyph[0]), pszTip, kLoadingTipGlyphs, false);
  // The cap keeps the byte counts in Draw inside m_aGlyph.
  return std::min(dwLaid, kLoadingTipGlyphs);
}

void CLoadingScreen::UpdatePicture() {
  // SelectPicture sets the timer back to 0, so a new picture starts at scale 0 on this same frame.
  // The max keeps the modulo from dividing by 0.
  if (++m_nPictureTimer >= kLoadingPictureFrames) SelectPicture((m_nPicture + 1) % std::max(m_nPictureCount, 1));
  // The picture and its tip unfold over the first 120 frames and fold away over the last.
  const float afCentre[2] = {0.0f, 0.0f};
  const int32_t t = m_nPictureTimer;
  // The transform zooms both axes by scale y / scale x; a divisor of 0 would blow the
  // picture up, so the fold drives scale y to 0 instead.
  if (t < kLoadingZoomFrames) {
    m_Zoom.m_dwEnable = 1;
    m_Zoom.m_fScaleX = 1.0f;
    // A quarter sine wave opens fast and settles gently: frame 40 gives sin(30 degrees) = 0.5.
    m_Zoom.m_fScaleY = std::sin(std::numbers::pi_v<float> / 2.0f * static_cast<float>(t) /
                                static_cast<float>(kLoadingZoomFrames));
    m_Zoom.m_fOffsetX = m_Zoom.m_fOffsetY = 0.0f;
  } else if (t < kLoadingPictureFrames - kLoadingZoomFrames) {
    m_Zoom.m_dwEnable = 0;
  } else {
    SetTransZoomToTarget(&m_Zoom, afCentre, t - (kLoadingPictureFrames - kLoadingZoomFrames), kLoadingZoomFrames,
                         1.0f, 0.0f);
  }
}

void CLoadingScreen::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue) {
    // One byte run covers both stage sprites, the zoom and the character. The stage sprites come
    // before the zoom and so stay full size.
    pQueue->AddRange(PrimHeader(&m_StageSprite), PrimRunBytes<CPrimSprt, CPrimSprt, CPrimVSTrans2D, CPrimSprt>());
    const uint32_t dwFirst = std::min(m_dwTipGlyphs, kLoadingTipBatch);
    if (dwFirst) pQueue->AddRange(PrimHeader(&m_aGlyph[0]), sizeof(CPrimSprt) * dwFirst);
    if (m_dwTipGlyphs > kLoadingTipBatch) {
      // The queue takes a limited run at a time: the rest follows a flush, under the
      // zoom again.
      pQueue->AddRange(PrimHeader(&m_Reset), sizeof(CPrimVSTrans2D));
      pQueue->Flush();
      pQueue->AddRange(PrimHeader(&m_Zoom), sizeof(CPrimVSTrans2D));
      pQueue->AddRange(PrimHeader(&m_aGlyph[kLoadingTipBatch]),
                       sizeof(CPrimSprt) * (m_dwTipGlyphs - kLoadingTipBatch));
    }
    pQueue->AddRange(PrimHeader(&m_Reset), sizeof(CPrimVSTrans2D));
    pQueue->AddRange(PrimHeader(&m_aBar[0]), sizeof(CPrimSprt) * kLoadingBarSprites);
    pQueue->Flush();
  }
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  DrawScreenFade();
}

// Stops the build when a member is added or moved inside the run that Draw queues as one block.
static_assert(offsetof(CLoadingScreen, m_CharaSprite) + sizeof(CPrimSprt) - offsetof(CLoadingScreen, m_StageSprite) ==
              PrimRunBytes<CPrimSprt, CPrimSprt, CPrimVSTrans2D, CPrimSprt>());
static_assert(offsetof(CLoadingScreen, m_Reset) - offsetof(CLoadingScreen, m_aGlyph) ==
              sizeof(CPrimSprt) * kLoadingTipGlyphs);
