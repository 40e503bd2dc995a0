/*
 * Implements nine short officer moves, each as a pair: the decision names the action to run next,
 * the execution issues the pad commands of the current think. An execution ends its move through
 * FinishAction or by setting the done flag, and may first put a follow-up id in m_nNextAction.
 * Moves with several steps keep their progress in the officer record: kOfficerAiActionState1 marks
 * a step already taken, m_dwActionTimer times a phase, and the action's age limits the wait.
 * RegisterFightingMoveActions ties the pairs to their ids.
 */
#include "ai/fights/fighting_moves.h"

#include "actor/core/act_base.h"
#include "actor/services/actor_effect_services.h"
#include "actor/motion/act_row_queries.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/action_overrides.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/goal_points.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_effect_services.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"

namespace {

// Game-mode flag bit 1: the AI drives the players' units too (a demonstration battle).
constexpr uint32_t kMovesModeAiDrivesPlayers = 1u << 1;

constexpr uint32_t kMovesRallyStart = 60;
constexpr uint32_t kMovesRallyEnd = 180;
constexpr uint32_t kMovesRallyRepeat = 48;
constexpr uint32_t kMovesMountedGuardFrames = 30;
constexpr uint32_t kMovesRavokWindow = 300;
constexpr uint32_t kMovesRavokCharge = 60;
constexpr uint32_t kMovesGuardWaitFrames = 90;
constexpr uint32_t kMovesBackOffFrames = 180;
constexpr float kMovesBackOffDistance = 1000.0f;
constexpr float kMovesBackOffRadius = 500.0f;
constexpr float kMovesStrikeReach = 500.0f;

// Touches the flag and nothing else, so a button pressed earlier in the same think stays in the
// command.
void MarkDone(S_OFFICER_AI& officer) { officer.m_dwFlags |= kOfficerAiDone; }

// One bit of progress per action: for the rally cry it means the effect has been dealt with, for
// the special attack that the charge is under way.
bool HasState1(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiActionState1) != 0; }

// The officer named by slot 2 (the nearest player's officer), or null.
const S_OFFICER_AI* NearPlayerOfficer(const S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const int32_t nSlot = officer.m_nOfficer[2];
  // kOfficerAiNoOfficer is the first value past the valid slots, so this one range test rejects
  // both the empty slot and a negative one before the array is indexed.
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr || nSlot < 0 || nSlot >= kOfficerAiNoOfficer) {
    return nullptr;
  }
  return &pParts->m_pOfficerAi[nSlot];
}

// The charge effect bound to the officer's actor, unless one is live already; with no
// effect services registered nothing is found and nothing starts.
void StartRavokChargeEffect(const S_OFFICER_AI& officer) {
  CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
  if (pActor == nullptr || pActor->m_pUnitData == nullptr) return;
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pEffects == nullptr || pEffects->HasActionEffect(pActor, kRavokChargeEffectKind)) return;
  pEffects->StartActionEffect(pActor, kRavokChargeEffectKind);
}

// Common end of both ways through ExecuteRavokAttack, with and without the charge. The done flag
// comes from MarkDone so that the button 7 press stands.
void ReleaseRavokAttack(S_OFFICER_AI& officer) {
  MarkTroopSpecialUsed(officer.m_nId);
  PressButton7(officer);
  MarkDone(officer);
}

}  // namespace

// --- 2: guard while the motion asks for it, then maybe a counter-strike ----------------------

int32_t DecideMotionGuard(S_OFFICER_AI& officer) { return DecideFollowUp(officer, ACT_IDLE); }

// Guards on each think while motion flag 9 is set. The command is cleared first, so the guard
// button replaces what the previous think held. When the flag drops, one strike may be proposed
// and the action ends.
void ExecuteMotionGuard(S_OFFICER_AI& officer) {
  if (IsMotionFlag9Set(&officer)) {
    ClearOfficerCommand(officer);
    SetOfficerButtons(officer, kOfficerButtonGuard);
    return;
  }
  const int32_t nNext = ChooseLevelScaledStrike(officer);
  // Real action ids lie below ACT_KEEP. Any other result means no strike was chosen, and
  // m_nNextAction is left as it was.
  if (nNext < ACT_KEEP) officer.m_nNextAction = nNext;
  FinishAction(officer);
}

// --- 4: button 0 through the fighters' motions 416..418 --------------------------------------

