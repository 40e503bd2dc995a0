// The attack-volume pass: entry windows, volume set-up, the sweep of each segment from
// the stored pose to this frame's pose, the target scan, clashes and stage objects.
#include "actor/combat/attack_hits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/combat/attack_projectiles.h"
#include "actor/combat/calc_damage.h"
#include "actor/combat/received_attack.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_placement_services.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_ai_services.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/kinds/act_clash.h"
#include "actor/kinds/act_weapon.h"
#include "actor/motion/act_motion_player.h"
#include "actor/action/actor_ground_query.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "stage/stage_coll_world.h"
#include "stage/world/stage_object.h"

namespace {

// Ground and direction lengths below this count as zero, so nothing is divided by a vanishing
// length.
constexpr float kAtkHitEpsilon = 0.0000119209f;
constexpr float kAtkHitPi = 3.14159265358979f;
constexpr int32_t kAtkOfficerCount = 150;
constexpr int16_t kAtkFirstMotion = 320;
constexpr int16_t kAtkLastMotion = 511;
// Lies far beyond the largest frame a byte can hold (254, as 0xff means unset), so it serves both
// as an open end and as a start that is not reached.
constexpr float kAtkWindowNone = 10000.0f;
// Compared with the sum of the three axis distances, not with the straight-line distance.
constexpr float kAtkScanReach = 1200.0f;
constexpr float kAtkNearestHitReset = 250.0f;
constexpr uint32_t kAtkFlagNeverTarget = 1u << 4;

// Attack-row bits.
constexpr uint32_t kAtkRowClashA = 13;
constexpr uint32_t kAtkRowClashB = 4;
constexpr uint32_t kAtkRowClashC = 6;
constexpr uint32_t kAtkRowClash = 17;
constexpr uint32_t kAtkRowLow = 22;
// A hit by one entry is written to the memory of both, so the second entry of the same row does
// not strike that target again.
constexpr uint32_t kAtkRowBothEntries = 28;
// Motion-row bits.
constexpr uint32_t kAtkMotionNoClash = 18;
constexpr uint32_t kAtkMotionGuarded = 20;
constexpr uint32_t kAtkMotionLowOpen = 56;

// The volume table: bone and stored-pose slot of each kind.
struct S_ATK_VOLUME_KIND {
  uint8_t byBone;
  uint8_t bySlot;
};
// Indexed by volume kind, bone first and pose slot second. Kinds that share a bone may share a
// slot, as 0, 2, 4 and 6 do.
constexpr S_ATK_VOLUME_KIND kAtkVolumeKinds[kAttackVolumeKinds] = {
    {42, 0},  {41, 1},  {42, 0},  {41, 1},  {42, 0},  {41, 1},  {42, 0},  {41, 1},  {40, 2},  {39, 3},
    {32, 4},  {31, 5},  {16, 6},  {15, 7},  {12, 8},  {11, 9},  {19, 10}, {21, 11}, {1, 12},  {16, 13},
    {20, 14}, {22, 15}, {16, 16}, {6, 17},  {8, 17},  {5, 17},  {8, 17},  {1, 17},
};
// Built-in parameters of kinds 8 to 24 (start x, y, z; extent x, y, z; two unused).
constexpr float kAtkBuiltInVolumes[17][8] = {
    {-14, -16, -21, 64, 32, 32, 0, 0},   {-14, -16, -21, 64, 32, 32, 0, 0},   {-14, -16, -21, 64, 32, 32, 0, 0},
    {-14, -16, -21, 64, 32, 32, 0, 0},   {-4, -18, -8, 66, 36, 16, 0, 0},     {-4, -18, -8, 66, 36, 16, 0, 0},
    {-4, -20, -14, 64, 40, 28, 0, 0},    {-4, -20, -14, 64, 40, 28, 0, 0},    {-29, -41, -83, 102, 82, 166, 0, 0},
    {-5, -16, -25, 35, 32, 50, 0, 0},    {-50, 50, 60, 100, 1, 5, 0, 0},      {0, -16, -25, 100, 32, 50, 0, 0},
    {0, -16, -16, 200, 32, 32, 0, 0},    {0, -16, -16, 200, 32, 32, 0, 0},    {-5, -5, -5, 10, 10, 10, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},            {0, -5, -5, 0, 10, 10, 0, 0},
};
// The last built-in row has an x extent of 0. Only its thickness is used as it stands, because
// BuildAttackSweep replaces the x extent with the distance between two bones.
constexpr uint32_t kAtkLinkRowKind = 24;

// Weapon chains on the weapon's own model.
struct S_ATK_CHAIN {
  // The weapon number divided by 3; the remainder is the variant. Weapon 8 is class 2, variant 2.
  uint8_t byClass;
  uint8_t bySegments;
  int32_t nSegKind;
  // Linked chains need one bone more than they have segments, because segment k runs from bone k
  // to bone k + 1. Fixed chains use one bone per segment.
  uint8_t abyBones[kAttackMaxSegments + 1];
};
constexpr S_ATK_CHAIN kAtkChains[] = {
    {2, 5, kAttackSegChainLink, {4, 20, 21, 22, 23, 24}},
    {13, 11, kAttackSegChainFixed, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {15, 9, kAttackSegChainLink, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {38, 9, kAttackSegChainLink, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {1, 8, kAttackSegChainBuiltIn, {3, 5, 7, 9, 11, 13, 15, 17, 19}},
    {39, 1, kAttackSegChainFixed, {2}},
};

// The gauge drain per frame by charge level.
constexpr float kAtkDrainRate[4] = {0.05f, 0.15f, 0.25f, 0.1666667f};

// Anything that indexes the hit memory has to pass this first: the highest number, 149, falls in
// word 4.
bool AtkIsOfficerNumber(int32_t nNumber) { return nNumber >= 0 && nNumber < kAtkOfficerCount; }
bool AtkIsAttackMotion(int16_t nMotion) { return nMotion >= kAtkFirstMotion && nMotion <= kAtkLastMotion; }
bool AtkIsPlayer(const CActData* pActor) { return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0; }
uint32_t AtkWeaponNumber(const CActData* pActor) { return pActor->m_abHeldObject[1]; }

// The owner of an actor entry (a body, horse or siege engine), or null.
CActData* AtkEntryActor(CModelObj* pEntry) {
  // The kind is tested before the cast, since the owner is only treated as a CActData for entry
  // kinds up to the siege engine.
  if (pEntry->m_pOwner == nullptr || pEntry->m_bKind > kEntryKindSiege) return nullptr;
  return static_cast<CActData*>(pEntry->m_pOwner);
}

const S_MOTION_ROW* AtkMotionRow(const CActData* pActor) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetMotionRow(pActor->m_nMotion) : nullptr;
}
// A missing row reads as a clear bit, so callers can pass a null row straight through.
bool AtkRowBit(const S_ATTACK_ROW* pRow, uint32_t dwBit) { return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit); }
bool AtkMotionBit(const S_MOTION_ROW* pRow, uint32_t dwBit) {
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

// Hit memory bits over officer numbers 0-149 (words 0 to 4 of the set).
bool AtkTestHitBit(const S_HIT_MEMORY& memory, int32_t nNumber) {
  // Number 70 is bit 6 of word 2. There is no range test here; callers check the number with
  // AtkIsOfficerNumber.
  return (memory.adwHitSet[nNumber >> 5] & (1u << (nNumber & 31))) != 0;
}
void AtkSetHitBit(S_HIT_MEMORY* pMemory, int32_t nNumber) { pMemory->adwHitSet[nNumber >> 5] |= 1u << (nNumber & 31); }

// Row vector times matrix, w = 1.
S_VECTOR4 AtkTransform(const S_MATRIX44& m, float x, float y, float z) {
  return S_VECTOR4{x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                   x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14], 1.0f};
}

// Whether the model entry has this frame's node matrices.
bool AtkHasNodeOutput(const CModelObj* pModel) {
  // The flag and the matrix pointer must both hold before a bone matrix is looked up.
  return pModel != nullptr && (pModel->m_wFlags & kEntryNodesComplete) != 0 && pModel->m_Model.pNodeMatrices != nullptr;
}

CModelObj* AtkWeaponModel(const CActWeapon* pWeapon) { return pWeapon != nullptr ? pWeapon->m_pModelObj : nullptr; }

// Where the edge from a to b first meets the circle in the ground plane.
bool AtkIntersectEdgeWithCircle(const S_VECTOR4& a, const S_VECTOR4& b, float fCx, float fCz, float fRadius,
                                S_VECTOR4* pvPoint) {
  // Works on the ground projection: t0 is how far along the edge the point nearest the centre
  // lies, and fDisc is the squared half chord. For an edge from (0, 0) to (10, 0), centre (6, 3)
  // and radius 5, t0 is 6, fDisc is 36 - 45 + 25 = 16, and the edge enters the circle at t = 2.
  const float ex = b.x - a.x;
  const float ez = b.z - a.z;
  const float fLength = std::sqrt(ex * ex + ez * ez);
  float ux = 0.0f;
  float uz = 0.0f;
  // An edge with no ground length keeps a zero direction, so it can only meet the circle when it
  // stands practically on the rim.
  if (fLength >= kAtkHitEpsilon) {
    ux = ex / fLength;
    uz = ez / fLength;
  }
  const float wx = fCx - a.x;
  const float wz = fCz - a.z;
  const float t0 = wx * ux + wz * uz;
  const float fDisc = t0 * t0 - (wx * wx + wz * wz) + fRadius * fRadius;
  if (fDisc < 0.0f) return false;
  const float fRoot = std::sqrt(fDisc);
  float t = t0 - fRoot;
  // A negative entry distance means the edge starts past the entry point, so the exit is tried
  // instead. An edge wholly inside the circle has its exit beyond its length and reports no
  // crossing; the enclosing case is left to the inside test in TestSweepAgainstBody.
  if (t < 0.0f) t = t0 + fRoot;
  if (t < 0.0f || t > fLength) return false;
  // The crossing lies t along the edge's ground projection; the same fraction of the
  // edge gives its height.
  const float fFraction = fLength >= kAtkHitEpsilon ? t / fLength : 0.0f;
  *pvPoint = S_VECTOR4{a.x + (b.x - a.x) * fFraction, a.y + (b.y - a.y) * fFraction, a.z + (b.z - a.z) * fFraction,
                       a.w};
  return true;
}

// The per-frame player mechanics: combo reset and gauge drain.
void AtkPlayerMechanics(CActData* pActor) {
  // Runs for each player entry on each pass, attacking or not. Both timers count frame steps
  // upward and are not set back here, so once the combo limit is passed the count is cleared on
  // every frame until the timer drops again.
  const float fStep = GetActFrameStep();
  const bool bLongTimers = pActor->HasSkill(64);
  float& fCombo = ActComboTimerA(pActor);
  fCombo += fStep;
  if (fCombo >= (bLongTimers ? 600.0f : 300.0f)) pActor->m_Charge.m_nComboCount = 0;
  // Returns before the drain timer advances, so these states freeze that timer instead of
  // restarting it.
  if (pActor->HasSkill(71) || pActor->IsSpecialStateOf(1) ||
      pActor->m_aEffectTimer[kEffectTimerFullCharge].fTime > 0.0f) {
    return;
  }
  float& fDrain = ActComboTimerB(pActor);
  fDrain += fStep;
  if (fDrain < (bLongTimers ? 2400.0f : 1200.0f)) return;
  // The clamp keeps the level inside the four-entry rate table.
  const int32_t nLevel = std::clamp<int32_t>(pActor->GetChargeLevel(), 0, 3);
  // Scaling by the frame step keeps the loss equal over time: level 2 loses 0.25 at step 1 and 0.5
  // at step 2.
  AddChargeGauge(&pActor->m_Charge, 5, -kAtkDrainRate[nLevel] * fStep);
}

// The charged multi-hit of weapon variant 2: every 6 frames one frame's hits stay out
// of hit memory, so a target still inside is hit again on the next frame.
void AtkMultiHitTimer(S_ATTACK_HIT_WORK* pWork, CActData* pActor) {
  // Any one of the three charge conditions is enough, but the charge feature must be on as well.
  // The caller only comes here while an attack entry is active, so the timer stands still outside
  // hit windows.
  const bool bCharged = pActor->IsSpecialStateOf(1) || pActor->m_aEffectTimer[kEffectTimerFullCharge].fTime > 0.0f ||
                        pActor->m_Charge.m_cCharge >= 3;
  if (!bCharged || !pActor->IsChargeFeatureOn()) return;
  float& fTimer = ActMultiHitTimer(pActor);
  fTimer += GetActFrameStep();
  if (fTimer >= 6.0f) {
    pWork->m_bNoMemory = 1;
    // The excess over 6 is dropped. With a step of 4 the timer reaches 8, fires, and starts again
    // from 0.
    fTimer = 0.0f;
  }
}

}  // namespace

// The timer occupies a general spare field of the actor, so any other use of m_fSpare3 would
// disturb the multi-hit rhythm.
float& ActMultiHitTimer(CActData* pActor) { return pActor->m_fSpare3; }
uint32_t& ActAttackCount(CActData* pActor) { return pActor->m_dwSpare4; }


// Indexes the table without a range test; dwKind must be below kAttackVolumeKinds.
uint8_t GetAttackVolumeBone(uint32_t dwKind) { return kAtkVolumeKinds[dwKind].byBone; }

float GetAttackEntryStart(const S_HIT_ENTRY& entry) {
  // 0xff marks an unset frame. With only the end set to 20 the window is 0 to 20, with only the
  // start set to 5 it is open from 5 onward, and with neither set it begins at 10000 and so does
  // not open for ordinary motion frames.
  if (entry.byStartFrame != 0xff) return static_cast<float>(entry.byStartFrame);
  return entry.byEndFrame != 0xff ? 0.0f : kAtkWindowNone;
}
float GetAttackEntryEnd(const S_HIT_ENTRY& entry) {
  return entry.byEndFrame != 0xff ? static_cast<float>(entry.byEndFrame) : kAtkWindowNone;
}

bool IsAttackEntryActive(CActData* pActor, uint32_t dwEntry) {
  if (pActor == nullptr || dwEntry > 1 || !AtkIsAttackMotion(pActor->m_nMotion)) return false;
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pActor);
  if (pRow == nullptr) return false;
  const S_HIT_ENTRY& entry = pRow->aHit[dwEntry];
  // Checked here because later steps use the kind as a table index.
  if (entry.byVolumeKind >= kAttackVolumeKinds) return false;
  const float fStart = GetAttackEntryStart(entry);
  const float fEnd = GetAttackEntryEnd(entry);
  const float f = pActor->m_fMotionFrame;
  const float v = pActor->m_fMotionSpeed;
  // The second clause catches a window the motion would jump over in one step. With window 10 to
  // 11, frame 9 and speed 3, the next frame is 12, so the entry counts as active now. At speed 2
  // the next frame is 11, and the first clause finds it then.
  return (fStart <= f && f <= fEnd) || (f < fStart && f + v > fEnd);
}

