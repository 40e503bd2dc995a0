// Projectile entries of attack rows: volleys, muzzles, directions and launch frames.
#include "actor/combat/attack_projectiles.h"

#include <cmath>
#include <cstring>

#include "actor/combat/attack_hits.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_normal_stage3.h"
#include "actor/kinds/act_weapon.h"
#include "app/core/game_random.h"

namespace {

constexpr float kShotPi = 3.14159265358979f;
constexpr float kShotDegree = kShotPi / 180.0f;
// Vectors shorter than this count as having no direction, which keeps ShotNormalise from dividing
// by a length near zero.
constexpr float kShotEpsilon = 0.0000119209f;

constexpr uint32_t kShotRowLaunches = 1u << 23;       // attack row: the entries launch
constexpr uint32_t kShotActReplaceType = 1u << 19;    // actor flag: turret shot type
constexpr uint32_t kShotActOwnerFlag = 1u << 26;      // actor flag handed to the bullet
constexpr uint32_t kShotDataOwnLevel = 1u << 12;      // bullet row: the shooter's level
constexpr uint32_t kShotDataAimed = 1u << 9;          // bullet row: along the aim
constexpr uint32_t kShotDataBoneX = 1u << 10;         // bullet row: along the bone's x axis
constexpr uint32_t kShotDataBoneZ = 1u << 11;         // bullet row: along the bone's z axis
constexpr uint8_t kShotFlagSkillFired = 1u << 4;      // attack-motion flags
constexpr uint32_t kShotSkillBolt = 81;
// Marks an absent slot, both as an entry's projectile type and as its volume kind.
constexpr uint32_t kShotNone = 0xff;

// Degrees from the volley's centre line, symmetric about 0. The tables for four and six hold no 0,
// so those volleys send no shot straight down the middle.
constexpr float kShotVolleyOne[] = {0.0f};
constexpr float kShotVolleyThree[] = {-10.0f, 0.0f, 10.0f};
constexpr float kShotVolleyFour[] = {-10.0f, -3.3f, 3.3f, 10.0f};
constexpr float kShotVolleyFive[] = {-14.0f, -7.0f, 0.0f, 7.0f, 14.0f};
constexpr float kShotVolleySix[] = {-15.0f, -9.0f, -3.0f, 3.0f, 9.0f, 15.0f};

// The fire loop reads as many offsets as the volley's count, so a new count needs a case and a
// table of that length here; a count without a case gets the table with one element.
const float* ShotVolleyOffsets(uint32_t dwCount) {
  switch (dwCount) {
    case 3:
      return kShotVolleyThree;
    case 4:
      return kShotVolleyFour;
    case 5:
      return kShotVolleyFive;
    case 6:
      return kShotVolleySix;
    default:
      return kShotVolleyOne;
  }
}

// One held-object number packs both values, three variants to a class: 23 is class 7 (23 / 3) and
// variant 2 (23 % 3).
uint32_t ShotWeaponClass(const CActData* pActor) { return pActor->m_abHeldObject[1] / 3u; }
uint32_t ShotWeaponVariant(const CActData* pActor) { return pActor->m_abHeldObject[1] % 3u; }

bool ShotSpecialRuns(const CActData* pActor) { return pActor->IsSpecialStateOf(1); }

// A row vector (w = 1) through the matrix.
void ShotTransformPoint(const S_MATRIX44& m, const float (&v)[4], float (&out)[4]) {
  // The matrix keeps its axes in elements 0-2, 4-6 and 8-10 and its translation in 12-14. The
  // bone-axis directions further down rely on the same layout.
  for (int i = 0; i < 3; ++i) out[i] = v[0] * m.m[i] + v[1] * m.m[4 + i] + v[2] * m.m[8 + i] + m.m[12 + i];
  out[3] = 1.0f;
}

// Leaves w at 0 in both cases, so the result is a direction and not a point. A vector that is too
// short becomes all zeros and the return value is false.
bool ShotNormalise(float (&v)[4]) {
  const float fLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[3] = 0.0f;
  if (fLength < kShotEpsilon) {
    v[0] = v[1] = v[2] = 0.0f;
    return false;
  }
  for (int i = 0; i < 3; ++i) v[i] /= fLength;
  return true;
}

// Turns v about the unit axis by the angle (right-handed).
void ShotRotate(float (&v)[4], const float (&axis)[4], float fAngle) {
  // Rodrigues' rotation: the part of v along the axis stays and the rest turns around it. The axis
  // must have unit length, or the result changes length as well.
  const float c = std::cos(fAngle);
  const float s = std::sin(fAngle);
  const float d = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
  const float cx = axis[1] * v[2] - axis[2] * v[1];
  const float cy = axis[2] * v[0] - axis[0] * v[2];
  const float cz = axis[0] * v[1] - axis[1] * v[0];
  const float r[3] = {v[0] * c + cx * s + axis[0] * d * (1.0f - c), v[1] * c + cy * s + axis[1] * d * (1.0f - c),
                      v[2] * c + cz * s + axis[2] * d * (1.0f - c)};
  v[0] = r[0];
  v[1] = r[1];
  v[2] = r[2];
}

// The horizontal axis across the direction (up x dir); across the facing when the
// direction is within 0.9 of vertical. Pitches are positive downwards about it.
void ShotAcrossAxis(const float (&vDir)[4], float fYaw, float (&vAxis)[4]) {
  // Near the vertical, up x dir shrinks towards zero and its heading becomes unstable, so the
  // facing supplies the axis instead. The limit is on the y component: 0.9 is a slope of about 64
  // degrees.
  if (std::fabs(vDir[1]) > 0.9f) {
    vAxis[0] = std::cos(fYaw);
    vAxis[1] = 0.0f;
    vAxis[2] = -std::sin(fYaw);
  } else {
    vAxis[0] = vDir[2];
    vAxis[1] = 0.0f;
    vAxis[2] = -vDir[0];
  }
  vAxis[3] = 0.0f;
  ShotNormalise(vAxis);
}

// Along the aim: (0, 0, 1) pitched (negative up) and turned by the yaw.
void ShotAimDirection(float fPitch, float fYaw, float (&vDir)[4]) {
  // Scaling the horizontal part by the cosine keeps the vector at unit length. Yaw 0 with pitch
  // -30 degrees gives (0, 0.5, 0.87), a shot that rises.
  const float fCos = std::cos(fPitch);
  vDir[0] = std::sin(fYaw) * fCos;
  vDir[1] = -std::sin(fPitch);
  vDir[2] = std::cos(fYaw) * fCos;
  vDir[3] = 0.0f;
}

// The launch fields every shot of the actor shares.
S_BULLET_LAUNCH ShotBaseLaunch(CActData* pActor) {
  S_BULLET_LAUNCH launch;
  launch.nOwner = pActor->m_nOfficer;
  launch.dwSideMask = pActor->GetSideRecordValue(0);
  // This is a pointer into the actor, not a copy, so it is valid no longer than the actor itself.
  launch.pGroundKind = &pActor->m_bShipSlot;
  launch.bOwnerFlag = (pActor->m_dwActFlags & kShotActOwnerFlag) != 0 ? 1 : 0;
  launch.dwSide = pActor->GetSide(0);
  std::memcpy(launch.vPrevPos, pActor->m_vPos, sizeof(launch.vPrevPos));
  launch.fSpeed = ActLaunchSpeed(pActor);
  return launch;
}

// Prefers the manager of the pass and turns to the active one when there is no work record or it
// has no manager. The result can be null, so callers test it before firing.
CBulletWorld* ShotBulletWorld(const S_ATTACK_HIT_WORK* pWork) {
  if (pWork != nullptr && pWork->m_pActionMgr != nullptr) return pWork->m_pActionMgr->m_pBulletWorld;
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pBulletWorld : nullptr;
}

// Tests unit type and kind alone; whether the actor really has no model is checked by
// ProcessModellessProjectiles.
bool ShotIsModellessShooter(const CActData* pActor) {
  return pActor->m_bUnitType == 52 || pActor->m_bUnitType == 53 || pActor->m_nActKind == 3 ||
         pActor->m_nActKind == kActKindCatapult || pActor->m_nActKind == kActKindSpreadBow ||
         pActor->m_nActKind == kActKindBallista;
}

}  // namespace

