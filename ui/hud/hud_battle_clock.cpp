/*
 * Turns the battle's frame counter into a coloured text and queues it as glyph sprites, one set
 * per player. Create reads the limit and the scenario once; after that Update derives an urgency
 * and a shown frame count into file-level state, and the instances only lay out and draw that
 * state. Update has to run before Layout, and Layout before Draw, for the queued glyphs to match
 * the current frame.
 */
#include "ui/hud/hud_battle_clock.h"

#include <algorithm>
#include <cstdio>

#include "platform/text_cp1251.h"
#include "ui/text/glyph_text.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

using namespace plat::literals;

CHudBattleClock* g_apBattleClock[hud_detail::kHudPlayers] = {};
bool g_bClockTwoPlayers = false;

// The clock state both players share.
int32_t g_nClockLimit = static_cast<int32_t>(kDefaultTimeLimit);
int32_t g_nClockScenario = 0;
int32_t g_nClockShown = 0;
int32_t g_nClockUrgency = kHudClockHidden;

constexpr auto kClockTimeUpText = "ВРЕМЯ ВЫШЛО"_cp1251;
// At 60 frames a second: 10 * 60 * 60 = 36000.
constexpr int64_t kClockShownFrames = 36000;  // the last ten minutes show
constexpr int64_t kClockRedFrames = 18000;    // the last five turn red
constexpr int32_t kClockCountUpScenario = 47;
constexpr int32_t kClockAlwaysFirst = 45, kClockAlwaysLast = 49;
constexpr uint32_t kClockWhite = ui_prim::kWhite;
constexpr uint32_t kClockRed = ui_prim::Rgba(0xff, 0x50, 0x70, 0xff);
constexpr float kClockRightEdge = 1184.0f;
constexpr float kClockTimeUpHalfWidth = 5.5f;  // glyphs right of the centre

}  // namespace

CHudBattleClock* GetHudBattleClock(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apBattleClock[dwPlayer] : nullptr;
}

int32_t CHudBattleClock::GetUrgency() { return g_nClockUrgency; }
int32_t CHudBattleClock::GetShown() { return g_nClockShown; }
int32_t CHudBattleClock::GetLimit() { return g_nClockLimit; }

void CHudBattleClock::Create(bool bTwoPlayers) {
  g_bClockTwoPlayers = bTwoPlayers;
  Restart();
  const CGameModeState& mode = GetGameModeState();
  // A limit beyond the 32-bit range would not fit the shown value; it is as good as none.
  g_nClockLimit = static_cast<int32_t>(std::min<uint32_t>(mode.m_dwTimeLimit, 0x7FFFFFFFu));
  g_nClockScenario = mode.m_nScenario;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apBattleClock[p] == nullptr) {
      g_apBattleClock[p] = hud_detail::MakeHudElement<CHudBattleClock>(static_cast<int32_t>(p));
    }
  }
}

void CHudBattleClock::Destroy() {
  for (CHudBattleClock*& pClock : g_apBattleClock) DestroyInHeap(&pClock);
}

void CHudBattleClock::Restart() {
  g_nClockUrgency = kHudClockHidden;
  g_nClockShown = 0;
}

void CHudBattleClock::Update() {
  // Signed 64-bit arithmetic lets the thresholds below go negative instead of wrapping. With a
  // limit of 10000 the red threshold is -8000, so such a short battle is red from frame 0.
  const int64_t f = GetGameModeState().m_dwFrame;
  const int64_t nLimit = g_nClockLimit;
  if (f >= nLimit) {
    g_nClockUrgency = kHudClockTimeUp;
  } else if (f >= nLimit - kClockRedFrames) {
    g_nClockUrgency = kHudClockLastMinutes;
  } else if (f >= nLimit - kClockShownFrames) {
    g_nClockUrgency = kHudClockShown;
  } else {
    const bool bAlways = g_nClockScenario >= kClockAlwaysFirst && g_nClockScenario <= kClockAlwaysLast;
    g_nClockUrgency = bAlways ? kHudClockShown : kHudClockHidden;
  }
  const int64_t nShown = g_nClockScenario == kClockCountUpScenario ? f : nLimit - f;
  // The upper bound is kept at 0 or more because std::clamp needs its low bound not to exceed its
  // high one. Counting up, the value stops at the limit; counting down, it stops at 0.
  g_nClockShown = static_cast<int32_t>(std::clamp<int64_t>(nShown, 0, std::max<int64_t>(nLimit, 0)));
}

void CHudBattleClock::Layout() {
  if (g_nClockUrgency == kHudClockHidden) return;
  const uint32_t dwColour = g_nClockUrgency == kHudClockShown ? kClockWhite : kClockRed;
  float fX = 1056.0f, fY = 341.0f, fGlyphW = 18.0f, fGlyphH = 30.0f;
  if (g_bClockTwoPlayers) {
    fX = 1094.4f, fY = 261.0f + hud_detail::PlayerOffsetY(m_nPlayer), fGlyphW = 16.0f, fGlyphH = 27.0f;
  }
  char szText[32];
  if (g_nClockUrgency == kHudClockTimeUp) {
    std::snprintf(szText, sizeof(szText), "%s", kClockTimeUpText.c_str());
    // The min can only move the text left. With glyphs 18 wide the bound is 1184 - 5.5 * 18 =
    // 1085.
    fX = std::min(fX, kClockRightEdge - kClockTimeUpHalfWidth * fGlyphW);
  } else {
    const int32_t n = g_nClockShown;
    // 3600 frames make a minute and 60 a second; the frames left over are scaled to hundredths.
    // For n = 5430: 1 minute, 90 % 60 = 30 seconds, 30 * 100 / 60 = 50, giving 01'30"50.
    std::snprintf(szText, sizeof(szText), "%02d'%02d\"%02d", n / 3600, (n / 60) % 60, (n % 60) * 100 / 60);
  }
  BuildHudFontText(GetUiCommonResources(), PrimHeader(&m_aGlyph[0]), szText, kGlyphCount, dwColour, 1, false, fX, fY,
                   fGlyphW, fGlyphH);
}

void CHudBattleClock::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (g_nClockUrgency == kHudClockHidden || pQueue == nullptr) return;
  pQueue->AddRange(PrimHeader(&m_aGlyph[0]), PrimRunBytes<CPrimSprt>() * kGlyphCount);
}
