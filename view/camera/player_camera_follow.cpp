// The normal follow camera: profiles, crowd zoom and the distance, height, box and band
// steps, with the eye and target steps that every mode shares.
#include <cfloat>
#include <climits>
#include <cmath>

#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "view/camera/player_camera.h"
#include "view/camera/player_camera_math.h"
#include "view/core/view.h"
#include "view/core/view_crowd_query.h"
#include "view/core/view_stage_services.h"

using namespace camera_math;

// UpdateProfile starts each frame from one of these rows. Row 0 is the default and the start of
// the party sequence, row 1 is reached at frame 90 of it and held until frame 300, and row 2
// applies from frame 480.
const S_CAMERA_PROFILE kCameraProfiles[3] = {
    {500.0f, 700.0f, 140.0f, 120.0f, -0.19198622f, 15.0f, 0.017453292f, 30},
    {900.0f, 1100.0f, 800.0f, 120.0f, -0.71558499f, 15.0f, 0.017453292f, 30},
    {400.0f, 600.0f, 30.0f, 120.0f, -0.087266460f, 15.0f, 0.017453292f, 30},
};

namespace {

constexpr float kDegree = 0.017453292f;
// The horizontal eye distance the normal camera keeps.
constexpr float kMinHorizontalDistance = 300.0f;
constexpr float kMaxHorizontalDistance = 2000.0f;
// The target follows once the look-at point moves faster than this a frame.
constexpr float kLookAtFollowSpeed = 5.0f;
// Distance of the point ahead of the eye the target eases toward.
constexpr float kTargetDistance = 300.0f;
// Attack-party frames of the profile blend.
constexpr uint32_t kPartyRiseFrames = 90;
constexpr uint32_t kPartyHoldEnd = 300;
constexpr uint32_t kPartyLowFrames = 480;
// Officer cells and the window radius of the crowd count.
constexpr int32_t kCrowdCellSize = 250;
constexpr int32_t kCrowdRadius = 5;

// Without stage services this reports no hit, so callers then move the eye unhindered. The point
// and normal are only to be read after a true result, since callers pass them in uninitialised.
bool StageHit(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  IViewStageServices* pStage = GetViewStageServices();
  return pStage != nullptr && pStage->CameraCollideStage(vFrom, vTo, pvPoint, pvNormal) > 0;
}

bool StageSegmentHit(const S_VECTOR4& vFrom, const S_VECTOR4& vTo) {
  IViewStageServices* pStage = GetViewStageServices();
  S_VECTOR4 vPoint;
  S_VECTOR4 vNormal;
  return pStage != nullptr && pStage->StageCollTestSegment(vFrom, vTo, &vPoint, &vNormal);
}

// The cell of a coordinate: its whole part divided by the cell size, kept in range.
int32_t CrowdCell(float f) {
  // Casting a non-finite or out-of-range float to an integer is undefined, hence this test and the
  // clamp below. The division truncates toward zero, so -249 and 249 both fall in cell 0, while
  // -250 gives cell -1.
  if (!std::isfinite(f)) return 0;
  const float fLimit = 2.0e9f;
  return static_cast<int32_t>(ClampFloat(std::trunc(f), -fLimit, fLimit)) / kCrowdCellSize;
}

// The direction turned about the world's vertical axis by the angle.
S_VECTOR4 TurnAboutVertical(const S_VECTOR4& vDirection, float fAngle) {
  S_MATRIX44 r;
  Matrix44RotationY(&r, fAngle);
  S_VECTOR4 v;
  Vec4TransformNormal(&v, &r, &vDirection);
  return v;
}

}  // namespace