// Unit types other than 7 and 40, and motions outside the ranges below, keep the default: one shot
// of the entry's own projectile type.
S_VOLLEY_PATTERN GetVolleyPattern(const CActData* pActor) {
  S_VOLLEY_PATTERN volley{1, kProjectileTypeKeep, kShotVolleyOne};
  if (pActor->m_bUnitType != 7 && pActor->m_bUnitType != 40) return volley;
  const int32_t nMotion = pActor->m_nMotion;
  const bool bVariant0 = ShotWeaponVariant(pActor) == 0;
  if (nMotion >= 320 && nMotion <= 333) {
    // The charge level is held at 3 while a special state runs.
    const int32_t nLevel = pActor->GetChargeLevel();
    // The cap of 5 comes before the extra shot of variant 0, so that variant can reach 6. Level 0
    // gives 3 shots, or 4 with variant 0; level 3 gives 6, cut to 5, or 6 again with variant 0.
    int32_t nCount = nLevel + 3;
    if (nCount > 5) nCount = 5;
    if (nCount < 1) nCount = 1;
    if (bVariant0) ++nCount;
    volley.dwCount = static_cast<uint32_t>(nCount);
    if (ShotSpecialRuns(pActor) || nLevel == 3) volley.dwType = 18;
  } else if (nMotion == 352 || nMotion == 354) {
    volley.dwCount = 5;
  } else if (nMotion >= 389 && nMotion <= 400) {
    volley.dwCount = bVariant0 ? 6 : 5;
    volley.dwType = 20;
  } else {
    return volley;
  }
  // Must follow the last change to the count, since the table has to match it.
  volley.pfOffsets = ShotVolleyOffsets(volley.dwCount);
  return volley;
}

