/*
 * Runs the three officer actions around the officer's own horse, each as a decide and execute pair
 * entered in the action table by RegisterHorseOfficerActions. Mounting walks the officer to a
 * point beside the horse and presses button 2; when the horse is too far off or in another area it
 * hands over to the call action. Calling turns the officer to the horse and waits until it is
 * near. Both give up after the same wait and mark the horse record as not to be fetched, which
 * ends later tries at once while the mark stands. Dismounting presses button 2 until the officer
 * is off, then may ask the horse to step aside.
 */
#include "ai/horses/horse_officer_actions.h"

#include <cmath>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_ai_services.h"
#include "ai/driver/action_forms.h"
#include "ai/horses/horse_ai_pass.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/game_mode_state.h"
#include "stage/stage_coll_world.h"

namespace {

constexpr uint32_t kHorseOfficerWaitFrames = 600;
constexpr float kHorseOfficerMountAngle = 2.6179938f;  // 150 degrees
constexpr float kHorseOfficerMountOffset = 50.0f;
constexpr float kHorseOfficerCallDistance = 2000.0f;
constexpr float kHorseOfficerRouteDistance = 500.0f;
constexpr float kHorseOfficerWalkDistance = 120.0f;
constexpr float kHorseOfficerTurnLimit = 0.39269909f;  // pi / 8
constexpr uint32_t kHorseOfficerModeAiPlayers = 1u << 1;
constexpr uint32_t kHorseOfficerModeTimed = 1u << 14;

float HorseOfficerDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

// The officer's own horse record; none for a horse index of 100 or more.
S_HORSE_AI* OwnHorse(const S_OFFICER_AI& officer) {
  return officer.m_nHorse < kHorseAiCount ? GetHorseAiRecord(officer.m_nHorse) : nullptr;
}

// Also false when there is no action manager or actor world, so callers then treat the horse as
// free.
bool OwnHorseHasRider(const S_OFFICER_AI& officer) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr || officer.m_nHorse >= kWorldHorseCount) return false;
  return pMgr->m_pActWorld->m_aHorse[officer.m_nHorse].m_pRider != nullptr;
}

// The horse comes to its owner (owner set, warp mark cleared, come request set).
void CallHorseToOwner(const S_OFFICER_AI& officer) {
  if (IActorAiServices* pServices = GetActorAiServices()) pServices->SetHorseOwner(officer.m_nHorse, officer.m_nId);
}

}  // namespace

