#include "actor/kinds/act_animal.h"

#include <cmath>
#include <cstring>

#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/motion_node_sample.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kQuarterTurn = 0.7071f;

// Turning records: nodes 2 and 3 pre-rotated (mode 9) by the record's quaternion. Both
// entries carry the same quaternion. Read only; the slot hands out mutable pointers.
constexpr uint8_t kPreRotate = 9;
S_ACT_NODE_OVERRIDE g_aAnimalTurnRecord[3][2] = {
    {{2, kPreRotate, 1, {0.0f, -1.0f, 0.0f, 0.0f}}, {3, kPreRotate, 1, {0.0f, -1.0f, 0.0f, 0.0f}}},
    {{2, kPreRotate, 1, {0.0f, -kQuarterTurn, 0.0f, kQuarterTurn}},
     {3, kPreRotate, 1, {0.0f, -kQuarterTurn, 0.0f, kQuarterTurn}}},
    {{2, kPreRotate, 1, {0.0f, kQuarterTurn, 0.0f, kQuarterTurn}},
     {3, kPreRotate, 1, {0.0f, kQuarterTurn, 0.0f, kQuarterTurn}}},
};

CActData* AsData(CActBase* pActor) { return static_cast<CActData*>(pActor); }

// The current motion's row, or null when the actor has no unit data or the motion
// number lies outside the rows.
const S_MOTION_ROW* CurrentRow(const CActData* pActor) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetMotionRow(pActor->m_nMotion) : nullptr;
}

}  // namespace

S_ACT_NODE_OVERRIDE* GetAnimalNodeOverrideRecord(uint32_t dwIndex) {
  return dwIndex < 3 ? g_aAnimalTurnRecord[dwIndex] : nullptr;
}

const S_ANIMAL_BODY& GetAnimalBody(const CActData* pActor) {
  return pActor->GetOps() == &g_ActTigerOps ? kTigerBody : kWolfBody;
}

// The motion change when the current motion hands over to the next: a finished turning
// motion completes its pending turn and turns the yaw; the anchor follows the position
// and is pulled back by the root displacement of a next motion that starts mid-way.
void CActAnimalOps::ProcessMotion(CActBase* pBase) {
  CActData* pActor = AsData(pBase);
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  const S_MOTION_ROW* pRow = CurrentRow(pActor);
  const uint32_t dwFlagsA = pRow != nullptr ? pRow->adwFlags[0] : 0;

  float fTurn = 0.0f;
  if (GetAnimalTurnAngle(dwFlagsA, &fTurn)) {
    if (pActor->m_nNextMotion != kAnimalNoTurnFinishMotion &&
        (pActor->m_fTurnPitchTime > 0.0f || pActor->m_fTurnYawTime > 0.0f)) {
      if (pActor->m_fTurnPitchTime > 0.0f) pActor->m_fTurnPitchTime = pActor->m_fMotionSpeed;
      if (pActor->m_fTurnYawTime > 0.0f) pActor->m_fTurnYawTime = pActor->m_fMotionSpeed;
      pActor->StepTurn();
    }
    pActor->m_fYaw = WrapActAngle(pActor->m_fYaw + fTurn);
  }

  if ((dwFlagsA & (1u << 31)) != 0) pActor->m_fNextBlend = 0.0f;

  // A next motion outside the rows keeps no anchor of its own.
  const S_MOTION_ROW* pNextRow = pUnit != nullptr ? pUnit->GetMotionRow(pActor->m_nNextMotion) : nullptr;
  if (pNextRow == nullptr || (pNextRow->adwFlags[1] & (1u << 2)) == 0) {
    std::memcpy(pActor->m_vAnchorPos, pActor->m_vPos, sizeof(pActor->m_vAnchorPos));
  }

  if (pActor->m_fNextStartFrame > 0.0f) {
    const zeb2::CMotionData* pNext = pUnit != nullptr ? pUnit->GetRowMotion(pActor->m_nNextMotion) : nullptr;
    RewindAnchorByRootTravel(pActor, pNext, pActor->m_fNextStartFrame);
  }
}

