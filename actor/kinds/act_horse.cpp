/*
 * Supplies the operations in which a horse differs from the other character actors: lifecycle,
 * motion changes, speeds, skills and body shape. Many answers depend on the rider, which the code
 * reads through HorseRider, so an unridden horse falls back to plain values. The reins survive a
 * reset, decide whether the horse counts as occupied and pass node overrides to the model world.
 * Deactivate and Destroy release them before handing over to the character layer. ProcessMotion
 * settles the yaw and the anchor for the motion that comes next.
 */
#include "actor/kinds/act_horse.h"

#include <cmath>
#include <cstring>

#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "engine/scene/channels/worker_channel.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/scene/act_reins.h"
#include "actor/motion/act_motion_player.h"
#include "app/core/game_random.h"
#include "app/save/chara_record.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"

namespace {

// Rows 11 and 12 of the horse table are the two players' own horses.
constexpr uint8_t kHorseRowPlayer1 = 11;
constexpr uint8_t kHorseRowPlayer2 = 12;
constexpr uint8_t kHorseStateClassDefault = 3;
constexpr uint32_t kHorseSkillCount = static_cast<uint32_t>(kAbilitySetBytes) * 8;
constexpr uint32_t kHorseSkillSpeed = 16;
constexpr uint32_t kHorseSkillGallop = 72;
// Unit models with a speed rule of their own.
constexpr uint8_t kHorseModelFleet = 64;
constexpr uint8_t kHorseModelSteady = 63;
// Sine and cosine of 45 degrees, the half angle of a quarter turn in a quaternion.
constexpr float kHorseQuarter = 0.7071f;

// Turning records of the turn motions (row bits 28 to 30): nodes 2 and 11 pre-rotated
// by the row's quaternion.
constexpr uint8_t kHorsePreRotate = 9;
// Read as x, y, z, w, the rows turn about the y axis by a half turn, then by a quarter turn each
// way. GetKindParams hands out pointers into this one writable table, so a change made through
// them reaches all horses.
S_ACT_NODE_OVERRIDE g_aHorseTurnRecord[3][2] = {
    {{2, kHorsePreRotate, 1, {0.0f, -1.0f, 0.0f, 0.0f}}, {11, kHorsePreRotate, 1, {0.0f, -1.0f, 0.0f, 0.0f}}},
    {{2, kHorsePreRotate, 1, {0.0f, -kHorseQuarter, 0.0f, kHorseQuarter}},
     {11, kHorsePreRotate, 1, {0.0f, -kHorseQuarter, 0.0f, kHorseQuarter}}},
    {{2, kHorsePreRotate, 1, {0.0f, kHorseQuarter, 0.0f, kHorseQuarter}},
     {11, kHorsePreRotate, 1, {0.0f, kHorseQuarter, 0.0f, kHorseQuarter}}},
};

CActHorse* AsHorse(CActBase* pActor) { return static_cast<CActHorse*>(pActor); }

CActWorld* HorseWorld() {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

// The rider, unless the link names the horse itself.
CActData* HorseRider(const CActHorse* pHorse) {
  CActData* pRider = pHorse->m_pRider;
  // A null link also comes back as null, so callers need one test. Dropping a self link keeps
  // GetSideRecordValue and GetPlayerIndex from forwarding the question to the same horse without
  // end.
  return pRider != static_cast<const CActData*>(pHorse) ? pRider : nullptr;
}

bool RiderHasSkill(const CActHorse* pHorse, uint32_t dwSkill) {
  CActData* pRider = HorseRider(pHorse);
  return pRider != nullptr && pRider->HasSkill(dwSkill);
}

bool RiderSlowed(const CActHorse* pHorse) {
  const CActData* pRider = HorseRider(pHorse);
  return pRider != nullptr && pRider->m_fSlowTimer > 0.0f;
}

// Added to speeds A and C and to the adjusted B; the plain GetSpeedB leaves it out.
float HorseSkillBonus(const CActHorse* pHorse) { return RiderHasSkill(pHorse, kHorseSkillSpeed) ? 3.0f : 0.0f; }

}  // namespace

// --- slots -------------------------------------------------------------------------------

void CActHorseOps::Destroy(CActBase* pActor) {
  // The reins go first, while the horse that owns them is still intact.
  ReleaseHorseReins(AsHorse(pActor));
  CActData::DataDestroy(pActor);
}

void CActHorseOps::Reset(CActBase* pActor) {
  CActHorse* pHorse = AsHorse(pActor);
  // The reins are the horse's for as long as it lives; a reset only empties them.
  CReinsAttachment* pReins = pHorse->m_pReins;
  // The pointer is carried across HorseReset by hand, so the attachment is neither lost nor
  // allocated again.
  CActHorse::HorseReset(pHorse);
  pHorse->m_pReins = pReins;
  if (pReins != nullptr) pReins->Reset();
  pHorse->m_fBonusHoldTimer = -1.0f;
}

// Leaves the model world and both horse lists before DataDeactivate clears the active flag, so
// neither keeps a reference to a freed slot. Without an active manager those steps are skipped,
// but the reins are still released.
void CActHorseOps::Deactivate(CActBase* pActor) {
  CActHorse* pHorse = AsHorse(pActor);
  if (CActionMgrState* pMgr = GetActiveActionMgrState(); pMgr != nullptr && pMgr->m_pModelWorld != nullptr) {
    pMgr->m_pModelWorld->DetachActor(pHorse);
  }
  if (CActWorld* pWorld = HorseWorld()) {
    pWorld->m_HorseList.Remove(pHorse);
    pWorld->m_HorseList2.Remove(pHorse);
  }
  ReleaseHorseReins(pHorse);
  CActData::DataDeactivate(pHorse);
}

// Occupancy comes from the reins being held, not from the rider link. A horse with no reins, or
// with reins that have no model, counts as free, and IsAvailable then reports true.
bool CActHorseOps::IsOccupied(CActBase* pActor) {
  const CReinsAttachment* pReins = AsHorse(pActor)->m_pReins;
  return pReins != nullptr && pReins->m_pHorseModel != nullptr && pReins->IsHeld();
}

void CActHorseOps::NotifyRider(CActBase* pActor, CActBase*) {
  CActHorse* pHorse = AsHorse(pActor);
  CReinsAttachment* pReins = pHorse->m_pReins;
  if (pReins == nullptr || pReins->m_pHorseModel == nullptr) return;
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pMgr->m_pModelWorld == nullptr) return;
  // The model world opened the horse entry's record on the entry's own channel.
  zeb2::CModelObjectChannel* pChannel =
      pMgr->m_pModelWorld->m_apChannels[static_cast<uint32_t>(pReins->m_pHorseModel->m_cChannel) & 3u];
  // The mask above keeps the index within 0 to 3; a channel that is not open means nothing is
  // posted.
  if (pChannel == nullptr) return;
  pReins->PostNodeOverrides(pChannel->GetWriter());
}

