/*
 * Answers yes-or-no questions about the flag words of motion and attack rows, and reads or sets an
 * officer's power mode. A flag question resolves actor, then unit data, then row, and a null at
 * one of these steps gives false. The named flag tests feed fixed masks to the two general ones.
 * The power mode functions find their actor through FindOfficerActor on each call, so they follow
 * whichever action manager is active then.
 */
#include "actor/motion/act_row_queries.h"

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"

namespace {

constexpr uint32_t kAttackFlag6 = 1u << 6;
constexpr uint32_t kAttackFlag13 = 1u << 13;
constexpr uint32_t kRowFlag21 = 1u << 21;
// The queue fields' value for no motion (65535 as an unsigned number).
constexpr int16_t kNoQueuedMotion = -1;

// One shared bit in either word is enough. A mask of 0 matches nothing, so callers pass 0 to leave
// a word out of the test.
bool RowHasFlags(const uint32_t (&adwFlags)[2], uint32_t dwMaskA, uint32_t dwMaskB) {
  return (adwFlags[0] & dwMaskA) != 0 || (adwFlags[1] & dwMaskB) != 0;
}

}  // namespace

bool TestMotionRowFlags(const CActData* pActor, int32_t nMotion, uint32_t dwMaskA, uint32_t dwMaskB) {
  const S_MOTION_ROW* pRow = pActor != nullptr ? GetActMotionRow(pActor, nMotion) : nullptr;
  return pRow != nullptr && RowHasFlags(pRow->adwFlags, dwMaskA, dwMaskB);
}

bool TestAttackRecordFlags(const CActData* pActor, uint32_t dwMaskA, uint32_t dwMaskB) {
  if (pActor == nullptr) return false;
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  const S_ATTACK_ROW* pRow = pUnit != nullptr ? pUnit->GetAttackRow(pActor->m_nMotion) : nullptr;
  return pRow != nullptr && RowHasFlags(pRow->adwFlags, dwMaskA, dwMaskB);
}

bool IsAttackFlag6Set(const CActData* pActor) { return TestAttackRecordFlags(pActor, kAttackFlag6, 0); }

bool IsAttackFlag13Set(const CActData* pActor) { return TestAttackRecordFlags(pActor, kAttackFlag13, 0); }

bool HasNextMotionFlag21(const CActData* pActor) {
  if (pActor == nullptr) return false;
  // A queued motion without the flag does not settle the answer: control falls through to
  // m_nSubMotion, so either queue can make the result true.
  if (pActor->m_nNextMotion != kNoQueuedMotion && TestMotionRowFlags(pActor, pActor->m_nNextMotion, kRowFlag21, 0)) {
    return true;
  }
  return pActor->m_nSubMotion != kNoQueuedMotion && TestMotionRowFlags(pActor, pActor->m_nSubMotion, kRowFlag21, 0);
}

CActData* FindOfficerActor(int32_t nOfficer) {
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerSlotCount)) return nullptr;
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(nOfficer);
}

void SetActorPowerMode(int32_t nOfficer, uint8_t byMode) {
  if (CActData* pActor = FindOfficerActor(nOfficer)) pActor->m_cPowerMode = static_cast<int8_t>(byMode);
}

uint8_t GetActorPowerMode(int32_t nOfficer) {
  const CActData* pActor = FindOfficerActor(nOfficer);
  // The field is signed, so the cast restores the stored byte: a mode of 200 is held as -56 and
  // reads back as 200.
  return pActor != nullptr ? static_cast<uint8_t>(pActor->m_cPowerMode) : 0;
}

bool IsActorPowerMode(int32_t nOfficer, int32_t nMode) {
  const CActData* pActor = FindOfficerActor(nOfficer);
  // Not the same as comparing GetActorPowerMode with nMode: for mode 0 and a missing actor the
  // getter would match, while this is false.
  return pActor != nullptr && static_cast<uint8_t>(pActor->m_cPowerMode) == nMode;
}
