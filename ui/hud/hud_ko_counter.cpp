/*
 * Watches each player's KO count and turns its changes into two animations driven by countdowns: a
 * pulse that pops the digits back in, and a timer that flashes a milestone number. Update compares
 * the fresh count with the stored one and moves both countdowns; the two layout methods derive
 * sizes and alphas purely from them, writing sprites from the front of fixed arrays and recording
 * how many they used. Draw queues just those used runs, so the layouts have to run after Update
 * and before Draw.
 */
#include "ui/hud/hud_ko_counter.h"

#include <algorithm>

#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudKoCounter* g_apKoCounter[hud_detail::kHudPlayers] = {};
bool g_bKoCounterTwoPlayers = false;

constexpr uint32_t kKoLabelEntry = 94;
constexpr uint32_t kKoShortLabelEntry = 95;  // the label of the last two scenarios
constexpr uint32_t kKoDigitEntry = 93;       // a strip of ten cells, cell n showing digit n
constexpr uint32_t kKoDigitCells = 10;
constexpr int32_t kKoMaxDigits = 4;
constexpr uint32_t kKoAdditiveBlend = 1;

struct S_KO_DIGIT_LAYOUT {
  float fOnesX, fTop, fSize, fSpacing;
  int32_t nBurst;
};

struct S_KO_MILESTONE_LAYOUT {
  float fCentreY, fHalf, fSpacing;
};

S_KO_DIGIT_LAYOUT GetKoDigitLayout(int32_t nPlayer) {
  if (!g_bKoCounterTwoPlayers) return {1118.0f, 572.0f, 80.0f, 54.0f, 32};
  return {1128.0f, 286.0f + hud_detail::PlayerOffsetY(nPlayer), 60.0f, 40.5f, 16};
}

S_KO_MILESTONE_LAYOUT GetKoMilestoneLayout(int32_t nPlayer) {
  if (!g_bKoCounterTwoPlayers) return {360.0f, 100.0f, 135.0f};
  return {198.0f + hud_detail::PlayerOffsetY(nPlayer), 60.0f, 81.0f};
}

// Zero still has one digit, and the result stops at kKoMaxDigits, which keeps the layouts inside
// their sprite arrays.
int32_t KoDigitCount(int32_t n) {
  int32_t nDigits = 1;
  for (int32_t v = n / 10; v > 0 && nDigits < kKoMaxDigits; v /= 10) ++nDigits;
  return nDigits;
}

// Digit i counts from the right, 0 being the ones: for n = 1250 and i = 1 the loop leaves 125, and
// the result is 5.
int32_t KoDigitAt(int32_t n, int32_t i) {
  for (int32_t k = 0; k < i; ++k) n /= 10;
  return n % 10;
}

// Strictly above the count, so a milestone just reached is not chosen again: 49 gives 50, and 50
// gives 100.
int32_t NextKoMilestone(int32_t nCount) {
  return (nCount / CHudKoCounter::kMilestoneStep + 1) * CHudKoCounter::kMilestoneStep;
}

void PlaceKoDigit(CPrimSprt* p, int32_t nDigit, float fX0, float fY0, float fX1, float fY1, uint32_t dwAlpha) {
  SetSpriteAtlasCell(g_UiAtlas[kKoDigitEntry], p, GetUiSheet(GetUiCommonResources()), kKoDigitCells, 1,
                     static_cast<uint32_t>(nDigit));
  ui_prim::SetRect(p, fX0, fY0, fX1, fY1);
  p->m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
  ui_prim::Show(&p->m_Prim);
}

}  // namespace

CHudKoCounter* GetHudKoCounter(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apKoCounter[dwPlayer] : nullptr;
}

void CHudKoCounter::Create(bool bTwoPlayers) {
  g_bKoCounterTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apKoCounter[p] != nullptr) continue;
    g_apKoCounter[p] = hud_detail::MakeHudElement<CHudKoCounter>(static_cast<int32_t>(p));
    if (g_apKoCounter[p] != nullptr) {
      // The count has to be read before ResetLabel, which derives the next milestone from it.
      // Otherwise a counter made at 120 would start with milestone 50 and flash at once.
      g_apKoCounter[p]->m_nCount = g_apKoCounter[p]->ReadCount();
      g_apKoCounter[p]->ResetLabel();
    }
  }
}