void CActHorseOps::ProcessMotion(CActBase* pBase) {
  CActHorse* pHorse = AsHorse(pBase);
  const CUnitMotionData* pUnit = pHorse->GetUnitData();
  const S_MOTION_ROW* pRow = GetActMotionRow(pHorse, pHorse->m_nMotion);
  const uint32_t dwFlagsA = pRow != nullptr ? pRow->adwFlags[0] : 0;

  float fTurn = 0.0f;
  if (GetAnimalTurnAngle(dwFlagsA, &fTurn)) {
    // A pending turn completes in this step, unless the horse goes on into 29.
    if (pHorse->m_nNextMotion != 29 && (pHorse->m_fTurnYawTime > 0.0f || pHorse->m_fTurnPitchTime > 0.0f)) {
      // Cutting the time left to one step's advance makes StepTurn cover the whole remainder. An
      // axis with no time left is not restarted.
      if (pHorse->m_fTurnYawTime > 0.0f) pHorse->m_fTurnYawTime = pHorse->m_fMotionSpeed;
      if (pHorse->m_fTurnPitchTime > 0.0f) pHorse->m_fTurnPitchTime = pHorse->m_fMotionSpeed;
      pHorse->StepTurn();
    }
    // Added after the pending turn has finished, so the row's angle builds on the final yaw.
    pHorse->m_fYaw = WrapActAngle(pHorse->m_fYaw + fTurn);
  }
  // Row bit 31 asks for a hard cut into the next motion.
  if ((dwFlagsA & (1u << 31)) != 0) pHorse->m_fNextBlend = 0.0f;
  // The anchor must equal the current position before the rewind below, which shifts it.
  std::memcpy(pHorse->m_vAnchorPos, pHorse->m_vPos, sizeof(pHorse->m_vAnchorPos));
  // A motion entered part way has already made some root travel by that frame. Taking that travel
  // off the anchor keeps the horse from jumping forward.
  if (pHorse->m_fNextStartFrame > 0.0f) {
    const zeb2::CMotionData* pNext = pUnit != nullptr ? pUnit->GetRowMotion(pHorse->m_nNextMotion) : nullptr;
    RewindAnchorByRootTravel(pHorse, pNext, pHorse->m_fNextStartFrame);
  }
}