bool UpdateAttackEntryActivity(S_ATTACK_HIT_WORK* pWork, CActData* pActor) {
  // The target and stage object tests read these flags instead of working out the window again, so
  // this has to run for the attacker before either of them.
  for (uint32_t e = 0; e < 2; ++e) pWork->m_bEntryActive[e] = IsAttackEntryActive(pActor, e) ? 1 : 0;
  return pWork->m_bEntryActive[0] != 0 || pWork->m_bEntryActive[1] != 0;
}

// Fills the work record with the model, bones, pose slot and parameters that BuildAttackSweep
// reads. On false the record may be partly overwritten, so its volume fields must not be used.
bool SetupAttackVolume(S_ATTACK_HIT_WORK* pWork, const S_ATTACK_ROW* pRow, uint32_t dwEntry,
                       CModelObj* pAttackerModel) {
  if (pRow == nullptr || dwEntry > 1 || pAttackerModel == nullptr) return false;
  const uint32_t dwKind = pRow->aHit[dwEntry].byVolumeKind;
  // Kinds 23 and above name a pose slot the cache does not hold: they only launch.
  if (dwKind >= kAttackStrikingVolumeKinds) return false;
  CActData* pAttacker = AtkEntryActor(pAttackerModel);
  if (pAttacker == nullptr) return false;
  pWork->m_nVolume = static_cast<int32_t>(dwKind);
  pWork->m_nBone[0] = kAtkVolumeKinds[dwKind].byBone;
  pWork->m_nPoseSlot = kAtkVolumeKinds[dwKind].bySlot;
  pWork->m_pVolumeModel = pAttackerModel;
  // The default is one fixed segment on the attacker's own model; the chain weapons below override
  // it.
  pWork->m_nSegCount = 1;
  pWork->m_nSegKind[0] = kAttackSegFixed;
  if (dwKind >= 8) {
    // The built-in table starts at kind 8, hence the offset. These kinds need no weapon.
    std::memcpy(pWork->m_fVolume, kAtkBuiltInVolumes[dwKind - 8], sizeof(pWork->m_fVolume));
    return true;
  }
  // Even kinds below 8 sit on bone 42 and take the second weapon, odd ones on bone 41 and take the
  // first.
  const CActWeapon* pWeapon = pWork->m_nBone[0] == 42 ? pAttacker->m_pWeapon2 : pAttacker->m_pWeapon;
  if (pWeapon == nullptr) return false;
  const S_WEAPON_MODEL_DATA_ROW row = GetWeaponVolumeRow(pWeapon);
  std::memcpy(pWork->m_fVolume, row.afVolume, sizeof(pWork->m_fVolume));
  // These two kinds keep only half the weapon's length. BuildAttackSweep later applies their bonus
  // at the near end.
  if (dwKind == 2 || dwKind == 3) pWork->m_fVolume[3] *= 0.5f;
  const uint32_t dwClass = AtkWeaponNumber(pAttacker) / 3;
  if (dwKind == 0 || dwKind == 1) {
    for (const S_ATK_CHAIN& chain : kAtkChains) {
      if (chain.byClass != dwClass) continue;
      CModelObj* pWeaponModel = AtkWeaponModel(pWeapon);
      // A chain weapon without its own model gives no volume at all; it does not fall back to the
      // single segment on the hand bone.
      if (pWeaponModel == nullptr) return false;
      pWork->m_pVolumeModel = pWeaponModel;
      // Poses are now read from the weapon's model, where segment k uses slot k.
      pWork->m_nPoseSlot = 0;
      pWork->m_nSegCount = chain.bySegments;
      // Copies past the segment count on purpose: the last link needs its end bone. Class 2 has
      // five segments but six bones, and segment 4 runs from bone 23 to bone 24.
      for (uint32_t k = 0; k < kAttackMaxSegments; ++k) {
        pWork->m_nSegKind[k] = chain.nSegKind;
        pWork->m_nBone[k] = chain.abyBones[k];
      }
      return true;
    }
  } else if ((dwKind == 6 || dwKind == 7) && dwClass == 1) {
    CModelObj* pWeaponModel = AtkWeaponModel(pWeapon);
    if (pWeaponModel == nullptr) return false;
    pWork->m_pVolumeModel = pWeaponModel;
    // Bone 19 is entry 8 of the class 1 chain, which matches this slot.
    pWork->m_nPoseSlot = 8;
    pWork->m_nBone[0] = 19;
    pWork->m_nSegKind[0] = kAttackSegChainFixed;
  }
  return true;
}

