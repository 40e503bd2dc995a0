/*
 * Shows the officer a player last hit: portrait, name and troop plates, and a life gauge with a
 * trail marking recent loss. Update takes the officer from the player record and the battle state
 * and stores plain ids and whole-number life values; LayoutPlates and LayoutGauge turn these into
 * sprites and bars, and Draw queues the block when the panel is shown. ResetLayout prepares the
 * textures and the fixed parts, so it has to run before the first layout and again after the
 * two-player flag changes.
 */
#include "ui/hud/hud_officer_panel.h"

#include <algorithm>
#include <cmath>

#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "ui/text/font_set.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/services/hud_services.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudOfficerPanel* g_apOfficerPanel[hud_detail::kHudPlayers] = {};
bool g_bOfficerPanelTwoPlayers = false;

constexpr uint32_t kPanelBackdropEntry = 75;
constexpr uint32_t kPanelSmallBackdropEntry = 91;
constexpr uint32_t kPanelBarEntry = 1;
constexpr int32_t kPanelFrameStyle = 4;       // plate style of the gauge frame; 5 in two-player battles
constexpr int32_t kPanelPortraitCells = 72;   // the hide value of the portrait sheet, also one past its ids
constexpr int32_t kPanelWidePlateFrom = 332;  // plates of generic troops are wider
constexpr uint32_t kPanelLifeColour = ui_prim::Rgba(0xed, 0xa1, 0x00, 0xff);
constexpr uint32_t kPanelLifeColourSlot1 = ui_prim::Rgba(0xcf, 0x1e, 0x1e, 0xff);
constexpr uint32_t kPanelTrailColour = ui_prim::Rgba(0x70, 0x14, 0x6c, 0xa0);

struct S_PANEL_GAUGE_LAYOUT {
  float fX, fY, fScale, fSlant;
  int32_t nStyle;
};

S_PANEL_GAUGE_LAYOUT GetPanelGaugeLayout(int32_t nPlayer) {
  // fScale is layout units per point of life, so a maximum of 400 gives a gauge 260 long here and
  // 200 long in the two-player layout.
  if (!g_bOfficerPanelTwoPlayers) return {192.0f, 51.0f, 0.65f, 9.0f, kPanelFrameStyle};
  return {116.0f, 51.0f + hud_detail::PlayerOffsetY(nPlayer), 0.5f, 5.0f, kPanelFrameStyle + 1};
}

// A life value as a whole number within 0..nMax; a value that is no number counts 0.
int32_t PanelLifeUnits(float fLife, int32_t nMax) {
  if (!(fLife > 0.0f)) return 0;
  // The comparison comes before the cast because converting a float beyond the int32_t range is
  // undefined.
  return fLife >= static_cast<float>(nMax) ? nMax : static_cast<int32_t>(fLife);
}

// A slanted bar: the top edge shifted fSlant to the left of the bottom one.
void PlacePanelBar(CPrimQuad* pBar, float fX0, float fTop, float fSlant, float fLength, uint32_t dwColour) {
  // Corner order is top left, top right, bottom left, bottom right. fSlant is also the bar's
  // height, so the ends lean at 45 degrees; a length of 0 leaves nothing visible.
  const float af[8] = {fX0 - fSlant, fTop, fX0 + fLength - fSlant, fTop, fX0, fTop + fSlant, fX0 + fLength, fTop + fSlant};
  std::copy(std::begin(af), std::end(af), pBar->m_afPos);
  ui_prim::SetQuadColours(pBar, dwColour, dwColour);
}

}  // namespace

CHudOfficerPanel* GetHudOfficerPanel(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apOfficerPanel[dwPlayer] : nullptr;
}

void CHudOfficerPanel::Create(bool bTwoPlayers) {
  g_bOfficerPanelTwoPlayers = bTwoPlayers;
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    // A panel that already exists is kept as it is, without a new layout; Reset is what refits it.
    if (g_apOfficerPanel[p] != nullptr) continue;
    g_apOfficerPanel[p] = hud_detail::MakeHudElement<CHudOfficerPanel>(static_cast<int32_t>(p));
    if (g_apOfficerPanel[p] != nullptr) g_apOfficerPanel[p]->ResetLayout();
  }
}

void CHudOfficerPanel::Destroy() {
  for (CHudOfficerPanel*& pPanel : g_apOfficerPanel) DestroyInHeap(&pPanel);
}

void CHudOfficerPanel::Reset() {
  for (CHudOfficerPanel* pPanel : g_apOfficerPanel) {
    if (pPanel != nullptr) pPanel->ResetLayout();
  }
}

