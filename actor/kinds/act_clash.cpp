#include "actor/kinds/act_clash.h"

#include <algorithm>
#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/action_mgr_state.h"
#include "actor/motion/act_motion_player.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_hud_services.h"

namespace {

constexpr uint64_t kCommandAttack = 1u << 0;
// The balance a clash starts from, by difficulty and by level.
constexpr float kClashDifficultyBalance[5] = {4.0f, 0.0f, -4.0f, -6.0f, -8.0f};
constexpr float kClashLevelBalance[6] = {45.0f, 44.0f, 43.0f, 42.0f, 41.0f, 40.0f};
constexpr float kClashChanceStep = 0.0388889f;
// Above this the player pushes the opponent back; below the low one it is pushed.
constexpr float kClashStrongBalance = 39.0f;
constexpr float kClashWeakBalance = 24.0f;

bool Pressed(const CActData* pActor) { return (GetActCommandMask(pActor) & kCommandAttack) != 0; }

// The unit type of the actor's officer entry; 467 (none) outside a battle or for an
// actor that is no officer.
uint32_t OfficerUnitType(const CActData* pActor) {
  const CBattleState* pState = GetActBattleState();
  if (pState == nullptr || pActor->m_nOfficer < 0 || pActor->m_nOfficer >= static_cast<int32_t>(kOfficerEntryCount)) {
    return 467;
  }
  return pState->m_OfficerEntry[pActor->m_nOfficer].m_dwUnitType;
}

// The winner seizes the loser in the finishing link, facing the way it faces.
void StartWinLink(CActData* pWinner, CActData* pLoser) {
  StartLinkedMotions(pWinner, pLoser, kClashWinMotion, pWinner->m_fYaw, true);
}

}  // namespace

uint64_t GetActCommandMask(const CActData* pActor) {
  if (pActor == nullptr || pActor->GetOps() != &g_ActPlayerOps) return 0;
  return GetActorCommandMask(*pActor);
}

void StartClash(S_CLASH_RECORD* pRecord, CActData* pPlayer, CActData* pOpponent) {
  if (pRecord == nullptr || pPlayer == nullptr || pOpponent == nullptr) return;
  *pRecord = S_CLASH_RECORD{};
  pRecord->pOpponent = pOpponent;
  pRecord->bActive = 1;
  pPlayer->m_pParent = pOpponent;
  pOpponent->m_pParent = pPlayer;
  const CGameModeState& mode = GetGameModeState();
  // Both come from the game flow; clamped so that an odd value cannot index past the tables.
  const int32_t nDifficulty = std::clamp<int32_t>(mode.m_nDifficulty, 0, 4);
  const int32_t nLevel = std::clamp<int32_t>(mode.m_nLevel, 0, 5);
  float fBalance = kClashDifficultyBalance[nDifficulty] + kClashLevelBalance[nLevel];
  if (pPlayer->HasSkill(62)) fBalance += 6.0f;
  if (pOpponent->m_cPowerMode == 3) fBalance -= 16.0f;
  if (pOpponent->m_bUnitType >= 41 && pOpponent->m_bUnitType <= 46 && GetActBattleState() != nullptr) {
    const uint32_t dwUnitType = OfficerUnitType(pOpponent);
    fBalance += dwUnitType >= 41 && dwUnitType <= 331 ? 4.0f : 8.0f;
  }
  pRecord->fBalance = fBalance;
}

void StepClash(S_CLASH_RECORD* pRecord, CActData* pPlayer) {
  if (pRecord == nullptr || pPlayer == nullptr || pRecord->bActive == 0) return;
  CActData* pOpponent = pRecord->pOpponent;
  if (pOpponent == nullptr || pOpponent->m_bActive == 0) {
    // The opponent's slot was freed (and may be reused): no link to it, the player
    // goes back to neutral alone.
    if (pPlayer->m_pParent == pOpponent) pPlayer->m_pParent = nullptr;
    ReleaseClash(pRecord, pPlayer, true);
    return;
  }
  const float s = GetActFrameStep();
  float d = 0.0f;
  if (Pressed(pPlayer)) {
    d = 2.0f * s;
    pRecord->bPressed = 1;
  }
  if (Pressed(pOpponent)) d -= 2.0f * s;
  switch (DrawRandom() % 3) {
    case 0:
      d -= kClashChanceStep * s;
      break;
    case 1:
      d += kClashChanceStep * s;
      break;
    default:
      break;
  }
  pRecord->fCycleTimer += s;
  if (pRecord->fCycleTimer >= kClashCycleFrames) {
    if (pRecord->bPressed == 0) d -= 2.0f * s;
    pRecord->fCycleTimer = 0.0f;
    pRecord->bPressed = 0;
  }
  const float fBalance = std::clamp(pRecord->fBalance + d, 0.0f, kClashBalanceMax);
  pRecord->fBalance = fBalance;
  if (GetActBattleState() != nullptr && pOpponent->m_nOfficer >= 0) {
    SetClashGauge(fBalance / kClashBalanceMax, static_cast<uint32_t>(pOpponent->m_nOfficer));
  }

  if (fBalance >= kClashBalanceMax) {
    StartWinLink(pPlayer, pOpponent);
    *pRecord = S_CLASH_RECORD{};
    return;
  }
  if (fBalance <= 0.0f) {
    StartWinLink(pOpponent, pPlayer);
    *pRecord = S_CLASH_RECORD{};
    return;
  }
  const float fLast = std::max(GetMotionFrameCount(pPlayer->m_pMotionData) - pPlayer->m_fMotionSpeed, 0.0f);
  if (pPlayer->m_fMotionFrame < fLast) return;
  if (fBalance > kClashStrongBalance) {
    SetMotion(pPlayer, kClashPushMotion);
    SetMotion(pOpponent, kClashRecoilMotion);
    DrainGauge(pOpponent);
  } else if (fBalance < kClashWeakBalance) {
    SetMotion(pPlayer, kClashRecoilMotion);
    DrainGauge(pPlayer);
    SetMotion(pOpponent, kClashPushMotion);
  } else {
    SetMotion(pPlayer, kClashRecoilMotion);
    DrainGauge(pPlayer);
    SetMotion(pOpponent, kClashRecoilMotion);
    DrainGauge(pOpponent);
  }
  *pRecord = S_CLASH_RECORD{};
}

void DrainGauge(CActData* pActor) {
  if (pActor == nullptr) return;
  const float fMax = pActor->m_fRavokGaugeMax;
  pActor->m_fRavokGauge = std::min(fMax, std::max(pActor->m_fRavokGauge - fMax, 0.0f));
}
