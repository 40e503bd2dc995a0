// The player camera's special modes: the swing behind the actor (mode 0), the two
// views that frame the actor with the actor it is bound to (modes 2 and 3), the arrival
// view after the stage's opening fly-through (mode 10) and the short impact view after
// certain hits (mode 11).
#include <cmath>

#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "view/camera/player_camera.h"
#include "view/camera/player_camera_math.h"
#include "view/core/view.h"
#include "view/core/view_effect_services.h"

using namespace camera_math;

namespace {

// Swing behind: the default distance and height above the look-at point, the rate,
// the distance band while the stick orbits, and how far ahead of the eye the target
// is pulled.
constexpr float kSwingDistance = 500.0f;
constexpr float kSwingHeight = 70.0f;
// A seventh: SwingEyeBehind closes this share of the remaining distance, height and turn on each
// call, so the swing starts fast and eases out.
constexpr float kSwingRate = 0.14285715f;
constexpr float kSwingOrbitMinimum = 300.0f;
constexpr float kSwingOrbitMaximum = 2000.0f;
constexpr float kSwingTargetReach = 300.0f;

// Pair view: its length in t, the turn frames, the close-in step and distance.
constexpr float kPairFrames = 200.0f;
// Matches the t < 0.1 phase of UpdatePairView: frames 0 to 19 of 200 each add one step, so the 20
// steps make up the whole turn. Change one and the other has to follow.
constexpr float kPairTurnFrames = 20.0f;
constexpr float kPairCentreLift = 100.0f;
constexpr float kPairCloseStep = 3.0f;
constexpr float kPairCloseDistance = 200.0f;

// Node pair view rows: angle from the line to the parent, eye height, look height,
// distance. Row 1 serves actors whose third type byte is 13.
struct S_NODE_PAIR_ROW {
  float fAngle;
  float fEyeHeight;
  float fLookHeight;
  float fDistance;
};
constexpr S_NODE_PAIR_ROW kNodePairRows[2] = {
    {0.78539819f, 200.0f, -30.0f, 450.0f},
    {-0.34906584f, 0.0f, -30.0f, 450.0f},
};
constexpr uint8_t kNodePairLowThirdType = 13;
constexpr float kNodePairFrames = 180.0f;
// Matches t < 0.2 in UpdateNodePairView: frames 0 to 35 of 180, one step each.
constexpr float kNodePairTurnFrames = 36.0f;

// Arrival view.
constexpr float kArrivalFrames = 60.0f;
constexpr uint32_t kArrivalLastFrame = 60;
constexpr float kArrivalStartDistance = 1000.0f;
constexpr float kArrivalStartHeight = 1500.0f;
constexpr float kArrivalEndDistance = 600.0f;
constexpr float kArrivalRidingExtra = 100.0f;
constexpr float kArrivalEndHeight = 200.0f;
constexpr float kArrivalLookLift = 60.0f;
constexpr float kArrivalFadeSeconds = 0.5f;

// Impact view.
constexpr uint32_t kImpactEffectType = 123;
constexpr uint32_t kImpactFrames = 30;
constexpr float kImpactCloseT = 0.66f;
constexpr float kImpactCloseDistance = 350.0f;
constexpr float kImpactCloseStep = 30.0f;

// The offset v turned about the vertical axis so that its heading atan2(x, z) grows by
// the angle.
S_VECTOR4 TurnOffsetAboutVertical(const S_VECTOR4& v, float fAngle) {
  // Example: v = (0, 0, 1) has heading 0; a turn of π/2 gives (1, 0, 0), whose heading is π/2.
  // Height and w pass through.
  const float s = std::sin(fAngle);
  const float c = std::cos(fAngle);
  return S_VECTOR4{v.x * c + v.z * s, v.y, -v.x * s + v.z * c, v.w};
}

S_VECTOR4 Translation(const S_MATRIX44& m) { return S_VECTOR4{m.m[12], m.m[13], m.m[14], m.m[15]}; }

}  // namespace

S_VECTOR4 CPlayerCamera::NodePosition(const S_VIEW_ACTOR_SNAPSHOT& actor) {
  return actor.bHasNode1 != 0 ? Translation(actor.mNode1) : actor.vPosition;
}

S_VECTOR4 CPlayerCamera::NodePosition(const S_VIEW_LINKED_ACTOR& actor) {
  return actor.bHasNode1 != 0 ? actor.vNode1 : actor.vPosition;
}