void CHudOfficerPanel::ResetLayout() {
  // With no previous officer, the next Update treats whoever it finds as new and starts the trail
  // afresh.
  m_nOfficer = m_nPrevOfficer = kNoOfficer;
  m_nPortrait = kNoPortrait;
  m_nNamePlate = m_nTroopPlate = kNoPlate;

  const CUiCommonResources* pHolder = GetUiCommonResources();
  const float fDy = hud_detail::PlayerOffsetY(m_nPlayer);
  if (!g_bOfficerPanelTwoPlayers) {
    SetSpriteAtlasEntry(g_UiAtlas[kPanelBackdropEntry], &m_Backdrop, GetUiSheet(pHolder));
    ui_prim::SetRect(&m_Backdrop, 86.0f, 47.0f, 534.0f, 151.0f);
  } else {
    SetSpriteAtlasEntry(g_UiAtlas[kPanelSmallBackdropEntry], &m_Backdrop, GetUiSheet(pHolder));
    ui_prim::SetRect(&m_Backdrop, 68.0f, 47.0f + fDy, 468.0f, 111.0f + fDy);
  }
  m_Backdrop.m_dwColor = ui_prim::kWhite;
  ui_prim::Show(&m_Backdrop.m_Prim);
  // Hidden until the first plate layout; in a two-player battle for good.
  ui_prim::Hide(&m_Portrait.m_Prim);
  ui_prim::Hide(&m_TroopPlate.m_Prim);
  ui_prim::Hide(&m_NamePlate.m_Prim);

  m_nColourSlot = static_cast<int32_t>(kHudColourSlotNone);
  m_nLifeMax = m_nLife = m_nLifePrev = m_nLastLifePrev = m_nTrail = 0;
  const S_PANEL_GAUGE_LAYOUT l = GetPanelGaugeLayout(m_nPlayer);
  SetPlate3Textures(pHolder, m_aFrame, l.nStyle);
  LayoutPlate3Sprites(m_aFrame, l.fX, l.fY, 0.0f, l.nStyle);
  for (CPrimSprt& piece : m_aFrame) {
    piece.m_dwColor = ui_prim::kWhite;
    ui_prim::Show(&piece.m_Prim);
  }
  // Texture coordinates are set only here; LayoutGauge later changes just the corners and colours.
  for (CPrimQuad* pBar : {&m_TrailBar, &m_LifeBar}) {
    SetQuadAtlasEntry(g_UiAtlas[kPanelBarEntry], pBar, GetUiSheet(pHolder));
    PlacePanelBar(pBar, l.fX + 1.0f, l.fY + 8.0f, l.fSlant, 0.0f, pBar == &m_LifeBar ? kPanelLifeColour : kPanelTrailColour);
    ui_prim::Show(&pBar->m_Prim);
  }
}

void CHudOfficerPanel::Update() {
  const int32_t nOfficer = m_nPlayer >= 0 && m_nPlayer < static_cast<int32_t>(kMaxPlayers)
                               ? GetPlayerInfo().m_Player[m_nPlayer].m_nLastHitOfficer
                               : kNoOfficer;
  const CBattleState* pState = GetBattleState();
  S_HUD_LIFE life;
  // No officer, no battle, or an officer whose actor is gone: nothing to show.
  if (nOfficer < 0 || nOfficer >= kNoOfficer || pState == nullptr ||
      !HudGetActorLife(static_cast<uint32_t>(nOfficer), &life)) {
    // Clearing the previous officer too means that the same officer, when found again, does not
    // continue an old trail.
    m_nOfficer = m_nPrevOfficer = kNoOfficer;
    return;
  }
  m_nOfficer = nOfficer;

  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[nOfficer];
  // The ids are cleared before each lookup, so a failed one leaves a blank and not the former
  // officer's picture or plate.
  m_nPortrait = kNoPortrait;
  m_nNamePlate = kNoPlate;
  if (const S_UNIT_TYPE* pType = GetUnitTypeData(entry.m_dwUnitType)) {
    const int32_t nPortrait = pType->m_nWord[S_UNIT_TYPE::kWordModel];
    // Ids past the sheet would show a stand-in cell: hide them instead.
    m_nPortrait = nPortrait >= 0 && nPortrait < kPanelPortraitCells ? nPortrait : kNoPortrait;
    m_nNamePlate = pType->m_nWord[S_UNIT_TYPE::kWordType];
  }
  m_nTroopPlate = kNoPlate;
  // Officer entry leads to unit and unit to troop; each index is checked before use because either
  // may lie outside its table.
  if (entry.m_dwUnit < kUnitCount) {
    const uint32_t dwTroop = pState->m_Unit[entry.m_dwUnit].m_dwTroop;
    if (dwTroop < kTroopCount) m_nTroopPlate = static_cast<int32_t>(pState->m_Troop[dwTroop].m_dwTypeWord);
  }
  m_nColourSlot = static_cast<int32_t>(GetHudSideColourSlot(entry.m_dwSide));

  // At least 1, so the gauge always has a length; the current and previous life are then capped by
  // this maximum.
  m_nLifeMax = std::max(1, PanelLifeUnits(life.m_fLifeMax, kLifeMax));
  m_nLife = PanelLifeUnits(life.m_fLife, m_nLifeMax);
  const int32_t nLifePrev = PanelLifeUnits(life.m_fLifePrev, m_nLifeMax);

  if (m_nOfficer == m_nPrevOfficer) {
    // Adds a drop only when the previous-life value differs from the one read last frame, so a
    // value that stays put is not counted again. With life 60 and previous life 80 a new officer
    // gets a trail of 20; if the next frame reads the same pair, the trail only fades. Where life
    // has risen the difference is negative and shortens the trail.
    if (nLifePrev != m_nLife && nLifePrev != m_nLastLifePrev) m_nTrail += nLifePrev - m_nLife;
  } else {
    // A different officer replaces the trail and does not inherit the one before; the max drops a
    // rise in life.
    m_nTrail = std::max(nLifePrev - m_nLife, 0);
  }
  if (m_nTrail > 0) m_nTrail -= kTrailFade;
  m_nLifePrev = nLifePrev;
  m_nLastLifePrev = nLifePrev;
  m_nPrevOfficer = m_nOfficer;
  // Both the fade and a rise in life can push the trail below 0, which would make the trail bar
  // shorter than the life bar.
  m_nTrail = std::max(m_nTrail, 0);
}