void CHudKoCounter::Destroy() {
  for (CHudKoCounter*& pCounter : g_apKoCounter) DestroyInHeap(&pCounter);
}

void CHudKoCounter::Reset() {
  for (CHudKoCounter* pCounter : g_apKoCounter) {
    if (pCounter == nullptr) continue;
    pCounter->m_nCount = pCounter->ReadCount();
    pCounter->ResetLabel();
  }
}

int32_t CHudKoCounter::ReadCount() const {
  if (m_nPlayer < 0 || m_nPlayer >= static_cast<int32_t>(kMaxPlayers)) return 0;
  return std::clamp(GetPlayerInfo().m_Player[m_nPlayer].m_nKoCount, 0, kKoCountMax);
}

void CHudKoCounter::ResetLabel() {
  m_nLabelSprites = m_nCounterUsed = m_nPulse = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  if (!g_bKoCounterTwoPlayers) {
    const int32_t nScenario = GetGameModeState().m_nScenario;
    const bool bShort = nScenario == 48 || nScenario == 49;
    SetSpriteAtlasEntry(g_UiAtlas[bShort ? kKoShortLabelEntry : kKoLabelEntry], &m_aCounter[0], GetUiSheet(pHolder));
    ui_prim::SetRect(&m_aCounter[0], bShort ? 1084.0f : 956.0f, 640.0f, 1188.0f, 672.0f);
    m_aCounter[0].m_dwColor = ui_prim::kWhite;
    ui_prim::Show(&m_aCounter[0].m_Prim);
    m_nLabelSprites = 1;
  }
  const zeb2::S_DX9_GD_TEX_CTX* pSheet = ui_prim::PageTexture(pHolder, ui_prim::kPage28);
  // Starts after the label, if there is one, so that its picture is not replaced.
  for (uint32_t i = static_cast<uint32_t>(m_nLabelSprites); i < kCounterSprites; ++i) {
    SetPrimPicture(&m_aCounter[i], pSheet);
  }
  for (CPrimSprt& sprite : m_aMilestone) SetPrimPicture(&sprite, pSheet);

  m_byMilestoneActive = 0;
  m_nMilestoneUsed = 0;
  m_nNextMilestone = NextKoMilestone(m_nCount);
  m_nMilestoneTimer = 0;
}

void CHudKoCounter::Update() {
  const int32_t nCount = ReadCount();
  if (nCount == m_nCount) {
    if (m_nPulse > 0) --m_nPulse;
  } else {
    m_nCount = nCount;
    m_nPulse = kPulseStart;
  }
  // The flash shows m_nNextMilestone, so that value stays fixed until the timer ends. A jump from
  // 40 to 160 flashes 50 and then moves on to 200; 100 and 150 are passed over.
  if (m_byMilestoneActive == 0 && m_nCount >= m_nNextMilestone) {
    m_nMilestoneTimer = kMilestoneFrames;
    m_byMilestoneActive = 1;
  }
  // Also runs on the frame that starts the flash, so the layout sees the timer from 23 down to 1.
  if (m_byMilestoneActive != 0 && --m_nMilestoneTimer <= 0) {
    m_nMilestoneTimer = 0;
    m_nNextMilestone = NextKoMilestone(m_nCount);
    m_byMilestoneActive = 0;
  }
}

