/*
 * Shows one player's minimap, either as the whole map or as a round section that turns with the
 * camera around the player. Setup fixes the layout and the pictures. Then, each frame, Update
 * reads the map button and the positions, Prepare places the markers in sprite arrays and counts
 * them, and Draw queues just the counted part of each array. The player, horse and angle values
 * are kept between frames, so a failed lookup leaves the last known ones in use.
 */
#include "ui/hud/minimap/hud_minimap_view.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/services/battle_actor_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_device_resources.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/hud/minimap/hud_minimap.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/hud_services.h"

namespace {

constexpr float kViewPi = std::numbers::pi_v<float>;

// Layout values of one player and of each of two.
struct S_MINIMAP_VIEW_LAYOUT {
  float fAnchorX, fAnchorY;
  float fZoom;
  float fDiscRadius;
  float afFullHalf[3];   // unit dot half-sizes by class
  float afLocalHalf[2];
  float fHorseHalf;
  float fRingHalf;
};

S_MINIMAP_VIEW_LAYOUT MinimapViewLayout(bool bTwoPlayers, int32_t nIndex, int32_t nStage) {
  if (bTwoPlayers) {
    return {1094.4f, 169.6f + 324.0f * static_cast<float>(nIndex), 0.56f, 89.6f, {5, 4, 3}, {4, 3}, 4, 36};
  }
  // These three stages have maps of 128 by 128 texels, so they are drawn at twice the usual zoom:
  // 204.8 units wide and not 102.4.
  const bool bSmallMap = nStage == 18 || nStage == 19 || nStage == 22;
  return {1056.0f, 208.0f, bSmallMap ? 1.6f : 0.8f, 128.0f, {6, 5, 4}, {5, 4}, 5, 48};
}

// Indexed by team value 0 to 2. The second three are the lighter shades for leaders and named
// officers, reached with team + 3, so a team above 2 must be rejected before the lookup.
constexpr uint32_t kViewUnitColours[6] = {
    ui_prim::Rgba(42, 74, 182, 224),   ui_prim::Rgba(182, 40, 40, 224),   ui_prim::Rgba(248, 160, 60, 224),
    ui_prim::Rgba(142, 168, 255, 224), ui_prim::Rgba(255, 141, 141, 224), ui_prim::Rgba(255, 217, 175, 224),
};
constexpr uint32_t kViewRingColour = ui_prim::Rgba(224, 224, 224, 128);
constexpr uint32_t kViewHorseColour = ui_prim::Rgba(120, 176, 40, 224);
constexpr uint32_t kViewMapAlpha = 224;

constexpr uint32_t kViewArrowEntry = 71;
constexpr uint32_t kViewDotEntry = 104;
constexpr uint32_t kViewMarkerEntry = 105;
constexpr uint32_t kViewDiscMaskEntry = 106;
constexpr uint32_t kViewRingEntry = 107;
constexpr uint32_t kViewDiscMapCombine = 2;

constexpr float kViewArrowRadius = 13.0f;
constexpr float kViewLocalRange = 3600.0f;
constexpr float kViewLocalFadeStart = 3200.0f;
constexpr float kViewLocalAlpha = 224.0f;
constexpr uint32_t kViewLastNamedOfficer = 331;
// Unit type class values below this draw as the smallest dots.
constexpr int32_t kViewSmallDotClass = 10;
constexpr uint16_t kViewNoLeaderFlag2 = 1u << 13;
constexpr int32_t kViewPingRingDelay = 15;
constexpr int32_t kViewPingRingLastFrame = 239;

bool MinimapViewTwoPlayers() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

// The team value of a side, or 3 and above for none.
uint32_t MinimapSideTeam(const CBattleState& state, uint32_t dwSide) {
  return dwSide < kSideCount ? state.m_Side[dwSide].m_dwTeam : 3u;
}

const S_PLAYER_RECORD* MinimapPlayerRecord(int32_t nIndex) {
  const CPlayerInfo& info = GetPlayerInfo();
  return nIndex >= 0 && nIndex < static_cast<int32_t>(kMaxPlayers) ? &info.m_Player[nIndex] : nullptr;
}

// Alpha of something dx, dz away from the player on the local map; 0 when not shown.
uint32_t MinimapLocalAlpha(float fDx, float fDz) {
  // Distances are compared squared, which saves the square root; the fade is therefore linear in
  // the squared distance. At 3,400 units the result is (12.96 - 11.56) / (12.96 - 10.24) x 224,
  // which is 115 after rounding down.
  const float fR2 = fDx * fDx + fDz * fDz;
  constexpr float kMax2 = kViewLocalRange * kViewLocalRange;
  constexpr float kFade2 = kViewLocalFadeStart * kViewLocalFadeStart;
  // Written as a negated comparison so that a distance that is not a number also counts as out of
  // range.
  if (!(fR2 < kMax2)) return 0;
  if (fR2 <= kFade2) return static_cast<uint32_t>(kViewLocalAlpha);
  return static_cast<uint32_t>((kMax2 - fR2) / (kMax2 - kFade2) * kViewLocalAlpha);
}

}  // namespace

