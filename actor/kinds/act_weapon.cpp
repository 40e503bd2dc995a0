/*
 * Gives a weapon actor its id-dependent data and its motion output. The weapon id selects a cord
 * or chain record from the active manager's pool, and a volume row that starts as a fixed default
 * and is overwritten from the loaded table. For a model part, the sign of the motion frame decides
 * between plain playback and a blend-in, and the commands go to the writer in order until one is
 * refused. The motion rate scales by model size.
 */
#include "actor/kinds/act_weapon.h"

#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_weapon_nodes.h"
#include "actor/resources/act_resource_set.h"
#include "engine/scene/channels/worker_channel.h"

// Two headers each declare a record count; the build stops if they drift apart, because the
// allocation below passes the manager's count for its pool.
static_assert(kActWeaponNodeRecords == kWeaponNodeRecordCount);

namespace {

// Converts motion frames to the seconds the writer takes: frame 90 becomes 1.5.
constexpr float kWeaponFramesPerSecond = 60.0f;

float WeaponCommandTime(float fFrame) { return fFrame / kWeaponFramesPerSecond; }

// The loose-node kind a weapon id needs; kWeaponNodeNone for none.
uint8_t WeaponNodeKindOf(uint32_t dwWeaponId) {
  if (dwWeaponId >= 3 && dwWeaponId <= 5) return kWeaponNodeCord;
  if ((dwWeaponId >= 48 && dwWeaponId <= 50) || (dwWeaponId >= 117 && dwWeaponId <= 119)) return kWeaponNodeChain;
  return kWeaponNodeNone;
}

// Returns false at the first refused command, so later ones are not written and the caller closes
// the record. A negative m_fMotionFrame means the weapon is still blending in.
bool WriteWeaponCommands(const CActMotion* pWeapon, zeb2::CModelCommandWriter* pWriter, uint16_t wPart) {
  if (pWeapon->m_fMotionFrame >= 0.0f) {
    const float t = WeaponCommandTime(pWeapon->m_fMotionFrame);
    if (!pWriter->SampleMotionTrack(pWeapon->m_pMotionData, t, wPart)) return false;
    if (pWeapon->m_bOverlayActive == 0) return true;
    return pWriter->BlendMotionTrack(pWeapon->m_pLayerMotion, t, pWeapon->m_fLayerWeight, wPart);
  }
  // With nothing to blend from, the motion is sampled alone, at m_fRealFrame because
  // m_fMotionFrame is negative here.
  if (pWeapon->m_pPrevMotion == nullptr) {
    return pWriter->SampleMotionTrack(pWeapon->m_pMotionData, WeaponCommandTime(pWeapon->m_fRealFrame), wPart);
  }
  if (!pWriter->SampleMotionTrack(pWeapon->m_pPrevMotion, WeaponCommandTime(pWeapon->m_fPrevFrame), wPart)) {
    return false;
  }
  if (pWeapon->m_pOlderMotion != nullptr &&
      !pWriter->SampleMotionTrackMasked(pWeapon->m_pOlderMotion, GetMotionBlendModeTable(),
                                        WeaponCommandTime(pWeapon->m_fOlderFrame), pWeapon->m_fOlderWeight, wPart)) {
    return false;
  }
  // A blend length of 0 would divide by nothing: the blend counts as done.
  const float fLength = pWeapon->m_fBlendLength;
  // m_fMotionFrame climbs from minus the blend length to 0, so the weight climbs from 0 to 1:
  // frame -6 of a length of 8 gives 0.25.
  const float fWeight = fLength > 0.0f ? pWeapon->m_fMotionFrame / fLength + 1.0f : 1.0f;
  return pWriter->BlendMotionTrack(pWeapon->m_pMotionData, WeaponCommandTime(pWeapon->m_fRealFrame), fWeight, wPart);
}

}  // namespace

void SetWeaponNodeRecord(CActWeapon* pWeapon, uint32_t dwWeaponId) {
  if (pWeapon == nullptr) return;
  const uint8_t byKind = WeaponNodeKindOf(dwWeaponId);
  if (byKind == kWeaponNodeNone) {
    // The record is marked free before the pointer is dropped; afterwards this weapon can no
    // longer reach a record that may go to another.
    if (pWeapon->m_pWeaponNode != nullptr) pWeapon->m_pWeaponNode->bInUse = 0;
    pWeapon->m_pWeaponNode = nullptr;
    return;
  }
  if (pWeapon->m_pWeaponNode != nullptr) {
    pWeapon->m_pWeaponNode->bKind = byKind;
    return;
  }
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr) return;
  pWeapon->m_pWeaponNode = AllocWeaponNodeRecord(pMgr->m_aWeaponNodes, kActWeaponNodeRecords, byKind);
}

const S_WEAPON_MODEL_DATA_ROW& GetDefaultWeaponVolumeRow() {
  static const S_WEAPON_MODEL_DATA_ROW s_Row = {{-1.0f, -1.0f, -1.0f, 11.0f, 2.0f, 2.0f, 0.0f, 0.0f}};
  return s_Row;
}

// Returns a copy, so filling the row from the table cannot alter the shared default.
S_WEAPON_MODEL_DATA_ROW GetWeaponVolumeRow(const CActWeapon* pWeapon) {
  S_WEAPON_MODEL_DATA_ROW row = GetDefaultWeaponVolumeRow();
  if (pWeapon == nullptr || pWeapon->m_bUnitType >= kWeaponIdNone) return row;
  // The row stays the default when the table is missing or too short.
  GetWeaponModelDataRow(CActResourceSet::Get(), pWeapon->m_bUnitType, &row);
  return row;
}

void WeaponWriteMotionCommands(CActBase* pActor, zeb2::CModelCommandWriter* pWriter, uint32_t dwPart) {
  const CActMotion* pWeapon = static_cast<const CActMotion*>(pActor);
  if (pWriter == nullptr || pWeapon->m_pMotionData == nullptr) return;
  if (!WriteWeaponCommands(pWeapon, pWriter, static_cast<uint16_t>(dwPart))) pWriter->EndRecord();
}

void WeaponStepPauseTimer(CActBase* pActor) {
  CActMotion* pWeapon = static_cast<CActMotion*>(pActor);
  pWeapon->m_fMotionPause -= pWeapon->m_fMotionSpeed;
}

float WeaponGetMotionRate(CActMotion* pActor) {
  if (pActor->m_nMotion == 64 || pActor->m_nMotion == 65) return 1.0f;
  const uint32_t dwModel = pActor->m_bUnitType;
  const int32_t nBase = GetAuthoredSizeIndex(pActor->m_bTypeC);
  const float fBaseSize = nBase >= 0 ? GetUnitSize(static_cast<uint32_t>(nBase)) : 0.0f;
  // The negated test also catches a NaN size and keeps the division below from a zero base, which
  // is what an unknown motion set yields.
  if (dwModel >= 72 || !(fBaseSize > 0.0f)) return 1.0f;
  float fBonus = 0.0f;
  if (dwModel == 15 || dwModel == 38) fBonus = 3.0f;
  if (dwModel == 20) fBonus = 5.0f;
  if (dwModel == 40) fBonus = 4.0f;
  // With a model size of 12, model 20 and a base size of 10, the rate is (12 + 5) / 10 = 1.7.
  return (GetUnitSize(dwModel) + fBonus) / fBaseSize;
}