// Runs one frame of the follow camera. AdjustLookAt goes first because vLookAt refers to the point
// it may change, and UpdateProfile precedes the steps that read or trim m_Profile. When the
// player's input acted, the automatic wall turn and side clearance are skipped so they don't fight
// the stick.
bool CPlayerCamera::UpdateNormal(S_VECTOR4* pvLookAt, const S_VECTOR4& vRotation) {
  AdjustLookAt(pvLookAt);
  const S_VECTOR4& vLookAt = *pvLookAt;
  UpdateProfile(vLookAt);
  StepTurnBehind(vLookAt);
  StepPitchReset(vLookAt);
  const bool bActed = HandleInput(vLookAt, vRotation);
  CheckAutoTurnBehind(vLookAt, vRotation);
  TrackLookAtSpeed(vLookAt);
  ShortenForSlope(vLookAt);
  KeepEyeBelowRoof(vLookAt);
  if (!bActed) {
    TurnAroundWall(vLookAt, vRotation);
  }
  ClampHorizontalDistance(kMinHorizontalDistance, kMaxHorizontalDistance, vLookAt);
  AdjustHeight(m_Profile.fHeight, m_Profile.nHeightStepFrames, vLookAt);
  CollideLookAtSegment(vLookAt);
  if (!bActed) {
    KeepSideClearance();
  }
  KeepEyeAboveGround(vLookAt);
  KeepLookAtInBox(vLookAt);
  FitDistanceUnlessBlocked(bActed, vLookAt);
  // Runs last because it acts on the wall stored by CollideLookAtSegment or KeepSideClearance, in
  // this frame or an earlier one, and has to judge the eye where the other steps left it.
  KeepBehindWall(vLookAt);
  return false;
}

// Rebuilds m_Profile from the table every frame, so the offsets added here and in ShortenForSlope
// never pile up. The order at the end matters: the player's own pitch replaces the profile's, the
// roof limit overrides both, and the crowd zoom is added on top.
void CPlayerCamera::UpdateProfile(const S_VECTOR4& vLookAt) {
  uint32_t dwRow = 0;
  uint32_t dwBlendRow = 0;
  float t = 0.0f;
  bool bBlend = false;
  if (m_dwPartyFlag == 1) {
    const uint32_t f = m_dwPartyFrames;
    if (f < kPartyRiseFrames) {
      dwRow = 0;
      dwBlendRow = 1;
      // At frame 45 t is 0.5, which puts near and far halfway between rows 0 and 1, at 700 and
      // 900.
      t = static_cast<float>(f) / 90.0f;
      bBlend = true;
    } else if (f < kPartyHoldEnd) {
      dwRow = 1;
    } else if (f < kPartyLowFrames) {
      dwRow = 1;
      dwBlendRow = 2;
      // Frame 390 gives 90 / 180 = 0.5, halfway from row 1 down to row 2: near 650, far 850.
      t = static_cast<float>(f - kPartyHoldEnd) / 180.0f;
      bBlend = true;
    } else {
      dwRow = 2;
    }
    // Clearing the manual values here makes ApplyManualPitch below do nothing until the sequence
    // reaches row 2, so an earlier stick choice can't disturb the blend.
    if (f < kPartyLowFrames) {
      m_fManualPitch = kCameraUnset;
      m_fManualHeight = kCameraUnset;
    }
  }
  m_Profile = kCameraProfiles[dwRow];
  // Tolerances and step frames are not blended; they stay those of dwRow.
  if (bBlend) {
    m_dwStateFlags |= kCameraStateMoved;
    const S_CAMERA_PROFILE& a = kCameraProfiles[dwRow];
    const S_CAMERA_PROFILE& b = kCameraProfiles[dwBlendRow];
    m_Profile.fNear = a.fNear + (b.fNear - a.fNear) * t;
    m_Profile.fFar = a.fFar + (b.fFar - a.fFar) * t;
    m_Profile.fHeight = a.fHeight + (b.fHeight - a.fHeight) * t;
    m_Profile.fPitch = a.fPitch + (b.fPitch - a.fPitch) * t;
  }
  if ((m_dwMotionFlags & kCameraMotionRiding) != 0) {
    m_Profile.fNear += 150.0f;
    m_Profile.fFar += 150.0f;
  }
  if (m_Actor.nMotion >= 31 && m_Actor.nMotion <= 36) {
    m_Profile.fNear -= 100.0f;
    m_Profile.fFar -= 100.0f;
  }
  // The height is derived from the mean distance and the pitch, after the riding and motion
  // offsets, so that all three agree. Row 0 gives 600 * tan(11 degrees), about 117; riding raises
  // the mean to 750 and the height to about 146.
  m_Profile.fHeight = (m_Profile.fNear + m_Profile.fFar) * 0.5f * std::tan(-m_Profile.fPitch);
  ApplyManualPitch(vLookAt);
  LimitPitchByRoof(vLookAt);
  UpdateCrowdZoom(vLookAt);
}

