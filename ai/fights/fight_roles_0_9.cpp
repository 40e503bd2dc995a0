/*
 * Carries out an officer's fight actions against its linked opponent, one think at a time: facing
 * off, giving ground, circling, attacking, guarding and evading. Progress between thinks lives in
 * the phase bits of m_dwFlags, the step timer and the action's age. Attacks that have to close in
 * return while the officer is still moving or turning, and press a button only after that. The
 * chances behind many presses come from the AI parameter table, by kind, level and parameter set.
 * An action ends through FinishAction, or through MarkActionDone where the command just written
 * must stay in force.
 */
#include "ai/fights/fight_roles_0_9.h"

#include "actor/core/act_base.h"
#include "actor/motion/act_row_queries.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "ai/world/ai_param_lookups.h"
#include "ai/world/ai_world_parts.h"

namespace {

constexpr float kR0PiOver2 = 1.5707964f;
constexpr float kR0PiOver6 = 0.52359879f;
constexpr double kR0Pi = 3.14159265358979323846;
constexpr float kR0MoveRadius = 120.0f;
constexpr float kR0BackOffDistance = 500.0f;
constexpr float kR0CircleLow = 500.0f;
constexpr float kR0CircleHigh = 1500.0f;
constexpr float kR0SidestepRadius = 300.0f;
constexpr uint32_t kR0ShortWindow = 120;
constexpr uint32_t kR0LongWindow = 180;
constexpr uint32_t kR0StepFrames = 30;
constexpr uint32_t kR0GuardWaitPatience = 90;
constexpr float kR0GuardWaitMargin = 200.0f;
// A mask for the held state of button 1, tested against the officer's 64-bit button word in the
// combo.
constexpr uint64_t kR0HeldButton1 = OfficerButtonHeld(1);

// The same flag bit serves several two-step actions here: clear while the first step waits or
// starts, set once the second may run.
bool R0IsSecondPhase(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiActionState1) != 0; }
void R0SetSecondPhase(S_OFFICER_AI& officer) { officer.m_dwFlags |= kOfficerAiActionState1; }

AiParamTable R0Table() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Yields an empty table when there are no parameters, so callers need no null test of their own.
  if (pParts == nullptr || pParts->m_pAiParam == nullptr) return {};
  return AiParamTable(pParts->m_pAiParam, pParts->m_dwAiParamRows);
}

bool R0SetB(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiParameterSetB) != 0; }

uint32_t R0Column(const S_OFFICER_AI& officer, uint32_t dwColumn) {
  return GetAiParamColumn(R0Table(), officer.m_nAiKind, officer.m_nLevel, R0SetB(officer), dwColumn);
}

// The two shares of the columns for the officer's kind and level.
void R0Split(const S_OFFICER_AI& officer, uint32_t dwColumn1, uint32_t dwColumn2, int32_t* pFirst, int32_t* pSecond) {
  // Starting at 0 gives both shares a defined value even if the lookup writes nothing.
  uint32_t dwFirst = 0;
  uint32_t dwSecond = 0;
  GetAiParamSplit(R0Table(), officer.m_nAiKind, officer.m_nLevel, R0SetB(officer), dwColumn1, dwColumn2, &dwFirst,
                  &dwSecond);
  *pFirst = static_cast<int32_t>(dwFirst);
  *pSecond = static_cast<int32_t>(dwSecond);
}

// The front columns when the officer stands within 90 degrees of where the linked
// officer faces, else the back ones.
void R0FrontSplit(const S_OFFICER_AI& officer, uint32_t dwFront1, uint32_t dwFront2, uint32_t dwBack1,
                  uint32_t dwBack2, int32_t* pFirst, int32_t* pSecond) {
  if (IsFacingLinkedWithin(officer, kR0PiOver2)) {
    R0Split(officer, dwFront1, dwFront2, pFirst, pSecond);
  } else {
    R0Split(officer, dwBack1, dwBack2, pFirst, pSecond);
  }
}

