/*
 * Turns the player's hit count into a row of rolling digit sprites. Create stores the layout flag
 * that the layout, Setup and Draw share, then makes the instances. Each frame Update reads the
 * count and steps or restarts the roll, Prepare builds the sprites for the value now on the
 * counter, and Draw queues them, in that order. Update keeps a target and a countdown, from which
 * DisplayedValue works out the moving value.
 */
#include "ui/hud/hud_player_counter.h"

#include <algorithm>

#include "ui/hud/base/hud_element_heap.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudPlayerCounter* g_apPlayerCounter[hud_detail::kHudPlayers] = {};
bool g_bPlayerCounterTwoPlayers = false;

constexpr uint32_t kPlayerCounterLabelEntry = 29;
constexpr uint32_t kPlayerCounterDigitEntry = 62;  // ten cells, cell d showing digit d
constexpr uint32_t kPlayerCounterDigitCells = 10;

// fUnitsX is the left edge of the units digit, and each higher place lies fStep further left. For
// one player the places start at 248, 196, 144 and 92, so the 64-unit cells overlap by 12.
struct S_PLAYER_COUNTER_LAYOUT {
  float fUnitsX, fTop, fCell, fStep;
};

S_PLAYER_COUNTER_LAYOUT GetPlayerCounterLayout(int32_t nPlayer) {
  if (!g_bPlayerCounterTwoPlayers) return {248.0f, 352.0f, 64.0f, 52.0f};
  return {216.0f, 200.0f + hud_detail::PlayerOffsetY(nPlayer), 48.0f, 39.0f};
}

// The digit place j of value n shows, or -1 for a blank (leading zeros are not drawn;
// the units place shows 0).
int32_t PlayerCounterDigit(int32_t n, int32_t m) {
  // 42 gives 2 for m = 1, 4 for m = 10 and -1 for m = 100.
  if (n > m - 1) return n / m % 10;
  return m == 1 ? 0 : -1;
}

}  // namespace

CHudPlayerCounter* GetHudPlayerCounter(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apPlayerCounter[dwPlayer] : nullptr;
}

void CHudPlayerCounter::Create(bool bTwoPlayers) {
  g_bPlayerCounterTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apPlayerCounter[p] != nullptr) continue;
    g_apPlayerCounter[p] = hud_detail::MakeHudElement<CHudPlayerCounter>(static_cast<int32_t>(p));
    if (g_apPlayerCounter[p] != nullptr) g_apPlayerCounter[p]->Setup();
  }
}

void CHudPlayerCounter::Release() {
  for (CHudPlayerCounter*& p : g_apPlayerCounter) DestroyInHeap(&p);
}

void CHudPlayerCounter::Restart() {
  for (CHudPlayerCounter* p : g_apPlayerCounter) {
    if (p != nullptr) p->Setup();
  }
}

void CHudPlayerCounter::Setup() {
  m_nDigitCount = 0;
  // -1 marks a count not read yet; the first Update then takes the value over without a roll.
  m_nTarget = m_nShown = -1;
  m_nCountdown = 0;
  m_fRollStart = 0.0f;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  if (!g_bPlayerCounterTwoPlayers) {
    SetSpriteAtlasEntry(g_UiAtlas[kPlayerCounterLabelEntry], &m_Label, GetUiSheet(pHolder));
    ui_prim::SetRect(&m_Label, 132.0f, 408.0f, 308.0f, 440.0f);
    ui_prim::Show(&m_Label.m_Prim);
  }
  const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(pHolder, ui_prim::kPage26);
  for (CPrimSprt& s : m_aDigit) SetPrimPicture(&s, pPage);
}

float CHudPlayerCounter::DisplayedValue() const {
  if (m_nCountdown <= 0) return static_cast<float>(m_nTarget);
  const float fTarget = static_cast<float>(m_nTarget);
  // A roll begins with the countdown at 59, one sixtieth of the way along: from 10 to 16 it reads
  // 10.1 first and 15.9 on its last frame.
  return fTarget + (m_fRollStart - fTarget) * static_cast<float>(m_nCountdown) / 60.0f;
}

