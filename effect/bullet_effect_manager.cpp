/*
 * Ties effect instances to projectiles through a fixed table of records, each holding a
 * projectile, an effect type and the hub's handle. StartProjectileEffects chooses the types from
 * the projectile's row and state, and StartEffect obtains an instance and fills a free record.
 * Update then moves the instances along with their projectiles, except those of the attached type,
 * which hang on a model node. StopProjectile and StopOwner end the instances and free their
 * records. Records keep plain pointers, so a projectile must be stopped before it is destroyed.
 * Impacts, ground dust and sounds use no record.
 */
#include "effect/bullet_effect_manager.h"

#include <cmath>

#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/act_gauges.h"
#include "actor/core/model_obj.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "battle/services/battle_sound_services.h"
#include "effect/effect_geometry.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "engine/system/math_values.h"
#include "stage/stage_coll_world.h"

namespace Effect {

namespace {

// Marks both the type and the handle of a free record, and also stands for a handle that was never
// filled in.
constexpr uint32_t kRecordFree = 0xFFFFFFFFu;
constexpr uint32_t kTypeLast = 290;
constexpr uint32_t kSoundLast = 244;
// Valid officer numbers run from 0 to 149.
constexpr int32_t kOfficerCount = 150;

// Trail kinds of the row's model byte.
constexpr uint8_t kTrailMagic = 162;
constexpr uint8_t kTrailRolling = 174;
constexpr uint8_t kTrailRollingLarge = 186;

constexpr uint32_t kTypeRollingTrail = 266;
constexpr uint32_t kTypeSideGlow = 229;
// Attack levels 0, 1 and 2 give types 226, 227 and 228, just below the side glow at 229.
constexpr uint32_t kTypeElementBase = 226;
constexpr uint32_t kTypeFlagged = 224;
constexpr uint32_t kTypeShooter = 225;
constexpr uint32_t kTypeGroundDust = 33;
// The types placed ahead of the projectile on its forward axis, and how far.
constexpr float kForwardReach = 30.0f;
constexpr float kImpactRise = 10.0f;
// Counted in whole units of the projectile's age.
constexpr uint32_t kDustPeriod = 10;
// The attack-record flag that marks a flagged shot.
constexpr uint32_t kRecordFlagFlagged = 0x40;

// The rocks that roll have no rolling trail; the turned-back bullets no shooter glow.
bool IsRock(uint32_t dwType) { return dwType >= 245 && dwType <= 247; }
bool IsTurnedBack(uint32_t dwType) { return dwType == 240 || dwType == 241; }

// The side colours, as the normal effect object takes them.
constexpr S_VECTOR4 kSideColour[3] = {
    {0.50196f, 0.85098f, 1.0f, 1.0f},
    {1.0f, 0.12549f, 0.12549f, 1.0f},
    {1.0f, 0.92157f, 0.25098f, 1.0f},
};

// Answers the manager's questions from the running game. It holds no state, so one shared object
// serves every manager that is given no world of its own.
class CRunningBulletEffectWorld final : public IBulletEffectWorld {
 public:
  bool IsOverWater(const S_VECTOR4& vPoint) override {
    float fHeight = 0.0f;
    // Only the yes or no matters here; the height is dropped.
    return StageGetWaterHeight(vPoint, &fHeight);
  }
  S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& vPoint, float fOffset) override {
    return Effect::PlaceOnEffectGround(vPoint, fOffset, false);
  }
  bool IsFlaggedShooter(int32_t nOfficer) override {
    const CActData* pActor = FindOfficerActor(nOfficer);
    return pActor != nullptr && IsAttackFlag13Set(pActor);
  }
};

S_VECTOR4 BulletPosition(const CBullet* pBullet) {
  return {pBullet->m_vPos[0], pBullet->m_vPos[1], pBullet->m_vPos[2], pBullet->m_vPos[3]};
}

}  // namespace

IBulletEffectWorld* GetRunningBulletEffectWorld() {
  static CRunningBulletEffectWorld s_World;
  return &s_World;
}