int16_t R0Motion(const S_OFFICER_AI& officer) {
  const CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
  // No motion is reported as -1, which matches none of the motion numbers compared here, so an
  // evade without an actor ends.
  return pActor != nullptr ? pActor->m_nMotion : int16_t{-1};
}

// Dereferences the linked officer without a test, so callers must have ruled out a lost link
// first; the order inside their || conditions matters.
bool R0CanAttackLinked(const S_OFFICER_AI& officer) { return CanAttackOfficer(officer, *officer.m_pLinked); }

bool R0InGuardHitMotion(const S_OFFICER_AI& officer) {
  return IsInMotion12(&officer) || IsInMotion364To372(&officer);
}

// A press chosen by chance: the done bit keeps it; nothing pressed clears first.
void R0FinishAfterPress(S_OFFICER_AI& officer, bool bPressed) {
  if (!bPressed) ClearOfficerCommand(officer);
  MarkActionDone(officer);
}

// The back-off and circling step: walk to P in the first of its two areas that is the
// officer's own or joined to it by an open link, unless P's cell is blocked there.
// True while walking.
bool R0WalkToPointInLinkedArea(S_OFFICER_AI& officer, const float (&vPoint)[4]) {
  uint32_t aArea[2] = {kOfficerAiNoArea, kOfficerAiNoArea};
  GetAreaNodeAt(vPoint, &aArea[0], &aArea[1]);
  for (uint32_t dwArea : aArea) {
    // A point may belong to one area or to none; the unused entries keep the no-area value and are
    // passed over.
    if (dwArea >= kOfficerAiNoArea) continue;
    if (dwArea != officer.m_nAreaId && !IsNodeLinkFlag2(officer.m_nAreaId, dwArea, false)) continue;
    const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
    const CNavigationMap* pMap = pParts != nullptr ? pParts->m_pNavMap : nullptr;
    // A blocked cell gives up at once: the second area is not tried, and the caller turns to its
    // fallback.
    if (pMap != nullptr && pMap->IsPositionBlocked(vPoint, dwArea)) return false;
    return MoveTowardPosition(&officer, vPoint, dwArea, kR0MoveRadius);
  }
  return false;
}

// Brings an angle into the range above -pi up to pi with a single turn either way, so the input
// must lie within three pi of zero. For example 2.0 + pi = 5.14 becomes -1.14.
float R0Wrap(double dAngle) {
  if (dAngle > kR0Pi) dAngle -= 2.0 * kR0Pi;
  if (dAngle <= -kR0Pi) dAngle += 2.0 * kR0Pi;
  return static_cast<float>(dAngle);
}

}  // namespace

void ExecuteR0FaceOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (TryRegionDetour(officer)) return;
  const float h = GetHeadingToLinked(officer);
  if (FaceHeading(officer, h)) {
    // Choose at the first think that finds the officer facing its opponent.
    officer.m_dwActionTimer = 0;
    return;
  }
  if (IsStepTimerRunning(officer)) return;
  // An officer yielding to a player's attack, or one that may not attack, skips the choice but
  // still takes up a defence facing below.
  if (!IsYieldingToPlayerAttack(officer) && R0CanAttackLinked(officer)) {
    const int32_t r = ChooseRoleAction(officer, GetRoleChoiceWorld());
    // Results of ACT_KEEP and above mean that no action was chosen.
    if (r < ACT_KEEP) {
      QueueAndFinish(officer, r);
      return;
    }
  }
  // The four shares for the defence facing. With no attack flag on the opponent they are 0, 0, 40,
  // 40. During an attack the last two drop to 0 and a single 50 goes to the second share in front
  // of the opponent, or to the first one behind it.
  int32_t p[4] = {0, 0, 40, 40};
  if (IsAttackFlag4Or6Or13Set(officer.m_pLinked)) {
    const bool bInside = IsFacingLinkedWithin(officer, kR0PiOver2);
    p[0] = bInside ? 0 : 50;
    p[1] = bInside ? 50 : 0;
    p[2] = 0;
    p[3] = 0;
  }
  ChooseDefenceFacing(officer, h, p[0], p[1], p[2], p[3]);
  // Holds the next choice back for 30 frames, so an officer that stays aligned does not draw anew
  // on every think.
  officer.m_dwActionTimer = kR0StepFrames;
}

