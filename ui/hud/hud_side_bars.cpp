/*
 * Compares the strengths of the battle's sides and shows them as three coloured segments inside a
 * framed bar for each player. Update turns the strengths into lengths shared by all instances,
 * Layout turns these into segment widths, and Draw queues the sprites. Update therefore runs
 * before Layout in a frame, and once serves both players. LayoutStatic places everything that does
 * not change with the strengths and ends with Layout.
 */
#include "ui/hud/hud_side_bars.h"

#include <algorithm>

#include "battle/core/battle_state.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudSideBars* g_apSideBars[hud_detail::kHudPlayers] = {};
bool g_bSideBarsTwoPlayers = false;
int32_t g_anSideBarLength[CHudSideBars::kSlotCount] = {1, 1, 1};

constexpr uint32_t kBarsFrameEntry = 131;
constexpr uint32_t kBarsOverlayEntry = 130;
constexpr uint32_t kBarsSegmentPage = 3;
constexpr uint32_t kBarsArmyNone = 17;
// The two 56 x 24 pictures on the common sheet, in texels: left cap columns 0-24,
// the middle's columns 26-30 stretched, right cap columns 32-56.
constexpr float kBarsPictureX = 192.0f;
constexpr float kBarsFrameY = 1788.0f;
constexpr float kBarsOverlayY = 1764.0f;
constexpr float kBarsPictureH = 24.0f;
constexpr float kBarsCapW = 24.0f;
constexpr float kBarsColumns[3][2] = {{0.0f, 24.0f}, {26.0f, 30.0f}, {32.0f, 56.0f}};

struct S_BAR_LAYOUT {
  float fFrameX, fMiddle, fFrameY;
  float fSegmentX, fSegmentW, fSegmentY;
};

// Both layouts end at the same right edge: 928 + 24 + 208 + 24 and 1004.8 + 24 + 131.2 + 24 are
// both 1184. The segments lie 16 inside the frame at either end, so a change to one width needs
// the matching change to the other.
S_BAR_LAYOUT GetBarsLayout(int32_t nPlayer) {
  if (!g_bSideBarsTwoPlayers) return {928.0f, 208.0f, 54.0f, 944.0f, 224.0f, 63.0f};
  const float fDy = hud_detail::PlayerOffsetY(nPlayer);
  return {1004.8f, 131.2f, 54.0f + fDy, 1020.8f, 147.2f, 63.0f + fDy};
}

void LayoutBarsPieces(CPrimSprt* pPieces3, const CUiCommonResources* pHolder, uint32_t dwEntry, float fPictureY,
                  const S_BAR_LAYOUT& l) {
  // Four edges bound the three pieces, so neighbours share an edge and leave no gap. For one
  // player they are 928, 952, 1160 and 1184; only the middle piece is stretched.
  const float afX[4] = {l.fFrameX, l.fFrameX + kBarsCapW, l.fFrameX + kBarsCapW + l.fMiddle,
                        l.fFrameX + 2.0f * kBarsCapW + l.fMiddle};
  const zeb2::S_DX9_GD_TEX_CTX* pTexture = ui_prim::EntryTexture(pHolder, dwEntry);
  for (int i = 0; i < 3; ++i) {
    CPrimSprt* p = &pPieces3[i];
    SetPrimPicture(p, pTexture);
    ui_prim::SetTexelUV(p, kBarsPictureX + kBarsColumns[i][0], fPictureY, kBarsPictureX + kBarsColumns[i][1], fPictureY + kBarsPictureH,
                        ui_prim::kPage28Width, ui_prim::kPage28Height);
    ui_prim::SetRect(p, afX[i], l.fFrameY, afX[i + 1], l.fFrameY + kBarsPictureH);
    ui_prim::Show(&p->m_Prim);
  }
}

}  // namespace

CHudSideBars* GetHudSideBars(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apSideBars[dwPlayer] : nullptr;
}

int32_t CHudSideBars::GetLength(uint32_t dwSlot) { return dwSlot < kSlotCount ? g_anSideBarLength[dwSlot] : 0; }

void CHudSideBars::Create(bool bTwoPlayers) {
  std::fill(std::begin(g_anSideBarLength), std::end(g_anSideBarLength), 1);
  g_bSideBarsTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    // An instance that already exists is not laid out here; its frame and overlay take a changed
    // layout flag only at the next Reset.
    if (g_apSideBars[p] != nullptr) continue;
    g_apSideBars[p] = hud_detail::MakeHudElement<CHudSideBars>(static_cast<int32_t>(p));
    if (g_apSideBars[p] != nullptr) g_apSideBars[p]->LayoutStatic();
  }
}

