/*
 * Drives officers that fight a linked officer, one think at a time: each handler tests the link,
 * the age or the attack rule, then gives a turn, a walk, a guard or a button press and returns.
 * The face-offs are the hubs, asking the role chooser for an attack and otherwise defending,
 * waiting or queueing a distance action. What has to survive from one think to the next sits in
 * the officer record, mainly the action timer and the ActionState1 flag, which marks the second
 * stage of an action. Handlers end by finishing outright or by setting the done bit along with a
 * last command. RegisterRoleFightActions must run before the action ids lead to these handlers.
 */
#include "ai/fights/role_fights.h"

#include <cmath>

#include "actor/services/actor_effect_services.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_action_ids.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/fights/party_actions.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/stage_probes.h"
#include "ai/world/ai_param_lookups.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"

namespace {

constexpr float kRoleTurnLimit = 0.39269909f;  // pi / 8
constexpr float kRolePi = 3.14159265358979f;
constexpr float kRoleSixth = 0.52359879f;     // pi / 6
constexpr float kRoleQuarter = 1.5707964f;    // pi / 2, the front half
constexpr float kRoleArrival = 120.0f;
// Wait between two face-off decisions. The handlers set the action timer to this and decide again
// once it reads zero.
constexpr uint32_t kRoleStepFrames = 30;
// Beyond this distance the face-offs stop waiting for an opening.
constexpr float kRoleFarDistance = 2000.0f;
// The riders keep 500 to 1000 from the linked officer and guard while striking from
// farther than 200.
constexpr float kRiderNear = 500.0f;
constexpr float kRiderFar = 1000.0f;
constexpr float kRiderGuardBeyond = 200.0f;
// The aim error of a shot grows by one unit each 5 of distance; the distance it is
// taken from is capped, so the draw bound stays small whatever the positions hold.
constexpr float kShotErrorDistanceCap = 20000.0f;
constexpr uint32_t kShotErrorStep = 5;
// Stage gimmick id of no gimmick.
constexpr uint32_t kRoleNoGimmick = 999;

// Wraps the sum by treating it as a difference from heading 0, so callers can add a half or
// quarter turn without wrapping it themselves.
float AddHeading(float fHeading, float fDelta) { return WrapAngleDelta(fHeading + fDelta, 0.0f); }

const CNavigationMap* RoleNavMap() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  return pParts != nullptr ? pParts->m_pNavMap : nullptr;
}

// Without a world or a map nothing counts as blocked, so walking still works, merely unchecked.
bool IsRolePointBlocked(const float (&vPoint)[4], uint32_t dwArea) {
  const CNavigationMap* pMap = RoleNavMap();
  return pMap != nullptr && pMap->IsPositionBlocked(vPoint, dwArea);
}

bool CanAttackLinked(const S_OFFICER_AI& officer) {
  return officer.m_pLinked != nullptr && CanAttackOfficer(officer, *officer.m_pLinked);
}

// The role chooser's attack when it gives one: queued and finished, true.
bool QueueRoleAction(S_OFFICER_AI& officer) {
  // A result of ACT_KEEP or above means no attack was chosen; nothing is queued and the caller
  // carries on with its own fallback. After true the current action is already finished, so the
  // caller must return at once.
  const int32_t r = ChooseRoleAction(officer, GetRoleChoiceWorld());
  if (r >= ACT_KEEP) return false;
  QueueAndFinish(officer, r);
  return true;
}

// The officer's byte column in its own parameter set.
uint32_t RoleColumn(const S_OFFICER_AI& officer, uint32_t (*pfnColumn)(AiParamTable, uint32_t, uint32_t, bool)) {
  // Kind and level pick the entry, and the officer's flag picks between the two parameter sets.
  // The column is passed as a function so that each call site names the byte it wants.
  return pfnColumn(GetRoleChoiceWorld().m_AiParam, officer.m_nAiKind, officer.m_nLevel,
                   (officer.m_dwFlags & kOfficerAiParameterSetB) != 0);
}

// Capping while still unsigned keeps a huge value from turning negative in the cast. It also makes
// sums of two columns usable: 70 + 50 gives 100, not 120.
int32_t AsChance(uint32_t dwValue) { return static_cast<int32_t>(dwValue > 100 ? 100 : dwValue); }

// Turn toward the heading; when no turn is needed, finish. Either way the think ends.
void TurnThenFinish(S_OFFICER_AI& officer, float fHeading) {
  if (!TurnIfAngleAbove(&officer, kRoleTurnLimit, fHeading)) FinishAction(officer);
}