// Gives ground for a limited window, then turns back to the opponent and finishes once it faces
// it.
void ExecuteR0BackOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetHeadingToLinked(officer);
  if (IsPastStartWindow(officer, kR0ShortWindow)) {
    if (!FaceHeading(officer, h)) FinishAction(officer);
    return;
  }
  if (TryRegionDetour(officer)) return;
  const float fAway = R0Wrap(static_cast<double>(h) + kR0Pi);
  // Against a player's unit, and for close-combat kinds, the officer does not walk off to a point:
  // it faces the opponent first and then holds a defence facing directed away from it.
  if ((officer.m_pLinked->m_dwFlags & kOfficerAiPlayerUnit) != 0 || IsCloseCombatKind(&officer)) {
    if (!FaceHeading(officer, h)) HoldDefenceFacing(officer, fAway);
    return;
  }
  float vPoint[4];
  // The point is taken from the current position on each think, so it stays 500 ahead, beyond the
  // stop radius of 120. The walk therefore ends by the time window or a bad point, not by arrival.
  OffsetPositionByAngle(officer.m_vPos, fAway, kR0BackOffDistance, vPoint);
  if (R0WalkToPointInLinkedArea(officer, vPoint)) return;
  if (!FaceHeading(officer, h)) FinishAction(officer);
}

void ExecuteR0Circle(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (IsPastStartWindow(officer, kR0LongWindow)) {
    if (!FaceLinked(officer)) FinishAction(officer);
    return;
  }
  if (TryRegionDetour(officer)) return;
  const float d = GetLinkedDistance(officer);
  // Circling only makes sense in the band from 500 to 1500, both ends included; outside it the
  // action ends so that another can be chosen.
  if (d < kR0CircleLow || d > kR0CircleHigh) {
    FinishAction(officer);
    return;
  }
  // 30 degrees round the circle through the officer: one way for even ids, the other
  // for odd ones, so neighbours spread instead of bunching.
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const double dFrom = GetYawTo(linked.m_vPos, officer.m_vPos);
  const float h = R0Wrap((officer.m_nId % 2 == 0) ? dFrom + kR0PiOver6 : dFrom - kR0PiOver6);
  float vPoint[4];
  // Using the present distance as radius keeps the officer on its own circle. A 30 degree step is
  // a chord of about 259 even at 500, more than the stop radius of 120, so there is always some
  // way left to walk.
  OffsetPositionByAngle(linked.m_vPos, h, d, vPoint);
  if (R0WalkToPointInLinkedArea(officer, vPoint)) return;
  if (!FaceLinked(officer)) FinishAction(officer);
}