// The manual pitch serves only as a marker here. The stored height is what is kept, and the pitch
// is worked out again from the current distance: a height of 300 at a distance of 300 gives -45
// degrees.
void CPlayerCamera::ApplyManualPitch(const S_VECTOR4& vLookAt) {
  if (m_fManualPitch == kCameraUnset) {
    return;
  }
  m_Profile.fHeight = m_fManualHeight;
  // atan(height / d), also where the eye stands right over the look-at point.
  m_Profile.fPitch = -std::atan2(m_fManualHeight, HorizontalDistance(m_pView->m_vEye, vLookAt));
}

// Lowers the profile so the eye settles 30 below the roof over the look-at point. With the roof at
// 500, the look-at point at 100 and the eye at 480, the eye is above 470, so the height becomes
// 370. The result is negative when the roof is less than 30 above the look-at point.
void CPlayerCamera::LimitPitchByRoof(const S_VECTOR4& vLookAt) {
  const float r = GetCameraRoofHeight(vLookAt);
  if (r == FLT_MAX || !(m_pView->m_vEye.y > r - 30.0f)) {
    return;
  }
  m_Profile.fHeight = (r - 30.0f) - vLookAt.y;
  m_Profile.fPitch = -std::atan2(m_Profile.fHeight, HorizontalDistance(m_pView->m_vEye, vLookAt));
}

// The counter changes only on every fifth frame but is applied on each one. With 5 to 30 officers
// it stays as it is.
void CPlayerCamera::UpdateCrowdZoom(const S_VECTOR4& vLookAt) {
  if (GetGameModeState().m_dwFrame % 5 == 0) {
    const uint32_t n = CountNearbyEnemyOfficers(*this);
    int32_t z = m_nCrowdZoom;
    if (n >= 31) {
      // A crowd of 31 or more jumps straight to 100, then creeps up by one per count to the cap of
      // 150.
      z = z <= 99 ? 100 : z + 1;
    } else if (n < 5) {
      // With few officers a positive zoom ends at once. From 0 or below it sinks while the look-at
      // point moves and rises while it rests, so at rest it climbs to 0 and then alternates
      // between 0 and 1.
      if (z > 0) {
        z = 0;
      } else if (HorizontalDistance(m_vLastLookAt, vLookAt) > 10.0f) {
        z -= 1;
      } else {
        z += 1;
      }
    }
    z = z < -50 ? -50 : (z > 150 ? 150 : z);
    m_nCrowdZoom = static_cast<int16_t>(z);
  }
  // The counter keeps running while a manual pitch or the party sequence suspends its effect. A
  // value of 100 adds 50 to the height and 30 to near and far, and tilts the view 6 degrees
  // further down.
  if (m_fManualPitch == kCameraUnset && m_dwPartyFlag != 1) {
    const float z = static_cast<float>(m_nCrowdZoom);
    m_Profile.fHeight += z * 0.5f;
    m_Profile.fPitch -= z * 0.06f * kDegree;
    m_Profile.fNear += z * 0.3f;
    m_Profile.fFar += z * 0.3f;
  }
}

// Counts around the player's actor, not around the eye, and adds up the sides other than the
// player's own. A missing query or a bad player index gives 0, which UpdateCrowdZoom treats as a
// sparse field.
uint32_t CountNearbyEnemyOfficers(const CPlayerCamera& camera) {
  IViewCrowdQuery* pQuery = GetViewCrowdQuery();
  if (pQuery == nullptr || camera.m_dwPlayer >= kMaxPlayers) {
    return 0;
  }
  const S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[camera.m_dwPlayer];
  float p[4];
  GetPlayerActorPosition(record, p);
  const int32_t cx = CrowdCell(p[0]);
  const int32_t cz = CrowdCell(p[2]);
  uint32_t dwCount = 0;
  for (int32_t nSide = 0; nSide < 3; ++nSide) {
    if (nSide != record.m_nSide) {
      dwCount += pQuery->CountSideOfficers(static_cast<uint32_t>(nSide), cx, cz, kCrowdRadius);
    }
  }
  return dwCount;
}