// Turns one segment of the prepared volume into the area it swept since the stored pose.
// SetupAttackVolume must have succeeded for the same entry just before, as everything but the
// bonus and weapon class comes from the work record.
bool BuildAttackSweep(const S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, uint32_t dwSegment,
                      S_VECTOR4 (&aPoints)[5]) {
  const CModelObj* pModel = pWork->m_pVolumeModel;
  // Without the cached flag the stored matrices may belong to an earlier attack, and the sweep
  // would stretch from there to the present pose. For chain weapons it is the weapon model's flag
  // that counts.
  if (pAttacker == nullptr || dwSegment >= kAttackMaxSegments || static_cast<int32_t>(dwSegment) >= pWork->m_nSegCount ||
      !AtkHasNodeOutput(pModel) || (pModel->m_wFlags & kEntryHitNodesCached) == 0) {
    return false;
  }
  const int32_t nSlot = pWork->m_nPoseSlot + static_cast<int32_t>(dwSegment);
  if (nSlot < 0 || nSlot >= static_cast<int32_t>(kHitNodeSlots)) return false;
  const int32_t nSegKind = pWork->m_nSegKind[dwSegment];
  const S_MATRIX44* pCurrent = pModel->m_Model.FindBoneMatrix(static_cast<uint32_t>(pWork->m_nBone[dwSegment]));
  if (pCurrent == nullptr) return false;
  // Only the built-in chain ignores the weapon's own parameters and takes its thickness from the
  // table.
  const float* pParams = nSegKind == kAttackSegChainBuiltIn ? kAtkBuiltInVolumes[kAtkLinkRowKind - 8] : pWork->m_fVolume;
  float o[3] = {pParams[0], pParams[1], pParams[2]};
  float x[3] = {pParams[3], pParams[4], pParams[5]};
  if (nSegKind == kAttackSegChainLink || nSegKind == kAttackSegChainBuiltIn) {
    const S_MATRIX44* pNext =
        dwSegment + 1 < kAttackMaxSegments
            ? pModel->m_Model.FindBoneMatrix(static_cast<uint32_t>(pWork->m_nBone[dwSegment + 1]))
            : nullptr;
    if (pNext == nullptr) return false;
    const float dx = pNext->m[12] - pCurrent->m[12];
    const float dy = pNext->m[13] - pCurrent->m[13];
    const float dz = pNext->m[14] - pCurrent->m[14];
    // The link's length is measured in the current pose and used for the stored pose too, so both
    // ends of the sweep have the same extent.
    x[0] = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  float fScale = 1.0f;
  float fBonus = 0.0f;
  // The branches below differ only in which axes grow and which end stays put. The weapon class is
  // tested before the volume kind, so classes 1 and 16 take their own rule even for kinds 2 and 3.
  pAttacker->GetAttackBonus(static_cast<uint32_t>(pWork->m_nVolume), &fScale, &fBonus);
  const uint32_t dwClass = AtkWeaponNumber(pAttacker) / 3;
  if (dwClass == 1) {
    for (int i = 0; i < 3; ++i) {
      const float fGrown = (x[i] + fBonus) * fScale;
      // Grows all three axes about the centre. A start of -5 with extent 10, doubled, becomes a
      // start of -10 with extent 20.
      o[i] = o[i] + x[i] * 0.5f - fGrown * 0.5f;
      x[i] = fGrown;
    }
  } else if (dwClass == 16) {
    const float fGrown = (x[0] + fBonus) * fScale;
    // The same growth about the centre, but along the length only.
    o[0] = o[0] + x[0] * 0.5f - fGrown * 0.5f;
    x[0] = fGrown;
  } else if (dwClass == 5 && (pWork->m_nVolume == 0 || pWork->m_nVolume == 1)) {
    // Only the far half of the weapon strikes. Start 0, length 100 and a bonus of 10 at scale 1
    // give a start of 50 and a length of 60, so the tip reaches 110.
    o[0] = o[0] + x[0] * 0.5f;
    x[0] = (x[0] * 0.5f + fBonus) * fScale;
  } else if (pWork->m_nVolume == 2 || pWork->m_nVolume == 3) {
    const float fGrown = (x[0] + fBonus) * fScale;
    // The start moves back by the growth, so the far end stays where it was: start 0, length 50
    // and bonus 10 give -10 to 50.
    o[0] = o[0] - (fGrown - x[0]);
    x[0] = fGrown;
  } else {
    x[0] = (x[0] + fBonus) * fScale;
  }
  const S_MATRIX44& previous = pModel->m_amHitNodes[nSlot];
  // The segment is the line between two opposite corners of the volume, taken once with the stored
  // matrix and once with the current one. The order is stored start, current start, stored end,
  // current end, and the first point again; both users of the array index it by this order.
  aPoints[0] = AtkTransform(previous, o[0], o[1], o[2]);
  aPoints[1] = AtkTransform(*pCurrent, o[0], o[1], o[2]);
  aPoints[2] = AtkTransform(previous, o[0] + x[0], o[1] + x[1], o[2] + x[2]);
  aPoints[3] = AtkTransform(*pCurrent, o[0] + x[0], o[1] + x[1], o[2] + x[2]);
  aPoints[4] = aPoints[0];
  return true;
}

// Seen from above, the sweep is a four-sided area and the body a circle or an ellipse; height is
// checked separately. vHit is written only when the result is true.
bool TestSweepAgainstBody(const S_VECTOR4 (&aPoints)[5], const S_BODY_SHAPE& body, float (&vHit)[4]) {
  const float fBottom = body.vCentre[1];
  const float fTop = fBottom + body.fHeight;
  const bool bElliptic = body.byValid != 0;
  // Most candidates are nowhere near the sweep: the outline's bounds against the body's
  // answer those without the geometry (neither test can touch outside them).
  {
    // The larger half axis bounds the ellipse whatever its yaw. The small margin keeps rounding
    // from rejecting a touch at the rim.
    const float fReach = (bElliptic ? std::max(body.fHalfWidth, body.fHalfLength) : body.fHalfWidth) + 0.01f;
    float fMinX = aPoints[0].x, fMaxX = aPoints[0].x, fMinY = aPoints[0].y, fMaxY = aPoints[0].y;
    float fMinZ = aPoints[0].z, fMaxZ = aPoints[0].z;
    for (int i = 1; i < 4; ++i) {
      fMinX = std::min(fMinX, aPoints[i].x), fMaxX = std::max(fMaxX, aPoints[i].x);
      fMinY = std::min(fMinY, aPoints[i].y), fMaxY = std::max(fMaxY, aPoints[i].y);
      fMinZ = std::min(fMinZ, aPoints[i].z), fMaxZ = std::max(fMaxZ, aPoints[i].z);
    }
    // Phrased as the negation of an overlap, so a bound that is NaN also rejects the body.
    if (!(fMinX <= body.vCentre[0] + fReach && fMaxX >= body.vCentre[0] - fReach &&
          fMinZ <= body.vCentre[2] + fReach && fMaxZ >= body.vCentre[2] - fReach && fMaxY >= fBottom &&
          fMinY <= fTop)) {
      return false;
    }
  }
  float fCos = 1.0f;
  float fSin = 0.0f;
  float fSquash = 1.0f;
  float fRadius = body.fHalfWidth;
  S_VECTOR4 p[5];
  if (bElliptic) {
    // Into the body frame, where the ellipse is a circle of radius b at the origin.
    if (!(body.fHalfWidth > 0.0f)) return false;
    fCos = std::cos(body.fYaw);
    fSin = std::sin(body.fYaw);
    // With half width 20 and half length 60 the factor is 3: a point 20 to the side maps to 60,
    // exactly on the circle of radius 60.
    fSquash = body.fHalfLength / body.fHalfWidth;
    fRadius = body.fHalfLength;
    for (int i = 0; i < 5; ++i) {
      const float dx = aPoints[i].x - body.vCentre[0];
      const float dz = aPoints[i].z - body.vCentre[2];
      // Turn first, then stretch x. The height is left alone, so the height limits hold unchanged
      // in the body frame.
      p[i] = S_VECTOR4{(dx * fCos - dz * fSin) * fSquash, aPoints[i].y, dx * fSin + dz * fCos, aPoints[i].w};
    }
  } else {
    std::copy(std::begin(aPoints), std::end(aPoints), std::begin(p));
  }
  // The swept area's outline: previous start, current start, current end, previous end.
  // (Taken in the order of the points it would cross itself whenever the segment moves
  // sideways and miss a segment lying across the body.)
  const S_VECTOR4 q[5] = {p[0], p[1], p[3], p[2], p[0]};
  const float fCx = bElliptic ? 0.0f : body.vCentre[0];
  const float fCz = bElliptic ? 0.0f : body.vCentre[2];

  bool bFound = false;
  S_VECTOR4 vPoint{};
  // Inside test: the axis within the swept quad and some corner at body height. The
  // reference sign is the first non-zero turn, so a flat quad (a segment that did not
  // move) never counts as enclosing an axis that merely lies on its line.
  {
    float fSign = 0.0f;
    bool bInside = true;
    for (int i = 0; i < 4 && bInside; ++i) {
      const float ax = q[i].x - fCx;
      const float az = q[i].z - fCz;
      const float bx = q[i + 1].x - fCx;
      const float bz = q[i + 1].z - fCz;
      // The sign tells on which side of this edge the axis lies; the axis is inside when no two
      // edges disagree. A zero turn neither sets the reference nor breaks it.
      const float fCross = ax * bz - az * bx;
      if (fSign == 0.0f) {
        fSign = fCross;
      } else if ((fSign > 0.0f && fCross < 0.0f) || (fSign < 0.0f && fCross > 0.0f)) {
        bInside = false;
      }
    }
    if (bInside && fSign != 0.0f) {
      bool bHeight = false;
      float fSum = 0.0f;
      for (int i = 0; i < 4; ++i) {
        // One corner within the body's height is enough. If some corners are above and the rest
        // below, this test fails and the edges still get their chance.
        bHeight = bHeight || (q[i].y >= fBottom && q[i].y <= fTop);
        fSum += q[i].y;
      }
      if (bHeight) {
        // The point is put on the body axis at the mean corner height, held within the body.
        // Corners at 50, 50, 250 and 250 on a body from 0 to 100 average 150 and give 100.
        vPoint = S_VECTOR4{fCx, std::clamp(fSum * 0.25f, fBottom, std::max(fBottom, fTop)), fCz, 1.0f};
        bFound = true;
      }
    }
  }
  // Edge test: the first edge whose crossing of the body circle is at body height.
  if (!bFound) {
    // Goes round the outline in order: path of the start, current segment, path of the end, stored
    // segment. The first fitting crossing wins, which need not be the nearest one.
    for (int i = 0; i < 4; ++i) {
      S_VECTOR4 vCross{};
      if (!AtkIntersectEdgeWithCircle(q[i], q[i + 1], fCx, fCz, fRadius, &vCross)) continue;
      if (vCross.y < fBottom || vCross.y > fTop) continue;
      vPoint = vCross;
      bFound = true;
      break;
    }
  }
  if (!bFound) return false;
  if (bElliptic) {
    // Reverses the steps above: undo the stretch, turn back by the yaw, then add the centre.
    const float x = vPoint.x / fSquash;
    const float z = vPoint.z;
    vPoint.x = x * fCos + z * fSin + body.vCentre[0];
    vPoint.z = -x * fSin + z * fCos + body.vCentre[2];
  }
  vHit[0] = vPoint.x;
  vHit[1] = vPoint.y;
  vHit[2] = vPoint.z;
  vHit[3] = vPoint.w;
  return true;
}

// Starts a clash when both actors are attacking each other closely with matching rows. All
// refusals come before the first change to either actor, so a false result leaves both as they
// were and *pnResult untouched.
bool TryStartClash(CActData* pAttacker, CActData* pTarget, int32_t* pnResult) {
  if (pAttacker == nullptr || pTarget == nullptr || pAttacker == pTarget) return false;
  const bool bAttackerPlayer = AtkIsPlayer(pAttacker);
  if (!bAttackerPlayer && !AtkIsPlayer(pTarget)) return false;
  if (pAttacker->m_nActKind == kActKindReserveCopy || pTarget->m_nActKind == kActKindReserveCopy) return false;
  if (AtkMotionBit(AtkMotionRow(pAttacker), kAtkMotionNoClash) || AtkMotionBit(AtkMotionRow(pTarget), kAtkMotionNoClash)) {
    return false;
  }
  // From here on p is a player and o the other side. When both are players, the attacker takes the
  // part of p.
  CActData* p = bAttackerPlayer ? pAttacker : pTarget;
  CActData* o = bAttackerPlayer ? pTarget : pAttacker;
  const S_ATTACK_ROW* pRowP = AtkIsAttackMotion(p->m_nMotion) ? GetCurrentAttackRow(p) : nullptr;
  const S_ATTACK_ROW* pRowO = AtkIsAttackMotion(o->m_nMotion) ? GetCurrentAttackRow(o) : nullptr;
  if (!AtkRowBit(pRowP, kAtkRowClash) || !AtkRowBit(pRowO, kAtkRowClash)) return false;
  bool bClassMatch = false;
  // The first of the three bits set in p's row decides alone. If p has bits 13 and 4 and o only
  // bit 4, bit 13 is the one compared and there is no clash.
  for (uint32_t dwBit : {kAtkRowClashA, kAtkRowClashB, kAtkRowClashC}) {
    if (!AtkRowBit(pRowP, dwBit)) continue;
    bClassMatch = AtkRowBit(pRowO, dwBit);
    break;
  }
  if (!bClassMatch) return false;
  const float dx = o->m_vPos[0] - p->m_vPos[0];
  const float dz = o->m_vPos[2] - p->m_vPos[2];
  if (dx * dx + dz * dz > 200.0f * 200.0f) return false;
  if (std::fabs(o->m_vPos[1] - p->m_vPos[1]) > 20.0f) return false;
  // The arguments are x, then z, so a bearing of 0 points along +z, in line with the sine and
  // cosine used for the placement below.
  const float fBearing = std::atan2(dx, dz);
  // The other actor must stand within 45 degrees either side of p's facing. The facing of o is not
  // tested.
  if (std::fabs(WrapActAngle(fBearing - p->m_fYaw)) > kAtkHitPi * 0.25f) return false;
  CActorGroundQuery* pQuery = GetActorGroundQuery();
  const S_VECTOR4 vP{p->m_vPos[0], p->m_vPos[1], p->m_vPos[2], p->m_vPos[3]};
  const S_VECTOR4 vO{o->m_vPos[0], o->m_vPos[1], o->m_vPos[2], o->m_vPos[3]};
  // The way between them is tested in both directions, each time with the actor that would walk
  // it; a stop on either cancels the clash.
  for (int i = 0; i < 2; ++i) {
    CActData* pMover = i == 0 ? o : p;
    S_VECTOR4 vStop{};
    S_VECTOR4 vNormal{};
    uint8_t byKind = 0;
    bool bStopped = false;
    pQuery->TestActorMoveSegment(pMover, i == 0 ? vO : vP, i == 0 ? vP : vO, 250.0f, &vStop, &vNormal, &byKind,
                                 &bStopped);
    if (bStopped) return false;
  }

  // Unit classes above 46 do not enter the contest: o alone is thrown into the recoil motion, and
  // p keeps its motion and position.
  if (o->m_bUnitClass > 46) {
    ResetNextMotion(o);
    ResetSecondQueue(o);
    SetMotion(o, kClashRecoilMotion);
    *pnResult = kAttackHitThrownBack;
    return true;
  }
  // The clash contest lives in the player's record; an actor without one cannot clash.
  if (p->GetOps() != &g_ActPlayerOps) return false;
  const float fYawP = WrapActAngle(fBearing);
  const float fYawO = WrapActAngle(fBearing + kAtkHitPi);
  p->m_fYaw = fYawP;
  o->m_fYaw = fYawO;
  // p stays on its spot, and o is set 120 units in front of it along the bearing between them.
  const float vFront[4] = {p->m_vPos[0] + 120.0f * std::sin(fYawP), p->m_vPos[1], p->m_vPos[2] + 120.0f * std::cos(fYawP),
                           p->m_vPos[3]};
  const float vStay[4] = {p->m_vPos[0], p->m_vPos[1], p->m_vPos[2], p->m_vPos[3]};
  p->WarpTo(vStay);
  o->WarpTo(vFront);
  for (CActData* pActor : {p, o}) {
    pActor->m_pParent = pActor == p ? o : p;
    pActor->m_fTurnYawTarget = 0.0f;
    pActor->m_fTurnYawTime = 0.0f;
    pActor->m_fTurnPitchTarget = 0.0f;
    pActor->m_fTurnPitchTime = 0.0f;
    // Clears flag bits 13 to 16.
    pActor->m_dwActFlags &= ~(0xfu << 13);
    ResetNextMotion(pActor);
    ResetSecondQueue(pActor);
    pActor->ClearMotionPause();
    // Queues and pause are cleared first, so nothing queued earlier can replace the new motion.
    // 416 lies in the attack motion range, so the pass goes on treating both as attacking.
    SetMotion(pActor, 416);
  }
  // The cast relies on the operations table check above.
  StartClash(&static_cast<CActPlayer*>(p)->m_Clash, p, o);
  *pnResult = kAttackHitClash;
  return true;
}

int32_t ApplyAttackToTarget(S_ATTACK_HIT_WORK* pWork, uint32_t dwEntry, CActData* pTarget, CActData* pAttacker) {
  int32_t nResult = kAttackHitRefused;
  // The clash is tried before the escape and guard tests, so a target in a guarded motion can
  // still clash.
  if (TryStartClash(pAttacker, pTarget, &nResult)) return nResult;
  if (IsQueuedEscapeMotion(pTarget->m_nNextMotion)) return kAttackHitRefused;
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pAttacker);
  if (pRow == nullptr) return kAttackHitRefused;
  const S_MOTION_ROW* pTargetRow = AtkMotionRow(pTarget);
  if (AtkMotionBit(pTargetRow, kAtkMotionGuarded)) {
    // A guarded motion is passed in two cases only: a low attack row against a motion with the
    // low-open bit, or a linked pair where the target is the attacker's parent.
    const bool bLowOpen = AtkRowBit(pRow, kAtkRowLow) && AtkMotionBit(pTargetRow, kAtkMotionLowOpen);
    const bool bLinked = (pAttacker->m_dwActFlags & kActFlagLinkedAttacker) != 0 &&
                         (pTarget->m_dwActFlags & kActFlagLinkedVictim) != 0 && pAttacker->m_pParent == pTarget;
    if (!bLowOpen && !bLinked) return kAttackHitRefused;
  }
  const uint8_t bFullCharge = (pAttacker->m_dwActFlags & kActFlagCounterChance) != 0 ? 1 : 0;
  // Reads the contact point from the work record, so the sweep test has to have found a hit on
  // this target just before.
  CReceivedAttack attack(pAttacker, pTarget, pRow, dwEntry, pAttacker->m_vPos, kAttackKindMelee,
                         pWork->m_bFollowUpAllowed, static_cast<int32_t>(pAttacker->GetStateClass()), bFullCharge,
                         pWork->m_vHitPoint);
  return attack.Apply();
}