CHudMinimapView::CHudMinimapView(CHudMinimap* pMinimap, int32_t nIndex) : m_pMinimap(pMinimap), m_nIndex(nIndex) {}

// Puts the view back to its starting state, with the full map chosen. It reads the stage row
// through m_pMinimap, and without a row the map gets a size of zero.
void CHudMinimapView::Setup() {
  m_nChosenMode = kModeFullMap;
  m_nMode = kModeFullMap;
  m_bRestorePending = false;
  m_bHorseShown = false;
  m_nDotCount = m_nTailCount = m_nMarkerCount = m_nRingCount = m_nHorseCount = 0;

  const S_MINIMAP_STAGE_ROW* pRow = m_pMinimap->GetStageRow();
  const float fMapW = pRow != nullptr ? pRow->m_fMapWidth : 0.0f;
  const float fMapH = pRow != nullptr ? pRow->m_fMapHeight : 0.0f;
  const S_MINIMAP_VIEW_LAYOUT l = MinimapViewLayout(MinimapViewTwoPlayers(), m_nIndex, GetGameModeState().m_nStage);
  m_fZoom = l.fZoom;
  m_fScale = kMinimapWorldScale * m_fZoom;
  m_fMapWidth = m_fZoom * fMapW;
  m_fMapHeight = m_fZoom * fMapH;
  // A map of up to 384 units is centred on the anchor; a wider one is lined up with its right edge
  // 192 units beyond it. A 320-texel map at zoom 0.8 is 256 units wide, so its left edge is at
  // 1056 - 128 = 928.
  m_fLeft = m_fMapWidth <= 384.0f ? l.fAnchorX - m_fMapWidth / 2.0f : l.fAnchorX + 192.0f - m_fMapWidth;
  m_fTop = m_fMapHeight <= 384.0f ? l.fAnchorY - m_fMapHeight / 2.0f : l.fAnchorY - 192.0f;
  m_MapSprite = CPrimSprt{};
  // The map fills only the top-left part of the page: 320 of 512 texels gives a right edge of
  // 0.625.
  ui_prim::SetUV(&m_MapSprite, 0.0f, 0.0f, fMapW / kMinimapPageSize, fMapH / kMinimapPageSize);
  m_MapSprite.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, kViewMapAlpha);

  m_fDiscX = l.fAnchorX;
  m_fDiscY = l.fAnchorY;
  m_fDiscRadius = l.fDiscRadius;
  // The disc's edge stands for 4,000 world units. Markers are shown only below 3,600, so their
  // centres stay within nine tenths of the radius.
  m_fRadiusPerUnit = l.fDiscRadius / 4000.0f;
  const zeb2::CDX9TexContext* pSheet = GetUiSheet(GetUiCommonResources());
  m_DiscMask = CPrimSprt{};
  SetSpriteAtlasEntry(g_UiAtlas[kViewDiscMaskEntry], &m_DiscMask, pSheet);
  ui_prim::SetRect(&m_DiscMask, m_fDiscX - m_fDiscRadius, m_fDiscY - m_fDiscRadius, m_fDiscX + m_fDiscRadius,
                   m_fDiscY + m_fDiscRadius);
  m_DiscMask.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, kViewMapAlpha);
  // The mask is queued before the map quad, which uses the destination alpha blend. The two work
  // as a pair and in this order.
  m_DiscMask.m_Prim.SetBlendIndex(hud_detail::kMaskBlend);
  m_DiscMap = CPrimQuad{};
  ui_prim::SetQuadRect(&m_DiscMap, m_fDiscX - m_fDiscRadius, m_fDiscY - m_fDiscRadius, m_fDiscX + m_fDiscRadius,
                       m_fDiscY + m_fDiscRadius);
  m_DiscMap.m_Prim.SetCombineMode(kViewDiscMapCombine);
  m_DiscMap.m_Prim.SetBlendIndex(hud_detail::kDestAlphaBlend);

  m_Arrow = CPrimQuad{};
  SetQuadAtlasEntry(g_UiAtlas[kViewArrowEntry], &m_Arrow, pSheet);
  for (CPrimSprt& dot : m_aDot) {
    dot = CPrimSprt{};
    SetSpriteAtlasEntry(g_UiAtlas[kViewDotEntry], &dot, pSheet);
  }
  for (CPrimSprt& marker : m_aMarker) {
    marker = CPrimSprt{};
    SetSpriteAtlasEntry(g_UiAtlas[kViewMarkerEntry], &marker, pSheet);
  }
  for (CPrimSprt& ring : m_aRing) {
    ring = CPrimSprt{};
    SetSpriteAtlasEntry(g_UiAtlas[kViewRingEntry], &ring, pSheet);
    ring.m_dwColor = kViewRingColour;
  }
  m_HorseMarker = CPrimSprt{};
  SetSpriteAtlasEntry(g_UiAtlas[kViewDotEntry], &m_HorseMarker, pSheet);
  m_HorseMarker.m_dwColor = kViewHorseColour;
}