// Keeps a running average of the look-at point's movement per frame, so a single jolt hardly
// counts. From rest, a steady 10 a frame passes the threshold of 5 on the seventh frame.
void CPlayerCamera::TrackLookAtSpeed(const S_VECTOR4& vLookAt) {
  float d = Vec3Distance(&m_vLastLookAt, &vLookAt);
  const uint32_t dwShip = m_Actor.byShipBinding & 63u;
  IViewStageServices* pStage = GetViewStageServices();
  S_VECTOR4 vMovement;
  // On a moving ship its own movement is subtracted, so a player standing still on deck doesn't
  // count as moving. This case measures horizontally only.
  if (dwShip != kViewNoShip && pStage != nullptr && pStage->GetStageGimmickDataWord() != 0 &&
      pStage->GetShipMovement(dwShip, &vMovement)) {
    const float dx = vLookAt.x - m_vLastLookAt.x - vMovement.x;
    const float dz = vLookAt.z - m_vLastLookAt.z - vMovement.z;
    d = std::sqrt(dx * dx + dz * dz);
  }
  // A non-finite distance must not enter the average, which would never recover from it.
  if (std::isfinite(d)) {
    m_fLookAtSpeed = 0.9f * m_fLookAtSpeed + 0.1f * d;
  }
  if (m_fLookAtSpeed > kLookAtFollowSpeed) {
    SmoothTargetToward(0.1f, vLookAt);
    m_dwStateFlags |= kCameraStateMoved;
  }
}

// Compares the surface under the look-at point with that 300 further on, away from the eye. Where
// the ground falls away, the far distance shrinks by a smoothed share of the drop: a steady drop
// of 100 gives 10, 19, then 27.1. Level or rising ground resets the lift at once.
void CPlayerCamera::ShortenForSlope(const S_VECTOR4& vLookAt) {
  if (m_fManualPitch != kCameraUnset) {
    return;
  }
  S_VECTOR4 u;
  if (!HorizontalDirection(m_pView->m_vEye, vLookAt, &u)) {
    return;
  }
  S_VECTOR4 p = Add(vLookAt, Scale(u, kTargetDistance));
  p.x = std::trunc(p.x);
  p.z = std::trunc(p.z);
  float s = GetCameraSurfaceHeight(vLookAt) - GetCameraSurfaceHeight(p);
  if (s > 0.0f) {
    s = std::fmin(s, 200.0f);
    m_pView->m_fLookAtLift = (9.0f * m_pView->m_fLookAtLift + s) * 0.1f;
    m_Profile.fFar -= m_pView->m_fLookAtLift;
  } else {
    m_pView->m_fLookAtLift = 0.0f;
  }
}

void CPlayerCamera::ClampHorizontalDistance(float fMinimum, float fMaximum, const S_VECTOR4& vLookAt) {
  // A swing round a wall sets its own distance, so the limits wait until it ends.
  if (m_byWallTurnFrames != 0) {
    return;
  }
  const float d = HorizontalDistance(m_pView->m_vEye, vLookAt);
  if (d > fMaximum) {
    StepHorizontalDistance(fMaximum, vLookAt);
  } else if (d < fMinimum) {
    StepHorizontalDistance(fMinimum, vLookAt);
  }
}

