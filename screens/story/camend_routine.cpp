/*
 * Plays the end of a campaign as a small state machine that Update drives: it waits for the fade,
 * brings up the picture, then the totals and the cards, and finally takes input. Init copies the
 * battle records from the save block and sums them once; the layout methods rebuild the panels
 * from that copy. Counters step before layout and Draw only queues what was laid out, so a panel
 * that changes state in Update is in place when it is first drawn. Panels are queued as single
 * byte ranges, which ties the code to their member order.
 */
#include "screens/story/camend_routine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "ui/atlases/front_atlases.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr float kCamEndFadeSeconds = 0.25f;
constexpr uint32_t kCamEndMusicFadeMs = 200;
constexpr uint32_t kCamEndBitConfirm = 3, kCamEndBitLeft = 13, kCamEndBitRight = 14;
constexpr uint32_t kCamEndSeOpen = 0, kCamEndSeCursor = 1, kCamEndSeConfirm = 2;
constexpr uint32_t kCamEndGuide = 69;
// At 60 frames per second the time cap reads 99'59"98, so a card's minutes stay within two digits.
constexpr uint32_t kCamEndCardPointsCap = 27500, kCamEndCardKosCap = 9999, kCamEndCardTimeCap = 359999;
// Points and KOs are six times the card caps: 6 * 27500 = 165000 and 6 * 9999 = 59994.
constexpr uint64_t kCamEndTotalPointsCap = 165000, kCamEndTotalKosCap = 59994, kCamEndTotalMinutesCap = 999;
constexpr float kCamEndHalfPi = 1.57079632679f;
// The slide distance and the arrow positions derive from this rectangle, so they follow when it
// changes.
constexpr float kCamEndCardX = 720.0f, kCamEndCardY = 120.0f, kCamEndCardW = 480.0f, kCamEndCardH = 240.0f;

bool CamEndPressed(uint32_t dwBit) { return (GetInputRecord(0).pressed & InputBit(dwBit)) != 0; }
bool CamEndHeld(uint32_t dwBit) { return (GetInputRecord(0).held & InputBit(dwBit)) != 0; }

// With no queue, or with all its ranges taken, the run is dropped without a report: it is missing
// from that frame and the caller cannot tell.
void CamEndQueue(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

// Keeps the colour bits and replaces the alpha. The n sprites must lie back to back, also where
// the run crosses from one struct member into the next, as it does in LayoutCard.
void CamEndSetAlpha(CPrimSprt* pFirst, size_t n, uint32_t dwAlpha) {
  for (size_t i = 0; i < n; ++i) pFirst[i].m_dwColor = ui_prim::WithAlpha(pFirst[i].m_dwColor, dwAlpha);
}

// Takes a size where SetRect wants the right and bottom edges. Colour and visibility are reset as
// well, so a sprite hidden or faded on an earlier frame comes back opaque; a caller that wants
// either has to apply it after this call.
void CamEndPlace(CPrimSprt* pSprite, const S_UI_ATLAS_ENTRY& entry, const zeb2::CDX9TexContext* pPack,
                 uint32_t dwColumns, uint32_t dwRows, uint32_t dwCell, float fX, float fY, float fW, float fH) {
  SetSpriteAtlasCell(entry, pSprite, pPack, dwColumns, dwRows, dwCell);
  ui_prim::SetRect(pSprite, fX, fY, fX + fW, fY + fH);
  pSprite->m_dwColor = 0xFFFFFFFFu;
  pSprite->m_Prim.SetHidden(false);
}

}  // namespace

