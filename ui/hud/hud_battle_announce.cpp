/*
 * Plays a timed announcement made of streaks, a title strip and a word picture, with a post effect
 * on both views. Start picks a style for the kind, prepares the pictures and sets the run going;
 * Update counts frames and moves from step to step; Layout turns the step and its counter into
 * positions and alphas; Draw queues the sprites as one block. The step and the counter are the
 * only link between Update and Layout. Style 1 runs steps 0, 1, 2 and 3, style 2 stops after step
 * 2, and style 3 goes from step 0 to step 4.
 */
#include "ui/hud/hud_battle_announce.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "app/game_flow.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudBattleAnnounce* g_pBattleAnnounce = nullptr;

constexpr uint32_t kAnnounceViews = 2;
constexpr uint32_t kAnnounceAdditiveBlend = 1;
constexpr uint32_t kAnnounceOverlayPage = 23;
constexpr int32_t kAnnounceChallengeScenario = 47;
// The sine over this range rises quickly and levels off at 1, so the movements below slow down as
// they arrive.
constexpr float kAnnounceHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr float kAnnounceFadeWidth = 64.0f;
constexpr float kAnnounceSweep = 960.0f;

// Word picture of each outcome kind.
constexpr uint32_t kAnnounceWordEntry[CHudBattleAnnounce::kKindCount] = {163, 164, 165, 165, 166, 167, 165, 167};

// Step lengths: a step of length L lasts L + 1 updates.
constexpr uint32_t kAnnounceStepLength[CHudBattleAnnounce::kStepDone] = {32, 40, 28, 24, 56};

struct S_ANNOUNCE_STREAK {
  uint32_t dwPage;
  // fStartX is the left edge where the streak comes to rest; the sweep is added to it. Each
  // resting streak is centred on x = 640, as in 336 + 608 / 2.
  float fHeight, fWidth, fCentreY, fStartX;
  float fDirection;  // -1 sweeps in from the left, +1 from the right
};
constexpr S_ANNOUNCE_STREAK kAnnounceStreaks[CHudBattleAnnounce::kStreakCount] = {
    {21, 16.0f, 608.0f, 398.0f, 336.0f, -1.0f},
    {21, 16.0f, 480.0f, 406.0f, 400.0f, 1.0f},
    {22, 8.0f, 544.0f, 402.0f, 368.0f, -1.0f},
    {22, 8.0f, 416.0f, 410.0f, 432.0f, 1.0f},
};

// The title strip of a kind: a 392 x 112 picture on page 0 of one of the loading
// pictures: row n of the stage picture (n the picture variant), or the strip at
// (0, 720) of the first or second character's picture. False for kinds without one.
bool GetAnnounceTitle(int32_t nKind, const CUiCommonResources* pHolder, S_UI_ATLAS_ENTRY* pEntry,
                      const zeb2::CDX9TexContext** ppPack) {
  // A false return leaves *pEntry and *ppPack untouched, and the caller then keeps the title
  // without a texture.
  if (pHolder == nullptr) return false;
  switch (nKind) {
    case 0:
    case 1:
    case 4:
      // Variant 3 starts at row 336 and ends at 448, within the page's 512; a variant of 4 would
      // end at 560.
      if (pHolder->m_dwVariant > 3) return false;  // the page holds four rows
      *pEntry = {0, 0, 0, static_cast<uint16_t>(112 * pHolder->m_dwVariant), 392, 112, 512, 512};
      *ppPack = pHolder->m_pStagePicture;
      return true;
    case 2:
    case 6:
    case 3:
      *pEntry = {0, 0, 0, 720, 392, 112, 1024, 1024};
      *ppPack = pHolder->m_apCharaPicture[nKind == 3 ? 1 : 0];
      return true;
    default:
      return false;
  }
}

// Both views get the same request, whatever the number of players.
void SetAnnounceRequest(uint32_t dwSlot, bool bEnabled, float fValue) {
  for (uint32_t v = 0; v < kAnnounceViews; ++v) HudSetPostEffectRequest(v, dwSlot, bEnabled, kHudPostEffectNoIndex, fValue);
}

void PlaceAnnounceSprite(CPrimSprt* p, float fX0, float fY0, float fX1, float fY1, uint32_t dwAlpha) {
  ui_prim::SetRect(p, fX0, fY0, fX1, fY1);
  p->m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
}

}  // namespace

CHudBattleAnnounce* GetHudBattleAnnounce() { return g_pBattleAnnounce; }