// Runs in two stages: until the settled flag is set the eye swings by itself, and afterwards
// HandleSwingInput may take over for a frame. The eye is placed first, then collision runs, then
// the target is pulled, and the ground, box and wall steps come last because they work on the
// finished eye and target.
void CPlayerCamera::UpdateSwingBehind(S_VECTOR4* pvLookAt, const S_VECTOR4& vRotation) {
  AdjustLookAt(pvLookAt);
  const S_VECTOR4 vLookAt = *pvLookAt;
  m_dwStateFlags |= kCameraStateMoved;

  bool bActed = false;
  if ((m_dwStateFlags & kCameraStateSwingSettled) != 0) {
    bActed = HandleSwingInput(vLookAt, vRotation);
  }
  bool bSettled = false;
  if (!bActed) {
    // A chosen height counts only together with a chosen distance; without a distance both
    // defaults apply.
    const bool bChosen = m_fSwingDistance != kCameraUnset;
    const float fDistance = bChosen ? m_fSwingDistance : kSwingDistance;
    const float fHeight = bChosen && m_fSwingHeight != kCameraUnset ? m_fSwingHeight : kSwingHeight;
    bSettled = SwingEyeBehind(fDistance, vLookAt.y + fHeight, kSwingRate, vLookAt, vRotation);
  } else {
    ClampHorizontalDistance(kSwingOrbitMinimum, kSwingOrbitMaximum, vLookAt);
    ClampDistance(kSwingDistance, kSwingDistance, vLookAt);
  }

  m_pView->SetAnglesFromTarget();
  CollideLookAtSegment(vLookAt);

  // The target is pulled halfway toward a point 300 ahead of the eye on the way to the
  // look-at point.
  const S_VECTOR4 vEye = m_pView->m_vEye;
  S_VECTOR4 vDir;
  if (Normalise3(Sub(vLookAt, vEye), &vDir)) {
    const S_VECTOR4 vReach = Add(vEye, Scale(vDir, kSwingTargetReach));
    // With the eye at 0 and the old target 500 ahead on the same line, the new target lies at 0.5
    // x 500 + 0.5 x 300 = 400. The blend mixes the w parts too, so w is set back to 1.
    S_VECTOR4 vTarget = Add(Scale(m_pView->m_vTarget, 0.5f), Scale(vReach, 0.5f));
    vTarget.w = 1.0f;
    m_pView->SetTarget(&vTarget);
    m_pView->SetAnglesFromTarget();
  }

  KeepEyeAboveGround(vLookAt);
  KeepLookAtInBox(vLookAt);
  KeepBehindWall(vLookAt);
  // Set at the end, so the input test above sees the flag from the next call on. A frame on which
  // the stick acted never sets it.
  if (bSettled) {
    m_dwStateFlags |= kCameraStateSwingSettled;
  }
}

// Frames 0 to 19 turn the eye about the centre, frames 20 to 159 move it toward the look-at point,
// and after that it holds. Frame 0 must be run first: it stores the centre and the turn step that
// the later frames use. The return value is false on every path.
bool CPlayerCamera::UpdatePairView(const S_VECTOR4& vLookAt, uint32_t dwModeFrames) {
  const float t = static_cast<float>(dwModeFrames) / kPairFrames;
  S_VECTOR4 vEye = m_pView->m_vEye;
  if (dwModeFrames == 0) {
    const S_VECTOR4& p = m_Actor.vPosition;
    const S_VECTOR4& q = m_Actor.parent.vPosition;
    S_VECTOR4 c = Scale(Add(p, q), 0.5f);
    c.y += kPairCentreLift;
    m_vPairCentre = c;
    const float a0 = WrapAngle(std::atan2(c.x - vEye.x, c.z - vEye.z));
    S_VECTOR4 u;
    Normalise3(Sub(q, p), &u);
    // The heading of (u.z, -u.x), which is square to the line between the two actors, so the turn
    // ends looking across that line. With the parent straight along +z, u is (0, 0, 1) and the
    // heading is π/2.
    const float a1 = WrapAngle(std::atan2(u.z, -u.x));
    // Wrapping the difference takes the shorter way round: from heading -3 to 3 the turn is about
    // -0.28 and not 6.
    m_fPairStep = WrapAngle(a1 - a0) / kPairTurnFrames;
  } else if ((m_Actor.byShipBinding & 63u) != kViewNoShip) {
    // The centre rides with the vessel from the second frame on (the first frame's
    // centre is taken from this frame's positions).
    if (IViewActorServices* pActors = GetViewActorServices()) {
      S_VECTOR4 v;
      if (pActors->GetPositionOnShip(m_dwPlayer, m_vPairCentre, &v) && IsFinite(v)) {
        m_vPairCentre = v;
      }
    }
  }

  if (t < 0.1f) {
    vEye = Add(m_vPairCentre, TurnOffsetAboutVertical(Sub(vEye, m_vPairCentre), m_fPairStep));
  } else if (t < 0.8f) {
    const S_VECTOR4 vToward = Sub(vLookAt, vEye);
    const float d = Length3(vToward);
    // The limit also keeps d well away from zero for the division below. At 3 units a frame the
    // 140 frames of this phase cover at most 420 units.
    if (d > kPairCloseDistance) {
      const float w = vEye.w + kPairCloseStep * (vLookAt.w - vEye.w);
      vEye = Add(vEye, Scale(vToward, kPairCloseStep / d));
      vEye.w = w;
    }
  }

  m_pView->SetEye(&vEye);
  m_pView->SetTarget(&m_vPairCentre);
  m_pView->SetAnglesFromTarget();
  CollideLookAtSegment(vLookAt);
  KeepEyeAboveGround(vLookAt);
  KeepLookAtInBox(vLookAt);
  m_dwStateFlags |= kCameraStateMoved;
  return false;
}

