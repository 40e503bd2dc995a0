/*
 * Turns movement wishes into the two things a horse record can carry out: a button set and a
 * wanted facing, with flags saying what is kept. StopHorse, FaceHorse and WalkHorseToward write
 * the record directly, and the higher movers end in one of them or in HoldButton5TowardHeading.
 * MoveHorseTo and RunHorseTo share HorseMoveApproach, which tests arrival, asks for a waypoint and
 * steers, before each applies its own turn rule and gait. World questions go through the mover
 * probes. Headings that are not finite end in a stop rather than reaching the record.
 */
#include "ai/horses/horse_movers.h"

#include <cmath>

#include "app/core/game_random.h"
#include "ai/movers/mover_probes.h"
#include "ai/movers/mover_steering.h"
#include "ai/driver/officer_commands.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "engine/system/math_values.h"

namespace {

// A full turn stands for "no facing wish"; StopHorse writes it, so code that wants a stopped horse
// to turn must set the facing afterwards.
constexpr float kHorseMoveNoFacing = zeb2::kTwoPi;
constexpr float kHorseMoveTurnLimit = 0.78539816f;  // pi / 4
// A waypoint this close in the horse's own cell and area stops it.
constexpr float kHorseMoveWaypointStop = 120.0f;
constexpr float kHorseMoveSteerDistance = 300.0f;
constexpr uint32_t kHorseMoveStayPercent = 90;
constexpr uint32_t kHorseMoveNoArea = 128;

S_HORSE_AI* HorseMoveRecord(CHorseActions* pContext) { return pContext->m_pCurrent; }

void HorseMoveSetButtons(S_HORSE_AI* pHorse, uint64_t qwButtons) {
  pHorse->m_dwButtons[0] = static_cast<uint32_t>(qwButtons);
  pHorse->m_dwButtons[1] = static_cast<uint32_t>(qwButtons >> 32);
}

// Only X and Z count, so a height difference never delays arrival: (0, 0, 0) to (3, 50, 4) gives
// 5.
float HorseMoveDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

bool HorseMoveFinite(const float (&v)[4]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

uint32_t HorseMoveArea(const S_HORSE_AI* pHorse) { return GetMoverProbes().pfnAreaIdAt(pHorse->m_vPos); }

// The way ahead is not open: a drop 200 along h from the point 100 ahead of the horse.
bool HorseMoveWayBlocked(const S_HORSE_AI* pHorse, float fHeading) {
  return GetMoverProbes().pfnIsDropAhead(pHorse->m_vPos, fHeading, true);
}

// Steps 1 to 4 shared by MoveHorseTo and RunHorseTo. Answers 0 arrived (nothing
// written), 1 stopped on a waypoint or kept in place (the mover is done), 2 go on
// along *pfHeading.
int HorseMoveApproach(CHorseActions* pContext, const float (&vTarget)[4], uint32_t dwTargetArea, float fArrival,
                  float* pfHeading) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  const uint32_t dwArea = HorseMoveArea(pHorse);
  // Arrival needs the area as well as the distance, so a horse close to the target but in another
  // area keeps going. This must stay ahead of every write, because callers rely on an untouched
  // record when the answer is 0.
  if (dwArea == dwTargetArea && HorseMoveDistance(pHorse->m_vPos, vTarget) <= fArrival) return 0;
  float vWaypoint[4];
  uint32_t dwWaypointArea = kHorseMoveNoArea;
  const bool bSteer = ChooseHorseWaypoint(pContext, vWaypoint, &dwWaypointArea, vTarget, dwTargetArea);
  // A waypoint that is not finite would give a useless heading, so the horse stops; the mover
  // still reports being on the way.
  if (!HorseMoveFinite(vWaypoint)) {
    StopHorse(pContext);
    return 1;
  }
  // All three tests are needed: a near waypoint in another cell or area is still walked to.
  // Stopping here is not arrival, so MoveHorseTo and RunHorseTo answer true.
  if (IsSameNavCell(pHorse->m_vPos, vWaypoint) && dwArea == dwWaypointArea &&
      HorseMoveDistance(pHorse->m_vPos, vWaypoint) <= kHorseMoveWaypointStop) {
    StopHorse(pContext);
    return 1;
  }
  float fHeading = GetYawTo(pHorse->m_vPos, vWaypoint);
  // Steering happens only when the waypoint choice asks for it, and it can replace the heading
  // with a random one when nothing is open.
  if (bSteer) fHeading = SteerHorseAround(pContext, fHeading);
  *pfHeading = fHeading;
  return 2;
}

}  // namespace