float CActAnimalOps::GetSpeedA(CActBase* pBase) {
  CActData* pActor = AsData(pBase);
  float fSpeed = pActor->m_fSpeedA;
  if (pActor->HasSkill(15)) fSpeed += 1.0f;
  if (pActor->m_aEffectTimer[kEffectTimerSpeedUp].fTime > 0.0f) fSpeed += 6.0f;
  if (pActor->m_fSlowTimer > 0.0f) fSpeed *= 0.8f;
  return fSpeed;
}

float CActAnimalOps::GetSpeedB(CActBase* pBase) {
  CActData* pActor = AsData(pBase);
  float fSpeed = pActor->m_fSpeedB;
  if (pActor->HasSkill(15)) fSpeed += 1.0f;
  if (pActor->m_fSlowTimer > 0.0f) fSpeed *= 0.8f;
  return fSpeed;
}

S_ACT_NODE_OVERRIDE* CActAnimalOps::GetKindParams(CActData*, uint32_t dwIndex) {
  return GetAnimalNodeOverrideRecord(dwIndex);
}

bool CActAnimalOps::IsLargeBody(CActData*) { return true; }

// The body centre: the centre offset turned by node 3's rotation in the current motion
// at the current frame, flattened onto the ground plane and turned by the yaw.
void CActAnimalOps::GetCenterPosition(CActData* pActor, float (&vOut)[4]) {
  S_QUATERNION q{};
  EvaluateMotionNode(pActor->m_pMotionData, pActor->m_fMotionFrame, kAnimalCentreNode, &q, nullptr);
  const S_VECTOR4 vOffset{GetAnimalBody(pActor).fCentreOffset, 0.0f, 0.0f, 0.0f};
  S_VECTOR4 v{};
  QuatRotateVector(&v, &q, &vOffset);
  float fX = 0.0f;
  float fZ = 0.0f;
  TurnByYaw(v.x, v.z, pActor->m_fYaw, &fX, &fZ);
  vOut[0] = pActor->m_vPos[0] + fX;
  vOut[1] = pActor->m_vPos[1];
  vOut[2] = pActor->m_vPos[2] + fZ;
  vOut[3] = 1.0f;
}

float CActAnimalOps::GetBodyParamA(CActData* pActor) { return GetAnimalBody(pActor).fHalfLength; }

// The body's extent along a local direction, from the ellipse of the two semi-axes.
float CActAnimalOps::GetBodyParamB(CActData* pActor, float fAngle) {
  const S_ANIMAL_BODY& body = GetAnimalBody(pActor);
  const float fA = body.fHalfLength * std::cos(fAngle);
  const float fB = body.fHalfWidth * std::sin(fAngle);
  return std::sqrt(fA * fA + fB * fB);
}

float CActAnimalOps::GetBodyParamC(CActData* pActor, float fAngle) {
  // Any world angle, not only one within a turn of the yaw.
  float fLocal = std::remainder(fAngle - pActor->m_fYaw, kActTwoPi);
  if (fLocal <= -zeb2::kPi) fLocal += kActTwoPi;
  return pActor->GetBodyParamB(fLocal);
}

float CActAnimalOps::GetBodyParamD(CActData* pActor) { return GetAnimalBody(pActor).fHeight; }

uint32_t CActAnimalOps::GetPushWeight(CActData* pActor) {
  return (pActor->m_dwActFlags & (kActFlagRider | kActFlagCarried)) != 0 ? kAnimalLinkedPushWeight
                                                                         : kAnimalPushWeight;
}

void CActAnimalOps::GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape) {
  if (pShape == nullptr) return;
  const S_ANIMAL_BODY& body = GetAnimalBody(pActor);
  pActor->GetCenterPosition(pShape->vCentre);
  pShape->fHeight = pActor->GetBodyParamD();
  pShape->fHalfWidth = body.fHalfWidth;
  pShape->fHalfLength = body.fHalfLength;
  pShape->fYaw = pActor->m_fYaw;
  pShape->byValid = 1;
}

// The foot IK is held while the current row carries any of flag A bits 14, 16, 17 and 18.
bool CActAnimalOps::IsIKSuppressed(CActData* pActor) {
  const S_MOTION_ROW* pRow = CurrentRow(pActor);
  constexpr uint32_t kMask = (1u << 14) | (1u << 16) | (1u << 17) | (1u << 18);
  return pRow != nullptr && (pRow->adwFlags[0] & kMask) != 0;
}
