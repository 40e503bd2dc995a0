/*
 * Shows a player's life, a second gauge, the level orb, timed effects and stocks as one block of
 * sprites and quads. Setup places what stays put in the current layout and resets the counters.
 * Each frame Update takes over the actor's values as integers and steps the trail, flash and pulse
 * counters; the Prepare methods turn these fields into sizes, colours and picture cells, and Draw
 * queues the whole block. Update therefore comes before the Prepare methods, and these before
 * Draw. Positions come from a layout chosen by the two-player flag, which Create stores for both
 * instances.
 */
#include "ui/hud/hud_player_gauge.h"

#include <algorithm>
#include <cmath>

#include "engine/render/dx9_device_resources.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudPlayerGauge* g_apPlayerGauge[hud_detail::kHudPlayers] = {};
bool g_bPlayerGaugeTwoPlayers = false;

// Level gauge thresholds of levels 0 to 3 and the top.
constexpr float kPlayerGaugeLevelThreshold[5] = {0.0f, 100.0f, 400.0f, 950.0f, 1001.0f};

constexpr uint32_t kPlayerGaugeLifeHighColour = ui_prim::Rgba(64, 228, 204, 255);
constexpr uint32_t kPlayerGaugeLifeMidColour = ui_prim::Rgba(240, 224, 112, 255);
constexpr uint32_t kPlayerGaugeLifeLowColour = ui_prim::Rgba(255, 84, 84, 255);
constexpr uint32_t kPlayerGaugeTrailColour = ui_prim::Rgba(112, 20, 108, 160);
constexpr int32_t kPlayerGaugeGaugeBase[3] = {216, 232, 120};
constexpr int32_t kPlayerGaugeGaugeFlash[3] = {255, 82, 188};
constexpr uint32_t kPlayerGaugeOrbBackColour = ui_prim::Rgba(64, 64, 64, 255);
constexpr uint32_t kPlayerGaugeOrbFillColour[3] = {ui_prim::Rgba(108, 174, 31, 255), ui_prim::Rgba(205, 159, 48, 255),
                                        ui_prim::Rgba(242, 79, 57, 255)};
constexpr uint32_t kPlayerGaugeLevelUpFlashColour = ui_prim::Rgba(255, 255, 190, 255);

constexpr uint32_t kPlayerGaugePanelEntry = 97;
constexpr uint32_t kPlayerGaugeGlowEntry = 98;
constexpr uint32_t kPlayerGaugeOrbFrameEntry = 99;
constexpr uint32_t kPlayerGaugeOrbEntry = 100;
constexpr uint32_t kPlayerGaugeLevelNumberEntry = 101;
constexpr uint32_t kPlayerGaugeBadgeEntry = 102;
constexpr uint32_t kPlayerGaugeEmptyStockEntry = 103;
constexpr uint32_t kPlayerGaugeLevelUpFlashEntry = 17;
constexpr uint32_t kPlayerGaugeBarEntry = 1;
constexpr uint32_t kPlayerGaugeFilledStockEntry = 67;
constexpr uint32_t kPlayerGaugeAnimatedStockEntry = 68;
constexpr uint32_t kPlayerGaugeAdditiveBlend = 1;
constexpr uint32_t kPlayerGaugeOrbFillPage = 0;
constexpr uint32_t kPlayerGaugeLevel3Page = 5;
constexpr uint32_t kPlayerGaugePortraitPage = 1;

// The Half values are half the side of a square centred on its point. The styles pick a plate and,
// through PlayerGaugeSlant, the slant of the bar in it. fBarScale turns life or gauge points into
// length: at 0.65, 1000 points are 650 units.
struct S_PLAYER_GAUGE_LAYOUT {
  float fOrbX0, fOrbY0, fOrbX1, fOrbY1;
  float fBadgeX, fBadgeY, fBadgeHalf, fFlashHalf, fNumberHalf;
  float fLifeX, fLifeY, fBarScale;
  int32_t nLifeStyle;
  float fGaugeX, fGaugeY;
  int32_t nGaugeStyle;
  float fEffectX, fEffectY, fEffectStep, fEffectHalf, fGlowHalf;
  float fStockX, fStockY, fStockStep, fFilledHalf, fAnimatedHalf, fEmptyHalf;
  float fRowHeight, fRowBase;  // orb fill height: row height × k + base
};