// With an interval of 2 or more, launches fall on start, start + interval and so on up to the end.
// The step covers fFrame up to but not including fFrame + fSpeed, so neighbouring steps don't
// share a launch. With start 10, end 20 and interval 5, frame 13.5 at speed 2 finds launch 15,
// which is below 15.5, and fires; the next step, at 15.5, finds 20 and waits. A step yields one
// launch at most, and none at speed 0.
bool IsProjectileFrame(const S_ATTACK_ROW& row, uint32_t dwEntry, float fFrame, float fSpeed) {
  const uint32_t dwInterval = row.byProjectileInterval;
  if (dwInterval < 2) return true;
  const S_HIT_ENTRY& entry = row.aHit[dwEntry & 1];
  const float fStart = GetAttackEntryStart(entry);
  const float fEnd = GetAttackEntryEnd(entry);
  const float fStep = static_cast<float>(dwInterval);
  // The first launch frame at or after this frame, then whether it falls in this step.
  float fJ = fFrame > fStart ? std::ceil((fFrame - fStart) / fStep) : 0.0f;
  if (!std::isfinite(fJ)) return false;
  const float fLaunch = fStart + fJ * fStep;
  return fLaunch <= fEnd && fLaunch >= fFrame && fLaunch < fFrame + fSpeed;
}