// Moves the eye horizontally by at most 50 a call and never past the goal: from 2200 toward 2000
// it reaches 2150, from 280 toward 300 it reaches 300. The eye's height is kept.
void CPlayerCamera::StepHorizontalDistance(float fGoal, const S_VECTOR4& vPoint) {
  CView& view = *m_pView;
  const float d = HorizontalDistance(view.m_vEye, vPoint);
  S_VECTOR4 u;
  if (!HorizontalDirection(vPoint, view.m_vEye, &u)) {
    // The eye right over the point has no way out to step along.
    return;
  }
  const float fNew = fGoal <= d ? std::fmax(fGoal, d - 50.0f) : std::fmin(fGoal, d + 50.0f);
  S_VECTOR4 vEye = view.m_vEye;
  vEye.x = vPoint.x + u.x * fNew;
  vEye.z = vPoint.z + u.z * fNew;
  view.SetEye(&vEye);
  SmoothTargetToward(0.1f, vPoint);
  const float dx = view.m_vTarget.x - view.m_vEye.x;
  const float dy = view.m_vTarget.y - view.m_vEye.y;
  const float dz = view.m_vTarget.z - view.m_vEye.z;
  // With the target exactly at the eye there is no direction to take angles from, so the old ones
  // stay.
  if (dx != 0.0f || dy != 0.0f || dz != 0.0f) {
    view.m_vAngles.x = WrapAngle(std::atan2(dy, std::sqrt(dx * dx + dz * dz)));
    view.m_vAngles.y = WrapAngle(-std::atan2(dx, dz));
  }
  view.UpdateLookTarget();
  if (std::fabs(fNew - d) > 10.0f) {
    m_dwStateFlags |= kCameraStateMoved;
  }
}

// Covers 30 percent of the gap along the line from the point to the eye, so the direction is kept:
// a length of 1000 with goal 700 becomes 910.
void CPlayerCamera::SmoothDistance(float fGoal, const S_VECTOR4& vPoint) {
  CView& view = *m_pView;
  const S_VECTOR4 vOffset = Sub(view.m_vEye, vPoint);
  const float fLength = Length3(vOffset);
  if (!(fLength > kTinyLength) || !std::isfinite(fLength) || !std::isfinite(fGoal)) {
    return;
  }
  const float fNew = 0.7f * fLength + 0.3f * fGoal;
  S_VECTOR4 vEye = view.m_vEye;
  vEye.x = vPoint.x + vOffset.x / fLength * fNew;
  vEye.y = vPoint.y + vOffset.y / fLength * fNew;
  vEye.z = vPoint.z + vOffset.z / fLength * fNew;
  view.SetEye(&vEye);
  view.SetAnglesFromTarget();
}

// A soft limit: one call only eases the eye toward the bound, so it can still be outside
// afterwards.
void CPlayerCamera::ClampDistance(float fMinimum, float fMaximum, const S_VECTOR4& vPoint) {
  const float d = Vec3Distance(&m_pView->m_vEye, &vPoint);
  if (d > fMaximum) {
    SmoothDistance(fMaximum, vPoint);
  } else if (d < fMinimum) {
    SmoothDistance(fMinimum, vPoint);
  }
}

// Eases the target toward a point 300 ahead of the eye on the line to vPoint. It depends on the
// current eye, so callers that move the eye do that first. Nothing happens when the eye is at
// vPoint.
void CPlayerCamera::SmoothTargetToward(float fRate, const S_VECTOR4& vPoint) {
  CView& view = *m_pView;
  S_VECTOR4 u;
  if (!Normalise3(Sub(vPoint, view.m_vEye), &u)) {
    return;
  }
  const S_VECTOR4 vAhead = Add(view.m_vEye, Scale(u, kTargetDistance));
  S_VECTOR4 vTarget = Add(Scale(view.m_vTarget, 1.0f - fRate), Scale(vAhead, fRate));
  vTarget.w = 1.0f;
  view.SetTarget(&vTarget);
}