void CHudMinimapView::Update() {
  const uint64_t qwPressed = m_nIndex >= 0 && m_nIndex < 2 ? GetInputRecord(static_cast<uint32_t>(m_nIndex)).pressed : 0;
  if ((qwPressed & InputBit(kInputBitMap)) != 0) {
    // The view is on the full map only because of a ping, and the player's choice is still the
    // local map. The press therefore just ends the detour early and leaves m_nChosenMode alone.
    if (m_pMinimap->GetPingSetting() == 1 && m_bRestorePending) {
      m_nMode = kModeLocal;
      m_bRestorePending = false;
    } else {
      m_nChosenMode = m_nChosenMode == kModeFullMap ? kModeLocal : kModeFullMap;
      m_nMode = m_nChosenMode;
    }
  }

  const S_PLAYER_RECORD* pPlayer = MinimapPlayerRecord(m_nIndex);
  // A missing record gives a number one past the table, and a negative officer number becomes a
  // huge unsigned one, so the range checks below reject both.
  const uint32_t dwActor = pPlayer != nullptr ? static_cast<uint32_t>(pPlayer->m_nOfficer) : kOfficerEntryCount;
  float vPos[4] = {};
  if (dwActor < kOfficerEntryCount && GetActorPosition(dwActor, vPos)) {
    m_fPlayerX = vPos[0];
    m_fPlayerZ = vPos[2];
    GetActorYaw(dwActor, &m_fPlayerYaw);
  }

  // The angle and its sine and cosine are needed only by the turning map. PrepareLocal uses them
  // for the dots and must find them matching m_fMapAngle.
  if (m_nMode == kModeLocal) {
    S_HUD_VIEW_CAMERA camera;
    if (HudGetViewCamera(static_cast<uint32_t>(m_nIndex), &camera)) m_fMapAngle = -camera.m_fYaw;
    m_fSin = std::sin(m_fMapAngle);
    m_fCos = std::cos(m_fMapAngle);
  }

  // The player's own horse, shown while no one rides it.
  m_bHorseShown = false;
  uint32_t dwHorse = 0;
  if (GetPlayerHorse(static_cast<uint32_t>(m_nIndex), &dwHorse)) {
    uint32_t dwRidden = 0;
    // Compares the horse the player's officer is riding with the player's own horse, so riding a
    // different one keeps the marker.
    const bool bRidden = dwActor < kOfficerEntryCount && GetActorHorse(dwActor, &dwRidden) && dwRidden == dwHorse;
    float vHorse[4] = {};
    if (!bRidden && GetActorPosition(dwHorse, vHorse)) {
      m_fHorseX = vHorse[0];
      m_fHorseZ = vHorse[2];
      m_bHorseShown = true;
    }
  }
}