// Frame 0 stores the node point and the turn step, and the first 36 frames turn the eye about that
// stored point. The distance and height corrections run on every frame against the current look-at
// point, so the view keeps following after the turn is over. Returns false on every path.
bool CPlayerCamera::UpdateNodePairView(const S_VECTOR4& vLookAt, uint32_t dwModeFrames) {
  const float t = static_cast<float>(dwModeFrames) / kNodePairFrames;
  const S_NODE_PAIR_ROW& row = kNodePairRows[m_Actor.byThirdType == kNodePairLowThirdType ? 1 : 0];
  S_VECTOR4 vEye = m_pView->m_vEye;
  if (dwModeFrames == 0) {
    const S_VECTOR4 n = NodePosition(m_Actor);
    const S_VECTOR4 q = NodePosition(m_Actor.parent);
    m_vNodePoint = n;
    const float a0 = WrapAngle(std::atan2(n.x - vEye.x, n.z - vEye.z));
    S_VECTOR4 u;
    Normalise3(Sub(q, n), &u);
    // The line toward the parent, offset by the row's angle. For row 0 with the parent along +z
    // the goal is 0 + 0.785; from a starting heading of 0 each step is about 0.0218.
    const float a1 = WrapAngle(std::atan2(u.x, u.z) + row.fAngle);
    m_fNodeStep = WrapAngle(a1 - a0) / kNodePairTurnFrames;
  }
  if (t < 0.2f) {
    vEye = Add(m_vNodePoint, TurnOffsetAboutVertical(Sub(vEye, m_vNodePoint), m_fNodeStep));
  }

  S_VECTOR4 vTarget = vLookAt;
  vTarget.y = vLookAt.y + row.fLookHeight;

  // A tenth of the distance error a frame, signed: at 650 from a wanted 450 k is 20 and the eye
  // moves in by 20, while an eye that is too near gets a negative k and backs off. Errors of up to
  // 10 units are left alone, which keeps the eye from creeping.
  const float k = (HorizontalDistance(vEye, vTarget) - row.fDistance) * 0.1f;
  S_VECTOR4 vDir;
  if (std::fabs(k) > 1.0f && HorizontalDirection(vEye, vTarget, &vDir)) {
    vEye.x += vDir.x * k;
    vEye.z += vDir.z * k;
  }
  vEye.y += (vLookAt.y + row.fEyeHeight - vEye.y) * 0.1f;

  m_pView->SetEye(&vEye);
  m_pView->SetTarget(&vTarget);
  m_pView->SetAnglesFromTarget();
  CollideLookAtSegment(vLookAt);
  KeepEyeAboveGround(vLookAt);
  KeepLookAtInBox(vLookAt);
  m_dwStateFlags |= kCameraStateMoved;
  return false;
}

// The view is placed before the frame test, so the call that sees frame 61 still draws the end
// position and then hands over to the normal mode.
void CPlayerCamera::RunArrivalView(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  UpdateArrivalView(vLookAt, vRotation, m_dwModeFrames);
  if (m_dwModeFrames > kArrivalLastFrame) {
    SetMode(kCameraModeNormal);
    GetGameModeState().PostClearRequest(kGameModeFlagOpeningCamera);
  }
}