// Walks to a point of the officer's own area that is not blocked; true while on the way.
bool WalkWithinOwnArea(S_OFFICER_AI& officer, const float (&vPoint)[4]) {
  uint32_t dwMain = kOfficerAiNoArea;
  uint32_t dwPart = kOfficerAiNoArea;
  GetAreaNodeAt(vPoint, &dwMain, &dwPart);
  const uint32_t dwOwn = officer.m_nAreaId;
  // A point can carry two area ids, and a match with either is enough. False covers a foreign
  // area, a blocked point and a walk that has ended alike, so callers treat it as having nowhere
  // left to go.
  if (dwMain != dwOwn && dwPart != dwOwn) return false;
  if (IsRolePointBlocked(vPoint, dwOwn)) return false;
  return MoveTowardPosition(&officer, vPoint, dwOwn, kRoleArrival);
}

// A shot's aim error bound: a fifth of the distance, whole, from a finite distance no
// larger than the cap.
uint32_t ShotErrorBound(float fDistance) {
  // Written as a negated test so that NaN, which fails every comparison, also gives 0. Infinity
  // fails the test against the cap on the next line and becomes 20000, so the cast to an integer
  // stays in range. A distance of 1234 gives 1234 / 5 = 246, and the largest bound is 4000.
  if (!(fDistance > 0.0f)) return 0;
  const float fCapped = fDistance < kShotErrorDistanceCap ? fDistance : kShotErrorDistanceCap;
  return static_cast<uint32_t>(fCapped) / kShotErrorStep;
}

// Release the drawn shot: button 0 without a facing wish, then the done bit.
void ReleaseShot(S_OFFICER_AI& officer) {
  PressButton0(officer);
  officer.m_dwFlags |= kOfficerAiDone;
}

// Asks the effects for the warning over a player's officer that a raised shooter aims at.
void WarnOfShot(const S_OFFICER_AI& officer, const S_OFFICER_AI& linked) {
  if ((linked.m_dwFlags & kOfficerAiPlayerUnit) == 0) return;
  CActData* pShooter = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
  CActData* pTarget = FindOfficerActor(static_cast<int32_t>(linked.m_nId));
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pShooter != nullptr && pTarget != nullptr && pEffects != nullptr) pEffects->ShowShotWarning(pShooter, pTarget);
}

// The riders' strikes (77, 78, 80): close in to the flank, turn the right side to the
// linked officer, press with the guard from afar.
enum class ERiderStrike : uint8_t { kNormal, kHeavy, kSpecial };

