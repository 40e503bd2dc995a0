/*
 * Launches projectiles and keeps their pool. FireBullet turns a launch and its type's row into
 * speed, velocity, angles, lifetime and side; CreateBullet then copies these into the first free
 * record and appends it to the live list. A record's m_bActive and its place in m_Live belong
 * together, so Reset and Clear deal with both. The free functions at the end of the launch path
 * work on plain vectors or one record and hold no state.
 */
#include "actor/bullets/bullet_world.h"

#include <cmath>
#include <cstring>

#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/act_ground_query.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_sound_services.h"

namespace {
constexpr float kBulletPi = 3.14159265358979f;
}  // namespace

// Zeroes the record, then restores the fields whose "none" value is not zero. The index is carried
// across the memset because it is the record's place in the pool, and CreateBullet calls this on
// every reuse.
void CBullet::ResetRecord() {
  const uint8_t bIndex = m_bIndex;
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  m_vPos[3] = 1.0f;
  m_qRoll[3] = 1.0f;
  m_wType = kBulletTypeNone;
  m_bGroundKind = 0x3f;
  m_nOwner = kBulletOwnerNone;
  m_cNode = -1;
  m_bSide = 3;
  m_bFirstHit = 1;
  m_bIndex = bIndex;
}

int32_t CBullet::GetAttackLevel() const {
  // At each step 3 means undecided: an own level of 3, a row level of 3 and a record level of 1
  // give 1.
  if (m_nAttackLevel != 3) return m_nAttackLevel;
  if (m_pData != nullptr && m_pData->attack.byAttackLevel < 3) return m_pData->attack.byAttackLevel;
  if (m_pRecord != nullptr && m_pRecord->byAttackLevel < 3) return m_pRecord->byAttackLevel;
  return 3;
}

uint32_t CBullet::GetFlags() const { return m_pData != nullptr ? m_pData->dwFlags : 0; }

CBulletWorld::CBulletWorld() {
  // Reset only stops the emitters, so their other fields get a defined start value here.
  std::memset(static_cast<void*>(m_aEmitters), 0, sizeof(m_aEmitters));
  Reset();
}

void CBulletWorld::Reset() {
  m_Live.Clear();
  for (uint32_t i = 0; i < kBulletCount; ++i) {
    // The index has to be set before ResetRecord, which saves it and puts it back.
    m_aBullets[i].m_bIndex = static_cast<uint8_t>(i);
    m_aBullets[i].ResetRecord();
  }
  // A restart is the battle from its start again: no gimmick's emitter runs on.
  for (S_BULLET_EMITTER& e : m_aEmitters) e.m_bActive = 0;
}

void CBulletWorld::Clear() {
  m_Live.Clear();
  // Only the flag drops; the old contents stay until CreateBullet resets the record for its next
  // use.
  for (CBullet& b : m_aBullets) b.m_bActive = 0;
  for (S_BULLET_EMITTER& e : m_aEmitters) e.m_bActive = 0;
}

S_BULLET_EMITTER* CBulletWorld::AddTimedRecord(const float (&vPos)[4], const float (&vDir)[4], uint32_t dwSideMask) {
  for (S_BULLET_EMITTER& e : m_aEmitters) {
    if (e.m_bActive != 0) continue;
    e.m_bActive = 1;
    e.m_nCounter = 0;
    e.m_nDuration = 30;
    std::memcpy(e.m_vPos, vPos, sizeof(e.m_vPos));
    std::memcpy(e.m_vDir, vDir, sizeof(e.m_vDir));
    e.m_dwSideMask = dwSideMask;
    return &e;
  }
  return nullptr;
}

void CBulletWorld::DetachModel(const CModelObj* pModel) {
  if (pModel == nullptr) return;
  // Free records are not searched: a pointer left in one is wiped by ResetRecord before the record
  // is used again.
  for (CBullet* pBullet : m_Live) {
    if (pBullet->m_pModel != pModel) continue;
    pBullet->m_pModel = nullptr;
    pBullet->m_cNode = -1;
  }
}