S_PLAYER_GAUGE_LAYOUT GetPlayerGaugeLayout(int32_t nPlayer) {
  if (!g_bPlayerGaugeTwoPlayers) {
    return {102.0f, 495.0f, 222.0f, 599.0f, 134.0f, 507.0f, 32.0f, 96.0f, 16.0f, 278.0f, 625.0f, 0.65f, 0,
            255.0f, 649.0f, 2,      320.0f, 614.0f, 14.0f,  16.0f,  24.0f,  427.0f, 608.0f, 32.0f, 24.0f, 32.0f,
            8.0f,   10.0f,  2.0f};
  }
  const float y = hud_detail::PlayerOffsetY(nPlayer);
  return {106.0f, 262.0f + y, 196.0f, 340.0f + y, 130.0f, 271.0f + y, 24.0f, 72.0f, 12.0f, 152.0f, 308.0f + y, 0.5f, 1,
          137.0f, 324.0f + y, 3,  184.0f, 299.0f + y, 10.5f, 12.0f,  18.0f,  259.0f, 293.0f + y, 24.0f, 18.0f, 24.0f,
          6.0f,   7.5f,   1.5f};
}

// The slant of the bars on the plate of each style.
float PlayerGaugeSlant(int32_t nStyle) {
  // Indexed by plate style: 0 and 2 are the life and gauge plates for one player, 1 and 3 those
  // for two.
  constexpr float kSlant[4] = {13.0f, 7.0f, 5.0f, 3.0f};
  return nStyle >= 0 && nStyle < 4 ? kSlant[nStyle] : 0.0f;
}

// A value from the actor truncated toward zero; one that is not finite counts as 0.
int32_t PlayerGaugeInt(float f) {
  // NaN has to go before the clamp, which would let it through. The clamp in turn comes before the
  // cast, because converting a float outside the int32_t range is undefined.
  if (!std::isfinite(f)) return 0;
  return static_cast<int32_t>(std::clamp(f, -2.0e9f, 2.0e9f));
}

void SetPlayerGaugeCentred(CPrimSprt* p, float fX, float fY, float fHalf) {
  ui_prim::SetRect(p, fX - fHalf, fY - fHalf, fX + fHalf, fY + fHalf);
}

// A slanted bar of length fLength from (fX, fY): the lower edge is shifted left by the slant.
void SetPlayerGaugeBar(CPrimQuad* p, float fX, float fY, float fLength, float fSlant, uint32_t dwColour) {
  // The corners run upper left, upper right, lower left, lower right. fSlant is both the sideways
  // shift and the height, so the ends slope at 45 degrees and a slant of 13 also makes the bar 13
  // units high.
  const float af[8] = {fX, fY, fX + fLength, fY, fX - fSlant, fY + fSlant, fX + fLength - fSlant, fY + fSlant};
  for (int i = 0; i < 8; ++i) p->m_afPos[i] = af[i];
  for (uint32_t& c : p->m_adwColor) c = dwColour;
  p->m_Prim.SetHidden(fLength <= 0.0f);
}

// Bar length in layout units: at least 1 for a positive value.
float PlayerGaugeBarLength(int32_t nValue, float fScale) {
  const float f = static_cast<float>(nValue) * fScale;
  // A single life point at scale 0.65 would be 0.65 units long; it is raised to 1, while 0 gives
  // an empty bar, which SetPlayerGaugeBar hides.
  return nValue > 0 ? std::max(f, 1.0f) : 0.0f;
}

}  // namespace

CHudPlayerGauge* GetHudPlayerGauge(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apPlayerGauge[dwPlayer] : nullptr;
}