// Eases height and pitch toward the profile, but only in the open: a roof over either point leaves
// the height to the roof steps.
void CPlayerCamera::AdjustHeight(float fHeight, int32_t nStepFrames, const S_VECTOR4& vLookAt) {
  CView& view = *m_pView;
  if (GetCameraRoofHeight(vLookAt) < FLT_MAX || GetCameraRoofHeight(view.m_vEye) < FLT_MAX) {
    return;
  }
  float s = 0.0f;
  float a = 0.0f;
  S_VECTOR4 u;
  if (HorizontalDirection(view.m_vEye, vLookAt, &u)) {
    S_VECTOR4 p = Add(vLookAt, Scale(u, kTargetDistance));
    if (!StageSegmentHit(vLookAt, p)) {
      p.x = std::trunc(p.x);
      p.z = std::trunc(p.z);
      p.y = vLookAt.y + 200.0f;
      // Half of the rise beyond the look-at point, at most 50 either way, lowers the height goal
      // and tilts the pitch goal up. Ground 80 higher gives s = 40 and about 4.6 degrees.
      s = ClampFloat((GetCameraSurfaceHeight(p) - GetCameraSurfaceHeight(vLookAt)) * 0.5f, -50.0f, 50.0f);
      a = std::atan2(s, 500.0f);
    }
  }
  const float g = fHeight - s;
  const float q = m_Profile.fPitch + a;
  const float fPitch = view.GetPitch();
  int32_t c = 0;
  // A height error counts only while the pitch is within 30 degrees of level; a pitch error counts
  // at any pitch.
  if (std::fabs((view.m_vEye.y - vLookAt.y) - g) > m_Profile.fHeightTolerance && std::fabs(fPitch) < 0.5235988f) {
    c = nStepFrames;
  }
  if (std::fabs(q - fPitch) > m_Profile.fPitchTolerance) {
    c = nStepFrames;
  }
  c = c < 0 ? 0 : (c > UINT8_MAX ? UINT8_MAX : c);
  m_byHeightStepCount = static_cast<uint8_t>(c);
  if (c == 0 || !std::isfinite(g) || !std::isfinite(q)) {
    return;
  }
  const float fSteps = static_cast<float>(c);
  S_VECTOR4 e = view.m_vEye;
  // The count starts afresh on each call, so every frame covers that fraction of what remains and
  // the eye slows as it arrives: 90 off with 30 frames moves 3.
  e.y += ((vLookAt.y + g) - view.m_vEye.y) / fSteps;
  S_VECTOR4 vHit;
  S_VECTOR4 vNormal;
  if (StageHit(view.m_vEye, e, &vHit, &vNormal)) {
    e = vHit;
    e.w = 1.0f;
  }
  if (e.y > view.m_vEye.y) {
    e.y = std::fmin(e.y, GetCameraRoofHeight(e) - 30.0f);
  } else if (e.y < view.m_vEye.y) {
    e.y = std::fmax(e.y, GetCameraSurfaceHeight(e) + 30.0f);
  }
  // If the stage would come between the look-at point and the new eye, the whole step is dropped,
  // pitch included.
  if (StageHit(vLookAt, e, &vHit, &vNormal)) {
    m_byHeightStepCount = 0;
    return;
  }
  view.SetEye(&e);
  view.SetPitchWrapped(fPitch + (q - fPitch) / fSteps);
  view.UpdateLookTarget();
  m_byHeightStepCount = static_cast<uint8_t>(c - 1);
}

// Turns the view, without moving the eye, until the look-at point lies inside a box round the
// screen centre.
void CPlayerCamera::KeepLookAtInBox(const S_VECTOR4& vLookAt) {
  CView& view = *m_pView;
  view.UpdateLookTarget();
  // The view matrix used below must match the eye and angles the earlier steps left.
  view.Update(true, false);
  const float fHalfAngle = (view.m_fBaseFieldOfView + view.m_fFieldOfViewOffset) * kDegree * 0.5f;
  // The focal length in viewport units, which turns the box's half extents into angles. A height
  // of 480 at 60 degrees gives about 416, so a half extent of 100 allows about 13.5 degrees.
  const float f = (view.m_fViewportHeight * 0.5f) / std::tan(fHalfAngle);
  if (!(f > 0.0f) || !std::isfinite(f) || vLookAt.w == 0.0f) {
    return;
  }
  const float aX = std::atan2(view.m_fHalfExtentX, f);
  const float aY = std::atan2(view.m_fHalfExtentY, f);
  S_VECTOR4 v;
  Vec4Transform(&v, &view.m_mView, &vLookAt);
  v = Scale(v, 1.0f / vLookAt.w);
  if (!Normalise3(v, &v)) {
    return;
  }

  // Horizontal: 0 straight ahead (the view looks down its -z axis), positive to the left.
  const float h = WrapAngle(-std::atan2(v.x, -v.z));
  if (std::fabs(h) > aX) {
    // Only the excess is turned, which puts the point on the box's edge rather than its centre:
    // 0.5 against a limit of 0.3 turns by 0.2.
    const float fTurn = h > 0.0f ? h - aX : h + aX;
    const S_VECTOR4 vDirection = TurnAboutVertical(Sub(view.m_vTarget, view.m_vEye), fTurn);
    S_VECTOR4 vTarget = Add(view.m_vEye, vDirection);
    vTarget.w = view.m_vTarget.w;
    view.SetTarget(&vTarget);
    view.SetAnglesFromTarget();
    // Up and forward follow the turn, so that a vertical turn below uses the new side.
    view.UpdateLookTarget();
    if (std::fabs(fTurn) > 0.01f) {
      m_dwStateFlags |= kCameraStateMoved;
    }
  }

  // Vertical: about the camera's side axis.
  const float e = WrapAngle(std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)));
  if (std::fabs(e) > aY) {
    S_VECTOR4 vSide;
    if (!Normalise3(Cross3(view.m_vForward, view.m_vUp), &vSide)) {
      return;
    }
    const float fTurn = e > 0.0f ? e - aY : e + aY;
    S_MATRIX44 r;
    Matrix44RotationAxis(&r, &vSide, fTurn);
    const S_VECTOR4 vFrom = Sub(view.m_vTarget, view.m_vEye);
    S_VECTOR4 vDirection;
    Vec4TransformNormal(&vDirection, &r, &vFrom);
    S_VECTOR4 vTarget = Add(view.m_vEye, vDirection);
    vTarget.w = view.m_vTarget.w;
    view.SetTarget(&vTarget);
    view.SetAnglesFromTarget();
    if (std::fabs(fTurn) > kDegree) {
      m_dwStateFlags |= kCameraStateMoved;
    }
  }
}