// The pointer must cover six records. Two cleared battles of 3599 frames (59 seconds and 98
// hundredths each) give 196 hundredths and 59 + 59 + 1 = 119 seconds, which end as 1'59"96.
S_CAMPAIGN_TOTALS ComputeCampaignTotals(const S_STAGE_RESULT* pRecords6) {
  S_CAMPAIGN_TOTALS totals;
  for (int32_t i = 0; i < kCamEndCardCount; ++i) {
    const S_STAGE_RESULT& record = pRecords6[i];
    if (record.m_byCleared == 0) continue;
    totals.m_qwPoints += record.m_dwScore;
    totals.m_qwKos += record.m_dwKoCount;
    const uint32_t t = record.m_dwTime;
    totals.m_dwHundredths += (t % 60) * 100 / 60;
    // Each carry test reads a sum before the % lines below cut it, so those must stay last. One
    // carry is enough, as the sums cannot pass 99 + 98 hundredths and 59 + 59 + 1 seconds.
    totals.m_dwSeconds += (t / 60) % 60 + (totals.m_dwHundredths > 99 ? 1 : 0);
    totals.m_qwMinutes += t / 3600 + (totals.m_dwSeconds > 59 ? 1 : 0);
    totals.m_dwHundredths %= 100;
    totals.m_dwSeconds %= 60;
  }
  return totals;
}

// Three yes-or-no tests pick one of eight odd cells, and difficulties 3 and 4 take the even cell
// just before it. For example 32000 points, 3600 KOs and 79 minutes give cell 1, or 0 on
// difficulty 4; with 80 minutes they give 5 or 4. Whole minutes are compared, so 79'59"99 does not
// yet count as long.
int32_t GetCampaignRankCell(uint64_t qwPoints, uint64_t qwKos, uint64_t qwMinutes, int32_t iDifficulty) {
  const bool bPoints = qwPoints >= 32000;
  const bool bFewKos = qwKos < 3600;
  const bool bLong = qwMinutes > 79;
  int32_t iCell = 3;
  if (bPoints && !bFewKos && !bLong) iCell = 1;
  else if (!bPoints && !bFewKos && !bLong) iCell = 3;
  else if (bPoints && !bFewKos && bLong) iCell = 5;
  else if (bPoints && bFewKos && !bLong) iCell = 7;
  else if (bPoints && bFewKos && bLong) iCell = 9;
  else if (!bPoints && bFewKos && !bLong) iCell = 11;
  else if (!bPoints && !bFewKos && bLong) iCell = 13;
  else iCell = 15;
  return iDifficulty == 3 || iDifficulty == 4 ? iCell - 1 : iCell;
}

void FormatCamEndCardPoints(char* pszOut, size_t nSize, uint32_t dwPoints) {
  std::snprintf(pszOut, nSize, "%u", std::min(dwPoints, kCamEndCardPointsCap));
}

void FormatCamEndCardKos(char* pszOut, size_t nSize, uint32_t dwKos) {
  std::snprintf(pszOut, nSize, "%u", std::min(dwKos, kCamEndCardKosCap));
}

// Leftover frames are cut down to hundredths: 3661 frames are 1 minute, 1 second and 1 frame, and
// 1 * 100 / 60 = 1, so the text is 1'01"01 with a space in front.
void FormatCamEndCardTime(char* pszOut, size_t nSize, uint32_t dwFrames) {
  const uint32_t t = std::min(dwFrames, kCamEndCardTimeCap);
  std::snprintf(pszOut, nSize, "%2u'%02u\"%02u", t / 3600, (t / 60) % 60, (t % 60) * 100 / 60);
}

// nSize applies to each of the three buffers, so all of them must be at least that large.
void FormatCamEndTotals(const S_CAMPAIGN_TOTALS& totals, char* pszPoints, char* pszKos, char* pszTime, size_t nSize) {
  std::snprintf(pszPoints, nSize, "%llu",
                static_cast<unsigned long long>(std::min(totals.m_qwPoints, kCamEndTotalPointsCap)));
  std::snprintf(pszKos, nSize, "%llu", static_cast<unsigned long long>(std::min(totals.m_qwKos, kCamEndTotalKosCap)));
  // Above the cap the whole text is pinned, since real seconds behind capped minutes would
  // mislead: 1000'00"00 would read 999'00"00. At exactly 999 minutes the real seconds still show.
  if (totals.m_qwMinutes > kCamEndTotalMinutesCap) {
    std::snprintf(pszTime, nSize, "%3u'59\"99", static_cast<uint32_t>(kCamEndTotalMinutesCap));
  } else {
    std::snprintf(pszTime, nSize, "%3u'%02u\"%02u", static_cast<uint32_t>(totals.m_qwMinutes), totals.m_dwSeconds,
                  totals.m_dwHundredths);
  }
}