int32_t DecideMotionPressB0(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

// Presses on each think spent in the motion range and finishes on the first think outside it, so
// an officer that starts outside ends at once without a press.
void ExecuteMotionPressB0(S_OFFICER_AI& officer) {
  if (IsFighterInMotion416To418(&officer)) {
    PressButton0(officer);
    return;
  }
  FinishAction(officer);
}

// --- 9: the rally cry ------------------------------------------------------------------------

int32_t DecideRallyCry(S_OFFICER_AI& officer) {
  if (!IsActionDone(officer)) return ACT_RALLY_CRY;
  // The marks are cleared here and not during the cry, because ExecuteRallyCry still reads
  // kOfficerAiRallyEffect. Left set, it would make a later cry play the effect without being
  // asked.
  officer.m_dwFlags &= ~(kOfficerAiPlanHome | kOfficerAiRallyEffect);
  return ACT_IDLE;
}

// Driven by the action's age: below 60 the command is only cleared, from 60 to 180 button 16 is
// pressed, and from 181 the action finishes. Inside that window the press also needs
// IsInMotion0Or68; at age 100 in another motion the command is just cleared again.
void ExecuteRallyCry(S_OFFICER_AI& officer) {
  const uint32_t dwAge = GetActionAge(officer);
  if (dwAge > kMovesRallyEnd) {
    FinishAction(officer);
    return;
  }
  if (dwAge < kMovesRallyStart || !IsInMotion0Or68(&officer)) {
    ClearOfficerCommand(officer);
    return;
  }
  // The effect plays once per entry, and only when whoever chose the cry asked for it.
  if (!HasState1(officer) && (officer.m_dwFlags & kOfficerAiRallyEffect) != 0 && officer.m_dwActionTimer == 0) {
    const CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
    if (pActor != nullptr) PlayEffect(kRallyCryEffectType, pActor->m_vPos);
    // Set even if no actor was found, so the effect is attempted once and not again on later
    // thinks.
    officer.m_dwFlags |= kOfficerAiActionState1;
  }
  // Outside the effect block: the cry goes on whether or not an effect was asked for or could be
  // played.
  PressButton16(officer);
  officer.m_dwActionTimer = kMovesRallyRepeat;
}

// --- 31: a rider guards facing away from the nearest player -----------------------------------

int32_t DecideMountedGuardPlayer(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

// Lasts up to age 30 and ends early if the officer is no longer riding. The nearest player is
// looked up again on each think, so the facing follows a moving player or switches to a closer
// one.
void ExecuteMountedGuardPlayer(S_OFFICER_AI& officer) {
  if (GetActionAge(officer) > kMovesMountedGuardFrames || !IsRiding(&officer)) {
    FinishAction(officer);
    return;
  }
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, officer.m_vPos);
  float vPlayer[4];
  // No player's officer on the field: nothing to guard against.
  if (dwPlayer >= kMaxPlayers || !GetPlayerActorPosition(info.m_Player[dwPlayer], vPlayer)) {
    FinishAction(officer);
    return;
  }
  const float fToPlayer = GetHeadingBetween(vPlayer, officer.m_vPos);
  // Adding pi turns the heading by half a circle and can carry it out of range, hence the wrap
  // before it is used.
  GuardAndFace(officer, WrapHeading(static_cast<double>(fToPlayer) + zeb2::kPi));
}

// --- 36: the special attack with its charge ---------------------------------------------------

int32_t DecideRavokAttack(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

// Runs in two phases split by state 1. First it waits for motion flag 2, then holds guard, sets
// the timer to 60 and starts the effect. In the second phase guard is held until the timer reads 0
// and the attack is released. If the motion flag drops during the charge, the action finishes
// without passing through ReleaseRavokAttack, so the troop's special is not marked as used here.
void ExecuteRavokAttack(S_OFFICER_AI& officer) {
  if (!HasState1(officer)) {
    // The age limit covers only the wait for the motion. A charge that begins at age 290 is not
    // cut off at 301.
    if (GetActionAge(officer) > kMovesRavokWindow) {
      FinishAction(officer);
      return;
    }
    if (!IsMotionFlag2Active(&officer)) {
      ClearOfficerCommand(officer);
      return;
    }
    // A player's unit driven by the AI releases at once, without the charge.
    if (GetGameModeState().TestFlags(kMovesModeAiDrivesPlayers) && (officer.m_dwFlags & kOfficerAiPlayerUnit) != 0) {
      ReleaseRavokAttack(officer);
      return;
    }
    HoldGuard(officer);
    officer.m_dwActionTimer = kMovesRavokCharge;
    officer.m_dwFlags |= kOfficerAiActionState1;
    StartRavokChargeEffect(officer);
    return;
  }
  if (!IsMotionFlag2Active(&officer)) {
    FinishAction(officer);
    return;
  }
  if (officer.m_dwActionTimer > 0) {
    HoldGuard(officer);
    return;
  }
  ReleaseRavokAttack(officer);
}

// --- 38: guard until the range check names a move --------------------------------------------

int32_t DecideGuardWait(S_OFFICER_AI& officer) { return DecideFollowUp(officer, ACT_SETTLE); }

// Guards first and looks for an opening second, so a think without a result still guards. A move
// found is stored for DecideGuardWait to follow; without one the wait ends past age 90.
void ExecuteGuardWait(S_OFFICER_AI& officer) {
  HoldGuard(officer);
  const int32_t nNext = ChooseLinkedRangeAction(officer, GetRoleChoiceWorld());
  if (nNext < ACT_KEEP) {
    officer.m_nNextAction = nNext;
    HoldGuard(officer);
    MarkDone(officer);
    return;
  }
  // Still guarding: the guard carries into whatever follows.
  if (GetActionAge(officer) > kMovesGuardWaitFrames) MarkDone(officer);
}

// --- 39: one button-4 strike near the nearest player's officer ---------------------------------

int32_t DecideStrikeNearPlayer(S_OFFICER_AI& officer) { return DecideSettle(officer); }

// Lasts a single think: both branches give one RandomButton4 call and then set the done flag.
void ExecuteStrikeNearPlayer(S_OFFICER_AI& officer) {
  const S_OFFICER_AI* pNear = NearPlayerOfficer(officer);
  if (pNear == nullptr) {
    FinishAction(officer);
    return;
  }
  float fHeading = GetYawTo(officer.m_vPos, pNear->m_vPos);
  if ((officer.m_dwFlags & kOfficerAiParameterSetB) == 0) {
    RandomButton4(officer, 30, fHeading, 10, 30, 30);
  } else {
    const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
    const CAttackPartyTable* pTable = pParts != nullptr ? pParts->m_pAttackParties : nullptr;
    // With parameter set B the strike is aimed at the position in the attack-party header, but
    // only while its state is below kStandoffIdle. Otherwise the heading to the player's officer,
    // computed above, still applies.
    if (pTable != nullptr && pTable->m_Header.m_nState < kStandoffIdle) {
      fHeading = GetYawTo(officer.m_vPos, pTable->m_Header.m_vPos);
    }
    RandomButton4(officer, 0, fHeading, 0, 50, 50);
  }
  MarkDone(officer);
}

// --- 40: back off from the nearest player's officer --------------------------------------------

int32_t DecideBackOffNearPlayer(S_OFFICER_AI& officer) { return DecideSettle(officer); }

// Keeps going only while a path point is found and MoveTowardPosition accepts it. Any failure, or
// an age above 180, finishes the action.
void ExecuteBackOffNearPlayer(S_OFFICER_AI& officer) {
  const S_OFFICER_AI* pNear = NearPlayerOfficer(officer);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pNear == nullptr || GetActionAge(officer) > kMovesBackOffFrames || pParts == nullptr ||
      pParts->m_pNavMap == nullptr) {
    FinishAction(officer);
    return;
  }
  const float fAway = GetYawTo(pNear->m_vPos, officer.m_vPos);
  float vAway[4];
  // The goal lies on the line from the player's officer through this one, 1000 from the player's
  // officer. An officer 300 away is therefore sent about 700 farther along that line, and the goal
  // shifts as either of them moves.
  OffsetPositionByAngle(pNear->m_vPos, fAway, kMovesBackOffDistance, vAway);
  float vPath[4];
  uint32_t dwPathArea = kOfficerAiNoArea;
  if (GetPathPointTowardNode(*pParts->m_pNavMap, vAway, officer.m_nAreaId, false, vPath, &dwPathArea) &&
      MoveTowardPosition(&officer, vPath, dwPathArea, kMovesBackOffRadius)) {
    return;
  }
  FinishAction(officer);
}

// --- 41: one button-1 strike at the opponent --------------------------------------------------

int32_t DecideStrikeLinked(S_OFFICER_AI& officer) { return DecideSettle(officer); }

void ExecuteStrikeLinked(S_OFFICER_AI& officer) {
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  // The opponent is checked again at the moment of the strike, since it may have gone inactive or
  // moved off after the action was chosen. At exactly 500 the strike is still made.
  if (pLinked == nullptr || (pLinked->m_dwFlags & kOfficerAiActive) == 0 ||
      GetDistanceXZ(officer.m_vPos, pLinked->m_vPos) > kMovesStrikeReach) {
    FinishAction(officer);
    return;
  }
  PressButton1Facing(officer, GetYawTo(officer.m_vPos, pLinked->m_vPos));
  MarkDone(officer);
}

// Has to run before the driver can use these ids. A new move needs its line here as well as its
// two functions.
void RegisterFightingMoveActions() {
  SetOfficerActionHandlers(ACT_MOTION_GUARD, DecideMotionGuard, ExecuteMotionGuard);
  SetOfficerActionHandlers(ACT_MOTION_PRESS_B0, DecideMotionPressB0, ExecuteMotionPressB0);
  SetOfficerActionHandlers(ACT_RALLY_CRY, DecideRallyCry, ExecuteRallyCry);
  SetOfficerActionHandlers(ACT_MOUNTED_GUARD_PLAYER, DecideMountedGuardPlayer, ExecuteMountedGuardPlayer);
  SetOfficerActionHandlers(ACT_RAVOK_ATTACK, DecideRavokAttack, ExecuteRavokAttack);
  SetOfficerActionHandlers(ACT_GUARD_WAIT, DecideGuardWait, ExecuteGuardWait);
  SetOfficerActionHandlers(ACT_STRIKE_NEAR_PLAYER, DecideStrikeNearPlayer, ExecuteStrikeNearPlayer);
  SetOfficerActionHandlers(ACT_BACK_OFF_NEAR_PLAYER, DecideBackOffNearPlayer, ExecuteBackOffNearPlayer);
  SetOfficerActionHandlers(ACT_STRIKE_LINKED, DecideStrikeLinked, ExecuteStrikeLinked);
}
