/*
 * Plays a fixed flash whose every frame is computed from one counter: Start sets it to 0, Step
 * advances it and Layout turns it into rectangles and alphas. Reset prepares what stays the same,
 * namely textures, texel coordinates and the band's rectangle, so Start need not touch the
 * sprites. Draw queues the band and all seven copies in each flashing frame, which is why Layout
 * has to hide copies that a stage does not use.
 */
#include "ui/hud/hud_level_up_banner.h"

#include <cmath>
#include <numbers>

#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudLevelUpBanner* g_apLevelUpBanner[hud_detail::kHudPlayers] = {};
bool g_bLevelUpTwoPlayers = false;

constexpr uint32_t kBandEntry = 2;
constexpr uint32_t kBannerAdditiveBlend = 1;
constexpr uint32_t kBandColour = ui_prim::Rgba(0xff, 0xff, 0xbe, 0);
// The level-up picture on the common sheet, in texels.
constexpr float kBannerPictureX0 = 480.0f, kBannerPictureY0 = 1584.0f, kBannerPictureX1 = 880.0f, kBannerPictureY1 = 1680.0f;

constexpr int32_t kBannerFlyInEnd = 16;  // frames 0-15 fly in
constexpr int32_t kBannerHoldEnd = 46;   // frames 16-46 hold, then fade out
constexpr int32_t kBannerMainCopy = 6;

struct S_BANNER_LAYOUT {
  float fBandTop, fBandHeight;
  float fCentreY;
  float fHalfW, fHalfH;
  float fFlyOffset, fFlySpacing;
};

S_BANNER_LAYOUT GetBannerLayout(int32_t nPlayer) {
  if (!g_bLevelUpTwoPlayers) return {328.0f, 64.0f, 360.0f, 200.0f, 48.0f, 512.0f, 128.0f};
  const float fDy = hud_detail::PlayerOffsetY(nPlayer);
  return {174.0f + fDy, 48.0f, 198.0f + fDy, 150.0f, 36.0f, 384.0f, 96.0f};
}

// Rises by 8 a frame to 128 and falls by 16 a frame after the hold. Frame 53 gives 128 - 16 * 7 =
// 16; past frame 54 the difference would turn negative and wrap as unsigned, so the flash length
// and these stage bounds must change together.
uint32_t BannerBandAlpha(int32_t c) {
  if (c < kBannerFlyInEnd) return static_cast<uint32_t>(8 * c);
  if (c <= kBannerHoldEnd) return 128;
  return static_cast<uint32_t>(128 - 16 * (c - kBannerHoldEnd));
}

void PlaceBannerCopy(CPrimSprt* p, float fX, float fY, float fHalfW, float fHalfH, uint32_t dwAlpha) {
  ui_prim::SetRect(p, fX - fHalfW, fY - fHalfH, fX + fHalfW, fY + fHalfH);
  p->m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
  ui_prim::Show(&p->m_Prim);
}

}  // namespace

CHudLevelUpBanner* GetHudLevelUpBanner(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apLevelUpBanner[dwPlayer] : nullptr;
}

void CHudLevelUpBanner::Create(bool bTwoPlayers) {
  // Stored before any Reset, which places the band by this flag. An instance that already exists
  // is not reset here and keeps its old band rectangle until Reset runs.
  g_bLevelUpTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apLevelUpBanner[p] != nullptr) continue;
    g_apLevelUpBanner[p] = hud_detail::MakeHudElement<CHudLevelUpBanner>(static_cast<int32_t>(p));
    if (g_apLevelUpBanner[p] != nullptr) g_apLevelUpBanner[p]->Reset();
  }
}

void CHudLevelUpBanner::Destroy() {
  for (CHudLevelUpBanner*& pBanner : g_apLevelUpBanner) DestroyInHeap(&pBanner);
}

void CHudLevelUpBanner::Start(uint32_t dwPlayer) {
  CHudLevelUpBanner* pBanner = GetHudLevelUpBanner(dwPlayer);
  if (pBanner == nullptr || hud_detail::IsDemoBattle()) return;
  // Restarting in mid-flash needs no cleanup, because the fly-in stage places all seven copies
  // again.
  pBanner->m_byFlashing = 1;
  pBanner->m_nCounter = 0;
}