namespace {

// One target of the scan, with the scan's sweep cache.
bool AtkTestTarget(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel, CActData* pTarget) {
  // Returns true only when the attacker's whole scan has to stop. An ordinary hit returns false,
  // and the caller goes on to the next target.
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pAttacker);
  if (pRow == nullptr) return false;
  const int32_t nTarget = pTarget->m_nOfficer;
  if (!AtkIsOfficerNumber(nTarget)) return false;
  S_BODY_SHAPE body{};
  body.vCentre[3] = 1.0f;
  pTarget->GetBodyVolume(&body);
  for (uint32_t e = 0; e < 2; ++e) {
    // Entries that launch a projectile do not strike with their volume.
    if (pWork->m_bEntryActive[e] == 0 || pRow->abyProjectile[e][0] != 0xff) continue;
    if (AtkTestHitBit(pAttackerModel->m_aHitMemory[e], nTarget)) continue;
    S_ATTACK_HIT_WORK::S_SWEEP_CACHE& sweep = pWork->m_aSweep[e];
    // The sweep depends on the attacker alone, so the first target that needs it builds it and
    // later ones reuse the points. Each entry keeps its own copy, because setting up the other
    // entry overwrites the shared volume fields.
    if (sweep.bKnown == 0) {
      sweep.bKnown = 1;
      sweep.bVolume = SetupAttackVolume(pWork, pRow, e, pAttackerModel) ? 1 : 0;
      sweep.nSegCount = sweep.bVolume != 0 ? std::min<int32_t>(pWork->m_nSegCount, kAttackMaxSegments) : 0;
      for (int32_t k = 0; k < sweep.nSegCount; ++k) {
        sweep.abSegment[k] = BuildAttackSweep(pWork, pAttacker, static_cast<uint32_t>(k), sweep.aaPoints[k]) ? 1 : 0;
      }
    }
    for (int32_t k = 0; k < sweep.nSegCount; ++k) {
      if (sweep.abSegment[k] == 0) continue;
      if (!TestSweepAgainstBody(sweep.aaPoints[k], body, pWork->m_vHitPoint)) continue;
      // For a low attack on such a motion the contact must lie in the lower third: with a
      // GetBodyParamD of 180, at most 60 above the target's position. A higher contact only skips
      // this segment.
      if (AtkRowBit(pRow, kAtkRowLow) && AtkMotionBit(AtkMotionRow(pTarget), kAtkMotionLowOpen) &&
          pWork->m_vHitPoint[1] > pTarget->m_vPos[1] + pTarget->GetBodyParamD() / 3.0f) {
        continue;
      }
      const int32_t nResult = ApplyAttackToTarget(pWork, e, pTarget, pAttacker);
      // Applying the attack can move and turn actors, as a clash does, so the cached sweeps of
      // both entries and the target positions are dropped and rebuilt when next needed.
      for (auto& cache : pWork->m_aSweep) cache.bKnown = 0;
      pWork->m_bTargetsKnown = 0;
      // Leaves before the last attacker and the hit memory are recorded.
      if (nResult >= kAttackHitClash) return true;
      const int32_t nAttacker = pAttacker->m_nOfficer;
      if (AtkIsOfficerNumber(nAttacker)) {
        if (IActorAiServices* pAi = GetActorAiServices()) {
          pAi->SetOfficerLastAttacker(static_cast<uint32_t>(nTarget), static_cast<uint32_t>(nAttacker));
        }
        SetPlayerLastHitOfficer(&GetPlayerInfo(), static_cast<uint32_t>(nAttacker), static_cast<uint32_t>(nTarget));
      }
      // The kind of result is not looked at here: a refused attack that gets this far is
      // remembered as well and is not tried again while the entry stays active.
      if (pWork->m_bNoMemory == 0) {
        AtkSetHitBit(&pAttackerModel->m_aHitMemory[e], nTarget);
        if (AtkRowBit(pRow, kAtkRowBothEntries)) AtkSetHitBit(&pAttackerModel->m_aHitMemory[(e + 1) % 2], nTarget);
      }
      // Only one follow-up per scan: later targets are struck with the permission withdrawn, until
      // ScanAttackTargets grants it anew.
      if (nResult == kAttackHitFollowUp) pWork->m_bFollowUpAllowed = 0;
      // One segment is enough. The remaining links of a chain do not strike the same target again
      // for this entry in this call.
      break;
    }
  }
  return false;
}

}  // namespace