// --- the screen ------------------------------------------------------------------------------

void CCamEndRoutine::Init(void* pArgs) {
  m_pArgs = pArgs;
  m_iResult = kRoutineResultRunning;
  // Starting as done means a failed load leaves Update with no state to advance, while the result
  // of 1 lets IsFinished report the end.
  m_iState = kDone;
  m_pPack = LoadScreenPack(kCamEndPackFileId, "campaign ending");
  if (m_pPack == nullptr) {
    m_iResult = 1;
    return;
  }
  m_iState = kOpening;
  m_iSelected = 0;
  const CGameFlow* pFlow = GetGameFlow();
  m_iCampaign = pFlow->m_SaveBlock.m_iCampaign;
  m_iDifficulty = pFlow->m_SaveBlock.m_iDifficulty;
  // Cards and totals both work from this copy, so they agree with each other for as long as the
  // screen runs.
  std::copy(pFlow->m_SaveBlock.m_aStage, pFlow->m_SaveBlock.m_aStage + kCamEndCardCount, m_aRecord);
  m_Totals = ComputeCampaignTotals(m_aRecord);

  m_Frame.Reset(0);
  // The guide stays hidden until kPanels shows it together with the opening panels.
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->m_nState = kWidgetHidden;
  InitPrimSprt(&m_Background);
  SetSpriteAtlasEntry(g_CamEndAtlas[0], &m_Background, m_pPack);
  ui_prim::SetRect(&m_Background, 0.0f, 0.0f, 1280.0f, 720.0f);
  m_iBackgroundState = kPanelShown;
  InitPrimSprt(&m_Picture);
  const CUiCommonResources* pCommon = GetUiCommonResources();
  SetSpritePackPage(&m_Picture, pCommon != nullptr ? pCommon->m_apCharaPicture[0] : nullptr, 0, 1.0f, 1.0f);
  ui_prim::SetRect(&m_Picture, 40.0f, 120.0f, 552.0f, 632.0f);
  m_iPictureState = kPanelHidden;
  m_iPictureCounter = 0;
  m_iTotalsState = kPanelHidden;
  m_iTotalsCounter = 0;
  m_iCardState = kPanelHidden;
  m_iCardCounter = 0;
  m_iShownCard = 0;
  m_iCardsDrawn = 1;
  m_byForward = 1;
  for (CPrimSprt& arrow : m_aArrow) InitPrimSprt(&arrow);
  // Reads the totals, the difficulty and the panel state, so it has to come after all of them are
  // set.
  LayoutTotals();
  // The title stays empty while the frame opens; kOpening sets the real image once the frame is
  // shown.
  m_Frame.SetTitleImage(nullptr, 1, nullptr, 0);

  S_UI_PARTICLE_PARAMS params{};
  params.m_nCount = 128;
  params.m_fScaleX = params.m_fScaleY = 512.0f;
  params.m_dwFlags = kParticlePicturesA;
  const float afA[4] = {1792.0f, 0.0f, -512.0f, 0.0f};
  const float afB[4] = {1280.0f, 720.0f, -512.0f, 720.0f};
  std::copy(afA, afA + 4, params.m_afPathA);
  std::copy(afB, afB + 4, params.m_afPathB);
  params.m_fSizeFactorStart = params.m_fSizeFactorEnd = 1.0f;
  const uint8_t abyLow[4] = {0xF0, 0xE0, 0xC0, 0x40};
  const uint8_t abyHigh[4] = {0xFF, 0xF0, 0xD0, 0x80};
  std::copy(abyLow, abyLow + 4, params.m_abyColourLow);
  std::copy(abyHigh, abyHigh + 4, params.m_abyColourHigh);
  params.m_fSizeLow = 0.5f;
  params.m_fSizeHigh = 1.0f;
  params.m_nLifeLow = 4000;
  params.m_nLifeHigh = 12000;
  params.m_nTwinkleLow = 300;
  params.m_nTwinkleHigh = 600;
  m_Particles.Reset();
  m_Particles.Setup(params);

  StartScreenFade(0, kCamEndFadeSeconds);
  RequestScreenMusic(kCamEndMusicTrack, true);
}

