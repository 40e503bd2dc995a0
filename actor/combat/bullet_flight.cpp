// The bullet world's flight, ground and stage tests, endings and emitters. The pool,
// its records and the launch live in actor/bullets; the flight reads the ground
// queries, the stage, the model entries and the damage rules, so it sits with the
// combat code.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/combat/calc_damage.h"
#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/motion/act_foot_ik.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_sound_services.h"
#include "stage/collision/cell_maps.h"
#include "stage/stage_coll_world.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "view/core/camera_math.h"
#include "view/terrain/landscape.h"

namespace {

// Flies the live bullets one step per frame and decides how each one ends. CBulletWorld::Update
// steps the emitters, gathers hit candidates, then walks m_Live: CBullet::Move advances a bullet,
// TestStageHits checks stage objects and ground along the segment from m_vPrevPos to m_vPos, and
// the actor test follows. Endings decided here go through EndBullet, which may launch a follow-up
// bullet before it releases the old one. Rocks take their own path, bouncing through BounceRock
// until bit 0 of m_bRockState switches them from flying to rolling.
constexpr float kFlightEpsilon = 0.0000119209f;
constexpr float kFlightWorldLimit = 96000.0f;
constexpr float kFlightCellSize = 250.0f;
constexpr float kFlightRollSpeedCap = 20.0f;
constexpr float kFlightBounceKeep = 0.45f;
constexpr float kFlightRollBelow = 6.0f;
constexpr uint32_t kFlightMaxReflections = 8;
// A walk looks at no more slots than this in one frame, so rows whose follow-ups end at
// once into each other cannot hold the frame; the rest fly on the next frame.
constexpr uint32_t kFlightMaxVisits = CBulletWorld::kBulletCount * 10;

S_VECTOR4 FlightVec(const float (&v)[4]) { return S_VECTOR4{v[0], v[1], v[2], v[3]}; }

bool FlightIsRock(uint32_t dwType) { return dwType >= kBulletTypeRockSmall && dwType <= kBulletTypeRockLarge; }
// Gives 50 for kBulletTypeRockSmall and 100 for the type after it. The subtraction is unsigned, so
// the type must have passed FlightIsRock first.
float FlightRockRadius(uint32_t dwType) { return 50.0f * static_cast<float>(dwType - kBulletTypeRockSmall + 1); }

bool FlightNearGround() { return g_pLandscape != nullptr; }

// Quaternion product a * b, (x, y, z, w).
void FlightQuatMul(const float (&a)[4], const float (&b)[4], float (&out)[4]) {
  // The product is built in a local array, so out may be the same array as a or b.
  const float r[4] = {
      a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
      a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
      a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
      a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2],
  };
  std::memcpy(out, r, sizeof(r));
}

// Turns a rock's roll quaternion by the angle about the axis up x (vx, 0, vz), the axis
// taken into the rock's own frame.
void FlightRoll(CBullet* b, float fAngle) {
  if (fAngle == 0.0f) return;
  const float vx = b->m_vVelocity[0];
  const float vz = b->m_vVelocity[2];
  const float fHorizontal = std::sqrt(vx * vx + vz * vz);
  if (fHorizontal < kFlightEpsilon) return;
  // This is the horizontal axis at right angles to the travel, so the rock turns along its path. A
  // rock without horizontal speed has no such axis and has returned above.
  const float axis[4] = {vz / fHorizontal, 0.0f, -vx / fHorizontal, 0.0f};
  // Into the rock's frame: conj(q) * axis * q.
  const float (&q)[4] = b->m_qRoll;
  const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
  float t[4];
  float local[4];
  FlightQuatMul(conj, axis, t);
  FlightQuatMul(t, q, local);
  const float s = std::sin(fAngle * 0.5f);
  const float turn[4] = {local[0] * s, local[1] * s, local[2] * s, std::cos(fAngle * 0.5f)};
  float out[4];
  FlightQuatMul(q, turn, out);
  const float fLen = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
  // A degenerate product leaves the old quaternion in place; otherwise dividing by the length
  // stops rounding errors from building up over many turns.
  if (fLen < kFlightEpsilon || !std::isfinite(fLen)) return;
  for (int i = 0; i < 4; ++i) b->m_qRoll[i] = out[i] / fLen;
}

