/*
 * Changes and tests fields of an actor, forwards motion commands to the model worker's writer,
 * probes a path against the SoukaArea cells and applies a strike to a siege object. The field
 * helpers use the actor pointer without a null check, so callers must pass a real one. The stage
 * functions instead fetch their managers from globals or accessors on each call and cope when one
 * is absent. A strike has two independent halves, first the object and then the effect on the
 * striker.
 */
#include "actor/motion/act_utility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_gauges.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/channels/worker_channel.h"
#include "stage/collision/cell_maps.h"
#include "stage/managers/stage_siege_manager.h"
#include "view/terrain/landscape.h"

// --- setters and tests ------------------------------------------------------------------

void AddActionAngle(CActData* pActor, float fDelta) {
  pActor->m_fActionAngle = WrapActAngle(pActor->m_fActionAngle + fDelta);
}

void AddToAnchor(CActData* pActor, float fX, float fY, float fZ) {
  pActor->m_vAnchorPos[0] += fX;
  pActor->m_vAnchorPos[1] += fY;
  pActor->m_vAnchorPos[2] += fZ;
}

bool TestMotionFlagsAll(const CActData* pActor, uint32_t dwMaskA, uint32_t dwMaskB) {
  const CUnitMotionData* pData = pActor->GetUnitData();
  const S_MOTION_ROW* pRow = pData != nullptr ? pData->GetMotionRow(pActor->m_nMotion) : nullptr;
  // Every bit must be set, unlike TestMotionRowFlags where one is enough. A mask of 0 therefore
  // passes here, and with both masks 0 the answer is true for any motion that has a row.
  return pRow != nullptr && (pRow->adwFlags[0] & dwMaskA) == dwMaskA && (pRow->adwFlags[1] & dwMaskB) == dwMaskB;
}

bool IsMotionNearEnd(const CActData* pActor) {
  const float fLength = pActor->m_pMotionData != nullptr ? pActor->m_pMotionData->GetLength() : 0.0f;
  // A length of 30 at speed 1.5 counts as near the end from frame 28.5 on. Without motion data the
  // bound is 0, so any frame from 0 up passes.
  return pActor->m_fMotionFrame >= std::max(0.0f, fLength - pActor->m_fMotionSpeed);
}

bool IsArmsKind(const CActData* pActor) {
  return pActor->m_nActKind >= kActKindCatapult && pActor->m_nActKind <= kActKindTigerTank;
}

void SetOverlayMotion(CActData* pActor, int16_t nMotion, float fWeight) {
  const CUnitMotionData* pData = pActor->GetUnitData();
  // The lookup may yield null while the number, weight and active mark are still set, so
  // m_bOverlayActive alone does not prove that there is a motion.
  pActor->m_pLayerMotion = pData != nullptr ? pData->GetRowMotion(nMotion) : nullptr;
  pActor->m_fLayerWeight = fWeight;
  pActor->m_nLayerMotion = nMotion;
  pActor->m_bOverlayActive = 1;
  CActWeapon* apWeapon[2] = {pActor->m_pWeapon, pActor->m_pWeapon2};
  for (uint32_t i = 0; i < 2; ++i) {
    CActWeapon* pWeapon = apWeapon[i];
    // Skips the empty slot without shifting the index: m_pWeapon2 takes weapon motion 1 even when
    // m_pWeapon is null.
    if (pWeapon == nullptr) continue;
    pWeapon->m_pLayerMotion = pActor->m_pUnitData != nullptr ? pActor->m_pUnitData->GetRowModelMotion(nMotion, i) : nullptr;
    pWeapon->m_fLayerWeight = fWeight;
    pWeapon->m_nLayerMotion = nMotion;
    pWeapon->m_bOverlayActive = 1;
  }
}

uint8_t GetHandWindowStart(const S_MOTION_ROW* pRow, uint32_t dwHand) {
  // The bytes lie as start and end of hand 0, then start and end of hand 1. Any hand number other
  // than 0 reads the second pair.
  return pRow->abyHandWindow[dwHand == 0 ? 0 : 2];
}

uint8_t GetHandWindowEnd(const S_MOTION_ROW* pRow, uint32_t dwHand) {
  return pRow->abyHandWindow[dwHand == 0 ? 1 : 3];
}

void InitBodyShape(S_BODY_SHAPE* pShape) {
  std::memset(pShape, 0, sizeof(*pShape));
  // Has to follow the memset, which would clear it again.
  pShape->vCentre[3] = 1.0f;
}

