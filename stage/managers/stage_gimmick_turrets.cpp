// Fixed turrets (kind 0x49) and the turret carts of kinds 0x4a and 0x4b. A turret,
// once started, waits a random time, picks an officer of another side, turns
// towards it, fires one timed projectile and waits again. A cart carries the same
// weapon round a closed route of 32 legs, standing at every route point; its body
// can be destroyed, which takes the whole cart out of the world.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "app/core/game_random.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_sound_services.h"
#include "engine/system/debug_print.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "engine/system/yaw_wrap.h"
#include "stage/world/opl.h"

namespace {

using zeb2::kPi;
// Turning rates per frame: the turret and the four-sided cart turret.
constexpr float kTurretTurnRate = kPi / 50.0f;
constexpr float kCartTurnRate = kPi / 100.0f;
// The wheels turn by this much per frame of driving.
constexpr float kWheelTurnRate = kPi / 100.0f;

constexpr uint32_t kSoundCartDrive = 242;
constexpr uint32_t kSoundTurretTurn = 247;
constexpr uint32_t kSoundLaunch = 251;

constexpr int32_t kTurretReload = 30;    // frames after a turret's shot
constexpr int32_t kCartReload = 120;     // frames after a cart's shot
constexpr int32_t kCartPointStop = 30;   // frames a cart stands at each route point
constexpr float kLaunchSpeed = 1000.0f;  // length of a projectile's vector
constexpr uint32_t kCartLaunchPoints = 4;
// A cart's launch point is chosen among those nearer than this.
constexpr float kLaunchPointReach = 10000.0f;

// The two cart routes: 33 points each, the last equal to the first; every leg runs
// along one axis.
constexpr uint32_t kRoutePointCount = 33;
constexpr uint32_t kRouteLegCount = kRoutePointCount - 1;
// Cart N starts at point 3N, so 10 is the last cart a route has a start for.
constexpr uint32_t kCartLastStart = (kRoutePointCount - 1) / 3;

struct S_ROUTE_POINT {
  float x, z;
};

constexpr float kafRouteHeight[CStageGimmickManager::kCartBlockCount] = {2900.0f, 3750.0f};

constexpr S_ROUTE_POINT kaRoute[CStageGimmickManager::kCartBlockCount][kRoutePointCount] = {
    {{27000, 13000}, {28000, 13000}, {28000, 14000}, {29000, 14000}, {29000, 13000}, {30000, 13000},
     {30000, 14000}, {32000, 14000}, {32000, 13000}, {33000, 13000}, {33000, 15000}, {31000, 15000},
     {31000, 16000}, {33000, 16000}, {33000, 17000}, {30000, 17000}, {30000, 18000}, {33000, 18000},
     {33000, 19000}, {30000, 19000}, {30000, 20000}, {33000, 20000}, {33000, 21000}, {27000, 21000},
     {27000, 20000}, {29000, 20000}, {29000, 17000}, {27000, 17000}, {27000, 16000}, {30000, 16000},
     {30000, 15000}, {27000, 15000}, {27000, 13000}},
    {{56000, 31000}, {59000, 31000}, {59000, 32000}, {57000, 32000}, {57000, 33000}, {59000, 33000},
     {59000, 35000}, {60000, 35000}, {60000, 31000}, {63000, 31000}, {63000, 33000}, {62000, 33000},
     {62000, 32000}, {61000, 32000}, {61000, 35000}, {62000, 35000}, {62000, 34000}, {63000, 34000},
     {63000, 36000}, {61000, 36000}, {61000, 37000}, {63000, 37000}, {63000, 38000}, {60000, 38000},
     {60000, 36000}, {57000, 36000}, {57000, 38000}, {56000, 38000}, {56000, 35000}, {58000, 35000},
     {58000, 34000}, {56000, 34000}, {56000, 31000}}};

S_VECTOR4 RoutePoint(uint32_t nBlock, uint32_t nPoint) {
  const S_ROUTE_POINT& p = kaRoute[nBlock][nPoint];
  return {p.x, kafRouteHeight[nBlock], p.z, 1.0f};
}

// Leg directions: 0 +x, 1 +z, 2 -x, 3 -z, from the leg's two points.
uint32_t LegDirection(uint32_t nBlock, uint32_t nLeg) {
  const S_ROUTE_POINT& a = kaRoute[nBlock][nLeg];
  const S_ROUTE_POINT& b = kaRoute[nBlock][nLeg + 1];
  if (b.x > a.x) return 0;
  if (b.z > a.z) return 1;
  if (b.x < a.x) return 2;
  return 3;
}

// One frame of a wait: true when the timer was already below 1 (the caller then sets
// the next wait), else it is counted down.
bool TimerRanOut(int32_t* pnTimer) {
  if (*pnTimer < 1) return true;
  --*pnTimer;
  return false;
}

// 60 to 179 frames, one draw of the game generator.
int32_t RandomDelay() { return 60 + static_cast<int32_t>(DrawRandom() % 120); }

// A yaw beyond two turns either way (only a damaged restore leaves one) is brought
// into one turn, a non-finite one taken as 0, so that every turn ends.
float BoundedYaw(float a) {
  if (std::fabs(a) <= 2.0f * kPi) return a;
  return std::isfinite(a) ? std::remainder(a, 2.0f * kPi) : 0.0f;
}

// One frame of turning towards the target yaw; true once it is reached. The
// difference is wrapped once into one turn. A four-sided turret folds it into a
// quarter turn first and so never turns more than 45 degrees for a shot; on reaching
// it faces the target with the nearest side. A plain turret takes the target yaw.
bool TurnTowards(float* pfYaw, float fTargetYaw, float fRate, bool bFourSided) {
  *pfYaw = BoundedYaw(*pfYaw);
  fTargetYaw = BoundedYaw(fTargetYaw);
  float d = WrapYaw(fTargetYaw - *pfYaw);
  if (bFourSided) {
    while (d > kPi / 4.0f) d -= kPi / 2.0f;
    while (d < -kPi / 4.0f) d += kPi / 2.0f;
  }
  if (std::fabs(d) >= fRate) {
    *pfYaw += d > 0.0f ? fRate : -fRate;
    return false;
  }
  *pfYaw = bFourSided ? *pfYaw + d : fTargetYaw;
  return true;
}

// The yaw that faces the target horizontally from the position; false (nothing
// written) when the target stands straight above or below, which has no direction.
bool YawTowards(const S_VECTOR4& vFrom, const S_VECTOR4& vTarget, float* pfYaw) {
  S_VECTOR4 d{vTarget.x - vFrom.x, 0.0f, vTarget.z - vFrom.z, 0.0f};
  if (d.x == 0.0f && d.z == 0.0f) return false;
  Vec4NormalizeXYZ(&d, &d);
  *pfYaw = Atan2f(d.x, d.z);
  return true;
}

void ToArray(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = v.w; }

uint32_t SideOf(const S_COLL_PIECE* pObject) {
  return pObject != nullptr && pObject->pGroup != nullptr ? pObject->pGroup->dwSide : 0u;
}

// The sides a shot of the side can hit: the two others.
uint32_t TargetMask(uint32_t dwSide) { return (dwSide < 32 ? 1u << dwSide : 0u) ^ 7u; }

// A body without a group entry has nothing to lose.
bool IsDestroyed(const S_COLL_PIECE* pBody) {
  return pBody != nullptr && pBody->pGroup != nullptr && pBody->pGroup->fHitPoints < 1.0f;
}

// Launch point i of the weapon's part, its stage-action point i: the position by the
// weapon's world matrix and the point's angle offsets; false without a part.
bool GetLaunchPoint(const S_COLL_PIECE* pWeapon, uint32_t nPoint, S_VECTOR4* pPosition, S_VECTOR4* pOffsets) {
  const COpl* pOpl = COpl::Get();
  if (pWeapon == nullptr || pOpl == nullptr || nPoint >= kCartLaunchPoints) return false;
  const S_OPL_PART* pPart = pOpl->GetPart(pWeapon->dwPart);
  if (pPart == nullptr) return false;
  Vec4Transform(pPosition, &pWeapon->mWorld, &pPart->avPoint[S_OPL_PART::kFirstActionPoint + nPoint]);
  if (pOffsets != nullptr) *pOffsets = pPart->avPoint[S_OPL_PART::kFirstActionAngles + nPoint];
  return true;
}

// One shot from launch point i along the weapon's angles plus the point's offsets,
// at the two sides other than the shooter's, with the launch sound.
void Fire(const S_COLL_PIECE* pWeapon, const S_VECTOR4& vAngles, uint32_t nPoint, uint32_t dwSide) {
  S_VECTOR4 vPosition, vOffsets;
  if (!GetLaunchPoint(pWeapon, nPoint, &vPosition, &vOffsets)) return;
  const float fPitch = vAngles.x + vOffsets.x;
  const float fYaw = vAngles.y + vOffsets.y;
  float fSinPitch, fCosPitch, fSinYaw, fCosYaw;
  SinCos(fPitch, &fSinPitch, &fCosPitch);
  SinCos(fYaw, &fSinYaw, &fCosYaw);
  const float afVector[4] = {kLaunchSpeed * fSinYaw * fCosPitch, -kLaunchSpeed * fSinPitch,
                             kLaunchSpeed * fCosYaw * fCosPitch, 0.0f};
  float afPosition[4];
  ToArray(vPosition, afPosition);
  AddTimedBulletRecord(afPosition, afVector, TargetMask(dwSide));
  PlaySEAt(kSoundLaunch, afPosition, nullptr, 1.0f, 0.0f, 0);
}

// Starts a looping sound at the position unless it already plays; the flag says
// whether it started.
void StartLoop(uint32_t dwSound, const S_VECTOR4& vPosition, uint32_t* phSound, uint8_t* pbSound) {
  if (*pbSound != 0) return;
  float afPosition[4];
  ToArray(vPosition, afPosition);
  *pbSound = PlaySEAt(dwSound, afPosition, phSound, 1.0f, 0.0f, 0) ? 1 : 0;
}

void StopLoop(uint32_t hSound, uint8_t* pbSound) {
  if (*pbSound == 0) return;
  StopSE(hSound);
  *pbSound = 0;
}

// An object placed by a manager takes a position and angles.
void Place(S_COLL_PIECE* pObject, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  if (pObject == nullptr) return;
  pObject->vAltPosition = vPosition;
  pObject->vAnimRotation = vAngles;
  RefreshStageObjectTransform(pObject);
}

// Where an object of a cart stands relative to the cart: its position within its
// placed group.
S_VECTOR4 PlacementOffset(const S_COLL_PIECE* pObject) {
  if (pObject == nullptr || pObject->pMember == nullptr) return {0.0f, 0.0f, 0.0f, 0.0f};
  const S_VECTOR4& v = pObject->pMember->vPosition;
  return {v.x, v.y, v.z, 0.0f};
}

S_VECTOR4 Add3(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }

void Remove(S_COLL_PIECE* pObject) {
  if (pObject != nullptr) pObject->dwKind = kStageKindRemoved;
}

}  // namespace