void CHudPlayerCounter::Update() {
  S_HUD_PLAYER_STATE state;
  if (!HudGetPlayerState(static_cast<uint32_t>(m_nPlayer), &state)) return;
  const int32_t nValue = std::clamp(state.m_nHitCount, 0, kMaxCount);
  if (nValue == m_nTarget) {
    // m_nShown differs from the target just while a roll runs, so at rest the countdown is left
    // alone.
    if (m_nShown != m_nTarget && --m_nCountdown <= 0) {
      m_nCountdown = 0;
      m_nShown = m_nTarget;
    }
  } else if (m_nTarget < 0 || nValue < m_nTarget) {
    m_nTarget = m_nShown = nValue;
    m_fRollStart = static_cast<float>(nValue);
    m_nCountdown = 0;
  } else {
    // A rise: the roll starts again from what shows now.
    m_fRollStart = DisplayedValue();
    // The start is taken before the target changes, as DisplayedValue reads both. m_nShown gets
    // the old, lower target and so marks the roll as running.
    m_nShown = m_nTarget;
    m_nTarget = nValue;
    m_nCountdown = kRollFrames;
  }
}

void CHudPlayerCounter::Prepare() {
  m_nDigitCount = 0;
  if (m_nTarget < 1) return;
  const bool bRolling = m_nCountdown > 0;
  int32_t n = m_nTarget;
  float r = 0.0f;
  if (bRolling) {
    const float v = DisplayedValue();
    n = static_cast<int32_t>(v);
    // r is the share of the cell the old digit still fills: at 10.1, n is 10 and r is 0.9.
    r = 1.0f - (v - static_cast<float>(n));
  }
  const S_PLAYER_COUNTER_LAYOUT l = GetPlayerCounterLayout(m_nPlayer);
  float afOrigin[2], afSize[2];
  GetAtlasCellUV(g_UiAtlas[kPlayerCounterDigitEntry], afOrigin, afSize, kPlayerCounterDigitCells, 1, 0);
  // The cells share one row, so their vertical range is kept here once; place overwrites both
  // arrays.
  const float fVTop = afOrigin[1], fVSize = afSize[1];
  auto place = [&](int32_t nDigit, float fY0, float fY1, float fV0, float fV1, float fX) {
    GetAtlasCellUV(g_UiAtlas[kPlayerCounterDigitEntry], afOrigin, afSize, kPlayerCounterDigitCells, 1,
                   static_cast<uint32_t>(nDigit));
    CPrimSprt* p = &m_aDigit[m_nDigitCount++];
    ui_prim::SetUV(p, afOrigin[0], fV0, afOrigin[0] + afSize[0], fV1);
    ui_prim::SetRect(p, fX, fY0, fX + l.fCell, fY1);
    p->m_dwColor = ui_prim::kWhite;
    ui_prim::Show(&p->m_Prim);
  };
  int32_t m = 1;
  for (uint32_t j = 0; j < kPlaces; ++j, m *= 10) {
    const int32_t nRow0 = PlayerCounterDigit(n, m);
    // From 19 to 20 units and tens move together; from 12 to 13 the tens digit is the same in both
    // and stands still.
    const int32_t nRow1 = bRolling ? PlayerCounterDigit(n + 1, m) : nRow0;
    const float fX = l.fUnitsX - static_cast<float>(j) * l.fStep;
    if (nRow0 == nRow1) {
      if (nRow0 >= 0) place(nRow0, l.fTop, l.fTop + l.fCell, fVTop, fVTop + fVSize, fX);
      continue;
    }
    // The old digit slides up out of the cell while the next one comes in from below.
    const float fSplit = l.fTop + r * l.fCell;
    if (nRow0 >= 0) place(nRow0, l.fTop, fSplit, fVTop + fVSize * (1.0f - r), fVTop + fVSize, fX);
    if (nRow1 >= 0) place(nRow1, fSplit, l.fTop + l.fCell, fVTop, fVTop + fVSize * (1.0f - r), fX);
  }
}

void CHudPlayerCounter::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_nDigitCount <= 0) return;
  // Sprites past m_nDigitCount are not queued, so leftovers of an earlier frame need no hiding.
  const size_t nDigits = static_cast<size_t>(m_nDigitCount);
  if (!g_bPlayerCounterTwoPlayers) {
    pQueue->AddRange(PrimHeader(&m_Label), PrimRunBytes<CPrimSprt>() * (nDigits + 1));
  } else {
    pQueue->AddRange(PrimHeader(&m_aDigit[0]), PrimRunBytes<CPrimSprt>() * nDigits);
  }
}