bool TestAttackVolumesOnTarget(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel,
                               CActData* pTarget) {
  // The cache may hold another attacker's sweep, so it is emptied first. The entry activity must
  // already be up to date for this attacker.
  for (auto& cache : pWork->m_aSweep) cache.bKnown = 0;
  return AtkTestTarget(pWork, pAttacker, pAttackerModel, pTarget);
}

bool ScanAttackTargets(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel) {
  pWork->m_bFollowUpAllowed = 1;
  for (auto& cache : pWork->m_aSweep) cache.bKnown = 0;
  const CActModelWorld* pWorld = pWork->m_pActionMgr != nullptr ? pWork->m_pActionMgr->m_pModelWorld : nullptr;
  if (pWorld == nullptr || !AtkIsOfficerNumber(pAttacker->m_nOfficer)) return false;
  // One bit for each side the attacker may strike. It is only consulted while a battle state
  // exists.
  const uint32_t dwMask = pAttacker->GetSideRecordValue(255);
  const bool bBattle = GetActBattleState() != nullptr;
  const bool bHideRiders = IsTimedStage22();
  // The list is shared by the attackers of a pass and collected again only after an applied attack
  // has cleared the flag.
  if (pWork->m_bTargetsKnown == 0) {
    // Who can be a target at all does not depend on the attacker.
    pWork->m_dwTargets = 0;
    for (CModelObj* pEntry = pWorld->m_pHead; pEntry != nullptr && pEntry != pWorld->m_pActorEnd;
         pEntry = pEntry->m_pNext) {
      CActData* pTarget = AtkEntryActor(pEntry);
      if (pTarget == nullptr || !AtkIsOfficerNumber(pTarget->m_nOfficer) ||
          pTarget->m_nActKind == kActKindReserveCopy) {
        continue;
      }
      // Actors beyond the capacity are left out of the list, in entry order.
      if (pWork->m_dwTargets == S_ATTACK_HIT_WORK::kTargetCapacity) break;
      pWork->m_aTargets[pWork->m_dwTargets++] = {pTarget, pEntry, {pTarget->m_vPos[0], pTarget->m_vPos[1], pTarget->m_vPos[2]}};
    }
    pWork->m_bTargetsKnown = 1;
  }
  const float fAx = pAttacker->m_vPos[0];
  const float fAy = pAttacker->m_vPos[1];
  const float fAz = pAttacker->m_vPos[2];
  // A hit clears m_bTargetsKnown; the walk goes on over this scan's list, whose
  // positions are those of the actors not yet hit.
  const uint32_t dwCount = pWork->m_dwTargets;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_ATTACK_HIT_WORK::S_TARGET& candidate = pWork->m_aTargets[i];
    // The axis distances are summed, which is never less than the straight distance. A target 800
    // away on x and 500 on z gives 1300 and is skipped, although it is only about 943 away.
    const float fReach = std::fabs(candidate.afPos[0] - fAx) + std::fabs(candidate.afPos[1] - fAy) +
                         std::fabs(candidate.afPos[2] - fAz);
    if (!(fReach <= kAtkScanReach)) continue;
    CActData* pTarget = candidate.pActor;
    if (candidate.pEntry == pAttackerModel || pTarget->m_nOfficer == pAttacker->m_nOfficer) continue;
    if (bBattle) {
      if (bHideRiders && pTarget->m_pMount != nullptr) continue;
      const uint32_t dwSide = pTarget->GetSide(0xffffffffu);
      // The range test comes before the shift, since shifting a 32-bit value by 32 or more is
      // undefined.
      if (dwSide >= 32 || (dwMask & (1u << dwSide)) == 0) continue;
    }
    if ((pTarget->m_dwActFlags & kAtkFlagNeverTarget) != 0) continue;
    if (AtkTestTarget(pWork, pAttacker, pAttackerModel, pTarget)) return true;
  }
  return false;
}