// ---- Registration ----

bool CStageGimmickManager::RegisterTurretObject(S_COLL_PIECE* pObject, uint32_t nTurret) {
  if (pObject == nullptr || m_pTurrets == nullptr || nTurret >= m_nTurretCount) return false;
  m_pTurrets[nTurret].m_pObject = pObject;
  return true;
}

bool CStageGimmickManager::RegisterCartObject(S_COLL_PIECE* pObject, uint32_t nBlock, uint32_t nCart) {
  if (pObject == nullptr || nBlock >= kCartBlockCount || m_apCarts[nBlock] == nullptr ||
      nCart >= m_anCartCount[nBlock]) {
    return false;
  }
  if (nCart > kCartLastStart) {
    zeb2::DebugPrintf("CStageGimmickManager: cart %u of block %u has no start on its route; refused\n", nCart,
                      nBlock);
    return false;
  }
  S_GIMMICK_CART& cart = m_apCarts[nBlock][nCart];
  switch (pObject->dwType) {
    case 6:
      cart.m_pBody = pObject;
      cart.m_nRouteIndex = 3 * nCart;
      cart.m_vPosition = RoutePoint(nBlock, 3 * nCart);
      return true;
    case 7:
      cart.m_pTurret = pObject;
      return true;
    case 8:
      cart.m_pWheels = pObject;
      return true;
    default:
      return false;
  }
}