void StopHorse(CHorseActions* pContext) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  pHorse->m_dwFlags &= ~(kHorseAiKeepFacing | kHorseAiKeepMovement);
  pHorse->m_fWantFacing = kHorseMoveNoFacing;
  HorseMoveSetButtons(pHorse, 0);
}

void FaceHorse(CHorseActions* pContext, float fHeading) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  if (!std::isfinite(fHeading)) {
    StopHorse(pContext);
    return;
  }
  // The facing wish is kept between thinks but movement is not, and the cleared buttons leave the
  // horse turning on the spot.
  pHorse->m_dwFlags = (pHorse->m_dwFlags & ~kHorseAiKeepMovement) | kHorseAiKeepFacing;
  pHorse->m_fWantFacing = fHeading;
  HorseMoveSetButtons(pHorse, 0);
}

void WalkHorseToward(CHorseActions* pContext, float fHeading) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  if (!std::isfinite(fHeading)) {
    StopHorse(pContext);
    return;
  }
  pHorse->m_dwFlags = (pHorse->m_dwFlags & ~kHorseAiKeepMovement) | kHorseAiKeepFacing;
  pHorse->m_fWantFacing = fHeading;
  HorseMoveSetButtons(pHorse, kOfficerButton4);
}

bool TurnHorseIfNeeded(CHorseActions* pContext, float fHeading) {
  const uint32_t dwDraw = DrawRandom() % 100;
  // Draws 0 to 89 leave without looking at the angle; only 90 to 99 go on to the pi/4 test. False
  // therefore does not mean the horse faces the heading, and callers test the angle again before
  // walking.
  if (dwDraw < kHorseMoveStayPercent) return false;
  return TurnHorseIfAngleAbove(pContext, fHeading, kHorseMoveTurnLimit);
}

bool TurnHorseIfAngleAbove(CHorseActions* pContext, float fHeading, float fLimit) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  // Written as a negated "greater than" so that a NaN difference counts as no turn.
  if (!(AbsAngleDelta(fHeading, pHorse->m_fFacing) > fLimit)) return false;
  StopHorse(pContext);
  // Must follow StopHorse, which overwrites the facing wish with the no-facing value.
  pHorse->m_fWantFacing = fHeading;
  return true;
}

void WalkHorseOnHeading(CHorseActions* pContext, float fHeading) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  if (!std::isfinite(fHeading)) {
    StopHorse(pContext);
    return;
  }
  if (TurnHorseIfNeeded(pContext, fHeading)) return;
  // Walking needs an open way and a facing within pi/4 of the heading; otherwise the horse turns
  // where it stands. A horse in the unstick action gets the turn whatever lies ahead.
  if (pHorse->m_nAction == kHorseActUnstick || HorseMoveWayBlocked(pHorse, fHeading) ||
      AbsAngleDelta(fHeading, pHorse->m_fFacing) > kHorseMoveTurnLimit) {
    FaceHorse(pContext, fHeading);
  } else {
    WalkHorseToward(pContext, fHeading);
  }
}