// --- motion commands ----------------------------------------------------------------------

bool WriteModelCommand10(zeb2::CModelCommandWriter* pWriter, int16_t nSlot, const zeb2::CMotionData* pMotion,
                         float fWeight, float fTime) {
  // The writer takes time before weight, the reverse of this function's own parameters. Both are
  // floats, so a swap would compile without complaint.
  return pWriter != nullptr && pWriter->BlendMotionTrack(pMotion, fTime, fWeight, static_cast<uint16_t>(nSlot));
}

bool WriteModelCommand0F(zeb2::CModelCommandWriter* pWriter, int16_t nSlot, const zeb2::CMotionData* pMotion,
                         float fWeight, float fTime) {
  return pWriter != nullptr &&
         pWriter->SampleMotionTrackMasked(pMotion, kMotionBlendModes.data(), fTime, fWeight, static_cast<uint16_t>(nSlot));
}

// --- stage --------------------------------------------------------------------------------

namespace {

constexpr float kSoukaStep = 250.0f;
// The action effect a strike on a siege object starts on the striker.
constexpr uint32_t kSiegeStrikeEffect = 37;

// Without cell maps every point counts as clear.
bool IsSoukaClear(const S_VECTOR4& v) { return g_pCellMaps == nullptr || g_pCellMaps->IsSoukaCellClear(v); }

}  // namespace

bool IsPathClearOfSoukaArea(const S_VECTOR4& vFrom, const S_VECTOR4& vTo) {
  if (g_pLandscape == nullptr) return true;
  const float dx = vTo.x - vFrom.x, dy = vTo.y - vFrom.y, dz = vTo.z - vFrom.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Start and end practically coincide: the path is clear without a single probe, and the division
  // by d below is avoided.
  if (!(d >= 1.19209e-5f)) return true;
  // A point at infinity would never run out of probes: such a path is refused.
  if (!std::isfinite(d)) return false;
  if (d > kSoukaStep) {
    const float fScale = kSoukaStep / d;
    // A path of 600 is probed at 250 and 500, then at its end after the loop. The length includes
    // height, so on a steep path the probes lie closer together on the ground.
    for (uint32_t k = 1; kSoukaStep * static_cast<float>(k) <= d; ++k) {
      const float t = fScale * static_cast<float>(k);
      const S_VECTOR4 p{vFrom.x + dx * t, vFrom.y + dy * t, vFrom.z + dz * t, 1.0f};
      if (!IsSoukaClear(p)) return false;
    }
  }
  return IsSoukaClear(vTo);
}

void StrikeSideSiegeObject(uint32_t dwSide, int32_t nActor) {
  CStageSiegeManager* pSiege = CStageSiegeManager::Get();
  CBattleState* pState = GetActBattleState();
  const uint32_t dwObject = kSiegeFirstObject + dwSide;
  float fValue = 0.0f;
  // A missing object has no value to compare: nothing is taken and nothing knocked down.
  if (dwSide < kSiegeObjectCount && pSiege != nullptr && pSiege->GetPartValue(dwObject, 1, &fValue)) {
    // A value of 20000 takes 16000 off through the side plan. Exactly 16000, or anything down to
    // 1, breaks the object, and below 1 neither happens. The range test on dwSide above also
    // guards the index into m_SidePlan.
    if (fValue - 16000.0f > 0.0f) {
      if (pState != nullptr) AddSidePlanObjectValue(pState->m_SidePlan[dwSide], -16000);
    } else if (fValue >= 1.0f) {
      pSiege->BreakObject(dwObject);
    }
  }
  // A negative number means no striker. The object has been dealt with by then, so only the effect
  // is skipped.
  CActData* pActor = nActor >= 0 ? FindLiveActorByNumber(static_cast<uint32_t>(nActor)) : nullptr;
  IActorEffectServices* pEffects = GetActorEffectServices();
  // Does not depend on the object's fate: the striker gets the effect even when nothing was taken
  // or broken. The HasActionEffect test keeps repeated strikes from stacking it.
  if (pActor != nullptr && pActor->m_pModelObj != nullptr && pEffects != nullptr &&
      !pEffects->HasActionEffect(pActor, kSiegeStrikeEffect)) {
    pEffects->StartActionEffect(pActor, kSiegeStrikeEffect);
  }
}