// Describes the launch point as a model, a bone and an offset in that bone's space; the caller
// applies the bone matrix. False means that the entry launches nothing.
bool SetupProjectileMuzzle(CActData* pActor, CModelObj* pActorModel, uint32_t dwVolume, S_PROJECTILE_MUZZLE* pOut) {
  if (dwVolume >= kAttackVolumeKinds) return false;
  pOut->pModel = pActorModel;
  pOut->nBone = GetAttackVolumeBone(dwVolume);
  // Kind 25 launches from 13 consecutive bones, beginning with the one its kind names.
  pOut->nCount = dwVolume == 25 ? 13 : 1;
  pOut->vOffset[0] = pOut->vOffset[1] = pOut->vOffset[2] = 0.0f;
  pOut->vOffset[3] = 1.0f;
  // Kind 27 launches from the parent's model. Without a parent the model stays null and the final
  // test refuses the muzzle.
  if (dwVolume == 27) {
    pOut->pModel = pActor->m_pParent != nullptr ? pActor->m_pParent->m_pModelObj : nullptr;
  } else if (dwVolume < 8 && dwVolume != 4 && dwVolume != 5) {
    // Bone 42 holds the second weapon, bone 41 the first.
    const CActWeapon* pWeapon = (dwVolume & 1) == 0 ? pActor->m_pWeapon2 : pActor->m_pWeapon;
    if (pWeapon == nullptr) return false;
    // The row holds a box as start x, y, z and extent x, y, z, so start plus half the extent is
    // its centre. With start x 10 and extent x 80, kinds 0 and 1 launch from x 50, and kinds 2 and
    // 3 from x 30.
    const S_WEAPON_MODEL_DATA_ROW row = GetWeaponVolumeRow(pWeapon);
    const float* v = row.afVolume;
    pOut->vOffset[1] = v[1] + v[4] * 0.5f;
    pOut->vOffset[2] = v[2] + v[5] * 0.5f;
    if (dwVolume <= 1) {
      pOut->vOffset[0] = v[0] + v[3] * 0.5f;
    } else if (dwVolume <= 3) {
      pOut->vOffset[0] = v[0] + v[3] * 0.25f;
    } else {
      pOut->vOffset[0] = v[3];
      int32_t nWeaponBone = -1;
      // For these classes the muzzle moves to a bone of the weapon's own model. Other classes keep
      // the actor's bone and use the offset from there.
      switch (ShotWeaponClass(pActor)) {
        case 1:
          nWeaponBone = 19;
          break;
        case 2:
          nWeaponBone = 24;
          break;
        case 13:
          nWeaponBone = 12;
          break;
        case 15:
        case 38:
          nWeaponBone = 10;
          break;
        default:
          break;
      }
      if (nWeaponBone >= 0) {
        pOut->pModel = pWeapon->m_pModelObj;
        pOut->nBone = nWeaponBone;
      }
    }
  }
  return pOut->pModel != nullptr;
}