float CActHorseOps::GetSpeedA(CActBase* pActor) {
  CActHorse* pHorse = AsHorse(pActor);
  float fSpeed = pHorse->m_bUnitType == kHorseModelFleet ? 28.0f : pHorse->m_fSpeedA;
  // The bonus is added before the slowdown and shrinks with it: model 64 with the skill gives 28 +
  // 3 = 31, or 24.8 while the rider is slowed.
  fSpeed += HorseSkillBonus(pHorse);
  if (RiderSlowed(pHorse)) fSpeed *= 0.8f;
  return fSpeed;
}

float CActHorseOps::GetSpeedB(CActBase* pActor) {
  CActHorse* pHorse = AsHorse(pActor);
  return RiderSlowed(pHorse) ? pHorse->m_fSpeedB * 0.8f : pHorse->m_fSpeedB;
}

float CActHorseOps::GetSpeedC(CActBase* pActor) {
  CActHorse* pHorse = AsHorse(pActor);
  // Skill 72 replaces the stored speed instead of adding to it, so a rider with both skills gets
  // 21 + 3 = 24. The rider's slowdown does not apply here.
  const float fSpeed = RiderHasSkill(pHorse, kHorseSkillGallop) ? 21.0f : pHorse->m_fSpeedC;
  return fSpeed + HorseSkillBonus(pHorse);
}

float CActHorseOps::GetSpeedLimitA(CActBase* pActor) { return RiderSlowed(AsHorse(pActor)) ? 1.6f : 2.0f; }
float CActHorseOps::GetSpeedLimitB(CActBase* pActor) { return RiderSlowed(AsHorse(pActor)) ? 4.0f : 5.0f; }

// Ignores the stored speed B and the slowdown: 10, or 15 for model 63, plus the skill bonus.
float CActHorseOps::GetSpeedBAdjusted(CActBase* pActor) {
  CActHorse* pHorse = AsHorse(pActor);
  return (pHorse->m_bUnitType == kHorseModelSteady ? 15.0f : 10.0f) + HorseSkillBonus(pHorse);
}

bool CActHorseOps::IsAvailable(CActBase* pActor) { return !pActor->IsOccupied(); }

// The players' own horses share their player's skills while ridden; no other horse
// has any.
bool CActHorseOps::HasSkill(CActData* pActor, uint32_t dwSkill) {
  const CActHorse* pHorse = static_cast<const CActHorse*>(pActor);
  if (HorseRider(pHorse) == nullptr || dwSkill >= kHorseSkillCount) return false;
  uint32_t dwPlayer = 0;
  if (pHorse->m_nHorseRow == kHorseRowPlayer1) {
    dwPlayer = 0;
  } else if (pHorse->m_nHorseRow == kHorseRowPlayer2) {
    dwPlayer = 1;
  } else {
    return false;
  }
  const uint8_t* pBits = GetPlayerInfo().m_Player[dwPlayer].m_abSkills;
  // One bit per skill, lowest bit first: skill 16 is bit 0 of byte 2. The range test above keeps
  // the byte index inside the set.
  return ((pBits[dwSkill >> 3] >> (dwSkill & 7)) & 1u) != 0;
}

bool CActHorseOps::HasUnitFlag13(CActData* pActor) {
  const CActHorse* pHorse = static_cast<const CActHorse*>(pActor);
  const S_MOTION_ROW* pRow = GetActMotionRow(pHorse, pHorse->m_nMotion);
  // The same row bit that ActDataHasUnitFlag13 tests, but it counts only while the horse is
  // ridden.
  return pRow != nullptr && (pRow->adwFlags[1] & (1u << 13)) != 0 && HorseRider(pHorse) != nullptr;
}

uint32_t CActHorseOps::GetSideRecordValue(CActData* pActor, uint32_t dwDefault) {
  if (GetActBattleState() == nullptr) return dwDefault;
  CActData* pRider = HorseRider(static_cast<CActHorse*>(pActor));
  // In battle a riderless horse yields 0, not the caller's default.
  return pRider != nullptr ? pRider->GetSideRecordValue(dwDefault) : 0;
}