void CHudSideBars::Destroy() {
  for (CHudSideBars*& pBars : g_apSideBars) DestroyInHeap(&pBars);
}

void CHudSideBars::Reset() {
  std::fill(std::begin(g_anSideBarLength), std::end(g_anSideBarLength), 1);
  for (CHudSideBars* pBars : g_apSideBars) {
    if (pBars != nullptr) pBars->LayoutStatic();
  }
}

void CHudSideBars::Update() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // -1 marks a slot without a side, to tell it from a side that is present with strength 0.
  int32_t anValue[kSlotCount] = {-1, -1, -1};
  int32_t nLargest = 0;
  for (const S_BATTLE_SIDE& side : pState->m_Side) {
    // A side whose slot has no segment (slot 3, none) is left out of the balance.
    if (side.m_dwArmy >= kBarsArmyNone || (side.m_byFlags & S_BATTLE_SIDE::kFlagAllTroopsOut) != 0 ||
        side.m_dwTeam >= kSlotCount) {
      continue;
    }
    // Capped so that a huge unsigned strength cannot turn negative and read as an absent side.
    const int32_t nStrength = static_cast<int32_t>(std::min<uint32_t>(side.m_dwStrength, 0x7FFFFFFFu));
    anValue[side.m_dwTeam] = nStrength;
    nLargest = std::max(nLargest, nStrength);
  }
  for (uint32_t k = 0; k < kSlotCount; ++k) {
    // Strengths 1000, 900 and 700 give 234, 134 and 0: a side 234 or more behind the strongest
    // gets no segment. Equal sides get 234 each, whatever their strength.
    g_anSideBarLength[k] =
        anValue[k] < 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(int64_t{anValue[k]} - nLargest + kFullLength, 0,
                                                                      kFullLength));
  }
}

void CHudSideBars::LayoutStatic() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const S_BAR_LAYOUT l = GetBarsLayout(m_nPlayer);
  LayoutBarsPieces(m_aFrame, pHolder, kBarsFrameEntry, kBarsFrameY, l);
  // Only the frame gets this blend; the overlay's is left as it is.
  for (CPrimSprt& piece : m_aFrame) piece.m_Prim.SetBlendIndex(hud_detail::kMaskBlend);
  LayoutBarsPieces(m_aOverlay, pHolder, kBarsOverlayEntry, kBarsOverlayY, l);

  const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(pHolder, kBarsSegmentPage);
  for (uint32_t k = 0; k < kSlotCount; ++k) {
    CPrimSprt* p = &m_aSegment[k];
    SetPrimPicture(p, pPage);
    ui_prim::SetUV(p, 0.0f, 0.0f, 1.0f, 1.0f);
    p->m_Prim.SetBlendIndex(hud_detail::kDestAlphaBlend);
    p->m_dwColor = GetHudRingColour(k);
    ui_prim::Show(&p->m_Prim);
  }
  Layout();
}

void CHudSideBars::Layout() {
  const S_BAR_LAYOUT l = GetBarsLayout(m_nPlayer);
  int32_t nTotal = 0;
  for (int32_t nLength : g_anSideBarLength) nTotal += nLength;
  // With no side present all lengths are 0; dividing by 1 then gives three empty segments instead
  // of a division by zero.
  if (nTotal < 2) nTotal = 1;
  float fX = l.fSegmentX;
  for (uint32_t k = 0; k < kSlotCount; ++k) {
    // Each segment gets its share of the total, so together they fill the bar. Lengths 234, 134
    // and 0 over the one-player width of 224 give about 142.4, 81.6 and 0; the starting lengths of
    // 1 give equal thirds.
    const float fWidth = static_cast<float>(g_anSideBarLength[k]) * l.fSegmentW / static_cast<float>(nTotal);
    ui_prim::SetRect(&m_aSegment[k], fX, l.fSegmentY, fX + fWidth, l.fSegmentY + 5.0f);
    fX += fWidth;
  }
}

void CHudSideBars::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // Frame, segments and overlay are three sprites each, queued in the order they are declared in
  // the class; moving a member changes what is drawn first.
  pQueue->AddRange(PrimHeader(&m_aFrame[0]), PrimRunBytes<CPrimSprt>() * 9);
}
