/*
 * Shows each player's share in a struggle as two bars that meet at a moving point. Create builds
 * the gauges and Reset gives them their fixed pictures and blend modes. After that a frame goes
 * through SetValue, Step, Layout and Draw: the push stores a target, Step advances the counters,
 * Layout turns them into rectangles and texture coordinates, and Draw queues the primitives. The
 * gauges share one layout flag, which has to be set before Reset or Layout runs.
 */
#include "ui/hud/hud_target_gauge.h"

#include <cmath>
#include <numbers>

#include "battle/core/battle_state.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudTargetGauge* g_apTargetGauge[hud_detail::kHudPlayers] = {};
bool g_bTargetGaugeTwoPlayers = false;

constexpr uint32_t kGaugeFrameEntry = 137;
constexpr uint32_t kGaugeOverlayEntry = 136;
constexpr uint32_t kGaugeBarPage = 8;
constexpr float kGaugeLeft = 384.0f;
constexpr float kGaugeRight = 896.0f;
constexpr int32_t kGaugeMeetRange = 496;  // the meeting point moves over 8..504
constexpr int32_t kGaugeMeetMin = 8;
constexpr float kGaugeBarTexels = 64.0f;  // the bar texture repeats every 64 units
// The spark and glow picture on the common sheet, in texels.
constexpr float kGaugeSparkX0 = 776.0f, kGaugeSparkY0 = 1872.0f, kGaugeSparkX1 = 904.0f, kGaugeSparkY1 = 2000.0f;

struct S_GAUGE_LAYOUT {
  float fTop, fHeight;
  float fGlowHalfW, fGlowHalfH;
  float fSparkRadius;
};

// The two-player sizes are three quarters of the single-player ones, for example a height of 24
// for 32 and a spark radius of 60 for 80. Only the top depends on the player.
S_GAUGE_LAYOUT GetGaugeLayout(int32_t nPlayer) {
  if (!g_bTargetGaugeTwoPlayers) return {430.0f, 32.0f, 64.0f, 96.0f, 80.0f};
  return {256.0f + hud_detail::PlayerOffsetY(nPlayer), 24.0f, 48.0f, 72.0f, 60.0f};
}

// Places a spark turned by fAngle around the centre; its corners go round the square in
// the quad's order top-left, top-right, bottom-right, bottom-left.
void PlaceGaugeSpark(CPrimQuad* pQuad, float fCX, float fCY, float fRadius, float fAngle) {
  // The loop walks round the square, but the quad stores its corners row by row, so the third and
  // fourth points go to slots 3 and 2. Without that swap the quad would cross itself. fRadius is
  // half the diagonal, not half the side.
  constexpr int kPerimeterSlot[4] = {0, 1, 3, 2};
  constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;
  for (int j = 0; j < 4; ++j) {
    const float t = fAngle + static_cast<float>(j) * kQuarter;
    pQuad->m_afPos[2 * kPerimeterSlot[j]] = fCX + fRadius * std::sin(t);
    pQuad->m_afPos[2 * kPerimeterSlot[j] + 1] = fCY + fRadius * std::cos(t);
  }
}

}  // namespace

CHudTargetGauge* GetHudTargetGauge(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apTargetGauge[dwPlayer] : nullptr;
}

void CHudTargetGauge::Create(bool bTwoPlayers) {
  // Stored before the loop because Reset takes its rectangles from GetGaugeLayout, which reads
  // this flag. A gauge that already exists is kept and not reset.
  g_bTargetGaugeTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apTargetGauge[p] != nullptr) continue;
    g_apTargetGauge[p] = hud_detail::MakeHudElement<CHudTargetGauge>(static_cast<int32_t>(p));
    if (g_apTargetGauge[p] != nullptr) g_apTargetGauge[p]->Reset();
  }
}

void CHudTargetGauge::Destroy() {
  // Taken by reference, so DestroyInHeap gets the address of the array slot itself and not of a
  // copy.
  for (CHudTargetGauge*& pGauge : g_apTargetGauge) DestroyInHeap(&pGauge);
}