void FlightGravity(CBullet* b, uint32_t dwFlags) {
  // Gravity takes a fixed 1 or 0.5 per call and FlightAdvance adds the whole velocity, while a
  // bullet's age grows by GetActFrameStep. Gravity is applied first: a vertical speed of 10
  // becomes 9, and the bullet then rises by 9.
  if ((dwFlags & kBulletFlagGravity) != 0) b->m_vVelocity[1] -= (dwFlags & kBulletFlagHalfGravity) != 0 ? 0.5f : 1.0f;
}

void FlightAdvance(CBullet* b) {
  for (int i = 0; i < 3; ++i) b->m_vPos[i] += b->m_vVelocity[i];
}

// Inside the battlefield and its first cell map; true while the near ground exists.
bool FlightInBounds(const CBullet* b) {
  if (!FlightNearGround()) return true;
  const float x = b->m_vPos[0];
  const float y = b->m_vPos[1];
  const float z = b->m_vPos[2];
  // Written as a negated condition so that a NaN position counts as outside.
  if (!(x >= 0.0f && x < kFlightWorldLimit && z >= 0.0f && z < kFlightWorldLimit && y >= 0.0f)) return false;
  if (g_pCellMaps == nullptr || g_pCellMaps->GetWidth() == 0 || g_pCellMaps->GetHeight() == 0) return true;
  const float fColumn = std::floor(x / kFlightCellSize);
  const float fRow = std::floor(z / kFlightCellSize);
  // The last column and row count as outside: with a width of 384 cells, x must stay below 383 *
  // 250 = 95750.
  return fColumn < static_cast<float>(g_pCellMaps->GetWidth() - 1) &&
         fRow < static_cast<float>(g_pCellMaps->GetHeight() - 1);
}

void FlightGroundSound(const CBullet* b) {
  if (b->m_pData != nullptr && b->m_pData->bySound < 245) PlaySEAt(b->m_pData->bySound, b->m_vPos, nullptr, 1.0f, 0.0f, 0);
}

// Mirrors the path beyond the hit point in the plane; the new velocity runs along the
// mirrored part with 0.45 of the speed. False (nothing written) when the normal or the
// mirrored part is too short to say.
bool FlightReflect(const S_VECTOR4& vHit, const S_VECTOR4& vNormal, const float (&vPos)[4], float fSpeed,
                   float (&vNewPos)[4], float (&vNewVel)[4]) {
  // With normal (0, 1, 0) and a position (3, -4, 0) past the hit, the mirrored part is (3, 4, 0).
  // Its length is 5, so a speed of 10 becomes 4.5 and the velocity (2.7, 3.6, 0). The fourth
  // velocity component is left to the caller.
  const float n[3] = {vNormal.x, vNormal.y, vNormal.z};
  const float fNormal = FlightLength3(n);
  if (!(fNormal >= kFlightEpsilon)) return false;
  const float u[3] = {n[0] / fNormal, n[1] / fNormal, n[2] / fNormal};
  const float d[3] = {vPos[0] - vHit.x, vPos[1] - vHit.y, vPos[2] - vHit.z};
  const float fDot = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
  const float m[3] = {d[0] - 2.0f * fDot * u[0], d[1] - 2.0f * fDot * u[1], d[2] - 2.0f * fDot * u[2]};
  const float fMirror = FlightLength3(m);
  if (!(fMirror >= kFlightEpsilon)) return false;
  const float fNew = fSpeed * kFlightBounceKeep;
  for (int i = 0; i < 3; ++i) {
    vNewPos[i] = (&vHit.x)[i] + m[i];
    vNewVel[i] = m[i] / fMirror * fNew;
  }
  vNewPos[3] = vPos[3];
  return true;
}

}  // namespace