void CHudBattleAnnounce::Create() {
  if (g_pBattleAnnounce != nullptr) return;
  g_pBattleAnnounce = hud_detail::MakeHudElement<CHudBattleAnnounce>();
  if (g_pBattleAnnounce != nullptr) g_pBattleAnnounce->Reset();
}

void CHudBattleAnnounce::Destroy() {
  if (g_pBattleAnnounce == nullptr) return;
  // The requests are kept outside the instance and would outlast it, so they are reset before it
  // goes.
  HudResetPostEffectRequests();
  DestroyInHeap(&g_pBattleAnnounce);
}

// Style 0 means that nothing is announced. In challenge mode kind 4 gets style 1, and the other
// kinds play only in one scenario: kind 6 with style 2, the rest with style 3. Elsewhere kind 0
// gets style 1, kind 3 plays only with two players, and the remaining kinds get style 2.
int32_t CHudBattleAnnounce::ChooseStyle(int32_t nKind) {
  if (nKind < 0 || nKind >= kKindCount) return 0;
  const CGameFlow* pFlow = GetGameFlow();
  if (pFlow->m_iMode == kFlowModeChallenge) {
    if (nKind == 4) return 1;
    if (pFlow->m_iScenario != kAnnounceChallengeScenario) return 0;
    return nKind == 6 ? 2 : 3;
  }
  if (nKind == 0) return 1;
  if (nKind == 3) return pFlow->m_iPlayers == 2 ? 2 : 0;
  return 2;
}

void CHudBattleAnnounce::Start(int32_t nKind) {
  CHudBattleAnnounce* p = g_pBattleAnnounce;
  if (p == nullptr || hud_detail::IsDemoBattle()) return;
  const int32_t nStyle = ChooseStyle(nKind);
  // Returns before anything is changed, so a kind without an announcement does not disturb one
  // that is running.
  if (nStyle == 0) return;
  // A new start takes over from a running announcement and begins again at step 0.
  p->m_dwCounter = 0;
  p->m_nPhase = kPhaseRunning;
  p->m_nStep = 0;
  p->m_nKind = nKind;
  p->m_nStyle = nStyle;
  p->PrepareStart(nKind, nStyle);
}

void CHudBattleAnnounce::Reset() {
  m_dwCounter = 0;
  m_nPhase = kPhaseIdle;
  m_nStep = kStepDone;
  m_nKind = 7;
  m_nStyle = 0;
  // Update does not withdraw the requests when a run ends, so the screen effect holds until they
  // are turned off here or by Destroy.
  SetAnnounceRequest(kFadeSlot, false, 1.0f);
  SetAnnounceRequest(kGlowSlot, false, 1.0f);
}

void CHudBattleAnnounce::PrepareStart(int32_t nKind, int32_t nStyle) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  for (uint32_t k = 0; k < kStreakCount; ++k) {
    const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(pHolder, kAnnounceStreaks[k].dwPage);
    for (CPrimQuad& quad : m_aStreak[k]) {
      SetPrimPicture(&quad, pPage);
      ui_prim::SetQuadUV(&quad, 0.0f, 0.0f, 1.0f, 1.0f);
      ui_prim::Hide(&quad.m_Prim);
    }
  }

  // A title whose picture is not loaded stays without a texture, and so hidden.
  S_UI_ATLAS_ENTRY title{};
  const zeb2::CDX9TexContext* pPack = nullptr;
  // Cleared first because Layout takes a null texture as the sign to keep the title hidden; a
  // picture left from an earlier run would otherwise show.
  m_Title.m_pTexture = nullptr;
  if (GetAnnounceTitle(nKind, pHolder, &title, &pPack)) SetSpriteAtlasEntry(title, &m_Title, pPack);
  ui_prim::Hide(&m_Title.m_Prim);

  // The index is in range because ChooseStyle gives style 0 to kinds outside the table and Start
  // then does not get here.
  const S_UI_ATLAS_ENTRY& word = g_UiAtlas[kAnnounceWordEntry[nKind]];
  SetSpriteAtlasEntry(word, &m_Word, GetUiSheet(pHolder));
  m_Word.m_Prim.SetBlendIndex(0);
  ui_prim::Hide(&m_Word.m_Prim);

  // Only the first style pulses: the others leave the glow and the overlay without a
  // picture, and hidden.
  ui_prim::Hide(&m_Glow.m_Prim);
  ui_prim::Hide(&m_Overlay.m_Prim);
  m_Glow.m_pTexture = m_Overlay.m_pTexture = nullptr;
  ui_prim::SetRect(&m_Glow, 0.0f, 0.0f, 0.0f, 0.0f);
  ui_prim::SetRect(&m_Overlay, 0.0f, 0.0f, 0.0f, 0.0f);
  if (nStyle == 1) {
    // The glow is the same picture as the word, drawn additively on top of it to brighten it.
    SetSpriteAtlasEntry(word, &m_Glow, GetUiSheet(pHolder));
    m_Glow.m_Prim.SetBlendIndex(kAnnounceAdditiveBlend);
    SetPrimPicture(&m_Overlay, ui_prim::PageTexture(pHolder, kAnnounceOverlayPage));
    ui_prim::SetUV(&m_Overlay, 0.0f, 0.0f, 1.0f, 1.0f);
    ui_prim::SetRect(&m_Overlay, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
    m_Overlay.m_Prim.SetBlendIndex(kAnnounceAdditiveBlend);
  }
}