// Sets up its own volume and sweeps for each entry and does not touch the sweep cache, so it can
// run before the target scan.
void TestAttackVolumesOnStageObjects(S_ATTACK_HIT_WORK* pWork, CActData* pAttacker, CModelObj* pAttackerModel) {
  const S_ATTACK_ROW* pRow = GetCurrentAttackRow(pAttacker);
  if (pRow == nullptr) return;
  const uint32_t dwMask = pAttacker->GetSideRecordValue(255);
  for (uint32_t e = 0; e < 2; ++e) {
    if (pWork->m_bEntryActive[e] == 0 || pRow->abyProjectile[e][0] != 0xff) continue;
    if (!SetupAttackVolume(pWork, pRow, e, pAttackerModel)) continue;
    S_HIT_MEMORY& memory = pAttackerModel->m_aHitMemory[e];
    for (int32_t k = 0; k < pWork->m_nSegCount; ++k) {
      S_VECTOR4 p[5];
      if (!BuildAttackSweep(pWork, pAttacker, static_cast<uint32_t>(k), p)) continue;
      // Three lines stand in for the swept area: the path of the end, the diagonal from current
      // end to stored start, and the path of the start. The first line that meets a piece settles
      // it.
      const S_VECTOR4* aLines[3][2] = {{&p[3], &p[2]}, {&p[3], &p[0]}, {&p[1], &p[0]}};
      S_COLL_PIECE* pObject = nullptr;
      const S_VECTOR4* pFrom = nullptr;
      const S_VECTOR4* pTo = nullptr;
      for (const auto& line : aLines) {
        S_COLL_PIECE* pPiece = nullptr;
        if (StageCollTestAttackLine(*line[0], *line[1], &pPiece) && pPiece != nullptr) {
          pObject = pPiece;
          pFrom = line[0];
          pTo = line[1];
          break;
        }
      }
      if (pObject == nullptr) continue;
      // The memory holds a single object, so it prevents repeated hits only on the piece struck
      // last. A refusal moves on to the next segment.
      if (pObject == memory.pLastObject || !CanDamageStageObject(pObject, pAttacker, dwMask)) continue;
      // The middle of the line that hit serves as the contact point; the collision test returns
      // only the piece.
      const float vPoint[4] = {(pFrom->x + pTo->x) * 0.5f, (pFrom->y + pTo->y) * 0.5f, (pFrom->z + pTo->z) * 0.5f, 1.0f};
      // The direction comes from the movement of the segment's end, whichever line made contact.
      // If the end did not move, it stays a zero vector.
      S_VECTOR4 vDir{p[3].x - p[2].x, p[3].y - p[2].y, p[3].z - p[2].z, 0.0f};
      const float fLength = std::sqrt(vDir.x * vDir.x + vDir.y * vDir.y + vDir.z * vDir.z);
      if (fLength < kAtkHitEpsilon) {
        vDir = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
      } else {
        vDir.x /= fLength, vDir.y /= fLength, vDir.z /= fLength;
      }
      CCalcDamage damage;
      damage.InitForWeaponHit(e, pRow, pAttacker);
      HitStageObjectFrom(pObject, damage.m_fDamage, vDir);
      if (IActorEffectServices* pEffects = GetActorEffectServices()) {
        if (pRow->abyHitSpark[e] != 0xff) pEffects->PlayStageObjectSpark(pObject, pRow->abyHitSpark[e], vPoint);
        pEffects->SpawnHitImpactEffect(pObject, e, vPoint);
      }
      if (pWork->m_bNoMemory == 0) memory.pLastObject = pObject;
      // At most one object per entry in each call.
      break;
    }
  }
}