// Relies on m_bEntryActive having been filled for this same actor, because the work record is
// shared between attackers. For each active entry it settles the projectile type, finds the
// muzzle, builds a direction per bone and then fans the volley out around it.
void FireAttackProjectiles(S_ATTACK_HIT_WORK* pWork, CActData* pActor, CModelObj* pModel) {
  if (pWork == nullptr || pActor == nullptr || pActor->m_nActKind == kActKindReserveCopy) return;
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  if (pRow == nullptr || (pRow->adwFlags[0] & kShotRowLaunches) == 0) return;
  CBulletWorld* pWorld = ShotBulletWorld(pWork);
  if (pWorld == nullptr) return;

  const uint32_t dwClass = ShotWeaponClass(pActor);
  // Doubles each shot of a fully charged volley. This tests the held weapon's class, while
  // GetVolleyPattern tests the unit type; when both apply in motions 320 to 333, five shots become
  // ten bullets per bone.
  const uint32_t nLines = (ShotWeaponVariant(pActor) == 2 && (dwClass == 7 || dwClass == 40) &&
                           pActor->GetChargeLevel() == 3 && pActor->IsChargeFeatureOn())
                              ? 2
                              : 1;
  const S_VOLLEY_PATTERN volley = GetVolleyPattern(pActor);

  for (uint32_t e = 0; e < 2; ++e) {
    const uint32_t dwEntryType = pRow->abyProjectile[e][0];
    if (pWork->m_bEntryActive[e] == 0 || dwEntryType == kShotNone) continue;
    if (!IsProjectileFrame(*pRow, e, pActor->m_fMotionFrame, pActor->m_fMotionSpeed)) continue;
    S_PROJECTILE_MUZZLE muzzle{};
    if (!SetupProjectileMuzzle(pActor, pModel, pRow->aHit[e].byVolumeKind, &muzzle)) continue;
    // An entry without node output this frame launches nothing.
    if ((muzzle.pModel->m_wFlags & kEntryNodesComplete) == 0) continue;

    uint32_t dwType = dwEntryType;
    // The volley's type wins over the turret replacement, which wins over the row's own type. This
    // has to be settled before the bullet row is fetched, since that row's flags choose the
    // direction and the attack level.
    if (volley.dwType != kProjectileTypeKeep) {
      dwType = volley.dwType;
    } else if ((pActor->m_dwActFlags & kShotActReplaceType) != 0) {
      if (pActor->m_bUnitType == 52) dwType = 8;
      if (pActor->m_bUnitType == 53) dwType = 10;
    }
    const S_BULLET_DATA_ROW* pData = GetBulletData(dwType);
    if (pData == nullptr) continue;
    // The bytes are read as signed degrees, so a stored 246 means -10, which tilts the shot
    // upwards.
    const float fPitchOffset = static_cast<float>(static_cast<int8_t>(pRow->abyProjectile[e][1])) * kShotDegree;
    const float fYawOffset = static_cast<float>(static_cast<int8_t>(pRow->abyProjectile[e][2])) * kShotDegree;

    S_BULLET_LAUNCH launch = ShotBaseLaunch(pActor);
    launch.pRecord = pRow;
    launch.nAttackLevel = (pData->dwFlags & kShotDataOwnLevel) != 0 ? static_cast<int32_t>(pActor->GetStateClass()) : 3;
    launch.pModel = muzzle.pModel;
    launch.fShapeYaw = static_cast<float>(pRow->abyLaunchAngle[e]) * kShotDegree;

    for (int32_t k = 0; k < muzzle.nCount; ++k) {
      const int32_t nBone = muzzle.nBone + k;
      const S_MATRIX44* pBone = muzzle.pModel->m_Model.FindBoneMatrix(static_cast<uint32_t>(nBone));
      if (pBone == nullptr) continue;  // a bone past the model's table
      float vPoint[4];
      ShotTransformPoint(*pBone, muzzle.vOffset, vPoint);
      float vDir[4];
      // The aim takes precedence over the bone axes, and the x axis over the z axis. With none of
      // these flags the shot leaves outwards from the actor's position through the muzzle: a
      // muzzle 30 along x and 40 up gives (0.6, 0.8, 0).
      if ((pData->dwFlags & kShotDataAimed) != 0) {
        ShotAimDirection(ActAimPitch(pActor),
                         pActor->m_nActKind == kActKindCatapult ? ActAimYaw(pActor) : pActor->m_fYaw, vDir);
      } else if ((pData->dwFlags & (kShotDataBoneX | kShotDataBoneZ)) != 0) {
        const int r = (pData->dwFlags & kShotDataBoneX) != 0 ? 0 : 8;
        vDir[0] = pBone->m[r];
        vDir[1] = pBone->m[r + 1];
        vDir[2] = pBone->m[r + 2];
        ShotNormalise(vDir);
      } else {
        for (int i = 0; i < 3; ++i) vDir[i] = vPoint[i] - pActor->m_vPos[i];
        ShotNormalise(vDir);
      }
      float vAcross[4];
      ShotAcrossAxis(vDir, pActor->m_fYaw, vAcross);
      // Pitch comes before yaw. The axis is worked out again afterwards because the pitched
      // direction may have crossed the 0.9 limit, and the up vector below is built from both.
      if (fPitchOffset != 0.0f) {
        ShotRotate(vDir, vAcross, fPitchOffset);
        ShotAcrossAxis(vDir, pActor->m_fYaw, vAcross);
      }
      // Turning about the direction's own up, not the world's, keeps the fan's angles true on
      // steep shots. A single shot without a yaw offset needs no such axis, and vUp then goes
      // unread.
      const bool bTurn = fYawOffset != 0.0f || volley.dwCount > 1;
      float vUp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
      if (bTurn) {
        // The direction's own up: across it in its vertical plane.
        vUp[0] = vDir[1] * vAcross[2] - vDir[2] * vAcross[1];
        vUp[1] = vDir[2] * vAcross[0] - vDir[0] * vAcross[2];
        vUp[2] = vDir[0] * vAcross[1] - vDir[1] * vAcross[0];
        ShotNormalise(vUp);
        // Turns the centre line before the fan is spread, so the whole volley shifts together.
        if (fYawOffset != 0.0f) ShotRotate(vDir, vUp, fYawOffset);
      }
      for (uint32_t i = 0; i < volley.dwCount; ++i) {
        // Starts again from the centre line for each shot, so the offsets don't add up from one
        // shot to the next.
        float vShot[4] = {vDir[0], vDir[1], vDir[2], 0.0f};
        if (volley.dwCount > 1) ShotRotate(vShot, vUp, volley.pfOffsets[i] * kShotDegree);
        std::memcpy(launch.vDir, vShot, sizeof(launch.vDir));
        launch.nNode = nBone;
        for (uint32_t j = 0; j < nLines; ++j) {
          // The second bullet of a doubled shot starts 100 units further along that shot's own
          // direction, so the pair flies in line.
          for (int a = 0; a < 3; ++a) launch.vPos[a] = vPoint[a] + vShot[a] * 100.0f * static_cast<float>(j);
          launch.vPos[3] = 1.0f;
          FireBullet(pWorld, dwType, launch);
        }
      }
    }
  }
}