void CHudOfficerPanel::LayoutPlates() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const CUiFontSet* pFonts = GetUiFontSet();
  // The factors used below equal the drawn height over 32 (24, 28 and 26 give 0.75, 0.875 and
  // 0.8125), so plates keep their proportions at each size. A narrow troop plate is 150 wide and a
  // wide one 192.
  auto plateWidth = [](int32_t nPlate) { return nPlate < kPanelWidePlateFrom ? 200.0f : 256.0f; };
  if (!g_bOfficerPanelTwoPlayers) {
    SetIconSprite8x8(pHolder, &m_Portrait, m_nPortrait, 90.0f, 36.0f, 128.0f, 128.0f, 255);
    if (pFonts != nullptr) {
      pFonts->SetNamePlateSprite(&m_TroopPlate, m_nTroopPlate, 212.0f, 75.0f, 0.75f * plateWidth(m_nTroopPlate), 24.0f,
                                 0, 255, 0, 0.0f);
      pFonts->SetNamePlateSprite(&m_NamePlate, m_nNamePlate, 212.0f, 107.0f, 0.875f * plateWidth(m_nNamePlate), 28.0f,
                                 0, 255, 0, 0.0f);
    }
  } else if (pFonts != nullptr) {
    // The small panel has room for the officer's name only.
    const float fDy = hud_detail::PlayerOffsetY(m_nPlayer);
    pFonts->SetNamePlateSprite(&m_NamePlate, m_nNamePlate, 136.0f, 69.0f + fDy, 0.8125f * plateWidth(m_nNamePlate),
                               26.0f, 0, 255, 0, 0.0f);
  }
  // Draw queues the whole block, so without fonts the plates must be hidden or those of an earlier
  // layout would stay on screen.
  if (pFonts == nullptr) {
    ui_prim::Hide(&m_TroopPlate.m_Prim);
    ui_prim::Hide(&m_NamePlate.m_Prim);
  }
}

void CHudOfficerPanel::LayoutGauge() {
  const S_PANEL_GAUGE_LAYOUT l = GetPanelGaugeLayout(m_nPlayer);
  const float fFull = static_cast<float>(m_nLifeMax) * l.fScale;
  float fLife = static_cast<float>(m_nLife) * l.fScale;
  // Keeps a sliver visible while any life is left: 1 point would be only 0.65 long.
  if (m_nLife > 0) fLife = std::max(fLife, 1.0f);
  const float fTrail = static_cast<float>(m_nTrail) * l.fScale;

  LayoutPlate3Sprites(m_aFrame, l.fX, l.fY, fFull, l.nStyle);
  const float fX0 = l.fX + 1.0f, fTop = l.fY + 8.0f;
  // Both bars start at the same x and the trail bar is longer by the recent loss. At scale 0.65,
  // life 200 and trail 40 give a life bar of 130 and a trail bar of 156, leaving 26 showing past
  // the life bar.
  PlacePanelBar(&m_TrailBar, fX0, fTop, l.fSlant, fLife + fTrail, kPanelTrailColour);
  PlacePanelBar(&m_LifeBar, fX0, fTop, l.fSlant, fLife, m_nColourSlot == 1 ? kPanelLifeColourSlot1 : kPanelLifeColour);
}

void CHudOfficerPanel::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (!IsShown() || pQueue == nullptr) return;
  // One range starting at the backdrop covers every sprite and bar, so the members have to stay
  // adjacent and in order; parts not wanted are hidden, not left out.
  pQueue->AddRange(PrimHeader(&m_Backdrop), kBlockBytes);
}