// Must run after the hit tests: it turns this frame's pose into the stored pose of the next one.
// Run earlier, both poses would be the same and the sweep would shrink to a line.
void StoreHitPoses(CModelObj* pModel, CActData* pActor) {
  if (pModel != nullptr) CacheHitNodes(pModel);
  if (pActor == nullptr) return;
  // Chain weapons sweep on their own model, so the weapons' poses are stored along with the
  // body's.
  for (const CActWeapon* pWeapon : {pActor->m_pWeapon, pActor->m_pWeapon2}) {
    if (CModelObj* pWeaponModel = AtkWeaponModel(pWeapon)) CacheHitNodes(pWeaponModel);
  }
}

void ClearHitPoses(CModelObj* pModel, CActData* pActor) {
  // Only the flag is dropped, the matrices stay. BuildAttackSweep tests the flag and so does not
  // use them until they are stored again.
  constexpr uint16_t kKeep = static_cast<uint16_t>(~kEntryHitNodesCached);
  if (pModel != nullptr) pModel->m_wFlags &= kKeep;
  if (pActor == nullptr) return;
  for (const CActWeapon* pWeapon : {pActor->m_pWeapon, pActor->m_pWeapon2}) {
    if (CModelObj* pWeaponModel = AtkWeaponModel(pWeapon)) pWeaponModel->m_wFlags &= kKeep;
  }
}