// Without bones, the launch point is a fixed height above the actor's position, and the direction
// is the aim alone. Volleys, launch intervals and the row's pitch and yaw offsets play no part
// here. The caller has to check the row's launch flag and refresh the entry activity first.
void FireModellessProjectiles(S_ATTACK_HIT_WORK* pWork, CActData* pActor) {
  if (pWork == nullptr || pActor == nullptr) return;
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  CBulletWorld* pWorld = ShotBulletWorld(pWork);
  if (pRow == nullptr || pWorld == nullptr) return;
  const bool bCatapult = pActor->m_nActKind == kActKindCatapult;
  for (uint32_t e = 0; e < 2; ++e) {
    uint32_t dwType = pRow->abyProjectile[e][0];
    if (pWork->m_bEntryActive[e] == 0 || dwType == kShotNone) continue;
    if ((pActor->m_dwActFlags & kShotActReplaceType) != 0) dwType = 8;
    S_BULLET_LAUNCH launch = ShotBaseLaunch(pActor);
    launch.pRecord = pRow;
    launch.nAttackLevel = 3;
    launch.fShapeYaw = static_cast<float>(pRow->abyLaunchAngle[e]) * kShotDegree;
    std::memcpy(launch.vPos, pActor->m_vPos, sizeof(launch.vPos));
    launch.vPos[1] += bCatapult ? 935.0f : 100.0f;
    ShotAimDirection(ActAimPitch(pActor), bCatapult ? ActAimYaw(pActor) : pActor->m_fYaw, launch.vDir);
    FireBullet(pWorld, dwType, launch);
  }
}