// Closes in and strikes with button 0. No separate turn is needed, since the press carries the
// heading; the window of 120 limits the chase.
void ExecuteR0Rush(S_OFFICER_AI& officer) {
  if (IsPastStartWindow(officer, kR0ShortWindow) || IsLinkLost(officer) || !R0CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  if (ApproachLinked(officer, GetApproachDistance(officer))) return;
  PressButton0Facing(officer, GetHeadingToLinked(officer));
  MarkActionDone(officer);
}

void ExecuteR0ChargeToCombo(S_OFFICER_AI& officer) {
  if (IsPastStartWindow(officer, kR0ShortWindow) || IsLinkLost(officer) || !R0CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  if (ApproachLinked(officer, GetApproachDistance(officer))) return;
  if (FaceLinked(officer)) return;
  int32_t nFirst = 0;
  int32_t nSecond = 0;
  // Columns 1 and 2 apply in front of the opponent, 10 and 11 behind it. They are the chances of
  // the two presses, so both may fail and the action then ends without one.
  R0FrontSplit(officer, 1, 2, 10, 11, &nFirst, &nSecond);
  R0FinishAfterPress(officer, PressButton1Chain(officer, nFirst, GetHeadingToLinked(officer), nSecond));
}

// Runs through an attack already under way and decides at each link whether to go on. The tests go
// from the motion, through the input mark, to the limits and finally the chances; each stage
// returns before a later one can overwrite its command.
void ExecuteR0Combo(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (IsInFinishMotion(&officer)) {
    // A held charge goes on through the finish motion; anything else is let go.
    if ((GetOfficerButtons(officer) & kR0HeldButton1) == 0) ClearOfficerCommand(officer);
    return;
  }
  // Neither attack flag set means the attack is over, or never started, and there is nothing left
  // to continue.
  if (!IsAttackFlag4Set(&officer) && !IsOfficerAttackFlag6Set(static_cast<int32_t>(officer.m_nId))) {
    FinishAction(officer);
    return;
  }
  const float h = GetHeadingToLinked(officer);
  if (HasNextMotionFlag21(FindOfficerActor(static_cast<int32_t>(officer.m_nId)))) {
    // While the next motion carries flag 21, the marked state keeps button 1 going; without the
    // mark the officer only steers at the opponent. No new chance is drawn here.
    if ((officer.m_dwFlags & kOfficerAiActionState2) != 0) {
      PressButton1FacingMarked(officer, h);
    } else {
      WalkTowardHeading(&officer, h);
    }
    return;
  }
  // The mark is dropped once that stretch is over, so it cannot carry into a later link of the
  // combo.
  officer.m_dwFlags &= ~kOfficerAiActionState2;
  // Stops after the number of hits in column 23, or when the opponent cannot be attacked or is out
  // of approach range. The walk command keeps the officer heading at it as the action closes.
  if (HasHitCountAtLeast(&officer, static_cast<int32_t>(R0Column(officer, 23))) || !R0CanAttackLinked(officer) ||
      GetLinkedDistance(officer) > GetApproachDistance(officer)) {
    WalkTowardHeading(&officer, h);
    MarkActionDone(officer);
    return;
  }
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  // Picks the chances by motion. In 340 to 347 columns 27 and 28 apply unless the motion is
  // charged; in 348, as in a charged one, all three stay 0; elsewhere columns 24 to 26 apply.
  if (IsFighterInMotion340To347(&officer)) {
    if (!IsFighterInChargedMotion(&officer)) {
      a = static_cast<int32_t>(R0Column(officer, 27));
      b = static_cast<int32_t>(R0Column(officer, 28));
    }
  } else if (!IsFighterInMotion348(&officer)) {
    a = static_cast<int32_t>(R0Column(officer, 24));
    b = static_cast<int32_t>(R0Column(officer, 25));
    c = static_cast<int32_t>(R0Column(officer, 26));
    // With motion flag 13 the button 1 chain gets a first try with b and c; if it presses nothing,
    // the mixed try below still follows.
    if (IsMotionFlag13Set(&officer) && PressButton1Chain(officer, b, h, c)) return;
  }
  if (PressButton0Or1Chain(officer, a, h, b, c)) return;
  WalkTowardHeading(&officer, h);
  MarkActionDone(officer);
}

// The opening of the special: approach, turn, then one press of button 3. It is marked done after
// a single try, whatever the press did.
void ExecuteR0SpecialToFinish(S_OFFICER_AI& officer) {
  if (IsPastStartWindow(officer, kR0ShortWindow) || IsLinkLost(officer) || !R0CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  if (ApproachLinked(officer, GetApproachDistance(officer))) return;
  if (FaceLinked(officer)) return;
  PressButton3FullGaugeFacing(officer, GetHeadingToLinked(officer));
  MarkActionDone(officer);
}

void ExecuteR0SpecialFinish(S_OFFICER_AI& officer) {
  // Attack flag 13 tells that the special is still running; while it does, the press is repeated
  // on each think for at most the window of 180.
  if (IsLinkLost(officer) || !IsOfficerAttackFlag13Set(static_cast<int32_t>(officer.m_nId)) ||
      IsPastStartWindow(officer, kR0LongWindow) || !R0CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  PressButton3FullGaugeFacing(officer, GetHeadingToLinked(officer));
}

// Waits behind a guard to be hit, then answers. The first step closes in, faces the opponent and
// guards until a guard-hit motion shows; only that hit opens the second step, which the window of
// 120 no longer limits.
void ExecuteR0GuardCounter(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (!R0IsSecondPhase(officer)) {
    if (IsPastStartWindow(officer, kR0ShortWindow) || !R0CanAttackLinked(officer)) {
      FinishAction(officer);
      return;
    }
    if (MoveTowardLinked(&officer, GetApproachDistance(officer))) return;
    if (FaceLinked(officer)) return;
    HoldGuard(officer);
    if (R0InGuardHitMotion(officer)) {
      R0SetSecondPhase(officer);
      RunActionEffectCue(officer);
    }
    return;
  }
  // The guard is held until the step timer runs out. The hit motion is tested again afterwards,
  // since a counter is only tried while it still lasts.
  if (IsStepTimerRunning(officer)) {
    HoldGuard(officer);
    return;
  }
  if (!R0InGuardHitMotion(officer)) {
    FinishAction(officer);
    return;
  }
  int32_t nFirst = 0;
  int32_t nSecond = 0;
  R0FrontSplit(officer, 4, 5, 13, 14, &nFirst, &nSecond);
  R0FinishAfterPress(officer, PressButton0Or1Facing(officer, nFirst, GetHeadingToLinked(officer), nSecond));
}

void ExecuteR0JumpIn(S_OFFICER_AI& officer) {
  if (IsPastStartWindow(officer, kR0ShortWindow) || IsLinkLost(officer) || !R0CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetHeadingToLinked(officer);
  // Tested ahead of the approach: once the jump motion runs, the officer must strike from it, not
  // walk or turn. Columns 6 and 7 serve in front of the opponent, 15 and 16 behind it.
  if (IsInMotion22Or23(&officer)) {
    int32_t nFirst = 0;
    int32_t nSecond = 0;
    R0FrontSplit(officer, 6, 7, 15, 16, &nFirst, &nSecond);
    R0FinishAfterPress(officer, PressButton0Or1Facing(officer, nFirst, h, nSecond));
    return;
  }
  if (MoveTowardLinked(&officer, GetApproachDistance(officer))) return;
  if (FaceHeading(officer, h)) return;
  // The jump itself: the next thinks watch for the jump motion.
  PressButton2FacingHold(officer, h);
}

void ExecuteR0Sidestep(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  // Uses a fixed 300 instead of the approach distance, then turns to the opponent before the
  // random sidestep is drawn.
  if (MoveTowardPosition(&officer, linked.m_vPos, linked.m_nAreaId, kR0SidestepRadius)) return;
  const float h = GetHeadingToLinked(officer);
  if (FaceHeading(officer, h)) return;
  R0FinishAfterPress(officer, RandomButton4B(officer, h));
}

void ExecuteR0DashCharge(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    ClearOfficerCommand(officer);
  } else {
    officer.m_fWantFacing = GetYawToLinked(officer);
    SetOfficerButtons(officer, kOfficerButton1);
    // The command is written directly: the facing just set is to be kept, and the keep-movement
    // bit is cleared so that movement from an earlier command does not go on.
    officer.m_dwFlags = (officer.m_dwFlags | kOfficerAiKeepFacing) & ~kOfficerAiKeepMovement;
  }
  MarkActionDone(officer);
}

void ExecuteR0GuardStrike(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  // Unlike the guard counter, this needs no approach and no hit to reach its second step: the
  // first think guards and opens it. A strike still requires a guard-hit motion once the timer has
  // run out.
  if (!R0IsSecondPhase(officer)) {
    HoldGuard(officer);
    R0SetSecondPhase(officer);
    RunActionEffectCue(officer);
    return;
  }
  if (IsStepTimerRunning(officer)) {
    HoldGuard(officer);
    return;
  }
  if (!R0InGuardHitMotion(officer)) {
    FinishAction(officer);
    return;
  }
  int32_t nFirst = 0;
  int32_t nSecond = 0;
  // One pair of columns for all directions; front and back are not told apart here.
  R0Split(officer, 19, 20, &nFirst, &nSecond);
  R0FinishAfterPress(officer, PressButton0Or1Facing(officer, nFirst, GetHeadingToLinked(officer), nSecond));
}

void ExecuteR0Guard(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  HoldGuard(officer);
  MarkActionDone(officer);
}

void ExecuteR0Evade(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (!R0IsSecondPhase(officer)) {
    float h = GetHeadingToLinked(officer);
    bool bPressed = false;
    if (R0SetB(officer)) {
      // A parameter-set-B officer steps toward the stand-off while one runs.
      const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
      const CAttackPartyTable* pTable = pParts != nullptr ? pParts->m_pAttackParties : nullptr;
      // Only a state below kStandoffIdle counts as a running stand-off. Otherwise the heading to
      // the linked officer stands.
      if (pTable != nullptr && pTable->m_Header.m_nState < kStandoffIdle) {
        h = GetYawTo(officer.m_vPos, pTable->m_Header.m_vPos);
      }
      // Both sets of shares add up to 100: 0, 0, 50 and 50 here, 30, 10, 30 and 30 for the others.
      // The heading sits between the first and second share in the argument list.
      bPressed = RandomButton4(officer, 0, h, 0, 50, 50);
    } else {
      bPressed = RandomButton4(officer, 30, h, 10, 30, 30);
    }
    if (bPressed) {
      R0SetSecondPhase(officer);
    } else {
      FinishAction(officer);
    }
    return;
  }
  const int16_t nMotion = R0Motion(officer);
  // After the press only motions 360 and 361 keep the action alive; any other means the evade is
  // over or did not start.
  if (nMotion != 360 && nMotion != 361) {
    FinishAction(officer);
    return;
  }
  WalkTowardHeading(&officer, officer.m_fFacing);
  if (nMotion == 361) {
    // Landing: the close choice, if any, follows.
    const int32_t r = ChooseCloseAction(officer);
    if (r < ACT_KEEP) {
      QueueAndFinish(officer, r);
    } else {
      FinishAction(officer);
    }
  }
}

// Keeps a guard up while looking for an opening. Letting go only clears the command: the action
// itself finishes on a later think, when the idle motion is seen at the top.
void ExecuteR0GuardWait(S_OFFICER_AI& officer) {
  if (IsInIdleMotion(&officer)) {
    FinishAction(officer);
    return;
  }
  if (IsLinkLost(officer)) {
    ClearOfficerCommand(officer);
    return;
  }
  if (!IsStepTimerRunning(officer)) {
    const S_ROLE_CHOICE_WORLD world = GetRoleChoiceWorld();
    // The choosers are asked in a fixed order, and a later one only if the earlier gave nothing
    // below ACT_KEEP.
    int32_t r = ChooseGuardLinkedAction(officer, world);
    if (r >= ACT_KEEP) r = ChooseLinkedRangeAction(officer, world);
    if (r >= ACT_KEEP) r = ChooseCounterAction(officer, world);
    if (r < ACT_KEEP) {
      // The choice is stored and the action marked done, not finished, so that the guard written
      // here stays up until the chosen action takes over.
      officer.m_nNextAction = r;
      HoldGuard(officer);
      MarkActionDone(officer);
      return;
    }
    officer.m_dwActionTimer = kR0StepFrames;
  }
  if (GetActionAge(officer) >= kR0GuardWaitPatience) {
    const S_OFFICER_AI& linked = *officer.m_pLinked;
    // The limit is the reach of the opponent's kind plus 200: with a reach of 400 the officer
    // guards on at 600 and lets go beyond it. Before age 90 neither distance nor a quiet opponent
    // ends the guard.
    const float fLimit = static_cast<float>(GetAiKindRange(linked.m_nAiKind).wReach) + kR0GuardWaitMargin;
    if (!IsAttackFlag4Or6Or13Set(&linked) || GetLinkedDistance(officer) > fLimit) {
      ClearOfficerCommand(officer);
      return;
    }
  }
  HoldGuard(officer);
}