// Each think repeats the whole sequence: checks, approach, turn, press. The strike kind changes
// just the button, and the done bit goes with the press, so one execution strikes once.
void ExecuteRiderStrike(S_OFFICER_AI& officer, ERiderStrike strike) {
  if (IsLinkLost(officer) || GetActionAge(officer) > 240 || !CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  const float d = GetLinkedDistance(officer);
  // The walk is given up as soon as the move returns false, even if the officer is still beyond
  // its approach distance; the strike then follows from where it stands.
  if (d > GetApproachDistance(officer)) {
    uint32_t dwArea = kOfficerAiNoArea;
    float vFlank[4];
    GetFlankPointOfLinked(officer, &dwArea, vFlank);
    if (MoveTowardPosition(&officer, vFlank, dwArea, kRoleArrival)) return;
  }
  const float h = GetYawToLinked(officer);
  // The wanted facing is a quarter turn past the linked officer's bearing, so a bearing of 0 asks
  // for about 1.57. The guarded presses below still get the plain bearing h.
  if (TurnIfAngleAbove(&officer, kRoleTurnLimit, AddHeading(h, kRoleQuarter))) return;
  // The distance is the one measured at the start of this think. At 350 the guarded press is used;
  // at exactly 200 the plain one.
  if (d > kRiderGuardBeyond) {
    switch (strike) {
      case ERiderStrike::kNormal: PressGuardButton0(officer, h); break;
      case ERiderStrike::kHeavy: PressGuardButton1(officer, h); break;
      case ERiderStrike::kSpecial: PressButton3GuardFullGaugeFacing(officer, h); break;
    }
  } else {
    switch (strike) {
      case ERiderStrike::kNormal: PressButton0(officer); break;
      case ERiderStrike::kHeavy: PressButton1(officer); break;
      case ERiderStrike::kSpecial: PressButton3FullGauge(officer); break;
    }
  }
  officer.m_dwFlags |= kOfficerAiDone;
}

// The close-in strikes of one press (93, 103): 120-frame window, the attack rule, the
// approach; 93 also faces first.
void ExecuteRushPress(S_OFFICER_AI& officer, bool bFaceFirst) {
  // The window counts from the start of the action and includes the approach, so a target that
  // keeps away for more than 120 frames ends the action without a press.
  if (GetActionAge(officer) > 120 || IsLinkLost(officer) || !CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  if (ApproachLinked(officer, GetApproachDistance(officer))) return;
  if (bFaceFirst && TurnTowardLinked(&officer, kRoleTurnLimit)) return;
  PressButton1Facing(officer, GetYawToLinked(officer));
  officer.m_dwFlags |= kOfficerAiDone;
}

}  // namespace

// ---- Roles 1 and 5 ----------------------------------------------------------------------------

void ExecuteR1FaceOff(S_OFFICER_AI& officer) {
  // The link test has to come first, because the linked officer is dereferenced right after it.
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const float h = GetYawToLinked(officer);
  if (TurnIfAngleAbove(&officer, kRoleTurnLimit, h)) {
    // Clearing the timer drops the rest of the wait, so the officer decides at the first think in
    // which it faces the target.
    officer.m_dwActionTimer = 0;
    return;
  }
  if (officer.m_dwActionTimer != 0) return;
  // Beyond 2000 the chooser is asked even when the attack rule says no; nearer, the rule must
  // allow it. When the chooser gives nothing, control goes on to the defence below.
  if ((GetLinkedDistance(officer) > kRoleFarDistance || CanAttackOfficer(officer, linked)) &&
      QueueRoleAction(officer)) {
    return;
  }
  const bool bWallPost = officer.m_pUnitAi != nullptr && (officer.m_pUnitAi->m_dwFlags & kUnitAiWallPost) != 0;
  if ((bWallPost && IsHighAboveGround(officer.m_vPos)) ||
      ((officer.m_dwFlags & kOfficerAiInWater) != 0 && IsJobByte9Set(&officer))) {
    // High on a wall post, or in water with job byte 9 set, the officer stands with an empty
    // command instead of choosing a defence, and looks again after 30 frames.
    ClearOfficerCommand(officer);
    officer.m_dwActionTimer = kRoleStepFrames;
    return;
  }
  // Kind 32 has its own defence numbers while it stands more than 500 higher than the linked
  // officer. The difference is signed, so being 500 lower does not count.
  if (officer.m_nAiKind == 32 && officer.m_vPos[1] - linked.m_vPos[1] > 500.0f) {
    ChooseDefenceFacing(officer, h, 80, 0, 5, 5);
  } else {
    ChooseDefenceFacing(officer, h, 0, 0, 40, 40);
  }
  officer.m_dwActionTimer = kRoleStepFrames;
}

// Runs in three spans of the action's age: under 60 frames it holds a defence on the spot, from 60
// to 180 it walks away, and after 180 it turns back to the linked officer and finishes.
void ExecuteR1BackOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  const uint32_t dwAge = GetActionAge(officer);
  if (dwAge > 180) {
    TurnThenFinish(officer, h);
    return;
  }
  if (dwAge < 60) {
    // The turn is toward the linked officer, while the defence gets the opposite heading. A think
    // that needs the turn gives no defence.
    if (!TurnIfAngleAbove(&officer, kRoleTurnLimit, h)) HoldDefenceFacing(officer, AddHeading(h, kRolePi));
    return;
  }
  if (const CNavigationMap* pMap = RoleNavMap(); pMap != nullptr) {
    float vPoint[4];
    uint32_t dwArea = kOfficerAiNoArea;
    if (FindStepAwayPoint(*pMap, officer, officer.m_pLinked->m_vPos, vPoint, &dwArea) &&
        MoveTowardPosition(&officer, vPoint, dwArea, kRoleArrival)) {
      return;
    }
  }
  // Reached when there is no map, no step-away point or no walk left. The closing defence is given
  // once with the done bit, so the action can end before frame 180.
  if (!TurnIfAngleAbove(&officer, kRoleTurnLimit, h)) {
    HoldDefenceFacing(officer, AddHeading(h, kRolePi));
    officer.m_dwFlags |= kOfficerAiDone;
  }
}