void CHudPlayerGauge::Create(bool bTwoPlayers) {
  // Stored before the loop because Setup picks its positions by this flag. Instances that already
  // exist are passed over; Restart sets those up again.
  g_bPlayerGaugeTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apPlayerGauge[p] != nullptr) continue;
    g_apPlayerGauge[p] = hud_detail::MakeHudElement<CHudPlayerGauge>(static_cast<int32_t>(p));
    if (g_apPlayerGauge[p] != nullptr) g_apPlayerGauge[p]->Setup();
  }
}

void CHudPlayerGauge::Release() {
  for (CHudPlayerGauge*& p : g_apPlayerGauge) DestroyInHeap(&p);
}

void CHudPlayerGauge::Restart() {
  for (CHudPlayerGauge* p : g_apPlayerGauge) {
    if (p != nullptr) p->Setup();
  }
}

uint32_t CHudPlayerGauge::GaugeColour(int32_t nFullCounter) {
  int32_t an[3] = {kPlayerGaugeGaugeBase[0], kPlayerGaugeGaugeBase[1], kPlayerGaugeGaugeBase[2]};
  if (nFullCounter > 0) {
    // Folds the counter's 0 to 11 into a rise to 6 and a fall back to 1, so the colour reaches the
    // flash colour at 6 and returns without a jump. At 3 and at 9 the result is 235, 157, 154.
    const int32_t c = nFullCounter > 5 ? 12 - nFullCounter : nFullCounter;
    for (int i = 0; i < 3; ++i) an[i] += (kPlayerGaugeGaugeFlash[i] - kPlayerGaugeGaugeBase[i]) * c / 6;
  }
  return ui_prim::Rgba(static_cast<uint32_t>(an[0]), static_cast<uint32_t>(an[1]), static_cast<uint32_t>(an[2]), 255);
}