void CHudKoCounter::LayoutDigits() {
  const S_KO_DIGIT_LAYOUT l = GetKoDigitLayout(m_nPlayer);
  const int32_t nDigits = KoDigitCount(m_nCount);
  // Digits go after the label in the same array, so one range starting at sprite 0 covers both.
  int32_t nUsed = m_nLabelSprites;
  for (int32_t i = 0; i < nDigits; ++i) {
    // Each digit lags two frames behind the one to its right.
    const int32_t v = std::max(0, m_nPulse + 2 * i - 8);
    // v runs from 8 (still blank) down to 0 (settled). Just after a change the pulse is 16 and
    // every digit is skipped; the ones digit appears at pulse 15 and the fourth digit at pulse 9.
    if (v >= 8) continue;
    const int32_t a = (8 - v) * 255 / 8;
    const int32_t nDigit = KoDigitAt(m_nCount, i);
    const float fX = l.fOnesX - static_cast<float>(i) * l.fSpacing;
    auto place = [&](int32_t nGrowth, int32_t nAlpha) {
      const float g = static_cast<float>(nGrowth);
      PlaceKoDigit(&m_aCounter[nUsed++], nDigit, fX, l.fTop - g / 2.0f, fX + l.fSize + g, l.fTop + l.fSize + g / 2.0f,
                   static_cast<uint32_t>(nAlpha));
    };
    if (v > 0) {
      // Three fainter, larger copies precede the main one. For v = 7 and a burst of 32 they grow
      // by 224, 196 and 168, and the main copy by 140. At pulse 9 four digits have v = 1, 3, 5 and
      // 7, so all burst at once and use 16 sprites, which with the label fills the array.
      for (int32_t k = 1; k <= 3; ++k) place(l.nBurst * (9 - k) * v / 8, a * k / 4);
      place(l.nBurst * 5 * v / 8, a);
    } else {
      place(0, a);
    }
  }
  m_nCounterUsed = nUsed;
}

void CHudKoCounter::LayoutMilestone() {
  if (m_byMilestoneActive == 0) return;
  const S_KO_MILESTONE_LAYOUT l = GetKoMilestoneLayout(m_nPlayer);
  const int32_t t = m_nMilestoneTimer;
  float f = 1.0f, s = 1.0f;
  // Timer 23 to 17 fades in while shrinking from 1.875 to 1.125 times the size, 16 to 8 holds at
  // full strength, and 7 to 1 fades out at normal size.
  if (t <= 8) {
    f = static_cast<float>(t) / 8.0f;
  } else if (t > 16) {
    f = static_cast<float>(24 - t) / 8.0f;
    s = 2.0f - f;
  }
  const float fAlphaBase = 96.0f * f;
  const int32_t nNumber = m_nNextMilestone;
  const float m = nNumber >= 1000 ? 1.5f : nNumber < 100 ? 0.5f : 1.0f;
  const int32_t nDigits = KoDigitCount(nNumber);
  int32_t nUsed = 0;
  for (int32_t i = 0; i < nDigits; ++i) {
    // m is half the number of gaps between digits, which centres the number on x = 640: three
    // digits sit at 775, 640 and 505.
    const float fCX = 640.0f + l.fSpacing * m - static_cast<float>(i) * l.fSpacing;
    for (int32_t j = 0; j < 4; ++j) {
      // Copy 3 has the plain size s and the earlier ones are larger while f is below 1. At timer
      // 4, f is 0.5 and copy 0 is 1.1875 times the size. During the hold all four coincide, with
      // alphas 24, 48, 72 and 96.
      const float c = s + static_cast<float>(3 - j) * (1.0f - f) * s / 8.0f;
      const float fHalf = l.fHalf * c;
      CPrimSprt* p = &m_aMilestone[nUsed++];
      PlaceKoDigit(p, KoDigitAt(nNumber, i), fCX - fHalf, l.fCentreY - fHalf, fCX + fHalf, l.fCentreY + fHalf,
                   static_cast<uint32_t>(static_cast<float>(j + 1) * fAlphaBase / 4.0f));
      p->m_Prim.SetBlendIndex(j < 3 ? kKoAdditiveBlend : 0u);
    }
  }
  m_nMilestoneUsed = nUsed;
}

void CHudKoCounter::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  if (m_nCounterUsed > 0) {
    pQueue->AddRange(PrimHeader(&m_aCounter[0]), PrimRunBytes<CPrimSprt>() * static_cast<size_t>(m_nCounterUsed));
  }
  if (m_byMilestoneActive != 0 && m_nMilestoneUsed > 0) {
    pQueue->AddRange(PrimHeader(&m_aMilestone[0]), PrimRunBytes<CPrimSprt>() * static_cast<size_t>(m_nMilestoneUsed));
  }
}