void CHudBattleAnnounce::Update() {
  if (m_nPhase != kPhaseRunning || m_nStep < 0 || m_nStep >= kStepDone) return;
  // The counter is compared after it is raised, so Layout can see 0 up to the full length. Style 1
  // takes 33 + 41 + 29 + 25 = 128 updates, style 2 takes 103 and style 3 takes 33 + 57 = 90.
  if (++m_dwCounter <= kAnnounceStepLength[m_nStep]) return;
  m_dwCounter = 0;
  switch (m_nStep) {
    case 0:
      m_nStep = m_nStyle == 3 ? 4 : 1;
      return;
    case 1:
      m_nStep = 2;
      return;
    case 2:
      if (m_nStyle == 1) {
        m_nStep = 3;
        return;
      }
      break;
    case 3:
      // Layout does nothing once the phase is finished, so the pulse has to be brought to its
      // resting alpha here.
      m_Glow.m_dwColor = ui_prim::WithAlpha(m_Glow.m_dwColor, 0);
      m_Overlay.m_dwColor = ui_prim::WithAlpha(m_Overlay.m_dwColor, 0);
      ui_prim::Show(&m_Glow.m_Prim);
      ui_prim::Show(&m_Overlay.m_Prim);
      break;
    default:
      break;
  }
  m_nStep = kStepDone;
  m_nPhase = kPhaseFinished;
}

void CHudBattleAnnounce::LayoutStreaks(uint32_t dwFrame) {
  const float c = static_cast<float>(dwFrame);
  for (uint32_t k = 0; k < kStreakCount; ++k) {
    const S_ANNOUNCE_STREAK& s = kAnnounceStreaks[k];
    // The streaks set off at frames 0, 8, 16 and 24 and take 16 frames each, so the last arrives
    // at frame 40, where step 1 ends and the word of step 4 begins to appear.
    const float fStart = 8.0f * static_cast<float>(k);
    const float p = std::clamp((c - fStart) / 16.0f, 0.0f, 1.0f);
    const float e = std::sin(p * kAnnounceHalfPi);
    // At frame 16 the second streak is halfway: e is 0.71, so it is still about 281 to the right
    // of its resting 400.
    const float fX = s.fStartX + s.fDirection * kAnnounceSweep * (1.0f - e);
    const float fTop = s.fCentreY - s.fHeight / 2.0f, fBottom = s.fCentreY + s.fHeight / 2.0f;
    // A streak whose turn has not come is placed at full sweep but kept transparent.
    const uint32_t dwColour = ui_prim::WithAlpha(ui_prim::kWhite, c < fStart ? 0u : 255u);
    CPrimQuad* pQuads = m_aStreak[k];
    ui_prim::SetQuadRect(&pQuads[0], fX - kAnnounceFadeWidth, fTop, fX, fBottom);
    ui_prim::SetQuadRect(&pQuads[1], fX, fTop, fX + s.fWidth, fBottom);
    ui_prim::SetQuadRect(&pQuads[2], fX + s.fWidth, fTop, fX + s.fWidth + kAnnounceFadeWidth, fBottom);
    // The two end pieces run from alpha 0 to the streak's colour and back, which softens its ends.
    ui_prim::SetQuadColours(&pQuads[0], ui_prim::WithAlpha(dwColour, 0), dwColour);
    ui_prim::SetQuadColours(&pQuads[1], dwColour, dwColour);
    ui_prim::SetQuadColours(&pQuads[2], dwColour, ui_prim::WithAlpha(dwColour, 0));
    for (int i = 0; i < 3; ++i) ui_prim::Show(&pQuads[i].m_Prim);
  }
}