void ClearInactiveHitMemory(CModelObj* pModel, CActData* pActor) {
  if (pModel == nullptr) return;
  for (uint32_t e = 0; e < 2; ++e) {
    // Forgetting the targets once the window is closed lets the next window or attack strike them
    // again. A null actor counts as inactive, so both memories are cleared.
    if (!IsAttackEntryActive(pActor, e)) pModel->m_aHitMemory[e] = S_HIT_MEMORY{};
  }
}

void ProcessAttackHits(S_ATTACK_HIT_WORK* pWork) {
  if (pWork == nullptr || pWork->m_pActionMgr == nullptr || pWork->m_pActionMgr->m_pModelWorld == nullptr) return;
  const CActModelWorld* pWorld = pWork->m_pActionMgr->m_pModelWorld;
  // Positions change between frames, so the list of the previous pass must not be reused.
  pWork->m_bTargetsKnown = 0;
  for (CModelObj* pEntry = pWorld->m_pHead; pEntry != nullptr && pEntry != pWorld->m_pActorEnd;
       pEntry = pEntry->m_pNext) {
    CActData* pActor = AtkEntryActor(pEntry);
    // Numbers outside the officers' are never attackers.
    if (pActor == nullptr || !AtkIsOfficerNumber(pActor->m_nOfficer)) continue;
    // Done before the attack motion test, so the timers also run while the player is not
    // attacking.
    if (AtkIsPlayer(pActor)) AtkPlayerMechanics(pActor);
    if (!AtkIsAttackMotion(pActor->m_nMotion)) {
      ClearHitPoses(pEntry, pActor);
      ClearInactiveHitMemory(pEntry, pActor);
      ActNearestHitDist(pActor) = kAtkNearestHitReset;
      continue;
    }
    // Cleared for each attacker, since the multi-hit timer below sets it for one actor's frame
    // only.
    pWork->m_bNoMemory = 0;
    if (UpdateAttackEntryActivity(pWork, pActor)) {
      if (AtkWeaponNumber(pActor) % 3 == 2) AtkMultiHitTimer(pWork, pActor);
      if (pActor->HasSkill(57)) FireSkillProjectile(pActor);
      FireAttackProjectiles(pWork, pActor, pEntry);
      // On the first frame of an attack no pose is stored yet, so nothing is struck. Projectiles
      // do not depend on the poses and are fired above regardless.
      if ((pEntry->m_wFlags & kEntryHitNodesCached) != 0) {
        TestAttackVolumesOnStageObjects(pWork, pActor, pEntry);
        ScanAttackTargets(pWork, pActor, pEntry);
      }
      // Bit 3 marks the attack as counted, so several active frames add one until the bit is
      // cleared.
      if ((pActor->m_bAttackFlags & (1u << 3)) == 0) {
        ++ActAttackCount(pActor);
        pActor->m_bAttackFlags = static_cast<uint8_t>(pActor->m_bAttackFlags | (1u << 3));
      }
    }
    // Stored on every attack frame, even outside the windows, so the first active frame sweeps
    // from the frame just before it.
    StoreHitPoses(pEntry, pActor);
    ClearInactiveHitMemory(pEntry, pActor);
  }
  // The list holds plain actor pointers, so it is not left valid after the pass.
  pWork->m_bTargetsKnown = 0;
}