void ExecuteR1Circle(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (GetActionAge(officer) > 180) {
    if (!TurnTowardLinked(&officer, kRoleTurnLimit)) FinishAction(officer);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const float d = GetLinkedDistance(officer);
  // The circle is kept to distances from 500 to 1500; outside that band the action ends at once so
  // that another one can take over.
  if (d < 500.0f || d > 1500.0f) {
    FinishAction(officer);
    return;
  }
  // A point on the circle through the officer round the linked officer, 30 degrees on;
  // the id's parity picks the sense.
  const float fSide = (officer.m_nId & 1u) == 0 ? kRoleSixth : -kRoleSixth;
  // The bearing runs from the linked officer out to this one, the reverse of the usual direction,
  // because the point is laid out from the centre. With a bearing of 0, an even id and a distance
  // of 1000, the goal lies 1000 from the linked officer at 30 degrees. It is worked out anew each
  // think, so it moves ahead as the officer walks.
  const float h = AddHeading(GetYawTo(linked.m_vPos, officer.m_vPos), fSide);
  float vPoint[4];
  OffsetPositionByAngle(linked.m_vPos, h, d, vPoint);
  if (WalkWithinOwnArea(officer, vPoint)) return;
  if (!TurnTowardLinked(&officer, kRoleTurnLimit)) FinishAction(officer);
}

// Holds button 14 think after think until motion flag 0 reports the shot ready, then releases it.
// The aim point has to be set during the hold, since the release does not touch it.
void ExecuteR1Shoot(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const bool bReady = IsMotionFlag0Set(&officer);
  const int32_t nActor = static_cast<int32_t>(officer.m_nId);
  if (officer.m_nAiKind == 32) {
    // Kind 32 aims at the exact position and refreshes it on each think of the hold, so its aim
    // follows a moving target. It is also the one case here that raises the shot warning, just
    // before the release.
    if (!bReady) {
      SetActorAimPoint(nActor, linked.m_vPos);
      HoldButton14(officer);
      return;
    }
    WarnOfShot(officer, linked);
    ReleaseShot(officer);
    return;
  }
  if (bReady) {
    ReleaseShot(officer);
    return;
  }
  // On a gimmick that moves the target, the aim follows it exactly.
  const uint32_t dwGimmick = FindGimmickUnderPosition(linked.m_vPos);
  // This branch leaves ActionState1 alone. If the target steps off the gimmick before the release,
  // the scattered aim below is still drawn.
  if (dwGimmick != kRoleNoGimmick && IsGimmickInState2(dwGimmick)) {
    SetActorAimPoint(nActor, linked.m_vPos);
    HoldButton14(officer);
    return;
  }
  // The scattered aim is drawn once per shot and then kept. Drawing it again each think would make
  // the aim jump about during the hold.
  if ((officer.m_dwFlags & kOfficerAiActionState1) == 0) {
    // At a distance of 1000 the bound n is 200, so each axis draws from 401 values and subtracts
    // 200, giving -200 to 200. The draws are made signed before the subtraction, which would
    // otherwise wrap for values under n. Height is left exact.
    const uint32_t n = ShotErrorBound(GetLinkedDistance(officer));
    const int32_t r1 = static_cast<int32_t>(RandomInt(2 * n + 1));
    const int32_t r2 = static_cast<int32_t>(RandomInt(2 * n + 1));
    const float vAim[4] = {linked.m_vPos[0] + static_cast<float>(r1 - static_cast<int32_t>(n)), linked.m_vPos[1],
                           linked.m_vPos[2] + static_cast<float>(r2 - static_cast<int32_t>(n)), linked.m_vPos[3]};
    SetActorAimPoint(nActor, vAim);
    officer.m_dwFlags |= kOfficerAiActionState1;
  }
  HoldButton14(officer);
}

// ---- Roles 2 and 8, role 7 ------------------------------------------------------------------

void ExecuteR2ReturnToUnit(S_OFFICER_AI& officer) {
  // Walks until the officer is within 500 of its unit's position on the ground plane. Without a
  // unit, or when the move returns false, it goes straight to facing the linked officer and
  // finishing.
  if (const S_UNIT_AI* pUnit = officer.m_pUnitAi;
      pUnit != nullptr && GetDistanceXZ(officer.m_vPos, pUnit->m_vPos) > 500.0f &&
      MoveTowardPosition(&officer, pUnit->m_vPos, pUnit->m_byNode, kRoleArrival)) {
    return;
  }
  if (TurnTowardLinked(&officer, kRoleTurnLimit)) return;
  FinishAction(officer);
}

// Walks to another officer, faces it, presses button 16, waits 36 frames and then hands over a
// random item. ActionState1 separates the walk from the wait.
void ExecuteR2VisitOfficer(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const int32_t nVisited = officer.m_nOfficer[0];
  // The stored id is range-checked before it becomes an index, so a negative id or the no-officer
  // id gives null and ends the action.
  const S_OFFICER_AI* pVisited =
      pParts != nullptr && pParts->m_pOfficerAi != nullptr && nVisited >= 0 && nVisited < kOfficerAiNoOfficer
          ? &pParts->m_pOfficerAi[nVisited]
          : nullptr;
  // Tested on each think, the wait included, so no item is given once the visited officer stops
  // being active or 600 frames have passed.
  if (GetActionAge(officer) > 600 || pVisited == nullptr || !IsActiveNotKind22To28Or33(pVisited)) {
    FinishAction(officer);
    return;
  }
  if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
    if (officer.m_dwActionTimer != 0) {
      ClearOfficerCommand(officer);
      return;
    }
    GiveRandomItem(officer, nVisited);
    officer.m_dwFlags |= kOfficerAiDone;
    return;
  }
  // The goal starts as the visited officer's own position and area, so without a map the walk
  // heads straight for it. With a map, the path lookup can put a nearer waypoint in its place.
  float vPoint[4] = {pVisited->m_vPos[0], pVisited->m_vPos[1], pVisited->m_vPos[2], pVisited->m_vPos[3]};
  uint32_t dwArea = pVisited->m_nAreaId;
  if (const CNavigationMap* pMap = RoleNavMap(); pMap != nullptr) {
    GetPathPointTowardNode(*pMap, officer.m_vPos, pVisited->m_nAreaId, false, vPoint, &dwArea);
  }
  // While the goal lies in another area, the officer keeps walking however near it is; the 300
  // limit on the next line applies once the areas match.
  if (dwArea != officer.m_nAreaId && MoveTowardPosition(&officer, vPoint, dwArea, kRoleArrival)) return;
  if (GetDistanceXZ(officer.m_vPos, vPoint) > 300.0f && MoveTowardPosition(&officer, vPoint, dwArea, kRoleArrival)) {
    return;
  }
  if (TurnIfAngleAbove(&officer, kRoleTurnLimit, GetYawTo(officer.m_vPos, pVisited->m_vPos))) return;
  // The press is made from motion 0 or 68. In any other motion the command is emptied and the test
  // repeats next think, without starting the 36-frame wait.
  if (IsInMotion0Or68(&officer)) {
    PressButton16(officer);
    officer.m_dwFlags |= kOfficerAiActionState1;
    officer.m_dwActionTimer = 36;
  } else {
    ClearOfficerCommand(officer);
  }
}