void CHudPlayerGauge::Setup() {
  if (hud_detail::IsDemoBattle()) return;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  zeb2::CDX9TexContext* pSheet = GetUiSheet(pHolder);
  const S_PLAYER_GAUGE_LAYOUT l = GetPlayerGaugeLayout(m_nPlayer);
  const bool bTwo = g_bPlayerGaugeTwoPlayers;

  CPrimSprt& panel = m_aPanel[kPanel];
  SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugePanelEntry], &panel, pSheet);
  ui_prim::SetRect(&panel, 97.0f, 572.0f, 577.0f, 716.0f);
  // The panel and the portrait belong to the one-player layout alone, which is why their
  // rectangles are fixed here and not taken from the layout table.
  panel.m_Prim.SetHidden(bTwo);

  // The portrait: page 1 of the player's character picture. A picture that did not load
  // leaves the box empty, as the loading screen and the result page leave it out.
  CPrimSprt& portrait = m_aPanel[kPortrait];
  const zeb2::CDX9TexContext* pChara =
      pHolder != nullptr && m_nPlayer >= 0 && m_nPlayer < 2 ? pHolder->m_apCharaPicture[m_nPlayer] : nullptr;
  SetPrimPicture(&portrait, pChara != nullptr ? pChara->GetEntry(kPlayerGaugePortraitPage) : nullptr);
  // 200 by 208 texels of a 256 by 256 page fill a box of 200 by 208 units, so the picture is not
  // stretched.
  ui_prim::SetUV(&portrait, 0.0f, 0.0f, 200.0f / 256.0f, 208.0f / 256.0f);
  ui_prim::SetRect(&portrait, 119.0f, 492.0f, 319.0f, 700.0f);
  portrait.m_Prim.SetHidden(bTwo);

  // These four share one rectangle so that they line up. The fill is blended by destination alpha
  // and so depends on what the mask leaves in the target: the mask has to be drawn before it.
  // PrepareOrb later replaces the fill's rectangle with one of the current height.
  for (uint32_t i : {kOrbBack, kOrbMask, kOrbFill, kOrbFrame}) {
    ui_prim::SetRect(&m_aPanel[i], l.fOrbX0, l.fOrbY0, l.fOrbX1, l.fOrbY1);
    ui_prim::Show(&m_aPanel[i].m_Prim);
  }
  SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeOrbEntry], &m_aPanel[kOrbBack], pSheet);
  m_aPanel[kOrbBack].m_dwColor = kPlayerGaugeOrbBackColour;
  SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeOrbEntry], &m_aPanel[kOrbMask], pSheet);
  m_aPanel[kOrbMask].m_Prim.SetBlendIndex(hud_detail::kMaskBlend);
  m_aPanel[kOrbFill].m_Prim.SetBlendIndex(hud_detail::kDestAlphaBlend);
  SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeOrbFrameEntry], &m_aPanel[kOrbFrame], pSheet);

  SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeBadgeEntry], &m_aPanel[kLevelBadge], pSheet);
  SetPlayerGaugeCentred(&m_aPanel[kLevelBadge], l.fBadgeX, l.fBadgeY, l.fBadgeHalf);
  ui_prim::Show(&m_aPanel[kLevelBadge].m_Prim);
  SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeLevelUpFlashEntry], &m_aPanel[kLevelUpFlash], pSheet);
  m_aPanel[kLevelUpFlash].m_Prim.SetBlendIndex(kPlayerGaugeAdditiveBlend);
  // It gets no rectangle here; PrepareOrb sizes it on each frame it shows.
  ui_prim::Hide(&m_aPanel[kLevelUpFlash].m_Prim);
  SetSpriteAtlasCell(g_UiAtlas[kPlayerGaugeLevelNumberEntry], &m_aPanel[kLevelNumber], pSheet, 4, 1, 0);
  SetPlayerGaugeCentred(&m_aPanel[kLevelNumber], l.fBadgeX, l.fBadgeY, l.fNumberHalf);
  ui_prim::Show(&m_aPanel[kLevelNumber].m_Prim);

  SetPlate3Textures(pHolder, m_aLifePlate, l.nLifeStyle);
  SetPlate3Textures(pHolder, m_aGaugePlate, l.nGaugeStyle);
  for (CPrimQuad* pBar : {&m_TrailBar, &m_LifeBar, &m_GaugeBar}) {
    SetQuadAtlasEntry(g_UiAtlas[kPlayerGaugeBarEntry], pBar, pSheet);
    ui_prim::Hide(&pBar->m_Prim);
  }

  const zeb2::S_DX9_GD_TEX_CTX* pPage26 = ui_prim::PageTexture(pHolder, ui_prim::kPage26);
  for (uint32_t i = 0; i < kEffects; ++i) {
    const float fX = l.fEffectX + l.fEffectStep * static_cast<float>(i);
    // Odd effects sit one step higher, which gives a zigzag: for one player effect 0 is at 320,
    // 614 and effect 1 at 334, 600.
    const float fY = l.fEffectY - l.fEffectStep * static_cast<float>(i % 2);
    CPrimSprt& back = m_aEffectBack[i];
    SetPrimPicture(&back, pPage26);
    ui_prim::SetTexelUV(&back, 392.0f, 928.0f, 424.0f, 960.0f, ui_prim::kPage26Size, ui_prim::kPage26Size);
    SetPlayerGaugeCentred(&back, fX, fY, l.fEffectHalf);
    ui_prim::Show(&back.m_Prim);
    CPrimSprt& icon = m_aEffectIcon[i];
    SetPrimPicture(&icon, pPage26);
    // The icons follow the backdrop in a grid of 32-texel cells, six to a row. The backdrop has
    // the first cell, hence i + 1: effect 0 takes the cell at 424, 928.
    const float fTX = 392.0f + 32.0f * static_cast<float>((i + 1) % 6);
    const float fTY = 928.0f + 32.0f * static_cast<float>((i + 1) / 6);
    ui_prim::SetTexelUV(&icon, fTX, fTY, fTX + 32.0f, fTY + 32.0f, ui_prim::kPage26Size, ui_prim::kPage26Size);
    SetPlayerGaugeCentred(&icon, fX, fY, l.fEffectHalf);
    ui_prim::Hide(&icon.m_Prim);
    CPrimSprt& glow = m_aEffectGlow[i];
    SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeGlowEntry], &glow, pSheet);
    glow.m_Prim.SetBlendIndex(kPlayerGaugeAdditiveBlend);
    SetPlayerGaugeCentred(&glow, fX, fY, l.fGlowHalf);
    ui_prim::Hide(&glow.m_Prim);
  }
  for (CPrimSprt& stock : m_aStock) ui_prim::Hide(&stock.m_Prim);

  // Shown life and trail start at 0, so the first life read counts as a gain and leaves no trail.
  // The previous level also starts at 0, so a player first read at a higher level gets the
  // level-up flash.
  m_nLifeMax = 1, m_nLife = m_nShownLife = m_nTrail = 0;
  m_nGaugeMax = 1, m_nGauge = m_nFullCounter = 0;
  m_nLevel = m_nPrevLevel = 0, m_nSegmentSize = 1, m_nSegmentFill = m_nLevelUpFlash = m_nLevel3Counter = 0;
  for (uint32_t i = 0; i < kEffects; ++i) m_anEffectDuration[i] = m_anEffectRemaining[i] = m_anEffectCounter[i] = 0;
  // Held stocks start at 3, the most Update lets through, so the first read cannot look like a
  // newly won stock.
  m_nStockSlots = m_nStocksHeld = m_nPrevStocksHeld = 3;
  m_nSpecialDuration = m_nSpecialRemaining = m_nStockCounter = m_nStockFlash = 0;
}