// ---- Turrets ----

void CStageGimmickManager::StepTurret(uint32_t nTurret) {
  if (m_pTurrets == nullptr || nTurret >= m_nTurretCount) return;
  S_GIMMICK_TURRET& t = m_pTurrets[nTurret];
  S_COLL_PIECE* pObject = t.m_pObject;
  if (pObject == nullptr) return;
  switch (t.m_nState) {
    case 0:
      t.m_nTimer = RandomDelay() / 2;
      t.m_vAngles = pObject->vBaseRotation;
      Place(pObject, pObject->vPosition, t.m_vAngles);
      break;
    case 1:
      if (TimerRanOut(&t.m_nTimer)) t.m_nState = 2, t.m_nTimer = 0;
      break;
    case 2: {
      // A target near the turret itself.
      float afTarget[4];
      ToArray(pObject->vPosition, afTarget);
      if (!PickOfficerFromRandomStart(SideOf(pObject), afTarget)) {
        t.m_nState = 1;
        t.m_nTimer = RandomDelay() / 2;
        break;
      }
      t.m_vTarget = {afTarget[0], afTarget[1], afTarget[2], afTarget[3]};
      t.m_nState = 3;
      if (!YawTowards(pObject->vPosition, t.m_vTarget, &t.m_fTargetYaw)) t.m_fTargetYaw = t.m_vAngles.y;
      StartLoop(kSoundTurretTurn, pObject->vPosition, &t.m_hSound, &t.m_bSound);
      break;
    }
    case 3:
      if (TurnTowards(&t.m_vAngles.y, t.m_fTargetYaw, kTurretTurnRate, false)) {
        t.m_nState = 4;
        t.m_nTimer = 0;
        StopLoop(t.m_hSound, &t.m_bSound);
      }
      Place(pObject, pObject->vPosition, t.m_vAngles);
      break;
    case 4:
      if (TimerRanOut(&t.m_nTimer)) {
        t.m_nState = 5;
        t.m_nTimer = kTurretReload;
        Fire(pObject, t.m_vAngles, 0, SideOf(pObject));
      }
      break;
    case 5:
      if (TimerRanOut(&t.m_nTimer)) t.m_nState = 1, t.m_nTimer = RandomDelay() / 2;
      break;
    default:  // 6: stopped
      break;
  }
}