// Moves while the linked officer is more than 2000 away and a reachable point exists whose link
// does not carry flag 0; otherwise it stands. The handler itself finishes just when the link is
// lost, not on arrival.
void ExecuteR7Pursue(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (GetLinkedDistance(officer) > kRoleFarDistance) {
    const CNavigationMap* pMap = RoleNavMap();
    float vPoint[4];
    uint32_t dwArea = kOfficerAiNoArea;
    if (pMap != nullptr &&
        FindReachablePointInNode(*pMap, officer.m_vPos, officer.m_pLinked->m_nAreaId, vPoint, &dwArea) &&
        !IsNodeLinkFlag0(officer.m_nAreaId, dwArea, false) && FaceTowardPositionWide(&officer, vPoint, dwArea)) {
      return;
    }
  }
  ClearOfficerCommand(officer);
}

// ---- Roles 6 and 10 ---------------------------------------------------------------------------

void ExecuteR6FaceOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  // Facing matters just beyond 1000. Nearer than that, a rider picks its attack whatever way it
  // points, since its strikes do their own positioning.
  if (GetLinkedDistance(officer) > kRiderFar && TurnIfAngleAbove(&officer, kRoleTurnLimit, h)) {
    officer.m_dwActionTimer = 0;
    return;
  }
  if (CanAttackLinked(officer) && QueueRoleAction(officer)) return;
  // With no attack to make, the face-off hands over to the distance action instead of waiting
  // here, so this handler ends as soon as no turn is needed.
  QueueAndFinish(officer, ACT_R6_KEEP_DISTANCE);
}

void ExecuteR6KeepDistance(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  const float d = GetLinkedDistance(officer);
  // Past 120 frames or beyond 1000 the action ends facing the linked officer. Between 500 and 1000
  // the rider guards; at 500 or less it backs off.
  if (GetActionAge(officer) > 120 || d > kRiderFar) {
    TurnThenFinish(officer, h);
    return;
  }
  if (d > kRiderNear) {
    if (!TurnIfAngleAbove(&officer, kRoleTurnLimit, h)) GuardAndFace(officer, AddHeading(h, kRolePi));
    return;
  }
  // Too close: back off straight away from the linked officer (the step-back point lies
  // behind the heading it is given).
  if (const CNavigationMap* pMap = RoleNavMap(); pMap != nullptr) {
    float vPoint[4];
    uint32_t dwArea = kOfficerAiNoArea;
    if (FindStepBackPoint(*pMap, officer, h, vPoint, &dwArea) &&
        MoveTowardPosition(&officer, vPoint, dwArea, kRoleArrival)) {
      return;
    }
  }
  ClearOfficerCommand(officer);
}

void ExecuteR6PassAttack(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer) || GetActionAge(officer) > 240 || !CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  // After the press the rider keeps going straight along its facing, which carries it past the
  // target, until the age passes 240 or a check above fails.
  if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
    WalkTowardHeading(&officer, officer.m_fFacing);
    return;
  }
  uint32_t dwArea = kOfficerAiNoArea;
  float vFlank[4];
  GetFlankPointOfLinked(officer, &dwArea, vFlank);
  const float g = GetYawTo(officer.m_vPos, vFlank);
  // Strikes once within 1000 with the flank point in the front half, less than 90 degrees off the
  // facing. A flank point behind the rider makes it ride on toward that point first.
  if (GetLinkedDistance(officer) < kRiderFar && AbsAngleDelta(g, officer.m_fFacing) < kRoleQuarter) {
    PressButton0Facing(officer, g);
    officer.m_dwFlags |= kOfficerAiActionState1;
    return;
  }
  if (!MoveTowardPosition(&officer, vFlank, dwArea, kRoleArrival)) ClearOfficerCommand(officer);
}