void SetActorBit(int32_t nNumber, uint32_t (&adwSet)[5]) {
  if (nNumber < 0 || nNumber >= kBulletActorCount) return;
  // Number 70 is bit 6 of word 2. The range test above also keeps out 150, the "no owner" number,
  // which would still fit in the five words.
  adwSet[nNumber >> 5] |= 1u << (nNumber & 31);
}

bool TestActorBit(int32_t nNumber, const uint32_t (&adwSet)[5]) {
  if (nNumber < 0 || nNumber >= kBulletActorCount) return false;
  return (adwSet[nNumber >> 5] & (1u << (nNumber & 31))) != 0;
}

// --- the launch ----------------------------------------------------------------------------

// Wraps any finite angle into (-pi, pi].
float FlightWrap(float fAngle) {
  if (!std::isfinite(fAngle)) return 0.0f;
  // The remainder lies in [-pi, pi], so 3.5 becomes about -2.78; the next step moves the lower end
  // to +pi so that each direction has one value.
  float f = std::remainder(fAngle, 2.0f * kBulletPi);
  if (f <= -kBulletPi) f += 2.0f * kBulletPi;
  return f;
}

float FlightLength3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Pitch and yaw of a direction; a zero direction gives 0 and 0.
void FlightAnglesOf(const float* v, float (&vAngles)[4]) {
  // The minus makes upward pitches negative: (0, 1, 1) gives -pi/4. Yaw 0 faces +z and (1, 0, 0)
  // gives pi/2.
  vAngles[0] = FlightWrap(std::atan2(-v[1], std::sqrt(v[0] * v[0] + v[2] * v[2])));
  vAngles[1] = FlightWrap(std::atan2(v[0], v[2]));
  vAngles[2] = 0.0f;
  vAngles[3] = 0.0f;
}

float FlightLife(const S_BULLET_DATA_ROW* pRow) {
  const uint8_t byLife = pRow->attack.aHit[0].byEndFrame;
  return byLife == 0xff ? 10000.0f : static_cast<float>(byLife);
}

// The highest ground under the bullet: y and its ground-kind byte (queried from 0x3f).
void FlightPutOnGround(CBullet* b) {
  S_GROUND_HIT hit{};
  hit.bKind = 0x3f;
  GetGroundAt(b->m_vPos, &hit);
  b->m_vPos[1] = hit.fHeight;
  b->m_bGroundKind = hit.bKind;
}

CBullet* CBulletWorld::CreateBullet(uint32_t dwType, const S_BULLET_LAUNCH& launch, float fLife,
                                    const float (&vVelocity)[4], const float (&vAngles)[4]) {
  const S_BULLET_DATA_ROW* pRow = GetBulletData(dwType);
  if (pRow == nullptr) return nullptr;
  CBullet* b = nullptr;
  for (CBullet& candidate : m_aBullets) {
    if (candidate.m_bActive == 0) {
      b = &candidate;
      break;
    }
  }
  if (b == nullptr) return nullptr;
  // Clears what the previous bullet left here, such as its hit set, age and last object.
  b->ResetRecord();
  std::memcpy(b->m_vPos, launch.vPos, sizeof(b->m_vPos));
  b->m_nOwner = launch.nOwner >= 0 && launch.nOwner < kBulletActorCount ? static_cast<int16_t>(launch.nOwner)
                                                                         : kBulletOwnerNone;
  b->m_bActive = 1;
  b->m_wType = static_cast<uint16_t>(dwType);
  std::memcpy(b->m_vAngles, vAngles, sizeof(b->m_vAngles));
  std::memcpy(b->m_vPrevPos, launch.vPrevPos, sizeof(b->m_vPrevPos));
  std::memcpy(b->m_vVelocity, vVelocity, sizeof(b->m_vVelocity));
  b->m_pRecord = launch.pRecord;
  b->m_bSideMask = static_cast<uint8_t>(launch.dwSideMask);
  b->m_fLife = fLife;
  b->m_bGroundKind = launch.pGroundKind != nullptr ? *launch.pGroundKind : 0x3f;
  b->m_nAttackLevel = launch.nAttackLevel;
  b->m_pModel = launch.pModel;
  // The node is stored in a signed byte, so a number above 127 becomes -1 instead of wrapping.
  b->m_cNode = static_cast<int8_t>(launch.nNode >= -1 && launch.nNode < 128 ? launch.nNode : -1);
  b->m_bOwnerFlag = launch.bOwnerFlag;
  b->m_fShapeYaw = FlightWrap(launch.fShapeYaw);
  b->m_bSide = static_cast<uint8_t>(launch.dwSide < 3 ? launch.dwSide : 3);
  b->m_pData = pRow;
  b->m_bPierce = pRow->byPierce;
  m_Live.Append(b);
  // Comes after the position copy, since the ground query starts from m_vPos; it replaces the
  // launch's height and ground kind.
  if ((pRow->dwFlags & kBulletOnGround) != 0) FlightPutOnGround(b);
  return b;
}