void CHudMinimapView::PlaceDot(CPrimSprt* p, float fX, float fY, float fHalf, uint32_t dwColour) {
  ui_prim::SetRect(p, fX - fHalf, fY - fHalf, fX + fHalf, fY + fHalf);
  p->m_dwColor = dwColour;
}

// Turns the arrow by placing its four corners on a circle, a quarter turn apart. Since y grows
// downwards on screen, an fAngle of 225 degrees puts the first point at the top left and the
// picture stands upright. The callers add their offsets to suit this.
void CHudMinimapView::SetArrow(float fX, float fY, float fAngle) {
  float afPoint[4][2];
  for (int k = 0; k < 4; ++k) {
    const float a = fAngle + static_cast<float>(k) * kViewPi / 2.0f;
    afPoint[k][0] = fX + kViewArrowRadius * std::sin(a);
    afPoint[k][1] = fY + kViewArrowRadius * std::cos(a);
  }
  // The points run top-left, bottom-left, bottom-right, top-right, while the quad wants its
  // corners row by row, so this table reorders them.
  constexpr int kCorner[4] = {0, 3, 1, 2};  // top-left, top-right, bottom-left, bottom-right
  for (int c = 0; c < 4; ++c) {
    m_Arrow.m_afPos[2 * c] = afPoint[kCorner[c]][0];
    m_Arrow.m_afPos[2 * c + 1] = afPoint[kCorner[c]][1];
  }
}

void CHudMinimapView::Prepare() {
  // Both branches append to the arrays through these counts, so they must start from zero every
  // frame. It also keeps markers of the other mode from being queued.
  m_nDotCount = m_nTailCount = m_nMarkerCount = m_nRingCount = m_nHorseCount = 0;
  if (m_nMode == kModeLocal) {
    PrepareLocal();
  } else {
    PrepareFullMap();
  }
}