void CHudTargetGauge::Reset() {
  m_byVisible = 0;
  m_nColourSlot = 1;
  m_nFramesSincePush = m_nAnimCounter = m_nTarget = m_nFrom = m_nEase = 0;

  const CUiCommonResources* pHolder = GetUiCommonResources();
  const S_GAUGE_LAYOUT l = GetGaugeLayout(m_nPlayer);
  SetSpriteAtlasEntry(g_UiAtlas[kGaugeFrameEntry], &m_Frame, GetUiSheet(pHolder));
  SetSpriteAtlasEntry(g_UiAtlas[kGaugeOverlayEntry], &m_FrameOverlay, GetUiSheet(pHolder));
  for (CPrimSprt* p : {&m_Frame, &m_FrameOverlay}) ui_prim::SetRect(p, kGaugeLeft, l.fTop, kGaugeRight, l.fTop + l.fHeight);
  // The frame comes first in the queued run with the mask blend, and the bars after it use the
  // destination alpha blend, so the order of these members matters.
  m_Frame.m_Prim.SetBlendIndex(hud_detail::kMaskBlend);

  const zeb2::S_DX9_GD_TEX_CTX* pBarPage = ui_prim::PageTexture(pHolder, kGaugeBarPage);
  for (CPrimSprt* p : {&m_LeftBar, &m_RightBar}) {
    SetPrimPicture(p, pBarPage);
    p->m_Prim.SetBlendIndex(hud_detail::kDestAlphaBlend);
  }
  // The left colour is fixed here. The right one depends on the opponent, so Layout sets it again
  // each frame.
  m_LeftBar.m_dwColor = GetHudRingColour(0);

  const zeb2::S_DX9_GD_TEX_CTX* pSheet = ui_prim::PageTexture(pHolder, ui_prim::kPage28);
  const float fU0 = kGaugeSparkX0 / ui_prim::kPage28Width, fU1 = kGaugeSparkX1 / ui_prim::kPage28Width;
  const float fV0 = kGaugeSparkY0 / ui_prim::kPage28Height, fV1 = kGaugeSparkY1 / ui_prim::kPage28Height;
  for (CPrimQuad& spark : m_aSpark) {
    SetPrimPicture(&spark, pSheet);
    ui_prim::SetQuadUV(&spark, fU0, fV0, fU1, fV1);
  }
  SetPrimPicture(&m_Glow, pSheet);
  ui_prim::SetUV(&m_Glow, fU0, fV0, fU1, fV1);
}

void CHudTargetGauge::SetValue(float fShare, uint32_t dwActor) {
  if (hud_detail::IsDemoBattle()) return;
  const CBattleState* pState = GetBattleState();
  // Without a battle state, or with an actor outside the officer table, kSideCount stands for no
  // side and the table is not read.
  const uint32_t dwSide = pState != nullptr && dwActor < kOfficerEntryCount ? pState->m_OfficerEntry[dwActor].m_dwSide
                                                                            : kSideCount;
  m_nColourSlot = static_cast<int32_t>(GetHudSideColourSlot(dwSide));

  // A share that is no number at all (or infinite) has no place on the bar.
  const float fClamped = std::isfinite(fShare) ? std::fmin(std::fmax(fShare, 0.0f), 1.0f) : 0.0f;
  // The share is kept in whole thousandths, rounded down: 0.3337 becomes 333. A change too small
  // to alter that number does not restart the ease.
  const int32_t nValue = static_cast<int32_t>(fClamped * static_cast<float>(kValueMax));
  if (m_byVisible == 0) {
    m_nTarget = m_nFrom = nValue;
    m_nEase = m_nAnimCounter = m_nFramesSincePush = 0;
    m_byVisible = 1;
    return;
  }
  if (nValue != m_nTarget) {
    // Has to be read before m_nTarget changes, because GetShownValue depends on it. Halfway from
    // 200 to 600 the bar shows 400; a push of 800 then starts at 400, so the bar does not jump.
    m_nFrom = GetShownValue();
    m_nTarget = nValue;
    m_nEase = kEaseFrames;
  }
  m_nFramesSincePush = 0;
}