// --- a bullet's own steps ----------------------------------------------------------------

bool CBullet::Move() {
  // Returning true asks Update to end the bullet. Age is tested before it grows, so a bullet still
  // flies the step on which it reaches its life and ends on the next one.
  if (m_fAge >= m_fLife) return true;
  // Only owner numbers in the actor range tie a bullet to a living actor; a bullet with any other
  // owner flies on without this test.
  if (m_nOwner >= 0 && m_nOwner < kBulletActorCount && FindLiveActorByNumber(static_cast<uint32_t>(m_nOwner)) == nullptr) {
    return true;
  }
  m_fAge += GetActFrameStep();
  // The old position must be saved before any movement, because the stage tests sweep from
  // m_vPrevPos to m_vPos.
  std::memcpy(m_vPrevPos, m_vPos, sizeof(m_vPos));
  const uint32_t dwFlags = GetFlags();

  if ((dwFlags & kBulletOnNode) != 0) {
    // A bullet riding a model node ends as soon as its model, node or matrix is unavailable. While
    // it rides, the node alone sets its position, and neither velocity nor the bounds test
    // applies.
    if (m_pModel == nullptr || m_cNode < 0 || !TestModelObjectFlagBit1(&m_pModel->m_Model)) return true;
    const S_MATRIX44* pNode = CModelObjectPair(m_pModel).GetNodeMatrix(static_cast<uint32_t>(m_cNode));
    if (pNode == nullptr) return true;
    m_vPos[0] = pNode->m[12];
    m_vPos[1] = pNode->m[13];
    m_vPos[2] = pNode->m[14];
    if ((dwFlags & kBulletNodeAngles) != 0) FlightAnglesOf(&pNode->m[8], m_vAngles);
    return false;
  }

  if ((dwFlags & kBulletStationary) != 0) {
    if (m_bGroundKind != 0x3f) {
      // A temporary actor base carries just the ship slot, to borrow GetPositionOnShip. A
      // stationary bullet thus follows the ship it lies on and turns with it; ground kind 0x3f
      // skips this.
      CActBase carrier;
      carrier.m_bShipSlot = m_bGroundKind;
      float vOut[4];
      float fYawChange = 0.0f;
      if (carrier.GetPositionOnShip(m_vPos, vOut, &fYawChange)) {
        std::memcpy(m_vPos, vOut, sizeof(vOut));
        m_vAngles[1] = FlightWrap(m_vAngles[1] + fYawChange);
      }
    }
    return false;
  }

  if (FlightIsRock(m_wType)) {
    const float fRadius = FlightRockRadius(m_wType);
    if ((m_bRockState & 1) == 0) {
      FlightGravity(this, dwFlags);
      FlightAdvance(this);
      // In the air the rock turns by m_fSpin, which BounceRock sets from the speed after a bounce;
      // on the ground the turn follows the actual horizontal speed. Both are divided by the
      // radius, so larger rocks turn more slowly.
      FlightRoll(this, -m_fSpin / fRadius);
      if ((dwFlags & kBulletFlagGravity) != 0) FlightAnglesOf(m_vVelocity, m_vAngles);
    } else {
      FlightAdvance(this);
      FlightRoll(this, -std::sqrt(m_vVelocity[0] * m_vVelocity[0] + m_vVelocity[2] * m_vVelocity[2]) / fRadius);
      S_VECTOR4 vNormal{};
      // A rolling rock is set on the ground each step with its centre one radius above it. The
      // normal's horizontal part then pushes it downhill, which affects the position from the next
      // step on.
      m_vPos[1] = GetGroundHeightMasked(FlightVec(m_vPos), &vNormal) + fRadius;
      m_vVelocity[0] += vNormal.x * 0.7f;
      m_vVelocity[2] += vNormal.z * 0.7f;
      const float fHorizontal = std::sqrt(m_vVelocity[0] * m_vVelocity[0] + m_vVelocity[2] * m_vVelocity[2]);
      if (fHorizontal > kFlightRollSpeedCap) {
        // Caps the horizontal speed and keeps its direction: (30, 40) has length 50, so the scale
        // is 0.4 and the result (12, 16).
        const float fScale = kFlightRollSpeedCap / fHorizontal;
        for (float& f : m_vVelocity) f *= fScale;
      }
      if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->UpdateBulletEffect(this);
    }
  } else {
    FlightGravity(this, dwFlags);
    // Clearing the vertical speed after gravity keeps a flat bullet at its height even when its
    // row has the gravity flag.
    if ((dwFlags & kBulletFlat) != 0) m_vVelocity[1] = 0.0f;
    FlightAdvance(this);
    if ((dwFlags & kBulletFlagGravity) != 0) FlightAnglesOf(m_vVelocity, m_vAngles);
  }
  return !FlightInBounds(this);
}