void CCamEndRoutine::Release() { ReleaseScreenPack(&m_pPack); }

// The fade test matters after a failed load, where the result is set at once; on the normal way
// out kLeaving has already waited for the fade.
bool CCamEndRoutine::IsFinished() { return m_iResult != kRoutineResultRunning && IsScreenFadeFinished(); }

// Only records the target and starts the slide; StepCounters moves m_iShownCard when the slide
// ends. It moves by exactly one card, so iCard must be a neighbour of the shown one. Whatever is
// not the next card counts as backward: from card 5, card 0 is (5 + 1) % 6 and slides forward.
void CCamEndRoutine::SelectCard(int32_t iCard) {
  if (iCard == m_iSelected) return;
  m_iSelected = iCard;
  m_byForward = iCard == (m_iShownCard + 1) % kCamEndCardCount ? 1 : 0;
  m_iCardState = kPanelSliding;
  m_iCardCounter = 0;
}

void CCamEndRoutine::Update() {
  switch (m_iState) {
    case kOpening:
      if (IsScreenFadeFinished() && m_Frame.m_nState == kWidgetShown) {
        m_Frame.SetTitleImage(&g_CamEndAtlas[kCamEndTitleEntry], 1, m_pPack, 0);
        m_iPictureState = kPanelOpening;
        m_iPictureCounter = 0;
        m_iState = kPanels;
      }
      break;
    case kPanels:
      // The picture has to finish its fade before the totals and the first card open together.
      if (m_iPictureState != kPanelShown) break;
      if (m_iTotalsState == kPanelHidden) {
        PlayUiSe(kCamEndSeOpen, 1.0f);
        m_iTotalsState = kPanelOpening;
        m_iTotalsCounter = 0;
        m_iCardState = kPanelOpening;
        m_iCardCounter = 0;
        if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kCamEndGuide, false);
      } else if (m_iTotalsState == kPanelShown) {
        m_iState = kBrowsing;
      }
      break;
    case kBrowsing:
      // Input is ignored until the card is at rest, so a slide cannot be restarted halfway.
      if (m_iCardState != kPanelShown) break;
      if (CamEndPressed(kCamEndBitConfirm)) {
        PlayUiSe(kCamEndSeConfirm, 1.0f);
        m_iState = kLeaving;
        StartScreenFade(1, kCamEndFadeSeconds);
        StopScreenMusic(kCamEndMusicFadeMs);
      } else if (CamEndHeld(kCamEndBitLeft) || CamEndHeld(kCamEndBitRight)) {
        // Reads the held state, so keeping the button down moves on by one card after each slide.
        // Left wins when both are held. Its step of 5 is one back modulo 6 without going negative:
        // from card 0, (0 + 5) % 6 = 5.
        const int32_t iStep = CamEndHeld(kCamEndBitLeft) ? kCamEndCardCount - 1 : 1;
        PlayUiSe(kCamEndSeCursor, 1.0f);
        SelectCard((m_iSelected + iStep) % kCamEndCardCount);
      }
      break;
    case kLeaving:
      if (IsScreenFadeFinished()) {
        m_iResult = 0;
        m_iState = kDone;
      }
      break;
    default:
      break;
  }
  // Counters go first so that the layouts below see the state and progress of this frame,
  // including changes the switch has just made.
  StepCounters();
  m_Particles.Update();
  LayoutTotals();
  LayoutCards();
  m_Frame.Update();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Update();
  UpdateScreenFade();
}

