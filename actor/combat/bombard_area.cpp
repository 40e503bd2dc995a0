// The bombardment area's start, move and frame step.
#include "actor/combat/bombard_area.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_placement_services.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/action/act_lookups.h"
#include "app/core/game_random.h"
#include "battle/services/battle_sound_services.h"

namespace {

// Rains shots on a circle of the battlefield by running three countdowns side by side: a scattered
// shot within 1000 of the centre, another within 100, and one aimed at an officer of a masked
// side. StartBombardArea sets yaw, pitch, duration and timers, MoveBombardArea shifts the centre,
// and UpdateBombardArea spends the frame step on the clocks and fires what is due. Each shot goes
// through FireBombardShot, which works back from the ground point to a source high above it. The
// area holds one sound handle, which must be stopped before it is dropped or overwritten.
constexpr float kBombardHeight = 1500.0f;
constexpr float kBombardNearRadius = 1000.0f;
constexpr float kBombardCloseRadius = 100.0f;
constexpr float kBombardTargetRange = 1000.0f;
constexpr float kBombardNearTime = 6.0f;
constexpr float kBombardCloseTime = 12.0f;
constexpr float kBombardTargetTime = 6.0f;
// Start value of both the close and the aimed timer, so only near shots fall during the first 60
// units of step; afterwards each timer reloads with its own period.
constexpr float kBombardFirstTime = 60.0f;
constexpr uint32_t kBombardAimedCount = 30;
constexpr float kBombardMinLength = 1.1920929e-05f;

void BombardStopSound(S_BOMBARD_AREA* pArea) {
  if (pArea->hSound != 0 && IsSEPlaying(pArea->hSound)) StopSE(pArea->hSound);
  // The handle is dropped even when the sound has already ended by itself, so a second call finds
  // 0 and does nothing.
  pArea->hSound = 0;
}

// A shot at a random angle and a random distance up to the radius from the centre.
void BombardShootAround(const S_BOMBARD_AREA& area, float fRadius) {
  const S_VECTOR4 vCentre{area.vCentre[0], area.vCentre[1], area.vCentre[2], area.vCentre[3]};
  S_VECTOR4 vPoint;
  RandomPointInRing(vCentre, 0.0f, fRadius, &vPoint);
  const float vTarget[4] = {vPoint.x, vPoint.y, vPoint.z, vPoint.w};
  FireBombardShot(area, vTarget);
}

bool BombardEligible(const S_BOMBARD_AREA& area, CActData* pActor) {
  if (pActor->m_nOfficer < 0 || pActor->m_nOfficer >= static_cast<int16_t>(kOfficerSlotCount)) return false;
  // Without a battle state side 3 stands in, and bit 3 of the mask decides. The limit of 16 below
  // keeps the shift inside the 16-bit mask.
  const uint32_t dwSide = GetActBattleState() != nullptr ? pActor->GetSide(3) : 3;
  if (dwSide >= 16 || (area.wSideMask & (1u << dwSide)) == 0) return false;
  const float fDx = pActor->m_vPos[0] - area.vCentre[0];
  const float fDz = pActor->m_vPos[2] - area.vCentre[2];
  // Height is ignored. The two axis tests reject far officers before the square root; an offset of
  // (800, 800) passes them but fails on its distance of about 1131.
  return std::fabs(fDx) <= kBombardTargetRange && std::fabs(fDz) <= kBombardTargetRange &&
         std::sqrt(fDx * fDx + fDz * fDz) <= kBombardTargetRange;
}

// The aimed pass: an eligible officer of the area, or a random point when few are
// there and the draw says so.
void BombardTargetPass(const S_BOMBARD_AREA& area) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  CActWorld* pWorld = pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
  uint32_t dwCount = 0;
  if (pWorld != nullptr) {
    for (CActData* pActor : pWorld->m_ActorList) {
      if (BombardEligible(area, pActor)) ++dwCount;
    }
  }
  if (dwCount < kBombardAimedCount) {
    const uint32_t dwDraw = RandomInt(kBombardAimedCount);
    // Fewer officers make a scattered shot likelier: with 10 eligible, a draw of 11 or more
    // scatters the shot and a draw of 10 or less aims it. From 30 officers on, the shot is aimed
    // without a draw.
    if (dwCount < dwDraw) {
      BombardShootAround(area, kBombardNearRadius);
      return;
    }
  }
  // Nobody to aim at (only when the draw was 0): nothing is fired.
  if (dwCount == 0) return;
  const uint32_t dwPick = dwCount < 2 ? 0 : RandomInt(dwCount);
  uint32_t dwSeen = 0;
  // A null world cannot reach this loop, since it leaves dwCount at 0. The same test in the same
  // list order as the count makes dwPick land on an eligible officer.
  for (CActData* pActor : pWorld->m_ActorList) {
    if (!BombardEligible(area, pActor)) continue;
    if (dwSeen++ == dwPick) {
      FireBombardShot(area, pActor->m_vPos);
      return;
    }
  }
}

}  // namespace