// Returns true when the rock should end, false when it goes on with the position and velocity set
// here.
bool CBullet::BounceRock(const S_VECTOR4& vHit, const S_VECTOR4& vNormal) {
  const float fSpeed = FlightLength3(m_vVelocity);
  if ((m_bRockState & 1) != 0) {
    if (!(fSpeed >= kFlightEpsilon)) return true;
    const float fDot = (vNormal.x * m_vVelocity[0] + vNormal.y * m_vVelocity[1] + vNormal.z * m_vVelocity[2]) / fSpeed;
    // A rolling rock ends only when it runs into a surface within about 45 degrees of head-on; a
    // shallower contact lets it roll on.
    return fDot < -0.7f;
  }
  // Nearly level ground, within about 5 degrees, ends a flying rock at once, so only slopes and
  // walls make it bounce.
  if (vNormal.y > 0.996f) return true;

  // The flight is worked in the rock's lowest point, where the ground test met it.
  const float fRadius = FlightRockRadius(m_wType);
  float vPos[4] = {m_vPos[0], m_vPos[1] - fRadius, m_vPos[2], m_vPos[3]};
  float vVel[4] = {m_vVelocity[0], m_vVelocity[1], m_vVelocity[2], m_vVelocity[3]};
  S_VECTOR4 vLastNormal = vNormal;
  float vNewPos[4];
  float vNewVel[4];
  if (FlightReflect(vHit, vNormal, vPos, fSpeed, vNewPos, vNewVel)) {
    vNewVel[3] = vVel[3];
    std::memcpy(vPos, vNewPos, sizeof(vPos));
    std::memcpy(vVel, vNewVel, sizeof(vVel));
    const S_VECTOR4 vFrom{m_vPrevPos[0], m_vPrevPos[1] - fRadius, m_vPrevPos[2], m_vPrevPos[3]};
    // Further ground on the mirrored path reflects it again, a bounded number of times.
    for (uint32_t n = 1; n < kFlightMaxReflections && vVel[1] >= 1.0f; ++n) {
      S_VECTOR4 vHit2{};
      S_VECTOR4 vNormal2{};
      if (!IntersectSegmentWithGround(vFrom, FlightVec(vPos), &vHit2, &vNormal2)) break;
      // Each further reflection keeps 0.45 of the speed the last one left, so 20 falls to 9 and
      // then to about 4. The loop adds at most seven to the first, and stops once the upward speed
      // is below 1.
      if (!FlightReflect(vHit2, vNormal2, vPos, FlightLength3(vVel), vNewPos, vNewVel)) break;
      vNewVel[3] = vVel[3];
      std::memcpy(vPos, vNewPos, sizeof(vPos));
      std::memcpy(vVel, vNewVel, sizeof(vVel));
      vLastNormal = vNormal2;
    }
  }
  if (vVel[1] < 1.0f) {
    // A rock that is no longer rising may have its lowest point under the ground, so it is lifted
    // to the surface before the radius is added back.
    const float fGround = GetGroundHeightMasked(FlightVec(vPos));
    if (fGround > vPos[1]) vPos[1] = fGround;
  }
  m_vPos[0] = vPos[0];
  m_vPos[1] = vPos[1] + fRadius;
  m_vPos[2] = vPos[2];
  std::memcpy(m_vVelocity, vVel, sizeof(vVel));
  m_fSpin = FlightWrap(FlightLength3(vVel));
  // The speed away from the last surface decides between another flight and rolling. A head-on hit
  // at 13 leaves 5.85 and starts the roll, while one at 14 leaves 6.3 and keeps the rock in the
  // air.
  if (vLastNormal.x * vVel[0] + vLastNormal.y * vVel[1] + vLastNormal.z * vVel[2] < kFlightRollBelow) {
    m_bRockState |= 1;
    m_vVelocity[1] = 0.0f;
  }
  return false;
}