void CHudLevelUpBanner::Reset() {
  m_byFlashing = 0;
  m_nCounter = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const S_BANNER_LAYOUT layout = GetBannerLayout(m_nPlayer);

  SetSpriteAtlasEntry(g_UiAtlas[kBandEntry], &m_Band, GetUiSheet(pHolder));
  ui_prim::SetRect(&m_Band, 0.0f, layout.fBandTop, kLayoutWidth, layout.fBandTop + layout.fBandHeight);
  m_Band.m_dwColor = kBandColour;
  m_Band.m_Prim.SetBlendIndex(kBannerAdditiveBlend);

  const zeb2::S_DX9_GD_TEX_CTX* pSheet = ui_prim::PageTexture(pHolder, ui_prim::kPage28);
  for (CPrimSprt& copy : m_aCopy) {
    SetPrimPicture(&copy, pSheet);
    ui_prim::SetTexelUV(&copy, kBannerPictureX0, kBannerPictureY0, kBannerPictureX1, kBannerPictureY1, ui_prim::kPage28Width,
                        ui_prim::kPage28Height);
    copy.m_dwColor = ui_prim::kWhite;
  }
}

void CHudLevelUpBanner::Step() {
  if (m_byFlashing == 0) return;
  // Reaching 54 clears the flag in the same step, so frame 53 is the last one laid out.
  if (++m_nCounter >= kFlashFrames) m_byFlashing = 0;
}

void CHudLevelUpBanner::Layout() {
  if (m_byFlashing == 0) return;
  const int32_t c = m_nCounter;
  const S_BANNER_LAYOUT l = GetBannerLayout(m_nPlayer);
  constexpr float kCentreX = kLayoutWidth / 2.0f;
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

  m_Band.m_dwColor = ui_prim::WithAlpha(kBandColour, BannerBandAlpha(c));

  if (c < kBannerFlyInEnd) {
    // Sine easing: e goes from 0 towards 1 over 16 frames, fast at first and slowing as the copies
    // meet the centre.
    const float e = std::sin(static_cast<float>(c) * 0.0625f * kHalfPi);
    for (int32_t k = 0; k < kBannerMainCopy; ++k) {
      // Copies pair up as 0-1, 2-3 and 4-5 with f = 1/3, 2/3 and 1; the odd one of each pair comes
      // from the left. In the one-player layout the last pair starts 512 - 128 = 384 from the
      // centre at 1.5 times the size with alpha 32, the first pair about 469 away at 1.83 times
      // with alpha 53.
      const float f = static_cast<float>(k / 2 + 1) / 3.0f;
      float d = (l.fFlyOffset - f * l.fFlySpacing) * (1.0f - e);
      if (k % 2 != 0) d = -d;
      const float s0 = 2.0f - f / 2.0f;
      const float s = s0 + (1.0f - s0) * e;
      PlaceBannerCopy(&m_aCopy[k], kCentreX + d, l.fCentreY, l.fHalfW * s, l.fHalfH * s,
                  static_cast<uint32_t>(64.0f - 32.0f * f));
    }
    // The picture stays invisible for the first half of the fly-in, then rises from 0 at frame 8
    // to 223 at frame 15.
    const uint32_t dwMainAlpha = c < 8 ? 0u : static_cast<uint32_t>((c - 8) * 255 / 8);
    PlaceBannerCopy(&m_aCopy[kBannerMainCopy], kCentreX, l.fCentreY, l.fHalfW, l.fHalfH, dwMainAlpha);
  } else if (c <= kBannerHoldEnd) {
    for (int32_t k = 0; k < kBannerMainCopy; ++k) ui_prim::Hide(&m_aCopy[k].m_Prim);
    PlaceBannerCopy(&m_aCopy[kBannerMainCopy], kCentreX, l.fCentreY, l.fHalfW, l.fHalfH, 255);
  } else {
    // t runs from 1/8 at frame 47 to 7/8 at frame 53.
    const float t = static_cast<float>(c - kBannerHoldEnd) * 0.125f;
    for (uint32_t k = 1; k <= kCopyCount; ++k) {
      const float g = static_cast<float>(k) / 7.0f;
      // Fainter copies swell more. At t = 0.5 the main copy (g = 1) is 1.125 times the size with
      // alpha 127, while the first (g = 1/7) is about 1.34 times with alpha 18.
      const float s = 1.0f + (1.75f - g / 2.0f - 1.0f) * t;
      PlaceBannerCopy(&m_aCopy[k - 1], kCentreX, l.fCentreY, l.fHalfW * s, l.fHalfH * s,
                  static_cast<uint32_t>(g * 255.0f * (1.0f - t)));
    }
  }
}

void CHudLevelUpBanner::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (m_byFlashing == 0 || pQueue == nullptr) return;
  pQueue->AddRange(PrimHeader(&m_Band), PrimRunBytes<CPrimSprt>() * (1 + kCopyCount));
}