void CCamEndRoutine::StepCounters() {
  // The picture fades in along a quarter sine, fast at first: at counter 30 of 60 the alpha is 255
  // * sin(pi / 4), cut to 180. At 60 the state changes before the alpha is worked out, so it goes
  // straight to 255.
  if (m_iPictureState == kPanelOpening && ++m_iPictureCounter >= kPictureFrames) m_iPictureState = kPanelShown;
  const float fAlpha = m_iPictureState == kPanelOpening
                           ? 255.0f * std::sin(kCamEndHalfPi * static_cast<float>(m_iPictureCounter) / kPictureFrames)
                           : (m_iPictureState == kPanelHidden ? 0.0f : 255.0f);
  m_Picture.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, static_cast<uint32_t>(fAlpha));
  StepWidgetCycle(&m_iTotalsState, &m_iTotalsCounter);
  if (m_iCardState == kPanelSliding) {
    if (++m_iCardCounter >= kSlideFrames) {
      // The shown card changes in the same step that ends the slide, so LayoutCards draws the new
      // card at rest and the old one is gone.
      m_iShownCard = (m_iShownCard + (m_byForward != 0 ? 1 : kCamEndCardCount - 1)) % kCamEndCardCount;
      m_iCardState = kPanelShown;
      m_iCardCounter = 0;
      // Restarts the blink, so the arrows are lit as soon as a new card has arrived.
      m_dwShownFrames = 0;
    }
  } else {
    StepWidgetCycle(&m_iCardState, &m_iCardCounter);
    if (m_iCardState == kPanelShown) ++m_dwShownFrames;
  }
}

void CCamEndRoutine::LayoutTotals() {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  S_CAMEND_TOTALS_PANEL& panel = m_TotalsPanel;
  LayoutWidgetZoom(&panel.m_Zoom, m_iTotalsState, m_iTotalsCounter, 1.15f);
  // The run begins with the zoom and ends with a disabled one, so that primitives queued after the
  // panel are not zoomed along with it.
  panel.m_ZoomEnd.m_dwEnable = 0;
  BuildSoftBoxQuads(pCommon, panel.m_aFrame[0], 700.0f, 380.0f, 520.0f, 28.0f, 64.0f, 0.0f);
  BuildSoftBoxQuads(pCommon, panel.m_aFrame[1], 700.0f, 414.0f, 520.0f, 200.0f, 64.0f, 0.0f);
  for (uint32_t k = 0; k < 3; ++k) {
    CamEndPlace(&panel.m_aLabel[k], g_CamEndAtlas[kCamEndLabelEntry], m_pPack, 1, 4, k, 720.0f,
                426.0f + 40.0f * static_cast<float>(k), 160.0f, 32.0f);
  }
  // The badge strip has five cells, so a difficulty outside 0 to 4 hides the badge instead of
  // picking a cell.
  if (m_iDifficulty >= 0 && m_iDifficulty <= 4) {
    SetBadgeSprite1x5(pCommon, &panel.m_Difficulty, m_iDifficulty, 720.0f, 560.0f, true);
    panel.m_Difficulty.m_Prim.SetHidden(false);
  } else {
    panel.m_Difficulty.m_Prim.SetHidden(true);
  }
  char szPoints[24], szKos[24], szTime[24];
  FormatCamEndTotals(m_Totals, szPoints, szKos, szTime, sizeof(szPoints));
  // The glyph counts 6, 5 and 9 match the sprite arrays and the longest capped texts: 165000,
  // 59994 and 999'59"99.
  BuildSmallFontText(pCommon, PrimHeader(&panel.m_aPoints[0]), szPoints, 6, 2, 1200.0f, 426.0f, 24.0f, 32.0f);
  BuildSmallFontText(pCommon, PrimHeader(&panel.m_aKos[0]), szKos, 5, 2, 1200.0f, 466.0f, 24.0f, 32.0f);
  BuildSmallFontText(pCommon, PrimHeader(&panel.m_aTime[0]), szTime, 9, 2, 1200.0f, 506.0f, 24.0f, 32.0f);
  const int32_t iRank = GetCampaignRankCell(m_Totals.m_qwPoints, m_Totals.m_qwKos, m_Totals.m_qwMinutes, m_iDifficulty);
  CamEndPlace(&panel.m_Rank, g_CamEndAtlas[kCamEndRankEntry], m_pPack, 1, 16, static_cast<uint32_t>(iRank), 944.0f,
              548.0f, 256.0f, 64.0f);
}