void CHudMinimapView::PrepareFullMap() {
  const zeb2::CDX9Texture* pTarget = m_pMinimap->GetRenderTarget();
  // Set again each frame because the render target is made separately from Setup. Without one the
  // sprite gets no picture and Draw leaves it out, but the markers still appear.
  SetPrimPicture(&m_MapSprite, pTarget != nullptr ? const_cast<zeb2::CDX9Texture*>(pTarget)->GetEntry() : nullptr);
  ui_prim::SetRect(&m_MapSprite, m_fLeft, m_fTop, m_fLeft + m_fMapWidth, m_fTop + m_fMapHeight);
  const S_MINIMAP_VIEW_LAYOUT l = MinimapViewLayout(MinimapViewTwoPlayers(), m_nIndex, GetGameModeState().m_nStage);

  const S_PLAYER_RECORD* pPlayer = MinimapPlayerRecord(m_nIndex);
  const uint32_t dwOwnUnit = pPlayer != nullptr ? static_cast<uint32_t>(pPlayer->m_nUnit) : kUnitCount;
  if (const CBattleState* pState = GetBattleState()) {
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const S_UNIT& unit = pState->m_Unit[u];
      // The player's own unit is left out because the arrow stands for it.
      if (unit.m_dwTroop >= kTroopCount || (unit.m_byFlags & 0x5u) != 0 || u == dwOwnUnit) continue;
      const S_TROOP& troop = pState->m_Troop[unit.m_dwTroop];
      const uint32_t dwTeam = MinimapSideTeam(*pState, troop.m_dwSide);
      if (dwTeam > 2) continue;
      const float fX = unit.m_vPos[0] * m_fScale + m_fLeft;
      const float fY = unit.m_vPos[2] * m_fScale + m_fTop;
      const uint32_t dwLeaderPos = troop.m_dwLeaderPosition;
      // The position is checked against the member count, and the list against null, before the
      // element is read, so the order of these conditions matters. A troop outside the scenario
      // range never gives a leader marker.
      const bool bLeader = unit.m_dwTroop < kScenarioTroopCount && dwLeaderPos < troop.m_Members.m_dwCount &&
                           troop.m_Members.m_pElement != nullptr && troop.m_Members.m_pElement[dwLeaderPos] == u &&
                           (troop.m_wFlags & S_TROOP::kFlagsOutOfPlay) == 0 && (troop.m_wFlags2 & kViewNoLeaderFlag2) == 0;
      if (bLeader) {
        // A leader that no longer fits is left out, not drawn as an ordinary dot.
        if (m_nMarkerCount >= static_cast<int32_t>(kMarkerCount)) continue;
        PlaceDot(&m_aMarker[m_nMarkerCount++], fX, fY, l.afFullHalf[0], kViewUnitColours[dwTeam + 3]);
        continue;
      }
      const S_UNIT_TYPE* pType = GetUnitTypeData(unit.m_dwUnitType);
      // A unit without type data gets the middle size.
      const bool bSmall = pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordKind] < kViewSmallDotClass;
      PlaceDot(&m_aDot[m_nDotCount++], fX, fY, l.afFullHalf[bSmall ? 2 : 1], kViewUnitColours[dwTeam]);
    }
  }

  for (int32_t k = 0; k < m_pMinimap->GetPingCount(); ++k) {
    const S_MINIMAP_PING& ping = m_pMinimap->GetPing(k);
    // Each ping draws two rings, 15 frames apart. The delay is subtracted from a life that counts
    // down, so with a starting life of 255 the second ring appears first, at life 254, and the
    // other at life 239.
    for (int32_t nDelay : {0, kViewPingRingDelay}) {
      const int32_t n = ping.m_nLife - nDelay;
      if (n < 1 || n > kViewPingRingLastFrame || m_nRingCount >= static_cast<int32_t>(kRingCount)) continue;
      // n falls by one per frame, so each ring shrinks onto the ping from full size to a sixtieth
      // of it, then starts again every 60 frames.
      const float t = static_cast<float>(n % 60 + 1) / 60.0f;
      // Fades the ring in over the largest fifth of its size: invisible at t = 1, about half
      // strength at 0.9 and the full 128 from 0.8 down.
      const uint32_t dwAlpha = t > 0.8f ? static_cast<uint32_t>((1.0f - t) * 128.0f / 0.2f) : 128u;
      PlaceDot(&m_aRing[m_nRingCount++], ping.m_fX * m_fScale + m_fLeft, ping.m_fZ * m_fScale + m_fTop, t * l.fRingHalf,
               ui_prim::WithAlpha(kViewRingColour, dwAlpha));
    }
  }

  if (m_bHorseShown) {
    PlaceDot(&m_HorseMarker, m_fHorseX * m_fScale + m_fLeft, m_fHorseZ * m_fScale + m_fTop, l.fHorseHalf,
             kViewHorseColour);
    m_nHorseCount = 1;
  }
  // The extra eighth of a turn takes the yaw to a corner of the arrow's square. A yaw of half a
  // turn gives 225 degrees, the upright picture, pointing up the map.
  SetArrow(m_fPlayerX * m_fScale + m_fLeft, m_fPlayerZ * m_fScale + m_fTop, m_fPlayerYaw + kViewPi / 4.0f);
}