bool MoveHorseTo(CHorseActions* pContext, const float (&vTarget)[4], uint32_t dwTargetArea, float fArrival) {
  float fHeading = 0.0f;
  const int nStep = HorseMoveApproach(pContext, vTarget, dwTargetArea, fArrival, &fHeading);
  // Step 0 becomes false (arrived) and step 1 becomes true (already handled); only step 2 has
  // filled in fHeading.
  if (nStep < 2) return nStep != 0;
  if (TurnHorseIfNeeded(pContext, fHeading)) return true;
  const S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  if (HorseMoveWayBlocked(pHorse, fHeading) || AbsAngleDelta(fHeading, pHorse->m_fFacing) > kHorseMoveTurnLimit) {
    FaceHorse(pContext, fHeading);
  } else {
    WalkHorseToward(pContext, fHeading);
  }
  return true;
}

bool RunHorseTo(CHorseActions* pContext, const float (&vTarget)[4], uint32_t dwTargetArea, float fArrival) {
  float fHeading = 0.0f;
  const int nStep = HorseMoveApproach(pContext, vTarget, dwTargetArea, fArrival, &fHeading);
  if (nStep < 2) return nStep != 0;
  // Unlike MoveHorseTo this tests the angle on every call, so a running horse more than pi/4 off
  // stops and turns first.
  if (TurnHorseIfAngleAbove(pContext, fHeading, kHorseMoveTurnLimit)) return true;
  HoldButton5TowardHeading(*HorseMoveRecord(pContext), fHeading);
  return true;
}

bool WarpHorseTo(CHorseActions* pContext, const float (&vPoint)[4], float fMinimum) {
  S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  const S_MOVER_PROBES& probes = GetMoverProbes();
  // The stop comes before the checks, so a refused warp still leaves the horse standing with its
  // buttons cleared.
  StopHorse(pContext);
  if (!HorseMoveFinite(vPoint)) return false;
  if (probes.pfnAreaCellSplit(pHorse->m_vPos) != 0) return false;
  // Both ends are tested, the horse's place and the goal, each with its own probe. A distance
  // equal to the minimum passes.
  if (probes.pfnNearestPlayerOfficerDistance(pHorse->m_vPos) < fMinimum ||
      probes.pfnNearestPlayerDistance(vPoint) < fMinimum) {
    return false;
  }
  float vGoal[4] = {vPoint[0], 0.0f, vPoint[2], 1.0f};
  ClampToMapBounds(vGoal);
  // The floor is read after clamping, since clamping may move the point and the height has to
  // belong to the final X and Z.
  vGoal[1] = probes.pfnFloorHeightAt(vGoal);
  for (int i = 0; i < 4; ++i) pHorse->m_vGoal[i] = vGoal[i];
  pHorse->m_dwFlags |= kHorseAiWarp;
  return true;
}

bool ChooseHorseWaypoint(CHorseActions* pContext, float (&vOut)[4], uint32_t* pdwArea, const float (&vTarget)[4],
                         uint32_t dwTargetArea) {
  return GetMoverProbes().pfnChooseHorseWaypoint(HorseMoveRecord(pContext), vOut, pdwArea, vTarget, dwTargetArea);
}

float SteerHorseAround(CHorseActions* pContext, float fHeading) {
  if (!std::isfinite(fHeading)) return fHeading;
  const S_HORSE_AI* pHorse = HorseMoveRecord(pContext);
  // The lowest bit of the index picks the side searched: horse 7 gets 1 and horse 8 gets -1, so
  // neighbours in the pool meeting the same obstacle are given opposite senses.
  const float fSense = (pHorse->m_nHorseIndex & 1u) != 0 ? 1.0f : -1.0f;
  float fFound = fHeading;
  switch (SearchSteerHeading(pHorse->m_vPos, fHeading, kHorseMoveSteerDistance, fSense, &fFound)) {
    case ESteerSearch::kAheadOpen:
      return fHeading;
    case ESteerSearch::kTurned:
      return fFound;
    case ESteerSearch::kBlocked:
      break;
  }
  // Reached only when the search finds no open heading; a random one gives the horse a chance to
  // get away from the spot.
  return RandomSteerHeading();
}
