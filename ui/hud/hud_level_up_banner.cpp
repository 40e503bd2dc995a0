#include "ui/hud/hud_level_up_banner.h"

#include <cmath>
#include <numbers>

#include "ui/hud/hud_element_heap.h"
#include "ui/prim_queue.h"
#include "ui/ui_atlas.h"
#include "ui/ui_common_resources.h"
#include "ui/ui_prim_helpers.h"

namespace {

CHudLevelUpBanner* g_apLevelUpBanner[hud_detail::kHudPlayers] = {};
bool g_bLevelUpTwoPlayers = false;

constexpr uint32_t kBandEntry = 2;
constexpr uint32_t kAdditiveBlend = 1;
constexpr uint32_t kBandColour = ui_prim::Rgba(0xff, 0xff, 0xbe, 0);
// The level-up picture on the common sheet, in texels.
constexpr float kPictureX0 = 480.0f, kPictureY0 = 1584.0f, kPictureX1 = 880.0f, kPictureY1 = 1680.0f;

constexpr int32_t kFlyInEnd = 16;  // frames 0-15 fly in
constexpr int32_t kHoldEnd = 46;   // frames 16-46 hold, then fade out
constexpr int32_t kMainCopy = 6;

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

uint32_t BandAlpha(int32_t c) {
  if (c < kFlyInEnd) return static_cast<uint32_t>(8 * c);
  if (c <= kHoldEnd) return 128;
  return static_cast<uint32_t>(128 - 16 * (c - kHoldEnd));
}

void PlaceAround(CPrimSprt* p, float fX, float fY, float fHalfW, float fHalfH, uint32_t dwAlpha) {
  ui_prim::SetRect(p, fX - fHalfW, fY - fHalfH, fX + fHalfW, fY + fHalfH);
  p->m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
  ui_prim::Show(&p->m_Prim);
}

}  // namespace

CHudLevelUpBanner* GetHudLevelUpBanner(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apLevelUpBanner[dwPlayer] : nullptr;
}

void CHudLevelUpBanner::Create(bool bTwoPlayers) {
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
  m_Band.m_Prim.SetBlendIndex(kAdditiveBlend);

  const zeb2::S_DX9_GD_TEX_CTX* pSheet = ui_prim::PageTexture(pHolder, ui_prim::kPage28);
  for (CPrimSprt& copy : m_aCopy) {
    copy.m_pTexture = pSheet;
    ui_prim::SetTexelUV(&copy, kPictureX0, kPictureY0, kPictureX1, kPictureY1, ui_prim::kPage28Width,
                        ui_prim::kPage28Height);
    copy.m_dwColor = ui_prim::kWhite;
  }
}

void CHudLevelUpBanner::Step() {
  if (m_byFlashing == 0) return;
  if (++m_nCounter >= kFlashFrames) m_byFlashing = 0;
}

void CHudLevelUpBanner::Layout() {
  if (m_byFlashing == 0) return;
  const int32_t c = m_nCounter;
  const S_BANNER_LAYOUT l = GetBannerLayout(m_nPlayer);
  constexpr float kCentreX = kLayoutWidth / 2.0f;
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

  m_Band.m_dwColor = ui_prim::WithAlpha(kBandColour, BandAlpha(c));

  if (c < kFlyInEnd) {
    const float e = std::sin(static_cast<float>(c) * 0.0625f * kHalfPi);
    for (int32_t k = 0; k < kMainCopy; ++k) {
      const float f = static_cast<float>(k / 2 + 1) / 3.0f;
      float d = (l.fFlyOffset - f * l.fFlySpacing) * (1.0f - e);
      if (k % 2 != 0) d = -d;
      const float s0 = 2.0f - f / 2.0f;
      const float s = s0 + (1.0f - s0) * e;
      PlaceAround(&m_aCopy[k], kCentreX + d, l.fCentreY, l.fHalfW * s, l.fHalfH * s,
                  static_cast<uint32_t>(64.0f - 32.0f * f));
    }
    const uint32_t dwMainAlpha = c < 8 ? 0u : static_cast<uint32_t>((c - 8) * 255 / 8);
    PlaceAround(&m_aCopy[kMainCopy], kCentreX, l.fCentreY, l.fHalfW, l.fHalfH, dwMainAlpha);
  } else if (c <= kHoldEnd) {
    for (int32_t k = 0; k < kMainCopy; ++k) ui_prim::Hide(&m_aCopy[k].m_Prim);
    PlaceAround(&m_aCopy[kMainCopy], kCentreX, l.fCentreY, l.fHalfW, l.fHalfH, 255);
  } else {
    const float t = static_cast<float>(c - kHoldEnd) * 0.125f;
    for (uint32_t k = 1; k <= kCopyCount; ++k) {
      const float g = static_cast<float>(k) / 7.0f;
      const float s = 1.0f + (1.75f - g / 2.0f - 1.0f) * t;
      PlaceAround(&m_aCopy[k - 1], kCentreX, l.fCentreY, l.fHalfW * s, l.fHalfH * s,
                  static_cast<uint32_t>(g * 255.0f * (1.0f - t)));
    }
  }
}

void CHudLevelUpBanner::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (m_byFlashing == 0 || pQueue == nullptr) return;
  pQueue->AddRange(PrimHeader(&m_Band), PrimRunBytes<CPrimSprt>() * (1 + kCopyCount));
}