// Fills one of the two card slots with the battle iCard, moved sideways by fShift. The alpha is
// applied at the end because CamEndPlace resets each sprite to opaque white.
void CCamEndRoutine::LayoutCard(S_CAMEND_CARD* pCard, int32_t iCard, float fShift, uint32_t dwAlpha) {
  const CUiCommonResources* pCommon = GetUiCommonResources();
  const float x = kCamEndCardX + fShift, y = kCamEndCardY;
  // During a slide m_iCardCounter counts slide frames, so the zoom is told the card is shown and
  // does not take them for an opening.
  LayoutWidgetZoom(&pCard->m_Zoom, m_iCardState == kPanelSliding ? kPanelShown : m_iCardState, m_iCardCounter, 1.15f);
  pCard->m_ZoomEnd.m_dwEnable = 0;
  BuildWindowFrameSprites(pCommon, pCard->m_Frame.m_aFrame, x, y, kCamEndCardW, kCamEndCardH, false, 0);
  // The band quads are outside the alpha runs below, so they get their share here: half the card's
  // alpha, 127 at full strength.
  BuildFadeBandQuads(pCommon, pCard->m_aBand, x + 52.0f, y + 56.0f, 32.0f, kCamEndCardW - 104.0f, 32.0f,
                     ui_prim::WithAlpha(0xCCCCCCu, dwAlpha / 2));
  const S_STAGE_RESULT& record = m_aRecord[iCard];
  CamEndPlace(&pCard->m_Number, g_CamEndAtlas[kCamEndNumberEntry], m_pPack, 1, 6, static_cast<uint32_t>(iCard),
              x + 20.0f, y + 10.0f, 160.0f, 40.0f);
  // The battle's name from the campaign's scenario table; none for a campaign outside it.
  const int32_t iScenario = GetCampaignScenario(m_iCampaign, iCard);
  // The scenario indexes g_abyScenarioPicture, so it is bounded before the read.
  if (iScenario >= 0 && iScenario < static_cast<int32_t>(kUiScenarioCount) && m_iCampaign >= 0 &&
      m_iCampaign < static_cast<int32_t>(kCampaignCount)) {
    CamEndPlace(&pCard->m_Name, g_CamEndAtlas[kCamEndStageEntry], m_pPack, 4, 6, g_abyScenarioPicture[iScenario],
                x + 20.0f, y + 60.0f, 256.0f, 40.0f);
  } else {
    pCard->m_Name.m_Prim.SetHidden(true);
  }
  for (uint32_t k = 0; k < 3; ++k) {
    CamEndPlace(&pCard->m_aLabel[k], g_CamEndAtlas[kCamEndLabelEntry], m_pPack, 1, 4, k, x + 20.0f,
                y + 112.0f + 40.0f * static_cast<float>(k), 160.0f, 32.0f);
    // Bit k lights medal k: a value of 5 lights the first and the third.
    const bool bLit = (record.m_byObjectives & (1u << k)) != 0;
    CamEndPlace(&pCard->m_aMedal[k], g_CamEndAtlas[kCamEndMedalEntry], m_pPack, 2, 1, bLit ? 0 : 1,
                x + kCamEndCardW - 132.0f + 40.0f * static_cast<float>(k), y + 14.0f, 32.0f, 32.0f);
  }
  char szText[24];
  FormatCamEndCardPoints(szText, sizeof(szText), record.m_dwScore);
  BuildSmallFontText(pCommon, PrimHeader(&pCard->m_aPoints[0]), szText, 6, 2, x + kCamEndCardW - 20.0f, y + 112.0f,
                     24.0f, 32.0f);
  FormatCamEndCardKos(szText, sizeof(szText), record.m_dwKoCount);
  BuildSmallFontText(pCommon, PrimHeader(&pCard->m_aKos[0]), szText, 5, 2, x + kCamEndCardW - 20.0f, y + 152.0f, 24.0f,
                     32.0f);
  FormatCamEndCardTime(szText, sizeof(szText), record.m_dwTime);
  BuildSmallFontText(pCommon, PrimHeader(&pCard->m_aTime[0]), szText, 9, 2, x + kCamEndCardW - 20.0f, y + 192.0f,
                     24.0f, 32.0f);
  CamEndSetAlpha(&pCard->m_Frame.m_aFrame[0], 18, dwAlpha);
  // Counts number and name, labels, points, KOs, time and medals, 28 sprites from m_Number on.
  // Adding or moving a member of S_CAMEND_CARD in that stretch means changing this sum.
  CamEndSetAlpha(&pCard->m_Number, 2 + 3 + 6 + 5 + 9 + 3, dwAlpha);
}

