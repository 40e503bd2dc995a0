#include "actor/action/ravok_attack.h"

#include <algorithm>
#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/action/act_lookups.h"

namespace {

// Command bits: the Ravok button's press, and its hold (the bit the normal strategy
// charges the gauge with).
constexpr uint32_t kRavokCommandStart = 3;
constexpr uint32_t kRavokCommandHold = 22;
constexpr uint32_t kRavokFlagDazed = 1u << 23;
// The officer AI's order to use the players' motions.
constexpr uint16_t kRavokOrderPlayerMotions = 1u << 6;
// Motion-row bits: the motion may be left for an attack; airborne.
constexpr uint32_t kRavokRowLeavable = 2;
constexpr uint32_t kRavokRowAirborne = 14;
// Attack-row bits: a Ravok motion; two of bit 14 in a row, or bit 19, chain on alone.
constexpr uint32_t kRavokAttackBit = 13;
constexpr uint32_t kRavokChainPairBit = 14;
constexpr uint32_t kRavokChainAloneBit = 19;
// Action effects of the computer's and the players' start.
constexpr uint32_t kRavokEffectAiStart = 3;
constexpr uint32_t kRavokEffectStart = 26;
// The share of the gauge a start costs, and the cap the full-gauge timer fills to.
constexpr float kRavokStartCost = 0.4f;
constexpr float kRavokFullGaugeCap = 1000.0f;

bool RavokCommand(const CActData* pActor, uint32_t dwBit) {
  return TestRowBit(pActor->m_adwStateFlags, dwBit);
}

bool RavokMotionBit(const CActData* pActor, int32_t nMotion, uint32_t dwBit) {
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

bool RavokAttackBit(const CActData* pActor, int32_t nMotion, uint32_t dwBit) {
  const S_ATTACK_ROW* pRow = GetActAttackRow(pActor, nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

bool IsRavokMotion(const CActData* pActor, int32_t nMotion) {
  return RavokAttackBit(pActor, nMotion, kRavokAttackBit);
}

// The current motion row's next motion; -1 for none.
int32_t RavokNextMotion(const CActData* pActor) {
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  return pRow != nullptr ? GetRowNextMotion(*pRow) : -1;
}

bool IsComputerStart(int16_t nMotion) { return nMotion == kRavokStartFootAi || nMotion == kRavokStartMountedAi; }

// The gauge-draining stretch of the players' sequences.
bool DrainsGauge(int16_t nMotion) { return (nMotion >= 389 && nMotion <= 401) || nMotion == 408 || nMotion == 409; }

float RavokFullLength(const CActData* pActor, int16_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? GetMotionFrameCount(pUnit->GetRowMotion(nMotion)) : 0.0f;
}

// The entry frame of an attack motion's row; 0 when it has none.
float RavokEntryFrame(const CActData* pActor, int32_t nMotion) {
  const S_ATTACK_ROW* pRow = GetActAttackRow(pActor, nMotion);
  return pRow != nullptr ? GetAttackEntryFrame(*pRow, false) : 0.0f;
}

void ResetRavokQueue(CActData* pActor) {
  ResetNextMotion(pActor);
  ResetSecondQueue(pActor);
}

void PayRavok(CActData* pActor) {
  const float fMax = pActor->m_fRavokGaugeMax;
  pActor->m_fRavokGauge = std::clamp(pActor->m_fRavokGauge - kRavokStartCost * fMax, 0.0f, std::max(fMax, 0.0f));
}

void AddRavokEffect(CActData* pActor, uint32_t dwKind) {
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pEffects != nullptr && !pEffects->HasActionEffect(pActor, dwKind)) pEffects->StartActionEffect(pActor, dwKind);
}

// The Ravok motion's own step while the sequence runs; true when the sequence took the
// frame.
bool ContinueRavok(CActData* pActor, int16_t nFinisher) {
  if (IsRavokSequenceEnding(pActor)) return true;
  if (ShouldEndRavokLoop(pActor)) {
    ResetRavokQueue(pActor);
    QueueRavokStep(pActor, nFinisher);
    return true;
  }
  if (DrainsGauge(pActor->m_nMotion)) pActor->AddGaugeValue(-GetActFrameStep());
  QueueRavokStep(pActor, RavokNextMotion(pActor));
  return true;
}

void StartRavok(CActData* pActor, int16_t nStart, bool bImmediate) {
  ResetRavokQueue(pActor);
  const float fStart = IsComputerStart(nStart) ? 0.0f : RavokEntryFrame(pActor, nStart);
  if (bImmediate) {
    ChangeMotion(pActor, nStart, fStart, RavokFullLength(pActor, nStart));
  } else {
    pActor->QueueMotion(nStart, -1.0f, pActor->m_fMotionFrame, fStart, 1);
  }
  if (IsComputerStart(nStart)) {
    // The computer's version pays when its motion has run.
    AddRavokEffect(pActor, kRavokEffectAiStart);
    return;
  }
  PayRavok(pActor);
  StartCameraCutIn(pActor);
  AddRavokEffect(pActor, kRavokEffectStart);
  pActor->SetVibration(60, 40, 200);
}

// Chooses the players' or the computer's start: a player's actor and an ordered officer
// (once) take the players' motion.
int16_t ChooseRavokStart(CActData* pActor, int16_t nPlayers, int16_t nComputer) {
  if (pActor->IsPlayerControlled() != 0) return nPlayers;
  if ((pActor->m_wMotionFlags & kRavokOrderPlayerMotions) != 0) {
    pActor->m_wMotionFlags = static_cast<uint16_t>(pActor->m_wMotionFlags & ~kRavokOrderPlayerMotions);
    return nPlayers;
  }
  return nComputer;
}

}  // namespace

bool TryRavokAttack(CActData* pActor, bool bImmediate) {
  const int16_t nStart = ChooseRavokStart(pActor, kRavokStartFoot, kRavokStartFootAi);
  return RunRavokAttack(pActor, nStart, kRavokFinisherFoot, bImmediate);
}

bool TryMountedRavokAttack(CActData* pActor) {
  const int16_t nStart = ChooseRavokStart(pActor, kRavokStartMounted, kRavokStartMountedAi);
  return RunRavokAttack(pActor, nStart, kRavokFinisherMounted, false);
}

bool RunRavokAttack(CActData* pActor, int16_t nStart, int16_t nFinisher, bool bImmediate) {
  bool bTook = true;
  if (IsRavokMotion(pActor, pActor->m_nMotion)) {
    // A Ravok motion whose row has no successor at all would repeat for ever while the
    // sequence held the frame: it gives the frame to the normal strategy instead.
    if (RavokNextMotion(pActor) < 0) {
      bTook = false;
    } else {
      ContinueRavok(pActor, nFinisher);
    }
  } else if (CanStartRavok(pActor)) {
    StartRavok(pActor, nStart, bImmediate);
  } else {
    bTook = false;
    if (IsComputerStart(pActor->m_nMotion)) {
      const float fLast = std::max(GetMotionFrameCount(pActor->m_pMotionData) - pActor->m_fMotionSpeed, 0.0f);
      if (pActor->m_fMotionFrame >= fLast) {
        PayRavok(pActor);
        AddRavokEffect(pActor, kRavokEffectStart);
      }
    }
  }
  if (pActor->m_aEffectTimer[kEffectTimerFullGauge].fTime > 0.0f) {
    pActor->m_fRavokGauge = std::min(pActor->m_fRavokGaugeMax, kRavokFullGaugeCap);
  }
  return bTook;
}

bool CanStartRavok(const CActData* pActor) {
  return RavokCommand(pActor, kRavokCommandStart) && RavokMotionBit(pActor, pActor->m_nMotion, kRavokRowLeavable) &&
         !RavokMotionBit(pActor, pActor->m_nMotion, kRavokRowAirborne) &&
         (pActor->m_dwActFlags & kRavokFlagDazed) == 0 && pActor->m_fRavokGauge == pActor->m_fRavokGaugeMax;
}

bool ShouldEndRavokLoop(const CActData* pActor) {
  const int32_t nMotion = pActor->m_nMotion;
  const int32_t nNext = RavokNextMotion(pActor);
  if (RavokAttackBit(pActor, nMotion, kRavokChainPairBit) && RavokAttackBit(pActor, nNext, kRavokChainPairBit)) {
    return false;
  }
  if (RavokAttackBit(pActor, nMotion, kRavokChainAloneBit)) return false;
  return !RavokCommand(pActor, kRavokCommandHold) || pActor->m_fRavokGauge == 0.0f;
}

bool IsRavokSequenceEnding(const CActData* pActor) { return !IsRavokMotion(pActor, RavokNextMotion(pActor)); }

void QueueRavokStep(CActData* pActor, int32_t nMotion) {
  if (nMotion < 0 || nMotion >= static_cast<int32_t>(kMotionRowCount)) return;
  const S_ATTACK_ROW* pRow = GetActAttackRow(pActor, pActor->m_nMotion);
  const float fChain = pRow != nullptr ? GetAttackChainFrame(*pRow) : -1.0f;
  const float fEnd = fChain >= 0.0f ? fChain : GetMotionFrameCount(pActor->m_pMotionData);
  pActor->QueueMotion(static_cast<int16_t>(nMotion), -1.0f, fEnd, RavokEntryFrame(pActor, nMotion), 1);
}