void CHudMinimapView::PrepareLocal() {
  const zeb2::CDX9Texture* pTarget = m_pMinimap->GetRenderTarget();
  SetPrimPicture(&m_DiscMap, pTarget != nullptr ? const_cast<zeb2::CDX9Texture*>(pTarget)->GetEntry() : nullptr);
  const float fCx = m_fPlayerX * kMinimapWorldScale;
  const float fCy = m_fPlayerZ * kMinimapWorldScale;
  // Half the diagonal of a square of 32 texels. Its half side of 16 texels equals 4,000 world
  // units at 0.004 each, which matches m_fRadiusPerUnit, so the dots and the picture under them
  // agree.
  const float fD = 16.0f * std::numbers::sqrt2_v<float>;
  float afPoint[4][2];
  for (int k = 0; k < 4; ++k) {
    // The corners of the sampled square are turned and the disc on screen stays still, so the map
    // appears to rotate within it. At a map angle of half a turn the section is the same way up as
    // the full map.
    const float a = m_fMapAngle + kViewPi / 4.0f + static_cast<float>(k) * kViewPi / 2.0f;
    afPoint[k][0] = (fCx + fD * std::sin(a)) / kMinimapPageSize;
    afPoint[k][1] = (fCy + fD * std::cos(a)) / kMinimapPageSize;
  }
  constexpr int kCorner[4] = {0, 3, 1, 2};
  for (int c = 0; c < 4; ++c) {
    m_DiscMap.m_afUV[2 * c] = afPoint[kCorner[c]][0];
    m_DiscMap.m_afUV[2 * c + 1] = afPoint[kCorner[c]][1];
  }
  const S_MINIMAP_VIEW_LAYOUT l = MinimapViewLayout(MinimapViewTwoPlayers(), m_nIndex, GetGameModeState().m_nStage);

  const S_PLAYER_RECORD* pPlayer = MinimapPlayerRecord(m_nIndex);
  const uint32_t dwOwnEntry = pPlayer != nullptr ? static_cast<uint32_t>(pPlayer->m_nOfficer) : kOfficerEntryCount;
  // Expects the player's position minus the object's. At a map angle of half a turn the cosine is
  // -1, so an object 1,000 units to the right, with fDx = -1,000, lands 32 units right of the
  // centre on a disc of radius 128.
  auto rotate = [this](float fDx, float fDz, float* pfX, float* pfY) {
    *pfX = m_fDiscX + (m_fCos * fDx - m_fSin * fDz) * m_fRadiusPerUnit;
    *pfY = m_fDiscY + (m_fSin * fDx + m_fCos * fDz) * m_fRadiusPerUnit;
  };
  if (const CBattleState* pState = GetBattleState()) {
    for (uint32_t e = 0; e < kOfficerEntryCount; ++e) {
      const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[e];
      // The local map goes through the officer entries and not the units, and leaves out the
      // player's own, which the arrow represents.
      if (entry.m_dwUnit >= kUnitCount || (entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) != 0 || e == dwOwnEntry) {
        continue;
      }
      const uint32_t dwTeam = MinimapSideTeam(*pState, entry.m_dwSide);
      float vPos[4] = {};
      if (dwTeam > 2 || !GetOfficerActorPosition(entry, vPos)) continue;
      const float fDx = m_fPlayerX - vPos[0];
      const float fDz = m_fPlayerZ - vPos[2];
      const uint32_t dwAlpha = MinimapLocalAlpha(fDx, fDz);
      // Ordinary dots fill m_aDot from the front and named officers from the back, so their sum is
      // tested to keep the two from overlapping.
      if (dwAlpha == 0 || m_nDotCount + m_nTailCount >= static_cast<int32_t>(kDotCount)) continue;
      float fX = 0.0f, fY = 0.0f;
      rotate(fDx, fDz, &fX, &fY);
      const S_UNIT_TYPE* pType = GetUnitTypeData(entry.m_dwUnitType);
      // The sign is tested before the cast, since a negative type would turn into a large unsigned
      // number.
      const bool bNamed = pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordType] >= 0 &&
                          static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordType]) <= kViewLastNamedOfficer;
      if (bNamed) {
        // Counted up first, so the first named officer takes the last slot. Draw queues this tail
        // after the front part, which puts named officers on top of the ordinary dots.
        ++m_nTailCount;
        PlaceDot(&m_aDot[kDotCount - static_cast<uint32_t>(m_nTailCount)], fX, fY, l.afLocalHalf[0],
                 ui_prim::WithAlpha(kViewUnitColours[dwTeam + 3], dwAlpha));
      } else {
        PlaceDot(&m_aDot[m_nDotCount++], fX, fY, l.afLocalHalf[1], ui_prim::WithAlpha(kViewUnitColours[dwTeam], dwAlpha));
      }
    }
  }

  if (m_bHorseShown) {
    const float fDx = m_fPlayerX - m_fHorseX;
    const float fDz = m_fPlayerZ - m_fHorseZ;
    // The horse follows the same range and fade as the officers; beyond the range its count stays
    // 0 and Draw skips it.
    if (const uint32_t dwAlpha = MinimapLocalAlpha(fDx, fDz); dwAlpha != 0) {
      float fX = 0.0f, fY = 0.0f;
      rotate(fDx, fDz, &fX, &fY);
      PlaceDot(&m_HorseMarker, fX, fY, l.fHorseHalf, ui_prim::WithAlpha(kViewHorseColour, dwAlpha));
      m_nHorseCount = 1;
    }
  }
  // The arrow stays at the centre and is turned against the map angle. At a map angle of half a
  // turn this equals the yaw plus an eighth of a turn, give or take a full turn, the same as on
  // the full map.
  SetArrow(m_fDiscX, m_fDiscY, m_fPlayerYaw - 3.0f * kViewPi / 4.0f - m_fMapAngle);
}