S_VECTOR4 GetProjectileEffectPosition(const CBullet* pBullet, uint32_t dwType) {
  S_VECTOR4 vPosition = BulletPosition(pBullet);
  if (dwType == kTypeFlagged || dwType == kTypeShooter) {
    const S_VECTOR4 vAngles{pBullet->m_vAngles[0], pBullet->m_vAngles[1], pBullet->m_vAngles[2], 0.0f};
    S_MATRIX44 mRotation;
    Matrix44FromEulerXYZ(&mRotation, &vAngles);
    // Elements 8 to 11 are the matrix's third row, the projectile's forward axis. With all angles
    // 0 the effect sits 30 units further along z.
    vPosition.x += kForwardReach * mRotation.m[8];
    vPosition.y += kForwardReach * mRotation.m[9];
    vPosition.z += kForwardReach * mRotation.m[10];
    vPosition.w += kForwardReach * mRotation.m[11];
  }
  return vPosition;
}

// Gives the full matrix for an effect that follows a projectile: pitch and yaw, then spin, then
// the position in the last row. On false, pPlacement is left untouched.
bool BuildProjectilePlacement(const CBullet* pBullet, uint32_t dwType, S_MATRIX44* pPlacement) {
  const float fPitch = pBullet->m_vAngles[0];
  const float fYaw = pBullet->m_vAngles[1];
  // The roll comes from the projectile's spin, not from its third angle.
  const float fRoll = pBullet->m_fSpin;
  if (!std::isfinite(fPitch) || !std::isfinite(fYaw) || !std::isfinite(fRoll)) return false;
  S_MATRIX44 mPlacement;
  Matrix44RotateXY(&mPlacement, &zeb2::kIdentity, fPitch, fYaw);
  Matrix44PreRotateZ(&mPlacement, fRoll);
  const S_VECTOR4 vPosition = GetProjectileEffectPosition(pBullet, dwType);
  mPlacement.m[12] = vPosition.x;
  mPlacement.m[13] = vPosition.y;
  mPlacement.m[14] = vPosition.z;
  mPlacement.m[15] = vPosition.w;
  *pPlacement = mPlacement;
  return true;
}

bool PlayProjectileSound(const CBullet* pBullet) {
  // Sound numbers above 244 are silent. Having nothing to play still counts as success.
  if (pBullet == nullptr || pBullet->m_pData == nullptr || pBullet->m_pData->bySound > kSoundLast) return true;
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound == nullptr) return true;
  const float vPosition[4] = {pBullet->m_vPos[0], pBullet->m_vPos[1], pBullet->m_vPos[2], 1.0f};
  // An owner outside the officer range is passed as -1: 149 stays 149, 150 becomes -1.
  const int32_t nOwner = pBullet->m_nOwner >= 0 && pBullet->m_nOwner < kOfficerCount ? pBullet->m_nOwner : -1;
  pSound->PlayActionSound(pBullet->m_pData->bySound, vPosition, nOwner, 1.0f, nullptr);
  return true;
}

// The hub is used without a null check by the later calls, so it must exist and outlive the
// manager.
CBulletEffectManager::CBulletEffectManager(CEffectHub* pHub, IBulletEffectWorld* pWorld)
    : m_pHub(pHub), m_pWorld(pWorld != nullptr ? pWorld : GetRunningBulletEffectWorld()) {
  Reset();
}

// The null projectile is what StartEffect looks for when it needs a free record. The instance is
// not stopped here; callers do that first, while the handle is still known.
void CBulletEffectManager::FreeRecord(S_BULLET_EFFECT_RECORD* pRecord) {
  pRecord->m_dwType = kRecordFree;
  pRecord->m_pBullet = nullptr;
  pRecord->m_dwHandle = kRecordFree;
}

// Forgets every record without stopping the instances they point to.
void CBulletEffectManager::Reset() {
  for (S_BULLET_EFFECT_RECORD& record : m_aRecord) FreeRecord(&record);
}