void ExecuteR6ChargeNormal(S_OFFICER_AI& officer) { ExecuteRiderStrike(officer, ERiderStrike::kNormal); }
void ExecuteR6ChargeHeavy(S_OFFICER_AI& officer) { ExecuteRiderStrike(officer, ERiderStrike::kHeavy); }
void ExecuteR6SpecialToFinish(S_OFFICER_AI& officer) { ExecuteRiderStrike(officer, ERiderStrike::kSpecial); }

// Continues a combo already under way: on each think it either waits, presses the next button or
// ends. Without attack flag 4 or 6 there is nothing to continue and it finishes.
void ExecuteR6Combo(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const bool bFlag4 = IsAttackFlag4Set(&officer);
  if (!bFlag4 && !IsOfficerAttackFlag6Set(static_cast<int32_t>(officer.m_nId))) {
    FinishAction(officer);
    return;
  }
  // With flag 21 on the next motion, the rider gives an empty command and decides later, so no
  // chance is drawn in this think.
  if (HasNextMotionFlag21(FindOfficerActor(static_cast<int32_t>(officer.m_nId)))) {
    ClearOfficerCommand(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  const float d = GetLinkedDistance(officer);
  const bool bFar = d > kRiderGuardBeyond;
  auto endCombo = [&]() {
    if (bFar) {
      GuardAndFace(officer, h);
    } else {
      ClearOfficerCommand(officer);
    }
    officer.m_dwFlags |= kOfficerAiDone;
  };
  // Column 23 is the number of hits after which the combo stops. Losing the right to attack or
  // leaving the approach distance stops it as well.
  if (HasHitCountAtLeast(&officer, static_cast<int32_t>(RoleColumn(officer, GetAiParamByte23))) ||
      !CanAttackLinked(officer) || d > GetApproachDistance(officer)) {
    endCombo();
    return;
  }
  int32_t a = 0;
  int32_t bc = 0;
  // When both attack flags are set, flag 4 decides. Its heavy chance is the sum of two columns,
  // which is why the cap is applied after adding: 60 + 55 counts as 100.
  if (bFlag4) {
    a = AsChance(RoleColumn(officer, GetAiParamByte24));
    bc = AsChance(RoleColumn(officer, GetAiParamByte25) + RoleColumn(officer, GetAiParamByte26));
  } else {
    a = AsChance(RoleColumn(officer, GetAiParamByte27));
    bc = AsChance(RoleColumn(officer, GetAiParamByte28));
  }
  auto press = [&](int32_t nP1, int32_t nP2) {
    return bFar ? PressGuardButton0Or1(officer, nP1, h, nP2) : PressButton0Or1(officer, nP1, nP2);
  };
  // Against a linked officer in a flag-13 motion the heavy button is tried alone first.
  if (bFlag4 && IsMotionFlag13Set(officer.m_pLinked) && press(0, bc)) return;
  // Also reached when the heavy-only try above failed, so against a flag-13 target the heavy
  // chance is offered twice in one think.
  if (press(a, bc)) return;
  endCombo();
}

// No done bit is set, so the press repeats each think until attack flag 13 clears, 180 frames
// pass, or the link or the attack rule fails.
void ExecuteR6SpecialFinish(S_OFFICER_AI& officer) {
  if (!IsOfficerAttackFlag13Set(static_cast<int32_t>(officer.m_nId)) || GetActionAge(officer) > 180 ||
      IsLinkLost(officer) || !CanAttackLinked(officer)) {
    FinishAction(officer);
    return;
  }
  if (GetLinkedDistance(officer) > kRiderGuardBeyond) {
    PressButton3GuardFullGaugeFacing(officer, GetYawToLinked(officer));
  } else {
    PressButton3FullGauge(officer);
  }
}

void ExecuteR6GuardHold(S_OFFICER_AI& officer) {
  if (!IsLinkLost(officer) && IsAttackFlag4Or6Or13Set(officer.m_pLinked)) {
    // The guard is held out to the linked kind's reach plus a margin of 200: a reach of 300 guards
    // up to 500. Beyond that, or once its attack flags clear, the action finishes.
    const float fReach = static_cast<float>(GetAiKindRange(officer.m_pLinked->m_nAiKind).wReach) + 200.0f;
    if (GetLinkedDistance(officer) <= fReach) {
      HoldGuard(officer);
      return;
    }
  }
  FinishAction(officer);
}

// Rides at the linked officer and, once the move to within 500 returns false, keeps the facing it
// has and rides straight on. The ride-on lasts until the age passes 240 or the link is lost.
void ExecuteR6RidePast(S_OFFICER_AI& officer) {
  if (GetActionAge(officer) > 240 || IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
    WalkTowardHeading(&officer, officer.m_fFacing);
    return;
  }
  // From an idle motion the press comes first and takes the whole think; the ride starts once the
  // officer has left that motion.
  if (IsInIdleMotion(&officer)) {
    PressButton1Variant2Or3(officer, GetYawToLinked(officer), true);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (!MoveTowardPosition(&officer, linked.m_vPos, linked.m_nAreaId, kRiderNear)) {
    WalkTowardHeading(&officer, officer.m_fFacing);
    officer.m_dwFlags |= kOfficerAiActionState1;
  }
}

// ---- Roles 16 and 17 --------------------------------------------------------------------------

void ExecuteR16FaceOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  if (TurnIfAngleAbove(&officer, kRoleTurnLimit, h)) {
    officer.m_dwActionTimer = 0;
    return;
  }
  // Returns without giving a new command, unlike the role 11 face-off, which empties the command
  // on each waiting think.
  if (officer.m_dwActionTimer != 0) return;
  // Unlike the foot fighters, these roles attack a player's officer even while it
  // attacks.
  if (CanAttackLinked(officer) && QueueRoleAction(officer)) return;
  if (IsAttackFlag4Or6Or13Set(officer.m_pLinked)) {
    // A quarter turn to either side makes this the front half. Against an attacking officer,
    // facing it or not decides which of the first two numbers gets the 50.
    if (IsFacingLinkedWithin(officer, kRoleQuarter)) {
      ChooseDefenceFacing(officer, h, 0, 50, 0, 0);
    } else {
      ChooseDefenceFacing(officer, h, 50, 0, 0, 0);
    }
  } else {
    ChooseDefenceFacing(officer, h, 0, 0, 40, 40);
  }
  officer.m_dwActionTimer = kRoleStepFrames;
}

void ExecuteR16BackOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  if (GetActionAge(officer) > 120) {
    TurnThenFinish(officer, h);
    return;
  }
  float vPoint[4];
  // The goal is 500 away on the side opposite the linked officer, measured from the current
  // position, so it recedes as the officer walks. The retreat ends when that point is blocked,
  // leaves the own area, or 120 frames are over.
  OffsetPositionByAngle(officer.m_vPos, AddHeading(h, kRolePi), 500.0f, vPoint);
  if (WalkWithinOwnArea(officer, vPoint)) return;
  TurnThenFinish(officer, h);
}

void ExecuteR16ChargeToCombo(S_OFFICER_AI& officer) { ExecuteRushPress(officer, true); }

// Follows the rider combo's order of checks, but closes in by walking toward the linked officer
// while it waits and when it ends. Here flag 6 decides when both attack flags are set.
void ExecuteR16Combo(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (IsInFinishMotion(&officer)) {
    ClearOfficerCommand(officer);
    return;
  }
  const bool bFlag6 = IsOfficerAttackFlag6Set(static_cast<int32_t>(officer.m_nId));
  if (!IsAttackFlag4Set(&officer) && !bFlag6) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  if (HasNextMotionFlag21(FindOfficerActor(static_cast<int32_t>(officer.m_nId)))) {
    WalkTowardHeading(&officer, h);
    return;
  }
  auto endCombo = [&]() {
    WalkTowardHeading(&officer, h);
    officer.m_dwFlags |= kOfficerAiDone;
  };
  if (HasHitCountAtLeast(&officer, static_cast<int32_t>(RoleColumn(officer, GetAiParamByte23))) ||
      !CanAttackLinked(officer) || GetLinkedDistance(officer) > GetApproachDistance(officer)) {
    endCombo();
    return;
  }
  bool bPressed = false;
  if (bFlag6) {
    bPressed = PressButton0Or1Facing(officer, AsChance(RoleColumn(officer, GetAiParamByte27)), h,
                                     AsChance(RoleColumn(officer, GetAiParamByte28)));
  } else {
    const int32_t a = AsChance(RoleColumn(officer, GetAiParamByte24));
    const int32_t b = AsChance(RoleColumn(officer, GetAiParamByte25));
    // A failed draw here does not end the think; the two-button draw below still follows with the
    // same chances.
    if (IsMotionFlag13Set(&officer) && RandomPercent(static_cast<uint32_t>(b))) {
      PressButton1Facing(officer, h);
      return;
    }
    bPressed = PressButton0Or1Facing(officer, a, h, b);
  }
  if (!bPressed) endCombo();
}

// ---- Roles 11 and 15; 12, 13 and 14 -----------------------------------------------------------

void ExecuteR11FaceOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (TurnIfAngleAbove(&officer, kRoleTurnLimit, GetYawToLinked(officer))) {
    officer.m_dwActionTimer = 0;
    return;
  }
  if (officer.m_dwActionTimer != 0) {
    // Standing still is commanded anew on each waiting think, so no earlier turn or walk carries
    // on through the 30 frames.
    ClearOfficerCommand(officer);
    return;
  }
  if (CanAttackLinked(officer) && QueueRoleAction(officer)) return;
  ClearOfficerCommand(officer);
  officer.m_dwActionTimer = kRoleStepFrames;
}