void CHudPlayerGauge::Update() {
  S_HUD_PLAYER_STATE s;
  // Without a state the fields keep their last values and the counters stand still.
  if (!HudGetPlayerState(static_cast<uint32_t>(m_nPlayer), &s)) return;
  // Each maximum is limited first and is at least 1, so it can serve as the upper bound of the
  // clamp on the next line.
  m_nLifeMax = std::clamp(PlayerGaugeInt(s.m_fLifeMax), 1, 1000);
  m_nLife = std::clamp(PlayerGaugeInt(s.m_fLife), 0, m_nLifeMax);
  m_nGaugeMax = std::clamp(PlayerGaugeInt(s.m_fGaugeMax), 1, 1000);
  m_nGauge = std::clamp(PlayerGaugeInt(s.m_fGauge), 0, m_nGaugeMax);

  const int32_t nFifthDuration = PlayerGaugeInt(s.m_afEffectDuration[kEffects - 1]);
  const bool bSpecial = (PlayerGaugeInt(s.m_fSpecialRemaining) > 0 && s.m_nSpecialState == 1) || nFifthDuration > 0;
  // While the special runs, or the last effect has a duration, level 3 is shown whatever level the
  // actor reports.
  m_nLevel = bSpecial ? 3 : std::clamp(s.m_nLevel, 0, 3);
  const int32_t nLevelGauge = PlayerGaugeInt(s.m_fLevelGauge);
  const int32_t nTop = static_cast<int32_t>(kPlayerGaugeLevelThreshold[4] - kPlayerGaugeLevelThreshold[3]);
  if (bSpecial) {
    m_nSegmentSize = m_nSegmentFill = nTop;
  } else {
    const int32_t nFrom = static_cast<int32_t>(kPlayerGaugeLevelThreshold[m_nLevel]);
    // The fifth threshold exists for this lookup: at level 3, m_nLevel + 1 is 4 and the segment
    // runs from 950 to 1001, 51 points. At level 1 it has 300 points, and a level gauge of 250
    // fills 150 of them.
    m_nSegmentSize = std::max(1, static_cast<int32_t>(kPlayerGaugeLevelThreshold[m_nLevel + 1]) - nFrom);
    // A value below the level's threshold fills nothing.
    m_nSegmentFill = std::clamp(nLevelGauge - nFrom, 0, m_nSegmentSize);
  }

  for (uint32_t i = 0; i < kEffects; ++i) {
    m_anEffectDuration[i] = PlayerGaugeInt(s.m_afEffectDuration[i]);
    if (m_anEffectDuration[i] > 0) {
      // The time left is capped at the duration. An effect without a duration has its pulse reset
      // as well, so it starts from the beginning next time.
      m_anEffectRemaining[i] = std::min(PlayerGaugeInt(s.m_afEffectRemaining[i]), m_anEffectDuration[i]);
    } else {
      m_anEffectRemaining[i] = m_anEffectCounter[i] = 0;
    }
  }

  m_nStockSlots = std::clamp(s.m_nStockSlots, 1, 3);
  m_nStocksHeld = std::clamp(s.m_nStocks, 0, 3);
  // Cleared on each update and filled again just while a stock is held and the special has a
  // duration; a duration of 0 is how PrepareStocks knows not to animate.
  m_nSpecialDuration = m_nSpecialRemaining = 0;
  if (m_nStocksHeld > 0) {
    const int32_t nDuration = PlayerGaugeInt(s.m_fSpecialDuration);
    if (nDuration > 0) {
      m_nSpecialDuration = nDuration;
      m_nSpecialRemaining = std::min(PlayerGaugeInt(s.m_fSpecialRemaining), nDuration);
    }
  }

  // Damage lengthens the trail by the life lost and healing shortens it by the life gained. From
  // 500 to 400 the trail becomes 100 and fades to 98 in the same update. The lower limit comes
  // last because a large gain or the fade can take it below 0.
  if (m_nLife != m_nShownLife) m_nTrail += m_nShownLife - m_nLife;
  if (m_nTrail > 0) m_nTrail -= 2;
  m_nTrail = std::max(m_nTrail, 0);
  m_nShownLife = m_nLife;

  // The first full frame gives 1, so the flash starts at once; a single point less than full puts
  // the counter back to 0 and the bar back to its base colour.
  m_nFullCounter = m_nGauge == m_nGaugeMax ? (m_nFullCounter + 1) % 12 : 0;

  m_nLevel3Counter = m_nLevel >= 3 ? (m_nLevel3Counter + 1) % 50 : 0;
  // Compared before m_nPrevLevel is updated, since the rise would be lost otherwise. The countdown
  // loses its first step in this same update, so PrepareOrb never sees the full kFlashFrames.
  if (m_nLevel > m_nPrevLevel) m_nLevelUpFlash = kFlashFrames;
  if (m_nLevelUpFlash > 0) --m_nLevelUpFlash;
  m_nPrevLevel = m_nLevel;

  for (uint32_t i = 0; i < kEffects; ++i) {
    if (m_anEffectDuration[i] <= 0) continue;
    // The pulse runs three times as fast once less than a quarter of the time is left: with a
    // duration of 400 that begins at 99, while 100 still gives a step of 1.
    const int32_t nStep = m_anEffectRemaining[i] * 4 < m_anEffectDuration[i] ? 3 : 1;
    m_anEffectCounter[i] = (m_anEffectCounter[i] + nStep) % 40;
  }

  if (m_nStocksHeld > m_nPrevStocksHeld) m_nStockFlash = kFlashFrames;
  if (m_nStockFlash > 0) --m_nStockFlash;
  m_nPrevStocksHeld = m_nStocksHeld;
  if (m_nStocksHeld > 0 && m_nSpecialDuration > 0) {
    const int32_t nStep = m_nSpecialRemaining * 4 < m_nSpecialDuration ? 2 : 1;
    // 64 steps make one round of the 16 stock cells, four steps to a cell; in the last quarter of
    // the special the round takes half as long.
    m_nStockCounter = (m_nStockCounter + nStep) % 64;
  } else {
    m_nStockCounter = 0;
  }
}