int32_t DecideMountHorse(S_OFFICER_AI& officer) { return DecideFollowUp(officer, ACT_IDLE); }
int32_t DecideDismount(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }
int32_t DecideCallHorse(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteMountHorse(S_OFFICER_AI& officer) {
  S_HORSE_AI* pHorse = OwnHorse(officer);
  if (IsRiding(&officer) || IsLinkedActive(&officer) || pHorse == nullptr || OwnHorseHasRider(officer)) {
    FinishAction(officer);
    return;
  }
  // The wait is strict: at age 600 the officer still tries, at 601 he gives up and leaves the mark
  // that ExecuteCallHorse respects too.
  if (GetActionAge(officer) > kHorseOfficerWaitFrames) {
    pHorse->m_dwFlags |= kHorseAiNotToBeFetched;
    FinishAction(officer);
    return;
  }
  if ((pHorse->m_dwFlags & kHorseAiNotToBeFetched) != 0) {
    FinishAction(officer);
    return;
  }
  CallHorseToOwner(officer);

  float vLeft[4];
  float vRight[4];
  // The two candidate points lie behind the horse's flanks, 150 degrees to either side of its
  // facing. At 50 units that is about 43 back and 25 out to the side.
  OffsetPositionByAngle(pHorse->m_vPos, WrapAngleDelta(pHorse->m_fFacing + kHorseOfficerMountAngle, 0.0f),
                        kHorseOfficerMountOffset, vLeft);
  OffsetPositionByAngle(pHorse->m_vPos, WrapAngleDelta(pHorse->m_fFacing - kHorseOfficerMountAngle, 0.0f),
                        kHorseOfficerMountOffset, vRight);
  float vPoint[4];
  // The nearer flank wins; on a tie the second point is taken.
  const float(&vChosen)[4] =
      HorseOfficerDistance(officer.m_vPos, vLeft) < HorseOfficerDistance(officer.m_vPos, vRight) ? vLeft : vRight;
  for (int i = 0; i < 4; ++i) vPoint[i] = vChosen[i];

  const uint32_t dwHorseArea = GetAreaIdAt(pHorse->m_vPos);
  uint32_t dwMain = kOfficerAiNoArea;
  uint32_t dwPart = kOfficerAiNoArea;
  GetAreaNodeAt(vPoint, &dwMain, &dwPart);
  // A mounting point over another area's ground: the officer goes to the horse itself.
  if (dwMain != dwHorseArea && dwPart != dwHorseArea) {
    for (int i = 0; i < 4; ++i) vPoint[i] = pHorse->m_vPos[i];
  }

  const float fDistance = HorseOfficerDistance(officer.m_vPos, vPoint);
  // From here distance sets the behaviour: above 2000 call the horse, above 500 follow the route,
  // above 120 walk straight, and within 120 turn and mount. A different area leads to the call at
  // any distance.
  if (fDistance > kHorseOfficerCallDistance || officer.m_nAreaId != dwHorseArea) {
    // Set before FinishAction so that the follow-up is already in place when this action ends.
    officer.m_nNextAction = ACT_CALL_HORSE;
    FinishAction(officer);
    return;
  }
  // A short distance also takes the route when the collision test between officer and point
  // reports a hit. If the route mover answers false, control falls through to the direct approach
  // below.
  if (fDistance > kHorseOfficerRouteDistance ||
      StageCollTestPosition(S_VECTOR4{officer.m_vPos[0], officer.m_vPos[1], officer.m_vPos[2], officer.m_vPos[3]},
                            S_VECTOR4{vPoint[0], vPoint[1], vPoint[2], vPoint[3]})) {
    if (MoveTowardPosition(&officer, vPoint, dwHorseArea, kHorseOfficerWalkDistance)) return;
  }
  const float fHeading = GetYawTo(officer.m_vPos, vPoint);
  if (fDistance > kHorseOfficerWalkDistance) {
    WalkTowardHeading(&officer, fHeading);
    return;
  }
  if (TurnIfAngleAbove(&officer, kHorseOfficerTurnLimit, fHeading)) return;
  // Button 2 is pressed only from the idle motion. In another motion the command is cleared and
  // the action stays open, so a later run can press it.
  if (IsInIdleMotion(&officer)) {
    PressButton2(officer);
  } else {
    ClearOfficerCommand(officer);
  }
}

void ExecuteDismount(S_OFFICER_AI& officer) {
  // The action does not finish while the officer still rides; the step-aside request below waits
  // for a run that finds him on foot.
  if (IsRiding(&officer)) {
    PressButton2(officer);
    return;
  }
  const CGameModeState& mode = GetGameModeState();
  const bool bPlayerDriven = mode.TestFlags(kHorseOfficerModeAiPlayers) && (officer.m_dwFlags & kOfficerAiPlayerUnit) != 0;
  S_HORSE_AI* pHorse = OwnHorse(officer);
  // The request is left out for a player's unit while mode bit 1 is set, and for everyone while
  // mode bit 14 is set. The action finishes either way.
  if (pHorse != nullptr && !bPlayerDriven && !mode.TestFlags(kHorseOfficerModeTimed)) {
    pHorse->m_dwFlags |= kHorseAiRequestStepAside;
    pHorse->m_nOwner = officer.m_nId;
  }
  FinishAction(officer);
}

void ExecuteCallHorse(S_OFFICER_AI& officer) {
  S_HORSE_AI* pHorse = OwnHorse(officer);
  if (IsLinkedActive(&officer) || pHorse == nullptr || OwnHorseHasRider(officer) ||
      (pHorse->m_dwFlags & kHorseAiNotToBeFetched) != 0) {
    FinishAction(officer);
    return;
  }
  CallHorseToOwner(officer);
  // While the officer is still turning, neither the arrival test nor the time limit below is
  // reached.
  if (TurnIfAngleAbove(&officer, kHorseOfficerTurnLimit, GetYawTo(officer.m_vPos, pHorse->m_vPos))) return;
  // Arrival is tested before the time limit, so a horse that is near enough on a late frame is not
  // marked as not to be fetched.
  if (officer.m_nAreaId == GetAreaIdAt(pHorse->m_vPos) &&
      HorseOfficerDistance(officer.m_vPos, pHorse->m_vPos) < kHorseOfficerCallDistance) {
    FinishAction(officer);
    return;
  }
  if (GetActionAge(officer) > kHorseOfficerWaitFrames) {
    pHorse->m_dwFlags |= kHorseAiNotToBeFetched;
    FinishAction(officer);
    return;
  }
  ClearOfficerCommand(officer);
}

void RegisterHorseOfficerActions() {
  SetOfficerActionHandlers(ACT_MOUNT_HORSE, &DecideMountHorse, &ExecuteMountHorse);
  SetOfficerActionHandlers(ACT_DISMOUNT, &DecideDismount, &ExecuteDismount);
  SetOfficerActionHandlers(ACT_CALL_HORSE, &DecideCallHorse, &ExecuteCallHorse);
}