bool CStageGimmickManager::RunTurrets(uint32_t b) {
  if (m_pTurrets == nullptr || m_nTurretCount == 0) return false;
  if (b == 0) {
    if (m_pTurrets[0].m_nState != 0) return false;
    for (uint32_t i = 0; i < m_nTurretCount; ++i) m_pTurrets[i].m_nState = 1;
    return true;
  }
  if (b == 1) {
    if (m_pTurrets[0].m_nState == 6) return false;
    for (uint32_t i = 0; i < m_nTurretCount; ++i) {
      m_pTurrets[i].m_nState = 6;
      StopLoop(m_pTurrets[i].m_hSound, &m_pTurrets[i].m_bSound);
    }
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestTurrets(uint32_t b) const {
  if (m_pTurrets == nullptr || m_nTurretCount == 0) return false;
  const int32_t nState = m_pTurrets[0].m_nState;
  if (b == 0) return nState >= 1 && nState <= 5;
  if (b == 1) return nState == 6;
  return false;
}

// ---- Carts ----

void CStageGimmickManager::StepCart(uint32_t nBlock, uint32_t nCart, float fSpeed) {
  if (nBlock >= kCartBlockCount || m_apCarts[nBlock] == nullptr || nCart >= m_anCartCount[nBlock]) return;
  S_GIMMICK_CART& c = m_apCarts[nBlock][nCart];
  S_COLL_PIECE* pBody = c.m_pBody;
  if (pBody == nullptr) return;

  if (c.m_nState <= 6 && IsDestroyed(pBody)) c.m_nState = 7;

  switch (c.m_nState) {
    case 0:
      c.m_nTimer = RandomDelay();
      c.m_vVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
      if (c.m_pTurret != nullptr) c.m_vTurretAngles = c.m_pTurret->vBaseRotation;
      Place(pBody, pBody->vPosition, pBody->vBaseRotation);
      if (c.m_pTurret != nullptr) Place(c.m_pTurret, c.m_pTurret->vPosition, c.m_vTurretAngles);
      if (c.m_pWheels != nullptr) Place(c.m_pWheels, c.m_pWheels->vPosition, c.m_vWheelAngles);
      c.m_nState = 1;
      break;
    case 1:  // waits for its block's command
      break;
    case 2:
      TurnTowards(&c.m_vTurretAngles.y, c.m_fTargetYaw, kCartTurnRate, true);
      if (TimerRanOut(&c.m_nTimer)) c.m_nState = 3, c.m_nTimer = 0;
      break;
    case 3: {
      // A target near where the cart stands now.
      float afTarget[4];
      ToArray(c.m_vPosition, afTarget);
      if (!PickOfficerFromRandomStart(SideOf(pBody), afTarget)) {
        c.m_nState = 2;
        c.m_nTimer = RandomDelay();
        break;
      }
      c.m_vTarget = {afTarget[0], afTarget[1], afTarget[2], afTarget[3]};
      c.m_nState = 4;
      if (!YawTowards(pBody->vAltPosition, c.m_vTarget, &c.m_fTargetYaw)) c.m_fTargetYaw = c.m_vTurretAngles.y;
      break;
    }
    case 4:
      if (TurnTowards(&c.m_vTurretAngles.y, c.m_fTargetYaw, kCartTurnRate, true)) c.m_nState = 5, c.m_nTimer = 0;
      break;
    case 5:
      if (TimerRanOut(&c.m_nTimer)) {
        c.m_nState = 6;
        c.m_nTimer = kCartReload;
        uint32_t nBest = 0;
        float fBest = kLaunchPointReach;
        for (uint32_t i = 0; i < kCartLaunchPoints; ++i) {
          S_VECTOR4 vPoint;
          if (!GetLaunchPoint(c.m_pTurret, i, &vPoint, nullptr)) break;
          const float fDistance = Vec3Distance(&vPoint, &c.m_vTarget);
          if (fDistance < fBest) fBest = fDistance, nBest = i;
        }
        Fire(c.m_pTurret, c.m_vTurretAngles, nBest, SideOf(pBody));
        c.m_fTargetYaw = 0.0f;
      }
      break;
    case 6:
      if (TimerRanOut(&c.m_nTimer)) c.m_nState = 2, c.m_nTimer = RandomDelay();
      break;
    case 7:
      c.m_vVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
      Remove(c.m_pTurret);
      Remove(pBody);
      Remove(c.m_pWheels);
      c.m_nState = 8;
      StopLoop(c.m_hSound, &c.m_bSound);
      break;
    default:  // 8: out of the battle
      break;
  }

  if (c.m_nState < 2 || c.m_nState > 6) return;

  // Driving: stand at a route point, else run along the current leg.
  const S_VECTOR4 vPrevious = c.m_vPosition;
  if (c.m_nStopWait > 0) {
    --c.m_nStopWait;
  } else {
    const uint32_t nLeg = c.m_nRouteIndex % kRouteLegCount;
    const S_VECTOR4 vEnd = RoutePoint(nBlock, nLeg + 1);
    if (Vec3Distance(&c.m_vPosition, &vEnd) < fSpeed) {
      c.m_vPosition = vEnd;
      c.m_nRouteIndex = (nLeg + 1) % kRouteLegCount;
      c.m_nStopWait = kCartPointStop;
    } else {
      S_VECTOR4& w = c.m_vWheelAngles;
      switch (LegDirection(nBlock, nLeg)) {
        case 0: c.m_vPosition.x += fSpeed, w.z -= kWheelTurnRate, w.x = 0.0f; break;
        case 1: c.m_vPosition.z += fSpeed, w.x += kWheelTurnRate, w.z = 0.0f; break;
        case 2: c.m_vPosition.x -= fSpeed, w.z += kWheelTurnRate, w.x = 0.0f; break;
        default: c.m_vPosition.z -= fSpeed, w.x -= kWheelTurnRate, w.z = 0.0f; break;
      }
    }
  }
  c.m_vVelocity = {c.m_vPosition.x - vPrevious.x, c.m_vPosition.y - vPrevious.y, c.m_vPosition.z - vPrevious.z,
                   0.0f};
  Place(pBody, Add3(c.m_vPosition, PlacementOffset(pBody)), pBody->vBaseRotation);
  Place(c.m_pTurret, Add3(c.m_vPosition, PlacementOffset(c.m_pTurret)), c.m_vTurretAngles);
  Place(c.m_pWheels, Add3(c.m_vPosition, PlacementOffset(c.m_pWheels)), c.m_vWheelAngles);
}

bool CStageGimmickManager::RunCarts(uint32_t nBlock, uint32_t b) {
  if (nBlock >= kCartBlockCount || m_apCarts[nBlock] == nullptr || m_anCartCount[nBlock] == 0) return false;
  S_GIMMICK_CART* pCarts = m_apCarts[nBlock];
  if (b == 0) {
    for (uint32_t i = 0; i < m_anCartCount[nBlock]; ++i) {
      S_GIMMICK_CART& c = pCarts[i];
      if (c.m_nState != 1) continue;
      c.m_nState = 2;
      StartLoop(kSoundCartDrive, c.m_vPosition, &c.m_hSound, &c.m_bSound);
    }
    return true;
  }
  if (b == 1) {
    for (uint32_t i = 0; i < m_anCartCount[nBlock]; ++i) {
      S_GIMMICK_CART& c = pCarts[i];
      if (c.m_nState == 8) continue;
      c.m_vVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
      c.m_nState = 8;
      StopLoop(c.m_hSound, &c.m_bSound);
    }
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestCarts(uint32_t nBlock, uint32_t b) const {
  if (nBlock >= kCartBlockCount || m_apCarts[nBlock] == nullptr || m_anCartCount[nBlock] == 0) return false;
  const S_GIMMICK_CART* pCarts = m_apCarts[nBlock];
  if (b == 0) {
    for (uint32_t i = 0; i < m_anCartCount[nBlock]; ++i) {
      if (pCarts[i].m_nState >= 2 && pCarts[i].m_nState <= 6) return true;
    }
    return false;
  }
  if (b == 1) {
    for (uint32_t i = 0; i < m_anCartCount[nBlock]; ++i) {
      if (pCarts[i].m_nState != 8) return false;
    }
    return true;
  }
  return false;
}