void CHudBattleAnnounce::Layout() {
  if (m_nPhase != kPhaseRunning) return;
  const uint32_t c = m_dwCounter;
  const float fC = static_cast<float>(c);
  const bool bTitle = m_Title.m_pTexture != nullptr;
  switch (m_nStep) {
    case 0:
      // Only style 1 uses the glow request, which climbs to 0.6; the other styles climb to a full
      // fade of 1. Both arrive at frame 32, the length of the step.
      if (m_nStyle == 1) {
        SetAnnounceRequest(kGlowSlot, true, 0.6f * fC / 32.0f);
      } else {
        SetAnnounceRequest(kFadeSlot, true, fC / 32.0f);
      }
      break;
    case 1: {
      LayoutStreaks(c);
      float fOffset = 196.0f;
      uint32_t dwAlpha = 0;
      // The title waits for the last streak to set off, then slides in from the right over 16
      // frames. At frame 32 it is 57 from its place with alpha 127. The test also keeps the
      // unsigned c - 24 from wrapping.
      if (c >= 24) {
        const float q = std::min(static_cast<float>(c - 24) / 16.0f, 1.0f);
        fOffset = 196.0f * (1.0f - std::sin(q * kAnnounceHalfPi));
        dwAlpha = std::min((c - 24) * 255 / 16, 255u);
      }
      PlaceAnnounceSprite(&m_Title, 244.0f + fOffset, 299.0f, 636.0f + fOffset, 411.0f, dwAlpha);
      m_Title.m_Prim.SetHidden(!bTitle);
      break;
    }
    case 2: {
      PlaceAnnounceSprite(&m_Title, 244.0f, 299.0f, 636.0f, 411.0f, 255);
      m_Title.m_Prim.SetHidden(!bTitle);
      const float t = fC / 28.0f;
      // The scale falls from 2 to 1, so the word shrinks from 800 x 304 to 400 x 152 as it lands.
      const float s = 1.0f + (28.0f - fC) / 28.0f;
      // The straight path and the curve of style 1 both end at (636, 261), where the word's left
      // edge meets the title's right edge.
      float fX = 700.0f - 64.0f * t, fY = 109.0f + 152.0f * t;
      if (m_nStyle == 1) {
        // A cubic Bezier curve swooping down onto the final place.
        const float u = 1.0f - t;
        const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
        fX = 700.0f * b0 + 634.0f * b1 + 486.0f * b2 + 636.0f * b3;
        fY = 0.0f * b0 + 60.0f * b1 + 120.0f * b2 + 261.0f * b3;
      }
      const uint32_t dwAlpha = std::min(c * 239 / 28 + 16, 255u);
      PlaceAnnounceSprite(&m_Word, fX, fY, fX + 400.0f * s, fY + 152.0f * s, dwAlpha);
      ui_prim::Show(&m_Word.m_Prim);
      // Step 3 changes only the alphas, so the glow must already lie exactly over the word when
      // step 2 ends.
      ui_prim::SetRect(&m_Glow, fX, fY, fX + 400.0f * s, fY + 152.0f * s);
      break;
    }
    case 3: {
      // A triangle wave of 24 frames: 0 at frame 0, 12 at frame 12, 6 at frame 18. The overlay's
      // alpha then peaks at 160 and the glow's at 64.
      const int32_t a = 12 - std::abs(static_cast<int32_t>(c % 24) - 12);
      m_Overlay.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(a * 160 / 12));
      m_Glow.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, static_cast<uint32_t>(a * 64 / 12));
      ui_prim::Show(&m_Overlay.m_Prim);
      ui_prim::Show(&m_Glow.m_Prim);
      break;
    }
    case 4: {
      // The glow copy and the overlay have no picture in this style: their alphas are
      // kept but they stay hidden.
      m_Overlay.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, 160);
      m_Glow.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, 64);
      LayoutStreaks(c);
      // The word waits for the streaks to settle, then fades in over 16 frames while it sinks by
      // 32. At frame 48 t is 0.5, the alpha 127 and y about 257.
      const float t = c < 40 ? 0.0f : std::min((fC - 40.0f) / 16.0f, 1.0f);
      const float fY = 234.0f + 32.0f * std::sin(t * kAnnounceHalfPi);
      PlaceAnnounceSprite(&m_Word, 440.0f, fY, 840.0f, fY + 152.0f, static_cast<uint32_t>(t * 255.0f));
      ui_prim::Show(&m_Word.m_Prim);
      break;
    }
    default:
      break;
  }
}

void CHudBattleAnnounce::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (!IsShown() || pQueue == nullptr) return;
  // The range starts at the first streak quad and has a fixed size, so sprites that a step does
  // not use depend on their hidden flag.
  pQueue->AddRange(PrimHeader(&m_aStreak[0][0]), kBlockBytes);
}