// Fills the record only after the instance has been obtained, so a failure on the way leaves the
// record free. False means that nothing was recorded.
bool CBulletEffectManager::StartEffect(const CBullet* pBullet, uint32_t dwType, float fScale,
                                       const S_VECTOR4* pColour) {
  if (pBullet == nullptr || dwType > kTypeLast || m_pHub->GetInstanceCount(dwType) == 0) return false;
  S_BULLET_EFFECT_RECORD* pRecord = nullptr;
  // The record is found before an instance is taken, so a full table never leaves a running
  // instance that nobody tracks.
  for (S_BULLET_EFFECT_RECORD& record : m_aRecord) {
    if (record.m_pBullet == nullptr) {
      pRecord = &record;
      break;
    }
  }
  if (pRecord == nullptr) return false;
  uint32_t dwHandle = kRecordFree;
  CNormalEffectObject* pInstance = nullptr;
  if (dwType == kBulletEffectAttachedType) {
    if (pBullet->m_pModel != nullptr) {
      // A node the model cannot have is no place to hang the effect.
      if (pBullet->m_cNode < 0) return false;
      // The attached effect goes on at scale 1; fScale counts only for the types placed in the
      // world.
      if (!m_pHub->AttachEffect(dwType, &pBullet->m_pModel->m_Model, static_cast<uint32_t>(pBullet->m_cNode), nullptr,
                                1.0f, &dwHandle))
        return false;
      pInstance = m_pHub->GetNormalEffectObject(dwHandle);
    }
  } else {
    // Only the position is set at the start; the orientation comes with the first UpdateRecord.
    const S_VECTOR4 vPosition = GetProjectileEffectPosition(pBullet, dwType);
    pInstance = m_pHub->TakeInstance(dwType, &dwHandle);
    if (pInstance == nullptr) return false;
    pInstance->Start(vPosition, fScale, 0);
  }
  if (pColour != nullptr && pInstance != nullptr) pInstance->SetColour(*pColour);
  pRecord->m_dwType = dwType;
  pRecord->m_pBullet = pBullet;
  pRecord->m_dwHandle = dwHandle;
  return true;
}

// One projectile may start several effects, each with a record of its own. The results of
// StartEffect are ignored, so a full table costs the effect but not the projectile.
bool CBulletEffectManager::StartProjectileEffects(const CBullet* pBullet) {
  // A projectile without its table row has no trail kind: it starts nothing.
  if (pBullet == nullptr || pBullet->m_pData == nullptr) return true;
  const S_BULLET_DATA_ROW& row = *pBullet->m_pData;
  const uint32_t dwType = pBullet->m_wType;
  switch (row.byModel) {
    case kTrailRolling:
    case kTrailRollingLarge:
      // The row's radius is used directly as the effect's scale.
      if (!IsRock(dwType)) StartEffect(pBullet, kTypeRollingTrail, static_cast<float>(row.wRadius), nullptr);
      break;
    case kTrailMagic: {
      // The check also keeps the index inside the three side colours.
      if (pBullet->m_bSide < 3) StartEffect(pBullet, kTypeSideGlow, 1.0f, &kSideColour[pBullet->m_bSide]);
      const int32_t nElement = pBullet->GetAttackLevel();
      if (nElement >= 0 && nElement <= 2)
        StartEffect(pBullet, kTypeElementBase + static_cast<uint32_t>(nElement), 1.0f, nullptr);
      const bool bFlaggedRecord =
          pBullet->m_pRecord != nullptr && TestFlagMasks(pBullet->m_pRecord->adwFlags, kRecordFlagFlagged, 0);
      // Either the owner's flag on the projectile or the flag in its attack record is enough, and
      // both together still start one effect.
      if (pBullet->m_bOwnerFlag != 0 || bFlaggedRecord) StartEffect(pBullet, kTypeFlagged, 1.0f, nullptr);
      if (!IsTurnedBack(dwType) && pBullet->m_nOwner >= 0 && pBullet->m_nOwner < kOfficerCount &&
          m_pWorld->IsFlaggedShooter(pBullet->m_nOwner))
        StartEffect(pBullet, kTypeShooter, 1.0f, nullptr);
      break;
    }
    default: break;
  }
  return true;
}

// Plays a one-off effect 10 units above the given point. No record is made, so it stays there and
// no projectile's stop ends it. True even when no instance could be found.
bool CBulletEffectManager::PlayImpact(uint32_t dwType, const S_VECTOR4& vPosition, float fScale) {
  if (dwType > kTypeLast || m_pHub->GetInstanceCount(dwType) == 0) return false;
  const S_VECTOR4 vAt{vPosition.x, vPosition.y + kImpactRise, vPosition.z, vPosition.w};
  if (CNormalEffectObject* pInstance = m_pHub->GetNormalEffectObject(m_pHub->FindInstance(dwType))) {
    pInstance->m_dwFlags |= kNormalEffectRunning;
    pInstance->Start(vAt, fScale, 0);
  }
  return true;
}