void CHudPlayerGauge::PrepareLifeBar() {
  const S_PLAYER_GAUGE_LAYOUT l = GetPlayerGaugeLayout(m_nPlayer);
  const float a = PlayerGaugeSlant(l.nLifeStyle);
  // The plate is as long as the maximum life, so a player with a lower maximum gets a shorter
  // gauge and not a differently scaled one.
  LayoutPlate3Sprites(m_aLifePlate, l.fLifeX, l.fLifeY, static_cast<float>(m_nLifeMax) * l.fBarScale, l.nLifeStyle);
  const float L = PlayerGaugeBarLength(m_nLife, l.fBarScale);
  // The limits are life points, not shares of the maximum: 201 is still high, 200 and 101 are mid,
  // 100 is low. A player whose maximum is 100 therefore has the low colour even at full life.
  const uint32_t dwColour = m_nLife > 200   ? kPlayerGaugeLifeHighColour
                            : m_nLife > 100 ? kPlayerGaugeLifeMidColour
                                            : kPlayerGaugeLifeLowColour;
  SetPlayerGaugeBar(&m_LifeBar, l.fLifeX + 1.0f, l.fLifeY + 8.0f, L, a, dwColour);
  // The trail starts where the life bar does and covers life plus trail; what reaches past the
  // life bar is the recent loss. At scale 0.65, life 400 with a trail of 98 gives bars of 260 and
  // 323.7 units.
  SetPlayerGaugeBar(&m_TrailBar, l.fLifeX + 1.0f, l.fLifeY + 8.0f, L + static_cast<float>(m_nTrail) * l.fBarScale, a,
                kPlayerGaugeTrailColour);
}