// --- the world's steps -------------------------------------------------------------------

void CBulletWorld::Update(CModelObj* pFirst, CModelObj* pEnd) {
  for (S_BULLET_EMITTER& e : m_aEmitters) {
    if (e.m_bActive != 0) StepTimedRecord(&e);
  }
  GatherHitCandidates(pFirst, pEnd);
  uint32_t dwSlot = 0;
  // The slot index advances only past a bullet that survives its step. After an ending the same
  // slot is read again, which relies on m_Live.Remove filling the gap, and a null entry marks the
  // end of the list.
  for (uint32_t dwVisits = 0; dwVisits < kFlightMaxVisits; ++dwVisits) {
    CBullet* b = m_Live[dwSlot];
    if (b == nullptr) break;
    if (b->Move()) {
      EndBullet(b, false);
      continue;
    }
    const uint32_t dwFlags = b->GetFlags();
    if ((dwFlags & kBulletNoHits) == 0) {
      // Stationary bullets skip the stage test but still go through the actor test.
      if ((dwFlags & kBulletStationary) == 0 && TestStageHits(b)) continue;
      if (TestActorHits(b, pFirst, pEnd)) continue;
    }
    ++dwSlot;
  }
  m_Candidates.bValid = false;
}

bool CBulletWorld::TestStageHits(CBullet* b) {
  const uint32_t dwFlags = b->GetFlags();
  // This comes before the segment is built, so the ground test below sees the corrected position.
  if ((dwFlags & kBulletOnGround) != 0) FlightPutOnGround(b);

  // Hitting a stage object does not end the bullet: it deals its damage and flies on to the ground
  // test.
  if ((dwFlags & kBulletHitsObjects) != 0 && FlightNearGround()) TestStageObjectHits(b);

  const bool bRock = FlightIsRock(b->m_wType);
  // Rocks are tested at their lowest point, one radius below the centre; BounceRock works from the
  // same point.
  const float fDrop = bRock ? FlightRockRadius(b->m_wType) : 0.0f;
  const S_VECTOR4 vFrom{b->m_vPrevPos[0], b->m_vPrevPos[1] - fDrop, b->m_vPrevPos[2], b->m_vPrevPos[3]};
  const S_VECTOR4 vTo{b->m_vPos[0], b->m_vPos[1] - fDrop, b->m_vPos[2], b->m_vPos[3]};
  S_VECTOR4 vHit{};
  S_VECTOR4 vNormal{};
  if (!IntersectSegmentWithGround(vFrom, vTo, &vHit, &vNormal)) return false;
  if (bRock) {
    if (!b->BounceRock(vHit, vNormal)) return false;
  } else if ((dwFlags & kBulletOnGround) != 0) {
    // A bullet that follows the ground ends only on a slope steeper than about 30 degrees, where
    // the normal's y drops below 0.866.
    if (!(vNormal.y < 0.866f)) return false;
  } else {
    // The bullet is moved to the impact point first, because EndBullet places the follow-up and
    // the leftover piece at m_vPos.
    b->m_vPos[0] = vHit.x;
    b->m_vPos[1] = vHit.y;
    b->m_vPos[2] = vHit.z;
  }
  FlightGroundSound(b);
  EndBullet(b, true);
  return true;
}