// Holds the eye's distance in a band 100 wide that grows as the camera looks down and shrinks as
// it looks up. Row 0 at its own pitch centres on about 602, so the band is about 532 to 632.
void CPlayerCamera::FitDistanceBand(bool bRestore, float fMinimum, float fMaximum, const S_VECTOR4& vLookAt) {
  const bool bRow16 = (m_dwMotionFlags & kCameraMotionRowBit16) != 0;
  const float a = bRow16 ? 0.1f : 0.6f;
  const float b = bRow16 ? 0.1f : 1.0f;
  const float fDown = -m_pView->GetPitch();
  const float k = fDown > 0.0f ? a : b;
  const float i =
      ClampFloat((std::sin(fDown) * k + 1.0f) * (m_Profile.fNear + m_Profile.fFar) * 0.5f * 0.9f, fMinimum, fMaximum);
  const float fLow = i - 70.0f;
  const float fHigh = i + 30.0f;
  // After player input the eye returns to the place in the band it last had, so orbiting keeps the
  // chosen distance while the band itself shifts with the pitch.
  if (bRestore) {
    SmoothDistance(fLow + (fHigh - fLow) * m_fBandPosition, vLookAt);
    return;
  }
  const float d = Vec3Distance(&m_pView->m_vEye, &vLookAt);
  if (d < fLow) {
    SmoothDistance(fLow, vLookAt);
  } else if (d > fHigh) {
    SmoothDistance(fHigh, vLookAt);
  }
  // Measured again because SmoothDistance goes only part of the way; the eye may still be outside,
  // hence the clamp below.
  const float fNew = Vec3Distance(&m_pView->m_vEye, &vLookAt);
  const float fPosition = (fNew - fLow) / (fHigh - fLow);
  if (std::isfinite(fPosition)) {
    m_fBandPosition = ClampFloat(fPosition, 0.0f, 1.0f);
  }
}

// Tries the distance step and takes it back if the stage then blocks the line from the look-at
// point to the eye. Eye and target are both saved, since the angles are rebuilt from them.
void CPlayerCamera::FitDistanceUnlessBlocked(bool bRestore, const S_VECTOR4& vLookAt) {
  CView& view = *m_pView;
  const S_VECTOR4 vEye = view.m_vEye;
  const S_VECTOR4 vTarget = view.m_vTarget;
  FitDistanceBand(bRestore, 0.0f, FLT_MAX, vLookAt);
  S_VECTOR4 vHit;
  S_VECTOR4 vNormal;
  if (StageHit(vLookAt, view.m_vEye, &vHit, &vNormal)) {
    view.SetEye(&vEye);
    view.SetTarget(&vTarget);
    view.SetAnglesFromTarget();
  }
}