void ExecuteR11BackOff(S_OFFICER_AI& officer) {
  // This retreat has no walk. It turns away or guards, and after 120 frames it finishes without
  // turning back first.
  if (IsLinkLost(officer) || GetActionAge(officer) > 120) {
    FinishAction(officer);
    return;
  }
  TurnOrGuard(&officer, AddHeading(GetYawToLinked(officer), kRolePi));
}

void ExecuteR11RushCharge(S_OFFICER_AI& officer) { ExecuteRushPress(officer, false); }

// The same decide-and-wait cycle as the other face-offs but with no turn at all, so an attack can
// be queued whatever way the officer faces.
void ExecuteStationaryFaceOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (officer.m_dwActionTimer != 0) return;
  if (CanAttackLinked(officer) && QueueRoleAction(officer)) return;
  ClearOfficerCommand(officer);
  officer.m_dwActionTimer = kRoleStepFrames;
}

void ExecuteStationaryShoot(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (IsMotionFlag0Set(&officer)) {
    ReleaseShot(officer);
    return;
  }
  // The aim is taken once, at the target's position in the first think of the hold, without
  // scatter. A target that moves afterwards is not followed.
  if ((officer.m_dwFlags & kOfficerAiActionState1) == 0) {
    SetActorAimPoint(static_cast<int32_t>(officer.m_nId), officer.m_pLinked->m_vPos);
    officer.m_dwFlags |= kOfficerAiActionState1;
  }
  HoldButton14(officer);
}