void CBulletWorld::TestStageObjectHits(CBullet* b) {
  S_COLL_PIECE* pObject = nullptr;
  if (!StageCollTestAttackLine(FlightVec(b->m_vPrevPos), FlightVec(b->m_vPos), &pObject) &&
      !StageCollTestAttackLine(FlightVec(b->m_vPos), FlightVec(b->m_vPrevPos), &pObject)) {
    return;
  }
  // Only the last damaged object is remembered, so a bullet does not strike the same object on
  // successive frames, yet can strike it again after damaging another in between.
  if (pObject == nullptr || pObject == b->m_pLastObject) return;
  const float vPoint[4] = {(b->m_vPrevPos[0] + b->m_vPos[0]) * 0.5f, (b->m_vPrevPos[1] + b->m_vPos[1]) * 0.5f,
                           (b->m_vPrevPos[2] + b->m_vPos[2]) * 0.5f, b->m_vPrevPos[3]};
  const S_ATTACK_ROW* pRecord = &b->m_pData->attack;
  // A launch record with flag bit 26 replaces the bullet row's own attack for the damage; the
  // spark below is still read from the row.
  if (b->m_pRecord != nullptr && (b->m_pRecord->adwFlags[0] & (1u << 26)) != 0) pRecord = b->m_pRecord;
  const bool bOwned = b->m_nOwner >= 0 && b->m_nOwner < kBulletActorCount;
  CActData* pShooter = bOwned ? FindLiveActorByNumber(static_cast<uint32_t>(b->m_nOwner)) : nullptr;
  if (!CanDamageStageObject(pObject, pShooter, b->m_bSideMask)) return;
  // The weapon-hit damage needs its attacker; a bullet without one (a gimmick's) deals
  // the quarter of its damage byte, clamped as every hit is.
  float fDamage = 0.0f;
  if (pShooter != nullptr) {
    CCalcDamage damage;
    damage.InitForWeaponHit(0, pRecord, pShooter);
    fDamage = damage.m_fDamage;
  } else {
    // A damage byte of 40 gives 10 before the clamp. The siege doubling comes after it.
    fDamage = std::clamp(pRecord->aHit[0].byBaseDamage * 0.25f, kDamageMin, kDamageMax);
  }
  if ((b->GetFlags() & kBulletSiegeDouble) != 0) fDamage *= 2.0f;
  S_VECTOR4 vDirection{};
  const float fSpeed = FlightLength3(b->m_vVelocity);
  // A bullet with almost no speed passes a zero direction, which avoids dividing by zero.
  if (fSpeed >= kFlightEpsilon) {
    vDirection = {b->m_vVelocity[0] / fSpeed, b->m_vVelocity[1] / fSpeed, b->m_vVelocity[2] / fSpeed, 0.0f};
  }
  HitStageObjectFrom(pObject, fDamage, vDirection);
  if (IActorEffectServices* pEffects = GetActorEffectServices()) {
    if (b->m_pData->attack.abyHitSpark[0] != 0xff) pEffects->PlayStageObjectSpark(pObject, b->m_pData->attack.abyHitSpark[0], vPoint);
    pEffects->SpawnHitImpactEffect(pObject, 0, vPoint);
  }
  b->m_pLastObject = pObject;
}

