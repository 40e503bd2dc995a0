// The visibility pass of the views: the players shown in their own views, then for each
// view the frustum test of every character, horse, stage weapon, item and projectile,
// and what the model world is told of each.
#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "battle/core/game_mode_state.h"
#include "view/core/frustum_planes.h"
#include "view/core/view_set.h"

namespace {

// Characters and horses are tested against the frustum only from 100 to 10000 away, both ends
// included; outside that range they count as unseen. Those nearer than 1000 still go to the model
// world when unseen.
constexpr double kCullNearest = 100.0;
constexpr double kCullFarthest = 10000.0;
constexpr double kRegisterUnseen = 1000.0;
constexpr float kWideRadius = 600.0f;
constexpr float kItemLift = 50.0f;
constexpr float kItemRadius = 100.0f;

bool IsTwoPlayerGame() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

// The point lies on the inner side of every plane with the radius; the test stops at
// the first plane it fails. Done in double precision.
bool InsideFrustum(const float (&afPlanes)[24], double x, double y, double z, double r) {
  for (uint32_t p = 0; p < 6; ++p) {
    const float* pl = &afPlanes[p * 4];
    const double s = static_cast<double>(pl[0]) * x + static_cast<double>(pl[1]) * y +
                     static_cast<double>(pl[2]) * z + static_cast<double>(pl[3]);
    // The negated comparison makes a NaN result fail as well. The bound is -r, so a sphere that
    // straddles a plane passes: with r = 100, s = -80 is kept and s = -120 is dropped.
    if (!(s >= -r)) return false;
  }
  return true;
}

float DistanceTo(const S_VECTOR4& vEye, const float* pPos) {
  const double dx = static_cast<double>(pPos[0]) - vEye.x;
  const double dy = static_cast<double>(pPos[1]) - vEye.y;
  const double dz = static_cast<double>(pPos[2]) - vEye.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

bool IsFinitePosition(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

void CActionMgr::RegisterPlayerModels() {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr) return;
  CView* const apViews[2] = {pSet->GetPlayerView(0), pSet->GetPlayerView(1)};
  RegisterPlayerModels(apViews);
}

// This has to run before CullForViews in a frame: it stores the camera distances in
// m_afPlayerCamDist that CullActorForView compares against, and it registers the players whom
// CullCharactersForView leaves out of their own views. No frustum test is made; the player is
// passed on as visible with distance 0.
void CActionMgr::RegisterPlayerModels(CView* const (&apViews)[2]) {
  if (m_pActWorld == nullptr || m_pModelWorld == nullptr) return;
  const uint32_t dwPlayers = IsTwoPlayerGame() ? 2 : 1;
  for (uint32_t i = 0; i < dwPlayers; ++i) {
    CActPlayer& player = m_pActWorld->m_aPlayer[i];
    if (player.m_bActive == 0 || apViews[i] == nullptr) continue;
    player.SetDisplayFlag(i, 1);
    if (player.m_pParent != nullptr && player.m_pParent->m_bActive == 0) player.m_pParent = nullptr;
    m_pModelWorld->UpdateActor(&player, i, 0.0f, false, true, false);
    // Height is left out, so a camera high above the player does not lengthen this distance.
    const double dx = static_cast<double>(player.m_vPos[0]) - apViews[i]->m_vEye.x;
    const double dz = static_cast<double>(player.m_vPos[2]) - apViews[i]->m_vEye.z;
    m_afPlayerCamDist[i] = static_cast<float>(std::sqrt(dx * dx + dz * dz));
  }
}

void CActionMgr::CullForViews() {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr) return;
  CView* const apViews[2] = {pSet->GetPlayerView(0), pSet->GetPlayerView(1)};
  CullForViews(apViews);
}

void CActionMgr::CullForViews(CView* const (&apViews)[2]) {
  if (m_pActWorld == nullptr || m_pModelWorld == nullptr) return;
  // Plain entries live for one frame: the items' and projectiles' links go with them.
  for (CActItem* pItem : m_pActWorld->m_ItemList) {
    if (pItem != nullptr) pItem->m_pPlainEntry = nullptr;
  }
  if (m_pBulletWorld != nullptr) {
    for (CBullet* pBullet : m_pBulletWorld->m_Live) {
      if (pBullet != nullptr) pBullet->m_pPlainEntry = nullptr;
    }
  }
  // The release waits until the links above are cleared and comes before the first view, because
  // one release serves both views.
  m_pModelWorld->ReleasePlainEntries();
  const uint32_t dwViews = IsTwoPlayerGame() ? 2 : 1;
  const bool bBattleOver = GetActBattleState() != nullptr && GetGameModeState().TestFlags(kGameModeFlagBattleOver);
  for (uint32_t v = 0; v < dwViews; ++v) {
    if (apViews[v] == nullptr) continue;
    // Once the battle is over, the view of a player with at least 1 life left is skipped, so this
    // pass leaves that view's display flags as they were.
    if (bBattleOver && m_pActWorld->m_aPlayer[v].m_Life.m_fLife >= 1.0f) continue;
    S_PLANE4 aPlanes[6];
    BuildFrustumPlanes(&apViews[v]->m_mViewProjection, aPlanes, false);
    // m_afFrustum holds one view's planes at a time, four floats to a plane, and is overwritten
    // for the next view. The tests for this view and the blink drawing therefore have to finish
    // inside this pass of the loop.
    for (uint32_t p = 0; p < 6; ++p) {
      m_afFrustum[p * 4 + 0] = aPlanes[p].x;
      m_afFrustum[p * 4 + 1] = aPlanes[p].y;
      m_afFrustum[p * 4 + 2] = aPlanes[p].z;
      m_afFrustum[p * 4 + 3] = aPlanes[p].w;
    }
    CullCharactersForView(v, *apViews[v]);
    CullObjectsForView(v, *apViews[v]);
    if (m_pReserve != nullptr) {
      const float vEye[3] = {apViews[v]->m_vEye.x, apViews[v]->m_vEye.y, apViews[v]->m_vEye.z};
      m_pReserve->DrawBlink(v, vEye, m_afFrustum);
    }
  }
}

void CActionMgr::CullCharactersForView(uint32_t dwView, const CView& view) {
  const int32_t nSkipped = dwView <= 1 ? m_pActWorld->m_anPlayerOfficer[dwView] : -2;
  for (CActData* pActor : m_pActWorld->m_ActorList) {
    if (pActor == nullptr || pActor->m_nOfficer == nSkipped) continue;
    if (pActor->m_pParent != nullptr && pActor->m_pParent->m_bActive == 0) pActor->m_pParent = nullptr;
    CullActorForView(dwView, view, pActor);
  }
  for (CActHorse* pHorse : m_pActWorld->m_HorseList2) {
    if (pHorse != nullptr) CullActorForView(dwView, view, pHorse);
  }
}

// Two answers are worked out for one view: whether the actor is seen, and whether it is near
// enough to cover the player. A rider is tested with the mount's position and size, while the
// distance, the height and the display flag are the rider's own.
void CActionMgr::CullActorForView(uint32_t dwView, const CView& view, CActData* pActor) {
  const uint32_t v = dwView & 1u;
  const float fDistance = pActor->m_afViewDist[v];
  const double d = fDistance;
  bool bVisible = false;
  // This stays true when the range check below fails: an actor 60 away is reported to the model
  // world as unseen but near.
  bool bNear = true;
  CActData* pBody = pActor->m_pMount != nullptr ? static_cast<CActData*>(pActor->m_pMount) : pActor;
  // Too near, too far, or nowhere (a distance or position that is not a number).
  if (d >= kCullNearest && d <= kCullFarthest && IsFinitePosition(pBody->m_vPos)) {
    // The larger size wins: with 90 from D and 100 from A the radius is max(90, 110) = 110.
    float r = std::max(pBody->GetBodyParamD(), 1.1f * pBody->GetBodyParamA());
    const int32_t nKind = pActor->m_nActKind;
    if (pActor->m_abHeldObject[1] / 3 == 54) {
      r = kWideRadius;
      bNear = true;
    } else if (nKind == 4 || nKind == kActKindHorse || (nKind >= kActKindCatapult && nKind <= kActKindTigerTank)) {
      // In range, these kinds can be near except in a two-player battle; the kinds in the last
      // branch are not considered at all.
      bNear = !(GetActBattleState() != nullptr && IsTwoPlayerGame());
    } else {
      bNear = false;
    }
    bVisible = InsideFrustum(m_afFrustum, pBody->m_vPos[0], pBody->m_vPos[1], pBody->m_vPos[2], r);
    if (bNear) {
      // Near only while it stands between the camera and the player, or close to the
      // camera, and is tall enough to cover the view.
      const double fRise = static_cast<double>(view.m_vEye.y) - pActor->m_vPos[1];
      // With the camera 300 above the actor and d = 700, e is 550. The actor is then near if the
      // player is more than 550 from the camera, and only if the radius is above 150.
      const double e = d - 0.5 * fRise;
      bNear = (m_afPlayerCamDist[v] > e || e < 400.0) && 2.0 * r > fRise;
    }
  }
  pActor->SetDisplayFlag(v, bVisible ? 1 : 0);
  if ((bVisible || d < kRegisterUnseen) && std::isfinite(fDistance)) {
    m_pModelWorld->UpdateActor(pActor, v, fDistance, bNear, bVisible, false);
  }
}

void CActionMgr::CullObjectsForView(uint32_t dwView, const CView& view) {
  const uint32_t v = dwView & 1u;
  // Stage weapons get no frustum test: an active one goes to the model world for this view with
  // distance 0.
  for (CActWeapon& weapon : m_pActWorld->m_aStageWeapon) {
    if (weapon.m_bActive != 0) m_pModelWorld->UpdateStageWeapon(&weapon, v, 0.0f);
  }
  for (CActItem* pItem : m_pActWorld->m_ItemList) {
    if (pItem == nullptr) continue;
    // The tested sphere sits 50 above the item's origin, and a position that is not finite makes
    // the item unseen before any plane is tried.
    const bool bVisible = IsFinitePosition(pItem->m_vPos) &&
                          InsideFrustum(m_afFrustum, pItem->m_vPos[0], static_cast<double>(pItem->m_vPos[1]) + kItemLift,
                                        pItem->m_vPos[2], kItemRadius);
    pItem->SetDisplayFlag(v, bVisible ? 1 : 0);
    if (bVisible) m_pModelWorld->UpdateItem(pItem, v, DistanceTo(view.m_vEye, pItem->m_vPos));
  }
  if (m_pBulletWorld == nullptr) return;
  for (CBullet* pBullet : m_pBulletWorld->m_Live) {
    // Model 0xff is passed over with the visibility bytes untouched. Other projectiles are tested
    // as a sphere of wRadius lifted by half of it: a radius of 40 puts the centre 20 above the
    // position.
    if (pBullet == nullptr || pBullet->m_pData == nullptr || pBullet->m_pData->byModel == 0xff) continue;
    const double s = pBullet->m_pData->wRadius;
    const bool bVisible = IsFinitePosition(pBullet->m_vPos) &&
                          InsideFrustum(m_afFrustum, pBullet->m_vPos[0], pBullet->m_vPos[1] + 0.5 * s,
                                        pBullet->m_vPos[2], s);
    pBullet->m_abVisible[v] = bVisible ? 1 : 0;
    if (bVisible) m_pModelWorld->UpdateProjectile(pBullet, v, DistanceTo(view.m_vEye, pBullet->m_vPos));
  }
}
