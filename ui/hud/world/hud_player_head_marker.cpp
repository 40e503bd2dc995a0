/*
 * Shows a picture over a player's officer for a limited number of frames. Raise starts it,
 * CountDown runs the time down, Prepare places and fades the sprite, and Draw queues it only if it
 * is still active and was placed by the latest Prepare.
 */
#include "ui/hud/world/hud_player_head_marker.h"

#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/hud/world/hud_world_projection.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/hud_services.h"

namespace {

CHudPlayerHeadMarker* g_apHeadMarker[hud_detail::kHudPlayers] = {};

constexpr float kHeadMarkerLift = 60.0f;
// Added after projection, so the marker keeps its size at any distance.
constexpr float kHeadMarkerHalf = 44.0f;
constexpr uint32_t kHeadMarkerMaxState = 6;  // actor states above are not in play
constexpr uint32_t kHeadMarkerFade = 15;     // alpha per frame left

}  // namespace

CHudPlayerHeadMarker* GetHudPlayerHeadMarker(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apHeadMarker[dwPlayer] : nullptr;
}

void CHudPlayerHeadMarker::Create(bool bTwoPlayers) {
  for (uint32_t p = 0; p < hud_detail::HudPlayerCount(bTwoPlayers); ++p) {
    if (g_apHeadMarker[p] == nullptr) {
      g_apHeadMarker[p] = hud_detail::MakeHudElement<CHudPlayerHeadMarker>(static_cast<int32_t>(p));
    }
  }
}

void CHudPlayerHeadMarker::Release() {
  for (CHudPlayerHeadMarker*& p : g_apHeadMarker) DestroyInHeap(&p);
}

void CHudPlayerHeadMarker::Restart() {
  for (CHudPlayerHeadMarker* p : g_apHeadMarker) {
    if (p == nullptr) continue;
    p->m_bActive = false;
    p->m_nCountdown = 0;
    p->SetPicture();
  }
}

// Raising a marker that is already active starts its time again from the full count. Demos and
// players without an element are ignored.
void CHudPlayerHeadMarker::Raise(uint32_t dwPlayer) {
  CHudPlayerHeadMarker* p = GetHudPlayerHeadMarker(dwPlayer);
  if (p == nullptr || GetGameModeState().TestFlags(kGameModeFlagDemo)) return;
  p->m_bActive = true;
  p->m_nCountdown = kShowFrames;
}

CHudPlayerHeadMarker::CHudPlayerHeadMarker(int32_t nPlayer) : m_nPlayer(nPlayer) {
  m_Sprite.m_Prim.SetPixelOrigin(1);
  SetPicture();
}

void CHudPlayerHeadMarker::SetPicture() {
  SetSpriteAtlasEntry(g_UiAtlas[kAtlasEntry], &m_Sprite, GetUiSheet(GetUiCommonResources()));
}

void CHudPlayerHeadMarker::CountDown() {
  if (!m_bActive) return;
  if (--m_nCountdown <= 0) {
    m_nCountdown = 0;
    m_bActive = false;
  }
}

void CHudPlayerHeadMarker::Prepare() {
  // Cleared first, so any early return below keeps Draw from queuing the sprite at an old
  // position.
  m_bPlaced = false;
  if (!m_bActive) return;
  const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[static_cast<uint32_t>(m_nPlayer) % kMaxPlayers];
  const auto dwActor = static_cast<uint32_t>(player.m_nOfficer);
  S_VECTOR4 vHead{};
  // An officer who is inactive, in a state above 6 or without a head point ends the marker for
  // good; only another Raise brings it back.
  if (!HudIsActorActive(dwActor) || HudGetActorStateNumber(dwActor) > kHeadMarkerMaxState ||
      !HudGetActorHeadPoint(dwActor, &vHead)) {
    m_bActive = false;
    return;
  }
  S_HUD_VIEW_MATRICES view;
  // A missing view, unlike a missing officer, skips just this frame: the marker stays active and
  // can reappear while frames remain.
  if (!HudGetViewMatrices(static_cast<uint32_t>(m_nPlayer), &view)) return;
  vHead.y += kHeadMarkerLift;
  vHead.w = 1.0f;
  // A point with no sensible projection shows nothing this frame.
  hud_detail::S_SCREEN_POINT s;
  if (!hud_detail::ProjectToScreen(view.m_mWorldToScreen, vHead, &s)) return;
  ui_prim::SetRect(&m_Sprite, s.x - kHeadMarkerHalf, s.y - kHeadMarkerHalf, s.x + kHeadMarkerHalf,
                   s.y + kHeadMarkerHalf);
  m_Sprite.m_fDepth = s.z;
  // Opaque until the first count, then 15 per frame left: 10 frames give 150 and the last one 15.
  // As 17 frames already give 255, the factor and kShowFrames have to be changed together.
  const uint32_t dwAlpha =
      m_nCountdown < kShowFrames ? static_cast<uint32_t>(m_nCountdown) * kHeadMarkerFade : 255u;
  m_Sprite.m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, dwAlpha);
  m_bPlaced = true;
}

void CHudPlayerHeadMarker::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && m_bActive && m_bPlaced) pQueue->AddRange(PrimHeader(&m_Sprite), sizeof(CPrimSprt));
}