void CBulletWorld::EndBullet(CBullet* b, bool bHit) {
  // The active flag makes a repeated call for the same bullet do nothing.
  if (b == nullptr || b->m_bActive == 0) return;
  if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->StopBulletEffects(b);
  const uint32_t dwFlags = b->GetFlags();
  int32_t nFollow = -1;
  // With the early flag the follow-up appears only if the bullet ended before its life ran out;
  // one that expired has an age of at least its life and leaves none.
  if ((dwFlags & kBulletFollowUp) != 0 && ((dwFlags & kBulletFollowUpEarly) == 0 || b->m_fAge < b->m_fLife)) {
    nFollow = b->m_pData->byFollowUp;
  }
  if (bHit) {
    // An arrow that hit turns into its landed type, whatever follow-up its row names.
    if (b->m_wType == kBulletTypeArrowA) nFollow = kBulletTypeLandedA;
    if (b->m_wType == kBulletTypeArrowB || b->m_wType == kBulletTypeArrowC) nFollow = kBulletTypeLandedB;
  }
  if (nFollow >= 0) {
    if (const S_BULLET_DATA_ROW* pRow = GetBulletData(static_cast<uint32_t>(nFollow))) {
      S_BULLET_LAUNCH launch;
      launch.nOwner = b->m_nOwner;
      launch.dwSideMask = b->m_bSideMask;
      // The launch points into the old bullet, which is one reason why b is released only at the
      // end of this method.
      launch.pGroundKind = &b->m_bGroundKind;
      launch.pModel = b->m_pModel;
      launch.nNode = b->m_cNode;
      launch.bOwnerFlag = b->m_bOwnerFlag;
      launch.fShapeYaw = b->m_fShapeYaw;
      launch.dwSide = b->m_bSide;
      std::memcpy(launch.vPos, b->m_vPos, sizeof(launch.vPos));
      std::memcpy(launch.vPrevPos, b->m_vPrevPos, sizeof(launch.vPrevPos));
      float vVelocity[4] = {};
      if ((dwFlags & kBulletStationary) == 0) std::memcpy(vVelocity, b->m_vVelocity, sizeof(vVelocity));
      CreateBullet(static_cast<uint32_t>(nFollow), launch, FlightLife(pRow), vVelocity, b->m_vAngles);
    }
  }
  if (FlightNearGround()) {
    // Pieces are left after any ending, hit or not, while the near ground exists. Zero stands for
    // a type that leaves none.
    uint32_t dwPiece = 0;
    switch (b->m_wType) {
      case kBulletTypeArrowA:
      case kBulletTypeRockSmall: dwPiece = 19; break;
      case kBulletTypeArrowB:
      case kBulletTypeRockSmall + 1: dwPiece = 18; break;
      case kBulletTypeRockLarge: dwPiece = 17; break;
      default: break;
    }
    CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
    if (dwPiece != 0 && pPieces != nullptr) {
      pPieces->AddPiece(dwPiece, FlightVec(b->m_vPos), S_VECTOR4{b->m_vAngles[0], b->m_vAngles[1], 0.0f, 0.0f});
    }
  }
  // Release comes last, since the follow-up and the piece above still read the bullet's fields.
  b->m_bActive = 0;
  m_Live.Remove(b);
}

void CBulletWorld::StepTimedRecord(S_BULLET_EMITTER* e) {
  if (e == nullptr || e->m_bActive == 0) return;
  // The direction's length carries the speed: a length of 600 gives 10 per step. A zero direction
  // fires nothing, but the counter still runs out.
  const float fSpeed = FlightLength3(e->m_vDir) / 60.0f;
  if (fSpeed > 0.0f) {
    if ((e->m_nCounter & 1) == 0) {
      if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->PlayEmitterEffect(e->m_vPos, e->m_vDir);
    }
    // Counting from 0 with a duration of 25, bullets leave at 0, 10 and 20 and the effect plays on
    // the 13 even counts. A negative duration never ends the emitter here.
    if (e->m_nCounter % 10 == 0) {
      S_BULLET_LAUNCH launch;
      launch.dwSideMask = e->m_dwSideMask;
      std::memcpy(launch.vPos, e->m_vPos, sizeof(launch.vPos));
      std::memcpy(launch.vPrevPos, e->m_vPos, sizeof(launch.vPrevPos));
      std::memcpy(launch.vDir, e->m_vDir, sizeof(launch.vDir));
      launch.fSpeed = fSpeed;
      FireBullet(this, kBulletTypeEmitter, launch);
    }
  }
  ++e->m_nCounter;
  if (e->m_nDuration >= 0 && e->m_nCounter >= e->m_nDuration) e->m_bActive = 0;
}