uint32_t CActHorseOps::GetStateClass(CActData* pActor) {
  const CActHorse* pHorse = static_cast<const CActHorse*>(pActor);
  const S_HORSE_PARAM* pRow = pHorse->m_nHorseRow < kHorseRowNone ? GetHorseParam(pHorse->m_nHorseRow) : nullptr;
  if (pRow == nullptr || pRow->m_byByte2 < 2) return kHorseStateClassDefault;
  // Each step of the byte above 1 adds 20 percent: 2 gives 20, 4 gives 60, and 6 or more always
  // yields the row's grade. The result is drawn anew on each call, so two calls may differ.
  const uint32_t dwChance = 20u * (static_cast<uint32_t>(pRow->m_byByte2) - 1u);
  return DrawRandom() % 100u < dwChance ? pRow->m_byGrade : kHorseStateClassDefault;
}

S_ACT_NODE_OVERRIDE* CActHorseOps::GetKindParams(CActData*, uint32_t dwIndex) {
  return dwIndex < 3 ? g_aHorseTurnRecord[dwIndex] : nullptr;
}

bool CActHorseOps::IsLargeBody(CActData*) { return true; }

// The body centre lies ahead of the position along the body's axis.
void CActHorseOps::GetCenterPosition(CActData* pActor, float (&vOut)[4]) {
  const float fYaw = pActor->m_fYaw;
  // Yaw 0 points along +x and a quarter turn along -z, hence the minus sign on z.
  vOut[0] = pActor->m_vPos[0] + kHorseCentreOffset * std::cos(fYaw);
  vOut[1] = pActor->m_vPos[1];
  vOut[2] = pActor->m_vPos[2] - kHorseCentreOffset * std::sin(fYaw);
  vOut[3] = 1.0f;
}

float CActHorseOps::GetBodyParamA(CActData*) { return kHorseBodyRadius; }

// Distance from the centre to the ellipse point (A cos, B sin). The angle is the ellipse
// parameter, measured from the body axis: 0 gives the radius and a quarter turn the half width.
float CActHorseOps::GetBodyParamB(CActData*, float fAngle) {
  const float fA = kHorseBodyRadius * std::cos(fAngle);
  const float fB = kHorseBodyHalfWidth * std::sin(fAngle);
  return std::sqrt(fA * fA + fB * fB);
}

float CActHorseOps::GetBodyParamC(CActData* pActor, float fAngle) {
  float fLocal = std::remainder(fAngle - pActor->m_fYaw, kActTwoPi);
  // The remainder can land on either end of the range; moving -pi to pi leaves one value for
  // straight behind.
  if (fLocal <= -zeb2::kPi) fLocal += kActTwoPi;
  return pActor->GetBodyParamB(fLocal);
}

float CActHorseOps::GetBodyParamD(CActData*) { return kHorseBodyHeight; }

uint32_t CActHorseOps::GetPushWeight(CActData* pActor) {
  CActData* pRider = HorseRider(static_cast<CActHorse*>(pActor));
  // A ridden horse weighs by its rider's flags, a free one by its own; player 1 is tested first.
  const uint32_t dwFlags = (pRider != nullptr ? pRider : pActor)->m_dwActFlags;
  if ((dwFlags & kActFlagPlayer1) != 0) return 0x80;
  if ((dwFlags & kActFlagPlayer2) != 0) return 0x40;
  return 0x10;
}

void CActHorseOps::GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape) {
  if (pShape == nullptr) return;
  pActor->GetCenterPosition(pShape->vCentre);
  pShape->fHeight = pActor->GetBodyParamD();
  // Width alone, with no length, yaw or valid mark, describes a circle of the body radius, wider
  // at the sides than the ellipse of GetBodyParamB.
  pShape->fHalfWidth = pActor->GetBodyParamA();
  pShape->fHalfLength = 0.0f;
  pShape->fYaw = 0.0f;
  pShape->byValid = 0;
}

bool CActHorseOps::StepIK(CActData*, S_POSE_OVERRIDES*) { return false; }

uint32_t CActHorseOps::IsPlayerControlled(CActData* pActor) {
  const CActData* pRider = HorseRider(static_cast<CActHorse*>(pActor));
  // The answer is 1 or 2 and never 0, so callers must compare it with 1 and not test it for truth.
  return pRider != nullptr && (pRider->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0 ? 1u : 2u;
}

uint32_t CActHorseOps::GetPlayerIndex(CActData* pActor) {
  CActData* pRider = HorseRider(static_cast<CActHorse*>(pActor));
  // Without a rider the index is 2, one past the two players.
  return pRider != nullptr ? pRider->GetPlayerIndex() : 2u;
}
