/*
 * Turns a target or heading into one think's command on the officer record: a facing wish, button
 * bits and the two keep flags. The position movers first test arrival, then ask the probe table
 * for a waypoint, and finally stop, turn, guard or advance according to what lies ahead and how
 * far the facing is off. They return false only on arrival, so a caller repeats the call each
 * think while it gets true. Riders and blocked searches also draw from the shared game generator,
 * which makes the order of the checks matter.
 */
#include "ai/movers/officer_movers.h"

#include <cmath>

#include "app/core/game_random.h"
#include "ai/movers/mover_probes.h"
#include "ai/movers/mover_steering.h"
#include "ai/driver/officer_commands.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/world/ai_records.h"
#include "battle/core/area_grid.h"
#include "engine/system/math_values.h"

namespace {

// Two pi lies outside the wrapped range (-pi, pi], so it cannot be mistaken for a wrapped heading.
constexpr float kOfficerMoveNoFacing = zeb2::kTwoPi;
constexpr double kOfficerMovePi = 3.14159265358979323846;
// The wide turn gives up within this distance, and looks this far ahead for ground.
constexpr float kOfficerMoveWideStop = 500.0f;
constexpr float kOfficerMoveWideLookAhead = 1000.0f;
// The guarded mover holds its guard within this distance of a waypoint in its cell.
constexpr float kOfficerMoveGuardStop = 120.0f;
constexpr float kOfficerMoveSteerOnFoot = 100.0f;
constexpr float kOfficerMoveSteerRiding = 300.0f;
// Action of the officers who never turn at random while walking a heading, and the one
// in which a walk along a heading only turns.
constexpr int32_t kOfficerMoveNoRandomTurnAction = 35;
constexpr int32_t kOfficerMoveTurnOnlyAction = 44;
constexpr uint32_t kOfficerMoveRandomTurnPercent = 80;

uint64_t OfficerMoveButtons(const S_OFFICER_AI* pOfficer) { return GetOfficerButtons(*pOfficer); }

// Horizontal distance: the squared sum rounded to a float before the root.
float OfficerMoveDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

bool OfficerMoveFinite(const float (&v)[4]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool OfficerMoveIsKind23Or26(const S_OFFICER_AI* pOfficer) {
  const int32_t nKind = GetMoverProbes().pfnUnitKind(pOfficer);
  return nKind == 23 || nKind == 26;
}

bool OfficerMoveRiding(const S_OFFICER_AI* pOfficer) { return GetMoverProbes().pfnIsRiding(pOfficer); }
bool OfficerMoveIdle(const S_OFFICER_AI* pOfficer) { return GetMoverProbes().pfnIsInIdleMotion(pOfficer); }

bool OfficerMoveArrived(const S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea, float fStop) {
  // Both conditions are needed: an officer 50 away from the target but counted in another area has
  // not arrived. The limit itself still counts as arrived.
  return pOfficer->m_nAreaId == dwTargetArea && OfficerMoveDistance(pOfficer->m_vPos, vTarget) <= fStop;
}

bool OfficerMoveWaypoint(S_OFFICER_AI* pOfficer, float (&vOut)[4], uint32_t* pdwArea, const float (&vTarget)[4],
                         uint32_t dwTargetArea) {
  return GetMoverProbes().pfnChooseMoveWaypoint(pOfficer, vOut, pdwArea, vTarget, dwTargetArea);
}

// The officer stands on its waypoint: in its cell, counted in its own area, close enough.
bool OfficerMoveOnWaypoint(const S_OFFICER_AI* pOfficer, const float (&vWaypoint)[4], uint32_t dwArea, float fLimit) {
  return IsSameNavCell(pOfficer->m_vPos, vWaypoint) && dwArea == pOfficer->m_nAreaId &&
         OfficerMoveDistance(pOfficer->m_vPos, vWaypoint) <= fLimit;
}

// The turn-in-place and wait writes that are not one of the command operations.
void OfficerMoveSetWish(S_OFFICER_AI* pOfficer, float fWish) {
  // The wish decides what this does: a heading turns the officer on the spot, kOfficerMoveNoFacing
  // makes it wait. Clearing both keep flags drops any facing or movement held from an earlier
  // think.
  pOfficer->m_fWantFacing = fWish;
  pOfficer->m_dwFlags &= ~(kOfficerAiKeepFacing | kOfficerAiKeepMovement);
  SetOfficerButtons(*pOfficer, 0);
}

bool OfficerMoveDropAhead(const S_OFFICER_AI* pOfficer, float fHeading, bool bRiding) {
  // For a rider the search starts 100 ahead of the position instead of at it.
  return GetMoverProbes().pfnIsDropAhead(pOfficer->m_vPos, fHeading, bRiding);
}

// Steps 7 to 9 of the plain mover: turn in place when blocked or off by more than
// pi/4, else walk (button 2) or ride (button 4) along h.
void OfficerMoveWalkOrTurn(S_OFFICER_AI* pOfficer, float fHeading, bool bRiding) {
  // A drop leads to a turn even when the officer already faces the heading, so it does not advance
  // toward the edge. Without a drop, facing 0.1 and heading 1.0 differ by 0.9, above 0.785, and
  // turn; heading 0.8 differs by 0.7 and walks.
  if (OfficerMoveDropAhead(pOfficer, fHeading, bRiding) || AbsAngleDelta(fHeading, pOfficer->m_fFacing) > kMoverTurnLimit) {
    FaceOnly(*pOfficer, fHeading);
    return;
  }
  if (bRiding) {
    PressButton4FacingB(*pOfficer, fHeading);
  } else {
    WalkButton2Marked(*pOfficer, fHeading);
  }
}

}  // namespace

bool MoveTowardPosition(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                        float fStopDistance) {
  // The kind is tested before anything else, so kinds 23 and 26 never reach the steering search or
  // the random turn here.
  if (OfficerMoveIsKind23Or26(pOfficer)) return MoveTowardPositionAlt(pOfficer, vTarget, dwTargetArea, fStopDistance);
  if (OfficerMoveArrived(pOfficer, vTarget, dwTargetArea, fStopDistance)) return false;
  float vWaypoint[4];
  uint32_t dwArea = kOfficerAiNoArea;
  const bool bSteer = OfficerMoveWaypoint(pOfficer, vWaypoint, &dwArea, vTarget, dwTargetArea);
  // Caught before the yaw is taken, so a bad waypoint does not become a facing wish. The answer
  // stays true because the target has not been reached.
  if (!OfficerMoveFinite(vWaypoint)) {
    ClearOfficerCommand(*pOfficer);
    return true;
  }
  // Standing on a waypoint is not arrival: the officer stops for this think and still answers
  // true, and the next call asks the chain again.
  if (OfficerMoveOnWaypoint(pOfficer, vWaypoint, dwArea, fStopDistance)) {
    StopOfficerMove(pOfficer);
    return true;
  }
  float fHeading = GetYawTo(pOfficer->m_vPos, vWaypoint);
  if (bSteer) fHeading = SteerAroundObstacles(pOfficer, fHeading);
  const bool bRiding = OfficerMoveRiding(pOfficer);
  // The riding test comes first so that an officer on foot draws no random number. Swapping the
  // two would shift the generator's sequence for everything that draws later.
  if (bRiding && TryRandomTurn(pOfficer, fHeading)) return true;
  OfficerMoveWalkOrTurn(pOfficer, fHeading, bRiding);
  return true;
}

bool MoveTowardLinked(S_OFFICER_AI* pOfficer, float fStopDistance) {
  const S_OFFICER_AI* pLinked = pOfficer->m_pLinked;
  if (pLinked == nullptr) return false;
  // The linked officer's position and area are read anew on each call, so the mover follows it as
  // it moves.
  return MoveTowardPosition(pOfficer, pLinked->m_vPos, pLinked->m_nAreaId, fStopDistance);
}

bool MoveTowardPositionGuarded(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                               float fStopDistance) {
  if (OfficerMoveArrived(pOfficer, vTarget, dwTargetArea, fStopDistance)) return false;
  float vWaypoint[4];
  uint32_t dwArea = kOfficerAiNoArea;
  const bool bSteer = OfficerMoveWaypoint(pOfficer, vWaypoint, &dwArea, vTarget, dwTargetArea);
  if (!OfficerMoveFinite(vWaypoint)) {
    ClearOfficerCommand(*pOfficer);
    return true;
  }
  // The caller's stop distance decides only arrival in this mover; holding at a waypoint uses the
  // fixed guard distance instead.
  if (OfficerMoveOnWaypoint(pOfficer, vWaypoint, dwArea, kOfficerMoveGuardStop)) {
    HoldGuard(*pOfficer);
    return true;
  }
  float fHeading = GetYawTo(pOfficer->m_vPos, vWaypoint);
  if (bSteer) fHeading = SteerAroundObstacles(pOfficer, fHeading);
  const bool bRiding = OfficerMoveRiding(pOfficer);
  // The drop test comes before the angle test, so a blocked officer keeps its guard up while it
  // turns, whereas one that is merely facing wrong only turns.
  if (OfficerMoveDropAhead(pOfficer, fHeading, bRiding)) {
    GuardAndFace(*pOfficer, fHeading);
  } else if (AbsAngleDelta(fHeading, pOfficer->m_fFacing) > kMoverTurnLimit) {
    FaceOnly(*pOfficer, fHeading);
  } else if (bRiding) {
    PressButton4FacingB(*pOfficer, fHeading);
  } else {
    PressButton2FacingHold(*pOfficer, fHeading);
  }
  return true;
}

void WalkTowardHeading(S_OFFICER_AI* pOfficer, float fHeading) {
  // Refused at once, so a NaN or infinite heading is never written as the facing wish.
  if (!std::isfinite(fHeading)) {
    ClearOfficerCommand(*pOfficer);
    return;
  }
  const bool bRiding = OfficerMoveRiding(pOfficer);
  // Action 35 is excluded before the draw, so it uses up no random number. Action 44 is handled
  // only afterwards, so a rider in it still draws and may take the random turn instead of
  // FaceOnly.
  if (pOfficer->m_nAction != kOfficerMoveNoRandomTurnAction && bRiding && TryRandomTurn(pOfficer, fHeading)) return;
  if (pOfficer->m_nAction == kOfficerMoveTurnOnlyAction) {
    FaceOnly(*pOfficer, fHeading);
    return;
  }
  OfficerMoveWalkOrTurn(pOfficer, fHeading, bRiding);
}

bool FaceTowardPositionWide(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea) {
  if (OfficerMoveArrived(pOfficer, vTarget, dwTargetArea, kOfficerMoveWideStop)) return false;
  const S_MOVER_PROBES& probes = GetMoverProbes();
  // The follow probe returns nothing, so the waypoint starts as the officer's own place and area.
  // If the chain leaves them alone, the officer counts as standing on its waypoint and waits.
  float vWaypoint[4] = {pOfficer->m_vPos[0], pOfficer->m_vPos[1], pOfficer->m_vPos[2], 1.0f};
  uint32_t dwArea = pOfficer->m_nAreaId;
  probes.pfnChooseFollowWaypoint(pOfficer, vTarget, dwTargetArea, vWaypoint, &dwArea);
  if (!OfficerMoveFinite(vWaypoint)) {
    ClearOfficerCommand(*pOfficer);
    return true;
  }
  if (OfficerMoveOnWaypoint(pOfficer, vWaypoint, dwArea, kOfficerMoveWideStop)) {
    OfficerMoveSetWish(pOfficer, kOfficerMoveNoFacing);
    return true;
  }
  const float fHeading = GetYawTo(pOfficer->m_vPos, vWaypoint);
  // FaceOnly is used only when the step brings the unit no nearer to the listed units and the
  // point 1000 ahead is usable ground outside the SoukaArea. In the other cases control falls
  // through to the turn below.
  if (!probes.pfnCanApproachAlongHeading(pOfficer, fHeading)) {
    float vAhead[4];
    OffsetPositionByAngle(pOfficer->m_vPos, fHeading, kOfficerMoveWideLookAhead, vAhead);
    const S_NAV_CELL_COORDS cell = GetNavCellCoords(vAhead);
    if (!probes.pfnIsCellCenterInSoukaArea(cell.m_dwX, cell.m_dwZ) &&
        probes.pfnValidateGroundPosition(vAhead)) {
      FaceOnly(*pOfficer, fHeading);
      return true;
    }
  }
  SetOfficerButtons(*pOfficer, 0);
  // Beyond pi/8 the heading is wished for and held through the keep-facing flag. Within pi/8 the
  // wish is dropped, so the officer does not keep correcting small errors.
  if (AbsAngleDelta(fHeading, pOfficer->m_fFacing) > kMoverFineTurnLimit) {
    pOfficer->m_fWantFacing = fHeading;
    pOfficer->m_dwFlags = (pOfficer->m_dwFlags | kOfficerAiKeepFacing) & ~kOfficerAiKeepMovement;
  } else {
    pOfficer->m_fWantFacing = kOfficerMoveNoFacing;
    pOfficer->m_dwFlags &= ~(kOfficerAiKeepFacing | kOfficerAiKeepMovement);
  }
  return true;
}

bool MoveTowardPositionAlt(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                           float fStopDistance) {
  if (OfficerMoveArrived(pOfficer, vTarget, dwTargetArea, fStopDistance)) return false;
  float vWaypoint[4];
  uint32_t dwArea = kOfficerAiNoArea;
  // The chain's steering answer is ignored: this mover never walks, so there is no run to bend
  // round obstacles.
  OfficerMoveWaypoint(pOfficer, vWaypoint, &dwArea, vTarget, dwTargetArea);
  if (!OfficerMoveFinite(vWaypoint)) {
    ClearOfficerCommand(*pOfficer);
    return true;
  }
  if (OfficerMoveOnWaypoint(pOfficer, vWaypoint, dwArea, fStopDistance)) {
    OfficerMoveSetWish(pOfficer, kOfficerMoveNoFacing);
    return true;
  }
  // The turn may itself decide to wait, but the answer is true either way, as the officer is still
  // short of its target.
  TurnTowardHeading(pOfficer, GetYawTo(pOfficer->m_vPos, vWaypoint));
  return true;
}

namespace {

// Turning of kinds 23 and 26; with bButton18 the turn also presses button 18.
void OfficerMoveTurnKind(S_OFFICER_AI* pOfficer, float fHeading, bool bButton18) {
  if (!std::isfinite(fHeading)) {
    ClearOfficerCommand(*pOfficer);
    return;
  }
  // In a non-idle motion a heading 0.5 off exceeds 0.3927 and the officer waits with no buttons,
  // while one 0.3 off is faced at once. The motion is asked about only when the angle is too
  // large.
  if (AbsAngleDelta(fHeading, pOfficer->m_fFacing) > kMoverFineTurnLimit && !OfficerMoveIdle(pOfficer)) {
    OfficerMoveSetWish(pOfficer, kOfficerMoveNoFacing);
    return;
  }
  SetOfficerButtons(*pOfficer, bButton18 ? kOfficerButton18 : 0);
  pOfficer->m_fWantFacing = fHeading;
  // Keep-facing is set and keep-movement cleared together, so the turn carries no earlier movement
  // along.
  pOfficer->m_dwFlags = (pOfficer->m_dwFlags | kOfficerAiKeepFacing) & ~kOfficerAiKeepMovement;
}

}  // namespace

void TurnTowardHeading(S_OFFICER_AI* pOfficer, float fHeading) { OfficerMoveTurnKind(pOfficer, fHeading, false); }
void TurnTowardHeadingB18(S_OFFICER_AI* pOfficer, float fHeading) { OfficerMoveTurnKind(pOfficer, fHeading, true); }

void TurnOrGuard(S_OFFICER_AI* pOfficer, float fHeading) {
  if (!std::isfinite(fHeading)) {
    ClearOfficerCommand(*pOfficer);
    return;
  }
  // Subtracting -pi adds half a turn and wraps it. Facing 0 gives a back direction of pi: heading
  // 3.0 is about 0.14 from it and goes on to the guard, while heading 0 is pi away and waits
  // unless the motion is idle.
  const float fBehind = WrapAngleDelta(pOfficer->m_fFacing, -static_cast<float>(kOfficerMovePi));
  if (AbsAngleDelta(fHeading, fBehind) > kMoverFineTurnLimit && !OfficerMoveIdle(pOfficer)) {
    OfficerMoveSetWish(pOfficer, kOfficerMoveNoFacing);
    return;
  }
  pOfficer->m_fWantFacing = fHeading;
  pOfficer->m_dwFlags |= kOfficerAiKeepFacing;
  // When button 5 is already held, the button word and the keep-movement flag stay as they are;
  // only the facing is renewed. Otherwise the guard button replaces the whole word.
  if ((OfficerMoveButtons(pOfficer) & OfficerButtonHeld(5)) == 0) {
    SetOfficerButtons(*pOfficer, kOfficerButtonGuard);
    pOfficer->m_dwFlags |= kOfficerAiKeepMovement;
  }
}

bool TurnIfAngleAbove(S_OFFICER_AI* pOfficer, float fLimit, float fHeading) {
  // Exactly at the limit there is no turn. The negated form also makes a NaN difference answer
  // false, so no wish is written for it.
  if (!(AbsAngleDelta(fHeading, pOfficer->m_fFacing) > fLimit)) return false;
  OfficerMoveSetWish(pOfficer, fHeading);
  return true;
}

bool TurnTowardLinked(S_OFFICER_AI* pOfficer, float fLimit) {
  if (pOfficer->m_pLinked == nullptr) return false;
  return TurnIfAngleAbove(pOfficer, fLimit, GetYawTo(pOfficer->m_vPos, pOfficer->m_pLinked->m_vPos));
}

bool TryRandomTurn(S_OFFICER_AI* pOfficer, float fHeading) {
  // The draw is taken before the angle is looked at, so each call advances the generator once even
  // if no turn follows. Of the values 0 to 99, 79 still declines and 80 goes on to the angle test.
  const uint32_t dwDraw = DrawRandom() % 100;
  if (dwDraw < kOfficerMoveRandomTurnPercent) return false;
  return TurnIfAngleAbove(pOfficer, kMoverTurnLimit, fHeading);
}

void StopOfficerMove(S_OFFICER_AI* pOfficer) {
  pOfficer->m_fWantFacing = kOfficerMoveNoFacing;
  const S_UNIT_AI* pUnit = pOfficer->m_pUnitAi;
  // An officer without a unit record is stopped the same way as one whose unit lacks the long-idle
  // flag: buttons and both keep flags are cleared.
  if (pUnit == nullptr || (pUnit->m_dwFlags & kUnitAiLongIdle) == 0) {
    pOfficer->m_dwFlags &= ~(kOfficerAiKeepFacing | kOfficerAiKeepMovement);
    SetOfficerButtons(*pOfficer, 0);
    return;
  }
  pOfficer->m_dwFlags &= ~kOfficerAiKeepFacing;
  // Button 15 is written only when it is not already held, so repeated stops leave a running hold
  // alone. Keep-movement is set along with the press.
  if ((OfficerMoveButtons(pOfficer) & OfficerButtonHeld(15)) == 0) {
    SetOfficerButtons(*pOfficer, kOfficerButton15);
    pOfficer->m_dwFlags |= kOfficerAiKeepMovement;
  }
}

float SteerAroundObstacles(S_OFFICER_AI* pOfficer, float fHeading) {
  if (!std::isfinite(fHeading)) return fHeading;
  const S_MOVER_PROBES& probes = GetMoverProbes();
  const float fDistance = OfficerMoveRiding(pOfficer) ? kOfficerMoveSteerRiding : kOfficerMoveSteerOnFoot;
  // An odd side turns with sense +1, an even one with -1. When heading 0 is blocked, side 1 tries
  // pi/2 first and side 0 tries -pi/2.
  const float fSense = (probes.pfnOfficerSide(pOfficer) & 1u) != 0 ? 1.0f : -1.0f;
  float fFound = fHeading;
  const ESteerSearch eResult = SearchSteerHeading(pOfficer->m_vPos, fHeading, fDistance, fSense, &fFound);
  if (eResult == ESteerSearch::kAheadOpen) return fHeading;
  // Set for a found turn and for a fully blocked search alike. This function never clears the
  // flag, not even when the way ahead is open.
  pOfficer->m_dwFlags |= kOfficerAiSteered;
  // The random heading has not been probed. The movers in this file still run their drop and angle
  // tests on it before they let the officer advance.
  return eResult == ESteerSearch::kTurned ? fFound : RandomSteerHeading();
}