void FireBullet(CBulletWorld* pWorld, uint32_t dwType, const S_BULLET_LAUNCH& launch) {
  if (pWorld == nullptr) return;
  const S_BULLET_DATA_ROW* pRow = GetBulletData(dwType);
  if (pRow == nullptr) return;
  const uint32_t dwFlags = pRow->dwFlags;
  const float fSpeed = (dwFlags & kBulletCallerSpeed) != 0 ? launch.fSpeed : static_cast<float>(pRow->bySpeed);
  float vVelocity[4] = {};
  if ((dwFlags & kBulletStationary) == 0) {
    const float fLength = FlightLength3(launch.vDir);
    // A direction without length leaves the bullet standing rather than dividing by 0.
    if (fLength > 0.0f && std::isfinite(fLength)) {
      // A direction of (3, 0, 4) at speed 20 gives (12, 0, 16): the length of vDir does not affect
      // the speed.
      for (int i = 0; i < 3; ++i) vVelocity[i] = launch.vDir[i] / fLength * fSpeed;
    }
    vVelocity[3] = launch.vDir[3] * fSpeed;
  }
  float vAngles[4];
  FlightAnglesOf(launch.vDir, vAngles);

  S_BULLET_LAUNCH shot = launch;
  const bool bOwned = launch.nOwner >= 0 && launch.nOwner < kBulletActorCount;
  // An owned shot without a side takes its owner's, or side 0 when there is no battle state; an
  // unowned one stays at 3.
  if (launch.dwSide >= 3) {
    shot.dwSide = 3;
    if (bOwned) {
      const CBattleState* pState = GetActBattleState();
      shot.dwSide = pState != nullptr ? pState->m_OfficerEntry[launch.nOwner].m_dwSide : 0;
    }
  }
  CBullet* b = pWorld->CreateBullet(dwType, shot, FlightLife(pRow), vVelocity, vAngles);
  if (b == nullptr) return;

  if (IActorEffectServices* pEffects = GetActorEffectServices()) {
    pEffects->StartBulletTrail(b);
    // Row values 0-166 select effects 124-290, and higher ones play none. The scale is in tenths,
    // so 10 is full size.
    if (pRow->byLaunchEffect < 167) {
      pEffects->PlayBulletLaunchEffect(b, pRow->byLaunchEffect + 124u, pRow->byLaunchEffectScale * 0.1f,
                                       (dwFlags & kBulletLaunchAttached) != 0);
    }
  }
  // The sounds use the record's position rather than the launch's, so a bullet put on the ground
  // is heard from there.
  if (dwType >= 242 && dwType <= 244) PlaySEAt(197, b->m_vPos, nullptr, 1.0f, 0.0f, 0);
  if (dwType == 253) PlaySEAt(17, b->m_vPos, nullptr, 1.0f, 0.0f, 0);
}
