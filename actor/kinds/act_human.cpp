/*
 * Answers for a human what the shared actor code asks through its operation table: speed limits,
 * skills, body size, push weight and whether the foot IK rests. Each answer is worked out afresh
 * from the actor's timers, flags, kind and current motion, and the only thing written is the shape
 * a caller passes in. Some questions about a rider are passed on to m_pMount, after a check that
 * the actor is not its own mount.
 */
#include "actor/kinds/act_human.h"

#include "actor/core/act_kinds.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_frame.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/motion/act_motion_player.h"
#include "view/core/camera_math.h"

namespace {

// A motion without a row counts as having the bit clear, so callers need no null check of their
// own.
bool HumanRowBit(const CActData* pActor, uint32_t dwBit) {
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

constexpr uint32_t kHumanFlagLinked = (1u << 4) | (1u << 5);

}  // namespace

float CActHumanOps::GetSpeedLimitA(CActBase* pActor) {
  return static_cast<CActData*>(pActor)->m_fSlowTimer > 0.0f ? 1.6f : 2.0f;
}

float CActHumanOps::GetSpeedLimitB(CActBase* pActor) {
  return static_cast<CActData*>(pActor)->m_fSlowTimer > 0.0f ? 4.0f : 5.0f;
}

// The bonuses add up: with the timer running and skill 7 the result is GetSpeedB plus 11. Nothing
// is clamped to the speed limits here.
float CActHumanOps::GetSpeedBAdjusted(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  float fSpeed = pActor->GetSpeedB();
  if (pActor->m_aEffectTimer[kEffectTimerSpeedUp].fTime > 0.0f) fSpeed += 6.0f;
  if (pActor->HasSkill(7)) fSpeed += 5.0f;
  return fSpeed;
}

bool CActHumanOps::HasSkill(CActData* pActor, uint32_t dwSkill) {
  if (dwSkill >= kHumanFirstMountSkill) {
    CActData* pMount = pActor->m_pMount;
    // A rider never asks itself through a mount that names it back.
    return pMount != nullptr && pMount != pActor && pMount->HasSkill(dwSkill);
  }
  // Names the character layer's function directly, because pActor->HasSkill would come back here
  // through the table.
  return CActData::DataHasSkill(pActor, dwSkill);
}

float CActHumanOps::GetBodyRadius(CActData*) { return kHumanBodyRadius; }
float CActHumanOps::GetBodyRadiusAt(CActData*, float) { return kHumanBodyRadius; }
float CActHumanOps::GetBodyHeight(CActData*) { return kHumanBodyHeight; }

// The low bits tell the players apart: 8 for the first, 4 for the second, 1 for others. The first
// matching state adds one high bit, so the order of the tests decides when several hold. Row bit
// 16 shifts its high bit too: the first player gets 0x80000008, an actor that is no player
// 0x10000001.
uint32_t CActHumanOps::GetPushWeight(CActData* pActor) {
  const uint32_t dwFlags = pActor->m_dwActFlags;
  uint32_t dwShift = 0;
  if ((dwFlags & kActFlagPlayer1) != 0) {
    dwShift = 3;
  } else if ((dwFlags & kActFlagPlayer2) != 0) {
    dwShift = 2;
  }
  const uint32_t dwBase = 1u << dwShift;
  if ((dwFlags & kHumanFlagLinked) != 0) return dwBase | 0x1000000u;
  if (pActor->m_nActKind == 0) return dwBase | 0x4000000u;
  if (HumanRowBit(pActor, 38) || HumanRowBit(pActor, 40)) return dwBase | 0x800000u;
  if (HumanRowBit(pActor, 16)) return dwBase | (0x10000000u << dwShift);
  if (pActor->m_nMotion == 416) return dwBase | 0x2000000u;
  return dwBase;
}

void CActHumanOps::GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape) {
  const float fHeight = pActor->GetBodyParamD();
  pShape->fHeight = fHeight;
  pShape->fHalfWidth = pActor->GetBodyParamA();
  pShape->fHalfLength = 0.0f;
  pShape->fYaw = 0.0f;
  pShape->byValid = 0;
  if (CActData* pMount = pActor->m_pMount; pMount != nullptr && pMount != pActor) {
    const CModelObj* pEntry = pActor->m_pModelObj;
    const S_MATRIX44* pBone = nullptr;
    if (pActor->m_nActKind != 4 && pEntry != nullptr && TestModelObjectFlagBit1(&pEntry->m_Model)) {
      pBone = GetModelNodeMatrix(&pEntry->m_Model, 1);
    }
    if (pBone == nullptr) {
      pMount->GetBodyVolume(pShape);
      return;
    }
    pShape->vCentre[0] = pBone->m[12];
    // The bone marks the top of the cylinder, so the centre lies half the height below it: 80 for
    // a height of 160.
    pShape->vCentre[1] = pBone->m[13] - fHeight * 0.5f;
    pShape->vCentre[2] = pBone->m[14];
    pShape->vCentre[3] = 1.0f;
    return;
  }
  // On foot, node 1 comes from the motion at the current frame, not from the posed model. With the
  // node 100 above the position and a height of 160, the centre is 20 above the position.
  S_QUATERNION rotation{};
  S_VECTOR4 node{};
  const float fNodeHeight =
      GetMotionNodeTransform(pActor, pActor->m_fMotionFrame, 1, &rotation, &node) ? node.y : 0.0f;
  pShape->vCentre[0] = pActor->m_vPos[0];
  pShape->vCentre[1] = pActor->m_vPos[1] + fNodeHeight - fHeight * 0.5f;
  pShape->vCentre[2] = pActor->m_vPos[2];
  pShape->vCentre[3] = pActor->m_vPos[3];
}

bool CActHumanOps::IsIKSuppressed(CActData* pActor) {
  for (uint32_t dwBit : {14u, 16u, 17u, 18u}) {
    if (HumanRowBit(pActor, dwBit)) return true;
  }
  switch (pActor->m_nMotion) {
    case 64:
    case 65:
    case 66:
    case 360:
    case 361:
      return true;
    default:
      break;
  }
  return pActor->m_nActKind == 0 || ActDataIsOnSlideGround(pActor);
}