// The executions of the party members and of the roles other than 0 and 9 (the foot
// fighters' handlers that these roles share are registered with those); the decisions
// come from the linked-fight table.
void RegisterRoleFightActions() {
  struct S_ROLE_EXECUTION {
    int32_t m_nId;
    PFN_OFFICER_EXECUTE m_pfnExecute;
  };
  // Some handlers serve several ids: 71 and 90 share the circle, and the stationary pair covers
  // 104 to 109. Ids 82, 91, 92, 95 to 97 and 102 are left out and get nothing from this table.
  static constexpr S_ROLE_EXECUTION kExecutions[] = {
      {63, ExecutePartyCharge},        {64, ExecutePartyChargeSecond},  {65, ExecutePartyStrike},
      {66, ExecutePartyFollowCharge},  {67, ExecuteR2ReturnToUnit},     {68, ExecuteR2VisitOfficer},
      {69, ExecuteR1FaceOff},          {70, ExecuteR1BackOff},          {71, ExecuteR1Circle},
      {72, ExecuteR1Shoot},            {73, ExecutePartyVolley},        {74, ExecuteR6FaceOff},
      {75, ExecuteR6KeepDistance},     {76, ExecuteR6PassAttack},       {77, ExecuteR6ChargeNormal},
      {78, ExecuteR6ChargeHeavy},      {79, ExecuteR6Combo},            {80, ExecuteR6SpecialToFinish},
      {81, ExecuteR6SpecialFinish},    {83, ExecuteR6GuardHold},        {84, ExecuteR6RidePast},
      {85, ExecutePartyRideCharge},    {86, ExecutePartyRideOn},        {87, ExecuteR7Pursue},
      {88, ExecuteR16FaceOff},         {89, ExecuteR16BackOff},         {90, ExecuteR1Circle},
      {93, ExecuteR16ChargeToCombo},   {94, ExecuteR16Combo},           {98, ExecutePartyR16Charge},
      {99, ExecutePartyR16Strike},     {100, ExecuteR11FaceOff},        {101, ExecuteR11BackOff},
      {103, ExecuteR11RushCharge},     {104, ExecuteStationaryFaceOff}, {105, ExecuteStationaryShoot},
      {106, ExecuteStationaryFaceOff}, {107, ExecuteStationaryShoot},   {108, ExecuteStationaryFaceOff},
      {109, ExecuteStationaryShoot},
  };
  // The null stands in the decision slot, so this call supplies the execution alone.
  for (const S_ROLE_EXECUTION& entry : kExecutions) SetOfficerActionHandlers(entry.m_nId, nullptr, entry.m_pfnExecute);
}