void CCamEndRoutine::LayoutCards() {
  if (m_iCardState == kPanelHidden) return;
  if (m_iCardState == kPanelSliding) {
    // Halfway through a forward slide (counter 6 of 12) the old card sits at -240 and the new one
    // at +240, both with alpha 127. The two stay one card width apart throughout.
    const float p = static_cast<float>(m_iCardCounter) / kSlideFrames;
    const float fDir = m_byForward != 0 ? -1.0f : 1.0f;
    const int32_t iIncoming = (m_iShownCard + (m_byForward != 0 ? 1 : kCamEndCardCount - 1)) % kCamEndCardCount;
    LayoutCard(&m_aCard[0], m_iShownCard, fDir * p * kCamEndCardW, static_cast<uint32_t>(255.0f * (1.0f - p)));
    LayoutCard(&m_aCard[1], iIncoming, -fDir * (1.0f - p) * kCamEndCardW, static_cast<uint32_t>(255.0f * p));
    m_iCardsDrawn = 2;
  } else {
    LayoutCard(&m_aCard[0], m_iShownCard, 0.0f, 255);
    m_iCardsDrawn = 1;
  }
  // Blinking arrows either side of the card.
  const bool bLit = (m_dwShownFrames / 16) % 2 == 0;
  for (uint32_t k = 0; k < 2; ++k) {
    CamEndPlace(&m_aArrow[k], g_CamEndAtlas[kCamEndArrowEntry], m_pPack, 2, 1, k,
                k == 0 ? kCamEndCardX - 72.0f : kCamEndCardX + kCamEndCardW + 8.0f, kCamEndCardY + 88.0f, 64.0f, 64.0f);
    // Has to follow CamEndPlace, which shows the sprite again. The arrows are lit for 16 frames
    // and dark for 16; the count stands still during a slide, so they keep their phase.
    m_aArrow[k].m_Prim.SetHidden(!bLit);
  }
}

void CCamEndRoutine::Draw() {
  // After a failed load Init returned before the sprites were set up, so nothing may be queued.
  if (m_pPack == nullptr) return;
  CamEndQueue(PrimHeader(&m_Background), sizeof(CPrimSprt));
  if (m_Particles.GetSpriteRunBytes() > 0) CamEndQueue(m_Particles.GetSpriteRun(), m_Particles.GetSpriteRunBytes());
  if (m_iPictureState != kPanelHidden) CamEndQueue(PrimHeader(&m_Picture), sizeof(CPrimSprt));
  if (m_iTotalsState != kPanelHidden) CamEndQueue(PrimHeader(&m_TotalsPanel.m_Zoom), sizeof(m_TotalsPanel));
  if (m_iCardState != kPanelHidden) {
    // The second slot holds a current layout only during a slide; m_iCardsDrawn keeps an old one
    // from being queued.
    for (int32_t i = 0; i < m_iCardsDrawn; ++i) CamEndQueue(PrimHeader(&m_aCard[i].m_Zoom), sizeof(S_CAMEND_CARD));
    if (m_iCardState == kPanelShown || m_iCardState == kPanelSliding) {
      CamEndQueue(PrimHeader(&m_aArrow[0]), sizeof(m_aArrow));
    }
  }
  m_Frame.Draw();
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Draw();
  // The queue is flushed before the fade is drawn, so the fade lies over the queued panels.
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  DrawScreenFade();
}

void RegisterCamEndScreen() { RegisterRoutine<CCamEndRoutine>(kRoutineCampaignEnd); }