void CHudPlayerGauge::PrepareGaugeBar() {
  const S_PLAYER_GAUGE_LAYOUT l = GetPlayerGaugeLayout(m_nPlayer);
  LayoutPlate3Sprites(m_aGaugePlate, l.fGaugeX, l.fGaugeY, static_cast<float>(m_nGaugeMax) * l.fBarScale,
                      l.nGaugeStyle);
  SetPlayerGaugeBar(&m_GaugeBar, l.fGaugeX + 1.0f, l.fGaugeY + 8.0f, PlayerGaugeBarLength(m_nGauge, l.fBarScale),
                PlayerGaugeSlant(l.nGaugeStyle), GaugeColour(m_nFullCounter));
}

void CHudPlayerGauge::PrepareOrb() {
  const S_PLAYER_GAUGE_LAYOUT l = GetPlayerGaugeLayout(m_nPlayer);
  const CUiCommonResources* pHolder = GetUiCommonResources();
  CPrimSprt& fill = m_aPanel[kOrbFill];
  if (m_nLevel < 3) {
    // Picture, texture coordinates and colour are set on each call because the level 3 branch
    // replaces all three, and a drop in level has to bring them back.
    SetPrimPicture(&fill, ui_prim::PageTexture(pHolder, kPlayerGaugeOrbFillPage));
    ui_prim::SetUV(&fill, 0.0f, 0.0f, 1.0f, 1.0f);
    fill.m_dwColor = kPlayerGaugeOrbFillColour[std::clamp(m_nLevel, 0, 2)];
    // The fill rises in eleven steps, 0 to 10; a full segment would give 11 and is held at 10.
    // With 150 of 300 points k is 5, which makes 52 units of the 104-unit orb for one player; an
    // empty segment still shows the base of 2.
    const int32_t k = std::min(m_nSegmentFill * 11 / std::max(m_nSegmentSize, 1), 10);
    const float fHeight = l.fRowHeight * static_cast<float>(k) + l.fRowBase;
    ui_prim::SetRect(&fill, l.fOrbX0, l.fOrbY1 - fHeight, l.fOrbX1, l.fOrbY1);
  } else {
    // Full, with a picture scrolling diagonally through it.
    SetPrimPicture(&fill, ui_prim::PageTexture(pHolder, kPlayerGaugeLevel3Page));
    // In 50 frames the picture moves one whole page along both axes, so the counter's return to 0
    // makes no jump. The coordinates leave the range 0 to 1 and rely on the texture repeating.
    const float f = static_cast<float>(m_nLevel3Counter) / 50.0f;
    ui_prim::SetUV(&fill, 1.0f - f, f, 2.0f - f, 1.0f + f);
    fill.m_dwColor = ui_prim::kWhite;
    ui_prim::SetRect(&fill, l.fOrbX0, l.fOrbY0, l.fOrbX1, l.fOrbY1);
  }

  CPrimSprt& flash = m_aPanel[kLevelUpFlash];
  if (m_nLevelUpFlash == 0) {
    ui_prim::Hide(&flash.m_Prim);
  } else {
    // t grows from near 0 towards 1 as the countdown runs out, so the flash spreads from the
    // badge's centre while its alpha falls from near 255.
    const float t = static_cast<float>(kFlashFrames - m_nLevelUpFlash) / static_cast<float>(kFlashFrames);
    SetPlayerGaugeCentred(&flash, l.fBadgeX, l.fBadgeY, t * l.fFlashHalf);
    flash.m_dwColor = ui_prim::WithAlpha(kPlayerGaugeLevelUpFlashColour, static_cast<uint32_t>((1.0f - t) * 255.0f));
    ui_prim::Show(&flash.m_Prim);
  }
  SetSpriteAtlasCellUV(g_UiAtlas[kPlayerGaugeLevelNumberEntry], &m_aPanel[kLevelNumber], 4, 1,
                       static_cast<uint32_t>(std::clamp(m_nLevel, 0, 3)));
}