// The eye is worked out afresh from the look-at point, the heading and the frame number, with no
// use of the previous eye, so a moving actor is followed exactly.
bool CPlayerCamera::UpdateArrivalView(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation,
                                      uint32_t dwModeFrames) {
  const float u = static_cast<float>(dwModeFrames) / kArrivalFrames;
  const float fEnd = kArrivalEndDistance + ((m_dwMotionFlags & kCameraMotionRiding) != 0 ? kArrivalRidingExtra : 0.0f);
  float fDistance = fEnd;
  float fHeight = kArrivalEndHeight;
  if (u < 1.0f) {
    fDistance = (1.0f - u) * kArrivalStartDistance + u * fEnd;
    // r falls from 1 to 0, and squaring it drops the height quickly at first and gently at the
    // end. On frame 30 without riding the distance is 800, r is 0.5 and the height is 200 + 1300 x
    // 0.25 = 525. The end distance is 600 or 700, so the divisor is never zero.
    const float r = (fDistance - fEnd) / (kArrivalStartDistance - fEnd);
    fHeight = kArrivalEndHeight + (kArrivalStartHeight - kArrivalEndHeight) * r * r;
  }
  const float s = std::sin(vRotation.y);
  const float c = std::cos(vRotation.y);
  // The heading's forward direction is (sin, cos) in x and z; subtracting it puts the eye behind
  // the look-at point.
  const S_VECTOR4 vEye{vLookAt.x - fDistance * s, vLookAt.y + fHeight, vLookAt.z - fDistance * c, 1.0f};
  const S_VECTOR4 vTarget{vLookAt.x, vLookAt.y + kArrivalLookLift, vLookAt.z, vLookAt.w};
  m_pView->SetEye(&vEye);
  m_pView->SetTarget(&vTarget);
  m_pView->SetAnglesFromTarget();
  m_dwStateFlags |= kCameraStateMoved;

  if (dwModeFrames == 0) {
    if (IViewEffectServices* pEffects = GetViewEffectServices()) {
      pEffects->RespawnWeatherParticles();
    }
    StartScreenFade(0, kArrivalFadeSeconds);
  }
  return false;
}

// Rewinds the frame count and keeps the eye and target as offsets from the actor's node. The count
// and the trigger are set even without a view; the offsets then keep their old values.
void CPlayerCamera::StartImpactView(const void* pTrigger) {
  m_dwImpactFrames = 0;
  m_pImpactTrigger = pTrigger;
  if (m_pView == nullptr) {
    return;
  }
  // Stays at the origin when no snapshot can be had, and the offsets are then the plain eye and
  // target positions.
  S_VECTOR4 vNode{0.0f, 0.0f, 0.0f, 1.0f};
  S_VIEW_ACTOR_SNAPSHOT actor{};
  IViewActorServices* pActors = GetViewActorServices();
  if (pActors != nullptr && pActors->GetPlayerActorSnapshot(m_dwPlayer, &actor)) {
    vNode = NodePosition(actor);
  }
  m_vImpactEyeOffset = Sub(m_pView->m_vEye, vNode);
  m_vImpactTargetOffset = Sub(m_pView->m_vTarget, vNode);
}

// Counts its own frames in m_dwImpactFrames, not the mode's, and returns true on every path. The
// target is left as it stands: only the eye moves, and the angles are taken again from the two.
bool CPlayerCamera::UpdateImpactView(S_VECTOR4* pvLookAt) {
  AdjustLookAt(pvLookAt);
  const S_VECTOR4 vLookAt = *pvLookAt;
  const float t = static_cast<float>(m_dwImpactFrames) / static_cast<float>(kImpactFrames);

  if (m_dwImpactFrames == 0) {
    // No free instance (-1) starts no effect.
    if (IViewEffectServices* pEffects = GetViewEffectServices()) {
      const uint32_t dwHandle = pEffects->AcquireEffect(kImpactEffectType);
      if (dwHandle != 0xFFFFFFFFu) pEffects->StartAcquiredEffectForPlayer(dwHandle, 1.0f, m_dwPlayer);
    }
  }

  S_VECTOR4 vEye = m_pView->m_vEye;
  const S_VECTOR4 vToward = Sub(vLookAt, vEye);
  const float d = Length3(vToward);
  // True for frames 0 to 19 at most (19 / 30 = 0.63, 20 / 30 = 0.67), so the eye closes in by no
  // more than 20 x 30 = 600 units and starts no step from within 350.
  if (t < kImpactCloseT && d > kImpactCloseDistance) {
    vEye = Add(vEye, Scale(vToward, kImpactCloseStep / d));
  }
  m_pView->SetEye(&vEye);
  m_pView->SetAnglesFromTarget();
  CollideLookAtSegment(vLookAt);
  KeepEyeAboveGround(vLookAt);
  KeepLookAtInBox(vLookAt);

  ++m_dwImpactFrames;
  // Frames 0 to 30 make 31 calls, and the last one clears the state. A further call would begin at
  // frame 0 again and start the effect anew.
  if (m_dwImpactFrames > kImpactFrames) {
    m_dwImpactFrames = 0;
    m_pImpactTrigger = nullptr;
    m_vImpactEyeOffset = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    m_vImpactTargetOffset = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  }
  return true;
}