// m_nEase is the part of the way still to go, in sixteenths. From 200 to 600, an ease of 16 gives
// 200, 4 gives 500 and 0 gives 600. The multiplication comes first so that the integer division
// does not lose the fraction.
int32_t CHudTargetGauge::GetShownValue() const { return m_nTarget + (m_nFrom - m_nTarget) * m_nEase / kEaseFrames; }

void CHudTargetGauge::Step() {
  if (m_byVisible == 0) return;
  ++m_nFramesSincePush;
  ++m_nAnimCounter;
  if (m_nEase > 0) --m_nEase;
  // A push sets the count to 0 and the Step after it makes it 1, which still shows. A second Step
  // without a push makes it 2 and hides the bar; the next push then counts as a first one.
  if (m_nFramesSincePush > 1) m_byVisible = 0;
}

void CHudTargetGauge::Layout() {
  if (m_byVisible == 0) return;
  const S_GAUGE_LAYOUT l = GetGaugeLayout(m_nPlayer);
  // A value of 0 gives 8, 500 gives 256 and 1,000 gives 504, so each bar keeps at least 8 of the
  // 512 units.
  const int32_t m = GetShownValue() * kGaugeMeetRange / kValueMax + kGaugeMeetMin;
  const float fMeetX = kGaugeLeft + static_cast<float>(m);
  // Falls from 1.0 to 0.1 over ten frames and starts again, one whole texture repeat, so the wrap
  // does not show. With the right bar mirrored, both patterns run towards the meeting point.
  const float fScroll = static_cast<float>(10 - m_nAnimCounter % 10) / 10.0f;

  ui_prim::SetRect(&m_LeftBar, kGaugeLeft, l.fTop, fMeetX, l.fTop + l.fHeight);
  ui_prim::SetUV(&m_LeftBar, fScroll, 0.0f, fScroll + static_cast<float>(m) / kGaugeBarTexels, 1.0f);
  // Drawn from the right end towards the meeting point, so the texture runs mirrored.
  ui_prim::SetRect(&m_RightBar, kGaugeRight, l.fTop, fMeetX, l.fTop + l.fHeight);
  ui_prim::SetUV(&m_RightBar, fScroll, 0.0f, fScroll + static_cast<float>(512 - m) / kGaugeBarTexels, 1.0f);
  m_RightBar.m_dwColor = GetHudRingColour(static_cast<uint32_t>(m_nColourSlot));

  const float fCY = l.fTop + l.fHeight / 2.0f;
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  // One spark turns once in 65 frames and the other the opposite way in 73, so their pairing does
  // not visibly repeat.
  PlaceGaugeSpark(&m_aSpark[0], fMeetX, fCY, l.fSparkRadius,
             static_cast<float>(m_nAnimCounter % 65) * kTwoPi / 65.0f);
  PlaceGaugeSpark(&m_aSpark[1], fMeetX, fCY, l.fSparkRadius,
             static_cast<float>(73 - m_nAnimCounter % 73) * kTwoPi / 73.0f);
  ui_prim::SetRect(&m_Glow, fMeetX - l.fGlowHalfW, fCY - l.fGlowHalfH, fMeetX + l.fGlowHalfW, fCY + l.fGlowHalfH);
}

void CHudTargetGauge::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (m_byVisible == 0 || pQueue == nullptr) return;
  // Queued as one block of memory starting at m_Frame. The members up to m_Glow must stay adjacent
  // and in this order, which is also the order of drawing.
  pQueue->AddRange(PrimHeader(&m_Frame),
                   PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt, CPrimQuad, CPrimQuad, CPrimSprt>());
}