void CHudMinimapView::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  const bool bMap = m_pMinimap->GetRenderTarget() != nullptr;
  auto queue = [pQueue](CPrimSprt* pFirst, int32_t nCount) {
    // An empty group queues nothing. This also covers an empty tail, whose start would be one past
    // the end of m_aDot.
    if (nCount > 0) pQueue->AddRange(PrimHeader(pFirst), sizeof(CPrimSprt) * static_cast<size_t>(nCount));
  };
  if (m_nMode == kModeLocal) {
    // Queued as one run of memory, so m_DiscMask and m_DiscMap must stay next to each other in the
    // class.
    if (bMap) pQueue->AddRange(PrimHeader(&m_DiscMask), PrimRunBytes<CPrimSprt, CPrimQuad>());
    queue(&m_aDot[0], m_nDotCount);
    queue(&m_aDot[kDotCount - static_cast<uint32_t>(m_nTailCount)], m_nTailCount);
    queue(&m_HorseMarker, m_nHorseCount);
  } else {
    if (bMap) queue(&m_MapSprite, 1);
    queue(&m_aDot[0], m_nDotCount);
    queue(&m_aMarker[0], m_nMarkerCount);
    queue(&m_HorseMarker, m_nHorseCount);
    queue(&m_aRing[0], m_nRingCount);
  }
  // Last in both modes, so the player's arrow lies over every other marker. It does not depend on
  // the render target.
  pQueue->AddRange(PrimHeader(&m_Arrow), sizeof(CPrimQuad));
}