bool CBulletEffectManager::EmitGroundDust(const CBullet* pBullet) {
  if (pBullet == nullptr || !std::isfinite(pBullet->m_fAge)) return false;
  // The age is cut to a whole number, so dust comes at 0, 10, 20 and so on: 20.4 counts as 20 and
  // emits, 19.7 counts as 19 and does not.
  const float fAge = std::trunc(pBullet->m_fAge);
  if (std::fmod(fAge, static_cast<float>(kDustPeriod)) != 0.0f) return false;
  // Without a table row the circle shrinks to the projectile's own position.
  const float fRadius = pBullet->m_pData != nullptr ? static_cast<float>(pBullet->m_pData->wRadius) : 0.0f;
  const S_VECTOR4 vPoint = RandomPointOnCircle(BulletPosition(pBullet), fRadius);
  // Tested before the offset is drawn, so a point over water uses up no random number for it.
  if (m_pWorld->IsOverWater(vPoint)) return false;
  // Scales the draw by 10 / 65536: a draw of 32768 gives an offset of 5.
  const float fOffset = static_cast<float>(DrawRandom()) * 10.0f / 65536.0f;
  const S_VECTOR4 vGround = m_pWorld->PlaceOnEffectGround(vPoint, fOffset);
  if (m_pHub->GetInstanceCount(kTypeGroundDust) != 0) m_pHub->PlayEffect(kTypeGroundDust, vGround, nullptr, 1);
  return true;
}

// Moves one record's instance to its projectile. False means the record has no live instance to
// follow; the record itself is not freed here.
bool CBulletEffectManager::UpdateRecord(uint32_t dwRecord) {
  if (dwRecord >= kBulletEffectRecordCount) return false;
  const S_BULLET_EFFECT_RECORD& record = m_aRecord[dwRecord];
  const CBullet* pBullet = record.m_pBullet;
  // A record can hold a projectile but no handle: StartEffect leaves it so for the attached type
  // when the projectile has no model.
  if (pBullet == nullptr || record.m_dwHandle == kRecordFree) return false;
  CNormalEffectObject* pInstance = m_pHub->GetNormalEffectObject(record.m_dwHandle);
  if (pInstance == nullptr) return false;
  // The attached type was hung on a model node by the hub, so it gets no matrix from here.
  if (record.m_dwType == kBulletEffectAttachedType) return true;
  S_MATRIX44 mPlacement;
  // A projectile whose angles went bad keeps the effect where it was last placed.
  if (!BuildProjectilePlacement(pBullet, record.m_dwType, &mPlacement)) return true;
  pInstance->SetMatrix(mPlacement);
  return true;
}

void CBulletEffectManager::Update() {
  for (uint32_t i = 0; i < kBulletEffectRecordCount; ++i) UpdateRecord(i);
}

// Goes through the whole table, since one projectile can own several records.
bool CBulletEffectManager::StopProjectile(const CBullet* pBullet) {
  if (pBullet == nullptr) return true;
  for (S_BULLET_EFFECT_RECORD& record : m_aRecord) {
    if (record.m_pBullet != pBullet) continue;
    // The hub may no longer know the handle; the record is freed all the same.
    if (m_pHub->GetNormalEffectObject(record.m_dwHandle) != nullptr) {
      if (record.m_dwType == kBulletEffectAttachedType) {
        m_pHub->DetachInstance(record.m_dwHandle, 1);
      } else {
        m_pHub->StopInstance(record.m_dwHandle, 1);
      }
    }
    FreeRecord(&record);
  }
  return true;
}

// Ends the attached effects that hang on the given model. It reads the model through each record's
// projectile, so those projectiles must still exist and still point to their model.
void CBulletEffectManager::StopOwner(const void* pModel) {
  if (pModel == nullptr) return;
  for (S_BULLET_EFFECT_RECORD& record : m_aRecord) {
    if (record.m_pBullet == nullptr || record.m_dwType != kBulletEffectAttachedType) continue;
    const CModelObj* pEntry = record.m_pBullet->m_pModel;
    // The caller may pass the model object or the model inside it; either address matches.
    if (pEntry == nullptr || (pEntry != pModel && static_cast<const void*>(&pEntry->m_Model) != pModel)) continue;
    if (m_pHub->GetNormalEffectObject(record.m_dwHandle) != nullptr) m_pHub->DetachInstance(record.m_dwHandle, 0);
    FreeRecord(&record);
  }
}

}  // namespace Effect