void CHudPlayerGauge::PrepareEffects() {
  for (uint32_t i = 0; i < kEffects; ++i) {
    CPrimSprt& icon = m_aEffectIcon[i];
    CPrimSprt& glow = m_aEffectGlow[i];
    // Just the icon and the glow are hidden; the backdrop that Setup showed remains as an empty
    // place.
    if (m_anEffectDuration[i] < 1) {
      ui_prim::Hide(&icon.m_Prim);
      ui_prim::Hide(&glow.m_Prim);
      continue;
    }
    // Folded into a rise to 20 and a fall, so the pulse has no jump. At 0 the alphas are 224 for
    // the glow and 255 for the icon, at 20 they are 64 and 96.
    const int32_t c = m_anEffectCounter[i] > 19 ? 40 - m_anEffectCounter[i] : m_anEffectCounter[i];
    glow.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(224 - 8 * c));
    icon.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(255 - c * 159 / 20));
    ui_prim::Show(&icon.m_Prim);
    ui_prim::Show(&glow.m_Prim);
  }
}

void CHudPlayerGauge::PrepareStocks() {
  const S_PLAYER_GAUGE_LAYOUT l = GetPlayerGaugeLayout(m_nPlayer);
  zeb2::CDX9TexContext* pSheet = GetUiSheet(GetUiCommonResources());
  for (int32_t i = 0; i < static_cast<int32_t>(kStocks); ++i) {
    CPrimSprt& stock = m_aStock[i];
    // The slots are tested before the stocks held, so nothing is drawn beyond the last slot.
    if (i >= m_nStockSlots) {
      ui_prim::Hide(&stock.m_Prim);
      continue;
    }
    const float fX = l.fStockX + l.fStockStep * static_cast<float>(i);
    if (i < m_nStocksHeld) {
      // Just the last held stock is animated. The counter stays below 64, so a quarter of it is a
      // cell from 0 to 15 in the 8 by 2 grid.
      if (i == m_nStocksHeld - 1 && m_nSpecialDuration > 0) {
        SetSpriteAtlasCell(g_UiAtlas[kPlayerGaugeAnimatedStockEntry], &stock, pSheet, 8, 2,
                           static_cast<uint32_t>(m_nStockCounter / 4));
        SetPlayerGaugeCentred(&stock, fX, l.fStockY, l.fAnimatedHalf);
      } else {
        SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeFilledStockEntry], &stock, pSheet);
        SetPlayerGaugeCentred(&stock, fX, l.fStockY, l.fFilledHalf);
      }
    } else {
      SetSpriteAtlasEntry(g_UiAtlas[kPlayerGaugeEmptyStockEntry], &stock, pSheet);
      SetPlayerGaugeCentred(&stock, fX, l.fStockY, l.fEmptyHalf);
    }
    ui_prim::Show(&stock.m_Prim);
  }
}

void CHudPlayerGauge::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  const char* pFirst = reinterpret_cast<const char*>(&m_aPanel[0]);
  // The range ends behind the last stock and takes in whatever lies between, so the members from
  // m_aPanel to m_aStock have to stay one unbroken run of primitives. Those not wanted this frame
  // stay in it and are left out by their hidden flag.
  const char* pEnd = reinterpret_cast<const char*>(&m_aStock[kStocks - 1]) + PrimRunBytes<CPrimSprt>();
  pQueue->AddRange(PrimHeader(&m_aPanel[0]), static_cast<size_t>(pEnd - pFirst));
}