void ProcessModellessProjectiles(S_ATTACK_HIT_WORK* pWork) {
  if (pWork == nullptr || pWork->m_pActionMgr == nullptr || pWork->m_pActionMgr->m_pActWorld == nullptr) return;
  for (CActData* pActor : pWork->m_pActionMgr->m_pActWorld->m_ActorList) {
    if (pActor->m_pModelObj != nullptr || !ShotIsModellessShooter(pActor)) continue;
    const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
    if (pRow == nullptr || (pRow->adwFlags[0] & kShotRowLaunches) == 0) continue;
    // Overwrites the shared activity flags, so it has to run for this actor directly before the
    // firing call that reads them.
    if (!UpdateAttackEntryActivity(pWork, pActor)) continue;
    FireModellessProjectiles(pWork, pActor);
  }
}

// Fires one bolt per setting of the skill flag, on a random bearing around the actor. The flag is
// set here but not cleared here.
void FireSkillProjectile(CActData* pActor) {
  if (pActor == nullptr || (pActor->m_bAttackFlags & kShotFlagSkillFired) != 0) return;
  if (pActor->m_nMotion < 320 || pActor->m_nMotion > 333) return;
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  if (pRow == nullptr) return;
  bool bStarting = false;
  for (const S_HIT_ENTRY& entry : pRow->aHit) {
    if (entry.byVolumeKind == kShotNone) continue;
    // Accepts a frame within one step on either side of the start. With start 12 and speed 1,
    // frames 11, 12 and 13 all pass; the flag set below keeps the later ones from firing again.
    if (std::fabs(pActor->m_fMotionFrame - GetAttackEntryStart(entry)) <= pActor->m_fMotionSpeed) bStarting = true;
  }
  if (!bStarting) return;
  // Set before the draws and the bullet world lookup, so the bolt counts as fired even when there
  // is no world to hold it.
  pActor->m_bAttackFlags |= kShotFlagSkillFired;

  // The draw order is part of the game's random sequence: two draws when the first
  // bearing passes half a turn, else three; the last one decides.
  uint32_t dwK = DrawRandom() % 7u + 1u;
  // At yaw 0, a first draw of 5 is 225 degrees, past half a turn, so one more draw follows; a 3 is
  // 135 degrees and two follow.
  const uint32_t dwMore = pActor->m_fYaw + static_cast<float>(dwK) * kShotPi * 0.25f > kShotPi ? 1u : 2u;
  for (uint32_t i = 0; i < dwMore; ++i) dwK = DrawRandom() % 7u + 1u;
  // The draw is 1 to 7 eighths of a turn, so the bolt never appears straight ahead of the actor.
  const float fYaw = WrapActAngle(pActor->m_fYaw + static_cast<float>(dwK) * kShotPi * 0.25f);
  const float vDir[4] = {std::sin(fYaw), 0.0f, std::cos(fYaw), 0.0f};

  // Looked up after the draws, so the random sequence advances equally with or without a bullet
  // world.
  CBulletWorld* pWorld = ShotBulletWorld(nullptr);
  if (pWorld == nullptr) return;
  S_BULLET_LAUNCH launch = ShotBaseLaunch(pActor);
  launch.nAttackLevel = 3;
  // The owner flag, side and speed replace what ShotBaseLaunch took from the actor, so these lines
  // must stay after that call.
  launch.bOwnerFlag = 0;
  launch.dwSide = 3;
  launch.fSpeed = 0.0f;
  // Places the bolt 100 units out along the bearing and, with the next line, 100 up. Yaw 0 and a
  // last draw of 2 give direction (1, 0, 0), hence 100 along x.
  for (int i = 0; i < 3; ++i) launch.vPos[i] = pActor->m_vPos[i] + vDir[i] * 100.0f;
  launch.vPos[1] += 100.0f;
  launch.vPos[3] = 1.0f;
  std::memcpy(launch.vDir, vDir, sizeof(launch.vDir));
  FireBullet(pWorld, kShotSkillBolt, launch);
}