void ClearBombardArea(S_BOMBARD_AREA* pArea) {
  BombardStopSound(pArea);
  pArea->vCentre[0] = pArea->vCentre[1] = pArea->vCentre[2] = 0.0f;
  pArea->vCentre[3] = 1.0f;
  pArea->fYaw = pArea->fPitch = pArea->fDuration = pArea->fElapsed = 0.0f;
  pArea->wSideMask = 0;
}

void StartBombardArea(S_BOMBARD_AREA* pArea, float fDuration, uint16_t wSideMask, uint16_t wShotValue,
                      const float (&vCentre)[4], const float (&vSource)[4]) {
  if (pArea == nullptr) return;
  // A restart must not leave the earlier loop playing without a handle.
  BombardStopSound(pArea);
  for (int i = 0; i < 4; ++i) pArea->vCentre[i] = vCentre[i];
  // Yaw 0 points along +z. It is fixed here, so shots keep their direction when the centre moves
  // later.
  pArea->fYaw = std::atan2(vCentre[0] - vSource[0], vCentre[2] - vSource[2]);
  pArea->fPitch = kBombardPitch;
  pArea->fDuration = fDuration;
  pArea->fElapsed = 0.0f;
  pArea->wSideMask = wSideMask;
  pArea->wShotValue = wShotValue;
  pArea->fNearTimer = kBombardNearTime;
  pArea->fCloseTimer = kBombardFirstTime;
  pArea->fTargetTimer = kBombardFirstTime;
  pArea->hSound = 0;
  PlaySE3D(pArea->vCentre, kBombardSound, 0, &pArea->hSound, 1.0f, 0.0f);
}

void MoveBombardArea(S_BOMBARD_AREA* pArea, const float (&vCentre)[4]) {
  if (pArea == nullptr) return;
  for (int i = 0; i < 4; ++i) pArea->vCentre[i] = vCentre[i];
  if (pArea->hSound != 0 && IsSEPlaying(pArea->hSound)) MoveSE(pArea->hSound, pArea->vCentre);
}

void UpdateBombardArea(S_BOMBARD_AREA* pArea) {
  if (pArea == nullptr) return;
  const float s = GetActFrameStep();
  pArea->fElapsed += s;
  // The end is tested before the timers, so the step that passes the duration fires nothing.
  if (pArea->fElapsed > pArea->fDuration) {
    ClearBombardArea(pArea);
    return;
  }
  pArea->fNearTimer -= s;
  if (pArea->fNearTimer <= 0.0f) {
    // The timer reloads in full and drops the overshoot, so one update fires at most one near
    // shot. With a step of 4 it runs 6, 2, -2 and fires on every second update.
    pArea->fNearTimer = kBombardNearTime;
    BombardShootAround(*pArea, kBombardNearRadius);
  }
  pArea->fCloseTimer -= s;
  if (pArea->fCloseTimer <= 0.0f) {
    pArea->fCloseTimer = kBombardCloseTime;
    BombardShootAround(*pArea, kBombardCloseRadius);
  }
  pArea->fTargetTimer -= s;
  if (pArea->fTargetTimer > 0.0f) return;
  pArea->fTargetTimer = kBombardTargetTime;
  BombardTargetPass(*pArea);
}

void FireBombardShot(const S_BOMBARD_AREA& area, const float (&vTarget)[4]) {
  // The pitch is negative, so d is too, about -327, and the source lies behind the target against
  // the yaw. For a target at the origin and yaw 0 the source is (0, 1500, -327) and the direction
  // about (0, -0.98, 0.21).
  const float d = kBombardHeight / std::tan(area.fPitch);
  const float vSource[4] = {vTarget[0] + d * std::sin(area.fYaw), vTarget[1] + kBombardHeight,
                            vTarget[2] + d * std::cos(area.fYaw), vTarget[3]};
  const float vDelta[3] = {vTarget[0] - vSource[0], vTarget[1] - vSource[1], vTarget[2] - vSource[2]};
  const float fLength = std::sqrt(vDelta[0] * vDelta[0] + vDelta[1] * vDelta[1] + vDelta[2] * vDelta[2]);
  float vDir[4] = {0.0f, -1.0f, 0.0f, 0.0f};
  if (fLength >= kBombardMinLength) {
    for (int i = 0; i < 3; ++i) vDir[i] = vDelta[i] / fLength;
    vDir[3] = vTarget[3];
  }
  // The shot value rides as the shots' side; nothing is fired once the battle is decided.
  FireActorBullet(kBombardBulletType, area.wSideMask, area.wShotValue, vSource, vDir);
}
